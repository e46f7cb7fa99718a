#pragma once
// The list window with side panels: the tool-form window (toolbar, grid,
// status bar) plus what the form declares in SidePanels - a tree or type list
// on the left (TreeView1, behind a splitter) and a record page of declared
// editors, as a second page beside the grid ("list" and "detail" pages) or
// in place of the grid. Enter moves on like Tab in the record page; the
// editors follow the current row; a typed value reaches the row at once, so
// a field's change handler (a search code that follows a name) runs while
// the user types. The view adopts a form that has no parent.

#include "framework/SidePanels.h"
#include "framework/ui/ListViews.h"

#include <QList>
#include <functional>
#include <memory>

class QComboBox;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace framework {

class HeaderBinding;

// The life-cycle handlers the view calls (FormCreate, FormShow, FormActivate).
struct FormLife {
    std::function<void()> create, show, activate;
};

class SideListView : public ToolFormView {
    Q_OBJECT
public:
    // rows: the grid's dataset (a window with a record page only still has
    // one, kept off the screen). panels nullptr: a plain list window.
    SideListView(ToolForm* form, SidePanels* panels, db::Dataset* rows, FormLife life, QWidget* parent = nullptr);
    // A list window on TfrmBase1 (its own handlers, AdoItem in the grid).
    SideListView(TfrmBase1* form, SidePanels* panels, QWidget* parent = nullptr);
    ~SideListView() override;

    SidePanels& panels() const { return *m_panels; }
    QTreeWidget* tree() const { return m_tree; }              // TreeView1; nullptr without a tree
    QTabWidget* pages() const { return m_pages; }             // PageControl1; nullptr without two pages
    QWidget* recordPage() const { return m_record; }
    QWidget* recordEditor(const QString& field) const;        // the input widget
    // The tree item of a path (nullptr when none).
    QTreeWidgetItem* treeItem(const QList<int>& path) const;

protected:
    QWidget* createGridArea() override;
    void callFormCreate() override;
    void callFormShow() override;
    void callFormActivate() override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildTree(QWidget* parent);
    void buildRecordPage();
    void refreshPanels();
    void refreshTree();
    void refreshRecord();
    void updateImages();
    bool guarded(const std::function<void()>& step);
    void beginEdit();
    // A list box with values of its own becomes typeable: text that names
    // an entry (takeTypedEntry) chooses it when the box is left.
    void makeTypeable(QComboBox* box);
    void takeTypedEntry(QComboBox* box);

    std::unique_ptr<SidePanels> m_ownPanels;
    SidePanels* m_panels;
    FormLife m_life;
    QTreeWidget* m_tree = nullptr;
    QTabWidget* m_pages = nullptr;
    QWidget* m_record = nullptr;
    QList<HeaderBinding*> m_bindings;
    std::unique_ptr<class DatasetChangeObserver> m_observer;
    QString m_treeSignature;
    bool m_syncing = false;
};

} // namespace framework
