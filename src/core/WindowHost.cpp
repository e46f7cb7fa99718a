/*
 * Forwards window requests to TDM's hook; a drill-down is an ordinary request with a key and the
 * new-instance flag set.
 */
#include "core/WindowHost.h"

#include "core/DataModule.h"

namespace core {

bool OpenWindow(TDM& dm, const WindowRequest& request)
{
    if (!dm.openWindow)
        return false;
    return dm.openWindow(request);
}

bool OpenDrillDown(TDM& dm, const QString& className, const QString& key)
{
    WindowRequest r;
    r.className = className;
    r.drillDownKey = key;
    r.newInstance = true;
    return OpenWindow(dm, r);
}

} // namespace core
