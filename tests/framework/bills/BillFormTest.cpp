// The document life cycle of the bill base, driven headlessly through a small
// derived window (tests/fixtures/TestBillForm) on both back ends.

#include "core/Captions.h"
#include "fixtures/ModuleDb.h"
#include "fixtures/ScriptedPrompter.h"
#include "fixtures/TestBillForm.h"
#include "framework/Base2_Page.h"
#include "framework/Base3.h"
#include "framework/Find.h"
#include "framework/FindList.h"
#include "framework/QuietWalk.h"
#include "framework/printing/FastReportPrint.h"
#include "framework/printing/Fr3.h"

#include <QDir>

#include <gtest/gtest.h>

#include <memory>

using testsupport::SubLineForm;
using testsupport::TestBillForm;

namespace {

// The goods text is read through QLatin1String in typeNewBill, so it has to stay within Latin-1;
// customer names are passed as QString and may be Chinese.
struct Line {
    int detailNO;
    const char* goods;
    double qty;
};

// GoogleTest builds a new fixture object for each test, so the prompter, the clock and the window
// start anew. The tests mostly follow one pattern: open the window, queue the answers its dialogs
// will need, press a tool by its name, then compare what the window's datasets hold with what the
// database holds and with the messages the prompter recorded.
class BillFormTest : public ::testing::Test {
protected:
    // The prompter and the configuration path go onto the data module before a test builds a
    // window on it. The clock stands at 2024-01-15 09:00, and the expected numbers follow from
    // that date: the first bill is TB240115-001, the second TB240115-002. LastFind() returns state
    // that outlives a single test, so it is emptied here; otherwise one test's search text would
    // still be there in the next.
    void SetUp() override
    {
        testsupport::installTestBillTables(conn());
        mdb.dm.prompter = &prompter;
        mdb.dm.UserConfigFile = mdb.tdb.dir() + QStringLiteral("/u1.qdx");
        mdb.clock.set(QDateTime(QDate(2024, 1, 15), QTime(9, 0)));
        framework::LastFind() = {};
    }

    db::Connection& conn() { return mdb.conn(); }
    core::TDM& dm() { return mdb.dm; }

    // The rights are written to the database before the window is built and opened, so that it
    // starts with them. The default string grants all ten positions; a test about restrictions
    // passes its own string. The returned reference is to the window held in form, so a second
    // call replaces it and makes the earlier reference invalid.
    TestBillForm& openForm(const char* rights = "1111111111")
    {
        testsupport::grantModuleRights(conn(), dm().CurrentUserId, TestBillForm::ModuleNo, QLatin1String(rights));
        form = std::make_unique<TestBillForm>(dm());
        form->open();
        return *form;
    }

    // 新建, a customer and the lines typed in; not saved.
    QString typeNewBill(const QString& customer, const QList<Line>& lines)
    {
        // These checks are EXPECT and not ASSERT because the function returns a value, and the
        // ASSERT macros can be used only in functions returning void. After a failure the typing
        // therefore goes on.
        EXPECT_TRUE(form->runTool(QStringLiteral("bbAddList")));
        form->AdoMaster.setValue(QStringLiteral("Customer"), customer);
        for (const Line& l : lines) {
            EXPECT_TRUE(form->runTool(QStringLiteral("bbAdd")));
            // setValue writes to the current line, which is the one bbAdd has just appended. When
            // the loop ends the last typed line is still current, and some tests rely on that to
            // change it further.
            form->AdoItem.setValue(QStringLiteral("DetailNO"), l.detailNO);
            form->AdoItem.setValue(QStringLiteral("GoodsNO"), QLatin1String(l.goods));
            form->AdoItem.setValue(QStringLiteral("Qty"), l.qty);
        }
        // The number is read from the header before any save, so it is the one given when the new
        // bill was started. A test that overwrites BillNO afterwards still has the original in its
        // hand.
        return form->AdoMaster.asString(QStringLiteral("BillNO"));
    }

    // For tests that need a stored bill as a starting point: the save is expected to succeed and
    // to end editing. Tests of a refused save call typeNewBill and press bbSave themselves.
    QString saveNewBill(const QString& customer, const QList<Line>& lines)
    {
        const QString no = typeNewBill(customer, lines);
        EXPECT_TRUE(form->runTool(QStringLiteral("bbSave")));
        EXPECT_FALSE(form->editing());
        return no;
    }

    // A null value counts as 0 here, because QVariant::toInt() gives 0 for it.
    int count(const QString& sql, const db::Params& p = {}) { return conn().scalar(sql, p).toInt(); }
    int masters() { return count(QStringLiteral("SELECT COUNT(*) FROM TestBill_Master")); }
    int items() { return count(QStringLiteral("SELECT COUNT(*) FROM TestBill_Item")); }
    // Sorted by text, not by time of insertion, so a comparison with this list shows which
    // statements took effect but not in which order they ran.
    QStringList effects()
    {
        QStringList r;
        for (const auto& row : conn().rows(QStringLiteral("SELECT Note FROM TestBill_Effect ORDER BY Note")))
            r << row.first().toString();
        return r;
    }
    // Ordered by ID so that last() can be taken as the newest entry; several tests check just that
    // one.
    QStringList logRows()
    {
        QStringList r;
        for (const auto& row : conn().rows(QStringLiteral("SELECT Operation FROM OperationLog ORDER BY ID")))
            r << row.first().toString();
        return r;
    }
    // Moves the window's header dataset to the bill, which also decides the bill that the next
    // audit or delete works on.
    bool locateBill(const QString& no) { return form->AdoMaster.locate(QStringLiteral("BillNO"), no); }
    // Asks the database and not the window's dataset, so that a test can tell the stored state
    // from the one shown.
    int storedState(const QString& no)
    {
        return count(QStringLiteral("SELECT State FROM TestBill_Master WHERE BillNO = :b"), { { QStringLiteral("b"), no } });
    }

    testsupport::ModuleDb mdb{ false };
    testsupport::ScriptedPrompter prompter;
    // Declared last and so destroyed first, since members are destroyed in reverse order. The
    // window works on mdb's data module, whose prompter pointer leads to the member above; both
    // must outlive it.
    std::unique_ptr<TestBillForm> form;
};

// Follows a bill from typing to storage. The number is made of TB, the clock's date as yymmdd and
// a three-digit counter, so the first bill of 2024-01-15 is TB240115-001.
TEST_F(BillFormTest, NewBillGetsKeyAndNumberAndSavesLinesThenHeader)
{
    openForm();
    const QString no = typeNewBill(QStringLiteral("华南鞋业"), { { 1, "G-01", 2 }, { 2, "G-02", 3 } });
    EXPECT_EQ(no, QStringLiteral("TB240115-001"));
    // The key is taken while the bill is still unsaved and then used for the lookups after the
    // save. They would find nothing if saving gave the bill another key.
    const QString listNO = form->AdoMaster.asString(QStringLiteral("ListNO"));
    EXPECT_FALSE(listNO.isEmpty());
    EXPECT_TRUE(form->editing());
    // While a bill is being edited the list is closed, so the user cannot move away from unsaved
    // work.
    EXPECT_FALSE(form->listEnabled());
    EXPECT_TRUE(form->toolState(QStringLiteral("bbSave")).enabled);

    ASSERT_TRUE(form->runTool(QStringLiteral("bbSave")));
    EXPECT_FALSE(form->editing());
    EXPECT_EQ(masters(), 1);
    const db::Params key{ { QStringLiteral("l"), listNO } };
    EXPECT_EQ(conn().scalar(QStringLiteral("SELECT BillNO FROM TestBill_Master WHERE ListNO = :l"), key).toString(), no);
    EXPECT_EQ(conn().scalar(QStringLiteral("SELECT Creator FROM TestBill_Master WHERE ListNO = :l"), key).toString(),
              QStringLiteral("张三"));
    EXPECT_EQ(conn().scalar(QStringLiteral("SELECT State FROM TestBill_Master WHERE ListNO = :l"), key).toInt(), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TestBill_Item WHERE ListNO = :l"), { { QStringLiteral("l"), listNO } }),
              2);
    // The lines shown are the stored ones, and the log has the new bill only
    // (its number comes after the base step, saving logs nothing).
    EXPECT_EQ(form->AdoItem.recordCount(), 2);
    EXPECT_FALSE(form->AdoItem.hasPendingUpdates());
    EXPECT_EQ(form->statusText(0), QStringLiteral("  单据数：1"));
    // The whole log is compared, not just its last row, so any further entry written by the save
    // would fail the test.
    EXPECT_EQ(logRows(), QStringList{ QStringLiteral("新增单据") });
}

// A bill made in the last second of a day is stored on that day, the day its
// number names, on either back end: the milliseconds are cut, not rounded.
TEST_F(BillFormTest, ABillMadeInTheDaysLastSecondIsStoredOnThatDay)
{
    // With the clock at 23:59:59.700, rounding to the nearest second would give 2024-03-21
    // 00:00:00, a day later than the one in the number TB240320-001.
    const QDate day(2024, 3, 20);
    mdb.clock.set(QDateTime(day, QTime(23, 59, 59, 700)));
    openForm();
    EXPECT_EQ(saveNewBill(QStringLiteral("甲"), { { 1, "G-01", 2 } }), QStringLiteral("TB240320-001"));
    // The range takes in 23:59:59 and leaves out the following midnight. A time cut to the second
    // lies inside it, and one rounded up lies on the excluded end.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TestBill_Master WHERE Create_Date >= :a AND Create_Date < :b"),
                    { { QStringLiteral("a"), QDateTime(day, QTime(23, 59, 59)) }, { QStringLiteral("b"), QDateTime(day.addDays(1), QTime(0, 0)) } }),
              1);
}

