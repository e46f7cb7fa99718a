// What a clerk meets of a grid's columns: captions only. The program's own
// columns (keys, links, bookkeeping: hidden, with no caption of their own)
// are neither listed by the column menu nor shown by a stored layout, and
// no title names its field; a title with a hint tells it. A grid whose
// double click belongs to its window never opens a cell on it.
#include "db/Dataset.h"
#include "db/IniFile.h"
#include "framework/ui/DBGrid.h"
#include "framework/ui/DatasetModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

using framework::DBGrid;

namespace {

class GridCaptions : public ::testing::Test {
protected:
    void SetUp() override
    {
        ds.addField(QStringLiteral("ID"), db::FieldType::Integer).visible = false;
        ds.addField(QStringLiteral("ProductNO"), db::FieldType::String, 20).displayLabel = QStringLiteral("型号");
        db::FieldDef& tag = ds.addField(QStringLiteral("SizeTag"), db::FieldType::String, 15);
        tag.visible = false;
        tag.displayLabel = QStringLiteral("SizeTag");
        ds.addField(QStringLiteral("WhereSQL"), db::FieldType::String, 200).visible = false;
        db::FieldDef& spec = ds.addField(QStringLiteral("Spec"), db::FieldType::String, 20);
        spec.displayLabel = QStringLiteral("规格");
        spec.visible = false;   // switched off by the site, a column all the same
        ds.addField(QStringLiteral("Qty"), db::FieldType::Float).displayLabel = QStringLiteral("数量");
        ds.createDataset();
        ds.append();
        ds.setValue(QStringLiteral("ID"), 1);
        ds.setValue(QStringLiteral("ProductNO"), QStringLiteral("A100"));
        ds.setValue(QStringLiteral("WhereSQL"), QStringLiteral("WHERE a.ID = 1"));
        ds.setValue(QStringLiteral("Qty"), 5);
        ds.post();
        ds.mergeChangeLog();
        ini = dir.filePath(QStringLiteral("u.qdx"));
        grid.resize(600, 300);
        grid.setDataset(&ds);
        grid.setColumnMenuEnabled(true);
        grid.show();
        grid.activateWindow();
        QApplication::processEvents();
    }
    QStringList menuTexts() const
    {
        QStringList texts;
        QMenu* setField = grid.columnMenu()->actions().value(0)->menu();
        for (QAction* a : setField->actions())
            if (a->objectName().startsWith(QLatin1String("Tarvo_"))) {
                texts << a->text();
                EXPECT_TRUE(a->toolTip() == a->text() || a->toolTip().isEmpty()) << a->toolTip().toStdString();
                EXPECT_TRUE(a->statusTip().isEmpty()) << a->statusTip().toStdString();
            }
        return texts;
    }
    // A cell is open for typing: its editor shows in the grid.
    static bool cellOpen(QTableView* v)
    {
        for (QWidget* w : v->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w->isVisible())
                return true;
        return false;
    }
    bool hidden(const char* field) const { return grid.view()->isColumnHidden(grid.model()->columnOf(QLatin1String(field))); }

    QTemporaryDir dir;
    QString ini;
    db::Dataset ds;
    DBGrid grid;
};

} // namespace

TEST_F(GridCaptions, TheColumnMenuListsCaptionsAndNoStoredLayoutShowsTheProgramsOwnColumns)
{
    // A layout stored before, with every column shown.
    const QStringList stored = { "ID", "ProductNO", "SizeTag", "WhereSQL", "Spec", "Qty" };
    for (int i = 0; i < stored.size(); ++i) {
        db::IniFile(ini).writeString(QStringLiteral("销售发货_Ordine1"), QStringLiteral("Field%1").arg(i), stored.at(i));
        db::IniFile(ini).writeInteger(QStringLiteral("销售发货_Size1"), QStringLiteral("Field%1").arg(i), 80);
        db::IniFile(ini).writeInteger(QStringLiteral("销售发货_Visible1"), QStringLiteral("Field%1").arg(i), 1);
    }
    grid.loadLayout(ini, QStringLiteral("销售发货"));
    EXPECT_EQ(menuTexts(), (QStringList{ "型号", "规格", "数量" }));
    for (const char* own : { "ID", "SizeTag", "WhereSQL" })
        EXPECT_TRUE(hidden(own)) << own;
    EXPECT_FALSE(hidden("Spec")) << "a column with a caption shows as the clerk left it";

    // Its item switches the captioned column it names.
    QMenu* setField = grid.columnMenu()->actions().value(0)->menu();
    for (QAction* a : setField->actions())
        if (a->text() == QStringLiteral("规格"))
            a->trigger();
    EXPECT_TRUE(hidden("Spec"));
    EXPECT_FALSE(hidden("Qty"));
}

