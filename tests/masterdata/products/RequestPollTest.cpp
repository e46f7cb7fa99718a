// The answering side of un-audit requests: one pending request of the user
// per tick, the answer written, a closed dialog refusing, nothing while the
// switch is off, and an answer given elsewhere first left standing.
#include "masterdata/MasterFixture.h"
#include "masterdata/Requests.h"

namespace {

class RequestPolls : public mastertest::MasterFixture {
protected:
    // With no name given the request goes to the signed-in user. State, Reply and Checker are not
    // set here, so a new request counts as unanswered, with State null.
    void ask(const QString& billNO, const QString& to = {})
    {
        db.conn().exec(QStringLiteral("INSERT INTO Request (ModuleNO, ListNO, BillNO, DeptName, UserName, Creator, Create_Date, Memo) "
                                      "VALUES (606, 'L', :b, '采购部', :u, '张三', :t, '改鞋带')"),
                       { { QStringLiteral("b"), billNO }, { QStringLiteral("u"), to.isEmpty() ? db.dm.CurrentUserName : to },
                         { QStringLiteral("t"), db.clock.now() } });
    }
    // Takes the first match without a test for none, so the bill must have been stored by ask
    // before.
    QVariantMap row(const QString& billNO)
    {
        return db.conn().rows(QStringLiteral("SELECT State, Reply, Checker FROM Request WHERE BillNO = :b"),
                              { { QStringLiteral("b"), billNO } }).front();
    }
};

TEST_F(RequestPolls, OneRequestPerTickAnsweredAsTheUserChose)
{
    // The same poll ticks before and after the switch is turned on, so the switch has to be read
    // at each tick.
    masterdata::RequestPoll poll(db.dm);
    ask(QStringLiteral("B1"));
    ask(QStringLiteral("B2"));
    ask(QStringLiteral("B3"), QStringLiteral("someone else"));
    EXPECT_FALSE(poll.tick()) << "switch off";

    db.dm.sys.isUseRequest = true;
    QString shown;
    prompter.expectDialog(QStringLiteral("Reply"), [&](core::DialogForm& f) {
        auto& reply = dynamic_cast<masterdata::TfrmReply&>(f);
        shown = reply.Label1 + QLatin1Char('|') + reply.RzMemo1;
        return true;
    });
    EXPECT_TRUE(poll.tick());
    EXPECT_EQ(shown, QStringLiteral("操作员：张三，要反审单号为“B1”的产品BOM表|改鞋带"));
    EXPECT_EQ(mastertest::RowValueInt(row(QStringLiteral("B1")), "Reply"), 1);
    EXPECT_TRUE(mastertest::RowValueIsNull(row(QStringLiteral("B2")), "State")) << "one per tick";

    // The handler's result is the user's answer: true stored Reply 1 for B1, false stores Reply 0
    // here. State becomes 1 as well, so a refused request is not asked again.
    prompter.expectDialog(QStringLiteral("Reply"), [](core::DialogForm&) { return false; });   // closed = 拒绝
    EXPECT_TRUE(poll.tick());
    EXPECT_EQ(mastertest::RowValueInt(row(QStringLiteral("B2")), "Reply"), 0);
    EXPECT_EQ(mastertest::RowValueInt(row(QStringLiteral("B2")), "State"), 1);
    // B3 is still unanswered but addressed to another user, so this tick finds nothing to show.
    EXPECT_FALSE(poll.tick()) << "nothing left for this user";
    EXPECT_EQ(prompter.pending(), 0);
}

TEST_F(RequestPolls, AnAnswerGivenElsewhereFirstStands)
{
    db.dm.sys.isUseRequest = true;
    masterdata::RequestPoll poll(db.dm);
    ask(QStringLiteral("B1"));
    prompter.expectDialog(QStringLiteral("Reply"), [&](core::DialogForm&) {
        // Another workstation of the same user refuses while this dialog is open.
        db.conn().exec(QStringLiteral("UPDATE Request SET State = 1, Reply = 0, Checker = 'other'"));
        EXPECT_FALSE(poll.tick()) << "no second dialog while one is open";
        return true;
    });
    EXPECT_TRUE(poll.tick());
    // The dialog was accepted, which would store 1. The 0 shows that the poll's own write leaves a
    // request alone once its State is set.
    EXPECT_EQ(mastertest::RowValueInt(row(QStringLiteral("B1")), "Reply"), 0);
}

} // namespace
