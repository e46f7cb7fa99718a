/*
 * Sets up the shared partner finder for the Providers table and offers a one-call lookup on top of
 * it. The search itself is done by TfrmFindPartners and FindPartner.
 */
#include "framework/FindProviders.h"

namespace framework {

// Everything particular to suppliers is handed to the base as data: table, key and name columns,
// column lists and grid captions.
TfrmFindProviders::TfrmFindProviders(core::TDM& dm, QObject* parent)
    : TfrmFindPartners(dm, QStringLiteral("FindProviders"),
                       PartnerTable{ QStringLiteral("Providers"), QStringLiteral("ProviderNO"),
                                     QStringLiteral("ProviderName"),
                                     QStringLiteral("ProviderNO, Recoll, ProviderName, Addr, Manager, Linkman, "
                                                    "MovePhone, Phone1, Phone2, Fax"),
                                     QStringLiteral("ProviderNO, Recoll, ProviderName, Addr, Manager, Linkman, "
                                                    "MovePhone, Phone1, Phone2, Fax"),
                                     partnerGridColumns(QStringLiteral("ProviderNO"), QStringLiteral("供应商编号"),
                                                        QStringLiteral("ProviderName"), QStringLiteral("供应商名称")) },
                       parent)
{
}

// Either a number or a text is enough to search; with neither, it returns 0 before a finder is
// created.
int FindProvider(core::TDM& dm, int ProviderNO, QString& ProviderName)
{
    if (ProviderNO == 0 && ProviderName.isEmpty())
        return 0;
    TfrmFindProviders finder(dm);
    return FindPartner(dm, finder, ProviderNO, ProviderName, nullptr);
}

} // namespace framework
