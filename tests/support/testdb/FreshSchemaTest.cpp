// Every test database with the whole schema starts as a new installation,
// whatever the tests before it wrote, added, changed or left half done (on
// PostgreSQL the copies of the schema are reset and lent again, within the
// program and, in a ctest run, through the run's shared pool to others).

#include "app/Install.h"
#include "db/Schema.h"
#include "fixtures/FullSchema.h"
#include "fixtures/ModuleDb.h"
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
// text (on PostgreSQL also the comments, privileges and sequences): a column,
// index or view a test added and left behind shows here.
QStringList definitions(db::Connection& c)
{
    const QString sql = c.dialect().isPostgres()
        ? QStringLiteral("SELECT table_name || '.' || column_name || ' ' || data_type || ' ' || coalesce(column_default, '') "
                         "|| ' ' || is_nullable FROM information_schema.columns WHERE table_schema = current_schema() "
                         "UNION ALL SELECT replace(indexdef, current_schema() || '.', '') FROM pg_indexes WHERE schemaname = current_schema() "
                         "UNION ALL SELECT table_name || ' ' || view_definition FROM information_schema.views WHERE table_schema = current_schema() "
                         "UNION ALL SELECT 'comment ' || pg_describe_object(classoid, objoid, objsubid) || ' ' || description FROM pg_description "
                         "WHERE objoid IN (SELECT oid FROM pg_class WHERE relnamespace = current_schema()::regnamespace) "
                         "UNION ALL SELECT relname || ' ' || relacl::text FROM pg_class "
                         "WHERE relnamespace = current_schema()::regnamespace AND relacl IS NOT NULL "
                         "UNION ALL SELECT concat_ws(' ', 'sequence', sequencename, data_type, start_value, min_value, max_value, "
                         "increment_by, cycle, cache_size) FROM pg_sequences WHERE schemaname = current_schema()")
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

// Runs each step in a new test database with the whole schema, and expects
// each to find a new installation whatever the steps before it did (a step
// may fail with an exception as a test does); on PostgreSQL the copy of the
// step before is lent again exactly where that step says it is kept.
void expectEachStepLeavesANewInstallation(const std::vector<Step>& steps)
{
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
        { "statements that matched no row, then rows written and taken out again in one transaction", true,
          [](testsupport::TestDatabase& tdb) {
              db::Connection& c = tdb.conn();
              c.exec(QStringLiteral("DELETE FROM Goods"));
              c.exec(QStringLiteral("UPDATE Customers SET Customer = 'none'"));
              db::Transaction t(c);
              c.exec(QStringLiteral("DELETE FROM OperationLog"));
              c.exec(QStringLiteral("INSERT INTO OperationLog (UserName, Operation) VALUES ('u', 'after none')"));
              c.exec(QStringLiteral("INSERT INTO T_System (SystemType, SystemName) VALUES ('基础类型', 'gone')"));
              c.exec(QStringLiteral("DELETE FROM T_System WHERE SystemName = 'gone'"));
              c.exec(QStringLiteral("UPDATE UserInfo SET UserName = 'changed' WHERE UserName IS NULL"));
              t.commit();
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

    expectEachStepLeavesANewInstallation(steps);
}

// A test database given the whole schema (on PostgreSQL a copy of the
// program's template) holds what installing into an empty database leaves:
// the same tables, columns, keys, indexes, views and rows, and the lists
// number their next rows alike.
TEST(FreshSchema, TheWholeSchemaGivenToATestIsWhatInstallingLeaves)
{
    testsupport::TestDatabase installed;
    app::installDatabase(installed.conn());
    testsupport::TestDatabase given;
    testsupport::installFullSchema(given.conn());

    EXPECT_EQ(contents(given.conn()), contents(installed.conn()));
    EXPECT_EQ(definitions(given.conn()), definitions(installed.conn()));
    EXPECT_EQ(nextListId(given.conn()), nextListId(installed.conn()));
    EXPECT_TRUE(contents(given.conn()).value(QStringLiteral("t_system")).contains(QStringLiteral("颜色")));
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

// A test that sets sizes on a copy nothing has touched gets a copy that
// holds them already; given back, whatever the test did to it, that copy is
// lent again as a new installation with those sizes added, as the installer
// adds them. A statement the session prepared before the swap reaches the
// copy the test has. A copy already written, or whose definitions changed,
// is kept and gets the sizes added.
TEST(FreshSchema, CopiesThatHoldSizesStartAsANewInstallationWithThoseSizesAdded)
{
    const QList<QPair<QString, QString>> sizes = { { "Size01", "35" }, { "Size02", "36" } };
    QMap<QString, QString> expected;
    QStringList expectedDefinitions;
    int expectedId = 0;
    {
        testsupport::TestDatabase ref;
        db::Connection& c = ref.conn();
        testsupport::installFullSchema(c);
        c.exec(QStringLiteral("INSERT INTO Size (NO, SizeNO, Size) VALUES (1, 'Size01', '35'), (2, 'Size02', '36')"));
        db::SchemaInstaller(c).addSizeColumns({ QStringLiteral("Size01"), QStringLiteral("Size02") });
        expected = contents(c);
        expectedDefinitions = definitions(c);
        expectedId = nextListId(c);
        ASSERT_TRUE(expected.value(QStringLiteral("sizedefine")).contains(QStringLiteral("size02")));
    }

    struct Case {
        const char* what;
        std::function<void(db::Connection&)> before;   // between installing and setting sizes
        bool swapped;                                  // PostgreSQL
    };
    const std::vector<Case> cases = {
        { "nothing done first", [](db::Connection&) {}, true },
        { "nothing done first, after a test wrote rows and added a column to the copy", [](db::Connection&) {}, true },
        { "a row written first",
          [](db::Connection& c) { c.exec(QStringLiteral("INSERT INTO OperationLog (UserName, Operation) VALUES ('u', 'op')")); }, false },
        { "a row written and rolled back first (a number drawn)",
          [](db::Connection& c) {
              db::Transaction t(c);
              c.exec(QStringLiteral("INSERT INTO T_System (SystemType, SystemName) VALUES ('probe', 'probe')"));
          },
          false },
        { "a column added first", [](db::Connection& c) { c.exec(QStringLiteral("ALTER TABLE Goods ADD Added varchar(10)")); }, false },
    };
    QString sizedCopy;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        testsupport::ModuleDb m;
        db::Connection& c = m.conn();
        k.before(c);
        const QString lent = copyOf(c);
        QSqlQuery prepared(c.database());
        ASSERT_TRUE(prepared.prepare(QStringLiteral("INSERT INTO OperationLog (UserName, Operation) VALUES (?, 'prepared')")));
        m.setSizes(sizes);
        if (c.dialect().isPostgres()) {
            EXPECT_EQ(copyOf(c) != lent, k.swapped);
            // The copy given back by the test before is lent again.
            if (k.swapped && !sizedCopy.isEmpty())
                EXPECT_EQ(copyOf(c), sizedCopy);
        }
        if (k.swapped) {
            EXPECT_EQ(contents(c), expected);
            EXPECT_EQ(definitions(c), expectedDefinitions);
            EXPECT_EQ(nextListId(c), expectedId);
        } else {
            EXPECT_EQ(contents(c).value(QStringLiteral("size")), expected.value(QStringLiteral("size")));
            EXPECT_EQ(definitions(c).filter(QStringLiteral("size0")), expectedDefinitions.filter(QStringLiteral("size0")));
        }

        prepared.addBindValue(QStringLiteral("u"));
        ASSERT_TRUE(prepared.exec());
        EXPECT_EQ(c.scalar(QStringLiteral("SELECT count(*) FROM OperationLog WHERE Operation = 'prepared'")).toInt(), 1);
        if (c.dialect().isPostgres() && copyOf(c) != lent) {
            // Nothing reached the copy the test had before.
            const QString before = c.scalar(QStringLiteral("SELECT relnamespace::regnamespace::text FROM pg_class WHERE oid = :o"),
                                            { { QStringLiteral("o"), lent.toLongLong() } })
                                       .toString();
            ASSERT_FALSE(before.isEmpty());
            EXPECT_EQ(c.scalar(QStringLiteral("SELECT count(*) FROM %1.OperationLog").arg(before)).toInt(), 0);
            sizedCopy = copyOf(c);
        }
        prepared.clear();
        // What the next test must not see.
        c.exec(QStringLiteral("ALTER TABLE Goods ADD Extra varchar(10) DEFAULT 'e'"));
        c.exec(QStringLiteral("INSERT INTO Goods (GoodsNO, GoodsNO_BM, GoodsName, Extra) VALUES (1, 'G1', 'g', 'x')"));
        c.exec(QStringLiteral("INSERT INTO SizeDefine (TypeNO, TypeName, Size01) VALUES ('01', 'x', '35')"));
    }
}

// On PostgreSQL a copy whose definitions a test changed is taken back or
// dropped, also where the change added and dropped nothing: a name, a
// comment or a privilege changed, a default set from inside a function, a
// table moved out to another schema.
TEST(FreshSchema, DefinitionsRenamedCommentedGrantedOrMovedDoNotReachTheNextTest)
{
    if (testsupport::testBackend() != db::Backend::PostgreSQL)
        GTEST_SKIP() << "the copies of the schema are PostgreSQL's";
    const std::vector<Step> steps = {
        { "a view renamed", true,
          [](testsupport::TestDatabase& tdb) { tdb.conn().exec(QStringLiteral("ALTER VIEW V_GoodsCheck RENAME TO V_Renamed")); } },
        { "a column commented", false,
          [](testsupport::TestDatabase& tdb) { tdb.conn().exec(QStringLiteral("COMMENT ON COLUMN Goods.GoodsName IS 'note'")); } },
        { "a default set inside a function", false,
          [](testsupport::TestDatabase& tdb) {
              tdb.conn().exec(QStringLiteral("DO $$ BEGIN EXECUTE 'ALTER TABLE Goods ALTER COLUMN GoodsName SET DEFAULT ''x'''; END $$"));
          } },
        { "a table moved out to another schema", false,
          [](testsupport::TestDatabase& tdb) {
              tdb.createHrDatabase();
              tdb.conn().exec(QStringLiteral("ALTER TABLE Customers SET SCHEMA %1").arg(tdb.hrDatabase()));
          } },
        { "a privilege granted", false,
          [](testsupport::TestDatabase& tdb) { tdb.conn().exec(QStringLiteral("GRANT SELECT ON Goods TO PUBLIC")); } },
        { "nothing", true, [](testsupport::TestDatabase&) {} },
    };
    expectEachStepLeavesANewInstallation(steps);
}
