// Site captions, site texts, user-defined fields and the shared grid routines.

#include "core/Captions.h"
#include "core/GridModel.h"
#include "core/Settings.h"
#include "core/Sizes.h"
#include "db/Dataset.h"
#include "db/IniFile.h"
#include "db/Schema.h"
#include "fixtures/ModuleDb.h"

#include <QFile>
#include <gtest/gtest.h>

using testsupport::ModuleDb;

namespace {

void writeIni(core::TDM& dm, const QString& section, const QString& key, const QString& value)
{
    db::IniFile(core::SettingFile(dm.AppPath)).writeString(section, key, value);
}

// A column name can't be bound as a parameter, so it goes into the text, while the field name is
// bound. The table is not part of the condition, so this suits only fields with a row in a single
// group. No row gives an invalid value.
QVariant configValue(db::Connection& c, const QString& column, const QString& field)
{
    return c.scalar(QStringLiteral("SELECT %1 FROM FieldConfig WHERE FieldName = :f").arg(column), { { QStringLiteral("f"), field } });
}

// A null table is stored as NULL, which is not the same as an empty text. The ID returned is the
// highest one, which is the new row's as long as IDs rise and nobody else inserts.
int addUserField(db::Connection& c, const QString& table, const QString& name, int type, const QString& label, int used = 1,
                 int no = 0)
{
    c.exec(QStringLiteral("INSERT INTO FieldDefine (TableName, FieldName, FieldType, FieldLength, DisplayLabel, DisplayWidth, isUsed, NO) "
                          "VALUES (:t, :n, :ty, 20, :l, 9, :u, :no)"),
           { { QStringLiteral("t"), table.isNull() ? QVariant() : QVariant(table) }, { QStringLiteral("n"), name },
             { QStringLiteral("ty"), type }, { QStringLiteral("l"), label }, { QStringLiteral("u"), used }, { QStringLiteral("no"), no } });
    return c.scalar(QStringLiteral("SELECT MAX(ID) FROM FieldDefine")).toInt();
}

} // namespace

TEST(Captions, CaptionsMigrateOnceFromSettingIni)
{
    ModuleDb m;
    db::Connection& c = m.conn();
    // A row without a caption: the first read must fill this row rather than add another. Memo has
    // no row at all, so its read inserts one, which makes the 2 counted below.
    c.exec(QStringLiteral("INSERT INTO FieldConfig (FieldName, TableName) VALUES ('Type', NULL)"));
    writeIni(m.dm, "FieldDL", "Type", QStringLiteral("款式"));
    // Written but not read while the file exists, so it is not carried over to the table. After
    // the file is removed, Spec falls back to the default.
    writeIni(m.dm, "FieldDL", "Spec", QStringLiteral("规格"));
    writeIni(m.dm, "Sale_Item", "Memo", QStringLiteral("备注说明"));

    EXPECT_EQ(core::ReadFieldConfigLabel(m.dm, "FieldDL", "Type", false, "型号"), QStringLiteral("款式"));
    EXPECT_EQ(configValue(c, "DisplayLable", "Type").toString(), QStringLiteral("款式"));
    EXPECT_EQ(core::ReadFieldConfigLabel(m.dm, "Sale_Item", "Memo", true), QStringLiteral("备注说明"));
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT TableName FROM FieldConfig WHERE FieldName = 'Memo'")).toString(),
              QStringLiteral("Sale_Item"));
    EXPECT_EQ(core::ReadFieldConfigLabel(m.dm, "FieldDL", "Nothing", false, "默认"), QStringLiteral("默认"));
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM FieldConfig")).toInt(), 2);   // nothing stored for it

    // From now on the table answers, the file is no longer needed.
    QFile::remove(core::SettingFile(m.dm.AppPath));
    EXPECT_EQ(core::GetProductFieldCaption(m.dm, "Type", "型号"), QStringLiteral("款式"));
    EXPECT_EQ(core::GetProductFieldCaption(m.dm, "Spec", "规格型号"), QStringLiteral("规格型号"));
    // The full-width colon at the end survives the change of caption. A field without a stored
    // caption, such as Materials, leaves the label as it was.
    QString label = QStringLiteral("类型：");
    core::SetCaptionLabel(m.dm, label, "Type");
    EXPECT_EQ(label, QStringLiteral("款式："));
    core::SetCaptionLabel(m.dm, label, "Materials");
    EXPECT_EQ(label, QStringLiteral("款式："));

    db::Dataset products;
    products.addField("ProductNO", db::FieldType::String, 50);
    products.addField("Type", db::FieldType::String, 20);
    products.createDataset();
    core::ApplyProductCaptions(m.dm, products);                 // Spec etc. absent: skipped
    EXPECT_EQ(products.field("Type").displayLabel, QStringLiteral("款式"));
    // ProductNO has no stored caption, so its label stays empty instead of being given the field
    // name.
    EXPECT_EQ(products.field("ProductNO").displayLabel, QString());
}

