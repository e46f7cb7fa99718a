#pragma once
// Stored procedures as this program's own C++ functions, registered by name
// and run on either back end (so every feature works on SQLite too).

#include "db/Connection.h"
#include "db/Dataset.h"

#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>

namespace db {

// Parameters by name ("@BeginDate" and "BeginDate" are the same name);
// values typed as the procedure expects them.
using ProcParams = QVariantMap;

// A parameter by name, with or without '@' and in any case; def when absent.
QVariant procParam(const ProcParams& params, const QString& name, const QVariant& def = {});

// A procedure fills result (a client dataset, or one opened on the
// connection) and may write to the database through the connection.
using Procedure = std::function<void(Connection&, const ProcParams&, Dataset& result)>;

class ProcedureRegistry {
public:
    static ProcedureRegistry& instance();
    void add(const QString& name, Procedure p);       // replaces one of the same name
    bool contains(const QString& name) const;          // case-insensitive
    QStringList names() const;
    // Runs a procedure; result is closed first. Throws DbError for an unknown
    // name or a failing statement.
    void run(Connection& c, const QString& name, const ProcParams& params, Dataset& result) const;
    // Convenience: returns a new client dataset with the result.
    std::unique_ptr<Dataset> run(Connection& c, const QString& name, const ProcParams& params) const;

private:
    QHash<QString, std::pair<QString, Procedure>> m_procs;
};

// A session-local scratch table: created on construction, dropped on
// destruction (also after a failure), so nothing is left behind.
class TempTable {
public:
    // columns: column definitions "A varchar(20), B integer" or "AS SELECT ...".
    TempTable(Connection& c, const QString& name, const QString& columns);
    ~TempTable();
    TempTable(const TempTable&) = delete;
    TempTable& operator=(const TempTable&) = delete;
    QString name() const { return m_name; }

private:
    Connection& m_c;
    QString m_name;
};

// A session-local scratch view, dropped on destruction.
class TempView {
public:
    // Creates the view, replacing a scratch view of that name.
    TempView(Connection& c, const QString& name, const QString& select);
    // Takes charge of a scratch view a procedure made for the caller.
    TempView(Connection& c, const QString& name);
    ~TempView();
    // Leaves the view to the session (a procedure making it for its caller).
    void release() { m_released = true; }
    TempView(const TempView&) = delete;
    TempView& operator=(const TempView&) = delete;
    QString name() const { return m_name; }

private:
    Connection& m_c;
    QString m_name;
    bool m_released = false;
};

} // namespace db
