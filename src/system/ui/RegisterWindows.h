#pragma once
// The windows of this area, registered by class name at program start.

namespace core {
class WindowRegistry;
}

namespace admin::ui {

void registerWindows(core::WindowRegistry& registry);
// The maintenance commands, the input-method dialog and the online update.
void registerMaintenance(core::WindowRegistry& registry);

} // namespace admin::ui
