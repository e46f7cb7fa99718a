// The size grid: fields, totals, size types, footers and used columns,
// assortments; and the per-size SQL builders.

#include "core/GridModel.h"
#include "core/SizeSql.h"
#include "core/Sizes.h"
#include "db/Dataset.h"
#include "fixtures/ModuleDb.h"

#include <QFile>
#include <gtest/gtest.h>

using testsupport::ModuleDb;

namespace {

// A line dataset: Qty plus the size fields with the row total.
std::unique_ptr<db::Dataset> lineDataset(core::TDM& dm, bool withTotal = true)
{
    auto ds = std::make_unique<db::Dataset>();
    ds->addField(QStringLiteral("ListNO"), db::FieldType::String, 16);
    ds->addField(QStringLiteral("Qty"), db::FieldType::Float);
    // The fields are made from the sizes known at this moment, so a test must call setSizes first,
    // and set QtyField as well if it wants the row total.
    core::AddSizeFields(dm, *ds, withTotal);
    ds->createDataset();
    // The dataset is returned with an open new row, so callers can set values at once.
    ds->append();
    return ds;
}

// The keys of labels are column names and go into the SQL text as they are, while the labels are
// bound as parameters. A size without a key stays NULL, which means the type does not use it.
void addSizeType(db::Connection& c, const QString& typeNO, int isSign, const QVariantMap& labels)
{
    QString cols = QStringLiteral("TypeNO, TypeName, IsSign");
    QString vals = QStringLiteral(":t, :t, :s");
    db::Params p { { QStringLiteral("t"), typeNO }, { QStringLiteral("s"), isSign } };
    for (auto it = labels.cbegin(); it != labels.cend(); ++it) {
        cols += QLatin1Char(',') + it.key();
        vals += QStringLiteral(", :") + it.key();
        p.insert(it.key(), it.value());
    }
    c.exec(QStringLiteral("INSERT INTO SizeDefine (%1) VALUES (%2)").arg(cols, vals), p);
}

// The third size is named "left foot", so a quantity there counts as half a pair.
const QList<QPair<QString, QString>> kFeet = { { "Size01", "38" }, { "Size02", "39" }, { "Size03", "左脚" } };

} // namespace

TEST(SizeGrid, FieldsAndHalfPairTotals)
{
    ModuleDb m;
    m.setSizes(kFeet);
    // QtyField is set before the dataset is built, because the row total is written to the field
    // named here.
    m.dm.form.QtyField = QStringLiteral("Qty");
    auto ds = lineDataset(m.dm);

    const db::FieldDef& f = ds->field(QStringLiteral("Size03"));
    EXPECT_EQ(f.tag, 8);
    EXPECT_EQ(f.type, db::FieldType::Float);
    EXPECT_EQ(f.displayLabel, QStringLiteral("左脚"));
    EXPECT_EQ(f.displayWidth, 4);
    EXPECT_EQ(f.displayFormat, QStringLiteral("#.#"));
    EXPECT_EQ(ds->fieldNames().mid(2), QStringList({ "Size01", "Size02", "Size03" }));

    ds->setValue(QStringLiteral("Size01"), 2);
    ds->setValue(QStringLiteral("Size02"), 3);
    ds->setValue(QStringLiteral("Size03"), 4);
    // Setting a size updates Qty by itself. The foot counts half: 2 + 3 + 4 / 2 = 7.
    EXPECT_DOUBLE_EQ(ds->asFloat(QStringLiteral("Qty")), 7);

    // With this switch on, a foot counts like a pair: 2 + 3 + 4 = 9. SumSizeQty is called directly
    // because changing the switch sets no field and so does not recalculate Qty.
    m.dm.CountFeetAsPairs = true;
    EXPECT_DOUBLE_EQ(core::SumSizeQty(m.dm, *ds), 9);
    m.dm.CountFeetAsPairs = false;
    m.dm.SizeTotalEnabled = false;
    // While totals are switched off the sum is 0, whatever the row holds.
    EXPECT_DOUBLE_EQ(core::SumSizeQty(m.dm, *ds), 0);
    m.dm.SizeTotalEnabled = true;

    // Only the size's own name halves it, never a size type's label.
    addSizeType(m.conn(), "01", 1, { { "Size01", "左脚" }, { "Size02", "39" }, { "Size03", "L" } });
    core::ApplySizeType(m.dm, true, *ds, "01");
    // Size01 now carries the foot label but still counts in full, and Size03 is halved although it
    // is labelled "L": 2 + 3 + 2 = 7.
    EXPECT_DOUBLE_EQ(core::SumSizeQty(m.dm, *ds), 7);

    // isShow0 shows zeros.
    m.dm.sys.isShow0 = true;
    // The display format is set when the fields are added, so a new dataset is needed to see the
    // changed setting.
    auto shown = lineDataset(m.dm, false);
    EXPECT_EQ(shown->field(QStringLiteral("Size01")).displayFormat, QStringLiteral("0.#"));
    // The usual mask turns 0 into an empty text, which is why showing zeros needs "0.#".
    EXPECT_EQ(db::formatFloat(QStringLiteral("#.#"), 0), QString());
}

