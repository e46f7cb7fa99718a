/*
 * Turns text into DES-enciphered upper-case hexadecimal and back. DesEncryptToHex converts text
 * and key to GBK bytes, folds the key to eight bytes, and has runBlocks pad with zeros and pass
 * each block to CipherBlock. DesDecryptFromHex parses the digits and takes the same route with the
 * subkeys reversed. Blocks do not depend on each other, and no state outlives a call. New results
 * equal earlier ones only while byte conversion, key folding, padding and digit case all stay as
 * they are.
 */
#include "core/DESCrypt.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace DESCrypt {

namespace {

// Entries in the permutation tables are 1-based bit positions counted from the most significant
// bit: the leading 58 makes input bit 58 output bit 1. FP undoes IP, so its 58th entry is 1.
const unsigned char IP[64] = {
    58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
    62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
    57, 49, 41, 33, 25, 17, 9, 1, 59, 51, 43, 35, 27, 19, 11, 3,
    61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7 };
const unsigned char FP[64] = {
    40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
    38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
    36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
    34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9, 49, 17, 57, 25 };
// Picks 48 positions out of 32, some of them twice, to bring the right half to the width of a
// subkey.
const unsigned char E[48] = {
    32, 1, 2, 3, 4, 5, 4, 5, 6, 7, 8, 9, 8, 9, 10, 11, 12, 13, 12, 13, 14, 15, 16, 17,
    16, 17, 18, 19, 20, 21, 20, 21, 22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1 };
const unsigned char P[32] = {
    16, 7, 20, 21, 29, 12, 28, 17, 1, 15, 23, 26, 5, 18, 31, 10,
    2, 8, 24, 14, 32, 27, 3, 9, 19, 13, 30, 6, 22, 11, 4, 25 };
// Multiples of 8 do not appear, so the lowest bit of each key byte has no effect on the subkeys.
const unsigned char PC1[56] = {
    57, 49, 41, 33, 25, 17, 9, 1, 58, 50, 42, 34, 26, 18,
    10, 2, 59, 51, 43, 35, 27, 19, 11, 3, 60, 52, 44, 36,
    63, 55, 47, 39, 31, 23, 15, 7, 62, 54, 46, 38, 30, 22,
    14, 6, 61, 53, 45, 37, 29, 21, 13, 5, 28, 20, 12, 4 };
const unsigned char PC2[48] = {
    14, 17, 11, 24, 1, 5, 3, 28, 15, 6, 21, 10, 23, 19, 12, 4, 26, 8, 16, 7, 27, 20, 13, 2,
    41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32 };
// The shifts add up to 28, the width of each key half, so round 16 ends with both halves back at
// their starting position.
const unsigned char SHIFTS[16] = { 1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1 };
const unsigned char S[8][64] = {
    { 14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7, 0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8,
      4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0, 15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13 },
    { 15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10, 3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5,
      0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15, 13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9 },
    { 10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8, 13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1,
      13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7, 1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12 },
    { 7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15, 13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9,
      10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4, 3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14 },
    { 2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9, 14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6,
      4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14, 11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3 },
    { 12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11, 10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8,
      9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6, 4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13 },
    { 4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1, 13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6,
      1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2, 6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12 },
    { 13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7, 1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2,
      7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8, 2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11 } };

// Bit i of the result (counted from 1 at the most significant of outBits) is
// bit table[i] of the input (counted from 1 at the most significant of inBits).
std::uint64_t permute(std::uint64_t in, int inBits, const unsigned char* table, int outBits)
{
    // An entry of 58 with 64 input bits shifts right by 6, which brings the wanted bit to the
    // bottom.
    std::uint64_t out = 0;
    for (int i = 0; i < outBits; ++i)
        out = (out << 1) | ((in >> (inBits - table[i])) & 1u);
    return out;
}

std::uint32_t feistel(std::uint32_t r, std::uint64_t subkey)
{
    const std::uint64_t x = permute(r, 32, E, 48) ^ subkey;
    std::uint32_t s = 0;
    for (int i = 0; i < 8; ++i) {
        // The first box takes the top six of the 48 bits (shift 42), the last box the lowest six
        // (shift 0).
        const unsigned six = unsigned(x >> (42 - 6 * i)) & 0x3Fu;
        // The outer two bits choose the row and the middle four the column. For six = 45 (binary
        // 101101) the row is 3 and the column 6, so entry 54 is read.
        const unsigned row = ((six & 0x20u) >> 4) | (six & 1u);
        const unsigned col = (six >> 1) & 0xFu;
        s = (s << 4) | S[i][row * 16 + col];
    }
    return std::uint32_t(permute(s, 32, P, 32));
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    return -1;
}

} // namespace

QByteArray toGbk(const QString& text)
{
    QStringEncoder enc("GBK");
    // The conversion to QByteArray is what runs the encoder, so it has to come before the error
    // check. One character that cannot be encoded sends the whole text through Latin-1.
    QByteArray b = enc.encode(text);
    return enc.hasError() || !enc.isValid() ? text.toLatin1() : b;
}

QString fromGbk(const QByteArray& bytes)
{
    QStringDecoder dec("GBK");
    // Mirrors the fallback in toGbk when Qt offers no GBK codec, so Latin-1 text still survives
    // the round trip.
    if (!dec.isValid())
        return QString::fromLatin1(bytes);
    return dec.decode(bytes);
}

