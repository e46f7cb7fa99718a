#pragma once
// Reading the system parameters again after the system parameters window
// saved them, so that windows opened afterwards use the new values.

namespace core {

class TDM;

// The SysParam row into the login state (parameters, company name,
// product-number width); the counters and the user's picture are left alone.
void ReloadSystemParameters(TDM& dm);

} // namespace core
