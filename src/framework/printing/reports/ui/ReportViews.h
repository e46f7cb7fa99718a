#pragma once
// The Qt windows of user-defined reports: the report window (TfrmReport)
// and the designer (TfrmReportEdit), both a tree on the left, the shared
// toolbar and a DBGrid; ParameterPanel places a report's controls at their
// stored positions - bound to ParameterRow in the report window, with the
// eight drag handles in the designer - and TfrmCType's dialog.

#include "framework/printing/reports/Report.h"
#include "framework/printing/reports/ReportEdit.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class QAction;
class QLabel;
class QGroupBox;
class QPlainTextEdit;
class QScrollArea;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

namespace core {
class WindowRegistry;
}
namespace framework {
class DBGrid;
}

namespace printing::ui {

// Registers TfrmReport and TfrmReportEdit by class name, and the kind dialog.
void registerReportWindows(core::WindowRegistry& registry);

class ParameterPanel : public QWidget {
    Q_OBJECT
public:
    explicit ParameterPanel(QWidget* parent = nullptr);
    // The report window's controls, bound to row.
    void showParameters(const QList<ParameterControl>& controls, db::Dataset* row);
    // The designer's controls with the drag component's handles.
    void showDesign(TCustomClass* design);
    QWidget* control(const QString& name) const { return m_controls.value(name.toLower()); }
    QWidget* handle(int index) const { return m_handles.value(index); }
    // Writes what the editors hold into the bound row (before a run).
    void writeValues();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void clear();
    void followDesign();
    QHash<QString, QWidget*> m_controls;      // by lower-cased KJName
    QList<QWidget*> m_handles;
    db::Dataset* m_row = nullptr;
    TCustomClass* m_design = nullptr;
};

// Shared by both windows: the toolbar of a ToolForm.
class ReportWindowBase : public QWidget {
    Q_OBJECT
public:
    explicit ReportWindowBase(framework::ToolForm* form, QWidget* parent = nullptr);
    QAction* toolAction(const QString& name) const { return m_actions.value(name); }
    virtual bool trigger(const QString& itemName);

protected:
    void buildToolBar(QVBoxLayout* box);
    void refreshTools();
    framework::ToolForm* m_toolForm;
    QHash<QString, QAction*> m_actions;
};

class ReportView : public ReportWindowBase {
    Q_OBJECT
public:
    explicit ReportView(TfrmReport* form, QWidget* parent = nullptr);
    ~ReportView() override;
    TfrmReport& form() const { return *m_form; }
    QTreeWidget* tree() const { return m_tree; }
    ParameterPanel* parameters() const { return m_panel; }
    framework::DBGrid* grid() const { return m_grid; }
    bool trigger(const QString& itemName) override;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void fillTree();
    void followParameters();
    void followStatus();
    TfrmReport* m_form;
    QTreeWidget* m_tree = nullptr;
    QGroupBox* m_area = nullptr;
    ParameterPanel* m_panel = nullptr;
    framework::DBGrid* m_grid = nullptr;
    QLabel* m_hint = nullptr;
    QLabel* m_status[3] = {};
    bool m_shown = false;
};

class ReportEditView : public ReportWindowBase {
    Q_OBJECT
public:
    explicit ReportEditView(TfrmReportEdit* form, QWidget* parent = nullptr);
    ~ReportEditView() override;
    TfrmReportEdit& form() const { return *m_form; }
    QTreeWidget* tree() const { return m_tree; }
    ParameterPanel* designArea() const { return m_panel; }
    framework::DBGrid* grid() const { return m_grid; }
    QPlainTextEdit* memo1() const { return m_memo1; }
    QLabel* sqlTitle() const { return m_sqlTitle; }
    bool trigger(const QString& itemName) override;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void fillTree();
    void followDesign();
    void followTitle();
    TfrmReportEdit* m_form;
    QTreeWidget* m_tree = nullptr;
    QScrollArea* m_scroll = nullptr;
    QPointer<ParameterPanel> m_panel;
    framework::DBGrid* m_grid = nullptr;
    QPlainTextEdit* m_memo1 = nullptr;
    QPlainTextEdit* m_memo2 = nullptr;
    QLabel* m_sqlTitle = nullptr;
    bool m_filling = false;
};

} // namespace printing::ui
