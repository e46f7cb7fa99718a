/*
 * Ties form class names to factories, so that a window is built from its name, a data module and a
 * request. Registering builds no window: a factory makes the form and wraps it in a view when it
 * is called. Lists and bills use the framework's generic factories, while products, process sheets
 * and categories hand their form to a view of this area. The GetBOM dialog goes to QtPrompter
 * instead, under a dialog name.
 */
#include "masterdata/ui/RegisterWindows.h"

#include "core/ui/WindowRegistry.h"
#include "core/ui/QtPrompter.h"
#include "framework/ui/PickerViews.h"
#include "framework/ui/WindowFactories.h"
#include "masterdata/Boms.h"
#include "masterdata/Craft.h"
#include "masterdata/CategoryForm.h"
#include "masterdata/Lists.h"
#include "masterdata/Materials.h"
#include "masterdata/Parties.h"
#include "masterdata/Products.h"
#include "masterdata/SizeForms.h"
#include "masterdata/ui/ChooseTypeDialog.h"

namespace masterdata::ui {

namespace {

// The lambda captures nothing, so the factory can be kept and called repeatedly. What makeForm
// returns for Form must convert to TfrmCategory*.
template <class Form>
core::WindowRegistry::ChildFactory categoryWindow()
{
    return [](core::TDM& dm, const core::WindowRequest& request) -> QWidget* {
        return createCategoryView(framework::makeForm<Form>(dm, request));
    };
}

} // namespace

QWidget* createCategoryView(TfrmCategory* form, QWidget* parent)
{
    // The view gets the address of the form's AdoType and three lambdas holding the bare form
    // pointer, so the form must outlive every use the view makes of them.
    return new framework::SideListView(form, form, &form->AdoType,
                                       framework::FormLife{ [form] { form->FormCreate(); }, [form] { form->FormShow(); },
                                                            [form] { form->FormActivate(); } },
                                       parent);
}

void registerWindows(core::WindowRegistry& registry)
{
    registerChooseTypeView();
    registerRequestPoll();
    registry.registerChild(QStringLiteral("TfrmCustomers"), framework::sideListWindow<TfrmCustomers>());
    registry.registerChild(QStringLiteral("TfrmProviders"), framework::sideListWindow<TfrmProviders>());
    registry.registerChild(QStringLiteral("TfrmSize"), framework::sideListWindow<TfrmSize>());
    registry.registerChild(QStringLiteral("TfrmSizeDefine"), framework::sideListWindow<TfrmSizeDefine>());
    registry.registerChild(QStringLiteral("TfrmBaseInfo"), framework::sideListWindow<TfrmBaseInfo>());
    registry.registerChild(QStringLiteral("TfrmProvidersType"), framework::sideListWindow<TfrmProvidersType>());
    registry.registerChild(QStringLiteral("TfrmDepot"), framework::sideListWindow<TfrmDepot>());
    registry.registerChild(QStringLiteral("TfrmWorkshop"), framework::sideListWindow<TfrmWorkshop>());
    registry.registerChild(QStringLiteral("TfrmGoods"), framework::sideListWindow<TfrmGoods>());
    registry.registerChild(QStringLiteral("TfrmProduct"), [](core::TDM& dm, const core::WindowRequest& request) -> QWidget* {
        return createProductView(framework::makeForm<TfrmProduct>(dm, request));
    });
    // Shares the view of TfrmProduct, which works because the form passes as a TfrmProduct*;
    // changes to createProductView reach both windows.
    registry.registerChild(QStringLiteral("TfrmProduct_Pic"), [](core::TDM& dm, const core::WindowRequest& request) -> QWidget* {
        return createProductView(framework::makeForm<TfrmProduct_Pic>(dm, request));
    });
    registry.registerChild(QStringLiteral("TfrmBOM"), framework::billWindow<TfrmBOM>());
    registry.registerChild(QStringLiteral("TfrmGoodsBOM"), framework::billWindow<TfrmGoodsBOM>());
    registry.registerChild(QStringLiteral("TfrmCraft"), [](core::TDM& dm, const core::WindowRequest& request) -> QWidget* {
        return createCraftView(framework::makeForm<TfrmCraft>(dm, request));
    });
    core::QtPrompter::registerDialogView(QStringLiteral("GetBOM"), [](core::DialogForm& form, QWidget* parent) {
        // The pointer form of dynamic_cast gives null for another dialog class, which then answers
        // false, just as a cancelled lookup does.
        auto* lookup = dynamic_cast<framework::LookupDialog*>(&form);
        if (!lookup)
            return false;
        // The view can live on the stack because exec blocks until the dialog closes.
        framework::LookupDialogView view(*lookup, parent);
        return view.exec() == QDialog::Accepted;
    });
    registry.registerChild(QStringLiteral("TfrmProductType"), categoryWindow<TfrmProductType>());
    registry.registerChild(QStringLiteral("TfrmGoodsType"), categoryWindow<TfrmGoodsType>());
}

} // namespace masterdata::ui
