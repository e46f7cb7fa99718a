// Every test database with the whole schema starts as a new installation,
// whatever the tests before it wrote, added, changed or left half done (on
// PostgreSQL the copies of the schema are reset and lent again, within the
// program and, in a ctest run, through the run's shared pool to others).

#include "db/Schema.h"
#include "fixtures/FullSchema.h"
#include "fixtures/SchemaPool.h"
#include "fixtures/TestDb.h"

#include <QMap>
#include <QSqlQuery>
#include <QSqlRecord>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

QStringList tablesAndViews(db::Connection& c)
{
    const QString sql = c.dialect().isPostgres()
        ? QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = current_schema()")
        : QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table', 'view') AND name NOT LIKE 'sqlite_%'");
    QStringList names;
    for (const QVariantMap& r : c.rows(sql))
        names << r.first().toString().toLower();
    names.sort();
    return names;
}

// Each table and view with its columns and every row.
QMap<QString, QString> contents(db::Connection& c)
{
    QMap<QString, QString> out;
    for (const QString& t : tablesAndViews(c)) {
        QSqlQuery q = c.query(QStringLiteral("SELECT * FROM ") + t);
        QStringList rows;
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.record().count(); ++i)
                cells << q.value(i).toString();
            rows << cells.join(QLatin1Char('|'));
        }
        rows.sort();
        out.insert(t, c.columnsOf(t).join(QLatin1Char(',')) + QLatin1Char('\n') + rows.join(QLatin1Char('\n')));
    }
    return out;
}

// Every column's type, default and nullability, every index and every view's
// text: a column, index or view a test added and left behind shows here.
QStringList definitions(db::Connection& c)
{
    const QString sql = c.dialect().isPostgres()
        ? QStringLiteral("SELECT table_name || '.' || column_name || ' ' || data_type || ' ' || coalesce(column_default, '') "
                         "|| ' ' || is_nullable FROM information_schema.columns WHERE table_schema = current_schema() "
                         "UNION ALL SELECT replace(indexdef, current_schema() || '.', '') FROM pg_indexes WHERE schemaname = current_schema() "
                         "UNION ALL SELECT table_name || ' ' || view_definition FROM information_schema.views WHERE table_schema = current_schema()")
        : QStringLiteral("SELECT coalesce(sql, name) FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'");
    QStringList out;
    for (const QVariantMap& r : c.rows(sql))
        out << r.first().toString();
    out.sort();
    return out;
}

// The number the next row of a list gets.
int nextListId(db::Connection& c)
{
    db::Transaction t(c);
    c.exec(QStringLiteral("INSERT INTO T_System (SystemType, SystemName) VALUES ('probe', 'probe')"));
    const int id = c.scalar(QStringLiteral("SELECT max(ID) FROM T_System")).toInt();
    t.rollback();
    return id;
}

// PostgreSQL: which copy of the schema the test database is (another one
// has other table numbers); empty on SQLite.
QString copyOf(db::Connection& c)
{
    return c.dialect().isPostgres() ? c.scalar(QStringLiteral("SELECT 'userinfo'::regclass::oid")).toString() : QString();
}

struct Step {
    const char* what;
    bool copyKept;   // PostgreSQL: the copy is reset and lent to the next test
    std::function<void(testsupport::TestDatabase&)> run;
};

} // namespace

