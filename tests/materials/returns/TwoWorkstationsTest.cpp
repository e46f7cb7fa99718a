// Two workstations on one database, each on its own connection, saving one
// outgoing material bill: its batch charges (and an issue's quota rows) are
// made again from the saving window's lines, so a save over lines another
// workstation changed, deleted or added since they were read is refused and
// keeps its edits; the stock test holds for the lines as stored. Afterwards
// every line's charges and quota rows add up to it, none is left without its
// line, and no depot's stock is below 0.

#include "ReturnsFixture.h"

#include "fixtures/Workstations.h"
#include "materials/GoodsOutTW.h"
#include "materials/StockModel.h"

#include <algorithm>
#include <functional>
#include <memory>

using namespace returnstest;

namespace {

const QString kChanged = QStringLiteral("该单据已被其他工作站修改，您的修改没有保存。请取消后刷新，再重新修改！");

// One kind of outgoing bill: a new bill on depot A (not saved), and the
// window a second workstation opens it in.
struct OutgoingKind {
    const char* name;
    std::function<std::unique_ptr<materials::TfrmOutgoingBill>(Returns&)> make;
    std::function<std::unique_ptr<materials::TfrmOutgoingBill>(core::TDM&)> open;
    QString lineTable;
    QString verb;   // of the stock refusal
};

template <class Form>
std::unique_ptr<materials::TfrmOutgoingBill> openIn(core::TDM& dm)
{
    auto f = std::make_unique<Form>(dm);
    f->open();
    return f;
}

const QList<OutgoingKind>& outgoingKinds()
{
    static const QList<OutgoingKind> kinds = {
        { "领料出库", [](Returns& t) { return std::unique_ptr<materials::TfrmOutgoingBill>(t.newBill<materials::TfrmGoodsOut>()); },
          openIn<materials::TfrmGoodsOut>, QStringLiteral("GoodsOut_Item"), QStringLiteral("出库") },
        { "物料销售", [](Returns& t) { return std::unique_ptr<materials::TfrmOutgoingBill>(t.newSale()); },
          openIn<materials::TfrmGoodsSale>, QStringLiteral("GoodsOut_Item"), QStringLiteral("销售") },
        { "厂商退货", [](Returns& t) { return std::unique_ptr<materials::TfrmOutgoingBill>(t.newBill<materials::TfrmGoodsReIN>()); },
          openIn<materials::TfrmGoodsReIN>, QStringLiteral("GoodsOut_Item"), QStringLiteral("退货") },
        { "物料调拨", [](Returns& t) { return std::unique_ptr<materials::TfrmOutgoingBill>(t.newTransfer(QStringLiteral("A"), QStringLiteral("B"))); },
          openIn<materials::TfrmGoodsMove>, QStringLiteral("GoodsMove_Item"), QStringLiteral("调拨") },
    };
    return kinds;
}

// The windows whose lines may name a batch: the four above and 托外出库.
const QList<OutgoingKind>& namingKinds()
{
    static const QList<OutgoingKind> kinds = [] {
        QList<OutgoingKind> all = outgoingKinds();
        all << OutgoingKind { "托外出库", {}, openIn<materials::TfrmGoodsOutTW>, QStringLiteral("GoodsOutTW_Item"), QStringLiteral("出库") };
        return all;
    }();
    return kinds;
}

struct TwoWorkstations : Returns {
    TwoWorkstations()
    {
        testsupport::grantModuleRights(conn(), l.dm().CurrentUserId, materials::TfrmGoodsOutTW::ModuleNo, QStringLiteral("11111111111"));
    }

    void clearBills()
    {
        for (const char* t : { "GoodsOut_Master", "GoodsOut_Item", "GoodsOut_Detail", "GoodsOutAll_Detail", "GoodsMove_Master",
                               "GoodsMove_Item", "GoodsOutTW_Master", "GoodsOutTW_Item" })
            conn().exec(QStringLiteral("DELETE FROM ") + QLatin1String(t));
    }

    // A new bill of the kind on dm's workstation, its header typed: depot A
    // (a transfer to B) on 2024-03-20.
    static std::unique_ptr<materials::TfrmOutgoingBill> newBillOn(const OutgoingKind& kind, core::TDM& dm)
    {
        auto f = kind.open(dm);
        f->bbAddListClick();
        db::Dataset& m = f->AdoMaster;
        m.setValue(QStringLiteral("Create_Date"), at(QDate(2024, 3, 20)));
        const QList<QPair<QString, QString>> header {
            { QStringLiteral("DepotNO"), QStringLiteral("A") },      { QStringLiteral("FromDepotNO"), QStringLiteral("A") },
            { QStringLiteral("ToDepotNO"), QStringLiteral("B") },    { QStringLiteral("DeptName"), QStringLiteral("裁断车间") },
            { QStringLiteral("PayType"), QStringLiteral("现金") },
            { QStringLiteral("ProviderName"), dynamic_cast<materials::TfrmGoodsSale*>(f.get()) ? QStringLiteral("客户乙")
                                                                                             : QStringLiteral("供应商甲") },
        };
        for (const auto& [field, value] : header)
            if (m.hasField(field))
                m.setValue(field, value);
        return f;
    }

