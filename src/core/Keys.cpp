#include "core/Keys.h"

namespace core {

void ResetCountersBeforeToday(TDM& dm)
{
    (void)dm;
}

} // namespace core
