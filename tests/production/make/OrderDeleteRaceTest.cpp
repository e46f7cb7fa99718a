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

    // Uses naming an order line that no longer exists.
    int orphanUses()
    {
        int n = 0;
        for (const char* t : { "Sale_Detail", "Make_Detail" })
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

} // namespace
