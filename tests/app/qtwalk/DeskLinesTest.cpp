// Lines of bills at the desk, through the real main window and the real
// dialogs and keys: a line typed by hand into a purchase order stays with
// its order, and the quota pick of an issue (启用物料定额) opens its picker
// and ties the issued line to the requirement line it serves; text typed
// into a material cell that names no material leaves the line as it was; a
// picked line keeps its source's model. What each test writes into the database
// directly is what its windows need beforehand.

#include "Desktop.h"

#include "core/DataModule.h"
#include "framework/ui/DBGrid.h"
#include "framework/ui/DatasetModel.h"
#include "core/ui/Main.h"
#include "framework/Base2.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableView>
#include <QTest>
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

// Clicks the cell, opens its editor, types keys over what it holds (none:
// the cell emptied) and leaves it with Tab, as a clerk does.
void typeAndTab(qtwalk::Desktop& d, framework::DBGrid* g, int row, const QString& field, const QString& keys)
{
    // A box or picker just closed hands the activation back to the main
    // window, as the window system does.
    if (!QApplication::activeWindow()) {
        d.main().activateWindow();
        QApplication::processEvents();
    }
    d.clickCell(g, row, field);
    d.step(QStringLiteral("type \"%1\" into %2 of row %3, Tab").arg(keys, field).arg(row + 1));
    QTableView* v = g->view();
    v->setFocus();
    QTest::keyClick(v, Qt::Key_F2);
    QApplication::processEvents();
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr) << d.where().toStdString() << ": the cell opens no text editor";
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    if (keys.isEmpty())
        QTest::keyClick(editor, Qt::Key_Delete);
    else
        QTest::keyClicks(editor, keys);
    QTest::keyClick(editor, Qt::Key_Tab);
    QApplication::processEvents();
}

// Ctrl+S where the keys are.
void pressCtrlS(qtwalk::Desktop& d)
{
    d.step(QStringLiteral("Ctrl+S"));
    if (!QApplication::activeWindow()) {
        d.main().activateWindow();
        QApplication::processEvents();
    }
    QWidget* keys = QApplication::focusWidget();
    ASSERT_NE(keys, nullptr) << d.where().toStdString() << ": no widget holds the keys";
    QTest::keyClick(keys, Qt::Key_S, Qt::ControlModifier);
    QApplication::processEvents();
}

// The materials M001 鞋面皮 and M002 里皮, and a requirement bill XQ1 of
// production order SC-1 (audited when told) with one line of M001:
// 2 米 a pair for 27 pairs, 54 米.
void seedRequirementOfM001(qtwalk::Desktop& d, int state)
{
    db::Connection& c = d.db().conn();
    c.exec(QStringLiteral("INSERT INTO Goods (GoodsNO, GoodsNO_BM, GoodsName, Unit, CostPrice, Recoll) VALUES "
                          "(1, 'M001', '鞋面皮', '米', 3, 'XMP'), (2, 'M002', '里皮', '米', 2, 'LP')"));
    c.exec(QStringLiteral("INSERT INTO MaterielRequirement_Master (ListNO, BillNO, BillType, State, SaleOrder, ProductNO, P_Qty, "
                          "IsUseSize, Create_Date) VALUES ('XQ1', 'XQ1', '订单物料需求', :s, 'SC-1', 'A100', '27', 0, :d)"),
           { { QStringLiteral("s"), state }, { QStringLiteral("d"), d.dm().clk().now() } });
    c.exec(QStringLiteral("INSERT INTO MaterielRequirement_Item (ListNO, GoodsNO, GoodsNO_BM, GoodsName, Unit, B_Qty, P_Qty, Qty, "
                          "SaleOrder, ProductNO) VALUES ('XQ1', 1, 'M001', '鞋面皮', '米', 2, 27, 54, 'SC-1', 'A100')"));
}

QString materialOf(qtwalk::Desktop& d, framework::DBGrid* g)
{
    return QStringList{ d.cell(g, 0, QStringLiteral("GoodsNO_BM")), d.cell(g, 0, QStringLiteral("GoodsName")),
                        d.cell(g, 0, QStringLiteral("Unit")) }
        .join(QLatin1Char(' '));
}

} // namespace

