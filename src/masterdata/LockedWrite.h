#pragma once
// A uniqueness test and the write it guards, in one transaction under the
// table's save lock (framework::SaveUnderLock), so that no other workstation
// saving into the table can write a clashing row between the test and the write.

#include <QString>
#include <functional>

namespace db {
class Connection;
}

namespace masterdata {

// Begins a transaction, takes the save lock of table, runs step and commits;
// an exception from step rolls everything back and reaches the caller.
void WriteLocked(db::Connection& c, const QString& table, const std::function<void()>& step);

} // namespace masterdata
