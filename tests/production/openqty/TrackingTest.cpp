// The production queries: order production tracking by production and by
// pressed output, the line queries opened for one order line, and the cost
// analysis.

#include "core/WindowHost.h"
#include "fixtures/PrintCapture.h"
#include "fixtures/ProductionDb.h"
#include "production/MakeQueries.h"

namespace {

// Runs the production queries on booked orders and bills and compares the rows they load. The
// tests book orders first, then production, and only then build a form. track() takes a tracker
// from opening through its filters to a find, and reduces each row to its state, the quantity
// counted as done and the quantity still owed. The switches in dm().sys are shared by all forms of
// a test, so a block that turns one on turns it off again before a later block relies on the
// default.
class TrackingTest : public testsupport::ProductionTest {
protected:
    // The tracker's rows by ProductID: {State, AQty, SQty}.
    QMap<int, QList<double>> track(production::TfrmMakeTracker& t, const QString& done = QStringLiteral("全部"))
    {
        // Needs a tracker that has not been opened yet: it opens the form itself and expects no
        // rows before the first find. This is why the tests build a new tracker for each check.
        t.open();
        EXPECT_EQ(t.AdoItem.recordCount(), 0);   // opens empty
        framework::setFilterValue(t.filters, QLatin1String(production::TfrmMakeTracker::OrderDateBox), QStringLiteral("0"));
        framework::setFilterValue(t.filters, QLatin1String(production::TfrmMakeTracker::DoneBox), done);
        t.bbFindClick();
        QMap<int, QList<double>> out;
        for (t.AdoItem.first(); !t.AdoItem.eof(); t.AdoItem.next())
            out.insert(t.AdoItem.asInt(QStringLiteral("ProductID")),
                       { t.AdoItem.asFloat(QStringLiteral("State")), t.AdoItem.asFloat(QStringLiteral("AQty")),
                         t.AdoItem.asFloat(QStringLiteral("SQty")) });
        return out;
    }
};

TEST_F(TrackingTest, TrackerCountsProductionByItsSwitches)
{
    orders();
    const int a = insertMake(QStringLiteral("M1"), QStringLiteral("S240305-01"), QStringLiteral("A"), { { L1, 40 }, { L3, 5 } }).at(0);
    insertMake(QStringLiteral("W1"), QStringLiteral("PW240305-01"), QStringLiteral("C"), { { L2, 10 } });
    // Turns the W1 line into a totals line. The first block below still counts its 10 for L2; only
    // with isUseZaiC on does it stop counting.
    conn().exec(QStringLiteral("UPDATE Make_Item SET WhereSQL = ' WHERE a.ProductID IN (1)' WHERE ListNO = 'W1'"));
    insertDecrease(a, 4);
    {
        production::TfrmMakeTrack t(dm());
        const auto rows = track(t);
        // 40 produced less the decrease of 4 gives 36, with 4 still owed, so the line is not done.
        // A line missing from the map would give an empty list and fail the comparison.
        EXPECT_EQ(rows.value(L1), (QList<double>{ 0, 36, 4 }));
        EXPECT_EQ(rows.value(L2), (QList<double>{ 1, 10, 0 }));
        EXPECT_EQ(rows.value(L3), (QList<double>{ 0, 5, 15 }));
    }
    {
        // Purchase-plan totals lines were never production; re-production counts.
        dm().sys.isUseZaiC = true;
        // These 4 pairs of re-production close the gap the decrease left in L1. They lower what is
        // owed from 4 to 0 and complete the line, but the produced quantity stays at 36.
        conn().exec(QStringLiteral("INSERT INTO MakeTransPlan_Detail (ListNO, DetailNO1, ProductID, Qty) VALUES ('T1', 1, :p, 4)"),
                    { { QStringLiteral("p"), L1 } });
        production::TfrmMakeTrack t(dm());
        const auto rows = track(t);
        EXPECT_EQ(rows.value(L2), (QList<double>{ 0, 0, 10 }));
        EXPECT_EQ(rows.value(L1), (QList<double>{ 1, 36, 0 }));
        // Left on, this switch would make the next block read 0 produced for L2 instead of 10.
        dm().sys.isUseZaiC = false;
    }
    {
        // Complete only when received: 欠数 still shows what is not produced.
        dm().sys.isUsePIn = true;
        production::TfrmMakeTrack t(dm());
        const auto rows = track(t);
        // Nothing has been received in this test, so the line stays incomplete although 10 of 10
        // are produced. With this switch on, the state cannot be derived from the owed quantity.
        EXPECT_EQ(rows.value(L2), (QList<double>{ 0, 10, 0 }));
        dm().sys.isUsePIn = false;
    }
    {
        // 已完成: done lines and every line closed for production.
        production::TfrmMakeTrack t(dm());
        // L4 is listed as done because it is closed, not because of its quantity. The two filter
        // values split the four lines between them without overlap.
        EXPECT_EQ(track(t, QStringLiteral("已完成")).keys(), (QList<int>{ L2, L4 }));
        production::TfrmMakeTrack u(dm());
        EXPECT_EQ(track(u, QStringLiteral("未完成")).keys(), (QList<int>{ L1, L3 }));
    }
}

TEST_F(TrackingTest, TrackerByPressedOutputAndPlans)
{
    orders();
    insertMake(QStringLiteral("M1"), QStringLiteral("S240305-01"), QStringLiteral("A"), { { L1, 40 } });
    insertMake(QStringLiteral("P1"), QStringLiteral("S240305-01"), QStringLiteral("A"), { { L3, 12 } }, true);
    // The process name is stored in the item row and the order line in the detail row; the two
    // share ListNO and DetailNO1, so both inserts must use the same numbers.
    conn().exec(QStringLiteral("INSERT INTO Output_Item (ListNO, DetailNO1, ProcessName, Qty) VALUES ('O9', 1, '压机', 7), ('O9', 2, '出片', 3)"));
    conn().exec(QStringLiteral("INSERT INTO Output_Detail (ListNO, DetailNO1, ProductID, Qty) VALUES ('O9', 1, :p, 7), ('O9', 2, :p, 3)"),
                { { QStringLiteral("p"), L1 } });
    dm().sys.isMakeTrackByOutput = true;
    production::TfrmMakeTrack t(dm());
    // Only the 7 pressed pairs count: the 40 of the production order are ignored, and so are the 3
    // of the other process. 40 - 7 leaves 33.
    EXPECT_EQ(track(t).value(L1), (QList<double>{ 0, 7, 33 }));
    dm().sys.isMakeTrackByOutput = false;
    production::TfrmMakePlanTrack plans(dm());
    const auto rows = track(plans);
    // The production order of 40 means nothing to the plan tracker, so L1 is still wholly
    // unplanned, while L3 has 12 of its 20 planned.
    EXPECT_EQ(rows.value(L1), (QList<double>{ 0, 0, 40 }));
    EXPECT_EQ(rows.value(L3), (QList<double>{ 0, 12, 8 }));
}

TEST_F(TrackingTest, DrillDownListsOneOrderLineOfEveryBillType)
{
    orders();
    insertMake(QStringLiteral("M1"), QStringLiteral("S240305-01"), QStringLiteral("A"), { { L1, 10 }, { L2, 3 } });
    insertMake(QStringLiteral("K1"), QStringLiteral("K240305-01"), QStringLiteral("D"), { { L1, 5 } });
    insertMake(QStringLiteral("W1"), QStringLiteral("PW240305-01"), QStringLiteral("C"), { { L1, 2 } });
    // An old creation date that the drill-down has to look past: W1 must still be among the three
    // bills listed below.
    conn().exec(QStringLiteral("UPDATE Make_Master SET Create_Date = '2020-01-01 00:00:00' WHERE ListNO = 'W1'"));
    QString opened, key;
    // Records which window a form asks for and with which key. The lambda refers to the two locals
    // above, so they must live as long as a form may still call it.
    dm().openWindow = [&](const core::WindowRequest& r) {
        opened = r.className;
        key = r.drillDownKey;
        return true;
    };
    production::TfrmMakeTrack t(dm());
    t.open();
    framework::setFilterValue(t.filters, QLatin1String(production::TfrmMakeTracker::OrderDateBox), QStringLiteral("0"));
    t.bbFindClick();
    // The empty body is intended: the loop only leaves the cursor on L1, the row the double-click
    // then acts on.
    for (t.AdoItem.first(); !t.AdoItem.eof() && t.AdoItem.asInt(QStringLiteral("ProductID")) != L1; t.AdoItem.next()) {
    }
    t.DBGrid1DblClick();
    EXPECT_EQ(opened, QStringLiteral("TfrmMakeItem"));
    EXPECT_EQ(key, QString::number(L1));

    // The key must be set before the line query opens, since open() alone, without a find, then
    // loads the rows of that order line.
    dm().DrillDownKey = key;
    production::TfrmMakeItem items(dm());
    items.open();
    QStringList bills;
    for (items.AdoItem.first(); !items.AdoItem.eof(); items.AdoItem.next())
        bills << items.AdoItem.asString(QStringLiteral("BillNO"));
    // Sorted so that the check does not depend on the order of the rows.
    bills.sort();
    EXPECT_EQ(bills, (QStringList{ "K240305-01", "PW240305-01", "S240305-01" }));
    // The next 查询 falls back to the filters and to production orders.
    items.bbFindClick();
    // These are the two lines of M1, for L1 and L2. K1 and W1 are bills of other types and drop
    // out.
    EXPECT_EQ(items.AdoItem.recordCount(), 2);
    items.AdoItem.first();
    items.DBGrid1DblClick();
    EXPECT_EQ(opened, QStringLiteral("TfrmMake"));
    // From a line the key is the bill's ListNO, whereas the tracker passed the ProductID of the
    // order line.
    EXPECT_EQ(key, QStringLiteral("M1"));
}

TEST_F(TrackingTest, CostPerPairFromRequirementAndIssues)
{
    orders();
    const QList<int> lines = insertMake(QStringLiteral("M1"), QStringLiteral("S240305-01"), QStringLiteral("A"),
                                        { { L1, 40 }, { L2, 10 }, { L3, 0 } });
    db::Connection& c = conn();
    for (int id : lines)
        c.exec(QStringLiteral("INSERT INTO MaterielRequirement_Master (ListNO, MakeID) VALUES (:l, :m)"),
               { { QStringLiteral("l"), QStringLiteral("R%1").arg(id) }, { QStringLiteral("m"), id } });
    // These rows carry a ListNO that none of the masters above has, so MakeID is what ties them to
    // a production line.
    c.exec(QStringLiteral("INSERT INTO MaterielRequirement_Item (ListNO, MakeID, Qty, Price) VALUES ('R', :a, 80, 2), ('R', :b, 10, 3), ('R', :z, 5, 1)"),
           { { QStringLiteral("a"), lines.at(0) }, { QStringLiteral("b"), lines.at(1) }, { QStringLiteral("z"), lines.at(2) } });
    c.exec(QStringLiteral("INSERT INTO GoodsOut_Item (ListNO, MakeID, Qty, Price) VALUES ('G', :a, 100, 2)"),
           { { QStringLiteral("a"), lines.at(0) } });
    production::TfrmProductCost cost(dm());
    cost.open();
    // Kept as QVariant, because a missing cost has to be told apart from a cost of 0.
    QMap<int, QPair<QVariant, QVariant>> got;
    for (cost.AdoItem.first(); !cost.AdoItem.eof(); cost.AdoItem.next())
        got.insert(cost.AdoItem.asInt(QStringLiteral("ID")),
                   qMakePair(cost.AdoItem.value(QStringLiteral("Cost_P")), cost.AdoItem.value(QStringLiteral("Cost_F"))));
    ASSERT_EQ(got.size(), 3);
    // Required: 80 x 2 = 160 over 40 pairs is 4. Issued: 100 x 2 = 200 over the same 40 pairs is
    // 5.
    EXPECT_DOUBLE_EQ(got.value(lines.at(0)).first.toDouble(), 4);
    EXPECT_DOUBLE_EQ(got.value(lines.at(0)).second.toDouble(), 5);
    EXPECT_DOUBLE_EQ(got.value(lines.at(1)).first.toDouble(), 3);
    EXPECT_TRUE(got.value(lines.at(1)).second.isNull());   // no material issued
    EXPECT_TRUE(got.value(lines.at(2)).first.isNull());    // quantity 0: no unit cost
    // The second page lists the requirement of the current line.
    cost.AdoItem.first();
    // The page loads the detail of the current row, so the cursor, left at the end by the loop
    // above, is moved back first.
    cost.RzPageControl1Change(1);
    EXPECT_EQ(cost.AdoItem1.recordCount(), 1);
    EXPECT_EQ(cost.AdoItem1.asInt(QStringLiteral("FQty")), 0);
    EXPECT_DOUBLE_EQ(cost.AdoItem1.asFloat(QStringLiteral("Money")), 160);
}

} // namespace

