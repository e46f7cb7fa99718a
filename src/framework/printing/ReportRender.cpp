#include "framework/printing/ReportRender.h"

#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPen>

namespace printing {

QFont qtFont(const Font& f)
{
    static const QStringList sans{ QStringLiteral("黑体"), QStringLiteral("SimHei"), QStringLiteral("微软雅黑"),
                                   QStringLiteral("Microsoft YaHei"), QStringLiteral("幼圆"), QStringLiteral("Arial") };
    static const QStringList serif{ QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("新宋体"),
                                    QStringLiteral("NSimSun"), QStringLiteral("仿宋"), QStringLiteral("楷体"),
                                    QStringLiteral("仿宋_GB2312"), QStringLiteral("楷体_GB2312") };
    QFont font;
    QStringList families{ f.name };
    if (sans.contains(f.name, Qt::CaseInsensitive) || serif.contains(f.name, Qt::CaseInsensitive) || f.name.isEmpty())
        families = { QStringLiteral("Noto Sans CJK SC") };
    families << QStringLiteral("Noto Sans CJK SC");
    font.setFamilies(families);
    // Sizes are points at 96 units per inch: the pixel size keeps the text
    // the same on every device once the painter is scaled.
    font.setPixelSize(std::max(1, int(std::lround(f.size * 96.0 / 72.0))));
    font.setBold(f.bold);
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    return font;
}

namespace {

// The pen of lines and frames. Each is one straight segment, where the join
// style draws nothing; a mitred pen lets the PDF writer put the segment down
// as a stroke of its own, where with Qt's default bevel join it outlines
// every segment as a filled polygon: the same marks on paper, eight times
// the bytes and several times the time.
QPen linePen(double width)
{
    QPen pen(Qt::black, width);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

} // namespace

void renderPage(QPainter& p, const PreparedPage& page, double scale)
{
    p.save();
    p.scale(scale, scale);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    // Text objects share their font: a page's texts use a handful of fonts,
    // and each change of the painter's font costs a font lookup (and, in a
    // PDF, work to match it to the embedded one).
    const PreparedItem* fontOf = nullptr;
    auto sameFont = [](const Font& a, const Font& b) {
        return a.name == b.name && a.size == b.size && a.bold == b.bold && a.italic == b.italic && a.underline == b.underline;
    };
    for (const PreparedItem& it : page.items) {
        const QRectF r = it.rect;
        if (it.kind == PreparedItem::Line) {
            p.setPen(linePen(it.frame.width));
            if (r.height() <= 0.5)
                p.drawLine(r.topLeft(), r.topRight());
            else if (r.width() <= 0.5)
                p.drawLine(r.topLeft(), r.bottomLeft());
            else
                p.drawLine(r.topLeft(), r.bottomRight());
            continue;
        }
        if (it.kind == PreparedItem::Picture) {
            QImage img;
            if (img.loadFromData(it.picture))
                p.drawImage(r, img);
        } else {
            if (!fontOf || !sameFont(fontOf->font, it.font))
                p.setFont(qtFont(it.font));
            fontOf = &it;
            p.setPen(it.font.color);
            int flags = it.hAlign == HAlign::Center ? Qt::AlignHCenter : it.hAlign == HAlign::Right ? Qt::AlignRight : Qt::AlignLeft;
            flags |= it.vAlign == VAlign::Center ? Qt::AlignVCenter : it.vAlign == VAlign::Bottom ? Qt::AlignBottom : Qt::AlignTop;
            if (it.wordWrap)
                flags |= Qt::TextWordWrap;
            p.drawText(r.adjusted(2, 1, -2, -1), flags, it.text);
        }
        if (it.frame.any()) {
            p.setPen(linePen(it.frame.width));
            if (it.frame.top) p.drawLine(r.topLeft(), r.topRight());
            if (it.frame.bottom) p.drawLine(r.bottomLeft(), r.bottomRight());
            if (it.frame.left) p.drawLine(r.topLeft(), r.bottomLeft());
            if (it.frame.right) p.drawLine(r.topRight(), r.bottomRight());
        }
    }
    p.restore();
}

bool renderToDevice(QPagedPaintDevice& device, const PreparedReport& report)
{
    if (report.pages.empty())
        return false;
    auto layoutOf = [](const PreparedPage& pg) {
        const double w = pg.width / kUnitsPerMM, h = pg.height / kUnitsPerMM;
        return QPageLayout(QPageSize(QSizeF(std::min(w, h), std::max(w, h)), QPageSize::Millimeter),
                           w > h ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
    };
    device.setPageLayout(layoutOf(report.pages.front()));
    QPainter p;
    if (!p.begin(&device))
        return false;
    for (size_t i = 0; i < report.pages.size(); ++i) {
        if (i > 0) {
            device.setPageLayout(layoutOf(report.pages[i]));
            device.newPage();
        }
        const double scale = device.logicalDpiX() / 96.0;
        renderPage(p, report.pages[i], scale);
    }
    return p.end();
}

bool exportPdf(const PreparedReport& report, const QString& path)
{
    QPdfWriter writer(path);
    writer.setResolution(300);
    writer.setTitle(report.title);
    writer.setCreator(QStringLiteral("青石送货单软件"));
    return renderToDevice(writer, report);
}

} // namespace printing
