// The finance windows on screen (offscreen): the reconciliation view changes
// tab and settles a range marked with the mouse; the voucher list shows.

#include "finance/MoneyVouchers.h"
#include "finance/PayoutCheck.h"
#include "finance/ReceiveCheck.h"
#include "finance/ReceiveCheckFP.h"
#include "finance/ui/ReconcileView.h"
#include "fixtures/FinanceDb.h"
#include "framework/GetBase1.h"
#include "framework/ui/DBGrid.h"
#include "framework/ui/DatasetModel.h"
#include "framework/ui/ListViews.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTableView>

namespace {

class FinanceViewsTest : public testsupport::FinanceTest {
protected:
    // Saves a picture when ERP_SHOT_DIR is set and does nothing otherwise. QPixmap::save() does
    // not create the directory, and its result is ignored, so a failed picture does not fail the
    // test.
    void shot(QWidget* view, const QString& name)
    {
        if (!qEnvironmentVariableIsEmpty("ERP_SHOT_DIR"))
            view->grab().save(qEnvironmentVariable("ERP_SHOT_DIR") + QLatin1Char('/') + name);
    }
    // A cell of the first shown column after the first.
    QRect cell(QTableView* table, int row)
    {
        // Hidden columns have to be skipped because their rectangle is empty and an event aimed at
        // its centre would miss the row. The search stops at the column count.
        int column = 1;
        while (column < table->model()->columnCount() && table->isColumnHidden(column))
            ++column;
        return table->visualRect(table->model()->index(row, column));
    }
    // Sends one half of a click. A range is marked by a press on one row followed by a release on
    // another, so the caller makes two calls.
    void click(QTableView* table, int row, QEvent::Type type)
    {
        const QRect r = cell(table, row);
        // For a release, Qt reports the button as the cause of the event but no longer among those
        // held down, hence Qt::NoButton.
        QMouseEvent e(type, QPointF(r.center()), table->viewport()->mapToGlobal(QPointF(r.center())), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        // An item view receives its mouse events through the viewport. sendEvent() delivers at
        // once, so the form's range can be checked right after the call.
        QApplication::sendEvent(table->viewport(), &e);
    }
};

TEST_F(FinanceViewsTest, ReconciliationChangesTabAndSettlesAMarkedRange)
{
    db.clock.set(QDateTime(QDate(2024, 3, 15), QTime(10, 0)));
    // Bills S1 to S4 are delivered on 1 to 4 February, one line each, so the list position of a
    // bill matches its number.
    for (int i = 1; i <= 4; ++i) {
        const QString listNO = QStringLiteral("S%1").arg(i);
        conn().exec(QStringLiteral("INSERT INTO Sale_Master (ListNO, BillNO, State, CustomerNO, Place, Create_Date) "
                                   "VALUES (:l, :b, 1, 1, '广州', :d)"),
                    { { QStringLiteral("l"), listNO }, { QStringLiteral("b"), QStringLiteral("FH-") + listNO },
                      { QStringLiteral("d"), QStringLiteral("2024-02-0%1 09:00:00").arg(i) } });
        conn().exec(QStringLiteral("INSERT INTO Sale_Item (ListNO, ProductNO, Unit, Qty, Price, FactPrice) "
                                   "VALUES (:l, 'A100', '双', :q, 25, 24)"),
                    { { QStringLiteral("l"), listNO }, { QStringLiteral("q"), i * 10 } });
    }
    auto* form = new finance::TfrmReceiveCheck(dm());
    auto* view = new finance::ui::ReconcileView(form);
    view->resize(1200, 600);
    view->show();
    // Lets the work queued by showing the window finish before rows are counted.
    QApplication::processEvents();
    ASSERT_EQ(form->AdoMaster.recordCount(), 4);
    view->pages()->setCurrentIndex(1);
    QApplication::processEvents();
    // Changing the page in the view has to reach the form too, which then fills the lines of that
    // tab: four bills with one line each.
    EXPECT_EQ(form->currentTab(), 1);
    EXPECT_EQ(form->AdoItem.recordCount(), 4);
    shot(view, QStringLiteral("receive-check-lines.png"));
    view->pages()->setCurrentIndex(0);
    QApplication::processEvents();

    QTableView* bills = view->tabGrid(0)->view();
    // Marked upwards, from the third row to the second. The form counts rows from 1 and puts the
    // ends in order, so the range is 2 to 3 and not 3 to 2.
    click(bills, 2, QEvent::MouseButtonPress);
    click(bills, 1, QEvent::MouseButtonRelease);
    EXPECT_EQ(form->RangeStart, 2);
    EXPECT_EQ(form->RangeEnd, 3);
    // The answer must be queued before the tool runs, since the dialog opens inside trigger(). The
    // handler sets the settlement date and returns true to accept.
    prompter.expectDialog(QStringLiteral("ChooseDlg"), [](core::DialogForm& d) {
        static_cast<framework::TfrmChooseDlg&>(d).date = QDate(2024, 2, 29);
        return true;
    });
    ASSERT_TRUE(view->trigger(QStringLiteral("bbCheck")));
    // Read from the database, not from the grid: the two marked bills are settled, and S1 and S4
    // on either side are untouched.
    EXPECT_EQ(column(QStringLiteral("SELECT ListNO FROM Sale_Master WHERE IsCheck = 1 ORDER BY ListNO")),
              (QStringList{ "S2", "S3" }));
    shot(view, QStringLiteral("receive-check-bills.png"));
    view->close();
    delete view;
}

TEST_F(FinanceViewsTest, ByQuantityShowsALinesRecordsOnDoubleClickAndTheSupplierWindowOpens)
{
    db.clock.set(QDateTime(QDate(2024, 3, 15), QTime(10, 0)));
    conn().exec(QStringLiteral("INSERT INTO Sale_Master (ListNO, BillNO, State, CustomerNO, Place, Create_Date) "
                               "VALUES ('S1', 'FH-1', 1, 1, '广州', '2024-02-03 09:00:00')"));
    conn().exec(QStringLiteral("INSERT INTO Sale_Item (ListNO, ProductNO, Unit, Qty, Price, FactPrice) "
                               "VALUES ('S1', 'A100', '双', 10, 6, 6), ('S1', 'B200', '双', 5, 8, 8)"));
    // The settlement record needs the ID given by the database. The smallest one belongs to the
    // first line inserted, A100.
    const int first = column(QStringLiteral("SELECT MIN(ID) FROM Sale_Item")).value(0).toInt();
    // Settles 4 of the 10 pieces at a price of 5, so the line is partly settled and stays in the
    // list with the other one.
    conn().exec(QStringLiteral("INSERT INTO Sale_JS (SaleID, Qty, FactPrice, Creator, Create_Date) "
                               "VALUES (:id, 4, 5, 'x', '2024-02-29 00:00:00')"),
                { { QStringLiteral("id"), first } });
    auto* form = new finance::TfrmReceiveCheck_FP(dm());
    auto* view = new finance::ui::ReconcileView(form);
    view->resize(1200, 600);
    view->show();
    QApplication::processEvents();
    ASSERT_EQ(form->AdoItem.recordCount(), 2);
    QTableView* lines = view->tabGrid(0)->view();
    click(lines, 0, QEvent::MouseButtonPress);
    click(lines, 1, QEvent::MouseButtonRelease);
    // Grid rows 0 and 1 are rows 1 and 2 for the form, so the range ends at 2.
    EXPECT_EQ(form->RangeEnd, 2);
    shot(view, QStringLiteral("receive-check-fp-lines.png"));
    // Puts the dataset on the line with the settlement record, the same one the double click is
    // aimed at.
    form->AdoItem.first();
    const QRect r = cell(lines, 0);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(r.center()), lines->viewport()->mapToGlobal(QPointF(r.center())),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(lines->viewport(), &dbl);
    QApplication::processEvents();
    // The double click moves to the second page and loads the records of that line there: the
    // single partial settlement.
    EXPECT_EQ(view->pages()->currentIndex(), 1);
    EXPECT_EQ(form->AdoItem2.recordCount(), 1);
    view->close();
    delete view;

    auto* payout = new finance::TfrmPayoutCheck(dm());
    auto* payoutView = new finance::ui::ReconcileView(payout);
    payoutView->resize(1200, 600);
    payoutView->show();
    QApplication::processEvents();
    // The supplier window goes through the same view class but has three tabs. No supplier bill
    // was entered in this test, so its list is empty.
    EXPECT_EQ(payoutView->pages()->count(), 3);
    EXPECT_EQ(payout->AdoMaster.recordCount(), 0);
    shot(payoutView, QStringLiteral("payout-check.png"));
    payoutView->close();
    delete payoutView;
}

// The key column has to be hidden both when the grid has columns but no rows and after a search
// has filled it, since either run could show it again.
TEST_F(FinanceViewsTest, SupplierBillsKeepTheirKeyHiddenFromTheFirstRunWithoutRows)
{
    db.clock.set(QDateTime(QDate(2024, 3, 15), QTime(10, 0)));
    conn().exec(QStringLiteral("INSERT INTO GoodsIN_Master (ListNO, BillNO, BillType, State, ProviderNO, Create_Date) "
                               "VALUES ('G1', 'RK-1', 1, 1, 1, '2024-03-04 09:00:00')"));
    auto* form = new finance::TfrmPayoutCheck(dm());
    auto* view = new finance::ui::ReconcileView(form);
    view->resize(1200, 600);
    view->show();
    QApplication::processEvents();
    framework::DBGrid* grid = view->tabGrid(0);
    // Finds the column by field name, ignoring case, and not by position. If the column is missing
    // the answer is false, so the checks below fail in that case as well instead of passing by
    // accident.
    auto listNOHidden = [grid] {
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            if (grid->model()->fieldName(c).compare(QStringLiteral("ListNO"), Qt::CaseInsensitive) == 0)
                return grid->view()->isColumnHidden(c);
        return false;
    };
    // The bill already exists, yet the window opens without rows; the search below brings it in.
    // The first check therefore sees a grid that has columns alone.
    ASSERT_EQ(form->AdoMaster.recordCount(), 0);
    EXPECT_TRUE(listNOHidden());
    ASSERT_TRUE(view->trigger(QStringLiteral("bbFind")));
    ASSERT_EQ(form->AdoMaster.recordCount(), 1);
    EXPECT_TRUE(listNOHidden());
    view->close();
    delete view;
}

// The end date of the settlement span and the caption before it must appear and disappear together
// as the status filter changes.
TEST_F(FinanceViewsTest, SettlementSpanByQuantityShowsWithItsCaptionsOnlyForSettledLines)
{
    auto* form = new finance::TfrmReceiveCheck_FP(dm());
    auto* view = new finance::ui::ReconcileView(form);
    view->resize(1200, 600);
    // Needed for the checks below: isVisible() is false for a child of a window that is not shown,
    // so the hidden state would prove nothing.
    view->show();
    QApplication::processEvents();
    QWidget* end = view->filterEditor(QLatin1String(finance::TfrmReconcile::CEndDate));
    ASSERT_TRUE(end);
    QLabel* to = nullptr;
    // The caption is found through its buddy, the editor it belongs to, which does not depend on
    // its text or its place in the layout.
    for (QLabel* l : view->findChildren<QLabel*>())
        if (l->buddy() == end)
            to = l;
    ASSERT_TRUE(to);
    EXPECT_EQ(to->text(), QStringLiteral("至"));
    EXPECT_FALSE(end->isVisible());
    EXPECT_FALSE(to->isVisible());

    auto* status = qobject_cast<QComboBox*>(view->filterEditor(QLatin1String(finance::TfrmReconcile::StateBox)));
    ASSERT_TRUE(status);
    status->setCurrentIndex(status->findText(QStringLiteral("已结算")));
    // setCurrentIndex() does not emit activated(), which Qt reserves for a choice made by the
    // user, so the test emits it to act as one.
    emit status->activated(status->currentIndex());
    EXPECT_TRUE(end->isVisible());
    EXPECT_TRUE(to->isVisible());
    status->setCurrentIndex(status->findText(QStringLiteral("全部")));
    emit status->activated(status->currentIndex());
    // Going back to all states hides the caption again, so showing it is not a one-way step.
    EXPECT_FALSE(to->isVisible());
    view->close();
    delete view;
}

TEST_F(FinanceViewsTest, VoucherListShowsItsFilterPanel)
{
    // The amounts agree with each other: 100 received plus a rebate of 5 makes the 105 in Money.
    conn().exec(QStringLiteral("INSERT INTO Receive (Create_Date, BillNO, CustomerNO, Customer, FactMoney, Rebate, Money) "
                               "VALUES ('2024-03-02 10:00:00', 'SK-1', 1, '华南鞋业', 100, 5, 105)"));
    auto* form = new finance::TfrmReceive(dm());
    auto* view = new framework::Base1View(form);
    view->resize(1100, 500);
    view->show();
    QApplication::processEvents();
    EXPECT_EQ(form->AdoItem.recordCount(), 1);
    // The view builds its filter editors from the form's filters. A null pointer here would mean
    // that the party number has no editor in the panel.
    EXPECT_NE(view->filterEditor(QLatin1String(finance::TfrmMoneyVoucher::PartyNOFilter)), nullptr);
    shot(view, QStringLiteral("receive-list.png"));
    view->close();
    delete view;
}

} // namespace
