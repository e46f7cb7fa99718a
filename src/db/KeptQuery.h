#pragma once
// A read query run through a statement its connection keeps compiled
// (SQLite): a list, a bill's lines or a lookup run again with the same text
// skip compiling it; bound values are bound afresh at each run. The statement
// is reset when it is given back, so it holds no lock between runs; the
// statements of a connection are dropped, and the connection reads the
// current schema, when the version of one of its schemas changed (another
// workstation or this one altered a table). On PostgreSQL it is an ordinary
// Connection::query.

#include "db/Connection.h"

#include <QSqlQuery>
#include <memory>
#include <vector>

namespace db {

class SqliteStatement;

// SQLite: lets the connection compile the next statement from the schema as
// it is now. Its own copy may be older than the database's when another
// workstation altered a table, and a "SELECT *" compiled from it changes its
// columns at its first step, which overruns Qt's driver's row buffer. Holds
// the schema-version reads (and so the read transaction) until it goes; make
// it just before the statement and keep it until the statement has run.
// Nothing on PostgreSQL.
class CurrentSchema {
public:
    explicit CurrentSchema(Connection& c);   // throws DbError
    ~CurrentSchema();
    CurrentSchema(const CurrentSchema&) = delete;
    CurrentSchema& operator=(const CurrentSchema&) = delete;

    // Whether a statement's result columns can follow a table's shape: a
    // SELECT with a star on SQLite.
    static bool needed(const Dialect& dialect, const QString& sql);

private:
    void release();
    std::vector<QSqlQuery*> m_holding;
};

class KeptQuery {
public:
    // Runs sql; throws DbError.
    KeptQuery(Connection& c, const QString& sql, const Params& params = {});
    ~KeptQuery();   // gives the statement back for the next run of its text
    KeptQuery(const KeptQuery&) = delete;
    KeptQuery& operator=(const KeptQuery&) = delete;

    QSqlQuery& query() { return m_q; }

private:
    QString m_connection;   // empty: not kept
    QString m_sql;
    QSqlQuery m_q;
};

// SQLite: a read run through a statement its connection keeps compiled in
// SQLite's own interface (SqliteStatement), which a Dataset reads its rows
// from cell by cell. Such a statement needs no schema-version check: SQLite
// compiles it again by itself when the schema changed, and its columns are
// read after its first step. statement() is null when that interface cannot
// be used (PostgreSQL, a driver with its own SQLite, a text SQLite refuses,
// parameters that do not match): the caller then runs a KeptQuery, which
// behaves, and fails, as before. The statement is reset and given back when
// this goes.
class KeptRead {
public:
    // Binds params (as KeptQuery does) and runs sql up to its first row;
    // throws DbError when that fails.
    KeptRead(Connection& c, const QString& sql, const Params& params = {});
    ~KeptRead();
    KeptRead(const KeptRead&) = delete;
    KeptRead& operator=(const KeptRead&) = delete;

    SqliteStatement* statement() const { return m_st.get(); }

    // Off: every read goes through Qt SQL (tests compare the two ways).
    static void setEnabled(bool on);

private:
    QString m_connection;
    QString m_sql;
    std::unique_ptr<SqliteStatement> m_st;
};

// A statement prepared once per connection and kept for its life, for
// questions whose result columns no DDL can change (the system catalogs on
// PostgreSQL): the caller binds, runs, reads and finish()es it.
QSqlQuery& preparedForLife(Connection& c, const QString& sql);

// Drops the statements kept for the connection of that name; its
// destructor calls this before the database closes.
void dropKeptQueries(const QString& connectionName);

} // namespace db
