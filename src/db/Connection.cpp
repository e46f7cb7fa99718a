#include "db/Connection.h"
#include "db/KeptQuery.h"
#include "db/Refusal.h"
#include "db/StatementError.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <algorithm>
#include <optional>
#include <QSqlError>
#include <QSqlRecord>
#include <QUuid>

namespace db {

DbError::DbError(const QString& message, const QString& sql)
    : std::runtime_error(message.toStdString()), m_message(message), m_sql(sql)
{
}

DbError DbError::lostConnection(const QString& sql)
{
    DbError e(lostConnectionText(), sql);
    e.m_lost = true;
    return e;
}

const QString& DbError::lostConnectionText()
{
    static const QString text = QStringLiteral("网络连接断开，请检查网络是否正常。   \r\n如果要继续操作，请重新打开软件。");
    return text;
}

const QString& DbError::lostConnectionCaption()
{
    static const QString caption = QStringLiteral("网络断开");
    return caption;
}

QString refusalText(Refusal why, const QString& serverReason)
{
    QString text;
    switch (why) {
    case Refusal::None:
        return serverReason;
    case Refusal::Busy:
        text = QStringLiteral("数据库正忙：另一台工作站正在保存数据，这次操作没有完成。\r\n请稍等片刻后再试一次。");
        break;
    case Refusal::ReadOnly:
        text = QStringLiteral("数据库只允许读取，不能写入，这次操作没有完成。\r\n请检查数据库文件及其所在文件夹的写入权限，或请系统管理员处理。");
        break;
    case Refusal::Full:
        text = QStringLiteral("数据库所在的磁盘已满，数据写不进去，这次操作没有完成。\r\n请清理出磁盘空间后再试一次。");
        break;
    case Refusal::Denied:
        text = QStringLiteral("数据库拒绝了这项操作：登录数据库的用户没有相应的权限。\r\n请系统管理员检查数据库用户的权限。");
        break;
    }
    if (!serverReason.trimmed().isEmpty())
        text += QStringLiteral("\r\n\r\n服务器的原因：") + serverReason.trimmed();
    return text;
}

QString serverReasonWords(const QString& nativeCode, const QString& serverReason)
{
    // The causes the busy refusal stands for are known whatever the server's
    // language: told in our words. Any other reason stays the server's own,
    // it may name what the site's administrator has to look at.
    static const struct {
        const char* code;
        const char* words;   // the server's words where no code came back
        const char* reason;
    } known[] = {
        { "55P03", "lock timeout", "另一台工作站占用这些数据的时间超过了等候的限度" },
        { "55P03", "could not obtain lock", "另一台工作站占用这些数据的时间超过了等候的限度" },
        { "40P01", "deadlock detected", "两台工作站在互相等候对方占用的数据，服务器取消了其中一方的操作" },
        { "40001", "could not serialize access", "另一台工作站同时修改了同样的数据，服务器取消了这次操作" },
    };
    const QString code = nativeCode.trimmed();
    for (const auto& k : known)
        if (code == QLatin1String(k.code))
            return QString::fromUtf8(k.reason);
    for (const auto& k : known)
        if (serverReason.contains(QLatin1String(k.words), Qt::CaseInsensitive))
            return QString::fromUtf8(k.reason);
    return serverReason;
}

Refusal refusalOf(Backend backend, const QString& nativeCode, const QString& text)
{
    const QString code = nativeCode.trimmed();
    if (backend == Backend::SQLite) {
        // Primary result codes; an extended code carries its primary one in
        // the low byte (SQLITE_BUSY_SNAPSHOT, SQLITE_READONLY_DBMOVED, ...).
        bool ok = false;
        const int n = code.toInt(&ok);
        if (ok) {
            switch (n & 0xff) {
            case 5:    // SQLITE_BUSY: another connection holds the write lock
            case 6:    // SQLITE_LOCKED
                return Refusal::Busy;
            case 8:    // SQLITE_READONLY
            // SQLITE_CANTOPEN of a statement: the database file is open but
            // what SQLite makes beside it (the -wal, -shm, journal) cannot
            // be, as in a folder that may only be read.
            case 14:
                return Refusal::ReadOnly;
            case 13:   // SQLITE_FULL
                return Refusal::Full;
            default:
                break;
            }
        }
    } else {
        if (code == QLatin1String("55P03") || code == QLatin1String("40P01") || code == QLatin1String("40001"))
            return Refusal::Busy;   // lock not available (lock_timeout), deadlock, serialisation failure
        if (code == QLatin1String("25006"))
            return Refusal::ReadOnly;   // read-only transaction (default_transaction_read_only, a standby)
        if (code == QLatin1String("53100"))
            return Refusal::Full;
        if (code == QLatin1String("42501"))
            return Refusal::Denied;
    }
    // Without a code that names the cause, the words of either database.
    static const struct {
        const char* words;
        Refusal why;
    } phrases[] = {
        { "database is locked", Refusal::Busy },
        { "database table is locked", Refusal::Busy },
        { "database schema is locked", Refusal::Busy },
        { "canceling statement due to lock timeout", Refusal::Busy },
        { "could not obtain lock", Refusal::Busy },
        { "deadlock detected", Refusal::Busy },
        { "readonly database", Refusal::ReadOnly },
        { "read-only transaction", Refusal::ReadOnly },
        { "database or disk is full", Refusal::Full },
        { "No space left on device", Refusal::Full },
        { "permission denied for", Refusal::Denied },
    };
    for (const auto& p : phrases)
        if (text.contains(QLatin1String(p.words), Qt::CaseInsensitive))
            return p.why;
    return Refusal::None;
}

QString sqliteReadOnlyText(const QString& file, bool besideFile)
{
    const QFileInfo info(file);
    const QFileInfo folder(info.absolutePath());
    const bool fileBarred = info.exists() && !info.isWritable();
    const bool folderBarred = folder.exists() && !folder.isWritable();
    const QString cause = refusalText(Refusal::ReadOnly).section(QStringLiteral("\r\n"), 0, 0) + QStringLiteral("\r\n");
    // SQLite writes its journal and WAL files beside the database: a folder
    // that may only be read refuses a file that may be written.
    if ((besideFile || folderBarred) && !fileBarred)
        return cause + QStringLiteral("请检查数据库所在文件夹的写入权限（数据库要在该文件夹中建立临时文件），或请系统管理员处理。");
    if (fileBarred && !folderBarred)
        return cause + QStringLiteral("请检查数据库文件的写入权限，或请系统管理员处理。");
    return refusalText(Refusal::ReadOnly);
}

Refusal refusalOfText(const QString& message)
{
    // By the sentence that names the cause: what to do may name a file.
    for (const Refusal why : { Refusal::Busy, Refusal::ReadOnly, Refusal::Full, Refusal::Denied })
        if (message.startsWith(refusalText(why).section(QStringLiteral("\r\n"), 0, 0)))
            return why;
    return Refusal::None;
}

namespace {
QAtomicInt g_counter;

// The server's own sentence for a refusal: PostgreSQL's primary message
// without its severity word and the lines of detail under it.
QString serverReason(const QSqlError& e)
{
    QString t = e.databaseText().trimmed();
    const int eol = t.indexOf(QLatin1Char('\n'));
    if (eol >= 0)
        t = t.left(eol).trimmed();
    for (const char* severity : { "ERROR:", "FATAL:" })
        if (t.startsWith(QLatin1String(severity)))
            t = t.mid(int(qstrlen(severity))).trimmed();
    return t;
}

// A session the server ended or the network cut: SQLSTATE class 08
// (connection exception), 57P01..57P03 (server shutting down, admin
// command), or the client library's own words when no SQLSTATE came back.
bool isLostSession(const QSqlError& e)
{
    const QString state = e.nativeErrorCode();
    if (state.startsWith(QLatin1String("08")) || state == QLatin1String("57P01") || state == QLatin1String("57P02")
        || state == QLatin1String("57P03"))
        return true;
    static const char* const phrases[] = { "server closed the connection", "terminating connection",
                                           "no connection to the server", "connection to server was lost",
                                           "could not send data to server", "could not receive data from server",
                                           "connection not open", "database not open" };
    const QString text = e.databaseText() + QLatin1Char(' ') + e.driverText();
    for (const char* p : phrases)
        if (text.contains(QLatin1String(p), Qt::CaseInsensitive))
            return true;
    return false;
}

QString errorText(const QSqlError& e)
{
    QString t = e.databaseText().trimmed();
    if (t.isEmpty())
        t = e.text().trimmed();
    return t;
}
// The client's connect options with one more server setting for the session
// ("-c name=value" in libpq's "options" entry, added to one already there, or
// else to the PGOPTIONS of the environment, which an "options" entry would
// otherwise replace).
QString withSessionSetting(const QString& connectOptions, const QString& setting)
{
    QStringList parts = connectOptions.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& part : parts) {
        const QString t = part.trimmed();
        if (!t.startsWith(QLatin1String("options="), Qt::CaseInsensitive))
            continue;
        QString value = t.mid(8).trimmed();
        if (value.size() >= 2 && value.startsWith(QLatin1Char('\'')) && value.endsWith(QLatin1Char('\'')))
            value = value.mid(1, value.size() - 2);
        part = QStringLiteral("options='%1 -c%2'").arg(value, setting);
        return parts.join(QLatin1Char(';'));
    }
    QString inherited = qEnvironmentVariable("PGOPTIONS").trimmed();
    inherited.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
    parts << (inherited.isEmpty() ? QStringLiteral("options=-c%1").arg(setting)
                                  : QStringLiteral("options='%1 -c%2'").arg(inherited, setting));
    return parts.join(QLatin1Char(';'));
}

// The catalog questions a connection asks again and again on PostgreSQL
// (does a table exist, which columns has it) run through statements kept
// prepared for the life of the connection: a later ask is one EXECUTE, where
// a statement prepared anew is a PREPARE to parse and plan, the EXECUTE and
// a DEALLOCATE. They read the system catalogs only, whose result columns no
// DDL changes, and every run reads the catalogs as they are then: tables
// another workstation created, dropped or altered meanwhile included.
// Returns the statement positioned before its first row; the caller reads it
// and then calls finish().
QSqlQuery& runCatalogQuery(Connection& c, const QString& sql, const PositionalParams& values)
{
    QSqlQuery& q = preparedForLife(c, sql);
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values.at(i));
    if (!q.exec()) {
        const QSqlError err = q.lastError();
        q.finish();
        throw statementError(c.database(), err, sql);
    }
    return q;
}

