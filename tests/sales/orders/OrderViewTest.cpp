// The order window in the generic bill view, offscreen: a user makes an
// order with a customer, a product, an assortment, and saves it.

#include "fixtures/SalesDb.h"
#include "framework/ui/Base2View.h"
#include "sales/Order.h"

#include <QAction>
#include <QApplication>

namespace {

// Drives one order from an empty form to stored rows. Toolbar actions go through the view while
// field values are written straight into the form's datasets, so the field handlers run without
// simulated typing. The result is read back from the master row and then from its line, joined by
// ListNO.
class OrderViewTest : public testsupport::SalesTest {};

TEST_F(OrderViewTest, NewOrderWithAssortmentIsSaved)
{
    dm().sys.isUsePiece = true;
    dm().sys.DefaultUseSize = true;
    auto* form = new sales::TfrmOrder(dm());
    framework::Base2View view(form);
    view.resize(1200, 700);
    view.show();
    QApplication::processEvents();
    form->FormActivate();

    view.toolAction(QStringLiteral("bbAddList"))->trigger();
    QApplication::processEvents();

    form->AdoMaster.setValue(QStringLiteral("Customer"), QStringLiteral("HNXY"));
    view.toolAction(QStringLiteral("bbAdd"))->trigger();
    form->AdoItem.setValue(QStringLiteral("ProductNO"), QStringLiteral("A100"));
    form->AdoItem.setValue(QStringLiteral("Type"), QStringLiteral("1"));
    form->AdoItem.setValue(QStringLiteral("Unit"), QStringLiteral("1"));
    form->AdoItem.setValue(QStringLiteral("Piece"), 2.0);
    // The answer is queued first because setting SizeSpec below asks for the starting size while
    // the assignment is still running.
    prompter.expectInput(QStringLiteral("37"));
    form->AdoItem.setValue(QStringLiteral("SizeSpec"), QStringLiteral("123"));
    form->AdoItem.setValue(QStringLiteral("Price"), 8.0);
    view.toolAction(QStringLiteral("bbSave"))->trigger();
    QApplication::processEvents();

    // trigger() returns no result, so a save that was refused would show up here as a form still
    // editing.
    EXPECT_FALSE(form->editing());
    // The test enters no BillNO; finding the row under this one shows that the number was filled
    // in for it.
    const QVariantMap m = storedRow(QStringLiteral("Order_Master"), QStringLiteral("BillNO"), QStringLiteral("D240305-001"));
    EXPECT_EQ(m.value(QStringLiteral("Customer")).toString(), QStringLiteral("华南鞋业"));
    EXPECT_EQ(m.value(QStringLiteral("SizeTypeNO")).toString(), QStringLiteral("01"));
    const QVariantMap line = storedRow(QStringLiteral("Order_Item"), QStringLiteral("ListNO"), m.value(QStringLiteral("ListNO")));
    EXPECT_EQ(line.value(QStringLiteral("Type")).toString(), QStringLiteral("男鞋"));
    EXPECT_EQ(line.value(QStringLiteral("Unit")).toString(), QStringLiteral("双"));
    // Assortment 123 over 2 pieces, starting at size 37: 1 × 2, 2 × 2 and 3 × 2 give 2, 4 and 6,
    // so Qty is 12.
    EXPECT_DOUBLE_EQ(line.value(QStringLiteral("Size37")).toDouble(), 2);
    EXPECT_DOUBLE_EQ(line.value(QStringLiteral("Size38")).toDouble(), 4);
    EXPECT_DOUBLE_EQ(line.value(QStringLiteral("Size39")).toDouble(), 6);
    EXPECT_DOUBLE_EQ(line.value(QStringLiteral("Qty")).toDouble(), 12);
    view.close();
}

} // namespace
