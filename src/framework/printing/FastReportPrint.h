#pragma once
// PrintGridReport: every print and preview of the program. It takes the
// report named dm.form.ReportName from a designed template (ReportTable row,
// packed .fr8, plain .fr3) or builds a ruled table from the print settings,
// lays it out over dm.print.dsMaster / dsPrintItem and hands the pages to the
// report output (the preview window or the printer, set by the Qt layer).

#include "framework/printing/PrintSettings.h"
#include "framework/printing/ReportEngine.h"
#include "framework/printing/ReportModel.h"

#include <functional>

namespace core {
class TDM;
}

namespace printing {

// Where prepared reports go. The Qt layer registers the preview window and
// the printer; tests register their own.
class ReportOutput {
public:
    virtual ~ReportOutput() = default;
    // Shows the pages; calls printed() each time the user prints them from
    // the preview. Returns when the preview is closed.
    virtual void preview(const PreparedReport& report, const std::function<void()>& printed) = 0;
    // Sends the pages to the printer; true when they were printed.
    virtual bool print(const PreparedReport& report) = 0;
};
void setReportOutput(ReportOutput* output);   // not owned; nullptr clears
ReportOutput* reportOutput();

enum class ReportSource { Built, Table, PackedTemplate, Template };

struct GridReport {
    Report report;
    ReportSource source = ReportSource::Built;
    QString settingsFile;    // built: the .dat or .tmp read
};

// Chooses the source and builds the report (steps up to the output).
// Throws PrintError (bad title numbers, unreadable template, unsafe name).
GridReport buildGridReport(core::TDM& dm);
// The report as the data module's report object holds it after the last
// build (the designer starts from it when no template exists), and the
// report name it was built for.
Report& currentReport();
QString& currentReportName();
// The layout a report without a template of its own prints with: built from
// its print settings (their defaults where it has none) over the print
// context, as a print of it would build it.
Report settingsLayout(core::TDM& dm, const QString& reportName);

// Data sources for the engine from the data module's print context.
DataSources dataSources(core::TDM& dm);

// Builds, lays out and previews (preview true) or prints the report. After
// it, N + ".tmp" is deleted and PreviewFromSetup is off, also when the print
// fails. Throws PrintError; without a registered output nothing is shown and
// PrintError says so.
void PrintGridReport(core::TDM& dm, bool preview);

// ReportTable holds designs only while the system parameter says so.
bool reportsInTable(core::TDM& dm);

// A text object of a built report at (x, y), w by h.
ReportObject memoObject(const QString& name, double x, double y, double w, double h, const QString& text);

} // namespace printing
