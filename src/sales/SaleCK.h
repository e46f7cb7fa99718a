#pragma once
// TfrmSaleCK (销售发货管理, module 702 of the simple edition): the direct
// delivery note. Lines are typed or taken from the product records, never
// from order lines: nothing is spread and no Sale_Detail row is written. The
// bill carries the customer's contact data, optional pricing by weight, a
// discount and the amount received; its audit marks it settled (IsCheck) and
// gives every line its delivery price as settled price.
//
// It writes Sale_Master / Sale_Item like the delivery note and shares its
// caption, so its print settings, layouts and bill list.

#include "sales/DeliveryBill.h"

#include <QStringList>
#include <QVariant>

namespace sales {

// Amount of a direct-delivery line: Qty × Weight × Price when priced by
// weight and the weight total is not 0, else Qty × Price; an empty quantity
// or price gives an empty amount.
QVariant DirectLineMoney(const QVariant& qty, const QVariant& weight, const QVariant& price, bool byWeight);
// What the line brings in: its amount (by weight whenever Qty × Weight is
// not 0, whatever the switch) less its own discount; empty values count 0.
double DirectLineFactMoney(const QVariant& qty, const QVariant& weight, const QVariant& price, const QVariant& rebate);

class TfrmSaleCK : public TfrmDeliveryBill {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 702;
    explicit TfrmSaleCK(core::TDM& dm, QObject* parent = nullptr);

    void open();
    db::Dataset ADOSizeDefine;   // the size types' names for the bill list

    // The bill total: the lines' amounts, rounded to the money decimals.
    double BillTotal();

    QList<framework::ToolItem> toolItems() const override;

    void FormShow() override;
    void FormActivate() override;
    void AdoItemAfterOpen() override;
    void DataSource1DataChange() override;
    void bbSaveClick() override;
    void bbCheckupClick() override;
    void bbAlldelClick() override;
    void bbRefreshClick() override;
    void bbPrintClick() override;

    virtual void bbLookPriceExecute();
    virtual void ProductNOButtonClick();
    virtual void CustomerButtonClick();
    virtual void ReportMenuItemClick(const QString& name);

protected:
    void newBillDefaults() override;
    void applySizeColumns() override;

private:
    void buildHeader();
    void wireFields();
    bool checkLine();
    void settleAmounts();
};

} // namespace sales
