#pragma once
// 供应商对账管理 (TfrmPayoutCheck, module 1102): audited material-in bills
// reconciled with the suppliers. Pages: bills (settle a range, undo one),
// lines (settlement price, price copy over a range) and the statements of
// P_PayoutCheck, and with the paint-shop switch P_PayoutCheck_JHD (the
// supplier's receipts with their paint shop) and P_PayoutCheck_GYS (the paint
// shop's receipts at the painting price).
//
// The window opens with the columns of the bills and no rows; the first
// 查询 or 刷新 reads them.

#include "finance/Reconcile.h"

#include <QDate>

namespace finance {

struct PayoutFilter : ReconcileSpans {
    QString providerNOs;    // parsed integers joined by commas
    QString provider;       // name or search code
    QString billNO, payType;
    QString goodsNO;        // part of the material code
    QString goodsName;      // part of the name or search code
    QString goodsType;      // category name
};

// " AND ..." conditions on b = GoodsIN_Master and, for lines, a = GoodsIN_Item;
// party is the master's column the number list and the name apply to.
QString PayoutConditions(core::TDM& dm, const PayoutFilter& f, bool lines,
                         const QString& party = QStringLiteral("ProviderNO"));

class TfrmPayoutCheck : public TfrmReconcile {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 1102;
    static constexpr const char* PayTypeFilter = "cbPayType";
    static constexpr const char* ProviderNOFilter = "edProviderNO";
    static constexpr const char* ProviderFilter = "edProvider";
    static constexpr const char* BillNOFilter = "edBillNO";
    static constexpr const char* GoodsTypeFilter = "cbGoodsType";
    static constexpr const char* GoodsNOFilter = "edGoodsNO";
    static constexpr const char* GoodsNameFilter = "edGoodsName";

    explicit TfrmPayoutCheck(core::TDM& dm, QObject* parent = nullptr);

    db::Dataset AdoMaster;   // 1 bills
    db::Dataset AdoItem;     // 2 lines
    db::Dataset AdoItem2;    // 3 statement
    db::Dataset AdoItem3;    // 4 supplier statement (paint shop switch)
    db::Dataset AdoItem4;    // 5 paint shop statement (paint shop switch)
    db::Dataset AdoFind;     // the filter record: master print source

    void FormShow() override;
    void FormActivate() override;
    void RzPageControl1Change(int tab) override;
    bool BuildFilter(PayoutFilter& f);

protected:
    void runTab(int tab) override;

private:
    bool m_columnsOnly = true;   // the first run of the bills reads no rows
};

void RegisterPayoutCheckProcedures();

} // namespace finance
