// Transfers: what the save refuses, the audit's depot checks and the
// stock-taking lock of both depots (shared with returns and sales), the
// to-depot batch that a later issue charges and then guards, the list by
// depot rights and picking from the from-depot.

#include "ReturnsFixture.h"

#include "materials/StockModel.h"
#include "materials/StockPickers.h"

using namespace returnstest;
using materials::TfrmGoodsMove;

namespace {

// Both lock texts name 牛皮(M001), material 1, so the bills tested against them carry that material
// alone.
const QString kAuditLock = QStringLiteral("物料“牛皮(M001)”已盘点结存！\r\n盘点日期之前不允许再开单入账，以免导致库存不准确！");
const QString kUnauditLock = QStringLiteral("物料“牛皮(M001)”已盘点结存！\r\n不允许反审单据，以免导致库存不准确！");

} // namespace

// One bill goes through refusal, correction and save. A second bill of the same day then shows the
// next number, the proposed quantity and the stock refusal.
TEST_F(Returns, ATransferRefusesOnlyAZeroLineAndNamesItsSeries)
{
    // This must stay the test's one receipt: the batch ID below is read from GoodsIN_Item without
    // a WHERE clause.
    l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), QDate(2024, 3, 1), { { 1, 10, {}, 2.0 } });
    auto f = newTransfer(QStringLiteral("A"), QStringLiteral("B"));
    EXPECT_TRUE(f->AdoMaster.asString(QStringLiteral("BillNO")).endsWith(QStringLiteral("-01")));
    addLine(*f, 1, 0);
    // The expected message is queued before the step that raises it, here and in the tests below.
    prompter().expectMessage(QStringLiteral("[数量]不能为零，请先输入！"));
    EXPECT_FALSE(saved(*f));
    // The refused save leaves the window editing with its zero line, so that same line is
    // corrected instead of a new one being added.
    f->AdoItem.edit();
    f->AdoItem.setValue(QStringLiteral("Qty"), -2.0);   // a negative line passes
    f->AdoItem.post();
    addLine(*f, 1, 5);
    ASSERT_TRUE(saved(*f));
    // The line of -2 runs backwards: it gives 2 to A and takes 2 from B. A ends at 7 and B at 3,
    // though the bill is not audited.
    EXPECT_DOUBLE_EQ(stock(QStringLiteral("A")), 10 + 2 - 5);
    EXPECT_DOUBLE_EQ(stock(QStringLiteral("B")), -2 + 5);
    // Each line is charged to the from-depot's batch.
    const qint64 r1 = materials::batchId(materials::BatchSource::GoodsIn,
                                         conn().scalar(QStringLiteral("SELECT ID FROM GoodsIN_Item")).toLongLong());
    // charges() adds up rows by batch, so the lines of -2 and 5 show as one entry of 3 on R1. Were
    // either line left uncharged, the sum would be 5 or -2.
    EXPECT_EQ(charges(listNO(*f)), (QMap<qint64, double> { { r1, 3 } }));

    // A typed material proposes the from-depot's stock (this bill left out).
    auto g = newTransfer(QStringLiteral("A"), QStringLiteral("B"));
    EXPECT_TRUE(g->AdoMaster.asString(QStringLiteral("BillNO")).endsWith(QStringLiteral("-02")));
    g->AdoItem.append();
    g->AdoItem.setValue(QStringLiteral("GoodsNO_BM"), QStringLiteral("M001"));
    // 7 is what the first transfer left in A (10 + 2 - 5).
    EXPECT_DOUBLE_EQ(g->AdoItem.asFloat(QStringLiteral("Qty")), 7);
    g->AdoItem.post();
    // The stock test names the transfer.
    l.dm().sys.isCheckGStockQty = true;
    g->AdoItem.edit();
    // 9 is more than the 7 left in A, so the refusal gives 7 as the remainder.
    g->AdoItem.setValue(QStringLiteral("Qty"), 9.0);
    g->AdoItem.post();
    prompter().expectMessage(QStringLiteral("库存不足，只剩余7M，请核对后再调拨！"));
    EXPECT_FALSE(saved(*g));
}

