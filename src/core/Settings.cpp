/*
 * Turns the settings file into an open database connection and answers a few questions about that
 * connection. ConnectDatabase reads settings and secrets, copies some of them to the data module,
 * has BuildConnectionParams translate them for SQLite or PostgreSQL, and opens the result.
 * ConnectHRDatabase runs after it, since it needs the open main connection, and on SQLite may
 * attach the wage file to it. Expected failures come back as return values, with a reason for the
 * main connection where one can be given.
 */
#include "core/Settings.h"

#include "core/DESCrypt.h"
#include "core/DataModule.h"
#include "db/IniFile.h"
#include "db/Schema.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>

namespace core {

QString SettingFile(const QString& appPath)
{
    return db::IniFile::resolveCaseInsensitive(appPath + SettingFileName);
}

UserSettings ReadUserSettings(const db::IniFile& ini)
{
    UserSettings s;
    const QString& u = UserSettingSection;
    // The type is trimmed and upper-cased here. The other values pass the member's own initial
    // value as the fallback, so a key missing from the file keeps the default of UserSettings.
    s.DBType = ini.readString(u, QStringLiteral("DBType")).trimmed().toUpper();
    s.DBAddress = ini.readString(u, QStringLiteral("DBAddress"), s.DBAddress);
    s.ServerName = ini.readString(u, QStringLiteral("ServerName"), s.ServerName);
    s.database = ini.readString(u, QStringLiteral("database"), s.database);
    s.User = ini.readString(u, QStringLiteral("User"), s.User);
    s.PassWord = ini.readString(u, QStringLiteral("PassWord"), s.PassWord);
    s.ImeName = ini.readString(u, QStringLiteral("ImeName"), s.ImeName);
    s.HRDatabase = ini.readString(u, QStringLiteral("HRDatabase"), s.HRDatabase);
    s.UserId = ini.readString(u, QStringLiteral("UserId"), s.UserId);
    s.WindowState = ini.readInteger(u, QStringLiteral("WindowState"), s.WindowState);
    s.DefaultSize = ini.readString(u, QStringLiteral("DefaultSize"), s.DefaultSize);
    s.http = ini.readString(u, QStringLiteral("http"), s.http);
    s.SaleType = ini.readString(u, QStringLiteral("SaleType"), s.SaleType);
    s.PurchaseSizeCheck = ini.readInteger(u, QStringLiteral("采购_尺码"), s.PurchaseSizeCheck);
    s.gsIsUse = ini.readInteger(QStringLiteral("gs"), QStringLiteral("isUse"), s.gsIsUse);
    return s;
}

UserSettings ReadUserSettings(const QString& appPath)
{
    db::IniFile ini(SettingFile(appPath));
    return ReadUserSettings(ini);
}

Secrets ReadSecrets(const db::IniFile& ini)
{
    Secrets s;
    const QString& sec = SecretsSection;
    s.TextKey = ini.readString(sec, QStringLiteral("TextKey"), s.TextKey);
    s.DatabaseFilePassword = ini.readString(sec, QStringLiteral("DatabaseFilePassword"), s.DatabaseFilePassword);
    s.PatchPassword = ini.readString(sec, QStringLiteral("PatchPassword"), s.PatchPassword);
    s.TemplatePassword = ini.readString(sec, QStringLiteral("TemplatePassword"), s.TemplatePassword);
    return s;
}

Secrets ReadSecrets(const QString& appPath)
{
    db::IniFile ini(SettingFile(appPath));
    return ReadSecrets(ini);
}

// ACCESS selects the file backend and MSSQL the server backend, so both names lead to SQLite and
// PostgreSQL respectively. An empty type means a file; any other text is Invalid.
DbKind MapDBType(const QString& dbType)
{
    const QString t = dbType.trimmed().toUpper();
    if (t.isEmpty() || t == QLatin1String("SQLITE") || t == QLatin1String("ACCESS"))
        return DbKind::File;
    if (t == QLatin1String("PGSQL") || t == QLatin1String("MSSQL"))
        return DbKind::Server;
    return DbKind::Invalid;
}

QString HRDatabaseFile(const QString& appPath, const QString& hrDatabase)
{
    // The parts are joined without a separator, so appPath must end with one.
    return appPath + hrDatabase + QStringLiteral(".db");
}

QString ReplaceAppPath(const QString& path, const QString& appPath)
{
    QString p = path;
    // Backslashes are converted first so that the "./" test sees both spellings: ".\data\a.db"
    // with program folder "/opt/app" becomes "/opt/app/data/a.db". A leading "../" is left alone,
    // because its second dot follows a dot and not a separator.
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString base = appPath;
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    QString out;
    for (int i = 0; i < p.size(); ++i) {
        // "./" at the start or after a separator stands for the program folder.
        if (p[i] == QLatin1Char('.') && i + 1 < p.size() && p[i + 1] == QLatin1Char('/')
            && (i == 0 || p[i - 1] == QLatin1Char('/'))) {
            if (out.endsWith(QLatin1Char('/')))
                out.chop(1);
            out += base;
            ++i;
            continue;
        }
        out += p[i];
    }
    return out;
}

bool BuildConnectionParams(const UserSettings& s, const Secrets& secrets, const QString& appPath,
                           db::ConnectionParams& out)
{
    // Cleared at the start and filled step by step, so after a false return the contents must not
    // be used for opening.
    out = db::ConnectionParams();
    const DbKind kind = MapDBType(s.DBType);
    if (kind == DbKind::Invalid)
        return false;
    // A wage-database name that cannot be an identifier is left out: only the
    // wage windows fail on it (ConnectHRDatabase), the program still starts.
    const QString hr = db::SchemaInstaller::isSafeIdentifier(s.HRDatabase) ? s.HRDatabase : QString();
    if (kind == DbKind::File) {
        out.backend = db::Backend::SQLite;
        // "./" is expanded before the test for a relative path. A blank address gives "QZDRP.db"
        // and a bare "x.db" stays relative; both are then placed in the program folder.
        QString file = s.DBAddress.trimmed().isEmpty() ? QStringLiteral("QZDRP.db") : ReplaceAppPath(s.DBAddress.trimmed(), appPath);
        if (QFileInfo(file).isRelative())
            file = appPath + file;
        out.file = file;
        if (!hr.isEmpty()) {
            out.hrDatabase = hr;
            out.hrFile = HRDatabaseFile(appPath, hr);
        }
        return true;
    }
    out.backend = db::Backend::PostgreSQL;
    QString host = s.DBAddress.trimmed();
    // ServerName is used only when DBAddress is blank, and it may carry a port as well.
    if (host.isEmpty())
        host = s.ServerName.trimmed();
    // "db1:5433" gives host "db1" and port 5433. Without a colon the port keeps the default of
    // ConnectionParams; text after the colon that is not a positive number rejects the settings.
    const int colon = host.lastIndexOf(QLatin1Char(':'));
    if (colon > 0) {
        bool ok = false;
        const int port = host.mid(colon + 1).toInt(&ok);
        if (!ok || port <= 0)
            return false;
        out.port = port;
        host = host.left(colon);
    }
    // The server names of a local SQL Server mean this machine.
    const QString lower = host.toLower();
    // Compared after the port has been cut off, so "(local):5433" becomes localhost with port
    // 5433.
    if (lower.isEmpty() || lower == QLatin1String("local") || lower == QLatin1String("(local)") || lower == QLatin1String("."))
        host = QStringLiteral("localhost");
    out.host = host;
    out.database = s.database;
    out.user = s.User;
    // The setting holds the password as enciphered hex text, which opens only with the TextKey it
    // was made with.
    out.password = DESCrypt::DesDecryptFromHex(s.PassWord, secrets.TextKey);
    out.hrDatabase = hr;
    return true;
}

// The counterpart of the decryption in BuildConnectionParams. It reads TextKey from the settings
// file on each call, so the result fits the key stored there; once that key changes, passwords
// enciphered earlier no longer match.
QString EncipheredPassWord(const QString& appPath, const QString& password)
{
    return DESCrypt::DesEncryptToHex(password, ReadSecrets(appPath).TextKey);
}

namespace {

// What the driver said about a failed open, without the password: libpq does
// not repeat it, but a text that holds it anyway is not shown at all.
QString failureReason(const QString& driverText, const QString& password)
{
    const QString text = driverText.trimmed();
    // An empty password is excluded because every text contains the empty string, which would
    // suppress every reason.
    if (!password.isEmpty() && text.contains(password))
        return {};
    return text;
}

} // namespace

bool ConnectDatabase(TDM& dm, QString* reason)
{
    if (reason)
        reason->clear();
    // The previous connection is given up before anything is read, so a failed attempt does not
    // leave the data module working on the old database.
    dm.adoptConnection(nullptr);
    // One IniFile serves both reads, so the password and the key that opens it come from the same
    // reading of the file.
    db::IniFile ini(SettingFile(dm.AppPath));
    const UserSettings s = ReadUserSettings(ini);
    dm.secrets = ReadSecrets(ini);
    const DbKind kind = MapDBType(s.DBType);
    // The data module knows just these two names, whatever spelling the file uses; a PGSQL setting
    // is recorded as MSSQL.
    dm.DBType = kind == DbKind::Server ? QStringLiteral("MSSQL") : QStringLiteral("ACCESS");
    dm.ServerName = s.ServerName;
    dm.DatabaseName = s.database;
    dm.ImeName = s.ImeName;
    dm.HRDatabase = s.HRDatabase;
    db::ConnectionParams params;
    // BuildConnectionParams refuses for two causes, an unknown type or a bad port, so the kind is
    // enough to pick the message.
    if (!BuildConnectionParams(s, dm.secrets, dm.AppPath, params)) {
        if (reason)
            *reason = kind == DbKind::Invalid
                ? QStringLiteral("Setting.INI 中的 DBType“%1”不是可用的数据库类型（SQLITE 或 PGSQL）。").arg(s.DBType)
                : QStringLiteral("Setting.INI 中的 DBAddress“%1”不是“地址:端口”的写法。").arg(s.DBAddress.trimmed());
        return false;
    }
    // For a file database the resolved path is recorded, not the text of the setting.
    dm.DBAddress = kind == DbKind::File ? params.file : s.DBAddress;
    try {
        dm.adoptConnection(db::Connection::open(params));
    } catch (const db::DbError& e) {
        // The reason can be empty even though opening failed: failureReason withholds text
        // containing the password, and the handler for other exceptions gives none. Callers must
        // go by the return value.
        if (reason)
            *reason = failureReason(e.message(), params.password);
        return false;
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

namespace {

bool sqliteAttached(db::Connection& c, const QString& name)
{
    QSqlQuery q = c.query(QStringLiteral("PRAGMA database_list"));
    while (q.next()) {
        if (q.value(1).toString().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

HRConnectResult ConnectHRDatabase(TDM& dm)
{
    // Read afresh on every call: an installer may have named the wage database
    // after start-up.
    dm.HRDatabase = ReadUserSettings(dm.AppPath).HRDatabase;
    const QString hr = dm.HRDatabase;
    if (hr.isEmpty())
        return HRConnectResult::NotConfigured;
    // This check also covers the statements below, where hr stands unquoted as a schema name.
    if (!dm.ADOConnection1 || !db::SchemaInstaller::isSafeIdentifier(hr))
        return HRConnectResult::Failed;
    // The wage tables are looked up in the catalogue rather than selected from:
    // a failing statement would abort a transaction open on PostgreSQL.
    try {
        db::Connection& c = dm.conn();
        const QString employee = QStringLiteral("Employee");
        // On PostgreSQL there is nothing to attach; the wage table only has to be found through
        // the main connection.
        if (!c.dialect().isSQLite())
            return c.tableExists(c.dialect().hrTable(hr, employee)) ? HRConnectResult::Connected : HRConnectResult::Failed;
        if (!sqliteAttached(c, hr)) {
            // Not attached when the main connection was opened: attach it now,
            // but never create an empty wage file where none exists.
            const QString file = c.params().hrDatabase.compare(hr, Qt::CaseInsensitive) == 0 && !c.params().hrFile.isEmpty()
                ? c.params().hrFile
                : HRDatabaseFile(dm.AppPath, hr);
            if (!QFileInfo::exists(file))
                return HRConnectResult::Failed;
            // The attachment lasts as long as the connection, so later calls find the name in the
            // list and skip this step.
            c.exec(QStringLiteral("ATTACH DATABASE %1 AS %2").arg(db::quoted(file), hr));
        }
        // Each attached database has its own sqlite_master, so the prefix keeps an Employee table
        // in the main file from counting. A view is accepted as well as a table.
        const int n = c.scalar(QStringLiteral("SELECT count(*) FROM %1.sqlite_master WHERE type IN ('table','view') AND lower(name) = lower(:t)").arg(hr),
                               { { QStringLiteral("t"), employee } })
                          .toInt();
        return n > 0 ? HRConnectResult::Connected : HRConnectResult::Failed;
    } catch (const std::exception&) {
        return HRConnectResult::Failed;
    }
}

bool CheckServerDate(TDM& dm)
{
    // Only calendar days are compared, so clocks hours apart agree within one day, while 23:59 and
    // 00:01 across midnight do not.
    return dm.conn().serverNow().date() == dm.clk().today();
}

bool TableExists(TDM& dm, const QString& table)
{
    QString name = table;
    // Accepts bracketed names, so "[Module]" is looked up as "Module". A blank name or a missing
    // connection answers false without a query.
    name.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    name = name.trimmed();
    if (name.isEmpty() || !dm.ADOConnection1)
        return false;
    return dm.conn().tableExists(name);
}

} // namespace core
