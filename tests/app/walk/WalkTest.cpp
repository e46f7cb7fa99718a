// One shoe order walked through the whole factory.
#include "fixtures/FactoryWalk.h"
#include "fixtures/ModuleDb.h"
#include "fixtures/ScriptedPrompter.h"

#include <gtest/gtest.h>

namespace {

class Walk : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        prompter = new testsupport::ScriptedPrompter;
        db = new testsupport::ModuleDb;
        db->dm.prompter = prompter;
        walkdata::install(db->dm);
    }
    static void TearDownTestSuite()
    {
        core::TDM::setInstance(nullptr);
        delete db;
        delete prompter;
    }
    static int count(const QString& sql) { return db->conn().scalar(sql).toInt(); }
    static QString text(const QString& sql) { return db->conn().scalar(sql).toString(); }
    static inline testsupport::ModuleDb* db = nullptr;
    static inline testsupport::ScriptedPrompter* prompter = nullptr;
};

TEST_F(Walk, MasterDataTypedInByTheWindows)
{
    const struct {
        const char* sql;
        const char* expected;
    } cases[] = {
        { "SELECT COUNT(*) FROM Size", "6" },
        { "SELECT Size FROM Size WHERE SizeNO = 'Size06'", "40" },
        { "SELECT Size03 FROM SizeDefine WHERE TypeNO = '01'", "37" },
        { "SELECT COUNT(*) FROM Customers", "2" },
        { "SELECT ProviderName FROM Providers WHERE TypeNO = '2'", "永盛辅料" },
        { "SELECT DepotType FROM Depot WHERE DepotNO = '02'", "成品仓库" },
        { "SELECT WSAllName FROM Workshop WHERE WShopNO = 'ZC'", "针车" },
        { "SELECT COUNT(*) FROM Product p JOIN ProductType t ON t.TypeID = p.TypeID WHERE t.TypeName = '女鞋'", "3" },
        { "SELECT CaiJiao FROM Product WHERE ProductNO = 'B200'", "黑" },
        { "SELECT COUNT(*) FROM Goods g JOIN GoodsType t ON t.TypeID = g.TypeID WHERE t.TypeNO = '0202'", "2" },
        { "SELECT COUNT(*) FROM BOM_Item i JOIN BOM_Master m ON m.ListNO = i.ListNO WHERE m.ProductNO = 'A100'", "5" },
        { "SELECT COUNT(*) FROM BOM_Master WHERE State = 1", "3" },
        { "SELECT COUNT(*) FROM MPrice WHERE State = 1 AND Type = '女鞋'", "6" },
        { "SELECT COUNT(*) FROM UserInfo WHERE UserId IN ('clerk', 'manager')", "2" },
    };
    for (const auto& c : cases) {
        const QVariant v = db->conn().scalar(QString::fromUtf8(c.sql));
        const QString got = v.typeId() == QMetaType::Double ? QString::number(v.toDouble()) : v.toString();
        EXPECT_EQ(got, QString::fromUtf8(c.expected)) << c.sql;
    }
    EXPECT_EQ(db->dm.CurrentUserId, walkdata::ManagerId);
}

} // namespace
