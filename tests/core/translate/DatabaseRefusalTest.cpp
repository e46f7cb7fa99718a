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
    const char* serverWords;   // PostgreSQL: words of its reason
};

TEST(DatabaseRefusal, EachRefusalIsToldInChineseAndChangesNothing)
{
    const Case cases[] = {
        { "busy", db::Refusal::Busy, "lock timeout" },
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
            if (pg)
                EXPECT_TRUE(e.message().contains(QStringLiteral("服务器的原因：")) && e.message().contains(QLatin1String(k.serverWords)))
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

} // namespace