TEST_F(GridCaptions, TitlesTellTheirHintAndNeverTheFieldName)
{
    grid.setTitleHints({ { QStringLiteral("Qty"), QStringLiteral("支持逗号分隔连续录入") } });
    QHeaderView* header = grid.view()->horizontalHeader();
    struct Case {
        const char* field;
        const char* tip;
    };
    for (const Case& c : { Case{ "Qty", "支持逗号分隔连续录入" }, Case{ "ProductNO", "" } }) {
        SCOPED_TRACE(c.field);
        const int logical = grid.model()->columnOf(QLatin1String(c.field));
        grid.view()->scrollTo(grid.model()->index(0, logical));
        const QPoint at(header->sectionViewportPosition(logical) + header->sectionSize(logical) / 2, header->height() / 2);
        QHelpEvent help(QEvent::ToolTip, at, header->viewport()->mapToGlobal(at));
        QApplication::sendEvent(header->viewport(), &help);
        // A title without a hint shows none (a tip shown before may linger a moment).
        if (*c.tip)
            EXPECT_EQ(QToolTip::text(), QString::fromUtf8(c.tip));
        else
            EXPECT_FALSE(grid.model()->headerData(logical, Qt::Horizontal, Qt::ToolTipRole).isValid());
    }
    QToolTip::hideText();
}

TEST_F(GridCaptions, ADoubleClickTheWindowTakesOpensNoCell)
{
    struct Case {
        bool windowTakesIt;
        bool rowSignal;
        bool editing;
    };
    for (const Case& c : { Case{ false, false, true }, Case{ true, true, false } }) {
        SCOPED_TRACE(c.windowTakesIt);
        grid.setRowDoubleClick(c.windowTakesIt);
        QSignalSpy rows(&grid, &DBGrid::rowDoubleClicked);
        const QModelIndex qty = grid.model()->index(0, grid.model()->columnOf(QStringLiteral("Qty")));
        // As the window system sends a double click: press, release, double click, release.
        const QPoint at = grid.view()->visualRect(qty).center();
        QTest::mouseClick(grid.view()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(grid.view()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(grid.view()->viewport(), Qt::LeftButton, {}, at);
        QApplication::processEvents();
        EXPECT_EQ(rows.count() > 0, c.rowSignal);
        EXPECT_EQ(cellOpen(grid.view()), c.editing);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    }
    // The keys still open a cell the grid lets be typed.
    QTest::keyClick(grid.view(), Qt::Key_7);
    EXPECT_TRUE(cellOpen(grid.view()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
}

namespace {

// The titles grid shows once lines, declared before, open under it after
// the grid is on the screen.
QStringList titlesShownAsRowsOpen(DBGrid& grid, db::Dataset& lines)
{
    grid.setDataset(&lines);
    grid.resize(500, 200);
    grid.show();
    QApplication::processEvents();
    lines.createDataset();
    QApplication::processEvents();
    QStringList shown;
    for (int c = 0; c < grid.model()->columnCount(); ++c)
        if (!grid.view()->isColumnHidden(c))
            shown << grid.model()->headerData(c, Qt::Horizontal).toString();
    return shown;
}

} // namespace

// Lines read for a page that stays empty: the window names its columns and
// hides its keys as the rows open, after the grid laid them out; the keys
// go out of sight all the same.
TEST(GridOwnColumns, KeysTheWindowHidesAsItsRowsOpenGoOutOfSight)
{
    db::Dataset lines;
    for (const char* key : { "ID", "ListNO", "DetailNO" })
        lines.addField(QLatin1String(key), db::FieldType::String, 16);
    lines.addField(QStringLiteral("GoodsName"), db::FieldType::String, 30);
    lines.afterOpen = [](db::Dataset& ds) {
        for (const char* key : { "ID", "ListNO", "DetailNO" })
            ds.field(QLatin1String(key)).visible = false;
        ds.field(QStringLiteral("GoodsName")).displayLabel = QStringLiteral("原料名称");
    };
    DBGrid grid;
    EXPECT_EQ(titlesShownAsRowsOpen(grid, lines), QStringList{ QStringLiteral("原料名称") });
}

// The same with a column the window hides under a caption of its own: out
// of sight as the rows open, and offered by the column menu, unticked.
TEST(GridOwnColumns, AColumnTheWindowHidesUnderACaptionAsItsRowsOpenIsOfferedOutOfSight)
{
    db::Dataset lines;
    for (const char* f : { "ID", "GoodsName", "ProviderNO" })
        lines.addField(QLatin1String(f), db::FieldType::String, 16);
    lines.afterOpen = [](db::Dataset& ds) {
        ds.field(QStringLiteral("ID")).visible = false;
        ds.field(QStringLiteral("GoodsName")).displayLabel = QStringLiteral("物料名称");
        db::FieldDef& provider = ds.field(QStringLiteral("ProviderNO"));
        provider.displayLabel = QStringLiteral("厂商编号");
        provider.visible = false;
    };
    DBGrid grid;
    grid.setColumnMenuEnabled(true);
    EXPECT_EQ(titlesShownAsRowsOpen(grid, lines), QStringList{ QStringLiteral("物料名称") });
    grid.buildColumnMenu();
    QStringList offered;
    for (QAction* a : grid.columnMenu()->actions().value(0)->menu()->actions())
        if (a->objectName().startsWith(QLatin1String("Tarvo_")))
            offered << a->text() + (a->isChecked() ? QStringLiteral("+") : QStringLiteral("-"));
    EXPECT_EQ(offered, (QStringList{ QStringLiteral("物料名称+"), QStringLiteral("厂商编号-") }));
}