// A table or view (in a schema of the search path, or in the given schema)
// that the session's role may use, as information_schema.tables lists them.
const QString& relationFilter()
{
    static const QString filter = QStringLiteral(
        "c.relkind IN ('r', 'v', 'f', 'p') AND (pg_catalog.pg_has_role(c.relowner, 'USAGE') "
        "OR pg_catalog.has_table_privilege(c.oid, 'SELECT, INSERT, UPDATE, DELETE, TRUNCATE, REFERENCES, TRIGGER') "
        "OR pg_catalog.has_any_column_privilege(c.oid, 'SELECT, INSERT, UPDATE, REFERENCES'))");
    return filter;
}
} // namespace

Connection::Connection(const ConnectionParams& params, const QString& name)
    : m_params(params), m_name(name), m_dialect(params.backend)
{
}

std::unique_ptr<Connection> Connection::open(const ConnectionParams& params)
{
    const QString name = QStringLiteral("erp_conn_%1").arg(g_counter.fetchAndAddRelaxed(1));
    std::unique_ptr<Connection> c(new Connection(params, name));
    QSqlDatabase db;
    if (params.backend == Backend::SQLite) {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(params.file);
        QString options = params.options;
        if (!options.contains(QLatin1String("QSQLITE_BUSY_TIMEOUT"), Qt::CaseInsensitive))
            options += (options.isEmpty() ? QString() : QStringLiteral(";"))
                + QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(std::max(0, params.lockWaitMs));
        db.setConnectOptions(options);
    } else {
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(params.host);
        if (params.port > 0)
            db.setPort(params.port);
        db.setDatabaseName(params.database);
        db.setUserName(params.user);
        db.setPassword(params.password);
        // Quoted literals (db::quoted), the LIKE escape "ESCAPE '\\'" and the
        // driver's own formatting of bound values are written for standard
        // strings, where a backslash is an ordinary character. A server whose
        // default is off would read them as escapes, turning lookups into
        // errors and wrong matches; the session starts with it on, before the
        // driver looks at it.
        //
        // The planner overestimates the joins of stock movements to their
        // batches by orders of magnitude, which makes the server compile the
        // stock reports to machine code: seconds of compiling for well under
        // a second of summing. No statement of this program runs long enough
        // to gain from it, so the session goes without (set at connection,
        // it stays the session's own through a RESET ALL).
        //
        // A statement waits for another session's lock as long as SQLite's
        // busy timeout lets it, then fails with lock_not_available, which
        // reaches the user as the busy refusal; 0 would wait without end.
        db.setConnectOptions(withSessionSetting(
            withSessionSetting(
                withSessionSetting(params.options.isEmpty() ? QStringLiteral("connect_timeout=10") : params.options,
                                   QStringLiteral("standard_conforming_strings=on")),
                QStringLiteral("jit=off")),
            QStringLiteral("lock_timeout=%1").arg(std::max(1, params.lockWaitMs))));
    }
    if (!db.open()) {
        const QString err = errorText(db.lastError());
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        throw DbError(err);
    }
    if (params.backend == Backend::SQLite) {
        c->exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
        c->exec(QStringLiteral("PRAGMA journal_mode = WAL"));
        if (!params.hrDatabase.isEmpty() && !params.hrFile.isEmpty())
            c->exec(QStringLiteral("ATTACH DATABASE %1 AS %2").arg(quoted(params.hrFile), params.hrDatabase));
    } else {
        c->exec(QStringLiteral("SET client_min_messages TO warning"));
    }
    return c;
}