// 物料需求分析, 修改 on the stored line of M001: text typed into 物料编号 or
// 物料名称 that names no material, or a part of a code whose picker the
// clerk closes, leaves the line with M001 and says why; a code typed whole
// takes its material. A cell emptied leaves the line without a material,
// which Ctrl+S refuses; the line stays stored as it was.
TEST(DeskLines, TextThatNamesNoMaterialLeavesTheRequirementLineAsItWas)
{
    qtwalk::Desktop d;
    seedRequirementOfM001(d, 0);
    d.open(QStringLiteral("采购管理(&S)"), QStringLiteral("物料需求分析"));
    d.click(QStringLiteral("修改"));
    framework::DBGrid* g = d.lines();
    ASSERT_EQ(materialOf(d, g), QStringLiteral("M001 鞋面皮 米")) << d.where().toStdString();

    struct Typed {
        const char* field;
        const char* keys;
        const char* box;     // the message shown, or
        const char* picker;  // the picker opened (and closed)
        const char* line;    // the line's material after Tab
    };
    const Typed typed[] = {
        { "GoodsName", "zz", "输入的物料名称不存在，请重新输入！", nullptr, "M001 鞋面皮 米" },
        { "GoodsNO_BM", "zz", "输入的物料编号不存在，请重新输入！", nullptr, "M001 鞋面皮 米" },
        { "GoodsNO_BM", "2", nullptr, "物料资料", "M001 鞋面皮 米" },
        { "GoodsNO_BM", "M002", nullptr, nullptr, "M002 里皮 米" },
        { "GoodsName", "zz", "输入的物料名称不存在，请重新输入！", nullptr, "M002 里皮 米" },
        { "GoodsNO_BM", "M001", nullptr, nullptr, "M001 鞋面皮 米" },
    };
    for (const Typed& t : typed) {
        SCOPED_TRACE(QStringLiteral("%1 typed into %2").arg(QLatin1String(t.keys), QLatin1String(t.field)).toStdString());
        bool pickerShown = false;
        if (t.box)
            d.expect(QString::fromUtf8(t.box));
        if (t.picker)
            d.expectDialog(QString::fromUtf8(t.picker), [&](QDialog& p) {
                pickerShown = true;
                p.reject();
            });
        typeAndTab(d, g, 0, QLatin1String(t.field), QLatin1String(t.keys));
        d.expectNothingPending();
        EXPECT_EQ(pickerShown, t.picker != nullptr);
        EXPECT_EQ(materialOf(d, g), QString::fromUtf8(t.line)) << d.where().toStdString();
    }
    pressCtrlS(d);
    d.expectNothingPending();
    EXPECT_EQ(count(d, QStringLiteral("SELECT COUNT(*) FROM MaterielRequirement_Item WHERE GoodsNO = 1 AND GoodsNO_BM = 'M001'"
                                      " AND GoodsName = '鞋面皮' AND Qty = 54")),
              1)
        << d.where().toStdString();

    d.click(QStringLiteral("修改"));
    typeAndTab(d, g, 0, QStringLiteral("GoodsName"), QString());
    EXPECT_EQ(materialOf(d, g), QStringLiteral("  ")) << "an emptied cell leaves the line without a material";
    d.expect(QStringLiteral("[物料名称]不能为空，请先输入！"));
    pressCtrlS(d);
    d.expectNothingPending();
    EXPECT_EQ(count(d, QStringLiteral("SELECT COUNT(*) FROM MaterielRequirement_Item WHERE GoodsNO = 1 AND Qty = 54")), 1)
        << "the line stays stored with its material";
    EXPECT_EQ(count(d, QStringLiteral("SELECT COUNT(*) FROM MaterielRequirement_Item")), 1);
    d.expect(QStringLiteral("是否保存"), QStringLiteral("否"));
    d.close();
}

// A requirement whose line a save before stored without its material is
// not audited.
TEST(DeskLines, ARequirementLineWithoutItsMaterialIsNotAudited)
{
    qtwalk::Desktop d;
    seedRequirementOfM001(d, 0);
    d.db().conn().exec(QStringLiteral("UPDATE MaterielRequirement_Item SET GoodsNO = 0, GoodsNO_BM = NULL, GoodsName = NULL"));
    d.open(QStringLiteral("采购管理(&S)"), QStringLiteral("物料需求分析"));
    d.expect(QStringLiteral("真的要审核"), QStringLiteral("OK"));
    d.expect(QStringLiteral("[物料名称]不能为空，请先输入！"));
    d.click(QStringLiteral("审核"));
    d.expectNothingPending();
    EXPECT_EQ(count(d, QStringLiteral("SELECT State FROM MaterielRequirement_Master")), 0);
}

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

