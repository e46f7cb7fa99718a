#pragma once
// The supplier finder TfrmFindProviders and FindProvider: the twin of the
// customer finder (FindCustomers.h) over Providers, without an area.

#include "framework/FindCustomers.h"

namespace framework {

class TfrmFindProviders : public TfrmFindPartners {
    Q_OBJECT
public:
    explicit TfrmFindProviders(core::TDM& dm, QObject* parent = nullptr);
    db::Dataset& AdoProviders = ownQuery;
};

// Returns the supplier number found, 0 when none; ProviderName in: the typed
// name or search code, out: the found name or empty.
int FindProvider(core::TDM& dm, int ProviderNO, QString& ProviderName);

} // namespace framework
