// 设置显示列 at every window, as a clerk meets it over a site's data: each
// window is opened (from its menu item, or by its class where a site switch
// or a drill-down opens it), every page of it shown once, and the column
// menu of every grid read. A column a window keeps out of sight under a
// caption of its own is offered there, unticked, and its item shows it; a
// column hidden with no caption is the program's own (a key, a link, a
// bookkeeping value) and must be one the tables below name, so that a
// column the clerk may want is never lost from the menu unnoticed.

#include "SiteData.h"

#include "core/DataModule.h"
#include "core/ui/Main.h"
#include "core/ui/WindowRegistry.h"
#include "db/Dataset.h"
#include "framework/GridLayout.h"
#include "framework/ui/DBGrid.h"
#include "framework/ui/DatasetModel.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QTabWidget>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

// Columns hidden when the window opens that the clerk may show under their
// caption (window class, grid, field, caption).
struct Offered {
    const char* cls;
    const char* grid;
    const char* field;
    const char* caption;
};
const Offered kHiddenWithCaption[] = {
    { "TfrmReceive", "DBGrid1", "State", "审核" },
    { "TfrmReceive", "DBGrid1", "Checker", "审核人" },
    { "TfrmReceive", "DBGrid1", "Check_Date", "审核日期" },
    { "TfrmReceive", "DBGrid1", "MJCost", "模具" },
    { "TfrmReceive", "DBGrid1", "Tax", "税金" },
    { "TfrmPayment", "DBGrid1", "State", "审核" },
    { "TfrmPayment", "DBGrid1", "Checker", "审核人" },
    { "TfrmPayment", "DBGrid1", "Check_Date", "审核日期" },
    { "TfrmReceive_Else", "DBGrid1", "State", "审核" },
    { "TfrmReceive_Else", "DBGrid1", "Checker", "审核人" },
    { "TfrmReceive_Else", "DBGrid1", "Check_Date", "审核日期" },
    { "TfrmReceive_Else", "DBGrid1", "CustomerNO", "客户编号" },
    { "TfrmReceive_Else", "DBGrid1", "Creator", "制单人" },
    { "TfrmSPClose", "DBGrid1", "Creator", "登记人" },
    { "TfrmSPClose", "DBGrid1", "Create_Date", "登记日期" },
    { "TfrmSPClose", "DBGrid1", "State", "审核" },
    { "TfrmSPClose", "DBGrid1", "Checker", "审核人" },
    { "TfrmSPClose", "DBGrid1", "Check_Date", "审核日期" },
    { "TfrmMRClose", "DBGrid1", "Creator", "登记人" },
    { "TfrmMRClose", "DBGrid1", "Create_Date", "登记日期" },
    { "TfrmMRClose", "DBGrid1", "State", "审核" },
    { "TfrmMRClose", "DBGrid1", "Checker", "审核人" },
    { "TfrmMRClose", "DBGrid1", "Check_Date", "审核日期" },
    { "TfrmSale", "DBGrid1", "OrderQty", "订单数" },
    { "TfrmSale", "DBGrid1", "SizeSpec", "配码" },
    { "TfrmSaleCK", "DBGrid1", "OrderQty", "订单数" },
    { "TfrmSaleCK", "DBGrid1", "SizeSpec", "配码" },
    { "TfrmSaleCK", "DBGrid1", "Piece", "件数" },
    { "TfrmMaterielRequirement", "DBGrid1", "UseDept", "用料部门" },
    { "TfrmOutPlanning", "DBGrid1", "MRQty", "需求数量" },
    { "TfrmOutPlanning", "DBGrid1", "ControlPrice", "控制单价" },
    { "TfrmOutPlanning", "DBGrid1", "ControlQty", "控制数量" },
    { "TfrmPayoutCheck", "DBGrid2", "ProviderNO", "厂商编号" },
    { "TfrmReceiveCheck", "DBGrid2", "CustomerNO", "客户编号" },
    { "TfrmMakeWs", "DBGrid1", "Order_Date", "接单单" },
    { "TfrmMakeWs", "DBGrid1", "BeginDate", "上线日" },
    { "TfrmProductInTrackWG", "DBGrid1", "ProviderNO", "厂商编号" },
};

