// One walk per family of windows not walked elsewhere, each from a new
// database through the real main window and the window's own widgets: a
// query, a reconciliation, the report designer with the report window, and
// a bill whose lines have sub-lines; then the dialogs a bill opens, and the
// depots as the drop-downs and bill lists show them. What a test writes
// into the database directly is what its window needs beforehand (master
// data, audited documents of other windows), never what the window under
// test is to do. Every box and dialog met on the way is read: no English,
// no column titled by its field name.

#include "Desktop.h"
#include "SiteData.h"

#include "core/DataModule.h"
#include "core/ui/Application.h"
#include "core/ui/Main.h"
#include "framework/ui/DBGrid.h"
#include "framework/ui/DatasetModel.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QStyleOptionComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Runs a query for one value and reads it as an int. A caller that has to tell a missing row from
// a real value needs a further check, as the report designer test does with ASSERT_GT on the new
// report's ID.
int count(qtwalk::Desktop& d, const QString& sql, const db::Params& p = {})
{
    return d.db().conn().scalar(sql, p).toInt();
}

// The same for quantities and prices, which may have decimals. The tests compare the result
// exactly with EXPECT_EQ; that holds because the expected values, such as 15, 18 and 140, are
// whole numbers a double stores exactly.
double number(qtwalk::Desktop& d, const QString& sql, const db::Params& p = {})
{
    return d.db().conn().scalar(sql, p).toDouble();
}

// A desktop whose boxes speak Chinese, each read before it is answered.
void readEveryBox(qtwalk::Desktop& d)
{
    // A fatal assertion returns from this helper, not from the test that called it. If the
    // translations do not load, checkTexts is not switched on and the test runs on, already marked
    // as failed.
    ASSERT_TRUE(core::LoadChineseTranslations());
    d.checkTexts(true);
}

// The editor of the current window by its object name.
template <class W>
W* named(qtwalk::Desktop& d, const QString& name)
{
    // Searches the whole widget tree below the current window's widget, so the nesting of panels
    // and tabs does not matter. The result is null when no window is open or no child has both
    // this type and this object name; the tests that keep the pointer assert on it first.
    return d.window() ? d.window()->widget()->findChild<W*>(name) : nullptr;
}

// The columns of g whose title or values do not show whole, with what they cut.
QString cutColumns(framework::DBGrid* g)
{
    // Measures the display text of each row with the font of the view and compares it with the
    // width of its column. The texts that do not fit are gathered rather than counted, so a failed
    // comparison with "" prints what was cut.
    QStringList cut;
    QTableView* v = g->view();
    const QFontMetrics fm = v->fontMetrics();
    for (int col = 0; col < g->model()->columnCount(); ++col) {
        // A hidden column has width 0 in a QTableView, so without this skip even an empty text
        // would count as cut there.
        if (v->isColumnHidden(col))
            continue;
        QStringList texts;
        for (int row = 0; row < g->model()->rowCount(); ++row)
            texts << g->model()->data(g->model()->index(row, col), Qt::DisplayRole).toString();
        // A text needs its own width plus 6 pixels. One of 60 pixels is reported in a column of 65
        // and passes in a column of 66.
        for (const QString& t : texts)
            if (fm.horizontalAdvance(t) + 6 > v->columnWidth(col))
                cut << t;
    }
    // Nothing cut gives an empty string, and so does a grid without rows. The callers therefore
    // assert the row count before they compare this result with "".
    return cut.join(QLatin1Char('|'));
}

// An input box: types text over its default and presses Enter.
void answerInput(QDialog& box, const QString& text)
{
    // Takes the first line edit found in the box, so this helper suits boxes with a single editor.
    auto* edit = box.findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr) << "the input box has no editor";
    edit->setFocus();
    // Ctrl+A selects the default text, so the first key typed replaces it; without the selection
    // the text would be added to the default.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    qtwalk::Desktop::typeKeys(edit, text);
    EXPECT_EQ(edit->text(), text);
    // The text is compared before this key, while the box is still open. A line edit passes Return
    // on to its dialog, which then presses its default button.
    QTest::keyClick(edit, Qt::Key_Return);
}

// In a picker that ticks its rows: 查询, a double click ticks the row whose
// column field reads text, then OK.
void tickRow(QDialog& picker, const QString& field, const QString& text)
{
    // The search button is optional. A picker that has no BitBtn3, or hides it, is taken to list
    // its rows already.
    if (auto* find = picker.findChild<QPushButton*>(QStringLiteral("BitBtn3")); find && find->isVisible())
        QTest::mouseClick(find, Qt::LeftButton);
    // Lets the pending events run, so that the texts, rows and cell positions read below are those
    // after the search.
    QApplication::processEvents();
    auto* g = picker.findChild<framework::DBGrid*>();
    ASSERT_NE(g, nullptr) << "the picker has no grid";
    // Its rows shown, the picker titles its columns in Chinese.
    EXPECT_EQ(qtwalk::Desktop::foreignTexts(picker).toStdString(), "") << picker.windowTitle().toStdString();
    // Both start at -1, which stands for not found and is tested before either is used as an
    // index.
    int row = -1, column = -1;
    // The column is found by its field name, ignoring case, and not by its title, so a changed
    // translation does not break the search. Columns without a field definition are passed over.
    for (int c = 0; c < g->model()->columnCount(); ++c)
        if (const db::FieldDef* f = g->model()->fieldDef(c); f && f->name.compare(field, Qt::CaseInsensitive) == 0)
            column = c;
    ASSERT_GE(column, 0) << "the picker has no column " << field.toStdString();
    // Stops at the first row whose whole display text equals the wanted one; a partial match does
    // not count. If two rows read the same, the upper one is ticked.
    for (int r = 0; r < g->model()->rowCount() && row < 0; ++r)
        if (g->model()->index(r, column).data(Qt::DisplayRole).toString() == text)
            row = r;
    // FAIL only returns from this function, so the picker is rejected first. A modal dialog left
    // open would keep the click that opened it from returning, and the test would hang instead of
    // reporting the rows it found.
    if (row < 0) {
        picker.reject();
        FAIL() << "the picker " << picker.windowTitle().toStdString() << " offers no row with " << field.toStdString() << ' '
               << text.toStdString() << " among " << g->model()->rowCount() << " rows";
    }
    QTableView* v = g->view();
    // visualRect answers in the coordinates of the viewport, which is why the clicks go to the
    // viewport and not to the view. Nothing is scrolled here, so the row has to lie in the visible
    // part of the grid.
    const QRect at = v->visualRect(v->model()->index(row, column));
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, at.center());
    // The single click before it makes the cell current; the double click is what ticks the row.
    QTest::mouseDClick(v->viewport(), Qt::LeftButton, {}, at.center());
    QApplication::processEvents();
    // BitBtn1 is the OK button. If the picker has none, nothing is clicked and the dialog stays as
    // it is.
    if (auto* ok = picker.findChild<QPushButton*>(QStringLiteral("BitBtn1")))
        QTest::mouseClick(ok, Qt::LeftButton);
    QApplication::processEvents();
}

// The texts of a row's visible cells.
QStringList rowTexts(framework::DBGrid* g, int row)
{
    // The cells come in the order of the model's columns, not in the order on screen if columns
    // were moved. Hidden columns are left out, so fields the user does not see cannot make a
    // comparison fail.
    QStringList out;
    QTableView* v = g->view();
    for (int c = 0; c < v->model()->columnCount(); ++c)
        if (!v->isColumnHidden(c))
            out << v->model()->index(row, c).data(Qt::DisplayRole).toString();
    return out;
}

// Turns a list into one string, so a failed comparison prints all entries at once. An empty entry
// stays visible as a bar with nothing beside it, except that a list of one empty entry reads the
// same as an empty list.
QString joined(const QStringList& l)
{
    return l.join(QLatin1Char('|'));
}

} // namespace

