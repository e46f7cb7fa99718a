#pragma once
// A refusal met inside a bill's save transaction (e.g. a summary line that
// finds no open source line): thrown instead of showing the message there,
// so that the save rolls back and ends its lock first. The bill's save
// (TfrmBase2::saveUnique) catches it, keeps the bill in editing with its
// edits and shows the text as information once nothing is locked any more.

#include <QByteArray>
#include <QString>
#include <exception>

namespace framework {

class SaveRefusal : public std::exception {
public:
    explicit SaveRefusal(const QString& text) : m_text(text), m_what(text.toUtf8()) {}
    const QString& text() const { return m_text; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_text;
    QByteArray m_what;
};

} // namespace framework
