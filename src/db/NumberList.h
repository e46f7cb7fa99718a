#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace db {

// Whole numbers as "1,2,3", for an IN (...) list or a procedure parameter:
// made of digits only, the text cannot change what a statement does.
template <typename Int>
QString NumberList(const QList<Int>& numbers)
{
    QStringList out;
    out.reserve(numbers.size());
    for (Int n : numbers)
        out << QString::number(n);
    return out.join(QLatin1Char(','));
}

// A number as a user types, pastes or imports it: ASCII digits with an
// optional sign, decimal point and exponent, thousands grouped by commas
// ("1,234.5") or not at all. False for anything else and for a value no
// double holds: "nan", "inf", "1e400", "1,5" (a decimal comma, not a
// grouping), full-width digits.
bool ParseNumber(const QString& text, double* value);

// A number written into a statement: the C locale's digits, exact to the
// last bit. Throws DbError for infinity and NaN, which no back end reads
// back as the same number (SQLite takes "inf" for a column name).
QString NumberLiteral(double v);

} // namespace db
