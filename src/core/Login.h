#pragma once
// Logging in: the routines that check a user against UserInfo and the
// headless login dialog the start-up runs through the prompter.

#include "core/DataModule.h"

#include <QDate>
#include <QString>

namespace core {

// Encipher a typed password under the program's text key.
QString EncryptPassword(const TDM& dm, const QString& plain);

// The UserInfo row of a typed id, empty when none. Ids are matched without
// regard to case, as the log-in and the administrator check both do; where
// several ids differ only in case, the one spelled as typed is taken, and
// without it none (the id does not say which user is meant).
QVariantMap UserRow(TDM& dm, const QString& userId);
// True when the user's stored password equals encPassword exactly (the user
// found by UserRow). Whatever the result, the user's flags (empty for an
// unknown id) and CreatorFilter are loaded into the login state; storedId,
// when given, receives the id as stored (empty on failure). Database errors
// propagate.
bool CheckLogin(TDM& dm, const QString& userId, const QString& encPassword, QString* storedId = nullptr);
QString LoadUserName(TDM& dm, const QString& userId);
// False on any database error; shows nothing.
bool ChangePassword(TDM& dm, const QString& userId, const QString& encNewPassword);

// Creates AppPath + "UserConfig/" and fixes UserConfigFile for CurrentUserId.
void SetUserConfigFile(TDM& dm);

QDate FirstDayOfMonth(const QDate& d);
QDate LastDayOfMonth(const QDate& d);
int GetMonth(const QDate& d);
int GetYear(const QDate& d);
// The desktop (or another standard folder named by its shell id: "Desktop",
// "Documents"); the home folder when the desktop has none.
QString GetSpecialFolder(const QString& folderId = QStringLiteral("Desktop"));

// The login dialog, headless: the Qt view shows its fields and calls its handlers.
class TfrmLogin : public DialogForm {
public:
    enum class Result { None, Ok, Cancel };

    explicit TfrmLogin(TDM& dm);
    QString dialogKind() const override { return QStringLiteral("Login"); }
    QString caption() const override { return QStringLiteral("系统登录"); }

    void FormCreate();
    void FormActivate();               // date label, offered user id
    // Checks txtUserId / txtUserPW; ModalResult becomes Ok, Cancel (third
    // failure) or stays None (try again: the view selects the password).
    void BitBtnloginClick();
    void BitBtnExitClick() { ModalResult = Result::Cancel; }

    QString txtUserId;
    QString txtUserPW;
    QString Label5;
    int LoginTryCount = 0;
    Result ModalResult = Result::None;

private:
    TDM& m_dm;
};

} // namespace core
