// Returns to suppliers and material sales: the save's checks in their order,
// batch charges kept in step with every save, the customer, the receipt
// picker and what the purchase side sees, the column lock, the stock-taking
// lock and delete.

#include "ReturnsFixture.h"

#include "materials/PurchasePicker.h"
#include "materials/StockModel.h"

using namespace returnstest;
using materials::TfrmGoodsReIN;
using materials::TfrmGoodsSale;

namespace {

// One case serves both windows: the same setup runs on a return and on a sale, and each window has
// its own expected message because the two word the same check differently.
struct SaveCase {
    const char* name;
    std::function<void(framework::TfrmBase2&)> setup;   // after one line of 3 of M001
    QString returnMessage;                              // empty: saved
    QString saleMessage;
};

void setHeader(framework::TfrmBase2& f, const char* field, const QVariant& v)
{
    f.AdoMaster.setValue(QLatin1String(field), v);
}

// Changes one field of the line the dataset stands on and posts it at once, so two calls are two
// posted changes and their order can matter. The caller must already be on the wanted line.
// setHeader, by contrast, leaves the header unposted for the save.
void setLine(framework::TfrmBase2& f, const char* field, const QVariant& v)
{
    f.AdoItem.edit();
    f.AdoItem.setValue(QLatin1String(field), v);
    f.AdoItem.post();
}

// Runs the cases one after another on the same database, with a fresh form for each. A bill that
// saves stays there and lowers the stock for the cases after it and for a later run with the other
// form, so the order of the table is part of the expected results.
template <class Form>
void runSaveCases(Returns& t, const QList<SaveCase>& cases, bool sale)
{
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Form> f;
        // A sale needs newSale because newBill types a supplier's name, which the sale window does
        // not find among its customers and blanks. Every sale case would then stop at the missing
        // customer.
        if constexpr (std::is_same_v<Form, TfrmGoodsSale>)
            f = t.newSale();
        else
            f = t.newBill<Form>();
        f->AdoMaster.setValue(QStringLiteral("IsUseSize"), 1);
        Docs::addLine(*f, 1, 3);
        c.setup(*f);
        const QString& message = sale ? c.saleMessage : c.returnMessage;
        if (message.isEmpty()) {
            EXPECT_TRUE(Returns::saved(*f));
        } else {
            // The message has to be announced before the save, since the prompt comes up while
            // saved is still running.
            t.prompter().expectMessage(message);
            EXPECT_FALSE(Returns::saved(*f));
            // A refused save must leave no header row under the bill's number; the bill is then
            // cancelled so that nothing of it carries over into the next case.
            EXPECT_EQ(t.count(QStringLiteral("SELECT COUNT(*) FROM GoodsOut_Master WHERE ListNO = '%1'").arg(Returns::listNO(*f))), 0);
            f->bbCancelClick();
        }
    }
}

} // namespace

