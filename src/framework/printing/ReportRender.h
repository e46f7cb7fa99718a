#pragma once
// Drawing of prepared pages with QPainter: one routine for the preview, the
// printer and the PDF file, so the three look the same.

#include "framework/printing/ReportEngine.h"

#include <QFont>

class QPainter;
class QPagedPaintDevice;

namespace printing {

// The font of a report object. The Windows names our templates carry
// ("黑体", "宋体", ...) are mapped to the installed CJK families.
QFont qtFont(const Font& f);

// Where an object's text of the given width is laid out: a side with a
// frame line keeps the text up to 4 units from it (at least 2, as far as
// the text leaves room), a side without one 2 units.
QRectF textArea(const PreparedItem& it, double textWidth);

// Draws one page with its top left corner at the painter's origin, at
// `scale` device pixels per screen unit.
void renderPage(QPainter& p, const PreparedPage& page, double scale);

// Sends every page to a paged device (printer or PDF writer) set up by the
// caller; each page gets the device's page size from the report.
bool renderToDevice(QPagedPaintDevice& device, const PreparedReport& report);

// Writes the report as a PDF file. Returns false when the file cannot be written.
bool exportPdf(const PreparedReport& report, const QString& path);

} // namespace printing
