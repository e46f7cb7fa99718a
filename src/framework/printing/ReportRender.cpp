#include "framework/printing/ReportRender.h"

#include <QFile>
#include <QGlyphRun>
#include <QHash>
#include <QMutex>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPen>
#include <QRawFont>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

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
    // Shaped as Latin, the CJK face swaps a bill number's digits for
    // alternate glyphs that its character map does not hold: they print
    // alike, but a PDF's text then loses them ("D261215-001" reads "D -").
    // Report texts need no shaping, and unshaped they keep the glyphs the
    // character map gives, which read back as the text.
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

QRectF textArea(const PreparedItem& it, double textWidth)
{
    constexpr double least = 2, framed = 4;
    double left = least, right = least;
    const int sides = int(it.frame.left) + int(it.frame.right);
    const double spare = it.rect.width() - 2 * least - textWidth;
    if (sides > 0 && spare > 0) {
        const double extra = std::min(framed - least, spare / sides);
        left += it.frame.left ? extra : 0;
        right += it.frame.right ? extra : 0;
    }
    return it.rect.adjusted(left, 1, -right, -1);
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

// A text laid out once on one line, as the painter lays out a text drawn
// into a rectangle: its glyphs (each run in the font that has them, so
// Chinese falls back to a CJK face as before), the line's box and the ink
// of its glyphs, all relative to the layout's origin.
struct ShapedText {
    QList<QGlyphRun> runs;
    double width = 0;     // natural width, what alignment centres
    double advance = 0;   // with trailing spaces, what right alignment uses
    double height = 0;
    QRectF ink;
    bool oneLine = false;
    bool leftToRight = true;
    // Each run's glyphs and positions with the batch its face is gathered
    // into, read out of the runs the first time the text is gathered.
    struct Piece {
        size_t batch;
        QList<quint32> glyphs;
        QList<QPointF> positions;
    };
    std::vector<Piece> pieces;
};

// What the painter's own rectangle text does differently from one laid out
// line: line breaks, tabs, carriage returns and length variants.
bool plainLine(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\n' || u == u'\r' || u == u'\t' || u == 0x9c || u == QChar::LineSeparator || u == QChar::ParagraphSeparator)
            return false;
    }
    return true;
}

// Draws a page's items. A report repeats the same texts (names, colours,
// quantities) row after row, and laying a text out (shaping it) is most of
// what drawing it costs, so each distinct text of a font is shaped once per
// renderer. The painter clips a text whose line box is taller or wider than
// its rectangle, and in a PDF every clip writes the whole graphics state out
// twice; a clip that cuts no ink changes nothing on paper, so one is set only
// where the glyphs really reach past the rectangle. Lines and frames, all
// black, are stroked together at the end of the page (before a picture or a
// coloured text, which may cover them or be covered), one path per pen
// width instead of a pen change and a stroke per segment (black texts are
// gathered the same way); neighbouring cells
// share their edges, so what lies on one line is stroked once.
class Renderer {
public:
    explicit Renderer(QPainter& p) : m_p(p) {}

    // The font faces the pages were drawn with.
    const QList<QRawFont>& faces() const { return m_faces; }

    void draw(const PreparedPage& page, double scale)
    {
        m_p.save();
        m_p.scale(scale, scale);
        m_p.setRenderHint(QPainter::Antialiasing, false);
        m_p.setRenderHint(QPainter::TextAntialiasing, true);
        m_penColor = QColor();
        m_fontIndex = -1;
        for (const PreparedItem& it : page.items) {
            const QRectF r = it.rect;
            if (it.kind == PreparedItem::Line) {
                if (r.height() <= 0.5)
                    addLine(it.frame.width, r.topLeft(), r.topRight());
                else if (r.width() <= 0.5)
                    addLine(it.frame.width, r.topLeft(), r.bottomLeft());
                else
                    addLine(it.frame.width, r.topLeft(), r.bottomRight());
                continue;
            }
            if (it.kind == PreparedItem::Picture) {
                flush();
                QImage img;
                if (img.loadFromData(it.picture))
                    m_p.drawImage(r, img);
            } else if (!it.text.isEmpty()) {
                drawText(it);
            }
            if (it.frame.any()) {
                const double w = it.frame.width;
                if (it.frame.top) addLine(w, r.topLeft(), r.topRight());
                if (it.frame.bottom) addLine(w, r.bottomLeft(), r.bottomRight());
                if (it.frame.left) addLine(w, r.topLeft(), r.bottomLeft());
                if (it.frame.right) addLine(w, r.topRight(), r.bottomRight());
            }
        }
        flush();
        m_p.restore();
    }

private:
    struct FontSlot {
        Font font;
        QFont qfont;
        QHash<QString, ShapedText> shaped;
        std::unique_ptr<QTextLayout> layout;
        std::optional<Qt::LayoutDirection> direction;   // of the layout's text option
        bool facesNoted = false;                         // for the painter's own text
    };