// The second bill would be TB240115-002 by itself; its number is overwritten with the first one's
// to cause the clash.
TEST_F(BillFormTest, DuplicateNumberIsRefusedAndNothingIsWritten)
{
    openForm();
    const QString first = saveNewBill(QStringLiteral("甲"), { { 1, "G-01", 1 } });
    typeNewBill(QStringLiteral("乙"), { { 1, "G-02", 5 } });
    form->AdoMaster.setValue(QStringLiteral("BillNO"), first);

    // Expected dialogs are queued before the tool is pressed, because the window asks while
    // runTool is still running.
    prompter.expectMessage(QStringLiteral("单据编号必须唯一"));
    // The result is true although the save is refused: it tells that the tool was run, not that
    // the bill was stored. Whether the save worked has to be read from editing() and from the
    // tables.
    EXPECT_TRUE(form->runTool(QStringLiteral("bbSave")));
    ASSERT_FALSE(prompter.messages().isEmpty());
    const auto& m = prompter.messages().last();
    EXPECT_EQ(m.text, QStringLiteral("单据编号必须唯一，不能重复使用编号 \"TB240115-001\" 。\n请修改后再进行保存操作。"));
    EXPECT_EQ(m.caption, QStringLiteral("提示"));
    EXPECT_EQ(m.icon, core::Icon::Warning);
    // One header and one line are those of the first bill. The second bill stays in editing, so
    // its number can still be corrected in place.
    EXPECT_EQ(masters(), 1);
    EXPECT_EQ(items(), 1);
    EXPECT_TRUE(form->editing());
}

TEST_F(BillFormTest, FailingLineWriteRollsBackTheWholeBillAndKeepsTheEdits)
{
    openForm();
    // Two lines with the same number within one bill break the lines' unique index.
    typeNewBill(QStringLiteral("甲"), { { 1, "G-01", 1 }, { 1, "G-02", 2 } });
    // Kept from before the failure to show below that the corrected bill is stored under the same
    // key.
    const QString listNO = form->AdoMaster.asString(QStringLiteral("ListNO"));
    prompter.expectMessage(QString());   // the database's error, shown by the window
    form->runTool(QStringLiteral("bbSave"));
    EXPECT_EQ(prompter.messages().last().icon, core::Icon::Error);
    // Neither a header nor the first line, valid by itself, may remain: lines and header stand or
    // fall together. The window still has both typed lines, so the user can correct them without
    // typing the bill again.
    EXPECT_EQ(masters(), 0);
    EXPECT_EQ(items(), 0);
    EXPECT_TRUE(form->editing());
    EXPECT_EQ(form->AdoItem.recordCount(), 2);

    // Corrected and saved again: the same bill, nothing lost.
    form->AdoItem.last();
    // The last line is the second one typed, still numbered 1 like the first. Changing it to 2
    // removes the clash.
    form->AdoItem.setValue(QStringLiteral("DetailNO"), 2);
    EXPECT_TRUE(form->runTool(QStringLiteral("bbSave")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TestBill_Item WHERE ListNO = :l"), { { QStringLiteral("l"), listNO } }),
              2);
    EXPECT_EQ(masters(), 1);
}

// Here the bill is already stored and the header is not touched, so the window has to stay in
// editing because of its lines alone.
TEST_F(BillFormTest, FailedSaveOfAStoredBillStaysInEditingWithTheEditsAndSavesAgain)
{
    openForm();
    saveNewBill(QStringLiteral("甲"), { { 1, "G-01", 1 }, { 2, "G-02", 2 } });
    const QString listNO = form->AdoMaster.asString(QStringLiteral("ListNO"));

    // 修改 one line only (the header untouched) into a clash with the other
    // line's number: the database refuses the lines.
    ASSERT_TRUE(form->runTool(QStringLiteral("bbEdit")));
    ASSERT_TRUE(form->AdoItem.locate(QStringLiteral("GoodsNO"), QStringLiteral("G-02")));
    // G-02 had number 2 and now takes number 1, which G-01 holds. The quantity changes from 2 to 7
    // in the same edit and serves as the mark: after the refusal the window must show 7 while the
    // database still has 2.
    form->AdoItem.setValue(QStringLiteral("DetailNO"), 1);
    form->AdoItem.setValue(QStringLiteral("Qty"), 7);
    prompter.expectMessage(QString());
    form->runTool(QStringLiteral("bbSave"));
    EXPECT_EQ(prompter.messages().last().icon, core::Icon::Error);

    EXPECT_TRUE(form->editing());
    EXPECT_TRUE(form->toolState(QStringLiteral("bbSave")).enabled);
    EXPECT_TRUE(form->toolState(QStringLiteral("bbCancel")).enabled);
    // The line is looked up again because the test does not assume which one is current after a
    // failed save. The correction further down relies on this position.
    ASSERT_TRUE(form->AdoItem.locate(QStringLiteral("GoodsNO"), QStringLiteral("G-02")));
    EXPECT_EQ(form->AdoItem.asFloat(QStringLiteral("Qty")), 7);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TestBill_Item WHERE ListNO = :l AND Qty = 2"), { { QStringLiteral("l"), listNO } }),
              1);

    // Corrected, a second 保存 writes the edit.
    form->AdoItem.setValue(QStringLiteral("DetailNO"), 3);
    EXPECT_TRUE(form->runTool(QStringLiteral("bbSave")));
    EXPECT_FALSE(form->editing());
    // Both changed values are in the condition, so the count is 1 only if the second save wrote
    // the kept quantity together with the corrected number.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TestBill_Item WHERE ListNO = :l AND Qty = 7 AND DetailNO = 3"),
                    { { QStringLiteral("l"), listNO } }),
              1);
}

TEST_F(BillFormTest, TextLongerThanItsColumnIsRefusedBeforeTheSaveInTheWindowsWords)
{
    openForm();
    // Two Chinese characters padded to 21 give one character more than the limit. The limit counts
    // characters, not bytes: cut to 20, the same text is accepted further down.
    const QString goods = QStringLiteral("鞋面").leftJustified(21, QLatin1Char('x'));      // the column holds 20
    const QString customer = QStringLiteral("客户").leftJustified(51, QLatin1Char('y'));   // the column holds 50
    typeNewBill(customer, { { 1, "G-01", 1 }, { 2, "G-02", 2 } });
    form->AdoItem.setValue(QStringLiteral("GoodsNO"), goods);
    form->AdoItem.first();

    // The line first, made current; then the header.
    prompter.expectMessage(QStringLiteral("[货号]的内容太长，最多只能输入20个字符，请修正！"));
    // One message per attempt: the line's text is reported first, and the header's equally long
    // text comes up only at the next save, after the line has been corrected.
    EXPECT_TRUE(form->runTool(QStringLiteral("bbSave")));
    EXPECT_EQ(prompter.messages().last().icon, core::Icon::Information);
    EXPECT_EQ(prompter.messages().last().caption, QStringLiteral("提示"));
    EXPECT_EQ(form->AdoItem.recNo(), 2);
    form->AdoItem.setValue(QStringLiteral("GoodsNO"), goods.left(20));
    prompter.expectMessage(QStringLiteral("[客户]的内容太长，最多只能输入50个字符，请修正！"));
    EXPECT_TRUE(form->runTool(QStringLiteral("bbSave")));
    EXPECT_EQ(masters(), 0);
    EXPECT_EQ(items(), 0);
    EXPECT_TRUE(form->editing());

    // Exactly 50 characters, the longest text the column takes. Memo is tried the same way on both
    // sides of its limit: 101 characters are refused and 100 are stored.
    form->AdoMaster.setValue(QStringLiteral("Customer"), customer.left(50));
    // A header field without a label of its own is named as its editor is.
    form->AdoMaster.setValue(QStringLiteral("Memo"), QString(101, QLatin1Char('m')));
    prompter.expectMessage(QStringLiteral("[备注]的内容太长，最多只能输入100个字符，请修正！"));
    EXPECT_TRUE(form->runTool(QStringLiteral("bbSave")));
    EXPECT_EQ(masters(), 0);
    form->AdoMaster.setValue(QStringLiteral("Memo"), QString(100, QLatin1Char('m')));
    EXPECT_TRUE(form->runTool(QStringLiteral("bbSave")));
    EXPECT_FALSE(form->editing());
    // The test stores a single bill, so the query needs no condition to find it.
    EXPECT_EQ(conn().scalar(QStringLiteral("SELECT Customer FROM TestBill_Master")).toString(), customer.left(50));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TestBill_Item WHERE GoodsNO = :g"), { { QStringLiteral("g"), goods.left(20) } }), 1);
}

