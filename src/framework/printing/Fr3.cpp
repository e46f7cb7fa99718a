/*
 * Converts designs between the FastReport XML format and the Report model, in both directions.
 * Reading walks the XML once and tracks the open page and band by element depth, so that an object
 * lands in the band around it; writing nests pages, bands and objects straight from the model.
 * Both directions share the band tag table and have matching helpers for colours, pictures and
 * objects, so an attribute added on one side needs its counterpart on the other to survive a save
 * and reload. The writer leaves out several attributes whose value equals the reader's default,
 * which ties the two together.
 */
#include "framework/printing/Fr3.h"

#include <QFile>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cmath>

namespace printing {

namespace {

struct BandTag {
    BandType type;
    const char* tag;
};
// The reader looks a band up by tag and the writer by type. A new band kind needs a row here:
// without one its element is skipped on reading and it is written as master data.
const BandTag kBandTags[] = {
    { BandType::ReportTitle, "TfrxReportTitle" },   { BandType::PageHeader, "TfrxPageHeader" },
    { BandType::ColumnHeader, "TfrxColumnHeader" }, { BandType::MasterData, "TfrxMasterData" },
    { BandType::ColumnFooter, "TfrxColumnFooter" }, { BandType::ReportSummary, "TfrxReportSummary" },
    { BandType::PageFooter, "TfrxPageFooter" },     { BandType::DetailData, "TfrxDetailData" },
};

// Delphi colours: 0x00BBGGRR; negative values are system colours (the
// window-text colour, black, for everything we print).
QColor fromDelphiColor(qint64 v)
{
    // Without this test the low bytes of a system colour number would be taken for red, green and
    // blue.
    if (v < 0)
        return Qt::black;
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

// Inverse of fromDelphiColor, red in the lowest byte: pure red gives 255, pure blue 255 * 65536 =
// 16711680. Alpha is dropped.
qint64 toDelphiColor(const QColor& c)
{
    return qint64(c.red()) | (qint64(c.green()) << 8) | (qint64(c.blue()) << 16);
}

QString num(double v)
{
    if (std::fabs(v - std::round(v)) < 1e-9)
        return QString::number(qint64(std::llround(v)));
    return QString::number(v, 'g', 10);
}

// A missing or empty attribute gives def. Otherwise only the word True, in any letter case, counts
// as true; a value such as 1 reads as false.
bool attrBool(const QXmlStreamAttributes& a, const char* name, bool def)
{
    const QString v = a.value(QLatin1String(name)).toString();
    if (v.isEmpty())
        return def;
    return v.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
}

// The default covers a missing attribute and also text that is not a number, so one bad value does
// not stop the load.
double attrNum(const QXmlStreamAttributes& a, const char* name, double def = 0)
{
    bool ok = false;
    const double v = a.value(QLatin1String(name)).toDouble(&ok);
    return ok ? v : def;
}

// Picture.Propdata: hexadecimal of the graphic's class name (a length byte
// and the name), a 32-bit little-endian size and the image file's bytes.
QByteArray pictureFromPropdata(const QString& hex)
{
    // fromHex skips characters that are not hexadecimal digits, so line breaks within the text do
    // not shift the bytes.
    const QByteArray raw = QByteArray::fromHex(hex.toLatin1());
    if (raw.isEmpty())
        return {};
    const int nameLen = quint8(raw.at(0));
    // The class name is stepped over, not checked. With TBitmap the name takes bytes 1 to 7, the
    // size bytes 8 to 11, and the image starts at byte 12.
    int at = 1 + nameLen;
    if (raw.size() < at + 4)
        return {};
    // Lowest byte first: 10 27 00 00 in hexadecimal is 10000. The top byte is made unsigned before
    // its shift, because as a plain int it could run into the sign bit.
    const quint32 size = quint8(raw.at(at)) | (quint8(raw.at(at + 1)) << 8) | (quint8(raw.at(at + 2)) << 16)
        | (quint32(quint8(raw.at(at + 3))) << 24);
    at += 4;
    // A stated size beyond the end is cut to the bytes present. The comparison runs in 64 bits, so
    // a size above the int range does not turn negative.
    return raw.mid(at, int(std::min<qint64>(size, raw.size() - at)));
}

// Builds the layout that pictureFromPropdata takes apart. The class name follows from the first
// bytes of the image, and whatever is neither a bitmap nor a PNG goes out as JPEG. The longest
// name has 10 letters, so its length fits the single length byte.
QString propdataFromPicture(const QByteArray& image)
{
    QByteArray cls = image.startsWith("BM") ? QByteArrayLiteral("TBitmap")
        : image.startsWith("\x89PNG")        ? QByteArrayLiteral("TPngObject")
                                             : QByteArrayLiteral("TJPEGImage");
    QByteArray raw;
    raw.append(char(cls.size()));
    raw.append(cls);
    const quint32 size = quint32(image.size());
    for (int i = 0; i < 4; ++i)
        raw.append(char((size >> (8 * i)) & 0xFF));
    raw.append(image);
    return QString::fromLatin1(raw.toHex().toUpper());
}

// Reads position, size and frame for every kind of object. Lines and pictures then return early
// and keep the model's defaults for text, font and format; only memos run to the end.
ReportObject readObject(const QXmlStreamAttributes& a, ObjectType type)
{
    ReportObject o;
    o.type = type;
    o.name = a.value(QLatin1String("Name")).toString();
    o.left = attrNum(a, "Left");
    o.top = attrNum(a, "Top");
    o.width = attrNum(a, "Width");
    o.height = attrNum(a, "Height");
    // The sides are bits: 1 left, 2 right, 4 top, 8 bottom. 15 is a full box, 12 only the top and
    // bottom lines.
    const int frameTyp = int(attrNum(a, "Frame.Typ"));
    o.frame.left = frameTyp & 1;
    o.frame.right = frameTyp & 2;
    o.frame.top = frameTyp & 4;
    o.frame.bottom = frameTyp & 8;
    o.frame.width = attrNum(a, "Frame.Width", 1);
    if (type == ObjectType::Line)
        return o;
    if (type == ObjectType::Picture) {
        o.picture = pictureFromPropdata(a.value(QLatin1String("Picture.Propdata")).toString());
        return o;
    }
    // The text can stand under three attribute names; the first that is not empty wins, in the
    // order Text, Memo.UTF8, Memo.Text.
    QString text = a.value(QLatin1String("Text")).toString();
    if (text.isEmpty())
        text = a.value(QLatin1String("Memo.UTF8")).toString();
    if (text.isEmpty())
        text = a.value(QLatin1String("Memo.Text")).toString();
    // The model keeps single line feeds between lines; writeObject puts the pairs back.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    o.text = text;
    o.dataSet = a.value(QLatin1String("DataSetName")).toString();
    if (o.dataSet.isEmpty())
        o.dataSet = a.value(QLatin1String("DataSet")).toString();
    o.dataField = a.value(QLatin1String("DataField")).toString();
    const QString h = a.value(QLatin1String("HAlign")).toString();
    o.hAlign = h == QLatin1String("haCenter") ? HAlign::Center : h == QLatin1String("haRight") ? HAlign::Right : HAlign::Left;
    const QString v = a.value(QLatin1String("VAlign")).toString();
    o.vAlign = v == QLatin1String("vaCenter") ? VAlign::Center : v == QLatin1String("vaBottom") ? VAlign::Bottom : VAlign::Top;
    o.wordWrap = attrBool(a, "WordWrap", true);
    o.autoWidth = attrBool(a, "AutoWidth", false);
    // Name and size are touched only when their attribute exists, so a memo without them keeps the
    // model's default font.
    if (a.hasAttribute(QLatin1String("Font.Name")))
        o.font.name = a.value(QLatin1String("Font.Name")).toString();
    // From pixels at 96 per inch to points at 72, with the sign dropped. A height of -13 gives
    // 9.75, rounded to 10, and writeObject turns 10 back into -13.
    if (a.hasAttribute(QLatin1String("Font.Height")))
        o.font.size = int(std::lround(std::fabs(attrNum(a, "Font.Height")) * 72.0 / 96.0));
    o.font.color = fromDelphiColor(qint64(attrNum(a, "Font.Color", 0)));
    // Bits again: 1 bold, 2 italic, 4 underline, so 3 is bold italic. Other bits are ignored and
    // do not come back on saving.
    const int style = int(attrNum(a, "Font.Style"));
    o.font.bold = style & 1;
    o.font.italic = style & 2;
    o.font.underline = style & 4;
    const QString kind = a.value(QLatin1String("DisplayFormat.Kind")).toString();
    // A missing or unknown kind is treated as plain text.
    o.format.kind = kind == QLatin1String("fkNumeric") ? FormatKind::Number
        : kind == QLatin1String("fkDateTime")          ? FormatKind::DateTime
        : kind == QLatin1String("fkBoolean")           ? FormatKind::Boolean
                                                       : FormatKind::Text;
    o.format.format = a.value(QLatin1String("DisplayFormat.FormatStr")).toString();
    o.format.hideZeros = a.value(QLatin1String("HideZeros")).toString().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
    return o;
}

// Counterpart of readObject. Values such as left alignment or word wrap on are not written,
// because the reader assumes them when the attribute is missing; changing a default there means
// changing the condition here.
void writeObject(QXmlStreamWriter& w, const ReportObject& o)
{
    const char* tag = o.type == ObjectType::Line ? "TfrxLineView" : o.type == ObjectType::Picture ? "TfrxPictureView" : "TfrxMemoView";
    w.writeStartElement(QLatin1String(tag));
    w.writeAttribute(QStringLiteral("Name"), o.name);
    w.writeAttribute(QStringLiteral("Left"), num(o.left));
    w.writeAttribute(QStringLiteral("Top"), num(o.top));
    w.writeAttribute(QStringLiteral("Width"), num(o.width));
    w.writeAttribute(QStringLiteral("Height"), num(o.height));
    const int typ = (o.frame.left ? 1 : 0) | (o.frame.right ? 2 : 0) | (o.frame.top ? 4 : 0) | (o.frame.bottom ? 8 : 0);
    if (typ)
        w.writeAttribute(QStringLiteral("Frame.Typ"), QString::number(typ));
    // 1 is the width readObject assumes, so only other widths need the attribute.
    if (o.frame.width != 1)
        w.writeAttribute(QStringLiteral("Frame.Width"), num(o.frame.width));
    if (o.type == ObjectType::Picture) {
        if (!o.picture.isEmpty())
            w.writeAttribute(QStringLiteral("Picture.Propdata"), propdataFromPicture(o.picture));
    } else if (o.type == ObjectType::Memo) {
        if (!o.dataSet.isEmpty()) {
            w.writeAttribute(QStringLiteral("DataSet"), o.dataSet);
            w.writeAttribute(QStringLiteral("DataSetName"), o.dataSet);
        }
        if (!o.dataField.isEmpty())
            w.writeAttribute(QStringLiteral("DataField"), o.dataField);
        if (o.autoWidth)
            w.writeAttribute(QStringLiteral("AutoWidth"), QStringLiteral("True"));
        if (o.format.kind != FormatKind::Text || !o.format.format.isEmpty()) {
            // Indexed by the number of the enum value, so the names must stay in the order of
            // FormatKind.
            static const char* kinds[] = { "fkText", "fkNumeric", "fkDateTime", "fkBoolean" };
            w.writeAttribute(QStringLiteral("DisplayFormat.FormatStr"), o.format.format);
            w.writeAttribute(QStringLiteral("DisplayFormat.Kind"), QLatin1String(kinds[int(o.format.kind)]));
        }
        if (o.format.hideZeros)
            w.writeAttribute(QStringLiteral("HideZeros"), QStringLiteral("True"));
        w.writeAttribute(QStringLiteral("Font.Charset"), QStringLiteral("134"));
        w.writeAttribute(QStringLiteral("Font.Color"), QString::number(toDelphiColor(o.font.color)));
        w.writeAttribute(QStringLiteral("Font.Height"), QString::number(-std::lround(o.font.size * 96.0 / 72.0)));
        w.writeAttribute(QStringLiteral("Font.Name"), o.font.name);
        w.writeAttribute(QStringLiteral("Font.Style"),
                         QString::number((o.font.bold ? 1 : 0) | (o.font.italic ? 2 : 0) | (o.font.underline ? 4 : 0)));
        if (o.hAlign != HAlign::Left)
            w.writeAttribute(QStringLiteral("HAlign"), o.hAlign == HAlign::Center ? QStringLiteral("haCenter") : QStringLiteral("haRight"));
        w.writeAttribute(QStringLiteral("ParentFont"), QStringLiteral("False"));
        if (o.vAlign != VAlign::Top)
            w.writeAttribute(QStringLiteral("VAlign"), o.vAlign == VAlign::Center ? QStringLiteral("vaCenter") : QStringLiteral("vaBottom"));
        if (!o.wordWrap)
            w.writeAttribute(QStringLiteral("WordWrap"), QStringLiteral("False"));
        QString text = o.text;
        text.replace(QLatin1String("\n"), QLatin1String("\r\n"));
        w.writeAttribute(QStringLiteral("Text"), text);
    }
    w.writeEndElement();
}

} // namespace

// The report is emptied first and again on failure, so the caller does not get half a design. A
// report element without pages is still accepted. At the end the bands of a page are sorted by
// Top, and bands with the same Top keep their order in the file.
bool readFr3(const QByteArray& data, Report& report, QString* error)
{
    report = Report();
    QXmlStreamReader r(data);
    bool sawReport = false;
    ReportPage* page = nullptr;
    Band* band = nullptr;
    // Number of open elements. In a design from writeFr3 the report is at 1, a page at 2, a band
    // at 3 and its objects at 4.
    int depth = 0;
    int pageDepth = -1, bandDepth = -1;
    // A parse error also ends this loop; it is told apart from a normal end after it.
    while (!r.atEnd()) {
        const auto token = r.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const QString tag = r.name().toString();
            const auto a = r.attributes();
            if (tag == QLatin1String("TfrxReport")) {
                sawReport = true;
            } else if (tag == QLatin1String("TfrxReportPage") && sawReport) {
                report.pages.emplace_back();
                page = &report.pages.back();
                pageDepth = depth;
                page->name = a.value(QLatin1String("Name")).toString();
                // A page that states no sizes is taken as portrait A4 with margins of 10.
                page->paperWidth = attrNum(a, "PaperWidth", 210);
                page->paperHeight = attrNum(a, "PaperHeight", 297);
                page->landscape = a.value(QLatin1String("Orientation")) == QLatin1String("poLandscape");
                page->leftMargin = attrNum(a, "LeftMargin", 10);
                page->rightMargin = attrNum(a, "RightMargin", 10);
                page->topMargin = attrNum(a, "TopMargin", 10);
                page->bottomMargin = attrNum(a, "BottomMargin", 10);
            } else if (page && !band) {
                // An element that matches no tag leaves band null, so its contents are passed over
                // too.
                for (const auto& bt : kBandTags) {
                    if (tag == QLatin1String(bt.tag)) {
                        Band b;
                        b.type = bt.type;
                        b.name = a.value(QLatin1String("Name")).toString();
                        b.top = attrNum(a, "Top");
                        b.height = attrNum(a, "Height");
                        b.dataSet = a.value(QLatin1String("DataSetName")).toString();
                        if (b.dataSet.isEmpty())
                            b.dataSet = a.value(QLatin1String("DataSet")).toString();
                        // band must point at the copy stored in the page; objects added to b would
                        // be lost.
                        page->bands.push_back(b);
                        band = &page->bands.back();
                        bandDepth = depth;
                    }
                }
            } else if (band && depth == bandDepth + 1) {
                // Only direct children of the band get here; deeper elements and other views are
                // skipped. A TfrxSysMemoView becomes an ordinary memo and is saved as
                // TfrxMemoView.
                if (tag == QLatin1String("TfrxMemoView") || tag == QLatin1String("TfrxSysMemoView"))
                    band->objects.push_back(readObject(a, ObjectType::Memo));
                else if (tag == QLatin1String("TfrxLineView"))
                    band->objects.push_back(readObject(a, ObjectType::Line));
                else if (tag == QLatin1String("TfrxPictureView"))
                    band->objects.push_back(readObject(a, ObjectType::Picture));
            }
        } else if (token == QXmlStreamReader::EndElement) {
            // Compared before depth is lowered, because an end tag has the same depth as its start
            // tag.
            if (depth == bandDepth) {
                band = nullptr;
                bandDepth = -1;
            }
            if (depth == pageDepth) {
                page = nullptr;
                pageDepth = -1;
            }
            --depth;
        }
    }
    // A truncated file shows up as a reader error. Well-formed XML of another kind gives no error,
    // which is why sawReport is needed as well.
    if (r.hasError() || !sawReport) {
        if (error)
            *error = r.hasError() ? r.errorString() : QStringLiteral("不是报表模板文件");
        report = Report();
        return false;
    }
    // Bands in the order the engine prints them keep their designer order.
    for (auto& p : report.pages)
        std::stable_sort(p.bands.begin(), p.bands.end(), [](const Band& x, const Band& y) { return x.top < y.top; });
    return true;
}

QByteArray writeFr3(const Report& report)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("TfrxReport"));
    w.writeAttribute(QStringLiteral("Version"), QStringLiteral("4.0"));
    w.writeAttribute(QStringLiteral("ReportOptions.CreateDate"), QStringLiteral("0"));
    // Fixed content that holds nothing from the model; readFr3 passes over it.
    w.writeStartElement(QStringLiteral("TfrxDataPage"));
    w.writeAttribute(QStringLiteral("Name"), QStringLiteral("Data"));
    w.writeAttribute(QStringLiteral("Height"), QStringLiteral("1000"));
    w.writeAttribute(QStringLiteral("Width"), QStringLiteral("1000"));
    w.writeEndElement();
    for (const auto& p : report.pages) {
        w.writeStartElement(QStringLiteral("TfrxReportPage"));
        w.writeAttribute(QStringLiteral("Name"), p.name);
        if (p.landscape)
            w.writeAttribute(QStringLiteral("Orientation"), QStringLiteral("poLandscape"));
        w.writeAttribute(QStringLiteral("PaperWidth"), num(p.paperWidth));
        w.writeAttribute(QStringLiteral("PaperHeight"), num(p.paperHeight));
        w.writeAttribute(QStringLiteral("PaperSize"), QStringLiteral("256"));
        w.writeAttribute(QStringLiteral("LeftMargin"), num(p.leftMargin));
        w.writeAttribute(QStringLiteral("RightMargin"), num(p.rightMargin));
        w.writeAttribute(QStringLiteral("TopMargin"), num(p.topMargin));
        w.writeAttribute(QStringLiteral("BottomMargin"), num(p.bottomMargin));
        for (const auto& b : p.bands) {
            // Stays in force for a band type that has no row in kBandTags.
            const char* tag = "TfrxMasterData";
            for (const auto& bt : kBandTags)
                if (bt.type == b.type)
                    tag = bt.tag;
            w.writeStartElement(QLatin1String(tag));
            w.writeAttribute(QStringLiteral("Name"), b.name);
            w.writeAttribute(QStringLiteral("Height"), num(b.height));
            w.writeAttribute(QStringLiteral("Left"), QStringLiteral("0"));
            w.writeAttribute(QStringLiteral("Top"), num(b.top));
            // Worked out from the page at each save and not read back, so the band width follows a
            // changed paper size or margin.
            w.writeAttribute(QStringLiteral("Width"), num(p.contentWidth()));
            if (!b.dataSet.isEmpty()) {
                w.writeAttribute(QStringLiteral("DataSet"), b.dataSet);
                w.writeAttribute(QStringLiteral("DataSetName"), b.dataSet);
                w.writeAttribute(QStringLiteral("RowCount"), QStringLiteral("0"));
            }
            for (const auto& o : b.objects)
                writeObject(w, o);
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// When the file cannot be opened the report stays as it was; when its content cannot be parsed the
// report comes back empty.
bool loadFr3File(const QString& path, Report& report, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return readFr3(f.readAll(), report, error);
}

bool saveFr3File(const QString& path, const Report& report, QString* error)
{
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed
    // save leaves the earlier design in place.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(writeFr3(report)) < 0 || !f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

} // namespace printing
