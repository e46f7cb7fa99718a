// Two workstations, each on its own connection, hold the same stored bill in
// 修改. B acts first (saves, audits or deletes); then A presses 保存. A save
// writes only over what it read: where B changed what A writes, audited or
// deleted the bill, A is refused with a message, stays in editing with its
// edits and writes nothing; where their changes do not meet, both are kept.

#include "fixtures/ModuleDb.h"
#include "fixtures/ScriptedPrompter.h"
#include "fixtures/TestBillForm.h"
#include "fixtures/Workstations.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using testsupport::SizedBillForm;
using testsupport::SubLineForm;

namespace {

// A refused save is checked against these texts in full, with its one message compared for
// equality, so a change of wording in the program has to be made here as well.
const QString kChanged = QStringLiteral("该单据已被其他工作站修改，您的修改没有保存。请取消后刷新，再重新修改！");
const QString kAudited = QStringLiteral("该单据已被其他工作站审核，不能再修改！您的修改没有保存，请取消后刷新查看。");
const QString kDeleted = QStringLiteral("该单据已被其他用户删除，请刷新后再操作！");

// A line's sizes 36, 37, 38 and its total.
struct LineState {
    // The defaulted == compares the doubles exactly. That holds here because the tests use small
    // whole numbers, which a double stores without rounding. Nothing derives qty: each caller
    // gives a total that fits its sizes, as 10 for 2/3/5.
    double s36, s37, s38, qty;
    bool operator==(const LineState&) const = default;
};

// Writes into the dataset's current row and leaves it unposted. The row has to be open first,
// through bbAdd or editLine, and whoever moves to another row or compares values afterwards posts
// it before.
void setLine(db::Dataset& lines, const LineState& l)
{
    lines.setValue(QStringLiteral("Size01"), l.s36);
    lines.setValue(QStringLiteral("Size02"), l.s37);
    lines.setValue(QStringLiteral("Size03"), l.s38);
    lines.setValue(QStringLiteral("Qty"), l.qty);
}

// Reads whatever row is current, so callers locate the line first. The values come from the
// window's dataset and may be unsaved; storedLine gives the database's side.
LineState lineOf(const db::Dataset& lines)
{
    return { lines.asFloat(QStringLiteral("Size01")), lines.asFloat(QStringLiteral("Size02")),
             lines.asFloat(QStringLiteral("Size03")), lines.asFloat(QStringLiteral("Qty")) };
}

// Puts line detailNO of a window in editing.
void editLine(SizedBillForm& f, int detailNO)
{
    // A failed ASSERT returns from this helper only, not from the calling test, though the test
    // still counts as failed. Without the locate, edit() would open whichever line happened to be
    // current.
    ASSERT_TRUE(f.AdoItem.locate(QStringLiteral("DetailNO"), detailNO));
    f.AdoItem.edit();
}

// The members are public because the lambdas in EditorsCase::stored are not part of the class and
// reach the database through a TwoEditors reference.
class TwoEditors : public ::testing::Test {
public:
    void SetUp() override
    {
        // The tables come first, since the later steps and storeBill write rows that belong to
        // them.
        testsupport::installTestBillTables(conn());
        mdb.setSizes({ { "Size01", "36" }, { "Size02", "37" }, { "Size03", "38" } });
        // TypeNO '01' is the size type storeBill puts on its bill, and the sizes 36, 37 and 38
        // stand in the same columns as in setSizes above. The three must be changed together.
        conn().exec(QStringLiteral("INSERT INTO SizeDefine (TypeNO, TypeName, IsSign, Size01, Size02, Size03) "
                                   "VALUES ('01', '女鞋', 1, '36', '37', '38')"));
        testsupport::grantModuleRights(conn(), mdb.dm.CurrentUserId, SizedBillForm::ModuleNo, "1111111111");
        // This prompter hears A's window only. Where B is to be asked something, the test gives
        // B's workstation a prompter of its own, so that the messages of the two sides cannot mix.
        mdb.dm.prompter = &prompter;
        // A fixed time keeps the bills independent of the day the tests run.
        mdb.clock.set(QDateTime(QDate(2024, 1, 15), QTime(9, 0)));
    }

