#include "masterdata/ui/RegisterWindows.h"

#include "core/ui/WindowRegistry.h"
#include "framework/ui/SideListView.h"
#include "masterdata/CategoryForm.h"
#include "masterdata/Lists.h"
#include "masterdata/Materials.h"
#include "masterdata/Parties.h"
#include "masterdata/Products.h"
#include "masterdata/SizeForms.h"
#include "masterdata/ui/ChooseTypeDialog.h"

namespace masterdata::ui {

namespace {

// The caption of the menu item, when it gives one, names the window.
template <class Form>
void captioned(Form* form, const core::WindowRequest& request)
{
    if (!request.caption.isEmpty())
        form->setCaption(request.caption);
}

// A list window (TfrmBase1) with its side panels, when it has them.
template <class Form>
core::WindowRegistry::ChildFactory listWindow()
{
    return [](core::TDM& dm, const core::WindowRequest& request) -> QWidget* {
        auto* form = new Form(dm);
        captioned(form, request);
        if constexpr (std::is_base_of_v<framework::SidePanels, Form>)
            return new framework::SideListView(form, form);
        else
            return new framework::SideListView(form, nullptr);
    };
}

template <class Form>
core::WindowRegistry::ChildFactory categoryWindow()
{
    return [](core::TDM& dm, const core::WindowRequest& request) -> QWidget* {
        auto* form = new Form(dm);
        captioned(form, request);
        return createCategoryView(form);
    };
}

} // namespace

QWidget* createCategoryView(TfrmCategory* form, QWidget* parent)
{
    return new framework::SideListView(form, form, &form->AdoType,
                                       framework::FormLife{ [form] { form->FormCreate(); }, [form] { form->FormShow(); },
                                                            [form] { form->FormActivate(); } },
                                       parent);
}

void registerWindows(core::WindowRegistry& registry)
{
    registerChooseTypeView();
    registerRequestPoll();
    registry.registerChild(QStringLiteral("TfrmCustomers"), listWindow<TfrmCustomers>());
    registry.registerChild(QStringLiteral("TfrmProviders"), listWindow<TfrmProviders>());
    registry.registerChild(QStringLiteral("TfrmSize"), listWindow<TfrmSize>());
    registry.registerChild(QStringLiteral("TfrmSizeDefine"), listWindow<TfrmSizeDefine>());
    registry.registerChild(QStringLiteral("TfrmBaseInfo"), listWindow<TfrmBaseInfo>());
    registry.registerChild(QStringLiteral("TfrmProvidersType"), listWindow<TfrmProvidersType>());
    registry.registerChild(QStringLiteral("TfrmDepot"), listWindow<TfrmDepot>());
    registry.registerChild(QStringLiteral("TfrmWorkshop"), listWindow<TfrmWorkshop>());
    registry.registerChild(QStringLiteral("TfrmGoods"), listWindow<TfrmGoods>());
    registry.registerChild(QStringLiteral("TfrmProduct"), listWindow<TfrmProduct>());
    registry.registerChild(QStringLiteral("TfrmProduct_Pic"), listWindow<TfrmProduct_Pic>());
    registry.registerChild(QStringLiteral("TfrmProductType"), categoryWindow<TfrmProductType>());
    registry.registerChild(QStringLiteral("TfrmGoodsType"), categoryWindow<TfrmGoodsType>());
}

} // namespace masterdata::ui
