#pragma once
// TfrmUser: the user list ("用户管理") on the list edit base. The password
// column holds the cipher, which is never shown or exported: the grid shows
// a column of its own where a typed password is enciphered into the row.

#include "framework/Base1.h"

namespace admin {

class TfrmUser : public framework::TfrmBase1 {
    Q_OBJECT
public:
    explicit TfrmUser(core::TDM& dm, const QString& caption = QStringLiteral("用户管理"), QObject* parent = nullptr);

    void FormShow() override;
    void AdoItemAfterOpen() override;
    void AdoItemUserIdChange();
    // Text typed into the password column: stored enciphered.
    void AdoItemUserPasswordSetText(const QString& typed);

private:
    bool m_settingPassword = false;
};

// The column the user types a password into (the cipher column stays hidden).
inline const QString TypedPasswordField = QStringLiteral("Password");

} // namespace admin
