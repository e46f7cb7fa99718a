/*
 * Shows the fields of a TfrmChooseDlg1 in a modal dialog built in code and returns whether it was
 * accepted. Values go from the form into the widgets once at the start and back on every press of
 * 确定, after which BitBtn1Click decides whether the dialog closes. The Show flags pick the rows
 * that appear.
 */
#include "finance/ui/ChooseDlg1View.h"

#include "finance/ReceiveCheckFP.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>

namespace finance::ui {

bool RunChooseDlg1(core::DialogForm& form, QWidget* parent)
{
    auto* f = dynamic_cast<TfrmChooseDlg1*>(&form);
    if (!f)
        return false;
    QDialog dlg(parent);
    dlg.setObjectName(QStringLiteral("ChooseDlg1"));
    dlg.setWindowTitle(f->caption());
    auto* layout = new QFormLayout(&dlg);
    auto* date = new QDateEdit(f->date.isValid() ? f->date : QDate::currentDate(), &dlg);
    date->setObjectName(QStringLiteral("RzDateTimeEdit1"));
    date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    date->setCalendarPopup(true);
    layout->addRow(QStringLiteral("结算日期："), date);
    // Digits and a point only; a paste still passes, the form checks on 确定.
    auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), &dlg);
    auto* qty = new QLineEdit(f->QtyText, &dlg);
    qty->setObjectName(QStringLiteral("edQty"));
    qty->setValidator(digits);
    auto* price = new QLineEdit(f->PriceText, &dlg);
    price->setObjectName(QStringLiteral("edPrice"));
    price->setValidator(digits);
    auto* uniform = new QCheckBox(QStringLiteral("统一单价："), &dlg);
    uniform->setObjectName(QStringLiteral("CheckBox1"));
    uniform->setChecked(f->Uniform);
    // An edit given no row is still a child of the dialog and would be drawn over its corner,
    // hence the hide().
    if (f->ShowQty)
        layout->addRow(QStringLiteral("本次结算数量："), qty);
    else
        qty->hide();
    if (f->ShowUniform)
        layout->addRow(uniform, price);
    else if (f->ShowPrice)
        layout->addRow(QStringLiteral("结算单价："), price);
    else
        price->hide();
    if (!f->ShowUniform)
        uniform->hide();
    // With ShowPrice false and Uniform false the price starts disabled, and ticking the box
    // enables it.
    price->setEnabled(f->ShowPrice || f->Uniform);
    QObject::connect(uniform, &QCheckBox::toggled, price, [price, f](bool on) {
        f->Uniform = on;
        price->setEnabled(f->ShowPrice || on);
    });
    auto* memo = new QPlainTextEdit(f->Memo, &dlg);
    memo->setObjectName(QStringLiteral("Memo1"));
    memo->setMaximumHeight(60);
    layout->addRow(QStringLiteral("备注："), memo);
    auto* buttons = new QDialogButtonBox(&dlg);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    layout->addRow(buttons);
    // Capturing locals by reference holds because exec() keeps this function running while the
    // dialog is open. The fields are copied first, as BitBtn1Click gets no arguments; when it
    // returns false the dialog stays open with the input.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, [&] {
        f->date = date->date();
        f->QtyText = qty->text();
        f->PriceText = price->text();
        f->Uniform = uniform->isChecked();
        f->Memo = memo->toPlainText();
        if (f->BitBtn1Click())
            dlg.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    // isVisible() is false until exec() shows the dialog, so the focus waits for its event loop.
    QTimer::singleShot(0, price, [price] {
        if (price->isVisible() && price->isEnabled())
            price->setFocus();
    });
    return dlg.exec() == QDialog::Accepted;
}

} // namespace finance::ui