Connection::~Connection()
{
    dropKeptQueries(m_name);
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen()) {
            if (m_depth > 0)
                db.rollback();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase Connection::database() const { return QSqlDatabase::database(m_name, false); }

QVariant Connection::bindValue(const QVariant& v) const
{
    if (!v.isValid() || v.isNull())
        return v;
    if (v.metaType().id() == QMetaType::QDateTime) {
        // Both back ends keep the second a time was made in: PostgreSQL's
        // timestamp(0) would round 23:59:59.7 into the next day (and past the
        // day of the bill number made of it), where SQLite's text cuts.
        QDateTime t = v.toDateTime();
        if (t.isValid() && t.time().msec() != 0)
            t = t.addMSecs(-t.time().msec());
        if (m_dialect.isSQLite())
            return t.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        return t;
    }
    if (m_dialect.isSQLite()) {
        switch (v.metaType().id()) {
        case QMetaType::QDate:
            return v.toDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
        case QMetaType::Bool:
            return v.toBool() ? 1 : 0;
        default:
            break;
        }
    } else if (v.metaType().id() == QMetaType::Bool) {
        return v.toBool() ? 1 : 0;
    }
    return v;
}

void Connection::prepareAndExec(QSqlQuery& q, const QString& sql, const Params* named, const PositionalParams* positional)
{
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    std::optional<CurrentSchema> current;
    if (CurrentSchema::needed(m_dialect, sql))
        current.emplace(*this);
    const bool hasParams = (named && !named->isEmpty()) || (positional && !positional->isEmpty());
    bool ok;
    if (!hasParams) {
        ok = q.exec(sql);
    } else {
        if (!q.prepare(sql)) {
            const QSqlError err = q.lastError();
            q.clear(); // free the server-side statement before the error unwinds
            throw failure(err, sql);
        }
        if (named) {
            for (auto it = named->cbegin(); it != named->cend(); ++it) {
                const QString key = it.key().startsWith(QLatin1Char(':')) ? it.key() : QLatin1Char(':') + it.key();
                q.bindValue(key, bindValue(it.value()));
            }
        }
        if (positional) {
            for (int i = 0; i < positional->size(); ++i)
                q.bindValue(i, bindValue(positional->at(i)));
        }
        ok = q.exec();
    }
    if (!ok) {
        const QSqlError err = q.lastError();
        q.clear();
        throw failure(err, sql);
    }
}

DbError statementError(const QSqlDatabase& database, const QSqlError& e, const QString& sql)
{
    // A closed handle fails without any error text at all.
    if (!database.isOpen() || isLostSession(e))
        return DbError::lostConnection(sql);
    const QString text = errorText(e);
    // Busy, read-only, full: the program's words for the cause, whatever
    // path the error takes to the user; a server's reason goes with them.
    const Backend backend = database.driverName() == QLatin1String("QPSQL") ? Backend::PostgreSQL : Backend::SQLite;
    const Refusal why = refusalOf(backend, e.nativeErrorCode(), text + QLatin1Char(' ') + e.driverText());
    if (why == Refusal::ReadOnly && backend == Backend::SQLite) {
        // SQLITE_CANTOPEN of a statement: what SQLite makes beside the file.
        const bool besideFile = (e.nativeErrorCode().trimmed().toInt() & 0xff) == 14;
        return DbError(sqliteReadOnlyText(database.databaseName(), besideFile), sql);
    }
    if (why != Refusal::None)
        return DbError(refusalText(why, backend == Backend::PostgreSQL ? serverReasonWords(e.nativeErrorCode(), serverReason(e)) : QString()),
                       sql);
    return DbError(text.isEmpty() ? QStringLiteral("数据库操作失败。") : text, sql);
}

DbError Connection::failure(const QSqlError& e, const QString& sql) const
{
    return statementError(database(), e, sql);
}

int Connection::exec(const QString& sql, const Params& params)
{
    QSqlQuery q(database());
    prepareAndExec(q, sql, &params, nullptr);
    return q.numRowsAffected();
}

int Connection::execPositional(const QString& sql, const PositionalParams& params)
{
    QSqlQuery q(database());
    prepareAndExec(q, sql, nullptr, &params);
    return q.numRowsAffected();
}

QSqlQuery Connection::query(const QString& sql, const Params& params)
{
    QSqlQuery q(database());
    prepareAndExec(q, sql, &params, nullptr);
    return q;
}

QSqlQuery Connection::queryPositional(const QString& sql, const PositionalParams& params)
{
    QSqlQuery q(database());
    prepareAndExec(q, sql, nullptr, &params);
    return q;
}

namespace {
// A SELECT whose rows the caller reads in full before it returns: on SQLite
// it runs through a statement the connection keeps compiled, as the lookups
// of a window (its rights, its settings) come again at each open.
bool keptOnSQLite(const Dialect& dialect, const QString& sql)
{
    return dialect.isSQLite() && sql.trimmed().startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive);
}

std::vector<QVariantMap> allRows(QSqlQuery& q)
{
    std::vector<QVariantMap> out;
    while (q.next()) {
        const QSqlRecord r = q.record();
        QVariantMap m;
        for (int i = 0; i < r.count(); ++i)
            m.insert(r.fieldName(i), q.value(i));
        out.push_back(std::move(m));
    }
    return out;
}
} // namespace

