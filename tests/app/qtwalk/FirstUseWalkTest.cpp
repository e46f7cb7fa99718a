// The README's first use, walked through the windows from a new database:
// sizes and their size type, depots, workshops, the lists, a customer, a
// supplier, a product, a material, an order with quantities per size, saved
// and audited, the production order taken from its open lines, the receipts
// of the material bought and of the pairs made (each seen in its stock
// query), the delivery note taken from the order and printed to a PDF file
// through its preview, and the money received from the customer. Pictures of the order with its size columns
// and of the printed delivery note are saved into the screenshot folder.

#include "Desktop.h"

#include "core/DataModule.h"
#include "framework/ui/DBGrid.h"
#include "framework/ui/DatasetModel.h"

#include <QDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Runs one query on the test's own database connection and gives its first value as an int. The
// checks of the walk use it to see what 保存 or 审核 really wrote, apart from what a grid shows. The
// statement goes through fromUtf8 because some queries hold Chinese text.
int count(qtwalk::Desktop& d, const char* sql)
{
    return d.db().conn().scalar(QString::fromUtf8(sql)).toInt();
}

// The one line of a bill taken from the order's 120 pairs, as the window
// shows it after the save: the product, the pairs per size and in all.
void expectSavedLine(qtwalk::Desktop& d)
{
    // The ASSERTs here leave only this helper, not the test that called it: a failure is recorded
    // and the walk goes on. The row count comes first because all reads below are of row 0.
    framework::DBGrid* g = d.lines();
    ASSERT_EQ(g->model()->rowCount(), 1) << d.where().toStdString();
    EXPECT_EQ(d.cell(g, 0, QStringLiteral("ProductNO")), QStringLiteral("A100")) << d.where().toStdString();
    // Compared as a number, so the way the cell writes it does not matter: 120 and 120.00 both
    // pass.
    EXPECT_EQ(d.cell(g, 0, QStringLiteral("Qty")).toDouble(), 120) << d.where().toStdString();
    // The quantities typed into the order, in the order of its sizes: 10 + 20 + 30 + 30 + 20 + 10
    // = 120. They must change together with the list the order is filled from and with the totals
    // checked after each save.
    const double sizes[] = { 10, 20, 30, 30, 20, 10 };
    // The field name is built with two digits padded by zero, so i = 0 reads Size01 and i = 5
    // reads Size06.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(d.cell(g, 0, QStringLiteral("Size%1").arg(i + 1, 2, 10, QLatin1Char('0'))).toDouble(), sizes[i])
            << d.where().toStdString() << " size " << i + 1;
    EXPECT_TRUE(d.status().contains(QStringLiteral("记录数：1"))) << d.where().toStdString() << ": " << d.status().toStdString();
}

} // namespace

