// The statement a user-defined report's controls make, and how it runs.

#include "ReportFixture.h"
#include "db/Dataset.h"
#include "framework/printing/reports/ReportSql.h"

using printing::ReportControlDef;
using reporttest::ReportFixture;

namespace {

// The cases below use kind 0 for a label, 1 for a text box, 2 for a date and 3 for a combo box.
// Members not set here keep the defaults of ReportControlDef.
ReportControlDef def(int kind, const QString& name, const QString& cs, bool isNum = false, const QString& op = {})
{
    ReportControlDef d;
    d.kind = kind;
    d.name = name;
    d.cs = cs;
    d.isNum = isNum;
    d.operSign = op;
    return d;
}

// Takes last at the end so that it can be left out, whereas BuildReportSQL wants it second. A
// failed build is reported with its error text but does not stop the test; the caller then gets
// whatever sql holds.
QString build(const QString& front, const QList<ReportControlDef>& controls, const QVariantMap& values,
              const QString& last = {})
{
    QString sql, error;
    EXPECT_TRUE(printing::BuildReportSQL(front, last, controls, values, sql, error)) << error.toStdString();
    return sql;
}

} // namespace

TEST(ReportSql, ConditionsFollowTheControlsKindAndOperator)
{
    // A day has two bounds in these statements, 2009-03-01 00:00:00 and 2009-03-01 23:59:59. The
    // operator decides which is used: >= and < take the first, <= and > the second, and = is
    // written as a pair of conditions with both.
    const QDate march1(2009, 3, 1);
    const struct {
        const char* what;
        // The first condition is joined with WHERE, or with AND if the word already occurs in this
        // text, in either case of letters. The search does not look at brackets, so a WHERE inside
        // a subquery leads to AND as well.
        QString front;
        // For text and combo boxes the end of cs chooses the comparison: "a.Customer=" gives
        // ='O''Neil', while "a.Memo" without the sign gives like '%x''%'. An isNum control gives
        // in(3,5,8) instead.
        QList<ReportControlDef> controls;
        // Keyed by the control's name. A control with no entry here, such as Combo001 in the last
        // case, adds no condition, and neither does a text of nothing but spaces.
        QVariantMap values;
        QString expected;
    } cases[] = {
        { "the example, bound from midnight",
          QStringLiteral("SELECT * FROM V_Sale a"),
          { def(1, "Edit001", "a.Customer"), def(2, "DtPicker001", "a.Create_Date", false, ">=") },
          { { "Edit001", QStringLiteral("华") }, { "DtPicker001", march1 } },
          QStringLiteral("SELECT * FROM V_Sale a WHERE a.Customer like '%华%' ESCAPE '\\' AND a.Create_Date>='2009-03-01 00:00:00' "
                         "ORDER BY a.BillNO") },
        { "WHERE already in frontSQL",
          QStringLiteral("SELECT * FROM V_Sale a where a.State=1"),
          { def(1, "Edit001", "a.BillNO=") },
          { { "Edit001", QStringLiteral("D090301-001") } },
          QStringLiteral("SELECT * FROM V_Sale a where a.State=1 AND a.BillNO='D090301-001' ORDER BY a.BillNO") },
        { "WHERE inside a subquery still counts",
          QStringLiteral("SELECT * FROM (SELECT * FROM V_Sale WHERE 1=1) a"),
          { def(1, "Edit001", "a.BillNO") },
          { { "Edit001", QStringLiteral("D0903") } },
          QStringLiteral("SELECT * FROM (SELECT * FROM V_Sale WHERE 1=1) a AND a.BillNO like '%D0903%' ESCAPE '\\' ORDER BY a.BillNO") },
        { "= on a date gives the whole day",
          QStringLiteral("SELECT * FROM V_Sale a"),
          { def(2, "DtPicker001", "a.Create_Date", false, "=") },
          { { "DtPicker001", march1 } },
          QStringLiteral("SELECT * FROM V_Sale a WHERE a.Create_Date>='2009-03-01 00:00:00' AND "
                         "a.Create_Date<='2009-03-01 23:59:59' ORDER BY a.BillNO") },
        { "<= and > take the end of the day, < its start",
          QStringLiteral("SELECT * FROM V_Sale a"),
          { def(2, "DtPicker001", "a.D1", false, "<="), def(2, "DtPicker002", "a.D2", false, ">"),
            def(2, "DtPicker003", "a.D3", false, "<") },
          { { "DtPicker001", march1 }, { "DtPicker002", march1 }, { "DtPicker003", march1 } },
          QStringLiteral("SELECT * FROM V_Sale a WHERE a.D1<='2009-03-01 23:59:59' AND a.D2>'2009-03-01 23:59:59' AND "
                         "a.D3<'2009-03-01 00:00:00' ORDER BY a.BillNO") },
        { "a numeric list", QStringLiteral("SELECT * FROM V_Sale a"),
          { def(1, "Edit001", "a.Qty", true) },
          { { "Edit001", QStringLiteral("3,5,8") } },
          QStringLiteral("SELECT * FROM V_Sale a WHERE a.Qty in(3,5,8) ORDER BY a.BillNO") },
        { "quotes doubled, combo box exact and like", QStringLiteral("SELECT * FROM V_Sale a"),
          { def(3, "Combo001", "a.Customer="), def(3, "Combo002", "a.Memo") },
          { { "Combo001", QStringLiteral("O'Neil") }, { "Combo002", QStringLiteral("x'") } },
          QStringLiteral("SELECT * FROM V_Sale a WHERE a.Customer='O''Neil' AND a.Memo like '%x''%' ESCAPE '\\' ORDER BY a.BillNO") },
        { "wildcards typed are characters", QStringLiteral("SELECT * FROM V_Sale a"),
          { def(1, "Edit001", "a.Memo"), def(3, "Combo001", "a.Customer") },
          { { "Edit001", QStringLiteral("50%_\\") }, { "Combo001", QStringLiteral("a_b") } },
          QStringLiteral("SELECT * FROM V_Sale a WHERE a.Memo like '%50\\%\\_\\\\%' ESCAPE '\\' AND a.Customer like '%a\\_b%' ESCAPE '\\' "
                         "ORDER BY a.BillNO") },
        { "empty values, no operator, no expression, labels: no condition",
          QStringLiteral("SELECT * FROM V_Sale a"),
          { def(0, "Label001", "客户"), def(1, "Edit001", "a.Customer"), def(1, "Edit002", ""),
            def(2, "DtPicker001", "a.Create_Date"), def(3, "Combo001", "a.Customer=") },
          { { "Edit001", QStringLiteral("  ") }, { "Edit002", QStringLiteral("x") }, { "DtPicker001", march1 } },
          QStringLiteral("SELECT * FROM V_Sale a ORDER BY a.BillNO") },
    };
    for (const auto& c : cases)
        EXPECT_EQ(build(c.front, c.controls, c.values, QStringLiteral("ORDER BY a.BillNO")), c.expected) << c.what;
}

