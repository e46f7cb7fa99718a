/*
 * Turns the print context held in dm.print and dm.form into a Report and hands the prepared pages
 * to the preview or the printer. PrintGridReport drives a run: buildGridReport picks a stored
 * design or else builds a layout from the print settings, prepareReport fills it with data, and
 * the ReportOutput set beforehand receives it. Both routes add their table columns through
 * Builder, whose methods place cells from left to right and return the width they used. The output
 * pointer, the last report and its name are shared by the whole program, and a normal print uses
 * up the size list.
 */
#include "framework/printing/FastReportPrint.h"
#include "framework/printing/PrintService.h"

#include "core/DataModule.h"
#include "core/OBRARCompress.h"
#include "db/Dataset.h"
#include "framework/printing/DefaultTemplates.h"
#include "framework/printing/Fr3.h"
#include "framework/printing/ReportServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace printing {

namespace {

// Set through setReportOutput and not deleted here, so its owner must keep it alive while prints
// can run. While it is null, PrintGridReport builds the report and then throws.
ReportOutput* g_output = nullptr;

// Row heights and styles for building one report. Builder keeps a reference and changes
// pageSumLabelArmed, so each build needs a fresh copy from layoutRulesOf.
struct LayoutRules {
    double headerH = 22, dataH = 20, sumH = 20, totalH = 21;
    SpecialLayout special;
    QString sizeAlign;
    bool pageSumLabelArmed = true;   // "页计" replaces the first bracketed page sum only
};

// Anything but the two known words, an empty string included, aligns left.
HAlign alignOf(const QString& a)
{
    if (a == QStringLiteral("居中"))
        return HAlign::Center;
    if (a == QStringLiteral("右对齐"))
        return HAlign::Right;
    return HAlign::Left;
}

Font fontOf(const QString& name, int size, const QColor& color = Qt::black)
{
    Font f;
    f.name = name;
    f.size = size;
    f.color = color;
    return f;
}

// Stops the whole print with a message naming the title item. Empty text counts as no number too,
// so a Space item without its parentheses ends here.
int toIntOrThrow(const QString& text, const QString& item)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok)
        throw PrintError(QStringLiteral("“%1”不是有效的整数（标题项 %2）").arg(text, item));
    return v;
}

// The text inside the first "(" ... ")" of an item.
QString parenthesised(const QString& item)
{
    // Runs from the first opening to the last closing parenthesis: "Line(2;3)" gives "2;3".
    // Without a proper pair the result is empty, which Line reads as its defaults and Space
    // refuses.
    const qsizetype open = item.indexOf(QLatin1Char('('));
    const qsizetype close = item.lastIndexOf(QLatin1Char(')'));
    if (open < 0 || close < open)
        return {};
    return item.mid(open + 1, close - open - 1);
}

// A column title as the grid shows it: "库存|数量" is a two-level title,
// its group above its column, on two lines.
QString columnTitle(const QString& caption)
{
    QString t = caption;
    t.replace(QLatin1Char('|'), QLatin1Char('\n'));
    return t;
}

// The column header's row grows to hold the two-level titles on their
// lines: every title cell of the row (row height rowH) with it.
void fitTitleLines(Band* header, double rowH)
{
    if (!header)
        return;
    // A title cell is known by its place: top 0 and a height within half a unit of the row's.
    // Other objects that a template keeps in the same band stay as they are.
    auto inRow = [rowH](const ReportObject& o) { return o.top == 0 && std::fabs(o.height - rowH) < 0.5; };
    int lines = 1;
    double lineH = 0;
    for (const ReportObject& o : header->objects)
        if (inRow(o) && o.text.contains(QLatin1Char('\n'))) {
            lines = std::max(lines, int(o.text.count(QLatin1Char('\n'))) + 1);
            // Points become units at 96 to the inch, with a quarter added as line spacing: a 9
            // point font gives 9 * 96 / 72 * 1.25 = 15.
            lineH = std::max(lineH, std::ceil(o.font.size * 96.0 / 72.0 * 1.25));
        }
    if (lines == 1)
        return;
    // The row already holds one line, so only the further ones add height: two lines of 15 take a
    // row of 22 to 37. The bands below are not moved here; a caller that needs it does that
    // itself.
    const double grow = (lines - 1) * lineH;
    for (ReportObject& o : header->objects)
        if (inRow(o))
            o.height += grow;
    header->height += grow;
}

// Adds title lines and table columns to a report. It keeps references to the data module, the
// report and the rules, so it must not outlive them. The scales and the font shrink are working
// state of one add call and are put back when that call ends.
class Builder {
public:
    Builder(core::TDM& dm, Report& report, LayoutRules& rules) : m_dm(dm), m_report(report), m_rules(rules) {}

    // The title language: one line of items joined by "+", groups in braces.
    void AddTitleLine(Band& band, double top, double& h, const QString& text, const Font& font)
    {
        // h comes in as the height of a text row and goes out as the height the line really used.
        // Take "Space(10)+{A+B}+C": the space moves x to 10, the group becomes one memo at 10
        // holding both values, and as A and B still advance x by 65 each, C starts at 140.
        double x = 0;
        double lineHeight = 0;
        QString rest = text;
        while (!rest.isEmpty()) {
            QString piece;
            bool group = false;
            const qsizetype brace = rest.indexOf(QLatin1Char('{'));
            const qsizetype close = rest.indexOf(QLatin1Char('}'));
            if (brace >= 0) {
                piece = rest.left(brace);
                // Drops the "+" that joins the text before the group to the brace. When the line
                // begins with the brace the piece is empty and chop does nothing.
                piece.chop(1);
                rest = rest.mid(brace + 1);
            } else if (close >= 0) {
                piece = rest.left(close);
                group = true;
                rest = rest.mid(close + 1);
            } else {
                piece = rest;
                rest.clear();
            }
            const double groupLeft = x;
            QString groupText;
            for (QString item : piece.split(QLatin1Char('+'))) {
                // An item without a width advances x by 65 and its memo grows with its text.
                // "120,OrderNo" gives a fixed box 120 wide, and a prefix that is no number falls
                // back to 65. An item opening with "[" is literal text, so a comma in it is no
                // width.
                double w = 65;
                bool grows = true;
                const qsizetype comma = item.indexOf(QLatin1Char(','));
                if (comma >= 0 && !item.startsWith(QLatin1Char('['))) {
                    bool ok = false;
                    const int given = item.left(comma).trimmed().toInt(&ok);
                    w = ok ? given : 65;
                    grows = false;
                    item = item.mid(comma + 1);
                }
                // Doubled or outer plus signs, such as the one left after a closing brace, give
                // empty items; they take no room.
                if (item.isEmpty())
                    continue;
                // Keywords are recognised by how the item begins, whatever its case, and are tried
                // before the item is taken for a field of the master.
                const QString upper = item.trimmed().toUpper();
                if (upper.startsWith(QStringLiteral("LINE"))) {
                    const QString inner = parenthesised(item);
                    // Thickness and downward offset: "Line(2;3)" draws a rule 2 thick at top + 4.
                    // With empty parentheses, or none, it is 1 thick at top + 1.
                    int t = 1, d = 0;
                    if (!inner.trimmed().isEmpty()) {
                        const QStringList parts = inner.split(QLatin1Char(';'));
                        t = toIntOrThrow(parts.at(0), item);
                        if (parts.size() > 1)
                            d = toIntOrThrow(parts.at(1), item);
                    }
                    ReportObject line;
                    line.type = ObjectType::Line;
                    line.name = m_report.uniqueName(QStringLiteral("Line"));
                    line.left = x;
                    line.top = top + d + 1;
                    line.width = w;
                    line.height = 0;
                    line.frame.top = true;
                    line.frame.width = t;
                    band.objects.push_back(line);
                    // A line holding only rules is as high as the first rule plus 1, for example 3
                    // for a thickness of 2. A text item anywhere on the line sets the full row
                    // height instead.
                    if (lineHeight == 0)
                        lineHeight = t + 1;
                    x += w;
                    continue;
                }
                if (upper.startsWith(QStringLiteral("SPACE"))) {
                    // Moves x alone and leaves lineHeight as it is, so a line made only of gaps
                    // reports a height of 0 and takes no vertical room.
                    x += toIntOrThrow(parenthesised(item), item);
                    continue;
                }
                QString value;
                if (item.startsWith(QLatin1Char('['))) {
                    const qsizetype end = item.lastIndexOf(QLatin1Char(']'));
                    // Takes what stands between the first bracket and the last closing one; with
                    // no closing bracket, the rest of the item.
                    value = item.mid(1, end < 0 ? -1 : end - 1);
                } else if (upper.startsWith(QStringLiteral("COMPANY"))) {
                    value = m_dm.CompanyName;
                } else if (upper.startsWith(QStringLiteral("PAGE"))) {
                    value = QStringLiteral("[Page#]/[TotalPages#]");
                } else {
                    value = QStringLiteral("[frxDBMaster.\"") + item.trimmed() + QStringLiteral("\"]");
                }
                lineHeight = h;
                // Values in a group are strung together and drawn as one memo after the loop, so
                // that they follow each other without the gaps that separate boxes would leave.
                if (group) {
                    groupText += value;
                } else {
                    ReportObject o = memoObject(m_report.uniqueName(QStringLiteral("Memo")), x, top, w, h, value);
                    o.vAlign = VAlign::Center;
                    o.wordWrap = false;
                    o.autoWidth = grows;
                    o.font = font;
                    band.objects.push_back(o);
                }
                x += w;
            }
            if (group && !groupText.isEmpty()) {
                ReportObject o = memoObject(m_report.uniqueName(QStringLiteral("Memo")), groupLeft, top, 200, h, groupText);
                o.vAlign = VAlign::Center;
                o.wordWrap = false;
                o.autoWidth = true;
                o.font = font;
                band.objects.push_back(o);
            }
        }
        // The caller adds this to its y, and therefore has to set h again before the next line.
        h = lineHeight;
    }