TEST(SizeGrid, SizeTypeLabelsWidthsAndHiding)
{
    ModuleDb m;
    m.setSizes(kFeet);
    // Size02 has an empty label and Size03 has none at all; both ways hide the size.
    addSizeType(m.conn(), "02", 0, { { "Size01", "大码" }, { "Size02", "" } });
    addSizeType(m.conn(), "01", 0, { { "Size01", "35" } });
    auto ds = lineDataset(m.dm, false);

    core::ApplySizeType(m.dm, true, *ds, "02");
    EXPECT_TRUE(ds->field("Size01").visible);
    EXPECT_EQ(ds->field("Size01").displayLabel, QStringLiteral("大码"));
    EXPECT_EQ(ds->field("Size01").displayWidth, 5);      // two Chinese characters in a narrow column
    EXPECT_FALSE(ds->field("Size02").visible);
    EXPECT_FALSE(ds->field("Size03").visible);

    m.dm.SizeColumnWidth = 6;
    core::ApplySizeType(m.dm, true, *ds, "02");
    // The width of 5 is a minimum for this label, so a wider column setting is kept.
    EXPECT_EQ(ds->field("Size01").displayWidth, 6);
    m.dm.SizeColumnWidth = 4;

    core::ApplySizeType(m.dm, true, *ds, "");             // no type: unchanged
    EXPECT_TRUE(ds->field("Size01").visible);
    core::ApplySizeType(m.dm, true, *ds, "99");           // unknown type hides every size
    EXPECT_FALSE(ds->field("Size01").visible);
    core::ApplySizeType(m.dm, true, *ds, "01");
    EXPECT_TRUE(ds->field("Size01").visible);
    core::ApplySizeType(m.dm, false, *ds, "01");
    // With false every size is hidden, even Size01, which type 01 does label.
    EXPECT_FALSE(ds->field("Size01").visible);

    // Default type: IsSign first, then the lowest number.
    EXPECT_EQ(core::GetDefaultSizeType(m.dm), QStringLiteral("01"));
    m.conn().exec(QStringLiteral("UPDATE SizeDefine SET IsSign = 1 WHERE TypeNO = '02'"));
    EXPECT_EQ(core::GetDefaultSizeType(m.dm), QStringLiteral("02"));
    m.conn().exec(QStringLiteral("DELETE FROM SizeDefine"));
    EXPECT_EQ(core::GetDefaultSizeType(m.dm), QString());
}

