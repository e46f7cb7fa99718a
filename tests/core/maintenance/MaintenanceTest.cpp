// Backup, restore, compaction and initialisation on the database the test
// runs on, through the commands as the tools menu runs them.

#include "core/InitialData.h"
#include "core/Login.h"
#include "core/Maintenance.h"
#include "fixtures/ModuleDb.h"
#include "fixtures/ScriptedPrompter.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <gtest/gtest.h>

using testsupport::ModuleDb;
using testsupport::ScriptedPrompter;

namespace {

// Runs the maintenance commands against a real test database, with a prompter that plays the user.
// A test queues the files, dialogs and messages it expects, in order, and then calls the command
// that asks for them. The company name written in SetUp serves as a marker: reading it back tells
// whether the data was kept, changed or restored.
class MaintenanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m.dm.prompter = &prompter;
        // The instance is global and points into this fixture, so it must be taken back before m
        // is destroyed. TearDown does that, as it runs ahead of the members' destructors.
        core::TDM::setInstance(&m.dm);
        core::RegisterMaintenanceProcedures();
        m.conn().exec(QStringLiteral("UPDATE SysParam SET Company = '原来的公司'"));
    }
    void TearDown() override { core::TDM::setInstance(nullptr); }
    QString company() { return m.conn().scalar(QStringLiteral("SELECT Company FROM SysParam")).toString(); }
    // The two kinds of database differ in backup format and in the way they are restored, so tests
    // branch on this or skip.
    bool server() { return m.conn().backend() == db::Backend::PostgreSQL; }
    // Backups are written to the test database's own folder, apart from those of other tests.
    QString file(const QString& name) const { return m.tdb.dir() + QLatin1Char('/') + name; }

    ModuleDb m;
    ScriptedPrompter prompter;
};

} // namespace

TEST_F(MaintenanceTest, BackupChangeAndRestoreBringTheDataBack)
{
    const QString backup = file(QStringLiteral("备份.dat"));
    ASSERT_TRUE(core::BackupDatabase(m.dm, backup));
    // Two kinds of change follow the backup, an altered row and an added one. A restore that only
    // wrote the saved rows back over the present ones would leave role 77 behind.
    m.conn().exec(QStringLiteral("UPDATE SysParam SET Company = '改过的公司'"));
    m.conn().exec(QStringLiteral("INSERT INTO Role (RoleID, RoleName) VALUES (77, '新角色')"));
    QString why;
    ASSERT_TRUE(core::RestoreDatabase(m.dm, backup, &why)) << why.toStdString();
    EXPECT_EQ(company(), QStringLiteral("原来的公司"));
    EXPECT_EQ(m.conn().scalar(QStringLiteral("SELECT COUNT(*) FROM Role WHERE RoleID = 77")).toInt(), 0);
    // The connection goes on working (and writing) after the restore.
    m.conn().exec(QStringLiteral("UPDATE SysParam SET Company = '之后'"));
    EXPECT_EQ(company(), QStringLiteral("之后"));
}

TEST_F(MaintenanceTest, OverwriteAnsweredNoKeepsTheFileAndAFailedBackupKeepsTheOldOne)
{
    const QString target = file(QStringLiteral("old.dat"));
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old backup");
    // Closed here so that the ten bytes are on disk before the dialog looks at the file.
    f.close();
    core::TfrmDataBak dialog(m.dm);
    dialog.edtPath = target;
    prompter.expectMessage(QStringLiteral("文件已存在，是否覆盖原文件？"), core::No);
    dialog.bbOkClick();
    QFile check(target);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray("old backup"));
    check.close();

    // A backup into a folder that cannot be written fails and leaves the old file.
    const QString blocked = file(QStringLiteral("no-such-dir/sub/x.dat"));
    // The expected message must be queued before the click, since the dialog asks the prompter
    // while bbOkClick() is still running.
    prompter.expectMessage(QStringLiteral("数据库备份出错！  "));
    dialog.edtPath = blocked;
    dialog.bbOkClick();
    EXPECT_TRUE(dialog.Closed);
    EXPECT_FALSE(QFile::exists(blocked));

    // Set back by hand after the failure. The check after the next click then shows that a
    // successful backup leaves the flag alone.
    dialog.Closed = false;
    dialog.edtPath = target;
    // The question is given by its opening words only, where the first case quoted it in full.
    // Success brings a second message, so two are queued.
    prompter.expectMessage(QStringLiteral("文件已存在"), core::Yes).expectMessage(QStringLiteral("数据库备份成功！  "));
    dialog.bbOkClick();
    EXPECT_FALSE(dialog.Closed);
    // The old content was 10 bytes long, so a size above 100 shows that it was really replaced.
    EXPECT_GT(QFileInfo(target).size(), 100);
}

