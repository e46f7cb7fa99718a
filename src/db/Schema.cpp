#include "db/Schema.h"
#include "db/SchemaColumns.h"

#include "db/StatementError.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <QDateTime>
#include <atomic>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QtDebug>

namespace db {

// ---- TableDef ---------------------------------------------------------------

const ColumnDef* TableDef::column(const QString& name) const
{
    for (const ColumnDef& c : columns) {
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    }
    return nullptr;
}

QString TableDef::identityColumn() const
{
    for (const ColumnDef& c : columns) {
        if (c.identity)
            return c.name;
    }
    return {};
}

QString ViewDef::sqlFor(Backend b, const QStringList& sizeColumns) const
{
    if (build)
        return build(b, sizeColumns);
    const QString& own = b == Backend::PostgreSQL ? sqlPostgres : sqlSQLite;
    return own.isEmpty() ? sql : own;
}

// ---- TableBuilder -----------------------------------------------------------

TableBuilder::TableBuilder(SchemaRegistry& reg, const QString& name, const QString& area) : m_reg(reg)
{
    m_def.name = name;
    m_def.area = area;
}

TableBuilder::~TableBuilder() { m_reg.addTable(m_def); }

namespace {
ColumnDef makeColumn(const QString& name, ColType type, int width = 0, int scale = 0)
{
    ColumnDef c;
    c.name = name;
    c.type = type;
    c.width = width;
    c.scale = scale;
    return c;
}
} // namespace

TableBuilder& TableBuilder::text(const QString& name, int width)
{
    m_def.columns << makeColumn(name, ColType::Text, width);
    return *this;
}
TableBuilder& TableBuilder::memo(const QString& name)
{
    m_def.columns << makeColumn(name, ColType::Memo);
    return *this;
}
TableBuilder& TableBuilder::integer(const QString& name)
{
    m_def.columns << makeColumn(name, ColType::Int);
    return *this;
}
TableBuilder& TableBuilder::bigint(const QString& name)
{
    m_def.columns << makeColumn(name, ColType::BigInt);
    return *this;
}
TableBuilder& TableBuilder::flt(const QString& name)
{
    m_def.columns << makeColumn(name, ColType::Float);
    return *this;
}
TableBuilder& TableBuilder::real(const QString& name)
{
    m_def.columns << makeColumn(name, ColType::Real);
    return *this;
}
TableBuilder& TableBuilder::num(const QString& name, int precision, int scale)
{
    m_def.columns << makeColumn(name, ColType::Numeric, precision, scale);
    return *this;
}
TableBuilder& TableBuilder::flag(const QString& name)
{
    // Flags are compared as "= 1" / "= 0" everywhere, so a row never holds NULL.
    ColumnDef c = makeColumn(name, ColType::Bool);
    c.notNull = true;
    c.defaultValue = 0;
    m_def.columns << c;
    return *this;
}
TableBuilder& TableBuilder::dateTime(const QString& name)
{
    m_def.columns << makeColumn(name, ColType::DateTime);
    return *this;
}
TableBuilder& TableBuilder::blob(const QString& name)
{
    m_def.columns << makeColumn(name, ColType::Blob);
    return *this;
}
TableBuilder& TableBuilder::identity(const QString& name)
{
    ColumnDef c = makeColumn(name, ColType::Int);
    c.identity = true;
    c.notNull = true;
    m_def.columns << c;
    return *this;
}
TableBuilder& TableBuilder::notNull()
{
    if (!m_def.columns.isEmpty())
        m_def.columns.last().notNull = true;
    return *this;
}
TableBuilder& TableBuilder::key()
{
    if (!m_def.columns.isEmpty())
        m_def.primaryKey << m_def.columns.last().name;
    return *this;
}
TableBuilder& TableBuilder::def(const QVariant& value)
{
    if (!m_def.columns.isEmpty())
        m_def.columns.last().defaultValue = value;
    return *this;
}
TableBuilder& TableBuilder::defSql(const QString& sql)
{
    if (!m_def.columns.isEmpty())
        m_def.columns.last().defaultSql = sql;
    return *this;
}
TableBuilder& TableBuilder::primaryKey(const QStringList& cols)
{
    m_def.primaryKey = cols;
    return *this;
}
TableBuilder& TableBuilder::index(const QString& name, const QStringList& cols, bool unique)
{
    m_def.indexes << IndexDef { name, cols, unique };
    return *this;
}
TableBuilder& TableBuilder::sizes(SizeColumns kind)
{
    m_def.sizeColumns = kind;
    return *this;
}

// ---- SchemaRegistry ---------------------------------------------------------

namespace {

// Bumped by every change of any registry: the column index below is then
// built again before its next use.
std::atomic<quint64> g_registryChanges = 0;
// Bumped when the spelling of a run-time column is noted: canonicalName()
// may answer otherwise from then on.
std::atomic<quint64> g_dynamicNameChanges = 0;
// The spellings of run-time columns are noted while statements of other
// connections (another thread) look names up.
QMutex g_dynamicNames;

struct ColumnIndex {
    quint64 builtAt = ~quint64(0);
    QHash<QString, std::vector<DeclaredColumn>> byName;   // case-folded name
};

// One per thread: it is built again on first use after a change, and a
// caller keeps the columns it was handed.
ColumnIndex& columnIndex()
{
    thread_local ColumnIndex index;
    return index;
}

} // namespace

const std::vector<DeclaredColumn>& declaredColumns(const QString& name)
{
    ColumnIndex& index = columnIndex();
    if (index.builtAt != g_registryChanges) {
        index.byName.clear();
        for (const TableDef* t : SchemaRegistry::instance().tables())
            for (const ColumnDef& c : t->columns)
                index.byName[c.name.toCaseFolded()].push_back({ t, &c });
        index.builtAt = g_registryChanges;
    }
    static const std::vector<DeclaredColumn> none;
    const auto it = index.byName.constFind(name.toCaseFolded());
    return it == index.byName.cend() ? none : it.value();
}

quint64 registryChanges() { return g_registryChanges + g_dynamicNameChanges; }

SchemaRegistry& SchemaRegistry::instance()
{
    static SchemaRegistry reg;
    return reg;
}

void SchemaRegistry::rebuildIndex()
{
    ++g_registryChanges;
    m_tableIndex.clear();
    m_viewIndex.clear();
    m_canonical.clear();
    // The first declared spelling of a name wins, so one table cannot change
    // how another reports a shared column.
    auto note = [this](const QString& n) {
        const QString k = n.toLower();
        if (!m_canonical.contains(k))
            m_canonical.insert(k, n);
    };
    for (int i = 0; i < int(m_tables.size()); ++i) {
        m_tableIndex.insert(m_tables[i].name.toLower(), i);
        note(m_tables[i].name);
        for (const ColumnDef& c : m_tables[i].columns)
            note(c.name);
    }
    for (int i = 0; i < int(m_views.size()); ++i) {
        m_viewIndex.insert(m_views[i].name.toLower(), i);
        note(m_views[i].name);
    }
}

void SchemaRegistry::addTable(const TableDef& t)
{
    auto it = m_tableIndex.constFind(t.name.toLower());
    if (it != m_tableIndex.cend())
        m_tables[it.value()] = t;
    else
        m_tables.push_back(t);
    rebuildIndex();
}

void SchemaRegistry::addView(const ViewDef& v)
{
    auto it = m_viewIndex.constFind(v.name.toLower());
    if (it != m_viewIndex.cend())
        m_views[it.value()] = v;
    else
        m_views.push_back(v);
    rebuildIndex();
}

const TableDef* SchemaRegistry::table(const QString& name) const
{
    auto it = m_tableIndex.constFind(name.toLower());
    return it == m_tableIndex.cend() ? nullptr : &m_tables[it.value()];
}

const ViewDef* SchemaRegistry::view(const QString& name) const
{
    auto it = m_viewIndex.constFind(name.toLower());
    return it == m_viewIndex.cend() ? nullptr : &m_views[it.value()];
}

QList<const TableDef*> SchemaRegistry::tables() const
{
    QList<const TableDef*> out;
    for (const TableDef& t : m_tables)
        out << &t;
    return out;
}

QList<const ViewDef*> SchemaRegistry::views() const
{
    QList<const ViewDef*> out;
    for (const ViewDef& v : m_views)
        out << &v;
    return out;
}

QList<const TableDef*> SchemaRegistry::sizeTables() const
{
    QList<const TableDef*> out;
    for (const TableDef& t : m_tables) {
        if (t.sizeColumns != SizeColumns::None)
            out << &t;
    }
    return out;
}

QString SchemaRegistry::canonicalName(const QString& anyCase) const
{
    const QString k = anyCase.toLower();
    const QString s = m_canonical.value(k);
    if (!s.isEmpty())
        return s;
    QMutexLocker guard(&g_dynamicNames);
    return m_dynamic.value(k);
}

bool SchemaRegistry::hasColumn(const QString& table, const QString& column) const
{
    const TableDef* t = this->table(table);
    return t && t->column(column);
}

void SchemaRegistry::noteDynamicName(const QString& spelling) const
{
    if (spelling.isEmpty() || m_canonical.contains(spelling.toLower()))
        return;
    QMutexLocker guard(&g_dynamicNames);
    const auto known = m_dynamic.constFind(spelling.toLower());
    if (known != m_dynamic.cend() && known.value() == spelling)
        return;
    m_dynamic.insert(spelling.toLower(), spelling);
    ++g_dynamicNameChanges;
}

void SchemaRegistry::clear()
{
    m_tables.clear();
    m_views.clear();
    {
        QMutexLocker guard(&g_dynamicNames);
        m_dynamic.clear();
    }
    rebuildIndex();
}

// ---- SchemaInstaller --------------------------------------------------------

namespace {

// Words that cannot stand as an unquoted column name on one of the back ends.
const QSet<QString>& reservedWords()
{
    static const QSet<QString> words = {
        QStringLiteral("all"), QStringLiteral("and"), QStringLiteral("any"), QStringLiteral("as"),
        QStringLiteral("asc"), QStringLiteral("between"), QStringLiteral("by"), QStringLiteral("case"),
        QStringLiteral("cast"), QStringLiteral("check"), QStringLiteral("collate"), QStringLiteral("column"),
        QStringLiteral("constraint"), QStringLiteral("create"), QStringLiteral("cross"), QStringLiteral("default"),
        QStringLiteral("delete"), QStringLiteral("desc"), QStringLiteral("distinct"), QStringLiteral("drop"),
        QStringLiteral("else"), QStringLiteral("end"), QStringLiteral("except"), QStringLiteral("exists"),
        QStringLiteral("false"), QStringLiteral("for"), QStringLiteral("foreign"), QStringLiteral("from"),
        QStringLiteral("full"), QStringLiteral("group"), QStringLiteral("having"), QStringLiteral("in"),
        QStringLiteral("index"), QStringLiteral("inner"), QStringLiteral("insert"), QStringLiteral("intersect"),
        QStringLiteral("into"), QStringLiteral("is"), QStringLiteral("join"), QStringLiteral("key"),
        QStringLiteral("left"), QStringLiteral("like"), QStringLiteral("limit"), QStringLiteral("not"),
        QStringLiteral("null"), QStringLiteral("offset"), QStringLiteral("on"), QStringLiteral("or"),
        QStringLiteral("order"), QStringLiteral("outer"), QStringLiteral("primary"), QStringLiteral("references"),
        QStringLiteral("right"), QStringLiteral("select"), QStringLiteral("set"), QStringLiteral("table"),
        QStringLiteral("then"), QStringLiteral("to"), QStringLiteral("true"), QStringLiteral("union"),
        QStringLiteral("unique"), QStringLiteral("update"), QStringLiteral("user"), QStringLiteral("using"),
        QStringLiteral("values"), QStringLiteral("view"), QStringLiteral("when"), QStringLiteral("where"),
        QStringLiteral("with"),
    };
    return words;
}

QString defaultClause(const ColumnDef& c, bool allowExpression, const Dialect& d)
{
    if (!c.defaultSql.isEmpty()) {
        // CURRENT_TIMESTAMP is UTC on SQLite; the program's dates are local time.
        QString expr = c.defaultSql;
        if (expr.compare(QLatin1String("CURRENT_TIMESTAMP"), Qt::CaseInsensitive) == 0)
            expr = d.now();
        return allowExpression ? QStringLiteral(" DEFAULT (%1)").arg(expr) : QString();
    }
    const QVariant& v = c.defaultValue;
    if (!v.isValid() || v.isNull())
        return {};
    switch (v.metaType().id()) {
    case QMetaType::QString:
        return QStringLiteral(" DEFAULT ") + quoted(v.toString());
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral(" DEFAULT 1") : QStringLiteral(" DEFAULT 0");
    case QMetaType::QDateTime:
        return QStringLiteral(" DEFAULT ") + quoted(v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    case QMetaType::QDate:
        return QStringLiteral(" DEFAULT ") + quoted(v.toDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00"));
    case QMetaType::Double:
    case QMetaType::Float:
        return QStringLiteral(" DEFAULT ") + QString::number(v.toDouble(), 'g', 17);
    default:
        break;
    }
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    return ok ? QStringLiteral(" DEFAULT %1").arg(n) : QStringLiteral(" DEFAULT ") + quoted(v.toString());
}

bool contains(const QStringList& lowerNames, const QString& name) { return lowerNames.contains(name.toLower()); }

} // namespace

SchemaInstaller::SchemaInstaller(Connection& c, const SchemaRegistry& reg) : m_c(c), m_reg(reg) {}

bool SchemaInstaller::isSafeIdentifier(const QString& name)
{
    if (name.isEmpty() || name.size() > 63)
        return false;
    for (int i = 0; i < name.size(); ++i) {
        const QChar ch = name.at(i);
        const bool asciiLetter = (ch >= QLatin1Char('a') && ch <= QLatin1Char('z')) || (ch >= QLatin1Char('A') && ch <= QLatin1Char('Z'));
        const bool digit = ch >= QLatin1Char('0') && ch <= QLatin1Char('9');
        // Chinese field names are letters to both back ends as well.
        const bool otherLetter = ch.unicode() > 0x7f && ch.isLetter();
        if (!(asciiLetter || otherLetter || ch == QLatin1Char('_') || (digit && i > 0)))
            return false;
    }
    return !reservedWords().contains(name.toLower());
}

QString SchemaInstaller::columnType(const ColumnDef& c) const
{
    const Dialect& d = m_c.dialect();
    switch (c.type) {
    case ColType::Text:
        return d.textType(c.width);
    case ColType::Memo:
        return d.memoType();
    case ColType::Int:
    case ColType::Bool:
        return d.intType();
    case ColType::BigInt:
        return d.bigIntType();
    case ColType::Float:
        return d.floatType();
    case ColType::Real:
        return d.realType();
    case ColType::Numeric:
        return c.width > 0 ? d.numericType(c.width, c.scale) : d.numericType(19, 4);
    case ColType::DateTime:
        return d.dateTimeType();
    case ColType::Blob:
        return d.blobType();
    }
    return d.memoType();
}

namespace {
ColumnDef sizeColumn(const QString& name, SizeColumns kind)
{
    ColumnDef c;
    c.name = name;
    c.type = kind == SizeColumns::Text ? ColType::Text : ColType::Float;
    c.width = kind == SizeColumns::Text ? 20 : 0;
    return c;
}

// The size columns a table gets: those not clashing with its own columns.
QStringList sizeColumnsFor(const TableDef& t, const QStringList& sizeColumns)
{
    QStringList out;
    if (t.sizeColumns == SizeColumns::None)
        return out;
    for (const QString& s : sizeColumns) {
        if (!t.column(s))
            out << s;
    }
    return out;
}

// The tables and views this connection sees (lower-case names), read in one
// query where asking table by table would cost a round trip each. On
// PostgreSQL the relations of the search path's schemas that the session's
// role may use, as information_schema.tables lists them; the schemas are
// picked first, so the privilege checks run on their relations only, not on
// those of every schema in the database.
QSet<QString> existingTables(Connection& c)
{
    QSet<QString> names;
    QSqlQuery q = c.query(c.dialect().isSQLite()
                              ? QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table','view') "
                                               "UNION ALL SELECT name FROM sqlite_temp_master WHERE type IN ('table','view')")
                              : QStringLiteral(
                                  "SELECT c.relname FROM pg_catalog.pg_class c WHERE c.relnamespace = ANY (ARRAY("
                                  "SELECT n.oid FROM pg_catalog.pg_namespace n WHERE n.nspname = ANY (pg_catalog.current_schemas(true)))) "
                                  "AND c.relkind IN ('r', 'v', 'f', 'p') AND (pg_catalog.pg_has_role(c.relowner, 'USAGE') "
                                  "OR pg_catalog.has_table_privilege(c.oid, 'SELECT, INSERT, UPDATE, DELETE, TRUNCATE, REFERENCES, TRIGGER') "
                                  "OR pg_catalog.has_any_column_privilege(c.oid, 'SELECT, INSERT, UPDATE, REFERENCES'))"));
    while (q.next())
        names.insert(q.value(0).toString().toLower());
    return names;
}

// A column as the table holds it: its name as stored and its length as Qt's
// driver reports it in a record (characters of a varchar, bytes of a fixed
// width type, -1 for unbounded text).
struct StoredColumn {
    QString name;
    int length = -1;
};

// PostgreSQL: the columns of each of the tables, by lower-case name, read in
// one query where the driver's record() and columnsOf() cost one each per
// table. A table is found as the driver finds it: by its name in lower case,
// the one the server finds along the search path (as Connection::columnsOf
// looks it up, not by testing every relation of the name in the database).
// Tables the query does not find are left out (the caller asks for them one
// by one).
QHash<QString, QList<StoredColumn>> storedColumns(Connection& c, const QStringList& lowerNames)
{
    QHash<QString, QList<StoredColumn>> out;
    if (lowerNames.isEmpty())
        return out;
    QSqlQuery q = c.query(QStringLiteral(
                              "SELECT t.name, a.attname, a.attlen, a.atttypmod FROM unnest(string_to_array(:names, ',')) AS t(name) "
                              "JOIN pg_catalog.pg_attribute a ON a.attrelid = pg_catalog.to_regclass(pg_catalog.quote_ident(t.name)) "
                              "WHERE a.attnum > 0 AND NOT a.attisdropped ORDER BY t.name, a.attnum"),
                          { { QStringLiteral("names"), lowerNames.join(QLatin1Char(',')) } });
    while (q.next()) {
        StoredColumn col;
        col.name = q.value(1).toString();
        col.length = q.value(2).toInt();
        const int modifier = q.value(3).toInt();
        if (col.length == -1 && modifier > -1)
            col.length = modifier - 4;
        out[q.value(0).toString()] << col;
    }
    return out;
}

// Runs statements in order. PostgreSQL takes many statements in one round
// trip; it stops at the first that fails, whose error is then among the
// results after the first, so every result is looked at. SQLite runs one
// statement per call.
void execAll(Connection& c, const QStringList& statements)
{
    if (!c.dialect().isPostgres()) {
        for (const QString& sql : statements)
            c.exec(sql);
        return;
    }
    constexpr qsizetype kBatchChars = 256 * 1024;
    for (qsizetype i = 0; i < statements.size();) {
        QString batch;
        qsizetype n = 0;
        while (i + n < statements.size() && (n == 0 || batch.size() + statements.at(i + n).size() < kBatchChars))
            batch += statements.at(i + n++) + QStringLiteral(";\n");
        QSqlQuery q(c.database());
        bool ok = q.exec(batch);
        while (ok && q.nextResult())
            ;
        if (!ok || q.lastError().isValid()) {
            const QSqlError err = q.lastError();
            q.clear();
            throw statementError(c.database(), err, batch);
        }
        i += n;
    }
}
} // namespace

QStringList SchemaInstaller::createStatements(const TableDef& t, const QStringList& sizeColumns) const
{
    const bool pg = m_c.dialect().isPostgres();
    const QString identity = t.identityColumn();
    const bool keyIsIdentity = t.primaryKey.size() == 1 && t.primaryKey.first().compare(identity, Qt::CaseInsensitive) == 0;
    QStringList defs;
    for (const ColumnDef& c : t.columns) {
        if (c.identity) {
            // SQLite numbers rows only through "INTEGER PRIMARY KEY", so the
            // identity column is the key there; on PostgreSQL it is the key or
            // at least unique, so both back ends reject the same rows.
            if (pg)
                defs << c.name + QStringLiteral(" integer GENERATED BY DEFAULT AS IDENTITY")
                        + (t.primaryKey.isEmpty() || keyIsIdentity ? QStringLiteral(" PRIMARY KEY") : QStringLiteral(" UNIQUE"));
            else
                defs << c.name + QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT");
            continue;
        }
        defs << c.name + QLatin1Char(' ') + columnType(c) + (c.notNull ? QStringLiteral(" NOT NULL") : QString()) + defaultClause(c, true, m_c.dialect());
    }
    for (const QString& s : sizeColumnsFor(t, sizeColumns)) {
        const ColumnDef c = sizeColumn(s, t.sizeColumns);
        defs << c.name + QLatin1Char(' ') + columnType(c);
    }
    bool keyAsIndex = false;
    if (!t.primaryKey.isEmpty() && !keyIsIdentity) {
        if (!pg && !identity.isEmpty())
            keyAsIndex = true;
        else
            defs << QStringLiteral("PRIMARY KEY (%1)").arg(t.primaryKey.join(QStringLiteral(", ")));
    }
    QStringList out;
    out << QStringLiteral("CREATE TABLE %1 (%2)").arg(t.name, defs.join(QStringLiteral(", ")));
    if (keyAsIndex)
        out << QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS %1_pk ON %1 (%2)").arg(t.name, t.primaryKey.join(QStringLiteral(", ")));
    for (const IndexDef& ix : t.indexes)
        out << QStringLiteral("CREATE %1INDEX IF NOT EXISTS %2 ON %3 (%4)")
                   .arg(ix.unique ? QStringLiteral("UNIQUE ") : QString(), ix.name, t.name, ix.columns.join(QStringLiteral(", ")));
    return out;
}

namespace {
// ALTER TABLE ... ADD COLUMN for an existing table. Neither back end can add a
// NOT NULL column without a constant default to a table that has rows, and
// SQLite takes neither expression defaults nor a new primary key there, so
// those columns are added in the plainest form that keeps every row.
// "ADD COLUMN ..." of an ALTER TABLE: PostgreSQL takes several in one, and
// with ifMissing ("IF NOT EXISTS", PostgreSQL only) leaves a column the table
// has already.
QString addColumnClause(const SchemaInstaller& inst, const Dialect& d, const ColumnDef& c, bool ifMissing = false)
{
    const QString add = ifMissing ? QStringLiteral("ADD COLUMN IF NOT EXISTS") : QStringLiteral("ADD COLUMN");
    if (c.identity) {
        return d.isPostgres() ? QStringLiteral("%1 %2 integer GENERATED BY DEFAULT AS IDENTITY").arg(add, c.name)
                              : QStringLiteral("%1 %2 integer").arg(add, c.name);
    }
    const QString def = defaultClause(c, d.isPostgres(), d);
    const bool notNull = c.notNull && !def.isEmpty() && c.defaultSql.isEmpty();
    return QStringLiteral("%1 %2 %3%4%5").arg(add, c.name, inst.columnType(c), notNull ? QStringLiteral(" NOT NULL") : QString(), def);
}

QString addColumnStatement(const SchemaInstaller& inst, const Dialect& d, const QString& table, const ColumnDef& c)
{
    return QStringLiteral("ALTER TABLE %1 %2").arg(table, addColumnClause(inst, d, c));
}
} // namespace

QStringList SchemaInstaller::currentSizeColumns()
{
    QStringList out;
    if (!m_c.tableExists(QStringLiteral("Size")))
        return out;
    QStringList seen;
    QSqlQuery q = m_c.query(QStringLiteral("SELECT SizeNO FROM Size ORDER BY NO"));
    while (q.next()) {
        const QString name = q.value(0).toString().trimmed();
        if (name.isEmpty() || seen.contains(name.toLower()))
            continue;
        if (!isSafeIdentifier(name)) {
            // A bad row must not stop the program from starting, nor reach SQL.
            qWarning() << "size number is not usable as a column name:" << name;
            continue;
        }
        seen << name.toLower();
        out << name;
        m_reg.noteDynamicName(name);
    }
    return out;
}

namespace {
// PostgreSQL: text columns of existing tables narrower than declared get
// their declared width (the views are dropped first, as PostgreSQL will not
// retype a column a view reads; install creates them again). SQLite does not
// hold text to a width.
void widenTextColumns(Connection& conn, const SchemaRegistry& reg, const SchemaInstaller& inst, const QSet<QString>& existing,
                      const QHash<QString, QList<StoredColumn>>& stored)
{
    if (!conn.dialect().isPostgres())
        return;
    QStringList statements;
    for (const TableDef* t : reg.tables()) {
        if (!existing.contains(t->name.toLower()))
            continue;
        const auto have = stored.constFind(t->name.toLower());
        if (have == stored.constEnd())
            continue;
        for (const ColumnDef& c : t->columns) {
            // The first column of the name in any case, as a record finds it.
            const StoredColumn* f = nullptr;
            for (const StoredColumn& s : have.value()) {
                if (s.name.compare(c.name, Qt::CaseInsensitive) == 0) {
                    f = &s;
                    break;
                }
            }
            if (!f || f->length <= 0)
                continue;
            // A text column declared wider, or one that became unbounded text
            // since the older database gave it a width.
            if ((c.type == ColType::Text && c.width > 0 && f->length < c.width) || c.type == ColType::Memo)
                statements << QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TYPE %3").arg(t->name, c.name, inst.columnType(c));
        }
    }
    if (statements.isEmpty())
        return;
    const QList<const ViewDef*> views = reg.views();
    for (int i = int(views.size()) - 1; i >= 0; --i)
        conn.exec(conn.dialect().dropView(views[i]->name));
    for (const QString& sql : statements)
        conn.exec(sql);
}
} // namespace

void SchemaInstaller::install()
{
    const Dialect& d = m_c.dialect();
    Transaction tx(m_c);
    // Widening changes the types of columns only (and drops views), so the
    // tables and their columns read here hold for the whole install.
    const QSet<QString> existing = existingTables(m_c);
    QHash<QString, QList<StoredColumn>> stored;
    if (d.isPostgres()) {
        QStringList names;
        for (const TableDef* t : m_reg.tables()) {
            if (existing.contains(t->name.toLower()))
                names << t->name.toLower();
        }
        stored = storedColumns(m_c, names);
    }
    widenTextColumns(m_c, m_reg, *this, existing, stored);
    const QStringList sizes = currentSizeColumns();
    QStringList creates;
    for (const TableDef* t : m_reg.tables()) {
        if (!existing.contains(t->name.toLower())) {
            creates << createStatements(*t, sizes);
            continue;
        }
        QStringList have;
        const auto read = stored.constFind(t->name.toLower());
        if (read != stored.constEnd()) {
            for (const StoredColumn& col : read.value())
                have << col.name.toLower();
        } else {
            have = m_c.columnsOf(t->name);
        }
        for (const ColumnDef& c : t->columns) {
            if (!contains(have, c.name))
                m_c.exec(addColumnStatement(*this, d, t->name, c));
        }
        for (const QString& s : sizeColumnsFor(*t, sizes)) {
            if (!contains(have, s))
                m_c.exec(addColumnStatement(*this, d, t->name, sizeColumn(s, t->sizeColumns)));
        }
        // An older database may hold rows that break a new unique index; the
        // program must still start, so such an index is left out with a warning.
        const QStringList stmts = createStatements(*t, sizes);
        for (int i = 1; i < stmts.size(); ++i) {
            Transaction sp(m_c);
            try {
                m_c.exec(stmts.at(i));
                sp.commit();
            } catch (const DbError& e) {
                qWarning() << "index not created:" << e.message();
            }
        }
    }
    execAll(m_c, creates);
    recreateViews(false);
    tx.commit();
}

namespace {
// The statements that drop and create the views again: all of them, or
// those that follow the sizes (their text is written from the sizes, or
// PostgreSQL fixed the columns of a "*" over a table with size columns when
// the view was made) and every view that reads one of them (PostgreSQL will
// not drop a view another one reads). The others stay: every view made
// again costs the server catalog work in every session.
QStringList viewStatements(SchemaInstaller& inst, const SchemaRegistry& reg, Connection& c, bool onlySizeDependent,
                           const QStringList& newSizes)
{
    const Backend b = c.backend();
    QList<const ViewDef*> chosen;
    QList<QRegularExpression> readers;   // finds a chosen view's name in another view's text
    for (const ViewDef* v : reg.views()) {
        bool redo = !onlySizeDependent || v->dependsOnSizes || v->build;
        const QString text = redo ? QString() : v->sqlFor(b);
        for (qsizetype i = 0; !redo && i < readers.size(); ++i)
            redo = text.contains(readers[i]);
        if (!redo)
            continue;
        chosen << v;
        if (onlySizeDependent)
            readers << QRegularExpression(QStringLiteral("\\b%1\\b").arg(v->name), QRegularExpression::CaseInsensitiveOption);
    }
    QStringList sizes = !chosen.isEmpty() ? inst.currentSizeColumns() : QStringList();
    // A size being added may not have its [Size] row yet.
    for (const QString& s : newSizes) {
        if (!sizes.contains(s, Qt::CaseInsensitive))
            sizes << s;
    }
    // A view may read the views declared before it: drop from the last one
    // back, then create in declaration order.
    QStringList statements;
    for (int i = int(chosen.size()) - 1; i >= 0; --i)
        statements << c.dialect().dropView(chosen[i]->name);
    for (const ViewDef* v : chosen)
        statements << QStringLiteral("CREATE VIEW %1 AS %2").arg(v->name, v->sqlFor(b, sizes));
    return statements;
}

// SQLite: the lower-case columns of each of the tables that exists, by
// lower-case name.
QHash<QString, QStringList> columnsOfTables(Connection& c, const QList<const TableDef*>& tables)
{
    QHash<QString, QStringList> out;
    for (const TableDef* t : tables) {
        if (c.tableExists(t->name))
            out.insert(t->name.toLower(), c.columnsOf(t->name));
    }
    return out;
}
} // namespace

void SchemaInstaller::recreateViews(bool onlySizeDependent, const QStringList& newSizes)
{
    execAll(m_c, viewStatements(*this, m_reg, m_c, onlySizeDependent, newSizes));
}

void SchemaInstaller::addSizeColumn(const QString& sizeNo) { addSizeColumns({ sizeNo }); }

void SchemaInstaller::addSizeColumns(const QStringList& sizeNos)
{
    QStringList names;
    for (const QString& sizeNo : sizeNos) {
        const QString name = sizeNo.trimmed();
        if (!isSafeIdentifier(name))
            throw DbError(QStringLiteral("尺码编号“%1”不能用作列名，只能由字母、数字和下划线组成，并以字母开头！").arg(name));
        for (const TableDef* t : m_reg.tables()) {
            if (t->column(name))
                throw DbError(QStringLiteral("尺码编号“%1”与表 %2 的列重名，请换一个编号！").arg(name, t->name));
        }
        names << name;
    }
    const Dialect& d = m_c.dialect();
    Transaction tx(m_c);
    const QList<const TableDef*> tables = m_reg.sizeTables();
    QStringList statements;
    if (d.isPostgres()) {
        // The server skips a table that does not exist and a column a table
        // has already, as it finds them when the statement runs: no catalog
        // query first, and a table's new columns go in one statement (one
        // change of the table for every session to see).
        QStringList once;
        for (const QString& name : std::as_const(names)) {
            if (!once.contains(name, Qt::CaseInsensitive))
                once << name;
        }
        for (const TableDef* t : tables) {
            QStringList adds;
            for (const QString& name : std::as_const(once))
                adds << addColumnClause(*this, d, sizeColumn(name, t->sizeColumns), true);
            if (!adds.isEmpty())
                statements << QStringLiteral("ALTER TABLE IF EXISTS %1 %2").arg(t->name, adds.join(QStringLiteral(", ")));
        }
    } else {
        const QHash<QString, QStringList> columns = columnsOfTables(m_c, tables);
        for (const TableDef* t : tables) {
            const auto it = columns.constFind(t->name.toLower());
            if (it == columns.constEnd())
                continue;
            QStringList have = it.value();
            for (const QString& name : names) {
                if (contains(have, name))
                    continue;
                statements << QStringLiteral("ALTER TABLE %1 %2").arg(t->name, addColumnClause(*this, d, sizeColumn(name, t->sizeColumns)));
                have << name.toLower();
            }
        }
    }
    statements << viewStatements(*this, m_reg, m_c, true, names);
    execAll(m_c, statements);
    tx.commit();
    for (const QString& name : names)
        m_reg.noteDynamicName(name);
}

void SchemaInstaller::addColumnIfMissing(const QString& table, const ColumnDef& col)
{
    if (!isSafeIdentifier(table) || !isSafeIdentifier(col.name))
        throw DbError(QStringLiteral("“%1.%2”不能用作列名，只能由字母、数字和下划线组成，并以字母开头！").arg(table, col.name));
    if (!m_c.tableExists(table))
        throw DbError(QStringLiteral("表 %1 不存在！").arg(table));
    if (!contains(m_c.columnsOf(table), col.name))
        m_c.exec(addColumnStatement(*this, m_c.dialect(), table, col));
    m_reg.noteDynamicName(col.name);
}

} // namespace db
