/*
 * Holds the main menu as one fixed table and, for each main window, the changing state of its
 * entries: caption, visibility, rights and availability. The table and m_states run in parallel,
 * so one index names the same entry in both. FormShow brings the states up to date in a set order:
 * captions from the Module table, then the user's rights and the side bar built from them, then
 * the start module. A click from the menu, the side bar or the automatic start ends in ItemClick,
 * which picks the class and hands a request to the host's callbacks.
 */
#include "core/MainMenu.h"

#include "core/DataModule.h"
#include "core/ServiceUtil.h"

#include <QDateTime>

namespace core {

namespace {

// Builds the table in declaration order: a menu, then its items.
class MenuTable {
public:
    // A chain is read in order: sep() acts on the entry added after it, while named() changes the
    // one added just before it.
    QList<MenuItemDef> items;

    // Remembers the menu's position in items, not its tag. Entries added from here on point back
    // to that position until the next menu starts, so an item has to be declared below its own
    // menu.
    void menu(const QString& caption, int tag)
    {
        MenuItemDef d;
        d.component = QStringLiteral("dxMenu%1").arg(tag);
        d.caption = caption;
        d.tag = tag;
        d.action = MenuAction::Menu;
        m_menu = int(items.size());
        items.append(d);
    }
    // An item opening one class as an MDI child (or as named by action).
    MenuTable& add(const QString& caption, int tag, const QString& target, MenuAction action = MenuAction::Child)
    {
        // A fixed class is the simple case of choose: the list holds the one name and the function
        // returns it whatever the settings are.
        return choose(caption, tag, { target }, [target](const TDM&) { return target; }, action);
    }
    // An item whose class is chosen at click time among classes.
    MenuTable& choose(const QString& caption, int tag, const QStringList& classes,
                      std::function<QString(const TDM&)> target, MenuAction action = MenuAction::Child)
    {
        MenuItemDef d;
        d.component = QStringLiteral("dxItem%1").arg(tag);
        d.caption = caption;
        d.tag = tag;
        d.menu = m_menu;
        d.action = action;
        // Stored as a function because the table is built once while the settings belong to a TDM.
        // It is called again at each availability refresh and each click. In the table below,
        // classes names both results such a function can give; keep the two in step when adding a
        // variant.
        d.target = std::move(target);
        d.classes = classes;
        d.separatorBefore = m_separator;
        // The mark is used up by one item; otherwise all later items would get a separator too.
        m_separator = false;
        items.append(d);
        return *this;
    }
    // An entry that is shown but opens nothing. Going through add leaves a list holding one empty
    // class name, so the list is cleared afterwards.
    MenuTable& nothing(const QString& caption, int tag)
    {
        add(caption, tag, QString(), MenuAction::None);
        items.last().classes.clear();
        return *this;
    }
    // The next item has a separator line before it.
    MenuTable& sep()
    {
        m_separator = true;
        return *this;
    }
    // The last item's component name, where the window's handlers name it.
    MenuTable& named(const char* component)
    {
        items.last().component = QLatin1String(component);
        return *this;
    }

private:
    // Index in items of the menu being filled; -1 until the first menu is declared.
    int m_menu = -1;
    // Set by sep() and waiting for the next item.
    bool m_separator = false;
};

QString pick(bool on, const char* a, const char* b)
{
    return QLatin1String(on ? a : b);
}

// Declaration order is the order of the table, and the searches by caption take the first match,
// so moving a line can change which item they find. Tags need not rise: 606 stands before 605. An
// item's tag divided by 100 gives its menu's tag, as 1001 gives 10, and the side bar query groups
// module numbers in the same way.
QList<MenuItemDef> buildMenu()
{
    const auto D = MenuAction::Dialog;
    const auto C = MenuAction::Command;
    MenuTable t;
    t.menu(QStringLiteral("系统(&S)"), 1);
    t.add(QStringLiteral("修改密码"), 101, QStringLiteral("TfrmPassword"), D);
    t.sep().add(QStringLiteral("角色管理"), 102, QStringLiteral("TfrmRole"));
    t.add(QStringLiteral("用户管理"), 103, QStringLiteral("TfrmUser"));
    // The roles-only variant belongs to the delivery-note edition: the
    // workshop filter of every document needs the links only TfrmPopedom grants.
    t.choose(QStringLiteral("用户权限"), 104, { QStringLiteral("TfrmPopedom_Acc"), QStringLiteral("TfrmPopedom") },
             [](const TDM& dm) { return pick(dm.sys.iSoftType == 1, "TfrmPopedom_Acc", "TfrmPopedom"); });
    t.sep().add(QStringLiteral("参数设置"), 105, QStringLiteral("TfrmSysParam"), D);
    t.add(QStringLiteral("操作日志"), 106, QStringLiteral("TfrmOperationLog"));
    t.sep().add(QStringLiteral("退出(&X)"), 110, CmdExit, C).named("dxBarLargeButton7");

    t.menu(QStringLiteral("工具(&T)"), 2);
    t.add(QStringLiteral("报表设计(&E)"), 201, QStringLiteral("TfrmReportEdit"));
    t.add(QStringLiteral("设置输入法"), 203, QStringLiteral("TfrmSetIME"), D);
    t.add(QStringLiteral("报表模板设计"), 204, CmdReportDesigner, C).named("dxBarLargeButton41");
    t.sep().add(QStringLiteral("数据结转"), 205, QStringLiteral("TfrmSettle"), D);
    t.sep().add(QStringLiteral("系统初始化"), 208, CmdInitialize, C).named("dxBarLargeButton14");
    t.add(QStringLiteral("数据库备份"), 209, CmdBackup, C).named("dxBarLargeButton11");
    t.add(QStringLiteral("数据库还原"), 210, CmdRestore, C).named("dxBarLargeButton12");
    // Its tag is 0, as is that of the order stock deduction further down. Without named() both
    // would be called "dxItem0" and indexOf would find only the first.
    t.add(QStringLiteral("压缩和修复数据库"), 0, CmdCompact, C).named("dxBarLargeButton121");
    t.sep().add(QStringLiteral("导入工资系统"), 221, QStringLiteral("TfrmDataToHR"), D);

    t.menu(QStringLiteral("基础信息(&B)"), 5);
    t.add(QStringLiteral("客户档案"), 501, QStringLiteral("TfrmCustomers"));
    t.sep().add(QStringLiteral("供应商类型"), 502, QStringLiteral("TfrmProvidersType"));
    t.add(QStringLiteral("供应商资料"), 503, QStringLiteral("TfrmProviders"));
    t.sep().add(QStringLiteral("物料类别"), 507, QStringLiteral("TfrmGoodsType"));
    t.add(QStringLiteral("物料资料"), 508, QStringLiteral("TfrmGoods"));
    t.sep().add(QStringLiteral("尺码设置"), 509, QStringLiteral("TfrmSize"));
    t.add(QStringLiteral("尺码对照表"), 510, QStringLiteral("TfrmSizeDefine"));
    t.sep().add(QStringLiteral("仓库信息设置"), 516, QStringLiteral("TfrmDepot"));
    t.add(QStringLiteral("生产车间设置"), 518, QStringLiteral("TfrmWorkshop"));
    t.sep().add(QStringLiteral("基础资料设定"), 521, QStringLiteral("TfrmBaseInfo"));

    t.menu(QStringLiteral("产品管理(&P)"), 6);
    t.add(QStringLiteral("产品类别"), 601, QStringLiteral("TfrmProductType"));
    // The setting is read when the function is called, not while the table is built, so the lambda
    // must take the TDM as its argument and capture nothing.
    t.choose(QStringLiteral("产品资料"), 602, { QStringLiteral("TfrmProduct_Pic"), QStringLiteral("TfrmProduct") },
             [](const TDM& dm) { return pick(dm.sys.isProductUsePic, "TfrmProduct_Pic", "TfrmProduct"); });
    // isLaL picks the class here and also for the sales orders and the output entry, so these
    // three entries switch together.
    t.sep().choose(QStringLiteral("工价表"), 604, { QStringLiteral("TfrmMPrice_LaL"), QStringLiteral("TfrmMPrice") },
                   [](const TDM& dm) { return pick(dm.sys.isLaL, "TfrmMPrice_LaL", "TfrmMPrice"); });
    t.sep().add(QStringLiteral("产品BOM表"), 606, QStringLiteral("TfrmBOM"));
    t.add(QStringLiteral("材料BOM表"), 605, QStringLiteral("TfrmGoodsBOM"));
    t.sep().add(QStringLiteral("报价单"), 608, QStringLiteral("TfrmQuotedPrice"));
    t.add(QStringLiteral("工艺指导书"), 614, QStringLiteral("TfrmCraft"));

    t.menu(QStringLiteral("销售管理(&S)"), 7);
    t.choose(QStringLiteral("销售订单管理"), 701, { QStringLiteral("TfrmOrder_LaL"), QStringLiteral("TfrmOrder") },
             [](const TDM& dm) { return pick(dm.sys.isLaL, "TfrmOrder_LaL", "TfrmOrder"); });
    t.add(QStringLiteral("订单扣库存"), 0, QStringLiteral("TfrmOrderDeductStock")).named("dxItemOrderDeductStock");
    t.sep().add(QStringLiteral("订单撤消登记"), 704, QStringLiteral("TfrmOrderRepeal"));
    t.add(QStringLiteral("订单关闭登记"), 708, QStringLiteral("TfrmOrderClose"));
    // The same test on iSoftType picks the user rights window in the first menu.
    t.sep().choose(QStringLiteral("销售发货管理"), 702, { QStringLiteral("TfrmSaleCK"), QStringLiteral("TfrmSale") },
                   [](const TDM& dm) { return pick(dm.sys.iSoftType == 1, "TfrmSaleCK", "TfrmSale"); });
    t.add(QStringLiteral("销售退货管理"), 703, QStringLiteral("TfrmReSale"));
    t.sep().add(QStringLiteral("订单明细查询"), 711, QStringLiteral("TfrmOrderItem"));
    // Depends on the database type rather than on a system parameter; FormShow makes the same
    // comparison to decide whether the compact command is visible.
    t.choose(QStringLiteral("发货明细查询"), 712, { QStringLiteral("TfrmSaleItem_Acc"), QStringLiteral("TfrmSaleItem") },
             [](const TDM& dm) { return pick(dm.DBType == QLatin1String("ACCESS"), "TfrmSaleItem_Acc", "TfrmSaleItem"); });
    t.sep().add(QStringLiteral("订单汇总查询"), 713, QStringLiteral("TfrmOrderGather"));
    t.add(QStringLiteral("发货汇总查询"), 714, QStringLiteral("TfrmSaleGather"));
    t.sep().add(QStringLiteral("订单生产跟踪"), 716, QStringLiteral("TfrmMakeTrack"));
    t.add(QStringLiteral("订单发货跟踪"), 717, QStringLiteral("TfrmSaleTrack"));
    t.sep().add(QStringLiteral("销售出库单"), 721, QStringLiteral("TfrmSaleOut"));
    t.add(QStringLiteral("订单发货追踪"), 722, QStringLiteral("TfrmSaleOutTrack"));

    t.menu(QStringLiteral("生产管理(&P)"), 8);
    t.add(QStringLiteral("生产指令单"), 801, QStringLiteral("TfrmMake"));
    t.add(QStringLiteral("生产指令明细"), 813, QStringLiteral("TfrmMakeItem"));
    t.sep().add(QStringLiteral("投产库存调整"), 803, QStringLiteral("TfrmMakeAllot"));
    t.add(QStringLiteral("投产库存查询"), 818, QStringLiteral("TfrmMakeStock"));
    t.sep().choose(QStringLiteral("产量录入"), 804, { QStringLiteral("TfrmOutput_LaL"), QStringLiteral("TfrmOutput") },
                   [](const TDM& dm) { return pick(dm.sys.isLaL, "TfrmOutput_LaL", "TfrmOutput"); });
    t.add(QStringLiteral("产量明细查询"), 814, QStringLiteral("TfrmOutputItem"));
    t.add(QStringLiteral("产量汇总查询"), 815, QStringLiteral("TfrmOutputGather"));
    t.sep().add(QStringLiteral("车间生产计划"), 806, QStringLiteral("TfrmMakeWs"));
    t.add(QStringLiteral("车间完工入库"), 807, QStringLiteral("TfrmMakeWsIn"));
    t.sep().add(QStringLiteral("车间计划明细"), 816, QStringLiteral("TfrmMakeWsItem"));
    t.add(QStringLiteral("车间完工明细"), 817, QStringLiteral("TfrmMakeWsInItem"));
    t.sep().add(QStringLiteral("投产尾数追踪表"), 824, QStringLiteral("TfrmMakeWsYS"));
    t.add(QStringLiteral("车间进度管控表"), 825, QStringLiteral("TfrmMakeWsTrack"));
    t.sep().add(QStringLiteral("半成品库存"), 808, QStringLiteral("TfrmMakeTransKC"));
    t.add(QStringLiteral("半成品再产指令"), 809, QStringLiteral("TfrmMakeTransPlan"));
    t.sep().add(QStringLiteral("产品入库单"), 810, QStringLiteral("TfrmProductIn"));
    t.add(QStringLiteral("产品入库明细"), 820, QStringLiteral("TfrmProductInItem"));
    t.add(QStringLiteral("产品入库进度跟踪"), 821, QStringLiteral("TfrmProductInTrack"));
    t.sep().add(QStringLiteral("生产计划单"), 831, QStringLiteral("TfrmMakePlan"));
    t.add(QStringLiteral("生产计划明细"), 834, QStringLiteral("TfrmMakePlanItem"));
    t.add(QStringLiteral("生产进度表"), 838, QStringLiteral("TfrmMakePlanTrack"));

    t.menu(QStringLiteral("采购管理(&S)"), 9);
    t.add(QStringLiteral("物料需求分析"), 901, QStringLiteral("TfrmMaterielRequirement"));
    t.sep().add(QStringLiteral("采购订单管理"), 904, QStringLiteral("TfrmStockPlanning"));
    t.add(QStringLiteral("领料计划单"), 905, QStringLiteral("TfrmOutPlanning"));
    t.sep().add(QStringLiteral("物料需求明细"), 906, QStringLiteral("TfrmMaterielRequirementItem"));
    t.add(QStringLiteral("采购进度跟踪"), 908, QStringLiteral("TfrmStockPlanningTrack"));
    t.add(QStringLiteral("定额领用跟踪"), 909, QStringLiteral("TfrmOutPlanningTrack"));
    t.sep().add(QStringLiteral("产品采购计划单"), 907, QStringLiteral("TfrmMakeWG"));
    t.add(QStringLiteral("产品采购入库单"), 911, QStringLiteral("TfrmProductInWG"));
    t.sep().add(QStringLiteral("产品采购入库明细"), 914, QStringLiteral("TfrmProductInItemWG"));
    t.add(QStringLiteral("产品采购入库汇总"), 915, QStringLiteral("TfrmProductInGatherWG"));
    t.add(QStringLiteral("产品采购进度跟踪"), 916, QStringLiteral("TfrmProductInTrackWG"));
    t.sep().add(QStringLiteral("采购订单关闭"), 921, QStringLiteral("TfrmSPClose"));
    t.add(QStringLiteral("定额单关闭"), 922, QStringLiteral("TfrmMRClose"));
    // The entry stays enabled, since RefreshAvailability does not ask the host about it, but
    // canRun refuses it and a click returns false.
    t.nothing(QStringLiteral("可用库存调整"), 923);
    t.sep().add(QStringLiteral("可用库存查询"), 924, QStringLiteral("TfrmGoodsStockKY"));

    t.menu(QStringLiteral("物料管理(&M)"), 10);
    t.add(QStringLiteral("物料入库管理"), 1001, QStringLiteral("TfrmGoodsIN"));
    t.add(QStringLiteral("厂商退货管理"), 1002, QStringLiteral("TfrmGoodsReIN"));
    t.sep().add(QStringLiteral("物料入库明细"), 1011, QStringLiteral("TfrmGoodsINItem"));
    t.add(QStringLiteral("厂商退货明细"), 1012, QStringLiteral("TfrmGoodsReINItem"));
    t.sep().add(QStringLiteral("领料出库管理"), 1003, QStringLiteral("TfrmGoodsOut"));
    t.add(QStringLiteral("车间退料管理"), 1004, QStringLiteral("TfrmGoodsReOut"));
    t.add(QStringLiteral("物料销售管理"), 1010, QStringLiteral("TfrmGoodsSale"));
    t.sep().add(QStringLiteral("领料出库明细"), 1013, QStringLiteral("TfrmGoodsOutItem"));
    t.add(QStringLiteral("车间退料明细"), 1014, QStringLiteral("TfrmGoodsReOutItem"));
    t.add(QStringLiteral("物料销售明细"), 1018, QStringLiteral("TfrmGoodsSaleItem"));
    t.sep().add(QStringLiteral("材料外加工"), 1005, QStringLiteral("TfrmGoodsMachining"));
    t.add(QStringLiteral("外加工明细"), 1015, QStringLiteral("TfrmGoodsMachiningItem"));
    t.sep().add(QStringLiteral("托外出库管理"), 1006, QStringLiteral("TfrmGoodsOutTW"));
    t.add(QStringLiteral("托外入库管理"), 1007, QStringLiteral("TfrmGoodsINTW"));
    t.add(QStringLiteral("物料托外追踪"), 1016, QStringLiteral("TfrmGoodsTWTrack"));
    t.add(QStringLiteral("托外成本分析"), 1017, QStringLiteral("TfrmGoodsTWCost"));
    t.sep().add(QStringLiteral("物料调拨管理"), 1008, QStringLiteral("TfrmGoodsMove"));
    t.sep().add(QStringLiteral("物料盘点管理"), 1009, QStringLiteral("TfrmGoodsCheck"));

    t.menu(QStringLiteral("财务管理(&F)"), 11);
    t.choose(QStringLiteral("客户对账管理"), 1101, { QStringLiteral("TfrmReceiveCheck_FP"), QStringLiteral("TfrmReceiveCheck") },
             [](const TDM& dm) { return pick(dm.sys.isUseFPJS, "TfrmReceiveCheck_FP", "TfrmReceiveCheck"); });
    t.add(QStringLiteral("供应商对账管理"), 1102, QStringLiteral("TfrmPayoutCheck"));
    t.sep().add(QStringLiteral("收款单管理"), 1106, QStringLiteral("TfrmReceive"));
    t.add(QStringLiteral("付款单管理"), 1107, QStringLiteral("TfrmPayment"));
    t.sep().add(QStringLiteral("客户应收账款"), 1111, QStringLiteral("TfrmReceivable"));
    t.add(QStringLiteral("供应商应付账款"), 1112, QStringLiteral("TfrmPayable"));
    t.sep().add(QStringLiteral("其他应收款"), 1115, QStringLiteral("TfrmReceive_Else"));
    t.add(QStringLiteral("客户对账单"), 1116, QStringLiteral("TfrmReceivable_QV"));
    t.sep().add(QStringLiteral("销售价格分析"), 1121, QStringLiteral("TfrmSalePrice"));

    // Tags 3 and 4 come last in the table although they are low numbers. The side bar takes only
    // module numbers above 4, so this menu and the help menu get no group there.
    t.menu(QStringLiteral("报表(&R)"), 3);
    t.add(QStringLiteral("报表查询(&Q)"), 301, QStringLiteral("TfrmReport"));
    t.sep().add(QStringLiteral("物料库存查询"), 341, QStringLiteral("TfrmGoodsStock"));
    t.add(QStringLiteral("物料库存明细"), 342, QStringLiteral("TfrmGoodsStockItem"));
    t.sep().add(QStringLiteral("物料库存汇总表"), 343, QStringLiteral("TfrmGoodsJXC"));
    t.sep().add(QStringLiteral("物料出入库明细"), 344, QStringLiteral("TfrmGoodsStockMX"));
    t.add(QStringLiteral("物料出入库汇总"), 345, QStringLiteral("TfrmGoodsStockHZ"));
    t.sep().add(QStringLiteral("产品库存查询"), 351, QStringLiteral("TfrmProductStock"));
    t.add(QStringLiteral("产品出入库明细"), 353, QStringLiteral("TfrmProductStockMX"));
    t.sep().add(QStringLiteral("产品销售利润"), 354, QStringLiteral("TfrmSaleProfit"));
    t.add(QStringLiteral("产品成本分析"), 361, QStringLiteral("TfrmProductCost"));

    t.menu(QStringLiteral("帮助(&H)"), 4);
    t.add(QStringLiteral("在线升级"), 402, CmdOnlineUpdate, C).named("dxOnLineUpdate");
    t.sep().nothing(QStringLiteral("用户手册(&H)"), 405);
    t.add(QStringLiteral("关于(&A)..."), 406, CmdAbout, C);
    return t.items;
}

// The items whose captions come from [Module] when the window is shown.
bool takesModuleCaption(const MenuItemDef& d)
{
    static const QList<int> tags = { 7, 701, 711, 713, 717, 801, 813, 911, 914 };
    // Tag 7 is meant for the sales menu itself, so an item carrying that number would not qualify.
    // The other tags belong to items.
    return tags.contains(d.tag) && (d.tag != 7 || d.action == MenuAction::Menu);
}

// The user's granted roles, for the IN lists of the rights queries.
const QString UserRoles = QStringLiteral("SELECT RoleID FROM Popedom WHERE UserId = :u AND IsHave <> 0");

} // namespace

const QList<MenuItemDef>& MainMenuItems()
{
    // Built on the first call and shared by all menus of the process, which is why it is constant
    // and anything that changes lives in m_states.
    static const QList<MenuItemDef> items = buildMenu();
    return items;
}

MainMenu::MainMenu(TDM& dm, Host host) : m_dm(dm), m_host(std::move(host))
{
    // One state for each table entry, in the same order. Entries must not be added, removed or
    // sorted in m_states alone, because indexes pass freely between the two lists.
    for (const MenuItemDef& d : MainMenuItems()) {
        MenuItemState s;
        s.caption = d.caption;
        m_states.append(s);
    }
    // Disabled in the form resource until the window is shown.
    m_states[indexOf(OnlineUpdateItem)].enabled = false;
    // Calls the target functions, which read settings from the TDM, so the first result reflects
    // the settings at construction. ApplyMenuRights refreshes it later.
    RefreshAvailability();
}

// Searches the fixed table by component name. A missing name gives -1, and callers here use the
// result as an index directly, so the components they ask for must stay in the table.
int MainMenu::indexOf(const QString& component) const
{
    const auto& d = MainMenuItems();
    for (int i = 0; i < d.size(); ++i)
        if (d.at(i).component == component)
            return i;
    return -1;
}

// Compares with the current caption, which may have come from the Module table, and needs the full
// text to be equal. The first match wins; -1 when there is none.
int MainMenu::indexOfCaption(const QString& caption) const
{
    for (int i = 0; i < m_states.size(); ++i)
        if (m_states.at(i).caption == caption)
            return i;
    return -1;
}

// Asks the host which targets it can open and sets only the enabled flags; visibility and rights
// are left as they are. The side bar comes second because its items copy the flag of the menu item
// they lead to.
void MainMenu::RefreshAvailability()
{
    const auto& d = MainMenuItems();
    for (int i = 0; i < d.size(); ++i) {
        const MenuItemDef& def = d.at(i);
        // The online update item is left out because FormShow sets its flag from the settings, and
        // a refresh would overwrite that.
        if (def.action == MenuAction::Menu || def.component == OnlineUpdateItem)
            continue;
        // Without an isAvailable callback the items that open or run something are all disabled.
        // For a command, the name asked about is the command's own instead of a window class.
        m_states[i].enabled = def.action == MenuAction::None
            || (m_host.isAvailable && m_host.isAvailable(def.target(m_dm)));
    }
    for (SideBarGroup& g : sideBar)
        for (SideBarItem& it : g.items) {
            // A side bar entry whose caption leads to no runnable menu item stays in the bar but
            // is disabled.
            const int target = sideBarTarget(it.caption);
            it.enabled = target >= 0 && m_states.at(target).enabled;
        }
}

void MainMenu::FormShow()
{
    const int update = indexOf(OnlineUpdateItem);
    // Online update is offered only when iSoftType is 0 and the setting asks for it; the timer and
    // the menu item go on and off together.
    if (m_dm.sys.iSoftType == 0) {
        updateTimerEnabled = m_dm.sys.isUseOnLineUpdate;
        m_states[update].enabled = m_dm.sys.isUseOnLineUpdate;
    } else {
        updateTimerEnabled = false;
        m_states[update].enabled = false;
    }
    statusOperator = QStringLiteral("  操作员：【") + m_dm.CurrentUserName.trimmed() + QStringLiteral("】");
    statusLoginTime = QStringLiteral("  登录时间：") + m_dm.clk().now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // Has to come before ApplyMenuRights, which compares the captions with module names. With the
    // old captions a renamed module would no longer match its item and the item would be hidden.
    LoadModuleCaptions();
    // Also for a user without a name: the rights are the user id's.
    ApplyMenuRights();
    const int compact = indexOf(CompactItem);
    // Must follow ApplyMenuRights, which sets the visible flag of every entry from the rights. For
    // this one command the database type has the last word.
    m_states[compact].visible = m_dm.DBType == QLatin1String("ACCESS");
    // Comes after the rights are applied because it reads the browsable flags.
    AutoOpenModule();
    requestTimerEnabled = m_dm.sys.isUseRequest;
}

void MainMenu::LoadModuleCaptions()
{
    const auto& d = MainMenuItems();
    for (int i = 0; i < d.size(); ++i) {
        if (!takesModuleCaption(d.at(i)))
            continue;
        // The tag serves as the module number. The name goes into this menu's state, while the
        // shared table keeps the built-in caption.
        const QVariant name = m_dm.conn().scalar(QStringLiteral("SELECT ModuleName FROM Module WHERE ModuleNO = :m"),
                                                 { { QStringLiteral("m"), d.at(i).tag } });
        // Without a row the item keeps its own caption: an empty one would
        // match every module name and show the item to everybody.
        if (name.isValid() && !name.isNull() && !name.toString().isEmpty())
            m_states[i].caption = name.toString();
    }
}

void MainMenu::ApplyMenuRights()
{
    db::Connection& c = m_dm.conn();
    const db::Params user = { { QStringLiteral("u"), m_dm.CurrentUserId } };
    // The first half gives the modules the user's roles may browse, the second the main modules
    // above them, which are the menu headings. IsHideMenu cuts only the second half down to
    // numbers up to 4; the side bar queries below do not look at it. The roles are found by the
    // exact UserId, which is why the log-in stores the id as the database spells it.
    const QString browsable =
        QStringLiteral("SELECT b.ModuleName FROM RolePopedomSet a LEFT OUTER JOIN Module b ON a.ModuleNO = b.ModuleNO "
                       "WHERE a.RoleID IN (%1) AND a.IsBrowse <> 0 AND a.MainID <> 88 "
                       "UNION SELECT ModuleName FROM Module WHERE ModuleNO IN "
                       "(SELECT DISTINCT MainID FROM RolePopedomSet WHERE RoleID IN (%1) AND IsBrowse <> 0)%2")
            .arg(UserRoles, m_dm.sys.IsHideMenu ? QStringLiteral(" AND ModuleNO <= 4") : QString());
    QStringList names;
    for (const QVariantMap& r : c.rows(browsable, user)) {
        // The outer join gives a null name for a right whose module has no row in Module; such a
        // right matches no entry.
        const QVariant v = detail::column(r, QStringLiteral("ModuleName"));
        if (!v.isNull())
            names << v.toString();
    }
    for (MenuItemState& s : m_states) {
        bool keep = false;
        // The module name must begin with the caption, not the other way round. A name may
        // therefore carry extra text after the caption, but a caption longer than the name hides
        // the entry.
        for (const QString& n : names)
            if (n.startsWith(s.caption)) {
                keep = true;
                break;
            }
        // Kept apart from visible, which FormShow may change afterwards; browsable remains the
        // plain answer on rights that AutoOpenModule asks for.
        s.browsable = keep;
        s.visible = keep;
    }

    // Emptied first so that a second call, for instance after rights have changed, does not add
    // the groups twice.
    sideBar.clear();
    const auto mains = c.rows(QStringLiteral("SELECT ModuleNO, ModuleName FROM Module WHERE ModuleNO IN "
                                             "(SELECT DISTINCT MainID FROM RolePopedomSet WHERE RoleID IN (%1) AND IsBrowse <> 0) "
                                             "AND ModuleNO > 4 ORDER BY ModuleNO")
                                  .arg(UserRoles),
                              user);
    for (const QVariantMap& m : mains) {
        SideBarGroup g;
        g.moduleNO = detail::column(m, QStringLiteral("ModuleNO")).toInt();
        const QString name = detail::column(m, QStringLiteral("ModuleName")).toString();
        // Drops the access key part: "销售管理(&S)" becomes "销售管理". A name without a bracket is taken
        // whole.
        g.caption = name.contains(QLatin1Char('(')) ? name.left(name.indexOf(QLatin1Char('('))) : name;
        db::Params p = user;
        p.insert(QStringLiteral("main"), g.moduleNO);
        // Whole-number division finds the group of a module: 701 / 100 is 7 and 1001 / 100 is 10.
        // A module numbered outside this pattern would not appear under its group.
        const auto modules = c.rows(QStringLiteral("SELECT ModuleNO, ModuleName FROM Module WHERE ModuleNO IN "
                                                   "(SELECT DISTINCT ModuleNO FROM RolePopedomSet WHERE ModuleNO / 100 = :main "
                                                   "AND RoleID IN (%1) AND IsBrowse <> 0 AND MainID <> 88) ORDER BY ModuleNO")
                                        .arg(UserRoles),
                                    p);
        for (const QVariantMap& r : modules) {
            SideBarItem it;
            it.moduleNO = detail::column(r, QStringLiteral("ModuleNO")).toInt();
            it.caption = detail::column(r, QStringLiteral("ModuleName")).toString();
            // Number and name joined, for example "701-销售订单管理".
            it.hint = QString::number(it.moduleNO) + QLatin1Char('-') + it.caption;
            g.items.append(it);
        }
        sideBar.append(g);
    }
    sideBarVisible = !sideBar.isEmpty();
    // An index into sideBar, not a module number: the second group opens when there are at least
    // two, otherwise index 0, which is also the value for an empty bar.
    sideBarOpenGroup = sideBar.size() > 1 ? 1 : 0;
    // The new side bar items get their enabled flag here, so this has to wait until the groups are
    // complete.
    RefreshAvailability();
}

// Tells entries that open or run something from headings and empty entries. The index is not
// tested here; ItemClick checks the range before it calls.
bool MainMenu::canRun(int index) const
{
    const MenuAction a = MainMenuItems().at(index).action;
    return a != MenuAction::Menu && a != MenuAction::None;
}

void MainMenu::AutoOpenModule()
{
    // Necessary because every caption contains the empty string, so the search below would
    // otherwise open the first runnable item the user may browse.
    if (m_dm.AutoOpenForm.isEmpty())
        return;
    for (int i = 0; i < m_states.size(); ++i) {
        // AutoOpenForm, loaded from the user's row by CheckLogin, is matched as a part of the
        // caption and not as a class name. With the built-in captions, "订单" finds "销售订单管理" first.
        if (!canRun(i) || !m_states.at(i).caption.contains(m_dm.AutoOpenForm))
            continue;
        // A start module the user may not browse stays closed.
        if (m_states.at(i).browsable)
            ItemClick(i);
        // The search ends at the first match even if the user may not browse it, so no other
        // module opens in its place.
        return;
    }
}

// Returns false when the index is out of range, the entry runs nothing or the host cannot open the
// target; true once the request is dealt with. It tests availability, not rights: AutoOpenModule
// looks at browsable before calling.
bool MainMenu::ItemClick(int index)
{
    if (index < 0 || index >= m_states.size() || !canRun(index))
        return false;
    const MenuItemDef& d = MainMenuItems().at(index);
    WindowRequest r;
    // The class is chosen now, from the current settings. The caption is the one on show, so a
    // window bears the name taken from the Module table.
    r.className = d.target(m_dm);
    r.caption = m_states.at(index).caption;
    r.moduleNO = d.tag;
    // The host is asked again instead of relying on the enabled flag, which dates from the last
    // refresh and may have been worked out for another class.
    if (!m_host.isAvailable || !m_host.isAvailable(r.className))
        return false;
    // Only child windows are looked up among the open ones, and by caption, so a second click
    // brings the existing window forward. Dialogs and commands start anew each time.
    if (d.action == MenuAction::Child && m_host.activateOpenChild && m_host.activateOpenChild(r.caption))
        return true;
    if (m_host.open)
        m_host.open(r, d.action);
    return true;
}

// Links a side bar entry to the menu by text, since the bar holds module names and no menu index.
// RefreshAvailability and the click both use it, so the enabled flag and the action concern the
// same item.
int MainMenu::sideBarTarget(const QString& sideBarCaption) const
{
    const QString wanted = sideBarCaption.trimmed();
    // The menu caption has to contain the whole trimmed text, and the first runnable match in
    // table order is taken: "外加工" would lead to "材料外加工" rather than to "外加工明细", which stands after
    // it.
    for (int i = 0; i < m_states.size(); ++i)
        if (canRun(i) && m_states.at(i).caption.contains(wanted))
            return i;
    return -1;
}

bool MainMenu::dxSideBar1ItemClick(const QString& sideBarCaption)
{
    const int i = sideBarTarget(sideBarCaption);
    // The range test stops a caption without a target; from there the click takes the same path as
    // one in the menu.
    return i >= 0 && ItemClick(i);
}

} // namespace core
