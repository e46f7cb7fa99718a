// What the main window opens of production and the finished-goods warehouse:
// each class it names is in the window registry and opens on its module.

#include "app/AllWindows.h"
#include "core/ui/WindowRegistry.h"
#include "fixtures/ProductionDb.h"
#include "framework/ui/Base2View.h"
#include "framework/ui/ListViews.h"

namespace {

// Fills the window registry, then walks a table of class names and module numbers, creating each
// window by name through the registry and comparing its form's tag with the number beside it. The
// form is reached through whichever of two view types the widget turns out to be.
class ProductionRegistryTest : public testsupport::ProductionTest {};

TEST_F(ProductionRegistryTest, WarehouseAndProductionWindowsOpenOnTheirModules)
{
    // Must run before the first lookup, so the test does not depend on another one having filled
    // the registry.
    app::registerAllWindows();
    const std::pair<const char*, int> windows[] = {
        { "TfrmMakeTrack", 716 },       { "TfrmMake", 801 },           { "TfrmMakeItem", 813 },
        { "TfrmMakeWs", 806 },          { "TfrmMakeWsIn", 807 },       { "TfrmMakeWsItem", 816 },
        { "TfrmMakeWsInItem", 817 },    { "TfrmMakeWsYS", 824 },       { "TfrmMakeWsTrack", 825 },
        { "TfrmProductIn", 810 },       { "TfrmProductInItem", 820 },  { "TfrmProductInTrack", 821 },
        { "TfrmMakePlan", 831 },        { "TfrmMakePlanItem", 834 },   { "TfrmMakePlanTrack", 838 },
        { "TfrmMakeWG", 907 },          { "TfrmProductInWG", 911 },    { "TfrmProductInItemWG", 914 },
        { "TfrmProductInGatherWG", 915 }, { "TfrmProductInTrackWG", 916 }, { "TfrmProductStock", 351 },
        { "TfrmProductStockMX", 353 },  { "TfrmProductCost", 361 },   { "TfrmMakeAllot", 803 },
        { "TfrmMakeStock", 818 },       { "TfrmMakeTransKC", 808 },    { "TfrmMakeTransPlan", 809 },
    };
    const auto& registry = core::WindowRegistry::instance();
    for (const auto& [cls, module] : windows) {
        SCOPED_TRACE(cls);
        // A missing name ends the whole test, leaving later rows unchecked; a wrong tag lets the
        // loop go on.
        ASSERT_TRUE(registry.isRegistered(QLatin1String(cls)));
        core::WindowRequest r;
        r.className = QLatin1String(cls);
        // Owned here, so each window is destroyed before the next is created.
        std::unique_ptr<QWidget> w(registry.createChild(dm(), r));
        ASSERT_NE(w, nullptr);
        // Stays 0 if neither cast matches; no row expects 0, so such a widget fails, as 0 against
        // 351.
        int tag = 0;
        if (auto* bill = qobject_cast<framework::Base2View*>(w.get()))
            tag = bill->form().Tag();
        else if (auto* query = qobject_cast<framework::ToolFormView*>(w.get()))
            tag = query->toolForm().Tag();
        EXPECT_EQ(tag, module);
    }
}

} // namespace
