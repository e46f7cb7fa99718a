// Dataset: fields, opening, cursor, editing and events. Cached updates are in
// DatasetUpdates.cpp, filter and sort in DatasetFilter.cpp, display texts and
// files in DatasetIO.cpp.
#include "db/DatasetImpl.h"
#include "db/KeptQuery.h"
#include "db/NumberList.h"
#include "db/Schema.h"
#include "db/SchemaColumns.h"
#include "db/SqliteStatement.h"

#include <QSqlField>
#include <QSqlRecord>
#include <algorithm>
#include <cmath>
#include <ctime>
#include <optional>
#include <string>

namespace db {

QString ciKey(const QString& s)
{
    // Names are nearly always plain ASCII without spaces around them: those
    // are lowered in one pass, and an already lower-case name is shared.
    const qsizetype n = s.size();
    const QChar* p = s.constData();
    if (n == 0 || p[0].unicode() <= ' ' || p[n - 1].unicode() <= ' ')
        return s.trimmed().toLower();
    qsizetype upper = -1;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = p[i].unicode();
        if (u >= 0x80)
            return s.trimmed().toLower();
        if (upper < 0 && u >= 'A' && u <= 'Z')
            upper = i;
    }
    if (upper < 0)
        return s;
    QString out = s;
    QChar* o = out.data();
    for (qsizetype i = upper; i < n; ++i)
        if (o[i].unicode() >= 'A' && o[i].unicode() <= 'Z')
            o[i] = QChar(char16_t(o[i].unicode() + ('a' - 'A')));
    return out;
}

