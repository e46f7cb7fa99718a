#pragma once
// ToolForm: what the list, audited list and query bases share - the window's
// caption and module number, the rights string, the tool items and their
// states, the status panels, the filter controls of a query window and the
// way a click from the view reaches a handler (runTool). The bases themselves
// (TfrmBase1, TfrmBase1_Check, TfrmFBase1 and its two variants) add their
// datasets, handlers and button rules.

#include "core/DataModule.h"
#include "framework/FormTypes.h"
#include "framework/GridLayout.h"

#include <QDate>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace core {
class GridModel;
}
namespace db {
class Dataset;
}

namespace framework {

// A filter control of a query window or a picker (a box on Panel1): the view
// shows it by its kind and writes what the user typed back into text (dates
// as "yyyy-MM-dd"; check boxes "1"/"0").
struct FilterControl {
    QString name;            // e.g. "RzEdit2"
    QString caption;         // label text, e.g. "物料编号："
    EditorKind kind = EditorKind::Text;
    QStringList items;       // Combo / ComboList / CodeName: the values
    QString text;
    bool visible = true;
    QStringList itemNames;   // CodeName: the name drawn beside each value
    // What the box tells the clerk who rests the mouse on it: what it
    // matches ("可输入客户名称或助记码"); empty: nothing.
    QString hint;
};

QString filterValue(const QList<FilterControl>& filters, const QString& name);          // trimmed text
void setFilterValue(QList<FilterControl>& filters, const QString& name, const QString& text);
FilterControl* findFilter(QList<FilterControl>& filters, const QString& name);
// Gives the box `name` its hint (nothing when there is no such box).
void setFilterHint(QList<FilterControl>& filters, const QString& name, const QString& hint);
// The number typed into a condition box, for SQL built from it: given is
// false for an empty box; false is returned (and nothing given) when the text
// is not a number, so that it never reaches a statement as text.
bool filterNumber(const QList<FilterControl>& filters, const QString& name, double& value, bool& given);
// The values of a box that takes several, separated by commas ("31,23" or,
// typed with a Chinese input method, "31，23"): each trimmed, blanks left out.
QStringList filterParts(const QString& text);

class ToolForm : public QObject {
    Q_OBJECT
public:
    ToolForm(core::TDM& dm, const QString& caption, int moduleNo, QObject* parent = nullptr);

    core::TDM& dm() const { return m_dm; }
    QString caption() const { return m_caption; }
    void setCaption(const QString& c) { m_caption = c; }
    int Tag() const { return m_tag; }

    QString Rights;
    // True when position (1-based) of Rights is "1".
    bool right(int position) const;

    // Filter controls on Panel1 (query windows); the derived form reads them
    // when it builds its SQL.
    QList<FilterControl> filters;
    QString filterText(const QString& name) const { return filterValue(filters, name); }
    // As filterNumber; a box holding something else than a number is
    // reported to the user ("请在“<caption>”中输入数字。") and false returned.
    bool numberFilter(const QString& name, double& value, bool& given) const;
    // The user changed the filter box `name` (its text is in filters): a form
    // whose boxes depend on one another sets the others here, and the window
    // shows them again.
    virtual void FilterChanged(const QString& name) { Q_UNUSED(name) }

    // Footer row and stored layout of the main grid (DBGrid1). The view
    // applies gridLayout after every open and writes the user's columns back
    // before a print, so the print follows what is on the screen.
    QList<ColumnFooter> gridFooters;
    QList<CellButton> gridButtons;   // button cells of the main grid
    QString gridHint;                // what the main grid tells the clerk (its double click)
    QHash<QString, QString> gridTitleHints;   // what a column's title tells, by field
    // How the main grid draws the rows not yet written.
    PendingRows pendingRows = PendingRows::Changed;
    // A checkable tool item "bbFind" (过滤记录) shows the main grid's filter
    // row while it is down.
    GridLayout gridLayout;
    bool gridReadOnly() const { return m_gridReadOnly; }
    // The grid shown when a tool runs (on a window of pages, the shown
    // page's): its rows, columns and footers, as the view hands them over
    // before each tool, so that a print or export of that page follows what
    // is on the screen rather than the first page's columns.
    void takeShownGrid(const db::Dataset* rows, const GridLayout& layout, const QList<ColumnFooter>& footers);

