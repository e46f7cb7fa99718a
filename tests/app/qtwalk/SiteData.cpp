/*
 * Fills the test database with a small factory and two users of unequal rights, then lets a test
 * log one in and work the main window through its menus. SetUp writes the bills first and the
 * roles, depots and workshops of the users after them. logIn puts the user into the data module
 * that mainWindow hands to the window it builds, so a test picks its user before asking for the
 * window. TearDown closes that window while the data module still stands.
 */
#include "SiteData.h"

#include "app/AllWindows.h"
#include "core/Login.h"
#include "core/ui/Main.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>

namespace qtwalk {

namespace {

// Three steps under one role number: the role, a rights row for each of SiteModules with the same
// popedom string, and the Popedom row that ties the user to the role.
void grantRole(db::Connection& c, int role, const QString& name, const QString& user, const QString& popedom)
{
    c.exec(QStringLiteral("INSERT INTO Role (RoleID, RoleName) VALUES (:r, :n)"),
           { { QStringLiteral("r"), role }, { QStringLiteral("n"), name } });
    // MainID is the module number without its last two digits, by integer division: 1001 gives 10,
    // 806 gives 8, 341 gives 3.
    for (int module : SiteModules)
        c.exec(QStringLiteral("INSERT INTO RolePopedomSet (RoleID, ModuleNO, MainID, IsBrowse, Popedom) VALUES (:r, :m, :main, 1, :p)"),
               { { QStringLiteral("r"), role }, { QStringLiteral("m"), module }, { QStringLiteral("main"), module / 100 },
                 { QStringLiteral("p"), popedom } });
    c.exec(QStringLiteral("INSERT INTO Popedom (UserId, RoleID, IsHave) VALUES (:u, :r, 1)"),
           { { QStringLiteral("u"), user }, { QStringLiteral("r"), role } });
}

// Adds a Popedom row that carries a depot or a workshop in place of a role. A column name cannot
// be a bound parameter, so it is put into the SQL text and has to be a literal from the code; the
// code itself is bound.
void link(db::Connection& c, const QString& user, const char* column, const QString& code)
{
    c.exec(QStringLiteral("INSERT INTO Popedom (UserId, %1, IsHave) VALUES (:u, :c, 1)").arg(QLatin1String(column)),
           { { QStringLiteral("u"), user }, { QStringLiteral("c"), code } });
}

} // namespace

void SiteTest::SetUp()
{
    ProductionTest::SetUp();
    app::registerAllWindows();
    db::Connection& c = conn();
    orders();
    // The sizes add up to the figure before them: 10 + 20 + 10 = 40 and 10 + 10 = 20. Keep them in
    // step when changing either.
    insertMake(QStringLiteral("M1"), QStringLiteral("Z240305-001"), QStringLiteral("A"),
               { { L1, 40, { { "Size38", 10 }, { "Size39", 20 }, { "Size40", 10 } } }, { L3, 20, { { "Size38", 10 }, { "Size39", 10 } } } });

    // Emptied first, so that the three depots below are the whole table; the workshops are treated
    // alike.
    c.exec(QStringLiteral("DELETE FROM Depot"));
    c.exec(QStringLiteral("INSERT INTO Depot (DepotNO, Depot, DepotType) VALUES ('M1', '材料一仓', '材料仓库'), "
                          "('M2', '材料二仓', '材料仓库'), ('P1', '成品仓', '成品仓库')"));
    c.exec(QStringLiteral("DELETE FROM Workshop"));
    c.exec(QStringLiteral("INSERT INTO Workshop (WShopID, WShopNO, WShopName, WSAllName) VALUES "
                          "(1, 'W1', '裁断车间', '裁断'), (2, 'W2', '针车车间', '针车'), (3, 'W3', '成型车间', '成型')"));
    c.exec(QStringLiteral("INSERT INTO Providers (ProviderNO, ProviderName, Recoll, State) VALUES (1, '东莞皮革', 'DGPG', 0)"));
    c.exec(QStringLiteral("INSERT INTO GoodsType (TypeID, TypeNO, TypeName) VALUES (1, '01', '皮料')"));
    c.exec(QStringLiteral("INSERT INTO Goods (GoodsNO, GoodsNO_BM, GoodsName, TypeID, Unit, State) VALUES "
                          "(1, 'PL-01', '黑色牛皮', 1, '尺', 0), (2, 'PL-02', '白色羊皮', 1, '尺', 0)"));
    // Taken once from the fixture's clock, so the receipts and the plans share one creation time.
    const QString now = db.clock.now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // The bill number ends in the depot, R240305-M1 for I1, so a test can tell from it whose
    // receipt a list shows.
    for (const auto& [listNO, depot] : { std::pair{ "I1", "M1" }, std::pair{ "I2", "M2" } })
        c.exec(QStringLiteral("INSERT INTO GoodsIN_Master (ListNO, BillNO, State, Create_Date, BillType, DepotNO, ProviderNO, "
                              "ProviderName, IsUseSize, SizeTypeNO) VALUES (:l, :b, 0, :d, 1, :dep, 1, '东莞皮革', 0, '01')"),
               { { QStringLiteral("l"), QString::fromUtf8(listNO) },
                 { QStringLiteral("b"), QStringLiteral("R240305-%1").arg(QLatin1String(depot)) },
                 { QStringLiteral("d"), now },
                 { QStringLiteral("dep"), QString::fromUtf8(depot) } });
    // P1 is a plan's ListNO here, not the depot P1 above; its bill number becomes J240305-W1.
    for (const auto& [listNO, shop] : { std::pair{ "P1", "W1" }, std::pair{ "P2", "W2" }, std::pair{ "P3", "W3" } })
        c.exec(QStringLiteral("INSERT INTO MakeWs_Master (ListNO, BillNO, State, Create_Date, WShopNO, IsUseSize, SizeTypeNO) "
                              "VALUES (:l, :b, 0, :d, :w, 1, '01')"),
               { { QStringLiteral("l"), QString::fromUtf8(listNO) },
                 { QStringLiteral("b"), QStringLiteral("J240305-%1").arg(QLatin1String(shop)) },
                 { QStringLiteral("d"), now },
                 { QStringLiteral("w"), QString::fromUtf8(shop) } });

    // Both users get the password that logIn encrypts again for its check, so the two calls must
    // keep the same input.
    c.exec(QStringLiteral("INSERT INTO UserInfo (UserId, UserName, UserPassword) VALUES (:c, '张文员', :pw), (:m, '李经理', :pw)"),
           { { QStringLiteral("c"), Clerk }, { QStringLiteral("m"), Manager },
             { QStringLiteral("pw"), core::EncryptPassword(dm(), QString()) } });
    // 新增 修改 删除, no 审核 or 反审, then finding, saving and printing.
    grantRole(c, 900, QStringLiteral("文员"), Clerk, QStringLiteral("111001111111"));
    // Differs from the clerk's string in the fourth and fifth places alone, the two audit rights.
    grantRole(c, 901, QStringLiteral("经理"), Manager, QStringLiteral("111111111111"));
    // This leaves the clerk receipt I1's depot and plan P2's workshop, while I2, P1 and P3 lie
    // outside the clerk's links.
    link(c, Clerk, "DepotNO", QStringLiteral("M1"));
    link(c, Clerk, "WShopNO", QStringLiteral("W2"));
    for (const char* depot : { "M1", "M2", "P1" })
        link(c, Manager, "DepotNO", QString::fromLatin1(depot));
    for (const char* shop : { "W1", "W2", "W3" })
        link(c, Manager, "WShopNO", QString::fromLatin1(shop));
    // The system user works everywhere too, so that the walk shows every row.
    for (const char* depot : { "M1", "M2", "P1" })
        link(c, core::SystemUserId, "DepotNO", QString::fromLatin1(depot));
    for (const char* shop : { "W1", "W2", "W3" })
        link(c, core::SystemUserId, "WShopNO", QString::fromLatin1(shop));
    c.exec(QStringLiteral("UPDATE SysParam SET isUseDepotPopedom = 1"));
    // The UPDATE changes the stored row; the data module's own field is set beside it so that both
    // agree.
    dm().sys.isUseDepotPopedom = true;
}

void SiteTest::TearDown()
{
    if (main) {
        // Queued before close(), because the question comes up inside that call.
        prompter.expectMessage(QStringLiteral("真的要退出"), core::Yes);
        EXPECT_TRUE(main->close());
        // Destroyed here because a fixture's members outlive TearDown, and the window holds the
        // data module the base class is about to take down.
        main.reset();
    }
    ProductionTest::TearDown();
}

// A refused login marks the test as failed but does not stop it: the user is still set. The
// configuration file is named after the user, clerk.qdx for the clerk, so users of one database
// keep separate files.
void SiteTest::logIn(const QString& userId)
{
    EXPECT_TRUE(core::CheckLogin(dm(), userId, core::EncryptPassword(dm(), QString())));
    dm().CurrentUserId = userId;
    dm().CurrentUserName = core::LoadUserName(dm(), userId);
    dm().UserConfigFile = db.tdb.dir() + QLatin1Char('/') + userId + QStringLiteral(".qdx");
}

// The reference holds until TearDown or the next call, which replaces the window without going
// through its closing question.
core::TfrmMain& SiteTest::mainWindow()
{
    main = std::make_unique<core::TfrmMain>(dm());
    main->resize(1280, 800);
    main->show();
    main->FormShow();
    QApplication::processEvents();
    return *main;
}

QAction* menuItem(QMainWindow& w, const QString& menu, const QString& item)
{
    for (QAction* m : w.menuBar()->actions()) {
        // Captions must match exactly, the mnemonic included: "销售管理(&S)", not "销售管理". A bar entry
        // without a menu is passed over.
        if (m->text() != menu || !m->menu())
            continue;
        for (QAction* a : m->menu()->actions()) {
            if (!a->isSeparator() && a->text() == item)
                return a;
        }
    }
    return nullptr;
}

// The item must not be nullptr, so check menuItem's result first. If the trigger opens nothing,
// the child that was active before is returned, or nullptr when there was none.
QMdiSubWindow* openFromMenu(core::TfrmMain& w, QAction* item)
{
    item->trigger();
    QApplication::processEvents();
    return w.mdiArea()->activeSubWindow();
}

} // namespace qtwalk
