// The stock windows as the main window opens them (registered by class),
// offscreen: a query, the period summary, the movement pages, the
// settlement dialog and a stock picker.

#include "fixtures/PrintCapture.h"
#include "fixtures/ScreenTexts.h"
#include "fixtures/StockLedger.h"

#include "core/ui/WindowRegistry.h"
#include "framework/ui/DBGrid.h"
#include "framework/ui/ListViews.h"
#include "framework/ui/PickerViews.h"
#include "materials/StockPickers.h"
#include "materials/ui/RegisterWindows.h"
#include "materials/ui/StockViews.h"

#include <QApplication>
#include <algorithm>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>
#include <memory>

using namespace stocktest;
using materials::OutgoingKind;

namespace {

// Opens the stock windows by class name through the window registry, triggers their buttons by
// name and checks the datasets, grids and captured print reports that come out. Before each
// fixture test the constructor fills a ledger with one depot, one material and one receipt of 10,
// and registers the windows. A test then calls open(), casts the result to the view class it
// needs, runs the query and only afterwards prints. Printing tests keep a PrintCapture alive from
// before bbPrint until the last check on the report. The final test stands outside the fixture and
// repeats this set-up for a ledger with sizes.
struct Windows : ::testing::Test {
    Ledger l;
    core::WindowRegistry registry;
    Windows()
    {
        // Must run before open() or isRegistered(), which both look classes up in this registry.
        // The registry is a member, so no registration carries over from another test.
        materials::ui::registerWindows(registry);
        l.depot(QStringLiteral("A"));
        l.goods(1, QStringLiteral("M001"), QStringLiteral("牛皮"), 2.0);
        // This single receipt is what the row counts rest on: the stock query expects one row from
        // it, and page 0 of the movement report one record.
        l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), QDate(2024, 3, 18), { { 1, 10, {}, 2.0 } });
        grantModuleRights(341);
        grantModuleRights(343);
        grantModuleRights(344);
    }
    // Adds one rights row for each role that Popedom lists for user u1. If u1 had no role there,
    // the INSERT ... SELECT would add nothing and raise no error, so a wrong user name would only
    // show up later in the windows.
    void grantModuleRights(int module)
    {
        l.conn().exec(QStringLiteral("INSERT INTO RolePopedomSet (RoleID, ModuleNO, MainID, IsBrowse, Popedom) SELECT RoleID, %1, 1, 1, '11111' FROM Popedom WHERE UserId = 'u1'")
                          .arg(module));
    }
    // The caller owns the window. Held in a local of the test body, it is destroyed before the
    // fixture's ledger and registry, which it was created from.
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
    // Both conditions matter: open() goes through createChild, so these classes have to be
    // registered as child windows and not as dialogs. The class name is streamed so that a failure
    // tells which one it was.
    for (const char* c : { "TfrmGoodsStock", "TfrmGoodsStockKY", "TfrmGoodsStockItem", "TfrmGoodsJXC", "TfrmGoodsStockMX",
                           "TfrmGoodsStockHZ" })
        EXPECT_TRUE(registry.isRegistered(QLatin1String(c)) && !registry.isDialog(QLatin1String(c))) << c;
    EXPECT_TRUE(registry.isDialog(QStringLiteral("TfrmSettle")));
}

