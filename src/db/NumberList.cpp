/*
 * Reads typed text into a double and writes a double as statement text; neither passes infinity or
 * NaN: ParseNumber returns false, leaving *value untouched, NumberLiteral throws.
 */
#include "db/NumberList.h"

#include "db/Connection.h"

#include <QRegularExpression>
#include <cmath>

namespace db {

bool ParseNumber(const QString& text, double* value)
{
    static const QRegularExpression shape(
        QStringLiteral("^[+-]?(?:(?:[0-9]{1,3}(?:,[0-9]{3})+|[0-9]+)(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?$"));
    const QString t = text.trimmed();
    if (!shape.match(t).hasMatch())
        return false;
    bool ok = false;
    const double v = QString(t).remove(QLatin1Char(',')).toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

QString NumberLiteral(double v)
{
    if (!std::isfinite(v))
        throw DbError(QStringLiteral("“%1”不是有效的数字，请先修正。").arg(QString::number(v)));
    // 17 significant digits identify every double; 15 can merge neighbours.
    return QString::number(v, 'g', 17);
}

} // namespace db
