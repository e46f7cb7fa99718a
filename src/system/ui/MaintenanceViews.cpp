// The maintenance dialogs' views and the commands of the tools and help menus
// that the main window hands to this area.

#include "core/DataModule.h"
#include "core/InputMethod.h"
#include "core/Maintenance.h"
#include "core/OnlineUpdate.h"
#include "core/ui/Main.h"
#include "core/ui/QtPrompter.h"
#include "core/ui/SetIME.h"
#include "core/ui/WindowRegistry.h"
#include "framework/printing/PrintService.h"
#include "system/ui/RegisterWindows.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace admin::ui {

namespace {

// Backup and restore share one layout: text, path with a browse button, the
// progress panel and two buttons.
template <typename Form>
bool runFileDialog(Form& f, const QString& text, const QString& pathLabel, const QString& okText)
{
    // Form needs caption(), edtPath, SpeedButton1Click(), bbOkClick() and Closed; the template
    // lets both forms supply them under the same names. The active window becomes the parent,
    // since the callers pass none on.
    QDialog d(QApplication::activeWindow());
    d.setWindowTitle(f.caption());
    auto* grid = new QGridLayout(&d);
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    grid->addWidget(label, 0, 0, 1, 3);
    grid->addWidget(new QLabel(pathLabel), 1, 0);
    auto* path = new QLineEdit(f.edtPath);
    path->setObjectName(QStringLiteral("edtPath"));
    grid->addWidget(path, 1, 1);
    auto* browse = new QToolButton;
    browse->setObjectName(QStringLiteral("SpeedButton1"));
    browse->setText(QStringLiteral("..."));
    grid->addWidget(browse, 1, 2);
    auto* panel = new QLabel;
    panel->setObjectName(QStringLiteral("ShowPanel"));
    panel->hide();
    grid->addWidget(panel, 2, 0, 1, 3);
    auto* ok = new QPushButton(okText);
    ok->setObjectName(QStringLiteral("bbtnOk"));
    auto* exit = new QPushButton(QStringLiteral("退出(&X)"));
    exit->setObjectName(QStringLiteral("bbtnExit"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(exit);
    grid->addLayout(buttons, 3, 0, 1, 3);
    // The typed path goes into the form before browsing and the form's path comes back after it,
    // so a path the form leaves alone stays in the edit as typed.
    QObject::connect(browse, &QToolButton::clicked, &d, [&] {
        f.edtPath = path->text();
        f.SpeedButton1Click();
        path->setText(f.edtPath);
    });
    QObject::connect(exit, &QPushButton::clicked, &d, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, &d, [&] {
        f.edtPath = path->text();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The wording follows the button text: 开始备份 contains 备份 and gives the backup message,
        // while 开始恢复 does not and gives the restore message. Renaming the button can therefore
        // change this line.
        panel->setText(okText.contains(QStringLiteral("备份")) ? QStringLiteral("正在进行数据库备份...") : QStringLiteral("正在进行数据库还原..."));
        panel->show();
        // The work below runs on this thread and blocks painting, so pending events are handled
        // now to bring the message onto the screen first.
        QApplication::processEvents();
        f.bbOkClick();
        panel->hide();
        QApplication::restoreOverrideCursor();
        // The form sets Closed when the dialog should end; otherwise it stays open for another try
        // with the same path.
        if (f.Closed)
            d.reject();
    });
    // The result of exec() is not used: the function returns true however the dialog was closed,
    // so a caller has to look at the form for the outcome.
    d.exec();
    return true;
}

// Asks for the administrator password before all data is cleared, and returns true only when the
// form has accepted. The check box starts with the form's own setting and is handed back together
// with the password on each attempt.
bool runClearData(core::DialogForm& form, QWidget* parent)
{
    auto& f = static_cast<core::TfrmClearData&>(form);
    QDialog d(parent);
    d.setWindowTitle(f.caption());
    auto* grid = new QGridLayout(&d);
    grid->addWidget(new QLabel(QStringLiteral("严重警告：本项操作极具危险性，将删除系统内所有数据！！")), 0, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("只有在初次使用本系统时才能进行本项操作，请谨慎行事！")), 1, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("管理员密码：")), 2, 0);
    auto* password = new QLineEdit;
    password->setObjectName(QStringLiteral("txtPassWord"));
    password->setEchoMode(QLineEdit::Password);
    grid->addWidget(password, 2, 1);
    auto* keep = new QCheckBox(QStringLiteral("系统初始化时保留基础设置数据"));
    keep->setObjectName(QStringLiteral("CheckBox1"));
    keep->setChecked(f.CheckBox1);
    grid->addWidget(keep, 3, 0, 1, 2);
    auto* ok = new QPushButton(QStringLiteral("确定"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消"));
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    grid->addLayout(row, 4, 0, 1, 2);
    QObject::connect(cancel, &QPushButton::clicked, &d, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, &d, [&] {
        f.txtPassWord = password->text();
        f.CheckBox1 = keep->isChecked();
        // A refusal keeps the window open and puts the cursor back into the password.
        if (f.BitBtn1Click())
            d.accept();
        else
            password->setFocus();
    });
    password->setFocus();
    return d.exec() == QDialog::Accepted;
}

// Gives the maintenance commands a way to act on the main window without knowing it. When the
// parent is not a TfrmMain, the hooks stay empty. Two of the hooks keep a plain pointer to the
// window, so they may be called only while it exists.
core::MaintenanceHooks hooksOf(QWidget* parent)
{
    core::MaintenanceHooks h;
    auto* main = qobject_cast<core::TfrmMain*>(parent);
    if (!main)
        return h;
    h.closeChildren = [main] { return main->CloseChildren(); };
    // A timer of zero delays the quit until control is back in the event loop, so the command that
    // asked for it can finish first.
    h.endProgram = [] { QTimer::singleShot(0, qApp, &QCoreApplication::quit); };
    h.afterCompact = [main] {
        // The menu group is found by its caption, so this text has to match the one in the menu
        // model.
        const int i = main->menuModel().indexOfCaption(QStringLiteral("销售发货管理"));
        main->menuModel().ItemClick(i);
    };
    return h;
}

// Handed to CheckForUpdate() by the update command of the menu; the automatic check below passes
// no such list.
const QList<core::UpdateMessage> AllButLostFile = {
    core::UpdateMessage::AskUpgrade,      core::UpdateMessage::ConnLost,          core::UpdateMessage::HostUnreachable,
    core::UpdateMessage::NoInfoFile,      core::UpdateMessage::NoUpdateAvailable, core::UpdateMessage::PasswordRequest,
};

} // namespace

// Registers both halves of each function: the dialog views under their kind for the prompter, and
// the commands under their id for the main window's menus. The kind names must match what the
// forms report, because the views cast the form without checking its type.
void registerMaintenance(core::WindowRegistry& registry)
{
    core::RegisterMaintenanceProcedures();
    core::registerSetIMEView();
    // The parent argument is ignored here and for DataResume, as runFileDialog() takes the active
    // window instead.
    core::QtPrompter::registerDialogView(QStringLiteral("DataBak"), [](core::DialogForm& form, QWidget*) {
        return runFileDialog(static_cast<core::TfrmDataBak&>(form),
                             QStringLiteral("数据备份是为了将数据生成另一个文件存放并保存，在当前数据遭受意外损坏时，可以将备份的数据恢复，"
                                            "备份数据可以将您的损失减到最小。建议每日备份数据一次。"),
                             QStringLiteral("备份路径："), QStringLiteral("开始备份(&O)"));
    });
    core::QtPrompter::registerDialogView(QStringLiteral("DataResume"), [](core::DialogForm& form, QWidget*) {
        return runFileDialog(static_cast<core::TfrmDataResume&>(form),
                             QStringLiteral("数据恢复是：当前数据遭受意外损坏时，可以将备份的数据恢复，将您的损失减到最小。"
                                            "建议每日备份数据一次，以备数据恢复时用。"),
                             QStringLiteral("恢复文件："), QStringLiteral("开始恢复(&O)"));
    });
    core::QtPrompter::registerDialogView(QStringLiteral("ClearData"), runClearData);

    registry.registerDialog(core::CmdBackup, [](core::TDM& dm, QWidget*, const core::WindowRequest&) { core::BackupCommand(dm); });
    // Restoring gets hooks built from the parent, so the command can close the child windows and
    // end the program; backup and initialization are called without any.
    registry.registerDialog(core::CmdRestore, [](core::TDM& dm, QWidget* parent, const core::WindowRequest&) {
        core::RestoreCommand(dm, hooksOf(parent));
    });
    registry.registerDialog(core::CmdInitialize,
                            [](core::TDM& dm, QWidget*, const core::WindowRequest&) { core::InitializeCommand(dm); });
    registry.registerDialog(core::CmdCompact, [](core::TDM& dm, QWidget* parent, const core::WindowRequest&) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        core::MaintenanceHooks hooks = hooksOf(parent);
        QApplication::restoreOverrideCursor();
        core::CompactCommand(dm, hooks);
    });
    registry.registerDialog(core::CmdReportDesigner,
                            [](core::TDM& dm, QWidget*, const core::WindowRequest&) { printing::openReportDesigner(dm); });
    registry.registerDialog(QStringLiteral("TfrmSetIME"), [](core::TDM& dm, QWidget*, const core::WindowRequest&) {
        // The form lives on the stack, so it exists only until runDialog() returns.
        core::TfrmSetIME form(dm);
        dm.prompt().runDialog(form);
    });

    // The address is resolved first. The menu item is then disabled and timer 3 started before the
    // check begins, so a second click cannot start another check alongside it.
    core::TfrmMain::setCommand(core::CmdOnlineUpdate, [](core::TDM& dm, core::TfrmMain& main) {
        const QString address = core::ResolveUpdateAddress(dm);
        main.setItemEnabled(core::OnlineUpdateItem, false);
        main.timer(3)->start();
        core::CheckForUpdate(dm, address, AllButLostFile);
    });
    // Timer2's one automatic check: it only speaks when there is something to install.
    core::TfrmMain::setCommand(core::CmdOnlineUpdate + QStringLiteral("Auto"),
                               [](core::TDM& dm, core::TfrmMain&) { core::AutomaticUpdateCheck(dm); });
}

} // namespace admin::ui
