// Cached updates of the Dataset: writing the change log to a table inside the
// caller's transaction, cancelling it, merging it.
#include "db/DatasetImpl.h"
#include "db/DatasetStale.h"
#include "db/Schema.h"
#include "db/SqliteStatement.h"
#include "db/StaleRowError.h"
#include "db/Statement.h"

#include <QSqlQuery>

#include <QSet>
#include <algorithm>
#include <functional>
#include <map>
#include <unordered_map>

namespace db {

namespace {

// A table name, optionally qualified by its schema (the wage database).
bool safeName(const QString& s)
{
    const QStringList parts = s.split(QLatin1Char('.'));
    if (parts.size() > 2)
        return false;
    for (const QString& p : parts) {
        if (!SchemaInstaller::isSafeIdentifier(p))
            return false;
    }
    return true;
}

// The rows before an apply, so that a failure or a rollback puts the cache
// back as it was (identities written back included). Only the rows with
// changes are copied, with their places: an apply and its merge leave an
// unchanged row alone, so such a row edited since goes back to the stored
// values it still holds, as a cancel would. A list of thousands of rows with
// one changed costs one copy, not thousands.
struct Snapshot {
    std::vector<std::pair<size_t, DsRow>> changed; // place in rows, copy; by place
    std::vector<qint64> changedIds;                // sorted
    qint64 nextId = 0;                             // rows with this id or later came since
    qint64 currentId = -1;
    int generation = 0;
};

std::shared_ptr<Snapshot> takeSnapshot(const Dataset::Impl& d, const std::vector<Dataset::Impl::Changed>& changed)
{
    auto s = std::make_shared<Snapshot>();
    s->changed.reserve(changed.size());
    for (const auto& c : changed) {
        s->changed.emplace_back(c.at, *c.row);
        s->changedIds.push_back(c.row->id);
    }
    std::sort(s->changedIds.begin(), s->changedIds.end());
    s->nextId = d.nextId;
    const DsRow* c = d.current();
    s->currentId = c ? c->id : -1;
    s->generation = d.generation;
    return s;
}

void restoreSnapshot(Dataset::Impl& d, const Snapshot& s)
{
    if (d.generation != s.generation)
        return; // the dataset was closed or reloaded since: nothing of it to restore
    const DsRow* c = d.current();
    const qint64 oldId = c ? c->id : -1;
    // The rows that were unchanged keep their order among themselves (rows
    // only move by being dropped or by rows coming in between); the copies
    // go back in at their places, the rows that came since go.
    std::vector<std::unique_ptr<DsRow>> rows;
    rows.reserve(d.rows.size() + s.changed.size());
    for (auto& r : d.rows) {
        if (r->id >= s.nextId || std::binary_search(s.changedIds.begin(), s.changedIds.end(), r->id))
            continue;
        if (r->status != UpdateStatus::Unmodified) {
            r->values = r->old;
            r->status = UpdateStatus::Unmodified;
            d.recalc(r.get());
        }
        rows.push_back(std::move(r));
    }
    for (const auto& [at, copy] : s.changed) {
        auto row = std::make_unique<DsRow>(copy);
        d.touch(row.get());
        rows.insert(rows.begin() + long(std::min(at, rows.size())), std::move(row));
    }
    d.rows = std::move(rows);
    if (d.pager)
        d.pager->rescan = true;
    d.rebuildView(s.currentId);
    d.reshaped(oldId);
}

// Rows of one shape written by one INSERT, and the bound values one
// statement may carry.
constexpr qsizetype kBatchRows = 200;
constexpr qsizetype kMaxBound = 999;

struct Column {
    int field;      // index in the dataset
    QString name;   // as written in SQL
};

// The WHERE of a row's keys; shape gets one mark per key (null or not), so
// rows of the same shape share one prepared statement.
QString whereKeys(const std::vector<Column>& keys, const DsRow& r, PositionalParams& params, QByteArray& shape)
{
    QStringList parts;
    for (const Column& k : keys) {
        const QVariant v = k.field < r.old.size() ? r.old[k.field] : QVariant();
        if (isNullValue(v)) {
            parts << k.name + QStringLiteral(" IS NULL");
            shape += 'n';
        } else {
            parts << k.name + QStringLiteral(" = ?");
            shape += 'v';
            params << v;
        }
    }
    return parts.join(QStringLiteral(" AND "));
}

// One prepared statement of an apply: on SQLite through its own interface
// where the connection allows it, else (and for a value only Qt SQL knows
// how to bind) through Qt SQL.
class Prepared {
public:
    Prepared(Connection& c, const QString& sql) : m_c(c), m_sql(sql), m_native(SqliteStatement::prepare(c, sql)) {}

