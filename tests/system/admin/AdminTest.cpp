// The administration windows headless: user links, roles and their rights,
// users and their passwords, the system parameters and the log window.

#include "core/Login.h"
#include "system/OperationLog.h"
#include "system/Password.h"
#include "system/Popedom.h"
#include "system/Role.h"
#include "system/SysParam.h"
#include "system/User.h"
#include "fixtures/ModuleDb.h"
#include "fixtures/ScriptedPrompter.h"
#include "fixtures/Workstations.h"

#include <gtest/gtest.h>

#include <set>

using testsupport::ModuleDb;
using testsupport::ScriptedPrompter;

namespace {

class AdminTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m.dm.prompter = &prompter;
        core::TDM::setInstance(&m.dm);
    }
    void TearDown() override { core::TDM::setInstance(nullptr); }
    db::Connection& c() { return m.conn(); }
    // Link rows of a user as "R1:1", "D01:1", "W1:" (IsHave empty), sorted.
    QStringList links(const QString& user)
    {
        QStringList out;
        for (const QVariantMap& r : c().rows(QStringLiteral("SELECT RoleID, DepotNO, WShopNO, IsHave FROM Popedom WHERE UserId = :u"),
                                              { { QStringLiteral("u"), user } })) {
            QString what;
            for (auto it = r.cbegin(); it != r.cend(); ++it) {
                const QString k = it.key().toLower();
                if (it.value().isNull() || k == QLatin1String("ishave"))
                    continue;
                // Depot and workshop numbers carry their own letter.
                what = (k == QLatin1String("roleid") ? QStringLiteral("R") : QString()) + it.value().toString();
            }
            QVariant have;
            for (auto it = r.cbegin(); it != r.cend(); ++it)
                if (it.key().toLower() == QLatin1String("ishave"))
                    have = it.value();
            out << what + QLatin1Char(':') + (have.isNull() ? QString() : QString::number(have.toInt()));
        }
        out.sort();
        return out;
    }
    void baseData()
    {
        c().exec(QStringLiteral("DELETE FROM Popedom"));
        c().exec(QStringLiteral("DELETE FROM Role"));
        c().exec(QStringLiteral("DELETE FROM UserInfo"));
        c().exec(QStringLiteral("DELETE FROM Depot"));
        c().exec(QStringLiteral("DELETE FROM Workshop"));
        c().exec(QStringLiteral("INSERT INTO UserInfo (UserId, UserName) VALUES ('a', '甲'), ('b', '乙')"));
        c().exec(QStringLiteral("INSERT INTO Role (RoleID, RoleName) VALUES (1, '仓管')"));
        c().exec(QStringLiteral("INSERT INTO Depot (DepotNO, Depot) VALUES ('D1', '一号仓')"));
        c().exec(QStringLiteral("INSERT INTO Workshop (WShopID, WShopNO, WShopName) VALUES (1, 'W1', '裁断')"));
    }
    // Roles 5 管理 (held by the test user u1, with the role window's rights),
    // 7 质检 and 8 采购, each role's rights rows made.
    void roles()
    {
        c().exec(QStringLiteral("DELETE FROM RolePopedomSet"));
        c().exec(QStringLiteral("DELETE FROM Popedom"));
        c().exec(QStringLiteral("DELETE FROM Role"));
        c().exec(QStringLiteral("INSERT INTO Role (RoleID, RoleName) VALUES (5, '管理'), (7, '质检'), (8, '采购')"));
        c().exec(QStringLiteral("INSERT INTO RolePopedomSet (RoleID, ModuleNO, MainID, IsBrowse, Popedom) VALUES (5, 102, 1, 1, '11')"));
        c().exec(QStringLiteral("INSERT INTO Popedom (UserId, RoleID, IsHave) VALUES ('u1', 5, 1)"));
        admin::SyncRoleRights(c());
    }
    // The statements deleting role id as the role window deletes it.
    static QStringList roleDeleted(int id)
    {
        QStringList out;
        for (const char* table : { "RolePopedomSet", "Popedom", "Role" })
            out << QStringLiteral("DELETE FROM %1 WHERE RoleID = %2").arg(QLatin1String(table)).arg(id);
        return out;
    }
    int count(const QString& sql) { return c().scalar(sql).toInt(); }

    ModuleDb m;
    ScriptedPrompter prompter;
};

} // namespace

