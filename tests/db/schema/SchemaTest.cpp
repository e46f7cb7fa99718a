#include "db/Schema.h"
#include "fixtures/TestDb.h"

#include <gtest/gtest.h>

using namespace db;

namespace {

// A small schema: a master with an identity and a declared key on another
// column, a size-carrying detail, the [Size] table and two views.
void declare(SchemaRegistry& reg)
{
    TableBuilder(reg, "Demo_Master", "test")
        .identity("ID")
        .text("ListNO", 20).notNull().key()
        .text("Memo", 50).def(QStringLiteral("it's new"))
        .num("Money", 19, 4)
        .flag("State")
        .dateTime("Bill_Date")
        .index("ix_demo_master_memo", { "Memo" });
    TableBuilder(reg, "Size", "test").integer("NO").text("SizeNO", 20).key().text("Size", 20);
    TableBuilder(reg, "Demo_Item", "test")
        .identity("ItemID").key()
        .text("ListNO", 20)
        .flt("Qty")
        .sizes(SizeColumns::Numeric);
    TableBuilder(reg, "Demo_Label", "test").text("ListNO", 20).sizes(SizeColumns::Text);
    reg.addView({ "V_Demo", "SELECT m.ListNO, m.State, i.Qty FROM Demo_Master m JOIN Demo_Item i ON i.ListNO = m.ListNO", {}, {}, "test", false });
    ViewDef sized;
    sized.name = "V_DemoSizes";
    sized.sql = "SELECT * FROM Demo_Item";
    sized.dependsOnSizes = true;
    reg.addView(sized);
}

int count(Connection& c, const QString& sql) { return c.scalar(sql).toInt(); }

class Schema : public ::testing::Test {
protected:
    Schema() { declare(reg); }
    testsupport::TestDatabase tdb;
    Connection& c = tdb.conn();
    SchemaRegistry reg;
    SchemaInstaller inst { c, reg };
};

} // namespace

TEST_F(Schema, InstallCreatesTablesKeysDefaultsAndViewsAndIsRepeatable)
{
    inst.install();

    c.exec("INSERT INTO Demo_Master (ListNO, Money, Bill_Date) VALUES (:l, :m, :d)",
           { { "l", "260101001" }, { "m", 12.5 }, { "d", QDateTime(QDate(2026, 1, 1), QTime(8, 30, 0)) } });
    c.exec("INSERT INTO Demo_Master (ListNO) VALUES ('260101002')");
    auto rows = c.rows("SELECT ID, Memo, State FROM Demo_Master ORDER BY ID");
    ASSERT_EQ(rows.size(), 2u);
    // Identity numbers rows; defaults fill what the insert left out.
    EXPECT_EQ(rows[0].first().toInt(), 1);
    EXPECT_EQ(c.scalar("SELECT ID FROM Demo_Master WHERE ListNO = '260101002'").toInt(), 2);
    EXPECT_EQ(c.scalar("SELECT Memo FROM Demo_Master WHERE ID = 1").toString(), QStringLiteral("it's new"));
    EXPECT_EQ(count(c, "SELECT count(*) FROM Demo_Master WHERE State = 0"), 2);
    EXPECT_EQ(count(c, "SELECT count(*) FROM Demo_Master WHERE Bill_Date >= " + c.dialect().dateLiteral(QDate(2026, 1, 1))
                           + " AND Bill_Date < " + c.dialect().dateLiteral(QDate(2026, 1, 2))),
              1);
    // The declared key is enforced on both back ends (a unique index on SQLite,
    // where the identity column holds the primary key).
    EXPECT_THROW(c.exec("INSERT INTO Demo_Master (ListNO) VALUES ('260101001')"), DbError);
    EXPECT_THROW(c.exec("INSERT INTO Demo_Master (ID, ListNO) VALUES (1, 'other')"), DbError);
    // A flag never holds NULL.
    EXPECT_THROW(c.exec("INSERT INTO Demo_Master (ListNO, State) VALUES ('x', NULL)"), DbError);
    EXPECT_EQ(count(c, "SELECT count(*) FROM V_Demo"), 0);

    const QStringList before = c.columnsOf("Demo_Master");
    inst.install();
    EXPECT_EQ(c.columnsOf("Demo_Master"), before);
    EXPECT_EQ(count(c, "SELECT count(*) FROM Demo_Master"), 2);

    EXPECT_EQ(reg.canonicalName("listno"), QStringLiteral("ListNO"));
    EXPECT_EQ(reg.canonicalName("DEMO_MASTER"), QStringLiteral("Demo_Master"));
    EXPECT_TRUE(reg.canonicalName("nosuch").isEmpty());
}

