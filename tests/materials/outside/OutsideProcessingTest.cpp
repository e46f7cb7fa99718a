// Outside processing: the issue's save and charges, the receipt's pick and
// consumption, and the tracking and cost queries over them.

#include "OutsideFixture.h"

#include "finance/PayoutCheck.h"
#include "materials/GoodsReIN.h"

using namespace outsidetest;
using materials::TfrmGetData6;
using materials::TfrmGoodsINTW;
using materials::TfrmGoodsOutTW;

namespace {

// Base for the outside-processing tests. gtest builds a new object for each test, so the
// constructor's provider and stock are there before every test body. The helpers cover the chain
// the tests walk: outsideIssue sends material out, pickAll brings it into a receipt through the
// picker, and consumption and issueLine read back which issue line paid for it.
struct OutsideProcessing : ::testing::Test, Outside {
    OutsideProcessing()
    {
        // A second processor, number 2, is what lets the tests tell a provider filter or a
        // provider taken over by the pick from the default 供应商甲, which is number 1.
        conn().exec(QStringLiteral("INSERT INTO Providers (ProviderNO, ProviderName, Recoll, State) VALUES (2, '加工厂乙', 'JGCY', 0)"));
        // Opening stock for the issues: 50 of material 1 at 2.00 and 50 of material 2 at 3.00,
        // dated before the first issue of 15 March.
        l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), QDate(2024, 3, 1), { { 1, 50, {}, 2.0 }, { 2, 50, {}, 3.0 } });
    }
    // Picks every row the picker offers; returns how many it offered.
    int pickAll(TfrmGoodsINTW& f, const std::function<void(db::Dataset&)>& look = {})
    {
        // Starts at -1 so that a picker that did not open cannot be mistaken for one that opened
        // and offered 0 rows.
        int offered = -1;
        // Queued before bbSelectExecute, because the handler plays the user while that call is
        // still running. It writes offered and reads look by reference, so it belongs to this one
        // call of pickAll.
        prompter().expectDialog(QStringLiteral("GetData6"), [&](core::DialogForm& form) {
            // The cast is to a reference, so a dialog of another type throws std::bad_cast here
            // instead of being filled in wrongly.
            auto& p = dynamic_cast<TfrmGetData6&>(form);
            p.bbFindExecute();
            offered = p.AdoGetData.recordCount();
            // The look runs before any row is marked, so it sees the rows as the picker offers
            // them.
            if (look)
                look(p.AdoGetData);
            // Starts from first() again because look may have moved the cursor. Each mark is
            // posted before the cursor moves on, so the picker holds it when bbOKExecute reads the
            // choice.
            for (p.AdoGetData.first(); !p.AdoGetData.eof(); p.AdoGetData.next()) {
                p.AdoGetData.edit();
                p.AdoGetData.setValue(QStringLiteral("IsGet"), 1);
                p.AdoGetData.post();
            }
            p.bbOKExecute();
            return true;
        });
        f.bbSelectExecute();
        return offered;
    }
    // What a stored receipt used up, summed per issue line: two detail rows on the same outID add
    // up under one key. The tests compare the whole map, so a missing or an extra issue line fails
    // as well as a wrong quantity.
    QMap<qint64, double> consumption(const QString& receipt)
    {
        QMap<qint64, double> out;
        for (const QVariantMap& r : conn().rows(QStringLiteral("SELECT outID, Qty FROM GoodsINTW_Detail WHERE ListNO = :l"),
                                                { { QStringLiteral("l"), receipt } }))
            out[materials::ColumnValue(r, QStringLiteral("outID")).toLongLong()] += materials::ColumnValue(r, QStringLiteral("Qty")).toDouble();
        return out;
    }
    // The material-in bills whose audit writes the settlement prices, each
    // made as a new bill of one line priced 4 (not saved yet).
    struct Kind {
        const char* what;
        // Makes the bill when called, not when the list is built, so a loop can clear the receipt
        // tables between two kinds. For the outside-processing receipt the call also writes and
        // audits the issue it picks from.
        std::function<std::unique_ptr<framework::TfrmBase2>()> make;
    };
    // The lambdas keep this, so the list may not outlive the test object. The line quantities
    // differ: the outside receipt takes the 6 expected back from its issue, the other two have 2.
    QList<Kind> pricedKinds()
    {
        return {
            { "outside-processing receipt",
              [this] {
                  // 10 of material 1 go out and 6 of material 3 are due back, so the picker has
                  // exactly one row and the receipt one line, which then gets the price 4.
                  outsideIssue(QDate(2024, 3, 15), { { 1, 10, 2.0, 3, 6 } });
                  auto r = newBill<TfrmGoodsINTW>(QDate(2024, 3, 18));
                  EXPECT_EQ(pickAll(*r), 1);
                  r->AdoItem.edit();
                  r->AdoItem.setValue(QStringLiteral("Price"), 4.0);
                  r->AdoItem.post();
                  return std::unique_ptr<framework::TfrmBase2>(std::move(r));
              } },
            { "material receipt",
              [this] {
                  auto r = newBill<materials::TfrmGoodsIN>();
                  addLine(*r, 1, 2, 4.0);
                  return std::unique_ptr<framework::TfrmBase2>(std::move(r));
              } },
            { "workshop return",
              [this] {
                  auto r = newBill<materials::TfrmGoodsReOut>();
                  addLine(*r, 1, 2, 4.0);
                  return std::unique_ptr<framework::TfrmBase2>(std::move(r));
              } },
        };
    }
    // The key under which consumption reports an issue line. It reads a single value, so the issue
    // must have just one line of the material, as the issues in these tests do.
    qint64 issueLine(const QString& listNO, int goodsNO)
    {
        return conn()
            .scalar(QStringLiteral("SELECT ID FROM GoodsOutTW_Item WHERE ListNO = :l AND GoodsNO = :g"),
                    { { QStringLiteral("l"), listNO }, { QStringLiteral("g"), goodsNO } })
            .toLongLong();
    }
};

} // namespace