// The program's own columns: keys and links of every window, then by
// window and grid the columns its window hides that no caption names
// (bookkeeping values, columns another window writes, columns of another
// variant of the window). "Size*" stands for the site's size columns.
const char* const kKeys = "ID ListNO ProductID P_ID WhereSQL GoodsNO DetailNO DetailNO1 DetailNO2 IsGet MakeID spID SizeTag SpecID "
                          "EmployeeID GIN_ID MakeWGID TypeID ProcessID outID ParentID KindID MainID ModuleNO RoleID UserId";
struct Own {
    const char* cls;
    const char* grid;
    const char* fields;
};
const Own kOwn[] = {
    { "TfrmRole", "DBGrid1", "Popedom Operation" },
    { "TfrmPopedom", "DBGrid1", "DepotNO WShopNO" },
    { "TfrmPopedom", "DBGrid2", "DepotNO WShopNO" },
    { "TfrmPopedom", "DBGrid3", "DepotNO WShopNO" },
    { "TfrmPopedom_Acc", "DBGrid1", "DepotNO WShopNO" },
    { "TfrmReportEdit", "DBGridEh1", "GroupID Number" },
    { "TfrmCustomers", "DBGrid1", "State" },
    { "TfrmProviders", "DBGrid1", "State" },
    { "TfrmGoods", "DBGrid1", "State Pic MustOrder" },
    { "TfrmSize", "DBGrid1", "SizeNO" },
    { "TfrmBaseInfo", "DBGrid1", "SystemType" },
    { "TfrmProduct", "DBGrid1", "State Pic" },
    { "TfrmProduct_Pic", "DBGrid1", "State" },
    { "TfrmBOM", "DBGrid1", "Unit" },
    { "TfrmBOM", "DBGrid2", "Unit IsUseSize" },
    { "TfrmGoodsBOM", "DBGrid1", "Unit" },
    { "TfrmGoodsBOM", "DBGrid2", "MaterialNO IsUseSize" },
    { "TfrmOrderDeductStock", "DBGrid1", "Order_ListNO isMR BOM_ListNO BOM_BillNO" },
    { "TfrmOrderRepeal", "DBGrid1", "State Checker Check_Date" },
    { "TfrmOrderClose", "DBGrid1", "State Checker Check_Date" },
    { "TfrmSale", "DBGrid1", "FactPrice Customer Place Weight Rebate FactMoney cMemo" },
    { "TfrmSaleCK", "DBGrid1", "FactPrice Customer Place Rebate FactMoney cMemo" },
    { "TfrmSaleOut", "DBGrid1", "FactPrice Customer Place" },
    { "TfrmMake", "DBGrid1", "Order_ListNO isMR BOM_ListNO BOM_BillNO" },
    { "TfrmMakeWG", "DBGrid1", "Order_ListNO isMR BOM_ListNO BOM_BillNO" },
    { "TfrmMakePlan", "DBGrid1", "Order_ListNO" },
    { "TfrmMakeTransPlan", "DBGrid1", "Order_ListNO" },
    // The adjustment's increase lines use few of the production lines' columns.
    { "TfrmMakeAllot", "TabSheet1",
      "MakeNO Order_ListNO Order_Date Complete_Date Place Area ColorNO MachineNO EmployeeName OrderQty Price isMR BOM_ListNO BOM_BillNO" },
    { "TfrmOutput", "DBGrid1", "Make_ListNO ProcessNo EmployeeNO EmployeeID1 EmployeeNO1 EmployeeName1 Qty1 FLQty FLQty1" },
    // The output card's header fields are shown above its process lines.
    { "TfrmOutput_LaL", "DBGrid1",
      "Make_ListNO Make_BillNO Customer ProductNO Type Spec Materials CaiJiao Unit ProcessNo Process MachineNO SpoilRate JJQty "
      "EmployeeID1 Size*" },
    { "TfrmOutputItem", "DBGrid1", "State" },
    { "TfrmMakeWs", "DBGrid1", "Make_ListNO" },
    { "TfrmMakeWsIn", "DBGrid1", "Make_ListNO" },
    { "TfrmMakeWsItem", "DBGrid1", "Order_Date WShopNO" },
    { "TfrmMakeWsInItem", "DBGrid1", "WShopNO" },
    { "TfrmMakeWsYS", "DBGrid1", "WShopID" },
    { "TfrmMakeWsTrack", "DBGrid1", "Order_Date" },
    { "TfrmProductIn", "DBGrid1", "Make_ListNO" },
    { "TfrmProductInWG", "DBGrid1", "Make_ListNO" },
    { "TfrmProductInItem", "DBGrid1", "State DepotNO" },
    { "TfrmProductInItemWG", "DBGrid1", "State DepotNO" },
    { "TfrmProductInGatherWG", "DBGrid1", "DepotNO" },
    { "TfrmProductStockMX", "DBGrid1", "DepotNO" },
    { "TfrmProductStockMX", "DBGrid2", "DepotNO" },
    { "TfrmProductCost", "DBGrid1", "Order_Date AllCost_P AllCost_F" },
    { "TfrmProductCost", "DBGridEh1", "B_ID SaleOrder ProductNO Color Size*" },
    { "TfrmMaterielRequirement", "DBGrid1", "B_ID ProviderNO Price SaleOrder" },
    { "TfrmStockPlanning", "DBGrid1", "Processing Color P_Qty" },
    { "TfrmOutPlanning", "DBGrid1", "Processing KCQty InPQty OutPQty Color" },
    { "TfrmGoodsIN", "DBGrid1", "outListNO Processing Qty1 Price1 JGPrice FactPrice ControlPrice ControlQty" },
    { "TfrmGoodsReOut", "DBGrid1", "outListNO Processing Qty1 Price1 JGPrice FactPrice ControlPrice ControlQty" },
    { "TfrmGoodsMachining", "DBGrid1", "outListNO PieceText Price1 FactPrice ControlPrice ControlQty" },
    { "TfrmGoodsINTW", "TabSheet1", "outListNO Processing PieceText Qty1 Price1 JGPrice FactPrice ControlPrice ControlQty" },
    { "TfrmGoodsReIN", "DBGrid1", "StockQty" },
    { "TfrmGoodsOut", "DBGrid1", "StockQty" },
    { "TfrmGoodsSale", "DBGrid1", "StockQty SaleOrder ProductNO" },
    { "TfrmGoodsMove", "DBGrid1", "StockQty SaleOrder ProductNO" },
    { "TfrmGoodsOutTW", "DBGrid1", "StockQty GoodsNO1" },
    { "TfrmGoodsINItem", "DBGrid1", "BillType" },
    { "TfrmGoodsReINItem", "DBGrid1", "BillType" },
    { "TfrmGoodsOutItem", "DBGrid1", "BillType" },
    { "TfrmGoodsReOutItem", "DBGrid1", "BillType" },
    { "TfrmGoodsSaleItem", "DBGrid1", "BillType" },
    { "TfrmGoodsMachiningItem", "DBGrid1", "BillType" },
    { "TfrmGoodsTWCost", "DBGrid1", "outListNO" },
    // The price the audit valued a line's gain at, and the difference it
    // booked; the sheet shows them as 盈亏金额.
    { "TfrmGoodsCheck", "DBGrid1", "PLPrice PLAmount" },
    { "TfrmGoodsStockMX", "DBGrid1", "DepotNO" },
    { "TfrmGoodsStockMX", "DBGridEh1", "DepotNO" },
    { "TfrmGoodsStockMX", "DBGridEh2", "DepotNO" },
    { "TfrmGoodsStockMX", "DBGridEh3", "FromDepotNO ToDepotNO" },
    { "TfrmGoodsStockHZ", "DBGrid1", "DepotNO" },
    { "TfrmGoodsStockHZ", "DBGridEh1", "DepotNO" },
    { "TfrmGoodsStockHZ", "DBGridEh2", "DepotNO" },
    { "TfrmGoodsStockHZ", "DBGridEh3", "FromDepotNO ToDepotNO" },
    { "TfrmReceiveCheck", "DBGrid5", "Day ProductText" },
    { "TfrmReceiveCheck_FP", "DBGrid4", "Bills" },
    { "TfrmReceiveCheck_FP", "DBGrid5", "Day ProductText" },
    { "TfrmReceivable_QV", "DBGrid1", "CustomerNO Seq" },
};

