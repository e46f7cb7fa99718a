// A database that refuses to write (another workstation holds the write
// lock, the database may only be read, the disk is full) is told in Chinese
// naming the cause and what to do, never in the driver's English; the bill
// stays in editing with everything typed, nothing of it is stored, and the
// same save goes through once the cause is gone.

#include "db/Refusal.h"
#include "fixtures/ModuleDb.h"
#include "fixtures/ScriptedPrompter.h"
#include "fixtures/TestBillForm.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <optional>

using testsupport::TestBillForm;

namespace {

const QDateTime kMorning(QDate(2024, 1, 15), QTime(9, 0));

enum class Cause { Busy, ReadOnly, Full };

const char* nameOf(Cause c)
{
    switch (c) {
    case Cause::Busy:
        return "busy";
    case Cause::ReadOnly:
        return "read-only";
    case Cause::Full:
        return "full";
    }
    return "";
}

db::Refusal refusalOf(Cause c)
{
    switch (c) {
    case Cause::Busy:
        return db::Refusal::Busy;
    case Cause::ReadOnly:
        return db::Refusal::ReadOnly;
    case Cause::Full:
        return db::Refusal::Full;
    }
    return db::Refusal::None;
}

// Makes the database refuse the main connection's writes until lift().
//   busy: another workstation is inside its save and holds the write lock
//     (SQLite) or the bill's tables (PostgreSQL); this one is set to wait
//     no time for it (busy timeout 0, lock_timeout 1 ms);
//   read-only: the session may only read (SQLite query_only,
//     PostgreSQL default_transaction_read_only);
//   full: SQLite only, the file may not grow beyond its pages (the
//     connection's max_page_count at the current size), and the pages the
//     bill's lines go to are filled until a line finds no room.
class Refusing {
public:
    Refusing(testsupport::ModuleDb& mdb, Cause cause) : m_c(mdb.conn()), m_cause(cause)
    {
        const bool pg = m_c.dialect().isPostgres();
        switch (cause) {
        case Cause::Busy:
            m_other = mdb.tdb.openAnother();
            m_hold.emplace(*m_other);
            if (pg) {
                m_other->exec(QStringLiteral("LOCK TABLE TestBill_Master, TestBill_Item, UntappedListNO, SysSeting IN EXCLUSIVE MODE"));
                m_c.exec(QStringLiteral("SET lock_timeout = '1ms'"));
            } else {
                m_c.exec(QStringLiteral("PRAGMA busy_timeout = 0"));
            }
            break;
        case Cause::ReadOnly:
            m_c.exec(pg ? QStringLiteral("SET default_transaction_read_only = on") : QStringLiteral("PRAGMA query_only = 1"));
            break;
        case Cause::Full:
            m_c.exec(QStringLiteral("PRAGMA max_page_count = 1"));   // never below the pages in use
            for (int n = 1; n < 100000; ++n) {
                try {
                    m_c.exec(QStringLiteral("INSERT INTO TestBill_Item (ListNO, DetailNO) VALUES ('F', :n)"), { { QStringLiteral("n"), n } });
                } catch (const db::DbError& e) {
                    EXPECT_EQ(e.message(), db::refusalText(db::Refusal::Full));
                    break;
                }
            }
            break;
        }
    }
    ~Refusing() { lift(); }

    void lift()
    {
        if (m_lifted)
            return;
        m_lifted = true;
        const bool pg = m_c.dialect().isPostgres();
        switch (m_cause) {
        case Cause::Busy:
            m_hold.reset();
            m_c.exec(pg ? QStringLiteral("RESET lock_timeout") : QStringLiteral("PRAGMA busy_timeout = 10000"));
            break;
        case Cause::ReadOnly:
            m_c.exec(pg ? QStringLiteral("SET default_transaction_read_only = off") : QStringLiteral("PRAGMA query_only = 0"));
            break;
        case Cause::Full:
            m_c.exec(QStringLiteral("PRAGMA max_page_count = 2147483646"));
            break;
        }
    }

private:
    db::Connection& m_c;
    Cause m_cause;
    std::unique_ptr<db::Connection> m_other;
    std::optional<db::Transaction> m_hold;
    bool m_lifted = false;
};

int stored(db::Connection& c, const char* table, const QString& listNO)
{
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ListNO = :l").arg(QLatin1String(table)),
                    { { QStringLiteral("l"), listNO } })
        .toInt();
}

