// Purchase orders and issue plans as the planner draws them from audited
// requirement lines: merging, rounding, the stock deduction, the links to
// the requirement lines and the guards.

#include "PlanningFixture.h"

#include "db/IniFile.h"

using namespace plantest;
using materials::TfrmOutPlanning;
using materials::TfrmStockPlanning;

namespace {

// gtest builds a new object for each test, and with it a new Plan, so no bill is carried from one
// test to the next.
struct Purchase : ::testing::Test, Plan {
    // Counts the rows that tie requirement lines to order lines, over all bills in the table. Pass
    // OutPlanning_Detail to count those of issue plans.
    int links(const QString& table = QStringLiteral("StockPlanning_Detail"))
    {
        return count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table));
    }
};

} // namespace

TEST_F(Purchase, RowsOfOneMaterialMergeIntoOneLineRoundedHalfToEven)
{
    // The three M001 quantities add up to 1.001 + 1.002 + 0.002 = 2.005, a tie at two decimal
    // places: rounding halves up would give 2.01, halves to even gives 2.00. SC-1 comes twice, to
    // show that a sale order is listed once in the merged line.
    const qint64 a = requirementLine(QStringLiteral("R1"), 1, 1.001, QStringLiteral("SC-1"));
    const qint64 b = requirementLine(QStringLiteral("R2"), 1, 1.002, QStringLiteral("SC-2"), QStringLiteral("B200"));
    const qint64 c = requirementLine(QStringLiteral("R3"), 1, 0.002, QStringLiteral("SC-1"));
    const qint64 other = requirementLine(QStringLiteral("R3"), 2, 4, QStringLiteral("SC-1"));
    auto f = newPlanning<TfrmStockPlanning>();
    pickLines(*f, { a, b, c, other });
    EXPECT_EQ(f->AdoMaster.asString(QStringLiteral("ProviderName")), QStringLiteral("供应商甲"));
    ASSERT_EQ(f->AdoItem.recordCount(), 2);
    f->AdoItem.first();
    // MRQty keeps the unrounded sum. It is compared with a tolerance because these decimals have
    // no exact binary form.
    EXPECT_NEAR(f->AdoItem.asFloat(QStringLiteral("MRQty")), 2.005, 1e-9);
    EXPECT_DOUBLE_EQ(f->AdoItem.asFloat(QStringLiteral("Qty")), 2.0);   // 2.005 to two places, halves to even
    EXPECT_EQ(f->AdoItem.asString(QStringLiteral("SaleOrder")), QStringLiteral("SC-1/SC-2"));
    EXPECT_EQ(f->AdoItem.asString(QStringLiteral("ProductNO")), QStringLiteral("A100/B200"));
    ASSERT_TRUE(save(*f));
    // Merging must not lose the sources: the one M001 line still has three links, one per
    // requirement line. With the link of the M002 line that makes four in the table.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM StockPlanning_Detail d JOIN StockPlanning_Item i"
                                   " ON i.ListNO = d.ListNO AND i.DetailNO = d.DetailNO WHERE i.GoodsNO = 1")),
              3);
    EXPECT_EQ(links(), 4);
    // Once linked to a purchase order, a requirement line is no longer offered to the next one.
    EXPECT_TRUE(offered(false).isEmpty());
}

TEST_F(Purchase, APickMergesIntoTheBillsLastLine)
{
    // M002 is entered before M001 on purpose, so that the order of entry differs from the order by
    // material code in which the lines reach the bill.
    const qint64 a = requirementLine(QStringLiteral("R1"), 2, 3, QStringLiteral("SC-1"));
    const qint64 b = requirementLine(QStringLiteral("R1"), 1, 4, QStringLiteral("SC-1"));
    auto f = newPlanning<TfrmStockPlanning>();
    pickLines(*f, { a, b });
    ASSERT_EQ(f->AdoItem.recordCount(), 2);
    ASSERT_TRUE(save(*f));
    // The picker sorts by material code: the bill's last line is M002.
    const qint64 later = requirementLine(QStringLiteral("R2"), 2, 6, QStringLiteral("SC-2"));
    f->bbEditClick();
    // The new M002 row meets M002 as the last line and joins it: 3 already saved plus 6 picked
    // gives 9, with no third line. Merging thus works across a save and not just within one pick.
    pickLines(*f, { later });
    ASSERT_EQ(f->AdoItem.recordCount(), 2);
    f->AdoItem.last();
    EXPECT_DOUBLE_EQ(f->AdoItem.asFloat(QStringLiteral("MRQty")), 9);
    EXPECT_DOUBLE_EQ(f->AdoItem.asFloat(QStringLiteral("Qty")), 9);
    EXPECT_EQ(f->AdoItem.asString(QStringLiteral("SaleOrder")), QStringLiteral("SC-1/SC-2"));
    ASSERT_TRUE(save(*f));
    // One distinct DetailNO for both ids shows that the old and the new requirement line hang on
    // the same order line. The third link counted below belongs to M001.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(DISTINCT DetailNO) FROM StockPlanning_Detail WHERE MRID IN (%1, %2)").arg(a).arg(later)), 1);
    EXPECT_EQ(links(), 3);
}

