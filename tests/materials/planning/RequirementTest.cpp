// The material requirement as the planner draws it from production lines
// and bills of materials: the expansion, the marks on the production lines
// across pick, save, cancel and delete, and the guards of purchased lines.

#include "PlanningFixture.h"

#include "db/ProcedureRegistry.h"
#include "masterdata/Boms.h"

using namespace plantest;
using materials::TfrmMaterielRequirement;

namespace {

struct Requirement : ::testing::Test, Plan {
    // These sizes add up to 12 pairs while the orders using them have a quantity of 10. The
    // difference shows whether a result was built from the sizes or from the line quantity.
    static const inline Sizes lineSizes { { QStringLiteral("S38"), 4 }, { QStringLiteral("S39"), 4 }, { QStringLiteral("SL"), 4 } };
};

} // namespace

TEST_F(Requirement, TheProcedureMultipliesEachBillLineByTheProductionLine)
{
    // The bill of materials is set on the line here, because the procedure is called directly and
    // no picker has run to write it.
    const int id = production(QStringLiteral("M1"), { { QStringLiteral("A100"), 10 } }, lineSizes, QStringLiteral("B1")).first();
    auto rows = db::ProcedureRegistry::instance().run(conn(), QStringLiteral("p_MaterielRequirement"),
                                                      { { QStringLiteral("@strOrder"), QString::number(id) } });
    ASSERT_EQ(rows->recordCount(), 3);
    struct Want { const char* code; double bQty, qty, s38, s39, sl; };
    const Want want[] = { { "M001", 2, 20, 0, 0, 0 }, { "M002", 0.25, 2.5, 0, 0, 0 }, { "M001", 0, 0, 6, 8, 4 } };
    // The loop moves both lists on together, so the rows must come in the order of the bill's
    // lines. M001 appears twice, and its two lines are not merged.
    rows->first();
    for (const Want& w : want) {
        SCOPED_TRACE(w.code);
        EXPECT_EQ(rows->asString(QStringLiteral("GoodsNO_BM")), QLatin1String(w.code));
        EXPECT_DOUBLE_EQ(rows->asFloat(QStringLiteral("B_Qty")), w.bQty);
        EXPECT_DOUBLE_EQ(rows->asFloat(QStringLiteral("P_Qty")), 10);
        EXPECT_DOUBLE_EQ(rows->asFloat(QStringLiteral("Qty")), w.qty);
        EXPECT_DOUBLE_EQ(rows->asFloat(QStringLiteral("S38")), w.s38);
        EXPECT_DOUBLE_EQ(rows->asFloat(QStringLiteral("S39")), w.s39);
        EXPECT_DOUBLE_EQ(rows->asFloat(QStringLiteral("SL")), w.sl);
        EXPECT_EQ(rows->asString(QStringLiteral("SaleOrder")), QStringLiteral("SC-M1"));
        EXPECT_EQ(rows->asString(QStringLiteral("Color")), QStringLiteral("黑"));
        EXPECT_EQ(rows->asInt(QStringLiteral("MakeID")), id);
        rows->next();
    }
    // Nothing but numbers reaches the statement.
    auto none = db::ProcedureRegistry::instance().run(conn(), QStringLiteral("p_MaterielRequirement"),
                                                      { { QStringLiteral("@strOrder"), QStringLiteral("0) OR (1=1") } });
    // The production line added above would come back if the condition took effect, so an empty
    // result shows that the text was dropped.
    EXPECT_TRUE(none->isEmpty());
}

