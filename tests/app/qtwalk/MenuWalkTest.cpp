// The main window as a site sees it after some work: every window is opened
// from the menu bar by its caption, the way a user clicks through the menus,
// over a database holding orders, production, workshop and stock documents.
// The table below says which window each caption opens; the item must open
// exactly that registered class, and every menu item that is not a command
// must be in the table. Each window is saved as a picture into
// ERP_SCREENSHOT_DIR, or into screenshots/ of the folder the tests run in
// (the build folder).

#include "SiteData.h"

#include "core/ui/Application.h"
#include "core/ui/Main.h"
#include "core/ui/WindowRegistry.h"
#include "fixtures/FactoryWalk.h"
#include "fixtures/ModuleDb.h"
#include "fixtures/ScreenTexts.h"
#include "fixtures/ScriptedPrompter.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSet>
#include <QTableView>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The kind chooses which branch of walkTheMenus drives the item, and it is also checked against
// the registry: a Child must not be registered as a dialog, while Modal and Prompted both must.
enum class Opens {
    Child,      // an MDI child of the main window
    Modal,      // a modal dialog of its own
    Prompted,   // a dialog form run through the prompter
};

// One row of the walk. All texts are UTF-8 literals and are converted with fromUtf8 before use.
// The captions are compared exactly, so the accelerator, as in (&S), is part of the text. The
// position of a row, counted from 1, becomes the number in its picture's name, so a row inserted
// in the middle renumbers the pictures after it.
struct MenuWindow {
    const char* menu;
    const char* item;
    const char* cls;
    Opens opens = Opens::Child;
    // Read only for Prompted rows, where it tells the prompter which dialog to expect. The other
    // rows leave it empty.
    const char* dialogKind = "";
    // Null means that the same class opens on both kinds of database. With DBType "ACCESS" the row
    // of 发货明细查询 expects TfrmSaleItem_Acc, otherwise TfrmSaleItem.
    const char* onFileDatabase = nullptr;   // the class opened instead on the SQLite file
};

