// The main window's menu model: captions, rights, side bar, item dispatch and
// start module, read from the rights tables of a real database.

#include "core/MainMenu.h"
#include "fixtures/ModuleDb.h"

#include <gtest/gtest.h>

using core::MainMenu;
using core::MenuAction;
using testsupport::ModuleDb;

namespace {

// The frame as the model sees it: which classes exist, which child windows
// are open, what was opened.
struct FakeFrame {
    // Class names the model can count as available. SetUp fills this with every class the item
    // table names, and a test takes one out to see its item disabled.
    QSet<QString> registered;
    // Captions of the child windows now open. The open callback adds to it and activateOpenChild
    // looks in it, so a test that wants the same item to open again must clear it.
    QStringList openCaptions;
    QStringList opened;   // class names, in order

    // The three callbacks capture this, so the frame has to outlive every menu built on the host
    // and must stay where it is in memory.
    MainMenu::Host host()
    {
        MainMenu::Host h;
        h.isAvailable = [this](const QString& t) { return registered.contains(t); };
        // True means a window with this caption is already there and has been brought to the
        // front, so the model has no reason to call open.
        h.activateOpenChild = [this](const QString& c) { return openCaptions.contains(c); };
        h.open = [this](const core::WindowRequest& r, MenuAction a) {
            // Every request is recorded here, but only those with the Child action go on to count
            // as open windows, so anything else would be opened again by a second click.
            opened << r.className;
            if (a == MenuAction::Child)
                openCaptions << r.caption;
        };
        return h;
    }
};

// An item can list several classes, one of which is chosen when it is clicked. All of them are
// collected, and the set drops those shared between items.
QSet<QString> allClasses()
{
    QSet<QString> s;
    for (const core::MenuItemDef& d : core::MainMenuItems())
        for (const QString& c : d.classes)
            s.insert(c);
    return s;
}

// Every test gets its own database and frame. It writes rights, names and switches first, then
// builds a menu and reads its state or the frame's record of what was opened.
class MainMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both rights tables start empty, so nothing is granted except by the rows a test adds
        // through holds() and browse().
        c().exec(QStringLiteral("DELETE FROM RolePopedomSet"));
        c().exec(QStringLiteral("DELETE FROM Popedom"));
        frame.registered = allClasses();
    }
    db::Connection& c() { return m.conn(); }
    // With isHave 0 the row exists but does not grant the role, which is a different case from
    // having no row at all.
    void holds(const QString& user, int role, int isHave = 1)
    {
        c().exec(QStringLiteral("INSERT INTO Popedom (UserId, RoleID, IsHave) VALUES (:u, :r, :h)"),
                 { { QStringLiteral("u"), user }, { QStringLiteral("r"), role }, { QStringLiteral("h"), isHave } });
    }
    // The main module defaults to the module number without its last two digits: 701 / 100 gives 7
    // and 1101 / 100 gives 11. The Popedom column is '1' in every row, so only isBrowse varies.
    void browse(int role, int module, int isBrowse = 1, int mainId = -1)
    {
        c().exec(QStringLiteral("INSERT INTO RolePopedomSet (RoleID, ModuleNO, MainID, IsBrowse, Popedom) VALUES (:r, :m, :main, :b, '1')"),
                 { { QStringLiteral("r"), role }, { QStringLiteral("m"), module },
                   { QStringLiteral("main"), mainId >= 0 ? mainId : module / 100 }, { QStringLiteral("b"), isBrowse } });
    }
    // This is a plain UPDATE: a number without a row in Module changes nothing and raises no error
    // here.
    void renameModule(int no, const QString& name)
    {
        c().exec(QStringLiteral("UPDATE Module SET ModuleName = :n WHERE ModuleNO = :m"),
                 { { QStringLiteral("n"), name }, { QStringLiteral("m"), no } });
    }
    // A caption that no item has fails the test as well as returning false. Otherwise a misspelt
    // caption would quietly satisfy an EXPECT_FALSE.
    bool visible(MainMenu& menu, const QString& caption)
    {
        const int i = menu.indexOfCaption(caption);
        EXPECT_GE(i, 0) << caption.toStdString();
        return i >= 0 && menu.state(i).visible;
    }
    // Builds the menu and shows it in one go, so rights, module names, switches and the start
    // module must be set before the call.
    std::unique_ptr<MainMenu> shown()
    {
        auto menu = std::make_unique<MainMenu>(m.dm, frame.host());
        menu->FormShow();
        return menu;
    }

    ModuleDb m;
    FakeFrame frame;
};

} // namespace

