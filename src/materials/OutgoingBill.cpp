#include "materials/OutgoingBill.h"

#include "core/Keys.h"
#include "core/StockChecks.h"

namespace materials {

void LockDepot(db::Connection& c, const QString& depotNO)
{
    // PostgreSQL: the depot's row, so only saves against this depot queue.
    // SQLite has one writer at a time: a write makes this transaction the
    // writer until it ends, and a second one waits at its own write.
    if (c.dialect().isPostgres())
        c.query(QStringLiteral("SELECT DepotNO FROM Depot WHERE DepotNO = :d FOR UPDATE"), { { QStringLiteral("d"), depotNO } });
    else
        c.exec(QStringLiteral("UPDATE Depot SET DepotNO = DepotNO WHERE DepotNO = :d"), { { QStringLiteral("d"), depotNO } });
}

TfrmOutgoingBill::TfrmOutgoingBill(core::TDM& dm, OutgoingKind kind, const QString& caption, int moduleNo, QObject* parent)
    : framework::TfrmBase2(dm, caption, moduleNo, parent), m_member(outgoingMember(kind))
{
    ADODetail2.setName(QStringLiteral("ADODetail2"));
}

QString TfrmOutgoingBill::depotNO() const
{
    return AdoMaster.asString(m_member.depotField);
}

QDate TfrmOutgoingBill::billDate() const
{
    const QDateTime d = AdoMaster.asDateTime(QStringLiteral("Create_Date"));
    return d.isValid() ? d.date() : dm().clk().today();
}

bool TfrmOutgoingBill::useSizes() const
{
    return AdoMaster.asBool(QStringLiteral("IsUseSize"));
}

QString TfrmOutgoingBill::StockRefusal() const
{
    return QStringLiteral("物料“%1(%2)”的库存数量不足，当前可用库存为：%3，请修改出库数量！")
        .arg(AdoItem.asString(QStringLiteral("GoodsName")), AdoItem.asString(QStringLiteral("GoodsNO_BM")))
        .arg(AdoItem.asFloat(QStringLiteral("StockQty")));
}

void TfrmOutgoingBill::writeBill()
{
    framework::TfrmBase2::writeBill();
    WriteBatchCharges(dm(), m_member.lineTable, currentListNO(), ADODetail2);
}

void TfrmOutgoingBill::bbSaveClick()
{
    Q_EMIT focusLines();
    if (AdoItem.state() != db::DatasetState::Browse)
        AdoItem.post();
    if (!CheckBill())
        return;
    core::TDM& dm = this->dm();
    const QString listNO = currentListNO();
    const QString number = billKeyValue();
    QString refusal;
    ++m_holdReload;
    try {
        db::Transaction t(dm.conn());
        LockDepot(dm.conn(), depotNO());
        if (core::CheckUniqueValue(dm, number, listNO)) {
            refusal = QStringLiteral("单据编号必须唯一，不能重复使用编号 \"%1\" 。\n请修改后再进行保存操作。").arg(number);
        } else if (dm.sys.isCheckGStockQty && !core::CheckGoodsStock(dm, AdoItem, depotNO(), listNO, true)) {
            refusal = StockRefusal();
        } else {
            NewChargeDataset(dm, ADODetail2);
            AllocateStockBatches(dm, m_member, AdoItem, ADODetail2, listNO, depotNO(), billDate(), useSizes());
            writeBill();
            t.commit();
        }
    } catch (...) {
        --m_holdReload;
        if (AdoMaster.active() && AdoMaster.state() == db::DatasetState::Browse && AdoMaster.hasPendingUpdates())
            AdoMaster.edit();
        UpdateBillButtons(editing());
        throw;
    }
    --m_holdReload;
    if (!refusal.isEmpty()) {
        // Shown once the transaction (and the depot lock) has ended.
        dm.prompt().warn(refusal);
        if (AdoMaster.active() && AdoMaster.state() == db::DatasetState::Browse && AdoMaster.hasPendingUpdates())
            AdoMaster.edit();
        UpdateBillButtons(editing());
        return;
    }
    ADODetail2.close();
    LoadBillDetail();
    UpdateBillButtons(editing());
}

} // namespace materials
