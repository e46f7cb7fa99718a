// The sales order window driven as a user would: numbering, the checks of
// 保存 in their order, sizes and assortments, list entries by number, the
// guards of lines other documents use, the audit clean-up, the variant with
// its template menu, and the quotation.

#include "core/InitialData.h"
#include "fixtures/SalesDb.h"
#include "sales/Delivery.h"
#include "sales/Order.h"
#include "sales/QuotedPrice.h"

#include <QDir>
#include <QFile>
#include <memory>

using testsupport::OrderLineRow;

namespace {

// Fixture for the tests below. A test seeds rows through conn() and the insert helpers, opens a
// window on the shared data module, and presses buttons by name with runTool. Messages the window
// will raise are queued on prompter first. Results are then read both from the window's datasets
// and from the database, because a value on screen may not have been stored yet.
class OrderTest : public testsupport::SalesTest {
protected:
    // Replaces the previous window with a new one on the same data module, so loops start without
    // leftover edits while the database rows stay. The reference returned dies with the next call.
    // Seed rows and set dm() options before calling it, as the tests here do.
    sales::TfrmOrder& openOrder()
    {
        form = std::make_unique<sales::TfrmOrder>(dm());
        form->open();
        return *form;
    }

    // 新建 with customer 1 and one complete line of 10 pairs; not saved.
    void typeOrder(double qty = 10)
    {
        // A failing ASSERT in a helper returns from the helper, not from the test, so the test
        // would carry on with an incomplete order.
        ASSERT_TRUE(form->runTool(QStringLiteral("bbAddList")));
        // Typing the customer also fills the delivery point, which the save requires. That is why
        // no helper sets Place.
        form->AdoMaster.setValue(QStringLiteral("Customer"), QStringLiteral("华南"));
        addLine(QStringLiteral("A100"), qty);
    }
    // Leaves the new line current, so a setValue on AdoItem after this call changes that line and
    // not an earlier one.
    void addLine(const QString& product, double qty, const QString& unit = QStringLiteral("双"))
    {
        ASSERT_TRUE(form->runTool(QStringLiteral("bbAdd")));
        form->AdoItem.setValue(QStringLiteral("ProductNO"), product);
        form->AdoItem.setValue(QStringLiteral("Type"), QStringLiteral("男鞋"));
        form->AdoItem.setValue(QStringLiteral("Unit"), unit);
        form->AdoItem.setValue(QStringLiteral("Qty"), qty);
        form->AdoItem.setValue(QStringLiteral("Price"), 5.0);
    }
    // Counts what is stored, so an order being typed does not show up here until 保存 has succeeded.
    int orders() { return count(QStringLiteral("SELECT COUNT(*) FROM Order_Master")); }

