/*
 * Shows the login form's state in a dialog and hands the typed values back to the form, whose
 * handlers decide on the login. A click on the login button copies the fields into the form, runs
 * its handler and reads ModalResult to close the dialog or keep it open. The prompter finds this
 * view under the name Login, so registerLoginView must run before such a form is shown.
 */
#include "core/ui/Login.h"

#include "core/ui/QtPrompter.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace core {

// The form is kept by reference and must outlive the view. Its user name and date text are read
// once, here; later changes in the form do not reach the widgets.
TfrmLoginView::TfrmLoginView(TfrmLogin& form, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint), m_form(form)
{
    setWindowTitle(form.caption());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("欢迎您使用本软件,请输入用户名称及用户密码:"), this));
    auto* grid = new QGridLayout();
    m_userId = new QLineEdit(this);
    m_userId->setObjectName(QStringLiteral("txtUserId"));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("txtUserPW"));
    m_password->setEchoMode(QLineEdit::Password);
    m_date = new QLabel(this);
    m_date->setObjectName(QStringLiteral("Label5"));
    grid->addWidget(new QLabel(QStringLiteral("用户名："), this), 0, 0);
    grid->addWidget(m_userId, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("密码："), this), 1, 0);
    grid->addWidget(m_password, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("当前日期:"), this), 2, 0);
    grid->addWidget(m_date, 2, 1);
    layout->addLayout(grid);
    auto* buttons = new QHBoxLayout();
    m_ok = new QPushButton(QStringLiteral("确定(&O)"), this);
    m_ok->setObjectName(QStringLiteral("BitBtnlogin"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    m_cancel->setObjectName(QStringLiteral("BitBtnExit"));
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    // Ties the dialog's size to the layout's size hint, so it cannot be resized by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_userId->setText(form.txtUserId);
    m_date->setText(form.Label5);
    connect(m_ok, &QPushButton::clicked, this, &TfrmLoginView::loginClicked);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        m_form.BitBtnExitClick();
        reject();
    });
}

// Focus goes to the password, as the user name may already be filled in from the form.
void TfrmLoginView::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    m_password->setFocus();
}

void TfrmLoginView::loginClicked()
{
    m_form.txtUserId = m_userId->text();
    m_form.txtUserPW = m_password->text();
    try {
        m_form.BitBtnloginClick();
    } catch (const std::exception& ex) {
        // A database error leaves the dialog open for another try.
        QtPrompter prompter(this);
        prompter.message(QString::fromUtf8(ex.what()), AppTitle, Icon::Error, Ok, Ok);
        return;
    }
    switch (m_form.ModalResult) {
    case TfrmLogin::Result::Ok:
        setCursor(Qt::BusyCursor);
        accept();
        break;
    case TfrmLogin::Result::Cancel:
        reject();
        break;
    // The form neither accepted nor ended the login: the dialog stays, and the password is
    // selected so that typing replaces it.
    case TfrmLogin::Result::None:
        m_password->setFocus();
        m_password->selectAll();
        break;
    }
}

void registerLoginView()
{
    QtPrompter::registerDialogView(QStringLiteral("Login"), [](DialogForm& form, QWidget* parent) {
        // A form of another class gives null here and is answered with false, the same as a login
        // that was cancelled.
        auto* login = dynamic_cast<TfrmLogin*>(&form);
        if (!login)
            return false;
        TfrmLoginView view(*login, parent);
        return view.exec() == QDialog::Accepted && login->ModalResult == TfrmLogin::Result::Ok;
    });
}

} // namespace core
