/*
 * Builds a search code by walking GBK bytes once, one or two at a time. Single bytes are filtered
 * and capitalised on the spot; two-byte characters go by their lead byte to the numbered symbols,
 * the full-width row, the Greek row or the syllable table. The Unicode overload converts its text
 * and then takes the same path, so the rules live in one loop.
 */
#include "core/GetPinYin.h"

#include "core/PinYinTable.h"

#include <QStringEncoder>

namespace core {

namespace {

bool isAsciiLetterOrDigit(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Row A2: ⅰ..ⅹ, then ⒈..⒛, ⑴..⒇, ①..⑩, ㈠..㈩, Ⅰ..Ⅻ, with unassigned codes between.
QString symbolRowA2(unsigned char trail)
{
    // The number is the distance from the run's first byte plus one: 0xC7 lies in the run from
    // 0xC5 and gives 3. A byte between runs gives the empty text.
    struct Run { unsigned char first; int count; };
    static const Run runs[] = { { 0xA1, 10 }, { 0xB1, 20 }, { 0xC5, 20 }, { 0xD9, 10 }, { 0xE5, 10 }, { 0xF1, 12 } };
    for (const Run& r : runs) {
        if (trail >= r.first && trail < r.first + r.count)
            return QString::number(trail - r.first + 1);
    }
    return {};
}

// Row A6: Α..Ω at A1..B8 and α..ω at C1..D8, both written in Latin capitals.
QString greekRowA6(unsigned char trail)
{
    static const char* const names[24] = { "A", "B", "G", "D", "E", "Z", "E", "TH", "I", "K", "L", "M",
                                           "N", "X", "O", "P", "R", "S", "T", "U", "PH", "KH", "PS", "O" };
    if (trail >= 0xA1 && trail <= 0xB8)
        return QString::fromLatin1(names[trail - 0xA1]);
    if (trail >= 0xC1 && trail <= 0xD8)
        return QString::fromLatin1(names[trail - 0xC1]);
    return {};
}

QString syllableOf(unsigned char lead, unsigned char trail, bool whole)
{
    if (trail < pinyin::kTrailFirst)
        return {};
    const int n = pinyin::kIndex[(lead - pinyin::kLeadFirst) * pinyin::kTrailCount + (trail - pinyin::kTrailFirst)];
    // Zero or a number beyond the syllable list means the character has no reading; the empty
    // result lets the caller put "?" there.
    if (n <= 0 || n > pinyin::kSyllableCount)
        return {};
    const QString s = QString::fromLatin1(pinyin::kSyllables[n]).toUpper();
    return whole ? s : s.left(1);
}

} // namespace

QString GetPinYinCode(const QByteArray& text, int options, int maxLength)
{
    // Tested before the flags are read, because -1 would have all three bits set.
    if (options < 0 || maxLength <= 0)
        return {};
    const bool whole = options & PinYinWholeSyllable;
    const bool mark = options & PinYinMarkUnknown;
    const bool keep = options & PinYinKeepSymbols;
    QString result;
    const int len = text.size();
    int i = 0;
    while (i < len && result.size() < maxLength) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // A high byte at the end of the text, or before a byte below 0x40, counts as a single
        // byte, so a digit after it is not swallowed.
        const bool twoByte = lead >= 0x81 && i + 1 < len && static_cast<unsigned char>(text[i + 1]) >= 0x40;
        if (!twoByte) {
            if (isAsciiLetterOrDigit(lead) || keep)
                result += QChar(QLatin1Char(char(lead))).toUpper();
            ++i;
            continue;
        }
        const auto trail = static_cast<unsigned char>(text[i + 1]);
        QString piece;
        bool entry = true;
        if (lead == 0xA2) {
            piece = symbolRowA2(trail);
            entry = !piece.isEmpty();
        } else if (lead == 0xA3) {
            // Full-width ASCII: the character itself, case kept.
            const int c = trail - 0x80;
            // 0xC1 - 0x80 = 0x41, the letter A. This row leaves entry true, so a dropped character
            // is not marked "?".
            if (c > 0 && c < 0x80 && (isAsciiLetterOrDigit(static_cast<unsigned char>(c)) || keep))
                piece = QChar(c);
        } else if (lead == 0xA6) {
            piece = greekRowA6(trail);
            entry = !piece.isEmpty();
        } else {
            piece = syllableOf(lead, trail, whole);
            entry = !piece.isEmpty();
        }
        if (!entry && mark)
            piece = QStringLiteral("?");
        result += piece;
        i += 2;
    }
    // The last piece can overshoot: with maxLength 3, "AB" followed by "TH" is cut to "ABT".
    return result.left(maxLength);
}

QString GetPinYinCode(const QString& text, int options, int maxLength)
{
    QStringEncoder toGbk("GBK");
    // Without a GBK converter in Qt the text goes through Latin-1, which still carries ASCII
    // letters and digits.
    const QByteArray bytes = toGbk.isValid() ? QByteArray(toGbk(text)) : text.toLatin1();
    return GetPinYinCode(bytes, options, maxLength);
}

} // namespace core
