#pragma once
// Keyboard input for the widget tests, delivered as the window system would:
// shortcuts first, then the key to the widget that has the focus.
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text, bool autorep, ushort count);

namespace keys {

inline void click(QWidget* target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {})
{
    QWidget* w = QApplication::focusWidget() ? QApplication::focusWidget() : target;
    if (!qt_sendShortcutOverrideEvent(w, 0, key, mods, text, false, 1)) {
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(w, &press);
    }
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : target, &release);
}

// Types text character by character into whatever has the focus (an editor
// that the first key opened gets the rest).
inline void type(QWidget* target, const QString& text)
{
    for (const QChar ch : text) {
        int key = 0;
        if (ch.isLetter() && ch.unicode() < 128)
            key = Qt::Key_A + (ch.toUpper().unicode() - 'A');
        else if (ch.isDigit())
            key = Qt::Key_0 + (ch.unicode() - '0');
        else if (ch.unicode() < 128)
            key = ch.unicode();
        click(target, key, Qt::NoModifier, QString(ch));
    }
}

inline void enter(QWidget* target)
{
    click(target, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
}

} // namespace keys