    // Runs with these values; the number of rows changed.
    int exec(const PositionalParams& params)
    {
        if (m_native) {
            bool bound = true;
            for (qsizetype i = 0; bound && i < params.size(); ++i)
                bound = m_native->bind(int(i), m_c.bindValue(params.at(i)));
            if (bound)
                return m_native->exec();
            m_native->clearBindings();
        }
        return qt().exec(params);
    }
    // Runs with the given fields of row as its values.
    int exec(const RowValues& row, const std::vector<int>& fields)
    {
        if (m_native) {
            bool bound = true;
            for (size_t i = 0; bound && i < fields.size(); ++i)
                bound = m_native->bind(int(i), row, fields[i]);
            if (bound)
                return m_native->exec();
            m_native->clearBindings();
        }
        PositionalParams params;
        params.reserve(qsizetype(fields.size()));
        for (int f : fields)
            params << row.at(f);
        return qt().exec(params);
    }
    // SQLite: the identity of the row just inserted; 0 when there is none.
    qint64 insertedId()
    {
        if (m_native)
            return m_native->lastInsertId();
        const QVariant id = qt().query().lastInsertId();
        return id.isValid() ? id.toLongLong() : 0;
    }
    // The result of the last exec through Qt SQL (RETURNING).
    QSqlQuery& query() { return qt().query(); }
    const QString& sql() const { return m_sql; }

private:
    Statement& qt()
    {
        if (!m_qt)
            m_qt = std::make_unique<Statement>(m_c, m_sql);
        return *m_qt;
    }

    Connection& m_c;
    QString m_sql;
    std::unique_ptr<SqliteStatement> m_native;
    std::unique_ptr<Statement> m_qt;
};

// Prepared statements of one apply, by kind and shape (which columns).
class StatementCache {
public:
    explicit StatementCache(Connection& c) : m_c(c) {}
    // The statement for shape, made by sql() the first time it is asked for.
    Prepared& get(const QByteArray& shape, const std::function<QString()>& sql)
    {
        auto it = m_statements.find(shape);
        if (it == m_statements.end())
            it = m_statements.emplace(shape, std::make_unique<Prepared>(m_c, sql())).first;
        return *it->second;
    }

private:
    Connection& m_c;
    std::map<QByteArray, std::unique_ptr<Prepared>> m_statements;
};

// The change log of these rows is done with: deleted rows go, the others
// become stored values. A row without changes keeps its values as read.
void mergeRows(Dataset::Impl& d, const std::vector<Dataset::Impl::Changed>& changed)
{
    if (d.pager)
        d.pager->rescan = true;
    for (auto c = changed.rbegin(); c != changed.rend(); ++c) {
        if (c->row->status == UpdateStatus::Deleted) {
            d.rows.erase(d.rows.begin() + long(c->at));
        } else {
            c->row->old = c->row->values;
            c->row->status = UpdateStatus::Unmodified;
        }
    }
}

} // namespace

void Dataset::Impl::touch(const DsRow* r)
{
    if (touchedAll)
        return;
    touched.push_back(r);
    if (touched.size() > kFollowed) {
        touched.clear();
        touchedAll = true;
    }
}

std::vector<Dataset::Impl::Changed> Dataset::Impl::changedRows() const
{
    std::vector<Changed> out;
    auto everyRow = [this] {
        std::vector<Changed> all;
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i]->status != UpdateStatus::Unmodified)
                all.push_back({ i, rows[i].get() });
        return all;
    };
    if (touchedAll) {
        out = everyRow();
    } else {
        // Found by address, not by reading every row: an address no longer
        // in rows is compared, never read.
        std::sort(touched.begin(), touched.end(), std::less<const DsRow*>());
        touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
        for (const DsRow* r : touched) {
            const int at = storedIndex(r);
            if (at >= 0 && rows[size_t(at)]->status != UpdateStatus::Unmodified)
                out.push_back({ size_t(at), rows[size_t(at)].get() });
        }
        std::sort(out.begin(), out.end(), [](const Changed& a, const Changed& b) { return a.at < b.at; });
    }
    // What is left to follow is what was found.
    touchedAll = out.size() > kFollowed;
    touched.clear();
    if (!touchedAll)
        for (const Changed& c : out)
            touched.push_back(c.row);
#ifndef NDEBUG
    // Every status change must pass touch(): checked wherever the program
    // runs unoptimised, the tests included.
    const std::vector<Changed> all = everyRow();
    if (all.size() != out.size() || !std::equal(all.begin(), all.end(), out.begin(), [](const Changed& a, const Changed& b) {
            return a.at == b.at && a.row == b.row;
        }))
        qFatal("Dataset: a changed row was not followed (%zu changed, %zu followed)", all.size(), out.size());
#endif
    return out;
}

