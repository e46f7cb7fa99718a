// Summary lines of a delivery note spread over the order lines still open for
// delivery at save: oldest first, the rest and returns to the newest, lines of
// one note drawing on the same order lines one after another.

#include "core/Allocation.h"
#include "core/ServiceUtil.h"
#include "db/Dataset.h"
#include "fixtures/SalesDb.h"
#include "sales/OrderAllocation.h"
#include "sales/OrderOpenQty.h"

using testsupport::OrderLineRow;

namespace {

struct Line {
    QString where;          // WhereSQL of a summary line
    int productID = 0;      // order line of a tied line
    double qty = 0;
    QMap<QString, double> sizes = {};
    QVariant detailNO1 = {};
};

class OrderAllocationTest : public testsupport::SalesTest {
protected:
    // Allocates lines of note N1 and returns the detail rows as
    // (DetailNO1, ProductID) -> row. before, when given, is done to the
    // lines just before they are allocated.
    QMap<QPair<int, int>, QVariantMap> allocate(const QList<Line>& input, bool sizes = true,
                                                sales::DeliveryBook book = sales::DeliveryBook::Sale,
                                                const std::function<void(db::Dataset&)>& before = {})
    {
        lines = std::make_unique<db::Dataset>(&conn());
        lines->setSql(QStringLiteral("SELECT * FROM Sale_Item WHERE 1 = 0"));
        lines->open();
        for (const Line& l : input) {
            lines->append();
            lines->setValue("ListNO", "N1");
            if (!l.where.isEmpty())
                lines->setValue("WhereSQL", l.where);
            if (l.productID)
                lines->setValue("ProductID", l.productID);
            lines->setValue("DetailNO1", l.detailNO1);
            lines->setValue("Qty", l.qty);
            for (auto it = l.sizes.begin(); it != l.sizes.end(); ++it)
                lines->setValue(it.key(), it.value());
            lines->post();
        }
        lines->setRecNo(2 <= lines->recordCount() ? 2 : 1);
        sales::OrderAllocation a;
        a.detailTable = book == sales::DeliveryBook::Sale ? QStringLiteral("Sale_Detail") : QStringLiteral("SaleOut_Detail");
        a.listNO = QStringLiteral("N1");
        a.sizes = sizes;
        a.candidates = [this, book](const QString& where, const QString& used, const QString& listNO) {
            return sales::DeliveryCandidateSql(dm(), book, where, used, listNO);
        };
        if (before)
            before(*lines);
        sales::AllocateOrderLines(dm(), *lines, detail, a);
        QMap<QPair<int, int>, QVariantMap> out;
        for (int row = 0; row < detail.recordCount(); ++row) {
            QVariantMap r;
            for (const QString& f : detail.fieldNames())
                r.insert(f, detail.valueAt(row, f));
            out.insert({ r.value("DetailNO1").toInt(), r.value("ProductID").toInt() }, r);
        }
        return out;
    }

    QVariant lineNumber(int row) const { return lines->valueAt(row, QStringLiteral("DetailNO1")); }

    static QString ids(const QList<int>& l)
    {
        QStringList s;
        for (int id : l)
            s << QString::number(id);
        return QStringLiteral(" WHERE a.ProductID IN (") + s.join(',') + ')';
    }