// Under the parameters of a new installation (no LaL prices, no pictures,
// the full edition, no invoice settlement).
const MenuWindow kMenuWindows[] = {
    { "系统(&S)", "修改密码", "TfrmPassword", Opens::Prompted, "Password" },
    { "系统(&S)", "角色管理", "TfrmRole" },
    { "系统(&S)", "用户管理", "TfrmUser" },
    { "系统(&S)", "用户权限", "TfrmPopedom" },
    { "系统(&S)", "参数设置", "TfrmSysParam", Opens::Prompted, "SysParam" },
    { "系统(&S)", "操作日志", "TfrmOperationLog" },
    { "工具(&T)", "报表设计(&E)", "TfrmReportEdit" },
    { "工具(&T)", "设置输入法", "TfrmSetIME", Opens::Prompted, "SetIME" },
    { "工具(&T)", "数据结转", "TfrmSettle", Opens::Modal },
    { "工具(&T)", "导入工资系统", "TfrmDataToHR", Opens::Modal },
    { "基础信息(&B)", "客户档案", "TfrmCustomers" },
    { "基础信息(&B)", "供应商类型", "TfrmProvidersType" },
    { "基础信息(&B)", "供应商资料", "TfrmProviders" },
    { "基础信息(&B)", "物料类别", "TfrmGoodsType" },
    { "基础信息(&B)", "物料资料", "TfrmGoods" },
    { "基础信息(&B)", "尺码设置", "TfrmSize" },
    { "基础信息(&B)", "尺码对照表", "TfrmSizeDefine" },
    { "基础信息(&B)", "仓库信息设置", "TfrmDepot" },
    { "基础信息(&B)", "生产车间设置", "TfrmWorkshop" },
    { "基础信息(&B)", "基础资料设定", "TfrmBaseInfo" },
    { "产品管理(&P)", "产品类别", "TfrmProductType" },
    { "产品管理(&P)", "产品资料", "TfrmProduct" },
    { "产品管理(&P)", "工价表", "TfrmMPrice" },
    { "产品管理(&P)", "产品BOM表", "TfrmBOM" },
    { "产品管理(&P)", "材料BOM表", "TfrmGoodsBOM" },
    { "产品管理(&P)", "报价单", "TfrmQuotedPrice" },
    { "产品管理(&P)", "工艺指导书", "TfrmCraft" },
    { "销售管理(&S)", "销售订单管理", "TfrmOrder" },
    { "销售管理(&S)", "订单扣库存", "TfrmOrderDeductStock" },
    { "销售管理(&S)", "订单撤消登记", "TfrmOrderRepeal" },
    { "销售管理(&S)", "订单关闭登记", "TfrmOrderClose" },
    { "销售管理(&S)", "销售发货管理", "TfrmSale" },
    { "销售管理(&S)", "销售退货管理", "TfrmReSale" },
    { "销售管理(&S)", "订单明细查询", "TfrmOrderItem" },
    { "销售管理(&S)", "发货明细查询", "TfrmSaleItem", Opens::Child, "", "TfrmSaleItem_Acc" },
    { "销售管理(&S)", "订单汇总查询", "TfrmOrderGather" },
    { "销售管理(&S)", "发货汇总查询", "TfrmSaleGather" },
    { "销售管理(&S)", "订单生产跟踪", "TfrmMakeTrack" },
    { "销售管理(&S)", "订单发货跟踪", "TfrmSaleTrack" },
    { "销售管理(&S)", "销售出库单", "TfrmSaleOut" },
    { "销售管理(&S)", "订单发货追踪", "TfrmSaleOutTrack" },
    { "生产管理(&P)", "生产指令单", "TfrmMake" },
    { "生产管理(&P)", "生产指令明细", "TfrmMakeItem" },
    { "生产管理(&P)", "投产库存调整", "TfrmMakeAllot" },
    { "生产管理(&P)", "投产库存查询", "TfrmMakeStock" },
    { "生产管理(&P)", "产量录入", "TfrmOutput" },
    { "生产管理(&P)", "产量明细查询", "TfrmOutputItem" },
    { "生产管理(&P)", "产量汇总查询", "TfrmOutputGather" },
    { "生产管理(&P)", "车间生产计划", "TfrmMakeWs" },
    { "生产管理(&P)", "车间完工入库", "TfrmMakeWsIn" },
    { "生产管理(&P)", "车间计划明细", "TfrmMakeWsItem" },
    { "生产管理(&P)", "车间完工明细", "TfrmMakeWsInItem" },
    { "生产管理(&P)", "投产尾数追踪表", "TfrmMakeWsYS" },
    { "生产管理(&P)", "车间进度管控表", "TfrmMakeWsTrack" },
    { "生产管理(&P)", "半成品库存", "TfrmMakeTransKC" },
    { "生产管理(&P)", "半成品再产指令", "TfrmMakeTransPlan" },
    { "生产管理(&P)", "产品入库单", "TfrmProductIn" },
    { "生产管理(&P)", "产品入库明细", "TfrmProductInItem" },
    { "生产管理(&P)", "产品入库进度跟踪", "TfrmProductInTrack" },
    { "生产管理(&P)", "生产计划单", "TfrmMakePlan" },
    { "生产管理(&P)", "生产计划明细", "TfrmMakePlanItem" },
    { "生产管理(&P)", "生产进度表", "TfrmMakePlanTrack" },
    { "采购管理(&S)", "物料需求分析", "TfrmMaterielRequirement" },
    { "采购管理(&S)", "采购订单管理", "TfrmStockPlanning" },
    { "采购管理(&S)", "领料计划单", "TfrmOutPlanning" },
    { "采购管理(&S)", "物料需求明细", "TfrmMaterielRequirementItem" },
    { "采购管理(&S)", "采购进度跟踪", "TfrmStockPlanningTrack" },
    { "采购管理(&S)", "定额领用跟踪", "TfrmOutPlanningTrack" },
    { "采购管理(&S)", "产品采购计划单", "TfrmMakeWG" },
    { "采购管理(&S)", "产品采购入库单", "TfrmProductInWG" },
    { "采购管理(&S)", "产品采购入库明细", "TfrmProductInItemWG" },
    { "采购管理(&S)", "产品采购入库汇总", "TfrmProductInGatherWG" },
    { "采购管理(&S)", "产品采购进度跟踪", "TfrmProductInTrackWG" },
    { "采购管理(&S)", "采购订单关闭", "TfrmSPClose" },
    { "采购管理(&S)", "定额单关闭", "TfrmMRClose" },
    { "采购管理(&S)", "可用库存查询", "TfrmGoodsStockKY" },
    { "物料管理(&M)", "物料入库管理", "TfrmGoodsIN" },
    { "物料管理(&M)", "厂商退货管理", "TfrmGoodsReIN" },
    { "物料管理(&M)", "物料入库明细", "TfrmGoodsINItem" },
    { "物料管理(&M)", "厂商退货明细", "TfrmGoodsReINItem" },
    { "物料管理(&M)", "领料出库管理", "TfrmGoodsOut" },
    { "物料管理(&M)", "车间退料管理", "TfrmGoodsReOut" },
    { "物料管理(&M)", "物料销售管理", "TfrmGoodsSale" },
    { "物料管理(&M)", "领料出库明细", "TfrmGoodsOutItem" },
    { "物料管理(&M)", "车间退料明细", "TfrmGoodsReOutItem" },
    { "物料管理(&M)", "物料销售明细", "TfrmGoodsSaleItem" },
    { "物料管理(&M)", "材料外加工", "TfrmGoodsMachining" },
    { "物料管理(&M)", "外加工明细", "TfrmGoodsMachiningItem" },
    { "物料管理(&M)", "托外出库管理", "TfrmGoodsOutTW" },
    { "物料管理(&M)", "托外入库管理", "TfrmGoodsINTW" },
    { "物料管理(&M)", "物料托外追踪", "TfrmGoodsTWTrack" },
    { "物料管理(&M)", "托外成本分析", "TfrmGoodsTWCost" },
    { "物料管理(&M)", "物料调拨管理", "TfrmGoodsMove" },
    { "物料管理(&M)", "物料盘点管理", "TfrmGoodsCheck" },
    { "财务管理(&F)", "客户对账管理", "TfrmReceiveCheck" },
    { "财务管理(&F)", "供应商对账管理", "TfrmPayoutCheck" },
    { "财务管理(&F)", "收款单管理", "TfrmReceive" },
    { "财务管理(&F)", "付款单管理", "TfrmPayment" },
    { "财务管理(&F)", "客户应收账款", "TfrmReceivable" },
    { "财务管理(&F)", "供应商应付账款", "TfrmPayable" },
    { "财务管理(&F)", "其他应收款", "TfrmReceive_Else" },
    { "财务管理(&F)", "客户对账单", "TfrmReceivable_QV" },
    { "财务管理(&F)", "销售价格分析", "TfrmSalePrice" },
    { "报表(&R)", "报表查询(&Q)", "TfrmReport" },
    { "报表(&R)", "物料库存查询", "TfrmGoodsStock" },
    { "报表(&R)", "物料库存明细", "TfrmGoodsStockItem" },
    { "报表(&R)", "物料库存汇总表", "TfrmGoodsJXC" },
    { "报表(&R)", "物料出入库明细", "TfrmGoodsStockMX" },
    { "报表(&R)", "物料出入库汇总", "TfrmGoodsStockHZ" },
    { "报表(&R)", "产品库存查询", "TfrmProductStock" },
    { "报表(&R)", "产品出入库明细", "TfrmProductStockMX" },
    { "报表(&R)", "产品销售利润", "TfrmSaleProfit" },
    { "报表(&R)", "产品成本分析", "TfrmProductCost" },};

