#pragma once
// The refusal of a cached update (Dataset::applyUpdates) that would write
// over, or delete, a row another workstation changed or deleted since the
// dataset read it. An UPDATE's WHERE holds, besides the keys, every column
// it writes to its value as read; a DELETE's every number of the row. A
// statement that then finds no row stops the apply: nothing of it is
// written, the cache keeps its changes, and the caller tells the user to
// refresh and edit again.

#include "db/Connection.h"

namespace db {

class StaleRowError : public DbError {
public:
    StaleRowError(const QString& message, const QString& sql, bool deleted) : DbError(message, sql), m_deleted(deleted) {}
    // The row is gone (else: it holds other values than were read).
    bool deleted() const { return m_deleted; }

private:
    bool m_deleted;
};

} // namespace db