TEST_F(Windows, StockQueryOpensEmptyAndFindsOnQuery)
{
    auto w = open("TfrmGoodsStock");
    // qobject_cast gives null for a widget of another class as well as for no widget at all, so
    // the one assertion below covers both before view is used.
    auto* view = qobject_cast<framework::FBase1View*>(w.get());
    ASSERT_TRUE(view);
    view->show();
    // The ledger already holds stock, so 0 rows here against 1 row after bbFind shows that the
    // query fetches the data and not the opening.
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
    // The closing quantity's number stands beside its operator, not alone on a row of its own.
    QWidget* op = view->filterEditor(QStringLiteral("EOp"));
    // Both editors are asserted before their positions are compared, since a filter name the
    // window doesn't know would leave nothing to measure.
    QWidget* qty = view->filterEditor(QStringLiteral("EQty"));
    ASSERT_TRUE(op && qty);
    // The centres are mapped into the view's coordinates because the two editors need not share a
    // parent. The 4 pixels leave room for editors of slightly different height on the same row.
    EXPECT_NEAR(qty->mapTo(view, qty->rect().center()).y(), op->mapTo(view, op->rect().center()).y(), 4);
    EXPECT_GT(qty->mapTo(view, QPoint()).x(), op->mapTo(view, QPoint()).x());
    // Here the dataset is not even active before the query, a stricter check than the stock
    // query's empty record count.
    EXPECT_FALSE(view->grid()->dataset()->active());
    EXPECT_TRUE(view->trigger(QStringLiteral("bbFilter")));
    EXPECT_TRUE(view->grid()->dataset()->active());

    // Printed: the two-level titles on two lines as the grid shows them, the
    // total row named.
    testsupport::PrintCapture out;
    ASSERT_TRUE(view->trigger(QStringLiteral("bbPrint")));
    // Asserted, not just expected: back() below is undefined on an empty list.
    ASSERT_EQ(out.shown.size(), 1u);
    out.keepPdf(QStringLiteral("物料库存汇总表"));
    // A reference into the capture, so it is valid only while out lives and nothing more is
    // printed into it.
    const printing::PreparedReport& r = out.shown.back();
    const QStringList titles = r.rowTexts(0, printing::BandType::ColumnHeader);
    EXPECT_TRUE(titles.contains(QStringLiteral("期初\n数量"))) << titles.join(u' ').toStdString();
    EXPECT_TRUE(titles.contains(QStringLiteral("期末\n金额"))) << titles.join(u' ').toStdString();
    // The two levels of a title have to be split by a line break, and no title may still carry a
    // bar.
    EXPECT_FALSE(titles.join(u' ').contains(u'|')) << titles.join(u' ').toStdString();
    EXPECT_TRUE(r.rowTexts(0, printing::BandType::ReportSummary).contains(QStringLiteral("合计")));
    // The title cells stand as high as the two lines need, all alike.
    double high = 0;
    // The first pass finds the tallest title cell, the second holds each cell to exactly that
    // height.
    for (const printing::PreparedItem* i : r.texts(0, printing::BandType::ColumnHeader))
        high = std::max(high, i->rect.height());
    for (const printing::PreparedItem* i : r.texts(0, printing::BandType::ColumnHeader))
        EXPECT_EQ(i->rect.height(), high) << i->text.toStdString();
    // high starts at 0, so this also fails when the band has no title cells, a case in which the
    // loop above checks nothing.
    EXPECT_GT(high, 30);
}

TEST_F(Windows, MovementReportShowsFourPages)
{
    auto w = open("TfrmGoodsStockMX");
    auto* view = qobject_cast<materials::ui::MovementReportView*>(w.get());
    ASSERT_TRUE(view);
    view->show();
    // Asserted because the checks below address pages by index, up to 2.
    ASSERT_EQ(view->pages()->count(), 4);
    EXPECT_EQ(view->pages()->tabText(2), QStringLiteral("盘点盈亏账"));
    EXPECT_TRUE(view->trigger(QStringLiteral("bbFind")));
    db::Dataset& receipts = view->form().page(0);
    EXPECT_EQ(receipts.recordCount(), 1);   // the receipt of two days ago, inside the default period
    EXPECT_EQ(receipts.field(QStringLiteral("Create_Date")).label(), QStringLiteral("入库日期"));
    // The field stays in the dataset and is merely hidden, so code can still read the key from it.
    EXPECT_FALSE(receipts.field(QStringLiteral("GoodsNO")).visible);
    view->pages()->setCurrentIndex(2);
    // Switching the tab has to move the form's own page index along, as the form keeps its pages
    // separately from the tab widget.
    EXPECT_EQ(view->form().pageIndex(), 2);
    EXPECT_FALSE(view->filterEditor(QStringLiteral("cbState"))->isEnabled());
}

