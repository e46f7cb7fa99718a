/*
 * Turns the rows of the customer cross table into a filled spreadsheet file and has it opened.
 * PrintExcelStatement collects lines, days and heading from the datasets, LayoutStatement turns
 * them into a list of cells and ranges to hide without touching a file, and FillWorkbook applies
 * that list to a copy of the template. The copy is edited as a zip archive of XML parts: the
 * workbook part yields the first sheet's relation id, the relation yields the sheet part, and each
 * part is streamed from reader to writer with the changes merged in. Helpers throw on failure, and
 * PrintExcelStatement turns that into one message. The opener is the only state kept between
 * calls.
 */
#include "finance/ExcelStatement.h"

#include "db/Dataset.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <stdexcept>
#include <zip.h>

namespace finance {

QString ExcelColumnName(int column)
{
    QString name;
    // Column letters have no zero digit, hence the n - 1 in both places. For 52, 51 % 26 = 25
    // gives Z and 51 / 26 = 1 gives A, so the name is AZ. Zero or a negative number gives an empty
    // name.
    for (int n = column; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(u'A' + (n - 1) % 26));
    return name;
}

namespace {

// The template's fixed places.
constexpr int kNormalLastDayColumn = 33;     // AG
constexpr int kNormalPriceColumn = 35;       // AI
constexpr int kNormalLastRow = 830;
// With the first day in row 7, 31 days end in row 37; the total and price rows follow directly, so
// these three constants and the day offset in LayoutStatement must move together.
constexpr int kTransposedLastDayRow = 37;
constexpr int kTransposedTotalRow = 38;
constexpr int kTransposedPriceRow = 39;
constexpr int kTransposedLastColumn = 255;   // IU
// Columns B to S, the places of the first 18 products, stay visible even when fewer products are
// printed.
constexpr int kTransposedShownProducts = 18;

} // namespace

// Works in one pass and compares a line only with the one before it, so lines must arrive grouped
// by product and price, and by day within that; a product that comes back later gets a new column
// or row. A cell may be listed several times with growing values. FillWorkbook keeps the last one,
// so the order of the list matters.
StatementLayout LayoutStatement(const QList<StatementLine>& lines, const QList<int>& days, const StatementHeading& heading,
                                bool transposed, StatementWindow window, bool isShowMX)
{
    StatementLayout out;
    auto put = [&](int row, int column, const QVariant& v) { out.cells.append({ row, column, v }); };
    put(1, 2, heading.company + QStringLiteral(" 对账单"));
    QString head = QStringLiteral("客户:") + heading.customer;
    if (heading.customer != heading.place)
        head += QStringLiteral("              交货点:") + heading.place;
    head += QStringLiteral("              日期:") + heading.startDate + QStringLiteral("至") + heading.endDate;
    put(2, 2, head);
    // Day i goes to row i + 7 or column i + 3. For days 3, 5, 9 that is rows 7 to 9 in the
    // transposed layout, or columns C to E in the normal one.
    for (int i = 0; i < days.size(); ++i) {
        if (transposed)
            put(i + 7, 1, double(days.at(i)));
        else
            put(3, i + 3, double(days.at(i)));
    }

    // In this mode the day cells are text such as "10+5", which a spreadsheet SUM passes over, so
    // the total row is written as a number as well.
    const bool showMakeUp = transposed && isShowMX && window == StatementWindow::ByBill;
    int k = 0;
    double daySum = 0, total = 0;
    QString dayDetail;
    const StatementLine* prev = nullptr;
    for (const StatementLine& line : lines) {
        // The price is compared exactly, so one product sold at two prices takes two places, each
        // with its own totals.
        const bool sameProduct = prev && prev->productText == line.productText && prev->price == line.price;
        if (!sameProduct) {
            // k is the 1-based number of the product: its column is k + 1 when transposed (the
            // first in B), its row k + 3 otherwise (the first in row 4).
            ++k;
            total = 0;
            if (transposed) {
                put(3, k + 1, line.productNO);
                put(4, k + 1, line.spec);
                put(5, k + 1, line.materials);
                put(6, k + 1, line.caiJiao);
                put(kTransposedPriceRow, k + 1, line.price);
            } else {
                put(k + 3, 1, line.productText);
                put(k + 3, 2, line.unit);
                put(k + 3, kNormalPriceColumn, QString::number(line.price));
            }
        }
        // Lines of one product on one day add up. Quantities 10 and 5 list the cell first as 10,
        // then as 15, or as "10" and then "10+5" when the make-up is shown.
        if (sameProduct && prev->day == line.day) {
            daySum += line.qty;
            dayDetail += QLatin1Char('+') + QString::number(line.qty);
        } else {
            daySum = line.qty;
            dayDetail = QString::number(line.qty);
        }
        // indexOf gives -1 for a day that is not in the list, so d becomes 0 and no day cell is
        // written, though the quantity still counts in the total. Day 5 in 3, 5, 9 gives d = 2,
        // which is row 8 or column D and matches the headings above.
        const int d = days.indexOf(line.day) + 1;
        if (d > 0) {
            const QVariant v = showMakeUp ? QVariant(dayDetail) : QVariant(daySum);
            if (transposed)
                put(d + 6, k + 1, v);
            else
                put(k + 3, d + 2, v);
        }
        total += line.qty;
        if (showMakeUp)
            put(kTransposedTotalRow, k + 1, total);
        prev = &line;
    }
    out.products = k;

    const int n = days.size();
    if (transposed) {
        // The + 2 skips column A and the last product kept. With 5 products the result is 18 + 2 =
        // 20, hiding T:IU; with 20 products it is 22, hiding V:IU.
        const int firstHidden = std::max(k, kTransposedShownProducts) + 2;
        if (firstHidden <= kTransposedLastColumn)
            out.hiddenColumns << ExcelColumnName(firstHidden) + QStringLiteral(":IU");
        // Three days fill rows 7 to 9, so A10:A37 is hidden. With 31 days nothing is left over,
        // and the range would run backwards.
        if (n < 31)
            out.hiddenRows << QStringLiteral("A%1:A%2").arg(n + 7).arg(kTransposedLastDayRow);
    } else {
        // Three days fill columns C to E, so F:AG is hidden.
        if (n < 31)
            out.hiddenColumns << ExcelColumnName(n + 3) + QStringLiteral(":AG");
        // The last product is in row k + 3, so 8 products hide A12:A830. Once the products reach
        // row 830 there is nothing left to hide.
        if (k + 4 <= kNormalLastRow)
            out.hiddenRows << QStringLiteral("A%1:A%2").arg(k + 4).arg(kNormalLastRow);
    }
    Q_UNUSED(kNormalLastDayColumn);
    return out;
}

// ---- the workbook ------------------------------------------------------------------------------

namespace {

// The single way out for errors in the workbook code. The text is carried as UTF-8 in a
// std::runtime_error.
[[noreturn]] void fail(const QString& what)
{
    throw std::runtime_error(what.toStdString());
}

// The inverse of ExcelColumnName: AG is 1 * 26 + 7 = 33. Only letters may be passed; no letters
// give 0, which splitRef uses to reject a reference without a column.
int columnNumber(QStringView letters)
{
    int n = 0;
    for (QChar c : letters)
        n = n * 26 + (c.toUpper().unicode() - u'A' + 1);
    return n;
}

// "C12" -> column 3, row 12.
bool splitRef(QStringView ref, int& column, int& row)
{
    int i = 0;
    while (i < ref.size() && ref.at(i).isLetter())
        ++i;
    bool ok = false;
    row = ref.mid(i).toInt(&ok);
    column = columnNumber(ref.left(i));
    return ok && column > 0;
}

// Column numbers, 1-based, with both ends included.
struct Span {
    int first, last;
};

// An entry that is not two names around one colon is dropped without an error.
QList<Span> columnSpans(const QStringList& ranges)
{
    QList<Span> out;
    for (const QString& r : ranges) {
        const QStringList p = r.split(QLatin1Char(':'));
        if (p.size() == 2)
            out.append({ columnNumber(p.at(0)), columnNumber(p.at(1)) });
    }
    return out;
}

// Expands the ranges into single row numbers, so A12:A830 becomes 819 entries. The column letters
// are needed for parsing but have no effect, because whole rows are hidden.
QSet<int> rowSet(const QStringList& ranges)
{
    QSet<int> out;
    for (const QString& r : ranges) {
        const QStringList p = r.split(QLatin1Char(':'));
        int c = 0, first = 0, last = 0;
        if (p.size() == 2 && splitRef(p.at(0), c, first) && splitRef(p.at(1), c, last))
            for (int i = first; i <= last; ++i)
                out.insert(i);
    }
    return out;
}

// The parts are read without namespace processing, so every name and
// namespace declaration is written back exactly as the template spells it.
void copyStart(const QXmlStreamReader& r, QXmlStreamWriter& w, const QStringList& skip = {})
{
    w.writeStartElement(r.qualifiedName().toString());
    for (const QXmlStreamAttribute& a : r.attributes())
        if (!skip.contains(a.qualifiedName().toString()))
            w.writeAttribute(a.qualifiedName().toString(), a.value().toString());
}

// Writes the reader's current token without moving the reader. Token kinds that have no case here
// are left out of the output.
void copyToken(const QXmlStreamReader& r, QXmlStreamWriter& w)
{
    switch (r.tokenType()) {
    case QXmlStreamReader::StartElement:
        copyStart(r, w);
        break;
    case QXmlStreamReader::EndElement:
        w.writeEndElement();
        break;
    case QXmlStreamReader::Characters:
        if (r.isCDATA())
            w.writeCDATA(r.text().toString());
        else
            w.writeCharacters(r.text().toString());
        break;
    case QXmlStreamReader::StartDocument:
        // The XML declaration is written anew as version 1.0 and standalone, whatever the source
        // said.
        w.writeStartDocument(QStringLiteral("1.0"), true);
        break;
    case QXmlStreamReader::EndDocument:
        w.writeEndDocument();
        break;
    case QXmlStreamReader::Comment:
    case QXmlStreamReader::ProcessingInstruction:
    case QXmlStreamReader::EntityReference:
        w.writeCurrentToken(r);
        break;
    default:
        break;
    }
}

// Copies the current element with everything in it.
void copyElement(QXmlStreamReader& r, QXmlStreamWriter& w)
{
    // The reader must stand on a start element. It is left on the matching end element, already
    // copied, so the caller's next readNext moves to what follows.
    int depth = 0;
    do {
        copyToken(r, w);
        if (r.isStartElement())
            ++depth;
        else if (r.isEndElement())
            --depth;
        if (depth == 0)
            break;
        r.readNext();
    } while (!r.atEnd());
}


// The read loops end both at the end of the document and at a syntax error. Without this check
// after the loop, a damaged part would be written back cut short.
void checkRead(const QXmlStreamReader& r, const QString& part)
{
    if (r.hasError())
        fail(QStringLiteral("%1: %2").arg(part, r.errorString()));
}

// Numbers go into a v element. Everything else becomes an inline string, which keeps the
// workbook's shared string table out of the change. Attributes must be written before the first
// child element, since the stream writer cannot add them afterwards.
void writeCell(QXmlStreamWriter& w, int row, int column, const QVariant& value, const QString& style)
{
    w.writeStartElement(QStringLiteral("c"));
    w.writeAttribute(QStringLiteral("r"), ExcelColumnName(column) + QString::number(row));
    if (!style.isEmpty())
        w.writeAttribute(QStringLiteral("s"), style);
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Int) {
        // Fifteen significant digits drop binary rounding noise: a sum held as 0.30000000000000004
        // is written as 0.3.
        w.writeTextElement(QStringLiteral("v"), QString::number(value.toDouble(), 'g', 15));
    } else {
        w.writeAttribute(QStringLiteral("t"), QStringLiteral("inlineStr"));
        w.writeStartElement(QStringLiteral("is"));
        w.writeStartElement(QStringLiteral("t"));
        // Without this, leading and trailing spaces of the text could be lost when the file is
        // loaded.
        w.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
        w.writeCharacters(value.toString());
        w.writeEndElement();
        w.writeEndElement();
    }
    w.writeEndElement();
}

// What rewriteSheet still has to apply. The maps are ordered, so cells come out by ascending
// column, and each row's cells are taken out as the row is written.
struct SheetChanges {
    QMap<int, QMap<int, QVariant>> cells;   // row -> column -> value
    QSet<int> hiddenRows;
    QList<Span> hiddenColumns;
};

// A col element of the template: the columns min to max, both included, with its attributes as
// read.
struct ColumnDef {
    int min = 0, max = 0;
    QXmlStreamAttributes attributes;
};

// Template definitions and hidden spans may overlap only in part, so the columns are cut wherever
// one begins or ends, and each piece is then uniform. A definition of 1 to 40 with 6 to 33 hidden
// gives the cuts 1, 6, 34, 41 and the pieces 1 to 5, 6 to 33 (hidden) and 34 to 40.
void writeColumns(QXmlStreamWriter& w, const QList<ColumnDef>& existing, const QList<Span>& hidden)
{
    // With nothing to write, the cols element is left out altogether, because the format does not
    // allow an empty one.
    if (existing.isEmpty() && hidden.isEmpty())
        return;
    QList<int> cuts;
    for (const ColumnDef& c : existing)
        cuts << c.min << c.max + 1;
    for (const Span& s : hidden)
        cuts << s.first << s.last + 1;
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    w.writeStartElement(QStringLiteral("cols"));
    for (int i = 0; i + 1 < cuts.size(); ++i) {
        const int a = cuts.at(i), b = cuts.at(i + 1) - 1;
        const ColumnDef* def = nullptr;
        for (const ColumnDef& c : existing)
            if (c.min <= a && a <= c.max)
                def = &c;
        bool hide = false;
        for (const Span& s : hidden)
            hide = hide || (s.first <= a && a <= s.last);
        // A gap between definitions that is not hidden needs no col element; it keeps the sheet's
        // default.
        if (!def && !hide)
            continue;
        w.writeStartElement(QStringLiteral("col"));
        w.writeAttribute(QStringLiteral("min"), QString::number(a));
        w.writeAttribute(QStringLiteral("max"), QString::number(b));
        bool hasWidth = false;
        if (def)
            for (const QXmlStreamAttribute& at : def->attributes) {
                const QString n = at.qualifiedName().toString();
                // min and max are already written for this piece, and hidden is set below. Copying
                // them too would repeat an attribute, which makes the XML invalid.
                if (n == QLatin1String("min") || n == QLatin1String("max") || (hide && n == QLatin1String("hidden")))
                    continue;
                hasWidth = hasWidth || n == QLatin1String("width");
                w.writeAttribute(n, at.value().toString());
            }
        if (hide) {
            if (!hasWidth)
                w.writeAttribute(QStringLiteral("width"), QStringLiteral("9.140625"));
            w.writeAttribute(QStringLiteral("hidden"), QStringLiteral("1"));
        }
        w.writeEndElement();
    }
    w.writeEndElement();
}

// Writes the new cells of a row whose column is below limit (all: limit 0).
void writeNewCells(QXmlStreamWriter& w, int row, QMap<int, QVariant>& cells, int limit)
{
    for (auto it = cells.begin(); it != cells.end() && (limit == 0 || it.key() < limit);) {
        writeCell(w, row, it.key(), it.value(), {});
        it = cells.erase(it);
    }
}

// Used for a row the template lacks. A row that is only hidden is still written, without cells, to
// carry the hidden mark.
void writeNewRow(QXmlStreamWriter& w, int row, SheetChanges& ch)
{
    w.writeStartElement(QStringLiteral("row"));
    w.writeAttribute(QStringLiteral("r"), QString::number(row));
    if (ch.hiddenRows.contains(row))
        w.writeAttribute(QStringLiteral("hidden"), QStringLiteral("1"));
    QMap<int, QVariant> cells = ch.cells.take(row);
    writeNewCells(w, row, cells, 0);
    w.writeEndElement();
}

// New rows (with cells or hidden) numbered below limit (all: limit 0).
void writeNewRows(QXmlStreamWriter& w, QList<int>& pending, SheetChanges& ch, int limit)
{
    while (!pending.isEmpty() && (limit == 0 || pending.first() < limit))
        writeNewRow(w, pending.takeFirst(), ch);
}

// Merges the new cells into a template row. Both sides run by ascending column, so one pass is
// enough: new cells left of the current one are written first, and those right of the last one
// after the loop. The reader enters on the row's start element and leaves on its end element.
void rewriteRow(QXmlStreamReader& r, QXmlStreamWriter& w, int row, SheetChanges& ch)
{
    // spans is an optional hint about the columns a row uses. It is dropped because the new cells
    // may lie outside it.
    QStringList skip{ QStringLiteral("spans") };
    const bool hide = ch.hiddenRows.contains(row);
    if (hide)
        skip << QStringLiteral("hidden");
    copyStart(r, w, skip);
    if (hide)
        w.writeAttribute(QStringLiteral("hidden"), QStringLiteral("1"));
    QMap<int, QVariant> cells = ch.cells.take(row);
    int lastColumn = 0;
    while (!r.atEnd()) {
        r.readNext();
        // copyElement and skipCurrentElement consume the end tags of the children, so an end
        // element seen here is the row's own.
        if (r.isEndElement())
            break;
        if (!r.isStartElement()) {
            copyToken(r, w);
            continue;
        }
        if (r.qualifiedName() != QLatin1String("c")) {
            copyElement(r, w);
            continue;
        }
        // The r attribute is optional; a cell without it stands one column right of the cell
        // before.
        int column = lastColumn + 1, cellRow = row;
        const QString ref = r.attributes().value(QStringLiteral("r")).toString();
        if (!ref.isEmpty())
            splitRef(ref, column, cellRow);
        lastColumn = column;
        writeNewCells(w, row, cells, column);
        // The new value replaces the whole cell, including any formula there, and keeps only the
        // style index.
        if (cells.contains(column)) {
            const QString style = r.attributes().value(QStringLiteral("s")).toString();
            writeCell(w, row, column, cells.take(column), style);
            r.skipCurrentElement();
        } else {
            copyElement(r, w);
        }
    }
    writeNewCells(w, row, cells, 0);
    w.writeEndElement();
}

// Copies the sheet token by token and steps in at two places, cols and sheetData. The changes are
// passed by value because writing a row uses them up.
QByteArray rewriteSheet(const QByteArray& xml, SheetChanges ch)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    QXmlStreamReader r(xml);
    r.setNamespaceProcessing(false);
    QList<ColumnDef> columns;
    bool columnsWritten = false;
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement()) {
            copyToken(r, w);
            continue;
        }
        const QStringView name = r.qualifiedName();
        if (name == QLatin1String("cols")) {
            while (!r.atEnd()) {
                r.readNext();
                if (r.isEndElement() && r.qualifiedName() == QLatin1String("cols"))
                    break;
                if (r.isStartElement() && r.qualifiedName() == QLatin1String("col")) {
                    const QXmlStreamAttributes a = r.attributes();
                    columns.append({ a.value(QStringLiteral("min")).toInt(), a.value(QStringLiteral("max")).toInt(), a });
                }
            }
            // The whole cols element has been read by now, so its definitions can be merged with
            // the hidden spans in one go.
            writeColumns(w, columns, ch.hiddenColumns);
            columnsWritten = true;
            continue;
        }
        if (name != QLatin1String("sheetData")) {
            copyToken(r, w);
            continue;
        }
        // A sheet without cols gets its column definitions here, since the format wants them
        // before sheetData.
        if (!columnsWritten)
            writeColumns(w, columns, ch.hiddenColumns);
        copyStart(r, w);
        // Every row to be touched, whether it has cells, is hidden or both. The list is sorted
        // because writeNewRows stops at the first number not below its limit.
        QSet<int> rowNumbers = ch.hiddenRows;
        for (auto it = ch.cells.cbegin(); it != ch.cells.cend(); ++it)
            rowNumbers.insert(it.key());
        QList<int> pending(rowNumbers.begin(), rowNumbers.end());
        std::sort(pending.begin(), pending.end());
        int lastRow = 0;
        while (!r.atEnd()) {
            r.readNext();
            if (r.isEndElement())
                break;
            if (!r.isStartElement()) {
                copyToken(r, w);
                continue;
            }
            if (r.qualifiedName() != QLatin1String("row")) {
                copyElement(r, w);
                continue;
            }
            bool ok = false;
            int row = r.attributes().value(QStringLiteral("r")).toInt(&ok);
            if (!ok)
                row = lastRow + 1;
            lastRow = row;
            writeNewRows(w, pending, ch, row);
            // The template has this row, so rewriteRow applies its cells and hidden mark; left in
            // the list, it would be written a second time.
            pending.removeAll(row);
            rewriteRow(r, w, row, ch);
        }
        // What remains lies below the template's last row, or is everything when sheetData was
        // empty.
        writeNewRows(w, pending, ch, 0);
        w.writeEndElement();
    }
    checkRead(r, QStringLiteral("worksheet"));
    return out;
}

