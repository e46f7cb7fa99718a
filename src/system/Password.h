#pragma once
// TfrmPassword ("修改密码"): the logged-in user changes his own password.

#include "core/Prompter.h"

namespace core {
class TDM;
}

namespace admin {

class TfrmPassword : public core::DialogForm {
public:
    explicit TfrmPassword(core::TDM& dm) : m_dm(dm) {}
    QString dialogKind() const override { return QStringLiteral("Password"); }
    QString caption() const override { return QStringLiteral("修改密码"); }

    enum class Focus { Old, New, Confirm };

    void FormActivate();      // empties the three edits, focus on the old password
    // Checks and stores; Closed becomes true once the change was tried.
    void Btn_ApplyClick();

    QString Edit1;            // 原来密码
    QString Edit2;            // 新改密码
    QString Edit3;            // 验证密码
    Focus focus = Focus::Old;
    bool Closed = false;

private:
    core::TDM& m_dm;
};

} // namespace admin