// Runs one-line issues through the save: three are refused, each with its own message, and the
// last is stored. The counts after the loop show that the refused ones left no master row behind.
TEST_F(OutsideProcessing, TheIssueChecksItsLinesAndChargesWhatLeavesTheDepot)
{
    struct Case {
        const char* provider;
        int result;
        double qty;
        // The message the save must give; an empty text means the save must succeed.
        const char* refusal;
    };
    const Case cases[] = {
        { "", 3, 4, "\"加工厂商\"不能为空，请输入后再保存！" },
        { "供应商甲", 0, 4, "[加工成物料名称]不能为空，请先修改！" },
        { "供应商甲", 3, 0, "[数量]不能为零，请先输入！" },
        { "供应商甲", 3, -1, "" },   // a negative quantity passes the zero test
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal);
        auto f = newBill<TfrmGoodsOutTW>(QDate(2024, 3, 15));
        f->AdoMaster.setValue(QStringLiteral("ProviderName"), QString::fromUtf8(c.provider));
        db::Dataset& i = f->AdoItem;
        i.append();
        i.setValue(QStringLiteral("GoodsNO"), 1);
        i.setValue(QStringLiteral("Qty"), c.qty);
        i.setValue(QStringLiteral("GoodsNO1"), c.result);
        i.setValue(QStringLiteral("Qty1"), 2.0);
        i.post();
        if (*c.refusal)
            prompter().expectMessage(QString::fromUtf8(c.refusal));
        // Both directions in one check: with a refusal text the form must still be editing after
        // the save, without one it must have left editing.
        EXPECT_EQ(saved(*f), !*c.refusal);
    }
    // The four cases share one ledger, so a count of 1 means that just the negative quantity was
    // stored.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsOutTW_Master")), 1);
    // The form was given the provider's name; the stored row must carry the number that belongs to
    // it.
    EXPECT_EQ(scalar(QStringLiteral("SELECT ProviderNO FROM GoodsOutTW_Master")), 1);
}

// A result number that names no material is refused in words and leaves
// the line with the result material it had.
TEST_F(OutsideProcessing, AnUnknownResultNumberLeavesTheLinesResult)
{
    auto f = newBill<TfrmGoodsOutTW>(QDate(2024, 3, 15));
    db::Dataset& i = f->AdoItem;
    i.append();
    i.setValue(QStringLiteral("GoodsNO1"), 3);
    // Kept to compare after the refused entry, since the number, the code and the name must all
    // stay as they were.
    const QString code = i.asString(QStringLiteral("GoodsNO_BM1")), name = i.asString(QStringLiteral("GoodsName1"));
    // Without this the later comparison could pass on two empty names.
    ASSERT_FALSE(name.isEmpty());
    prompter().expectMessage(QStringLiteral("输入的物料编号不存在，请重新输入！"));
    i.setValue(QStringLiteral("GoodsNO1"), 99);
    // Nothing pending means the message came while the value was being set, not at a later post or
    // save.
    EXPECT_EQ(prompter().pending(), 0);
    EXPECT_EQ(i.asInt(QStringLiteral("GoodsNO1")), 3);
    EXPECT_EQ(i.asString(QStringLiteral("GoodsNO_BM1")), code);
    EXPECT_EQ(i.asString(QStringLiteral("GoodsName1")), name);
}

