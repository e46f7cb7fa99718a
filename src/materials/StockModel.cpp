#include "materials/StockModel.h"

#include "materials/OutgoingBill.h"

#include <QSqlQuery>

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

framework::TfrmBase2::UseGuard BatchUseGuard(core::TDM& dm, BatchSource source, std::function<QStringList()> alsoLock)
{
    framework::TfrmBase2::UseGuard g;
    g.table = lineTable(source);
    core::TDM* d = &dm;
    g.refusal = [d, source, alsoLock](const QList<qint64>& ids, bool) {
        return ChargedBatchRefusal(*d, source, ids, alsoLock ? alsoLock() : QStringList());
    };
    return g;
}

} // namespace materials
