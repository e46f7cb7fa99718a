#pragma once
// The operation log: one OperationLog row per logged operation, with the user,
// the workstation and the window's caption. Logging never stops the operation
// it records.

#include <QString>

namespace core {

class TDM;

// True when the row was written; false on any failure, which is swallowed.
// Inside a caller's transaction the insert runs in a savepoint of its own, so
// a failing log leaves the caller's work intact.
bool WriteOperationLog(TDM& dm, const QString& moduleName, const QString& operation);

} // namespace core