namespace {

// What the SQL text tells about its names: the spelling of every identifier
// (so "totalqty" from PostgreSQL is reported as the "TotalQty" the author
// wrote), the named parameters and the first table after FROM.
struct SqlScan {
    QHash<QString, QString> spelling;
    QStringList params;
    QString fromTable;
    // Words and commas outside parentheses, upper-cased, with their place
    // (what decides whether the statement can be read in pages).
    struct Word {
        QString word;
        int at;
    };
    std::vector<Word> top;
};

bool identStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool identPart(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

SqlScan scanSql(const QString& s)
{
    SqlScan out;
    int depth = 0;
    bool afterFrom = false;
    auto noteIdent = [&](const QString& word) {
        const QString key = word.toLower();
        auto it = out.spelling.find(key);
        // Prefer a spelling with capitals: "listno" in one place and "ListNO"
        // in another means the author's spelling is "ListNO".
        if (it == out.spelling.end())
            out.spelling.insert(key, word);
        else if (it.value() == key && word != key)
            it.value() = word;
    };
    const int n = s.size();
    int i = 0;
    while (i < n) {
        const QChar c = s.at(i);
        if (c == QLatin1Char('-') && i + 1 < n && s.at(i + 1) == QLatin1Char('-')) {
            while (i < n && s.at(i) != QLatin1Char('\n'))
                ++i;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < n && s.at(i + 1) == QLatin1Char('*')) {
            const int end = s.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            continue;
        }
        if (c == QLatin1Char('\'')) {
            ++i;
            while (i < n) {
                if (s.at(i) == QLatin1Char('\'')) {
                    if (i + 1 < n && s.at(i + 1) == QLatin1Char('\'')) {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            ++i;
            afterFrom = false;
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('"') ? QLatin1Char('"') : QLatin1Char(']');
            const int end = s.indexOf(close, i + 1);
            const QString word = s.mid(i + 1, (end < 0 ? n : end) - i - 1);
            noteIdent(word);
            if (afterFrom && depth == 0 && out.fromTable.isEmpty())
                out.fromTable = word;
            afterFrom = false;
            i = end < 0 ? n : end + 1;
            continue;
        }
        if (c == QLatin1Char(':')) {
            const bool cast = (i > 0 && s.at(i - 1) == QLatin1Char(':')) || (i + 1 < n && s.at(i + 1) == QLatin1Char(':'));
            if (!cast && i + 1 < n && identStart(s.at(i + 1))) {
                int j = i + 1;
                while (j < n && identPart(s.at(j)))
                    ++j;
                const QString p = s.mid(i + 1, j - i - 1);
                if (!out.params.contains(p))
                    out.params << p;
                i = j;
                continue;
            }
            ++i;
            continue;
        }
        if (c.isDigit()) {
            while (i < n && (identPart(s.at(i)) || s.at(i) == QLatin1Char('.')))
                ++i;
            continue;
        }
        if (identStart(c)) {
            int j = i;
            while (j < n && identPart(s.at(j)))
                ++j;
            QString word = s.mid(i, j - i);
            if (afterFrom && depth == 0 && out.fromTable.isEmpty()) {
                // schema.table: keep the table part
                int k = j;
                while (k + 1 < n && s.at(k) == QLatin1Char('.') && identStart(s.at(k + 1))) {
                    int m = k + 1;
                    while (m < n && identPart(s.at(m)))
                        ++m;
                    word = s.mid(k + 1, m - k - 1);
                    k = m;
                }
                out.fromTable = word;
                afterFrom = false;
            } else if (word.compare(QLatin1String("FROM"), Qt::CaseInsensitive) == 0 && depth == 0) {
                afterFrom = true;
            } else {
                afterFrom = false;
            }
            noteIdent(word);
            if (depth == 0)
                out.top.push_back({ word.toUpper(), i });
            i = j;
            continue;
        }
        if (depth == 0 && (c == QLatin1Char(',') || c == QLatin1Char(';')))
            out.top.push_back({ QString(c), i });
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        if (!c.isSpace())
            afterFrom = false;
        ++i;
    }
    return out;
}

// The scan of a statement text, kept: a window opens the same few texts
// again and again, and the scan depends on nothing but the text. Kept per
// thread: connections used from two threads at once (two workstations in
// one process) must not change one table under each other.
std::shared_ptr<const SqlScan> keptScan(const QString& text)
{
    thread_local QHash<QString, std::shared_ptr<const SqlScan>> kept;
    auto it = kept.constFind(text);
    if (it != kept.cend())
        return it.value();
    if (kept.size() >= 64)
        kept.clear();
    auto scan = std::make_shared<const SqlScan>(scanSql(text));
    kept.insert(text, scan);
    return scan;
}

// The statement in a total order for reading in pages, and the key columns
// added to its order; nullopt when it cannot be read in pages (see
// Dataset::setPageSize).
struct PagedStatement {
    QString text;
    QStringList key;
};

std::optional<PagedStatement> pagedStatement(const QString& text, const SqlScan& scan, bool sqlite)
{
    const auto& w = scan.top;
    if (w.empty() || w.front().word != QLatin1String("SELECT"))
        return std::nullopt;
    const TableDef* t = scan.fromTable.isEmpty() ? nullptr : SchemaRegistry::instance().table(scan.fromTable);
    if (!t || t->primaryKey.isEmpty())
        return std::nullopt;
    static const QStringList refused{ QStringLiteral("UNION"), QStringLiteral("INTERSECT"), QStringLiteral("EXCEPT"),
                                      QStringLiteral("JOIN"), QStringLiteral("GROUP"), QStringLiteral("HAVING"),
                                      QStringLiteral("LIMIT"), QStringLiteral("OFFSET"), QStringLiteral("FETCH"),
                                      QStringLiteral("FOR"), QStringLiteral("DISTINCT"), QStringLiteral("TOP"),
                                      QStringLiteral("WINDOW"), QStringLiteral(";") };
    int orderAt = -1;
    size_t orderWord = 0;
    bool inFrom = false;
    for (size_t k = 0; k < w.size(); ++k) {
        const QString& x = w[k].word;
        if (refused.contains(x))
            return std::nullopt;
        if (x == QLatin1String("FROM"))
            inFrom = true;
        else if (x == QLatin1String("WHERE") || x == QLatin1String("ORDER"))
            inFrom = false;
        else if (inFrom && x == QLatin1String(","))
            return std::nullopt;   // a second table
        if (x == QLatin1String("ORDER") && k + 1 < w.size() && w[k + 1].word == QLatin1String("BY")) {
            orderAt = w[k].at;
            orderWord = k + 2;
        }
    }
    if (orderAt < 0)
        return std::nullopt;
    QSet<QString> ordered;
    for (size_t k = orderWord; k < w.size(); ++k)
        ordered.insert(w[k].word);
    PagedStatement out;
    out.text = text.trimmed();
    out.key = t->primaryKey;
    QStringList unordered;
    for (const QString& col : t->primaryKey)
        if (!ordered.contains(col.toUpper()))
            unordered << col;
    // Ties of the order are broken by the key; on SQLite by the row id
    // instead, which every index holds after its columns, so an index on the
    // ordered columns still gives the rows in order without a sort of them.
    if (sqlite && !unordered.isEmpty())
        unordered = QStringList{ QStringLiteral("rowid") };
    for (const QString& col : std::as_const(unordered))
        out.text += QStringLiteral("\n, ") + col;   // on its own line: the text may end in a comment
    return out;
}

// The page clause: limit rows (< 0: all the rest) after the first offset.
QString pageClause(const Dialect& dialect, int limit, int offset)
{
    if (limit >= 0)
        return QStringLiteral("\nLIMIT %1 OFFSET %2").arg(limit).arg(offset);
    return dialect.isSQLite() ? QStringLiteral("\nLIMIT -1 OFFSET %1").arg(offset) : QStringLiteral("\nOFFSET %1").arg(offset);
}

QString rowKey(const RowValues& values, const std::vector<int>& keyFields)
{
    QString k;
    for (int fi : keyFields) {
        k += values[fi].toString();
        k += QChar(0x1f);
    }
    return k;
}

FieldType fromColType(ColType t)
{
    switch (t) {
    case ColType::Text: return FieldType::String;
    case ColType::Memo: return FieldType::Memo;
    case ColType::Int:
    case ColType::BigInt: return FieldType::Integer;
    case ColType::Float:
    case ColType::Real:
    case ColType::Numeric: return FieldType::Float;
    case ColType::Bool: return FieldType::Bool;
    case ColType::DateTime: return FieldType::DateTime;
    case ColType::Blob: return FieldType::Blob;
    }
    return FieldType::String;
}

FieldType fromMetaType(int id)
{
    switch (id) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return FieldType::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return FieldType::Float;
    case QMetaType::Bool:
        return FieldType::Bool;
    case QMetaType::QDateTime:
    case QMetaType::QDate:
    case QMetaType::QTime:
        return FieldType::DateTime;
    case QMetaType::QByteArray:
        return FieldType::Blob;
    default:
        return FieldType::String;
    }
}

// The registry's word on a result column: the FROM table's column, else the
// column of that name in every table that has one, when they agree on the type.
const ColumnDef* registryColumn(const QString& fromTable, const QString& column, bool* fromMain)
{
    *fromMain = false;
    const std::vector<DeclaredColumn>& declared = declaredColumns(column);
    if (declared.empty())
        return nullptr;
    if (!fromTable.isEmpty()) {
        if (const TableDef* t = SchemaRegistry::instance().table(fromTable)) {
            for (const DeclaredColumn& d : declared) {
                if (d.table == t) {
                    *fromMain = true;
                    return d.column;
                }
            }
        }
    }
    const ColumnDef* found = declared.front().column;
    for (const DeclaredColumn& d : declared)
        if (fromColType(found->type) != fromColType(d.column->type))
            return nullptr;
    return found;
}

// What a result column makes of its field, before the dataset's declared
// fields and remembered display settings have their say.
struct ResultColumn {
    QString reportedKey;   // ciKey of the name the driver reports
    QString name;          // the field's spelling
    QString nameKey;       // ciKey(name)
    FieldType type = FieldType::String;
    int size = 0;
    bool readOnly = false;
    bool required = false;
    bool inferType = false;   // SQLite reports no type: the values decide
};

// The type of a result column's field named name: the registry's, else the
// driver's.
void describeColumn(ResultColumn& c, const QString& fromTable, const QSqlField& sf, bool sqlite)
{
    c.type = FieldType::String;
    c.size = 0;
    c.readOnly = false;
    c.required = false;
    c.inferType = false;
    bool fromMain = false;
    if (const ColumnDef* col = registryColumn(fromTable, c.name, &fromMain)) {
        c.type = fromColType(col->type);
        if (col->type == ColType::Text)
            c.size = col->width;
        if (fromMain) {
            c.readOnly = col->identity;
            c.required = col->notNull && !col->identity && !col->defaultValue.isValid() && col->defaultSql.isEmpty();
        }
    } else {
        c.type = fromMetaType(sf.metaType().id());
        if (c.type == FieldType::String && sf.length() > 0)
            c.size = sf.length();
        // SQLite reports no types for expressions and unknown declarations;
        // what its driver reports then is the type of the first row's value,
        // and a whole number there (a sum that starts at 0) must not make
        // the later 11.25 an 11: every value has its say.
        c.inferType = sqlite && (c.type == FieldType::String || c.type == FieldType::Integer);
    }
}

// The result columns of a statement, kept per text: a window opened again
// reads the same text into the same columns. What they were worked out from
// is checked at every use - the columns and types the driver reports (another
// workstation may have added a column), the registry and the back end - and
// they are worked out again when any of it changed.
const std::vector<ResultColumn>& resultColumns(const QString& text, const SqlScan& scan, const QSqlRecord& rec, bool sqlite)
{
    struct Shape {
        quint64 registry = 0;
        bool sqlite = false;
        QSqlRecord rec;
        std::vector<ResultColumn> columns;
    };
    // Per thread, as the scans above: the columns handed out are read after
    // the table is left.
    thread_local QHash<QString, Shape> kept;
    const quint64 registry = registryChanges();
    auto it = kept.find(text);
    if (it != kept.end() && it->registry == registry && it->sqlite == sqlite && it->rec == rec)
        return it->columns;
    if (it == kept.end()) {
        if (kept.size() >= 64)
            kept.clear();
        it = kept.insert(text, Shape());
    }
    Shape& shape = it.value();
    shape.registry = registry;
    shape.sqlite = sqlite;
    shape.rec = rec;
    shape.columns.clear();
    const int ncol = rec.count();
    shape.columns.reserve(size_t(ncol));
    for (int i = 0; i < ncol; ++i) {
        const QSqlField sf = rec.field(i);
        ResultColumn c;
        const QString reported = sf.name();
        c.reportedKey = ciKey(reported);
        c.name = scan.spelling.value(c.reportedKey);
        if (c.name.isEmpty())
            c.name = SchemaRegistry::instance().canonicalName(reported);
        if (c.name.isEmpty())
            c.name = reported;
        c.nameKey = ciKey(c.name);
        describeColumn(c, scan.fromTable, sf, sqlite);
        shape.columns.push_back(std::move(c));
    }
    return shape.columns;
}

bool isNumberType(int id)
{
    switch (id) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

// Lenient conversion for values read from the database or a file: a value
// that does not fit the field's type is kept as it came.
QVariant coerceLenient(const FieldDef& f, const QVariant& v)
{
    try {
        return coerceValue(f, v);
    } catch (const DbError&) {
        return v;
    }
}

// A value read from the database: converted to the field's type once, as it
// is stored.
QVariant readValue(const FieldDef& f, const QVariant& v)
{
    return coerceLenient(f, v);
}

bool isoStampParts(const QChar* c, qsizetype n, qint64& julianDay, int& msecsOfDay);

// Adds the cell of a value read from the database to the row being built:
// the cell builder.add(readValue(f, v)) makes, without a converted QVariant
// (nor, for dates read as text, a local-time QDateTime) for the pairs of
// field and value types the drivers hand out for every row.
void addRead(RowValues::Builder& builder, const FieldDef& f, const QVariant& v)
{
    // The null flag and the type straight from the variant: isNull() and
    // metaType() are calls, and this runs for every value read.
    const QVariant::Private& p = v.data_ptr();
    if (p.is_null || !p.packedType) {
        builder.addNull();
        return;
    }
    const int id = p.typeId();
    switch (f.type) {
    case FieldType::String:
    case FieldType::Memo:
        if (id == QMetaType::QString) {
            const QString& s = *static_cast<const QString*>(v.constData());
            if (!s.isNull()) {
                builder.addText(s);
                return;
            }
        }
        break;
    case FieldType::Integer:
        if (id == QMetaType::Int) {
            builder.addInt(*static_cast<const int*>(v.constData()));
            return;
        }
        if (id == QMetaType::LongLong) {
            const qlonglong n = *static_cast<const qlonglong*>(v.constData());
            if (n >= INT_MIN && n <= INT_MAX) {
                builder.addInt(int(n));
                return;
            }
        }
        break;
    case FieldType::Float:
        if (id == QMetaType::Double) {
            builder.addDouble(*static_cast<const double*>(v.constData()));
            return;
        }
        break;
    case FieldType::DateTime:
        if (id == QMetaType::QString) {
            // The stored day and time read back as the same local date-time
            // the general parser makes.
            const QString& t = *static_cast<const QString*>(v.constData());
            qint64 day;
            int msecs;
            if (isoStampParts(t.constData(), t.size(), day, msecs)) {
                builder.addLocalStamp(day, msecs);
                return;
            }
        } else if (id == QMetaType::QDateTime) {
            if (static_cast<const QDateTime*>(v.constData())->isValid())
                builder.add(v);
            else
                builder.addNull();
            return;
        }
        break;
    default:
        break;
    }
    builder.add(readValue(f, v));
}

// The UTF-16 of n bytes of plainly valid UTF-8: what SQLite makes of them
// too. False for anything SQLite might convert otherwise (malformed or
// overlong sequences, surrogates, code points beyond U+10FFFF, and U+FFFE
// and U+FFFF, which it replaces).
bool decodeUtf8(const char* bytes, qsizetype n, std::u16string& out)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    out.clear();
    qsizetype i = 0;
    while (i < n) {
        char32_t c = p[i];
        if (c < 0x80) {
            out.push_back(char16_t(c));
            ++i;
            continue;
        }
        int extra;
        char32_t least;
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            c &= 0x1F;
            least = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            c &= 0x0F;
            least = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            c &= 0x07;
            least = 0x10000;
        } else {
            return false;
        }
        if (n - i <= extra)
            return false;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char b = p[i + k];
            if ((b & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (b & 0x3F);
        }
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF)
            return false;
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(char16_t(0xD800 + (c >> 10)));
            out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(char16_t(c));
        }
        i += extra + 1;
    }
    return true;
}

// The cell addRead makes of the value Qt SQL gives for column col of st's
// row, taken from SQLite's row itself for the pairs of field and cell types
// every read meets (ASCII text needs no UTF-16 copy to be packed); the rest
// goes through the value as Qt SQL gives it.
void addNative(RowValues::Builder& builder, const FieldDef& f, const SqliteStatement& st, int col)
{
    switch (st.cellType(col)) {
    case SqliteStatement::Cell::Null:
        builder.addNull();
        return;
    case SqliteStatement::Cell::Integer:
        if (f.type == FieldType::Integer) {
            const qint64 n = st.integer(col);
            if (n >= INT_MIN && n <= INT_MAX) {
                builder.addInt(int(n));
                return;
            }
        } else if (f.type == FieldType::Bool) {   // flags: 0/1
            builder.addInt(st.integer(col) != 0 ? 1 : 0);
            return;
        } else if (f.type == FieldType::Float) {
            builder.addDouble(double(st.integer(col)));
            return;
        }
        break;
    case SqliteStatement::Cell::Float:
        if (f.type == FieldType::Float) {
            builder.addDouble(st.real(col));
            return;
        }
        break;
    case SqliteStatement::Cell::Text:
        if (f.type == FieldType::String || f.type == FieldType::Memo || f.type == FieldType::DateTime) {
            qsizetype n = 0;
            const char* p = st.utf8(col, &n);
            if (!p)
                break;
            unsigned char all = 0;
            for (qsizetype i = 0; i < n; ++i)
                all |= static_cast<unsigned char>(p[i]);
            if (all >= 0x80) {
                if (f.type == FieldType::DateTime)
                    break;
                // Other text as the UTF-16 Qt SQL would make its QString of.
                thread_local std::u16string decoded;
                if (st.utf8Database() && decodeUtf8(p, n, decoded)) {
                    builder.addUtf16(decoded.data(), qsizetype(decoded.size()));
                    return;
                }
                const char16_t* wide = st.utf16(col, &n);
                if (!wide)
                    break;
                builder.addUtf16(wide, n);
                return;
            }
            if (f.type != FieldType::DateTime) {
                builder.addAscii(p, n);
                return;
            }
            QChar wide[40];
            if (n > qsizetype(std::size(wide)))
                break;
            for (qsizetype i = 0; i < n; ++i)
                wide[i] = QLatin1Char(p[i]);
            qint64 day;
            int msecs;
            if (isoStampParts(wide, n, day, msecs)) {
                builder.addLocalStamp(day, msecs);
                return;
            }
        }
        break;
    case SqliteStatement::Cell::Blob:
        break;
    }
    addRead(builder, f, st.value(col));
}

// One run of a statement's rows: through SQLite's own interface where it
// can be used (KeptRead), else through Qt SQL (KeptQuery). Either way the
// rows, the record and every cell are the same.
class RowSource {
public:
    RowSource(Connection& c, const QString& sql, const Params& bound) : m_native(c, sql, bound), m_st(m_native.statement())
    {
        if (!m_st)
            m_qt.emplace(c, sql, bound);
    }
    QSqlRecord record() { return m_st ? m_st->record() : m_qt->query().record(); }
    bool next() { return m_st ? m_st->next() : m_qt->query().next(); }
    // The cell addRead makes of column col for field f.
    void add(RowValues::Builder& builder, const FieldDef& f, int col)
    {
        if (m_st)
            addNative(builder, f, *m_st, col);
        else
            addRead(builder, f, m_qt->query().value(col));
    }
    // The column's value as it comes (types the values decide).
    void addAsIs(RowValues::Builder& builder, int col) { builder.add(m_st ? m_st->value(col) : m_qt->query().value(col)); }

private:
    KeptRead m_native;
    SqliteStatement* m_st;
    std::optional<KeptQuery> m_qt;
};

// Restores a member on leaving a scope (handlers may throw).
template <typename T>
struct Restore {
    T& ref;
    T saved;
    Restore(T& r, T value) : ref(r), saved(r) { ref = value; }
    ~Restore() { ref = saved; }
};

} // namespace

// ---- conversions -------------------------------------------------------------

namespace {

// The glibc time zone code reads /etc/localtime again on every local-time
// conversion while TZ is unset; naming that same file once stops it.
void pinLocalZone()
{
    static const bool pinned = [] {
        if (!qEnvironmentVariableIsSet("TZ")) {
            qputenv("TZ", ":/etc/localtime");
            tzset();
        }
        return true;
    }();
    Q_UNUSED(pinned);
}

// "yyyy-MM-dd", "yyyy-MM-dd hh:mm:ss" or with "T" and ".zzz": what both
// databases hand out, read without the general parser, as the day of the
// Gregorian calendar QDate counts and the milliseconds of the day QTime does.
// False for text that is no such date or time, and for a date QDate does not
// have (year 0, February 30th).
bool isoStampParts(const QChar* c, qsizetype n, qint64& julianDay, int& msecsOfDay)
{
    if (n != 10 && (n < 19 || n > 29))
        return false;
    auto num = [&](int at, int len, int& out) {
        out = 0;
        for (int i = at; i < at + len; ++i) {
            const unsigned digit = unsigned(c[i].unicode()) - '0';
            if (digit > 9)
                return false;
            out = out * 10 + int(digit);
        }
        return true;
    };
    int y, mo, d, h = 0, mi = 0, sec = 0, ms = 0;
    if (!num(0, 4, y) || c[4] != QLatin1Char('-') || !num(5, 2, mo) || c[7] != QLatin1Char('-') || !num(8, 2, d))
        return false;
    if (n > 10) {
        if ((c[10] != QLatin1Char(' ') && c[10] != QLatin1Char('T')) || !num(11, 2, h) || c[13] != QLatin1Char(':')
            || !num(14, 2, mi) || c[16] != QLatin1Char(':') || !num(17, 2, sec))
            return false;
        if (n > 19) {
            if (c[19] != QLatin1Char('.') || n == 20)
                return false;
            int frac = 0;
            if (!num(20, int(n - 20), frac))
                return false;
            for (qsizetype k = n - 20; k < 3; ++k)
                frac *= 10;
            for (qsizetype k = n - 20; k > 3; --k)
                frac /= 10;
            ms = frac;
        }
    }
    static constexpr int monthDays[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (y == 0 || mo < 1 || mo > 12 || d < 1 || d > monthDays[mo - 1] + (mo == 2 && leap ? 1 : 0) || h > 23 || mi > 59
        || sec > 59)
        return false;
    // Days since the Julian epoch of a Gregorian date (years from 1 on).
    const int a = mo < 3 ? 1 : 0;
    const qint64 yy = qint64(y) + 4800 - a;
    const int mm = mo + 12 * a - 3;
    julianDay = d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
    msecsOfDay = ((h * 60 + mi) * 60 + sec) * 1000 + ms;
    return true;
}

bool parseIsoParts(const QString& t, QDate& date, QTime& time)
{
    qint64 day;
    int msecs;
    if (!isoStampParts(t.constData(), t.size(), day, msecs))
        return false;
    date = QDate::fromJulianDay(day);
    time = QTime::fromMSecsSinceStartOfDay(msecs);
    return true;
}

QDateTime parseIsoStamp(const QString& t)
{
    QDate date;
    QTime time;
    if (!parseIsoParts(t, date, time))
        return {};
    pinLocalZone();
    return QDateTime(date, time);
}

} // namespace

QDateTime parseDateTime(const QString& text)
{
    QDateTime fast = parseIsoStamp(text);
    if (fast.isValid())
        return fast;
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (dt.isValid())
        return dt;
    static const char* formats[] = { "yyyy-M-d h:m:s", "yyyy-M-d h:m:s.zzz", "yyyy-M-d h:m", "yyyy-M-d",
                                     "yyyy/M/d h:m:s", "yyyy/M/d h:m", "yyyy/M/d", "yyyy-M-dTh:m:s" };
    for (const char* f : formats) {
        dt = QDateTime::fromString(t, QLatin1String(f));
        if (dt.isValid())
            return dt;
    }
    return {};
}

QVariant coerceValue(const FieldDef& f, const QVariant& v)
{
    if (isNullValue(v))
        return {};
    const int id = v.metaType().id();
    auto bad = [&](const QString& what) {
        return DbError(QStringLiteral("“%1”的值“%2”不是有效的%3").arg(f.label(), v.toString(), what));
    };
    auto asInteger = [](qlonglong n) { return (n >= INT_MIN && n <= INT_MAX) ? QVariant(int(n)) : QVariant(n); };
    switch (f.type) {
    case FieldType::String:
    case FieldType::Memo:
        if (id == QMetaType::QString)
            return v;
        if (id == QMetaType::QDateTime)
            return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        if (id == QMetaType::Double || id == QMetaType::Float)
            return QString::number(v.toDouble(), 'g', 15);
        if (id == QMetaType::QByteArray)
            return QString::fromUtf8(v.toByteArray());
        return v.toString();
    case FieldType::Integer: {
        if (id == QMetaType::QString) {
            const QString s = v.toString().trimmed();
            if (s.isEmpty())
                return {};
            bool ok = false;
            const qlonglong n = s.toLongLong(&ok);
            if (ok)
                return asInteger(n);
            double dv = 0;
            if (ParseNumber(s, &dv))
                return asInteger(std::llround(dv));
            throw bad(QStringLiteral("整数"));
        }
        if (id == QMetaType::Double || id == QMetaType::Float) {
            const double dv = v.toDouble();
            if (!std::isfinite(dv))
                throw bad(QStringLiteral("整数"));
            return asInteger(std::llround(dv));
        }
        if (id == QMetaType::Bool)
            return v.toBool() ? 1 : 0;
        bool ok = false;
        const qlonglong n = v.toLongLong(&ok);
        if (!ok)
            throw bad(QStringLiteral("整数"));
        return asInteger(n);
    }
    case FieldType::Float: {
        if (id == QMetaType::QString) {
            const QString s = v.toString().trimmed();
            if (s.isEmpty())
                return {};
            // Text typed or imported: a finite number or nothing.
            double dv = 0;
            if (!ParseNumber(s, &dv))
                throw bad(QStringLiteral("数字"));
            return dv;
        }
        bool ok = false;
        const double dv = v.toDouble(&ok);
        if (!ok)
            throw bad(QStringLiteral("数字"));
        return dv;
    }
    case FieldType::Bool: {
        if (id == QMetaType::QString) {
            const QString s = v.toString().trimmed().toLower();
            if (s.isEmpty())
                return {};
            if (s == QLatin1String("1") || s == QLatin1String("true") || s == QLatin1String("t") || s == QLatin1String("y")
                || s == QLatin1String("yes") || s == QLatin1String("-1"))
                return 1;
            if (s == QLatin1String("0") || s == QLatin1String("false") || s == QLatin1String("f") || s == QLatin1String("n")
                || s == QLatin1String("no"))
                return 0;
            throw bad(QStringLiteral("逻辑值"));
        }
        if (id == QMetaType::Bool)
            return v.toBool() ? 1 : 0;
        bool ok = false;
        const double dv = v.toDouble(&ok);
        if (!ok)
            throw bad(QStringLiteral("逻辑值"));
        return dv != 0 ? 1 : 0;
    }
    case FieldType::DateTime: {
        if (id == QMetaType::QDateTime)
            return v.toDateTime().isValid() ? v : QVariant();
        if (id == QMetaType::QDate)
            return QDateTime(v.toDate(), QTime(0, 0));
        const QString s = v.toString().trimmed();
        if (s.isEmpty())
            return {};
        const QDateTime dt = parseDateTime(s);
        if (!dt.isValid())
            throw bad(QStringLiteral("日期"));
        return dt;
    }
    case FieldType::Blob:
        if (id == QMetaType::QByteArray)
            return v;
        if (id == QMetaType::QString)
            return v.toString().toUtf8();
        return v.toByteArray();
    }
    return v;
}

int compareValues(const QVariant& a, const QVariant& b)
{
    const bool an = isNullValue(a), bn = isNullValue(b);
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    const int ta = a.metaType().id(), tb = b.metaType().id();
    const bool na = isNumberType(ta) || ta == QMetaType::Bool, nb = isNumberType(tb) || tb == QMetaType::Bool;
    if (na || nb) {
        bool ok1 = false, ok2 = false;
        const double x = a.toDouble(&ok1), y = b.toDouble(&ok2);
        if (ok1 && ok2)
            return x < y ? -1 : (x > y ? 1 : 0);
    }
    const bool da = ta == QMetaType::QDateTime || ta == QMetaType::QDate;
    const bool db = tb == QMetaType::QDateTime || tb == QMetaType::QDate;
    if (da || db) {
        auto toDt = [](const QVariant& v) {
            if (v.metaType().id() == QMetaType::QDateTime)
                return v.toDateTime();
            if (v.metaType().id() == QMetaType::QDate)
                return QDateTime(v.toDate(), QTime(0, 0));
            return parseDateTime(v.toString());
        };
        const QDateTime x = toDt(a), y = toDt(b);
        if (x.isValid() && y.isValid())
            return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (ta == QMetaType::QByteArray && tb == QMetaType::QByteArray) {
        const QByteArray x = a.toByteArray(), y = b.toByteArray();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    const int c = a.toString().compare(b.toString());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool sameValue(const QVariant& a, const QVariant& b) { return compareValues(a, b) == 0; }

QString fieldTypeName(FieldType t)
{
    switch (t) {
    case FieldType::String: return QStringLiteral("String");
    case FieldType::Integer: return QStringLiteral("Integer");
    case FieldType::Float: return QStringLiteral("Float");
    case FieldType::Bool: return QStringLiteral("Bool");
    case FieldType::DateTime: return QStringLiteral("DateTime");
    case FieldType::Blob: return QStringLiteral("Blob");
    case FieldType::Memo: return QStringLiteral("Memo");
    }
    return QStringLiteral("String");
}

// ---- Impl helpers --------------------------------------------------------------

void Dataset::Impl::requireActive() const
{
    if (!active)
        throw DbError(QStringLiteral("数据集%1没有打开").arg(name.isEmpty() ? QString() : QStringLiteral("“%1”").arg(name)));
}

void Dataset::Impl::rebuildFieldIndex()
{
    fieldIndexByKey.clear();
    for (size_t i = 0; i < fields.size(); ++i)
        fieldIndexByKey.insert(ciKey(fields[i]->name), int(i));
}

DsRow* Dataset::Impl::newRow()
{
    auto r = std::make_unique<DsRow>();
    r->id = nextId++;
    r->status = UpdateStatus::Inserted;
    r->values = RowValues(int(fields.size()));
    DsRow* p = r.get();
    rows.push_back(std::move(r));
    return p;
}

int Dataset::Impl::storedIndex(const DsRow* r) const
{
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].get() == r)
            return int(i);
    return -1;
}

int Dataset::Impl::visibleIndex(const DsRow* r) const
{
    for (size_t i = 0; i < view.size(); ++i)
        if (view[i] == r)
            return int(i);
    return -1;
}

int Dataset::Impl::visibleIndexOf(qint64 id) const
{
    for (size_t i = 0; i < view.size(); ++i)
        if (view[i]->id == id)
            return int(i);
    return -1;
}

void Dataset::Impl::setState(DatasetState s)
{
    if (state == s)
        return;
    state = s;
    fire(q->onStateChange);
    notifyState();
}

void Dataset::Impl::fireDataChange(const QString& field)
{
    Restore<QString> keep(dataChangeField, field);
    fire(q->onDataChange);
}

void Dataset::Impl::checkBrowseMode()
{
    if (state == DatasetState::Insert && !modifiedFlag)
        q->cancel();
    else if (state == DatasetState::Edit || state == DatasetState::Insert)
        q->post();
}

void Dataset::Impl::scrollTo(int target)
{
    if (target == cur || target < 0 || target >= int(view.size()))
        return;
    fire(q->beforeScroll);
    cur = target;
    bof = eof = false;
    notifyCursor();
    fireDataChange();
    fire(q->afterScroll);
}

bool Dataset::Impl::hasCalcWork() const
{
    if (q->onCalcFields)
        return true;
    for (const auto& f : fields)
        if (f->kind != FieldKind::Data)
            return true;
    return false;
}

void Dataset::Impl::recalc(DsRow* r)
{
    if (!r)
        return;
    for (size_t i = 0; i < fields.size(); ++i) {
        const FieldDef& f = *fields[i];
        if (f.kind == FieldKind::Calculated) {
            r->values.set(int(i), QVariant());
        } else if (f.kind == FieldKind::Lookup) {
            QVariant result;
            Dataset* lk = f.lookupDataset;
            if (lk && lk->active() && lk != q) {
                const QStringList mine = f.keyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
                const QStringList theirs = f.lookupKeyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
                const int resultIdx = lk->fieldIndex(f.lookupResultField);
                if (!mine.isEmpty() && mine.size() == theirs.size() && resultIdx >= 0) {
                    std::vector<int> mi, ti;
                    bool ok = true;
                    for (int k = 0; k < mine.size(); ++k) {
                        mi.push_back(q->fieldIndex(mine[k]));
                        ti.push_back(lk->fieldIndex(theirs[k]));
                        ok = ok && mi.back() >= 0 && ti.back() >= 0;
                    }
                    if (ok) {
                        for (const DsRow* lr : lk->d->view) {
                            bool match = true;
                            for (size_t k = 0; k < mi.size() && match; ++k) {
                                const QVariant& a = r->values[mi[k]];
                                match = !isNullValue(a) && sameValue(a, lr->values[ti[k]]);
                            }
                            if (match) {
                                result = lr->values[resultIdx];
                                break;
                            }
                        }
                    }
                }
            }
            r->values.set(int(i), result);
        }
    }
    if (q->onCalcFields) {
        Restore<DsRow*> row(ctxRow, r);
        Restore<bool> calc(inCalc, true);
        q->onCalcFields(*q);
    }
}

void Dataset::Impl::recalcAll()
{
    if (!hasCalcWork())
        return;
    for (auto& r : rows)
        if (r->status != UpdateStatus::Deleted)
            recalc(r.get());
}

void Dataset::Impl::rebuildView(qint64 keepId)
{
    // A filter or sort needs every row.
    if (pager && ((filtered && (filterTree || predicate)) || gridPredicate || !sortText.trimmed().isEmpty()))
        fetch(-1);
    std::vector<DsRow*> v;
    v.reserve(rows.size());
    const bool useFilter = filtered && (filterTree || predicate);
    if (useFilter && filterTree)
        checkFilterFields(*filterTree, *q);
    for (size_t i = 0; i < rows.size(); ++i) {
        DsRow* r = rows[i].get();
        if (r->status == UpdateStatus::Deleted)
            continue;
        if (useFilter) {
            if (filterTree && !evalFilter(*filterTree, *q, *r))
                continue;
            if (predicate) {
                Restore<DsRow*> row(ctxRow, r);
                if (!predicate(*q, int(i)))
                    continue;
            }
        }
        if (gridPredicate) {
            Restore<DsRow*> row(ctxRow, r);
            if (!gridPredicate(*q, int(i)))
                continue;
        }
        v.push_back(r);
    }
    const std::vector<SortKey> keys = parseSort(sortText);
    if (!keys.empty()) {
        std::vector<std::pair<int, bool>> idx;
        for (const SortKey& k : keys) {
            const int fi = q->fieldIndex(k.field);
            if (fi < 0)
                throw DbError(QStringLiteral("排序字段“%1”不存在").arg(k.field));
            idx.emplace_back(fi, k.desc);
        }
        std::stable_sort(v.begin(), v.end(), [&](const DsRow* a, const DsRow* b) {
            for (const auto& [fi, desc] : idx) {
                const int c = compareValues(a->values[fi], b->values[fi]);
                if (c != 0)
                    return desc ? c > 0 : c < 0;
            }
            return false;
        });
    }
    view = std::move(v);
    const int keep = keepId >= 0 ? visibleIndexOf(keepId) : -1;
    if (keep >= 0) {
        cur = keep;
        bof = eof = false;
    } else {
        cur = view.empty() ? -1 : 0;
        bof = true;
        eof = view.empty();
    }
}

void Dataset::Impl::reshaped(qint64 oldId)
{
    notifyReset();
    fireDataChange();
    DsRow* r = current();
    if (r && r->id != oldId)
        fire(q->afterScroll);
}

void Dataset::Impl::clearRows()
{
    pager.reset();
    view.clear();
    rows.clear();
    arena.reset();
    cur = -1;
    bof = eof = true;
}

// Observers may remove themselves while being told: walk a copy.
template <typename F>
static void tellObservers(const Dataset::Impl& d, F f)
{
    if (d.quiet())
        return;
    for (auto* o : std::vector<DatasetObserver*>(d.observers))
        f(o);
}

void Dataset::Impl::notifyReset() { tellObservers(*this, [](DatasetObserver* o) { o->datasetReset(); }); }
void Dataset::Impl::notifyRowInserted(int row) { tellObservers(*this, [row](DatasetObserver* o) { o->datasetRowInserted(row); }); }
void Dataset::Impl::notifyRowsFetched(int first, int count)
{
    tellObservers(*this, [first, count](DatasetObserver* o) { o->datasetRowsFetched(first, count); });
}
void Dataset::Impl::notifyRowRemoved(int row) { tellObservers(*this, [row](DatasetObserver* o) { o->datasetRowRemoved(row); }); }
void Dataset::Impl::notifyCursor() { tellObservers(*this, [row = cur](DatasetObserver* o) { o->datasetCursorMoved(row); }); }
void Dataset::Impl::notifyState() { tellObservers(*this, [](DatasetObserver* o) { o->datasetStateChanged(); }); }

void Dataset::Impl::notifyRowChanged(int row)
{
    if (row >= 0)
        tellObservers(*this, [row](DatasetObserver* o) { o->datasetRowChanged(row); });
}

// ---- construction, SQL, parameters ---------------------------------------------

Dataset::Dataset(Connection* connection) : d(std::make_unique<Impl>(this, connection)) { pinLocalZone(); }
Dataset::~Dataset() = default;

Connection* Dataset::connection() const { return d->conn; }
void Dataset::setConnection(Connection* c)
{
    if (c != d->conn)
        d->tableColumns.clear();
    d->conn = c;
}
QString Dataset::name() const { return d->name; }
void Dataset::setName(const QString& n) { d->name = n; }

QStringList& Dataset::sql() { return d->sql; }
const QStringList& Dataset::sql() const { return d->sql; }
void Dataset::setSql(const QString& text) { d->sql = text.split(QLatin1Char('\n')); }
QString Dataset::sqlText() const { return d->sql.join(QLatin1Char('\n')); }

void Dataset::setParam(const QString& name, const QVariant& value)
{
    QString key = name.startsWith(QLatin1Char(':')) ? name.mid(1) : name;
    for (auto it = d->params.begin(); it != d->params.end(); ++it) {
        if (it.key().compare(key, Qt::CaseInsensitive) == 0) {
            it.value() = value;
            return;
        }
    }
    d->params.insert(key, value);
}

QVariant Dataset::param(const QString& name) const
{
    const QString key = name.startsWith(QLatin1Char(':')) ? name.mid(1) : name;
    for (auto it = d->params.cbegin(); it != d->params.cend(); ++it)
        if (it.key().compare(key, Qt::CaseInsensitive) == 0)
            return it.value();
    return {};
}

void Dataset::clearParams() { d->params.clear(); }

// ---- fields ---------------------------------------------------------------------

FieldDef& Dataset::addField(const FieldDef& def)
{
    if (def.name.trimmed().isEmpty())
        throw DbError(QStringLiteral("字段名不能为空"));
    if (fieldIndex(def.name) >= 0)
        throw DbError(QStringLiteral("字段“%1”重复").arg(def.name));
    d->fields.push_back(std::make_unique<FieldDef>(def));
    d->autoField.push_back(false);
    if (d->active) {
        for (auto& r : d->rows) {
            r->values.append(QVariant());
            if (!r->old.isEmpty())
                r->old.append(QVariant());
        }
        if (!d->editBackup.values.isEmpty())
            d->editBackup.values.append(QVariant());
        if (!d->editBackup.old.isEmpty())
            d->editBackup.old.append(QVariant());
    }
    d->rebuildFieldIndex();
    if (d->active) {
        d->recalcAll();
        d->notifyReset();
    }
    return *d->fields.back();
}

FieldDef& Dataset::addField(const QString& name, FieldType type, int size)
{
    FieldDef f;
    f.name = name;
    f.type = type;
    f.size = size;
    return addField(f);
}

bool Dataset::removeField(const QString& name)
{
    const int i = fieldIndex(name);
    if (i < 0)
        return false;
    if (d->active && d->fields[size_t(i)]->kind == FieldKind::Data)
        throw DbError(QStringLiteral("数据集打开时不能删除数据字段“%1”").arg(d->fields[size_t(i)]->name));
    d->rememberedAuto.remove(ciKey(name));
    d->fields.erase(d->fields.begin() + i);
    d->autoField.erase(d->autoField.begin() + i);
    if (d->active) {
        for (auto& r : d->rows) {
            r->values.removeAt(i);
            if (r->old.size() > i)
                r->old.removeAt(i);
        }
        if (d->editBackup.values.size() > i)
            d->editBackup.values.removeAt(i);
        if (d->editBackup.old.size() > i)
            d->editBackup.old.removeAt(i);
    }
    d->rebuildFieldIndex();
    if (d->active)
        d->notifyReset();
    return true;
}

void Dataset::clearFieldDefs()
{
    if (d->active)
        throw DbError(QStringLiteral("数据集打开时不能清除字段定义"));
    d->fields.clear();
    d->autoField.clear();
    d->rememberedAuto.clear();
    d->rebuildFieldIndex();
}

int Dataset::fieldCount() const { return int(d->fields.size()); }
int Dataset::fieldIndex(const QString& name) const { return d->fieldIndexByKey.value(ciKey(name), -1); }

FieldDef& Dataset::field(const QString& name)
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw DbError(QStringLiteral("字段“%1”不存在%2").arg(name, d->name.isEmpty() ? QString() : QStringLiteral("（%1）").arg(d->name)));
    return *d->fields[size_t(i)];
}

const FieldDef& Dataset::field(const QString& name) const { return const_cast<Dataset*>(this)->field(name); }

FieldDef& Dataset::fieldAt(int index)
{
    if (index < 0 || index >= fieldCount())
        throw DbError(QStringLiteral("字段序号%1超出范围").arg(index));
    return *d->fields[size_t(index)];
}

const FieldDef& Dataset::fieldAt(int index) const { return const_cast<Dataset*>(this)->fieldAt(index); }

QStringList Dataset::fieldNames() const
{
    QStringList out;
    for (const auto& f : d->fields)
        out << f->name;
    return out;
}

// ---- opening --------------------------------------------------------------------

namespace {

// Reads the statement's rows. With keepFields the fields stay as they are and
// result columns are matched to them by name (refresh); otherwise the fields
// are made from the result (open).
void runQuery(Dataset::Impl& d, Dataset& ds, bool keepFields)
{
    const QString text = ds.sqlText();
    const std::shared_ptr<const SqlScan> scanned = keptScan(text);
    const SqlScan& scan = *scanned;
    Params bound;
    for (const QString& p : scan.params)
        bound.insert(p, ds.param(p));
    // A page at a time when asked for and the statement allows it. A refresh
    // reads at least as many rows as were held.
    std::optional<PagedStatement> paged;
    int firstPage = 0;
    const bool viewShaped = (d.filtered && (d.filterTree || d.predicate)) || d.gridPredicate || !d.sortText.trimmed().isEmpty();
    if (d.pageSize > 0 && !viewShaped) {
        paged = pagedStatement(text, scan, d.conn->dialect().isSQLite());
        firstPage = keepFields ? std::max(d.pageSize, int(d.rows.size())) : d.pageSize;
    }
    // One row beyond the page tells whether there is more.
    RowSource qry(*d.conn, paged ? paged->text + pageClause(d.conn->dialect(), firstPage + 1, 0) : text, bound);
    const QSqlRecord rec = qry.record();
    const int ncol = rec.count();
    std::vector<int> colField(size_t(ncol), -1);
    std::vector<bool> inferType(size_t(ncol), false);

    if (!keepFields) {
        const bool sqlite = d.conn->dialect().isSQLite();
        const std::vector<ResultColumn>& columns = resultColumns(text, scan, rec, sqlite);
        std::vector<std::unique_ptr<FieldDef>> declared = std::move(d.fields);
        std::vector<QString> declaredKey(declared.size());   // data fields only; empty for the others
        for (size_t k = 0; k < declared.size(); ++k)
            if (declared[k]->kind == FieldKind::Data)
                declaredKey[k] = ciKey(declared[k]->name);
        std::vector<bool> used(declared.size(), false);
        std::vector<std::unique_ptr<FieldDef>> out;
        std::vector<bool> outAuto;
        out.reserve(size_t(ncol) + declared.size());
        outAuto.reserve(size_t(ncol) + declared.size());
        // The names taken: the fields placed so far (the field index is
        // built as they are placed) and the declared fields that are not
        // data fields.
        QHash<QString, int>& index = d.fieldIndexByKey;
        index.clear();
        index.reserve(qsizetype(ncol + declared.size()));
        QSet<QString> notData;
        for (const auto& f : declared)
            if (f->kind != FieldKind::Data)
                notData.insert(ciKey(f->name));
        auto taken = [&](const QString& key) { return index.contains(key) || (!notData.isEmpty() && notData.contains(key)); };
        for (int i = 0; i < ncol; ++i) {
            const ResultColumn& col = columns[size_t(i)];
            const QString& key = col.reportedKey;
            int decl = -1;
            for (size_t k = 0; k < declared.size(); ++k) {
                if (!used[k] && !declaredKey[k].isNull() && declaredKey[k] == key) {
                    decl = int(k);
                    break;
                }
            }
            if (decl >= 0) {
                used[size_t(decl)] = true;
                colField[size_t(i)] = int(out.size());
                index.insert(key, int(out.size()));
                out.push_back(std::move(declared[size_t(decl)]));
                outAuto.push_back(false);
                continue;
            }
            auto f = std::make_unique<FieldDef>();
            const ResultColumn* described = &col;
            ResultColumn renamed;
            if (taken(col.nameKey) || std::any_of(declaredKey.begin(), declaredKey.end(), [&](const QString& k) {
                    return !k.isNull() && k == col.nameKey;
                })) {
                // A declared field or an earlier column has the name: this
                // one takes the first free "_n" after it.
                int n = 1;
                while (taken(ciKey(col.name + QStringLiteral("_%1").arg(n))))
                    ++n;
                renamed.name = col.name + QStringLiteral("_%1").arg(n);
                renamed.nameKey = ciKey(renamed.name);
                describeColumn(renamed, scan.fromTable, rec.field(i), sqlite);
                described = &renamed;
            }
            f->name = described->name;
            f->type = described->type;
            f->size = described->size;
            f->readOnly = described->readOnly;
            f->required = described->required;
            inferType[size_t(i)] = described->inferType;
            if (!d.rememberedAuto.isEmpty()) {
                auto mem = d.rememberedAuto.constFind(described->nameKey);
                if (mem != d.rememberedAuto.cend()) {
                    f->displayLabel = mem->displayLabel;
                    f->displayWidth = mem->displayWidth;
                    f->displayFormat = mem->displayFormat;
                    f->visible = mem->visible;
                    f->readOnly = mem->readOnly;
                    f->required = mem->required;
                    f->tag = mem->tag;
                    f->pickList = mem->pickList;
                    f->inUpdate = mem->inUpdate;
                    f->onChange = mem->onChange;
                }
            }
            colField[size_t(i)] = int(out.size());
            index.insert(described->nameKey, int(out.size()));
            out.push_back(std::move(f));
            outAuto.push_back(true);
        }
        for (size_t k = 0; k < declared.size(); ++k) {
            if (!used[k] && declared[k]) {
                index.insert(declaredKey[k].isNull() ? ciKey(declared[k]->name) : declaredKey[k], int(out.size()));
                out.push_back(std::move(declared[k]));
                outAuto.push_back(false);
            }
        }
        d.fields = std::move(out);
        d.autoField = std::move(outAuto);
        d.valueTyped.clear();
        for (int i = 0; i < ncol; ++i)
            if (colField[size_t(i)] >= 0 && inferType[size_t(i)])
                d.valueTyped.insert(ciKey(d.fields[size_t(colField[size_t(i)])]->name));
    } else {
        for (int i = 0; i < ncol; ++i) {
            int fi = ds.fieldIndex(rec.fieldName(i));
            if (fi < 0)
                fi = ds.fieldIndex(scan.spelling.value(ciKey(rec.fieldName(i))));
            colField[size_t(i)] = (fi >= 0 && d.fields[size_t(fi)]->kind == FieldKind::Data) ? fi : -1;
            // A field the values typed at open is typed by the values read
            // now as well: a fraction that came since is not cut to a whole.
            inferType[size_t(i)] = colField[size_t(i)] >= 0 && size_t(fi) < d.autoField.size() && d.autoField[size_t(fi)]
                                   && d.valueTyped.contains(ciKey(d.fields[size_t(fi)]->name));
        }
    }

    d.clearRows();
    const int nf = int(d.fields.size());
    // Each value is read once and converted to its field's type as it is
    // stored; only columns whose type the values decide (SQLite
    // expressions) are converted after every row has been seen.
    std::vector<int> colOfField(size_t(nf), -1);
    for (int i = 0; i < ncol; ++i)
        if (colField[size_t(i)] >= 0)
            colOfField[size_t(colField[size_t(i)])] = i;
    bool anyInferred = false;
    for (int i = 0; i < ncol; ++i)
        anyInferred = anyInferred || (colField[size_t(i)] >= 0 && inferType[size_t(i)]);
    RowValues::Builder builder(nf, &d.arena);
    bool more = false;
    auto readRows = [&](auto& from, int limit) {
        int read = 0;
        while (from.next()) {
            if (limit >= 0 && read == limit) {
                more = true;
                break;
            }
            for (int k = 0; k < nf; ++k) {
                const int i = colOfField[size_t(k)];
                if (i < 0)
                    builder.addNull();
                else if (inferType[size_t(i)])
                    from.addAsIs(builder, i);
                else
                    from.add(builder, *d.fields[size_t(k)], i);
            }
            auto r = std::make_unique<DsRow>();
            r->id = d.nextId++;
            r->values = builder.take();
            r->old = r->values;
            d.rows.push_back(std::move(r));
            ++read;
        }
        return read;
    };
    const int read = readRows(qry, paged ? firstPage : -1);
    if (more) {
        std::vector<int> keyFields;
        for (const QString& k : paged->key) {
            const int fi = ds.fieldIndex(k);
            if (fi >= 0 && colOfField[size_t(fi)] >= 0)
                keyFields.push_back(fi);
        }
        if (anyInferred || keyFields.size() != size_t(paged->key.size())) {
            // Types decided by the values, or rows that cannot tell
            // themselves apart: every row is read now after all.
            RowSource rest(*d.conn, paged->text + pageClause(d.conn->dialect(), -1, read), bound);
            readRows(rest, -1);
        } else {
            auto p = std::make_unique<Dataset::Impl::Pager>();
            p->text = paged->text;
            p->bound = bound;
            p->keyFields = std::move(keyFields);
            p->offset = read;
            p->unkeyed.reserve(d.rows.size());
            for (const auto& r : d.rows)
                p->unkeyed.push_back(r->values);
            d.pager = std::move(p);
        }
    }
    if (!anyInferred)
        return;

    static const QRegularExpression isoStamp(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}[ T]\\d{2}:\\d{2}:\\d{2}(\\.\\d+)?$"));
    std::vector<int> inferred;
    for (int i = 0; i < ncol; ++i) {
        const int fi = colField[size_t(i)];
        if (fi < 0 || !inferType[size_t(i)])
            continue;
        inferred.push_back(fi);
        bool any = false, allInt = true, allNum = true, allStamp = true;
        for (const auto& r : d.rows) {
            // The type of each value from its cell; a value is made only
            // where the cell does not tell, and a text only while the
            // column may still be date-times.
            const char* data = nullptr;
            int id = 0;
            switch (r->values.cellAt(fi, &data)) {
            case RowValues::Null:
                continue;
            case RowValues::Int:
                id = QMetaType::Int;
                break;
            case RowValues::LongLong:
                id = QMetaType::LongLong;
                break;
            case RowValues::Double:
                id = QMetaType::Double;
                break;
            case RowValues::Latin1:
            case RowValues::Utf16:
            case RowValues::EmptyText:
                id = QMetaType::QString;
                break;
            default: {
                const QVariant v = r->values[fi];
                if (isNullValue(v))
                    continue;
                id = v.metaType().id();
            }
            }
            any = true;
            const bool isInt = id == QMetaType::LongLong || id == QMetaType::Int;
            allInt = allInt && isInt;
            allNum = allNum && (isInt || id == QMetaType::Double);
            allStamp = allStamp && id == QMetaType::QString && isoStamp.match(r->values[fi].toString()).hasMatch();
        }
        if (!any)
            continue;
        FieldDef& f = *d.fields[size_t(fi)];
        if (keepFields) {
            // A refresh keeps the field's type unless whole numbers no
            // longer hold the values.
            if (f.type == FieldType::Integer && allNum && !allInt)
                f.type = FieldType::Float;
        } else if (allInt) {
            f.type = FieldType::Integer;
        } else if (allNum) {
            f.type = FieldType::Float;
        } else if (allStamp) {
            f.type = FieldType::DateTime;
        } else {
            f.type = FieldType::String;   // numbers and texts mixed
        }
    }
    // A value its field's type reads back unchanged keeps its cell: nulls,
    // texts of a text column, doubles of a number column (most often every
    // value). The others are converted and the row's stored copy follows.
    for (auto& r : d.rows) {
        bool changed = false;
        for (int fi : inferred) {
            const char* data = nullptr;
            const RowValues::Tag tag = r->values.cellAt(fi, &data);
            const FieldType type = d.fields[size_t(fi)]->type;
            const bool text = tag == RowValues::Latin1 || tag == RowValues::Utf16 || tag == RowValues::EmptyText;
            if (tag == RowValues::Null || (text && (type == FieldType::String || type == FieldType::Memo))
                || (tag == RowValues::Double && type == FieldType::Float)
                || (tag == RowValues::Int && type == FieldType::Integer))
                continue;
            r->values.set(fi, readValue(*d.fields[size_t(fi)], r->values[fi]));
            changed = true;
        }
        if (changed)
            r->old = r->values;
    }
}

} // namespace

// ---- reading in pages ---------------------------------------------------------

int Dataset::Impl::nextPage() const
{
    // Pages grow with what was read, so that reading to the end takes few
    // statements, but stay small enough to keep a scroll quick.
    return std::clamp(pager ? pager->offset : 0, std::max(pageSize, 1), 5000);
}

void Dataset::Impl::fetch(int n)
{
    if (!pager || !active || !conn)
        return;
    Pager& p = *pager;
    int offset = p.offset;
    int limit = n;
    if (!p.unkeyed.empty()) {
        if (!p.rescan)
            for (const RowValues& values : p.unkeyed)
                p.keys.insert(rowKey(values, p.keyFields));
        std::vector<RowValues>().swap(p.unkeyed);
    }
    if (p.rescan) {
        // Rows this dataset wrote may have moved within the order: read from
        // the start again and keep only the rows not held.
        p.keys.clear();
        for (const auto& r : rows)
            if (r->status != UpdateStatus::Inserted)
                p.keys.insert(rowKey(r->values, p.keyFields));
        limit = n < 0 ? -1 : p.offset + n;
        offset = 0;
    }
    // One row beyond the page tells whether there is more.
    RowSource qry(*conn, p.text + pageClause(conn->dialect(), limit < 0 ? -1 : limit + 1, offset), p.bound);
    const QSqlRecord rec = qry.record();
    const std::shared_ptr<const SqlScan> scanned = keptScan(p.text);
    const SqlScan& scan = *scanned;
    const int nf = int(fields.size());
    std::vector<int> colOfField(size_t(nf), -1);
    for (int i = 0; i < rec.count(); ++i) {
        int fi = q->fieldIndex(rec.fieldName(i));
        if (fi < 0)
            fi = q->fieldIndex(scan.spelling.value(ciKey(rec.fieldName(i))));
        if (fi >= 0 && fields[size_t(fi)]->kind == FieldKind::Data && colOfField[size_t(fi)] < 0)
            colOfField[size_t(fi)] = i;
    }
    RowValues::Builder builder(nf, &arena);
    std::vector<std::unique_ptr<DsRow>> fresh;
    int read = 0;
    bool more = false;
    while (qry.next()) {
        if (limit >= 0 && read == limit) {
            more = true;
            break;
        }
        ++read;
        for (int k = 0; k < nf; ++k) {
            const int i = colOfField[size_t(k)];
            if (i < 0)
                builder.addNull();
            else
                qry.add(builder, *fields[size_t(k)], i);
        }
        RowValues values = builder.take();
        const QString key = rowKey(values, p.keyFields);
        if (p.keys.contains(key))
            continue;
        p.keys.insert(key);
        auto r = std::make_unique<DsRow>();
        r->id = nextId++;
        r->values = std::move(values);
        r->old = r->values;
        fresh.push_back(std::move(r));
    }
    p.offset = offset + read;
    p.rescan = false;
    if (!more)
        pager.reset();   // the statement is read to its end
    if (fresh.empty())
        return;
    // The rows read go after the rows held, before rows appended here and
    // not yet saved (those stay last, as they were).
    size_t at = rows.size();
    while (at > 0 && rows[at - 1]->status == UpdateStatus::Inserted)
        --at;
    size_t vat = view.size();
    while (vat > 0 && view[vat - 1]->status == UpdateStatus::Inserted)
        --vat;
    std::vector<DsRow*> added;
    added.reserve(fresh.size());
    for (auto& r : fresh)
        added.push_back(r.get());
    rows.insert(rows.begin() + long(at), std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
    view.insert(view.begin() + long(vat), added.begin(), added.end());
    if (hasCalcWork())
        for (DsRow* r : added)
            recalc(r);
    const int count = int(added.size());
    const bool cursorMoved = cur >= int(vat);
    if (cursorMoved)
        cur += count;
    if (cur >= 0)
        eof = false;
    notifyRowsFetched(int(vat), count);
    if (cursorMoved)
        notifyCursor();
}

void Dataset::Impl::ensureRow(int row)
{
    while (pager && row >= int(view.size()))
        fetch(std::max(nextPage(), row + 1 - int(view.size())));
}

// Opens with fill() supplying fields and rows; the common tail of open,
// createDataset, copyFrom and loading a file.
void openWith(Dataset::Impl& d, Dataset& ds, const std::function<void()>& fill)
{
    d.fire(ds.beforeOpen);
    try {
        fill();
        d.active = true;
        ++d.generation;
        d.modifiedFlag = false;
        d.recalcAll();
        d.rebuildView(-1);
    } catch (...) {
        d.clearRows();
        d.active = false;
        // Result fields made for this attempt go; declared ones stay.
        for (size_t i = d.fields.size(); i-- > 0;) {
            if (i < d.autoField.size() && d.autoField[i]) {
                d.fields.erase(d.fields.begin() + long(i));
                d.autoField.erase(d.autoField.begin() + long(i));
            }
        }
        d.rebuildFieldIndex();
        throw;
    }
    d.setState(DatasetState::Browse);
    d.notifyReset();
    d.fire(ds.afterOpen);
    d.fireDataChange();
    if (!d.view.empty())
        d.fire(ds.afterScroll);
}

void Dataset::open()
{
    if (d->active)
        return;
    const bool client = !d->conn || sqlText().trimmed().isEmpty();
    openWith(*d, *this, [&] {
        if (client)
            d->clearRows();
        else
            runQuery(*d, *this, false);
    });
}

void Dataset::close()
{
    if (!d->active)
        return;
    d->fire(beforeClose);
    d->clearRows();
    d->active = false;
    ++d->generation;
    d->modifiedFlag = false;
    d->editBackup = DsRow();
    for (size_t i = d->fields.size(); i-- > 0;) {
        if (d->autoField[i]) {
            d->rememberedAuto.insert(ciKey(d->fields[i]->name), *d->fields[i]);
            d->fields.erase(d->fields.begin() + long(i));
            d->autoField.erase(d->autoField.begin() + long(i));
        }
    }
    d->rebuildFieldIndex();
    d->setState(DatasetState::Inactive);
    d->notifyReset();
    d->fire(afterClose);
}

void Dataset::refresh()
{
    d->requireActive();
    if (d->state != DatasetState::Browse)
        cancel();
    // The row to come back to: the first key column of the FROM table, else
    // the row number.
    QString keyField;
    QVariant keyValue;
    const int oldRecNo = recNo();
    if (d->conn && !sqlText().trimmed().isEmpty()) {
        if (const TableDef* t = SchemaRegistry::instance().table(keptScan(sqlText())->fromTable)) {
            if (!t->primaryKey.isEmpty() && hasField(t->primaryKey.first()) && d->current()) {
                keyField = t->primaryKey.first();
                keyValue = value(keyField);
            }
        }
        runQuery(*d, *this, true);
        d->recalcAll();
    }
    d->rebuildView(-1);
    int target = -1;
    if (!keyField.isEmpty()) {
        const int fi = fieldIndex(keyField);
        for (size_t i = 0; i < d->view.size() && target < 0; ++i)
            if (sameValue(d->view[i]->values[fi], keyValue))
                target = int(i);
    }
    if (target < 0 && oldRecNo > 0 && !d->view.empty())
        target = std::min(oldRecNo, int(d->view.size())) - 1;
    if (target >= 0) {
        d->cur = target;
        d->bof = d->eof = false;
    }
    d->notifyReset();
    d->fireDataChange();
    if (d->current())
        d->fire(afterScroll);
}

bool Dataset::active() const { return d->active; }

void Dataset::createDataset()
{
    close();
    openWith(*d, *this, [&] { d->clearRows(); });
}

void Dataset::copyFrom(const Dataset& other, bool withFieldDefs)
{
    if (&other == this)
        return;
    other.d->fetchAll();
    std::vector<QVariantList> src;
    for (const DsRow* r : other.d->view)
        src.push_back(r->values.toList());
    if (withFieldDefs) {
        close();
        d->fields.clear();
        d->autoField.clear();
        d->rememberedAuto.clear();
        for (const auto& f : other.d->fields) {
            d->fields.push_back(std::make_unique<FieldDef>(*f));
            d->autoField.push_back(false);
        }
        d->rebuildFieldIndex();
    } else if (d->active) {
        if (d->state != DatasetState::Browse)
            cancel();
        close();
    }
    std::vector<int> map;
    for (const auto& f : d->fields)
        map.push_back(other.fieldIndex(f->name));
    openWith(*d, *this, [&] {
        d->clearRows();
        const int nf = int(d->fields.size());
        RowValues::Builder b(nf, &d->arena);
        for (const auto& values : src) {
            DsRow* r = d->newRow();
            for (int i = 0; i < nf; ++i) {
                const int oi = map[size_t(i)];
                const bool data = oi >= 0 && d->fields[size_t(i)]->kind == FieldKind::Data;
                b.add(data ? coerceLenient(*d->fields[size_t(i)], values[oi]) : QVariant());
            }
            r->values = b.take();
            r->status = UpdateStatus::Unmodified;
            r->old = r->values;
        }
    });
}

void Dataset::emptyDataset()
{
    if (!d->active)
        return;
    if (d->state != DatasetState::Browse)
        cancel();
    d->clearRows();
    d->notifyReset();
    d->fireDataChange();
}

// ---- reading in pages -------------------------------------------------------------

void Dataset::setPageSize(int rows) { d->pageSize = std::max(rows, 0); }
int Dataset::pageSize() const { return d->pageSize; }
bool Dataset::canFetchMore() const { return d->active && d->pager != nullptr; }
void Dataset::fetchMore(int rows) { d->fetch(rows > 0 ? rows : d->nextPage()); }
void Dataset::fetchAll() { d->fetchAll(); }
int Dataset::fetchedCount() const { return d->active ? int(d->view.size()) : 0; }

// ---- cursor ---------------------------------------------------------------------

int Dataset::recordCount() const
{
    d->fetchAll();
    return d->active ? int(d->view.size()) : 0;
}
int Dataset::recNo() const { return d->cur + 1; }
int Dataset::currentRow() const { return d->cur; }
bool Dataset::bof() const { return d->bof; }
bool Dataset::eof() const { return d->eof; }

void Dataset::setRecNo(int recNo)
{
    d->requireActive();
    d->checkBrowseMode();
    d->ensureRow(recNo - 1);
    if (d->view.empty())
        return;
    d->scrollTo(std::clamp(recNo, 1, int(d->view.size())) - 1);
}

void Dataset::first()
{
    d->requireActive();
    d->checkBrowseMode();
    if (d->view.empty()) {
        d->bof = d->eof = true;
        return;
    }
    if (d->cur != 0)
        d->scrollTo(0);
    d->bof = true;
    d->eof = false;
}

void Dataset::last()
{
    d->requireActive();
    d->checkBrowseMode();
    d->fetchAll();
    if (d->view.empty()) {
        d->bof = d->eof = true;
        return;
    }
    const int target = int(d->view.size()) - 1;
    if (d->cur != target)
        d->scrollTo(target);
    d->eof = true;
    d->bof = false;
}

void Dataset::next() { moveBy(1); }
void Dataset::prior() { moveBy(-1); }

void Dataset::moveBy(int distance)
{
    d->requireActive();
    d->checkBrowseMode();
    if (d->view.empty()) {
        d->bof = d->eof = true;
        return;
    }
    if (distance == 0)
        return;
    const int want = d->cur + distance;
    d->ensureRow(want);
    const int size = int(d->view.size());
    const int target = std::clamp(want, 0, size - 1);
    if (target != d->cur)
        d->scrollTo(target);
    if (want >= size)
        d->eof = true;
    if (want < 0)
        d->bof = true;
}

Bookmark Dataset::bookmark() const
{
    const DsRow* r = d->current();
    return r ? r->id : -1;
}

bool Dataset::bookmarkValid(Bookmark b) const { return d->active && d->visibleIndexOf(b) >= 0; }

void Dataset::gotoBookmark(Bookmark b)
{
    d->requireActive();
    d->checkBrowseMode();
    const int i = d->visibleIndexOf(b);
    if (i < 0)
        throw DbError(QStringLiteral("要定位的记录已不存在"));
    d->scrollTo(i);
}

bool Dataset::locate(const QString& fields, const QVariantList& values, LocateOptions opt)
{
    d->requireActive();
    const QStringList names = fields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (names.isEmpty() || names.size() != values.size())
        throw DbError(QStringLiteral("定位的字段与值的个数不一致"));
    std::vector<int> idx;
    for (const QString& n : names)
        idx.push_back(fieldIndex(field(n.trimmed()).name));
    d->checkBrowseMode();
    // The rows held first: a bill near the top is found without reading on.
    for (size_t row = 0; row < d->view.size() || (d->pager && (d->fetchAll(), row < d->view.size())); ++row) {
        const DsRow* r = d->view[row];
        bool match = true;
        for (size_t k = 0; k < idx.size() && match; ++k) {
            const QVariant& have = r->values[idx[k]];
            const QVariant& want = values[int(k)];
            if (isNullValue(have) || isNullValue(want)) {
                match = isNullValue(have) && isNullValue(want);
                continue;
            }
            const FieldType t = d->fields[size_t(idx[k])]->type;
            if (t == FieldType::String || t == FieldType::Memo) {
                const QString a = have.toString(), b = want.toString();
                const Qt::CaseSensitivity cs = opt.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
                match = opt.partialKey ? a.startsWith(b, cs) : a.compare(b, cs) == 0;
            } else {
                match = sameValue(have, want);
            }
        }
        if (match) {
            d->scrollTo(int(row));
            return true;
        }
    }
    return false;
}

void Dataset::disableControls() { ++d->disableCount; }

void Dataset::enableControls()
{
    if (d->disableCount == 0)
        return;
    if (--d->disableCount == 0)
        d->notifyReset();
}

bool Dataset::controlsDisabled() const { return d->disableCount > 0; }

// ---- values ---------------------------------------------------------------------

QVariant Dataset::value(const QString& f) const
{
    const int i = fieldIndex(f);
    if (i < 0)
        field(f); // throws with the message
    return value(i);
}

QVariant Dataset::value(int fi) const
{
    if (fi < 0 || fi >= fieldCount())
        throw DbError(QStringLiteral("字段序号%1超出范围").arg(fi));
    const DsRow* r = d->readRow();
    return r ? r->values[fi] : QVariant();
}

QVariant Dataset::valueAt(int row, const QString& f) const
{
    const int i = fieldIndex(f);
    if (i < 0)
        field(f);
    return valueAt(row, i);
}

QVariant Dataset::valueAt(int row, int fi) const
{
    if (fi < 0 || fi >= fieldCount())
        throw DbError(QStringLiteral("字段序号%1超出范围").arg(fi));
    d->ensureRow(row);
    if (row < 0 || row >= int(d->view.size()))
        return {};
    return d->view[size_t(row)]->values[fi];
}

bool Dataset::isNull(const QString& f) const { return isNullValue(value(f)); }

QString Dataset::asString(const QString& f) const
{
    const QVariant v = value(f);
    if (isNullValue(v))
        return {};
    switch (v.metaType().id()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        return dt.toString(dt.time() == QTime(0, 0) ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    case QMetaType::Double:
        return QString::number(v.toDouble(), 'g', 15);
    case QMetaType::QByteArray:
        return QString::fromUtf8(v.toByteArray());
    default:
        return v.toString();
    }
}

int Dataset::asInt(const QString& f) const
{
    const QVariant v = value(f);
    if (isNullValue(v))
        return 0;
    if (v.metaType().id() == QMetaType::Double)
        return int(std::llround(v.toDouble()));
    bool ok = false;
    const int n = v.toInt(&ok);
    return ok ? n : int(std::llround(v.toString().trimmed().toDouble()));
}

double Dataset::asFloat(const QString& f) const
{
    const QVariant v = value(f);
    return isNullValue(v) ? 0.0 : v.toDouble();
}

bool Dataset::asBool(const QString& f) const
{
    const QVariant v = value(f);
    if (isNullValue(v))
        return false;
    if (v.metaType().id() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        return s == QLatin1String("1") || s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    }
    return v.toDouble() != 0;
}

QDateTime Dataset::asDateTime(const QString& f) const
{
    const QVariant v = value(f);
    if (isNullValue(v))
        return {};
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime();
    if (v.metaType().id() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0));
    return parseDateTime(v.toString());
}

void Dataset::setValue(const QString& f, const QVariant& v, bool force)
{
    const int i = fieldIndex(f);
    if (i < 0)
        field(f);
    setValue(i, v, force);
}

void Dataset::setValue(int fi, const QVariant& v, bool force)
{
    d->requireActive();
    FieldDef& f = fieldAt(fi);
    if (d->inCalc) {
        // Inside onCalcFields only the computed fields of the row being
        // calculated may be written.
        if (f.kind == FieldKind::Data)
            throw DbError(QStringLiteral("计算字段的事件中不能修改数据字段“%1”").arg(f.label()));
        d->ctxRow->values.set(fi, coerceValue(f, v));
        return;
    }
    if (f.readOnly && !force)
        throw DbError(QStringLiteral("“%1”是只读字段，不能修改").arg(f.label()));
    const QVariant converted = coerceValue(f, v);
    if (f.kind != FieldKind::Data) {
        DsRow* r = d->current();
        if (!r)
            return;
        r->values.set(fi, converted);
        d->notifyRowChanged(d->cur);
        return;
    }
    if (d->state == DatasetState::Browse)
        edit();
    DsRow* r = d->current();
    if (!r)
        return;
    const QString name = f.name;
    r->values.set(fi, converted);
    d->modifiedFlag = true;
    if (onFieldChange)
        onFieldChange(*this, name);
    if (f.onChange)
        f.onChange(*this, name);
    if (d->hasCalcWork())
        d->recalc(d->current());
    d->fireDataChange(name);
    d->notifyRowChanged(d->cur);
}

QVariant Dataset::oldValue(const QString& f) const
{
    const int i = fieldIndex(f);
    if (i < 0)
        field(f);
    const DsRow* r = d->readRow();
    if (!r)
        return {};
    if (r->status == UpdateStatus::Inserted || r->old.size() <= i)
        return {};
    return r->old[i];
}

QString Dataset::dataChangeField() const { return d->dataChangeField; }

// ---- editing --------------------------------------------------------------------

DatasetState Dataset::state() const { return d->state; }

namespace {
void insertRow(Dataset::Impl& d, Dataset& ds, bool atEnd)
{
    d.requireActive();
    d.checkBrowseMode();
    d.fire(ds.beforeInsert);
    d.fire(ds.beforeScroll);
    DsRow* before = d.current();
    d.insertReturnId = before ? before->id : -1;
    DsRow* r = d.newRow(); // at the end of the stored rows
    int vi;
    if (atEnd || !before) {
        d.view.push_back(r);
        vi = int(d.view.size()) - 1;
    } else {
        // Stored just before the current row, so the query order keeps it there.
        auto owned = std::move(d.rows.back());
        d.rows.pop_back();
        d.rows.insert(d.rows.begin() + d.storedIndex(before), std::move(owned));
        vi = d.cur;
        d.view.insert(d.view.begin() + vi, r);
    }
    d.cur = vi;
    d.bof = d.eof = false;
    d.notifyRowInserted(vi);
    d.notifyCursor();
    d.editBackup = DsRow();
    d.setState(DatasetState::Insert);
    try {
        d.recalc(r);
        d.fire(ds.onNewRecord);
    } catch (...) {
        d.modifiedFlag = false;
        const int at = d.visibleIndex(r);
        if (at >= 0)
            d.view.erase(d.view.begin() + at);
        d.rows.erase(d.rows.begin() + d.storedIndex(r));
        const int back = d.visibleIndexOf(d.insertReturnId);
        d.cur = back >= 0 ? back : (d.view.empty() ? -1 : std::min(vi, int(d.view.size()) - 1));
        d.bof = d.eof = d.view.empty();
        d.notifyRowRemoved(vi);
        d.setState(DatasetState::Browse);
        throw;
    }
    // Values set by onNewRecord are defaults, not the user's typing.
    d.modifiedFlag = false;
    d.fireDataChange();
    d.fire(ds.afterInsert);
    d.fire(ds.afterScroll);
}
} // namespace

void Dataset::append() { insertRow(*d, *this, true); }
void Dataset::insert() { insertRow(*d, *this, false); }

void Dataset::edit()
{
    d->requireActive();
    if (d->state == DatasetState::Edit || d->state == DatasetState::Insert)
        return;
    if (d->view.empty()) {
        append();
        return;
    }
    d->fire(beforeEdit);
    d->editBackup = *d->current();
    d->modifiedFlag = false;
    d->setState(DatasetState::Edit);
    d->fire(afterEdit);
}

void Dataset::post()
{
    d->requireActive();
    if (d->state != DatasetState::Edit && d->state != DatasetState::Insert)
        return;
    d->fire(beforePost);
    DsRow* r = d->current();
    for (size_t i = 0; i < d->fields.size(); ++i) {
        const FieldDef& f = *d->fields[i];
        if (f.kind == FieldKind::Data && f.required && isNullValue(r->values[int(i)]))
            throw DbError(QStringLiteral("“%1”不能为空，请输入。").arg(f.label()));
    }
    if (d->state == DatasetState::Edit && r->status != UpdateStatus::Inserted) {
        bool changed = false;
        for (size_t i = 0; i < d->fields.size() && !changed; ++i)
            if (d->fields[i]->kind == FieldKind::Data && int(i) < r->old.size())
                changed = !sameValue(r->values[int(i)], r->old[int(i)]);
        r->status = changed ? UpdateStatus::Modified : UpdateStatus::Unmodified;
    }
    d->modifiedFlag = false;
    d->editBackup = DsRow();
    d->setState(DatasetState::Browse);
    d->notifyRowChanged(d->cur);
    d->fireDataChange();
    d->fire(afterPost);
}

void Dataset::cancel()
{
    if (!d->active || (d->state != DatasetState::Edit && d->state != DatasetState::Insert))
        return;
    d->fire(beforeCancel);
    DsRow* r = d->current();
    if (d->state == DatasetState::Insert) {
        const int vi = d->cur;
        if (r) {
            d->view.erase(d->view.begin() + vi);
            d->rows.erase(d->rows.begin() + d->storedIndex(r));
        }
        const int back = d->visibleIndexOf(d->insertReturnId);
        d->cur = back >= 0 ? back : (d->view.empty() ? -1 : std::min(vi, int(d->view.size()) - 1));
        d->bof = d->eof = d->view.empty();
        d->notifyRowRemoved(vi);
        d->notifyCursor();
    } else if (r) {
        r->values = d->editBackup.values;
        r->old = d->editBackup.old;
        r->status = d->editBackup.status;
        d->notifyRowChanged(d->cur);
    }
    d->modifiedFlag = false;
    d->editBackup = DsRow();
    d->setState(DatasetState::Browse);
    d->fireDataChange();
    d->fire(afterCancel);
    if (d->current())
        d->fire(afterScroll);
}

void Dataset::remove()
{
    d->requireActive();
    if (d->state == DatasetState::Insert) {
        cancel();
        return;
    }
    if (d->view.empty())
        throw DbError(QStringLiteral("没有可删除的记录"));
    d->fire(beforeDelete);
    d->fire(beforeScroll);
    DsRow* r = d->current();
    if (d->state == DatasetState::Edit) {
        // The edits of a row being deleted are dropped; its stored values
        // identify it when the deletion is written.
        r->values = d->editBackup.values;
        r->status = d->editBackup.status;
        d->editBackup = DsRow();
        d->modifiedFlag = false;
    }
    const int vi = d->cur;
    d->view.erase(d->view.begin() + vi);
    if (r->status == UpdateStatus::Inserted)
        d->rows.erase(d->rows.begin() + d->storedIndex(r));
    else
        r->status = UpdateStatus::Deleted;
    d->cur = d->view.empty() ? -1 : std::min(vi, int(d->view.size()) - 1);
    d->bof = d->view.empty();
    d->eof = d->view.empty();
    d->setState(DatasetState::Browse);
    d->notifyRowRemoved(vi);
    d->notifyCursor();
    d->fireDataChange();
    d->fire(afterDelete);
    if (d->current())
        d->fire(afterScroll);
}

UpdateStatus Dataset::updateStatus() const
{
    const DsRow* r = d->readRow();
    return r ? r->status : UpdateStatus::Unmodified;
}

UpdateStatus Dataset::updateStatusAt(int row) const
{
    d->ensureRow(row);
    if (row < 0 || row >= int(d->view.size()))
        return UpdateStatus::Unmodified;
    return d->view[size_t(row)]->status;
}

bool Dataset::modified() const { return d->modifiedFlag; }

// ---- observers ------------------------------------------------------------------

void Dataset::addObserver(DatasetObserver* o)
{
    if (o && std::find(d->observers.begin(), d->observers.end(), o) == d->observers.end())
        d->observers.push_back(o);
}

void Dataset::removeObserver(DatasetObserver* o)
{
    d->observers.erase(std::remove(d->observers.begin(), d->observers.end(), o), d->observers.end());
}

} // namespace db