struct BillSetup {
    testsupport::ModuleDb mdb{ false };
    testsupport::ScriptedPrompter prompter;
    BillSetup()
    {
        testsupport::installTestBillTables(mdb.conn());
        testsupport::grantModuleRights(mdb.conn(), mdb.dm.CurrentUserId, TestBillForm::ModuleNo, QStringLiteral("1111111111"));
        mdb.dm.prompter = &prompter;
        mdb.clock.set(kMorning);
    }
};

// 新建 with customer 甲, the memo and one line of 7 of G-01; not saved.
void typeBill(TestBillForm& form, const QString& memo)
{
    ASSERT_TRUE(form.runTool(QStringLiteral("bbAddList")));
    form.AdoMaster.setValue(QStringLiteral("Customer"), QStringLiteral("甲"));
    form.AdoMaster.setValue(QStringLiteral("Memo"), memo);
    ASSERT_TRUE(form.runTool(QStringLiteral("bbAdd")));
    form.AdoItem.setValue(QStringLiteral("DetailNO"), 1);
    form.AdoItem.setValue(QStringLiteral("GoodsNO"), QStringLiteral("G-01"));
    form.AdoItem.setValue(QStringLiteral("Qty"), 7);
}

class SaveRefused : public ::testing::TestWithParam<Cause> {};

TEST_P(SaveRefused, TheCauseIsToldAndTheBillStaysInEditingWithItsEdits)
{
    const Cause cause = GetParam();
    BillSetup s;
    db::Connection& c = s.mdb.conn();
    if (cause == Cause::Full && c.dialect().isPostgres())
        GTEST_SKIP() << "a PostgreSQL server's full disk cannot be made by a test; its SQLSTATE is translated "
                        "as SQLite's full file is (core_translate_tests)";

    TestBillForm form(s.mdb.dm);
    form.open();
    typeBill(form, QStringLiteral("加急"));
    const QString listNO = form.AdoMaster.asString(QStringLiteral("ListNO"));
    ASSERT_FALSE(listNO.isEmpty());

    const QString said = db::refusalText(refusalOf(cause));
    {
        Refusing refusing(s.mdb, cause);
        const int linesBefore = c.scalar(QStringLiteral("SELECT COUNT(*) FROM TestBill_Item")).toInt();
        s.prompter.expectMessage(said);
        EXPECT_TRUE(form.runTool(QStringLiteral("bbSave")));
        ASSERT_EQ(s.prompter.messages().size(), 1);
        const QString shown = s.prompter.messages().first().text;
        // Chinese words first; PostgreSQL's own reason may follow them.
        const QString words = shown.section(QStringLiteral("服务器的原因："), 0, 0);
        EXPECT_FALSE(words.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << shown.toStdString();
        EXPECT_EQ(shown.contains(QStringLiteral("服务器的原因：")), c.dialect().isPostgres()) << shown.toStdString();

        EXPECT_TRUE(form.editing());
        EXPECT_EQ(form.AdoMaster.asString(QStringLiteral("Customer")), QStringLiteral("甲"));
        EXPECT_EQ(form.AdoMaster.asString(QStringLiteral("Memo")), QStringLiteral("加急"));
        ASSERT_EQ(form.AdoItem.recordCount(), 1);
        EXPECT_EQ(form.AdoItem.asString(QStringLiteral("GoodsNO")), QStringLiteral("G-01"));
        EXPECT_DOUBLE_EQ(form.AdoItem.asFloat(QStringLiteral("Qty")), 7.0);
        EXPECT_EQ(stored(c, "TestBill_Master", listNO), 0);
        EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM TestBill_Item")).toInt(), linesBefore);
    }

    // The cause gone, the same save stores what was typed.
    EXPECT_TRUE(form.runTool(QStringLiteral("bbSave")));
    EXPECT_EQ(s.prompter.messages().size(), 1);
    EXPECT_FALSE(form.editing());
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT Customer FROM TestBill_Master WHERE ListNO = :l"), { { QStringLiteral("l"), listNO } }).toString(),
              QStringLiteral("甲"));
    EXPECT_DOUBLE_EQ(c.scalar(QStringLiteral("SELECT Qty FROM TestBill_Item WHERE ListNO = :l"), { { QStringLiteral("l"), listNO } }).toDouble(),
                     7.0);
}

