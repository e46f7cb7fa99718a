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
    ScopeExit name([this] { dm().form.ReportName = caption(); });
    if (!PrintMaster) {
        printGrid(AdoItem, true);
        return;
    }
    // The grid print, with the filter record as the master record the layout may print.
    db::Dataset& ds = AdoItem;
    const db::Bookmark mark = ds.active() ? ds.bookmark() : -1;
    ds.disableControls();
    ScopeExit restore([&ds, mark] {
        if (mark >= 0 && ds.active() && ds.bookmarkValid(mark))
            ds.gotoBookmark(mark);
        ds.enableControls();
    });
    const QString print = QStringLiteral("bbPrint");
    if (!toolState(print).enabled)
        return;
    setEnabled(print, false);
    ScopeExit again([this, print] { setEnabled(print, true); });
    core::GridModel grid;
    fillPrintGrid(grid, &ds);
    printing::PrintJob job;
    job.reportName = dm().form.ReportName;
    job.master = PrintMaster;
    job.lines = &ds;
    job.grid = &grid;
    job.preview = toolState(QStringLiteral("bbIsPrintPreview")).checked;
    printing::printReport(dm(), job);
}

void TfrmFBase1_Proc::bbPrintSetupClick()
{
    printing::showPrintSetup(dm(), dm().form.ReportName, PrintMaster, &AdoItem);
}

} // namespace framework
