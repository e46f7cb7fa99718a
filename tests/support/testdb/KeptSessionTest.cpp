// On PostgreSQL a test database's session is kept for the program's next
// test database: that one must find it as a new session starts, whatever
// the test before it left in it.

#include "fixtures/TestDb.h"

#include <gtest/gtest.h>

// Each round dirties a session through one TestDatabase, then opens a second and looks for the
// leftovers. The pid comparison carries the other checks: on a different session they could pass
// without showing that anything was reset.
TEST(KeptSession, TheNextTestDatabaseFindsTheSessionAsANewOne)
{
    if (testsupport::testBackend() != db::Backend::PostgreSQL)
        GTEST_SKIP() << "a session of its own per test database file";
    qint64 pid = 0;
    for (const bool openTransaction : { false, true }) {
        SCOPED_TRACE(openTransaction ? "left inside a transaction" : "left outside a transaction");
        {
            // The inner scope destroys this database before the next is constructed; pid is
            // declared outside to outlive it.
            testsupport::TestDatabase first;
            db::Connection& c = first.conn();
            pid = c.scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
            c.exec(QStringLiteral("CREATE TEMP TABLE left_behind (n integer)"));
            c.exec(QStringLiteral("SET statement_timeout = '123s'"));
            c.exec(QStringLiteral("SET search_path TO pg_catalog"));
            c.exec(QStringLiteral("SELECT pg_advisory_lock(4242)"));
            c.exec(QStringLiteral("LISTEN left_behind"));
            // WITH HOLD lets the cursor be declared outside a transaction block and outlive its
            // own transaction.
            c.exec(QStringLiteral("DECLARE left_behind CURSOR WITH HOLD FOR SELECT 1"));
            if (openTransaction) {
                // Begun last, so rolling it back would undo only the SET LOCAL and none of the
                // leftovers above.
                c.exec(QStringLiteral("BEGIN"));
                c.exec(QStringLiteral("SET LOCAL work_mem = '7MB'"));
            }
        }
        testsupport::TestDatabase next;
        db::Connection& c = next.conn();
        EXPECT_EQ(c.scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong(), pid) << "the session was not kept";
        // With the search_path left behind, this would answer pg_catalog.
        EXPECT_EQ(c.scalar(QStringLiteral("SELECT current_schema()")).toString().toStdString(), next.schemaName().toStdString());
        // to_regclass gives NULL for a missing table instead of raising an error.
        EXPECT_FALSE(c.scalar(QStringLiteral("SELECT to_regclass('pg_temp.left_behind') IS NOT NULL")).toBool());
        EXPECT_EQ(c.scalar(QStringLiteral("SELECT current_setting('statement_timeout')")).toString().toStdString(), "0");
        // The usual work_mem depends on the server's configuration, so only the leftover value is
        // ruled out.
        EXPECT_NE(c.scalar(QStringLiteral("SELECT current_setting('work_mem')")).toString(), QStringLiteral("7MB"));
        // PostgreSQL's built-in default is notice, so a bare reset to it would fail here.
        EXPECT_EQ(c.scalar(QStringLiteral("SELECT current_setting('client_min_messages')")).toString().toStdString(), "warning");
        EXPECT_EQ(c.scalar(QStringLiteral("SELECT count(*) FROM pg_locks WHERE pid = pg_backend_pid() AND locktype = 'advisory'")).toInt(), 0);
        EXPECT_EQ(c.scalar(QStringLiteral("SELECT count(*) FROM pg_listening_channels()")).toInt(), 0);
        EXPECT_EQ(c.scalar(QStringLiteral("SELECT count(*) FROM pg_cursors")).toInt(), 0);
        // Each statement in a transaction of its own.
        EXPECT_NE(c.scalar(QStringLiteral("SELECT transaction_timestamp()::text")).toString(),
                  c.scalar(QStringLiteral("SELECT transaction_timestamp()::text")).toString());
    }
}
