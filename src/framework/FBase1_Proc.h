#pragma once
// TfrmFBase1_Proc: a query window whose rows come from a registered
// procedure (db::ProcedureRegistry), so it runs on both back ends. The
// derived window names the procedure (ProcedureName) and fills its
// parameters (Parameters) from its filters, in FormShow and bbFindClick,
// then runs it with RefreshProc; 刷新 reruns it with the parameters in force.
// PrintKey, when set, is the report name of the next print; PrintMaster, when
// set, is the master print source (the window's filter record).

#include "db/ProcedureRegistry.h"
#include "framework/FBase1.h"

namespace framework {

class TfrmFBase1_Proc : public TfrmFBase1 {
    Q_OBJECT
public:
    using TfrmFBase1::TfrmFBase1;

    QString ProcedureName;
    db::ProcParams Parameters;
    QString PrintKey;
    db::Dataset* PrintMaster = nullptr;

    virtual void RefreshProc();
    void RefreshQuery() override { RefreshProc(); }

    void FormCreate() override;
    void FormActivate() override;
    void bbFindClick() override;
    void bbPrintClick() override;
    void bbPrintSetupClick() override;
};

} // namespace framework
