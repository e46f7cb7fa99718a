#pragma once
// The preview window: the prepared pages one under another, zoom, and
// buttons to print (choosing the printer) and to save a PDF.

#include "framework/printing/ReportEngine.h"

#include <QDialog>
#include <functional>

class QScrollArea;
class QLabel;
class QPrinter;

namespace printing::ui {

class PageView;

class PreviewWindow : public QDialog {
    Q_OBJECT
public:
    PreviewWindow(const PreparedReport& report, std::function<void()> printed, QWidget* parent = nullptr);

private:
    void printReport();
    void savePdf();
    void zoom(double factor);

    const PreparedReport& m_report;
    std::function<void()> m_printed;
    PageView* m_view = nullptr;
    QLabel* m_status = nullptr;
};

// Prints on a printer chosen beforehand (QPrinter set up by the caller).
bool printOn(QPrinter& printer, const PreparedReport& report);

} // namespace printing::ui