TEST_F(Purchase, TheDeductionLeavesWhatStockOrdersAndIssuesDoNotCover)
{
    // A null qty stands for a line that is fully covered and so has nothing to buy.
    struct Case { const char* name; double stock; QVariant qty; };
    // The need is 50. Stock and orders reduce it, and what still has to be issued is added back:
    // 50 - 30 - 10 + 5 = 15. With 60 in stock the result is 50 - 60 - 10 + 5 = -15, so the
    // quantity becomes null and not negative.
    const Case cases[] = { { "30 in stock, 10 on order, 5 awaiting issue", 30, 15.0 }, { "60 in stock covers it", 60, QVariant() } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a Plan of its own; otherwise the receipt and the orders of the first case
        // would count in the second.
        Plan t;
        t.l.receipt(QStringLiteral("RK1"), 1, QStringLiteral("A"), QDate(2024, 3, 18), { { 1, c.stock, {}, 2.0 } });
        // Another purchase order: 10 on order, and a quota line of 5 not yet issued.
        t.conn().exec(QStringLiteral("INSERT INTO StockPlanning_Master (ListNO, BillNO, BillType, State) VALUES ('P9', 'CG9', '采购订单', 1)"));
        t.conn().exec(QStringLiteral("INSERT INTO StockPlanning_Item (ListNO, DetailNO, GoodsNO, Qty) VALUES ('P9', 1, 1, 10)"));
        const qint64 quota = t.requirementLine(QStringLiteral("R9"), 1, 5, QStringLiteral("SC-9"));
        // The link to a purchase order is what makes the 5 count as awaiting issue. The line of 50
        // below has no such link yet and so stays out of that figure.
        t.conn().exec(QStringLiteral("INSERT INTO StockPlanning_Detail (ListNO, DetailNO, MRID) VALUES ('P9', 1, %1)").arg(quota));
        const qint64 need = t.requirementLine(QStringLiteral("R1"), 1, 50, QStringLiteral("SC-1"));
        auto f = t.newPlanning<TfrmStockPlanning>();
        t.pickLines(*f, { need });
        ASSERT_TRUE(f->runTool(QStringLiteral("bbDeductStock")));
        f->AdoItem.first();
        EXPECT_DOUBLE_EQ(f->AdoItem.asFloat(QStringLiteral("KCQty")), c.stock);
        EXPECT_DOUBLE_EQ(f->AdoItem.asFloat(QStringLiteral("InPQty")), 10);
        EXPECT_DOUBLE_EQ(f->AdoItem.asFloat(QStringLiteral("OutPQty")), 5);
        // Null is tested as such, since reading the field as a number could make a null look like
        // 0.
        EXPECT_EQ(f->AdoItem.value(QStringLiteral("Qty")).isNull(), c.qty.isNull());
        if (!c.qty.isNull())
            EXPECT_DOUBLE_EQ(f->AdoItem.asFloat(QStringLiteral("Qty")), c.qty.toDouble());
        // The covered line has no quantity, yet the save accepts it, because its MRQty of 50 is
        // still there.
        ASSERT_TRUE(t.save(*f));
        // Covered lines are kept but not shown while the bill is browsed.
        EXPECT_EQ(t.count(QStringLiteral("SELECT COUNT(*) FROM StockPlanning_Item WHERE ListNO <> 'P9'")), 1);
        EXPECT_EQ(f->AdoItem.recordCount(), c.qty.isNull() ? 0 : 1);
        // Edit mode brings the hidden line back, so the clerk can still change it. The cancel then
        // leaves the bill as it was saved.
        f->bbEditClick();
        EXPECT_EQ(f->AdoItem.recordCount(), 1);
        f->bbCancelClick();
    }
}

