#include "masterdata/ui/RegisterWindows.h"

#include "core/ui/WindowRegistry.h"

namespace masterdata::ui {

void registerWindows(core::WindowRegistry& registry)
{
    (void)registry;
}

} // namespace masterdata::ui
