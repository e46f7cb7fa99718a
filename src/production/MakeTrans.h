#pragma once
// 半成品库存 (TfrmMakeTransKC, 808): per product of audited sales orders, what
// was received into the product warehouse on order lines less what
// re-production orders took (MakeTransPlan_Detail), where the two differ -
// a product re-produced beyond what was received shows a negative stock.
// The re-production order itself is a production bill (Make.h).

#include "production/MakeQueries.h"

namespace production {

class TfrmMakeTransKC : public TfrmProductionQuery {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 808;
    static constexpr const char* SpecFilter = "edSpec";
    static constexpr const char* ProductNOFilter = "edProductNO";
    static constexpr const char* MaterialsFilter = "edMaterials";
    static constexpr const char* TypeFilter = "cbType";
    static constexpr const char* ColorFilter = "cbCaiJiao";

    explicit TfrmMakeTransKC(core::TDM& dm, QObject* parent = nullptr);
    QString BuildQuery() override;
    void FormShow() override;
    void AdoItemAfterOpen() override;
    void bbPrintClick() override;
};

} // namespace production