TEST_F(Purchase, ARemovedLineFreesItsRequirementLinesAlsoWhenTypedByHand)
{
    const qint64 picked = requirementLine(QStringLiteral("R1"), 1, 4, QStringLiteral("SC-1"));
    const qint64 merged = requirementLine(QStringLiteral("R1"), 2, 6, QStringLiteral("SC-1"));
    auto f = newPlanning<TfrmStockPlanning>();
    pickLines(*f, { picked });
    // A line typed by hand (material 2) becomes the last line; the next pick merges into it.
    f->AdoItem.append();
    // The row is filled through the dataset, as typing in the grid would do. It has no requirement
    // line behind it, so it gets no link of its own.
    f->AdoItem.setValue(QStringLiteral("GoodsNO"), 2);
    f->AdoItem.setValue(QStringLiteral("Qty"), 3);
    f->AdoItem.post();
    // The line needs a detail number as soon as it is posted, because the links of a later pick
    // refer to it.
    EXPECT_GT(f->AdoItem.asInt(QStringLiteral("DetailNO")), 0);
    ASSERT_TRUE(save(*f));
    f->bbEditClick();
    pickLines(*f, { merged });
    ASSERT_EQ(f->AdoItem.recordCount(), 2);
    ASSERT_TRUE(save(*f));
    // One link for the picked M001 row and one for the M002 row merged into the typed line. The 3
    // typed by hand adds none.
    EXPECT_EQ(links(), 2);
    f->bbEditClick();
    // Removing a row shortens the dataset, so the loop goes back to the first row each time until
    // none is left.
    while (!f->AdoItem.isEmpty()) {
        f->AdoItem.first();
        f->AdoItem.remove();
    }
    // The save is what frees the requirement lines: the links must be gone after it, and both
    // lines on offer again. A purchase order that has lost all its lines can still be saved.
    ASSERT_TRUE(save(*f));
    EXPECT_EQ(links(), 0);
    const QList<qint64> again = offered(false);
    EXPECT_TRUE(again.contains(picked));
    EXPECT_TRUE(again.contains(merged));
}

TEST_F(Purchase, ALineTypedByHandIsStoredUnderItsBill)
{
    // 增行, a material code typed (name, unit and price fill in), a quantity, 保存:
    // on a purchase order and on an issue plan, also after a picked line.
    const qint64 need = requirementLine(QStringLiteral("R1"), 1, 4, QStringLiteral("SC-1"));
    struct Case {
        const char* name;
        bool plan;
        bool afterPick;
    };
    for (const Case& c : { Case { "purchase order", false, false }, Case { "purchase order after a pick", false, true },
                           Case { "issue plan", true, false } }) {
        SCOPED_TRACE(c.name);
        // A pointer to the purchase order form holds either window, so the steps below are written
        // once. The picks use the purchase order picker, which fits because the issue plan case
        // makes none.
        std::unique_ptr<TfrmStockPlanning> f;
        if (c.plan)
            f = newPlanning<TfrmOutPlanning>();
        else
            f = newPlanning<TfrmStockPlanning>();
        if (c.afterPick)
            pickLines(*f, { need });
        // A purchase order without a supplier is refused at the save. A typed line does not bring
        // one along as a picked line does, so it is entered here.
        f->AdoMaster.setValue(QStringLiteral("ProviderName"), QStringLiteral("供应商甲"));
        f->bbAddClick();
        // Setting the code must look up the material: the name is checked before any save, and the
        // count below finds the line by GoodsNO 2, which was never typed.
        f->AdoItem.setValue(QStringLiteral("GoodsNO_BM"), QStringLiteral("M002"));
        EXPECT_EQ(f->AdoItem.asString(QStringLiteral("GoodsName")), QStringLiteral("布料"));
        f->AdoItem.setValue(QStringLiteral("Qty"), 15);
        // The three cases share one database, so the stored line is looked for under this bill's
        // own number.
        const QString listNO = f->AdoMaster.asString(QStringLiteral("ListNO"));
        ASSERT_TRUE(save(*f)) << prompter().messageTexts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM StockPlanning_Item WHERE ListNO = '%1' AND GoodsNO = 2 AND Qty = 15").arg(listNO)), 1);
        // This count covers the whole table: a line stored without its bill would appear in no
        // window, and the check above would just report it as absent.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM StockPlanning_Item WHERE ListNO IS NULL")), 0);
        // The window shows it, after the save and after 刷新.
        EXPECT_TRUE(f->AdoItem.locate(QStringLiteral("GoodsNO"), 2));
        f->bbRefreshClick();
        EXPECT_TRUE(f->AdoItem.locate(QStringLiteral("GoodsNO"), 2));
        EXPECT_EQ(f->AdoItem.recordCount(), c.afterPick ? 2 : 1);
    }
}

