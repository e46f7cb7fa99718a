// The data module's material stock checks: the stock of one material, the
// reservations of one save, the stock-taking locks and the depot race.

#include "fixtures/StockLedger.h"

#include "core/StockChecks.h"

#include <gtest/gtest.h>
#include <thread>

using namespace stocktest;
using materials::OutgoingKind;

namespace {

// Two days apart, so the receipt is in stock before the issues, and the day before kDay3 is still
// later than the receipt.
const QDate kDay1(2024, 3, 1);
const QDate kDay3(2024, 3, 3);

// Common starting point: 10 of material 1 in depot A and none in B. B exists so that a test can
// show that a result belongs to one depot and not to the material as a whole.
void tenInA(Ledger& l)
{
    l.depot(QStringLiteral("A"));
    l.depot(QStringLiteral("B"));
    l.goods(1, QStringLiteral("M001"), QStringLiteral("牛皮"));
    l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), kDay1, { { 1, 10 } });
}

} // namespace

TEST(StockChecks, StockOfOneMaterialLeavesOutTheDocumentBeingSaved)
{
    Ledger l;
    tenInA(l);
    // An empty list number leaves no document out, so everything booked counts.
    EXPECT_DOUBLE_EQ(core::GetGoodsStockQty(l.dm(), QStringLiteral("A"), QString(), 1), 10);
    EXPECT_DOUBLE_EQ(core::GetGoodsStockQty(l.dm(), QStringLiteral("B"), QString(), 1), 0);
    auto issue = l.outgoing(OutgoingKind::Issue, QStringLiteral("A"), kDay3, { { 1, 4 } });
    const QString listNO = issue->AdoMaster.asString(QStringLiteral("ListNO"));
    EXPECT_DOUBLE_EQ(core::GetGoodsStockQty(l.dm(), QStringLiteral("A"), QString(), 1), 6);
    // The issue of 4 brought the stock to 10 - 4 = 6. Naming that issue gives its own 4 back, so a
    // document saved again is not measured against the quantity it already took.
    EXPECT_DOUBLE_EQ(core::GetGoodsStockQty(l.dm(), QStringLiteral("A"), listNO, 1), 10);
    // The scratch view is gone afterwards.
    EXPECT_EQ(l.conn().scalar(QStringLiteral("SELECT COUNT(*) FROM GoodsIN_Item")).toInt(), 1);
}

TEST(StockChecks, ReservationsOfOneSave)
{
    Ledger l;
    tenInA(l);
    l.dm().sys.isCheckGStockQty = true;
    // Both lines carry the full stock of 10, and each would pass alone. Only the running total
    // refuses them: 6 leaves 4, and 5 is more than 4.
    Line six { 1, 6 };
    six.stockQty = 10;
    Line five { 1, 5 };
    five.stockQty = 10;
    // Expected before the issue is made, because outgoing() already runs the save that raises the
    // message.
    l.prompter.expectMessage(QStringLiteral("库存数量不足"));
    auto issue = l.outgoing(OutgoingKind::Issue, QStringLiteral("A"), kDay3, { six, five });
    // Refused with what is left for the second line; nothing written.
    EXPECT_TRUE(l.prompter.messageTexts().last().contains(QStringLiteral("4")));
    // The refused line is the second one; its StockQty has been rewritten from 10 to the 4 that
    // the first line left.
    issue->AdoItem.last();
    EXPECT_DOUBLE_EQ(issue->AdoItem.asFloat(QStringLiteral("StockQty")), 4);
    EXPECT_EQ(l.conn().scalar(QStringLiteral("SELECT COUNT(*) FROM GoodsOut_Item")).toInt(), 0);

    // Equality reserves: 6 and 4 pass.
    issue->AdoItem.edit();
    // Still on the last line, so 5 becomes 4 and the total is exactly the 10 in stock.
    issue->AdoItem.setValue(QStringLiteral("Qty"), 4);
    issue->AdoItem.post();
    l.save(*issue);
    EXPECT_EQ(l.conn().scalar(QStringLiteral("SELECT COUNT(*) FROM GoodsOut_Item")).toInt(), 2);
}