TEST_F(MaintenanceTest, ADamagedOrForeignFileIsRefusedAndTheDataStays)
{
    const QString damaged = file(QStringLiteral("damaged.bak"));
    QFile f(damaged);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Both contents begin with the signature of their format, so looking at the first bytes alone
    // would accept them. The length is given because the text holds a zero byte: 15 characters,
    // the zero and 7 more make 23, and without it the array would end before the zero.
    f.write(server() ? QByteArray("PGDMP garbage") : QByteArray("SQLite format 3\0garbage", 23));
    f.close();
    QString why;
    EXPECT_FALSE(core::IsRestorableBackup(m.dm, damaged, &why));
    EXPECT_FALSE(core::RestoreDatabase(m.dm, damaged, &why));
    EXPECT_EQ(company(), QStringLiteral("原来的公司"));

    if (!server()) {
        // The file command: the refusal is reported and nothing is closed.
        bool closed = false;
        core::MaintenanceHooks hooks;
        // Would let the restore go on if it were asked, so only the refusal of the file can keep
        // closed false.
        hooks.closeChildren = [&] { closed = true; return true; };
        prompter.expectFile(damaged).expectMessage(QStringLiteral("还原失败，请重试！"));
        core::RestoreCommand(m.dm, hooks);
        EXPECT_FALSE(closed);
        EXPECT_EQ(company(), QStringLiteral("原来的公司"));
    } else {
        core::TfrmDataResume dialog(m.dm, {});
        dialog.edtPath = damaged;
        // The warning is answered with Yes, so the restore is really attempted and fails. The
        // marker must still be there afterwards: a failed attempt may not cost the present data.
        prompter.expectMessage(QStringLiteral("当前数据将会删除"), core::Yes).expectMessage(QStringLiteral("数据库还原出错！  "));
        dialog.bbOkClick();
        EXPECT_TRUE(dialog.Closed);
        EXPECT_EQ(company(), QStringLiteral("原来的公司"));
    }
}

TEST_F(MaintenanceTest, TheFileCommandsBackUpAsBakRestoreAndEndAndCompact)
{
    if (server())
        GTEST_SKIP() << "the file branch belongs to the file database";
    // The name is chosen without an extension and the command adds one, so "save" becomes
    // "save.bak". The restore further down is given the full name.
    const QString chosen = file(QStringLiteral("save"));
    prompter.expectFile(chosen).expectMessage(QStringLiteral("数据库备份成功！"));
    core::BackupCommand(m.dm);
    ASSERT_TRUE(QFile::exists(chosen + QStringLiteral(".bak")));

    // Without this change the marker would read the same whether or not the restore did anything.
    m.conn().exec(QStringLiteral("UPDATE SysParam SET Company = '改过的公司'"));
    bool ended = false;
    core::MaintenanceHooks hooks;
    hooks.closeChildren = [] { return true; };
    // Stands in for leaving the program, so the test can go on and read the restored data through
    // the same connection.
    hooks.endProgram = [&] { ended = true; };
    prompter.expectFile(chosen + QStringLiteral(".bak")).expectMessage(QStringLiteral("数据库还原成功，请重新打开本系统。"));
    core::RestoreCommand(m.dm, hooks);
    EXPECT_TRUE(ended);
    EXPECT_EQ(company(), QStringLiteral("原来的公司"));

    bool salesOpened = false;
    // Records that the follow-up step ran; it is due only once the compaction has gone through.
    hooks.afterCompact = [&] { salesOpened = true; };
    prompter.expectMessage(QStringLiteral("数据库压缩完毕！"));
    core::CompactCommand(m.dm, hooks);
    EXPECT_TRUE(salesOpened);
    hooks.closeChildren = [] { return false; };   // a child that stays open stops it
    core::CompactCommand(m.dm, hooks);
}