TEST_F(BillFormTest, CancelAndCloseGiveTheNewKeyBack)
{
    openForm();
    typeNewBill(QStringLiteral("甲"), { { 1, "G-01", 1 } });
    // Read before the cancel, because the header dataset is empty afterwards and the key could no
    // longer be had from it.
    const QString key = form->AdoMaster.asString(QStringLiteral("ListNO"));
    EXPECT_TRUE(form->runTool(QStringLiteral("bbCancel")));
    EXPECT_FALSE(form->editing());
    EXPECT_TRUE(form->AdoMaster.isEmpty());
    // The unused key is put into UntappedListNO, from where the next new bill takes it.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM UntappedListNO WHERE ListNO = :l"), { { QStringLiteral("l"), key } }),
              1);

    // The next new bill takes it again; closing a new bill without lines
    // gives it back without a question.
    form->runTool(QStringLiteral("bbAddList"));
    // Getting the same key again shows that it was taken from the returned ones and not newly
    // made.
    EXPECT_EQ(form->AdoMaster.asString(QStringLiteral("ListNO")), key);
    EXPECT_TRUE(form->closeWindow());
    // One row, not two: a key that is taken and handed back twice is still listed once.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM UntappedListNO WHERE ListNO = :l"), { { QStringLiteral("l"), key } }),
              1);
    EXPECT_EQ(masters(), 0);
}

// Takes one unsaved bill through every outcome of the closing question in turn: Cancel, Yes
// stopped by the window's own check, Yes stopped by the number test, and Yes with a successful
// save. Just the last one lets the window close.
TEST_F(BillFormTest, CloseWithYesRunsTheWindowsWholeSave)
{
    openForm();
    const QString first = saveNewBill(QStringLiteral("甲"), { { 1, "G-01", 1 } });
    // The bill is typed with no customer, which the window's own check turns down once Yes is
    // answered.
    typeNewBill(QString(), { { 1, "G-02", 2 } });

    // Cancel keeps the window and the edits.
    prompter.expectMessage(QStringLiteral("的更改？"), core::Cancel);
    EXPECT_FALSE(form->closeWindow());
    EXPECT_TRUE(form->editing());

    // Yes runs the window's own check: refused, the window stays open.
    prompter.expectMessage(QStringLiteral("是否保存对单据 TB240115-002 的更改？"), core::Yes)
        .expectMessage(TestBillForm::MissingCustomer);
    EXPECT_FALSE(form->closeWindow());
    // The first call came from saving the first bill, the second from answering Yes. Cancel added
    // none, and Yes went through the window's own save and not straight to the base.
    EXPECT_EQ(form->saveCalls, 2);

    // Yes with a number already used: the uniqueness test refuses it.
    form->AdoMaster.setValue(QStringLiteral("Customer"), QStringLiteral("乙"));
    // With a customer filled in the window's check passes, so the save gets as far as the test for
    // a number in use.
    form->AdoMaster.setValue(QStringLiteral("BillNO"), first);
    prompter.expectMessage(QStringLiteral("的更改？"), core::Yes).expectMessage(QStringLiteral("单据编号必须唯一"));
    EXPECT_FALSE(form->closeWindow());
    EXPECT_EQ(masters(), 1);

    form->AdoMaster.setValue(QStringLiteral("BillNO"), QStringLiteral("TB240115-009"));
    prompter.expectMessage(QStringLiteral("的更改？"), core::Yes);
    EXPECT_TRUE(form->closeWindow());
    // Both bills are stored with one line each, which makes two headers and two lines.
    EXPECT_EQ(masters(), 2);
    EXPECT_EQ(items(), 2);
}

// Three sources of statements run with an audit: the window's qryShare list, the PreAuditSQL slots
// and the PostAuditSQL slots. The two slot statements select by State, so that each leaves a row
// only if it runs on its proper side of the state change.
TEST_F(BillFormTest, AuditRunsSideEffectsAndSlotsInOneTransaction)
{
    openForm();
    const QString no = saveNewBill(QStringLiteral("甲"), { { 1, "G-01", 1 } });
    form->qryShare << QStringLiteral("INSERT INTO TestBill_Effect (Note) VALUES ('shared')");
    // Inserts a row only while the bill still has State 0. If it ran after the change, it would
    // select nothing and 'pre' would be absent below.
    dm().form.PreAuditSQL[0] = QStringLiteral("INSERT INTO TestBill_Effect (Note) SELECT 'pre' FROM TestBill_Master WHERE State = 0");
    // The opposite case: a row appears only once State is 1, so this statement must see the change
    // made earlier by the same audit.
    dm().form.PostAuditSQL[1] = QStringLiteral("INSERT INTO TestBill_Effect (Note) SELECT 'post' FROM TestBill_Master WHERE State = 1");
    prompter.expectMessage(QStringLiteral("单据审核后不能再修改，真的要审核\n编号为 TB240115-001 的单据吗？"), core::Ok);
    EXPECT_TRUE(form->runTool(QStringLiteral("bbCheckup")));
    EXPECT_EQ(prompter.messages().last().caption, QStringLiteral("审核单据"));

    // The list is alphabetical and does not show the order of running; that order is proved by the
    // State conditions in the two slot statements.
    EXPECT_EQ(effects(), (QStringList{ QStringLiteral("post"), QStringLiteral("pre"), QStringLiteral("shared") }));
    EXPECT_EQ(storedState(no), 1);
    EXPECT_EQ(conn().scalar(QStringLiteral("SELECT Checker FROM TestBill_Master")).toString(), QStringLiteral("张三"));
    EXPECT_FALSE(conn().scalar(QStringLiteral("SELECT Check_Date FROM TestBill_Master")).isNull());
    EXPECT_EQ(logRows().last(), QStringLiteral("审核单据") + no);
    // The queued statements are used up by the audit. Left in place, they would run once more with
    // the next bill.
    EXPECT_TRUE(form->qryShare.isEmpty());
    EXPECT_TRUE(dm().form.PostAuditSQL[1].isEmpty());
    // The audited bill offers 反审 only: a second F9 cannot audit it again.
    EXPECT_FALSE(form->toolState(QStringLiteral("bbCheckup")).enabled);
    EXPECT_TRUE(form->toolState(QStringLiteral("bbReCheckup")).enabled);
    EXPECT_TRUE(form->lineGridReadOnly());
}