// Issued and expected-back quantities differ on purpose, 4 against 2 + 1 = 3, so a charge made
// from the wrong one shows up as 3.
TEST_F(OutsideProcessing, ALineWhoseSizesMakeTheQuantityBackIsChargedByWhatIsIssued)
{
    // A second ledger beside the one the fixture already has. Bills, queries and expected messages
    // must go through sized here; the fixture's own helpers would look at the other ledger.
    Outside sized(true);   // a ledger with sizes S38 and S39
    sized.l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), QDate(2024, 3, 1), { { 1, 10, { { QStringLiteral("S38"), 5 }, { QStringLiteral("S39"), 5 } }, 2.0 } });
    auto f = sized.newBill<TfrmGoodsOutTW>(QDate(2024, 3, 15));
    f->AdoMaster.setValue(QStringLiteral("IsUseSize"), 1);
    f->FormActivate();
    db::Dataset& i = f->AdoItem;
    i.append();
    i.setValue(QStringLiteral("GoodsNO"), 1);
    i.setValue(QStringLiteral("Qty"), 4.0);
    i.setValue(QStringLiteral("GoodsNO1"), 3);
    i.setValue(QStringLiteral("S38"), 2.0);
    i.setValue(QStringLiteral("S39"), 1.0);
    i.post();
    // The sizes total into the quantity expected back.
    EXPECT_DOUBLE_EQ(i.asFloat(QStringLiteral("Qty1")), 3);
    EXPECT_TRUE(sized.saved(*f));
    // Names the field the sizes add up into for this form: the quantity back, not the quantity
    // issued.
    EXPECT_EQ(sized.l.dm().form.QtyField, QStringLiteral("Qty1"));
    EXPECT_DOUBLE_EQ(sized.scalar(QStringLiteral("SELECT SUM(Qty) FROM GoodsOutAll_Detail")), 4);
    // Saving again replaces the charges; deleting the issue removes them.
    f->bbEditClick();
    EXPECT_TRUE(sized.saved(*f));
    // One issued line gives one charge row. A second save that added instead of replacing would
    // leave 2.
    EXPECT_EQ(sized.count(QStringLiteral("SELECT COUNT(*) FROM GoodsOutAll_Detail")), 1);
    sized.prompter().expectMessage(QStringLiteral("真的要删除"), core::Yes);
    f->bbAlldelClick();
    EXPECT_EQ(sized.count(QStringLiteral("SELECT COUNT(*) FROM GoodsOutAll_Detail")), 0);
    EXPECT_EQ(sized.count(QStringLiteral("SELECT COUNT(*) FROM GoodsOutTW_Item")), 0);
}

