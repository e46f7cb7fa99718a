#pragma once
// TfrmGetData5 "选取采购订单": the open lines of audited purchase orders, one
// row per purchase line with what is ordered (Qty), received net of supplier
// returns (AQty) and still open (SQty, also per size). Closed lines, lines
// of unaudited orders, fully received lines and the lines the caller lists
// in ExcludeIDs (taken by its unsaved lines) are left out. No rows until 查询.
// Filter texts are matched literally.

#include "framework/GetBase1.h"

namespace materials {

class TfrmGetData5 : public framework::TfrmGetBase1 {
    Q_OBJECT
public:
    explicit TfrmGetData5(core::TDM& dm, QObject* parent = nullptr);
    QString ExcludeIDs;   // comma list of purchase line ids
    void FormShow() override;
    void bbFindExecute() override;
    // The statement of the filters as they stand.
    QString BuildQuery();
};

} // namespace materials