namespace {

// The sales data (华南鞋业, A100 女鞋 at 120), a finished-goods depot 02,
// an audited order D1 of 10 pairs of A100 and an audited production order
// SC-1 of 10 pairs of it, each line naming the product.
void seedOrderAndProductionOfA100(qtwalk::Desktop& d)
{
    d.seedSales();
    db::Connection& c = d.db().conn();
    const QVariant product = c.scalar(QStringLiteral("SELECT ID FROM Product WHERE ProductNO = 'A100'"));
    const db::Params p = { { QStringLiteral("d"), d.dm().clk().now().addDays(-1) }, { QStringLiteral("p"), product } };
    c.exec(QStringLiteral("INSERT INTO Depot (DepotNO, Depot, DepotType) VALUES ('02', '成品仓库', '成品仓库')"));
    c.exec(QStringLiteral("INSERT INTO Order_Master (ListNO, BillNO, State, CustomerNO, Customer, PlaceNO, Place, IsUseSize, Create_Date)"
                          " VALUES ('O1', 'D1', 1, 1, '华南鞋业', 1, '华南鞋业', 0, :d)"),
           p);
    c.exec(QStringLiteral("INSERT INTO Order_Item (ListNO, P_ID, ProductNO, Type, Unit, Qty, Price) VALUES ('O1', :p, 'A100', '女鞋', '双', 10, 120)"),
           p);
    c.exec(QStringLiteral("INSERT INTO Make_Master (ListNO, BillNO, BillType, State, IsUseSize, Create_Date) VALUES ('M1', 'SC-1', 'A', 1, 0, :d)"),
           p);
    c.exec(QStringLiteral("INSERT INTO Make_Item (ListNO, Customer, P_ID, ProductNO, Type, Unit, Qty) VALUES ('M1', '华南鞋业', :p, 'A100', '女鞋', '双', 10)"),
           p);
}

// Where the prints of a test go for a person to look at: the screenshot
// folder, a file per back end.
QString printFile(const QString& name)
{
    QString dir = qEnvironmentVariable("ERP_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = QDir::current().absoluteFilePath(QStringLiteral("screenshots"));
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name + QLatin1Char('-') + qEnvironmentVariable("ERP_TEST_DB") + QStringLiteral(".pdf");
}

} // namespace

// A line picked from its source keeps the source's model: "XYZ9" typed over
// its 型号 goes back to A100 with a word, and Ctrl+S stores A100; a model
// put into the line past the cell (as a window's own code could) is refused
// by the save, which is the real check. On the delivery note after
// 选取订单明细.
TEST(DeskLines, APickedLineKeepsTheModelOfItsSource)
{
    struct Bill {
        const char* menu;
        const char* item;
        const char* picker;
        const char* pick;
        const char* source;   // the source bill as the messages name it
        const char* table;
        const char* shot;
    };
    const Bill bills[] = {
        { "销售管理(&S)", "销售发货管理", "选取订单未发明细", "选取订单明细...", "订单", "Sale_Item", "delivery" },
    };
    for (const Bill& b : bills) {
        SCOPED_TRACE(b.item);
        qtwalk::Desktop d;
        seedOrderAndProductionOfA100(d);
        d.open(QString::fromUtf8(b.menu), QString::fromUtf8(b.item));
        d.click(QStringLiteral("新建"));
        if (QWidget* depot = d.editor(QStringLiteral("仓库名称")); depot && depot->isVisible())
            d.choose(QStringLiteral("仓库名称"), QStringLiteral("02"));
        d.expectDialog(QString::fromUtf8(b.picker),
                       [](QDialog& p) { qtwalk::Desktop::tickRows(p, QStringLiteral("ProductNO"), { QStringLiteral("A100") }); });
        d.click(QString::fromUtf8(b.pick));
        framework::DBGrid* g = d.lines();
        ASSERT_EQ(d.cell(g, 0, QStringLiteral("ProductNO")), QStringLiteral("A100")) << d.where().toStdString();

        const QString source = QString::fromUtf8(b.source);
        d.expect(QStringLiteral("选取的%1明细行不能修改[型号]！").arg(source));
        typeAndTab(d, g, 0, QStringLiteral("ProductNO"), QStringLiteral("XYZ9"));
        d.expectNothingPending();
        EXPECT_EQ(d.cell(g, 0, QStringLiteral("ProductNO")), QStringLiteral("A100")) << d.where().toStdString();
        d.screenshotOf(*d.window(), QStringLiteral("%1-model-typed-over").arg(QLatin1String(b.shot)));

        // Past the cell: the save refuses, nothing is written.
        auto* form = d.form<framework::TfrmBase2>();
        ASSERT_NE(form, nullptr);
        form->AdoItem.edit();
        form->AdoItem.setValuesQuietly({ { form->AdoItem.fieldIndex(QStringLiteral("ProductNO")), QStringLiteral("XYZ9") } });
        d.expect(QStringLiteral("选取的%1明细行不能修改[型号]：“XYZ9”应为“A100”").arg(source));
        pressCtrlS(d);
        d.expectNothingPending();
        EXPECT_EQ(count(d, QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(b.table))), 0) << d.where().toStdString();
        form->AdoItem.edit();
        form->AdoItem.setValuesQuietly({ { form->AdoItem.fieldIndex(QStringLiteral("ProductNO")), QStringLiteral("A100") } });

        pressCtrlS(d);
        d.expectNothingPending();
        EXPECT_EQ(count(d, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ProductNO = 'A100' AND P_ID = "
                                          "(SELECT ID FROM Product WHERE ProductNO = 'A100')")
                               .arg(QLatin1String(b.table))),
                  1)
            << d.where().toStdString();
        EXPECT_EQ(count(d, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ProductNO <> 'A100'").arg(QLatin1String(b.table))), 0);
        if (QString::fromUtf8(b.shot) == QLatin1String("delivery"))
            d.exportBillPdf(printFile(QStringLiteral("delivery-note")));
    }
}

// 采购订单管理: the supplier chosen, then 选取物料需求明细 of one audited
// requirement line of M001, ticked by a double-click. A line that proposes no
// supplier leaves the one chosen; one that proposes another asks: 否 keeps
// the chosen one, 是 takes the proposed. Ctrl+S stores the supplier shown.
TEST(DeskLines, APickFillsOnlyTheSupplierItBrings)
{
    struct Case {
        const char* proposed;   // the requirement line's supplier, or none
        const char* answer;     // to the question whether the proposed one is taken, or none asked
        const char* kept;       // the supplier after the pick and in the stored order
        int keptNO;
    };
    const Case cases[] = {
        { nullptr, nullptr, "供应商甲", 1 },
        { "供应商乙", "否", "供应商甲", 1 },
        { "供应商乙", "是", "供应商乙", 2 },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.proposed ? k.proposed : "no supplier proposed") + ", " + (k.answer ? k.answer : "not asked"));
        qtwalk::Desktop d;
        seedMaterials(d);
        seedRequirementOfM001(d, 1);
        db::Connection& c = d.db().conn();
        c.exec(QStringLiteral("INSERT INTO Providers (ProviderNO, ProviderName, Recoll, State) VALUES (2, '供应商乙', 'GYSY', 0)"));
        if (k.proposed)
            c.exec(QStringLiteral("UPDATE MaterielRequirement_Item SET ProviderNO = 2, ProviderName = :p WHERE ListNO = 'XQ1'"),
                   { { QStringLiteral("p"), QString::fromUtf8(k.proposed) } });
        d.open(QStringLiteral("采购管理(&S)"), QStringLiteral("采购订单管理"));
        d.click(QStringLiteral("新建"));
        d.type(QStringLiteral("供应商"), QStringLiteral("供应商甲"));
        d.expectDialog(QStringLiteral("选取物料需求明细"),
                       [](QDialog& p) { qtwalk::Desktop::tickRows(p, QStringLiteral("GoodsNO_BM"), { QStringLiteral("M001") }); });
        if (k.answer)
            d.expect(QStringLiteral("本单的供应商是“供应商甲”，选取的物料需求明细的供应商是“供应商乙”。\n是否改用“供应商乙”？"),
                     QString::fromUtf8(k.answer));
        d.click(QStringLiteral("选取物料需求明细..."));
        d.expectNothingPending();
        ASSERT_EQ(d.cell(d.lines(), 0, QStringLiteral("GoodsNO_BM")), QStringLiteral("M001")) << d.where().toStdString();
        auto* supplier = qobject_cast<QLineEdit*>(d.editor(QStringLiteral("供应商")));
        ASSERT_NE(supplier, nullptr);
        EXPECT_EQ(supplier->text(), QString::fromUtf8(k.kept)) << d.where().toStdString();
        pressCtrlS(d);
        d.expectNothingPending();
        EXPECT_EQ(count(d, QStringLiteral("SELECT COUNT(*) FROM StockPlanning_Master WHERE ProviderNO = %1 AND ProviderName = '%2'")
                               .arg(k.keptNO)
                               .arg(QString::fromUtf8(k.kept))),
                  1)
            << d.where().toStdString();
        EXPECT_EQ(count(d, QStringLiteral("SELECT COUNT(*) FROM StockPlanning_Item WHERE GoodsNO = 1")), 1) << d.where().toStdString();
    }
}
