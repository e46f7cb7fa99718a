// Two workstations that both pressed 新建 save the same bill number at the
// same moment: the second waits for the first. Left as the program proposed
// it, the second bill takes the next free number and the clerk is told; a
// number both typed by hand is refused with the uniqueness message and the
// bill keeps its edits. Workstation B runs on a thread of its own (a
// connection belongs to the thread that opened it) and presses 保存 while A
// is inside its save transaction.

#include "fixtures/ModuleDb.h"
#include "fixtures/ScriptedPrompter.h"
#include "fixtures/TestBillForm.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

using testsupport::TestBillForm;

namespace {

const QDateTime kMorning(QDate(2024, 1, 15), QTime(9, 0));

// A's window, with a hook run inside its save transaction, after its rows
// were written and before the commit.
class HookedBillForm : public TestBillForm {
public:
    using TestBillForm::TestBillForm;
    std::function<void()> insideSave;

protected:
    void writeBill() override
    {
        TestBillForm::writeBill();
        if (insideSave)
            insideSave();
    }
};

void typeBill(TestBillForm& form, const QString& customer, const char* goods)
{
    ASSERT_TRUE(form.runTool(QStringLiteral("bbAddList")));
    form.AdoMaster.setValue(QStringLiteral("Customer"), customer);
    ASSERT_TRUE(form.runTool(QStringLiteral("bbAdd")));
    form.AdoItem.setValue(QStringLiteral("DetailNO"), 1);
    form.AdoItem.setValue(QStringLiteral("GoodsNO"), QLatin1String(goods));
    form.AdoItem.setValue(QStringLiteral("Qty"), 4);
}

struct Typed {
    QString billNO;
    QString listNO;
    qint64 backendPid = 0;   // PostgreSQL: B's session, to see it wait
};

struct Outcome {
    QStringList messages;
    bool editing = false;
    int lines = 0;
    QString billNO;   // in B's header after its save
};

// Workstation B, from its first connection to its save.
class SecondWorkstation {
public:
    // byHand: the number B types over the one proposed; empty: B leaves it.
    // expected: a part of the one message B's save shows.
    SecondWorkstation(const testsupport::TestDatabase& tdb, const QString& byHand, const QString& expected)
        : m_byHand(byHand), m_expected(expected), m_thread([this, &tdb] { run(tdb); })
    {
    }
    ~SecondWorkstation()
    {
        if (m_thread.joinable()) {
            pressSave();
            m_thread.join();
        }
    }
    Typed typed() { return m_typed.get_future().get(); }
    void pressSave()
    {
        if (!m_pressed) {
            m_pressed = true;
            m_go.set_value();
        }
    }
    std::future<Outcome>& done() { return m_doneFuture; }

private:
    void run(const testsupport::TestDatabase& tdb)
    {
        auto conn = tdb.openAnother();
        core::FixedClock clock(kMorning);
        testsupport::ScriptedPrompter prompter;
        core::TDM dm;
        dm.ADOConnection1 = conn.get();
        dm.clock = &clock;
        dm.prompter = &prompter;
        dm.AppPath = tdb.dir() + QLatin1Char('/');
        dm.CurrentUserId = QStringLiteral("u1");
        dm.CurrentUserName = QStringLiteral("李四");
        Outcome out;
        {
            TestBillForm form(dm);
            form.open();
            typeBill(form, QStringLiteral("乙"), "G-02");
            if (!m_byHand.isEmpty())
                form.AdoMaster.setValue(QStringLiteral("BillNO"), m_byHand);
            Typed t{ form.AdoMaster.asString(QStringLiteral("BillNO")), form.AdoMaster.asString(QStringLiteral("ListNO")) };
            if (conn->dialect().isPostgres())
                t.backendPid = conn->scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
            m_typed.set_value(t);
            m_go.get_future().wait();
            prompter.expectMessage(m_expected);
            form.runTool(QStringLiteral("bbSave"));
            out.messages = prompter.messageTexts();
            out.editing = form.editing();
            out.lines = form.AdoItem.recordCount();
            out.billNO = form.AdoMaster.asString(QStringLiteral("BillNO"));
        }
        dm.ADOConnection1 = nullptr;
        m_done.set_value(out);
    }

