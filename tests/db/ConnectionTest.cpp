#include "db/Connection.h"
#include "db/Statement.h"
#include "fixtures/TestDb.h"

#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

using namespace db;

TEST(Connection, ExecQueryAndBoundParameters)
{
    testsupport::TestDatabase tdb;
    Connection& c = tdb.conn();
    c.exec("CREATE TABLE T1 (ID integer, Name varchar(20), D " + c.dialect().dateTimeType() + ")");
    c.exec("INSERT INTO T1 (ID, Name, D) VALUES (:id, :name, :d)",
           { { "id", 1 }, { "name", QString::fromUtf8("O'Brien 张三") }, { "d", QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)) } });
    EXPECT_EQ(c.scalar("SELECT Name FROM T1 WHERE ID = 1").toString(), QString::fromUtf8("O'Brien 张三"));
    // A quoted literal round-trips any text.
    EXPECT_EQ(c.scalar("SELECT count(*) FROM T1 WHERE Name = " + quoted(QString::fromUtf8("O'Brien 张三"))).toInt(), 1);
    // Dates compare as ISO literals on both back ends.
    EXPECT_EQ(c.scalar("SELECT count(*) FROM T1 WHERE D >= " + c.dialect().dateLiteral(QDate(2026, 1, 2)) +
                       " AND D < " + c.dialect().dateLiteral(QDate(2026, 1, 3))).toInt(), 1);
    EXPECT_THROW(c.exec("SELECT * FROM NoSuchTable"), DbError);
}

TEST(Connection, TransactionRollsBackUnlessCommitted)
{
    testsupport::TestDatabase tdb;
    Connection& c = tdb.conn();
    c.exec("CREATE TABLE T2 (ID integer)");
    bool rolledBack = false;
    {
        Transaction t(c);
        c.exec("INSERT INTO T2 VALUES (1)");
        c.onRollback([&] { rolledBack = true; });
    }
    EXPECT_TRUE(rolledBack);
    EXPECT_EQ(c.scalar("SELECT count(*) FROM T2").toInt(), 0);
    {
        Transaction t(c);
        c.exec("INSERT INTO T2 VALUES (2)");
        {
            Transaction inner(c);
            c.exec("INSERT INTO T2 VALUES (3)");
        } // inner rolled back to its savepoint
        t.commit();
    }
    EXPECT_EQ(c.scalar("SELECT sum(ID) FROM T2").toInt(), 2);
}

// A server whose default is standard_conforming_strings = off (here the
// session starts with it off): quoted literals holding backslashes and the
// LIKE escape still mean exactly what they say.
TEST(Connection, BackslashesStayLiteralWhereTheServerDefaultIsOff)
{
    testsupport::TestDatabase tdb;
    if (tdb.conn().dialect().isSQLite())
        GTEST_SKIP() << "a PostgreSQL server setting";
    ConnectionParams p = tdb.params();
    const QString schema = QRegularExpression(QStringLiteral("search_path=(\\w+)")).match(p.options).captured(1);
    ASSERT_FALSE(schema.isEmpty());
    p.options = QStringLiteral("connect_timeout=10;options='-csearch_path=%1 -cstandard_conforming_strings=off'").arg(schema);
    auto c = Connection::open(p);
    EXPECT_EQ(c->scalar("SHOW standard_conforming_strings").toString(), "on");

    c->exec("CREATE TABLE T_Path (Name varchar(50))");
    for (const char* name : { "C:\\鞋\\50%", "C:鞋50%", "C:\\鞋\\500" })
        c->exec("INSERT INTO T_Path (Name) VALUES (:n)", { { "n", QString::fromUtf8(name) } });
    const Dialect& d = c->dialect();
    // Bound values arrive as typed, and quoted literals mean the same.
    EXPECT_EQ(c->scalar("SELECT Name FROM T_Path WHERE Name LIKE 'C:%' ORDER BY Name").toString(), QString::fromUtf8("C:\\鞋\\50%"));
    EXPECT_EQ(c->scalar("SELECT count(*) FROM T_Path WHERE Name = :n", { { "n", QString::fromUtf8("C:\\鞋\\500") } }).toInt(), 1);
    EXPECT_EQ(c->scalar("SELECT count(*) FROM T_Path WHERE Name = " + quoted(QString::fromUtf8("C:\\鞋\\50%"))).toInt(), 1);
    EXPECT_EQ(c->scalar("SELECT count(*) FROM T_Path WHERE " + d.likeCI("Name", Dialect::containsPattern("\\50%"), true)).toInt(), 1);
    EXPECT_EQ(c->scalar("SELECT count(*) FROM T_Path WHERE " + d.likeCI("Name", Dialect::containsPattern("\\"), true)).toInt(), 2);
}