QVariant Connection::scalar(const QString& sql, const Params& params)
{
    if (keptOnSQLite(m_dialect, sql)) {
        KeptQuery kept(*this, sql, params);
        return kept.query().next() ? kept.query().value(0) : QVariant();
    }
    QSqlQuery q = query(sql, params);
    if (q.next())
        return q.value(0);
    return {};
}

std::vector<QVariantMap> Connection::rows(const QString& sql, const Params& params)
{
    if (keptOnSQLite(m_dialect, sql)) {
        KeptQuery kept(*this, sql, params);
        return allRows(kept.query());
    }
    QSqlQuery q = query(sql, params);
    return allRows(q);
}

void Connection::execScript(const QString& script)
{
    // Statements end with ";" at the end of a line; quotes are not parsed.
    QString current;
    const QStringList lines = script.split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        QString line = raw;
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().startsWith(QLatin1String("--")))
            continue;
        current += line + QLatin1Char('\n');
        if (line.trimmed().endsWith(QLatin1Char(';'))) {
            QString stmt = current.trimmed();
            stmt.chop(1);
            if (!stmt.trimmed().isEmpty())
                exec(stmt);
            current.clear();
        }
    }
    if (!current.trimmed().isEmpty())
        exec(current.trimmed());
}

QDateTime Connection::serverNow()
{
    if (m_dialect.isSQLite())
        return QDateTime::currentDateTime();
    return scalar(QStringLiteral("SELECT LOCALTIMESTAMP(0)")).toDateTime();
}

