// A site's first start: why a connection failed, the PassWord text a site
// makes with the program, two workstations starting together on an empty
// database, and a first start ended between the schema and the initial data.
#include "StartupFixture.h"

#include "app/AllTables.h"
#include "core/Settings.h"
#include "db/Refusal.h"
#include "db/Schema.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QTextStream>
#include <QThread>
#include <atomic>
#include <thread>

namespace startuptest {

namespace {

bool onPostgres() { return testsupport::testBackend() == db::Backend::PostgreSQL; }

int count(db::Connection& c, const QString& table)
{
    return c.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(table)).toInt();
}

void registerTables()
{
    db::SchemaRegistry& reg = db::SchemaRegistry::instance();
    if (!reg.table(QStringLiteral("SysParam")))
        app::registerAllTables(reg);
}

// Runs the command as "QZDRP --encipher-password folder" with input as its
// standard input; returns its standard output, err its error output.
QString runEncipher(const QString& folder, const QByteArray& input, QString* err = nullptr, int* code = nullptr)
{
    QBuffer in;
    in.setData(input);
    in.open(QIODevice::ReadOnly);
    QString outText;
    QString errText;
    QTextStream out(&outText);
    QTextStream errStream(&errText);
    const int rc = app::encipherPasswordCommand(folder, in, out, errStream);
    out.flush();
    errStream.flush();
    if (err)
        *err = errText;
    if (code)
        *code = rc;
    return outText;
}

} // namespace

// The network sentence stays and the database's own reason follows it,
// without the password. A database file reached but not writable in its
// folder is told as read-only, naming the folder, without the network
// sentence.
TEST_F(StartupTest, AFailedConnectionTellsTheDatabasesReason)
{
    struct Case {
        QString key;
        QString value;
        QStringList reasons;   // the database says one of them
        QString password;
        QString said;          // how the message starts
    };
    const QString password = QStringLiteral("Geheim-pw 42");
    const QString network = QStringLiteral("连接数据库失败，请检查网络是否连通！\n原因：");
    // SQLite cannot make the -wal file beside the database (a folder stands
    // where it goes), as in a program folder that may only be read.
    const QString walBlocked = prog.path() + QStringLiteral("/walblocked/QZDRP.db");
    if (!onPostgres()) {
        QDir().mkpath(QFileInfo(walBlocked).absolutePath());
        db::ConnectionParams p;
        p.file = walBlocked;
        db::Connection::open(p)->exec(QStringLiteral("CREATE TABLE T (ID integer)"));
        ASSERT_TRUE(QDir().mkpath(walBlocked + QStringLiteral("-wal")));
    }
    // A server that checks passwords answers a wrong role with a failed
    // password, and is given the right one for the missing database.
    const QList<Case> cases = onPostgres()
        ? QList<Case>{ { QStringLiteral("database"), QStringLiteral("no_such_db_52"), { QStringLiteral("\"no_such_db_52\" does not exist") },
                         tdb.params().password, network },
                       { QStringLiteral("User"), QStringLiteral("no_such_role_52"),
                         { QStringLiteral("\"no_such_role_52\" does not exist"),
                           QStringLiteral("password authentication failed for user \"no_such_role_52\"") },
                         password, network } }
        : QList<Case>{ { QStringLiteral("DBAddress"), app + QStringLiteral("no such folder/QZDRP.db"),
                         { QStringLiteral("unable to open database file") }, password, network },
                       { QStringLiteral("DBAddress"), walBlocked, { QStringLiteral("请检查数据库所在文件夹的写入权限") }, password,
                         db::sqliteReadOnlyText(walBlocked, true) } };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.value.toStdString());
        QFile::remove(app + QStringLiteral("Setting.INI"));
        writeSettings();
        db::IniFile ini(app + QStringLiteral("Setting.INI"));
        ini.writeString(QStringLiteral("USER SETTING"), k.key, k.value);
        ini.writeString(QStringLiteral("USER SETTING"), QStringLiteral("PassWord"), DESCrypt::DesEncryptToHex(k.password, core::Secrets().TextKey));
        testsupport::ScriptedPrompter p;
        dm.prompter = &p;
        p.expectMessage(k.said);
        EXPECT_FALSE(core::StartProgram(dm, app, hooks));
        ASSERT_EQ(p.messages().size(), 1);
        const QString text = p.messages()[0].text;
        EXPECT_TRUE(text.startsWith(k.said)) << text.toStdString();
        EXPECT_TRUE(std::any_of(k.reasons.begin(), k.reasons.end(), [&](const QString& r) { return text.contains(r); }))
            << text.toStdString();
        if (!k.password.isEmpty()) {
            EXPECT_FALSE(text.contains(k.password)) << text.toStdString();
        }
        EXPECT_EQ(p.messages()[0].caption, QStringLiteral("系统提示"));
        EXPECT_EQ(dm.ADOConnection1, nullptr);
        dm.prompter = &prompter;
    }
}

