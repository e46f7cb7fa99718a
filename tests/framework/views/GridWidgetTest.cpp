// The grid widget over a client dataset, driven offscreen: cursor in step
// with the grid, cell edits, colours, footers, sorting, lookup-only columns,
// Enter like Tab and the column menu.
#include "core/GridModel.h"
#include "db/Dataset.h"
#include "db/IniFile.h"
#include "framework/ui/DBGrid.h"
#include "framework/ui/DatasetModel.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include "Keys.h"

#include <QApplication>
#include <gtest/gtest.h>

using framework::DBGrid;
using framework::DatasetModel;

namespace {

class GridWidgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ds.addField(QStringLiteral("GoodsNO"), db::FieldType::String, 20).displayLabel = QStringLiteral("货号");
        ds.addField(QStringLiteral("Color"), db::FieldType::String, 10).pickList = QStringList{ "黑", "白" };
        ds.addField(QStringLiteral("Qty"), db::FieldType::Float).displayLabel = QStringLiteral("数量");
        ds.addField(QStringLiteral("Price"), db::FieldType::Float).displayFormat = QStringLiteral("0.00");
        ds.createDataset();
        for (const auto& [no, qty, price] : { std::tuple{ "B", 2.0, 10.0 }, std::tuple{ "A", 3.0, 12.5 },
                                              std::tuple{ "C", 5.0, 8.0 } }) {
            ds.append();
            ds.setValue("GoodsNO", QString::fromLatin1(no));
            ds.setValue("Qty", qty);
            ds.setValue("Price", price);
            ds.post();
        }
        ds.mergeChangeLog();
        ds.first();
        grid.resize(600, 300);
        grid.setDataset(&ds);
        grid.show();
        grid.activateWindow();
        QApplication::processEvents();
        grid.view()->setFocus();
    }
    QModelIndex cell(int row, const char* field) const
    {
        return grid.model()->index(row, grid.model()->columnOf(QString::fromLatin1(field)));
    }
    db::Dataset ds;
    DBGrid grid;
};

} // namespace

TEST_F(GridWidgetTest, CursorAndGridMoveTogetherAndEditsReachTheDataset)
{
    DatasetModel* m = grid.model();
    EXPECT_EQ(m->rowCount(), 3);
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("货号"));
    EXPECT_EQ(m->data(cell(1, "Price")).toString(), QStringLiteral("12.50"));

    ds.last();
    EXPECT_EQ(grid.view()->currentIndex().row(), 2);
    grid.view()->setCurrentIndex(cell(0, "Qty"));
    EXPECT_EQ(ds.recNo(), 1);

    // Editing a cell of another row moves there first; a changed row is drawn
    // in its colour until saved, an inserted one stays normal.
    EXPECT_TRUE(m->setData(cell(1, "Qty"), QStringLiteral("7")));
    EXPECT_EQ(ds.recNo(), 2);
    EXPECT_DOUBLE_EQ(ds.asFloat("Qty"), 7.0);
    ds.post();
    EXPECT_EQ(m->data(cell(1, "Qty"), Qt::ForegroundRole).value<QColor>(), QColor(198, 0, 198));
    ds.append();
    ds.setValue("GoodsNO", "D");
    ds.post();
    EXPECT_EQ(m->rowCount(), 4);
    EXPECT_FALSE(m->data(cell(3, "Qty"), Qt::ForegroundRole).isValid());

    // Bad numbers are refused with a message; empty text is null.
    QString shown;
    m->setErrorHandler([&](const QString& msg) { shown = msg; });
    EXPECT_FALSE(m->setData(cell(0, "Qty"), QStringLiteral("1x")));
    EXPECT_TRUE(shown.contains(QStringLiteral("数量")));
    EXPECT_TRUE(m->setData(cell(0, "Qty"), QString()));
    EXPECT_TRUE(ds.isNull("Qty"));

    // Read-only grid and columns refuse edits.
    grid.setColumnReadOnly("Price", true);
    EXPECT_FALSE(m->flags(cell(0, "Price")) & Qt::ItemIsEditable);
    grid.setReadOnly(true);
    EXPECT_FALSE(m->setData(cell(0, "GoodsNO"), QStringLiteral("X")));
}

