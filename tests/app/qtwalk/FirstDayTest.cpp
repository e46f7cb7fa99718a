// A new site's first day through the windows themselves: each test starts
// from a new database, opens its windows from the menu of the real main
// window and works them through their toolbars, editors, grids, drop-downs,
// pickers and message boxes only (qtwalk::Desktop). What a test writes into
// the database directly is the data its window needs beforehand, never what
// the window under test is to do.

#include "Desktop.h"

#include "core/DataModule.h"
#include "core/ui/Main.h"
#include "framework/Base2.h"
#include "framework/ui/DBGrid.h"
#include "framework/ui/DatasetModel.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

const QList<QPair<QString, QString>> kSizes = { { "Size01", "35" }, { "Size02", "36" }, { "Size03", "37" },
                                                { "Size04", "38" }, { "Size05", "39" }, { "Size06", "40" } };
const QStringList kSizeLabels = { "35", "36", "37", "38", "39", "40" };

// The size type 01 女鞋 over 35..40 (the default), a customer, and the
// product A100 of that customer, filed under no category.
void seedSales(qtwalk::Desktop& d)
{
    db::Connection& c = d.db().conn();
    c.exec(QStringLiteral("INSERT INTO SizeDefine (TypeNO, TypeName, IsSign, Size01, Size02, Size03, Size04, Size05, Size06) "
                          "VALUES ('01', '女鞋', 1, '35', '36', '37', '38', '39', '40')"));
    c.exec(QStringLiteral("INSERT INTO Customers (CustomerNO, Customer, Recoll, State) VALUES (1, '华南鞋业', 'HNXY', 0)"));
    c.exec(QStringLiteral("INSERT INTO Product (ListNO, Customer, ProductNO, TypeID, Unit, Price, State) "
                          "VALUES ('P1', '华南鞋业', 'A100', 0, '双', 120, 0)"));
}

QStringList shownSizes(framework::DBGrid* g)
{
    QStringList out;
    for (const QString& t : qtwalk::Desktop::titles(g))
        if (kSizeLabels.contains(t))
            out << t;
    return out;
}

QStringList treeTexts(QWidget* w)
{
    QStringList out;
    if (auto* tree = w->findChild<QTreeWidget*>())
        for (QTreeWidgetItem* i : tree->findItems(QStringLiteral("*"), Qt::MatchWildcard | Qt::MatchRecursive))
            out << i->text(0);
    return out;
}

} // namespace

// The order shows the size columns of its size type as soon as 尺码 and the
// type say so: in a new order, after saving, under 修改, and when the window
// is opened again. The product without a category is picked from the
// line's "..." like any other.
TEST(FirstDay, SalesOrderShowsItsSizeColumnsFromNewToReopened)
{
    qtwalk::Desktop d(kSizes);
    seedSales(d);
    d.open(QStringLiteral("销售管理(&S)"), QStringLiteral("销售订单管理"));
    d.click(QStringLiteral("新建"));
    d.tick(QStringLiteral("尺码"), false);
    EXPECT_EQ(shownSizes(d.lines()), QStringList()) << d.where().toStdString();
    d.tick(QStringLiteral("尺码"), true);
    d.choose(QStringLiteral("尺码类型"), QStringLiteral("01"));
    EXPECT_EQ(shownSizes(d.lines()), kSizeLabels) << d.where().toStdString();

    d.type(QStringLiteral("客户名称"), QStringLiteral("华南鞋业"));
    d.click(QStringLiteral("增行"));
    d.expectDialog(QStringLiteral("产品资料"),
                   [](QDialog& picker) { qtwalk::Desktop::pickRow(picker, QStringLiteral("ProductNO"), QStringLiteral("A100")); });
    d.pressCell(d.lines(), 0, QStringLiteral("ProductNO"));
    EXPECT_EQ(d.cell(d.lines(), 0, QStringLiteral("ProductNO")), QStringLiteral("A100")) << d.where().toStdString();
    d.typeCell(d.lines(), 0, QStringLiteral("Size01"), QStringLiteral("10"));
    d.typeCell(d.lines(), 0, QStringLiteral("Size03"), QStringLiteral("20"));
    // A product of no category brings no 类型, and the list of types is
    // still empty on a new database: the refusal says where to fill it.
    d.expect(QStringLiteral("基础信息 → 基础资料设定 中增加“产品类型”"));
    d.click(QStringLiteral("保存"));
    d.typeCell(d.lines(), 0, QStringLiteral("Type"), QStringLiteral("女鞋"));
    d.click(QStringLiteral("保存"));
    EXPECT_EQ(d.db().conn().scalar(QStringLiteral("SELECT SUM(Size01) + SUM(Size03) FROM Order_Item")).toInt(), 30);
    // Saved: the sizes that hold quantities.
    EXPECT_EQ(shownSizes(d.lines()), (QStringList{ "35", "37" })) << d.where().toStdString();

    d.click(QStringLiteral("修改"));
    EXPECT_EQ(shownSizes(d.lines()), kSizeLabels) << d.where().toStdString();
    d.click(QStringLiteral("取消"));
    ASSERT_TRUE(d.close());

    d.open(QStringLiteral("销售管理(&S)"), QStringLiteral("销售订单管理"));
    EXPECT_EQ(shownSizes(d.lines()), (QStringList{ "35", "37" })) << d.where().toStdString();
    d.click(QStringLiteral("修改"));
    EXPECT_EQ(shownSizes(d.lines()), kSizeLabels) << d.where().toStdString();
    d.click(QStringLiteral("取消"));
}

