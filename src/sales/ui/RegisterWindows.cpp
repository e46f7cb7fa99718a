/*
 * Fills the window registry for the sales area. registerWindows gives it one factory per class
 * name, so the rest of the program can ask for a window by its text name without including these
 * headers. Each factory is built by one of three templates, for bill, list and query windows.
 * Where a query window can drill down into a single document, the factory also gets a small hook
 * that passes the request's key to the form.
 */
#include "sales/ui/RegisterWindows.h"

#include "core/ui/WindowRegistry.h"
#include "framework/ui/WindowFactories.h"
#include "sales/Delivery.h"
#include "sales/Order.h"
#include "sales/OrderQueries.h"
#include "sales/OrderRegisters.h"
#include "sales/QuotedPrice.h"
#include "sales/ReSale.h"
#include "sales/SaleCK.h"
#include "sales/SaleQueries.h"
#include "sales/SaleTrack.h"

namespace sales::ui {

namespace {

// The line query's double-click opens that order alone.
const auto onlyListedOrder = [](TfrmOrder* form, const core::WindowRequest& request) {
    // The key is copied without a check, so an empty drillDownKey is stored as it comes.
    form->OnlyListNO = request.drillDownKey;
};
// The delivery queries' double-click opens that note alone.
const auto onlyListedNote = [](TfrmSale* form, const core::WindowRequest& request) {
    // Same field name as in the order hook, but on TfrmSale; the form types differ, hence two
    // hooks.
    form->OnlyListNO = request.drillDownKey;
};

} // namespace

// The names are the lookup keys, so a changed string here has to change wherever the window is
// requested.
void registerWindows(core::WindowRegistry& registry)
{
    registry.registerChild(QStringLiteral("TfrmQuotedPrice"), framework::billWindow<TfrmQuotedPrice>());
    registry.registerChild(QStringLiteral("TfrmOrder"), framework::billWindow<TfrmOrder>(onlyListedOrder));
    // Shares the order hook, which takes a TfrmOrder pointer, so TfrmOrder_LaL has to stay usable
    // as one.
    registry.registerChild(QStringLiteral("TfrmOrder_LaL"), framework::billWindow<TfrmOrder_LaL>(onlyListedOrder));
    registry.registerChild(QStringLiteral("TfrmSale"), framework::billWindow<TfrmSale>(onlyListedNote));
    // Registered without a hook: a drill-down key in the request is not handed to OnlyListNO here.
    registry.registerChild(QStringLiteral("TfrmSaleOut"), framework::billWindow<TfrmSaleOut>());
    registry.registerChild(QStringLiteral("TfrmOrderRepeal"), framework::listWindow<TfrmOrderRepeal>());
    registry.registerChild(QStringLiteral("TfrmOrderClose"), framework::listWindow<TfrmOrderClose>());
    registry.registerChild(QStringLiteral("TfrmOrderItem"), framework::queryWindow<TfrmOrderItem>());
    registry.registerChild(QStringLiteral("TfrmOrderGather"), framework::queryWindow<TfrmOrderGather>());
    registry.registerChild(QStringLiteral("TfrmSaleCK"), framework::billWindow<TfrmSaleCK>());
    registry.registerChild(QStringLiteral("TfrmReSale"), framework::listWindow<TfrmReSale>());
    registry.registerChild(QStringLiteral("TfrmSaleItem"), framework::queryWindow<TfrmSaleItem>());
    registry.registerChild(QStringLiteral("TfrmSaleItem_Acc"), framework::queryWindow<TfrmSaleItem_Acc>());
    registry.registerChild(QStringLiteral("TfrmSaleProfit"), framework::queryWindow<TfrmSaleProfit>());
    registry.registerChild(QStringLiteral("TfrmSaleGather"), framework::queryWindow<TfrmSaleGather>());
    registry.registerChild(QStringLiteral("TfrmSalePrice"), framework::queryWindow<TfrmSalePrice>());
    registry.registerChild(QStringLiteral("TfrmSaleTrack"), framework::queryWindow<TfrmSaleTrack>());
    registry.registerChild(QStringLiteral("TfrmSaleOutTrack"), framework::queryWindow<TfrmSaleOutTrack>());
}

} // namespace sales::ui
