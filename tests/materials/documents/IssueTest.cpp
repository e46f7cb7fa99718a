// Issues to workshops: typed lines, stock test, quotas, deletion, copying
// cells, and a whole flow through receipt, issue and workshop return.

#include "DocumentFixture.h"

#include "materials/QuotaPicker.h"
#include "materials/StockModel.h"
#include "production/MakeQueries.h"

using namespace doctest;
using materials::TfrmGoodsOut;

namespace {

// Built on Docs with its default argument, so these tests run without sizes; tests that need sizes
// make their own Docs(true).
struct Issues : ::testing::Test, Docs {
    bool saved(framework::TfrmBase2& f)
    {
        // A refused save leaves the form in editing, which is how the outcome is read. Any message
        // the refusal shows must be scripted before the call.
        f.bbSaveClick();
        return !f.editing();
    }
    // A requirement line on a purchase order; returns its ID.
    qint64 quota(int goodsNO, double qty, const QVariant& order, const QVariant& product)
    {
        // Order and product are variants so that a test can store NULL by passing an empty
        // QVariant.
        conn().exec(QStringLiteral("INSERT INTO MaterielRequirement_Item (ListNO, GoodsNO, Qty, SaleOrder, ProductNO) VALUES ('MR1', :g, :q, :o, :p)"),
                    { { QStringLiteral("g"), goodsNO }, { QStringLiteral("q"), qty }, { QStringLiteral("o"), order },
                      { QStringLiteral("p"), product } });
        const qint64 id = conn().scalar(QStringLiteral("SELECT MAX(ID) FROM MaterielRequirement_Item")).toLongLong();
        // Links the requirement line to purchase order P1. Only this link row is written, with no
        // header or item row for the order.
        conn().exec(QStringLiteral("INSERT INTO StockPlanning_Detail (ListNO, DetailNO, MRID) VALUES ('P1', 1, :m)"),
                    { { QStringLiteral("m"), id } });
        return id;
    }
};

} // namespace

TEST_F(Issues, ATypedMaterialProposesTheWholeStockAndTheSecondLineOverStockIsRefused)
{
    // Depot B gets 99 of the same material, so a stock figure that ignored the bill's depot would
    // show 109 instead of 10.
    l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), QDate(2024, 3, 1), { { 1, 10, {}, 2.0 } });
    l.receipt(QStringLiteral("R2"), 1, QStringLiteral("B"), QDate(2024, 3, 1), { { 1, 99, {}, 2.0 } });
    l.dm().sys.isCheckGStockQty = true;
    auto f = newBill<TfrmGoodsOut>();
    db::Dataset& i = f->AdoItem;
    i.append();
    i.setValue(QStringLiteral("GoodsNO_BM"), QStringLiteral("M001"));
    // Typing the material number alone fills in both the quantity and the stock column.
    EXPECT_DOUBLE_EQ(i.asFloat(QStringLiteral("Qty")), 10);
    EXPECT_DOUBLE_EQ(i.asFloat(QStringLiteral("StockQty")), 10);
    i.setValue(QStringLiteral("Qty"), 6.0);
    i.post();
    // With 6 on the first line, 4 of the 10 are left, so these 5 exceed the stock only when both
    // lines are counted together. The message below names that 4.
    addLine(*f, 1, 5);
    prompter().expectMessage(QStringLiteral("库存不足，只剩余4M，请核对后再出库！"));
    EXPECT_FALSE(saved(*f));
    EXPECT_EQ(i.recNo(), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsOut_Item")), 0);
    i.edit();
    i.setValue(QStringLiteral("Qty"), 4.0);
    i.post();
    EXPECT_TRUE(saved(*f));
    // 6 + 4 empties the depot exactly: using up the whole stock is allowed.
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT SUM(Qty) FROM GoodsOutAll_Detail")), 10);
    // The next bill starts in the depot of the last one saved; the depot is
    // fixed while the bill has lines.
    auto g = newBill<TfrmGoodsOut>(QDate(2024, 3, 20), QStringLiteral("B"));
    EXPECT_TRUE(g->depotEditable());
    ASSERT_TRUE(g->AdoMaster.active());
    // Material 2 has no stock at all, which does not matter because this bill is never saved. For
    // the same reason its depot B does not become the proposal for the next bill.
    addLine(*g, 2, 1);
    EXPECT_FALSE(g->depotEditable());
    f->bbAddListClick();
    EXPECT_EQ(f->AdoMaster.asString(QStringLiteral("DepotNO")), QStringLiteral("A"));
}

