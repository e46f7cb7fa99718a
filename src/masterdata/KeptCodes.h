#pragma once
// The setup lists whose rows other rows name by a code the clerk types: a
// depot (DepotNO), a workshop (WShopNO), a supplier type and a size type
// (TypeNO). Each is kept like a customer:
//  - a stored row's code is read-only (only a new row's is typed), and a
//    code changed all the same is refused by the save: the rows naming the
//    old code would name another record, or none;
//  - a row that a stored row names (its kind's uses, RecordUses.h) is not
//    deleted: 删除 tells at once, and the save counts again inside its
//    transaction, from what is stored then; the rows that only link users
//    to it (rights rows, made for every user) go with it;
//  - the code of a deleted row is retired (GivenNumbers.h) and refused for
//    a new row, as is a code another row holds.
// A code another row still holds (two rows stored with one code before
// codes were kept unique) is not freed by deleting one of them: that delete
// is neither counted nor retired, and the links stay with the other row.
// Codes are compared as shown, blanks at either end left out ("C01 " is
// C01, as every list and bill shows it), and a new code is stored so; a
// stored one keeps its blanks, as the rows naming it hold it.

#include "masterdata/RecordUses.h"

#include "db/Dataset.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <map>

namespace masterdata {

struct KeptCodeKind {
    const char* table;        // "Depot"
    const char* codeField;    // "DepotNO"
    const char* nameField;    // "Depot"
    QString noun;             // "仓库"
    QString codeCaption;      // "仓库编号"
    QString keepers;          // who keeps the code: "单据"
    const QList<RecordUse>& (*uses)();
    const QList<RecordUse>& (*links)();   // nullptr: none
};

const KeptCodeKind& DepotCodes();
const KeptCodeKind& WorkshopCodes();
const KeptCodeKind& ProviderTypeCodes();
const KeptCodeKind& SizeTypeCodes();

// The rule of one list window over its cached rows.
class KeptCodes {
public:
    KeptCodes(const KeptCodeKind& kind, db::Dataset& rows) : m_kind(kind), m_rows(rows) {}

    // On every data change: the current row's code is read-only unless the
    // row is not stored yet; a code typed takes no blanks at either end.
    void markCodeField();
    // On 删除, before the row leaves the cache: the refusal of deleting the
    // current stored row, or empty (a courtesy; the save counts again).
    QString deleteRefusal(db::Connection& c);
    // Inside the save's transaction, under its lock: the refusal of the
    // cache's deletes, counted from what is stored then, or empty; kept:
    // the deleted rows it refuses (each row deleting that code).
    QString deletesRefusal(db::Connection& c, QList<db::Bookmark>& kept);
    // After deletesRefusal, in the same transaction: the refusal of the
    // codes given, or empty; when empty, the codes freed are retired and
    // their links deleted (rolled back with the save).
    QString saveRefusal(db::Connection& c);

private:
    // The rows the cache deletes, by their code as shown (trimmed): the
    // name of the first, the codes as stored, the rows.
    struct Deleted {
        QString name;
        QStringList spellings;
        QList<db::Bookmark> rows;
    };
    std::map<QString, Deleted> deletedCodes() const;
    // The stored rows holding code, as shown (trimmed).
    int held(db::Connection& c, const QString& code) const;
    QString useRefusal(db::Connection& c, const QString& code, const QString& name);
    const KeptCodeKind& m_kind;
    db::Dataset& m_rows;
};

} // namespace masterdata
