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
    : TfrmMaterialBill(dm, caption, moduleNo, parent), m_member(outgoingMember(kind))
{
    ADODetail2.setName(QStringLiteral("ADODetail2"));
    DepotField = m_member.depotField;
}

QString TfrmOutgoingBill::depotNO() const
{
    return AdoMaster.asString(m_member.depotField);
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
    TfrmMaterialBill::writeBill();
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
    const QString depot = depotNO();
    // Under the save lock: the depot, then the stock as saved now by every
    // workstation; a refusal is shown once the transaction has ended.
    const auto stockTest = [&]() -> QString {
        LockDepot(dm.conn(), depot);
        if (dm.sys.isCheckGStockQty && !core::CheckGoodsStock(dm, AdoItem, depot, listNO, true))
            return StockRefusal();
        return {};
    };
    const auto write = [&] {
        NewChargeDataset(dm, ADODetail2);
        AllocateStockBatches(dm, m_member, AdoItem, ADODetail2, listNO, depot, billDate(), useSizes());
        AllocateLinkRows();
        writeBill();
    };
    if (!saveUnique(write, {}, stockTest)) {
        UpdateBillButtons(editing());
        return;
    }
    ADODetail2.close();
    LoadBillDetail();
    UpdateBillButtons(editing());
}

void TfrmOutgoingBill::bbAlldelClick()
{
    if (AdoMaster.active() && !AdoMaster.isEmpty())
        qryShare << QStringLiteral("DELETE FROM GoodsOutAll_Detail WHERE ListNO=") + db::quoted(currentListNO());
    TfrmMaterialBill::bbAlldelClick();
}

} // namespace materials