TEST_F(BillFormTest, FailingPostAuditStatementUndoesEverything)
{
    openForm();
    const QString no = saveNewBill(QStringLiteral("甲"), { { 1, "G-01", 1 } });
    // A valid statement, queued so that there is something to undo: its row must be gone after the
    // slot below fails.
    form->qryShare << QStringLiteral("INSERT INTO TestBill_Effect (Note) VALUES ('shared')");
    // The table does not exist, so the failure comes in the step after the state change, when most
    // of the audit's work has been done.
    dm().form.PostAuditSQL[0] = QStringLiteral("INSERT INTO NoSuchTable (X) VALUES (1)");
    prompter.expectMessage(QStringLiteral("真的要审核"), core::Ok).expectMessage(QString());
    form->runTool(QStringLiteral("bbCheckup"));
    EXPECT_EQ(storedState(no), 0);
    EXPECT_TRUE(effects().isEmpty());
    EXPECT_FALSE(logRows().contains(QStringLiteral("审核单据") + no));
    // The window shows what the database holds and has nothing left to write.
    EXPECT_FALSE(form->AdoMaster.asBool(QStringLiteral("State")));
    // A pending State change left in the dataset would be written by the next save and would audit
    // the bill after all.
    EXPECT_FALSE(form->AdoMaster.hasPendingUpdates());
    // A failed audit empties the queues as a successful one does, so its statements cannot run
    // along with a later step.
    EXPECT_TRUE(form->qryShare.isEmpty());
    EXPECT_TRUE(dm().form.PostAuditSQL[0].isEmpty());
}

// Makes the window's list out of date in both directions. The window offers the step by the state
// it shows, and the refusal has to come from the state stored in the database.
TEST_F(BillFormTest, AuditAndUnauditRefuseABillAlreadyInTheTargetState)
{
    openForm();
    const QString no = saveNewBill(QStringLiteral("甲"), { { 1, "G-01", 1 } });
    // Another workstation audits it after this list was read.
    auto other = mdb.tdb.openAnother();
    // The change goes through a second connection, so the window's dataset knows nothing of it and
    // still shows State 0.
    other->exec(QStringLiteral("UPDATE TestBill_Master SET State = 1"));
    form->qryShare << QStringLiteral("INSERT INTO TestBill_Effect (Note) VALUES ('twice')");
    // Two dialogs follow each other: the confirmation, since the bill looks open in the window,
    // and then the refusal, once the stored state has been looked at.
    prompter.expectMessage(QStringLiteral("真的要审核"), core::Ok).expectMessage(QStringLiteral("该单据已经审核，不能重复审核！"));
    form->runTool(QStringLiteral("bbCheckup"));
    EXPECT_TRUE(effects().isEmpty());
    EXPECT_TRUE(form->qryShare.isEmpty());
    EXPECT_TRUE(form->AdoMaster.asBool(QStringLiteral("State")));   // re-read

    // Now the other way round: the window has just re-read State 1, and the bill is set back to 0
    // behind it, so the un-audit meets a bill that is already open.
    other->exec(QStringLiteral("UPDATE TestBill_Master SET State = 0"));
    form->qryShare << QStringLiteral("INSERT INTO TestBill_Effect (Note) VALUES ('undo')");
    prompter.expectMessage(QStringLiteral("真的要反审"), core::Ok).expectMessage(QStringLiteral("该单据尚未审核，不能反审！"));
    form->runTool(QStringLiteral("bbReCheckup"));
    EXPECT_TRUE(effects().isEmpty());
    EXPECT_EQ(storedState(no), 0);
    EXPECT_TRUE(logRows().filter(QStringLiteral("审核")).isEmpty());
}

TEST_F(BillFormTest, AuditOfABillWithoutLinesIsRefused)
{
    openForm();
    // Written straight into the table, since the test needs a stored header without a line. The
    // refresh that follows brings it into the window's list.
    conn().exec(QStringLiteral("INSERT INTO TestBill_Master (ListNO, BillNO, State) VALUES ('L1', 'TB-EMPTY', 0)"));
    form->bbRefreshClick();
    form->qryShare << QStringLiteral("INSERT INTO TestBill_Effect (Note) VALUES ('x')");
    prompter.expectMessage(QStringLiteral("真的要审核"), core::Ok).expectMessage(QStringLiteral("本单据中没有明细数据，不能进行审核！"));
    form->runTool(QStringLiteral("bbCheckup"));
    EXPECT_EQ(storedState(QStringLiteral("TB-EMPTY")), 0);
    EXPECT_TRUE(effects().isEmpty());
    // The direct insert made no log entry, so an empty log means that the refused audit made none
    // either.
    EXPECT_TRUE(logRows().isEmpty());
    EXPECT_TRUE(form->qryShare.isEmpty());
}

// The fixture's clock is moved by hand, so the five-second limit is tested without waiting. The
// bills are numbered 001, 002 and 003 and are audited from the last to the first.
TEST_F(BillFormTest, RepeatedAuditWithinFiveSecondsMovesBackToTheNearestOpenBill)
{
    openForm();
    const QString b1 = saveNewBill(QStringLiteral("甲"), { { 1, "G-01", 1 } });
    const QString b2 = saveNewBill(QStringLiteral("乙"), { { 1, "G-02", 1 } });
    const QString b3 = saveNewBill(QStringLiteral("丙"), { { 1, "G-03", 1 } });
    auto audit = [&](const char* press) {
        prompter.expectMessage(QStringLiteral("真的要审核"), core::Ok);
        EXPECT_TRUE(form->runTool(QLatin1String(press)));
    };
    auto current = [&] { return form->AdoMaster.asString(QStringLiteral("BillNO")); };

    ASSERT_TRUE(locateBill(b3));
    // There is no earlier audit to measure from, so the list does not move.
    audit("bbCheckup");
    EXPECT_EQ(current(), b3);   // the first audit stays
    form->runTool(QStringLiteral("bbPrior"));
    // After bbPrior the second bill is current. Its audit comes two seconds after that of the
    // third, inside the limit, so the list goes on to the first bill, the nearest one still open.
    mdb.clock.advanceMSecs(2000);
    audit("bbCheckup");
    EXPECT_EQ(current(), b1);   // within five seconds: back to the nearest open bill
    EXPECT_EQ(form->LastListNO.isEmpty(), false);
    // Six seconds are past the limit, so auditing the first bill leaves the list where it is.
    mdb.clock.advanceMSecs(6000);
    audit("bbCheckup");
    EXPECT_EQ(current(), b1);   // after five seconds the list stays
    // Each state is 0 or 1, so the sum is 3 only if all three bills are audited.
    EXPECT_EQ(storedState(b1) + storedState(b2) + storedState(b3), 3);

    // Un-audit: the second one within five seconds looks for an earlier
    // audited bill; there is none, so the list stays on the bill just done.
    prompter.expectMessage(QStringLiteral("单据反审后允许再次更改，真的要反审\n编号为 ") + b1, core::Ok);
    form->runTool(QStringLiteral("bbReCheckup"));
    EXPECT_EQ(prompter.messages().last().caption, QStringLiteral("反审单据"));
    form->runTool(QStringLiteral("bbNext"));
    // One second after the first bill's un-audit the second one is done. The first is open again
    // by now, so going back finds no audited bill and the second stays current.
    mdb.clock.advanceMSecs(1000);
    prompter.expectMessage(QStringLiteral("真的要反审"), core::Ok);
    form->runTool(QStringLiteral("bbReCheckup"));
    EXPECT_EQ(current(), b2);
    EXPECT_EQ(storedState(b2), 0);
    // Un-auditing takes the checker and the check date away again and leaves null in both, as
    // before the audit.
    EXPECT_TRUE(conn().scalar(QStringLiteral("SELECT Checker FROM TestBill_Master WHERE BillNO = :b"), { { QStringLiteral("b"), b2 } }).isNull());
    EXPECT_TRUE(conn().scalar(QStringLiteral("SELECT Check_Date FROM TestBill_Master WHERE BillNO = :b"), { { QStringLiteral("b"), b2 } }).isNull());
    EXPECT_EQ(logRows().last(), QStringLiteral("单据反审") + b2);
}

