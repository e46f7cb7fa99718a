#pragma once
// The workstation's preferred input method (ImeName): the list of installed
// input methods and switching to one, over the desktop's input-method
// framework (fcitx5 or IBus). With neither, the list is empty and switching
// does nothing.

#include "core/Prompter.h"

#include <QList>
#include <QString>

namespace core {

class TDM;

struct InputMethodInfo {
    QString name;        // shown and stored in ImeName
    QString id;          // the framework's own name of it
};

// The installed input methods in the framework's order; refreshes the list
// ActivateIme uses.
QList<InputMethodInfo> InstalledInputMethods();

// Switches to the named input method (looked up without regard to case).
// Nothing happens for an empty name or an empty list. A name that is not
// installed switches back to the method used before the current one (the
// one the program last switched away from, or that the user left since);
// when there is none, the keyboard stays as it is.
void ActivateIme(TDM& dm, const QString& name);

// The dialog "设置输入法", headless.
class TfrmSetIME : public DialogForm {
public:
    explicit TfrmSetIME(TDM& dm) : m_dm(dm) {}
    QString dialogKind() const override { return QStringLiteral("SetIME"); }
    QString caption() const override { return QStringLiteral("设置输入法"); }
    void FormShow();       // ComboBox1Text := ImeName, ComboBox1Items := the installed methods
    void BitBtn1Click();   // ImeName := trimmed text, written to Setting.INI
    QString ComboBox1Text;
    QStringList ComboBox1Items;

private:
    TDM& m_dm;
};

} // namespace core
