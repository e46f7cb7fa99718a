/*
 * Backs up, checks, restores, compacts and empties the program's database on either of two
 * backends, SQLite or PostgreSQL, and holds the dialogs and menu commands that start these jobs. A
 * command collects the user's choices through the prompter, then calls one worker function, which
 * reports success as a bool and the reason for a failure through an optional error string.
 * PostgreSQL work goes through pg_dump and pg_restore, while SQLite work uses SQL and file swaps.
 * New files are built under a sibling name and renamed into place, so a half-written file never
 * stands under the final name. RegisterMaintenanceProcedures must have run before
 * InitializeDatabase, which looks its procedure up by name.
 */
#include "core/Maintenance.h"

#include "core/DataModule.h"
#include "core/Login.h"
#include "core/OperationLog.h"
#include "core/Startup.h"
#include "db/KeptQuery.h"
#include "db/ProcedureRegistry.h"
#include "db/Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <filesystem>

namespace core {

namespace {

// 30 * 60 * 1000 = 1,800,000 ms, so a client program gets half an hour to finish before it is
// killed.
constexpr int ToolTimeoutMs = 30 * 60 * 1000;

// Stores the reason and returns false, so callers can leave with a single return statement. The
// error pointer may be null, as when the dialogs call BackupDatabase without one.
bool fail(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return false;
}

// Replaces target by source in one step (the old target stays on failure).
bool replaceFile(const QString& source, const QString& target, QString* error)
{
    // With an error_code, rename reports failure through ec instead of throwing. Source and target
    // must be on one file system, which partName ensures by staying in the target's folder.
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(source.toStdString()), std::filesystem::path(target.toStdString()), ec);
    if (ec) {
        // The part file is of no use once the swap has failed, so it does not stay behind beside
        // the target.
        QFile::remove(source);
        return fail(error, QString::fromStdString(ec.message()));
    }
    return true;
}

// A sibling name for the file being written.
QString partName(const QString& target)
{
    return target + QStringLiteral(".part");
}

// The first existing schema on the connection's search path. The dump is limited to it, and a dump
// offered for restore must hold tables in it.
QString currentSchema(db::Connection& c)
{
    return c.scalar(QStringLiteral("SELECT current_schema()")).toString();
}

// Runs a PostgreSQL client program on the connection's server; the password
// goes in the child's environment, never on its command line.
bool runPgTool(db::Connection& c, const QString& program, QStringList args, QString* output, QString* error)
{
    const QString exe = QStandardPaths::findExecutable(program);
    if (exe.isEmpty())
        return fail(error, QStringLiteral("找不到程序 %1（postgresql-client）。").arg(program));
    const db::ConnectionParams& p = c.params();
    // The connection options are added to the caller's own arguments. With --no-password the tool
    // fails instead of waiting for a password prompt that nobody could answer.
    args << QStringLiteral("--host=") + p.host << QStringLiteral("--port=") + QString::number(p.port)
         << QStringLiteral("--username=") + p.user << QStringLiteral("--no-password");
    QProcess proc;
    // The child inherits the full system environment, so PATH and locale still apply; only the two
    // PG variables are added on top.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), p.password);
    env.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("10"));
    proc.setProcessEnvironment(env);
    proc.start(exe, args);
    // Blocks the calling thread until the tool ends. A tool that never started or overran the
    // limit is killed, and the second wait lets it go before the QProcess is destroyed.
    if (!proc.waitForStarted() || !proc.waitForFinished(ToolTimeoutMs)) {
        proc.kill();
        proc.waitForFinished();
        return fail(error, QStringLiteral("%1 没有完成。").arg(program));
    }
    if (output)
        *output = QString::fromUtf8(proc.readAllStandardOutput());
    // A crash and a nonzero exit code both count as failure. The tool's own stderr text then
    // becomes the error message.
    if (proc.exitStatus() != QProcess::NormalExit || proc.exitCode() != 0)
        return fail(error, QString::fromUtf8(proc.readAllStandardError()).trimmed());
    return true;
}

