#pragma once
// 客户对账管理 (TfrmReceiveCheck, module 1101): audited delivery bills
// reconciled with the customers bill by bill. Tabs: bills (settle a range,
// undo one), lines (settlement price and note, price copy over a range), the
// statement in detail and in summary (P_ReceiveCheck, P_ReceiveCheck1) and
// the lines day by day (the Excel statement's source).
//
// The filter panel becomes conditions with every typed text quoted and
// LIKE-escaped; customer numbers enter SQL only as parsed integers.

#include "db/ProcedureRegistry.h"
#include "finance/Reconcile.h"

#include <QDateTime>

namespace finance {

// What the filter panel of the customer windows asks for, as the procedures
// receive it too.
struct SaleFilter : ReconcileSpans {
    QString customerNOs;    // parsed integers joined by commas
    QString customer;       // name or search code
    QString billNO, payType, saleType, productNO, materials, type, place;
    // The procedures' product numbers: a comma list, any of which may match.
    bool productList = false;
};

// " AND ..." conditions on a = Sale_Item, b = Sale_Master (lines), or on
// b = Sale_Master alone (bills, lines false).
QString SaleConditions(core::TDM& dm, const SaleFilter& f, bool lines);
// Formats, titles and product columns of a delivery-line grid; every field read-only.
void FormatSaleColumns(core::TDM& dm, db::Dataset& ds);
// Procedure parameters into a filter (the sixteen text parameters).
SaleFilter SaleFilterFromParams(const QVariantMap& params);

// The customer windows' shared frame: the filter panel, the filter record
// (the master print source) and the procedures' parameters.
class TfrmCustomerReconcile : public TfrmReconcile {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 1101;
    // Filter names.
    static constexpr const char* ProductNOFilter = "edProductNO";
    static constexpr const char* MaterialsFilter = "edMaterials";
    static constexpr const char* TypeFilter = "cbType";
    static constexpr const char* PlaceFilter = "edPlace";
    static constexpr const char* CustomerNOFilter = "edCustomerNO";
    static constexpr const char* CustomerFilter = "edCustomer";
    static constexpr const char* PayTypeFilter = "cbPayType";
    static constexpr const char* BillNOFilter = "edBillNO";
    static constexpr const char* SaleTypeFilter = "cbSaleType";

    db::Dataset AdoFind;     // the filter record: master print source

    void FormShow() override;
    void FormActivate() override;
    // The filter of the panel; false after a refused entry (message shown).
    bool BuildFilter(SaleFilter& f);

protected:
    TfrmCustomerReconcile(core::TDM& dm, QObject* parent);
    // Customer name and delivery place of the current row into the filter record.
    void copyToFindRecord(const db::Dataset& ds);
    // The sixteen parameters of the statement procedures; the product numbers
    // are tidied into a list (and the box shows it).
    db::ProcParams procParams(const SaleFilter& f, const QString& isCheck);

    // The delivery lines' user-defined columns (the site's used field
    // definitions; none when nothing is used), declared on these datasets
    // when the window is shown, with the definitions' captions and widths.
    QList<db::Dataset*> userColumnSets;
    QString UserColumnList;          // ",a." + name of each, for the SELECT after a.Materials
    QStringList UserColumns;         // their names
    QStringList TextUserColumns;     // those of text kind: part of the product text
    // The user columns of ds writable (or read-only); written with the line.
    void userColumnsWritable(db::Dataset& ds, bool writable);

public:
    // The product text of a cross-table row (the statement's product): product
    // number, spec, materials, the user columns of text kind and colour, each
    // after one blank.
    QString ProductText(const db::Dataset& ds) const;

protected:
    // Declares the calculated product text on the cross-table rows.
    void addProductText(db::Dataset& ds);
};

class TfrmReceiveCheck : public TfrmCustomerReconcile {
    Q_OBJECT
public:
    explicit TfrmReceiveCheck(core::TDM& dm, QObject* parent = nullptr);

    db::Dataset AdoMaster;   // 1 bills
    db::Dataset AdoItem;     // 2 lines
    db::Dataset AdoItem2;    // 3 statement detail
    db::Dataset AdoItem3;    // 4 statement summary
    db::Dataset AdoItem5;    // 5 lines by day
    db::Dataset ADODay;      // the days of tab 5 (opened by the Excel statement)
    QDateTime SettleDate;    // the remembered settlement date

    void FormShow() override;
    void bbPrintClick() override;

protected:
    void runTab(int tab) override;
    void billsSettled(const QDate& date) override;

private:
    void setupLines(db::Dataset& ds);
};

void RegisterReceiveCheckProcedures();

} // namespace finance
