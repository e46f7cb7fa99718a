// Charging outgoing lines to batches at save, as a user saves issues.

#include "fixtures/StockLedger.h"

#include "materials/StockModel.h"

#include <gtest/gtest.h>

using namespace stocktest;
using materials::OutgoingKind;

namespace {

// Receipts book batches into a ledger, an issue or a transfer is then saved through its form, and
// the charges it left are read back by line and batch. The receipts have to come first, since the
// save spreads over the batches it finds. Every outgoing bill here is of kDay3: kDay1 and kDay2
// lie before it, kDay5 after. The last test goes the other way and asks whether a charged receipt
// line may still be changed.
const QDate kDay1(2024, 3, 1);
const QDate kDay2(2024, 3, 2);
const QDate kDay3(2024, 3, 3);
const QDate kDay5(2024, 3, 5);

// A batch's id is worked out from its source and the receipt line's id, so an expected charge
// needs no lookup. The source must be GoodsIn, as these batches come from receipts.
qint64 gin(qint64 lineId)
{
    return materials::batchId(materials::BatchSource::GoodsIn, lineId);
}

struct Batch {
    QDate date;
    double qty;
    Sizes sizes;
};
// One expected charge. It points at line and batch by position, because their numbers exist only
// once the case is booked. A size left out of sizes is expected to have no charge.
struct Take {
    int line;       // 0-based line of the issue
    int batch;      // 0-based batch of the case
    double qty;
    Sizes sizes;
};
struct Case {
    const char* name;
    QList<Batch> batches;
    bool useSizes;
    QList<Line> lines;
    QList<Take> takes;
    QList<int> linesWithoutCharge;
};

} // namespace