// Follows two issues through three receipts. Issue lines a (10), b (5) and c (1) are first used up
// in full, then partly released by editing the first receipt, and the rest is taken by another;
// tracking and cost are read from that end state. The steps build on one another, so a changed
// quantity early on changes the figures further down.
TEST_F(OutsideProcessing, ReceiptsConsumeIssuedMaterialOnceAndTheQueriesFollowThem)
{
    // Both lines are made into material 3, so the picker joins them into one row expecting 6 + 4 =
    // 10 back.
    const QString t1 = outsideIssue(QDate(2024, 3, 15), { { 1, 10, 2.0, 3, 6 }, { 2, 5, 3.0, 3, 4 } });
    // Written by hand because outsideIssue leaves the provider that newBill gives, and this issue
    // must belong to the second processor.
    auto second = newBill<TfrmGoodsOutTW>(QDate(2024, 3, 16));
    second->AdoMaster.setValue(QStringLiteral("ProviderName"), QStringLiteral("加工厂乙"));
    {
        db::Dataset& i = second->AdoItem;
        i.append();
        i.setValue(QStringLiteral("GoodsNO"), 1);
        i.setValue(QStringLiteral("Qty"), 1.0);
        i.setValue(QStringLiteral("Price"), 2.0);
        i.setValue(QStringLiteral("GoodsNO1"), 3);
        i.setValue(QStringLiteral("Qty1"), 2.0);
        i.post();
    }
    ASSERT_TRUE(saved(*second));
    audit(*second);
    const QString t2 = second->AdoMaster.asString(QStringLiteral("ListNO"));
    // The ids by which the consumption checks below name the issue lines: a is material 1 and b
    // material 2 of the first issue, c material 1 of the second.
    const qint64 a = issueLine(t1, 1), b = issueLine(t1, 2), c = issueLine(t2, 1);

    // The pick: one row per issue and result material, the first row's processor.
    auto r1 = newBill<TfrmGoodsINTW>(QDate(2024, 3, 18));
    // Set to the other processor first, so the later check proves that the pick replaced it.
    r1->AdoMaster.setValue(QStringLiteral("ProviderName"), QStringLiteral("加工厂乙"));
    EXPECT_EQ(pickAll(*r1, [](db::Dataset& rows) {
                  rows.first();
                  EXPECT_DOUBLE_EQ(rows.asFloat(QStringLiteral("Qty")), 10);
                  EXPECT_DOUBLE_EQ(rows.asFloat(QStringLiteral("SQty")), 10);
              }),
              2);
    // The first row picked comes from the first issue, whose processor is 供应商甲.
    EXPECT_EQ(r1->AdoMaster.asString(QStringLiteral("ProviderName")), QStringLiteral("供应商甲"));
    ASSERT_EQ(r1->AdoItem.recordCount(), 2);
    r1->AdoItem.first();
    EXPECT_DOUBLE_EQ(r1->AdoItem.asFloat(QStringLiteral("Qty")), 10);
    EXPECT_EQ(r1->AdoItem.asString(QStringLiteral("outListNO")), t1);
    r1->AdoItem.edit();
    r1->AdoItem.setValue(QStringLiteral("Price"), 1.5);
    r1->AdoItem.post();
    // Two receipt lines but three consumption rows: the receipt has a line per issue and result
    // material, the detail a row per issued line.
    ASSERT_EQ(r1->ADODetail.recordCount(), 3);
    ASSERT_TRUE(saved(*r1));
    const QString receipt1 = r1->AdoMaster.asString(QStringLiteral("ListNO"));
    EXPECT_EQ(consumption(receipt1), (QMap<qint64, double> { { a, 10 }, { b, 5 }, { c, 1 } }));

    // Fully consumed issues are no longer offered.
    auto r2 = newBill<TfrmGoodsINTW>(QDate(2024, 3, 19));
    // The picker still opens and offers nothing; a -1 here would mean it did not open.
    EXPECT_EQ(pickAll(*r2), 0);
    r2->bbCancelClick();

    // Consumption lowered on the first receipt: the second may take the rest,
    // and no more, however much is typed.
    r1->bbEditClick();
    // Lowers a from 10 to 6, which frees 4 for another receipt. The receipt line itself keeps its
    // quantity of 10.
    ASSERT_TRUE(r1->ADODetail.locate(QStringLiteral("outID"), a));
    r1->ADODetail.edit();
    r1->ADODetail.setValue(QStringLiteral("Qty"), 6.0);
    r1->ADODetail.post();
    // Its second line goes, and its consumption with it.
    r1->AdoItem.setRecNo(2);
    // The line removed is the one from the second issue, so c goes back to unused, while b, used
    // under the first line, stays.
    r1->runTool(QStringLiteral("bbDel"));
    ASSERT_TRUE(saved(*r1));
    EXPECT_EQ(consumption(receipt1), (QMap<qint64, double> { { a, 6 }, { b, 5 } }));

    auto r3 = newBill<TfrmGoodsINTW>(QDate(2024, 3, 19));
    // Both issues are offered again, for different reasons: the first has 4 of a left although its
    // 10 expected back have arrived, the second has been released entirely.
    EXPECT_EQ(pickAll(*r3, [](db::Dataset& rows) {
                  ASSERT_EQ(rows.recordCount(), 2);
                  rows.first();   // T1: everything expected back has come
                  EXPECT_DOUBLE_EQ(rows.asFloat(QStringLiteral("SQty")), 0);
              }),
              2);
    ASSERT_TRUE(r3->AdoItem.locate(QStringLiteral("outListNO"), t1));
    ASSERT_TRUE(r3->ADODetail.locate(QStringLiteral("outID"), a));
    // What is left of a: 10 issued less the 6 the first receipt still uses.
    EXPECT_DOUBLE_EQ(r3->ADODetail.asFloat(QStringLiteral("sQty")), 4);
    r3->ADODetail.edit();
    r3->ADODetail.setValue(QStringLiteral("Qty"), 9.0);
    r3->ADODetail.post();
    // The 9 typed is cut to the 4 that are left.
    EXPECT_DOUBLE_EQ(r3->ADODetail.asFloat(QStringLiteral("Qty")), 4);
    // The picked line with nothing left to come is refused until changed.
    prompter().expectMessage(QStringLiteral("[数量]不能为零，请先输入！"));
    EXPECT_FALSE(saved(*r3));
    // Finds the line again before editing, since the cursor's place after a refused save is not
    // something to rely on.
    r3->AdoItem.locate(QStringLiteral("outListNO"), t1);
    r3->AdoItem.edit();
    r3->AdoItem.setValue(QStringLiteral("Qty"), 1.0);
    r3->AdoItem.post();
    ASSERT_TRUE(saved(*r3));
    const QString receipt3 = r3->AdoMaster.asString(QStringLiteral("ListNO"));
    // The 4 left of a and the 1 of c. b has no entry because the first receipt still uses its full
    // 5.
    EXPECT_EQ(consumption(receipt3), (QMap<qint64, double> { { a, 4 }, { c, 1 } }));

    // Tracking counts the unaudited receipts' consumption.
    materials::TfrmGoodsTWTrack track(l.dm());
    track.open();
    // Opening the window runs no search; rows come with bbFindClick.
    EXPECT_EQ(track.AdoItem.recordCount(), 0);
    struct Filter { const char* numbers; int rows; bool refused; };
    // Empty means no restriction, so all three issue lines show. Processor 2 has just the one line
    // c. The last text is not a list of numbers and must be refused before any search runs.
    const Filter filters[] = { { "", 3, false }, { "1,2", 3, false }, { "2", 1, false }, { "1) OR (1=1", 0, true } };
    for (const Filter& x : filters) {
        SCOPED_TRACE(x.numbers);
        framework::setFilterValue(track.filters, QLatin1String(materials::TfrmGoodsTWQuery::ProviderNOFilter), QString::fromUtf8(x.numbers));
        // Closed before each search, so rows left from the previous filter cannot be counted.
        // After a refusal the list stays closed, which the check below counts as 0.
        track.AdoItem.close();
        if (x.refused)
            prompter().expectMessage(QStringLiteral("[厂商编号]只能输入以逗号分隔的数字"));
        track.bbFindClick();
        EXPECT_EQ(track.AdoItem.active() ? track.AdoItem.recordCount() : 0, x.rows);
    }
    framework::setFilterValue(track.filters, QLatin1String(materials::TfrmGoodsTWQuery::ProviderNOFilter), QString());
    track.bbFindClick();
    QMap<qint64, QPair<double, double>> seen;
    for (track.AdoItem.first(); !track.AdoItem.eof(); track.AdoItem.next())
        seen[track.AdoItem.value(QStringLiteral("ID")).toLongLong()] =
            qMakePair(track.AdoItem.asFloat(QStringLiteral("AQty")), track.AdoItem.asFloat(QStringLiteral("SQty")));
    // Line a was used 6 by the first receipt and 4 by the third, so its full 10 are covered and
    // nothing remains. The map would hide a repeated id, but the row count of 3 was checked with
    // the empty filter above.
    EXPECT_EQ(seen, (QMap<qint64, QPair<double, double>> { { a, { 10, 0 } }, { b, { 5, 0 } }, { c, { 1, 0 } } }));

    // Cost: each receipt line once, though the issue has two lines for the
    // received material; a receipt line without price adds its quantity only.
    conn().exec(QStringLiteral("INSERT INTO GoodsIN_Item (ListNO, DetailNO, outListNO, GoodsNO, GoodsNO_BM, GoodsName, Unit, Qty)"
                               " VALUES ('X', 1, :t, 3, 'M003', '成品鞋面', 'M', 0)"),
                { { QStringLiteral("t"), t2 } });
    materials::TfrmGoodsTWCost cost(l.dm());
    cost.open();
    EXPECT_EQ(cost.AdoItem.recordCount(), 0);
    cost.bbFindClick();
    // One row per issue, however many receipts brought its goods back.
    ASSERT_EQ(cost.AdoItem.recordCount(), 2);
    ASSERT_TRUE(cost.AdoItem.locate(QStringLiteral("outListNO"), t1));
    EXPECT_DOUBLE_EQ(cost.AdoItem.asFloat(QStringLiteral("Qty")), 11);                 // 10 + 1
    EXPECT_DOUBLE_EQ(cost.AdoItem.asFloat(QStringLiteral("JGMoney")), 15);             // 10 × 1.5, the second unpriced
    EXPECT_DOUBLE_EQ(cost.AdoItem.asFloat(QStringLiteral("CLMoney")), 35);             // (6 + 4) × 2 + 5 × 3
    // Processing 15 plus material 35, spread over the 11 received: about 4.55 each.
    EXPECT_NEAR(cost.AdoItem.asFloat(QStringLiteral("CostPrice")), 50.0 / 11, 1e-9);
    ASSERT_TRUE(cost.AdoItem.locate(QStringLiteral("outListNO"), t2));
    EXPECT_DOUBLE_EQ(cost.AdoItem.asFloat(QStringLiteral("Qty")), 2);   // the second receipt's line
    // The third receipt used 1 of c, issued at 2.00.
    EXPECT_DOUBLE_EQ(cost.AdoItem.asFloat(QStringLiteral("CLMoney")), 2);
    // A received quantity summing to 0 gives a cost price of 0.
    conn().exec(QStringLiteral("UPDATE GoodsIN_Item SET Qty = -2 WHERE ListNO = 'X'"));
    // The search must run again, as the window still holds the earlier result. The second issue
    // now has 2 - 2 = 0 received, where a plain division of cost by quantity would have no answer.
    cost.bbFindClick();
    ASSERT_TRUE(cost.AdoItem.locate(QStringLiteral("outListNO"), t2));
    EXPECT_DOUBLE_EQ(cost.AdoItem.asFloat(QStringLiteral("Qty")), 0);
    EXPECT_DOUBLE_EQ(cost.AdoItem.asFloat(QStringLiteral("CostPrice")), 0);
}

