// A clerk's first week at the keyboard, through the real main window: the
// order-line query lists the order typed this morning; a new line of a bill
// is typed from its model column on, and Tab or Down past the last line adds
// the next one; Enter in a picker takes the row it stands on; lines taken
// with sizes show them; text typed into a header box that names no customer
// or supplier leaves the bill with the one it had. Each test starts from a new database; what it writes
// into the database directly is what its windows need beforehand.

#include "Desktop.h"

#include "core/DataModule.h"
#include "core/InitialData.h"
#include "core/ui/FileDialogs.h"
#include "core/ui/Main.h"
#include "framework/Base2.h"
#include "framework/printing/ui/PreviewWindow.h"
#include "framework/ui/DBGrid.h"
#include "framework/ui/DatasetModel.h"
#include "fixtures/PrintCapture.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// The customer's two products, as the master-data windows leave them.
const QList<QPair<QString, int>> kTwoModels = { { QStringLiteral("A100"), 120 }, { QStringLiteral("B200"), 90 } };

const QList<QPair<QString, QString>> kSizes = { { "Size01", "38" }, { "Size02", "39" }, { "Size03", "40" } };

framework::DBGrid* pickerGrid(QDialog& picker)
{
    return picker.findChild<framework::DBGrid*>();
}

// Clicks the row of the picker whose column field reads text.
void clickPickerRow(QDialog& picker, const QString& field, const QString& text)
{
    framework::DBGrid* g = pickerGrid(picker);
    ASSERT_NE(g, nullptr) << "the picker has no grid";
    const int c = g->model()->columnOf(field);
    ASSERT_GE(c, 0) << "the picker has no column " << field.toStdString();
    int row = -1;
    for (int r = 0; r < g->model()->rowCount() && row < 0; ++r)
        if (g->model()->index(r, c).data(Qt::DisplayRole).toString() == text)
            row = r;
    ASSERT_GE(row, 0) << "the picker offers no " << text.toStdString();
    QTableView* v = g->view();
    const QModelIndex at = v->model()->index(row, c);
    v->scrollTo(at);
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(at).center());
    QApplication::processEvents();
}

// Presses Enter on the picker's grid, as a clerk does after choosing a row.
void pressEnter(QDialog& picker)
{
    framework::DBGrid* g = pickerGrid(picker);
    ASSERT_NE(g, nullptr);
    g->view()->setFocus();
    QTest::keyClick(g->view(), Qt::Key_Return);
    QApplication::processEvents();
}

// The 产品资料 picker of a line's model cell: 查询 when it shows nothing yet.
void findAll(QDialog& picker)
{
    framework::DBGrid* g = pickerGrid(picker);
    if (g && g->model()->rowCount() == 0)
        if (auto* find = picker.findChild<QPushButton*>(QStringLiteral("BitBtn3")))
            QTest::mouseClick(find, Qt::LeftButton);
    QApplication::processEvents();
}

// The cell editor the grid has open; nullptr when none.
QWidget* openEditor(framework::DBGrid* g)
{
    for (QLineEdit* e : g->findChildren<QLineEdit*>())
        if (e->isVisible() && e->parentWidget() == g->view()->viewport())
            return e;
    return nullptr;
}

// Keys typed into the grid where its cursor stands, then Enter: the first
// key opens the cell's editor, which takes the keys after it.
void typeAtCursor(framework::DBGrid* g, const QString& text)
{
    g->view()->setFocus();
    for (const QChar ch : text) {
        QWidget* editor = openEditor(g);
        qtwalk::Desktop::typeKeys(editor ? editor : g->view(), QString(ch));
        QApplication::processEvents();
    }
    QWidget* editor = openEditor(g);
    QTest::keyClick(editor ? editor : g->view(), Qt::Key_Return);
    QApplication::processEvents();
}

} // namespace

