/*
 * Puts what a window hands over into the data module's print context, then runs the default
 * template, by-field and print steps in that order. The header, grid footers, column order and
 * second detail source are kept beside it in maps keyed by the data module's address and read
 * through the getters. A bill sets its header before calling printReport, which drops header,
 * footers and order when it ends, also by an exception. The setup window and the designer are
 * reached through registered callbacks.
 */
#include "framework/printing/PrintService.h"

#include "core/DataModule.h"
#include "core/GridModel.h"
#include "framework/printing/DefaultTemplates.h"
#include "framework/printing/FastReportPrint.h"
#include "framework/printing/PrintHeader.h"
#include "framework/printing/ReportServices.h"

#include <QHash>

namespace printing {

namespace {
PrintWindows g_windows;
// dsSubDetail per data module (there is one; tests make several).
QHash<const core::TDM*, db::Dataset*> g_subDetail;
QHash<const core::TDM*, QList<HeaderField>> g_header;
QHash<const core::TDM*, QHash<QString, QString>> g_footers;
QHash<const core::TDM*, QStringList> g_order;
}

const QStringList& printColumnOrder(const core::TDM& dm)
{
    // Stands in when no entry exists, so a reference can be returned either way. A reference to a
    // real entry must not be kept past the print, which removes it.
    static const QStringList none;
    const auto it = g_order.constFind(&dm);
    return it == g_order.cend() ? none : it.value();
}

const QHash<QString, QString>& printFooters(const core::TDM& dm)
{
    static const QHash<QString, QString> none;
    const auto it = g_footers.constFind(&dm);
    return it == g_footers.cend() ? none : it.value();
}

void setPrintHeader(const core::TDM& dm, const QList<HeaderField>& header)
{
    if (header.isEmpty())
        g_header.remove(&dm);
    else
        g_header.insert(&dm, header);
}

const QList<HeaderField>& printHeader(const core::TDM& dm)
{
    static const QList<HeaderField> none;
    const auto it = g_header.constFind(&dm);
    return it == g_header.cend() ? none : it.value();
}

// The dataset is not owned, and printReport does not unbind it: the binding lasts until another
// call replaces it or passes nullptr.
void setSubDetail(core::TDM& dm, db::Dataset* rows)
{
    if (rows)
        g_subDetail.insert(&dm, rows);
    else
        g_subDetail.remove(&dm);
}

db::Dataset* subDetail(const core::TDM& dm) { return g_subDetail.value(&dm); }

void setPrintWindows(const PrintWindows& windows) { g_windows = windows; }

void printReport(core::TDM& dm, const PrintJob& job)
{
    core::PrintContext& p = dm.print;
    dm.form.ReportName = job.reportName;
    p.dsMaster = job.master;
    p.dsPrintItem = job.lines;
    if (!job.sizeList.isEmpty())
        p.PrintSizeList = job.sizeList;
    // Drops counting values left in the context, so that a job without countOn does not count on
    // an earlier dataset.
    p.clearPrintRecord();
    if (job.countOn) {
        p.dsPintDateRec = job.countOn;
        p.PrintCountField = job.countField;
        p.PrintedFlagField = job.printedFlagField;
        p.PrintDateField = job.printDateField;
        p.PrintRecFilter = job.recordFilter;
    }
    struct Clear {
        core::TDM& dm;
        ~Clear()
        {
            dm.print.clearPrintRecord();
            g_header.remove(&dm);
            g_footers.remove(&dm);
            g_order.remove(&dm);
        }
    } clear{ dm };
    if (job.grid) {
        QHash<QString, QString> footers;
        QStringList order;
        for (const core::GridColumn& c : job.grid->columns) {
            // The order takes hidden columns too, the footers only visible ones. A sum footer wins
            // over footerExpr.
            order << c.fieldName;
            if (c.visible && (c.sumFooter || !c.footerExpr.isEmpty()))
                footers.insert(c.fieldName, c.sumFooter ? QStringLiteral("Sum") : c.footerExpr);
        }
        if (!footers.isEmpty())
            g_footers.insert(&dm, footers);
        if (!order.isEmpty())
            g_order.insert(&dm, order);
    }
    installDefaultTemplate(dm, job.reportName);
    if (job.grid && job.byField)
        core::PreparePrintByField(dm, *job.grid);
    PrintGridReport(dm, job.preview);
}

void showPrintSetup(core::TDM& dm, const QString& reportName, db::Dataset* master, db::Dataset* lines)
{
    // Checked before anything is changed, so a refused name leaves the form and the context alone.
    if (!isSafeReportName(reportName))
        throw PrintError(QStringLiteral("报表名称“%1”含有不能用于文件名的字符（/ \\ : 或控制字符）。").arg(reportName));
    dm.form.ReportName = reportName;
    dm.print.dsMaster = master;
    dm.print.dsPrintItem = lines;
    if (!g_windows.printSetup)
        throw PrintError(QStringLiteral("打印设置窗口不可用。"));
    g_windows.printSetup(dm);
}

void exportToExcel(core::TDM& dm, const QString& reportName, db::Dataset* lines, const core::GridModel* grid)
{
    dm.form.ReportName = reportName;
    dm.print.dsPrintItem = lines;
    core::ExportToExcel(dm, grid);
}

bool previewSwitch(core::TDM& dm, const QString& reportName)
{
    // ReadPrintPreview takes no name, so it has to be in the form first; it stays there
    // afterwards.
    dm.form.ReportName = reportName;
    return core::ReadPrintPreview(dm);
}

void setPreviewSwitch(core::TDM& dm, const QString& reportName, bool on)
{
    dm.form.ReportName = reportName;
    core::WritePrintPreview(dm, on);
}

QStringList reportLayouts(core::TDM& dm, const QString& moduleNo, const QString& ext)
{
    QStringList list;
    // No separator is added after AppPath, so it must end with one.
    core::ListFilesByExt(dm.AppPath + QStringLiteral("PrintSet/") + moduleNo, list, ext);
    return list;
}

void openReportDesigner(core::TDM& dm)
{
    if (!g_windows.designer)
        throw PrintError(QStringLiteral("报表设计器不可用。"));
    g_windows.designer(dm);
}

} // namespace printing