// Without a window manager the window system may report no activation for
// a window opened from the menu; its tools work all the same, on its own
// tables, also when another window was the last one activated.
TEST(FirstDay, NewBillNeedsNoActivationFromTheWindowSystem)
{
    qtwalk::Desktop d(kSizes);
    seedSales(d);
    d.deactivate();
    d.open(QStringLiteral("销售管理(&S)"), QStringLiteral("销售订单管理"));
    auto* order = d.form<framework::TfrmBase2>();
    ASSERT_NE(order, nullptr);
    ASSERT_NE(d.dm().form.Owner, static_cast<const void*>(order)) << "the window was activated: the test shows nothing";
    d.click(QStringLiteral("新建"));
    auto* number = qobject_cast<QLineEdit*>(d.editor(QStringLiteral("订单号")));
    ASSERT_NE(number, nullptr);
    EXPECT_TRUE(number->text().startsWith(QLatin1Char('D'))) << number->text().toStdString();
    d.click(QStringLiteral("取消"));
}

// A product typed before the first category was made stays in 产品资料 under
// a node of its own; a second product of the same model and customer is
// refused whatever its category; the status counts the rows listed.
TEST(FirstDay, ProductWithoutCategoryStaysReachableAndUnique)
{
    qtwalk::Desktop d(kSizes);
    seedSales(d);
    d.db().conn().exec(QStringLiteral("INSERT INTO ProductType (TypeNO, TypeName, ParentID) VALUES ('01', '女鞋', 0)"));
    d.open(QStringLiteral("产品管理(&P)"), QStringLiteral("产品资料"));
    QWidget* w = d.window()->widget();
    ASSERT_TRUE(treeTexts(w).contains(QStringLiteral("[00]未命名类别"))) << treeTexts(w).join(QLatin1Char('|')).toStdString();
    d.clickNode(QStringLiteral("[00]未命名类别"));
    ASSERT_EQ(d.lines()->model()->rowCount(), 1);
    EXPECT_EQ(d.cell(d.lines(), 0, QStringLiteral("ProductNO")), QStringLiteral("A100"));
    EXPECT_TRUE(d.status().contains(QStringLiteral("记录数：1"))) << d.status().toStdString();

    d.clickNode(QStringLiteral("[01] 女鞋"));
    EXPECT_TRUE(d.status().contains(QStringLiteral("记录数：0"))) << d.status().toStdString();
    d.click(QStringLiteral("新增"));
    d.type(QStringLiteral("客户"), QStringLiteral("华南鞋业"));
    d.type(QStringLiteral("型号"), QStringLiteral("A100"));
    d.expect(QStringLiteral("型号[A100]相同的资料已存在"));
    d.click(QStringLiteral("保存"));
    d.click(QStringLiteral("取消"));
    EXPECT_EQ(d.db().conn().scalar(QStringLiteral("SELECT COUNT(*) FROM Product")).toInt(), 1);
}

// On a new database the receipt's 付款方式 offers nothing: saving says where
// the list is filled; an entry added there meanwhile is offered by the open
// bill as soon as its list is opened again.
TEST(FirstDay, EmptyRequiredListSaysWhereToFillItAndTheOpenBillReadsItAgain)
{
    qtwalk::Desktop d;
    db::Connection& c = d.db().conn();
    c.exec(QStringLiteral("INSERT INTO Depot (DepotNO, Depot, DepotType) VALUES ('01', '材料仓库', '材料仓库')"));
    c.exec(QStringLiteral("INSERT INTO ProvidersType (TypeNO, TypeName) VALUES ('1', '皮料')"));
    c.exec(QStringLiteral("INSERT INTO Providers (ProviderNO, ProviderName, Recoll, TypeNO, State) VALUES (1, '鸿达皮革', 'HDPG', '1', 0)"));
    QMdiSubWindow* receipt = d.open(QStringLiteral("物料管理(&M)"), QStringLiteral("物料入库管理"));
    ASSERT_NE(receipt, nullptr);
    d.click(QStringLiteral("新建"));
    d.type(QStringLiteral("供应商"), QStringLiteral("鸿达皮革"));
    d.choose(QStringLiteral("收料仓库"), QStringLiteral("01"));
    EXPECT_EQ(d.entries(QStringLiteral("付款方式")), QStringList());
    d.expect(QStringLiteral("基础资料设定"));
    d.click(QStringLiteral("保存"));

    d.open(QStringLiteral("基础信息(&B)"), QStringLiteral("基础资料设定"));
    d.clickNode(QStringLiteral("付款方式"));
    d.click(QStringLiteral("新增"));
    d.typeCell(d.lines(), 0, QStringLiteral("SystemNO"), QStringLiteral("01"));
    d.typeCell(d.lines(), 0, QStringLiteral("SystemName"), QStringLiteral("现金"));
    d.click(QStringLiteral("保存"));

    d.main().mdiArea()->setActiveSubWindow(receipt);
    d.setWindow(receipt);
    d.choose(QStringLiteral("付款方式"), QStringLiteral("现金"));
    d.click(QStringLiteral("保存"));
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT PayType FROM GoodsIN_Master")).toString(), QStringLiteral("现金"));
}

