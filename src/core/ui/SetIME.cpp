/*
 * Registers a view that wraps a headless input-method form in a modal dialog. Values go from the
 * form into the combo box before the dialog opens, and return only through the confirm button, so
 * closing it leaves the form's text untouched.
 */
#include "core/ui/SetIME.h"

#include "core/InputMethod.h"
#include "core/ui/QtPrompter.h"

#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace core {

void registerSetIMEView()
{
    QtPrompter::registerDialogView(QStringLiteral("SetIME"), [](DialogForm& form, QWidget* parent) {
        auto* ime = dynamic_cast<TfrmSetIME*>(&form);
        if (!ime)
            return false;
        // Runs before the widgets are built, because the combo box copies the form's list and text
        // just once.
        ime->FormShow();
        QDialog d(parent);
        d.setWindowTitle(ime->caption());
        auto* grid = new QGridLayout(&d);
        auto* picture = new QLabel;
        picture->setPixmap(d.style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(48, 48));
        grid->addWidget(picture, 0, 0, 3, 1);
        grid->addWidget(new QLabel(QStringLiteral("默认输入法：")), 0, 1);
        auto* combo = new QComboBox;
        combo->setObjectName(QStringLiteral("ComboBox1"));
        // Editable, so that setCurrentText also shows a text that is missing from the list.
        combo->setEditable(true);
        combo->addItems(ime->ComboBox1Items);
        combo->setCurrentText(ime->ComboBox1Text);
        grid->addWidget(combo, 0, 2);
        grid->addWidget(new QLabel(QStringLiteral("设置您习惯的输入法，可以使您在输入\n中文的编辑匡中自动切换\n注意：设置后确认立即生效")), 1, 1, 1, 2);
        auto* ok = new QPushButton(QStringLiteral("确认"));
        ok->setObjectName(QStringLiteral("BitBtn1"));
        ok->setDefault(true);
        auto* close = new QPushButton(QStringLiteral("关闭"));
        close->setObjectName(QStringLiteral("BitBtn2"));
        grid->addWidget(ok, 2, 1);
        grid->addWidget(close, 2, 2);
        // Capturing locals by reference relies on exec() blocking below. The text is stored first
        // because BitBtn1Click takes no argument.
        QObject::connect(ok, &QPushButton::clicked, &d, [&] {
            ime->ComboBox1Text = combo->currentText();
            ime->BitBtn1Click();
            d.accept();
        });
        QObject::connect(close, &QPushButton::clicked, &d, &QDialog::reject);
        return d.exec() == QDialog::Accepted;
    });
}

} // namespace core
