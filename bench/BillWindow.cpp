// A bill window over 100,000 bills: opening it (creation, first show,
// activation) against a bare query of the first screen of its list (50
// rows); then saving a 1,000-line bill with 20 size columns through the bill
// base against bare prepared INSERTs of the same rows in one transaction.
#include "BenchCommon.h"

#include "db/Dataset.h"
#include "fixtures/ModuleDb.h"
#include "fixtures/TestBillForm.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

constexpr int kBills = 100000;
constexpr int kLines = 1000;
constexpr int kSizes = 20;

// Two digits, zero-padded: S01 to S20. The ALTER statements, the bare INSERT and the typed lines
// all take their column names from here.
QString sizeName(int i) { return QStringLiteral("S%1").arg(i, 2, 10, QLatin1Char('0')); }

// Turns a failed statement into an exception, which forEachBackend reports as a failed run. After
// it, the next addBindValue starts again at the first placeholder, so one prepared query serves
// many rows.
void exec(QSqlQuery& q)
{
    if (!q.exec())
        throw db::DbError(q.lastError().text());
}

// Every bill gets State 0, so the list's filter lets all of them through and the window faces the
// full 100,000. One transaction around the inserts spares a commit for each row.
void fillBills(db::Connection& c)
{
    db::Transaction tx(c);
    QSqlQuery q(c.database());
    q.prepare(QStringLiteral("INSERT INTO TestBill_Master (ListNO, BillNO, Bill_Date, Customer, State, Creator, Create_Date, Memo) "
                             "VALUES (?, ?, ?, ?, 0, ?, ?, ?)"));
    const QDateTime base(QDate(2024, 1, 1), QTime(9, 0));
    for (int i = 0; i < kBills; ++i) {
        // Zero-padding makes text order equal number order, which the list's ORDER BY BillNO
        // relies on to return the bills as they were numbered.
        q.addBindValue(QStringLiteral("L%1").arg(i, 8, 10, QLatin1Char('0')));
        q.addBindValue(QStringLiteral("TB%1").arg(i, 8, 10, QLatin1Char('0')));
        // Ten minutes apart: 144 bills a day, so the whole set spans about 694 days. The largest
        // offset, 99,999 * 600 seconds, still fits an int.
        q.addBindValue(c.bindValue(base.addSecs(i * 600)));
        q.addBindValue(QStringLiteral("客户%1").arg(i % 500));
        q.addBindValue(QStringLiteral("张三"));
        q.addBindValue(c.bindValue(base.addSecs(i * 600)));
        q.addBindValue(QStringLiteral("备注"));
        exec(q);
    }
    tx.commit();
}

} // namespace