// The order of this morning (two lines, audited) is listed by 订单明细查询
// with the dates it opens with, with every other order of the day whatever
// its time, and the other line queries end their range alike.
TEST(DeskEntry, TodaysOrdersAreListedByTheLineQuery)
{
    qtwalk::Desktop d;
    d.seedSales(kTwoModels);
    d.db().clock.set(QDateTime(QDate(2026, 12, 15), QTime(10, 45, 12, 345)));
    d.open(QStringLiteral("销售管理(&S)"), QStringLiteral("销售订单管理"));
    d.click(QStringLiteral("新建"));
    d.type(QStringLiteral("客户名称"), QStringLiteral("华南鞋业"));
    int row = 0;
    for (const QString& product : { QStringLiteral("A100"), QStringLiteral("B200") }) {
        d.click(QStringLiteral("增行"));
        d.expectDialog(QStringLiteral("产品资料"),
                       [product](QDialog& p) { qtwalk::Desktop::pickRow(p, QStringLiteral("ProductNO"), product); });
        d.pressCell(d.lines(), row, QStringLiteral("ProductNO"));
        d.typeCell(d.lines(), row, QStringLiteral("Type"), QStringLiteral("女鞋"));
        d.typeCell(d.lines(), row, QStringLiteral("Qty"), QStringLiteral("10"));
        ++row;
    }
    d.click(QStringLiteral("保存"));
    ASSERT_EQ(d.db().conn().scalar(QStringLiteral("SELECT COUNT(*) FROM Order_Item")).toInt(), 2) << d.where().toStdString();
    d.expect(QStringLiteral("审核"), QStringLiteral("OK"));
    d.click(QStringLiteral("审核"));
    ASSERT_EQ(d.db().conn().scalar(QStringLiteral("SELECT COUNT(*) FROM Order_Master WHERE State = 1")).toInt(), 1);
    ASSERT_TRUE(d.close());

    // Two more of today as another writer (an import, Qt's own SQLite
    // driver) may leave them in SQLite's text: the last second of the day
    // with its fraction, and a time in the ISO form.
    db::Connection& c = d.db().conn();
    c.exec(QStringLiteral("INSERT INTO Order_Master (ListNO, BillNO, State, CustomerNO, Customer, PlaceNO, Place, IsUseSize, Create_Date) "
                          "VALUES ('O2', 'D261215-002', 1, 1, '华南鞋业', 1, '华南鞋业', 0, '2026-12-15 23:59:59.400'), "
                          "('O3', 'D261215-003', 0, 1, '华南鞋业', 1, '华南鞋业', 0, '2026-12-15T10:50:00')"));
    c.exec(QStringLiteral("INSERT INTO Order_Item (ListNO, ProductNO, Type, Unit, Qty, Price) VALUES "
                          "('O2', 'C300', '女鞋', '双', 5, 30), ('O3', 'D400', '女鞋', '双', 6, 30)"));
    c.exec(QStringLiteral("INSERT INTO Sale_Master (ListNO, BillNO, State, CustomerNO, Customer, Place, Create_Date) "
                          "VALUES ('S1', 'F261215-001', 1, 1, '华南鞋业', '华南鞋业', '2026-12-15 23:59:59.400')"));
    c.exec(QStringLiteral("INSERT INTO Sale_Item (ListNO, ProductNO, Type, Unit, Qty, Price, FactPrice) "
                          "VALUES ('S1', 'A100', '女鞋', '双', 4, 120, 120)"));

    d.db().clock.set(QDateTime(QDate(2026, 12, 15), QTime(11, 20, 5, 120)));
    d.open(QStringLiteral("销售管理(&S)"), QStringLiteral("订单明细查询"));
    EXPECT_EQ(d.lines()->model()->rowCount(), 0) << "the window opens with its columns only";
    d.click(QStringLiteral("刷新"));
    d.click(QStringLiteral("查询"));
    QStringList listed;
    for (int r = 0; r < d.lines()->model()->rowCount(); ++r)
        listed << d.cell(d.lines(), r, QStringLiteral("ProductNO"));
    listed.sort();
    EXPECT_EQ(listed, (QStringList{ "A100", "B200", "C300", "D400" })) << d.where().toStdString();
    d.screenshot(QStringLiteral("order-line-query"));
    ASSERT_TRUE(d.close());

    // The other line queries share the day range: the delivery lines.
    d.open(QStringLiteral("销售管理(&S)"), QStringLiteral("发货明细查询"));
    d.click(QStringLiteral("查询"));
    ASSERT_EQ(d.lines()->model()->rowCount(), 1) << d.where().toStdString();
    EXPECT_EQ(d.cell(d.lines(), 0, QStringLiteral("ProductNO")), QStringLiteral("A100")) << d.where().toStdString();
}

namespace {

int currentRow(framework::DBGrid* g)
{
    return g->view()->currentIndex().row();
}

} // namespace

// After 增行 the cursor is in the new line's model column, whatever column
// was used last, so a model typed at once lands there; Tab on the last cell
// and Down on the last line add the next line, a new line nobody typed into
// stays the last one.
TEST(DeskEntry, NewLineIsTypedFromItsModelAndTabOrDownPastTheLastLineAddsOne)
{
    qtwalk::Desktop d;
    d.seedSales(kTwoModels);
    d.open(QStringLiteral("销售管理(&S)"), QStringLiteral("销售订单管理"));
    d.click(QStringLiteral("新建"));
    d.type(QStringLiteral("客户名称"), QStringLiteral("华南鞋业"));
    framework::DBGrid* g = d.addPickedLine(0, QStringLiteral("A100"));
    d.typeCell(g, 0, QStringLiteral("Type"), QStringLiteral("女鞋"));
    d.typeCell(g, 0, QStringLiteral("Qty"), QStringLiteral("10"));
    d.clickCell(g, 0, QStringLiteral("Price"));

    d.click(QStringLiteral("增行"));
    ASSERT_EQ(g->model()->rowCount(), 2) << d.where().toStdString();
    EXPECT_EQ(currentRow(g), 1) << d.where().toStdString();
    EXPECT_EQ(g->currentField(), QStringLiteral("ProductNO")) << d.where().toStdString();
    d.step(QStringLiteral("type B200 at once"));
    typeAtCursor(g, QStringLiteral("B200"));
    EXPECT_EQ(d.cell(g, 1, QStringLiteral("ProductNO")), QStringLiteral("B200")) << d.where().toStdString();
    d.typeCell(g, 1, QStringLiteral("Type"), QStringLiteral("女鞋"));
    d.typeCell(g, 1, QStringLiteral("Qty"), QStringLiteral("5"));

    const QString last = qtwalk::Desktop::lastShownField(g);
    d.clickCell(g, 1, last);
    d.step(QStringLiteral("Tab on the last cell of the last line"));
    QTest::keyClick(g->view(), Qt::Key_Tab);
    QApplication::processEvents();
    ASSERT_EQ(g->model()->rowCount(), 3) << d.where().toStdString() << " (last column " << last.toStdString() << ")";
    EXPECT_EQ(currentRow(g), 2) << d.where().toStdString();
    EXPECT_EQ(g->currentField(), QStringLiteral("ProductNO")) << d.where().toStdString();

    d.step(QStringLiteral("Down on the new line nobody typed into"));
    QTest::keyClick(g->view(), Qt::Key_Down);
    QApplication::processEvents();
    EXPECT_EQ(g->model()->rowCount(), 3) << d.where().toStdString();

    typeAtCursor(g, QStringLiteral("A100"));
    d.typeCell(g, 2, QStringLiteral("Type"), QStringLiteral("女鞋"));
    d.step(QStringLiteral("Down on the last line"));
    g->view()->setFocus();
    QTest::keyClick(g->view(), Qt::Key_Down);
    QApplication::processEvents();
    ASSERT_EQ(g->model()->rowCount(), 4) << d.where().toStdString();
    EXPECT_EQ(currentRow(g), 3) << d.where().toStdString();
    EXPECT_EQ(g->currentField(), QStringLiteral("ProductNO")) << d.where().toStdString();
    d.click(QStringLiteral("取消"));
}

