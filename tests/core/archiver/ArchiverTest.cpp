// The 7-Zip driven archiver: packing and unpacking with a password, progress
// from the output, and the missing-program exit.
#include "core/DataModule.h"
#include "core/OBRARCompress.h"
#include "db/Dataset.h"
#include "fixtures/ScriptedPrompter.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// ASSERT_TRUE leaves only this helper, so after a failed open the calling test runs on. The file
// is flushed and closed when f goes out of scope.
void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// A file that can't be opened reads as empty. The tests compare with content that is not empty, so
// a missing file still fails them.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Random bytes hardly compress, so the archive stays about as large as the input and the packer
// has real work to report on.
QByteArray randomBytes(int n)
{
    QByteArray b(n, '\0');
    for (char& c : b)
        c = char(QRandomGenerator::global()->bounded(256));
    return b;
}

TEST(Archiver, PackAndUnpackWithPasswordAndProgress)
{
    QTemporaryDir dir;
    const QString big = dir.filePath(QStringLiteral("报表.fr3"));
    const QString small = dir.filePath(QStringLiteral("sub/b.txt"));
    QDir().mkpath(dir.filePath(QStringLiteral("sub")));
    const QByteArray bigData = randomBytes(1024 * 1024);
    writeFile(big, bigData);
    writeFile(small, "hello");

    core::TOBRARCompress pack;
    pack.RARFileName = dir.filePath(QStringLiteral("t.fr8"));
    pack.SourceFiles = { big, small };
    pack.Password = QStringLiteral("vmzkt802791!& with blank");   // a blank no longer splits anything
    QList<int> progress;
    // The callback writes into a local by reference and must be set before Compress, which reports
    // while it runs.
    pack.OnCompressing = [&](core::TOBRARCompress&, int p) { progress << p; };
    ASSERT_TRUE(pack.Compress());
    // Without this check the range loop below would pass on an empty list.
    ASSERT_FALSE(progress.isEmpty());
    for (int p : progress)
        EXPECT_TRUE(p >= 0 && p <= 100) << p;

    // Files are stored without their folders; the right password unpacks them.
    const QString out = dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(core::UnpackFile(pack.RARFileName, out, pack.Password));
    EXPECT_EQ(readFile(out + QStringLiteral("/报表.fr3")), bigData);
    EXPECT_EQ(readFile(out + QStringLiteral("/b.txt")), QByteArray("hello"));

    // A wrong or missing password fails and leaves nothing behind.
    const QString wrong = dir.filePath(QStringLiteral("wrong"));
    EXPECT_FALSE(core::UnpackFile(pack.RARFileName, wrong, QStringLiteral("guess")));
    EXPECT_FALSE(QFile::exists(wrong + QStringLiteral("/b.txt")));
    EXPECT_FALSE(core::UnpackFile(pack.RARFileName, wrong, QString()));
    // A missing archive is an ordinary failure answered with false; only a missing program throws.
    EXPECT_FALSE(core::UnpackFile(dir.filePath(QStringLiteral("none.fr8")), wrong, QStringLiteral("x")));

    // Unpacking overwrites what is there.
    writeFile(out + QStringLiteral("/b.txt"), "old");
    ASSERT_TRUE(core::UnpackFile(pack.RARFileName, out, pack.Password));
    EXPECT_EQ(readFile(out + QStringLiteral("/b.txt")), QByteArray("hello"));
}

// The handlers are fed by hand, so no program runs. Any text with a percent mark reports progress
// and counts as success, until error output takes the success back.
TEST(Archiver, OutputPiecesDecideProgressAndSuccess)
{
    struct Case { QByteArray piece; bool isError; int expectProgress; };
    const Case cases[] = {
        { "\b\b\b\b  45%\b\b\b\b", false, 45 },
        { "  7% 3 + a.bin", false, 7 },
        { "Adding  file.fr3  45%", false, 0 },   // no number before the mark still counts as progress
    };
    for (const Case& c : cases) {
        core::TOBRARCompress z;
        // Starting at -1 tells a reported 0, as in the third case, from no report at all.
        int got = -1;
        z.OnCompressing = [&](core::TOBRARCompress&, int p) { got = p; };
        z.HandleStdOut(c.piece);
        EXPECT_EQ(got, c.expectProgress) << c.piece.constData();
        EXPECT_TRUE(z.succeeded());
        z.HandleStdErr("ERROR: Wrong password");
        EXPECT_FALSE(z.succeeded());
    }
    core::TOBRARCompress quiet;
    quiet.HandleStdOut("Scanning the drive");
    EXPECT_FALSE(quiet.succeeded());
}

// The search path is pointed at an empty folder so that the program can't be found. UnpackFile
// takes no data module, so the message reaches the prompter through the global instance.
TEST(Archiver, MissingProgramShowsItsMessageAndAborts)
{
    QTemporaryDir emptyPath;
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", emptyPath.path().toLocal8Bit());
    core::TDM dm;
    core::TDM::setInstance(&dm);
    testsupport::ScriptedPrompter prompter;
    dm.prompter = &prompter;
    prompter.expectMessage(QStringLiteral("在当前目录没找到 7zz 文件!"));
    // EXPECT rather than ASSERT, so that the lines restoring PATH and the instance run even when
    // this fails.
    EXPECT_THROW(core::UnpackFile(QStringLiteral("/tmp/x.fr8"), QStringLiteral("/tmp"), QStringLiteral("p")), db::Abort);
    qputenv("PATH", oldPath);
    // Cleared before dm leaves scope, or later tests would find a dangling pointer.
    core::TDM::setInstance(nullptr);
    ASSERT_EQ(prompter.messages().size(), 1);
    EXPECT_EQ(prompter.messages().first().caption, QStringLiteral("错误"));
    EXPECT_EQ(prompter.messages().first().icon, core::Icon::Error);
}

} // namespace
