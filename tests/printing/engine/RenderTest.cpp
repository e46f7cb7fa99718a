// Drawing a prepared page: the renderer lays each distinct text out once and
// leaves out clips that cut nothing, so what it paints is compared, pixel for
// pixel, with every item drawn the plain way (the painter's own rectangle
// text, one line per segment).
#include "framework/printing/ReportRender.h"

#include <QImage>
#include <QPainter>
#include <QPen>
#include <QFontMetricsF>
#include <gtest/gtest.h>

using namespace printing;

namespace {

// The width of a text, for its padding: one line's on the device, 0 for
// what the painter lays out itself.
double naturalWidth(const PreparedItem& it, QPaintDevice* device)
{
    for (const QChar c : it.text) {
        const char16_t u = c.unicode();
        if (u == u'\n' || u == u'\r' || u == u'\t' || u == 0x9c || u == QChar::LineSeparator || u == QChar::ParagraphSeparator)
            return 0;
    }
    if (it.font.underline)
        return 0;
    return QFontMetricsF(qtFont(it.font), device).horizontalAdvance(it.text);
}

void drawPlainly(QPainter& p, const PreparedPage& page, double scale)
{
    p.save();
    p.scale(scale, scale);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    auto pen = [&](double w) {
        QPen pen(Qt::black, w);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
    };
    for (const PreparedItem& it : page.items) {
        const QRectF r = it.rect;
        if (it.kind == PreparedItem::Line) {
            pen(it.frame.width);
            p.drawLine(r.height() <= 0.5 ? QLineF(r.topLeft(), r.topRight()) : QLineF(r.topLeft(), r.bottomLeft()));
            continue;
        }
        p.setFont(qtFont(it.font));
        p.setPen(it.font.color);
        int flags = it.hAlign == HAlign::Center ? Qt::AlignHCenter : it.hAlign == HAlign::Right ? Qt::AlignRight : Qt::AlignLeft;
        flags |= it.vAlign == VAlign::Center ? Qt::AlignVCenter : it.vAlign == VAlign::Bottom ? Qt::AlignBottom : Qt::AlignTop;
        if (it.wordWrap)
            flags |= Qt::TextWordWrap;
        p.drawText(textArea(it, naturalWidth(it, p.device())), flags, it.text);
        if (it.frame.any()) {
            pen(it.frame.width);
            if (it.frame.top) p.drawLine(r.topLeft(), r.topRight());
            if (it.frame.bottom) p.drawLine(r.bottomLeft(), r.bottomRight());
            if (it.frame.left) p.drawLine(r.topLeft(), r.bottomLeft());
            if (it.frame.right) p.drawLine(r.topRight(), r.bottomRight());
        }
    }
    p.restore();
}

QImage paint(const PreparedPage& page, double scale, bool plain)
{
    QImage img(int(page.width * scale), int(page.height * scale), QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    if (plain)
        drawPlainly(p, page, scale);
    else
        renderPage(p, page, scale);
    return img;
}

PreparedItem text(QRectF r, const QString& s, HAlign h = HAlign::Left, VAlign v = VAlign::Center)
{
    PreparedItem it;
    it.rect = r;
    it.text = s;
    it.hAlign = h;
    it.vAlign = v;
    it.frame = Frame::all();
    return it;
}

// A page of what reports hold: a table whose rows repeat texts in every
// alignment, Chinese and Latin with kerning pairs, texts too wide or too tall
// for their cells, wrapped and multi-line texts, other fonts and colours,
// free lines of two widths.
PreparedPage samplePage()
{
    PreparedPage page;
    page.width = 560;
    page.height = 420;
    const QStringList texts{ QStringLiteral("男式休闲皮鞋12"), QStringLiteral("P00017"), QStringLiteral("AVATAR To Wa 1,234.50"),
                             QStringLiteral("黑色"), QStringLiteral("jgpqy ÅÉ"), QStringLiteral("加急 Urgent") };
    const HAlign hs[] = { HAlign::Left, HAlign::Center, HAlign::Right };
    const VAlign vs[] = { VAlign::Top, VAlign::Center, VAlign::Bottom };
    double y = 10;
    for (int row = 0; row < 9; ++row) {
        const double h = row % 3 == 0 ? 14 : row % 3 == 1 ? 19 : 27;   // shorter and taller than a line
        double x = 10;
        for (int col = 0; col < texts.size(); ++col) {
            const double w = col == 2 ? 95 : 80;
            page.items.push_back(text(QRectF(x, y, w, h), texts[(col + row) % texts.size()], hs[(row + col) % 3], vs[row / 3]));
            x += w;
        }
        y += h;
    }
    PreparedItem wide = text(QRectF(10, y + 5, 60, 20), QStringLiteral("一段放不下的很长的备注文字 overflow"));
    PreparedItem wrapped = text(QRectF(80, y + 5, 90, 60), QStringLiteral("一段要折行的备注文字，折成几行 wrapped words"), HAlign::Center, VAlign::Top);
    wrapped.wordWrap = true;
    PreparedItem fitsWrapped = text(QRectF(180, y + 5, 90, 20), QStringLiteral("短备注"), HAlign::Right);
    fitsWrapped.wordWrap = true;
    PreparedItem lines = text(QRectF(280, y + 5, 90, 40), QStringLiteral("第一行\n第二行"), HAlign::Center);
    PreparedItem bold = text(QRectF(380, y + 5, 80, 20), QStringLiteral("合计 Total"), HAlign::Right);
    bold.font.bold = true;
    bold.font.size = 12;
    PreparedItem red = text(QRectF(460, y + 5, 90, 20), QStringLiteral("红色 Red"), HAlign::Center);
    red.font.color = Qt::red;
    red.font.italic = true;
    PreparedItem under = text(QRectF(380, y + 30, 90, 20), QStringLiteral("下划线 Under"));
    under.font.underline = true;
    under.font.name = QStringLiteral("Arial");
    PreparedItem padded = text(QRectF(460, y + 30, 90, 20), QStringLiteral("  空格  "), HAlign::Right);
    padded.frame = Frame{ false, true, false, true, 2.5 };
    for (const PreparedItem& it : { wide, wrapped, fitsWrapped, lines, bold, red, under, padded })
        page.items.push_back(it);
    for (const double w : { 1.0, 3.0 }) {
        PreparedItem line;
        line.kind = PreparedItem::Line;
        line.rect = QRectF(10, y + 80 + w * 4, 540, 0);
        line.frame.width = w;
        page.items.push_back(line);
        line.rect = QRectF(540 - w * 10, y + 70, 0, 40);
        page.items.push_back(line);
    }
    // Free lines on one line: drawn backwards over another, a gap of a few
    // units, one that starts where another ends, one inside another.
    PreparedItem line;
    line.kind = PreparedItem::Line;
    const double by = y + 100;
    for (const QRectF& r : { QRectF(20, by, 100, 0), QRectF(160, by, -80, 0), QRectF(165, by, 60, 0), QRectF(225, by, 40, 0),
                             QRectF(30, by, 20, 0), QRectF(300, by, 0, 10), QRectF(300, by + 14, 0, -4), QRectF(300, by + 16, 0, 4) }) {
        line.rect = r;
        page.items.push_back(line);
    }
    return page;
}

// Ink in one picture with no ink within a pixel of it in the other. The
// preview's glyph cache may shade a glyph edge a little differently when its
// position differs by a fraction of a 64th of a pixel; a text out of place, a
// glyph from another font or a clip cut differently leaves whole strokes.
int strayInk(const QImage& a, const QImage& b, QImage& marks)
{
    auto dark = [](const QImage& img, int x, int y) { return qGray(img.pixel(x, y)) < 128; };
    auto darkNear = [&](const QImage& img, int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx, ny = y + dy;
                if (nx >= 0 && ny >= 0 && nx < img.width() && ny < img.height() && dark(img, nx, ny))
                    return true;
            }
        return false;
    };
    int stray = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if ((dark(a, x, y) && !darkNear(b, x, y)) || (dark(b, x, y) && !darkNear(a, x, y))) {
                ++stray;
                marks.setPixel(x, y, qRgb(255, 0, 0));
            }
    return stray;
}

} // namespace

