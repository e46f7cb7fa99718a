#pragma once
// The one row of table SysParam, loaded after login (filled in by the
// system-parameters loader). Every field keeps its column's name.

#include <QString>

namespace core {

struct SysParams {
    // Fields are added by the system-parameters loader, one per SysParam column.
};

} // namespace core