TEST_F(AdminTest, SynchronisingGivesEveryUserEachRoleUngrantedAndEachDepotAndWorkshopGranted)
{
    baseData();
    c().exec(QStringLiteral("INSERT INTO Popedom (UserId, RoleID, IsHave) VALUES ('a', 1, 1), ('gone', 1, 1), ('a', 99, 1)"));
    admin::SyncUserLinks(c());
    EXPECT_EQ(links("a"), (QStringList { "D1:1", "R1:1", "W1:1" }));
    EXPECT_EQ(links("b"), (QStringList { "D1:1", "R1:", "W1:1" }));
    EXPECT_TRUE(links("gone").isEmpty());

    // A new role reaches everybody ungranted; a deleted depot takes its links along.
    c().exec(QStringLiteral("INSERT INTO Role (RoleID, RoleName) VALUES (2, '会计')"));
    c().exec(QStringLiteral("DELETE FROM Depot"));
    admin::SyncUserLinks(c());
    EXPECT_EQ(links("b"), (QStringList { "R1:", "R2:", "W1:1" }));
}

TEST_F(AdminTest, TheRolesOnlySynchronisationKeepsDepotAndWorkshopLinks)
{
    baseData();
    admin::SyncUserLinks(c());
    c().exec(QStringLiteral("INSERT INTO Role (RoleID, RoleName) VALUES (2, '会计')"));
    admin::SyncUserRoleLinks(c());
    // The NULL role of a depot link neither vanishes nor keeps its holder from new roles.
    EXPECT_EQ(links("a"), (QStringList { "D1:1", "R1:", "R2:", "W1:1" }));
}

TEST_F(AdminTest, UserRightsWindowFiltersByTheChosenUserAndSavesThreePagesAtOnce)
{
    baseData();
    admin::TfrmPopedom w(m.dm);
    w.FormShow();
    EXPECT_EQ(w.userNodes, (QStringList { "[b] 乙", "[a] 甲" }));   // by user name
    w.TreeView1Click(QStringLiteral("[a] 甲"));
    w.TreeView1Click(QStringLiteral("操作员列表"));                   // the root changes nothing
    EXPECT_EQ(w.currentUser, QStringLiteral("a"));
    ASSERT_EQ(w.page(0).rows->recordCount(), 1);
    EXPECT_EQ(w.page(0).rows->asString(QStringLiteral("RoleName")), QStringLiteral("仓管"));
    w.page(0).rows->setValue(QStringLiteral("IsHave"), 1);
    w.page(0).rows->post();
    w.page(1).rows->setValue(QStringLiteral("IsHave"), 0);
    w.page(1).rows->post();
    EXPECT_TRUE(w.toolState(QStringLiteral("bbSave")).enabled);
    EXPECT_FALSE(w.toolState(QStringLiteral("bbRefresh")).enabled);

    // Closing asks; Cancel stays, Yes writes both pages.
    prompter.expectMessage(QStringLiteral("是否保存对窗口 [用户权限] 的更改？"), core::Cancel);
    EXPECT_FALSE(w.closeWindow());
    prompter.expectMessage(QStringLiteral("是否保存"), core::Yes);
    EXPECT_TRUE(w.closeWindow());
    EXPECT_EQ(links("a"), (QStringList { "D1:0", "R1:1", "W1:1" }));
}

// Another workstation changed or deleted user a's depot link since the
// window read it: the 保存 of a's links is refused, the link goes back as
// read, and the next 保存 writes the role link alone - with nothing else
// left, the links are read again at once.
TEST_F(AdminTest, AUserLinkAnotherWorkstationChangedGoesBackAsReadAndTheOtherEditsAreSavedNext)
{
    const struct {
        const char* what;
        const char* other;
        bool roleEdited;
        const char* told;
        QStringList stored;   // a's links in the end
    } cases[] = {
        { "changed beside another edit", "UPDATE Popedom SET IsHave = 0 WHERE UserId = 'a' AND DepotNO = 'D1'", true,
          "要保存的记录已被其他工作站修改，您对它的修改没有保存。该记录已恢复为读取时的内容；其他的修改还没有保存，请再保存一次。",
          { "D1:0", "R1:1", "W1:1" } },
        { "deleted alone", "DELETE FROM Popedom WHERE UserId = 'a' AND DepotNO = 'D1'", false,
          "要保存的记录已被其他工作站删除，您对它的修改没有保存。列表已重新读取，显示的是现在保存的内容。",
          { "D1:1", "R1:", "W1:1" } },   // read again, the missing link is made afresh
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        baseData();
        admin::TfrmPopedom w(m.dm);
        w.FormShow();
        w.TreeView1Click(QStringLiteral("[a] 甲"));
        if (k.roleEdited) {
            w.page(0).rows->setValue(QStringLiteral("IsHave"), 1);
            w.page(0).rows->post();
        }
        w.page(1).rows->setValue(QStringLiteral("IsHave"), 0);
        w.page(1).rows->post();
        m.tdb.openAnother()->exec(QString::fromUtf8(k.other));

        prompter.expectMessage(QString::fromUtf8(k.told));
        ASSERT_TRUE(w.runTool(QStringLiteral("bbSave")));
        EXPECT_FALSE(w.page(1).rows->hasPendingUpdates());
        EXPECT_EQ(w.editing(), k.roleEdited);
        EXPECT_EQ(w.toolState(QStringLiteral("bbRefresh")).enabled, !k.roleEdited);
        if (k.roleEdited)
            ASSERT_TRUE(w.runTool(QStringLiteral("bbSave")));
        EXPECT_FALSE(w.editing());
        EXPECT_EQ(prompter.pending(), 0);
        EXPECT_EQ(links("a"), k.stored);
    }
}

