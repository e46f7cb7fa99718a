#include "app/AllTables.h"
#include "db/Connection.h"
#include "db/Schema.h"
#include "finance/FinanceTables.h"
#include "fixtures/TestDb.h"
#include "materials/MaterialsTables.h"

#include <gtest/gtest.h>

using namespace db;

namespace {

// The size table as far as the installer reads it: one row per size, its
// column name in SizeNO, ordered by NO.
void declareSizeTable(SchemaRegistry& reg)
{
    TableBuilder(reg, "Size", "test")
        .integer("NO")
        .text("SizeNO", 10).notNull().key()
        .text("Size", 10);
}

class MaterialsFinanceSchema : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Sizes first, so the material tables are created with their columns.
        SchemaRegistry sizes;
        declareSizeTable(sizes);
        SchemaInstaller(c(), sizes).install();
        c().exec("INSERT INTO Size (NO, SizeNO, Size) VALUES (1, 'Size01', '35'), (2, 'Size02', '36')");

        declareSizeTable(reg);
        materials::registerMaterialsTables(reg);
        finance::registerFinanceTables(reg);
        // The stock views read master data (materials, depots), so the
        // whole schema is installed; the checks look at these two areas.
        SchemaRegistry all;
        app::registerAllTables(all);
        SchemaInstaller(c(), all).install();
    }
    Connection& c() { return tdb.conn(); }

    testsupport::TestDatabase tdb;
    SchemaRegistry reg;
};

TEST_F(MaterialsFinanceSchema, EveryTableHasItsDeclaredAndSizeColumns)
{
    for (const TableDef* t : reg.tables()) {
        SCOPED_TRACE(t->name.toStdString());
        ASSERT_TRUE(c().tableExists(t->name));
        QStringList want;
        for (const ColumnDef& col : t->columns)
            want << col.name.toLower();
        if (t->sizeColumns == SizeColumns::Numeric)
            want << "size01" << "size02";
        QStringList have = c().columnsOf(t->name);
        want.sort();
        have.sort();
        EXPECT_EQ(have, want);
    }
    // A second install over the same database finds nothing to do.
    EXPECT_NO_THROW(SchemaInstaller(c(), reg).install());
}

TEST_F(MaterialsFinanceSchema, SizedLineAndIdentityRowsRoundTrip)
{
    // A receipt line with an order list filling its whole width and a half-size quantity.
    const QString orders = QString("MO-7/").repeated(60);
    const QVariant firstId = c().scalar(
        "INSERT INTO GoodsIN_Item (ListNO, GoodsNO, GoodsName, Qty, Size01, Size02, SaleOrder) "
        "VALUES (:l, 5, :n, 3.5, 1.5, 2, :o) RETURNING ID",
        {{"l", "RK2401010001"}, {"n", QString::fromUtf8("头层牛皮")}, {"o", orders}});
    const QVariant secondId = c().scalar(
        "INSERT INTO GoodsIN_Item (ListNO, GoodsNO, Qty) VALUES ('RK2401010001', 6, 1) RETURNING ID");
    ASSERT_TRUE(firstId.isValid());
    EXPECT_GT(secondId.toInt(), firstId.toInt());

    EXPECT_EQ(c().scalar("SELECT GoodsName FROM GoodsIN_Item WHERE ID = :id", {{"id", firstId}}).toString(),
              QString::fromUtf8("头层牛皮"));
    EXPECT_DOUBLE_EQ(c().scalar("SELECT Size01 FROM GoodsIN_Item WHERE ID = :id", {{"id", firstId}}).toDouble(), 1.5);
    EXPECT_DOUBLE_EQ(c().scalar("SELECT Size01 + Size02 FROM GoodsIN_Item WHERE ID = :id", {{"id", firstId}}).toDouble(), 3.5);
    EXPECT_EQ(c().scalar("SELECT SaleOrder FROM GoodsIN_Item WHERE ID = :id", {{"id", firstId}}).toString(), orders);
    // Flags not written read as 0, so "IsGet= 1" filters and "State = 0" lists work.
    EXPECT_EQ(c().scalar("SELECT IsGet FROM GoodsIN_Item WHERE ID = :id", {{"id", firstId}}).toInt(), 0);

    // A settlement record keeps its generated key, price and date.
    const QVariant jsId = c().scalar(
        "INSERT INTO Sale_JS (SaleID, Qty, FactPrice, Memo, Creator, Create_Date) "
        "VALUES (11, 4, 12.25, :m, 'system', :d) RETURNING ID",
        {{"m", QString::fromUtf8("月结")}, {"d", QDateTime(QDate(2024, 1, 31), QTime(0, 0))}});
    ASSERT_TRUE(jsId.isValid());
    EXPECT_DOUBLE_EQ(c().scalar("SELECT SUM(Qty * FactPrice) FROM Sale_JS WHERE SaleID = 11").toDouble(), 49.0);
    EXPECT_EQ(c().scalar("SELECT COUNT(*) FROM Sale_JS WHERE ID = :id AND Create_Date >= "
                         + c().dialect().dateLiteral(QDate(2024, 1, 31)), {{"id", jsId}}).toInt(), 1);
}

TEST_F(MaterialsFinanceSchema, ClosingRowTakesEveryTextOfItsPurchaseLine)
{
    // A purchase line merged from many requirement lines carries long lists;
    // closing it copies them, and the copy must fit on both back ends.
    const QString orders = QString("MO-8/").repeated(60);
    const QString products = QString("P-9/").repeated(75);
    const QVariant lineId = c().scalar(
        "INSERT INTO StockPlanning_Item (ListNO, GoodsNO, Unit, Qty, SaleOrder, ProductNO) "
        "VALUES ('CG2401010001', 5, :u, 10, :o, :p) RETURNING ID",
        {{"u", QString::fromUtf8("平方英尺（双面）")}, {"o", orders}, {"p", products}});
    c().exec("INSERT INTO SPClose (spID, GoodsNO, Unit, SaleOrder, ProductNO, Qty, isClose) "
             "SELECT ID, GoodsNO, Unit, SaleOrder, ProductNO, Qty, 1 FROM StockPlanning_Item WHERE ID = :id",
             {{"id", lineId}});
    EXPECT_EQ(c().scalar("SELECT SaleOrder FROM SPClose WHERE spID = :id", {{"id", lineId}}).toString(), orders);
    EXPECT_EQ(c().scalar("SELECT ProductNO FROM SPClose WHERE spID = :id", {{"id", lineId}}).toString(), products);
}

} // namespace
