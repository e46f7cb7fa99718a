#pragma once
// TfrmOutgoingBill: the bill base of the five outgoing material windows
// (issue, return to supplier, sale, transfer, outside-processing issue). It
// replaces the base save by the outgoing save, which does in one transaction:
//
//   1. the window's own checks (CheckBill, before anything is locked);
//   2. the base's save lock and the uniqueness of the bill number
//      (TfrmBase2::saveUnique);
//   3. the lock of the issuing depot (LockDepot), which a second workstation
//      saving against the same depot waits for;
//   4. with isCheckGStockQty, the stock test of every line (core::CheckGoodsStock)
//      against the depot's stock as saved now (read under the lock): the refused
//      line's StockQty shows what is left; StockRefusal words the message;
//   5. the batch allocation (AllocateStockBatches);
//   6. the lines, the master and the batch charges (writeBill).
//
// A refusal or an error rolls everything back and the bill stays in editing.
// The derived window names its kind (constructor), its header fields
// (depotNO(), useSizes() read AdoMaster by default) and may override
// CheckBill and StockRefusal. Deleting a bill deletes its batch charges.

#include "materials/BatchAllocation.h"
#include "materials/MaterialBill.h"

namespace materials {

// Locks the depot's row for the rest of the running transaction: PostgreSQL
// row lock, SQLite the database's write lock. Must run inside a transaction.
void LockDepot(db::Connection& c, const QString& depotNO);

class TfrmOutgoingBill : public TfrmMaterialBill {
    Q_OBJECT
public:
    TfrmOutgoingBill(core::TDM& dm, OutgoingKind kind, const QString& caption, int moduleNo, QObject* parent = nullptr);

    const OutgoingMember& member() const { return m_member; }
    // The new batch rows of the last allocation (GoodsOutAll_Detail shape).
    db::Dataset ADODetail2;

    void bbSaveClick() override;
    void bbAlldelClick() override;

protected:
    virtual QString depotNO() const;     // AdoMaster's member.depotField
    virtual bool useSizes() const;       // AdoMaster's IsUseSize
    // The window's checks before the save; false: refused (message shown).
    virtual bool CheckBill() { return true; }
    // The message for a line (current in AdoItem) the stock cannot cover.
    virtual QString StockRefusal() const;
    // Inside the save's transaction, after the batch allocation and before
    // the bill is written: further link rows of the lines (the quotas).
    virtual void AllocateLinkRows() {}
    void writeBill() override;

private:
    OutgoingMember m_member;
};

} // namespace materials
