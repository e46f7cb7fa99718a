// What is still open to produce (or to plan) of each order line, as the
// production pickers offer it, after each kind of production document.

#include "fixtures/ProductionDb.h"
#include "production/GetOrderToProduce.h"

#include <functional>

using testsupport::MakeLineRow;

namespace {

using Sizes = QMap<QString, double>;

// Books production documents against a fixed set of order lines and checks what the order pickers
// then report as still open. Each test calls orders() first, since every later booking and
// expectation refers to its lines L1 to L4. pick() drives a picker through its filter and its find
// and copies the resulting rows into a map; pickMake() does this with a new production-order
// picker, and open() cuts a row down to four numbers that compare in one go. Bookings and switches
// have to be in place before the pick, because the map is a copy and does not follow later
// changes.
class OpenToProduceTest : public testsupport::ProductionTest {
protected:
    // The picker's rows by ProductID (line pickers) as name -> value.
    QMap<int, QVariantMap> pick(production::TfrmGetOrderToProduce& p)
    {
        // The filter has to be set before bbFindExecute, which fills the dataset read below.
        p.setFilterText(QLatin1String(production::TfrmGetOrderToProduce::DateBox), QStringLiteral("0"));
        p.bbFindExecute();
        QMap<int, QVariantMap> out;
        int n = 0;
        for (p.AdoGetData.first(); !p.AdoGetData.eof(); p.AdoGetData.next()) {
            QVariantMap row;
            // All fields are copied by name, so a test can also check that a column is absent.
            for (const QString& f : p.AdoGetData.fieldNames())
                row.insert(f, p.AdoGetData.value(f));
            // Rows without a ProductID are numbered 1, 2, 3 in the order the picker returns them.
            // A repeated ProductID would replace the earlier row, so the size of the map counts
            // distinct keys, not rows.
            out.insert(row.contains(QStringLiteral("ProductID")) ? row.value(QStringLiteral("ProductID")).toInt() : ++n, row);
        }
        return out;
    }
    QMap<int, QVariantMap> pickMake()
    {
        production::TfrmGetOrder1 p(dm());
        return pick(p);
    }
    // Open quantity, Size38, Size39, Size40 of a row.
    static QList<double> open(const QVariantMap& r)
    {
        // A missing column, or a missing row passed as an empty map, reads as 0 here. Callers that
        // must tell "not offered" from "nothing open" check contains() first.
        return { r.value(QStringLiteral("SQty")).toDouble(), r.value(QStringLiteral("Size38")).toDouble(),
                 r.value(QStringLiteral("Size39")).toDouble(), r.value(QStringLiteral("Size40")).toDouble() };
    }
};

TEST_F(OpenToProduceTest, EachKindOfProductionDocumentReducesWhatIsOpenToProduce)
{
    orders();
    struct Case {
        const char* what;
        std::function<void(OpenToProduceTest&)> book;
        // A line left out of this map is expected to be missing from the picker, not to appear
        // with zeros.
        QMap<int, QList<double>> open;   // by line: 1..3
    };
    // The first number is the line's total and the other three are its sizes, which add up to it:
    // 40 = 10 + 20 + 10.
    const QList<double> l1 = { 40, 10, 20, 10 }, l2 = { 10, 5, 5, 0 }, l3 = { 20, 10, 10, 0 };
    const Case cases[] = {
        { "nothing produced", [](auto&) {}, { { 1, l1 }, { 2, l2 }, { 3, l3 } } },
        { "a production order",
          [](OpenToProduceTest& t) { t.insertMake("M1", "S240305-01", "A", { { t.L1, 15, { { "Size38", 10 }, { "Size39", 5 } } } }); },
          { { 1, { 25, 0, 15, 10 } }, { 2, l2 }, { 3, l3 } } },
        { "a plan does not count",
          [](OpenToProduceTest& t) { t.insertMake("P1", "S240305-01", "A", { { t.L1, 40 } }, true); },
          { { 1, l1 }, { 2, l2 }, { 3, l3 } } },
        { "a cover from stock",
          [](OpenToProduceTest& t) { t.insertMake("K1", "K240305-01", "D", { { t.L2, 10, { { "Size38", 5 }, { "Size39", 5 } } } }); },
          { { 1, l1 }, { 3, l3 } } },
        { "a purchase plan",
          [](OpenToProduceTest& t) { t.insertMake("W1", "PW240305-01", "C", { { t.L3, 5, { { "Size39", 5 } } } }); },
          { { 1, l1 }, { 2, l2 }, { 3, { 15, 10, 5, 0 } } } },
        { "a decrease gives production back",
          [](OpenToProduceTest& t) {
              const int make = t.insertMake("M1", "S240305-01", "A", { { t.L1, 15, { { "Size38", 10 }, { "Size39", 5 } } } }).at(0);
              t.insertDecrease(make, 5, { { "Size38", 5 } });
          },
          { { 1, { 30, 5, 15, 10 } }, { 2, l2 }, { 3, l3 } } },
        { "over-production hides the line",
          [](OpenToProduceTest& t) { t.insertMake("M1", "S240305-01", "A", { { t.L2, 12 } }); },
          { { 1, l1 }, { 3, l3 } } },
    };
    for (const Case& c : cases) {
        // Every case starts with no production at all while the orders stay, so the expected
        // figures never depend on the cases before it.
        for (const char* table : { "Make_Master", "Make_Item", "Make_Detail", "MakePlan_Master", "MakePlan_Item",
                                   "MakePlan_Detail", "MakeAllot_Detail" })
            conn().exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        c.book(*this);
        const auto rows = pickMake();
        // The unused entry at index 0 lets the line numbers 1 to 3 index the array directly.
        const int ids[] = { 0, L1, L2, L3 };
        QMap<int, QList<double>> got;
        for (int line = 1; line <= 3; ++line)
            if (rows.contains(ids[line]))
                got.insert(line, open(rows.value(ids[line])));
        // Comparing whole maps checks both which lines are offered and their quantities. L4 is
        // outside the loop above and gets its own check.
        EXPECT_EQ(got, c.open) << c.what;
        EXPECT_FALSE(rows.contains(L4)) << "closed for production: " << c.what;
    }
}

TEST_F(OpenToProduceTest, PlansCountOnlyAgainstPlans)
{
    orders();
    // The plan takes 30 of 40, all of sizes 39 and 40, so the 10 left to plan are all in size 38.
    insertMake("P1", "S240305-01", "A", { { L1, 30, { { "Size39", 20 }, { "Size40", 10 } } } }, true);
    insertMake("M1", "S240305-01", "A", { { L2, 10 } });
    production::TfrmGetOrder1A plans(dm());
    const auto rows = pick(plans);
    ASSERT_TRUE(rows.contains(L1));
    EXPECT_EQ(open(rows.value(L1)), (QList<double>{ 10, 10, 0, 0 }));
    // Producing L2 leaves it open to plan.
    EXPECT_EQ(open(rows.value(L2)), (QList<double>{ 10, 5, 5, 0 }));
}

TEST_F(OpenToProduceTest, BreakdownColumnsFollowTheirSwitches)
{
    orders();
    // Each kind of document gets a different quantity, so a figure landing in the wrong breakdown
    // column would show.
    const int a = insertMake("M1", "S240305-01", "A", { { L1, 8 } }).at(0);
    insertMake("W1", "PW240305-01", "C", { { L1, 4 } });
    insertMake("K1", "K240305-01", "D", { { L1, 2 } });
    insertMake("B1", "240305-01", "B", { { L1, 1 } });
    insertDecrease(a, 3);
    {
        const QVariantMap r = pickMake().value(L1);
        for (const char* column : { "ZCQty", "WGQty", "KCQty", "ZQty", "JQty" })
            EXPECT_FALSE(r.contains(QLatin1String(column))) << column;
        // The total counts every kind even while the breakdown is hidden: 8 + 4 + 2 + 1 - 3 = 12,
        // which leaves 40 - 12 = 28 open.
        EXPECT_DOUBLE_EQ(r.value(QStringLiteral("AQty")).toDouble(), 12);
        EXPECT_DOUBLE_EQ(r.value(QStringLiteral("SQty")).toDouble(), 28);
    }
    dm().sys.isUseMakeWG = dm().sys.isUseKouKC = dm().sys.isUseMakeAllot = true;
    const QVariantMap r = pickMake().value(L1);
    const std::pair<const char*, double> expected[] = { { "ZCQty", 8 }, { "WGQty", 4 }, { "KCQty", 2 }, { "ZQty", 1 }, { "JQty", 3 } };
    for (const auto& [column, qty] : expected)
        EXPECT_DOUBLE_EQ(r.value(QLatin1String(column)).toDouble(), qty) << column;
}

TEST_F(OpenToProduceTest, AuditedOrdersOnlyAndExcludedKeys)
{
    orders();
    dm().sys.isMustCheck = true;
    // keys() comes back in ascending order, so the expected list must be ascending too. L3 drops
    // out only while the switch is on.
    EXPECT_EQ(pickMake().keys(), (QList<int>{ L1, L2 }));
    dm().sys.isMustCheck = false;
    production::TfrmGetOrder1 p(dm());
    // Only whole numbers of the list reach the statement.
    p.ExcludedKeys = QStringLiteral("%1,x) OR 1=1 --,%2").arg(L1).arg(L3);
    // The numbers on both sides of the dropped piece still exclude L1 and L3. L4 is closed for
    // production, which leaves L2 alone.
    EXPECT_EQ(pick(p).keys(), (QList<int>{ L2 }));
}

TEST_F(OpenToProduceTest, GroupsSumTheOpenLinesAndFixTheirIds)
{
    orders();
    insertMake("M1", "S240305-01", "A", { { L2, 10 } });   // L2 no longer open
    production::TfrmGetOrder8 p(dm());
    const auto rows = pick(p);
    ASSERT_EQ(rows.size(), 2);
    const QVariantMap a100 = rows.first();
    EXPECT_EQ(a100.value(QStringLiteral("ProductNO")).toString(), QStringLiteral("A100"));
    // L1 and L2 are both of model A100, but L2 is fully produced, so the sum is that of L1 alone.
    EXPECT_EQ(open(a100), (QList<double>{ 40, 10, 20, 10 }));
    EXPECT_TRUE(p.SummaryPickWhere.startsWith(QStringLiteral(" WHERE ")));
    // The condition of the group, narrowed to what is open now.
    const QString cond = p.SummaryPickWhere + QStringLiteral(" AND a.ProductNO = 'A100'");
    // The result names line ids in place of the condition, so later bookings cannot change which
    // lines it selects.
    EXPECT_EQ(production::BuildOpenLineFilter(dm(), sales::ProductionBook::Make, cond, {}),
              QStringLiteral(" WHERE a.ProductID IN (%1)").arg(L1));
    // Leaving the bill out that produced L2 opens it again.
    EXPECT_EQ(production::BuildOpenLineFilter(dm(), sales::ProductionBook::Make, cond, QStringLiteral("M1")),
              QStringLiteral(" WHERE a.ProductID IN (%1,%2)").arg(L1).arg(L2));
    // Nothing open: the condition itself is kept.
    const QString none = p.SummaryPickWhere + QStringLiteral(" AND a.ProductNO = 'Z9'");
    // No line has model Z9, and a list of ids would be empty here, which standard SQL does not
    // allow inside IN.
    EXPECT_EQ(production::BuildOpenLineFilter(dm(), sales::ProductionBook::Make, none, {}), none);

    production::TfrmGetOrder13 byProduct(dm());
    const auto products = pick(byProduct);
    ASSERT_EQ(products.size(), 2);
    EXPECT_DOUBLE_EQ(products.first().value(QStringLiteral("SQty")).toDouble(), 40);
}

} // namespace