QByteArray FoldKeyText(const QByteArray& textKeyBytes)
{
    QByteArray key(8, '\0');
    for (int i = 0; i < textKeyBytes.size(); ++i) {
        // The first byte lands in key[1] and the eighth in key[0]; the ninth is added to key[1]
        // again. With "ABCDEFGHI", key[1] becomes 65 + 73 = 138.
        const int k = (i + 1) % 8;
        key[k] = char((static_cast<unsigned char>(key[k]) + static_cast<unsigned char>(textKeyBytes[i])) & 0xFF);
    }
    return key;
}

Subkeys MakeSubkeys(const QByteArray& key8, bool forDecipher)
{
    std::uint64_t k = 0;
    // A key shorter than eight bytes is filled with zeros, and bytes past the eighth are ignored.
    for (int i = 0; i < 8; ++i)
        k = (k << 8) | static_cast<unsigned char>(i < key8.size() ? key8[i] : 0);
    const std::uint64_t cd = permute(k, 64, PC1, 56);
    std::uint32_t c = std::uint32_t(cd >> 28) & 0x0FFFFFFFu;
    std::uint32_t d = std::uint32_t(cd) & 0x0FFFFFFFu;
    Subkeys keys{};
    for (int round = 0; round < 16; ++round) {
        for (int s = 0; s < SHIFTS[round]; ++s) {
            // Rotates within 28 bits; the mask drops the bit that c >> 27 has already brought
            // round to the bottom.
            c = ((c << 1) | (c >> 27)) & 0x0FFFFFFFu;
            d = ((d << 1) | (d >> 27)) & 0x0FFFFFFFu;
        }
        const std::uint64_t joined = (std::uint64_t(c) << 28) | d;
        // Reversing the order of the subkeys is all that separates deciphering from enciphering,
        // so CipherBlock serves both.
        keys[forDecipher ? 15 - round : round] = permute(joined, 56, PC2, 48);
    }
    return keys;
}

void CipherBlock(const Subkeys& subkeys, const unsigned char in[8], unsigned char out[8])
{
    // The whole input is gathered before any output is written, so in and out may be the same
    // buffer.
    std::uint64_t block = 0;
    for (int i = 0; i < 8; ++i)
        block = (block << 8) | in[i];
    block = permute(block, 64, IP, 64);
    std::uint32_t l = std::uint32_t(block >> 32);
    std::uint32_t r = std::uint32_t(block);
    for (int round = 0; round < 16; ++round) {
        const std::uint32_t next = l ^ feistel(r, subkeys[round]);
        l = r;
        r = next;
    }
    // The halves are swapped before the final permutation.
    block = permute((std::uint64_t(r) << 32) | l, 64, FP, 64);
    for (int i = 7; i >= 0; --i) {
        out[i] = static_cast<unsigned char>(block & 0xFF);
        block >>= 8;
    }
}

static QByteArray runBlocks(const QByteArray& data, const QByteArray& key8, bool decipher)
{
    const Subkeys keys = MakeSubkeys(key8, decipher);
    // Rounds up to whole blocks: 8 bytes give one block, 9 give two with 7 zeros added, and empty
    // data still gives one block of zeros.
    const int blocks = qMax(1, int((data.size() + 7) / 8));
    QByteArray padded = data;
    padded.append(QByteArray(blocks * 8 - data.size(), '\0'));
    QByteArray out(blocks * 8, '\0');
    for (int b = 0; b < blocks; ++b)
        CipherBlock(keys, reinterpret_cast<const unsigned char*>(padded.constData()) + b * 8,
                    reinterpret_cast<unsigned char*>(out.data()) + b * 8);
    return out;
}

QByteArray EncryptBytes(const QByteArray& plain, const QByteArray& key8) { return runBlocks(plain, key8, false); }

QByteArray DecryptBytes(const QByteArray& cipher, const QByteArray& key8) { return runBlocks(cipher, key8, true); }

QString DesEncryptToHex(const QString& plain, const QString& textKey)
{
    const QByteArray out = EncryptBytes(toGbk(plain), FoldKeyText(toGbk(textKey)));
    return QString::fromLatin1(out.toHex()).toUpper();
}

QString DesDecryptFromHex(const QString& hex, const QString& textKey)
{
    if (hex.isEmpty())
        return {};
    QByteArray bytes;
    for (int i = 0; i < hex.size(); i += 2) {
        const int hi = hexDigit(hex[i]);
        if (hi < 0)
            return {};
        // An odd digit count is accepted: "A1F" becomes the bytes A1 and 0F.
        if (i + 1 >= hex.size()) {
            // A lone last digit is a one-digit number.
            bytes.append(char(hi));
            break;
        }
        const int lo = hexDigit(hex[i + 1]);
        if (lo < 0)
            return {};
        bytes.append(char(hi * 16 + lo));
    }
    QByteArray plain = DecryptBytes(bytes, FoldKeyText(toGbk(textKey)));
    // Removes the zero padding added when enciphering. Text that filled its last block exactly has
    // no zero byte and is kept whole.
    const int zero = plain.indexOf('\0');
    if (zero >= 0)
        plain.truncate(zero);
    return fromGbk(plain);
}

} // namespace DESCrypt