TEST_F(Purchase, SaveChecksAndReceiptGuards)
{
    const qint64 need = requirementLine(QStringLiteral("R1"), 1, 4, QStringLiteral("SC-1"));
    auto f = newPlanning<TfrmStockPlanning>();
    pickLines(*f, { need });
    // The pick has filled the supplier from the requirement line, so it has to be emptied again to
    // reach this check.
    f->AdoMaster.setValue(QStringLiteral("ProviderName"), QString());
    prompter().expectMessage(QStringLiteral("\"供应商\"不能为空，请输入后再保存！"));
    EXPECT_FALSE(save(*f));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM StockPlanning_Master")), 0);
    f->AdoMaster.setValue(QStringLiteral("ProviderName"), QStringLiteral("供应商甲"));
    f->AdoItem.first();
    // Both quantities are cleared, because a null Qty alone is allowed: it marks a line covered by
    // stock. The refusal comes from the missing MRQty, and putting back 4 there is enough for the
    // save while Qty stays null.
    f->AdoItem.setValue(QStringLiteral("Qty"), QVariant());
    f->AdoItem.setValue(QStringLiteral("MRQty"), QVariant(), true);
    f->AdoItem.post();
    prompter().expectMessage(QStringLiteral("[需采购量]不能为零，请先输入！"));
    EXPECT_FALSE(save(*f));
    f->AdoItem.setValue(QStringLiteral("MRQty"), 4, true);
    f->AdoItem.post();
    ASSERT_TRUE(save(*f));
    EXPECT_EQ(f->AdoMaster.asDateTime(QStringLiteral("Complete_Date")).date(), QDate(2024, 3, 23));
    // A receipt against the line.
    const qint64 sp = count(QStringLiteral("SELECT MAX(ID) FROM StockPlanning_Item"));
    l.receipt(QStringLiteral("RK1"), 1, QStringLiteral("A"), QDate(2024, 3, 20), { { 1, 2, {}, 2.0 } });
    // The receipt points at the order line through spID; that link is what the guards look for.
    // The statement has no condition because this test books a single receipt.
    conn().exec(QStringLiteral("UPDATE GoodsIN_Item SET spID = %1").arg(sp));
    f->bbEditClick();
    f->AdoItem.first();
    prompter().expectMessage(QStringLiteral("该物料已入库，不能删除此条订购记录！"));
    // The refusal shows its message and then throws, so the row stays and the caller's next steps
    // are not run. Deleting the whole bill below gives the same message without an exception
    // reaching the test.
    EXPECT_THROW(f->AdoItem.remove(), db::Abort);
    // Leaves edit mode first, so that the deletion of the bill is tried on the saved state.
    f->bbCancelClick();
    prompter().expectMessage(QStringLiteral("该物料已入库，不能删除此条订购记录！"));
    f->bbAlldelClick();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM StockPlanning_Master")), 1);
}