// A saved bill's line grid adds no line by Down or Tab while 增行 is off
// (the bill is audited).
TEST(DeskEntry, DownPastTheLastLineOfAnAuditedBillAddsNone)
{
    qtwalk::Desktop d;
    d.seedSales(kTwoModels);
    db::Connection& c = d.db().conn();
    c.exec(QStringLiteral("INSERT INTO Order_Master (ListNO, BillNO, State, CustomerNO, Customer, PlaceNO, Place, IsUseSize, Create_Date) "
                          "VALUES ('O1', 'D261213-001', 1, 1, '华南鞋业', 1, '华南鞋业', 0, :d)"),
           { { QStringLiteral("d"), d.db().clock.now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) } });
    c.exec(QStringLiteral("INSERT INTO Order_Item (ListNO, ProductNO, Type, Unit, Qty, Price) VALUES ('O1', 'A100', '女鞋', '双', 40, 20)"));
    d.open(QStringLiteral("销售管理(&S)"), QStringLiteral("销售订单管理"));
    framework::DBGrid* g = d.lines();
    ASSERT_EQ(g->model()->rowCount(), 1);
    EXPECT_FALSE(d.enabled(QStringLiteral("增行")));
    d.clickCell(g, 0, qtwalk::Desktop::lastShownField(g));
    QTest::keyClick(g->view(), Qt::Key_Down);
    QTest::keyClick(g->view(), Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_EQ(g->model()->rowCount(), 1);
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM Order_Item")).toInt(), 1);
}

