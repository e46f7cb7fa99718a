#include "system/ui/RegisterWindows.h"

#include "core/ui/WindowRegistry.h"

namespace admin::ui {

void registerWindows(core::WindowRegistry& registry)
{
    (void)registry;
}

} // namespace admin::ui
