#pragma once
// The windows of this area, registered by class name at program start.

namespace core {
class WindowRegistry;
}

namespace sales::ui {

void registerWindows(core::WindowRegistry& registry);

} // namespace sales::ui
