#pragma once
// Material requirement: audited production lines (Make_Item) and the bill
// of materials chosen for each become requirement lines.
//
//   p_MaterielRequirement (@strOrder: comma list of Make_Item ids, "0" for
//     none): per production line with a bill of materials (BOM_ListNO), one
//     row per BOM line in OrderNO order. Usage per pair B_Qty = the line's
//     Qty, or 1 / Qty when Sign (inverted) is set (0 for 0); Qty = P_Qty ×
//     B_Qty; a line marked IsSize gives each size the production quantity of
//     that size × that size's usage (inverted alike), other lines no sizes.
//     SaleOrder = the production order's BillNO, Color = CaiJiao, MakeID.
//   Views: V_MaterielRequirement (finder of the requirement bills),
//     V_StockPlanning (finder of purchase orders and issue plans),
//     V_InPlanning (open quantity of unclosed purchase lines, ListNO = the
//     purchase order), V_OutPlanning (quota still to issue of unclosed
//     requirement lines linked into a purchase order, ListNO = that order).
//     Issue plans count in neither of the last two.
//
//   TfrmGetData3 "选取指令数据": audited production lines not yet taken,
//     joined to the bills of materials by the match switches (a line shows
//     once per matching bill). Ticking copies an audited match into
//     BOM_ListNO/BOM_BillNO, unticking clears them; a line is taken with one
//     bill only (ticking a second row of it unticks the first). ChooseBOM
//     (the "挑选BOM" cell) picks any bill of the row's type and ticks it.
//
//   TfrmMaterielRequirement "物料需求分析" (901, "XQ"): the pick writes the
//     chosen BOM_ListNO of the picked lines at once and runs the procedure;
//     its rows replace the unsaved lines, after the clerk agreed to drop
//     them. A pick whose ticked lines all lack a bill of materials changes
//     nothing and names them. The save marks the production lines
//     taken (isMR, sOrderID kept whole, MaterielRequirement_Detail) with the
//     lines and header in one transaction; a bill saved without lines frees
//     its production lines. Cancel puts back the BOM_ListNO values the picks
//     replaced. Delete frees the bill's production lines; a line or bill that
//     a purchase order took cannot be deleted.

#include "framework/GetBase1.h"
#include "materials/MaterialBill.h"

#include <QMap>

namespace db {
class Dialect;
class ProcedureRegistry;
class SchemaRegistry;
}

namespace materials {

void registerPlanningViews(db::SchemaRegistry& reg);
void registerPlanningProcedures(db::ProcedureRegistry& reg);

inline const QString RequirementBillType = QStringLiteral("订单物料需求");

// Round to decimals, halves to the even neighbour.
double RoundHalfEven(double v, int decimals);

// The note of a planning row: the bill's Memo (alias b) and the line's Memo1
// (alias a) joined by "." when both are non-empty, as Memo1.
QString PlanningMemoColumn(const db::Dialect& dl);
// The planning pickers' date boxes (cbDate, edFrom, edTo): today less the
// order-picker span to today, ticked.
void SetPickerDates(framework::TfrmGetBase1& picker);
// " AND (expr BETWEEN from 00:00:00 AND to 23:59:59)" while cbDate is ticked.
QString PickerDateCondition(const framework::TfrmGetBase1& picker, const QString& expr);

// A ticked production line without a bill of materials, as the clerk is
// told of it ("指令单号SC-1：A100 女鞋 黑 客户甲，10双"), and the message of a
// pick in which none of the ticked lines carries one.
QString LineWithoutBOM(const db::Dataset& row);
QString NoBOMPicked(const QStringList& lines);

class TfrmGetData3 : public framework::TfrmGetBase1 {
    Q_OBJECT
public:
    explicit TfrmGetData3(core::TDM& dm, QObject* parent = nullptr);
    void FormShow() override;
    void bbFindExecute() override;
    QString BuildQuery();
    // The "挑选BOM" cell of a row (1-based): the BOM picker with the row's
    // type; OK ticks the row with the chosen bill. True when taken.
    bool ChooseBOM(int recNo);

private:
    bool m_rules = false;   // a tick rule is writing
    int m_untickFor = 0;    // the row just ticked, until it is posted
    void tickChanged();
    void untickOthers(int recNo);
};

class TfrmMaterielRequirement : public TfrmMaterialBill {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 901;
    explicit TfrmMaterielRequirement(core::TDM& dm, QObject* parent = nullptr);
    void open();

    // The production lines the unsaved lines stand on ("0": a pick without
    // a bill of materials); emptied by save and cancel.
    QString PickedMakeIDs;

    QList<framework::ToolItem> toolItems() const override;
    void UpdateBillButtons(bool editing) override;
    void AdoItemAfterOpen() override;
    void bbAddListClick() override;
    void bbSaveClick() override;
    void bbCancelClick() override;
    void bbAlldelClick() override;
    // Planning bills move no stock: no stock-taking lock on audit and un-audit.
    void bbCheckupClick() override;
    void bbReCheckupClick() override;
    // Moves no stock: no stock-taking lock.
    QStringList stockDepotFields() const override { return {}; }
    // A line stored without its material (before saves refused one) is not audited.
    QString auditRefusal(bool audit) override;
    // The bill by the 指令单号 its header shows: the window shows no bill number.
    QString billInAuditQuestion() const override;
    // "选取生产计划、BOM表..." (Ctrl+O).
    virtual void bbSelectExecute();
    // The pick as it takes the picker's ticked rows (the dialog already run,
    // the unsaved lines agreed to go): the expanded lines replace them.
    void TakePick(db::Dataset& picked);

protected:
    QString ListTail() const override;
    // Takes the lock of the production lines this save takes, which their
    // own window's guard takes before it lets one go or change.
    QString takeOpenQuantities() override;

private:
    // The chosen bills of materials onto their production lines (the last
    // choice of a line counts), keeping what they replace for a cancel.
    void writeChosenBOMs(const QList<QPair<int, QString>>& boms);
    struct DetailRow {
        int makeID;
        QString saleOrder, productNO, color;
        double qty;
    };
    QList<DetailRow> m_details;            // production lines of the unsaved pick(s)
    QMap<int, QVariant> m_replacedBOM;     // Make_Item id -> BOM_ListNO before this edit's picks
    void forgetPick();
    void writeRequirement();
};

} // namespace materials