// The server compiles no statement of a session to machine code: the stock
// reports would spend seconds compiling plans whose row counts it
// overestimates. That holds also after RESET ALL (a session handed on).
TEST(Connection, PostgreSqlSessionsRunWithoutCompilingStatements)
{
    testsupport::TestDatabase tdb;
    if (tdb.conn().dialect().isSQLite())
        GTEST_SKIP() << "a PostgreSQL server setting";
    auto c = Connection::open(tdb.params());
    EXPECT_EQ(c->scalar("SHOW jit").toString(), "off");
    c->exec("RESET ALL");
    EXPECT_EQ(c->scalar("SHOW jit").toString(), "off");
}

// A prepared statement run after the session is gone (killed on the server,
// or the handle closed) fails with the lost-connection message, as every
// other statement does, and so does preparing one.
TEST(Connection, PreparedStatementsReportALostSession)
{
    testsupport::TestDatabase tdb;
    Connection& c = tdb.conn();
    c.exec("CREATE TABLE T3 (ID integer)");
    Statement insert(c, "INSERT INTO T3 (ID) VALUES (?)");
    EXPECT_EQ(insert.exec({ 1 }), 1);
    try {
        Statement bad(c, "INSERT INTO NoSuchTable (ID) VALUES (?)");
        bad.exec({ 1 });
        ADD_FAILURE() << "no error for a missing table";
    } catch (const DbError& e) {
        EXPECT_FALSE(e.connectionLost());
    }

    if (c.dialect().isPostgres()) {
        const qint64 pid = c.scalar("SELECT pg_backend_pid()").toLongLong();
        auto admin = tdb.openAnother();
        const Params p{ { "p", pid } };
        admin->exec("SELECT pg_terminate_backend(:p)", p);
        for (int i = 0; i < 500 && admin->scalar("SELECT COUNT(*) FROM pg_stat_activity WHERE pid = :p", p).toInt() > 0; ++i)
            QThread::msleep(10);
    } else {
        c.database().close();
    }
    try {
        insert.exec({ 2 });
        ADD_FAILURE() << "no error after the session ended";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.connectionLost());
        EXPECT_EQ(e.message(), DbError::lostConnectionText());
    }
    try {
        Statement again(c, "INSERT INTO T3 (ID) VALUES (?)");
        again.exec({ 3 });
        ADD_FAILURE() << "no error after the session ended";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.connectionLost());
    }
}

TEST(Connection, ReadsATableAnotherWorkstationWidened)
{
    // This connection has read the table before; another workstation then
    // adds a column (a new size does so). The next "SELECT *" here must give
    // the table as it is now, new column included.
    testsupport::TestDatabase tdb;
    db::Connection& c = tdb.conn();
    c.exec(QStringLiteral("CREATE TABLE Widened (ID integer, Name varchar(10))"));
    c.exec(QStringLiteral("INSERT INTO Widened (ID, Name) VALUES (1, 'a')"));
    ASSERT_EQ(c.rows(QStringLiteral("SELECT * FROM Widened")).front().size(), 2);
    ASSERT_EQ(c.rows(QStringLiteral("SELECT * FROM Widened WHERE ID = :id"), { { QStringLiteral("id"), 1 } }).front().size(), 2);
    std::unique_ptr<db::Connection> other = tdb.openAnother();
    for (int i = 1; i <= 12; ++i)
        other->exec(QStringLiteral("ALTER TABLE Widened ADD S%1 varchar(10)").arg(i));
    other->exec(QStringLiteral("UPDATE Widened SET S12 = 'x'"));
    // Read again and again, with a bound value as well: whatever this
    // connection kept of the statement must not outlive the table's shape.
    for (int round = 0; round < 6; ++round) {
        const auto rows = round % 2 == 0
            ? c.rows(QStringLiteral("SELECT * FROM Widened"))
            : c.rows(QStringLiteral("SELECT * FROM Widened WHERE ID = :id"), { { QStringLiteral("id"), 1 } });
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows.front().size(), 14);
        QString s12;   // PostgreSQL names the column in lower case
        for (auto it = rows.front().cbegin(); it != rows.front().cend(); ++it)
            if (it.key().compare(QLatin1String("S12"), Qt::CaseInsensitive) == 0)
                s12 = it.value().toString();
        EXPECT_EQ(s12, QStringLiteral("x"));
    }
}