bool Connection::tableExists(const QString& table)
{
    if (m_dialect.isSQLite()) {
        return scalar(QStringLiteral("SELECT count(*) FROM (SELECT name FROM sqlite_master WHERE type IN ('table','view') "
                                     "UNION ALL SELECT name FROM sqlite_temp_master WHERE type IN ('table','view')) "
                                     "WHERE lower(name) = lower(:t)"),
                      { { QStringLiteral("t"), table } })
                   .toInt()
            > 0;
    }
    QString schema;
    QString name = table;
    if (table.contains(QLatin1Char('.'))) {
        schema = table.section(QLatin1Char('.'), 0, 0).toLower();
        name = table.section(QLatin1Char('.'), 1);
    }
    // The catalog's name index finds a table named as given or in lower case
    // (as every unquoted name is kept) at once. Only when it finds none is a
    // name spelt in another case looked for: among the names that begin with
    // the first letter in either case, a range of the same index, where a
    // scan of the whole catalog would read every relation of every schema of
    // the database. (A name whose first character is not plain ASCII, where
    // the server's lower() may fold it otherwise, is looked for everywhere.)
    static const QString inSearchPath = QStringLiteral(
        "SELECT 1 FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
        "WHERE c.relname IN (lower(?), ?) AND n.nspname = ANY (pg_catalog.current_schemas(true)) AND %1 LIMIT 1")
                                            .arg(relationFilter());
    static const QString anyCaseInSearchPath = QStringLiteral(
        "SELECT CASE WHEN ascii(k.l) BETWEEN 1 AND 126 THEN EXISTS (SELECT 1 FROM pg_catalog.pg_class c "
        "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
        "WHERE (c.relname >= left(k.l, 1)::name COLLATE \"C\" AND c.relname < chr(ascii(k.l) + 1)::name COLLATE \"C\" "
        "OR c.relname >= upper(left(k.l, 1) COLLATE \"C\")::name COLLATE \"C\" "
        "AND c.relname < chr(ascii(upper(left(k.l, 1) COLLATE \"C\")) + 1)::name COLLATE \"C\") "
        "AND lower(c.relname) = k.l AND n.nspname = ANY (pg_catalog.current_schemas(true)) AND %1) "
        "ELSE EXISTS (SELECT 1 FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
        "WHERE lower(c.relname) = k.l AND n.nspname = ANY (pg_catalog.current_schemas(true)) AND %1) END "
        "FROM (SELECT lower(?) AS l) AS k").arg(relationFilter());
    static const QString inSchema = QStringLiteral(
        "SELECT CASE WHEN EXISTS (SELECT 1 FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
        "WHERE lower(c.relname) = lower(?) AND lower(n.nspname) = ? AND NOT pg_catalog.pg_is_other_temp_schema(n.oid) "
        "AND %1) THEN 1 ELSE 0 END").arg(relationFilter());
    if (schema.isEmpty()) {
        QSqlQuery& q = runCatalogQuery(*this, inSearchPath, { name, name });
        bool found = q.next();
        q.finish();
        if (!found) {
            QSqlQuery& anyCase = runCatalogQuery(*this, anyCaseInSearchPath, { name });
            found = anyCase.next() && anyCase.value(0).toBool();
            anyCase.finish();
        }
        return found;
    }
    QSqlQuery& q = runCatalogQuery(*this, inSchema, { name, schema });
    const bool found = q.next() && q.value(0).toInt() > 0;
    q.finish();
    return found;
}