    // Null until openOrder or a test assigns it. Tests that need another window class assign it
    // directly or use a local window.
    std::unique_ptr<sales::TfrmOrder> form;
};

// Seeds the stored numbers, presses 新建 and reads the proposed number before any save. The figure
// is padded to three digits, so 009 is followed by 010, but it may grow wider, so 999 is followed
// by 1000. Numbers of another day do not count: D240304-120 still leaves 001 for the new day.
TEST_F(OrderTest, NewOrderNumbersContinueTheDaysHighestNumber)
{
    struct Case {
        QStringList existing;
        const char* proposed;
    };
    // The case with both -999 and -1000 tells a numeric maximum from a text one. As text "999"
    // sorts above "1000", and the window would propose -1000 a second time.
    const Case cases[] = {
        { {}, "D240305-001" },
        { { "D240305-009" }, "D240305-010" },
        { { "D240305-999" }, "D240305-1000" },
        // Past -999 the figure counts as a number: -1000 is the highest.
        { { "D240305-999", "D240305-1000" }, "D240305-1001" },
        { { "D240304-120" }, "D240305-001" },
    };
    for (const Case& c : cases) {
        // Numbers left from the previous case would raise the next proposal. Clearing the master
        // table is enough, since these orders are seeded without lines.
        conn().exec(QStringLiteral("DELETE FROM Order_Master"));
        int n = 0;
        for (const QString& no : c.existing)
            insertOrder(QStringLiteral("L%1").arg(++n), no, 1, {});
        openOrder();
        ASSERT_TRUE(form->runTool(QStringLiteral("bbAddList")));
        EXPECT_EQ(form->AdoMaster.asString(QStringLiteral("BillNO")), QLatin1String(c.proposed)) << c.existing.join(',').toStdString();
        // An exact comparison of date and time, which holds because the test clock gives the same
        // instant to the window and to this line.
        EXPECT_EQ(form->AdoMaster.asDateTime(QStringLiteral("Complete_Date")), db.clock.now().addDays(7));
        EXPECT_EQ(form->AdoMaster.asString(QStringLiteral("SaleType")), QStringLiteral("内销"));
        EXPECT_EQ(form->AdoMaster.asString(QStringLiteral("SizeTypeNO")), QStringLiteral("01"));
        form->runTool(QStringLiteral("bbCancel"));
    }
}

// Two ways to meet a taken number. One typed by the user is refused and stays on screen for
// correction. One the program proposed is replaced by the next free number, with a message. Here
// 1001 is proposed, 999 is typed and refused, then 1001 is put back, taken by L3, and the order is
// stored as 1002.
TEST_F(OrderTest, ADuplicateNumberIsRefusedAndNothingIsWritten)
{
    insertOrder(QStringLiteral("L1"), QStringLiteral("D240305-999"), 1, {});
    insertOrder(QStringLiteral("L2"), QStringLiteral("D240305-1000"), 1, {});
    openOrder();
    typeOrder();
    EXPECT_EQ(form->AdoMaster.asString(QStringLiteral("BillNO")), QStringLiteral("D240305-1001"));
    // Typed by hand: refused.
    form->AdoMaster.setValue(QStringLiteral("BillNO"), QStringLiteral("D240305-999"));
    prompter.expectMessage(QStringLiteral("单据编号必须唯一"));
    form->runTool(QStringLiteral("bbSave"));
    EXPECT_EQ(orders(), 2);
    EXPECT_TRUE(form->editing());
    EXPECT_EQ(form->AdoMaster.asString(QStringLiteral("BillNO")), QStringLiteral("D240305-999"));

    // The number the program proposed, taken meanwhile by another order:
    // the order takes the next free one and says so.
    form->AdoMaster.setValue(QStringLiteral("BillNO"), QStringLiteral("D240305-1001"));
    // Has to come after the number was proposed and before the save, as if a second user had saved
    // in between. Seeded earlier, it would simply have moved the proposal to 1002.
    insertOrder(QStringLiteral("L3"), QStringLiteral("D240305-1001"), 1, {});
    prompter.expectMessage(QStringLiteral("单据编号“D240305-1001”已被其他单据使用，本单已改用下一个编号“D240305-1002”保存。"));
    form->runTool(QStringLiteral("bbSave"));
    // Four orders: L1, L2, L3 and this one under its new number.
    EXPECT_EQ(orders(), 4);
    EXPECT_FALSE(form->editing());
    EXPECT_EQ(form->AdoMaster.asString(QStringLiteral("BillNO")), QStringLiteral("D240305-1002"));
}

// Starts from a complete two-line order and breaks one field per case, so the expected message can
// come only from that field. A bill number of two spaces counts as empty. After a refusal the
// table must still hold no order.
TEST_F(OrderTest, SaveChecksRunInOrderAndStopWithNothingWritten)
{
    struct Case {
        const char* what;
        // Runs after both lines are typed, so a change to AdoItem lands on the second line.
        std::function<void(sales::TfrmOrder&)> spoil;
        const char* message;
    };
    const QString sizeMsg = QStringLiteral("[总数量]与各尺码的数量之和不相等，请修正！");
    const Case cases[] = {
        { "bill number", [](auto& f) { f.AdoMaster.setValue(QStringLiteral("BillNO"), QStringLiteral("  ")); },
          "[订单号]不能为空，请先输入！" },
        { "customer", [](auto& f) { f.AdoMaster.setValue(QStringLiteral("Customer"), QString()); },
          "[客户名称]不能为空，请先输入！" },
        { "place", [](auto& f) { f.AdoMaster.setValue(QStringLiteral("Place"), QString()); }, "[交货点]不能为空，请先输入！" },
        { "product", [](auto& f) { f.AdoItem.setValue(QStringLiteral("ProductNO"), QString()); },
          "[型号]不能为空，请先输入！" },
        { "type", [](auto& f) { f.AdoItem.setValue(QStringLiteral("Type"), QString()); }, "[类型]不能为空，请先输入！" },
        { "unit", [](auto& f) { f.AdoItem.setValue(QStringLiteral("Unit"), QString()); }, "[单位]不能为空，请先输入！" },
        { "qty", [](auto& f) { f.AdoItem.setValue(QStringLiteral("Qty"), 0); }, "[数量]不能为零，请先输入！" },
        { "sizes",
          [](auto& f) {
              // Sizes are compared with the quantity once IsUseSize is on. Qty is written last so
              // that it stands at 10 against a size sum of 4.
              f.AdoMaster.setValue(QStringLiteral("IsUseSize"), 1);
              f.AdoItem.setValue(QStringLiteral("Size38"), 4.0);
              f.AdoItem.setValue(QStringLiteral("Qty"), 10.0);
          },
          "[总数量]与各尺码的数量之和不相等，请修正！" },
    };
    for (const Case& c : cases) {
        openOrder();
        typeOrder();
        // The first line stays complete, so a check that looked at the first line alone would let
        // the order through.
        addLine(QStringLiteral("B200"), 6);   // the failing line is the second
        c.spoil(*form);
        // Queued before the save, because the message is raised while runTool is still running.
        prompter.expectMessage(QString::fromUtf8(c.message));
        form->runTool(QStringLiteral("bbSave"));
        EXPECT_EQ(orders(), 0) << c.what;
        EXPECT_EQ(prompter.messages().back().caption, QStringLiteral("提示"));
        form->runTool(QStringLiteral("bbCancel"));
    }
    // A complete order is written with its delivery point taken from the customer.
    openOrder();
    // The refused orders used up no number, so this one is stored as D240305-001, the key the
    // lookup below relies on.
    typeOrder();
    ASSERT_TRUE(form->runTool(QStringLiteral("bbSave")));
    ASSERT_EQ(orders(), 1);
    // The typed text 华南 found the customer 华南鞋业. Place, PlaceNO and Area were never typed, so
    // their stored values show that choosing the customer filled them.
    const QVariantMap m = storedRow(QStringLiteral("Order_Master"), QStringLiteral("BillNO"), QStringLiteral("D240305-001"));
    EXPECT_EQ(m.value(QStringLiteral("Place")).toString(), QStringLiteral("华南鞋业"));
    EXPECT_EQ(m.value(QStringLiteral("Area")).toString(), QStringLiteral("华南"));
    EXPECT_EQ(m.value(QStringLiteral("PlaceNO")).toInt(), 1);
}

TEST_F(OrderTest, TheAdministratorMayEditOrderPrices)
{
    // The administrator's role holds every operation the installation gives
    // the module; editing prices must be one of them.
    dm().CurrentUserId = core::SystemUserId;
    // Opened after the user is switched, so the window takes its rights from the administrator.
    openOrder();
    typeOrder();
    EXPECT_FALSE(form->AdoItem.field(QStringLiteral("Price")).readOnly);
    // Replaces the 5.0 from addLine. The readOnly flag alone would not show that an edited price
    // reaches the table, hence the save and the query for 7.5.
    form->AdoItem.setValue(QStringLiteral("Price"), 7.5);
    ASSERT_TRUE(form->runTool(QStringLiteral("bbSave")));
    EXPECT_DOUBLE_EQ(conn().scalar(QStringLiteral("SELECT Price FROM Order_Item")).toDouble(), 7.5);
}

// With size columns titled 左脚 and 右脚 a column counts single feet, so two make a pair: 10 left and
// 10 right are 5 + 5 = 10 pairs. A quantity of 10 is saved and 20 is refused. With both sizes at 0
// the comparison does not apply, and a line of 7 pairs is saved.
TEST_F(OrderTest, SizeTotalsCountLeftAndRightFeetAsHalves)
{
    // Renames the size columns before a window is opened, since the titles decide how the columns
    // are counted.
    db.setSizes({ { QStringLiteral("Size36"), QStringLiteral("左脚") }, { QStringLiteral("Size37"), QStringLiteral("右脚") } });
    struct Case {
        double left, right, qty;
        bool saves;
    };
    const Case cases[] = { { 10, 10, 10, true }, { 10, 10, 20, false }, { 0, 0, 7, true } };
    int n = 0;
    for (const Case& c : cases) {
        openOrder();
        typeOrder(c.qty);
        form->AdoMaster.setValue(QStringLiteral("IsUseSize"), 1);
        form->AdoItem.setValue(QStringLiteral("Size36"), c.left);
        form->AdoItem.setValue(QStringLiteral("Size37"), c.right);
        // Set again after the sizes, so the quantity compared at save is the one of the case
        // whatever the size entries did to it.
        form->AdoItem.setValue(QStringLiteral("Qty"), c.qty);
        if (!c.saves)
            prompter.expectMessage(QStringLiteral("[总数量]与各尺码的数量之和不相等"));
        form->runTool(QStringLiteral("bbSave"));
        // Saved orders stay in the table, so n grows with them. A refused order is still being
        // edited and is cancelled before the count.
        if (c.saves)
            ++n;
        else
            form->runTool(QStringLiteral("bbCancel"));
        EXPECT_EQ(orders(), n) << c.left << "/" << c.right << "/" << c.qty;
    }
}

// The order, its variant and the delivery note share one assortment entry.
TEST_F(OrderTest, AssortmentFillsSizesFromTheStartSizeTimesPieces)
{
    // Piece counts are an option of the installation. It is switched on before the windows are
    // made.
    dm().sys.isUsePiece = true;
    struct Case {
        const char* window;
        // Returns the common base class, so the same steps can run on three windows.
        std::function<std::unique_ptr<framework::TfrmBase2>(core::TDM&)> make;
        const char* table;
    };
    const Case cases[] = {
        { "order", [](core::TDM& d) { return std::make_unique<sales::TfrmOrder>(d); }, "Order_Item" },
        { "order with process flags", [](core::TDM& d) { return std::make_unique<sales::TfrmOrder_LaL>(d); }, "Order_Item" },
        { "delivery note", [](core::TDM& d) { return std::make_unique<sales::TfrmSale>(d); }, "Sale_Item" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        std::unique_ptr<framework::TfrmBase2> bill = c.make(dm());
        // The cast also succeeds for the variant, which derives from TfrmOrder. What remains is
        // the delivery note.
        if (auto* order = dynamic_cast<sales::TfrmOrder*>(bill.get()))
            order->open();
        else
            static_cast<sales::TfrmSale*>(bill.get())->open();
        ASSERT_TRUE(bill->runTool(QStringLiteral("bbAddList")));
        // The pointer difference is the index of the case and gives T-0, T-1 and T-2. The order
        // and its variant save into the same master table, which is not cleared here, so their
        // numbers must differ.
        bill->AdoMaster.setValue(QStringLiteral("BillNO"), QStringLiteral("T-%1").arg(&c - cases));
        bill->AdoMaster.setValue(QStringLiteral("Customer"), QStringLiteral("华南"));
        bill->AdoMaster.setValue(QStringLiteral("IsUseSize"), 1);
        ASSERT_TRUE(bill->runTool(QStringLiteral("bbAdd")));
        db::Dataset& line = bill->AdoItem;
        line.setValue(QStringLiteral("ProductNO"), QStringLiteral("A100"));
        line.setValue(QStringLiteral("Type"), QStringLiteral("男鞋"));
        line.setValue(QStringLiteral("Unit"), QStringLiteral("双"));
        line.setValue(QStringLiteral("Price"), 5.0);
        line.setValue(QStringLiteral("Piece"), 3.0);
        // Entering an assortment makes the window ask for the start size. The answer 38 must be
        // waiting before SizeSpec is set. No further answer is queued, so the later change of
        // Piece has to manage with the start size already given.
        prompter.expectInput(QStringLiteral("38"), QStringLiteral("请输入起始尺码"));
        line.setValue(QStringLiteral("SizeSpec"), QStringLiteral("12221"));
        // Reads two columns on either side of the filled range as well, so an assortment placed
        // one size off, or running too far, is noticed.
        auto sizes = [&] {
            QList<double> out;
            for (int s = 36; s <= 44; ++s)
                out << line.asFloat(QStringLiteral("Size%1").arg(s));
            return out;
        };
        // The digits 1 2 2 2 1 go to sizes 38 to 42, multiplied by 3 pieces: 3 + 6 + 6 + 6 + 3 =
        // 24 pairs. SizeTag records the start column.
        EXPECT_EQ(sizes(), (QList<double>{ 0, 0, 3, 6, 6, 6, 3, 0, 0 }));
        EXPECT_EQ(line.asFloat(QStringLiteral("Qty")), 24);
        EXPECT_EQ(line.asString(QStringLiteral("SizeTag")), QStringLiteral("Size38"));

        // Changing the pieces recalculates from the same digits: 2 + 4 + 4 + 4 + 2 = 16.
        line.setValue(QStringLiteral("Piece"), 2.0);
        EXPECT_EQ(sizes(), (QList<double>{ 0, 0, 2, 4, 4, 4, 2, 0, 0 }));
        EXPECT_EQ(line.asFloat(QStringLiteral("Qty")), 16);

        // A non-digit entry is not taken.
        line.setValue(QStringLiteral("SizeSpec"), QStringLiteral("12a"));
        EXPECT_EQ(line.asString(QStringLiteral("SizeSpec")), QStringLiteral("12221"));
        EXPECT_EQ(line.asFloat(QStringLiteral("Qty")), 16);
        ASSERT_TRUE(bill->runTool(QStringLiteral("bbSave")));
        EXPECT_FALSE(bill->editing());
        // Size40 holds the third digit times the pieces, 2 x 2 = 4, so this looks for the
        // recalculated line and not the first result of 24.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Size40 = 4 AND Qty = 16 AND SizeSpec = '12221'")
                            .arg(QLatin1String(c.table))),
                  1);
        // The order and its variant share Order_Item. A line left behind would turn the count of 1
        // into 2 in the second case.
        conn().exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(c.table)));
    }
}

