#pragma once
// TRedirectedConsole: runs one console program as a hidden child process with
// its standard input, output and error redirected, and reports its output
// while the calling thread waits for it (polling every 10 ms).

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace core {

class TRedirectedConsole {
public:
    // The program and its arguments are passed as a list, never through a
    // shell, so blanks and quotes in an argument cannot split it.
    TRedirectedConsole(const QString& program, const QStringList& arguments);
    ~TRedirectedConsole();
    TRedirectedConsole(const TRedirectedConsole&) = delete;
    TRedirectedConsole& operator=(const TRedirectedConsole&) = delete;

    // Starts the child and returns when it has ended; false when it could not
    // be started (no call-back runs then).
    bool Run();
    // Asks Run to end the child at its next poll.
    void RequestTerminate() { m_terminate = true; }
    bool running() const { return m_running; }
    int exitCode() const { return m_exitCode; }

    // Written to the child's standard input right after the start, which is
    // then closed (a password given this way does not show in the process list).
    QByteArray StdInData;

    std::function<void(TRedirectedConsole&, const QByteArray&)> OnStdOut;
    std::function<void(TRedirectedConsole&, const QByteArray&)> OnStdErr;
    std::function<void(TRedirectedConsole&)> OnPoll;
    std::function<void(TRedirectedConsole&)> OnProcessEnd;

private:
    QString m_program;
    QStringList m_arguments;
    bool m_terminate = false;
    bool m_running = false;
    int m_exitCode = -1;
};

} // namespace core
