#pragma once
// Inside of the database layer (Connection.cpp, Statement.cpp): the error of
// a failed statement, worded the same on every path. Not for other code.

#include "db/Connection.h"

class QSqlDatabase;
class QSqlError;

namespace db {

// A lost session (the handle closed, the server ended it, the network cut)
// becomes DbError::lostConnection(); any other failure the database's text.
DbError statementError(const QSqlDatabase& database, const QSqlError& e, const QString& sql);

} // namespace db