// The first sheet renamed; references to it by name follow.
QByteArray renameFirstSheet(const QByteArray& xml, const QString& newName, QString& relationId)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    QXmlStreamReader r(xml);
    r.setNamespaceProcessing(false);
    QString oldName;
    bool inDefinedName = false;
    while (!r.atEnd()) {
        r.readNext();
        // oldName is empty only until the first sheet is met, so later sheets are copied
        // unchanged.
        if (r.isStartElement() && r.qualifiedName() == QLatin1String("sheet") && oldName.isEmpty()) {
            oldName = r.attributes().value(QStringLiteral("name")).toString();
            w.writeStartElement(r.qualifiedName().toString());
            for (const QXmlStreamAttribute& a : r.attributes()) {
                const QString n = a.qualifiedName().toString();
                // The relation id has a namespace prefix, usually r:id. Matching the ending with
                // its colon accepts other prefixes and does not catch sheetId.
                if (n.endsWith(QLatin1String(":id")))
                    relationId = a.value().toString();
                w.writeAttribute(n, n == QLatin1String("name") ? newName : a.value().toString());
            }
            continue;
        }
        if (r.isStartElement())
            inDefinedName = r.qualifiedName() == QLatin1String("definedName");
        // Defined names hold print areas and titles such as Sheet1!$A$1, which would point nowhere
        // after the renaming. They come after the sheets in the part, so the old name is known
        // here.
        if (r.isCharacters() && inDefinedName && !oldName.isEmpty()) {
            QString text = r.text().toString();
            // Inside a quoted sheet name an apostrophe is written twice.
            const QString quotedOld = QLatin1Char('\'') + QString(oldName).replace(QLatin1Char('\''), QStringLiteral("''"))
                + QStringLiteral("'!");
            const QString quotedNew = QLatin1Char('\'') + newName + QStringLiteral("'!");
            text.replace(quotedOld, quotedNew);
            // The character before the name must not belong to a longer one: Sheet1!$A$1 is
            // changed, MySheet1!$A$1 is not. References replaced by the quoted step no longer
            // match, as an apostrophe stands before the exclamation mark.
            text.replace(QRegularExpression(QStringLiteral("(^|[^A-Za-z0-9_'.])") + QRegularExpression::escape(oldName)
                                            + QStringLiteral("!")),
                         QStringLiteral("\\1") + quotedNew);
            w.writeCharacters(text);
            continue;
        }
        copyToken(r, w);
    }
    checkRead(r, QStringLiteral("workbook"));
    if (relationId.isEmpty())
        fail(QStringLiteral("no worksheet"));
    return out;
}

