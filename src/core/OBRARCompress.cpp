/*
 * Builds 7-Zip command lines, runs the archiver as a child process and judges the outcome from its
 * error output and exit code. Callers fill the public fields first, then call Compress() or
 * Extract(); the two shorthands do this with a fresh object. Both methods hand their arguments to
 * run(), which resets the result flags, starts the program and passes its output to the handlers.
 */
#include "core/OBRARCompress.h"

#include "core/Console.h"
#include "core/DataModule.h"
#include "db/Dataset.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace core {

namespace {

const QString kArchiver = QStringLiteral("7zz");

[[noreturn]] void archiverMissing()
{
    // The exception is thrown even with no prompter to show the message, so run() never goes on
    // with an empty program path.
    if (TDM::hasInstance() && TDM::instance().prompter)
        TDM::instance().prompter->message(QStringLiteral("在当前目录没找到 %1 文件!").arg(kArchiver), QStringLiteral("错误"),
                                          Icon::Error, Ok, Ok);
    throw db::Abort();
}

QByteArray passwordInput(const QString& password)
{
    // The newline ends the line the archiver reads as the password; without a password nothing is
    // sent.
    return password.isEmpty() ? QByteArray() : password.toUtf8() + '\n';
}

} // namespace

QString TOBRARCompress::ArchiverProgram()
{
    const QString local = QDir(QCoreApplication::applicationDirPath()).filePath(kArchiver);
    if (QFileInfo(local).isExecutable())
        return local;
    return QStandardPaths::findExecutable(kArchiver);
}

void TOBRARCompress::HandleStdOut(const QByteArray& piece)
{
    const QString text = QString::fromLocal8Bit(piece);
    const int pct = text.indexOf(QLatin1Char('%'));
    if (pct < 0)
        return;
    // Only the text before the first "%" counts: "  42% x" reports 42, while "a 5%" fails the
    // conversion and reports 0.
    QString number = text.left(pct);
    // Progress pieces come padded with blanks and backspaces.
    while (!number.isEmpty() && (number.front().isSpace() || number.front().category() == QChar::Other_Control))
        number.remove(0, 1);
    while (!number.isEmpty() && (number.back().isSpace() || number.back().category() == QChar::Other_Control))
        number.chop(1);
    bool ok = false;
    int value = number.toInt(&ok);
    if (!ok)
        value = 0;
    if (OnCompressing)
        OnCompressing(*this, value);
    // Provisional only: once the process has ended, run() sets the flag again from m_error and the
    // exit code.
    m_success = true;
}

void TOBRARCompress::HandleStdErr(const QByteArray& piece)
{
    if (!piece.trimmed().isEmpty()) {
        // Blank pieces are ignored. m_error stays set until the next run, so later progress output
        // cannot turn the result into success.
        m_success = false;
        m_error = true;
    }
}

bool TOBRARCompress::run(const QStringList& args)
{
    m_success = false;
    m_error = false;
    const QString program = ArchiverProgram();
    if (program.isEmpty())
        archiverMissing();
    // Progress to standard output, errors to standard error.
    QStringList all{ args.first(), QStringLiteral("-y"), QStringLiteral("-bsp1"), QStringLiteral("-bso1"), QStringLiteral("-bse2") };
    // The command letter must come first and the common switches before the "--" in args, after
    // which nothing is read as a switch.
    all += args.mid(1);
    TRedirectedConsole console(program, all);
    console.StdInData = passwordInput(Password);
    console.OnStdOut = [this](TRedirectedConsole&, const QByteArray& b) { HandleStdOut(b); };
    console.OnStdErr = [this](TRedirectedConsole&, const QByteArray& b) { HandleStdErr(b); };
    if (!console.Run())
        return false;
    // Small archives may finish without a progress mark; the exit code then
    // tells, and a failing exit code is never taken for success.
    m_success = !m_error && console.exitCode() == 0;
    return m_success;
}

bool TOBRARCompress::Compress()
{
    QStringList args{ QStringLiteral("a"), QStringLiteral("-t7z"), QStringLiteral("-mx%1").arg(CompressLevel) };
    // A bare -p makes the archiver ask for the password, which run() supplies; -mhe=on encrypts
    // the file names too.
    if (!Password.isEmpty())
        args << QStringLiteral("-p") << QStringLiteral("-mhe=on");
    args << QStringLiteral("--") << QFileInfo(RARFileName).absoluteFilePath();
    for (const QString& f : SourceFiles)
        args << QFileInfo(f).absoluteFilePath();
    return run(args);
}

bool TOBRARCompress::Extract()
{
    // An empty UnPath means the current directory.
    const QString dest = QFileInfo(UnPath.isEmpty() ? QStringLiteral(".") : UnPath).absoluteFilePath();
    QStringList args{ QStringLiteral("x") };
    // The folder must follow -o directly, in the same argument.
    args << QStringLiteral("-o") + dest;
    args << QStringLiteral("--") << QFileInfo(RARFileName).absoluteFilePath();
    return run(args);
}

bool PackFiles(const QString& archive, const QStringList& files, const QString& password, int level)
{
    TOBRARCompress z;
    z.RARFileName = archive;
    z.SourceFiles = files;
    z.Password = password;
    z.CompressLevel = level;
    return z.Compress();
}

bool UnpackFile(const QString& archive, const QString& destFolder, const QString& password)
{
    TOBRARCompress z;
    z.RARFileName = archive;
    z.UnPath = destFolder;
    z.Password = password;
    return z.Extract();
}

} // namespace core
