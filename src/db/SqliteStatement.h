#pragma once
// Inside of the database layer (DatasetUpdates.cpp, KeptQuery.cpp,
// Dataset.cpp): a statement run through SQLite's own interface on the handle
// of a Qt SQL connection. Cached updates write a bill's lines this way on
// SQLite: values go from the row's packed cells to the statement without the
// QVariant and the placeholder name Qt SQL makes for every bound value.
// Values are bound exactly as Qt's SQLite driver binds them after
// Connection::bindValue, so a row reads back the same whichever way it was
// written. A Dataset reads its rows this way too (see KeptRead): cells go
// from SQLite's row to the packed row without the UTF-16 copy, the QString
// and the QVariant Qt SQL makes of every value. Not for other code.
//
// Qt's driver closes its handle with sqlite3_close, which fails while a
// statement of ours is still prepared (the handle then stays open): a
// statement lives while one apply runs, or is kept with its connection's
// statements and dropped before the connection closes (Connection's
// destructor, a restore). A kept statement whose connection was closed
// otherwise is never run again (usable()).

#include "db/Connection.h"

#include <QSqlRecord>
#include <memory>
#include <vector>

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
    // The same for a statement to read from, null also when SQLite refuses
    // sql (the caller runs it through Qt SQL, which reports the failure).
    static std::unique_ptr<SqliteStatement> prepareRead(Connection& c, const QString& sql);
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

    // ---- reading ------------------------------------------------------------
    // Whether the statement can still run: its connection is open on the
    // handle it was prepared on.
    bool usable() const;
    // The number of parameters (a name used twice counts once).
    int parameterCount() const;
    // Binds v (a value as Connection::bindValue gives it) to the parameter
    // named ":name" (or name as given when it starts with ':'); false when
    // there is none of that name or the value has no form here.
    bool bindNamed(const QString& name, const QVariant& v);
    // Runs with the values bound, up to its first row, as Qt's driver runs a
    // query; throws DbError (worded as Qt SQL words it) when that fails. The
    // statement's schema is whatever the database's is then: SQLite compiles
    // it again when another workstation changed a table it reads.
    void start();
    // The next row (the first one after start()); false at the end. A later
    // failure ends the rows, as in Qt SQL.
    bool next();
    // Ends the run: no lock and no bound value is kept.
    void reset();
    // The result columns as Qt's driver describes them after start(): names
    // and tables without quotes, types by declaration or else by the first
    // row's values.
    const QSqlRecord& record();
    // Cells of the current row.
    enum class Cell { Null, Integer, Float, Text, Blob };
    Cell cellType(int col) const;
    qint64 integer(int col) const;
    double real(int col) const;
    // The text's UTF-8 bytes (valid until the next call on this column).
    const char* utf8(int col, qsizetype* size) const;
    // The text as the UTF-16 units Qt's driver makes its QString of.
    const char16_t* utf16(int col, qsizetype* size) const;
    // Whether the database keeps its text as UTF-8: SQLite's UTF-16 of a
    // text is then the plain decoding of its UTF-8 when that is valid.
    bool utf8Database() const { return m_utf8Database; }
    // The value as Qt's driver gives it (text from SQLite's UTF-16 form).
    QVariant value(int col) const;

private:
    // sql compiled on c's handle (null when c's driver does not call this
    // program's SQLite library); *rc is SQLite's answer, *tail where the
    // first statement of the text ends.
    static std::unique_ptr<SqliteStatement> compile(Connection& c, const QString& sql, const QByteArray& text, int* rc,
                                                    const char** tail);
    SqliteStatement(Connection& c, const QString& sql, QSqlDriver* driver, sqlite3* db);
    [[noreturn]] void fail(int code);

    Connection& m_c;
    QString m_sql;
    QSqlDriver* m_driver;
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
    // Reading: the state of the current run, and the record described last
    // with what it was described from.
    bool m_utf8Database = false;
    int m_first = 0;            // 0: before start(); 1: first row pending; 2: rows under way; 3: at end
    QSqlRecord m_record;
    int m_recordPrepares = -1;
    std::vector<int> m_recordTypes;
    std::vector<int> m_types;
};

} // namespace db
