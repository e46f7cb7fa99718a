#include "framework/FindProviders.h"

namespace framework {

TfrmFindProviders::TfrmFindProviders(core::TDM& dm, QObject* parent)
    : TfrmFindPartners(dm, QStringLiteral("FindProviders"),
                       PartnerTable{ QStringLiteral("Providers"), QStringLiteral("ProviderNO"),
                                     QStringLiteral("ProviderName"),
                                     QStringLiteral("ProviderNO, Recoll, ProviderName, Addr, Manager, Linkman, "
                                                    "MovePhone, Phone1, Phone2, Fax"),
                                     QStringLiteral("ProviderNO, Recoll, ProviderName, Addr, Manager, Linkman, "
                                                    "MovePhone, Phone1, Phone2, Fax"),
                                     { { QStringLiteral("ProviderNO"), QStringLiteral("供应商编号") },
                                       { QStringLiteral("ProviderName"), QStringLiteral("供应商名称") },
                                       { QStringLiteral("Linkman"), QStringLiteral("联系人") },
                                       { QStringLiteral("MovePhone"), QStringLiteral("手机") },
                                       { QStringLiteral("Addr"), QStringLiteral("地址") },
                                       { QStringLiteral("Phone1"), QStringLiteral("电话1") },
                                       { QStringLiteral("Phone2"), QStringLiteral("电话2") },
                                       { QStringLiteral("Fax"), QStringLiteral("传真") } } },
                       parent)
{
}

int FindProvider(core::TDM& dm, int ProviderNO, QString& ProviderName)
{
    if (ProviderNO == 0 && ProviderName.isEmpty())
        return 0;
    TfrmFindProviders finder(dm);
    return FindPartner(dm, finder, ProviderNO, ProviderName, nullptr);
}

} // namespace framework