    // The bands a column is written to. A null band is skipped, which is how a layout without page
    // sums or totals is expressed.
    struct Target {
        Band* header = nullptr;
        Band* data = nullptr;
        Band* pageSum = nullptr;
        Band* total = nullptr;
        // Row heights of the cells; 0: the band's height (a built report's
        // bands are one row high, a template's may hold more below the row).
        double headerH = 0, dataH = 0, sumH = 0, totalH = 0;
        // Room for the columns from their left edge; 0: no limit.
        double room = 0;
        // Never taller than the band itself: a wanted 22 in a band of 18 gives 18.
        static double cellHeight(const Band* band, double h) { return h > 0 ? std::min(h, band->height) : band->height; }
    };

    // Writes one column as a framed cell in each band the target has, all at the same x, and
    // returns the width used so that callers can add it to x. A picture column returns 0 and the
    // next column takes its place.
    double AddColumn(const Target& t, double x, double w, const QString& caption, int kind, const QString& formulaText,
                     const QString& wrap, const QString& align, const QString& field)
    {
        // A picture column has no text to print: it is left out of the table
        // (its width too) rather than printed as a placeholder.
        if (const db::Dataset* ds = m_dm.print.dsPrintItem; ds && !field.isEmpty() && ds->hasField(field)
                                                               && ds->field(field).type == db::FieldType::Blob)
            return 0;
        const SpecialLayout& sp = m_rules.special;
        auto framed = [&](ReportObject o) {
            o.frame = Frame::all();
            return o;
        };
        if (t.header) {
            ReportObject o = framed(memoObject(m_report.uniqueName(QStringLiteral("Memo")), x, 0, w, Target::cellHeight(t.header, t.headerH),
                                               columnTitle(caption)));
            o.hAlign = HAlign::Center;
            o.vAlign = VAlign::Center;
            // The wrap word chooses the rows: "标题换行" wraps the title, "记录换行" the data and sum
            // cells, "全部换行" all of them, and any other word none.
            o.wordWrap = wrap == QStringLiteral("标题换行") || wrap == QStringLiteral("全部换行");
            o.font = fontOf(sp.NameFontName, shrunk(sp.NameFontSize));
            t.header->objects.push_back(o);
        }
        QString formula = formulaText.trimmed();
        // Must run before the sum cells are made: it cuts the part after "/" off formula, and
        // sumCell reads what is left as the function or label.
        const DisplayFormat format = columnFormat(kind, formula, field);
        const bool wrapData = wrap == QStringLiteral("记录换行") || wrap == QStringLiteral("全部换行");
        const HAlign h = alignOf(align);
        if (t.data) {
            ReportObject o = framed(memoObject(m_report.uniqueName(QStringLiteral("Memo")), x, 0, w, Target::cellHeight(t.data, t.dataH), QString()));
            // Without a field the cell stays an empty frame; AddSizeColumns uses this to pad the
            // table with blank columns.
            if (!field.isEmpty()) {
                o.dataSet = QStringLiteral("frxDBDetail");
                o.dataField = field;
                o.text = QStringLiteral("[frxDBDetail.\"") + field + QStringLiteral("\"]");
            }
            o.hAlign = h;
            o.vAlign = VAlign::Center;
            o.wordWrap = wrapData;
            o.font = fontOf(sp.DataFontName, shrunk(sp.DataFontSize));
            o.format = format;
            t.data->objects.push_back(o);
        }
        auto sumCell = [&](Band* band, bool pageSum) {
            const double cellH = Target::cellHeight(band, pageSum ? t.sumH : t.totalH);
            ReportObject o = framed(memoObject(m_report.uniqueName(QStringLiteral("Memo")), x, 0, w, cellH, QString()));
            o.hAlign = h;
            o.vAlign = VAlign::Center;
            o.wordWrap = wrapData;
            o.font = fontOf(sp.SumFontName, shrunk(sp.SumFontSize));
            o.format = format;
            if (!formula.isEmpty()) {
                // A bracketed formula is a label printed as it stands, centred: "[合计]" prints 合计.
                // Anything else names a function over the detail rows, so "Sum" on Qty becomes
                // [Sum(<frxDBDetail."Qty">)].
                if (formula.startsWith(QLatin1Char('[')) && formula.endsWith(QLatin1Char(']'))) {
                    o.text = formula.mid(1, formula.size() - 2);
                    o.hAlign = HAlign::Center;
                    // The flag sits in the rules, so it is used up once for the report. Only the
                    // page sum row is relabelled; the total row of the same column keeps its own
                    // label.
                    if (pageSum && m_rules.pageSumLabelArmed) {
                        o.text = QStringLiteral("页计");
                        m_rules.pageSumLabelArmed = false;
                    }
                } else {
                    o.text = QStringLiteral("[") + formula + QStringLiteral("(<frxDBDetail.\"") + field + QStringLiteral("\">)]");
                }
            }
            // Added even when the column has no formula, so that the frame of the sum row runs on
            // without a hole.
            band->objects.push_back(o);
        };
        if (t.pageSum)
            sumCell(t.pageSum, true);
        if (t.total)
            sumCell(t.total, false);
        return w;
    }