TEST(SizeGrid, FootersUsedColumnsAndPrintList)
{
    ModuleDb m;
    m.setSizes({ { "Size01", "38" }, { "Size02", "39" }, { "Size03", "40" }, { "Size04", "41" } });
    addSizeType(m.conn(), "01", 1, { { "Size01", "38" }, { "Size02", "39" }, { "Size03", "40" } });
    m.dm.form.QtyField = QStringLiteral("Qty");
    auto ds = lineDataset(m.dm);
    ds->setValue("Size01", 5);
    ds->setValue("Size02", 1);
    ds->post();
    ds->append();
    ds->setValue("Size02", -1);      // a return cancels the other row's 1
    ds->post();
    // The type is applied to the fields before the grid takes its columns from them, so Size04 is
    // already hidden when the footers are set.
    core::ApplySizeType(m.dm, true, *ds, "01");

    core::GridModel grid(ds.get());
    grid.setColumnsFromFields();
    core::SetSizeFooters(m.dm, grid);
    EXPECT_TRUE(grid.column("Size01")->sumFooter);
    EXPECT_FALSE(grid.column("Size04")->sumFooter);      // the type does not use it
    EXPECT_EQ(grid.footerText("Size01"), QStringLiteral("5"));

    // With false in the second place a column stays just when its sum is not 0. Size02 has values
    // in both rows, but 1 + (-1) = 0 hides it.
    core::ShowUsedSizeColumns(m.dm, false, grid, false);
    EXPECT_TRUE(grid.column("Size01")->visible);
    EXPECT_FALSE(grid.column("Size02")->visible);        // sums to 0
    EXPECT_FALSE(grid.column("Size03")->visible);
    EXPECT_FALSE(grid.column("Size04")->visible);

    // With true the sums no longer matter: Size03 returns because the type labels it, and Size04
    // stays away because the type does not.
    core::ShowUsedSizeColumns(m.dm, true, grid, false);
    EXPECT_TRUE(grid.column("Size03")->visible);
    EXPECT_FALSE(grid.column("Size04")->visible);

    // The second row is still the current one, so its -1 becomes 3 and Size02 now sums to 1 + 3 =
    // 4. The value counts without a post.
    ds->setValue("Size02", 3);
    // With true as the last argument the visible sizes are returned as a list and also stored in
    // PrintSizeList. Each entry ends with "/,", the last one too.
    EXPECT_EQ(core::ShowUsedSizeColumns(m.dm, false, grid, true), QStringLiteral("Size01/38/28/,Size02/39/28/,"));
    EXPECT_EQ(m.dm.print.PrintSizeList, QStringLiteral("Size01/38/28/,Size02/39/28/,"));

    // A display call after a print leaves no stale list for the next print.
    core::ShowUsedSizeColumns(m.dm, false, grid, false);
    EXPECT_TRUE(m.dm.print.PrintSizeList.isEmpty());
}

