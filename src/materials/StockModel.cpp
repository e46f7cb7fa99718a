#include "materials/StockModel.h"

#include "materials/MaterialBill.h"
#include "materials/OutgoingBill.h"

#include <QSqlQuery>

#include <algorithm>
#include <cmath>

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
    return kGoodsInBatchOffset;
}

qint64 batchId(BatchSource source, qint64 lineId)
{
    return lineId + batchOffset(source);
}

bool IsBatchCharged(core::TDM& dm, BatchSource source, qint64 lineId)
{
    const QVariant n = dm.conn().scalar(QStringLiteral("SELECT COUNT(*) AS Num FROM GoodsOutAll_Detail WHERE GIN_ID = :g"),
                                        { { QStringLiteral("g"), batchId(source, lineId) } });
    return n.toLongLong() > 0;
}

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
    const QString master = table.left(table.size() - 5) + QStringLiteral("_Master");
    QStringList depots = alsoLock;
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

QString numberText(double v)
{
    return QString::number(v, 'g', 15);
}

StoredBatches readBatches(core::TDM& dm, const QList<qint64>& gins)
{
    StoredBatches out;
    if (gins.isEmpty())
        return out;
    QStringList list;
    for (qint64 g : gins)
        list << QString::number(g);
    QSqlQuery q = dm.conn().query(
        QStringLiteral("SELECT GIN_ID, GoodsNO, DepotNO, Qty FROM V_GoodsInAll WHERE GIN_ID IN (%1)").arg(list.join(QLatin1Char(','))));
    while (q.next())
        out.insert(q.value(0).toLongLong(), StoredBatch { q.value(1).toInt(), q.value(2).toString().trimmed(), q.value(3).toDouble() });
    return out;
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

QString TakenBatchRefusal(core::TDM& dm, const StoredBatches& before, bool unaudit)
{
    if (before.isEmpty())
        return {};
    QList<qint64> gins = before.keys();
    std::sort(gins.begin(), gins.end());
    QStringList list;
    for (qint64 g : std::as_const(gins))
        list << QString::number(g);
    db::Connection& c = dm.conn();
    struct Charge {
        double qty = 0;
        int rows = 0;
    };
    QHash<qint64, Charge> charged;
    QSqlQuery q = c.query(QStringLiteral("SELECT GIN_ID, SUM(Qty), COUNT(*) FROM GoodsOutAll_Detail WHERE GIN_ID IN (%1) GROUP BY GIN_ID")
                              .arg(list.join(QLatin1Char(','))));
    while (q.next())
        charged.insert(q.value(0).toLongLong(), Charge { q.value(1).toDouble(), q.value(2).toInt() });
    if (charged.isEmpty())
        return {};
    const StoredBatches after = unaudit ? StoredBatches() : readBatches(dm, charged.keys());
    for (qint64 gin : std::as_const(gins)) {
        const auto charge = charged.constFind(gin);
        if (charge == charged.cend())
            continue;
        const StoredBatch& was = before[gin];
        const auto now = after.constFind(gin);
        const bool moved = now == after.cend() || now->goodsNO != was.goodsNO || now->depotNO != was.depotNO;
        // A batch only raised, or kept as it was, takes nothing away, even
        // one charged beyond it before (the stock test off).
        if (!moved && !(now->qty < was.qty))
            continue;
        if (!moved && !(charge->qty > now->qty + 1e-9 * std::max(1.0, std::abs(charge->qty))))
            continue;
        // The material's words, and the first bill charging the batch.
        const auto goods = c.rows(QStringLiteral("SELECT GoodsNO_BM, GoodsName FROM Goods WHERE GoodsNO = :g"),
                                  { { QStringLiteral("g"), was.goodsNO } });
        const QString code = goods.empty() ? QString() : ColumnValue(goods.front(), QStringLiteral("GoodsNO_BM")).toString();
        const QString name = goods.empty() ? QString() : ColumnValue(goods.front(), QStringLiteral("GoodsName")).toString();
        QStringList bills;
        QSqlQuery b = c.query(QStringLiteral("SELECT DISTINCT COALESCE(o.BillNO, m.BillNO, t.BillNO, c.ListNO) FROM GoodsOutAll_Detail c"
                                             " LEFT OUTER JOIN GoodsOut_Master o ON o.ListNO = c.ListNO"
                                             " LEFT OUTER JOIN GoodsMove_Master m ON m.ListNO = c.ListNO"
                                             " LEFT OUTER JOIN GoodsOutTW_Master t ON t.ListNO = c.ListNO"
                                             " WHERE c.GIN_ID = :g"),
                              { { QStringLiteral("g"), gin } });
        while (b.next())
            bills << b.value(0).toString();
        bills.sort();
        const QString bill = QStringLiteral("“") + bills.value(0) + QStringLiteral("”") + (bills.size() > 1 ? QStringLiteral("等") : QString());
        const QString material = QStringLiteral("物料“%1(%2)”").arg(name, code);
        if (unaudit)
            return material + QStringLiteral("的盘点盈余已被单据") + bill + QStringLiteral("领料出库，不可反审此单据！");
        if (moved)
            return material + QStringLiteral("已被单据") + bill + QStringLiteral("领料出库，不可修改此条记录的物料或仓库！");
        return material + QStringLiteral("已被单据") + bill + QStringLiteral("领料出库") + numberText(charge->qty)
               + QStringLiteral("，数量不能少于") + numberText(charge->qty) + QStringLiteral("，不可修改此条记录！");
    }
    return {};
}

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
        if (before.isEmpty())
            return {};
        return [d, before = std::move(before)] { return TakenBatchRefusal(*d, before); };
    };
    return g;
}

} // namespace materials
