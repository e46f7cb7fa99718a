// Per-user grid layouts: save, load, a vanished column, size columns and the
// frozen-column rules, on the real settings file.
#include "db/Dataset.h"
#include "db/IniFile.h"
#include "framework/GridLayout.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using framework::GridLayout;

namespace {

const QString R = QStringLiteral("销售订单");

class GridLayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ini = dir.filePath(QStringLiteral("system.qdx"));
        ds.addField(QStringLiteral("BillNO"), db::FieldType::String, 20).displayLabel = QStringLiteral("单号");
        ds.addField(QStringLiteral("Qty"), db::FieldType::Float);
        ds.addField(QStringLiteral("S1"), db::FieldType::Float).tag = GridLayout::SizeFieldTag;
        ds.addField(QStringLiteral("S2"), db::FieldType::Float).tag = GridLayout::SizeFieldTag;
        ds.addField(QStringLiteral("Memo"), db::FieldType::String, 50);
        db::FieldDef amount;
        amount.name = QStringLiteral("Amount");
        amount.type = db::FieldType::Float;
        amount.kind = db::FieldKind::Calculated;
        ds.addField(amount);
        ds.createDataset();
    }
    QStringList order(const GridLayout& l) const
    {
        QStringList names;
        for (const auto& c : l.columns)
            names << c.field;
        return names;
    }
    QTemporaryDir dir;
    QString ini;
    db::Dataset ds;
};

} // namespace

TEST_F(GridLayoutTest, WithoutStoredLayoutTheDesignedOneStandsAndTheMenuListsEveryColumn)
{
    GridLayout l = GridLayout::fromDataset(ds);
    l.columns[4].visible = false;
    EXPECT_TRUE(l.load(ini, R));
    EXPECT_EQ(order(l), QStringList({ "BillNO", "Qty", "S1", "S2", "Memo", "Amount" }));
    EXPECT_EQ(l.frozenCols, 0);
    EXPECT_EQ(l.frozenCaption(), QStringLiteral("冻结左则列(&F)"));
    EXPECT_FALSE(l.columns[5].sortable);   // calculated: no title sorting
    EXPECT_TRUE(l.columns[0].sortable);

    const auto menu = l.columnMenu();
    ASSERT_EQ(menu.size(), 6);
    EXPECT_EQ(menu[0].name, QStringLiteral("Tarvo_0"));
    EXPECT_EQ(menu[0].caption, QStringLiteral("单号"));
    EXPECT_EQ(menu[0].hint, QStringLiteral("BillNO"));
    EXPECT_TRUE(menu[0].checked);
    EXPECT_FALSE(menu[4].checked);
}

TEST_F(GridLayoutTest, SaveLeavesSizeColumnsOutAndLoadRestoresOrderWidthVisibilityAndFrozen)
{
    GridLayout saved = GridLayout::fromDataset(ds);
    saved.columns.move(4, 0);               // Memo first
    saved.columns[0].width = 140;
    saved.columns[1].visible = false;       // BillNO hidden
    saved.frozenCols = 1;
    // A longer layout saved earlier must not leave keys behind.
    db::IniFile(ini).writeString(R + "_Ordine1", "Field9", "Gone");
    saved.save(ini, R);

    db::IniFile file(ini);
    EXPECT_EQ(file.keys(R + "_Ordine1"), QStringList({ "Field0", "Field1", "Field2", "Field5" }));
    EXPECT_EQ(file.readString(R + "_Ordine1", "Field0"), "Memo");
    EXPECT_EQ(file.readInteger(R + "_Size1", "Field0"), 140);
    EXPECT_EQ(file.readInteger(R + "_Visible1", "Field1"), 0);
    EXPECT_EQ(file.readInteger(R + "_DBGrid", "FrozenCols"), 1);

    // The window opens again with its designed layout and reads the stored one.
    GridLayout l = GridLayout::fromDataset(ds);
    EXPECT_TRUE(l.load(ini, R));
    EXPECT_EQ(order(l), QStringList({ "Memo", "BillNO", "Qty", "S1", "S2", "Amount" }));
    EXPECT_EQ(l.columns[0].width, 140);
    EXPECT_FALSE(l.columns[1].visible);
    EXPECT_TRUE(l.columns[2].visible);
    EXPECT_EQ(l.frozenCols, 1);
    EXPECT_EQ(l.frozenCaption(), QStringLiteral("取消冻结列(&F)"));

    // A reset forgets the columns but keeps the frozen count.
    l.reset(ini, R);
    db::IniFile after(ini);
    EXPECT_FALSE(after.sectionExists(R + "_Ordine1"));
    EXPECT_FALSE(after.sectionExists(R + "_Size1"));
    EXPECT_FALSE(after.sectionExists(R + "_Visible1"));
    EXPECT_EQ(after.readInteger(R + "_DBGrid", "FrozenCols"), 1);
}

