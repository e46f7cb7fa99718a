#pragma once
// The program's application object: an error that no window handled ends
// here and is shown once, translated, and the program goes on.

#include <QApplication>

namespace core {

class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Shows an error through the translator and the data module's prompter
// (the log when there is none).
void ShowUnhandled(const QString& message);

// Qt's own texts in Chinese: the buttons of message boxes (确定, 取消, 是,
// 否), the file and print dialogs, the context menus of edit boxes. Loads
// Qt's translations (Debian's qt6-translations-l10n) once and sets the
// Chinese locale for dates and numbers Qt formats itself. False when the
// translations are not installed.
bool LoadChineseTranslations();

// The program's own icon (the first character of the title on a blue-green
// tile), drawn at the sizes title bars and task bars ask for: the title icon
// of the main window, of every window opened inside it and of the dialogs.
QIcon ProgramIcon();

} // namespace core
