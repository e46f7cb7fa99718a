/*
 * Turns one INI section per report into a PrintSettings value and back, and supplies the helpers
 * that turn report names, colours and dataset fields into values the settings can use. Reading
 * starts from defaults chosen by the reader kind, replaces each with what the section holds, and
 * caps the stated counts by the keys really present. Writing takes its counts from the vectors and
 * lists themselves, so ColCount, TSCount1 and TSCount2 are results of reading and have no effect
 * on what is saved. File paths come from reportFile, which checks the name before joining it to
 * the folder.
 */
#include "framework/printing/PrintSettings.h"

#include "core/DataModule.h"
#include "db/Dataset.h"
#include "db/IniFile.h"

#include <QDir>
#include <algorithm>
#include <QFileInfo>

namespace printing {

namespace {

// Accepts the words in any case as well as numbers, where everything but zero is true: "-1" gives
// true, "0" gives false. Empty text and text of neither form, such as "yes", give def, so a
// damaged value behaves like an absent key.
bool textBool(const QString& v, bool def)
{
    const QString t = v.trimmed();
    if (t.isEmpty())
        return def;
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const int n = t.toInt(&ok);
    return ok ? n != 0 : def;
}

// The conversion must take the whole trimmed text: " 12 " gives 12, while "12.5", an empty value
// or a number too large for int gives def.
int intOf(const db::IniFile& ini, const QString& sec, const QString& key, int def)
{
    bool ok = false;
    const int v = ini.readString(sec, key).trimmed().toInt(&ok);
    return ok ? v : def;
}

// The values already in f are the defaults for absent keys, so the caller must preset f before the
// call.
void readFont(const db::IniFile& ini, const QString& sec, const QString& prefix, TitleFont& f)
{
    f.Height = intOf(ini, sec, prefix + QStringLiteral("Height"), f.Height);
    f.FontName = ini.readString(sec, prefix + QStringLiteral("FontName"), f.FontName);
    f.FontSize = intOf(ini, sec, prefix + QStringLiteral("FontSize"), f.FontSize);
    f.FontColor = ini.readString(sec, prefix + QStringLiteral("FontColor"), f.FontColor);
}

void writeFont(db::IniFile& ini, const QString& sec, const QString& prefix, const TitleFont& f)
{
    ini.writeInteger(sec, prefix + QStringLiteral("Height"), f.Height);
    ini.writeString(sec, prefix + QStringLiteral("FontName"), f.FontName);
    ini.writeInteger(sec, prefix + QStringLiteral("FontSize"), f.FontSize);
    ini.writeString(sec, prefix + QStringLiteral("FontColor"), f.FontColor);
}

// The highest numbered entry the section holds: keys "<n>_<what>" (columns)
// or "<prefix><n>" (title lines); -1 when there is none. The counts a file
// states are only believed up to this: a count of 2147483647 in a damaged or
// hostile file must not make the reader loop (and allocate) that often.
struct HeldEntries {
    int column = -1;
    int title1 = -1;
    int title2 = -1;
};

// Scans the key names only, never the values. "12_Width" raises column to 12 and "1TS_3" raises
// title1 to 3. "ATS_0" also reaches the last branch, but "ATS" is no number and yields -1, which
// qMax ignores; "1TSCount" has no underscore at all.
HeldEntries heldEntries(const db::IniFile& ini, const QString& sec)
{
    HeldEntries h;
    // Reads the digits between two positions of the key; negative, non-numeric and overflowing
    // numbers become -1 and so cannot raise a maximum.
    auto numberAt = [](const QString& key, int from, int to) {
        bool ok = false;
        const int n = QStringView(key).mid(from, to - from).toInt(&ok);
        return ok && n >= 0 ? n : -1;
    };
    for (const QString& key : ini.keys(sec)) {
        if (key.startsWith(QLatin1String("1TS_"), Qt::CaseInsensitive)) {
            h.title1 = qMax(h.title1, numberAt(key, 4, int(key.size())));
        } else if (key.startsWith(QLatin1String("2TS_"), Qt::CaseInsensitive)) {
            h.title2 = qMax(h.title2, numberAt(key, 4, int(key.size())));
        } else {
            const int underscore = int(key.indexOf(QLatin1Char('_')));
            if (underscore > 0)
                h.column = qMax(h.column, numberAt(key, 0, underscore));
        }
    }
    return h;
}

} // namespace

// The reader kind decides both the defaults and the shape of the title lines. Values set before
// the file check serve a missing file and, for most keys, also stand in for keys absent from an
// existing one.
PrintSettings readPrintSettings(const QString& file, const QString& n, SettingsReader reader, const QString& company)
{
    PrintSettings s;
    const bool setup = reader == SettingsReader::Setup;
    s.AT = TitleFont{ 22, QStringLiteral("黑体"), 14, QStringLiteral("clWindowText") };
    s.BT = TitleFont{ 20, QStringLiteral("黑体"), 12, QStringLiteral("clWindowText") };
    if (setup) {
        s.PageLength = 2900;
        s.DefaultPaperName = QStringLiteral("自定义纸张");
    }
    // Setup gets the symbolic name Company in the title, the other readers the company text itself
    // in brackets.
    const QString defaultCompany = setup ? QStringLiteral("Space(255)+Company")
                                         : QStringLiteral("Space(255)+[") + company + QStringLiteral("]");
    s.ATS_0 = defaultCompany;
    s.BTS_0 = QStringLiteral("Space(310)+[") + n + QStringLiteral("]");
    // The name is looked up in any case, so a file spelt differently still counts as present. When
    // there is none, fileExists stays false and the defaults are returned without opening an
    // IniFile.
    if (!QFileInfo::exists(db::IniFile::resolveCaseInsensitive(file))) {
        if (reader == SettingsReader::FieldList)
            s.isPrintByField = 1;
        // The print and field-list readers get one empty line per title block, which matches a
        // count of 0 because the counts are last indexes. Setup gets empty lists, as it also drops
        // empty lines when reading a file.
        s.lines1 = QStringList{ QString() };
        s.lines2 = QStringList{ QString() };
        if (setup)
            s.lines1 = s.lines2 = QStringList();
        return s;
    }
    const db::IniFile ini(file);
    s.fileExists = ini.exists();
    s.IsUseDefaultPaper = textBool(ini.readString(n, QStringLiteral("IsUseDefaultPaper")), true);
    s.DefaultPaperName = ini.readString(n, QStringLiteral("DefaultPaperName"), s.DefaultPaperName);
    s.PageLength = intOf(ini, n, QStringLiteral("PageLength"), s.PageLength);
    s.PageWidth = intOf(ini, n, QStringLiteral("PageWidth"), s.PageWidth);
    s.TopMargin = intOf(ini, n, QStringLiteral("TopMargin"), 5);
    s.BottomMargin = intOf(ini, n, QStringLiteral("BottomMargin"), 5);
    s.LeftMargin = intOf(ini, n, QStringLiteral("LeftMargin"), 8);
    s.RightMargin = intOf(ini, n, QStringLiteral("RightMargin"), 8);
    s.Orientation = intOf(ini, n, QStringLiteral("Orientation"), 0);
    s.isColumnFooter = intOf(ini, n, QStringLiteral("isColumnFooter"), 0);
    s.IsPrintExpr = intOf(ini, n, QStringLiteral("IsPrintExpr"), 0);
    // Presence is tested apart from the value because absence has its own meaning for each reader:
    // 1 for the field list, 0 for Setup, and no value at all for Print. A key that exists but
    // holds no number gives 0 for all three.
    if (ini.valueExists(n, QStringLiteral("isPrintByField")))
        s.isPrintByField = intOf(ini, n, QStringLiteral("isPrintByField"), 0);
    else if (reader == SettingsReader::FieldList)
        s.isPrintByField = 1;
    else if (setup)
        s.isPrintByField = 0;
    const HeldEntries held = heldEntries(ini, n);
    // With ColCount=5 but "3_Width" as the highest numbered key, three columns are read. A section
    // without numbered keys holds at most 0, whatever count it states.
    s.ColCount = qMin(intOf(ini, n, QStringLiteral("ColCount"), 0), qMax(held.column, 0));

    // Column entries: the layout's own defaults differ from those of the
    // field list and the setup window.
    const bool layout = reader == SettingsReader::Print;
    // Column numbers start at 1. A gap in the numbering still adds an entry filled with defaults,
    // so column k of the file stays at columns[k - 1].
    for (int k = 1; k <= s.ColCount; ++k) {
        const QString p = QString::number(k) + QLatin1Char('_');
        ColumnEntry c;
        // A column without this key is left out by the print layout but ticked for the field list
        // and the setup window.
        c.IsPrint = textBool(ini.readString(n, p + QStringLiteral("IsPrint")), !layout);
        c.DispName = ini.readString(n, p + QStringLiteral("DispName"));
        c.FieldName = ini.readString(n, p + QStringLiteral("FieldName"));
        c.Width = intOf(ini, n, p + QStringLiteral("Width"), layout ? 10 : 0);
        c.Align = ini.readString(n, p + QStringLiteral("Align"), layout ? QStringLiteral("Left") : QStringLiteral("左对齐"));
        c.Wrap = ini.readString(n, p + QStringLiteral("Wrap"), QStringLiteral("不换行"));
        c.Kind = intOf(ini, n, p + QStringLiteral("Kind"), 0);
        c.Expr = ini.readString(n, p + QStringLiteral("Expr")).trimmed();
        s.columns.push_back(c);
    }

    s.ATS_0 = ini.readString(n, QStringLiteral("ATS_0"), defaultCompany);
    s.BTS_0 = ini.readString(n, QStringLiteral("BTS_0"), s.BTS_0);
    // AT and BT were preset above with their own sizes and font, while T1 and T2 fall back to the
    // TitleFont member values.
    readFont(ini, n, QStringLiteral("AT"), s.AT);
    readFont(ini, n, QStringLiteral("BT"), s.BT);
    readFont(ini, n, QStringLiteral("1T"), s.T1);
    readFont(ini, n, QStringLiteral("2T"), s.T2);
    // The count is the index of the last line, not the number of lines: 1TSCount=2 covers 1TS_0,
    // 1TS_1 and 1TS_2. A stored -1 passes through qMin unchanged, so the loop below never runs and
    // the list stays empty.
    s.TSCount1 = qMin(intOf(ini, n, QStringLiteral("1TSCount"), 0), qMax(held.title1, 0));
    s.TSCount2 = qMin(intOf(ini, n, QStringLiteral("2TSCount"), 0), qMax(held.title2, 0));
    for (int i = 0; i <= s.TSCount1; ++i) {
        const QString line = ini.readString(n, QStringLiteral("1TS_") + QString::number(i));
        // Setup skips empty lines, so its list can be shorter than TSCount1 + 1; the other readers
        // keep them, and with them the position of each line.
        if (!setup || !line.isEmpty())
            s.lines1 << line;
    }
    for (int i = 0; i <= s.TSCount2; ++i) {
        const QString line = ini.readString(n, QStringLiteral("2TS_") + QString::number(i));
        if (!setup || !line.isEmpty())
            s.lines2 << line;
    }
    return s;
}

// Creates the folder first, then makes all changes to section n between beginUpdate and endUpdate;
// a new key has to be written inside that pair. Nothing here deletes keys, so entries of a
// formerly longer list are put out of use only by the smaller count.
void writePrintSettings(const QString& file, const QString& n, const PrintSettings& s)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    db::IniFile ini(file);
    ini.beginUpdate();
    int k = 0;
    for (const ColumnEntry& c : s.columns) {
        // Incremented before use, so the first column gets "1_", the number the reader's loop
        // starts with.
        const QString p = QString::number(++k) + QLatin1Char('_');
        ini.writeString(n, p + QStringLiteral("DispName"), c.DispName);
        ini.writeInteger(n, p + QStringLiteral("Width"), c.Width);
        ini.writeString(n, p + QStringLiteral("IsPrint"), c.IsPrint ? QStringLiteral("True") : QStringLiteral("False"));
        ini.writeString(n, p + QStringLiteral("Align"), c.Align);
        ini.writeString(n, p + QStringLiteral("Wrap"), c.Wrap);
        ini.writeString(n, p + QStringLiteral("Expr"), c.Expr);
        ini.writeString(n, p + QStringLiteral("FieldName"), c.FieldName);
        ini.writeInteger(n, p + QStringLiteral("Kind"), c.Kind);
    }
    ini.writeInteger(n, QStringLiteral("ColCount"), int(s.columns.size()));