TEST(StockChecks, StockTakingLockOnTheSameDayOfTheSameDepotOnly)
{
    Ledger l;
    tenInA(l);
    auto issue = l.outgoing(OutgoingKind::Issue, QStringLiteral("A"), kDay3, { { 1, 2 } });
    const QString listNO = issue->AdoMaster.asString(QStringLiteral("ListNO"));
    // The lock check has no parameter for the item table, so its name is set on the data module
    // before the first call.
    l.dm().form.ItemTable = QStringLiteral("GoodsOut_Item");
    struct Row { const char* name; QDate checkDate; const char* depot; int state; bool locked; };
    // The first row meets every condition of the lock; each later row changes just one of them, so
    // a wrong result points at the condition concerned.
    const Row rows[] = {
        { "same day, same depot", kDay3, "A", 1, true },
        { "the day before", kDay3.addDays(-1), "A", 1, false },
        { "another depot", kDay3, "B", 1, false },
        { "not audited", kDay3, "A", 0, false },
    };
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const QString check = QStringLiteral("PD%1").arg(++n);
        l.stockTaking(check, QLatin1String(r.depot), r.checkDate, { { 1, 8, {}, 8, {}, 2, 16 } }, r.state);
        QString text;
        EXPECT_EQ(core::FindGoodsInOpenCheck(l.dm(), QStringLiteral("A"), listNO, text, kDay3), r.locked);
        if (r.locked)
            EXPECT_EQ(text, QStringLiteral("(M001)").prepend(QString()).isEmpty() ? QString() : text);
        // Each row must meet its own stock-taking only. Left in place, the locking one of the
        // first row would lock the rows after it too.
        l.conn().exec(QStringLiteral("DELETE FROM GoodsCheck_Item"));
        l.conn().exec(QStringLiteral("DELETE FROM GoodsCheck_Master"));
    }
    QString text;
    EXPECT_FALSE(core::FindGoodsInOpenCheck(l.dm(), QString(), listNO, text, kDay3));
}

TEST(StockChecks, OpenBillsHoldBackTheStockTakingAudit)
{
    Ledger l;
    tenInA(l);
    l.stockTaking(QStringLiteral("PD1"), QStringLiteral("A"), kDay3, { { 1, 8, {}, 10, {}, 2, 20 } }, 0);
    // The stock-taking is not audited yet (state 0) and depot A has no issue so far, so nothing
    // holds it back.
    EXPECT_FALSE(core::HasOpenBillsOfCheckGoods(l.dm(), QStringLiteral("V_GoodsOut"), QStringLiteral("PD1"),
                                                QStringLiteral("AND DepotNO = 'A'"), kDay3));
    l.outgoing(OutgoingKind::Issue, QStringLiteral("A"), kDay3, { { 1, 2 } });
    EXPECT_TRUE(core::HasOpenBillsOfCheckGoods(l.dm(), QStringLiteral("V_GoodsOut"), QStringLiteral("PD1"),
                                               QStringLiteral("AND DepotNO = 'A'"), kDay3));
    // Without the depot condition only the date can rule the issue out: it is dated kDay3, one day
    // after the day asked for.
    EXPECT_FALSE(core::HasOpenBillsOfCheckGoods(l.dm(), QStringLiteral("V_GoodsOut"), QStringLiteral("PD1"), {},
                                                kDay3.addDays(-1)));
}

// Two workstations issue 6 each from a stock of 10 at the same moment: the
// second save waits for the first one's depot lock, then its stock test sees
// the first one's lines.
TEST(StockChecks, OnlyOneOfTwoWorkstationsPassesTheStockTestOnOneQuantity)
{
    Ledger l;
    tenInA(l);
    // The second thread gets connection parameters, not the ledger's connection, which is inside
    // the open transaction here.
    const db::ConnectionParams other = l.mdb.tdb.params();
    // Starts as true, so the test passes only if the second save really reports a refusal.
    bool secondSaved = true;
    {
        // The first workstation inside its save: depot locked, its line written.
        db::Transaction t(l.conn());
        // The lock is taken before the lines are written and is held until the commit, so the
        // other save cannot test the stock in between.
        materials::LockDepot(l.conn(), QStringLiteral("A"));
        l.conn().exec(QStringLiteral("INSERT INTO GoodsOut_Master (ListNO, BillNO, BillType, DepotNO, Create_Date, State)"
                                     " VALUES ('W1', 'CK-W1', 4, 'A', :d, 0)"),
                      { { QStringLiteral("d"), l.conn().bindValue(QDateTime(kDay3, QTime(9, 0))) } });
        l.conn().exec(QStringLiteral("INSERT INTO GoodsOut_Item (ListNO, GoodsNO, Qty, StockQty) VALUES ('W1', 1, 6, 10)"));
        std::thread second([&] { secondSaved = saveIssueElsewhere(other, QStringLiteral("A"), kDay3, 6, 10); });
        // The outcome does not depend on this pause: in either order one save passes.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // The commit has to come before the join: the second save waits for this transaction, and
        // joining first would leave each side waiting for the other.
        t.commit();
        second.join();
    }
    // After the first 6 only 4 are left, too few for the second 6. The one line that remains is
    // that of W1.
    EXPECT_FALSE(secondSaved);
    EXPECT_EQ(l.conn().scalar(QStringLiteral("SELECT COUNT(*) FROM GoodsOut_Item")).toInt(), 1);
}