// Goes through the question twice, first declined and then accepted, with a different queued
// statement each time so that the rows show which one ran.
TEST_F(BillFormTest, DeleteAsksWithNoAsDefaultAndRunsItsStatementsOnlyOnYes)
{
    openForm();
    const QString no = saveNewBill(QStringLiteral("甲"), { { 1, "G-01", 1 }, { 2, "G-02", 1 } });
    form->qryShare << QStringLiteral("INSERT INTO TestBill_Effect (Note) VALUES ('declined')");
    prompter.expectMessage(QStringLiteral("单据删除后不能再恢复，真的要删除\n编号为 TB240115-001 的单据吗？"), core::No);
    form->runTool(QStringLiteral("bbAlldel"));
    const auto& asked = prompter.messages().last();
    EXPECT_EQ(asked.caption, QStringLiteral("删除单据"));
    EXPECT_EQ(asked.icon, core::Icon::Warning);
    EXPECT_EQ(asked.buttons, core::Yes | core::No);
    // With No as the default, pressing Enter without reading does not delete the bill.
    EXPECT_EQ(asked.defaultButton, core::No);
    EXPECT_TRUE(form->qryShare.isEmpty());   // nothing of the declined step is left for a later one
    EXPECT_EQ(masters(), 1);

    form->qryShare << QStringLiteral("INSERT INTO TestBill_Effect (Note) VALUES ('deleted')");
    prompter.expectMessage(QStringLiteral("真的要删除"), core::Yes);
    form->runTool(QStringLiteral("bbAlldel"));
    EXPECT_EQ(masters(), 0);
    EXPECT_EQ(items(), 0);
    // The single row 'deleted' shows that the statement queued for the declined attempt did not
    // run with this one.
    EXPECT_EQ(effects(), QStringList{ QStringLiteral("deleted") });
    EXPECT_EQ(logRows().last(), QStringLiteral("删除单据") + no);
    EXPECT_TRUE(form->AdoMaster.isEmpty());
}

// The delete fails at the header, after the lines have been removed in the same step, so those
// lines have to come back in the database and in the window.
TEST_F(BillFormTest, FailedDeleteKeepsTheBillInTheWindowAndANextSaveWritesNothingOfIt)
{
    openForm();
    saveNewBill(QStringLiteral("甲"), { { 1, "G-01", 1 }, { 2, "G-02", 2 } });
    const QString refused = saveNewBill(QStringLiteral("乙"), { { 1, "G-03", 3 } });
    // The database refuses to delete 乙's header, after its lines went.
    if (conn().dialect().isPostgres()) {
        // In PostgreSQL a trigger needs a function of its own. It returns OLD for other customers
        // because a null result from a row trigger before a delete would silently skip that
        // delete.
        conn().exec(QStringLiteral("CREATE OR REPLACE FUNCTION testbill_keep() RETURNS trigger AS $$ BEGIN "
                                   "IF OLD.Customer = '乙' THEN RAISE EXCEPTION 'kept'; END IF; RETURN OLD; END $$ "
                                   "LANGUAGE plpgsql"));
        conn().exec(QStringLiteral("CREATE TRIGGER TestBill_Keep BEFORE DELETE ON TestBill_Master "
                                   "FOR EACH ROW EXECUTE FUNCTION testbill_keep()"));
    } else {
        // RAISE(ABORT) in SQLite ends the statement with an error but leaves the transaction open,
        // so the lines already deleted come back only if the window rolls back itself.
        conn().exec(QStringLiteral("CREATE TRIGGER TestBill_Keep BEFORE DELETE ON TestBill_Master "
                                   "WHEN OLD.Customer = '乙' BEGIN SELECT RAISE(ABORT, 'kept'); END"));
    }
    ASSERT_TRUE(locateBill(refused));
    prompter.expectMessage(QStringLiteral("真的要删除"), core::Yes).expectMessage(QString());
    form->runTool(QStringLiteral("bbAlldel"));
    EXPECT_EQ(prompter.messages().last().icon, core::Icon::Error);
    // The window shows the refused bill with its lines, nothing pending.
    EXPECT_EQ(form->AdoMaster.recordCount(), 2);
    EXPECT_EQ(form->AdoMaster.asString(QStringLiteral("BillNO")), refused);
    // The single line G-03 belongs to the refused bill, which is still current.
    EXPECT_EQ(form->AdoItem.recordCount(), 1);
    // A removal still pending here would be carried out by the next save, which is meant for the
    // other bill.
    EXPECT_FALSE(form->AdoMaster.hasPendingUpdates());

    // The refusal is lifted; saving the other bill writes that bill alone.
    conn().exec(conn().dialect().isPostgres() ? QStringLiteral("DROP TRIGGER TestBill_Keep ON TestBill_Master")
                                              : QStringLiteral("DROP TRIGGER TestBill_Keep"));
    form->AdoMaster.locate(QStringLiteral("Customer"), QStringLiteral("甲"));
    // Typing into the header is enough to put the bill into edit; bbEdit is not pressed.
    form->AdoMaster.setValue(QStringLiteral("Memo"), QStringLiteral("改"));
    EXPECT_TRUE(form->runTool(QStringLiteral("bbSave")));
    EXPECT_EQ(masters(), 2);
    // Two lines of the first bill and one of the refused bill. The query after it looks for lines
    // whose header is gone and must find none.
    EXPECT_EQ(items(), 3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TestBill_Item i WHERE NOT EXISTS "
                                   "(SELECT 1 FROM TestBill_Master m WHERE m.ListNO = i.ListNO)")),
              0);
    EXPECT_FALSE(logRows().contains(QStringLiteral("删除单据") + refused));
}

// The copy is made into a bill that already has a typed line, so the test can tell taking back the
// copied lines from emptying the bill.
TEST_F(BillFormTest, CopyStoppedHalfWayTakesBackTheLinesItAdded)
{
    openForm();
    const QString source = saveNewBill(QStringLiteral("甲"), { { 1, "G-01", 1 }, { 2, "G-02", 2 }, { 3, "G-03", 3 } });
    typeNewBill(QStringLiteral("乙"), { { 1, "G-09", 9 } });
    // The window refuses the second copied line.
    int inserted = 0;
    // The hook is set after the bill was typed, so the count starts with the copied lines: G-01
    // goes in, G-02 is refused and G-03 is not reached.
    form->AdoItem.beforeInsert = [&inserted](db::Dataset&) {
        if (++inserted == 2)
            throw db::DbError(QStringLiteral("refused"));
    };
    prompter.expectInput(source);
    // The handler is called directly on the base class and not through runTool, so that the
    // exception reaches the test.
    EXPECT_THROW(form->framework::TfrmBase2::Add_2Click(), db::DbError);
    // The hook refers to the local counter, while the window lives on in the fixture after this
    // function returns. It is therefore taken off before the counter goes out of scope.
    form->AdoItem.beforeInsert = nullptr;
    ASSERT_EQ(form->AdoItem.recordCount(), 1);
    EXPECT_EQ(form->AdoItem.asString(QStringLiteral("GoodsNO")), QStringLiteral("G-09"));
    // The progress display is reset even when the copy ends with an exception.
    EXPECT_EQ(form->progressMaximum(), 0);
}

TEST_F(BillFormTest, CopyFromAnotherBillAppendsItsLinesToANewBill)
{
    openForm();
    const QString source = saveNewBill(QStringLiteral("甲"), { { 1, "G-01", 2 }, { 2, "G-02", 3 } });

    prompter.expectInput(QStringLiteral("NO-SUCH"), QStringLiteral("请输入被复制的单据号码"));
    form->runTool(QStringLiteral("Add_2"));
    EXPECT_TRUE(form->AdoItem.isEmpty());   // nothing found, nothing said
    // Add_2 had started a new bill before the search found nothing. It is cancelled here, and the
    // next new bill still gets 002, so the cancelled one has not used up a number.
    form->runTool(QStringLiteral("bbCancel"));

    prompter.expectInput(source, QStringLiteral("请输入被复制的单据号码"));
    form->runTool(QStringLiteral("Add_2"));
    EXPECT_EQ(form->AdoMaster.asString(QStringLiteral("BillNO")), QStringLiteral("TB240115-002"));
    ASSERT_EQ(form->AdoItem.recordCount(), 2);
    // valueAt counts rows from 0 and leaves the current line alone, so row 1 is the second copied
    // line.
    EXPECT_EQ(form->AdoItem.valueAt(1, QStringLiteral("GoodsNO")).toString(), QStringLiteral("G-02"));
    EXPECT_DOUBLE_EQ(form->AdoItem.valueAt(1, QStringLiteral("Qty")).toDouble(), 3);
    EXPECT_TRUE(form->AdoItem.valueAt(0, QStringLiteral("DetailNO")).isNull());   // not copied
    EXPECT_EQ(form->progressMaximum(), 0);

    // The customer is filled in before the save because the window refuses a bill that has none.
    form->AdoMaster.setValue(QStringLiteral("Customer"), QStringLiteral("乙"));
    EXPECT_TRUE(form->runTool(QStringLiteral("bbSave")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TestBill_Item i JOIN TestBill_Master m ON m.ListNO = i.ListNO "
                                   "WHERE m.BillNO = 'TB240115-002'")),
              2);
}

