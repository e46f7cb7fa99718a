#pragma once
// TfrmGoodsReIN "厂商退货管理" (1002, GoodsOut_Master kind 3, "TH"): materials
// of one depot sent back to a supplier. Lines are typed (a typed material
// proposes the depot's whole stock of it) or picked from purchase receipt
// lines with TfrmGetDataGIn (bbSelect "选取采购入库单...", Ctrl+O, while the
// bill is edited); a picked line keeps the purchase-order line of its
// receipt in spID, which the purchase side counts as returned. With
// isMustUseGIN only price, quantity, order, product and remark of a line can
// be changed, so lines come from picked receipt lines only.
//
// The save is the outgoing save: the header checks in the order supplier,
// 收款方式, 退货仓库, then every line (material, quantity above 0, sizes),
// the stock test under the depot lock (isCheckGStockQty), the batch charges
// (only lines whose WhereSQL is empty or "Settle" are spread; a spread line
// is marked "Settle"), all in one transaction. The depot is fixed while the
// bill has lines; audit and un-audit are refused under the stock-taking
// lock; deleting the bill deletes its charges.
//
// TfrmGoodsSale (GoodsSale.h) is this window with a customer in place of the
// supplier, no picker, no column lock and no order and product columns.
//
// TfrmGetDataGIn "选取采购入库明细": the lines of purchase receipts (kind 1)
// that came from a purchase order, in the return's depot, audited or not,
// however much of them was returned already. No rows until 查询. Only the
// tick, Qty (what goes back) and its sizes are typed into.

#include "framework/GetBase1.h"
#include "materials/OutgoingBill.h"

namespace materials {

class TfrmGetDataGIn : public framework::TfrmGetBase1 {
    Q_OBJECT
public:
    explicit TfrmGetDataGIn(core::TDM& dm, QObject* parent = nullptr);
    QString DepotNO;
    void FormShow() override;
    void bbFindExecute() override;
    QString BuildQuery();
};

class TfrmGoodsReIN : public TfrmOutgoingBill {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 1002;
    explicit TfrmGoodsReIN(core::TDM& dm, QObject* parent = nullptr);

    void open();

    QList<framework::ToolItem> toolItems() const override;
    void FormShow() override;
    void AdoItemAfterOpen() override;
    void bbAddListClick() override;

    // "选取采购入库单..." (Ctrl+O): receipt lines of the bill's depot.
    virtual void bbSelectExecute();
    // The button of the supplier (customer) edit: the finder over all of them.
    virtual void PartnerButtonClick();

    // The entries of the lookup list "收款方式".
    QStringList PayTypes;

protected:
    TfrmGoodsReIN(core::TDM& dm, OutgoingKind kind, const QString& caption, int moduleNo, const QString& prefix,
                  QObject* parent);
    bool CheckBill() override;
    QString StockRefusal() const override;
    bool isReturn() const { return member().kind == OutgoingKind::ReturnToSupplier; }
    // A return line picked from a receipt line keeps the material of the
    // purchase line that receipt line was received on (spID).
    QList<framework::SourceModel> pickedMaterials() const override;

private:
    void buildHeader();
    // The supplier (customer) typed into the header: the one found, or 0 and
    // an empty name.
    void findPartner();
    void takePartner(int number, const QString& name);
};

} // namespace materials