// With no department kept yet, the refusal of a blank 领料部门 says that the
// box takes typed text and where the list is kept.
TEST_F(Issues, ABlankDepartmentIsRefusedWithWhereTheListIsKept)
{
    // Clears the department list, since the second half of the message depends on its being empty.
    conn().exec(QStringLiteral("DELETE FROM T_System WHERE SystemType = '部门信息'"));
    auto f = newBill<TfrmGoodsOut>();
    // newBill has already put a department in, so it has to be blanked again.
    f->AdoMaster.setValue(QStringLiteral("DeptName"), QString());
    addLine(*f, 1, 2);
    prompter().expectMessage(QStringLiteral("\"领料部门\"不能为空，请输入后再保存！\n“部门信息”的选项还是空的：可以直接在框中输入，"
                                            "或先在 基础信息 → 基础资料设定 中增加“部门信息”。"));
    EXPECT_FALSE(saved(*f));
    // The check comes before anything is stored: not even the header row is there.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsOut_Master")), 0);
}

TEST_F(Issues, QuotaGroupsAreSpreadOverTheirRequirementLinesLowestFirst)
{
    // Plenty of both materials, so that the quotas and not the stock decide the quantities.
    l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), QDate(2024, 3, 1), { { 1, 100, {}, 2.0 }, { 2, 100, {}, 3.0 } });
    l.dm().sys.isUseGoodsRation = true;
    const qint64 a1 = quota(1, 4, QStringLiteral("SO1"), QStringLiteral("P1"));
    const qint64 a2 = quota(1, 6, QStringLiteral("SO1"), QStringLiteral("P1"));
    const qint64 b1 = quota(2, 5, QVariant(), QVariant());   // NULL order and product
    // Same material, order and product as the first two lines. If closing did not exclude it, the
    // group would offer 19 instead of 10.
    const qint64 closed = quota(1, 9, QStringLiteral("SO1"), QStringLiteral("P1"));
    conn().exec(QStringLiteral("INSERT INTO MRClose (spID, GoodsNO, isClose) VALUES (:s, 1, 1)"), { { QStringLiteral("s"), closed } });
    conn().exec(QStringLiteral("UPDATE Goods SET CostPrice = 0.5"));
    l.dm().sys.PricePoint = 2;
    auto f = newBill<TfrmGoodsOut>();
    // The dialog script is registered first and runs when bbSelectExecute opens the picker. It
    // finds, ticks each row and confirms, the steps a user takes.
    prompter().expectDialog(QStringLiteral("GetData7"), [](core::DialogForm& form) {
        auto& p = dynamic_cast<materials::TfrmGetData7&>(form);
        p.bbFindExecute();
        // Four requirement lines make two rows: leather for SO1 and P1 without the closed line,
        // and cloth, whose NULL order and product must not drop it from the grouping.
        EXPECT_EQ(p.AdoGetData.recordCount(), 2);
        // The price as the bills show it.
        EXPECT_EQ(p.AdoGetData.displayText(0, p.AdoGetData.fieldIndex(QStringLiteral("Price"))), QStringLiteral("0.50"));
        for (p.AdoGetData.first(); !p.AdoGetData.eof(); p.AdoGetData.next()) {
            p.AdoGetData.edit();
            p.AdoGetData.setValue(QStringLiteral("IsGet"), 1);
            p.AdoGetData.post();
        }
        p.bbOKExecute();
        return true;
    });
    f->bbSelectExecute();
    ASSERT_EQ(f->AdoItem.recordCount(), 2);
    f->AdoItem.first();
    // 4 + 6, the open quantities of the group added up.
    EXPECT_DOUBLE_EQ(f->AdoItem.asFloat(QStringLiteral("Qty")), 10);
    // The bill line remembers the requirement lines behind it as this text, and saving uses the
    // ids in it to spread the quantity. The closed line's id must not appear.
    EXPECT_EQ(f->AdoItem.asString(QStringLiteral("WhereSQL")), QStringLiteral(" WHERE a.ID IN (%1,%2)").arg(a1).arg(a2));
    f->AdoItem.edit();
    f->AdoItem.setValue(QStringLiteral("Qty"), 7.0);   // 4 from the first line, 3 from the second
    f->AdoItem.post();
    ASSERT_TRUE(saved(*f));
    QMap<qint64, double> detail;
    // Quantities are added up per requirement line, so a charge split over several rows would
    // still compare equal.
    for (const QVariantMap& r : conn().rows(QStringLiteral("SELECT spID, Qty FROM GoodsOut_Detail")))
        detail[materials::ColumnValue(r, QStringLiteral("spID")).toLongLong()] += materials::ColumnValue(r, QStringLiteral("Qty")).toDouble();
    // The 7 fills the 4 of the first line and leaves 3 of 6 on the second; the untouched cloth
    // line charges its full 5.
    EXPECT_EQ(detail, (QMap<qint64, double> { { a1, 4 }, { a2, 3 }, { b1, 5 } }));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsOutAll_Detail")), 2);   // one batch each
    // Saving again rebuilds the rows, it does not add to them.
    f->bbEditClick();
    ASSERT_TRUE(saved(*f));
    // 4 + 3 + 5; rows left over from the first save would make it 24.
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT SUM(Qty) FROM GoodsOut_Detail")), 12);
    // A selection that is not a plain id list is never charged.
    EXPECT_TRUE(TfrmGoodsOut::QuotaLineIds(QStringLiteral(" WHERE a.ID IN (1,2) OR 1=1")).isEmpty());
    // Spaces after the comma are accepted; the ids come back in the order written.
    EXPECT_EQ(TfrmGoodsOut::QuotaLineIds(QStringLiteral(" WHERE a.ID IN (3, 4)")), (QList<qint64> { 3, 4 }));

    // Delete takes both detail tables with the bill.
    prompter().expectMessage(QStringLiteral("真的要删除"), core::Yes);
    f->bbAlldelClick();
    // All three counts cover whole tables, which works because this bill is the only issue in the
    // ledger.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsOut_Detail")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsOutAll_Detail")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsOut_Item")), 0);
}

