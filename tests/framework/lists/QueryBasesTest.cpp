// The query, paged query and procedure query bases: each run logs a view,
// rights decide the buttons, pages run on first show, a registered
// procedure runs on either back end.
#include "ListFixture.h"

#include "db/ProcedureRegistry.h"
#include "framework/FBase1.h"
#include "framework/FBase1_Page.h"
#include "framework/FBase1_Proc.h"

using framework::TfrmFBase1;
using framework::TfrmFBase1_Page;
using framework::TfrmFBase1_Proc;
using listtest::kModule;

namespace {

class QueryBase : public listtest::ListFixture {
protected:
    void SetUp() override
    {
        ListFixture::SetUp();
        const db::Dialect& d = db.conn().dialect();
        db.conn().exec(QStringLiteral("CREATE TABLE QRows (ID integer PRIMARY KEY, Kind varchar(10), Qty integer, At %1)")
                           .arg(d.dateTimeType()));
        const QDateTime at(QDate(2026, 5, 1), QTime(23, 59, 59));
        for (int i = 1; i <= 5; ++i)
            db.conn().exec(QStringLiteral("INSERT INTO QRows (ID, Kind, Qty, At) VALUES (:i, :k, :q, :a)"),
                           { { QStringLiteral("i"), i }, { QStringLiteral("k"), QString::fromLatin1(i % 2 ? "odd" : "even") },
                             { QStringLiteral("q"), i * 10 }, { QStringLiteral("a"), at.addDays(i - 3) } });
        grant(QStringLiteral("1111"));
    }
    QString viewLog(const QString& caption) const { return QStringLiteral("查看 [%1]模块").arg(caption); }
};

TEST_F(QueryBase, EveryRunLogsAViewAndRefreshRerunsTheLastSql)
{
    TfrmFBase1 f(db.dm, QStringLiteral("数量查询"), kModule);
    f.FormCreate();
    // A window that sets TopClause before its first build opens with the
    // columns and no rows; the run empties TopClause.
    db.dm.form.TopClause = QStringLiteral(" Top 0 ");
    db.dm.form.QuerySQL = QStringLiteral("SELECT * FROM QRows ORDER BY ID");
    f.FormShow();
    f.FormActivate();
    EXPECT_EQ(f.statusText(0), QStringLiteral("  记录数：0"));
    EXPECT_TRUE(f.AdoItem.hasField(QStringLiteral("Qty")));
    EXPECT_TRUE(db.dm.form.TopClause.isEmpty());
    // A statement that carries its own limit gets none the same way.
    db.dm.form.TopClause = QStringLiteral(" Top 0 ");
    db.dm.form.QuerySQL = QStringLiteral("SELECT * FROM QRows ORDER BY ID LIMIT 2 OFFSET 1;\n");
    f.RefreshQuery();
    EXPECT_EQ(f.AdoItem.recordCount(), 0);
    db.dm.form.QuerySQL = QStringLiteral("SELECT * FROM QRows ORDER BY ID LIMIT 2 OFFSET 1");
    f.RefreshQuery();
    EXPECT_EQ(f.AdoItem.recordCount(), 2);

    // A time literal with colons runs as text, not as parameters.
    db.dm.form.QuerySQL = QStringLiteral("SELECT * FROM QRows WHERE At <= '2026-05-01 23:59:59' ORDER BY ID");
    f.RefreshQuery();
    EXPECT_EQ(f.statusText(0), QStringLiteral("  记录数：3"));

    // Another window was active meanwhile: the activation emptied QuerySQL,
    // 刷新 runs the last text again.
    f.FormActivate();
    EXPECT_TRUE(db.dm.form.QuerySQL.isEmpty());
    ASSERT_TRUE(f.runTool(QStringLiteral("bbRefresh")));
    EXPECT_EQ(f.AdoItem.recordCount(), 3);
    EXPECT_EQ(logRows(), QStringList(5, viewLog(QStringLiteral("数量查询"))));
    EXPECT_EQ(db.dm.print.dsPrintItem, &f.AdoItem);
    EXPECT_EQ(db.dm.form.ReportName, QStringLiteral("数量查询"));
}

namespace {

// A query window whose 查询 builds its statement from its filter, opening
// on its columns alone as the line queries do.
class KindQuery : public TfrmFBase1 {
public:
    using TfrmFBase1::TfrmFBase1;
    QString kind = QStringLiteral("odd");
    void FormShow() override
    {
        dm().form.TopClause = QStringLiteral(" Top 0 ");
        build();
        TfrmFBase1::FormShow();
    }
    void bbFindClick() override
    {
        build();
        RefreshQuery();
    }

private:
    void build() { dm().form.QuerySQL = QStringLiteral("SELECT * FROM QRows WHERE Kind = %1 ORDER BY ID").arg(db::quoted(kind)); }
};

} // namespace

// A window opened on its columns alone has listed nothing: 刷新 lists what
// 查询 would; once 查询 ran, 刷新 runs that statement again. Without the
// right to 查询, 刷新 stays what it was.
TEST_F(QueryBase, RefreshOfAWindowOpenedOnItsColumnsRunsTheQuery)
{
    KindQuery f(db.dm, QStringLiteral("数量查询"), kModule);
    f.FormCreate();
    f.FormShow();
    f.FormActivate();
    EXPECT_EQ(f.AdoItem.recordCount(), 0);
    ASSERT_TRUE(f.runTool(QStringLiteral("bbRefresh")));
    EXPECT_EQ(f.AdoItem.recordCount(), 3);
    f.kind = QStringLiteral("even");
    f.FormActivate();
    ASSERT_TRUE(f.runTool(QStringLiteral("bbRefresh")));
    EXPECT_EQ(f.AdoItem.recordCount(), 3) << "the last statement again";

    grant(QStringLiteral("0111"));
    KindQuery g(db.dm, QStringLiteral("数量查询"), kModule);
    g.FormCreate();
    g.FormShow();
    g.FormActivate();
    ASSERT_TRUE(g.runTool(QStringLiteral("bbRefresh")));
    EXPECT_EQ(g.AdoItem.recordCount(), 0);
}

// A run while another workstation holds the write lock shows its rows at
// once and loses no log row: one the database cannot take then is kept, with
// the time of the run, and written with the next. Kept or written at once,
// every row reads the program's clock cut to its second (not the database's
// clock, not rounded into the next day).
TEST_F(QueryBase, ARunWhileAnotherWorkstationWritesKeepsItsLogRowForLater)
{
    const bool sqlite = db.conn().dialect().isSQLite();
    TfrmFBase1 f(db.dm, QStringLiteral("数量查询"), kModule);
    f.FormCreate();
    db.dm.form.QuerySQL = QStringLiteral("SELECT * FROM QRows ORDER BY ID");
    const QDateTime ranAt(QDate(2026, 5, 2), QTime(23, 59, 59, 700));
    db.clock.set(ranAt);
    auto other = db.tdb.openAnother();
    {
        db::Transaction writing(*other);
        other->exec(QStringLiteral("UPDATE QRows SET Qty = 99 WHERE ID = 1"));
        f.FormShow();
        ASSERT_EQ(f.AdoItem.recordCount(), 5);
        EXPECT_EQ(f.AdoItem.valueAt(0, QStringLiteral("Qty")).toInt(), 10);
        // PostgreSQL takes the row at once; SQLite's lock is the other's.
        EXPECT_EQ(logRows().size(), sqlite ? 0 : 1);
    }
    db.clock.set(ranAt.addSecs(60));
    f.RefreshQuery();
    EXPECT_EQ(logRows(), QStringList(2, viewLog(QStringLiteral("数量查询"))));
    QList<QDateTime> logged;
    for (QSqlQuery q = db.conn().query(QStringLiteral("SELECT MDate FROM OperationLog ORDER BY ID")); q.next();)
        logged << q.value(0).toDateTime();
    EXPECT_EQ(logged, (QList<QDateTime>{ QDateTime(QDate(2026, 5, 2), QTime(23, 59, 59)), QDateTime(QDate(2026, 5, 3), QTime(0, 0, 59)) }));
    // Other writes wait for the lock as before.
    if (sqlite)
        EXPECT_EQ(db.conn().scalar(QStringLiteral("PRAGMA busy_timeout")).toInt(), 10000);
}

TEST_F(QueryBase, NumbersTypedIntoConditionBoxesAreParsedAsNumbers)
{
    TfrmFBase1 f(db.dm, QStringLiteral("数量查询"), kModule);
    f.filters = { { QStringLiteral("Edit1"), QStringLiteral("数量："), framework::EditorKind::Text, {}, {}, true } };
    struct Case {
        const char* text;
        bool ok, given;
        double value;
    };
    const Case cases[] = { { "", true, false, 0 }, { " 12.5 ", true, true, 12.5 }, { "-3", true, true, -3 },
                           { "1 OR 1=1", false, false, 0 }, { "12abc", false, false, 0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        framework::setFilterValue(f.filters, QStringLiteral("Edit1"), QString::fromLatin1(c.text));
        if (!c.ok)
            prompter.expectMessage(QStringLiteral("请在“数量”中输入数字。"));
        double v = 0;
        bool given = true;
        EXPECT_EQ(f.numberFilter(QStringLiteral("Edit1"), v, given), c.ok);
        EXPECT_EQ(given, c.given);
        if (c.given) {
            EXPECT_DOUBLE_EQ(v, c.value);
        }
    }
}

TEST_F(QueryBase, RightsPositionsOfTheQueryBases)
{
    struct Case {
        const char* rights;
        bool find, saveAs, setup, print, prints;
    };
    const Case cases[] = {
        { "1111", true, true, true, true, true },
        { "1000", true, false, false, false, false },
        { "0110", false, true, true, false, true },
        { "0001", false, false, false, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rights);
        grant(QString::fromLatin1(c.rights));
        TfrmFBase1 f(db.dm, QStringLiteral("数量查询"), kModule);
        db.dm.form.QuerySQL = QStringLiteral("SELECT * FROM QRows");
        f.FormShow();
        auto on = [&](const char* n) { return f.toolState(QLatin1String(n)).enabled; };
        EXPECT_EQ(on("bbFind"), c.find);
        EXPECT_EQ(on("bbSaveAs"), c.saveAs);
        EXPECT_EQ(on("bbPrintSetup"), c.setup);
        EXPECT_EQ(on("bbPrint"), c.print);
        EXPECT_EQ(on("bbIsPrintPreview"), c.print);
        EXPECT_EQ(on("bbPrints"), c.prints);
        EXPECT_TRUE(on("bbRefresh"));
        EXPECT_TRUE(on("bbNext"));
        EXPECT_TRUE(f.gridReadOnly());
    }
}

TEST_F(QueryBase, PagesRunOnFirstShowAndKeepTheirOwnResultAndReportName)
{
    TfrmFBase1_Page f(db.dm, QStringLiteral("发货跟踪"), kModule);
    f.TabSheet2Caption = QStringLiteral("汇总查询");
    f.FormCreate();
    db.dm.form.PageSQL = QStringLiteral("SELECT * FROM QRows ORDER BY ID");
    f.FormShow();
    f.FormActivate();
    EXPECT_EQ(f.AdoItem.recordCount(), 5);
    EXPECT_FALSE(f.AdoItem1.active());

    // The derived window builds the second page's SQL before the base runs it.
    db.dm.form.PageSQL = QStringLiteral("SELECT Kind, SUM(Qty) AS Qty FROM QRows GROUP BY Kind ORDER BY Kind");
    f.RzPageControl1Change(1);
    EXPECT_EQ(f.AdoItem1.recordCount(), 2);
    EXPECT_EQ(f.statusText(0), QStringLiteral("  记录数：2"));
    EXPECT_EQ(db.dm.form.ReportName, QStringLiteral("发货跟踪_汇总查询"));
    EXPECT_EQ(db.dm.print.dsPrintItem, &f.AdoItem1);

    // Back on the first page, 查询 with new filters leaves the second page as it was.
    f.RzPageControl1Change(0);
    EXPECT_EQ(db.dm.form.ReportName, QStringLiteral("发货跟踪"));
    db.dm.form.PageSQL = QStringLiteral("SELECT * FROM QRows WHERE Kind = 'odd'");
    f.RefreshPage();
    EXPECT_EQ(f.AdoItem.recordCount(), 3);
    // Showing the second page again does not rerun it.
    f.RzPageControl1Change(1);
    EXPECT_EQ(f.AdoItem1.recordCount(), 2);
    // An activation while the second page is shown keeps printing that page.
    f.FormActivate();
    EXPECT_EQ(db.dm.form.ReportName, QStringLiteral("发货跟踪_汇总查询"));
    EXPECT_EQ(db.dm.print.dsPrintItem, &f.AdoItem1);
    // Navigation moves the first page's rows.
    f.AdoItem.first();
    ASSERT_TRUE(f.runTool(QStringLiteral("bbNext")));
    EXPECT_EQ(f.AdoItem.recNo(), 2);

    EXPECT_EQ(logRows(), QStringList(3, viewLog(QStringLiteral("发货跟踪"))));
}

TEST_F(QueryBase, RegisteredProcedureRunsWithTheParametersInForce)
{
    db::ProcedureRegistry::instance().add(QStringLiteral("p_QRowsOfKind"),
                                          [](db::Connection& c, const db::ProcParams& p, db::Dataset& result) {
                                              result.setConnection(&c);
                                              result.setSql(QStringLiteral("SELECT ID, Qty FROM QRows WHERE Kind = :k ORDER BY ID"));
                                              result.setParam(QStringLiteral("k"), db::procParam(p, QStringLiteral("@Kind")));
                                              result.open();
                                          });
    TfrmFBase1_Proc f(db.dm, QStringLiteral("应收款"), kModule);
    f.FormCreate();
    f.ProcedureName = QStringLiteral("p_QRowsOfKind");
    f.Parameters = { { QStringLiteral("@Kind"), QStringLiteral("odd") } };
    f.FormShow();
    f.FormActivate();
    EXPECT_EQ(f.AdoItem.recordCount(), 3);
    EXPECT_EQ(f.statusText(0), QStringLiteral("  记录数：3"));

    f.Parameters = { { QStringLiteral("@Kind"), QStringLiteral("even") } };
    ASSERT_TRUE(f.runTool(QStringLiteral("bbFind")));
    EXPECT_EQ(f.AdoItem.recordCount(), 2);
    EXPECT_EQ(f.AdoItem.asInt(QStringLiteral("Qty")), 20);
    ASSERT_TRUE(f.runTool(QStringLiteral("bbRefresh")));
    EXPECT_EQ(f.AdoItem.recordCount(), 2);
    EXPECT_EQ(logRows(), QStringList(3, viewLog(QStringLiteral("应收款"))));

    // An unknown procedure is reported, not run.
    f.ProcedureName = QStringLiteral("p_Missing");
    prompter.expectMessage(QStringLiteral("p_Missing"));
    ASSERT_TRUE(f.runTool(QStringLiteral("bbRefresh")));
    EXPECT_EQ(logRows().size(), 3);
}

} // namespace
