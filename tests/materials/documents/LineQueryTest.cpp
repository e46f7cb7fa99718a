// The line queries of receipts, workshop returns, machining and issues.

#include "DocumentFixture.h"

#include "materials/GoodsLineQueries.h"
#include "materials/GoodsStock.h"

using namespace doctest;
using materials::TfrmGoodsLineQuery;

namespace {

// Checks the windows that list single document lines: receipts, workshop returns, machining and
// issues. The fixture seeds one small set of bills. Each test then opens a query window on the
// same data module, sets filters, runs the find and compares one column of AdoItem with an
// expected list. The bills are first written through the shared helper and then patched with plain
// SQL for fields the helper is not given, so the patches have to follow the inserts. The later
// tests add depot rights and the step from a line to its document window.
struct LineQueries : ::testing::Test, Docs {
    LineQueries()
    {
        const QDate day(2024, 3, 18);
        // R1 is the only bill seeded with a closing 1, and it is the one 已审核 finds; the others
        // have 0. Its second line has quantity 0, so a query that listed such lines would show
        // RKR1 twice.
        l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), day, { { 1, 10, {}, 2.0 }, { 2, 0, {}, 3.0 } }, 1);
        l.receipt(QStringLiteral("R2"), 1, QStringLiteral("B"), day, { { 1, 4, {}, 2.5 } }, 0);
        l.receipt(QStringLiteral("T1"), 5, QStringLiteral("A"), day, { { 2, 3, {}, 1.0 } }, 0);
        l.receipt(QStringLiteral("J1"), 6, QStringLiteral("A"), day, { { 1, 8, {}, 2.0 } }, 0);
        // With these values the two machining amounts differ: 10 handed out × cost 2.0 = 20, and 8
        // brought back × 0.5 = 4. A query that swapped the quantities or the prices would give
        // other figures.
        conn().exec(QStringLiteral("UPDATE GoodsIN_Item SET Qty1 = 10, JGPrice = 0.5, Processing = '冲孔' WHERE ListNO = 'J1'"));
        // This is the header half of the memo. The line half is set below, and the receipt query
        // shows both joined as 急.样品.
        conn().exec(QStringLiteral("UPDATE GoodsIN_Master SET Memo = '急' WHERE ListNO = 'R1'"));
        // There is no WHERE, so every seeded bill gets supplier 1 and the party filter can match
        // both receipts.
        conn().exec(QStringLiteral("UPDATE GoodsIN_Master SET ProviderNO = 1"));
        conn().exec(QStringLiteral("UPDATE GoodsIN_Item SET Memo1 = '样品' WHERE ListNO = 'R1'"));
    }
    // Gathers one field over all rows by row index, in the order the query returned them.
    // Comparing the result therefore checks order and number of rows as well as the values; no
    // rows give an empty list.
    QStringList column(TfrmGoodsLineQuery& q, const char* field)
    {
        QStringList out;
        for (int r = 0; r < q.AdoItem.recordCount(); ++r)
            out << q.AdoItem.valueAt(r, QLatin1String(field)).toString();
        return out;
    }
};

} // namespace

