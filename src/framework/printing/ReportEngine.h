#pragma once
// The band engine: lays a report model out over the master dataset and the
// print dataset into pages of positioned items (the display list that the
// preview, the printer and the PDF writer draw). Layout first decides which
// rows go on which page, then fills every text, so "[TotalPages#]" is known
// on every page and page sums cover exactly the rows of their page.

#include "framework/printing/ReportModel.h"

#include <QDateTime>
#include <QRectF>
#include <QVariant>
#include <functional>
#include <vector>

namespace db {
class Dataset;
}

namespace printing {

struct DataSources {
    db::Dataset* master = nullptr;   // "frxDBMaster": its current row
    db::Dataset* detail = nullptr;   // "frxDBDetail": every visible row
    // "frxDBSubDetail": the rows printed under each detail row. The engine
    // moves the detail cursor to each row first, so a window that reloads
    // this dataset when its lines scroll prints each line's own rows.
    db::Dataset* subDetail = nullptr;
    // Functions a template may call (MoneyToCn, ...); nothing when unset.
    std::function<QVariant(const QString& name, const QVariantList& args)> userFunction;
    QDateTime now;                   // [Date], [Time]; the clock of the caller
};

struct PreparedItem {
    enum Kind { Text, Line, Picture };
    Kind kind = Text;
    QRectF rect;                     // page coordinates, screen units
    QString text;
    Font font;
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    bool wordWrap = false;
    Frame frame;
    QByteArray picture;
    QString objectName;
    BandType band = BandType::MasterData;
    int row = -1;                    // print-dataset row of a data band item
    int subRow = -1;                 // sub-detail row (under row) of a DetailData item
};

struct PreparedPage {
    double width = 0;                // paper, screen units
    double height = 0;
    std::vector<PreparedItem> items;
};

struct PreparedReport {
    QString title;
    std::vector<PreparedPage> pages;
    // Text items of one band on one page, left to right then top to bottom.
    std::vector<const PreparedItem*> texts(int page, BandType band) const;
    // The texts of one band's row on a page (left to right): a header, a
    // data row (row index) or a footer line; sub-detail rows of one detail
    // row come one after another.
    QStringList rowTexts(int page, BandType band, int row = -1) const;
};

PreparedReport prepareReport(const Report& report, const DataSources& sources);

// ---- helpers shared with the renderers and the builder -------------------
// Expression text inside one pair of brackets evaluated as the engine does
// (used by the designer's preview of a single memo).
QVariant evaluateExpression(const QString& expr, const DataSources& sources);
// A value under a display format ("%2.2f", "yyyy-m-d", "×,√").
QString formatValue(const QVariant& value, const DisplayFormat& format);
// Width of a text in screen units in the given font.
double textWidth(const QString& text, const Font& font);

} // namespace printing
