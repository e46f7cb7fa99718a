// Two workstations on one database, each on its own connection, saving one
// outgoing material bill: its batch charges (and an issue's quota rows) are
// made again from the saving window's lines, so a save over lines another
// workstation changed, deleted or added since they were read is refused and
// keeps its edits; the stock test holds for the lines as stored. Afterwards
// every line's charges and quota rows add up to it, none is left without its
// line, and no depot's stock is below 0.

#include "ReturnsFixture.h"

#include "db/Refusal.h"
#include "fixtures/Workstations.h"
#include "materials/GoodsCheck.h"
#include "materials/GoodsINTW.h"
#include "materials/GoodsOutTW.h"
#include "materials/StockModel.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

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
        for (int m : { materials::TfrmGoodsOutTW::ModuleNo, materials::TfrmGoodsINTW::ModuleNo, materials::TfrmGoodsCheck::ModuleNo })
            testsupport::grantModuleRights(conn(), l.dm().CurrentUserId, m, QStringLiteral("11111111111"));
    }

    void clearBills()
    {
        for (const char* t : { "GoodsOut_Master", "GoodsOut_Item", "GoodsOut_Detail", "GoodsOutAll_Detail", "GoodsMove_Master",
                               "GoodsMove_Item", "GoodsOutTW_Master", "GoodsOutTW_Item", "GoodsINTW_Detail", "GoodsCheck_Master",
                               "GoodsCheck_Item", "GoodsCheck_Detail" })
            conn().exec(QStringLiteral("DELETE FROM ") + QLatin1String(t));
    }
    void clearBillsAndReceipts()
    {
        clearBills();
        for (const char* t : { "GoodsIN_Item", "GoodsIN_Master" })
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
        // One row per line and batch: a move landing on a batch the line has adds to that row.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM (SELECT ListNO, DetailNO2, GIN_ID FROM GoodsOutAll_Detail"
                                       " GROUP BY ListNO, DetailNO2, GIN_ID HAVING COUNT(*) > 1) s")),
                  0)
            << "a line with two rows on one batch";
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

    // No batch is charged beyond its quantity, nor (sizesToo) beyond a size.
    void expectNoBatchChargedBeyondIt(bool sizesToo)
    {
        QString over = QStringLiteral("c.Qty > a.Qty + 0.001");
        QString sums = QStringLiteral("SUM(Qty) AS Qty");
        for (const char* s : { "S38", "S39" }) {
            sums += QStringLiteral(", SUM(%1) AS %1").arg(QLatin1String(s));
            if (sizesToo)
                over += QStringLiteral(" OR c.%1 > COALESCE(a.%1, 0) + 0.001").arg(QLatin1String(s));
        }
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM V_GoodsInAll a INNER JOIN (SELECT GIN_ID, %1 FROM GoodsOutAll_Detail"
                                       " GROUP BY GIN_ID) c ON c.GIN_ID = a.GIN_ID WHERE %2")
                            .arg(sums, over)),
                  0);
    }

    // No depot holds less than nothing of a material up to the end of day,
    // in all or of any size, as 物料库存汇总表 sums it for a period ending then.
    void expectNothingBelowZeroOn(const QDate& day)
    {
        EXPECT_EQ(conn()
                      .scalar(QStringLiteral("SELECT COUNT(*) FROM (SELECT DepotNO, GoodsNO FROM V_GoodsStockMX WHERE Create_Date < :d"
                                             " GROUP BY DepotNO, GoodsNO HAVING SUM(Sign * Qty) < -0.001 OR SUM(Sign * S38) < -0.001"
                                             " OR SUM(Sign * S39) < -0.001) s"),
                              { { QStringLiteral("d"), QDateTime(day.addDays(1), QTime(0, 0)) } })
                      .toInt(),
                  0);
    }

    // A receipt of M001 into depot A on day, saved in this window (sizes:
    // ticked, with these).
    std::unique_ptr<materials::TfrmGoodsIN> receiptOn(const QDate& day, double qty, const Sizes& sizes = {})
    {
        auto r = newBill<materials::TfrmGoodsIN>(day);
        r->AdoMaster.setValue(QStringLiteral("IsUseSize"), sizes.isEmpty() ? 0 : 1);
        addLine(*r, 1, qty, 2.0, sizes);
        EXPECT_TRUE(saved(*r));
        return r;
    }

    // On workstation B: a bill of the kind from depot A on day taking qty of
    // M001 (sizes: ticked, with these), spread or naming ginId, saved; its
    // bill number.
    QString takeElsewhere(const OutgoingKind& kind, const QDate& day, double qty, qint64 ginId = 0, const Sizes& sizes = {})
    {
        testsupport::Workstation w(l.mdb, 1);
        testsupport::ScriptedPrompter other;
        w.dm.prompter = &other;
        auto f = newBillOn(kind, w.dm);
        f->AdoMaster.setValue(QStringLiteral("Create_Date"), at(day));
        f->AdoMaster.setValue(QStringLiteral("IsUseSize"), sizes.isEmpty() ? 0 : 1);
        addOutLine(*f, 1, qty, ginId);
        f->AdoItem.edit();
        for (auto it = sizes.cbegin(); it != sizes.cend(); ++it)
            f->AdoItem.setValue(it.key(), it.value());
        f->AdoItem.setValue(QStringLiteral("Qty"), qty);
        if (f->AdoItem.hasField(QStringLiteral("Qty1")))
            f->AdoItem.setValue(QStringLiteral("Qty1"), qty);
        f->AdoItem.post();
        EXPECT_TRUE(saved(*f));
        EXPECT_EQ(other.pending(), 0);
        return f->AdoMaster.asString(QStringLiteral("BillNO"));
    }

    static qint64 batchOf(const materials::TfrmGoodsIN& r)
    {
        return materials::batchId(materials::BatchSource::GoodsIn, r.AdoItem.value(QStringLiteral("ID")).toLongLong());
    }

    // What each outgoing window did with a batch, in the refusal's words.
    static QString actionOf(const OutgoingKind& kind)
    {
        static const QMap<QString, QString> actions { { QStringLiteral("领料出库"), QStringLiteral("领料出库") },
                                                      { QStringLiteral("物料销售"), QStringLiteral("销售出库") },
                                                      { QStringLiteral("厂商退货"), QStringLiteral("退货出库") },
                                                      { QStringLiteral("物料调拨"), QStringLiteral("调拨出库") },
                                                      { QStringLiteral("托外出库"), QStringLiteral("托外出库") } };
        return actions.value(QString::fromUtf8(kind.name));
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

// Depot A holds M001 10 in one batch, depot B 10; the stock test on. Two
// clerks save material bills of one depot at the same moment, round after
// round, each on a workstation of its own, the depots' rows held until both
// saves wait or are done (PostgreSQL), so each has checked the depots its
// bill names before either locks one: each outgoing window issuing 6 of A;
// transfers A to B and B to A; two receipts of B moved into A; a receipt
// moved into A beside an issue from A; two outside-processing receipts into
// A using the one line of an audited outside issue of A's 10, or each the
// line of an issue of its own; two stock-taking sheets of A. No round ends
// in the database's words: both bills are saved, or the second is refused
// (the stock words, or the outside issue's line used up) and keeps its
// line, and no depot's stock is below 0.
TEST_F(TwoWorkstations, BillsOfOneDepotSavedAtOnceNeverWaitForEachOther)
{
    using Bill = std::unique_ptr<framework::TfrmBase2>;
    struct Case {
        std::string name;
        // Workstation i's bill of the round, typed, not saved.
        std::function<Bill(core::TDM& dm, int i, int round)> type;
        QString refusal;   // what the second hears; empty: both are saved
        double leftInA = 4;   // A's stock of M001 after a round with a refusal
        std::function<void()> prepare = {};   // before each round, the bills cleared
    };
    // An audited outside issue from depot A of qty of M001, M001 to come back, numbered billNO.
    const auto outsideIssue = [this](const QString& billNO, double qty) {
        auto f = std::make_unique<materials::TfrmGoodsOutTW>(l.dm());
        f->open();
        f->bbAddListClick();
        f->AdoMaster.setValue(QStringLiteral("BillNO"), billNO);
        f->AdoMaster.setValue(QStringLiteral("Create_Date"), at(QDate(2024, 3, 20)));
        f->AdoMaster.setValue(QStringLiteral("DepotNO"), QStringLiteral("A"));
        f->AdoMaster.setValue(QStringLiteral("ProviderName"), QStringLiteral("供应商甲"));
        addOutLine(*f, 1, qty);
        ASSERT_TRUE(saved(*f));
        prompter().expectMessage(QStringLiteral("真的要审核"), core::Ok);
        f->bbCheckupClick();
        ASSERT_EQ(count(QStringLiteral("SELECT State FROM GoodsOutTW_Master WHERE BillNO = '%1'").arg(billNO)), 1);
    };
    // Workstation i's outside-processing receipt into A, its lines picked
    // from the open lines of the audited outside issues (of issue `only`
    // alone where given).
    const auto outsideReceipt = [](core::TDM& dm, int i, int round, const QString& only) -> Bill {
        auto f = std::make_unique<materials::TfrmGoodsINTW>(dm);
        f->open();
        f->bbAddListClick();
        f->AdoMaster.setValue(QStringLiteral("BillNO"), QStringLiteral("W%1-%2").arg(round).arg(i));
        f->AdoMaster.setValue(QStringLiteral("Create_Date"), at(QDate(2024, 3, 20)));
        f->AdoMaster.setValue(QStringLiteral("DepotNO"), QStringLiteral("A"));
        f->AdoMaster.setValue(QStringLiteral("PayType"), QStringLiteral("现金"));
        auto* asked = dynamic_cast<testsupport::RecordingPrompter*>(dm.prompter);
        if (!asked)
            throw std::runtime_error("no recording prompter");
        asked->dialog = [only](core::DialogForm& form) {
            auto& p = dynamic_cast<materials::TfrmGetData6&>(form);
            p.bbFindExecute();
            for (p.AdoGetData.first(); !p.AdoGetData.eof(); p.AdoGetData.next())
                if (only.isEmpty() || p.AdoGetData.asString(QStringLiteral("BillNO")) == only) {
                    p.AdoGetData.edit();
                    p.AdoGetData.setValue(QStringLiteral("IsGet"), 1);
                    p.AdoGetData.post();
                }
            p.bbOKExecute();
            return true;
        };
        f->bbSelectExecute();
        asked->dialog = {};
        if (f->AdoItem.recordCount() != 1)
            throw std::runtime_error("the pick gave no line");
        return f;
    };
    // Workstation i's stock-taking sheet of A counting M001 and M002.
    const auto stockTaking = [](core::TDM& dm, int i, int round) -> Bill {
        auto f = std::make_unique<materials::TfrmGoodsCheck>(dm);
        f->open();
        f->bbAddListClick();
        f->AdoMaster.setValue(QStringLiteral("BillNO"), QStringLiteral("PD%1-%2").arg(round).arg(i));
        f->AdoMaster.setValue(QStringLiteral("Create_Date"), at(QDate(2024, 3, 20)));
        f->AdoMaster.setValue(QStringLiteral("DepotNO"), QStringLiteral("A"));
        for (const int goodsNO : { 1, 2 }) {
            f->AdoItem.append();
            f->AdoItem.setValue(QStringLiteral("GoodsNO"), goodsNO);
            f->AdoItem.setValue(QStringLiteral("FactQty"), 8 + i);
            f->AdoItem.post();
        }
        return f;
    };
    const auto issue = [](const OutgoingKind& kind, core::TDM& dm, int i, int round, bool back) -> Bill {
        auto f = newBillOn(kind, dm);
        f->AdoMaster.setValue(QStringLiteral("BillNO"), QStringLiteral("T%1-%2").arg(round).arg(i));
        if (back) {
            f->AdoMaster.setValue(QStringLiteral("FromDepotNO"), QStringLiteral("B"));
            f->AdoMaster.setValue(QStringLiteral("ToDepotNO"), QStringLiteral("A"));
        }
        addOutLine(*f, 1, 6);
        return f;
    };
    // The stored receipt of B that workstation i moves into A.
    const auto moved = [](core::TDM& dm, int i, int round) -> Bill {
        auto f = std::make_unique<materials::TfrmGoodsIN>(dm);
        f->open();
        if (!f->AdoMaster.locate(QStringLiteral("ListNO"), QStringLiteral("RB%1-%2").arg(round).arg(i)))
            throw std::runtime_error("no receipt to move");
        f->bbEditClick();
        f->AdoMaster.setValue(QStringLiteral("PayType"), QStringLiteral("现金"));
        f->AdoMaster.setValue(QStringLiteral("DepotNO"), QStringLiteral("A"));
        return f;
    };
    QList<Case> cases;
    for (const OutgoingKind& kind : namingKinds())
        cases << Case { kind.name, [&kind, issue](core::TDM& dm, int i, int round) { return issue(kind, dm, i, round, false); },
                        QStringLiteral("库存不足，只剩余4M，请核对后再%1！").arg(kind.verb) };
    const OutgoingKind& transfer = *std::find_if(namingKinds().cbegin(), namingKinds().cend(),
                                                 [](const OutgoingKind& k) { return QLatin1String(k.name) == QLatin1String("物料调拨"); });
    cases << Case { "物料调拨 A→B / B→A", [&transfer, issue](core::TDM& dm, int i, int round) { return issue(transfer, dm, i, round, i == 1); }, {} }
          << Case { "物料入库 两张移入A", moved, {} }
          << Case { "物料入库 / 领料出库",
                    [moved, issue](core::TDM& dm, int i, int round) { return i == 0 ? moved(dm, i, round) : issue(namingKinds().first(), dm, i, round, false); },
                    {} }
          << Case { "托外入库 两张耗用同一托外出库",
                    [outsideReceipt](core::TDM& dm, int i, int round) { return outsideReceipt(dm, i, round, {}); },
                    QStringLiteral("托外出库单“OW”的物料“牛皮(M001)”只剩0M未耗用，本次耗用不能超过0，请修改本次耗用！"), 10,
                    [outsideIssue] { outsideIssue(QStringLiteral("OW"), 10); } }
          << Case { "托外入库 各耗用一张托外出库",
                    [outsideReceipt](core::TDM& dm, int i, int round) {
                        return outsideReceipt(dm, i, round, QStringLiteral("OW%1").arg(i));
                    },
                    {}, 0,
                    [outsideIssue] {
                        outsideIssue(QStringLiteral("OW0"), 5);
                        outsideIssue(QStringLiteral("OW1"), 5);
                    } }
          << Case { "物料盘点", stockTaking, {} };
    l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), QDate(2024, 3, 1), { { 1, 10, {}, 2.0 } });
    l.receipt(QStringLiteral("R2"), 1, QStringLiteral("B"), QDate(2024, 3, 1), { { 1, 10, {}, 2.0 } });
    l.dm().sys.isCheckGStockQty = true;
    for (const Case& c : cases) {
        for (int round = 1; round <= 3; ++round) {
            SCOPED_TRACE(c.name + " round " + std::to_string(round));
            clearBills();
            conn().exec(QStringLiteral("DELETE FROM GoodsIN_Item WHERE ListNO NOT IN ('R1', 'R2')"));
            conn().exec(QStringLiteral("DELETE FROM GoodsIN_Master WHERE ListNO NOT IN ('R1', 'R2')"));
            for (int i = 0; i < 2; ++i)
                l.receipt(QStringLiteral("RB%1-%2").arg(round).arg(i), 1, QStringLiteral("B"), QDate(2024, 3, 2), { { 1, 5, {}, 2.0 } }, 0);
            if (c.prepare) {
                c.prepare();
                if (HasFatalFailure())
                    return;
            }
            bool saved[2] = { false, false };
            QStringList said[2];
            int lines[2] = { 0, 0 };
            const QStringList errors = testsupport::RunTogetherPastShares(
                l.mdb, { QStringLiteral("SELECT DepotNO FROM Depot WHERE DepotNO IN ('A', 'B')") }, 2,
                [&](testsupport::Workstation& w, int i, const std::function<void()>& release) {
                    Bill f = c.type(w.dm, i, round);
                    release();
                    f->bbSaveClick();
                    saved[i] = !f->editing();
                    said[i] = w.prompter.texts;
                    lines[i] = f->AdoItem.recordCount();
                });
            EXPECT_EQ(errors, QStringList({ QString(), QString() })) << errors.join(QStringLiteral(" | ")).toStdString();
            if (errors != QStringList({ QString(), QString() }))
                continue;
            if (c.refusal.isEmpty()) {
                EXPECT_TRUE(saved[0] && saved[1]) << said[0].join(QLatin1Char('|')).toStdString() << " / "
                                                  << said[1].join(QLatin1Char('|')).toStdString();
            } else {
                ASSERT_NE(saved[0], saved[1]) << said[0].join(QLatin1Char('|')).toStdString() << " / "
                                              << said[1].join(QLatin1Char('|')).toStdString();
                const int second = saved[0] ? 1 : 0;
                EXPECT_EQ(said[1 - second], QStringList());
                EXPECT_EQ(said[second], QStringList { c.refusal });
                EXPECT_EQ(lines[second], 1);
                EXPECT_DOUBLE_EQ(stock(QStringLiteral("A")), c.leftInA);
            }
            expectConsistent();
        }
    }
}

