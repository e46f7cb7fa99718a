#include "finance/ui/RegisterWindows.h"

#include "core/ui/WindowRegistry.h"

namespace finance::ui {

void registerWindows(core::WindowRegistry& registry)
{
    (void)registry;
}

} // namespace finance::ui