TEST_F(AdminTest, RolesOnlyWindowShowsRoleLinksOnly)
{
    baseData();
    admin::SyncUserLinks(c());
    admin::TfrmPopedom_Acc w(m.dm);
    w.FormShow();
    EXPECT_EQ(w.userNodes.first(), QStringLiteral("[a] 甲"));   // by user id
    EXPECT_EQ(w.page(0).rows->recordCount(), 1);
    EXPECT_EQ(w.page(0).rows->field(QStringLiteral("IsHave")).label(), QStringLiteral("担当"));
    EXPECT_TRUE(w.closeWindow());   // nothing pending: no question
}

TEST_F(AdminTest, OperationChecksFollowBrowseAndTheOperationLetters)
{
    const QHash<QString, QString> signs = { { "A", "新增" }, { "B", "修改" }, { "C", "删除" } };
    const admin::OperationChecks list = admin::BuildOperationChecks("ABC", "10", true, signs);
    EXPECT_EQ(list.captions, (QStringList { "浏览", "新增", "修改", "删除" }));
    EXPECT_EQ(list.checked, (QList<bool> { true, true, false, false }));
    EXPECT_EQ(admin::BuildOperationChecks(QString(), QString(), false, signs).captions, QStringList { "启用此功能模块" });

    const struct {
        QList<bool> after;    // the list right after the click
        int index;
        bool browse;
        const char* popedom;
    } clicks[] = {
        { { false, true, true, false }, 0, false, "000" },    // 浏览 off clears everything
        { { false, false, true, false }, 2, true, "010" },    // an operation turns 浏览 on
        { { true, true, false, true }, 2, true, "101" },
    };
    for (const auto& k : clicks) {
        const admin::CheckOutcome o = admin::ClickOperationCheck(k.after, k.index);
        EXPECT_EQ(o.isBrowse, k.browse);
        EXPECT_EQ(o.popedom, QString::fromLatin1(k.popedom));
    }
    EXPECT_EQ(admin::PopedomForBrowseChange(false, true, "0", 3), QStringLiteral("111"));
    EXPECT_EQ(admin::PopedomForBrowseChange(true, false, "101", 3), QStringLiteral("000"));
    EXPECT_EQ(admin::PopedomForBrowseChange(true, true, "101", 3), QStringLiteral("101"));
}

