#pragma once
// The two registers that take order lines out of the open work without
// touching the order: TfrmOrderRepeal (订单撤消登记, module 704) books a
// cancelled quantity, per size, against an order line; TfrmOrderClose
// (订单关闭登记, module 708) closes an order line for delivery (isSale)
// and for production (isMake). Both take effect from their save, audited or
// not. Rows are never typed from scratch: 新增 opens a picker of open order
// lines and adds one row per ticked line.
//
// The cancellation picker depends on OrderRepealKind: 0 the production
// picker of lines not yet in production (class TfrmGetOrder1, registered by
// the production area with framework::RegisterPicker), 1 the delivery picker
// TfrmGetOrder; any other value adds nothing.

#include "framework/Base1_Check.h"
#include "framework/GetBase1.h"

#include <memory>

namespace sales {

class TfrmOrderRegister : public framework::TfrmBase1_Check {
    Q_OBJECT
public:
    // Filter names of the panel.
    static constexpr const char* DateFrom = "dtFrom";
    static constexpr const char* DateTo = "dtTo";
    static constexpr const char* StateBox = "cbState";
    static constexpr const char* BillNOFilter = "edBillNO";
    static constexpr const char* CustomerFilter = "edCustomer";
    static constexpr const char* MaterialsFilter = "edMaterials";
    static constexpr const char* PlaceFilter = "edPlace";
    static constexpr const char* AreaFilter = "edArea";
    static constexpr const char* ProductNOFilter = "edProductNO";
    static constexpr const char* TypeFilter = "cbType";
    static constexpr const char* MemoFilter = "edMemo";

    void open();
    // The list statement of the filter panel.
    QString BuildListSQL();

    void FormShow() override;
    void FormActivate() override;
    void AdoItemAfterOpen() override;
    void bbFindClick() override;
    void bbAddClick() override;
    void bbPrintClick() override;

    bool Adding = false;

protected:
    TfrmOrderRegister(core::TDM& dm, const QString& caption, int moduleNo, const QString& table, QObject* parent);
    // The picker that 新增 opens, its optional columns already hidden; nullptr: nothing to add.
    virtual std::unique_ptr<framework::TfrmGetBase1> createPicker() = 0;
    // Copies the picked row into the new row of AdoItem.
    virtual void takePickedRow(const db::Dataset& picked) = 0;
    // The row checks before a row is posted; false after the message.
    virtual bool rowIsValid();
    // The order-line columns written only from the picker.
    virtual QStringList pickedColumns() const = 0;
    void setPickedColumnsReadOnly(bool on);
    // With 必须审核 the pickers offer only audited orders' lines: under the
    // order lines' save lock, a row the save brings in on an order taken
    // back from its audit since is refused (sales::UnauditedOrderRefusal).
    QString takenBeyondOpenRefusal() override;
    // What the register does to an order line, as the refusal says it.
    virtual QString doing() const = 0;
    const QString m_table;
};

class TfrmOrderRepeal : public TfrmOrderRegister {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 704;
    explicit TfrmOrderRepeal(core::TDM& dm, QObject* parent = nullptr);
    void FormShow() override;
    void AdoItemAfterOpen() override;
    void bbPrintClick() override;

protected:
    std::unique_ptr<framework::TfrmGetBase1> createPicker() override;
    void takePickedRow(const db::Dataset& picked) override;
    bool rowIsValid() override;
    QStringList pickedColumns() const override;
    QString doing() const override { return QStringLiteral("撤消"); }
    // An order line is never cancelled beyond what it has open by the
    // figure the cancellation picker offers (OrderRepealKind 0: open to
    // produce, 1: open to deliver; any other kind: its order quantity),
    // quantity and each size, counting every other row that cancels it.
    // Checked for the lines of the rows this save adds or raises, under the
    // order lines' save lock the order's save and every bill that takes
    // from order lines take too.
    QString takenBeyondOpenRefusal() override;
};

class TfrmOrderClose : public TfrmOrderRegister {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 708;
    explicit TfrmOrderClose(core::TDM& dm, QObject* parent = nullptr);
    void AdoItemAfterOpen() override;

protected:
    std::unique_ptr<framework::TfrmGetBase1> createPicker() override;
    void takePickedRow(const db::Dataset& picked) override;
    QStringList pickedColumns() const override;
    QString doing() const override { return QStringLiteral("关闭"); }
};

// Hides, once the picker's rows have arrived, the columns labelled with one
// of captions (optional quantity columns a caller does not use).
void HidePickerColumns(framework::TfrmGetBase1& picker, const QStringList& captions);

} // namespace sales
