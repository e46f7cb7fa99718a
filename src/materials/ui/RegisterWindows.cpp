/*
 * Fills two lookup tables at start-up so that windows can be opened by name. The window registry
 * gets one factory per class name, for child windows and for the modal settlement dialog, and the
 * prompter gets one view function per dialog name. The functions given here run later, when a
 * window or dialog is asked for, and build the form and its view then. Names are plain strings
 * that must match the ones the callers pass, letter for letter, since the compiler cannot check
 * them.
 */
#include "materials/ui/RegisterWindows.h"

#include "core/ui/QtPrompter.h"
#include "core/ui/WindowRegistry.h"
#include "framework/ui/PickerViews.h"
#include "framework/ui/WindowFactories.h"
#include "materials/GoodsCheck.h"
#include "materials/GoodsIN.h"
#include "materials/GoodsINTW.h"
#include "materials/GoodsLineQueries.h"
#include "materials/GoodsMove.h"
#include "materials/GoodsOut.h"
#include "materials/GoodsReIN.h"
#include "materials/GoodsSale.h"
#include "materials/GoodsOutTW.h"
#include "materials/GoodsTW.h"
#include "materials/GoodsStock.h"
#include "materials/MaterielRequirement.h"
#include "materials/PlanningClose.h"
#include "materials/StockPlanning.h"
#include "materials/StockPlanningTrack.h"
#include "materials/StockPickers.h"
#include "materials/ui/StockViews.h"
#include "materials/ui/UnitDialog.h"

