/*
 * Changes the current user's password from three text fields. Btn_ApplyClick checks the cheap
 * condition first, then the old password, and only then stores the new one; both failed checks
 * leave the dialog open with the focus on the field to retype.
 */
#include "system/Password.h"

#include "core/DataModule.h"
#include "core/Login.h"

namespace admin {

void TfrmPassword::FormActivate()
{
    Edit1.clear();
    Edit2.clear();
    Edit3.clear();
    focus = Focus::Old;
}

void TfrmPassword::Btn_ApplyClick()
{
    core::Prompter& p = m_dm.prompt();
    // Compared trimmed because the trimmed text is what gets stored.
    if (Edit3.trimmed() != Edit2.trimmed()) {
        p.message(QStringLiteral("输入的新密码不相符，请重新输入！"), core::AppTitle, core::Icon::Warning, core::Ok, core::Ok);
        focus = Focus::New;
        return;
    }
    if (!core::CheckLogin(m_dm, m_dm.CurrentUserId, core::EncryptPassword(m_dm, Edit1.trimmed()))) {
        p.message(QStringLiteral("原密码输入错误，请您重新输入！"), core::AppTitle, core::Icon::Error, core::Ok, core::Ok);
        focus = Focus::Old;
        return;
    }
    if (core::ChangePassword(m_dm, m_dm.CurrentUserId, core::EncryptPassword(m_dm, Edit2.trimmed())))
        p.message(QStringLiteral("密码已修改成功！"), core::AppTitle, core::Icon::Information, core::Ok, core::Ok);
    else
        p.message(QStringLiteral("修改密码失败，请重新修改！"), core::AppTitle, core::Icon::Error, core::Ok, core::Ok);
    // Reached after a failed store too, so Closed doesn't mean success.
    Closed = true;
}

} // namespace admin