TEST(Render, APagePaintsAsEveryItemDrawnPlainly)
{
    const PreparedPage page = samplePage();
    // Whole pixels, and the PDF writer's 300 dpi and twice that, where a
    // text a third of a unit out of place leaves stray ink.
    for (const double scale : { 1.0, 300.0 / 96.0, 600.0 / 96.0 }) {
        const QImage plain = paint(page, scale, true);
        const QImage fast = paint(page, scale, false);
        ASSERT_EQ(plain.size(), fast.size());
        QImage marks = plain.copy();
        const int stray = strayInk(plain, fast, marks);
        EXPECT_EQ(stray, 0) << "scale " << scale;
        if (stray && qEnvironmentVariableIsSet("ERP_RENDER_DIFF"))
            marks.save(qEnvironmentVariable("ERP_RENDER_DIFF") + QStringLiteral("-marks.png"));
    }
}

// A figure in a table cell keeps a padding from the cell's frame lines, up
// to 4 units as far as it leaves room (never less than 2); a side without
// a line keeps 2.
TEST(Render, TextKeepsAPaddingFromTheFrameLinesOfItsCell)
{
    const struct {
        const char* what;
        double cellWidth, textWidth;
        Frame frame;
        double left, right;   // room kept on either side
    } cases[] = {
        { "room to spare", 60, 40, Frame::all(), 4, 4 },
        { "tight", 48, 40, Frame::all(), 4, 4 },
        { "tighter", 46, 40, Frame::all(), 3, 3 },
        { "too wide", 38, 40, Frame::all(), 2, 2 },
        { "a line on the right only", 60, 40, Frame{ false, true, true, true }, 2, 4 },
        { "no lines (a title)", 60, 40, Frame{}, 2, 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PreparedItem it;
        it.rect = QRectF(100, 50, c.cellWidth, 20);
        it.frame = c.frame;
        const QRectF area = textArea(it, c.textWidth);
        EXPECT_DOUBLE_EQ(area.left() - it.rect.left(), c.left);
        EXPECT_DOUBLE_EQ(it.rect.right() - area.right(), c.right);
        EXPECT_DOUBLE_EQ(area.top() - it.rect.top(), 1);
    }
}
