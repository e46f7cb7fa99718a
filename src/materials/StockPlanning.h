#pragma once
// Purchase orders and issue plans: documents of StockPlanning_Master /
// StockPlanning_Item drawn from audited requirement lines.
//
//   TfrmStockPlanning "采购订单管理" (904, "CG", '采购订单'): picks
//     requirement lines no purchase order took (TfrmGetData4); consecutive
//     rows of one material merge into one line (starting with the bill's
//     last line), each order and product number once; Qty := MRQty rounded
//     to QtyPoint_G, halves to even; the supplier of the first row. 扣库存量
//     sets stock (KCQty), on order elsewhere (InPQty) and awaiting issue
//     (OutPQty) per line, Qty := MRQty - (KCQty + InPQty - OutPQty) when above
//     0, else empty. Browsed bills show lines with Qty > 0 only.
//     "采购_尺码" 0: no size total, no size check, "_包装" report.
//   TfrmOutPlanning "领料计划单" (905, "LJ", '领料计划'): the same on
//     OutPlanning_Detail with TfrmGetData2; merges by material and product,
//     sums P_Qty; Qty 0 is refused.
//
// Every line has a DetailNO (a line typed by hand takes the next one when
// posted); the links (MRID) of this edit's pick are written with the bill,
// and the save drops the links of lines no longer in the bill, so their
// requirement lines are offered again. A line or bill with receipts cannot be
// deleted.

#include "framework/GetBase1.h"
#include "materials/MaterialBill.h"

namespace materials {

inline const QString PurchaseBillType = QStringLiteral("采购订单");
inline const QString IssuePlanBillType = QStringLiteral("领料计划");

// TfrmGetData4 "选取物料需求明细" (purchase) and TfrmGetData2 "选取订单物料需求"
// (issue plan): requirement lines of audited bills not yet linked by a
// document of that kind.
class TfrmGetRequirementLines : public framework::TfrmGetBase1 {
    Q_OBJECT
public:
    TfrmGetRequirementLines(core::TDM& dm, bool issuePlan, QObject* parent = nullptr);
    void FormShow() override;
    void bbFindExecute() override;
    QString BuildQuery();

private:
    bool m_plan;
};

class TfrmStockPlanning : public TfrmMaterialBill {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 904;
    explicit TfrmStockPlanning(core::TDM& dm, QObject* parent = nullptr);
    void open();

    QList<framework::ToolItem> toolItems() const override;
    void UpdateBillButtons(bool editing) override;
    void FormShow() override;
    void FormActivate() override;
    void AdoItemAfterOpen() override;
    void AdoItemBeforePost() override;
    void bbAddListClick() override;
    void bbSaveClick() override;
    void bbAlldelClick() override;
    // Planning bills move no stock: no stock-taking lock on audit and un-audit.
    void bbCheckupClick() override;
    void bbReCheckupClick() override;
    // Moves no stock: no stock-taking lock.
    QStringList stockDepotFields() const override { return {}; }
    void bbCancelClick() override;
    // The bill goes into editing with every line shown, also when the
    // browsed bill shows none (all covered by stock).
    void bbEditClick() override;
    // "选取物料需求明细..." (Ctrl+O).
    virtual void bbSelectExecute();
    // The pick as it takes the picker's ticked rows (the dialog already run,
    // the unsaved lines agreed to go): the lines are read again first.
    void TakePick(db::Dataset& picked);
    // "扣库存量" (Ctrl+K).
    void bbDeductStockExecute();
    // The supplier finder of the header.
    void ProviderButtonClick();

    // The workstation's "采购_尺码" (read on show).
    int PurchaseSizes = 1;

    // The deduction's figures of one material, leaving out listNO's own documents.
    static double StockQtyOf(core::TDM& dm, int goodsNO);
    static double OnOrderQtyOf(core::TDM& dm, int goodsNO, const QString& listNO);
    static double AwaitingIssueQtyOf(core::TDM& dm, int goodsNO, const QString& listNO);

protected:
    TfrmStockPlanning(core::TDM& dm, bool issuePlan, const QString& caption, int moduleNo, QObject* parent);
    QString ListTail() const override;
    // Takes the lock of the requirement lines this save links, which their
    // own window's guard takes before it lets one go.
    QString takeOpenQuantities() override;
    bool m_plan;
    QString linkTable() const;
    QString billTypeText() const { return m_plan ? IssuePlanBillType : PurchaseBillType; }

private:
    QList<QPair<int, qint64>> m_links;   // (DetailNO, MRID) of this edit's pick
    void applyBrowseFilter();
    // Whether the header takes the supplier the first picked requirement
    // line proposes: it fills an empty header; over another supplier the
    // clerk chose he is asked, and keeps his by default.
    bool proposedSupplierTaken(const db::Dataset& picked);
    int nextDetailNO() const;
    bool checkLines();
    void writePlanning();
    void recomputeQty(db::Dataset& ds);
};

class TfrmOutPlanning : public TfrmStockPlanning {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 905;
    explicit TfrmOutPlanning(core::TDM& dm, QObject* parent = nullptr);
};

} // namespace materials
