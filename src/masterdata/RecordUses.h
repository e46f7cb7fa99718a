#pragma once
// Every stored column that names a master record by its number: a customer,
// a supplier, a material, a product. The delete of a record counts them
// inside its transaction and stays while any row names it, so that no
// stored row ever names a record that is gone (and no bill's goods or money
// lose their owner). A column added to the schema that names one of these
// records belongs in its list.

#include <QList>
#include <QString>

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

// The kind of the first use whose table holds a row naming key; empty when
// none does.
QString FirstUseKind(db::Connection& c, const QList<RecordUse>& uses, qint64 key);

} // namespace masterdata