TEST_F(BillFormTest, RightsHoldOnEveryPath)
{
    // A bill saved by someone else; this user may only create bills.
    conn().exec(QStringLiteral("INSERT INTO TestBill_Master (ListNO, BillNO, State, Customer) VALUES ('L1', 'TB-OLD', 0, '甲')"));
    conn().exec(QStringLiteral("INSERT INTO TestBill_Item (ListNO, DetailNO, GoodsNO, Qty) VALUES ('L1', 1, 'G-01', 1)"));
    openForm("1000000000");
    EXPECT_TRUE(form->headerReadOnly());
    EXPECT_TRUE(form->lineGridReadOnly());
    // Even once the header is in edit (a view that let typing through), the
    // lines stay closed: no 增行, and no line can be appended.
    form->AdoMaster.setValue(QStringLiteral("Memo"), QStringLiteral("x"));
    EXPECT_TRUE(form->editing());
    EXPECT_TRUE(form->lineGridReadOnly());
    // False here means that the tool was not run at all, unlike a save that runs and is then
    // refused.
    EXPECT_FALSE(form->runTool(QStringLiteral("bbAdd")));
    // The dataset itself refuses the new line, so code that goes round the toolbar is stopped as
    // well.
    EXPECT_THROW(form->AdoItem.append(), db::Abort);
    EXPECT_FALSE(form->runTool(QStringLiteral("bbCheckup")));   // shortcuts cannot get round the rights
    form->runTool(QStringLiteral("bbCancel"));

    // Her own new bill is hers to fill.
    typeNewBill(QStringLiteral("乙"), { { 1, "G-09", 1 } });
    // The same rights that close a foreign bill leave the lines of the user's own new bill open.
    EXPECT_FALSE(form->lineGridReadOnly());
    EXPECT_EQ(form->AdoItem.recordCount(), 1);
}

TEST_F(BillFormTest, LookupOnlyColumnsAreBlockedRightAfterActivation)
{
    openForm();
    saveNewBill(QStringLiteral("甲"), { { 1, "G-01", 1 } });
    EXPECT_TRUE(form->IsLookupOnlyColumn(QStringLiteral("GoodsNO")));
    // Another window's activation empties the shared list; coming back,
    // this window's lines are shown at once and must be blocked at once.
    core::ClearLookupOnlyFields(dm());
    form->FormActivate();
    EXPECT_TRUE(form->IsLookupOnlyColumn(QStringLiteral("GoodsNO")));
    // Checks the other side too: reactivation must not block a column that can be typed in.
    EXPECT_FALSE(form->IsLookupOnlyColumn(QStringLiteral("Qty")));
}

// The clock stands at 2024-01-15, and 29 days earlier is 2023-12-17: 14 days back to December 31
// and 15 more in January.
TEST_F(BillFormTest, ListHoldsOpenBillsAndRecentlyAuditedOnes)
{
    // BillDays stored as 30: audited bills from 2023-12-17 00:00:01 on.
    dm().sys.BillDays = 29;
    // The key serves as both ListNO and BillNO, so the list can be compared by readable names.
    auto add = [&](const char* key, int state, const QDateTime& created) {
        conn().exec(QStringLiteral("INSERT INTO TestBill_Master (ListNO, BillNO, State, Create_Date) VALUES (:l, :b, :s, :d)"),
                    { { QStringLiteral("l"), QLatin1String(key) }, { QStringLiteral("b"), QLatin1String(key) },
                      { QStringLiteral("s"), state }, { QStringLiteral("d"), created } });
    };
    // Open bills are listed whatever their age; this one is more than seven months old.
    add("OLD-OPEN", 0, QDateTime(QDate(2023, 6, 1), QTime(8, 0)));
    // An hour before the first listed day begins, so it is left out. The next bill sits exactly on
    // the limit, 00:00:01, and is included.
    add("OLD-AUDITED", 1, QDateTime(QDate(2023, 12, 16), QTime(23, 0)));
    add("RECENT-AUDITED", 1, QDateTime(QDate(2023, 12, 17), QTime(0, 0, 1)));
    openForm();
    QStringList listed;
    for (int r = 0; r < form->AdoMaster.recordCount(); ++r)
        listed << form->AdoMaster.valueAt(r, QStringLiteral("BillNO")).toString();
    EXPECT_EQ(listed, (QStringList{ QStringLiteral("OLD-OPEN"), QStringLiteral("RECENT-AUDITED") }));

    // 查找单据 with no condition lists every bill of the view.
    prompter.expectDialog(QStringLiteral("FindList"), [](core::DialogForm& d) {
        // The cast has no check at run time; it holds because the dialog expected under the name
        // FindList is a TfrmFindList.
        static_cast<framework::TfrmFindList&>(d).btFindClick();
        return true;
    });
    form->runTool(QStringLiteral("bbFilter"));
    // The third bill is OLD-AUDITED, so a search is not bound by the day limit of the normal list.
    EXPECT_EQ(form->AdoMaster.recordCount(), 3);
}

// Tests the finder in three steps: the text of one condition for each kind of field, several
// listed conditions joined into a Where clause, and a search run from the bill window against the
// database.
TEST_F(BillFormTest, CombinedFinderBuildsItsConditionText)
{
    openForm();
    saveNewBill(QStringLiteral("甲"), { { 1, "G-01", 2 } });
    saveNewBill(QStringLiteral("乙"), { { 1, "G-02", 7 } });

    framework::TfrmFindList f(dm());
    f.LoadFieldList(&form->AdoMaster, &form->AdoItem);
    EXPECT_FALSE(f.fieldCaptions.contains(QStringLiteral("ID")));   // Tag 1
    EXPECT_EQ(f.fieldCaptions.first(), QStringLiteral("序号"));      // lines first
    f.FormActivate();
    // Selects by field name, so the cases do not depend on the order of the list. If no field has
    // the name, the earlier selection stays.
    auto choose = [&](const char* field) {
        for (int i = 0; i < f.FieldCDS.size(); ++i)
            if (f.FieldCDS[i].FieldName == QLatin1String(field))
                f.selectField(i);
    };
    // One case for BuildCondition: the inputs as the editors would hold them and the exact text to
    // be built. Text fields use text, date fields use date, and the other one is left empty.
    struct Cond {
        const char* field;
        bool andChosen;
        int op;
        const char* text;
        QDate date;
        const char* expected;
    };
    const QDate day(2024, 1, 15);
    // The joining word takes four places, which is why Or is followed by two spaces. Text is
    // trimmed, so " 5 " gives 5, and quotes in it are doubled. A date means its whole day: equal
    // becomes a range from 00:00:00 to 23:59:59, and greater starts after 23:59:59. Input that
    // gives no usable value yields an empty condition.
    const QList<Cond> cases = {
        { "BillNO", true, 6, "12", {}, "And BillNO Like '%12%' ESCAPE '\\'" },
        { "Customer", false, 0, "O'Hara", {}, "Or  Customer='O''Hara'" },
        { "Qty", true, 3, " 5 ", {}, "And Qty>=5" },
        { "Qty", true, 0, "5;DROP", {}, "" },   // numbers go in unquoted: only numbers
        { "Bill_Date", true, 0, "", day, "And Bill_Date>='2024-01-15 00:00:00' and Bill_Date<='2024-01-15 23:59:59'" },
        { "Bill_Date", true, 5, "", day, "And (Bill_Date<'2024-01-15 00:00:00' or Bill_Date>'2024-01-15 23:59:59')" },
        { "Bill_Date", false, 1, "", day, "Or  Bill_Date>'2024-01-15 23:59:59'" },
        { "Customer", true, 6, "  ", {}, "" },
    };
    for (const Cond& c : cases) {
        // Adds the expected text to a failure message, since all the cases share the same check.
        SCOPED_TRACE(c.expected);
        choose(c.field);
        f.andChosen = c.andChosen;
        f.operatorIndex = c.op;
        f.editText = QString::fromUtf8(c.text);
        f.date = c.date;
        EXPECT_EQ(f.BuildCondition(), QString::fromUtf8(c.expected));
    }
    choose("Qty");
    EXPECT_FALSE(f.ComboBox1KeyPress(QLatin1Char('-')));   // digits only
    EXPECT_FALSE(f.ComboBox1KeyPress(QLatin1Char('.')));
    EXPECT_TRUE(f.ComboBox1KeyPress(QLatin1Char('7')));

    // A listed condition that came out empty (not a number), then two joined
    // by OR; the editors are empty at the end.
    choose("Qty");
    f.editText = QStringLiteral("abc");
    f.btAddClick();
    choose("GoodsNO");
    // No operator is set for this condition or the next, so the one used is the finder's own: Like
    // for GoodsNO and = for Qty.
    f.editText = QStringLiteral("01");
    f.btAddClick();
    choose("Qty");
    f.andChosen = false;
    f.editText = QStringLiteral("7");
    f.btAddClick();
    f.btFindClick();
    // The empty first condition is skipped, and the first one that remains loses its And, so the
    // clause begins properly with Where.
    EXPECT_EQ(dm().form.FindWhere, QStringLiteral(" Where  GoodsNO Like '%01%' ESCAPE '\\' Or  Qty=7"));
    // Row 2 is the third condition. The unusable one therefore keeps its place in the list even
    // though it adds nothing to the clause.
    EXPECT_EQ(f.ClientDataSet1.valueAt(2, QStringLiteral("BoolType")).toString(), QStringLiteral("或者"));

    // The bill list through the view, on the database.
    prompter.expectDialog(QStringLiteral("FindList"), [](core::DialogForm& d) {
        auto& fl = static_cast<framework::TfrmFindList&>(d);
        for (int i = 0; i < fl.FieldCDS.size(); ++i)
            if (fl.FieldCDS[i].FieldName == QLatin1String("Qty"))
                fl.selectField(i);
        // Operator 1 is greater than, so of the quantities 2 and 7 only 7 passes. The condition is
        // not added to the list first: btFindClick also takes what stands in the editors.
        fl.operatorIndex = 1;
        fl.editText = QStringLiteral("5");
        fl.btFindClick();
        return true;
    });
    form->runTool(QStringLiteral("bbFilter"));
    ASSERT_EQ(form->AdoMaster.recordCount(), 1);
    EXPECT_EQ(form->AdoMaster.asString(QStringLiteral("Customer")), QStringLiteral("乙"));
}

