// Lines of material bills at the desk, through the real main window and the
// real dialogs: a line typed by hand into a purchase order stays with its
// order, and the quota pick of an issue (启用物料定额) opens its picker and
// ties the issued line to the requirement line it serves. What each test
// writes into the database directly is what its windows need beforehand.

#include "Desktop.h"

#include "core/DataModule.h"
#include "framework/ui/DBGrid.h"
#include "framework/ui/DatasetModel.h"

#include <QDialog>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

int count(qtwalk::Desktop& d, const QString& sql)
{
    return d.db().conn().scalar(sql).toInt();
}

// A supplier, a material depot with its department list, and the laces M004.
void seedMaterials(qtwalk::Desktop& d)
{
    db::Connection& c = d.db().conn();
    c.exec(QStringLiteral("INSERT INTO Providers (ProviderNO, ProviderName, Recoll, State) VALUES (1, '供应商甲', 'GYSJ', 0)"));
    c.exec(QStringLiteral("INSERT INTO Depot (DepotNO, Depot, DepotType) VALUES ('01', '材料仓库', '材料仓库')"));
    c.exec(QStringLiteral("INSERT INTO T_System (SystemType, SystemNO, SystemName) VALUES ('部门信息', '01', '裁断车间')"));
    c.exec(QStringLiteral("INSERT INTO Goods (GoodsNO, GoodsNO_BM, GoodsName, Unit, CostPrice, Recoll) VALUES (4, 'M004', '鞋带', '对', 0.5, 'XD')"));
}

} // namespace

TEST(DeskLines, ALineTypedIntoAPurchaseOrderIsStoredUnderTheOrder)
{
    qtwalk::Desktop d;
    seedMaterials(d);
    d.open(QStringLiteral("采购管理(&S)"), QStringLiteral("采购订单管理"));
    d.click(QStringLiteral("新建"));
    d.type(QStringLiteral("供应商"), QStringLiteral("供应商甲"));
    d.click(QStringLiteral("增行"));
    d.typeCell(d.lines(), 0, QStringLiteral("GoodsNO_BM"), QStringLiteral("M004"));
    EXPECT_EQ(d.cell(d.lines(), 0, QStringLiteral("GoodsName")), QStringLiteral("鞋带")) << d.where().toStdString();
    d.typeCell(d.lines(), 0, QStringLiteral("Qty"), QStringLiteral("15"));
    d.click(QStringLiteral("保存"));
    ASSERT_EQ(count(d, QStringLiteral("SELECT COUNT(*) FROM StockPlanning_Master")), 1) << d.where().toStdString();
    EXPECT_EQ(count(d, QStringLiteral("SELECT COUNT(*) FROM StockPlanning_Item i JOIN StockPlanning_Master m ON m.ListNO = i.ListNO"
                                      " WHERE i.GoodsNO = 4 AND i.Qty = 15")),
              1)
        << "the typed line is stored under its order";
    EXPECT_EQ(count(d, QStringLiteral("SELECT COUNT(*) FROM StockPlanning_Item WHERE ListNO IS NULL")), 0);
    // The window shows the order with its line, before and after 刷新.
    EXPECT_EQ(d.lines()->model()->rowCount(), 1) << d.where().toStdString();
    d.click(QStringLiteral("刷新"));
    ASSERT_EQ(d.lines()->model()->rowCount(), 1) << d.where().toStdString();
    EXPECT_EQ(d.cell(d.lines(), 0, QStringLiteral("GoodsNO_BM")), QStringLiteral("M004"));
    d.expectNothingPending();
}

TEST(DeskLines, TheQuotaPickOfAnIssueOpensAndTiesTheLineToItsRequirementLine)
{
    qtwalk::Desktop d;
    seedMaterials(d);
    db::Connection& c = d.db().conn();
    // 40 pairs of laces in stock; 12 of them required by production order SC-1
    // and bought by purchase order P1: a quota still to issue.
    c.exec(QStringLiteral("INSERT INTO GoodsIN_Master (ListNO, BillNO, BillType, DepotNO, State, ProviderName, Create_Date)"
                          " VALUES ('R1', 'RK1', 1, '01', 1, '供应商甲', '2024-03-01 09:00:00')"));
    c.exec(QStringLiteral("INSERT INTO GoodsIN_Item (ListNO, GoodsNO, Qty, Price) VALUES ('R1', 4, 40, 0.5)"));
    c.exec(QStringLiteral("INSERT INTO MaterielRequirement_Item (ListNO, GoodsNO, Qty, SaleOrder, ProductNO) VALUES ('MR1', 4, 12, 'SC-1', 'A100')"));
    const qint64 quota = c.scalar(QStringLiteral("SELECT MAX(ID) FROM MaterielRequirement_Item")).toLongLong();
    c.exec(QStringLiteral("INSERT INTO StockPlanning_Detail (ListNO, DetailNO, MRID) VALUES ('P1', 1, %1)").arg(quota));
    d.dm().sys.isUseGoodsRation = true;

    d.open(QStringLiteral("物料管理(&M)"), QStringLiteral("领料出库管理"));
    d.click(QStringLiteral("新建"));
    d.choose(QStringLiteral("仓库名称"), QStringLiteral("01"));
    d.choose(QStringLiteral("领料部门"), QStringLiteral("裁断车间"));
    // The one quota there is: 查询, 全部勾取, 确定.
    d.expectDialog(QStringLiteral("选取定额单"), [](QDialog& p) {
        if (auto* find = p.findChild<QPushButton*>(QStringLiteral("BitBtn3")))
            find->click();
        qtwalk::Desktop::pickAll(p);
    });
    d.click(QStringLiteral("选取定额单..."));
    ASSERT_EQ(d.lines()->model()->rowCount(), 1) << d.where().toStdString();
    EXPECT_EQ(d.cell(d.lines(), 0, QStringLiteral("GoodsNO_BM")), QStringLiteral("M004"));
    EXPECT_EQ(d.cell(d.lines(), 0, QStringLiteral("Qty")), QStringLiteral("12")) << d.where().toStdString();
    d.click(QStringLiteral("保存"));
    ASSERT_EQ(count(d, QStringLiteral("SELECT COUNT(*) FROM GoodsOut_Master")), 1) << d.where().toStdString();
    EXPECT_EQ(count(d, QStringLiteral("SELECT COUNT(*) FROM GoodsOut_Detail WHERE spID = %1 AND Qty = 12").arg(quota)), 1)
        << "the issued line is tied to the requirement line it serves";
    d.expectNothingPending();
}
