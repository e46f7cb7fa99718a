#pragma once
// The Prompter of the running program: real message boxes, input boxes and
// file dialogs, and a registry of the views that show headless dialog forms.

#include "core/Prompter.h"

#include <QPointer>
#include <QWidget>
#include <QString>
#include <functional>

namespace core {

class QtPrompter : public Prompter {
public:
    // Shows the form modally over parent; returns true for OK.
    using DialogView = std::function<bool(DialogForm& form, QWidget* parent)>;

    explicit QtPrompter(QWidget* parent = nullptr);
    // The window the boxes are centred over (the main window once it exists).
    void setParent(QWidget* parent) { m_parent = parent; }
    QWidget* parent() const { return m_parent; }

    int message(const QString& text, const QString& caption, Icon icon = Icon::Information,
                int buttons = Ok, int defaultButton = Ok) override;
    bool input(const QString& caption, const QString& prompt, QString& value) override;
    QString openFile(const QString& caption, const QString& dir, const QString& filter) override;
    QString saveFile(const QString& caption, const QString& dir, const QString& filter) override;
    QString chooseFolder(const QString& caption, const QString& dir) override;
    // Finds the view registered for form.dialogKind(); an unknown kind is
    // reported in an error box and counts as cancelled.
    bool runDialog(DialogForm& form) override;

    // Views of the dialog forms, by kind (case-insensitive); a later
    // registration of a kind replaces the earlier one.
    static void registerDialogView(const QString& kind, DialogView view);
    static bool hasDialogView(const QString& kind);

private:
    QPointer<QWidget> m_parent;
};

} // namespace core
