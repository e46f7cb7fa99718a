// The delivery note driven as a user would: picks through the order pickers,
// the checks of 保存 in their order, the spreading of totals over the open
// order lines with Sale_Detail rebuilt at every save, the numbering per sale
// type, audit, settled lines, and the stock-out note's separate book.

#include "core/Sizes.h"
#include "db/IniFile.h"
#include "framework/printing/DefaultTemplates.h"
#include "framework/printing/FastReportPrint.h"
#include "framework/printing/ReportFunctions.h"
#include "framework/printing/ReportRender.h"
#include "fixtures/PrintCapture.h"
#include "fixtures/SalesDb.h"
#include "fixtures/SourceBooks.h"
#include "framework/GetBase1.h"
#include "sales/Delivery.h"
#include "sales/GetOrder.h"
#include "sales/OrderAllocation.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <limits>
#include <memory>

using testsupport::OrderLineRow;

namespace {

class DeliveryTest : public testsupport::SalesTest {
protected:
    template <class Form = sales::TfrmSale>
    Form& openNote()
    {
        form = std::make_unique<Form>(dm());
        form->open();
        return static_cast<Form&>(*form);
    }

    // A new note through 新建 (the customer as picks bring it).
    void newNote()
    {
        ASSERT_TRUE(form->runTool(QStringLiteral("bbAddList")));
        form->AdoMaster.setValue(QStringLiteral("IsUseSize"), 0);
        // The first note of a series has no number to continue.
        if (form->AdoMaster.asString(QStringLiteral("BillNO")).isEmpty())
            form->AdoMaster.setValue(QStringLiteral("BillNO"), QStringLiteral("F%1").arg(++notes));
    }
    int notes = 0;

    // Plays the picker: queries and ticks the rows whose key is in keys
    // (ProductID for line pickers, ProductNO for the summary picker).
    void expectPick(const QString& keyField, const QVariantList& keys)
    {
        prompter.expectDialog(QStringLiteral("GetBase1"), [keyField, keys](core::DialogForm& f) {
            auto& p = dynamic_cast<framework::TfrmGetBase1&>(f);
            p.setFilterText(QLatin1String(sales::TfrmGetOrder::DateBox), QStringLiteral("0"));   // every order date
            p.find();
            for (p.AdoGetData.first(); !p.AdoGetData.eof(); p.AdoGetData.next())
                if (keys.contains(p.AdoGetData.value(keyField)))
                    p.DBGridEh1DblClick();
            return true;
        });
    }
    void pick(const char* action, const QString& keyField, const QVariantList& keys)
    {
        expectPick(keyField, keys);
        ASSERT_TRUE(form->runTool(QLatin1String(action)));
    }
    void save() { ASSERT_TRUE(form->runTool(QStringLiteral("bbSave"))); }

    // The Sale_Detail rows of a note: ProductID -> Qty.
    QMap<int, double> detail(const QString& listNO, const QString& table = QStringLiteral("Sale_Detail"))
    {
        QMap<int, double> out;
        for (const auto& r : conn().rows(QStringLiteral("SELECT ProductID AS p, Qty AS q FROM %1 WHERE ListNO = :l").arg(table),
                                         { { "l", listNO } }))
            out[r.value("p").toInt()] += r.value("q").toDouble();
        return out;
    }
    QString listNO() { return form->AdoMaster.asString(QStringLiteral("ListNO")); }

    // Order of three lines 100, 40, 50 for customer 1; 10 of line 1 cancelled.
    void threeLines()
    {
        o = insertOrder("L1", "D240305-001", 1, { { "A100", 100, 5 }, { "A100", 40, 5 }, { "A100", 50, 5 } });
        conn().exec("INSERT INTO OrderRepeal (ProductID, Qty) VALUES (:p, 10)", { { "p", o[0] } });
    }

    // Order of two sized lines for customer 1: 40 (38:10 39:20 40:10) and 10 (38:5 39:5).
    void twoSizedLines()
    {
        o = insertOrder("L1", "D240305-001", 1,
                        { { "A100", 40, 5, { { "Size38", 10 }, { "Size39", 20 }, { "Size40", 10 } } },
                          { "A100", 10, 5, { { "Size38", 5 }, { "Size39", 5 } } } });
    }

    // No orders and no notes of either book, for the next case of a table.
    void clearOrdersAndNotes()
    {
        for (const char* table : { "Order_Master", "Order_Item", "Sale_Master", "Sale_Item", "Sale_Detail", "SaleOut_Master",
                                   "SaleOut_Item", "SaleOut_Detail" })
            conn().exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
    }

