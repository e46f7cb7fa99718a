// The return, sale and transfer windows and their line queries as the main
// window opens them (by class), offscreen; screenshots when
// ERP_SCREENSHOT_DIR names a folder.

#include "ReturnsFixture.h"

#include "core/ui/WindowRegistry.h"
#include "framework/ui/Base2View.h"
#include "framework/ui/DBGrid.h"
#include "framework/ui/DatasetModel.h"
#include "framework/ui/ListViews.h"
#include "materials/StockPickers.h"
#include "materials/ui/RegisterWindows.h"

#include <QApplication>
#include <QDir>

using namespace returnstest;

namespace {

// Each test opens a window by its class name through a registry filled in the constructor, shows
// it and then works it by the names of its tool actions. What comes of a click is read on both
// sides: from the view (header editors, grid, buttons) and from the form behind it, which holds
// the master and line datasets.
struct Windows : Returns {
    core::WindowRegistry registry;
    Windows() { materials::ui::registerWindows(registry); }
    std::unique_ptr<QWidget> open(const char* className)
    {
        core::WindowRequest r;
        r.className = QLatin1String(className);
        // The caller owns the window. A test keeps it in a local, so it is gone before the
        // fixture's data module that it was opened on.
        return std::unique_ptr<QWidget>(registry.createChild(l.dm(), r));
    }
    static void shoot(QWidget* w, const char* name)
    {
        const QString dir = qEnvironmentVariable("ERP_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        w->resize(1100, 650);
        // The resize is worked off before the grab, so the picture has the layout of the new size.
        QApplication::processEvents();
        w->grab().save(QDir(dir).filePath(QLatin1String(name) + QStringLiteral(".png")));
    }
};

} // namespace

TEST_F(Windows, TheTransferWindowTakesPickedStockIntoItsGrid)
{
    // R1 is the one receipt this test books: 10 in depot A, which the picker is to find and the
    // transfer to carry to B.
    l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), QDate(2024, 3, 18), { { 1, 10, {}, 2.0 } });
    // These classes have to be registered as child windows, as open() goes through createChild.
    for (const char* c : { "TfrmGoodsReIN", "TfrmGoodsSale", "TfrmGoodsMove", "TfrmGoodsReINItem", "TfrmGoodsSaleItem" })
        EXPECT_TRUE(registry.isRegistered(QLatin1String(c)) && !registry.isDialog(QLatin1String(c))) << c;

    auto w = open("TfrmGoodsMove");
    auto* view = qobject_cast<framework::Base2View*>(w.get());
    ASSERT_TRUE(view);
    view->show();
    EXPECT_EQ(view->form().caption(), QStringLiteral("物料调拨管理"));
    EXPECT_TRUE(view->headerEditor(QStringLiteral("FromDepotNO")));
    EXPECT_TRUE(view->headerEditor(QStringLiteral("ToDepotNO")));
    ASSERT_TRUE(view->trigger(QStringLiteral("bbAddList")));
    auto& form = dynamic_cast<materials::TfrmGoodsMove&>(view->form());
    EXPECT_EQ(form.AdoMaster.asString(QStringLiteral("FromDepotNO")), QStringLiteral("A"));
    // The new bill comes with its source depot A; the target is left to the user and is set here
    // before the save.
    form.AdoMaster.setValue(QStringLiteral("ToDepotNO"), QStringLiteral("B"));
    // The answer is queued before bbGetHZ opens the picker. It does what a user would: find, tick
    // the first row, OK. The tick is posted first so that it stands in the dataset when OK reads
    // it.
    prompter().expectDialog(QStringLiteral("GetDataStockPD"), [](core::DialogForm& d) {
        auto& p = dynamic_cast<materials::TfrmGetDataStockPD&>(d);
        p.bbFindExecute();
        p.AdoGetData.first();
        p.AdoGetData.edit();
        p.AdoGetData.setValue(QStringLiteral("IsGet"), 1);
        p.AdoGetData.post();
        p.bbOKExecute();
        return true;
    });
    EXPECT_TRUE(view->trigger(QStringLiteral("bbGetHZ")));
    EXPECT_EQ(view->lineGrid()->model()->rowCount(), 1);
    ASSERT_TRUE(view->trigger(QStringLiteral("bbSave")));
    EXPECT_FALSE(form.editing());
    // No quantity was typed: the 10 in B show that the pick brought all of R1's.
    EXPECT_DOUBLE_EQ(stock(QStringLiteral("B")), 10);
    shoot(view, "GoodsMove");
}

TEST_F(Windows, TheReturnWindowOffersItsPickerOnlyWhileEditing)
{
    auto w = open("TfrmGoodsReIN");
    auto* view = qobject_cast<framework::Base2View*>(w.get());
    ASSERT_TRUE(view);
    view->show();
    EXPECT_TRUE(view->headerEditor(QStringLiteral("ProviderName")));
    EXPECT_TRUE(view->toolAction(QStringLiteral("bbSelect")));
    // toolAction above asks whether the view has the button, toolState whether the form lets it be
    // used.
    EXPECT_FALSE(view->form().toolState(QStringLiteral("bbSelect")).enabled);
    ASSERT_TRUE(view->trigger(QStringLiteral("bbAddList")));
    EXPECT_TRUE(view->form().toolState(QStringLiteral("bbSelect")).enabled);
    // The expected start has a fixed day in it (24 03 20), so this holds only while a new bill is
    // numbered for that day.
    EXPECT_TRUE(view->form().AdoMaster.asString(QStringLiteral("BillNO")).startsWith(QStringLiteral("TH240320")));
    shoot(view, "GoodsReIN");

    auto q = open("TfrmGoodsSaleItem");
    auto* query = qobject_cast<framework::FBase1View*>(q.get());
    ASSERT_TRUE(query);
    query->show();
    EXPECT_EQ(query->grid()->dataset()->recordCount(), 0);
    EXPECT_TRUE(query->filterEditor(QStringLiteral("edParty")));
    // This test saves no sale, so bbFind is checked for being carried out, not for rows.
    EXPECT_TRUE(query->trigger(QStringLiteral("bbFind")));
    shoot(query, "GoodsSaleItem");
}
