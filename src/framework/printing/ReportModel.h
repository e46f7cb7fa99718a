#pragma once
// The report as designed: pages with paper and margins, bands, and the text,
// line and picture objects on them. Positions and sizes are screen units
// (96 per inch) relative to the band; paper and margins are millimetres.
// Templates (.fr3) are read into this model and written from it, and the
// run-time layout builds one from the print settings.

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringList>
#include <vector>

namespace printing {

// Screen units per millimetre (96 per inch).
constexpr double kUnitsPerMM = 96.0 / 25.4;

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Center, Bottom };
enum class FormatKind { Text, Number, DateTime, Boolean };

struct DisplayFormat {
    FormatKind kind = FormatKind::Text;
    QString format;           // "%2.2f", "yyyy-m-d hh:mm:ss", "×,√"
    // A number that is zero prints nothing, as a column whose mask has
    // no '0' digit ("#.#", the sizes) shows it on the window.
    bool hideZeros = false;
    bool operator==(const DisplayFormat&) const = default;
};

struct Font {
    QString name = QStringLiteral("宋体");
    int size = 10;            // points
    QColor color = Qt::black;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool operator==(const Font&) const = default;
};

struct Frame {
    bool left = false;
    bool top = false;
    bool right = false;
    bool bottom = false;
    double width = 1;
    bool any() const { return left || top || right || bottom; }
    static Frame all(double w = 1) { return Frame{ true, true, true, true, w }; }
    bool operator==(const Frame&) const = default;
};

enum class ObjectType { Memo, Line, Picture };

struct ReportObject {
    ObjectType type = ObjectType::Memo;
    QString name;
    double left = 0, top = 0, width = 0, height = 0;
    // Memo: the text with [expressions]; bound memos print their field.
    QString text;
    QString dataSet;          // "frxDBDetail", "frxDBMaster" or empty
    QString dataField;
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    bool wordWrap = true;
    bool autoWidth = false;   // grows to fit its text
    Font font;
    Frame frame;              // for lines: width is the thickness
    DisplayFormat format;
    QByteArray picture;       // encoded image (PNG, JPEG or BMP)
    bool operator==(const ReportObject&) const = default;
};

// DetailData: printed under each row of the MasterData band, once per row of
// the sub-detail source ("frxDBSubDetail") as it stands for that row.
enum class BandType { ReportTitle, PageHeader, ColumnHeader, MasterData, ColumnFooter, ReportSummary, PageFooter,
                      DetailData };

struct Band {
    BandType type = BandType::MasterData;
    QString name;
    double top = 0;           // position in the designer
    double height = 0;
    QString dataSet;          // master data band: "frxDBDetail"
    std::vector<ReportObject> objects;
    ReportObject* object(const QString& name);
    bool operator==(const Band&) const = default;
};

struct ReportPage {
    QString name = QStringLiteral("Page1");
    double paperWidth = 210;  // mm, portrait
    double paperHeight = 297;
    bool landscape = false;
    double leftMargin = 10, topMargin = 10, rightMargin = 10, bottomMargin = 10;
    std::vector<Band> bands;
    // Usable width in screen units.
    double contentWidth() const;
    double contentHeight() const;
    Band* band(BandType t);
    Band& addBand(BandType t, const QString& name, double height);
    bool operator==(const ReportPage&) const = default;
};

struct Report {
    std::vector<ReportPage> pages;
    ReportObject* findObject(const QString& name);
    Band* findBand(const QString& name);
    // A name not yet used by any band or object: prefix + number.
    QString uniqueName(const QString& prefix) const;
    bool operator==(const Report&) const = default;
};

QString bandTypeName(BandType t);   // "PageHeader", ...
// What the template designer shows above each band of page: the band's kind
// in Chinese ("页眉", "主数据"), numbered when the page holds more than one
// band of that kind ("主数据2"). The bands' stored names stay as they are.
QStringList bandCaptions(const ReportPage& page);

} // namespace printing
