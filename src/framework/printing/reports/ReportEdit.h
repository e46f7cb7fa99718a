#pragma once
// The designer of user-defined reports: TfrmReportEdit edits the tree of
// groups and reports, a report's two SQL pieces, the grid of its ReportConfig
// rows and, through TCustomClass, its parameter controls, which the user
// moves and sizes with the drag component (TDragClass) on a live copy of the
// parameter area. TfrmCType asks for the kind of a new control.
//
// Pending until 保存 (one transaction): the SQL memos, the grid's edits and
// the controls' places; a new or removed control and the tree's changes are
// written at once. Closing, or opening another report, with pending changes
// asks whether to save them.

#include "core/Prompter.h"
#include "db/Dataset.h"
#include "framework/ToolForm.h"
#include "framework/printing/reports/DragClass.h"
#include "framework/printing/reports/Report.h"

#include <QHash>
#include <memory>
#include <vector>

namespace printing {

// "选择组件类型": the kind of a new control (0 label ... 3 combo box).
class TfrmCType : public core::DialogForm {
public:
    QString dialogKind() const override { return QStringLiteral("CType"); }
    QString caption() const override { return QStringLiteral("选择组件类型"); }
    static QStringList kindCaptions();   // the radio group "组件类型"
    int itemIndex = 1;                   // "文本匡(Edit)" preselected
    int ChosenComponentKind = -1;
    void Btn_ApplyClick() { ChosenComponentKind = itemIndex; }
};

// A parameter control in the design area.
struct DesignControl : DragTarget {
    int kind = KindLabel;        // Tag
    QString name;                // KJName
    QRect rect;
    QRect storedRect;            // as last loaded or saved
    QString text;                // label caption / edit text / date default
    QStringList items;           // combo box: first column
    QStringList second;          // combo box: second column, when the list has two
    bool ownerDrawn = false;     // a two-column combo box draws its items itself
    QDate date;                  // date picker: today + the default's days
    QRect dragGeometry() const override { return rect; }
    void setDragGeometry(const QRect& r) override { rect = r; }
};

class TCustomClass {
public:
    explicit TCustomClass(core::TDM& dm) : m_dm(dm) {}

    std::vector<std::unique_ptr<DesignControl>> Controls;
    int ControlCount = 0;
    std::unique_ptr<TDragClass> Dragger;
    std::function<void(const QString& name)> OnControlClick;
    // A control was added, removed or moved.
    std::function<void()> onChanged;

    // The report's controls, in the order of their tops. Combo box lists
    // that fail are returned in failures (one line each).
    void LoadControls(int reportId, QString* failures = nullptr);
    // Adds a control of the kind below the report's last one of that kind
    // (the first at (20, 10), 120 x 22), writes its row and makes it
    // current. Throws db::DbError when the row cannot be written; nothing
    // is added then.
    DesignControl* AddNewControl(int reportId, int kind);
    // Deletes the current control and its row. Throws db::DbError.
    void RemoveCurrentControl(int reportId);
    // Writes every control's place (and a label's caption) to its row.
    void SavePositions(int reportId);
    void SetDesignMode(bool on);

    DesignControl* current() const;
    DesignControl* control(const QString& name) const;
    bool positionsChanged() const;
    // Controls' places become their stored places (after a save).
    void markStored();

private:
    DesignControl* addControl(int kind, const QString& name, const QString& text, const QRect& rect);
    void changed() const
    {
        if (onChanged)
            onChanged();
    }
    core::TDM& m_dm;
};

class TfrmReportEdit : public framework::ToolForm {
    Q_OBJECT
public:
    explicit TfrmReportEdit(core::TDM& dm, const QString& caption = QStringLiteral("报表设计(&E)"), int moduleNo = 302,
                            QObject* parent = nullptr);
    ~TfrmReportEdit() override;

    QList<ReportNode> Nodes;
    int SelectedIndex = -1;
    int SelectedNodeID = 0;       // 0: none
    int CurrentReportID = 0;      // 0: no report open
    QString Memo1, Memo2;         // frontSQL, lastSQL as edited
    db::Dataset DBGridEh1;        // the open report's ReportConfig rows
    std::unique_ptr<TCustomClass> DesignControls;

    // Popup items of the tree: "NewR1", "DelR1", "ReR1", "AddGroup1", "DelGroup1", "ReGroup1".
    QHash<QString, bool> popupEnabled;

    QList<framework::ToolItem> toolItems() const override;
    static QList<framework::ToolItem> popupItems();

    virtual void FormCreate();
    bool FormCloseQuery() override;
    void BuildReportTree();
    // false: no node under the pointer, no menu.
    bool TreeView1ContextPopup(int nodeIndex);
    void TreeView1Change(int nodeIndex);
    // Opens the report; unsaved changes of the open one are asked about
    // first, as on closing (取消 keeps the open report and its edits).
    void TreeView1DblClick(int nodeIndex);
    void OpenReportDesign();
    void AddReportNode(int father, const QString& prompt);
    void AddGroup1Click();
    void NewRExecute();
    // Asks the view to edit the selected node's text in place.
    void ReRExecute();
    // The in-place edit was accepted; false when the name is refused.
    bool TreeView1Edited(const QString& newText);
    void DelRExecute();
    void AddCExecute();
    void RemoveCExecute();
    void SaveExecute();
    void UndelBtnExecute();
    void dxBarLargeButton4Click();   // 设计导出
    void dxBarLargeButton5Click();   // 设计导入
    void ControlClick(const QString& name);
    // Runs a popup item by name.
    bool runPopup(const QString& itemName);

    bool hasPendingChanges() const;
    // The name of the report open in the design area, empty with none.
    QString currentReportName() const;
    // The caption as the window's title shows it ("报表设计").
    QString windowTitle() const;

    void bbRefreshClick() override {}
    void bbPrintClick() override {}

Q_SIGNALS:
    void treeChanged();
    void designChanged();         // a new design area (or none)
    void renameRequested(int nodeIndex);

protected:
    std::function<void()> handlerOf(const QString& itemName) override;
    db::Dataset& browsedDataset() override { return DBGridEh1; }

private:
    // Refuses (with a message) an empty, duplicate or unsafe name.
    bool acceptName(const QString& name, int exceptId);
    // Pending changes: asks whether to save them; false to keep them and
    // stay (取消, or a save that failed).
    bool settlePendingChanges();
    void openReport(int nodeIndex);
    void closeDesign();
    void writeGridAndReopen();
    void UpdateButtons();
    void reopenGrid();
    QString m_storedMemo1, m_storedMemo2;
};

} // namespace printing
