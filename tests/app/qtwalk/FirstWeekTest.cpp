// What a clerk meets in the first week and must get past at the windows
// themselves (qtwalk::Desktop): a refusal says what to do, the buttons of a
// list follow the row the clerk is on, an older record saves as it is.
// What a test writes into the database directly is the data its window
// needs beforehand, never what the window under test is to do.

#include "Desktop.h"

#include "core/DataModule.h"
#include "framework/ui/DBGrid.h"
#include "framework/ui/DatasetModel.h"
#include "sales/ReSale.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>
#include <utility>

namespace {

const QList<QPair<QString, QString>> kSizes = { { "Size01", "35" }, { "Size02", "36" }, { "Size03", "37" },
                                                { "Size04", "38" }, { "Size05", "39" }, { "Size06", "40" } };

int count(qtwalk::Desktop& d, const QString& sql)
{
    return d.db().conn().scalar(sql).toInt();
}

} // namespace

// A name typed into a finder box that names no supplier or customer is
// dropped; the refusal of the empty box says where the list is made, each
// box naming its own list.
TEST(FirstWeek, AFinderBoxThatDropsTypedTextSaysWhereItsListIsMade)
{
    qtwalk::Desktop d;
    db::Connection& c = d.db().conn();
    c.exec(QStringLiteral("INSERT INTO Depot (DepotNO, Depot, DepotType) VALUES ('01', '材料仓库', '材料仓库')"));
    c.exec(QStringLiteral("INSERT INTO T_System (SystemNO, SystemName, SystemType) VALUES ('01', '现金', '付款方式')"));
    d.open(QStringLiteral("物料管理(&M)"), QStringLiteral("物料入库管理"));
    d.click(QStringLiteral("新建"));
    d.type(QStringLiteral("供应商"), QStringLiteral("鸿达皮革"));
    QWidget* box = d.editor(QStringLiteral("供应商"));
    ASSERT_NE(box, nullptr);
    auto* provider = qobject_cast<QLineEdit*>(box) ? qobject_cast<QLineEdit*>(box) : box->findChild<QLineEdit*>();
    ASSERT_NE(provider, nullptr);
    EXPECT_EQ(provider->text(), QString()) << "a supplier nobody made is not kept";
    d.choose(QStringLiteral("收料仓库"), QStringLiteral("01"));
    d.choose(QStringLiteral("付款方式"), QStringLiteral("现金"));
    d.expect(QStringLiteral("请先在 基础信息 → 供应商资料 中建立（先在 基础信息 → 供应商类型 中增加类型）"));
    d.click(QStringLiteral("保存"));
    EXPECT_TRUE(d.shown().last().startsWith(QStringLiteral("\"供应商\"不能为空"))) << d.shown().last().toStdString();
    d.click(QStringLiteral("取消"));
    EXPECT_EQ(count(d, QStringLiteral("SELECT COUNT(*) FROM GoodsIN_Master")), 0);
    ASSERT_TRUE(d.close());

    d.open(QStringLiteral("销售管理(&S)"), QStringLiteral("销售订单管理"));
    d.click(QStringLiteral("新建"));
    d.type(QStringLiteral("客户名称"), QStringLiteral("华南鞋业"));
    d.expect(QStringLiteral("“客户名称”只接受已建立的资料，输入的名称找不到时不会保留：请先在 基础信息 → 客户档案 中建立"));
    d.click(QStringLiteral("保存"));
    d.click(QStringLiteral("取消"));
}

// A size type whose size cells are all empty names no size: an order of
// that type would show 尺码 ticked and no size column. It is refused, and
// saved once its cells name the sizes.
TEST(FirstWeek, ASizeTypeMustNameItsSizes)
{
    qtwalk::Desktop d(kSizes);
    d.open(QStringLiteral("基础信息(&B)"), QStringLiteral("尺码对照表"));
    d.click(QStringLiteral("新增"));
    d.typeCell(d.lines(), 0, QStringLiteral("TypeNO"), QStringLiteral("01"));
    d.typeCell(d.lines(), 0, QStringLiteral("TypeName"), QStringLiteral("女鞋"));
    d.expect(QStringLiteral("尺码类型[女鞋]的尺码都是空的：请在各尺码下填写这一类型的尺码"));
    d.click(QStringLiteral("保存"));
    EXPECT_EQ(count(d, QStringLiteral("SELECT COUNT(*) FROM SizeDefine")), 0);
    for (const auto& [field, size] : kSizes)
        d.typeCell(d.lines(), 0, field, size);
    d.click(QStringLiteral("保存"));
    EXPECT_EQ(count(d, QStringLiteral("SELECT COUNT(*) FROM SizeDefine WHERE TypeNO = '01' AND Size01 = '35' AND Size06 = '40'")), 1)
        << d.where().toStdString();
}

