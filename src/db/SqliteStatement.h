#pragma once
// Inside of the database layer (DatasetUpdates.cpp): a statement run through
// SQLite's own interface on the handle of a Qt SQL connection. Cached
// updates write a bill's lines this way on SQLite: values go from the row's
// packed cells to the statement without the QVariant and the placeholder
// name Qt SQL makes for every bound value. Values are bound exactly as Qt's
// SQLite driver binds them after Connection::bindValue, so a row reads back
// the same whichever way it was written. Not for other code.
//
// Lives only while one apply runs: Qt's driver closes its handle with
// sqlite3_close, which fails while a statement of ours is still prepared.

#include "db/Connection.h"

#include <memory>

class QSqlDriver;
struct sqlite3;
struct sqlite3_stmt;

namespace db {

class RowValues;

class SqliteStatement {
public:
    // Prepared on c's handle; null when c is not SQLite, not open, or its
    // driver does not call the SQLite library this program calls (the caller
    // then goes through Qt SQL). Throws DbError when SQLite refuses sql.
    static std::unique_ptr<SqliteStatement> prepare(Connection& c, const QString& sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Binds parameter i (from 0) to cell field of row, or to v (a value as
    // Connection::bindValue gives it). False when the value has a type bound
    // here in no form of Qt's: the caller runs that row through Qt SQL.
    bool bind(int i, const RowValues& row, int field);
    bool bind(int i, const QVariant& v);
    // Forgets the values bound so far (after a false bind).
    void clearBindings();
    // Runs with the values bound; the number of rows changed. Throws DbError
    // (the lost-connection error when the connection was closed meanwhile).
    int exec();
    // The row number the last INSERT on the connection gave; 0 when none.
    qint64 lastInsertId() const;
    const QString& sql() const { return m_sql; }

private:
    SqliteStatement(Connection& c, const QString& sql, QSqlDriver* driver, sqlite3* db);
    [[noreturn]] void fail(int code);

    Connection& m_c;
    QString m_sql;
    QSqlDriver* m_driver;
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

} // namespace db