TEST(BatchAllocation, SpreadsOldestFirstAsTheCasesSay)
{
    const Sizes none;
    // Sizes are spread one by one: of S38 2 and S39 3 the first batch gives 1 and 3, and the S38
    // still wanted comes from the second, hence takes of 4 and 1. With two lines of 4 over 6 and
    // 3, the first leaves 2 in the older batch, so the second takes those 2 and 2 of the newer.
    const QList<Case> cases {
        { "10 over 6 and 3: 6 and 4, newest ends at -1",
          { { kDay1, 6, none }, { kDay2, 3, none } }, false, { { 1, 10 } }, { { 0, 0, 6, none }, { 0, 1, 4, none } }, {} },
        { "only batch newer than the document: the stock test off, it is taken up",
          { { kDay5, 8, none } }, false, { { 1, 5 } }, { { 0, 0, 5, none } }, {} },
        { "sizes 38: 2, 39: 3 from the batches holding each size",
          { { kDay1, 4, { { "S38", 1 }, { "S39", 3 } } }, { kDay2, 5, { { "S38", 5 } } } }, true,
          { { 1, 5, { { "S38", 2 }, { "S39", 3 } } } },
          { { 0, 0, 4, { { "S38", 1 }, { "S39", 3 } } }, { 0, 1, 1, { { "S38", 1 } } } }, {} },
        { "size total 0 in a sized document: by quantity",
          { { kDay1, 2, none }, { kDay2, 5, none } }, true, { { 1, 3 } }, { { 0, 0, 2, none }, { 0, 1, 1, none } }, {} },
        { "negative size goes to the newest batch",
          { { kDay1, 4, { { "S38", 4 } } }, { kDay2, 4, { { "S38", 4 } } } }, true, { { 1, -1, { { "S38", -1 } } } },
          { { 0, 1, -1, { { "S38", -1 } } } }, {} },
        { "two lines of one material: the second takes what the first left",
          { { kDay1, 6, none }, { kDay2, 3, none } }, false, { { 1, 4 }, { 1, 4 } },
          { { 0, 0, 4, none }, { 1, 0, 2, none }, { 1, 1, 2, none } }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A ledger for each case, so that no batch of one case is there to be taken in the next.
        Ledger l(true);
        l.depot(QStringLiteral("A"));
        l.goods(1, QStringLiteral("M001"), QStringLiteral("牛皮"));
        // Ids in the order of c.batches, which is what Take::batch counts by.
        QList<qint64> batches;
        int n = 0;
        for (const Batch& b : c.batches)
            batches << gin(l.receipt(QStringLiteral("R%1").arg(++n), 1, QStringLiteral("A"), b.date, { { 1, b.qty, b.sizes, 2.0 } })
                               .first());
        auto form = l.outgoing(OutgoingKind::Issue, QStringLiteral("A"), kDay3, c.lines, c.useSizes);
        const QString listNO = form->AdoMaster.asString(QStringLiteral("ListNO"));

        // DetailNO2 of each line as stored.
        QList<QVariant> numbers;
        // Read in ID order, so that numbers[i] belongs to c.lines[i].
        QSqlQuery q = l.conn().query(QStringLiteral("SELECT DetailNO2 FROM GoodsOut_Item WHERE ListNO = :l ORDER BY ID"),
                                     { { QStringLiteral("l"), listNO } });
        while (q.next())
            numbers << q.value(0);
        // An ASSERT, since the lines below index numbers by the case's line positions and would
        // run past its end if a line were not stored.
        ASSERT_EQ(numbers.size(), c.lines.size());
        for (int i : c.linesWithoutCharge)
            EXPECT_TRUE(numbers[i].isNull() || numbers[i].toInt() == 0) << "line " << i;

        // Keyed by DetailNO2 and batch id; takes of the same pair add up. The whole maps are
        // compared, so a charge the case doesn't list fails as well as a missing one.
        QMap<QPair<int, qint64>, double> want;
        for (const Take& t : c.takes)
            want[{ numbers[t.line].toInt(), batches[t.batch] }] += t.qty;
        EXPECT_EQ(l.charges(listNO), want);
        for (const QString size : { QStringLiteral("S38"), QStringLiteral("S39") }) {
            QMap<QPair<int, qint64>, double> wantSize;
            for (const Take& t : c.takes)
                if (t.sizes.contains(size))
                    wantSize[{ numbers[t.line].toInt(), batches[t.batch] }] += t.sizes.value(size);
            QMap<QPair<int, qint64>, double> got = l.charges(listNO, size);
            // A charge that took nothing of this size may read as 0, as S39 on the second batch of
            // the sized case, while wantSize has no entry for it.
            got.removeIf([](auto it) { return it.value() == 0; });
            EXPECT_EQ(got, wantSize) << size.toStdString();
        }
    }
}

// The issue of 10 takes all 6 of R1 and the other 4 from R2, which holds 3: remainders 0 and 3 - 4
// = -1. The shortage is not spread or dropped but stays on one batch.
TEST(BatchAllocation, TheShortageShowsAsANegativeRemainderOfTheNewestBatch)
{
    Ledger l;
    l.depot(QStringLiteral("A"));
    l.goods(1, QStringLiteral("M001"), QStringLiteral("牛皮"));
    const qint64 older = gin(l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), kDay1, { { 1, 6 } }).first());
    const qint64 newer = gin(l.receipt(QStringLiteral("R2"), 1, QStringLiteral("A"), kDay2, { { 1, 3 } }).first());
    l.outgoing(OutgoingKind::Issue, QStringLiteral("A"), kDay3, { { 1, 10 } });
    EXPECT_DOUBLE_EQ(l.remainder(older), 0);
    EXPECT_DOUBLE_EQ(l.remainder(newer), -1);
}

// The issue itself holds 5 of the batch's 6. Saved again unchanged, it must end with one charge of
// 5, not with 10 and not with the 1 that its own charge left over.
TEST(BatchAllocation, SavingAgainRebuildsTheChargesWithoutCountingItsOwn)
{
    Ledger l;
    l.depot(QStringLiteral("A"));
    l.goods(1, QStringLiteral("M001"), QStringLiteral("牛皮"));
    const qint64 b = gin(l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), kDay1, { { 1, 6 } }).first());
    auto form = l.outgoing(OutgoingKind::Issue, QStringLiteral("A"), kDay3, { { 1, 5 } });
    const QString listNO = form->AdoMaster.asString(QStringLiteral("ListNO"));
    // Back into editing first; nothing is changed before the second save.
    form->bbEditClick();
    l.save(*form);
    const auto charges = l.charges(listNO);
    // firstKey() and first() below need a map that is not empty.
    ASSERT_EQ(charges.size(), 1);
    EXPECT_EQ(charges.firstKey().second, b);
    EXPECT_DOUBLE_EQ(charges.first(), 5);
}

