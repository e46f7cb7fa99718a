/*
 * Fills AdoItem from a registered procedure instead of SQL text, then passes it to afterRun for
 * the status, buttons and log. The procedure name has to be set before a run, or RefreshProc
 * throws before touching the rows.
 */
#include "framework/FBase1_Proc.h"

#include "core/GridModel.h"
#include "framework/printing/PrintService.h"

namespace framework {

void TfrmFBase1_Proc::RefreshProc()
{
    if (ProcedureName.isEmpty())
        throw db::DbError(QStringLiteral("窗口 [%1] 没有指定查询过程。").arg(caption()));
    db::ProcedureRegistry::instance().run(dm().conn(), ProcedureName, Parameters, AdoItem);
    afterRun(AdoItem);
}

void TfrmFBase1_Proc::FormCreate()
{
    dm().form.ReportName.clear();
}

void TfrmFBase1_Proc::FormActivate()
{
    dm().print.dsPrintItem = &AdoItem;
    dm().print.dsMaster = PrintMaster;
    dm().form.ReportName = caption();
    Q_EMIT focusGrid();
    dm().form.Owner = this;
}

void TfrmFBase1_Proc::bbFindClick()
{
    RefreshProc();
}

void TfrmFBase1_Proc::bbPrintClick()
{
    dm().form.ReportName = PrintKey.isEmpty() ? caption() : PrintKey;
    // The guard puts the caption back even when printing throws, so PrintKey is the report name
    // only while this print runs.
    ScopeExit name([this] { dm().form.ReportName = caption(); });
    // The filter record, when there is one, is the master record the layout may print.
    printGrid(AdoItem, true, PrintMaster);
}

void TfrmFBase1_Proc::bbPrintSetupClick()
{
    printing::showPrintSetup(dm(), dm().form.ReportName, PrintMaster, &AdoItem);
}

} // namespace framework