// A quantity the column's decimals would round away shows in full, in its
// cell and in the total; a total over a column blank on every line is blank,
// as in the print (over no lines it is 0).
TEST_F(GridWidgetTest, AFigureNotZeroNeverShowsEmptyAndATotalOfBlanksIsBlank)
{
    ds.field("Qty").displayFormat = QStringLiteral("#");
    grid.setFooters({ { "Qty", framework::FooterKind::Sum, {} }, { "Price", framework::FooterKind::Sum, {} } });
    for (ds.first(); !ds.eof(); ds.next()) {
        ds.edit();
        ds.setValue("Qty", ds.recNo() == 1 ? QVariant(0.3) : QVariant(0.0));
        ds.setValue("Price", QVariant());
        ds.post();
    }
    ds.first();
    EXPECT_EQ(grid.model()->data(cell(0, "Qty"), Qt::DisplayRole).toString(), QStringLiteral("0.3"));
    EXPECT_EQ(grid.footerText("Qty"), QStringLiteral("0.3"));
    EXPECT_EQ(grid.footerText("Price"), QString()) << "blank on every line";
    ds.edit();
    ds.setValue("Price", 0.0);
    ds.post();
    EXPECT_EQ(grid.footerText("Price"), QStringLiteral("0.00")) << "a 0 typed counts";
    while (!ds.isEmpty()) {
        ds.first();
        ds.remove();
    }
    EXPECT_EQ(grid.footerText("Price"), QStringLiteral("0.00")) << "no lines";
}

// An amount totals as its lines show it (the total is what they read); a
// quantity totals as stored, whatever its cells round to.
TEST_F(GridWidgetTest, AnAmountTotalsAsItsLinesShowItAQuantityAsStored)
{
    ds.field("Qty").displayFormat = QStringLiteral("#");
    ds.field("Price").displayFormat = QStringLiteral("0.00");
    ds.field("Price").totalAsShown = true;
    grid.setFooters({ { "Qty", framework::FooterKind::Sum, {} }, { "Price", framework::FooterKind::Sum, {} } });
    for (ds.first(); !ds.eof(); ds.next()) {
        ds.edit();
        ds.setValue("Qty", ds.recNo() <= 2 ? 1.5 : 0.0);
        ds.setValue("Price", ds.recNo() <= 2 ? 0.705 : 0.0);
        ds.post();
    }
    ds.first();
    EXPECT_EQ(grid.model()->data(cell(0, "Qty"), Qt::DisplayRole).toString(), QStringLiteral("2"));
    EXPECT_EQ(grid.footerText("Qty"), QStringLiteral("3")) << "1.5 + 1.5 as stored, not 2 + 2";
    EXPECT_EQ(grid.model()->data(cell(0, "Price"), Qt::DisplayRole).toString(), QStringLiteral("0.71"));
    EXPECT_EQ(grid.footerText("Price"), QStringLiteral("1.42")) << "0.71 + 0.71 as shown, not 1.41";
}