// The dump's table of contents must show our tables in this connection's schema.
bool dumpHoldsOurSchema(db::Connection& c, const QString& file, QString* list, QString* error)
{
    // PGDMP opens a custom-format archive, the format BackupDatabase asks for, so a plain SQL dump
    // is refused before pg_restore is started. The list pointer is read further down and must not
    // be null.
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly) || f.read(5) != "PGDMP")
        return fail(error, QStringLiteral("不是本系统的备份文件。"));
    f.close();
    if (!runPgTool(c, QStringLiteral("pg_restore"), { QStringLiteral("--list"), file }, list, error))
        return false;
    const QString schema = currentSchema(c);
    // A matching entry looks like "215; 1259 16390 TABLE public sysparam owner". The spaces around
    // the pattern demand the whole table name, and a "TABLE DATA" entry does not match. One
    // missing table is enough to refuse the file.
    for (const char* table : { "sysparam", "userinfo", "module" })
        if (!list->contains(QStringLiteral(" TABLE %1 %2 ").arg(schema, QLatin1String(table))))
            return fail(error, QStringLiteral("备份文件不属于当前数据库。"));
    return true;
}

// An SQLite file holding this program's tables, intact.
bool isOurSqliteFile(const QString& file, QString* error)
{
    if (!QFileInfo(file).isFile())
        return fail(error, QStringLiteral("文件不存在。"));
    QFile f(file);
    // The explicit length 16 takes in the zero byte that ends the SQLite header: 15 characters
    // plus the terminator.
    if (!f.open(QIODevice::ReadOnly) || f.read(16) != QByteArray("SQLite format 3\0", 16))
        return fail(error, QStringLiteral("不是本系统的数据库文件。"));
    f.close();
    // The address of the argument makes the connection name distinct, so the check does not
    // replace another registered Qt connection.
    const QString name = QStringLiteral("restore-check-%1").arg(quintptr(&file));
    bool ok = false;
    {
        // The inner block destroys the QSqlDatabase and the QSqlQuery before removeDatabase, since
        // Qt warns and leaves queries unusable when a connection is removed while still in use.
        // The file is opened read-only so the check cannot change the backup.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(db);
            // quick_check answers with a single row "ok" for a sound file and with rows of
            // problems otherwise. The table count runs only after that passes.
            ok = q.exec(QStringLiteral("PRAGMA quick_check")) && q.next() && q.value(0).toString() == QLatin1String("ok");
            int tables = 0;
            if (ok && q.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND lower(name) IN "
                                            "('sysparam', 'userinfo', 'module')"))
                && q.next())
                tables = q.value(0).toInt();
            // SQLite table names are unique regardless of case, so a count of 3 means that each of
            // the three names is there once.
            ok = ok && tables == 3;
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok || fail(error, QStringLiteral("不是本系统的数据库文件，或文件已损坏。"));
}

// The live database and its -wal and -shm: only SQLite may open them, since
// any other open and close in this process drops SQLite's locks on them.
bool isLiveDatabaseFile(db::Connection& c, const QString& file)
{
    // Canonical paths resolve symbolic links and "..", so another spelling of the live path is
    // still recognized. They are empty for a file that does not exist, which then counts as not
    // live.
    const QString live = QFileInfo(c.params().file).canonicalFilePath();
    const QString chosen = QFileInfo(file).canonicalFilePath();
    if (live.isEmpty() || chosen.isEmpty())
        return false;
    return chosen == live || chosen == live + QStringLiteral("-wal") || chosen == live + QStringLiteral("-shm")
        || chosen == live + QStringLiteral("-journal");
}

// A journal left from the previous database must not sit beside a swapped-in file, because SQLite
// would try to apply it to that file. Missing files are simply passed over.
void removeJournals(const QString& file)
{
    for (const char* suffix : { "-wal", "-shm", "-journal" })
        QFile::remove(file + QLatin1String(suffix));
}

} // namespace