TEST_F(AdminTest, RoleWindowAddsGrantsAndDeletesRoles)
{
    c().exec(QStringLiteral("DELETE FROM RolePopedomSet"));
    c().exec(QStringLiteral("DELETE FROM Popedom"));
    c().exec(QStringLiteral("DELETE FROM Role"));
    admin::TfrmRole w(m.dm);
    w.Rights = QStringLiteral("11");
    w.FormShow();
    EXPECT_EQ(w.tabs.first().caption, QStringLiteral("系统(&S)"));
    EXPECT_EQ(w.tabs.last().mainNO, 88);

    prompter.expectDialog(QStringLiteral("EditRole"), [](core::DialogForm& f) {
        auto& d = static_cast<admin::TfrmEditRole&>(f);
        d.RoleName = QStringLiteral("  ");
        if (d.Btn_ApplyClick())
            return true;
        d.RoleName = QStringLiteral(" 采购 ");
        return d.Btn_ApplyClick();
    });
    prompter.expectMessage(QStringLiteral("角色名称不能为空！"));
    // The window's own rights come from the database: grant the test user this window.
    c().exec(QStringLiteral("INSERT INTO Role (RoleID, RoleName) VALUES (5, '管理')"));
    c().exec(QStringLiteral("INSERT INTO RolePopedomSet (RoleID, ModuleNO, MainID, IsBrowse, Popedom) VALUES (5, 102, 1, 1, '11')"));
    c().exec(QStringLiteral("INSERT INTO Popedom (UserId, RoleID, IsHave) VALUES ('u1', 5, 1)"));
    w.FormShow();
    ASSERT_TRUE(w.runTool(QStringLiteral("bbAdd")));
    EXPECT_EQ(w.roleNodes, (QStringList { "管理", "采购" }));
    EXPECT_EQ(w.currentRoleID, 6);
    const int modules = c().scalar(QStringLiteral("SELECT COUNT(*) FROM Module WHERE ModuleNO > 99")).toInt();
    EXPECT_EQ(c().scalar(QStringLiteral("SELECT COUNT(*) FROM RolePopedomSet WHERE RoleID = 6")).toInt(), modules);

    // The first tab's rows: grant 角色管理 through the check list. A module
    // stored with its menu's accelerator reads as text.
    w.TabSet1Change(0);
    ASSERT_TRUE(w.AdoListData.locate(QStringLiteral("ModuleNO"), 110));
    EXPECT_EQ(w.AdoListData.asString(QStringLiteral("ModuleName")), QStringLiteral("退出"));
    ASSERT_TRUE(w.AdoListData.locate(QStringLiteral("ModuleNO"), 102));
    EXPECT_EQ(w.checks().captions.value(1), QStringLiteral("新增/修改"));
    w.CheckListBox1ClickCheck(2, true);   // 删除 turns 浏览 on
    EXPECT_TRUE(w.AdoListData.asBool(QStringLiteral("IsBrowse")));
    EXPECT_EQ(w.AdoListData.asString(QStringLiteral("Popedom")), QStringLiteral("01"));
    EXPECT_TRUE(w.editing());
    EXPECT_FALSE(w.toolState(QStringLiteral("bbAdd")).enabled);
    ASSERT_TRUE(w.runTool(QStringLiteral("bbSave")));
    EXPECT_EQ(c().scalar(QStringLiteral("SELECT Popedom FROM RolePopedomSet WHERE RoleID = 6 AND ModuleNO = 102")).toString(),
              QStringLiteral("01"));

    // Grant-all covers every tab and is saved at once.
    w.SelectAllClick(1);
    EXPECT_FALSE(w.editing());
    EXPECT_EQ(c().scalar(QStringLiteral("SELECT COUNT(*) FROM RolePopedomSet WHERE RoleID = 6 AND IsBrowse = 0")).toInt(), 0);

    c().exec(QStringLiteral("INSERT INTO Popedom (UserId, RoleID, IsHave) VALUES ('a', 6, 1)"));
    prompter.expectMessage(QStringLiteral("确定要删除\"采购\"角色吗？"), core::Ok);
    ASSERT_TRUE(w.runTool(QStringLiteral("bbDel")));
    EXPECT_EQ(c().scalar(QStringLiteral("SELECT COUNT(*) FROM RolePopedomSet WHERE RoleID = 6")).toInt(), 0);
    EXPECT_EQ(c().scalar(QStringLiteral("SELECT COUNT(*) FROM Popedom WHERE RoleID = 6")).toInt(), 0);
    EXPECT_EQ(w.roleNodes, QStringList { "管理" });
}

// Another workstation changed role 7's right to module 102 since the
// window read it: the 保存 is refused, that right goes back as read, and the
// next 保存 writes the other right alone.
TEST_F(AdminTest, ARoleRightAnotherWorkstationChangedGoesBackAsReadAndTheOtherEditIsSavedNext)
{
    c().exec(QStringLiteral("DELETE FROM RolePopedomSet"));
    c().exec(QStringLiteral("DELETE FROM Popedom"));
    c().exec(QStringLiteral("DELETE FROM Role"));
    c().exec(QStringLiteral("INSERT INTO Role (RoleID, RoleName) VALUES (5, '管理'), (7, '质检')"));
    c().exec(QStringLiteral("INSERT INTO RolePopedomSet (RoleID, ModuleNO, MainID, IsBrowse, Popedom) VALUES (5, 102, 1, 1, '11')"));
    c().exec(QStringLiteral("INSERT INTO Popedom (UserId, RoleID, IsHave) VALUES ('u1', 5, 1)"));
    admin::TfrmRole w(m.dm);
    w.FormShow();
    w.TreeView1Change(QStringLiteral("质检"));
    w.TabSet1Change(0);
    ASSERT_EQ(w.currentRoleID, 7);
    for (int module : { 102, 110 }) {
        ASSERT_TRUE(w.AdoListData.locate(QStringLiteral("ModuleNO"), module));
        ASSERT_FALSE(w.AdoListData.asBool(QStringLiteral("IsBrowse")));
        w.CheckListBox1ClickCheck(0, true);
    }
    m.tdb.openAnother()->exec(QStringLiteral("UPDATE RolePopedomSet SET IsBrowse = 1, Popedom = '1' WHERE RoleID = 7 AND ModuleNO = 102"));

    prompter.expectMessage(QStringLiteral("要保存的记录已被其他工作站修改，您对它的修改没有保存。该记录已恢复为读取时的内容；其他的修改还没有保存，请再保存一次。"));
    ASSERT_TRUE(w.runTool(QStringLiteral("bbSave")));
    EXPECT_EQ(w.AdoListData.pendingUpdateCount(), 1) << "the right to 110 only";
    ASSERT_TRUE(w.runTool(QStringLiteral("bbSave")));
    EXPECT_EQ(prompter.pending(), 0);
    EXPECT_FALSE(w.editing());
    EXPECT_EQ(c().scalar(QStringLiteral("SELECT Popedom FROM RolePopedomSet WHERE RoleID = 7 AND ModuleNO = 102")).toString(),
              QStringLiteral("1"))
        << "the other workstation's";
    EXPECT_TRUE(c().scalar(QStringLiteral("SELECT IsBrowse FROM RolePopedomSet WHERE RoleID = 7 AND ModuleNO = 110")).toBool());
}