TEST_F(GridWidgetTest, FootersSortingAndEnterMovingLikeTab)
{
    grid.setFooters({ { "Qty", framework::FooterKind::Sum, {} },
                      { "Price", framework::FooterKind::Average, {} },
                      { "GoodsNO", framework::FooterKind::Static, QStringLiteral("合计") },
                      { "Color", framework::FooterKind::Count, {} } });
    EXPECT_EQ(grid.footerText("Qty"), QStringLiteral("10"));
    EXPECT_EQ(grid.footerText("Price"), QStringLiteral("10.17"));
    EXPECT_EQ(grid.footerText("GoodsNO"), QStringLiteral("合计"));
    EXPECT_EQ(grid.footerText("Color"), QStringLiteral("3"));
    ds.setValue("Qty", 12.0);
    EXPECT_EQ(grid.footerText("Qty"), QStringLiteral("20"));
    ds.post();

    // Title clicks: one column ascending, again descending; Ctrl adds a column.
    QHeaderView* header = grid.view()->horizontalHeader();
    QString sort;
    QObject::connect(&grid, &DBGrid::sortChanged, [&](const QString& s) { sort = s; });
    Q_EMIT header->sectionClicked(grid.model()->columnOf("GoodsNO"));
    EXPECT_EQ(ds.sort(), QStringLiteral("GoodsNO"));
    EXPECT_EQ(ds.valueAt(0, "GoodsNO").toString(), QStringLiteral("A"));
    Q_EMIT header->sectionClicked(grid.model()->columnOf("GoodsNO"));
    EXPECT_EQ(ds.sort(), QStringLiteral("GoodsNO DESC"));
    EXPECT_TRUE(grid.model()->headerData(0, Qt::Horizontal).toString().endsWith(QStringLiteral("▼")));
    grid.sortByTitle("Qty", true);   // Ctrl+click adds a column
    EXPECT_EQ(ds.sort(), QStringLiteral("GoodsNO DESC, Qty"));
    EXPECT_EQ(sort, ds.sort());

    // Enter moves to the next visible column, from the last one to the next row.
    grid.view()->setColumnHidden(grid.model()->columnOf("Color"), true);
    grid.view()->setFocus();
    grid.view()->setCurrentIndex(cell(0, "GoodsNO"));
    keys::enter(grid.view());
    EXPECT_EQ(grid.currentField(), QStringLiteral("Qty"));
    grid.setCurrentField("Price");
    keys::enter(grid.view());
    EXPECT_EQ(grid.view()->currentIndex().row(), 1);
    EXPECT_EQ(grid.currentField(), QStringLiteral("GoodsNO"));
    EXPECT_EQ(ds.recNo(), 2);
}

// A figure wider than its column stays inside its cell: drawn, the next
// cell looks as it does beside a short figure; typed, the editor keeps to
// the cell.
TEST_F(GridWidgetTest, ALongFigureStaysInsideItsCell)
{
    QTableView* v = grid.view();
    ds.last();   // the row drawn is not the current one
    v->setColumnWidth(grid.model()->columnOf("Qty"), 30);
    const QRect next = v->visualRect(cell(0, "Price"));
    auto nextCellWith = [&](double qty) {
        ds.first();
        ds.edit();
        ds.setValue("Qty", qty);
        ds.setValue("Price", QVariant());
        ds.post();
        ds.last();
        QApplication::processEvents();
        return v->viewport()->grab().toImage().copy(next);
    };
    const QImage beside = nextCellWith(1);
    EXPECT_TRUE(nextCellWith(12345678901.0) == beside) << "the long figure is drawn over the next cell";

    v->setCurrentIndex(cell(0, "Qty"));
    v->edit(cell(0, "Qty"));
    QApplication::processEvents();
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("99999999999999999999"));
    QApplication::processEvents();
    EXPECT_TRUE(v->visualRect(cell(0, "Qty")).contains(editor->geometry()))
        << editor->geometry().width() << " wide in a cell " << v->visualRect(cell(0, "Qty")).width() << " wide";
    keys::click(editor, Qt::Key_Escape);
}

TEST_F(GridWidgetTest, LookupOnlyColumnsDropTypingAndTheLastRowAppendsOnlyWhenEditable)
{
    bool blocked = true;
    grid.setTypingBlocked([&](const QString& f) { return blocked && f == QLatin1String("GoodsNO"); });
    grid.view()->setFocus();
    grid.view()->setCurrentIndex(cell(0, "GoodsNO"));
    keys::type(grid.view(), QStringLiteral("Z9"));
    keys::enter(grid.view());
    EXPECT_EQ(ds.valueAt(0, "GoodsNO").toString(), QStringLiteral("B"));
    EXPECT_EQ(ds.state(), db::DatasetState::Browse);

    // Not blocked: typing opens the editor, Enter writes and moves on.
    blocked = false;
    grid.setCurrentField("GoodsNO");
    keys::type(grid.view(), QStringLiteral("Z"));
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, nullptr);
    keys::enter(editor);
    EXPECT_EQ(ds.valueAt(0, "GoodsNO").toString(), QStringLiteral("Z"));
    EXPECT_EQ(grid.currentField(), QStringLiteral("Color"));
    ds.post();

    grid.view()->setCurrentIndex(cell(2, "Qty"));
    grid.setReadOnly(true);
    keys::click(grid.view(), Qt::Key_Down);
    EXPECT_EQ(ds.recordCount(), 3);
    grid.setReadOnly(false);
    keys::click(grid.view(), Qt::Key_Down);
    EXPECT_EQ(ds.recordCount(), 4);
    EXPECT_EQ(ds.state(), db::DatasetState::Insert);
}

