// The delivery note driven as a user would: picks through the order pickers,
// the checks of 保存 in their order, the spreading of totals over the open
// order lines with Sale_Detail rebuilt at every save, the numbering per sale
// type, audit, settled lines, and the stock-out note's separate book.

#include "db/IniFile.h"
#include "fixtures/SalesDb.h"
#include "framework/GetBase1.h"
#include "sales/Delivery.h"
#include "sales/GetOrder.h"

#include <limits>
#include <memory>

using testsupport::OrderLineRow;

namespace {

class DeliveryTest : public testsupport::SalesTest {
protected:
    template <class Form = sales::TfrmSale>
    Form& openNote()
    {
        form = std::make_unique<Form>(dm());
        form->open();
        return static_cast<Form&>(*form);
    }

    // A new note through 新建 (the customer as picks bring it).
    void newNote()
    {
        ASSERT_TRUE(form->runTool(QStringLiteral("bbAddList")));
        form->AdoMaster.setValue(QStringLiteral("IsUseSize"), 0);
        // The first note of a series has no number to continue.
        if (form->AdoMaster.asString(QStringLiteral("BillNO")).isEmpty())
            form->AdoMaster.setValue(QStringLiteral("BillNO"), QStringLiteral("F%1").arg(++notes));
    }
    int notes = 0;

    // Plays the picker: queries and ticks the rows whose key is in keys
    // (ProductID for line pickers, ProductNO for the summary picker).
    void expectPick(const QString& keyField, const QVariantList& keys)
    {
        prompter.expectDialog(QStringLiteral("GetBase1"), [keyField, keys](core::DialogForm& f) {
            auto& p = dynamic_cast<framework::TfrmGetBase1&>(f);
            p.setFilterText(QLatin1String(sales::TfrmGetOrder::DateBox), QStringLiteral("0"));   // every order date
            p.find();
            for (p.AdoGetData.first(); !p.AdoGetData.eof(); p.AdoGetData.next())
                if (keys.contains(p.AdoGetData.value(keyField)))
                    p.DBGridEh1DblClick();
            return true;
        });
    }
    void pick(const char* action, const QString& keyField, const QVariantList& keys)
    {
        expectPick(keyField, keys);
        ASSERT_TRUE(form->runTool(QLatin1String(action)));
    }
    void save() { ASSERT_TRUE(form->runTool(QStringLiteral("bbSave"))); }

    // The Sale_Detail rows of a note: ProductID -> Qty.
    QMap<int, double> detail(const QString& listNO, const QString& table = QStringLiteral("Sale_Detail"))
    {
        QMap<int, double> out;
        for (const auto& r : conn().rows(QStringLiteral("SELECT ProductID AS p, Qty AS q FROM %1 WHERE ListNO = :l").arg(table),
                                         { { "l", listNO } }))
            out[r.value("p").toInt()] += r.value("q").toDouble();
        return out;
    }
    QString listNO() { return form->AdoMaster.asString(QStringLiteral("ListNO")); }

    // Order of three lines 100, 40, 50 for customer 1; 10 of line 1 cancelled.
    void threeLines()
    {
        o = insertOrder("L1", "D240305-001", 1, { { "A100", 100, 5 }, { "A100", 40, 5 }, { "A100", 50, 5 } });
        conn().exec("INSERT INTO OrderRepeal (ProductID, Qty) VALUES (:p, 10)", { { "p", o[0] } });
    }