TEST(BatchAllocation, NamedBatchesAndSummaryPicksOfTheTwins)
{
    Ledger l;
    l.depot(QStringLiteral("A"));
    l.depot(QStringLiteral("B"));
    l.goods(1, QStringLiteral("M001"), QStringLiteral("牛皮"));
    l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), kDay1, { { 1, 6 } });
    // R2 is the newer batch on purpose: oldest first would take R1, so a charge of 2 on R2 comes
    // from the naming alone.
    const qint64 named = gin(l.receipt(QStringLiteral("R2"), 1, QStringLiteral("A"), kDay2, { { 1, 3 } }).first());
    Line picked { 1, 2 };
    picked.ginId = named;
    Line summary { 1, 4 };
    summary.whereSQL = QStringLiteral(" WHERE a.ID IN (7)");
    // Three lines of M001 in one transfer: 2 naming R2, 4 with a WhereSQL of its own, and a plain
    // 1.
    auto form = l.outgoing(OutgoingKind::Transfer, QStringLiteral("A"), kDay3, { picked, summary, { 1, 1 } }, false,
                           QStringLiteral("B"));
    const QString listNO = form->AdoMaster.asString(QStringLiteral("ListNO"));
    // The named line is charged whole to its batch, the summary pick is
    // skipped, the plain line is spread and marked.
    QMap<qint64, double> byBatch;
    for (auto [key, qty] : l.charges(listNO).asKeyValueRange())
        byBatch[key.second] += qty;
    EXPECT_EQ(byBatch.value(named), 2);
    // R2 by name and R1 for the plain line, which goes to the oldest batch.
    EXPECT_EQ(byBatch.size(), 2);
    const auto marks = l.conn().rows(QStringLiteral("SELECT WhereSQL FROM GoodsMove_Item WHERE ListNO = :l ORDER BY ID"),
                                     { { QStringLiteral("l"), listNO } });
    ASSERT_EQ(marks.size(), 3u);
    // Rows come in ID order, so marks[2] is the plain line. The summary pick at marks[1] must keep
    // its own text, not have it overwritten by the mark.
    EXPECT_EQ(marks[2].first().toString(), QStringLiteral("Settle"));
    EXPECT_EQ(marks[1].first().toString(), QStringLiteral(" WHERE a.ID IN (7)"));
}

TEST(BatchGuard, ACharge_EvenOfAnOpenIssue_KeepsTheReceiptLine)
{
    Ledger l;
    l.depot(QStringLiteral("A"));
    l.goods(1, QStringLiteral("M001"), QStringLiteral("牛皮"));
    const qint64 line = l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), kDay1, { { 1, 6 } }).first();
    auto form = l.outgoing(OutgoingKind::Issue, QStringLiteral("A"), kDay3, { { 1, 2 } });
    // Queued before the call, as the check itself reports the refusal.
    l.prompter.expectMessage(materials::kBatchChargedMessage);
    EXPECT_FALSE(materials::CheckBatchesFree(l.dm(), materials::BatchSource::GoodsIn, { line }));
    EXPECT_FALSE(l.prompter.messages().isEmpty());

    // The issue's line removed and the issue saved again: the batch is free.
    form->bbEditClick();
    // remove() takes the current line, so the cursor is put on the issue's only one.
    form->AdoItem.first();
    form->AdoItem.remove();
    // The save is what frees the batch: it rebuilds the charges from the lines left, here none.
    l.save(*form);
    // Asked by the receipt's number this time, where the check above was given the line's id.
    EXPECT_TRUE(materials::CheckBillBatchesFree(l.dm(), materials::BatchSource::GoodsIn, QStringLiteral("R1")));
}