TEST_F(Issues, AnIssueIsCostedToTheProductionLinesOfItsQuotas)
{
    l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), QDate(2024, 3, 1), { { 1, 100, {}, 2.0 }, { 2, 100, {}, 3.0 } });
    l.dm().sys.isUseGoodsRation = true;
    // Production lines a (10 pairs), b (20) and c (5) of one production order.
    conn().exec(QStringLiteral("INSERT INTO Make_Master (ListNO, BillNO, BillType, State, Create_Date) VALUES ('M1', 'S240320-01', 'A', 1, :d)"),
                { { QStringLiteral("d"), at(QDate(2024, 3, 20)) } });
    QList<qint64> made;
    // Inserted one at a time so that the ID of each line can be read back; made keeps them in the
    // order a, b, c.
    for (double qty : { 10.0, 20.0, 5.0 }) {
        conn().exec(QStringLiteral("INSERT INTO Make_Item (ListNO, ProductNO, Type, Unit, Qty) VALUES ('M1', 'P1', '男鞋', '双', :q)"),
                    { { QStringLiteral("q"), qty } });
        made << conn().scalar(QStringLiteral("SELECT MAX(ID) FROM Make_Item")).toLongLong();
    }
    const qint64 a = made[0], b = made[1], c = made[2];
    // One requirement bill took a and b (so it names no single line), another c alone.
    conn().exec(QStringLiteral("INSERT INTO MaterielRequirement_Master (ListNO, BillNO, State) VALUES ('MR1', 'MR1', 1)"));
    conn().exec(QStringLiteral("INSERT INTO MaterielRequirement_Detail (ListNO, MakeID) VALUES ('MR1', :a), ('MR1', :b)"),
                { { QStringLiteral("a"), a }, { QStringLiteral("b"), b } });
    // Here the header itself names the production line c. No requirement lines are stored for it,
    // so it offers nothing to pick.
    conn().exec(QStringLiteral("INSERT INTO MaterielRequirement_Master (ListNO, BillNO, State, MakeID) VALUES ('MR2', 'MR2', 1, :c)"),
                { { QStringLiteral("c"), c } });
    // Leather for a only (4 + 6), cloth for a and b (5 each).
    const struct {
        // The product code separates the groups: leather under P1 and cloth under P2, 10 of each.
        // Both cloth rows share one group though they belong to different production lines.
        int goods;
        double qty;
        const char* product;
        qint64 make;
    } quotas[] = { { 1, 4, "P1", a }, { 1, 6, "P1", a }, { 2, 5, "P2", a }, { 2, 5, "P2", b } };
    // The helper's quota() inserts the row first and returns its ID; the update then adds the
    // production line, which the helper does not write.
    for (const auto& q : quotas)
        conn().exec(QStringLiteral("UPDATE MaterielRequirement_Item SET MakeID = :m WHERE ID = :i"),
                    { { QStringLiteral("m"), q.make },
                      { QStringLiteral("i"), quota(q.goods, q.qty, QStringLiteral("SO1"), QString::fromLatin1(q.product)) } });

    auto f = newBill<TfrmGoodsOut>();
    prompter().expectDialog(QStringLiteral("GetData7"), [](core::DialogForm& form) {
        auto& p = dynamic_cast<materials::TfrmGetData7&>(form);
        p.bbFindExecute();
        for (p.AdoGetData.first(); !p.AdoGetData.eof(); p.AdoGetData.next()) {
            p.AdoGetData.edit();
            p.AdoGetData.setValue(QStringLiteral("IsGet"), 1);
            p.AdoGetData.post();
        }
        p.bbOKExecute();
        return true;
    });
    f->bbSelectExecute();
    ASSERT_EQ(f->AdoItem.recordCount(), 2);
    for (int row = 1; row <= 2; ++row) {
        f->AdoItem.setRecNo(row);
        // The material tells the lines apart, so the test does not depend on the order in which
        // the picker delivers them.
        const bool leather = f->AdoItem.asInt(QStringLiteral("GoodsNO")) == 1;
        f->AdoItem.edit();
        // Cloth offers 5 for a and 5 for b, lowest requirement line first, so 8 takes all of a's
        // share and 3 of b's. The 7 of leather stays within a.
        f->AdoItem.setValue(QStringLiteral("Qty"), leather ? 7.0 : 8.0);   // cloth: 5 for a, 3 for b
        f->AdoItem.post();
    }
    ASSERT_TRUE(saved(*f));
    // The leather line is a's alone; the cloth line stands for two production lines.
    EXPECT_EQ(conn().scalar(QStringLiteral("SELECT MakeID FROM GoodsOut_Item WHERE GoodsNO = 1")).toLongLong(), a);
    // With two production lines behind it, the issue line names neither; the cost then has to come
    // from the rows charged per requirement line.
    EXPECT_TRUE(conn().scalar(QStringLiteral("SELECT MakeID FROM GoodsOut_Item WHERE GoodsNO = 2")).isNull());

    // The fixture grants rights for the material windows only.
    testsupport::grantModuleRights(conn(), l.dm().CurrentUserId, production::TfrmProductCost::ModuleNo, QStringLiteral("1111"));
    production::TfrmProductCost cost(l.dm());
    cost.open();
    QMap<qint64, QVariant> actual;
    for (cost.AdoItem.first(); !cost.AdoItem.eof(); cost.AdoItem.next())
        actual.insert(cost.AdoItem.value(QStringLiteral("ID")).toLongLong(), cost.AdoItem.value(QStringLiteral("Cost_F")));
    // QMap returns its keys sorted, which matches a, b, c because their IDs were given in
    // ascending order. The list must hold c too, though it has no cost.
    ASSERT_EQ(actual.keys(), (QList<qint64> { a, b, c }));
    // Leather 7 at 2 and cloth 5 at 3 make 29, over 10 pairs 2.9 each. The prices are those of the
    // receipt.
    EXPECT_DOUBLE_EQ(actual.value(a).toDouble(), (7 * 2.0 + 5 * 3.0) / 10);
    // 3 of cloth at 3 make 9, over 20 pairs 0.45 each.
    EXPECT_DOUBLE_EQ(actual.value(b).toDouble(), 3 * 3.0 / 20);
    EXPECT_TRUE(actual.value(c).isNull());   // nothing issued for it yet

    // Saved again, the issue is costed once.
    f->bbEditClick();
    ASSERT_TRUE(saved(*f));
    // The cost window was loaded before the second save, so it must query again. Counting the
    // issue twice would show 5.8 for a.
    cost.bbFindClick();
    for (cost.AdoItem.first(); !cost.AdoItem.eof(); cost.AdoItem.next()) {
        if (cost.AdoItem.value(QStringLiteral("ID")).toLongLong() == a) {
            EXPECT_DOUBLE_EQ(cost.AdoItem.asFloat(QStringLiteral("Cost_F")), 2.9);
        }
    }
}