// 物料库存查询 over two depots whose codes are not their names: the depot is
// chosen by its name, 查询 shows the stock of that depot, 分仓库显示库存
// titles a column per depot with the depot's name; the preview comes.
TEST(WindowFamilies, QueryFiltersRunsAndPreviewsTheMaterialStock)
{
    qtwalk::Desktop d;
    readEveryBox(d);
    db::Connection& c = d.db().conn();
    c.exec(QStringLiteral("INSERT INTO Depot (DepotNO, Depot, DepotType) VALUES ('CL1', '材料一仓', '材料仓库'), "
                          "('CL2', '材料二仓', '材料仓库')"));
    c.exec(QStringLiteral("INSERT INTO GoodsType (TypeID, TypeNO, TypeName) VALUES (1, '01', '皮料')"));
    // The cost price here and the price on the receipts below are both 2. The expected stock money
    // of 200 therefore fits either price and does not tell which of the two the query multiplies
    // by.
    c.exec(QStringLiteral("INSERT INTO Goods (GoodsNO, GoodsNO_BM, GoodsName, TypeID, Unit, CostPrice, State) "
                          "VALUES (1, 'PL-01', '黑色牛皮', 1, '尺', 2, 0)"));
    // One day back by the clock of the test database, so both receipts lie before the moment of
    // the query.
    const QString day = d.db().clock.now().addDays(-1).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // One receipt for each depot, with quantities that cannot be confused: 100 is CL1 alone, 40 is
    // CL2 alone and 140 is both together.
    for (const auto& [listNO, depot, qty] : { std::tuple{ "I1", "CL1", 100 }, std::tuple{ "I2", "CL2", 40 } }) {
        // State 1 makes the receipt an audited one, written directly because auditing it belongs
        // to another window. ListNO is the key that ties the item inserted next to this master
        // row.
        c.exec(QStringLiteral("INSERT INTO GoodsIN_Master (ListNO, BillNO, BillType, State, DepotNO, Create_Date) "
                              "VALUES (:l, :b, 1, 1, :d, :t)"),
               { { QStringLiteral("l"), QString::fromLatin1(listNO) }, { QStringLiteral("b"), QStringLiteral("R-") + QString::fromLatin1(listNO) },
                 { QStringLiteral("d"), QString::fromLatin1(depot) }, { QStringLiteral("t"), day } });
        c.exec(QStringLiteral("INSERT INTO GoodsIN_Item (ListNO, GoodsNO, Qty, Price) VALUES (:l, 1, :q, 2)"),
               { { QStringLiteral("l"), QString::fromLatin1(listNO) }, { QStringLiteral("q"), qty } });
    }

    d.open(QStringLiteral("报表(&R)"), QStringLiteral("物料库存查询"));
    d.step(QStringLiteral("the depots offered"));
    // The bar at the front comes from an empty first entry, the choice of no depot. The other
    // entries read code, space, name.
    EXPECT_EQ(joined(d.entries(QStringLiteral("仓库名称"))).toStdString(), "|CL1 材料一仓|CL2 材料二仓") << d.where().toStdString();
    d.choose(QStringLiteral("仓库名称"), QStringLiteral("CL1"));
    d.click(QStringLiteral("查询"));
    framework::DBGrid* g = d.lines();
    ASSERT_NE(g, nullptr);
    d.step(QStringLiteral("the stock of 材料一仓"));
    // One material in one depot gives one row: 100 units at 2 make 200. If the depot were ignored,
    // the quantity would read 140.
    ASSERT_EQ(g->model()->rowCount(), 1) << d.where().toStdString();
    EXPECT_EQ(d.cell(g, 0, QStringLiteral("GoodsName")).toStdString(), "黑色牛皮") << d.where().toStdString();
    EXPECT_EQ(d.cell(g, 0, QStringLiteral("StockQty")).toDouble(), 100) << d.where().toStdString();
    EXPECT_EQ(d.cell(g, 0, QStringLiteral("StockMoney")).toDouble(), 200) << d.where().toStdString();

    // The depot box still holds CL1, as nothing here resets it, yet the figures expected below
    // include CL2. With a column per depot the test thus expects both depots to be shown.
    d.tick(QStringLiteral("分仓库显示库存"), true);
    d.click(QStringLiteral("查询"));
    d.step(QStringLiteral("a column per depot"));
    const QStringList titles = qtwalk::Desktop::titles(g);
    EXPECT_TRUE(titles.contains(QStringLiteral("材料一仓")) && titles.contains(QStringLiteral("材料二仓")) && titles.contains(QStringLiteral("总数")))
        << d.where().toStdString() << ": " << joined(titles).toStdString();
    ASSERT_EQ(g->model()->rowCount(), 1) << d.where().toStdString();
    // The quantity fields are numbered in the order of the depots: Qty1 belongs to CL1 and Qty2 to
    // CL2. StockQty is their sum, 100 + 40 = 140.
    EXPECT_EQ(d.cell(g, 0, QStringLiteral("Qty1")).toDouble(), 100) << d.where().toStdString();
    EXPECT_EQ(d.cell(g, 0, QStringLiteral("Qty2")).toDouble(), 40) << d.where().toStdString();
    EXPECT_EQ(d.cell(g, 0, QStringLiteral("StockQty")).toDouble(), 140) << d.where().toStdString();
    EXPECT_EQ(qtwalk::Desktop::foreignTexts(*d.window()).toStdString(), "") << d.where().toStdString();

    d.printPreview();
    EXPECT_TRUE(d.close()) << d.where().toStdString();
}