// 选取物料需求明细 of a line whose bill of materials names 东莞皮厂: an empty
// header takes it; over a supplier the clerk chose he is asked (否 by
// default) and keeps his unless he answers 是; the same supplier asks
// nothing. The bill is stored with the supplier the header shows.
TEST_F(Purchase, APickFillsAnEmptySupplierAndAsksBeforeReplacingTheChosenOne)
{
    conn().exec(QStringLiteral("INSERT INTO Providers (ProviderNO, ProviderName, Recoll, State) VALUES (2, '温州鞋材', 'WZXC', 0)"));
    conn().exec(QStringLiteral("INSERT INTO Providers (ProviderNO, ProviderName, Recoll, State) VALUES (3, '东莞皮厂', 'DGPC', 0)"));
    const struct Case {
        const char* name;
        const char* chosen;   // typed into the header before the pick; nullptr: none
        int answer;           // to the question; 0: none is asked
        int provider;         // the header's supplier after the pick and as stored
        const char* providerName;
    } cases[] = {
        { "none chosen", nullptr, 0, 3, "东莞皮厂" },
        { "温州鞋材 chosen, 否", "温州鞋材", core::No, 2, "温州鞋材" },
        { "温州鞋材 chosen, 是", "温州鞋材", core::Yes, 3, "东莞皮厂" },
        { "东莞皮厂 chosen", "东莞皮厂", 0, 3, "东莞皮厂" },
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++n;
        // A line linked in one case is not offered in the next, so every case brings its own
        // requirement bill and order number: R1 with SC-1, R2 with SC-2 and so on.
        const qint64 need = requirementLine(QStringLiteral("R%1").arg(n), 1, 4, QStringLiteral("SC-%1").arg(n));
        // The helper writes supplier 1 on each line; this makes it the supplier the cases expect.
        conn().exec(QStringLiteral("UPDATE MaterielRequirement_Item SET ProviderNO = 3, ProviderName = '东莞皮厂' WHERE ID = %1").arg(need));
        auto f = newPlanning<TfrmStockPlanning>();
        if (c.chosen) {
            f->AdoMaster.setValue(QStringLiteral("ProviderName"), QString::fromUtf8(c.chosen));
            // Typing the name has to resolve to a number. Without this check a failed lookup would
            // leave the header as if no supplier had been chosen, and the case would test
            // something else.
            ASSERT_NE(f->AdoMaster.asInt(QStringLiteral("ProviderNO")), 0);
        }
        // This test goes through the window's own button and not through pickLines, since the
        // question about the supplier belongs to that path. The handler plays the clerk inside the
        // dialog: search, tick the one line, confirm. It must be queued before the tool runs.
        prompter().expectDialog(QStringLiteral("GetData4"), [need](core::DialogForm& d) {
            auto& p = dynamic_cast<materials::TfrmGetRequirementLines&>(d);
            p.bbFindExecute();
            for (int row = 1; row <= p.AdoGetData.recordCount(); ++row) {
                p.AdoGetData.setRecNo(row);
                if (p.AdoGetData.value(QStringLiteral("ID")).toLongLong() == need)
                    p.DBGridEh1DblClick();
            }
            p.bbOKExecute();
            return true;
        });
        if (c.answer != 0)
            prompter().expectMessage(QStringLiteral("本单的供应商是“温州鞋材”，选取的物料需求明细的供应商是“东莞皮厂”。\n是否改用“东莞皮厂”？"),
                                     c.answer);
        // The prompter keeps its messages over all cases, so the number before the click is noted
        // and just the increase is checked.
        const int shown = prompter().messages().size();
        ASSERT_TRUE(f->runTool(QStringLiteral("bbSelect")));
        // Nothing left pending proves that the dialog was opened and, where an answer was queued,
        // that the question was asked.
        EXPECT_EQ(prompter().pending(), 0);
        ASSERT_EQ(prompter().messages().size(), shown + (c.answer != 0 ? 1 : 0));
        if (c.answer != 0) {
            EXPECT_EQ(prompter().messages().back().defaultButton, int(core::No)) << "the chosen supplier stays unless the clerk says otherwise";
        }
        ASSERT_EQ(f->AdoItem.recordCount(), 1);
        EXPECT_EQ(f->AdoMaster.asInt(QStringLiteral("ProviderNO")), c.provider);
        EXPECT_EQ(f->AdoMaster.asString(QStringLiteral("ProviderName")), QString::fromUtf8(c.providerName));
        const QString listNO = f->AdoMaster.asString(QStringLiteral("ListNO"));
        ASSERT_TRUE(save(*f)) << prompter().messageTexts().join(QLatin1Char('|')).toStdString();
        // Number and name are stored side by side, so both must follow the answer. A mismatch,
        // such as 2 with the name of supplier 3, would give a count of 0.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM StockPlanning_Master WHERE ListNO = '%1' AND ProviderNO = %2 AND ProviderName = '%3'")
                            .arg(listNO)
                            .arg(c.provider)
                            .arg(QString::fromUtf8(c.providerName))),
                  1);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM StockPlanning_Detail WHERE ListNO = '%1' AND MRID = %2").arg(listNO).arg(need)), 1);
    }
}

