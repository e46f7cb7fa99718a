/*
 * Carries an un-audit request from the asker to purchasing and back through rows of table Request,
 * which are the only link between the two sides. The un-audit button looks for a grant, then for
 * use by purchasing, and either goes on, or refuses and offers to insert a request. RequestPoll
 * later finds that row by department and user name and sets State to 1 with Reply 1 or 0. A later
 * press of the button finds the grant and queues the update that sets Used, so one grant serves
 * one un-audit.
 */
#include "masterdata/Requests.h"

#include "core/DataModule.h"
#include "framework/ToolForm.h"
#include "core/Captions.h"
#include "masterdata/Boms.h"
#include "masterdata/Declarations.h"

namespace masterdata {

namespace {

// Stored in a request and also used by RequestPoll to find it, so both sides must use the same
// text. It must match UserInfo.DeptName too, or the dialog offers nobody.
const QString kDept = QStringLiteral("采购部");
// auditRefused recognises this refusal by comparing the text, so every place that refuses for this
// reason must pass this constant.
const QString kUsedRefusal = QStringLiteral("采购部已使用过此BOM表，不能反审修改！");

// Clears the flag on every way out, exceptions included. A flag left set would make every later
// tick return at once.
struct BusyGuard {
    bool& flag;
    explicit BusyGuard(bool& f) : flag(f) { flag = true; }
    ~BusyGuard() { flag = false; }
};

} // namespace

// ---- asking side -------------------------------------------------------------------------

void TfrmRequest::FormShow()
{
    // RzEdit1 must hold the department before this runs, since the query filters by it. Clearing
    // first keeps a second showing from doubling the names or keeping an old choice.
    UserNames.clear();
    RzComboBox1.clear();
    // Nobody grants his own request.
    for (const QVariantMap& r :
         m_dm.conn().rows(QStringLiteral("SELECT UserName FROM UserInfo WHERE DeptName = :d AND UserName <> :me ORDER BY UserName"),
                          { { QStringLiteral("d"), RzEdit1 }, { QStringLiteral("me"), m_dm.CurrentUserName } }))
        UserNames << r.first().toString();
}

bool TfrmRequest::bbOKExecute()
{
    // The trimmed name is only a local copy; RzComboBox1 keeps what was typed, so
    // SendReCheckRequest trims again before storing it. Stored blanks could keep RequestPoll from
    // matching the user.
    const QString name = RzComboBox1.trimmed();
    if (name.isEmpty()) {
        m_dm.prompt().warn(QStringLiteral("姓名不能为空，请先填写！  "));
        return false;
    }
    // A typed name reaches anyone of the system (a manager outside the department, say), but a
    // name nobody logs in under would leave the request unanswered for ever.
    if (name == m_dm.CurrentUserName) {
        m_dm.prompt().warn(QStringLiteral("不能向自己请求同意，请从列表中选择请求对象！"));
        return false;
    }
    // A name from the list was just read from UserInfo and needs no query; only a typed one is
    // looked up.
    if (!UserNames.contains(name)
        && m_dm.conn().scalar(QStringLiteral("SELECT COUNT(*) FROM UserInfo WHERE UserName = :n"), { { QStringLiteral("n"), name } })
                   .toInt()
            == 0) {
        m_dm.prompt().warn(QStringLiteral("“%1”不是本系统的用户，请从列表中选择或重新输入请求对象！").arg(name));
        return false;
    }
    return true;
}

// Counts requests that are answered (State 1), granted (Reply 1) and not yet spent. A refused one
// has State 1 and Reply 0 and does not count. SendReCheckRequest's INSERT does not name Used, so a
// null there is read as 0.
bool TfrmBOM::HasGrantedRequest()
{
    db::Connection& c = dm().conn();
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM Request WHERE ListNO = :l AND State = 1 AND Reply = 1 AND %1 = 0")
                        .arg(c.dialect().isNull(QStringLiteral("Used"), QStringLiteral("0"))),
                    { { QStringLiteral("l"), currentListNO() } })
               .toInt()
        > 0;
}

// Used means that at least one Make_Item line with isMR = 1 points to this bill through
// BOM_ListNO.
bool TfrmBOM::IsUsedByPurchasing()
{
    return dm().conn()
               .scalar(QStringLiteral("SELECT COUNT(*) FROM Make_Item WHERE isMR = 1 AND BOM_ListNO = :l"),
                       { { QStringLiteral("l"), currentListNO() } })
               .toInt()
        > 0;
}

void TfrmBOM::SendReCheckRequest()
{
    core::TDM& d = dm();
    TfrmRequest request(d);
    request.RzEdit1 = kDept;
    request.RzMemo1 = QStringLiteral("请求反审产品BOM表进行修改。\r\nBOM单号：%1\r\n%2：%3\r\n%4：%5")
                          .arg(AdoMaster.asString(QStringLiteral("BillNO")),
                               core::GetProductFieldCaption(d, QStringLiteral("ProductNO"), QStringLiteral("型号")),
                               AdoMaster.asString(QStringLiteral("ProductNO")),
                               core::GetProductFieldCaption(d, QStringLiteral("CaiJiao"), QStringLiteral("颜色")),
                               AdoMaster.asString(QStringLiteral("CaiJiao")));
    request.FormShow();
    // bbOKExecute runs only after the dialog was accepted. When it returns false it has already
    // shown its message, and no request is written.
    if (!d.prompt().runDialog(request) || !request.bbOKExecute())
        return;
    // State, Reply and Used are not set here; the polling side reads a null State as still
    // pending. ListNO is what HasGrantedRequest later searches by, while BillNO is the number
    // shown to the person asked.
    d.conn().exec(QStringLiteral("INSERT INTO Request (ModuleNO, ListNO, BillNO, OpType, DeptName, UserName, Creator, "
                                 "Create_Date, Memo) VALUES (:ModuleNO, :ListNO, :BillNO, :OpType, :DeptName, :UserName, "
                                 ":Creator, :Create_Date, :Memo)"),
                  { { QStringLiteral("ModuleNO"), Tag() },
                    { QStringLiteral("ListNO"), currentListNO() },
                    { QStringLiteral("BillNO"), AdoMaster.asString(QStringLiteral("BillNO")) },
                    { QStringLiteral("OpType"), QStringLiteral("ReCheck") },
                    { QStringLiteral("DeptName"), request.RzEdit1 },
                    { QStringLiteral("UserName"), request.RzComboBox1.trimmed() },
                    { QStringLiteral("Creator"), d.CurrentUserName },
                    { QStringLiteral("Create_Date"), d.clk().now() },
                    { QStringLiteral("Memo"), request.RzMemo1 } });
}