TEST_F(Requirement, APickBecomesLinesWithSizeTotalsAndTheSaveTakesTheProductionLine)
{
    // No bill of materials is given, so the B1 seen after the pick must come from the match on the
    // product.
    const int id = production(QStringLiteral("M1"), { { QStringLiteral("A100"), 10 } }, lineSizes).first();
    auto f = newRequirement();
    pick(*f, { id });
    EXPECT_EQ(bomOf(id), QStringLiteral("B1"));   // written at the pick, before any save
    ASSERT_EQ(f->AdoItem.recordCount(), 3);
    f->AdoItem.setRecNo(3);
    // 6 + 8 + 4 left feet counted as half.
    EXPECT_DOUBLE_EQ(f->AdoItem.asFloat(QStringLiteral("Qty")), 16);
    EXPECT_EQ(f->AdoMaster.asString(QStringLiteral("SaleOrder")), QStringLiteral("SC-M1"));
    EXPECT_EQ(f->AdoMaster.asString(QStringLiteral("P_Qty")), QStringLiteral("10"));
    // The pick writes the bill of materials to the production line but does not mark it as taken;
    // that waits for the save. A cancel in between therefore has just the bill of materials to put
    // back.
    EXPECT_EQ(isMR(id), 0);
    ASSERT_TRUE(save(*f));
    EXPECT_EQ(isMR(id), 1);
    // The production line is recorded several times at the save: as text in sOrderID, as a detail
    // row, and as MakeID on the header and on each of the three lines. These have to agree.
    EXPECT_EQ(text(QStringLiteral("SELECT sOrderID FROM MaterielRequirement_Master")), QString::number(id));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MaterielRequirement_Detail")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MaterielRequirement_Item WHERE MakeID = %1").arg(id)), 3);
    EXPECT_EQ(count(QStringLiteral("SELECT MakeID FROM MaterielRequirement_Master")), id);
    // The list of picked lines covers the current edit alone, so the save must empty it; a later
    // cancel would otherwise undo a saved pick.
    EXPECT_TRUE(f->PickedMakeIDs.isEmpty());
}

// A bill whose first line is whole and unsized, then fractions per size and
// per pair: the figures after the first keep their fractions through the
// procedure and the pick, on either back end.
TEST_F(Requirement, FractionsAfterAWholeFirstLineAreKept)
{
    bom(QStringLiteral("B2"), QStringLiteral("A200"), 1);
    // The first row gives a whole 20. If a column took its type from that row, the 15.7 of the
    // third row would be cut to 15, which is what this order of lines is meant to catch.
    bomLine(QStringLiteral("B2"), 1, 1, 2, false, false);
    bomLine(QStringLiteral("B2"), 2, 1, 0, false, true,
            { { QStringLiteral("S38"), 0.6 }, { QStringLiteral("S39"), 1.35 }, { QStringLiteral("SL"), 0.5 } });
    bomLine(QStringLiteral("B2"), 3, 2, 1.57, false, false);
    const int id = production(QStringLiteral("M1"), { { QStringLiteral("A200"), 10 } }, lineSizes).first();
    struct Want { double qty, s38, s39, sl; };
    // Sized: 4 x 0.6, 4 x 1.35, 4 x 0.5 (left feet count half in the line's total).
    const Want want[] = { { 20, 0, 0, 0 }, { 8.8, 2.4, 5.4, 2 }, { 15.7, 0, 0, 0 } };
    auto f = newRequirement();
    pick(*f, { id });
    ASSERT_EQ(f->AdoItem.recordCount(), 3);
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        f->AdoItem.setRecNo(row + 1);
        EXPECT_NEAR(f->AdoItem.asFloat(QStringLiteral("Qty")), want[row].qty, 1e-9);
        EXPECT_NEAR(f->AdoItem.asFloat(QStringLiteral("S38")), want[row].s38, 1e-9);
        EXPECT_NEAR(f->AdoItem.asFloat(QStringLiteral("S39")), want[row].s39, 1e-9);
        EXPECT_NEAR(f->AdoItem.asFloat(QStringLiteral("SL")), want[row].sl, 1e-9);
    }
}