// 客户对账管理: the customer and the period are typed, 查询 brings the
// customer's audited deliveries of the period with their amounts; a
// settlement date before the delivery asks first (否 settles nothing),
// a later one settles the bill with its settler and date; a settlement
// price typed into the lines is written; the preview comes.
TEST(WindowFamilies, ReconciliationFindsSettlesAndPreviewsTheDeliveries)
{
    qtwalk::Desktop d;
    readEveryBox(d);
    db::Connection& c = d.db().conn();
    c.exec(QStringLiteral("INSERT INTO Customers (CustomerNO, Customer, Recoll, State) VALUES (1, '华南鞋业', 'HNXY', 0), "
                          "(2, '北方贸易', 'BFMY', 0)"));
    // Two deliveries in December (one per customer) and one of the customer in November.
    const struct {
        const char* listNO;
        const char* billNO;
        int customer;
        const char* date;
        // The three amounts differ, 10 x 20 = 200, 5 x 30 = 150 and 8 x 20 = 160, so a wrongly
        // found bill also shows in the Money column.
        double qty, price;
    } bills[] = { { "S1", "F261205-001", 1, "2026-12-05 10:00:00", 10, 20 },
                  { "S2", "F261205-002", 2, "2026-12-05 11:00:00", 5, 30 },
                  { "S3", "F261120-001", 1, "2026-11-20 10:00:00", 8, 20 } };
    for (const auto& b : bills) {
        // One parameter list serves both inserts, though neither statement uses all of its names:
        // the master row takes no quantity or price, the item row no customer or date.
        const db::Params p = { { QStringLiteral("l"), QString::fromLatin1(b.listNO) }, { QStringLiteral("b"), QString::fromLatin1(b.billNO) },
                               { QStringLiteral("c"), b.customer }, { QStringLiteral("d"), QString::fromLatin1(b.date) },
                               { QStringLiteral("q"), b.qty }, { QStringLiteral("p"), b.price } };
        // Selecting from Customers copies the name that belongs to the number, so the two cannot
        // disagree. A bill whose customer is not in that table would be inserted as no row at all,
        // without an error.
        c.exec(QStringLiteral("INSERT INTO Sale_Master (ListNO, BillNO, State, CustomerNO, Customer, Place, Create_Date, PayType) "
                              "SELECT :l, :b, 1, CustomerNO, Customer, Customer, :d, '现金' FROM Customers WHERE CustomerNO = :c"),
               p);
        // FactPrice starts equal to Price. The settlement price typed later is thus the sole
        // source of a balance.
        c.exec(QStringLiteral("INSERT INTO Sale_Item (ListNO, ProductNO, Type, Unit, Qty, Price, FactPrice) "
                              "VALUES (:l, 'A100', '女鞋', '双', :q, :p, :p)"),
               p);
    }

    d.open(QStringLiteral("财务管理(&F)"), QStringLiteral("客户对账管理"));
    d.step(QStringLiteral("type the period"));
    d.typeInto(named<QDateEdit>(d, QStringLiteral("dtStart")), QStringLiteral("2026-12-01"));
    d.typeInto(named<QDateEdit>(d, QStringLiteral("dtEnd")), QStringLiteral("2026-12-31"));
    // Reads the date back before the query runs, so a period that was not taken over fails here
    // and not later as a puzzling row count.
    EXPECT_EQ(named<QDateEdit>(d, QStringLiteral("dtStart"))->date(), QDate(2026, 12, 1)) << d.where().toStdString();
    // Only the beginning of the name is typed, while the row expected below carries the whole
    // 华南鞋业: the filter has to match part of a name.
    d.type(QStringLiteral("客户名称"), QStringLiteral("华南"));
    d.click(QStringLiteral("查询"));
    framework::DBGrid* billsGrid = d.grid(QStringLiteral("DBGrid1"));
    ASSERT_NE(billsGrid, nullptr);
    d.step(QStringLiteral("the customer's December delivery"));
    // Of the three bills one is left: S2 belongs to the other customer and S3 lies in November,
    // before the period.
    ASSERT_EQ(billsGrid->model()->rowCount(), 1) << d.where().toStdString();
    EXPECT_EQ(d.cell(billsGrid, 0, QStringLiteral("BillNO")).toStdString(), "F261205-001") << d.where().toStdString();
    EXPECT_EQ(d.cell(billsGrid, 0, QStringLiteral("Customer")).toStdString(), "华南鞋业") << d.where().toStdString();
    EXPECT_EQ(d.cell(billsGrid, 0, QStringLiteral("Money")).toDouble(), 200) << d.where().toStdString();
    EXPECT_EQ(cutColumns(billsGrid).toStdString(), "") << d.where().toStdString();
    d.screenshot(QStringLiteral("customer-reconcile-bills"));

    // Counts the settled bills over all customers and dates, so a bill settled by mistake is
    // noticed too. The count goes from 0 to 1 and has to stay at 1 after the refused undo.
    const QString settled = QStringLiteral("SELECT COUNT(*) FROM Sale_Master WHERE IsCheck = 1");
    // The dialog offers the last day of November, before the delivery.
    d.clickCell(billsGrid, 0, QStringLiteral("BillNO"));
    // The answers are set up before the click that needs them, because the click does not return
    // until its dialogs are closed. Here there are two: the settlement dialog and then the
    // question about the date.
    d.expectDialog(QStringLiteral("结算"), [](QDialog& dlg) {
        auto* date = dlg.findChild<QDateEdit*>();
        ASSERT_NE(date, nullptr);
        EXPECT_EQ(date->date(), QDate(2026, 11, 30));
        // The button is found by its caption, so the caption is tested as well: if it read
        // otherwise, nothing would be clicked.
        for (QAbstractButton* b : dlg.findChildren<QAbstractButton*>())
            if (b->text() == QStringLiteral("确定"))
                QTest::mouseClick(b, Qt::LeftButton);
    });
    // 30 November lies before the delivery of 5 December, so the question naming the bill must
    // come. The answer 否 has to leave IsCheck as it was, which the count of 0 after the click
    // shows.
    d.expect(QStringLiteral("早于单据“F261205-001”"), QStringLiteral("否"));
    d.click(QStringLiteral("核对所选单据"));
    EXPECT_EQ(count(d, settled), 0) << d.where().toStdString();

    // The second attempt expects no question: 10 December is later than the delivery of 5
    // December, so the dialog alone must settle the bill.
    d.expectDialog(QStringLiteral("结算"), [](QDialog& dlg) {
        auto* date = dlg.findChild<QDateEdit*>();
        ASSERT_NE(date, nullptr);
        date->setFocus();
        // A date edit is typed section by section and may move on by itself once a section is
        // full, so each section is selected before its digits. The date goes from 2026-11-30 to
        // 2026-11-10 and then to 2026-12-10; the check in between shows that the first digits
        // reached the day and not the month.
        date->setSelectedSection(QDateTimeEdit::DaySection);
        QTest::keyClicks(date, QStringLiteral("10"));
        EXPECT_EQ(date->date(), QDate(2026, 11, 10));
        date->setSelectedSection(QDateTimeEdit::MonthSection);
        QTest::keyClicks(date, QStringLiteral("12"));
        EXPECT_EQ(date->date(), QDate(2026, 12, 10));
        for (QAbstractButton* b : dlg.findChildren<QAbstractButton*>())
            if (b->text() == QStringLiteral("确定"))
                QTest::mouseClick(b, Qt::LeftButton);
    });
    d.click(QStringLiteral("核对所选单据"));
    d.step(QStringLiteral("the bill settled"));
    EXPECT_EQ(count(d, settled), 1) << d.where().toStdString();
    // Only the day is compared, so a time of day stored with the settlement date does not matter.
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT Payout_Date FROM Sale_Master WHERE ListNO = 'S1'")).toDateTime().date(), QDate(2026, 12, 10))
        << d.where().toStdString();
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT PayoutPer FROM Sale_Master WHERE ListNO = 'S1'")).toString(), d.dm().CurrentUserName)
        << d.where().toStdString();
    // Undoing asks first; 否 keeps the settlement.
    d.expect(QStringLiteral("真的要撤消单据的结算吗"), QStringLiteral("否"));
    d.click(QStringLiteral("撤消核对"));
    EXPECT_EQ(count(d, settled), 1) << d.where().toStdString();
    d.printPreview();

    d.step(QStringLiteral("the lines tab"));
    // Each tab has its own grid: the bills in DBGrid1, the lines in DBGrid2, the two statements in
    // DBGrid3 and DBGrid4. The tabs are clicked by position, so a new tab placed before them would
    // shift the indexes used here.
    auto* pages = named<QTabWidget>(d, QStringLiteral("RzPageControl1"));
    ASSERT_NE(pages, nullptr);
    // tabRect answers in the coordinates of the tab bar, so the click is sent to the bar and not
    // to the tab widget.
    QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {}, pages->tabBar()->tabRect(1).center());
    QApplication::processEvents();
    framework::DBGrid* lines = d.grid(QStringLiteral("DBGrid2"));
    ASSERT_NE(lines, nullptr);
    ASSERT_EQ(lines->model()->rowCount(), 1) << d.where().toStdString();
    // The line was delivered at 20. Settled at 18 it leaves 2 a pair, and for 10 pairs the Balance
    // read next must be 20.
    d.typeCell(lines, 0, QStringLiteral("FactPrice"), QStringLiteral("18"));
    EXPECT_EQ(d.cell(lines, 0, QStringLiteral("Balance")).toDouble(), 20) << d.where().toStdString();
    EXPECT_EQ(qtwalk::Desktop::foreignTexts(*d.window()).toStdString(), "") << d.where().toStdString();
    d.printPreview();

    // The statement in detail and in summary: the settled line of the
    // customer in the period, at its settlement price.
    for (int tab : { 2, 3 }) {
        d.step(QStringLiteral("the statement tab %1").arg(pages->tabText(tab)));
        QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {}, pages->tabBar()->tabRect(tab).center());
        QApplication::processEvents();
        // The tabs count from 0 and the grids from 1, so tab 2 shows DBGrid3 and tab 3 shows
        // DBGrid4.
        framework::DBGrid* statement = d.grid(QStringLiteral("DBGrid%1").arg(tab + 1));
        ASSERT_NE(statement, nullptr) << d.where().toStdString();
        // S1 is the one settled bill. S2 and S3 were never settled, so neither may appear here.
        ASSERT_EQ(statement->model()->rowCount(), 1) << d.where().toStdString();
        EXPECT_EQ(d.cell(statement, 0, QStringLiteral("Customer")).toStdString(), "华南鞋业") << d.where().toStdString();
        EXPECT_EQ(d.cell(statement, 0, QStringLiteral("Qty")).toDouble(), 10) << d.where().toStdString();
        // 10 pairs at the typed 18 make 180. A statement that still used the delivery price of 20
        // would show 200.
        EXPECT_EQ(d.cell(statement, 0, QStringLiteral("FactMoney")).toDouble(), 180) << d.where().toStdString();
        EXPECT_EQ(qtwalk::Desktop::foreignTexts(*d.window()).toStdString(), "") << d.where().toStdString();
    }
    // After the loop the last tab is still in front, so this previews the summary; the tab with
    // the detail is read but not previewed.
    d.printPreview();
    // The price typed into the only line is kept when the window closes.
    EXPECT_TRUE(d.close()) << d.where().toStdString();
    // Reads the table itself, where the price was inserted as 20. The test pressed no save button
    // after typing 18, so the window has to have written it on its own by the time it closed.
    EXPECT_EQ(number(d, QStringLiteral("SELECT FactPrice FROM Sale_Item WHERE ListNO = 'S1'")), 18) << d.where().toStdString();
}

