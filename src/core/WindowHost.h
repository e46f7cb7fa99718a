#pragma once
// How headless code asks for a window by its class name: a drill-down opens
// a new instance of a bill window on one key, a register opens a picker of a
// later area. The main window installs the hook (it owns the window
// registry); tests script it. Without a hook nothing opens.

#include <QString>
#include <functional>

namespace core {

class TDM;

struct WindowRequest {
    QString className;      // e.g. "TfrmOrder"
    QString caption;        // the menu item's caption; empty: the window's own
    int moduleNO = 0;       // the menu item's Tag, 0 when opened from code
    QString drillDownKey;   // copied to TDM::DrillDownKey before the window is made
    bool newInstance = false;   // a drill-down: never activate an open instance
};

// Installed by the main window; returns false when the class is unknown or
// the window could not be opened.
using OpenWindowHook = std::function<bool(const WindowRequest&)>;

// Opens (or activates) the window of className through TDM::openWindow.
bool OpenWindow(TDM& dm, const WindowRequest& request);
// A drill-down: a new instance of className showing the bill of key.
bool OpenDrillDown(TDM& dm, const QString& className, const QString& key);

} // namespace core
