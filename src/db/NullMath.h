#pragma once

#include <QVariant>

namespace db {

// a × b as a cell shows it: empty when either factor is empty, so a line
// without a price has no amount rather than an amount of 0.
inline QVariant TimesOrNull(const QVariant& a, const QVariant& b)
{
    return a.isNull() || b.isNull() ? QVariant() : QVariant(a.toDouble() * b.toDouble());
}

} // namespace db
