#include "production/ui/RegisterWindows.h"

#include "core/ui/WindowRegistry.h"
#include "framework/ui/ListViews.h"
#include "production/GetOrderToProduce.h"
#include "production/MakeQueries.h"

namespace production::ui {

namespace {

template <class Form>
void captioned(Form* form, const core::WindowRequest& request)
{
    if (!request.caption.isEmpty())
        form->setCaption(request.caption);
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
    RegisterPickers();
    registry.registerChild(QStringLiteral("TfrmMakeItem"), queryWindow<TfrmMakeItem>());
    registry.registerChild(QStringLiteral("TfrmMakePlanItem"), queryWindow<TfrmMakePlanItem>());
    registry.registerChild(QStringLiteral("TfrmMakeTrack"), queryWindow<TfrmMakeTrack>());
    registry.registerChild(QStringLiteral("TfrmMakePlanTrack"), queryWindow<TfrmMakePlanTrack>());
    registry.registerChild(QStringLiteral("TfrmProductCost"), queryWindow<TfrmProductCost>());
}

} // namespace production::ui
