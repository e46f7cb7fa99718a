// 复制单据来新建 on the delivery and stock-out notes: with isMustOrder every
// line must come from a pick, so a copy is refused with the reason before
// anything changes, instead of leaving a new note whose copied lines were
// all cancelled; without it the copy keeps each line's tie to its order line.

#include "fixtures/SalesDb.h"
#include "sales/Delivery.h"

#include <functional>
#include <memory>

namespace {

struct CopyCase {
    const char* what;
    const char* master;
    const char* item;
    std::function<std::unique_ptr<sales::TfrmSale>(core::TDM&)> window;
};

const CopyCase kCases[] = {
    { "delivery note", "Sale_Master", "Sale_Item", [](core::TDM& dm) { return std::make_unique<sales::TfrmSale>(dm); } },
    { "stock-out note", "SaleOut_Master", "SaleOut_Item",
      [](core::TDM& dm) { return std::make_unique<sales::TfrmSaleOut>(dm); } },
};

class DeliveryCopy : public testsupport::SalesTest, public ::testing::WithParamInterface<int> {
protected:
    // An audited note F-0001 of 30 pairs picked from an order line of 100.
    std::unique_ptr<sales::TfrmSale> noteToCopy(const CopyCase& c)
    {
        orderLine = insertOrder("L1", "D240305-001", 1, { { "A100", 100, 5 } }).first();
        conn().exec(QStringLiteral("INSERT INTO %1 (ListNO, BillNO, State, CustomerNO, Customer, Place, IsUseSize, SizeTypeNO,"
                                   " Create_Date) VALUES ('S0', 'F-0001', 1, 1, '华南鞋业', '华南鞋业', 0, '01', '2024-03-05 09:00:00')")
                        .arg(QLatin1String(c.master)));
        conn().exec(QStringLiteral("INSERT INTO %1 (ListNO, DetailNO1, ProductID, Order_BillNO, ProductNO, Unit, Qty, Price,"
                                   " Customer, Place) VALUES ('S0', 1, :p, 'D240305-001', 'A100', '双', 30, 5, '华南鞋业', '华南鞋业')")
                        .arg(QLatin1String(c.item)),
                    { { "p", orderLine } });
        std::unique_ptr<sales::TfrmSale> w = c.window(dm());
        w->open();
        return w;
    }
    int orderLine = 0;
};

TEST_P(DeliveryCopy, WithMustOrderTheCopyIsRefusedWithItsReason)
{
    const CopyCase& c = kCases[GetParam()];
    SCOPED_TRACE(c.what);
    dm().sys.isMustOrder = true;
    auto w = noteToCopy(c);
    // No bill number is asked for: the refusal comes first.
    prompter.expectMessage(QStringLiteral("必须从订单选取，不能复制单据来新建"));
    EXPECT_TRUE(w->runTool(QStringLiteral("Add_2")));
    EXPECT_EQ(prompter.pending(), 0);
    EXPECT_FALSE(w->editing());
    EXPECT_EQ(w->AdoMaster.recordCount(), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(c.master))), 1);
}

TEST_P(DeliveryCopy, WithoutMustOrderTheCopiedLinesKeepTheirOrderLines)
{
    const CopyCase& c = kCases[GetParam()];
    SCOPED_TRACE(c.what);
    auto w = noteToCopy(c);
    prompter.expectInput(QStringLiteral("F-0001"), QStringLiteral("被复制"));
    ASSERT_TRUE(w->runTool(QStringLiteral("Add_2")));
    ASSERT_TRUE(w->editing());
    ASSERT_EQ(w->AdoItem.recordCount(), 1);
    EXPECT_EQ(w->AdoItem.asInt(QStringLiteral("ProductID")), orderLine);
    EXPECT_DOUBLE_EQ(w->AdoItem.asFloat(QStringLiteral("Qty")), 30);
    ASSERT_TRUE(w->runTool(QStringLiteral("bbCancel")));
}

INSTANTIATE_TEST_SUITE_P(Notes, DeliveryCopy, ::testing::Range(0, 2));

} // namespace