// Items that run a command or nothing rather than open a window.
const char* const kNotWindows[] = {
    "退出(&X)", "报表模板设计", "系统初始化", "数据库备份", "数据库还原", "压缩和修复数据库",
    "可用库存调整", "在线升级", "用户手册(&H)", "关于(&A)...",
};

// The environment is read again on each call, and an unset variable counts the same as an empty
// one.
QString screenshotDir()
{
    QString dir = qEnvironmentVariable("ERP_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = QDir::current().absoluteFilePath(QStringLiteral("screenshots"));
    // mkpath creates missing parent folders too and succeeds when the folder is already there. Its
    // result is not looked at here; a folder that could not be made shows up later as a picture
    // that fails to save.
    QDir().mkpath(dir);
    return dir;
}

// The name carries the database kind so that runs over different databases can share one folder.
QString pictureName(int index, const QString& cls)
{
    // The index is padded to three digits so that the files sort in table order: index 3 with
    // TfrmUser gives 003-TfrmUser-, then the value of ERP_TEST_DB, then .png. The last two values
    // go into one arg call, which fills both places in a single pass.
    return QStringLiteral("%1-%2-%3.png").arg(index, 3, 10, QLatin1Char('0')).arg(cls, qEnvironmentVariable("ERP_TEST_DB"));
}

// Saves and closes the modal dialog the item is about to run, once it shows.
// Returns the dialog's caption through title.
void closeModalWhenShown(const QString& file, QString& title)
{
    // This must be called before the item is triggered. A modal dialog holds the caller inside its
    // own event loop, so only something already waiting, such as this timer, can act while it is
    // open. The timer is on the heap because it has to outlive this function.
    auto* poll = new QTimer;
    poll->setInterval(10);
    // title is captured by reference, so the caller's string must still exist when the dialog
    // shows. That holds because trigger() returns only after the dialog has closed. The timer is
    // also the context object, which ends the connection when it is deleted.
    QObject::connect(poll, &QTimer::timeout, poll, [poll, file, &title] {
        QWidget* modal = QApplication::activeModalWidget();
        // Nothing modal is up yet, so the timer keeps running and looks again 10 ms later.
        if (!modal)
            return;
        // The caption is taken while the dialog is still open. The caller uses an empty title as
        // the sign that no dialog came.
        title = modal->windowTitle();
        EXPECT_EQ(testsupport::englishTexts(*modal).join(QLatin1Char('|')).toStdString(), "") << "texts in English";
        modal->grab().save(file);
        // reject ends a QDialog with the cancelled result, so the walk does not confirm what the
        // dialog offers. A modal widget that is not a QDialog has no such result and is simply
        // closed.
        if (auto* d = qobject_cast<QDialog*>(modal))
            d->reject();
        else
            modal->close();
        // Stopping first prevents another tick from handling the same dialog twice. Deletion is
        // deferred because this lambda runs inside the timer's own signal, and deleting the timer
        // at once would destroy the lambda while it executes.
        poll->stop();
        poll->deleteLater();
    });
    poll->start();
}

// Adds nothing to SiteTest but a suite name of its own; the login, main window, database and
// prompter used by the tests come from the base.
class MenuWalk : public qtwalk::SiteTest {};

// Clicks every item of the table in w's menus and checks what opens; the
// pictures are named with prefix.
void walkTheMenus(core::TfrmMain& w, core::TDM& dm, testsupport::ScriptedPrompter& prompter, const QString& prefix);

} // namespace

