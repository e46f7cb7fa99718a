// The report window: granted tree, parameters, run, rights H/I/J.

#include "ReportFixture.h"
#include "core/Rights.h"
#include "framework/printing/reports/Report.h"

#include <QFile>

using printing::TfrmReport;
using reporttest::Control;
using reporttest::ReportFixture;

namespace {
// Flattens the tree into one string per node, two spaces for each level of depth, so a single list
// comparison checks order, nesting and names. A report directly under a group has depth 1 and
// reads "  销售汇总".
QStringList names(const TfrmReport& f)
{
    QStringList out;
    for (const printing::ReportNode& n : f.Nodes)
        out << QString(n.depth * 2, QLatin1Char(' ')) + n.name;
    return out;
}
} // namespace

TEST_F(ReportFixture, TheTreeHoldsOnlyGrantedReportsAndTheirGroups)
{
    node(1, QStringLiteral("销售"), 0);
    node(2, QStringLiteral("销售明细"), 1, QStringLiteral("SELECT 1 AS X"));
    node(3, QStringLiteral("销售汇总"), 1);
    node(4, QStringLiteral("采购"), 0);
    node(5, QStringLiteral("采购明细"), 4);
    {
        // Opened before the first grant exists, in a scope of its own, so the second window reads
        // the tree afresh. With no node to choose, the find tool is disabled and running it by
        // name returns false as well.
        TfrmReport none(db.dm);
        none.FormCreate();
        EXPECT_TRUE(none.Nodes.isEmpty());
        EXPECT_FALSE(none.toolState(QStringLiteral("bbFind")).enabled);
        EXPECT_FALSE(none.runTool(QStringLiteral("bbFind")));
    }
    // Report 3 is the only one that should survive. It brings its group 1 along, while group 4
    // drops out because its single report 5 may not be browsed.
    grantReport(7, 3);
    grantReport(8, 5, QStringLiteral("111"), 0);   // may not open it
    // Role 9 holds a full grant on report 2, but the user's row for that role says IsHave 0, so
    // the grant must not count and 销售明细 stays out of the tree.
    conn().exec(QStringLiteral("INSERT INTO Popedom (UserId, RoleID, IsHave) VALUES ('u1', 9, 0)"));
    conn().exec(QStringLiteral("INSERT INTO RolePopedomSet (RoleID, ModuleNO, MainID, IsBrowse, Popedom) VALUES (9, 2, 88, 1, '111')"));
    TfrmReport f(db.dm);
    f.FormCreate();
    EXPECT_EQ(names(f), QStringList({ QStringLiteral("销售"), QStringLiteral("  销售汇总") }));
    // The first report of the first group is chosen.
    EXPECT_EQ(f.SelectedIndex, 1);
    // SelectedIndex is a position in Nodes, where the group is 0 and its report 1; ReportID is the
    // id stored in the database, here 3.
    EXPECT_EQ(f.ReportID, 3);
    EXPECT_EQ(f.statusText(0), QStringLiteral("                      当前选取的报表为  <销售汇总>"));
    EXPECT_EQ(f.statusText(1), QStringLiteral("    状态：未执行"));
}

TEST_F(ReportFixture, OperationsFollowTheReportGrantsOfTheUsersRoles)
{
    node(1, QStringLiteral("G"), 0);
    node(2, QStringLiteral("R2"), 1, QStringLiteral("SELECT 1 AS X"));
    node(3, QStringLiteral("R3"), 1, QStringLiteral("SELECT 1 AS X"));
    // The rights of several roles add up: "100" from role 7 and "001" from role 8 give R2 find and
    // print but not save. R3 has only the middle character, which is save.
    grantReport(7, 2, QStringLiteral("100"));
    grantReport(8, 2, QStringLiteral("001"));
    grantReport(7, 3, QStringLiteral("010"));
    TfrmReport f(db.dm);
    f.FormCreate();
    // The node values are positions in the tree, not report ids: 0 is the group, 1 is R2 and 2 is
    // R3.
    const struct {
        int node;
        bool find, saveAs, print;
    } cases[] = { { 1, true, false, true }, { 2, false, true, false } };
    for (const auto& c : cases) {
        f.TreeView1Change(c.node);
        EXPECT_EQ(f.toolState(QStringLiteral("bbFind")).enabled, c.find) << c.node;
        EXPECT_EQ(f.toolState(QStringLiteral("bbSaveAs")).enabled, c.saveAs) << c.node;
        EXPECT_EQ(f.toolState(QStringLiteral("bbPrint")).enabled, c.print) << c.node;
        // Print setup has no right of its own; it follows the print right.
        EXPECT_EQ(f.toolState(QStringLiteral("bbPrintSetup")).enabled, c.print) << c.node;
    }
    // R3 grants no 查询: neither the button nor its shortcut runs it.
    EXPECT_FALSE(f.runTool(QStringLiteral("bbFind")));
    EXPECT_FALSE(f.AdoItem.active());
}