namespace {

// The type a column keeps its values in: the table's declaration, or for a
// column added at run time (sizes, user fields) the field's own type, which
// the dataset took from the column when it read it.
ColType columnType(const ColumnDef* c, const FieldDef& f)
{
    if (c)
        return c->type;
    switch (f.type) {
    case FieldType::String:
    case FieldType::Memo: return ColType::Text;
    case FieldType::Integer: return ColType::BigInt;
    case FieldType::Float: return ColType::Float;
    case FieldType::Bool: return ColType::Bool;
    case FieldType::DateTime: return ColType::DateTime;
    case FieldType::Blob: return ColType::Blob;
    }
    return ColType::Text;
}

// How column c of table def keeps its values (def may be null: a table the
// registry does not declare).
StoredColumn storedColumn(const TableDef* def, const Column& c, const FieldDef& f)
{
    const ColumnDef* cd = def ? def->column(c.name) : nullptr;
    StoredColumn s;
    s.type = columnType(cd, f);
    // A numeric declared without precision is made numeric(19,4).
    s.scale = cd ? (cd->width > 0 ? cd->scale : 4) : 0;
    s.defaulted = cd && (cd->defaultValue.isValid() || !cd->defaultSql.isEmpty());
    return s;
}

// Whether a value written to a column reads back as the same value: the
// column neither rounds it nor turns it into another kind of value.
bool readsBackAsWritten(ColType type, int scale, const QVariant& v)
{
    const int id = v.metaType().id();
    const bool integral = id == QMetaType::Int || id == QMetaType::LongLong || id == QMetaType::UInt || id == QMetaType::ULongLong;
    switch (type) {
    case ColType::Text:
    case ColType::Memo:
        return id == QMetaType::QString;
    case ColType::Int:
    case ColType::BigInt:
    case ColType::Bool:
        return integral || id == QMetaType::Bool;
    case ColType::Float:
        return integral || id == QMetaType::Double;
    case ColType::Real:
        return integral || (id == QMetaType::Double && double(float(v.toDouble())) == v.toDouble());
    case ColType::Numeric:
        return integral || (id == QMetaType::Double && QString::number(v.toDouble(), 'f', scale).toDouble() == v.toDouble());
    case ColType::DateTime:
        // SQLite keeps whole seconds.
        return id == QMetaType::QDateTime && v.toDateTime().time().msec() == 0;
    case ColType::Blob:
        return id == QMetaType::QByteArray;
    }
    return false;
}

// Whether cell i holds what reads as a null value.
bool cellIsNull(const RowValues& values, int i)
{
    const char* data = nullptr;
    const RowValues::Tag tag = values.cellAt(i, &data);
    return tag == RowValues::Null || (tag == RowValues::Extra && isNullValue(values.at(i)));
}

// readsBackAsWritten of cell i, without making a text of a text cell.
bool readsBackAsWritten(ColType type, int scale, const RowValues& values, int i)
{
    const char* data = nullptr;
    switch (values.cellAt(i, &data)) {
    case RowValues::Latin1:
    case RowValues::Utf16:
    case RowValues::EmptyText:
        return type == ColType::Text || type == ColType::Memo;
    default:
        return readsBackAsWritten(type, scale, values.at(i));
    }
}

} // namespace

QString TextTooLongMessage(const QString& caption, int width)
{
    return QStringLiteral("[%1]的内容太长，最多只能输入%2个字符，请修正！").arg(caption).arg(width);
}

QString PickListRefusal(const FieldDef& field, const QString& text)
{
    QStringList quoted;
    for (const QString& entry : field.pickList)
        quoted << QStringLiteral("“%1”").arg(entry);
    QString choices = quoted.value(0);
    if (quoted.size() > 1)
        choices = QStringList(quoted.mid(0, quoted.size() - 1)).join(QStringLiteral("、")) + QStringLiteral("或") + quoted.last();
    const QString caption = field.label();
    if (text.trimmed().isEmpty())
        return QStringLiteral("[%1]不能为空，只能是%2，请选择！").arg(caption, choices);
    return QStringLiteral("[%1]只能是%2，不能是“%3”，请重新选择！").arg(caption, choices, text);
}

namespace {

// The first of rows with a text longer than its column holds, told as the
// message for the clerk; row is set to its place in the view.
QString tooLongIn(const Dataset& ds, const Dataset::Impl& d, const QString& table, const std::vector<DsRow*>& rows, int* row)
{
    const TableDef* def = SchemaRegistry::instance().table(table);
    if (!def || !d.active)
        return {};
    // The written fields whose column holds texts of a limited width, looked
    // up once: a long note's lines are many times its fields.
    struct Limited {
        int field;
        int width;
    };
    std::vector<Limited> limited;
    for (size_t i = 0; i < d.fields.size(); ++i) {
        const FieldDef& f = *d.fields[i];
        if (f.kind != FieldKind::Data || !f.inUpdate)
            continue;
        const ColumnDef* cd = def->column(f.name);
        if (cd && cd->type == ColType::Text && cd->width > 0)
            limited.push_back({ int(i), cd->width });
    }
    if (limited.empty())
        return {};
    for (const DsRow* r : rows) {
        for (const Limited& l : limited) {
            const size_t i = size_t(l.field);
            const FieldDef& f = *d.fields[i];
            const QVariant value = r->values[int(i)];
            if (value.typeId() != QMetaType::QString)
                continue;
            const QString text = value.toString();
            // Characters as the back ends count them (a CJK character is one).
            if (text.size() <= l.width || text.toUcs4().size() <= l.width)
                continue;
            // A stored text the user did not touch is left as it is.
            if (int(i) < r->old.size() && sameValue(value, r->old[int(i)]))
                continue;
            if (row) {
                const auto at = std::find(d.view.begin(), d.view.end(), r);
                *row = at == d.view.end() ? -1 : int(at - d.view.begin());
            }
            QString caption = f.displayLabel.isEmpty() && ds.captionOf ? ds.captionOf(f.name) : QString();
            return TextTooLongMessage(caption.isEmpty() ? f.label() : caption, l.width);
        }
    }
    return {};
}

} // namespace

