// The report designer: tree, names, controls, save and cancel.

#include "ReportFixture.h"
#include "framework/printing/reports/ReportEdit.h"

using printing::TfrmCType;
using printing::TfrmReportEdit;
using reporttest::Control;
using reporttest::ReportFixture;

namespace {
// Adds helpers for the designer tests. They drive the form through its tools and compare the
// result with the database, so a change that only reached the form's memory is noticed.
class Designer : public ReportFixture {
protected:
    // "增加组件" answering the kind dialog with kind.
    void addControl(TfrmReportEdit& f, int kind)
    {
        // The answer has to be registered before the tool runs, because the dialog opens and
        // closes within runTool. The dialog must come up with entry 1 selected before the wanted
        // kind is put in.
        prompter.expectDialog(QStringLiteral("CType"), [kind](core::DialogForm& d) {
            auto& dialog = dynamic_cast<TfrmCType&>(d);
            EXPECT_EQ(dialog.itemIndex, 1);
            dialog.itemIndex = kind;
            dialog.Btn_ApplyClick();
            return true;
        });
        f.runTool(QStringLiteral("AddC"));
    }
    // Reads the control's place from its ReportConfig row. A control without a row gives an empty
    // rectangle, which the tests use to check for removal.
    QRect stored(const QString& name)
    {
        const auto rows = conn().rows(QStringLiteral("SELECT KJLeft, KJTop, KJWidth, KJHeight FROM ReportConfig WHERE KJName = :n"),
                                      { { QStringLiteral("n"), name } });
        if (rows.empty())
            return {};
        QList<int> v;
        // Column names are compared without regard to case, since the row's keys may be spelled
        // differently. The outer loop fixes the order left, top, width, height, and all four must
        // be found for the indexing below.
        for (const char* k : { "KJLeft", "KJTop", "KJWidth", "KJHeight" })
            for (auto it = rows.front().cbegin(); it != rows.front().cend(); ++it)
                if (it.key().compare(QLatin1String(k), Qt::CaseInsensitive) == 0)
                    v << it.value().toInt();
        return QRect(v[0], v[1], v[2], v[3]);
    }
    // Returns the position of the first node with this name, or -1. Positions change when the tree
    // is rebuilt, so callers look them up again each time.
    int indexOf(const TfrmReportEdit& f, const QString& name)
    {
        for (int i = 0; i < f.Nodes.size(); ++i)
            if (f.Nodes[i].name == name)
                return i;
        return -1;
    }
};
} // namespace

TEST_F(Designer, NewControlsAreNamedAndPlacedBelowTheLastOfTheirKind)
{
    node(1, QStringLiteral("G"), 0);
    node(2, QStringLiteral("R"), 1);
    node(3, QStringLiteral("R3"), 1);
    // Combo007 has the higher number but lies further up than Combo002, so the test can tell
    // whether the last control is chosen by number or by position.
    control({ 3, 3, QStringLiteral("Combo007"), QStringLiteral("a.C"), QRect(30, 40, 100, 20), 0, {}, {}, 7 });
    control({ 3, 3, QStringLiteral("Combo002"), QStringLiteral("a.D"), QRect(30, 200, 100, 20), 0, {}, {}, 2 });
    TfrmReportEdit f(db.dm);
    f.FormCreate();
    // No report is open yet, so there is nothing a control could be added to.
    EXPECT_FALSE(f.toolState(QStringLiteral("AddC")).enabled);
    f.TreeView1DblClick(indexOf(f, QStringLiteral("R")));
    ASSERT_EQ(f.CurrentReportID, 2);
    addControl(f, 1);
    addControl(f, 1);
    addControl(f, 0);
    EXPECT_EQ(stored(QStringLiteral("Edit001")), QRect(20, 10, 120, 22));
    // Placed 10 below the previous edit: 10 + 22 + 10 = 42. Label001 starts at the top again,
    // because each kind is numbered and placed on its own.
    EXPECT_EQ(stored(QStringLiteral("Edit002")), QRect(20, 42, 120, 22));
    EXPECT_EQ(stored(QStringLiteral("Label001")), QRect(20, 10, 120, 22));
    EXPECT_EQ(f.DesignControls->ControlCount, 3);
    EXPECT_EQ(f.DBGridEh1.recordCount(), 3);
    EXPECT_EQ(f.DesignControls->current()->name, QStringLiteral("Label001"));
    EXPECT_EQ(f.DesignControls->current()->text, QStringLiteral("Label001"));

    f.TreeView1DblClick(indexOf(f, QStringLiteral("R3")));
    addControl(f, 3);
    // Continues from Combo007, the highest number, and not from the lowest on the page: the top is
    // 40 + 20 + 10 = 70, and left, width and height are taken over from it.
    EXPECT_EQ(stored(QStringLiteral("Combo008")), QRect(30, 70, 100, 20));

    // Removing the current control removes its row.
    f.runTool(QStringLiteral("RemoveC"));
    EXPECT_EQ(stored(QStringLiteral("Combo008")), QRect());
    // R3 began with two controls; the one added has been removed again from both the design area
    // and the grid.
    EXPECT_EQ(f.DesignControls->ControlCount, 2);
    EXPECT_EQ(f.DBGridEh1.recordCount(), 2);
}