// One issue line of a case and how it points at the requirement lines: by a single id, or by a
// list of ids as the picker writes it.
struct QuotaLine {
    QList<int> requirements;   // indexes into the case's requirement lines; one alone with single: the line names it
    bool single;
    double qty;
    double s38;                // sizes of the bill when not 0
    bool numbered;             // keeps a DetailNO1
};

// requirements and charged run in parallel: entry r of charged is what requirement line r must end
// up with over all issue lines.
struct QuotaCase {
    const char* what;
    QList<double> requirements;   // open quantity of each requirement line, all of size 38 with sizes on
    bool sizes;
    QList<QuotaLine> lines;
    QList<double> charged;         // per requirement line, what the issue charged to it
};

// Runs each case on a new ledger, because the checks read whole tables and rows of an earlier case
// would count as well.
TEST(QuotaSpread, EarlierLinesOfTheSaveAreDeductedAndTheExcessLandsOnAnOpenLine)
{
    // First case: 6 fills the second requirement line; of the next 7, 4 fill the first, and the 3
    // left over land there too, giving 7 and 6. Third case: the named line takes 2 of 6, so the
    // next 6 finds 4 open there and puts 2 on the second, giving 6 and 2. In the middle case the 2
    // find the only line full and are charged nowhere.
    const QuotaCase cases[] = {
        { "the excess goes to the last line still open, not to one an earlier line filled", { 4, 6 }, false,
          { { { 1 }, false, 6, 0, true }, { { 0, 1 }, false, 7, 0, true } }, { 7, 6 } },
        { "a line finding nothing open gets no quota rows and no number", { 4 }, false,
          { { { 0 }, false, 4, 0, true }, { { 0 }, false, 2, 0, false } }, { 4 } },
        { "a line naming one requirement line counts its sizes as taken", { 6, 4 }, true,
          { { { 0 }, true, 2, 2, true }, { { 0, 1 }, false, 6, 6, true } }, { 6, 2 } },
    };
    for (const QuotaCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The ledger has sizes in all cases; whether a bill uses them is set on its header below.
        Docs d(true);
        d.l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), QDate(2024, 3, 1),
                    { { 1, 100, { { QStringLiteral("S38"), 100 } }, 2.0 } });
        d.l.dm().sys.isUseGoodsRation = true;
        QList<qint64> ids;
        for (double q : c.requirements) {
            // Quantity and size 38 get the same number, so with sizes on the whole requirement is
            // of that one size.
            d.conn().exec(QStringLiteral("INSERT INTO MaterielRequirement_Item (ListNO, GoodsNO, Qty, S38) VALUES ('MR1', 1, :q, :q)"),
                          { { QStringLiteral("q"), q } });
            ids << d.conn().scalar(QStringLiteral("SELECT MAX(ID) FROM MaterielRequirement_Item")).toLongLong();
            d.conn().exec(QStringLiteral("INSERT INTO StockPlanning_Detail (ListNO, DetailNO, MRID) VALUES ('P1', 1, :m)"),
                          { { QStringLiteral("m"), ids.last() } });
        }
        auto f = d.newBill<TfrmGoodsOut>();
        f->AdoMaster.setValue(QStringLiteral("IsUseSize"), c.sizes ? 1 : 0);
        for (const QuotaLine& line : c.lines) {
            Sizes sizes;
            if (line.s38 != 0)
                sizes.insert(QStringLiteral("S38"), line.s38);
            Docs::addLine(*f, 1, line.qty, 2.0, sizes);
            QStringList picked;
            for (int r : line.requirements)
                picked << QString::number(ids[r]);
            f->AdoItem.edit();
            // The two ways a line refers to its quota: spID names one requirement line directly,
            // WhereSQL carries a list that is spread on saving. Only one of them is set on a line.
            if (line.single)
                f->AdoItem.setValue(QStringLiteral("spID"), ids[line.requirements.first()]);
            else
                f->AdoItem.setValue(QStringLiteral("WhereSQL"), QStringLiteral(" WHERE a.ID IN (%1)").arg(picked.join(QLatin1Char(','))));
            f->AdoItem.post();
        }
        f->bbSaveClick();
        // Even a line that finds nothing open does not stop the save.
        ASSERT_FALSE(f->editing());
        for (int r = 0; r < ids.size(); ++r) {
            const db::Params p { { QStringLiteral("s"), ids[r] } };
            // COALESCE turns a requirement line without any charge into 0, so it can be compared
            // as a number.
            EXPECT_DOUBLE_EQ(d.conn().scalar(QStringLiteral("SELECT COALESCE(SUM(Qty), 0) FROM GoodsOut_Detail WHERE spID = :s"), p).toDouble(),
                             c.charged[r]) << "requirement line " << r;
            if (c.sizes)
                EXPECT_DOUBLE_EQ(d.conn().scalar(QStringLiteral("SELECT COALESCE(SUM(S38), 0) FROM GoodsOut_Detail WHERE spID = :s"), p).toDouble(),
                                 c.charged[r]) << "size 38 of requirement line " << r;
        }
        // ID order stands for the order in which the lines were entered, so row i belongs to
        // c.lines[i].
        const auto numbers = d.conn().rows(QStringLiteral("SELECT DetailNO1 FROM GoodsOut_Item ORDER BY ID"));
        ASSERT_EQ(numbers.size(), c.lines.size());
        for (int i = 0; i < c.lines.size(); ++i) {
            const QVariant n = materials::ColumnValue(numbers[i], QStringLiteral("DetailNO1"));
            // NULL and 0 both count as having no number.
            EXPECT_EQ(!n.isNull() && n.toInt() != 0, c.lines[i].numbered) << "line " << i;
        }
        // Rows of a line without a number would stand for nothing.
        EXPECT_EQ(d.count(QStringLiteral("SELECT COUNT(*) FROM GoodsOut_Detail d WHERE NOT EXISTS (SELECT 1 FROM GoodsOut_Item i "
                                         "WHERE i.ListNO = d.ListNO AND i.DetailNO1 = d.DetailNO1)")), 0);
    }
}

