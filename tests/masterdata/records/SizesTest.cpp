// Sizes and size types: the next size code, a new size's columns written
// with its row (or neither), the size types showing it, the default type.
#include "masterdata/MasterFixture.h"
#include "masterdata/SizeForms.h"

#include "core/Sizes.h"
#include "db/Schema.h"

using masterdata::TfrmSize;
using masterdata::TfrmSizeDefine;

namespace {

// Drives the size windows through their toolbar actions and record set, then checks in the
// database what was stored or left out. A test puts its starting rows in with setSizes before it
// opens a window, and one that changes them under an open window runs bbRefresh before going on.
// Messages are announced to the prompter ahead of the action that raises them. The code rule
// behind new sizes is tested separately, without a window.
class Sizes : public mastertest::MasterFixture {
protected:
    // The name is lowered before the lookup, so callers can write "Size02" as the size code has
    // it; this relies on columnsOf giving lower-case names.
    bool hasColumn(const QString& table, const QString& column)
    {
        return db.conn().columnsOf(table).contains(column.toLower());
    }
    void addSize(TfrmSize& f, const QString& label)
    {
        // A failed ASSERT leaves only this helper; the calling test runs on.
        ASSERT_TRUE(f.runTool(QStringLiteral("bbAdd")));
        // NO has to be filled in, because a save without it is refused.
        f.AdoItem.setValue(QStringLiteral("NO"), f.AdoItem.recordCount());
        f.AdoItem.setValue(QStringLiteral("Size"), label);
        // The result is not checked, since AFailedWriteLeavesNeitherRowNorColumn uses this helper
        // for a save that must fail.
        f.runTool(QStringLiteral("bbSave"));
    }
};

TEST(SizeCodes, NextCodeKeepsTheWidthAndStopsAtTheColumnWidth)
{
    // An empty last code starts the series, Size09 to Size10 keeps two digits, and Size99 gives an
    // empty string because Size100 would take seven characters.
    const struct {
        const char* last;
        const char* next;
    } cases[] = { { "", "Size01" }, { "Size01", "Size02" }, { "Size09", "Size10" }, { "Size98", "Size99" }, { "Size99", "" } };
    for (const auto& c : cases)
        EXPECT_EQ(masterdata::NextSizeCode(QLatin1String(c.last)), QLatin1String(c.next)) << c.last;
}

TEST_F(Sizes, ANewSizeBringsItsColumnsWithItsRow)
{
    db.setSizes({});
    auto f = open<TfrmSize>();
    addSize(*f, QStringLiteral("35"));
    addSize(*f, QStringLiteral("36"));
    EXPECT_EQ(db.conn().rows(QStringLiteral("SELECT SizeNO FROM Size ORDER BY NO")).size(), 2u);
    // Registered tables that this database does not have are skipped. SizeDefine is checked on its
    // own below, so at least one table is tested whatever the loop skips.
    for (const db::TableDef* t : db::SchemaRegistry::instance().sizeTables()) {
        if (db.conn().tableExists(t->name))
            EXPECT_TRUE(hasColumn(t->name, QStringLiteral("Size02"))) << t->name.toStdString();
    }
    EXPECT_TRUE(hasColumn(QStringLiteral("SizeDefine"), QStringLiteral("Size02")));
    EXPECT_EQ(core::SizeList(db.dm).size(), 2) << "the data module reads the size list again";
    // The whole log is compared, in order: two entries for each size, so a missing or extra one
    // fails.
    EXPECT_EQ(logRows(), (QStringList{ QStringLiteral("新增尺码"), QStringLiteral("保存尺码数据"), QStringLiteral("新增尺码"),
                                       QStringLiteral("保存尺码数据") }));

    // Opened only after both sizes are stored, so the new column is there to show. Its caption is
    // the size's label, 36, not its code.
    auto types = open<TfrmSizeDefine>();
    ASSERT_TRUE(types->AdoItem.hasField(QStringLiteral("Size02")));
    EXPECT_EQ(types->AdoItem.field(QStringLiteral("Size02")).label(), QStringLiteral("36"));
    EXPECT_EQ(types->AdoItem.field(QStringLiteral("Size02")).displayWidth, 4);
    types->runTool(QStringLiteral("bbAdd"));
    types->AdoItem.setValue(QStringLiteral("TypeNO"), QStringLiteral("01"));
    types->AdoItem.setValue(QStringLiteral("TypeName"), QStringLiteral("欧码"));
    types->AdoItem.setValue(QStringLiteral("Size02"), QStringLiteral("36"));
    types->runTool(QStringLiteral("bbSave"));
    EXPECT_EQ(db.conn().scalar(QStringLiteral("SELECT Size02 FROM SizeDefine WHERE TypeNO = '01'")).toString(), QStringLiteral("36"));
}

TEST_F(Sizes, AFailedWriteLeavesNeitherRowNorColumn)
{
    // With Size01 stored the next code is Size02, the column that must not turn up below.
    db.setSizes({ { QStringLiteral("Size01"), QStringLiteral("35") } });
    failOn(QStringLiteral("Size"), QStringLiteral("INSERT"));
    auto f = open<TfrmSize>();
    prompter.expectMessage(QStringLiteral("injected"));
    addSize(*f, QStringLiteral("36"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Size")), 1);
    EXPECT_FALSE(hasColumn(QStringLiteral("SizeDefine"), QStringLiteral("Size02")));
    EXPECT_FALSE(hasColumn(QStringLiteral("Order_Item"), QStringLiteral("Size02")));
    EXPECT_TRUE(f->rowEditing()) << "the typed row stays for another try";
}

TEST_F(Sizes, RequiredFieldsAndTheHundredthSize)
{
    // Size98 still leaves Size99 free, so bbAdd opens a row and the save gets as far as the
    // required fields.
    db.setSizes({ { QStringLiteral("Size98"), QStringLiteral("49") } });
    auto f = open<TfrmSize>();
    f->runTool(QStringLiteral("bbAdd"));
    prompter.expectMessage(QStringLiteral("[序号]不能为空，请先输入！"));
    f->runTool(QStringLiteral("bbSave"));
    // The refused save left the row in edit, so NO can be filled in without another bbAdd; the
    // next save then stops at the size.
    f->AdoItem.setValue(QStringLiteral("NO"), 2);
    prompter.expectMessage(QStringLiteral("[尺码]不能为空，请先输入！"));
    f->runTool(QStringLiteral("bbSave"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Size")), 1);
    f->runTool(QStringLiteral("bbCancel"));
    // After Size99 nothing fits the six characters of a size code.
    db.setSizes({ { QStringLiteral("Size99"), QStringLiteral("50") } });
    // The rows were replaced behind the open window, which has to read Size99 before bbAdd can
    // refuse.
    f->runTool(QStringLiteral("bbRefresh"));
    prompter.expectMessage(QStringLiteral("Size99"));
    f->runTool(QStringLiteral("bbAdd"));
    EXPECT_FALSE(f->rowEditing());
    EXPECT_EQ(f->AdoItem.recordCount(), 1);
}

TEST_F(Sizes, TypingIntoTheGridStartsNoEditAndThereIsNoDelete)
{
    db.setSizes({ { QStringLiteral("Size01"), QStringLiteral("35") } });
    // All five rights are granted, so the hidden bbDel is not due to a missing right.
    auto f = open<TfrmSize>(QStringLiteral("11111"));
    // The same setValue is accepted once bbEdit has opened the row.
    EXPECT_THROW(f->AdoItem.setValue(QStringLiteral("Size"), QStringLiteral("X")), db::Abort);
    EXPECT_FALSE(f->toolState(QStringLiteral("bbDel")).visible);
    f->runTool(QStringLiteral("bbEdit"));
    f->AdoItem.setValue(QStringLiteral("Size"), QStringLiteral("35.5"));
    f->runTool(QStringLiteral("bbSave"));
    EXPECT_EQ(db.conn().scalar(QStringLiteral("SELECT Size FROM Size")).toString(), QStringLiteral("35.5"));
}

TEST_F(Sizes, RightsPositionsOfTheSizeWindow)
{
    // 1 add and edit, 2 query, 3 save as, 4 print setup, 5 print.
    auto f = open<TfrmSize>(QStringLiteral("10111"));
    EXPECT_TRUE(f->toolState(QStringLiteral("bbAdd")).enabled);
    EXPECT_FALSE(f->toolState(QStringLiteral("bbFind")).enabled);
    EXPECT_TRUE(f->toolState(QStringLiteral("bbSaveAs")).enabled);
    // A 0 in the first position turns off both bbAdd and bbEdit. Position 4 is 1 in both strings
    // and is not checked.
    auto g = open<TfrmSize>(QStringLiteral("01110"));
    EXPECT_FALSE(g->toolState(QStringLiteral("bbAdd")).enabled);
    EXPECT_FALSE(g->toolState(QStringLiteral("bbEdit")).enabled);
    EXPECT_TRUE(g->toolState(QStringLiteral("bbFind")).enabled);
    EXPECT_FALSE(g->toolState(QStringLiteral("bbPrint")).enabled);
}

TEST_F(Sizes, SizeTypesNeedCodeAndNameAndTheDefaultTypeIsTheMarkedOne)
{
    auto f = open<TfrmSizeDefine>();
    f->runTool(QStringLiteral("bbAdd"));
    prompter.expectMessage(QStringLiteral("[尺码编号]不能为空，请先输入！"));
    // Posting directly shows that the record set itself refuses the row, without going through
    // bbSave.
    EXPECT_THROW(f->AdoItem.post(), db::Abort);
    f->AdoItem.setValue(QStringLiteral("TypeNO"), QStringLiteral("02"));
    prompter.expectMessage(QStringLiteral("[尺码类型]不能为空，请先输入！"));
    EXPECT_THROW(f->AdoItem.post(), db::Abort);
    f->runTool(QStringLiteral("bbCancel"));

    // With no mark the lowest TypeNO is the default; with 02 and 03 both marked, the lower one
    // wins.
    const struct {
        const char* marked;   // IsSign of types 01, 02, 03
        const char* expected;
    } cases[] = { { "000", "01" }, { "010", "02" }, { "011", "02" } };
    for (const auto& c : cases) {
        db.conn().exec(QStringLiteral("DELETE FROM SizeDefine"));
        // Rows go in as 03, 02, 01, so a default taken by insertion order would show up as 03 for
        // "000". The mark is read from the same end: for "010", i = 1 writes type 02 with
        // marked[1], which is 1.
        for (int i = 0; i < 3; ++i)
            db.conn().exec(QStringLiteral("INSERT INTO SizeDefine (TypeNO, TypeName, IsSign) VALUES (:n, :m, :s)"),
                           { { QStringLiteral("n"), QStringLiteral("0%1").arg(3 - i) }, { QStringLiteral("m"), QStringLiteral("类型") },
                             { QStringLiteral("s"), c.marked[2 - i] == '1' ? 1 : 0 } });
        EXPECT_EQ(core::GetDefaultSizeType(db.dm), QLatin1String(c.expected)) << c.marked;
    }
}

} // namespace