// A caption or visibility taken from Setting.INI is stored in the group it
// was read from only: a row of the same field in another group keeps what it
// had, and the group's own value is found again without a second copy.
TEST(Captions, AValueFromSettingIniIsStoredInItsOwnGroupOnly)
{
    ModuleDb m;
    db::Connection& c = m.conn();
    writeIni(m.dm, "FieldDL", "Type", QStringLiteral("款式"));
    writeIni(m.dm, "Sale_Item", "Memo", QStringLiteral("备注说明"));
    writeIni(m.dm, "ReSale", "Qty", "1");
    // These three rows share a field name with an entry of the file but belong to another group,
    // and their caption and visibility are NULL. A lookup by field name alone would hit them.
    c.exec(QStringLiteral("INSERT INTO FieldConfig (FieldName, TableName) VALUES ('Type', 'Sale_Item')"));
    c.exec(QStringLiteral("INSERT INTO FieldConfig (FieldName, TableName) VALUES ('Memo', 'Receivable')"));
    c.exec(QStringLiteral("INSERT INTO FieldConfig (FieldName, TableName) VALUES ('Qty', NULL)"));

    // One loop covers captions and visibility, so value is text for both. Where otherHasTable is
    // false, the row to be left alone is the one with a NULL table and otherTable is not used.
    const struct {
        const char *group, *field;
        bool byTable, visibility;
        const char *value, *otherTable;
        bool otherHasTable;
    } cases[] = {
        { "FieldDL", "Type", false, false, "款式", "Sale_Item", true },
        { "Sale_Item", "Memo", false, false, "备注说明", "Receivable", true },
        { "ReSale", "Qty", true, true, "1", nullptr, false },
    };
    auto column = [](bool visibility) { return visibility ? QStringLiteral("Visible") : QStringLiteral("DisplayLable"); };
    // The group FieldDL is stored without a table name, so its row is found by a NULL or empty
    // TableName; other groups are found by their name. The parameter g is passed only when the
    // statement contains it.
    auto own = [&](const char* group, const char* field, bool visibility) {
        const QString g = QLatin1String(group);
        return c.rows(QStringLiteral("SELECT %1 FROM FieldConfig WHERE FieldName = :f AND %2").arg(column(visibility),
                          g == QLatin1String("FieldDL") ? QStringLiteral("COALESCE(TableName, '') = ''") : QStringLiteral("TableName = :g")),
                      g == QLatin1String("FieldDL") ? db::Params{ { QStringLiteral("f"), QLatin1String(field) } }
                                                    : db::Params{ { QStringLiteral("f"), QLatin1String(field) }, { QStringLiteral("g"), g } });
    };
    // The first round copies the values from the file into the table. The second must find them
    // there and still see exactly one row per group.
    for (int round = 0; round < 2; ++round) {
        for (const auto& k : cases) {
            SCOPED_TRACE(std::string(k.group) + "/" + k.field);
            if (k.visibility)
                EXPECT_TRUE(core::ReadFieldConfigVisible(m.dm, QLatin1String(k.group), QLatin1String(k.field), k.byTable));
            else
                EXPECT_EQ(core::ReadFieldConfigLabel(m.dm, QLatin1String(k.group), QLatin1String(k.field), k.byTable, "默认"),
                          QString::fromUtf8(k.value));
            const auto rows = own(k.group, k.field, k.visibility);
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows.front().first().toString(), QString::fromUtf8(k.value));
            // The other group's row of that field is left as it was.
            const QString other = k.otherHasTable ? QStringLiteral("TableName = '%1'").arg(QLatin1String(k.otherTable))
                                                  : QStringLiteral("TableName IS NULL");
            EXPECT_TRUE(c.scalar(QStringLiteral("SELECT %1 FROM FieldConfig WHERE FieldName = :f AND %2").arg(column(k.visibility), other),
                                 { { QStringLiteral("f"), QLatin1String(k.field) } })
                            .isNull());
        }
    }
    // Three rows inserted by hand and three created by the first round; the second round adds
    // none.
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM FieldConfig")).toInt(), 6);
}