TEST_F(Schema, InstallOnOlderDatabaseAddsMissingTablesAndColumnsKeepingRows)
{
    c.exec("CREATE TABLE Demo_Master (ID integer, ListNO varchar(20))");
    c.exec("INSERT INTO Demo_Master (ID, ListNO) VALUES (7, 'old')");
    inst.install();

    const QStringList cols = c.columnsOf("Demo_Master");
    for (const char* col : { "memo", "money", "state", "bill_date" })
        EXPECT_TRUE(cols.contains(QString::fromLatin1(col))) << col;
    // Any spelling finds a table, also one whose name was kept in mixed case.
    c.exec("CREATE TABLE \"Demo_Quoted\" (ID integer)");
    for (const char* name : { "Demo_Item", "DEMO_ITEM", "demo_item", "Demo_Quoted", "demo_quoted", "DEMO_QUOTED", "V_Demo" })
        EXPECT_TRUE(c.tableExists(name)) << name;
    EXPECT_FALSE(c.tableExists("Demo_None"));
    auto row = c.rows("SELECT ID, ListNO, State, Memo FROM Demo_Master");
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(c.scalar("SELECT ListNO FROM Demo_Master WHERE ID = 7").toString(), QStringLiteral("old"));
    // The existing row takes the new columns' defaults.
    EXPECT_EQ(c.scalar("SELECT State FROM Demo_Master WHERE ID = 7").toInt(), 0);
    EXPECT_EQ(c.scalar("SELECT Memo FROM Demo_Master WHERE ID = 7").toString(), QStringLiteral("it's new"));
}

TEST_F(Schema, InstallWidensTextColumnsAnOlderDatabaseDeclaredNarrower)
{
    c.exec("CREATE TABLE Demo_Master (ID integer, ListNO varchar(8))");
    c.exec("CREATE TABLE Demo_Item (ItemID integer, ListNO varchar(20), Qty float)");
    c.exec("CREATE VIEW V_Demo AS SELECT m.ListNO, i.Qty FROM Demo_Master m JOIN Demo_Item i ON i.ListNO = m.ListNO");
    c.exec("INSERT INTO Demo_Master (ID, ListNO) VALUES (7, 'old')");
    inst.install();
    // Twenty characters fit now (SQLite never held text to a width).
    c.exec("INSERT INTO Demo_Master (ID, ListNO) VALUES (8, '12345678901234567890')");
    EXPECT_EQ(c.scalar("SELECT ListNO FROM Demo_Master WHERE ID = 7").toString(), QStringLiteral("old"));
    EXPECT_EQ(count(c, "SELECT count(*) FROM V_Demo"), 0) << "the view is back";
    inst.install();
}