    std::unique_ptr<db::Dataset> lines;
    db::Dataset detail;
};

TEST_F(OrderAllocationTest, SizeSpreadsOldestFirstAndTheRestAndReturnsGoToTheNewest)
{
    // Open in Size38: 4, 3 and 0 (the third line has only Size39 open).
    const QList<int> o = insertOrder("O1", "D1", 1,
                                     { { "A100", 4, 5, { { "Size38", 4 } } },
                                       { "A100", 5, 5, { { "Size38", 3 }, { "Size39", 2 } } },
                                       { "A100", 6, 5, { { "Size39", 6 } } } });
    const auto rows = allocate({ { ids(o), 0, 10, { { "Size38", 10 } } }, { ids(o), 0, -5, { { "Size39", -5 } } } });
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(lineNumber(0).toInt(), 1);
    EXPECT_EQ(lineNumber(1).toInt(), 2);
    EXPECT_DOUBLE_EQ(rows.value({ 1, o[0] }).value("Size38").toDouble(), 4);
    EXPECT_DOUBLE_EQ(rows.value({ 1, o[1] }).value("Size38").toDouble(), 3);
    EXPECT_DOUBLE_EQ(rows.value({ 1, o[2] }).value("Size38").toDouble(), 3);
    EXPECT_DOUBLE_EQ(rows.value({ 1, o[2] }).value("Qty").toDouble(), 3);
    EXPECT_DOUBLE_EQ(rows.value({ 2, o[2] }).value("Size39").toDouble(), -5);
    EXPECT_DOUBLE_EQ(rows.value({ 2, o[2] }).value("Qty").toDouble(), -5);
    // The lines come back with the cursor where it was.
    EXPECT_EQ(lines->recNo(), 2);
}

TEST_F(OrderAllocationTest, WithoutSizesTheQuantityAloneIsSpread)
{
    const QList<int> o = insertOrder("O1", "D1", 1, { { "A100", 6, 5, { { "Size38", 6 } } }, { "A100", 9, 5, { { "Size39", 9 } } } });
    for (bool box : { false, true }) {
        SCOPED_TRACE(box);
        // Sizes off, or a line whose sizes are all 0.
        const auto rows = allocate({ { ids(o), 0, 8 } }, box);
        ASSERT_EQ(rows.size(), 2);
        EXPECT_DOUBLE_EQ(rows.value({ 1, o[0] }).value("Qty").toDouble(), 6);
        EXPECT_DOUBLE_EQ(rows.value({ 1, o[1] }).value("Qty").toDouble(), 2);
        EXPECT_TRUE(rows.value({ 1, o[0] }).value("Size38").isNull());
    }
}

TEST_F(OrderAllocationTest, LinesOfOneNoteDrawOnTheOrderLinesOneAfterAnother)
{
    // Order lines 100, 40, 50; line 1 has 10 cancelled; another note delivered 5 of line 3.
    const QList<int> o = insertOrder("O1", "D1", 1, { { "A100", 100 }, { "A100", 40 }, { "A100", 50 } });
    conn().exec("INSERT INTO OrderRepeal (ProductID, Qty) VALUES (:p, 10)", { { "p", o[0] } });
    insertUse("Sale_Detail", o[2], 5, {}, "N0");
    insertUse("SaleOut_Detail", o[2], 50, {}, "S0");   // the other book does not count
    insertUse("Sale_Detail", o[1], 40, {}, "N1");      // this note's last save: rewritten, not counted
    // Summary 100, a tied 30 on line 2, summary 30: the first summary does not
    // see the tied line below it, the second sees both.
    const auto rows = allocate({ { ids(o), 0, 100 }, { {}, o[1], 30 }, { ids(o), 0, 30 } }, false);
    EXPECT_EQ(lineNumber(0).toInt(), 2);   // above the note's own detail rows (1)
    EXPECT_EQ(lineNumber(1).toInt(), 3);
    EXPECT_EQ(lineNumber(2).toInt(), 4);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_DOUBLE_EQ(rows.value({ 2, o[0] }).value("Qty").toDouble(), 90);
    EXPECT_DOUBLE_EQ(rows.value({ 2, o[1] }).value("Qty").toDouble(), 10);
    // Left: line 2 40-10-30 = 0, line 3 45.
    EXPECT_DOUBLE_EQ(rows.value({ 4, o[2] }).value("Qty").toDouble(), 30);
    EXPECT_FALSE(rows.contains({ 3, o[1] }));   // a tied line's row is the save's own
}

TEST_F(OrderAllocationTest, AReturnOpensItsOrderLineAgainForTheLinesBelowIt)
{
    // The first line leaves 5 open on the newer order line, the second gives
    // 4 back to it, the third takes 7 of the 9 now open there: what it sees
    // is read from the database with this save's uses subtracted.
    const QList<int> o = insertOrder("O1", "D1", 1, { { "A100", 6 }, { "A100", 9 } });
    const auto rows = allocate({ { ids(o), 0, 10 }, { ids(o), 0, -4 }, { ids(o), 0, 7 } }, false);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_DOUBLE_EQ(rows.value({ 1, o[0] }).value("Qty").toDouble(), 6);
    EXPECT_DOUBLE_EQ(rows.value({ 1, o[1] }).value("Qty").toDouble(), 4);
    EXPECT_DOUBLE_EQ(rows.value({ 2, o[1] }).value("Qty").toDouble(), -4);
    EXPECT_DOUBLE_EQ(rows.value({ 3, o[1] }).value("Qty").toDouble(), 7);
}

TEST_F(OrderAllocationTest, NothingOpenOrARawConditionLeavesTheLineWithoutNumberOrRows)
{
    const QList<int> o = insertOrder("O1", "D1", 1, { { "A100", 10 } });
    insertUse("Sale_Detail", o[0], 10, {}, "N0");
    conn().exec("INSERT INTO Order_Item (ListNO, ProductNO, Qty) VALUES ('O1', 'X', 5)");
    const auto rows = allocate({ { ids(o), 0, 4, {}, 7 },
                                 { " AND a.ProductNO='X'", 0, 4 },
                                 { " WHERE a.ProductID IN (1) OR 1=1", 0, 4 } });
    EXPECT_TRUE(rows.isEmpty());
    for (int row = 0; row < 3; ++row)
        EXPECT_TRUE(lineNumber(row).isNull()) << row;
}

TEST_F(OrderAllocationTest, NumbersStayUniqueAboveTheHighestHeld)
{
    const QList<int> o = insertOrder("O1", "D1", 1, { { "A100", 10 }, { "A100", 10 } });
    // A copied note: two summary lines hold 5; a tied line holds 2.
    const auto rows = allocate({ { ids(o), 0, 1, {}, 5 }, { {}, o[0], 1, {}, 2 }, { ids(o), 0, 1, {}, 5 } }, false);
    EXPECT_EQ(lineNumber(0).toInt(), 5);   // a summary line keeps its number
    EXPECT_EQ(lineNumber(1).toInt(), 6);   // a tied line is numbered anew
    EXPECT_EQ(lineNumber(2).toInt(), 7);   // the second holder gives it up
    EXPECT_TRUE(rows.contains({ 5, o[0] }));
    EXPECT_TRUE(rows.contains({ 7, o[0] }));
}

TEST_F(OrderAllocationTest, StoredLinesAreNumberedWithoutTheirEditAndPostEvents)
{
    const QList<int> o = insertOrder("O1", "D1", 1, { { "A100", 10, 5, { { "Size38", 10 } } }, { "A100", 10 } });
    // A saved note read back: tied lines around a summary line, numbers
    // given up by an earlier save. Its window hangs handlers on every event.
    QStringList events;
    auto stored = [&events](db::Dataset& ds) {
        ds.applyUpdates("Sale_Item");
        for (auto [handler, name] : { std::pair { &ds.beforeEdit, "edit" }, std::pair { &ds.afterEdit, "edit" },
                                      std::pair { &ds.beforePost, "post" }, std::pair { &ds.afterPost, "post" },
                                      std::pair { &ds.afterScroll, "scroll" }, std::pair { &ds.onStateChange, "state" } })
            *handler = [&events, name](db::Dataset&) { events << name; };
        ds.onFieldChange = [&events](db::Dataset&, const QString&) { events << "field"; };
    };
    const auto rows = allocate({ { {}, o[1], 2 }, { ids(o), 0, 3, { { "Size38", 3 } } }, { {}, o[1], 1 }, { {}, o[0], 1 } }, true,
                               sales::DeliveryBook::Sale, stored);
    // No line was edited, posted or scrolled to for its number; the window
    // follows the cursor only as it comes back.
    EXPECT_EQ(events, QStringList({ "scroll" }));
    EXPECT_EQ(lines->recNo(), 2);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_DOUBLE_EQ(rows.value({ 2, o[0] }).value("Qty").toDouble(), 3);
    // The numbers are changes of the stored lines, written by the save.
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(lines->updateStatusAt(row), db::UpdateStatus::Modified) << row;
    lines->applyUpdates("Sale_Item");
    EXPECT_EQ(count("SELECT COUNT(*) FROM Sale_Item WHERE ListNO = 'N1' AND DetailNO1 IN (1, 2, 3, 4)"), 4);
    EXPECT_EQ(count("SELECT DetailNO1 FROM Sale_Item WHERE ListNO = 'N1' AND Qty = 3"), 2);
}

TEST(OrderAllocationIds, OnlyTheIdListAndOneIdFormsAreTaken)
{
    EXPECT_EQ(sales::PickedLineIds(" WHERE a.ProductID IN (3,12, 7)"), (QList<qint64>{ 3, 12, 7 }));
    EXPECT_EQ(sales::PickedLineIds("where a.productid in ()"), QList<qint64>{});
    EXPECT_EQ(sales::PickedLineIds(" WHERE a.ProductID IN (3) OR 1=1"), QList<qint64>{});
    EXPECT_EQ(sales::PickedLineIds(" WHERE a.ProductID IN (3); DROP TABLE x"), QList<qint64>{});
    EXPECT_EQ(sales::PickedLineIds(" WHERE a.ID IN (4)", "a.ID"), QList<qint64>{ 4 });
    EXPECT_EQ(sales::PickedLineIds("WHERE a.ProductID=5"), QList<qint64>{ 5 });
    EXPECT_EQ(sales::PickedLineIds(" WHERE a.ID = 6 ", "a.ID"), QList<qint64>{ 6 });
    EXPECT_EQ(sales::PickedLineIds("WHERE a.ID=6"), QList<qint64>{});
    EXPECT_EQ(sales::PickedLineIds("WHERE a.ProductID=5 OR 1=1"), QList<qint64>{});
    EXPECT_EQ(sales::IdListCondition({ 1, 2 }), QStringLiteral(" WHERE a.ProductID IN (1,2)"));
}

} // namespace

