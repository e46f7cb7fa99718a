#pragma once
// Print settings files of a report N in AppPath + PrintSetFolder: N + ".dat"
// (N + ".tmp" while the print setup previews), one INI section [N] in GBK,
// and the optional special layout N + "_特殊.txt". Three readers use the
// settings file and each has its own defaults for absent keys: the run-time
// layout, the field-list preparation and the print setup window.

#include <QColor>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace core {
class TDM;
}
namespace db {
struct FieldDef;
}

namespace printing {

enum class SettingsReader { Print, FieldList, Setup };

struct ColumnEntry {
    QString DispName;
    QString FieldName;
    int Width = 0;
    bool IsPrint = true;
    QString Align;
    QString Wrap;
    int Kind = 0;
    QString Expr;
};

struct TitleFont {
    int Height = 20;
    QString FontName = QStringLiteral("宋体");
    int FontSize = 11;
    QString FontColor = QStringLiteral("clWindowText");
};

struct PrintSettings {
    bool fileExists = false;
    bool IsUseDefaultPaper = true;
    QString DefaultPaperName;
    int PageLength = 2970;
    int PageWidth = 2100;
    int TopMargin = 5, BottomMargin = 5, LeftMargin = 8, RightMargin = 8;
    int Orientation = 0;
    int isColumnFooter = 0;
    int IsPrintExpr = 0;
    std::optional<int> isPrintByField;   // absent: no value
    int ColCount = 0;
    std::vector<ColumnEntry> columns;    // entries 1 ... ColCount
    QString ATS_0, BTS_0;
    TitleFont AT, BT, T1, T2;            // keys AT*, BT*, 1T*, 2T*
    int TSCount1 = 0, TSCount2 = 0;      // 1TSCount, 2TSCount
    QStringList lines1, lines2;          // "1TS_" + i, "2TS_" + i for i = 0 ... count
};

// Reads file (absent: every default). company and reportName fill the
// default titles.
PrintSettings readPrintSettings(const QString& file, const QString& reportName, SettingsReader reader,
                                const QString& company = {});
// Writes the settings as the print setup saves them: columns, titles, page.
void writePrintSettings(const QString& file, const QString& reportName, const PrintSettings& s);

struct SpecialLayout {
    bool exists = false;
    int AddHeight = 0;
    int SizeAddWidth = 0;
    int NameFontSize = 11;
    QString NameFontName = QStringLiteral("黑体");
    int DataFontSize = 10;
    QString DataFontName = QStringLiteral("黑体");
    int SumFontSize = 10;
    QString SumFontName = QStringLiteral("黑体");
};
SpecialLayout readSpecialLayout(const QString& file);

// Colours as the settings store them: a name such as "clWindowText" or a
// hexadecimal number "$00BBGGRR".
QColor colorFromText(const QString& text);
QString colorToText(const QColor& c);

// Kind (0 text, 1 number, 2 date and time, 3 Boolean) and alignment of a
// column taken from a print dataset field of that type (width in units).
int fieldKind(int fieldType);
QString fieldAlign(int fieldType, int width);
// The printed width (units, 7 a character) of a field: its display width, or
// for a field left at the default width the width the grid gives it on
// screen (its title, at least 8 characters; a date at least 10), so no column
// prints zero wide.
int fieldPrintWidth(const db::FieldDef& f);

// The folder of the report files: AppPath + PrintSetFolder, with '/'.
QString printSetDir(const core::TDM& dm);
// A report name becomes part of a file name only when it cannot leave the
// folder: no path separators, no control characters, not "." or "..".
bool isSafeReportName(const QString& name);
// dir + name + suffix, spelt as the file of that name in any case when one
// exists; throws PrintError for an unsafe name.
QString reportFile(const core::TDM& dm, const QString& name, const QString& suffix);

// A failure that ends a print, with its Chinese message.
class PrintError : public std::runtime_error {
public:
    explicit PrintError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

} // namespace printing