// The PassWord text the program prints is what the connection deciphers,
// under the site's own key, blanks at either end kept.
TEST_F(StartupTest, TheEncipheredPassWordTheProgramPrintsConnects)
{
    writeSettings();
    const QString siteKey = QStringLiteral("本厂自己的密钥 2026");
    db::IniFile ini(app + QStringLiteral("Setting.INI"));
    ini.writeString(core::SecretsSection, QStringLiteral("TextKey"), siteKey);
    const QString server = onPostgres() ? tdb.params().password : QString();
    for (const QString& password : { QStringLiteral("  blanks at both ends  "), QStringLiteral("\tpw"), QStringLiteral("中文密码x"), server }) {
        SCOPED_TRACE(password.toStdString());
        QString err;
        int code = -1;
        const QString out = runEncipher(prog.path(), password.toUtf8() + "\r\n", &err, &code);
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(err.isEmpty()) << err.toStdString();   // the site's key is set
        ASSERT_TRUE(out.endsWith(QLatin1Char('\n')));
        const QString written = out.trimmed();
        EXPECT_EQ(written, written.toUpper());
        EXPECT_EQ(DESCrypt::DesDecryptFromHex(written, siteKey), password);
        if (!password.isEmpty()) {
            EXPECT_NE(DESCrypt::DesDecryptFromHex(written, core::Secrets().TextKey), password);
        }

        ini.writeString(QStringLiteral("USER SETTING"), QStringLiteral("PassWord"), written);
        db::ConnectionParams params;
        ASSERT_TRUE(core::BuildConnectionParams(core::ReadUserSettings(app), core::ReadSecrets(app), app, params));
        if (onPostgres()) {
            EXPECT_EQ(params.password, password);
        }
    }
    // The server's own password, written as printed, opens the connection.
    EXPECT_TRUE(core::ConnectDatabase(dm));
    EXPECT_NE(dm.ADOConnection1, nullptr);
}

TEST_F(StartupTest, TheEncipherSwitchWarnsOfTheBuiltInKeyAndAMissingFolder)
{
    QString err;
    int code = -1;
    const QString out = runEncipher(prog.path(), QByteArray("pw"), &err, &code);   // no line end at all
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out.trimmed(), DESCrypt::DesEncryptToHex(QStringLiteral("pw"), core::Secrets().TextKey));
    EXPECT_TRUE(err.contains(QStringLiteral("没有 [Security] TextKey"))) << err.toStdString();

    runEncipher(app + QStringLiteral("nowhere"), QByteArray("pw\n"), &err, &code);
    EXPECT_EQ(code, 2);
    EXPECT_TRUE(err.contains(QStringLiteral("不存在"))) << err.toStdString();
}

