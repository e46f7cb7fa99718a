#include "db/FigureText.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace db {

namespace {

// The places a figure that would show as 0 is shown in full with.
constexpr int kFullPlaces = 9;
// The significant digits a figure is read with: those the editors show it
// with, and fewer than a double holds, so that what is left of a binary
// error (0.705 held as 0.70499999999999996) is not read.
constexpr int kReadDigits = 15;

// 10^n for 0 <= n <= 36; exact up to 10^27, which is as far as a reading goes.
long double tenTo(int n)
{
    static const auto powers = [] {
        std::array<long double, 37> p {};
        p[0] = 1;
        for (size_t i = 1; i < p.size(); ++i)
            p[i] = p[i - 1] * 10;
        return p;
    }();
    return powers[size_t(std::clamp(n, 0, 36))];
}

} // namespace

long double roundedAsRead(double value, int decimals)
{
    decimals = std::clamp(decimals, 0, 36);
    const long double a = std::fabs(static_cast<long double>(value));
    if (!std::isfinite(a) || a == 0)
        return a * tenTo(decimals);
    // The figure as read: kReadDigits significant digits, in units of
    // 10^-read.
    int read = kReadDigits - 1 - int(std::floor(std::log10(a)));
    if (read >= 0 && read <= 27) {
        if (a * tenTo(read) >= tenTo(kReadDigits))
            --read;
        else if (read < 27 && a * tenTo(read) < tenTo(kReadDigits - 1))
            ++read;
    }
    if (read < 0 || read > 27)   // beyond 10^15, or far below a billionth
        return std::round(a * tenTo(decimals));
    const auto reading = static_cast<unsigned long long>(std::round(a * tenTo(read)));
    if (decimals >= read)
        return static_cast<long double>(reading) * tenTo(decimals - read);
    if (read - decimals > kReadDigits)   // not half a unit of the places
        return 0;
    const auto unit = static_cast<unsigned long long>(tenTo(read - decimals));
    return static_cast<long double>((reading + unit / 2) / unit);   // halves away from zero
}

QString fixedAsRead(double value, int decimals)
{
    decimals = std::max(decimals, 0);
    const long double scaled = roundedAsRead(value, decimals);
    QString text;
    if (scaled < 1e18L) {
        text = QString::number(static_cast<qulonglong>(scaled));
        if (decimals > 0) {
            if (text.size() <= decimals)
                text.prepend(QString(decimals + 1 - text.size(), QLatin1Char('0')));
            text.insert(text.size() - decimals, QLatin1Char('.'));
        }
    } else {
        text = QString::number(std::fabs(value), 'f', decimals);
    }
    if (value < 0 && scaled != 0)
        text.prepend(QLatin1Char('-'));
    return text;
}

int placesShown(double value, int decimals)
{
    decimals = std::max(decimals, 0);
    if (decimals < kFullPlaces && roundedAsRead(value, decimals) == 0 && roundedAsRead(value, kFullPlaces) != 0)
        return kFullPlaces;
    return decimals;
}

QString figureAtPlaces(double value, int decimals)
{
    decimals = std::max(decimals, 0);
    const int places = placesShown(value, decimals);
    QString text = fixedAsRead(value, places);
    if (places > decimals) {
        while (text.endsWith(QLatin1Char('0')) && text.indexOf(QLatin1Char('.')) < text.size() - 1 - decimals)
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

int maskDecimals(const QString& mask)
{
    const QString positive = mask.section(QLatin1Char(';'), 0, 0);
    const qsizetype point = positive.indexOf(QLatin1Char('.'));
    if (point < 0)
        return 0;
    int n = 0;
    for (qsizetype i = point + 1; i < positive.size() && (positive.at(i) == QLatin1Char('0') || positive.at(i) == QLatin1Char('#')); ++i)
        ++n;
    return n;
}

double figureShown(double value, int decimals)
{
    if (!std::isfinite(value))
        return value;
    const int places = placesShown(value, decimals);
    const long double scaled = roundedAsRead(value, places) / tenTo(places);
    return static_cast<double>(value < 0 ? -scaled : scaled);
}

} // namespace db