// A filtered grid shows fewer lines than the bill has. The save must still find the emptied line
// that is out of sight, and afterwards put the filter back without losing the edits.
TEST_F(OutsideProcessing, TheSaveChecksTheLinesTheFilterRowHides)
{
    const QString t1 = outsideIssue(QDate(2024, 3, 15), { { 1, 10, 2.0, 3, 6 } });
    const QString t2 = outsideIssue(QDate(2024, 3, 16), { { 2, 5, 3.0, 3, 4 } });
    auto r = newBill<TfrmGoodsINTW>(QDate(2024, 3, 18));
    ASSERT_EQ(pickAll(*r), 2);
    // The second issue's line emptied, then the grid narrowed to the first
    // issue's line as its filter row does.
    ASSERT_TRUE(r->AdoItem.locate(QStringLiteral("outListNO"), t2));
    r->AdoItem.edit();
    r->AdoItem.setValue(QStringLiteral("Qty"), 0.0);
    r->AdoItem.post();
    // Takes its own copy of the issue number, as the dataset keeps the function and calls it again
    // whenever the filter is applied.
    r->AdoItem.setGridFilter([t1](const db::Dataset& d, int) { return d.asString(QStringLiteral("outListNO")).contains(t1); });
    ASSERT_EQ(r->AdoItem.recordCount(), 1);

    prompter().expectMessage(QStringLiteral("[数量]不能为零，请先输入！"));
    // True means the tool ran, not that the bill was saved, hence the separate checks that the
    // form is still editing and that no master row exists.
    EXPECT_TRUE(r->runTool(QStringLiteral("bbSave")));
    EXPECT_TRUE(r->editing());
    EXPECT_EQ(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM GoodsIN_Master WHERE ListNO = :l"),
                            { { QStringLiteral("l"), r->AdoMaster.asString(QStringLiteral("ListNO")) } })
                  .toInt(),
              0);
    // The filter row narrows the grid again, the edits kept.
    ASSERT_EQ(r->AdoItem.recordCount(), 1);
    EXPECT_EQ(r->AdoItem.asString(QStringLiteral("outListNO")), t1);
    // Both picked lines still wait to be saved, the hidden one included, although recordCount
    // shows just the one the filter lets through.
    EXPECT_EQ(r->AdoItem.pendingUpdateCount(), 2);
}

