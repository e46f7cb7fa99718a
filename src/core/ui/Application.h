#pragma once
// The program's application object: an error that no window handled ends
// here and is shown once, translated, and the program goes on.

#include <QApplication>

namespace core {

class Application : public QApplication {
public:
    Application(int& argc, char** argv) : QApplication(argc, argv) {}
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

} // namespace core
