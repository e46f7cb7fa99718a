#pragma once
// The numbers given to master records that bills name by number (customers,
// suppliers, materials). A number once given is never given to another
// record: a bill typed against a record deleted meanwhile would otherwise
// save under the next record given its number. A delete keeps the number
// it frees in table RetiredNumber (inside the delete's transaction); a new
// number goes past the highest one in the table or kept there, and a number
// typed for a new record is refused while it is kept there.

#include <QString>

namespace db {
class Connection;
class SchemaRegistry;
}

namespace masterdata {

// Declares table RetiredNumber: TableName, NO; and RetiredCode: TableName,
// Code, for the records numbered by a text (a depot's code).
void registerGivenNumberTables(db::SchemaRegistry& reg, const QString& area);

// One past the highest number of field in table, in use or given before; 1
// for an empty table that never gave one.
int NextGivenNumber(db::Connection& c, const QString& table, const QString& field);

// Inside the delete's transaction: number of table is given no more.
void RetireNumber(db::Connection& c, const QString& table, qint64 number);

// Whether number of table was given to a record since deleted.
bool NumberRetired(db::Connection& c, const QString& table, qint64 number);

// The same for a record numbered by a text: code of table is given no
// more; whether it was given to a record since deleted. The code as stored,
// blanks at either end left out.
void RetireCode(db::Connection& c, const QString& table, const QString& code);
bool CodeRetired(db::Connection& c, const QString& table, const QString& code);

} // namespace masterdata