TEST_F(MenuWalk, EveryMenuItemOpensItsWindowWithTheSitesData)
{
    logIn(core::SystemUserId);
    // The empty prefix keeps these pictures apart from those of the factory walk, which start with
    // "factory-" and otherwise have the same names.
    walkTheMenus(mainWindow(), dm(), prompter, QString());
}

// A site switch makes some items open another window; each must be reachable
// from its item with the switch on, as plain as the walk's windows.
TEST_F(MenuWalk, SwitchedItemsOpenTheirOtherWindow)
{
    logIn(core::SystemUserId);
    core::TfrmMain& w = mainWindow();
    const QString dir = screenshotDir();
    const struct {
        const char* menu;
        const char* item;
        const char* cls;
        // A plain function pointer is enough because the lambdas capture nothing. Each one changes
        // a single field of the parameters and can put it back.
        void (*set)(core::SysParams&, bool on);
    } cases[] = {
        { "产品管理(&P)", "产品资料", "TfrmProduct_Pic", [](core::SysParams& s, bool on) { s.isProductUsePic = on; } },
        { "销售管理(&S)", "销售订单管理", "TfrmOrder_LaL", [](core::SysParams& s, bool on) { s.isLaL = on; } },
        { "财务管理(&F)", "客户对账管理", "TfrmReceiveCheck_FP", [](core::SysParams& s, bool on) { s.isUseFPJS = on; } },
        // The delivery-note edition.
        { "系统(&S)", "用户权限", "TfrmPopedom_Acc", [](core::SysParams& s, bool on) { s.iSoftType = on ? 1 : 0; } },
        { "销售管理(&S)", "销售发货管理", "TfrmSaleCK", [](core::SysParams& s, bool on) { s.iSoftType = on ? 1 : 0; } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cls);
        // The switch is set before the item is looked up and clicked, so both happen under the
        // changed parameters.
        c.set(dm().sys, true);
        QAction* item = qtwalk::menuItem(w, QString::fromUtf8(c.menu), QString::fromUtf8(c.item));
        ASSERT_NE(item, nullptr);
        QMdiSubWindow* sub = qtwalk::openFromMenu(w, item);
        ASSERT_NE(sub, nullptr) << "no window opened";
        EXPECT_EQ(sub->objectName().toStdString(), c.cls);
        sub->showMaximized();
        QApplication::processEvents();
        // The list of bad titles is joined and compared with an empty text, rather than only
        // tested for being empty, so that a failure prints the offending columns.
        EXPECT_EQ(testsupport::rawTitles(*sub).join(QLatin1Char(',')).toStdString(), "") << "columns titled by their field names";
        EXPECT_TRUE(w.grab().save(dir + QStringLiteral("/switched-%1.png").arg(QString::fromUtf8(c.cls))));
        // The window is closed while its switch is still on, so it does not live on under
        // parameters other than those it was opened with.
        EXPECT_TRUE(sub->close());
        QApplication::processEvents();
        // Switching back means that each case runs with only its own switch on. For the last two
        // rows iSoftType goes 0, 1, 0 and then 0, 1, 0 again.
        c.set(dm().sys, false);
    }
    // No window may have raised a message on the way; if one did, its text is printed with the
    // failure.
    EXPECT_EQ(prompter.messages().size(), 0) << prompter.messageTexts().join(QLatin1Char('|')).toStdString();
}

