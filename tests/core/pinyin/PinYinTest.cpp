// Search codes from names.

#include "core/GetPinYin.h"
#include "core/PinYinTable.h"

#include <QStringEncoder>
#include <gtest/gtest.h>

namespace {
QString code(const QString& text, int options, int maxLength = 255)
{
    return core::GetPinYinCode(text, options, maxLength);
}
} // namespace

TEST(PinYin, NamesGiveTheirInitialsOrSyllables)
{
    // With option 4 a hanzi gives its initial, and with option 1 its whole syllable. The cut-off
    // counts letters of the finished code, so "ZGXC" with max 3 becomes "ZGX".
    struct Case { const char* text; int options; int max; const char* expected; };
    // Half-width letters are raised to capitals, but full-width ones are narrowed with their case
    // kept: "ab" gives "AB", while "Ａａ１" gives "Aa1".
    const Case cases[] = {
        { "中国鞋厂", 4, 255, "ZGXC" },
        { "中国鞋厂", 1, 255, "ZHONGGUOXIECHANG" },
        { "中国鞋厂", 4, 3, "ZGX" },
        { "中国鞋厂", -1, 255, "" },
        { "A-1 皮革", 4, 255, "A-1 PG" },
        { "A-1 皮革", 0, 255, "A1PG" },
        { "ab", 0, 255, "AB" },
        { "①号", 4, 255, "1H" },
        { "Ⅻ", 4, 255, "12" },
        { "⑴⒇㈩ⅹ", 4, 255, "1201010" },
        { "θΘ", 4, 255, "THTH" },
        { "ωΩαΑ", 4, 255, "OOAA" },
        { "Ａａ１", 0, 255, "Aa1" },
        { "－", 0, 255, "" },
        { "－", 4, 255, "-" },
        { "张三皮鞋尺码", 4, 255, "ZSPXCM" },
        // The readings this program fixes.
        { "银行快乐重量", 4, 255, "YHKLZL" },
        { "行乐重", 1, 255, "HANGLEZHONG" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(code(QString::fromUtf8(c.text), c.options, c.max), QString::fromUtf8(c.expected))
            << c.text << " options " << c.options;
}

TEST(PinYin, CodesWithoutEntry)
{
    // A2A0 lies before the numbered symbols; A6E0 is past the Greek letters.
    const QByteArray noEntry("\xA2\xA0\xA6\xE0", 4);
    EXPECT_EQ(core::GetPinYinCode(noEntry, 4, 255), QString());
    // Option 4 drops such codes, while option 2 puts one "?" for each two-byte code, so four bytes
    // give two marks.
    EXPECT_EQ(core::GetPinYinCode(noEntry, 2, 255), QStringLiteral("??"));
    // A lone lead byte at the end counts as a single byte.
    EXPECT_EQ(core::GetPinYinCode(QByteArray("A\xD6", 2), 0, 255), QStringLiteral("A"));
}

TEST(PinYin, TableCoversGbkHanzi)
{
    ASSERT_TRUE(QStringEncoder("GBK").isValid());
    EXPECT_GT(core::pinyin::kSyllableCount, 390);
    int coded = 0;
    // An index of 0 means the character has no syllable. Real syllables are therefore numbered
    // from 1, which makes kSyllables[kSyllableCount] the last valid entry and not one past the
    // end.
    for (unsigned short n : core::pinyin::kIndex)
        coded += n != 0;
    EXPECT_GT(coded, 20700);
    EXPECT_STREQ(core::pinyin::kSyllables[1], "a");
    EXPECT_STREQ(core::pinyin::kSyllables[core::pinyin::kSyllableCount], "zuo");
}
