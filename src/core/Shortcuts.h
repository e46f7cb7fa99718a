#pragma once
// The desktop and application-menu entries made at every start when the
// system parameter DesktopName is set: "<desktop>/<DesktopName>.desktop" and
// "<applications>/青石软件/<DesktopName>.desktop".

#include <QString>

namespace core {

class TDM;

// Both entries for program; nothing for an empty name, a name holding "/",
// "\" or "..", or a missing desktop or applications folder. True when both
// were written.
bool CreateShortcuts(TDM& dm, const QString& program);
// One entry: folder + "/" + linkName (its folder made when missing),
// replacing an existing one.
bool CreateShortcut(const QString& program, const QString& name, const QString& path, const QString& description);

} // namespace core
