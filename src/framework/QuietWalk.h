#pragma once
// Code walking a dataset's rows: the grids showing it do not follow the walk,
// and the row current before is current again afterwards (while it exists),
// however the walk ends. The walk sees every row of the cache, those the
// grid's filter row hides too (db::EveryRow): a check or a total over the
// lines counts every line. A walk over what the clerk sees - printing the
// rows of a narrowed grid - asks for RowsShown.

#include "db/Dataset.h"
#include "db/EveryRow.h"

#include <optional>

namespace framework {

class QuietWalk {
public:
    enum Rows { EveryRow, RowsShown };

    explicit QuietWalk(db::Dataset& ds, Rows rows = EveryRow) : m_ds(ds), m_mark(ds.active() ? ds.bookmark() : -1)
    {
        m_ds.disableControls();
        if (rows == EveryRow) {
            try {
                m_every.emplace(ds);
            } catch (...) {
                m_ds.enableControls();
                throw;
            }
        }
    }
    ~QuietWalk()
    {
        m_every.reset();
        if (m_mark >= 0 && m_ds.active() && m_ds.bookmarkValid(m_mark))
            m_ds.gotoBookmark(m_mark);
        m_ds.enableControls();
    }
    QuietWalk(const QuietWalk&) = delete;
    QuietWalk& operator=(const QuietWalk&) = delete;

private:
    db::Dataset& m_ds;
    db::Bookmark m_mark;
    std::optional<db::EveryRow> m_every;
};

} // namespace framework
