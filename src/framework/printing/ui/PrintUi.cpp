/*
 * Connects the printing core to Qt windows: one output object shows the preview or prints, and two
 * callbacks open the setup and designer dialogs. Each window lives on the stack and runs with
 * exec(), so the references it receives stay valid until the user closes it.
 */
#include "framework/printing/ui/PrintUi.h"

#include "framework/printing/FastReportPrint.h"
#include "framework/printing/PrintService.h"
#include "framework/printing/ui/PreviewWindow.h"
#include "framework/printing/ui/PrintSetupDialog.h"
#include "framework/printing/ui/ReportDesigner.h"

#include <QApplication>
#include <QPrinter>
#include <QPrinterInfo>

namespace printing::ui {

namespace {

class QtReportOutput : public ReportOutput {
public:
    void preview(const PreparedReport& report, const std::function<void()>& printed) override
    {
        PreviewWindow w(report, printed, QApplication::activeWindow());
        w.exec();
    }
    // Straight to the workstation's default printer, as the print button does.
    bool print(const PreparedReport& report) override
    {
        // Checked before a QPrinter is built, so a missing printer reaches the caller as a
        // PrintError with a message, not as a false result.
        if (QPrinterInfo::defaultPrinter().isNull())
            throw PrintError(QStringLiteral("没有安装打印机，无法打印。"));
        QPrinter printer(QPrinterInfo::defaultPrinter(), QPrinter::HighResolution);
        return printOn(printer, report);
    }
};

} // namespace

void installPrintUi()
{
    // Static because its address is registered and has to stay valid after this function returns.
    static QtReportOutput output;
    setReportOutput(&output);
    PrintWindows w;
    w.printSetup = [](core::TDM& dm) {
        TfrmPrintSetup dlg(dm, QApplication::activeWindow());
        dlg.exec();
    };
    w.designer = [](core::TDM& dm) {
        TfrmReportDesigner dlg(dm, openDesign(dm), QApplication::activeWindow());
        dlg.exec();
    };
    setPrintWindows(w);
}

} // namespace printing::ui