// Both runs share 10 of M001 in depot A. The returns run first and one of their cases saves,
// taking 3, so the sales start from 7.
TEST_F(Returns, SaveChecksHeaderFieldsInOrderBeforeAnyLineThenEachLine)
{
    l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), QDate(2024, 3, 1), { { 1, 10, {}, 2.0 } });
    l.dm().sys.isCheckGStockQty = true;
    // Builds a setup that empties one header field. The lambda keeps just the pointer, which is
    // enough because the callers pass string literals.
    const auto blank = [](const char* field) {
        return [field](framework::TfrmBase2& f) {
            setLine(f, "Qty", 0.0);   // a bad line too: the header comes first
            setHeader(f, field, QString());
        };
    };
    const QList<SaveCase> cases {
        // First: the return's passing case leaves the sales 3 less.
        { "two lines over the stock",
          [](framework::TfrmBase2& f) {
              // Each line fits the stock by itself, but 6 + 5 = 11 does not, so the check has to
              // count the bill's earlier lines. The second line is told what the first leaves: 10
              // - 6 = 4 for the return, 7 - 6 = 1 for the sale.
              setLine(f, "Qty", 6.0);
              Docs::addLine(f, 1, 5);
          },
          QStringLiteral("库存不足，只剩余4M，请核对后再退货！"), QStringLiteral("库存不足，只剩余1M，请核对后再销售！") },
        { "partner blank", blank("ProviderName"), QStringLiteral("\"供应商\"不能为空，请输入后再保存！"),
          QStringLiteral("\"客户名称\"不能为空，请输入后再保存！") },
        { "settlement blank", blank("PayType"), QStringLiteral("\"收款方式\"不能为空，请输入后再保存！"),
          QStringLiteral("\"收款方式\"不能为空，请输入后再保存！") },
        { "depot blank", blank("DepotNO"), QStringLiteral("\"退货仓库\"不能为空，请输入后再保存！"),
          QStringLiteral("\"仓库名称\"不能为空，请输入后再保存！") },
        { "supplier before depot",
          [](framework::TfrmBase2& f) {
              // The depot is emptied first, yet the message expected is the partner's: the order
              // comes from the save's checks, not from the order of the edits.
              setHeader(f, "DepotNO", QString());
              setHeader(f, "ProviderName", QString());
          },
          QStringLiteral("\"供应商\"不能为空，请输入后再保存！"), QStringLiteral("\"客户名称\"不能为空，请输入后再保存！") },
        { "quantity 0", [](framework::TfrmBase2& f) { setLine(f, "Qty", 0.0); }, QStringLiteral("[数量]必须要大于零，请先修正！"),
          QStringLiteral("[数量]必须要大于零，请先修正！") },
        { "quantity negative", [](framework::TfrmBase2& f) { setLine(f, "Qty", -2.0); },
          QStringLiteral("[数量]必须要大于零，请先修正！"), QStringLiteral("[数量]必须要大于零，请先修正！") },
        { "size total 0 passes whatever the quantity", [](framework::TfrmBase2&) {}, QString(), QString() },
        { "size total differs",
          [](framework::TfrmBase2& f) {
              // The order matters: posting S38 sets the quantity to 1, and typing 3 afterwards
              // makes the two disagree. The other way round, the size would reset the quantity to
              // 1 and the line would pass.
              setLine(f, "S38", 1.0);   // the sizes' total becomes the quantity...
              setLine(f, "Qty", 3.0);   // ...which is then typed over
          },
          QStringLiteral("[总数量]与各尺码的数量之和不相等，请修正！"), QStringLiteral("[总数量]与各尺码的数量之和不相等，请修正！") },
    };
    runSaveCases<TfrmGoodsReIN>(*this, cases, false);
    runSaveCases<TfrmGoodsSale>(*this, cases, true);
    // Of all the cases one per window saves, the one with no sizes filled in, so one bill of each
    // type remains. The pattern also checks the prefix of the bill number.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsOut_Master WHERE BillType = 3 AND BillNO LIKE 'TH%'")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsOut_Master WHERE BillType = 7 AND BillNO LIKE 'XS%'")), 1);
}

TEST_F(Returns, EverySaveRechargesTheBatchesAndALineKeepsItsNumber)
{
    const QList<qint64> ids = l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), QDate(2024, 3, 1), { { 1, 4, {}, 2.0 } });
    const QList<qint64> later = l.receipt(QStringLiteral("R2"), 1, QStringLiteral("A"), QDate(2024, 3, 5), { { 1, 10, {}, 2.0 } });
    // Charges are compared by batch id, which is built from the kind of source and the id of the
    // receipt line.
    const qint64 older = materials::batchId(materials::BatchSource::GoodsIn, ids.first());
    const qint64 newer = materials::batchId(materials::BatchSource::GoodsIn, later.first());
    auto f = newBill<TfrmGoodsReIN>();
    addLine(*f, 1, 6);
    addLine(*f, 2, 2);   // no batch of M002 anywhere
    ASSERT_TRUE(saved(*f));
    const QString l1 = listNO(*f);
    // The oldest receipt is used up first: 6 takes all 4 of R1 and then 2 of R2.
    EXPECT_EQ(charges(l1), (QMap<qint64, double> { { older, 4 }, { newer, 2 } }));
    f->AdoItem.first();
    const int detailNO2 = f->AdoItem.asInt(QStringLiteral("DetailNO2"));
    EXPECT_EQ(f->AdoItem.asString(QStringLiteral("WhereSQL")), QStringLiteral("Settle"));
    f->AdoItem.next();
    // A line that found no batch is still marked Settle but gets no number; the number comes with
    // the first charge.
    EXPECT_TRUE(f->AdoItem.value(QStringLiteral("DetailNO2")).isNull());
    EXPECT_EQ(f->AdoItem.asString(QStringLiteral("WhereSQL")), QStringLiteral("Settle"));

    // A sale draws on what the return left.
    auto s = newSale();
    addLine(*s, 1, 3);
    ASSERT_TRUE(saved(*s));
    // R1 is exhausted by the return, so the sale's 3 come from R2, which still had 8.
    EXPECT_EQ(charges(listNO(*s)), (QMap<qint64, double> { { newer, 3 } }));

    // The return saved again draws on the batches as they now stand, its own
    // earlier charges left out; the line keeps its number.
    f->AdoItem.first();
    setLine(*f, "Qty", 5.0);
    ASSERT_TRUE(saved(*f));
    // With the return's own charges set aside, R1 has 4 again and R2 has 10 - 3 = 7, so 5 splits
    // into 4 and 1. Two detail rows in all show that the old charges were replaced and not added
    // to.
    EXPECT_EQ(charges(l1), (QMap<qint64, double> { { older, 4 }, { newer, 1 } }));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsOutAll_Detail WHERE ListNO = '%1'").arg(l1)), 2);
    f->AdoItem.first();
    EXPECT_EQ(f->AdoItem.asInt(QStringLiteral("DetailNO2")), detailNO2);

    // A line holding another picking condition is neither charged nor renumbered.
    f->bbEditClick();
    f->AdoItem.first();
    setLine(*f, "WhereSQL", QStringLiteral(" WHERE x"));
    ASSERT_TRUE(saved(*f));
    // The charges of the previous save must go too, not merely stay unrenewed.
    EXPECT_TRUE(charges(l1).isEmpty());
    f->AdoItem.first();
    EXPECT_EQ(f->AdoItem.asInt(QStringLiteral("DetailNO2")), detailNO2);

    // Deleting the bill deletes its charges with it.
    const QString saleNO = listNO(*s);
    prompter().expectMessage(QStringLiteral("真的要删除"), core::Yes);
    s->bbAlldelClick();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsOutAll_Detail WHERE ListNO = '%1'").arg(saleNO)), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsOut_Master WHERE BillType = 7")), 0);
}