// 报表设计 on a new database: the empty tree offers 增加分组; a report is
// added under the group, opened, given its statement and a condition edit
// (its row titled in Chinese), and saved. 报表查询 then runs it with the
// condition typed and previews the result.
TEST(WindowFamilies, ReportDesignerMakesAReportThatTheReportWindowRuns)
{
    qtwalk::Desktop d;
    readEveryBox(d);
    db::Connection& c = d.db().conn();
    c.exec(QStringLiteral("INSERT INTO Customers (CustomerNO, Customer, Recoll, State) VALUES (1, '华南鞋业', 'HNXY', 0), "
                          "(2, '北方贸易', 'BFMY', 0)"));

    d.open(QStringLiteral("工具(&T)"), QStringLiteral("报表设计(&E)"));
    auto* tree = d.window()->widget()->findChild<QTreeWidget*>();
    ASSERT_NE(tree, nullptr);
    // The tree has to be empty for the next step too: the context menu is opened at a fixed point,
    // which must be free ground and not a node.
    ASSERT_EQ(tree->topLevelItemCount(), 0);
    d.expectDialog(QString(), [](QDialog& box) { answerInput(box, QStringLiteral("销售报表")); });
    d.contextMenu(tree->viewport(), QPoint(30, 30), QStringLiteral("增加分组"));
    // FatherId 0 marks an entry at the top of the tree, so the condition also proves that the
    // group was not put under another one.
    EXPECT_EQ(count(d, QStringLiteral("SELECT COUNT(*) FROM ReportInfo WHERE Name = '销售报表' AND FatherId = 0")), 1) << d.where().toStdString();

    // The group has to be the current node before 新增报表 is clicked, as the report is to be added
    // below it.
    d.clickNode(QStringLiteral("销售报表"));
    d.expectDialog(QString(), [](QDialog& box) { answerInput(box, QStringLiteral("客户清单")); });
    d.click(QStringLiteral("新增报表"));
    // The ID is given by the database and links the rest of the test: the stored condition carries
    // it as GroupID and the grant further down as ModuleNO. A result of 0 would mean that the
    // report was not stored.
    const int reportId = count(d, QStringLiteral("SELECT ID FROM ReportInfo WHERE Name = '客户清单'"));
    ASSERT_GT(reportId, 0) << d.where().toStdString();

    d.step(QStringLiteral("open 客户清单"));
    // The report sits below its group, so the search has to be recursive; without that flag
    // findItems looks at the top level alone. Exactly one hit shows that the report was added
    // once.
    QList<QTreeWidgetItem*> found = tree->findItems(QStringLiteral("客户清单"), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1) << d.where().toStdString();
    // Scrolling comes before visualItemRect is asked. An item outside the view has a rectangle
    // outside the viewport, and one under a closed group has none; scrollToItem also opens the
    // group.
    tree->scrollToItem(found.first());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(found.first()).center());
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(found.first()).center());
    QApplication::processEvents();

    d.step(QStringLiteral("type the statement"));
    auto* memo = named<QPlainTextEdit>(d, QStringLiteral("Memo1"));
    ASSERT_NE(memo, nullptr);
    // The click gives the memo the focus, as a user would, before the keys are typed.
    QTest::mouseClick(memo->viewport(), Qt::LeftButton);
    // The aliases after AS are what the report window must later show as its column titles, so the
    // statement itself carries the Chinese texts checked there.
    qtwalk::Desktop::typeKeys(memo, QStringLiteral("SELECT Customer AS 客户名称, Recoll AS 助记码 FROM Customers"));
    // The dialog is confirmed without choosing a type, so the control gets the type the dialog
    // offers by itself. The report window later shows it as a line edit.
    d.expectDialog(QStringLiteral("选择组件类型"), [](QDialog& dlg) {
        for (QAbstractButton* b : dlg.findChildren<QAbstractButton*>())
            if (b->text() == QStringLiteral("确定(&O)"))
                QTest::mouseClick(b, Qt::LeftButton);
    });
    d.click(QStringLiteral("增加组件"));
    framework::DBGrid* controls = d.grid(QStringLiteral("DBGridEh1"));
    ASSERT_NE(controls, nullptr);
    d.step(QStringLiteral("the new control's row"));
    ASSERT_EQ(controls->model()->rowCount(), 1) << d.where().toStdString();
    // The name given to the new control matters beyond this grid: the report window uses it as the
    // object name of the condition's editor, and the test looks it up there.
    EXPECT_EQ(d.cell(controls, 0, QStringLiteral("KJName")).toStdString(), "Edit001") << d.where().toStdString();
    EXPECT_EQ(qtwalk::Desktop::foreignTexts(*d.window()).toStdString(), "") << d.where().toStdString();
    // CS names the field the condition applies to. With Customer here, the text typed in the
    // report window is compared with the customer's name and not with the search code.
    d.typeCell(controls, 0, QStringLiteral("CS"), QStringLiteral("Customer"));
    d.click(QStringLiteral("保存"));
    d.step(QStringLiteral("the report stored"));
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT CS FROM ReportConfig WHERE GroupID = :g AND KJName = 'Edit001'"),
                       { { QStringLiteral("g"), reportId } })
                  .toString(),
              QStringLiteral("Customer"))
        << d.where().toStdString();
    // Only the beginning is compared, which is enough to show that the typed statement reached the
    // table.
    EXPECT_TRUE(c.scalar(QStringLiteral("SELECT frontSQL FROM ReportInfo WHERE ID = :g"), { { QStringLiteral("g"), reportId } })
                    .toString()
                    .startsWith(QStringLiteral("SELECT Customer AS 客户名称")))
        << d.where().toStdString();
    EXPECT_TRUE(d.close()) << d.where().toStdString();

    // The report is granted to the user as 用户权限 grants reports.
    c.exec(QStringLiteral("INSERT INTO Role (RoleID, RoleName) VALUES (950, '报表')"));
    // Three rows make the grant: the role 950, this row giving the role the report, and the row
    // below giving the user the role. They are written before the report window is opened.
    // ModuleNO holds the report's ID.
    c.exec(QStringLiteral("INSERT INTO RolePopedomSet (RoleID, ModuleNO, MainID, IsBrowse, Popedom) VALUES (950, :g, 88, 1, '111')"),
           { { QStringLiteral("g"), reportId } });
    c.exec(QStringLiteral("INSERT INTO Popedom (UserId, RoleID, IsHave) VALUES (:u, 950, 1)"), { { QStringLiteral("u"), d.dm().CurrentUserId } });

    d.open(QStringLiteral("报表(&R)"), QStringLiteral("报表查询(&Q)"));
    d.clickNode(QStringLiteral("客户清单"));
    d.step(QStringLiteral("type the condition"));
    // The editor exists only because the designer stored a control of this name; finding it shows
    // that the window built its conditions from ReportConfig.
    auto* condition = named<QLineEdit>(d, QStringLiteral("Edit001"));
    ASSERT_NE(condition, nullptr) << d.where().toStdString();
    d.typeInto(condition, QStringLiteral("HN"));
    d.click(QStringLiteral("查询"));
    framework::DBGrid* result = d.lines();
    ASSERT_NE(result, nullptr);
    d.step(QStringLiteral("the report's rows"));
    // The titles are compared while the result has no rows, so they must come from the statement's
    // aliases and not from the data.
    EXPECT_EQ(joined(qtwalk::Desktop::titles(result)).toStdString(), "客户名称|助记码") << d.where().toStdString();
    ASSERT_EQ(result->model()->rowCount(), 0) << d.where().toStdString();   // HN is a search code, not a name
    d.typeInto(condition, QStringLiteral("华南"));
    d.click(QStringLiteral("查询"));
    ASSERT_EQ(result->model()->rowCount(), 1) << d.where().toStdString();
    // One of the two customers is left, found by the first part of the name. Both selected columns
    // are compared, so a column hidden by mistake would be noticed.
    EXPECT_EQ(joined(rowTexts(result, 0)).toStdString(), "华南鞋业|HNXY") << d.where().toStdString();
    d.printPreview();
    EXPECT_TRUE(d.close()) << d.where().toStdString();
}

// 投产库存调整, the bill whose increase lines have decrease lines: 新建, an
// order line picked as increase line, the stock of another order line
// picked under it as its decrease line, the quantity typed, 保存 (the
// increase line takes the decrease's quantity, the decrease is spread over
// the source's production line), 审核, the preview.
TEST(WindowFamilies, BillWithSubLinesMovesProductionStockFromOneOrderLineToAnother)
{
    qtwalk::Desktop d;
    readEveryBox(d);
    db::Connection& c = d.db().conn();
    c.exec(QStringLiteral("INSERT INTO Customers (CustomerNO, Customer, Recoll, State) VALUES (1, '华南鞋业', 'HNXY', 0)"));
    c.exec(QStringLiteral("INSERT INTO T_System (SystemType, SystemNO, SystemName) VALUES ('产品类型', '01', '女鞋'), ('计量单位', '01', '双')"));
    const QString now = d.db().clock.now().addDays(-1).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    c.exec(QStringLiteral("INSERT INTO Order_Master (ListNO, BillNO, State, CustomerNO, Customer, PlaceNO, Place, IsUseSize, Create_Date) "
                          "VALUES ('O1', 'D261212-001', 1, 1, '华南鞋业', 1, '华南鞋业', 0, :d)"),
           { { QStringLiteral("d"), now } });
    c.exec(QStringLiteral("INSERT INTO Order_Item (ListNO, ProductNO, Type, Unit, Qty, Price) VALUES "
                          "('O1', 'A100', '女鞋', '双', 40, 20), ('O1', 'B200', '女鞋', '双', 10, 30)"));
    // The database numbers the order lines itself, so the number of the A100 line is read back.
    // The production rows below use it, and the later check tells the two products apart by it.
    const int first = count(d, QStringLiteral("SELECT ProductID FROM Order_Item WHERE ProductNO = 'A100'"));
    // The first line is in production: 40 pairs on the production order M1.
    c.exec(QStringLiteral("INSERT INTO Make_Master (ListNO, BillNO, BillType, State, IsUseSize, Create_Date) "
                          "VALUES ('M1', '261212-01', 'A', 1, 0, :d)"),
           { { QStringLiteral("d"), now } });
    // ProductID ties this production line to the order line of A100. B200 gets no production row
    // here, so any row of B200 found later was written by the window.
    c.exec(QStringLiteral("INSERT INTO Make_Item (ListNO, DetailNO1, ProductID, ProductNO, Type, Unit, Qty) "
                          "VALUES ('M1', 1, :p, 'A100', '女鞋', '双', 40)"),
           { { QStringLiteral("p"), first } });
    // The highest ID is that of the line just inserted, as long as it is read before the window
    // adds lines of its own.
    const int made = count(d, QStringLiteral("SELECT MAX(ID) FROM Make_Item"));
    // The production line is stored in two tables, and both hold the 40 pairs. The check after the
    // save reads them apart: the line in Make_Item, its quantity in Make_Detail.
    c.exec(QStringLiteral("INSERT INTO Make_Detail (ListNO, DetailNO1, ProductID, Qty) VALUES ('M1', 1, :p, 40)"), { { QStringLiteral("p"), first } });

    d.open(QStringLiteral("生产管理(&P)"), QStringLiteral("投产库存调整"));
    d.click(QStringLiteral("新建"));
    // B200 is the line to be increased. It is on the same order as A100 but has no production yet.
    d.expectDialog(QStringLiteral("选取订单"), [](QDialog& picker) {
        tickRow(picker, QStringLiteral("ProductNO"), QStringLiteral("B200"));
    });
    d.click(QStringLiteral("bbSelect"));
    // The increase lines on the first page, the decrease lines on the second.
    framework::DBGrid* increase = d.grid(QStringLiteral("TabSheet1"));
    ASSERT_NE(increase, nullptr);
    d.step(QStringLiteral("the increase line"));
    ASSERT_EQ(increase->model()->rowCount(), 1) << d.where().toStdString();
    EXPECT_EQ(d.cell(increase, 0, QStringLiteral("ProductNO")).toStdString(), "B200") << d.where().toStdString();

    // The second picker offers what is in production, and A100 is the one product there. Its line
    // is the source from which the quantity is taken.
    d.expectDialog(QStringLiteral("选取投产库存明细"), [](QDialog& picker) {
        tickRow(picker, QStringLiteral("ProductNO"), QStringLiteral("A100"));
    });
    d.click(QStringLiteral("bbGetMaked"));
    framework::DBGrid* decrease = d.grid(QStringLiteral("TabSheet2"));
    ASSERT_NE(decrease, nullptr);
    d.step(QStringLiteral("the decrease line"));
    // The test clicked no tab, so the window itself has to bring the decrease page to the front
    // once the stock is picked.
    ASSERT_TRUE(decrease->isVisible()) << d.where().toStdString() << ": the decrease page is not shown";
    ASSERT_EQ(decrease->model()->rowCount(), 1) << d.where().toStdString();
    EXPECT_EQ(d.cell(decrease, 0, QStringLiteral("ProductNO")).toStdString(), "A100") << d.where().toStdString();
    // The window proposes the whole 40 pairs in production. The test then types 15, so a save that
    // kept the proposal would be noticed.
    EXPECT_EQ(d.cell(decrease, 0, QStringLiteral("Qty")).toDouble(), 40) << d.where().toStdString();
    EXPECT_EQ(qtwalk::Desktop::foreignTexts(*d.window()).toStdString(), "") << d.where().toStdString();
    d.typeCell(decrease, 0, QStringLiteral("Qty"), QStringLiteral("15"));
    d.click(QStringLiteral("保存"));
    d.step(QStringLiteral("saved"));
    // The quantity was typed into the decrease line alone. That the B200 line now holds 15 shows
    // that the save carried it over to the increase line.
    EXPECT_EQ(number(d, QStringLiteral("SELECT Qty FROM Make_Item WHERE ProductNO = 'B200'")), 15) << d.where().toStdString();
    // The same 15 has to be charged to the production line it was taken from, the one inserted
    // above for M1.
    EXPECT_EQ(number(d, QStringLiteral("SELECT SUM(Qty) FROM MakeAllot_Detail WHERE MakeID = :m"), { { QStringLiteral("m"), made } }), 15)
        << d.where().toStdString();
    // Leaves out the rows of A100, where M1 has its 40, so the sum is what the bill wrote for the
    // other product: again 15.
    EXPECT_EQ(number(d, QStringLiteral("SELECT SUM(Qty) FROM Make_Detail WHERE ProductID <> :p"), { { QStringLiteral("p"), first } }), 15)
        << d.where().toStdString();

    d.expect(QStringLiteral("审核"), QStringLiteral("确定"));
    d.click(QStringLiteral("审核"));
    // BillType keeps the two bills apart. M1 is of type A and has State 1 from the start, so
    // without the condition on type B the count would be off by one.
    EXPECT_EQ(count(d, QStringLiteral("SELECT COUNT(*) FROM Make_Master WHERE BillType = 'B' AND State = 1")), 1) << d.where().toStdString();
    d.printPreview();

    // Un-audited and deleted, the bill gives the stock back: no rows of it are left.
    d.expect(QStringLiteral("反审"), QStringLiteral("确定"));
    // The audit is taken back before 删除 is clicked, so that the bill is open again when it is
    // deleted.
    d.click(QStringLiteral("反审"));
    d.expect(QStringLiteral("删除"), QStringLiteral("是"));
    d.click(QStringLiteral("删除"));
    d.step(QStringLiteral("deleted"));
    // The rows of M1 were inserted by the test and have to survive, so they are left out of the
    // count. What remains must be 0.
    for (const char* table : { "Make_Master", "Make_Item", "Make_Detail" })
        EXPECT_EQ(count(d, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ListNO <> 'M1'").arg(QLatin1String(table))), 0)
            << d.where().toStdString() << ' ' << table;
    // The test wrote nothing into these two tables, so they have to be empty altogether. A row
    // left here would still hold 15 pairs of M1 as taken.
    for (const char* table : { "MakeAllot_Item", "MakeAllot_Detail" })
        EXPECT_EQ(count(d, QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))), 0) << d.where().toStdString() << ' ' << table;
    EXPECT_TRUE(d.close()) << d.where().toStdString();
}

