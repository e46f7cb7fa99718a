#pragma once
// The Qt views of the administration windows that are not plain lists or
// queries: the role window, the user-rights windows, and the dialogs of the
// password change, the role name and the system parameters.

#include "framework/ui/ListViews.h"
#include "system/Popedom.h"
#include "system/Role.h"

class QListWidget;
class QTabBar;
class QTabWidget;
class QTreeWidget;

namespace admin::ui {

class RoleView : public framework::ToolFormView {
    Q_OBJECT
public:
    explicit RoleView(admin::TfrmRole* form, QWidget* parent = nullptr);
    QTreeWidget* tree() const { return m_tree; }
    QListWidget* checkList() const { return m_checks; }

protected:
    QWidget* createGridArea() override;
    void callFormCreate() override {}
    void callFormShow() override;
    void callFormActivate() override {}

private:
    void fillTree();
    void fillChecks();
    admin::TfrmRole* m_role;
    QTreeWidget* m_tree = nullptr;
    QTabBar* m_tabs = nullptr;
    QListWidget* m_checks = nullptr;
    bool m_filling = false;
};

class PopedomView : public framework::ToolFormView {
    Q_OBJECT
public:
    explicit PopedomView(admin::PopedomForm* form, QWidget* parent = nullptr);
    ~PopedomView() override;
    QTreeWidget* tree() const { return m_tree; }

protected:
    QWidget* createGridArea() override;
    void callFormCreate() override {}
    void callFormShow() override;
    void callFormActivate() override {}

private:
    void fillTree();
    admin::PopedomForm* m_popedom;
    QTreeWidget* m_tree = nullptr;
    QTabWidget* m_pages = nullptr;
    QList<framework::DBGrid*> m_grids;
};

// Registers the dialog views (password, role name, system parameters) with the Qt prompter.
void registerAdminDialogViews();

} // namespace admin::ui
