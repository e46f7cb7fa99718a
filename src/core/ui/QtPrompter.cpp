#include "core/ui/QtPrompter.h"

#include "core/ui/FileDialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QInputDialog>
#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QPushButton>
#include <QtDebug>

namespace core {

namespace {

QHash<QString, QtPrompter::DialogView>& views()
{
    static QHash<QString, QtPrompter::DialogView> v;
    return v;
}

const std::pair<int, QMessageBox::StandardButton> kButtons[] = {
    { Ok, QMessageBox::Ok },       { Cancel, QMessageBox::Cancel }, { Yes, QMessageBox::Yes },
    { No, QMessageBox::No },       { Abort, QMessageBox::Abort },   { Retry, QMessageBox::Retry },
    { Ignore, QMessageBox::Ignore },
};

QMessageBox::Icon boxIcon(Icon icon)
{
    switch (icon) {
    case Icon::Information:
        return QMessageBox::Information;
    case Icon::Warning:
        return QMessageBox::Warning;
    case Icon::Error:
        return QMessageBox::Critical;
    case Icon::Question:
        return QMessageBox::Question;
    case Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

QtPrompter::QtPrompter(QWidget* parent) : m_parent(parent) {}

int QtPrompter::message(const QString& text, const QString& caption, Icon icon, int buttons, int defaultButton)
{
    if (buttons == NoButton)
        buttons = Ok;
    QMessageBox box(boxIcon(icon), caption, text, QMessageBox::NoButton, m_parent);
    // Texts carry data (names, bill numbers); they are shown as typed, never as markup.
    box.setTextFormat(Qt::PlainText);
    // A short text would make the box narrower than its title, which the
    // title bar then cuts ("青石… 软件"): the box is at least as wide as the
    // title with the bar's icon and buttons beside it.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        const int titleWidth = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(caption) + 140;
        grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
    for (const auto& [b, sb] : kButtons) {
        if (buttons & b) {
            QAbstractButton* button = box.addButton(sb);
            if (b == defaultButton)
                box.setDefaultButton(qobject_cast<QPushButton*>(button));
        }
    }
    box.exec();
    const QMessageBox::StandardButton pressed = box.standardButton(box.clickedButton());
    for (const auto& [b, sb] : kButtons) {
        if (sb == pressed)
            return b;
    }
    // Closed without a button (Esc or the title bar): the answer that backs out.
    for (int b : { int(Cancel), int(No), int(Abort), int(Ok) }) {
        if (buttons & b)
            return b;
    }
    return defaultButton;
}

bool QtPrompter::input(const QString& caption, const QString& prompt, QString& value)
{
    bool ok = false;
    const QString text = QInputDialog::getText(m_parent, caption, prompt, QLineEdit::Normal, value, &ok);
    if (ok)
        value = text;
    return ok;
}

QString QtPrompter::openFile(const QString& caption, const QString& dir, const QString& filter)
{
    return askOpenFileName(m_parent, caption, dir, filter);
}

QString QtPrompter::saveFile(const QString& caption, const QString& dir, const QString& filter)
{
    // A bare file name is proposed where the clerk saved the last file.
    const bool bareName = !dir.isEmpty() && QFileInfo(dir).isRelative();
    return askSaveFileName(m_parent, caption, bareName ? QDir(saveFolder()).filePath(dir) : dir, filter);
}

QString QtPrompter::chooseFolder(const QString& caption, const QString& dir)
{
    return askExistingDirectory(m_parent, caption, dir);
}

bool QtPrompter::runDialog(DialogForm& form)
{
    const DialogView view = views().value(form.dialogKind().toLower());
    if (!view) {
        qWarning() << "no view registered for dialog form" << form.dialogKind();
        message(QStringLiteral("窗口“%1”（%2）尚无界面，无法打开！").arg(form.caption(), form.dialogKind()),
                QStringLiteral("错误"), Icon::Error, Ok, Ok);
        return false;
    }
    return view(form, m_parent);
}

void QtPrompter::registerDialogView(const QString& kind, DialogView view) { views().insert(kind.toLower(), std::move(view)); }

bool QtPrompter::hasDialogView(const QString& kind) { return views().contains(kind.toLower()); }

} // namespace core