TEST(Captions, VisibilityAndSiteTexts)
{
    ModuleDb m;
    db::Connection& c = m.conn();
    EXPECT_EQ(core::ReadSiteText(m.dm, "OrderNO"), QString());   // no Setting.INI
    writeIni(m.dm, "ReSale", "Qty_V", "0");
    writeIni(m.dm, "ReSale", "Qty", "1");
    writeIni(m.dm, "ReSale", "Price", "1");
    writeIni(m.dm, "ReSale", "Memo", "x");
    EXPECT_FALSE(core::ReadFieldConfigVisible(m.dm, "ReSale", "Qty", true));      // the _V key wins
    EXPECT_EQ(configValue(c, "Visible", "Qty").toInt(), 0);
    EXPECT_TRUE(core::ReadFieldConfigVisible(m.dm, "ReSale", "Price", true));
    EXPECT_FALSE(core::ReadFieldConfigVisible(m.dm, "ReSale", "Memo", true));     // not a number
    EXPECT_FALSE(core::ReadFieldConfigVisible(m.dm, "ReSale", "Money", true));
    // Money is in neither the table nor the file. The answer is false, but nothing is stored for
    // it.
    EXPECT_FALSE(configValue(c, "Visible", "Money").isValid());
    // The file still says 0 for Qty_V, so a true answer shows that the table is asked before the
    // file.
    c.exec(QStringLiteral("UPDATE FieldConfig SET Visible = 1 WHERE FieldName = 'Qty'"));
    EXPECT_TRUE(core::ReadFieldConfigVisible(m.dm, "ReSale", "Qty", true));

    // Texts in this section count only while isUse is 1. A missing switch and a 0 both give an
    // empty text, even though the entry itself is there.
    writeIni(m.dm, "gs", "OrderNO", QStringLiteral("合同号"));
    EXPECT_EQ(core::ReadSiteText(m.dm, "OrderNO"), QString());
    writeIni(m.dm, "gs", "isUse", "0");
    EXPECT_EQ(core::ReadSiteText(m.dm, "OrderNO"), QString());
    writeIni(m.dm, "gs", "isUse", "1");
    EXPECT_EQ(core::ReadSiteText(m.dm, "OrderNO"), QStringLiteral("合同号"));
    EXPECT_EQ(core::ReadSiteText(m.dm, "OrderDate"), QString());
}

