#pragma once
// The MDI child window of every bill form (TfrmBase2 and its derived forms):
// toolbar "工具栏" from the form's tool items (captions, hints, shortcuts,
// drop-down menus, enabling and check state as the form decides), the bill
// list on the left, the header panel built from the declared editors, the
// line grid with its footers and column menu, and the status bar panels.
// Clicks and shortcuts go to TfrmBase2::runTool; the form's signals keep the
// window current. The view adopts a form that has no parent.
//
// Life cycle: the view calls FormCreate when built, FormShow when first
// shown, FormActivate on every activation of its MDI window (after the first
// show), and FormCloseQuery/FormClose when it is closed.

#include "framework/Base2.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class QAction;
class QLabel;
class QProgressBar;
class QSplitter;
class QTabWidget;
class QToolBar;
class QFrame;

class QPushButton;

namespace framework {

class DBGrid;
class HeaderBinding;

class Base2View : public QWidget {
    Q_OBJECT
public:
    explicit Base2View(TfrmBase2* form, QWidget* parent = nullptr);
    ~Base2View() override;

    TfrmBase2& form() const { return *m_form; }
    DBGrid* listGrid() const { return m_list; }      // DBGrid2
    DBGrid* lineGrid() const { return m_lines; }     // DBGrid1
    QToolBar* toolBar() const { return m_toolBar; }
    QAction* toolAction(const QString& name) const { return m_actions.value(name); }
    QWidget* headerPanel() const;                     // Panel1
    QWidget* headerEditor(const QString& field) const;
    // A button of the header panel that carries a tool item (e.g. "BitBtn1").
    QPushButton* headerItemButton(const QString& objectName) const;
    QLabel* statusPanel(int panel) const;
    // The tab control of the bases with a second page (nullptr for TfrmBase2).
    QTabWidget* pages() const { return m_pages; }

    // Page 1 of the bases with a second page: the sub-line grid over
    // ADODetail (TfrmBase3), or by default a grid over ADODetail
    // (TfrmBase2_Page), which a window may replace with a page of its own.
    DBGrid* subLineGrid() const { return m_subLines; }
    void setSecondPage(QWidget* page);

    // Runs a tool item as its button would (header editors being typed into
    // reach the record first).
    bool trigger(const QString& itemName);
    // Writes the header editors the user is typing into to the master row.
    void commitHeader();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;


private:
    // The area under the header: the line grid, or a tab control with it on
    // page 0 for the bases with a second page.
    QWidget* createLinesArea();
    QWidget* createSecondPage();
    void dropUntouchedRows();
    void buildToolBar();
    void buildHeader(QFrame* panel);
    void refreshTools();
    void refreshStatus();
    void refreshHeader();
    void applyLineLayout();
    void applyLineColumns();
    void applyListColumns();
    void activateForm();
    // The header drop-downs tied to a lookup list, read again and shown.
    void syncHeaderLists();
    void beginHeaderEdit();
    void syncPage();
    bool guarded(const std::function<void()>& step);
    // The cell being typed in the lines or sub-lines goes to its row; false
    // when it refused the figure.
    bool finishTyping();
    void queueListPaneFit();
    void fitListPane();

    TfrmBase2* m_form;
    QToolBar* m_toolBar = nullptr;
    QHash<QString, QAction*> m_actions;
    DBGrid* m_list = nullptr;
    DBGrid* m_lines = nullptr;
    DBGrid* m_subLines = nullptr;
    QTabWidget* m_pages = nullptr;
    QFrame* m_header = nullptr;
    QList<HeaderBinding*> m_bindings;
    QHash<QString, QPushButton*> m_itemButtons;   // tool item -> its header button
    QLabel* m_status[4] = {};
    QProgressBar* m_progress = nullptr;
    std::unique_ptr<class DatasetChangeObserver> m_masterObserver;
    bool m_shown = false;
    QSplitter* m_splitter = nullptr;
    static constexpr int kListPaneWidth = 145;   // the bill list as designed
    bool m_paneSettled = false;      // the list pane took its opening width
    bool m_paneMovedByUser = false;
    bool m_fitQueued = false;
    bool m_resized = false;          // the window changed size since the last fit
    bool m_activatePending = false;
    bool m_closed = false;
    bool m_syncingPage = false;
};

} // namespace framework