    // A line of qty of goodsNO, naming the batch ginId when not 0 (an
    // outside issue expects the same material back).
    static void addOutLine(framework::TfrmBase2& f, int goodsNO, double qty, qint64 ginId = 0)
    {
        addLine(f, goodsNO, qty);
        db::Dataset& i = f.AdoItem;
        i.edit();
        if (ginId != 0)
            i.setValue(QStringLiteral("GIN_ID"), ginId);
        if (i.hasField(QStringLiteral("GoodsNO1"))) {
            i.setValue(QStringLiteral("GoodsNO1"), goodsNO);
            i.setValue(QStringLiteral("Qty1"), qty);
        }
        i.post();
    }

    int billCount(const OutgoingKind& kind, const QString& listNO)
    {
        return count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ListNO = '%2'").arg(kind.lineTable, listNO));
    }

    // A requirement line of material goodsNO on a purchase order; its ID.
    qint64 quota(int goodsNO, double qty)
    {
        conn().exec(QStringLiteral("INSERT INTO MaterielRequirement_Item (ListNO, GoodsNO, Qty) VALUES ('MR1', :g, :q)"),
                    { { QStringLiteral("g"), goodsNO }, { QStringLiteral("q"), qty } });
        const qint64 id = conn().scalar(QStringLiteral("SELECT MAX(ID) FROM MaterielRequirement_Item")).toLongLong();
        conn().exec(QStringLiteral("INSERT INTO StockPlanning_Detail (ListNO, DetailNO, MRID) VALUES ('P1', 1, :m)"),
                    { { QStringLiteral("m"), id } });
        return id;
    }

    static void setQty(framework::TfrmBase2& f, int goodsNO, double qty)
    {
        ASSERT_TRUE(f.AdoItem.locate(QStringLiteral("GoodsNO"), goodsNO));
        f.AdoItem.edit();
        f.AdoItem.setValue(QStringLiteral("Qty"), qty);
        f.AdoItem.post();
    }

    double lineQty(const QString& table, const QString& listNO, int goodsNO)
    {
        return conn()
            .scalar(QStringLiteral("SELECT SUM(Qty) FROM %1 WHERE ListNO = :l AND GoodsNO = :g").arg(table),
                    { { QStringLiteral("l"), listNO }, { QStringLiteral("g"), goodsNO } })
            .toDouble();
    }

    // What must hold after every save, whichever won: each outgoing line's
    // charges add up to it, no charge row is without its line, each quota
    // line's rows add up to it and none is without its line, and no depot
    // holds less than nothing of a material.
    void expectConsistent()
    {
        static const char* lineTables[] = { "GoodsOut_Item", "GoodsMove_Item", "GoodsOutTW_Item" };
        for (const char* t : lineTables) {
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 i WHERE i.DetailNO2 IS NOT NULL AND ABS(i.Qty - COALESCE("
                                           "(SELECT SUM(c.Qty) FROM GoodsOutAll_Detail c WHERE c.ListNO = i.ListNO AND c.DetailNO2 = i.DetailNO2), 0)) > 0.001")
                                .arg(QLatin1String(t))),
                      0) << t;
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM (SELECT ListNO, DetailNO2 FROM %1 WHERE DetailNO2 IS NOT NULL"
                                           " GROUP BY ListNO, DetailNO2 HAVING COUNT(*) > 1) s")
                                .arg(QLatin1String(t))),
                      0) << t;
        }
        // No charge on a batch that is not there.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsOutAll_Detail c WHERE NOT EXISTS (SELECT 1 FROM V_GoodsInAll a"
                                       " WHERE a.GIN_ID = c.GIN_ID)")),
                  0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsOutAll_Detail c WHERE NOT EXISTS (SELECT 1 FROM GoodsOut_Item i"
                                       " WHERE i.ListNO = c.ListNO AND i.DetailNO2 = c.DetailNO2) AND NOT EXISTS (SELECT 1 FROM GoodsMove_Item i"
                                       " WHERE i.ListNO = c.ListNO AND i.DetailNO2 = c.DetailNO2) AND NOT EXISTS (SELECT 1 FROM GoodsOutTW_Item i"
                                       " WHERE i.ListNO = c.ListNO AND i.DetailNO2 = c.DetailNO2)")),
                  0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsOut_Item i WHERE i.DetailNO1 IS NOT NULL AND ABS(i.Qty - COALESCE("
                                       "(SELECT SUM(d.Qty) FROM GoodsOut_Detail d WHERE d.ListNO = i.ListNO AND d.DetailNO1 = i.DetailNO1), 0)) > 0.001")),
                  0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsOut_Detail d WHERE NOT EXISTS (SELECT 1 FROM GoodsOut_Item i"
                                       " WHERE i.ListNO = d.ListNO AND i.DetailNO1 = d.DetailNO1)")),
                  0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM (SELECT DepotNO, GoodsNO FROM V_GoodsStockMX GROUP BY DepotNO, GoodsNO"
                                       " HAVING SUM(Sign * Qty) < -0.001) s")),
                  0);
    }
};

} // namespace

