#include "masterdata/ui/RegisterWindows.h"

#include "core/ui/Main.h"
#include "core/ui/QtPrompter.h"
#include "masterdata/Requests.h"

#include <QDialog>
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

} // namespace

void registerRequestPoll()
{
    core::QtPrompter::registerDialogView(QStringLiteral("Reply"), [](core::DialogForm& form, QWidget* parent) {
        auto* reply = dynamic_cast<TfrmReply*>(&form);
        return reply && runReply(*reply, parent);
    });
    core::TfrmMain::setRequestPoll([](core::TDM& dm) {
        // One poll per data module, so that a tick never opens a second dialog.
        static std::map<core::TDM*, std::unique_ptr<RequestPoll>> polls;
        auto& poll = polls[&dm];
        if (!poll)
            poll = std::make_unique<RequestPoll>(dm);
        poll->tick();
    });
}

} // namespace masterdata::ui