TEST_F(Returns, ACustomerMustBeFoundAndATypedMaterialProposesTheDepotsStock)
{
    l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), QDate(2024, 3, 1), { { 1, 10, {}, 2.5 } });
    auto s = newBill<TfrmGoodsSale>();
    // The fixture typed 供应商甲: no customer of that name.
    EXPECT_EQ(s->AdoMaster.asString(QStringLiteral("ProviderName")), QString());
    // A typed code is resolved to the customer's full name and number. The 7 here is the
    // customer's number; the 7 expected below is the bill type of a sale.
    s->AdoMaster.setValue(QStringLiteral("ProviderName"), QStringLiteral("khy"));
    EXPECT_EQ(s->AdoMaster.asInt(QStringLiteral("ProviderNO")), 7);
    EXPECT_EQ(s->AdoMaster.asString(QStringLiteral("ProviderName")), QStringLiteral("客户乙"));
    EXPECT_EQ(s->AdoMaster.asInt(QStringLiteral("BillType")), 7);

    db::Dataset& i = s->AdoItem;
    i.append();
    i.setValue(QStringLiteral("GoodsNO_BM"), QStringLiteral("M001"));
    // Typing the material proposes the whole stock of the depot, 10, as the quantity. The receipt
    // was priced at 2.5, so the 2 expected below cannot have come from it.
    EXPECT_DOUBLE_EQ(i.asFloat(QStringLiteral("Qty")), 10);
    EXPECT_DOUBLE_EQ(i.asFloat(QStringLiteral("StockQty")), 10);
    EXPECT_DOUBLE_EQ(i.asFloat(QStringLiteral("Price")), 2);   // the material's cost price
    i.setValue(QStringLiteral("Price"), 4.0);
    i.setValue(QStringLiteral("Qty"), 2.5);
    i.post();
    // 4.0 x 2.5 = 10, worked out from the typed price and quantity instead of the proposed ones.
    EXPECT_DOUBLE_EQ(i.asFloat(QStringLiteral("Money")), 10);
    i.append();
    i.setValue(QStringLiteral("GoodsNO_BM"), QStringLiteral("M002"));   // no stock
    EXPECT_DOUBLE_EQ(i.asFloat(QStringLiteral("Qty")), 0);
    i.post();
    // The depot stays while the sale has lines.
    EXPECT_FALSE(s->depotEditable());
    prompter().expectMessage(QStringLiteral("[数量]必须要大于零，请先修正！"));
    EXPECT_FALSE(saved(*s));
    // The refused save leaves the dataset on the offending second line, and the delete that
    // follows relies on this to remove that line and not the good one.
    EXPECT_EQ(i.recNo(), 2);
    s->bbDelClick();
    ASSERT_TRUE(saved(*s));
    EXPECT_DOUBLE_EQ(stock(QStringLiteral("A")), 7.5);
    // The sale shows neither order nor product columns.
    EXPECT_FALSE(s->AdoItem.field(QStringLiteral("SaleOrder")).visible);
    // The sale offers no tool for picking receipt lines, unlike the return, which runs bbSelect in
    // the next test.
    for (const framework::ToolItem& item : s->toolItems())
        EXPECT_NE(item.name, QStringLiteral("bbSelect"));
}

