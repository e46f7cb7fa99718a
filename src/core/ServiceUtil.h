#pragma once
// Small helpers shared by the data-module service files (keys, sizes,
// captions, allocation, routines). Not part of the data module's interface.

#include <QDate>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace core::detail {

// Throws db::DbError unless name is a plain identifier (letters, digits,
// underscore). Table and column names that reach SQL text pass through here.
void checkIdentifier(const QString& name);

// A row value by column name, whatever case the driver reports it in.
QVariant column(const QVariantMap& row, const QString& name);

// The calendar day of a stored date: QDate/QDateTime from PostgreSQL, ISO
// text from SQLite. Invalid for null or empty values.
QDate toDate(const QVariant& v);

// Numbers as the data module reads them: null and empty text count as 0.
double toDouble(const QVariant& v);

// A stored flag: null is off; "true" or any non-zero number is on.
bool toFlag(const QVariant& v);

} // namespace core::detail
