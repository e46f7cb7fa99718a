// The sales returns register: amounts, the columns a site switches on, the
// post checks, the remembered date, and the audit at a confirmed date.

#include "SaleWindowsFixture.h"
#include "framework/GetBase1.h"
#include "sales/ReSale.h"

#include <memory>

namespace {

class ReturnsTest : public testsupport::SaleWindowsTest {
protected:
    sales::TfrmReSale& openRegister()
    {
        form = std::make_unique<sales::TfrmReSale>(dm());
        form->open();
        return *form;
    }
    std::unique_ptr<sales::TfrmReSale> form;
};

TEST(ReturnAmounts, MoneyTakesTheSurchargeUsableMoneyDoesNot)
{
    EXPECT_EQ(sales::ReturnMoney(10, 5, 1), QVariant(60.0));
    EXPECT_EQ(sales::ReturnMoney(10, 5, {}), QVariant(50.0));
    EXPECT_FALSE(sales::ReturnMoney({}, 5, 1).isValid());
    EXPECT_EQ(sales::ReturnUsableMoney(2, 1, {}, 5), QVariant(15.0));
    EXPECT_FALSE(sales::ReturnUsableMoney(2, 1, 0, {}).isValid());
}

TEST_F(ReturnsTest, OnlyTheReturnedQuantityShowsUnlessTheSiteSwitchesColumnsOn)
{
    openRegister();
    db::Dataset& ds = form->AdoItem;
    EXPECT_TRUE(ds.field("Qty").visible);
    for (const char* f : { "bfQty", "bfQty1", "cfQty", "cfQty1", "cfQty2", "kfzrQty", "AddPrice", "kyMoney" }) {
        EXPECT_FALSE(ds.field(f).visible) << f;
        EXPECT_EQ(ds.field(f).tag, 1) << f;
    }
    EXPECT_EQ(ds.field("Money").displayWidth, 9);
    EXPECT_EQ(ds.field("bfQty").displayLabel, QStringLiteral("报废|泡疤点印缺"));

    conn().exec("INSERT INTO FieldConfig (TableName, FieldName, Visible) VALUES ('ReSale', 'cfQty', 1), ('ReSale', 'kyMoney', 1)");
    form.reset();
    openRegister();
    EXPECT_TRUE(form->AdoItem.field("cfQty").visible);
    EXPECT_TRUE(form->AdoItem.field("kyMoney").visible);
    EXPECT_FALSE(form->AdoItem.field("cfQty1").visible);
}

TEST_F(ReturnsTest, RowsNeedDateCustomerAndProductAndTakeTheLastDate)
{
    openRegister();
    ASSERT_TRUE(form->runTool("bbAdd"));
    db::Dataset& ds = form->AdoItem;
    ds.setValue("Customer", "无此客户");
    EXPECT_EQ(ds.asInt("CustomerNO"), 0);
    ds.setValue("ProductNO", "A100");
    // The row took the date of the window's opening and the user.
    EXPECT_EQ(ds.asDateTime("Create_Date"), db.clock.now());
    EXPECT_EQ(ds.asString("Creator"), dm().CurrentUserName);
    // The name typed was dropped: the refusal says where customers are made.
    prompter.expectMessage("[客户名称]不能为空，请先输入！\n“客户名称”只接受已建立的资料，输入的名称找不到时不会保留："
                           "请先在 基础信息 → 客户档案 中建立");
    EXPECT_THROW(ds.post(), db::Abort);

    ds.setValue("Customer", "北方");
    EXPECT_EQ(ds.asInt("CustomerNO"), 2);
    EXPECT_EQ(ds.asString("Place"), QStringLiteral("北方贸易"));
    ds.setValue("Create_Date", QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
    ds.setValue("Qty", 10);
    ds.setValue("Price", 5);
    ds.setValue("AddPrice", 1);
    ds.setValue("cfQty", 2);
    ds.setValue("cfQty1", 1);
    ds.post();
    EXPECT_DOUBLE_EQ(ds.asFloat("Money"), 60);
    EXPECT_DOUBLE_EQ(ds.asFloat("kyMoney"), 15);

    ds.append();
    ds.setValue("ProductNO", "B200");
    EXPECT_EQ(ds.asDateTime("Create_Date"), QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
    ds.setValue("Create_Date", QVariant());
    ds.setValue("CustomerNO", 1);
    EXPECT_EQ(ds.asString("Customer"), QStringLiteral("华南鞋业"));
    prompter.expectMessage("[日期]不能为空，请先输入！");
    EXPECT_THROW(ds.post(), db::Abort);
    ds.cancel();
    ASSERT_TRUE(form->runTool("bbSave"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM ReSale WHERE CustomerNO = 2 AND Qty = 10"), 1);
}

// A row's customer typed by name or number: text or a number that names
// none, or a finder closed, leaves the customer the row had - as read or
// taken since - an emptied name empties it, a customer found is taken;
// 保存 stores what the row shows.
TEST_F(ReturnsTest, CustomerTextThatNamesNoneLeavesTheRowsCustomer)
{
    conn().exec("INSERT INTO ReSale (Create_Date, CustomerNO, Customer, Place, ProductNO, Qty, State) "
                "VALUES (:d, 1, '华南鞋业', '华南鞋业', 'A100', 1, 0)",
                { { "d", "2024-03-05 00:00:00" } });
    openRegister();
    ASSERT_EQ(form->AdoItem.recordCount(), 1);
    const QStringList first{ "1", QStringLiteral("华南鞋业"), QStringLiteral("华南鞋业") };
    const QStringList second{ "2", QStringLiteral("北方贸易"), QStringLiteral("北方贸易") };
    const QStringList none{ "0", QString(), QString() };
    expectPartyTyping(form->AdoItem, { "CustomerNO", "Customer", "Place" },
                      { { "Customer", "zz", first },
                        { "Customer", "Y", first, "FindCustomers" },
                        { "CustomerNO", 99, first },
                        { "Customer", "", none },
                        { "Customer", "zz", none },
                        { "CustomerNO", 2, second },
                        { "CustomerNO", 99, second },
                        { "Customer", "zz", second } });
    form->AdoItem.post();
    ASSERT_TRUE(form->runTool("bbSave"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM ReSale WHERE CustomerNO = 2 AND Customer = '北方贸易' AND Place = '北方贸易'"), 1);
}

TEST_F(ReturnsTest, AuditMarksTheSelectedRowsAtTheConfirmedDate)
{
    for (int i = 0; i < 3; ++i)
        conn().exec("INSERT INTO ReSale (Create_Date, CustomerNO, Customer, ProductNO, Qty) VALUES (:d, 1, '华南鞋业', :p, 1)",
                    { { "d", "2024-03-0" + QString::number(i + 1) + " 00:00:00" }, { "p", QStringLiteral("P%1").arg(i) } });
    openRegister();
    ASSERT_EQ(form->AdoItem.recordCount(), 3);
    // With no range marked the buttons follow the current row: a row just
    // typed and saved offers 审核 only, and 反审 of it says it is not audited.
    ASSERT_TRUE(form->runTool("bbAdd"));
    form->AdoItem.setValue("CustomerNO", 1);
    form->AdoItem.setValue("ProductNO", "P9");
    form->AdoItem.setValue("Qty", 2);
    form->AdoItem.post();
    ASSERT_TRUE(form->runTool("bbSave"));
    ASSERT_EQ(form->AdoItem.recordCount(), 4);
    EXPECT_FALSE(form->AdoItem.asBool("State"));
    EXPECT_TRUE(form->toolState("bbCheckup").enabled);
    EXPECT_FALSE(form->toolState("bbReCheckup").enabled);
    prompter.expectMessage("这条记录还没有审核，不用反审。");
    form->bbReCheckupClick();
    EXPECT_EQ(prompter.pending(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ReSale WHERE State = 1"), 0);
    EXPECT_FALSE(form->AdoItem.hasPendingUpdates());
    EXPECT_FALSE(form->editingToolbar());

    ASSERT_TRUE(form->runTool("bbRefresh"));
    form->DBGrid1MouseDown(3);
    form->DBGrid1MouseUp(2);
    QDate offered;
    prompter.expectDialog("ChooseDlg", [&offered](core::DialogForm& f) {
        offered = dynamic_cast<framework::TfrmChooseDlg&>(f).date;
        return true;
    });
    ASSERT_TRUE(form->runTool("bbCheckup"));
    // Today, as the clerk audits.
    const QDate today = dm().clk().today();
    EXPECT_EQ(offered, today);
    // The audit is written at once, with nothing left to save.
    EXPECT_EQ(count("SELECT COUNT(*) FROM ReSale WHERE State = 1 AND Checker = :u", { { "u", dm().CurrentUserName } }), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ReSale WHERE State = 1 AND ProductNO = 'P0'"), 0);
    // An audited row offers 反审 only; 审核 of it says it is audited.
    ASSERT_TRUE(form->AdoItem.locate("State", 1));
    EXPECT_FALSE(form->toolState("bbCheckup").enabled);
    EXPECT_TRUE(form->toolState("bbReCheckup").enabled);
    prompter.expectMessage("已审核，不用再审核。");
    form->bbCheckupClick();
    EXPECT_EQ(prompter.pending(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ReSale WHERE State = 1"), 2);

    // 审核日期 lists the audited rows of that range only.
    form->filters[3].text = "1";
    form->filters[4].text = QDate(today.year(), today.month(), 1).toString(Qt::ISODate);
    form->filters[5].text = today.toString(Qt::ISODate);
    ASSERT_TRUE(form->runTool("bbFind"));
    EXPECT_EQ(form->AdoItem.recordCount(), 2);
}

} // namespace