TEST_F(BillFormTest, RecordFinderMatchesWholeOrPartAndSaysWhenNothingIsLeft)
{
    openForm();
    saveNewBill(QStringLiteral("甲"), { { 1, "ABCD", 1 }, { 2, "XABC", 1 }, { 3, "ZZZ", 1 } });
    framework::TfrmFind f(dm(), &form->AdoItem);
    f.FormActivate();
    EXPECT_FALSE(f.fieldNames.contains(QStringLiteral("ID")));   // only Tag 0 fields
    // The field is set by its position in the finder's own list, looked up by name because fields
    // have been left out of that list.
    f.fieldIndex = f.fieldNames.indexOf(QStringLiteral("GoodsNO"));
    form->AdoItem.first();

    // The spaces around the text are dropped before comparing; with them ABCD would not match.
    f.text = QStringLiteral(" ABC ");
    EXPECT_TRUE(f.FindClick());   // the current row matches itself
    EXPECT_EQ(form->AdoItem.recNo(), 1);
    f.wholeWord = true;
    prompter.expectMessage(QStringLiteral("查询已到达数据结尾部分，未找到查找内容！"));
    // As a whole value ABC equals none of ABCD, XABC and ZZZ. The search runs to the end and
    // leaves the last line current.
    EXPECT_FALSE(f.FindClick());
    EXPECT_EQ(form->AdoItem.recNo(), 3);

    f.wholeWord = false;
    f.fromFirst = true;
    f.text = QStringLiteral("XAB");
    EXPECT_TRUE(f.FindClick());
    EXPECT_EQ(form->AdoItem.recNo(), 2);
    EXPECT_EQ(framework::LastFind().Text, QStringLiteral("XAB"));
    EXPECT_TRUE(framework::LastFind().FromFirst);
    // Kept for the next opening; cut to 100 GBK bytes.
    EXPECT_EQ(framework::CutToAnsiBytes(QString(60, QChar(0x978B)), 100).size(), 50);
}

} // namespace