    // Stored as the last index to match the inclusive loop in the reader: three lines give 2, one
    // line gives 0 and an empty list gives -1, which reads back as no lines.
    ini.writeInteger(n, QStringLiteral("1TSCount"), int(s.lines1.size()) - 1);
    ini.writeInteger(n, QStringLiteral("1THeight"), s.T1.Height);
    for (int i = 0; i < s.lines1.size(); ++i)
        ini.writeString(n, QStringLiteral("1TS_") + QString::number(i), s.lines1.at(i));
    ini.writeString(n, QStringLiteral("1TFontName"), s.T1.FontName);
    ini.writeInteger(n, QStringLiteral("1TFontSize"), s.T1.FontSize);
    ini.writeString(n, QStringLiteral("1TFontColor"), s.T1.FontColor);
    ini.writeInteger(n, QStringLiteral("2TSCount"), int(s.lines2.size()) - 1);
    ini.writeInteger(n, QStringLiteral("2THeight"), s.T2.Height);
    for (int i = 0; i < s.lines2.size(); ++i)
        ini.writeString(n, QStringLiteral("2TS_") + QString::number(i), s.lines2.at(i));
    ini.writeString(n, QStringLiteral("2TFontName"), s.T2.FontName);
    ini.writeInteger(n, QStringLiteral("2TFontSize"), s.T2.FontSize);
    ini.writeString(n, QStringLiteral("2TFontColor"), s.T2.FontColor);
    ini.writeString(n, QStringLiteral("ATS_0"), s.ATS_0.trimmed());
    writeFont(ini, n, QStringLiteral("AT"), s.AT);
    ini.writeString(n, QStringLiteral("BTS_0"), s.BTS_0);
    writeFont(ini, n, QStringLiteral("BT"), s.BT);

