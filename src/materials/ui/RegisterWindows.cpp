#include "materials/ui/RegisterWindows.h"

#include "core/ui/QtPrompter.h"
#include "core/ui/WindowRegistry.h"
#include "framework/ui/PickerViews.h"
#include "framework/ui/WindowFactories.h"
#include "materials/GoodsStock.h"
#include "materials/StockPickers.h"
#include "materials/ui/StockViews.h"

namespace materials::ui {

namespace {

void registerMovementReport(core::WindowRegistry& registry, const char* className, bool summary)
{
    registry.registerChild(QLatin1String(className), [summary](core::TDM& dm, const core::WindowRequest& request) -> QWidget* {
        return new MovementReportView(framework::makeForm<TfrmGoodsStockMX>(dm, request, summary));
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
    registry.registerChild(QStringLiteral("TfrmGoodsStock"), framework::queryWindow<TfrmGoodsStock>());
    registry.registerChild(QStringLiteral("TfrmGoodsStockKY"), framework::queryWindow<TfrmGoodsStockKY>());
    registry.registerChild(QStringLiteral("TfrmGoodsStockItem"), framework::queryWindow<TfrmGoodsStockItem>());
    registry.registerChild(QStringLiteral("TfrmGoodsJXC"), framework::queryWindow<TfrmGoodsJXC>());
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
