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

// The row of a query run: a report never waits for another workstation's
// write. While another workstation holds the write lock (SQLite), the row is
// kept with the time of the run and written with the next row that is
// written (false until then).
bool WriteQueryLog(TDM& dm, const QString& moduleName, const QString& operation);

} // namespace core