TEST_F(Returns, PickedReceiptLinesOfTheDepotCountAsReturnedOnThePurchaseLine)
{
    const qint64 p1 = purchaseLine(30, 2.0, false, false);
    // Received 10 on the purchase line in A, 5 without a purchase line, 8 in B.
    l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), l.dm().clk().today(), { { 1, 10, {}, 2.0 } });
    // This update has no WHERE clause, so it must run while R1 is the sole receipt; after R2 and
    // R3 it would tie them to the purchase line as well. The sizes 4 + 6 match the 10 received,
    // and the blanks around the memo are there to be trimmed.
    conn().exec(QStringLiteral("UPDATE GoodsIN_Item SET spID = %1, SaleOrder = 'SO1', Memo1 = ' 急 ', S38 = 4, S39 = 6,"
                               " GoodsNO_BM = 'M001', GoodsName = '牛皮', Unit = 'M'")
                    .arg(p1));
    l.receipt(QStringLiteral("R2"), 1, QStringLiteral("A"), l.dm().clk().today(), { { 1, 5, {}, 2.0 } });
    l.receipt(QStringLiteral("R3"), 1, QStringLiteral("B"), l.dm().clk().today(), { { 1, 8, {}, 2.0 } });
    conn().exec(QStringLiteral("UPDATE GoodsIN_Item SET spID = %1 WHERE ListNO = 'R3'").arg(p1));
    l.dm().sys.isMustUseGIN = true;

    auto f = newBill<TfrmGoodsReIN>(l.dm().clk().today());
    f->AdoMaster.setValue(QStringLiteral("IsUseSize"), 1);
    EXPECT_TRUE(f->AdoItem.field(QStringLiteral("GoodsNO_BM")).readOnly);   // typed lines are locked out
    EXPECT_FALSE(f->AdoItem.field(QStringLiteral("Qty")).readOnly);
    // The callback runs later, when bbSelect opens the picker, and stands in for the user's work
    // in it.
    prompter().expectDialog(QStringLiteral("GetDataGIn"), [](core::DialogForm& form) {
        auto& p = dynamic_cast<materials::TfrmGetDataGIn&>(form);
        p.bbFindExecute();
        // One row is offered: R2 has no purchase line and R3 lies in depot B, while the bill is
        // for depot A.
        EXPECT_EQ(p.AdoGetData.recordCount(), 1);
        p.setFilterText(QStringLiteral("edOrder"), QStringLiteral("SO%"));   // taken literally
        p.bbFindExecute();
        EXPECT_EQ(p.AdoGetData.recordCount(), 0);
        // Lower case still finds SO1, so the order filter ignores case.
        p.setFilterText(QStringLiteral("edOrder"), QStringLiteral("so1"));
        p.bbFindExecute();
        EXPECT_EQ(p.AdoGetData.recordCount(), 1);
        p.AdoGetData.first();
        p.AdoGetData.edit();
        // The mark must be posted before OK, which brings the marked row into the bill.
        p.AdoGetData.setValue(QStringLiteral("IsGet"), 1);
        p.AdoGetData.post();
        p.bbOKExecute();
        return true;
    });
    ASSERT_TRUE(f->runTool(QStringLiteral("bbSelect")));
    db::Dataset& i = f->AdoItem;
    ASSERT_EQ(i.recordCount(), 1);
    EXPECT_EQ(i.value(QStringLiteral("spID")).toLongLong(), p1);
    EXPECT_DOUBLE_EQ(i.asFloat(QStringLiteral("Qty")), 10);
    EXPECT_DOUBLE_EQ(i.asFloat(QStringLiteral("StockQty")), 10);
    EXPECT_DOUBLE_EQ(i.asFloat(QStringLiteral("S39")), 6);
    EXPECT_EQ(i.asString(QStringLiteral("Memo1")), QStringLiteral("急"));
    EXPECT_TRUE(i.value(QStringLiteral("GIN_ID")).isNull() || i.asInt(QStringLiteral("GIN_ID")) == 0);
    EXPECT_TRUE(f->AdoItem.field(QStringLiteral("GoodsNO_BM")).readOnly);   // locked again
    // Three go back: S38 1, S39 2.
    i.edit();
    i.setValue(QStringLiteral("S38"), 1.0);
    i.setValue(QStringLiteral("S39"), 2.0);
    i.post();
    // The quantity follows the sizes, 1 + 2 = 3, and replaces the 10 brought in from the receipt.
    EXPECT_DOUBLE_EQ(i.asFloat(QStringLiteral("Qty")), 3);
    ASSERT_TRUE(saved(*f));

    // The purchase line is open again by what went back.
    materials::TfrmGetData5 purchase(l.dm());
    // The purchase picker is driven directly here, without the prompter, so the test calls
    // FormShow itself before searching.
    purchase.FormShow();
    purchase.bbFindExecute();
    ASSERT_EQ(purchase.AdoGetData.recordCount(), 1);
    // Ordered 30, received 18 (both depots), returned 3.
    EXPECT_DOUBLE_EQ(purchase.AdoGetData.asFloat(QStringLiteral("AQty")), 15);
    EXPECT_DOUBLE_EQ(purchase.AdoGetData.asFloat(QStringLiteral("SQty")), 15);
}
