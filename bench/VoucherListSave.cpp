// Saving one changed amount in the 收款单 list: the part of the save that
// runs under the save lock (every other workstation's save of the table waits
// for it) with 200 vouchers listed and with 20,000. The two should take about
// the same: the checks under the lock look at the changed row, not at the
// list. Reading the list again after the save is the window showing it, not
// part of the save, and is left out. The two lists are open at once and
// saved in turns, many times: a single save is a millisecond, which the
// machine's and the server's own work would otherwise decide.
#include "BenchCommon.h"

#include "db/Dataset.h"
#include "finance/MoneyVouchers.h"
#include "fixtures/ModuleDb.h"
#include "fixtures/TestBillForm.h"

#include <cstdio>

namespace {

// The list window with its save step reachable.
class ReceiveList : public finance::TfrmReceive {
public:
    using finance::TfrmReceive::TfrmReceive;
    using framework::TfrmBase1::writeCache;
};

// A data module with `vouchers` vouchers in the month the list opens on,
// and the list window open on them.
struct Listed {
    explicit Listed(int vouchers) : count(vouchers)
    {
        db::Connection& c = mdb.conn();
        c.exec(QStringLiteral("INSERT INTO Customers (CustomerNO, Customer, Recoll, Area, State) VALUES (1, '华南鞋业', 'HNXY', '华南', 0)"));
        testsupport::grantModuleRights(c, mdb.dm.CurrentUserId, finance::TfrmReceive::ModuleNo, QStringLiteral("11111111111"));
        const QString day = c.dialect().dateTimeLiteral(QDateTime(mdb.dm.clk().today(), QTime(8, 0)));
        {
            db::Transaction tx(c);
            c.exec(bench::numbers(vouchers)
                   + QStringLiteral("INSERT INTO Receive (Create_Date, BillNO, CustomerNO, Customer, FactMoney, Rebate, Money, Summary, State,"
                                    " Creator) SELECT %1, 'SK' || CAST(i AS varchar(12)), 1, '华南鞋业', i, 0, i, '货款', 0, '张三' FROM n")
                         .arg(day));
            tx.commit();
        }
        // The table as it stands on a site, where PostgreSQL's autovacuum has
        // long since gone over the stored vouchers; not half way through it.
        if (!c.dialect().isSQLite())
            c.exec(QStringLiteral("VACUUM ANALYZE Receive"));
        list.open();
        if (list.AdoItem.recordCount() != vouchers)
            throw db::DbError(QStringLiteral("the list shows %1 of %2 vouchers").arg(list.AdoItem.recordCount()).arg(vouchers));
    }

    // Changes one amount and saves it.
    void saveOne()
    {
        core::TDM::setInstance(&mdb.dm); // the other list's module was the program's last
        list.AdoItem.setRecNo(count / 2);
        list.AdoItem.edit();
        list.AdoItem.setValue(QStringLiteral("FactMoney"), 100000 + ++run);
        list.AdoItem.post();
        list.writeCache();
    }

    // Throws unless the last amount changed is stored and nothing is pending.
    void requireSaved()
    {
        const int saved = mdb.conn().scalar(QStringLiteral("SELECT COUNT(*) FROM Receive WHERE FactMoney = :m"), { { QStringLiteral("m"), 100000 + run } }).toInt();
        if (list.AdoItem.hasPendingUpdates() || saved != 1)
            throw db::DbError(QStringLiteral("the changed amount was not saved (%1 rows hold it, %2 changes pending)")
                                  .arg(saved)
                                  .arg(list.AdoItem.pendingUpdateCount()));
    }

    testsupport::ModuleDb mdb;
    const bench::MeasuredModule measured{ mdb.dm };
    ReceiveList list{ mdb.dm };
    int count;
    int run = 0;
};

} // namespace

int main(int argc, char** argv)
{
    return bench::forEachBackend(argc, argv, [] {
        // Both lists open at once and saved in turns, so that load on the
        // machine or the server meets both alike.
        Listed few(200), many(20000);
        double fewMs = 0, manyMs = 0;
        const double ratio = bench::medianRatio(201, [&] { few.saveOne(); }, [&] { many.saveOne(); }, &fewMs, &manyMs);
        few.requireSaved();
        many.requireSaved();
        std::printf("voucher_list_save/%s: %.2f (200 vouchers %.2f ms, 20000 vouchers %.2f ms, goal <= 1.5)\n", qPrintable(bench::backend()),
                    ratio, fewMs, manyMs);
        std::fflush(stdout);
    });
}
