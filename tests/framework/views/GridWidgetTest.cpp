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