int main(int argc, char** argv)
{
    // The order of the setup matters: the tables must exist before the size columns are added and
    // the bills filled in, and the rights are granted before the first form opens.
    return bench::forEachBackend(argc, argv, [] {
        testsupport::ModuleDb mdb(false);
        db::Connection& c = mdb.conn();
        testsupport::installTestBillTables(c);
        testsupport::grantModuleRights(c, mdb.dm.CurrentUserId, testsupport::TestBillForm::ModuleNo, QStringLiteral("1111111111"));
        // Size columns of the type the schema gives them, so that the lines
        // hold numbers as in the program's own tables.
        for (int i = 1; i <= kSizes; ++i)
            c.exec(QStringLiteral("ALTER TABLE TestBill_Item ADD %1 %2").arg(sizeName(i), c.dialect().floatType()));
        fillBills(c);

        // ---- open ----------------------------------------------------------------
        qint64 sink = 0;
        // The first screen as the window lists it: its columns, its filter
        // (open bills and the audited ones of the last BillDays days) and its
        // order.
        const QDate since = mdb.dm.clk().today().addDays(-mdb.dm.sys.BillDays);
        const QString firstScreen =
            QStringLiteral("SELECT * FROM TestBill_Master WHERE ((State = 0) OR (State is Null) OR (State = 1 And "
                           "Create_Date >=%1)) ORDER BY BillNO LIMIT 50")
                .arg(c.dialect().dateTimeLiteral(QDateTime(since, QTime(0, 0, 1))));
        // Reads every value of the 50 rows, so that fetching and converting them counts in the
        // bare time. Adding to sink gives the reads a visible result, which keeps them from being
        // optimised away.
        auto bareOpen = [&] {
            QSqlQuery q(c.database());
            q.setForwardOnly(true);
            q.exec(firstScreen);
            const int n = q.record().count();
            while (q.next())
                for (int i = 0; i < n; ++i)
                    sink += q.value(i).isValid();
        };
        // The form lives inside the lambda, so its destruction is part of the measured time as
        // well.
        auto openWindow = [&] {
            testsupport::TestBillForm form(mdb.dm);
            form.open();
            sink += form.AdoMaster.active();
        };
        double b = 0, s = 0;
        double ratio = bench::medianRatio(7, bareOpen, openWindow, &b, &s);
        bench::report(QStringLiteral("bill_open"), ratio, 1.5, b, s);
        // The same window reading its whole list at open, as it did before
        // lists were read in pages: what the paging saves.
        auto openWhole = [&] {
            testsupport::TestBillForm form(mdb.dm);
            // Has to come before open(), which does the reading that is being compared.
            form.AdoMaster.setPageSize(0);
            form.open();
            sink += form.AdoMaster.active();
        };
        // Fewer runs, as each one loads the whole list. The goal of 0 below prints the ratio
        // without a target. b and s are overwritten.
        ratio = bench::medianRatio(3, bareOpen, openWhole, &b, &s);
        bench::report(QStringLiteral("bill_open_whole_list"), ratio, 0, b, s);

        // ---- save ----------------------------------------------------------------
        testsupport::TestBillForm form(mdb.dm);
        form.open();
        // Counts on across the runs, so every bare save writes a bill under a new number:
        // B00000000, B00000001 and so on. The prefix keeps them apart from the filled bills, which
        // start with L and TB.
        int bareBill = 0;
        auto bareSave = [&] {
            const QString listNO = QStringLiteral("B%1").arg(bareBill++, 8, 10, QLatin1Char('0'));
            // Master and lines share one transaction, so the bare side pays for a single commit.
            db::Transaction tx(c);
            QSqlQuery m(c.database());
            m.prepare(QStringLiteral("INSERT INTO TestBill_Master (ListNO, BillNO, Bill_Date, Customer, State, Creator, Create_Date) "
                                     "VALUES (?, ?, ?, ?, 0, ?, ?)"));
            m.addBindValue(listNO);
            m.addBindValue(listNO);
            m.addBindValue(c.bindValue(QDateTime::currentDateTime()));
            m.addBindValue(QStringLiteral("客户"));
            m.addBindValue(QStringLiteral("张三"));
            m.addBindValue(c.bindValue(QDateTime::currentDateTime()));
            exec(m);
            QStringList cols{ QStringLiteral("ListNO"), QStringLiteral("DetailNO"), QStringLiteral("GoodsNO"),
                              QStringLiteral("Qty"), QStringLiteral("Price") };
            for (int i = 1; i <= kSizes; ++i)
                cols << sizeName(i);
            QSqlQuery q(c.database());
            // Five fixed columns and twenty sizes make 25 names and 25 question marks. The values
            // bound below must follow the order of cols.
            q.prepare(QStringLiteral("INSERT INTO TestBill_Item (%1) VALUES (%2)")
                          .arg(cols.join(QLatin1Char(',')), QStringList(cols.size(), QStringLiteral("?")).join(QLatin1Char(','))));
            for (int r = 0; r < kLines; ++r) {
                q.addBindValue(listNO);
                q.addBindValue(r + 1);
                q.addBindValue(QStringLiteral("G%1").arg(r));
                // The quantity, 20, is the sum of the twenty sizes at 1.0 each. The typed lines
                // further down carry the same values, so both sides store equal rows.
                q.addBindValue(double(kSizes));
                q.addBindValue(9.5);
                for (int i = 1; i <= kSizes; ++i)
                    q.addBindValue(1.0);
                exec(q);
            }
            tx.commit();
        };
        // The lines are typed outside the measurement; only the save counts.
        std::vector<double> ratios;
        std::vector<double> bareTimes, saveTimes;
        for (int run = 0; run < 5; ++run) {
            // Each run needs a new bill with its own lines, since a save uses up the pending
            // changes. The form itself stays open through all five.
            form.bbAddListClick();
            form.AdoMaster.setValue(QStringLiteral("Customer"), QStringLiteral("客户"));
            db::Dataset& lines = form.AdoItem;
            // Keeps attached controls from following each of the 1,000 appended lines; switched on
            // again before the save, so the save runs with the form in its usual state.
            lines.disableControls();
            for (int r = 0; r < kLines; ++r) {
                lines.append();
                lines.setValue(QStringLiteral("DetailNO"), r + 1);
                lines.setValue(QStringLiteral("GoodsNO"), QStringLiteral("G%1").arg(r));
                lines.setValue(QStringLiteral("Qty"), double(kSizes));
                lines.setValue(QStringLiteral("Price"), 9.5);
                for (int i = 1; i <= kSizes; ++i)
                    lines.setValue(sizeName(i), 1.0);
                lines.post();
            }
            lines.enableControls();
            double tb = 0, ts = 0;
            // A single pair, used only as a stopwatch: the returned ratio is dropped and the two
            // times are gathered for reportMedians. More runs here would save the same bill again
            // without new lines.
            bench::medianRatio(1, bareSave, [&] { form.bbSaveClick(); }, &tb, &ts);
            // A save that was refused would look very fast. Pending changes left on the master, or
            // a line count other than 1,000, end this back end's run before the time is recorded.
            if (form.AdoMaster.hasPendingUpdates() || form.AdoItem.recordCount() != kLines)
                throw db::DbError(QStringLiteral("the bill was not saved"));
            bareTimes.push_back(tb);
            saveTimes.push_back(ts);
            ratios.push_back(ts / tb);
        }
        bench::reportMedians(QStringLiteral("bill_save"), 1.5, ratios, bareTimes, saveTimes);
        // sink only gathers flags and counts and stays at zero or above, so nothing is printed;
        // the test merely uses the value.
        if (sink < 0)
            std::printf("%lld\n", sink);
    });
}