// Roles 1 and 2 count for u1, role 3 is held but not granted, and role 4 belongs to someone else.
// Of the six modules entered, this leaves 701, 508 and 1101.
TEST_F(MainMenuTest, ItemsStayVisibleForTheModulesOfTheUsersGrantedRoles)
{
    holds("u1", 1);
    holds("u1", 2);
    holds("u1", 3, 0);      // not granted
    holds("u2", 4);
    browse(1, 701);
    browse(1, 508);
    browse(2, 1101);
    browse(2, 1102, 0);     // may not open
    browse(3, 102);
    browse(4, 103);
    m.dm.CurrentUserName.clear();   // a user without a name is filtered too

    auto menu = shown();
    // A top menu is visible as soon as one of its items is. The system menu stays hidden because
    // 102 and 103 come only from roles that do not count. The last row depends on the database
    // type and not on any right.
    const struct {
        const char* caption;
        bool visible;
    } cases[] = {
        { "销售管理(&S)", true }, { "销售订单管理", true }, { "订单扣库存", false },
        { "基础信息(&B)", true }, { "物料资料", true },   { "客户档案", false },
        { "财务管理(&F)", true }, { "客户对账管理", true }, { "供应商对账管理", false },
        { "系统(&S)", false },    { "角色管理", false },   { "用户管理", false },
        { "帮助(&H)", false },    { "压缩和修复数据库", m.dm.DBType == QLatin1String("ACCESS") },
    };
    for (const auto& k : cases)
        EXPECT_EQ(visible(*menu, QString::fromUtf8(k.caption)), k.visible) << k.caption;

    ASSERT_TRUE(menu->sideBarVisible);
    // One group for each main module with something to browse, in module order and not in order of
    // insertion: 5 comes before 7 although 701 was entered first, then 11. The group captions lose
    // the "(&B)" part of the menu captions.
    ASSERT_EQ(menu->sideBar.size(), 3);
    EXPECT_EQ(menu->sideBar[0].caption, QStringLiteral("基础信息"));
    EXPECT_EQ(menu->sideBar[1].caption, QStringLiteral("销售管理"));
    EXPECT_EQ(menu->sideBar[2].caption, QStringLiteral("财务管理"));
    ASSERT_EQ(menu->sideBar[1].items.size(), 1);
    EXPECT_EQ(menu->sideBar[1].items[0].caption, QStringLiteral("销售订单管理"));
    EXPECT_EQ(menu->sideBar[1].items[0].hint, QStringLiteral("701-销售订单管理"));
    // The index counts from zero, so 1 is the sales group here.
    EXPECT_EQ(menu->sideBarOpenGroup, 1);
    EXPECT_EQ(menu->statusOperator, QStringLiteral("  操作员：【】"));
}

TEST_F(MainMenuTest, AUserWithNothingToBrowseSeesNoMenuAndNoSideBar)
{
    holds("u1", 1);
    browse(1, 701, 0);
    auto menu = shown();
    // The compact item is left out of the check because its visibility follows the database type,
    // not the user's rights.
    for (int i = 0; i < menu->states().size(); ++i)
        if (menu->defs().at(i).component != core::CompactItem)
            EXPECT_FALSE(menu->state(i).visible) << menu->defs().at(i).caption.toStdString();
    EXPECT_FALSE(menu->sideBarVisible);
}

TEST_F(MainMenuTest, HideMenuLeavesOnlyTheBasicMenusButTheSideBarStillLeadsToTheModules)
{
    holds("u1", 1);
    browse(1, 101);
    browse(1, 701);
    browse(1, 904);
    m.dm.sys.IsHideMenu = true;
    auto menu = shown();
    // Module 101 gives the system menu something to show. Sales and purchasing stay hidden
    // although 701 and 904 may be browsed, so it is the switch that hides them.
    EXPECT_TRUE(visible(*menu, "系统(&S)"));
    EXPECT_FALSE(visible(*menu, "销售管理(&S)"));
    EXPECT_FALSE(visible(*menu, "采购管理(&S)"));
    // The two groups come from 701 and 904; module 101 adds none. The click below succeeds
    // although the menu holding that item is hidden, so dispatch must not depend on the menu being
    // visible.
    ASSERT_EQ(menu->sideBar.size(), 2);
    EXPECT_TRUE(menu->dxSideBar1ItemClick(QStringLiteral("采购订单管理")));
    EXPECT_EQ(frame.opened, QStringList { QStringLiteral("TfrmStockPlanning") });
}

TEST_F(MainMenuTest, AModuleNameMustBeginWithTheCaptionNotTheOtherWayRound)
{
    // Both modules may be browsed, so the names alone decide what is visible. With the comparison
    // turned round, "供应商" would match both supplier items checked at the end.
    holds("u1", 1);
    browse(1, 501);
    browse(1, 502);
    renameModule(501, QStringLiteral("客户档案(&C)"));   // goes on after the caption
    renameModule(502, QStringLiteral("供应商"));          // only a beginning of "供应商类型"
    auto menu = shown();
    EXPECT_TRUE(visible(*menu, "客户档案"));
    EXPECT_FALSE(visible(*menu, "供应商类型"));
    EXPECT_FALSE(visible(*menu, "供应商资料"));
}

