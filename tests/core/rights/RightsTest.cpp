// The rights model and the small shared routines of the data module.

#include "core/Rights.h"
#include "core/Routines.h"
#include "db/Dataset.h"
#include "fixtures/ModuleDb.h"

#include <gtest/gtest.h>

using testsupport::ModuleDb;

namespace {

// A role counts for the user just when its row has IsHave 1; passing 0 writes a row that must be
// ignored.
void grantRole(db::Connection& c, const QString& user, int role, int isHave = 1)
{
    c.exec(QStringLiteral("INSERT INTO Popedom (UserId, RoleID, IsHave) VALUES (:u, :r, :h)"),
           { { QStringLiteral("u"), user }, { QStringLiteral("r"), role }, { QStringLiteral("h"), isHave } });
}

void roleRights(db::Connection& c, int role, int module, int browse, const QString& popedom)
{
    // MainID is the module number without its last two digits: integer division turns 1203 into
    // 12.
    c.exec(QStringLiteral("INSERT INTO RolePopedomSet (RoleID, ModuleNO, MainID, IsBrowse, Popedom) VALUES (:r, :m, :main, :b, :p)"),
           { { QStringLiteral("r"), role }, { QStringLiteral("m"), module }, { QStringLiteral("main"), module / 100 },
             { QStringLiteral("b"), browse }, { QStringLiteral("p"), popedom } });
}

} // namespace

TEST(Rights, ModuleRightsAreTheOrOfTheUsersBrowsableRoles)
{
    ModuleDb m;
    db::Connection& c = m.conn();
    // Both tables are emptied so that the rows written below alone decide the result.
    c.exec(QStringLiteral("DELETE FROM RolePopedomSet"));
    c.exec(QStringLiteral("DELETE FROM Popedom"));
    // The expected results rest on "u1" being the current user of the fixture; no test line sets
    // it here.
    for (int role : { 11, 12, 13, 14 })
        grantRole(c, "u1", role);
    grantRole(c, "u1", 15, 0);                 // not granted
    grantRole(c, "u2", 16);
    roleRights(c, 11, 1203, 1, "1100");
    roleRights(c, 12, 1203, 1, "011010");
    roleRights(c, 13, 1204, 0, "1111");        // may not open 1204
    roleRights(c, 14, 1204, 1, "0001");
    roleRights(c, 15, 1205, 1, "1111");
    roleRights(c, 16, 1205, 1, "1111");        // another user's role

    // The strings are combined position by position, with the shorter one filled up with zeros:
    // 110000 or 011010 gives 111010.
    EXPECT_EQ(core::GetModuleRights(m.dm, "1203"), QStringLiteral("111010"));
    // Role 13 has IsBrowse 0, so its "1111" is left out entirely and just role 14's "0001"
    // remains.
    EXPECT_EQ(core::GetModuleRights(m.dm, "1204"), QStringLiteral("0001"));
    // Role 15 is not granted and role 16 belongs to u2, so nothing counts and the result is 18
    // zeros. A module number that is not numeric gives the same string instead of an error.
    EXPECT_EQ(core::GetModuleRights(m.dm, "1205"), QString(18, QLatin1Char('0')));
    EXPECT_EQ(core::GetModuleRights(m.dm, "x"), QString(18, QLatin1Char('0')));

    // Rights are numbered from 1. In "111010" the second and fifth places are 1 and the fourth is
    // 0; numbers outside the string, 0 included, mean no right.
    EXPECT_TRUE(core::HasModuleRight(m.dm, "1203", 2));
    EXPECT_FALSE(core::HasModuleRight(m.dm, "1203", 4));
    EXPECT_TRUE(core::HasModuleRight(m.dm, "1203", 5));
    EXPECT_FALSE(core::HasModuleRight(m.dm, "1203", 7));   // beyond the string
    EXPECT_FALSE(core::HasModuleRight(m.dm, "1203", 0));
}