TEST(ReportSql, ANumericListMustHoldNothingButNumbers)
{
    // The list goes into in(...) without quotes, so whatever is accepted here becomes part of the
    // statement. Spaces, a minus sign and decimals are allowed; an empty text or a trailing comma
    // is not.
    for (const char* good : { "3", "3,5,8", " 3 , -5, 8.5 " })
        EXPECT_TRUE(printing::IsNumberList(QLatin1String(good))) << good;
    for (const char* bad : { "3;delete from ReportInfo", "3,", "1) or (1=1", "abc", "" })
        EXPECT_FALSE(printing::IsNumberList(QLatin1String(bad))) << bad;

    QString sql, error;
    // The refusal names the control, so the user can find the field, and leaves sql empty, so
    // there is no half-built statement to run.
    EXPECT_FALSE(printing::BuildReportSQL(QStringLiteral("SELECT * FROM T"), {}, { def(1, "Edit001", "Qty", true) },
                                          { { "Edit001", QStringLiteral("3;delete") } }, sql, error));
    EXPECT_TRUE(error.contains(QStringLiteral("Edit001")));
    EXPECT_TRUE(sql.isEmpty());
}

TEST(ReportSql, InitialValuesOfEditsAndDates)
{
    // The date is passed in and not read from the clock, which keeps the expected values fixed.
    const QDate today(2026, 12, 13);
    EXPECT_EQ(printing::EditInitialText(QStringLiteral("YEAR"), today), QStringLiteral("2026"));
    EXPECT_EQ(printing::EditInitialText(QStringLiteral("month"), today), QStringLiteral("12"));
    // A text that is no keyword is kept as it stands, less the spaces around it.
    EXPECT_EQ(printing::EditInitialText(QStringLiteral(" 华 "), today), QStringLiteral("华"));
    QDate d;
    // Zero does not mean today but the first day of the month, 1 December. Other numbers count
    // days from today, so -3 gives 13 - 3 = 10 December, and an empty text gives today itself.
    ASSERT_TRUE(printing::DateInitialValue(QStringLiteral("0"), today, d));
    EXPECT_EQ(d, QDate(2026, 12, 1));
    ASSERT_TRUE(printing::DateInitialValue(QStringLiteral("-3"), today, d));
    EXPECT_EQ(d, QDate(2026, 12, 10));
    ASSERT_TRUE(printing::DateInitialValue(QString(), today, d));
    EXPECT_EQ(d, today);
    // A text that is not a number is reported by the return value, so a caller must check it
    // before using d.
    EXPECT_FALSE(printing::DateInitialValue(QStringLiteral("abc"), today, d));
}

