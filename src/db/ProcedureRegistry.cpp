#include "db/ProcedureRegistry.h"
#include "db/SessionProcedures.h"

#include <QSet>

#include <algorithm>

namespace db {

namespace {
QString bareName(const QString& name)
{
    QString n = name.trimmed();
    while (n.startsWith(QLatin1Char('@')) || n.startsWith(QLatin1Char(':')))
        n.remove(0, 1);
    return n;
}
} // namespace

QVariant procParam(const ProcParams& params, const QString& name, const QVariant& def)
{
    const QString want = bareName(name);
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        if (bareName(it.key()).compare(want, Qt::CaseInsensitive) == 0)
            return it.value();
    }
    return def;
}

namespace {
QSet<QString>& sessionOnly()
{
    static QSet<QString> names;
    return names;
}
} // namespace

void declareSessionOnly(const QString& name) { sessionOnly().insert(name.trimmed().toLower()); }

bool isSessionOnly(const QString& name) { return sessionOnly().contains(name.trimmed().toLower()); }

ProcedureRegistry& ProcedureRegistry::instance()
{
    static ProcedureRegistry reg;
    return reg;
}

void ProcedureRegistry::add(const QString& name, Procedure p)
{
    const QString n = name.trimmed();
    m_procs.insert(n.toLower(), { n, std::move(p) });
}

bool ProcedureRegistry::contains(const QString& name) const { return m_procs.contains(name.trimmed().toLower()); }

QStringList ProcedureRegistry::names() const
{
    QStringList out;
    for (const auto& entry : m_procs)
        out << entry.first;
    std::sort(out.begin(), out.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return out;
}

void ProcedureRegistry::run(Connection& c, const QString& name, const ProcParams& params, Dataset& result) const
{
    const auto it = m_procs.constFind(name.trimmed().toLower());
    if (it == m_procs.cend())
        throw DbError(QStringLiteral("存储过程 %1 不存在！").arg(name));
    result.close();
    // The procedure sees every name without its '@', as the callers write it either way.
    ProcParams bare;
    for (auto p = params.cbegin(); p != params.cend(); ++p)
        bare.insert(bareName(p.key()), p.value());
    // A procedure that only makes its caller's scratch objects reads the
    // stored data as a plain query does (db/SessionProcedures.h).
    if (!c.inTransaction() && isSessionOnly(it->first)) {
        it->second(c, bare, result);
        return;
    }
    // What a procedure writes is kept whole or not at all, as a stored
    // procedure's statements would be when one of them fails.
    Transaction tx(c);
    it->second(c, bare, result);
    tx.commit();
}

std::unique_ptr<Dataset> ProcedureRegistry::run(Connection& c, const QString& name, const ProcParams& params) const
{
    auto ds = std::make_unique<Dataset>(&c);
    run(c, name, params, *ds);
    return ds;
}

// ---- scratch tables and views ---------------------------------------------

namespace {
void checkScratchName(const QString& name)
{
    // Scratch names are built by code (a prefix and a unique number), never
    // typed; anything else must not reach the statement.
    bool ok = !name.isEmpty() && (name.at(0).isLetter() || name.at(0) == QLatin1Char('_'));
    for (QChar ch : name)
        ok = ok && ch.unicode() < 0x80 && (ch.isLetterOrNumber() || ch == QLatin1Char('_'));
    if (!ok)
        throw DbError(QStringLiteral("临时表名“%1”无效！").arg(name));
}

// The name inside the session's own temporary schema, so that dropping a
// scratch object can never reach a real table or view of the same name.
QString inTempSchema(const Connection& c, const QString& name)
{
    return (c.dialect().isPostgres() ? QStringLiteral("pg_temp.") : QStringLiteral("temp.")) + name;
}

// Runs at the end of a scratch object's life, also while an exception is on
// its way: the session may then be in a failed transaction or gone, and a
// temporary object ends with the session anyway, so errors are dropped.
void dropQuietly(Connection& c, const QString& dropSql) noexcept
{
    try {
        c.exec(dropSql);
    } catch (...) {
    }
}
} // namespace

TempTable::TempTable(Connection& c, const QString& name, const QString& columns) : m_c(c), m_name(name)
{
    checkScratchName(name);
    // A table of the same name left by an earlier failure in this session goes first.
    m_c.exec(m_c.dialect().dropTable(inTempSchema(m_c, m_name)));
    m_c.exec(m_c.dialect().createTempTable(m_name, columns));
}

TempTable::~TempTable() { dropQuietly(m_c, m_c.dialect().dropTable(inTempSchema(m_c, m_name))); }

TempView::TempView(Connection& c, const QString& name, const QString& select) : m_c(c), m_name(name)
{
    checkScratchName(name);
    m_c.exec(m_c.dialect().dropView(inTempSchema(m_c, m_name)));
    m_c.exec(m_c.dialect().createTempView(m_name, select));
}

TempView::TempView(Connection& c, const QString& name) : m_c(c), m_name(name)
{
    checkScratchName(name);
}

TempView::~TempView()
{
    if (!m_released)
        dropQuietly(m_c, m_c.dialect().dropView(inTempSchema(m_c, m_name)));
}

} // namespace db