TEST(Rights, DepotAndWorkshopFiltersLimitTheRows)
{
    ModuleDb m;
    db::Connection& c = m.conn();
    // The apostrophe tests both ways a user name reaches the database: doubled inside the filter
    // text, and unchanged as a bound parameter in the inserts below.
    m.dm.CurrentUserId = QStringLiteral("o'neil");
    // The depot filter stays empty until isUseDepotPopedom is set, whereas the workshop filter
    // applies without that switch.
    EXPECT_EQ(core::DepotRightsFilter(m.dm, "a"), QString());
    EXPECT_EQ(core::WorkshopRightsFilter(m.dm, "Workshop"),
              QStringLiteral(" AND EXISTS(SELECT 1 FROM Popedom WHERE Popedom.WShopNO=Workshop.WShopNO AND (IsHave = 1) "
                             "AND (WShopNO IS NOT NULL) AND (UserId = 'o''neil'))"));
    m.dm.sys.isUseDepotPopedom = true;

    c.exec(QStringLiteral("DELETE FROM Workshop"));
    // W4 shares WShopID 2 with W2 but gets no grant. Rights go by WShopNO, so W4 must not come in
    // through the shared ID.
    c.exec(QStringLiteral("INSERT INTO Workshop (WShopID, WShopNO, WShopName, WSAllName) VALUES "
                          "(1, 'W1', '裁断', '裁断车间'), (2, 'W2', '针车', ''), (3, 'W3', '成型', '成型车间'), (2, 'W4', '针车二', '')"));
    // W3 has a row with IsHave 0, which counts like no row, so W1 and W2 are left.
    c.exec(QStringLiteral("INSERT INTO Popedom (UserId, WShopNO, IsHave) VALUES (:u, 'W1', 1), (:u, 'W2', 1), (:u, 'W3', 0)"),
           { { QStringLiteral("u"), m.dm.CurrentUserId } });
    // Depot and workshop grants share the Popedom table. This row has no WShopNO, so the workshop
    // filter passes over it.
    c.exec(QStringLiteral("INSERT INTO Popedom (UserId, DepotNO, IsHave) VALUES (:u, 'D1', 1)"),
           { { QStringLiteral("u"), m.dm.CurrentUserId } });
    c.exec(QStringLiteral("DELETE FROM Depot"));
    c.exec(QStringLiteral("INSERT INTO Depot (DepotNO, Depot) VALUES ('D1', 'A'), ('D2', 'B')"));
    // The filter begins with " AND", so the query needs a WHERE before it; "1=1" supplies one that
    // lets every row through. D1 is granted and D2 is not, hence 1.
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM Depot d WHERE 1=1") + core::DepotRightsFilter(m.dm, "d")).toInt(), 1);

    core::LoadUserWorkshops(m.dm);
    ASSERT_TRUE(m.dm.cdsWorkshop);
    // This reference is used again after the second load, so LoadUserWorkshops has to refill the
    // existing dataset. If it put a new one in cdsWorkshop, the reference would dangle.
    db::Dataset& w = *m.dm.cdsWorkshop;
    ASSERT_EQ(w.recordCount(), 2);
    EXPECT_EQ(w.valueAt(0, "WShopID").toInt(), 1);
    EXPECT_EQ(w.valueAt(0, "WSAllName").toString(), QStringLiteral("裁断车间"));
    EXPECT_EQ(w.valueAt(1, "WSAllName").toString(), QStringLiteral("针车"));   // no full name: the short one
    core::LoadUserWorkshops(m.dm);                                               // reloading replaces
    EXPECT_EQ(w.recordCount(), 2);
    // Workshop 3 is not among the user's loaded workshops, yet its name is found: the display name
    // does not depend on rights. An unknown ID gives an empty text.
    EXPECT_EQ(core::GetWorkshopDisplayName(m.dm, "3"), QStringLiteral("成型车间"));
    EXPECT_EQ(core::GetWorkshopDisplayName(m.dm, "9"), QString());
}

