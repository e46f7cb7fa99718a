#include "system/ui/RegisterWindows.h"

#include "core/DataModule.h"
#include "core/ui/WindowRegistry.h"
#include "framework/ui/ListViews.h"
#include "system/OperationLog.h"
#include "system/Password.h"
#include "system/SysParam.h"
#include "system/User.h"
#include "system/ui/AdminViews.h"

namespace admin::ui {

namespace {

// The caption of the menu item, else the window's own.
template <typename Form>
Form* makeForm(core::TDM& dm, const core::WindowRequest& r)
{
    auto* f = new Form(dm);
    if (!r.caption.isEmpty())
        f->setCaption(r.caption);
    return f;
}

} // namespace

void registerWindows(core::WindowRegistry& registry)
{
    registerAdminDialogViews();
    registerMaintenance(registry);
    registry.registerChild(QStringLiteral("TfrmUser"), [](core::TDM& dm, const core::WindowRequest& r) -> QWidget* {
        return new framework::Base1View(makeForm<TfrmUser>(dm, r));
    });
    registry.registerChild(QStringLiteral("TfrmOperationLog"), [](core::TDM& dm, const core::WindowRequest& r) -> QWidget* {
        return new framework::FBase1View(makeForm<TfrmOperationLog>(dm, r));
    });
    registry.registerChild(QStringLiteral("TfrmRole"), [](core::TDM& dm, const core::WindowRequest& r) -> QWidget* {
        return new RoleView(makeForm<TfrmRole>(dm, r));
    });
    registry.registerChild(QStringLiteral("TfrmPopedom"), [](core::TDM& dm, const core::WindowRequest& r) -> QWidget* {
        return new PopedomView(makeForm<TfrmPopedom>(dm, r));
    });
    registry.registerChild(QStringLiteral("TfrmPopedom_Acc"), [](core::TDM& dm, const core::WindowRequest& r) -> QWidget* {
        return new PopedomView(makeForm<TfrmPopedom_Acc>(dm, r));
    });
    registry.registerDialog(QStringLiteral("TfrmPassword"), [](core::TDM& dm, QWidget*, const core::WindowRequest&) {
        TfrmPassword form(dm);
        dm.prompt().runDialog(form);
    });
    registry.registerDialog(QStringLiteral("TfrmSysParam"), [](core::TDM& dm, QWidget*, const core::WindowRequest&) {
        TfrmSysParam form(dm);
        dm.prompt().runDialog(form);
    });
}

} // namespace admin::ui