TEST_F(ReportFixture, AReportGrantLendsNothingToTheModuleOfTheSameNumber)
{
    grantReport(7, 102, QStringLiteral("111"));
    // A module without a grant answers with 18 zeros, not with an empty string, even though role 7
    // now holds report 102.
    EXPECT_EQ(core::GetModuleRights(db.dm, QStringLiteral("102")), QString(18, QLatin1Char('0')));
    EXPECT_EQ(core::GetReportRights(db.dm, QStringLiteral("102")), QStringLiteral("111"));
    // A module grant for the same role and number: it must turn the module's answer into 1010 and
    // leave the report's 111 as it was.
    conn().exec(QStringLiteral("INSERT INTO RolePopedomSet (RoleID, ModuleNO, MainID, IsBrowse, Popedom) VALUES (7, 102, 1, 1, '1010')"));
    EXPECT_EQ(core::GetModuleRights(db.dm, QStringLiteral("102")), QStringLiteral("1010"));
    EXPECT_EQ(core::GetReportRights(db.dm, QStringLiteral("102")), QStringLiteral("111"));
}

TEST_F(ReportFixture, ParametersAreBuiltAndTheReportRuns)
{
    salesTable();
    node(1, QStringLiteral("G"), 0);
    // The report's SQL is stored in two parts, and the conditions built from the parameters go
    // between them, ahead of the ORDER BY.
    node(2, QStringLiteral("销售单"), 1, QStringLiteral("SELECT BillNO, Customer, Qty FROM RptSale a"),
         QStringLiteral("ORDER BY a.BillNO"));
    grantReport(7, 2);
    control({ 2, 0, QStringLiteral("Label001"), QStringLiteral("客户："), QRect(20, 10, 60, 22) });
    control({ 2, 1, QStringLiteral("Edit001"), QStringLiteral("a.Customer"), QRect(80, 10, 120, 22) });
    // Without a field this edit adds no condition, whatever it holds. Its default "month" becomes
    // the current month, 3 with the clock below.
    control({ 2, 1, QStringLiteral("Edit002"), QString(), QRect(80, 42, 120, 22), 0, {}, QStringLiteral("month") });
    // The default "0" of a date picker comes out as the first day of the current month: 20 March
    // gives 1 March.
    control({ 2, 2, QStringLiteral("DtPicker001"), QStringLiteral("a.Create_Date"), QRect(80, 74, 120, 22), 0,
              QStringLiteral(">="), QStringLiteral("0") });
    // The condition brings its own "=", and the statement fills the list, one item for each of the
    // four sales rows. Left empty, the combo adds nothing to the WHERE.
    control({ 2, 3, QStringLiteral("Combo001"), QStringLiteral("a.Customer="), QRect(80, 106, 120, 22), 0, {},
              QStringLiteral("SELECT Customer, BillNO FROM RptSale ORDER BY BillNO") });
    // The defaults are worked out from this clock, so it is set before the window is created.
    db.clock.set(QDateTime(QDate(2009, 3, 20), QTime(9, 0)));
    TfrmReport f(db.dm);
    f.FormCreate();
    f.FormActivate();
    // Printing gets pointers to the window's own datasets: the parameter row as the master record
    // and the result as the lines.
    EXPECT_EQ(db.dm.print.dsMaster, &f.ParameterRow);
    EXPECT_EQ(db.dm.print.dsPrintItem, &f.AdoItem);
    EXPECT_EQ(db.dm.form.ReportName, QStringLiteral("销售单"));

    EXPECT_TRUE(f.ParameterAreaVisible);
    // The area ends 55 below the top of the lowest control, Combo001 at 106, which makes 161.
    EXPECT_EQ(f.ParameterAreaHeight, 106 + 55);
    ASSERT_EQ(f.ParameterControls.size(), 5);
    EXPECT_EQ(f.ParameterControls[0].caption, QStringLiteral("客户："));
    EXPECT_EQ(f.ParameterControls[4].items.size(), 4);
    EXPECT_EQ(f.ParameterRow.asString(QStringLiteral("Edit002")), QStringLiteral("3"));
    EXPECT_EQ(f.ParameterRow.asDateTime(QStringLiteral("DtPicker001")).date(), QDate(2009, 3, 1));
    // The row has an ID and a field for an input control, while a label gets none.
    EXPECT_TRUE(f.ParameterRow.hasField(QStringLiteral("ID")));
    EXPECT_FALSE(f.ParameterRow.hasField(QStringLiteral("Label001")));

    // A typed value longer than 20 characters is kept whole.
    f.ParameterRow.setValue(QStringLiteral("Edit001"), QStringLiteral("华"));
    f.ParameterRow.setValue(QStringLiteral("Edit002"), QString(30, QLatin1Char('x')));
    EXPECT_TRUE(f.runTool(QStringLiteral("bbFind")));
    // Edit001 has no operator and becomes a like on both sides of the text; the picker uses its
    // stored ">=". Edit002 has no field and the combo no value, so neither appears.
    EXPECT_EQ(f.ReportSQL, QStringLiteral("SELECT BillNO, Customer, Qty FROM RptSale a WHERE a.Customer like '%华%' ESCAPE '\\' AND "
                                          "a.Create_Date>='2009-03-01 00:00:00' ORDER BY a.BillNO"));
    ASSERT_TRUE(f.AdoItem.active());
    EXPECT_EQ(f.AdoItem.recordCount(), 2);   // 华强 at midnight and 新华
    EXPECT_EQ(f.statusText(1), QStringLiteral("  记录数：2"));
    EXPECT_EQ(f.ParameterRow.asString(QStringLiteral("Edit002")).size(), 30);
    // A run also writes its statement to SQLTemp.txt in the temp folder.
    QFile temp(db.dm.TempPath + QStringLiteral("SQLTemp.txt"));
    ASSERT_TRUE(temp.open(QIODevice::ReadOnly));
    EXPECT_TRUE(temp.readAll().startsWith("SELECT BillNO"));

    // Choosing the group closes the result but keeps the report ready.
    f.TreeView1Change(0);
    EXPECT_FALSE(f.AdoItem.active());
    // A group is no report, so ReportID stays 2, and the find at the end runs that report again.
    EXPECT_EQ(f.ReportID, 2);
    EXPECT_TRUE(f.HintVisible);
    // With the result closed, export only answers that there is no data.
    prompter.expectMessage(QStringLiteral("无数据需要导出！"));
    f.runTool(QStringLiteral("bbSaveAs"));
    f.runTool(QStringLiteral("bbFind"));
    EXPECT_TRUE(f.AdoItem.active());
}

