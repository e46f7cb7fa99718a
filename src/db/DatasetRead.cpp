// The Dataset's reading of rows from the drivers: the fields the result
// columns make and the cells of the values read, through SQLite's own
// interface where it can be used.
#include "db/DatasetPrivate.h"
#include "db/Schema.h"
#include "db/SchemaColumns.h"

#include <string>

namespace db {

namespace {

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

const ColumnDef* sourceColumn(const QString& table, const QString& column)
{
    const TableDef* t = table.isEmpty() ? nullptr : SchemaRegistry::instance().table(table);
    return t ? t->column(column) : nullptr;
}

} // namespace

// The type of a result column's field named name: the registry's, else the
// driver's. A flag the SELECT list reads from a table that declares it one
// ("b.State" of a joined bill) is a flag, though tables disagree on the
// name's type: it is stored as a whole number, and the driver would make
// the list show and print 1 where the bill's own list shows a tick.
void describeColumn(ResultColumn& c, const QString& fromTable, const QSqlField& sf, bool sqlite, const QString& sourceTable)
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
    } else if (const ColumnDef* flag = sourceColumn(sourceTable, c.name); flag && flag->type == ColType::Bool) {
        c.type = FieldType::Bool;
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
        describeColumn(c, scan.fromTable, sf, sqlite, scan.sourceTable.value(c.nameKey));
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

} // namespace db