QString Dataset::textTooLong(const QString& table, int* row) const
{
    if (!d->active)
        return {};
    // Rows as they were read are skipped at once, but the one being edited
    // (its state is told at post).
    std::vector<Impl::Changed> changed = d->changedRows();
    DsRow* inEdit = d->state == DatasetState::Edit ? d->current() : nullptr;
    if (inEdit && inEdit->status == UpdateStatus::Unmodified) {
        const Impl::Changed edited{ size_t(d->storedIndex(inEdit)), inEdit };
        changed.insert(std::upper_bound(changed.begin(), changed.end(), edited,
                                        [](const Impl::Changed& a, const Impl::Changed& b) { return a.at < b.at; }),
                       edited);
    }
    std::vector<DsRow*> rows;
    for (const Impl::Changed& c : changed)
        if (c.row->status != UpdateStatus::Deleted)
            rows.push_back(c.row);
    return tooLongIn(*this, *d, table, rows, row);
}

bool Dataset::applyUpdates(const QString& table, const QStringList& keyFields)
{
    d->requireActive();
    if (!d->conn)
        throw DbError(QStringLiteral("数据集没有数据库连接，不能保存"));
    d->checkBrowseMode();

    // One walk of the rows finds the changed ones; everything after looks at
    // those only, so one changed row of a long list costs what it does in a
    // short one.
    const std::vector<Impl::Changed> changedAt = d->changedRows();
    if (changedAt.empty())
        return false;
    std::vector<DsRow*> changed;
    changed.reserve(changedAt.size());
    for (const Impl::Changed& c : changedAt)
        changed.push_back(c.row);

    // The target table: its name is checked before it reaches any statement,
    // its real columns decide which fields are written.
    const TableDef* def = SchemaRegistry::instance().table(table);
    const QString tableName = def ? def->name : table.trimmed();
    if (!safeName(tableName))
        throw DbError(QStringLiteral("表名“%1”无效").arg(table));
    std::vector<DsRow*> notDeleted;
    for (DsRow* r : changed)
        if (r->status != UpdateStatus::Deleted)
            notDeleted.push_back(r);
    const QString tooLong = tooLongIn(*this, *d, tableName, notDeleted, nullptr);
    if (!tooLong.isEmpty())
        throw DbError(tooLong);
    auto known = d->tableColumns.find(ciKey(tableName));
    if (known == d->tableColumns.end()) {
        const QStringList dbColumns = d->conn->columnsOf(tableName);
        if (dbColumns.isEmpty())
            throw DbError(QStringLiteral("表“%1”不存在").arg(table));
        known = d->tableColumns.insert(ciKey(tableName), QSet<QString>(dbColumns.begin(), dbColumns.end()));
    }
    const QSet<QString>& columnSet = known.value();
    const QString identity = def ? def->identityColumn() : QString();
    const int identityField = identity.isEmpty() ? -1 : fieldIndex(identity);

    std::vector<Column> writable; // data fields that are columns of the table
    for (size_t i = 0; i < d->fields.size(); ++i) {
        const FieldDef& f = *d->fields[i];
        if (f.kind != FieldKind::Data || !f.inUpdate || !columnSet.contains(ciKey(f.name)) || !safeName(f.name))
            continue;
        writable.push_back({ int(i), f.name });
    }

    // Whether the rows will hold what the table holds once written: every
    // field a column written as it stands, of a declared table. Set false as
    // soon as a value the database may store otherwise turns up.
    const auto dataFields = std::count_if(d->fields.begin(), d->fields.end(), [](const auto& f) { return f->kind == FieldKind::Data; });
    bool asWritten = def != nullptr && size_t(dataFields) == writable.size();
    struct Kept {
        ColType type;
        int scale;
        bool defaulted; // the database fills it when left out
    };
    std::vector<Kept> kept;
    if (asWritten) {
        kept.reserve(writable.size());
        for (const Column& c : writable) {
            const ColumnDef* cd = def->column(c.name);
            kept.push_back({ columnType(cd, *d->fields[size_t(c.field)]), cd ? cd->scale : 0,
                             cd && (cd->defaultValue.isValid() || !cd->defaultSql.isEmpty()) });
        }
    }

    // How each written column keeps its values, for the WHERE that holds an
    // UPDATE or DELETE to what was read.
    std::vector<StoredColumn> stored;
    stored.reserve(writable.size());
    for (const Column& c : writable) {
        StoredColumn s = storedColumn(def, c, *d->fields[size_t(c.field)]);
        s.textTime = d->conn->dialect().isSQLite();
        stored.push_back(s);
    }

    std::vector<Column> keys;
    QStringList keyNames = keyFields;
    if (keyNames.isEmpty() && def)
        keyNames = def->primaryKey;
    if (keyNames.isEmpty() && !identity.isEmpty() && identityField >= 0)
        keyNames << identity;
    for (const QString& k : keyNames) {
        const int fi = fieldIndex(k);
        if (fi < 0 || !columnSet.contains(ciKey(k)) || !safeName(k))
            throw DbError(QStringLiteral("关键字段“%1”不是表“%2”和数据集共有的字段").arg(k, tableName));
        keys.push_back({ fi, d->fields[size_t(fi)]->name });
    }
    // No key: the whole stored row identifies it, and holds it to what was
    // read already.
    const bool wholeRowKey = keys.empty();
    if (wholeRowKey) {
        for (const Column& c : writable)
            if (d->fields[size_t(c.field)]->type != FieldType::Blob)
                keys.push_back(c);
    }
    if (keys.empty())
        throw DbError(QStringLiteral("表“%1”没有可用来定位记录的字段").arg(tableName));
    std::vector<bool> keyField(d->fields.size(), false);
    for (const Column& k : keys)
        keyField[size_t(k.field)] = true;
    // Written over only as read: the key finds the row, these hold it to
    // the values read. An UPDATE holds each column it writes, so a column
    // two workstations both changed is never silently overwritten; columns
    // only one of them wrote merge. A line stays whole under that merge:
    // its total is written whenever its sizes change what they add up to,
    // so two edits of the sizes that both move the total meet on it. A
    // DELETE holds every number of the row: a line another workstation has
    // just given other quantities is not removed unseen.
    auto holdToRead = [&](const DsRow& r, size_t k, QStringList& parts, PositionalParams& params, QByteArray& shape) {
        const Column& c = writable[k];
        if (wholeRowKey || keyField[size_t(c.field)] || c.field == identityField)
            return;
        appendStoredValue(c.name, stored[k], c.field < r.old.size() ? r.old[c.field] : QVariant(), parts, params, shape);
    };

    const auto snapshot = takeSnapshot(*d, changedAt);
    Transaction t(*d->conn);
    try {
        StatementCache statements(*d->conn);
        for (DsRow* r : changed) {
            if (r->status != UpdateStatus::Deleted)
                continue;
            PositionalParams params;
            QByteArray shape("D");
            const QString where = whereKeys(keys, *r, params, shape);
            const PositionalParams keyParams = params;
            QStringList held;
            for (size_t k = 0; k < writable.size(); ++k)
                if (holdsNumber(stored[k].type))
                    holdToRead(*r, k, held, params, shape);
            Prepared& st = statements.get(shape, [&] {
                return QStringLiteral("DELETE FROM %1 WHERE %2").arg(tableName, (QStringList(where) + held).join(QStringLiteral(" AND ")));
            });
            const int affected = st.exec(params);
            if (affected != 1)
                throwNotOneRow(*d->conn, true, tableName, where, keyParams, affected, st.sql(), r->id);
        }
        for (DsRow* r : changed) {
            if (r->status != UpdateStatus::Modified)
                continue;
            QStringList sets;
            PositionalParams params;
            QByteArray shape("U");
            std::vector<size_t> written;
            for (size_t k = 0; k < writable.size(); ++k) {
                const Column& c = writable[k];
                const QVariant v = r->values[c.field];
                const bool changed = c.field != identityField && !sameValue(v, r->old.value(c.field));
                shape += changed ? '1' : '0';
                if (!changed)
                    continue;
                written.push_back(k);
                sets << c.name + QStringLiteral(" = ?");
                params << v;
                asWritten = asWritten && (isNullValue(v) || readsBackAsWritten(kept[k].type, kept[k].scale, v));
            }
            if (sets.isEmpty())
                continue;
            PositionalParams keyParams;
            QByteArray keyShape;
            const QString where = whereKeys(keys, *r, keyParams, keyShape);
            shape += keyShape;
            params += keyParams;
            QStringList held;
            for (size_t k : written)
                holdToRead(*r, k, held, params, shape);
            Prepared& st = statements.get(shape, [&] {
                return QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                    .arg(tableName, sets.join(QStringLiteral(", ")), (QStringList(where) + held).join(QStringLiteral(" AND ")));
            });
            const int affected = st.exec(params);
            if (affected != 1)
                throwNotOneRow(*d->conn, false, tableName, where, keyParams, affected, st.sql(), r->id);
        }
        // Inserted rows in their order; a run of rows of one shape goes in
        // one statement of several rows, so a bill's lines cost a few round
        // trips instead of one per line.
        struct Insert {
            DsRow* row;
            QByteArray shape;
        };
        std::vector<Insert> inserts;
        for (DsRow* r : changed) {
            if (r->status != UpdateStatus::Inserted)
                continue;
            Insert in{ r, QByteArray(qsizetype(writable.size()) + 1, '0') };
            char* marks = in.shape.data();
            marks[0] = 'I';
            // Null columns are left out so the table's defaults apply.
            for (size_t k = 0; k < writable.size(); ++k) {
                const Column& c = writable[k];
                const bool identityColumn = c.field == identityField;
                const bool written = !identityColumn && !cellIsNull(r->values, c.field);
                if (written)
                    marks[k + 1] = '1';
                if (asWritten && !identityColumn)
                    asWritten = written ? readsBackAsWritten(kept[k].type, kept[k].scale, r->values, c.field) : !kept[k].defaulted;
            }
            inserts.push_back(std::move(in));
        }
        // SQLite's identity is the row number, which the statement just run
        // tells without the extra result RETURNING builds for every row.
        const bool sqlite = d->conn->dialect().isSQLite();
        std::vector<int> fields; // the fields a shape writes, in order
        QByteArray fieldsShape;
        Prepared* last = nullptr; // the one-row statement of lastShape
        QByteArray lastShape;
        for (size_t first = 0; first < inserts.size();) {
            const QByteArray& shape = inserts[first].shape;
            if (shape != fieldsShape) {
                fields.clear();
                for (size_t k = 0; k < writable.size(); ++k)
                    if (shape.at(qsizetype(k) + 1) == '1')
                        fields.push_back(writable[k].field);
                fieldsShape = shape;
            }
            const qsizetype perRow = qsizetype(fields.size());
            // SQLite runs in the process: there is no round trip to save, and
            // one row's statement, prepared once and run again per row, costs
            // less than parsing a statement of hundreds of marks every save.
            // Elsewhere bound values per statement stay under the smallest
            // limit of the back ends (999 on older SQLite).
            const qsizetype batch = sqlite ? 1 : kBatchRows;
            const size_t most = perRow == 0 ? 1 : size_t(std::max<qsizetype>(1, std::min<qsizetype>(batch, kMaxBound / perRow)));
            size_t n = 1;
            while (n < most && first + n < inserts.size() && inserts[first + n].shape == shape)
                ++n;
            Prepared& st = n == 1 && shape == lastShape ? *last : statements.get(shape + '*' + QByteArray::number(qulonglong(n)), [&] {
                QStringList cols, marks;
                for (size_t k = 0; k < writable.size(); ++k) {
                    if (shape.at(qsizetype(k) + 1) == '1') {
                        cols << writable[k].name;
                        marks << QStringLiteral("?");
                    }
                }
                QString sql;
                if (cols.isEmpty()) {
                    sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(tableName);
                } else {
                    const QString tuple = QLatin1Char('(') + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
                    sql = QStringLiteral("INSERT INTO %1 (%2) VALUES %3").arg(tableName, cols.join(QStringLiteral(", ")),
                                                                              QStringList(qsizetype(n), tuple).join(QStringLiteral(", ")));
                }
                if (identityField >= 0 && !sqlite)
                    sql += QStringLiteral(" RETURNING ") + identity;
                return sql;
            });
            if (n == 1) {
                last = &st;
                lastShape = shape;
                st.exec(inserts[first].row->values, fields);
            } else {
                PositionalParams params;
                params.reserve(perRow * qsizetype(n));
                for (size_t k = 0; k < n; ++k)
                    for (int f : fields)
                        params << inserts[first + k].row->values.at(f);
                st.exec(params);
            }
            if (identityField >= 0) {
                // Identities are handed out in the order the rows are
                // written, whatever order RETURNING lists them in.
                std::vector<qint64> ids;
                if (sqlite) {
                    if (const qint64 id = st.insertedId())
                        ids.push_back(id);
                } else {
                    while (st.query().next())
                        ids.push_back(st.query().value(0).toLongLong());
                }
                if (ids.size() != n)
                    throw DbError(QStringLiteral("表“%1”没有返回新记录的编号，保存没有完成。").arg(tableName), st.sql());
                std::sort(ids.begin(), ids.end());
                const FieldDef& idField = *d->fields[size_t(identityField)];
                for (size_t k = 0; k < n; ++k)
                    inserts[first + k].row->values.set(identityField, coerceValue(idField, ids[k]));
            }
            first += n;
        }
    } catch (...) {
        t.rollback();
        restoreSnapshot(*d, *snapshot);
        throw;
    }

    // Written: the cache now matches the table. Should the surrounding
    // transaction roll back, the rows go back to the snapshot.
    mergeRows(*d, changedAt);
    std::weak_ptr<int> alive = d->alive;
    Impl* impl = d.get();
    d->conn->onRollback([alive, impl, snapshot] {
        if (!alive.expired())
            restoreSnapshot(*impl, *snapshot);
    });
    try {
        t.commit();
    } catch (...) {
        restoreSnapshot(*d, *snapshot);
        throw;
    }
    d->notifyReset();
    return asWritten;
}