// 销售退货管理: 审核 and 反审 follow the row the clerk is on, after an audit
// and after a save. (The buttons are named by their items: a column of the
// list is titled 审核 too.)
TEST(FirstWeek, ReturnAuditButtonsFollowTheCurrentRow)
{
    qtwalk::Desktop d;
    db::Connection& c = d.db().conn();
    c.exec(QStringLiteral("INSERT INTO Customers (CustomerNO, Customer, Recoll, State) VALUES (1, '华南鞋业', 'HNXY', 0)"));
    // A100 listed first (the list is in date order).
    for (const auto& [product, minutes] : { std::pair{ "A100", -60 }, std::pair{ "B200", 0 } })
        c.exec(QStringLiteral("INSERT INTO ReSale (Create_Date, CustomerNO, Customer, ProductNO, Qty, Price) VALUES (:d, 1, '华南鞋业', :p, 2, 50)"),
               { { QStringLiteral("d"), d.db().clock.now().addSecs(minutes * 60).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) },
                 { QStringLiteral("p"), QLatin1String(product) } });
    d.open(QStringLiteral("销售管理(&S)"), QStringLiteral("销售退货管理"));
    ASSERT_EQ(d.lines()->model()->rowCount(), 2);
    auto pair = [&d] {
        return QStringLiteral("审核 %1, 反审 %2")
            .arg(d.enabled(QStringLiteral("bbCheckup")) ? QStringLiteral("on") : QStringLiteral("off"),
                 d.enabled(QStringLiteral("bbReCheckup")) ? QStringLiteral("on") : QStringLiteral("off"));
    };
    const QString auditOnly = QStringLiteral("审核 on, 反审 off");
    const QString unauditOnly = QStringLiteral("审核 off, 反审 on");

    d.clickCell(d.lines(), 0, QStringLiteral("ProductNO"));
    EXPECT_EQ(pair(), auditOnly) << d.where().toStdString();
    d.expectDialog(QStringLiteral("ChooseDlg"), qtwalk::Desktop::pressOk);
    d.click(QStringLiteral("bbCheckup"));
    EXPECT_EQ(count(d, QStringLiteral("SELECT COUNT(*) FROM ReSale WHERE State = 1 AND ProductNO = 'A100'")), 1);
    EXPECT_EQ(count(d, QStringLiteral("SELECT COUNT(*) FROM ReSale WHERE State = 1")), 1);
    EXPECT_EQ(d.cell(d.lines(), 0, QStringLiteral("ProductNO")), QStringLiteral("A100"));
    EXPECT_EQ(pair(), unauditOnly) << d.where().toStdString();
    d.screenshot(QStringLiteral("return-audited-row"));

    d.clickCell(d.lines(), 1, QStringLiteral("ProductNO"));
    EXPECT_EQ(pair(), auditOnly) << d.where().toStdString();
    d.click(QStringLiteral("修改"));
    d.typeCell(d.lines(), 1, QStringLiteral("Qty"), QStringLiteral("3"));
    d.click(QStringLiteral("保存"));
    EXPECT_EQ(count(d, QStringLiteral("SELECT COUNT(*) FROM ReSale WHERE ProductNO = 'B200' AND Qty = 3 AND (State = 0 OR State IS NULL)")), 1);
    // The list was read again: the pair is the current row's, whichever it is.
    auto* returns = d.form<sales::TfrmReSale>();
    ASSERT_NE(returns, nullptr);
    EXPECT_EQ(pair(), returns->AdoItem.asBool(QStringLiteral("State")) ? unauditOnly : auditOnly) << d.where().toStdString();
    d.clickCell(d.lines(), 1, QStringLiteral("ProductNO"));
    EXPECT_EQ(d.cell(d.lines(), 1, QStringLiteral("ProductNO")), QStringLiteral("B200"));
    EXPECT_EQ(pair(), auditOnly) << d.where().toStdString();
    d.screenshot(QStringLiteral("return-saved-row"));

    d.clickCell(d.lines(), 0, QStringLiteral("ProductNO"));
    EXPECT_EQ(pair(), unauditOnly) << d.where().toStdString();
    d.expect(QStringLiteral("真的要反审所选数据吗"));
    d.click(QStringLiteral("bbReCheckup"));
    EXPECT_EQ(count(d, QStringLiteral("SELECT COUNT(*) FROM ReSale WHERE State = 1")), 0);
    EXPECT_EQ(pair(), auditOnly) << d.where().toStdString();
}