// A bill of each outgoing window from depot A is stored. While another
// workstation holds depot A's lock as a save takes it (a save, or the move
// of a bill dated back, under way), 删除 of the bill waits for it as a save
// would: past the bound it is refused in the save's words, and the bill
// stays whole, its lines and charges. Once the lock is gone it is deleted.
TEST_F(TwoWorkstations, ADeleteWaitsForTheDepotsLockAsASaveDoes)
{
    const QString busy = db::refusalText(db::Refusal::Busy).section(QStringLiteral("\r\n"), 0, 0);
    db::ConnectionParams shortWait = l.mdb.tdb.params();
    shortWait.lockWaitMs = 50;
    l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), QDate(2024, 3, 1), { { 1, 100, {}, 2.0 } });
    for (const OutgoingKind& kind : namingKinds()) {
        SCOPED_TRACE(kind.name);
        clearBills();
        const QString billNO = takeElsewhere(kind, QDate(2024, 3, 20), 10);
        const QString master = kind.lineTable.left(kind.lineTable.size() - 4) + QStringLiteral("Master");
        const QString listNO =
            conn().scalar(QStringLiteral("SELECT ListNO FROM %1 WHERE BillNO = :b").arg(master), { { QStringLiteral("b"), billNO } }).toString();
        ASSERT_EQ(charges(listNO).value(materials::batchId(materials::BatchSource::GoodsIn,
                                                           conn().scalar(QStringLiteral("SELECT MIN(ID) FROM GoodsIN_Item")).toLongLong())),
                  10);
        auto waiting = db::Connection::open(shortWait);
        testsupport::Workstation w(l.mdb, 1);
        w.dm.ADOConnection1 = waiting.get();
        w.prompter.answerYes = true;
        auto f = kind.open(w.dm);
        ASSERT_TRUE(f->AdoMaster.locate(QStringLiteral("ListNO"), listNO));
        {
            db::Transaction held(conn());
            materials::LockDepot(conn(), QStringLiteral("A"));
            f->runTool(QStringLiteral("bbAlldel"));
            ASSERT_EQ(w.prompter.texts.size(), 2) << w.prompter.texts.join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(w.prompter.texts.last().startsWith(busy)) << w.prompter.texts.last().toStdString();
        }
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ListNO = '%2'").arg(master, listNO)), 1);
        EXPECT_EQ(billCount(kind, listNO), 1);
        EXPECT_EQ(charges(listNO).size(), 1);
        EXPECT_EQ(f->AdoMaster.asString(QStringLiteral("ListNO")), listNO);
        f->runTool(QStringLiteral("bbAlldel"));
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ListNO = '%2'").arg(master, listNO)), 0);
        EXPECT_EQ(charges(listNO).size(), 0);
        f.reset();
        w.dm.ADOConnection1 = nullptr;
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

// Receipt R of 03-15 puts M001 30 into depot A; a bill of each outgoing
// window dated 03-16, saved on workstation B, takes all 30 of it, spread
// over the depot's batches. R moved to 03-20 is refused, naming that bill,
// its day and what it did with the batch; so is R lowered to 20. R moved to
// 03-16 saves. Afterwards nothing is below 0 on 03-16, and the bill's
// charge is where it was.
TEST_F(TwoWorkstations, AReceiptIsNotMovedPastTheDayOfABillThatTookItsBatch)
{
    const QDate received(2024, 3, 15), taken(2024, 3, 16);
    for (const OutgoingKind& kind : namingKinds()) {
        SCOPED_TRACE(kind.name);
        clearBillsAndReceipts();
        const auto r = receiptOn(received, 30);
        const qint64 gin = batchOf(*r);
        const QString bill = takeElsewhere(kind, taken, 30);
        ASSERT_DOUBLE_EQ(l.remainder(gin), 0);
        const QString action = actionOf(kind);

        const struct Step {
            QDate day;
            double qty;
            QString words;   // empty: saved
        } steps[] = {
            { QDate(2024, 3, 20), 30,
              QStringLiteral("物料“牛皮(M001)”已被单据“%1”于2024-3-16%2，日期不能晚于2024-3-16，不可修改此单据的日期！").arg(bill, action) },
            { received, 20, QStringLiteral("物料“牛皮(M001)”已被单据“") + bill + QStringLiteral("”") + action
                                 + QStringLiteral("30，数量不能少于30，不可修改此条记录！") },
            { taken, 30, {} },
        };
        for (const Step& step : steps) {
            r->bbEditClick();
            r->AdoMaster.setValue(QStringLiteral("Create_Date"), at(step.day));
            setQty(*r, 1, step.qty);
            if (step.words.isEmpty()) {
                EXPECT_TRUE(saved(*r));
            } else {
                prompter().expectMessage(step.words);
                EXPECT_FALSE(saved(*r));
                EXPECT_EQ(r->AdoMaster.value(QStringLiteral("Create_Date")).toDateTime().date(), step.day);
                r->bbCancelClick();
            }
            EXPECT_EQ(prompter().pending(), 0);
            EXPECT_DOUBLE_EQ(l.remainder(gin), 0);
            expectNothingBelowZeroOn(taken);
            expectConsistent();
        }
    }
}

// With sizes: receipt R of 03-15, M001 20 = 38:10 39:10; an issue of 03-16
// saved on workstation B takes 38:10 of it, spread over the depot's batches
// or naming R's batch. R changed to 38:0 39:20 (20 in all, as before) is
// refused naming size 38 and the issue; 38:10 39:15 and 38:12 39:8 (only the
// size nothing took is lowered) save. No depot size is ever below 0.
TEST_F(TwoWorkstations, ASizeOfAChargedBatchIsNotLoweredBelowWhatWasTakenOfIt)
{
    const QDate received(2024, 3, 15), taken(2024, 3, 16);
    const OutgoingKind& issue = namingKinds().front();
    for (const bool named : { false, true }) {
        SCOPED_TRACE(named ? "选取库存明细" : "分摊");
        const struct Case {
            Sizes sizes;
            bool refused;
        } cases[] = {
            { { { QStringLiteral("S38"), 0 }, { QStringLiteral("S39"), 20 } }, true },
            { { { QStringLiteral("S38"), 10 }, { QStringLiteral("S39"), 15 } }, false },
            { { { QStringLiteral("S38"), 12 }, { QStringLiteral("S39"), 8 } }, false },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.sizes.value(QStringLiteral("S38")));
            clearBillsAndReceipts();
            const auto r = receiptOn(received, 20, { { QStringLiteral("S38"), 10 }, { QStringLiteral("S39"), 10 } });
            const qint64 gin = batchOf(*r);
            const QString bill = takeElsewhere(issue, taken, 10, named ? gin : 0, { { QStringLiteral("S38"), 10 } });
            ASSERT_DOUBLE_EQ(scalar(QStringLiteral("SELECT SUM(S38) FROM GoodsOutAll_Detail WHERE GIN_ID = %1").arg(gin)), 10);

            r->bbEditClick();
            ASSERT_TRUE(r->AdoItem.locate(QStringLiteral("GoodsNO"), 1));
            r->AdoItem.edit();
            for (auto it = c.sizes.cbegin(); it != c.sizes.cend(); ++it)
                r->AdoItem.setValue(it.key(), it.value());
            r->AdoItem.post();
            ASSERT_DOUBLE_EQ(r->AdoItem.asFloat(QStringLiteral("Qty")), c.sizes.value(QStringLiteral("S38")) + c.sizes.value(QStringLiteral("S39")));
            if (c.refused) {
                prompter().expectMessage(
                    QStringLiteral("物料“牛皮(M001)”的尺码[38]已被单据“%1”领料出库10，数量不能少于10，不可修改此条记录！").arg(bill));
                EXPECT_FALSE(saved(*r));
                EXPECT_TRUE(r->editing());
                EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT S38 FROM GoodsIN_Item WHERE ID + 1000000 = %1").arg(gin)), 10);
                r->bbCancelClick();
            } else {
                EXPECT_TRUE(saved(*r));
            }
            EXPECT_EQ(prompter().pending(), 0);
            expectNothingBelowZeroOn(taken);
            expectConsistent();
        }
    }
}

