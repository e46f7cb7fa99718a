#include "materials/ui/RegisterWindows.h"

#include "core/ui/WindowRegistry.h"

namespace materials::ui {

void registerWindows(core::WindowRegistry& registry)
{
    (void)registry;
}

} // namespace materials::ui
