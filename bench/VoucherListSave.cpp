// Saving one changed amount in the 收款单 list: the part of the save that
// runs under the save lock (every other workstation's save of the table waits
// for it) with 200 vouchers listed and with 20,000. The two should take about
// the same: the checks under the lock look at the changed row, not at the
// list. Reading the list again after the save is the window showing it, not
// part of the save, and is left out.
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

// Milliseconds of the locked save of one changed amount (median of runs),
// with `vouchers` vouchers listed.
double lockedSaveMs(int vouchers)
{
    testsupport::ModuleDb mdb;
    const bench::MeasuredModule measured(mdb.dm);
    db::Connection& c = mdb.conn();
    c.exec(QStringLiteral("INSERT INTO Customers (CustomerNO, Customer, Recoll, Area, State) VALUES (1, '华南鞋业', 'HNXY', '华南', 0)"));
    testsupport::grantModuleRights(c, mdb.dm.CurrentUserId, finance::TfrmReceive::ModuleNo, QStringLiteral("11111111111"));
    // All of them in the month the list opens on.
    const QString day = c.dialect().dateTimeLiteral(QDateTime(mdb.dm.clk().today(), QTime(8, 0)));
    {
        db::Transaction tx(c);
        c.exec(bench::numbers(vouchers)
               + QStringLiteral("INSERT INTO Receive (Create_Date, BillNO, CustomerNO, Customer, FactMoney, Rebate, Money, Summary, State,"
                                " Creator) SELECT %1, 'SK' || CAST(i AS varchar(12)), 1, '华南鞋业', i, 0, i, '货款', 0, '张三' FROM n")
                     .arg(day));
        tx.commit();
    }
    ReceiveList list(mdb.dm);
    list.open();
    if (list.AdoItem.recordCount() != vouchers)
        throw db::DbError(QStringLiteral("the list shows %1 of %2 vouchers").arg(list.AdoItem.recordCount()).arg(vouchers));
    int run = 0;
    const double ms = bench::medianMs(7, [&] {
        list.AdoItem.setRecNo(vouchers / 2);
        list.AdoItem.edit();
        list.AdoItem.setValue(QStringLiteral("FactMoney"), 100000 + ++run);
        list.AdoItem.post();
        list.writeCache();
    });
    const int saved = c.scalar(QStringLiteral("SELECT COUNT(*) FROM Receive WHERE FactMoney = :m"), { { QStringLiteral("m"), 100000 + run } }).toInt();
    if (list.AdoItem.hasPendingUpdates() || saved != 1)
        throw db::DbError(QStringLiteral("the changed amount was not saved (%1 rows hold it, %2 changes pending)")
                              .arg(saved)
                              .arg(list.AdoItem.pendingUpdateCount()));
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    return bench::forEachBackend(argc, argv, [] {
        const double few = lockedSaveMs(200);
        const double many = lockedSaveMs(20000);
        std::printf("voucher_list_save/%s: %.2f (200 vouchers %.2f ms, 20000 vouchers %.2f ms, goal <= 1.5)\n", qPrintable(bench::backend()),
                    many / few, few, many);
        std::fflush(stdout);
    });
}