void Dataset::requireRowsAsRead(const QString& table, const QString& column, const QVariant& value, const QStringList& only)
{
    d->requireActive();
    if (!d->conn)
        throw DbError(QStringLiteral("数据集没有数据库连接，不能保存"));
    const TableDef* def = SchemaRegistry::instance().table(table);
    const QString identity = def ? def->identityColumn() : QString();
    QStringList keyNames = def ? def->primaryKey : QStringList();
    if (keyNames.isEmpty() && !identity.isEmpty())
        keyNames << identity;
    if (!def || keyNames.isEmpty() || !safeName(def->name) || !safeName(column))
        throw DbError(QStringLiteral("表“%1”没有可用来定位记录的字段").arg(table));
    // Rows not fetched yet are read now: they hold what the table holds.
    if (canFetchMore())
        fetchAll();
    auto known = d->tableColumns.find(ciKey(def->name));
    if (known == d->tableColumns.end()) {
        const QStringList dbColumns = d->conn->columnsOf(def->name);
        known = d->tableColumns.insert(ciKey(def->name), QSet<QString>(dbColumns.begin(), dbColumns.end()));
    }
    // The keys first, then every other column the dataset read of the table.
    std::vector<Column> columns;
    for (const QString& k : keyNames) {
        const int fi = fieldIndex(k);
        if (fi < 0)
            throw DbError(QStringLiteral("关键字段“%1”不是表“%2”和数据集共有的字段").arg(k, def->name));
        columns.push_back({ fi, d->fields[size_t(fi)]->name });
    }
    const size_t keyCount = columns.size();
    QSet<QString> compared;
    for (const QString& name : only)
        compared.insert(ciKey(name));
    for (size_t i = 0; i < d->fields.size(); ++i) {
        const FieldDef& f = *d->fields[i];
        if (f.kind != FieldKind::Data || !f.inUpdate || !known->contains(ciKey(f.name)) || !safeName(f.name)
            || (!only.isEmpty() && !compared.contains(ciKey(f.name)))
            || std::any_of(columns.begin(), columns.begin() + long(keyCount), [&](const Column& k) { return k.field == int(i); }))
            continue;
        columns.push_back({ int(i), f.name });
    }
    std::vector<StoredColumn> kept;
    kept.reserve(columns.size());
    QStringList names;
    for (const Column& c : columns) {
        kept.push_back(storedColumn(def, c, *d->fields[size_t(c.field)]));
        names << c.name;
    }
    auto keyOf = [&](auto&& valueAt) {
        QStringList key;
        for (size_t k = 0; k < keyCount; ++k)
            key << valueAt(k).toString();
        return key.join(QChar(0x1f));
    };
    // The rows as this dataset read them; rows it inserted are not stored yet.
    std::map<QString, const DsRow*> read;
    for (const auto& r : d->rows)
        if (r->status != UpdateStatus::Inserted)
            read.emplace(keyOf([&](size_t k) { return r->old.value(columns[k].field); }), r.get());
    Statement st(*d->conn, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(names.join(QStringLiteral(", ")), def->name, column));
    st.exec({ value });
    QSqlQuery& q = st.query();
    size_t found = 0;
    auto stale = [&](bool gone) {
        throw StaleRowError(gone ? QStringLiteral("单据的明细已被其他工作站删除，您的修改没有保存。请刷新后重新修改！")
                                 : QStringLiteral("单据的明细已被其他工作站修改，您的修改没有保存。请刷新后重新修改！"),
                            st.sql(), gone);
    };
    std::vector<QVariant> values(columns.size());
    while (q.next()) {
        for (size_t k = 0; k < columns.size(); ++k)
            values[k] = coerceValue(*d->fields[size_t(columns[k].field)], q.value(int(k)));
        const auto at = read.find(keyOf([&](size_t k) { return values[k]; }));
        if (at == read.end())
            stale(false);   // added since
        ++found;
        for (size_t k = keyCount; k < columns.size(); ++k)
            if (!storedValueHolds(kept[k], at->second->old.value(columns[k].field), values[k]))
                stale(false);
    }
    if (found != read.size())
        stale(true);
}