// Every drop-down of a depot names the depot, whose code is not its name,
// beside its code: in the bills' headers and in the stock queries' filters.
TEST(WindowFamilies, DepotDropDownsShowTheDepotsNames)
{
    qtwalk::Desktop d;
    db::Connection& c = d.db().conn();
    // Two depots for materials and one for finished products. The windows below are expected to
    // offer the depots of one kind, so a box that ignored DepotType would show CP1 among the CL
    // codes or the other way round.
    c.exec(QStringLiteral("INSERT INTO Depot (DepotNO, Depot, DepotType) VALUES ('CL1', '材料一仓', '材料仓库'), "
                          "('CL2', '材料二仓', '材料仓库'), ('CP1', '成品一仓', '成品仓库')"));
    d.dm().sys.isUseDepotOfSale = true;   // deliveries choose their depot
    const struct {
        const char* menu;
        const char* item;
        const char* caption;
        const char* depots;   // the entries, as drawn, without an empty one
        // Rows that give four values get edition 0; the row that lists 销售发货管理 a second time sets
        // 1.
        int softType = 0;     // 1: the delivery-note edition
    } cases[] = {
        { "物料管理(&M)", "物料入库管理", "收料仓库", "CL1 材料一仓|CL2 材料二仓" },
        { "物料管理(&M)", "领料出库管理", "仓库名称", "CL1 材料一仓|CL2 材料二仓" },
        { "物料管理(&M)", "物料调拨管理", "调入仓库", "CL1 材料一仓|CL2 材料二仓" },
        { "生产管理(&P)", "产品入库单", "仓库名称", "CP1 成品一仓" },
        { "销售管理(&S)", "销售发货管理", "发货仓库", "CP1 成品一仓" },
        { "销售管理(&S)", "销售发货管理", "发货仓库", "CP1 成品一仓", 1 },
        { "销售管理(&S)", "销售出库单", "发货仓库", "CP1 成品一仓" },
        { "报表(&R)", "物料库存查询", "仓库名称", "CL1 材料一仓|CL2 材料二仓" },
        { "报表(&R)", "产品库存查询", "仓库名称", "CP1 成品一仓" },
        { "报表(&R)", "产品出入库明细", "仓库名称", "CP1 成品一仓" },
    };
    for (const auto& w : cases) {
        // Set before the window is opened, and set anew for each row, so the one row with edition
        // 1 does not affect the rows after it.
        d.dm().sys.iSoftType = w.softType;
        d.open(QString::fromUtf8(w.menu), QString::fromUtf8(w.item));
        // The edition is part of the label because 销售发货管理 occurs twice with the same caption;
        // without it a failure would not tell which row it was.
        d.step(QStringLiteral("the depots of %1 in %2 (edition %3)").arg(QString::fromUtf8(w.caption), QString::fromUtf8(w.item)).arg(w.softType));
        QStringList entries = d.entries(QString::fromUtf8(w.caption));
        // Some boxes offer an empty entry and some may not. Taking it out lets one expected text
        // serve both.
        entries.removeAll(QString());
        EXPECT_EQ(joined(entries).toStdString(), w.depots) << d.where().toStdString();
        // Each window is closed before the next is opened, so that the entries are read from the
        // window just opened.
        EXPECT_TRUE(d.close()) << d.where().toStdString();
    }
    d.dm().sys.iSoftType = 0;
}

// Every bill with sizes offers its size types as the code with the type's
// name beside it, as the order and the production order do.
TEST(WindowFamilies, SizeTypeDropDownsShowTheTypesNames)
{
    qtwalk::Desktop d;
    // One type has IsSign 1 and the other 0, and both have to be offered.
    d.db().conn().exec(QStringLiteral("INSERT INTO SizeDefine (TypeNO, TypeName, IsSign) VALUES ('01', '女鞋', 1), ('02', '男鞋', 0)"));
    const struct {
        const char* menu;
        const char* item;
    } cases[] = {
        { "物料管理(&M)", "物料入库管理" }, { "物料管理(&M)", "领料出库管理" }, { "物料管理(&M)", "物料调拨管理" },
        { "物料管理(&M)", "厂商退货管理" }, { "物料管理(&M)", "物料盘点管理" }, { "生产管理(&P)", "产品入库单" },
        { "生产管理(&P)", "投产库存调整" }, { "销售管理(&S)", "销售出库单" },
    };
    for (const auto& w : cases) {
        d.open(QString::fromUtf8(w.menu), QString::fromUtf8(w.item));
        d.step(QStringLiteral("the size types of %1").arg(QString::fromUtf8(w.item)));
        QStringList entries = d.entries(QStringLiteral("尺码类型"));
        // As with the depots, an empty entry is taken out before the comparison, which then covers
        // the two types and their order.
        entries.removeAll(QString());
        EXPECT_EQ(joined(entries).toStdString(), "01 女鞋|02 男鞋") << d.where().toStdString();
        EXPECT_TRUE(d.close()) << d.where().toStdString();
    }
}

