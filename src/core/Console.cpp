/*
 * Runs a child process to its end inside Run, handing its output to the call-backs as it arrives.
 * Each cycle waits up to 10 ms, then passes on at most one chunk per pipe and polls, so a
 * call-back can ask for termination between chunks.
 */
#include "core/Console.h"

#include <QProcess>

namespace core {

namespace {
constexpr qint64 kChunk = 1024;

bool waiting(QProcess& p, QProcess::ProcessChannel ch)
{
    // Leaves ch selected, which the read in readChunk relies on.
    p.setReadChannel(ch);
    return p.bytesAvailable() > 0;
}

// At most one chunk per pipe per cycle; the rest waits for the next one.
void readChunk(QProcess& p, QProcess::ProcessChannel ch, TRedirectedConsole& self,
               const std::function<void(TRedirectedConsole&, const QByteArray&)>& cb)
{
    if (!waiting(p, ch))
        return;
    const QByteArray data = p.read(kChunk);
    if (cb && !data.isEmpty())
        cb(self, data);
}
} // namespace

TRedirectedConsole::TRedirectedConsole(const QString& program, const QStringList& arguments)
    : m_program(program), m_arguments(arguments)
{
}

TRedirectedConsole::~TRedirectedConsole() { m_terminate = true; }

bool TRedirectedConsole::Run()
{
    m_terminate = false;
    m_exitCode = -1;
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(m_program, m_arguments);
    if (!p.waitForStarted(5000))
        return false;
    m_running = true;
    if (!StdInData.isEmpty())
        p.write(StdInData);
    // Closing lets a child that reads its input to the end finish; QProcess still delivers the
    // data already queued.
    p.closeWriteChannel();
    while (!p.waitForFinished(10) && p.state() != QProcess::NotRunning) {
        if (m_terminate)
            p.kill();
        readChunk(p, QProcess::StandardOutput, *this, OnStdOut);
        readChunk(p, QProcess::StandardError, *this, OnStdErr);
        if (OnPoll)
            OnPoll(*this);
    }
    // What is left after the end is read in full, output before error.
    while (waiting(p, QProcess::StandardOutput) || waiting(p, QProcess::StandardError)) {
        readChunk(p, QProcess::StandardOutput, *this, OnStdOut);
        readChunk(p, QProcess::StandardError, *this, OnStdErr);
    }
    // A crashed or killed child reports -1, the same value as one that never started. It is set
    // before OnProcessEnd so the call-back can read it.
    m_exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    m_running = false;
    if (OnProcessEnd)
        OnProcessEnd(*this);
    return true;
}

} // namespace core