// Depot A: R1 of 03-01, M001 20 = 38:10 39:10, and R2 of 03-05, M001 100
// without sizes; workstation B took 15 of M001 without sizes on 03-20, from
// R1 (5 left of it, its sizes untouched). A bill of each outgoing window of
// 03-20 for 38:10: R1 gives of its 38 only the 5 its quantity has left.
// With a sized R3 of 03-10 (38:10) the other 5 come from R3; without it,
// with the stock test on, 5 of B's charge by quantity alone give way to R2
// (its day reaches it), so R1 gives all 10 of its 38; with the test off R2
// takes the other 5 (its 38 taken beyond it, as a shortage goes to a batch).
// R1 is never charged beyond it.
TEST_F(TwoWorkstations, ASpreadBySizesTakesNoBatchBeyondItsQuantity)
{
    const QDate day(2024, 3, 20);
    const QString s38 = QStringLiteral("S38"), s39 = QStringLiteral("S39");
    const struct Case {
        const char* name;
        bool sizedLater;   // R3 received
        bool stockTest;
        QString words;     // "%1": the window's verb; empty: saved
        double r1Left, r2Left, r3Left;
    } cases[] = {
        { "以后的批次有尺码", true, true, {}, 0, 100, 5 },
        { "没有别的批次有尺码", false, true, {}, 0, 95, 0 },
        { "不检查库存", false, false, {}, 0, 95, 0 },
    };
    // Not 托外出库: its sizes are those of what comes back (LineSizesTest).
    for (const OutgoingKind& kind : outgoingKinds()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + " " + c.name);
            clearBillsAndReceipts();
            l.dm().sys.isCheckGStockQty = false;
            const qint64 r1 = batchOf(*receiptOn(QDate(2024, 3, 1), 20, { { s38, 10 }, { s39, 10 } }));
            const qint64 r2 = batchOf(*receiptOn(QDate(2024, 3, 5), 100));
            const qint64 r3 = c.sizedLater ? batchOf(*receiptOn(QDate(2024, 3, 10), 10, { { s38, 10 } })) : 0;
            takeElsewhere(kind, day, 15);
            ASSERT_DOUBLE_EQ(l.remainder(r1), 5);
            l.dm().sys.isCheckGStockQty = c.stockTest;

            auto f = newBillOn(kind, l.dm());
            f->AdoMaster.setValue(QStringLiteral("IsUseSize"), 1);
            addOutLine(*f, 1, 10);
            f->AdoItem.edit();
            f->AdoItem.setValue(s38, 10);
            f->AdoItem.setValue(QStringLiteral("Qty"), 10);
            f->AdoItem.post();
            if (c.words.isEmpty()) {
                EXPECT_TRUE(saved(*f));
            } else {
                prompter().expectMessage(c.words.arg(kind.verb));
                EXPECT_FALSE(saved(*f));
                EXPECT_EQ(prompter().messageTexts().value(prompter().messageTexts().size() - 1), c.words.arg(kind.verb));
                EXPECT_TRUE(f->editing());
                EXPECT_EQ(billCount(kind, listNO(*f)), 0);
                f->bbCancelClick();
            }
            EXPECT_EQ(prompter().pending(), 0);
            EXPECT_DOUBLE_EQ(l.remainder(r1), c.r1Left);
            EXPECT_DOUBLE_EQ(l.remainder(r2), c.r2Left);
            if (r3 != 0) {
                EXPECT_DOUBLE_EQ(l.remainder(r3), c.r3Left);
            }
            expectNoBatchChargedBeyondIt(c.stockTest);
            if (c.stockTest)
                expectNothingBelowZeroOn(day);
            expectConsistent();
        }
    }
}