// A number picks the entry at that position, counted from 1, so 2 becomes 箱. 0 and 4 match no
// position and stay as typed, as does text that is not a number. An entry outside the list is
// therefore kept, not refused.
TEST_F(OrderTest, ListColumnsTakeTheNumberedEntry)
{
    openOrder();
    typeOrder();
    const std::pair<const char*, const char*> cases[] = { { "2", "箱" }, { "4", "4" }, { "0", "0" }, { "件", "件" } };
    for (const auto& [typed, stored] : cases) {
        form->AdoItem.setValue(QStringLiteral("Unit"), QString::fromUtf8(typed));
        EXPECT_EQ(form->AdoItem.asString(QStringLiteral("Unit")), QString::fromUtf8(stored)) << typed;
    }
}

// A line's supplier typed into its cell: text that names none, or a finder
// closed, leaves the supplier the line had - as read or taken since - an
// emptied cell empties it, a supplier found is taken; 保存 stores it.
TEST_F(OrderTest, SupplierTextThatNamesNoneLeavesTheLinesSupplier)
{
    insertProviders();
    const QList<int> ids = insertOrder(QStringLiteral("L1"), QStringLiteral("D240305-001"), 1, { { "A100", 10, 5 } });
    // Written directly to the table before the window opens, so this is the supplier the line had
    // as read.
    conn().exec(QStringLiteral("UPDATE Order_Item SET ProviderName = '恒通皮革'"));
    openOrder();
    ASSERT_TRUE(form->runTool(QStringLiteral("bbEdit")));
    // The shared helper types the different texts into the cell and ends with 东方化工 taken. The line
    // must store that name and not the 恒通皮革 it was read with.
    expectSupplierCellTyping(form->AdoItem);
    ASSERT_TRUE(form->runTool(QStringLiteral("bbSave")));
    EXPECT_FALSE(form->editing());
    EXPECT_EQ(storedRow(QStringLiteral("Order_Item"), QStringLiteral("ProductID"), ids.at(0)).value(QStringLiteral("ProviderName")).toString(),
              QStringLiteral("东方化工"));
}