// Of five definitions two reach Product: its own, and the one with no table name, which counts as
// Product's too. Another table's field, an unused one and one whose name is no plain identifier
// are left out. A definition with an empty name gets the column Col followed by its ID.
TEST(Captions, UserFieldsOnProductAndOnADataset)
{
    ModuleDb m;
    db::Connection& c = m.conn();
    // Inserted first but numbered 2, so sorting by ID instead of NO would show up in the list.
    // Type 0 becomes a float and type 2, below, a date and time.
    const int width = addUserField(c, "Product", "", 0, QStringLiteral("宽度"), 1, 2);
    const int made = addUserField(c, QString(), "", 2, QStringLiteral("生产日期"), 1, 1);
    addUserField(c, "Order_Item", "", 1, "other table");
    addUserField(c, "Product", "", 3, "unused", 0);
    addUserField(c, "Product", "X; DROP TABLE Product", 3, "bad name");
    // What the start-up does for Product: one column "Col" + ID per row.
    db::SchemaInstaller installer(c);
    // The columns must exist before the INSERT names them and before the query built from the
    // returned list runs.
    installer.addColumnIfMissing("Product", { QStringLiteral("Col%1").arg(width), db::ColType::Float });
    installer.addColumnIfMissing("Product", { QStringLiteral("Col%1").arg(made), db::ColType::DateTime });
    c.exec(QStringLiteral("INSERT INTO Product (ProductNO, Col%1, Col%2) VALUES ('X-1', 2.5, '2024-01-15 00:00:00')").arg(width).arg(made));

    const QString colW = QStringLiteral("Col%1").arg(width), colM = QStringLiteral("Col%1").arg(made);
    db::Dataset ds(&c);
    ds.addField("ID", db::FieldType::Integer);
    ds.addField("ProductNO", db::FieldType::String, 50);
    ds.addField("Memo", db::FieldType::String, 50);
    // The new fields are placed after index 1, between ProductNO and Memo. The returned list
    // starts with a comma and carries the alias, so it can be appended straight after a column in
    // a SELECT.
    const QString list = core::AddUserFields(m.dm, ds, 1, true, "Product", "a");
    EXPECT_EQ(list, QStringLiteral(",a.%1,a.%2").arg(colM, colW));      // [NO] order
    EXPECT_EQ(ds.fieldNames(), QStringList({ "ID", "ProductNO", colM, colW, "Memo" }));
    EXPECT_EQ(ds.field(colM).type, db::FieldType::DateTime);
    EXPECT_EQ(ds.field(colW).type, db::FieldType::Float);
    EXPECT_EQ(ds.field(colW).displayLabel, QStringLiteral("宽度"));
    EXPECT_EQ(ds.field(colW).displayWidth, 9);
    EXPECT_TRUE(ds.field(colW).readOnly);

    ds.setSql(QStringLiteral("SELECT a.ID, a.ProductNO") + list + QStringLiteral(", a.Memo FROM Product a"));
    ds.open();
    ASSERT_EQ(ds.recordCount(), 1);
    EXPECT_DOUBLE_EQ(ds.asFloat(colW), 2.5);
    EXPECT_EQ(ds.asDateTime(colM).date(), QDate(2024, 1, 15));

    core::LoadUserFieldNames(m.dm, "Product");
    EXPECT_EQ(m.dm.UserFieldNames, QStringList({ colM, colW }));
    EXPECT_EQ(m.dm.UserFieldCount, 2);
    // With the definition added earlier Order_Item now has 26, and loading stops at 20. The two
    // names loaded for Product are replaced, not added to.
    for (int i = 0; i < 25; ++i)
        addUserField(c, "Order_Item", QStringLiteral("F%1").arg(i), 3, "many");
    core::LoadUserFieldNames(m.dm, "Order_Item");
    EXPECT_EQ(m.dm.UserFieldCount, 20);
    EXPECT_EQ(m.dm.UserFieldNames.size(), 20);
}

