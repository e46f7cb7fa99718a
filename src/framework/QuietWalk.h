#pragma once
// Code walking a dataset's rows: the grids showing it do not follow the walk,
// and the row current before is current again afterwards (while it exists),
// however the walk ends.

#include "db/Dataset.h"

namespace framework {

class QuietWalk {
public:
    explicit QuietWalk(db::Dataset& ds) : m_ds(ds), m_mark(ds.active() ? ds.bookmark() : -1) { m_ds.disableControls(); }
    ~QuietWalk()
    {
        if (m_mark >= 0 && m_ds.active() && m_ds.bookmarkValid(m_mark))
            m_ds.gotoBookmark(m_mark);
        m_ds.enableControls();
    }
    QuietWalk(const QuietWalk&) = delete;
    QuietWalk& operator=(const QuietWalk&) = delete;

private:
    db::Dataset& m_ds;
    db::Bookmark m_mark;
};

} // namespace framework