// Every document that takes from order lines guards them: production ones
// with the production message, deliveries with the delivery one.
TEST_F(OrderTest, LinesOtherDocumentsUseCannotBeRemovedOrChanged)
{
    struct Case {
        const char* table;
        const char* lineMessage;
        const char* orderMessage;
    };
    const Case cases[] = {
        { "Make_Detail", "在生产指令中已经使用", "订单明细记录在生产指令中已经使用，不能进行删除！" },
        { "MakeWsIn_Detail", "在生产指令中已经使用", "订单明细记录在生产指令中已经使用，不能进行删除！" },
        { "ProductWGIn_Detail", "在生产指令中已经使用", "订单明细记录在生产指令中已经使用，不能进行删除！" },
        { "Sale_Detail", "在销售发货中已经使用", "订单明细记录在销售发货中已经使用，不能进行删除！" },
        { "SaleOut_Detail", "在销售发货中已经使用", "订单明细记录在销售发货中已经使用，不能进行删除！" },
    };
    for (const Case& c : cases) {
        // Clears the order, its lines and the table under test, so the case starts from one order
        // with two lines.
        conn().exec(QStringLiteral("DELETE FROM Order_Master"));
        conn().exec(QStringLiteral("DELETE FROM Order_Item"));
        conn().exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(c.table)));
        const QList<int> ids = insertOrder(QStringLiteral("L1"), QStringLiteral("D240305-001"), 1,
                                           { { "A100", 10, 5 }, { "B200", 5, 5 } });
        // Uses 3 of the 10 pairs of the first line. The second line stays free, but the order as a
        // whole is then in use as well.
        insertUse(QLatin1String(c.table), ids.at(0), 3);
        dm().sys.isMustCheck = false;
        openOrder();
        ASSERT_EQ(form->AdoItem.recordCount(), 2);
        // Delete of the used line is refused; the other line goes.
        prompter.expectMessage(QString::fromUtf8(c.lineMessage));
        // Acts on the current line, which after opening is the first one, the line in use.
        form->runTool(QStringLiteral("bbDel"));
        EXPECT_EQ(form->AdoItem.recordCount(), 2) << c.table;
        // Without isMustCheck an edit of it is refused too.
        form->AdoItem.edit();
        form->AdoItem.setValue(QStringLiteral("Qty"), 12.0);
        prompter.expectMessage(QString::fromUtf8(c.lineMessage));
        // The change is accepted into the edit buffer and refused at post, which raises Abort. The
        // line stays in edit, so the cancel that follows is needed before another command is run.
        EXPECT_THROW(form->AdoItem.post(), db::Abort);
        // The refusal says what may still be done.
        EXPECT_TRUE(prompter.messages().back().text.contains(QStringLiteral("要多订可以新增一行；要改这一行，请先在")))
            << prompter.messages().back().text.toStdString();
        form->AdoItem.cancel();
        form->runTool(QStringLiteral("bbCancel"));
        // The order itself cannot be deleted.
        prompter.expectMessage(QString::fromUtf8(c.orderMessage));
        // Deleting the whole order has its own message, which speaks of the order's lines, and it
        // must leave the master row in place.
        form->runTool(QStringLiteral("bbAlldel"));
        EXPECT_EQ(orders(), 1) << c.table;
        EXPECT_EQ(prompter.messages().back().icon, core::Icon::Warning);
    }
    // With isMustCheck an edit of a used line is saved.
    dm().sys.isMustCheck = true;
    // Works on the order left by the last case, whose first line is still used by SaleOut_Detail.
    // The option is thus the one thing that differs from the refused edit above.
    openOrder();
    form->AdoItem.first();
    form->AdoItem.edit();
    form->AdoItem.setValue(QStringLiteral("Qty"), 12.0);
    form->AdoItem.post();
    ASSERT_TRUE(form->runTool(QStringLiteral("bbSave")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Order_Item WHERE Qty = 12")), 1);
}

// A save checks the lines it adds or changes. A line delivered from stays as
// it was read through 修改, 尺码 ticked and a remark on the order, whether its
// sizes agree, it has none, or it was stored with sizes that do not add up;
// the order saves. A new line whose sizes do not add up is still refused.
TEST_F(OrderTest, AnOrderWhoseUsedLineIsLeftAsItWasSaves)
{
    // Adds up to 40, so a line of 40 agrees and a line of 30 does not.
    const QMap<QString, double> sizes{ { "Size38", 10 }, { "Size39", 20 }, { "Size40", 10 } };
    const struct {
        const char* what;
        double qty;
        QMap<QString, double> sizes;
    } cases[] = { { "sizes agree", 40, sizes }, { "no sizes", 40, {} }, { "stored sizes disagree", 30, sizes } };
    dm().sys.isMustCheck = false;
    // Reads the line from the database as numbers, with NULL read as 0, so the state before and
    // after the save can be compared as lists.
    auto stored = [this](int id) {
        const QVariantMap row = storedRow(QStringLiteral("Order_Item"), QStringLiteral("ProductID"), id);
        QList<double> v;
        for (const char* f : { "Qty", "Size38", "Size39", "Size40" })
            v << row.value(QLatin1String(f)).toDouble();
        return v;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* table : { "Order_Master", "Order_Item", "Sale_Detail" })
            conn().exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        const QList<int> ids = insertOrder(QStringLiteral("L1"), QStringLiteral("D240305-001"), 1,
                                           { { "A100", c.qty, 5, c.sizes } });
        insertUse(QStringLiteral("Sale_Detail"), ids.at(0), 10, { { "Size38", 5 }, { "Size39", 5 } });
        // Taken before the window opens, to compare with the line after the save.
        const QList<double> before = stored(ids.at(0));
        openOrder();
        ASSERT_TRUE(form->runTool(QStringLiteral("bbEdit")));
        // Turns the size comparison on for the order. In the third case the stored line has 40 in
        // its sizes against a quantity of 30, so the save would be refused if untouched lines were
        // checked too.
        form->AdoMaster.setValue(QStringLiteral("IsUseSize"), 1);
        form->AdoMaster.setValue(QStringLiteral("Memo"), QStringLiteral("交货期改到月底"));
        ASSERT_TRUE(form->runTool(QStringLiteral("bbSave")));
        EXPECT_FALSE(form->editing());
        // Nothing was queued and nothing may be shown: neither the size message nor the one about
        // lines in use.
        EXPECT_TRUE(prompter.messages().isEmpty());
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Order_Master WHERE Memo = '交货期改到月底'")), 1);
        EXPECT_EQ(stored(ids.at(0)), before);
    }
    // A new line whose sizes do not add up is refused.
    ASSERT_TRUE(form->runTool(QStringLiteral("bbEdit")));
    // Continues in the window of the last case, where IsUseSize is already stored. The new line
    // gets 5 in its sizes against a quantity of 10, so it is refused although the old line with
    // its own mismatch is let through.
    addLine(QStringLiteral("B200"), 10);
    form->AdoItem.setValue(QStringLiteral("Size38"), 5);
    form->AdoItem.setValue(QStringLiteral("Qty"), 10);
    prompter.expectMessage(QStringLiteral("[总数量]与各尺码的数量之和不相等，请修正！"));
    form->runTool(QStringLiteral("bbSave"));
    EXPECT_TRUE(form->editing());
    // The one line is the old one; the refused line was not written.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Order_Item")), 1);
}

