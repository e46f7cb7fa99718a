#pragma once
// Registers the windows of every area in the window registry.

namespace app {

void registerAllWindows();

} // namespace app
