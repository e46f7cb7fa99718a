// An order deleted (the whole order, or a line with 删行 and 保存) while
// another workstation delivers or produces from it: the delete's question
// is open when the other workstation saves. The order's use guard is checked
// again inside the delete's transaction, so the order stays whole and no
// delivery or production row names a line that is gone.

#include "fixtures/ProductionDb.h"
#include "fixtures/WhileAsked.h"
#include "fixtures/Workstations.h"
#include "framework/GetBase1.h"
#include "production/GetOrderToProduce.h"
#include "production/Make.h"
#include "sales/Delivery.h"
#include "sales/Order.h"

#include <functional>
#include <memory>
#include <utility>

namespace {

using testsupport::WhileAsked;

class OrderDeleteRace : public testsupport::ProductionTest {
protected:
    void SetUp() override
    {
        ProductionTest::SetUp();
        production::RegisterPickers();
        dm().sys.isMustCheck = false;
    }

    // On its own workstation: a delivery note or production order of 80 of
    // order line `line`, saved.
    void useElsewhere(bool production, int line)
    {
        testsupport::Workstation w(db, 1);
        testsupport::ScriptedPrompter other;
        w.dm.prompter = &other;
        std::unique_ptr<framework::TfrmBase2> b;
        if (production) {
            auto f = std::make_unique<production::TfrmMake>(w.dm);
            f->open();
            b = std::move(f);
        } else {
            auto f = std::make_unique<sales::TfrmSale>(w.dm);
            f->open();
            b = std::move(f);
        }
        ASSERT_TRUE(b->runTool(QStringLiteral("bbAddList")));
        b->AdoMaster.setValue(QStringLiteral("IsUseSize"), 0);
        b->AdoMaster.setValue(QStringLiteral("BillNO"), QStringLiteral("F1"));
        other.expectDialog(QStringLiteral("GetBase1"), [line](core::DialogForm& f) {
            auto& p = dynamic_cast<framework::TfrmGetBase1&>(f);
            p.setFilterText(QLatin1String(production::TfrmGetOrderToProduce::DateBox), QStringLiteral("0"));
            p.find();
            for (p.AdoGetData.first(); !p.AdoGetData.eof(); p.AdoGetData.next())
                if (p.AdoGetData.asInt(QStringLiteral("ProductID")) == line)
                    p.DBGridEh1DblClick();
            return true;
        });
        ASSERT_TRUE(b->runTool(QStringLiteral("bbGetMX")));
        ASSERT_EQ(b->AdoItem.recordCount(), 1);
        b->AdoItem.edit();
        b->AdoItem.setValue(QStringLiteral("Qty"), 80);
        b->AdoItem.post();
        ASSERT_TRUE(b->runTool(QStringLiteral("bbSave")));
        ASSERT_FALSE(b->editing());
    }

    // On workstation d: 新建 on the delivery note, stock-out note or
    // production order, and the order line `line` picked with its open
    // quantity; not saved.
    std::unique_ptr<framework::TfrmBase2> pickedBill(core::TDM& d, testsupport::ScriptedPrompter& p, const QString& kind, int line)
    {
        std::unique_ptr<framework::TfrmBase2> b;
        if (kind == QLatin1String("生产指令单")) {
            auto f = std::make_unique<production::TfrmMake>(d);
            f->open();
            b = std::move(f);
        } else {
            auto f = kind == QLatin1String("销售出库单") ? std::make_unique<sales::TfrmSaleOut>(d) : std::make_unique<sales::TfrmSale>(d);
            f->open();
            b = std::move(f);
        }
        EXPECT_TRUE(b->runTool(QStringLiteral("bbAddList")));
        b->AdoMaster.setValue(QStringLiteral("IsUseSize"), 0);
        p.expectDialog(QStringLiteral("GetBase1"), [line](core::DialogForm& f) {
            auto& g = dynamic_cast<framework::TfrmGetBase1&>(f);
            g.setFilterText(QLatin1String(production::TfrmGetOrderToProduce::DateBox), QStringLiteral("0"));
            g.find();
            for (g.AdoGetData.first(); !g.AdoGetData.eof(); g.AdoGetData.next())
                if (g.AdoGetData.asInt(QStringLiteral("ProductID")) == line)
                    g.DBGridEh1DblClick();
            return true;
        });
        EXPECT_TRUE(b->runTool(QStringLiteral("bbGetMX")));
        EXPECT_EQ(b->AdoItem.recordCount(), 1);
        return b;
    }