TEST_F(Issues, CtrlGCopiesTheFirstSelectedCellDownTheRange)
{
    l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), QDate(2024, 3, 1), { { 1, 100, {}, 2.0 } });
    auto f = newBill<TfrmGoodsOut>();
    for (int n = 0; n < 4; ++n)
        addLine(*f, 1, 1);
    // setRecNo counts rows from 1, so this is the third line; the other three keep an empty order.
    f->AdoItem.setRecNo(3);
    f->AdoItem.edit();
    f->AdoItem.setValue(QStringLiteral("SaleOrder"), QStringLiteral("SO9"));
    f->AdoItem.post();
    // No message is scripted before this call, so the confirmation question is expected only for
    // the second selection.
    f->setSelection(4, 2, QStringLiteral("Price"));   // not a copy column: nothing asked
    f->bbTheSameExecute();
    f->setSelection(3, 4, QStringLiteral("SaleOrder"));
    prompter().expectMessage(QStringLiteral("真的要执行选中区域的值自动复制的操作吗？"), core::Ok);
    f->bbTheSameExecute();
    // valueAt counts from 0, unlike setRecNo: indexes 2 and 3 are the selected rows 3 and 4. The
    // rows above the selection must stay empty.
    QStringList orders;
    for (int r = 0; r < 4; ++r)
        orders << f->AdoItem.valueAt(r, QStringLiteral("SaleOrder")).toString();
    EXPECT_EQ(orders, (QStringList { QString(), QString(), QStringLiteral("SO9"), QStringLiteral("SO9") }));
}

