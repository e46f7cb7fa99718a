/*
 * Enters this area's windows in the registry under their class-name strings: child windows through
 * the framework's factory templates, and two forms as dialogs whose lambdas build the form and run
 * it through the prompter.
 */
#include "system/ui/RegisterWindows.h"

#include "core/DataModule.h"
#include "core/ui/WindowRegistry.h"
#include "framework/ui/WindowFactories.h"
#include "system/OperationLog.h"
#include "system/Password.h"
#include "system/SysParam.h"
#include "system/User.h"
#include "system/ui/AdminViews.h"

namespace admin::ui {

void registerWindows(core::WindowRegistry& registry)
{
    registerAdminDialogViews();
    registerMaintenance(registry);
    registry.registerChild(QStringLiteral("TfrmUser"), framework::listWindow<TfrmUser>());
    registry.registerChild(QStringLiteral("TfrmOperationLog"), framework::queryWindow<TfrmOperationLog>());
    registry.registerChild(QStringLiteral("TfrmRole"), framework::viewWindow<TfrmRole, RoleView>());
    registry.registerChild(QStringLiteral("TfrmPopedom"), framework::viewWindow<TfrmPopedom, PopedomView>());
    // Shares PopedomView with TfrmPopedom; the form type differs, so a change to that view reaches
    // both windows.
    registry.registerChild(QStringLiteral("TfrmPopedom_Acc"), framework::viewWindow<TfrmPopedom_Acc, PopedomView>());
    registry.registerDialog(QStringLiteral("TfrmPassword"), [](core::TDM& dm, QWidget*, const core::WindowRequest&) {
        TfrmPassword form(dm);
        // The form is a local of the lambda and ends with this call; the bool from runDialog is
        // dropped, so accepting and cancelling look alike here.
        dm.prompt().runDialog(form);
    });
    registry.registerDialog(QStringLiteral("TfrmSysParam"), [](core::TDM& dm, QWidget*, const core::WindowRequest&) {
        TfrmSysParam form(dm);
        dm.prompt().runDialog(form);
    });
}

} // namespace admin::ui