// The dialogs and boxes a bill opens speak Chinese and title no column by
// its field name: finding, print setup with its own dialogs, the preview,
// saving as a file, and the confirmations of audit, un-audit and delete.
TEST(WindowFamilies, DialogsABillOpensSpeakChinese)
{
    // Sets up the desktop with the sizes 38 and 39 for the first two size columns, the same values
    // the size type below defines.
    qtwalk::Desktop d({ { "Size01", "38" }, { "Size02", "39" } });
    readEveryBox(d);
    db::Connection& c = d.db().conn();
    c.exec(QStringLiteral("INSERT INTO SizeDefine (TypeNO, TypeName, IsSign, Size01, Size02) VALUES ('01', '女鞋', 1, '38', '39')"));
    c.exec(QStringLiteral("INSERT INTO Customers (CustomerNO, Customer, Recoll, State) VALUES (1, '华南鞋业', 'HNXY', 0)"));
    // State 0 leaves the order open, since the test audits it itself further down. It uses sizes
    // and names the size type 01.
    c.exec(QStringLiteral("INSERT INTO Order_Master (ListNO, BillNO, State, CustomerNO, Customer, PlaceNO, Place, IsUseSize, SizeTypeNO, Create_Date) "
                          "VALUES ('O1', 'D261213-001', 0, 1, '华南鞋业', 1, '华南鞋业', 1, '01', :d)"),
           { { QStringLiteral("d"), d.db().clock.now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) } });
    // The sizes add up to the line's quantity: 10 pairs of 38 and 20 of 39 make 30.
    c.exec(QStringLiteral("INSERT INTO Order_Item (ListNO, ProductNO, Type, Unit, Qty, Price, Size01, Size02) "
                          "VALUES ('O1', 'A100', '女鞋', '双', 30, 20, 10, 20)"));

    d.open(QStringLiteral("销售管理(&S)"), QStringLiteral("销售订单管理"));
    QStringList titles;
    // Notes the title of a dialog and rejects it, so nothing is changed by it. The lambda refers
    // to the list above, which therefore has to live until the last dialog is closed.
    auto closeIt = [&titles](QDialog& dlg) {
        titles << dlg.windowTitle();
        dlg.reject();
    };
    // Each tool of the toolbar that opens a dialog of its own.
    for (const char* tool : { "bbFilter", "bbFind", "bbSaveAs" }) {
        // One expectation for each click, set up just before it. Expecting all three first would
        // blur which tool failed to open its dialog.
        d.expectDialog(QString(), closeIt);
        d.click(QString::fromLatin1(tool));
    }
    d.step(QStringLiteral("the dialogs of the tools"));
    EXPECT_EQ(titles.size(), 3) << d.where().toStdString() << ": " << joined(titles).toStdString();

    // Print setup, and from its title box the font, the line height and
    // the fields of the bill.
    d.expectDialog(QStringLiteral("打印设置"), [&d, &closeIt](QDialog& setup) {
        // The title box has no name to look for. It is known by its own context menu, and if
        // several editors had one, the last found would be used.
        QWidget* title = nullptr;
        for (QLineEdit* e : setup.findChildren<QLineEdit*>())
            if (e->contextMenuPolicy() == Qt::CustomContextMenu)
                title = e;
        ASSERT_NE(title, nullptr) << "no title box";
        // Set up from inside the handler, because these dialogs open on top of print setup while
        // that is still open. Each is closed before the next menu entry is chosen.
        d.expectDialog(QString(), closeIt);
        d.contextMenu(title, QPoint(5, 5), QStringLiteral("(&F) 字体..."));
        d.expectDialog(QString(), closeIt);
        d.contextMenu(title, QPoint(5, 5), QStringLiteral("(&C) 颜色..."));
        d.expectDialog(QStringLiteral("设定行高"), closeIt);
        d.contextMenu(title, QPoint(5, 5), QStringLiteral("(&H)设定行高"));
        d.expectDialog(QStringLiteral("选取打印字段"), closeIt);
        d.contextMenu(title, QPoint(5, 5), QStringLiteral("(&V) 查看字段..."));
        // Rejected only after the four inner dialogs, since the title box that opens them belongs
        // to this dialog.
        setup.reject();
    });
    d.click(QStringLiteral("bbPrintSetup"));
    d.printPreview();

    // The template designer of the bill's print, and its font dialog.
    d.step(QStringLiteral("工具 / 报表模板设计"));
    // The designer comes up as a dialog and not as a window of the desktop, so its menu entry is
    // looked up and triggered by hand.
    QAction* designer = qtwalk::menuItem(d.main(), QStringLiteral("工具(&T)"), QStringLiteral("报表模板设计"));
    ASSERT_NE(designer, nullptr) << d.where().toStdString();
    d.expectDialog(QStringLiteral("报表设计"), [&d, &closeIt, &titles](QDialog& dlg) {
        titles << dlg.windowTitle();
        // Buttons that are hidden or disabled are passed over, because a click on them would open
        // nothing and the expected dialog would not come.
        for (QAbstractButton* b : dlg.findChildren<QAbstractButton*>())
            if (b->text() == QStringLiteral("字体...") && b->isVisible() && b->isEnabled()) {
                d.expectDialog(QString(), closeIt);
                QTest::mouseClick(b, Qt::LeftButton);
            }
        dlg.reject();
    });
    designer->trigger();
    QApplication::processEvents();

    d.expect(QStringLiteral("审核"), QStringLiteral("确定"));
    d.click(QStringLiteral("审核"));
    // Fatal, as the next step depends on it: an order that was not audited has nothing to
    // un-audit. The count after 反审 is fatal for the same reason, with the delete to follow.
    ASSERT_EQ(count(d, QStringLiteral("SELECT COUNT(*) FROM Order_Master WHERE State = 1")), 1) << d.where().toStdString();
    d.expect(QStringLiteral("反审"), QStringLiteral("确定"));
    d.click(QStringLiteral("反审"));
    ASSERT_EQ(count(d, QStringLiteral("SELECT COUNT(*) FROM Order_Master WHERE State = 1")), 0) << d.where().toStdString();
    // The delete is refused, so the order inserted at the start must still be there.
    d.expect(QStringLiteral("删除"), QStringLiteral("否"));
    d.click(QStringLiteral("删除"));
    EXPECT_EQ(count(d, QStringLiteral("SELECT COUNT(*) FROM Order_Master")), 1) << d.where().toStdString();
    d.step(QStringLiteral("every dialog came"));
    // 3 dialogs of the toolbar, 4 from the title box of print setup and the template designer
    // itself make 8. Print setup does not note its own title. A dialog added to this test through
    // closeIt raises the number.
    EXPECT_EQ(titles.size(), 8) << d.where().toStdString() << ": " << joined(titles).toStdString();
    EXPECT_TRUE(d.close()) << d.where().toStdString();
}

// The bill list of 产品入库单 names the depot and the size type of each
// receipt beside their codes.
TEST(WindowFamilies, ProductReceiptListNamesItsDepot)
{
    qtwalk::Desktop d;
    db::Connection& c = d.db().conn();
    c.exec(QStringLiteral("INSERT INTO Depot (DepotNO, Depot, DepotType) VALUES ('CP1', '成品一仓', '成品仓库')"));
    c.exec(QStringLiteral("INSERT INTO SizeDefine (TypeNO, TypeName, IsSign) VALUES ('01', '女鞋', 1)"));
    // The receipt is stored with the codes CP1 and 01 alone. The names the list shows have to be
    // looked up from Depot and SizeDefine.
    c.exec(QStringLiteral("INSERT INTO ProductWGIn_Master (ListNO, BillNO, BillType, State, DepotNO, IsUseSize, SizeTypeNO, Create_Date) "
                          "VALUES ('P1', 'R261213-0001', 'A', 0, 'CP1', 1, '01', :d)"),
           { { QStringLiteral("d"), d.db().clock.now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) } });
    d.open(QStringLiteral("生产管理(&P)"), QStringLiteral("产品入库单"));
    framework::DBGrid* list = d.grid(QStringLiteral("DBGrid2"));
    ASSERT_NE(list, nullptr);
    d.step(QStringLiteral("the bill list"));
    ASSERT_EQ(list->model()->rowCount(), 1) << d.where().toStdString();
    const QStringList titles = qtwalk::Desktop::titles(list);
    EXPECT_TRUE(titles.contains(QStringLiteral("收货仓库")) && titles.contains(QStringLiteral("尺码类型")))
        << d.where().toStdString() << ": " << joined(titles).toStdString();
    // Depot and SizeTypeName are the fields that carry the names; the codes are in DepotNO and
    // SizeTypeNO.
    EXPECT_EQ(d.cell(list, 0, QStringLiteral("Depot")).toStdString(), "成品一仓") << d.where().toStdString();
    EXPECT_EQ(d.cell(list, 0, QStringLiteral("SizeTypeName")).toStdString(), "女鞋") << d.where().toStdString();
    EXPECT_EQ(cutColumns(list).toStdString(), "") << d.where().toStdString();
    d.screenshot(QStringLiteral("product-receipt-bill-list"));
    EXPECT_TRUE(d.close()) << d.where().toStdString();
}