TEST_F(AdminTest, UserListEnciphersTypedPasswordsAndNeverShowsTheCipher)
{
    c().exec(QStringLiteral("INSERT INTO RolePopedomSet (RoleID, ModuleNO, MainID, IsBrowse, Popedom) VALUES (9, 103, 1, 1, '111111')"));
    c().exec(QStringLiteral("INSERT INTO Popedom (UserId, RoleID, IsHave) VALUES ('u1', 9, 1)"));
    admin::TfrmUser w(m.dm);
    w.FormCreate();
    w.FormShow();
    EXPECT_FALSE(w.AdoItem.field(QStringLiteral("UserPassword")).visible);
    EXPECT_FALSE(w.AdoItem.field(QStringLiteral("ViewCustomers")).visible);
    EXPECT_EQ(w.AdoItem.field(QStringLiteral("DeptName")).pickList, QStringList { "采购部" });

    w.AdoItem.append();
    w.AdoItem.setValue(QStringLiteral("UserId"), QStringLiteral("n1"));
    w.AdoItem.setValue(QStringLiteral("UserName"), QStringLiteral("新人"));
    w.AdoItem.post();
    w.AdoItem.append();
    w.AdoItem.setValue(QStringLiteral("UserId"), QStringLiteral("n2"));
    w.AdoItem.setValue(admin::TypedPasswordField, QStringLiteral("abc"));
    EXPECT_EQ(w.AdoItem.asString(admin::TypedPasswordField), QStringLiteral("******"));
    w.AdoItem.post();
    w.bbSaveClick();
    EXPECT_TRUE(core::CheckLogin(m.dm, QStringLiteral("n1"), core::EncryptPassword(m.dm, QString())));
    EXPECT_TRUE(core::CheckLogin(m.dm, QStringLiteral("n2"), core::EncryptPassword(m.dm, QStringLiteral("abc"))));
}

TEST_F(AdminTest, PasswordChangeChecksConfirmationFirstThenTheOldPassword)
{
    c().exec(QStringLiteral("INSERT INTO UserInfo (UserId, UserName, UserPassword) VALUES ('u1', '张三', :p)"),
             { { QStringLiteral("p"), core::EncryptPassword(m.dm, QStringLiteral("old")) } });
    admin::TfrmPassword d(m.dm);
    d.FormActivate();
    d.Edit1 = QStringLiteral("old");
    d.Edit2 = QStringLiteral("new");
    d.Edit3 = QStringLiteral("neu");
    prompter.expectMessage(QStringLiteral("输入的新密码不相符"));
    d.Btn_ApplyClick();
    EXPECT_EQ(d.focus, admin::TfrmPassword::Focus::New);
    EXPECT_FALSE(d.Closed);

    d.Edit1 = QStringLiteral("bad");
    d.Edit3 = QStringLiteral(" new ");
    prompter.expectMessage(QStringLiteral("原密码输入错误"));
    d.Btn_ApplyClick();
    EXPECT_EQ(d.focus, admin::TfrmPassword::Focus::Old);

    d.Edit1 = QStringLiteral(" old ");
    prompter.expectMessage(QStringLiteral("密码已修改成功！"));
    d.Btn_ApplyClick();
    EXPECT_TRUE(d.Closed);
    EXPECT_TRUE(core::CheckLogin(m.dm, QStringLiteral("u1"), core::EncryptPassword(m.dm, QStringLiteral("new"))));
}

