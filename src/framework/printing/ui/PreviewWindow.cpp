/*
 * Shows a prepared report on screen and sends it to a printer or a PDF file. The dialog and its
 * page widget both hold the caller's report by reference, so the report must outlive the window.
 * The screen is painted page by page through renderPage, while printing goes through printOn and
 * the PDF through exportPdf, so zooming changes the screen alone. The callback passed in runs
 * after a successful print, not after a PDF export.
 */
#include "framework/printing/ui/PreviewWindow.h"

#include "core/ui/FileDialogs.h"
#include "framework/printing/ReportRender.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace printing::ui {

class PageView : public QWidget {
public:
    explicit PageView(const PreparedReport& r) : m_report(r) { relayout(); }
    double scale = 1.0;
    // The height starts with one gap and adds each page plus the gap below it; the width is the
    // widest page plus a gap on both sides. Two pages of 800 by 1100 at scale 1 give 824 by 2236.
    // paintEvent steps down by the same sum, so the two must change together.
    void relayout()
    {
        double w = 0, h = kGap;
        for (const auto& p : m_report.pages) {
            w = std::max(w, p.width * scale);
            h += p.height * scale + kGap;
        }
        setFixedSize(int(w + 2 * kGap), int(h));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(128, 128, 128));
        double y = kGap;
        for (const auto& page : m_report.pages) {
            const QRectF paper(kGap, y, page.width * scale, page.height * scale);
            p.fillRect(paper, Qt::white);
            p.save();
            p.translate(paper.topLeft());
            renderPage(p, page, scale);
            p.restore();
            y += paper.height() + kGap;
        }
    }

private:
    static constexpr double kGap = 12;
    const PreparedReport& m_report;
};

bool printOn(QPrinter& printer, const PreparedReport& report)
{
    printer.setDocName(report.title);
    // Full page puts the origin at the corner of the paper instead of the printable area, so the
    // printer's own margins don't shift the page.
    printer.setFullPage(true);
    return renderToDevice(printer, report);
}

PreviewWindow::PreviewWindow(const PreparedReport& report, std::function<void()> printed, QWidget* parent)
    : QDialog(parent), m_report(report), m_printed(std::move(printed))
{
    setWindowTitle(QStringLiteral("打印预览 - ") + report.title);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    auto button = [&](const QString& text, auto fn) {
        auto* b = new QPushButton(text, this);
        connect(b, &QPushButton::clicked, this, fn);
        bar->addWidget(b);
        return b;
    };
    button(QStringLiteral("打印(&P)"), [this] { printReport(); });
    button(QStringLiteral("导出PDF(&D)"), [this] { savePdf(); });
    button(QStringLiteral("放大(&+)"), [this] { zoom(1.25); });
    button(QStringLiteral("缩小(&-)"), [this] { zoom(0.8); });
    m_status = new QLabel(QStringLiteral("共 %1 页").arg(report.pages.size()), this);
    bar->addWidget(m_status);
    bar->addStretch();
    button(QStringLiteral("关闭(&C)"), [this] { accept(); });
    layout->addLayout(bar);
    auto* area = new QScrollArea(this);
    // setWidget gives the view to the scroll area, so it needs no parent here.
    m_view = new PageView(report);
    area->setWidget(m_view);
    area->setAlignment(Qt::AlignHCenter);
    layout->addWidget(area);
    resize(1000, 760);
}

void PreviewWindow::printReport()
{
    // Printing into a file is 导出PDF: the print dialog's own file chooser
    // would look inside the files of its folder, the database among them.
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        QMessageBox::information(this, QStringLiteral("提示"), QStringLiteral("没有可用的打印机，请用“导出PDF”保存为文件。"));
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    dialog.setWindowTitle(QStringLiteral("打印"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (!printOn(printer, m_report)) {
        QMessageBox::warning(this, QStringLiteral("提示"), QStringLiteral("打印失败，请检查打印机。"));
        return;
    }
    // Reached only when the print dialog was accepted and printOn succeeded; the callback may be
    // empty.
    if (m_printed)
        m_printed();
}

void PreviewWindow::savePdf()
{
    // The file is proposed where the clerk saved (or opened) the last one;
    // the first on the desktop, else in the home folder.
    const QString file = core::askSaveFileName(this, QStringLiteral("导出PDF"),
                                               QDir(core::saveFolder()).filePath(m_report.title + QStringLiteral(".pdf")),
                                               QStringLiteral("PDF文件(*.pdf)"));
    if (file.isEmpty())
        return;
    if (!exportPdf(m_report, file))
        QMessageBox::warning(this, QStringLiteral("提示"), QStringLiteral("无法写入文件“%1”。").arg(file));
}

void PreviewWindow::zoom(double factor)
{
    // The factors 1.25 and 0.8 undo each other except at the limits: from 1.0 the seventh step in
    // stops at 4.0 instead of 4.77, and one step out then gives 3.2.
    m_view->scale = std::clamp(m_view->scale * factor, 0.3, 4.0);
    m_view->relayout();
}

} // namespace printing::ui
