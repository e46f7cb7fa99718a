#include "core/Startup.h"

#include "core/Shortcuts.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include "core/DataModule.h"
#include "core/Login.h"
#include "core/Settings.h"
#include "core/SysParam.h"
#include "core/UpdateScript.h"
#include "core/Workstation.h"
#include "db/Dataset.h"
#include "db/IniFile.h"
#include "db/Refusal.h"

#include "db/Schema.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>

namespace core {

namespace {

const QString kSystemCaption = QStringLiteral("系统提示");

void progress(const StartupHooks& h, const QString& text, int step, int n)
{
    if (h.showProgress)
        h.showProgress(text, step, n);
}

QString managerPath(const TDM& dm) { return dm.AppPath + QStringLiteral("MSSQL/SQLManager"); }

// A database without the user table has never been installed; one with the
// table but no user in it was left half-made (an older program committed the
// tables before the initial data, and its start was ended in between):
// nobody can log into it, and the installation completes it.
bool needsInstall(db::Connection& c)
{
    return !c.tableExists(QStringLiteral("UserInfo")) || c.scalar(QStringLiteral("SELECT count(*) FROM UserInfo")).toInt() == 0;
}

// The advisory lock of the schema's installation and upgrade on PostgreSQL:
// a key of this program and the schema the tables are made in, so that
// workstations starting on one database queue here, and programs using other
// schemas of the same database do not.
const QString kSchemaLockArgs = QStringLiteral("1364870226, hashtext(coalesce(current_schema(), ''))");

// The pause between two looks at another workstation's upgrade: the
// events of the moment are handled meanwhile (the splash is painted), and
// input is left for the window that will take it.
void pauseWhileWaiting()
{
    constexpr int kPauseMs = 100;
    if (QCoreApplication::instance()) {
        QEventLoop loop;
        QTimer::singleShot(kPauseMs, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    } else {
        QThread::msleep(kPauseMs);
    }
}

// Holds the PostgreSQL advisory lock for the session while the schema is
// brought up to date; released at the end of the scope (the server releases
// it too when the session ends). Nothing on SQLite, whose transactions take
// the database's write lock as they begin.
class SchemaUpgradeLock {
public:
    // waiting is told when another workstation holds the lock, and again
    // at every look while it waits: for as long as the other's upgrade
    // lasts, not the connection's bound on a lock wait (a larger database
    // takes longer than that, and the start would end as busy).
    SchemaUpgradeLock(db::Connection& c, const std::function<void()>& waiting) : m_c(c)
    {
        if (m_c.dialect().isPostgres()) {
            while (!m_c.scalar(QStringLiteral("SELECT pg_try_advisory_lock(%1)").arg(kSchemaLockArgs)).toBool()) {
                waiting();
                pauseWhileWaiting();
            }
            m_held = true;
        }
    }
    ~SchemaUpgradeLock()
    {
        if (!m_held)
            return;
        try {
            m_c.scalar(QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(kSchemaLockArgs));
        } catch (const db::DbError&) {
            // The session is gone, and its lock with it.
        }
    }
    SchemaUpgradeLock(const SchemaUpgradeLock&) = delete;
    SchemaUpgradeLock& operator=(const SchemaUpgradeLock&) = delete;

private:
    db::Connection& m_c;
    bool m_held = false;
};

// The version of the schema this program declares (tables, columns, keys,
// indexes, views on this back end, and the upgrade's own column list),
// as a hash.
QString programSchemaStamp(db::Connection& c)
{
    const db::SchemaRegistry& reg = db::SchemaRegistry::instance();
    db::SchemaInstaller installer(c, reg);
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(QByteArrayLiteral("upgrade 1\n"));
    for (const db::TableDef* t : reg.tables())
        for (const QString& s : installer.createStatements(*t, {}))
            h.addData(s.toUtf8());
    for (const db::ViewDef* v : reg.views())
        h.addData((v->name + v->sqlFor(c.backend())).toUtf8());
    // User fields become product columns in the upgrade.
    if (c.tableExists(QStringLiteral("FieldDefine"))) {
        QSqlQuery q = c.query(QStringLiteral("SELECT ID, FieldName, FieldType, FieldLength FROM FieldDefine ORDER BY ID"));
        while (q.next())
            for (int i = 0; i < 4; ++i)
                h.addData((q.value(i).toString() + QLatin1Char('|')).toUtf8());
    }
    return QString::fromLatin1(h.result().toHex());
}

QString storedSchemaStamp(db::Connection& c)
{
    if (!c.tableExists(QStringLiteral("SchemaStamp")))
        return {};
    return c.scalar(QStringLiteral("SELECT Stamp FROM SchemaStamp")).toString();
}

void storeSchemaStamp(db::Connection& c, const QString& stamp)
{
    db::Transaction t(c);
    c.exec(QStringLiteral("DELETE FROM SchemaStamp"));
    c.exec(QStringLiteral("INSERT INTO SchemaStamp (Stamp) VALUES (:s)"), { { QStringLiteral("s"), stamp } });
    t.commit();
}

// An error a step did not handle ends the start with its text.
template <typename F>
bool guarded(TDM& dm, F&& step)
{
    try {
        return step();
    } catch (const db::Abort&) {
        return false;
    } catch (const db::DbError& e) {
        dm.prompt().message(e.message(), AppTitle, Icon::Error, Ok, Ok);
    } catch (const std::exception& e) {
        dm.prompt().message(QString::fromUtf8(e.what()), AppTitle, Icon::Error, Ok, Ok);
    }
    return false;
}

} // namespace

bool InstallDatabaseOnce(db::Connection& c, const std::function<void(db::Connection&)>& install)
{
    if (!install || !needsInstall(c))
        return false;
    // One transaction: the tables and the initial data are there together or
    // not at all. On SQLite it begins holding the write lock; on PostgreSQL
    // the advisory lock is taken first thing in it and kept to its end. A
    // second workstation waits here, then finds the database installed.
    db::Transaction tx(c);
    if (c.dialect().isPostgres())
        c.scalar(QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(kSchemaLockArgs));
    if (!needsInstall(c)) {
        tx.commit();
        return false;
    }
    install(c);
    tx.commit();
    return true;
}

QString ConnectionFailureText(const QString& reason)
{
    // The database was reached and refused (a file in a folder that may only
    // be read): the network sentence would send the user the wrong way.
    if (db::refusalOfText(reason.trimmed()) != db::Refusal::None)
        return reason.trimmed();
    const QString text = QStringLiteral("连接数据库失败，请检查网络是否连通！");
    return reason.trimmed().isEmpty() ? text : text + QStringLiteral("\n原因：") + reason.trimmed();
}

bool MainWindowMaximised(const QString& appPath)
{
    return ReadUserSettings(appPath).WindowState != 0;
}

bool RunStartup(TDM& dm, const QString& appPath, const StartupHooks& hooks)
{
    // 1. Program folder.
    dm.AppPath = appPath.endsWith(QLatin1Char('/')) ? appPath : appPath + QLatin1Char('/');
    dm.TempPath = dm.AppPath + QStringLiteral("Temp/");
    QDir().mkpath(dm.TempPath);
    // 2. A stale menu file in the working folder; a read-only one stays.
    QFile::remove(QDir::current().filePath(QStringLiteral("MainMenu.ini")));

    // 4.
    progress(hooks, QStringLiteral("正在连接数据库..."), 3, 100);

    // 5. The database manager of this site is started first, then the user
    //    starts the program again.
    const QString manager = managerPath(dm);
    const bool hasManager = QFileInfo::exists(manager);
    if (hasManager && !IsProcessRunning(QFileInfo(manager).fileName())) {
        QProcess::startDetached(manager, {}, QFileInfo(manager).absolutePath());
        dm.prompt().message(QStringLiteral("正在开启SQL Server 数据库，稍后请重新打开本软件！  "), QStringLiteral("正在开启数据库..."),
                            Icon::Information, Ok, Ok);
        return false;
    }

    // 6. Connection. The database's own reason follows the network sentence,
    //    so that a site tells a wrong name or password from a network fault.
    QString reason;
    if (!ConnectDatabase(dm, &reason)) {
        if (hasManager)
            dm.prompt().message(QStringLiteral("请先在屏幕右下角找到SQL Server服务管理并将其启动。\n待数据库服务启动后再重新打开本系统！  "),
                                QStringLiteral("未开启SQL server服务"), Icon::Information, Ok, Ok);
        else
            dm.prompt().message(ConnectionFailureText(reason), kSystemCaption, Icon::Warning, Ok, Ok);
        dm.adoptConnection(nullptr);
        return false;
    }

    return guarded(dm, [&] {
        // 7. Who this workstation is.
        const WorkstationIdentity w = ReadWorkstationIdentity();
        dm.OpComputerName = w.computerName;
        dm.OpMAC = w.mac;
        dm.OpIPAddr = w.ip;

        // 8. Server date.
        if (!CheckServerDate(dm)) {
            dm.prompt().message(QStringLiteral("本机日期是\"%1\"，与服务器上的日期不一致，请改正！")
                                    .arg(QLocale::system().toString(dm.clk().today(), QLocale::ShortFormat)),
                                kSystemCaption, Icon::Warning, Ok, Ok);
            return false;
        }

        // 9. A database met for the first time gets its schema and initial
        //    data; then the update script and the schema upgrade.
        //    The upgrade runs when the database's schema stamp is not the
        //    program's (a new program, a new database, a patch that ran).
        //    A database installed just now holds the program's schema, so
        //    the upgrade skips the installer's second pass over every table
        //    (unless a patch ran in between).
        const bool installed = InstallDatabaseOnce(dm.conn(), hooks.installDatabase);
        const bool patched = QFileInfo::exists(db::IniFile::resolveCaseInsensitive(dm.AppPath + QStringLiteral("Run.txt")));
        const QStringList refused = ApplyUpdateScript(dm);
        if (!refused.isEmpty())
            dm.prompt().message(UpdateScriptRefusalText(refused), kSystemCaption, Icon::Warning, Ok, Ok);
        {
            // Workstations starting together with a new program upgrade one
            // after the other: the later ones find the stamp stored.
            // A start that upgrades, or waits for another one's upgrade,
            // says so rather than showing the connection's text for minutes;
            // told again, the splash is painted again but its bar stays.
            bool told = false;
            const std::function<void()> upgrading = [&hooks, &told] {
                progress(hooks, UpgradingText, told ? 0 : 1, 0);
                told = true;
            };
            for (;;) {
                try {
                    SchemaUpgradeLock lock(dm.conn(), upgrading);
                    const QString stamp = programSchemaStamp(dm.conn());
                    if (patched || storedSchemaStamp(dm.conn()) != stamp) {
                        if (!installed || patched)
                            upgrading();
                        UpgradeSchema(dm, installed && !patched);
                        storeSchemaStamp(dm.conn(), stamp);
                    }
                    // A database installed just now has no older data: its steps
                    // are only marked done, which is nothing to tell.
                    if (hooks.upgradeData)
                        hooks.upgradeData(dm.conn(), installed ? std::function<void()>([] {}) : upgrading);
                    break;
                } catch (const db::DbError& e) {
                    // Another workstation holds the write lock (on SQLite
                    // most likely upgrading for its own start, as the upgrade
                    // lock is the database's write lock there): this start
                    // waits for it, every try bounded, rather than ending,
                    // and then finds the stamp stored. Each step is undone
                    // whole or is harmless done twice.
                    if (db::refusalOfText(e.message()) != db::Refusal::Busy)
                        throw;
                    upgrading();
                    pauseWhileWaiting();
                }
            }
        }

        // 10. Login.
        if (hooks.hideSplash)
            hooks.hideSplash();
        TfrmLogin login(dm);
        login.FormActivate();
        if (!dm.prompt().runDialog(login) || login.ModalResult != TfrmLogin::Result::Ok)
            return false;

        // 11. The user's name and settings file.
        dm.CurrentUserName = LoadUserName(dm, dm.CurrentUserId);
        SetUserConfigFile(dm);
        return true;
    });
}

bool ShowMainAfterLogin(TDM& dm, const StartupHooks& hooks)
{
    return guarded(dm, [&] {
        progress(hooks, QStringLiteral("正在获取操作员权限..."), 2, 50);
        LoadSystemParameters(dm);
        if (hooks.showMainWindow)
            hooks.showMainWindow(MainWindowMaximised(dm.AppPath));
        CreateShortcuts(dm, QCoreApplication::applicationFilePath());
        return true;
    });
}

bool StartProgram(TDM& dm, const QString& appPath, const StartupHooks& hooks)
{
    return RunStartup(dm, appPath, hooks) && ShowMainAfterLogin(dm, hooks);
}

} // namespace core