TEST_F(AdminTest, SystemParametersAreWrittenAndTakeEffectAtOnce)
{
    m.dm.sys.iSoftType = 0;
    admin::TfrmSysParam w(m.dm);
    w.FormShow();
    EXPECT_FALSE(w.visiblePages.contains(QStringLiteral("参数设置")));
    w.ADOQuery1.setValue(QStringLiteral("BillDays"), 0);
    w.ADOQuery1.setValue(QStringLiteral("isUsePSpec"), 1);
    w.indexes[QStringLiteral("DefaultTrackState")] = 2;
    w.CompanyName = QStringLiteral("不存");
    admin::ParamControl spec;
    for (const admin::ParamControl& p : admin::SysParamControls())
        if (p.kind == admin::ParamKind::Caption && p.field == QLatin1String("Spec") && p.page == QStringLiteral("产品资料设置"))
            spec = p;
    EXPECT_EQ(w.captions.value(admin::TfrmSysParam::captionKey(spec)), QStringLiteral("规格"));
    EXPECT_TRUE(w.captionWritable(spec));
    w.captions[admin::TfrmSysParam::captionKey(spec)] = QStringLiteral("型号");
    ASSERT_TRUE(w.RzDialogButtons1ClickOk());

    EXPECT_EQ(m.dm.sys.BillDays, 29);   // a span of 30 days without a new login
    EXPECT_TRUE(m.dm.sys.isUsePSpec);
    EXPECT_EQ(m.dm.sys.DefaultTrackState, 2);
    EXPECT_NE(m.dm.CompanyName, QStringLiteral("不存"));
    // The note under the name tells the administrator how the name is set.
    for (const char* how : { "UPDATE SysParam SET Company", "关闭程序", "README" })
        EXPECT_TRUE(admin::TfrmSysParam::CompanyHint().contains(QString::fromUtf8(how))) << how;
    EXPECT_EQ(c().scalar(QStringLiteral("SELECT DisplayLable FROM FieldConfig WHERE FieldName = 'Spec' AND COALESCE(TableName, '') = ''")).toString(),
              QStringLiteral("型号"));
}

TEST_F(AdminTest, LogWindowListsEveryRowAndLogsItsOwnOpening)
{
    c().exec(QStringLiteral("DELETE FROM OperationLog"));
    admin::TfrmOperationLog w(m.dm);
    w.FormCreate();
    w.FormShow();
    // Opening wrote its own row, read back by the next refresh.
    EXPECT_EQ(w.statusText(0), QStringLiteral("  记录数：0"));
    w.bbRefreshClick();
    ASSERT_EQ(w.AdoItem.recordCount(), 1);
    EXPECT_EQ(w.AdoItem.asString(QStringLiteral("Operation")), QStringLiteral("查看 [操作日志]模块"));
    EXPECT_EQ(w.AdoItem.asString(QStringLiteral("UserName")), QStringLiteral("(u1) 张三"));
    EXPECT_EQ(w.AdoItem.field(QStringLiteral("IPAddr")).label(), QStringLiteral("IP地址"));
}

// Two workstations add a role at the same moment: each role gets an id of its
// own with its own rights rows, and neither clerk is told anything. On
// PostgreSQL a further session writing into Role (a third workstation's add
// under way) stands in the way of both adds until both have begun.
TEST_F(AdminTest, TwoWorkstationsAddingARoleAtOnceEachGetAnIdOfTheirOwn)
{
    roles();
    const int modules = count(QStringLiteral("SELECT COUNT(*) FROM Module WHERE ModuleNO > 99"));
    QStringList told[2];
    int ids[2] = {};
    const QStringList errors = testsupport::RunTogetherPastHold(
        m, { QStringLiteral("LOCK TABLE Role IN SHARE ROW EXCLUSIVE MODE") }, 2,
        [&](testsupport::Workstation& w, int i, const std::function<void()>& release) {
            w.prompter.dialog = [i](core::DialogForm& f) {
                static_cast<admin::TfrmEditRole&>(f).RoleName = QStringLiteral("新角色%1").arg(i);
                return true;
            };
            admin::TfrmRole f(w.dm);
            f.FormShow();
            release();
            if (!f.runTool(QStringLiteral("bbAdd")))
                throw std::runtime_error("新增角色 is off");
            told[i] = w.prompter.texts;
            ids[i] = f.currentRoleID;
        });
    ASSERT_EQ(errors, QStringList(2, QString()));
    EXPECT_EQ((std::set<int>{ ids[0], ids[1] }), (std::set<int>{ 9, 10 }));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(told[i], QStringList()) << i;
        EXPECT_EQ(c().scalar(QStringLiteral("SELECT RoleName FROM Role WHERE RoleID = %1").arg(ids[i])).toString(),
                  QStringLiteral("新角色%1").arg(i));
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM RolePopedomSet WHERE RoleID = %1").arg(ids[i])), modules) << i;
    }
}