TEST(SizeGrid, AssortmentFromStartSize)
{
    ModuleDb m;
    QList<QPair<QString, QString>> sizes;
    // The numbers are padded to two digits, giving Size01 to Size08 with the names 36 to 43.
    for (int i = 0; i < 8; ++i)
        sizes.append({ QStringLiteral("Size%1").arg(i + 1, 2, 10, QLatin1Char('0')), QString::number(36 + i) });
    m.setSizes(sizes);   // Size03 is 38
    addSizeType(m.conn(), "01", 1, { { "Size02", "37" }, { "Size03", "38" }, { "Size04", "39" } });
    m.dm.form.QtyField = QStringLiteral("Qty");
    auto ds = lineDataset(m.dm);
    ds->setValue("Size01", 7);

    const QString start = core::FindSizeNOByLabel(m.dm, "01", "38");
    EXPECT_EQ(start, QStringLiteral("Size03"));
    // Each digit is multiplied by 10 and placed from Size03 on: 10, 20, 20, 20, 10, in total 80.
    // False clears the row first, so the 7 in Size01 goes. Size05 to Size07 are filled although
    // the type does not label them.
    ASSERT_TRUE(core::ApplyAssortment(m.dm, *ds, false, "12221", start, 10));
    const double expected[8] = { 0, 0, 10, 20, 20, 20, 10, 0 };
    for (int i = 0; i < 8; ++i)
        EXPECT_DOUBLE_EQ(ds->asFloat(sizes[i].first), expected[i]) << i;
    EXPECT_DOUBLE_EQ(ds->asFloat("Qty"), 80);

    // True keeps what is there and adds 1 x 3. An empty start means the first size of all, Size01,
    // and not Size02, the first one of the type. The total rises from 80 to 83.
    ASSERT_TRUE(core::ApplyAssortment(m.dm, *ds, true, "1", "", 3));   // adds from the first size
    EXPECT_DOUBLE_EQ(ds->asFloat("Size01"), 3);
    EXPECT_DOUBLE_EQ(ds->asFloat("Size03"), 10);
    EXPECT_DOUBLE_EQ(ds->asFloat("Qty"), 83);

    // Digits running past the last size still leave the right total.
    ASSERT_TRUE(core::ApplyAssortment(m.dm, *ds, false, "12221", "Size07", 1));
    EXPECT_DOUBLE_EQ(ds->asFloat("Size07"), 1);
    EXPECT_DOUBLE_EQ(ds->asFloat("Size08"), 2);
    EXPECT_DOUBLE_EQ(ds->asFloat("Qty"), 3);

    // The digits are checked before anything is written, so a bad text leaves the row unchanged.
    EXPECT_FALSE(core::ApplyAssortment(m.dm, *ds, false, "12a", "", 1));
    EXPECT_DOUBLE_EQ(ds->asFloat("Size07"), 1);          // untouched
    // The switch must be on after each call, refused ones included; left off, later row totals
    // would be 0.
    EXPECT_TRUE(m.dm.SizeTotalEnabled);

    // A blank label must not match the sizes that the type leaves without a label.
    EXPECT_EQ(core::FindSizeNOByLabel(m.dm, "01", " "), QString());
    EXPECT_EQ(core::FindSizeNOByLabel(m.dm, "01", "45"), QString());
    EXPECT_EQ(core::FirstSizeNOOfType(m.dm, "01"), QStringLiteral("Size02"));
    EXPECT_EQ(core::FirstSizeNOOfType(m.dm, "77"), QString());
}

TEST(SizeGrid, DigitsAndDefaultSizeSetting)
{
    QString t = QStringLiteral("12a3");
    // The text is passed by reference: on failure the digits are taken out and the offending
    // characters stay, so "12a3" becomes "a". An empty text fails as well.
    EXPECT_FALSE(core::CheckDigitsOnly(t));
    EXPECT_EQ(t, QStringLiteral("a"));
    t.clear();
    EXPECT_FALSE(core::CheckDigitsOnly(t));
    t = QStringLiteral("0123");
    EXPECT_TRUE(core::CheckDigitsOnly(t));

    ModuleDb m(false);
    EXPECT_EQ(core::DefaultSizeSetting(m.dm, {}, false), QStringLiteral("38"));
    // True stores the given value and returns an empty text; false reads it back. Before anything
    // is stored, reading gives "38".
    EXPECT_EQ(core::DefaultSizeSetting(m.dm, QStringLiteral("40"), true), QString());
    EXPECT_EQ(core::DefaultSizeSetting(m.dm, {}, false), QStringLiteral("40"));
    // The file name is joined directly to AppPath, so AppPath has to end with a separator.
    EXPECT_TRUE(QFile::exists(m.dm.AppPath + QStringLiteral("Setting.INI")));
}

