#include "materials/StockModel.h"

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

} // namespace materials