// Items that run a command or a dialog of settings rather than open a window with a grid.
const QStringList kNoGrid = { "退出(&X)", "报表模板设计", "系统初始化", "数据库备份", "数据库还原", "压缩和修复数据库", "可用库存调整",
                              "在线升级", "用户手册(&H)", "关于(&A)...", "修改密码", "参数设置", "设置输入法", "数据结转", "导入工资系统" };

bool named(const QString& list, const QString& field)
{
    for (const QString& f : list.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (f.endsWith(QLatin1Char('*')) ? field.startsWith(f.chopped(1), Qt::CaseInsensitive)
                                         : field.compare(f, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool ownColumn(const QString& cls, const QString& grid, const QString& field)
{
    if (named(QLatin1String(kKeys), field))
        return true;
    for (const Own& o : kOwn)
        if (cls == QLatin1String(o.cls) && grid == QLatin1String(o.grid) && named(QLatin1String(o.fields), field))
            return true;
    return false;
}

// The run-time items of the grid's column menu, by field.
QHash<QString, QAction*> menuItems(framework::DBGrid* g)
{
    g->buildColumnMenu();
    QHash<QString, QAction*> items;
    const framework::GridLayout layout = g->currentLayout();
    QMenu* setField = g->columnMenu()->actions().value(0)->menu();
    for (QAction* a : setField->actions()) {
        if (!a->objectName().startsWith(QLatin1String("Tarvo_")))
            continue;
        const int position = a->objectName().mid(6).toInt();
        if (position >= 0 && position < layout.columns.size())
            items.insert(layout.columns.at(position).field.toLower(), a);
    }
    return items;
}

class HiddenColumns : public qtwalk::SiteTest {
protected:
    // Every window with grids, opened one after the other; check runs on
    // each while it is open (its class, its sub-window).
    void eachWindow(const std::function<void(const QString&, QMdiSubWindow*)>& check)
    {
        core::TfrmMain& w = mainWindow();
        QSet<QString> seen;
        auto visit = [&](QMdiSubWindow* sub) {
            sub->showMaximized();
            QApplication::processEvents();
            // Every page once: a page's grid gets its rows when it is shown.
            for (QTabWidget* t : sub->findChildren<QTabWidget*>()) {
                for (int i = 0; i < t->count(); ++i) {
                    t->setCurrentIndex(i);
                    QApplication::processEvents();
                }
                t->setCurrentIndex(0);
                QApplication::processEvents();
            }
            seen.insert(sub->objectName());
            check(sub->objectName(), sub);
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
            EXPECT_TRUE(sub->close());
            QApplication::processEvents();
        };
        for (QAction* menu : w.menuBar()->actions())
            for (QAction* a : menu->menu()->actions()) {
                if (a->isSeparator() || kNoGrid.contains(a->text()))
                    continue;
                QMdiSubWindow* sub = qtwalk::openFromMenu(w, a);
                ASSERT_NE(sub, nullptr) << a->text().toStdString();
                visit(sub);
            }
        // The windows a site switch or a drill-down opens instead.
        const core::WindowRegistry& registry = core::WindowRegistry::instance();
        for (const QString& cls : registry.classNames()) {
            if (seen.contains(cls) || registry.isDialog(cls))
                continue;
            core::WindowRequest r;
            r.className = cls;
            ASSERT_TRUE(dm().openWindow(r)) << cls.toStdString();
            QApplication::processEvents();
            QMdiSubWindow* sub = w.mdiArea()->activeSubWindow();
            ASSERT_NE(sub, nullptr) << cls.toStdString();
            visit(sub);
        }
    }
};

} // namespace

// A hidden column is offered under its caption or is the program's own;
// the columns the windows keep out of sight under a caption are offered
// unticked, and nothing offered bears its field's name.
TEST_F(HiddenColumns, EveryHiddenColumnIsOfferedUnderItsCaptionOrIsTheProgramsOwn)
{
    logIn(core::SystemUserId);
    QStringList unnamed, misnamed;
    QHash<QString, QPair<QString, bool>> offered;   // "class/grid/field" -> caption, ticked
    eachWindow([&](const QString& cls, QMdiSubWindow* sub) {
        for (framework::DBGrid* g : sub->findChildren<framework::DBGrid*>()) {
            if (!g->columnMenuEnabled())
                continue;   // a bill list: its columns are the window's
            framework::DatasetModel* m = g->model();
            const QHash<QString, QAction*> items = menuItems(g);
            for (int c = 0; c < m->columnCount(); ++c) {
                const db::FieldDef* f = m->fieldDef(c);
                if (!f || !g->view()->isColumnHidden(c))
                    continue;
                const QString where = cls + QLatin1Char('/') + g->objectName() + QLatin1Char('/') + f->name;
                if (QAction* a = items.value(f->name.toLower())) {
                    offered.insert(where.toLower(), { a->text(), a->isChecked() });
                    if (a->text().compare(f->name, Qt::CaseInsensitive) == 0)
                        misnamed << where;
                } else if (!ownColumn(cls, g->objectName(), f->name)) {
                    unnamed << where;
                }
            }
        }
    });
    EXPECT_TRUE(unnamed.isEmpty()) << "hidden with no caption, not the program's own: " << unnamed.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(misnamed.isEmpty()) << "offered under the field's name: " << misnamed.join(QStringLiteral(", ")).toStdString();
    for (const Offered& o : kHiddenWithCaption) {
        const QString where = QStringLiteral("%1/%2/%3").arg(QLatin1String(o.cls), QLatin1String(o.grid), QLatin1String(o.field));
        ASSERT_TRUE(offered.contains(where.toLower())) << where.toStdString() << " is not offered";
        EXPECT_EQ(offered.value(where.toLower()).first, QString::fromUtf8(o.caption)) << where.toStdString();
        EXPECT_FALSE(offered.value(where.toLower()).second) << where.toStdString() << " is ticked";
    }
    EXPECT_EQ(prompter.messages().size(), 0) << prompter.messageTexts().join(QLatin1Char('|')).toStdString();
}

// The item of a column the window keeps out of sight shows it, titled by
// its caption, and takes it away again.
TEST_F(HiddenColumns, TheMenuItemOfAHiddenColumnShowsItUnderItsCaption)
{
    logIn(core::SystemUserId);
    QSet<QString> tried;
    eachWindow([&](const QString& cls, QMdiSubWindow* sub) {
        for (const Offered& o : kHiddenWithCaption) {
            if (cls != QLatin1String(o.cls))
                continue;
            SCOPED_TRACE(QStringLiteral("%1/%2/%3").arg(cls, QLatin1String(o.grid), QLatin1String(o.field)).toStdString());
            auto* g = sub->findChild<framework::DBGrid*>(QLatin1String(o.grid));
            ASSERT_NE(g, nullptr);
            const int column = g->model()->columnOf(QLatin1String(o.field));
            ASSERT_GE(column, 0);
            ASSERT_TRUE(g->view()->isColumnHidden(column));
            QAction* item = menuItems(g).value(QString::fromLatin1(o.field).toLower());
            ASSERT_NE(item, nullptr);
            item->trigger();
            QApplication::processEvents();
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
            EXPECT_FALSE(g->view()->isColumnHidden(column));
            EXPECT_EQ(g->model()->headerData(column, Qt::Horizontal).toString(), QString::fromUtf8(o.caption));
            EXPECT_TRUE(menuItems(g).value(QString::fromLatin1(o.field).toLower())->isChecked());
            menuItems(g).value(QString::fromLatin1(o.field).toLower())->trigger();
            QApplication::processEvents();
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
            EXPECT_TRUE(g->view()->isColumnHidden(column));
            tried.insert(QString::fromLatin1(o.cls) + QLatin1Char('/') + QLatin1String(o.field));
        }
    });
    EXPECT_EQ(tried.size(), int(std::size(kHiddenWithCaption)));
}
