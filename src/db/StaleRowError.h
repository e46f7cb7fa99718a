#pragma once
// The refusal of a cached update (Dataset::applyUpdates) that would write
// over, or delete, a row another workstation changed or deleted since the
// dataset read it. An UPDATE's WHERE holds, besides the keys, every column
// it writes to its value as read; a DELETE's every number of the row. A
// statement that then finds no row stops the apply: nothing of it is
// written, the cache keeps its changes, and the caller tells the user to
// refresh and edit again. It names the dataset row it stopped at, so the
// caller can take that row's change out of the cache.

#include "db/Connection.h"

namespace db {

class StaleRowError : public DbError {
public:
    StaleRowError(const QString& message, const QString& sql, bool deleted, qint64 row = -1)
        : DbError(message, sql), m_deleted(deleted), m_row(row)
    {
    }
    // The row is gone (else: it holds other values than were read).
    bool deleted() const { return m_deleted; }
    // The bookmark (db::Bookmark) of the dataset row whose change could not
    // be written; -1 when the refusal is not about one row of a dataset.
    qint64 row() const { return m_row; }

private:
    bool m_deleted;
    qint64 m_row;
};

} // namespace db
