#pragma once
// The data grid of every window: a table over a db::Dataset (DatasetModel)
// with what the document and list windows expect of it - a footer row (sum,
// count, average, static text), frozen left columns, title sorting over
// several columns (Ctrl+click adds a column) that sets Dataset::setSort, pick
// lists, read-only and lookup-only columns (typing is dropped, a picker may
// still set the value), Enter moving like Tab, the column chooser menu with
// its "Tarvo_" items and the per-user layout (framework::GridLayout),
// changed rows drawn in RGB(198, 0, 198), and the columns and footer cells
// in the tints their fields carry (db::FieldDef::background).
//
// The grid and the dataset cursor move together: picking a row moves the
// cursor, moving the cursor moves the grid's current row.

#include "framework/FormTypes.h"
#include "framework/GridLayout.h"

#include <QColor>
#include <QHash>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>

class QMenu;
class QTableView;

namespace db {
class Dataset;
struct FieldDef;
}
namespace core {
class GridModel;
class Prompter;
}

namespace framework {

class DatasetModel;
class GridView;
class FrozenView;
class FooterBar;

class DBGrid : public QWidget {
    Q_OBJECT
public:
    explicit DBGrid(QWidget* parent = nullptr);
    ~DBGrid() override;

    void setDataset(db::Dataset* dataset);
    db::Dataset* dataset() const;
    DatasetModel* model() const { return m_model; }
    QTableView* view() const;

    // ---- behaviour -------------------------------------------------------------
    void setReadOnly(bool on);
    bool isReadOnly() const;
    // Whole-row selection, no cell editing (bill lists, pickers).
    void setRowSelect(bool on);
    bool rowSelect() const { return m_rowSelect; }
    // A double click on a row is the window's (rowDoubleClicked: open the
    // row, its bill of materials ...), never the opening of its cell for
    // typing, and neither is a click on the current cell; the keys still
    // open a cell the grid lets be typed.
    void setRowDoubleClick(bool on);
    bool rowDoubleClick() const { return m_rowDoubleClick; }
    void setEnterMovesLikeTab(bool on) { m_enterAsTab = on; }
    bool enterMovesLikeTab() const { return m_enterAsTab; }
    // Down arrow on the last row and Tab or Enter past the last cell append a
    // row to an editable grid, as a data grid does. With allowed set (a
    // bill's lines: whether 增行 may add one now, asked each time) they also
    // leave a new row being typed, which is posted first; a new row left
    // untouched stays the last one.
    void setAppendAtEnd(bool on) { m_appendAtEnd = on; }
    void setAppendAllowed(std::function<bool()> allowed) { m_appendAllowed = std::move(allowed); }
    // How the row is added: the window's own way (a list adds the row its
    // 新增 adds, filled alike); false: none added. Without it the dataset
    // appends a bare row.
    void setAppendRowBy(std::function<bool()> append) { m_appendBy = std::move(append); }
    void setTitleSort(bool on) { m_titleSort = on; }
    // Lookup-only columns: typed characters are dropped for fields where
    // blocked(field) is true; asked at every key press, so the form's current
    // state always holds.
    void setTypingBlocked(std::function<bool(const QString& field)> blocked) { m_blocked = std::move(blocked); }
    bool typingBlocked(const QString& field) const { return m_blocked && m_blocked(field); }
    void setColumnReadOnly(const QString& field, bool on);
    // What a column's title tells the clerk who rests the mouse on it, by field.
    void setTitleHints(const QHash<QString, QString>& hintByField);

