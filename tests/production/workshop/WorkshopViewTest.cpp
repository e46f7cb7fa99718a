// The workshop plan in its generic view, offscreen: a user picks the
// production line the previous section completed and saves.

#include "fixtures/ProductionDb.h"
#include "framework/ui/Base2View.h"
#include "production/MakeWs.h"

#include <QAction>
#include <QApplication>

namespace {

// Runs one plan from an empty database to a saved one through the real toolbar actions. Rights,
// workshops, a production line and a finished intake are inserted first. The form is then
// activated inside its view, a plan is added, the picker fills its item, and the save is checked
// both in the tables and in the view that lists plans.
class WorkshopViewTest : public testsupport::ProductionTest {};

TEST_F(WorkshopViewTest, PickACompletedLineIntoAPlanAndSave)
{
    production::RegisterWorkshopPickers();
    conn().exec(QStringLiteral("INSERT INTO RolePopedomSet (RoleID, ModuleNO, MainID, IsBrowse, Popedom) "
                               "VALUES (300, 806, 1, 1, '11111111111')"));
    conn().exec(QStringLiteral("INSERT INTO Popedom (UserId, RoleID, IsHave) VALUES (:u, 300, 1)"),
                { { QStringLiteral("u"), dm().CurrentUserId } });
    conn().exec(QStringLiteral("INSERT INTO Workshop (WShopID, WShopNO, WShopName, isUseTop) VALUES (1, 'W1', '裁断', 1), (2, 'W2', '针车', 0)"));
    // Of the two workshops only W2 is granted here, and the added plan is expected to come up with
    // W2 rather than W1.
    conn().exec(QStringLiteral("INSERT INTO Popedom (UserId, WShopNO, IsHave) VALUES (:u, 'W2', 1)"),
                { { QStringLiteral("u"), dm().CurrentUserId } });
    orders();
    const int line = insertMake(QStringLiteral("M1"), QStringLiteral("S240305-01"), QStringLiteral("A"),
                                { { L1, 40, { { "Size38", 10 }, { "Size39", 20 }, { "Size40", 10 } } } })
                         .first();
    conn().exec(QStringLiteral("INSERT INTO MakeWsIn_Master (ListNO, BillNO, WShopNO, State) VALUES ('C1', 'MR240301-01', 'W1', 1)"));
    // W1 took in 10 + 15 = 25 of the 40 pairs ordered, and none of Size40. The plan must therefore
    // offer 25, so a picker that read the ordered quantity would fail the checks below.
    conn().exec(QStringLiteral("INSERT INTO MakeWsIn_Item (ListNO, MakeID, ProductID, ProductNO, Type, Unit, Qty, Size38, Size39) "
                               "VALUES ('C1', :m, :p, 'A100', '男鞋', '双', 25, 10, 15)"),
                { { QStringLiteral("m"), line }, { QStringLiteral("p"), L1 } });
    dm().sys.DefaultUseSize = true;

    auto* form = new production::TfrmMakeWs(dm());
    framework::Base2View view(form);
    view.resize(1200, 700);
    view.show();
    QApplication::processEvents();
    form->FormActivate();
    view.toolAction(QStringLiteral("bbAddList"))->trigger();
    EXPECT_EQ(form->AdoMaster.asString(QStringLiteral("WShopNO")), QStringLiteral("W2"));
    // The answer has to be registered before bbGet is triggered, because the dialog opens during
    // that trigger.
    prompter.expectDialog(QStringLiteral("GetBase1"), [](core::DialogForm& dlg) {
        auto& p = dynamic_cast<production::TfrmGetWorkshopLines&>(dlg);
        EXPECT_EQ(p.AdoGetData.recordCount(), 0);   // opens with columns, no rows
        p.setFilterText(QLatin1String(production::TfrmGetWorkshopLines::DateBox), QStringLiteral("0"));
        p.find();
        // If the search finds nothing the loop picks nothing, and the record count asserted after
        // the dialog catches it.
        for (p.AdoGetData.first(); !p.AdoGetData.eof(); p.AdoGetData.next())
            p.DBGridEh1DblClick();
        return true;
    });
    view.toolAction(QStringLiteral("bbGet"))->trigger();
    QApplication::processEvents();
    ASSERT_EQ(form->AdoItem.recordCount(), 1);
    EXPECT_DOUBLE_EQ(form->AdoItem.asFloat(QStringLiteral("Qty")), 25);
    if (!qEnvironmentVariableIsEmpty("ERP_SHOT_DIR"))
        view.grab().save(qEnvironmentVariable("ERP_SHOT_DIR") + QStringLiteral("/workshop-plan.png"));
    view.toolAction(QStringLiteral("bbSave"))->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(form->editing());
    // The sum has no condition, so it holds only while this plan is the only one stored.
    EXPECT_EQ(count(QStringLiteral("SELECT SUM(Qty) FROM MakeWs_Detail")), 25);
    // The find view shows the saved plan's line.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM V_MakeWs WHERE WShopNO = 'W2' AND MakeID = :m"),
                    { { QStringLiteral("m"), line } }),
              1);
    view.close();
}

} // namespace
