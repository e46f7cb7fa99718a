// The output queries: empty until 查询, the kind and exact-match filters, the
// order tracker's drill-down by order line, and worker totals per price.

#include "OutputFixture.h"
#include "production/OutputQueries.h"

namespace {

using production::TfrmOutputGather;
using production::TfrmOutputItem;
using production::TfrmOutputQuery;

// The data separates the filters by quantity: in B1, 10 for order line L1, 4 for a sample and 6
// without a source at the higher price; in the older B2, another 3 for L1. A result list therefore
// shows at once which lines came through.
class OutputQuery : public outputtest::OutputTest {
protected:
    void SetUp() override
    {
        OutputTest::SetUp();
        bill(QStringLiteral("B1"), QDate(2024, 3, 5), { { "M1", L1, "A100", 10, 0.5 }, { "样品", 0, "A100", 4, 0.5 }, { nullptr, 0, "A100", 6, 0.6 } });
        bill(QStringLiteral("B2"), QDate(2024, 2, 1), { { "M1", L1, "A100", 3, 0.5 } });
    }

public:
    // A null source and a productID of 0 are both stored as null, which makes a line that names
    // neither source nor order line.
    struct Line {
        const char* source;
        int productID;
        const char* model;
        double pieces;
        double price;
    };
    // The list number doubles as the bill number, and the pieces go into both Qty and JJQty, so a
    // line's counted and paid quantities are equal.
    void bill(const QString& listNO, const QDate& date, const QList<Line>& lines)
    {
        conn().exec(QStringLiteral("INSERT INTO Output_Master (ListNO, BillNO, State, Create_Date) VALUES (:l, :l, 0, :d)"),
                    { { QStringLiteral("l"), listNO }, { QStringLiteral("d"), QDateTime(date, QTime(8, 0)) } });
        for (const Line& l : lines)
            conn().exec(QStringLiteral("INSERT INTO Output_Item (ListNO, Make_ListNO, ProductID, ProductNO, Type, ProcessName, EmployeeID,"
                                       " EmployeeName, Qty, JJQty, MPrice) VALUES (:l, :s, :p, :m, '男鞋', '压机', 1, '王一', :q, :q, :pr)"),
                        { { QStringLiteral("l"), listNO },
                          { QStringLiteral("s"), l.source ? QVariant(QString::fromUtf8(l.source)) : QVariant() },
                          { QStringLiteral("p"), l.productID == 0 ? QVariant() : QVariant(l.productID) },
                          { QStringLiteral("m"), QString::fromUtf8(l.model) }, { QStringLiteral("q"), l.pieces },
                          { QStringLiteral("pr"), l.price } });
    }

    // Fetches the complete result before walking it, so rows not yet loaded are not missed. It
    // takes the common base type and so serves both query windows, and it leaves the dataset at
    // its end.
    static QList<double> column(TfrmOutputQuery& q, const char* field)
    {
        QList<double> out;
        q.AdoItem.fetchAll();
        for (q.AdoItem.first(); !q.AdoItem.eof(); q.AdoItem.next())
            out << q.AdoItem.asFloat(QLatin1String(field));
        return out;
    }
};

TEST_F(OutputQuery, LinesByKindAndModel)
{
    TfrmOutputItem q(dm());
    q.open();
    EXPECT_EQ(q.AdoItem.recordCount(), 0);   // opens empty
    struct Case {
        const char* kind;
        const char* model;
        const char* exact;
        QList<double> pieces;
    };
    // A10 is only the start of A100: it finds the three lines with exact match off and none with
    // it on. B2's 3 pieces fit several of these filters but appear in no list, because the query's
    // own date range leaves that bill out.
    const Case cases[] = {
        { "", "", "0", { 10, 4, 6 } },
        { "大货", "", "0", { 10, 6 } },     // an empty source counts as 大货
        { "样品", "", "0", { 4 } },
        { "", "A10", "0", { 10, 4, 6 } },
        { "", "A10", "1", {} },
        { "", "A100", "1", { 10, 4, 6 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + "/" + c.model + "/" + c.exact);
        // The window is shared by the cases, so all three filters are set on each pass and none
        // carries over.
        framework::setFilterValue(q.filters, QLatin1String(TfrmOutputQuery::KindBox), QString::fromUtf8(c.kind));
        framework::setFilterValue(q.filters, QLatin1String(TfrmOutputQuery::ProductNOFilter), QString::fromUtf8(c.model));
        framework::setFilterValue(q.filters, QLatin1String(TfrmOutputQuery::ExactBox), QString::fromUtf8(c.exact));
        q.bbFindClick();
        QList<double> got = column(q, "JJQty");
        // Both sides are sorted, which keeps the comparison free of the order in which the query
        // returns its rows.
        std::sort(got.begin(), got.end());
        QList<double> want = c.pieces;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
    }
}

TEST_F(OutputQuery, DrillDownListsTheOrderLineWhateverItsDate)
{
    // The key is the order line's ID as text and must be set before open, which reads it and fills
    // the list without bbFindClick.
    dm().DrillDownKey = QString::number(L1);
    TfrmOutputItem q(dm());
    q.open();
    QList<double> got = column(q, "JJQty");
    std::sort(got.begin(), got.end());
    // The 3 comes from B2, which the date range normally hides, so a drill-down is not limited by
    // date.
    EXPECT_EQ(got, (QList<double>{ 3, 10 }));
    // Opening uses the key up, so a query opened later starts empty again.
    EXPECT_TRUE(dm().DrillDownKey.isEmpty());
}

// Sums money by worker, product and price: at 0.5 the lines of 10 and 4 give 7, and at 0.6 the
// line of 6 gives 3.6. B2's 3 pieces would raise the first to 8.5, so this query keeps to its date
// range as well.
TEST_F(OutputQuery, WorkerTotalsPerPrice)
{
    TfrmOutputGather q(dm());
    q.open();
    EXPECT_EQ(q.AdoItem.recordCount(), 0);
    q.bbFindClick();
    QList<double> money = column(q, "MMoney");
    std::sort(money.begin(), money.end());
    EXPECT_EQ(money.size(), 2);   // 0.5 and 0.6: two rows of one worker and product
    // value() gives 0 for a missing index, so a short list fails these checks instead of reading
    // past its end.
    EXPECT_DOUBLE_EQ(money.value(0), 3.6);
    EXPECT_DOUBLE_EQ(money.value(1), 7);
}

} // namespace