    // A segment by the line it is on (across: y of a flat one, x of an
    // upright one) and the stretch of it covered (from <= to).
    struct Span {
        double across, from, to;
    };
    // The segments of one pen width on a page. A table's cells add each
    // edge once per cell, most of them continuing the edge the cell before
    // added on the same line: those are joined as they come, so the page's
    // end sorts a few grid lines rather than four spans per cell.
    struct PenLines {
        double width = 0;
        std::vector<Span> flat, upright;
        QList<QLineF> slanted;
    };
    static constexpr double kSameLine = 1e-6;

    // Joins s to a span on exactly its line that it starts within (one
    // of those added last, where a row's neighbouring cells are); otherwise
    // it waits for the sort at the end of the page. A span joined here is
    // one the sort would have joined too: it starts inside the other.
    static void extend(std::vector<Span>& spans, const Span& s)
    {
        const size_t look = std::min<size_t>(spans.size(), 32);
        for (size_t n = 1; n <= look; ++n) {
            Span& o = spans[spans.size() - n];
            if (o.across == s.across && o.from <= s.from && s.from <= o.to + kSameLine) {
                o.to = std::max(o.to, s.to);
                return;
            }
        }
        spans.push_back(s);
    }

    void addLine(double width, QPointF a, QPointF b)
    {
        auto pen = std::find_if(m_lines.begin(), m_lines.end(), [&](const PenLines& l) { return l.width == width; });
        if (pen == m_lines.end()) {
            m_lines.push_back({});
            pen = m_lines.end() - 1;
            pen->width = width;
        }
        if (std::abs(a.y() - b.y()) < kSameLine)
            extend(pen->flat, a.x() <= b.x() ? Span{ a.y(), a.x(), b.x() } : Span{ b.y(), b.x(), a.x() });
        else if (std::abs(a.x() - b.x()) < kSameLine)
            extend(pen->upright, a.y() <= b.y() ? Span{ a.x(), a.y(), b.y() } : Span{ b.x(), b.y(), a.y() });
        else
            pen->slanted.append(QLineF(a, b));
    }

    void flushLines()
    {
        for (PenLines& pen : m_lines) {
            if (pen.flat.empty() && pen.upright.empty() && pen.slanted.isEmpty())
                continue;
            m_p.setPen(linePen(pen.width));
            m_penColor = QColor();
            m_p.drawLines(joined(pen));
            pen.flat.clear();
            pen.upright.clear();
            pen.slanted.clear();
        }
    }

