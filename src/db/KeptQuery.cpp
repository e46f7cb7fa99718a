#include "db/KeptQuery.h"

#include "db/SqliteStatement.h"
#include "db/StatementError.h"

#include <QMutex>
#include <QSqlError>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace db {

namespace {

constexpr size_t kKeptPerConnection = 16;

QSqlQuery compiled(Connection& c, const QString& sql)
{
    QSqlQuery q(c.database());
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    if (!q.prepare(sql))
        throw statementError(c.database(), q.lastError(), sql);
    return q;
}

// A schema name as SQLite reads it in a statement: attached databases are
// named by whoever attached them.
QString quotedSchema(QString name)
{
    name.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + name + QLatin1Char('"');
}

void run(Connection& c, QSqlQuery& q, const QString& sql)
{
    if (!q.exec())
        throw statementError(c.database(), q.lastError(), sql);
}

// What one connection keeps: its statements, the last used first, and the
// schema versions they were compiled under. A statement compiled under
// another schema must not be run again: the driver sizes its row buffer by
// the columns of the statement as compiled, SQLite by the schema of the
// moment.
struct ConnectionKept {
    std::list<std::pair<QString, QSqlQuery>> statements;
    // Prepared for the life of the connection (see preparedForLife).
    std::map<QString, QSqlQuery> forLife;
    QStringList schemas;
    QList<qint64> versions;
    std::unique_ptr<QSqlQuery> databaseList;
    std::map<QString, QSqlQuery> versionOf;   // schema name -> its version query (stays in place)
    // Read through SQLite's own interface (see KeptRead), the last used first.
    std::list<std::pair<QString, std::unique_ptr<SqliteStatement>>> reads;
};

bool g_nativeReads = true;

// The statement kept under key, taken out of list (none when none is kept).
template <typename T>
std::optional<T> takeKept(std::list<std::pair<QString, T>>& list, const QString& key)
{
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->first == key) {
            std::optional<T> st(std::move(it->second));
            list.erase(it);
            return st;
        }
    }
    return std::nullopt;
}

// Keeps st under key as the last used, dropping the least recently used
// beyond the connection's allowance.
template <typename T>
void keepKept(std::list<std::pair<QString, T>>& list, QString key, T st)
{
    list.emplace_front(std::move(key), std::move(st));
    if (list.size() > kKeptPerConnection)
        list.pop_back();
}

// The statements kept, per connection. Connections of two threads (two
// workstations in one process) look their own up at the same moment: the
// map is only reached under its lock; an entry is used by its connection's
// thread alone, and stays where it is while others come and go.
std::map<QString, ConnectionKept>& keptMap()
{
    static std::map<QString, ConnectionKept> kept;
    return kept;
}
QMutex g_keptLock;

ConnectionKept& keptOf(const QString& connection)
{
    QMutexLocker guard(&g_keptLock);
    return keptMap()[connection];
}

// nullptr when the connection closed meanwhile.
ConnectionKept* keptIfOpen(const QString& connection)
{
    QMutexLocker guard(&g_keptLock);
    auto it = keptMap().find(connection);
    return it == keptMap().end() ? nullptr : &it->second;
}

} // namespace

CurrentSchema::CurrentSchema(Connection& c)
{
    if (!c.dialect().isSQLite())
        return;
    ConnectionKept& kept = keptOf(c.connectionName());
    // The version of every schema of the connection, read in statements
    // left open until the caller's statement has started: they hold the read
    // transaction, so another workstation cannot change the schema in between.
    static const QString listSql = QStringLiteral("PRAGMA database_list");
    if (!kept.databaseList)
        kept.databaseList = std::make_unique<QSqlQuery>(compiled(c, listSql));
    run(c, *kept.databaseList, listSql);
    QStringList schemas;
    while (kept.databaseList->next())
        schemas << kept.databaseList->value(1).toString();
    kept.databaseList->finish();
    try {
        if (schemas != kept.schemas) {
            kept.statements.clear();
            kept.versionOf.clear();
            kept.schemas = schemas;
        }
        QList<qint64> versions;
        for (const QString& schema : std::as_const(schemas)) {
            auto v = kept.versionOf.find(schema);
            if (v == kept.versionOf.end()) {
                v = kept.versionOf.emplace(schema, compiled(c, QStringLiteral("PRAGMA %1.schema_version").arg(quotedSchema(schema)))).first;
            }
            QSqlQuery& q = v->second;
            run(c, q, q.lastQuery());
            m_holding.push_back(&q);
            versions << (q.next() ? q.value(0).toLongLong() : -1);
        }
        if (versions != kept.versions) {
            kept.statements.clear();
            // The connection's own copy of a schema may be older than the
            // database's (another workstation added a column): a statement
            // compiled from it changes its columns at its first step, which
            // overruns the driver's row buffer. Reading each catalog makes
            // SQLite load the current schema before anything is compiled.
            for (const QString& schema : std::as_const(schemas)) {
                const QString catalog = QStringLiteral("SELECT 1 FROM %1.sqlite_master LIMIT 1").arg(quotedSchema(schema));
                QSqlQuery q = compiled(c, catalog);
                run(c, q, catalog);
            }
            kept.versions = versions;
        }
    } catch (...) {
        release();
        throw;
    }
}