// The role window has ticked 浏览 of some rights when another workstation
// deletes a role or a right: the gone rights leave the list with their
// ticks, a role deleted leaves the tree, and the other ticks are saved by
// the next 保存 - one refusal at most, never one per gone right.
TEST_F(AdminTest, ARoleOrRightAnotherWorkstationDeletedLeavesTheRoleWindowAndTheOtherTicksAreSaved)
{
    using Tick = QPair<int, int>;   // role, module
    const struct {
        const char* what;
        QList<Tick> ticks;
        QStringList other;
        const char* told;              // at the first 保存; empty: it lands
        QStringList tree;              // after it
        QList<Tick> stored;            // the ticks stored in the end
    } cases[] = {
        { "role deleted beside another role's tick", { { 7, 102 }, { 7, 110 }, { 8, 102 } }, roleDeleted(7),
          "要保存的记录已被其他工作站删除，您对它的修改没有保存。该记录已从列表中去掉；其他的修改还没有保存，请再保存一次。",
          { "管理", "采购" }, { { 8, 102 } } },
        { "role deleted, its ticks alone", { { 7, 102 }, { 7, 110 } }, roleDeleted(7),
          "要保存的记录已被其他工作站删除，您对它的修改没有保存。列表已重新读取，显示的是现在保存的内容。",
          { "管理", "采购" }, {} },
        { "one right deleted", { { 7, 102 }, { 7, 110 }, { 8, 102 } },
          { QStringLiteral("DELETE FROM RolePopedomSet WHERE RoleID = 7 AND ModuleNO = 102") },
          "要保存的记录已被其他工作站删除，您对它的修改没有保存。该记录已从列表中去掉；其他的修改还没有保存，请再保存一次。",
          { "管理", "质检", "采购" }, { { 7, 110 }, { 8, 102 } } },
        { "a role not ticked deleted", { { 8, 102 } }, roleDeleted(7), "", { "管理", "采购" }, { { 8, 102 } } },
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        roles();
        admin::TfrmRole w(m.dm);
        w.FormShow();
        w.TabSet1Change(0);
        for (const Tick& t : k.ticks) {
            w.TreeView1Change(t.first == 7 ? QStringLiteral("质检") : QStringLiteral("采购"));
            ASSERT_TRUE(w.AdoListData.locate(QStringLiteral("ModuleNO"), t.second));
            w.CheckListBox1ClickCheck(0, true);
        }
        auto other = m.tdb.openAnother();
        for (const QString& sql : k.other)
            other->exec(sql);

        if (*k.told)
            prompter.expectMessage(QString::fromUtf8(k.told));
        const qsizetype shown = prompter.messages().size();
        ASSERT_TRUE(w.runTool(QStringLiteral("bbSave")));
        EXPECT_EQ(w.roleNodes, k.tree);
        // What is listed of role 7 is what is stored of it.
        w.TreeView1Change(QStringLiteral("质检"));
        EXPECT_EQ(w.currentRoleID == 7, k.tree.contains(QStringLiteral("质检")));
        if (w.currentRoleID == 7) {
            w.TabSet1Change(0);
            EXPECT_EQ(w.AdoListData.locate(QStringLiteral("ModuleNO"), 102),
                      count(QStringLiteral("SELECT COUNT(*) FROM RolePopedomSet WHERE RoleID = 7 AND ModuleNO = 102")) == 1);
        }
        if (w.editing())
            ASSERT_TRUE(w.runTool(QStringLiteral("bbSave")));
        EXPECT_FALSE(w.editing());
        EXPECT_EQ(prompter.pending(), 0);
        EXPECT_EQ(prompter.messages().size() - shown, *k.told ? 1 : 0);
        QList<Tick> stored;
        for (const QVariantMap& r : c().rows(QStringLiteral("SELECT RoleID * 1000 + ModuleNO FROM RolePopedomSet "
                                                            "WHERE RoleID <> 5 AND IsBrowse = 1 ORDER BY RoleID, ModuleNO")))
            stored << Tick(r.first().toInt() / 1000, r.first().toInt() % 1000);
        EXPECT_EQ(stored, k.stored);
    }
}

