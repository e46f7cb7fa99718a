// The WHERE that holds a cached update to the row it read (DatasetStale.h).
#include "db/DatasetStale.h"

#include "db/StaleRowError.h"
#include "db/Statement.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

namespace db {

bool holdsNumber(ColType type)
{
    switch (type) {
    case ColType::Int:
    case ColType::BigInt:
    case ColType::Float:
    case ColType::Real:
    case ColType::Numeric:
        return true;
    default:
        return false;
    }
}

namespace {

// What the column may have rounded away of a value this workstation wrote
// and did not read back: nothing of a double, the seventh digit of a real,
// half the last decimal of a numeric. Any change a user makes is larger.
double roundedAway(const StoredColumn& column, double v)
{
    const double magnitude = std::max(1.0, std::abs(v));
    double tolerance = 1e-9 * magnitude;
    if (column.type == ColType::Real)
        tolerance = 1e-6 * magnitude;
    else if (column.type == ColType::Numeric)
        tolerance += 0.51 * std::pow(10.0, -std::clamp(column.scale, 0, 12));
    return tolerance;
}

// The whole second of a time read (see appendStoredValue).
QDateTime wholeSecond(const QDateTime& t)
{
    return t.addMSecs(-t.time().msec());
}

} // namespace

void appendStoredValue(const QString& name, const StoredColumn& column, const QVariant& old, QStringList& parts,
                       PositionalParams& params, QByteArray& shape)
{
    if (!old.isValid() || old.isNull()) {
        // A null the row was inserted with may have become the default.
        if (column.defaulted) {
            shape += 's';
            return;
        }
        parts << name + QStringLiteral(" IS NULL");
        shape += 'n';
        return;
    }
    switch (column.type) {
    case ColType::Float:
    case ColType::Real:
    case ColType::Numeric: {
        bool ok = false;
        const double v = old.toDouble(&ok);
        if (!ok || !std::isfinite(v))
            break;
        parts << QStringLiteral("ABS(%1 - ?) <= ?").arg(name);
        params << v << roundedAway(column, v);
        shape += 'f';
        return;
    }
    case ColType::Int:
    case ColType::BigInt:
    case ColType::Bool: {
        // A whole number held as a double is bound as the integer it is: a
        // PostgreSQL integer parameter takes no decimal point.
        const int id = old.typeId();
        if (id == QMetaType::Double || id == QMetaType::Float) {
            const double v = old.toDouble();
            if (std::isfinite(v) && v == std::trunc(v) && std::abs(v) < 9e15) {
                parts << name + QStringLiteral(" = ?");
                params << qlonglong(v);
                shape += 'v';
                return;
            }
        }
        break;
    }
    case ColType::DateTime:
        if (old.typeId() == QMetaType::QDateTime && old.toDateTime().isValid()) {
            // Compared by value to its whole second (both back ends keep the
            // second a time is bound in; a time stored rounded up is within
            // the second after). A text time may have been stored as
            // "2024-03-20T10:45:00" or a bare date: SQLite's datetime() puts
            // it in the one form the bound times have.
            const QDateTime from = wholeSecond(old.toDateTime());
            parts << (column.textTime ? QStringLiteral("datetime(%1)").arg(name) : name) + QStringLiteral(" BETWEEN ? AND ?");
            params << from << from.addSecs(1);
            shape += 't';
            return;
        }
        break;
    case ColType::Blob:
        shape += 's';
        return;
    case ColType::Text:
    case ColType::Memo:
        break;
    }
    parts << name + QStringLiteral(" = ?");
    params << old;
    shape += 'v';
}

bool storedValueHolds(const StoredColumn& column, const QVariant& old, const QVariant& stored)
{
    const bool storedNull = !stored.isValid() || stored.isNull();
    if (!old.isValid() || old.isNull())
        return column.defaulted || storedNull;
    if (storedNull)
        return false;
    switch (column.type) {
    case ColType::Float:
    case ColType::Real:
    case ColType::Numeric: {
        bool ok = false;
        const double v = old.toDouble(&ok);
        if (!ok || !std::isfinite(v))
            break;
        return std::abs(stored.toDouble() - v) <= roundedAway(column, v);
    }
    case ColType::Int:
    case ColType::BigInt:
    case ColType::Bool: {
        bool a = false, b = false;
        const double v = old.toDouble(&a), w = stored.toDouble(&b);
        if (a && b)
            return v == w;
        break;
    }
    case ColType::DateTime:
        if (old.typeId() == QMetaType::QDateTime && old.toDateTime().isValid() && stored.typeId() == QMetaType::QDateTime) {
            const QDateTime from = wholeSecond(old.toDateTime());
            const QDateTime at = stored.toDateTime();
            return at >= from && at <= from.addSecs(1);
        }
        break;
    case ColType::Blob:
        return true;
    case ColType::Text:
    case ColType::Memo:
        break;
    }
    return old == stored || old.toString() == stored.toString();
}

void throwNotOneRow(Connection& c, bool deleting, const QString& table, const QString& keyWhere,
                    const PositionalParams& keyParams, int affected, const QString& sql, qint64 row)
{
    if (affected > 1)
        throw DbError(QStringLiteral("要保存的记录已被其他用户修改或删除（影响了 %1 行），保存没有完成。请刷新后重新修改。").arg(affected), sql);
    // Asked only now that the row was not found: a save that meets no other
    // workstation costs no extra round trip.
    Statement exists(c, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, keyWhere));
    exists.exec(keyParams);
    const bool gone = !exists.query().next() || exists.query().value(0).toLongLong() == 0;
    QString text;
    if (deleting)
        text = gone ? QStringLiteral("要删除的记录已被其他工作站删除。请刷新后再操作！")
                    : QStringLiteral("要删除的记录已被其他工作站修改，没有删除。请刷新后重新操作！");
    else
        text = gone ? QStringLiteral("要保存的记录已被其他工作站删除，您的修改没有保存。请刷新后重新修改！")
                    : QStringLiteral("要保存的记录已被其他工作站修改，您的修改没有保存。请刷新后重新修改！");
    throw StaleRowError(text, sql, gone, row);
}

} // namespace db
