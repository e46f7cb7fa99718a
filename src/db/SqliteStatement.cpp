/*
 * Runs SQL straight on the sqlite3 handle that an open Qt connection already holds, and falls back
 * to Qt SQL, by returning null, when that handle can't be shared. A write goes from prepare()
 * through a bind() for each parameter to exec(), which leaves the statement reset and ready for
 * the next row. A read goes from prepareRead() through bindNamed() to start(), then next() before
 * each row's cells are read, and reset() at the end. Failures reported by SQLite while binding or
 * executing are thrown as statement errors, while a false from bind() means the value's type isn't
 * handled here.
 */
#include "db/SqliteStatement.h"

#include "db/DatasetRow.h"
#include "db/StatementError.h"

#include <QCoreApplication>
#include <QMutex>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>

#ifdef ERP_SQLITE_NATIVE
#include <dlfcn.h>
#include <sqlite3.h>
#endif

namespace db {

#ifdef ERP_SQLITE_NATIVE

namespace {

// Copies the bytes out instead of casting the pointer, because a cell's data need not be aligned
// for T.
template <typename T>
T get(const char* p)
{
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

// Whether the driver's handle belongs to the SQLite library this program
// calls: the driver's own code (its plugin) must find sqlite3_step where we
// do, i.e. both use the one shared library loaded. A driver carrying its own
// copy of SQLite (or built into the program itself) is left to Qt SQL.
bool driverSharesLibrary(const QSqlDriver* driver)
{
    // The answer is cached for the last driver class seen, and the lock guards both statics, since
    // connections on several threads may ask at once.
    static QBasicMutex lock;
    static const void* checked = nullptr;
    static bool shared = false;
    // The first pointer in a polymorphic object leads to its vtable, which lies in the library
    // that implements the class. That address identifies the driver's code both for the cache and
    // for dladdr().
    const void* vtable = *reinterpret_cast<const void* const*>(driver);
    QMutexLocker guard(&lock);
    if (vtable == checked)
        return shared;
    // Starts from false so that any lookup failing below is remembered as "not shared".
    shared = false;
    Dl_info theirs{}, ours{};
    // Equal base addresses mean that the driver is linked into the same binary as this function,
    // so there is no separate plugin to ask and the answer stays false.
    if (dladdr(vtable, &theirs) && theirs.dli_fname && dladdr(reinterpret_cast<const void*>(&driverSharesLibrary), &ours)
        && theirs.dli_fbase != ours.dli_fbase) {
        // RTLD_NOLOAD yields a handle only if the plugin is already loaded, so nothing new is
        // brought in. It still takes a reference, which dlclose() gives back. dlsym() on this
        // handle searches the plugin and its dependencies, so it finds the sqlite3_step visible
        // from there.
        if (void* plugin = dlopen(theirs.dli_fname, RTLD_LAZY | RTLD_NOLOAD)) {
            const void* step = dlsym(plugin, "sqlite3_step");
            shared = step && step == reinterpret_cast<const void*>(&sqlite3_step);
            dlclose(plugin);
        }
    }
    checked = vtable;
    return shared;
}

// The SQLite handle under c's driver; null when c is not SQLite, not open,
// or its driver does not call the SQLite library this program calls.
sqlite3* sharedHandle(Connection& c, QSqlDriver** driverOut)
{
    if (!c.dialect().isSQLite())
        return nullptr;
    const QSqlDatabase database = c.database();
    QSqlDriver* driver = database.driver();
    if (!driver || !database.isOpen() || !driverSharesLibrary(driver))
        return nullptr;
    // The variant's type name is checked before its data is read as a sqlite3*, because the cast
    // below would otherwise reinterpret whatever the driver stored there.
    const QVariant handle = driver->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    *driverOut = driver;
    return *static_cast<sqlite3* const*>(handle.constData());
}

// The type Qt's driver gives a column declared so.
int qtColumnType(const QString& declared)
{
    // Whole names are compared, except for numeric, which may carry a precision: "NUMERIC(10,2)"
    // gives Double and "INTEGER" gives Int, while "varchar(20)" and "bigint" both fall through to
    // QString.
    const QString t = declared.toLower();
    if (t == QLatin1String("integer") || t == QLatin1String("int"))
        return QMetaType::Int;
    if (t == QLatin1String("double") || t == QLatin1String("float") || t == QLatin1String("real")
        || t.startsWith(QLatin1String("numeric")))
        return QMetaType::Double;
    if (t == QLatin1String("blob"))
        return QMetaType::QByteArray;
    if (t == QLatin1String("boolean") || t == QLatin1String("bool"))
        return QMetaType::Bool;
    return QMetaType::QString;
}

// Expects zero-terminated UTF-16. A null pointer, which SQLite returns for the table or declared
// type of an expression column, becomes a null QString.
QString text16(const void* p) { return QString(static_cast<const QChar*>(p)); }

} // namespace

// Null means that the handle can't be shared, and then rc and tail are left untouched. Otherwise
// an object comes back even if SQLite rejected the text, so the caller must look at rc. tail
// points into text, which therefore has to outlive its use.
std::unique_ptr<SqliteStatement> SqliteStatement::compile(Connection& c, const QString& sql, const QByteArray& text, int* rc,
                                                          const char** tail)
{
    QSqlDriver* driver = nullptr;
    sqlite3* db = sharedHandle(c, &driver);
    if (!db)
        return nullptr;
    std::unique_ptr<SqliteStatement> st(new SqliteStatement(c, sql, driver, db));
    *rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &st->m_stmt, tail);
    return st;
}

// Null sends the caller to Qt SQL, whereas a statement that SQLite refuses to compile throws from
// fail().
std::unique_ptr<SqliteStatement> SqliteStatement::prepare(Connection& c, const QString& sql)
{
    int rc = SQLITE_OK;
    std::unique_ptr<SqliteStatement> st = compile(c, sql, sql.toUtf8(), &rc, nullptr);
    if (st && rc != SQLITE_OK)
        st->fail(rc);
    return st;
}

// Unlike prepare(), this never throws for SQL that doesn't compile: it returns null for that too,
// as it does for text that holds no statement at all.
std::unique_ptr<SqliteStatement> SqliteStatement::prepareRead(Connection& c, const QString& sql)
{
    const QByteArray text = sql.toUtf8();
    int rc = SQLITE_OK;
    const char* tail = nullptr;
    std::unique_ptr<SqliteStatement> st = compile(c, sql, text, &rc, &tail);
    if (!st || rc != SQLITE_OK || !st->m_stmt)
        return nullptr;
    // Qt's driver refuses a second statement after the first; so does this.
    for (const char* p = tail; p && p < text.constData() + text.size(); ++p)
        if (!std::strchr(" \t\n\r\f\v", *p) || !*p)
            return nullptr;
    sqlite3_stmt* encoding = nullptr;
    if (sqlite3_prepare_v2(st->m_db, "PRAGMA encoding", -1, &encoding, nullptr) == SQLITE_OK && sqlite3_step(encoding) == SQLITE_ROW)
        st->m_utf8Database = qstrcmp(reinterpret_cast<const char*>(sqlite3_column_text(encoding, 0)), "UTF-8") == 0;
    sqlite3_finalize(encoding);
    return st;
}

// The driver and the handle are borrowed. Only m_stmt, which compile() fills in afterwards, is
// released by the destructor.
SqliteStatement::SqliteStatement(Connection& c, const QString& sql, QSqlDriver* driver, sqlite3* db)
    : m_c(c), m_sql(sql), m_driver(driver), m_db(db)
{
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(m_stmt); }

// A kept statement belongs to the handle it was compiled on. If the driver was closed and reopened
// on another handle, the comparison fails and the statement must not be used again.
bool SqliteStatement::usable() const
{
    if (!m_driver->isOpen())
        return false;
    const QVariant handle = m_driver->handle();
    return handle.isValid() && *static_cast<sqlite3* const*>(handle.constData()) == m_db;
}

// Always throws. The message is copied first, since later SQLite calls on the handle may replace
// it, and the bindings are cleared so that no pointer into a row's cells stays behind.
void SqliteStatement::fail(int code)
{
    // Worded as Qt SQL words it: SQLite's message as the database's text.
    const QString text = QString::fromUtf8(sqlite3_errmsg(m_db));
    if (m_stmt) {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    throw statementError(m_c.database(), QSqlError(QString(), text, QSqlError::StatementError, QString::number(code)), m_sql);
}

// Qt's driver binds text as UTF-16 and SQLite stores it in the database's
// encoding; ASCII cells are the same characters as UTF-8, so they go as they
// are, other text as the UTF-16 Qt would hand over. Booleans are numbers
// (Connection::bindValue); dates and anything else go through the value.
bool SqliteStatement::bind(int i, const RowValues& row, int field)
{
    // Parameters count from 0 here and from 1 in SQLite, hence i + 1 throughout. Cells of variable
    // length start with a 4-byte count, followed by the data at d + 4.
    const char* d = nullptr;
    int rc;
    switch (row.cellAt(field, &d)) {
    case RowValues::Null:
        rc = sqlite3_bind_null(m_stmt, i + 1);
        break;
    case RowValues::Int:
        rc = sqlite3_bind_int(m_stmt, i + 1, get<qint32>(d));
        break;
    case RowValues::LongLong:
        rc = sqlite3_bind_int64(m_stmt, i + 1, get<qint64>(d));
        break;
    case RowValues::Double:
        rc = sqlite3_bind_double(m_stmt, i + 1, get<double>(d));
        break;
    case RowValues::Bool:
        rc = sqlite3_bind_int(m_stmt, i + 1, *d ? 1 : 0);
        break;
    case RowValues::Latin1:
        // SQLITE_STATIC makes SQLite keep the pointer without copying, so the row must stay
        // unchanged until exec() or clearBindings() has dropped the binding.
        rc = sqlite3_bind_text(m_stmt, i + 1, d + 4, int(get<quint32>(d)), SQLITE_STATIC);
        break;
    case RowValues::EmptyText:
        rc = sqlite3_bind_text(m_stmt, i + 1, "", 0, SQLITE_STATIC); // empty, not null
        break;
    case RowValues::Utf16:
        // The stored count is in UTF-16 units while SQLite wants bytes: a count of 3 binds 6
        // bytes.
        rc = sqlite3_bind_text16(m_stmt, i + 1, d + 4, int(2 * get<quint32>(d)), SQLITE_TRANSIENT);
        break;
    case RowValues::Bytes:
        rc = sqlite3_bind_blob(m_stmt, i + 1, d + 4, int(get<quint32>(d)), SQLITE_STATIC);
        break;
    default:
        // Goes to the QVariant overload, whose false for an unhandled type is passed on to the
        // caller.
        return bind(i, m_c.bindValue(row.at(field)));
    }
    if (rc != SQLITE_OK)
        fail(rc);
    return true;
}

// The forms Qt's driver gives these types; a typed null (text, bytes) is a
// null. Other types (times, unsigned numbers, ...) are left to Qt SQL.
bool SqliteStatement::bind(int i, const QVariant& v)
{
    int rc;
    if (!v.isValid() || v.isNull()) {
        rc = sqlite3_bind_null(m_stmt, i + 1);
    } else {
        switch (v.typeId()) {
        case QMetaType::Int:
            rc = sqlite3_bind_int(m_stmt, i + 1, v.toInt());
            break;
        case QMetaType::Double:
            rc = sqlite3_bind_double(m_stmt, i + 1, v.toDouble());
            break;
        case QMetaType::LongLong:
            rc = sqlite3_bind_int64(m_stmt, i + 1, v.toLongLong());
            break;
        case QMetaType::QString: {
            const QString& s = *static_cast<const QString*>(v.constData());
            // The string is tested itself because QVariant::isNull() in Qt 6 doesn't look inside a
            // QString. The copy made by SQLITE_TRANSIENT is needed as v may be a temporary, as it
            // is when called from the row overload.
            rc = s.isNull() ? sqlite3_bind_null(m_stmt, i + 1)
                            : sqlite3_bind_text16(m_stmt, i + 1, s.isEmpty() ? static_cast<const void*>(u"") : static_cast<const void*>(s.utf16()), int(s.size() * 2), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QByteArray: {
            const QByteArray& a = *static_cast<const QByteArray*>(v.constData());
            // SQLite binds NULL when given a null blob pointer, so an empty array passes a valid
            // pointer with length 0 to stay distinct from null.
            rc = a.isNull() ? sqlite3_bind_null(m_stmt, i + 1)
                            : sqlite3_bind_blob(m_stmt, i + 1, a.isEmpty() ? "" : a.constData(), int(a.size()), SQLITE_TRANSIENT);
            break;
        }
        default:
            return false;
        }
    }
    if (rc != SQLITE_OK)
        fail(rc);
    return true;
}

void SqliteStatement::clearBindings() { sqlite3_clear_bindings(m_stmt); }

// Steps once and returns the number of rows changed. A result row counts as success but isn't
// read.
int SqliteStatement::exec()
{
    // Closed meanwhile: Qt gave up its handle, which SQLite keeps open while
    // this statement exists; nothing may be written through it any more.
    if (!m_driver->isOpen()) {
        clearBindings();
        throw DbError::lostConnection(m_sql);
    }
    const int rc = sqlite3_step(m_stmt);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        fail(rc);
    // This count belongs to the connection's latest insert, update or delete, so it is taken
    // before anything else runs on the handle.
    const int changed = sqlite3_changes(m_db);
    sqlite3_reset(m_stmt);
    // No pointer into a row is kept past its exec.
    sqlite3_clear_bindings(m_stmt);
    return changed;
}

// The value is kept per connection, not per statement, so it must be read before another insert on
// the same handle.
qint64 SqliteStatement::lastInsertId() const { return sqlite3_last_insert_rowid(m_db); }

// ---- reading ------------------------------------------------------------------
// Each step below is what Qt's SQLite driver does for QSqlQuery::exec(),
// next(), record() and value(), so that a Dataset reads the same either way.

int SqliteStatement::parameterCount() const { return sqlite3_bind_parameter_count(m_stmt); }

// Accepts "id" and ":id" alike. SQLite answers index 0 for an unknown name, which gives false.
// Otherwise its 1-based index is lowered by one, because bind() adds one again.
bool SqliteStatement::bindNamed(const QString& name, const QVariant& v)
{
    const QByteArray key = (name.startsWith(QLatin1Char(':')) ? name : QLatin1Char(':') + name).toUtf8();
    const int i = sqlite3_bind_parameter_index(m_stmt, key.constData());
    return i > 0 && bind(i - 1, v);
}

// Executes the statement and already fetches the first row, since column types are known only
// then. m_first records the position: 0 not started, 1 first row fetched but not yet handed out, 2
// within the rows, 3 ended.
void SqliteStatement::start()
{
    m_first = 0;
    int rc = sqlite3_step(m_stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        QString text;
        // For these two codes the result code and message are taken after the reset. For others,
        // such as a busy database, the message is read before the reset and the step's own code is
        // kept.
        if (rc == SQLITE_ERROR || rc == SQLITE_CONSTRAINT) {
            rc = sqlite3_reset(m_stmt);
            text = text16(sqlite3_errmsg16(m_db));
        } else {
            text = text16(sqlite3_errmsg16(m_db));
            sqlite3_reset(m_stmt);
        }
        sqlite3_clear_bindings(m_stmt);
        throw statementError(m_c.database(),
                             QSqlError(QCoreApplication::translate("QSQLiteResult", "Unable to fetch row"), text,
                                       QSqlError::ConnectionError, QString::number(rc)),
                             m_sql);
    }
    m_first = rc == SQLITE_ROW ? 1 : 3;
    // Counted after the step, because stepping may recompile the statement against a changed
    // schema.
    const int n = sqlite3_column_count(m_stmt);
    m_types.resize(size_t(std::max(n, 0)));
    // The types are noted before any cell is read, as reading a cell in another form can convert
    // it and leave its reported type undefined. With no rows, each entry is -1.
    for (int i = 0; i < n; ++i)
        m_types[size_t(i)] = m_first == 1 ? sqlite3_column_type(m_stmt, i) : -1;
}

bool SqliteStatement::next()
{
    // start() has already stepped to this row, so it is only handed out; stepping here would skip
    // it.
    if (m_first == 1) {
        m_first = 2;
        return true;
    }
    // After the end SQLite would run the statement again from its first row if stepped, so state 3
    // keeps answering false.
    if (m_first != 2)
        return false;
    if (sqlite3_step(m_stmt) == SQLITE_ROW)
        return true;
    m_first = 3;
    return false;
}

void SqliteStatement::reset()
{
    m_first = 0;
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

// Needs start() first, since it describes the columns counted in m_types. The reference stays
// valid, but its contents may be replaced by a later call.
const QSqlRecord& SqliteStatement::record()
{
    // Described again only when SQLite compiled the statement again (another
    // workstation changed a table) or the first row's types differ.
    const int prepares = sqlite3_stmt_status(m_stmt, SQLITE_STMTSTATUS_REPREPARE, 0);
    if (prepares == m_recordPrepares && m_types == m_recordTypes)
        return m_record;
    m_record = QSqlRecord();
    for (int i = 0; i < int(m_types.size()); ++i) {
        const QString name = text16(sqlite3_column_name16(m_stmt, i)).remove(QLatin1Char('"'));
        const QString table = text16(sqlite3_column_table_name16(m_stmt, i)).remove(QLatin1Char('"'));
        const QString declared = text16(sqlite3_column_decltype16(m_stmt, i));
        const int stp = m_types[size_t(i)];
        int type;
        // A declared type wins over what the first row holds. Expressions have none, so count(*)
        // gets Int from its first value, and an undeclared column of an empty result gets
        // UnknownType.
        if (!declared.isEmpty()) {
            type = qtColumnType(declared);
        } else {
            switch (stp) {
            case SQLITE_INTEGER: type = QMetaType::Int; break;
            case SQLITE_FLOAT: type = QMetaType::Double; break;
            case SQLITE_BLOB: type = QMetaType::QByteArray; break;
            case SQLITE_TEXT: type = QMetaType::QString; break;
            default: type = QMetaType::UnknownType; break;
            }
        }
        QSqlField field(name, QMetaType(type), table);
        field.setSqlType(stp);
        m_record.append(field);
    }
    m_recordPrepares = prepares;
    m_recordTypes = m_types;
    return m_record;
}

// Ask this before utf8() or utf16() on the same cell, because their conversions can make SQLite's
// type answer undefined.
SqliteStatement::Cell SqliteStatement::cellType(int col) const
{
    switch (sqlite3_column_type(m_stmt, col)) {
    case SQLITE_NULL: return Cell::Null;
    case SQLITE_INTEGER: return Cell::Integer;
    case SQLITE_FLOAT: return Cell::Float;
    case SQLITE_BLOB: return Cell::Blob;
    default: return Cell::Text;
    }
}

qint64 SqliteStatement::integer(int col) const { return sqlite3_column_int64(m_stmt, col); }

double SqliteStatement::real(int col) const { return sqlite3_column_double(m_stmt, col); }

// The text is requested before its size, because that call may convert the cell and so change the
// byte count. The pointer belongs to SQLite and ends with the next step, reset or conversion of
// the cell.
const char* SqliteStatement::utf8(int col, qsizetype* size) const
{
    const char* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col));
    *size = sqlite3_column_bytes(m_stmt, col);
    return p;
}

// The size is returned in UTF-16 units, half the byte count. The same order of calls and the same
// pointer lifetime apply as in utf8().
const char16_t* SqliteStatement::utf16(int col, qsizetype* size) const
{
    const auto* p = static_cast<const char16_t*>(sqlite3_column_text16(m_stmt, col));
    *size = sqlite3_column_bytes16(m_stmt, col) / qsizetype(sizeof(char16_t));
    return p;
}

// Returns copies, so the result outlives the row. Integers come back as 64-bit whatever type
// record() gives the column, and NULL becomes a null QString variant.
QVariant SqliteStatement::value(int col) const
{
    switch (sqlite3_column_type(m_stmt, col)) {
    case SQLITE_BLOB: {
        const char* p = static_cast<const char*>(sqlite3_column_blob(m_stmt, col));
        return QByteArray(p, sqlite3_column_bytes(m_stmt, col));
    }
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(m_stmt, col)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_stmt, col));
    case SQLITE_NULL:
        return QVariant(QMetaType::fromType<QString>());
    default: {
        const QChar* p = static_cast<const QChar*>(sqlite3_column_text16(m_stmt, col));
        return QString(p, sqlite3_column_bytes16(m_stmt, col) / qsizetype(sizeof(QChar)));
    }
    }
}

#else

// Built without SQLite's own interface: every statement goes through Qt SQL.
std::unique_ptr<SqliteStatement> SqliteStatement::prepare(Connection&, const QString&) { return nullptr; }
// Since both factories return null in this build, callers get no object from them. The members
// below let code that uses the class compile and link unchanged.
std::unique_ptr<SqliteStatement> SqliteStatement::prepareRead(Connection&, const QString&) { return nullptr; }
SqliteStatement::~SqliteStatement() = default;
bool SqliteStatement::bind(int, const RowValues&, int) { return false; }
bool SqliteStatement::bind(int, const QVariant&) { return false; }
void SqliteStatement::clearBindings() {}
int SqliteStatement::exec() { return 0; }
qint64 SqliteStatement::lastInsertId() const { return 0; }
bool SqliteStatement::usable() const { return false; }
int SqliteStatement::parameterCount() const { return 0; }
bool SqliteStatement::bindNamed(const QString&, const QVariant&) { return false; }
void SqliteStatement::start() {}
bool SqliteStatement::next() { return false; }
void SqliteStatement::reset() {}
const QSqlRecord& SqliteStatement::record() { return m_record; }
SqliteStatement::Cell SqliteStatement::cellType(int) const { return Cell::Null; }
qint64 SqliteStatement::integer(int) const { return 0; }
double SqliteStatement::real(int) const { return 0; }
const char* SqliteStatement::utf8(int, qsizetype* size) const
{
    *size = 0;
    return nullptr;
}
const char16_t* SqliteStatement::utf16(int, qsizetype* size) const
{
    *size = 0;
    return nullptr;
}
QVariant SqliteStatement::value(int) const { return {}; }

#endif

} // namespace db
