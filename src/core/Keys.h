#pragma once
// Document keys (ListNO) and bill numbers.

#include "core/DataModule.h"

namespace core {

// First step of loading the system parameters: every SysSeting counter dated
// before today (or undated) is reset; for "ListNO" the given-back keys go too.
void ResetCountersBeforeToday(TDM& dm);

} // namespace core