    QString m_byHand, m_expected;
    std::promise<Typed> m_typed;
    std::promise<void> m_go;
    bool m_pressed = false;
    std::promise<Outcome> m_done;
    std::future<Outcome> m_doneFuture = m_done.get_future();
    std::thread m_thread;
};

// Returns once B has finished its save or is seen waiting for a lock. On
// SQLite a waiting BEGIN cannot be seen from outside: B is given a moment.
void awaitFinishedOrWaiting(SecondWorkstation& b, db::Connection* watcher, qint64 pid)
{
    using namespace std::chrono_literals;
    const auto until = std::chrono::steady_clock::now() + (watcher ? 30s : 1500ms);
    while (std::chrono::steady_clock::now() < until) {
        if (b.done().wait_for(20ms) == std::future_status::ready)
            return;
        if (watcher
            && watcher->scalar(QStringLiteral("SELECT COUNT(*) FROM pg_locks WHERE pid = :p AND NOT granted"),
                               { { QStringLiteral("p"), pid } })
                       .toInt()
                > 0)
            return;
    }
}

TEST(SaveRace, TwoWorkstationsSavingTheSameNewNumberAtOnceSaveItOnce)
{
    const struct Case {
        const char* name;
        QString byHand;   // typed over the proposal on both workstations
        QString expected;
        QString bNumber;  // B's bill after its save; empty: not saved
    } cases[] = {
        { "the number the program proposed, left as it was", {},
          QStringLiteral("单据编号“TB240115-001”已被其他单据使用，本单已改用下一个编号“TB240115-002”保存。"),
          QStringLiteral("TB240115-002") },
        { "a number typed by hand", QStringLiteral("TB240115-007"),
          QStringLiteral("单据编号必须唯一，不能重复使用编号 \"TB240115-007\" 。\n请修改后再进行保存操作。"), {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ModuleDb mdb(false);
        testsupport::installTestBillTables(mdb.conn());
        testsupport::grantModuleRights(mdb.conn(), mdb.dm.CurrentUserId, TestBillForm::ModuleNo, QStringLiteral("1111111111"));
        testsupport::ScriptedPrompter prompter;
        mdb.dm.prompter = &prompter;
        mdb.clock.set(kMorning);
        std::unique_ptr<db::Connection> watcher;
        if (mdb.conn().dialect().isPostgres())
            watcher = mdb.tdb.openAnother();

        SecondWorkstation b(mdb.tdb, c.byHand, c.expected);
        const Typed theirs = b.typed();
        HookedBillForm form(mdb.dm);
        form.open();
        typeBill(form, QStringLiteral("甲"), "G-01");
        ASSERT_EQ(form.AdoMaster.asString(QStringLiteral("BillNO")), QStringLiteral("TB240115-001"));
        if (!c.byHand.isEmpty())
            form.AdoMaster.setValue(QStringLiteral("BillNO"), c.byHand);
        const QString number = form.AdoMaster.asString(QStringLiteral("BillNO"));
        ASSERT_EQ(theirs.billNO, number);   // both hold the same number

        form.insideSave = [&] {
            b.pressSave();
            awaitFinishedOrWaiting(b, watcher.get(), theirs.backendPid);
        };
        EXPECT_TRUE(form.runTool(QStringLiteral("bbSave")));
        EXPECT_TRUE(prompter.messages().isEmpty());
        EXPECT_FALSE(form.editing());
        const Outcome out = b.done().get();

        auto count = [&](const QString& sql, const QString& value) {
            return mdb.conn().scalar(sql, { { QStringLiteral("v"), value } }).toInt();
        };
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TestBill_Master WHERE BillNO = :v"), number), 1);
        EXPECT_EQ(out.messages, QStringList{ c.expected });
        if (c.bNumber.isEmpty()) {
            // B was told why, in the window's words, and still holds its bill.
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TestBill_Master WHERE ListNO = :v"), theirs.listNO), 0);
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TestBill_Item WHERE ListNO = :v"), theirs.listNO), 0);
            EXPECT_TRUE(out.editing);
            EXPECT_EQ(out.billNO, number);
        } else {
            // B's bill stored whole under the next number, which its window shows.
            EXPECT_EQ(mdb.conn().scalar(QStringLiteral("SELECT BillNO FROM TestBill_Master WHERE ListNO = :v"),
                                        { { QStringLiteral("v"), theirs.listNO } }).toString(),
                      c.bNumber);
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TestBill_Item WHERE ListNO = :v"), theirs.listNO), 1);
            EXPECT_FALSE(out.editing);
            EXPECT_EQ(out.billNO, c.bNumber);
        }
        EXPECT_EQ(out.lines, 1);
    }
}

} // namespace

namespace {

// A series continued from its newest bill (no date in its numbers): the
// number proposed is saved meanwhile by another workstation, and the thirty
// numbers after it are taken by older bills. The save goes on to the first
// free number, however many are taken, and says which it took.
TEST(SaveRace, AProposedNumberTakenMeanwhileGivesWayToTheFirstFreeOneHoweverFar)
{
    testsupport::ModuleDb mdb(false);
    testsupport::installTestBillTables(mdb.conn());
    testsupport::grantModuleRights(mdb.conn(), mdb.dm.CurrentUserId, TestBillForm::ModuleNo, QStringLiteral("1111111111"));
    testsupport::ScriptedPrompter prompter;
    mdb.dm.prompter = &prompter;
    mdb.clock.set(kMorning);
    db::Connection& c = mdb.conn();
    const auto storeBill = [&](db::Connection& on, const QString& listNO, const QString& number) {
        on.exec(QStringLiteral("INSERT INTO TestBill_Master (ListNO, BillNO, Customer) VALUES (:l, :b, '丙')"),
                { { QStringLiteral("l"), listNO }, { QStringLiteral("b"), number } });
    };
    // Numbers typed into older bills, then the newest bill, TB-0100.
    for (int n = 102; n <= 131; ++n)
        storeBill(c, QStringLiteral("231201%1").arg(n, 3, 10, QLatin1Char('0')), QStringLiteral("TB-%1").arg(n, 4, 10, QLatin1Char('0')));
    storeBill(c, QStringLiteral("231202001"), QStringLiteral("TB-0100"));

    TestBillForm form(mdb.dm);
    form.billDatePattern.clear();
    form.open();
    typeBill(form, QStringLiteral("甲"), "G-01");
    ASSERT_EQ(form.AdoMaster.asString(QStringLiteral("BillNO")), QStringLiteral("TB-0101"));
    const QString listNO = form.AdoMaster.asString(QStringLiteral("ListNO"));

    // Another workstation saves a bill of its own under TB-0101.
    std::unique_ptr<db::Connection> other = mdb.tdb.openAnother();
    storeBill(*other, QStringLiteral("240115900"), QStringLiteral("TB-0101"));

    // TB-0102 ... TB-0131 are taken: TB-0132 is the first free number.
    prompter.expectMessage(QStringLiteral("单据编号“TB-0101”已被其他单据使用，本单已改用下一个编号“TB-0132”保存。"));
    EXPECT_TRUE(form.runTool(QStringLiteral("bbSave")));
    EXPECT_EQ(prompter.pending(), 0);
    EXPECT_FALSE(form.editing());
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT BillNO FROM TestBill_Master WHERE ListNO = :l"), { { QStringLiteral("l"), listNO } }).toString(),
              QStringLiteral("TB-0132"));
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM TestBill_Item WHERE ListNO = :l"), { { QStringLiteral("l"), listNO } }).toInt(), 1);
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM TestBill_Master WHERE BillNO = 'TB-0101'")).toInt(), 1);
}

} // namespace
