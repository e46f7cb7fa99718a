#pragma once
// Who this workstation is (for the operation log) and whether a program runs.

#include <QString>

namespace core {

struct WorkstationIdentity {
    QString computerName;
    QString mac;   // first non-loopback adapter, "AA-BB-CC-DD-EE-FF"
    QString ip;    // its first IPv4 address (any adapter's when it has none)
};

WorkstationIdentity ReadWorkstationIdentity();

// True when a running process's program file name (folder removed) equals
// name without regard to case.
bool IsProcessRunning(const QString& name);

} // namespace core