namespace {

// 生产指令明细 shows and prints the customer's number as the customer file
// does (0001) and titles the audit column.
TEST_F(TrackingTest, TheLineQueryShowsAndPrintsTheCustomerNumberAsCoded)
{
    orders();
    insertMake(QStringLiteral("M1"), QStringLiteral("S240305-01"), QStringLiteral("A"), { { L1, 10 } });
    // No WHERE is needed, as M1 is the only bill in this test.
    conn().exec(QStringLiteral("UPDATE Make_Item SET Order_ListNO = 'O1'"));
    production::TfrmMakeItem items(dm());
    items.open();
    items.bbFindClick();
    ASSERT_EQ(items.AdoItem.recordCount(), 1);
    const int number = items.AdoItem.asInt(QStringLiteral("CustomerNO"));
    // Without a customer the number would read as 0 and still pad to a plausible "0000", so the
    // test stops here.
    ASSERT_GT(number, 0);
    const QString coded = QString::number(number).rightJustified(4, u'0');
    // Only the displayed text is padded, for example 1 to 0001; the field itself still reads as a
    // number.
    EXPECT_EQ(items.AdoItem.displayText(0, items.AdoItem.fieldIndex(QStringLiteral("CustomerNO"))), coded);
    EXPECT_EQ(items.AdoItem.field(QStringLiteral("State")).label(), QStringLiteral("审核"));
    // Must exist before the print command runs in order to catch its report.
    testsupport::PrintCapture out;
    ASSERT_TRUE(items.runTool(QStringLiteral("bbPrint")));
    ASSERT_EQ(out.shown.size(), 1u);
    const QStringList titles = out.shown.back().rowTexts(0, printing::BandType::ColumnHeader);
    const QStringList row = out.shown.back().rowTexts(0, printing::BandType::MasterData, 0);
    EXPECT_TRUE(titles.contains(QStringLiteral("审核"))) << titles.join(u'|').toStdString();
    EXPECT_TRUE(row.contains(coded)) << row.join(u'|').toStdString();
}

TEST_F(TrackingTest, AUserLimitedToSomeCustomersSeesOnlyThem)
{
    orders();
    insertMake(QStringLiteral("M1"), QStringLiteral("S240305-01"), QStringLiteral("A"), { { L1, 10 } });
    conn().exec(QStringLiteral("UPDATE Make_Item SET Order_ListNO = 'O1'"));
    insertMake(QStringLiteral("M2"), QStringLiteral("S240305-02"), QStringLiteral("A"), { { L3, 5 } });
    // The WHERE keeps M1 on order O1, so the two bills belong to orders of different customers.
    conn().exec(QStringLiteral("UPDATE Make_Item SET Order_ListNO = 'O2' WHERE ListNO = 'M2'"));
    // Set before the form is built, since the kind of the customer filter is checked even before
    // open().
    dm().ViewCustomers = QStringLiteral("北方");
    production::TfrmMakeItem items(dm());
    const framework::FilterControl* f = framework::findFilter(items.filters, QLatin1String(production::TfrmMakeLineQuery::CustomerFilter));
    // As a label the filter cannot be edited, so the user cannot switch to another customer.
    EXPECT_EQ(f->kind, framework::EditorKind::Label);
    items.open();
    items.bbFindClick();
    ASSERT_EQ(items.AdoItem.recordCount(), 1);
    EXPECT_EQ(items.AdoItem.asString(QStringLiteral("BillNO")), QStringLiteral("S240305-02"));
    production::TfrmMakeTrack t(dm());
    // The tracker follows the same limit: the orders of L1 and L2 belong to another customer.
    EXPECT_EQ(track(t).keys(), (QList<int>{ L3, L4 }));
}

} // namespace
