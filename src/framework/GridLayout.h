#pragma once
// The column layout of a window's main grid as each user keeps it: column
// order, widths, visibility and frozen left columns, stored per window (keyed
// by its report name) in the user's own settings file. The Qt grid reads its
// columns into a GridLayout, lets it load, save or toggle, and applies the
// result, so every rule here runs and is tested without a display.
//
// Stored as (R = report name, i = column position from 0):
//   [R_Ordine1] Field<i>=field name   [R_Size1] Field<i>=width in pixels
//   [R_Visible1] Field<i>=1|0         [R_DBGrid] FrozenCols=n
// Size columns (field Tag 8) are never stored: their positions are missing.

#include "framework/FormTypes.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace db {
class Dataset;
struct FieldDef;
}
namespace core {
class GridModel;
}

namespace framework {

struct GridLayoutColumn {
    QString field;
    QString caption;          // title caption
    int width = 0;            // pixels
    bool visible = true;
    bool sizeColumn = false;  // Tag 8: counted apart, never stored
    bool sortable = false;    // a title click sorts (data fields, lookups with key fields)
    // The program's own column (a key, a link, a bookkeeping value: hidden
    // by its window, with no caption of its own): never shown, whatever a
    // stored layout says, and never offered in the column menu.
    bool own = false;
};

// Section names are the report name followed by these suffixes. Most grids
// use the defaults; a window with a second grid keeps its own set.
struct GridLayoutSections {
    QString order = QStringLiteral("_Ordine1");
    QString size = QStringLiteral("_Size1");
    QString visible = QStringLiteral("_Visible1");
    QString grid = QStringLiteral("_DBGrid");
};

// One run-time entry of the column chooser menu.
struct ColumnMenuItem {
    QString name;      // "Tarvo_" + position
    QString caption;   // the column's title caption
    QString hint;      // the column's field name
    bool checked = false;
    int position = 0;  // the column's position in the grid
};

// A column marked for sorting by a title click, in marking order.
struct SortMark {
    QString field;
    bool descending = false;
};

class GridLayout {
public:
    static constexpr int SizeFieldTag = 8;

    QList<GridLayoutColumn> columns;   // in display order
    int frozenCols = 0;                // the first n visible columns stay on the left
    GridLayoutSections sections;

    // The designed layout: one column per field in field order, visible as the
    // field is, width 0: the grid opens each column at its openingWidth (which
    // takes the field's display width as a floor).
    static GridLayout fromDataset(const db::Dataset& ds);
    static bool isSortable(const db::FieldDef& f);
    // A field its window hides and gives no caption but its name: the
    // program's own, which a clerk is never shown.
    static bool isOwnColumn(const db::FieldDef& f);

    // The width (pixels) a column opens at when no layout of the user's gives
    // one: at least its caption (captionWidth, as the title draws it), the
    // width the window designed (displayWidth characters of charWidth), and
    // the widest of values (the rows shown on opening) up to MaxOpeningWidth;
    // where the window designed none, also a typical value of the field's
    // kind, so that an empty list opens as wide as a filled one: a date as
    // the column shows it, a bill number (up to 14 characters) in a text
    // column of a declared size. textWidth measures a cell's text as drawn.
    static constexpr int MaxOpeningWidth = 320;
    static int openingWidth(const db::FieldDef& f, int captionWidth, const QStringList& values,
                            const std::function<int(const QString&)>& textWidth, int charWidth = 8);

    int indexOf(const QString& field) const;   // -1 when the grid has no such column
    // Among columns 0..lastIndex (-1: all): visible true counts the visible
    // non-size columns; false the hidden non-size columns plus every size column.
    int countColumns(int lastIndex, bool visible) const;
    int visibleDataColumns() const { return countColumns(-1, true); }

    // Applies the layout stored under reportName. A stored field the grid no
    // longer has erases the three column sections and nothing more is applied
    // (returns false then); the frozen count is applied either way, when it is
    // above 0 and below the number of visible non-size columns.
    bool load(const QString& iniPath, const QString& reportName);
    // Writes the frozen count, and name, width and visibility of every column
    // but the size columns.
    void save(const QString& iniPath, const QString& reportName) const;
    // Erases the three column sections; the frozen count stays.
    void reset(const QString& iniPath, const QString& reportName) const;

    // The column chooser: shows or hides the column at index (never shows an own column). Hiding a column
    // while all but one visible column are frozen unfreezes first; showing
    // one re-applies the stored frozen count when it fits.
    void setColumnVisible(const QString& iniPath, const QString& reportName, int index, bool visible);
    // The chooser's items, one per column the clerk may see, each named by
    // its column's position.
    QList<ColumnMenuItem> columnMenu() const;

    // The freeze command: unfreezes when frozen, else freezes n (when n > 0);
    // the result is written at once. Returns the new frozen count.
    int toggleFrozen(const QString& iniPath, const QString& reportName, int n);
    // n for a grid with a current cell: the visible non-size columns left of index.
    int frozenCountAt(int index) const;
    // n for a row-select grid from the typed answer: not a number, negative or
    // not below the visible non-size columns gives 0.
    int frozenCountFromText(const QString& text) const;
    QString frozenCaption() const;     // "冻结左则列(&F)" or "取消冻结列(&F)"

    // The sort order of a title click: field names (a lookup field sorts by
    // its key fields) joined as "F1 DESC, F2"; empty without marks.
    static QString sortText(const db::Dataset& ds, const QList<SortMark>& marks);

    // For a headless form: the stored layout of the dataset's columns; the
    // fields' visibility and display width (characters) follow it.
    static GridLayout loadForDataset(const QString& iniPath, const QString& reportName, db::Dataset& ds,
                                     int charWidth = 8);

private:
    int storedFrozen(const QString& iniPath, const QString& reportName) const;
    void writeFrozen(const QString& iniPath, const QString& reportName) const;
};

// The grid as the data module's column routines and the print by grid
// columns read it: the layout's columns that ds has (every field of ds when
// there are none), visible as laid out, read-only as their fields, with the
// footers the window declared (a static footer prints as its text in
// brackets, count and average as "Count" and "Avg").
void FillGridModel(core::GridModel& grid, db::Dataset* ds, const GridLayout& layout, const QList<ColumnFooter>& footers);

} // namespace framework