TEST_F(LineQueries, ReceiptLinesOpenEmptyThenFollowTheFilters)
{
    materials::TfrmGoodsINItem q(l.dm());
    q.open();
    ASSERT_TRUE(q.AdoItem.active());
    // The window is active but has no rows, although matching receipts exist: lines are listed
    // only once the find is run.
    EXPECT_EQ(q.AdoItem.recordCount(), 0);
    q.bbFindClick();
    EXPECT_EQ(column(q, "BillNO"), (QStringList { QStringLiteral("RKR1"), QStringLiteral("RKR2") }));   // quantity 0 never listed
    EXPECT_EQ(column(q, "Memo1").first(), QStringLiteral("急.样品"));
    // Row 1 is the second row, R2's line: 4 × 2.5 = 10.
    EXPECT_DOUBLE_EQ(q.AdoItem.valueAt(1, QStringLiteral("Money")).toDouble(), 10.0);

    struct Case {
        const char* box;
        QString text;
        QStringList bills;
    };
    // Each case sets one filter and leaves the others as the window opens them. The percent sign
    // tells literal matching from a wildcard: as a wildcard it would match both receipts, while
    // literally it is in neither bill number.
    const QList<Case> cases {
        { TfrmGoodsLineQuery::StateBox, QStringLiteral("未审核"), { QStringLiteral("RKR2") } },
        { TfrmGoodsLineQuery::StateBox, QStringLiteral("已审核"), { QStringLiteral("RKR1") } },
        { TfrmGoodsLineQuery::DepotBox, QStringLiteral("B"), { QStringLiteral("RKR2") } },
        { TfrmGoodsLineQuery::MemoFilter, QStringLiteral("样"), { QStringLiteral("RKR1") } },
        { TfrmGoodsLineQuery::BillNOFilter, QStringLiteral("%"), {} },   // taken literally
        { TfrmGoodsLineQuery::PartyFilter, QStringLiteral("GYS"), { QStringLiteral("RKR1"), QStringLiteral("RKR2") } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        // A new window for each case keeps the filter of the previous case from narrowing this
        // one.
        materials::TfrmGoodsINItem f(l.dm());
        f.open();
        framework::setFilterValue(f.filters, QLatin1String(c.box), c.text);
        f.bbFindClick();
        EXPECT_EQ(column(f, "BillNO"), c.bills);
    }
}

TEST_F(LineQueries, ReturnMachiningAndIssueQueriesListTheirOwnKind)
{
    materials::TfrmGoodsReOutItem r(l.dm());
    r.open();
    r.bbFindClick();
    // Only T1, the bill of type 5, may appear, though the receipts and the machining bill lie in
    // the same tables.
    EXPECT_EQ(column(r, "BillNO"), QStringList { QStringLiteral("RKT1") });

    materials::TfrmGoodsMachiningItem m(l.dm());
    m.open();
    m.bbFindClick();
    ASSERT_EQ(m.AdoItem.recordCount(), 1);
    EXPECT_DOUBLE_EQ(m.AdoItem.asFloat(QStringLiteral("Qty1")), 10);
    EXPECT_DOUBLE_EQ(m.AdoItem.asFloat(QStringLiteral("CostMoney")), 20);   // 成本价 × 领取数量
    EXPECT_DOUBLE_EQ(m.AdoItem.asFloat(QStringLiteral("Money")), 4);        // 加工价 × 交回数量
    // The seeded line carries 冲孔, so asking for 压花 has to empty the list that had one row before.
    framework::setFilterValue(m.filters, QLatin1String(TfrmGoodsLineQuery::ProcessingFilter), QStringLiteral("压花"));
    m.bbFindClick();
    EXPECT_EQ(m.AdoItem.recordCount(), 0);

    // One line with quantity and one with 0: the issue query is expected to return a single row,
    // so the zero line is left out here too.
    l.outgoing(materials::OutgoingKind::Issue, QStringLiteral("A"), QDate(2024, 3, 19), { { 1, 3 }, { 1, 0 } });
    conn().exec(QStringLiteral("UPDATE GoodsOut_Master SET DeptName = '裁断车间'"));
    materials::TfrmGoodsOutItem o(l.dm());
    o.open();
    o.bbFindClick();
    EXPECT_EQ(column(o, "DeptName"), QStringList { QStringLiteral("裁断车间") });
}

TEST_F(LineQueries, ADoubleClickOpensANewDocumentWindowOnThatBill)
{
    QList<core::WindowRequest> opened;
    // The hook records each request instead of showing a window, so the test can look at what the
    // grid asked for.
    l.dm().openWindow = [&opened](const core::WindowRequest& r) {
        opened << r;
        return true;
    };
    materials::TfrmGoodsINItem q(l.dm());
    q.open();
    q.DBGrid1DblClick();   // an empty grid opens nothing
    EXPECT_TRUE(opened.isEmpty());
    q.bbFindClick();
    // The rows come as R1 then R2, so the last one is R2 and the double click has to take its key
    // from the current row.
    q.AdoItem.last();
    q.DBGrid1DblClick();
    q.DBGrid1DblClick();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0].className, QStringLiteral("TfrmGoodsIN"));
    // The key is the ListNO, R2, not the bill number RKR2 that the grid column shows.
    EXPECT_EQ(opened[0].drillDownKey, QStringLiteral("R2"));
    // The second click on the same row asks for a new instance again rather than for the window
    // already requested.
    EXPECT_TRUE(opened[1].newInstance);

    // The document window so opened lists that one bill.
    materials::TfrmGoodsIN doc(l.dm());
    // The restriction is set before open(), which is what loads the master and its lines.
    doc.OnlyListNO = QStringLiteral("R2");
    doc.open();
    ASSERT_EQ(doc.AdoMaster.recordCount(), 1);
    EXPECT_EQ(doc.AdoMaster.asString(QStringLiteral("ListNO")), QStringLiteral("R2"));
    EXPECT_EQ(doc.AdoItem.recordCount(), 1);
}