// Depot A: R1 of 03-01, M001 20 = 38:10 39:10; an audited stock-taking of
// 03-05 counted 15 = 38:5 39:10, a loss of 5 of 38: 物料库存查询 shows 38:5.
// A bill of each outgoing window of 03-20 for 38:8, spread or naming R1
// (which still holds 38:10), is refused with the stock test on, in the words
// of a size short with the 5 the depot holds of it; 38:5 saves. With the
// test off 38:8 saves as it always did. A receipt of 03-25 (38:10) leaves
// the 20th's stock as it was: a bill of that day is still held to it, by
// size and by quantity (15 on the 20th, 25 today).
TEST_F(TwoWorkstations, AStockTakingLossOfASizeBoundsTheNextBillOfIt)
{
    const QDate day(2024, 3, 20);
    const QString s38 = QStringLiteral("S38"), s39 = QStringLiteral("S39");
    const struct Case {
        const char* name;
        double qty;
        bool sized;        // the line's quantity is all 38
        bool namesR1;
        bool stockTest;
        bool laterReceipt; // 03-25, 38:10
        QString words;     // "%1": the window's verb; empty: saved
    } cases[] = {
        { "盘亏后超出", 8, true, false, true, false, QStringLiteral("38码库存不足，只剩余5M，请核对后再%1！") },
        { "选取批次盘亏后超出", 8, true, true, true, false, QStringLiteral("38码库存不足，只剩余5M，请核对后再%1！") },
        { "盘亏后够", 5, true, false, true, false, {} },
        { "不检查库存", 8, true, false, false, false, {} },
        { "盘亏后超出，以后又入库", 8, true, false, true, true, QStringLiteral("38码库存不足，只剩余5M，请核对后再%1！") },
        { "数量盘亏后超出，以后又入库", 18, false, false, true, true, QStringLiteral("库存不足，只剩余15M，请核对后再%1！") },
        { "数量盘亏后够，以后又入库", 15, false, false, true, true, {} },
    };
    for (const OutgoingKind& kind : namingKinds()) {
        for (const Case& c : cases) {
            // 托外出库's sizes are those of what comes back (LineSizesTest).
            if (c.sized && kind.lineTable == QLatin1String("GoodsOutTW_Item"))
                continue;
            SCOPED_TRACE(std::string(kind.name) + " " + c.name);
            clearBillsAndReceipts();
            l.dm().sys.isCheckGStockQty = false;
            const qint64 r1 = batchOf(*receiptOn(QDate(2024, 3, 1), 20, { { s38, 10 }, { s39, 10 } }));
            l.stockTaking(QStringLiteral("PD1"), QStringLiteral("A"), QDate(2024, 3, 5),
                          { { 1, 15, { { s38, 5 }, { s39, 10 } }, 20, { { s38, 10 }, { s39, 10 } }, 2.0, 40 } });
            if (c.laterReceipt)
                receiptOn(QDate(2024, 3, 25), 10, { { s38, 10 } });
            ASSERT_DOUBLE_EQ(stock(QStringLiteral("A"), 1, s38), c.laterReceipt ? 15 : 5);
            l.dm().sys.isCheckGStockQty = c.stockTest;

            auto f = newBillOn(kind, l.dm());
            f->AdoMaster.setValue(QStringLiteral("IsUseSize"), c.sized ? 1 : 0);
            addOutLine(*f, 1, c.qty, c.namesR1 ? r1 : 0);
            f->AdoItem.edit();
            if (c.sized)
                f->AdoItem.setValue(s38, c.qty);
            f->AdoItem.setValue(QStringLiteral("Qty"), c.qty);
            f->AdoItem.post();
            if (c.words.isEmpty()) {
                EXPECT_TRUE(saved(*f));
                EXPECT_DOUBLE_EQ(l.remainder(r1), 20 - c.qty);
            } else {
                prompter().expectMessage(c.words.arg(kind.verb));
                EXPECT_FALSE(saved(*f));
                EXPECT_TRUE(f->editing());
                EXPECT_DOUBLE_EQ(f->AdoItem.asFloat(QStringLiteral("Qty")), c.qty);
                if (c.sized) {
                    EXPECT_DOUBLE_EQ(f->AdoItem.asFloat(s38), c.qty);
                }
                EXPECT_EQ(billCount(kind, listNO(*f)), 0);
                f->bbCancelClick();
                EXPECT_DOUBLE_EQ(l.remainder(r1), 20);
            }
            EXPECT_EQ(prompter().pending(), 0);
            expectNoBatchChargedBeyondIt(c.stockTest);
            if (c.stockTest)
                expectNothingBelowZeroOn(day);
            expectConsistent();
        }
    }
}

// Receipt R of 03-15 (M001 30, audited) is wholly taken by a bill of each
// outgoing window of 03-16 saved on workstation B, spread over depot A's
// batches. R's day is then 03-20 (as a receipt moved before its day was
// guarded may stand). The bill saved again with only its 备注 changed keeps
// its charge on R, with the stock test on as well (the line takes what it
// took); moved to 03-14 or raised to 40 - no batch of its day is left for
// it any more - with the stock test on it is refused in words naming the
// material and keeps its charge (lowered, it takes nothing: see
// LedgerByDay); without the test it takes up R, the receipt after its day,
// as a line waiting for its batches does (40 going beyond R's 30).
TEST_F(TwoWorkstations, AnOutgoingBillSavedAgainNeverDropsItsChargeWithoutAWord)
{
    const qint64 gin = materials::batchId(
        materials::BatchSource::GoodsIn,
        l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), QDate(2024, 3, 15), { { 1, 30, {}, 2.0 } }).first());
    enum class Change { Memo, Day, Qty };
    for (const bool stockTest : { false, true }) {
        for (const OutgoingKind& kind : namingKinds()) {
            for (const Change change : { Change::Memo, Change::Day, Change::Qty }) {
                SCOPED_TRACE(std::string(kind.name) + " " + std::to_string(static_cast<int>(change)) + (stockTest ? " 库存检查" : ""));
                l.dm().sys.isCheckGStockQty = false;
                clearBills();
                conn().exec(QStringLiteral("UPDATE GoodsIN_Master SET Create_Date = :d WHERE ListNO = 'R1'"),
                            { { QStringLiteral("d"), at(QDate(2024, 3, 15)) } });
                const QString billNO = takeElsewhere(kind, QDate(2024, 3, 16), 30);
                conn().exec(QStringLiteral("UPDATE GoodsIN_Master SET Create_Date = :d WHERE ListNO = 'R1'"),
                            { { QStringLiteral("d"), at(QDate(2024, 3, 20)) } });
                l.dm().sys.isCheckGStockQty = stockTest;
                auto f = kind.open(l.dm());
                ASSERT_TRUE(f->AdoMaster.locate(QStringLiteral("BillNO"), billNO));
                const QString bill = listNO(*f);
                ASSERT_EQ(charges(bill), (QMap<qint64, double> { { gin, 30 } }));
                f->bbEditClick();
                switch (change) {
                case Change::Memo:
                    f->AdoMaster.setValue(QStringLiteral("Memo"), QStringLiteral("只改备注"));
                    break;
                case Change::Day:
                    f->AdoMaster.setValue(QStringLiteral("Create_Date"), at(QDate(2024, 3, 14)));
                    break;
                case Change::Qty:
                    setQty(*f, 1, 40);
                    break;
                }
                if (change == Change::Memo || !stockTest) {
                    EXPECT_TRUE(saved(*f));
                } else {
                    prompter().expectMessage(QStringLiteral("物料“牛皮(M001)”在本仓库%1及以前入库的批次都已没有结存，此行已出库的批次记录不能取消，"
                                                            "不可修改此条记录！请核对单据日期、仓库和数量。")
                                                 .arg(change == Change::Day ? QStringLiteral("2024-3-14") : QStringLiteral("2024-3-16")));
                    EXPECT_FALSE(saved(*f));
                    EXPECT_TRUE(f->editing());
                    f->bbCancelClick();
                }
                EXPECT_EQ(prompter().pending(), 0);
                const double kept = change == Change::Qty && !stockTest ? 40 : 30;
                EXPECT_EQ(charges(bill), (QMap<qint64, double> { { gin, kept } }));
                EXPECT_DOUBLE_EQ(lineQty(kind.lineTable, bill, 1), kept);
            }
        }
    }
}

// Depot A: receipt R1 of 03-05, M001 20 = 38:10 39:10, and R2 of 03-15, M001
// 100 = 38:100; workstation B took 4 of M001 on 03-06 (by quantity: R1 has
// 16 left, its sizes untouched). A bill of each outgoing window dated 03-10
// with the stock test on: what the depot holds (116) would do, but only R1 is
// there by 03-10, so a line beyond R1's 16, a size beyond R1's 38:10, or a
// line naming R2 (or naming R1 beyond its 38:10) is refused in the stock
// words with what R1 has left for it,
// nothing written and the window as it was; so is a line dated 03-04, before
// any batch (it would wait for settlement, the depot short on its day);
// within R1 the bill saves. With the stock test off the line beyond R1
// saves, charged to R1 beyond it.
TEST_F(TwoWorkstations, ALineTheBatchesOfItsDayCannotCoverIsRefusedWithTheStockTest)
{
    const QDate billDay(2024, 3, 10), beforeAny(2024, 3, 4);
    const struct Case {
        const char* name;
        double qty;
        Sizes sizes;
        int names;   // the receipt whose batch the line names (0: spread)
        bool stockTest;
        QString words;   // "%1": the window's verb; empty: saved
        double r1Left;   // R1's remainder afterwards
        QDate day;
    } cases[] = {
        { "超出当日批次", 30, {}, 0, true, QStringLiteral("库存不足，只剩余16M，请核对后再%1！"), 16, billDay },
        { "尺码超出当日批次", 15, { { QStringLiteral("S38"), 15 } }, 0, true, QStringLiteral("38码库存不足，只剩余10M，请核对后再%1！"), 16,
          billDay },
        { "选取以后的批次", 5, {}, 2, true, QStringLiteral("库存不足，只剩余0M，请核对后再%1！"), 16, billDay },
        { "选取批次尺码超出", 15, { { QStringLiteral("S38"), 15 } }, 1, true, QStringLiteral("38码库存不足，只剩余10M，请核对后再%1！"), 16,
          billDay },
        { "当日没有批次", 5, {}, 0, true, QStringLiteral("库存不足，只剩余0M，请核对后再%1！"), 16, beforeAny },
        { "当日批次够", 16, {}, 0, true, {}, 0, billDay },
        { "尺码够", 15, { { QStringLiteral("S38"), 10 }, { QStringLiteral("S39"), 5 } }, 0, true, {}, 1, billDay },
        { "选取批次尺码够", 15, { { QStringLiteral("S38"), 10 }, { QStringLiteral("S39"), 5 } }, 1, true, {}, 1, billDay },
        { "不检查库存", 30, {}, 0, false, {}, -14, billDay },
    };
    for (const OutgoingKind& kind : namingKinds()) {
        for (const Case& c : cases) {
            // 托外出库's sizes are those of what comes back (LineSizesTest).
            if (!c.sizes.isEmpty() && kind.lineTable == QLatin1String("GoodsOutTW_Item"))
                continue;
            SCOPED_TRACE(std::string(kind.name) + " " + c.name);
            clearBillsAndReceipts();
            l.dm().sys.isCheckGStockQty = false;
            const qint64 r1 = batchOf(*receiptOn(QDate(2024, 3, 5), 20, { { QStringLiteral("S38"), 10 }, { QStringLiteral("S39"), 10 } }));
            const qint64 r2 = batchOf(*receiptOn(QDate(2024, 3, 15), 100, { { QStringLiteral("S38"), 100 } }));
            takeElsewhere(kind, QDate(2024, 3, 6), 4);
            ASSERT_DOUBLE_EQ(l.remainder(r1), 16);
            l.dm().sys.isCheckGStockQty = c.stockTest;

            auto f = newBillOn(kind, l.dm());
            f->AdoMaster.setValue(QStringLiteral("Create_Date"), at(c.day));
            f->AdoMaster.setValue(QStringLiteral("IsUseSize"), c.sizes.isEmpty() ? 0 : 1);
            const qint64 named = c.names == 1 ? r1 : c.names == 2 ? r2 : 0;
            addOutLine(*f, 1, c.qty, named);
            f->AdoItem.edit();
            for (auto it = c.sizes.cbegin(); it != c.sizes.cend(); ++it)
                f->AdoItem.setValue(it.key(), it.value());
            f->AdoItem.setValue(QStringLiteral("Qty"), c.qty);
            f->AdoItem.post();
            if (c.words.isEmpty()) {
                EXPECT_TRUE(saved(*f));
            } else {
                prompter().expectMessage(c.words.arg(kind.verb));
                EXPECT_FALSE(saved(*f));
                EXPECT_TRUE(f->editing());
                ASSERT_EQ(f->AdoItem.recordCount(), 1);
                EXPECT_DOUBLE_EQ(f->AdoItem.asFloat(QStringLiteral("Qty")), c.qty);
                EXPECT_EQ(f->AdoItem.value(QStringLiteral("GIN_ID")).toLongLong(), named);
                EXPECT_EQ(billCount(kind, listNO(*f)), 0);
                f->bbCancelClick();
            }
            EXPECT_EQ(prompter().pending(), 0);
            EXPECT_DOUBLE_EQ(l.remainder(r1), c.r1Left);
            EXPECT_DOUBLE_EQ(l.remainder(r2), 100);
            if (c.stockTest)
                for (const QDate& day : { beforeAny, billDay })
                    expectNothingBelowZeroOn(day);
            expectConsistent();
        }
    }
}