// Enter in a picker takes the row it stands on: the product picker of a
// line ("选用(Enter)"), and a picker that ticks its rows - the ticked rows
// when there are, else the row the cursor is on.
TEST(DeskEntry, EnterInAPickerTakesTheRow)
{
    qtwalk::Desktop d;
    d.seedSales(kTwoModels);
    d.open(QStringLiteral("销售管理(&S)"), QStringLiteral("销售订单管理"));
    d.click(QStringLiteral("新建"));
    d.type(QStringLiteral("客户名称"), QStringLiteral("华南鞋业"));
    d.click(QStringLiteral("增行"));
    d.expectDialog(QStringLiteral("产品资料"), [](QDialog& p) {
        findAll(p);
        clickPickerRow(p, QStringLiteral("ProductNO"), QStringLiteral("B200"));
        pressEnter(p);
    });
    d.pressCell(d.lines(), 0, QStringLiteral("ProductNO"));
    EXPECT_EQ(d.cell(d.lines(), 0, QStringLiteral("ProductNO")), QStringLiteral("B200")) << d.where().toStdString();
    d.click(QStringLiteral("取消"));
    ASSERT_TRUE(d.close());

    db::Connection& c = d.db().conn();
    const QString yesterday = d.db().clock.now().addDays(-1).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    c.exec(QStringLiteral("INSERT INTO Order_Master (ListNO, BillNO, State, CustomerNO, Customer, PlaceNO, Place, IsUseSize, Create_Date) "
                          "VALUES ('O1', 'D261212-001', 1, 1, '华南鞋业', 1, '华南鞋业', 0, :d)"),
           { { QStringLiteral("d"), yesterday } });
    c.exec(QStringLiteral("INSERT INTO Order_Item (ListNO, ProductNO, Type, Unit, Qty, Price) VALUES "
                          "('O1', 'A100', '女鞋', '双', 40, 20), ('O1', 'B200', '女鞋', '双', 10, 30), ('O1', 'C300', '女鞋', '双', 5, 30)"));
    d.open(QStringLiteral("生产管理(&P)"), QStringLiteral("生产指令单"));
    d.click(QStringLiteral("新建"));
    d.expectDialog(QStringLiteral("选取订单未投明细"), [](QDialog& p) {
        findAll(p);
        clickPickerRow(p, QStringLiteral("ProductNO"), QStringLiteral("B200"));
        pressEnter(p);
    });
    d.click(QStringLiteral("选取订单明细..."));
    ASSERT_EQ(d.lines()->model()->rowCount(), 1) << d.where().toStdString();
    EXPECT_EQ(d.cell(d.lines(), 0, QStringLiteral("ProductNO")), QStringLiteral("B200")) << d.where().toStdString();

    // Ticked rows go, not the row the cursor happens to be on.
    d.expectDialog(QStringLiteral("选取订单未投明细"), [](QDialog& p) {
        findAll(p);
        framework::DBGrid* g = pickerGrid(p);
        ASSERT_NE(g, nullptr);
        const int c = g->model()->columnOf(QStringLiteral("ProductNO"));
        const int tick = g->model()->columnOf(QStringLiteral("IsGet"));
        for (int r = 0; r < g->model()->rowCount(); ++r)
            if (g->model()->index(r, c).data().toString() == QStringLiteral("C300")) {
                const QModelIndex at = g->view()->model()->index(r, c);
                QTest::mouseClick(g->view()->viewport(), Qt::LeftButton, {}, g->view()->visualRect(at).center());
                QTest::mouseDClick(g->view()->viewport(), Qt::LeftButton, {}, g->view()->visualRect(at).center());
            }
        QApplication::processEvents();
        clickPickerRow(p, QStringLiteral("ProductNO"), QStringLiteral("A100"));
        for (int r = 0; r < g->model()->rowCount(); ++r)
            if (g->model()->index(r, c).data().toString() == QStringLiteral("C300"))
                EXPECT_NE(g->model()->index(r, tick).data(Qt::EditRole).toInt(), 0) << "C300 is not ticked";
        pressEnter(p);
    });
    d.click(QStringLiteral("选取订单明细..."));
    ASSERT_EQ(d.lines()->model()->rowCount(), 2) << d.where().toStdString();
    EXPECT_EQ(d.cell(d.lines(), 1, QStringLiteral("ProductNO")), QStringLiteral("C300")) << d.where().toStdString();
    d.click(QStringLiteral("取消"));
}

// On a new database 尺码 starts unticked on a new bill; a production order
// that takes an order's lines with sizes ticks it and shows their sizes.
TEST(DeskEntry, ProductionOrderTakingSizedLinesShowsTheirSizes)
{
    qtwalk::Desktop d(kSizes);
    d.seedSales(kTwoModels);
    db::Connection& c = d.db().conn();
    c.exec(QStringLiteral("INSERT INTO SizeDefine (TypeNO, TypeName, IsSign, Size01, Size02, Size03) VALUES ('01', '女鞋', 1, '38', '39', '40')"));
    const QString yesterday = d.db().clock.now().addDays(-1).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    c.exec(QStringLiteral("INSERT INTO Order_Master (ListNO, BillNO, State, CustomerNO, Customer, PlaceNO, Place, IsUseSize, SizeTypeNO, "
                          "Create_Date) VALUES ('O1', 'D261212-001', 1, 1, '华南鞋业', 1, '华南鞋业', 1, '01', :d)"),
           { { QStringLiteral("d"), yesterday } });
    c.exec(QStringLiteral("INSERT INTO Order_Item (ListNO, ProductNO, Type, Unit, Qty, Price, Size01, Size02) "
                          "VALUES ('O1', 'A100', '女鞋', '双', 30, 20, 10, 20)"));
    d.open(QStringLiteral("生产管理(&P)"), QStringLiteral("生产指令单"));
    d.click(QStringLiteral("新建"));
    auto* sizes = qobject_cast<QCheckBox*>(d.editor(QStringLiteral("尺码")));
    ASSERT_NE(sizes, nullptr);
    EXPECT_FALSE(sizes->isChecked()) << "a new database starts without sizes";
    d.expectDialog(QStringLiteral("选取订单未投明细"), [](QDialog& p) {
        qtwalk::Desktop::tickRows(p, QStringLiteral("ProductNO"), { QStringLiteral("A100") });
    });
    d.click(QStringLiteral("选取订单明细..."));
    ASSERT_EQ(d.lines()->model()->rowCount(), 1) << d.where().toStdString();
    EXPECT_TRUE(sizes->isChecked()) << d.where().toStdString();
    const QStringList titles = qtwalk::Desktop::titles(d.lines());
    EXPECT_TRUE(titles.contains(QStringLiteral("38")) && titles.contains(QStringLiteral("39")))
        << d.where().toStdString() << ": " << titles.join(QLatin1Char('|')).toStdString();
    d.click(QStringLiteral("保存"));
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT SUM(Size02) FROM Make_Item")).toInt(), 20) << d.where().toStdString();
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT IsUseSize FROM Make_Master")).toInt(), 1) << d.where().toStdString();
}

