/*
 * Collects the windows of the separate areas by handing the one shared WindowRegistry to each
 * area's own register function; main runs it before building TfrmMain.
 */
#include "app/AllWindows.h"

#include "core/ui/WindowRegistry.h"
#include "finance/ui/RegisterWindows.h"
#include "framework/printing/reports/ui/ReportViews.h"
#include "masterdata/ui/RegisterWindows.h"
#include "materials/ui/RegisterWindows.h"
#include "production/ui/RegisterWindows.h"
#include "sales/ui/RegisterWindows.h"
#include "system/ui/RegisterWindows.h"

namespace app {

void registerAllWindows()
{
    // Held by reference, so that the entries land in the shared instance and outlast this call.
    auto& registry = core::WindowRegistry::instance();
    admin::ui::registerWindows(registry);
    masterdata::ui::registerWindows(registry);
    sales::ui::registerWindows(registry);
    production::ui::registerWindows(registry);
    materials::ui::registerWindows(registry);
    finance::ui::registerWindows(registry);
    printing::ui::registerReportWindows(registry);
}

} // namespace app