TEST_F(MainMenuTest, EightItemsAndTheSalesMenuTakeTheirCaptionsFromTheModuleTable)
{
    holds("u1", 1);
    browse(1, 701);
    browse(1, 711);
    // Number 7 is the row of the main module itself, which names the whole sales menu; 701 below
    // names a single item.
    renameModule(7, QStringLiteral("销售(&X)"));
    renameModule(701, QStringLiteral("订单录入"));
    renameModule(508, QStringLiteral("物料档案"));   // not one of the eight
    c().exec(QStringLiteral("DELETE FROM Module WHERE ModuleNO = 713"));
    auto menu = shown();
    EXPECT_GE(menu->indexOfCaption(QStringLiteral("销售(&X)")), 0);
    // Module 508 was renamed too, yet its item is still found under its built-in caption.
    EXPECT_GE(menu->indexOfCaption(QStringLiteral("物料资料")), 0);
    EXPECT_TRUE(visible(*menu, "订单录入"));
    // Without a row the item keeps its own caption and is not shown to everybody.
    EXPECT_FALSE(visible(*menu, "订单汇总查询"));

    // The item opens under its new caption; a second click only activates it.
    EXPECT_TRUE(menu->ItemClick(menu->indexOfCaption(QStringLiteral("订单录入"))));
    // The first click left the new caption in openCaptions, so this one is answered by
    // activateOpenChild. It still returns true, while opened keeps its single entry.
    EXPECT_TRUE(menu->ItemClick(menu->indexOfCaption(QStringLiteral("订单录入"))));
    EXPECT_EQ(frame.opened, QStringList { QStringLiteral("TfrmOrder") });
    EXPECT_EQ(frame.openCaptions, QStringList { QStringLiteral("订单录入") });
}

TEST_F(MainMenuTest, ItemConditionsChooseTheClassAtClickTime)
{
    // FormShow is left out, so dispatch is tested without rights having been applied. The same
    // menu serves every check below, so a class chosen once at construction would give wrong
    // answers after the first switch changes.
    auto menu = std::make_unique<MainMenu>(m.dm, frame.host());
    // Both records are cleared so that a window left by an earlier call cannot swallow the click.
    // value(0) gives an empty string when nothing was opened.
    auto classOf = [&](const char* caption) {
        frame.opened.clear();
        frame.openCaptions.clear();
        menu->ItemClick(menu->indexOfCaption(QString::fromUtf8(caption)));
        return frame.opened.value(0);
    };
    EXPECT_EQ(classOf("销售订单管理"), QStringLiteral("TfrmOrder"));
    // Switches are never set back in this test, so they add up: isLaL is still on while the later
    // ones are tried.
    m.dm.sys.isLaL = true;
    EXPECT_EQ(classOf("销售订单管理"), QStringLiteral("TfrmOrder_LaL"));
    EXPECT_EQ(classOf("工价表"), QStringLiteral("TfrmMPrice_LaL"));
    EXPECT_EQ(classOf("用户权限"), QStringLiteral("TfrmPopedom"));
    m.dm.sys.iSoftType = 1;
    EXPECT_EQ(classOf("用户权限"), QStringLiteral("TfrmPopedom_Acc"));
    EXPECT_EQ(classOf("销售发货管理"), QStringLiteral("TfrmSaleCK"));
    // Only the type name held by the data module changes; the connection stays the one the test
    // started with.
    m.dm.DBType = QStringLiteral("ACCESS");
    EXPECT_EQ(classOf("发货明细查询"), QStringLiteral("TfrmSaleItem_Acc"));
    m.dm.DBType = QStringLiteral("MSSQL");
    EXPECT_EQ(classOf("发货明细查询"), QStringLiteral("TfrmSaleItem"));
    m.dm.sys.isProductUsePic = true;
    EXPECT_EQ(classOf("产品资料"), QStringLiteral("TfrmProduct_Pic"));
    m.dm.sys.isUseFPJS = true;
    EXPECT_EQ(classOf("客户对账管理"), QStringLiteral("TfrmReceiveCheck_FP"));
    EXPECT_EQ(classOf("可用库存调整"), QString());   // no action
}