TEST_F(ReportFixture, AWritingReportIsRefusedAndChangesNothing)
{
    salesTable();
    node(1, QStringLiteral("G"), 0);
    node(2, QStringLiteral("坏报表"), 1, QStringLiteral("DELETE FROM RptSale"));
    node(3, QStringLiteral("数值"), 1, QStringLiteral("SELECT * FROM RptSale a"));
    grantReport(7, 2);
    grantReport(7, 3);
    // The trailing 1 marks the edit as numeric: it takes numbers separated by commas, and other
    // text is refused before a result is opened.
    control({ 3, 1, QStringLiteral("Edit001"), QStringLiteral("a.Qty"), QRect(20, 10, 120, 22), 1 });
    TfrmReport f(db.dm);
    f.FormCreate();
    prompter.expectMessage(QString());
    f.runTool(QStringLiteral("bbFind"));
    EXPECT_FALSE(f.AdoItem.active());
    // The count is read from the table itself: all four rows are still there, so the DELETE did
    // not run.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM RptSale")), 4);

    // Position 2 in the tree is report 3, the one with the numeric edit.
    f.TreeView1Change(2);
    f.ParameterRow.setValue(QStringLiteral("Edit001"), QStringLiteral("3;delete from RptSale"));
    prompter.expectMessage(QStringLiteral("逗号分隔的数字"));
    f.runTool(QStringLiteral("bbFind"));
    EXPECT_FALSE(f.AdoItem.active());
    // Taken as a list of two numbers, not as one value, it finds two rows.
    f.ParameterRow.setValue(QStringLiteral("Edit001"), QStringLiteral("3,5"));
    f.runTool(QStringLiteral("bbFind"));
    EXPECT_EQ(f.AdoItem.recordCount(), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM RptSale")), 4);
}