CurrentSchema::~CurrentSchema() { release(); }

void CurrentSchema::release()
{
    for (QSqlQuery* q : m_holding)
        q->finish();
    m_holding.clear();
}

bool CurrentSchema::needed(const Dialect& dialect, const QString& sql)
{
    if (!dialect.isSQLite() || !sql.contains(QLatin1Char('*')))
        return false;
    const QString head = sql.trimmed().left(6);
    return head.startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive)
        || head.startsWith(QLatin1String("WITH"), Qt::CaseInsensitive);
}

KeptQuery::KeptQuery(Connection& c, const QString& sql, const Params& params) : m_q(static_cast<QSqlResult*>(nullptr))
{
    if (!c.dialect().isSQLite()) {
        m_q = c.query(sql, params);
        return;
    }
    CurrentSchema current(c);
    ConnectionKept& kept = keptOf(c.connectionName());
    // Kept under its text and the names of the values bound to it: a run
    // binds again every value the last one bound, so none of them outlives
    // its run (a value left out stays NULL, as in a statement compiled anew).
    QString key = sql;
    for (auto p = params.cbegin(); p != params.cend(); ++p)
        key += QChar(0) + p.key();
    if (std::optional<QSqlQuery> q = takeKept(kept.statements, key))
        m_q = std::move(*q);
    else
        m_q = compiled(c, sql);
    for (auto p = params.cbegin(); p != params.cend(); ++p)
        m_q.bindValue(p.key().startsWith(QLatin1Char(':')) ? p.key() : QLatin1Char(':') + p.key(), c.bindValue(p.value()));
    run(c, m_q, sql);
    m_connection = c.connectionName();
    m_sql = key;
}

KeptQuery::~KeptQuery()
{
    if (m_connection.isEmpty())
        return;
    m_q.finish();
    ConnectionKept* kept = keptIfOpen(m_connection);
    if (!kept)
        return;   // the connection closed meanwhile
    keepKept(kept->statements, std::move(m_sql), std::move(m_q));
}

namespace {

// Resets st and keeps it for the next run of its text.
void giveBack(const QString& connection, QString sql, std::unique_ptr<SqliteStatement> st)
{
    st->reset();
    ConnectionKept* kept = keptIfOpen(connection);
    if (!kept)
        return;   // the connection closed meanwhile
    keepKept(kept->reads, std::move(sql), std::move(st));
}

} // namespace

KeptRead::KeptRead(Connection& c, const QString& sql, const Params& params)
{
    if (!g_nativeReads || !c.dialect().isSQLite())
        return;
    ConnectionKept& kept = keptOf(c.connectionName());
    std::unique_ptr<SqliteStatement> st = takeKept(kept.reads, sql).value_or(nullptr);
    // A statement of a handle Qt closed or replaced is dropped; the run
    // through Qt SQL reports the closed connection as it always did.
    if (st && !st->usable())
        return;
    if (!st)
        st = SqliteStatement::prepareRead(c, sql);
    if (!st)
        return;
    bool bound = st->parameterCount() == int(params.size());
    for (auto p = params.cbegin(); bound && p != params.cend(); ++p)
        bound = st->bindNamed(p.key(), c.bindValue(p.value()));
    if (!bound) {
        // Left to Qt SQL, which binds (or refuses) as it always did.
        giveBack(c.connectionName(), sql, std::move(st));
        return;
    }
    try {
        st->start();
    } catch (...) {
        giveBack(c.connectionName(), sql, std::move(st));
        throw;
    }
    m_connection = c.connectionName();
    m_sql = sql;
    m_st = std::move(st);
}

KeptRead::~KeptRead()
{
    if (m_st)
        giveBack(m_connection, std::move(m_sql), std::move(m_st));
}

void KeptRead::setEnabled(bool on) { g_nativeReads = on; }

QSqlQuery& preparedForLife(Connection& c, const QString& sql)
{
    std::map<QString, QSqlQuery>& mine = keptOf(c.connectionName()).forLife;
    auto it = mine.find(sql);
    if (it == mine.end())
        it = mine.emplace(sql, compiled(c, sql)).first;
    return it->second;
}

void dropKeptQueries(const QString& connectionName)
{
    // Taken out under the lock, its statements finished outside it.
    std::map<QString, ConnectionKept>::node_type gone;
    {
        QMutexLocker guard(&g_keptLock);
        gone = keptMap().extract(connectionName);
    }
}

} // namespace db
