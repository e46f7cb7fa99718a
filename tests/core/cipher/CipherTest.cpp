// The password cipher against the standard's vectors and OpenSSL's DES.
#include "core/DESCrypt.h"
#include "core/Settings.h"

#include <gtest/gtest.h>
#include <openssl/des.h>

namespace {

const QString kKey = core::Secrets().TextKey;

QByteArray fromHex(const char* hex) { return QByteArray::fromHex(hex); }

// Reference result, one independent block at a time, padded with zero bytes to a multiple of 8.
// Nine bytes get 7 more, eight get none, and empty input becomes one whole block of zeros. The key
// must hold at least 8 bytes.
QByteArray opensslEcb(const QByteArray& plain, const QByteArray& key8)
{
    DES_cblock key;
    memcpy(key, key8.constData(), 8);
    DES_key_schedule ks;
    // The unchecked call accepts keys with wrong parity or of the weak kind, either of which
    // folding a text can produce.
    DES_set_key_unchecked(&key, &ks);
    QByteArray padded = plain;
    padded.append(QByteArray((8 - plain.size() % 8) % 8 + (plain.isEmpty() ? 8 : 0), '\0'));
    QByteArray out(padded.size(), '\0');
    for (int i = 0; i < padded.size(); i += 8) {
        DES_cblock in, result;
        memcpy(in, padded.constData() + i, 8);
        DES_ecb_encrypt(&in, &result, &ks, DES_ENCRYPT);
        memcpy(out.data() + i, result, 8);
    }
    return out;
}

TEST(Cipher, StandardVectors)
{
    struct V { const char* key; const char* plain; const char* cipher; };
    const V vectors[] = {
        { "133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405" },   // the classic worked example
        { "0000000000000000", "0000000000000000", "8CA64DE9C1B123A7" },
        { "FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "7359B2163E4EDC58" },
        { "0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815" },   // "Now is t"
    };
    for (const V& v : vectors) {
        const QByteArray c = DESCrypt::EncryptBytes(fromHex(v.plain), fromHex(v.key));
        EXPECT_EQ(c.toHex().toUpper(), QByteArray(v.cipher)) << v.key;
        EXPECT_EQ(DESCrypt::DecryptBytes(c, fromHex(v.key)).toHex().toUpper(), QByteArray(v.plain)) << v.key;
    }
}

// Covers the whole chain from text through code page 936, key folding and padding to upper-case
// hex digits.
TEST(Cipher, MatchesOpenSSLUnderTheFoldedKey)
{
    const QByteArray key = DESCrypt::FoldKeyText(DESCrypt::toGbk(kKey));
    for (const QString& plain : { QString(), QStringLiteral("12345678"), QStringLiteral("123456789"), QStringLiteral("张三的密码abc"),
                                  QStringLiteral("Pass word!~") }) {
        const QByteArray bytes = DESCrypt::toGbk(plain);
        const QString ours = DESCrypt::DesEncryptToHex(plain, kKey);
        EXPECT_EQ(ours, QString::fromLatin1(opensslEcb(bytes, key).toHex().toUpper())) << plain.toStdString();
        // Each block gives 16 digits and there is at least one block. The count goes by encoded
        // bytes, not characters: five Chinese characters and abc are 13 bytes, so two blocks and
        // 32 digits.
        EXPECT_EQ(ours.size(), 16 * qMax(1, int((bytes.size() + 7) / 8))) << plain.toStdString();
        EXPECT_EQ(DESCrypt::DesDecryptFromHex(ours, kKey), plain);
    }
}

TEST(Cipher, FoldingWrapsIntoTheNextByte)
{
    EXPECT_EQ(DESCrypt::FoldKeyText({}), QByteArray(8, '\0'));
    // Bytes 1 and 9 of the text both add into key byte 1; byte 8 goes to key byte 0.
    const QByteArray text("\x01\x02\x03\x04\x05\x06\x07\x08\x10", 9);
    EXPECT_EQ(DESCrypt::FoldKeyText(text).toHex(), QByteArray("0811020304050607"));
    // The length is given because the text holds zero bytes that would otherwise end it. 0xF0 +
    // 0x20 is 0x110, of which the key byte keeps the low 0x10.
    const QByteArray overflow("\xF0\x00\x00\x00\x00\x00\x00\x00\x20", 9);
    EXPECT_EQ(static_cast<unsigned char>(DESCrypt::FoldKeyText(overflow)[1]), 0x10);
    // The program's key is 28 bytes of code page 936.
    EXPECT_EQ(DESCrypt::toGbk(kKey).size(), 28);
}

// Equal texts give equal digits, so enciphered passwords can be compared without deciphering them.
// Case matters, and a single blank differs from an empty password, which still fills one block.
TEST(Cipher, PasswordsCompareAsText)
{
    const QString empty = DESCrypt::DesEncryptToHex(QString(), kKey);
    EXPECT_EQ(empty.size(), 16);
    EXPECT_NE(empty, DESCrypt::DesEncryptToHex(QStringLiteral(" "), kKey));
    EXPECT_NE(DESCrypt::DesEncryptToHex(QStringLiteral("abc"), kKey), DESCrypt::DesEncryptToHex(QStringLiteral("ABC"), kKey));
    EXPECT_EQ(DESCrypt::DesEncryptToHex(QStringLiteral("abc"), kKey), DESCrypt::DesEncryptToHex(QStringLiteral("abc"), kKey));
    EXPECT_EQ(empty, empty.toUpper());
}

TEST(Cipher, DecipherEdgeCases)
{
    const QString hex = DESCrypt::DesEncryptToHex(QStringLiteral("secret"), kKey);
    struct C { QString in; QString out; };
    // Lower-case digits are accepted. A pair that is no hex number, or one with a sign that a
    // lenient number parser would take, gives an empty text. The third and fifth inputs keep the
    // full 16 characters, so it is the bad digits and not the length that decide.
    const C cases[] = {
        { hex.toLower(), QStringLiteral("secret") },
        { QString(), QString() },
        { hex.left(14) + QStringLiteral("G1"), QString() },
        { QStringLiteral("zz"), QString() },
        { QStringLiteral("-1") + hex.mid(2), QString() },
    };
    for (const C& c : cases)
        EXPECT_EQ(DESCrypt::DesDecryptFromHex(c.in, kKey), c.out) << c.in.toStdString();
    // A text holding a zero byte is cut there.
    const QByteArray key = DESCrypt::FoldKeyText(DESCrypt::toGbk(kKey));
    // Length 5 keeps the bytes after the zero. Padding is zeros as well, so deciphering ends the
    // text at the first zero byte and can't tell the two apart.
    const QByteArray withZero = DESCrypt::EncryptBytes(QByteArray("ab\0cd", 5), key);
    EXPECT_EQ(DESCrypt::DesDecryptFromHex(QString::fromLatin1(withZero.toHex()), kKey), QStringLiteral("ab"));
    // An odd last digit is read as a number of its own and deciphering still answers.
    EXPECT_NO_THROW(DESCrypt::DesDecryptFromHex(hex + QStringLiteral("A"), kKey));
}

// The expected values are spelled out so that a change is noticed: text enciphered under one
// TextKey can't be read back once another folds to a different key.
TEST(Cipher, BuiltInSecretsKeepTheirValues)
{
    const core::Secrets s;
    EXPECT_EQ(s.TextKey, QStringLiteral("此程序由作者编写而成，多谢！"));
    EXPECT_EQ(s.PatchPassword, QStringLiteral("907135"));
    EXPECT_EQ(s.TemplatePassword, QStringLiteral("vmzkt802791!&"));
    EXPECT_EQ(s.DatabaseFilePassword, QStringLiteral("Rulf Ka"));
}

} // namespace
