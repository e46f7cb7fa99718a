#pragma once
// The line checks the production bills share before a save, worded as the
// bills word them: the model, type and unit a line must carry, and a
// quantity that is not zero and agrees with its sizes.

#include "framework/SourceLines.h"

#include <QString>

namespace core {
class TDM;
}
namespace db {
class Dataset;
}
namespace framework {
class TfrmBase2;
}

namespace production {

// What the allocation is told of the bill's sizes: a line holding sizes is
// spread over its order lines size by size, 尺码 shown or not, since the save
// refuses sizes that do not add up to the line's quantity (LineQtyProblem).
inline constexpr bool kSpreadBySizes = true;

// The production line (Make_Item) a workshop, output or receipt line was
// picked from, kept in column, named by the production bill's number the
// line keeps (Make_BillNO) and noun ("生产指令单"): what the bill's save
// checks is still there (TfrmBase2::linkSources), before its order lines.
framework::SourceLink ProductionLineLink(const QString& column, const QString& noun);

// The first missing model, type or unit of the current line; empty when none.
QString LineHeadProblem(core::TDM& dm, const db::Dataset& line);
// A zero quantity, or sizes that do not add up to the quantity (shown or
// not: the bill's lineSizeRefusal); empty when none.
QString LineQtyProblem(framework::TfrmBase2& bill, db::Dataset& line);

} // namespace production