// A transfer from a depot to itself is saved and refused only at the audit. The lock is then tried
// on three open bills against one stock-taking at a time.
TEST_F(Returns, AuditChecksTheLockOfBothDepotsThenThatTheyDiffer)
{
    l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), QDate(2024, 3, 1), { { 1, 10, {}, 2.0 } });
    auto same = newTransfer(QStringLiteral("A"), QStringLiteral("A"));
    addLine(*same, 1, 1);
    ASSERT_TRUE(saved(*same));
    prompter().expectMessage(QStringLiteral("调出、调入仓库不能为同一仓库，请修正！"));
    same->bbCheckupClick();
    // This counts audited transfers in the whole table, so it has to come before any other
    // transfer is audited.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsMove_Master WHERE State = 1")), 0);

    // The lock of either depot, for audit and un-audit, of transfers, returns and sales.
    auto t = newTransfer(QStringLiteral("A"), QStringLiteral("B"));
    addLine(*t, 1, 1);
    ASSERT_TRUE(saved(*t));
    auto r = newBill<materials::TfrmGoodsReIN>();
    addLine(*r, 1, 1);
    ASSERT_TRUE(saved(*r));
    auto s = newSale();
    addLine(*s, 1, 1);
    ASSERT_TRUE(saved(*s));
    const QList<framework::TfrmBase2*> bills { t.get(), r.get(), s.get() };
    struct Count { const char* depot; QDate date; bool locksTransfer; bool locksOthers; };
    // The transfer is dated 03-20, and a count on that day or later locks it. At B, the 19th locks
    // nothing and the 20th locks the transfer alone, since the return and the sale do not touch B.
    // At A, the 25th locks all three.
    for (const Count& c : { Count { "B", QDate(2024, 3, 19), false, false },   // the day before
                            Count { "B", QDate(2024, 3, 20), true, false },    // to-depot, same day
                            Count { "A", QDate(2024, 3, 25), true, true } }) {
        SCOPED_TRACE(c.depot);
        l.stockTaking(QStringLiteral("PD1"), QLatin1String(c.depot), c.date, { { 1, 1, {}, 1, {}, 2, 2 } });
        for (framework::TfrmBase2* b : bills) {
            const bool locked = b == t.get() ? c.locksTransfer : c.locksOthers;
            b->FormActivate();
            if (locked) {
                prompter().expectMessage(kAuditLock);
            } else {
                prompter().expectMessage(QStringLiteral("真的要审核"), core::Ok);
            }
            b->bbCheckupClick();
            EXPECT_EQ(b->AdoMaster.asInt(QStringLiteral("State")), locked ? 0 : 1) << b->caption().toStdString();
            if (!locked) {
                // Un-auditing under the same count shows that it is not locked either, and puts
                // State back to 0 so the next round can audit the bill again.
                prompter().expectMessage(QStringLiteral("真的要反审"), core::Ok);
                b->bbReCheckupClick();
            }
            // Quick repeats would move the list on.
            b->Timer1Timer();
            b->Timer2Timer();
        }
        // Each round needs its own count alone. Left in place, the last one (A, 03-25) would also
        // refuse the audit that follows the loop.
        conn().exec(QStringLiteral("DELETE FROM GoodsCheck_Detail"));
        conn().exec(QStringLiteral("DELETE FROM GoodsCheck_Item"));
        conn().exec(QStringLiteral("DELETE FROM GoodsCheck_Master"));
    }
    // Audited first, then counted at the to-depot: the un-audit is refused.
    t->FormActivate();
    prompter().expectMessage(QStringLiteral("真的要审核"), core::Ok);
    t->bbCheckupClick();
    // A has no count at this point, so the refusal can only come from the to-depot.
    l.stockTaking(QStringLiteral("PD2"), QStringLiteral("B"), QDate(2024, 3, 21), { { 1, 1, {}, 1, {}, 2, 2 } });
    prompter().expectMessage(kUnauditLock);
    t->bbReCheckupClick();
    EXPECT_EQ(t->AdoMaster.asInt(QStringLiteral("State")), 1);
}

