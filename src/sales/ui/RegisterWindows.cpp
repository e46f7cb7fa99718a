#include "sales/ui/RegisterWindows.h"

#include "core/ui/WindowRegistry.h"

namespace sales::ui {

void registerWindows(core::WindowRegistry& registry)
{
    (void)registry;
}

} // namespace sales::ui