// Targets are relative to the xl folder or absolute within the archive: worksheets/sheet1.xml and
// /xl/worksheets/sheet1.xml both give xl/worksheets/sheet1.xml, the form entry names have.
QString relationTarget(const QByteArray& rels, const QString& id)
{
    QXmlStreamReader r(rels);
    r.setNamespaceProcessing(false);
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.attributes().value(QStringLiteral("Id")) == id) {
            QString target = r.attributes().value(QStringLiteral("Target")).toString();
            return target.startsWith(QLatin1Char('/')) ? target.mid(1) : QStringLiteral("xl/") + target;
        }
    }
    fail(QStringLiteral("no worksheet part"));
}

// Owns an open libzip archive. Replacements are only queued until commit writes them; an object
// destroyed before that, for instance by an exception, discards them and leaves the file on disk
// as it was.
class Zip {
public:
    Zip(const QString& path, int flags)
    {
        int err = 0;
        m_zip = zip_open(QFile::encodeName(path).constData(), flags, &err);
        if (!m_zip)
            fail(QStringLiteral("cannot open %1").arg(path));
    }
    ~Zip()
    {
        if (m_zip)
            zip_discard(m_zip);
    }
    QByteArray read(const QString& name)
    {
        const QByteArray n = name.toUtf8();
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat(m_zip, n.constData(), 0, &st) != 0)
            fail(QStringLiteral("missing %1").arg(name));
        zip_file_t* f = zip_fopen(m_zip, n.constData(), 0);
        if (!f)
            fail(QStringLiteral("cannot read %1").arg(name));
        QByteArray data(qsizetype(st.size), Qt::Uninitialized);
        // The buffer starts uninitialised, so anything but a complete read has to fail.
        const zip_int64_t got = zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        if (got != zip_int64_t(st.size))
            fail(QStringLiteral("cannot read %1").arg(name));
        return data;
    }
    // data must live until commit().
    void replace(const QString& name, const QByteArray& data)
    {
        zip_source_t* src = zip_source_buffer(m_zip, data.constData(), zip_uint64_t(data.size()), 0);
        if (!src || zip_file_add(m_zip, name.toUtf8().constData(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
            // libzip takes over the source only when the add succeeds; after a failure it still
            // belongs to the caller and must be freed here.
            if (src)
                zip_source_free(src);
            fail(QStringLiteral("cannot write %1").arg(name));
        }
    }
    void commit()
    {
        if (zip_close(m_zip) != 0)
            fail(QStringLiteral("cannot save the workbook"));
        // zip_close has freed the handle, and clearing it keeps the destructor from discarding it
        // again. After a failed close the handle is still open and the destructor releases it.
        m_zip = nullptr;
    }

private:
    zip_t* m_zip = nullptr;
};

} // namespace

