#include "masterdata/Requests.h"

#include "core/DataModule.h"
#include "framework/ToolForm.h"
#include "masterdata/Declarations.h"

namespace masterdata {

namespace {

const QString kDept = QStringLiteral("采购部");

struct BusyGuard {
    bool& flag;
    explicit BusyGuard(bool& f) : flag(f) { flag = true; }
    ~BusyGuard() { flag = false; }
};

} // namespace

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
    return true;
}

} // namespace masterdata