namespace {

// This window is built by the test itself, so the rights are granted here and the create, show and
// activate steps are called in their usual order, without openForm.
TEST_F(BillFormTest, SubLinesFollowTheirLinesInTheSameTransactions)
{
    testsupport::grantModuleRights(conn(), dm().CurrentUserId, TestBillForm::ModuleNo, QStringLiteral("1111111111"));
    SubLineForm f(dm());
    f.FormCreate();
    f.FormShow();
    f.FormActivate();
    ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
    f.AdoMaster.setValue(QStringLiteral("BillNO"), QStringLiteral("S-1"));
    for (int d : { 1, 2 }) {
        f.runTool(QStringLiteral("bbAdd"));
        f.AdoItem.setValue(QStringLiteral("DetailNO"), d);
    }
    // Changing the page also changes what bbAdd works on: lines on page 0, sub-lines on page 1.
    // The report name and the dataset to be printed follow the page as well.
    f.RzPageControl1Change(1);
    EXPECT_EQ(dm().form.ReportName, QStringLiteral("测试子单(耗用原料明细)"));
    EXPECT_EQ(dm().print.dsPrintItem, &f.ADODetail);
    for (int d : { 1, 2 }) {
        f.runTool(QStringLiteral("bbAdd"));
        // The bill key and the line number together tie a sub-line to its line, so both are filled
        // in.
        f.ADODetail.setValue(QStringLiteral("ListNO"), f.AdoMaster.value(QStringLiteral("ListNO")));
        f.ADODetail.setValue(QStringLiteral("DetailNO"), d);
        f.ADODetail.setValue(QStringLiteral("Material"), QStringLiteral("M-%1").arg(d));
    }
    ASSERT_TRUE(f.runTool(QStringLiteral("bbSave")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TestBill_Sub")), 2);
    EXPECT_EQ(f.ADODetail.recordCount(), 2);

    // Deleting line 2 and saving takes its sub-line along, also beside a
    // line typed without a number.
    f.RzPageControl1Change(0);
    f.runTool(QStringLiteral("bbEdit"));
    f.runTool(QStringLiteral("bbAdd"));
    // This line has no DetailNO. The removal of sub-lines has to cope with that null beside the
    // deleted number 2.
    f.AdoItem.setValue(QStringLiteral("GoodsNO"), QStringLiteral("G-typed"));
    ASSERT_TRUE(f.AdoItem.locate(QStringLiteral("DetailNO"), 2));
    f.runTool(QStringLiteral("bbDel"));
    ASSERT_TRUE(f.runTool(QStringLiteral("bbSave")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TestBill_Sub")), 1);
    EXPECT_EQ(conn().scalar(QStringLiteral("SELECT Material FROM TestBill_Sub")).toString(), QStringLiteral("M-1"));

    prompter.expectMessage(QStringLiteral("真的要删除"), core::Yes);
    f.runTool(QStringLiteral("bbAlldel"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TestBill_Sub")), 0);
    EXPECT_EQ(masters(), 0);
}

} // namespace

namespace {

// A new bill: a line with its sub-line is deleted before the first save,
// which is pressed on the sub-line page.
TEST_F(BillFormTest, AfterASaveTheSubLinesShownAreThoseStoredAndTheLinesPageIsShown)
{
    testsupport::grantModuleRights(conn(), dm().CurrentUserId, TestBillForm::ModuleNo, QStringLiteral("1111111111"));
    SubLineForm f(dm());
    f.FormCreate();
    f.FormShow();
    f.FormActivate();
    ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
    f.AdoMaster.setValue(QStringLiteral("BillNO"), QStringLiteral("S-2"));
    for (int d : { 1, 2 }) {
        f.runTool(QStringLiteral("bbAdd"));
        f.AdoItem.setValue(QStringLiteral("DetailNO"), d);
    }
    f.RzPageControl1Change(1);
    for (int d : { 1, 2 }) {
        f.runTool(QStringLiteral("bbAdd"));
        f.ADODetail.setValue(QStringLiteral("ListNO"), f.AdoMaster.value(QStringLiteral("ListNO")));
        f.ADODetail.setValue(QStringLiteral("DetailNO"), d);
        f.ADODetail.setValue(QStringLiteral("Material"), QStringLiteral("M-%1").arg(d));
    }
    f.RzPageControl1Change(0);
    ASSERT_TRUE(f.AdoItem.locate(QStringLiteral("DetailNO"), 2));
    f.runTool(QStringLiteral("bbDel"));
    f.RzPageControl1Change(1);

    ASSERT_TRUE(f.runTool(QStringLiteral("bbSave")));
    // The save was pressed on page 1, and the window is back on the lines, with the report name
    // and print dataset matching that page.
    EXPECT_EQ(f.currentPage(), 0);
    EXPECT_EQ(dm().form.ReportName, QStringLiteral("测试子单"));
    EXPECT_EQ(dm().print.dsPrintItem, &f.AdoItem);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TestBill_Sub")), 1);
    // The window must agree with the table: M-2, which was shown before the save, is gone from
    // both.
    ASSERT_EQ(f.ADODetail.recordCount(), 1);
    f.ADODetail.first();
    EXPECT_EQ(f.ADODetail.asString(QStringLiteral("Material")), QStringLiteral("M-1"));
    EXPECT_FALSE(f.ADODetail.hasPendingUpdates());
}

// The report walks the lines; the grid must not follow it, and the user's
// line is current again afterwards, in every bill base.
TEST(QuietWalk, ACheckWalksEveryLineAPrintTheLinesShown)
{
    db::Dataset lines;
    lines.addField(QStringLiteral("Goods"), db::FieldType::String, 10);
    lines.createDataset();
    for (const char* goods : { "A1", "B1", "A2" }) {
        lines.append();
        lines.setValue(QStringLiteral("Goods"), QString::fromLatin1(goods));
        lines.post();
    }
    // The grid's filter row narrowed to A.
    lines.setGridFilter([](const db::Dataset& d, int) { return d.asString(QStringLiteral("Goods")).contains(QLatin1Char('A')); });
    // A2 is the third line of all and the second of those shown. It is the position that has to
    // come back after the walk.
    lines.last();
    {
        // By default the grid's filter is lifted, so B1 is counted too and there are 3 lines.
        // Moving to the first line is undone when the block ends.
        const framework::QuietWalk walk(lines);
        EXPECT_EQ(lines.recordCount(), 3);
        lines.first();
    }
    EXPECT_EQ(lines.recordCount(), 2);
    EXPECT_EQ(lines.asString(QStringLiteral("Goods")), QStringLiteral("A2"));
    {
        // With RowsShown the filter stays, and the walk sees the same two lines as the user.
        const framework::QuietWalk walk(lines, framework::QuietWalk::RowsShown);
        EXPECT_EQ(lines.recordCount(), 2);
    }
}

// Prints the same bill from three windows with different bases and looks, at the moment of output,
// whether the lines are held still.
TEST_F(BillFormTest, PrintingHoldsTheLinesAndKeepsTheCurrentLine)
{
    // Receives the reports in place of a printer or preview, and notes the state of the lines at
    // each call.
    struct HeldLines : printing::ReportOutput {
        db::Dataset* lines = nullptr;
        int prints = 0;
        bool frozen = true;
        void note()
        {
            ++prints;
            // One call with the lines not held turns this to false until it is set again. It
            // starts as true, so it means something only together with the number of prints.
            frozen = frozen && lines && lines->controlsDisabled();
        }
        void preview(const printing::PreparedReport&, const std::function<void()>& printed) override
        {
            note();
            // Reports the preview as printed, so the steps that follow a print run here too.
            printed();
        }
        bool print(const printing::PreparedReport&) override
        {
            note();
            return true;
        }
    } output;
    printing::setReportOutput(&output);
    // The output is set for the whole process while the object is local. This guard takes it away
    // when the test ends, also when an ASSERT leaves early, and being declared later it is
    // destroyed before output.
    struct Reset {
        ~Reset() { printing::setReportOutput(nullptr); }
    } reset;

    openForm();
    const QString no = saveNewBill(QStringLiteral("甲"), { { 1, "G-01", 1 }, { 2, "G-02", 2 }, { 3, "G-03", 3 } });
    framework::TfrmBase2_Page page(dm(), QStringLiteral("测试分页单"), TestBillForm::ModuleNo);
    page.AdoMaster.setSql(QStringLiteral("SELECT *\nFROM TestBill_Master"));
    page.AdoItem.setSql(QStringLiteral("SELECT *\nFROM TestBill_Item"));
    SubLineForm sub(dm());

    printing::Report layout;
    printing::ReportPage body;
    // A single band bound to the name frxDBDetail makes the report go through the lines, which is
    // the movement the test is about.
    body.addBand(printing::BandType::MasterData, QStringLiteral("MasterData1"), 20).dataSet = QStringLiteral("frxDBDetail");
    layout.pages.push_back(body);
    QDir().mkpath(dm().AppPath + QStringLiteral("PrintSet"));
    const QList<framework::TfrmBase2*> windows = { form.get(), &page, &sub };
    for (framework::TfrmBase2* w : windows) {
        SCOPED_TRACE(w->caption().toStdString());
        // Each window gets its own layout file, named after its caption, in the PrintSet folder
        // below AppPath.
        ASSERT_TRUE(printing::saveFr3File(dm().AppPath + QStringLiteral("PrintSet/") + w->caption() + QStringLiteral(".fr3"),
                                          layout));
        // The first window was opened by openForm; the other two are opened here, after the tail
        // of their list query has been set.
        if (w != form.get()) {
            dm().form.ListTailSQL = QStringLiteral("ORDER BY BillNO");
            w->FormCreate();
            w->FormShow();
            w->FormActivate();
        }
        ASSERT_TRUE(w->AdoMaster.locate(QStringLiteral("BillNO"), no));
        ASSERT_EQ(w->AdoItem.recordCount(), 3);
        // The middle one of three lines: a walk that left the dataset on the first or the last
        // line would be noticed.
        w->AdoItem.setRecNo(2);
        output.lines = &w->AdoItem;
        output.prints = 0;
        output.frozen = true;
        ASSERT_TRUE(w->runTool(QStringLiteral("bbPrint")));
        EXPECT_EQ(output.prints, 1);
        EXPECT_TRUE(output.frozen);
        // The hold ends with the print. If it stayed on, the grid would no longer follow the
        // lines.
        EXPECT_FALSE(w->AdoItem.controlsDisabled());
        EXPECT_EQ(w->AdoItem.recNo(), 2);
        EXPECT_EQ(w->AdoItem.asString(QStringLiteral("GoodsNO")), QStringLiteral("G-02"));
    }
}

// Two extra queries are attached to the paged window with different tags, to show that one is read
// again for the current bill while the other is just closed.
TEST_F(BillFormTest, PagedBillReopensItsTaggedQueriesForTheCurrentBill)
{
    openForm();
    const QString b1 = saveNewBill(QStringLiteral("甲"), { { 1, "G-01", 1 } });
    const QString b2 = saveNewBill(QStringLiteral("乙"), { { 1, "G-02", 1 }, { 2, "G-03", 1 } });

    framework::TfrmBase2_Page page(dm(), QStringLiteral("测试分页单"), TestBillForm::ModuleNo);
    page.AdoMaster.setSql(QStringLiteral("SELECT *\nFROM TestBill_Master"));
    page.AdoItem.setSql(QStringLiteral("SELECT *\nFROM TestBill_Item"));
    // Both work on the fixture's connection and are declared after the page, so they are destroyed
    // before it.
    db::Dataset follows(&conn()), closes(&conn());
    follows.setSql(QStringLiteral("SELECT *\nFROM TestBill_Item"));
    closes.setSql(QStringLiteral("SELECT *\nFROM TestBill_Item"));
    page.addTaggedQuery(&follows, framework::TfrmBase2_Page::ReopenForBill);
    page.addTaggedQuery(&closes, framework::TfrmBase2_Page::CloseOnBillChange);
    // The order by number makes bbFirst lead to the first bill further down.
    dm().form.ListTailSQL = QStringLiteral("ORDER BY BillNO");
    page.FormShow();
    // Opened by hand, so that the later check shows the change of bill closing it and not a query
    // that was never open.
    closes.open();

    ASSERT_TRUE(page.AdoMaster.locate(QStringLiteral("BillNO"), b2));
    // The query text names no bill, and the table has three lines by now. Two are found because
    // the window limits the query to the current bill.
    EXPECT_EQ(follows.recordCount(), 2);
    EXPECT_FALSE(closes.active());
    // Leaves the lines page first, so that the return to page 0 can be put down to bbAdd.
    page.setPage(1);
    page.runTool(QStringLiteral("bbAdd"));   // 增行 shows the lines again
    EXPECT_EQ(page.currentPage(), 0);
    page.runTool(QStringLiteral("bbCancel"));
    page.runTool(QStringLiteral("bbFirst"));
    EXPECT_EQ(page.AdoMaster.asString(QStringLiteral("BillNO")), b1);
    EXPECT_EQ(follows.recordCount(), 1);
}

} // namespace