TEST_F(Purchase, PackagingSizesNeitherMakeNorCheckTheQuantity)
{
    // Has to be written before the window is created, because the report suffix is checked right
    // after opening.
    db::IniFile(dm().AppPath + QStringLiteral("Setting.INI")).writeString(core::UserSettingSection, QStringLiteral("采购_尺码"), QStringLiteral("0"));
    // The size figure 7 disagrees with the quantity 4 on purpose. If sizes made the quantity it
    // would become 7, and if they were checked against it the save would be refused.
    const qint64 need = requirementLine(QStringLiteral("R1"), 1, 4, QStringLiteral("SC-1"), QStringLiteral("A100"), 10,
                                        { { QStringLiteral("S38"), 7 } });
    auto f = newPlanning<TfrmStockPlanning>();
    EXPECT_EQ(f->ReportSuffix, QStringLiteral("_包装"));
    f->AdoMaster.setValue(QStringLiteral("IsUseSize"), 1);
    pickLines(*f, { need });
    f->AdoItem.first();
    EXPECT_DOUBLE_EQ(f->AdoItem.asFloat(QStringLiteral("Qty")), 4);
    EXPECT_DOUBLE_EQ(f->AdoItem.asFloat(QStringLiteral("S38")), 7);
    EXPECT_TRUE(save(*f));
}

TEST_F(Purchase, IssuePlansMergeByMaterialAndProduct)
{
    // An issue plan merges by product as well as material: a and b share M001 and A100 and become
    // one line, 4 + 6 = 10 over 10 + 20 = 30 pairs. The last one is M001 too, but for B200, so it
    // keeps its own line. A purchase order would put all three together.
    const qint64 a = requirementLine(QStringLiteral("R1"), 1, 4, QStringLiteral("SC-1"), QStringLiteral("A100"), 10);
    const qint64 b = requirementLine(QStringLiteral("R2"), 1, 6, QStringLiteral("SC-2"), QStringLiteral("A100"), 20);
    const qint64 c = requirementLine(QStringLiteral("R2"), 1, 5, QStringLiteral("SC-2"), QStringLiteral("B200"), 5);
    // Taken by a purchase order already: still offered to issue plans.
    auto p = newPlanning<TfrmStockPlanning>();
    pickLines(*p, { a });
    ASSERT_TRUE(save(*p));
    auto f = newPlanning<TfrmOutPlanning>();
    EXPECT_EQ(f->AdoMaster.asString(QStringLiteral("BillNO")).left(2), QStringLiteral("LJ"));
    pickLines(*f, { a, b, c }, true);
    ASSERT_EQ(f->AdoItem.recordCount(), 2);
    f->AdoItem.first();
    EXPECT_DOUBLE_EQ(f->AdoItem.asFloat(QStringLiteral("Qty")), 10);
    EXPECT_DOUBLE_EQ(f->AdoItem.asFloat(QStringLiteral("P_Qty")), 30);
    EXPECT_EQ(f->AdoItem.asString(QStringLiteral("SaleOrder")), QStringLiteral("SC-1/SC-2"));
    // The usage per pair is worked out again from the merged totals, 10 / 30, and not taken over
    // from one of the rows.
    EXPECT_DOUBLE_EQ(f->AdoItem.asFloat(QStringLiteral("PerQty")), 10.0 / 30);
    f->AdoItem.last();
    EXPECT_EQ(f->AdoItem.asString(QStringLiteral("ProductNO")), QStringLiteral("B200"));
    // A plan line needs a quantity of its own. The purchase order accepts a line without one as
    // long as MRQty is there; here 0 is refused with a different message.
    f->AdoItem.setValue(QStringLiteral("Qty"), 0);
    f->AdoItem.post();
    prompter().expectMessage(QStringLiteral("[订购数量]不能为零，请先输入！"));
    EXPECT_FALSE(save(*f));
    f->AdoItem.setValue(QStringLiteral("Qty"), 5);
    f->AdoItem.post();
    ASSERT_TRUE(save(*f));
    // Plans and purchase orders keep their links in separate tables, so the three links of the
    // plan leave the one link of the purchase order alone.
    EXPECT_EQ(links(QStringLiteral("OutPlanning_Detail")), 3);
    EXPECT_EQ(links(), 1);
    // In a plan, still offered to purchase orders; no awaiting-issue figure counts plans.
    EXPECT_TRUE(offered(false).contains(b));
    EXPECT_TRUE(offered(true).isEmpty());
    // Of the three M001 lines just the first, with 4, is linked to a purchase order. The 6 and the
    // 5 are in the plan alone and do not count; otherwise the figure would be 15.
    EXPECT_DOUBLE_EQ(TfrmStockPlanning::AwaitingIssueQtyOf(dm(), 1, QStringLiteral("X")), 4);
}
