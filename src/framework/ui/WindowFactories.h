#pragma once
// The shared shapes of a registered MDI child: make the headless form, give it
// the menu item's caption, let the area adjust it, and wrap it in its view.
// Each area registers its windows with these; what is particular to one
// window stays in that area as a small prepare hook.

#include "core/WindowHost.h"
#include "core/ui/WindowRegistry.h"
#include "framework/ui/Base2View.h"
#include "framework/ui/ListViews.h"
#include "framework/ui/SideListView.h"

#include <type_traits>
#include <utility>

namespace framework {

// The caption of the menu item, when it gives one; else the given fallback.
inline QString requestCaption(const core::WindowRequest& request, const QString& fallback)
{
    return request.caption.isEmpty() ? fallback : request.caption;
}

// The headless form, named by the menu item's caption when it gives one.
template <class Form, class... Args>
Form* makeForm(core::TDM& dm, const core::WindowRequest& request, Args&&... args)
{
    auto* form = new Form(dm, std::forward<Args>(args)...);
    if (!request.caption.isEmpty())
        form->setCaption(request.caption);
    return form;
}

// Nothing to adjust between making the form and showing it.
struct NoPrepare {
    template <class Form>
    void operator()(Form*, const core::WindowRequest&) const {}
};

// A window whose view takes the form alone.
template <class Form, class View, class Prepare = NoPrepare>
core::WindowRegistry::ChildFactory viewWindow(Prepare prepare = {})
{
    return [prepare](core::TDM& dm, const core::WindowRequest& request) -> QWidget* {
        auto* form = makeForm<Form>(dm, request);
        prepare(form, request);
        return new View(form);
    };
}

// A bill window (the document base).
template <class Form, class Prepare = NoPrepare>
core::WindowRegistry::ChildFactory billWindow(Prepare prepare = {})
{
    return viewWindow<Form, Base2View>(prepare);
}

// A list window (the list base).
template <class Form, class Prepare = NoPrepare>
core::WindowRegistry::ChildFactory listWindow(Prepare prepare = {})
{
    return viewWindow<Form, Base1View>(prepare);
}

// A query window (the paged query base).
template <class Form, class Prepare = NoPrepare>
core::WindowRegistry::ChildFactory queryWindow(Prepare prepare = {})
{
    return viewWindow<Form, FBase1View>(prepare);
}

// A list window with its side panels, when the form has them.
template <class Form>
core::WindowRegistry::ChildFactory sideListWindow()
{
    return [](core::TDM& dm, const core::WindowRequest& request) -> QWidget* {
        auto* form = makeForm<Form>(dm, request);
        if constexpr (std::is_base_of_v<SidePanels, Form>)
            return new SideListView(form, form);
        else
            return new SideListView(form, nullptr);
    };
}

} // namespace framework