// A product typed before the first category was made (category 0) saves
// unchanged once categories exist, and takes a category offered.
TEST(FirstWeek, AnOlderProductWithoutCategorySavesAndTakesOne)
{
    qtwalk::Desktop d(kSizes);
    db::Connection& c = d.db().conn();
    c.exec(QStringLiteral("INSERT INTO Product (ListNO, Customer, ProductNO, TypeID, Unit, Price, State) "
                          "VALUES ('P1', '华南鞋业', 'A100', 0, '双', 120, 0)"));
    c.exec(QStringLiteral("INSERT INTO ProductType (TypeNO, TypeName, ParentID) VALUES ('01', '女鞋', 0)"));
    const int women = count(d, QStringLiteral("SELECT TypeID FROM ProductType WHERE TypeNO = '01'"));
    d.open(QStringLiteral("产品管理(&P)"), QStringLiteral("产品资料"));
    d.clickNode(QStringLiteral("[00]未命名类别"));
    ASSERT_EQ(d.lines()->model()->rowCount(), 1);
    d.clickCell(d.lines(), 0, QStringLiteral("ProductNO"));
    d.click(QStringLiteral("修改"));
    d.click(QStringLiteral("保存"));
    EXPECT_FALSE(d.enabled(QStringLiteral("保存"))) << d.where().toStdString();
    EXPECT_EQ(count(d, QStringLiteral("SELECT COUNT(*) FROM Product WHERE ProductNO = 'A100' AND TypeID = 0")), 1);

    d.clickNode(QStringLiteral("[00]未命名类别"));
    d.clickCell(d.lines(), 0, QStringLiteral("ProductNO"));
    d.click(QStringLiteral("修改"));
    d.choose(QStringLiteral("类型"), QStringLiteral("[01] 女鞋"));
    d.click(QStringLiteral("保存"));
    EXPECT_FALSE(d.enabled(QStringLiteral("保存"))) << d.where().toStdString();
    EXPECT_EQ(count(d, QStringLiteral("SELECT TypeID FROM Product WHERE ProductNO = 'A100'")), women);
}

// 产品出入库明细's 出库明细账 numbers the customer as 客户档案 does.
TEST(FirstWeek, StockMovementsNumberTheCustomerAsItsFileDoes)
{
    qtwalk::Desktop d;
    db::Connection& c = d.db().conn();
    const QString now = d.db().clock.now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    c.exec(QStringLiteral("INSERT INTO Customers (CustomerNO, Customer, Recoll, State) VALUES (1, '华南鞋业', 'HNXY', 0)"));
    c.exec(QStringLiteral("INSERT INTO Sale_Master (ListNO, BillNO, State, CustomerNO, Customer, Place, Create_Date) "
                          "VALUES ('S1', '20261215-001', 1, 1, '华南鞋业', '华南鞋业', :d)"),
           { { QStringLiteral("d"), now } });
    c.exec(QStringLiteral("INSERT INTO Sale_Item (ListNO, ProductNO, Unit, Qty, Price) VALUES ('S1', 'A100', '双', 10, 30)"));
    d.open(QStringLiteral("报表(&R)"), QStringLiteral("产品出入库明细"));
    auto* pages = d.window()->widget()->findChild<QTabWidget*>();
    ASSERT_NE(pages, nullptr);
    QTabBar* bar = pages->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    QApplication::processEvents();
    framework::DBGrid* deliveries = d.grid(QStringLiteral("DBGrid2"));
    ASSERT_NE(deliveries, nullptr);
    ASSERT_EQ(deliveries->model()->rowCount(), 1) << d.where().toStdString();
    EXPECT_EQ(d.cell(deliveries, 0, QStringLiteral("CustomerNO")), QStringLiteral("0001"));
    d.screenshot(QStringLiteral("stock-movements-out"));
}

