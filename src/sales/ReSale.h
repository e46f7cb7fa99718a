#pragma once
// TfrmReSale (销售退货管理, module 703): goods customers send back, one row
// per customer and product, the returned quantity split by what becomes of
// it (scrapped for a defect, sent again, charged to the customer). Rows are
// audited by a range marked with the mouse, at a date the user confirms.

#include "framework/Base1_Check.h"

#include <QDateTime>
#include <QVariant>

namespace sales {

// 退货金额: Qty × (Price + AddPrice); empty prices count 0, an empty
// quantity gives an empty amount.
QVariant ReturnMoney(const QVariant& qty, const QVariant& price, const QVariant& addPrice);
// 可用金额: (cfQty + cfQty1 + cfQty2) × Price; empty quantities count 0, an
// empty price gives an empty amount.
QVariant ReturnUsableMoney(const QVariant& cfQty, const QVariant& cfQty1, const QVariant& cfQty2, const QVariant& price);

class TfrmReSale : public framework::TfrmBase1_Check {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 703;
    static constexpr const char* MadeDateBox = "cbMadeDate";
    static constexpr const char* MadeFrom = "dtMadeFrom";
    static constexpr const char* MadeTo = "dtMadeTo";
    static constexpr const char* CheckDateBox = "cbCheckDate";
    static constexpr const char* CheckFrom = "dtCheckFrom";
    static constexpr const char* CheckTo = "dtCheckTo";
    static constexpr const char* ProductNOFilter = "edProductNO";
    static constexpr const char* MaterialsFilter = "edMaterials";
    static constexpr const char* CustomerFilter = "edCustomer";
    static constexpr const char* PlaceFilter = "edPlace";
    static constexpr const char* TypeFilter = "cbType";
    static constexpr const char* MemoFilter = "edMemo";

    explicit TfrmReSale(core::TDM& dm, QObject* parent = nullptr);
    void open();
    // The list statement of the filter panel.
    QString BuildQuery();
    // The date a new row takes when its product is entered.
    QDateTime RememberedDate;

    QList<framework::ToolItem> toolItems() const override;
    void UpdateButtons(bool editing) override;
    void FormShow() override;
    void FormActivate() override;
    void AdoItemAfterOpen() override;
    void bbFindClick() override;
    // Ctrl+T: the prices of the marked rows from the product picker.
    virtual void bbgetPriceExecute();

protected:
    std::function<void()> handlerOf(const QString& itemName) override;

private:
    void takeCustomer(int number, const QString& name);
    bool m_inFieldChange = false;
};

} // namespace sales
