#pragma once
// The answering side of the un-audit requests: purchasing users are asked,
// through table Request, to consent to the un-audit of a product bill of
// materials. The main window's timer calls RequestPoll::tick every 30
// seconds while isUseRequest is on; each tick shows at most one pending
// request addressed to the user and writes the answer.

#include "core/Prompter.h"

#include <QString>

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
