#pragma once
// Every question the program asks and every message it shows goes through a
// Prompter: the Qt one shows real dialogs, the test one answers from a script.

#include <QString>
#include <QStringList>
#include <functional>

namespace core {

enum class Icon { None, Information, Warning, Error, Question };

// Buttons, combinable; the answer is one of them.
enum Button : int {
    NoButton = 0,
    Ok = 0x1,
    Cancel = 0x2,
    Yes = 0x4,
    No = 0x8,
    Abort = 0x10,
    Retry = 0x20,
    Ignore = 0x40,
};

// A modal dialog form run through the prompter. Headless dialog forms
// (pickers, finders, login) implement it; the Qt prompter finds a view for the
// form by its kind, the test prompter hands it to the script.
class DialogForm {
public:
    virtual ~DialogForm() = default;
    virtual QString dialogKind() const = 0;   // e.g. "Login", "GetGoods", "Find"
    virtual QString caption() const = 0;
};

class Prompter {
public:
    virtual ~Prompter() = default;
    // A message box; returns the button pressed (defaultButton when Enter).
    virtual int message(const QString& text, const QString& caption, Icon icon = Icon::Information,
                        int buttons = Ok, int defaultButton = Ok) = 0;
    // An input box; returns false when cancelled.
    virtual bool input(const QString& caption, const QString& prompt, QString& value) = 0;
    // File choice; empty when cancelled. filter as in Qt ("Excel (*.xlsx)").
    virtual QString openFile(const QString& caption, const QString& dir, const QString& filter) = 0;
    // dir: a folder, a whole path (that file proposed), or a bare file name,
    // proposed in the folder the last file was saved in (at first on the
    // desktop), which only the dialog knows.
    virtual QString saveFile(const QString& caption, const QString& dir, const QString& filter) = 0;
    virtual QString chooseFolder(const QString& caption, const QString& dir) = 0;
    // Runs a dialog form modally; returns true for OK.
    virtual bool runDialog(DialogForm& form) = 0;

    // Shorthands with the captions most messages use.
    void info(const QString& text, const QString& caption = QStringLiteral("提示"))
    {
        message(text, caption, Icon::Information, Ok, Ok);
    }
    void warn(const QString& text, const QString& caption = QStringLiteral("提示"))
    {
        message(text, caption, Icon::Warning, Ok, Ok);
    }
    void error(const QString& text, const QString& caption = QStringLiteral("提示"))
    {
        message(text, caption, Icon::Error, Ok, Ok);
    }
    // Yes/No question; true for Yes.
    bool confirm(const QString& text, const QString& caption, bool defaultYes = true)
    {
        return message(text, caption, Icon::Question, Yes | No, defaultYes ? Yes : No) == Yes;
    }
};

} // namespace core