// A saved bill of M001 10 and M002 5 (an issue's M002 line spread over two
// requirement lines; in the last case also M001 2 from a named batch). A
// changes only the 备注 (or lowers M001 to 8); B lowers, deletes or adds a
// line, or lowers the named batch's line, and saves first. A's save would charge B's lines as
// A read them: it is refused, A keeps its edits, and once refreshed A's
// same edit saves.
TEST_F(TwoWorkstations, ASaveOverLinesAnotherWorkstationChangedIsRefused)
{
    enum class AChange { Memo, Line };
    enum class BChange { Lower, Delete, Add, LowerNamed };
    struct Case {
        AChange a;
        BChange b;
        const char* name;
    } cases[] = {
        { AChange::Memo, BChange::Lower, "备注 / 减少" },        { AChange::Line, BChange::Lower, "行 / 减少" },
        { AChange::Memo, BChange::Delete, "备注 / 删行" },       { AChange::Memo, BChange::Add, "备注 / 增行" },
        { AChange::Memo, BChange::LowerNamed, "备注 / 批次行" },
    };
    const QList<qint64> r1 = l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), QDate(2024, 3, 1),
                                       { { 1, 100, {}, 2.0 }, { 2, 100, {}, 3.0 } });
    l.receipt(QStringLiteral("R2"), 1, QStringLiteral("A"), QDate(2024, 3, 5), { { 1, 50, {}, 2.0 }, { 2, 50, {}, 3.0 } });
    const qint64 namedBatch = materials::batchId(materials::BatchSource::GoodsIn, r1.first());
    const qint64 q1 = quota(2, 3), q2 = quota(2, 10);
    l.dm().sys.isCheckGStockQty = true;
    for (const OutgoingKind& kind : outgoingKinds()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + " " + c.name);
            clearBills();
            auto a = kind.make(*this);
            addLine(*a, 1, 10);
            addLine(*a, 2, 5);
            if (dynamic_cast<materials::TfrmGoodsOut*>(a.get())) {
                a->AdoItem.edit();
                a->AdoItem.setValue(QStringLiteral("WhereSQL"), QStringLiteral(" WHERE a.ID IN (%1,%2)").arg(q1).arg(q2));
                a->AdoItem.post();
            }
            if (c.b == BChange::LowerNamed) {
                addLine(*a, 1, 2);
                a->AdoItem.edit();
                a->AdoItem.setValue(QStringLiteral("GIN_ID"), namedBatch);
                a->AdoItem.post();
            }
            ASSERT_TRUE(saved(*a));
            expectConsistent();
            const QString bill = listNO(*a);
            a->bbEditClick();
            if (c.a == AChange::Memo)
                a->AdoMaster.setValue(QStringLiteral("Memo"), QStringLiteral("改"));
            else
                setQty(*a, 1, 8);
            {
                testsupport::Workstation w(l.mdb, 1);
                testsupport::ScriptedPrompter other;
                w.dm.prompter = &other;
                auto b = kind.open(w.dm);
                ASSERT_TRUE(b->AdoMaster.locate(QStringLiteral("ListNO"), bill));
                b->bbEditClick();
                ASSERT_TRUE(b->editing());
                switch (c.b) {
                case BChange::Lower:
                    setQty(*b, 2, 3);
                    break;
                case BChange::Delete:
                    ASSERT_TRUE(b->AdoItem.locate(QStringLiteral("GoodsNO"), 2));
                    b->AdoItem.remove();
                    break;
                case BChange::Add:
                    addLine(*b, 2, 4);
                    break;
                case BChange::LowerNamed:
                    ASSERT_TRUE(b->AdoItem.locate(QStringLiteral("GIN_ID"), namedBatch));
                    b->AdoItem.edit();
                    b->AdoItem.setValue(QStringLiteral("Qty"), 1.0);
                    b->AdoItem.post();
                    break;
                }
                ASSERT_TRUE(saved(*b));
            }
            const double m2 = lineQty(kind.lineTable, bill, 2);
            prompter().expectMessage(kChanged);
            EXPECT_FALSE(saved(*a));
            EXPECT_TRUE(a->editing());
            if (c.a == AChange::Memo) {
                EXPECT_EQ(a->AdoMaster.asString(QStringLiteral("Memo")), QStringLiteral("改"));
            } else {
                ASSERT_TRUE(a->AdoItem.locate(QStringLiteral("GoodsNO"), 1));
                EXPECT_DOUBLE_EQ(a->AdoItem.asFloat(QStringLiteral("Qty")), 8);
            }
            EXPECT_DOUBLE_EQ(lineQty(kind.lineTable, bill, 2), m2);
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ListNO = '%2' AND Memo = '改'").arg(
                          kind.lineTable == QLatin1String("GoodsMove_Item") ? QStringLiteral("GoodsMove_Master") : QStringLiteral("GoodsOut_Master"),
                          bill)),
                      0);
            expectConsistent();

            // Refreshed, A's same edit saves over B's lines.
            a->bbCancelClick();
            a->bbEditClick();
            if (c.a == AChange::Memo)
                a->AdoMaster.setValue(QStringLiteral("Memo"), QStringLiteral("改"));
            else
                setQty(*a, 1, 8);
            ASSERT_TRUE(saved(*a));
            EXPECT_DOUBLE_EQ(lineQty(kind.lineTable, bill, 2), m2);
            expectConsistent();
        }
    }
}

