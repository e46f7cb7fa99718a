/*
 * Shows the choice held by a TfrmChooseType and carries the answer back through that same form
 * object. The constructor fills the widgets from the form, accept() writes the picked index back,
 * and a cancel leaves the form as it was. The function at the end ties the dialog to the key
 * ChooseType; its lambda builds one dialog per request, runs it modally and reports whether it was
 * accepted.
 */
#include "masterdata/ui/ChooseTypeDialog.h"

#include "core/ui/QtPrompter.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace masterdata::ui {

ChooseTypeDialog::ChooseTypeDialog(TfrmChooseType& form, QWidget* parent) : QDialog(parent), m_form(form)
{
    setObjectName(QStringLiteral("TfrmChooseType"));
    setWindowTitle(form.caption());
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("你想删除类别"), this), 0, 0);
    m_deleted = new QLineEdit(form.Edit1, this);
    m_deleted->setObjectName(QStringLiteral("Edit1"));
    m_deleted->setReadOnly(true);
    grid->addWidget(m_deleted, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("并将其所属资料移到"), this), 1, 0);
    m_list = new QComboBox(this);
    m_list->setObjectName(QStringLiteral("ComboBox1"));
    m_list->setEditable(false);
    m_list->addItems(form.items);
    m_list->setCurrentIndex(form.itemIndex);
    grid->addWidget(m_list, 1, 1);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    // accept() is virtual, so this connection reaches the override below, which stores the index
    // before closing.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    grid->addWidget(buttons, 2, 0, 1, 2);
    setFixedSize(sizeHint().expandedTo(QSize(320, 0)));
    m_list->setFocus();
}

void ChooseTypeDialog::accept()
{
    m_form.itemIndex = m_list->currentIndex();
    QDialog::accept();
}

void registerChooseTypeView()
{
    core::QtPrompter::registerDialogView(QStringLiteral("ChooseType"), [](core::DialogForm& form, QWidget* parent) {
        // A form of another type gets no dialog and the answer false, the same as a cancel.
        auto* choose = dynamic_cast<TfrmChooseType*>(&form);
        if (!choose)
            return false;
        ChooseTypeDialog dialog(*choose, parent);
        return dialog.exec() == QDialog::Accepted;
    });
}

} // namespace masterdata::ui