TEST_F(OrderTest, AuditEmptiesBlankAttributesOnlyWhenItGoesAhead)
{
    insertOrder(QStringLiteral("L1"), QStringLiteral("D240305-001"), 1, { { "A100", 10, 5 } });
    // Makes two attributes empty strings, which SQL keeps apart from NULL, and gives the third a
    // value that must survive the audit.
    conn().exec(QStringLiteral("UPDATE Order_Item SET Spec = '', Materials = '', CaiJiao = '红'"));
    openOrder();
    // The second argument is the answer given to the question. On Cancel neither the lines nor the
    // state may change, and the clean-up statement is not even prepared, which the empty qryShare
    // shows.
    prompter.expectMessage(QStringLiteral("单据审核后不能再修改"), core::Cancel);
    form->runTool(QStringLiteral("bbCheckup"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Order_Item WHERE Spec = ''")), 1);
    EXPECT_TRUE(form->qryShare.isEmpty());

    prompter.expectMessage(QStringLiteral("单据审核后不能再修改"), core::Ok);
    form->runTool(QStringLiteral("bbCheckup"));
    // After Ok the two empty strings have become NULL and 红 is untouched. The order's State then
    // reads 1.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Order_Item WHERE Spec IS NULL AND Materials IS NULL "
                                   "AND CaiJiao = '红'")),
              1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Order_Master WHERE State = 1")), 1);
}