    // Horizontal and vertical segments of one pen merged where they lie on
    // the same line and touch or overlap. With the pen's square caps a
    // merged segment covers exactly what the pieces covered together; a
    // table's cell frames become one stroke per grid line.
    static QList<QLineF> joined(PenLines& pen)
    {
        QList<QLineF> out = pen.slanted;
        auto merge = [&](std::vector<Span>& spans, auto make) {
            std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
                return a.across != b.across ? a.across < b.across : a.from < b.from;
            });
            for (size_t i = 0; i < spans.size();) {
                const double at = spans[i].across;
                const double start = spans[i].from;
                double end = spans[i].to;
                size_t j = i + 1;
                while (j < spans.size() && std::abs(spans[j].across - at) < kSameLine && spans[j].from <= end + kSameLine) {
                    end = std::max(end, spans[j].to);
                    ++j;
                }
                out.append(make(at, start, end));
                i = j;
            }
        };
        merge(pen.flat, [](double y, double a, double b) { return QLineF(a, y, b, y); });
        merge(pen.upright, [](double x, double a, double b) { return QLineF(x, a, x, b); });
        return out;
    }

    int fontIndex(const Font& f)
    {
        if (m_fontIndex >= 0 && m_fonts[size_t(m_fontIndex)].font == f)
            return m_fontIndex;
        for (size_t i = 0; i < m_fonts.size(); ++i)
            if (m_fonts[i].font == f)
                return int(i);
        // Resolved for the device once: a font made for another resolution
        // would look its engines up again for every text laid out in it.
        m_fonts.push_back({ f, QFont(qtFont(f), m_p.device()), {}, nullptr, std::nullopt });
        return int(m_fonts.size() - 1);
    }

    ShapedText& shaped(FontSlot& slot, const QString& text)
    {
        auto found = slot.shaped.find(text);
        if (found != slot.shaped.end())
            return *found;
        ShapedText s;
        if (plainLine(text)) {
            // One layout per font takes each text in turn, cheaper than
            // making and dropping a layout for every text.
            if (!slot.layout) {
                slot.layout = std::make_unique<QTextLayout>(QString(), slot.qfont, m_p.device());
                // Keeps the glyphs shaped for the line: without it, ending
                // the layout drops them and reading the glyph runs shapes
                // again.
                slot.layout->setCacheEnabled(true);
            }
            QTextLayout& layout = *slot.layout;
            if (!slot.direction || *slot.direction != m_p.layoutDirection()) {
                QTextOption option;
                option.setTextDirection(m_p.layoutDirection());
                option.setAlignment(Qt::AlignLeft);
                layout.setTextOption(option);
                slot.direction = m_p.layoutDirection();
            }
            layout.setText(text);
            layout.beginLayout();
            QTextLine line = layout.createLine();
            line.setLineWidth(0x01000000);
            line.setPosition(QPointF(0, 0));
            const bool more = layout.createLine().isValid();
            layout.endLayout();
            if (!more && layout.lineCount() == 1) {
                s.oneLine = true;
                s.width = line.naturalTextWidth();
                s.advance = line.horizontalAdvance();
                // The painter aligns the line's exact box, not its height
                // rounded up to a whole unit.
                s.height = line.ascent() + line.descent();
                s.runs = line.glyphRuns();
                for (const QGlyphRun& run : std::as_const(s.runs))
                    noteFace(run.rawFont());
                s.leftToRight = std::none_of(s.runs.begin(), s.runs.end(), [](const QGlyphRun& run) { return run.isRightToLeft(); });
                for (const QGlyphRun& run : std::as_const(s.runs)) {
                    const QRawFont font = run.rawFont();
                    const QList<quint32> glyphs = run.glyphIndexes();
                    const QList<QPointF> at = run.positions();
                    for (qsizetype g = 0; g < glyphs.size() && g < at.size(); ++g) {
                        const QRectF box = font.boundingRect(glyphs[g]).translated(at[g]);
                        if (!box.isEmpty())
                            s.ink = s.ink.isNull() ? box : s.ink.united(box);
                    }
                }
            }
        }
        return *slot.shaped.insert(text, std::move(s));
    }

    void noteFace(const QRawFont& face)
    {
        const bool known = std::any_of(m_faces.cbegin(), m_faces.cend(), [&](const QRawFont& f) {
            return f.familyName() == face.familyName() && f.styleName() == face.styleName();
        });
        if (!known && face.isValid())
            m_faces.append(face);
    }

    void usePen(const QColor& color)
    {
        if (color != m_penColor) {
            m_p.setPen(color);
            m_penColor = color;
        }
    }

    // Black texts that need no clip are gathered into one glyph run per
    // font face and drawn together: the PDF writer opens a text object and
    // sets the colour and font once for all of them instead of per text.
    void gather(ShapedText& s, QPointF origin)
    {
        if (s.pieces.size() != size_t(s.runs.size())) {
            s.pieces.clear();
            for (const QGlyphRun& run : std::as_const(s.runs)) {
                const QRawFont font = run.rawFont();
                auto batch = std::find_if(m_texts.begin(), m_texts.end(), [&](const TextBatch& b) { return b.font == font; });
                if (batch == m_texts.end()) {
                    m_texts.push_back({ font, {}, {} });
                    batch = m_texts.end() - 1;
                }
                s.pieces.push_back({ size_t(batch - m_texts.begin()), run.glyphIndexes(), run.positions() });
            }
        }
        for (const ShapedText::Piece& piece : s.pieces) {
            TextBatch& batch = m_texts[piece.batch];
            batch.glyphs.append(piece.glyphs);
            for (const QPointF& at : piece.positions)
                batch.positions.append(at + origin);
        }
    }

    void flushTexts()
    {
        for (TextBatch& batch : m_texts) {
            if (batch.glyphs.isEmpty())
                continue;
            usePen(m_black);
            QGlyphRun run;
            run.setRawFont(batch.font);
            run.setGlyphIndexes(batch.glyphs);
            run.setPositions(batch.positions);
            m_p.drawGlyphRun(QPointF(0, 0), run);
            batch.glyphs.clear();
            batch.positions.clear();
        }
    }

    void flush()
    {
        flushTexts();
        flushLines();
    }

    void drawText(const PreparedItem& it)
    {
        const int fi = fontIndex(it.font);
        const bool black = it.font.color == m_black;
        if (!black)
            flush();
        int flags = it.hAlign == HAlign::Center ? Qt::AlignHCenter : it.hAlign == HAlign::Right ? Qt::AlignRight : Qt::AlignLeft;
        flags |= it.vAlign == VAlign::Center ? Qt::AlignVCenter : it.vAlign == VAlign::Bottom ? Qt::AlignBottom : Qt::AlignTop;
        if (it.wordWrap)
            flags |= Qt::TextWordWrap;
        ShapedText& s = it.font.underline ? m_none : shaped(m_fonts[size_t(fi)], it.text);
        const QRectF r = textArea(it, s.width);
        // A text that wraps, or that the painter would lay out otherwise,
        // goes through the painter's own routine.
        if (!s.oneLine || (it.wordWrap && s.width > std::max(0.0, r.width()))) {
            FontSlot& slot = m_fonts[size_t(fi)];
            if (!slot.facesNoted) {
                // The painter picks among the font's families as it goes.
                for (const QString& family : slot.qfont.families()) {
                    QFont one(slot.qfont);
                    one.setFamilies({ family });
                    noteFace(QRawFont::fromFont(one));
                }
                slot.facesNoted = true;
            }
            if (fi != m_fontIndex) {
                m_p.setFont(m_fonts[size_t(fi)].qfont);
                m_fontIndex = fi;
            }
            usePen(it.font.color);
            m_p.drawText(r, flags, it.text);
            return;
        }
        double yoff = 0;
        if (flags & Qt::AlignBottom)
            yoff = r.height() - s.height;
        else if (flags & Qt::AlignVCenter)
            yoff = (r.height() - s.height) / 2;
        double boxX = 0, drawX = 0;
        if (flags & Qt::AlignRight) {
            boxX = r.width() - s.width;
            drawX = r.width() - s.advance;
        } else if (flags & Qt::AlignHCenter) {
            boxX = (r.width() - s.width) / 2;
            drawX = (r.width() - s.advance) / 2;
        }
        const QPointF origin(r.x() + drawX, r.y() + yoff);
        const bool clip = !r.contains(QRectF(r.x() + boxX, r.y() + yoff, s.width, s.height))
            && !r.contains(s.ink.translated(origin));
        if (black && !clip && s.leftToRight) {
            gather(s, origin);
            return;
        }
        usePen(it.font.color);
        if (clip) {
            m_p.save();
            m_p.setClipRect(r, Qt::IntersectClip);
        }
        for (const QGlyphRun& run : s.runs)
            m_p.drawGlyphRun(origin, run);
        if (clip)
            m_p.restore();
    }

    QPainter& m_p;
    std::vector<FontSlot> m_fonts;
    int m_fontIndex = -1;
    QColor m_penColor;
    std::vector<PenLines> m_lines;
    struct TextBatch {
        QRawFont font;
        QList<quint32> glyphs;
        QList<QPointF> positions;
    };
    std::vector<TextBatch> m_texts;
    ShapedText m_none;   // an underlined text: the painter draws it
    QList<QRawFont> m_faces;
    const QColor m_black{ Qt::black };
};

} // namespace

