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
    virtual void callFormCreate() = 0;
    virtual void callFormShow() = 0;
    virtual void callFormActivate() = 0;
    void build();
    void refreshTools();
    void refreshStatus();
    void readFilters();

    ToolForm* m_form;
    db::Dataset* m_rows;
    DBGrid* m_grid = nullptr;

private:
    void buildToolBar();
    void buildFilters(QWidget* panel);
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