TEST(SizeSql, EachBuilderNamesEverySize)
{
    ModuleDb m;
    m.setSizes({ { "Size01", "38" }, { "Size02", "39" } });
    core::TDM& dm = m.dm;
    // The list begins with a comma so that it can follow another column directly. The alias is
    // given without a point here, but SizeSumList below expects "a." with it.
    EXPECT_EQ(core::SizeFieldList(dm, "a"), QStringLiteral(",a.Size01,a.Size02"));
    EXPECT_EQ(core::SizeFieldList(dm, ""), QStringLiteral(",Size01,Size02"));
    EXPECT_EQ(core::SizeSumList(dm, "a."), QStringLiteral(", SUM(a.Size01) as Size01, SUM(a.Size02) as Size02"));
    // The caller opens the bracket in the prefix and the builder closes it for each size; with an
    // empty prefix no closing bracket is added.
    EXPECT_EQ(core::SizeDiffList(dm, "-SUM(", "k", "j"),
              QStringLiteral(", -SUM(COALESCE(k.Size01, 0)-COALESCE(j.Size01, 0))  as Size01"
                             ", -SUM(COALESCE(k.Size02, 0)-COALESCE(j.Size02, 0))  as Size02"));
    // Just the subtracted side is guarded against NULL, so a NULL in a.Size01 makes the difference
    // NULL.
    EXPECT_EQ(core::SizeColMinusList(dm, "", "a", "b"),
              QStringLiteral(", a.Size01-COALESCE(b.Size01, 0)  as Size01, a.Size02-COALESCE(b.Size02, 0)  as Size02"));
    // section() keeps the text before the Size02 part, so the check covers the first size alone.
    EXPECT_EQ(core::SizeDiff3List(dm, "", "a", "u", "c").section(", COALESCE(a.Size02", 0, 0),
              QStringLiteral(", COALESCE(a.Size01, 0)-COALESCE(u.Size01, 0)-COALESCE(c.Size01, 0) as Size01"));
    EXPECT_EQ(core::SizeDiff4List(dm, "SUM(", "a", "b", "c", "d").section(", SUM(COALESCE(a.Size02", 0, 0),
              QStringLiteral(", SUM(COALESCE(a.Size01, 0)-COALESCE(b.Size01, 0)-COALESCE(c.Size01, 0)-COALESCE(d.Size01, 0)) as Size01"));
    EXPECT_TRUE(core::SizeDiff5List(dm, "", "a", "b", "c", "d", "e")
                    .startsWith(QStringLiteral(", COALESCE(a.Size01, 0)-COALESCE(b.Size01, 0)-COALESCE(c.Size01, 0)"
                                               "-COALESCE(d.Size01, 0)-COALESCE(e.Size01, 0) as Size01, ")));
    EXPECT_EQ(core::SizeSumDiffList(dm, "", "a", "b", "c").section(", COALESCE(a.Size02", 0, 0),
              QStringLiteral(", COALESCE(a.Size01, 0)+COALESCE(b.Size01, 0)-COALESCE(c.Size01, 0) as Size01"));
    EXPECT_EQ(core::SizeSumMinusMaxList(dm, "a", "b"),
              QStringLiteral(", COALESCE(SUM(a.Size01), 0)-COALESCE(Max(b.Size01), 0) as Size01"
                             ", COALESCE(SUM(a.Size02), 0)-COALESCE(Max(b.Size02), 0) as Size02"));
    // The mask for 0 decimals has no decimal point, while 2 gives a point and two fixed zeros.
    EXPECT_EQ(core::DecimalFormatMask(2), QStringLiteral("0.00"));
    EXPECT_EQ(core::DecimalFormatMask(0), QStringLiteral("#"));

    // The texts run on the database as they are.
    m.conn().exec(QStringLiteral("INSERT INTO Order_Item (ListNO, Size01, Size02) VALUES ('1', 4, NULL), ('1', 1, 2)"));
    const auto rows = m.conn().rows(QStringLiteral("SELECT a.ListNO") + core::SizeSumMinusMaxList(dm, "a", "a")
                                    + QStringLiteral(" FROM Order_Item a GROUP BY a.ListNO"));
    ASSERT_EQ(rows.size(), 1u);
    // For Size01 the sum is 4 + 1 = 5 and the largest value is 4, which leaves 1. The key is
    // looked up in both spellings because some databases fold unquoted names to lower case.
    EXPECT_DOUBLE_EQ(rows[0].value(rows[0].contains("Size01") ? "Size01" : "size01").toDouble(), 1);

    // No sizes: every builder gives nothing.
    m.setSizes({});
    EXPECT_EQ(core::SizeFieldList(dm, "a"), QString());
    // The prefix must not appear either, since a lone "SUM(" would break the query.
    EXPECT_EQ(core::SizeDiff3List(dm, "SUM(", "a", "b", "c"), QString());
}
