/*
 * Runs procedures by name through a registry against a test database, and checks temporary tables
 * and views that clean up after themselves. The fixture provides an empty Stock table and one
 * registered procedure, which inserts a row, may throw, and then opens a result set. Tests take
 * the returned dataset or pass one in, then query Stock to see which writes stayed. The last test
 * opens a second connection to see what is local to a session.
 */
#include "db/ProcedureRegistry.h"
#include "fixtures/TestDb.h"

#include <gtest/gtest.h>

using namespace db;

namespace {

int count(Connection& c, const QString& sql) { return c.scalar(sql).toInt(); }

// A procedure that writes its input into a table and returns the rows from a
// given number on, as a stored procedure with an "@From" parameter would.
void prCollect(Connection& c, const ProcParams& p, Dataset& result)
{
    // Qty falls back to 1.0 when the caller leaves it out. The insert runs before the fail check,
    // so a failing call has a row to undo.
    c.exec("INSERT INTO Stock (NO, Qty) VALUES (:n, :q)", { { "n", procParam(p, "no") }, { "q", procParam(p, "Qty", 1.0) } });
    if (procParam(p, "fail").toBool())
        throw DbError("步骤失败");
    result.setSql("SELECT NO, Qty FROM Stock WHERE NO >= :From ORDER BY NO");
    result.setParam("From", procParam(p, "@From"));
    result.open();
}

class Procedures : public ::testing::Test {
protected:
    Procedures()
    {
        c.exec("CREATE TABLE Stock (NO integer, Qty double precision)");
        reg.add("pr_Collect", prCollect);
    }
    testsupport::TestDatabase tdb;
    // Refers into tdb, which must stay declared above it because members are initialised in
    // declaration order.
    Connection& c = tdb.conn();
    ProcedureRegistry reg;
};

} // namespace

TEST_F(Procedures, RunByNameWithParametersOnTheConnection)
{
    EXPECT_TRUE(reg.contains("PR_COLLECT"));
    EXPECT_EQ(reg.names(), QStringList { "pr_Collect" });

    reg.run(c, "pr_collect", { { "@NO", 1 }, { "@Qty", 2.5 }, { "@From", 0 } });
    // NO 1 is in the table by now, but From 2 filters it out. Qty is not passed, so it reads back
    // as 1.0.
    auto ds = reg.run(c, "pr_Collect", { { "NO", 2 }, { "From", 2 } });
    ASSERT_TRUE(ds->active());
    ASSERT_EQ(ds->recordCount(), 1);
    EXPECT_EQ(ds->value("NO").toInt(), 2);
    EXPECT_DOUBLE_EQ(ds->value("Qty").toDouble(), 1.0);

    EXPECT_THROW(reg.run(c, "pr_NoSuch", {}), DbError);
}

TEST_F(Procedures, AFailingProcedureLeavesNothingWritten)
{
    Dataset result(&c);
    EXPECT_THROW(reg.run(c, "pr_Collect", { { "@NO", 1 }, { "@fail", true } }, result), DbError);
    EXPECT_EQ(count(c, "SELECT count(*) FROM Stock"), 0);
    EXPECT_FALSE(c.inTransaction());

    // Inside the caller's transaction the caller still decides.
    {
        Transaction t(c);
        reg.run(c, "pr_Collect", { { "@NO", 5 }, { "@From", 0 } }, result);
        // NO 6 is inserted before the throw, yet one row remains after the commit: the failed call
        // alone is undone and NO 5 stays.
        EXPECT_THROW(reg.run(c, "pr_Collect", { { "@NO", 6 }, { "@fail", true } }, result), DbError);
        t.commit();
    }
    EXPECT_EQ(count(c, "SELECT count(*) FROM Stock"), 1);
}

TEST_F(Procedures, ProcedureMayFillAClientDataset)
{
    reg.add("pr_Calc", [](Connection&, const ProcParams& p, Dataset& r) {
        r.addField("Total", FieldType::Float);
        r.createDataset();
        r.append();
        r.setValue("Total", procParam(p, "a").toDouble() + procParam(p, "b").toDouble());
        r.post();
    });
    // Parameter names match in either case and without the "@", so "@A" is read as "a".
    auto ds = reg.run(c, "pr_Calc", { { "@A", 1.5 }, { "@B", 2 } });
    ASSERT_EQ(ds->recordCount(), 1);
    EXPECT_DOUBLE_EQ(ds->value("total").toDouble(), 3.5);
}

TEST(ScratchObjects, TempTableAndViewAreSessionLocalAndDroppedEvenAfterAFailure)
{
    testsupport::TestDatabase tdb;
    Connection& c = tdb.conn();
    // A real table of the same name must survive the scratch table's clean-up.
    c.exec("CREATE TABLE Tmp_Used1 (Keep integer)");
    c.exec("INSERT INTO Tmp_Used1 VALUES (7)");
    auto other = tdb.openAnother();
    try {
        TempTable t(c, "Tmp_Used1", "ProductID integer, Qty double precision");
        c.exec("INSERT INTO Tmp_Used1 (ProductID, Qty) VALUES (1, 2)");
        TempView v(c, "Tmp_View1", "SELECT ProductID, Qty * 2 AS Q2 FROM Tmp_Used1");
        EXPECT_DOUBLE_EQ(c.scalar("SELECT Q2 FROM Tmp_View1").toDouble(), 4.0);
        EXPECT_FALSE(other->tableExists("Tmp_View1")) << "another workstation does not see it";
        EXPECT_EQ(count(*other, "SELECT Keep FROM Tmp_Used1"), 7);
        // Unwinding destroys v before t, so the view goes before the table it reads.
        throw DbError("中途失败");
    } catch (const DbError&) {
    }
    EXPECT_FALSE(c.tableExists("Tmp_View1"));
    EXPECT_EQ(c.columnsOf("Tmp_Used1"), QStringList { "keep" });
    EXPECT_EQ(count(c, "SELECT Keep FROM Tmp_Used1"), 7);

    {
        TempTable copy(c, "Tmp_Copy", "AS SELECT Keep FROM Tmp_Used1");
        EXPECT_EQ(count(c, "SELECT count(*) FROM Tmp_Copy"), 1);
    }
    EXPECT_FALSE(c.tableExists("Tmp_Copy"));
    for (const char* bad : { "", "1abc", "x; DROP TABLE Tmp_Used1", "a.b" })
        EXPECT_THROW(TempTable(c, bad, "A integer"), DbError) << bad;
    EXPECT_TRUE(c.tableExists("Tmp_Used1"));
}