    // The print format of a column's data and sums, from the part of its
    // formula after "/"; formula is left with the part before it.
    DisplayFormat columnFormat(int kind, QString& formula, const QString& field) const
    {
        // With kind 1, "Sum/2" leaves formula as "Sum" and gives the number format "%2.2f". A part
        // after the slash that is no integer is kept as the format itself. An empty one counts as
        // no format, so for kinds 0 to 2 the field's own display mask decides.
        DisplayFormat format;
        const qsizetype slash = formula.indexOf(QLatin1Char('/'));
        if (slash >= 0) {
            QString f = formula.mid(slash + 1);
            bool whole = false;
            const int decimals = f.toInt(&whole);
            if (whole)
                f = QStringLiteral("%2.") + QString::number(decimals) + QStringLiteral("f");
            format.format = f;
            formula = formula.left(slash);
            format.kind = kind == 1 ? FormatKind::Number : kind == 2 ? FormatKind::DateTime
                : kind == 3                                         ? FormatKind::Boolean
                                                                    : FormatKind::Text;
        }
        // Without a format of its own a number prints with the decimals the
        // window shows it with (the 价格/金额小数点 of the parameters), a
        // date as the window shows it (the day alone where it shows no time).
        if (format.format.isEmpty() && !field.isEmpty() && (kind == 0 || kind == 1 || kind == 2))
            if (const db::Dataset* ds = m_dm.print.dsPrintItem; ds && ds->hasField(field))
                format = fieldNumberFormat(ds->field(field));
        return format;
    }

    // The width a column of the field list needs for its caption, its
    // widest value (a text up to the limit of fittedWidth) and its sum,
    // with the padding a cell keeps.
    double columnNeed(const QString& caption, const QString& field, int kind, const QString& formulaText) const
    {
        const SpecialLayout& sp = m_rules.special;
        QString formula = formulaText.trimmed();
        const DisplayFormat format = columnFormat(kind, formula, field);
        const Font sums = fontOf(sp.SumFontName, sp.SumFontSize);
        // A bracketed formula is measured without its brackets, as that is how it will be printed;
        // a function name is not measured, only its result further down.
        double widest = std::max(textWidth(columnTitle(caption.trimmed()), fontOf(sp.NameFontName, sp.NameFontSize)),
                                 formula.startsWith(QLatin1Char('[')) ? textWidth(formula.mid(1, formula.size() - 2), sums) : 0.0);
        const db::Dataset* ds = m_dm.print.dsPrintItem;
        if (ds && !field.isEmpty() && ds->active() && ds->hasField(field)) {
            const db::FieldDef& f = ds->field(field);
            const bool number = f.type == db::FieldType::Float || f.type == db::FieldType::Integer;
            const Font data = fontOf(sp.DataFontName, sp.DataFontSize);
            double values = 0, sum = 0;
            // At most 500 rows are measured, and the sum that is measured is that of the same
            // rows.
            const int rows = std::min(ds->recordCount(), 500);
            for (int r = 0; r < rows; ++r) {
                const QVariant v = ds->valueAt(r, field);
                sum += number ? v.toDouble() : 0;
                values = std::max(values, textWidth(formatValue(v, format), data));
            }
            // The 8 units of padding are added at the end, so a text is capped at 232 here to come
            // out at the 240 that fittedWidth allows. Figures have no cap, because a cut figure
            // would be misread.
            widest = std::max(widest, f.type == db::FieldType::String ? std::min(values, kTextWidthLimit - 8) : values);
            if (number && formula.compare(QStringLiteral("Sum"), Qt::CaseInsensitive) == 0)
                widest = std::max(widest, textWidth(formatValue(sum, format), sums));
        }
        return std::ceil(widest + 8);
    }

    // One size column: the detail field it prints, its title and its width, already scaled.
    struct SizeItem {
        QString field, label;
        double width;
    };
    std::vector<SizeItem> sizeItems() const
    {
        // Entries are separated by commas, each "field/label/width". With no extra width and no
        // scaling, "S1/38/30" gives 30 + 1 = 31, and a missing or unreadable width counts as 30.
        // Entries without a label part or with a blank field are left out. Rounding down keeps
        // scaled columns from adding up to more than was planned.
        std::vector<SizeItem> items;
        for (const QString& entry : m_dm.print.PrintSizeList.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QStringList parts = entry.split(QLatin1Char('/'));
            if (parts.size() < 2 || parts.at(0).trimmed().isEmpty())
                continue;
            bool ok = false;
            const int w = parts.size() > 2 ? parts.at(2).trimmed().toInt(&ok) : 0;
            items.push_back({ parts.at(0).trimmed(), parts.at(1),
                              std::floor(double((ok ? w : 30) + m_rules.special.SizeAddWidth + 1) * m_scale) });
        }
        return items;
    }

    // Adds the sizes of this print, each with a SUM, then blank columns 24 wide until there are at
    // least least of them: 7 sizes with a least of 10 get 3 blanks. The blanks are not scaled.
    double AddSizeColumns(const Target& t, double x, int least)
    {
        const double start = x;
        const auto items = sizeItems();
        for (const auto& it : items)
            x += AddColumn(t, x, it.width, it.label, 0, QStringLiteral("SUM"), QStringLiteral("不换行"), m_rules.sizeAlign, it.field);
        for (int i = int(items.size()); i < least; ++i)
            x += AddColumn(t, x, 24, QString(), 0, QString(), QStringLiteral("不换行"), m_rules.sizeAlign, QString());
        return x - start;
    }

    // Serves templates that draw their own numbered size cells instead of taking generated
    // columns. Size 1 goes to fsMemo1, dsMemo1 and so on; a name the template lacks is skipped,
    // and cells numbered beyond the sizes keep their text.
    void fillTemplateSizes()
    {
        const auto items = sizeItems();
        for (size_t i = 0; i < items.size(); ++i) {
            const QString m = QString::number(i + 1);
            const QString& f = items[i].field;
            if (auto* o = m_report.findObject(QStringLiteral("fsMemo") + m))
                o->text = items[i].label;
            if (auto* o = m_report.findObject(QStringLiteral("dsMemo") + m)) {
                o->dataSet = QStringLiteral("frxDBDetail");
                o->dataField = f;
                o->text = QStringLiteral("[frxDBDetail.\"") + f + QStringLiteral("\"]");
            }
            for (const char* prefix : { "psMemo", "ssMemo" }) {
                if (auto* o = m_report.findObject(QLatin1String(prefix) + m)) {
                    o->dataSet = QStringLiteral("frxDBDetail");
                    // The cell now holds an expression over all rows, so it must not stay bound to
                    // a single field.
                    o->dataField.clear();
                    o->text = QStringLiteral("[Sum(<frxDBDetail.\"") + f + QStringLiteral("\">)]");
                }
            }
        }
    }

    // Reads the least number of size columns from the marker's formula: "SUM/10" gives 10. No
    // slash or no number means 0, so nothing is padded.
    static int leastOf(const QString& formula)
    {
        const qsizetype slash = formula.indexOf(QLatin1Char('/'));
        if (slash < 0)
            return 0;
        bool ok = false;
        const int n = formula.mid(slash + 1).trimmed().toInt(&ok);
        return ok ? n : 0;
    }

    // A text column at least as wide as its longest value (up to a limit),
    // so a bill number or a model is not cut off in print.
    static constexpr double kTextWidthLimit = 240;
    // Asks for an open dataset as well, because callers go on to measure its rows.
    bool isTextField(const QString& field) const
    {
        const db::Dataset* ds = m_dm.print.dsPrintItem;
        return ds && !field.isEmpty() && ds->active() && ds->hasField(field) && ds->field(field).type == db::FieldType::String;
    }

    // Only ever widens, and only text fields. With w = 80, a value 130 wide gives 138 and one 300
    // wide gives 240, while a column already set to 260 stays at 260.
    double fittedWidth(const QString& field, double w) const
    {
        const db::Dataset* ds = m_dm.print.dsPrintItem;
        if (!isTextField(field))
            return w;
        constexpr double limit = kTextWidthLimit;
        const Font f = fontOf(m_rules.special.DataFontName, m_rules.special.DataFontSize);
        const int rows = std::min(ds->recordCount(), 500);
        double widest = 0;
        // The first 500 rows are looked at, and the search ends early once the limit is reached,
        // since wider values could not change the result.
        for (int r = 0; r < rows && widest < limit; ++r)
            widest = std::max(widest, textWidth(ds->valueAt(r, field).toString(), f) + 8);
        return std::max(w, std::min(widest, limit));
    }