    // Uses naming an order line that no longer exists.
    int orphanUses()
    {
        int n = 0;
        for (const char* t : { "Sale_Detail", "SaleOut_Detail", "Make_Detail" })
            n += count(QStringLiteral("SELECT COUNT(*) FROM %1 u WHERE NOT EXISTS (SELECT 1 FROM Order_Item o WHERE o.ProductID = u.ProductID)")
                           .arg(QLatin1String(t)));
        return n;
    }
};

// A presses 删除 on an open order and leaves the question open; B delivers
// (or produces) 80 of its line A100; A answers 是 and is refused with the
// guard's words. Once nothing uses the order, the same delete goes through.
TEST_F(OrderDeleteRace, AnOrderIsNotDeletedWhileItsQuestionWaitsAndAnotherWorkstationUsesIt)
{
    struct Case {
        bool production;
        QString refusal;
    } cases[] = {
        { false, QStringLiteral("订单明细记录在销售发货中已经使用，不能进行删除！") },
        { true, QStringLiteral("订单明细记录在生产指令中已经使用，不能进行删除！") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.production ? "生产指令" : "发货单");
        for (const char* t : { "Order_Master", "Order_Item", "Sale_Master", "Sale_Item", "Sale_Detail", "Make_Master",
                               "Make_Item", "Make_Detail" })
            conn().exec(QStringLiteral("DELETE FROM ") + QLatin1String(t));
        const QList<int> lines = insertOrder(QStringLiteral("O1"), QStringLiteral("D240305-001"), 1,
                                             { { "A100", 100, 5 }, { "B200", 40, 6 } });
        sales::TfrmOrder a(dm());
        a.open();
        ASSERT_TRUE(a.AdoMaster.locate(QStringLiteral("ListNO"), QStringLiteral("O1")));
        WhileAsked asking(prompter, QStringLiteral("真的要删除"), [&] { useElsewhere(c.production, lines[0]); });
        dm().prompter = &asking;
        prompter.expectMessage(QStringLiteral("真的要删除"), core::Yes).expectMessage(c.refusal);
        a.runTool(QStringLiteral("bbAlldel"));
        dm().prompter = &prompter;
        EXPECT_TRUE(asking.acted());
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Order_Master WHERE ListNO = 'O1'")), 1);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Order_Item WHERE ListNO = 'O1'")), 2);
        EXPECT_TRUE(a.AdoMaster.locate(QStringLiteral("ListNO"), QStringLiteral("O1")));
        EXPECT_EQ(a.AdoItem.recordCount(), 2);
        EXPECT_EQ(orphanUses(), 0);

        // Once the use is gone, the delete goes through.
        for (const char* t : { "Sale_Detail", "Make_Detail" })
            conn().exec(QStringLiteral("DELETE FROM ") + QLatin1String(t));
        prompter.expectMessage(QStringLiteral("真的要删除"), core::Yes);
        a.runTool(QStringLiteral("bbAlldel"));
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Order_Item WHERE ListNO = 'O1'")), 0);
    }
}

// B picks an order line on a delivery note, a stock-out note or a
// production order and has not saved; A deletes the order (nothing stored
// uses it yet, so the delete goes). B's save is refused naming the order,
// writes nothing and keeps the picked line; no use names a line that is gone.
TEST_F(OrderDeleteRace, ALinePickedFromAnOrderDeletedMeanwhileIsRefusedAndKeepsItsEdits)
{
    struct Case {
        const char* kind;
        const char* master;
        const char* item;
    } cases[] = {
        { "销售发货管理", "Sale_Master", "Sale_Item" },
        { "销售出库单", "SaleOut_Master", "SaleOut_Item" },
        { "生产指令单", "Make_Master", "Make_Item" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const QList<int> lines = insertOrder(QStringLiteral("O1"), QStringLiteral("D261216-007"), 1, { { "A100", 10, 5 } });
        std::unique_ptr<framework::TfrmBase2> b = pickedBill(dm(), prompter, QString::fromUtf8(c.kind), lines[0]);
        ASSERT_EQ(b->AdoItem.asInt(QStringLiteral("ProductID")), lines[0]);

        {
            testsupport::Workstation a(db, 1);
            testsupport::ScriptedPrompter other;
            a.dm.prompter = &other;
            sales::TfrmOrder order(a.dm);
            order.open();
            ASSERT_TRUE(order.AdoMaster.locate(QStringLiteral("ListNO"), QStringLiteral("O1")));
            other.expectMessage(QStringLiteral("真的要删除"), core::Yes);
            order.runTool(QStringLiteral("bbAlldel"));
            EXPECT_EQ(other.pending(), 0);
        }
        ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Order_Item WHERE ListNO = 'O1'")), 0);

        prompter.expectMessage(QStringLiteral("订单“D261216-007”的明细已被删除，请重新选取订单明细！"));
        b->runTool(QStringLiteral("bbSave"));
        EXPECT_EQ(prompter.pending(), 0);
        EXPECT_TRUE(b->editing());
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(c.master))), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(c.item))), 0);
        ASSERT_EQ(b->AdoItem.recordCount(), 1);
        EXPECT_EQ(b->AdoItem.asInt(QStringLiteral("ProductID")), lines[0]);
        EXPECT_DOUBLE_EQ(b->AdoItem.asFloat(QStringLiteral("Qty")), 10.0);
        EXPECT_EQ(orphanUses(), 0);
        b.reset();
    }
}

} // namespace
