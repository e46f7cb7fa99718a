#pragma once
// The pickers of the finished-product receipts: source lines of audited
// bills whose received quantity (receipt lines of both kinds summed per
// MakeWGID, saved, audited or not) differs from their quantity - a line
// received beyond its quantity is offered with a negative remainder.
//
//   TfrmGetData11 (选取生产指令)  production-order lines (bill type "A")
//   TfrmGetData1  (选取采购计划)  purchase-plan lines (bill type "C") with
//                                their supplier
//
// The caller sets ExcludedKeys (the source lines on its unsaved lines), runs
// the picker through the prompter and takes the ticked rows (IsGet = 1).

#include "framework/GetBase1.h"

namespace production {

class TfrmGetReceiptSource : public framework::TfrmGetBase1 {
    Q_OBJECT
public:
    TfrmGetReceiptSource(core::TDM& dm, bool bought, QObject* parent = nullptr);

    static constexpr const char* DateBox = "cbDate";
    static constexpr const char* DateFrom = "dtFrom";
    static constexpr const char* DateTo = "dtTo";
    static constexpr const char* BillNOFilter = "edBillNO";
    static constexpr const char* ProductNOFilter = "edProductNO";
    static constexpr const char* MaterialsFilter = "edMaterials";
    static constexpr const char* TypeFilter = "cbType";
    static constexpr const char* CustomerFilter = "edCustomer";
    static constexpr const char* ProviderFilter = "edProvider";

    // Source-line ids to leave out, comma-separated (only whole numbers count).
    QString ExcludedKeys;
    bool bought() const { return m_bought; }

    // The statement of the current filters.
    QString BuildQuery();
    void bbFindExecute() override;
    virtual void AdoGetDataAfterOpen();

private:
    bool m_bought;
    bool m_fieldsLoaded = false;
    QString m_userFields;
};

class TfrmGetData11 : public TfrmGetReceiptSource {
    Q_OBJECT
public:
    explicit TfrmGetData11(core::TDM& dm, QObject* parent = nullptr) : TfrmGetReceiptSource(dm, false, parent) {}
};

class TfrmGetData1 : public TfrmGetReceiptSource {
    Q_OBJECT
public:
    explicit TfrmGetData1(core::TDM& dm, QObject* parent = nullptr) : TfrmGetReceiptSource(dm, true, parent) {}
};

// Makes the two pickers known by class name (framework::CreatePicker).
void RegisterReceiptPickers();

} // namespace production