// Stock of M002 100 in depot A. A raises its saved line from 5 to 10 while
// B adds a line of 94 and saves (99, allowed): A's save is refused, the
// depot keeps 1. Refreshed, A's raise is tested against the lines as stored
// (its own 10 and B's 94): refused on B's line with 90 left, nothing
// written; so is it while the grid's filter hides B's line.
TEST_F(TwoWorkstations, TheStockTestHoldsForTheLinesAsStored)
{
    l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), QDate(2024, 3, 1), { { 2, 100, {}, 3.0 } });
    l.dm().sys.isCheckGStockQty = true;
    for (const OutgoingKind& kind : outgoingKinds()) {
        SCOPED_TRACE(kind.name);
        clearBills();
        auto a = kind.make(*this);
        addLine(*a, 2, 5);
        ASSERT_TRUE(saved(*a));
        const QString bill = listNO(*a);
        a->bbEditClick();
        setQty(*a, 2, 10);
        {
            testsupport::Workstation w(l.mdb, 1);
            testsupport::ScriptedPrompter other;
            w.dm.prompter = &other;
            auto b = kind.open(w.dm);
            ASSERT_TRUE(b->AdoMaster.locate(QStringLiteral("ListNO"), bill));
            b->bbEditClick();
            addLine(*b, 2, 94);
            ASSERT_TRUE(saved(*b));
        }
        prompter().expectMessage(kChanged);
        EXPECT_FALSE(saved(*a));
        EXPECT_DOUBLE_EQ(lineQty(kind.lineTable, bill, 2), 99);
        expectConsistent();

        a->bbCancelClick();
        a->bbEditClick();
        ASSERT_EQ(a->AdoItem.recordCount(), 2);
        a->AdoItem.first();
        a->AdoItem.edit();
        a->AdoItem.setValue(QStringLiteral("Qty"), 10.0);
        a->AdoItem.post();
        prompter().expectMessage(QStringLiteral("库存不足，只剩余90M，请核对后再%1！").arg(kind.verb));
        EXPECT_FALSE(saved(*a));
        EXPECT_TRUE(a->editing());
        EXPECT_DOUBLE_EQ(a->AdoItem.asFloat(QStringLiteral("Qty")), 94);
        EXPECT_DOUBLE_EQ(a->AdoItem.asFloat(QStringLiteral("StockQty")), 90);
        EXPECT_DOUBLE_EQ(lineQty(kind.lineTable, bill, 2), 99);
        expectConsistent();
        // Within the stock it saves, each line keeping the stock it was tested against.
        a->AdoItem.first();
        a->AdoItem.edit();
        a->AdoItem.setValue(QStringLiteral("Qty"), 6.0);
        a->AdoItem.post();
        ASSERT_TRUE(saved(*a));
        EXPECT_DOUBLE_EQ(lineQty(kind.lineTable, bill, 2), 100);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ListNO = '%2' AND StockQty = 100").arg(kind.lineTable, bill)), 2);
        expectConsistent();
        // A line the grid's filter hides counts as stored all the same.
        a->bbEditClick();
        a->AdoItem.setGridFilter([](const db::Dataset& d, int) { return d.asFloat(QStringLiteral("Qty")) < 50; });
        ASSERT_EQ(a->AdoItem.recordCount(), 1);
        a->AdoItem.first();
        a->AdoItem.edit();
        a->AdoItem.setValue(QStringLiteral("Qty"), 10.0);
        a->AdoItem.post();
        prompter().expectMessage(QStringLiteral("物料“布料(M002)”的库存数量不足，当前可用库存为：90，请修改出库数量！"));
        EXPECT_FALSE(saved(*a));
        EXPECT_DOUBLE_EQ(lineQty(kind.lineTable, bill, 2), 100);
        expectConsistent();
        a->AdoItem.setGridFilter({});
        a->bbCancelClick();
    }
}