TEST_F(GridWidgetTest, ColumnMenuTogglesColumnsAndStoresTheLayout)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("u.qdx");
    db::IniFile(ini).writeInteger("单据_DBGrid", "FrozenCols", 1);
    grid.setColumnMenuEnabled(true);
    grid.loadLayout(ini, QStringLiteral("单据"));
    EXPECT_EQ(grid.frozenColumns(), 1);
    QMenu* menu = grid.columnMenu();
    QMenu* setField = menu->actions().value(0)->menu();
    ASSERT_NE(setField, nullptr);
    EXPECT_EQ(setField->title(), QStringLiteral("设置显示列(&C)"));
    EXPECT_TRUE(setField->actions().value(0)->isEnabled());   // 保存列设置 once a layout was loaded
    QList<QAction*> items;
    for (QAction* a : setField->actions())
        if (a->objectName().startsWith("Tarvo_"))
            items << a;
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[2]->objectName(), QStringLiteral("Tarvo_2"));
    EXPECT_EQ(items[2]->text(), QStringLiteral("数量"));
    EXPECT_TRUE(items[2]->isChecked());

    items[2]->trigger();   // hide 数量
    EXPECT_TRUE(grid.view()->isColumnHidden(grid.model()->columnOf("Qty")));
    grid.view()->horizontalHeader()->moveSection(3, 0);   // Price first
    grid.saveLayout();

    DBGrid again;
    again.setDataset(&ds);
    again.loadLayout(ini, QStringLiteral("单据"));
    const auto l = again.currentLayout();
    EXPECT_EQ(l.columns[0].field, QStringLiteral("Price"));
    EXPECT_FALSE(l.columns[l.indexOf("Qty")].visible);
    EXPECT_EQ(again.frozenColumns(), 1);
}

TEST_F(GridWidgetTest, TheDataModulesGridModelRoundTrips)
{
    core::GridModel model;
    grid.fillGridModel(model);
    ASSERT_EQ(model.columns.size(), 4);
    EXPECT_EQ(model.dataset, &ds);
    // The size and column routines work on the model; the grid takes it back.
    model.columns.move(2, 0);   // Qty first
    model.column("Color")->visible = false;
    model.column("Price")->readOnly = true;
    model.column("Qty")->sumFooter = true;
    grid.applyGridModel(model);
    const auto l = grid.currentLayout();
    EXPECT_EQ(l.columns[0].field, QStringLiteral("Qty"));
    EXPECT_FALSE(l.columns[l.indexOf("Color")].visible);
    EXPECT_FALSE(grid.model()->flags(cell(0, "Price")) & Qt::ItemIsEditable);
    EXPECT_EQ(grid.footerText("Qty"), QStringLiteral("10"));

    core::GridModel back;
    grid.fillGridModel(back);
    EXPECT_TRUE(back.column("Price")->readOnly);
    EXPECT_TRUE(back.column("Qty")->sumFooter);
    EXPECT_FALSE(back.column("Color")->visible);
}