// The audit copies the processing price into FactPrice and puts the 6 received into the stock
// book. A later stock-taking of the same day that counted material 3 then blocks taking the audit
// back.
TEST_F(OutsideProcessing, TheReceiptsAuditSettlesAtTheProcessingPriceUnderTheStockTakingLock)
{
    const QString t1 = outsideIssue(QDate(2024, 3, 15), { { 1, 10, 2.0, 3, 6 } });
    auto r = newBill<TfrmGoodsINTW>(QDate(2024, 3, 18));
    ASSERT_EQ(pickAll(*r), 1);
    r->AdoItem.edit();
    r->AdoItem.setValue(QStringLiteral("Price"), 1.5);
    r->AdoItem.post();
    ASSERT_TRUE(saved(*r));
    audit(*r);
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT FactPrice FROM GoodsIN_Item WHERE ListNO = '") + r->AdoMaster.asString(QStringLiteral("ListNO"))
                            + QStringLiteral("'")),
                     1.5);
    // Received stock counts in the depot's book.
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT SUM(Sign * Qty) FROM V_GoodsStockMX WHERE State = 1 AND GoodsNO = 3")), 6);
    // A stock-taking of the day that counted the material closes the receipt.
    l.stockTaking(QStringLiteral("PD1"), QStringLiteral("A"), QDate(2024, 3, 18), { { 3, 6, {}, 6, {}, 1.5, 9 } });
    r->FormActivate();
    prompter().expectMessage(QStringLiteral("不允许反审单据"));
    r->bbReCheckupClick();
    // The refusal must leave the bill audited, not just show the message.
    EXPECT_EQ(state(QStringLiteral("GoodsIN_Master"), r->AdoMaster.asString(QStringLiteral("ListNO"))), 1);
    Q_UNUSED(t1);
}