// Stock of M001 110 in depot A (batches of 10, older, and 100) and of M002
// 10; the stock test on. Lines M001 5, M001 6 and M002 12: the save spreads
// them and is refused on M002 with 10 left, the lines left as they were.
// M002 lowered to 4 and a line M001 7 added, the bill saves with a number
// of its own on every line and each line's charges adding up to it: M001 5
// from the older batch, 6 as its last 5 and 1 of the newer, 7 from the
// newer; M002 4.
TEST_F(TwoWorkstations, ASaveRefusedAfterTheSpreadLeavesNoChargeNumberTwice)
{
    const QList<qint64> older = l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), QDate(2024, 3, 1),
                                          { { 1, 10, {}, 2.0 }, { 2, 10, {}, 3.0 } });
    const QList<qint64> newer = l.receipt(QStringLiteral("R2"), 1, QStringLiteral("A"), QDate(2024, 3, 5), { { 1, 100, {}, 2.0 } });
    const auto batch = [](qint64 line) { return materials::batchId(materials::BatchSource::GoodsIn, line); };
    l.dm().sys.isCheckGStockQty = true;
    for (const OutgoingKind& kind : namingKinds()) {
        SCOPED_TRACE(kind.name);
        clearBills();
        auto f = newBillOn(kind, l.dm());
        addOutLine(*f, 1, 5);
        addOutLine(*f, 1, 6);
        addOutLine(*f, 2, 12);
        prompter().expectMessage(QStringLiteral("库存不足，只剩余10M，请核对后再%1！").arg(kind.verb));
        ASSERT_FALSE(saved(*f));
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsOutAll_Detail")), 0);
        // The lines are as they were: not numbered, not marked.
        for (int row = 0; row < f->AdoItem.recordCount(); ++row) {
            EXPECT_EQ(f->AdoItem.valueAt(row, QStringLiteral("DetailNO2")).toInt(), 0) << row;
            EXPECT_EQ(f->AdoItem.valueAt(row, QStringLiteral("WhereSQL")).toString(), QString()) << row;
        }
        EXPECT_DOUBLE_EQ(f->AdoItem.asFloat(QStringLiteral("StockQty")), 10);
        setQty(*f, 2, 4);
        addOutLine(*f, 1, 7);
        ASSERT_TRUE(saved(*f));
        const QMap<qint64, double> want { { batch(older[0]), 10 }, { batch(newer[0]), 8 }, { batch(older[1]), 4 } };
        EXPECT_EQ(charges(listNO(*f)), want);
        expectConsistent();
    }
}

// isGetGInID on. A's bill (not saved) takes 10 of the batch of receipt R9's
// line of 30, which nothing has charged; B deletes that line in 物料入库 and
// saves. A's save is refused, the batch gone, with or without the stock
// test: A keeps its line, nothing is written, no charge lands on the batch.
TEST_F(TwoWorkstations, ABatchDeletedMeanwhileIsNotCharged)
{
    l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), QDate(2024, 3, 1), { { 1, 100, {}, 2.0 } });
    l.dm().sys.isGetGInID = true;
    for (const bool stockTest : { false, true }) {
        l.dm().sys.isCheckGStockQty = stockTest;
        for (const OutgoingKind& kind : namingKinds()) {
            SCOPED_TRACE(std::string(kind.name) + (stockTest ? " 库存检查" : ""));
            clearBills();
            conn().exec(QStringLiteral("DELETE FROM GoodsIN_Item WHERE ListNO = 'R9'"));
            conn().exec(QStringLiteral("DELETE FROM GoodsIN_Master WHERE ListNO = 'R9'"));
            const QList<qint64> r9 = l.receipt(QStringLiteral("R9"), 1, QStringLiteral("A"), QDate(2024, 3, 2),
                                               { { 1, 30, {}, 2.0 }, { 2, 5, {}, 3.0 } }, 0);
            const qint64 gin = materials::batchId(materials::BatchSource::GoodsIn, r9[0]);
            auto a = newBillOn(kind, l.dm());
            addOutLine(*a, 1, 10, gin);
            {
                testsupport::Workstation w(l.mdb, 1);
                testsupport::ScriptedPrompter other;
                w.dm.prompter = &other;
                materials::TfrmGoodsIN b(w.dm);
                b.open();
                ASSERT_TRUE(b.AdoMaster.locate(QStringLiteral("ListNO"), QStringLiteral("R9")));
                b.bbEditClick();
                b.AdoMaster.setValue(QStringLiteral("PayType"), QStringLiteral("现金"));
                ASSERT_TRUE(b.AdoItem.locate(QStringLiteral("ID"), r9[0]));
                b.runTool(QStringLiteral("bbDel"));
                ASSERT_TRUE(saved(b));
                ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsIN_Item WHERE ListNO = 'R9'")), 1);
            }
            prompter().expectMessage(materials::BatchGoneMessage.arg(QStringLiteral("牛皮"), QStringLiteral("M001")));
            EXPECT_FALSE(saved(*a));
            EXPECT_TRUE(a->editing());
            ASSERT_EQ(a->AdoItem.recordCount(), 1);
            EXPECT_EQ(a->AdoItem.value(QStringLiteral("GIN_ID")).toLongLong(), gin);
            EXPECT_DOUBLE_EQ(a->AdoItem.asFloat(QStringLiteral("Qty")), 10);
            EXPECT_EQ(billCount(kind, listNO(*a)), 0);
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsOutAll_Detail")), 0);
            // Taken from the depot's stock instead, the line saves.
            a->AdoItem.edit();
            a->AdoItem.setValue(QStringLiteral("GIN_ID"), 0);
            a->AdoItem.post();
            ASSERT_TRUE(saved(*a));
            expectConsistent();
        }
    }
}