void renderPage(QPainter& p, const PreparedPage& page, double scale)
{
    Renderer(p).draw(page, scale);
}

namespace {

// Qt's PDF writer (a print job on Linux is written as PDF too) compresses
// each page through a read buffer and an output buffer of 10 MB each, which
// Qt rounds up to 16 MB. The C library hands out blocks that large as fresh
// mappings, or grows the heap for them and gives the memory back to the
// system as soon as they are freed: every page of a report then maps,
// faults in and unmaps memory again, a large part of the time a report
// takes (more than drawing its pages where changing page tables is dear, as
// on virtual machines). Blocks below 32 MB come from the heap and up to
// 64 MB freed at its top is kept, so the pages of a report reuse the same
// buffers. Set once, for the whole program, the first time a report goes to
// a paged device.
void keepPageBuffers()
{
#ifdef __GLIBC__
    static const bool kept = [] {
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
        return true;
    }();
    (void)kept;
#endif
}

} // namespace

namespace {

bool renderPages(QPagedPaintDevice& device, const PreparedReport& report, QList<QRawFont>* faces)
{
    if (report.pages.empty())
        return false;
    keepPageBuffers();
    auto layoutOf = [](const PreparedPage& pg) {
        const double w = pg.width / kUnitsPerMM, h = pg.height / kUnitsPerMM;
        return QPageLayout(QPageSize(QSizeF(std::min(w, h), std::max(w, h)), QPageSize::Millimeter),
                           w > h ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
    };
    device.setPageLayout(layoutOf(report.pages.front()));
    QPainter p;
    if (!p.begin(&device))
        return false;
    Renderer renderer(p);
    for (size_t i = 0; i < report.pages.size(); ++i) {
        if (i > 0) {
            device.setPageLayout(layoutOf(report.pages[i]));
            device.newPage();
        }
        const double scale = device.logicalDpiX() / 96.0;
        renderer.draw(report.pages[i], scale);
    }
    if (faces)
        *faces = renderer.faces();
    return p.end();
}

// A CJK font draws a radical (U+2F25 ⼥) and the ideograph of the same shape
// (U+5973 女) with one glyph, and some rare ideographs of the extension block
// (U+3B35) with the glyph of a common one (U+80F6 胶). The PDF writer names
// each glyph of a font by the lowest code point the font maps to it, which
// is the radical or the rare one: the page shows 女 while its text reads ⼥,
// so 女鞋 cannot be found or copied. This gives, for such code points of the
// face, the common ideograph that shares their glyph.
QHash<uint, uint> sharedGlyphIdeographs(const QRawFont& face)
{
    static QMutex lock;
    static QHash<QString, QHash<uint, uint>> known;
    const QString key = face.familyName() + QLatin1Char('|') + face.styleName();
    const QMutexLocker locked(&lock);
    if (const auto found = known.constFind(key); found != known.cend())
        return *found;
    // Radicals, symbols, kana and extension A lie below the ideographs.
    constexpr uint kBelowFrom = 0x2E80, kHanFrom = 0x4E00, kHanTo = 0x9FFF;
    auto glyphsOf = [&face](uint from, uint to) {
        QString text;
        text.reserve(qsizetype(to - from + 1));
        for (uint u = from; u <= to; ++u)
            text += QChar(char16_t(u));
        return face.glyphIndexesForString(text);
    };
    const QList<quint32> below = glyphsOf(kBelowFrom, kHanFrom - 1);
    QHash<quint32, uint> lowestOf;
    for (qsizetype i = 0; i < below.size(); ++i)
        if (below[i] != 0 && !lowestOf.contains(below[i]))
            lowestOf.insert(below[i], kBelowFrom + uint(i));
    QHash<uint, uint> ideographOf;
    const QList<quint32> han = glyphsOf(kHanFrom, kHanTo);
    for (qsizetype i = 0; i < han.size(); ++i)
        if (const auto low = lowestOf.constFind(han[i]); low != lowestOf.cend() && !ideographOf.contains(*low))
            ideographOf.insert(*low, kHanFrom + uint(i));
    return *known.insert(key, ideographOf);
}

// Rewrites the code points of the PDF's ToUnicode maps that ideographOf
// names. The writer keeps these maps as plain text and every code point as
// four hex digits, so each is replaced in place at the same length and the
// file's cross-reference offsets stay right.
bool readGlyphsAsIdeographs(const QString& path, const QHash<uint, uint>& ideographOf)
{
    if (ideographOf.isEmpty())
        return true;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray pdf = file.readAll();
    bool changed = false;
    // The hex string at pos (after blanks): its digits' offset and length.
    auto hexAt = [&pdf](qsizetype& pos, qsizetype end, qsizetype& digits) {
        while (pos < end && std::isspace(uchar(pdf[pos])))
            ++pos;
        if (pos >= end || pdf[pos] != '<')
            return qsizetype(-1);
        const qsizetype close = pdf.indexOf('>', pos);
        if (close < 0 || close > end)
            return qsizetype(-1);
        digits = pos + 1;
        const qsizetype length = close - digits;
        pos = close + 1;
        return length;
    };
    auto fix = [&](qsizetype digits, qsizetype length) {
        if (length != 4)
            return;
        bool ok = false;
        const uint code = pdf.mid(digits, 4).toUInt(&ok, 16);
        const auto to = ideographOf.constFind(code);
        if (!ok || to == ideographOf.cend())
            return;
        pdf.replace(digits, 4, QByteArray::number(*to, 16).toUpper().rightJustified(4, '0'));
        changed = true;
    };
    for (qsizetype map = pdf.indexOf("begincmap"); map >= 0; map = pdf.indexOf("begincmap", map + 1)) {
        const qsizetype mapEnd = pdf.indexOf("endcmap", map);
        if (mapEnd < 0)
            break;
        for (qsizetype at = pdf.indexOf("beginbfchar", map); at >= 0 && at < mapEnd; at = pdf.indexOf("beginbfchar", at + 1)) {
            const qsizetype end = pdf.indexOf("endbfchar", at);
            qsizetype pos = at + 11, digits = 0, length = 0;
            while (end > 0 && hexAt(pos, end, digits) >= 0 && (length = hexAt(pos, end, digits)) >= 0)
                fix(digits, length);
        }
        for (qsizetype at = pdf.indexOf("beginbfrange", map); at >= 0 && at < mapEnd; at = pdf.indexOf("beginbfrange", at + 1)) {
            const qsizetype end = pdf.indexOf("endbfrange", at);
            qsizetype pos = at + 12, digits = 0;
            while (end > 0) {
                const qsizetype lowLength = hexAt(pos, end, digits);
                const QByteArray low = pdf.mid(digits, std::max<qsizetype>(lowLength, 0));
                const qsizetype highLength = hexAt(pos, end, digits);
                if (lowLength < 0 || highLength < 0)
                    break;
                const bool single = pdf.mid(digits, highLength) == low;
                while (pos < end && std::isspace(uchar(pdf[pos])))
                    ++pos;
                if (pos < end && pdf[pos] == '[') {
                    ++pos;
                    for (qsizetype length = 0; (length = hexAt(pos, end, digits)) >= 0;)
                        fix(digits, length);
                    while (pos < end && pdf[pos] != ']')
                        ++pos;
                    ++pos;
                } else if (const qsizetype length = hexAt(pos, end, digits); length >= 0) {
                    // A run of codes counted up from one start: only a run of
                    // one can be given another code point.
                    if (single)
                        fix(digits, length);
                } else {
                    break;
                }
            }
        }
        map = mapEnd;
    }
    if (!changed)
        return true;
    return file.seek(0) && file.write(pdf) == pdf.size();
}

} // namespace

bool renderToDevice(QPagedPaintDevice& device, const PreparedReport& report)
{
    return renderPages(device, report, nullptr);
}

bool exportPdf(const PreparedReport& report, const QString& path)
{
    QList<QRawFont> faces;
    {
        QPdfWriter writer(path);
        writer.setResolution(300);
        writer.setTitle(report.title);
        writer.setCreator(QStringLiteral("青石送货单软件"));
        if (!renderPages(writer, report, &faces))
            return false;
    }
    QHash<uint, uint> ideographOf;
    for (const QRawFont& face : std::as_const(faces)) {
        const QHash<uint, uint> shared = sharedGlyphIdeographs(face);
        for (auto it = shared.cbegin(); it != shared.cend(); ++it)
            if (!ideographOf.contains(it.key()))
                ideographOf.insert(it.key(), it.value());
    }
    return readGlyphsAsIdeographs(path, ideographOf);
}

} // namespace printing
