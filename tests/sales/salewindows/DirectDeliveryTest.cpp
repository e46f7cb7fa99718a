// The direct delivery note as a clerk of the simple edition uses it: the
// customer with contact data, lines priced by weight, discount and amount
// received, its own save checks, the audit marking the bill settled, the
// address kept editable, and settled lines pinning the bill.

#include "SaleWindowsFixture.h"
#include "sales/SaleCK.h"

#include <memory>

namespace {

class DirectDeliveryTest : public testsupport::SaleWindowsTest {
protected:
    void SetUp() override
    {
        SaleWindowsTest::SetUp();
        conn().exec("UPDATE Customers SET Addr = '广州市白云区', Linkman = '陈生', MovePhone = '13800000000', Phone1 = '020-1'"
                    " WHERE CustomerNO = 1");
        dm().sys.isUseWeight = true;
        dm().sys.iRebateType = 1;
    }
    sales::TfrmSaleCK& openBill()
    {
        form = std::make_unique<sales::TfrmSaleCK>(dm());
        form->open();
        return *form;
    }
    void newBill()
    {
        ASSERT_TRUE(form->runTool("bbAddList"));
        form->AdoMaster.setValue("IsUseSize", 0);
        if (form->AdoMaster.asString("BillNO").isEmpty())
            form->AdoMaster.setValue("BillNO", "Z1");
    }
    void addLine(const char* product, const QVariant& qty, const QVariant& weight, const QVariant& price)
    {
        form->AdoItem.append();
        form->AdoItem.setValue("ProductNO", QString::fromUtf8(product));
        form->AdoItem.setValue("Unit", "双");
        form->AdoItem.setValue("Qty", qty);
        form->AdoItem.setValue("Weight", weight);
        form->AdoItem.setValue("Price", price);
        form->AdoItem.post();
    }
    void save() { ASSERT_TRUE(form->runTool("bbSave")); }
    QString listNO() { return form->AdoMaster.asString("ListNO"); }
    std::unique_ptr<sales::TfrmSaleCK> form;
};

TEST(DirectDeliveryAmounts, ByWeightWhenTheLineHasOneElseByQuantity)
{
    struct Case {
        QVariant qty, weight, price;
        bool byWeight;
        QVariant money;
    } cases[] = {
        { 3, 2, 5, true, 30.0 },          // 3 × 2 kg × 5
        { 3, {}, 5, true, 15.0 },         // no weight: by quantity
        { 3, 2, 5, false, 15.0 },         // switch off
        { {}, 2, 5, true, QVariant() },   // no quantity: no amount
        { 3, 2, {}, true, QVariant() },   // no price: no amount
    };
    for (const Case& c : cases)
        EXPECT_EQ(sales::DirectLineMoney(c.qty, c.weight, c.price, c.byWeight), c.money) << c.qty.toString().toStdString();
    // What a line brings in ignores the switch and counts empties as 0.
    EXPECT_DOUBLE_EQ(sales::DirectLineFactMoney(3, 2, 5, 4), 26);
    EXPECT_DOUBLE_EQ(sales::DirectLineFactMoney(3, {}, 5, {}), 15);
}

TEST_F(DirectDeliveryTest, CustomerBringsContactDataAndTheAmountsAnswerEachOther)
{
    openBill();
    newBill();
    EXPECT_DOUBLE_EQ(form->AdoMaster.asFloat("RebateTax"), 1);
    form->AdoMaster.setValue("Customer", "华南");
    EXPECT_EQ(form->AdoMaster.asInt("CustomerNO"), 1);
    EXPECT_EQ(form->AdoMaster.asString("Customer"), QStringLiteral("华南鞋业"));
    EXPECT_EQ(form->AdoMaster.asString("Addr"), QStringLiteral("广州市白云区"));
    EXPECT_EQ(form->AdoMaster.asString("Linkman"), QStringLiteral("陈生"));
    EXPECT_EQ(form->AdoMaster.asString("Area"), QStringLiteral("华南"));

    addLine("A100", 3, 2, 5);
    EXPECT_DOUBLE_EQ(form->AdoItem.asFloat("Money"), 30);
    EXPECT_DOUBLE_EQ(form->AdoItem.asFloat("Weights"), 6);
    addLine("B200", 1, QVariant(), 10);
    EXPECT_DOUBLE_EQ(form->AdoItem.asFloat("Money"), 10);
    EXPECT_DOUBLE_EQ(form->BillTotal(), 40);
    EXPECT_DOUBLE_EQ(form->AdoMaster.asFloat("FactMoney"), 40);

    // A discount above the total leaves a negative amount received, and the
    // other way round.
    form->AdoMaster.setValue("Rebate", 50);
    EXPECT_DOUBLE_EQ(form->AdoMaster.asFloat("FactMoney"), -10);
    form->AdoMaster.setValue("FactMoney", 45);
    EXPECT_DOUBLE_EQ(form->AdoMaster.asFloat("Rebate"), -5);
    EXPECT_EQ(form->AdoItem.recNo(), 1);   // the cursor went to the first line

    save();
    const QVariantMap bill = storedRow("Sale_Master", "ListNO", listNO());
    EXPECT_DOUBLE_EQ(bill.value("FactMoney").toDouble(), 45);
    EXPECT_DOUBLE_EQ(bill.value("Rebate").toDouble(), -5);
    EXPECT_EQ(bill.value("Addr").toString(), QStringLiteral("广州市白云区"));
    // The line keeps what it brings in (by weight whenever it has one).
    EXPECT_EQ(count("SELECT COUNT(*) FROM Sale_Item WHERE ListNO = :l AND FactMoney = 30", { { "l", listNO() } }), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Sale_Detail"), 0);
}

TEST_F(DirectDeliveryTest, SaveChecksRunInOrderAndStopWithNothingWritten)
{
    openBill();
    newBill();
    form->AdoMaster.setValue("BillNO", " ");
    prompter.expectMessage("[销售单号]不能为空，请先输入！");
    save();
    form->AdoMaster.setValue("BillNO", "Z9");
    prompter.expectMessage("[客户名称]不能为空，请先输入！");
    save();
    form->AdoMaster.setValue("Customer", "北方");
    addLine("A100", 2, QVariant(), 5);
    addLine("B200", 0, QVariant(), 5);
    prompter.expectMessage("[数量]不能为零，请先输入！");
    save();
    EXPECT_EQ(form->AdoItem.recNo(), 2);   // the failing line stays current
    EXPECT_EQ(count("SELECT COUNT(*) FROM Sale_Master"), 0);
    // A negative quantity is a return on the same bill.
    form->AdoItem.edit();
    form->AdoItem.setValue("Qty", -1);
    form->AdoItem.post();
    save();
    EXPECT_EQ(count("SELECT COUNT(*) FROM Sale_Item WHERE ListNO = :l", { { "l", listNO() } }), 2);
}

// A line's supplier typed into its cell: text that names none, or a finder
// closed, leaves the supplier the line took; 保存 stores what the line shows.
TEST_F(DirectDeliveryTest, SupplierTextThatNamesNoneLeavesTheLinesSupplier)
{
    insertProviders();
    openBill();
    newBill();
    form->AdoMaster.setValue("Customer", "华南");
    addLine("A100", 2, QVariant(), 5);
    form->AdoItem.setValue("ProviderName", "HTPG");
    expectSupplierCellTyping(form->AdoItem);
    save();
    EXPECT_EQ(conn().scalar("SELECT ProviderName FROM Sale_Item WHERE ListNO = :l", { { "l", listNO() } }).toString(),
              QStringLiteral("东方化工"));
}

TEST_F(DirectDeliveryTest, AuditSettlesTheBillAndTheAddressStaysEditable)
{
    dm().sys.isAutoAddBillNoByDate = true;
    openBill();
    newBill();
    EXPECT_EQ(form->AdoMaster.asString("BillNO"), QStringLiteral("20240305-001"));
    form->AdoMaster.setValue("Customer", "华南");
    addLine("A100", 3, 2, 5);
    save();
    const QString n = listNO();
    prompter.expectMessage("真的要审核", core::Ok);
    ASSERT_TRUE(form->runTool("bbCheckup"));
    QVariantMap bill = storedRow("Sale_Master", "ListNO", n);
    EXPECT_EQ(bill.value("State").toInt(), 1);
    EXPECT_EQ(bill.value("IsCheck").toInt(), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Sale_Item WHERE ListNO = :l AND FactPrice = 5", { { "l", n } }), 1);
    // The second bill of the day continues the series.
    ASSERT_TRUE(form->runTool("bbAddList"));
    EXPECT_EQ(form->AdoMaster.asString("BillNO"), QStringLiteral("20240305-002"));
    form->runTool("bbCancel");

    // The address of an audited bill is corrected and saved.
    ASSERT_TRUE(form->AdoMaster.locate("ListNO", n));
    form->AdoMaster.setValue("Addr", "深圳市宝安区");
    save();
    EXPECT_EQ(storedRow("Sale_Master", "ListNO", n).value("Addr").toString(), QStringLiteral("深圳市宝安区"));

    // Un-auditing leaves the bill settled.
    db.clock.set(db.clock.now().addSecs(60));
    prompter.expectMessage("真的要反审", core::Ok);
    ASSERT_TRUE(form->runTool("bbReCheckup"));
    bill = storedRow("Sale_Master", "ListNO", n);
    EXPECT_EQ(bill.value("State").toInt(), 0);
    EXPECT_EQ(bill.value("IsCheck").toInt(), 1);
}

TEST_F(DirectDeliveryTest, SettledLinesPinTheBillAndADeleteTakesTheAllocationRows)
{
    openBill();
    newBill();
    form->AdoMaster.setValue("Customer", "华南");
    addLine("A100", 3, 2, 5);
    addLine("B200", 1, 2, 5);
    save();
    const QString n = listNO();
    conn().exec("INSERT INTO Sale_JS (SaleID, Qty) SELECT MIN(ID), 1 FROM Sale_Item");
    ASSERT_TRUE(form->runTool("bbEdit"));
    form->AdoItem.first();
    prompter.expectMessage("此记录已经结算，不能删除此条发货记录！");
    form->runTool("bbDel");
    EXPECT_EQ(form->AdoItem.recordCount(), 2);
    form->runTool("bbCancel");
    prompter.expectMessage("此记录已经结算，不能删除此条发货记录！");
    form->runTool("bbAlldel");
    EXPECT_EQ(count("SELECT COUNT(*) FROM Sale_Item WHERE ListNO = :l", { { "l", n } }), 2);

    // Unsettled, the bill goes with the rows a delivery note allocated.
    conn().exec("DELETE FROM Sale_JS");
    insertUse("Sale_Detail", 7, 3, {}, n);
    prompter.expectMessage("真的要删除", core::Yes);
    ASSERT_TRUE(form->runTool("bbAlldel"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM Sale_Master WHERE ListNO = :l", { { "l", n } }), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Sale_Detail WHERE ListNO = :l", { { "l", n } }), 0);
}

} // namespace
