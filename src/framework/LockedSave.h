#pragma once
// The one save step of every window that writes a record whose number must
// be unique: the uniqueness test and the write run inside one transaction,
// under a lock that a second workstation saving the same thing waits for.
// Testing first and writing in a second step lets two workstations that both
// pressed 新建 save the same number; this closes that gap.
//
// The lock: on PostgreSQL a transaction-scoped advisory lock keyed by the
// table and the number (the whole table when no number is given); on SQLite
// every write transaction is begun immediately (db::Connection), which
// already keeps out every other writer until it ends. The second workstation
// waits there, then its test sees the first one's committed row and refuses.

#include "db/Connection.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace framework {

// Takes the save lock of table (and of each number; none: the whole table)
// for the rest of the running transaction. Must be called inside one.
void LockForSave(db::Connection& c, const QString& table, const QStringList& numbers = {});

// In one transaction: the save lock, test() and, when test() returns an empty
// text, write(); then commit. A refusal rolls back (nothing was written) and
// returns test()'s text, which the caller shows once the lock is released,
// never while holding it. Errors of test or write roll back and pass on.
QString SaveUnderLock(db::Connection& c, const QString& table, const QStringList& numbers,
                      const std::function<QString()>& test, const std::function<void()>& write);

} // namespace framework