// Each page of the movement reports shows and prints its own rows, columns
// and total row, the summary under titles of its own.
TEST_F(Windows, MovementReportsPrintThePageShown)
{
    // These two movements add to the fixture's receipt, giving each page one row with a figure of
    // its own: 10 received, 3 issued, and for the stock taking 8 - 10 = -2.
    l.outgoing(OutgoingKind::Issue, QStringLiteral("A"), QDate(2024, 3, 19), { { 1, 3, {}, 2.0 } }, false, {}, 1);
    l.stockTaking(QStringLiteral("P1"), QStringLiteral("A"), QDate(2024, 3, 19), { { 1, 8, {}, 10, {}, 3, 30 } });
    // The fixture doesn't grant this module. This is also the one fixture test that opens
    // TfrmGoodsStockHZ.
    grantModuleRights(345);
    // partner is simply a heading expected on the printed page; the stock-taking cases use a date
    // or a material name there. quantity is text but is compared as a number.
    struct Case {
        const char* window;
        int page;
        QString title, partner, quantity;
    };
    const Case cases[] = {
        { "TfrmGoodsStockMX", 0, QStringLiteral("物料入库明细"), QStringLiteral("供应商名称"), QStringLiteral("10") },
        { "TfrmGoodsStockMX", 1, QStringLiteral("物料出库明细"), QStringLiteral("领料部门"), QStringLiteral("3") },
        { "TfrmGoodsStockMX", 2, QStringLiteral("物料盘点盈亏明细"), QStringLiteral("日期"), QStringLiteral("-2") },
        { "TfrmGoodsStockHZ", 1, QStringLiteral("物料出库汇总"), QStringLiteral("领料部门"), QStringLiteral("3") },
        { "TfrmGoodsStockHZ", 2, QStringLiteral("物料盘点盈亏汇总"), QStringLiteral("物料名称"), QStringLiteral("-2") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.window) + " page " + std::to_string(c.page));
        // A new window for each case keeps the page and filters of one case from reaching the
        // next.
        auto w = open(c.window);
        auto* view = qobject_cast<materials::ui::MovementReportView*>(w.get());
        ASSERT_TRUE(view);
        view->show();
        // The page is chosen before bbFind, so the query and the print that follow both concern
        // the page on show.
        view->pages()->setCurrentIndex(c.page);
        ASSERT_TRUE(view->trigger(QStringLiteral("bbFind")));
        // The grid of the page: labelled columns, key columns hidden, the total row.
        auto* grid = qobject_cast<framework::DBGrid*>(view->pages()->currentWidget());
        ASSERT_TRUE(grid);
        QStringList shown;
        for (const auto& col : grid->currentLayout().columns)
            if (col.visible)
                shown << col.field;
        // Compared without regard to case, so a key column can't slip through under another
        // spelling of its name.
        EXPECT_FALSE(shown.contains(QStringLiteral("DepotNO"), Qt::CaseInsensitive)) << shown.join(u',').toStdString();
        EXPECT_FALSE(shown.contains(QStringLiteral("GoodsNO"), Qt::CaseInsensitive)) << shown.join(u',').toStdString();
        EXPECT_EQ(grid->footers().size(), 3);

        testsupport::PrintCapture out;
        ASSERT_TRUE(view->trigger(QStringLiteral("bbPrint")));
        ASSERT_EQ(out.shown.size(), 1u);
        out.keepPdf(c.title);
        const printing::PreparedReport& r = out.shown.back();
        EXPECT_EQ(r.title, c.title);
        EXPECT_TRUE(r.rowTexts(0, printing::BandType::PageHeader).join(u' ').contains(c.title));
        const QStringList heads = r.rowTexts(0, printing::BandType::ColumnHeader);
        EXPECT_TRUE(heads.contains(c.partner)) << heads.join(u'|').toStdString();
        EXPECT_FALSE(heads.contains(QStringLiteral("DepotNO"))) << heads.join(u'|').toStdString();
        const QStringList row = r.rowTexts(0, printing::BandType::MasterData, 0);
        // Comparing as numbers lets 10 match 10.00. Text that is no number converts to 0, which
        // can't match by accident because no case expects 0.
        EXPECT_TRUE(std::any_of(row.begin(), row.end(), [&](const QString& t) { return !t.isEmpty() && t.toDouble() == c.quantity.toDouble(); }))
            << row.join(u'|').toStdString();
        EXPECT_TRUE(testsupport::rawTitles(*view).isEmpty()) << testsupport::rawTitles(*view).join(u',').toStdString();
        // Row index 1 is the second row; its being empty proves that the page printed just one.
        EXPECT_TRUE(r.rowTexts(0, printing::BandType::MasterData, 1).isEmpty());
        EXPECT_TRUE(r.rowTexts(0, printing::BandType::ReportSummary).contains(QStringLiteral("合计")));
    }
}

TEST_F(Windows, SettlementDialogOpensIdle)
{
    // Built directly because the class is registered as a dialog and open() only creates child
    // windows. form is declared first, so it outlives the dialog that refers to it.
    materials::TfrmSettle form(l.dm());
    materials::ui::SettleDialog dialog(form);
    dialog.show();
    EXPECT_EQ(dialog.exitButton()->text(), QStringLiteral("退出"));
    EXPECT_TRUE(dialog.runButton()->isEnabled());
}