// 产品成本分析 opened from its menu shows, per production line of a
// requirement, the budget and what the issued material cost per pair.
TEST_F(MenuWalk, ProductCostShowsWhatTheIssuedMaterialCost)
{
    db::Connection& c = conn();
    QList<qint64> lines;
    // The order by ID fixes which line is lines[0] and which is lines[1]; the inserts and the
    // expected costs below depend on it.
    for (const QVariantMap& r : c.rows(QStringLiteral("SELECT ID AS id FROM Make_Item WHERE ListNO = 'M1' ORDER BY ID")))
        lines << r.value(QStringLiteral("id")).toLongLong();
    // This has to be fatal, because both entries are indexed below.
    ASSERT_EQ(lines.size(), 2);   // 40 and 20 pairs
    // One requirement bill took both lines: leather 120 for the first, 40 for the second, at 2.
    c.exec(QStringLiteral("INSERT INTO MaterielRequirement_Master (ListNO, BillNO, State) VALUES ('Q1', 'MR240305-01', 1)"));
    c.exec(QStringLiteral("INSERT INTO MaterielRequirement_Detail (ListNO, MakeID) VALUES ('Q1', :a), ('Q1', :b)"),
           { { QStringLiteral("a"), lines[0] }, { QStringLiteral("b"), lines[1] } });
    // These rows make the budget: 120 × 2 / 40 pairs = 6 for the first line and 40 × 2 / 20 pairs
    // = 4 for the second.
    c.exec(QStringLiteral("INSERT INTO MaterielRequirement_Item (ListNO, MakeID, GoodsNO, Qty, Price) VALUES ('Q1', :a, 1, 120, 2), ('Q1', :b, 1, 40, 2)"),
           { { QStringLiteral("a"), lines[0] }, { QStringLiteral("b"), lines[1] } });
    // The lowest and highest ID stand for the first and second requirement only while the two rows
    // just inserted are the only ones in the table. Rows added to it by the fixture would break
    // this.
    const QVariant firstNeed = c.scalar(QStringLiteral("SELECT MIN(ID) FROM MaterielRequirement_Item"));
    const QVariant secondNeed = c.scalar(QStringLiteral("SELECT MAX(ID) FROM MaterielRequirement_Item"));
    // Issued as the issue stores it: 100 at 2 for the first line alone, and a
    // quota line of 30 at 4 spread 20 / 10 over both lines' requirement.
    c.exec(QStringLiteral("INSERT INTO GoodsOut_Master (ListNO, BillNO, BillType, State, DepotNO, Create_Date) VALUES ('G1', 'CK240305-01', 4, 1, 'M1', :d)"),
           { { QStringLiteral("d"), db.clock.now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) } });
    // The direct issue names its requirement in spID and its production line in MakeID. It costs
    // 100 × 2 = 200, all of it for the first line.
    c.exec(QStringLiteral("INSERT INTO GoodsOut_Item (ListNO, DetailNO1, GoodsNO, Qty, Price, spID, MakeID) VALUES ('G1', 1, 1, 100, 2, :s, :m)"),
           { { QStringLiteral("s"), firstNeed }, { QStringLiteral("m"), lines[0] } });
    // The quota line sets neither spID nor MakeID. It names the requirements it covers in the text
    // of a WHERE clause, which is why the two IDs are written into the string instead of being
    // bound one by one.
    c.exec(QStringLiteral("INSERT INTO GoodsOut_Item (ListNO, DetailNO1, GoodsNO, Qty, Price, WhereSQL) VALUES ('G1', 2, 2, 30, 4, :w)"),
           { { QStringLiteral("w"), QStringLiteral(" WHERE a.ID IN (%1,%2)").arg(firstNeed.toLongLong()).arg(secondNeed.toLongLong()) } });
    c.exec(QStringLiteral("INSERT INTO GoodsOut_Detail (ListNO, DetailNO1, spID, Qty) VALUES ('G1', 1, :a, 100), ('G1', 2, :a, 20), ('G1', 2, :b, 10)"),
           { { QStringLiteral("a"), firstNeed }, { QStringLiteral("b"), secondNeed } });

    // All documents are in the database before the window is opened, so it can find them when it
    // loads.
    logIn(core::SystemUserId);
    core::TfrmMain& w = mainWindow();
    QAction* item = qtwalk::menuItem(w, QStringLiteral("报表(&R)"), QStringLiteral("产品成本分析"));
    ASSERT_NE(item, nullptr);
    QMdiSubWindow* sub = qtwalk::openFromMenu(w, item);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->objectName(), QStringLiteral("TfrmProductCost"));
    sub->showMaximized();
    QApplication::processEvents();
    // The columns as drawn: 预算成本 and 实际成本 per production line.
    QStringList budget, actual;
    // The search returns every table view below the window, whatever its depth. Views on pages not
    // shown are skipped by isVisibleTo, which asks about visibility relative to sub, and views
    // without a model have nothing to read.
    for (QTableView* view : sub->findChildren<QTableView*>()) {
        if (!view->isVisibleTo(sub) || !view->model())
            continue;
        const QAbstractItemModel* m = view->model();
        // Columns are found by their caption, so their order in the grid does not matter.
        for (int col = 0; col < m->columnCount(); ++col) {
            const QString title = m->headerData(col, Qt::Horizontal).toString();
            if (title != QStringLiteral("预算成本") && title != QStringLiteral("实际成本"))
                continue;
            // A hidden column still delivers its data through the model, so without this check the
            // values could be right while the user sees nothing.
            EXPECT_FALSE(view->isColumnHidden(col)) << title.toStdString();
            // Values are collected from top to bottom, so the expected lists also fix the row
            // order: first production line, then second. A further row or a second visible grid
            // with these captions would lengthen the lists and fail the comparison.
            for (int row = 0; row < m->rowCount(); ++row)
                (title == QStringLiteral("实际成本") ? actual : budget) << m->index(row, col).data().toString();
        }
    }
    // The comparison is on the displayed text, so "6.00" would fail just as a wrong amount would.
    EXPECT_EQ(budget, (QStringList{ QStringLiteral("6"), QStringLiteral("4") }));
    EXPECT_EQ(actual, (QStringList{ QStringLiteral("7"), QStringLiteral("2") }));   // (200 + 80) / 40, 40 / 20
    EXPECT_TRUE(w.grab().save(screenshotDir() + QStringLiteral("/product-cost-%1.png").arg(qEnvironmentVariable("ERP_TEST_DB"))));
    EXPECT_TRUE(sub->close());
    EXPECT_EQ(prompter.messages().size(), 0) << prompter.messageTexts().join(QLatin1Char('|')).toStdString();
}