TEST_F(ReportFixture, TheStatementRunsOnRowsAndNeverWrites)
{
    salesTable();
    db::Dataset ds(&conn());
    // The midnight row counts for the day.
    printing::OpenReadOnly(conn(), ds,
                           build(QStringLiteral("SELECT BillNO FROM RptSale a"),
                                 { def(2, "DtPicker001", "a.Create_Date", false, "=") },
                                 { { "DtPicker001", QDate(2009, 3, 1) } }, QStringLiteral("ORDER BY BillNO")));
    // Both rows of 1 March are found, the one at midnight and the one at 23:59:59. The ORDER BY
    // makes it certain which of them comes first.
    ASSERT_EQ(ds.recordCount(), 2);
    EXPECT_EQ(ds.valueAt(0, 0).toString(), QStringLiteral("D090301-001"));
    printing::OpenReadOnly(conn(), ds,
                           build(QStringLiteral("SELECT BillNO FROM RptSale a"), { def(1, "Edit001", "a.Customer=") },
                                 { { "Edit001", QStringLiteral("O'Neil") } }));
    // The quote is doubled inside the literal, so the name matches as it was stored.
    EXPECT_EQ(ds.recordCount(), 1);

    // Covers a write on its own, a write behind a harmless SELECT, and two SELECTs, which are
    // refused although neither writes.
    for (const char* writing : { "DELETE FROM RptSale", "SELECT * FROM RptSale; DELETE FROM RptSale",
                                 "UPDATE RptSale SET Qty = 0", "SELECT 1; SELECT 2" }) {
        db::Dataset w(&conn());
        EXPECT_THROW(printing::OpenReadOnly(conn(), w, QLatin1String(writing)), db::DbError) << writing;
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM RptSale")), 4) << writing;
        // The row count alone would miss the UPDATE, which keeps all four rows but would bring the
        // sum from 3 + 5 + 8 + 2 = 18 down to 0.
        EXPECT_EQ(count(QStringLiteral("SELECT SUM(Qty) FROM RptSale")), 18) << writing;
    }
    // The connection writes again afterwards.
    conn().exec(QStringLiteral("DELETE FROM RptSale WHERE Qty = 2"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM RptSale")), 3);
}

// '%' and '_' typed into a text box are found as characters on both back
// ends; a text too long to be in any column is refused with a message.
TEST_F(ReportFixture, TextBoxesFindWildcardsLiterally)
{
    salesTable();
    // Each text shows up a wildcard that was not escaped: 50% as a pattern would also find 500双,
    // and _ would find every customer with at least one character.
    for (const char* customer : { "50%折扣", "500双", "a_b", "axb" })
        conn().exec(QStringLiteral("INSERT INTO RptSale (BillNO, Customer) VALUES ('X', :c)"),
                    { { QStringLiteral("c"), QString::fromUtf8(customer) } });
    const struct {
        const char* typed;
        // Listed in the order QStringList::sort gives, by character code: 强 is U+5F3A and comes
        // before 联, U+8054.
        QStringList found;
    } cases[] = {
        { "50%", { QStringLiteral("50%折扣") } },
        { "0%折", { QStringLiteral("50%折扣") } },
        { "_", { QStringLiteral("a_b") } },
        { "华", { QStringLiteral("华强"), QStringLiteral("华联"), QStringLiteral("新华") } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Text boxes and combo boxes must search alike when cs has no equals sign at its end.
        for (int kind : { 1, 3 }) {
            db::Dataset ds(&conn());
            printing::OpenReadOnly(conn(), ds,
                                   build(QStringLiteral("SELECT Customer FROM RptSale a"), { def(kind, "Box001", "a.Customer") },
                                         { { "Box001", QString::fromUtf8(c.typed) } }, QStringLiteral("ORDER BY Customer")));
            QStringList found;
            for (int r = 0; r < ds.recordCount(); ++r)
                found << ds.valueAt(r, 0).toString();
            found.sort();   // the back ends' collations differ
            EXPECT_EQ(found, c.found) << "kind " << kind;
        }
    }
    QString sql, error;
    // The text is 17000 times 华 (U+534E), 51000 bytes in UTF-8. The build refuses it before the
    // database sees it, and as with a bad number list, sql stays empty.
    EXPECT_FALSE(printing::BuildReportSQL(QStringLiteral("SELECT Customer FROM RptSale a"), {}, { def(1, "Edit001", "a.Customer") },
                                          { { "Edit001", QString(17000, QChar(0x534E)) } }, sql, error));
    EXPECT_TRUE(error.contains(QStringLiteral("查找的内容太长"))) << error.toStdString();
    EXPECT_TRUE(sql.isEmpty());
}

TEST(ReportSql, ASecondStatementIsFoundOutsideQuotesAndComments)
{
    // A semicolon ends the statement only outside strings, quoted names, comments and dollar
    // quotes, and one followed by nothing but spaces still leaves a single statement. In E'\';
    // DELETE' the backslash escapes the quote, so the string runs on to the last quote. A line
    // comment ends at the line break, so the semicolon after "-- x" counts.
    const struct {
        const char* sql;
        bool single;
    } cases[] = {
        { "SELECT * FROM T WHERE A = 'x;y'", true },
        { "SELECT * FROM T;  ", true },
        { "SELECT \"a;b\" FROM T -- ; DELETE FROM T", true },
        { "SELECT /* ; */ 1", true },
        { "SELECT $q$ ; $q$, 'it''s;' FROM T", true },
        { "SELECT E'\\'; DELETE' FROM T", true },
        { "SELECT 1; DELETE FROM T", false },
        { "SELECT 'a'; COMMIT; DELETE FROM T", false },
        { "SELECT 1 -- x\n; DELETE FROM T", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(printing::IsSingleStatement(QString::fromUtf8(c.sql)), c.single) << c.sql;
}