QStringList Connection::columnsOf(const QString& table)
{
    QStringList cols;
    if (m_dialect.isPostgres()) {
        // The columns of the table (or view) the name finds, as the driver's
        // record() of the name in lower case lists them, in table order. The
        // server looks the name up along the search path itself, rather
        // than every relation of that name in every schema of the database
        // being tested for visibility.
        static const QString visible = QStringLiteral(
            "SELECT a.attname FROM pg_catalog.pg_attribute a "
            "WHERE a.attrelid = pg_catalog.to_regclass(pg_catalog.quote_ident(?)) AND a.attnum > 0 AND NOT a.attisdropped "
            "ORDER BY a.attnum");
        static const QString inSchema = QStringLiteral(
            "SELECT a.attname FROM pg_catalog.pg_class c JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid "
            "WHERE c.relname = ? AND c.relnamespace = (SELECT n.oid FROM pg_catalog.pg_namespace n WHERE n.nspname = ?) "
            "AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum");
        const QString lower = table.toLower();
        if (!lower.isEmpty()) {   // an empty name is no identifier the lookup takes
            QSqlQuery& q = lower.contains(QLatin1Char('.'))
                ? runCatalogQuery(*this, inSchema, { lower.section(QLatin1Char('.'), 1), lower.section(QLatin1Char('.'), 0, 0) })
                : runCatalogQuery(*this, visible, { lower });
            while (q.next())
                cols << q.value(0).toString().toLower();
            q.finish();
        }
    } else {
        const QSqlRecord rec = database().record(table);
        for (int i = 0; i < rec.count(); ++i)
            cols << rec.fieldName(i).toLower();
    }
    if (cols.isEmpty()) {
        // Temporary tables and attached schemas: ask for an empty result.
        try {
            QSqlQuery q = query(QStringLiteral("SELECT * FROM %1 WHERE 1=0").arg(table));
            const QSqlRecord r = q.record();
            for (int i = 0; i < r.count(); ++i)
                cols << r.fieldName(i).toLower();
        } catch (const DbError&) {
        }
    }
    return cols;
}