TEST_F(MaintenanceTest, InitialisationNeedsTheAdministratorPasswordAndYes)
{
    db::Connection& c = m.conn();
    // The administrator's row gets its id in this spelling, and the password check has to find it
    // under it.
    c.exec(QStringLiteral("UPDATE UserInfo SET UserId = 'System' WHERE UserId = :id"), { { QStringLiteral("id"), core::SystemUserId } });
    // The password is stored in its encrypted form, while the dialogs below enter it as plain
    // text.
    c.exec(QStringLiteral("UPDATE UserInfo SET UserPassword = :p WHERE UserId = 'System'"),
           { { QStringLiteral("p"), core::EncryptPassword(m.dm, QStringLiteral("admin")) } });
    // Customers is emptied first, so exactly one row is there afterwards. Order_Master is not: the
    // second call relies on the initialisation before it having removed the order, which is
    // entered under the same number.
    auto seed = [&] {
        c.exec(QStringLiteral("DELETE FROM Customers"));
        c.exec(QStringLiteral("INSERT INTO Customers (CustomerNO, Customer) VALUES (1, '客户')"));
        c.exec(QStringLiteral("INSERT INTO Order_Master (ListNO, BillNO) VALUES ('240101001', 'D240101-001')"));
    };
    // A table name cannot be passed as a bound parameter, so it is joined into the statement; the
    // callers pass only fixed names.
    auto count = [&](const char* table) { return c.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table)).toInt(); };
    seed();
    // Counted before anything is cleared, to be compared after the last and widest run.
    const int sizes = count("Size");
    const int users = count("UserInfo");

    // Wrong, then right password; No to the question changes nothing.
    prompter.expectDialog(QStringLiteral("ClearData"), [](core::DialogForm& f) {
        auto& d = static_cast<core::TfrmClearData&>(f);
        d.txtPassWord = QStringLiteral("wrong");
        // The first click is expected to fail. If it succeeded, the dialog would end here and the
        // queued message about the wrong password would not be used.
        if (d.BitBtn1Click())
            return true;
        // Spaces around the password are ignored, so this counts as the right one.
        d.txtPassWord = QStringLiteral(" admin ");
        return d.BitBtn1Click();
    });
    // The order follows the run: the complaint comes from the first click inside the dialog, the
    // question only after a password was accepted.
    prompter.expectMessage(QStringLiteral("管理员密码输入错误，请重试！  ")).expectMessage(QStringLiteral("真的要进行系统初始化吗？"), core::No);
    core::InitializeCommand(m.dm);
    EXPECT_EQ(count("Order_Master"), 1);

    // Ticked: the documents go, the master data stays.
    prompter.expectDialog(QStringLiteral("ClearData"), [](core::DialogForm& f) {
        auto& d = static_cast<core::TfrmClearData&>(f);
        // CheckBox1 is left untouched, so this run also fixes its default as ticked.
        d.txtPassWord = QStringLiteral("admin");
        return d.BitBtn1Click();
    });
    prompter.expectMessage(QStringLiteral("真的要进行系统初始化吗？"), core::Yes).expectMessage(QStringLiteral("系统初始化完毕！"));
    core::InitializeCommand(m.dm);
    EXPECT_EQ(count("Order_Master"), 0);
    EXPECT_EQ(count("Customers"), 1);
    // The entry names the user who ran the initialisation. The query has no condition, so it also
    // counts on no other entry coming before this one.
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT Operation FROM OperationLog")).toString(), QStringLiteral("[张三]进行系统初始化完毕"));

    // Unticked: the master data goes too, but not sizes, users or rights.
    seed();
    prompter.expectDialog(QStringLiteral("ClearData"), [](core::DialogForm& f) {
        auto& d = static_cast<core::TfrmClearData&>(f);
        d.txtPassWord = QStringLiteral("admin");
        // This box alone decides whether the master data goes as well; the password and the
        // question are the same as before.
        d.CheckBox1 = false;
        return d.BitBtn1Click();
    });
    prompter.expectMessage(QStringLiteral("真的要进行系统初始化吗？"), core::Yes).expectMessage(QStringLiteral("系统初始化完毕！"));
    core::InitializeCommand(m.dm);
    EXPECT_EQ(count("Order_Master"), 0);
    EXPECT_EQ(count("Customers"), 0);
    // Compared with the counts from the start, since these tables must come through both completed
    // runs unchanged.
    EXPECT_EQ(count("Size"), sizes);
    EXPECT_EQ(count("UserInfo"), users);
    EXPECT_GT(count("Module"), 0);
}
