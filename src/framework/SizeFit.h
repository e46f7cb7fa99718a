#pragma once
// Fitting a line's sizes to its quantity where the clerk cannot say which
// sizes a part is (the site uses no sizes).

#include "core/DataModule.h"

#include <QList>
#include <QString>

namespace db {
class Dataset;
}

namespace framework {

// The sizes of the current line made to add up to qtyField: a lower
// quantity keeps the line's pairs in the order of the size list until it is
// reached (the last size taken in part); a higher one takes the pairs above
// from `open` (what the line's source lines still have open per size,
// core::SizeList order, beside the bill's other lines; empty when unknown)
// less what the line holds, in size order, and puts only what goes beyond
// that on the last size holding pairs. 左脚 and 右脚 are fitted together, a
// pair being one of each. The line is posted.
void FitSizesToQty(core::TDM& dm, db::Dataset& line, const QString& qtyField, const QList<double>& open);

} // namespace framework
