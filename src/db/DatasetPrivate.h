#pragma once
// Inside of the Dataset's reading: the statement text, the result columns and
// the rows as the drivers hand them out. Shared by the Dataset's source files
// that open, read and edit (Dataset.cpp, DatasetSql.cpp, DatasetRead.cpp,
// DatasetConvert.cpp, DatasetOpen.cpp, DatasetEdit.cpp). Not for other code.

#include "db/DatasetImpl.h"
#include "db/KeptQuery.h"
#include "db/SqliteStatement.h"

#include <QSqlField>
#include <QSqlRecord>
#include <optional>

namespace db {

// What the SQL text tells about its names: the spelling of every identifier
// (so "totalqty" from PostgreSQL is reported as the "TotalQty" the author
// wrote), the named parameters and the first table after FROM.
struct SqlScan {
    QHash<QString, QString> spelling;
    QStringList params;
    QString fromTable;
    // The table a plain item of the SELECT list is read from, by the item's
    // column (ciKey): "b.State" over "JOIN Sale_Master b" gives Sale_Master.
    QHash<QString, QString> sourceTable;
    // Words and commas outside parentheses, upper-cased, with their place
    // (what decides whether the statement can be read in pages).
    struct Word {
        QString word;
        int at;
    };
    std::vector<Word> top;
};

// The scan of a statement text, kept per text (DatasetSql.cpp).
std::shared_ptr<const SqlScan> keptScan(const QString& text);

// The statement in a total order for reading in pages, and the key columns
// added to its order; nullopt when it cannot be read in pages (see
// Dataset::setPageSize).
struct PagedStatement {
    QString text;
    QStringList key;
};

std::optional<PagedStatement> pagedStatement(const QString& text, const SqlScan& scan, bool sqlite);
// The page clause: limit rows (< 0: all the rest) after the first offset.
QString pageClause(const Dialect& dialect, int limit, int offset);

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

// The result columns and their types (DatasetRead.cpp).
// sourceTable: the table the SELECT list names for the column, if any.
void describeColumn(ResultColumn& c, const QString& fromTable, const QSqlField& sf, bool sqlite,
                    const QString& sourceTable = {});
const std::vector<ResultColumn>& resultColumns(const QString& text, const SqlScan& scan, const QSqlRecord& rec, bool sqlite);
bool isNumberType(int id);
// Values read from the database or a file: converted to the field's type where they fit.
QVariant coerceLenient(const FieldDef& f, const QVariant& v);
QVariant readValue(const FieldDef& f, const QVariant& v);
void addRead(RowValues::Builder& builder, const FieldDef& f, const QVariant& v);
void addNative(RowValues::Builder& builder, const FieldDef& f, const SqliteStatement& st, int col);

// Dates and times (DatasetConvert.cpp).
void pinLocalZone();
bool isoStampParts(const QChar* c, qsizetype n, qint64& julianDay, int& msecsOfDay);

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

} // namespace db