    ini.writeBool(n, QStringLiteral("IsUseDefaultPaper"), s.IsUseDefaultPaper);
    ini.writeString(n, QStringLiteral("DefaultPaperName"), s.DefaultPaperName);
    ini.writeInteger(n, QStringLiteral("PageLength"), s.PageLength);
    ini.writeInteger(n, QStringLiteral("PageWidth"), s.PageWidth);
    ini.writeInteger(n, QStringLiteral("TopMargin"), s.TopMargin);
    ini.writeInteger(n, QStringLiteral("BottomMargin"), s.BottomMargin);
    ini.writeInteger(n, QStringLiteral("LeftMargin"), s.LeftMargin);
    ini.writeInteger(n, QStringLiteral("RightMargin"), s.RightMargin);
    ini.writeInteger(n, QStringLiteral("Orientation"), s.Orientation);
    ini.writeInteger(n, QStringLiteral("IsPrintExpr"), s.IsPrintExpr);
    ini.writeInteger(n, QStringLiteral("isColumnFooter"), s.isColumnFooter);
    // An unset value is stored as an explicit 0. From then on the key exists, and the field-list
    // reader gets 0 instead of its own default of 1.
    ini.writeInteger(n, QStringLiteral("isPrintByField"), s.isPrintByField.value_or(0));
    ini.endUpdate();
}

