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

} // namespace core