    db::Connection& conn() { return mdb.conn(); }

    // A's window with a stored bill: memo "原", price 3.8, line 1 of sizes
    // 2/3/5 (10 pairs) and line 2 of 1/1/1.
    void storeBill()
    {
        // Each call opens a new window, drops the previous one and stores a further bill, so
        // listNO names the latest. The time test below calls this three times within one database.
        a = std::make_unique<SizedBillForm>(mdb.dm);
        a->open();
        ASSERT_TRUE(a->runTool(QStringLiteral("bbAddList")));
        a->AdoMaster.setValue(QStringLiteral("Customer"), QStringLiteral("甲"));
        a->AdoMaster.setValue(QStringLiteral("Memo"), QStringLiteral("原"));
        a->AdoMaster.setValue(QStringLiteral("IsUseSize"), 1);
        a->AdoMaster.setValue(QStringLiteral("SizeTypeNO"), QStringLiteral("01"));
        // The totals agree with the sizes: 2 + 3 + 5 = 10 and 1 + 1 + 1 = 3.
        for (const LineState& l : { LineState{ 2, 3, 5, 10 }, LineState{ 1, 1, 1, 3 } }) {
            ASSERT_TRUE(a->runTool(QStringLiteral("bbAdd")));
            a->AdoItem.setValue(QStringLiteral("DetailNO"), a->AdoItem.recordCount());
            a->AdoItem.setValue(QStringLiteral("GoodsNO"), QStringLiteral("G-%1").arg(a->AdoItem.recordCount()));
            a->AdoItem.setValue(QStringLiteral("Price"), 3.8);
            setLine(a->AdoItem, l);
        }
        ASSERT_TRUE(a->runTool(QStringLiteral("bbSave")));
        ASSERT_FALSE(a->editing());
        // Read only after the save has succeeded, when the number is that of a stored bill. The
        // SQL checks and B's window find the bill by it.
        listNO = a->AdoMaster.asString(QStringLiteral("ListNO"));
    }
    // Asks the database by SQL and not through a window, so unsaved edits in A's dataset cannot
    // make a check pass.
    LineState storedLine(int detailNO)
    {
        const auto rows = conn().rows(QStringLiteral("SELECT Size01 AS a, Size02 AS b, Size03 AS c, Qty AS q FROM TestBill_Item "
                                                     "WHERE ListNO = :l AND DetailNO = :d"),
                                      { { QStringLiteral("l"), listNO }, { QStringLiteral("d"), detailNO } });
        EXPECT_EQ(rows.size(), 1u);
        // The EXPECT above does not stop the function. Without a row the empty map turns into
        // zeros, and front() is never called on an empty result.
        const QVariantMap r = rows.empty() ? QVariantMap() : rows.front();
        return { r.value(QStringLiteral("a")).toDouble(), r.value(QStringLiteral("b")).toDouble(),
                 r.value(QStringLiteral("c")).toDouble(), r.value(QStringLiteral("q")).toDouble() };
    }
    QVariant storedMaster(const QString& column)
    {
        // A column name cannot be bound as a parameter, so it is put into the text; callers pass
        // fixed names only. The bill number is bound.
        return conn().scalar(QStringLiteral("SELECT %1 FROM TestBill_Master WHERE ListNO = :l").arg(column),
                             { { QStringLiteral("l"), listNO } });
    }