// The date has no leading zeros: a database "Shop" on 5 March 2024 gives "Shop2024-3-5 ", then the
// version and ".dat".
QString DefaultBackupName(const QString& databaseName, const QDate& today)
{
    return databaseName + today.toString(QStringLiteral("yyyy-M-d")) + QLatin1Char(' ') + AppVersion + QStringLiteral(".dat");
}

// Writes the whole backup to the part file and renames it only when complete, so an older backup
// under the same name survives a failed run.
bool BackupDatabase(TDM& dm, const QString& file, QString* error)
{
    db::Connection& c = dm.conn();
    const QString part = partName(file);
    // VACUUM INTO refuses a target that already has content, so a part file from an interrupted
    // run has to go first.
    QFile::remove(part);
    if (c.backend() == db::Backend::PostgreSQL) {
        // Leaving out owners and privileges lets the dump be restored under a different database
        // role.
        if (!runPgTool(c, QStringLiteral("pg_dump"),
                       { QStringLiteral("--format=custom"), QStringLiteral("--no-owner"), QStringLiteral("--no-privileges"),
                         QStringLiteral("--schema=") + currentSchema(c), QStringLiteral("--file=") + part,
                         QStringLiteral("--dbname=") + c.params().database },
                       nullptr, error)) {
            QFile::remove(part);
            return false;
        }
    } else {
        try {
            // Writes a compacted, consistent copy of the main database while the connection stays
            // open. SQLite rejects this inside a transaction; the resulting DbError is turned into
            // the error text.
            c.exec(QStringLiteral("VACUUM main INTO ") + db::quoted(part));
        } catch (const db::DbError& e) {
            QFile::remove(part);
            return fail(error, e.message());
        }
    }
    return replaceFile(part, file, error);
}

// Runs the same checks that RestoreDatabase makes, without changing anything, so a command can
// refuse a file before it closes the user's windows.
bool IsRestorableBackup(TDM& dm, const QString& file, QString* error)
{
    db::Connection& c = dm.conn();
    if (c.backend() == db::Backend::PostgreSQL) {
        QString list;
        return dumpHoldsOurSchema(c, file, &list, error);
    }
    if (isLiveDatabaseFile(c, file))
        return fail(error, QStringLiteral("这是正在使用的数据库文件，不能用它来还原。"));
    return isOurSqliteFile(file, error);
}

// Replaces the current data by the backup, after checking the file again itself. On PostgreSQL the
// connection stays open and pg_restore does the work; on SQLite the connection is closed, the file
// swapped and the connection reopened.
bool RestoreDatabase(TDM& dm, const QString& file, QString* error)
{
    db::Connection& c = dm.conn();
    if (c.backend() == db::Backend::PostgreSQL) {
        QString list;
        if (!dumpHoldsOurSchema(c, file, &list, error))
            return false;
        // The schema itself stays: only its objects are dropped and restored,
        // all in one transaction of pg_restore.
        QTemporaryFile entries;
        if (!entries.open())
            return fail(error, QStringLiteral("不能写临时文件。"));
        // Drops entries such as "5; 2615 2200 SCHEMA - public owner" from the table of contents;
        // pg_restore then handles only the lines that remain in the list.
        for (const QString& line : list.split(QLatin1Char('\n')))
            if (!line.contains(QStringLiteral(" SCHEMA - ")))
                entries.write(line.toUtf8() + '\n');
        // pg_restore reads the list from disk as a separate process, so buffered lines must be
        // written out first. The temporary file lives until this function returns, which is after
        // the tool has ended.
        entries.flush();
        return runPgTool(c, QStringLiteral("pg_restore"),
                         { QStringLiteral("--single-transaction"), QStringLiteral("--clean"), QStringLiteral("--if-exists"),
                           QStringLiteral("--no-owner"), QStringLiteral("--no-privileges"), QStringLiteral("--exit-on-error"),
                           QStringLiteral("--use-list=") + entries.fileName(), QStringLiteral("--dbname=") + c.params().database,
                           file },
                         nullptr, error);
    }
    if (isLiveDatabaseFile(c, file))
        return fail(error, QStringLiteral("这是正在使用的数据库文件，不能用它来还原。"));
    if (!isOurSqliteFile(file, error))
        return false;
    const QString target = c.params().file;
    const QString part = partName(target);
    // QFile::copy does not overwrite, so an old part file would make the copy fail. Copying
    // happens while the live database is still in place, and a failed copy leaves it untouched.
    QFile::remove(part);
    if (!QFile::copy(file, part))
        return fail(error, QStringLiteral("不能复制备份文件。"));
    // The statements the connection keeps compiled belong to the file that
    // goes; they are dropped before it closes.
    db::dropKeptQueries(c.connectionName());
    QSqlDatabase db = c.database();
    db.close();
    // Runs between close and swap: earlier the journals would still be in use, later they would
    // lie beside the new file.
    removeJournals(target);
    const bool swapped = replaceFile(part, target, error);
    // The connection comes back on whichever file is there now.
    db.open();
    return swapped;
}

