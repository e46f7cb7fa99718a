// Order delivery tracking over orders, cancellations and delivery rows
// written straight into the tables: what is still to deliver, complete and
// closed lines, the delivery-date window, the overdue colours and the
// drill-down into the delivery lines.

#include "SaleWindowsFixture.h"
#include "core/Settings.h"
#include "core/WindowHost.h"
#include "db/IniFile.h"
#include "sales/SaleTrack.h"

#include <memory>

namespace {

// Keeps one tracker open at a time, behind the base both kinds share, so that find and byLine work
// on either.
class TrackingTest : public testsupport::SaleWindowsTest {
protected:
    // Opens the delivery tracker unless another kind is named. A second call replaces the form, so
    // references to the earlier one or its datasets are no longer valid.
    template <class Form = sales::TfrmSaleTrack>
    Form& openTracker()
    {
        form = std::make_unique<Form>(dm());
        form->open();
        return static_cast<Form&>(*form);
    }
    // 查询 with every order date and the given completion state.
    void find(const QString& state = QStringLiteral("全部"))
    {
        // Setting this filter to "0" takes away the limit on order dates.
        form->filters[0].text = "0";
        framework::findFilter(form->filters, QLatin1String(sales::TfrmSaleTracker::DoneBox))->text = state;
        ASSERT_TRUE(form->runTool("bbFind"));
        // Loads all the rows, so that counts and byLine cover the whole result.
        form->AdoItem.fetchAll();
    }
    // ProductID -> value of a column.
    QMap<int, QVariant> byLine(const char* field)
    {
        // Keyed by the order line's id, as insertOrder returns it, so expectations don't depend on
        // the order of rows, and several lines of one product stay apart.
        QMap<int, QVariant> out;
        for (int r = 0; r < form->AdoItem.recordCount(); ++r)
            out[form->AdoItem.valueAt(r, "ProductID").toInt()] = form->AdoItem.valueAt(r, QLatin1String(field));
        return out;
    }
    std::unique_ptr<sales::TfrmSaleTracker> form;
};

// Checks the colour rule alone, without a database, against a fixed time so that the ages are
// exact.
TEST(TrackColours, ByTheAgeOfAnOpenLine)
{
    const QDateTime now(QDate(2024, 3, 20), QTime(10, 0));
    struct Case {
        bool complete;
        // Ages and limits are in days, and a limit counts as reached on its own day: with 7 and
        // 15, day 6 is plain, day 10 has the first colour and day 15 already the second.
        int age, days1, days2;
        QColor colour;
    } cases[] = {
        { false, 10, 7, 15, QColor(255, 205, 49) },
        { false, 15, 7, 15, QColor(255, 51, 102) },
        { false, 6, 7, 15, QColor() },
        { true, 20, 7, 15, QColor() },     // complete lines keep the normal colour
        { false, 20, 15, 15, QColor() },   // days1 not below days2: nothing painted
        { false, 20, 0, 15, QColor() },
    };
    for (const Case& c : cases)
        EXPECT_EQ(sales::TrackRowColour(c.complete, now.addDays(-c.age), now, c.days1, c.days2), c.colour) << c.age;
}

// Three lines of one product: one partly cancelled, one delivered in two notes, one delivered
// beyond its order. The same rows are then read by both trackers.
TEST_F(TrackingTest, WhatIsLeftAfterCancellationAndDeliveriesOfBothKinds)
{
    const QList<int> o = insertOrder("L1", "D1", 1, { { "A100", 100, 5 }, { "A100", 40, 5 }, { "A100", 50, 5 } });
    conn().exec("INSERT INTO OrderRepeal (ProductID, Qty) VALUES (:p, 10)", { { "p", o[0] } });
    insertUse("Sale_Detail", o[0], 90, {}, "S2");
    insertUse("Sale_Detail", o[1], 30, {}, "S1");
    insertUse("Sale_Detail", o[1], 10, {}, "S2");
    insertUse("Sale_Detail", o[2], 60, {}, "S2");
    insertUse("SaleOut_Detail", o[2], 5, {}, "T1");
    openTracker();
    EXPECT_EQ(form->AdoItem.recordCount(), 0);   // opens empty
    find();
    // 100 - 10 - 90 = 0 and 40 - 30 - 10 = 0. The last is 50 - 60 = -10: more than ordered shows
    // as negative, and the 5 of the stock-out note are not counted here.
    EXPECT_EQ(byLine("SQty"), (QMap<int, QVariant>{ { o[0], 0.0 }, { o[1], 0.0 }, { o[2], -10.0 } }));
    // A line delivered beyond its order counts as complete.
    EXPECT_EQ(byLine("State").value(o[2]).toInt(), 1);

    // The stock-out book counts only stock-out notes.
    openTracker<sales::TfrmSaleOutTrack>();
    find();
    // Cancellations still count: 100 - 10 = 90. The second line has no stock-out and keeps its 40,
    // and the third is 50 - 5 = 45.
    EXPECT_EQ(byLine("SQty"), (QMap<int, QVariant>{ { o[0], 90.0 }, { o[1], 40.0 }, { o[2], 45.0 } }));
}

TEST_F(TrackingTest, SiteTextsCountReceiptsAndHideCancellationsAndProduction)
{
    insertOrder("L1", "D1", 1, { { "A100", 10, 5 } });
    dm().HasModule801 = true;   // production is counted: the 投产数 column is there
    db::IniFile ini(core::SettingFile(dm().AppPath));
    for (const char* isUse : { "0", "1" }) {
        SCOPED_TRACE(isUse);
        // Written before the trackers are opened, so that each new form takes up the setting.
        ini.writeString(QStringLiteral("gs"), QStringLiteral("isUse"), QLatin1String(isUse));
        const bool site = QByteArray(isUse) == "1";
        for (bool outBook : { false, true }) {
            if (outBook)
                openTracker<sales::TfrmSaleOutTrack>();
            else
                openTracker();
            find();
            db::Dataset& ds = form->AdoItem;
            EXPECT_EQ(ds.field(QStringLiteral("Qty")).displayLabel, site ? QStringLiteral("入库数") : QStringLiteral("订货数"));
            // The field must exist either way; the site setting only hides it.
            ASSERT_TRUE(ds.hasField(QStringLiteral("MQty")));
            EXPECT_EQ(ds.field(QStringLiteral("MQty")).visible, !site);
            EXPECT_EQ(ds.field(QStringLiteral("RQty")).visible, !site);
            if (site) {
                EXPECT_EQ(ds.field(QStringLiteral("ProductNO")).displayWidth, 12);
            }
            // A hidden column must also leave the totals row, so the summed fields are gathered
            // and compared with what is shown.
            QStringList summed;
            for (const framework::ColumnFooter& f : form->gridFooters)
                if (f.kind == framework::FooterKind::Sum)
                    summed << f.field;
            EXPECT_EQ(summed.contains(QStringLiteral("MQty")), !site);
            EXPECT_TRUE(summed.contains(QStringLiteral("SQty")));
        }
    }
}

TEST_F(TrackingTest, CompleteAndClosedLinesAreListedUnderDone)
{
    // The first line will be complete by quantity, 10 - 2 - 8 = 0, the second closed by hand with
    // nothing delivered, and the third left open.
    const QList<int> o = insertOrder("L1", "D1", 1, { { "A100", 10, 5 }, { "B200", 20, 5 }, { "B200", 30, 5 } });
    conn().exec("INSERT INTO OrderRepeal (ProductID, Qty) VALUES (:p, 2)", { { "p", o[0] } });
    insertUse("Sale_Detail", o[0], 8);
    conn().exec("INSERT INTO OrderClose (ProductID, isSale, isMake) VALUES (:p, 1, 0)", { { "p", o[1] } });
    openTracker();
    find(QStringLiteral("已完成"));
    // The closed line is listed as done although its State stays 0, so State alone doesn't tell
    // what 已完成 lists.
    EXPECT_EQ(byLine("State"), (QMap<int, QVariant>{ { o[0], 1 }, { o[1], 0 } }));
    find(QStringLiteral("未完成"));
    EXPECT_EQ(byLine("SQty").keys(), (QList<int>{ o[2] }));
}

TEST_F(TrackingTest, DeliveryDateWindowCountsOnlyDeliveriesInside)
{
    const QList<int> o = insertOrder("L1", "D1", 1, { { "A100", 10, 5 }, { "B200", 20, 5 } });
    // The notes supply the dates: the deliveries below name them by list number, S1 inside the
    // window and S2 before it.
    insertNote("S1", "F1", 1, { { "A100", 3, 5 } }, 1, QDateTime(QDate(2024, 3, 1), QTime(9, 0)));
    insertNote("S2", "F2", 1, { { "A100", 4, 5 } }, 1, QDateTime(QDate(2024, 2, 1), QTime(9, 0)));
    insertUse("Sale_Detail", o[0], 3, {}, "S1");
    insertUse("Sale_Detail", o[0], 4, {}, "S2");
    insertUse("Sale_Detail", o[1], 5, {}, "S2");
    openTracker();
    // The first of these switches the delivery date window on, the other two are its ends.
    form->filters[3].text = "1";
    form->filters[4].text = "2024-02-25";
    form->filters[5].text = "2024-03-05";
    find();
    // Only the 3 of S1 count for the first line, not 7. The second line was delivered by S2 alone
    // and drops out of the list.
    EXPECT_EQ(byLine("AQty"), (QMap<int, QVariant>{ { o[0], 3.0 } }));
}

TEST_F(TrackingTest, OverdueOpenLinesAreColouredAndHalfAPairOpensNothing)
{
    dm().sys.TrackDays1 = 7;
    dm().sys.TrackDays2 = 15;
    const QDateTime now = db.clock.now();
    const QList<int> a = insertOrder("L1", "D1", 1, { { "A100", 10, 5 } }, 0, now.addDays(-10));
    const QList<int> b = insertOrder("L2", "D2", 1, { { "A100", 10, 5 } }, 0, now.addDays(-15));
    // Half a pair on the newer order and two pairs on the older one; both stay open, so both are
    // coloured.
    insertUse("Sale_Detail", a[0], 0.5);
    insertUse("Sale_Detail", b[0], 2);
    openTracker();
    find();
    ASSERT_EQ(form->AdoItem.recordCount(), 2);
    // Stops here if no colour function is set, before it is called below.
    ASSERT_TRUE(form->RowColour);
    EXPECT_EQ(form->RowColour(0), QColor(255, 51, 102));   // ordered first, 15 days ago
    EXPECT_EQ(form->RowColour(1), QColor(255, 205, 49));

    QStringList opened;
    // Stands in for opening windows and records which class and key were asked for.
    dm().openWindow = [&](const core::WindowRequest& r) {
        opened << r.className + ":" + r.drillDownKey;
        return true;
    };
    // Record numbers start at 1 while RowColour counts rows from 0, so record 2 is the newer order
    // with half a pair delivered.
    form->AdoItem.setRecNo(2);
    form->DBGrid1DblClick();
    EXPECT_TRUE(opened.isEmpty());
    form->AdoItem.setRecNo(1);
    form->DBGrid1DblClick();
    // The two delivered pairs open the delivery lines, with the order line's id as the key.
    EXPECT_EQ(opened, (QStringList{ QStringLiteral("TfrmSaleItem:%1").arg(b[0]) }));
}

TEST_F(TrackingTest, SummaryPageSumsPerCustomerAndProduct)
{
    dm().sys.isUseTrackHZ = true;
    const QList<int> o = insertOrder("L1", "D1", 1, { { "A100", 10, 5 }, { "A100", 20, 5 } });
    insertUse("Sale_Detail", o[0], 4);
    openTracker();
    form->filters[0].text = "0";
    // Changing the page runs the summary query by itself, without 查询, so the date filter has to be
    // set before this.
    form->RzPageControl1Change(1);
    ASSERT_EQ(form->AdoItem1.recordCount(), 1);
    // Both lines fall into one row: 10 + 20 = 30 ordered, and 30 - 4 = 26 still to deliver.
    EXPECT_DOUBLE_EQ(form->AdoItem1.asFloat("Qty"), 30);
    EXPECT_DOUBLE_EQ(form->AdoItem1.asFloat("SQty"), 26);
    // The report name follows the page, so the summary has a report of its own.
    EXPECT_EQ(dm().form.ReportName, QStringLiteral("订单发货跟踪_汇总查询"));
}

} // namespace
