#pragma once
// Setting.INI: the workstation's own settings in the program folder (which
// database, where, how to log in, and a few workstation choices), and the
// data-module routines that open the database from them.

#include "db/Connection.h"

#include <QString>

namespace db {
class IniFile;
}

namespace core {

class TDM;

inline const QString SettingFileName = QStringLiteral("Setting.INI");
inline const QString UserSettingSection = QStringLiteral("USER SETTING");
// Keys and passwords the program needs but never shows; a site may change them.
inline const QString SecretsSection = QStringLiteral("Security");

// The built-in key and passwords, as settings with their long-standing values.
struct Secrets {
    QString TextKey = QStringLiteral("此程序由作者编写而成，多谢！");   // string cipher key
    QString DatabaseFilePassword = QStringLiteral("Rulf Ka");           // the file database's password
    QString PatchPassword = QStringLiteral("907135");                   // data patches of the update script
    QString TemplatePassword = QStringLiteral("vmzkt802791!&");         // packed report templates (.fr8)
};

// Section "USER SETTING" (and "gs"), every key with its default.
struct UserSettings {
    QString DBType;                       // upper-cased as written; empty when missing
    QString DBAddress;
    QString ServerName = QStringLiteral("Local");
    QString database = QStringLiteral("QZDRP");
    QString User = QStringLiteral("sa");
    QString PassWord = QStringLiteral("5E0A9C27D41B8F63");   // enciphered
    QString ImeName;
    QString HRDatabase;
    QString UserId = QStringLiteral("system");
    int WindowState = 1;
    QString DefaultSize = QStringLiteral("38");
    QString http;
    QString SaleType;
    int PurchaseSizeCheck = 1;            // key "采购_尺码"
    int gsIsUse = 0;                      // section "gs", key isUse
};

// AppPath + "Setting.INI" (found without regard to case).
QString SettingFile(const QString& appPath);
UserSettings ReadUserSettings(const db::IniFile& ini);
UserSettings ReadUserSettings(const QString& appPath);
Secrets ReadSecrets(const db::IniFile& ini);
Secrets ReadSecrets(const QString& appPath);

// The two back ends behind the DBType names: "SQLITE" (and the legacy
// "ACCESS", and a missing key) is the file database, "PGSQL" (and the legacy
// "MSSQL") the server. Anything else is refused.
enum class DbKind { File, Server, Invalid };
DbKind MapDBType(const QString& dbType);

// The file attached as the wage database on SQLite: the name's ".db" file in
// the program folder.
QString HRDatabaseFile(const QString& appPath, const QString& hrDatabase);

// Every ".\" or "./" (any case of nothing but the dot) replaced by appPath;
// backslashes become slashes.
QString ReplaceAppPath(const QString& path, const QString& appPath);

// The parameters ConnectDatabase opens, built from the settings; false when
// DBType names no known database. Exposed for the tests and the maintenance windows.
bool BuildConnectionParams(const UserSettings& s, const Secrets& secrets, const QString& appPath,
                           db::ConnectionParams& out);

// Opens the main connection from Setting.INI into dm (adopted) and fills the
// login-state values DBType, DBAddress, ServerName, DatabaseName, ImeName,
// HRDatabase and dm.secrets. False on any failure; shows nothing. reason, when
// given, receives why it failed: what the database said (a name that does not
// exist, a refused login, a server that cannot be reached), never the password.
bool ConnectDatabase(TDM& dm, QString* reason = nullptr);

// The text a site writes as PassWord in Setting.INI: the password enciphered
// under the [Security] TextKey of the Setting.INI in appPath (the built-in key
// when it has none). The password is taken as given, blanks included.
QString EncipheredPassWord(const QString& appPath, const QString& password);

// The wage database lives on the main connection (a schema, or an attached file).
// Re-reads HRDatabase from Setting.INI into dm; on SQLite attaches the file if
// it is not attached yet. Never raises an error on the connection.
enum class HRConnectResult { NotConfigured, Connected, Failed };
HRConnectResult ConnectHRDatabase(TDM& dm);

// True when the server's date equals the workstation's date.
bool CheckServerDate(TDM& dm);

// "[Name]" and "Name" alike; false for an empty name or no connection.
bool TableExists(TDM& dm, const QString& table);

} // namespace core