// Without a saved layout, each column opens showing its caption and its
// values whole: a bill number and a date over an empty list, then a user
// name wider than the width the window designed.
TEST(GridWidgetOpening, ColumnsOpenWideEnoughForTheirCaptionsAndValues)
{
    db::Dataset ds;
    ds.addField(QStringLiteral("BillNO"), db::FieldType::String, 20).displayLabel = QStringLiteral("发货单号");
    ds.addField(QStringLiteral("Check_Date"), db::FieldType::DateTime).displayLabel = QStringLiteral("销售审核日期");
    ds.createDataset();
    const QString name = QStringLiteral("(system) 系统管理员");
    db::Dataset rows;
    rows.addField(QStringLiteral("UserName"), db::FieldType::String, 50).displayWidth = 6;
    rows.createDataset();
    rows.append();
    rows.setValue(QStringLiteral("UserName"), name);
    rows.post();

    DBGrid grid;
    grid.resize(600, 300);
    grid.setDataset(&ds);
    grid.show();
    QApplication::processEvents();
    const QFontMetrics fm = grid.view()->fontMetrics();
    const QFontMetrics title = grid.view()->horizontalHeader()->fontMetrics();
    const auto width = [&](const char* field) { return grid.view()->columnWidth(grid.model()->columnOf(QLatin1String(field))); };
    EXPECT_GE(width("BillNO"), fm.horizontalAdvance(QStringLiteral("D261215-001")) + 6);
    EXPECT_GE(width("Check_Date"), fm.horizontalAdvance(QStringLiteral("2026-12-15")) + 6);
    EXPECT_GE(width("Check_Date"), title.horizontalAdvance(QStringLiteral("销售审核日期")) + 6);

    // Rows present on opening count too.
    grid.setDataset(&rows);
    QApplication::processEvents();
    EXPECT_GE(width("UserName"), fm.horizontalAdvance(name) + 6);
}

// A list shown before its rows come (a query run after the window opens):
// the columns that opened on no rows widen to the first rows.
TEST(GridWidgetOpening, ColumnsOpenedOnNoRowsWidenToTheFirstRows)
{
    // The same query's result: none, then one row.
    const auto result = [](db::Dataset& ds, const QString& bill) {
        ds.addField(QStringLiteral("BillNO"), db::FieldType::String, 30).displayWidth = 6;
        db::FieldDef& date = ds.addField(QStringLiteral("Sale_Date"), db::FieldType::DateTime);
        date.displayWidth = 6;
        date.displayFormat = QStringLiteral("yyyy-MM-dd");
        ds.createDataset();
        if (bill.isEmpty())
            return;
        ds.append();
        ds.setValue(QStringLiteral("BillNO"), bill);
        ds.setValue(QStringLiteral("Sale_Date"), QDateTime(QDate(2026, 12, 15), QTime(9, 0)));
        ds.post();
    };
    db::Dataset none, first;
    result(none, {});
    result(first, QStringLiteral("R261215-0001"));
    DBGrid grid;
    grid.resize(600, 300);
    grid.setDataset(&none);
    grid.show();
    QApplication::processEvents();
    const QFontMetrics fm = grid.view()->fontMetrics();
    const auto width = [&](const char* field) { return grid.view()->columnWidth(grid.model()->columnOf(QLatin1String(field))); };
    const int empty = width("BillNO");

    grid.setDataset(&first);
    QApplication::processEvents();
    EXPECT_GE(width("BillNO"), fm.horizontalAdvance(QStringLiteral("R261215-0001")) + 6);
    EXPECT_GE(width("Sale_Date"), fm.horizontalAdvance(QStringLiteral("2026-12-15")) + 6);
    EXPECT_GT(width("BillNO"), empty);

}