TEST_F(Requirement, PicksAsTheCasesSay)
{
    // A null product means that nothing is picked in the second step, and an empty refusal means
    // that the save has to succeed. The line count is read from the window and not from the table.
    struct Case {
        const char* name;
        bool savedFirst;        // a bill with the A100 line saved before
        const char* product;    // of the line picked in this edit
        bool dropLines;         // all lines deleted before the save
        const char* refusal;
        int lines;              // after the save (or at the refusal)
        bool firstTaken, secondTaken;
    };
    const Case cases[] = {
        { "no bill of materials: the clerk is told, nothing taken or saved", false, "Z900", false, "[单据编号]不能为空", 0, false, false },
        { "a bill of materials without lines keeps the lines and still marks", true, "E500", false, "", 3, true, true },
        { "no line left frees every production line", true, nullptr, true, "", 0, false, false },
        { "a second pick keeps the saved lines", true, "A100", false, "", 6, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A Plan for each case, because the queries at the end read the master and detail tables
        // without naming a bill.
        Plan t;
        t.bom(QStringLiteral("B5"), QStringLiteral("E500"), 1);   // a bill of materials with no line
        // This order has no size quantities, yet the sized line of B1 still gives a row; that is
        // why one pick counts as 3 lines and two picks as 6.
        const int first = t.production(QStringLiteral("M1"), { { QStringLiteral("A100"), 10 } }).first();
        auto f = t.newRequirement();
        if (c.savedFirst) {
            t.pick(*f, { first });
            ASSERT_TRUE(t.save(*f));
            // The saved bill is opened again, so that the pick or the deletion works on stored
            // lines and not on new ones.
            f->bbEditClick();
        }
        int second = 0;
        if (c.product) {
            second = t.production(QStringLiteral("M2"), { { QLatin1String(c.product), 5 } }).first();
            // There is no bill of materials for Z900. The message must name the order, product and
            // pairs, and the production line must stay untouched, so that it can be picked again
            // later.
            const bool withoutBOM = QLatin1String(c.product) == QLatin1String("Z900");
            if (withoutBOM)
                t.prompter().expectMessage(QStringLiteral("指令单号SC-M2：Z900 男鞋 黑 客户甲，5双"));
            t.pick(*f, { second });
            if (withoutBOM) {
                EXPECT_TRUE(f->PickedMakeIDs.isEmpty()) << "the pick took nothing";
                EXPECT_EQ(t.bomOf(second), QString());
            }
        }
        // Rows are removed from the front until none is left. The save then succeeds with an empty
        // bill and has to clear the mark the first save set.
        if (c.dropLines)
            while (!f->AdoItem.isEmpty()) {
                f->AdoItem.first();
                f->AdoItem.remove();
            }
        if (*c.refusal)
            t.prompter().expectMessage(QString::fromUtf8(c.refusal));
        EXPECT_EQ(t.save(*f), !*c.refusal);
        EXPECT_EQ(f->AdoItem.recordCount(), c.lines);
        EXPECT_EQ(t.isMR(first), c.firstTaken ? 1 : 0);
        if (second)
            EXPECT_EQ(t.isMR(second), c.secondTaken ? 1 : 0);
        // With nothing stored this gives an empty string, as it also does for a bill that has no
        // production line left.
        const QString taken = t.text(QStringLiteral("SELECT sOrderID FROM MaterielRequirement_Master"));
        const int details = t.count(QStringLiteral("SELECT COUNT(*) FROM MaterielRequirement_Detail"));
        if (!*c.refusal) {
            // The expected text lists the taken ids in the order they were picked, joined by
            // commas. In the E500 case the second id is there although it brought no line, so the
            // marks follow the pick and not the lines.
            QStringList want;
            if (c.firstTaken)
                want << QString::number(first);
            if (c.secondTaken)
                want << QString::number(second);
            EXPECT_EQ(taken, want.join(QLatin1Char(',')));
            EXPECT_EQ(details, want.size());
        }
    }
}

TEST_F(Requirement, CancelPutsBackTheBillOfMaterialsThePickReplaced)
{
    // The two lines start out differently, one with a bill of materials named OLD and one with
    // NULL, because the cancel has to restore each line's own former value.
    const int held = production(QStringLiteral("M1"), { { QStringLiteral("A100"), 10 } }, {}, QStringLiteral("OLD")).first();
    const int none = production(QStringLiteral("M2"), { { QStringLiteral("A100"), 5 } }).first();
    auto f = newRequirement();
    pick(*f, { held, none });
    EXPECT_EQ(bomOf(held), QStringLiteral("B1"));
    EXPECT_EQ(bomOf(none), QStringLiteral("B1"));
    f->bbCancelClick();
    EXPECT_EQ(bomOf(held), QStringLiteral("OLD"));
    // bomOf would read both NULL and a blank as an empty string, so the value is fetched here to
    // prove that NULL itself was put back.
    EXPECT_TRUE(conn().scalar(QStringLiteral("SELECT BOM_ListNO FROM Make_Item WHERE ID = %1").arg(none)).isNull());
    EXPECT_EQ(isMR(held), 0);
    EXPECT_TRUE(f->PickedMakeIDs.isEmpty());
}

TEST_F(Requirement, ManyProductionLinesAreKeptWholeAndFreedByTheDelete)
{
    QList<std::pair<QString, double>> lines;
    // Counting from ID 1, the 130 ids take 9 + 180 + 93 = 282 digits, and 129 commas bring the
    // text to 411 characters, well over the 300 checked below.
    for (int i = 0; i < 130; ++i)
        lines.append({ QStringLiteral("A100"), 1 });
    const QList<int> ids = production(QStringLiteral("M1"), lines);
    auto f = newRequirement();
    pick(*f, ids);
    ASSERT_TRUE(save(*f));
    QStringList want;
    for (int id : ids)
        want << QString::number(id);
    EXPECT_GT(want.join(QLatin1Char(',')).size(), 300);
    // The whole text is compared, so a list cut at the end, or ids in another order, would fail
    // even if every line had been marked.
    EXPECT_EQ(text(QStringLiteral("SELECT sOrderID FROM MaterielRequirement_Master")), want.join(QLatin1Char(',')));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Make_Item WHERE isMR = 1")), 130);
    // The deletion asks first and the queued answer is Yes. It then has to free all 130 production
    // lines as well as remove the bill's lines and details.
    prompter().expectMessage(QStringLiteral("真的要删除"), core::Yes);
    f->bbAlldelClick();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Make_Item WHERE isMR = 1")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MaterielRequirement_Detail")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MaterielRequirement_Item")), 0);
    // The production lines keep the bill of materials they were analysed with.
    EXPECT_EQ(bomOf(ids.first()), QStringLiteral("B1"));
}

