#pragma once
// The MDI child windows of the list, audited list and query bases: the
// toolbar from the form's tool items, the filter panel (Panel1) from its
// filter controls, the grid DBGrid1 (and DBGridEh1 on a second page for the
// paged query base) with its footers and stored layout, and the status bar.
// Clicks go to ToolForm::runTool; the form's signals keep the window current.
// The view adopts a form that has no parent.
//
// Life cycle: FormCreate when built, FormShow when first shown, FormActivate
// on every activation (after the first show), FormCloseQuery / FormClose on
// close; a list whose close is cancelled stays open, minimised.

#include "framework/Base1.h"
#include "framework/FBase1.h"

#include <QHash>
#include <QWidget>

class QAction;
class QLabel;
class QMenu;
class QTabWidget;
class QToolBar;
class QVBoxLayout;

namespace framework {

class DBGrid;

// The editor of a filter control by its kind, and the text it holds now
// (dates "yyyy-MM-dd", check boxes "1"/"0"); shared by the query windows and
// the picker dialogs.
QWidget* createFilterEditor(const FilterControl& f, QWidget* parent);
QString filterEditorText(const QWidget* editor);
// Shows the filter's current text, choices and visibility in its editor (a
// form sets its default dates and choices when it opens, after the editors
// were made); signals of the editor are blocked meanwhile.
void showFilterInEditor(const FilterControl& f, QWidget* editor);
// Lays the filters out in rows of at most perRow editors, so that long
// filter sets wrap instead of squeezing or hiding their boxes: each caption
// (a check box carries its own) before its editor, "至" and a caption-less
// second date on the row of the date before them, text and drop-down boxes
// at least minWidth wide. Returns the editors in the filters' order; the
// last row (made when there is no filter) is left open in lastRow.
QList<QWidget*> layFilterRows(const QList<FilterControl>& filters, QWidget* parent, QVBoxLayout* rows, int perRow,
                              int minWidth, QHBoxLayout*& lastRow);

// The toolbar steps the tool-form windows and the bill window share. One
// action per tool item, owned by view and named as the item, with its hint
// (also as status tip when statusTips), check state and shortcut (working in
// the view's children, so also for entries of a drop-down); a click runs
// trigger(name). The actions are added to actions.
void createToolActions(QWidget* view, const QList<ToolItem>& items, QHash<QString, QAction*>& actions,
                       const std::function<bool(const QString&)>& trigger, bool statusTips);
// The drop-downs, by the item owning them, holding their entries' actions in
// order (with the entries' separators); named "PrintMenu", "AddsMenu",
// "QueryMenu" for 打印, 新建 and 查询, else owner + "Menu".
QHash<QString, QMenu*> buildToolMenus(QWidget* view, const QList<ToolItem>& items,
                                      const QHash<QString, QAction*>& actions);
// The items outside a drop-down onto the toolbar, in order, with their
// separators; an item owning a drop-down becomes a split button.
void fillToolBar(QToolBar* bar, const QList<ToolItem>& items, const QHash<QString, QAction*>& actions,
                 const QHash<QString, QMenu*>& menus);
// The window's toolbar (dxBarManager1, text buttons), added to box.
QToolBar* addToolBar(QWidget* view, QVBoxLayout* box);
// Each action takes the state its form gives the item: enabled, visible and,
// when checkable, checked.
void applyToolStates(const QHash<QString, QAction*>& actions, const std::function<ToolState(const QString&)>& stateOf);
// Closes the window: its MDI frame when it has one, else the view itself.
void closeView(QWidget* view);

class ToolFormView : public QWidget {
    Q_OBJECT
public:
    ToolFormView(ToolForm* form, db::Dataset* rows, QWidget* parent = nullptr);
    ~ToolFormView() override;

    ToolForm& toolForm() const { return *m_form; }
    QToolBar* toolBar() const { return m_toolBar; }
    QAction* toolAction(const QString& name) const { return m_actions.value(name); }
    DBGrid* grid() const { return m_grid; }               // DBGrid1
    QLabel* statusPanel() const { return m_status; }
    QWidget* filterEditor(const QString& name) const { return m_filters.value(name); }
    // Runs a tool item as its button would (typed filters and grid columns reach the form first).
    bool trigger(const QString& itemName);

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    // The area under the filter panel; the paged query puts two pages here.
    virtual QWidget* createGridArea();
    // The grid the user sees: DBGrid1, or the grid of the page shown when
    // the grid area is a set of pages.
    DBGrid* shownGrid() const;
    // The cell being typed in the grids goes to its row; false when it
    // refused the figure.
    bool finishTyping();
    virtual void callFormCreate() = 0;
    virtual void callFormShow() = 0;
    virtual void callFormActivate() = 0;
    void build();
    void refreshTools();
    void refreshStatus();
    void readFilters();
    void writeFilters();

    ToolForm* m_form;
    db::Dataset* m_rows;
    DBGrid* m_grid = nullptr;

private:
    void buildToolBar();
    void buildFilters(QWidget* panel);
    // A filter box the user changed: the form hears of it and may set others.
    void filterEdited(const QString& name);
    QToolBar* m_toolBar = nullptr;
    QHash<QString, QAction*> m_actions;
    QHash<QString, QWidget*> m_filters;
    QLabel* m_status = nullptr;
    bool m_shown = false;
    bool m_closed = false;
};

// TfrmBase1 and TfrmBase1_Check (mouse ranges go to the audited list).
class Base1View : public ToolFormView {
    Q_OBJECT
public:
    explicit Base1View(TfrmBase1* form, QWidget* parent = nullptr);
    TfrmBase1& form() const { return *m_list; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void callFormCreate() override { m_list->FormCreate(); }
    void callFormShow() override { m_list->FormShow(); }
    void callFormActivate() override { m_list->FormActivate(); }

private:
    TfrmBase1* m_list;
};

// TfrmFBase1, TfrmFBase1_Page (two pages) and TfrmFBase1_Proc.
class FBase1View : public ToolFormView {
    Q_OBJECT
public:
    explicit FBase1View(TfrmFBase1* form, QWidget* parent = nullptr);
    ~FBase1View() override;
    TfrmFBase1& form() const { return *m_query; }
    QTabWidget* pages() const { return m_pages; }          // RzPageControl1; nullptr without a second page
    DBGrid* secondGrid() const { return m_grid2; }          // DBGridEh1

protected:
    QWidget* createGridArea() override;
    void callFormCreate() override { m_query->FormCreate(); }
    void callFormShow() override { m_query->FormShow(); }
    void callFormActivate() override { m_query->FormActivate(); }

private:
    TfrmFBase1* m_query;
    QTabWidget* m_pages = nullptr;
    DBGrid* m_grid2 = nullptr;
};

} // namespace framework
