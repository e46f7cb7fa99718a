// The find views of products and bills: a bill is found by a line's value
// and by its own, a bill without lines is still found, a product by its
// category.
#include "masterdata/MasterFixture.h"

namespace {

class FindViews : public mastertest::MasterFixture {};

TEST_F(FindViews, BillsAndProductsAreFoundByMasterAndLineColumns)
{
    auto& c = db.conn();
    c.exec(QStringLiteral("INSERT INTO BOM_Master (ListNO, BillNO, ProductNO, Unit) VALUES ('B1', 'B261213-01', "
                          "'12345678901234567890-long-model', '双'), ('B2', 'B261213-02', 'M2', '双')"));
    c.exec(QStringLiteral("INSERT INTO BOM_Item (ListNO, GoodsName, Unit, Qty) VALUES ('B1', '牛皮', '尺', 2), ('B1', '鞋带', '对', 1)"));
    c.exec(QStringLiteral("INSERT INTO GoodsBOM_Master (ListNO, BillNO, MaterialName) VALUES ('G1', 'B261213-01', '鞋面')"));
    c.exec(QStringLiteral("INSERT INTO GoodsBOM_Item (ListNO, GoodsName, Unit) VALUES ('G1', '网布', '米')"));
    c.exec(QStringLiteral("INSERT INTO Craft_Master (ListNO, BillNO) VALUES ('C1', 'GY001')"));
    c.exec(QStringLiteral("INSERT INTO Craft_Item (ListNO, OrderNO, Type, Item) VALUES ('C1', 1, '裁断', '先裁里布')"));
    c.exec(QStringLiteral("INSERT INTO ProductType (TypeNO, TypeName, ParentID) VALUES ('01', '男鞋', 0)"));
    c.exec(QStringLiteral("INSERT INTO Product (ProductNO, TypeID) VALUES ('M1', (SELECT MAX(TypeID) FROM ProductType))"));
    struct Case {
        const char* sql;
        int rows;
    };
    const Case cases[] = {
        { "SELECT DISTINCT ListNO FROM V_BOM WHERE GoodsName = '牛皮'", 1 },
        { "SELECT DISTINCT ListNO FROM V_BOM WHERE Unit = '双'", 2 },   // the master's unit; B2 has no lines
        { "SELECT DISTINCT ListNO FROM V_GoodsBOM WHERE Unit = '米' AND MaterialName = '鞋面'", 1 },
        { "SELECT DISTINCT ListNO FROM V_Craft WHERE Item LIKE '%里布%'", 1 },
        { "SELECT ID FROM V_Product WHERE TypeName = '男鞋' AND TypeID > 0", 1 },
    };
    for (const Case& k : cases)
        EXPECT_EQ(int(c.rows(QString::fromUtf8(k.sql)).size()), k.rows) << k.sql;
}

} // namespace