// 销售发货管理 of the delivery-note edition, whose lines are typed: 新建,
// the customer, a line whose product is picked and whose quantity and price
// are typed, 保存. The saved lines show what was typed, with the amount, the
// totals row and the line count, as a bill opened again shows them.
TEST(WindowFamilies, DirectDeliveryNoteShowsItsTypedLinesAfterTheSave)
{
    qtwalk::Desktop d;
    readEveryBox(d);
    db::Connection& c = d.db().conn();
    c.exec(QStringLiteral("INSERT INTO Customers (CustomerNO, Customer, Recoll, State) VALUES (1, '华南鞋业', 'HNXY', 0)"));
    // The list prices 25 and 30 differ from the prices typed below, 20 and 32, so a line that fell
    // back to the product's price would be noticed.
    c.exec(QStringLiteral("INSERT INTO Product (ProductNO, Customer, Unit, Price) VALUES ('A100', '华南鞋业', '双', 25), "
                          "('B200', '华南鞋业', '双', 30)"));
    // The edition has to be set before the window is opened, as the window with typed lines
    // belongs to edition 1.
    d.dm().sys.iSoftType = 1;
    d.open(QStringLiteral("销售管理(&S)"), QStringLiteral("销售发货管理"));
    d.click(QStringLiteral("新建"));
    d.type(QStringLiteral("客户名称"), QStringLiteral("华南鞋业"));
    const struct {
        const char* product;
        const char* qty;
        const char* price;
        double money;
    } typed[] = { { "A100", "10", "20", 200 }, { "B200", "4", "32", 128 } };
    for (int row = 0; row < 2; ++row) {
        d.click(QStringLiteral("增行"));
        // The handler refers to the loop's row rather than copying it, so the picker has to come
        // up within this turn of the loop, at the press on the cell below.
        d.expectDialog(QStringLiteral("产品资料"), [&](QDialog& p) {
            qtwalk::Desktop::pickRow(p, QStringLiteral("ProductNO"), QString::fromLatin1(typed[row].product));
        });
        d.pressCell(d.lines(), row, QStringLiteral("ProductNO"));
        // Quantity and price are typed after the product is picked, so the typed price has the
        // last word over anything the pick filled in.
        d.typeCell(d.lines(), row, QStringLiteral("Qty"), QString::fromLatin1(typed[row].qty));
        d.typeCell(d.lines(), row, QStringLiteral("Price"), QString::fromLatin1(typed[row].price));
    }
    d.click(QStringLiteral("保存"));
    d.step(QStringLiteral("the lines after the save"));
    ASSERT_EQ(count(d, QStringLiteral("SELECT COUNT(*) FROM Sale_Item")), 2) << d.where().toStdString();
    framework::DBGrid* g = d.lines();
    ASSERT_EQ(g->model()->rowCount(), 2) << d.where().toStdString();
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(d.cell(g, row, QStringLiteral("ProductNO")).toStdString(), typed[row].product) << d.where().toStdString();
        EXPECT_EQ(d.cell(g, row, QStringLiteral("Unit")).toStdString(), "双") << d.where().toStdString();
        // Both sides are compared as numbers, so it does not matter whether the cell shows 10 or
        // 10.00.
        EXPECT_EQ(d.cell(g, row, QStringLiteral("Qty")).toDouble(), QString::fromLatin1(typed[row].qty).toDouble())
            << d.where().toStdString();
        EXPECT_EQ(d.cell(g, row, QStringLiteral("Price")).toDouble(), QString::fromLatin1(typed[row].price).toDouble())
            << d.where().toStdString();
        // The amount is not typed; it has to follow from the line: 10 x 20 = 200 and 4 x 32 = 128.
        EXPECT_EQ(d.cell(g, row, QStringLiteral("Money")).toDouble(), typed[row].money) << d.where().toStdString();
    }
    EXPECT_TRUE(d.status().contains(QStringLiteral("记录数：2"))) << d.where().toStdString() << ": " << d.status().toStdString();
    EXPECT_EQ(qtwalk::Desktop::foreignTexts(*d.window()).toStdString(), "") << d.where().toStdString();
    d.screenshot(QStringLiteral("direct-delivery-saved"));
    // What the bill shows when it is read again.
    const QStringList saved = { joined(rowTexts(g, 0)), joined(rowTexts(g, 1)) };
    // The texts above are copies taken before this click, since the grid is filled again by it.
    // Comparing whole rows also covers columns not checked one by one, and finds a value that was
    // shown after the save but not stored.
    d.click(QStringLiteral("刷新"));
    d.step(QStringLiteral("the lines read again"));
    ASSERT_EQ(g->model()->rowCount(), 2) << d.where().toStdString();
    EXPECT_EQ(joined(rowTexts(g, 0)).toStdString(), saved.at(0).toStdString()) << d.where().toStdString();
    EXPECT_EQ(joined(rowTexts(g, 1)).toStdString(), saved.at(1).toStdString()) << d.where().toStdString();
    // Puts the edition back to 0, the value the other tests of this program set it back to as
    // well.
    d.dm().sys.iSoftType = 0;
    EXPECT_TRUE(d.close()) << d.where().toStdString();
}

// 物料需求分析: 新建, the audited production line picked through 选取指令数据
// with its audited bill of materials, 保存. The requirement lines name each
// material beside its code with its use per pair, pairs and total, before
// and after the save.
TEST(WindowFamilies, RequirementPicksProductionLinesAndKeepsThemThroughTheSave)
{
    qtwalk::Desktop d;
    readEveryBox(d);
    db::Connection& c = d.db().conn();
    c.exec(QStringLiteral("INSERT INTO GoodsType (TypeID, TypeNO, TypeName) VALUES (1, '01', '皮料')"));
    c.exec(QStringLiteral("INSERT INTO Goods (GoodsNO, GoodsNO_BM, GoodsName, TypeID, Unit, CostPrice, State) "
                          "VALUES (1, 'PL-01', '黑色牛皮', 1, '尺', 2, 0), (2, 'BL-01', '白布', 1, '米', 3, 0)"));
    c.exec(QStringLiteral("INSERT INTO BOM_Master (ListNO, BillNO, State, ProductNO, Type, Customer) "
                          "VALUES ('B1', 'BOM-A100', 1, 'A100', '女鞋', '华南鞋业')"));
    // The material lines are copied from Goods, so code, name, unit and price agree with the
    // master data. One pair takes 2.5 of the leather and 1 of the cloth.
    for (const auto& [orderNO, goods, qty] : { std::tuple{ 1, 1, 2.5 }, std::tuple{ 2, 2, 1.0 } })
        c.exec(QStringLiteral("INSERT INTO BOM_Item (ListNO, OrderNO, GoodsNO, GoodsNO_BM, GoodsName, Unit, Qty, Sign, IsSize, Part, Price) "
                              "SELECT 'B1', :o, GoodsNO, GoodsNO_BM, GoodsName, Unit, :q, 0, 0, '鞋面', CostPrice FROM Goods WHERE GoodsNO = :g"),
               { { QStringLiteral("o"), orderNO }, { QStringLiteral("g"), goods }, { QStringLiteral("q"), qty } });
    c.exec(QStringLiteral("INSERT INTO Make_Master (ListNO, BillNO, BillType, State, Create_Date) VALUES ('M1', 'SC-001', 'A', 1, :d)"),
           { { QStringLiteral("d"), d.db().clock.now() } });
    // 40 pairs, the factor of the totals expected below. The line does not set isMR, which the
    // save has to do.
    c.exec(QStringLiteral("INSERT INTO Make_Item (ListNO, ProductNO, Type, Customer, Unit, Qty) VALUES ('M1', 'A100', '女鞋', '华南鞋业', '双', 40)"));

    d.open(QStringLiteral("采购管理(&S)"), QStringLiteral("物料需求分析"));
    d.click(QStringLiteral("新建"));
    d.expectDialog(QStringLiteral("选取指令数据"), [](QDialog& picker) {
        qtwalk::Desktop::tickRows(picker, QStringLiteral("ProductNO"), { QStringLiteral("A100") });
    });
    d.click(QStringLiteral("bbSelect"));
    framework::DBGrid* g = d.lines();
    const struct {
        const char* code;
        const char* name;
        const char* unit;
        double perPair, total;
    } expected[] = { { "PL-01", "黑色牛皮", "尺", 2.5, 100 }, { "BL-01", "白布", "米", 1, 40 } };
    // Used before and after the save with the same expectations, so a value lost or changed by
    // saving shows as a difference. A fatal assertion leaves the lambda only; the test itself goes
    // on.
    auto look = [&](const char* when) {
        d.step(QString::fromLatin1(when));
        ASSERT_EQ(g->model()->rowCount(), 2) << d.where().toStdString();
        for (int row = 0; row < 2; ++row) {
            EXPECT_EQ(d.cell(g, row, QStringLiteral("GoodsNO_BM")).toStdString(), expected[row].code) << d.where().toStdString();
            EXPECT_EQ(d.cell(g, row, QStringLiteral("GoodsName")).toStdString(), expected[row].name) << d.where().toStdString();
            EXPECT_EQ(d.cell(g, row, QStringLiteral("Unit")).toStdString(), expected[row].unit) << d.where().toStdString();
            EXPECT_EQ(d.cell(g, row, QStringLiteral("B_Qty")).toDouble(), expected[row].perPair) << d.where().toStdString();
            EXPECT_EQ(d.cell(g, row, QStringLiteral("P_Qty")).toDouble(), 40) << d.where().toStdString();
            // The total is the use per pair times the pairs: 2.5 x 40 = 100 of the leather and 1 x
            // 40 = 40 of the cloth.
            EXPECT_EQ(d.cell(g, row, QStringLiteral("Qty")).toDouble(), expected[row].total) << d.where().toStdString();
            EXPECT_EQ(d.cell(g, row, QStringLiteral("ProductNO")).toStdString(), "A100") << d.where().toStdString();
        }
        // The number of the production order was not typed, so the pick has to have put it into
        // the header.
        EXPECT_EQ(qobject_cast<QLineEdit*>(d.editor(QStringLiteral("指令单号")))->text().toStdString(), "SC-001") << d.where().toStdString();
        EXPECT_EQ(qtwalk::Desktop::foreignTexts(*d.window()).toStdString(), "") << d.where().toStdString();
    };
    look("the picked lines");
    d.click(QStringLiteral("保存"));
    // Reads what was stored: 100 + 40 = 140. A doubled or missing line would change the sum.
    EXPECT_EQ(number(d, QStringLiteral("SELECT SUM(Qty) FROM MaterielRequirement_Item")), 140) << d.where().toStdString();
    // The save marks the production line as analysed. The one line there is has to be marked, and
    // it was not before.
    EXPECT_EQ(count(d, QStringLiteral("SELECT COUNT(*) FROM Make_Item WHERE isMR = 1")), 1) << d.where().toStdString();
    look("the lines after the save");
    EXPECT_TRUE(d.status().contains(QStringLiteral("记录数：2"))) << d.where().toStdString() << ": " << d.status().toStdString();
    d.screenshot(QStringLiteral("requirement-saved"));
    d.printPreview();
    EXPECT_TRUE(d.close()) << d.where().toStdString();
}

