// Un-audit requests between two workstations on one database: the asker's
// bill window (张三) and the purchasing user's poll (李四). A bill purchasing
// planned from stays audited until a granted request is spent by exactly one
// un-audit; declining the confirmation keeps the grant. The addressee is
// picked or typed, but must be someone who logs in.

#include "BomFixture.h"

#include "fixtures/WhileAsked.h"
#include "fixtures/Workstations.h"
#include "masterdata/Requests.h"

using masterdata::TfrmBOM;

namespace {

// The fixture runs two sessions over one database connection and clock. The asker uses the
// inherited db.dm with prompter, the answerer its own TDM with a separate prompter. A test calls
// bill() first, because ask() and unaudit() press the toolbar button on the window it opened.
// answer() then runs the other user's poll once, and state() reads the outcome from the table
// instead of from the window. Each helper scripts its expected questions before triggering the
// action that raises them.
class Requests : public bomtest::BomFixture {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, since the inserts below already go through db.
        BomFixture::SetUp();
        // Two users share 采购部 and one belongs to 生产部. For the asker 张三 the offered list is
        // therefore just 李四, and 王五 can be reached by typing his name.
        db.conn().exec(QStringLiteral("INSERT INTO UserInfo (UserId, UserName, DeptName) VALUES "
                                      "('u1', '张三', '采购部'), ('u2', '李四', '采购部'), ('u3', '王五', '生产部')"));
        storeBom(QStringLiteral("S1"), QStringLiteral("B261201-01"), QStringLiteral("A100"));
        // The answerer borrows the connection and the clock of db and owns neither, so TearDown
        // has to let go of them again.
        answerer.ADOConnection1 = &db.conn();
        answerer.clock = &db.clock;
        answerer.prompter = &answers;
        answerer.CurrentUserId = QStringLiteral("u2");
        answerer.CurrentUserName = QStringLiteral("李四");
        answerer.sys.isUseRequest = true;
    }
    void TearDown() override
    {
        // answerer is a member and outlives this call, so its borrowed pointers are cleared before
        // the base class takes the database down.
        answerer.ADOConnection1 = nullptr;
        answerer.clock = nullptr;
        BomFixture::TearDown();
    }
    void plannedByPurchasing()
    {
        // This row is what counts as purchasing having used the bill: it names S1 in BOM_ListNO
        // with isMR set. Tests take the use back by deleting from Make_Item.
        db.conn().exec(QStringLiteral("INSERT INTO Make_Item (ListNO, isMR, BOM_ListNO) VALUES ('P1', 1, 'S1')"));
    }
    TfrmBOM& bill()
    {
        auto& f = openBill<TfrmBOM>();
        // The toolbar acts on the current row, so the window is put on S1 before any tool runs.
        f.AdoMaster.locate(QStringLiteral("ListNO"), QStringLiteral("S1"));
        return f;
    }
    // 1 is audited, 0 is not.
    int state() { return count(QStringLiteral("SELECT State FROM BOM_Master WHERE ListNO = 'S1'")); }
    void unaudit(int answer)
    {
        prompter.expectMessage(QStringLiteral("真的要反审"), answer);
        form->runTool(QStringLiteral("bbReCheckup"));
    }
    void ask()
    {
        // The order is that of the conversation: the notice that purchasing used the bill, the
        // offer to send a request, and after Yes the request dialog.
        prompter.expectMessage(QStringLiteral("采购部已使用过此BOM表，不能反审修改！"))
            .expectMessage(QStringLiteral("是否发出请求"), core::Yes)
            .expectDialog(QStringLiteral("Request"), [](core::DialogForm& d) {
                // Casting to a reference makes a dialog of another type throw std::bad_cast
                // instead of going on with a null pointer.
                auto& r = dynamic_cast<masterdata::TfrmRequest&>(d);
                EXPECT_EQ(r.UserNames, QStringList{ QStringLiteral("李四") }) << "purchasing, without the asker";
                EXPECT_TRUE(r.RzMemo1.contains(QStringLiteral("BOM单号：B261201-01\r\n型号：A100")));
                r.RzComboBox1 = QStringLiteral("李四");
                // Returning the form's own OK result means the request is accepted just when the
                // dialog's checks pass.
                return r.bbOKExecute();
            });
        form->runTool(QStringLiteral("bbReCheckup"));
    }
    void answer(bool grant)
    {
        masterdata::RequestPoll poll(answerer);
        // The value returned from the reply dialog is the decision: true grants the request, false
        // refuses it.
        answers.expectDialog(QStringLiteral("Reply"), [grant](core::DialogForm&) { return grant; });
        EXPECT_TRUE(poll.tick());
    }

