#include "finance/ui/RegisterWindows.h"

#include "core/ui/WindowRegistry.h"
#include "finance/BalanceReports.h"
#include "finance/MoneyVouchers.h"
#include "finance/PayoutCheck.h"
#include "finance/ReceiveCheck.h"
#include "finance/ui/ReconcileView.h"
#include "framework/ui/WindowFactories.h"

namespace finance::ui {

void registerWindows(core::WindowRegistry& registry)
{
    registry.registerChild(QStringLiteral("TfrmReceive"), framework::listWindow<TfrmReceive>());
    registry.registerChild(QStringLiteral("TfrmPayment"), framework::listWindow<TfrmPayment>());
    registry.registerChild(QStringLiteral("TfrmReceive_Else"), framework::listWindow<TfrmReceive_Else>());
    registry.registerChild(QStringLiteral("TfrmReceivable"), framework::queryWindow<TfrmReceivable>());
    registry.registerChild(QStringLiteral("TfrmPayable"), framework::queryWindow<TfrmPayable>());
    registry.registerChild(QStringLiteral("TfrmReceivable_QV"), framework::queryWindow<TfrmReceivable_QV>());
    registry.registerChild(QStringLiteral("TfrmReceiveCheck"), framework::viewWindow<TfrmReceiveCheck, ReconcileView>());
    registry.registerChild(QStringLiteral("TfrmPayoutCheck"), framework::viewWindow<TfrmPayoutCheck, ReconcileView>());
}

} // namespace finance::ui
