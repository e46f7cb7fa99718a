// What is still open of an order line, as the delivery picker shows it; the
// cancellation and closing registers that take from it; and the order
// queries.

#include "core/WindowHost.h"
#include "core/SizeSql.h"
#include "fixtures/SalesDb.h"
#include "fixtures/WhileAsked.h"
#include "fixtures/Workstations.h"
#include "framework/PickerRegistry.h"
#include "sales/GetOrder.h"
#include "sales/Order.h"
#include "sales/OrderQueries.h"
#include "sales/OrderRegisters.h"

#include <memory>

using testsupport::OrderLineRow;

namespace {

// Checks what is still open of an order line, ordered less cancelled less delivered, through the
// picker, the cancellation and closing registers, the order's own save and the order queries.
// Tests put rows straight into the tables or drive a window with runTool, then compare the
// window's rows with what is stored. Prompts and dialogs are queued on the prompter before the
// tool that raises them, and pending() at 0 shows that none was left over. A second user is a
// Workstation on the same database with a prompter of its own. RegisterTest adds picking through
// the dialog to this fixture.
class OpenQtyTest : public testsupport::SalesTest {
protected:
    // The picker's rows for the current parameters, by ProductID.
    QMap<int, QVariantMap> pick(const std::function<void(sales::TfrmGetOrder&)>& fill = {}, const QString& exclude = {})
    {
        // A new picker for each call, so filters and exclusions of one call never reach the next.
        sales::TfrmGetOrder p(dm());
        p.FormShow();
        p.ExcludeKeys = exclude;
        // fill runs after FormShow and before the find, so the values it sets are the ones the
        // search reads.
        if (fill)
            fill(p);
        p.bbFindExecute();
        // The map sorts by ProductID, so keys() can be compared with a fixed list whatever order
        // the picker shows. A line listed twice would appear here once, with its last row.
        QMap<int, QVariantMap> out;
        for (p.AdoGetData.first(); !p.AdoGetData.eof(); p.AdoGetData.next()) {
            QVariantMap row;
            for (const QString& f : p.AdoGetData.fieldNames())
                row.insert(f, p.AdoGetData.value(f));
            out.insert(row.value(QStringLiteral("ProductID")).toInt(), row);
        }
        return out;
    }