// 审核 and 反审 ask about the bill by the 指令单号 its header shows: the
// window shows no number of the bill's own (XQ...).
TEST_F(Requirement, TheAuditQuestionsNameTheBillByTheProductionOrderItShows)
{
    const int id = production(QStringLiteral("M1"), { { QStringLiteral("A100"), 10 } }).first();
    auto f = newRequirement();
    pick(*f, { id });
    ASSERT_TRUE(save(*f));
    ASSERT_EQ(f->AdoMaster.asString(QStringLiteral("SaleOrder")), QStringLiteral("SC-M1"));
    const QString billNO = f->AdoMaster.asString(QStringLiteral("BillNO"));
    // Makes sure that the bill has a number of its own unlike SC-M1; otherwise the texts below
    // could not show which of the two is used.
    ASSERT_TRUE(billNO.startsWith(QStringLiteral("XQ"))) << billNO.toStdString();
    // The order counts: the second step takes back the audit made by the first, on the same bill.
    const struct {
        bool audit;
        const char* question;
    } steps[] = {
        { true, "单据审核后不能再修改，真的要审核\n指令单号为 SC-M1 的单据吗？" },
        { false, "单据反审后允许再次更改，真的要反审\n指令单号为 SC-M1 的单据吗？" },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.audit ? "审核" : "反审");
        // Both questions contain this fragment, so one expectation serves both steps. The exact
        // wording is compared afterwards with the message the prompter recorded.
        prompter().expectMessage(QStringLiteral("真的要"), core::Ok);
        if (step.audit)
            f->bbCheckupClick();
        else
            f->bbReCheckupClick();
        ASSERT_FALSE(prompter().messages().isEmpty());
        EXPECT_EQ(prompter().messages().back().text.toStdString(), step.question);
        // The state must change as well, 1 after the audit and 0 after it is taken back, so the
        // answer was acted on.
        EXPECT_EQ(count(QStringLiteral("SELECT State FROM MaterielRequirement_Master")), step.audit ? 1 : 0);
    }
}