// The order pickers' filters can be read and typed into: no box squeezed to
// a sliver, and 订货日期 said once (by its check box).
TEST(DeskEntry, OrderPickerFiltersAreReadable)
{
    qtwalk::Desktop d;
    d.seedSales(kTwoModels);
    d.open(QStringLiteral("销售管理(&S)"), QStringLiteral("销售发货管理"));
    d.click(QStringLiteral("新建"));
    d.expectDialog(QStringLiteral("选取订单未发明细"), [](QDialog& p) {
        QWidget* panel = p.findChild<QWidget*>(QStringLiteral("Panel1"));
        ASSERT_NE(panel, nullptr);
        for (QWidget* e : panel->findChildren<QWidget*>())
            if (e->isVisible() && (qobject_cast<QComboBox*>(e) || (qobject_cast<QLineEdit*>(e) && e->parentWidget() == panel)))
                EXPECT_GE(e->width(), 80) << e->objectName().toStdString() << " is " << e->width() << " px wide";
        int said = 0;
        for (QLabel* l : panel->findChildren<QLabel*>())
            said += l->isVisible() && l->text().startsWith(QStringLiteral("订货日期")) ? 1 : 0;
        for (QCheckBox* b : panel->findChildren<QCheckBox*>())
            said += b->isVisible() && b->text().startsWith(QStringLiteral("订货日期")) ? 1 : 0;
        EXPECT_EQ(said, 1);
        p.reject();
    });
    d.click(QStringLiteral("选取订单明细..."));
    d.click(QStringLiteral("取消"));
}

// 车间生产计划 names its workshops beside their codes, as the other bills do.
TEST(DeskEntry, WorkshopPlanOffersWorkshopsByCodeAndName)
{
    qtwalk::Desktop d;
    d.db().conn().exec(QStringLiteral("INSERT INTO Workshop (WShopID, WShopNO, WShopName, WSAllName) VALUES "
                                      "(1, 'W01', '裁断车间', '裁断'), (2, 'W02', '针车车间', '针车'), (3, 'W03', '成型车间', '成型')"));
    for (const char* shop : { "W01", "W02", "W03" })
        d.db().conn().exec(QStringLiteral("INSERT INTO Popedom (UserId, WShopNO, IsHave) VALUES (:u, :w, 1)"),
                           { { QStringLiteral("u"), core::SystemUserId }, { QStringLiteral("w"), QString::fromLatin1(shop) } });
    d.open(QStringLiteral("生产管理(&P)"), QStringLiteral("车间生产计划"));
    d.click(QStringLiteral("新建"));
    EXPECT_EQ(d.entries(QStringLiteral("生产车间")), (QStringList{ "W02 针车车间", "W03 成型车间" }));
    QWidget* box = d.editor(QStringLiteral("生产车间"));
    ASSERT_NE(box, nullptr);
    EXPECT_GE(box->width(), box->fontMetrics().horizontalAdvance(QStringLiteral("W02 针车车间")));
    d.click(QStringLiteral("取消"));
}

// The customer finder shows the number as 客户档案 does: 0001.
TEST(DeskEntry, CustomerFinderShowsTheNumberAsTheCustomerWindowDoes)
{
    qtwalk::Desktop d;
    d.seedSales(kTwoModels);
    d.db().conn().exec(QStringLiteral("INSERT INTO Customers (CustomerNO, Customer, Recoll, State) VALUES (2, '华北鞋业', 'HBXY', 0)"));
    d.open(QStringLiteral("销售管理(&S)"), QStringLiteral("销售订单管理"));
    d.click(QStringLiteral("新建"));
    QString shown;
    d.expectDialog(QStringLiteral("查找资料"), [&shown](QDialog& p) {
        framework::DBGrid* g = pickerGrid(p);
        ASSERT_NE(g, nullptr);
        const int c = g->model()->columnOf(QStringLiteral("CustomerNO"));
        ASSERT_GE(c, 0);
        shown = g->model()->index(0, c).data(Qt::DisplayRole).toString();
        qtwalk::Desktop::pickRow(p, QStringLiteral("CustomerNO"), {});
    });
    d.type(QStringLiteral("客户名称"), QStringLiteral("鞋业"));
    EXPECT_EQ(shown, QStringLiteral("0001"));
    d.click(QStringLiteral("取消"));
}

// A file dialog without a folder of its own opens where the clerk left the
// last one, not at the home folder each time.
TEST(DeskEntry, FileDialogOpensWhereTheLastOneWasLeft)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString first = QDir(dir.path()).filePath(QStringLiteral("订单.xlsx"));
    QString opened;
    auto answer = [&](bool accept) {
        QTimer::singleShot(0, [&, accept] {
            auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            opened = d->directory().absolutePath();
            if (!accept) {
                d->reject();
                return;
            }
            d->selectFile(first);
            QMetaObject::invokeMethod(d, "accept", Qt::DirectConnection);
        });
    };
    answer(true);
    EXPECT_EQ(core::askSaveFileName(nullptr, QStringLiteral("另存为"), QStringLiteral("订单.xlsx"), QStringLiteral("*.xlsx")), first);
    answer(false);
    EXPECT_TRUE(core::askSaveFileName(nullptr, QStringLiteral("另存为"), QStringLiteral("发货单.xlsx"), QStringLiteral("*.xlsx")).isEmpty());
    EXPECT_EQ(opened, QDir(dir.path()).absolutePath());
    answer(false);
    core::askOpenFileName(nullptr, QStringLiteral("打开"), QString(), QStringLiteral("*.xlsx"));
    EXPECT_EQ(opened, QDir(dir.path()).absolutePath());
}