TEST_F(Schema, SizeColumnsFollowTheSizeTable)
{
    inst.install();
    EXPECT_FALSE(c.columnsOf("Demo_Item").contains("size01"));

    c.exec("INSERT INTO Size (NO, SizeNO, Size) VALUES (2, 'Size02', '36'), (1, 'Size01', '35'), (3, 'Bad Name', 'x')");
    EXPECT_EQ(inst.currentSizeColumns(), (QStringList { "Size01", "Size02" }));
    inst.install();
    for (const char* t : { "Demo_Item", "Demo_Label" }) {
        const QStringList cols = c.columnsOf(t);
        EXPECT_TRUE(cols.contains("size01") && cols.contains("size02")) << t;
    }
    EXPECT_FALSE(c.columnsOf("Demo_Master").contains("size01"));
    c.exec("INSERT INTO Demo_Item (ListNO, Qty, Size01, Size02) VALUES ('a', 3, 1.5, 1.5)");
    c.exec("INSERT INTO Demo_Label (ListNO, Size01) VALUES ('a', '左脚')");
    EXPECT_DOUBLE_EQ(c.scalar("SELECT Size01 + Size02 FROM Demo_Item").toDouble(), 3.0);
    // An identity declared as the key stays unique on both back ends.
    EXPECT_THROW(c.exec("INSERT INTO Demo_Item (ItemID, ListNO) VALUES (:id, 'b')", { { "id", c.scalar("SELECT ItemID FROM Demo_Item") } }),
                 DbError);

    inst.addSizeColumn("Size03");
    EXPECT_TRUE(c.columnsOf("Demo_Label").contains("size03"));
    // The view over the detail shows the new column (PostgreSQL fixes "*" when
    // a view is created, so the view must have been made again).
    auto viewRow = c.rows("SELECT * FROM V_DemoSizes");
    ASSERT_EQ(viewRow.size(), 1u);
    bool seen = false;
    for (auto it = viewRow[0].cbegin(); it != viewRow[0].cend(); ++it)
        seen = seen || it.key().compare("Size03", Qt::CaseInsensitive) == 0;
    EXPECT_TRUE(seen);
    EXPECT_EQ(reg.canonicalName("SIZE03"), QStringLiteral("Size03"));
    inst.addSizeColumn("Size03"); // already there: nothing happens
    inst.addSizeColumns({});      // no size at all: nothing either
    EXPECT_EQ(count(c, "SELECT count(*) FROM V_DemoSizes"), 1);

    // Several at once, one already there and one named twice: each added once, in order.
    inst.addSizeColumns({ "Size05", "Size03", "Size04", "Size05" });
    const QStringList cols = c.columnsOf("Demo_Item");
    EXPECT_EQ(cols.count("size05"), 1);
    EXPECT_EQ(cols.indexOf("size03") + 1, cols.indexOf("size05"));
    EXPECT_EQ(cols.indexOf("size05") + 1, cols.indexOf("size04"));
    EXPECT_EQ(c.rows("SELECT * FROM V_DemoSizes")[0].count(), viewRow[0].count() + 2);

    // A size table the database lacks is left out; the others get the size.
    c.exec("DROP TABLE Demo_Label");
    inst.addSizeColumn("Size06");
    EXPECT_TRUE(c.columnsOf("Demo_Item").contains("size06"));
    EXPECT_FALSE(c.tableExists("Demo_Label"));
}

TEST_F(Schema, UnsafeOrClashingSizeNamesAreRefused)
{
    inst.install();
    const QStringList before = c.columnsOf("Demo_Item");
    for (const char* bad : { "", "3x", "a b", "x;DROP TABLE Demo_Item", "Size'1", "select", "ListNO", "qty" }) {
        EXPECT_THROW(inst.addSizeColumn(QString::fromUtf8(bad)), DbError) << bad;
    }
    EXPECT_EQ(c.columnsOf("Demo_Item"), before);
    // Several sizes at once: one bad name anywhere in the list and none is added.
    EXPECT_THROW(inst.addSizeColumns({ "Size07", "a b" }), DbError);
    EXPECT_EQ(c.columnsOf("Demo_Item"), before);
    EXPECT_TRUE(SchemaInstaller::isSafeIdentifier("Size_01"));
    EXPECT_TRUE(SchemaInstaller::isSafeIdentifier(QStringLiteral("鞋码")));
}

TEST_F(Schema, AddColumnIfMissing)
{
    inst.install();
    c.exec("INSERT INTO Demo_Master (ListNO) VALUES ('a')");
    ColumnDef col;
    col.name = "UserField1";
    col.type = ColType::Text;
    col.width = 30;
    inst.addColumnIfMissing("Demo_Master", col);
    inst.addColumnIfMissing("Demo_Master", col);
    EXPECT_EQ(c.columnsOf("Demo_Master").count("userfield1"), 1);
    EXPECT_EQ(reg.canonicalName("userfield1"), QStringLiteral("UserField1"));
    col.name = "x y";
    EXPECT_THROW(inst.addColumnIfMissing("Demo_Master", col), DbError);
    col.name = "Other";
    EXPECT_THROW(inst.addColumnIfMissing("NoSuchTable", col), DbError);
}

TEST_F(Schema, AFailingStatementLateInTheInstallFailsItAndLeavesNothingBehind)
{
    // Tables and views go to the server together where it takes several
    // statements at once: the failure of the last one must still be seen.
    reg.addView({ "V_Broken", "SELECT Nothing FROM No_Such_Table", {}, {}, "test", false });
    EXPECT_THROW(inst.install(), DbError);
    EXPECT_FALSE(c.tableExists("Demo_Master"));
    EXPECT_FALSE(c.tableExists("V_Demo"));
}