// Copies a line with 复制-style input of quantity, size and price, then counts distinct ProductID
// values among equal lines. Two are expected: with a shared id the count would be 1. Size39 equals
// the quantity, so both lines pass the size comparison at save.
TEST_F(OrderTest, DuplicateLineGetsItsOwnIdAtSave)
{
    openOrder();
    typeOrder(12);
    form->AdoMaster.setValue(QStringLiteral("IsUseSize"), 1);
    form->AdoItem.setValue(QStringLiteral("Size39"), 12.0);
    ASSERT_TRUE(form->runTool(QStringLiteral("bbRedo")));
    EXPECT_EQ(form->AdoItem.recordCount(), 2);
    ASSERT_TRUE(form->runTool(QStringLiteral("bbSave")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(DISTINCT ProductID) FROM Order_Item WHERE Size39 = 12 AND Qty = 12 AND Price = 5")),
              2);
}

// 刷新 takes the product columns from the product records into the bill's
// lines in the database, audited or not, on the order as on the delivery
// note; a user who may not edit the bills changes nothing.
TEST_F(OrderTest, RefreshRewritesProductColumnsOfOpenAndAuditedBillsForEditors)
{
    // The installation option under which lines are tied to product records. It is set before the
    // windows are made.
    dm().sys.isMustUseProduct = true;
    insertOrder(QStringLiteral("L1"), QStringLiteral("D240305-001"), 1, { { "OLD", 10, 5 } });
    // The last argument is the order's state, so L1 is open and L2 audited, like S1 and S2 among
    // the delivery notes.
    insertOrder(QStringLiteral("L2"), QStringLiteral("D240305-002"), 1, { { "OLD", 10, 5 } }, 1);
    const QString now = db.clock.now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    for (const auto& [listNO, state] : { std::pair{ "S1", 0 }, std::pair{ "S2", 1 } }) {
        conn().exec(QStringLiteral("INSERT INTO Sale_Master (ListNO, BillNO, State, CustomerNO, Customer, Place, Create_Date)"
                                   " VALUES (:l, :b, :s, 1, '华南鞋业', '华南鞋业', :d)"),
                    { { "l", QString::fromLatin1(listNO) }, { "b", QString::fromLatin1(listNO) }, { "s", state }, { "d", now } });
        conn().exec(QStringLiteral("INSERT INTO Sale_Item (ListNO, ProductNO, Type, Unit, Qty) VALUES (:l, 'OLD', '男鞋', '双', 10)"),
                    { { "l", QString::fromLatin1(listNO) } });
    }
    // Ties the lines to product A100 by its ID while their ProductNO still reads OLD. A refresh
    // must follow P_ID, as the text on the line would not lead to A100.
    const QString product = QStringLiteral("(SELECT ID FROM Product WHERE ProductNO = 'A100')");
    conn().exec(QStringLiteral("UPDATE Order_Item SET P_ID = ") + product);
    conn().exec(QStringLiteral("UPDATE Sale_Item SET P_ID = ") + product);
    struct Case {
        const char* window;
        std::function<std::unique_ptr<framework::TfrmBase2>(core::TDM&)> make;
        const char* table;
        const char* bills[2];
    };
    const Case cases[] = {
        { "order", [](core::TDM& d) { return std::make_unique<sales::TfrmOrder>(d); }, "Order_Item", { "L1", "L2" } },
        { "delivery note", [](core::TDM& d) { return std::make_unique<sales::TfrmSale>(d); }, "Sale_Item", { "S1", "S2" } },
    };
    // The reader's pass must come first. The editor's pass turns OLD into A100 in the database,
    // and after it an unchanged line could no longer be told from a refreshed one.
    for (const bool editor : { false, true }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.window) + (editor ? " editor" : " reader"));
            std::unique_ptr<framework::TfrmBase2> bill = c.make(dm());
            // The form events are called one by one because they are available on the base class,
            // so both windows can be started the same way.
            bill->FormCreate();
            bill->FormShow();
            bill->FormActivate();
            // Set after the form events, so that starting the window does not replace these
            // rights.
            if (!editor)
                bill->Rights = QStringLiteral("10111111111");
            for (const char* listNO : c.bills) {
                // The refresh works on the bill the master dataset stands on, so the bill is
                // located first. The result is then read from the table, not from the window.
                ASSERT_TRUE(bill->AdoMaster.locate(QStringLiteral("ListNO"), QLatin1String(listNO)));
                bill->runTool(QStringLiteral("bbRefresh"));
                EXPECT_EQ(storedRow(QLatin1String(c.table), QStringLiteral("ListNO"), QLatin1String(listNO))
                              .value(QStringLiteral("ProductNO"))
                              .toString(),
                          editor ? QStringLiteral("A100") : QStringLiteral("OLD"))
                    << listNO;
            }
        }
    }
}

