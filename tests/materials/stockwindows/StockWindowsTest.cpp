// The stock windows as the main window opens them (registered by class),
// offscreen: a query, the period summary, the movement pages, the
// settlement dialog and a stock picker.

#include "fixtures/StockLedger.h"

#include "core/ui/WindowRegistry.h"
#include "framework/ui/DBGrid.h"
#include "framework/ui/ListViews.h"
#include "framework/ui/PickerViews.h"
#include "materials/StockPickers.h"
#include "materials/ui/RegisterWindows.h"
#include "materials/ui/StockViews.h"

#include <QApplication>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>
#include <memory>

using namespace stocktest;

namespace {

struct Windows : ::testing::Test {
    Ledger l;
    core::WindowRegistry registry;
    Windows()
    {
        materials::ui::registerWindows(registry);
        l.depot(QStringLiteral("A"));
        l.goods(1, QStringLiteral("M001"), QStringLiteral("牛皮"), 2.0);
        l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), QDate(2024, 3, 18), { { 1, 10, {}, 2.0 } });
        grantModuleRights(341);
        grantModuleRights(343);
        grantModuleRights(344);
    }
    void grantModuleRights(int module)
    {
        l.conn().exec(QStringLiteral("INSERT INTO RolePopedomSet (RoleID, ModuleNO, MainID, IsBrowse, Popedom) SELECT RoleID, %1, 1, 1, '11111' FROM Popedom WHERE UserId = 'u1'")
                          .arg(module));
    }
    std::unique_ptr<QWidget> open(const char* className)
    {
        core::WindowRequest r;
        r.className = QLatin1String(className);
        return std::unique_ptr<QWidget>(registry.createChild(l.dm(), r));
    }
};

} // namespace

TEST_F(Windows, EveryStockWindowIsRegisteredByClass)
{
    for (const char* c : { "TfrmGoodsStock", "TfrmGoodsStockKY", "TfrmGoodsStockItem", "TfrmGoodsJXC", "TfrmGoodsStockMX",
                           "TfrmGoodsStockHZ" })
        EXPECT_TRUE(registry.isRegistered(QLatin1String(c)) && !registry.isDialog(QLatin1String(c))) << c;
    EXPECT_TRUE(registry.isDialog(QStringLiteral("TfrmSettle")));
}

TEST_F(Windows, StockQueryOpensEmptyAndFindsOnQuery)
{
    auto w = open("TfrmGoodsStock");
    auto* view = qobject_cast<framework::FBase1View*>(w.get());
    ASSERT_TRUE(view);
    view->show();
    EXPECT_EQ(view->grid()->dataset()->recordCount(), 0);
    // The query runs with the dates the window set when it opened (today), not
    // whatever the date editors held before.
    EXPECT_TRUE(view->trigger(QStringLiteral("bbFind")));
    EXPECT_TRUE(view->grid()->dataset()->active());
    EXPECT_EQ(view->grid()->dataset()->recordCount(), 1);
}

TEST_F(Windows, PeriodSummaryRunsOnQueryOnly)
{
    auto w = open("TfrmGoodsJXC");
    auto* view = qobject_cast<framework::FBase1View*>(w.get());
    ASSERT_TRUE(view);
    view->show();
    EXPECT_FALSE(view->grid()->dataset()->active());
    EXPECT_TRUE(view->trigger(QStringLiteral("bbFilter")));
    EXPECT_TRUE(view->grid()->dataset()->active());
}

TEST_F(Windows, MovementReportShowsFourPages)
{
    auto w = open("TfrmGoodsStockMX");
    auto* view = qobject_cast<materials::ui::MovementReportView*>(w.get());
    ASSERT_TRUE(view);
    view->show();
    ASSERT_EQ(view->pages()->count(), 4);
    EXPECT_EQ(view->pages()->tabText(2), QStringLiteral("盘点盈亏账"));
    EXPECT_TRUE(view->trigger(QStringLiteral("bbFind")));
    db::Dataset& receipts = view->form().page(0);
    EXPECT_EQ(receipts.recordCount(), 1);   // the receipt of two days ago, inside the default period
    EXPECT_EQ(receipts.field(QStringLiteral("Create_Date")).label(), QStringLiteral("入库日期"));
    EXPECT_FALSE(receipts.field(QStringLiteral("GoodsNO")).visible);
    view->pages()->setCurrentIndex(2);
    EXPECT_EQ(view->form().pageIndex(), 2);
    EXPECT_FALSE(view->filterEditor(QStringLiteral("cbState"))->isEnabled());
}

TEST_F(Windows, SettlementDialogOpensIdle)
{
    materials::TfrmSettle form(l.dm());
    materials::ui::SettleDialog dialog(form);
    dialog.show();
    EXPECT_EQ(dialog.exitButton()->text(), QStringLiteral("退出"));
    EXPECT_TRUE(dialog.runButton()->isEnabled());
}
