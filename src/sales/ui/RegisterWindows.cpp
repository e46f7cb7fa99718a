#include "sales/ui/RegisterWindows.h"

#include "core/ui/WindowRegistry.h"
#include "framework/ui/Base2View.h"
#include "framework/ui/ListViews.h"
#include "sales/Order.h"
#include "sales/OrderQueries.h"
#include "sales/OrderRegisters.h"
#include "sales/QuotedPrice.h"

namespace sales::ui {

namespace {

// The caption of the menu item, when it gives one, names the window.
template <class Form>
void captioned(Form* form, const core::WindowRequest& request)
{
    if (!request.caption.isEmpty())
        form->setCaption(request.caption);
}

template <class Form>
core::WindowRegistry::ChildFactory billWindow()
{
    return [](core::TDM& dm, const core::WindowRequest& request) -> QWidget* {
        auto* form = new Form(dm);
        captioned(form, request);
        if constexpr (std::is_base_of_v<TfrmOrder, Form>)
            form->OnlyListNO = request.drillDownKey;   // the line query's double-click: that order alone
        return new framework::Base2View(form);
    };
}

template <class Form>
core::WindowRegistry::ChildFactory listWindow()
{
    return [](core::TDM& dm, const core::WindowRequest& request) -> QWidget* {
        auto* form = new Form(dm);
        captioned(form, request);
        return new framework::Base1View(form);
    };
}

template <class Form>
core::WindowRegistry::ChildFactory queryWindow()
{
    return [](core::TDM& dm, const core::WindowRequest& request) -> QWidget* {
        auto* form = new Form(dm);
        captioned(form, request);
        return new framework::FBase1View(form);
    };
}

} // namespace

void registerWindows(core::WindowRegistry& registry)
{
    registry.registerChild(QStringLiteral("TfrmQuotedPrice"), billWindow<TfrmQuotedPrice>());
    registry.registerChild(QStringLiteral("TfrmOrder"), billWindow<TfrmOrder>());
    registry.registerChild(QStringLiteral("TfrmOrder_LaL"), billWindow<TfrmOrder_LaL>());
    registry.registerChild(QStringLiteral("TfrmOrderRepeal"), listWindow<TfrmOrderRepeal>());
    registry.registerChild(QStringLiteral("TfrmOrderClose"), listWindow<TfrmOrderClose>());
    registry.registerChild(QStringLiteral("TfrmOrderItem"), queryWindow<TfrmOrderItem>());
    registry.registerChild(QStringLiteral("TfrmOrderGather"), queryWindow<TfrmOrderGather>());
}

} // namespace sales::ui
