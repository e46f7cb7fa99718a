#pragma once
// What a window needs from printing, in one place. A document, list or
// query window calls these with its caption and datasets; everything else
// (templates, settings files, layout, preview, printer, counting) happens
// behind them. Errors of a print (bad title numbers, unreadable template,
// unsafe report name) come back as PrintError with a Chinese message for the
// window to show.
//
//   printing::PrintJob job;
//   job.reportName = caption + ReportSuffix;     // or PrintKey
//   job.master = &AdoMaster; job.lines = &AdoItem; job.grid = &lineGrid;
//   job.preview = ReadPrintPreview(dm);
//   if (CountPrints) job.countOn = &AdoMaster;   // PrintTimes + 1 after printing
//   printing::printReport(dm, job);              // then write the header

#include "framework/printing/PrintSettings.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>

namespace core {
class TDM;
class GridModel;
}
namespace db {
class Dataset;
}

namespace printing {

struct PrintJob {
    QString reportName;                 // caption, or caption + suffix / variant / tab
    db::Dataset* master = nullptr;      // frxDBMaster: the header; nullptr for lists
    db::Dataset* lines = nullptr;       // frxDBDetail: the rows printed
    // The grid as the window shows it: its footers print as the total row,
    // and (byField) a template prints its columns (PreparePrintByField).
    const core::GridModel* grid = nullptr;
    bool byField = true;
    QString sizeList;                   // PrintSizeList; empty: leave dm.print.PrintSizeList as it is
    bool preview = true;                // the form's "开启预览" switch
    // Print counting: after the report has been printed, countField + 1 on
    // the current row of countOn (or every row matching recordFilter);
    // printedFlagField and printDateField are set when named.
    db::Dataset* countOn = nullptr;
    QString countField = QStringLiteral("PrintTimes");
    QString printedFlagField;
    QString printDateField;
    QString recordFilter;
};

// The second detail source of reports ("frxDBSubDetail", the data module's
// dsSubDetail): rows a template prints under each detail row, such as the
// processes of a production order's line. The bases' activations empty it;
// a window binds its dataset right after the base activation.
void setSubDetail(core::TDM& dm, db::Dataset* rows);
db::Dataset* subDetail(const core::TDM& dm);

// The footers of the grid a print runs for (field -> "Sum", "Count", "Avg"
// or a fixed text in brackets), so that a list printed by its default
// layout prints the total row its grid shows. Set for the print only.
const QHash<QString, QString>& printFooters(const core::TDM& dm);
// The grid's columns in the order it shows them (every column, shown or
// not), so that a list printed by its default layout keeps the screen's
// order; empty when the print has no grid. Set for the print only.
const QStringList& printColumnOrder(const core::TDM& dm);

// Prints or previews the job's report (PrintGridReport). The print context
// is set for the print and the counting values cleared afterwards;
// dm.form.ReportName is left as the job set it.
void printReport(core::TDM& dm, const PrintJob& job);

// The print setup window for a report; master may be nullptr.
void showPrintSetup(core::TDM& dm, const QString& reportName, db::Dataset* master, db::Dataset* lines);

// "另存为": asks for a file and writes the rows to Excel (.xlsx); the columns
// the grid shows when one is given.
void exportToExcel(core::TDM& dm, const QString& reportName, db::Dataset* lines, const core::GridModel* grid = nullptr);

// "开启预览", kept per report name for the user.
bool previewSwitch(core::TDM& dm, const QString& reportName);
void setPreviewSwitch(core::TDM& dm, const QString& reportName, bool on);

// Extra layouts of a form: the names of AppPath + "PrintSet/" + module + "/"
// files with the extension (".FR3" or ".DAT"), for its print menu.
QStringList reportLayouts(core::TDM& dm, const QString& moduleNo, const QString& ext = QStringLiteral(".FR3"));

// The main window's report designer command for dm.form.ReportName.
void openReportDesigner(core::TDM& dm);

// ---- the Qt layer registers the windows -------------------------------------
struct PrintWindows {
    std::function<void(core::TDM&)> printSetup;   // runs TfrmPrintSetup modally
    std::function<void(core::TDM&)> designer;     // loads the design and runs the designer
};
void setPrintWindows(const PrintWindows& windows);

} // namespace printing
