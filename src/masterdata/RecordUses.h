#pragma once
// Every stored column that names a master record by its number: a customer,
// a supplier, a material, a product, a depot (by its code). The delete of a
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

// The kind of the first use whose table holds a row naming key (a number,
// or a depot's code); empty when none does.
QString FirstUseKind(db::Connection& c, const QList<RecordUse>& uses, const QVariant& key);

// Once, for a database of an older version, whose deletes kept no numbers:
// every number of a customer, supplier or material, and every depot code,
// that a column of the lists above names but whose record is gone is
// retired (GivenNumbers.h), so that it is never given to a new record.
void RetireNumbersOfGoneRecords(db::Connection& c);

} // namespace masterdata