TEST(FreshSchema, WritesAddedOrChangedDefinitionsAndHalfDoneWorkOfOneTestDoNotReachTheNext)
{
    const std::vector<Step> steps = {
        { "rows written, changed and deleted, numbers drawn", true,
          [](testsupport::TestDatabase& tdb) {
              db::Connection& c = tdb.conn();
              c.exec(QStringLiteral("UPDATE UserInfo SET UserName = 'changed'"));
              c.exec(QStringLiteral("DELETE FROM T_System WHERE SystemName = '颜色'"));
              c.exec(QStringLiteral("INSERT INTO T_System (SystemType, SystemName) VALUES ('基础类型', 'extra')"));
              c.exec(QStringLiteral("INSERT INTO OperationLog (UserName, Operation) VALUES ('u', 'op')"));
              c.exec(QStringLiteral("INSERT INTO Goods (GoodsNO, GoodsNO_BM, GoodsName) VALUES (1, 'G1', 'g')"));
              // Another workstation's committed row.
              tdb.openAnother()->exec(QStringLiteral("INSERT INTO Customers (CustomerNO, Customer) VALUES (1, 'c')"));
          } },
        { "a column, a table and indexes added", true,
          [](testsupport::TestDatabase& tdb) {
              db::Connection& c = tdb.conn();
              c.exec(QStringLiteral("ALTER TABLE Goods ADD Extra varchar(10) DEFAULT 'e' NOT NULL"));
              c.exec(QStringLiteral("INSERT INTO Goods (GoodsNO, GoodsNO_BM, GoodsName, Extra) VALUES (2, 'G2', 'g', 'x')"));
              c.exec(QStringLiteral("CREATE INDEX IX_GoodsExtra ON Goods (GoodsName)"));
              c.exec(QStringLiteral("CREATE TABLE Scratch (A integer PRIMARY KEY)"));
              c.exec(QStringLiteral("INSERT INTO Scratch (A) VALUES (1)"));
              c.exec(QStringLiteral("CREATE INDEX IX_Scratch ON Scratch (A)"));
          } },
        { "sizes added, with the views that show them made again", true,
          [](testsupport::TestDatabase& tdb) {
              db::Connection& c = tdb.conn();
              c.exec(QStringLiteral("INSERT INTO Size (NO, SizeNO, Size) VALUES (1, 'Size01', '35'), (2, 'Size02', '36')"));
              db::SchemaInstaller(c).addSizeColumns({ QStringLiteral("Size01"), QStringLiteral("Size02") });
          } },
        { "views replaced, dropped and added", true,
          [](testsupport::TestDatabase& tdb) {
              db::Connection& c = tdb.conn();
              c.exec(QStringLiteral("DROP VIEW V_GoodsCheck"));
              c.exec(QStringLiteral("CREATE VIEW V_GoodsCheck AS SELECT GoodsNO FROM Goods"));
              c.exec(QStringLiteral("DROP VIEW V_GoodsIn"));
              c.exec(QStringLiteral("CREATE VIEW V_Scratch AS SELECT * FROM V_Product"));
          } },
        { "a column of the schema dropped, its type changed elsewhere", false,
          [](testsupport::TestDatabase& tdb) {
              db::Connection& c = tdb.conn();
              c.exec(QStringLiteral("ALTER TABLE Customers DROP COLUMN Memo"));
              c.exec(QStringLiteral("ALTER TABLE OperationLog ALTER COLUMN Operation TYPE text"));
          } },
        { "a test that fails with a transaction open on a second workstation", true,
          [](testsupport::TestDatabase& tdb) {
              tdb.conn().exec(QStringLiteral("UPDATE T_System SET Memo = 'committed'"));
              auto other = tdb.openAnother();
              other->exec(QStringLiteral("INSERT INTO T_System (SystemType, SystemName) VALUES ('committed', 'x')"));
              other->exec(QStringLiteral("BEGIN"));
              other->exec(QStringLiteral("UPDATE UserInfo SET UserName = 'open'"));
              other->exec(QStringLiteral("INSERT INTO OperationLog (UserName, Operation) VALUES ('open', 'op')"));
              throw std::runtime_error("the test failed here");
          } },
        { "nothing", true, [](testsupport::TestDatabase&) {} },
    };

    QMap<QString, QString> fresh;
    QStringList freshDefinitions;
    int freshId = 0;
    QString previousCopy;
    bool previousCopyKept = false;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        testsupport::TestDatabase tdb;
        db::Connection& c = tdb.conn();
        testsupport::installFullSchema(c);
        if (fresh.isEmpty()) {
            fresh = contents(c);
            freshDefinitions = definitions(c);
            freshId = nextListId(c);
            ASSERT_TRUE(fresh.contains(QStringLiteral("t_system")));
        } else {
            EXPECT_EQ(contents(c), fresh);
            EXPECT_EQ(definitions(c), freshDefinitions);
            EXPECT_EQ(nextListId(c), freshId);
            // A copy whose changes can be taken back is reset and lent again
            // rather than made anew.
            if (c.dialect().isPostgres())
                EXPECT_EQ(copyOf(c) == previousCopy, previousCopyKept);
        }
        previousCopy = copyOf(c);
        previousCopyKept = step.copyKept;
        try {
            step.run(tdb);
        } catch (const std::runtime_error&) {
        }
    }
}

// In a ctest run a program's clean copies go to the run's shared pool, and
// the copy a program takes from there may come from any other: what a copy
// brings through that pool (its fingerprint and first shape) must let the
// next program see a new installation and take back its tests' changes.
TEST(FreshSchema, CopiesHandedToTheRunsSharedPoolComeBackAsANewInstallation)
{
    const std::vector<std::function<void(db::Connection&)>> tests = {
        [](db::Connection& c) {
            c.exec(QStringLiteral("UPDATE UserInfo SET UserName = 'changed'"));
            c.exec(QStringLiteral("INSERT INTO T_System (SystemType, SystemName) VALUES ('基础类型', 'extra')"));
            c.exec(QStringLiteral("ALTER TABLE Goods ADD Extra varchar(10)"));
            c.exec(QStringLiteral("CREATE TABLE Scratch (A integer PRIMARY KEY)"));
        },
        [](db::Connection& c) {
            c.exec(QStringLiteral("DROP VIEW V_GoodsCheck"));
            c.exec(QStringLiteral("INSERT INTO Goods (GoodsNO, GoodsNO_BM, GoodsName) VALUES (1, 'G1', 'g')"));
        },
        [](db::Connection&) {},
    };
    QMap<QString, QString> fresh;
    QStringList freshDefinitions;
    int freshId = 0;
    for (size_t i = 0; i <= tests.size(); ++i) {
        SCOPED_TRACE(i);
        {
            testsupport::TestDatabase tdb;
            db::Connection& c = tdb.conn();
            testsupport::installFullSchema(c);
            if (i == 0) {
                fresh = contents(c);
                freshDefinitions = definitions(c);
                freshId = nextListId(c);
            } else {
                EXPECT_EQ(contents(c), fresh);
                EXPECT_EQ(definitions(c), freshDefinitions);
                EXPECT_EQ(nextListId(c), freshId);
            }
            if (i < tests.size())
                tests[i](c);
        }
        // The copy just given back leaves this program, as at its end.
        testsupport::schemapool::shareFreeCopies();
    }
}