    std::unique_ptr<sales::TfrmSale> form;
    QList<int> o;
};

TEST_F(DeliveryTest, TotalsSpreadOverWhatOrderLinesStillHaveOpen)
{
    threeLines();
    // One-to-one: 30 of line 2.
    openNote();
    newNote();
    pick("bbGetMX", "ProductID", { o[1] });
    ASSERT_EQ(form->AdoItem.recordCount(), 1);
    EXPECT_EQ(form->AdoItem.asInt("ProductID"), o[1]);
    EXPECT_EQ(form->AdoItem.asString("Order_BillNO"), QStringLiteral("D240305-001"));
    EXPECT_EQ(form->AdoMaster.asString("Customer"), QStringLiteral("华南鞋业"));
    form->AdoItem.edit();
    form->AdoItem.setValue("Qty", 30);
    save();
    const QString n1 = listNO();
    EXPECT_EQ(detail(n1), (QMap<int, double>{ { o[1], 30 } }));

    // A second note picks the total (150 open) before a third is saved.
    auto late = std::make_unique<sales::TfrmSale>(dm());
    late->open();
    ASSERT_TRUE(late->runTool("bbAddList"));
    late->AdoMaster.setValue("IsUseSize", 0);
    late->AdoMaster.setValue("BillNO", "LATE");
    expectPick("ProductNO", { "A100" });
    ASSERT_TRUE(late->runTool("bbGetHZ"));
    ASSERT_EQ(late->AdoItem.recordCount(), 1);
    EXPECT_DOUBLE_EQ(late->AdoItem.asFloat("Qty"), 150);
    EXPECT_EQ(late->AdoItem.asString("WhereSQL"),
              QStringLiteral(" WHERE a.ProductID IN (%1,%2,%3)").arg(o[0]).arg(o[1]).arg(o[2]));

    // The summary line of 160: 90, 10 and the rest (50 + 10) on the newest.
    newNote();
    pick("bbGetHZ", "ProductNO", { "A100" });
    form->AdoItem.edit();
    form->AdoItem.setValue("Qty", 160);
    save();
    EXPECT_EQ(detail(listNO()), (QMap<int, double>{ { o[0], 90 }, { o[1], 10 }, { o[2], 60 } }));

    // Nothing is open any more when the earlier pick is saved.
    ASSERT_TRUE(late->runTool("bbSave"));
    EXPECT_TRUE(detail(late->AdoMaster.asString("ListNO")).isEmpty());
    EXPECT_TRUE(late->AdoItem.isNull("DetailNO1"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM Sale_Item WHERE ListNO = :l", { { "l", late->AdoMaster.asString("ListNO") } }), 1);

    // The stock-out book is untouched: its pickers still offer 90, 40, 50.
    sales::TfrmGetOrder_A out(dm());
    out.setFilterText(QLatin1String(sales::TfrmGetOrder::DateBox), QStringLiteral("0"));
    out.find();
    QList<double> open;
    for (out.AdoGetData.first(); !out.AdoGetData.eof(); out.AdoGetData.next())
        open << out.AdoGetData.asFloat("SQty");
    EXPECT_EQ(open, (QList<double>{ 90, 40, 50 }));
}

// An order line whose stored price is no finite number (left by an older
// program): its group cannot be told in a statement, so the pick is refused
// with a message and adds no line.
TEST_F(DeliveryTest, APickedPriceThatIsNoNumberAddsNoLine)
{
    o = insertOrder("L1", "D240305-001", 1, { { "A100", 100, 5 } });
    conn().exec("UPDATE Order_Item SET Price = :p WHERE ProductID = :id",
                { { "p", std::numeric_limits<double>::infinity() }, { "id", o[0] } });
    openNote();
    newNote();
    expectPick("ProductNO", { "A100" });
    prompter.expectMessage(QStringLiteral("不是有效的数字"));
    form->runTool(QStringLiteral("bbGetHZ"));
    EXPECT_EQ(form->AdoItem.recordCount(), 0);
}

TEST_F(DeliveryTest, ASecondSaveRenumbersAndRebuildsTheDetailRows)
{
    threeLines();
    openNote();
    newNote();
    pick("bbGetMX", "ProductID", { o[0], o[2] });
    save();
    const QString n = listNO();
    EXPECT_EQ(count("SELECT MAX(DetailNO1) FROM Sale_Detail WHERE ListNO = :l", { { "l", n } }), 2);
    ASSERT_TRUE(form->runTool("bbEdit"));
    form->AdoItem.first();
    form->AdoItem.edit();
    form->AdoItem.setValue("Qty", 12);
    form->AdoItem.post();
    save();
    // Above the highest number already held; the rows mirror the last save.
    EXPECT_EQ(count("SELECT MIN(DetailNO1) FROM Sale_Detail WHERE ListNO = :l", { { "l", n } }), 3);
    EXPECT_EQ(detail(n), (QMap<int, double>{ { o[0], 12 }, { o[2], 50 } }));
    EXPECT_EQ(count("SELECT COUNT(*) FROM Sale_Item i JOIN Sale_Detail d ON d.ListNO = i.ListNO AND d.DetailNO1 = i.DetailNO1"
                    " WHERE i.ListNO = :l", { { "l", n } }),
              2);
}

TEST_F(DeliveryTest, SaveChecksRunInOrderAndStopWithNothingWritten)
{
    threeLines();
    openNote();
    ASSERT_TRUE(form->runTool(QStringLiteral("bbAddList")));
    EXPECT_EQ(form->AdoMaster.asString("BillNO"), QString());   // nothing to continue
    prompter.expectMessage("[发货单号]不能为空，请先输入！");
    save();
    form->AdoMaster.setValue("BillNO", "F1");
    prompter.expectMessage("[客户名称]不能为空，请先输入！");
    save();
    pick("bbGetMX", "ProductID", { o[1] });
    // A line of another customer's order: No ends the save.
    form->AdoMaster.setValue("Customer", "北方贸易");
    prompter.expectMessage("第1行订单中的客户名称是“华南鞋业”，与发货单中的不一致，是否继续发货？", core::No);
    save();
    EXPECT_EQ(count("SELECT COUNT(*) FROM Sale_Master"), 0);
    form->AdoMaster.setValue("Customer", "华南鞋业");
    // A line typed in with no product, then one whose quantity is 0.
    ASSERT_TRUE(form->runTool("bbAdd"));
    form->AdoItem.setValue("Unit", "双");
    prompter.expectMessage("[型号]不能为空，请先输入！");
    save();
    form->AdoItem.last();
    form->AdoItem.edit();
    form->AdoItem.setValue("ProductNO", "A100");
    form->AdoItem.setValue("Type", "男鞋");
    prompter.expectMessage("[数量]不能为零，请先输入！");
    save();
    form->AdoItem.remove();
    // Production limit: the order line never went into production.
    dm().sys.MustMade = true;
    prompter.expectMessage("该型号投产未发数只有0，发货不允许超过此数量！");
    save();
    insertUse("Make_Detail", o[1], 45, {}, "M1");
    dm().sys.ControlSaleQty = true;
    form->AdoItem.first();
    form->AdoItem.edit();
    form->AdoItem.setValue("Qty", 41);
    prompter.expectMessage("订单未发数只有40，不允许超出订单数量进行发货！");
    save();
    EXPECT_EQ(count("SELECT COUNT(*) FROM Sale_Master"), 0);
    form->AdoItem.edit();
    form->AdoItem.setValue("Qty", 40);
    save();
    EXPECT_EQ(count("SELECT COUNT(*) FROM Sale_Master"), 1);
    EXPECT_EQ(detail(listNO()), (QMap<int, double>{ { o[1], 40 } }));
}

TEST_F(DeliveryTest, HandAddedLinesAreRefusedWithMustOrderAndClosingWithYesSaves)
{
    threeLines();
    dm().sys.isMustOrder = true;
    openNote();
    newNote();
    form->runTool("bbAdd");
    EXPECT_EQ(form->AdoItem.recordCount(), 0);
    pick("bbGetMX", "ProductID", { o[2] });
    EXPECT_EQ(form->AdoItem.recordCount(), 1);
    prompter.expectMessage(QStringLiteral("是否保存"), core::Yes);
    EXPECT_TRUE(form->closeWindow());
    EXPECT_EQ(detail(conn().scalar("SELECT ListNO FROM Sale_Master").toString()), (QMap<int, double>{ { o[2], 50 } }));
}

TEST_F(DeliveryTest, NumbersRunByDayOverAllTypesOrPerWorkstationSaleType)
{
    conn().exec("INSERT INTO Sale_Master (ListNO, BillNO, SaleType) VALUES ('A1', '20240305-004', '外销'),"
                " ('A2', 'N-0007', '内销'), ('A3', 'W-0020', '外销')");
    dm().sys.isAutoAddBillNoByDate = true;
    openNote();
    newNote();
    EXPECT_EQ(form->AdoMaster.asString("BillNO"), QStringLiteral("20240305-005"));
    form->runTool("bbCancel");

    dm().sys.isAutoAddBillNoByDate = false;
    db::IniFile(dm().AppPath + QStringLiteral("Setting.INI")).writeString("USER SETTING", "SaleType", "内销");
    openNote();
    newNote();
    EXPECT_EQ(form->AdoMaster.asString("SaleType"), QStringLiteral("内销"));
    EXPECT_EQ(form->AdoMaster.asString("BillNO"), QStringLiteral("N-0008"));
    // The same number as another type's note is this type's own.
    form->AdoMaster.setValue("BillNO", "W-0020");
    form->AdoMaster.setValue("Customer", "华南鞋业");
    threeLines();
    pick("bbGetMX", "ProductID", { o[0] });
    save();
    EXPECT_EQ(count("SELECT COUNT(*) FROM Sale_Master WHERE BillNO = 'W-0020'"), 2);
    newNote();
    form->AdoMaster.setValue("BillNO", "W-0020");
    pick("bbGetMX", "ProductID", { o[1] });
    prompter.expectMessage("单据编号必须唯一");
    save();
    EXPECT_EQ(count("SELECT COUNT(*) FROM Sale_Master WHERE BillNO = 'W-0020'"), 2);
}

TEST_F(DeliveryTest, AuditFillsThePriceAndSettledLinesPinTheNote)
{
    threeLines();
    openNote();
    newNote();
    pick("bbGetMX", "ProductID", { o[0], o[1] });
    save();
    const QString n = listNO();
    prompter.expectMessage("真的要审核", core::Ok);
    ASSERT_TRUE(form->runTool("bbCheckup"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM Sale_Item WHERE ListNO = :l AND FactPrice = 5", { { "l", n } }), 2);
    db.clock.set(db.clock.now().addSecs(60));
    prompter.expectMessage("真的要反审", core::Ok);
    ASSERT_TRUE(form->runTool("bbReCheckup"));
    conn().exec("INSERT INTO Sale_JS (SaleID, Qty) SELECT MIN(ID), 1 FROM Sale_Item");
    ASSERT_TRUE(form->runTool("bbEdit"));
    form->AdoItem.first();
    prompter.expectMessage("此记录已经结算，不能删除此条发货记录！");
    form->runTool("bbDel");
    EXPECT_EQ(form->AdoItem.recordCount(), 2);
    form->runTool("bbCancel");
    prompter.expectMessage("此记录已经结算，不能删除此条发货记录！");
    form->runTool("bbAlldel");
    EXPECT_EQ(count("SELECT COUNT(*) FROM Sale_Detail WHERE ListNO = :l", { { "l", n } }), 2);
}

TEST_F(DeliveryTest, TheStockOutNoteKeepsItsOwnBook)
{
    threeLines();
    insertUse("Sale_Detail", o[0], 90, {}, "S0");
    openNote<sales::TfrmSaleOut>();
    newNote();
    pick("bbGetMX", "ProductID", { o[0] });
    ASSERT_EQ(form->AdoItem.recordCount(), 1);
    EXPECT_DOUBLE_EQ(form->AdoItem.asFloat("Qty"), 90);
    save();
    EXPECT_EQ(detail(listNO(), "SaleOut_Detail"), (QMap<int, double>{ { o[0], 90 } }));
    EXPECT_EQ(count("SELECT COUNT(*) FROM Sale_Detail"), 1);
}

} // namespace