// Without a file the struct's own values come back with exists false. Font names take their
// defaults from the struct, but the numbers repeat them here, so a changed default has to be
// changed in both places.
SpecialLayout readSpecialLayout(const QString& file)
{
    SpecialLayout s;
    if (!QFileInfo::exists(db::IniFile::resolveCaseInsensitive(file)))
        return s;
    const db::IniFile ini(file);
    s.exists = true;
    const QString add = QStringLiteral("PrintAdd"), font = QStringLiteral("PrintFont");
    s.AddHeight = intOf(ini, add, QStringLiteral("AddHeight"), 0);
    s.SizeAddWidth = intOf(ini, add, QStringLiteral("SizeAddWidth"), 0);
    s.NameFontSize = intOf(ini, font, QStringLiteral("NameFontSize"), 11);
    s.NameFontName = ini.readString(font, QStringLiteral("NameFontName"), s.NameFontName);
    s.DataFontSize = intOf(ini, font, QStringLiteral("DataFontSize"), 10);
    s.DataFontName = ini.readString(font, QStringLiteral("DataFontName"), s.DataFontName);
    s.SumFontSize = intOf(ini, font, QStringLiteral("SumFontSize"), 10);
    s.SumFontName = ini.readString(font, QStringLiteral("SumFontName"), s.SumFontName);
    return s;
}

namespace {
struct NamedColor {
    const char* name;
    QRgb rgb;
};
// Values are in RRGGBB order, unlike the numbers in the settings text. Order matters where two
// names share a value: colorToText takes the first match, so black is saved as "clWindowText" and
// not as "clBlack".
const NamedColor kColors[] = {
    { "clWindowText", 0x000000 }, { "clBlack", 0x000000 }, { "clMaroon", 0x800000 }, { "clGreen", 0x008000 },
    { "clOlive", 0x808000 },      { "clNavy", 0x000080 },  { "clPurple", 0x800080 }, { "clTeal", 0x008080 },
    { "clGray", 0x808080 },       { "clSilver", 0xC0C0C0 }, { "clRed", 0xFF0000 },   { "clLime", 0x00FF00 },
    { "clYellow", 0xFFFF00 },     { "clBlue", 0x0000FF },  { "clFuchsia", 0xFF00FF }, { "clAqua", 0x00FFFF },
    { "clWhite", 0xFFFFFF },
};
} // namespace