// Follows one batch through three forms. Dates run from 1 to 3 March, so that receipt, issue and
// return also follow each other by bill date.
TEST(IssueFlow, AFlowThroughReceiptIssueAndReturnLeavesTheHandComputedStock)
{
    Docs sized(true);
    Docs& d = sized;
    // 4 + 6 makes the 10 of the receipt line; later figures are worked out per size from these.
    const Sizes s10 { { QStringLiteral("S38"), 4 }, { QStringLiteral("S39"), 6 } };
    auto r = d.newBill<materials::TfrmGoodsIN>(QDate(2024, 3, 1));
    r->AdoMaster.setValue(QStringLiteral("IsUseSize"), 1);
    Docs::addLine(*r, 1, 10, 2.0, s10);
    r->bbSaveClick();
    ASSERT_FALSE(r->editing());
    // The batch number is built from the kind of source and the ID of the receipt line, so the
    // receipt has to be saved first.
    const qint64 batch = materials::batchId(materials::BatchSource::GoodsIn,
                                            d.conn().scalar(QStringLiteral("SELECT ID FROM GoodsIN_Item")).toLongLong());

    // By batch: 3 of size 38, then by totals: 2 of size 39.
    auto o = d.newBill<TfrmGoodsOut>(QDate(2024, 3, 2));
    o->AdoMaster.setValue(QStringLiteral("IsUseSize"), 1);
    Docs::addLine(*o, 1, 3, 2.0, { { QStringLiteral("S38"), 3 } });
    o->AdoItem.edit();
    // Naming the batch ties this line to that receipt; the next line leaves GIN_ID alone and has
    // its batch found on saving.
    o->AdoItem.setValue(QStringLiteral("GIN_ID"), batch);
    o->AdoItem.post();
    Docs::addLine(*o, 1, 2, 2.0, { { QStringLiteral("S39"), 2 } });
    o->bbSaveClick();
    ASSERT_FALSE(o->editing());
    // 10 - 3 - 2: the line without a batch drew on the same receipt, the only one there is.
    EXPECT_DOUBLE_EQ(d.l.remainder(batch), 5);
    EXPECT_DOUBLE_EQ(d.scalar(QStringLiteral("SELECT SUM(S38) FROM GoodsOutAll_Detail")), 3);
    EXPECT_DOUBLE_EQ(d.scalar(QStringLiteral("SELECT SUM(S39) FROM GoodsOutAll_Detail")), 2);

    // The workshop hands 1 of size 38 back: a new batch.
    auto back = d.newBill<materials::TfrmGoodsReOut>(QDate(2024, 3, 3));
    back->AdoMaster.setValue(QStringLiteral("IsUseSize"), 1);
    Docs::addLine(*back, 1, 1, 2.0, { { QStringLiteral("S38"), 1 } });
    back->bbSaveClick();
    ASSERT_FALSE(back->editing());
    // Sign turns the movements into plus and minus, so the sum is the stock. The %1 is filled with
    // the quantity or a size column, to check that each size balances as well as the total.
    const QString stock = QStringLiteral("SELECT SUM(Sign * %1) FROM V_GoodsStockMX WHERE GoodsNO = 1 AND DepotNO = 'A'");
    EXPECT_DOUBLE_EQ(d.scalar(stock.arg(QStringLiteral("Qty"))), 6);   // 10 - 3 - 2 + 1
    EXPECT_DOUBLE_EQ(d.scalar(stock.arg(QStringLiteral("S38"))), 2);   // 4 - 3 + 1
    EXPECT_DOUBLE_EQ(d.scalar(stock.arg(QStringLiteral("S39"))), 4);   // 6 - 2

    // The charged receipt line, and its bill, stay.
    r->bbEditClick();
    r->AdoItem.first();
    d.prompter().expectMessage(QStringLiteral("物料已被领料出库，不可删除此条记录！"));
    // The refusal concerns the line alone and leaves it in the grid, so the bill is still being
    // edited afterwards.
    r->runTool(QStringLiteral("bbDel"));
    EXPECT_EQ(r->AdoItem.recordCount(), 1);
    // Leaves editing before the whole bill is deleted, so that the second refusal is tested on the
    // stored bill.
    r->bbCancelClick();
    d.prompter().expectMessage(QStringLiteral("物料已被领料出库，不可删除此条记录！"));
    r->bbAlldelClick();
    // The receipt's header is still stored after the refused deletion.
    EXPECT_EQ(d.count(QStringLiteral("SELECT COUNT(*) FROM GoodsIN_Master WHERE BillType = 1")), 1);
}
