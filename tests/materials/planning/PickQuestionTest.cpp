// The picks of the planning windows start again from the stored lines: with
// a line typed and not saved they ask before the picker opens whether it may
// go. 否 opens no picker and keeps the line; 是 opens it and the picked lines
// take the typed one's place.

#include "PlanningFixture.h"

#include "framework/GetBase1.h"

#include <functional>

using namespace plantest;

namespace {

struct PickQuestion : ::testing::Test, Plan {};

} // namespace

TEST_F(PickQuestion, APickAsksBeforeItsPickerOpensWhetherTheTypedLineMayGo)
{
    // Both records are stored before a window is made, since the pickers read their rows from
    // storage; with nothing to offer, the isEmpty check in the picker callback would fail.
    requirementLine(QStringLiteral("R1"), 1, 4, QStringLiteral("SC-1"));
    production(QStringLiteral("M1"), { { QStringLiteral("A100"), 10 } });
    const QString question = QStringLiteral("明细中有尚未保存的修改，选取后将放弃这些修改。是否继续？");
    // The typed line is recognised by this quantity alone. It differs from the 4 and 10 set up
    // above, and 7.25 is exact in binary, so looking it up meets no rounding.
    const double typedQty = 7.25;   // no pick brings this figure
    struct Case {
        const char* name;
        // A factory, so that each case gets a fresh window inside the loop; the lambdas capture
        // this to reach the fixture's helpers.
        std::function<std::unique_ptr<framework::TfrmBase2>()> make;
        const char* picker;
        // Null where the case sets no header field; headerValue is then not read.
        const char* headerField;
        const char* headerValue;
    };
    const Case cases[] = {
        { "purchase order", [this] { return std::unique_ptr<framework::TfrmBase2>(newPlanning<materials::TfrmStockPlanning>()); },
          "GetData4", "ProviderName", "供应商甲" },
        { "issue plan", [this] { return std::unique_ptr<framework::TfrmBase2>(newPlanning<materials::TfrmOutPlanning>()); }, "GetData2",
          nullptr, nullptr },
        { "material requirement", [this] { return std::unique_ptr<framework::TfrmBase2>(newRequirement()); }, "GetData3", "SaleOrder",
          "SC-1" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = c.make();
        ASSERT_TRUE(f->editing());
        if (c.headerField)
            f->AdoMaster.setValue(QLatin1String(c.headerField), QString::fromUtf8(c.headerValue));
        ASSERT_TRUE(f->runTool(QStringLiteral("bbAdd")));
        f->AdoItem.setValue(QStringLiteral("GoodsNO_BM"), QStringLiteral("M002"));
        f->AdoItem.setValue(QStringLiteral("Qty"), typedQty);
        // Posting puts the line among the window's items, but no save is run, so it still counts
        // as typed and not saved.
        f->AdoItem.post();
        // 否 has to come first: it leaves the typed line in place for the 是 round, whereas 是 would
        // replace it and leave 否 nothing to keep.
        for (const int answer : { int(core::No), int(core::Yes) }) {
            SCOPED_TRACE(answer == core::No ? "否" : "是");
            // Answers are queued before the tool runs, because the question and the picker come up
            // within runTool.
            prompter().expectMessage(question, answer);
            if (answer == core::Yes)
                prompter().expectDialog(QLatin1String(c.picker), [](core::DialogForm& d) {
                    // The reference cast throws if the dialog is of another type, which fails the
                    // test.
                    auto& p = dynamic_cast<framework::TfrmGetBase1&>(d);
                    p.bbFindExecute();
                    EXPECT_FALSE(p.AdoGetData.isEmpty()) << "the source is offered";
                    p.CheckBoxAllClick(true);
                    p.bbOKExecute();
                    return true;
                });
            ASSERT_TRUE(f->runTool(QStringLiteral("bbSelect")));
            EXPECT_EQ(prompter().pending(), 0) << "the question comes first; 否 opens no picker";
            const bool typedThere = f->AdoItem.locate(QStringLiteral("Qty"), typedQty);
            if (answer == core::No) {
                EXPECT_EQ(f->AdoItem.recordCount(), 1);
                EXPECT_TRUE(typedThere) << "否 keeps the typed line";
            } else {
                // Without this check, a list that was merely emptied would also pass the next one.
                EXPECT_GT(f->AdoItem.recordCount(), 0);
                EXPECT_FALSE(typedThere) << "the pick replaces the typed line";
                EXPECT_TRUE(f->AdoItem.locate(QStringLiteral("GoodsNO"), 1)) << "the picked material is there";
            }
        }
        f->bbCancelClick();
        EXPECT_EQ(prompter().pending(), 0);
    }
}