QVariantList Dataset::deletedValues(const QString& field) const
{
    QVariantList values;
    const int fi = fieldIndex(field);
    for (const Impl::Changed& c : d->changedRows())
        if (c.row->status == UpdateStatus::Deleted && fi >= 0)
            values << c.row->old.value(fi);
    return values;
}

QList<Bookmark> Dataset::deletedBookmarks() const
{
    QList<Bookmark> out;
    for (const Impl::Changed& c : d->changedRows())
        if (c.row->status == UpdateStatus::Deleted)
            out << c.row->id;
    return out;
}

QList<QVariantList> Dataset::valuesAsReadOfChangedRows(const QStringList& fields) const
{
    std::vector<int> at;
    at.reserve(size_t(fields.size()));
    for (const QString& f : fields)
        at.push_back(fieldIndex(f));
    QList<QVariantList> out;
    for (const Impl::Changed& c : d->changedRows()) {
        const DsRow* r = c.row;
        if (r->status != UpdateStatus::Modified && r->status != UpdateStatus::Deleted)
            continue;
        QVariantList values;
        values.reserve(qsizetype(at.size()));
        for (int i : at)
            values << (i >= 0 && i < r->old.size() ? r->old[i] : QVariant());
        out << values;
    }
    return out;
}

QList<Bookmark> Dataset::changedRowBookmarks() const
{
    QList<Bookmark> out;
    for (const Impl::Changed& c : d->changedRows())
        if (c.row->status == UpdateStatus::Modified || c.row->status == UpdateStatus::Deleted)
            out << c.row->id;
    return out;
}

