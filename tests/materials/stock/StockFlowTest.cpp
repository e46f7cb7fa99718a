// One material through a month of a warehouse: two sized receipts, a
// transfer, an issue, a workshop return, a return to supplier and an audited
// stock-taking; stock, batches and the period summary against hand-computed
// figures.

#include "fixtures/StockLedger.h"

#include "core/StockChecks.h"
#include "db/ProcedureRegistry.h"
#include "materials/StockModel.h"

#include <gtest/gtest.h>

using namespace stocktest;
using materials::OutgoingKind;

namespace {

// The tests book stock movements through the Ledger fixture and compare what the stock views, the
// batch remainders and the JXC procedure report. Flow replays one fixed sequence of bills in its
// constructor and keeps the batch ids, so each test that builds a Flow starts from the same
// figures. The other tests fill a small ledger of their own, to check open stock-takings, the
// refusal of SQL in parameters and the use of indexes. Dates are days of March 2024.
const QDate d(int day)
{
    return QDate(2024, 3, day);
}

// Receipts, transfers and stock-takings number their lines in separate tables, so a line ID names
// a batch only together with its source.
qint64 gin(qint64 id)
{
    return materials::batchId(materials::BatchSource::GoodsIn, id);
}

struct Flow {
    Ledger l { true };
    qint64 b1 = 0, b2 = 0, b3 = 0, t1 = 0, c1 = 0;

    // The bills are booked in date order because the hand-worked charges depend on which batches
    // exist when each bill is saved. Changing a quantity, size or date here shifts the expected
    // figures of the tests built on Flow.
    Flow()
    {
        l.depot(QStringLiteral("A"));
        l.depot(QStringLiteral("B"));
        l.goods(1, QStringLiteral("M001"), QStringLiteral("牛皮"), 2.0);
        b1 = gin(l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), d(1), { { 1, 10, { { "S38", 4 }, { "S39", 6 } }, 2.0 } }).first());
        b2 = gin(l.receipt(QStringLiteral("R2"), 1, QStringLiteral("A"), d(2), { { 1, 6, { { "S38", 6 } }, 2.5 } }).first());
        // All three pieces are S39, which only b1 holds at this point, so b1 drops from 10 to 7.
        // The closing 1 books the bill as audited.
        auto move = l.outgoing(OutgoingKind::Transfer, QStringLiteral("A"), d(3), { { 1, 3, { { "S39", 3 } }, 2.0 } }, true,
                               QStringLiteral("B"), 1);
        // The query needs no WHERE because this transfer has written the only line in
        // GoodsMove_Item so far. A second transfer booked before it would make the ID ambiguous.
        t1 = materials::batchId(materials::BatchSource::GoodsMove,
                                l.conn().scalar(QStringLiteral("SELECT ID FROM GoodsMove_Item")).toLongLong());
        // b1 holds only 4 of S38, so the fifth piece comes from b2 at 2.50, although the line
        // itself is priced 2.00.
        l.outgoing(OutgoingKind::Issue, QStringLiteral("A"), d(4), { { 1, 5, { { "S38", 5 } }, 2.0 } }, true, {}, 1);
        b3 = gin(l.receipt(QStringLiteral("R3"), 5, QStringLiteral("A"), d(5), { { 1, 1, { { "S38", 1 } }, 2.0 } }).first());
        l.outgoing(OutgoingKind::ReturnToSupplier, QStringLiteral("A"), d(6), { { 1, 2, { { "S38", 2 } }, 2.0 } }, true, {}, 1);
        // Counted 6 (S38 4, S39 2) against a book stock of 7 (S38 4, S39 3): one S39 is missing.
        // The 14 is the book value, 7 x 2.00.
        c1 = materials::batchId(materials::BatchSource::GoodsCheck,
                                l.stockTaking(QStringLiteral("P1"), QStringLiteral("A"), d(7),
                                              { { 1, 6, { { "S38", 4 }, { "S39", 2 } }, 7, { { "S38", 4 }, { "S39", 3 } }, 2.0, 14 } })
                                    .first());
    }

    // A column name cannot be a bound parameter, so it is put into the statement text; pass only
    // fixed column names. The depot is bound.
    double stock(const QString& depot, const QString& column)
    {
        return l.conn()
            .scalar(QStringLiteral("SELECT SUM(Sign * %1) FROM V_GoodsStockMX WHERE DepotNO = :d AND GoodsNO = 1").arg(column),
                    { { QStringLiteral("d"), depot } })
            .toDouble();
    }
};

} // namespace