INSTANTIATE_TEST_SUITE_P(Causes, SaveRefused, ::testing::Values(Cause::Busy, Cause::ReadOnly, Cause::Full),
                         [](const ::testing::TestParamInfo<Cause>& i) {
                             return i.param == Cause::Busy ? "Busy" : i.param == Cause::ReadOnly ? "ReadOnly" : "Full";
                         });

// A save behind another workstation's uncommitted change of the same bill
// (PostgreSQL: a row lock on its header; SQLite: the write lock) waits no
// longer than its connection's bound - a site's is 10 s, this test's
// connection is given 50 ms - and is then refused as busy in Chinese:
// nothing written, the edits kept; the next 保存 goes through once the
// other workstation has ended.
TEST(SaveBehindALock, WaitsNoLongerThanTheConnectionsBoundAndIsRefusedAsBusy)
{
    BillSetup s;
    const bool pg = s.mdb.conn().dialect().isPostgres();
    EXPECT_EQ(s.mdb.conn().scalar(pg ? QStringLiteral("SELECT current_setting('lock_timeout')") : QStringLiteral("PRAGMA busy_timeout")).toString(),
              pg ? QStringLiteral("10s") : QStringLiteral("10000"));
    db::ConnectionParams p = s.mdb.tdb.params();
    p.lockWaitMs = 50;
    std::unique_ptr<db::Connection> shortWait = db::Connection::open(p);
    // Without a bound the save would wait for ever: past this one it fails
    // with another cause, so the test fails instead of hanging.
    if (pg)
        shortWait->exec(QStringLiteral("SET statement_timeout = '5s'"));
    s.mdb.dm.ADOConnection1 = shortWait.get();
    QString listNO;
    {
        TestBillForm form(s.mdb.dm);
        form.open();
        typeBill(form, QStringLiteral("原样"));
        ASSERT_TRUE(form.runTool(QStringLiteral("bbSave")));
        ASSERT_FALSE(form.editing());
        listNO = form.AdoMaster.asString(QStringLiteral("ListNO"));

        ASSERT_TRUE(form.runTool(QStringLiteral("bbEdit")));
        form.AdoMaster.setValue(QStringLiteral("Memo"), QStringLiteral("加急"));
        form.AdoItem.first();
        form.AdoItem.setValue(QStringLiteral("Qty"), 9);
        form.AdoItem.post();

        const db::Params bill{ { QStringLiteral("l"), listNO } };
        {
            std::unique_ptr<db::Connection> other = s.mdb.tdb.openAnother();
            db::Transaction hold(*other);
            other->exec(pg ? QStringLiteral("SELECT ListNO FROM TestBill_Master WHERE ListNO = :l FOR UPDATE")
                           : QStringLiteral("UPDATE TestBill_Master SET Memo = Memo WHERE ListNO = :l"),
                        bill);
            s.prompter.expectMessage(db::refusalText(db::Refusal::Busy).section(QStringLiteral("\r\n"), 0, 0));
            EXPECT_TRUE(form.runTool(QStringLiteral("bbSave")));
            ASSERT_EQ(s.prompter.messages().size(), 1);
            const QString words = s.prompter.messages().first().text.section(QStringLiteral("服务器的原因："), 0, 0);
            EXPECT_FALSE(words.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << words.toStdString();
            EXPECT_TRUE(form.editing());
            EXPECT_EQ(form.AdoMaster.asString(QStringLiteral("Memo")), QStringLiteral("加急"));
            form.AdoItem.first();
            EXPECT_DOUBLE_EQ(form.AdoItem.asFloat(QStringLiteral("Qty")), 9.0);
            EXPECT_EQ(other->scalar(QStringLiteral("SELECT Memo FROM TestBill_Master WHERE ListNO = :l"), bill).toString(),
                      QStringLiteral("原样"));
            EXPECT_DOUBLE_EQ(other->scalar(QStringLiteral("SELECT Qty FROM TestBill_Item WHERE ListNO = :l"), bill).toDouble(), 7.0);
        }

        EXPECT_TRUE(form.runTool(QStringLiteral("bbSave")));
        EXPECT_EQ(s.prompter.messages().size(), 1);
        EXPECT_FALSE(form.editing());
    }
    s.mdb.dm.ADOConnection1 = &s.mdb.conn();
    const db::Params bill{ { QStringLiteral("l"), listNO } };
    EXPECT_EQ(s.mdb.conn().scalar(QStringLiteral("SELECT Memo FROM TestBill_Master WHERE ListNO = :l"), bill).toString(),
              QStringLiteral("加急"));
    EXPECT_DOUBLE_EQ(s.mdb.conn().scalar(QStringLiteral("SELECT Qty FROM TestBill_Item WHERE ListNO = :l"), bill).toDouble(), 9.0);
}

// 新建 takes the bill's key from the database: while another workstation
// saves, or on a database that may only be read (on SQLite a file opened
// read-only), it is refused with the cause and no bill is begun.
TEST(NewBillRefused, TheCauseIsToldAndNoBillIsBegun)
{
    for (const Cause cause : { Cause::Busy, Cause::ReadOnly }) {
        SCOPED_TRACE(nameOf(cause));
        BillSetup s;
        std::unique_ptr<db::Connection> readOnly;
        std::optional<Refusing> refusing;
        if (cause == Cause::ReadOnly) {
            db::ConnectionParams p = s.mdb.tdb.params();
            if (p.backend == db::Backend::SQLite)
                p.options = QStringLiteral("QSQLITE_OPEN_READONLY");
            readOnly = db::Connection::open(p);
            if (p.backend == db::Backend::PostgreSQL)
                readOnly->exec(QStringLiteral("SET default_transaction_read_only = on"));
            s.mdb.dm.ADOConnection1 = readOnly.get();
        } else {
            refusing.emplace(s.mdb, cause);
        }
        {
            TestBillForm form(s.mdb.dm);
            form.open();
            s.prompter.expectMessage(db::refusalText(refusalOf(cause)));
            EXPECT_TRUE(form.runTool(QStringLiteral("bbAddList")));
            EXPECT_EQ(s.prompter.messages().size(), 1);
            EXPECT_FALSE(form.editing());
            EXPECT_FALSE(form.inserting());
            EXPECT_TRUE(form.listEnabled()) << "the list stays usable after a refused 新建";
        }
        s.mdb.dm.ADOConnection1 = &s.mdb.conn();
        if (refusing)
            refusing->lift();
        TestBillForm form(s.mdb.dm);
        form.open();
        EXPECT_TRUE(form.runTool(QStringLiteral("bbAddList")));
        EXPECT_TRUE(form.inserting());
        EXPECT_EQ(s.prompter.messages().size(), 1);
    }
}

} // namespace
