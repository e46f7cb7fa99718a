#pragma once
// Un-audit requests: purchasing users are asked, through table Request, to
// consent to the un-audit of a product bill of materials they planned from.
//
// Asking side (TfrmBOM::bbReCheckupClick): a bill purchasing used stays
// audited; the user may send a request to one user of 采购部 other than
// himself (TfrmRequest). A granted, unspent request lets one un-audit
// through: it is spent inside the un-audit's transaction, so declining the
// confirmation or a failing un-audit keeps it.
//
// Answering side: the main window's timer calls RequestPoll::tick every 30
// seconds while isUseRequest is on; each tick shows at most one pending
// request addressed to the user and writes the answer.

#include "core/Prompter.h"

#include <QString>
#include <QStringList>

namespace core {
class TDM;
}

namespace masterdata {

// The answer dialog: 同意 (accepted) or 拒绝; closing it counts as 拒绝.
class TfrmReply : public core::DialogForm {
public:
    QString dialogKind() const override { return QStringLiteral("Reply"); }
    QString caption() const override { return QStringLiteral("请求同意反审"); }
    QString Label1;   // "操作员：… 要反审单号为“…”的产品BOM表"
    QString Label2;   // "于 … 征询你的意见！"
    QString RzMemo1;  // the asker's note
};

// The request dialog: department (set by the caller), the addressee picked
// from that department's users other than the asker, and the request text.
class TfrmRequest : public core::DialogForm {
public:
    explicit TfrmRequest(core::TDM& dm) : m_dm(dm) {}
    QString dialogKind() const override { return QStringLiteral("Request"); }
    QString caption() const override { return QStringLiteral("请求同意反审"); }

    QString RzEdit1;          // department
    QStringList UserNames;    // offered addressees
    QString RzComboBox1;      // chosen addressee
    QString RzMemo1;          // request text

    // Offers the department's users (the asker left out).
    void FormShow();
    // 提交: false (after the message) when the addressee is empty, the asker, or no user of the system.
    bool bbOKExecute();

private:
    core::TDM& m_dm;
};

class RequestPoll {
public:
    explicit RequestPoll(core::TDM& dm) : m_dm(dm) {}
    // One tick: whether a request was shown. Nothing happens while the
    // switch is off or a tick's dialog is still open.
    bool tick();
    bool busy() const { return m_busy; }

private:
    core::TDM& m_dm;
    bool m_busy = false;
};

} // namespace masterdata