namespace {

class OpenTermsTest : public testsupport::SalesTest {
protected:
    // The open figure of each order line under the terms, by ProductID.
    QMap<int, double> open(const sales::OpenQtyTerms& t)
    {
        QMap<int, double> out;
        const auto rows = conn().rows(QStringLiteral("SELECT a.ProductID AS pid, ") + sales::OpenQtyExpr(t) + QStringLiteral(" AS sqty")
                                      + sales::OpenSizeList(dm(), t) + sales::OrderLinesFrom() + sales::OpenQtyJoins(dm(), t)
                                      + QStringLiteral(" ORDER BY a.ProductID"));
        for (const QVariantMap& r : rows)
            out.insert(r.value("pid").toInt(), r.value("sqty").toDouble());
        return out;
    }
};

TEST_F(OpenTermsTest, ReceivedAndProducedFormsCountTheirOwnSources)
{
    const QList<int> o = insertOrder("O1", "D1", 1, { { "A100", 100 }, { "A100", 50 } });
    insertUse("Sale_Detail", o[0], 15);
    insertUse("ProductWGIn_Detail", o[0], 40);
    conn().exec("INSERT INTO ProductWGIn_Item (ListNO, ProductID, Qty) VALUES ('W1', :p, 25)", { { "p", o[1] } });
    // Production: order A 60 on line 1 (10 taken back into stock); a purchase plan
    // taken as a summary 20 on line 1; re-production 5 on line 2.
    conn().exec("INSERT INTO Make_Master (ListNO, BillNO, BillType) VALUES ('M1', 'M1', 'A'), ('M2', 'M2', 'C')");
    conn().exec("INSERT INTO Make_Item (ListNO, DetailNO1, Qty) VALUES ('M1', 1, 60)");
    conn().exec("INSERT INTO Make_Item (ListNO, DetailNO1, Qty, WhereSQL) VALUES ('M2', 1, 20, ' WHERE a.ProductID IN (1)')");
    insertUse("Make_Detail", o[0], 60, {}, "M1");
    insertUse("Make_Detail", o[0], 20, {}, "M2");
    conn().exec("INSERT INTO MakeAllot_Detail (ListNO, MakeID, Qty) SELECT 'A1', ID, 10 FROM Make_Item WHERE ListNO = 'M1'");
    insertUse("MakeTransPlan_Detail", o[1], 5);

    sales::OpenQtyTerms received;
    received.from = sales::OpenFrom::Received;
    received.received = sales::ReceivedFrom::Detail;
    EXPECT_EQ(open(received), (QMap<int, double>{ { o[0], 25 }, { o[1], 0 } }));
    received.received = sales::ReceivedFrom::Item;
    EXPECT_EQ(open(received), (QMap<int, double>{ { o[0], -15 }, { o[1], 25 } }));

    sales::OpenQtyTerms produced;
    produced.from = sales::OpenFrom::Produced;
    produced.reproduced = true;
    EXPECT_EQ(open(produced), (QMap<int, double>{ { o[0], 55 }, { o[1], 5 } }));
    produced.producedWithoutPurchaseSummaries = true;
    EXPECT_EQ(open(produced), (QMap<int, double>{ { o[0], 35 }, { o[1], 5 } }));
}

TEST_F(OpenTermsTest, TermsKeptToTheLinesReadGiveThemTheirWholeFigures)
{
    // Three order lines with rows in every summed term; the statement reads
    // the first and the third only.
    const QList<int> o = insertOrder("O1", "D1", 1,
                                     { { "A100", 100, 5, { { "Size38", 100 } } },
                                       { "A100", 50, 5, { { "Size38", 50 } } },
                                       { "A100", 80, 5, { { "Size38", 80 } } } });
    const auto used = core::CreateSizeTempTable(dm(), QStringLiteral("Tmp_UsedTerms"), QStringLiteral("ProductID"));
    for (int k = 0; k < 3; ++k) {
        const QVariantMap p { { "p", o[k] }, { "k", k + 1 } };
        conn().exec("INSERT INTO OrderRepeal (ProductID, Qty, Size38) VALUES (:p, :k, :k)", p);
        insertUse("Sale_Detail", o[k], 10 * (k + 1), { { "Size38", 10 * (k + 1) } }, "N0");
        insertUse("Sale_Detail", o[k], 3, { { "Size38", 3 } }, "N1");   // the note being saved: left out
        insertUse("ProductWGIn_Detail", o[k], 40 + k, { { "Size38", 40 + k } });
        insertUse("MakeTransPlan_Detail", o[k], 5 + k, { { "Size38", 5 + k } });
        conn().exec("INSERT INTO MakeTWOut_Item (ProductID, Qty, Size38) VALUES (:p, 7 + :k, 7 + :k)", p);
        conn().exec(QStringLiteral("INSERT INTO %1 (ListNO, ProductID, Qty, Size38) VALUES ('N1', :p, :k, :k), ('N2', :p, 50, 50)")
                        .arg(used->name()),
                    p);
    }
    conn().exec("INSERT INTO MakeTWIn_Item (MakeID, Qty, Size38) SELECT ID, 2, 2 FROM MakeTWOut_Item");

    // Qty and Size38 of each line read, by ProductID.
    auto figures = [this](const sales::OpenQtyTerms& t, const QString& condition) {
        QMap<int, QPair<double, double>> out;
        const auto rows = conn().rows(QStringLiteral("SELECT a.ProductID AS pid, ") + sales::OpenQtyExpr(t) + QStringLiteral(" AS sqty")
                                      + sales::OpenSizeList(dm(), t) + sales::OrderLinesFrom() + sales::OpenQtyJoins(dm(), t)
                                      + condition + QStringLiteral(" ORDER BY a.ProductID"));
        for (const QVariantMap& r : rows)
            out.insert(r.value("pid").toInt(), { r.value("sqty").toDouble(), core::detail::column(r, "Size38").toDouble() });
        return out;
    };
    sales::OpenQtyTerms ordered;
    ordered.exceptListNO = QStringLiteral("N1");
    ordered.outsideWork = true;
    ordered.reproducedTaken = true;
    ordered.usedTable = used->name();
    ordered.usedListNO = QStringLiteral("N1");
    sales::OpenQtyTerms received;
    received.from = sales::OpenFrom::Received;
    received.received = sales::ReceivedFrom::Detail;
    sales::OpenQtyTerms produced;
    produced.from = sales::OpenFrom::Produced;
    produced.reproduced = true;
    const QString read = QStringLiteral(" WHERE a.ProductID IN (%1,%2)").arg(o[0]).arg(o[2]);
    for (sales::OpenQtyTerms t : { ordered, received, produced }) {
        auto whole = figures(t, {});
        whole.remove(o[1]);
        t.lines = { o[0], o[2] };
        EXPECT_EQ(figures(t, read), whole);
    }
    // The figures themselves: 100 less 1 cancelled, 10 delivered, 6 at the
    // workshop, 5 re-produced and 1 used by this save.
    EXPECT_EQ(figures(ordered, read).value(o[0]), qMakePair(77.0, 77.0));
}

} // namespace
