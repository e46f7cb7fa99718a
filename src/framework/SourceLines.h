#pragma once
// The source lines a bill's lines were picked from - an order line, a
// production line, a purchase line, a requirement line - kept by id in a
// line column, and the check the save makes on them inside its transaction:
// a picked line is saved only while its source line exists.
//
// The source bill's delete counts the documents that use its lines under
// the save lock of those lines (LockForSave on the source table), inside
// its transaction. The save takes the same lock on every source line its
// lines name before it looks: a delete behind the save waits for it and
// then counts its lines; a save behind a delete waits for it and then finds
// the line gone, and is refused, the edits kept. On PostgreSQL the lines
// found are also held against a delete that does not take the lock.

#include "db/Connection.h"
#include "db/Dataset.h"

#include <QList>
#include <QString>
#include <functional>

namespace framework {

struct SourceLink {
    db::Dataset* lines = nullptr;          // the lines that name them
    QString column;                        // the source line's id in the lines (ProductID, MakeID, spID)
    QString table;                         // the source lines' table (Order_Item)
    QString key = QStringLiteral("ID");    // their id there
    QString noun;                          // the source bill as the refusal names it ("订单")
    QString nameField;                     // the line's column holding the source bill's number
    // A line picked as a total keeps its source lines' ids in this column
    // (WhereSQL), read back by totalIds; empty: no such lines.
    QString totalColumn;
    std::function<QList<qint64>(const QString&)> totalIds;
    // Only the lines whose column onlyField passes takes draw on this
    // table: one column may name lines of two tables by the pick form (an
    // output line picked from a sample delivery keeps the delivery line's
    // id where the others keep an order line's). Empty: every line.
    QString onlyField;
    std::function<bool(const QVariant&)> takes;
};

// "订单“D261216-007”的明细已被删除，请重新选取订单明细！" (noun 订单, name the
// source bill's number; without one "订单的明细已被删除，…").
QString SourceGoneRefusal(const QString& noun, const QString& name = {});

// The links of one bill, in the order the bill's save takes its locks on
// those tables (a production line before an order line).
class SourceLinks {
public:
    void add(SourceLink link);
    bool isEmpty() const { return m_links.isEmpty(); }
    // Inside a save's transaction: takes the save lock of every source line
    // the lines name (all rows of the cache, as the bill's own steps lock
    // them), then refuses the first line the cache brings in (new, or its
    // link changed) whose source line is gone - a line picked as a total
    // when any of its source lines is gone - naming the source bill and what
    // to do ("订单“D261216-007”的明细已被删除，请重新选取订单明细！"); empty
    // when every one exists. One statement per table for the lock and one
    // for the look; nothing when the bill names no source line.
    QString refusal(db::Connection& c) const;

private:
    QList<SourceLink> m_links;
};

} // namespace framework
