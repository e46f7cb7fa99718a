// Labour prices: the price list refuses a second row alike, the look-up of an
// output line takes one price at once and offers several, and the per-type
// list of the output cards edits one type at a time.

#include "OutputFixture.h"
#include "production/MPrice.h"

namespace {

using production::LabourPriceKey;
using production::TfrmGetMPrice;
using production::TfrmMPrice;
using production::TfrmMPrice_LaL;

// Checks labour prices from entry to use: the price list that stores them, the look-up that
// fetches one for an output line, and the list that edits them by product type. fillRow() types a
// complete row and leaves only the unit to the caller, so two calls with the same unit make a
// duplicate. Messages and dialogs are announced to the prompter before the step that raises them,
// so each expectation stands ahead of its action.
class LabourPrice : public outputtest::OutputTest {
public:
    void fillRow(TfrmMPrice& f, const char* unit)
    {
        f.AdoItem.setValue(QStringLiteral("ProductNO"), QStringLiteral("A100"));
        // Type and process are typed as numbers, and the dataset replaces them with their names,
        // which the first test reads back.
        f.AdoItem.setValue(QStringLiteral("Type"), QStringLiteral("1"));          // the first 产品类型: 男鞋
        f.AdoItem.setValue(QStringLiteral("Unit"), QString::fromUtf8(unit));
        f.AdoItem.setValue(QStringLiteral("ProcessName"), QStringLiteral("1"));   // 压机
        f.AdoItem.setValue(QStringLiteral("Price"), 0.5);
    }
};

TEST_F(LabourPrice, ListRefusesIncompleteAndDuplicateRows)
{
    TfrmMPrice f(dm());
    f.open();
    ASSERT_TRUE(f.runTool(QStringLiteral("bbAdd")));
    f.AdoItem.setValue(QStringLiteral("Type"), QStringLiteral("男鞋"));
    prompter.expectMessage(QStringLiteral("[型号]不能为空，请先输入工序编号！"));
    // The refused row stays in the dataset, which is why fillRow() below can complete it and post
    // it again.
    EXPECT_THROW(f.AdoItem.post(), db::Abort);
    fillRow(f, "双");
    EXPECT_EQ(f.AdoItem.asString(QStringLiteral("Type")), QStringLiteral("男鞋"));
    EXPECT_EQ(f.AdoItem.asString(QStringLiteral("ProcessName")), QStringLiteral("压机"));
    f.AdoItem.post();
    ASSERT_TRUE(f.runTool(QStringLiteral("bbSave")));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM MPrice WHERE Creator = '张三' AND State = 0")), 1);

    ASSERT_TRUE(f.runTool(QStringLiteral("bbAdd")));
    fillRow(f, "双");
    prompter.expectMessage(QStringLiteral("A100男鞋/双[压机]的工价数据已存在，不能重复输入！"));
    // The duplicate is caught on posting, before anything is saved. Changing the unit alone is
    // then enough for the same row to pass.
    EXPECT_THROW(f.AdoItem.post(), db::Abort);
    f.AdoItem.setValue(QStringLiteral("Unit"), QStringLiteral("箱"));   // another unit is another price
    f.AdoItem.post();
    ASSERT_TRUE(f.runTool(QStringLiteral("bbSave")));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM MPrice")), 2);
}

TEST_F(LabourPrice, LookUpTakesOneAndOffersSeveral)
{
    price("A100", "压机", 0.5);
    price("A100", "压机", 0.7, "双", "黑");   // differs in colour only
    price("A1001", "压机", 0.6);
    price("A100", "出片", 0.3);
    // The key carries no colour, so a row's colour cannot narrow the result.
    auto key = [](const char* model) {
        LabourPriceKey k;
        k.productNO = QString::fromUtf8(model);
        k.type = QStringLiteral("男鞋");
        k.unit = QStringLiteral("双");
        k.processName = QStringLiteral("压机");
        return k;
    };
    double p = -1;
    EXPECT_TRUE(production::LookupLabourPrice(dm(), key("A1001"), p));   // one: no dialog
    EXPECT_EQ(p, 0.6);
    EXPECT_FALSE(production::LookupLabourPrice(dm(), key("Z9"), p));      // none: unchanged
    // An empty model would be part of every model in a partial match, so it has to find nothing.
    EXPECT_FALSE(production::LookupLabourPrice(dm(), key(""), p));
    EXPECT_EQ(p, 0.6);

    // The model matches in part, the colour not at all: three rows, lowest first.
    prompter.expectDialog(QStringLiteral("GetMPrice"), [](core::DialogForm& dlg) {
        auto& g = dynamic_cast<TfrmGetMPrice&>(dlg);
        EXPECT_EQ(g.caption(), QStringLiteral("工价表"));
        EXPECT_EQ(g.okCaption, QStringLiteral("选用(Enter)"));
        // The rows are 0.5 and 0.7 of A100 and 0.6 of A1001; the 0.3 belongs to another process.
        EXPECT_EQ(g.AdoGetData.recordCount(), 3);
        EXPECT_EQ(g.AdoGetData.asFloat(QStringLiteral("Price")), 0.5);
        g.AdoGetData.last();
        return true;
    });
    EXPECT_TRUE(production::LookupLabourPrice(dm(), key("A100"), p));
    EXPECT_EQ(p, 0.6);
    prompter.expectDialog(QStringLiteral("GetMPrice"), [](core::DialogForm&) { return false; });
    // Reset to a value no price has, so the check below shows that a cancelled dialog leaves the
    // variable alone.
    p = -1;
    EXPECT_FALSE(production::LookupLabourPrice(dm(), key("A100"), p));
    EXPECT_EQ(p, -1);

    // With isUsePSpec on the model must match exactly: colour still ignored.
    dm().sys.isUsePSpec = true;
    prompter.expectDialog(QStringLiteral("GetMPrice"), [](core::DialogForm& dlg) {
        // A1001 no longer matches, which leaves the two A100 rows of different colour.
        EXPECT_EQ(dynamic_cast<TfrmGetMPrice&>(dlg).AdoGetData.recordCount(), 2);
        return true;
    });
    EXPECT_TRUE(production::LookupLabourPrice(dm(), key("A100"), p));
}

TEST_F(LabourPrice, PerTypeListEditsTheChosenType)
{
    // Process 2 is inserted before process 1, so finding 裁断 first below shows that the list sorts
    // by process number and not by insertion.
    conn().exec(QStringLiteral("INSERT INTO MPrice (Type, ProcessNO, ProcessName, Price) VALUES ('男鞋', '2', '车面', 0.3), ('男鞋', '1', '裁断', 0.2),"
                               " ('女鞋', '1', '裁断', 0.25)"));
    TfrmMPrice_LaL f(dm());
    f.open();
    ASSERT_EQ(f.treeNodes.size(), 1);
    EXPECT_EQ(f.treeNodes[0].text, QStringLiteral("产品类型"));
    EXPECT_EQ(f.SelectedType, QStringLiteral("男鞋"));
    ASSERT_EQ(f.AdoItem.recordCount(), 2);
    f.AdoItem.first();
    EXPECT_EQ(f.AdoItem.asString(QStringLiteral("ProcessName")), QStringLiteral("裁断"));
    EXPECT_EQ(f.statusText(0), QStringLiteral("  记录数：2"));

    // The path runs from the root, node 0, to its second child, the type 女鞋 with one stored row.
    f.selectNode({ 0, 1 });
    EXPECT_EQ(f.AdoItem.recordCount(), 1);
    ASSERT_TRUE(f.runTool(QStringLiteral("bbAdd")));
    // The type is not entered here: the form takes it from the selected node, as the count for 女鞋
    // rising from 1 to 2 confirms.
    f.AdoItem.setValue(QStringLiteral("ProcessNO"), QStringLiteral("2"));
    f.AdoItem.setValue(QStringLiteral("ProcessName"), QStringLiteral("车面"));
    f.AdoItem.post();
    ASSERT_TRUE(f.runTool(QStringLiteral("bbSave")));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM MPrice WHERE Type = '女鞋'")), 2);

    f.selectNode({ 0 });   // the root: nothing to add or type
    EXPECT_FALSE(f.toolState(QStringLiteral("bbAdd")).enabled);
    EXPECT_TRUE(f.gridReadOnly());
}

} // namespace