TEST_F(GridLayoutTest, AVanishedColumnErasesTheColumnSectionsButTheFrozenCountStillApplies)
{
    db::IniFile file(ini);
    file.writeString(R + "_Ordine1", "Field0", " Qty ");
    file.writeInteger(R + "_Visible1", "Field0", 1);
    file.writeString(R + "_Ordine1", "Field1", "OldColumn");
    file.writeInteger(R + "_Visible1", "Field1", 1);
    file.writeString(R + "_Ordine1", "Field2", "Memo");
    file.writeInteger(R + "_Visible1", "Field2", 0);
    file.writeInteger(R + "_DBGrid", "FrozenCols", 2);

    GridLayout l = GridLayout::fromDataset(ds);
    EXPECT_FALSE(l.load(ini, R));
    // Qty moved before the failure stays moved; Memo after it is not applied.
    EXPECT_EQ(order(l), QStringList({ "Qty", "BillNO", "S1", "S2", "Memo", "Amount" }));
    EXPECT_TRUE(l.columns[4].visible);
    EXPECT_EQ(l.frozenCols, 2);
    db::IniFile after(ini);
    EXPECT_FALSE(after.sectionExists(R + "_Ordine1"));
    EXPECT_FALSE(after.sectionExists(R + "_Visible1"));
    EXPECT_EQ(after.readInteger(R + "_DBGrid", "FrozenCols"), 2);
}

TEST_F(GridLayoutTest, FrozenCountsFollowTheVisibleNonSizeColumns)
{
    GridLayout l = GridLayout::fromDataset(ds);
    ASSERT_EQ(l.visibleDataColumns(), 4);   // BillNO, Qty, Memo, Amount
    EXPECT_EQ(l.countColumns(-1, false), 2);   // the two size columns

    // Stored count equal to the visible non-size columns is not applied.
    for (const auto& [stored, applied] : { std::pair{ 4, 0 }, std::pair{ 3, 3 }, std::pair{ -1, 0 } }) {
        db::IniFile(ini).writeInteger(R + "_DBGrid", "FrozenCols", stored);
        GridLayout g = GridLayout::fromDataset(ds);
        g.load(ini, R);
        EXPECT_EQ(g.frozenCols, applied) << stored;
    }

    // Hiding a column while all but one visible column are frozen unfreezes;
    // showing it again brings the stored count back.
    db::IniFile(ini).writeInteger(R + "_DBGrid", "FrozenCols", 3);
    l.load(ini, R);
    ASSERT_EQ(l.frozenCols, 3);
    l.setColumnVisible(ini, R, 4, false);
    EXPECT_EQ(l.frozenCols, 0);
    l.setColumnVisible(ini, R, 4, true);
    EXPECT_EQ(l.frozenCols, 3);

    // The freeze command is stored at once, both ways.
    EXPECT_EQ(l.toggleFrozen(ini, R, 2), 0);
    EXPECT_EQ(db::IniFile(ini).readInteger(R + "_DBGrid", "FrozenCols"), 0);
    EXPECT_EQ(l.toggleFrozen(ini, R, 2), 2);
    EXPECT_EQ(db::IniFile(ini).readInteger(R + "_DBGrid", "FrozenCols"), 2);

    // The count asked in a row-select grid, and the one from the current cell
    // (size and hidden columns to its left do not count).
    for (const auto& [text, n] : { std::pair{ "2", 2 }, std::pair{ "4", 0 }, std::pair{ "x", 0 },
                                   std::pair{ "-1", 0 }, std::pair{ " 3 ", 3 } })
        EXPECT_EQ(l.frozenCountFromText(QString::fromUtf8(text)), n) << text;
    l.columns[1].visible = false;
    EXPECT_EQ(l.frozenCountAt(4), 1);   // Memo: only BillNO before it counts
    EXPECT_EQ(l.frozenCountAt(0), 0);
}

