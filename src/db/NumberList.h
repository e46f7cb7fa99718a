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

} // namespace db
