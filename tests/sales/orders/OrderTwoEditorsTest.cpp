// Two clerks, each on a workstation of its own, hold the same stored sales
// order in 修改 and change the sizes of one line: the later 保存 is refused
// and keeps its edits, and the stored line is exactly the first one's, its
// sizes adding up to its 数量.

#include "fixtures/SalesDb.h"
#include "fixtures/Workstations.h"
#include "sales/Order.h"

namespace {

class OrderTwoEditors : public testsupport::SalesTest {};

struct Sizes {
    double s36, s37, s38, qty;
    bool operator==(const Sizes&) const = default;
};

Sizes sizesOf(const db::Dataset& lines)
{
    return { lines.asFloat(QStringLiteral("Size36")), lines.asFloat(QStringLiteral("Size37")),
             lines.asFloat(QStringLiteral("Size38")), lines.asFloat(QStringLiteral("Qty")) };
}

// 修改 of the order and its one line given these sizes; not saved.
void editLine(sales::TfrmOrder& f, const Sizes& s)
{
    ASSERT_TRUE(f.AdoMaster.locate(QStringLiteral("ListNO"), QStringLiteral("L1")));
    ASSERT_TRUE(f.runTool(QStringLiteral("bbEdit")));
    f.AdoItem.first();
    f.AdoItem.edit();
    f.AdoItem.setValue(QStringLiteral("Size36"), s.s36);
    f.AdoItem.setValue(QStringLiteral("Size37"), s.s37);
    f.AdoItem.setValue(QStringLiteral("Size38"), s.s38);
    f.AdoItem.setValue(QStringLiteral("Qty"), s.qty);
    f.AdoItem.post();
}

TEST_F(OrderTwoEditors, TheLaterSaveOfTheSameLineIsRefusedAndTheLineStaysWhole)
{
    insertOrder(QStringLiteral("L1"), QStringLiteral("D240305-001"), 1,
                { { "A100", 10, 5, { { "Size36", 2 }, { "Size37", 3 }, { "Size38", 5 } } } });
    sales::TfrmOrder a(dm());
    a.open();
    editLine(a, { 5, 3, 5, 13 });
    {
        testsupport::Workstation w(db, 1);
        testsupport::ScriptedPrompter other;
        w.dm.prompter = &other;
        sales::TfrmOrder b(w.dm);
        b.open();
        editLine(b, { 2, 7, 5, 14 });
        ASSERT_TRUE(b.runTool(QStringLiteral("bbSave")));
        EXPECT_FALSE(b.editing());
    }
    prompter.expectMessage(QStringLiteral("该单据已被其他工作站修改，您的修改没有保存。请取消后刷新，再重新修改！"));
    a.runTool(QStringLiteral("bbSave"));
    EXPECT_TRUE(a.editing());
    a.AdoItem.first();
    EXPECT_EQ(sizesOf(a.AdoItem), (Sizes{ 5, 3, 5, 13 }));
    const QVariantMap stored = storedRow(QStringLiteral("Order_Item"), QStringLiteral("ListNO"), QStringLiteral("L1"));
    EXPECT_EQ((Sizes{ stored.value(QStringLiteral("Size36")).toDouble(), stored.value(QStringLiteral("Size37")).toDouble(),
                      stored.value(QStringLiteral("Size38")).toDouble(), stored.value(QStringLiteral("Qty")).toDouble() }),
              (Sizes{ 2, 7, 5, 14 }));
}

} // namespace