// Changes are collected in three places, the design area, the SQL texts and the grid, and one Save
// has to write them together. The test makes it fail, corrects the cause, saves, cancels and
// closes.
TEST_F(Designer, SaveWritesEverythingOrNothingAndCancelRestores)
{
    node(1, QStringLiteral("G"), 0);
    node(2, QStringLiteral("R"), 1, QStringLiteral("SELECT 1"));
    control({ 2, 1, QStringLiteral("Edit001"), QStringLiteral("a.X"), QRect(20, 10, 120, 22) });
    control({ 2, 1, QStringLiteral("Edit002"), QStringLiteral("a.Y"), QRect(20, 42, 120, 22), 0, {}, {}, 2 });
    TfrmReportEdit f(db.dm);
    f.FormCreate();
    f.TreeView1DblClick(indexOf(f, QStringLiteral("R")));
    printing::DesignControl* c = f.DesignControls->control(QStringLiteral("Edit001"));
    c->rect.moveTo(60, 90);
    f.Memo1 = QStringLiteral("SELECT 2");
    // A grid edit that cannot be written: a second Edit002.
    ASSERT_TRUE(f.DBGridEh1.locate(QStringLiteral("KJName"), QStringLiteral("Edit001")));
    f.DBGridEh1.setValue(QStringLiteral("KJName"), QStringLiteral("Edit002"));
    prompter.expectMessage(QString());
    f.runTool(QStringLiteral("Save"));
    // The name clash concerns only the grid, yet the moved control and the new SQL must not be
    // stored either. The edits stay in the form, so the user can correct the name and save again.
    EXPECT_EQ(stored(QStringLiteral("Edit001")), QRect(20, 10, 120, 22));
    EXPECT_EQ(conn().scalar(QStringLiteral("SELECT frontSQL FROM ReportInfo WHERE ID = 2")).toString(), QStringLiteral("SELECT 1"));
    EXPECT_TRUE(f.hasPendingChanges());
    EXPECT_EQ(c->rect.topLeft(), QPoint(60, 90));

    f.DBGridEh1.setValue(QStringLiteral("KJName"), QStringLiteral("Edit001"));
    f.DBGridEh1.setValue(QStringLiteral("CS"), QStringLiteral("a.Z"));
    f.runTool(QStringLiteral("Save"));
    // The position comes from the design area and CS from the grid, both for the same row, so
    // neither may overwrite the other with old values. moveTo leaves the size at 120 by 22.
    EXPECT_EQ(stored(QStringLiteral("Edit001")), QRect(60, 90, 120, 22));
    EXPECT_EQ(conn().scalar(QStringLiteral("SELECT CS FROM ReportConfig WHERE KJName = 'Edit001'")).toString(), QStringLiteral("a.Z"));
    EXPECT_EQ(conn().scalar(QStringLiteral("SELECT frontSQL FROM ReportInfo WHERE ID = 2")).toString(), QStringLiteral("SELECT 2"));
    EXPECT_FALSE(f.hasPendingChanges());

    // 取消 puts a moved control back where it is stored.
    f.DesignControls->control(QStringLiteral("Edit002"))->rect.moveTo(200, 200);
    f.Memo2 = QStringLiteral("ORDER BY 1");
    f.runTool(QStringLiteral("UndelBtn"));
    EXPECT_EQ(f.DesignControls->control(QStringLiteral("Edit002"))->rect, QRect(20, 42, 120, 22));
    EXPECT_TRUE(f.Memo2.isEmpty());
    EXPECT_FALSE(f.hasPendingChanges());

    // Closing with pending changes asks; No closes without saving.
    f.Memo1 = QStringLiteral("SELECT 3");
    // One answer for each closeWindow call below. Cancel keeps the window open with its edit, and
    // No closes it and drops SELECT 3.
    prompter.expectMessage(QStringLiteral("是否保存对窗口 [报表设计] 的更改？"), core::Cancel)
        .expectMessage(QStringLiteral("是否保存对窗口"), core::No);
    EXPECT_FALSE(f.closeWindow());
    EXPECT_TRUE(f.closeWindow());
    EXPECT_EQ(conn().scalar(QStringLiteral("SELECT frontSQL FROM ReportInfo WHERE ID = 2")).toString(), QStringLiteral("SELECT 2"));
}