void FillWorkbook(const QString& templatePath, const QString& target, const QString& sheetName, const StatementLayout& layout)
{
    SheetChanges ch;
    // A later cell for the same place overwrites the earlier one, which is how the running sums of
    // LayoutStatement end in their final values.
    for (const StatementCell& c : layout.cells)
        ch.cells[c.row][c.column] = c.value;
    ch.hiddenRows = rowSet(layout.hiddenRows);
    ch.hiddenColumns = columnSpans(layout.hiddenColumns);

    // QFile::copy refuses to overwrite, so an older target has to go first.
    QFile::remove(target);
    if (!QFile::copy(templatePath, target))
        fail(QStringLiteral("cannot copy %1").arg(templatePath));
    // The copy takes over the template's permissions; a read-only template would give a target
    // that cannot be changed.
    QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner);
    Zip zip(target, 0);
    QString relationId;
    // This must come before the sheet is read, as it also finds the relation id that leads to the
    // sheet's part.
    const QByteArray workbook = renameFirstSheet(zip.read(QStringLiteral("xl/workbook.xml")), sheetName, relationId);
    const QString sheetPart = relationTarget(zip.read(QStringLiteral("xl/_rels/workbook.xml.rels")), relationId);
    const QByteArray sheet = rewriteSheet(zip.read(sheetPart), ch);
    // A template becomes a workbook.
    QByteArray types = zip.read(QStringLiteral("[Content_Types].xml"));
    // A file that is already a workbook does not contain the first text and passes unchanged.
    types.replace("spreadsheetml.template.main+xml", "spreadsheetml.sheet.main+xml");
    zip.replace(QStringLiteral("xl/workbook.xml"), workbook);
    zip.replace(sheetPart, sheet);
    zip.replace(QStringLiteral("[Content_Types].xml"), types);
    // libzip reads the three replaced buffers only now, so they have to stay alive and unmodified
    // up to this call.
    zip.commit();
}