    // Order L1: line a 100 (Size38 60, Size39 40) and line b 50; order L2: line c 30 (audited).
    void threeLines()
    {
        // The sizes of line a add up to its quantity (60 + 40 = 100), as the registers demand.
        // Line b has no sizes. L1 stays unaudited and carries the order remark 加急, while line a
        // has its own remark 急; the remark and audit checks rest on these differences.
        const QList<int> l1 = insertOrder(QStringLiteral("L1"), QStringLiteral("D240305-001"), 1,
                                          { { "A100", 100, 5, { { "Size38", 60 }, { "Size39", 40 } }, "急" },
                                            { "B200", 50, 7 } },
                                          0, {}, QStringLiteral("加急"));
        a = l1.at(0);
        b = l1.at(1);
        c = insertOrder(QStringLiteral("L2"), QStringLiteral("D240305-002"), 2, { { "A100", 30, 5 } }, 1).at(0);
    }
    // ProductIDs of the three lines, 0 until threeLines() has run. A second call, after the tables
    // were emptied, replaces them with those of the new lines.
    int a = 0, b = 0, c = 0;
};

// Line a is traced in full: 100 ordered - 10 cancelled - 25 delivered = 65 open. By size, Size38
// is 60 - 10 - 5 = 45 and Size39 is 40 - 20 = 20.
TEST_F(OpenQtyTest, PickerSubtractsCancelledAndDeliveredPerQuantityAndSize)
{
    threeLines();
    // The row gives no Size39, so a missing size has to count as 0; otherwise the open Size39
    // could not come out as 20.
    conn().exec(QStringLiteral("INSERT INTO OrderRepeal (ProductID, CustomerNO, Qty, Size38) VALUES (:p, 1, 10, 10)"),
                { { QStringLiteral("p"), a } });
    insertUse(QStringLiteral("Sale_Detail"), a, 25, { { QStringLiteral("Size38"), 5 }, { QStringLiteral("Size39"), 20 } });
    insertUse(QStringLiteral("Sale_Detail"), b, 50);     // delivered in full
    insertUse(QStringLiteral("SaleOut_Detail"), a, 7);   // the other book: not counted here
    // Production is shown in MQty but not taken off what is left to deliver: SQty stays 65, not
    // 25.
    insertUse(QStringLiteral("Make_Detail"), a, 40);
    const auto rows = pick();
    // Line b is missing because 50 - 50 leaves nothing open.
    ASSERT_EQ(rows.keys(), (QList<int>{ a, c }));
    const QVariantMap r = rows.value(a);
    EXPECT_DOUBLE_EQ(r.value(QStringLiteral("Qty")).toDouble(), 100);
    EXPECT_DOUBLE_EQ(r.value(QStringLiteral("RQty")).toDouble(), 10);
    // 25 comes from Sale_Detail alone; with the other book's 7 mixed in it would be 32.
    EXPECT_DOUBLE_EQ(r.value(QStringLiteral("AQty")).toDouble(), 25);
    EXPECT_DOUBLE_EQ(r.value(QStringLiteral("SQty")).toDouble(), 65);
    EXPECT_DOUBLE_EQ(r.value(QStringLiteral("MQty")).toDouble(), 40);
    EXPECT_DOUBLE_EQ(r.value(QStringLiteral("Size38")).toDouble(), 45);
    EXPECT_DOUBLE_EQ(r.value(QStringLiteral("Size39")).toDouble(), 20);
    // The order's remark comes first, then the line's, joined by a dot.
    EXPECT_EQ(r.value(QStringLiteral("Memo1")).toString(), QStringLiteral("加急.急"));
    EXPECT_EQ(r.value(QStringLiteral("BillNO")).toString(), QStringLiteral("D240305-001"));
    EXPECT_EQ(r.value(QStringLiteral("Customer")).toString(), QStringLiteral("华南鞋业"));
    // A line without deliveries has a null AQty, not 0, so code that reads the column must allow
    // for null.
    EXPECT_TRUE(rows.value(c).value(QStringLiteral("AQty")).isNull());

    // The stock-out picker reads its own book.
    sales::TfrmGetOrder out(dm());
    // The book has to be chosen before the find. Cancellations count in both books, deliveries
    // only in their own: 100 - 10 - 7 = 83.
    out.Book = sales::DeliveryBook::SaleOut;
    out.bbFindExecute();
    ASSERT_TRUE(out.AdoGetData.locate(QStringLiteral("ProductID"), a));
    EXPECT_DOUBLE_EQ(out.AdoGetData.asFloat(QStringLiteral("SQty")), 83);
}

// Runs one set of lines through the picker's settings, exclusions and filters. Line b stands at 50
// - 60 = -10, so it shows up only when negative lines are asked for.
TEST_F(OpenQtyTest, PickerConditions)
{
    threeLines();
    insertUse(QStringLiteral("Sale_Detail"), b, 60);   // over-delivered by 10
    // A closing row without a ProductID must close nothing. In SQL a NOT IN over a list that holds
    // a NULL is never true, so such a row could empty the whole picker; the cases below still
    // expect lines a and c.
    conn().exec(QStringLiteral("INSERT INTO OrderClose (ProductID, CustomerNO, isSale, isMake) VALUES (NULL, 1, 1, 1)"));
    // params changes the shared settings, filters fills in the picker, and want gets the three
    // ProductIDs and returns the expected keys in ascending order. An empty function means that
    // step is left out.
    struct Case {
        const char* what;
        std::function<void(core::TDM&)> params;
        std::function<void(sales::TfrmGetOrder&)> filters;
        QString exclude;
        std::function<QList<int>(int, int, int)> want;
    };
    // In "exclusions" only the whole numbers in the list count: line a goes, the stray text
    // excludes nothing, and c is still read from Order_Item. In "literal percent" the sign is
    // looked for as a plain character, which no model number here contains; as a wildcard it would
    // list a and c.
    const Case cases[] = {
        { "open lines only", {}, {}, {}, [](int a, int, int c) { return QList<int>{ a, c }; } },
        { "over-delivered too", [](core::TDM& d) { d.sys.isShowForNegative = true; }, {}, {},
          [](int a, int b, int c) { return QList<int>{ a, b, c }; } },
        { "audited orders", [](core::TDM& d) { d.sys.isMustCheck = true; }, {}, {},
          [](int, int, int c) { return QList<int>{ c }; } },
        { "exclusions", {}, {}, QStringLiteral("0,%1,x); DROP TABLE Order_Item;--"),
          [](int, int, int c) { return QList<int>{ c }; } },
        { "customer by search code", {},
          [](sales::TfrmGetOrder& p) { p.setFilterText(QLatin1String(sales::TfrmGetOrder::CustomerFilter), QStringLiteral("bfmy")); },
          {}, [](int, int, int c) { return QList<int>{ c }; } },
        { "literal percent", {},
          [](sales::TfrmGetOrder& p) { p.setFilterText(QLatin1String(sales::TfrmGetOrder::ProductNOFilter), QStringLiteral("%")); },
          {}, [](int, int, int) { return QList<int>{}; } },
        { "dates outside", {},
          [](sales::TfrmGetOrder& p) { p.setFilterText(QLatin1String(sales::TfrmGetOrder::DateFrom), QStringLiteral("2024-03-06")); },
          {}, [](int, int, int) { return QList<int>{}; } },
        { "date box off", {},
          [](sales::TfrmGetOrder& p) {
              // The same start date as in the case before, which hid both lines. With the date box
              // at 0 the date is ignored and a and c come back.
              p.setFilterText(QLatin1String(sales::TfrmGetOrder::DateFrom), QStringLiteral("2024-03-06"));
              p.setFilterText(QLatin1String(sales::TfrmGetOrder::DateBox), QStringLiteral("0"));
          },
          {}, [](int a, int, int c) { return QList<int>{ a, c }; } },
    };
    for (const Case& k : cases) {
        // The settings live in the data module that all cases share, so they go back to their
        // defaults before each case; otherwise "over-delivered too" would leave line b visible in
        // the cases after it.
        dm().sys.isShowForNegative = false;
        dm().sys.isMustCheck = false;
        if (k.params)
            k.params(dm());
        QString exclude = k.exclude;
        // arg() is called only where there is a placeholder, because Qt warns when an argument has
        // no place to go.
        if (exclude.contains(QLatin1String("%1")))
            exclude = exclude.arg(a);
        const auto rows = pick(k.filters, exclude);
        EXPECT_EQ(rows.keys(), k.want(a, b, c)) << k.what;
        if (QLatin1String(k.what) == QLatin1String("over-delivered too"))
            EXPECT_DOUBLE_EQ(rows.value(b).value(QStringLiteral("SQty")).toDouble(), -10);
    }
    // A line closed for delivery is never listed; one closed for production only still is.
    conn().exec(QStringLiteral("INSERT INTO OrderClose (ProductID, CustomerNO, isSale, isMake) VALUES (:a, 1, 1, 0), (:c, 2, 0, 1)"),
                { { QStringLiteral("a"), a }, { QStringLiteral("c"), c } });
    dm().sys.isShowForNegative = false;
    dm().sys.isMustCheck = false;
    // Line a is closed for delivery and b is over-delivered, so c alone is left, although a
    // closing row names it too: that row has isSale 0.
    EXPECT_EQ(pick().keys(), (QList<int>{ c }));
}

// ---- registers --------------------------------------------------------------------------------

class RegisterTest : public OpenQtyTest {
protected:
    // 新增 through the delivery picker ticking the lines of ids.
    void addFromPicker(sales::TfrmOrderRegister& reg, const QList<int>& ids)
    {
        // Queued before the tool runs, because the dialog opens inside bbAdd. ids is captured by
        // value, so the stored script does not depend on the caller's list.
        prompter.expectDialog(QStringLiteral("GetBase1"), [ids](core::DialogForm& form) {
            // Cast to the common picker base, so the helper serves whichever picker the register
            // opens. A form of another type would throw here.
            auto& p = dynamic_cast<framework::TfrmGetBase1&>(form);
            p.find();
            // An id the picker does not list is passed over silently, which is why callers check
            // the register's record count afterwards.
            for (p.AdoGetData.first(); !p.AdoGetData.eof(); p.AdoGetData.next())
                if (ids.contains(p.AdoGetData.asInt(QStringLiteral("ProductID"))))
                    p.DBGridEh1DblClick();
            return true;
        });
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(reg.runTool(QStringLiteral("bbAdd")));
    }
};

// Takes one cancellation through its life: picked at the open figures, saved, then refused when
// its sizes disagree with the quantity and when it is audited at zero.
TEST_F(RegisterTest, CancellationTakesTheOpenQuantityAndLeavesNothingOpen)
{
    dm().sys.OrderRepealKind = 1;
    threeLines();
    insertUse(QStringLiteral("Sale_Detail"), a, 25, { { QStringLiteral("Size38"), 5 }, { QStringLiteral("Size39"), 20 } });
    sales::TfrmOrderRepeal reg(dm());
    reg.open();
    addFromPicker(reg, { a });
    ASSERT_EQ(reg.AdoItem.recordCount(), 1);
    // The new row is offered what is open: 100 - 25 = 75, split into 60 - 5 = 55 and 40 - 20 = 20.
    // The two sizes add up to 75, so the row can be saved as it is.
    EXPECT_DOUBLE_EQ(reg.AdoItem.asFloat(QStringLiteral("Qty")), 75);
    EXPECT_DOUBLE_EQ(reg.AdoItem.asFloat(QStringLiteral("Size38")), 55);
    EXPECT_DOUBLE_EQ(reg.AdoItem.asFloat(QStringLiteral("Size39")), 20);
    EXPECT_EQ(reg.AdoItem.asString(QStringLiteral("Order_BillNO")), QStringLiteral("D240305-001"));
    EXPECT_EQ(reg.AdoItem.asString(QStringLiteral("Creator")), dm().CurrentUserName);
    EXPECT_TRUE(reg.AdoItem.field(QStringLiteral("Customer")).readOnly);
    ASSERT_TRUE(reg.runTool(QStringLiteral("bbSave")));
    // 100 - 25 - 75 = 0, so the saved cancellation takes the line out of the picker.
    EXPECT_FALSE(pick().contains(a));

    // Sizes that no longer add up to the quantity are refused.
    reg.AdoItem.edit();
    // Only the quantity changes; the sizes still add up to 55 + 20 = 75 against 50. The refusal
    // comes at post(), as a message followed by db::Abort, before a save is tried.
    reg.AdoItem.setValue(QStringLiteral("Qty"), 50.0);
    prompter.expectMessage(QStringLiteral("[撤消数]与各尺码的数量之和不相等，请修正！"));
    EXPECT_THROW(reg.AdoItem.post(), db::Abort);
    // The row is still being edited after the failed post. Its edit is dropped first, then the
    // window's.
    reg.AdoItem.cancel();
    reg.runTool(QStringLiteral("bbCancel"));
    // An audit of a row whose quantity is 0 is refused.
    conn().exec(QStringLiteral("UPDATE OrderRepeal SET Qty = 0"));
    // The zero was written by SQL behind the window's back, so the list has to be read again
    // before the audit.
    reg.runTool(QStringLiteral("bbRefresh"));
    // The order of the two messages matters: the audit question is answered with Ok first, and
    // only then is the zero quantity refused.
    prompter.expectMessage(QStringLiteral("数据审核后不能再修改"), core::Ok);
    prompter.expectMessage(QStringLiteral("[撤消数]不能为零，请先输入！"));
    reg.runTool(QStringLiteral("bbCheckup"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM OrderRepeal WHERE State = 1")), 0);
}

// The row is inserted by SQL, so the test needs no picker and no order behind it.
TEST_F(RegisterTest, CancelledQuantityShowsTheQuantityDecimals)
{
    // Set before the window is created and opened, so that the quantity column takes its format
    // from this setting: 12.5 is shown as 12.50.
    dm().sys.QtyPoint = 2;
    // Create_Date comes from the test clock to bring the row into the register's list; a row
    // without a date is not listed.
    conn().exec(QStringLiteral("INSERT INTO OrderRepeal (ProductID, CustomerNO, Customer, ProductNO, Qty, Create_Date)"
                               " VALUES (1, 1, '华南鞋业', 'A100', 12.5, :d)"),
                { { QStringLiteral("d"), db.clock.now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) } });
    sales::TfrmOrderRepeal reg(dm());
    reg.open();
    ASSERT_EQ(reg.AdoItem.recordCount(), 1);
    EXPECT_EQ(reg.AdoItem.field(QStringLiteral("Qty")).displayFormat, core::DecimalFormatMask(2));
    EXPECT_EQ(reg.AdoItem.displayText(0, reg.AdoItem.fieldIndex(QStringLiteral("Qty"))), QStringLiteral("12.50"));
}

// Kind 0 looks its picker up by name in the registry, so the same kind is tried both with and
// without a registered picker.
TEST_F(RegisterTest, CancellationPickerFollowsTheKindSetting)
{
    threeLines();
    // Kind 0: the production picker, made by the area that registers it.
    dm().sys.OrderRepealKind = 0;
    // The registry is not tied to this fixture: what is registered here stays until
    // UnregisterPicker takes it out.
    framework::RegisterPicker(QStringLiteral("TfrmGetOrder1"), [](core::TDM& dm) {
        return std::make_unique<sales::TfrmGetOrder>(dm);
    });
    sales::TfrmOrderRepeal reg(dm());
    reg.open();
    addFromPicker(reg, { b });
    EXPECT_EQ(reg.AdoItem.recordCount(), 1);
    // Drops the unsaved row. With it still there, the next 新增 would ask whether to save before
    // anything else.
    reg.runTool(QStringLiteral("bbCancel"));
    // Removing the picker sets up the kind 0 case of the loop below and keeps the entry from
    // reaching other tests.
    framework::UnregisterPicker(QStringLiteral("TfrmGetOrder1"));
    // Without it, and with any other kind, 新增 adds nothing.
    for (int kind : { 0, 5 }) {
        // No dialog is queued for either kind. The tool still reports success, so the empty list
        // is the sign that nothing was picked.
        dm().sys.OrderRepealKind = kind;
        ASSERT_TRUE(reg.runTool(QStringLiteral("bbAdd")));
        EXPECT_EQ(reg.AdoItem.recordCount(), 0) << kind;
    }
}

// Follows one unsaved row through the answers to the save question: cancel, yes with a save that
// is refused, and yes with a save that goes through.
TEST_F(RegisterTest, AddingWithUnsavedRowsAsksFirst)
{
    dm().sys.OrderRepealKind = 1;
    threeLines();
    sales::TfrmOrderRepeal reg(dm());
    reg.open();
    addFromPicker(reg, { b });
    // 取消 adds nothing and keeps the rows.
    prompter.expectMessage(QStringLiteral("是否保存对窗口 [订单撤消登记] 的更改？"), core::Cancel);
    // The tool returns true even though the user backed out; that nothing was added shows only in
    // the unchanged record count.
    ASSERT_TRUE(reg.runTool(QStringLiteral("bbAdd")));
    EXPECT_EQ(reg.AdoItem.recordCount(), 1);
    // 是 whose save is refused (more cancelled than is open) keeps the rows
    // and opens no picker.
    const double open = reg.AdoItem.asFloat(QStringLiteral("Qty"));
    reg.AdoItem.edit();
    // Line b has 50 open and no sizes, so 1050 passes the size check at post() and is stopped only
    // by the save.
    reg.AdoItem.setValue(QStringLiteral("Qty"), open + 1000);
    reg.AdoItem.post();
    // The question comes first and the refusal by the save second. No picker dialog is queued,
    // since a failed save has to end the 新增.
    prompter.expectMessage(QStringLiteral("是否保存对窗口"), core::Yes);
    prompter.expectMessage(QString());
    ASSERT_TRUE(reg.runTool(QStringLiteral("bbAdd")));
    EXPECT_EQ(prompter.pending(), 0);
    EXPECT_EQ(reg.AdoItem.recordCount(), 1);
    EXPECT_TRUE(reg.AdoItem.hasPendingUpdates());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM OrderRepeal")), 0);
    reg.AdoItem.edit();
    // Back to the open quantity, so that the save in the last step can succeed.
    reg.AdoItem.setValue(QStringLiteral("Qty"), open);
    reg.AdoItem.post();
    // 是 saves them first, then picks.
    prompter.expectMessage(QStringLiteral("是否保存对窗口"), core::Yes);
    // The question was queued just before, and addFromPicker queues its dialog behind it, which is
    // the order in which the window raises them.
    addFromPicker(reg, { a });
    // Only b has been stored by the save; a was picked afterwards and is still pending, which
    // makes two rows in the window and one in the table.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM OrderRepeal")), 1);
    EXPECT_EQ(reg.AdoItem.recordCount(), 2);
}

// The two flags of a closing row work separately: isSale hides the line from delivery, isMake from
// production.
TEST_F(RegisterTest, ClosingForDeliveryOnlyHidesFromDeliveryPickers)
{
    threeLines();
    sales::TfrmOrderClose reg(dm());
    reg.open();
    addFromPicker(reg, { a });
    ASSERT_EQ(reg.AdoItem.recordCount(), 1);
    EXPECT_EQ(reg.AdoItem.asInt(QStringLiteral("isSale")), 1);
    EXPECT_EQ(reg.AdoItem.asInt(QStringLiteral("isMake")), 1);
    reg.AdoItem.edit();
    // New rows start with both flags at 1. Clearing isMake leaves the line closed for delivery
    // only.
    reg.AdoItem.setValue(QStringLiteral("isMake"), 0);
    reg.AdoItem.post();
    ASSERT_TRUE(reg.runTool(QStringLiteral("bbSave")));
    EXPECT_FALSE(pick().contains(a));
    // NotClosedFor supplies a condition to put after WHERE. All three lines still pass it, line a
    // included, because its isMake is 0.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Order_Item a WHERE ") + sales::NotClosedFor(sales::ClosedFor::Production)), 3);

    // The customer filter matches name or search code.
    framework::setFilterValue(reg.filters, QLatin1String(sales::TfrmOrderRegister::CustomerFilter), QStringLiteral("hnxy"));
    // The row belongs to 华南鞋业 and is found here by the letters of its search code; the text 12
    // further down fits neither name nor code.
    reg.runTool(QStringLiteral("bbFind"));
    EXPECT_EQ(reg.AdoItem.recordCount(), 1);
    framework::setFilterValue(reg.filters, QLatin1String(sales::TfrmOrderRegister::CustomerFilter), QStringLiteral("12"));
    reg.runTool(QStringLiteral("bbFind"));
    EXPECT_EQ(reg.AdoItem.recordCount(), 0);
}

// Both registers keep the order lines they name, and the order keeps the
// rows that name its lines. B ticks a line of the open order L1 and has not
// saved; A deletes L1: B's save is refused naming the order, writes nothing
// and keeps the row. Once a row is saved, A's delete of the order - its
// question open while B saves the row on another workstation - is refused
// in the order's words naming the register, and so is a 删行 of the line.
TEST_F(RegisterTest, ARegisterRowKeepsItsOrderLineAndTheOrderKeepsTheRow)
{
    // Lets the cancellation register use the delivery picker, so addFromPicker works the same for
    // both registers.
    dm().sys.OrderRepealKind = 1;
    // One entry for each register; make hides which window class it is, so both go through the
    // same steps.
    struct Case {
        const char* table;
        const char* caption;
        std::function<std::unique_ptr<sales::TfrmOrderRegister>(core::TDM&)> make;
    } cases[] = {
        { "OrderRepeal", "订单撤消登记", [](core::TDM& d) { return std::make_unique<sales::TfrmOrderRepeal>(d); } },
        { "OrderClose", "订单关闭登记", [](core::TDM& d) { return std::make_unique<sales::TfrmOrderClose>(d); } },
    };
    // Called twice in each case, because the first half deletes the order. The new lines may have
    // other ProductIDs, so the result is taken again each time.
    const auto orderL1 = [this] {
        return insertOrder(QStringLiteral("L1"), QStringLiteral("D240305-001"), 1, { { "A100", 100, 5 }, { "B200", 50, 7 } });
    };
    // An empty refusal means the delete is expected to go through. Otherwise the refusal is queued
    // behind the question, since it may only come after the question was answered with yes.
    const auto deleteL1 = [](core::TDM& d, testsupport::ScriptedPrompter& p, const QString& refusal) {
        sales::TfrmOrder order(d);
        order.open();
        ASSERT_TRUE(order.AdoMaster.locate(QStringLiteral("ListNO"), QStringLiteral("L1")));
        p.expectMessage(QStringLiteral("真的要删除"), core::Yes);
        if (!refusal.isEmpty())
            p.expectMessage(refusal);
        order.runTool(QStringLiteral("bbAlldel"));
        EXPECT_EQ(p.pending(), 0);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        // Both cases share one database and the same order number, so each starts from empty order
        // and register tables.
        for (const char* t : { "Order_Master", "Order_Item", "OrderRepeal", "OrderClose" })
            conn().exec(QStringLiteral("DELETE FROM ") + QLatin1String(t));
        const QString rows = QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(c.table);

        QList<int> lines = orderL1();
        std::unique_ptr<sales::TfrmOrderRegister> reg = c.make(dm());
        reg->open();
        addFromPicker(*reg, { lines[0] });
        ASSERT_EQ(reg->AdoItem.recordCount(), 1);
        {
            // The inner block closes the other workstation before the save is tried, so the delete
            // is finished and stored by then.
            testsupport::Workstation a(db, 1);
            testsupport::ScriptedPrompter other;
            a.dm.prompter = &other;
            deleteL1(a.dm, other, {});
        }
        // Confirms that the delete went through; without that, a refused save below would prove
        // nothing.
        ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Order_Item")), 0);
        prompter.expectMessage(QStringLiteral("订单“D240305-001”的明细已被删除，请重新选取订单明细！"));
        reg->runTool(QStringLiteral("bbSave"));
        EXPECT_EQ(prompter.pending(), 0);
        // A refused save has two sides: nothing is in the table, and the row is still in the
        // window with its ProductID, so the user can pick again.
        EXPECT_EQ(count(rows), 0);
        ASSERT_EQ(reg->AdoItem.recordCount(), 1);
        EXPECT_EQ(reg->AdoItem.asInt(QStringLiteral("ProductID")), lines[0]);
        reg->runTool(QStringLiteral("bbCancel"));
        reg.reset();

        // The row saved while A's question waits: the delete is refused.
        lines = orderL1();
        // The wrapper runs this function while the delete question is being shown. The register
        // row is thus stored after the user asked for the delete but before the answer counts, and
        // a check made only before the question would find no row.
        testsupport::WhileAsked asking(prompter, QStringLiteral("真的要删除"), [&] {
            testsupport::Workstation b(db, 1);
            testsupport::ScriptedPrompter other;
            b.dm.prompter = &other;
            std::unique_ptr<sales::TfrmOrderRegister> theirs = c.make(b.dm);
            theirs->open();
            // Scripted by hand, because addFromPicker queues on the fixture's prompter, while this
            // window asks the other workstation's.
            other.expectDialog(QStringLiteral("GetBase1"), [&lines](core::DialogForm& form) {
                auto& p = dynamic_cast<framework::TfrmGetBase1&>(form);
                p.find();
                for (p.AdoGetData.first(); !p.AdoGetData.eof(); p.AdoGetData.next())
                    if (p.AdoGetData.asInt(QStringLiteral("ProductID")) == lines[0])
                        p.DBGridEh1DblClick();
                return true;
            });
            ASSERT_TRUE(theirs->runTool(QStringLiteral("bbAdd")));
            theirs->runTool(QStringLiteral("bbSave"));
            EXPECT_EQ(other.pending(), 0);
        });
        // deleteL1 still queues on prompter, while the data module now asks through the wrapper.
        // The plain prompter is put back before the wrapper goes out of scope, so no pointer to it
        // is left behind.
        dm().prompter = &asking;
        const QString refusal = QStringLiteral("订单明细记录在%1中已经使用，不能进行删除！").arg(QString::fromUtf8(c.caption));
        deleteL1(dm(), prompter, refusal);
        dm().prompter = &prompter;
        // Shows that the row really was saved during the question; without it, a refusal could
        // have another cause.
        EXPECT_TRUE(asking.acted());
        EXPECT_EQ(count(rows), 1);
        // The refused delete has to leave the whole order, so both lines are counted, not just the
        // registered one.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Order_Item WHERE ListNO = 'L1'")), 2);

        // 删行 of the registered line and 保存: refused, the line stays.
        sales::TfrmOrder order(dm());
        order.open();
        ASSERT_TRUE(order.AdoMaster.locate(QStringLiteral("ListNO"), QStringLiteral("L1")));
        ASSERT_TRUE(order.AdoItem.locate(QStringLiteral("ProductID"), lines[0]));
        // 删行 takes the line out of the window only; the register is weighed when the order is
        // saved, and that is where the refusal is expected.
        order.runTool(QStringLiteral("bbDel"));
        prompter.expectMessage(refusal);
        order.runTool(QStringLiteral("bbSave"));
        EXPECT_EQ(prompter.pending(), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Order_Item WHERE ProductID = :p"), { { QStringLiteral("p"), lines[0] } }), 1);
        order.runTool(QStringLiteral("bbCancel"));
    }
}

// A lowers order line a (100 = 60/40) and has not saved; B, on its own
// workstation, cancels 30 = 30/0 of it in 订单撤消登记. A's save is refused
// when the line's quantity or a size would be below what was cancelled,
// keeping A's edits and the stored line; a figure down to what was
// cancelled saves.
TEST_F(RegisterTest, AnOrderLineIsNotLoweredBelowWhatWasCancelledMeanwhile)
{
    dm().sys.OrderRepealKind = 1;
    const QString refusal = QStringLiteral("在订单撤消登记中已经使用，不能再更改此条销售记录！\n"
                                           "数量只能改小到不少于已撤消的数量（各尺码也一样），请修改后再保存。");
    // Against the cancelled 30 = 30/0: 20 is below 30 in quantity; 100 = 20/80 is enough in
    // quantity but its Size38 of 20 is below 30; 40 = 30/10 meets both limits, Size38 exactly, and
    // is saved.
    struct Case {
        const char* name;
        double qty, size38, size39;
        bool refused;
    } cases[] = {
        { "数量少于撤消数", 20, 10, 10, true },
        { "尺码少于撤消数", 100, 20, 80, true },
        { "改到撤消数为止", 40, 30, 10, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* t : { "Order_Master", "Order_Item", "OrderRepeal" })
            conn().exec(QStringLiteral("DELETE FROM ") + QLatin1String(t));
        threeLines();
        sales::TfrmOrder order(dm());
        order.open();
        ASSERT_TRUE(order.AdoMaster.locate(QStringLiteral("ListNO"), QStringLiteral("L1")));
        ASSERT_TRUE(order.runTool(QStringLiteral("bbEdit")));
        ASSERT_TRUE(order.AdoItem.locate(QStringLiteral("ProductID"), a));
        order.AdoItem.edit();
        order.AdoItem.setValue(QStringLiteral("Size38"), c.size38);
        order.AdoItem.setValue(QStringLiteral("Size39"), c.size39);
        order.AdoItem.setValue(QStringLiteral("Qty"), c.qty);
        // post() keeps the figures in the window only. The table still says 100 = 60/40, so the
        // other workstation may cancel 30 of it.
        order.AdoItem.post();
        {
            testsupport::Workstation b(db, 1);
            testsupport::ScriptedPrompter other;
            b.dm.prompter = &other;
            sales::TfrmOrderRepeal reg(b.dm);
            reg.open();
            other.expectDialog(QStringLiteral("GetBase1"), [this](core::DialogForm& form) {
                auto& p = dynamic_cast<framework::TfrmGetBase1&>(form);
                p.find();
                for (p.AdoGetData.first(); !p.AdoGetData.eof(); p.AdoGetData.next())
                    if (p.AdoGetData.asInt(QStringLiteral("ProductID")) == a)
                        p.DBGridEh1DblClick();
                return true;
            });
            ASSERT_TRUE(reg.runTool(QStringLiteral("bbAdd")));
            ASSERT_EQ(reg.AdoItem.recordCount(), 1);
            reg.AdoItem.edit();
            // The picker offered the full 100 = 60/40. All three figures are overtyped before
            // post(), which checks that the sizes add up to the quantity.
            reg.AdoItem.setValue(QStringLiteral("Size38"), 30.0);
            reg.AdoItem.setValue(QStringLiteral("Size39"), 0.0);
            reg.AdoItem.setValue(QStringLiteral("Qty"), 30.0);
            reg.AdoItem.post();
            ASSERT_TRUE(reg.runTool(QStringLiteral("bbSave")));
            EXPECT_EQ(other.pending(), 0);
        }
        // Makes sure the cancellation is stored before the order is saved; the refusal depends on
        // it.
        ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM OrderRepeal WHERE ProductID = :p AND Qty = 30"), { { QStringLiteral("p"), a } }), 1);

        if (c.refused)
            prompter.expectMessage(refusal);
        order.runTool(QStringLiteral("bbSave"));
        EXPECT_EQ(prompter.pending(), 0);
        // The window leaves edit mode only after a successful save, so editing() has to equal
        // refused.
        EXPECT_EQ(order.editing(), c.refused);
        const QVariantMap stored = storedRow(QStringLiteral("Order_Item"), QStringLiteral("ProductID"), a);
        EXPECT_DOUBLE_EQ(stored.value(QStringLiteral("Qty")).toDouble(), c.refused ? 100 : c.qty);
        EXPECT_DOUBLE_EQ(stored.value(QStringLiteral("Size38")).toDouble(), c.refused ? 60 : c.size38);
        ASSERT_TRUE(order.AdoItem.locate(QStringLiteral("ProductID"), a));
        // Holds in either outcome: a refused save keeps what was typed, and a successful one shows
        // what was stored.
        EXPECT_DOUBLE_EQ(order.AdoItem.asFloat(QStringLiteral("Qty")), c.qty);
        if (c.refused)
            order.runTool(QStringLiteral("bbCancel"));
    }
}

// Order line a (100 = 60/40) is lowered while, meanwhile, 50 = 30/20 of it is
// delivered (or produced) and 40 = 20/20 cancelled: each alone fits every
// lowering below, their sum is what the line must keep, quantity and each
// size. The open figures to deliver and to produce both take the cancelled
// rows off, so production is weighed with them under either kind. (With
// 必须审核 on, where a used line may be changed at all.)
TEST_F(RegisterTest, AnOrderLineIsNotLoweredBelowWhatWasUsedAndCancelledTogether)
{
    // The delivered or produced quantity is put on a line of an unaudited order, and changing such
    // a line is possible only with this setting.
    dm().sys.isMustCheck = true;
    const auto refusal = [](const char* used) {
        return QStringLiteral("在订单撤消登记中已经使用，不能再更改此条销售记录！\n"
                              "数量只能改小到不少于%1与已撤消的数量之和（各尺码也一样），请修改后再保存。")
            .arg(QString::fromUtf8(used));
    };
    // The line must keep 50 + 40 = 90, by size 30 + 20 = 50 and 20 + 20 = 40. 90 = 51/39 has
    // enough in quantity but is one short in Size39, so it is refused; 90 = 50/40 is the lowest
    // that is saved. 89 is refused although it covers the 50 and the 40 taken singly.
    struct Case {
        const char* name;
        int kind;
        const char* use;
        double qty, size38, size39;
        QString refusal;   // empty: saved
    } cases[] = {
        { "数量少于已发与已撤之和", 1, "Sale_Detail", 89, 50, 39, refusal("已发货") },
        { "尺码少于已发与已撤之和", 1, "Sale_Detail", 90, 51, 39, refusal("已发货") },
        { "改到已发与已撤之和为止", 1, "Sale_Detail", 90, 50, 40, {} },
        { "少于已投产与已撤之和", 0, "Make_Detail", 89, 49, 40, refusal("已投产") },
        { "按发货撤消也不少于已投产与已撤之和", 1, "Make_Detail", 89, 49, 40, refusal("已投产") },
        { "改到已投产与已撤之和为止", 0, "Make_Detail", 90, 50, 40, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dm().sys.OrderRepealKind = c.kind;
        for (const char* t : { "Order_Master", "Order_Item", "OrderRepeal", "Sale_Detail", "Make_Detail" })
            conn().exec(QStringLiteral("DELETE FROM ") + QLatin1String(t));
        threeLines();
        sales::TfrmOrder order(dm());
        order.open();
        ASSERT_TRUE(order.AdoMaster.locate(QStringLiteral("ListNO"), QStringLiteral("L1")));
        ASSERT_TRUE(order.runTool(QStringLiteral("bbEdit")));
        ASSERT_TRUE(order.AdoItem.locate(QStringLiteral("ProductID"), a));
        order.AdoItem.edit();
        order.AdoItem.setValue(QStringLiteral("Size38"), c.size38);
        order.AdoItem.setValue(QStringLiteral("Size39"), c.size39);
        order.AdoItem.setValue(QStringLiteral("Qty"), c.qty);
        order.AdoItem.post();
        // Both rows are written after the window's edit was posted, so the save has to read them
        // from the tables and cannot rely on what the window loaded.
        insertUse(QLatin1String(c.use), a, 50, { { QStringLiteral("Size38"), 30 }, { QStringLiteral("Size39"), 20 } });
        conn().exec(QStringLiteral("INSERT INTO OrderRepeal (ProductID, CustomerNO, Qty, Size38, Size39) VALUES (:p, 1, 40, 20, 20)"),
                    { { QStringLiteral("p"), a } });

        if (!c.refusal.isEmpty())
            prompter.expectMessage(c.refusal);
        order.runTool(QStringLiteral("bbSave"));
        // For the cases that are saved, no message is queued, and the changed figures below show
        // that the save took place.
        EXPECT_EQ(prompter.pending(), 0);
        const bool refused = !c.refusal.isEmpty();
        EXPECT_EQ(order.editing(), refused);
        const QVariantMap stored = storedRow(QStringLiteral("Order_Item"), QStringLiteral("ProductID"), a);
        EXPECT_DOUBLE_EQ(stored.value(QStringLiteral("Qty")).toDouble(), refused ? 100 : c.qty);
        EXPECT_DOUBLE_EQ(stored.value(QStringLiteral("Size39")).toDouble(), refused ? 40 : c.size39);
        ASSERT_TRUE(order.AdoItem.locate(QStringLiteral("ProductID"), a));
        EXPECT_DOUBLE_EQ(order.AdoItem.asFloat(QStringLiteral("Qty")), c.qty);
        if (refused)
            order.runTool(QStringLiteral("bbCancel"));
    }
}

// B ticks order line a (100 = 60/40) in 订单撤消登记 and types its row; on
// another workstation A meanwhile cancels 50 = 50/0 of the same line, or a
// delivery or a production order takes 30 = 30/0 of it. B's save is refused
// naming the order and model when its row would cancel more than the line
// still has open, quantity or a size, by the figure the kind's picker
// offers; nothing is written and the row stays as typed. Within what is open
// it saves. A row stored before is not held to a line taken from since: an
// edit of its remark saves, and so does a lowering; raising it again is
// weighed like a new row.
TEST_F(RegisterTest, ACancellationTakesNoMoreThanItsLineStillHasOpen)
{
    const QString line = QStringLiteral("订单“D240305-001”的型号“A100”");
    // A's row leaves 100 - 50 = 50 open, by size 60 - 50 = 10 and 40, or 100 - 30 = 70 after a
    // delivery or production. So 40 = 20/20 fits the quantity but not Size38, and 50 = 10/40 uses
    // up exactly what is left. Production does not count under kind 1, so there the full 100 is
    // saved.
    struct Case {
        const char* name;
        int kind;
        const char* meanwhile;   // the table A's row lands in
        double qty, size38, size39;
        QString refusal;
    } cases[] = {
        { "数量超出未发数", 1, "OrderRepeal", 100, 60, 40, line + QStringLiteral("只有50未发货，撤消数不能超出此数量，请修正！") },
        { "尺码超出未发数", 1, "OrderRepeal", 40, 20, 20,
          line + QStringLiteral("尺码[38]超出了订单未发货的数量：该尺码还有10双未发货，请修正！") },
        { "发货之后", 1, "Sale_Detail", 100, 60, 40, line + QStringLiteral("只有70未发货，撤消数不能超出此数量，请修正！") },
        { "投产之后", 0, "Make_Detail", 100, 60, 40, line + QStringLiteral("只有70未投产，撤消数不能超出此数量，请修正！") },
        { "生产不算未发数", 1, "Make_Detail", 100, 60, 40, {} },
        { "未发数之内", 1, "OrderRepeal", 50, 10, 40, {} },
    };
    // The kind-0 picker is the production area's; any picker of the line will do here.
    framework::RegisterPicker(QStringLiteral("TfrmGetOrder1"), [](core::TDM& dm) { return std::make_unique<sales::TfrmGetOrder>(dm); });
    // Counts by creator, because in two cases A's row is in the same table under another name and
    // must not be taken for B's.
    const QString mine = QStringLiteral("SELECT COUNT(*) FROM OrderRepeal WHERE Creator = :u");
    const db::Params me = { { QStringLiteral("u"), dm().CurrentUserName } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* t : { "Order_Master", "Order_Item", "OrderRepeal", "Sale_Detail", "Make_Detail" })
            conn().exec(QStringLiteral("DELETE FROM ") + QLatin1String(t));
        dm().sys.OrderRepealKind = c.kind;
        threeLines();
        sales::TfrmOrderRepeal reg(dm());
        reg.open();
        // Picked while the whole line is open; A's row comes afterwards, so the figures on the
        // screen are out of date when B saves.
        addFromPicker(reg, { a });
        ASSERT_EQ(reg.AdoItem.recordCount(), 1);
        reg.AdoItem.edit();
        reg.AdoItem.setValue(QStringLiteral("Size38"), c.size38);
        reg.AdoItem.setValue(QStringLiteral("Size39"), c.size39);
        reg.AdoItem.setValue(QStringLiteral("Qty"), c.qty);
        reg.AdoItem.post();
        {
            // Written without a date, A's row stays out of B's list: B's
            // save counts it from what is stored.
            testsupport::Workstation other(db, 1);
            const QString table = QLatin1String(c.meanwhile);
            // The figure goes into both Qty and Size38 and Size39 is left out, which gives 50/0 or
            // 30/0.
            const double taken = table == QLatin1String("OrderRepeal") ? 50 : 30;
            // The cancellation table needs a customer and a creator, the detail tables a list
            // number and a line number, so columns and values are chosen in matching pairs.
            const QString extra = table == QLatin1String("OrderRepeal") ? QStringLiteral(", CustomerNO, Creator") : QStringLiteral(", ListNO, DetailNO1");
            const QString values = table == QLatin1String("OrderRepeal") ? QStringLiteral(", 1, '乙'") : QStringLiteral(", 'X1', 1");
            other.dm.conn().exec(QStringLiteral("INSERT INTO %1 (ProductID, Qty, Size38%2) VALUES (:p, :q, :q%3)").arg(table, extra, values),
                                 { { QStringLiteral("p"), a }, { QStringLiteral("q"), taken } });
        }
        if (!c.refusal.isEmpty())
            prompter.expectMessage(c.refusal);
        reg.runTool(QStringLiteral("bbSave"));
        EXPECT_EQ(prompter.pending(), 0);
        EXPECT_EQ(count(mine, me), c.refusal.isEmpty() ? 1 : 0);
        if (!c.refusal.isEmpty()) {
            // Unlike the order window, the register is judged by its pending updates: a refused
            // row is still waiting to be written, with the figures as typed.
            EXPECT_TRUE(reg.AdoItem.hasPendingUpdates());
            EXPECT_DOUBLE_EQ(reg.AdoItem.asFloat(QStringLiteral("Qty")), c.qty);
            EXPECT_DOUBLE_EQ(reg.AdoItem.asFloat(QStringLiteral("Size38")), c.size38);
            reg.runTool(QStringLiteral("bbCancel"));
        }
    }
    framework::UnregisterPicker(QStringLiteral("TfrmGetOrder1"));

    // The last case stored B's 50 = 10/40 beside A's 50 = 50/0; a delivery
    // of 20 since leaves the line over-taken.
    insertUse(QStringLiteral("Sale_Detail"), a, 20, { { QStringLiteral("Size39"), 20 } });
    // A new window reads the stored rows. The line now stands at 100 - 50 - 50 - 20 = -20, so a
    // plain check against the open quantity would refuse each save of B's row.
    sales::TfrmOrderRepeal reg(dm());
    reg.open();
    // Finds B's row again before each change and posts it to the window only; the save is a
    // separate step that the caller checks.
    const auto change = [&](const QList<QPair<const char*, QVariant>>& values) {
        ASSERT_TRUE(reg.AdoItem.locate(QStringLiteral("Creator"), dm().CurrentUserName));
        reg.AdoItem.edit();
        for (const auto& [field, v] : values)
            reg.AdoItem.setValue(QLatin1String(field), v);
        reg.AdoItem.post();
    };
    // The quantities stay as stored, so the save is not weighed against the over-taken line.
    change({ { "Memo1", QStringLiteral("客户改单") } });
    ASSERT_TRUE(reg.runTool(QStringLiteral("bbSave")));
    EXPECT_FALSE(reg.AdoItem.hasPendingUpdates());
    // Lowering from 50 to 40 is allowed although only 30 is open without B's row. Size38 goes down
    // by the same 10, to keep the sizes equal to the quantity.
    change({ { "Size38", 0.0 }, { "Qty", 40.0 } });
    ASSERT_TRUE(reg.runTool(QStringLiteral("bbSave")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM OrderRepeal WHERE Qty = 40 AND Memo1 = '客户改单'")), 1);
    change({ { "Size38", 10.0 }, { "Qty", 50.0 } });
    // B's own row is left out of the sum when it is raised: 100 - 50 - 20 = 30 open, against the
    // 50 typed.
    prompter.expectMessage(line + QStringLiteral("只有30未发货，撤消数不能超出此数量，请修正！"));
    reg.runTool(QStringLiteral("bbSave"));
    EXPECT_EQ(prompter.pending(), 0);
    // The refused raise must leave the stored row at 40 with its remark.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM OrderRepeal WHERE Qty = 40 AND Memo1 = '客户改单'")), 1);
}

// ---- queries ----------------------------------------------------------------------------------

TEST_F(OpenQtyTest, LineQueryOpensEmptyThenFilters)
{
    threeLines();
    // Dated more than a month before the other orders, to fall outside the days the query covers;
    // it would otherwise be a fourth row.
    insertOrder(QStringLiteral("L3"), QStringLiteral("D240201-001"), 1, { { "A100", 1, 1 } }, 0,
                QDateTime(QDate(2024, 2, 1), QTime(9, 0)));
    sales::TfrmOrderItem q(dm());
    q.open();
    // The first run asks for the columns only. Until the query base takes the
    // clause (it empties it when it does), the run returns rows.
    if (dm().form.TopClause.isEmpty())
        EXPECT_EQ(q.AdoItem.recordCount(), 0);
    ASSERT_TRUE(q.runTool(QStringLiteral("bbFind")));
    EXPECT_EQ(q.AdoItem.recordCount(), 3);   // the last ReportDays days, audited or not
    struct Case {
        const char* box;
        const char* text;
        int rows;
    };
    // The remark filter finds a and b, since both belong to the order marked 加急. A type must match
    // in full, so 男 alone finds nothing. The underscore is taken as a plain character that no
    // order number here contains; as an SQL wildcard it would match them all.
    const Case cases[] = {
        { sales::TfrmOrderQuery::MemoFilter, "急", 2 },   // the line's remark or its order's
        { sales::TfrmOrderQuery::StateBox, "已审核", 1 },
        { sales::TfrmOrderQuery::TypeFilter, "男", 0 },   // exact type
        { sales::TfrmOrderQuery::CustomerFilter, "北方", 1 },
        { sales::TfrmOrderQuery::BillNOFilter, "_", 0 },
    };
    for (const Case& c : cases) {
        // The filters are copied and put back after each case, so that the conditions do not add
        // up.
        const QList<framework::FilterControl> saved = q.filters;
        framework::setFilterValue(q.filters, QLatin1String(c.box), QString::fromUtf8(c.text));
        q.runTool(QStringLiteral("bbFind"));
        EXPECT_EQ(q.AdoItem.recordCount(), c.rows) << c.box << " " << c.text;
        q.filters = saved;
    }
    // A double-click opens that order alone.
    QList<core::WindowRequest> opened;
    // Stands in for the main window: it notes the request and reports success, so no second window
    // is opened.
    dm().openWindow = [&opened](const core::WindowRequest& r) {
        opened << r;
        return true;
    };
    // Runs the query again with the restored filters, because the last case left the list empty.
    q.runTool(QStringLiteral("bbFind"));
    ASSERT_TRUE(q.AdoItem.locate(QStringLiteral("BillNO"), QStringLiteral("D240305-002")));
    q.DBGrid1DblClick();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().className, QStringLiteral("TfrmOrder"));
    // The request carries the order's ListNO, not the BillNO the row was found by.
    EXPECT_EQ(opened.first().drillDownKey, QStringLiteral("L2"));
    EXPECT_TRUE(opened.first().newInstance);
}

// The price of a group is money divided by quantity: (10 x 5 + 30 x 7) / 40 = 260 / 40 = 6.5,
// where a plain average of 5 and 7 would give 6.
TEST_F(OpenQtyTest, SummaryWeighsPricesByQuantity)
{
    insertOrder(QStringLiteral("L1"), QStringLiteral("D240305-001"), 1, { { "A100", 10, 5 }, { "A100", 30, 7 } });
    // A group with quantity 0 has nothing to divide by; its price has to come out as 0.
    insertOrder(QStringLiteral("L2"), QStringLiteral("D240305-002"), 2, { { "B200", 0, 0 } });
    sales::TfrmOrderGather q(dm());
    q.open();
    ASSERT_TRUE(q.runTool(QStringLiteral("bbFind")));
    ASSERT_TRUE(q.AdoItem.locate(QStringLiteral("ProductNO"), QStringLiteral("A100")));
    EXPECT_DOUBLE_EQ(q.AdoItem.asFloat(QStringLiteral("Qty")), 40);
    EXPECT_DOUBLE_EQ(q.AdoItem.asFloat(QStringLiteral("Money")), 260);
    EXPECT_NEAR(q.AdoItem.asFloat(QStringLiteral("Price")), 6.5, 1e-6);
    ASSERT_TRUE(q.AdoItem.locate(QStringLiteral("ProductNO"), QStringLiteral("B200")));
    EXPECT_DOUBLE_EQ(q.AdoItem.asFloat(QStringLiteral("Price")), 0);
}

TEST_F(OpenQtyTest, CustomerRestrictionLocksTheFilter)
{
    // Set before the query window is created, which takes its customer filter from here.
    dm().ViewCustomers = QStringLiteral("华南");
    insertOrder(QStringLiteral("L1"), QStringLiteral("D240305-001"), 1, { { "A100", 10, 5 } });
    insertOrder(QStringLiteral("L2"), QStringLiteral("D240305-002"), 2, { { "A100", 10, 5 } });
    sales::TfrmOrderItem q(dm());
    q.open();
    const framework::FilterControl* f = framework::findFilter(q.filters, QLatin1String(sales::TfrmOrderQuery::CustomerFilter));
    EXPECT_EQ(f->text, QStringLiteral("华南"));
    // As a label the filter shows the customer but cannot be typed over, so the restriction holds
    // for each search from this window.
    EXPECT_EQ(f->kind, framework::EditorKind::Label);
    q.runTool(QStringLiteral("bbFind"));
    // Both orders have the same model and quantity, so only the customer can have left the second
    // one out.
    EXPECT_EQ(q.AdoItem.recordCount(), 1);
}

} // namespace

TEST_F(RegisterTest, RegistersKeepTheirKeyColumnsOutOfSight)
{
    // A field counts as hidden when the grid has no column for it or the column is not visible.
    // The index is tested first, because a missing field gives a negative one.
    auto hidden = [](const framework::GridLayout& l, const QString& field) {
        const int i = l.indexOf(field);
        return i < 0 || !l.columns[i].visible;
    };
    sales::TfrmOrderRepeal repeal(dm());
    repeal.open();
    sales::TfrmOrderClose close(dm());
    close.open();
    for (const framework::GridLayout* l : { &repeal.gridLayout, &close.gridLayout })
        for (const QString& field : { QStringLiteral("ID"), QStringLiteral("ProductID") })
            EXPECT_TRUE(hidden(*l, field)) << field.toStdString();
    EXPECT_TRUE(hidden(close.gridLayout, QStringLiteral("CustomerNO")));
    // The counter-check: a column the user has to edit stays visible, so the test cannot pass on a
    // grid that hides everything.
    EXPECT_FALSE(hidden(close.gridLayout, QStringLiteral("isMake")));
}

// The key fields have to stay in the data, since the double-click opens an order by its ListNO,
// but they are of no use to the reader of the grid.
TEST_F(OpenQtyTest, OrderQueriesKeepTheirKeyColumnsOutOfSight)
{
    auto hidden = [](const framework::GridLayout& l, const QString& field) {
        const int i = l.indexOf(field);
        return i < 0 || !l.columns[i].visible;
    };
    threeLines();
    sales::TfrmOrderItem lines(dm());
    lines.open();
    // The search is run first, so the layout is checked as it stands with results in the grid.
    ASSERT_TRUE(lines.runTool(QStringLiteral("bbFind")));
    EXPECT_TRUE(hidden(lines.gridLayout, QStringLiteral("ListNO")));
    EXPECT_TRUE(hidden(lines.gridLayout, QStringLiteral("Complete_Date")));
    EXPECT_FALSE(hidden(lines.gridLayout, QStringLiteral("BillNO")));
    sales::TfrmOrderGather totals(dm());
    totals.open();
    ASSERT_TRUE(totals.runTool(QStringLiteral("bbFind")));
    EXPECT_TRUE(hidden(totals.gridLayout, QStringLiteral("SaleType")));
}