TEST_F(Requirement, ALineOrBillAPurchaseOrderTookCannotBeDeleted)
{
    const int id = production(QStringLiteral("M1"), { { QStringLiteral("A100"), 10 } }).first();
    auto f = newRequirement();
    pick(*f, { id });
    ASSERT_TRUE(save(*f));
    // The lowest ID is the bill's first line, so the row linked here is the one first() reaches
    // below.
    const int mrid = count(QStringLiteral("SELECT MIN(ID) FROM MaterielRequirement_Item"));
    // The link row alone is enough to trigger the guard; no purchase order P1 is created.
    conn().exec(QStringLiteral("INSERT INTO StockPlanning_Detail (ListNO, DetailNO, MRID) VALUES ('P1', 1, %1)").arg(mrid));
    f->bbEditClick();
    f->AdoItem.first();
    prompter().expectMessage(QStringLiteral("物料需求已下达采购订单，不可删除此条记录！"));
    // The message comes first and the exception then stops the removal. The edit stays open, which
    // the next steps use to delete a line that has no link.
    EXPECT_THROW(f->AdoItem.remove(), db::Abort);
    // Another line of the same bill goes.
    f->AdoItem.last();
    f->AdoItem.remove();
    ASSERT_TRUE(save(*f));
    // Three lines less the one removed leaves two. One of these is still linked, and that single
    // link is enough to block the deletion of the whole bill.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MaterielRequirement_Item")), 2);
    prompter().expectMessage(QStringLiteral("物料需求已下达采购订单，不可删除此条记录！"));
    f->bbAlldelClick();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MaterielRequirement_Master")), 1);
    // The refused deletion must not free the production line either, or it could be picked a
    // second time while its bill still exists.
    EXPECT_EQ(isMR(id), 1);
}

TEST_F(Requirement, ThePickerTakesALineWithOneBillOfMaterials)
{
    // With this second bill for A100 the single production line shows up as two rows, one per
    // match.
    bom(QStringLiteral("B2"), QStringLiteral("A100"), 0);   // a second, unaudited match
    const int id = production(QStringLiteral("M1"), { { QStringLiteral("A100"), 10 } }, {}, QStringLiteral("OLD")).first();
    materials::TfrmGetData3 picker(dm());
    picker.FormShow();
    picker.bbFindExecute();
    db::Dataset& ds = picker.AdoGetData;
    ASSERT_EQ(ds.recordCount(), 2);
    // The test does not assume which match comes first. Rows are numbered 1 and 2, so the other
    // one is 3 minus this one: 3 - 1 = 2 or 3 - 2 = 1. valueAt counts from 0, hence the "- 1" in
    // the checks.
    const int audited = ds.valueAt(0, QStringLiteral("BOM_ListNO1")).toString() == QLatin1String("B1") ? 1 : 2;
    const int other = 3 - audited;
    ds.setRecNo(audited);
    picker.DBGridEh1DblClick();
    EXPECT_EQ(ds.valueAt(audited - 1, QStringLiteral("BOM_ListNO")).toString(), QStringLiteral("B1"));
    // The unaudited match keeps what the line held; the first row loses its tick.
    ds.setRecNo(other);
    picker.DBGridEh1DblClick();
    EXPECT_EQ(ds.valueAt(other - 1, QStringLiteral("BOM_ListNO")).toString(), QStringLiteral("OLD"));
    // Both rows stand for the same production line, so just one may be ticked. The row that loses
    // its tick also loses the bill number it was given.
    EXPECT_EQ(ds.valueAt(audited - 1, QStringLiteral("IsGet")).toInt(), 0);
    EXPECT_TRUE(ds.valueAt(audited - 1, QStringLiteral("BOM_ListNO")).toString().isEmpty());
    // 挑选BOM: any bill of the row's type, ticking the row.
    prompter().expectDialog(QStringLiteral("GetBOM"), [](core::DialogForm& form) {
        auto& bomPicker = dynamic_cast<masterdata::TfrmGetBOM&>(form);
        bomPicker.setFilterText(QLatin1String(masterdata::TfrmGetBOM::ProductFilter), QStringLiteral("A100"));
        bomPicker.bbFindExecute();
        // Moves to B2 and returns whether it was found, so the dialog is confirmed only when that
        // bill is on offer.
        return bomPicker.AdoGetBOM.locate(QStringLiteral("ListNO"), QStringLiteral("B2"));
    });
    ASSERT_TRUE(picker.ChooseBOM(audited));
    // Choosing a bill by hand accepts the unaudited B2, which a double-click on its row did not
    // take. The tick moves to this row and leaves the other one.
    EXPECT_EQ(ds.valueAt(audited - 1, QStringLiteral("BOM_ListNO")).toString(), QStringLiteral("B2"));
    EXPECT_EQ(ds.valueAt(audited - 1, QStringLiteral("IsGet")).toInt(), 1);
    EXPECT_EQ(ds.valueAt(other - 1, QStringLiteral("IsGet")).toInt(), 0);
    EXPECT_EQ(bomOf(id), QStringLiteral("OLD"));   // nothing written from the picker itself
}