// Audits the same bill repeatedly with changed prices. While IsCheck is 0 an audit sets FactPrice
// from Price; with IsCheck at 1 an agreed FactPrice stays and Price alone changes.
TEST_F(OutsideProcessing, AuditingAgainFollowsACorrectedPriceUnlessTheBillIsSettled)
{
    for (const Kind& k : pricedKinds()) {
        SCOPED_TRACE(k.what);
        auto f = k.make();
        // The ledger's own receipt has lines too: look at this bill's line only.
        const QString line = QStringLiteral(" FROM GoodsIN_Item WHERE ListNO = '%1'").arg(f->AdoMaster.asString(QStringLiteral("ListNO")));
        // Queries afresh on every call, so it shows what the last audit stored.
        const auto fact = [&] { return scalar(QStringLiteral("SELECT FactPrice") + line); };
        ASSERT_TRUE(saved(*f));
        // One full correction: un-audit, change the price, save, audit. The timer handlers are
        // called directly rather than waited for. An ASSERT that fails here leaves only the
        // lambda, so the checks after the call still run.
        const auto correct = [&](double price) {
            f->Timer1Timer();
            unaudit(*f);
            f->bbEditClick();
            f->AdoItem.first();
            f->AdoItem.edit();
            f->AdoItem.setValue(QStringLiteral("Price"), price);
            f->AdoItem.post();
            ASSERT_TRUE(saved(*f));
            f->Timer2Timer();
            audit(*f);
            EXPECT_EQ(state(QStringLiteral("GoodsIN_Master"), f->AdoMaster.asString(QStringLiteral("ListNO"))), 1);
        };
        audit(*f);
        EXPECT_DOUBLE_EQ(fact(), 4);
        correct(5);
        EXPECT_DOUBLE_EQ(fact(), 5) << "an open settlement follows the corrected price";
        // Settled with the supplier at 4.8: correcting the receipt leaves what was agreed.
        conn().exec(QStringLiteral("UPDATE GoodsIN_Master SET IsCheck = 1"));
        conn().exec(QStringLiteral("UPDATE GoodsIN_Item SET FactPrice = 4.8"));
        // Price becomes 6 while the agreed 4.8 must survive the audit.
        correct(6);
        EXPECT_DOUBLE_EQ(fact(), 4.8);
        EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT Price") + line), 6);
        // With the settlement undone the next audit takes the receipt's price again.
        conn().exec(QStringLiteral("UPDATE GoodsIN_Master SET IsCheck = 0"));
        // The price is already 6, so the move of FactPrice from 4.8 to 6 can come only from the
        // audit, not from a changed price.
        correct(6);
        EXPECT_DOUBLE_EQ(fact(), 6);
        EXPECT_EQ(prompter().pending(), 0);
        // Clears the ledger's own receipt along with the bill, so later kinds start without the
        // opening stock; they write receipts of their own and do not draw on it.
        conn().exec(QStringLiteral("DELETE FROM GoodsIN_Item"));
        conn().exec(QStringLiteral("DELETE FROM GoodsIN_Master"));
    }
}

