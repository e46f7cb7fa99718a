#pragma once
// A part raised where the site uses no sizes: the pairs added are those the
// line's source lines (order lines, production lines ...) still have open.

#include "sales/OrderAllocation.h"

#include <QList>

namespace db {
class Dataset;
}

namespace framework {
class TfrmBase2;
}

namespace sales {

// What the source lines of the current line of `lines` (its key column, or
// its WhereSQL's id list) still have open per size, in core::SizeList order
// and none below 0, beside the document's other lines: the rows of
// a.candidates with nothing of this save used (the document's stored rows
// left out), less the sizes of the other lines that draw on any of those
// source lines (of the line's own value of a.groupField, where the
// allocation has one). Empty when the line draws on none.
QList<double> OpenSizesBesideLine(core::TDM& dm, const db::Dataset& lines, const OrderAllocation& a);

// Where the site uses no sizes (isNoUseSize), the current line, new or with
// its quantity or sizes changed, whose sizes do not add up to its quantity,
// has them fitted (framework::FitSizesToQty) with what its source lines
// still have open beside it; the bill's size rule then finds them agreeing.
// Nothing for any other line.
void FitPartToOpenSizes(core::TDM& dm, const framework::TfrmBase2& bill, db::Dataset& line, const OrderAllocation& a,
                        const QString& qtyField = QStringLiteral("Qty"));

} // namespace sales