// isGetGInID on. A's bill (not saved) takes 10 of the batch of receipt R9's
// line; B, on another workstation, moves R9 to depot B, or gives its line
// another material. A's save is refused, but not with the words of a batch
// deleted: the clerk is told where it went, and nothing is written.
TEST_F(TwoWorkstations, ABatchMovedMeanwhileIsNamedSoNotDeleted)
{
    l.dm().sys.isGetGInID = true;
    const struct {
        const char* what;
        QString change;    // B's statement on R9
        QString message;
    } cases[] = {
        { "to another depot", QStringLiteral("UPDATE GoodsIN_Master SET DepotNO = 'B' WHERE ListNO = 'R9'"),
          materials::BatchMovedMessage.arg(QStringLiteral("牛皮"), QStringLiteral("M001"), QStringLiteral("B仓")) },
        { "to another material",
          QStringLiteral("UPDATE GoodsIN_Item SET GoodsNO = 2, GoodsNO_BM = 'M002' WHERE ListNO = 'R9'"),
          materials::BatchOtherMaterialMessage.arg(QStringLiteral("牛皮"), QStringLiteral("M001")) },
    };
    for (const auto& c : cases) {
        for (const OutgoingKind& kind : namingKinds()) {
            SCOPED_TRACE(std::string(c.what) + " " + kind.name);
            clearBills();
            conn().exec(QStringLiteral("DELETE FROM GoodsIN_Item WHERE ListNO = 'R9'"));
            conn().exec(QStringLiteral("DELETE FROM GoodsIN_Master WHERE ListNO = 'R9'"));
            const QList<qint64> r9 = l.receipt(QStringLiteral("R9"), 1, QStringLiteral("A"), QDate(2024, 3, 2), { { 1, 30, {}, 2.0 } }, 0);
            const qint64 gin = materials::batchId(materials::BatchSource::GoodsIn, r9[0]);
            auto a = newBillOn(kind, l.dm());
            addOutLine(*a, 1, 10, gin);
            {
                testsupport::Workstation w(l.mdb, 1);
                w.dm.conn().exec(c.change);
            }
            prompter().expectMessage(c.message);
            EXPECT_FALSE(saved(*a));
            EXPECT_TRUE(a->editing());
            EXPECT_EQ(a->AdoItem.value(QStringLiteral("GIN_ID")).toLongLong(), gin);
            EXPECT_EQ(billCount(kind, listNO(*a)), 0);
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsOutAll_Detail")), 0);
        }
    }
}

// The stock test on. Batch R1 holds 40 of M001, the depot 80 in two
// batches. A and B each take 30 of R1's batch; A saves, then B: B is
// refused with the 10 the batch has left (the depot's 50 would do) and keeps
// its line; lowered to 10 it saves, and the batch ends at 0.
TEST_F(TwoWorkstations, TwoClerksDoNotOverdrawOneBatch)
{
    const qint64 gin = materials::batchId(materials::BatchSource::GoodsIn,
                                          l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), QDate(2024, 3, 1), { { 1, 40, {}, 2.0 } })
                                              .first());
    l.receipt(QStringLiteral("R2"), 1, QStringLiteral("A"), QDate(2024, 3, 5), { { 1, 40, {}, 2.0 } });
    l.dm().sys.isGetGInID = true;
    l.dm().sys.isCheckGStockQty = true;
    for (const OutgoingKind& kind : namingKinds()) {
        SCOPED_TRACE(kind.name);
        clearBills();
        testsupport::Workstation w(l.mdb, 1);
        testsupport::ScriptedPrompter other;
        w.dm.prompter = &other;
        auto b = newBillOn(kind, w.dm);
        b->AdoMaster.setValue(QStringLiteral("BillNO"), QStringLiteral("B-1"));
        addOutLine(*b, 1, 30, gin);
        auto a = newBillOn(kind, l.dm());
        addOutLine(*a, 1, 30, gin);
        ASSERT_TRUE(saved(*a));
        EXPECT_DOUBLE_EQ(l.remainder(gin), 10);

        other.expectMessage(QStringLiteral("库存不足，只剩余10M，请核对后再%1！").arg(kind.verb));
        EXPECT_FALSE(saved(*b));
        EXPECT_TRUE(b->editing());
        EXPECT_DOUBLE_EQ(b->AdoItem.asFloat(QStringLiteral("Qty")), 30);
        EXPECT_DOUBLE_EQ(b->AdoItem.asFloat(QStringLiteral("StockQty")), 10);
        EXPECT_EQ(billCount(kind, listNO(*b)), 0);
        EXPECT_DOUBLE_EQ(l.remainder(gin), 10);

        setQty(*b, 1, 10);
        ASSERT_TRUE(saved(*b));
        EXPECT_DOUBLE_EQ(l.remainder(gin), 0);
        expectConsistent();
    }
}

