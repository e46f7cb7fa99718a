// Conversions of the Dataset's values: to a field's type, dates and times
// from text, and the order of two values.
#include "db/DatasetPrivate.h"
#include "db/NumberList.h"

#include <cmath>
#include <ctime>

namespace db {

// The glibc time zone code reads /etc/localtime again on every local-time
// conversion while TZ is unset; naming that same file once stops it.
void pinLocalZone()
{
    // The static's initialiser runs once per process, even with several threads arriving together,
    // so later calls cost almost nothing. A TZ that is already set is left alone.
    static const bool pinned = [] {
        if (!qEnvironmentVariableIsSet("TZ")) {
            qputenv("TZ", ":/etc/localtime");
            // tzset makes the C library take up the TZ just put in the environment.
            tzset();
        }
        return true;
    }();
    Q_UNUSED(pinned);
}

// "yyyy-MM-dd", "yyyy-MM-dd hh:mm:ss" or with "T" and ".zzz": what both
// databases hand out, read without the general parser, as the day of the
// Gregorian calendar QDate counts and the milliseconds of the day QTime does.
// False for text that is no such date or time, and for a date QDate does not
// have (year 0, February 30th).
bool isoStampParts(const QChar* c, qsizetype n, qint64& julianDay, int& msecsOfDay)
{
    // 10 characters are a bare date, 19 a date with seconds. 29 allows nine digits of fraction,
    // the most that fits an int whatever the digits are. Checking the length first also keeps
    // every index below inside the text.
    if (n != 10 && (n < 19 || n > 29))
        return false;
    auto num = [&](int at, int len, int& out) {
        out = 0;
        for (int i = at; i < at + len; ++i) {
            // A character below '0' wraps round to a huge unsigned number, so the one test against
            // 9 rejects both sides of the digit range.
            const unsigned digit = unsigned(c[i].unicode()) - '0';
            if (digit > 9)
                return false;
            out = out * 10 + int(digit);
        }
        return true;
    };
    int y, mo, d, h = 0, mi = 0, sec = 0, ms = 0;
    if (!num(0, 4, y) || c[4] != QLatin1Char('-') || !num(5, 2, mo) || c[7] != QLatin1Char('-') || !num(8, 2, d))
        return false;
    if (n > 10) {
        if ((c[10] != QLatin1Char(' ') && c[10] != QLatin1Char('T')) || !num(11, 2, h) || c[13] != QLatin1Char(':')
            || !num(14, 2, mi) || c[16] != QLatin1Char(':') || !num(17, 2, sec))
            return false;
        if (n > 19) {
            if (c[19] != QLatin1Char('.') || n == 20)
                return false;
            int frac = 0;
            if (!num(20, int(n - 20), frac))
                return false;
            // The fraction is scaled to exactly three digits. ".5" is read as 5 and grows to 500,
            // while ".123456" is read as 123456 and is cut, not rounded, to 123.
            for (qsizetype k = n - 20; k < 3; ++k)
                frac *= 10;
            for (qsizetype k = n - 20; k > 3; --k)
                frac /= 10;
            ms = frac;
        }
    }
    static constexpr int monthDays[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    // 2000 is a leap year through the 400 rule and 1900 is not, so 1900-02-29 is refused.
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (y == 0 || mo < 1 || mo > 12 || d < 1 || d > monthDays[mo - 1] + (mo == 2 && leap ? 1 : 0) || h > 23 || mi > 59
        || sec > 59)
        return false;
    // Days since the Julian epoch of a Gregorian date (years from 1 on).
    const int a = mo < 3 ? 1 : 0;
    // Years are counted from March, which puts the leap day at the end of the year; January and
    // February therefore belong to the year before. For 2000-01-01, a is 1, yy is 6799 and mm is
    // 10.
    const qint64 yy = qint64(y) + 4800 - a;
    const int mm = mo + 12 * a - 3;
    // (153 * mm + 2) / 5 gives the days before month mm of a year starting in March: 0 for March,
    // 31 for April, 306 for January. 2000-01-01 comes to 1 + 306 + 2481635 + 1699 - 67 + 16 -
    // 32045 = 2451545. The divisions must stay integer divisions.
    julianDay = d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
    msecsOfDay = ((h * 60 + mi) * 60 + sec) * 1000 + ms;
    return true;
}

namespace {

bool parseIsoParts(const QString& t, QDate& date, QTime& time)
{
    qint64 day;
    int msecs;
    if (!isoStampParts(t.constData(), t.size(), day, msecs))
        return false;
    date = QDate::fromJulianDay(day);
    time = QTime::fromMSecsSinceStartOfDay(msecs);
    return true;
}

// Gives an invalid QDateTime when the text does not have the fixed layout, which sends
// parseDateTime on to its slower attempts.
QDateTime parseIsoStamp(const QString& t)
{
    QDate date;
    QTime time;
    if (!parseIsoParts(t, date, time))
        return {};
    // Building a QDateTime from a date and a time means local time, so the zone is pinned before
    // that happens.
    pinLocalZone();
    return QDateTime(date, time);
}

} // namespace

// Tries the cheapest reading first and the loosest last, and returns an invalid QDateTime when
// none fits. It does not throw; coerceValue turns the invalid result into an error, and
// compareValues falls back to comparing text.
QDateTime parseDateTime(const QString& text)
{
    QDateTime fast = parseIsoStamp(text);
    if (fast.isValid())
        return fast;
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (dt.isValid())
        return dt;
    // The single-letter M, d, h and m take numbers with or without a leading zero, so "2024-3-5"
    // and "2024/03/05" both match. The first format that gives a valid result wins.
    static const char* formats[] = { "yyyy-M-d h:m:s", "yyyy-M-d h:m:s.zzz", "yyyy-M-d h:m", "yyyy-M-d",
                                     "yyyy/M/d h:m:s", "yyyy/M/d h:m", "yyyy/M/d", "yyyy-M-dTh:m:s" };
    for (const char* f : formats) {
        dt = QDateTime::fromString(t, QLatin1String(f));
        if (dt.isValid())
            return dt;
    }
    return {};
}

// Brings a value to the form in which a field of this type is stored. Null stays null for every
// type, and blank text becomes null for the number, logical and date types. A value that cannot be
// converted throws a DbError naming the field, so the callers here store nothing in that case.
QVariant coerceValue(const FieldDef& f, const QVariant& v)
{
    if (isNullValue(v))
        return {};
    const int id = v.metaType().id();
    // Only builds the error; the caller has to throw it.
    auto bad = [&](const QString& what) {
        return DbError(QStringLiteral("“%1”的值“%2”不是有效的%3").arg(f.label(), v.toString(), what));
    };
    // Whole numbers are kept as int where they fit and as qlonglong otherwise: 7 is stored as int,
    // 3000000000 as qlonglong.
    auto asInteger = [](qlonglong n) { return (n >= INT_MIN && n <= INT_MAX) ? QVariant(int(n)) : QVariant(n); };
    switch (f.type) {
    case FieldType::String:
    case FieldType::Memo:
        if (id == QMetaType::QString)
            return v;
        if (id == QMetaType::QDateTime)
            return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        // Fifteen significant digits hide binary noise: 0.1 + 0.2 becomes "0.3", not
        // "0.30000000000000004".
        if (id == QMetaType::Double || id == QMetaType::Float)
            return QString::number(v.toDouble(), 'g', 15);
        if (id == QMetaType::QByteArray)
            return QString::fromUtf8(v.toByteArray());
        return v.toString();
    case FieldType::Integer: {
        if (id == QMetaType::QString) {
            const QString s = v.toString().trimmed();
            if (s.isEmpty())
                return {};
            bool ok = false;
            // The integer reading comes first because a double holds whole numbers exactly only up
            // to 2^53. If ParseNumber has to step in, its result is rounded half away from zero,
            // so 2.5 is stored as 3.
            const qlonglong n = s.toLongLong(&ok);
            if (ok)
                return asInteger(n);
            double dv = 0;
            if (ParseNumber(s, &dv))
                return asInteger(std::llround(dv));
            throw bad(QStringLiteral("整数"));
        }
        if (id == QMetaType::Double || id == QMetaType::Float) {
            const double dv = v.toDouble();
            // llround has no defined result for NaN or infinity, so those are refused first.
            if (!std::isfinite(dv))
                throw bad(QStringLiteral("整数"));
            return asInteger(std::llround(dv));
        }
        if (id == QMetaType::Bool)
            return v.toBool() ? 1 : 0;
        bool ok = false;
        const qlonglong n = v.toLongLong(&ok);
        if (!ok)
            throw bad(QStringLiteral("整数"));
        return asInteger(n);
    }
    case FieldType::Float: {
        if (id == QMetaType::QString) {
            const QString s = v.toString().trimmed();
            if (s.isEmpty())
                return {};
            // Text typed or imported: a finite number or nothing.
            double dv = 0;
            if (!ParseNumber(s, &dv))
                throw bad(QStringLiteral("数字"));
            return dv;
        }
        bool ok = false;
        const double dv = v.toDouble(&ok);
        if (!ok)
            throw bad(QStringLiteral("数字"));
        return dv;
    }
    case FieldType::Bool: {
        if (id == QMetaType::QString) {
            // Logical values are stored as the integers 1 and 0. Text must be one of the listed
            // words, in either case: "Yes" gives 1, but "0.5" is refused, although the number 0.5
            // further down counts as true.
            const QString s = v.toString().trimmed().toLower();
            if (s.isEmpty())
                return {};
            if (s == QLatin1String("1") || s == QLatin1String("true") || s == QLatin1String("t") || s == QLatin1String("y")
                || s == QLatin1String("yes") || s == QLatin1String("-1"))
                return 1;
            if (s == QLatin1String("0") || s == QLatin1String("false") || s == QLatin1String("f") || s == QLatin1String("n")
                || s == QLatin1String("no"))
                return 0;
            throw bad(QStringLiteral("逻辑值"));
        }
        if (id == QMetaType::Bool)
            return v.toBool() ? 1 : 0;
        bool ok = false;
        const double dv = v.toDouble(&ok);
        if (!ok)
            throw bad(QStringLiteral("逻辑值"));
        return dv != 0 ? 1 : 0;
    }
    case FieldType::DateTime: {
        // An invalid QDateTime is stored as null, not reported as an error.
        if (id == QMetaType::QDateTime)
            return v.toDateTime().isValid() ? v : QVariant();
        if (id == QMetaType::QDate)
            return QDateTime(v.toDate(), QTime(0, 0));
        const QString s = v.toString().trimmed();
        if (s.isEmpty())
            return {};
        const QDateTime dt = parseDateTime(s);
        if (!dt.isValid())
            throw bad(QStringLiteral("日期"));
        return dt;
    }
    case FieldType::Blob:
        if (id == QMetaType::QByteArray)
            return v;
        // UTF-8 here matches the String branch, which reads a byte array back as UTF-8.
        if (id == QMetaType::QString)
            return v.toString().toUtf8();
        return v.toByteArray();
    }
    return v;
}

// Returns -1, 0 or 1. Nulls are equal to each other and come before every other value. After that
// the kinds are tried in turn, numbers, dates, bytes and finally text, and a pair that does not
// convert drops through to the next.
int compareValues(const QVariant& a, const QVariant& b)
{
    const bool an = isNullValue(a), bn = isNullValue(b);
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    const int ta = a.metaType().id(), tb = b.metaType().id();
    const bool na = isNumberType(ta) || ta == QMetaType::Bool, nb = isNumberType(tb) || tb == QMetaType::Bool;
    // One numeric side is enough to compare as numbers: 9 against the text "10" gives -1. Two
    // texts do not come this way, so "10" sorts before "9" as text.
    if (na || nb) {
        bool ok1 = false, ok2 = false;
        const double x = a.toDouble(&ok1), y = b.toDouble(&ok2);
        if (ok1 && ok2)
            return x < y ? -1 : (x > y ? 1 : 0);
    }
    const bool da = ta == QMetaType::QDateTime || ta == QMetaType::QDate;
    const bool db = tb == QMetaType::QDateTime || tb == QMetaType::QDate;
    // A date on either side makes the other be read as a date too, with a bare QDate counting as
    // midnight.
    if (da || db) {
        auto toDt = [](const QVariant& v) {
            if (v.metaType().id() == QMetaType::QDateTime)
                return v.toDateTime();
            if (v.metaType().id() == QMetaType::QDate)
                return QDateTime(v.toDate(), QTime(0, 0));
            return parseDateTime(v.toString());
        };
        const QDateTime x = toDt(a), y = toDt(b);
        if (x.isValid() && y.isValid())
            return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (ta == QMetaType::QByteArray && tb == QMetaType::QByteArray) {
        const QByteArray x = a.toByteArray(), y = b.toByteArray();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    const int c = a.toString().compare(b.toString());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Equality across types: the number 1 and the text "1" are the same value. Dataset::post relies on
// this, so a mere change of type does not mark a row as modified.
bool sameValue(const QVariant& a, const QVariant& b) { return compareValues(a, b) == 0; }

QString fieldTypeName(FieldType t)
{
    switch (t) {
    case FieldType::String: return QStringLiteral("String");
    case FieldType::Integer: return QStringLiteral("Integer");
    case FieldType::Float: return QStringLiteral("Float");
    case FieldType::Bool: return QStringLiteral("Bool");
    case FieldType::DateTime: return QStringLiteral("DateTime");
    case FieldType::Blob: return QStringLiteral("Blob");
    case FieldType::Memo: return QStringLiteral("Memo");
    }
    return QStringLiteral("String");
}

} // namespace db
