// The production-stock adjustment in its window, offscreen: two tabs, the
// increase lines with their "∷" cell, a source picked for a line and saved.

#include "fixtures/ProductionDb.h"
#include "core/ui/WindowRegistry.h"
#include "framework/ui/Base2View.h"
#include "framework/ui/DBGrid.h"
#include "framework/ui/DatasetModel.h"
#include "production/GetOrderToProduce.h"
#include "production/MakeAllot.h"
#include "production/ui/RegisterWindows.h"

#include <QAction>
#include <QApplication>
#include <QTabWidget>
#include <QTableView>

namespace {

// Drives the stock adjustment form through its real window against the test database. Rights,
// orders and a make bill are seeded first, then the window is built from the registry by class
// name. Toolbar actions start a bill, pick an L2 line to increase and, through that line's cell
// button, an L1 row as its source. The steps depend on each other: each picker's answer must be
// queued before the click that opens it, and the final quantity query only makes sense after
// saving.
class AdjustmentViewTest : public testsupport::ProductionTest {};

TEST_F(AdjustmentViewTest, TwoTabsAndTheButtonCellOfAnIncreaseLine)
{
    // The rights hang on role 400, so this row needs the next insert, which ties the current user
    // to that role.
    conn().exec(QStringLiteral("INSERT INTO RolePopedomSet (RoleID, ModuleNO, MainID, IsBrowse, Popedom) "
                               "VALUES (400, 803, 1, 1, '11111111111')"));
    conn().exec(QStringLiteral("INSERT INTO Popedom (UserId, RoleID, IsHave) VALUES (:u, 400, 1)"),
                { { QStringLiteral("u"), dm().CurrentUserId } });
    orders();
    // Only L1 is made, 30 of it; the sum expected for L2 at the end is this same 30.
    insertMake(QStringLiteral("M1"), QStringLiteral("S240305-01"), QStringLiteral("A"), { { L1, 30 } });
    core::WindowRegistry registry;
    production::ui::registerWindows(registry);
    core::WindowRequest request;
    request.className = QStringLiteral("TfrmMakeAllot");
    std::unique_ptr<QWidget> widget(registry.createChild(dm(), request));
    auto* view = qobject_cast<framework::Base2View*>(widget.get());
    ASSERT_NE(view, nullptr);
    auto* form = qobject_cast<production::TfrmMakeAllot*>(&view->form());
    ASSERT_NE(form, nullptr);
    view->resize(1200, 700);
    view->show();
    QApplication::processEvents();
    form->FormActivate();
    ASSERT_EQ(view->pages()->count(), 2);
    EXPECT_EQ(view->pages()->tabText(0), QStringLiteral("库存调增＋"));
    EXPECT_EQ(view->pages()->tabText(1), QStringLiteral("库存调减－"));

    view->toolAction(QStringLiteral("bbAddList"))->trigger();
    // Queued before bbSelect fires, because the picker asks for its answer while the trigger is
    // still running.
    prompter.expectDialog(QStringLiteral("GetBase1"), [this](core::DialogForm& dlg) {
        auto& p = dynamic_cast<production::TfrmGetOrderToProduce&>(dlg);
        // "0" lifts the date limit, so the seeded rows are found whatever their dates.
        p.setFilterText(QLatin1String(production::TfrmGetOrderToProduce::DateBox), QStringLiteral("0"));
        p.find();
        for (p.AdoGetData.first(); !p.AdoGetData.eof(); p.AdoGetData.next())
            if (p.AdoGetData.asInt(QStringLiteral("ProductID")) == L2)
                p.DBGridEh1DblClick();
        return true;
    });
    view->toolAction(QStringLiteral("bbSelect"))->trigger();
    QApplication::processEvents();
    // The window may hold several grids, so the one wanted is recognised by its dataset, not by
    // position.
    framework::DBGrid* lines = nullptr;
    for (auto* g : view->findChildren<framework::DBGrid*>())
        if (g->dataset() == &form->AdoItem)
            lines = g;
    ASSERT_NE(lines, nullptr);
    int getColumn = -1;
    for (int c = 0; c < lines->model()->columnCount(); ++c)
        if (lines->model()->fieldName(c) == QLatin1String("get"))
            getColumn = c;
    ASSERT_GE(getColumn, 0);
    EXPECT_EQ(lines->model()->data(lines->model()->index(0, getColumn)).toString(), QStringLiteral("∷"));

    // Both pickers answer to "GetBase1"; the reference cast tells them apart, throwing
    // std::bad_cast if the wrong one opens.
    prompter.expectDialog(QStringLiteral("GetBase1"), [this](core::DialogForm& dlg) {
        auto& p = dynamic_cast<production::TfrmGetOrder5&>(dlg);
        p.setFilterText(QLatin1String(production::TfrmGetOrder5::DateBox), QStringLiteral("0"));
        p.find();
        for (p.AdoGetData.first(); !p.AdoGetData.eof(); p.AdoGetData.next())
            if (p.AdoGetData.asInt(QStringLiteral("ProductID")) == L1)
                p.DBGridEh1DblClick();
        return true;
    });
    // A click on the cell's button.
    ASSERT_NE(lines->cellButton(QStringLiteral("get")), nullptr);
    lines->pressCellButton(0, QStringLiteral("get"));
    QApplication::processEvents();
    EXPECT_EQ(form->ADODetail.recordCount(), 1);
    // Picking the source also brings the second tab, index 1, to the front.
    EXPECT_EQ(view->pages()->currentIndex(), 1);
    // A screenshot is written only when ERP_SHOT_DIR is set.
    if (!qEnvironmentVariableIsEmpty("ERP_SHOT_DIR"))
        view->grab().save(qEnvironmentVariable("ERP_SHOT_DIR") + QStringLiteral("/stock-adjustment.png"));
    view->toolAction(QStringLiteral("bbSave"))->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(form->editing());
    EXPECT_EQ(count(QStringLiteral("SELECT SUM(Qty) FROM Make_Detail WHERE ProductID = :p"), { { QStringLiteral("p"), L2 } }), 30);
    view->close();
}

} // namespace
