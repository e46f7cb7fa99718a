#pragma once
// One database connection (SQLite file or PostgreSQL server) through Qt SQL,
// with its dialect, bound-parameter statements and RAII transactions.
// Single-threaded: used on the GUI thread only.

#include "db/Dialect.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace db {

// A failed statement or connection. what() is UTF-8; message() the original text.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& message, const QString& sql = {});
    QString message() const { return m_message; }
    QString sql() const { return m_sql; }
    // The session to the server is gone (killed, network down, closed): the
    // message is the program's network message, never the driver's text.
    bool connectionLost() const { return m_lost; }
    static DbError lostConnection(const QString& sql = {});
    static const QString& lostConnectionText();
    static const QString& lostConnectionCaption();   // "网络断开"

private:
    QString m_message;
    QString m_sql;
    bool m_lost = false;
};

struct ConnectionParams {
    Backend backend = Backend::SQLite;
    QString file;          // SQLite: database file
    QString host;          // PostgreSQL: host name or address
    int port = 5432;
    QString database;      // PostgreSQL: database name
    QString user;
    QString password;
    QString options;       // extra driver options (Qt connect options)
    // How long a statement waits for a lock another workstation holds
    // before it is refused as busy (SQLite's busy timeout, PostgreSQL's
    // lock_timeout), in milliseconds. The same bound on both back ends: a
    // save behind another's never waits without end and without a word.
    int lockWaitMs = 10000;
    // Wage database of the sister product: a schema (PostgreSQL) or a file
    // attached under the name "HRDatabase" (SQLite). Empty: none.
    QString hrDatabase;
    QString hrFile;        // SQLite only: the file to attach as hrDatabase
};

// Bound parameters: named (":name" in the statement) or positional ("?").
using Params = QVariantMap;
using PositionalParams = QVariantList;

class Transaction;

class Connection {
public:
    // Opens the connection; throws DbError when it cannot be opened.
    static std::unique_ptr<Connection> open(const ConnectionParams& params);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Backend backend() const { return m_dialect.backend(); }
    const Dialect& dialect() const { return m_dialect; }
    const ConnectionParams& params() const { return m_params; }
    QSqlDatabase database() const;
    QString connectionName() const { return m_name; }

    // Runs a statement; returns the number of affected rows. Throws DbError.
    int exec(const QString& sql, const Params& params = {});
    int execPositional(const QString& sql, const PositionalParams& params);
    // Runs a query and returns it positioned before the first row. Throws DbError.
    QSqlQuery query(const QString& sql, const Params& params = {});
    QSqlQuery queryPositional(const QString& sql, const PositionalParams& params);
    // First column of the first row, or an invalid QVariant when there is no row.
    QVariant scalar(const QString& sql, const Params& params = {});
    // Every row as a map of column name (as the driver reports it) to value.
    std::vector<QVariantMap> rows(const QString& sql, const Params& params = {});
    // Runs a script of statements separated by ";" at line ends.
    void execScript(const QString& script);

    // Server date and time: now() on PostgreSQL, the local clock on SQLite.
    QDateTime serverNow();

    bool tableExists(const QString& table);
    // Lower-cased column names of a table (or temp table) as the database has them.
    QStringList columnsOf(const QString& table);

    // Transactions nest: the outermost runs BEGIN/COMMIT, inner ones savepoints.
    // On SQLite the outermost begins IMMEDIATE: it holds the database's write
    // lock from its start, so writers queue at BEGIN.
    bool inTransaction() const { return m_depth > 0; }
    int transactionDepth() const { return m_depth; }

    // Hooks run once when the outermost transaction commits or rolls back
    // (a Dataset uses them to merge or restore its cached updates).
    void onCommit(std::function<void()> fn);
    void onRollback(std::function<void()> fn);

    // Converts a value for binding: a time loses its milliseconds (cut, on
    // both back ends); dates and times become ISO text on SQLite
    // ("yyyy-MM-dd hh:mm:ss"), so that stored and compared text agree.
    QVariant bindValue(const QVariant& v) const;

private:
    friend class Transaction;
    Connection(const ConnectionParams& params, const QString& name);
    void begin();
    void commit();
    void rollback();
    void prepareAndExec(QSqlQuery& q, const QString& sql, const Params* named, const PositionalParams* positional);
    // The error of a failed statement; a lost session becomes lostConnection().
    DbError failure(const QSqlError& e, const QString& sql) const;

    ConnectionParams m_params;
    QString m_name;
    Dialect m_dialect;
    int m_depth = 0;
    bool m_failed = false; // an inner transaction rolled back: outer cannot commit its work blindly
    std::vector<std::function<void()>> m_onCommit;
    std::vector<std::function<void()>> m_onRollback;
};

// RAII transaction: rolls back unless commit() was called.
class Transaction {
public:
    explicit Transaction(Connection& c);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();
    void rollback();
    bool active() const { return m_active; }

private:
    Connection& m_c;
    bool m_active = true;
    int m_level = 0;
};

} // namespace db
