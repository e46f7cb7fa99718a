#pragma once
// TfrmGetData5 "选取采购订单": the open lines of audited purchase orders, one
// row per purchase line with what is ordered (Qty), received net of supplier
// returns (AQty) and still open (SQty, also per size). Closed lines, lines
// of unaudited orders, fully received lines and the lines the caller lists
// in ExcludeIDs (taken by its unsaved lines) are left out. No rows until 查询.
// Filter texts are matched literally.
//
// The rows are the purchase lines as they stand: the tick, and where the
// caller takes a figure of its own choosing (QtyTyped) the open quantity
// SQty and its sizes, are the only cells typed into.

#include "framework/GetBase1.h"

namespace materials {

class TfrmGetData5 : public framework::TfrmGetBase1 {
    Q_OBJECT
public:
    explicit TfrmGetData5(core::TDM& dm, QObject* parent = nullptr);
    QString ExcludeIDs;   // comma list of purchase line ids
    // The receipt takes what is typed over 在途数 (and its sizes); the
    // closing of purchase lines stores the line's figures as they are.
    bool QtyTyped = true;
    void FormShow() override;
    void bbFindExecute() override;
    // The statement of the filters as they stand.
    QString BuildQuery();
};

} // namespace materials