// Buttons the administrator meets greyed or silent: 物料资料's 另存为 and
// 打印 are in reach, and its 新增 on a top category says where materials
// go; 物料盘点管理's 生成盘点单 on the top category a new sheet starts on
// counts the materials of its sub-categories, and says so when there are
// none; 物料库存查询's 刷新 on the window opened empty lists the stock.
TEST(FirstWeek, GreyedButtonsAndSilentCommandsOfTheMaterials)
{
    qtwalk::Desktop d;
    db::Connection& c = d.db().conn();
    c.exec(QStringLiteral("INSERT INTO GoodsType (TypeNO, TypeName, ParentID) VALUES ('01', '原材料', 0)"));
    c.exec(QStringLiteral("INSERT INTO GoodsType (TypeNO, TypeName, ParentID) SELECT '0101', '皮料', TypeID FROM GoodsType WHERE TypeNO = '01'"));
    c.exec(QStringLiteral("INSERT INTO GoodsType (TypeNO, TypeName, ParentID) VALUES ('02', '辅料', 0)"));
    c.exec(QStringLiteral("INSERT INTO Goods (GoodsNO, GoodsNO_BM, GoodsName, TypeID, Unit, CostPrice, Recoll, State) "
                          "SELECT 1, 'M001', '牛皮', TypeID, '米', 2, 'NP', 0 FROM GoodsType WHERE TypeNO = '0101'"));
    c.exec(QStringLiteral("INSERT INTO Depot (DepotNO, Depot, DepotType) VALUES ('C1', '材料仓', '材料仓库')"));
    c.exec(QStringLiteral("INSERT INTO GoodsIN_Master (ListNO, BillNO, State, DepotNO, Create_Date) VALUES ('R1', 'RK1', 1, 'C1', :d)"),
           { { QStringLiteral("d"), d.db().clock.now().addDays(-1).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) } });
    c.exec(QStringLiteral("INSERT INTO GoodsIN_Item (ListNO, GoodsNO, Qty, Price) VALUES ('R1', 1, 100, 2)"));

    d.open(QStringLiteral("基础信息(&B)"), QStringLiteral("物料资料"));
    for (const char* item : { "bbSaveAs", "bbPrints", "bbPrint" })
        EXPECT_TRUE(d.enabled(QLatin1String(item))) << item;
    d.clickNode(QStringLiteral("原材料"));
    d.step(QStringLiteral("新增 on the top category"));
    d.expect(QStringLiteral("物料要建在子类别下"));
    d.click(QStringLiteral("新增"));
    d.expectNothingPending();
    d.screenshot(QStringLiteral("materials-top-category"));
    EXPECT_TRUE(d.enabled(QStringLiteral("新增")));
    EXPECT_FALSE(d.enabled(QStringLiteral("保存"))) << "nothing added";
    d.close();

    d.open(QStringLiteral("物料管理(&M)"), QStringLiteral("物料盘点管理"));
    d.click(QStringLiteral("新建"));
    auto* category = qobject_cast<QComboBox*>(d.editor(QStringLiteral("物料类别")));
    ASSERT_NE(category, nullptr);
    EXPECT_EQ(category->currentText(), QStringLiteral("原材料"));
    d.click(QStringLiteral("生成盘点单"));
    framework::DBGrid* g = d.lines();
    ASSERT_EQ(g->model()->rowCount(), 1) << d.where().toStdString();
    EXPECT_EQ(d.cell(g, 0, QStringLiteral("GoodsName")), QStringLiteral("牛皮"));
    d.screenshot(QStringLiteral("stock-taking-top-category"));
    d.click(QStringLiteral("取消"));
    d.click(QStringLiteral("新建"));
    d.choose(QStringLiteral("物料类别"), QStringLiteral("辅料"));
    d.step(QStringLiteral("生成盘点单 on a category without stock"));
    d.expect(QStringLiteral("没有物料类别“辅料”的库存"));
    d.click(QStringLiteral("生成盘点单"));
    d.expectNothingPending();
    EXPECT_EQ(d.lines()->model()->rowCount(), 0);
    d.click(QStringLiteral("取消"));
    d.close();

    d.open(QStringLiteral("报表(&R)"), QStringLiteral("物料库存查询"));
    framework::DBGrid* stock = d.lines();
    EXPECT_EQ(stock->model()->rowCount(), 0);
    d.click(QStringLiteral("刷新"));
    ASSERT_EQ(stock->model()->rowCount(), 1) << d.where().toStdString();
    EXPECT_EQ(d.cell(stock, 0, QStringLiteral("GoodsName")), QStringLiteral("牛皮"));
    d.screenshot(QStringLiteral("stock-query-refreshed"));
}
