#pragma once
// Search codes (助记码) from names: the pinyin initials of the Chinese
// characters, letters and digits kept, a few numbered symbols and Greek
// letters written out. The master-data windows pass options 4 and length 255.

#include <QByteArray>
#include <QString>

namespace core {

enum PinYinOption : int {
    PinYinWholeSyllable = 1,   // the whole syllable in capitals instead of its initial
    PinYinMarkUnknown = 2,     // "?" for a two-byte character without an entry
    PinYinKeepSymbols = 4,     // keep single-byte characters other than letters and digits
};

// text as GBK bytes. A negative options value gives the empty text.
QString GetPinYinCode(const QByteArray& gbkText, int options, int maxLength);
// The same for text held as Unicode (converted to GBK first).
QString GetPinYinCode(const QString& text, int options, int maxLength);

} // namespace core