// The two lines of the transfer make two batches in B. Charging just one of them shows that the
// guard works by line for a line's deletion, but holds the whole bill as soon as one batch is
// charged.
TEST_F(Returns, AChargedToDepotBatchKeepsItsLineAndBillWhileAnUnchargedBillLeavesNoCharges)
{
    l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), QDate(2024, 3, 1), { { 1, 10, {}, 2.0 } });
    auto t = newTransfer(QStringLiteral("A"), QStringLiteral("B"));
    addLine(*t, 1, 4);
    addLine(*t, 1, 2);
    ASSERT_TRUE(saved(*t));
    const QString moved = listNO(*t);
    t->AdoItem.first();
    // A batch that a transfer brings into B is identified by the transfer line's own ID, hence the
    // lookup after the save.
    const qint64 batch = materials::batchId(materials::BatchSource::GoodsMove, t->AdoItem.value(QStringLiteral("ID")).toLongLong());

    // An issue from B, later, takes the oldest of B's batches: the first line.
    auto issue = newBill<materials::TfrmGoodsOut>(QDate(2024, 3, 22), QStringLiteral("B"));
    // 3 fits within the first line's 4 and leaves the second batch untouched. An issue of 5 would
    // charge both, and the second line could not be deleted below.
    addLine(*issue, 1, 3);
    ASSERT_TRUE(saved(*issue));
    EXPECT_EQ(charges(listNO(*issue)), (QMap<qint64, double> { { batch, 3 } }));

    t->FormActivate();
    t->AdoItem.first();
    prompter().expectMessage(materials::kBatchChargedMessage);
    t->runTool(QStringLiteral("bbDel"));
    EXPECT_EQ(t->AdoItem.recordCount(), 2);
    t->AdoItem.last();   // the second line's batch is free
    EXPECT_TRUE(t->runTool(QStringLiteral("bbDel")));
    EXPECT_EQ(t->AdoItem.recordCount(), 1);
    ASSERT_TRUE(saved(*t));
    prompter().expectMessage(materials::kBatchChargedMessage);
    t->bbAlldelClick();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsMove_Master")), 1);
    // The entries are batches, not lines: both lines were charged to R1, so this shows that the
    // transfer still holds its charge there after the refused deletion.
    EXPECT_EQ(charges(moved).size(), 1);

    // Once the issue is gone the transfer can go, and its charges with it.
    issue->FormActivate();
    prompter().expectMessage(QStringLiteral("真的要删除"), core::Yes);
    issue->bbAlldelClick();
    t->FormActivate();
    prompter().expectMessage(QStringLiteral("真的要删除"), core::Yes);
    t->bbAlldelClick();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsMove_Master")), 0);
    // The table is empty only if both deletions, the issue's and the transfer's, removed their own
    // charges.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsOutAll_Detail")), 0);
    EXPECT_DOUBLE_EQ(stock(QStringLiteral("A")), 10);
}

TEST_F(Returns, TheTransferListShowsBillsTouchingOneOfTheUsersDepots)
{
    l.depot(QStringLiteral("C"));
    l.dm().sys.isUseDepotPopedom = true;
    // The user gets A alone, so of the three transfers below only B to C touches none of the
    // user's depots.
    conn().exec(QStringLiteral("INSERT INTO Popedom (UserId, DepotNO, IsHave) VALUES (:u, 'A', 1)"),
                { { QStringLiteral("u"), l.dm().CurrentUserId } });
    for (const auto& [from, to] : { std::pair { "A", "B" }, std::pair { "B", "A" }, std::pair { "B", "C" } }) {
        auto t = newTransfer(QLatin1String(from), QLatin1String(to));
        // These transfers have no lines and two of them leave from B, yet they save: neither an
        // empty bill nor the missing right to B stops the save here.
        ASSERT_TRUE(saved(*t));
    }
    TfrmGoodsMove w(l.dm());
    w.open();
    QStringList shown;
    for (int r = 0; r < w.AdoMaster.recordCount(); ++r)
        shown << w.AdoMaster.valueAt(r, QStringLiteral("FromDepotNO")).toString() + w.AdoMaster.valueAt(r, QStringLiteral("ToDepotNO")).toString();
    // Sorted because the order of the list is not under test.
    shown.sort();
    EXPECT_EQ(shown, (QStringList { QStringLiteral("AB"), QStringLiteral("BA") }));
    // From-depots are the user's, to-depots any material depot.
    EXPECT_EQ(w.depotCodes(), QStringList { QStringLiteral("A") });
    EXPECT_EQ(w.ToDepots.size(), 3);
}

