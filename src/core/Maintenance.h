#pragma once
// Database maintenance from the tools menu: backup, restore, system
// initialisation and compacting. The server database (PostgreSQL) is saved
// and restored with pg_dump / pg_restore on the connection's own schema; the
// file database (SQLite) is copied consistently with VACUUM INTO and swapped
// back by renaming. A backup replaces an old file only once the new one is
// complete; a failed restore or compaction leaves database and connection as
// they were.

#include "core/Prompter.h"

#include <QDate>
#include <QString>
#include <functional>

namespace core {

class TDM;

// DatabaseName + "YYYY-M-D" + " V3.71" + ".dat".
QString DefaultBackupName(const QString& databaseName, const QDate& today);

// Writes a backup of the open database to file; false (with the reason in
// error) when it could not be made, the old file then being untouched.
bool BackupDatabase(TDM& dm, const QString& file, QString* error = nullptr);
// True when file is a backup this database can be restored from.
bool IsRestorableBackup(TDM& dm, const QString& file, QString* error = nullptr);
// Replaces the database by the backup; false leaves it as it was.
bool RestoreDatabase(TDM& dm, const QString& file, QString* error = nullptr);
// Compacts the file database; false leaves it as it was.
bool CompactDatabase(TDM& dm);

// The password of the user "System", found and compared as the log-in finds
// and compares a user (UserRow); no login-state value changes.
bool CheckAdministratorPassword(TDM& dm, const QString& typed);
// p_InitializeDB and the log row, in one transaction. Errors propagate.
void InitializeDatabase(TDM& dm, bool initBaseInfo);
// Registers p_InitializeDB: empties the business documents, the log and the
// key counters; with @isInitBaseInfo also the master data but the sizes,
// size types and lookup lists. Users, rights, parameters, captions and
// report definitions stay.
void RegisterMaintenanceProcedures();

// What the commands need from the main window.
struct MaintenanceHooks {
    std::function<bool()> closeChildren;      // true when every MDI child closed
    std::function<void()> endProgram;
    std::function<void()> afterCompact;       // runs "销售发货管理"
};

// Backup dialog of the server database ("数据备份").
class TfrmDataBak : public DialogForm {
public:
    explicit TfrmDataBak(TDM& dm) : m_dm(dm) {}
    QString dialogKind() const override { return QStringLiteral("DataBak"); }
    QString caption() const override { return QStringLiteral("数据备份"); }
    void FormShow();
    void SpeedButton1Click();
    void bbOkClick();
    QString edtPath;
    QString ShowPanel;        // the progress text while it runs
    bool Closed = false;

private:
    TDM& m_dm;
};

// Restore dialog of the server database ("数据恢复").
class TfrmDataResume : public DialogForm {
public:
    TfrmDataResume(TDM& dm, MaintenanceHooks hooks) : m_dm(dm), m_hooks(std::move(hooks)) {}
    QString dialogKind() const override { return QStringLiteral("DataResume"); }
    QString caption() const override { return QStringLiteral("数据恢复"); }
    void FormShow();
    void SpeedButton1Click();
    void bbOkClick();
    QString edtPath;
    QString ShowPanel;
    bool Closed = false;

private:
    TDM& m_dm;
    MaintenanceHooks m_hooks;
};

// System initialisation dialog ("系统初始化").
class TfrmClearData : public DialogForm {
public:
    explicit TfrmClearData(TDM& dm) : m_dm(dm) {}
    QString dialogKind() const override { return QStringLiteral("ClearData"); }
    QString caption() const override { return QStringLiteral("系统初始化"); }
    // True (the dialog closes with Ignore) when the password is right.
    bool BitBtn1Click();
    QString txtPassWord;
    bool CheckBox1 = true;    // 系统初始化时保留基础设置数据

private:
    TDM& m_dm;
};

// The commands of the tools menu.
void BackupCommand(TDM& dm);
void RestoreCommand(TDM& dm, const MaintenanceHooks& hooks);
void InitializeCommand(TDM& dm);
void CompactCommand(TDM& dm, const MaintenanceHooks& hooks);

} // namespace core
