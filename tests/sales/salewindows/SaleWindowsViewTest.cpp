// The direct delivery note, the returns register and the delivery tracking
// in their generic windows, offscreen: what the user sees of a saved bill,
// of the two-level titles and of the overdue colours. With ERP_SHOT_DIR set
// each window is saved there as a picture.

#include "SaleWindowsFixture.h"
#include "framework/ui/Base2View.h"
#include "framework/ui/DBGrid.h"
#include "framework/ui/DatasetModel.h"
#include "framework/ui/ListViews.h"
#include "sales/ReSale.h"
#include "sales/SaleCK.h"
#include "sales/SaleTrack.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QTabWidget>
#include <QTableView>
#include <functional>

namespace {

// Helpers for looking at a window as the user does: a picture of it, and a column found by its
// title.
class SaleWindowsViewTest : public testsupport::SaleWindowsTest {
protected:
    static void shot(QWidget& w, const char* name)
    {
        // Lets pending layout and painting finish, so the picture shows the window's final state.
        QApplication::processEvents();
        if (!qEnvironmentVariableIsEmpty("ERP_SHOT_DIR"))
            w.grab().save(qEnvironmentVariable("ERP_SHOT_DIR") + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
    }
    // Matches the start of the title, so "报废" also finds a title that goes on to a second line.
    // The first match wins, and -1 means no column has it.
    static int columnOf(QAbstractItemModel* m, const QString& title)
    {
        for (int c = 0; c < m->columnCount(); ++c)
            if (m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().startsWith(title))
                return c;
        return -1;
    }
};

// Types a bill through the real toolbar actions and datasets, then checks the stored row rather
// than the window.
TEST_F(SaleWindowsViewTest, DirectDeliveryBillIsTypedAndSaved)
{
    // With weight in use the amount is quantity times weight times price, which is what the
    // FactMoney check below relies on.
    dm().sys.isUseWeight = true;
    dm().sys.iRebateType = 1;
    // The contact is set only on the customer, so finding it on the saved bill shows that typing
    // part of the name picked customer 1 and filled in the details.
    conn().exec("UPDATE Customers SET Addr = '广州市白云区', Linkman = '陈生' WHERE CustomerNO = 1");
    auto* form = new sales::TfrmSaleCK(dm());
    framework::Base2View view(form);
    view.resize(1200, 700);
    view.show();
    QApplication::processEvents();
    form->FormActivate();
    view.toolAction(QStringLiteral("bbAddList"))->trigger();
    QApplication::processEvents();
    form->AdoMaster.setValue("BillNO", "Z0001");
    form->AdoMaster.setValue("IsUseSize", 0);
    form->AdoMaster.setValue("Customer", "华南");
    form->AdoItem.append();
    for (const auto& [field, value] : { std::pair<const char*, QVariant>{ "ProductNO", "A100" }, { "Unit", "双" }, { "Qty", 3 },
                                        { "Weight", 2 }, { "Price", 5 } })
        form->AdoItem.setValue(QLatin1String(field), value);
    form->AdoItem.post();
    view.toolAction(QStringLiteral("bbSave"))->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(form->editing());
    // 3 pairs of weight 2 at price 5 make 30; without the weight it would be 15.
    EXPECT_EQ(count("SELECT COUNT(*) FROM Sale_Master WHERE BillNO = 'Z0001' AND FactMoney = 30 AND Linkman = '陈生'"), 1);
    shot(view, "direct-delivery");
    view.close();
}

TEST_F(SaleWindowsViewTest, ReturnsShowTheirGroupTitlesOnTwoLines)
{
    // These columns are hidden unless the site switches them on, and the settings are taken when
    // the register opens, so the rows must be there before the form is made.
    conn().exec("INSERT INTO FieldConfig (TableName, FieldName, Visible) VALUES ('ReSale', 'bfQty', 1), ('ReSale', 'bfQty1', 1),"
                " ('ReSale', 'cfQty', 1), ('ReSale', 'kyMoney', 1)");
    conn().exec("INSERT INTO ReSale (Create_Date, CustomerNO, Customer, ProductNO, Unit, Qty, bfQty, bfQty1, cfQty, Price)"
                " VALUES ('2024-03-02 00:00:00', 1, '华南鞋业', 'A100', '双', 10, 3, 1, 6, 5)");
    auto* form = new sales::TfrmReSale(dm());
    auto* view = new framework::Base1View(form);
    // Closing must not delete the view, because the test deletes it itself at the end.
    view->setAttribute(Qt::WA_DeleteOnClose, false);
    view->resize(1200, 500);
    view->show();
    QApplication::processEvents();
    QAbstractItemModel* m = view->grid()->model();
    ASSERT_EQ(m->rowCount(), 1);
    const int c = columnOf(m, QStringLiteral("报废"));
    ASSERT_GE(c, 0);
    // The field's label is "报废|泡疤点印缺"; the bar becomes a line break in the header.
    EXPECT_EQ(m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("报废\n泡疤点印缺"));
    shot(*view, "sales-returns");
    delete view;
}

// Four orders aged 20, 10, 30 and 2 days against limits of 7 and 15 days. The one aged 30 days is
// fully delivered, so its age must not colour it.
TEST_F(SaleWindowsViewTest, TrackingPaintsOverdueOpenLines)
{
    dm().sys.TrackDays1 = 7;
    dm().sys.TrackDays2 = 15;
    const QDateTime now = db.clock.now();
    insertOrder("L1", "D1", 1, { { "A100", 10, 5 } }, 0, now.addDays(-20));
    insertOrder("L2", "D2", 2, { { "B200", 10, 5 } }, 0, now.addDays(-10));
    const QList<int> done = insertOrder("L3", "D3", 1, { { "A100", 5, 5 } }, 0, now.addDays(-30));
    insertOrder("L4", "D4", 2, { { "B200", 8, 5 } }, 0, now.addDays(-2));
    insertUse("Sale_Detail", done[0], 5);
    auto* form = new sales::TfrmSaleTrack(dm());
    auto* view = new framework::FBase1View(form);
    view->setAttribute(Qt::WA_DeleteOnClose, false);
    view->resize(1200, 500);
    view->show();
    QApplication::processEvents();
    // Lifts the order date limit; otherwise the older orders could be left out of the list.
    form->filters[0].text = "0";
    ASSERT_TRUE(form->runTool("bbFind"));
    QApplication::processEvents();
    QAbstractItemModel* m = view->grid()->model();
    ASSERT_EQ(m->rowCount(), 4);
    // Rows come oldest order first: L3 is complete and stays plain, L1 at 20 days has the second
    // colour, L2 at 10 days the first, and L4 at 2 days none.
    const QVariant expected[] = { QVariant(), QVariant(QColor(255, 51, 102)), QVariant(QColor(255, 205, 49)), QVariant() };
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(m->data(m->index(r, 1), Qt::BackgroundRole), expected[r]) << r;
    shot(*view, "delivery-tracking");
    delete view;
}

// The summary tab of both trackers sums as the line tab does: "合计" under
// the model, the quantities and the sizes that hold quantities; the other
// size columns are out of sight.
TEST_F(SaleWindowsViewTest, TrackingSummaryTabHasItsTotalsRow)
{
    // Must be set before the window is built, as the summary tab is there only when the site uses
    // it.
    dm().sys.isUseTrackHZ = true;
    // Two lines of A100 and one of B200 for the same customer, so the summary has two rows.
    const QList<int> o = insertOrder("L1", "D1", 1,
                                     { { "A100", 10, 5, { { "Size38", 4 }, { "Size39", 6 } } },
                                       { "A100", 20, 5, { { "Size38", 10 }, { "Size39", 10 } } },
                                       { "B200", 6, 5, { { "Size39", 6 } } } });
    // The same line gets an equal delivery and stock-out. Each tracker counts only its own kind,
    // so both must show 4, not 8, and one set of expected sums serves both.
    insertUse("Sale_Detail", o[0], 4, { { "Size38", 4 } }, "S1");
    insertUse("SaleOut_Detail", o[0], 4, { { "Size38", 4 } }, "S2");
    conn().exec("INSERT INTO OrderRepeal (ProductID, CustomerNO, Qty) VALUES (:p, 1, 3)", { { "p", o[1] } });
    // Makes either tracker behind their common base, so that one loop body checks both windows.
    struct Case {
        const char* window;
        std::function<sales::TfrmSaleTracker*(core::TDM&)> make;
    };
    const Case cases[] = {
        { "delivery tracking", [](core::TDM& d) -> sales::TfrmSaleTracker* { return new sales::TfrmSaleTrack(d); } },
        { "stock-out tracking", [](core::TDM& d) -> sales::TfrmSaleTracker* { return new sales::TfrmSaleOutTrack(d); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        sales::TfrmSaleTracker* form = c.make(dm());
        auto* view = new framework::FBase1View(form);
        view->setAttribute(Qt::WA_DeleteOnClose, false);
        view->resize(1200, 500);
        view->show();
        QApplication::processEvents();
        ASSERT_NE(view->pages(), nullptr);
        // Brings the summary to the front before 查询 runs, since its rows are in AdoItem1 and its
        // grid is the second one.
        view->pages()->setCurrentIndex(1);
        QApplication::processEvents();
        form->filters[0].text = "0";
        ASSERT_TRUE(form->runTool(QStringLiteral("bbFind")));
        QApplication::processEvents();
        framework::DBGrid* grid = view->secondGrid();
        ASSERT_EQ(form->AdoItem1.recordCount(), 2);
        EXPECT_EQ(grid->footerText(QStringLiteral("ProductNO")), QStringLiteral("合计"));
        // Ordered 10 + 20 + 6 = 36, less 3 cancelled and 4 delivered, leaves 29. The sizes show
        // what is left too: 38 has 4 + 10 - 4 = 10, and 39 has 6 + 10 + 6 = 22.
        const std::pair<const char*, double> sums[] = { { "Qty", 36 },    { "RQty", 3 },    { "AQty", 4 },
                                                        { "SQty", 29 },   { "Size38", 10 }, { "Size39", 22 } };
        for (const auto& [field, sum] : sums)
            EXPECT_EQ(grid->footerText(QLatin1String(field)).toDouble(), sum) << field;
        QAbstractItemModel* m = grid->model();
        // A column may be in the model and still be hidden in the grid, so both are asked. The
        // test for -1 comes first and keeps an unknown column from reaching the view.
        auto shown = [&](const QString& title) {
            const int col = columnOf(m, title);
            return col >= 0 && !grid->view()->isColumnHidden(col);
        };
        EXPECT_TRUE(shown(QStringLiteral("38")));
        EXPECT_TRUE(shown(QStringLiteral("39")));
        // No order line holds a quantity in size 40.
        EXPECT_FALSE(shown(QStringLiteral("40")));
        shot(*view, "delivery-tracking-summary");
        delete view;
    }
}

} // namespace