TEST(StockFlow, StockPerDepotAndSizeAndTheBatchesAddUp)
{
    Flow f;
    struct Row { const char* depot; const char* column; double want; };
    for (const Row& r : { Row { "A", "Qty", 6 }, Row { "A", "S38", 4 }, Row { "A", "S39", 2 },
                          Row { "B", "Qty", 3 }, Row { "B", "S38", 0 }, Row { "B", "S39", 3 } })
        EXPECT_DOUBLE_EQ(f.stock(QLatin1String(r.depot), QLatin1String(r.column)), r.want) << r.depot << " " << r.column;

    // Remainders: b1 gave 3 (transfer) and 4 (issue), b2 gave 1 and 2, the
    // stock-taking is a batch of its signed difference.
    EXPECT_DOUBLE_EQ(f.l.remainder(f.b1), 3);
    EXPECT_DOUBLE_EQ(f.l.remainder(f.b2), 3);
    EXPECT_DOUBLE_EQ(f.l.remainder(f.b3), 1);
    EXPECT_DOUBLE_EQ(f.l.remainder(f.t1), 3);
    EXPECT_DOUBLE_EQ(f.l.remainder(f.c1), -1);
    // t1 is left out because that batch lies in B: 3 + 3 + 1 - 1 = 6 for A.
    EXPECT_DOUBLE_EQ(f.l.remainder(f.b1) + f.l.remainder(f.b2) + f.l.remainder(f.b3) + f.l.remainder(f.c1), f.stock("A", "Qty"));

    EXPECT_DOUBLE_EQ(core::GetGoodsStockQty(f.l.dm(), QStringLiteral("A"), QString(), 1), 6);
    EXPECT_DOUBLE_EQ(core::GetGoodsStockQty(f.l.dm(), QStringLiteral("B"), QString(), 1), 3);
}

TEST(StockFlow, AnOpenStockTakingCountsNowhere)
{
    Ledger l;
    l.depot(QStringLiteral("A"));
    l.goods(1, QStringLiteral("M001"), QStringLiteral("牛皮"));
    l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), d(1), { { 1, 10 } });
    // The closing 0 leaves the stock-taking open. If it counted, its difference of 4 - 10 = -6
    // would bring the stock down to 4.
    l.stockTaking(QStringLiteral("P1"), QStringLiteral("A"), d(2), { { 1, 4, {}, 10, {}, 1, 10 } }, 0);
    EXPECT_DOUBLE_EQ(core::GetGoodsStockQty(l.dm(), QStringLiteral("A"), QString(), 1), 10);
    // Only the receipt is a batch; an audited stock-taking would add a second row.
    EXPECT_EQ(l.conn().scalar(QStringLiteral("SELECT COUNT(*) FROM V_GoodsInAll")).toInt(), 1);
}

// Both period limits are inclusive: the transfer on day 3 and the stock-taking on day 7 count. The
// receipts of days 1 and 2 form the opening stock, 10 x 2.00 + 6 x 2.50 = 35.
TEST(StockFlow, PeriodSummaryOfTheProcedure)
{
    Flow f;
    auto rows = db::ProcedureRegistry::instance().run(
        f.l.conn(), QStringLiteral("JXC"),
        { { QStringLiteral("@DepotNO"), QStringLiteral("A") }, { QStringLiteral("@StartDate"), d(3) }, { QStringLiteral("@EndDate"), d(7) } });
    ASSERT_EQ(rows->recordCount(), 1);
    rows->first();
    // The closing figures follow from the others: 16 + 1 - 7 - 3 - 1 = 6 pieces and 35 + 2 - 15.5
    // - 6 - 2 = 13.5, hence a price of 2.25. A price over a zero quantity, as in MoveInPrice, must
    // come out as 0.
    struct Col { const char* name; double want; };
    // Outgoing lines at the batches they were charged to: the issue took 4 of
    // b1 (2.00) and 1 of b2 (2.50), the return 2 of b2; what is left is
    // worth what the batches hold (3 x 2.00 + 3 x 2.50 + 1 x 2.00 - 1 x 2.00).
    for (const Col& c : { Col { "FQty", 16 }, Col { "FMoney", 35 }, Col { "InQty", 1 }, Col { "InMoney", 2 }, Col { "OutQty", 7 },
                          Col { "OutMoney", 15.5 }, Col { "MoveInQty", 0 }, Col { "MoveOutQty", 3 }, Col { "MoveOutMoney", 6 },
                          Col { "SCQty", -1 }, Col { "SCMoney", -2 }, Col { "EQty", 6 }, Col { "EMoney", 13.5 }, Col { "EPrice", 2.25 },
                          Col { "FPrice", 35.0 / 16 }, Col { "MoveInPrice", 0 } })
        EXPECT_NEAR(rows->asFloat(QLatin1String(c.name)), c.want, 1e-9) << c.name;

    // The empty depot covers both depots; B has its transfer in.
    auto all = db::ProcedureRegistry::instance().run(
        f.l.conn(), QStringLiteral("JXC"),
        { { QStringLiteral("@DepotNO"), QString() }, { QStringLiteral("@StartDate"), d(3) }, { QStringLiteral("@EndDate"), d(7) } });
    ASSERT_EQ(all->recordCount(), 2);
    all->last();
    EXPECT_EQ(all->asString(QStringLiteral("DepotNO")), QStringLiteral("B"));
    EXPECT_DOUBLE_EQ(all->asFloat(QStringLiteral("MoveInQty")), 3);
}