    virtual QList<ToolItem> toolItems() const = 0;
    ToolState toolState(const QString& itemName) const { return m_toolStates.value(itemName); }
    // Runs the handler of a tool item by name. A disabled or hidden item does
    // nothing (a shortcut cannot get round the rights); a checkable item
    // toggles first. Errors are shown through the prompter. False when the
    // item was not run.
    bool runTool(const QString& itemName);
    // Makes the data module's form context this window's when another
    // window filled it last (the bases run their FormActivate); runTool runs it first.
    virtual void takeFormContext() {}

    QString statusText(int panel) const { return panel >= 0 && panel < 2 ? m_status[panel] : QString(); }

    virtual bool FormCloseQuery() { return true; }
    virtual void FormClose() {}
    // FormCloseQuery, then FormClose when it allows; true when closed.
    bool closeWindow();

    // A tool item, as the bases list them, with its key: the list, audited
    // list and query bases share one set, the same as the bill windows'.
    static ToolItem item(const char* name, const QString& caption, const QString& hint = {}, const char* menuOf = "",
                         bool separatorBefore = false, bool checkable = false);

    // ---- the browse and print handlers the list and query bases share ----------
    // (published names; override and call the base)
    virtual void bbRefreshClick() = 0;
    virtual void bbFindClick();
    virtual void bbFirstClick();
    virtual void bbPriorClick();
    virtual void bbNextClick();
    virtual void bbLastClick();
    virtual void bbIsPrintPreviewClick();
    virtual void bbPrintSetupClick();
    virtual void bbSaveAsClick();
    virtual void bbPrintClick() = 0;
    virtual void bbExitClick();

Q_SIGNALS:
    void buttonsChanged();
    void statusChanged();
    void closeRequested();
    void layoutChanged();     // gridLayout was (re)loaded: the view applies it

protected:
    // The handler of a tool item; empty when the item has none.
    virtual std::function<void()> handlerOf(const QString& itemName) = 0;
    // The items from 查询 to 退出, the same in the list and query bases.
    static QList<ToolItem> browsePrintItems();
    // The handler of 刷新 or one of browsePrintItems; empty for any other item.
    std::function<void()> browsePrintHandler(const QString& itemName);
    // The dataset the browse buttons move through (the main grid's).
    virtual db::Dataset& browsedDataset() = 0;
    // The dataset searched, exported and set up for print (the page shown).
    virtual db::Dataset& printedDataset() { return browsedDataset(); }
    void setEnabled(const QString& itemName, bool on);
    void setVisible(const QString& itemName, bool on);
    void setChecked(const QString& itemName, bool on);
    void setStatus(int panel, const QString& text);
    void setGridReadOnly(bool on);
    void showError(const QString& text) const;
    // "  记录数：" + count of ds.
    static QString countText(const db::Dataset& ds);
    // Loads the stored layout of ds under the report name and tells the view.
    void loadGridLayout(db::Dataset& ds, const QString& reportName);
    // The grid as a print by columns sees it: the layout's columns, else every field.
    void fillPrintGrid(core::GridModel& grid, db::Dataset* ds) const;
    // "开启预览" read for the user when the window is shown.
    void readPreviewSwitch();
    // Prints ds under dm.form.ReportName while 打印 is enabled (disabled
    // during the run); byField runs the print-by-field step first. The
    // grid's footers print as the total row either way. The cursor is kept
    // and controls are quiet during the run.
    // master: a record the layout may print above the lines (a filter record), or none.
    void printGrid(db::Dataset& ds, bool byField, db::Dataset* master = nullptr);
    // The print rights positions: setup and print (and preview), then 打印's drop-down.
    void applyPrintRights(int setupPosition, int printPosition);

private:
    core::TDM& m_dm;
    QString m_caption;
    int m_tag;
    QHash<QString, ToolState> m_toolStates;
    QString m_status[2];
    bool m_gridReadOnly = false;
    const db::Dataset* m_shownRows = nullptr;
    GridLayout m_shownLayout;
    QList<ColumnFooter> m_shownFooters;
};

} // namespace framework
