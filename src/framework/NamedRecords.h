#pragma once
// The records a bill names by their number - a customer, a supplier, a
// product, a material, a depot, a workshop - and the two steps that must meet on one of them:
// the save of a bill that names it and the delete of the record.
//
// The delete counts the bills that use the record inside its transaction;
// the save checks, inside its own, that every record it brings in still
// exists. On SQLite either transaction holds the database's write lock from
// its start, so one of them runs wholly after the other. On PostgreSQL the
// save holds the records it found (FOR KEY SHARE) until it commits and the
// delete locks its row (FOR UPDATE) before it counts: a delete behind a
// save waits for it and then counts its bill, a save behind a delete waits
// for it and then finds the record gone.

#include "db/Connection.h"
#include "db/Dataset.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>

namespace framework {

enum class NamedKind { Customer, Provider, Product, Material, Depot, Workshop };

// A record a bill names: its number (a depot's and a workshop's is a text) and the name the
// bill shows for it (empty: the number stands for it).
struct NamedRecord {
    QVariant key;
    QString name;
};

// Inside a save's transaction: the refusal naming the first of records that
// its table no longer holds, and what to do ("客户“西部商行”已被删除，请重新
// 选择客户！"); empty when every one exists, and then (PostgreSQL) each is
// held against a delete until the transaction ends. One statement for all.
// The hold is the weakest lock: a save that locks one of the records more
// strongly (a material bill's depot) takes that lock before this check
// (TfrmBase2::lockBeforeChecks), never after it.
QString GoneRecordRefusal(db::Connection& c, NamedKind kind, const QList<NamedRecord>& records);

// The fields of a window's datasets that hold the number of a record
// (nameField: the name the clerk sees for it), checked by the window's save.
class NamedFields {
public:
    // The name the clerk sees for a number, where the dataset holds none.
    using NameOf = std::function<QString(const QVariant& key)>;
    // A dataset without the field is passed over; a field named again takes
    // the new kind.
    void add(db::Dataset& data, const QString& field, NamedKind kind, const QString& nameField = {}, NameOf nameOf = {});
    // GoneRecordRefusal over every number the datasets' caches bring into
    // the fields (new rows, changed values, rows a filter hides included),
    // one statement per table, the tables always in one order. A number
    // stored before is not checked again: a bill stays savable after a
    // record it has long named was deleted.
    QString refusal(db::Connection& c) const;

private:
    struct Field {
        db::Dataset* data = nullptr;
        QString field;
        NamedKind kind = NamedKind::Customer;
        QString nameField;
        NameOf nameOf;
    };
    QList<Field> m_fields;
};

// Inside a delete's transaction, before it counts the record's uses: on
// PostgreSQL locks the row (a save holding it is waited for); nothing on
// SQLite, whose write transaction keeps every other writer out.
void LockRecordForDelete(db::Connection& c, NamedKind kind, qint64 key);

} // namespace framework
