#pragma once
// The rights windows hold every row of their table at once and filter them by
// the user or role chosen. A row another workstation deleted meanwhile - a
// link of a user or role deleted, a right of a role deleted - can never be
// written as the window holds it; its edit would refuse every 保存 in turn.

#include "db/Dataset.h"

#include <QString>
#include <QStringList>

namespace admin {

// Takes out of rows every row that storedKeys (a SELECT of the key columns
// keys, in that order, of every stored row) no longer lists, the cached
// change of each with it, leaving every other row and its change. The
// filter of rows is lifted meanwhile: the caller sets its own again. True
// when a row went.
bool DropGoneRows(db::Connection& c, db::Dataset& rows, const QString& storedKeys, const QStringList& keys);

} // namespace admin
