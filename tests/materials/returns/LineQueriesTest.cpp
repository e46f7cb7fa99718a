// The line queries of returns to suppliers and of material sales.

#include "ReturnsFixture.h"

#include "materials/GoodsLineQueries.h"

using namespace returnstest;
using materials::TfrmGoodsLineQuery;

namespace {

// Gives the tests both ends of a round trip: bill() writes through the real bill windows, run()
// reads back through a query window, and both work on the database behind l.dm(). What one bill
// leaves there is seen by each later run() of the same test, so the order of the statements in a
// test matters.
struct ReturnLines : Returns {
    // A saved bill of the window with header memo and one line per (material,
    // quantity, line memo).
    template <class Form>
    QString bill(std::unique_ptr<Form> f, const QString& memo, const QList<std::tuple<int, double, QString>>& lines)
    {
        f->AdoMaster.setValue(QStringLiteral("Memo"), memo);
        for (const auto& [goods, qty, lineMemo] : lines) {
            // The fixed last argument 2.0 is the price, so a line of quantity 4 comes to 8 in
            // Money.
            addLine(*f, goods, qty, 2.0);
            // The line memo goes onto the current row, so this relies on addLine leaving its new
            // line current.
            f->AdoItem.edit();
            f->AdoItem.setValue(QStringLiteral("Memo1"), lineMemo);
            f->AdoItem.post();
        }
        // EXPECT, since gtest's ASSERT macros need a function returning void; after a failed save
        // the number is still returned.
        EXPECT_TRUE(saved(*f));
        return f->AdoMaster.asString(QStringLiteral("BillNO"));
    }
    static QStringList column(TfrmGoodsLineQuery& q, const char* field)
    {
        QStringList out;
        // Rows are read by index, in the order listed, so the comparisons check order as well as
        // content. A null value becomes an empty string.
        for (int r = 0; r < q.AdoItem.recordCount(); ++r)
            out << q.AdoItem.valueAt(r, QLatin1String(field)).toString();
        return out;
    }
    // Query can't be deduced and is named by the caller. Each call builds a fresh window, so no
    // filter carries over from an earlier run.
    template <class Query>
    QStringList run(const char* field, const QList<std::pair<const char*, QString>>& filters = {})
    {
        Query q(l.dm());
        q.open();
        EXPECT_EQ(q.AdoItem.recordCount(), 0);   // opens with columns, no rows
        for (const auto& [box, text] : filters)
            framework::setFilterValue(q.filters, QLatin1String(box), text);
        q.bbFindClick();
        return column(q, field);
    }
};

} // namespace

