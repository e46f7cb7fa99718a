/*
 * Runs IniFile against real files, each test in a temporary folder of its own that is deleted when
 * the test returns, so no state passes between tests. Input is mostly laid down as raw bytes,
 * which fixes encoding and line ends exactly. Results of writes are then read from disk, either as
 * bytes or through a second IniFile on the same path, so that a value held only in memory cannot
 * satisfy a check.
 */
#include "db/Connection.h"
#include "db/IniFile.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using db::IniFile;

namespace {

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    // A fatal ASSERT needs a function returning void, so a failed open is only recorded here and
    // the caller goes on with empty bytes.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // On failure this leaves only the helper; the calling test runs on. The QFile destructor
    // closes and flushes the file, so an IniFile made afterwards sees all the bytes.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// "中文" in code page 936.
const QByteArray kZhongWenGbk = QByteArray::fromHex("d6d0cec4");

} // namespace

TEST(IniFile, GbkRoundTripWithChineseNamesKeepsOrderCommentsAndCase)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Setting.INI");
    // An existing file as Windows tools leave it: GBK, CRLF, a comment, spaces around '='.
    writeBytes(path, QByteArray("; workstation\r\n[USER SETTING]\r\nDBType = pgsql \r\nUserId=system\r\n\r\n[")
                         + kZhongWenGbk + QByteArray("]\r\n") + kZhongWenGbk + QByteArray("=\"  quoted  \"\r\n"));
    {
        // The program asks for the file under another case of its name.
        IniFile ini(dir.filePath("setting.ini"));
        EXPECT_TRUE(ini.exists());
        // The path takes the spelling found on disk, so a later save goes to the existing file and
        // not to a second one beside it.
        EXPECT_EQ(QFileInfo(ini.path()).fileName(), QStringLiteral("Setting.INI"));
        EXPECT_EQ(ini.readString("user setting", "DBTYPE"), QStringLiteral("pgsql"));
        // The quotes are dropped, but the spaces inside them belong to the value.
        EXPECT_EQ(ini.readString(QStringLiteral("中文"), QStringLiteral("中文")), QStringLiteral("  quoted  "));
        ini.writeString("USER SETTING", "UserID", "张三");          // same key, other case
        // The new key has to land before the blank line that ends the section, not after it.
        ini.writeString("USER SETTING", "WindowState", "1");        // new key in an old section
        ini.writeString(QStringLiteral("打印预览"), QStringLiteral("边距"), QStringLiteral("10"));
    }
    const QByteArray bytes = readBytes(path);
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(bytes.contains(QByteArray("[") + kZhongWenGbk + "]\r\n"));
    // An empty line in CRLF form is \r\n\r\n, which holds no \n\n; only a bare LF after another
    // line end would match.
    EXPECT_FALSE(bytes.contains("\n\n")) << "every line ends with CRLF";
    // The untouched DBType line keeps its spaces, even the trailing one. The check stops at
    // UserId= because the value after it has changed.
    EXPECT_TRUE(bytes.startsWith("; workstation\r\n[USER SETTING]\r\nDBType = pgsql \r\nUserId="));

    IniFile again(path);
    EXPECT_EQ(again.sections(), (QStringList { "USER SETTING", QStringLiteral("中文"), QStringLiteral("打印预览") }));
    // UserId keeps the spelling and place it had in the file, although it was written as UserID.
    EXPECT_EQ(again.keys("User Setting"), (QStringList { "DBType", "UserId", "WindowState" }));
    EXPECT_EQ(again.readString("USER SETTING", "userid"), QStringLiteral("张三"));
    EXPECT_EQ(again.readInteger(QStringLiteral("打印预览"), QStringLiteral("边距")), 10);
    // The blank line that parts the sections stays in place.
    EXPECT_TRUE(readBytes(path).contains("WindowState=1\r\n\r\n["));
}

TEST(IniFile, ReadsUtf8WithByteOrderMark)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("u.ini");
    writeBytes(path, QByteArray("\xEF\xBB\xBF") + QStringLiteral("[gs]\nOrderNO=合同号\n").toUtf8());
    IniFile ini(path);
    EXPECT_EQ(ini.readString("GS", "orderno"), QStringLiteral("合同号"));
}

