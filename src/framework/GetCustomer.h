#pragma once
// TfrmGetCustomer (客户资料) and PickCustomer: the delivery note with customer
// data takes a customer and its contact data; the chosen row is copied into
// the caller's row by field name. Every customer is offered, usable or not.

#include "framework/GetBase1.h"

namespace framework {

class TfrmGetCustomer : public LookupDialog {
    Q_OBJECT
public:
    explicit TfrmGetCustomer(core::TDM& dm, QObject* parent = nullptr);

    static constexpr const char* NameFilter = "RzEdit1";
    static constexpr const char* AreaFilter = "RzEdit2";
    static constexpr const char* AddrFilter = "RzEdit3";

    db::Dataset AdoGetData;
    db::Dataset* gridDataset() override { return &AdoGetData; }
    QString CustomerSQL;

    QString BuildQuery() const;
    void FormShow() override;
    void find() override { bbFindExecute(); }
    virtual void bbFindExecute();
};

// As PickProduct: Threshold 1 for a typed name, NoPrefill with Threshold 0
// from the customer button. Returns true when a row was copied.
bool PickCustomer(core::TDM& dm, db::Dataset& Lines, const QString& CustomerText, const QString& FieldName,
                  int Threshold, bool NoPrefill);

} // namespace framework