    // Members are destroyed in reverse order, so the window a goes before the prompter and the
    // data module it works with. Keep a below both.
    testsupport::ModuleDb mdb;
    testsupport::ScriptedPrompter prompter;
    std::unique_ptr<SizedBillForm> a;
    QString listNO;
};

// One row of the table of cases. The name becomes part of the test's name, so it has to be unique
// and made of letters, digits and underscores.
struct EditorsCase {
    const char* name;
    // May leave a line open in editing; the test posts it before it looks at A's window.
    std::function<void(SizedBillForm&)> aEdits;   // in 修改, not saved
    // What B does with the same bill, through its own window; B's prompter
    // answers its questions.
    std::function<void(SizedBillForm&, testsupport::ScriptedPrompter&)> bActs;
    QString refusal;                               // what A hears at 保存; empty: A's save goes through
    // Runs after A's save, whether that was refused or not, and checks the database rather than a
    // window.
    std::function<void(TwoEditors&)> stored;       // the stored bill afterwards
};

class TwoEditorsCases : public TwoEditors, public ::testing::WithParamInterface<EditorsCase> {};

// B's own save of the bill after edits.
void bSaves(SizedBillForm& b, const std::function<void(SizedBillForm&)>& edits)
{
    // The caller has already located the bill in B's window. The edits post their own lines, and
    // the closing checks make sure B's change really is stored before A's turn comes.
    ASSERT_TRUE(b.runTool(QStringLiteral("bbEdit")));
    edits(b);
    ASSERT_TRUE(b.runTool(QStringLiteral("bbSave")));
    ASSERT_FALSE(b.editing());
}

// A reads the bill and edits it, B opens, acts and closes, and only then does A save. This order
// makes what A read older than what is stored, which each case depends on.
TEST_P(TwoEditorsCases, TheLaterSaveWritesOnlyOverWhatItRead)
{
    const EditorsCase& c = GetParam();
    storeBill();
    ASSERT_TRUE(a->runTool(QStringLiteral("bbEdit")));
    c.aEdits(*a);
    // Cases that change only the header leave no line open, and there is nothing to post. Where a
    // line is open, posting it puts the edit into the snapshot taken below and lets locate move
    // away from it.
    if (a->AdoItem.state() != db::DatasetState::Browse)
        a->AdoItem.post();
    // What A's window holds when it presses 保存.
    const QString aMemo = a->AdoMaster.asString(QStringLiteral("Memo"));
    ASSERT_TRUE(a->AdoItem.locate(QStringLiteral("DetailNO"), 1));
    const LineState aLine = lineOf(a->AdoItem);

    {
        // The block closes B's window before A saves. Within it the window b is destroyed first,
        // then its prompter, then the workstation whose data module it uses.
        testsupport::Workstation w(mdb, 1);
        testsupport::ScriptedPrompter bPrompter;
        w.dm.prompter = &bPrompter;
        SizedBillForm b(w.dm);
        b.open();
        ASSERT_TRUE(b.AdoMaster.locate(QStringLiteral("ListNO"), listNO));
        c.bActs(b, bPrompter);
        // Shows that B's questions were really asked. Otherwise an audit or a deletion that never
        // got as far as its question could go unnoticed here.
        EXPECT_EQ(bPrompter.pending(), 0) << c.name;
    }

    if (c.refusal.isEmpty()) {
        ASSERT_TRUE(a->runTool(QStringLiteral("bbSave")));
        EXPECT_TRUE(prompter.messages().isEmpty()) << c.name;
        EXPECT_FALSE(a->editing()) << c.name;
    } else {
        prompter.expectMessage(c.refusal);
        // The tool's result is not looked at. The refusal is proved by the single message, by the
        // window still being in editing and by the stored bill.
        a->runTool(QStringLiteral("bbSave"));
        ASSERT_EQ(prompter.messages().size(), 1) << c.name;
        EXPECT_EQ(prompter.messages().front().text, c.refusal) << c.name;
        // A is still in editing with every edit it made.
        EXPECT_TRUE(a->editing()) << c.name;
        EXPECT_EQ(a->AdoMaster.asString(QStringLiteral("Memo")), aMemo) << c.name;
        ASSERT_TRUE(a->AdoItem.locate(QStringLiteral("DetailNO"), 1));
        EXPECT_EQ(lineOf(a->AdoItem), aLine) << c.name;
        // The edits must also still be waiting to be written, not just be visible: a refused save
        // that had marked them as done would lose them at the next one.
        EXPECT_TRUE(a->AdoItem.hasPendingUpdates() || a->AdoMaster.hasPendingUpdates()) << c.name;
    }
    c.stored(*this);
}

INSTANTIATE_TEST_SUITE_P(
    Bills, TwoEditorsCases,
    ::testing::Values(
        EditorsCase{ "same_header_field",
                     [](SizedBillForm& f) { f.AdoMaster.setValue(QStringLiteral("Memo"), QStringLiteral("甲改")); },
                     [](SizedBillForm& b, testsupport::ScriptedPrompter&) {
                         // Both change the memo from 原, so A's save finds 乙改 where it had read 原,
                         // and B's text has to survive.
                         bSaves(b, [](SizedBillForm& f) { f.AdoMaster.setValue(QStringLiteral("Memo"), QStringLiteral("乙改")); });
                     },
                     kChanged,
                     [](TwoEditors& t) { EXPECT_EQ(t.storedMaster(QStringLiteral("Memo")).toString(), QStringLiteral("乙改")); } },
        // The sizes of one line against its total: A 36 = 5 (13 pairs), B
        // 37 = 7 (15 pairs). A merge would store 13 pairs over sizes of 19.
        EditorsCase{ "sizes_and_total_of_one_line",
                     [](SizedBillForm& f) {
                         editLine(f, 1);
                         setLine(f.AdoItem, { 5, 3, 5, 13 });
                     },
                     [](SizedBillForm& b, testsupport::ScriptedPrompter&) {
                         bSaves(b, [](SizedBillForm& f) {
                             editLine(f, 1);
                             // B changes 37 from 3 to 7 and A changes 36 from 2 to 5, so no size
                             // is changed by both. They meet in the total: each read 10, and B has
                             // stored 2 + 7 + 5 = 14.
                             setLine(f.AdoItem, { 2, 7, 5, 14 });
                             f.AdoItem.post();
                         });
                     },
                     kChanged,
                     [](TwoEditors& t) { EXPECT_EQ(t.storedLine(1), (LineState{ 2, 7, 5, 14 })); } },
        // Changes that do not meet are both kept: A's memo, B's line; A's
        // line and B's header.
        EditorsCase{ "header_and_line_apart",
                     [](SizedBillForm& f) { f.AdoMaster.setValue(QStringLiteral("Memo"), QStringLiteral("甲改")); },
                     [](SizedBillForm& b, testsupport::ScriptedPrompter&) {
                         bSaves(b, [](SizedBillForm& f) {
                             editLine(f, 2);
                             setLine(f.AdoItem, { 1, 1, 2, 4 });
                             f.AdoItem.post();
                         });
                     },
                     QString(),
                     [](TwoEditors& t) {
                         EXPECT_EQ(t.storedMaster(QStringLiteral("Memo")).toString(), QStringLiteral("甲改"));
                         EXPECT_EQ(t.storedLine(2), (LineState{ 1, 1, 2, 4 }));
                     } },
        EditorsCase{ "two_lines_apart",
                     [](SizedBillForm& f) {
                         editLine(f, 1);
                         setLine(f.AdoItem, { 5, 3, 5, 13 });
                     },
                     [](SizedBillForm& b, testsupport::ScriptedPrompter&) {
                         bSaves(b, [](SizedBillForm& f) {
                             f.AdoMaster.setValue(QStringLiteral("Customer"), QStringLiteral("乙"));
                             editLine(f, 2);
                             setLine(f.AdoItem, { 0, 1, 1, 2 });
                             f.AdoItem.post();
                         });
                     },
                     QString(),
                     [](TwoEditors& t) {
                         EXPECT_EQ(t.storedLine(1), (LineState{ 5, 3, 5, 13 }));
                         EXPECT_EQ(t.storedLine(2), (LineState{ 0, 1, 1, 2 }));
                         EXPECT_EQ(t.storedMaster(QStringLiteral("Customer")).toString(), QStringLiteral("乙"));
                     } },
        EditorsCase{ "line_deleted_by_the_other",
                     [](SizedBillForm& f) {
                         editLine(f, 1);
                         setLine(f.AdoItem, { 5, 3, 5, 13 });
                     },
                     [](SizedBillForm& b, testsupport::ScriptedPrompter&) {
                         bSaves(b, [](SizedBillForm& f) {
                             ASSERT_TRUE(f.AdoItem.locate(QStringLiteral("DetailNO"), 1));
                             f.runTool(QStringLiteral("bbDel"));
                         });
                     },
                     kChanged,
                     [](TwoEditors& t) {
                         EXPECT_EQ(t.conn().scalar(QStringLiteral("SELECT COUNT(*) FROM TestBill_Item")).toInt(), 1);
                     } },
        // A line A deletes that B has just given other quantities stays.
        EditorsCase{ "line_deleted_after_the_other_changed_it",
                     [](SizedBillForm& f) {
                         f.AdoMaster.setValue(QStringLiteral("Memo"), QStringLiteral("甲改"));
                         ASSERT_TRUE(f.AdoItem.locate(QStringLiteral("DetailNO"), 2));
                         f.runTool(QStringLiteral("bbDel"));
                     },
                     [](SizedBillForm& b, testsupport::ScriptedPrompter&) {
                         bSaves(b, [](SizedBillForm& f) {
                             editLine(f, 2);
                             setLine(f.AdoItem, { 1, 1, 2, 4 });
                             f.AdoItem.post();
                         });
                     },
                     kChanged,
                     [](TwoEditors& t) {
                         EXPECT_EQ(t.storedLine(2), (LineState{ 1, 1, 2, 4 }));
                         EXPECT_EQ(t.storedMaster(QStringLiteral("Memo")).toString(), QStringLiteral("原"));
                     } },
        EditorsCase{ "audited_by_the_other",
                     [](SizedBillForm& f) {
                         editLine(f, 1);
                         setLine(f.AdoItem, { 2, 3, 4, 9 });
                     },
                     [](SizedBillForm& b, testsupport::ScriptedPrompter& p) {
                         // Auditing asks first, and the scripted Ok lets it go on. B needs no
                         // bbEdit for it.
                         p.expectMessage(QStringLiteral("真的要审核"), core::Ok);
                         ASSERT_TRUE(b.runTool(QStringLiteral("bbCheckup")));
                     },
                     kAudited,
                     [](TwoEditors& t) {
                         EXPECT_EQ(t.storedMaster(QStringLiteral("State")).toInt(), 1);
                         // A's 2/3/4 with total 9 must not reach the audited bill, so the line
                         // still has its first sizes and total 10.
                         EXPECT_EQ(t.storedLine(1), (LineState{ 2, 3, 5, 10 }));
                     } },
        // Kept as it was: a bill deleted meanwhile is not written again.
        EditorsCase{ "deleted_by_the_other",
                     [](SizedBillForm& f) {
                         f.AdoMaster.setValue(QStringLiteral("Memo"), QStringLiteral("甲改"));
                         // A new line has no earlier stored row that could have changed, so
                         // comparing rows would not stop it. The zero count of lines below shows
                         // that it is not left behind without its bill.
                         ASSERT_TRUE(f.runTool(QStringLiteral("bbAdd")));
                         f.AdoItem.setValue(QStringLiteral("DetailNO"), 3);
                         setLine(f.AdoItem, { 1, 0, 0, 1 });
                     },
                     [](SizedBillForm& b, testsupport::ScriptedPrompter& p) {
                         p.expectMessage(QStringLiteral("真的要删除"), core::Yes);
                         b.runTool(QStringLiteral("bbAlldel"));
                     },
                     kDeleted,
                     [](TwoEditors& t) {
                         EXPECT_EQ(t.conn().scalar(QStringLiteral("SELECT COUNT(*) FROM TestBill_Master")).toInt(), 0);
                         EXPECT_EQ(t.conn().scalar(QStringLiteral("SELECT COUNT(*) FROM TestBill_Item")).toInt(), 0);
                     } }),
    [](const auto& info) { return std::string(info.param.name); });

// After the refusal the user does as told: 取消, 刷新, the edit again; the
// save then goes through over B's save.
TEST_F(TwoEditors, AfterRefreshTheEditIsSavedOverTheOthersSave)
{
    // Uses the same conflict as sizes_and_total_of_one_line, then follows A through to a save that
    // succeeds.
    storeBill();
    ASSERT_TRUE(a->runTool(QStringLiteral("bbEdit")));
    editLine(*a, 1);
    setLine(a->AdoItem, { 5, 3, 5, 13 });
    a->AdoItem.post();
    {
        testsupport::Workstation w(mdb, 1);
        SizedBillForm b(w.dm);
        b.open();
        ASSERT_TRUE(b.AdoMaster.locate(QStringLiteral("ListNO"), listNO));
        bSaves(b, [](SizedBillForm& f) {
            editLine(f, 1);
            setLine(f.AdoItem, { 2, 7, 5, 14 });
            f.AdoItem.post();
        });
    }
    prompter.expectMessage(kChanged);
    a->runTool(QStringLiteral("bbSave"));
    ASSERT_TRUE(a->editing());
    // The order matters: cancelling drops A's edits and leaves editing, the refresh reads what B
    // stored, and the bill is located again because the refresh may have moved the current row.
    ASSERT_TRUE(a->runTool(QStringLiteral("bbCancel")));
    ASSERT_TRUE(a->runTool(QStringLiteral("bbRefresh")));
    ASSERT_TRUE(a->AdoMaster.locate(QStringLiteral("ListNO"), listNO));
    ASSERT_TRUE(a->runTool(QStringLiteral("bbEdit")));
    editLine(*a, 1);
    // A must see B's line before editing it again, since these values are what the next save is
    // held against.
    EXPECT_EQ(lineOf(a->AdoItem), (LineState{ 2, 7, 5, 14 }));
    // Keeps both changes, 36 = 5 from A and 37 = 7 from B, with the total worked out anew: 5 + 7 +
    // 5 = 17.
    setLine(a->AdoItem, { 5, 7, 5, 17 });
    a->AdoItem.post();
    ASSERT_TRUE(a->runTool(QStringLiteral("bbSave")));
    EXPECT_FALSE(a->editing());
    EXPECT_EQ(storedLine(1), (LineState{ 5, 7, 5, 17 }));
}

// A time stored in another form (with "T", or a bare date) is the same time
// to the save: the window changes it. One another workstation changed since
// it was read is still not written over.
TEST_F(TwoEditors, AStoredTimeInAnyFormIsChangedButNotOverAnotherWorkstationsChange)
{
    struct Case {
        const char* stored;
        const char* meanwhile;   // what B stores after A read the bill; null: nothing
    };
    const QDateTime typed(QDate(2024, 3, 21), QTime(0, 0));
    // Tests for a whole day, from midnight up to but not including the next midnight, so the check
    // does not depend on the form in which the time is stored. The bill number is needed because
    // bills of earlier rounds stay in the table.
    auto storedOn = [this](const QDate& day) {
        return conn().scalar(QStringLiteral("SELECT COUNT(*) FROM TestBill_Master WHERE ListNO = :l AND Bill_Date >= :a AND Bill_Date < :b"),
                             { { QStringLiteral("l"), listNO }, { QStringLiteral("a"), QDateTime(day, QTime(0, 0)) },
                               { QStringLiteral("b"), QDateTime(day.addDays(1), QTime(0, 0)) } })
                   .toInt()
            == 1;
    };
    // In the first two rounds nobody interferes, and the 20th becomes the typed 21st. In the third
    // B stores the 22nd meanwhile, so A is refused and the 22nd stays.
    for (const Case& k : { Case{ "2024-03-20T10:45:00", nullptr }, Case{ "2024-03-20", nullptr },
                           Case{ "2024-03-20T10:45:00", "2024-03-22T08:00:00" } }) {
        SCOPED_TRACE(k.stored);
        storeBill();
        // The date is put into the SQL as text so that it is stored in exactly this form.
        conn().exec(QStringLiteral("UPDATE TestBill_Master SET Bill_Date = '%1' WHERE ListNO = :l").arg(QLatin1String(k.stored)),
                    { { QStringLiteral("l"), listNO } });
        // The window still holds the date from its own save. The refresh makes it read the text
        // just stored, which is then the value its next save compares.
        ASSERT_TRUE(a->runTool(QStringLiteral("bbRefresh")));
        ASSERT_TRUE(a->AdoMaster.locate(QStringLiteral("ListNO"), listNO));
        ASSERT_TRUE(a->runTool(QStringLiteral("bbEdit")));
        a->AdoMaster.setValue(QStringLiteral("Bill_Date"), typed);
        if (k.meanwhile) {
            testsupport::Workstation w(mdb, 1);
            // B needs no window here: a plain UPDATE over its own connection is enough to change
            // what A has read.
            w.dm.conn().exec(QStringLiteral("UPDATE TestBill_Master SET Bill_Date = '%1' WHERE ListNO = :l").arg(QLatin1String(k.meanwhile)),
                             { { QStringLiteral("l"), listNO } });
            prompter.expectMessage(kChanged);
        }
        a->runTool(QStringLiteral("bbSave"));
        // Still in editing exactly when B interfered, and back to browsing when the save went
        // through.
        EXPECT_EQ(a->editing(), k.meanwhile != nullptr);
        EXPECT_TRUE(storedOn(k.meanwhile ? QDate(2024, 3, 22) : typed.date()));
    }
}

// Sub-lines are held to what was read like lines and headers.
TEST_F(TwoEditors, ASubLineChangedByTheOtherIsNotOverwritten)
{
    // Goes through the form's opening events in the order create, show, activate, for A's window
    // and B's alike.
    auto open = [](core::TDM& dm) {
        auto f = std::make_unique<SubLineForm>(dm);
        f->FormCreate();
        f->FormShow();
        f->FormActivate();
        return f;
    };
    std::unique_ptr<SubLineForm> fa = open(mdb.dm);
    ASSERT_TRUE(fa->runTool(QStringLiteral("bbAddList")));
    fa->AdoMaster.setValue(QStringLiteral("BillNO"), QStringLiteral("S-1"));
    fa->runTool(QStringLiteral("bbAdd"));
    fa->AdoItem.setValue(QStringLiteral("DetailNO"), 1);
    // Switching the page directs the next bbAdd to the sub-lines in ADODetail; the one before it
    // added a line to AdoItem.
    fa->RzPageControl1Change(1);
    fa->runTool(QStringLiteral("bbAdd"));
    // The test ties the sub-line to its bill and line itself, by ListNO and DetailNO.
    fa->ADODetail.setValue(QStringLiteral("ListNO"), fa->AdoMaster.value(QStringLiteral("ListNO")));
    fa->ADODetail.setValue(QStringLiteral("DetailNO"), 1);
    fa->ADODetail.setValue(QStringLiteral("Material"), QStringLiteral("M-1"));
    // 0.1, 0.2 and 0.3 have no exact binary form. B's save from 0.1 to 0.2 must still go through,
    // so the comparison with the stored value has to recognise an unchanged fraction.
    fa->ADODetail.setValue(QStringLiteral("Qty"), 0.1);
    ASSERT_TRUE(fa->runTool(QStringLiteral("bbSave")));
    const QString number = fa->AdoMaster.asString(QStringLiteral("ListNO"));

    // Puts the bill in editing, turns to the sub-line page and posts the new quantity without
    // saving. The caller decides when to save, which lets A hold 0.3 while B stores 0.2.
    auto editSub = [](SubLineForm& f, double qty) {
        ASSERT_TRUE(f.runTool(QStringLiteral("bbEdit")));
        f.RzPageControl1Change(1);
        ASSERT_EQ(f.ADODetail.recordCount(), 1);
        f.ADODetail.first();
        f.ADODetail.edit();
        f.ADODetail.setValue(QStringLiteral("Qty"), qty);
        f.ADODetail.post();
    };
    editSub(*fa, 0.3);
    {
        testsupport::Workstation w(mdb, 1);
        std::unique_ptr<SubLineForm> fb = open(w.dm);
        ASSERT_TRUE(fb->AdoMaster.locate(QStringLiteral("ListNO"), number));
        editSub(*fb, 0.2);
        ASSERT_TRUE(fb->runTool(QStringLiteral("bbSave")));
    }
    prompter.expectMessage(kChanged);
    fa->runTool(QStringLiteral("bbSave"));
    EXPECT_TRUE(fa->editing());
    // A keeps its own 0.3 in the window while the database keeps B's 0.2. The query needs no
    // condition, as this test stores a single sub-line.
    EXPECT_DOUBLE_EQ(fa->ADODetail.asFloat(QStringLiteral("Qty")), 0.3);
    EXPECT_DOUBLE_EQ(conn().scalar(QStringLiteral("SELECT Qty FROM TestBill_Sub")).toDouble(), 0.2);
}

} // namespace