namespace {

// A window as a bill has it: a header field before the lines grid, whose
// rows start with a read-only code; the grid adds a row past the last one
// while allowed says so (a bill's 增行).
class TabWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ds.addField(QStringLiteral("Code"), db::FieldType::String, 10).displayLabel = QStringLiteral("编号");
        ds.addField(QStringLiteral("Name"), db::FieldType::String, 20).displayLabel = QStringLiteral("名称");
        ds.addField(QStringLiteral("Qty"), db::FieldType::Float).displayLabel = QStringLiteral("数量");
        ds.addField(QStringLiteral("Memo"), db::FieldType::String, 20).displayLabel = QStringLiteral("备注");
        ds.createDataset();
        for (const char* code : { "01", "02" }) {
            ds.append();
            ds.setValue("Code", QString::fromLatin1(code));
            ds.setValue("Name", QStringLiteral("甲"));
            ds.post();
        }
        ds.mergeChangeLog();
        ds.first();
        header = new QLineEdit(QStringLiteral("M002"), &window);
        grid = new DBGrid(&window);
        auto* box = new QVBoxLayout(&window);
        box->addWidget(header);
        box->addWidget(grid);
        grid->setDataset(&ds);
        grid->setColumnReadOnly(QStringLiteral("Code"), true);
        grid->setAppendAllowed([this] { return allowed; });
        window.resize(700, 300);
        window.show();
        window.activateWindow();
        QApplication::processEvents();
        grid->view()->setFocus();
    }
    QModelIndex cell(int row, const char* field) const
    {
        return grid->model()->index(row, grid->model()->columnOf(QString::fromLatin1(field)));
    }
    // Where the cursor stands, as "row field"; where the keys went when
    // they left the grid.
    std::string at() const
    {
        QWidget* f = QApplication::focusWidget();
        const QString where = QStringLiteral("%1 %2").arg(grid->view()->currentIndex().row()).arg(grid->currentField());
        return (f && (f == grid->view() || grid->isAncestorOf(f)) ? where : where + QStringLiteral(" (keys left the grid)")).toStdString();
    }
    void tab(bool back = false)
    {
        keys::click(grid->view(), back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier,
                    QStringLiteral("\t"));
        QApplication::processEvents();
    }
    db::Dataset ds;
    QWidget window;
    QLineEdit* header = nullptr;
    DBGrid* grid = nullptr;
    bool allowed = true;
};

} // namespace

