#include "sales/DeliveryBill.h"

#include "core/Keys.h"
#include "core/Settings.h"
#include "sales/SalesCommon.h"

namespace sales {

TfrmDeliveryBill::TfrmDeliveryBill(core::TDM& dm, const QString& caption, int moduleNo, QObject* parent)
    : framework::TfrmBase2(dm, caption, moduleNo, parent)
{
    LinkTypedModels = true;
    nameRecords(AdoMaster, QStringLiteral("CustomerNO"), framework::NamedKind::Customer, QStringLiteral("Customer"));
    nameRecords(AdoItem, QStringLiteral("P_ID"), framework::NamedKind::Product, QStringLiteral("ProductNO"));
    nameRecords(AdoMaster, QStringLiteral("DepotNO"), framework::NamedKind::Depot, {}, [this](const QVariant& key) {
        for (const auto& d : std::as_const(Depots))
            if (d.first == key.toString().trimmed())
                return d.second;
        return QString();
    });
}

void TfrmDeliveryBill::loadLists()
{
    core::TDM& d = dm();
    LoadDeliveryLists(d, SaleTypes, PayTypes, Shippers, SizeTypes, Depots);
    for (int i = 0; i < 5; ++i)
        m_pickLists[i] = SystemList(d, QString::fromUtf8(ProductListTypes[i]));
}

QString TfrmDeliveryBill::readWorkstationSaleType()
{
    WorkstationSaleType = core::ReadUserSettings(dm().AppPath).SaleType.trimmed();
    return listTail();
}

QString TfrmDeliveryBill::listTail() const
{
    return saleTypeCondition() + QStringLiteral("ORDER BY State, BillNO DESC");
}

QString TfrmDeliveryBill::saleTypeCondition() const
{
    return WorkstationSaleType.isEmpty() ? QString() : QStringLiteral("AND SaleType=%1 ").arg(db::quoted(WorkstationSaleType));
}

void TfrmDeliveryBill::bbAddListClick()
{
    framework::TfrmBase2::bbAddListClick();
    core::TDM& d = dm();
    Quietly(m_inFieldChange, [&] {
        if (!WorkstationSaleType.isEmpty()) {
            AdoMaster.setValue(QStringLiteral("SaleType"), WorkstationSaleType);
            BillFilter = QStringLiteral("AND SaleType=%1").arg(db::quoted(WorkstationSaleType));
        } else {
            AdoMaster.setValue(QStringLiteral("SaleType"), SaleTypes.isEmpty() ? QVariant() : QVariant(SaleTypes.first()));
        }
        QString number = d.sys.isAutoAddBillNoByDate
            ? core::NextBillNO(d, {}, QStringLiteral("yyyymmdd"), {}, {})
            : core::NextBillNO(d, {}, {}, saleTypeCondition().trimmed(), {});
        // The first note of a series has no number to continue: it opens one
        // on the day's date, which the later notes then count on from.
        if (number.isEmpty())
            number = core::NextBillNO(d, {}, QStringLiteral("yyyymmdd"), {}, {});
        AdoMaster.setValue(QStringLiteral("BillNO"), number);
        AdoMaster.setValue(QStringLiteral("PayType"), PayTypes.isEmpty() ? QVariant() : QVariant(PayTypes.first()));
        AdoMaster.setValue(QStringLiteral("IsUseSize"), d.sys.DefaultUseSize ? 1 : 0);
        AdoMaster.setValue(QStringLiteral("SizeTypeNO"), SizeTypes.isEmpty() ? QVariant() : QVariant(SizeTypes.first().first));
        // Without 发货仓库 on the window the note takes the first depot
        // unseen: from the depots as they are now, not as the window found
        // them (one deleted since would refuse every new note, and the clerk
        // could choose no other).
        bool depotShown = false;
        for (const framework::HeaderEditor& e : std::as_const(headerEditors))
            depotShown = depotShown || e.field.compare(QLatin1String("DepotNO"), Qt::CaseInsensitive) == 0;
        if (!depotShown)
            Depots = ProductDepots(d);
        AdoMaster.setValue(QStringLiteral("DepotNO"), Depots.isEmpty() ? QVariant() : QVariant(Depots.first().first));
        newBillDefaults();
    });
    applySizeColumns();
    Q_EMIT linesReloaded();
}

void TfrmDeliveryBill::Add_2Click()
{
    bbAddListClick();
    framework::TfrmBase2::Add_2Click();
}

} // namespace sales
