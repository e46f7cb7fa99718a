#include "db/SqliteStatement.h"

#include "db/DatasetRow.h"
#include "db/StatementError.h"

#include <QMutex>
#include <QSqlDriver>
#include <QSqlError>

#ifdef ERP_SQLITE_NATIVE
#include <dlfcn.h>
#include <sqlite3.h>
#endif

namespace db {

#ifdef ERP_SQLITE_NATIVE

namespace {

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
    static QBasicMutex lock;
    static const void* checked = nullptr;
    static bool shared = false;
    const void* vtable = *reinterpret_cast<const void* const*>(driver);
    QMutexLocker guard(&lock);
    if (vtable == checked)
        return shared;
    shared = false;
    Dl_info theirs{}, ours{};
    if (dladdr(vtable, &theirs) && theirs.dli_fname && dladdr(reinterpret_cast<const void*>(&driverSharesLibrary), &ours)
        && theirs.dli_fbase != ours.dli_fbase) {
        if (void* plugin = dlopen(theirs.dli_fname, RTLD_LAZY | RTLD_NOLOAD)) {
            const void* step = dlsym(plugin, "sqlite3_step");
            shared = step && step == reinterpret_cast<const void*>(&sqlite3_step);
            dlclose(plugin);
        }
    }
    checked = vtable;
    return shared;
}

} // namespace

std::unique_ptr<SqliteStatement> SqliteStatement::prepare(Connection& c, const QString& sql)
{
    if (!c.dialect().isSQLite())
        return nullptr;
    const QSqlDatabase database = c.database();
    QSqlDriver* driver = database.driver();
    if (!driver || !database.isOpen() || !driverSharesLibrary(driver))
        return nullptr;
    const QVariant handle = driver->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    sqlite3* db = *static_cast<sqlite3* const*>(handle.constData());
    if (!db)
        return nullptr;
    std::unique_ptr<SqliteStatement> st(new SqliteStatement(c, sql, driver, db));
    const QByteArray text = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &st->m_stmt, nullptr);
    if (rc != SQLITE_OK)
        st->fail(rc);
    return st;
}

SqliteStatement::SqliteStatement(Connection& c, const QString& sql, QSqlDriver* driver, sqlite3* db)
    : m_c(c), m_sql(sql), m_driver(driver), m_db(db)
{
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(m_stmt); }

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
        rc = sqlite3_bind_text(m_stmt, i + 1, d + 4, int(get<quint32>(d)), SQLITE_STATIC);
        break;
    case RowValues::EmptyText:
        rc = sqlite3_bind_text(m_stmt, i + 1, "", 0, SQLITE_STATIC); // empty, not null
        break;
    case RowValues::Utf16:
        rc = sqlite3_bind_text16(m_stmt, i + 1, d + 4, int(2 * get<quint32>(d)), SQLITE_TRANSIENT);
        break;
    case RowValues::Bytes:
        rc = sqlite3_bind_blob(m_stmt, i + 1, d + 4, int(get<quint32>(d)), SQLITE_STATIC);
        break;
    default:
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
            rc = s.isNull() ? sqlite3_bind_null(m_stmt, i + 1)
                            : sqlite3_bind_text16(m_stmt, i + 1, s.isEmpty() ? static_cast<const void*>(u"") : static_cast<const void*>(s.utf16()), int(s.size() * 2), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QByteArray: {
            const QByteArray& a = *static_cast<const QByteArray*>(v.constData());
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
    const int changed = sqlite3_changes(m_db);
    sqlite3_reset(m_stmt);
    // No pointer into a row is kept past its exec.
    sqlite3_clear_bindings(m_stmt);
    return changed;
}

qint64 SqliteStatement::lastInsertId() const { return sqlite3_last_insert_rowid(m_db); }

#else

// Built without SQLite's own interface: every statement goes through Qt SQL.
std::unique_ptr<SqliteStatement> SqliteStatement::prepare(Connection&, const QString&) { return nullptr; }
SqliteStatement::~SqliteStatement() = default;
bool SqliteStatement::bind(int, const RowValues&, int) { return false; }
bool SqliteStatement::bind(int, const QVariant&) { return false; }
void SqliteStatement::clearBindings() {}
int SqliteStatement::exec() { return 0; }
qint64 SqliteStatement::lastInsertId() const { return 0; }

#endif

} // namespace db