    std::unique_ptr<sales::TfrmSale> form;
    QList<int> o;
};

TEST_F(DeliveryTest, TotalsSpreadOverWhatOrderLinesStillHaveOpen)
{
    threeLines();
    // One-to-one: 30 of line 2.
    openNote();
    newNote();
    pick("bbGetMX", "ProductID", { o[1] });
    ASSERT_EQ(form->AdoItem.recordCount(), 1);
    EXPECT_EQ(form->AdoItem.asInt("ProductID"), o[1]);
    EXPECT_EQ(form->AdoItem.asString("Order_BillNO"), QStringLiteral("D240305-001"));
    EXPECT_EQ(form->AdoMaster.asString("Customer"), QStringLiteral("华南鞋业"));
    form->AdoItem.edit();
    form->AdoItem.setValue("Qty", 30);
    save();
    const QString n1 = listNO();
    EXPECT_EQ(detail(n1), (QMap<int, double>{ { o[1], 30 } }));

    // A second note picks the total (150 open) before a third is saved.
    auto late = std::make_unique<sales::TfrmSale>(dm());
    late->open();
    ASSERT_TRUE(late->runTool("bbAddList"));
    late->AdoMaster.setValue("IsUseSize", 0);
    late->AdoMaster.setValue("BillNO", "LATE");
    expectPick("ProductNO", { "A100" });
    ASSERT_TRUE(late->runTool("bbGetHZ"));
    ASSERT_EQ(late->AdoItem.recordCount(), 1);
    EXPECT_DOUBLE_EQ(late->AdoItem.asFloat("Qty"), 150);
    EXPECT_EQ(late->AdoItem.asString("WhereSQL"),
              QStringLiteral(" WHERE a.ProductID IN (%1,%2,%3)").arg(o[0]).arg(o[1]).arg(o[2]));

    // The summary line of 160: 90, 10 and the rest (50 + 10) on the newest.
    newNote();
    pick("bbGetHZ", "ProductNO", { "A100" });
    form->AdoItem.edit();
    form->AdoItem.setValue("Qty", 160);
    save();
    EXPECT_EQ(detail(listNO()), (QMap<int, double>{ { o[0], 90 }, { o[1], 10 }, { o[2], 60 } }));

    // Nothing is open any more when the earlier pick is saved: the line
    // would count for no order line, so the save is refused.
    prompter.expectMessage("第1行汇总数据未能分配到订单明细，请重新选取！");
    late->runTool("bbSave");
    EXPECT_TRUE(late->editing());
    EXPECT_TRUE(detail(late->AdoMaster.asString("ListNO")).isEmpty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM Sale_Item WHERE ListNO = :l", { { "l", late->AdoMaster.asString("ListNO") } }), 0);

    // The stock-out book is untouched: its pickers still offer 90, 40, 50.
    sales::TfrmGetOrder_A out(dm());
    out.setFilterText(QLatin1String(sales::TfrmGetOrder::DateBox), QStringLiteral("0"));
    out.find();
    QList<double> open;
    for (out.AdoGetData.first(); !out.AdoGetData.eof(); out.AdoGetData.next())
        open << out.AdoGetData.asFloat("SQty");
    EXPECT_EQ(open, (QList<double>{ 90, 40, 50 }));
}

// A size delivered beyond its order line shows below 0 in the pickers. A
// pick, by line as by total, takes none of it and the other sizes only up to
// the open quantity, and the clerk is told which size was over-taken; the
// line saves as picked and the order line's open sizes still add up.
TEST_F(DeliveryTest, APickOverAnOverTakenSizeTakesOnlyWhatIsOpen)
{
    for (const char* action : { "bbGetMX", "bbGetHZ" }) {
        SCOPED_TRACE(action);
        conn().exec("DELETE FROM Sale_Detail");
        conn().exec("DELETE FROM Order_Item");
        conn().exec("DELETE FROM Order_Master");
        o = insertOrder("L1", "D240305-001", 1, { { "A100", 40, 5, { { "Size38", 10 }, { "Size39", 20 }, { "Size40", 10 } } } });
        insertUse("Sale_Detail", o[0], 20, { { "Size38", 15 }, { "Size39", 5 } }, "S0");
        openNote();
        newNote();
        const bool byLine = QLatin1String(action) == QLatin1String("bbGetMX");
        expectPick(byLine ? QStringLiteral("ProductID") : QStringLiteral("ProductNO"),
                   { byLine ? QVariant(o[0]) : QVariant(QStringLiteral("A100")) });
        prompter.expectMessage(byLine ? QStringLiteral("D240305-001 A100：38码超出5双") : QStringLiteral("\nA100：38码超出5双"));
        ASSERT_TRUE(form->runTool(QLatin1String(action)));
        ASSERT_EQ(form->AdoItem.recordCount(), 1);
        EXPECT_EQ((QList<double>{ form->AdoItem.asFloat("Qty"), form->AdoItem.asFloat("Size38"), form->AdoItem.asFloat("Size39"),
                                  form->AdoItem.asFloat("Size40") }),
                  (QList<double>{ 20, 0, 15, 5 }));
        save();
        ASSERT_FALSE(form->editing());
        expectSizesAddUp(QStringLiteral("Sale_Item"));
        expectSizesAddUp(QStringLiteral("Sale_Detail"));
        EXPECT_EQ(openOf(o[0], QStringLiteral("Sale_Detail")), (QList<double>{ 0, -5, 0, 5 }));
    }
}

// A total over a model whose order lines are partly sized comes as a line of
// the sized lines with their sizes and a line of the others' quantity. Both
// save as picked or lowered: the first is spread size by size over the sized
// lines, the second by quantity over the others, on either book.
TEST_F(DeliveryTest, ATotalOverPartlySizedOrderLinesComesAsOneLineOfEachKind)
{
    for (const bool stockOut : { false, true }) {
        SCOPED_TRACE(stockOut ? "销售出库单" : "发货单");
        const QString item = stockOut ? QStringLiteral("SaleOut_Item") : QStringLiteral("Sale_Item");
        const QString shares = stockOut ? QStringLiteral("SaleOut_Detail") : QStringLiteral("Sale_Detail");
        conn().exec("DELETE FROM Order_Item");
        conn().exec("DELETE FROM Order_Master");
        o = insertOrder("L1", "D240305-001", 1,
                        { { "A100", 40, 5, { { "Size38", 10 }, { "Size39", 20 }, { "Size40", 10 } } },
                          { "A100", 20, 5 },
                          { "A100", 10, 5, { { "Size38", 5 }, { "Size39", 5 } } } },
                        1);
        if (stockOut)
            openNote<sales::TfrmSaleOut>();
        else
            openNote();
        newNote();
        pick("bbGetHZ", "ProductNO", { "A100" });
        ASSERT_EQ(form->AdoItem.recordCount(), 2);
        form->AdoItem.first();
        EXPECT_EQ((QList<double>{ form->AdoItem.asFloat("Qty"), form->AdoItem.asFloat("Size38"), form->AdoItem.asFloat("Size39"),
                                  form->AdoItem.asFloat("Size40") }),
                  (QList<double>{ 50, 15, 25, 10 }));
        EXPECT_EQ(form->AdoItem.asString("WhereSQL"), QStringLiteral(" WHERE a.ProductID IN (%1,%2)").arg(o[0]).arg(o[2]));
        form->AdoItem.next();
        EXPECT_DOUBLE_EQ(form->AdoItem.asFloat("Qty"), 20);
        EXPECT_DOUBLE_EQ(core::SumSizeQty(dm(), form->AdoItem), 0);
        EXPECT_EQ(form->AdoItem.asString("WhereSQL"), QStringLiteral(" WHERE a.ProductID IN (%1)").arg(o[1]));
        // 15 of the 20 pairs without sizes go now.
        form->AdoItem.edit();
        form->AdoItem.setValue("Qty", 15);
        save();
        ASSERT_FALSE(form->editing());
        expectSizesAddUp(item);
        expectSizesAddUp(shares);
        EXPECT_EQ(openOf(o[0], shares), (QList<double>{ 0, 0, 0, 0 }));
        EXPECT_EQ(openOf(o[1], shares), (QList<double>{ 5, 0, 0, 0 }));
        EXPECT_EQ(openOf(o[2], shares), (QList<double>{ 0, 0, 0, 0 }));
        form.reset();
    }
}

// A pick copies the order line's open sizes whether 尺码 shows them or not.
// A line lowered with 尺码 off is refused, 尺码 ticked and the line current,
// until its sizes say which pairs go; a total is spread size by size all the
// same. What is stored adds up, and so does what the order lines have open.
TEST_F(DeliveryTest, HiddenSizesStillAddUpToTheQuantity)
{
    twoSizedLines();
    auto toLine = [this](int productID) {
        for (form->AdoItem.first(); !form->AdoItem.eof(); form->AdoItem.next())
            if (form->AdoItem.asInt("ProductID") == productID)
                return;
        FAIL() << "no line of order line " << productID;
    };
    auto expectStoredRowsAddUp = [this] {
        expectSizesAddUp(QStringLiteral("Sale_Item"));
        expectSizesAddUp(QStringLiteral("Sale_Detail"));
    };
    openNote();
    newNote();
    pick("bbGetMX", "ProductID", { o[0], o[1] });
    ASSERT_EQ(form->AdoItem.recordCount(), 2);
    EXPECT_FALSE(form->AdoMaster.asBool("IsUseSize"));
    toLine(o[0]);
    const int lowered = form->AdoItem.recNo();
    form->AdoItem.edit();
    form->AdoItem.setValue("Qty", 30);
    toLine(o[1]);
    prompter.expectMessage("[总数量]与各尺码的数量之和不相等，请修正！");
    save();
    EXPECT_TRUE(form->editing());
    EXPECT_TRUE(form->AdoMaster.asBool("IsUseSize"));
    EXPECT_TRUE(form->AdoItem.field("Size39").visible);
    EXPECT_EQ(form->AdoItem.recNo(), lowered);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Sale_Item"), 0);
    // The clerk says which pairs go; 数量 follows the sizes.
    form->AdoItem.edit();
    form->AdoItem.setValue("Size39", 10);
    EXPECT_DOUBLE_EQ(form->AdoItem.asFloat("Qty"), 30);
    save();
    ASSERT_FALSE(form->editing());
    const QString first = listNO();
    expectStoredRowsAddUp();
    EXPECT_EQ(openOf(o[0], QStringLiteral("Sale_Detail")), (QList<double>{ 10, 0, 10, 0 }));
    EXPECT_EQ(openOf(o[1], QStringLiteral("Sale_Detail")), (QList<double>{ 0, 0, 0, 0 }));

    // The rest as a total, 尺码 left off: it takes the open size with it.
    newNote();
    pick("bbGetHZ", "ProductNO", { "A100" });
    ASSERT_EQ(form->AdoItem.recordCount(), 1);
    EXPECT_DOUBLE_EQ(form->AdoItem.asFloat("Size39"), 10);
    save();
    ASSERT_FALSE(form->editing());
    EXPECT_FALSE(form->AdoMaster.asBool("IsUseSize"));
    expectStoredRowsAddUp();
    EXPECT_EQ(openOf(o[0], QStringLiteral("Sale_Detail")), (QList<double>{ 0, 0, 0, 0 }));

    // A line stored before with sizes that do not add up passes a save that
    // leaves it as it was; lowering it is refused like a new line.
    conn().exec("UPDATE Sale_Item SET Qty = 25 WHERE ListNO = :l AND ProductID = :p", { { "l", first }, { "p", o[0] } });
    conn().exec("UPDATE Sale_Master SET IsUseSize = 0 WHERE ListNO = :l", { { "l", first } });
    openNote();
    ASSERT_TRUE(form->AdoMaster.locate(QStringLiteral("ListNO"), first));
    ASSERT_TRUE(form->runTool("bbEdit"));
    form->AdoMaster.setValue("Memo", "补开发票");
    save();
    EXPECT_FALSE(form->editing());
    EXPECT_EQ(count("SELECT COUNT(*) FROM Sale_Item WHERE ListNO = :l AND ProductID = :p AND Qty = 25 AND Size39 = 10",
                    { { "l", first }, { "p", o[0] } }),
              1);
    ASSERT_TRUE(form->runTool("bbEdit"));
    toLine(o[0]);
    form->AdoItem.edit();
    form->AdoItem.setValue("Qty", 24);
    prompter.expectMessage("[总数量]与各尺码的数量之和不相等，请修正！");
    save();
    EXPECT_TRUE(form->editing());
    EXPECT_TRUE(form->AdoMaster.asBool("IsUseSize"));
    EXPECT_EQ(form->AdoItem.asInt("ProductID"), o[0]);
}

// Where the site uses no sizes a clerk cannot say which sizes a part is:
// part of a sized order line picked into a note saves, its sizes fitted to
// the quantity - the line's pairs in the order of the sizes until it is
// reached, above the sizes on the last size - and the order line keeps the
// rest open by size.
TEST_F(DeliveryTest, PartOfASizedOrderLineSavesWhereSizesAreNotUsed)
{
    dm().sys.isNoUseSize = true;
    const struct {
        const char* what;
        bool stockOut;
        double qty;
        QList<double> stored;   // Qty, Size38, Size39, Size40 of the note's line
    } cases[] = {
        { "发货单, part", false, 30, { 30, 10, 20, 0 } },
        { "销售出库单, part", true, 15, { 15, 10, 5, 0 } },
        { "发货单, beyond the order", false, 45, { 45, 10, 20, 15 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clearOrdersAndNotes();
        o = insertOrder("L1", "D240305-001", 1, { { "A100", 40, 5, { { "Size38", 10 }, { "Size39", 20 }, { "Size40", 10 } } } });
        if (c.stockOut)
            openNote<sales::TfrmSaleOut>();
        else
            openNote();
        newNote();
        pick("bbGetMX", "ProductID", { o[0] });
        ASSERT_EQ(form->AdoItem.recordCount(), 1);
        form->AdoItem.edit();
        form->AdoItem.setValue("Qty", c.qty);
        save();
        ASSERT_FALSE(form->editing());
        const QString prefix = c.stockOut ? QStringLiteral("SaleOut") : QStringLiteral("Sale");
        expectSizesAddUp(prefix + QStringLiteral("_Item"));
        expectSizesAddUp(prefix + QStringLiteral("_Detail"));
        const QVariantMap line = storedRow(prefix + QStringLiteral("_Item"), QStringLiteral("ProductID"), o[0]);
        QList<double> stored;
        for (const char* f : { "Qty", "Size38", "Size39", "Size40" })
            stored << line.value(QLatin1String(f)).toDouble();
        EXPECT_EQ(stored, c.stored);
        QList<double> open{ 40 - c.stored[0] };
        for (int k = 1; k < 4; ++k)
            open << QList<double>{ 10, 20, 10 }.at(k - 1) - c.stored[k];
        EXPECT_EQ(openOf(o[0], prefix + QStringLiteral("_Detail")), open);
    }
}

// Where the site uses no sizes, a saved part raised later takes the pairs
// the order lines still have open, in size order, and only what goes beyond
// the order onto the last size: a picked line of L1 (38:10 39:20 40:10) and
// a total over L1 and L2 (38:5 39:5), on either book. The order lines keep
// open sizes that add up, none below 0.
TEST_F(DeliveryTest, ARaisedPartWhereSizesAreNotUsedTakesWhatTheOrderLinesHaveOpen)
{
    dm().sys.isNoUseSize = true;
    for (const bool stockOut : { false, true }) {
        for (const bool total : { false, true }) {
            SCOPED_TRACE(std::string(stockOut ? "销售出库单" : "发货单") + (total ? ", total" : ", picked line"));
            const QString prefix = stockOut ? QStringLiteral("SaleOut") : QStringLiteral("Sale");
            const QString item = prefix + QStringLiteral("_Item"), shares = prefix + QStringLiteral("_Detail");
            clearOrdersAndNotes();
            twoSizedLines();
            auto stored = [&] {
                const QVariantMap line = storedRow(item, QStringLiteral("ListNO"), listNO());
                QList<double> v;
                for (const char* f : { "Qty", "Size38", "Size39", "Size40" })
                    v << line.value(QLatin1String(f)).toDouble();
                return v;
            };
            auto expectStored = [&] {
                expectSizesAddUp(item);
                expectSizesAddUp(shares);
                expectSharesAddUp(item, shares);
            };
            auto setQty = [&](double qty) {
                form->AdoItem.first();
                form->AdoItem.edit();
                form->AdoItem.setValue("Qty", qty);
            };
            if (stockOut)
                openNote<sales::TfrmSaleOut>();
            else
                openNote();
            newNote();
            if (total)
                pick("bbGetHZ", "ProductNO", { "A100" });
            else
                pick("bbGetMX", "ProductID", { o[0] });
            ASSERT_EQ(form->AdoItem.recordCount(), 1);
            setQty(30);
            save();
            ASSERT_FALSE(form->editing());
            expectStored();
            if (total) {
                EXPECT_EQ(stored(), (QList<double>{ 30, 15, 15, 0 }));
                EXPECT_EQ(openOf(o[0], shares), (QList<double>{ 15, 0, 5, 10 }));
                EXPECT_EQ(openOf(o[1], shares), (QList<double>{ 5, 0, 5, 0 }));
            } else {
                EXPECT_EQ(stored(), (QList<double>{ 30, 10, 20, 0 }));
                EXPECT_EQ(openOf(o[0], shares), (QList<double>{ 10, 0, 0, 10 }));
            }

            // 修改: the part raised.
            ASSERT_TRUE(form->runTool("bbEdit"));
            setQty(total ? 45 : 35);
            save();
            ASSERT_FALSE(form->editing());
            expectStored();
            if (total) {
                EXPECT_EQ(stored(), (QList<double>{ 45, 15, 25, 5 }));
                EXPECT_EQ(detail(listNO(), shares), (QMap<int, double>{ { o[0], 35 }, { o[1], 10 } }));
                EXPECT_EQ(openOf(o[0], shares), (QList<double>{ 5, 0, 0, 5 }));
                EXPECT_EQ(openOf(o[1], shares), (QList<double>{ 0, 0, 0, 0 }));
            } else {
                EXPECT_EQ(stored(), (QList<double>{ 35, 10, 20, 5 }));
                EXPECT_EQ(openOf(o[0], shares), (QList<double>{ 5, 0, 0, 5 }));
            }

            // A second note delivers the rest, and nothing stays open.
            newNote();
            pick("bbGetMX", "ProductID", { o[0] });
            ASSERT_EQ(form->AdoItem.recordCount(), 1);
            save();
            ASSERT_FALSE(form->editing());
            expectStored();
            EXPECT_EQ(openOf(o[0], shares), (QList<double>{ 0, 0, 0, 0 }));

            // Beyond the order: what L2 has no more of goes on the last size.
            if (!total) {
                newNote();
                pick("bbGetMX", "ProductID", { o[1] });
                setQty(12);
                save();
                ASSERT_FALSE(form->editing());
                expectStored();
                EXPECT_EQ(stored(), (QList<double>{ 12, 5, 7, 0 }));
                EXPECT_EQ(openOf(o[1], shares), (QList<double>{ -2, 0, -2, 0 }));
            }
            form.reset();
        }
    }
}

// A total whose sizes the clerk moved (50 = 38:25 39:15 40:10 over L1 and
// L2) gives no order line more than its open quantity while the other has
// some open: L2 takes its own sizes and L1 the rest, its 38 over-taken by
// 10. So with 不允许超出订单数量 on, the total of the group being within it.
TEST_F(DeliveryTest, ATotalWithMovedSizesOverTakesASizeButNoOrderLine)
{
    for (const bool stockOut : { false, true }) {
        for (const bool limit : { false, true }) {
            SCOPED_TRACE(std::string(stockOut ? "销售出库单" : "发货单") + (limit ? ", 不允许超出订单数量" : ""));
            dm().sys.ControlSaleQty = limit;
            const QString prefix = stockOut ? QStringLiteral("SaleOut") : QStringLiteral("Sale");
            const QString item = prefix + QStringLiteral("_Item"), shares = prefix + QStringLiteral("_Detail");
            clearOrdersAndNotes();
            twoSizedLines();
            if (stockOut)
                openNote<sales::TfrmSaleOut>();
            else
                openNote();
            newNote();
            form->AdoMaster.setValue("IsUseSize", 1);
            pick("bbGetHZ", "ProductNO", { "A100" });
            ASSERT_EQ(form->AdoItem.recordCount(), 1);
            form->AdoItem.edit();
            form->AdoItem.setValue("Size38", 25);
            form->AdoItem.setValue("Size39", 15);
            EXPECT_DOUBLE_EQ(form->AdoItem.asFloat("Qty"), 50);
            save();
            ASSERT_FALSE(form->editing());
            expectSizesAddUp(item);
            expectSizesAddUp(shares);
            expectSharesAddUp(item, shares);
            EXPECT_EQ(detail(listNO(), shares), (QMap<int, double>{ { o[0], 40 }, { o[1], 10 } }));
            EXPECT_EQ(openOf(o[0], shares), (QList<double>{ 0, -10, 10, 0 }));
            EXPECT_EQ(openOf(o[1], shares), (QList<double>{ 0, 0, 0, 0 }));
            form.reset();
        }
    }
}

// Single feet where sizes are not used: a part of 6 pairs of an order line
// of 左10 右10 is 6 of each foot. A foot delivered beyond its order is
// named at the pick as its column names it, counted in feet.
TEST_F(DeliveryTest, SingleFeetAreFittedAsPairsAndOverTakenFeetCountedAsFeet)
{
    db.setSizes({ { QStringLiteral("Size36"), QStringLiteral("左脚") }, { QStringLiteral("Size37"), QStringLiteral("右脚") } });
    dm().sys.isNoUseSize = true;
    o = insertOrder("L1", "D240305-001", 1,
                    { { "A100", 10, 5, { { "Size36", 10 }, { "Size37", 10 } } },
                      { "B200", 10, 5, { { "Size36", 10 }, { "Size37", 10 } } } });
    auto feet = [this](const QString& table) {
        QList<double> v;
        for (const char* f : { "Qty", "Size36", "Size37" })
            v << conn().scalar(QStringLiteral("SELECT SUM(%1) FROM %2 WHERE ProductID = %3").arg(QLatin1String(f), table).arg(o[0])).toDouble();
        return v;
    };
    openNote();
    newNote();
    pick("bbGetMX", "ProductID", { o[0] });
    form->AdoItem.first();
    form->AdoItem.edit();
    form->AdoItem.setValue("Qty", 6);
    save();
    ASSERT_FALSE(form->editing());
    EXPECT_EQ(feet("Sale_Item"), (QList<double>{ 6, 6, 6 }));
    EXPECT_EQ(feet("Sale_Detail"), (QList<double>{ 6, 6, 6 }));

    // 14 left feet of B200 gone (7 pairs): 3 pairs open, 4 left feet beyond
    // the order. The pick names them and takes 6 right feet.
    insertUse("Sale_Detail", o[1], 7, { { "Size36", 14 } }, "S0");
    newNote();
    expectPick("ProductID", { o[1] });
    prompter.expectMessage(QStringLiteral("D240305-001 B200：左脚超出4只"));
    ASSERT_TRUE(form->runTool("bbGetMX"));
    ASSERT_EQ(form->AdoItem.recordCount(), 1);
    EXPECT_EQ((QList<double>{ form->AdoItem.asFloat("Qty"), form->AdoItem.asFloat("Size36"), form->AdoItem.asFloat("Size37") }),
              (QList<double>{ 3, 0, 6 }));
}

// A total over a few hundred order lines keeps the whole list of them, and
// the save spreads it over every one; a line whose list the save cannot
// spread is refused instead of being kept for no order line.
TEST_F(DeliveryTest, ALongPickListIsKeptWholeAndAnUnspreadableOneRefused)
{
    QList<testsupport::OrderLineRow> rows;
    for (int i = 0; i < 300; ++i)
        rows << testsupport::OrderLineRow{ "A100", 1, 5 };
    o = insertOrder("L1", "D240305-001", 1, rows);
    QList<qint64> ids;
    for (int id : o)
        ids << id;
    openNote();
    newNote();
    pick("bbGetHZ", "ProductNO", { "A100" });
    ASSERT_EQ(form->AdoItem.recordCount(), 1);
    EXPECT_DOUBLE_EQ(form->AdoItem.asFloat("Qty"), 300);
    const QString whole = sales::IdListCondition(ids);
    ASSERT_GT(whole.size(), 1000);
    EXPECT_EQ(form->AdoItem.asString("WhereSQL"), whole);
    save();
    EXPECT_EQ(conn().scalar("SELECT WhereSQL FROM Sale_Item").toString(), whole);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Sale_Detail WHERE Qty = 1"), 300);
    EXPECT_EQ(count("SELECT SUM(Qty) FROM Sale_Detail"), 300);

    // A stored condition that is no list of order lines spreads over nothing.
    conn().exec("UPDATE Sale_Item SET WhereSQL = ' WHERE a.ProductID IN (1,2'");
    ASSERT_TRUE(form->runTool("bbRefresh"));
    ASSERT_TRUE(form->runTool("bbEdit"));
    prompter.expectMessage("第1行汇总数据未能分配到订单明细，请重新选取！");
    form->runTool("bbSave");
    EXPECT_TRUE(form->editing());
    EXPECT_EQ(count("SELECT COUNT(*) FROM Sale_Detail"), 300);
}

// An order line whose stored price is no finite number (left by an older
// program): its group cannot be told in a statement, so the pick is refused
// with a message and adds no line.
TEST_F(DeliveryTest, APickedPriceThatIsNoNumberAddsNoLine)
{
    o = insertOrder("L1", "D240305-001", 1, { { "A100", 100, 5 } });
    conn().exec("UPDATE Order_Item SET Price = :p WHERE ProductID = :id",
                { { "p", std::numeric_limits<double>::infinity() }, { "id", o[0] } });
    openNote();
    newNote();
    expectPick("ProductNO", { "A100" });
    prompter.expectMessage(QStringLiteral("不是有效的数字"));
    form->runTool(QStringLiteral("bbGetHZ"));
    EXPECT_EQ(form->AdoItem.recordCount(), 0);
}

TEST_F(DeliveryTest, ASecondSaveRenumbersAndRebuildsTheDetailRows)
{
    threeLines();
    openNote();
    newNote();
    pick("bbGetMX", "ProductID", { o[0], o[2] });
    save();
    const QString n = listNO();
    EXPECT_EQ(count("SELECT MAX(DetailNO1) FROM Sale_Detail WHERE ListNO = :l", { { "l", n } }), 2);
    ASSERT_TRUE(form->runTool("bbEdit"));
    form->AdoItem.first();
    form->AdoItem.edit();
    form->AdoItem.setValue("Qty", 12);
    form->AdoItem.post();
    save();
    // Above the highest number already held; the rows mirror the last save.
    EXPECT_EQ(count("SELECT MIN(DetailNO1) FROM Sale_Detail WHERE ListNO = :l", { { "l", n } }), 3);
    EXPECT_EQ(detail(n), (QMap<int, double>{ { o[0], 12 }, { o[2], 50 } }));
    EXPECT_EQ(count("SELECT COUNT(*) FROM Sale_Item i JOIN Sale_Detail d ON d.ListNO = i.ListNO AND d.DetailNO1 = i.DetailNO1"
                    " WHERE i.ListNO = :l", { { "l", n } }),
              2);
}

// An order line reads 'A100-窄' for product A100. Picked into 销售发货, its
// 型号 takes either model as 保存 does: 'A100' typed stays, with the order
// line's product, price and customer, and is stored; 'XYZ9', neither the
// order line's model nor its product's, goes back to 'A100-窄'.
TEST_F(DeliveryTest, APickedLineTakesTheModelOfItsOrderLinesProductAsTheSaveDoes)
{
    o = insertOrder("L1", "D240305-001", 1, { { "A100-窄", 40, 5, { { "Size38", 10 }, { "Size39", 20 }, { "Size40", 10 } } } }, 1);
    const int a100 = conn().scalar("SELECT ID FROM Product WHERE ProductNO = 'A100'").toInt();
    conn().exec("UPDATE Order_Item SET P_ID = :p WHERE ProductID = :i", { { "p", a100 }, { "i", o[0] } });
    openNote();
    newNote();
    form->AdoMaster.setValue(QStringLiteral("IsUseSize"), 1);
    pick("bbGetMX", "ProductID", { o[0] });
    ASSERT_EQ(form->AdoItem.recordCount(), 1);
    form->AdoItem.edit();
    prompter.expectMessage(QStringLiteral("选取的订单明细行不能修改[型号]！"));
    form->AdoItem.setValue("ProductNO", "XYZ9");
    EXPECT_EQ(form->AdoItem.asString("ProductNO"), QStringLiteral("A100-窄"));
    EXPECT_EQ(prompter.pending(), 0);
    form->AdoItem.setValue("ProductNO", "A100");
    EXPECT_EQ(form->AdoItem.asString("ProductNO"), QStringLiteral("A100"));
    EXPECT_EQ(form->AdoItem.asInt("P_ID"), a100);
    EXPECT_EQ(form->AdoItem.asInt("ProductID"), o[0]);
    EXPECT_DOUBLE_EQ(form->AdoItem.asFloat("Price"), 5);
    EXPECT_EQ(form->AdoItem.asString("Customer"), QStringLiteral("华南鞋业"));
    form->AdoItem.post();
    save();
    EXPECT_FALSE(form->editing()) << prompter.messageTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM Sale_Item WHERE ProductNO = 'A100' AND P_ID = :p AND ProductID = :i AND Price = 5",
                    { { "p", a100 }, { "i", o[0] } }),
              1);
    EXPECT_EQ(detail(listNO()), (QMap<int, double>{ { o[0], 40 } }));
    expectSizesAddUp("Sale_Item");
    expectSharesAddUp("Sale_Item", "Sale_Detail");
    EXPECT_EQ(testsupport::RowsNamingMissingSources(conn()), QStringList());
    EXPECT_EQ(testsupport::OpenSizesOffTheirQuantity(conn()), QStringList());
}

// A picked line's supplier typed into its cell: text that names none, or a
// finder closed, leaves the supplier the line took; 保存 stores what the
// line shows.
TEST_F(DeliveryTest, SupplierTextThatNamesNoneLeavesTheLinesSupplier)
{
    insertProviders();
    threeLines();
    openNote();
    newNote();
    pick("bbGetMX", "ProductID", { o[1] });
    form->AdoItem.setValue("ProviderName", "HTPG");
    expectSupplierCellTyping(form->AdoItem);
    save();
    EXPECT_EQ(conn().scalar("SELECT ProviderName FROM Sale_Item WHERE ListNO = :l", { { "l", listNO() } }).toString(),
              QStringLiteral("东方化工"));
}

TEST_F(DeliveryTest, SaveChecksRunInOrderAndStopWithNothingWritten)
{
    threeLines();
    openNote();
    ASSERT_TRUE(form->runTool(QStringLiteral("bbAddList")));
    // Nothing to continue: the first note opens a series on the day's date.
    EXPECT_TRUE(form->AdoMaster.asString("BillNO").endsWith(QStringLiteral("-001"))) << form->AdoMaster.asString("BillNO").toStdString();
    form->AdoMaster.setValue("BillNO", QString());
    prompter.expectMessage("[发货单号]不能为空，请先输入！");
    save();
    form->AdoMaster.setValue("BillNO", "F1");
    prompter.expectMessage("[客户名称]不能为空，请先输入！");
    save();
    pick("bbGetMX", "ProductID", { o[1] });
    // A line of another customer's order: No ends the save.
    form->AdoMaster.setValue("Customer", "北方贸易");
    prompter.expectMessage("第1行订单中的客户名称是“华南鞋业”，与发货单中的不一致，是否继续发货？", core::No);
    save();
    EXPECT_EQ(count("SELECT COUNT(*) FROM Sale_Master"), 0);
    form->AdoMaster.setValue("Customer", "华南鞋业");
    // A line typed in with no product, then one whose quantity is 0.
    ASSERT_TRUE(form->runTool("bbAdd"));
    form->AdoItem.setValue("Unit", "双");
    prompter.expectMessage("[型号]不能为空，请先输入！");
    save();
    form->AdoItem.last();
    form->AdoItem.edit();
    form->AdoItem.setValue("ProductNO", "A100");
    form->AdoItem.setValue("Type", "男鞋");
    prompter.expectMessage("[数量]不能为零，请先输入！");
    save();
    form->AdoItem.remove();
    // Production limit: the order line never went into production.
    dm().sys.MustMade = true;
    prompter.expectMessage("该型号投产未发数只有0，发货不允许超过此数量！");
    save();
    insertUse("Make_Detail", o[1], 45, {}, "M1");
    dm().sys.ControlSaleQty = true;
    form->AdoItem.first();
    form->AdoItem.edit();
    form->AdoItem.setValue("Qty", 41);
    prompter.expectMessage("订单未发数只有40，不允许超出订单数量进行发货！");
    save();
    EXPECT_EQ(count("SELECT COUNT(*) FROM Sale_Master"), 0);
    form->AdoItem.edit();
    form->AdoItem.setValue("Qty", 40);
    save();
    EXPECT_EQ(count("SELECT COUNT(*) FROM Sale_Master"), 1);
    EXPECT_EQ(detail(listNO()), (QMap<int, double>{ { o[1], 40 } }));
}

TEST_F(DeliveryTest, ACustomerNameAsLongAsItsColumnIsTheNotesCustomerAndPlace)
{
    const QString name = QStringLiteral("广州市白云区华南鞋业贸易有限公司").leftJustified(50, QLatin1Char('x'));
    conn().exec("INSERT INTO Customers (CustomerNO, Customer, Recoll, Area, State) VALUES (3, :n, 'GZ', '华南', 0)", { { "n", name } });
    o = insertOrder("L3", "D240305-003", 3, { { "A100", 20, 5 } });
    openNote();
    newNote();
    pick("bbGetMX", "ProductID", { o[0] });
    EXPECT_EQ(form->AdoMaster.asString("Customer"), name);
    EXPECT_EQ(form->AdoMaster.asString("Place"), name);
    save();
    EXPECT_FALSE(form->editing());
    EXPECT_EQ(storedRow("Sale_Master", "ListNO", listNO()).value("Place").toString(), name);
    EXPECT_EQ(storedRow("Sale_Master", "ListNO", listNO()).value("Customer").toString(), name);
}

TEST_F(DeliveryTest, HandAddedLinesAreRefusedWithMustOrderAndClosingWithYesSaves)
{
    threeLines();
    dm().sys.isMustOrder = true;
    openNote();
    newNote();
    form->runTool("bbAdd");
    EXPECT_EQ(form->AdoItem.recordCount(), 0);
    pick("bbGetMX", "ProductID", { o[2] });
    EXPECT_EQ(form->AdoItem.recordCount(), 1);
    prompter.expectMessage(QStringLiteral("是否保存"), core::Yes);
    EXPECT_TRUE(form->closeWindow());
    EXPECT_EQ(detail(conn().scalar("SELECT ListNO FROM Sale_Master").toString()), (QMap<int, double>{ { o[2], 50 } }));
}

TEST_F(DeliveryTest, NumbersRunByDayOverAllTypesOrPerWorkstationSaleType)
{
    conn().exec("INSERT INTO Sale_Master (ListNO, BillNO, SaleType) VALUES ('A1', '20240305-004', '外销'),"
                " ('A2', 'N-0007', '内销'), ('A3', 'W-0020', '外销')");
    dm().sys.isAutoAddBillNoByDate = true;
    openNote();
    newNote();
    EXPECT_EQ(form->AdoMaster.asString("BillNO"), QStringLiteral("20240305-005"));
    form->runTool("bbCancel");

    dm().sys.isAutoAddBillNoByDate = false;
    db::IniFile(dm().AppPath + QStringLiteral("Setting.INI")).writeString("USER SETTING", "SaleType", "内销");
    openNote();
    newNote();
    EXPECT_EQ(form->AdoMaster.asString("SaleType"), QStringLiteral("内销"));
    EXPECT_EQ(form->AdoMaster.asString("BillNO"), QStringLiteral("N-0008"));
    // The same number as another type's note is this type's own.
    form->AdoMaster.setValue("BillNO", "W-0020");
    form->AdoMaster.setValue("Customer", "华南鞋业");
    threeLines();
    pick("bbGetMX", "ProductID", { o[0] });
    save();
    EXPECT_EQ(count("SELECT COUNT(*) FROM Sale_Master WHERE BillNO = 'W-0020'"), 2);
    newNote();
    form->AdoMaster.setValue("BillNO", "W-0020");
    pick("bbGetMX", "ProductID", { o[1] });
    prompter.expectMessage("单据编号必须唯一");
    save();
    EXPECT_EQ(count("SELECT COUNT(*) FROM Sale_Master WHERE BillNO = 'W-0020'"), 2);
}

TEST_F(DeliveryTest, AuditFillsThePriceAndSettledLinesPinTheNote)
{
    threeLines();
    openNote();
    newNote();
    pick("bbGetMX", "ProductID", { o[0], o[1] });
    save();
    const QString n = listNO();
    prompter.expectMessage("真的要审核", core::Ok);
    ASSERT_TRUE(form->runTool("bbCheckup"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM Sale_Item WHERE ListNO = :l AND FactPrice = 5", { { "l", n } }), 2);
    db.clock.set(db.clock.now().addSecs(60));
    prompter.expectMessage("真的要反审", core::Ok);
    ASSERT_TRUE(form->runTool("bbReCheckup"));
    conn().exec("INSERT INTO Sale_JS (SaleID, Qty) SELECT MIN(ID), 1 FROM Sale_Item");
    ASSERT_TRUE(form->runTool("bbEdit"));
    form->AdoItem.first();
    prompter.expectMessage("此记录已经结算，不能删除此条发货记录！");
    form->runTool("bbDel");
    EXPECT_EQ(form->AdoItem.recordCount(), 2);
    form->runTool("bbCancel");
    prompter.expectMessage("此记录已经结算，不能删除此条发货记录！");
    form->runTool("bbAlldel");
    EXPECT_EQ(count("SELECT COUNT(*) FROM Sale_Detail WHERE ListNO = :l", { { "l", n } }), 2);
}

TEST_F(DeliveryTest, TheStockOutNoteKeepsItsOwnBook)
{
    threeLines();
    insertUse("Sale_Detail", o[0], 90, {}, "S0");
    openNote<sales::TfrmSaleOut>();
    newNote();
    pick("bbGetMX", "ProductID", { o[0] });
    ASSERT_EQ(form->AdoItem.recordCount(), 1);
    EXPECT_DOUBLE_EQ(form->AdoItem.asFloat("Qty"), 90);
    save();
    EXPECT_EQ(detail(listNO(), "SaleOut_Detail"), (QMap<int, double>{ { o[0], 90 } }));
    EXPECT_EQ(count("SELECT COUNT(*) FROM Sale_Detail"), 1);
}

// ---- printing on a new site ------------------------------------------------------------

class KeptPages : public printing::ReportOutput {
public:
    std::vector<printing::PreparedReport> shown;
    void preview(const printing::PreparedReport& r, const std::function<void()>&) override { shown.push_back(r); }
    bool print(const printing::PreparedReport& r) override
    {
        shown.push_back(r);
        return true;
    }
};

class DeliveryPrintTest : public DeliveryTest {
protected:
    void SetUp() override
    {
        DeliveryTest::SetUp();
        dm().CompanyName = QStringLiteral("青石鞋业有限公司");
        printing::setReportOutput(&pages);
    }
    void TearDown() override
    {
        printing::setReportOutput(nullptr);
        DeliveryTest::TearDown();
    }
    // A saved note with sizes: A100 38 x2 and 40 x3 at 25, B200 39 x4 at 30;
    // both 男鞋 unless B200 is given another type.
    void sizedNote(const QString& typeOfB200 = {})
    {
        savedNote({ { "A100", 5, 25, { { "Size38", 2 }, { "Size40", 3 } } }, { "B200", 4, 30, { { "Size39", 4 } } } }, typeOfB200);
    }
    // A saved note of the two lines of an order of A100 and B200.
    void savedNote(const QList<testsupport::OrderLineRow>& lines, const QString& typeOfB200 = {})
    {
        o = insertOrder("L1", "D240305-001", 1, lines);
        if (!typeOfB200.isEmpty())
            conn().exec(QStringLiteral("UPDATE Order_Item SET Type = :t WHERE ProductNO = 'B200'"),
                        { { QStringLiteral("t"), typeOfB200 } });
        openNote();
        ASSERT_TRUE(form->runTool(QStringLiteral("bbAddList")));
        form->AdoMaster.setValue(QStringLiteral("IsUseSize"), 1);
        form->AdoMaster.setValue(QStringLiteral("SizeTypeNO"), QStringLiteral("01"));
        form->AdoMaster.setValue(QStringLiteral("BillNO"), QStringLiteral("F240305-01"));
        pick("bbGetMX", "ProductID", { o[0], o[1] });
        ASSERT_EQ(form->AdoItem.recordCount(), 2);
        save();
    }
    static QString joined(const std::vector<const printing::PreparedItem*>& items)
    {
        QStringList t;
        for (const printing::PreparedItem* i : items)
            t << i->text;
        return t.join(QLatin1Char('|'));
    }
    QString templateFile() { return dm().AppPath + QStringLiteral("PrintSet/销售发货管理.fr3"); }
    KeptPages pages;
};

// Nothing in PrintSet: the note prints on the default template, which stays
// there for the site to change: who, what and when above the lines, the
// lines with their sizes inside the page, the totals and the amount in words.
TEST_F(DeliveryPrintTest, ANewSitePrintsTheNoteOnTheDefaultTemplate)
{
    sizedNote();
    ASSERT_FALSE(QFileInfo::exists(templateFile()));
    ASSERT_TRUE(form->runTool(QStringLiteral("bbPrint")));
    EXPECT_TRUE(QFileInfo::exists(templateFile()));
    ASSERT_EQ(pages.shown.size(), 1u);
    const printing::PreparedReport& r = pages.shown.front();
    ASSERT_EQ(r.pages.size(), 1u);

    const QString header = joined(r.texts(0, printing::BandType::PageHeader));
    for (const QString& want : { QStringLiteral("青石鞋业有限公司"), QStringLiteral("销售发货单"), QStringLiteral("发货单号："),
                                 QStringLiteral("F240305-01"), QStringLiteral("客户名称："), QStringLiteral("华南鞋业"),
                                 QStringLiteral("2024-03-05"), QStringLiteral("第1页 共1页") })
        EXPECT_TRUE(header.contains(want)) << want.toStdString() << " not in " << header.toStdString();

    const QStringList titles = r.rowTexts(0, printing::BandType::ColumnHeader);
    for (const QString& want : { QStringLiteral("订单号"), QStringLiteral("38"), QStringLiteral("39"), QStringLiteral("40") })
        EXPECT_TRUE(titles.contains(want)) << want.toStdString() << " not in " << titles.join(QLatin1Char('|')).toStdString();
    // Every column lies inside the page's margins.
    const double right = r.pages[0].width - 10 * printing::kUnitsPerMM;
    for (const printing::PreparedItem* i : r.texts(0, printing::BandType::ColumnHeader))
        EXPECT_LE(i->rect.right(), right + 0.5) << i->text.toStdString();

    // Each line under its titles: the order number and the pairs per size.
    const int size38 = int(titles.indexOf(QStringLiteral("38")));
    const int size40 = int(titles.indexOf(QStringLiteral("40")));
    const int order = int(titles.indexOf(QStringLiteral("订单号")));
    ASSERT_GE(size38, 0);
    ASSERT_GE(size40, 0);
    ASSERT_GE(order, 0);
    double qty = 0, money = 0;
    for (int row = 0; row < 2; ++row) {
        form->AdoItem.setRecNo(row + 1);
        qty += form->AdoItem.asFloat(QStringLiteral("Qty"));
        money += form->AdoItem.asFloat(QStringLiteral("Money"));
        const QStringList cells = r.rowTexts(0, printing::BandType::MasterData, row);
        ASSERT_EQ(cells.size(), titles.size());
        EXPECT_EQ(cells.at(order), QStringLiteral("D240305-001"));
        if (form->AdoItem.asString(QStringLiteral("ProductNO")) == QLatin1String("A100")) {
            EXPECT_EQ(cells.at(size38), QStringLiteral("2"));
            EXPECT_EQ(cells.at(size40), QStringLiteral("3"));
        }
    }
    EXPECT_DOUBLE_EQ(qty, 9);
    EXPECT_DOUBLE_EQ(money, 245);
    // No value is cut off by its cell.
    for (const printing::PreparedItem* i : r.texts(0, printing::BandType::MasterData))
        EXPECT_GE(i->rect.width(), printing::textWidth(i->text, i->font)) << i->text.toStdString();

    // The totals row under the columns, then the amount in words.
    const QString summary = joined(r.texts(0, printing::BandType::ReportSummary));
    const QStringList totals = r.rowTexts(0, printing::BandType::ReportSummary);
    EXPECT_TRUE(totals.contains(QStringLiteral("9"))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("合计金额（大写）：") + core::MoneyToChinese(245))) << summary.toStdString();
    EXPECT_EQ(core::MoneyToChinese(245), QStringLiteral("贰佰肆拾伍元整"));

    // The picture of the printed note (docs/images keeps one).
    const QString dir = QDir::current().absoluteFilePath(QStringLiteral("screenshots"));
    QDir().mkpath(dir);
    EXPECT_TRUE(printing::exportPdf(r, dir + QStringLiteral("/delivery-note-%1.pdf").arg(testsupport::backendName())));

    // Printed again, the site's copy of the template is what is used.
    ASSERT_TRUE(form->runTool(QStringLiteral("bbPrint")));
    ASSERT_EQ(pages.shown.size(), 2u);
    EXPECT_EQ(pages.shown.back().rowTexts(0, printing::BandType::ColumnHeader), titles);

    // The audited note signs with who made it and who audited it.
    prompter.expectMessage("真的要审核", core::Ok);
    ASSERT_TRUE(form->runTool("bbCheckup"));
    const QString creator = form->AdoMaster.asString(QStringLiteral("Creator"));
    const QString checker = form->AdoMaster.asString(QStringLiteral("Checker"));
    ASSERT_FALSE(creator.isEmpty());
    ASSERT_FALSE(checker.isEmpty());
    ASSERT_TRUE(form->runTool(QStringLiteral("bbPrint")));
    ASSERT_EQ(pages.shown.size(), 3u);
    const QString signed_ = joined(pages.shown.back().texts(0, printing::BandType::ReportSummary));
    EXPECT_TRUE(signed_.contains(QStringLiteral("制单：") + creator)) << signed_.toStdString();
    EXPECT_TRUE(signed_.contains(QStringLiteral("审核：") + checker)) << signed_.toStdString();
}

// A site that set its print up keeps its own layout; printed by the grid's
// columns without header lines, the note still shows its header above them.
TEST_F(DeliveryPrintTest, ASiteWithItsOwnSettingsKeepsThemWithTheBillsHeaderAboveTheGrid)
{
    sizedNote();
    const QString dat = dm().AppPath + QStringLiteral("PrintSet/销售发货管理.dat");
    QDir().mkpath(QFileInfo(dat).absolutePath());
    db::IniFile(dat).writeInteger(QStringLiteral("销售发货管理"), QStringLiteral("IsPrintExpr"), 1);
    ASSERT_TRUE(QFileInfo::exists(dat));
    ASSERT_TRUE(form->runTool(QStringLiteral("bbPrint")));
    EXPECT_FALSE(QFileInfo::exists(templateFile()));
    ASSERT_EQ(pages.shown.size(), 1u);
    const printing::PreparedReport& r = pages.shown.front();
    const QString header = joined(r.texts(0, printing::BandType::PageHeader));
    for (const QString& want : { QStringLiteral("销售发货管理"), QStringLiteral("发货单号："), QStringLiteral("F240305-01"),
                                 QStringLiteral("华南鞋业"), QStringLiteral("2024-03-05") })
        EXPECT_TRUE(header.contains(want)) << want.toStdString() << " not in " << header.toStdString();
    const QStringList titles = r.rowTexts(0, printing::BandType::ColumnHeader);
    EXPECT_TRUE(titles.contains(QStringLiteral("订单号"))) << titles.join(QLatin1Char('|')).toStdString();
    const double right = r.pages[0].width - 8 * printing::kUnitsPerMM;
    for (const printing::PreparedItem* i : r.texts(0, printing::BandType::ColumnHeader))
        EXPECT_LE(i->rect.right(), right + 0.5) << i->text.toStdString();
}

// A site that keeps two decimals for prices and amounts prints them as the
// window shows them, and the printed PDF's line cells read as text, as its
// header fields do: every character as the page shows it, also those a CJK
// font draws with the glyph of a radical (页 人 大 女 户 方 日 金).
TEST_F(DeliveryPrintTest, PricesAndAmountsPrintWithTheDecimalsSetAndThePdfReadsAsText)
{
    dm().sys.PricePoint = 2;
    dm().sys.MoneyPoint = 2;
    sizedNote(QStringLiteral("女鞋"));
    ASSERT_TRUE(form->runTool(QStringLiteral("bbPrint")));
    ASSERT_EQ(pages.shown.size(), 1u);
    const printing::PreparedReport& r = pages.shown.front();
    const QStringList titles = r.rowTexts(0, printing::BandType::ColumnHeader);
    const int order = int(titles.indexOf(QStringLiteral("订单号")));
    const int price = int(titles.indexOf(QStringLiteral("单价")));
    const int money = int(titles.indexOf(QStringLiteral("金额")));
    ASSERT_TRUE(order >= 0 && price >= 0 && money >= 0) << titles.join(QLatin1Char('|')).toStdString();
    QStringList prices, amounts;
    for (int row = 0; row < 2; ++row) {
        const QStringList cells = r.rowTexts(0, printing::BandType::MasterData, row);
        ASSERT_EQ(cells.size(), titles.size());
        prices << cells.at(price);
        amounts << cells.at(money);
    }
    prices.sort();
    amounts.sort();
    EXPECT_EQ(prices, (QStringList{ "25.00", "30.00" }));
    EXPECT_EQ(amounts, (QStringList{ "120.00", "125.00" }));
    EXPECT_EQ(r.rowTexts(0, printing::BandType::ReportSummary).value(money), QStringLiteral("245.00"));
    // Every cell shows its text whole: none is wider than its cell.
    for (const printing::PreparedItem* i : r.texts(0, printing::BandType::MasterData))
        EXPECT_GE(i->rect.width() - 4, printing::textWidth(i->text, i->font)) << i->text.toStdString();

    const QString dir = QDir::current().absoluteFilePath(QStringLiteral("screenshots"));
    QDir().mkpath(dir);
    const QString pdf = dir + QStringLiteral("/delivery-note-2-decimals-%1.pdf").arg(testsupport::backendName());
    ASSERT_TRUE(printing::exportPdf(r, pdf));
    QProcess text;
    text.start(QStringLiteral("pdftotext"), { QStringLiteral("-layout"), pdf, QStringLiteral("-") });
    if (!text.waitForStarted())
        GTEST_SKIP() << "pdftotext is not installed";
    ASSERT_TRUE(text.waitForFinished());
    const QString extracted = QString::fromUtf8(text.readAllStandardOutput());
    for (const QString& want : { QStringLiteral("F240305-01"), QStringLiteral("D240305-001"), QStringLiteral("A100"),
                                 QStringLiteral("B200"), QStringLiteral("25.00"), QStringLiteral("125.00"),
                                 QStringLiteral("245.00"), QStringLiteral("男鞋"), QStringLiteral("女鞋"),
                                 QStringLiteral("金额"), QStringLiteral("客户名称"), QStringLiteral("发货日期"),
                                 QStringLiteral("发货人"), QStringLiteral("结算方式"), QStringLiteral("大写"),
                                 QStringLiteral("第1页") })
        EXPECT_TRUE(extracted.contains(want)) << want.toStdString() << " not in the PDF's text:\n" << extracted.toStdString();
}

// A note whose amounts are wider than the grid shows its 金额 column: the
// column takes the width its figures and its total need from columns that
// have more than they need, and every figure keeps a padding from its
// cell's lines (1,450.00 never touches a line, 14500.00 loses no digit).
TEST_F(DeliveryPrintTest, EveryPrintedFigureKeepsAPaddingFromItsCellsLines)
{
    dm().sys.PricePoint = 2;
    dm().sys.MoneyPoint = 2;
    savedNote({ { "A100", 500, 29, { { "Size38", 200 }, { "Size40", 300 } } }, { "B200", 50, 29, { { "Size39", 50 } } } });
    ASSERT_TRUE(form->runTool(QStringLiteral("bbPrint")));
    ASSERT_EQ(pages.shown.size(), 1u);
    const printing::PreparedReport& r = pages.shown.front();
    const int money = int(r.rowTexts(0, printing::BandType::ColumnHeader).indexOf(QStringLiteral("金额")));
    ASSERT_GE(money, 0);
    QStringList amounts{ r.rowTexts(0, printing::BandType::ReportSummary).value(money) };
    for (int row = 0; row < 2; ++row)
        amounts << r.rowTexts(0, printing::BandType::MasterData, row).value(money);
    amounts.sort();
    EXPECT_EQ(amounts, (QStringList{ "1450.00", "14500.00", "15950.00" }));
    for (const printing::BandType band : { printing::BandType::MasterData, printing::BandType::ReportSummary })
        for (const printing::PreparedItem* i : r.texts(0, band))
            if (i->frame.left && i->frame.right)
                EXPECT_GE(i->rect.width() - printing::textWidth(i->text, i->font), 8) << i->text.toStdString();
    const double right = r.pages[0].width - 10 * printing::kUnitsPerMM;
    for (const printing::PreparedItem* i : r.texts(0, printing::BandType::ColumnHeader))
        EXPECT_LE(i->rect.right(), right + 0.5) << i->text.toStdString();
    testsupport::keepPdf(r, QStringLiteral("销售发货单-金额"));
}

} // namespace

namespace {

// 发货仓库 not shown (isUseDepotOfSale off): a new note takes the first
// finished-product depot unseen. Another workstation deletes that depot
// after the window opened: 新建 takes the depots as they are then, and the
// note saves into the one left instead of being refused for a depot the
// clerk cannot choose.
TEST_F(DeliveryTest, AHiddenDepotDeletedSinceTheWindowOpenedIsNotHeldAgainstANewNote)
{
    conn().exec(QStringLiteral("INSERT INTO Depot (DepotNO, Depot, DepotType) VALUES "
                               "('P1', '一号成品仓', '成品仓库'), ('P2', '二号成品仓', '成品仓库')"));
    dm().sys.isUseDepotOfSale = false;
    threeLines();
    openNote();
    std::unique_ptr<db::Connection> other = db.tdb.openAnother();
    other->exec(QStringLiteral("DELETE FROM Depot WHERE DepotNO = 'P1'"));
    newNote();
    pick("bbGetMX", "ProductID", { o[1] });
    save();
    EXPECT_EQ(prompter.pending(), 0);
    EXPECT_EQ(storedRow(QStringLiteral("Sale_Master"), QStringLiteral("ListNO"), listNO()).value(QStringLiteral("DepotNO")).toString(),
              QStringLiteral("P2"));
}

} // namespace