    // ---- footers ---------------------------------------------------------------
    void setFooters(const QList<ColumnFooter>& footers);
    // Columns whose cells carry a small button (CellButton). A click makes
    // the row current and calls the button's onClick with the row.
    void setCellButtons(const QList<CellButton>& buttons);
    const CellButton* cellButton(const QString& field) const;
    // What a click on the button of this row's cell does; false: no button there.
    bool pressCellButton(int row, const QString& field);
    // A click released on a cell button: the button runs once the event is
    // done (its handler may open a dialog or reload the grid); the releases
    // of a double click run it once.
    void queueCellButton(int row, const QString& field);
    // The filter row under the titles (过滤记录): one box per column; the rows
    // shown are those whose text in every filled column contains the box's
    // text, case ignored. Hiding it shows every row again.
    void setFilterRowVisible(bool on);
    bool filterRowVisible() const;
    void setFilterText(const QString& field, const QString& text);
    QString filterText(const QString& field) const;
    QList<ColumnFooter> footers() const { return m_footers; }
    QString footerText(const QString& field) const;      // as shown; empty when none
    // The background of a column's footer cell (its field's footer tint);
    // invalid: the footer row's own.
    QColor footerBackground(const QString& field) const;
    static QColor footerBackground(const db::FieldDef* field);
    static QString footerText(const db::Dataset& ds, const ColumnFooter& footer);

    // ---- layout ----------------------------------------------------------------
    GridLayout currentLayout() const;                     // columns in display order
    void applyLayout(const GridLayout& layout);
    void setFrozenColumns(int n);
    int frozenColumns() const { return m_frozenCount; }
    // Applies the user's stored layout (and the rules of GridLayout::load),
    // remembers file and report name for the column menu, rebuilds the menu.
    void loadLayout(const QString& iniPath, const QString& reportName);
    // Where the column menu stores what it changes, without reading the file
    // (the form has loaded and applied the layout itself).
    void setLayoutStore(const QString& iniPath, const QString& reportName);
    void saveLayout();                                    // "保存列设置(&S)"
    void resetLayout();                                   // "还原默认设置(&R)": erase, then load
    void toggleFrozen();                                  // "冻结左则列(&F)" / "取消冻结列(&F)"
    void toggleColumn(int position);                      // a "Tarvo_" item
    // The popup menu (object name "PopupMenu1"; items "miSetField", "save",
    // "reset", "Tarvo_<i>", "miFrozenCols"), shown on right click when enabled.
    void setColumnMenuEnabled(bool on) { m_menuEnabled = on; }
    bool columnMenuEnabled() const { return m_menuEnabled; }
    QMenu* columnMenu() const { return m_menu; }
    void buildColumnMenu();
    void setPrompter(core::Prompter* p) { m_prompter = p; }

    // ---- the data module's grid model (size columns, footers, lookup-only) ----------
    // Takes column order, visibility, read-only columns and sum footers from
    // the model; whether the grid may be edited at all stays the form's call.
    void applyGridModel(const core::GridModel& grid);
    void fillGridModel(core::GridModel& grid) const;

