#pragma once
// The allocation step the production and workshop bills share: their lines
// spread over open order lines into the bill's detail table, and the detail
// table rewritten from the lines inside the save's transaction.

#include "sales/OrderAllocation.h"

namespace core {
class TDM;
}

namespace db {
class Dataset;
}

namespace production {

// Spreads items over open order lines into detail; candidates builds the
// candidate statement, progress (may be empty) is told after every line.
// groupField and refuseUnallocated as in sales::OrderAllocation.
void AllocateBillLines(core::TDM& dm, db::Dataset& items, db::Dataset& detail, const QString& detailTable, const QString& listNO,
                       bool sizes, decltype(sales::OrderAllocation::candidates) candidates,
                       const std::function<void(int, int)>& progress, const QString& groupField = {},
                       bool refuseUnallocated = false);

// Rewrites the bill's rows of detailTable: the lines of itemTable that name an
// order line (and meet lineCondition, an SQL condition on itemTable's
// columns, when given), then the pending rows of detail.
void WriteBillAllocation(core::TDM& dm, db::Dataset& detail, const QString& detailTable, const QString& itemTable,
                         const QString& listNO, const QString& lineCondition = {});

} // namespace production