// Requirement lines q1 4 and q2 6 of M002 in one quota group; two issues of
// 5 each over the group, one from depot A and one from depot B, saved at
// the same moment on two workstations, several rounds: the first fills q1
// and takes 1 of q2, the second reads that and takes 5 of q2. Stored: 4 / 6.
TEST_F(TwoWorkstations, TwoIssuesOverOneQuotaGroupAtOnceFillItInOrder)
{
    for (const char* depot : { "A", "B" })
        l.receipt(QStringLiteral("R%1").arg(QLatin1String(depot)), 1, QLatin1String(depot), QDate(2024, 3, 1),
                  { { 2, 100, {}, 3.0 } });
    for (int round = 1; round <= 6; ++round) {
        SCOPED_TRACE(round);
        const qint64 q1 = quota(2, 4), q2 = quota(2, 6);
        const QStringList errors = testsupport::RunTogether(l.mdb, 2, [&](testsupport::Workstation& w, int i,
                                                                          const std::function<void()>& release) {
            materials::TfrmGoodsOut f(w.dm);
            f.open();
            f.bbAddListClick();
            f.AdoMaster.setValue(QStringLiteral("BillNO"), QStringLiteral("Q%1-%2").arg(round).arg(i));
            f.AdoMaster.setValue(QStringLiteral("Create_Date"), at(QDate(2024, 3, 20)));
            f.AdoMaster.setValue(QStringLiteral("DepotNO"), i == 0 ? QStringLiteral("A") : QStringLiteral("B"));
            f.AdoMaster.setValue(QStringLiteral("DeptName"), QStringLiteral("裁断车间"));
            addLine(f, 2, 5);
            f.AdoItem.edit();
            f.AdoItem.setValue(QStringLiteral("WhereSQL"), QStringLiteral(" WHERE a.ID IN (%1,%2)").arg(q1).arg(q2));
            f.AdoItem.post();
            release();
            f.bbSaveClick();
            if (f.editing() || !w.prompter.texts.isEmpty())
                throw std::runtime_error(("not saved: " + w.prompter.texts.join(QLatin1Char('|'))).toStdString());
        });
        ASSERT_EQ(errors, QStringList({ QString(), QString() }));
        const auto issued = [&](qint64 q) {
            return scalar(QStringLiteral("SELECT SUM(Qty) FROM GoodsOut_Detail WHERE spID = %1").arg(q));
        };
        EXPECT_DOUBLE_EQ(issued(q1), 4);
        EXPECT_DOUBLE_EQ(issued(q2), 6);
        expectConsistent();
    }
}

// Two clerks press 新建 on one window at the same moment and are offered the
// same number; B saves first. A left the number as offered: its save takes
// the series' next free number and says so, also while another window of the
// same table holds a new bill of its own on A's workstation.
TEST_F(TwoWorkstations, ABillWhoseOfferedNumberWasSavedElsewhereTakesTheNextOne)
{
    const struct Case {
        const char* kind;
        QString master, offered, next;
        const char* alsoNew;   // the window of the same table with a new bill on A's workstation
    } cases[] = {
        { "领料出库", QStringLiteral("GoodsOut_Master"), QStringLiteral("CK240320-001"), QStringLiteral("CK240320-002"), "物料销售" },
        { "物料调拨", QStringLiteral("GoodsMove_Master"), QStringLiteral("DB240320-01"), QStringLiteral("DB240320-02"), nullptr },
    };
    l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), QDate(2024, 3, 1), { { 1, 100, {}, 2.0 } });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const auto& kinds = outgoingKinds();
        const auto named = [&](const char* name) {
            return std::find_if(kinds.cbegin(), kinds.cend(), [&](const OutgoingKind& k) { return QLatin1String(k.name) == QLatin1String(name); });
        };
        const auto kind = named(c.kind);
        ASSERT_NE(kind, kinds.cend());
        auto a = newBillOn(*kind, l.dm());
        addOutLine(*a, 1, 10);
        ASSERT_EQ(a->AdoMaster.asString(QStringLiteral("BillNO")), c.offered);
        std::unique_ptr<materials::TfrmOutgoingBill> alongside;
        if (c.alsoNew) {
            alongside = newBillOn(*named(c.alsoNew), l.dm());
            ASSERT_NE(alongside->AdoMaster.asString(QStringLiteral("BillNO")), c.offered);
        }
        {
            testsupport::Workstation w(l.mdb, 1);
            testsupport::ScriptedPrompter other;
            w.dm.prompter = &other;
            auto b = newBillOn(*kind, w.dm);
            addOutLine(*b, 1, 5);
            ASSERT_EQ(b->AdoMaster.asString(QStringLiteral("BillNO")), c.offered);
            ASSERT_TRUE(saved(*b));
        }
        prompter().expectMessage(QStringLiteral("单据编号“%1”已被其他单据使用，本单已改用下一个编号“%2”保存。").arg(c.offered, c.next));
        ASSERT_TRUE(saved(*a));
        EXPECT_EQ(a->AdoMaster.asString(QStringLiteral("BillNO")), c.next);
        EXPECT_EQ(conn().scalar(QStringLiteral("SELECT BillNO FROM %1 WHERE ListNO = :l").arg(c.master), { { QStringLiteral("l"), listNO(*a) } })
                      .toString(),
                  c.next);
        EXPECT_EQ(prompter().pending(), 0);
    }
}