    // ---- cursor ----------------------------------------------------------------
    QString currentField() const;
    void setCurrentField(const QString& field);
    // A title click: sorts by the field, or adds it to the sort (Ctrl held);
    // clicking a sorted column again turns its direction.
    void sortByTitle(const QString& field, bool addToSort);
    // Enter: moves on as Tab does (nextCell).
    void moveNext();
    // Where Tab (back: Shift+Tab) goes from the current cell: the next shown
    // cell of the row; from a row's last cell the first editable cell of the
    // next row, or of a row added past the last one where the grid adds one
    // (appendRow(true), as Down does); from the first cell the previous
    // row's last. Invalid where it goes nowhere: the cursor stays in the
    // grid, and the keys never leave it for a header field.
    QModelIndex nextCell(bool back);
    // Appends a row when the grid may (see setAppendAtEnd); the new row is
    // typed from its first editable column. pastTypedRow: Down or Tab, which
    // also leave a new row being typed. False when no row was added.
    bool appendRow(bool pastTypedRow = false);
    // A row this grid appended and nobody typed into is let go, as a data
    // grid does when it is left (before a tool such as 保存 runs).
    void dropUntouchedRow();
    // The current row is the one this grid added past the last one and it
    // is still being typed (untouched or half typed): not yet a record.
    bool onAppendedRow() const;
    // 删除 or 删行 on that row: it is taken away and nothing else; false
    // when the current row is no such row (the tool acts on it as usual).
    bool takeAwayAppendedRow();
    // The first shown column (in display order) the user may type into; the
    // first shown column when none may be; -1 without shown columns.
    int firstEditableColumn() const;
    // The keys the clerk types next go to the current cell: the grid takes
    // the focus, and its window the activation a message box handed back.
    void takeKeys();
    // The cell being typed, if any, is written to its row and its editor
    // closed, as leaving the cell does; false when the cell refused the
    // figure (the refusal told, the keys kept in the cell).
    bool finishTyping();

Q_SIGNALS:
    void sortChanged(const QString& sortText);
    void rowDoubleClicked(int row);

protected:
    // A press, double click or release on a cell button is the button's:
    // the view neither selects, nor opens the cell for typing, nor takes
    // it as a double click on the row.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class GridView;
    friend class FrozenView;
    friend class FooterBar;
    friend class FilterRow;
    void onModelReset();
    void hideOwnColumns();
    void syncCurrentFromDataset(int row);
    void captureLayout();
    void updateFrozen();
    void updateFooters();
    void applyFilterRow();
    void layoutFilterRow();
    void titleClicked(int logical);
    void showMenu(const QPoint& globalPos);
    int defaultWidth(int column) const;
    int openedWidth(const QString& field, int logical) const;
    bool isFrozenColumn(int logical) const;
    int frozenWidth() const;
    bool canAppend(bool pastTypedRow) const;
    // The row this grid added is still the new row and nothing was typed or
    // picked into it since.
    bool appendedRowUntouched() const;
    bool columnShown(int logical) const;

    DatasetModel* m_model = nullptr;
    GridView* m_view = nullptr;
    FrozenView* m_frozen = nullptr;
    FooterBar* m_footerBar = nullptr;
    class FilterRow* m_filterRow = nullptr;
    QList<CellButton> m_cellButtons;
    bool m_cellButtonQueued = false;
    QHash<QString, QString> m_filterTexts;   // field (lower case) -> text
    QMenu* m_menu = nullptr;
    QMenu* m_setField = nullptr;
    QPoint m_lastMenuPos;
    QList<ColumnFooter> m_footers;
    QList<SortMark> m_sortMarks;
    GridLayout m_layout;                 // the layout on the screen
    QSet<QString> m_unmeasured;          // columns (lower case) opened on no rows
    QSet<QString> m_justOpened;          // columns (lower case) measured as the dataset opened, before the window's after-open step
    // Columns (lower case) of an opening under way whose visibility the
    // window's after-open step decides (hidden there: out of sight); the
    // next layout applied (the window's or the user's) decides instead.
    QSet<QString> m_openingColumns;
    bool m_unopenedLayout = false;       // the layout on the screen came from a dataset not yet opened
    QString m_iniPath;
    QString m_reportName;
    int m_frozenCount = 0;
    bool m_rowSelect = false;
    bool m_rowDoubleClick = false;
    bool m_enterAsTab = true;
    bool m_appendAtEnd = true;
    bool m_titleSort = true;
    bool m_menuEnabled = false;
    bool m_applying = false;
    bool m_syncing = false;
    bool m_reopening = false;   // the dataset was closed: its next opening keeps the layout
    std::function<bool(const QString&)> m_blocked;
    std::function<bool()> m_appendAllowed;
    std::function<bool()> m_appendBy;
    int m_insertedRow = -1;   // the row just added, until the cursor comes to it
    // The column the cursor stood in when the rows were told anew while the
    // dataset stayed open (a save's walk over the lines), to stand in again.
    QString m_fieldBeforeReset;
    bool m_appendedRow = false;   // the last row was added by this grid
    QVariantList m_appendedValues;   // its values as it was added
    core::Prompter* m_prompter = nullptr;
};

} // namespace framework