TEST(Connection, CatalogAnswersFollowEveryChangeOfTheTables)
{
    // The connection asks the same questions about its tables again and
    // again; each answer must be the catalog as it is at that moment, after
    // another workstation or this connection itself created, altered or
    // dropped a table, inside a transaction too.
    testsupport::TestDatabase tdb;
    Connection& c = tdb.conn();
    std::unique_ptr<Connection> other = tdb.openAnother();
    const QStringList spellings{ "Later", "later", "LATER" };
    for (const QString& name : spellings)
        EXPECT_FALSE(c.tableExists(name)) << name.toStdString();
    EXPECT_TRUE(c.columnsOf("Later").isEmpty());

    other->exec("CREATE TABLE Later (ID integer)");
    for (const QString& name : spellings)
        EXPECT_TRUE(c.tableExists(name)) << name.toStdString();
    EXPECT_EQ(c.columnsOf("Later"), QStringList({ "id" }));

    other->exec("ALTER TABLE Later ADD Name varchar(10)");
    EXPECT_EQ(c.columnsOf("LATER"), QStringList({ "id", "name" }));
    {
        Transaction t(c);
        c.exec("ALTER TABLE Later ADD Extra integer");
        EXPECT_EQ(c.columnsOf("Later"), QStringList({ "id", "name", "extra" }));
        EXPECT_FALSE(c.tableExists("Missing"));
        c.exec("CREATE TABLE Missing (ID integer)");
        EXPECT_TRUE(c.tableExists("Missing"));
        EXPECT_EQ(c.columnsOf("Missing"), QStringList({ "id" }));
    } // rolled back
    EXPECT_EQ(c.columnsOf("Later"), QStringList({ "id", "name" }));
    EXPECT_FALSE(c.tableExists("Missing"));

    // A name kept in mixed case (created quoted) is found in any spelling.
    other->exec("CREATE TABLE \"MixedCase\" (ID integer)");
    other->exec("CREATE TABLE \"_Under\" (ID integer)");
    other->exec(QString::fromUtf8("CREATE TABLE \"鞋Tab\" (ID integer)"));
    for (const char* name : { "mixedcase", "MIXEDCASE", "mIXEDcASE", "MixedCase", "_under", "_UNDER", "鞋tab", "鞋TAB" })
        EXPECT_TRUE(c.tableExists(QString::fromUtf8(name))) << name;
    for (const char* name : { "mixedcas", "MIXEDCASEX", "nixedcase", "_unde", "鞋", "" })
        EXPECT_FALSE(c.tableExists(QString::fromUtf8(name))) << name;

    other->exec("DROP TABLE Later");
    EXPECT_FALSE(c.tableExists("Later"));
    EXPECT_TRUE(c.columnsOf("Later").isEmpty());
    EXPECT_TRUE(c.columnsOf("").isEmpty());

    // A session's temporary table hides the table of its name from that
    // session only.
    other->exec("CREATE TABLE Shadowed (ID integer)");
    c.exec("CREATE TEMPORARY TABLE Shadowed (Code varchar(5), Qty integer)");
    EXPECT_EQ(c.columnsOf("Shadowed"), QStringList({ "code", "qty" }));
    EXPECT_EQ(other->columnsOf("SHADOWED"), QStringList({ "id" }));
    if (c.dialect().isPostgres()) {
        // Named with its schema: the schema the connection works in.
        const QString schema = c.scalar("SELECT current_schema()").toString();
        EXPECT_TRUE(c.tableExists(schema + ".MixedCase"));
        EXPECT_FALSE(c.tableExists(schema + ".Later"));
        other->exec("CREATE TABLE Later (Code varchar(5))");
        EXPECT_TRUE(c.tableExists(schema + ".Later"));
        EXPECT_EQ(c.columnsOf(schema + ".Later"), QStringList({ "code" }));
    }
}