// The order with process flags shows the colour right after the model, and
// the bill lists name the size columns by what they hold: the size box 尺码,
// the type's code 尺码编号 and its name 尺码类型.
TEST_F(OrderTest, VariantPutsTheColourAfterTheModelAndListsTheSizeType)
{
    insertOrder(QStringLiteral("L1"), QStringLiteral("D240305-001"), 1, { { "A100", 10, 5 } });
    for (const bool variant : { false, true }) {
        SCOPED_TRACE(variant ? "order with process flags" : "order");
        if (variant)
            form = std::make_unique<sales::TfrmOrder_LaL>(dm());
        else
            form = std::make_unique<sales::TfrmOrder>(dm());
        form->open();
        const framework::GridLayout& l = form->lineLayout;
        const int model = l.indexOf(QStringLiteral("ProductNO"));
        // Without this check a missing model column at -1 would make a colour column at position 0
        // look like its neighbour.
        ASSERT_GE(model, 0);
        // Compared with variant in both directions: the colour must follow the model in the
        // variant and must not in the plain order.
        EXPECT_EQ(l.indexOf(QStringLiteral("CaiJiao")) == model + 1, variant);
        const std::pair<const char*, const char*> labels[] = {
            { "IsUseSize", "尺码" }, { "SizeTypeNO", "尺码编号" }, { "SizeTypeName", "尺码类型" } };
        for (const auto& [field, label] : labels)
            EXPECT_EQ(form->AdoMaster.field(QLatin1String(field)).displayLabel, QString::fromUtf8(label)) << field;
        EXPECT_EQ(form->AdoMaster.asString(QStringLiteral("SizeTypeName")), QStringLiteral("标准码"));
        // The size type's code and name are bill list columns in the variant alone, while the size
        // box is in neither list.
        EXPECT_EQ(form->listColumns.contains(QStringLiteral("SizeTypeNO")), variant);
        EXPECT_EQ(form->listColumns.contains(QStringLiteral("SizeTypeName")), variant);
        EXPECT_FALSE(form->listColumns.contains(QStringLiteral("IsUseSize")));
    }
}

// The variant prints from the templates of its module's subfolder, one print at a time.
class RecordingOrder : public sales::TfrmOrder_LaL {
public:
    using TfrmOrder_LaL::TfrmOrder_LaL;
    // Replaces printing with a record of the folder and report name in force at that moment. A
    // value checked after the command would already have been restored.
    void bbPrintClick() override
    {
        prints << dm().print.PrintSetFolder + QLatin1Char('|') + printReportName(true);
    }
    QStringList prints;
};