TEST_F(GridLayoutTest, TitleSortTextAndTheHeadlessFormsDatasetLayout)
{
    db::FieldDef look;
    look.name = QStringLiteral("CustName");
    look.kind = db::FieldKind::Lookup;
    look.keyFields = QStringLiteral("CustNO");
    db::Dataset other;
    other.addField(QStringLiteral("CustNO"), db::FieldType::String, 10);
    other.addField(QStringLiteral("Qty"), db::FieldType::Float).displayWidth = 10;
    other.addField(look);
    other.createDataset();
    EXPECT_EQ(GridLayout::sortText(other, { { "CustName", true }, { "Qty", false } }),
              QStringLiteral("CustNO DESC, Qty"));
    EXPECT_EQ(GridLayout::sortText(other, {}), QString());

    db::IniFile file(ini);
    file.writeString(R + "_Ordine1", "Field0", "Qty");
    file.writeInteger(R + "_Size1", "Field0", 160);
    file.writeInteger(R + "_Visible1", "Field0", 0);
    const GridLayout l = GridLayout::loadForDataset(ini, R, other);
    EXPECT_EQ(l.columns[0].field, QStringLiteral("Qty"));
    EXPECT_FALSE(other.field("Qty").visible);
    EXPECT_EQ(other.field("Qty").displayWidth, 20);
}

// A column opens at least as wide as its caption, as a typical value of its
// kind (even over an empty list) and as the rows it opens with; a width the
// window designed is a floor, never a cut. Text is measured here at 7 pixels
// a Latin character and 14 a Chinese one.
TEST(GridLayoutOpening, AColumnOpensAsWideAsItsCaptionItsTypicalValueAndItsRows)
{
    const auto measure = [](const QString& t) {
        int w = 0;
        for (const QChar c : t)
            w += c.unicode() >= 0x2E80 ? 14 : 7;
        return w;
    };
    const auto field = [](db::FieldType type, int size, int displayWidth, const char* format = "") {
        db::FieldDef f;
        f.type = type;
        f.size = size;
        f.displayWidth = displayWidth;
        f.displayFormat = QString::fromLatin1(format);
        return f;
    };
    const QString user = QStringLiteral("(system) 系统管理员");
    const struct {
        const char* what;
        db::FieldDef f;
        int caption;
        QStringList rows;
        QString mustShow;   // reads whole
    } cases[] = {
        { "a bill number over an empty list", field(db::FieldType::String, 20, 0), 50, {}, QStringLiteral("D261215-0001") },
        { "a date over an empty list", field(db::FieldType::DateTime, 0, 0), 50, {}, QStringLiteral("2026-12-15") },
        { "a date with its time", field(db::FieldType::DateTime, 0, 0, "yyyy-mm-dd hh:nn:ss"), 50, {}, QStringLiteral("2026-12-15 15:24:00") },
        { "a caption wider than the designed width", field(db::FieldType::String, 20, 4), 0, {}, QStringLiteral("销售审核日期") },
        { "a row wider than the designed width", field(db::FieldType::String, 50, 12), 50, { QStringLiteral("a"), user }, user },
        { "a looked-up name of no declared size", field(db::FieldType::String, 0, 0), 50, { QStringLiteral("系统管理员") }, QStringLiteral("系统管理员") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int caption = c.caption > 0 ? c.caption : measure(c.mustShow) + 16;
        const int width = GridLayout::openingWidth(c.f, caption, c.rows, measure);
        EXPECT_GE(width, measure(c.mustShow) + 6);
        EXPECT_GE(width, caption);
    }
    // The window's designed width stands when everything fits; a long text
    // row widens a column only so far; a number column keeps a usable minimum.
    EXPECT_EQ(GridLayout::openingWidth(field(db::FieldType::String, 200, 30), 50, { QStringLiteral("短") }, measure), 240);
    EXPECT_EQ(GridLayout::openingWidth(field(db::FieldType::Memo, 0, 0), 50, { QString(200, QLatin1Char('x')) }, measure),
              GridLayout::MaxOpeningWidth);
    EXPECT_EQ(GridLayout::openingWidth(field(db::FieldType::Float, 0, 0), 40, {}, measure), 60);
}
