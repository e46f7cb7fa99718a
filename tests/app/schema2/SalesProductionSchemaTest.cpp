#include "db/Schema.h"
#include "fixtures/TestDb.h"
#include "production/ProductionTables.h"
#include "sales/SalesTables.h"

#include <gtest/gtest.h>

namespace {

// The size list belongs to master data; this stand-in has the columns the
// installer reads, so the sales and production tables install on their own
// (with stand-ins for the further tables a production view reads).
void registerSizeList(db::SchemaRegistry& reg)
{
    db::TableBuilder(reg, QStringLiteral("Size"), QStringLiteral("masterdata"))
        .integer(QStringLiteral("NO"))
        .text(QStringLiteral("SizeNO"), 10)
        .text(QStringLiteral("Size"), 10);
    // The finished-goods stock view prices movements from the product (a
    // return finds it by its model, descriptions and customer) and reads
    // whether deliveries choose a depot.
    db::TableBuilder(reg, QStringLiteral("Product"), QStringLiteral("masterdata"))
        .identity(QStringLiteral("ID"))
        .text(QStringLiteral("ProductNO"), 50)
        .text(QStringLiteral("Spec"), 50)
        .text(QStringLiteral("Materials"), 50)
        .text(QStringLiteral("CaiJiao"), 30)
        .text(QStringLiteral("Customer"), 50)
        .integer(QStringLiteral("TypeID"))
        .text(QStringLiteral("Unit"), 10)
        .flt(QStringLiteral("CostPrice"));
    db::TableBuilder(reg, QStringLiteral("ProductType"), QStringLiteral("masterdata"))
        .identity(QStringLiteral("TypeID"))
        .text(QStringLiteral("TypeName"), 50);
    // A return's typed 类型 counts only where the 产品类型 list names it.
    db::TableBuilder(reg, QStringLiteral("T_System"), QStringLiteral("masterdata"))
        .text(QStringLiteral("SystemType"), 20)
        .text(QStringLiteral("SystemName"), 50);
    db::TableBuilder(reg, QStringLiteral("SysParam"), QStringLiteral("core")).flag(QStringLiteral("isUseDepotOfSale"));
}

} // namespace

TEST(SalesProductionSchema, InstallsEveryTableAndAddsSizesDefinedLater)
{
    testsupport::TestDatabase tdb;
    db::Connection& c = tdb.conn();
    db::SchemaRegistry reg;
    registerSizeList(reg);
    sales::registerSalesTables(reg);
    production::registerProductionTables(reg);

    db::SchemaInstaller installer(c, reg);
    installer.install();
    c.exec(QStringLiteral("INSERT INTO Size (NO, SizeNO, Size) VALUES (1, 'Size01', '35')"));
    c.exec(QStringLiteral("INSERT INTO Size (NO, SizeNO, Size) VALUES (2, 'Size02', '36')"));
    // The next start-up adds the columns of the sizes defined since.
    installer.install();

    int sized = 0;
    for (const db::TableDef* t : reg.tables()) {
        const QStringList cols = c.columnsOf(t->name);
        for (const db::ColumnDef& col : t->columns)
            EXPECT_TRUE(cols.contains(col.name.toLower())) << qPrintable(t->name + "." + col.name);
        if (t->sizeColumns == db::SizeColumns::Numeric) {
            ++sized;
            EXPECT_TRUE(cols.contains(QStringLiteral("size01")) && cols.contains(QStringLiteral("size02"))) << qPrintable(t->name);
        }
    }
    EXPECT_GT(sized, 0);

    // An order line: the database numbers it, and its per-size quantities round-trip.
    c.exec(QStringLiteral("INSERT INTO Order_Item (ListNO, ProductNO, Qty, Size01, Size02) VALUES (:l, :p, :q, :s1, :s2)"),
           {{"l", "260101001"}, {"p", QString::fromUtf8("型号A")}, {"q", 5.5}, {"s1", 2}, {"s2", 3.5}});
    c.exec(QStringLiteral("INSERT INTO Order_Item (ListNO, ProductNO, Qty, Size02) VALUES ('260101001', 'B', 1, 1)"));
    const auto rows = c.rows(QStringLiteral("SELECT ProductID, ProductNO, Qty, Size01, Size02, IsGet FROM Order_Item ORDER BY ProductID"));
    ASSERT_EQ(rows.size(), 2u);
    auto value = [](const QVariantMap& row, const char* name) {
        for (auto it = row.begin(); it != row.end(); ++it)
            if (it.key().compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return it.value();
        return QVariant();
    };
    const int first = value(rows[0], "ProductID").toInt();
    EXPECT_GT(first, 0);
    EXPECT_GT(value(rows[1], "ProductID").toInt(), first);
    EXPECT_EQ(value(rows[0], "ProductNO").toString(), QString::fromUtf8("型号A"));
    EXPECT_DOUBLE_EQ(value(rows[0], "Qty").toDouble(), 5.5);
    EXPECT_DOUBLE_EQ(value(rows[0], "Size01").toDouble(), 2.0);
    EXPECT_DOUBLE_EQ(value(rows[0], "Size02").toDouble(), 3.5);
    // Flags start at 0, so "IsGet = 1" never matches a line nobody ticked.
    EXPECT_EQ(value(rows[0], "IsGet").toInt(), 0);
    EXPECT_TRUE(value(rows[1], "Size01").isNull());
    // Every later document stores the order-line id, so it must stay unique.
    EXPECT_THROW(c.exec(QStringLiteral("INSERT INTO Order_Item (ProductID, ListNO) VALUES (:id, 'x')"), {{"id", first}}), db::DbError);
}
