#pragma once
// The windows of this area, registered by class name at program start.

namespace core {
class WindowRegistry;
}

namespace masterdata::ui {

void registerWindows(core::WindowRegistry& registry);

} // namespace masterdata::ui