    // Declared before answerer, which points at it, so it is destroyed after answerer.
    testsupport::ScriptedPrompter answers;
    core::TDM answerer;
};

TEST_F(Requests, WithoutTheSwitchOrPurchasingsUseTheUnauditIsPlain)
{
    plannedByPurchasing();
    bill();
    unaudit(core::Ok);
    EXPECT_EQ(state(), 0) << "switch off";

    // The bill is audited again directly in the table, so it has to be reopened below for the
    // window to work on the new state.
    db.conn().exec(QStringLiteral("UPDATE BOM_Master SET State = 1"));
    db.conn().exec(QStringLiteral("DELETE FROM Make_Item"));
    // SetUp turns the switch on for the answerer alone; the asker's session needs it set here.
    db.dm.sys.isUseRequest = true;
    bill();
    unaudit(core::Ok);
    EXPECT_EQ(state(), 0) << "purchasing never planned from it";
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Request")), 0);
}

TEST_F(Requests, AGrantLetsExactlyOneUnauditThrough)
{
    db.dm.sys.isUseRequest = true;
    plannedByPurchasing();
    bill();
    ask();
    // Sending the request changes nothing on the bill, which stays audited until the grant is
    // spent.
    EXPECT_EQ(state(), 1);
    const auto rows = db.conn().rows(QStringLiteral("SELECT ModuleNO, BillNO, OpType, DeptName, UserName, Creator FROM Request"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(mastertest::RowValueInt(rows[0], "ModuleNO"), 606);
    EXPECT_EQ(mastertest::RowColumn(rows[0], "OpType").toString(), QStringLiteral("ReCheck"));
    EXPECT_EQ(mastertest::RowColumn(rows[0], "UserName").toString(), QStringLiteral("李四"));
    EXPECT_EQ(mastertest::RowColumn(rows[0], "Creator").toString(), QStringLiteral("张三"));

    answer(true);
    unaudit(core::Cancel);
    EXPECT_EQ(state(), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Request WHERE Used = 1")), 0) << "declining keeps the grant";

    unaudit(core::Ok);
    EXPECT_EQ(state(), 0);
    // State = 1 marks the request as granted and Used = 1 as spent, so a single row carries both
    // after the un-audit.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Request WHERE Used = 1 AND State = 1")), 1);

    // Audited again, the next un-audit needs a new request.
    prompter.expectMessage(QStringLiteral("真的要审核"), core::Ok);
    form->runTool(QStringLiteral("bbCheckup"));
    ASSERT_EQ(state(), 1);
    db.clock.advanceMSecs(6000);
    prompter.expectMessage(QStringLiteral("采购部已使用过此BOM表")).expectMessage(QStringLiteral("是否发出请求"), core::No);
    form->runTool(QStringLiteral("bbReCheckup"));
    EXPECT_EQ(state(), 1);
}

// Purchasing plans from the bill on its own workstation while the un-audit's
// question is open: the un-audit counts that plan and leaves the bill audited.
TEST_F(Requests, APlanSavedWhileTheUnauditQuestionIsOpenKeepsTheBillAudited)
{
    db.dm.sys.isUseRequest = true;
    bill();
    // The callback runs while the confirmation is open. It writes through the second workstation's
    // own connection, so the plan arrives from outside the asker's session.
    testsupport::WhileAsked asking(prompter, QStringLiteral("真的要反审"), [this] {
        testsupport::Workstation purchasing(db, 1);
        purchasing.dm.conn().exec(QStringLiteral("INSERT INTO Make_Item (ListNO, isMR, BOM_ListNO) VALUES ('P1', 1, 'S1')"));
    });
    db.dm.prompter = &asking;
    // The confirmation is answered with Ok and the notice still follows. The use by purchasing is
    // therefore tested after the answer, not just before the question.
    prompter.expectMessage(QStringLiteral("真的要反审"), core::Ok)
        .expectMessage(QStringLiteral("采购部已使用过此BOM表，不能反审修改！"))
        .expectMessage(QStringLiteral("是否发出请求"), core::No);
    form->runTool(QStringLiteral("bbReCheckup"));
    // asking is a local object, so the session gets its usual prompter back before the test goes
    // on.
    db.dm.prompter = &prompter;
    // Without this check the test would prove little, as the expected state depends on the plan
    // having been saved during the question.
    EXPECT_TRUE(asking.acted());
    EXPECT_EQ(state(), 1);
    EXPECT_EQ(form->AdoMaster.asInt(QStringLiteral("State")), 1);

    // Purchasing's plan gone again, the same un-audit goes through.
    db.conn().exec(QStringLiteral("DELETE FROM Make_Item"));
    db.clock.advanceMSecs(6000);
    unaudit(core::Ok);
    EXPECT_EQ(state(), 0);
}

TEST_F(Requests, ARefusalKeepsTheBillAuditedAndAnotherRequestMayFollow)
{
    db.dm.sys.isUseRequest = true;
    plannedByPurchasing();
    bill();
    ask();
    answer(false);
    prompter.expectMessage(QStringLiteral("采购部已使用过此BOM表")).expectMessage(QStringLiteral("是否发出请求"), core::No);
    form->runTool(QStringLiteral("bbReCheckup"));
    EXPECT_EQ(state(), 1);
    ask();
    // The refused request stays in the table and the second one is added beside it.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Request")), 2);
}

TEST_F(Requests, TheRequestNeedsAnOfferedAddressee)
{
    masterdata::TfrmRequest r(db.dm);
    r.RzEdit1 = QStringLiteral("采购部");
    r.FormShow();
    prompter.expectMessage(QStringLiteral("姓名不能为空，请先填写！"));
    EXPECT_FALSE(r.bbOKExecute());
    // 张三 does exist in UserInfo, so this refusal is not about an unknown name: the asker himself
    // is missing from the offered list.
    r.RzComboBox1 = QStringLiteral("张三");
    prompter.expectMessage(QStringLiteral("请从列表中选择请求对象"));
    EXPECT_FALSE(r.bbOKExecute()) << "nobody grants his own request";
}

TEST_F(Requests, ATypedAddresseeIsTakenWhenSomeoneLogsInUnderIt)
{
    db.dm.sys.isUseRequest = true;
    plannedByPurchasing();
    struct Case {
        const char* typed;
        bool sent;
        const char* refusal;
    };
    // The blanks around 王五 test trimming, as the final count looks for the bare name. The stored
    // department is the 采购部 the request is meant for, not his own 生产部.
    const Case cases[] = {
        { " 王五 ", true, "" },   // of another department, typed
        { "赵六", false, "“赵六”不是本系统的用户，请从列表中选择或重新输入请求对象！" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Emptied for each case, so that a count of 1 or 0 speaks for that case alone.
        db.conn().exec(QStringLiteral("DELETE FROM Request"));
        prompter.expectMessage(QStringLiteral("采购部已使用过此BOM表")).expectMessage(QStringLiteral("是否发出请求"), core::Yes);
        prompter.expectDialog(QStringLiteral("Request"), [&](core::DialogForm& d) {
            auto& r = dynamic_cast<masterdata::TfrmRequest&>(d);
            EXPECT_FALSE(r.UserNames.contains(QStringLiteral("王五")));
            r.RzComboBox1 = QString::fromUtf8(c.typed);
            // Accepted without calling bbOKExecute, so the dialog's own check is passed over and
            // the refusal of 赵六 has to come from the code that opened it.
            return true;
        });
        if (!c.sent)
            prompter.expectMessage(QString::fromUtf8(c.refusal));
        bill().runTool(QStringLiteral("bbReCheckup"));
        // Nothing pending means that every scripted question was asked, including the refusal in
        // the second case.
        EXPECT_EQ(prompter.pending(), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Request WHERE UserName = '王五' AND DeptName = '采购部'")), c.sent ? 1 : 0);
    }
}

} // namespace