// 物料库存汇总表 over a month: the stock before it, the receipt and the
// issue in it, by material with its name, in the depot chosen by name.
TEST(WindowFamilies, MaterialStockSummaryShowsTheMonthsMovements)
{
    qtwalk::Desktop d;
    readEveryBox(d);
    db::Connection& c = d.db().conn();
    c.exec(QStringLiteral("INSERT INTO Depot (DepotNO, Depot, DepotType) VALUES ('CL1', '材料一仓', '材料仓库')"));
    c.exec(QStringLiteral("INSERT INTO GoodsType (TypeID, TypeNO, TypeName) VALUES (1, '01', '皮料')"));
    c.exec(QStringLiteral("INSERT INTO Goods (GoodsNO, GoodsNO_BM, GoodsName, TypeID, Unit, CostPrice, State) "
                          "VALUES (1, 'PL-01', '黑色牛皮', 1, '尺', 2, 0)"));
    const QDate today = d.db().clock.now().date();
    // The first day of the current month by the database clock. The test types no period, so it
    // relies on the one the window offers.
    const QDate first(today.year(), today.month(), 1);
    const struct {
        const char* listNO;
        QDate day;
        // Ten days before the first always falls into an earlier month and today always into this
        // one, so the figures hold on whatever day the test runs, even on the first.
        int qty;
    } receipts[] = { { "I1", first.addDays(-10), 100 }, { "I2", today, 40 } };
    for (const auto& r : receipts) {
        // One list for both inserts again. The bill number is simply the list number, as the
        // report shows no bills.
        const db::Params p = { { QStringLiteral("l"), QString::fromLatin1(r.listNO) }, { QStringLiteral("t"), QDateTime(r.day, QTime(0, 0)) },
                               { QStringLiteral("q"), r.qty } };
        c.exec(QStringLiteral("INSERT INTO GoodsIN_Master (ListNO, BillNO, BillType, State, DepotNO, Create_Date) "
                              "VALUES (:l, :l, 1, 1, 'CL1', :t)"),
               p);
        c.exec(QStringLiteral("INSERT INTO GoodsIN_Item (ListNO, GoodsNO, Qty, Price) VALUES (:l, 1, :q, 2)"), p);
    }
    // The issue of 30 has today's date like the second receipt, so it counts as a movement of the
    // month and not into the opening stock.
    c.exec(QStringLiteral("INSERT INTO GoodsOut_Master (ListNO, BillNO, BillType, State, DepotNO, Create_Date) "
                          "VALUES ('O1', 'O1', 1, 1, 'CL1', :t)"),
           { { QStringLiteral("t"), QDateTime(today, QTime(0, 0)) } });
    c.exec(QStringLiteral("INSERT INTO GoodsOut_Item (ListNO, GoodsNO, Qty, Price) VALUES ('O1', 1, 30, 2)"));

    d.open(QStringLiteral("报表(&R)"), QStringLiteral("物料库存汇总表"));
    d.choose(QStringLiteral("仓库名称"), QStringLiteral("CL1"));
    d.click(QStringLiteral("查询"));
    framework::DBGrid* g = d.lines();
    ASSERT_NE(g, nullptr);
    d.step(QStringLiteral("the month of 材料一仓"));
    ASSERT_EQ(g->model()->rowCount(), 1) << d.where().toStdString();
    EXPECT_EQ(d.cell(g, 0, QStringLiteral("GoodsNO_BM")).toStdString(), "PL-01") << d.where().toStdString();
    EXPECT_EQ(d.cell(g, 0, QStringLiteral("GoodsName")).toStdString(), "黑色牛皮") << d.where().toStdString();
    // The receipt before the month is the opening stock. The closing stock follows from the
    // movements: 100 + 40 - 30 = 110.
    EXPECT_EQ(d.cell(g, 0, QStringLiteral("FQty")).toDouble(), 100) << d.where().toStdString();
    EXPECT_EQ(d.cell(g, 0, QStringLiteral("InQty")).toDouble(), 40) << d.where().toStdString();
    EXPECT_EQ(d.cell(g, 0, QStringLiteral("OutQty")).toDouble(), 30) << d.where().toStdString();
    EXPECT_EQ(d.cell(g, 0, QStringLiteral("EQty")).toDouble(), 110) << d.where().toStdString();
    // Quantities times the price of 2: 100 gives 200 and 40 gives 80.
    EXPECT_EQ(d.cell(g, 0, QStringLiteral("FMoney")).toDouble(), 200) << d.where().toStdString();
    EXPECT_EQ(d.cell(g, 0, QStringLiteral("InMoney")).toDouble(), 80) << d.where().toStdString();
    EXPECT_EQ(qtwalk::Desktop::foreignTexts(*d.window()).toStdString(), "") << d.where().toStdString();
    d.screenshot(QStringLiteral("material-stock-summary"));
    d.printPreview();
    EXPECT_TRUE(d.close()) << d.where().toStdString();
}


// The size-type box of 生产指令单 draws the type's name beside its code
// behind a divider: the box is wide enough for both, not cut after the code.
TEST(WindowFamilies, ProductionOrderSizeTypeBoxHasRoomForTheName)
{
    qtwalk::Desktop d;
    // The second type has a longer name, four characters instead of two, and is the one chosen
    // below, as it needs the most room.
    d.db().conn().exec(QStringLiteral("INSERT INTO SizeDefine (TypeNO, TypeName, IsSign) VALUES ('01', '女鞋', 1), ('02', '男式皮鞋', 0)"));
    d.open(QStringLiteral("生产管理(&P)"), QStringLiteral("生产指令单"));
    d.click(QStringLiteral("新建"));
    d.tick(QStringLiteral("尺码"), true);
    d.choose(QStringLiteral("尺码类型"), QStringLiteral("02"));
    auto* box = qobject_cast<QComboBox*>(d.editor(QStringLiteral("尺码类型")));
    ASSERT_NE(box, nullptr) << d.where().toStdString();
    // The text of the box is the code alone. The name is drawn beside it and does not appear in
    // currentText, so the width has to be checked separately.
    EXPECT_EQ(box->currentText().toStdString(), "02") << d.where().toStdString();
    QStyleOptionComboBox opt;
    // Copies the rectangle, font and state of the real box into the option, so the style computes
    // the edit field for the box as it stands on screen.
    opt.initFrom(box);
    // The field is the part of the box that is left for text, without the frame and the arrow; the
    // width of the whole box would promise too much room.
    const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, box);
    // The name starts 32 pixels into the field, after the code and the divider.
    EXPECT_GE(field.width(), 32 + box->fontMetrics().horizontalAdvance(QStringLiteral("男式皮鞋")))
        << d.where().toStdString() << ": the box is " << box->width() << " pixels wide";
    d.screenshot(QStringLiteral("production-order-size-type"));
    EXPECT_TRUE(d.close()) << d.where().toStdString();
}

// 产品出入库明细 shows its period with leading zeros, as every date of the
// program reads ("2026-12-07", not "2026-12-7").
TEST(WindowFamilies, FilterDatesShowLeadingZeros)
{
    qtwalk::Desktop d;
    // Set before the window is opened. The test types no date, so the texts checked are those the
    // window fills in itself.
    d.dm().sys.ReportDays = 9;
    d.open(QStringLiteral("报表(&R)"), QStringLiteral("产品出入库明细"));
    ASSERT_NE(d.window(), nullptr);
    const QList<QDateEdit*> dates = d.window()->widget()->findChildren<QDateEdit*>();
    // Without this a window that had no date editor would pass, as the loop below would check
    // nothing.
    ASSERT_FALSE(dates.isEmpty());
    // Anchored at both ends and strict about the digits: 2026-12-07 matches, 2026-12-7 does not.
    // It is matched against the text shown, because the date value itself has no leading zeros to
    // check.
    const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    for (QDateEdit* e : dates)
        EXPECT_TRUE(iso.match(e->text()).hasMatch()) << e->text().toStdString();
    d.screenshot(QStringLiteral("product-ledger-filter-dates"));
    EXPECT_TRUE(d.close()) << d.where().toStdString();
}
