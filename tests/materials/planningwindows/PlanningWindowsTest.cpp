// The planning windows as the main window opens them (registered by class),
// offscreen: a requirement pick with 挑选BOM, a purchase order deducted, a
// closing list filled from its picker and a tracking window; screenshots when
// ERP_SCREENSHOT_DIR names a folder.

#include "../planning/PlanningFixture.h"

#include "core/ui/WindowRegistry.h"
#include "framework/ui/Base2View.h"
#include "framework/ui/DBGrid.h"
#include "framework/ui/DatasetModel.h"
#include "framework/ui/ListViews.h"
#include "masterdata/Boms.h"
#include "materials/PlanningClose.h"
#include "materials/PurchasePicker.h"
#include "materials/ui/RegisterWindows.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>

using namespace plantest;

namespace {

// Opens the planning windows through the registry by class name and works them by their toolbar
// actions, so registration, view and form are tested together. Each test gets its own registry,
// filled in the constructor. Dialogs are answered by handlers queued beforehand, which run while
// the triggering action is still in progress. Results are checked in the grid, in the form's
// dataset and in the tables.
struct PlanningWindows : ::testing::Test, Plan {
    core::WindowRegistry registry;
    PlanningWindows() { materials::ui::registerWindows(registry); }
    // The caller owns the returned widget. It comes back as a plain QWidget, so each test casts it
    // to the view class it expects and asserts the result before going on.
    std::unique_ptr<QWidget> open(const char* className)
    {
        core::WindowRequest r;
        r.className = QLatin1String(className);
        return std::unique_ptr<QWidget>(registry.createChild(dm(), r));
    }
    // Does nothing unless the environment variable is set, so a normal run writes no files. Events
    // are processed after the resize so that the new layout is in place when the picture is taken.
    // The result of the save is not looked at, so a picture that cannot be written does not fail a
    // test.
    static void shoot(QWidget* w, const char* name)
    {
        const QString dir = qEnvironmentVariable("ERP_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        w->resize(1100, 650);
        QApplication::processEvents();
        w->grab().save(QDir(dir).filePath(QLatin1String(name) + QStringLiteral(".png")));
    }
    // Ticks the picker rows whose column equals value, then OK.
    static void tick(framework::TfrmGetBase1& p, const QString& column, const QVariant& value)
    {
        // Rows count from 1 for setRecNo, and the double click acts on the row made current there.
        // OK is pressed even when no row matches, so the caller has to check how many rows
        // arrived.
        for (int row = 1; row <= p.AdoGetData.recordCount(); ++row) {
            p.AdoGetData.setRecNo(row);
            if (p.AdoGetData.value(column) == value)
                p.DBGridEh1DblClick();
        }
        p.bbOKExecute();
    }
};

} // namespace

TEST_F(PlanningWindows, EveryPlanningWindowIsRegisteredByClass)
{
    // These windows must be registered as child windows and not as dialogs. The class name is
    // added to the message because one loop covers them all.
    for (const char* c : { "TfrmMaterielRequirement", "TfrmStockPlanning", "TfrmOutPlanning", "TfrmMaterielRequirementItem",
                           "TfrmStockPlanningTrack", "TfrmOutPlanningTrack", "TfrmMRClose", "TfrmSPClose" })
        EXPECT_TRUE(registry.isRegistered(QLatin1String(c)) && !registry.isDialog(QLatin1String(c))) << c;
}

TEST_F(PlanningWindows, RequirementPickWithAChosenBillOfMaterials)
{
    // Bill B2 has a single line, material 2 at 3 per pair, so 10 pairs need 30. One grid row with
    // M002 and 30 therefore shows that the chosen bill was used.
    bom(QStringLiteral("B2"), QStringLiteral("A100"), 0);
    bomLine(QStringLiteral("B2"), 1, 2, 3, false, false);
    const int make = production(QStringLiteral("M1"), { { QStringLiteral("A100"), 10 } }).first();
    auto w = open("TfrmMaterielRequirement");
    auto* view = qobject_cast<framework::Base2View*>(w.get());
    ASSERT_TRUE(view);
    view->show();
    // Picking is possible only once a new list has been started with bbAddList; Add_2 stays
    // disabled even then.
    EXPECT_FALSE(view->toolAction(QStringLiteral("bbSelect"))->isEnabled());
    ASSERT_TRUE(view->trigger(QStringLiteral("bbAddList")));
    EXPECT_TRUE(view->toolAction(QStringLiteral("bbSelect"))->isEnabled());
    EXPECT_FALSE(view->toolAction(QStringLiteral("Add_2"))->isEnabled());
    prompter().expectDialog(QStringLiteral("GetData3"), [this, make](core::DialogForm& d) {
        auto& p = dynamic_cast<materials::TfrmGetData3&>(d);
        p.bbFindExecute();
        // Queued inside the outer handler because the bill dialog opens from ChooseBOM, while the
        // GetData3 picker is still open.
        prompter().expectDialog(QStringLiteral("GetBOM"), [](core::DialogForm& b) {
            auto& bomPicker = dynamic_cast<masterdata::TfrmGetBOM&>(b);
            bomPicker.bbFindExecute();
            // The result of locate is also the answer to the dialog, so it is accepted only if B2
            // is listed, with the cursor standing on it.
            return bomPicker.AdoGetBOM.locate(QStringLiteral("ListNO"), QStringLiteral("B2"));
        });
        // 挑选BOM on the line's first row: the unaudited B2 taken.
        p.AdoGetData.locate(QStringLiteral("ID"), make);
        EXPECT_TRUE(p.ChooseBOM(p.AdoGetData.recNo()));
        p.bbOKExecute();
        return true;
    });
    ASSERT_TRUE(view->trigger(QStringLiteral("bbSelect")));
    EXPECT_EQ(view->lineGrid()->model()->rowCount(), 1);
    auto& form = dynamic_cast<materials::TfrmMaterielRequirement&>(view->form());
    EXPECT_EQ(form.AdoItem.asString(QStringLiteral("GoodsNO_BM")), QStringLiteral("M002"));
    EXPECT_DOUBLE_EQ(form.AdoItem.asFloat(QStringLiteral("Qty")), 30);
    shoot(view, "MaterielRequirement");
    ASSERT_TRUE(view->trigger(QStringLiteral("bbSave")));
    EXPECT_EQ(isMR(make), 1);
}

TEST_F(PlanningWindows, PurchaseOrderPickedAndDeducted)
{
    // 30 of material 1 are in stock against a need of 50, so the deduction leaves 50 - 30 = 20 to
    // order. The second requirement line, 8 of material 2, gives the picker the second row that it
    // is expected to list.
    l.receipt(QStringLiteral("RK1"), 1, QStringLiteral("A"), QDate(2024, 3, 18), { { 1, 30, {}, 2.0 } });
    const qint64 need = requirementLine(QStringLiteral("R1"), 1, 50, QStringLiteral("SC-1"));
    requirementLine(QStringLiteral("R1"), 2, 8, QStringLiteral("SC-1"));
    auto w = open("TfrmStockPlanning");
    auto* view = qobject_cast<framework::Base2View*>(w.get());
    ASSERT_TRUE(view);
    view->show();
    ASSERT_TRUE(view->trigger(QStringLiteral("bbAddList")));
    prompter().expectDialog(QStringLiteral("GetData4"), [](core::DialogForm& d) {
        auto& p = dynamic_cast<materials::TfrmGetRequirementLines&>(d);
        p.bbFindExecute();
        EXPECT_EQ(p.AdoGetData.recordCount(), 2);
        p.CheckBoxAllClick(true);
        p.bbOKExecute();
        return true;
    });
    ASSERT_TRUE(view->trigger(QStringLiteral("bbSelect")));
    EXPECT_EQ(view->lineGrid()->model()->rowCount(), 2);
    ASSERT_TRUE(view->trigger(QStringLiteral("bbDeductStock")));
    auto& form = view->form();
    // The quantity is read from the current row, so the cursor is first put on the line of
    // material 1.
    form.AdoItem.first();
    EXPECT_DOUBLE_EQ(form.AdoItem.asFloat(QStringLiteral("Qty")), 20);
    shoot(view, "StockPlanning");
    ASSERT_TRUE(view->trigger(QStringLiteral("bbSave")));
    // The saved order still points to its requirement line through MRID, although only part of the
    // need was ordered.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM StockPlanning_Detail WHERE MRID = %1").arg(need)), 1);
}

TEST_F(PlanningWindows, ClosingListAndTrackingWindow)
{
    // ListNO and BillNO differ here, P1 and CG1, and the row is ticked further down by its BillNO.
    conn().exec(QStringLiteral("INSERT INTO StockPlanning_Master (ListNO, BillNO, BillType, State, ProviderNO, ProviderName, Create_Date)"
                               " VALUES ('P1', 'CG1', '采购订单', 1, 1, '供应商甲', :d)"),
                { { QStringLiteral("d"), QDateTime(QDate(2024, 3, 19), QTime(9, 0)) } });
    conn().exec(QStringLiteral("INSERT INTO StockPlanning_Item (ListNO, DetailNO, GoodsNO, Qty) VALUES ('P1', 1, 1, 100)"));
    auto w = open("TfrmSPClose");
    auto* list = qobject_cast<framework::Base1View*>(w.get());
    ASSERT_TRUE(list);
    list->show();
    prompter().expectDialog(QStringLiteral("GetData5"), [](core::DialogForm& d) {
        auto& p = dynamic_cast<materials::TfrmGetData5&>(d);
        p.bbFindExecute();
        tick(p, QStringLiteral("BillNO"), QStringLiteral("CG1"));
        return true;
    });
    ASSERT_TRUE(list->trigger(QStringLiteral("bbAdd")));
    // The picked row is already in the grid before it is stored; the table is checked only after
    // bbSave.
    EXPECT_EQ(list->grid()->dataset()->recordCount(), 1);
    ASSERT_TRUE(list->trigger(QStringLiteral("bbSave")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SPClose WHERE isClose = 1")), 1);
    shoot(list, "SPClose");

    auto t = open("TfrmStockPlanningTrack");
    auto* track = qobject_cast<framework::FBase1View*>(t.get());
    ASSERT_TRUE(track);
    track->show();
    // A tracking window opens empty and reads its rows only on bbFind. With cbState left as it
    // opens, the search still lists the line just closed.
    EXPECT_EQ(track->grid()->dataset()->recordCount(), 0);
    EXPECT_TRUE(track->filterEditor(QStringLiteral("cbState")));
    ASSERT_TRUE(track->trigger(QStringLiteral("bbFind")));
    EXPECT_EQ(track->grid()->dataset()->recordCount(), 1);
    shoot(track, "StockPlanningTrack");
}
