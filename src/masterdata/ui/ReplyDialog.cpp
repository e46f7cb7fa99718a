/*
 * Provides the two modal dialogs of the request exchange and the poll driven by the main window.
 * registerRequestPoll hands QtPrompter one handler for each dialog name; a handler casts the
 * general form to its own class, runs the dialog and returns whether it was accepted. The form
 * objects carry the data: the dialogs fill their widgets from them, and the request dialog writes
 * the entries back before its check.
 */
#include "masterdata/ui/RegisterWindows.h"

#include "core/ui/Main.h"
#include "core/ui/QtPrompter.h"
#include "masterdata/Requests.h"

#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QLineEdit>
#include <QShortcut>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <map>
#include <memory>

namespace masterdata::ui {

namespace {

// The answer dialog: the request, its note, 同意 or 拒绝 (closing refuses).
bool runReply(TfrmReply& reply, QWidget* parent)
{
    // The widgets are children of this stack dialog and go with it. Nothing is written back to
    // reply, so the answer is the return value alone: true for 同意, false for 拒绝, Escape or the
    // close box.
    QDialog dialog(parent);
    dialog.setWindowTitle(reply.caption());
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("请求信息："), &dialog));
    layout->addWidget(new QLabel(reply.Label1, &dialog));
    layout->addWidget(new QLabel(reply.Label2, &dialog));
    layout->addWidget(new QLabel(QStringLiteral("备注说明："), &dialog));
    auto* memo = new QPlainTextEdit(reply.RzMemo1, &dialog);
    memo->setReadOnly(true);
    layout->addWidget(memo);
    auto* buttons = new QDialogButtonBox(&dialog);
    QObject::connect(buttons->addButton(QStringLiteral("同意"), QDialogButtonBox::AcceptRole), &QPushButton::clicked, &dialog,
                     &QDialog::accept);
    QObject::connect(buttons->addButton(QStringLiteral("拒绝"), QDialogButtonBox::RejectRole), &QPushButton::clicked, &dialog,
                     &QDialog::reject);
    layout->addWidget(buttons);
    return dialog.exec() == QDialog::Accepted;
}

// The request dialog: the department as given, an addressee of its users,
// the request text; 提交 (Ctrl+Enter) checks the addressee.
bool runRequest(TfrmRequest& request, QWidget* parent)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(request.caption());
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("请求对象："), &dialog));
    auto* form = new QFormLayout;
    auto* dept = new QLineEdit(request.RzEdit1, &dialog);
    dept->setObjectName(QStringLiteral("RzEdit1"));
    dept->setReadOnly(true);
    form->addRow(QStringLiteral("部门："), dept);
    auto* names = new QComboBox(&dialog);
    names->setObjectName(QStringLiteral("RzComboBox1"));
    names->addItems(request.UserNames);
    // Filling an empty combo box selects its first name. Clearing that makes the user choose an
    // addressee; until then currentText is empty, and that is what the check gets.
    names->setCurrentIndex(-1);
    form->addRow(QStringLiteral("姓名："), names);
    layout->addLayout(form);
    layout->addWidget(new QLabel(QStringLiteral("备注说明："), &dialog));
    auto* memo = new QPlainTextEdit(request.RzMemo1, &dialog);
    memo->setObjectName(QStringLiteral("RzMemo1"));
    layout->addWidget(memo);
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* ok = buttons->addButton(QStringLiteral("提交"), QDialogButtonBox::AcceptRole);
    // Both fields are stored before bbOKExecute, which takes no arguments and works on the form
    // itself. When it returns false the dialog stays open with the entries intact. Capturing by
    // reference is sound because exec returns before the locals go.
    auto submit = [&] {
        request.RzComboBox1 = names->currentText();
        request.RzMemo1 = memo->toPlainText();
        if (request.bbOKExecute())
            dialog.accept();
        else
            names->setFocus();
    };
    // The click goes to submit and the button box's own accepted signal stays unconnected, so
    // AcceptRole alone cannot close the dialog past the check.
    QObject::connect(ok, &QPushButton::clicked, &dialog, submit);
    // In the memo Return alone starts a new line, so sending from the keyboard needs the modifier.
    auto* shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Return")), &dialog);
    QObject::connect(shortcut, &QShortcut::activated, &dialog, submit);
    QObject::connect(buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole), &QPushButton::clicked, &dialog,
                     &QDialog::reject);
    layout->addWidget(buttons);
    dialog.resize(360, 300);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace

void registerRequestPoll()
{
    core::QtPrompter::registerDialogView(QStringLiteral("Request"), [](core::DialogForm& form, QWidget* parent) {
        auto* request = dynamic_cast<TfrmRequest*>(&form);
        // A form of another class gives null, and the short circuit returns false without opening
        // a dialog.
        return request && runRequest(*request, parent);
    });
    core::QtPrompter::registerDialogView(QStringLiteral("Reply"), [](core::DialogForm& form, QWidget* parent) {
        auto* reply = dynamic_cast<TfrmReply*>(&form);
        return reply && runReply(*reply, parent);
    });
    core::TfrmMain::setRequestPoll([](core::TDM& dm) {
        // One poll per data module, so that a tick never opens a second dialog.
        static std::map<core::TDM*, std::unique_ptr<RequestPoll>> polls;
        // The first tick for a data module inserts an empty pointer. Holding it by reference lets
        // the assignment below fill the map's own entry, so later ticks find the same poll with
        // whatever state it keeps.
        auto& poll = polls[&dm];
        if (!poll)
            poll = std::make_unique<RequestPoll>(dm);
        poll->tick();
    });
}

} // namespace masterdata::ui