// VACUUM cannot run inside a transaction, so an open one gives false at once, as does a PostgreSQL
// connection.
bool CompactDatabase(TDM& dm)
{
    db::Connection& c = dm.conn();
    if (c.backend() != db::Backend::SQLite || c.inTransaction())
        return false;
    try {
        c.exec(QStringLiteral("VACUUM"));
        return true;
    } catch (const db::DbError&) {
        return false;
    }
}

// Encrypts the typed text and compares it with the stored cipher, so the stored password is never
// decrypted. Spaces around the input are ignored, and the user id matches in any case. Without a
// "system" row the result is false.
bool CheckAdministratorPassword(TDM& dm, const QString& typed)
{
    const QString cipher = EncryptPassword(dm, typed.trimmed());
    for (const QVariantMap& r : dm.conn().rows(QStringLiteral("SELECT UserPassword FROM UserInfo WHERE LOWER(UserId) = 'system'")))
        if (!r.isEmpty() && r.first().toString() == cipher)
            return true;
    return false;
}

void RegisterMaintenanceProcedures()
{
    // The procedure empties tables but keeps their definitions. Its table list is built from the
    // schema registry at each run, so a table registered later in one of these areas is covered
    // without a change here.
    db::ProcedureRegistry::instance().add(QStringLiteral("p_InitializeDB"), [](db::Connection& c, const db::ProcParams& params,
                                                                              db::Dataset&) {
        const bool baseInfo = db::procParam(params, QStringLiteral("isInitBaseInfo"), false).toBool();
        static const QStringList documentAreas = { QStringLiteral("sales"), QStringLiteral("production"),
                                                   QStringLiteral("materials"), QStringLiteral("finance") };
        // Names must be lower case here, since table names are lowered before the comparison. The
        // list protects masterdata tables only, not those of the document areas.
        static const QStringList kept = { QStringLiteral("size"), QStringLiteral("sizedefine"), QStringLiteral("t_system") };
        QStringList tables = { QStringLiteral("OperationLog"), QStringLiteral("SysSeting"), QStringLiteral("UntappedListNO") };
        for (const db::TableDef* t : db::SchemaRegistry::instance().tables()) {
            // With baseInfo false, only document tables join the three fixed ones. With true,
            // masterdata tables join as well, except the kept ones: a masterdata table "Size"
            // stays filled either way.
            if (documentAreas.contains(t->area) || (baseInfo && t->area == QLatin1String("masterdata") && !kept.contains(t->name.toLower())))
                tables << t->name;
        }
        for (const QString& t : tables)
            if (c.tableExists(t))
                c.exec(QStringLiteral("DELETE FROM ") + t);
    });
}

void InitializeDatabase(TDM& dm, bool initBaseInfo)
{
    db::Connection& c = dm.conn();
    db::Transaction t(c);
    db::ProcedureRegistry::instance().run(c, QStringLiteral("p_InitializeDB"), { { QStringLiteral("@isInitBaseInfo"), initBaseInfo } });
    // Written after the procedure, which empties OperationLog and would otherwise delete this
    // entry too. Deletion and entry are committed together.
    WriteOperationLog(dm, QStringLiteral("系统初始化"), QLatin1Char('[') + dm.CurrentUserName + QStringLiteral("]进行系统初始化完毕"));
    t.commit();
}