void TfrmBOM::bbReCheckupClick()
{
    core::TDM& d = dm();
    if (!d.sys.isUseRequest || !AdoMaster.active() || AdoMaster.isEmpty())
        return TfrmBomBill::bbReCheckupClick();
    // Must come before the test for use: a bill with a grant is normally still used by purchasing
    // and would otherwise be refused again. On this path m_unusedAtPress stays false, so
    // auditRefusal does not object either.
    if (HasGrantedRequest()) {
        // Spent by the un-audit itself, in its transaction: declining the
        // question or a failure keeps the grant. Pending requests of the
        // bill close with it.
        qryShare << QStringLiteral("UPDATE Request SET Used = 1, State = 1 WHERE ListNO = %1").arg(db::quoted(currentListNO()));
        return TfrmBomBill::bbReCheckupClick();
    }
    if (IsUsedByPurchasing()) {
        auditRefused(false, kUsedRefusal);
        return;
    }
    // Tells auditRefusal that no use was found at the press, so a use it finds later is new. It is
    // cleared on every exit, or a later un-audit under a grant would be refused.
    m_unusedAtPress = true;
    const framework::ScopeExit done([this] { m_unusedAtPress = false; });
    TfrmBomBill::bbReCheckupClick();
}

QString TfrmBOM::auditRefusal(bool audit)
{
    // Under the bill's row lock, which a purchasing plan takes on the bills it
    // plans from: a plan saved meanwhile is counted.
    return !audit && m_unusedAtPress && IsUsedByPurchasing() ? kUsedRefusal : QString();
}

// Handles the purchasing refusal both when bbReCheckupClick calls it directly and when the text
// comes from auditRefusal. Any other refusal, and every refusal of an audit, goes to the base.
void TfrmBOM::auditRefused(bool audit, const QString& refusal)
{
    if (audit || refusal != kUsedRefusal)
        return TfrmBomBill::auditRefused(audit, refusal);
    core::TDM& d = dm();
    d.prompt().warn(refusal);
    if (d.prompt().message(QStringLiteral("取得相关部门的同意才能修改，是否发出请求？"), QStringLiteral("提示"), core::Icon::Question,
                           core::Yes | core::No, core::Yes)
        == core::Yes)
        SendReCheckRequest();
}

// ---- answering side ----------------------------------------------------------------------

bool RequestPoll::tick()
{
    if (!m_dm.sys.isUseRequest || m_busy)
        return false;
    // The timer is off while its dialog is open, so answers never stack.
    BusyGuard guard(m_busy);
    db::Connection& c = m_dm.conn();
    const auto rows = c.rows(QStringLiteral("SELECT ID, Creator, BillNO, Create_Date, Memo FROM Request "
                                            "WHERE DeptName = :d AND UserName = :u AND %1 = 0 ORDER BY ID")
                                 .arg(c.dialect().isNull(QStringLiteral("State"), QStringLiteral("0"))),
                             { { QStringLiteral("d"), kDept }, { QStringLiteral("u"), m_dm.CurrentUserName } });
    if (rows.empty())
        return false;
    // The lowest ID comes first; further requests wait for later ticks.
    const QVariantMap& r = rows.front();
    TfrmReply reply;
    reply.Label1 = QStringLiteral("操作员：%1，要反审单号为“%2”的产品BOM表")
                       .arg(RowValue(r, QStringLiteral("Creator")).toString(), RowValue(r, QStringLiteral("BillNO")).toString());
    reply.Label2 = QStringLiteral("于%1 征询你的意见！")
                       .arg(RowValue(r, QStringLiteral("Create_Date")).toDateTime().toString(QStringLiteral("yyyy-M-d H:mm:ss")));
    reply.RzMemo1 = RowValue(r, QStringLiteral("Memo")).toString();
    const bool granted = m_dm.prompt().runDialog(reply);
    // Written only while the request is still pending: an answer given
    // meanwhile on another workstation stands.
    c.exec(QStringLiteral("UPDATE Request SET Reply = :r, State = 1, Check_Date = :t, Checker = :u "
                          "WHERE ID = :id AND %1 = 0")
               .arg(c.dialect().isNull(QStringLiteral("State"), QStringLiteral("0"))),
           { { QStringLiteral("r"), granted ? 1 : 0 },
             { QStringLiteral("t"), m_dm.clk().now() },
             { QStringLiteral("u"), m_dm.CurrentUserName },
             { QStringLiteral("id"), RowValue(r, QStringLiteral("ID")) } });
    // Tells that a request was shown, even if the UPDATE matched no row because it had been
    // answered elsewhere.
    return true;
}

} // namespace masterdata