// The stock test on. Depot A: R1 of 03-05 holds 16 of M001, R2 of 03-15
// 100. Two workstations each type a bill of 10 dated 03-10, of every
// outgoing window; A saves, then B: the depot's 116 would do for both, R1
// only for one. B, reading R1 under the depot's lock after A wrote, is
// refused with the 6 R1 has left, its line kept; R1 is never charged beyond
// it.
TEST_F(TwoWorkstations, TwoBillsTypedAtOnceDoNotBothTakeTheLastOfTheirDaysBatches)
{
    const qint64 r1 = batchOf(*receiptOn(QDate(2024, 3, 5), 16));
    receiptOn(QDate(2024, 3, 15), 100);
    l.dm().sys.isCheckGStockQty = true;
    for (const OutgoingKind& kind : namingKinds()) {
        SCOPED_TRACE(kind.name);
        clearBills();
        testsupport::Workstation w(l.mdb, 1);
        testsupport::ScriptedPrompter other;
        w.dm.prompter = &other;
        w.dm.sys.isCheckGStockQty = true;
        auto b = newBillOn(kind, w.dm);
        b->AdoMaster.setValue(QStringLiteral("BillNO"), QStringLiteral("B-1"));
        b->AdoMaster.setValue(QStringLiteral("Create_Date"), at(QDate(2024, 3, 10)));
        addOutLine(*b, 1, 10);
        auto a = newBillOn(kind, l.dm());
        a->AdoMaster.setValue(QStringLiteral("Create_Date"), at(QDate(2024, 3, 10)));
        addOutLine(*a, 1, 10);
        ASSERT_TRUE(saved(*a));
        EXPECT_DOUBLE_EQ(l.remainder(r1), 6);

        other.expectMessage(QStringLiteral("库存不足，只剩余6M，请核对后再%1！").arg(kind.verb));
        EXPECT_FALSE(saved(*b));
        EXPECT_TRUE(b->editing());
        EXPECT_DOUBLE_EQ(b->AdoItem.asFloat(QStringLiteral("Qty")), 10);
        EXPECT_DOUBLE_EQ(b->AdoItem.asFloat(QStringLiteral("StockQty")), 6);
        EXPECT_EQ(billCount(kind, listNO(*b)), 0);
        EXPECT_EQ(other.pending(), 0);
        EXPECT_DOUBLE_EQ(l.remainder(r1), 6);
        expectNothingBelowZeroOn(QDate(2024, 3, 10));
        expectConsistent();
    }
}

namespace {

// The bill dates of every outgoing bill, as one derived table (ListNO, Create_Date).
const QString kBillDays = QStringLiteral("(SELECT ListNO, Create_Date FROM GoodsOut_Master UNION ALL SELECT ListNO, Create_Date FROM GoodsMove_Master"
                                         " UNION ALL SELECT ListNO, Create_Date FROM GoodsOutTW_Master)");

} // namespace

struct LedgerByDay : TwoWorkstations {
    // The ledger read by day, after a save: no charge by a bill dated before
    // its batch; with the stock test on, no batch charged beyond what it
    // holds (in all or of a size), no depot below 0 on any of days, and the
    // stock of depot A as 物料库存查询 sums it up to the end of each day
    // equal, batch by batch and by quantity and each size, to what each
    // batch received by then had left after the charges of the bills dated
    // by then.
    void expectLedgerByDay(bool stockTest, const QList<QDate>& days)
    {
        expectConsistent();
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsOutAll_Detail c INNER JOIN %1 m ON m.ListNO = c.ListNO"
                                       " INNER JOIN V_GoodsInAll b ON b.GIN_ID = c.GIN_ID WHERE %2 > %3")
                            .arg(kBillDays, conn().dialect().dateOnly(QStringLiteral("b.Create_Date")),
                                 conn().dialect().dateOnly(QStringLiteral("m.Create_Date")))),
                  0)
            << "a bill charged to a batch dated after it";
        if (!stockTest)
            return;
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM V_GoodsInAll b LEFT OUTER JOIN (SELECT GIN_ID, SUM(Qty) AS Qty, SUM(S38) AS S38,"
                                       " SUM(S39) AS S39 FROM GoodsOutAll_Detail GROUP BY GIN_ID) c ON c.GIN_ID = b.GIN_ID"
                                       " WHERE COALESCE(b.Qty, 0) - COALESCE(c.Qty, 0) < -0.001 OR COALESCE(b.S38, 0) - COALESCE(c.S38, 0) < -0.001"
                                       " OR COALESCE(b.S39, 0) - COALESCE(c.S39, 0) < -0.001")),
                  0)
            << "a batch charged beyond it";
        for (const QDate& day : days) {
            SCOPED_TRACE(day.toString(Qt::ISODate).toStdString());
            expectNothingBelowZeroOn(day);
            const db::Params end { { QStringLiteral("e"), QDateTime(day.addDays(1), QTime(0, 0)) } };
            const auto figures = [](const QVariantMap& r) {
                QList<double> f;
                for (const char* c : { "Qty", "S38", "S39" })
                    f << std::round(materials::ColumnValue(r, QLatin1String(c)).toDouble() * 1000) / 1000 + 0.0;   // no -0
                return f;
            };
            QMap<qint64, QList<double>> shown, left;
            for (const QVariantMap& r : conn().rows(QStringLiteral("SELECT GIN_ID, SUM(Sign * Qty) AS Qty, SUM(Sign * COALESCE(S38, 0)) AS S38,"
                                                                   " SUM(Sign * COALESCE(S39, 0)) AS S39 FROM V_GoodsStockMX WHERE DepotNO = 'A'"
                                                                   " AND Create_Date < :e GROUP BY GIN_ID"),
                                                    end))
                if (figures(r) != QList<double> { 0, 0, 0 })
                    shown[materials::ColumnValue(r, QStringLiteral("GIN_ID")).toLongLong()] = figures(r);
            for (const QVariantMap& r : conn().rows(QStringLiteral("SELECT b.GIN_ID, b.Qty - COALESCE(x.Qty, 0) AS Qty, COALESCE(b.S38, 0) - COALESCE(x.S38, 0) AS S38,"
                                                                   " COALESCE(b.S39, 0) - COALESCE(x.S39, 0) AS S39 FROM V_GoodsInAll b"
                                                                   " LEFT OUTER JOIN (SELECT c.GIN_ID, SUM(c.Qty) AS Qty, SUM(COALESCE(c.S38, 0)) AS S38,"
                                                                   " SUM(COALESCE(c.S39, 0)) AS S39 FROM GoodsOutAll_Detail c INNER JOIN %1 m ON m.ListNO = c.ListNO"
                                                                   " WHERE m.Create_Date < :e GROUP BY c.GIN_ID) x ON x.GIN_ID = b.GIN_ID"
                                                                   " WHERE b.DepotNO = 'A' AND b.Create_Date < :e")
                                                        .arg(kBillDays),
                                                    end))
                if (figures(r) != QList<double> { 0, 0, 0 })
                    left[materials::ColumnValue(r, QStringLiteral("GIN_ID")).toLongLong()] = figures(r);
            EXPECT_EQ(shown, left);
        }
    }

    // The ListNO of the bill of the kind numbered billNO.
    QString listOf(const OutgoingKind& kind, const QString& billNO)
    {
        const QString master = kind.lineTable.left(kind.lineTable.size() - 4) + QStringLiteral("Master");
        return conn().scalar(QStringLiteral("SELECT ListNO FROM %1 WHERE BillNO = :b").arg(master), { { QStringLiteral("b"), billNO } }).toString();
    }

    // A ledger case of depot A, M001 (the stock test on, unless stockTest
    // says off): receipts, bills of the kind saved at workstation B, then a
    // bill of the kind dated back. Afterwards each bill's charges (receipt
    // -> quantity), the refusal's words ("%1": the window's verb; empty:
    // saved), the ledger.
    struct Receipt {
        QDate day;
        double qty;
        Sizes sizes;
    };
    struct LaterBill {
        QDate day;
        double qty;
        Sizes sizes;
        int names = 0;   // the receipt (1-based) whose batch the line names
    };
    struct LedgerCase {
        const char* name;
        QList<Receipt> receipts;
        QList<LaterBill> later;
        LaterBill back;
        QString words;
        // The bill dated back, then each later bill; none: any arrangement
        // the ledger by day holds.
        QList<QMap<int, double>> charges;
    };
    void runLedger(const OutgoingKind& kind, const LedgerCase& c, bool stockTest = true)
    {
        SCOPED_TRACE(std::string(kind.name) + " " + c.name);
        clearBillsAndReceipts();
        l.dm().sys.isCheckGStockQty = stockTest;
        QMap<int, qint64> receipts;
        QList<QDate> days;
        for (const Receipt& r : c.receipts) {
            receipts[receipts.size() + 1] = batchOf(*receiptOn(r.day, r.qty, r.sizes));
            days << r.day;
        }
        QStringList laterBills;
        for (const LaterBill& b : c.later) {
            laterBills << listOf(kind, takeElsewhere(kind, b.day, b.qty, b.names ? receipts.value(b.names) : 0, b.sizes));
            days << b.day;
        }
        auto f = newBillOn(kind, l.dm());
        f->AdoMaster.setValue(QStringLiteral("Create_Date"), at(c.back.day));
        f->AdoMaster.setValue(QStringLiteral("IsUseSize"), c.back.sizes.isEmpty() ? 0 : 1);
        addOutLine(*f, 1, c.back.qty, c.back.names ? receipts.value(c.back.names) : 0);
        f->AdoItem.edit();
        for (auto it = c.back.sizes.cbegin(); it != c.back.sizes.cend(); ++it)
            f->AdoItem.setValue(it.key(), it.value());
        f->AdoItem.setValue(QStringLiteral("Qty"), c.back.qty);
        f->AdoItem.post();
        days << c.back.day;
        const QString back = listNO(*f);
        if (c.words.isEmpty()) {
            EXPECT_TRUE(saved(*f));
        } else {
            prompter().expectMessage(c.words.arg(kind.verb));
            EXPECT_FALSE(saved(*f));
            // The words whole: no size named where the quantity is short.
            EXPECT_EQ(prompter().messageTexts().value(prompter().messageTexts().size() - 1), c.words.arg(kind.verb));
            EXPECT_TRUE(f->editing());
            EXPECT_DOUBLE_EQ(f->AdoItem.asFloat(QStringLiteral("Qty")), c.back.qty);
            EXPECT_EQ(billCount(kind, back), 0);
            f->bbCancelClick();
        }
        EXPECT_EQ(prompter().pending(), 0);
        const auto expected = [&](const QMap<int, double>& byReceipt) {
            QMap<qint64, double> out;
            for (auto it = byReceipt.cbegin(); it != byReceipt.cend(); ++it)
                out[receipts.value(it.key())] = it.value();
            return out;
        };
        QList<QMap<qint64, double>> got { charges(back) }, want;
        for (const QString& b : laterBills)
            got << charges(b);
        for (const QMap<int, double>& m : c.charges)
            want << expected(m);
        if (!c.charges.isEmpty()) {
            EXPECT_EQ(got, want);
        }
        std::sort(days.begin(), days.end());
        expectLedgerByDay(true, days);
    }
};

