#pragma once
// One statement prepared once on a connection and run many times with new
// positional values (cached updates write a table's rows this way: one
// prepare per table and kind of change instead of one per row).

#include "db/Connection.h"

#include <QSqlQuery>

namespace db {

class Statement {
public:
    // Prepares sql; throws DbError when the database refuses it.
    Statement(Connection& c, const QString& sql);
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement(Statement&&) = default;

    // Runs with these values (converted as Connection::bindValue does);
    // returns the number of affected rows. Throws DbError.
    int exec(const PositionalParams& params);
    // The result of the last exec (RETURNING ...).
    QSqlQuery& query() { return m_q; }
    const QString& sql() const { return m_sql; }

private:
    Connection& m_c;
    QString m_sql;
    QSqlQuery m_q;
};

} // namespace db