// The same over the factory's master data as a site types it in.
TEST(MenuWalkOverTheFactory, EveryMenuItemOpensItsWindowWithTheMasterDataTypedIn)
{
    // This test uses no fixture class and does the setup itself. The prompter is declared after
    // the database and so is destroyed before it.
    testsupport::ModuleDb m;
    testsupport::ScriptedPrompter prompter;
    m.dm.prompter = &prompter;
    // The shared instance now points at a local object, so it has to be cleared again before this
    // function ends.
    core::TDM::setInstance(&m.dm);
    walkdata::install(m.dm);
    walkdata::login(m.dm, core::SystemUserId);
    {
        // The inner block destroys the main window while the data module, the prompter and the
        // shared instance are all still in place.
        core::TfrmMain w(m.dm);
        w.resize(1280, 800);
        w.show();
        w.FormShow();
        // A fatal failure in the walk leaves only that function; the closing steps below still
        // run.
        walkTheMenus(w, m.dm, prompter, QStringLiteral("factory-"));
        // The answer is queued before close(), because the question comes up while close() is
        // running. Yes lets the window go, so close() can return true.
        prompter.expectMessage(QStringLiteral("真的要退出"), core::Yes);
        EXPECT_TRUE(w.close());
    }
    // m.dm is destroyed at the end of this function; a pointer left behind would dangle for the
    // tests that run after it.
    core::TDM::setInstance(nullptr);
}