// The user-rights window has ticked links of users a and b when another
// workstation deletes a role, a user or a link: the gone links leave the
// pages with their ticks, a user deleted leaves the tree, and the other
// ticks are saved by the next 保存 - one refusal at most, never one per gone
// link. A user deleted whose links are still stored takes them along at the
// 保存 that lands, as the window reads the links again.
TEST_F(AdminTest, AUserRoleOrLinkAnotherWorkstationDeletedLeavesTheUserRightsWindowAndTheOtherTicksAreSaved)
{
    const QStringList bothUsers{ QStringLiteral("[b] 乙"), QStringLiteral("[a] 甲") };
    const struct {
        const char* what;
        QStringList other;
        const char* told;     // at the first 保存; empty: it lands
        QStringList tree;     // after it
        QStringList a, b;     // the links stored in the end
    } cases[] = {
        { "role deleted", roleDeleted(2),
          "要保存的记录已被其他工作站删除，您对它的修改没有保存。该记录已从列表中去掉；其他的修改还没有保存，请再保存一次。", bothUsers,
          { "D1:1", "R1:1", "W1:1" }, { "D1:0", "R1:", "W1:1" } },
        { "user deleted with its links", { QStringLiteral("DELETE FROM Popedom WHERE UserId = 'b'"), QStringLiteral("DELETE FROM UserInfo WHERE UserId = 'b'") },
          "要保存的记录已被其他工作站删除，您对它的修改没有保存。该记录已从列表中去掉；其他的修改还没有保存，请再保存一次。",
          { QStringLiteral("[a] 甲") }, { "D1:1", "R1:1", "R2:1", "W1:1" }, {} },
        { "user deleted, its links left", { QStringLiteral("DELETE FROM UserInfo WHERE UserId = 'b'") }, "", { QStringLiteral("[a] 甲") },
          { "D1:1", "R1:1", "R2:1", "W1:1" }, {} },
        { "one link deleted", { QStringLiteral("DELETE FROM Popedom WHERE UserId = 'b' AND RoleID = 2") },
          "要保存的记录已被其他工作站删除，您对它的修改没有保存。该记录已从列表中去掉；其他的修改还没有保存，请再保存一次。", bothUsers,
          { "D1:1", "R1:1", "R2:1", "W1:1" }, { "D1:0", "R1:", "R2:", "W1:1" } },   // the link made afresh, not granted
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        baseData();
        c().exec(QStringLiteral("INSERT INTO Role (RoleID, RoleName) VALUES (2, '会计')"));
        admin::TfrmPopedom w(m.dm);
        w.FormShow();
        // a: both roles; b: role 2, and not depot D1.
        const auto tick = [&w](const QString& user, int page, const char* field, const QVariant& value, int have) {
            w.TreeView1Click(user);
            db::Dataset& rows = *w.page(page).rows;
            ASSERT_TRUE(rows.locate(QLatin1String(field), value));
            rows.setValue(QStringLiteral("IsHave"), have);
            rows.post();
        };
        tick(QStringLiteral("[a] 甲"), 0, "RoleID", 1, 1);
        tick(QStringLiteral("[a] 甲"), 0, "RoleID", 2, 1);
        tick(QStringLiteral("[b] 乙"), 0, "RoleID", 2, 1);
        tick(QStringLiteral("[b] 乙"), 1, "DepotNO", QStringLiteral("D1"), 0);
        w.TreeView1Click(QStringLiteral("[a] 甲"));
        auto other = m.tdb.openAnother();
        for (const QString& sql : k.other)
            other->exec(sql);

        if (*k.told)
            prompter.expectMessage(QString::fromUtf8(k.told));
        const qsizetype shown = prompter.messages().size();
        ASSERT_TRUE(w.runTool(QStringLiteral("bbSave")));
        EXPECT_EQ(w.userNodes, k.tree);
        // What is listed of user a is what is stored of a.
        EXPECT_EQ(w.currentUser, QStringLiteral("a"));
        EXPECT_EQ(w.page(0).rows->recordCount(), count(QStringLiteral("SELECT COUNT(*) FROM Popedom WHERE UserId = 'a' AND RoleID IS NOT NULL")));
        if (w.editing())
            ASSERT_TRUE(w.runTool(QStringLiteral("bbSave")));
        EXPECT_FALSE(w.editing());
        EXPECT_EQ(prompter.pending(), 0);
        EXPECT_EQ(prompter.messages().size() - shown, *k.told ? 1 : 0);
        EXPECT_EQ(links("a"), k.a);
        EXPECT_EQ(links("b"), k.b);
    }
}