// ---- dialogs ----------------------------------------------------------------------

void TfrmDataBak::FormShow()
{
    // Backups start in the user's home folder.
    edtPath = QDir::homePath() + QLatin1Char('/') + DefaultBackupName(m_dm.DatabaseName, m_dm.clk().today());
}

// An empty result means no file was chosen, and the earlier path stays.
void TfrmDataBak::SpeedButton1Click()
{
    const QString chosen = m_dm.prompt().saveFile(QStringLiteral("备份数据"), edtPath, QStringLiteral("备份文件(*.DAT)"));
    if (!chosen.isEmpty())
        edtPath = chosen;
}

void TfrmDataBak::bbOkClick()
{
    Prompter& p = m_dm.prompt();
    // The overwrite question comes only for an existing file; any answer but Yes leaves it
    // untouched and the dialog open.
    if (QFileInfo::exists(edtPath)
        && p.message(QStringLiteral("文件已存在，是否覆盖原文件？"), QStringLiteral("系统提示"), Icon::Question, Yes | No, Yes) != Yes)
        return;
    ShowPanel = QStringLiteral("正在进行数据库备份...");
    const bool ok = BackupDatabase(m_dm, edtPath);
    ShowPanel.clear();
    if (ok) {
        p.message(QStringLiteral("数据库备份成功！  "), QStringLiteral("系统信息"), Icon::Information, Ok, Ok);
    } else {
        // Closed is set only in this failure branch; after a success the method leaves it alone.
        p.message(QStringLiteral("数据库备份出错！  "), QStringLiteral("系统信息"), Icon::Warning, Ok, Ok);
        Closed = true;
    }
}

void TfrmDataResume::FormShow()
{
    edtPath = m_dm.AppPath;
}

void TfrmDataResume::SpeedButton1Click()
{
    const QString chosen = m_dm.prompt().openFile(QStringLiteral("数据恢复"), edtPath,
                                                  QStringLiteral("备份文件(*.dat);;所有文件(*.*)"));
    if (!chosen.isEmpty())
        edtPath = chosen;
}

// The steps run from harmless to final: file test, confirmation, closing of child windows,
// restore. Each can still stop the run with the data unchanged.
void TfrmDataResume::bbOkClick()
{
    Prompter& p = m_dm.prompt();
    if (!QFileInfo(edtPath).isFile()) {
        p.message(QStringLiteral("文件不存在，请选择正确的备份文件   "), QStringLiteral("系统提示"), Icon::Warning, Ok, Ok);
        return;
    }
    if (p.message(QStringLiteral("当前数据将会删除且不可恢复，是否继续恢复数据？"), QStringLiteral("系统提示"), Icon::Question, Yes | No, Yes) != Yes)
        return;
    // The hook is optional. When it is set and returns false, a window stayed open and the restore
    // is given up.
    if (m_hooks.closeChildren && !m_hooks.closeChildren())
        return;
    ShowPanel = QStringLiteral("正在进行数据库还原...");
    const bool ok = RestoreDatabase(m_dm, edtPath);
    ShowPanel.clear();
    if (ok) {
        p.message(QStringLiteral("数据库还原成功！  "), QStringLiteral("系统信息"), Icon::Information, Ok, Ok);
    } else {
        p.message(QStringLiteral("数据库还原出错！  "), QStringLiteral("系统信息"), Icon::Warning, Ok, Ok);
        Closed = true;
    }
}

// True lets the caller go on to the initialization; a wrong password shows a message and returns
// false.
bool TfrmClearData::BitBtn1Click()
{
    if (CheckAdministratorPassword(m_dm, txtPassWord))
        return true;
    m_dm.prompt().message(QStringLiteral("管理员密码输入错误，请重试！  "), QStringLiteral("密码错误"), Icon::Warning, Ok, Ok);
    return false;
}

// ---- commands -----------------------------------------------------------------------