// Depot A: R1 of 03-01 and R2 of 03-10, M001 30 each. A warehouse enters
// yesterday's slips: a bill of 03-08 after one of 03-10 (each outgoing
// window, the later one saved at workstation B). With the stock test on the
// bill of 03-08 is weighed by its own day (30) and every later one: it takes
// R1, the spread charge of the 03-10 bill moving on to R2, which its day
// reaches; so when the bill of 03-08 was saved first and is raised after.
// Only what later days hold refuses it: a later bill dated 03-09 (R2 not yet
// there), or naming R1, keeps R1; the words say what the day holds and what
// holds the rest. With the stock test off the save refuses nothing and moves
// the later charge on all the same: R1 is never charged beyond what it holds.
TEST_F(LedgerByDay, ABillDatedBackTakesTheBatchesOfItsDayAndLaterSpreadChargesMoveOn)
{
    enum class Shape { Later, Raised, LaterDayShort, LaterNamesR1 };
    const struct Case {
        const char* name;
        Shape shape;
        bool stockTest;
        bool saves;
        QMap<int, double> back, later;   // charges: receipt (1, 2) -> Qty
    } cases[] = {
        { "后录前日单据", Shape::Later, true, true, { { 1, 10 } }, { { 1, 20 }, { 2, 10 } } },
        { "先存后增量", Shape::Raised, true, true, { { 1, 12 } }, { { 1, 18 }, { 2, 12 } } },
        { "以后一日不够", Shape::LaterDayShort, true, false, {}, { { 1, 30 } } },
        { "以后单据选取批次", Shape::LaterNamesR1, true, false, {}, { { 1, 30 } } },
        { "不检查库存", Shape::Later, false, true, { { 1, 10 } }, { { 1, 20 }, { 2, 10 } } },
        { "不检查库存先存后增量", Shape::Raised, false, true, { { 1, 12 } }, { { 1, 18 }, { 2, 12 } } },
    };
    const QDate back(2024, 3, 8), later(2024, 3, 10);
    for (const OutgoingKind& kind : namingKinds()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + " " + c.name);
            clearBillsAndReceipts();
            l.dm().sys.isCheckGStockQty = c.stockTest;
            const QMap<int, qint64> receipts { { 1, batchOf(*receiptOn(QDate(2024, 3, 1), 30)) }, { 2, batchOf(*receiptOn(later, 30)) } };
            const auto expected = [&](const QMap<int, double>& byReceipt) {
                QMap<qint64, double> out;
                for (auto it = byReceipt.cbegin(); it != byReceipt.cend(); ++it)
                    out[receipts.value(it.key())] = it.value();
                return out;
            };

            auto f = newBillOn(kind, l.dm());
            f->AdoMaster.setValue(QStringLiteral("BillNO"), QStringLiteral("CK-B"));
            f->AdoMaster.setValue(QStringLiteral("Create_Date"), at(back));
            addOutLine(*f, 1, 10);
            if (c.shape == Shape::Raised) {
                ASSERT_TRUE(saved(*f));
            }
            const QDate laterDay = c.shape == Shape::LaterDayShort ? QDate(2024, 3, 9) : later;
            const QString laterBill = takeElsewhere(kind, laterDay, 30, c.shape == Shape::LaterNamesR1 ? receipts.value(1) : 0);
            if (c.shape == Shape::Raised) {
                f->bbEditClick();
                setQty(*f, 1, 12);
            }
            if (c.saves) {
                EXPECT_TRUE(saved(*f));
            } else {
                // The day holds 30, later bills hold it: the words say so,
                // and which (a later bill naming the day's batch).
                const QString named = c.shape == Shape::LaterNamesR1 ? QStringLiteral("（其余已被以后日期的单据选取库存明细）")
                                                                     : QStringLiteral("（其余已被以后日期的单据出库）");
                const QString words = QStringLiteral("库存不足，本仓库2024-3-8的库存为30M，只剩余0M可以%2%1，请核对后再%2！").arg(named, kind.verb);
                prompter().expectMessage(words);
                EXPECT_FALSE(saved(*f));
                EXPECT_EQ(prompter().messageTexts().value(prompter().messageTexts().size() - 1), words);
                EXPECT_TRUE(f->editing());
                EXPECT_DOUBLE_EQ(f->AdoItem.asFloat(QStringLiteral("Qty")), 10);
                f->bbCancelClick();
            }
            EXPECT_EQ(prompter().pending(), 0);
            EXPECT_EQ(charges(listNO(*f)), expected(c.back));
            const QString master = kind.lineTable.left(kind.lineTable.size() - 4) + QStringLiteral("Master");
            const QString laterList =
                conn().scalar(QStringLiteral("SELECT ListNO FROM %1 WHERE BillNO = :b").arg(master), { { QStringLiteral("b"), laterBill } }).toString();
            EXPECT_EQ(charges(laterList), expected(c.later));
            expectLedgerByDay(true, { QDate(2024, 3, 1), back, QDate(2024, 3, 9), later, QDate(2024, 3, 20) });
        }
    }
}

// The stock test off. Depot A: R1 of 03-01 (30) and R2 of 03-02 (20, in the
// second case). CK1 of 03-05 took them by the spread; workstation B's bill
// names each of them for what it holds, overdrawing them. CK1 lowered takes
// nothing: it keeps the first part of its stored charges, oldest batch
// first, in every outgoing window.
TEST_F(LedgerByDay, ALoweredLineKeepsTheFirstPartOfItsChargesThoughItsBatchesWereOverdrawnElsewhere)
{
    l.dm().sys.isCheckGStockQty = false;
    const struct Case {
        const char* name;
        double second;   // R2's quantity (0: none)
        double lowered;
        QList<double> kept;   // R1, R2
    } cases[] = {
        { "一个批次", 0, 20, { 20 } },
        { "两个批次", 20, 35, { 30, 5 } },
        { "两个批次降到第一批以内", 20, 12, { 12 } },
    };
    for (const OutgoingKind& kind : namingKinds()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + " " + c.name);
            clearBillsAndReceipts();
            QList<qint64> batches { batchOf(*receiptOn(QDate(2024, 3, 1), 30)) };
            if (c.second > 0)
                batches << batchOf(*receiptOn(QDate(2024, 3, 2), c.second));
            auto f = newBillOn(kind, l.dm());
            f->AdoMaster.setValue(QStringLiteral("BillNO"), QStringLiteral("CK1"));
            f->AdoMaster.setValue(QStringLiteral("Create_Date"), at(QDate(2024, 3, 5)));
            addOutLine(*f, 1, 30 + c.second);
            ASSERT_TRUE(saved(*f));
            takeElsewhere(kind, QDate(2024, 3, 6), 30, batches[0]);
            if (c.second > 0)
                takeElsewhere(kind, QDate(2024, 3, 6), c.second, batches[1]);
            f->bbEditClick();
            setQty(*f, 1, c.lowered);
            EXPECT_TRUE(saved(*f));
            EXPECT_EQ(prompter().pending(), 0);
            QMap<qint64, double> kept;
            for (int i = 0; i < c.kept.size(); ++i)
                kept[batches[i]] = c.kept[i];
            EXPECT_EQ(charges(listNO(*f)), kept);
            EXPECT_DOUBLE_EQ(lineQty(kind.lineTable, listNO(*f), 1), c.lowered);
        }
    }
}