// Tab from a row's last cell goes to the next row's first editable cell;
// past the last row it adds a row where the grid adds one and is typed on
// there; where none is added (a new row nobody typed into, adding not
// allowed) the cursor stays. Shift+Tab goes back the same way. The keys
// never leave the grid for the header field, whose text stays.
TEST_F(TabWindow, TabFromARowsLastCellGoesToTheNextRowAndNeverLeavesTheGrid)
{
    grid->view()->setCurrentIndex(cell(0, "Memo"));
    tab();
    EXPECT_EQ(at(), "1 Name") << "the next row's first editable cell";
    tab(true);
    EXPECT_EQ(at(), "1 Code");
    tab(true);
    EXPECT_EQ(at(), "0 Memo") << "Shift+Tab from a row's first cell goes to the row before";
    grid->view()->setCurrentIndex(cell(0, "Code"));
    tab(true);
    EXPECT_EQ(at(), "0 Code") << "Shift+Tab on the first cell stays";

    // Past the last row, from the cell (not typed) of a row just typed: a row is added.
    grid->view()->setCurrentIndex(cell(1, "Memo"));
    keys::type(grid->view(), QStringLiteral("x"));
    keys::enter(QApplication::focusWidget());
    grid->view()->setCurrentIndex(cell(1, "Memo"));
    tab();
    EXPECT_EQ(ds.recordCount(), 3);
    EXPECT_EQ(at(), "2 Name");
    // The new row nobody typed into stays the last one.
    grid->view()->setCurrentIndex(cell(2, "Memo"));
    tab();
    EXPECT_EQ(ds.recordCount(), 3);
    EXPECT_EQ(at(), "2 Memo");

    // A new row being typed, its last cell typed and left with Tab: the
    // next row is added and the keys typed on go there, not into the header.
    grid->view()->setCurrentIndex(cell(2, "Name"));
    keys::type(grid->view(), QStringLiteral("b"));
    keys::click(QApplication::focusWidget(), Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    grid->view()->setCurrentIndex(cell(2, "Memo"));
    keys::type(grid->view(), QStringLiteral("y"));
    keys::click(QApplication::focusWidget(), Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    QApplication::processEvents();
    EXPECT_EQ(ds.recordCount(), 4);
    EXPECT_EQ(ds.valueAt(2, "Memo").toString(), QStringLiteral("y"));
    EXPECT_EQ(at(), "3 Name");
    keys::type(QApplication::focusWidget(), QStringLiteral("c"));
    keys::enter(QApplication::focusWidget());
    EXPECT_EQ(ds.valueAt(3, "Name").toString(), QStringLiteral("c"));
    EXPECT_EQ(header->text(), QStringLiteral("M002"));

    // Adding not allowed: Tab on the last cell, typed or not, stays there.
    allowed = false;
    grid->view()->setCurrentIndex(cell(3, "Memo"));
    tab();
    EXPECT_EQ(ds.recordCount(), 4);
    EXPECT_EQ(at(), "3 Memo");
    keys::type(grid->view(), QStringLiteral("z"));
    keys::click(QApplication::focusWidget(), Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    QApplication::processEvents();
    EXPECT_EQ(ds.valueAt(3, "Memo").toString(), QStringLiteral("z"));
    EXPECT_EQ(at(), "3 Memo");
    EXPECT_EQ(header->text(), QStringLiteral("M002"));

    // Enter moves on as Tab does.
    grid->view()->setCurrentIndex(cell(0, "Memo"));
    keys::enter(grid->view());
    EXPECT_EQ(at(), "1 Name");

    // A cell of the frozen columns left with Tab goes on to the columns
    // beside them, not round within the frozen ones.
    grid->setFrozenColumns(2);
    QApplication::processEvents();
    grid->view()->setCurrentIndex(cell(0, "Name"));
    keys::click(grid->view(), Qt::Key_F2);
    keys::type(QApplication::focusWidget(), QStringLiteral("d"));
    keys::click(QApplication::focusWidget(), Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    QApplication::processEvents();
    EXPECT_EQ(ds.valueAt(0, "Name").toString(), QStringLiteral("d"));
    EXPECT_EQ(at(), "0 Qty");
}

// A pick-list cell holds its value selected when it is typed into, as a text
// cell does: what is typed replaces it, whether the key opens the cell or F2
// did. A closed pick list refuses a value that is none of its entries,
// naming the column, and the keys stay in the cell.
TEST_F(GridWidgetTest, TypingIntoAPickListCellReplacesItsValueAndAClosedListRefusesOthers)
{
    ds.field("Color").displayLabel = QStringLiteral("颜色");
    ds.edit();
    ds.setValue("Color", QStringLiteral("黑"));
    ds.post();
    for (const bool f2 : { false, true }) {
        SCOPED_TRACE(f2 ? "opened with F2" : "opened by the key typed");
        grid.view()->setFocus();
        grid.view()->setCurrentIndex(cell(0, "Color"));
        if (f2)
            keys::click(grid.view(), Qt::Key_F2);
        keys::type(grid.view(), QStringLiteral("白"));
        keys::enter(QApplication::focusWidget());
        EXPECT_EQ(ds.valueAt(0, "Color").toString(), QStringLiteral("白"));
        ds.edit();
        ds.setValue("Color", QStringLiteral("黑"));
        ds.post();
    }

    ds.field("Color").pickListOnly = true;
    QStringList told;
    grid.model()->setErrorHandler([&](const QString& msg) { told << msg; });
    grid.view()->setFocus();
    grid.view()->setCurrentIndex(cell(0, "Color"));
    keys::type(grid.view(), QStringLiteral("红"));
    keys::enter(QApplication::focusWidget());
    EXPECT_EQ(told, QStringList{ QStringLiteral("[颜色]只能是“黑”或“白”，不能是“红”，请重新选择！") });
    EXPECT_EQ(ds.valueAt(0, "Color").toString(), QStringLiteral("黑"));
    EXPECT_EQ(grid.currentField(), QStringLiteral("Color")) << "the keys stay on the refused cell";
    keys::type(QApplication::focusWidget(), QStringLiteral("白"));
    keys::enter(QApplication::focusWidget());
    EXPECT_EQ(ds.valueAt(0, "Color").toString(), QStringLiteral("白"));
    EXPECT_EQ(told.size(), 1);
}