namespace materials::ui {

namespace {

// A material document: a line query's double-click opens a new one on one bill.
struct OnOneBill {
    // The parameter is the common base class, so one functor serves every document type passed
    // with it below. The key is copied as it comes, also when it is empty, so the form itself has
    // to tell an ordinary opening from one on a single bill.
    void operator()(TfrmMaterialBill* form, const core::WindowRequest& request) const { form->OnlyListNO = request.drillDownKey; }
};

// The detail and the summary report share one form class and one view; the flag alone tells them
// apart. It is captured by value because the factory is called long after this function has
// returned. The class name is not captured, being needed only for the registration itself.
void registerMovementReport(core::WindowRegistry& registry, const char* className, bool summary)
{
    registry.registerChild(QLatin1String(className), [summary](core::TDM& dm, const core::WindowRequest& request) -> QWidget* {
        // The view is made without a parent, so placing and owning the window is left to whoever
        // receives the pointer.
        return new MovementReportView(framework::makeForm<TfrmGoodsStockMX>(dm, request, summary));
    });
}

// Shared by all the prompter names below whose forms are lookup dialogs. A form of another type
// gives false, the same answer as a cancelled dialog, so a name registered with the wrong runner
// shows nothing and raises no error.
bool runLookup(core::DialogForm& form, QWidget* parent)
{
    auto* lookup = dynamic_cast<framework::LookupDialog*>(&form);
    if (!lookup)
        return false;
    // The view lives on the stack around a modal loop and only refers to the form, so the caller
    // can still read the choice from the form after the view has gone.
    framework::LookupDialogView view(*lookup, parent);
    return view.exec() == QDialog::Accepted;
}

} // namespace

// Meant to run before the first window or prompter dialog named here is requested.
void registerWindows(core::WindowRegistry& registry)
{
    registry.registerChild(QStringLiteral("TfrmGoodsStock"), framework::queryWindow<TfrmGoodsStock>());
    registry.registerChild(QStringLiteral("TfrmGoodsStockKY"), framework::queryWindow<TfrmGoodsStockKY>());
    registry.registerChild(QStringLiteral("TfrmGoodsStockItem"), framework::queryWindow<TfrmGoodsStockItem>());
    registry.registerChild(QStringLiteral("TfrmGoodsJXC"), framework::queryWindow<TfrmGoodsJXC>());
    registry.registerChild(QStringLiteral("TfrmGoodsINItem"), framework::queryWindow<TfrmGoodsINItem>());
    registry.registerChild(QStringLiteral("TfrmGoodsReOutItem"), framework::queryWindow<TfrmGoodsReOutItem>());
    registry.registerChild(QStringLiteral("TfrmGoodsMachiningItem"), framework::queryWindow<TfrmGoodsMachiningItem>());
    registry.registerChild(QStringLiteral("TfrmGoodsOutItem"), framework::queryWindow<TfrmGoodsOutItem>());
    // Documents take OnOneBill as their opening step, which is how the key of the line
    // double-clicked in a query reaches the new form.
    registry.registerChild(QStringLiteral("TfrmGoodsIN"), framework::billWindow<TfrmGoodsIN>(OnOneBill {}));
    registry.registerChild(QStringLiteral("TfrmGoodsReOut"), framework::billWindow<TfrmGoodsReOut>(OnOneBill {}));
    registry.registerChild(QStringLiteral("TfrmGoodsMachining"), framework::billWindow<TfrmGoodsMachining>(OnOneBill {}));
    registry.registerChild(QStringLiteral("TfrmGoodsOut"), framework::billWindow<TfrmGoodsOut>(OnOneBill {}));
    registry.registerChild(QStringLiteral("TfrmGoodsReIN"), framework::billWindow<TfrmGoodsReIN>(OnOneBill {}));
    registry.registerChild(QStringLiteral("TfrmGoodsSale"), framework::billWindow<TfrmGoodsSale>(OnOneBill {}));
    registry.registerChild(QStringLiteral("TfrmGoodsMove"), framework::billWindow<TfrmGoodsMove>(OnOneBill {}));
    registry.registerChild(QStringLiteral("TfrmGoodsReINItem"), framework::queryWindow<TfrmGoodsReINItem>());
    registry.registerChild(QStringLiteral("TfrmGoodsSaleItem"), framework::queryWindow<TfrmGoodsSaleItem>());
    registry.registerChild(QStringLiteral("TfrmGoodsCheck"), framework::billWindow<TfrmGoodsCheck>(OnOneBill {}));
    registry.registerChild(QStringLiteral("TfrmGoodsOutTW"), framework::billWindow<TfrmGoodsOutTW>(OnOneBill {}));
    // Uses its own lambda, typed on the form itself, where the other documents go through
    // TfrmMaterialBill; the effect on OnlyListNO is the same.
    registry.registerChild(QStringLiteral("TfrmGoodsINTW"),
                           framework::billWindow<TfrmGoodsINTW>([](TfrmGoodsINTW* form, const core::WindowRequest& request) {
                               form->OnlyListNO = request.drillDownKey;
                           }));
    registry.registerChild(QStringLiteral("TfrmGoodsTWTrack"), framework::queryWindow<TfrmGoodsTWTrack>());
    registry.registerChild(QStringLiteral("TfrmGoodsTWCost"), framework::queryWindow<TfrmGoodsTWCost>());
    // The requirement and planning bills are registered without an opening step, so nothing here
    // hands them a drill-down key.
    registry.registerChild(QStringLiteral("TfrmMaterielRequirement"), framework::billWindow<TfrmMaterielRequirement>());
    registry.registerChild(QStringLiteral("TfrmStockPlanning"), framework::billWindow<TfrmStockPlanning>());
    registry.registerChild(QStringLiteral("TfrmOutPlanning"), framework::billWindow<TfrmOutPlanning>());
    registry.registerChild(QStringLiteral("TfrmMaterielRequirementItem"), framework::queryWindow<TfrmMaterielRequirementItem>());
    registry.registerChild(QStringLiteral("TfrmStockPlanningTrack"), framework::queryWindow<TfrmStockPlanningTrack>());
    registry.registerChild(QStringLiteral("TfrmOutPlanningTrack"), framework::queryWindow<TfrmOutPlanningTrack>());
    registry.registerChild(QStringLiteral("TfrmMRClose"), framework::listWindow<TfrmMRClose>());
    registry.registerChild(QStringLiteral("TfrmSPClose"), framework::listWindow<TfrmSPClose>());
    // Two names, one form class: false gives the movement detail, true the summary.
    registerMovementReport(registry, "TfrmGoodsStockMX", false);
    registerMovementReport(registry, "TfrmGoodsStockHZ", true);
    // Modal, a new instance at each click.
    registry.registerDialog(QStringLiteral("TfrmSettle"), [](core::TDM& dm, QWidget* parent, const core::WindowRequest&) {
        // The form is declared before the dialog so that it is destroyed after it: the dialog
        // keeps a reference to the form and is connected to its signals. The result of exec() is
        // not needed, as the run itself is started from inside the dialog.
        TfrmSettle form(dm);
        SettleDialog dialog(form, parent);
        dialog.exec();
    });
    // The stock pickers are shown by the outgoing documents through the prompter.
    core::QtPrompter::registerDialogView(QStringLiteral("GetDataStockPD"), runLookup);
    core::QtPrompter::registerDialogView(QStringLiteral("GetDataGInID"), runLookup);
    core::QtPrompter::registerDialogView(QStringLiteral("GetData5"), runLookup);
    core::QtPrompter::registerDialogView(QStringLiteral("GetDataGIn"), runLookup);
    core::QtPrompter::registerDialogView(QStringLiteral("GetData6"), runLookup);
    // The quota pick (选取定额单) shows requirement lines like the planning pickers.
    for (const char* planning : { "GetData2", "GetData3", "GetData4", "GetData7", "GetData9" })
        core::QtPrompter::registerDialogView(QLatin1String(planning), runLookup);
    // Needs its own runner, because the unit dialog edits a TfrmChooseDlg2 through number fields
    // instead of picking a row from a list.
    core::QtPrompter::registerDialogView(QStringLiteral("ChooseDlg2"), RunUnitDialog);
}

} // namespace materials::ui