TEST_F(ReturnLines, EachQueryListsItsOwnKindWithoutZeroLinesAndJoinsTheMemos)
{
    // The return lines' stock test is off; quantities need no stock.
    const QString th1 = bill(newBill<materials::TfrmGoodsReIN>(), QStringLiteral("整单"),
                             { { 1, 2, QStringLiteral("破损") }, { 2, 1, QString() } });
    const QString th2 = bill(newBill<materials::TfrmGoodsReIN>(), QString(), { { 1, 3, QStringLiteral("色差") } });
    // Must stay ahead of the sale below: it hits each line of material 2, and xs1's only line is
    // of that material. Here it zeroes the second line of th1, which is why th1 is expected once
    // and not twice.
    conn().exec(QStringLiteral("UPDATE GoodsOut_Item SET Qty = 0 WHERE GoodsNO = 2"));   // a line of 0 is never listed
    const QString xs1 = bill(newSale(), QString(), { { 2, 4, QString() } });
    bill(newBill<materials::TfrmGoodsOut>(), QString(), { { 1, 1, QString() } });   // an issue: neither query's

    EXPECT_EQ(run<materials::TfrmGoodsReINItem>("BillNO"), (QStringList { th1, th2 }));
    // Header and line memo are joined with a dot only when both are filled: th2 has no header
    // memo, so its line memo stands alone.
    EXPECT_EQ(run<materials::TfrmGoodsReINItem>("Memo1"), (QStringList { QStringLiteral("整单.破损"), QStringLiteral("色差") }));
    EXPECT_EQ(run<materials::TfrmGoodsSaleItem>("BillNO"), QStringList { xs1 });
    EXPECT_EQ(run<materials::TfrmGoodsSaleItem>("Memo1"), QStringList { QString() });
    EXPECT_EQ(run<materials::TfrmGoodsSaleItem>("Money"), QStringList { QStringLiteral("8") });

    // One filter set on one query: sale picks the query, box and text the filter, and bills are
    // the numbers expected, in order.
    struct Case {
        const char* what;
        bool sale;
        const char* box;
        QString text;
        QStringList bills;
    };
    const QList<Case> cases {
        { "supplier by search code", false, TfrmGoodsLineQuery::PartyFilter, QStringLiteral("GYS"), { th1, th2 } },
        { "customer by the name in the bill", true, TfrmGoodsLineQuery::PartyFilter, QStringLiteral("客户"), { xs1 } },
        { "customer not by search code", true, TfrmGoodsLineQuery::PartyFilter, QStringLiteral("KHY"), {} },
        { "memo of the line or the header", false, TfrmGoodsLineQuery::MemoFilter, QStringLiteral("整单"), { th1 } },
        { "audited only", false, TfrmGoodsLineQuery::StateBox, QStringLiteral("已审核"), {} },
        { "open only", true, TfrmGoodsLineQuery::StateBox, QStringLiteral("未审核"), { xs1 } },
        { "order number", false, TfrmGoodsLineQuery::OrderFilter, QStringLiteral("%"), {} },
    };
    for (const Case& c : cases) {
        // All cases share the one EXPECT below, so this names the failing one.
        SCOPED_TRACE(c.what);
        const QList<std::pair<const char*, QString>> f { { c.box, c.text } };
        EXPECT_EQ(c.sale ? run<materials::TfrmGoodsSaleItem>("BillNO", f) : run<materials::TfrmGoodsReINItem>("BillNO", f), c.bills);
    }
    // A sale written with its state left empty (as a data patch may write
    // it) is kept open, state 0: 未审核 lists it, 已审核 does not.
    conn().exec(QStringLiteral("INSERT INTO GoodsOut_Master (ListNO, BillNO, BillType, DepotNO, Create_Date, ProviderName)"
                               " VALUES ('X2', 'XSX2', 7, 'A', :d, '客户乙')"),
                { { QStringLiteral("d"), QDateTime(QDate(2024, 3, 20), QTime(9, 0)) } });
    // The query lists lines, not headers, so the sale needs this item; its quantity must not be 0
    // or it would be left out.
    conn().exec(QStringLiteral("INSERT INTO GoodsOut_Item (ListNO, GoodsNO, Qty, Price) VALUES ('X2', 2, 1, 2)"));
    const char* state = TfrmGoodsLineQuery::StateBox;
    EXPECT_EQ(run<materials::TfrmGoodsSaleItem>("BillNO", { { state, QStringLiteral("未审核") } }), (QStringList { xs1, QStringLiteral("XSX2") }));
    EXPECT_EQ(run<materials::TfrmGoodsSaleItem>("BillNO", { { state, QStringLiteral("已审核") } }), QStringList {});
    EXPECT_EQ(run<materials::TfrmGoodsSaleItem>("BillNO", { { state, QStringLiteral("全部") } }), (QStringList { xs1, QStringLiteral("XSX2") }));
    // The sale's panel has no order and product filters.
    materials::TfrmGoodsSaleItem sale(l.dm());
    // The window is not opened here: the filter panel is already there after construction.
    EXPECT_EQ(framework::findFilter(sale.filters, QLatin1String(TfrmGoodsLineQuery::OrderFilter)), nullptr);
    EXPECT_EQ(sale.caption(), QStringLiteral("物料销售明细"));
}

TEST_F(ReturnLines, EachDoubleClickOpensANewWindowOnThatOneBill)
{
    bill(newSale(), QString(), { { 1, 1, QString() } });
    QList<core::WindowRequest> opened;
    // Records each request instead of opening a window. It holds opened by reference, so that list
    // must outlive every double click.
    l.dm().openWindow = [&opened](const core::WindowRequest& r) {
        opened << r;
        return true;
    };
    materials::TfrmGoodsSaleItem q(l.dm());
    q.open();
    q.DBGrid1DblClick();   // no rows yet: nothing
    q.bbFindClick();
    ASSERT_EQ(q.AdoItem.recordCount(), 1);
    q.DBGrid1DblClick();
    // Repeated on the same row to show that a second request is made, not merged with the first.
    q.DBGrid1DblClick();
    // ASSERT, because first() on an empty list is not allowed.
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened.first().className, QStringLiteral("TfrmGoodsSale"));
    EXPECT_EQ(opened.first().drillDownKey, q.AdoItem.asString(QStringLiteral("ListNO")));
    EXPECT_TRUE(opened.first().newInstance);

    // The window opened so holds that bill alone.
    auto other = newSale();
    // A second sale is needed for the check to mean anything: with one sale stored, a window
    // ignoring OnlyListNO would also show one record.
    ASSERT_TRUE(saved(*other));
    materials::TfrmGoodsSale w(l.dm());
    // Set before open(), so that the key is in place when the window loads its bills.
    w.OnlyListNO = opened.first().drillDownKey;
    w.open();
    ASSERT_EQ(w.AdoMaster.recordCount(), 1);
    EXPECT_EQ(w.AdoMaster.asString(QStringLiteral("ListNO")), opened.first().drillDownKey);
}