// The eight lines are three receipts, both sides of the transfer, the issue, the return and the
// stock-taking. Each of the four charges adds two rows, so 8 + 2 x 4 = 16.
TEST(StockFlow, ViewsFollowANewSize)
{
    Flow f;
    f.l.mdb.setSizes({ { QStringLiteral("S38"), QStringLiteral("38") }, { QStringLiteral("S39"), QStringLiteral("39") },
                       { QStringLiteral("S40"), QStringLiteral("40") } });
    // Eight movement lines, and the four charges each moved from its line to its batch.
    EXPECT_EQ(f.l.conn().scalar(QStringLiteral("SELECT COUNT(*) FROM V_GoodsStockMX WHERE S40 IS NULL OR S40 = 0")).toInt(), 16);
    // The five batches are b1, b2, b3, t1 and c1.
    EXPECT_EQ(f.l.conn().scalar(QStringLiteral("SELECT COUNT(*) FROM V_GoodsInAll WHERE S40 IS NULL OR S40 = 0")).toInt(), 5);
}

TEST(StockViews, MaterialSelectionsAreValuesNotSql)
{
    Ledger l;
    l.depot(QStringLiteral("A"));
    db::Dataset none;
    // Pasted into a condition, this text would close the bracket and select every material; it
    // must be refused as a value.
    EXPECT_THROW(db::ProcedureRegistry::instance().run(
                     l.conn(), QStringLiteral("p_MakeGoodsInAll_ViewTemp"),
                     { { QStringLiteral("@DepotNO"), QStringLiteral("A") }, { QStringLiteral("@sVieName"), QStringLiteral("Tmp_V_x") },
                       { QStringLiteral("@strGoodsNO"), QStringLiteral("1) OR (1=1") } },
                     none),
                 db::DbError);
    EXPECT_THROW(db::ProcedureRegistry::instance().run(
                     l.conn(), QStringLiteral("p_MakeGoodsStockMX_PD_ViewTemp"),
                     { { QStringLiteral("@DepotNO"), QStringLiteral("A") }, { QStringLiteral("@sVieName"), QStringLiteral("Tmp_V_x") },
                       { QStringLiteral("@VGoodsStockMXName"), QStringLiteral("Goods") } },
                     none),
                 db::DbError);
    // A depot code keeps all its 20 characters, a code filter matches literally.
    const QString longDepot = QStringLiteral("D1234567890123456789");
    l.depot(longDepot, QStringLiteral("长仓"));
    // In LIKE an underscore stands for any one character, so an unescaped "M_" would also find
    // MX1. Both materials get stock below, so only the filter can keep the count at 1.
    l.goods(1, QStringLiteral("M_1"), QStringLiteral("牛皮"));
    l.goods(2, QStringLiteral("MX1"), QStringLiteral("羊皮"));
    l.receipt(QStringLiteral("R1"), 1, longDepot, d(1), { { 1, 3 }, { 2, 4 } });
    core::MaterialSelection sel;
    sel.codeContains = QStringLiteral("M_");
    auto view = core::MakeGoodsInView(l.dm(), longDepot, {}, {}, QStringLiteral("Tmp_V_sel"), sel);
    EXPECT_EQ(l.conn().scalar(QStringLiteral("SELECT COUNT(*) FROM Tmp_V_sel")).toInt(), 1);
}

TEST(StockViews, OneMaterialsStockReachesTheIndexes)
{
    Ledger l;
    const bool pg = l.conn().dialect().isPostgres();
    // Empty tables: make the planner show whether an index can serve every branch.
    if (pg)
        l.conn().exec(QStringLiteral("SET enable_seqscan = off"));
    const QString sql = QStringLiteral("SELECT SUM(Sign * Qty) FROM V_GoodsStockMXb WHERE GoodsNO = 17 AND DepotNO = 'A'");
    QStringList plan;
    QSqlQuery q = l.conn().query((pg ? QStringLiteral("EXPLAIN ") : QStringLiteral("EXPLAIN QUERY PLAN ")) + sql);
    while (q.next())
        plan << q.value(pg ? 0 : 3).toString();
    // The setting lasts for the whole session, so it is put back once the plan has been read.
    if (pg)
        l.conn().exec(QStringLiteral("SET enable_seqscan = on"));
    const QString text = plan.join(QLatin1Char('\n'));
    // SQLite reads the view's rows as they come (SCAN of the view itself);
    // every table below it must be searched through an index.
    for (const QString& line : plan)
        EXPECT_FALSE(pg ? line.contains(QStringLiteral("Seq Scan")) : line.startsWith(QStringLiteral("SCAN ")) && !line.contains(QStringLiteral("V_GoodsStockMXb")))
            << text.toStdString();
    // This also catches an empty plan, which the loop above would pass. Case is ignored because
    // PostgreSQL folds unquoted names to lower case.
    EXPECT_TRUE(text.contains(QStringLiteral("GoodsNO"), Qt::CaseInsensitive)) << text.toStdString();
}