TEST_F(Returns, PickingTakesTheFromDepotsStockTotalsOrBatches)
{
    const QList<qint64> a = l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), QDate(2024, 3, 1), { { 1, 10, {}, 2.0 } });
    // The blanks around the remark and the order number are there for the batch pick to trim and
    // to leave out. The update has no WHERE clause, so it runs before R2 exists.
    conn().exec(QStringLiteral("UPDATE GoodsIN_Item SET Memo1 = ' 第一批 ', SaleOrder = 'SO1'"));
    // Stock of another material in B, which the pick for a transfer out of A must not list.
    l.receipt(QStringLiteral("R2"), 1, QStringLiteral("B"), QDate(2024, 3, 1), { { 2, 7, {}, 3.0 } });
    auto t = newTransfer(QStringLiteral("A"), QStringLiteral("B"));
    EXPECT_FALSE(t->toolState(QStringLiteral("bbGetMX")).visible);
    // Ticks every row found and confirms. It takes the pickers' common base, so both dialogs below
    // can use it.
    const auto tick = [](framework::TfrmGetBase1& p) {
        for (p.AdoGetData.first(); !p.AdoGetData.eof(); p.AdoGetData.next()) {
            p.AdoGetData.edit();
            p.AdoGetData.setValue(QStringLiteral("IsGet"), 1);
            p.AdoGetData.post();
        }
        p.bbOKExecute();
    };
    prompter().expectDialog(QStringLiteral("GetDataStockPD"), [&](core::DialogForm& form) {
        // The cast to a reference throws if another kind of dialog was opened.
        auto& p = dynamic_cast<materials::TfrmGetDataStockPD&>(form);
        p.bbFindExecute();
        EXPECT_EQ(p.AdoGetData.recordCount(), 1);   // A's stock only
        tick(p);
        return true;
    });
    ASSERT_TRUE(t->runTool(QStringLiteral("bbGetHZ")));
    ASSERT_EQ(t->AdoItem.recordCount(), 1);
    EXPECT_DOUBLE_EQ(t->AdoItem.asFloat(QStringLiteral("Qty")), 10);
    // A pick by totals names no batch, which leaves the choice of batches to the save.
    EXPECT_EQ(t->AdoItem.asInt(QStringLiteral("GIN_ID")), 0);
    ASSERT_TRUE(saved(*t));

    // By batch (with isGetGInID), on a saved bill in browse: the batch is kept,
    // its remark taken, no order number.
    l.dm().sys.isGetGInID = true;
    // The setting changed while the window was open, so its buttons have to be worked out again.
    t->UpdateBillButtons(t->editing());
    ASSERT_TRUE(t->toolState(QStringLiteral("bbGetMX")).enabled);
    t->AdoItem.first();
    t->AdoItem.edit();
    // Lowering the first line from 10 to 6 and saving frees 4 of R1's batch, which is the quantity
    // the batch pick then brings.
    t->AdoItem.setValue(QStringLiteral("Qty"), 6.0);
    t->AdoItem.post();
    ASSERT_TRUE(saved(*t));
    prompter().expectDialog(QStringLiteral("GetDataGInID"), [&](core::DialogForm& form) {
        auto& p = dynamic_cast<materials::TfrmGetDataGInID&>(form);
        p.setFilterText(QStringLiteral("cbDate"), QStringLiteral("0"));
        p.setFilterText(QStringLiteral("edCode"), QStringLiteral("M001"));
        p.bbFindExecute();
        EXPECT_EQ(p.AdoGetData.recordCount(), 1);
        tick(p);
        return true;
    });
    ASSERT_TRUE(t->runTool(QStringLiteral("bbGetMX")));
    ASSERT_EQ(t->AdoItem.recordCount(), 2);
    t->AdoItem.last();
    const qint64 batch = materials::batchId(materials::BatchSource::GoodsIn, a.first());
    EXPECT_EQ(t->AdoItem.value(QStringLiteral("GIN_ID")).toLongLong(), batch);
    EXPECT_DOUBLE_EQ(t->AdoItem.asFloat(QStringLiteral("Qty")), 4);
    EXPECT_EQ(t->AdoItem.asString(QStringLiteral("Memo1")), QStringLiteral("第一批"));
    EXPECT_EQ(t->AdoItem.asString(QStringLiteral("SaleOrder")), QString());
    ASSERT_TRUE(saved(*t));
    // The spread line's 6 and the named line's 4 fall on the same batch, so they show as one entry
    // of 10.
    EXPECT_EQ(charges(listNO(*t)), (QMap<qint64, double> { { batch, 10 } }));
    EXPECT_DOUBLE_EQ(stock(QStringLiteral("B")), 10);
}