TEST(IniFile, MissingFileOrKeyGivesDefaultAndNumbersParseLikeTheProfileReader)
{
    QTemporaryDir dir;
    IniFile none(dir.filePath("none.ini"));
    EXPECT_FALSE(none.exists());
    EXPECT_EQ(none.readString("USER SETTING", "UserId", "system"), QStringLiteral("system"));
    EXPECT_EQ(none.readInteger("USER SETTING", "WindowState", 1), 1);
    EXPECT_FALSE(QFile::exists(dir.filePath("none.ini"))) << "reading creates nothing";

    const QString path = dir.filePath("n.ini");
    writeBytes(path, "[n]\r\nint=12\r\nneg=-3\r\nhex=0x1F\r\ntext=abc\r\nempty=\r\nzero=0\r\nf=2.5\r\n");
    IniFile ini(path);
    struct Case { const char* key; int def; int expected; };
    // The default stands in for text that is no number, for an empty value and for a missing key.
    // A parsed zero is a result: zero=0 gives 0, not 7. Hex is read too: 0x1F is 16 + 15 = 31.
    for (const Case& c : { Case { "int", 7, 12 }, Case { "neg", 7, -3 }, Case { "hex", 7, 31 }, Case { "text", 7, 7 },
                           Case { "empty", 7, 7 }, Case { "missing", 7, 7 }, Case { "zero", 7, 0 } })
        EXPECT_EQ(ini.readInteger("N", c.key, c.def), c.expected) << c.key;
    // QString compares null and empty as equal, so this rules out "def" but does not tell which of
    // the two comes back.
    EXPECT_EQ(ini.readString("n", "empty", "def"), QString()) << "a present empty value is not the default";
    EXPECT_TRUE(ini.readBool("n", "int"));
    // The stored 0 wins over the default of true, while the missing key below takes it.
    EXPECT_FALSE(ini.readBool("n", "zero", true));
    EXPECT_TRUE(ini.readBool("n", "missing", true));
    EXPECT_DOUBLE_EQ(ini.readFloat("n", "f"), 2.5);
    EXPECT_DOUBLE_EQ(ini.readFloat("n", "text", 1.5), 1.5);
}

TEST(IniFile, WritesNeverLoseText)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("w.ini");
    {
        IniFile ini(path);
        // Writes are held back from here until endUpdate, so the file must not exist in between.
        ini.beginUpdate();
        ini.writeString("a", "multi", "line one\r\nline two");
        ini.writeString("a", "emoji", QStringLiteral("鞋\U0001F45F"));
        EXPECT_FALSE(QFile::exists(path)) << "saved only at endUpdate";
        ini.endUpdate();
    }
    IniFile again(path);
    // Text the code page cannot hold is kept (the file falls back to UTF-8).
    EXPECT_EQ(again.readString("a", "emoji"), QStringLiteral("鞋\U0001F45F"));
    // A value has one line in the file, so the CR LF pair inside it becomes a single space.
    EXPECT_EQ(again.readString("a", "multi"), QStringLiteral("line one line two"));
    EXPECT_EQ(again.keys("a"), (QStringList { "multi", "emoji" }));

    again.deleteKey("A", "MULTI");
    again.writeString("b", "k", "v");
    again.eraseSection("A");
    // The object that made the edits is still alive and no update block was open, so each edit
    // must already be on disk. Erasing section a also takes the emoji key with it, which leaves
    // only b.
    IniFile third(path);
    EXPECT_EQ(third.sections(), QStringList { "b" });

    IniFile nowhere(dir.filePath("no/such/folder/x.ini"));
    // Constructing on a folder that does not exist is accepted; the error comes from the write,
    // which saves at once outside an update block.
    EXPECT_THROW(nowhere.writeString("a", "b", "c"), db::DbError);
}

// A file from outside may hold any number of keys: each is found by its name
// in any case (the first of a name written twice), also after keys were
// added and deleted.
TEST(IniFile, ManyKeysAreFoundByNameAfterWritesAndDeletes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("many.ini"));
    QByteArray text = "[S]\r\n";
    const int n = 20000;
    for (int i = 0; i < n; ++i)
        text += "K" + QByteArray::number(i) + "=v" + QByteArray::number(i) + "\r\n";
    // Two traps at the end: k5 repeats K5 in another case, and a second section differs from the
    // first only in case.
    text += "k5=second\r\n\r\n[s]\r\nOther=1\r\n";
    writeBytes(path, text);

    IniFile ini(path);
    EXPECT_EQ(ini.keys(QStringLiteral("S")).size(), n);   // k5 is K5; the second [s] is not read
    EXPECT_EQ(ini.readString(QStringLiteral("s"), QStringLiteral("k19999")), QStringLiteral("v19999"));
    EXPECT_EQ(ini.readString(QStringLiteral("S"), QStringLiteral("K5")), QStringLiteral("v5"));
    ini.writeString(QStringLiteral("S"), QStringLiteral("Neu"), QStringLiteral("x"));
    // K0 is the first key, so its removal shifts every later one: K1 moves from place 1 to 0. The
    // lookups of K1 and k19999 below would miss if remembered positions did not follow.
    ini.deleteKey(QStringLiteral("S"), QStringLiteral("K0"));
    EXPECT_EQ(ini.readString(QStringLiteral("S"), QStringLiteral("NEU")), QStringLiteral("x"));
    EXPECT_EQ(ini.readString(QStringLiteral("S"), QStringLiteral("K0"), QStringLiteral("-")), QStringLiteral("-"));
    EXPECT_EQ(ini.readString(QStringLiteral("S"), QStringLiteral("K1")), QStringLiteral("v1"));
    EXPECT_EQ(ini.readString(QStringLiteral("S"), QStringLiteral("k19999")), QStringLiteral("v19999"));

    const IniFile again(path);
    EXPECT_EQ(again.readString(QStringLiteral("S"), QStringLiteral("neu")), QStringLiteral("x"));
    EXPECT_FALSE(again.valueExists(QStringLiteral("S"), QStringLiteral("K0")));
}