// Sizes left empty on the window are left empty on paper: 物料库存查询 with
// 10 pairs in size 38 and 0 in 39 prints 38's 10 and a blank 39, and a
// supplier number in the receipts summary (物料出入库汇总) reads four digits
// wide on the window and on paper.
TEST(StockPrints, SizeCellsBlankOnTheWindowAreBlankInPrintAndSupplierNumbersAreFourDigitsWide)
{
    Ledger l(true);
    core::WindowRegistry registry;
    materials::ui::registerWindows(registry);
    l.depot(QStringLiteral("A"));
    l.goods(1, QStringLiteral("M001"), QStringLiteral("牛皮"), 2.0);
    // Dated by the ledger's own clock, so the receipt falls on the day the windows take as today.
    // Size 39 is given as an explicit 0, since the point is that a stored 0 reads as blank.
    l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), l.dm().clk().today(), { { 1, 10, { { QStringLiteral("S38"), 10 }, { QStringLiteral("S39"), 0 } }, 2.0 } });
    // Without a WHERE this touches every receipt, here the one above. The number 1 is short enough
    // to show the padding to 0001.
    l.conn().exec(QStringLiteral("UPDATE GoodsIN_Master SET ProviderNO = 1"));
    for (int module : { 341, 345 })
        l.conn().exec(QStringLiteral("INSERT INTO RolePopedomSet (RoleID, ModuleNO, MainID, IsBrowse, Popedom) SELECT RoleID, %1, 1, 1,"
                                     " '11111' FROM Popedom WHERE UserId = 'u1'")
                          .arg(module));
    auto open = [&](const char* className) {
        core::WindowRequest r;
        r.className = QLatin1String(className);
        return std::unique_ptr<QWidget>(registry.createChild(l.dm(), r));
    };
    // A printed row's cell under the column titled title.
    auto printedCell = [](const printing::PreparedReport& r, const QString& title) {
        // Cells carry no column name, so a cell is matched by position: it belongs to the heading
        // whose horizontal centre lies within 1 unit of its own, and only row 0 is searched.
        const auto heads = r.texts(0, printing::BandType::ColumnHeader);
        const auto cells = r.texts(0, printing::BandType::MasterData);
        for (const printing::PreparedItem* h : heads)
            if (h->text == title)
                for (const printing::PreparedItem* c : cells)
                    if (c->row == 0 && std::abs(c->rect.center().x() - h->rect.center().x()) < 1)
                        return c->text;
        // A visible marker instead of an empty string, so that a column not found can't pass the
        // check for a blank cell.
        return QStringLiteral("<no such column>");
    };
    {
        SCOPED_TRACE("物料库存查询");
        auto w = open("TfrmGoodsStock");
        auto* view = qobject_cast<framework::FBase1View*>(w.get());
        ASSERT_TRUE(view);
        view->show();
        ASSERT_TRUE(view->trigger(QStringLiteral("bbFind")));
        db::Dataset& ds = *view->grid()->dataset();
        ASSERT_EQ(ds.recordCount(), 1);
        // Checks the text shown, not the stored value. The print is meant to agree with the
        // window, so the window's side is settled first.
        EXPECT_EQ(ds.displayText(0, ds.fieldIndex(QStringLiteral("S39"))), QString()) << "the window leaves 39 blank";
        testsupport::PrintCapture out;
        ASSERT_TRUE(view->trigger(QStringLiteral("bbPrint")));
        ASSERT_EQ(out.shown.size(), 1u);
        out.keepPdf(QStringLiteral("物料库存查询-尺码"));
        // Finding 10 under 38 also shows that the lookup works on this report, which gives the
        // blank under 39 its meaning.
        EXPECT_EQ(printedCell(out.shown.back(), QStringLiteral("38")), QStringLiteral("10"));
        EXPECT_EQ(printedCell(out.shown.back(), QStringLiteral("39")), QString());
    }
    {
        SCOPED_TRACE("物料出入库汇总");
        auto w = open("TfrmGoodsStockHZ");
        auto* view = qobject_cast<materials::ui::MovementReportView*>(w.get());
        ASSERT_TRUE(view);
        view->show();
        view->pages()->setCurrentIndex(0);
        ASSERT_TRUE(view->trigger(QStringLiteral("bbFind")));
        db::Dataset& ds = view->form().page(0);
        ASSERT_EQ(ds.recordCount(), 1);
        EXPECT_EQ(ds.displayText(0, ds.fieldIndex(QStringLiteral("ProviderNO"))), QStringLiteral("0001"));
        testsupport::PrintCapture out;
        ASSERT_TRUE(view->trigger(QStringLiteral("bbPrint")));
        ASSERT_EQ(out.shown.size(), 1u);
        out.keepPdf(QStringLiteral("物料入库汇总-供应商编号"));
        EXPECT_EQ(printedCell(out.shown.back(), QStringLiteral("供应商编号")), QStringLiteral("0001"));
    }
}