TEST(Captions, GridRoutines)
{
    ModuleDb m;
    m.setSizes({ { "Size01", "38" }, { "Size02", "39" }, { "Size03", "40" }, { "Size04", "41" } });
    db::Dataset ds;
    for (const char* f : { "A", "B", "C", "D", "E" })
        ds.addField(f, db::FieldType::String, 10);
    // The tag starts at 5 so that the reset to 0 at the end of the test can be seen.
    ds.addField("ProductID", db::FieldType::Integer).tag = 5;
    core::AddSizeFields(m.dm, ds, false);
    ds.createDataset();
    core::GridModel grid(&ds);
    grid.setColumnsFromFields();
    grid.column("D")->visible = false;
    grid.column("E")->visible = false;
    grid.column("ProductID")->visible = false;
    grid.column("Size02")->visible = false;

    // Of the ten columns only A, B and C count as visible. Size columns go to the other side
    // whether shown or not: D, E, ProductID and four sizes make 7. With a limit of 1 the count
    // ends at index 1, so A and B give 2.
    EXPECT_EQ(core::CountGridColumns(grid, -1, true), 3);
    EXPECT_EQ(core::CountGridColumns(grid, -1, false), 7);   // D, E, ProductID and the four sizes
    EXPECT_EQ(core::CountGridColumns(grid, 1, true), 2);

    core::SetSumFooters(ds, grid);
    EXPECT_TRUE(grid.column("Size04")->sumFooter);
    EXPECT_FALSE(grid.column("A")->sumFooter);

    // A plain name makes its column read-only, while a leading * makes it editable. B is therefore
    // set read-only first, so that the change shows. The empty slots between the two are passed
    // over.
    m.dm.form.LookupOnlyField[0] = QStringLiteral("A");
    m.dm.form.LookupOnlyField[3] = QStringLiteral("*B");
    grid.column("B")->readOnly = true;
    core::SetLookupOnlyColumns(m.dm, grid);
    EXPECT_TRUE(grid.column("A")->readOnly);
    EXPECT_FALSE(grid.column("B")->readOnly);
    core::ClearLookupOnlyFields(m.dm);
    for (const QString& f : m.dm.form.LookupOnlyField)
        EXPECT_TRUE(f.isEmpty());

    // Index 2 is column C, which the call names in lower case, so the comparison ignores case.
    // Editing goes off on a named column and on again when another is selected.
    grid.selectedColumn = 2;
    core::SetGridEditing(grid, "c");
    EXPECT_FALSE(grid.editing);
    grid.selectedColumn = 0;
    core::SetGridEditing(grid, "c");
    EXPECT_TRUE(grid.editing);

    core::ShowOrderIDColumn(m.dm, ds);
    EXPECT_EQ(ds.field("ProductID").tag, 5);                 // switched off: unchanged
    m.dm.sys.isShowOrderID = true;
    core::ShowOrderIDColumn(m.dm, ds);
    EXPECT_EQ(ds.field("ProductID").displayLabel, QStringLiteral("订单ID"));
    EXPECT_EQ(ds.field("ProductID").tag, 0);
    EXPECT_EQ(ds.field("ProductID").displayWidth, 8);
    EXPECT_TRUE(ds.field("ProductID").readOnly);
}

// Appending leaves the list on its last row, yet both calls below produce fields for both rows, so
// the routine goes through the list from its start.
TEST(Captions, DynamicFieldsFromAListQuery)
{
    db::Dataset list;
    list.addField("FName", db::FieldType::String, 10);
    list.addField("Name", db::FieldType::String, 10);
    list.addField("AllName", db::FieldType::String, 10);
    list.createDataset();
    const std::tuple<const char*, const char*, const char*> rows[] = { { " W1 ", "裁断", "一车间" }, { "W2", "针车", "" } };
    for (const auto& [f, n, a] : rows) {
        list.append();
        list.setValue("FName", QString::fromUtf8(f));
        list.setValue("Name", QString::fromUtf8(n));
        list.setValue("AllName", QString::fromUtf8(a));
        list.post();
    }
    db::Dataset target;
    // Without a name prefix the trimmed FName names the field, so " W1 " becomes W1. The label
    // joins AllName and Name with a bar, or is Name alone when AllName is empty.
    core::AddDynamicFields(target, list, 7, "0.00", "", "");
    ASSERT_EQ(target.fieldNames(), QStringList({ "W1", "W2" }));
    EXPECT_EQ(target.field("W1").displayLabel, QStringLiteral("一车间|裁断"));
    EXPECT_EQ(target.field("W2").displayLabel, QStringLiteral("针车"));
    EXPECT_EQ(target.field("W1").tag, 6);
    EXPECT_EQ(target.field("W1").displayWidth, 7);

    db::Dataset numbered;
    // With a name prefix the fields are numbered by row from 1 and FName is not used; the caption
    // prefix goes in front of the label.
    core::AddDynamicFields(numbered, list, 5, "0", "数量:", "Q");
    EXPECT_EQ(numbered.fieldNames(), QStringList({ "Q1", "Q2" }));
    EXPECT_EQ(numbered.field("Q2").displayLabel, QStringLiteral("数量:针车"));
}
