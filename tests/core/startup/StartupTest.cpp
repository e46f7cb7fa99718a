// The start-up sequence: every exit with its message, caption and icon, in
// order, and the full start into the main window on either back end.
#include "StartupFixture.h"

#include "core/SysParam.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <optional>

namespace startuptest {

namespace {

void makeManager(const QString& app, const QByteArray& script)
{
    QDir().mkpath(app + QStringLiteral("MSSQL"));
    QFile f(app + QStringLiteral("MSSQL/SQLManager"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(script);
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}

// A file of the program folder (Run.txt, a data patch) with these bytes.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST_F(StartupTest, ManagerNotRunningIsStartedAndTheProgramEnds)
{
    writeSettings();
    makeManager(app, "#!/bin/sh\ntouch \"$(dirname \"$0\")/started\"\n");
    prompter.expectMessage(QStringLiteral("正在开启SQL Server 数据库，稍后请重新打开本软件！  "));
    EXPECT_FALSE(core::StartProgram(dm, app, hooks));
    ASSERT_EQ(prompter.messages().size(), 1);
    EXPECT_EQ(prompter.messages()[0].text, QStringLiteral("正在开启SQL Server 数据库，稍后请重新打开本软件！  "));
    EXPECT_EQ(prompter.messages()[0].caption, QStringLiteral("正在开启数据库..."));
    EXPECT_EQ(prompter.messages()[0].icon, core::Icon::Information);
    EXPECT_EQ(dm.ADOConnection1, nullptr);   // reachable or not, nothing was opened
    for (int i = 0; i < 200 && !QFile::exists(app + QStringLiteral("MSSQL/started")); ++i)
        QThread::msleep(10);
    EXPECT_TRUE(QFile::exists(app + QStringLiteral("MSSQL/started")));
    EXPECT_EQ(progress, QStringList{ QStringLiteral("正在连接数据库...") });
}

TEST_F(StartupTest, ConnectionFailureNamesTheServiceWhenTheManagerRuns)
{
    // A running program named SQLManager: a copy of sleep under that name.
    const QString sleepExe = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    ASSERT_FALSE(sleepExe.isEmpty());
    QDir().mkpath(app + QStringLiteral("MSSQL"));
    const QString manager = app + QStringLiteral("MSSQL/SQLManager");
    ASSERT_TRUE(QFile::copy(sleepExe, manager));
    QProcess running;
    running.start(manager, { QStringLiteral("30") });
    ASSERT_TRUE(running.waitForStarted());

    db::IniFile(app + QStringLiteral("Setting.INI")).writeString(QStringLiteral("USER SETTING"), QStringLiteral("DBType"), QStringLiteral("ORACLE"));
    prompter.expectMessage(QStringLiteral("请先在屏幕右下角找到SQL Server服务管理并将其启动。"));
    EXPECT_FALSE(core::StartProgram(dm, app, hooks));
    running.kill();
    running.waitForFinished();
    ASSERT_EQ(prompter.messages().size(), 1);
    EXPECT_EQ(prompter.messages()[0].text,
              QStringLiteral("请先在屏幕右下角找到SQL Server服务管理并将其启动。\n待数据库服务启动后再重新打开本系统！  "));
    EXPECT_EQ(prompter.messages()[0].caption, QStringLiteral("未开启SQL server服务"));
    EXPECT_EQ(prompter.messages()[0].icon, core::Icon::Information);
}

TEST_F(StartupTest, ConnectionFailureWithoutManager)
{
    db::IniFile ini(app + QStringLiteral("Setting.INI"));
    ini.writeString(QStringLiteral("USER SETTING"), QStringLiteral("DBType"), QStringLiteral("PGSQL"));
    ini.writeString(QStringLiteral("USER SETTING"), QStringLiteral("DBAddress"), QStringLiteral("127.0.0.1:1"));
    prompter.expectMessage(QStringLiteral("连接数据库失败，请检查网络是否连通！"));
    EXPECT_FALSE(core::StartProgram(dm, app, hooks));
    ASSERT_EQ(prompter.messages().size(), 1);
    EXPECT_EQ(prompter.messages()[0].caption, QStringLiteral("系统提示"));
    EXPECT_EQ(prompter.messages()[0].icon, core::Icon::Warning);
    EXPECT_EQ(dm.ADOConnection1, nullptr);
}

TEST_F(StartupTest, ServerDateDifferentEndsBeforeUpdateAndLogin)
{
    writeSettings();
    writeFile(app + QStringLiteral("Run.txt"), "[Setup]\r\nFileList=\r\n");
    clock.set(QDateTime::currentDateTime().addDays(-1));
    const QString shown = QLocale::system().toString(clock.today(), QLocale::ShortFormat);
    prompter.expectMessage(QStringLiteral("与服务器上的日期不一致"));
    EXPECT_FALSE(core::StartProgram(dm, app, hooks));
    ASSERT_EQ(prompter.messages().size(), 1);
    EXPECT_EQ(prompter.messages()[0].text, QStringLiteral("本机日期是\"") + shown + QStringLiteral("\"，与服务器上的日期不一致，请改正！"));
    EXPECT_EQ(prompter.messages()[0].caption, QStringLiteral("系统提示"));
    EXPECT_EQ(prompter.messages()[0].icon, core::Icon::Warning);
    EXPECT_TRUE(QFile::exists(app + QStringLiteral("Run.txt")));        // the update script did not run
    EXPECT_FALSE(tdb.conn().tableExists(QStringLiteral("UserInfo")));   // nor the installation
    EXPECT_EQ(mainShown, 0);
}

TEST_F(StartupTest, FreshDatabaseIsInstalledAndSystemLogsInWithEmptyPassword)
{
    writeSettings();
    expectLogin({ { QStringLiteral("system"), QStringLiteral("x") }, { QStringLiteral("  system "), QStringLiteral("  ") } });
    prompter.expectMessage(QStringLiteral("请重新输入密码，密码的字母必须使用正确的大小写！"));
    ASSERT_TRUE(core::StartProgram(dm, app, hooks));
    EXPECT_EQ(prompter.messages()[0].caption, core::AppTitle);
    EXPECT_EQ(prompter.messages()[0].icon, core::Icon::Error);
    EXPECT_EQ(dm.CurrentUserId, QStringLiteral("system"));
    EXPECT_EQ(dm.UserConfigFile, app + QStringLiteral("UserConfig/system.qdx"));
    EXPECT_TRUE(QDir(app + QStringLiteral("UserConfig")).exists());
    EXPECT_EQ(db::IniFile(app + QStringLiteral("setting.ini")).readString(QStringLiteral("USER SETTING"), QStringLiteral("UserID")),
              QStringLiteral("system"));
    EXPECT_EQ(dm.DBType, tdb.conn().dialect().dbTypeName());
    EXPECT_EQ(dm.sys.BillDays, 29);   // the new installation's row, loaded
    EXPECT_EQ(mainShown, 2);          // no WindowState: maximised
    EXPECT_EQ(progress, (QStringList{ QStringLiteral("正在连接数据库..."), QStringLiteral("正在获取操作员权限...") }));
    EXPECT_FALSE(dm.OpComputerName.isEmpty());
    EXPECT_TRUE(tdb.conn().tableExists(QStringLiteral("UserInfo")));   // installed where Setting.INI points
}

TEST_F(StartupTest, ThreeWrongPasswordsOrCancelEndWithoutMainWindow)
{
    writeSettings();
    db::IniFile(app + QStringLiteral("Setting.INI")).writeInteger(QStringLiteral("USER SETTING"), QStringLiteral("WindowState"), 0);
    const QString wrong = QStringLiteral("SYSTEM-pw");
    expectLogin({ { QStringLiteral("system"), wrong }, { QStringLiteral("system"), wrong }, { QStringLiteral("system"), wrong },
                  { QStringLiteral("system"), QString() } });
    for (int i = 0; i < 3; ++i)
        prompter.expectMessage(QStringLiteral("请重新输入密码"));
    EXPECT_FALSE(core::StartProgram(dm, app, hooks));
    EXPECT_EQ(mainShown, 0);
    EXPECT_EQ(prompter.messages().size(), 3);   // no fourth chance

    // The next start (database now installed): cancelling ends silently;
    // a good login shows the window at its normal size.
    prompter.expectDialog(QStringLiteral("Login"), [](core::DialogForm& f) {
        auto& login = dynamic_cast<core::TfrmLogin&>(f);
        EXPECT_EQ(login.txtUserId, QStringLiteral("system"));
        login.BitBtnExitClick();
        return false;
    });
    EXPECT_FALSE(core::StartProgram(dm, app, hooks));
    EXPECT_EQ(prompter.messages().size(), 3);
    expectLogin({ { QStringLiteral("system"), QString() } });
    ASSERT_TRUE(core::StartProgram(dm, app, hooks));
    EXPECT_EQ(mainShown, 1);
}

// A database an older program left: lines typed with a model, none tied to
// its product, and an older schema. The next start links them, once: a line
// left unlinked since stays so at the start after.
TEST_F(StartupTest, TheStartAfterAnUpgradeLinksLinesTypedBeforeOnce)
{
    writeSettings();
    const auto start = [this] {
        expectLogin({ { QStringLiteral("system"), QString() } });
        return core::StartProgram(dm, app, hooks);
    };
    ASSERT_TRUE(start());
    db::Connection& c = tdb.conn();
    c.exec(QStringLiteral("INSERT INTO Product (ProductNO, Unit) VALUES ('A100', '双')"));
    const QVariant a100 = c.scalar(QStringLiteral("SELECT ID FROM Product WHERE ProductNO = 'A100'"));
    c.exec(QStringLiteral("INSERT INTO Sale_Item (ListNO, ProductNO, Type, Qty) VALUES ('S1', 'A100', '女鞋', 5)"));
    c.exec(QStringLiteral("DROP TABLE DataUpgrade"));
    c.exec(QStringLiteral("UPDATE SchemaStamp SET Stamp = 'older'"));
    const auto linked = [&c] { return c.scalar(QStringLiteral("SELECT P_ID FROM Sale_Item")); };
    progress.clear();
    ASSERT_TRUE(start());
    EXPECT_EQ(linked().toInt(), a100.toInt());
    EXPECT_TRUE(progress.contains(core::UpgradingText)) << progress.join(QLatin1Char('|')).toStdString();
    c.exec(QStringLiteral("UPDATE Sale_Item SET P_ID = NULL"));
    progress.clear();
    ASSERT_TRUE(start());
    EXPECT_TRUE(linked().isNull());
    EXPECT_FALSE(progress.contains(core::UpgradingText));
}

// A workstation starts while another one upgrades the database (on SQLite
// holding its write lock through the data step, on PostgreSQL the upgrade
// lock): it says "正在升级数据..." and waits, rather than ending with the
// busy database's message, and goes on to the login once the other is done.
TEST_F(StartupTest, AStartMeetingAnotherWorkstationsUpgradeWaitsForIt)
{
    writeSettings();
    expectLogin({ { QStringLiteral("system"), QString() } });
    ASSERT_TRUE(core::StartProgram(dm, app, hooks));
    const bool postgres = testsupport::testBackend() == db::Backend::PostgreSQL;
    // A lock wait the fix does not end ends the test rather than hanging it.
    if (postgres)
        qputenv("PGOPTIONS", qgetenv("PGOPTIONS") + " -c lock_timeout=60000");
    tdb.conn().exec(QStringLiteral("DELETE FROM DataUpgrade"));

    std::unique_ptr<db::Connection> other = tdb.openAnother();
    const QString upgradeLock = QStringLiteral("1364870226, hashtext(coalesce(current_schema(), ''))");
    std::optional<db::Transaction> otherUpgrade;
    if (postgres)
        other->scalar(QStringLiteral("SELECT pg_advisory_lock(%1)").arg(upgradeLock));
    else
        otherUpgrade.emplace(*other);
    int told = 0;
    hooks.showProgress = [&](const QString& text, int, int) {
        progress << text;
        if (text != core::UpgradingText)
            return;
        ++told;
        if (!postgres && told == 1) {
            // Meet the other's write lock at once instead of after the
            // connection's wait.
            dm.conn().exec(QStringLiteral("PRAGMA busy_timeout = 1"));
            return;
        }
        // The other workstation is done.
        if (postgres)
            other->scalar(QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(upgradeLock));
        else if (otherUpgrade)
            otherUpgrade->commit();
    };
    expectLogin({ { QStringLiteral("system"), QString() } });
    EXPECT_TRUE(core::StartProgram(dm, app, hooks)) << prompter.messageTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_GE(told, postgres ? 1 : 2);
    // Each data step of the upgrade done once.
    EXPECT_EQ(tdb.conn().scalar(QStringLiteral("SELECT COUNT(*) FROM DataUpgrade")).toInt(), 5);
}

// Another workstation's upgrade lasts longer than a lock wait may (the
// bound, made short here): on PostgreSQL it holds the upgrade lock, on
// SQLite the write lock through its schema step. The start waits for as
// long as it lasts, telling "正在升级数据..." again at every look (the splash
// painted anew), instead of ending as busy; then it finds the upgrade done.
TEST_F(StartupTest, AStartWaitsForAnUpgradeLongerThanTheLockBound)
{
    writeSettings();
    expectLogin({ { QStringLiteral("system"), QString() } });
    ASSERT_TRUE(core::StartProgram(dm, app, hooks));
    const bool postgres = testsupport::testBackend() == db::Backend::PostgreSQL;
    db::Connection& c = tdb.conn();
    const QString stamp = c.scalar(QStringLiteral("SELECT Stamp FROM SchemaStamp")).toString();
    ASSERT_FALSE(stamp.isEmpty());

    // The other workstation's upgrade: begun, not done.
    std::unique_ptr<db::Connection> other = tdb.openAnother();
    const QString upgradeLock = QStringLiteral("1364870226, hashtext(coalesce(current_schema(), ''))");
    std::optional<db::Transaction> otherUpgrade;
    if (postgres) {
        other->scalar(QStringLiteral("SELECT pg_advisory_lock(%1)").arg(upgradeLock));
    } else {
        // A program of an older schema met the database: the other one
        // brings it up to date and stores the stamp as it commits.
        c.exec(QStringLiteral("UPDATE SchemaStamp SET Stamp = 'older'"));
        otherUpgrade.emplace(*other);
        other->exec(QStringLiteral("UPDATE SchemaStamp SET Stamp = :s"), { { QStringLiteral("s"), stamp } });
    }
    const int looks = 4;
    int told = 0;
    hooks.showProgress = [&](const QString& text, int, int) {
        progress << text;
        if (text != core::UpgradingText)
            return;
        ++told;
        if (told == 1) {
            // The bound on every lock wait of this start, short.
            dm.conn().exec(postgres ? QStringLiteral("SET lock_timeout = 1") : QStringLiteral("PRAGMA busy_timeout = 1"));
            return;
        }
        if (told < looks)
            return;
        // The other workstation is done, well after the bound.
        if (postgres)
            other->scalar(QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(upgradeLock));
        else if (otherUpgrade)
            otherUpgrade->commit();
    };
    expectLogin({ { QStringLiteral("system"), QString() } });
    EXPECT_TRUE(core::StartProgram(dm, app, hooks)) << prompter.messageTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_GE(told, looks);
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT Stamp FROM SchemaStamp")).toString(), stamp);
    EXPECT_NE(mainShown, 0);
}

TEST_F(StartupTest, AnErrorOfAStepEndsTheStartWithItsText)
{
    writeSettings();
    // An update script whose data patch is no archive.
    writeFile(app + QStringLiteral("p.dat"), "not an archive");
    writeFile(app + QStringLiteral("Run.txt"), "[Setup]\r\nFileList=p.dat\r\n[p.dat]\r\nisSQL=1\r\n");
    prompter.expectMessage(QStringLiteral("数据补丁中没有找到 config.qdx"));
    EXPECT_FALSE(core::StartProgram(dm, app, hooks));
    EXPECT_EQ(mainShown, 0);
    ASSERT_EQ(prompter.messages().size(), 1);
    EXPECT_EQ(prompter.messages()[0].caption, core::AppTitle);
    EXPECT_EQ(prompter.messages()[0].icon, core::Icon::Error);
    EXPECT_FALSE(QFile::exists(app + QStringLiteral("Run.txt")));   // not retried at the next start
}

// An update entry naming a file outside the program folder is refused: the
// start says which and why, and goes on to the login; Run.txt keeps it.
TEST_F(StartupTest, ARefusedUpdateEntryIsToldAndTheStartGoesOn)
{
    writeSettings();
    writeFile(app + QStringLiteral("Run.txt"), "[Setup]\r\nFileList=..\\outside.txt\r\n[..\\outside.txt]\r\nisDel=1\r\n");
    prompter.expectMessage(QStringLiteral("..\\outside.txt：路径不在程序文件夹内"));
    expectLogin({ { QStringLiteral("system"), QString() } });
    EXPECT_TRUE(core::StartProgram(dm, app, hooks));
    ASSERT_FALSE(prompter.messages().isEmpty());
    EXPECT_EQ(prompter.messages()[0].caption, QStringLiteral("系统提示"));
    EXPECT_EQ(prompter.messages()[0].icon, core::Icon::Warning);
    EXPECT_TRUE(prompter.messages()[0].text.contains(QStringLiteral("仍保留在 Run.txt 中")));
    EXPECT_TRUE(QFile::exists(app + QStringLiteral("Run.txt")));
}

// A refused entry before one that fails is told with the failure, in the one
// message that ends the start, not kept back for the next start.
TEST_F(StartupTest, ARefusedEntryIsToldWithTheErrorOfALaterOne)
{
    writeSettings();
    writeFile(app + QStringLiteral("p.dat"), "not an archive");
    writeFile(app + QStringLiteral("Run.txt"), "[Setup]\r\nFileList=..\\outside.txt,p.dat\r\n[..\\outside.txt]\r\nisDel=1\r\n[p.dat]\r\nisSQL=1\r\n");
    prompter.expectMessage(QStringLiteral("数据补丁中没有找到 config.qdx"));
    EXPECT_FALSE(core::StartProgram(dm, app, hooks));
    EXPECT_EQ(mainShown, 0);
    ASSERT_EQ(prompter.messages().size(), 1);
    const QString text = prompter.messages()[0].text;
    EXPECT_EQ(prompter.messages()[0].icon, core::Icon::Error);
    EXPECT_TRUE(text.contains(QStringLiteral("..\\outside.txt：路径不在程序文件夹内"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("仍保留在 Run.txt 中"))) << text.toStdString();
    // The refused entry alone waits in Run.txt.
    EXPECT_EQ(db::IniFile(app + QStringLiteral("Run.txt")).readString(QStringLiteral("Setup"), QStringLiteral("FileList")),
              QStringLiteral("..\\outside.txt"));
}

} // namespace startuptest