TEST_F(MainMenuTest, SideBarCaptionsRunTheFirstItemContainingThemAndNeverFallThrough)
{
    holds("u1", 1);
    for (int module : { 908, 916, 508 })
        browse(1, module);
    auto menu = shown();
    // Spaces around the caption are ignored. This text is also part of the longer caption used
    // next, so the item that comes first in the table has to win.
    EXPECT_TRUE(menu->dxSideBar1ItemClick(QStringLiteral(" 采购进度跟踪 ")));
    EXPECT_TRUE(menu->dxSideBar1ItemClick(QStringLiteral("产品采购进度跟踪")));
    EXPECT_EQ(frame.opened, (QStringList { QStringLiteral("TfrmStockPlanningTrack"), QStringLiteral("TfrmProductInTrackWG") }));

    // An unregistered class: disabled in the menu and the side bar, and its
    // caption does not reach the later item that also contains it.
    frame.registered.remove(QStringLiteral("TfrmStockPlanningTrack"));
    frame.opened.clear();
    // Makes the model ask the host again after the class was removed. Only enabled changes;
    // visible depends on the rights, which are the same as before.
    menu->RefreshAvailability();
    const int item = menu->indexOfCaption(QStringLiteral("采购进度跟踪"));
    EXPECT_FALSE(menu->state(item).enabled);
    EXPECT_TRUE(menu->state(item).visible);
    EXPECT_FALSE(menu->ItemClick(item));
    EXPECT_FALSE(menu->dxSideBar1ItemClick(QStringLiteral("采购进度跟踪")));
    EXPECT_TRUE(frame.opened.isEmpty());
    // Starts as false, so the check below also fails if the item is missing from the side bar
    // altogether.
    bool sideBarItemDisabled = false;
    for (const core::SideBarGroup& g : menu->sideBar)
        for (const core::SideBarItem& it : g.items)
            if (it.caption == QStringLiteral("采购进度跟踪"))
                sideBarItemDisabled = !it.enabled;
    EXPECT_TRUE(sideBarItemDisabled);
    EXPECT_FALSE(menu->dxSideBar1ItemClick(QStringLiteral("不存在的模块")));
}

TEST_F(MainMenuTest, TheStartModuleOpensOnlyWhenTheUserMayBrowseIt)
{
    holds("u1", 1);
    browse(1, 701);
    const struct {
        const char* autoOpen;
        QStringList opened;
    } cases[] = {
        { "", {} },
        { "销售订单管理", { QStringLiteral("TfrmOrder") } },
        { "订单管理", { QStringLiteral("TfrmOrder") } },   // a part of the caption
        { "客户档案", {} },                                 // not browsable
    };
    // Both records are cleared in each round. The second and third cases lead to the same window,
    // and a caption left over from the second would make the third only activate it and record
    // nothing.
    for (const auto& k : cases) {
        frame.opened.clear();
        frame.openCaptions.clear();
        // Has to be set before shown(), because the start module opens while the menu is being
        // shown. The menu itself is dropped at once; only the frame's record is examined.
        m.dm.AutoOpenForm = QString::fromUtf8(k.autoOpen);
        shown();
        EXPECT_EQ(frame.opened, k.opened) << k.autoOpen;
    }
}

TEST_F(MainMenuTest, UpdateItemAndTimersFollowTheEditionAndSwitches)
{
    holds("u1", 1);
    browse(1, 402);
    // A short-lived menu supplies the index, which is then used on the menus built in the loop.
    // This relies on the item order being the same in each of them.
    const int update = MainMenu(m.dm, frame.host()).indexOf(core::OnlineUpdateItem);
    // In the last row both switches are on with software type 1: the update item and its timer
    // stay off, while the request timer still runs.
    const struct {
        int softType;
        bool onLine, request, updateOn, requestOn;
    } cases[] = {
        { 0, true, false, true, false },
        { 0, false, true, false, true },
        { 1, true, true, false, true },
    };
    // Registered by hand, so that a disabled item can only result from the edition or the switch.
    frame.registered.insert(core::CmdOnlineUpdate);
    for (const auto& k : cases) {
        m.dm.sys.iSoftType = k.softType;
        m.dm.sys.isUseOnLineUpdate = k.onLine;
        m.dm.sys.isUseRequest = k.request;
        auto menu = shown();
        EXPECT_EQ(menu->state(update).enabled, k.updateOn);
        EXPECT_EQ(menu->updateTimerEnabled, k.updateOn);
        EXPECT_EQ(menu->requestTimerEnabled, k.requestOn);
    }
}

// The status bar's login time reads as a clock does, with leading zeros.
TEST_F(MainMenuTest, TheLoginTimeIsShownWithLeadingZeros)
{
    // Month, day, hour, minute and second are all single digits, so a zero missing from any of
    // them shows: 3:1:5 must read 03:01:05. The clock is set before the menu is built.
    m.clock.set(QDateTime(QDate(2026, 3, 6), QTime(3, 1, 5)));
    EXPECT_EQ(shown()->statusLoginTime, QStringLiteral("  登录时间：2026-03-06 03:01:05"));
}