// The stock test on. Depot A, M001: R1 of 03-01, R2 of 03-08 and R3 of
// 03-12 (and R4 of 03-16), 10 each. Bills of each outgoing window saved at
// workstation B: L1 of 03-09 took R1, L2 of 03-13 took R2 (L3 of 03-17 R3).
// A bill of 03-05 for 10 takes R1, as every day's stock holds it (0, 10, 0,
// 10, 0): L1's charge moves on to R2, L2's then on to R3 (and L3's to R4),
// each later bill on a batch of its own day; for 5, each gives 5. A later
// bill that may take a later batch moves straight to it, the others staying.
// Where a later day cannot hold it (L2 dated 03-11, before R3) or L2 names
// R2, the bill is refused (its day holds 10, later bills the rest) and
// nothing moves.
TEST_F(LedgerByDay, ABillDatedBackMovesLaterChargesOnAsFarDownTheLaterDaysAsTheyMust)
{
    const auto d = [](int day) { return QDate(2024, 3, day); };
    const QList<Receipt> three { { d(1), 10, {} }, { d(8), 10, {} }, { d(12), 10, {} } };
    const QString none = QStringLiteral("库存不足，本仓库2024-3-5的库存为10M，只剩余0M可以%1（其余已被以后日期的单据出库），请核对后再%1！");
    const LedgerCase cases[] = {
        { "两步", three, { { d(9), 10, {} }, { d(13), 10, {} } }, { d(5), 10, {} }, {}, { { { 1, 10 } }, { { 2, 10 } }, { { 3, 10 } } } },
        { "三步", three + QList<Receipt> { { d(16), 10, {} } }, { { d(9), 10, {} }, { d(13), 10, {} }, { d(17), 10, {} } }, { d(5), 10, {} }, {},
          { { { 1, 10 } }, { { 2, 10 } }, { { 3, 10 } }, { { 4, 10 } } } },
        { "一部分", three, { { d(9), 10, {} }, { d(13), 10, {} } }, { d(5), 5, {} }, {},
          { { { 1, 5 } }, { { 1, 5 }, { 2, 5 } }, { { 2, 5 }, { 3, 5 } } } },
        { "直接移到以后的批次", three, { { d(13), 10, {} }, { d(9), 10, {} } }, { d(5), 10, {} }, {},
          { { { 1, 10 } }, { { 3, 10 } }, { { 2, 10 } } } },
        // The part moved lands on a batch its line holds already: one row.
        { "移到本行已有的批次", three, { { d(13), 15, {} } }, { d(5), 5, {} }, {}, { { { 1, 5 } }, { { 1, 5 }, { 2, 10 } } } },
        { "以后一日不够", three, { { d(9), 10, {} }, { d(11), 10, {} } }, { d(5), 10, {} }, none, { {}, { { 1, 10 } }, { { 2, 10 } } } },
        { "以后单据选取批次", three, { { d(9), 10, {} }, { d(13), 10, {}, 2 } }, { d(5), 10, {} },
          QStringLiteral("库存不足，本仓库2024-3-5的库存为10M，只剩余0M可以%1（其余已被以后日期的单据选取库存明细），请核对后再%1！"),
          { {}, { { 1, 10 } }, { { 2, 10 } } } },
    };
    for (const OutgoingKind& kind : namingKinds())
        for (const LedgerCase& c : cases)
            runLedger(kind, c);
}

// The stock test on. Depot A, M001 received by sizes: R1 of 03-01 and R2 of
// 03-10, 38:10 39:10 each (R3 of 03-12 in the chain). A bill of each
// outgoing window of 03-08 by sizes takes R1: a later bill's charge on R1
// without sizes moves on by quantity, what R1's quantity held back of its
// sizes (38:10 after 15 taken without sizes); one by sizes moves on by its
// sizes; a bill without sizes moves a charge by sizes on by its sizes; a
// charge without sizes landing on a batch a later bill holds by sizes moves
// that one on by its sizes. A charge of the same day gives way too, to a
// batch its day reaches: 5 of it by quantity alone go to R2 of 03-02, and R1
// gives its 38.
TEST_F(LedgerByDay, ALineBySizesMovesLaterChargesByQuantityAsWellAsBySize)
{
    const auto d = [](int day) { return QDate(2024, 3, day); };
    const Sizes pair { { QStringLiteral("S38"), 10 }, { QStringLiteral("S39"), 10 } };
    const QList<Receipt> two { { d(1), 20, pair }, { d(10), 20, pair } };
    const LedgerCase cases[] = {
        { "以后不按尺码", two, { { d(12), 15, {} } }, { d(8), 10, { { QStringLiteral("S38"), 10 } } }, {},
          { { { 1, 10 } }, { { 1, 10 }, { 2, 5 } } } },
        { "以后不按尺码，两个尺码", two, { { d(12), 15, {} } }, { d(8), 15, { { QStringLiteral("S38"), 10 }, { QStringLiteral("S39"), 5 } } }, {},
          { { { 1, 15 } }, { { 1, 5 }, { 2, 10 } } } },
        { "以后按尺码", two, { { d(12), 10, { { QStringLiteral("S38"), 10 } } } }, { d(8), 10, { { QStringLiteral("S38"), 10 } } }, {},
          { { { 1, 10 } }, { { 2, 10 } } } },
        { "本单不按尺码", two, { { d(12), 20, pair } }, { d(8), 10, {} }, {}, { { { 1, 10 } }, { { 1, 10 }, { 2, 10 } } } },
        { "按数量和按尺码一起移", { { d(1), 20, pair }, { d(8), 20, pair }, { d(12), 20, pair } }, { { d(9), 20, {} }, { d(13), 20, pair } },
          { d(5), 10, { { QStringLiteral("S38"), 10 } } }, {}, { { { 1, 10 } }, { { 1, 10 }, { 2, 10 } }, { { 2, 10 }, { 3, 10 } } } },
        { "当天的单据换批次", { { d(1), 20, pair }, { d(2), 100, {} } }, { { d(8), 15, {} } }, { d(8), 10, { { QStringLiteral("S38"), 10 } } },
          {}, { { { 1, 10 } }, { { 1, 10 }, { 2, 5 } } } },
    };
    // The four windows whose sizes leave the depot: an outside issue's sizes
    // are those of what comes back (LineSizesTest).
    for (const OutgoingKind& kind : outgoingKinds())
        for (const LedgerCase& c : cases)
            runLedger(kind, c);
}

// The stock test off, as a new site has it. A bill dated back that the
// batches of its day hold once later spread charges move on is saved as
// with the test on: those charges move, so no batch is charged beyond what
// it holds, no bill is on a batch dated after it, and 物料库存查询 of each
// day shows what the batches hold. Depot A, M001: R1 of 03-01, R2 of 03-08
// and R3 of 03-12, 10 each.
//   两步: L1 of 03-09 took R1, L2 of 03-13 R2; a typed bill of 03-05 for
//     10 takes R1, L1 moving on to R2 and L2 on to R3.
//   一部分: the same for 5: each gives 5.
//   选取的批次: L1 of 03-09 took R1; a line of 03-05 naming R1 for 10
//     (选取库存明细, or its 数量 raised to 10) gets it, L1 moving on to R2.
//   按尺码: R1 of 03-01 20 (38:10 39:10), R2 of 03-10 20 (38:10 39:10); U of
//     03-12 took R1 15 by quantity; a bill of 03-08 for 38:10 takes R1's 38,
//     U moving 5 on to R2 (the four windows whose sizes leave the depot).
TEST_F(LedgerByDay, WithTheStockTestOffABillDatedBackMakesRoomAsWithItOn)
{
    const auto d = [](int day) { return QDate(2024, 3, day); };
    const QList<Receipt> three { { d(1), 10, {} }, { d(8), 10, {} }, { d(12), 10, {} } };
    const LedgerCase cases[] = {
        { "两步", three, { { d(9), 10, {} }, { d(13), 10, {} } }, { d(5), 10, {} }, {}, { { { 1, 10 } }, { { 2, 10 } }, { { 3, 10 } } } },
        { "一部分", three, { { d(9), 10, {} }, { d(13), 10, {} } }, { d(5), 5, {} }, {},
          { { { 1, 5 } }, { { 1, 5 }, { 2, 5 } }, { { 2, 5 }, { 3, 5 } } } },
        { "选取的批次", three, { { d(9), 10, {} } }, { d(5), 10, {}, 1 }, {}, { { { 1, 10 } }, { { 2, 10 } } } },
    };
    for (const OutgoingKind& kind : namingKinds())
        for (const LedgerCase& c : cases)
            runLedger(kind, c, false);
    const Sizes pair { { QStringLiteral("S38"), 10 }, { QStringLiteral("S39"), 10 } };
    const LedgerCase bySizes { "按尺码", { { d(1), 20, pair }, { d(10), 20, pair } }, { { d(12), 15, {} } },
                               { d(8), 10, { { QStringLiteral("S38"), 10 } } }, {}, { { { 1, 10 } }, { { 1, 10 }, { 2, 5 } } } };
    for (const OutgoingKind& kind : outgoingKinds())
        runLedger(kind, bySizes, false);
}

// The stock test on. Depot A, M001: R1 of 03-01, R2 of 03-08 and R3 of
// 03-12, 10 each; X of 03-13 (each outgoing window, saved at workstation B)
// took 15, R1 10 and R2 5. A bill of 03-05 for 5 takes R1: 5 of X move on
// to R2, where X already has 5, so X holds one row of 10 there. A bill of
// 03-08 for 10 takes R1 and R2, X moving on to R3 as far as it must and
// keeping all of its 15; so when the bill of 03-05 came first. Whatever the
// arrangement, each line has one row per batch and its rows add up to it.
TEST_F(LedgerByDay, ALaterChargeMovedOntoABatchItsLineHoldsAddsToThatRowAndTheLineStaysWhole)
{
    const auto d = [](int day) { return QDate(2024, 3, day); };
    const QList<Receipt> three { { d(1), 10, {} }, { d(8), 10, {} }, { d(12), 10, {} } };
    const LedgerCase cases[] = {
        { "移到已有的批次", three, { { d(13), 15, {} } }, { d(5), 5, {} }, {}, {} },
        { "移到下一个批次", three, { { d(13), 15, {} } }, { d(8), 10, {} }, {}, {} },
        { "先后两张", three, { { d(13), 15, {} }, { d(5), 5, {} } }, { d(8), 10, {} }, {}, {} },
    };
    for (const OutgoingKind& kind : namingKinds())
        for (const LedgerCase& c : cases)
            runLedger(kind, c);
}

// The stock test on. Depot A, M001 received by sizes; bills of each window
// whose sizes leave the depot, saved at workstation B, then one dated back
// by quantity or by sizes that the batches of its day hold only arranged
// otherwise: it saves, and the ledger holds by day.
// (a) R1 of 03-01 20 (38:10 39:10), R2 of 03-08 10 (38:10); L of 03-08 took
// R1's 39:10, U of 03-20 R1's other 10 by quantity. A bill of 03-05 for 10
// by quantity can only take R1: U moves on to R2.
// (b) R1 of 03-01 10 (38:5 39:5), R2 of 03-02 10 (38:10), R3 of 03-15 20
// (38:10 39:10); U of 03-20 took 14 by quantity, R1 10 and R2 4. A bill of
// 03-05 for 38:5 39:1 needs R1's 39: U gives up R1's quantity.
// (c) R1 of 03-01 10 (39:10), R2 of 03-02 20 (38:19 39:1); U of 03-03 took
// R1 by quantity. A bill of 03-04 for 39:5 needs R1's 39: U, though dated
// before it, takes R2's quantity instead.
TEST_F(LedgerByDay, ABillTheBatchesOfItsDayHoldOnlyArrangedOtherwiseSaves)
{
    const auto d = [](int day) { return QDate(2024, 3, day); };
    const auto sizes = [](double s38, double s39) {
        Sizes out;
        if (s38)
            out.insert(QStringLiteral("S38"), s38);
        if (s39)
            out.insert(QStringLiteral("S39"), s39);
        return out;
    };
    const LedgerCase cases[] = {
        { "(a)", { { d(1), 20, sizes(10, 10) }, { d(8), 10, sizes(10, 0) } }, { { d(8), 10, sizes(0, 10) }, { d(20), 10, {} } },
          { d(5), 10, {} }, {}, { { { 1, 10 } }, { { 1, 10 } }, { { 2, 10 } } } },
        { "(b)", { { d(1), 10, sizes(5, 5) }, { d(2), 10, sizes(10, 0) }, { d(15), 20, sizes(10, 10) } }, { { d(20), 14, {} } },
          { d(5), 6, sizes(5, 1) }, {}, {} },
        { "(c)", { { d(1), 10, sizes(0, 10) }, { d(2), 20, sizes(19, 1) } }, { { d(3), 10, {} } }, { d(4), 5, sizes(0, 5) }, {}, {} },
    };
    // The four windows whose sizes leave the depot.
    for (const OutgoingKind& kind : outgoingKinds())
        for (const LedgerCase& c : cases)
            runLedger(kind, c);
}

