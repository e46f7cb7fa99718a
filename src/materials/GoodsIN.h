#pragma once
// The incoming material documents (GoodsIN_Master / GoodsIN_Item), every
// line a stock batch (GIN_ID = ID + 1000000):
//
//   TfrmGoodsIN "物料入库管理" (1001, kind 1, "RK"): supplier deliveries,
//     lines typed or taken from open purchase-order lines (spID); a line on
//     a purchase line is measured against its price and open quantity when
//     the purchase line asks for it - inside the save's transaction with the
//     purchase lines locked, counting the bill's other lines on the same
//     purchase line as they stand in the form;
//   TfrmGoodsReOut "车间退料管理" (1004, kind 5, "TL"): material a workshop
//     hands back (department required, no supplier, no purchase link);
//   TfrmGoodsMachining "材料外加工" (1005, kind 6, "JG"): material an
//     outside firm took (Qty1 at the cost price Price) and handed back (Qty,
//     machining price JGPrice); 加工方式 from its lookup list.
//
// Audit sets the lines' settlement price FactPrice := Price (not on a bill
// already settled with the supplier) and each material's Goods.CostPrice to
// its last line priced above 0; un-audit reverts nothing. A line, or the
// whole bill, whose batch an outgoing document has charged cannot be deleted.

#include "core/Prompter.h"
#include "materials/MaterialBill.h"

namespace materials {

// TfrmChooseDlg2 "计量单位转换": a quantity typed in the auxiliary unit.
// Qty = Piece × Rate and PiecePrice = CostPrice × Rate, Rate > 0 (a rate
// not above 0 counts as 1). Each setter is a typed box and sets the others.
class TfrmChooseDlg2 : public core::DialogForm {
public:
    TfrmChooseDlg2(core::TDM& dm, int goodsNO, const QString& typed);
    QString dialogKind() const override { return QStringLiteral("ChooseDlg2"); }
    QString caption() const override { return QStringLiteral("计量单位转换"); }

    core::TDM& dm() const { return m_dm; }
    bool valid = false;        // the typed text began with a number
    QString Unit;              // main unit
    double Qty = 0;
    double CostPrice = 0;
    double Rate = 0;
    QString PieceUnit;
    double Piece = 0;
    double PiecePrice = 0;
    QStringList pieceUnits;    // "SELECT DISTINCT Unit1 FROM Goods"

    void setQty(double v);
    void setPiece(double v);
    void setRate(double v);
    void setCostPrice(double v);
    void setPiecePrice(double v);
    // What the line takes on "确定": e.g. "12箱".
    QString pieceText() const;

private:
    core::TDM& m_dm;
};

class TfrmGoodsIN : public TfrmMaterialBill {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 1001;
    explicit TfrmGoodsIN(core::TDM& dm, QObject* parent = nullptr);

    void open();

    QList<framework::ToolItem> toolItems() const override;
    void FormShow() override;
    void AdoItemAfterOpen() override;
    void bbAddListClick() override;
    void bbSaveClick() override;
    void bbAlldelClick() override;
    void bbPrintClick() override;
    // "选取采购订单..." (Ctrl+O): open purchase-order lines.
    virtual void bbSelectExecute();
    // The finder buttons of the supplier and the paint shop.
    virtual void ProviderButtonClick(bool paintShop = false);

    QStringList PayTypes, Consignees, Departments, Receivers, Processings;

    // The purchase control of the bill's lines, as the save runs it (inside
    // its transaction): a refusal text, empty when every line passes.
    QString PurchaseControl();

protected:
    // The purchase control is the step of the save that takes from open
    // quantities (the purchase lines), inside its lock.
    // A line picked from a purchase line keeps its material first.
    QString takeOpenQuantities() override;
    QList<framework::SourceModel> pickedMaterials() const override;
    enum class Kind { Receipt = 1, WorkshopReturn = 5, Machining = 6 };
    TfrmGoodsIN(core::TDM& dm, Kind kind, const QString& caption, int moduleNo, const QString& prefix,
                QObject* parent = nullptr);
    Kind m_kind;
    QStringList AuditStatements() const override;
    // Header and line checks before the save; false: refused (message shown).
    virtual bool CheckBill();
    void takeMaterial(bool found, int goodsNO, const QString& code, const QString& name, const QString& unit,
                      double costPrice) override;

private:
    void buildHeader();
    void declareLines();
    void pieceTextTyped();
    void findProvider(bool paintShop);
    void takeProvider(bool paintShop, int number, const QString& name);
};

class TfrmGoodsReOut : public TfrmGoodsIN {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 1004;
    explicit TfrmGoodsReOut(core::TDM& dm, QObject* parent = nullptr);
};

class TfrmGoodsMachining : public TfrmGoodsIN {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 1005;
    explicit TfrmGoodsMachining(core::TDM& dm, QObject* parent = nullptr);
};

} // namespace materials