// One long test, because each window needs rows that the windows before it have saved. Where later
// steps rest on a result it is checked with ASSERT, which ends the walk at the first step that
// failed; a detail nothing else depends on gets an EXPECT and the walk continues. Each window is
// closed before the next is opened, and the close itself is checked.
TEST(FirstUse, FromSizesToMoneyReceived)
{
    qtwalk::Desktop d;
    // The captions of the six sizes. They are used twice, as rows of 尺码设置 and as the columns of
    // the size type, so both agree.
    const QStringList labels = { "35", "36", "37", "38", "39", "40" };

    // ---- sizes and the size type ---------------------------------------------------
    d.open(QStringLiteral("基础信息(&B)"), QStringLiteral("尺码设置"));
    // Each size is saved on its own before the next row is added, so 新增 is also tried on a list
    // that already holds saved rows.
    for (int i = 0; i < labels.size(); ++i) {
        d.addRow({ { QStringLiteral("NO"), QString::number(i + 1) }, { QStringLiteral("Size"), labels.at(i) } });
        d.click(QStringLiteral("保存"));
    }
    ASSERT_EQ(count(d, "SELECT COUNT(*) FROM Size"), 6) << d.where().toStdString();
    ASSERT_TRUE(d.close());

    d.open(QStringLiteral("基础信息(&B)"), QStringLiteral("尺码对照表"));
    // Field and value pairs for one row. The loop adds the labels by position: Size01 gets 35,
    // Size02 gets 36, and so on to Size06 with 40.
    QList<QPair<QString, QString>> type = { { QStringLiteral("TypeNO"), QStringLiteral("01") },
                                            { QStringLiteral("TypeName"), QStringLiteral("女鞋") } };
    for (int i = 0; i < labels.size(); ++i)
        type << qMakePair(QStringLiteral("Size%1").arg(i + 1, 2, 10, QLatin1Char('0')), labels.at(i));
    d.addRow(type);
    d.click(QStringLiteral("保存"));
    // Looking at the last column shows that all six values were typed into their places: a value
    // skipped or shifted would leave something other than 40 in Size06.
    ASSERT_EQ(count(d, "SELECT COUNT(*) FROM SizeDefine WHERE Size06 = '40'"), 1) << d.where().toStdString();
    ASSERT_TRUE(d.close());

    // ---- depots and workshops ---------------------------------------------------------
    d.open(QStringLiteral("基础信息(&B)"), QStringLiteral("仓库信息设置"));
    // The two numbers are used again further down: 01 is the depot that receives the material, 02
    // the one that receives the finished pairs.
    d.addRow({ { QStringLiteral("DepotNO"), QStringLiteral("01") }, { QStringLiteral("Depot"), QStringLiteral("材料仓库") },
                 { QStringLiteral("DepotType"), QStringLiteral("材料仓库") } });
    d.addRow({ { QStringLiteral("DepotNO"), QStringLiteral("02") }, { QStringLiteral("Depot"), QStringLiteral("成品仓库") },
                 { QStringLiteral("DepotType"), QStringLiteral("成品仓库") } });
    // Both rows are written by this one 保存, unlike the sizes above, which are saved row by row.
    d.click(QStringLiteral("保存"));
    EXPECT_EQ(d.cell(d.lines(), 0, QStringLiteral("Depot")), QStringLiteral("材料仓库"));
    ASSERT_EQ(count(d, "SELECT COUNT(*) FROM Depot"), 2) << d.where().toStdString();
    ASSERT_TRUE(d.close());

    d.open(QStringLiteral("基础信息(&B)"), QStringLiteral("生产车间设置"));
    // The columns are WShopID, WShopNO, WShopName and WSAllName, in the order the loop below reads
    // them.
    const char* shops[][4] = { { "1", "CD", "裁断车间", "裁断" }, { "2", "ZC", "针车车间", "针车" }, { "3", "CX", "成型车间", "成型" } };
    for (const auto& s : shops)
        d.addRow({ { QStringLiteral("WShopID"), QString::fromUtf8(s[0]) }, { QStringLiteral("WShopNO"), QString::fromUtf8(s[1]) },
                     { QStringLiteral("WShopName"), QString::fromUtf8(s[2]) }, { QStringLiteral("WSAllName"), QString::fromUtf8(s[3]) } });
    d.click(QStringLiteral("保存"));
    ASSERT_EQ(count(d, "SELECT COUNT(*) FROM Workshop"), 3) << d.where().toStdString();
    ASSERT_TRUE(d.close());

    // ---- the lists ----------------------------------------------------------------------
    d.open(QStringLiteral("基础信息(&B)"), QStringLiteral("基础资料设定"));
    // Each pair is a node of the tree and the one entry made under it. Later steps depend on some
    // of them: the order line takes 女鞋 as its type, and the material receipt takes 现金 as its 付款方式.
    const char* lists[][2] = { { "产品类型", "女鞋" }, { "颜色", "红" }, { "计量单位", "双" }, { "付款方式", "现金" }, { "收款方式", "现金" } };
    for (const auto& l : lists) {
        // The node is clicked before the row is added, since the new entry belongs to the list
        // selected. The same number 01 can be used in each list, as numbers are counted per list.
        d.clickNode(QString::fromUtf8(l[0]));
        d.addRow({ { QStringLiteral("SystemNO"), QStringLiteral("01") }, { QStringLiteral("SystemName"), QString::fromUtf8(l[1]) } });
        d.click(QStringLiteral("保存"));
    }
    // Five rows from four names, because 现金 is entered under both 付款方式 and 收款方式.
    ASSERT_EQ(count(d, "SELECT COUNT(*) FROM T_System WHERE SystemName IN ('女鞋', '红', '双', '现金')"), 5) << d.where().toStdString();
    ASSERT_TRUE(d.close());

    // ---- a customer and a supplier --------------------------------------------------------
    d.open(QStringLiteral("基础信息(&B)"), QStringLiteral("客户档案"));
    d.click(QStringLiteral("新增"));
    d.type(QStringLiteral("客户名称"), QStringLiteral("华南鞋业"));
    d.click(QStringLiteral("保存"));
    ASSERT_EQ(count(d, "SELECT COUNT(*) FROM Customers"), 1) << d.where().toStdString();
    ASSERT_TRUE(d.close());

    // The supplier type is made before the supplier. Nothing below types a type into the
    // supplier's window, yet the saved row must carry TypeNO 1, so the window has to fill it in
    // from this list.
    d.open(QStringLiteral("基础信息(&B)"), QStringLiteral("供应商类型"));
    d.addRow({ { QStringLiteral("TypeNO"), QStringLiteral("1") }, { QStringLiteral("TypeName"), QStringLiteral("皮料") } });
    d.click(QStringLiteral("保存"));
    ASSERT_TRUE(d.close());
    d.open(QStringLiteral("基础信息(&B)"), QStringLiteral("供应商资料"));
    d.click(QStringLiteral("新增"));
    d.type(QStringLiteral("供应商名称"), QStringLiteral("鸿达皮革"));
    d.click(QStringLiteral("保存"));
    ASSERT_EQ(count(d, "SELECT COUNT(*) FROM Providers WHERE TypeNO = '1'"), 1) << d.where().toStdString();
    ASSERT_TRUE(d.close());

    // ---- a product and a material --------------------------------------------------------
    // A product is filed under a category.
    d.open(QStringLiteral("产品管理(&P)"), QStringLiteral("产品类别"));
    d.click(QStringLiteral("新增"));
    d.type(QStringLiteral("类别编号"), QStringLiteral("01"));
    d.type(QStringLiteral("类别名称"), QStringLiteral("女鞋"));
    d.click(QStringLiteral("保存"));
    ASSERT_EQ(count(d, "SELECT COUNT(*) FROM ProductType"), 1) << d.where().toStdString();
    ASSERT_TRUE(d.close());
    d.open(QStringLiteral("产品管理(&P)"), QStringLiteral("产品资料"));
    d.click(QStringLiteral("新增"));
    // The customer is given by name and has to be the one saved above; the order, the delivery
    // note and the receipt of money use the same name.
    d.type(QStringLiteral("客户"), QStringLiteral("华南鞋业"));
    d.type(QStringLiteral("型号"), QStringLiteral("A100"));
    d.type(QStringLiteral("单价"), QStringLiteral("120"));
    d.click(QStringLiteral("保存"));
    ASSERT_EQ(count(d, "SELECT COUNT(*) FROM Product WHERE ProductNO = 'A100'"), 1) << d.where().toStdString();
    ASSERT_TRUE(d.close());

    d.open(QStringLiteral("基础信息(&B)"), QStringLiteral("物料类别"));
    d.click(QStringLiteral("新增"));
    d.type(QStringLiteral("类别编号"), QStringLiteral("01"));
    d.type(QStringLiteral("类别名称"), QStringLiteral("皮料"));
    d.click(QStringLiteral("保存"));
    // Materials belong to a sub-category.
    d.clickNode(QStringLiteral("皮料"));
    d.click(QStringLiteral("新增"));
    d.type(QStringLiteral("类别编号"), QStringLiteral("0101"));
    d.type(QStringLiteral("类别名称"), QStringLiteral("牛皮类"));
    d.click(QStringLiteral("保存"));
    // Two rows: the category 皮料 and the sub-category 牛皮类 below it.
    ASSERT_EQ(count(d, "SELECT COUNT(*) FROM GoodsType"), 2) << d.where().toStdString();
    ASSERT_TRUE(d.close());
    d.open(QStringLiteral("基础信息(&B)"), QStringLiteral("物料资料"));
    d.clickNode(QStringLiteral("牛皮类"));
    d.click(QStringLiteral("新增"));
    d.type(QStringLiteral("物料编号"), QStringLiteral("M001"));
    d.type(QStringLiteral("物料名称"), QStringLiteral("黄牛皮"));
    d.type(QStringLiteral("主单位"), QStringLiteral("平方尺"));
    d.click(QStringLiteral("保存"));
    ASSERT_EQ(count(d, "SELECT COUNT(*) FROM Goods"), 1) << d.where().toStdString();
    ASSERT_TRUE(d.close());

    // ---- the order, with quantities per size ------------------------------------------------
    d.open(QStringLiteral("销售管理(&S)"), QStringLiteral("销售订单管理"));
    d.click(QStringLiteral("新建"));
    d.type(QStringLiteral("客户名称"), QStringLiteral("华南鞋业"));
    // 尺码 and the size type are set before any quantity is typed, because the size columns are
    // shown only once both are given, and the cells filled below are in those columns.
    d.tick(QStringLiteral("尺码"), true);
    d.choose(QStringLiteral("尺码类型"), QStringLiteral("01"));
    d.click(QStringLiteral("增行"));
    // The answer to the picker is registered before the cell is pressed, since it must be waiting
    // when the press opens the dialog. The other dialogs and message boxes of the walk are
    // prepared the same way.
    d.expectDialog(QStringLiteral("产品资料"),
                   [](QDialog& p) { qtwalk::Desktop::pickRow(p, QStringLiteral("ProductNO"), QStringLiteral("A100")); });
    d.pressCell(d.lines(), 0, QStringLiteral("ProductNO"));
    d.typeCell(d.lines(), 0, QStringLiteral("Type"), QStringLiteral("女鞋"));
    const QStringList quantities = { "10", "20", "30", "30", "20", "10" };
    for (int i = 0; i < quantities.size(); ++i)
        d.typeCell(d.lines(), 0, QStringLiteral("Size%1").arg(i + 1, 2, 10, QLatin1Char('0')), quantities.at(i));
    d.click(QStringLiteral("保存"));
    // Only the six sizes were typed, never Qty, so this total of 120 is the window's own sum over
    // the sizes.
    ASSERT_EQ(count(d, "SELECT SUM(Qty) FROM Order_Item"), 120) << d.where().toStdString();
    // The text the question must contain and the button to answer it with. The State checked after
    // the click shows that the audit was carried out.
    d.expect(QStringLiteral("审核"), QStringLiteral("OK"));
    d.click(QStringLiteral("审核"));
    ASSERT_EQ(count(d, "SELECT COUNT(*) FROM Order_Master WHERE State = 1"), 1) << d.where().toStdString();
    d.screenshot(QStringLiteral("sales-order"));
    ASSERT_TRUE(d.close());

    // ---- the production order, taken from the order's open lines --------------------------
    d.open(QStringLiteral("生产管理(&P)"), QStringLiteral("生产指令单"));
    d.click(QStringLiteral("新建"));
    d.tick(QStringLiteral("尺码"), true);
    d.choose(QStringLiteral("尺码类型"), QStringLiteral("01"));
    // Ticks the order's line in the list of lines not yet put into production; nothing of the
    // product or its quantities is typed in this window.
    d.expectDialog(QStringLiteral("选取订单未投明细"), [](QDialog& p) {
        qtwalk::Desktop::tickRows(p, QStringLiteral("ProductNO"), { QStringLiteral("A100") });
    });
    d.click(QStringLiteral("选取订单明细..."));
    EXPECT_EQ(d.cell(d.lines(), 0, QStringLiteral("ProductNO")), QStringLiteral("A100")) << d.where().toStdString();
    d.click(QStringLiteral("保存"));
    ASSERT_EQ(count(d, "SELECT SUM(Qty) FROM Make_Item"), 120) << d.where().toStdString();
    // The third size held 30 in the order. Checked beside the total, because a sum of 120 alone
    // would also come out if the pairs were spread over the wrong sizes.
    EXPECT_EQ(count(d, "SELECT SUM(Size03) FROM Make_Item"), 30) << d.where().toStdString();
    expectSavedLine(d);
    d.expect(QStringLiteral("审核"), QStringLiteral("OK"));
    d.click(QStringLiteral("审核"));
    ASSERT_EQ(count(d, "SELECT COUNT(*) FROM Make_Master WHERE State = 1"), 1) << d.where().toStdString();
    ASSERT_TRUE(d.close());

    // ---- the receipts: the material bought, the pairs made ---------------------------------
    d.open(QStringLiteral("物料管理(&M)"), QStringLiteral("物料入库管理"));
    d.click(QStringLiteral("新建"));
    d.type(QStringLiteral("供应商"), QStringLiteral("鸿达皮革"));
    d.choose(QStringLiteral("收料仓库"), QStringLiteral("01"));
    d.choose(QStringLiteral("付款方式"), QStringLiteral("现金"));
    d.click(QStringLiteral("增行"));
    // Only the material's code is typed; the name expected in the next check must be brought in by
    // the window from the material saved above.
    d.typeCell(d.lines(), 0, QStringLiteral("GoodsNO_BM"), QStringLiteral("M001"));
    EXPECT_EQ(d.cell(d.lines(), 0, QStringLiteral("GoodsName")), QStringLiteral("黄牛皮")) << d.where().toStdString();
    d.typeCell(d.lines(), 0, QStringLiteral("Qty"), QStringLiteral("200"));
    d.typeCell(d.lines(), 0, QStringLiteral("Price"), QStringLiteral("8"));
    d.click(QStringLiteral("保存"));
    ASSERT_EQ(count(d, "SELECT SUM(Qty) FROM GoodsIN_Item"), 200) << d.where().toStdString();
    d.expect(QStringLiteral("审核"), QStringLiteral("OK"));
    d.click(QStringLiteral("审核"));
    ASSERT_EQ(count(d, "SELECT COUNT(*) FROM GoodsIN_Master WHERE State = 1"), 1) << d.where().toStdString();
    ASSERT_TRUE(d.close());
    d.open(QStringLiteral("报表(&R)"), QStringLiteral("物料库存查询"));
    d.click(QStringLiteral("查询"));
    ASSERT_EQ(d.lines()->model()->rowCount(), 1) << d.where().toStdString();
    EXPECT_EQ(d.cell(d.lines(), 0, QStringLiteral("GoodsNO_BM")), QStringLiteral("M001")) << d.where().toStdString();
    // The 200 received is the whole stock, as nothing else has moved this material.
    EXPECT_EQ(d.cell(d.lines(), 0, QStringLiteral("StockQty")), QStringLiteral("200")) << d.where().toStdString();
    ASSERT_TRUE(d.close());

    d.open(QStringLiteral("生产管理(&P)"), QStringLiteral("产品入库单"));
    d.click(QStringLiteral("新建"));
    // Depot 02, the store for finished goods, not the 01 used for the material.
    d.choose(QStringLiteral("仓库名称"), QStringLiteral("02"));
    d.tick(QStringLiteral("尺码"), true);
    d.choose(QStringLiteral("尺码类型"), QStringLiteral("01"));
    d.expectDialog(QStringLiteral("选取生产指令"), [](QDialog& p) {
        qtwalk::Desktop::tickRows(p, QStringLiteral("ProductNO"), { QStringLiteral("A100") });
    });
    d.click(QStringLiteral("选取生产指令..."));
    EXPECT_EQ(d.cell(d.lines(), 0, QStringLiteral("ProductNO")), QStringLiteral("A100")) << d.where().toStdString();
    d.click(QStringLiteral("保存"));
    ASSERT_EQ(count(d, "SELECT SUM(Qty) FROM ProductWGIn_Item"), 120) << d.where().toStdString();
    EXPECT_EQ(count(d, "SELECT SUM(Size03) FROM ProductWGIn_Item"), 30) << d.where().toStdString();
    expectSavedLine(d);
    d.expect(QStringLiteral("审核"), QStringLiteral("OK"));
    d.click(QStringLiteral("审核"));
    ASSERT_EQ(count(d, "SELECT COUNT(*) FROM ProductWGIn_Master WHERE State = 1"), 1) << d.where().toStdString();
    ASSERT_TRUE(d.close());

    // The warehouse keeper sees the pairs in stock.
    d.open(QStringLiteral("报表(&R)"), QStringLiteral("产品库存查询"));
    d.click(QStringLiteral("查询"));
    ASSERT_EQ(d.lines()->model()->rowCount(), 1) << d.where().toStdString();
    EXPECT_EQ(d.cell(d.lines(), 0, QStringLiteral("ProductNO")), QStringLiteral("A100")) << d.where().toStdString();
    // All 120 pairs of the production order are in stock now; the delivery below takes the same
    // number out again.
    EXPECT_EQ(d.cell(d.lines(), 0, QStringLiteral("StockQty")), QStringLiteral("120")) << d.where().toStdString();
    ASSERT_TRUE(d.close());

    // ---- the delivery note, taken from the order, printed to PDF ----------------------------
    d.open(QStringLiteral("销售管理(&S)"), QStringLiteral("销售发货管理"));
    d.click(QStringLiteral("新建"));
    d.tick(QStringLiteral("尺码"), true);
    d.choose(QStringLiteral("尺码类型"), QStringLiteral("01"));
    d.expectDialog(QStringLiteral("选取订单未发明细"), [](QDialog& p) {
        qtwalk::Desktop::tickRows(p, QStringLiteral("ProductNO"), { QStringLiteral("A100") });
    });
    d.click(QStringLiteral("选取订单明细..."));
    EXPECT_EQ(d.cell(d.lines(), 0, QStringLiteral("ProductNO")), QStringLiteral("A100")) << d.where().toStdString();
    // The customer was not typed into this note, so the name must have come with the order line
    // picked. The cast gives null if the editor is not a line edit, which the ASSERT catches
    // before its text is read.
    auto* customer = qobject_cast<QLineEdit*>(d.editor(QStringLiteral("客户名称")));
    ASSERT_NE(customer, nullptr);
    EXPECT_EQ(customer->text(), QStringLiteral("华南鞋业")) << d.where().toStdString();
    d.click(QStringLiteral("保存"));
    ASSERT_EQ(count(d, "SELECT SUM(Qty) FROM Sale_Item"), 120) << d.where().toStdString();
    EXPECT_EQ(count(d, "SELECT SUM(Size03) FROM Sale_Item"), 30) << d.where().toStdString();
    expectSavedLine(d);
    d.expect(QStringLiteral("审核"), QStringLiteral("OK"));
    d.click(QStringLiteral("审核"));
    ASSERT_EQ(count(d, "SELECT COUNT(*) FROM Sale_Master WHERE State = 1"), 1) << d.where().toStdString();

    // The folder and the PDF in it are deleted when this object goes out of scope at the end of
    // the test, so the file has to be checked before then.
    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("发货单.pdf"));
    // Two dialogs follow from one click: 打印预览 opens first, and its 导出PDF button opens the file
    // dialog. Both answers are therefore registered before the print button is clicked, and the
    // file dialog is handled while this handler is still at its own click. The captured locals
    // outlive both handlers.
    d.expectDialog(QStringLiteral("打印预览"), [&](QDialog& preview) {
        d.screenshotOf(preview, QStringLiteral("delivery-note"));
        QPushButton* export_ = nullptr;
        for (QPushButton* b : preview.findChildren<QPushButton*>())
            if (b->text().startsWith(QStringLiteral("导出PDF")))
                export_ = b;
        // Inside the handler a failed ASSERT returns from the lambda only, not from the test.
        ASSERT_NE(export_, nullptr) << d.where().toStdString() << ": the preview has no 导出PDF";
        QTest::mouseClick(export_, Qt::LeftButton);
        for (QPushButton* b : preview.findChildren<QPushButton*>())
            if (b->text().startsWith(QStringLiteral("关闭")))
                QTest::mouseClick(b, Qt::LeftButton);
    });
    d.expectDialog(QStringLiteral("导出PDF"), [&](QDialog& files) {
        d.screenshotOf(files, QStringLiteral("file-dialog-export-pdf"));
        qtwalk::Desktop::saveFileAs(files, pdf);
    });
    // The button is addressed by bbPrint here, while the other clicks of the walk give a caption.
    d.click(QStringLiteral("bbPrint"));
    // Checked before the file, so that a dialog that never came up is reported as such and not
    // only as a missing PDF.
    d.expectNothingPending();
    EXPECT_GT(QFileInfo(pdf).size(), 0) << d.where().toStdString() << ": no PDF written";
    ASSERT_TRUE(d.close());

    // Delivered: the pairs left the store, and a product with nothing in
    // stock is not listed.
    d.open(QStringLiteral("报表(&R)"), QStringLiteral("产品库存查询"));
    d.click(QStringLiteral("查询"));
    // 120 pairs received less 120 delivered leaves 0, so the query that listed one row before now
    // lists none.
    EXPECT_EQ(d.lines()->model()->rowCount(), 0) << d.where().toStdString();
    ASSERT_TRUE(d.close());

    // ---- the money received from the customer ----------------------------------------------
    d.open(QStringLiteral("财务管理(&F)"), QStringLiteral("收款单管理"));
    d.click(QStringLiteral("新增"));
    // A receipt carries the number the clerk gives it.
    d.typeCell(d.lines(), 0, QStringLiteral("BillNO"), QStringLiteral("SK0001"));
    d.typeCell(d.lines(), 0, QStringLiteral("Customer"), QStringLiteral("华南鞋业"));
    // 120 pairs at the product's price of 120 make 14400. The amount is typed by hand; the window
    // is not asked to work it out.
    d.typeCell(d.lines(), 0, QStringLiteral("FactMoney"), QStringLiteral("14400"));
    d.click(QStringLiteral("保存"));
    // The row was given the customer's name only, so finding it under CustomerNO 1 shows that the
    // window looked up the number of the customer saved at the start.
    ASSERT_EQ(count(d, "SELECT SUM(FactMoney) FROM Receive WHERE CustomerNO = 1 AND BillNO = 'SK0001'"), 14400)
        << d.where().toStdString();
    d.expect(QStringLiteral("真的要审核吗"), QStringLiteral("OK"));
    d.click(QStringLiteral("审核"));
    ASSERT_EQ(count(d, "SELECT COUNT(*) FROM Receive WHERE State = 1"), 1) << d.where().toStdString();
    ASSERT_TRUE(d.close());
}