// Tries the names first, then a number, hexadecimal after "$" and decimal otherwise. Empty,
// negative or unreadable text gives black.
QColor colorFromText(const QString& text)
{
    const QString t = text.trimmed();
    for (const auto& c : kColors)
        if (t.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
            return QColor::fromRgb(c.rgb);
    bool ok = false;
    qint64 v = t.startsWith(QLatin1Char('$')) ? t.mid(1).toLongLong(&ok, 16) : t.toLongLong(&ok);
    if (!ok || v < 0)
        return Qt::black;
    // Red is in the lowest byte: "$00FF0000" gives red 0, green 0, blue 255, which is blue. Bits
    // above the third byte are ignored.
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

QString colorToText(const QColor& c)
{
    // QColor::rgb() carries the alpha in its top byte, while the table has none; without the mask
    // an opaque colour would match no name.
    const QRgb rgb = c.rgb() & 0xFFFFFF;
    for (const auto& n : kColors)
        if (n.rgb == rgb)
            return QLatin1String(n.name);
    // Packs the bytes in the order colorFromText unpacks them. Red 0x12, green 0x34 and blue 0x56
    // become 0x563412, padded to eight digits as "$00563412".
    const qint64 delphi = qint64(c.red()) | (qint64(c.green()) << 8) | (qint64(c.blue()) << 16);
    return QStringLiteral("$%1").arg(delphi, 8, 16, QLatin1Char('0')).toUpper();
}

int fieldKind(int fieldType)
{
    switch (db::FieldType(fieldType)) {
    case db::FieldType::Bool: return 3;
    case db::FieldType::DateTime: return 2;
    case db::FieldType::Integer:
    case db::FieldType::Float: return 1;
    default: return 0;
    }
}

// A set display width of 12 gives 84 units. Otherwise the title decides, with two characters to
// spare and a minimum: five Chinese characters count 10, plus 2 is 12, so 84 units; a
// two-character title counts 6, is raised to 8 and gives 56.
int fieldPrintWidth(const db::FieldDef& f)
{
    if (f.displayWidth > 0)
        return f.displayWidth * 7;
    int title = 0;
    // Characters outside ASCII count double, as they take about the width of two Latin ones.
    for (const QChar c : f.label().trimmed())
        title += c.unicode() < 0x80 ? 1 : 2;
    const int least = f.type == db::FieldType::DateTime ? 10 : 8;
    return std::max(title + 2, least) * 7;
}

// Numbers go right and Booleans to the centre whatever the width. Text and dates are centred up to
// 98 units, which is 14 characters of 7, and go left beyond that: a date at its minimum of 70 is
// centred, a text of 105 is not.
QString fieldAlign(int fieldType, int width)
{
    const int kind = fieldKind(fieldType);
    if (kind == 1)
        return QStringLiteral("右对齐");
    if (kind == 3)
        return QStringLiteral("居中");
    return width > 98 ? QStringLiteral("左对齐") : QStringLiteral("居中");
}

QString printSetDir(const core::TDM& dm)
{
    // The two parts are joined without a separator, so one of them has to bring it.
    QString dir = dm.AppPath + dm.print.PrintSetFolder;
    dir.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

bool isSafeReportName(const QString& name)
{
    // The trimmed copy serves only the tests for empty and dot names, so " .. " is refused too.
    // The loop below checks the name as given, which means a leading tab is also refused.
    const QString t = name.trimmed();
    if (t.isEmpty() || t == QLatin1String(".") || t == QLatin1String(".."))
        return false;
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c == QLatin1Char(':'))
            return false;
    return true;
}

QString reportFile(const core::TDM& dm, const QString& name, const QString& suffix)
{
    // The check comes before the name is joined to the folder, so a refused name never reaches the
    // file system. Callers have to expect a PrintError from every path they ask for.
    if (!isSafeReportName(name))
        throw PrintError(QStringLiteral("报表名称“%1”含有不能用于文件名的字符（/ \\ : 或控制字符），无法打印。").arg(name));
    // Report files are copied between sites and often arrive as "N.FR3" or
    // "N.DAT": the file of any case is the report's, as the report menu
    // lists them.
    return db::IniFile::resolveCaseInsensitive(printSetDir(dm) + name + suffix);
}

} // namespace printing
