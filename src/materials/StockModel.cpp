/*
 * Keeps an incoming line from being deleted or changed once outgoing bills have drawn on its
 * batch. The line is turned into a batch id, and that id is looked up in GoodsOutAll_Detail, where
 * the charges lie. Deleting asks only whether a charge exists; saving compares the batches read
 * before the writes with those stored afterwards and refuses what the charges no longer fit.
 * BatchUseGuard ties both checks to a window. The depots have to be locked before the charges are
 * counted, since an outgoing save could otherwise add one in between.
 */
#include "materials/StockModel.h"

#include "core/Sizes.h"
#include "materials/MaterialBill.h"
#include "materials/OutgoingBill.h"

#include <QSqlQuery>

#include <algorithm>
#include <cmath>
#include <optional>

namespace materials {

int batchOffset(BatchSource source)
{
    switch (source) {
    case BatchSource::GoodsIn:
        return kGoodsInBatchOffset;
    case BatchSource::GoodsMove:
        return kGoodsMoveBatchOffset;
    case BatchSource::GoodsCheck:
        return kGoodsCheckBatchOffset;
    }
    // Reached only by a value outside the enumerators, which then counts as a goods receipt.
    return kGoodsInBatchOffset;
}

qint64 batchId(BatchSource source, qint64 lineId)
{
    return lineId + batchOffset(source);
}

// Counts charge rows instead of summing them, so a single row holds the line whatever its
// quantity.
bool IsBatchCharged(core::TDM& dm, BatchSource source, qint64 lineId)
{
    const QVariant n = dm.conn().scalar(QStringLiteral("SELECT COUNT(*) AS Num FROM GoodsOutAll_Detail WHERE GIN_ID = :g"),
                                        { { QStringLiteral("g"), batchId(source, lineId) } });
    return n.toLongLong() > 0;
}

// Stops at the first charged batch, so the clerk gets one warning however many are charged. An
// empty list passes. No lock is taken here, so the answer can be outdated by the time of the
// delete; ChargedBatchRefusal asks again under the lock.
bool CheckBatchesFree(core::TDM& dm, BatchSource source, const QList<qint64>& lineIds)
{
    for (qint64 id : lineIds) {
        if (id <= 0)
            continue;
        if (IsBatchCharged(dm, source, id)) {
            dm.prompt().warn(kBatchChargedMessage);
            return false;
        }
    }
    return true;
}

namespace {
// The master column of the depot a line's batch is in.
QString batchDepotColumn(BatchSource source)
{
    return source == BatchSource::GoodsMove ? QStringLiteral("ToDepotNO") : QStringLiteral("DepotNO");
}

// Each name ends in the five characters _Item, which ChargedBatchRefusal cuts off to form the
// master table's name, so a new source has to keep that ending.
QString lineTable(BatchSource source)
{
    switch (source) {
    case BatchSource::GoodsIn:
        return QStringLiteral("GoodsIN_Item");
    case BatchSource::GoodsMove:
        return QStringLiteral("GoodsMove_Item");
    case BatchSource::GoodsCheck:
        return QStringLiteral("GoodsCheck_Item");
    }
    return {};
}
} // namespace

bool CheckBillBatchesFree(core::TDM& dm, BatchSource source, const QString& listNO)
{
    QList<qint64> ids;
    QSqlQuery q = dm.conn().query(QStringLiteral("SELECT ID FROM %1 WHERE ListNO = :l").arg(lineTable(source)),
                                  { { QStringLiteral("l"), listNO } });
    while (q.next())
        ids << q.value(0).toLongLong();
    return CheckBatchesFree(dm, source, ids);
}

// Shows nothing itself, unlike CheckBatchesFree: the text goes back to the caller. When lineIds
// holds no stored line it returns before locking, so alsoLock is not locked then either.
QString ChargedBatchRefusal(core::TDM& dm, BatchSource source, const QList<qint64>& lineIds, const QStringList& alsoLock)
{
    QStringList ids;
    for (qint64 id : lineIds)
        if (id > 0)
            ids << QString::number(id);
    if (ids.isEmpty())
        return {};
    db::Connection& c = dm.conn();
    const QString table = lineTable(source);
    // GoodsIN_Item loses its last five characters and becomes GoodsIN_Master.
    const QString master = table.left(table.size() - 5) + QStringLiteral("_Master");
    QStringList depots = alsoLock;
    // The ids were formatted from integers, so the joined list puts only digits and commas into
    // the statement.
    QSqlQuery q = c.query(QStringLiteral("SELECT DISTINCT b.%1 FROM %2 a INNER JOIN %3 b ON a.ListNO = b.ListNO WHERE a.ID IN (%4)")
                              .arg(batchDepotColumn(source), table, master, ids.join(QLatin1Char(','))));
    while (q.next())
        depots << q.value(0).toString();
    LockDepots(c, depots);
    QStringList gins;
    for (const QString& id : std::as_const(ids))
        gins << QString::number(batchId(source, id.toLongLong()));
    const QVariant n = c.scalar(QStringLiteral("SELECT COUNT(*) FROM GoodsOutAll_Detail WHERE GIN_ID IN (%1)").arg(gins.join(QLatin1Char(','))));
    return n.toLongLong() > 0 ? kBatchChargedMessage : QString();
}

namespace {

// Fifteen significant digits hide the binary residue of summed doubles: 0.1 + 0.2 reads 0.3, and
// 12.50 reads 12.5.
QString numberText(double v)
{
    return QString::number(v, 'g', 15);
}

QStringList sizeColumns(core::TDM& dm)
{
    QStringList out;
    for (const auto& s : core::SizeList(dm))
        out << s.first;
    return out;
}

// Reads the batches in one query, with the size columns appended after the five fixed ones. A
// batch id the view does not return has no entry in the result, which TakenBatchRefusal takes as
// gone.
StoredBatches readBatches(core::TDM& dm, const QList<qint64>& gins)
{
    StoredBatches out;
    if (gins.isEmpty())
        return out;
    QStringList list;
    for (qint64 g : gins)
        list << QString::number(g);
    const QStringList sizes = sizeColumns(dm);
    QString columns;
    for (const QString& s : sizes)
        columns += QStringLiteral(", ") + s;
    QSqlQuery q = dm.conn().query(QStringLiteral("SELECT GIN_ID, GoodsNO, DepotNO, Qty, Create_Date%1 FROM V_GoodsInAll WHERE GIN_ID IN (%2)")
                                      .arg(columns, list.join(QLatin1Char(','))));
    while (q.next()) {
        StoredBatch b { q.value(1).toInt(), q.value(2).toString().trimmed(), q.value(3).toDouble(), q.value(4).toDateTime().date(), {} };
        // The sizes start at column 5 and keep the order of sizeColumns, so index k means the same
        // size in a batch and in its charges. A NULL size reads as 0.
        for (int k = 0; k < sizes.size(); ++k)
            b.sizes << q.value(5 + k).toDouble();
        out.insert(q.value(0).toLongLong(), b);
    }
    return out;
}

// A bill charging a batch: its number, what it did with the batch in the
// clerk's words, and its day.
struct ChargingBill {
    QString billNO;
    QString action;
    QDate day;
};

// The bills charging each of the batches gins (a comma list), sorted by
// number: one query for every batch the step weighs.
QHash<qint64, QList<ChargingBill>> chargingBills(db::Connection& c, const QString& gins)
{
    QHash<qint64, QList<ChargingBill>> out;
    // A charge carries only its ListNO, so all four kinds of master are outer-joined and the first
    // with a BillNO tells the kind of bill. DISTINCT folds several charge lines of one bill on one
    // batch into one row.
    QSqlQuery b = c.query(QStringLiteral("SELECT DISTINCT c.GIN_ID, c.ListNO, o.BillNO, o.BillType, o.Create_Date, m.BillNO, m.Create_Date,"
                                         " t.BillNO, t.Create_Date, k.BillNO, k.Create_Date FROM GoodsOutAll_Detail c"
                                         " LEFT OUTER JOIN GoodsOut_Master o ON o.ListNO = c.ListNO"
                                         " LEFT OUTER JOIN GoodsMove_Master m ON m.ListNO = c.ListNO"
                                         " LEFT OUTER JOIN GoodsOutTW_Master t ON t.ListNO = c.ListNO"
                                         " LEFT OUTER JOIN GoodsCheck_Master k ON k.ListNO = c.ListNO"
                                         " WHERE c.GIN_ID IN (%1)")
                              .arg(gins));
    while (b.next()) {
        ChargingBill bill;
        if (!b.value(2).isNull()) {
            bill.billNO = b.value(2).toString();
            // The clerk's word follows BillType; a NULL type reads as 0 and takes the default
            // wording.
            switch (b.value(3).toInt()) {
            case 3:
                bill.action = QStringLiteral("退货出库");
                break;
            case 7:
                bill.action = QStringLiteral("销售出库");
                break;
            default:
                bill.action = QStringLiteral("领料出库");
                break;
            }
            bill.day = b.value(4).toDateTime().date();
        } else if (!b.value(5).isNull()) {
            bill = { b.value(5).toString(), QStringLiteral("调拨出库"), b.value(6).toDateTime().date() };
        } else if (!b.value(7).isNull()) {
            bill = { b.value(7).toString(), QStringLiteral("托外出库"), b.value(8).toDateTime().date() };
        } else if (!b.value(9).isNull()) {
            // A stock-taking's loss taken off the batch.
            bill = { b.value(9).toString(), QStringLiteral("盘亏"), b.value(10).toDateTime().date() };
        } else {
            // No master matched, so the ListNO stands in for the bill number. The day stays
            // invalid, which keeps this bill out of the date test in TakenBatchRefusal.
            bill = { b.value(1).toString(), QStringLiteral("出库"), {} };
        }
        out[b.value(0).toLongLong()] << bill;
    }
    for (QList<ChargingBill>& bills : out)
        std::sort(bills.begin(), bills.end(), [](const ChargingBill& a, const ChargingBill& b) { return a.billNO < b.billNO; });
    return out;
}

QString dayText(const QDate& d)
{
    return d.toString(QStringLiteral("yyyy-M-d"));
}

} // namespace

StoredBatches ReadStoredBatches(core::TDM& dm, BatchSource source, const QList<qint64>& lineIds)
{
    QList<qint64> gins;
    for (qint64 id : lineIds)
        if (id > 0)
            gins << batchId(source, id);
    return readBatches(dm, gins);
}

// Looks at charged batches only, in the order moved or gone, short in all, short in one size,
// dated too late, and returns at the first batch that fails.
QString TakenBatchRefusal(core::TDM& dm, const StoredBatches& before, bool unaudit)
{
    if (before.isEmpty())
        return {};
    // A hash has no fixed key order; sorting makes the refusal name the lowest failing batch id
    // each time.
    QList<qint64> gins = before.keys();
    std::sort(gins.begin(), gins.end());
    QStringList list;
    for (qint64 g : std::as_const(gins))
        list << QString::number(g);
    db::Connection& c = dm.conn();
    const auto& sizes = core::SizeList(dm);
    struct Charge {
        double qty = 0;
        QList<double> sizes;
    };
    QHash<qint64, Charge> charged;
    QString sums;
    for (const auto& s : sizes)
        sums += QStringLiteral(", SUM(%1)").arg(s.first);
    QSqlQuery q = c.query(QStringLiteral("SELECT GIN_ID, SUM(Qty)%1 FROM GoodsOutAll_Detail WHERE GIN_ID IN (%2) GROUP BY GIN_ID")
                              .arg(sums, list.join(QLatin1Char(','))));
    while (q.next()) {
        Charge ch { q.value(1).toDouble(), {} };
        for (int k = 0; k < sizes.size(); ++k)
            ch.sizes << q.value(2 + k).toDouble();
        charged.insert(q.value(0).toLongLong(), ch);
    }
    if (charged.isEmpty())
        return {};
    // An unaudit leaves this empty, so each charged batch counts as gone without another read.
    const StoredBatches after = unaudit ? StoredBatches() : readBatches(dm, charged.keys());
    // Allows for rounding in summed doubles, in proportion to the charge but at least 1e-9: a
    // charge of 5000 may exceed what is held by 0.000005.
    const auto beyond = [](double charge, double held) { return charge > held + 1e-9 * std::max(1.0, std::abs(charge)); };
    // The bills charging the batches, read once when the first is needed.
    std::optional<QHash<qint64, QList<ChargingBill>>> billsOf;
    for (qint64 gin : std::as_const(gins)) {
        const auto charge = charged.constFind(gin);
        if (charge == charged.cend())
            continue;
        const StoredBatch& was = before[gin];
        const auto now = after.constFind(gin);
        const bool moved = now == after.cend() || now->goodsNO != was.goodsNO || now->depotNO != was.depotNO;
        // A batch only raised, or kept as it was, takes nothing away, even
        // one charged beyond it before (the stock test off); likewise each
        // of its sizes.
        const bool short_ = !moved && now->qty < was.qty && beyond(charge->qty, now->qty);
        int shortSize = -1;
        // Catches a shift between sizes that leaves the total alone: sizes 6 and 4 changed to 4
        // and 6, with 5 charged on the first, fail because 4 is less than 6 and 5 is more than 4.
        for (int k = 0; !moved && !short_ && shortSize < 0 && k < sizes.size(); ++k) {
            const double held = now->sizes.value(k), had = was.sizes.value(k), taken = charge->sizes.value(k);
            if (held < had && beyond(taken, held))
                shortSize = k;
        }
        QList<ChargingBill> bills;
        // The bills are needed only for the wording of a refusal or for a batch whose day went
        // later; other batches cost no query.
        if (moved || short_ || shortSize >= 0 || (now != after.cend() && now->day > was.day)) {
            if (!billsOf)
                billsOf = chargingBills(c, list.join(QLatin1Char(',')));
            bills = billsOf->value(gin);
        }
        // A batch moved to a later day leaves every bill of the days it
        // passed without it (a spread takes batches up to its bill's day
        // only); one already later than a bill was so before.
        const ChargingBill* passed = nullptr;
        // Picks the earliest bill passed. A batch moved from day 3 to day 10 with bills on days 5
        // and 8 names the one of day 5; a bill on day 10 itself is no obstacle.
        if (!moved && !short_ && shortSize < 0) {
            for (const ChargingBill& b : bills)
                if (b.day.isValid() && was.day.isValid() && b.day >= was.day && b.day < now->day && (!passed || b.day < passed->day))
                    passed = &b;
            if (!passed)
                continue;
        }
        // The material's words, and the first bill charging the batch.
        const auto goods = c.rows(QStringLiteral("SELECT GoodsNO_BM, GoodsName FROM Goods WHERE GoodsNO = :g"),
                                  { { QStringLiteral("g"), was.goodsNO } });
        const QString code = goods.empty() ? QString() : ColumnValue(goods.front(), QStringLiteral("GoodsNO_BM")).toString();
        const QString name = goods.empty() ? QString() : ColumnValue(goods.front(), QStringLiteral("GoodsName")).toString();
        const QString material = QStringLiteral("物料“%1(%2)”").arg(name, code);
        if (passed)
            return material + QStringLiteral("已被单据“") + passed->billNO + QStringLiteral("”于") + dayText(passed->day) + passed->action
                   + QStringLiteral("，日期不能晚于") + dayText(passed->day) + QStringLiteral("，不可修改此单据的日期！");
        const ChargingBill first = bills.value(0);
        const QString bill = QStringLiteral("“") + first.billNO + QStringLiteral("”") + (bills.size() > 1 ? QStringLiteral("等") : QString());
        // Tested before moved, because an unaudit makes moved true as well and needs its own
        // wording.
        if (unaudit)
            return material + QStringLiteral("的盘点盈余已被单据") + bill + first.action + QStringLiteral("，不可反审此单据！");
        if (moved)
            return material + QStringLiteral("已被单据") + bill + first.action + QStringLiteral("，不可修改此条记录的物料或仓库！");
        if (short_)
            return material + QStringLiteral("已被单据") + bill + first.action + numberText(charge->qty) + QStringLiteral("，数量不能少于")
                   + numberText(charge->qty) + QStringLiteral("，不可修改此条记录！");
        // Only a short size is left here, so shortSize is a valid index.
        const double taken = charge->sizes.value(shortSize);
        return material + QStringLiteral("的尺码[%1]").arg(sizes.at(shortSize).second) + QStringLiteral("已被单据") + bill + first.action
               + numberText(taken) + QStringLiteral("，数量不能少于") + numberText(taken) + QStringLiteral("，不可修改此条记录！");
    }
    return {};
}

// The lambdas keep a pointer to dm, so it has to outlive the guard. headerDepots is called anew at
// each check and so gives the depots the header names at that moment.
framework::TfrmBase2::UseGuard BatchUseGuard(core::TDM& dm, BatchSource source, std::function<QStringList()> headerDepots)
{
    framework::TfrmBase2::UseGuard g;
    g.table = lineTable(source);
    core::TDM* d = &dm;
    g.refusal = [d, source, headerDepots](const QList<qint64>& ids, bool) {
        return ChargedBatchRefusal(*d, source, ids, headerDepots ? headerDepots() : QStringList());
    };
    g.watch = [d, source, headerDepots](const QList<qint64>& ids) -> std::function<QString()> {
        // The depots the batches are in as stored and those the header
        // names now, in one order: an outgoing save against any of them
        // charges its batches under the same lock.
        StoredBatches before = ReadStoredBatches(*d, source, ids);
        QStringList depots = headerDepots ? headerDepots() : QStringList();
        for (const StoredBatch& b : std::as_const(before))
            depots << b.depotNO;
        LockDepots(d->conn(), depots);
        // None of the lines is a stored batch, so there is nothing to weigh after the writes and
        // the empty function says so.
        if (before.isEmpty())
            return {};
        // The earlier state moves into the returned function, which the caller runs after its
        // writes to compare the two.
        return [d, before = std::move(before)] { return TakenBatchRefusal(*d, before); };
    };
    return g;
}

} // namespace materials
