#pragma once
// TfrmRole ("角色管理"): the roles, and per role which modules it may open and
// which of each module's operations it may use (RolePopedomSet). Modules are
// grouped by main module on tabs; user-defined reports are one more tab (main
// number 88). TfrmEditRole ("编辑角色") edits a role's name.

#include "core/Prompter.h"
#include "db/Dataset.h"
#include "framework/ToolForm.h"

#include <QHash>

namespace admin {

// ---- the operation check list of the current row, as pure rules -------------

struct OperationChecks {
    QStringList captions;     // item 0 "浏览" (or "启用此功能模块"), then one per operation
    QList<bool> checked;
};

// The list for a row: operation is the module's operation letters, popedom
// the row's string, signs the [Sign] names by letter.
OperationChecks BuildOperationChecks(const QString& operation, const QString& popedom, bool isBrowse,
                                     const QHash<QString, QString>& signs);

struct CheckOutcome {
    QList<bool> checked;
    bool isBrowse = false;
    QString popedom;
};

// The user ticked or unticked item index (checked holds the new state).
CheckOutcome ClickOperationCheck(QList<bool> checked, int index);

// IsBrowse set to browse by the grid, the list or the menus: the operation
// string that goes with it (a row whose flag did not change keeps its own).
QString PopedomForBrowseChange(bool oldBrowse, bool newBrowse, const QString& popedom, int operationCount);

// Every role gets a row per module numbered above 99 and per user-defined
// report with a parent; rows of vanished modules and reports go. One transaction.
void SyncRoleRights(db::Connection& c);

// ---- the role name dialog ----------------------------------------------------

class TfrmEditRole : public core::DialogForm {
public:
    explicit TfrmEditRole(core::TDM& dm) : m_dm(dm) {}
    QString dialogKind() const override { return QStringLiteral("EditRole"); }
    QString caption() const override { return QStringLiteral("编辑角色"); }
    QString RoleName;
    // "确定(&Y)": false (after the message) when the trimmed name is empty.
    bool Btn_ApplyClick();

private:
    core::TDM& m_dm;
};

class TfrmRole : public framework::ToolForm {
    Q_OBJECT
public:
    explicit TfrmRole(core::TDM& dm, const QString& caption = QStringLiteral("角色管理"), QObject* parent = nullptr);

    db::Dataset AdoListData;
    db::Dataset ADORole;
    db::Dataset ADOModule;
    db::Dataset ADOReport;

    struct Tab {
        QString caption;
        int mainNO = 0;
    };
    QList<Tab> tabs;
    int currentTab = -1;
    int currentMain = 0;
    int currentRoleID = 0;
    QStringList roleNodes;    // role names in RoleID order (the tree's children)

    QList<framework::ToolItem> toolItems() const override;
    // The check list of the current row.
    OperationChecks checks() const;
    // A tick in the grid is a change: the row being edited counts as much
    // as the rows already posted to the batch.
    bool editing() const
    {
        return AdoListData.hasPendingUpdates()
            || (AdoListData.active() && AdoListData.state() != db::DatasetState::Browse);
    }

    // ---- handlers ----------------------------------------------------------------
    void FormShow();
    bool FormCloseQuery() override;
    void bbAddClick();
    void bbEditClick();
    void bbDelClick();
    void bbSaveClick();
    void bbCancelClick();
    void bbRefreshClick() override;
    void bbPrintClick() override {}
    void TabSet1Change(int tab);
    void TreeView1Change(const QString& roleName);
    // "授予全部权限" (1) and "撤消全部权限" (0).
    void SelectAllClick(int value);
    // "全选" (1) and "全清" (0) for the rows of the current filter.
    void N1Click(int value);
    void CheckListBox1ClickCheck(int index, bool checked);
    // Sets IsBrowse of the current row as the grid does.
    void setBrowse(bool on);

Q_SIGNALS:
    void treeChanged();
    void checksChanged();

protected:
    std::function<void()> handlerOf(const QString& itemName) override;
    db::Dataset& browsedDataset() override { return AdoListData; }

private:
    void loadTabs();
    void buildTree();
    void loadRows();
    void applyFilter();
    void UpdateButtons();
    void AdoListDataCalcFields();
    // IsBrowse ticked or unticked in the grid: the operations follow it.
    void AdoListDataIsBrowseChange();
    bool m_settingBrowse = false;   // the list or the menus set Popedom themselves
    QHash<QString, QString> signs();
    QHash<QString, QString> m_signs;
    bool m_signsRead = false;
};

} // namespace admin
