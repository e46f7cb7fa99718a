#pragma once
// Every row of a dataset's cache in its view for the length of a scope,
// whatever the grid's filter row (查找记录) hides: a save's checks, spreads
// and totals walk every line of the bill, never only the lines the clerk
// narrowed the grid to. The form's own filter still applies.
//
// Afterwards the filter row narrows the grid again. The row current at the
// end stays current while the filter row shows it (a line a check refused);
// otherwise the row current at the start, the clerk's, is current again.
// Nested guards leave the filter to the outermost. Without a filter row set
// the guard costs nothing; with one, the view is made twice (every row, then
// the filtered rows again) and the grids are told twice.

#include "db/Dataset.h"

namespace db {

class EveryRow {
public:
    explicit EveryRow(Dataset& ds);
    ~EveryRow();
    EveryRow(const EveryRow&) = delete;
    EveryRow& operator=(const EveryRow&) = delete;

private:
    Dataset& m_ds;
    bool m_lifted = false;   // this guard lifted the filter row
    Bookmark m_start = -1;
};

} // namespace db