void Connection::onCommit(std::function<void()> fn)
{
    if (m_depth == 0) {
        fn();
        return;
    }
    m_onCommit.push_back(std::move(fn));
}

void Connection::onRollback(std::function<void()> fn)
{
    if (m_depth == 0)
        return;
    m_onRollback.push_back(std::move(fn));
}

void Connection::begin()
{
    if (m_depth == 0) {
        // Every transaction of the program writes. On SQLite it takes the
        // write lock at once: a second workstation waits at BEGIN (busy
        // timeout) instead of reading a state that is stale by the time it
        // writes, and two transactions can never each wait for the other.
        exec(m_dialect.isSQLite() ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
        m_failed = false;
    } else {
        exec(QStringLiteral("SAVEPOINT erp_sp%1").arg(m_depth));
    }
    ++m_depth;
}

void Connection::commit()
{
    if (m_depth <= 0)
        return;
    if (m_depth == 1) {
        if (m_failed) {
            rollback();
            throw DbError(QStringLiteral("事务中的某一步已经失败，全部改动已撤销"));
        }
        try {
            exec(QStringLiteral("COMMIT"));
        } catch (...) {
            rollback();
            throw;
        }
        m_depth = 0;
        auto hooks = std::move(m_onCommit);
        m_onCommit.clear();
        m_onRollback.clear();
        for (auto& h : hooks)
            h();
        return;
    }
    --m_depth;
    exec(QStringLiteral("RELEASE SAVEPOINT erp_sp%1").arg(m_depth));
}

void Connection::rollback()
{
    if (m_depth <= 0)
        return;
    if (m_depth == 1) {
        m_depth = 0;
        try {
            exec(QStringLiteral("ROLLBACK"));
        } catch (const DbError&) {
            // The connection may be gone; the server rolls back on its own.
        }
        auto hooks = std::move(m_onRollback);
        m_onRollback.clear();
        m_onCommit.clear();
        // Restore in reverse order of registration.
        for (auto it = hooks.rbegin(); it != hooks.rend(); ++it)
            (*it)();
        return;
    }
    --m_depth;
    try {
        exec(QStringLiteral("ROLLBACK TO SAVEPOINT erp_sp%1").arg(m_depth));
        exec(QStringLiteral("RELEASE SAVEPOINT erp_sp%1").arg(m_depth));
    } catch (const DbError&) {
        m_failed = true;
    }
}

Transaction::Transaction(Connection& c) : m_c(c)
{
    m_c.begin();
    m_level = m_c.m_depth;
}

Transaction::~Transaction()
{
    if (m_active) {
        try {
            rollback();
        } catch (...) {
        }
    }
}

void Transaction::commit()
{
    if (!m_active)
        return;
    m_active = false;
    m_c.commit();
}

void Transaction::rollback()
{
    if (!m_active)
        return;
    m_active = false;
    m_c.rollback();
}

} // namespace db
