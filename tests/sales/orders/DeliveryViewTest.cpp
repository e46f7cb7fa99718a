// The delivery note in the generic bill view, offscreen: a user picks open
// order lines through the line picker and saves the note.

#include "fixtures/SalesDb.h"
#include "framework/GetBase1.h"
#include "framework/ui/Base2View.h"
#include "sales/Delivery.h"
#include "sales/GetOrder.h"

#include <QAction>
#include <QApplication>

namespace {

class DeliveryViewTest : public testsupport::SalesTest {};

TEST_F(DeliveryViewTest, PickedOrderLinesAreSaved)
{
    const QList<int> o = insertOrder(QStringLiteral("L1"), QStringLiteral("D240305-001"), 1,
                                     { { "A100", 24, 5, { { "Size38", 12 }, { "Size39", 12 } } }, { "B200", 10, 7 } });
    auto* form = new sales::TfrmSale(dm());
    framework::Base2View view(form);
    view.resize(1200, 700);
    view.show();
    QApplication::processEvents();
    form->FormActivate();

    view.toolAction(QStringLiteral("bbAddList"))->trigger();
    QApplication::processEvents();
    form->AdoMaster.setValue(QStringLiteral("BillNO"), QStringLiteral("F0001"));
    form->AdoMaster.setValue(QStringLiteral("IsUseSize"), 1);
    prompter.expectDialog(QStringLiteral("GetBase1"), [](core::DialogForm& f) {
        auto& p = dynamic_cast<framework::TfrmGetBase1&>(f);
        p.find();
        p.CheckBoxAllClick(true);
        return true;
    });
    view.toolAction(QStringLiteral("bbGetMX"))->trigger();
    QApplication::processEvents();
    ASSERT_EQ(form->AdoItem.recordCount(), 2);
    view.toolAction(QStringLiteral("bbSave"))->trigger();
    QApplication::processEvents();
    if (!qEnvironmentVariableIsEmpty("ERP_SHOT_DIR"))
        view.grab().save(qEnvironmentVariable("ERP_SHOT_DIR") + QStringLiteral("/delivery-note.png"));

    EXPECT_FALSE(form->editing());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Sale_Detail")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT SUM(Size38) FROM Sale_Detail WHERE ProductID = :p"), { { "p", o[0] } }), 12);
    view.close();
}

} // namespace
