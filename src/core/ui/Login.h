#pragma once
// The login dialog's Qt view: shows a core::TfrmLogin and calls its handlers.

#include "core/Login.h"

#include <QDialog>

class QLineEdit;
class QLabel;
class QPushButton;

namespace core {

class TfrmLoginView : public QDialog {
    Q_OBJECT
public:
    TfrmLoginView(TfrmLogin& form, QWidget* parent = nullptr);
    QLineEdit* txtUserId() const { return m_userId; }
    QLineEdit* txtUserPW() const { return m_password; }
    QPushButton* BitBtnlogin() const { return m_ok; }
    QPushButton* BitBtnExit() const { return m_cancel; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    void loginClicked();

    TfrmLogin& m_form;
    QLineEdit* m_userId;
    QLineEdit* m_password;
    QLabel* m_date;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};

// Makes the Qt prompter show TfrmLogin forms with this view.
void registerLoginView();

} // namespace core