// 导出PDF of a print preview proposes the report's name in the folder the
// last export was saved in, not on the desktop or in the home folder each time.
TEST(DeskEntry, PdfExportOfAPreviewOpensWhereTheLastOneWasSaved)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const printing::PreparedReport report = testsupport::onePageReport(QStringLiteral("销售订单"));
    printing::ui::PreviewWindow preview(report, {});
    preview.show();
    QAbstractButton* pdf = testsupport::buttonOf(preview, QStringLiteral("导出PDF"));
    ASSERT_NE(pdf, nullptr);
    // Where each dialog opened and the name it proposed; then it saves file.
    QStringList opened;
    QStringList proposed;
    auto saveAs = [&](const QString& file) {
        QTimer::singleShot(0, [&, file] {
            auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            opened << d->directory().absolutePath();
            proposed << QFileInfo(d->selectedFiles().value(0)).fileName();
            d->selectFile(file);
            QMetaObject::invokeMethod(d, "accept", Qt::DirectConnection);
        });
        pdf->click();
    };
    const QString first = QDir(dir.path()).filePath(QStringLiteral("十二月订单.pdf"));
    saveAs(first);
    EXPECT_TRUE(QFileInfo(first).size() > 0) << "no PDF written";
    saveAs(QDir(dir.path()).filePath(QStringLiteral("十二月订单-2.pdf")));
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened.at(1).toStdString(), QDir(dir.path()).absolutePath().toStdString());
    EXPECT_EQ(proposed.join(QLatin1Char('|')).toStdString(), "销售订单.pdf|销售订单.pdf");
}

// 另存为 of a window proposes its workbook in the folder the last file was
// saved in, not on the desktop each time.
TEST(DeskEntry, ExcelExportOpensWhereTheLastOneWasSaved)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    qtwalk::Desktop d;
    d.seedSales(kTwoModels);
    d.open(QStringLiteral("基础信息(&B)"), QStringLiteral("客户档案"));
    // Where each dialog opened and the name it proposed; then it saves file.
    QStringList opened;
    QStringList proposed;
    auto saveAs = [&](const QString& file) {
        d.step(QStringLiteral("另存为 ") + QFileInfo(file).fileName());
        d.expectDialog(QStringLiteral("将数据导出到Excel中"), [&, file](QDialog& dlg) {
            auto* files = qobject_cast<QFileDialog*>(&dlg);
            ASSERT_NE(files, nullptr);
            opened << files->directory().absolutePath();
            proposed << QFileInfo(files->selectedFiles().value(0)).fileName();
            qtwalk::Desktop::saveFileAs(dlg, file);
        });
        d.click(QStringLiteral("另存为"));
        d.expectNothingPending();
        EXPECT_GT(QFileInfo(file).size(), 0) << d.where().toStdString() << ": no workbook written";
    };
    saveAs(QDir(dir.path()).filePath(QStringLiteral("十二月客户.xlsx")));
    saveAs(QDir(dir.path()).filePath(QStringLiteral("十二月客户-2.xlsx")));
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened.at(1).toStdString(), QDir(dir.path()).absolutePath().toStdString());
    EXPECT_EQ(proposed.join(QLatin1Char('|')).toStdString(), "客户档案.xlsx|客户档案.xlsx");
}

// The program's file dialogs date the files the Chinese way and title the
// size column 大小.
TEST(DeskEntry, FileDialogListsDatesAndSizesInChinese)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("订单.xls"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    QFileDialog dialog(nullptr, QStringLiteral("另存为"), dir.path());
    core::prepareFileDialog(dialog);
    QAbstractProxyModel* columns = dialog.proxyModel();
    ASSERT_NE(columns, nullptr);
    auto* files = qobject_cast<QFileSystemModel*>(columns->sourceModel());
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(columns->headerData(1, Qt::Horizontal).toString(), QStringLiteral("大小"));
    const QModelIndex modified = columns->mapFromSource(files->index(file, 3));
    ASSERT_TRUE(modified.isValid());
    const QDateTime when = QFileInfo(file).lastModified();
    EXPECT_EQ(modified.data().toString(), when.toString(QStringLiteral("yyyy/M/d HH:mm")));
    // The date column opens wide enough for the date with its time.
    dialog.show();
    QApplication::processEvents();
    auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(list, nullptr);
    EXPECT_GE(list->header()->sectionSize(3), list->fontMetrics().horizontalAdvance(QStringLiteral("2026/12/28 23:59")) + 6);
    // ... and is shown whole, not cut by the list's right edge.
    const QRect date = list->visualRect(modified);
    EXPECT_LE(list->header()->sectionViewportPosition(3) + list->header()->sectionSize(3), list->viewport()->width());
    EXPECT_GE(date.left(), 0);
    if (const QString shots = qEnvironmentVariable("ERP_SCREENSHOT_DIR"); !shots.isEmpty())
        dialog.grab().save(shots + QStringLiteral("/file-dialog-%1.png").arg(qEnvironmentVariable("ERP_TEST_DB")));
    dialog.hide();
}

