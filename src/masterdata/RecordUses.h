#pragma once
// Every stored column that names a master record by its number: a customer,
// a supplier, a material, a product; or by its code: a depot, a workshop, a
// supplier type, a size type. The delete of a
// record counts them inside its transaction and stays while any row names it, so that no
// stored row ever names a record that is gone (and no bill's goods or money
// lose their owner). A column added to the schema that names one of these
// records belongs in its list.

#include <QList>
#include <QString>
#include <QVariant>

namespace db {
class Connection;
}

namespace masterdata {

struct RecordUse {
    const char* table;
    const char* column;
    const char* condition;   // besides the number, e.g. " AND BillType = 7"; "" for none
    const char* kind;        // the document as the refusal names it ("销售订单")
};

// In the order a refusal names them: the documents first asked about, then
// the others.
const QList<RecordUse>& CustomerUses();
const QList<RecordUse>& ProviderUses();
const QList<RecordUse>& MaterialUses();
const QList<RecordUse>& ProductUses();
// The bills that keep a depot's code. The rights rows (Popedom.DepotNO) name
// a depot too, but are no use of it: 用户权限 makes one for every user and
// depot, so counting them would keep every depot for ever; they go with the
// depot instead (DepotLinks).
const QList<RecordUse>& DepotUses();
const QList<RecordUse>& DepotLinks();
// The same for a workshop: its documents, and its rights rows (made for
// every user as for depots), which go with it.
const QList<RecordUse>& WorkshopUses();
const QList<RecordUse>& WorkshopLinks();
// The suppliers of a supplier type; the bills whose sizes a size type names.
const QList<RecordUse>& ProviderTypeUses();
const QList<RecordUse>& SizeTypeUses();

// The kind of the first use whose table holds a row naming key (a number,
// or a code); empty when none does.
QString FirstUseKind(db::Connection& c, const QList<RecordUse>& uses, const QVariant& key);

// Once, for a database of an older version, whose deletes kept no numbers:
// every number of a customer, supplier or material, and every code of a
// depot, workshop, supplier type or size type, that a column of the lists
// above names but whose record is gone is
// retired (GivenNumbers.h), so that it is never given to a new record.
void RetireNumbersOfGoneRecords(db::Connection& c);

} // namespace masterdata