TEST_F(LineQueries, RowsStayInTheUsersDepotsAndOpenMeansStateZero)
{
    const QDate day(2024, 3, 18);
    l.receipt(QStringLiteral("R4"), 1, QStringLiteral("A"), day, { { 1, 6, {}, 2.0 } }, 0);
    // Bills written with their state left empty (as a data patch may write
    // them): the table keeps them open, state 0, and 未审核 lists them.
    const db::Params at { { QStringLiteral("d"), doctest::at(day) } };
    conn().exec(QStringLiteral("INSERT INTO GoodsIN_Master (ListNO, BillNO, BillType, DepotNO, Create_Date) VALUES ('R5', 'RKR5', 1, 'A', :d)"), at);
    conn().exec(QStringLiteral("INSERT INTO GoodsIN_Item (ListNO, GoodsNO, Qty, Price) VALUES ('R5', 1, 7, 2)"));
    conn().exec(QStringLiteral("INSERT INTO GoodsOut_Master (ListNO, BillNO, BillType, DepotNO, Create_Date) VALUES ('O5', 'CKO5', 4, 'A', :d)"), at);
    conn().exec(QStringLiteral("INSERT INTO GoodsOut_Item (ListNO, GoodsNO, Qty) VALUES ('O5', 1, 2)"));
    // The cases below rest on this: if the table did not fill in state 0, R5 would be missing for
    // another reason than the query, so the test stops here.
    ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsIN_Master WHERE ListNO = 'R5' AND State = 0")), 1);
    l.outgoing(materials::OutgoingKind::Issue, QStringLiteral("A"), QDate(2024, 3, 19), { { 1, 1 } });
    // This issue and receipt R2 lie in depot B and serve as the rows that must stay hidden.
    l.outgoing(materials::OutgoingKind::Issue, QStringLiteral("B"), QDate(2024, 3, 19), { { 1, 1 } });
    // Turns the depot restriction on and then grants the current user depot A alone. Without the
    // switch, the rows of B would be expected in the unfiltered cases.
    l.dm().sys.isUseDepotPopedom = true;
    conn().exec(QStringLiteral("INSERT INTO Popedom (UserId, DepotNO, IsHave) VALUES (:u, 'A', 1)"),
                { { QStringLiteral("u"), l.dm().CurrentUserId } });
    struct Case {
        const char* what;
        bool issues;
        QString state, depot;
        QStringList shown;   // bill numbers of receipts, quantities of issues
    };
    const QString depotB = QStringLiteral("B");
    // Naming depot B gives an empty list, not B's rows: the filter narrows the user's depots and
    // cannot widen them. For issues, the expected 2 is the hand-written O5 and the 1 is the issue
    // in A; the issue in B also has quantity 1, so a leak would show as a third row.
    const QList<Case> cases {
        { "every state of the user's depots", false, QStringLiteral("全部"), {},
          { QStringLiteral("RKR1"), QStringLiteral("RKR4"), QStringLiteral("RKR5") } },
        { "open is state 0", false, QStringLiteral("未审核"), {}, { QStringLiteral("RKR4"), QStringLiteral("RKR5") } },
        { "audited", false, QStringLiteral("已审核"), {}, { QStringLiteral("RKR1") } },
        { "another's depot named", false, QStringLiteral("全部"), depotB, {} },
        { "issues of the user's depots", true, QStringLiteral("全部"), {}, { QStringLiteral("2"), QStringLiteral("1") } },
        { "open issues are state 0", true, QStringLiteral("未审核"), {}, { QStringLiteral("2"), QStringLiteral("1") } },
        { "issues of another's depot named", true, QStringLiteral("全部"), depotB, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both windows are driven through their common base, so the same filter names and the same
        // find serve receipts and issues.
        std::unique_ptr<TfrmGoodsLineQuery> q;
        if (c.issues)
            q = std::make_unique<materials::TfrmGoodsOutItem>(l.dm());
        else
            q = std::make_unique<materials::TfrmGoodsINItem>(l.dm());
        q->open();
        framework::setFilterValue(q->filters, QLatin1String(TfrmGoodsLineQuery::StateBox), c.state);
        framework::setFilterValue(q->filters, QLatin1String(TfrmGoodsLineQuery::DepotBox), c.depot);
        q->bbFindClick();
        EXPECT_EQ(column(*q, c.issues ? "Qty" : "BillNO"), c.shown);
    }
}