TEST(Routines, TextsAndNumbers)
{
    const std::pair<const char*, const char*> lists[] = { { ",,a,,b,,,", "a,b" }, { ",,,", "" }, { "", "" }, { "1,2", "1,2" } };
    // Empty items go wherever they stand, at the start, in the middle or at the end, so a list of
    // nothing but commas becomes empty.
    for (const auto& [in, out] : lists)
        EXPECT_EQ(core::TidyCommaList(in), QString::fromLatin1(out)) << in;

    struct Split { const char* text; bool ok; double n; const char* rest; };
    // The leading run of digits and points must form one number. "1.2.3" does not, so the split
    // fails, the number becomes 0 and the rest is the whole text.
    const Split splits[] = { { "12.5kg", true, 12.5, "kg" }, { "30", true, 30, "" }, { ".5 m", true, 0.5, " m" },
                             { "kg", false, 0, "kg" }, { "1.2.3m", false, 0, "1.2.3m" } };
    for (const Split& s : splits) {
        // Starting at -1 shows that the number is written on failure too, as 0.
        double n = -1;
        QString rest;
        EXPECT_EQ(core::SplitNumberAndUnit(QString::fromUtf8(s.text), n, rest), s.ok) << s.text;
        EXPECT_DOUBLE_EQ(n, s.n) << s.text;
        EXPECT_EQ(rest, QString::fromUtf8(s.rest)) << s.text;
    }

    // Menu captions as text: the Chinese "(&X)" goes whole, a bare mark goes, "&&" is one "&".
    const std::pair<const char*, const char*> captions[] = {
        { "退出(&X)", "退出" }, { "关于(&A)...", "关于..." }, { "&File", "File" }, { "A&&B", "A&B" },
        { "(&&)", "(&)" }, { "角色管理", "角色管理" }, { "报表(&R) ", "报表" },
    };
    // "(&&)" is an escaped mark in brackets and not an accelerator, so the brackets stay and it
    // becomes "(&)". The trailing space of "报表(&R) " is trimmed.
    for (const auto& [in, out] : captions)
        EXPECT_EQ(core::WithoutAccelerator(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST(Routines, CategoryTreeModuleNameAndPickedKeys)
{
    ModuleDb m;
    db::Connection& c = m.conn();
    c.exec(QStringLiteral("DELETE FROM ProductType"));
    // 1 -> 2 -> 4, 1 -> 3; 5 alone; 6 <-> 7 a cycle.
    c.exec(QStringLiteral("INSERT INTO ProductType (TypeID, ParentID, TypeNO, TypeName) VALUES "
                          "(1, 0, '1', 'a'), (2, 1, '2', 'b'), (3, 1, '3', 'c'), (4, 2, '4', 'd'), (5, 0, '5', 'e'), "
                          "(6, 7, '6', 'f'), (7, 6, '7', 'g')"));
    // The type itself comes first, and each subtype is followed by its own subtypes before the
    // next sibling: 4 stands after its parent 2 and before 3.
    EXPECT_EQ(core::GetTypeAndSubTypeIDs(m.dm, "TypeID", "1", "ProductType"), QStringLiteral("1,2,4,3"));
    EXPECT_EQ(core::GetTypeAndSubTypeIDs(m.dm, "TypeID", "5", "ProductType"), QStringLiteral("5"));
    // A type already listed is not entered again, so the cycle ends after 6 and 7 instead of
    // running forever.
    EXPECT_EQ(core::GetTypeAndSubTypeIDs(m.dm, "TypeID", "6", "ProductType"), QStringLiteral("6,7"));

    c.exec(QStringLiteral("DELETE FROM Module"));
    c.exec(QStringLiteral("INSERT INTO Module (ModuleNO, ModuleName, Operation) VALUES (1203, '销售订单管理', '123')"));
    EXPECT_EQ(core::GetModuleName(m.dm, "1203"), QStringLiteral("销售订单管理"));
    EXPECT_EQ(core::GetModuleName(m.dm, "1"), QString());
    // The argument has to be a number as a whole; with this condition added it finds no module,
    // although 1203 exists.
    EXPECT_EQ(core::GetModuleName(m.dm, "1 OR 1=1"), QString());

    db::Dataset lines;
    lines.addField("ID", db::FieldType::Integer);
    lines.addField("ProductID", db::FieldType::String, 20);
    lines.addField("WhereSQL", db::FieldType::Memo);
    lines.createDataset();
    auto add = [&](const QVariant& id, const QVariant& key, const QVariant& where) {
        lines.append();
        lines.setValue("ID", id);
        lines.setValue("ProductID", key);
        lines.setValue("WhereSQL", where);
        lines.post();
    };
    // A row is collected when its ID is 0 or null, meaning not yet saved. Without a key in the
    // row, the keys come from the brackets of its IN condition, here 12 and 15.
    add(0, QVariant(), QStringLiteral(" ProductID IN (12,15) "));
    add(QVariant(), QStringLiteral("20"), QVariant());
    add(5, QStringLiteral("30"), QVariant());            // saved: not collected
    // This row is unsaved too, but it has neither a key nor an IN list, so it adds nothing.
    add(0, QVariant(), QStringLiteral("no condition"));
    // The cursor is put on the third row so that the check below can tell whether the walk through
    // all rows restores it.
    lines.setRecNo(3);
    EXPECT_EQ(core::CollectPickedKeys(lines, "ProductID"), QStringLiteral("12,15,20"));
    EXPECT_EQ(lines.recNo(), 3);
}

TEST(Routines, RefreshCopiesCurrentMasterColumnsIntoTheDocumentsLines)
{
    ModuleDb m;
    db::Connection& c = m.conn();
    c.exec(QStringLiteral("INSERT INTO Goods (GoodsNO, GoodsNO_BM, GoodsName, Unit) VALUES (1, 'M-1', '牛皮', '尺')"));
    c.exec(QStringLiteral("INSERT INTO GoodsIN_Item (ListNO, GoodsNO, GoodsNO_BM, GoodsName, Unit) VALUES "
                          "('L1', 1, 'old', 'old', 'old'), ('L1', 2, 'gone', 'gone', 'gone'), ('L2', 1, 'other', 'other', 'other')"));
    // Lines are matched on both document and material: the first L1 line is updated, the second
    // has no master row and keeps its texts, and L2 is not touched.
    core::RefreshGoodsFields(m.dm, "L1", "GoodsIN_Item");
    const auto rows = c.rows(QStringLiteral("SELECT GoodsName FROM GoodsIN_Item ORDER BY ListNO, GoodsNO"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].first().toString(), QStringLiteral("牛皮"));
    EXPECT_EQ(rows[1].first().toString(), QStringLiteral("gone"));      // its material no longer exists
    EXPECT_EQ(rows[2].first().toString(), QStringLiteral("other"));     // another document

    c.exec(QStringLiteral("INSERT INTO Product (ProductNO, Spec, Materials, CaiJiao, Unit) VALUES ('X-1', 'S', 'M', 'C', '双')"));
    // The database assigns the ID, so it is read back to link the line. P_ID makes the link, since
    // the line's ProductNO is still 'old'.
    const QVariant pid = c.scalar(QStringLiteral("SELECT ID FROM Product"));
    c.exec(QStringLiteral("INSERT INTO Order_Item (ListNO, P_ID, ProductNO) VALUES ('O''1', :p, 'old')"), { { QStringLiteral("p"), pid } });
    // The list number goes in as plain text with its apostrophe, the same value that the insert
    // above writes as 'O''1'.
    core::RefreshProductFields(m.dm, "O'1", "Order_Item");
    // Joining with || checks three columns at once: if one of them were null, the whole text would
    // be null.
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT ProductNO || Spec || Unit FROM Order_Item")).toString(), QStringLiteral("X-1S双"));
    // The table argument must be a plain table name; text with a second statement has to end in
    // db::DbError.
    EXPECT_THROW(core::RefreshProductFields(m.dm, "O'1", "Order_Item; DROP TABLE Product"), db::DbError);
}

TEST(Routines, CopyPickedCustomerIntoTheDocument)
{
    db::Dataset picker;
    // lookupResultField names the target fields in the document, separated by semicolons.
    // "Missing" is not a field of the document and is skipped, so the value goes to CustomerNO.
    picker.addField("CustomerNO", db::FieldType::Integer).lookupResultField = QStringLiteral("Missing;CustomerNO");
    picker.addField("Customer", db::FieldType::String, 30).lookupResultField = QStringLiteral("Customer");
    picker.addField("Addr", db::FieldType::String, 30);
    picker.createDataset();
    picker.append();
    picker.setValue("CustomerNO", 7);
    picker.setValue("Customer", QStringLiteral("鞋业"));
    picker.setValue("Addr", QStringLiteral("x"));
    picker.post();

    db::Dataset doc;
    // The user may not edit this field, but the copy must still fill it and leave the flag set
    // afterwards.
    doc.addField("CustomerNO", db::FieldType::Integer).readOnly = true;
    doc.addField("Customer", db::FieldType::String, 30);
    doc.addField("Addr", db::FieldType::String, 30);
    doc.createDataset();
    doc.append();
    // The document's new row is still open, and the copy writes into that current row without
    // appending one.
    core::CopyPickedCustomer(picker, doc);
    EXPECT_EQ(doc.value("CustomerNO").toInt(), 7);
    EXPECT_TRUE(doc.field("CustomerNO").readOnly);
    EXPECT_EQ(doc.value("Customer").toString(), QStringLiteral("鞋业"));
    EXPECT_TRUE(doc.isNull("Addr"));
    // Addr has no lookupResultField, so the first copy left it null. Naming it as an extra field
    // copies it to the field of the same name.
    core::CopyPickedCustomer(picker, doc, "Addr");
    EXPECT_EQ(doc.value("Addr").toString(), QStringLiteral("x"));
}