TEST_F(Designer, NodesAreAddedRenamedAndDeletedWithTheirSubtree)
{
    TfrmReportEdit f(db.dm);
    f.FormCreate();
    prompter.expectInput(QStringLiteral("销售"), QStringLiteral("请输入组名："));
    f.runPopup(QStringLiteral("AddGroup1"));
    // A new report goes under the selected node, so the new group has to be selected first.
    f.TreeView1Change(indexOf(f, QStringLiteral("销售")));
    // Answers for the four runs of NewR below, in order: a valid name, the same name again, a name
    // with a slash, and a cancelled input. Only the first adds a row, which makes two with the
    // group.
    prompter.expectInput(QStringLiteral("日报"), QStringLiteral("请输入报表名："))
        .expectInput(QStringLiteral("日报"), QStringLiteral("请输入报表名："))
        .expectMessage(QStringLiteral("已经存在"))
        .expectInput(QStringLiteral("a/b"), QStringLiteral("请输入报表名："))
        .expectMessage(QStringLiteral("不能含有"))
        .expectInputCancel();
    for (int i = 0; i < 4; ++i) {
        // Selects the group again each time, as adding a report may have moved the selection.
        f.TreeView1Change(indexOf(f, QStringLiteral("销售")));
        f.runTool(QStringLiteral("NewR"));
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ReportInfo")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT FatherId FROM ReportInfo WHERE Name = '日报'")), 1);

    // The popup follows the level of the node under the pointer.
    EXPECT_FALSE(f.TreeView1ContextPopup(-1));
    ASSERT_TRUE(f.TreeView1ContextPopup(indexOf(f, QStringLiteral("销售"))));
    EXPECT_TRUE(f.popupEnabled.value(QStringLiteral("NewR1")));
    EXPECT_TRUE(f.popupEnabled.value(QStringLiteral("DelGroup1")));
    // Renaming a report is off for a group and on for a report; adding a report is the other way
    // round.
    EXPECT_FALSE(f.popupEnabled.value(QStringLiteral("ReR1")));
    ASSERT_TRUE(f.TreeView1ContextPopup(indexOf(f, QStringLiteral("日报"))));
    EXPECT_FALSE(f.popupEnabled.value(QStringLiteral("NewR1")));
    EXPECT_TRUE(f.popupEnabled.value(QStringLiteral("ReR1")));

    // A rename keeps an apostrophe; a duplicate is refused.
    f.TreeView1Change(indexOf(f, QStringLiteral("日报")));
    // An apostrophe would end a quoted SQL text early, so the stored name is compared in full.
    EXPECT_TRUE(f.TreeView1Edited(QStringLiteral("O'Neil 日报")));
    EXPECT_EQ(conn().scalar(QStringLiteral("SELECT Name FROM ReportInfo WHERE ID = 2")).toString(), QStringLiteral("O'Neil 日报"));
    prompter.expectMessage(QStringLiteral("已经存在"));
    // 销售 is the group's name and the current node is a report, so names must be unique across both
    // levels. False tells the tree to refuse the edit.
    EXPECT_FALSE(f.TreeView1Edited(QStringLiteral("销售")));

    // Deleting the group takes its reports, their controls and their grants.
    node(5, QStringLiteral("子报表"), 2);
    // Node 5 lies below report 2, two levels under the group, so the deletion has to go down the
    // whole subtree. Node 6 is outside and must keep its control and its grant.
    control({ 2, 1, QStringLiteral("Edit001"), QStringLiteral("a") });
    control({ 5, 1, QStringLiteral("Edit001"), QStringLiteral("a") });
    node(6, QStringLiteral("其他"), 0);
    control({ 6, 1, QStringLiteral("Edit001"), QStringLiteral("a") });
    grantReport(7, 2);
    grantReport(7, 5);
    grantReport(7, 6);
    // This grant belongs to another module but uses the numbers 2 and 1, which are also IDs of
    // deleted nodes. A deletion going by the number alone would take it as well.
    conn().exec(QStringLiteral("INSERT INTO RolePopedomSet (RoleID, ModuleNO, MainID, IsBrowse, Popedom) VALUES (7, 2, 1, 1, '1')"));
    // The rows above were written straight to the database, so the form must rebuild its tree
    // before it can find them.
    f.BuildReportTree();
    f.TreeView1Change(indexOf(f, QStringLiteral("销售")));
    ASSERT_TRUE(f.TreeView1ContextPopup(indexOf(f, QStringLiteral("销售"))));
    prompter.expectMessage(QStringLiteral("确实要删除当前组及其包括的报表吗？"), core::Yes);
    f.runPopup(QStringLiteral("DelGroup1"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ReportInfo")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ReportConfig")), 1);
    // Of the three report grants only the one for node 6 is left, and the other module's grant is
    // still there.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM RolePopedomSet WHERE MainID = 88")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM RolePopedomSet WHERE MainID = 1 AND RoleID = 7")), 1);
    EXPECT_EQ(f.Nodes.size(), 1);
}