// The stock test on. Depot A, M001: R1 of 03-01 and R2 of 03-05, 10 each.
// Bills saved at workstation B: L of 03-10 for 15, spread on R1 10 and R2 5
// (or L1 of 03-03 for 8 on R1, which no later batch reaches, and L2 of 03-10
// for 7, on R1 2 and R2 5). A bill of 03-10 whose line names R1 gets what
// the best arrangement leaves it there: L's charge on R1 moves on to R2 as
// far as R2 holds it, L1's cannot. So R1 gives it 5 (2): asking 5 (2) it
// saves, the spread charges moved; asking 6 it is refused in the words of
// what the best arrangement gives, though the depot holds 5 that day; so
// is a line of 38:3 39:3 naming R1 when R1 holds 38:5 39:5.
TEST_F(LedgerByDay, ALineNamingABatchSpreadChargesHoldGetsWhatTheBestArrangementLeavesIt)
{
    const auto d = [](int day) { return QDate(2024, 3, day); };
    const QList<Receipt> receipts { { d(1), 10, {} }, { d(5), 10, {} } };
    const LedgerCase cases[] = {
        { "以后分摊让出批次", receipts, { { d(10), 15, {} } }, { d(10), 5, {}, 1 }, {}, { { { 1, 5 } }, { { 1, 5 }, { 2, 10 } } } },
        { "最好的安排只够5", receipts, { { d(10), 15, {} } }, { d(10), 6, {}, 1 }, QStringLiteral("库存不足，只剩余5M，请核对后再%1！"),
          { {}, { { 1, 10 }, { 2, 5 } } } },
        { "两张以后单据", receipts, { { d(3), 8, {} }, { d(10), 7, {} } }, { d(10), 2, {}, 1 }, {},
          { { { 1, 2 } }, { { 1, 8 } }, { { 2, 7 } } } },
        { "两张以后单据只够2", receipts, { { d(3), 8, {} }, { d(10), 7, {} } }, { d(10), 6, {}, 1 },
          QStringLiteral("库存不足，只剩余2M，请核对后再%1！"), { {}, { { 1, 8 } }, { { 1, 2 }, { 2, 5 } } } },
        { "按尺码选取只够5", { { d(1), 10, { { QStringLiteral("S38"), 5 }, { QStringLiteral("S39"), 5 } } }, { d(5), 10, {} } },
          { { d(10), 15, {} } }, { d(10), 6, { { QStringLiteral("S38"), 3 }, { QStringLiteral("S39"), 3 } }, 1 },
          QStringLiteral("库存不足，只剩余5M，请核对后再%1！"), { {}, { { 1, 10 }, { 2, 5 } } } },
    };
    for (const OutgoingKind& kind : namingKinds())
        for (const LedgerCase& c : cases)
            runLedger(kind, c);
}

// The stock test on. Depot A, M001: R1 of 03-01, R2 of 03-05 and R3 of
// 03-10, 10 each (depot B: RB of 03-01, 10). Bills of each outgoing window
// saved at another workstation: L1 of 03-05 took R1, L2 of 03-10 took R2. A
// slip of 03-02 for 5 takes R1, moving 5 of L1 on to R2 and so 5 of L2 on to
// R3. At the same moment a second workstation deletes L2, or moves it to
// depot B (its line deleted, the depot changed, the line typed again):
//   - the slip's save is under way (its move written, not committed): the
//     delete or edit of L2 waits for it, then takes every charge of L2, the
//     one moved on to R3 too;
//   - the delete or edit of L2 is under way: the slip's save waits for it,
//     then moves on what is left (L1's 5, to R2).
// Both go through without a word, no charge is left without its line, and
// each batch holds what 物料库存查询 shows.
TEST_F(LedgerByDay, ALaterBillDeletedOrMovedWhileABillDatedBackMovesItsChargesLeavesNoChargeBehind)
{
    const auto d = [](int day) { return QDate(2024, 3, day); };
    enum class Other { Delete, MoveToB };
    const struct Case {
        const char* name;
        Other other;
        bool slipFirst;   // else L2's step is under way first
    } cases[] = {
        { "补单在先，删除以后单据", Other::Delete, true },
        { "删除以后单据在先，补单", Other::Delete, false },
        { "补单在先，以后单据改仓库", Other::MoveToB, true },
        { "以后单据改仓库在先，补单", Other::MoveToB, false },
    };
    l.dm().sys.isCheckGStockQty = true;
    for (const OutgoingKind& kind : namingKinds()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + " " + c.name);
            clearBillsAndReceipts();
            const qint64 r1 = batchOf(*receiptOn(d(1), 10)), r2 = batchOf(*receiptOn(d(5), 10)), r3 = batchOf(*receiptOn(d(10), 10));
            const qint64 rb = materials::batchId(materials::BatchSource::GoodsIn,
                                                 l.receipt(QStringLiteral("RB"), 1, QStringLiteral("B"), d(1), { { 1, 10, {}, 2.0 } }).first());
            const QString l1 = listOf(kind, takeElsewhere(kind, d(5), 10));
            const QString l2 = listOf(kind, takeElsewhere(kind, d(10), 10));
            ASSERT_EQ(charges(l2), (QMap<qint64, double> { { r2, 10 } }));

            // The slip of 03-02, typed on a workstation.
            std::unique_ptr<materials::TfrmOutgoingBill> slip;
            const auto typeSlip = [&](core::TDM& dm) {
                slip = newBillOn(kind, dm);
                slip->AdoMaster.setValue(QStringLiteral("Create_Date"), at(d(2)));
                addOutLine(*slip, 1, 5);
            };
            // L2 opened on a workstation and, when moved, edited: its step is
            // then the delete or the save.
            std::unique_ptr<materials::TfrmOutgoingBill> later;
            const auto openLater = [&](testsupport::Workstation& w) {
                w.prompter.answerYes = true;
                later = kind.open(w.dm);
                if (!later->AdoMaster.locate(QStringLiteral("ListNO"), l2))
                    throw std::runtime_error("L2 is not listed");
                if (c.other == Other::Delete)
                    return;
                later->bbEditClick();
                later->AdoItem.first();
                later->bbDelClick();
                for (const char* field : { "DepotNO", "FromDepotNO" })
                    if (later->AdoMaster.hasField(QLatin1String(field)))
                        later->AdoMaster.setValue(QLatin1String(field), QStringLiteral("B"));
                if (later->AdoMaster.hasField(QStringLiteral("ToDepotNO")))
                    later->AdoMaster.setValue(QStringLiteral("ToDepotNO"), QStringLiteral("A"));
                addOutLine(*later, 1, 10);
            };
            const auto laterStep = [&] {
                if (c.other == Other::Delete)
                    later->bbAlldelClick();
                else
                    later->bbSaveClick();
            };
            QStringList slipTold, laterTold;
            bool slipSaved = false, laterDone = false;
            QStringList errors;
            if (c.slipFirst) {
                errors = testsupport::RunWhileHeld(
                    l.mdb,
                    [&](testsupport::Workstation& w, const testsupport::HeldStep& hold) {
                        typeSlip(w.dm);
                        hold([&] { slip->bbSaveClick(); });
                        slipSaved = !slip->editing();
                        slipTold = w.prompter.texts;
                        slip.reset();
                    },
                    [&](testsupport::Workstation& w) {
                        openLater(w);
                        laterStep();
                        laterDone = !later->editing();
                        laterTold = w.prompter.texts;
                        later.reset();
                    });
            } else {
                errors = testsupport::RunWhileHeld(
                    l.mdb,
                    [&](testsupport::Workstation& w, const testsupport::HeldStep& hold) {
                        openLater(w);
                        hold(laterStep);
                        laterDone = !later->editing();
                        laterTold = w.prompter.texts;
                        later.reset();
                    },
                    [&](testsupport::Workstation& w) {
                        typeSlip(w.dm);
                        slip->bbSaveClick();
                        slipSaved = !slip->editing();
                        slipTold = w.prompter.texts;
                        slip.reset();
                    });
            }
            ASSERT_EQ(errors, QStringList({ QString(), QString() })) << errors.join(QStringLiteral(" | ")).toStdString();
            EXPECT_TRUE(slipSaved) << slipTold.join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(slipTold, QStringList());
            EXPECT_TRUE(laterDone) << laterTold.join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(laterTold.size(), c.other == Other::Delete ? 1 : 0) << laterTold.join(QLatin1Char('|')).toStdString();

            const QString slipList = conn().scalar(QStringLiteral("SELECT ListNO FROM GoodsOutAll_Detail WHERE ListNO NOT IN (:a, :b)"),
                                                   { { QStringLiteral("a"), l1 }, { QStringLiteral("b"), l2 } })
                                         .toString();
            EXPECT_EQ(charges(slipList), (QMap<qint64, double> { { r1, 5 } }));
            EXPECT_EQ(charges(l1), (QMap<qint64, double> { { r1, 5 }, { r2, 5 } }));
            if (c.other == Other::Delete) {
                EXPECT_EQ(charges(l2), (QMap<qint64, double> {}));
                EXPECT_EQ(billCount(kind, l2), 0);
            } else {
                EXPECT_EQ(charges(l2), (QMap<qint64, double> { { rb, 10 } }));
            }
            Q_UNUSED(r3);
            expectLedgerByDay(true, { d(1), d(2), d(5), d(10), d(20) });
        }
    }
}
