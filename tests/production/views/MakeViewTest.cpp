// The production order and a production query in their generic views,
// offscreen: a user picks two order lines through the picker and saves.

#include "fixtures/ProductionDb.h"
#include "framework/ui/Base2View.h"
#include "framework/ui/ListViews.h"
#include "production/GetOrderToProduce.h"
#include "production/Make.h"
#include "production/MakeQueries.h"

#include <QAction>
#include <QApplication>

namespace {

// Works production forms through their generic views, with toolbar actions and filter values in
// place of mouse and keyboard. Each test seeds the orders, wraps a newly created form in a view,
// shows it and lets Qt process pending events before acting. The saving test reads its result from
// the form's dataset and again from the tables, so rows that exist only on screen do not pass.
class MakeViewTest : public testsupport::ProductionTest {};

TEST_F(MakeViewTest, PickTwoOrderLinesAndSave)
{
    production::RegisterPickers();
    orders();
    dm().sys.DefaultUseSize = true;
    auto* form = new production::TfrmMake(dm());
    framework::Base2View view(form);
    view.resize(1200, 700);
    view.show();
    QApplication::processEvents();
    form->FormActivate();

    view.toolAction(QStringLiteral("bbAddList"))->trigger();
    const QList<int> wanted = { L1, L3 };
    // The handler has to be registered before bbGetMX is triggered, since the picker opens during
    // that action and this lambda then operates it, picking the rows whose ProductID is L1 or L3.
    prompter.expectDialog(QStringLiteral("GetBase1"), [wanted](core::DialogForm& dlg) {
        auto& p = dynamic_cast<production::TfrmGetOrderToProduce&>(dlg);
        p.setFilterText(QLatin1String(production::TfrmGetOrderToProduce::DateBox), QStringLiteral("0"));
        p.find();
        for (p.AdoGetData.first(); !p.AdoGetData.eof(); p.AdoGetData.next())
            if (wanted.contains(p.AdoGetData.asInt(QStringLiteral("ProductID"))))
                p.DBGridEh1DblClick();
        return true;
    });
    view.toolAction(QStringLiteral("bbGetMX"))->trigger();
    QApplication::processEvents();
    EXPECT_EQ(form->AdoItem.recordCount(), 2);
    view.toolAction(QStringLiteral("bbSave"))->trigger();
    QApplication::processEvents();

    EXPECT_FALSE(form->editing());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Make_Item WHERE ProductID IN (:a, :b)"),
                    { { QStringLiteral("a"), L1 }, { QStringLiteral("b"), L3 } }),
              2);
    // There is no WHERE here, so the sum covers the whole table: the count above proves two lines
    // were stored, this one that their quantities were allocated.
    EXPECT_EQ(count(QStringLiteral("SELECT SUM(Qty) FROM Make_Detail")), 60);
    view.close();
}

TEST_F(MakeViewTest, TrackerOpensEmptyAndQueries)
{
    orders();
    auto* form = new production::TfrmMakeTrack(dm());
    framework::FBase1View view(form);
    view.resize(1200, 600);
    view.show();
    QApplication::processEvents();
    // Showing the view must not run the query; rows appear only after bbFindClick below.
    EXPECT_EQ(form->AdoItem.recordCount(), 0);
    framework::setFilterValue(form->filters, QLatin1String(production::TfrmMakeTracker::OrderDateBox), QStringLiteral("0"));
    form->bbFindClick();
    QApplication::processEvents();
    EXPECT_EQ(form->AdoItem.recordCount(), 4);
    view.close();
}

} // namespace