QList<QVariantList> Dataset::valuesGiven(const QStringList& fields) const
{
    QList<QVariantList> out;
    const int fi = fields.isEmpty() ? -1 : fieldIndex(fields.first());
    if (fi < 0 || !d->active)
        return out;
    std::vector<int> at;
    at.reserve(size_t(fields.size()));
    for (const QString& f : fields)
        at.push_back(fieldIndex(f));
    auto given = [fi](const DsRow& r) {
        if (r.status == UpdateStatus::Deleted || fi >= r.values.size())
            return false;
        return r.status == UpdateStatus::Inserted || fi >= r.old.size() || !sameValue(r.values[fi], r.old[fi]);
    };
    auto add = [&](const DsRow& r) {
        QVariantList values;
        values.reserve(qsizetype(at.size()));
        for (int i : at)
            values << r.values.value(i);
        out << values;
    };
    const DsRow* editing = d->state == DatasetState::Edit || d->state == DatasetState::Insert ? d->current() : nullptr;
    for (const Impl::Changed& c : d->changedRows())
        if (c.row != editing && given(*c.row))
            add(*c.row);
    if (editing && given(*editing))
        add(*editing);
    return out;
}

void Dataset::cancelUpdates()
{
    if (!d->active)
        return;
    cancel();
    const qint64 oldId = bookmark();
    for (size_t i = d->rows.size(); i-- > 0;) {
        DsRow& r = *d->rows[i];
        if (r.status == UpdateStatus::Inserted) {
            d->rows.erase(d->rows.begin() + long(i));
        } else if (r.status != UpdateStatus::Unmodified) {
            r.values = r.old;
            r.status = UpdateStatus::Unmodified;
        }
    }
    d->recalcAll();
    d->rebuildView(oldId);
    d->reshaped(oldId);
}

