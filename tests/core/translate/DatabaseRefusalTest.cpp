// The database's refusals met for real on each back end (another
// workstation holds the write lock, a database that may only be read, a full
// file) reach the user as the program's Chinese text naming the cause, with
// PostgreSQL's own reason after it, and change nothing stored.

#include "core/TranslateException.h"
#include "db/Connection.h"
#include "db/Refusal.h"
#include "fixtures/TestDb.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <optional>

namespace {

struct Case {
    const char* name;
    db::Refusal refusal;
    const char* serverWords;   // PostgreSQL: words of its reason as told
};

TEST(DatabaseRefusal, EachRefusalIsToldInChineseAndChangesNothing)
{
    const Case cases[] = {
        // A lock waited for too long is a cause the program knows: told in its own words.
        { "busy", db::Refusal::Busy, "另一台工作站占用这些数据的时间超过了等候的限度" },
        { "read-only", db::Refusal::ReadOnly, "read-only transaction" },
        { "full", db::Refusal::Full, nullptr },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        testsupport::TestDatabase tdb;
        db::Connection& c = tdb.conn();
        const bool pg = c.dialect().isPostgres();
        if (pg && k.refusal == db::Refusal::Full)
            continue;   // a server's full disk cannot be made here; its SQLSTATE is in RefusalOf below
        c.exec(QStringLiteral("CREATE TABLE R (ID integer, Note text)"));
        c.exec(QStringLiteral("INSERT INTO R (ID, Note) VALUES (1, 'a')"));

        // The connection that is refused, and what refuses it.
        db::Connection* writer = &c;
        std::unique_ptr<db::Connection> other;
        std::optional<db::Transaction> held;
        QString note = QStringLiteral("b");
        switch (k.refusal) {
        case db::Refusal::Busy:
            // Another workstation is inside its save; this one waits no time.
            other = tdb.openAnother();
            held.emplace(*other);
            if (pg) {
                other->exec(QStringLiteral("LOCK TABLE R IN EXCLUSIVE MODE"));
                c.exec(QStringLiteral("SET lock_timeout = '1ms'"));
            } else {
                c.exec(QStringLiteral("PRAGMA busy_timeout = 0"));
            }
            break;
        case db::Refusal::ReadOnly: {
            // The file opened read-only (SQLite's connect option), or a
            // session the server lets only read.
            db::ConnectionParams p = tdb.params();
            if (!pg)
                p.options = QStringLiteral("QSQLITE_OPEN_READONLY");
            other = db::Connection::open(p);
            if (pg)
                other->exec(QStringLiteral("SET default_transaction_read_only = on"));
            writer = other.get();
            break;
        }
        case db::Refusal::Full:
            // The file may not grow beyond the pages it has (max_page_count is
            // never set below them); a text longer than a page needs more.
            c.exec(QStringLiteral("PRAGMA max_page_count = 1"));
            note = QString(20000, QLatin1Char('x'));
            break;
        default:
            break;
        }

        try {
            writer->exec(QStringLiteral("INSERT INTO R (ID, Note) VALUES (2, :n)"), { { QStringLiteral("n"), note } });
            ADD_FAILURE() << "the write went through";
        } catch (const db::DbError& e) {
            EXPECT_FALSE(e.connectionLost());
            const QString text = db::refusalText(k.refusal);
            EXPECT_TRUE(e.message().startsWith(text)) << e.message().toStdString();
            const QString words = e.message().section(QStringLiteral("服务器的原因："), 0, 0);
            EXPECT_FALSE(words.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << e.message().toStdString();
            if (k.refusal == db::Refusal::Busy)
                EXPECT_FALSE(e.message().contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << e.message().toStdString();
            if (pg)
                EXPECT_TRUE(e.message().contains(QStringLiteral("服务器的原因：")) && e.message().contains(QString::fromUtf8(k.serverWords)))
                    << e.message().toStdString();
            else
                EXPECT_EQ(e.message(), text);
            // The application's handler shows it as it is.
            const core::TranslatedError shown = core::TranslateException(e.message());
            EXPECT_TRUE(shown.show);
            EXPECT_EQ(shown.text, e.message());
        }
        held.reset();
        if (k.refusal == db::Refusal::Busy)
            c.exec(pg ? QStringLiteral("RESET lock_timeout") : QStringLiteral("PRAGMA busy_timeout = 10000"));
        if (k.refusal == db::Refusal::Full)
            c.exec(QStringLiteral("PRAGMA max_page_count = 2147483646"));
        EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM R")).toInt(), 1);
        EXPECT_EQ(c.scalar(QStringLiteral("SELECT Note FROM R WHERE ID = 1")).toString(), QStringLiteral("a"));
    }
}

// The code a database gives decides; words only where no code names a cause.
TEST(DatabaseRefusal, RefusalOfCodesThenWords)
{
    using db::Backend;
    using db::Refusal;
    const struct {
        Backend backend;
        const char* code;
        const char* text;
        Refusal want;
    } cases[] = {
        { Backend::SQLite, "5", "database is locked", Refusal::Busy },
        { Backend::SQLite, "517", "database is locked", Refusal::Busy },   // SQLITE_BUSY_SNAPSHOT
        { Backend::SQLite, "6", "database table is locked", Refusal::Busy },
        { Backend::SQLite, "8", "attempt to write a readonly database", Refusal::ReadOnly },
        { Backend::SQLite, "13", "database or disk is full", Refusal::Full },
        { Backend::SQLite, "", "database is locked", Refusal::Busy },
        { Backend::SQLite, "19", "UNIQUE constraint failed: R.ID", Refusal::None },
        { Backend::PostgreSQL, "55P03", "canceling statement due to lock timeout", Refusal::Busy },
        { Backend::PostgreSQL, "40P01", "deadlock detected", Refusal::Busy },
        { Backend::PostgreSQL, "25006", "cannot execute INSERT in a read-only transaction", Refusal::ReadOnly },
        { Backend::PostgreSQL, "53100", "could not extend file: No space left on device", Refusal::Full },
        { Backend::PostgreSQL, "42501", "permission denied for table r", Refusal::Denied },
        { Backend::PostgreSQL, "23505", "duplicate key value violates unique constraint", Refusal::None },
    };
    for (const auto& k : cases)
        EXPECT_EQ(db::refusalOf(k.backend, QLatin1String(k.code), QLatin1String(k.text)), k.want) << k.code << " " << k.text;
}

// The server's reason of a known cause is told in Chinese, found by its
// SQLSTATE or, without one, by the server's words; any other stays as given.
TEST(DatabaseRefusal, KnownServerReasonsAreToldInChinese)
{
    const QString lockWait = QStringLiteral("另一台工作站占用这些数据的时间超过了等候的限度");
    const QString deadlock = QStringLiteral("两台工作站在互相等候对方占用的数据，服务器取消了其中一方的操作");
    const QString conflict = QStringLiteral("另一台工作站同时修改了同样的数据，服务器取消了这次操作");
    const struct {
        const char* code;
        const char* reason;
        QString want;   // empty: the reason as given
    } cases[] = {
        { "55P03", "canceling statement due to lock timeout", lockWait },
        { "55P03", "could not obtain lock on row in relation \"r\"", lockWait },
        { "40P01", "deadlock detected", deadlock },
        { "40001", "could not serialize access due to concurrent update", conflict },
        { "", "canceling statement due to lock timeout", lockWait },
        { "", "deadlock detected", deadlock },
        { "", "could not serialize access due to read/write dependencies among transactions", conflict },
        { "25006", "cannot execute INSERT in a read-only transaction", {} },
        { "42501", "permission denied for table r", {} },
        { "XX000", "some cause nobody foresaw", {} },
    };
    for (const auto& k : cases) {
        const QString reason = QString::fromUtf8(k.reason);
        EXPECT_EQ(db::serverReasonWords(QLatin1String(k.code), reason), k.want.isEmpty() ? reason : k.want) << k.code << " " << k.reason;
    }
}

} // namespace