namespace {

// The customers 华南鞋业 (1) and 华北鞋业 (2, search code HBXY), the
// suppliers 鸿达皮革 (1) and 华美皮革 (2, search code HMPG).
void seedPartners(qtwalk::Desktop& d)
{
    d.seedSales();
    db::Connection& c = d.db().conn();
    c.exec(QStringLiteral("INSERT INTO Customers (CustomerNO, Customer, Recoll, State) VALUES (2, '华北鞋业', 'HBXY', 0)"));
    c.exec(QStringLiteral("INSERT INTO Providers (ProviderNO, ProviderName, Recoll, State) VALUES (1, '鸿达皮革', 'HDPG', 0), (2, '华美皮革', 'HMPG', 0)"));
}

QString boxText(qtwalk::Desktop& d, const QString& caption)
{
    auto* box = qobject_cast<QLineEdit*>(d.editor(caption));
    return box ? box->text() : QStringLiteral("(no box %1)").arg(caption);
}

} // namespace

// The header boxes that name a customer or supplier, on a new bill: a part
// of a name or a search code fills the box and the number beside it; text
// that names none leaves both as they were, empty ones too, with no word
// and no finder; a part of several names opens the finder, and closing it
// leaves them as they were too.
TEST(DeskEntry, HeaderTextThatNamesNoCustomerOrSupplierLeavesTheBillWithTheOneItHad)
{
    struct Box {
        const char* menu;
        const char* item;
        const char* caption;
        const char* numberField;
        bool supplier;
    };
    const Box boxes[] = {
        { "销售管理(&S)", "销售订单管理", "客户名称", "CustomerNO", false },
        { "销售管理(&S)", "销售订单管理", "交货点", "PlaceNO", false },
        { "销售管理(&S)", "销售发货管理", "客户名称", "CustomerNO", false },
        { "采购管理(&S)", "采购订单管理", "供应商", "ProviderNO", true },
        { "采购管理(&S)", "产品采购计划单", "供应商", "ProviderNO", true },
        { "采购管理(&S)", "产品采购入库单", "供应商", "ProviderNO", true },
        { "物料管理(&M)", "物料入库管理", "供应商", "ProviderNO", true },
        { "物料管理(&M)", "厂商退货管理", "供应商", "ProviderNO", true },
        { "物料管理(&M)", "物料销售管理", "客户名称", "ProviderNO", false },
        { "物料管理(&M)", "托外出库管理", "加工厂商", "ProviderNO", true },
        { "物料管理(&M)", "托外入库管理", "加工厂商", "ProviderNO", true },
    };
    for (const Box& b : boxes) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(QString::fromUtf8(b.item), QString::fromUtf8(b.caption)).toStdString());
        qtwalk::Desktop d;
        seedPartners(d);
        d.open(QString::fromUtf8(b.menu), QString::fromUtf8(b.item));
        d.click(QStringLiteral("新建"));
        auto* form = d.form<framework::TfrmBase2>();
        ASSERT_NE(form, nullptr);
        const QString caption = QString::fromUtf8(b.caption);
        struct Typed {
            QString text;
            QString shown;
            int number;
            bool finder = false;   // opens the finder, which the clerk closes
        };
        const QList<Typed> typed = b.supplier ? QList<Typed>{ { "zz", "", 0 },
                                                              { "鸿达", "鸿达皮革", 1 },
                                                              { "zz", "鸿达皮革", 1 },
                                                              { "皮革", "鸿达皮革", 1, true },
                                                              { "HMPG", "华美皮革", 2 },
                                                              { "zz", "华美皮革", 2 } }
                                              : QList<Typed>{ { "zz", "", 0 },
                                                              { "华南", "华南鞋业", 1 },
                                                              { "zz", "华南鞋业", 1 },
                                                              { "鞋业", "华南鞋业", 1, true },
                                                              { "HBXY", "华北鞋业", 2 },
                                                              { "zz", "华北鞋业", 2 } };
        for (const Typed& t : typed) {
            bool finderShown = false;
            if (t.finder)
                d.expectDialog(QStringLiteral("查找资料"), [&finderShown](QDialog& p) {
                    finderShown = true;
                    p.reject();
                });
            d.type(caption, t.text);
            EXPECT_EQ(finderShown, t.finder) << d.where().toStdString();
            // The finder closed hands the activation back to the main window,
            // as the window system does.
            if (!QApplication::activeWindow()) {
                d.main().activateWindow();
                QApplication::processEvents();
            }
            d.expectNothingPending();
            EXPECT_EQ(boxText(d, caption).toStdString(), t.shown.toStdString()) << d.where().toStdString();
            EXPECT_EQ(form->AdoMaster.asInt(QString::fromLatin1(b.numberField)), t.number) << d.where().toStdString();
        }
        d.click(QStringLiteral("取消"));
        d.expectNothingPending();
    }
}

