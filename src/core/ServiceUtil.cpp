/*
 * Checks names bound for SQL text and turns loosely typed column values into dates, numbers and
 * flags, giving an invalid date, 0 or false for values that cannot be read; only the name check
 * throws.
 */
#include "core/ServiceUtil.h"

#include "db/Connection.h"
#include "db/Schema.h"

#include <QDateTime>

namespace core::detail {

void checkIdentifier(const QString& name)
{
    if (!db::SchemaInstaller::isSafeIdentifier(name))
        throw db::DbError(QStringLiteral("无效的表名或字段名：%1").arg(name));
}

QVariant column(const QVariantMap& row, const QString& name)
{
    auto it = row.constFind(name);
    if (it != row.constEnd())
        return it.value();
    // The exact lookup comes first; this scan runs only when the driver's case differs.
    for (it = row.constBegin(); it != row.constEnd(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    }
    return {};
}

QDate toDate(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return {};
    switch (v.metaType().id()) {
    case QMetaType::QDate:
        return v.toDate();
    case QMetaType::QDateTime:
        return v.toDateTime().date();
    default:
        break;
    }
    // Only the first ten characters count: "2024-03-05 08:30:00" gives 5 March 2024.
    const QString s = v.toString().trimmed();
    if (s.size() < 10)
        return {};
    return QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
}

double toDouble(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return 0;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : 0;
}

bool toFlag(const QVariant& v)
{
    if (v.isNull())
        return false;
    const QString t = v.toString().trimmed().toLower();
    // Other words, such as "yes", convert to 0 and are off.
    return t == QLatin1String("true") || t.toDouble() != 0;
}

} // namespace core::detail
