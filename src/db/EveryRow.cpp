#include "db/EveryRow.h"

namespace db {

EveryRow::EveryRow(Dataset& ds) : m_ds(ds)
{
    if (m_ds.gridFilterLifted())
        return;
    m_start = m_ds.active() ? m_ds.bookmark() : -1;
    m_lifted = true;
    try {
        m_ds.setGridFilterLifted(true);
    } catch (...) {
        try {
            m_ds.setGridFilterLifted(false);
        } catch (...) {
        }
        throw;
    }
}

EveryRow::~EveryRow()
{
    if (!m_lifted)
        return;
    // Putting the filter back runs the dataset's scroll events; one that
    // fails must not end the program while an exception unwinds. Every row
    // then stays shown, which hides nothing.
    try {
        const Bookmark end = m_ds.active() ? m_ds.bookmark() : -1;
        m_ds.setGridFilterLifted(false);
        if (m_ds.active() && m_ds.state() == DatasetState::Browse && end >= 0 && m_ds.bookmark() != end && m_start >= 0
            && m_ds.bookmarkValid(m_start))
            m_ds.gotoBookmark(m_start);
    } catch (...) {
    }
}

} // namespace db
