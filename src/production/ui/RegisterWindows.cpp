#include "production/ui/RegisterWindows.h"

#include "core/ui/WindowRegistry.h"

namespace production::ui {

void registerWindows(core::WindowRegistry& registry)
{
    (void)registry;
}

} // namespace production::ui