TEST_F(OrderTest, VariantListsTemplatesAndRestoresFolderAfterPrinting)
{
    // The folder and its files must exist before the window opens, as the templates are listed
    // from it.
    const QString folder = dm().AppPath + QStringLiteral("PrintSet/701");
    QDir().mkpath(folder);
    // The extension is matched without regard to case, so .FR3 and .fr3 both count, and the text
    // file is left out. Opening a file for writing is enough to create it empty.
    for (const char* name : { "出货单.FR3", "合同.fr3", "说明.txt" }) {
        QFile f(folder + QLatin1Char('/') + QString::fromUtf8(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    RecordingOrder order(dm());
    order.open();
    QStringList templates = order.Templates;
    // The order of a folder listing is not something to depend on, so the names are sorted before
    // the comparison.
    templates.sort();
    EXPECT_EQ(templates, (QStringList{ QStringLiteral("出货单"), QStringLiteral("合同") }));
    int menuItems = 0;
    for (const auto& t : order.toolItems())
        menuItems += t.name.startsWith(QLatin1String("Template:")) && t.menuOf == QLatin1String("bbPrints");
    EXPECT_EQ(menuItems, 2);

    // Stored after the window was opened, so it has to be refreshed before there is an order to
    // print.
    insertOrder(QStringLiteral("L1"), QStringLiteral("D240305-001"), 1, { { "A100", 10, 5 } });
    order.runTool(QStringLiteral("bbRefresh"));
    ASSERT_TRUE(order.runTool(QStringLiteral("Template:合同")));
    // A second print without choosing a template. It shows that the first one put the folder back
    // and dropped its template, so the report name falls back to the window's caption.
    order.bbPrintClick();
    EXPECT_EQ(order.prints,
              (QStringList{ QStringLiteral("PrintSet/701/|合同"), QStringLiteral("PrintSet/|") + order.caption() }));
    EXPECT_TRUE(order.PrintKey.isEmpty());

    ASSERT_TRUE(order.runTool(QStringLiteral("bbAddList")));
    for (const char* flag : { "isGJZ", "isGS", "isFSY", "isHB", "isPY", "isQY" })
        EXPECT_EQ(order.AdoMaster.asInt(QLatin1String(flag)), 0) << flag;
}

// ---- quotation ---------------------------------------------------------------------------

TEST(CostLineTest, EditedColumnSetsTheOthers)
{
    using sales::CostColumn;
    struct Case {
        CostColumn edited;
        QVariant qty, price, money;
        QVariant wantQty, wantPrice, wantMoney;
    };
    // Quantity edited: 2.5 x 4 = 10. Price edited with no quantity: the quantity stays empty and
    // the old amount 9 becomes 0. Amount edited: 12 / 4 gives a quantity of 3. Amount edited with
    // price 0: there is nothing to divide by, so quantity and price are emptied and the amount is
    // kept.
    const Case cases[] = {
        { CostColumn::Qty, 2.5, 4.0, {}, 2.5, 4.0, 10.0 },
        { CostColumn::Price, {}, 4.0, 9.0, {}, 4.0, 0.0 },
        { CostColumn::Money, 2.5, 4.0, 12.0, 3.0, 4.0, 12.0 },
        { CostColumn::Money, 2.5, 0.0, 12.0, QVariant(), QVariant(), 12.0 },
    };
    for (const Case& c : cases) {
        const sales::CostLine r = sales::RecalcCostLine(c.edited, { c.qty, c.price, c.money });
        // Compared apart from the value, since an empty QVariant also converts to 0 and the two
        // would look alike.
        EXPECT_EQ(r.qty.isNull(), c.wantQty.isNull());
        EXPECT_DOUBLE_EQ(r.qty.toDouble(), c.wantQty.toDouble());
        EXPECT_EQ(r.price.isNull(), c.wantPrice.isNull());
        EXPECT_DOUBLE_EQ(r.money.toDouble(), c.wantMoney.toDouble());
    }
}

TEST_F(OrderTest, QuotationNumbersItemsAndChecks)
{
    sales::TfrmQuotedPrice q(dm());
    q.open();
    // Starts a quotation with three cost items already entered as lines. Its number has two digits
    // after the day, unlike the three of an order.
    ASSERT_TRUE(q.runTool(QStringLiteral("Add_3")));
    EXPECT_EQ(q.AdoMaster.asString(QStringLiteral("BillNO")), QStringLiteral("J240305-01"));
    QStringList items;
    for (q.AdoItem.first(); !q.AdoItem.eof(); q.AdoItem.next())
        items << q.AdoItem.asString(QStringLiteral("Item"));
    EXPECT_EQ(items, (QStringList{ QStringLiteral("面料"), QStringLiteral("辅料"), QStringLiteral("人工") }));

    // The window's arithmetic on the first line, and an item by number.
    q.AdoItem.first();
    q.AdoItem.setValue(QStringLiteral("Qty"), 2.5);
    q.AdoItem.setValue(QStringLiteral("Price"), 4.0);
    EXPECT_DOUBLE_EQ(q.AdoItem.asFloat(QStringLiteral("Money")), 10);
    // Entering the amount works backwards to the quantity: 12 / 4 = 3, replacing the 2.5 typed
    // before.
    q.AdoItem.setValue(QStringLiteral("Money"), 12.0);
    EXPECT_DOUBLE_EQ(q.AdoItem.asFloat(QStringLiteral("Qty")), 3);
    q.AdoItem.setValue(QStringLiteral("Item"), QStringLiteral("2"));
    EXPECT_EQ(q.AdoItem.asString(QStringLiteral("Item")), QStringLiteral("辅料"));

    // The type is given and the model is left out, so the message about 型号 is the one expected.
    q.AdoMaster.setValue(QStringLiteral("Type"), QStringLiteral("男鞋"));
    prompter.expectMessage(QStringLiteral("[型号]不能为空，请先输入！"));
    q.runTool(QStringLiteral("bbSave"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM QuotedPrice_Master")), 0);
    q.AdoMaster.setValue(QStringLiteral("ProductNO"), QStringLiteral("A100"));
    ASSERT_TRUE(q.runTool(QStringLiteral("bbSave")));
    // The view returns a row per item, so the single quotation appears three times.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM V_QuotedPrice WHERE BillNO = 'J240305-01'")), 3);
}

// A quotation's customer is a name kept alone: 修改 of a stored quotation,
// text that names no customer leaves the name it was stored with, a
// customer found is taken, and 保存 stores it.
TEST_F(OrderTest, QuotationCustomerTextThatNamesNoneLeavesTheNameItHad)
{
    conn().exec(QStringLiteral("INSERT INTO QuotedPrice_Master (ListNO, BillNO, State, Customer, ProductNO, Type, Create_Date)"
                               " VALUES ('Q1', 'J1', 0, '华南鞋业总店', 'A100', '男鞋', :d)"),
                { { QStringLiteral("d"), dm().clk().now() } });
    sales::TfrmQuotedPrice q(dm());
    q.open();
    ASSERT_TRUE(q.runTool(QStringLiteral("bbEdit")));
    // The order of these entries matters, as they build on each other. The first zz keeps the name
    // read from the table, 华南 then finds 华南鞋业, and the second zz must keep that name instead of
    // going back to the stored one.
    const std::pair<const char*, const char*> typed[] = { { "zz", "华南鞋业总店" }, { "华南", "华南鞋业" }, { "zz", "华南鞋业" } };
    for (const auto& [text, kept] : typed) {
        q.AdoMaster.setValue(QStringLiteral("Customer"), QString::fromUtf8(text));
        EXPECT_EQ(q.AdoMaster.asString(QStringLiteral("Customer")), QString::fromUtf8(kept)) << text;
    }
    // Saves directly after a text that finds nothing, so the stored name must be the last customer
    // taken and never zz.
    q.AdoMaster.setValue(QStringLiteral("Customer"), QStringLiteral("zz"));
    ASSERT_TRUE(q.runTool(QStringLiteral("bbSave")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM QuotedPrice_Master WHERE Customer = '华南鞋业'")), 1);
}

} // namespace