void BackupCommand(TDM& dm)
{
    // PostgreSQL uses the dialog with its path field; SQLite asks for a file name directly and
    // backs up at once.
    if (dm.conn().backend() == db::Backend::PostgreSQL) {
        TfrmDataBak dialog(dm);
        dialog.FormShow();
        dm.prompt().runDialog(dialog);
        return;
    }
    const QString name = dm.prompt().saveFile(QStringLiteral("数据库备份"),
                                              QDir::homePath() + QStringLiteral("/青石软件数据备份")
                                                  + dm.clk().today().toString(QStringLiteral("yyyy-M-d")) + QLatin1Char(' ') + AppVersion,
                                              QStringLiteral("备份文件(*.bak)"));
    if (name.isEmpty())
        return;
    // The suggested name has no extension, because ".bak" is added here to the name that comes
    // back.
    if (BackupDatabase(dm, name + QStringLiteral(".bak")))
        dm.prompt().message(QStringLiteral("数据库备份成功！"), QStringLiteral("提示"), Icon::Information, Ok, Ok);
    else
        dm.prompt().message(QStringLiteral("备份失败，请重试！"), QStringLiteral("错误"), Icon::Error, Ok, Ok);
}

void RestoreCommand(TDM& dm, const MaintenanceHooks& hooks)
{
    if (dm.conn().backend() == db::Backend::PostgreSQL) {
        TfrmDataResume dialog(dm, hooks);
        dialog.FormShow();
        dm.prompt().runDialog(dialog);
        return;
    }
    const QString name = dm.prompt().openFile(QStringLiteral("数据库还原"), QDir::homePath(),
                                              QStringLiteral("备份文件(*.bak);;所有文件(*.*)"));
    if (name.isEmpty())
        return;
    QString why;
    // Checked before the child windows close, so a wrong file does not cost the user the open
    // work.
    if (!IsRestorableBackup(dm, name, &why)) {
        dm.prompt().message(QStringLiteral("还原失败，请重试！\r\n") + why, QStringLiteral("错误"), Icon::Error, Ok, Ok);
        return;
    }
    if (hooks.closeChildren && !hooks.closeChildren())
        return;
    if (!RestoreDatabase(dm, name, &why)) {
        dm.prompt().message(QStringLiteral("还原失败，请重试！\r\n") + why, QStringLiteral("错误"), Icon::Error, Ok, Ok);
        return;
    }
    // The message comes before endProgram, so the user reads the request to reopen the program
    // before it ends.
    dm.prompt().message(QStringLiteral("数据库还原成功，请重新打开本系统。"), QStringLiteral("提示"), Icon::Information, Ok, Ok);
    if (hooks.endProgram)
        hooks.endProgram();
}

// Nothing is deleted until the dialog has been accepted and a second question confirmed.
void InitializeCommand(TDM& dm)
{
    TfrmClearData dialog(dm);
    if (!dm.prompt().runDialog(dialog))
        return;
    if (!dm.prompt().confirm(QStringLiteral("真的要进行系统初始化吗？"), QStringLiteral("提示"), false))
        return;
    // The check box is passed inverted: unticked gives initBaseInfo = true and empties masterdata
    // as well, ticked limits the run to documents and the fixed tables.
    InitializeDatabase(dm, !dialog.CheckBox1);
    dm.prompt().message(QStringLiteral("系统初始化完毕！"), QStringLiteral("提示"), Icon::Information, Ok, Ok);
}

// Child windows close first, and the afterCompact hook runs only when compacting succeeded.
void CompactCommand(TDM& dm, const MaintenanceHooks& hooks)
{
    if (hooks.closeChildren && !hooks.closeChildren())
        return;
    if (CompactDatabase(dm)) {
        dm.prompt().message(QStringLiteral("数据库压缩完毕！"), QStringLiteral("提示信息"), Icon::Information, Ok, Ok);
        if (hooks.afterCompact)
            hooks.afterCompact();
    } else {
        dm.prompt().message(QStringLiteral("数据库压缩失败！"), QStringLiteral("提示信息"), Icon::Error, Ok, Ok);
    }
}

} // namespace core