namespace {

// Compares in both directions: first every item in the menus against the table, then every row of
// the table against the menus by clicking it. A new menu item therefore needs a row in
// kMenuWindows or an entry in kNotWindows, and a removed one must leave the table.
void walkTheMenus(core::TfrmMain& w, core::TDM& dm, testsupport::ScriptedPrompter& prompter, const QString& prefix)
{
    const core::WindowRegistry& registry = core::WindowRegistry::instance();
    const QString dir = screenshotDir();
    // Qt's own texts as the program shows them: in Chinese.
    ASSERT_TRUE(core::LoadChineseTranslations());
    EXPECT_EQ(testsupport::englishTexts(w).join(QLatin1Char('|')).toStdString(), "") << "the main window's texts in English";

    // Every item drawn in the menus is either a window of the table or a command.
    QSet<QString> known;
    // The menu caption is part of the key, so an item moved to another menu is reported although
    // its own caption is still in the table.
    for (const MenuWindow& m : kMenuWindows)
        known.insert(QString::fromUtf8(m.menu) + QLatin1Char('/') + QString::fromUtf8(m.item));
    QSet<QString> commands;
    // Commands are matched by caption alone, under whichever menu they stand.
    for (const char* c : kNotWindows)
        commands.insert(QString::fromUtf8(c));
    for (QAction* menu : w.menuBar()->actions()) {
        // An entry of the menu bar without a submenu would be dereferenced as null in the next
        // line.
        ASSERT_NE(menu->menu(), nullptr);
        for (QAction* a : menu->menu()->actions()) {
            if (a->isSeparator() || commands.contains(a->text()))
                continue;
            // Not fatal, so one run lists all the items the table lacks.
            EXPECT_TRUE(known.contains(menu->text() + QLatin1Char('/') + a->text()))
                << "the table lacks " << menu->text().toStdString() << " / " << a->text().toStdString();
        }
    }

    // Number 000 is the main window itself; the rows of the table start at 001.
    EXPECT_TRUE(w.grab().save(dir + QLatin1Char('/') + prefix + pictureName(0, QStringLiteral("TfrmMain"))));
    int index = 0;
    for (const MenuWindow& m : kMenuWindows) {
        ++index;
        const bool fileDatabase = dm.DBType == QLatin1String("ACCESS");
        // The class chosen here is the one used for the registry checks, the object name and the
        // picture.
        const QString cls = QString::fromUtf8(fileDatabase && m.onFileDatabase ? m.onFileDatabase : m.cls);
        SCOPED_TRACE(QStringLiteral("%1 / %2 (%3)").arg(QString::fromUtf8(m.menu), QString::fromUtf8(m.item), cls).toStdString());
        QAction* item = qtwalk::menuItem(w, QString::fromUtf8(m.menu), QString::fromUtf8(m.item));
        ASSERT_NE(item, nullptr) << "no such menu item";
        // Checked before the click, so that a class missing from the registry is reported as such
        // and not as a window that failed to open.
        ASSERT_TRUE(registry.isRegistered(cls)) << "not built";
        EXPECT_EQ(registry.isDialog(cls), m.opens != Opens::Child);
        ASSERT_TRUE(item->isVisible());
        ASSERT_TRUE(item->isEnabled());
        // The prompter keeps its messages over the whole walk. Comparing with the count before the
        // click blames each message on the item that caused it.
        const qsizetype messages = prompter.messages().size();

        if (m.opens == Opens::Prompted) {
            bool shown = false;
            // The expectation must be in place before trigger(), which runs the dialog to its end.
            // The callback notes that the dialog was reached and returns false, so nothing in the
            // form is confirmed.
            prompter.expectDialog(QString::fromUtf8(m.dialogKind), [&shown](core::DialogForm&) {
                shown = true;
                return false;   // cancelled
            });
            item->trigger();
            EXPECT_TRUE(shown);
        } else if (m.opens == Opens::Modal) {
            QString title;
            // The timer is armed first, since trigger() does not return while the dialog is open.
            closeModalWhenShown(dir + QLatin1Char('/') + prefix + pictureName(index, cls), title);
            item->trigger();
            EXPECT_FALSE(title.isEmpty()) << "no dialog, or one without a caption";
        } else {
            QMdiSubWindow* sub = qtwalk::openFromMenu(w, item);
            // Fatal, because everything after it uses the pointer.
            ASSERT_NE(sub, nullptr) << "no window opened";
            EXPECT_EQ(sub->objectName().toStdString(), cls.toStdString());
            EXPECT_FALSE(sub->windowTitle().isEmpty());
            // Maximizing gives the window the whole work area for the picture, and processing
            // events lets the layout settle before the texts are read and the picture is taken.
            sub->showMaximized();
            QApplication::processEvents();
            EXPECT_EQ(testsupport::rawTitles(*sub).join(QLatin1Char(',')).toStdString(), "") << "columns titled by their field names";
            EXPECT_EQ(testsupport::englishTexts(*sub).join(QLatin1Char('|')).toStdString(), "") << "texts in English";
            EXPECT_TRUE(w.grab().save(dir + QLatin1Char('/') + prefix + pictureName(index, cls)));
            // Each window is closed before the next item is clicked, so the next picture shows one
            // child only. close() returns false if the window refuses, which would also leave it
            // behind for the check at the end.
            EXPECT_TRUE(sub->close());
            QApplication::processEvents();
        }
        EXPECT_EQ(prompter.messages().size(), messages) << prompter.messageTexts().join(QLatin1Char('|')).toStdString();
    }
    // Also catches a child window that a Modal or Prompted item opened beside its dialog, since
    // those branches do not look for one.
    EXPECT_TRUE(w.mdiArea()->subWindowList().isEmpty());
}

} // namespace