TEST_F(OutsideProcessing, ALineAddedToASettledBillTakesItsPriceAndTheStatementCountsIt)
{
    testsupport::grantModuleRights(conn(), l.dm().CurrentUserId, finance::TfrmPayoutCheck::ModuleNo, QStringLiteral("11111111111"));
    // The statements are procedures run on the program's data module.
    core::TDM::setInstance(&l.dm());
    // Runs on every way out, including an ASSERT that returns early. The data module belongs to
    // this test object, and the global pointer must not outlast it.
    framework::ScopeExit unset([] { core::TDM::setInstance(nullptr); });
    for (const Kind& k : pricedKinds()) {
        SCOPED_TRACE(k.what);
        auto f = k.make();
        ASSERT_TRUE(saved(*f));
        const QString listNO = f->AdoMaster.asString(QStringLiteral("ListNO"));
        // The bill's first line and the one added later (material 2).
        const QString line = QStringLiteral(" FROM GoodsIN_Item WHERE ListNO = '%1' AND GoodsNO %2 2").arg(listNO);
        // The first arg filled %1 with the bill number, so these fill %2 with the comparison:
        // lines that are not material 2, and the one that is.
        const QString firstLine = line.arg(QStringLiteral("<>")), addedLine = line.arg(QStringLiteral("="));
        audit(*f);
        // 6 for the outside-processing receipt and 2 for the other kinds, so the expected sums are
        // worked out from the stored quantity.
        const double first = scalar(QStringLiteral("SELECT Qty") + firstLine);
        // Settled with the supplier at 3.80.
        conn().exec(QStringLiteral("UPDATE GoodsIN_Item SET FactPrice = 3.8 WHERE ListNO = :l"), { { QStringLiteral("l"), listNO } });
        conn().exec(QStringLiteral("UPDATE GoodsIN_Master SET IsCheck = 1, PayoutPer = 'admin', Payout_Date = :d WHERE ListNO = :l"),
                    { { QStringLiteral("l"), listNO }, { QStringLiteral("d"), at(QDate(2024, 3, 20)) } });
        // Then corrected: un-audited, given a line of 5 x 3.00, audited again.
        f->Timer1Timer();
        unaudit(*f);
        f->bbEditClick();
        addLine(*f, 2, 5, 3.0);
        ASSERT_TRUE(saved(*f));
        f->Timer2Timer();
        audit(*f);
        ASSERT_EQ(state(QStringLiteral("GoodsIN_Master"), listNO), 1);
        EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT FactPrice") + firstLine), 3.8) << "the agreed price stays";
        EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT FactPrice") + addedLine), 3.0) << "the new line is priced";

        // 供应商对账管理: the bill's settled amount and the statement both count the new line.
        const double settled = first * 3.8 + 5 * 3.0;
        finance::TfrmPayoutCheck w(l.dm());
        w.open();
        framework::setFilterValue(w.filters, QLatin1String(finance::TfrmPayoutCheck::BillNOFilter),
                                  f->AdoMaster.asString(QStringLiteral("BillNO")));
        ASSERT_TRUE(w.runTool(QStringLiteral("bbRefresh")));
        ASSERT_EQ(w.AdoMaster.recordCount(), 1);
        // Money uses the receipt prices and FactMoney the settled ones. With 6 in the first line
        // that is 6 × 4.00 + 15 = 39.00 against 6 × 3.80 + 15 = 37.80.
        EXPECT_NEAR(w.AdoMaster.asFloat(QStringLiteral("Money")), first * 4.0 + 5 * 3.0, 1e-9);
        EXPECT_NEAR(w.AdoMaster.asFloat(QStringLiteral("FactMoney")), settled, 1e-9);
        w.RzPageControl1Change(2);
        db::Dataset& statement = w.AdoItem2;
        ASSERT_EQ(statement.recordCount(), 2);
        double listed = 0;
        for (statement.first(); !statement.eof(); statement.next()) {
            // Checked row by row, so a line without a settled amount is reported as such and not
            // just as a total that falls short.
            EXPECT_FALSE(statement.value(QStringLiteral("FactMoney")).isNull());
            listed += statement.asFloat(QStringLiteral("FactMoney"));
        }
        EXPECT_NEAR(listed, settled, 1e-9);
        EXPECT_EQ(prompter().pending(), 0);
        conn().exec(QStringLiteral("DELETE FROM GoodsIN_Item"));
        conn().exec(QStringLiteral("DELETE FROM GoodsIN_Master"));
    }
}

// A pick that starts again from the stored lines asks before its picker
// opens whether the lines typed and not saved may go: 否 opens no picker and
// keeps the line (the outside-processing receipt, the return to the supplier
// and the issue's batch pick).
TEST_F(OutsideProcessing, APickAsksBeforeItsPickerOpensWhetherTypedLinesMayGo)
{
    testsupport::grantModuleRights(l.conn(), l.dm().CurrentUserId, materials::TfrmGoodsReIN::ModuleNo, QStringLiteral("11111111111"));
    l.dm().sys.isGetGInID = true;
    const struct {
        const char* name;
        std::function<std::unique_ptr<framework::TfrmBase2>()> make;
        const char* tool;
    } cases[] = {
        { "outside-processing receipt", [this] { return std::unique_ptr<framework::TfrmBase2>(newBill<TfrmGoodsINTW>()); }, "bbSelect" },
        { "return to the supplier", [this] { return std::unique_ptr<framework::TfrmBase2>(newBill<materials::TfrmGoodsReIN>()); },
          "bbSelect" },
        { "issue", [this] { return std::unique_ptr<framework::TfrmBase2>(newBill<materials::TfrmGoodsOut>()); }, "bbGetMX" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = c.make();
        addLine(*f, 1, 5, 2.0);
        prompter().expectMessage(QStringLiteral("明细中有尚未保存的修改，选取后将放弃这些修改。是否继续？"), core::No);
        // The tool counts as run even though the answer stops the pick. No dialog is queued for
        // it, since with 否 no picker may open.
        ASSERT_TRUE(f->runTool(QLatin1String(c.tool)));
        EXPECT_EQ(prompter().pending(), 0);
        ASSERT_EQ(f->AdoItem.recordCount(), 1);
        // The typed line must still be there with its own quantity, not merely some line.
        EXPECT_DOUBLE_EQ(f->AdoItem.asFloat(QStringLiteral("Qty")), 5);
        f->bbCancelClick();
    }
}