// Two workstations start on one empty database: the second waits while the
// first installs, then finds the database installed (on PostgreSQL both
// making the same tables ended with a duplicate key of the catalog).
TEST_F(StartupTest, TwoWorkstationsStartingOnAnEmptyDatabaseInstallItOnce)
{
    registerTables();   // before the second thread reads the declarations
    const auto install = [](db::Connection& c) { app::installDatabase(c); };
    std::unique_ptr<db::Connection> watcher = tdb.openAnother();
    std::atomic<int> secondPid { 0 };
    std::atomic<bool> secondDone { false };
    bool secondInstalled = true;
    std::string secondError;
    std::thread second;
    struct Joiner {
        std::thread& t;
        ~Joiner()
        {
            if (t.joinable())
                t.join();
        }
    } joiner { second };
    const auto startSecond = [&] {
        second = std::thread([&] {
            try {
                std::unique_ptr<db::Connection> other = tdb.openAnother();
                if (onPostgres())
                    secondPid = other->scalar(QStringLiteral("SELECT pg_backend_pid()")).toInt();
                secondInstalled = core::InstallDatabaseOnce(*other, install);
            } catch (const std::exception& e) {
                secondError = e.what();
            }
            secondDone = true;
        });
    };
    const bool firstInstalled = core::InstallDatabaseOnce(tdb.conn(), [&](db::Connection& c) {
        if (!onPostgres()) {
            // The second waits in its BEGIN IMMEDIATE for the write lock,
            // which another connection cannot watch; it finds the same
            // whenever it comes.
            install(c);
            startSecond();
            return;
        }
        // The second starts before anything is made and must wait for a
        // lock until the first has installed.
        startSecond();
        QDeadlineTimer bound(120000);
        while (!secondDone && !bound.hasExpired()) {
            if (secondPid != 0
                && watcher->scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = :p AND wait_event_type = 'Lock'"),
                                   { { QStringLiteral("p"), int(secondPid) } })
                           .toInt()
                    > 0)
                break;
            QThread::yieldCurrentThread();
        }
        EXPECT_FALSE(secondDone) << "the second start did not wait: " << secondError;
        install(c);
    });
    if (second.joinable())
        second.join();
    EXPECT_TRUE(firstInstalled);
    EXPECT_EQ(secondError, std::string());
    EXPECT_FALSE(secondInstalled);
    EXPECT_EQ(count(tdb.conn(), QStringLiteral("UserInfo")), 1);
    EXPECT_EQ(count(tdb.conn(), QStringLiteral("Role")), 1);
    EXPECT_EQ(count(tdb.conn(), QStringLiteral("SysParam")), 1);
}

// A first start ended between the schema and the initial data (killed, or a
// failing statement), or a database an older program left so: the next start
// installs what is missing and the administrator logs in.
TEST_F(StartupTest, AFirstStartEndedBetweenSchemaAndInitialDataIsCompletedByTheNext)
{
    registerTables();
    struct Case {
        const char* name;
        bool inTheStart;   // broken inside the start, else left by an older program
    };
    for (const Case& k : { Case { "ended inside the start", true }, Case { "left half-made", false } }) {
        SCOPED_TRACE(k.name);
        testsupport::TestDatabase fresh;
        testsupport::writeSettingsFor(app, fresh.params());
        testsupport::ScriptedPrompter p;
        dm.prompter = &p;
        if (k.inTheStart) {
            core::StartupHooks broken = hooks;
            broken.installDatabase = [](db::Connection& c) {
                db::SchemaInstaller(c).install();
                throw db::DbError(QStringLiteral("安装在表与初始数据之间中断"));
            };
            p.expectMessage(QStringLiteral("安装在表与初始数据之间中断"));
            EXPECT_FALSE(core::StartProgram(dm, app, broken));
        } else {
            db::SchemaInstaller(fresh.conn()).install();
        }
        ASSERT_EQ(p.pending(), 0);

        p.expectDialog(QStringLiteral("Login"), [](core::DialogForm& f) {
            auto& login = dynamic_cast<core::TfrmLogin&>(f);
            login.txtUserId = QStringLiteral("system");
            login.txtUserPW.clear();
            login.BitBtnloginClick();
            return login.ModalResult == core::TfrmLogin::Result::Ok;
        });
        EXPECT_TRUE(core::StartProgram(dm, app, hooks));
        EXPECT_EQ(dm.CurrentUserId, QStringLiteral("system"));
        EXPECT_EQ(count(fresh.conn(), QStringLiteral("UserInfo")), 1);
        EXPECT_GT(count(fresh.conn(), QStringLiteral("Module")), 0);
        dm.adoptConnection(nullptr);
        dm.prompter = &prompter;
    }
}

} // namespace startuptest
