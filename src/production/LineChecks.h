#pragma once
// The line checks the production bills share before a save, worded as the
// bills word them: the model, type and unit a line must carry, and a
// quantity that is not zero and agrees with its sizes.

#include <QString>

namespace core {
class TDM;
}
namespace db {
class Dataset;
}

namespace production {

// The first missing model, type or unit of the current line; empty when none.
QString LineHeadProblem(core::TDM& dm, const db::Dataset& line);
// A zero quantity, or (with sizes) a size total other than the quantity; empty when none.
QString LineQtyProblem(core::TDM& dm, const db::Dataset& line, bool sized);

} // namespace production
