// The keys the reconciliation windows' buttons name, pressed in the window's
// grid as a clerk presses them: Ctrl+G settles the bills marked with the
// mouse, Ctrl+D undoes the current bill's settlement, Ctrl+T copies the first
// marked line's settlement price to the other marked lines. Each case opens
// the window on its own database.

#include "finance/PayoutCheck.h"
#include "finance/ReceiveCheck.h"
#include "finance/ui/ReconcileView.h"
#include "fixtures/FinanceDb.h"
#include "framework/GetBase1.h"
#include "framework/ui/DBGrid.h"
#include "framework/ui/DatasetModel.h"

#include <QApplication>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <memory>

namespace {

// Picks the form under test, and with it the seed and the tables: Customers builds
// TfrmReceiveCheck over Sale_Master and Sale_Item, Suppliers builds TfrmPayoutCheck over
// GoodsIN_Master and GoodsIN_Item. Both forms are handled through TfrmReconcile, so one test body
// serves both.
enum class Window { Customers, Suppliers };

// One key press and its outcome. The key also decides which prompt the test expects, so a key new
// to the table needs its own branch in the switch of the test.
struct KeyCase {
    const char* name;
    Window window;
    int tab;                 // 0 the bills, 1 the lines
    Qt::Key key;             // with Ctrl
    // Equal values press and release on the same cell, which is a plain click that makes the row
    // current.
    int markFrom, markTo;    // rows marked with the mouse (0-based)
    // Has to yield a single number, as the test reads it as one scalar.
    const char* result;      // a statement over the master (%1) and line (%2) tables
    // Settling starts from one settled bill and marks rows 1 and 2, so 3 are settled; a key that
    // took one row alone would give 2. Undoing the one settled bill leaves 0. Copying turns the
    // prices 5, 6 and 7 into one distinct price.
    int expected;
};

// Three audited bills of one line each, settlement prices 5, 6 and 7; the
// first bill settled already.
const KeyCase kCases[] = {
    { "CustomersSettle", Window::Customers, 0, Qt::Key_G, 1, 2, "SELECT COUNT(*) FROM %1 WHERE IsCheck = 1", 3 },
    { "CustomersUndo", Window::Customers, 0, Qt::Key_D, 0, 0, "SELECT COUNT(*) FROM %1 WHERE IsCheck = 1", 0 },
    { "CustomersCopyPrice", Window::Customers, 1, Qt::Key_T, 0, 2, "SELECT COUNT(DISTINCT FactPrice) FROM %2", 1 },
    { "SuppliersSettle", Window::Suppliers, 0, Qt::Key_G, 1, 2, "SELECT COUNT(*) FROM %1 WHERE IsCheck = 1", 3 },
    { "SuppliersUndo", Window::Suppliers, 0, Qt::Key_D, 0, 0, "SELECT COUNT(*) FROM %1 WHERE IsCheck = 1", 0 },
    { "SuppliersCopyPrice", Window::Suppliers, 1, Qt::Key_T, 0, 2, "SELECT COUNT(DISTINCT FactPrice) FROM %2", 1 },
};

// Seeds one side's bills and marks rows in the grid. The seeds give both sides the same shape,
// three bills with one line each, so the row numbers and expected counts in kCases hold for either
// window.
class ReconcileKeys : public testsupport::FinanceTest, public ::testing::WithParamInterface<KeyCase> {
protected:
    // Stores bills S1 to S3 with their lines. Their dates must fall in the span the window
    // searches, or the test stops at its row count.
    void seedCustomers()
    {
        // The day is put behind a literal 0, giving 2024-02-01 to 2024-02-03; this form of date
        // holds for one-digit days.
        for (int i = 1; i <= 3; ++i) {
            const QString listNO = QStringLiteral("S%1").arg(i);
            conn().exec(QStringLiteral("INSERT INTO Sale_Master (ListNO, BillNO, State, CustomerNO, Place, Create_Date, IsCheck) "
                                       "VALUES (:l, :b, 1, 1, '广州', :d, :c)"),
                        { { QStringLiteral("l"), listNO }, { QStringLiteral("b"), QStringLiteral("FH-") + listNO },
                          { QStringLiteral("d"), QStringLiteral("2024-02-0%1 09:00:00").arg(i) },
                          { QStringLiteral("c"), i == 1 ? 1 : 0 } });
            // The settlement price 4 + i differs on each line, so a copy that did nothing would
            // leave three distinct prices instead of one.
            conn().exec(QStringLiteral("INSERT INTO Sale_Item (ListNO, ProductNO, Unit, Qty, Price, FactPrice) "
                                       "VALUES (:l, 'A100', '双', 10, 25, :f)"),
                        { { QStringLiteral("l"), listNO }, { QStringLiteral("f"), 4 + i } });
        }
    }
    // The suppliers' counterpart of seedCustomers, with bills R1 to R3 dated 2024-03-01 to
    // 2024-03-03.
    void seedSuppliers()
    {
        // The lines stored below all name goods number 1, so the goods row comes first.
        conn().exec(QStringLiteral("INSERT INTO Goods (GoodsNO, GoodsNO_BM, GoodsName, Recoll, Unit) VALUES (1, 'M-001', '牛皮', 'NP', '张')"));
        for (int i = 1; i <= 3; ++i) {
            const QString listNO = QStringLiteral("R%1").arg(i);
            conn().exec(QStringLiteral("INSERT INTO GoodsIN_Master (ListNO, BillNO, BillType, State, ProviderNO, Create_Date, IsCheck) "
                                       "VALUES (:l, :b, 1, 1, 1, :d, :c)"),
                        { { QStringLiteral("l"), listNO }, { QStringLiteral("b"), QStringLiteral("RK-") + listNO },
                          { QStringLiteral("d"), QStringLiteral("2024-03-0%1 09:00:00").arg(i) },
                          { QStringLiteral("c"), i == 1 ? 1 : 0 } });
            conn().exec(QStringLiteral("INSERT INTO GoodsIN_Item (ListNO, GoodsNO, Qty, Price, FactPrice) VALUES (:l, 1, 10, 5, :f)"),
                        { { QStringLiteral("l"), listNO }, { QStringLiteral("f"), 4 + i } });
        }
    }
    // A mouse press on one row and its release on another, on the shown grid.
    static void markRows(QTableView* table, int from, int to)
    {
        // Gives the centre of a row's first visible column from column 1 on. A hidden column has
        // no area to press, so it is passed over.
        auto cell = [table](int row) {
            int column = 1;
            while (column < table->model()->columnCount() && table->isColumnHidden(column))
                ++column;
            // visualRect answers in viewport coordinates, which is why the mouse events go to the
            // viewport and not to the table.
            return table->visualRect(table->model()->index(row, column)).center();
        };
        // No move is sent between press and release, so the grid has to mark the range from these
        // two events alone.
        QTest::mousePress(table->viewport(), Qt::LeftButton, {}, cell(from));
        QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, cell(to));
    }
};

