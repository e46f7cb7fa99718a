// Two workstations on one database, each on its own connection, saving one
// outgoing material bill: its batch charges (and an issue's quota rows) are
// made again from the saving window's lines, so a save over lines another
// workstation changed, deleted or added since they were read is refused and
// keeps its edits; the stock test holds for the lines as stored. Afterwards
// every line's charges and quota rows add up to it, none is left without its
// line, and no depot's stock is below 0.

#include "ReturnsFixture.h"

#include "fixtures/Workstations.h"
#include "materials/StockModel.h"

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

struct TwoWorkstations : Returns {
    void clearBills()
    {
        for (const char* t : { "GoodsOut_Master", "GoodsOut_Item", "GoodsOut_Detail", "GoodsOutAll_Detail", "GoodsMove_Master",
                               "GoodsMove_Item" })
            conn().exec(QStringLiteral("DELETE FROM ") + QLatin1String(t));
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
        for (const char* t : lineTables)
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 i WHERE i.DetailNO2 IS NOT NULL AND ABS(i.Qty - COALESCE("
                                           "(SELECT SUM(c.Qty) FROM GoodsOutAll_Detail c WHERE c.ListNO = i.ListNO AND c.DetailNO2 = i.DetailNO2), 0)) > 0.001")
                                .arg(QLatin1String(t))),
                      0) << t;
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