// isGetGInID on. Depot A holds M001 in batch X (receipt of 03-01) 30 and
// batch Y (03-05) 100. One new bill of M001 25 spread over the batches and
// M001 10 naming X, in either order, with the stock test on or off: the
// named line takes its 10 of X first, the spread line what is left of X
// (20) and 5 of Y. X ends at 0, Y at 95, each line's charges add up to it.
TEST_F(TwoWorkstations, ALineNamingABatchTakesItBeforeTheSpreadLinesWhateverTheirOrder)
{
    const qint64 x = materials::batchId(materials::BatchSource::GoodsIn,
                                        l.receipt(QStringLiteral("RX"), 1, QStringLiteral("A"), QDate(2024, 3, 1), { { 1, 30, {}, 2.0 } })
                                            .first());
    const qint64 y = materials::batchId(materials::BatchSource::GoodsIn,
                                        l.receipt(QStringLiteral("RY"), 1, QStringLiteral("A"), QDate(2024, 3, 5), { { 1, 100, {}, 2.0 } })
                                            .first());
    l.dm().sys.isGetGInID = true;
    // The charges of the bill's line naming ginId (0: the spread line).
    const auto lineCharges = [&](const OutgoingKind& kind, const QString& bill, qint64 ginId) {
        QMap<qint64, double> out;
        for (const QVariantMap& r : conn().rows(QStringLiteral("SELECT c.GIN_ID, c.Qty FROM GoodsOutAll_Detail c INNER JOIN %1 i"
                                                               " ON i.ListNO = c.ListNO AND i.DetailNO2 = c.DetailNO2"
                                                               " WHERE c.ListNO = :l AND COALESCE(i.GIN_ID, 0) = :g")
                                                    .arg(kind.lineTable),
                                                { { QStringLiteral("l"), bill }, { QStringLiteral("g"), ginId } }))
            out[materials::ColumnValue(r, QStringLiteral("GIN_ID")).toLongLong()] += materials::ColumnValue(r, QStringLiteral("Qty")).toDouble();
        return out;
    };
    for (const bool stockTest : { false, true }) {
        l.dm().sys.isCheckGStockQty = stockTest;
        for (const OutgoingKind& kind : namingKinds()) {
            for (const bool spreadFirst : { true, false }) {
                SCOPED_TRACE(std::string(kind.name) + (spreadFirst ? " 先分摊行" : " 先批次行") + (stockTest ? " 库存检查" : ""));
                clearBills();
                auto f = newBillOn(kind, l.dm());
                if (spreadFirst)
                    addOutLine(*f, 1, 25);
                addOutLine(*f, 1, 10, x);
                if (!spreadFirst)
                    addOutLine(*f, 1, 25);
                ASSERT_TRUE(saved(*f));
                const QString bill = listNO(*f);
                EXPECT_EQ(lineCharges(kind, bill, x), (QMap<qint64, double> { { x, 10 } }));
                EXPECT_EQ(lineCharges(kind, bill, 0), (QMap<qint64, double> { { x, 20 }, { y, 5 } }));
                EXPECT_DOUBLE_EQ(l.remainder(x), 0);
                EXPECT_DOUBLE_EQ(l.remainder(y), 95);
                expectConsistent();
                // Saved again, the bill takes the same.
                f->bbEditClick();
                f->AdoMaster.setValue(QStringLiteral("Memo"), QStringLiteral("再存"));
                ASSERT_TRUE(saved(*f));
                EXPECT_EQ(lineCharges(kind, bill, 0), (QMap<qint64, double> { { x, 20 }, { y, 5 } }));
                EXPECT_DOUBLE_EQ(l.remainder(x), 0);
                expectConsistent();
            }
        }
    }
}