    // Marks the row of a field list or settings where the size columns go. The empty field is part
    // of the test, so a real field that happens to be titled SIZE stays an ordinary column.
    static bool isSizeMarker(const QString& caption, const QString& field)
    {
        return caption.trimmed().compare(QStringLiteral("SIZE"), Qt::CaseInsensitive) == 0 && field.isEmpty();
    }

    // Works in passes over the same list: add up the wanted widths, choose the scales, compare
    // each column with what its content needs, then write the cells.
    void addFieldListColumns(const Target& t, double x)
    {
        db::Dataset& list = *m_dm.print.cdsPrintField;
        // The grid's columns are as wide as on screen; wider together than
        // the page, the last ones would fall off it. They are narrowed alike,
        // but for the text columns, fitted to their longest value, while the
        // others leave room enough: a narrowed bill number loses letters.
        m_scale = 1;
        // Both scales must be 1 during the first pass, because sizeItems multiplies by m_scale and
        // the total has to be the unscaled one.
        m_textScale = 1;
        if (t.room > 0) {
            double total = 0, texts = 0;
            for (int r = 0; r < list.recordCount(); ++r) {
                const QString field = list.valueAt(r, QStringLiteral("FieldName")).toString();
                if (isSizeMarker(list.valueAt(r, QStringLiteral("DispName")).toString(), field)) {
                    for (const auto& it : sizeItems())
                        total += it.width;
                } else {
                    const double w = fittedWidth(field, list.valueAt(r, QStringLiteral("Width")).toInt());
                    total += w;
                    if (isTextField(field))
                        texts += w;
                }
            }
            if (total > t.room) {
                const double others = total - texts;
                // The text columns keep their width if the others can keep at least half of
                // theirs. With room 700, texts 300 and others 600, the others shrink to 400 / 600
                // of their width. With texts 500 only 200 would remain, less than 300, so all
                // columns shrink by 700 / 1100.
                if (others > 0 && t.room - texts >= others * 0.5) {
                    m_scale = (t.room - texts) / others;
                } else {
                    m_scale = t.room / total;
                    m_textScale = m_scale;
                }
            }
        }
        // The scales must hold until the last column is written, since AddSizeColumns reads
        // m_scale as well. The destructors put them back to 1 on every way out, also when
        // something throws.
        struct Reset {
            double& s;
            ~Reset() { s = 1; }
        } reset{ m_scale }, resetText{ m_textScale };
        // Narrowed (or shown narrow), a column could lose digits of its
        // widest figure or its sum: it takes the width it needs from the
        // columns that have more than they need.
        std::vector<double> widths(size_t(list.recordCount()), 0), needs(widths.size(), 0);
        // What columns lack and what others have over, added up separately. Size markers are
        // passed over with width and need both 0, so they neither give nor receive.
        double short_ = 0, spare = 0;
        for (int r = 0; r < list.recordCount(); ++r) {
            const QString field = list.valueAt(r, QStringLiteral("FieldName")).toString();
            const QString caption = list.valueAt(r, QStringLiteral("DispName")).toString();
            if (isSizeMarker(caption, field))
                continue;
            const size_t i = size_t(r);
            widths[i] = std::floor(fittedWidth(field, list.valueAt(r, QStringLiteral("Width")).toInt())
                                   * (isTextField(field) ? m_textScale : m_scale));
            needs[i] = columnNeed(caption, field, list.valueAt(r, QStringLiteral("Kind")).toInt(),
                                  list.valueAt(r, QStringLiteral("Expr")).toString());
            short_ += std::max(0.0, needs[i] - widths[i]);
            spare += std::max(0.0, widths[i] - needs[i]);
        }
        if (short_ > 0) {
            // On a limited page columns may grow only by what the others can spare; without a
            // limit the whole shortage is met. If 30 is lacking and 20 can be spared, a column
            // short of 15 gets 15 * 20 / 30 = 10.
            const double given = t.room > 0 ? std::min(short_, spare) : short_;
            double added = 0;
            for (size_t i = 0; i < widths.size(); ++i) {
                if (needs[i] > widths[i]) {
                    const double more = std::floor((needs[i] - widths[i]) * given / short_);
                    widths[i] += more;
                    added += more;
                }
            }
            // Taken from the others alike, whole units, the largest spare
            // giving the units left over.
            if (t.room > 0 && added > 0) {
                std::vector<std::pair<double, size_t>> left;
                for (size_t i = 0; i < widths.size(); ++i) {
                    if (widths[i] <= needs[i])
                        continue;
                    const double over = widths[i] - needs[i];
                    const double less = std::floor(over * added / spare);
                    widths[i] -= less;
                    added -= less;
                    left.emplace_back(over - less, i);
                }
                std::sort(left.begin(), left.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
                for (const auto& [over, i] : left) {
                    if (added <= 0)
                        break;
                    if (over >= 1) {
                        widths[i] -= 1;
                        added -= 1;
                    }
                }
            }
        }
        // widths has one entry for each row of the list in the same order, so the list must not be
        // sorted or filtered between the passes.
        for (int r = 0; r < list.recordCount(); ++r) {
            const QString field = list.valueAt(r, QStringLiteral("FieldName")).toString();
            const QString caption = list.valueAt(r, QStringLiteral("DispName")).toString();
            const QString expr = list.valueAt(r, QStringLiteral("Expr")).toString();
            if (isSizeMarker(caption, field))
                x += AddSizeColumns(t, x, leastOf(expr));
            else
                x += AddColumn(t, x, widths[size_t(r)], caption,
                               list.valueAt(r, QStringLiteral("Kind")).toInt(), expr,
                               list.valueAt(r, QStringLiteral("Wrap")).toString(),
                               list.valueAt(r, QStringLiteral("Align")).toString(), field);
        }
    }

    // The default layout's columns: every visible field of the print
    // dataset, as wide as the grid shows it where the page has room, never
    // narrower than its caption, its widest value and its total in print;
    // when even that is wider than the page, the fonts are made smaller
    // until it fits, so that no figure loses digits.
    struct ColumnPlan {
        // Index into the dataset's fields, not a position among the printed columns.
        int field = -1;
        double width = 0;
        QString footer;   // the grid's footer of the field, as a print formula
    };
    // What planDatasetColumns worked out and addDatasetColumns carries out. The widths hold only
    // together with shrink, because they were measured at the reduced fonts.
    struct DatasetPlan {
        std::vector<ColumnPlan> columns;
        int shrink = 0;          // points off every font
        // Stays as found before any shrinking; buildFromSettings turns the page on it even though
        // smaller fonts might have made the columns fit.
        bool fits = true;        // at the original fonts
    };

    // Only measures and adds nothing to the report, so it can be run again for another page width.
    // Without a print dataset the plan is empty and counts as fitting. A room of 0 or less means
    // no limit.
    DatasetPlan planDatasetColumns(double room) const
    {
        DatasetPlan plan;
        const db::Dataset* ds = m_dm.print.dsPrintItem;
        if (!ds)
            return plan;
        struct Need {
            QString caption, value, total;
        };
        const QHash<QString, QString>& footers = printFooters(m_dm);
        const SpecialLayout& sp = m_rules.special;
        const Font data = fontOf(sp.DataFontName, sp.DataFontSize);
        // A closed dataset has no rows to measure, so its columns are sized by caption and footer
        // alone.
        const int rows = ds->active() ? ds->recordCount() : 0;
        std::vector<Need> needs;
        std::vector<double> base;
        // The grid's order where the print has a grid (a calculated column
        // comes last among the fields but where the window shows it on paper),
        // then any field the grid does not list.
        std::vector<int> order;
        // Keeps a field from being planned twice when the order names it more than once or when
        // the second loop reaches it. Names the dataset does not have are ignored.
        std::vector<bool> taken(size_t(ds->fieldCount()), false);
        for (const QString& name : printColumnOrder(m_dm)) {
            const int i = ds->fieldIndex(name);
            if (i >= 0 && !taken[size_t(i)]) {
                taken[size_t(i)] = true;
                order.push_back(i);
            }
        }
        for (int i = 0; i < ds->fieldCount(); ++i)
            if (!taken[size_t(i)])
                order.push_back(i);
        for (const int i : order) {
            const db::FieldDef& f = ds->fieldAt(i);
            if (!f.visible || f.type == db::FieldType::Blob)
                continue;
            ColumnPlan c;
            c.field = i;
            c.footer = footers.value(f.name);
            Need n;
            n.caption = columnTitle(f.label().trimmed());
            const DisplayFormat format = fieldNumberFormat(f);
            const bool number = f.type == db::FieldType::Float || f.type == db::FieldType::Integer;
            double widest = -1;
            double sum = 0, low = 0, high = 0;
            for (int r = 0; r < rows; ++r) {
                const QVariant v = ds->valueAt(r, f.name);
                // Figures are compared as numbers over all rows, and only the lowest and the
                // highest are formatted and measured: of -1000 and 999 the first is wider. Texts
                // have to be measured one by one, so they stop after 1000 rows.
                if (number) {
                    // The widest figure is the lowest or the highest.
                    const double d = v.toDouble();
                    sum += d;
                    if (r == 0 || d < low)
                        low = d;
                    if (r == 0 || d > high)
                        high = d;
                } else if (r < 1000) {
                    const QString text = formatValue(v, format);
                    const double w = textWidth(text, data);
                    if (w > widest) {
                        widest = w;
                        n.value = text;
                    }
                }
            }
            if (number && rows > 0) {
                const QString a = formatValue(low, format), b = formatValue(high, format);
                n.value = textWidth(a, data) > textWidth(b, data) ? a : b;
            }
            // Predicts the text of the total cell to measure it: a label without its brackets, the
            // sum, or the row count. For any other function the highest value stands in for the
            // result.
            const QString footer = c.footer.trimmed();
            if (footer.startsWith(QLatin1Char('[')) && footer.endsWith(QLatin1Char(']')))
                n.total = footer.mid(1, footer.size() - 2);
            else if (footer.compare(QStringLiteral("Sum"), Qt::CaseInsensitive) == 0)
                n.total = formatValue(sum, format);
            else if (footer.compare(QStringLiteral("Count"), Qt::CaseInsensitive) == 0)
                n.total = QString::number(rows);
            else if (!footer.isEmpty())
                n.total = formatValue(high, format);
            plan.columns.push_back(c);
            needs.push_back(n);
            // columns, needs and base grow together, and the code below pairs them by index. base
            // is the width the column would like, need the width it cannot go below.
            base.push_back(fittedWidth(f.name, fieldPrintWidth(f)));
        }
        // The padding a printed cell keeps on either side, and a little more.
        constexpr double pad = 8;
        // Fills out with the needed widths when every font is that many points smaller, and
        // returns their total without changing the plan.
        auto needAt = [&](int shrink, std::vector<double>& out) {
            const Font head = fontOf(sp.NameFontName, shrunkBy(sp.NameFontSize, shrink));
            const Font body = fontOf(sp.DataFontName, shrunkBy(sp.DataFontSize, shrink));
            const Font foot = fontOf(sp.SumFontName, shrunkBy(sp.SumFontSize, shrink));
            out.clear();
            double total = 0;
            for (const Need& n : needs) {
                const double w = std::ceil(std::max({ textWidth(n.caption, head), textWidth(n.value, body), textWidth(n.total, foot) }) + pad);
                out.push_back(w);
                total += w;
            }
            return total;
        };
        std::vector<double> need;
        double total = needAt(0, need);
        // Has to be judged before the loop, which may bring total under room by making the fonts
        // smaller.
        plan.fits = room <= 0 || total <= room;
        const int most = std::max({ sp.NameFontSize, sp.DataFontSize, sp.SumFontSize });
        // Takes one point at a time off all fonts until the columns fit. shrunkBy stops at its
        // floor, so going on past the largest font size could gain nothing, and the loop ends
        // there even if the table is still too wide.
        while (room > 0 && total > room && plan.shrink < most) {
            ++plan.shrink;
            total = needAt(plan.shrink, need);
        }
        double slack = 0;
        for (size_t i = 0; i < need.size(); ++i)
            slack += std::max(0.0, base[i] - need[i]);
        // What the page has beyond the needs goes to the columns the grid
        // shows wider, alike; a page too narrow even for the smallest fonts
        // narrows every column alike.
        const double spare = room > 0 ? room - total : slack;
        // With room 700, needs of 600 and wishes of 200 beyond them, 100 is spare and each wish is
        // met by half: a column needing 80 that would like 120 gets 100. When the spare room
        // covers all wishes, each column gets its full width.
        const double share = spare >= slack ? 1 : spare > 0 && slack > 0 ? spare / slack : 0;
        // Applies only when the smallest fonts are still too wide: needs of 800 on 700 give each
        // column 0.875 of its need.
        const double narrow = room > 0 && total > room ? room / total : 1;
        for (size_t i = 0; i < need.size(); ++i)
            plan.columns[i].width = std::floor((need[i] + std::max(0.0, base[i] - need[i]) * share) * narrow);
        return plan;
    }

    void addDatasetColumns(const Target& t, double x, const DatasetPlan& plan)
    {
        db::Dataset* ds = m_dm.print.dsPrintItem;
        if (!ds)
            return;
        // AddColumn takes its font sizes through shrunk, so the plan's shrink must be in force
        // while the cells are made. It goes back to 0 afterwards, so that columns added later by
        // another method keep full fonts.
        m_fontShrink = plan.shrink;
        struct Reset {
            int& s;
            ~Reset() { s = 0; }
        } reset{ m_fontShrink };
        for (const ColumnPlan& c : plan.columns) {
            const db::FieldDef& f = ds->fieldAt(c.field);
            // Alignment is judged by the field's full width, not by the planned one, so narrowing
            // a table does not change how its columns are aligned.
            const int full = fieldPrintWidth(f);
            const QString align = fieldAlign(int(f.type), full);
            const int kind = fieldKind(int(f.type));
            // Nothing stands before the slash, so a yes/no column has no sum; the part after it
            // becomes the format of its cells.
            const QString formula = f.type == db::FieldType::Bool ? QStringLiteral("/×,√") : c.footer;
            x += AddColumn(t, x, c.width, f.label().trimmed(), kind, formula, QStringLiteral("不换行"), align, f.name);
        }
    }

private:
    core::TDM& m_dm;
    Report& m_report;
    LayoutRules& m_rules;
    double m_scale = 1;       // of the field list's columns while they are added
    double m_textScale = 1;   // of its text columns
    int m_fontShrink = 0;     // points off the fonts of the columns being added

    // Never goes below 4 points, nor below the size itself where that is smaller: 9 less 3 is 6, 9
    // less 7 is 4, and a 3 point font stays at 3.
    static int shrunkBy(int size, int points) { return points > 0 ? std::max(std::min(size, 4), size - points) : size; }
    int shrunk(int size) const { return shrunkBy(size, m_fontShrink); }
};

// The text of a title line that is a gap and one text ("Space(310)+[销售
// 汇总]", "Space(255)+Company"): the line meant to stand in the middle.
// Null for every other line.
QString centredTitle(const QString& line, const QString& company)
{
    // Only digits may stand in the gap, and exactly one literal or the company may follow, so a
    // line with a further item is left where its author placed it.
    static const QRegularExpression form(QStringLiteral("^\\s*space\\(\\s*\\d+\\s*\\)\\s*\\+\\s*(\\[[^\\]]*\\]|company)\\s*$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = form.match(line);
    if (!m.hasMatch())
        return {};
    const QString item = m.captured(1);
    return item.startsWith(QLatin1Char('[')) ? item.mid(1, item.size() - 2) : company;
}

// Puts the header's title objects in the middle of the table of the
// column header below them (of the page when it has no columns), each as
// wide as the table or its text, whichever is wider, inside the page.
void centreOverTable(ReportPage& pg, const std::vector<std::pair<size_t, QString>>& titles)
{
    Band* header = pg.band(BandType::PageHeader);
    const Band* columns = pg.band(BandType::ColumnHeader);
    if (!header)
        return;
    const double room = pg.contentWidth();
    // Starts as an inverted range: if no column object narrows it, right stays at or below left
    // and the page's whole width is used.
    double left = room, right = 0;
    if (columns) {
        for (const ReportObject& o : columns->objects) {
            left = std::min(left, o.left);
            right = std::max(right, o.left + o.width);
        }
    }
    if (right <= left) {
        left = 0;
        right = room;
    }
    for (const auto& [index, text] : titles) {
        ReportObject& o = header->objects[index];
        // For a table from 5 to 405 on a page of 1000, a text of 300 gets a box of 400 at 5. A
        // text of 600 gets 608, whose centred left of -99 is moved to 0. As w never exceeds room,
        // the upper bound of the clamp cannot fall below 0.
        const double w = std::min(room, std::max(right - left, textWidth(text, o.font) + 8));
        o.left = std::clamp((left + right - w) / 2, 0.0, room - w);
        o.width = w;
        o.autoWidth = false;
        o.hAlign = HAlign::Center;
    }
}

bool fieldListReady(core::TDM& dm, const QString& n)
{
    // The name has to match as well: a field list left over from another report would otherwise
    // set this one's columns.
    const auto& list = dm.print.cdsPrintField;
    return list && list->active() && !list->isEmpty() && dm.print.PrintFieldReport == n;
}

// Lays out a whole report from print settings: the paper, the bands, the title lines and header
// fields, then the columns from exactly one of three sources. In order of preference these are the
// print's field list, the columns stored in the settings, and the dataset itself.
void buildFromSettings(core::TDM& dm, const QString& n, const PrintSettings& s, LayoutRules& rules, Report& report)
{
    const bool ownSettings = s.fileExists;   // else s holds the defaults
    ReportPage page;
    if (!s.IsUseDefaultPaper) {
        // Sizes are stored in tenths of the page's unit: 2100 becomes 210.
        page.paperWidth = std::round(s.PageWidth / 10.0);
        page.paperHeight = std::round(s.PageLength / 10.0);
    }
    page.landscape = s.Orientation != 0;
    // Width and length describe the upright sheet, so they change places for a turned one, the
    // default paper included.
    if (page.landscape)
        std::swap(page.paperWidth, page.paperHeight);
    page.topMargin = s.TopMargin;
    page.bottomMargin = s.BottomMargin;
    page.leftMargin = s.LeftMargin;
    page.rightMargin = s.RightMargin;
    const double columnsLeft = 5;
    // An explicit choice in the settings wins. Without one, the field list is used only when the
    // settings hold no columns of their own, so that columns set up by the site are not passed
    // over.
    const bool byField = s.isPrintByField ? *s.isPrintByField != 0 : s.ColCount == 0;
    const bool fieldList = fieldListReady(dm, n) && byField;
    const bool datasetColumns = !fieldList && s.ColCount <= 0;
    // The default layout: a list whose columns do not fit across the page
    // prints it turned, unless the site chose the page's orientation; and
    // it prints the total row its grid shows, unless the site chose what
    // the summary prints.
    Builder::DatasetPlan plan;
    bool totals = s.IsPrintExpr != 0;
    if (datasetColumns) {
        const Builder planner(dm, report, rules);
        // Planned before the bands exist, because the result decides the orientation and whether
        // there is a summary band. The width is that of the page less the 5 units the columns
        // start at.
        plan = planner.planDatasetColumns(page.contentWidth() - columnsLeft);
        if (!plan.fits && !ownSettings && !page.landscape) {
            page.landscape = true;
            std::swap(page.paperWidth, page.paperHeight);
            // The turned page is wider, so the old widths and font shrink no longer apply and the
            // plan is made again.
            plan = planner.planDatasetColumns(page.contentWidth() - columnsLeft);
        }
        if (!ownSettings)
            for (const auto& c : plan.columns)
                totals = totals || !c.footer.isEmpty();
    }
    page.addBand(BandType::PageHeader, QStringLiteral("PageHeader1"), 0);
    page.addBand(BandType::ColumnHeader, QStringLiteral("ColumnHeader1"), rules.headerH);
    page.addBand(BandType::MasterData, QStringLiteral("MasterData1"), rules.dataH).dataSet = QStringLiteral("frxDBDetail");
    if (s.isColumnFooter != 0)
        page.addBand(BandType::ColumnFooter, QStringLiteral("ColumnFooter1"), rules.sumH);
    if (totals)
        page.addBand(BandType::ReportSummary, QStringLiteral("ReportSummary1"), rules.totalH);
    page.addBand(BandType::PageFooter, QStringLiteral("PageFooter1"), 0);
    double top = 0;
    for (auto& b : page.bands) {
        // Page header and footer still have height 0 here; counting at least 20 for each band
        // gives every band a top of its own, which the comparison of tops near the end relies on.
        b.top = top;
        top += std::max(b.height, 20.0);
    }
    report.pages.push_back(page);
    // push_back copied the page, so from here on changes must go through pg. The old copy is read
    // only for its orientation.
    ReportPage& pg = report.pages.back();
    Builder b(dm, report, rules);

    auto font = [](const TitleFont& f) { return fontOf(f.FontName, f.FontSize, colorFromText(f.FontColor)); };
    Band& header = *pg.band(BandType::PageHeader);
    double y = 0, h = 0;
    std::vector<std::pair<size_t, QString>> titles;   // object of a centred title line, its text
    // Remembers a centred line by the index of its object, since a pointer could go stale as more
    // objects are added. A line that did not yield exactly one object is not recorded.
    auto titleLine = [&](const QString& line, const TitleFont& f) {
        const size_t first = header.objects.size();
        b.AddTitleLine(header, y, h, line, font(f));
        if (const QString text = centredTitle(line, dm.CompanyName); !text.isNull() && header.objects.size() == first + 1)
            titles.emplace_back(first, text);
    };
    if (!s.ATS_0.isEmpty()) {
        // h still holds what the previous title line used, 0 before the first. After a first title
        // 30 high the second starts at 30.
        y += h;
        h = s.AT.Height;
        titleLine(s.ATS_0, s.AT);
    }
    if (!s.BTS_0.isEmpty()) {
        y += h;
        h = s.BT.Height;
        titleLine(s.BTS_0, s.BT);
    }
    y += h;
    bool headerLines = false;
    for (const QString& line : s.lines1) {
        if (line.isEmpty())
            continue;
        // Set anew for every line, because AddTitleLine replaces h with the height the line used.
        h = s.T1.Height;
        b.AddTitleLine(header, y, h, line, font(s.T1));
        y += h;
        headerLines = true;
    }
    // A bill printed by its grid with no header lines of its own set up
    // still shows what identifies it: its header as the window shows it.
    if (!headerLines && dm.print.dsMaster && !printHeader(dm).isEmpty())
        y += addHeaderFields(report, header, y, pg.contentWidth(), printHeader(dm), font(s.T1), dm.print.dsMaster) + 4;
    header.height = y;
    Band& footer = *pg.band(BandType::PageFooter);
    y = 0;
    for (const QString& line : s.lines2) {
        if (line.isEmpty())
            continue;
        h = s.T2.Height;
        b.AddTitleLine(footer, y, h, line, font(s.T2));
        y += h;
    }
    // A page footer without lines still keeps 5 units.
    footer.height = y == 0 ? 5 : y;

    Builder::Target t{ pg.band(BandType::ColumnHeader), pg.band(BandType::MasterData), pg.band(BandType::ColumnFooter),
                       pg.band(BandType::ReportSummary) };
    const double x = columnsLeft;
    t.room = pg.contentWidth() - x;
    if (fieldList) {
        b.addFieldListColumns(t, x);
    } else if (s.ColCount > 0) {
        double cx = x;
        // Size columns go where the marker stands. If no marker was printed, and one with IsPrint
        // off counts as none, they follow the last column.
        bool markerPrinted = false;
        for (const ColumnEntry& c : s.columns) {
            if (!c.IsPrint)
                continue;
            if (Builder::isSizeMarker(c.DispName, c.FieldName)) {
                cx += b.AddSizeColumns(t, cx, Builder::leastOf(c.Expr));
                markerPrinted = true;
            } else {
                cx += b.AddColumn(t, cx, c.Width, c.DispName, c.Kind, c.Expr, c.Wrap, c.Align, c.FieldName);
            }
        }
        if (!markerPrinted)
            b.AddSizeColumns(t, cx, 0);
    } else {
        b.addDatasetColumns(t, x, plan);
    }
    const double headerBefore = t.header->height;
    fitTitleLines(t.header, rules.headerH);
    // When two-level titles made the header row higher, each band below it moves down by the same
    // amount: a row grown from 22 to 37 moves them by 15.
    if (const double grown = t.header->height - headerBefore; grown > 0)
        for (auto& band : pg.bands)
            if (band.top > t.header->top)
                band.top += grown;
    // The gap before the company and the report title centres them over a
    // portrait page; over a turned page they would sit left of the table's
    // centre, so there they are centred over the table.
    if (page.landscape)
        centreOverTable(pg, titles);
}

// Loads a design from the bytes of a ReportTable row or a file.
void loadTemplate(const QByteArray& data, const QString& what, Report& report)
{
    // A design that cannot be read ends the print with an error; there is no falling back to
    // another design or to the settings.
    QString error;
    if (!readFr3(data, report, &error))
        throw PrintError(QStringLiteral("报表模板“%1”无法读取：%2").arg(what, error));
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw PrintError(QStringLiteral("报表模板“%1”无法打开：%2").arg(path, f.errorString()));
    return f.readAll();
}

} // namespace

void setReportOutput(ReportOutput* output) { g_output = output; }
ReportOutput* reportOutput() { return g_output; }

// The report built last, empty before the first build. The reference stays valid for the life of
// the program, but buildGridReport replaces the contents on each run, so take a copy to keep a
// report.
Report& currentReport()
{
    static Report report;
    return report;
}

QString& currentReportName()
{
    static QString name;
    return name;
}

// The layout rules of report n: the size columns' alignment and the site's
// special layout, whose extra height every band row takes.
static LayoutRules layoutRulesOf(core::TDM& dm, const QString& n)
{
    // Starts from the defaults on each call, which also arms the page sum label again. An extra
    // height of 4 turns rows of 22, 20, 20 and 21 into 26, 24, 24 and 25.
    LayoutRules rules;
    rules.sizeAlign = dm.print.SizeColumnAlign;
    rules.special = readSpecialLayout(reportFile(dm, n, QStringLiteral("_特殊.txt")));
    rules.headerH += rules.special.AddHeight;
    rules.dataH += rules.special.AddHeight;
    rules.sumH += rules.special.AddHeight;
    rules.totalH += rules.special.AddHeight;
    return rules;
}

// Builds from the saved settings even where a template exists for the name. Unlike buildGridReport
// it leaves the current report and the size list as they are.
Report settingsLayout(core::TDM& dm, const QString& n)
{
    LayoutRules rules = layoutRulesOf(dm, n);
    const QString file = reportFile(dm, n, QStringLiteral(".dat"));
    Report report;
    buildFromSettings(dm, n, readPrintSettings(file, n, SettingsReader::Print, dm.CompanyName), rules, report);
    return report;
}

bool reportsInTable(core::TDM& dm)
{
    return dm.sys.isRptSaveToTable;
}

DataSources dataSources(core::TDM& dm)
{
    // The sources point at the data module's own datasets, which therefore have to stay in place
    // until the report is prepared. The time comes from dm's clock where one is set, else from the
    // system.
    DataSources s;
    s.master = dm.print.dsMaster;
    s.detail = dm.print.dsPrintItem;
    s.subDetail = subDetail(dm);
    s.userFunction = &core::frxReport1UserFunction;
    s.now = dm.clock ? dm.clk().now() : QDateTime::currentDateTime();
    return s;
}

// Looks for a design in a fixed order: the report table if the site uses it, a packed .fr8, a
// plain .fr3, and last the print settings. The setup's preview skips all designs and reads the
// settings from its .tmp file.
GridReport buildGridReport(core::TDM& dm)
{
    const QString n = dm.form.ReportName;
    GridReport out;
    Report& report = out.report;
    LayoutRules rules = layoutRulesOf(dm, n);

    QString settingsFile = reportFile(dm, n, QStringLiteral(".dat"));
    bool templateMode = false;
    bool fromFile = false;
    if (dm.print.PreviewFromSetup) {
        settingsFile = reportFile(dm, n, QStringLiteral(".tmp"));
    } else {
        bool fromTable = false;
        if (reportsInTable(dm)) {
            // If the name has several rows, the one with the lowest ID is used. A row found here
            // keeps the template files from being looked at.
            const auto rows = dm.conn().rows(
                QStringLiteral("SELECT RptDesign FROM ReportTable WHERE (RptName = :n) ORDER BY ID") + dm.conn().dialect().limit(1),
                { { QStringLiteral("n"), n } });
            if (!rows.empty()) {
                loadTemplate(rows.front().begin().value().toByteArray(), n, report);
                out.source = ReportSource::Table;
                templateMode = fromTable = true;
            }
        }
        const QString fr8 = reportFile(dm, n, QStringLiteral(".fr8"));
        const QString fr3 = reportFile(dm, n, QStringLiteral(".fr3"));
        if (!fromTable && QFileInfo::exists(fr8)) {
            const QString unpacked = QDir(dm.TempPath).filePath(n + QStringLiteral(".fr3"));
            // Removes the unpacked template on every way out of the block, also when reading it
            // throws.
            struct Remove {
                QString path;
                ~Remove() { QFile::remove(path); }
            } cleanup{ unpacked };
            QDir().mkpath(dm.TempPath);
            // An older copy has to go first, so that the check after unpacking can only find a
            // file this run produced.
            QFile::remove(unpacked);
            if (core::UnpackFile(fr8, dm.TempPath, core::GetTemplatePassword(dm)) && QFileInfo::exists(unpacked)) {
                loadTemplate(readAll(unpacked), n + QStringLiteral(".fr8"), report);
                out.source = ReportSource::PackedTemplate;
                templateMode = fromFile = true;
            }
        } else if (!fromTable && QFileInfo::exists(fr3)) {
            loadTemplate(readAll(fr3), fr3, report);
            out.source = ReportSource::Template;
            templateMode = fromFile = true;
        }
    }

    if (templateMode) {
        if (auto* company = report.findObject(QStringLiteral("COMPANY")))
            company->text = dm.CompanyName;
        Builder b(dm, report, rules);
        // A template gets generated columns only if it has a band of this name. The other three
        // bands are optional, and a missing one is skipped.
        if (Band* columns = report.findBand(QStringLiteral("MasterDataYM"))) {
            Builder::Target t{ report.findBand(QStringLiteral("ColumnHeader1")), columns,
                               report.findBand(QStringLiteral("ColumnFooter1")), report.findBand(QStringLiteral("ReportSummary1")) };
            // Row heights are given here because a template's band may hold more than the row: a
            // summary with signatures is far higher than its totals row. In buildFromSettings the
            // bands are one row high and these stay 0.
            t.headerH = rules.headerH;
            t.dataH = rules.dataH;
            t.sumH = rules.sumH;
            t.totalH = rules.totalH;
            // The room is the content width of the page that holds the detail band. Columns start
            // at 0 here, not at 5 as in the settings layout.
            for (const ReportPage& p : report.pages)
                for (const Band& band : p.bands)
                    if (&band == t.data)
                        t.room = p.contentWidth();
            // Only a template from a file takes the field list. A design from the table that
            // already has detail cells keeps them as drawn.
            if (fromFile && fieldListReady(dm, n)) {
                b.addFieldListColumns(t, 0);
            } else if (columns->objects.empty()) {
                // A band left to the list's columns and no field list for
                // this print: the columns the default layout prints, with
                // the total row the grid shows where it shows one.
                const Builder::DatasetPlan plan = b.planDatasetColumns(t.room);
                const bool totals = std::any_of(plan.columns.begin(), plan.columns.end(),
                                                [](const Builder::ColumnPlan& c) { return !c.footer.isEmpty(); });
                // Without a single footer, the sum rows would print as empty frames, so both are
                // switched off before the columns are added.
                if (!totals)
                    t.pageSum = t.total = nullptr;
                b.addDatasetColumns(t, 0, plan);
            }
            // Has to be given the same height AddColumn used for the title cells, otherwise they
            // would not be recognised as the row.
            if (t.header)
                fitTitleLines(t.header, Builder::Target::cellHeight(t.header, t.headerH));
        }
        b.fillTemplateSizes();
        core::EmptyPrintHook(dm);
    } else {
        out.settingsFile = settingsFile;
        const PrintSettings s = readPrintSettings(settingsFile, n, SettingsReader::Print, dm.CompanyName);
        buildFromSettings(dm, n, s, rules, report);
    }
    // The size list belongs to one print and goes only after the columns have been built from it.
    // The setup's preview keeps it, so that the sizes are still there for the print that follows.
    if (!dm.print.PreviewFromSetup)
        dm.print.PrintSizeList.clear();
    currentReport() = report;
    currentReportName() = n;
    return out;
}

// Builds, prepares and delivers. A direct print is skipped when there are no pages and is recorded
// only after the output reports success; a preview is shown even when empty and records the print
// through the callback.
void PrintGridReport(core::TDM& dm, bool preview)
{
    // Whatever happens, the setup's preview ends here: a later print of the
    // form must read the saved settings, not the preview's copy.
    struct EndOfPrint {
        core::TDM& dm;
        ~EndOfPrint()
        {
            // The file name is made from the report name at the time of clean-up, so the name is
            // checked before anything is deleted.
            if (isSafeReportName(dm.form.ReportName))
                QFile::remove(reportFile(dm, dm.form.ReportName, QStringLiteral(".tmp")));
            dm.print.PreviewFromSetup = false;
        }
    } end{ dm };
    GridReport built = buildGridReport(dm);
    PreparedReport prepared = prepareReport(built.report, dataSources(dm));
    prepared.title = dm.form.ReportName;
    ReportOutput* out = reportOutput();
    if (!out)
        throw PrintError(QStringLiteral("没有可用的打印输出。"));
    if (preview) {
        // The callback keeps a reference to dm, so dm must live as long as the preview can still
        // call it.
        out->preview(prepared, [&dm] { core::frxReport1PrintReport(dm); });
    } else if (!prepared.pages.empty() && out->print(prepared)) {
        core::frxReport1PrintReport(dm);
    }
}

DisplayFormat fieldNumberFormat(const db::FieldDef& f)
{
    DisplayFormat out;
    // Only a date with a mask gets a format; one without leaves the result empty, as does any
    // other field that is not a number.
    if (f.type == db::FieldType::DateTime && !f.displayFormat.trimmed().isEmpty()) {
        out.kind = FormatKind::DateTime;
        out.format = f.displayFormat.trimmed();
        return out;
    }
    if (f.type != db::FieldType::Float && f.type != db::FieldType::Integer)
        return out;
    const QString mask = f.displayFormat.trimmed();
    // A mask of '#' alone with a fraction ("#.#", the sizes): the window
    // leaves a zero blank, so does the print.
    const QString positive = mask.section(QLatin1Char(';'), 0, 0);
    // Looks at the part for positive numbers only, before the first semicolon. "#.#" sets
    // hideZeros and leaves the format string empty, whereas "0.#" contains a 0 and goes on to the
    // rules below.
    if (positive.contains(QLatin1Char('.')) && !positive.contains(QLatin1Char('0')) && positive.contains(QLatin1Char('#'))) {
        out.kind = FormatKind::Number;
        out.hideZeros = true;
        return out;
    }
    const qsizetype dot = mask.indexOf(QLatin1Char('.'));
    if (dot < 0) {
        // A whole-number mask: a code kept to its width ("0000": 1 as
        // 0001), or thousands grouped ("#,##0").
        const QString whole = mask.section(QLatin1Char(';'), 0, 0);
        // The order of the tests matters little, as they exclude each other: "#,##0" gives "%.0n",
        // "0000" gives "%.4d" and "#" gives "%2.0f" with zeros hidden. A single "0" matches none
        // and leaves the format empty.
        if (whole.contains(QLatin1Char(','))) {
            out.kind = FormatKind::Number;
            out.format = QStringLiteral("%.0n");
        } else if (whole.size() > 1 && whole.count(QLatin1Char('0')) == whole.size()) {
            out.kind = FormatKind::Number;
            out.format = QStringLiteral("%.") + QString::number(whole.size()) + QLatin1Char('d');
        } else if (!whole.isEmpty() && whole.count(QLatin1Char('#')) == whole.size()) {
            // No decimals ("#"): rounded to whole as the window shows it
            // (0.5 as 1, 0.3 in full), 0 left blank as there.
            out.kind = FormatKind::Number;
            out.format = QStringLiteral("%2.0f");
            out.hideZeros = true;
        }
        return out;
    }
    // Counts the zeros directly after the point: "0.00" gives "%2.2f", "#,##0.00" gives "%2.2n"
    // for the grouping, and "0.0#" counts one. With none, as in "0.#", the format stays empty.
    int decimals = 0;
    for (qsizetype i = dot + 1; i < mask.size() && mask.at(i) == QLatin1Char('0'); ++i)
        ++decimals;
    if (decimals == 0)
        return out;
    out.kind = FormatKind::Number;
    out.format = QStringLiteral("%2.") + QString::number(decimals)
        + (mask.left(dot).contains(QLatin1Char(',')) ? QLatin1Char('n') : QLatin1Char('f'));
    return out;
}

// Sets name, place and text only. Font, frame, alignment, wrapping and format keep their defaults
// until the caller sets them.
ReportObject memoObject(const QString& name, double x, double y, double w, double h, const QString& text)
{
    ReportObject o;
    o.type = ObjectType::Memo;
    o.name = name;
    o.left = x;
    o.top = y;
    o.width = w;
    o.height = h;
    o.text = text;
    return o;
}

} // namespace printing
