#pragma once
// Inside of the Dataset's cached updates (DatasetUpdates.cpp): the part of an
// UPDATE's or DELETE's WHERE that holds the row to what was read, so that a
// save never writes over, or deletes, what another workstation stored since.
// Not for other code.

#include "db/Connection.h"
#include "db/Schema.h"

#include <QByteArray>
#include <QStringList>
#include <QVariant>

namespace db {

// How one column of the table keeps its values.
struct StoredColumn {
    ColType type = ColType::Text;
    int scale = 0;          // decimals of a Numeric column
    bool defaulted = false; // the database fills it when an insert leaves it out
    bool textTime = false;  // a time kept as text (SQLite), in whichever ISO form was stored
};

// Whether the column holds a number (a flag is not counted: it is a state,
// not a quantity another number must agree with).
bool holdsNumber(ColType type);

// Appends to parts the condition that column `name` still holds `old`, the
// value read, with its values to params and one mark to shape (rows of one
// shape share a statement). The comparison cannot refuse a row nobody
// changed: a number is compared within what the column's type rounds away
// (a real, a numeric of a few decimals), a time to its whole second, and a
// null the database may have filled with the column's default is not
// compared at all.
void appendStoredValue(const QString& name, const StoredColumn& column, const QVariant& old, QStringList& parts,
                       PositionalParams& params, QByteArray& shape);

// Whether `stored`, a value read now (converted as the dataset converts what
// it reads), is still `old`, the value read before, by the same rule as the
// condition of appendStoredValue.
bool storedValueHolds(const StoredColumn& column, const QVariant& old, const QVariant& stored);

// After an UPDATE (deleting false) or DELETE of one row touched `affected`
// rows (not 1): throws StaleRowError when the row was changed (0 rows, the
// keys still found) or deleted (0 rows, the keys gone) since it was read,
// DbError when the keys found several rows. keyWhere and keyParams find the
// row by its keys alone; row is the dataset row's bookmark, carried by the error.
[[noreturn]] void throwNotOneRow(Connection& c, bool deleting, const QString& table, const QString& keyWhere,
                                 const PositionalParams& keyParams, int affected, const QString& sql, qint64 row);

} // namespace db
