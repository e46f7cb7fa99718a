#pragma once
// DESCrypt: the string cipher of passwords. Single DES in electronic-codebook
// mode under a key folded from a text key; the plain text is handled as code
// page 936 bytes and the result is upper-case hexadecimal, so passwords stored
// by existing installations keep matching.

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

namespace DESCrypt {

using Subkeys = std::array<std::uint64_t, 16>;   // 48-bit round keys, low bits used

// The text key's bytes added, modulo 256, into key byte (i + 1) mod 8.
QByteArray FoldKeyText(const QByteArray& textKeyBytes);
// The standard key schedule; for deciphering the subkeys come in reverse order.
Subkeys MakeSubkeys(const QByteArray& key8, bool forDecipher);
// The standard DES function on one 8-byte block.
void CipherBlock(const Subkeys& subkeys, const unsigned char in[8], unsigned char out[8]);

// Bytes in, bytes out (zero-padded blocks; at least one block).
QByteArray EncryptBytes(const QByteArray& plain, const QByteArray& key8);
QByteArray DecryptBytes(const QByteArray& cipher, const QByteArray& key8);

// Plain text -> 16 upper-case hex digits per 8 bytes. Never fails.
QString DesEncryptToHex(const QString& plain, const QString& textKey);
// Hex (either case) -> plain text cut at its first zero byte; empty on any error.
QString DesDecryptFromHex(const QString& hex, const QString& textKey);

// Code page 936 bytes of a text, and back.
QByteArray toGbk(const QString& text);
QString fromGbk(const QByteArray& bytes);

} // namespace DESCrypt
