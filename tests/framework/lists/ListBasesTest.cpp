// The list edit base and the audited list base: buttons by rights, the
// cache written only by 保存, the close question, audit marks by range.
#include "ListFixture.h"
#include "fixtures/Workstations.h"

#include "core/Login.h"
#include "framework/Base1.h"
#include "framework/Base1_Check.h"
#include "framework/GetBase1.h"
#include "framework/LockedSave.h"

using framework::TfrmBase1;
using framework::TfrmBase1_Check;
using listtest::kModule;

namespace {

const QString kListSql = QStringLiteral("SELECT * FROM T_System WHERE SystemType = '测试类型' ORDER BY ID");

class ListBase : public listtest::ListFixture {
protected:
    std::unique_ptr<TfrmBase1> openList(const QString& rights)
    {
        grant(rights);
        auto f = std::make_unique<TfrmBase1>(db.dm, QStringLiteral("测试列表"), kModule);
        f->AdoItem.setSql(kListSql);
        f->FormCreate();
        f->FormShow();
        f->FormActivate();
        return f;
    }
    int storedRows()
    {
        return db.conn().scalar(QStringLiteral("SELECT COUNT(*) FROM T_System WHERE SystemType = '测试类型'")).toInt();
    }
    void addRow(TfrmBase1& f, const QString& name)
    {
        ASSERT_TRUE(f.runTool(QStringLiteral("bbAdd")));
        f.AdoItem.setValue(QStringLiteral("SystemType"), QStringLiteral("测试类型"));
        f.AdoItem.setValue(QStringLiteral("SystemName"), name);
        f.AdoItem.post();
    }
};

struct RightsCase {
    const char* rights;
    bool add, del, find, saveAs, setup, print, prints, gridReadOnly;
};

TEST_F(ListBase, ButtonsFollowTheRightsPositions)
{
    const RightsCase cases[] = {
        { "111111", true, true, true, true, true, true, true, false },
        { "011111", false, true, true, true, true, true, true, true },
        { "101111", true, false, true, true, true, true, true, false },
        { "110111", true, true, false, true, true, true, true, false },
        { "111011", true, true, true, false, true, true, true, false },
        { "111110", true, true, true, true, true, false, true, false },   // 打印 drop-down still offers 打印设置
        { "111100", true, true, true, true, false, false, false, false },
        { "000000", false, false, false, false, false, false, false, true },
    };
    for (const RightsCase& c : cases) {
        SCOPED_TRACE(c.rights);
        auto f = openList(QString::fromLatin1(c.rights));
        auto on = [&](const char* n) { return f->toolState(QLatin1String(n)).enabled; };
        EXPECT_EQ(on("bbAdd"), c.add);
        EXPECT_EQ(on("bbEdit"), c.add);
        EXPECT_EQ(on("bbDel"), c.del);
        EXPECT_EQ(on("bbFind"), c.find);
        EXPECT_EQ(on("bbSaveAs"), c.saveAs);
        EXPECT_EQ(on("bbPrintSetup"), c.setup);
        EXPECT_EQ(on("bbPrint"), c.print);
        EXPECT_EQ(on("bbIsPrintPreview"), c.print);
        EXPECT_EQ(on("bbPrints"), c.prints);
        EXPECT_EQ(f->gridReadOnly(), c.gridReadOnly);
        EXPECT_FALSE(on("bbSave"));
        EXPECT_TRUE(on("bbRefresh"));
        EXPECT_TRUE(on("bbExit"));
    }
}

TEST_F(ListBase, WithoutAddRightNoRowCanBeAppendedFromTheGrid)
{
    auto f = openList(QStringLiteral("011111"));
    EXPECT_THROW(f->AdoItem.append(), db::Abort);
    EXPECT_EQ(f->AdoItem.recordCount(), 0);
    EXPECT_FALSE(f->runTool(QStringLiteral("bbAdd")));
}

TEST_F(ListBase, ChangesReachTheDatabaseOnlyWithSaveAndAreLogged)
{
    auto f = openList(QStringLiteral("111111"));
    addRow(*f, QStringLiteral("甲"));
    addRow(*f, QStringLiteral("乙"));
    EXPECT_TRUE(f->editingToolbar());
    EXPECT_TRUE(f->toolState(QStringLiteral("bbSave")).enabled);
    EXPECT_FALSE(f->toolState(QStringLiteral("bbRefresh")).enabled);
    EXPECT_EQ(storedRows(), 0);

    ASSERT_TRUE(f->runTool(QStringLiteral("bbSave")));
    EXPECT_EQ(storedRows(), 2);
    EXPECT_FALSE(f->editingToolbar());
    EXPECT_EQ(f->statusText(0), QStringLiteral("  记录数：2"));
    EXPECT_EQ(logRows(), (QStringList{ "新增数据", "新增数据", "保存数据" }));

    // A delete waits in the cache too; 取消 brings the row back.
    f->AdoItem.first();
    ASSERT_TRUE(f->runTool(QStringLiteral("bbDel")));
    EXPECT_EQ(f->AdoItem.recordCount(), 1);
    EXPECT_EQ(storedRows(), 2);
    ASSERT_TRUE(f->runTool(QStringLiteral("bbCancel")));
    EXPECT_EQ(f->AdoItem.recordCount(), 2);
    EXPECT_FALSE(f->editingToolbar());
    // Nothing pending: closing asks nothing.
    EXPECT_TRUE(f->closeWindow());
}

TEST_F(ListBase, DeleteOnAnEmptyListOnlySwitchesTheToolbar)
{
    auto f = openList(QStringLiteral("111111"));
    ASSERT_TRUE(f->runTool(QStringLiteral("bbDel")));
    EXPECT_TRUE(f->editingToolbar());
    EXPECT_TRUE(prompter.messages().isEmpty());
}

TEST_F(ListBase, ClosingWithPendingChangesAsksAndFollowsTheAnswer)
{
    auto f = openList(QStringLiteral("111111"));
    addRow(*f, QStringLiteral("甲"));

    prompter.expectMessage(QStringLiteral("是否保存对窗口 [测试列表] 的更改？"), core::Cancel);
    EXPECT_FALSE(f->closeWindow());
    EXPECT_EQ(prompter.messages().last().caption, core::AppTitle);
    EXPECT_TRUE(f->AdoItem.hasPendingUpdates());

    prompter.expectMessage(QStringLiteral("是否保存对窗口"), core::Yes);
    EXPECT_TRUE(f->closeWindow());
    EXPECT_EQ(storedRows(), 1);

    auto g = openList(QStringLiteral("111111"));
    addRow(*g, QStringLiteral("乙"));
    prompter.expectMessage(QStringLiteral("是否保存对窗口"), core::No);
    EXPECT_TRUE(g->closeWindow());
    EXPECT_EQ(storedRows(), 1);
}

TEST_F(ListBase, FailedSaveKeepsTheCacheAndTheEditingToolbar)
{
    auto f = openList(QStringLiteral("111111"));
    addRow(*f, QStringLiteral("甲"));
    f->UpdateTable = QStringLiteral("T_System; DROP TABLE T_System");
    prompter.expectMessage(QStringLiteral("数据表名称无效"));
    ASSERT_TRUE(f->runTool(QStringLiteral("bbSave")));
    EXPECT_TRUE(f->AdoItem.hasPendingUpdates());
    EXPECT_TRUE(f->editingToolbar());
    EXPECT_EQ(storedRows(), 0);
}

// Two workstations change the same stored row: the later 保存 is refused
// and the first one's row stays. The refused edit can never land as typed:
// it leaves the cache, and with nothing else to save the list shows what is
// stored, ready to be edited again.
TEST_F(ListBase, TheLaterSaveOfARowAnotherWorkstationChangedIsRefused)
{
    auto a = openList(QStringLiteral("111111"));
    addRow(*a, QStringLiteral("甲"));
    addRow(*a, QStringLiteral("丁"));
    ASSERT_TRUE(a->runTool(QStringLiteral("bbSave")));
    auto rename = [](TfrmBase1& f, const QString& from, const QString& to) {
        ASSERT_TRUE(f.AdoItem.locate(QStringLiteral("SystemName"), from));
        f.AdoItem.edit();
        f.AdoItem.setValue(QStringLiteral("SystemName"), to);
        f.AdoItem.post();
    };
    rename(*a, QStringLiteral("甲"), QStringLiteral("丙"));
    {
        testsupport::Workstation w(db, 1);
        testsupport::ScriptedPrompter other;
        w.dm.prompter = &other;
        TfrmBase1 b(w.dm, QStringLiteral("测试列表"), kModule);
        b.AdoItem.setSql(kListSql);
        b.FormCreate();
        b.FormShow();
        b.FormActivate();
        rename(b, QStringLiteral("甲"), QStringLiteral("乙"));
        ASSERT_TRUE(b.runTool(QStringLiteral("bbSave")));
        EXPECT_TRUE(other.messages().isEmpty());
    }
    prompter.expectMessage(QStringLiteral("要保存的记录已被其他工作站修改，您对它的修改没有保存。列表已重新读取，显示的是现在保存的内容。"));
    ASSERT_TRUE(a->runTool(QStringLiteral("bbSave")));
    EXPECT_FALSE(a->editingToolbar());
    EXPECT_FALSE(a->AdoItem.hasPendingUpdates());
    EXPECT_TRUE(a->AdoItem.locate(QStringLiteral("SystemName"), QStringLiteral("乙")));
    const auto names = [this] {
        QStringList out;
        for (const QVariantMap& r : db.conn().rows(
                 QStringLiteral("SELECT SystemName FROM T_System WHERE SystemType = '测试类型'")))
            out << r.first().toString();
        out.sort();
        return out;
    };
    EXPECT_EQ(names(), (QStringList{ QStringLiteral("丁"), QStringLiteral("乙") }));

    // The edit of the row as stored is saved.
    rename(*a, QStringLiteral("乙"), QStringLiteral("丙"));
    ASSERT_TRUE(a->runTool(QStringLiteral("bbSave")));
    EXPECT_FALSE(a->editingToolbar());
    EXPECT_EQ(names(), (QStringList{ QStringLiteral("丁"), QStringLiteral("丙") }));
}

// The save lock of several numbers (a note's source lines) holds every one
// of them, whatever characters a number has, until the save ends; another
// workstation gets a number nobody holds at once. On SQLite the immediate
// write transaction is the lock.
TEST_F(ListBase, TheSaveLockOfSeveralNumbersHoldsEachUntilTheSaveEnds)
{
    db::Connection& c = db.conn();
    EXPECT_THROW(framework::LockForSave(c, QStringLiteral("Order_Item"), { QStringLiteral("1") }), db::DbError);
    if (!c.dialect().isPostgres()) {
        db::Transaction t(c);
        framework::LockForSave(c, QStringLiteral("Order_Item"), { QStringLiteral("1"), QStringLiteral("2") });
        EXPECT_TRUE(c.inTransaction());
        return;
    }
    const QStringList held = { QStringLiteral("12"), QStringLiteral("3"), QStringLiteral("3"), QStringLiteral("a,b"),
                               QStringLiteral("x\"y"), QStringLiteral("back\\slash"), QStringLiteral("{}"), QStringLiteral("单号 7") };
    auto other = db.tdb.openAnother();
    auto free = [&](const QString& number) {
        db::Transaction t(*other);
        return other->scalar(QStringLiteral("SELECT pg_try_advisory_xact_lock(hashtext('order_item'), hashtext(:n))"),
                             { { QStringLiteral("n"), number } })
            .toBool();
    };
    {
        db::Transaction t(c);
        framework::LockForSave(c, QStringLiteral("Order_Item"), held);
        for (const QString& n : held)
            EXPECT_FALSE(free(n)) << n.toStdString();
        EXPECT_TRUE(free(QStringLiteral("4")));
    }
    for (const QString& n : held)
        EXPECT_TRUE(free(n)) << n.toStdString();
}

// ---- audited list ----------------------------------------------------------------------

class CheckList : public listtest::ListFixture {
protected:
    void SetUp() override
    {
        ListFixture::SetUp();
        const db::Dialect& d = db.conn().dialect();
        db.conn().exec(QStringLiteral("CREATE TABLE ChkRows (ID integer PRIMARY KEY, Name varchar(20), State integer, "
                                      "Checker varchar(8), Check_Date %1)")
                           .arg(d.dateTimeType()));
        for (int i = 1; i <= 8; ++i)
            db.conn().exec(QStringLiteral("INSERT INTO ChkRows (ID, Name, State) VALUES (:i, :n, :s)"),
                           { { QStringLiteral("i"), i }, { QStringLiteral("n"), QStringLiteral("行%1").arg(i) },
                             { QStringLiteral("s"), i == 5 ? 1 : 0 } });
    }
    std::unique_ptr<TfrmBase1_Check> openList(const QString& rights, bool multi)
    {
        grant(rights);
        auto f = std::make_unique<TfrmBase1_Check>(db.dm, QStringLiteral("审核列表"), kModule);
        f->UpdateKeys = { QStringLiteral("ID") };
        f->MultiSelect = multi;
        f->FormCreate();
        db.dm.form.CheckListSQL = QStringLiteral("SELECT * FROM ChkRows ORDER BY ID");
        f->FormShow();
        return f;
    }
    QList<int> storedAudited()
    {
        QList<int> ids;
        for (const QVariantMap& r : db.conn().rows(QStringLiteral("SELECT ID FROM ChkRows WHERE State = 1 ORDER BY ID")))
            ids << r.first().toInt();
        return ids;
    }
};

TEST_F(CheckList, NoAuditRightsHideTheAuditPairAndEmptyListsDisableIt)
{
    auto f = openList(QStringLiteral("00000000"), false);
    for (const char* n : { "bbCheckup", "bbReCheckup" })
        EXPECT_FALSE(f->toolState(QLatin1String(n)).visible) << n;
    for (const char* n : { "bbAdd", "bbEdit", "bbDel", "bbFind", "bbSaveAs", "bbPrints" })
        EXPECT_FALSE(f->toolState(QLatin1String(n)).enabled) << n;
    for (const char* n : { "bbRefresh", "bbFirst", "bbExit" })
        EXPECT_TRUE(f->toolState(QLatin1String(n)).enabled) << n;

    auto g = openList(QStringLiteral("11111111"), false);
    db.dm.form.CheckListSQL = QStringLiteral("SELECT * FROM ChkRows WHERE ID < 0");
    g->RefreshList();
    EXPECT_TRUE(g->toolState(QStringLiteral("bbCheckup")).visible);
    EXPECT_FALSE(g->toolState(QStringLiteral("bbCheckup")).enabled);
    EXPECT_FALSE(g->toolState(QStringLiteral("bbReCheckup")).enabled);
}

TEST_F(CheckList, CurrentRowDecidesAuditPairAndEditing)
{
    auto f = openList(QStringLiteral("11111111"), false);
    EXPECT_FALSE(f->toolItems().isEmpty());
    f->AdoItem.setRecNo(5);   // audited
    EXPECT_FALSE(f->toolState(QStringLiteral("bbCheckup")).enabled);
    EXPECT_TRUE(f->toolState(QStringLiteral("bbReCheckup")).enabled);
    EXPECT_FALSE(f->toolState(QStringLiteral("bbEdit")).enabled);
    EXPECT_FALSE(f->toolState(QStringLiteral("bbDel")).enabled);
    EXPECT_TRUE(f->gridReadOnly());
    f->AdoItem.setRecNo(4);
    EXPECT_TRUE(f->toolState(QStringLiteral("bbCheckup")).enabled);
    EXPECT_FALSE(f->toolState(QStringLiteral("bbReCheckup")).enabled);
    EXPECT_TRUE(f->toolState(QStringLiteral("bbEdit")).enabled);
    EXPECT_FALSE(f->gridReadOnly());
    // The audit columns are hidden unless the date is asked.
    EXPECT_FALSE(f->AdoItem.field(QStringLiteral("State")).visible);
    EXPECT_FALSE(f->AdoItem.field(QStringLiteral("Checker")).visible);
}

TEST_F(CheckList, RangeAuditMarksOnlyUnauditedRowsAndWritesThemAtOnce)
{
    auto f = openList(QStringLiteral("11111111"), true);
    // Nothing marked yet: the pair follows the current row, and a step the
    // row needs not is told so, nothing asked or written.
    const struct {
        int row;
        bool auditOffered;
        const char* pressed;
        const char* told;
    } unmarked[] = { { 4, true, "bbReCheckup", "这条记录还没有审核，不用反审。" },
                     { 5, false, "bbCheckup", "这条记录已审核，不用再审核。" } };
    for (const auto& k : unmarked) {
        SCOPED_TRACE(k.row);
        f->AdoItem.setRecNo(k.row);
        EXPECT_EQ(f->toolState(QStringLiteral("bbCheckup")).enabled, k.auditOffered);
        EXPECT_EQ(f->toolState(QStringLiteral("bbReCheckup")).enabled, !k.auditOffered);
        prompter.expectMessage(QString::fromUtf8(k.told));
        if (QLatin1String(k.pressed) == QLatin1String("bbCheckup"))
            f->bbCheckupClick();
        else
            f->bbReCheckupClick();
        EXPECT_FALSE(f->AdoItem.hasPendingUpdates());
        EXPECT_FALSE(f->editingToolbar());
    }
    EXPECT_EQ(storedAudited(), (QList<int>{ 5 }));

    // Pressing on row 7 and releasing on row 3 marks 3 to 7.
    f->AdoItem.setRecNo(7);
    f->DBGrid1MouseDown(7);
    f->AdoItem.setRecNo(3);
    f->DBGrid1MouseUp(3);
    EXPECT_EQ(f->RangeStart, 3);
    EXPECT_EQ(f->RangeEnd, 7);
    // A range of unaudited rows and an audited one offers both.
    EXPECT_TRUE(f->toolState(QStringLiteral("bbCheckup")).enabled);
    EXPECT_TRUE(f->toolState(QStringLiteral("bbReCheckup")).enabled);
    prompter.expectMessage(QStringLiteral("真的要审核吗"), core::Ok);
    ASSERT_TRUE(f->runTool(QStringLiteral("bbCheckup")));
    EXPECT_EQ(prompter.messages().last().caption, QStringLiteral("审核数据"));
    // Written at once (row 5 was audited already): the toolbar leaves
    // editing, so no closing question can drop the audit.
    EXPECT_FALSE(f->AdoItem.hasPendingUpdates());
    EXPECT_FALSE(f->editingToolbar());
    EXPECT_EQ(storedAudited(), (QList<int>{ 3, 4, 5, 6, 7 }));
    EXPECT_EQ(logRows(), (QStringList{ "保存数据" }));

    f->AdoItem.setRecNo(3);
    EXPECT_EQ(f->AdoItem.asString(QStringLiteral("Checker")), QStringLiteral("张三"));
    EXPECT_EQ(f->AdoItem.asDateTime(QStringLiteral("Check_Date")), db.clock.now());

    // Un-audit of the range is written at once too; closing asks nothing.
    f->AdoItem.setRecNo(4);
    f->DBGrid1MouseDown(4);
    f->AdoItem.setRecNo(6);
    f->DBGrid1MouseUp(6);
    prompter.expectMessage(QStringLiteral("真的要反审所选数据吗？"), core::Ok);
    ASSERT_TRUE(f->runTool(QStringLiteral("bbReCheckup")));
    EXPECT_FALSE(f->AdoItem.hasPendingUpdates());
    EXPECT_EQ(storedAudited(), (QList<int>{ 3, 7 }));
    f->AdoItem.setRecNo(4);
    EXPECT_TRUE(f->AdoItem.isNull(QStringLiteral("Checker")));
    EXPECT_TRUE(f->closeWindow());
    EXPECT_EQ(storedAudited(), (QList<int>{ 3, 7 }));
}

// Another workstation audits or un-audits a row after this window read it:
// a save that changes, deletes, audits or un-audits that row is refused and
// the stored row stays as that workstation left it. The refused change can
// never land: it leaves the cache, the row showing its stored state; the
// other rows' edits stay for the next 保存, and with none left the list is
// read again. A row this save audits itself is compared as it was read.
TEST_F(CheckList, ARowWhoseAuditStateChangedSinceItWasReadIsNotWritten)
{
    auto rename = [](TfrmBase1_Check& f) {
        f.AdoItem.edit();
        f.AdoItem.setValue(QStringLiteral("Name"), QStringLiteral("改过"));
        f.AdoItem.post();
    };
    auto del = [](TfrmBase1_Check& f) { ASSERT_TRUE(f.runTool(QStringLiteral("bbDel"))); };
    // A changed row the grid's filter then hides is checked all the same.
    auto renameAndHide = [rename](TfrmBase1_Check& f) {
        rename(f);
        f.AdoItem.setGridFilter([](const db::Dataset& ds, int) { return ds.value(QStringLiteral("ID")).toInt() != 1; });
    };
    auto press = [](const char* button) {
        return [button](TfrmBase1_Check& f) { ASSERT_TRUE(f.runTool(QLatin1String(button))); };
    };
    const QString reread = QStringLiteral("列表已重新读取，显示的是现在保存的内容。");
    const QString saveAgain = QStringLiteral("该记录已恢复为读取时的内容和现在的审核状态；其他的修改还没有保存，请再保存一次。");
    struct Case {
        const char* name;
        int row;              // the row both touch
        int otherState;       // what the other workstation stores in it
        std::function<void(TfrmBase1_Check&)> change;
        const char* question; // asked by the change; 审核 and 反审 save by themselves
        bool renamedBefore;   // row 2 renamed before the change
        QString refusal;      // empty: saved
    };
    const Case cases[] = {
        { "changed", 1, 1, rename, nullptr, false, QStringLiteral("该记录已被其他工作站审核，不能再修改或删除！您对它的修改没有保存。") + reread },
        { "deleted", 1, 1, del, nullptr, false, QStringLiteral("已被其他工作站审核") },
        { "changed and hidden", 1, 1, renameAndHide, nullptr, false, QStringLiteral("已被其他工作站审核") },
        { "audited", 1, 1, press("bbCheckup"), "真的要审核吗", false, QStringLiteral("已被其他工作站审核") },
        { "un-audited", 5, 0, press("bbReCheckup"), "真的要反审所选数据吗？", false,
          QStringLiteral("该记录已被其他工作站反审，您对它的修改没有保存。") + reread },
        { "changed beside another edit", 1, 1, rename, nullptr, true,
          QStringLiteral("该记录已被其他工作站审核，不能再修改或删除！您对它的修改没有保存。") + saveAgain },
        { "deleted beside another edit", 1, 1, del, nullptr, true, QStringLiteral("已被其他工作站审核") },
        // Row 2 was renamed before row 3 is audited: one save of both, the
        // audit compared with the state read, not with the one it writes.
        { "own audit", 3, 0, press("bbCheckup"), "真的要审核吗", true, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db.conn().exec(QStringLiteral("UPDATE ChkRows SET Name = 'x', State = CASE WHEN ID = 5 THEN 1 ELSE 0 END"));
        auto f = openList(QStringLiteral("11111111"), false);
        if (c.renamedBefore) {
            f->AdoItem.setRecNo(2);
            rename(*f);
        }
        {
            testsupport::Workstation w(db, 1);
            w.dm.conn().exec(QStringLiteral("UPDATE ChkRows SET State = :s WHERE ID = :i"),
                             { { QStringLiteral("s"), c.otherState }, { QStringLiteral("i"), c.row } });
        }
        const auto before = db.conn().rows(QStringLiteral("SELECT * FROM ChkRows ORDER BY ID"));
        f->AdoItem.setRecNo(c.row);
        if (c.question)
            prompter.expectMessage(QString::fromUtf8(c.question), core::Ok);
        if (!c.refusal.isEmpty())
            prompter.expectMessage(c.refusal);
        c.change(*f);
        if (!c.question)
            ASSERT_TRUE(f->runTool(QStringLiteral("bbSave")));
        EXPECT_EQ(prompter.pending(), 0);
        if (c.refusal.isEmpty()) {
            EXPECT_FALSE(f->AdoItem.hasPendingUpdates());
            EXPECT_EQ(storedAudited(), (QList<int>{ 3, 5 }));
            EXPECT_EQ(db.conn().scalar(QStringLiteral("SELECT Name FROM ChkRows WHERE ID = 2")).toString(),
                      QStringLiteral("改过"));
            continue;
        }
        EXPECT_EQ(db.conn().rows(QStringLiteral("SELECT * FROM ChkRows ORDER BY ID")), before);
        f->AdoItem.setGridFilter({});
        ASSERT_TRUE(f->AdoItem.locate(QStringLiteral("ID"), c.row)) << "the refused row is listed again";
        EXPECT_EQ(f->AdoItem.asInt(QStringLiteral("State")), c.otherState) << "it shows its stored state";
        EXPECT_EQ(f->AdoItem.asString(QStringLiteral("Name")), QStringLiteral("x"));
        EXPECT_EQ(f->AdoItem.pendingUpdateCount(), c.renamedBefore ? 1 : 0) << "the edit of row 2 only";
        EXPECT_EQ(f->editingToolbar(), c.renamedBefore);
        if (c.renamedBefore) {
            ASSERT_TRUE(f->runTool(QStringLiteral("bbSave")));
            EXPECT_EQ(prompter.pending(), 0);
            EXPECT_FALSE(f->editingToolbar());
            EXPECT_EQ(db.conn().scalar(QStringLiteral("SELECT Name FROM ChkRows WHERE ID = 2")).toString(), QStringLiteral("改过"));
            EXPECT_EQ(db.conn().scalar(QStringLiteral("SELECT Name FROM ChkRows WHERE ID = %1").arg(c.row)).toString(), QStringLiteral("x"));
        }
    }
}

// The audit date is proposed as today: a return audited today is booked
// today, not into a month already closed.
TEST_F(CheckList, AuditDateDialogProposesToday)
{
    struct Case {
        QDate today;
        QDate proposed;
        bool ok;
    };
    const Case cases[] = {
        { QDate(2026, 3, 31), QDate(2026, 3, 31), true },
        { QDate(2026, 3, 15), QDate(2026, 3, 15), true },
        { QDate(2026, 3, 15), QDate(2026, 3, 15), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.today.toString().toStdString());
        db.clock.set(QDateTime(c.today, QTime(10, 0)));
        // Each case audits the first row afresh (an audit is written at once).
        db.conn().exec(QStringLiteral("UPDATE ChkRows SET State = 0, Checker = NULL, Check_Date = NULL WHERE ID = 1"));
        auto f = openList(QStringLiteral("11111111"), false);
        f->FormActivate();
        f->AskAuditDate = true;
        f->AdoItem.setRecNo(1);
        prompter.expectDialog(QStringLiteral("ChooseDlg"), [&](core::DialogForm& form) {
            auto& dlg = dynamic_cast<framework::TfrmChooseDlg&>(form);
            EXPECT_EQ(dlg.caption(), QStringLiteral("审核"));
            EXPECT_EQ(dlg.Label1, QStringLiteral("请确认审核日期为"));
            EXPECT_EQ(dlg.Label2, QStringLiteral("以便对所选的单据进行审核。"));
            EXPECT_EQ(dlg.date, c.proposed);
            dlg.date = QDate(2026, 1, 20);
            return c.ok;
        });
        ASSERT_TRUE(f->runTool(QStringLiteral("bbCheckup")));
        EXPECT_EQ(f->AdoItem.asBool(QStringLiteral("State")), c.ok);
        if (c.ok) {
            EXPECT_EQ(f->AdoItem.asDateTime(QStringLiteral("Check_Date")), QDateTime(QDate(2026, 1, 20), QTime(0, 0)));
        }
        f->bbCancelClick();
    }
}

} // namespace