namespace {

// A function-local static is built on first use, so the opener can be set at any point of the
// start-up.
SpreadsheetOpener& openerSlot()
{
    static SpreadsheetOpener opener;
    return opener;
}

} // namespace

void SetSpreadsheetOpener(SpreadsheetOpener opener)
{
    openerSlot() = std::move(opener);
}

const SpreadsheetOpener& spreadsheetOpener()
{
    return openerSlot();
}

void PrintExcelStatement(core::TDM& dm, db::Dataset& rows, db::Dataset& dayList, const db::Dataset& findRecord,
                         StatementWindow window)
{
    const SpreadsheetOpener& open = spreadsheetOpener();
    if (!open) {
        dm.prompt().info(QStringLiteral("Excel没有正确安装！"));
        return;
    }
    rows.disableControls();
    // Record number 0 stands for no position to go back to.
    const int back = rows.active() ? rows.recNo() : 0;
    // Runs on every way out, including the early return for a missing template. The cursor is put
    // back before the controls are enabled again.
    struct Restore {
        db::Dataset& rows;
        db::Dataset& days;
        int back;
        ~Restore()
        {
            if (rows.active() && back > 0)
                rows.setRecNo(back);
            rows.enableControls();
            days.close();
        }
    } restore{ rows, dayList, back };

    QList<int> days;
    // Closed first, so that a list left open is opened anew. The day is read from the first field,
    // whatever its name.
    dayList.close();
    dayList.open();
    for (dayList.first(); !dayList.eof(); dayList.next())
        days << dayList.value(0).toInt();

    // The parts are joined without a separator, so the folder settings have to bring their own.
    const QString folder = dm.AppPath + dm.print.PrintSetFolder;
    QString path = folder + QString::fromUtf8(kTransposedTemplate);
    // The transposed template wins when both exist.
    const bool transposed = QFileInfo::exists(path);
    if (!transposed) {
        path = folder + QString::fromUtf8(kNormalTemplate);
        if (!QFileInfo::exists(path)) {
            // Templates in the old binary format are not read: say which file to save as a template of today's format.
            QString hint;
            for (const char* name : { kTransposedTemplate, kNormalTemplate }) {
                const QString wanted = QString::fromUtf8(name);
                // Dropping the last letter turns .xltx into .xlt, the old format's ending.
                const QString old = wanted.chopped(1);
                if (QFileInfo::exists(folder + old)) {
                    hint = QStringLiteral("\r请先在Excel中把“%1”另存为Excel模板“%2”。").arg(old, wanted);
                    break;
                }
            }
            dm.prompt().message(QStringLiteral("Excel模板不存在！\r") + path + hint, QStringLiteral("错误"), core::Icon::Error);
            return;
        }
    }
    try {
        QList<StatementLine> lines;
        // With the rows closed, the statement is still made, with heading and days but no
        // products.
        if (rows.active()) {
            rows.fetchAll();
            // The text fields may be missing from the rows and then stay empty; Price, Qty and Day
            // are read without that check. The values below are matched to StatementLine by
            // position, so both orders must agree.
            auto text = [&](const char* f) { return rows.hasField(QLatin1String(f)) ? rows.value(QLatin1String(f)).toString() : QString(); };
            for (rows.first(); !rows.eof(); rows.next())
                lines.append({ text("ProductText"), text("ProductNO"), text("Spec"), text("Materials"), text("CaiJiao"),
                               text("Unit"), rows.value(QStringLiteral("Price")).toDouble(),
                               rows.value(QStringLiteral("Qty")).toDouble(), rows.value(QStringLiteral("Day")).toInt() });
        }
        auto date = [&](const char* f) { return findRecord.value(QLatin1String(f)).toDate().toString(QStringLiteral("yyyy-MM-dd")); };
        const StatementHeading heading{ dm.CompanyName, findRecord.value(QStringLiteral("Customer")).toString(),
                                        findRecord.value(QStringLiteral("Place")).toString(), date("StartDate"), date("EndDate") };
        const StatementLayout layout = LayoutStatement(lines, days, heading, transposed, window, dm.sys.isShowMX);
        QDir().mkpath(dm.TempPath);
        // The time down to the millisecond gives each statement its own file, so one still open in
        // the spreadsheet program is not in the way of the next.
        const QString target = dm.TempPath + QStringLiteral("客户对账单%1.xlsx")
                                                 .arg(dm.clk().now().toString(QStringLiteral("yyyyMMddhhmmsszzz")));
        FillWorkbook(path, target, QStringLiteral("对账单"), layout);
        // An opener that reports failure joins the other errors and ends in the same message.
        if (!open(target))
            fail(QStringLiteral("cannot open %1").arg(target));
    } catch (const std::exception&) {
        dm.prompt().message(QStringLiteral("导入EXCEL出错！"), QStringLiteral("错误"), core::Icon::Error);
    }
}

} // namespace finance
