#include "materials/ui/RegisterWindows.h"

#include "core/ui/QtPrompter.h"
#include "core/ui/WindowRegistry.h"
#include "framework/ui/PickerViews.h"
#include "materials/GoodsStock.h"
#include "materials/StockPickers.h"
#include "materials/ui/StockViews.h"

namespace materials::ui {

namespace {

// A query window: the view owns its headless form; the menu item's caption wins.
template <class Form>
void registerQuery(core::WindowRegistry& registry, const char* className)
{
    registry.registerChild(QLatin1String(className), [](core::TDM& dm, const core::WindowRequest& request) -> QWidget* {
        auto* form = new Form(dm);
        if (!request.caption.isEmpty())
            form->setCaption(request.caption);
        return new framework::FBase1View(form);
    });
}

void registerMovementReport(core::WindowRegistry& registry, const char* className, bool summary)
{
    registry.registerChild(QLatin1String(className), [summary](core::TDM& dm, const core::WindowRequest& request) -> QWidget* {
        auto* form = new TfrmGoodsStockMX(dm, summary);
        if (!request.caption.isEmpty())
            form->setCaption(request.caption);
        return new MovementReportView(form);
    });
}

bool runLookup(core::DialogForm& form, QWidget* parent)
{
    auto* lookup = dynamic_cast<framework::LookupDialog*>(&form);
    if (!lookup)
        return false;
    framework::LookupDialogView view(*lookup, parent);
    return view.exec() == QDialog::Accepted;
}

} // namespace

void registerWindows(core::WindowRegistry& registry)
{
    registerQuery<TfrmGoodsStock>(registry, "TfrmGoodsStock");
    registerQuery<TfrmGoodsStockKY>(registry, "TfrmGoodsStockKY");
    registerQuery<TfrmGoodsStockItem>(registry, "TfrmGoodsStockItem");
    registerQuery<TfrmGoodsJXC>(registry, "TfrmGoodsJXC");
    registerMovementReport(registry, "TfrmGoodsStockMX", false);
    registerMovementReport(registry, "TfrmGoodsStockHZ", true);
    // Modal, a new instance at each click.
    registry.registerDialog(QStringLiteral("TfrmSettle"), [](core::TDM& dm, QWidget* parent, const core::WindowRequest&) {
        TfrmSettle form(dm);
        SettleDialog dialog(form, parent);
        dialog.exec();
    });
    // The stock pickers are shown by the outgoing documents through the prompter.
    core::QtPrompter::registerDialogView(QStringLiteral("GetDataStockPD"), runLookup);
    core::QtPrompter::registerDialogView(QStringLiteral("GetDataGInID"), runLookup);
}

} // namespace materials::ui
