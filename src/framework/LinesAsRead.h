#pragma once
// The rule of a save that rebuilds rows from its bill's lines (the shares of
// an allocation, batch charges, quota rows): those rows are made from the
// window's copy of the lines, so the save is refused (db::StaleRowError, in
// the save's words "该单据已被其他工作站修改…") when the stored lines are no
// longer the lines the window read - another workstation changed, added or
// deleted one - as the rows rebuilt from this copy would undo that change.
//
// Only the columns the rebuilt rows are made from count (the basis: the
// source line, the quantity, the spreading condition, the numbers linking a
// line to its rows; the site's sizes always count besides). A column only
// derived on the lines - a price an audit fills in, a text it blanks, a mark
// another window sets - changes nothing the save rebuilds, and is no reason
// to refuse it.
//
// Call inside the save's lock, before the save writes (takeOpenQuantities):
//   RequireLinesAsRead(*this, AdoItem, QStringLiteral("Sale_Item"), sales::AllocatedLineColumns());
// A bill never saved passes. One SELECT of the bill's lines, compared in memory.

#include <QString>
#include <QStringList>

namespace db {
class Dataset;
}

namespace framework {

class TfrmBase2;

void RequireLinesAsRead(const TfrmBase2& bill, db::Dataset& lines, const QString& table, const QStringList& basis);

} // namespace framework