bool Dataset::revertRow(Bookmark row, const QVariantMap& stored)
{
    if (!d->active || row < 0)
        return false;
    const DsRow* editing = d->state == DatasetState::Edit || d->state == DatasetState::Insert ? d->current() : nullptr;
    if (editing && editing->id == row)
        cancel();
    const auto at = std::find_if(d->rows.begin(), d->rows.end(), [row](const auto& r) { return r->id == row; });
    if (at == d->rows.end() || (*at)->status == UpdateStatus::Unmodified)
        return false;
    const qint64 oldId = bookmark();
    qint64 keep = oldId;
    if ((*at)->status == UpdateStatus::Inserted) {
        d->rows.erase(at);
    } else {
        DsRow& r = **at;
        if (r.status == UpdateStatus::Deleted)
            keep = r.id;
        for (auto v = stored.constBegin(); v != stored.constEnd(); ++v) {
            const int fi = fieldIndex(v.key());
            if (fi >= 0 && fi < r.old.size())
                r.old.set(fi, coerceValue(*d->fields[size_t(fi)], v.value()));
        }
        r.values = r.old;
        r.status = UpdateStatus::Unmodified;
        d->recalc(&r);
    }
    d->rebuildView(keep);
    d->reshaped(oldId);
    return true;
}

bool Dataset::dropRow(Bookmark row)
{
    if (!d->active || row < 0)
        return false;
    const DsRow* editing = d->state == DatasetState::Edit || d->state == DatasetState::Insert ? d->current() : nullptr;
    if (editing && editing->id == row)
        cancel();
    const auto at = std::find_if(d->rows.begin(), d->rows.end(), [row](const auto& r) { return r->id == row; });
    if (at == d->rows.end())
        return false;
    const qint64 oldId = bookmark();
    // The cursor on it moves to the row after it (or before, at the end).
    qint64 keep = oldId;
    if (oldId == row && d->cur >= 0) {
        const size_t cur = size_t(d->cur);
        keep = cur + 1 < d->view.size() ? d->view[cur + 1]->id : cur > 0 ? d->view[cur - 1]->id : -1;
    }
    d->rows.erase(at);
    d->rebuildView(keep);
    d->reshaped(oldId);
    return true;
}

void Dataset::mergeChangeLog()
{
    if (!d->active)
        return;
    d->checkBrowseMode();
    const qint64 oldId = bookmark();
    mergeRows(*d, d->changedRows());
    d->rebuildView(oldId);
    d->notifyReset();
}

bool Dataset::hasPendingUpdates() const { return pendingUpdateCount() > 0; }

int Dataset::pendingUpdateCount() const
{
    int n = int(d->changedRows().size());
    // The row being edited counts once it has changes not yet posted.
    if (d->state == DatasetState::Edit && d->modifiedFlag && d->current() && d->current()->status == UpdateStatus::Unmodified)
        ++n;
    // A blank row nobody typed into is dropped, not written.
    if (d->state == DatasetState::Insert && !d->modifiedFlag)
        --n;
    return n;
}

} // namespace db