TEST_P(ReconcileKeys, TheKeyTheButtonNamesRunsItsAction)
{
    const KeyCase& c = GetParam();
    // Set before the form is built, so that a date read from the clock while the window opens is
    // 2024-03-15, later than the seeded bills.
    db.clock.set(QDateTime(QDate(2024, 3, 15), QTime(10, 0)));
    const bool customers = c.window == Window::Customers;
    customers ? seedCustomers() : seedSuppliers();
    const QString master = customers ? QStringLiteral("Sale_Master") : QStringLiteral("GoodsIN_Master");
    const QString lines = customers ? QStringLiteral("Sale_Item") : QStringLiteral("GoodsIN_Item");
    // The two forms are different types, so one branch is cast to the common base to give the
    // conditional a type; the other then converts by itself.
    finance::TfrmReconcile* form = customers ? static_cast<finance::TfrmReconcile*>(new finance::TfrmReceiveCheck(dm()))
                                             : new finance::TfrmPayoutCheck(dm());
    std::unique_ptr<finance::ui::ReconcileView> view(new finance::ui::ReconcileView(form));
    view->resize(1200, 600);
    // The window must be shown, active and laid out before the mouse and key steps: cell positions
    // come from the layout, and Qt matches a shortcut against the active window.
    view->show();
    view->activateWindow();
    QApplication::processEvents();
    // 查询 lists the bills of the panel's span (the supplier window opens on none).
    ASSERT_TRUE(view->trigger(QStringLiteral("bbFind")));
    // The page is turned after the search, and the events are processed again so that the newly
    // shown grid has its geometry before a cell is located.
    view->pages()->setCurrentIndex(c.tab);
    QApplication::processEvents();
    QTableView* table = view->tabGrid(c.tab)->view();
    // Holds for both tabs: three bills, or the three lines they have between them.
    ASSERT_EQ(table->model()->rowCount(), 3);
    markRows(table, c.markFrom, c.markTo);
    table->setFocus();
    // Stops here when the platform did not activate the window; otherwise the shortcut would fail
    // later for a reason that has nothing to do with the key.
    ASSERT_EQ(QApplication::activeWindow(), view.get());

    // The answer is lined up before the key is pressed, because the prompt comes up while the key
    // is being handled.
    switch (c.key) {
    case Qt::Key_G:
        prompter.expectDialog(QStringLiteral("ChooseDlg"), [](core::DialogForm& d) {
            // The cast is unchecked and relies on the name ChooseDlg standing for this dialog
            // type.
            static_cast<framework::TfrmChooseDlg&>(d).date = QDate(2024, 3, 15);
            return true;
        });
        break;
    case Qt::Key_D:
        prompter.expectMessage(QStringLiteral("撤消"), core::Yes);
        break;
    default:
        prompter.expectMessage(QStringLiteral("价格自动复制"), core::Ok);
        break;
    }
    QTest::keyClick(table, c.key, Qt::ControlModifier);
    QApplication::processEvents();
    // A prompt still waiting shows that the action never ran, which tells a dead key from an
    // action with a wrong result.
    EXPECT_EQ(prompter.pending(), 0) << "the key reached no action";
    // Each marker is replaced by name instead of through arg(), which fills the lowest marker
    // present: in the price statement, which has %2 alone, the first arg() would put the master
    // table where the line table belongs.
    const QString result = QString::fromLatin1(c.result).replace(QStringLiteral("%1"), master).replace(QStringLiteral("%2"), lines);
    EXPECT_EQ(conn().scalar(result).toInt(), c.expected);
}

// The case name becomes the suffix of the test name, so it must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Keys, ReconcileKeys, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

} // namespace