// 修改 of stored bills: text that names no record leaves the box with the
// name the bill was stored with (one the customer has since changed too,
// and a name kept alone, as the delivery note's delivery point is)
// and the number beside it; 保存 stores the bill with them.
TEST(DeskEntry, HeaderTextThatNamesNoRecordLeavesAStoredBillAsItWasStored)
{
    qtwalk::Desktop d;
    seedPartners(d);
    db::Connection& c = d.db().conn();
    const db::Params day = { { QStringLiteral("d"), d.dm().clk().now() } };
    c.exec(QStringLiteral("INSERT INTO Order_Master (ListNO, BillNO, State, CustomerNO, Customer, PlaceNO, Place, IsUseSize, Create_Date)"
                          " VALUES ('O1', 'D1', 0, 1, '华南鞋业总店', 2, '华北鞋业', 0, :d)"),
           day);
    c.exec(QStringLiteral("INSERT INTO Order_Item (ListNO, ProductNO, Type, Unit, Qty, Price) VALUES ('O1', 'A100', '女鞋', '双', 5, 120)"));
    c.exec(QStringLiteral("INSERT INTO Sale_Master (ListNO, BillNO, State, CustomerNO, Customer, Place, Create_Date)"
                          " VALUES ('S1', 'F1', 0, 1, '华南鞋业', '华北鞋业', :d)"),
           day);
    c.exec(QStringLiteral("INSERT INTO Sale_Item (ListNO, ProductNO, Type, Unit, Qty, Price, FactPrice) VALUES ('S1', 'A100', '女鞋', '双', 4, 120, 120)"));

    struct Box {
        const char* menu;
        const char* item;
        const char* caption;
        const char* shown;
        const char* numberField;   // none: a name kept alone
        int number;
        const char* stored;        // the bill as 保存 leaves it
    };
    const Box boxes[] = {
        { "销售管理(&S)", "销售订单管理", "客户名称", "华南鞋业总店", "CustomerNO", 1,
          "SELECT COUNT(*) FROM Order_Master WHERE CustomerNO = 1 AND Customer = '华南鞋业总店' AND PlaceNO = 2 AND Place = '华北鞋业'" },
        { "销售管理(&S)", "销售订单管理", "交货点", "华北鞋业", "PlaceNO", 2,
          "SELECT COUNT(*) FROM Order_Master WHERE CustomerNO = 1 AND Customer = '华南鞋业总店' AND PlaceNO = 2 AND Place = '华北鞋业'" },
        { "销售管理(&S)", "销售发货管理", "客户名称", "华南鞋业", "CustomerNO", 1,
          "SELECT COUNT(*) FROM Sale_Master WHERE CustomerNO = 1 AND Customer = '华南鞋业' AND Place = '华北鞋业'" },
        { "销售管理(&S)", "销售发货管理", "交货点", "华北鞋业", nullptr, 0,
          "SELECT COUNT(*) FROM Sale_Master WHERE CustomerNO = 1 AND Customer = '华南鞋业' AND Place = '华北鞋业'" },
    };
    for (const Box& b : boxes) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(QString::fromUtf8(b.item), QString::fromUtf8(b.caption)).toStdString());
        d.open(QString::fromUtf8(b.menu), QString::fromUtf8(b.item));
        d.click(QStringLiteral("修改"));
        const QString caption = QString::fromUtf8(b.caption);
        d.type(caption, QStringLiteral("zz"));
        d.expectNothingPending();
        EXPECT_EQ(boxText(d, caption).toStdString(), std::string(b.shown)) << d.where().toStdString();
        if (b.numberField) {
            auto* form = d.form<framework::TfrmBase2>();
            ASSERT_NE(form, nullptr);
            EXPECT_EQ(form->AdoMaster.asInt(QString::fromLatin1(b.numberField)), b.number) << d.where().toStdString();
        }
        d.click(QStringLiteral("保存"));
        d.expectNothingPending();
        EXPECT_EQ(c.scalar(QString::fromUtf8(b.stored)).toInt(), 1) << d.where().toStdString();
        ASSERT_TRUE(d.close());
    }
}

// 报价单 shows its header boxes (they were declared after the window's frame
// was built, which then had none): a customer typed in part fills the box,
// text naming no customer leaves the one it had.
TEST(DeskEntry, TheQuotationShowsItsHeaderAndKeepsItsCustomer)
{
    qtwalk::Desktop d;
    seedPartners(d);
    d.open(QStringLiteral("产品管理(&P)"), QStringLiteral("报价单"));
    for (const char* caption : { "报价单号", "报价日期", "客户", "报价", "备注说明" })
        EXPECT_NE(d.editor(QString::fromUtf8(caption)), nullptr) << caption;
    d.click(QStringLiteral("新建"));
    auto* form = d.form<framework::TfrmBase2>();
    ASSERT_NE(form, nullptr);
    const QString caption = QStringLiteral("客户");
    for (const auto& [text, shown] : { std::pair { "华南", "华南鞋业" }, std::pair { "zz", "华南鞋业" } }) {
        d.type(caption, QString::fromUtf8(text));
        d.expectNothingPending();
        EXPECT_EQ(boxText(d, caption).toStdString(), std::string(shown)) << d.where().toStdString();
        EXPECT_EQ(form->AdoMaster.asString(QStringLiteral("Customer")).toStdString(), std::string(shown));
    }
    d.screenshot(QStringLiteral("quotation-header"));
}
