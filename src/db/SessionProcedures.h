#pragma once
// Procedures of the registry that write nothing but scratch objects of the
// caller's own session (temporary views and tables). ProcedureRegistry::run
// runs them outside a transaction when none is open: on SQLite a
// transaction holds the database's write lock from its start, and a report
// would wait for, and then fail behind, any workstation saving meanwhile.
// Every other procedure runs in one transaction, kept whole or not at all.

#include <QString>

namespace db {

// Marks the procedure of that name (any case) as writing only its session's
// scratch objects.
void declareSessionOnly(const QString& name);
bool isSessionOnly(const QString& name);

} // namespace db