// 收款单: an audit is written at once, leaving nothing to save or cancel.
// The delivery note numbers its first note itself.
TEST(FirstDay, ReceiptAuditIsWrittenAtOnceAndTheFirstDeliveryNoteIsNumbered)
{
    qtwalk::Desktop d(kSizes);
    seedSales(d);
    d.open(QStringLiteral("财务管理(&F)"), QStringLiteral("收款单管理"));
    d.click(QStringLiteral("新增"));
    d.typeCell(d.lines(), 0, QStringLiteral("Customer"), QStringLiteral("华南鞋业"));
    d.typeCell(d.lines(), 0, QStringLiteral("FactMoney"), QStringLiteral("100"));
    d.click(QStringLiteral("保存"));
    d.expect(QStringLiteral("真的要审核吗"));
    d.click(QStringLiteral("审核"));
    EXPECT_FALSE(d.enabled(QStringLiteral("保存")));
    EXPECT_FALSE(d.enabled(QStringLiteral("取消")));
    EXPECT_EQ(d.db().conn().scalar(QStringLiteral("SELECT State FROM Receive")).toInt(), 1);
    EXPECT_TRUE(d.close());

    d.open(QStringLiteral("销售管理(&S)"), QStringLiteral("销售发货管理"));
    d.click(QStringLiteral("新建"));
    auto* number = qobject_cast<QLineEdit*>(d.editor(QStringLiteral("发货单号")));
    ASSERT_NE(number, nullptr);
    EXPECT_FALSE(number->text().isEmpty());
    d.click(QStringLiteral("取消"));
}

// The small things of the master-data windows.
TEST(FirstDay, MasterDataListsRefuseDuplicatesAndKeepTheirButtonsAndCursorRight)
{
    qtwalk::Desktop d;
    d.open(QStringLiteral("基础信息(&B)"), QStringLiteral("尺码设置"));
    d.click(QStringLiteral("新增"));
    d.typeCell(d.lines(), 0, QStringLiteral("NO"), QStringLiteral("1"));
    d.typeCell(d.lines(), 0, QStringLiteral("Size"), QStringLiteral("35"));
    d.click(QStringLiteral("保存"));
    d.click(QStringLiteral("新增"));
    d.typeCell(d.lines(), 1, QStringLiteral("NO"), QStringLiteral("2"));
    // Enter in the row's last cell moves on past the row: the size is
    // refused there, and again by 保存.
    d.expect(QStringLiteral("尺码[35]已经存在"));
    d.typeCell(d.lines(), 1, QStringLiteral("Size"), QStringLiteral("35"));
    d.expectNothingPending();
    EXPECT_EQ(d.lines()->model()->rowCount(), 2) << "no row added past the refused one";
    d.expect(QStringLiteral("尺码[35]已经存在"));
    d.click(QStringLiteral("保存"));
    d.click(QStringLiteral("取消"));
    EXPECT_EQ(d.db().conn().scalar(QStringLiteral("SELECT COUNT(*) FROM Size")).toInt(), 1);
    EXPECT_TRUE(d.close());

    d.open(QStringLiteral("基础信息(&B)"), QStringLiteral("仓库信息设置"));
    d.click(QStringLiteral("新增"));
    d.typeCell(d.lines(), 0, QStringLiteral("DepotNO"), QStringLiteral("01"));
    d.typeCell(d.lines(), 0, QStringLiteral("Depot"), QStringLiteral("材料仓库"));
    d.click(QStringLiteral("新增"));
    EXPECT_EQ(d.lines()->currentField(), QStringLiteral("DepotNO"));
    d.click(QStringLiteral("取消"));
    EXPECT_TRUE(d.close());

    d.open(QStringLiteral("基础信息(&B)"), QStringLiteral("物料资料"));
    EXPECT_FALSE(d.enabled(QStringLiteral("修改")));
    EXPECT_FALSE(d.enabled(QStringLiteral("删除")));
}
