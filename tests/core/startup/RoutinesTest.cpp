// Settings, login, system parameters, operation log and the update script.
#include "StartupFixture.h"

#include "core/Maintenance.h"
#include "core/OBRARCompress.h"
#include "core/OperationLog.h"
#include "core/Settings.h"
#include "core/SysParam.h"
#include "core/UpdateScript.h"
#include "db/Dataset.h"
#include "db/IniFile.h"
#include "db/Schema.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>

namespace startuptest {

namespace {

// Writes the bytes exactly as given, replacing an existing file and first making its folders, so a
// test can name a path such as UserConfig/u.qdx before UserConfig exists. The file is closed when
// the helper returns, so the code under test reads it whole. A failed open ends only this helper:
// the test is marked failed but runs on.
void writeRaw(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Texts with Chinese keys or values go through this, so the ini reader meets GBK bytes and not the
// UTF-8 of the source.
QByteArray gbk(const QString& s) { return QStringEncoder("GBK").encode(s); }

} // namespace

// Reads the settings twice from one folder, first without a file and then with one. The file is
// named setting.ini here and Setting.INI in other tests, and its keys are partly in lower case, so
// neither spelling may matter to the reader.
TEST(Settings, DefaultsAndGbkKeys)
{
    QTemporaryDir dir;
    const QString app = dir.path() + QLatin1Char('/');
    core::UserSettings d = core::ReadUserSettings(app);   // no file at all
    EXPECT_EQ(d.DBType, QString());
    EXPECT_EQ(d.ServerName, QStringLiteral("Local"));
    EXPECT_EQ(d.database, QStringLiteral("QZDRP"));
    EXPECT_EQ(d.User, QStringLiteral("sa"));
    EXPECT_EQ(d.PassWord, QStringLiteral("5E9B52D0E127DCEA"));
    EXPECT_EQ(d.UserId, QStringLiteral("system"));
    EXPECT_EQ(d.WindowState, 1);
    EXPECT_EQ(d.DefaultSize, QStringLiteral("38"));
    EXPECT_EQ(d.PurchaseSizeCheck, 1);
    EXPECT_EQ(d.gsIsUse, 0);
    EXPECT_TRUE(d.DBAddress.isEmpty() && d.ImeName.isEmpty() && d.HRDatabase.isEmpty() && d.http.isEmpty() && d.SaleType.isEmpty());

    // The numbers differ from the defaults checked above (采购_尺码 1 to 0, WindowState 1 to 0, isUse
    // 0 to 1), so a key that is not found shows up as its default. The Chinese key is matched only
    // if the file is decoded as GBK.
    writeRaw(app + QStringLiteral("setting.ini"),
             gbk(QStringLiteral("[USER SETTING]\r\ndbtype=access\r\n采购_尺码=0\r\nSaleType=批发\r\nImeName=拼音\r\n"
                                "WindowState=0\r\n[gs]\r\nisUse=1\r\n[Security]\r\nPatchPassword=123\r\n")));
    const core::UserSettings s = core::ReadUserSettings(app);
    // The type is written as "access" and comes back in upper case.
    EXPECT_EQ(s.DBType, QStringLiteral("ACCESS"));
    EXPECT_EQ(s.PurchaseSizeCheck, 0);
    EXPECT_EQ(s.SaleType, QStringLiteral("批发"));
    EXPECT_EQ(s.ImeName, QStringLiteral("拼音"));
    EXPECT_EQ(s.WindowState, 0);
    EXPECT_EQ(s.gsIsUse, 1);
    EXPECT_EQ(core::ReadSecrets(app).PatchPassword, QStringLiteral("123"));
    // The [Security] section is there but names no TextKey, so the built-in one stays: each secret
    // falls back by itself, not the section as a whole.
    EXPECT_EQ(core::ReadSecrets(app).TextKey, core::Secrets().TextKey);
}

// Follows the settings from the type name to the connection parameters, first for a database file
// and then for a server. The same s and p serve all calls, so each step changes only what it
// names, and a value left over in p from the call before would be noticed.
TEST(Settings, DBTypeAndConnectionParameters)
{
    struct C { const char* type; core::DbKind kind; };
    // An empty type means a database file, as "Access" does, and "mssql" leads to the same server
    // kind as "PGSQL". The case of the name does not count; an unknown name is Invalid and is not
    // taken for a file.
    const C cases[] = { { "", core::DbKind::File }, { "sqlite", core::DbKind::File }, { "Access", core::DbKind::File },
                        { "PGSQL", core::DbKind::Server }, { "mssql", core::DbKind::Server }, { "ORACLE", core::DbKind::Invalid } };
    for (const C& c : cases)
        EXPECT_EQ(core::MapDBType(QString::fromLatin1(c.type)), c.kind) << c.type;

    const QString app = QStringLiteral("/opt/erp/");
    core::UserSettings s;
    db::ConnectionParams p;
    ASSERT_TRUE(core::BuildConnectionParams(s, core::Secrets(), app, p));
    EXPECT_EQ(p.file, QStringLiteral("/opt/erp/QZDRP.db"));
    // A leading ".\" stands for the program folder and backslashes become slashes: ".\data\db.db"
    // under /opt/erp/ gives /opt/erp/data/db.db.
    s.DBAddress = QStringLiteral(".\\data\\db.db");
    ASSERT_TRUE(core::BuildConnectionParams(s, core::Secrets(), app, p));
    EXPECT_EQ(p.file, QStringLiteral("/opt/erp/data/db.db"));

    s.DBType = QStringLiteral("PGSQL");
    // For a server the address is split at the colon into host and port, here db.example and 6543.
    s.DBAddress = QStringLiteral("db.example:6543");
    // The text must be enciphered under the same TextKey that BuildConnectionParams gets in its
    // secrets, or the password would not come back.
    s.PassWord = DESCrypt::DesEncryptToHex(QStringLiteral("pg secret"), core::Secrets().TextKey);
    ASSERT_TRUE(core::BuildConnectionParams(s, core::Secrets(), app, p));
    EXPECT_EQ(p.backend, db::Backend::PostgreSQL);
    EXPECT_EQ(p.host, QStringLiteral("db.example"));
    EXPECT_EQ(p.port, 6543);
    EXPECT_EQ(p.database, QStringLiteral("QZDRP"));
    EXPECT_EQ(p.user, QStringLiteral("sa"));
    EXPECT_EQ(p.password, QStringLiteral("pg secret"));
    // Text that cannot be deciphered gives an empty password and not a failure. As p still held
    // "pg secret" from the call before, this also shows that the old password is overwritten.
    s.PassWord = QStringLiteral("not hex");
    ASSERT_TRUE(core::BuildConnectionParams(s, core::Secrets(), app, p));
    EXPECT_EQ(p.password, QString());
    s.HRDatabase = QStringLiteral("QZHR; DROP TABLE x");   // left out, the main database still opens
    ASSERT_TRUE(core::BuildConnectionParams(s, core::Secrets(), app, p));
    EXPECT_TRUE(p.hrDatabase.isEmpty());
}

// CheckLogin does two things: it compares the enciphered password, and it loads the user's flags
// and filter into dm. The calls run in a fixed order on one dm, so each also shows what is left of
// the user before.
TEST_F(StartupTest, CheckLoginLoadsFlagsAndCreatorFilter)
{
    testsupport::installFullSchema(tdb.conn());
    // Only the pointer is set; the connection still belongs to tdb, which must outlive its use
    // through dm.
    dm.ADOConnection1 = &tdb.conn();
    const QString pw = core::EncryptPassword(dm, QStringLiteral("Abc"));
    // The doubled quote is SQL spelling, so the stored name is O'Zhang. The filter built from it
    // has to double the quote again, or the name would end the SQL text early.
    tdb.conn().exec(QStringLiteral("INSERT INTO UserInfo (UserId, UserName, UserPassword, AutoOpenForm, ViewCustomers, isCantViewPrice, "
                                   "isCantChooseSizeType, isViewSelf) VALUES ('001', 'O''Zhang', :pw, '销售订单', 'C1', 1, 1, 1)"),
                    { { QStringLiteral("pw"), pw } });
    tdb.conn().exec(QStringLiteral("INSERT INTO UserInfo (UserId, UserName, UserPassword) VALUES ('002', 'Li', :pw)"), { { QStringLiteral("pw"), pw } });

    // "abc" against the stored "Abc" fails: the case of a password counts.
    EXPECT_FALSE(core::CheckLogin(dm, QStringLiteral("001"), core::EncryptPassword(dm, QStringLiteral("abc"))));
    EXPECT_EQ(dm.CreatorFilter, QStringLiteral(" AND Creator = 'O''Zhang'"));   // loaded whatever the result
    EXPECT_TRUE(core::CheckLogin(dm, QStringLiteral("001"), pw));
    EXPECT_EQ(dm.AutoOpenForm, QStringLiteral("销售订单"));
    EXPECT_EQ(dm.ViewCustomers, QStringLiteral("C1"));
    EXPECT_TRUE(dm.isCantViewPrice && dm.isCantChooseSizeType && dm.isViewSelf);
    // An unknown id fails and also clears what 001 had loaded, so the restrictions and the creator
    // filter of one user do not carry over to the next attempt.
    EXPECT_FALSE(core::CheckLogin(dm, QStringLiteral("nobody"), core::EncryptPassword(dm, QString())));
    EXPECT_TRUE(dm.CreatorFilter.isEmpty());
    EXPECT_FALSE(dm.isViewSelf || dm.isCantViewPrice);
    EXPECT_TRUE(core::CheckLogin(dm, QStringLiteral("002"), pw));
    EXPECT_TRUE(dm.CreatorFilter.isEmpty());
    EXPECT_EQ(core::LoadUserName(dm, QStringLiteral("002")), QStringLiteral("Li"));
    EXPECT_EQ(core::LoadUserName(dm, QStringLiteral("none")), QString());
    // ChangePassword is given the enciphered text, as CheckLogin is; the log-in after it shows
    // that both agree on the form.
    EXPECT_TRUE(core::ChangePassword(dm, QStringLiteral("002"), core::EncryptPassword(dm, QStringLiteral("new"))));
    EXPECT_TRUE(core::CheckLogin(dm, QStringLiteral("002"), core::EncryptPassword(dm, QStringLiteral("new"))));

    // A user id that would name a file outside the settings folder.
    dm.AppPath = app;
    dm.CurrentUserId = QStringLiteral("../x");
    core::SetUserConfigFile(dm);
    // The slash becomes an underscore and the dots stay, so "../x" ends as the plain file name
    // .._x.qdx inside UserConfig.
    EXPECT_EQ(dm.UserConfigFile, app + QStringLiteral("UserConfig/.._x.qdx"));

    EXPECT_EQ(core::FirstDayOfMonth(QDate(2012, 6, 15)), QDate(2012, 6, 1));
    // February of a leap year has 29 days, and for December the month after lies in the next year.
    EXPECT_EQ(core::LastDayOfMonth(QDate(2012, 2, 10)), QDate(2012, 2, 29));
    EXPECT_EQ(core::LastDayOfMonth(QDate(2012, 12, 5)), QDate(2012, 12, 31));
}

// Loads the parameters twice into the same dm, with the row, the Module table and the flags
// changed in between, so the second load must replace every value checked again and not just add
// to the first.
TEST_F(StartupTest, SystemParametersWithDefaultsAndDerivedValues)
{
    testsupport::installFullSchema(tdb.conn());
    dm.ADOConnection1 = &tdb.conn();
    db::Connection& c = tdb.conn();
    // Every field the loader reads is a column of the table.
    const QStringList cols = c.columnsOf(QStringLiteral("SysParam"));
    // The names are lowered before the comparison because columnsOf gives them in lower case.
    for (const QString& f : core::SysParamFieldNames())
        EXPECT_TRUE(cols.contains(f.toLower())) << f.toStdString();

    // Rows from the installation go first, so the loader can only find the one inserted below.
    c.exec(QStringLiteral("DELETE FROM SysParam"));
    // The day counts are loaded one lower than stored, and 0 counts as 30: BillDays 0 gives 29,
    // ReportDays 1 gives 0, OrderDays 10 gives 9. The row height 12 is raised to 17, while the 25
    // set further down stays as it is.
    c.exec(QStringLiteral("INSERT INTO SysParam (Company, BillDays, ReportDays, OrderDays, iRowHeightP, isUsePColor, isUsePSpec, "
                          "isUsePMaterials, QtyPoint, ShowPLastDate) VALUES ('青石鞋业', 0, 1, 10, 12, 1, 1, 1, 2, :d)"),
           { { QStringLiteral("d"), QDateTime(QDate(2012, 3, 4), QTime(15, 30)) } });
    c.exec(QStringLiteral("DELETE FROM Module WHERE ModuleNO = 801"));
    // The background picture comes from the user's own file, not from SysParam, so UserConfigFile
    // must be set before the parameters are loaded.
    dm.UserConfigFile = app + QStringLiteral("UserConfig/u.qdx");
    writeRaw(dm.UserConfigFile, gbk(QStringLiteral("[Pic]\r\nImgParth=/pics/背景.jpg\r\nStretch=1\r\n")));

    core::LoadSystemParameters(dm);
    EXPECT_EQ(dm.CompanyName, QStringLiteral("青石鞋业"));
    EXPECT_EQ(dm.sys.BillDays, 29);
    EXPECT_EQ(dm.sys.ReportDays, 0);
    EXPECT_EQ(dm.sys.OrderDays, 9);
    EXPECT_EQ(dm.sys.iRowHeightP, 17);
    EXPECT_EQ(dm.sys.QtyPoint, 2);
    // The insert names no value for this flag, and an unset flag loads as false.
    EXPECT_FALSE(dm.sys.isShow0);
    // The stored time 15:30 is dropped and month and day are written without leading zeros; a NULL
    // date, tested below, gives an empty text and not the date loaded before.
    EXPECT_EQ(dm.sys.ShowPLastDate, QStringLiteral("2012-3-4 00:00:00"));
    EXPECT_EQ(dm.ProductNOWidth, 18);
    EXPECT_FALSE(dm.HasModule801);
    EXPECT_EQ(dm.BackImagePath, QStringLiteral("/pics/背景.jpg"));
    EXPECT_TRUE(dm.BackImageStretch);

    // HasModule801 follows the presence of the row alone: false after the delete above, true once
    // it is inserted.
    c.exec(QStringLiteral("INSERT INTO Module (ModuleNO, ModuleName) VALUES (801, 'x')"));
    c.exec(QStringLiteral("UPDATE SysParam SET iRowHeightP = 25, isUsePColor = 0, isUsePMaterials = 0, ShowPLastDate = NULL"));
    core::LoadSystemParameters(dm);
    EXPECT_TRUE(dm.HasModule801);
    EXPECT_EQ(dm.sys.iRowHeightP, 25);
    EXPECT_EQ(dm.ProductNOWidth, 26);
    EXPECT_EQ(dm.sys.ShowPLastDate, QString());

    // The width starts at 30 and loses 4 for each of the three columns in use: none gives 30, one
    // 26, two 22, all three 18. That is why the loads above gave 18 with all flags set and 26 with
    // only isUsePSpec left.
    struct W { bool color, spec, mat; int width; };
    for (const W& w : { W{ false, false, false, 30 }, W{ true, false, false, 26 }, W{ false, true, true, 22 }, W{ true, true, true, 18 } }) {
        core::SysParams p;
        p.isUsePColor = w.color;
        p.isUsePSpec = w.spec;
        p.isUsePMaterials = w.mat;
        EXPECT_EQ(core::ComputeProductNOWidth(p), w.width);
    }
}

// First a row is written and read back, then the log is made to fail in two ways, by a missing
// table and by a missing connection. Both must come back as false and not as an exception, since a
// caller's real work may be under way.
TEST_F(StartupTest, OperationLogRowsAndFailuresThatStopNothing)
{
    testsupport::installFullSchema(tdb.conn());
    db::Connection& c = tdb.conn();
    dm.ADOConnection1 = &c;
    dm.CurrentUserId = QStringLiteral("001");
    dm.CurrentUserName = QStringLiteral("Zhang");
    dm.OpComputerName = QStringLiteral("PC-1");
    dm.OpMAC = QStringLiteral("00-11-22-33-44-55");
    dm.OpIPAddr = QStringLiteral("10.0.0.5");
    ASSERT_TRUE(core::WriteOperationLog(dm, QStringLiteral("销售订单"), QStringLiteral("审核单据 2301010001")));
    const auto rows = c.rows(QStringLiteral("SELECT UserName, ComputerName, MAC, IPAddr, ModuleName, Operation, MDate FROM OperationLog"));
    ASSERT_EQ(rows.size(), 1u);
    // The values are gathered without their column names, so the check asks only that each text is
    // somewhere in the row. The user is stored as one text made of id and name: "001" and "Zhang"
    // become "(001) Zhang".
    QStringList texts;
    for (auto it = rows[0].cbegin(); it != rows[0].cend(); ++it)
        texts << it.value().toString();
    for (const char* want : { "(001) Zhang", "PC-1", "00-11-22-33-44-55", "10.0.0.5", "销售订单", "审核单据 2301010001" })
        EXPECT_TRUE(texts.contains(QString::fromUtf8(want))) << want;
    EXPECT_FALSE(c.scalar(QStringLiteral("SELECT MDate FROM OperationLog")).isNull());

    // A failing log inside the caller's transaction leaves the caller's work to commit.
    c.exec(QStringLiteral("DROP TABLE OperationLog"));
    {
        db::Transaction t(c);
        c.exec(QStringLiteral("INSERT INTO Module (ModuleNO, ModuleName) VALUES (990, 'kept')"));
        EXPECT_FALSE(core::WriteOperationLog(dm, QStringLiteral("m"), QStringLiteral("op")));
        // On PostgreSQL a failed statement blocks the rest of its transaction until it is rolled
        // back, at least to a savepoint. This insert and the commit therefore work only if the log
        // confines its failure to itself; otherwise 990 would be lost as well.
        c.exec(QStringLiteral("INSERT INTO Module (ModuleNO, ModuleName) VALUES (991, 'kept too')"));
        t.commit();
    }
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT count(*) FROM Module WHERE ModuleNO IN (990, 991)")).toInt(), 2);
    dm.ADOConnection1 = nullptr;
    EXPECT_FALSE(core::WriteOperationLog(dm, QStringLiteral("m"), QStringLiteral("op")));
}

// A user id is found whatever case it is typed in, by the log-in and by the
// initialisation's administrator check alike; once logged in, the id is
// spelled as stored. Of two ids that differ only in case, the one typed is
// meant; a third spelling of them finds neither.
TEST_F(StartupTest, LoginAndAdministratorCheckAgreeOnTheCaseOfIds)
{
    testsupport::installFullSchema(tdb.conn());
    dm.ADOConnection1 = &tdb.conn();
    dm.AppPath = app;
    // The installed users go, so only the four ids below can be found.
    tdb.conn().exec(QStringLiteral("DELETE FROM UserInfo"));
    // Each user's name is the id itself, which lets LoadUserName be checked against the stored
    // spelling. "ab" and "AB" get different passwords, so the password tells which of the two was
    // found.
    for (const auto& [id, pw] : { std::pair{ "system", "" }, std::pair{ "Li", "abc" }, std::pair{ "ab", "x" }, std::pair{ "AB", "y" } })
        tdb.conn().exec(QStringLiteral("INSERT INTO UserInfo (UserId, UserName, UserPassword) VALUES (:id, :id2, :pw)"),
                        { { QStringLiteral("id"), QLatin1String(id) }, { QStringLiteral("id2"), QLatin1String(id) },
                          { QStringLiteral("pw"), core::EncryptPassword(dm, QLatin1String(pw)) } });
    // A null stored means the log-in must fail. Blanks around the id are ignored, but the case of
    // the password is not ("LI" with "ABC"). "AB" with "x" must not fall back to "ab", whose
    // password that is, and "Ab" fits both ids and so finds neither.
    const struct {
        const char *typed, *password, *stored;
    } cases[] = {
        { "system", "", "system" }, { " SYSTEM ", "", "system" }, { "li", "abc", "Li" }, { "LI", "ABC", nullptr },
        { "ab", "x", "ab" },        { "AB", "y", "AB" },         { "AB", "x", nullptr }, { "Ab", "x", nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // A new form for each case, so the ModalResult of an earlier log-in cannot pass for this
        // one.
        core::TfrmLogin login(dm);
        login.txtUserId = QLatin1String(c.typed);
        login.txtUserPW = QLatin1String(c.password);
        // The message has to be announced before the click, because the form shows it during the
        // click.
        if (!c.stored)
            prompter.expectMessage(QStringLiteral("请重新输入密码"));
        login.BitBtnloginClick();
        EXPECT_EQ(login.ModalResult == core::TfrmLogin::Result::Ok, c.stored != nullptr);
        if (c.stored) {
            EXPECT_EQ(dm.CurrentUserId, QLatin1String(c.stored));
            EXPECT_EQ(core::LoadUserName(dm, dm.CurrentUserId), QLatin1String(c.stored));
        }
    }
    EXPECT_TRUE(core::CheckAdministratorPassword(dm, QString()));
    EXPECT_FALSE(core::CheckAdministratorPassword(dm, QStringLiteral("abc")));
    // With the administrator stored as SYSTEM, the check must still find the row, now with the
    // difference in case on the stored side.
    tdb.conn().exec(QStringLiteral("UPDATE UserInfo SET UserId = 'SYSTEM' WHERE UserId = 'system'"));
    EXPECT_TRUE(core::CheckAdministratorPassword(dm, QString()));
}

// A separator at the end yields a last empty part, but an empty text yields no part at all, and
// neither does an empty separator. Callers can thus take an empty list as nothing to do.
TEST(UpdateScript, SplitText)
{
    EXPECT_EQ(core::SplitText(QStringLiteral("a,b,"), QStringLiteral(",")), (QStringList{ "a", "b", "" }));
    EXPECT_EQ(core::SplitText(QStringLiteral("a"), QStringLiteral(",")), QStringList{ "a" });
    EXPECT_TRUE(core::SplitText(QString(), QStringLiteral(",")).isEmpty());
    EXPECT_TRUE(core::SplitText(QStringLiteral("a,b"), QString()).isEmpty());
}

// One script with four entries: an archive, a copy into a folder, a copy under a new name, and a
// file that is not there. The missing one is passed over without an error and does not keep
// Run.txt from being deleted.
TEST_F(StartupTest, RunTxtUnpacksCopiesAndIsDeletedOnce)
{
    dm.AppPath = app;
    dm.TempPath = app + QStringLiteral("Temp/");
    core::ApplyUpdateScript(dm);   // no Run.txt: nothing happens

    writeRaw(app + QStringLiteral("src/readme.txt"), "unpacked");
    // The file is packed from src/ but is expected straight in the program folder after unpacking,
    // so the folder it came from is not carried along.
    ASSERT_TRUE(core::PackFiles(app + QStringLiteral("a.zip"), { app + QStringLiteral("src/readme.txt") }, QStringLiteral("zp")));
    writeRaw(app + QStringLiteral("b.exe"), "binary");
    writeRaw(app + QStringLiteral("c.dll"), "library");
    // Each name in FileList has a section of its own. ".\bin" is taken as a folder and b.exe keeps
    // its name in it, while ".\MSSQL\x.dll" names the file itself, so c.dll arrives as x.dll. Only
    // a.zip needs isDel to disappear; b.exe goes without it, as a copied file is removed from
    // where it lay.
    writeRaw(app + QStringLiteral("Run.txt"),
             gbk(QStringLiteral("[Setup]\r\nFileList=a.zip,b.exe,c.dll,missing.txt\r\n"
                                "[a.zip]\r\nisZip=1\r\nZipPassword=zp\r\nisDel=1\r\n"
                                "[b.exe]\r\nFileAddress=.\\bin\r\n"
                                "[c.dll]\r\nFileAddress=.\\MSSQL\\x.dll\r\n"
                                "[missing.txt]\r\nisDel=1\r\nFileAddress=.\\bin\r\n")));
    core::ApplyUpdateScript(dm);
    // A file that cannot be opened reads as empty, so a missing target fails the comparison with
    // its expected text.
    auto read = [](const QString& p) {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    EXPECT_EQ(read(app + QStringLiteral("readme.txt")), QByteArray("unpacked"));
    EXPECT_FALSE(QFile::exists(app + QStringLiteral("a.zip")));
    EXPECT_EQ(read(app + QStringLiteral("bin/b.exe")), QByteArray("binary"));
    EXPECT_FALSE(QFile::exists(app + QStringLiteral("b.exe")));
    EXPECT_EQ(read(app + QStringLiteral("MSSQL/x.dll")), QByteArray("library"));
    EXPECT_FALSE(QFile::exists(app + QStringLiteral("Run.txt")));
}

// Paths are checked as the file system resolves them: a link inside the
// program folder that leads out of it counts as outside, for the file named
// in the list and for where it is copied or unpacked to. Such an entry is
// refused whole and said why; the entry after it is applied; Run.txt stays
// with the refused entry alone.
TEST_F(StartupTest, RunTxtRefusesLinksLeadingOutOfTheProgramFolder)
{
    dm.AppPath = app;
    dm.TempPath = app + QStringLiteral("Temp/");
    QTemporaryDir outside;
    writeRaw(outside.path() + QStringLiteral("/secret.txt"), "outside");
    ASSERT_TRUE(QFile::link(outside.path(), app + QStringLiteral("out")));
    writeRaw(app + QStringLiteral("b.exe"), "binary");
    // The archive holds b.exe as well, so the one check for outside/b.exe at the end covers both
    // the copy and the unpacking.
    ASSERT_TRUE(core::PackFiles(app + QStringLiteral("a.zip"), { app + QStringLiteral("b.exe") }, QStringLiteral("zp")));
    // The copy targets behind the link do not exist yet; only "out" does. A path that does not
    // exist cannot be resolved as a whole, so the check has to follow the part that is there.
    const struct {
        const char *entry, *section, *what;
    } cases[] = {
        { "b.exe", "FileAddress=.\\out\\b.exe", "b.exe copied through the link" },
        { "b.exe", "FileAddress=.\\out\\new\\", "into a folder to be made behind the link" },
        { "out\\secret.txt", "isDel=1", "a file behind the link deleted" },
        { "a.zip", "isZip=1\r\nZipPassword=zp\r\nZipParth=.\\out\\\r\nisDel=1", "unpacked behind the link" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The accepted entry uses up c.dll in every round, so it is written anew and the x.dll of
        // the last round removed; otherwise an old copy could pass for this round's. b.exe and
        // a.zip are written once, since no refused entry may touch them.
        writeRaw(app + QStringLiteral("c.dll"), "library");
        QFile::remove(app + QStringLiteral("MSSQL/x.dll"));
        // The refused entry comes first, so c.dll is applied only if the script goes on after a
        // refusal.
        writeRaw(app + QStringLiteral("Run.txt"), QByteArray("[Setup]\r\nFileList=") + c.entry + ",c.dll\r\n[" + c.entry
                                                      + "]\r\n" + c.section + "\r\n[c.dll]\r\nFileAddress=.\\MSSQL\\x.dll\r\n");
        const QStringList refused = core::ApplyUpdateScript(dm);
        ASSERT_EQ(refused.size(), 1);
        EXPECT_TRUE(refused.first().startsWith(QLatin1String(c.entry) + QStringLiteral("：路径不在程序文件夹内："))) << refused.first().toStdString();
        EXPECT_TRUE(QFile::exists(app + QStringLiteral("MSSQL/x.dll")));
        EXPECT_FALSE(QFile::exists(app + QStringLiteral("c.dll")));
        ASSERT_TRUE(QFile::exists(app + QStringLiteral("Run.txt")));
        // The list has been rewritten: "b.exe,c.dll" is now "b.exe", which keeps an applied entry
        // from running again.
        EXPECT_EQ(db::IniFile(app + QStringLiteral("Run.txt")).readString(QStringLiteral("Setup"), QStringLiteral("FileList")),
                  QLatin1String(c.entry));
        // The next start refuses it again and applies nothing else.
        EXPECT_EQ(core::ApplyUpdateScript(dm), refused);
    }
    EXPECT_TRUE(QFile::exists(outside.path() + QStringLiteral("/secret.txt")));
    EXPECT_FALSE(QFile::exists(outside.path() + QStringLiteral("/b.exe")));
    EXPECT_FALSE(QFile::exists(outside.path() + QStringLiteral("/new")));
    EXPECT_TRUE(QFile::exists(app + QStringLiteral("b.exe")));
    EXPECT_TRUE(QFile::exists(app + QStringLiteral("a.zip")));
}

// An error ends the script: the failing entry is not tried again, the
// refused one before it and the one not reached stay in Run.txt, and the
// error tells the refusal too.
TEST_F(StartupTest, RunTxtKeepsTheEntriesNotAppliedAfterAnError)
{
    dm.AppPath = app;
    dm.TempPath = app + QStringLiteral("Temp/");
    writeRaw(app + QStringLiteral("c.dll"), "library");
    writeRaw(app + QStringLiteral("p.dat"), "not an archive");
    writeRaw(app + QStringLiteral("d.dll"), "later");
    // The four entries end in four ways: c.dll is applied, e.dll is refused for its "..", p.dat
    // fails, and d.dll is not reached. No e.dll is ever written, yet it is refused and not passed
    // over as missing, so the path is judged before the file is looked for.
    writeRaw(app + QStringLiteral("Run.txt"),
             "[Setup]\r\nFileList=c.dll,e.dll,p.dat,d.dll\r\n"
             "[c.dll]\r\nFileAddress=.\\MSSQL\\x.dll\r\n"
             "[e.dll]\r\nFileAddress=..\\e.dll\r\n"
             "[p.dat]\r\nisSQL=1\r\n"
             "[d.dll]\r\nFileAddress=.\\bin\r\n");
    QString told;
    try {
        core::ApplyUpdateScript(dm);
        ADD_FAILURE() << "the patch that is no archive fails";
    } catch (const db::DbError& e) {
        told = e.message();
    }
    // The message opens with the error that ended the script; the refusal follows on a line of its
    // own, because the exception takes the place of the list that would have been returned.
    EXPECT_TRUE(told.startsWith(QStringLiteral("数据补丁中没有找到 config.qdx"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("\ne.dll：路径不在程序文件夹内："))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("仍保留在 Run.txt 中"))) << told.toStdString();
    EXPECT_TRUE(QFile::exists(app + QStringLiteral("MSSQL/x.dll")));
    EXPECT_TRUE(QFile::exists(app + QStringLiteral("d.dll")));
    EXPECT_FALSE(QFile::exists(app + QStringLiteral("bin/d.dll")));
    ASSERT_TRUE(QFile::exists(app + QStringLiteral("Run.txt")));
    // p.dat is gone from the list although it failed, so a broken patch does not stop every later
    // start.
    EXPECT_EQ(db::IniFile(app + QStringLiteral("Run.txt")).readString(QStringLiteral("Setup"), QStringLiteral("FileList")),
              QStringLiteral("e.dll,d.dll"));
}

// A data step's ReadOnlyField names the columns not copied, each followed by
// ",": a whole name of the list in any case; a name that only ends a listed
// one, or stands last without its ",", is copied.
TEST(UpdateScript, ReadOnlyFieldNamesWholeColumnsFollowedByAComma)
{
    // kept means kept out of the copy. A plain search for "ID," would also hit the end of
    // "GoodsID,", so the match must begin at a name's start; the blank before Memo in "ID, Memo,"
    // does not count as part of the name.
    const struct {
        const char *list, *column;
        bool kept;
    } cases[] = {
        { "ID,", "ID", true },          { "ID,", "GoodsID", false },  { "GoodsID,", "ID", false },
        { "GoodsID,", "GoodsID", true }, { "ID, Memo,", "Memo", true }, { "ID,Memo", "Memo", false },
        { "id,", "ID", true },          { "", "ID", false },          { "ID", "ID", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(core::ReadOnlyFieldListed(QLatin1String(c.list), QLatin1String(c.column)), c.kept)
            << c.list << " / " << c.column;
}

// Builds a patch by hand, runs it through Run.txt, and then upgrades the schema. The order
// matters: the patch fills FieldDefine, and the upgrade takes the new Product columns from those
// rows.
TEST_F(StartupTest, DataPatchAndSchemaUpgrade)
{
    testsupport::installFullSchema(tdb.conn());
    db::Connection& c = tdb.conn();
    dm.ADOConnection1 = &c;
    dm.AppPath = app;
    dm.TempPath = app + QStringLiteral("Temp/");
    QDir().mkpath(dm.TempPath);

    // Steps out of order: the statement (RecNO 2) runs after the data step (RecNO 1).
    const QString work = app + QStringLiteral("patch/");
    QDir().mkpath(work);
    db::Dataset config;
    config.addField(QStringLiteral("RecNO"), db::FieldType::Integer);
    config.addField(QStringLiteral("DataSQL"), db::FieldType::String, 100);
    config.addField(QStringLiteral("ExecSQL"), db::FieldType::String, 200);
    config.addField(QStringLiteral("ReadOnlyField"), db::FieldType::String, 100);
    config.createDataset();
    auto step = [&](int no, const QString& data, const QString& exec, const QString& ro) {
        config.append();
        config.setValue(QStringLiteral("RecNO"), no);
        config.setValue(QStringLiteral("DataSQL"), data);
        config.setValue(QStringLiteral("ExecSQL"), exec);
        config.setValue(QStringLiteral("ReadOnlyField"), ro);
        config.post();
    };
    // This statement changes something only once the GoodsID row exists, and that row comes from
    // the data step. Run in the order of the file, it would meet no such row and the label would
    // not be "patched".
    step(2, QString(), QStringLiteral("UPDATE FieldDefine SET DisplayLabel = 'patched' WHERE FieldName = 'GoodsID'"), QString());
    // Text in DataSQL makes this a data step: its rows come from 1.qdx, named after the RecNO, and
    // go into the table that the SELECT opens.
    step(1, QStringLiteral("x"), QStringLiteral("SELECT * FROM FieldDefine"), QStringLiteral("ID,"));
    config.saveToFile(work + QStringLiteral("config.qdx"));

    db::Dataset rowsToAdd;
    rowsToAdd.addField(QStringLiteral("ID"), db::FieldType::Integer);
    rowsToAdd.addField(QStringLiteral("FieldName"), db::FieldType::String, 50);
    rowsToAdd.addField(QStringLiteral("FieldType"), db::FieldType::Integer);
    rowsToAdd.addField(QStringLiteral("FieldLength"), db::FieldType::Integer);
    // A column meant to have no counterpart in the table; the copy has to leave it out and still
    // add the row.
    rowsToAdd.addField(QStringLiteral("Unknown"), db::FieldType::String, 10);
    rowsToAdd.createDataset();
    const QList<std::tuple<QString, int, int>> defs = { { "GoodsID", 3, 12 }, { "Weight", 0, 0 }, { "MadeOn", 2, 0 } };
    for (const auto& [name, type, len] : defs) {
        rowsToAdd.append();
        // All three rows carry the same ID, which the step's "ID," keeps from being copied; the
        // database gives them their own.
        rowsToAdd.setValue(QStringLiteral("ID"), 9999);
        rowsToAdd.setValue(QStringLiteral("FieldName"), name);
        rowsToAdd.setValue(QStringLiteral("FieldType"), type);
        rowsToAdd.setValue(QStringLiteral("FieldLength"), len);
        rowsToAdd.setValue(QStringLiteral("Unknown"), QStringLiteral("?"));
        rowsToAdd.post();
    }
    rowsToAdd.saveToFile(work + QStringLiteral("1.qdx"));
    // The archive must be packed under the password the script opens patches with, here the
    // built-in PatchPassword.
    ASSERT_TRUE(core::PackFiles(app + QStringLiteral("p.dat"), { work + QStringLiteral("config.qdx"), work + QStringLiteral("1.qdx") },
                                core::Secrets().PatchPassword));
    writeRaw(app + QStringLiteral("Run.txt"), "[Setup]\r\nFileList=p.dat\r\n[p.dat]\r\nisSQL=1\r\n");
    core::ApplyUpdateScript(dm);
    // The patch is removed although its section has no isDel, and its unpacked files do not stay
    // in the Temp folder.
    EXPECT_FALSE(QFile::exists(app + QStringLiteral("p.dat")));
    EXPECT_FALSE(QFile::exists(dm.TempPath + QStringLiteral("config.qdx")));
    EXPECT_FALSE(QFile::exists(dm.TempPath + QStringLiteral("1.qdx")));

    // "ID," keeps the identity out but a column merely ending in ID is copied.
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT count(*) FROM FieldDefine WHERE ID = 9999")).toInt(), 0);
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT count(*) FROM FieldDefine")).toInt(), 3);
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT DisplayLabel FROM FieldDefine WHERE FieldName = 'GoodsID'")).toString(), QStringLiteral("patched"));

    // The upgrade adds one Product column per definition, named as the windows
    // bind it (its FieldName, or "Col" + ID without one), and the delivery
    // header's contact columns.
    // A view over the delivery header names the column: an older database had neither.
    c.exec(QStringLiteral("DROP VIEW IF EXISTS V_Sale"));
    // Linkman is taken away so that the upgrade has a column to put back; the loop at the end
    // looks for it again.
    c.exec(QStringLiteral("ALTER TABLE Sale_Master DROP COLUMN Linkman"));
    core::UpgradeSchema(dm);
    core::UpgradeSchema(dm);   // twice changes nothing
    const QStringList product = c.columnsOf(QStringLiteral("Product"));
    // The backends spell result columns differently, PostgreSQL in lower case, so ID is compared
    // in any case. Whatever is not ID is taken as FieldName, which holds only while the SELECT
    // names just these two.
    for (const QVariantMap& row : c.rows(QStringLiteral("SELECT ID, FieldName FROM FieldDefine"))) {
        QString id, name;
        for (auto it = row.cbegin(); it != row.cend(); ++it) {
            if (it.key().compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0)
                id = it.value().toString();
            else
                name = it.value().toString().trimmed();
        }
        // "Weight" is looked for as "weight", and a row with ID 7 and a blank name would be looked
        // for as "col7".
        const QString expected = (name.isEmpty() ? QStringLiteral("Col") + id : name).toLower();
        EXPECT_TRUE(product.contains(expected)) << expected.toStdString();
    }
    for (const char* col : { "area", "linkman", "movephone", "phone1", "phone2", "addr" })
        EXPECT_TRUE(c.columnsOf(QStringLiteral("Sale_Master")).contains(QLatin1String(col))) << col;
}

} // namespace startuptest
