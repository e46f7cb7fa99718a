// The sizes of an outgoing line count against the material they describe,
// in the five outgoing windows: a line's own sizes leave the depot with its
// material, charged and weighed by size; an outside issue's sizes are those
// of what comes back, so the material sent out leaves by its quantity alone.
// After each case the ledger holds by day: every line's charges add up to
// it, no batch is charged beyond what it holds or by a bill dated before it,
// nothing is below 0, and 物料库存查询 as of each day shows, by quantity and
// by size, what the batches had left that day. A refusal names what is
// short as the clerk sees it: never a negative remainder; and a batch picked
// is filled with its remainder as the picker showed it.

#include "ReturnsFixture.h"

#include "app/Install.h"
#include "materials/GoodsCheck.h"
#include "materials/GoodsOutTW.h"
#include "materials/GoodsStock.h"
#include "materials/StockPickers.h"
#include "materials/StockModel.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

using namespace returnstest;

namespace {

// The days of every document charging batches: the outgoing bills, and the
// stock-takings whose loss took its batches.
const QString kBillDays = QStringLiteral("(SELECT ListNO, Create_Date FROM GoodsOut_Master UNION ALL SELECT ListNO, Create_Date FROM GoodsMove_Master"
                                         " UNION ALL SELECT ListNO, Create_Date FROM GoodsOutTW_Master"
                                         " UNION ALL SELECT ListNO, Create_Date FROM GoodsCheck_Master)");

// One outgoing window: a new bill of it from depot A (a transfer to B) on a day.
struct Window {
    const char* name;
    std::function<std::unique_ptr<materials::TfrmOutgoingBill>(Returns&, const QDate&)> make;
    QString lineTable;
    QString verb;   // of the stock refusal
    bool outside;   // 托外出库: the sizes are those of what comes back
};

const QList<Window>& windows()
{
    static const QList<Window> all = {
        { "领料出库", [](Returns& t, const QDate& d) -> std::unique_ptr<materials::TfrmOutgoingBill> { return t.newBill<materials::TfrmGoodsOut>(d); },
          QStringLiteral("GoodsOut_Item"), QStringLiteral("出库"), false },
        { "物料销售", [](Returns& t, const QDate& d) -> std::unique_ptr<materials::TfrmOutgoingBill> { return t.newSale(d); },
          QStringLiteral("GoodsOut_Item"), QStringLiteral("销售"), false },
        { "厂商退货", [](Returns& t, const QDate& d) -> std::unique_ptr<materials::TfrmOutgoingBill> { return t.newBill<materials::TfrmGoodsReIN>(d); },
          QStringLiteral("GoodsOut_Item"), QStringLiteral("退货"), false },
        { "物料调拨",
          [](Returns& t, const QDate& d) -> std::unique_ptr<materials::TfrmOutgoingBill> {
              return t.newTransfer(QStringLiteral("A"), QStringLiteral("B"), d);
          },
          QStringLiteral("GoodsMove_Item"), QStringLiteral("调拨"), false },
        { "托外出库", [](Returns& t, const QDate& d) -> std::unique_ptr<materials::TfrmOutgoingBill> { return t.newBill<materials::TfrmGoodsOutTW>(d); },
          QStringLiteral("GoodsOutTW_Item"), QStringLiteral("出库"), true },
    };
    return all;
}

// Quantity and sizes of one material, as a window or the batches hold them.
struct Figures {
    double qty = 0, s38 = 0, s39 = 0;
    bool operator==(const Figures& o) const
    {
        return std::abs(qty - o.qty) < 1e-6 && std::abs(s38 - o.s38) < 1e-6 && std::abs(s39 - o.s39) < 1e-6;
    }
};

std::ostream& operator<<(std::ostream& os, const Figures& f)
{
    return os << f.qty << " (38:" << f.s38 << " 39:" << f.s39 << ")";
}

struct LineSizes : Returns {
    LineSizes()
    {
        for (int module : { materials::TfrmGoodsOutTW::ModuleNo, materials::TfrmGoodsCheck::ModuleNo })
            testsupport::grantModuleRights(conn(), l.dm().CurrentUserId, module, QStringLiteral("11111111111"));
        l.goods(3, QStringLiteral("M003"), QStringLiteral("成品鞋面"), 5.0);
        l.dm().sys.isCheckGStockQty = true;
    }

    void clearBillsAndReceipts()
    {
        for (const char* t : { "GoodsOut_Master", "GoodsOut_Item", "GoodsOut_Detail", "GoodsOutAll_Detail", "GoodsMove_Master",
                               "GoodsMove_Item", "GoodsOutTW_Master", "GoodsOutTW_Item", "GoodsIN_Item", "GoodsIN_Master" })
            conn().exec(QStringLiteral("DELETE FROM ") + QLatin1String(t));
    }

    void clearCounts()
    {
        for (const char* t : { "GoodsCheck_Item", "GoodsCheck_Detail", "GoodsCheck_Book", "GoodsCheck_Master" })
            conn().exec(QStringLiteral("DELETE FROM ") + QLatin1String(t));
    }

    // A bill of the window on day with sizes ticked and one line of M001:
    // qty, these sizes (of an outside issue: of M003 expected back, its
    // quantity back their total unless given), naming the batch gin when
    // not 0.
    std::unique_ptr<materials::TfrmOutgoingBill> bill(const Window& w, const QDate& day, double qty, const Sizes& sizes,
                                                      double back = -1, qint64 gin = 0)
    {
        auto f = w.make(*this, day);
        f->AdoMaster.setValue(QStringLiteral("IsUseSize"), 1);
        db::Dataset& i = f->AdoItem;
        i.append();
        i.setValue(QStringLiteral("ListNO"), listNO(*f));
        i.setValue(QStringLiteral("GoodsNO"), 1);
        if (w.outside)
            i.setValue(QStringLiteral("GoodsNO1"), 3);
        for (auto it = sizes.cbegin(); it != sizes.cend(); ++it)
            i.setValue(it.key(), it.value());
        i.setValue(QStringLiteral("Qty"), qty);
        if (w.outside && back >= 0)
            i.setValue(QStringLiteral("Qty1"), back);
        if (gin != 0)
            i.setValue(QStringLiteral("GIN_ID"), gin);
        i.post();
        return f;
    }

    // 物料库存查询 of the depot as of the end of day, unaudited bills too,
    // found and handed to read.
    void stockOn(const QString& depot, const QDate& day, const std::function<void(materials::TfrmGoodsStock&)>& read)
    {
        materials::TfrmGoodsStock w(l.dm());
        w.FormCreate();
        w.FormShow();
        framework::setFilterValue(w.filters, QStringLiteral("DepotNO"), depot);
        framework::setFilterValue(w.filters, QStringLiteral("StartDate"), day.toString(QStringLiteral("yyyy-MM-dd")));
        framework::setFilterValue(w.filters, QStringLiteral("RzCheckBox2"), QStringLiteral("1"));
        w.bbFindClick();
        read(w);
    }

    // Each material's quantity and sizes over its price rows.
    QMap<QString, Figures> shown(const QString& depot, const QDate& day)
    {
        QMap<QString, Figures> out;
        stockOn(depot, day, [&](materials::TfrmGoodsStock& w) {
            for (int r = 0; r < w.AdoItem.recordCount(); ++r) {
                Figures& f = out[w.AdoItem.valueAt(r, QStringLiteral("GoodsNO_BM")).toString()];
                f.qty += w.AdoItem.valueAt(r, QStringLiteral("StockQty")).toDouble();
                f.s38 += w.AdoItem.valueAt(r, QStringLiteral("S38")).toDouble();
                f.s39 += w.AdoItem.valueAt(r, QStringLiteral("S39")).toDouble();
            }
        });
        return out;
    }

    // 物料库存查询's money of M001 in the depot as of the end of day.
    double worth(const QString& depot, const QDate& day)
    {
        double money = 0;
        stockOn(depot, day, [&](materials::TfrmGoodsStock& w) {
            for (int r = 0; r < w.AdoItem.recordCount(); ++r)
                if (w.AdoItem.valueAt(r, QStringLiteral("GoodsNO_BM")).toString() == QLatin1String("M001"))
                    money += w.AdoItem.valueAt(r, QStringLiteral("StockMoney")).toDouble();
        });
        return money;
    }

    // A stock-taking of depot A on day loaded from the book, M001 counted
    // as qty (or by these sizes), saved and audited; the refusal shown, if any.
    std::unique_ptr<materials::TfrmGoodsCheck> countStock(const QDate& day, double qty, const Sizes& counted = {},
                                                          const QString& refusal = {})
    {
        l.dm().sys.BillDays = 30;   // the audited sheet stays in its window's list
        auto sheet = newBill<materials::TfrmGoodsCheck>(day);
        if (!counted.isEmpty())
            sheet->AdoMaster.setValue(QStringLiteral("IsUseSize"), 1);
        sheet->BitBtn1Click();
        EXPECT_EQ(sheet->AdoItem.recordCount(), 1);
        sheet->AdoItem.first();
        sheet->AdoItem.edit();
        if (counted.isEmpty())
            sheet->AdoItem.setValue(QStringLiteral("FactQty"), qty);
        for (auto it = counted.cbegin(); it != counted.cend(); ++it)
            sheet->AdoItem.setValue(it.key(), it.value());
        sheet->AdoItem.post();
        EXPECT_TRUE(saved(*sheet));
        prompter().expectMessage(QStringLiteral("真的要审核"), core::Ok);
        if (!refusal.isEmpty())
            prompter().expectMessage(refusal);
        sheet->bbCheckupClick();
        return sheet;
    }

    // The outgoing bill audited at its window: the count's period needs it.
    void audited(materials::TfrmOutgoingBill& f)
    {
        prompter().expectMessage(QStringLiteral("真的要审核"), core::Ok);
        f.bbCheckupClick();
        EXPECT_EQ(f.AdoMaster.asInt(QStringLiteral("State")), 1);
    }

    double sheetMoney(materials::TfrmGoodsCheck& sheet)
    {
        sheet.AdoItem.first();
        return sheet.AdoItem.asFloat(QStringLiteral("PLMoney"));
    }

    // What the depot's batches received by the end of day had left after
    // the charges of the bills dated by then, per material (nothing left:
    // not listed).
    QMap<QString, Figures> batchesLeft(const QString& depot, const QDate& day)
    {
        QMap<QString, Figures> out;
        const auto left = [](const char* f) {
            return QStringLiteral("COALESCE(b.%1, 0) - COALESCE((SELECT SUM(c.%1) FROM GoodsOutAll_Detail c INNER JOIN %2 m ON m.ListNO = c.ListNO"
                                  " WHERE c.GIN_ID = b.GIN_ID AND m.Create_Date < :e), 0)")
                .arg(QLatin1String(f), kBillDays);
        };
        for (const QVariantMap& r : conn().rows(QStringLiteral("SELECT g.GoodsNO_BM, %1 AS Qty, %2 AS S38, %3 AS S39 FROM V_GoodsInAll b"
                                                               " INNER JOIN Goods g ON g.GoodsNO = b.GoodsNO WHERE b.DepotNO = :d AND b.Create_Date < :e")
                                                    .arg(left("Qty"), left("S38"), left("S39")),
                                                { { QStringLiteral("d"), depot }, { QStringLiteral("e"), QDateTime(day.addDays(1), QTime(0, 0)) } })) {
            Figures& f = out[materials::ColumnValue(r, QStringLiteral("GoodsNO_BM")).toString()];
            f.qty += materials::ColumnValue(r, QStringLiteral("Qty")).toDouble();
            f.s38 += materials::ColumnValue(r, QStringLiteral("S38")).toDouble();
            f.s39 += materials::ColumnValue(r, QStringLiteral("S39")).toDouble();
        }
        for (auto it = out.begin(); it != out.end();)
            it = it.value() == Figures {} ? out.erase(it) : std::next(it);
        return out;
    }

    // The ledger read by day holds after a save, the stock test on.
    void expectLedger(const QList<QDate>& days)
    {
        for (const char* t : { "GoodsOut_Item", "GoodsMove_Item", "GoodsOutTW_Item" })
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 i WHERE i.DetailNO2 IS NOT NULL AND ABS(i.Qty - COALESCE("
                                           "(SELECT SUM(c.Qty) FROM GoodsOutAll_Detail c WHERE c.ListNO = i.ListNO AND c.DetailNO2 = i.DetailNO2), 0)) > 0.001")
                                .arg(QLatin1String(t))),
                      0)
                << t << ": a line whose charges are not it";
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM V_GoodsInAll b INNER JOIN (SELECT GIN_ID, SUM(Qty) AS Qty, SUM(S38) AS S38,"
                                       " SUM(S39) AS S39 FROM GoodsOutAll_Detail GROUP BY GIN_ID) c ON c.GIN_ID = b.GIN_ID"
                                       " WHERE COALESCE(b.Qty, 0) - COALESCE(c.Qty, 0) < -0.001 OR COALESCE(b.S38, 0) - COALESCE(c.S38, 0) < -0.001"
                                       " OR COALESCE(b.S39, 0) - COALESCE(c.S39, 0) < -0.001")),
                  0)
            << "a batch charged beyond it";
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsOutAll_Detail c INNER JOIN %1 m ON m.ListNO = c.ListNO"
                                       " INNER JOIN V_GoodsInAll b ON b.GIN_ID = c.GIN_ID WHERE %2 > %3")
                            .arg(kBillDays, conn().dialect().dateOnly(QStringLiteral("b.Create_Date")),
                                 conn().dialect().dateOnly(QStringLiteral("m.Create_Date")))),
                  0)
            << "a bill charged to a batch dated after it";
        for (const QDate& day : days) {
            SCOPED_TRACE(day.toString(Qt::ISODate).toStdString());
            EXPECT_EQ(conn()
                          .scalar(QStringLiteral("SELECT COUNT(*) FROM (SELECT DepotNO, GoodsNO FROM V_GoodsStockMX WHERE Create_Date < :d"
                                                 " GROUP BY DepotNO, GoodsNO HAVING SUM(Sign * Qty) < -0.001 OR SUM(Sign * S38) < -0.001"
                                                 " OR SUM(Sign * S39) < -0.001) s"),
                                  { { QStringLiteral("d"), QDateTime(day.addDays(1), QTime(0, 0)) } })
                          .toInt(),
                      0)
                << "a depot below 0";
            for (const QString depot : { QStringLiteral("A"), QStringLiteral("B") })
                EXPECT_EQ(shown(depot, day), batchesLeft(depot, day)) << depot.toStdString();
        }
    }

    // The charges of a bill: GIN_ID -> quantity and sizes.
    QMap<qint64, Figures> chargesOf(const QString& listNO)
    {
        QMap<qint64, Figures> out;
        for (const QVariantMap& r : conn().rows(QStringLiteral("SELECT GIN_ID, Qty, S38, S39 FROM GoodsOutAll_Detail WHERE ListNO = :l"),
                                                { { QStringLiteral("l"), listNO } })) {
            Figures& f = out[materials::ColumnValue(r, QStringLiteral("GIN_ID")).toLongLong()];
            f.qty += materials::ColumnValue(r, QStringLiteral("Qty")).toDouble();
            f.s38 += materials::ColumnValue(r, QStringLiteral("S38")).toDouble();
            f.s39 += materials::ColumnValue(r, QStringLiteral("S39")).toDouble();
        }
        return out;
    }

    // 选取库存明细... of the bill's window on M001 (every date), every row it
    // offers ticked: the rows offered, "入库单号:库存数". False when the
    // window has no batch pick.
    bool pickEveryBatch(materials::TfrmOutgoingBill& f, QStringList& offered)
    {
        const QList<framework::ToolItem> tools = f.toolItems();
        if (std::none_of(tools.cbegin(), tools.cend(), [](const framework::ToolItem& t) { return t.name == QLatin1String("bbGetMX"); }))
            return false;
        prompter().expectDialog(QStringLiteral("GetDataGInID"), [&](core::DialogForm& form) {
            auto& p = dynamic_cast<materials::TfrmGetDataGInID&>(form);
            p.setFilterText(QStringLiteral("cbDate"), QStringLiteral("0"));
            p.setFilterText(QStringLiteral("edCode"), QStringLiteral("M001"));
            p.bbFindExecute();
            for (p.AdoGetData.first(); !p.AdoGetData.eof(); p.AdoGetData.next()) {
                offered << p.AdoGetData.asString(QStringLiteral("BillNO")) + QLatin1Char(':')
                               + QString::number(p.AdoGetData.asFloat(QStringLiteral("SQty")));
                p.AdoGetData.edit();
                p.AdoGetData.setValue(QStringLiteral("IsGet"), 1);
                p.AdoGetData.post();
            }
            p.bbOKExecute();
            return true;
        });
        EXPECT_TRUE(f.runTool(QStringLiteral("bbGetMX")));
        return true;
    }

    qint64 batchOfReceipt(const QString& listNO, const QDate& day, double qty, const Sizes& sizes = {})
    {
        return materials::batchId(materials::BatchSource::GoodsIn,
                                  l.receipt(listNO, 1, QStringLiteral("A"), day, { { 1, qty, sizes, 2.0 } }).first());
    }
};

Sizes sizes(double s38, double s39)
{
    return { { QStringLiteral("S38"), s38 }, { QStringLiteral("S39"), s39 } };
}

} // namespace

// R1 of 03-01: M001 20 into A, without sizes, or 38:10 39:10. A bill of
// 03-20 takes M001 10 with its sizes ticked, 38:5 39:5 (spread, or naming R1).
// The four windows whose line's sizes leave with M001 weigh and charge them:
// without sizes in stock they are refused in the size's words; from a sized
// batch they take the sizes. An outside issue's sizes are those of M003
// expected back (加工成数量 10 as 38:5 39:5, or 12 as 38:6 39:6): M001 leaves by
// its quantity alone, charged without sizes, and 物料库存查询 shows none of
// them against M001. What is left of a sized M001 after the outside issue is
// the query's and the save's alike: 10 in all, 38:10 39:10; an issue of
// 38:10 takes it, one of 39:10 more finds no quantity left.
TEST_F(LineSizes, ALinesSizesCountAgainstTheMaterialTheyDescribe)
{
    const QDate received(2024, 3, 1), day(2024, 3, 20);
    const struct Case {
        const char* name;
        bool sizedStock;   // R1 holds 38:10 39:10
        bool named;        // the line names R1
        double back;       // an outside issue's quantity back (-1: the sizes' total)
        Sizes lineSizes;
        bool outsideOnly;
    } cases[] = {
        { "库存无尺码", false, false, -1, sizes(5, 5), false },
        { "库存无尺码 加工成12", false, false, 12, sizes(6, 6), true },
        { "库存有尺码", true, false, -1, sizes(5, 5), false },
        { "库存有尺码 选取批次", true, true, -1, sizes(5, 5), false },
        { "库存无尺码 选取批次", false, true, -1, sizes(5, 5), false },
    };
    for (const Window& w : windows()) {
        for (const Case& c : cases) {
            if (c.outsideOnly && !w.outside)
                continue;
            SCOPED_TRACE(std::string(w.name) + " " + c.name);
            clearBillsAndReceipts();
            const qint64 r1 = batchOfReceipt(QStringLiteral("R1"), received, 20, c.sizedStock ? sizes(10, 10) : Sizes {});
            auto f = bill(w, day, 10, c.lineSizes, c.back, c.named ? r1 : 0);
            const bool saves = w.outside || c.sizedStock;
            if (!saves) {
                prompter().expectMessage(QStringLiteral("38码库存不足，只剩余0M，请核对后再%1！").arg(w.verb));
                EXPECT_FALSE(saved(*f));
                EXPECT_EQ(prompter().pending(), 0);
                f->bbCancelClick();
                expectLedger({ received, day });
                continue;
            }
            ASSERT_TRUE(saved(*f));
            EXPECT_EQ(prompter().pending(), 0);
            // An outside issue's sizes stay on its line: they are what comes back.
            EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT SUM(S38) FROM %1").arg(w.lineTable)), c.lineSizes.value(QStringLiteral("S38")));
            const Figures taken = w.outside ? Figures { 10, 0, 0 } : Figures { 10, 5, 5 };
            EXPECT_EQ(chargesOf(listNO(*f)), (QMap<qint64, Figures> { { r1, taken } }));
            const Figures stock = c.sizedStock ? Figures { 20 - taken.qty, 10 - taken.s38, 10 - taken.s39 } : Figures { 10, 0, 0 };
            EXPECT_EQ(shown(QStringLiteral("A"), day).value(QStringLiteral("M001")), stock);
            expectLedger({ received, day });
            if (!w.outside || !c.sizedStock)
                continue;
            // What the outside issue left of a sized M001, 10 (38:10 39:10),
            // is what the next bill is weighed against.
            auto fits = bill(windows().front(), day, 10, sizes(10, 0));
            ASSERT_TRUE(saved(*fits));
            auto more = bill(windows().front(), day, 10, sizes(0, 10));
            prompter().expectMessage(QStringLiteral("库存不足，只剩余0M，请核对后再出库！"));
            EXPECT_FALSE(saved(*more));
            EXPECT_EQ(prompter().pending(), 0);
            more->bbCancelClick();
            EXPECT_EQ(shown(QStringLiteral("A"), day).value(QStringLiteral("M001")), (Figures { 0, 0, 10 }));
            expectLedger({ received, day });
        }
    }
}

// R1 of 03-01: M001 10 into A as 38:5 39:5. A stock-taking of 03-03 loaded
// by 生成盘点单 counts 38:3 39:7, the same 10 (audited: 物料库存查询 shows
// 39:7). A bill of 03-04 taking 39:7 in each window whose sizes leave with
// M001 is saved: R1 gives its 39:5 and the sheet's batch the 39:2 the count
// found, each charge whole by quantity and by size, no batch beyond what it
// holds; 3 left, all of 38: another 39 finds none.
TEST_F(LineSizes, WhatACountFindsOfASizeCanBeIssued)
{
    l.dm().sys.BillDays = 30;   // the audited sheet stays in its window's list
    const QDate received(2024, 3, 1), counted(2024, 3, 3), day(2024, 3, 4);
    for (const Window& w : windows()) {
        if (w.outside)
            continue;
        SCOPED_TRACE(w.name);
        clearBillsAndReceipts();
        for (const char* t : { "GoodsCheck_Master", "GoodsCheck_Item", "GoodsCheck_Detail", "GoodsCheck_Book" })
            conn().exec(QStringLiteral("DELETE FROM ") + QLatin1String(t));
        const qint64 r1 = batchOfReceipt(QStringLiteral("R1"), received, 10, sizes(5, 5));

        auto sheet = newBill<materials::TfrmGoodsCheck>(counted);
        sheet->AdoMaster.setValue(QStringLiteral("IsUseSize"), 1);
        sheet->BitBtn1Click();
        ASSERT_EQ(sheet->AdoItem.recordCount(), 1);
        sheet->AdoItem.first();
        sheet->AdoItem.edit();
        sheet->AdoItem.setValue(QStringLiteral("S38"), 3.0);
        sheet->AdoItem.setValue(QStringLiteral("S39"), 7.0);
        sheet->AdoItem.post();
        ASSERT_DOUBLE_EQ(sheet->AdoItem.asFloat(QStringLiteral("FactQty")), 10);
        ASSERT_TRUE(saved(*sheet));
        prompter().expectMessage(QStringLiteral("真的要审核"), core::Ok);
        sheet->bbCheckupClick();
        ASSERT_EQ(sheet->AdoMaster.asInt(QStringLiteral("State")), 1);
        const qint64 found = materials::batchId(materials::BatchSource::GoodsCheck, sheet->AdoItem.value(QStringLiteral("ID")).toLongLong());
        EXPECT_EQ(shown(QStringLiteral("A"), counted).value(QStringLiteral("M001")), (Figures { 10, 3, 7 }));

        auto f = bill(w, day, 7, sizes(0, 7));
        ASSERT_TRUE(saved(*f)) << prompter().messageTexts().join(u'\n').toStdString();
        EXPECT_EQ(prompter().pending(), 0);
        EXPECT_EQ(chargesOf(listNO(*f)), (QMap<qint64, Figures> { { r1, { 5, 0, 5 } }, { found, { 2, 0, 2 } } }));
        EXPECT_EQ(shown(QStringLiteral("A"), day).value(QStringLiteral("M001")), (Figures { 3, 3, 0 }));
        expectLedger({ received, counted, day });

        auto more = bill(windows().front(), day, 1, sizes(0, 1));
        prompter().expectMessage(QStringLiteral("39码库存不足，只剩余0M"));
        EXPECT_FALSE(saved(*more));
        EXPECT_EQ(prompter().pending(), 0);
        more->bbCancelClick();
    }
}

// R1 03-01 10 at 2.00, R2 03-02 10 at 2.50, R3 03-03 10 at 0.35 (a lot bought
// cheap); an issue of 03-04 takes 5 (of R1). The count of 03-05 finds 22 of
// the book's 25 (worth 38.50): the loss of 3 leaves R1 as an issue of the
// day would, worth 6.00, and 物料库存查询 drops by that: 22 worth 32.50. An
// issue of 03-06 of 20 takes R1 2, R2 10, R3 8: what is left is 2 of R3,
// worth 0.70, never below 0. Un-audited, the count gives R1 its 3 back;
// audited again it takes them again. A bill of 03-02 dated back takes R1's
// last 2 and a later issue's 2 move on to R3: the count's loss stays on R1,
// its money as booked (the earliest later issue's charge moves on to R3);
// and with nothing left, 物料库存查询 shows 0 worth 0.
TEST_F(LineSizes, ACountedLossTakesTheBatchesOfItsDayAndIsWorthWhatItTook)
{
    const QDate r1Day(2024, 3, 1), r2Day(2024, 3, 2), r3Day(2024, 3, 3), issued(2024, 3, 4), counted(2024, 3, 5), day(2024, 3, 6);
    const auto batch = [&](const QString& listNO, const QDate& d, double price) {
        return materials::batchId(materials::BatchSource::GoodsIn,
                                  l.receipt(listNO, 1, QStringLiteral("A"), d, { { 1, 10, {}, price } }).first());
    };
    const qint64 r1 = batch(QStringLiteral("R1"), r1Day, 2.0), r2 = batch(QStringLiteral("R2"), r2Day, 2.5),
                 r3 = batch(QStringLiteral("R3"), r3Day, 0.35);
    auto first = bill(windows().front(), issued, 5, {});
    ASSERT_TRUE(saved(*first));
    audited(*first);
    EXPECT_NEAR(worth(QStringLiteral("A"), issued), 38.5, 1e-9);

    auto sheet = countStock(counted, 22);
    ASSERT_EQ(sheet->AdoMaster.asInt(QStringLiteral("State")), 1) << prompter().messageTexts().join(u'\n').toStdString();
    const QString sheetNO = sheet->AdoMaster.asString(QStringLiteral("ListNO"));
    EXPECT_DOUBLE_EQ(sheet->AdoItem.asFloat(QStringLiteral("PLQty")), -3);
    EXPECT_NEAR(sheetMoney(*sheet), -6.0, 1e-9);
    EXPECT_EQ(chargesOf(sheetNO), (QMap<qint64, Figures> { { r1, { 3, 0, 0 } } }));
    EXPECT_NEAR(worth(QStringLiteral("A"), counted), 32.5, 1e-9);

    auto second = bill(windows().front(), day, 20, {});
    ASSERT_TRUE(saved(*second)) << prompter().messageTexts().join(u'\n').toStdString();
    EXPECT_EQ(chargesOf(listNO(*second)), (QMap<qint64, Figures> { { r1, { 2, 0, 0 } }, { r2, { 10, 0, 0 } }, { r3, { 8, 0, 0 } } }));
    EXPECT_EQ(shown(QStringLiteral("A"), day).value(QStringLiteral("M001")), (Figures { 2, 0, 0 }));
    EXPECT_NEAR(worth(QStringLiteral("A"), day), 0.7, 1e-9);
    expectLedger({ counted, day });

    // Un-audited, the loss gives back what it took; audited again, it takes it again.
    prompter().expectMessage(QStringLiteral("真的要反审"), core::Ok);
    sheet->bbReCheckupClick();
    ASSERT_EQ(sheet->AdoMaster.asInt(QStringLiteral("State")), 0);
    EXPECT_TRUE(chargesOf(sheetNO).isEmpty());
    EXPECT_TRUE(conn().scalar(QStringLiteral("SELECT PLAmount FROM GoodsCheck_Item")).isNull());
    EXPECT_NEAR(worth(QStringLiteral("A"), day), 3 * 2.0 + 2 * 0.35, 1e-9);
    prompter().expectMessage(QStringLiteral("真的要审核"), core::Ok);
    sheet->bbCheckupClick();
    ASSERT_EQ(sheet->AdoMaster.asInt(QStringLiteral("State")), 1) << prompter().messageTexts().join(u'\n').toStdString();
    EXPECT_EQ(chargesOf(sheetNO), (QMap<qint64, Figures> { { r1, { 3, 0, 0 } } }));
    EXPECT_NEAR(sheetMoney(*sheet), -6.0, 1e-9);

    // Dated back, a bill goes around the loss: the later issue's charge moves on.
    auto back = bill(windows().front(), r2Day, 2, {});
    ASSERT_TRUE(saved(*back)) << prompter().messageTexts().join(u'\n').toStdString();
    EXPECT_EQ(prompter().pending(), 0);
    EXPECT_EQ(chargesOf(listNO(*back)), (QMap<qint64, Figures> { { r1, { 2, 0, 0 } } }));
    EXPECT_EQ(chargesOf(listNO(*first)), (QMap<qint64, Figures> { { r1, { 3, 0, 0 } }, { r3, { 2, 0, 0 } } }));
    EXPECT_EQ(chargesOf(listNO(*second)), (QMap<qint64, Figures> { { r1, { 2, 0, 0 } }, { r2, { 10, 0, 0 } }, { r3, { 8, 0, 0 } } }));
    EXPECT_EQ(chargesOf(sheetNO), (QMap<qint64, Figures> { { r1, { 3, 0, 0 } } }));
    EXPECT_NEAR(conn().scalar(QStringLiteral("SELECT PLAmount FROM GoodsCheck_Item")).toDouble(), -6.0, 1e-9);
    EXPECT_EQ(shown(QStringLiteral("A"), day).value(QStringLiteral("M001")), Figures {});
    EXPECT_NEAR(worth(QStringLiteral("A"), day), 0, 1e-9);
    expectLedger({ r2Day, counted, day });
}

// R1 of 03-01: M001 10; an issue of 03-10 takes all 10. A count of 03-05
// finding 8 has no batch of its day to take its loss of 2 from (the later
// issue has nowhere to move on to): refused in words, nothing booked.
TEST_F(LineSizes, ACountedLossNoArrangementCarriesIsRefused)
{
    const qint64 r1 = batchOfReceipt(QStringLiteral("R1"), QDate(2024, 3, 1), 10);
    auto later = bill(windows().front(), QDate(2024, 3, 10), 10, {});
    ASSERT_TRUE(saved(*later));
    auto sheet = countStock(QDate(2024, 3, 5), 8, {}, QStringLiteral("盘亏 2，本仓库2024-3-5及以前入库的批次只剩余 0 可以扣减"));
    EXPECT_EQ(prompter().pending(), 0);
    EXPECT_EQ(sheet->AdoMaster.asInt(QStringLiteral("State")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsOutAll_Detail WHERE ListNO = '%1'").arg(sheet->AdoMaster.asString(QStringLiteral("ListNO")))), 0);
    EXPECT_EQ(chargesOf(listNO(*later)), (QMap<qint64, Figures> { { r1, { 10, 0, 0 } } }));
}

// R1 of 03-01 and R2 of 03-08: M001 10 each at 2.00 and 2.50; an issue of
// 03-10 takes R1's 10. A count of 03-05 finding 8 takes its loss of 2 off
// R1, the issue moving 2 on to R2, with the stock test on or off: the site's
// setting decides what is refused, not where a loss the day holds goes. Once
// the rest is issued, nothing is left and it is worth nothing.
TEST_F(LineSizes, ACountedLossTakesTheBatchesOfItsDayWhateverTheStockTest)
{
    for (const bool stockTest : { true, false }) {
        SCOPED_TRACE(stockTest ? "stock test on" : "stock test off");
        clearBillsAndReceipts();
        clearCounts();
        l.dm().sys.isCheckGStockQty = stockTest;
        const auto batch = [&](const QString& listNO, const QDate& d, double price) {
            return materials::batchId(materials::BatchSource::GoodsIn,
                                      l.receipt(listNO, 1, QStringLiteral("A"), d, { { 1, 10, {}, price } }).first());
        };
        const qint64 r1 = batch(QStringLiteral("R1"), QDate(2024, 3, 1), 2.0), r2 = batch(QStringLiteral("R2"), QDate(2024, 3, 8), 2.5);
        auto later = bill(windows().front(), QDate(2024, 3, 10), 10, {});
        ASSERT_TRUE(saved(*later));
        auto sheet = countStock(QDate(2024, 3, 5), 8);
        ASSERT_EQ(sheet->AdoMaster.asInt(QStringLiteral("State")), 1) << prompter().messageTexts().join(u'\n').toStdString();
        const QString sheetNO = sheet->AdoMaster.asString(QStringLiteral("ListNO"));
        EXPECT_EQ(chargesOf(sheetNO), (QMap<qint64, Figures> { { r1, { 2, 0, 0 } } }));
        EXPECT_EQ(chargesOf(listNO(*later)), (QMap<qint64, Figures> { { r1, { 8, 0, 0 } }, { r2, { 2, 0, 0 } } }));
        EXPECT_NEAR(sheetMoney(*sheet), -4.0, 1e-9);
        auto rest = bill(windows().front(), QDate(2024, 3, 11), 8, {});
        ASSERT_TRUE(saved(*rest)) << prompter().messageTexts().join(u'\n').toStdString();
        EXPECT_EQ(shown(QStringLiteral("A"), QDate(2024, 3, 11)).value(QStringLiteral("M001")), Figures {});
        EXPECT_NEAR(worth(QStringLiteral("A"), QDate(2024, 3, 11)), 0, 1e-9);
        EXPECT_EQ(prompter().pending(), 0);
    }
}

// R1 of 03-01: M001 10 as 38:5 39:5. A count of 03-03 finds 38:3 39:7: its
// gain (39:2) is a batch of its own, its loss (38:2) leaves R1 with its size.
// What the count found short is gone from R1: an issue of 38:3 takes the rest
// of 38, and a fourth is refused, never taken twice.
TEST_F(LineSizes, ACountThatSwapsSizesTakesTheSizeItFoundShortOffTheBatch)
{
    const QDate received(2024, 3, 1), counted(2024, 3, 3), day(2024, 3, 4);
    const qint64 r1 = materials::batchId(materials::BatchSource::GoodsIn,
                                         l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), received, { { 1, 10, sizes(5, 5), 2.0 } }).first());
    auto sheet = countStock(counted, 10, sizes(3, 7));
    ASSERT_EQ(sheet->AdoMaster.asInt(QStringLiteral("State")), 1) << prompter().messageTexts().join(u'\n').toStdString();
    const QString sheetNO = sheet->AdoMaster.asString(QStringLiteral("ListNO"));
    EXPECT_EQ(chargesOf(sheetNO), (QMap<qint64, Figures> { { r1, { 2, 2, 0 } } }));
    // Gained 2 at the book price 2.00, lost 2 of R1 at 2.00.
    EXPECT_NEAR(sheetMoney(*sheet), 0, 1e-9);
    EXPECT_EQ(shown(QStringLiteral("A"), counted).value(QStringLiteral("M001")), (Figures { 10, 3, 7 }));
    EXPECT_NEAR(worth(QStringLiteral("A"), counted), 20.0, 1e-9);

    auto f = bill(windows().front(), day, 3, sizes(3, 0));
    ASSERT_TRUE(saved(*f)) << prompter().messageTexts().join(u'\n').toStdString();
    EXPECT_EQ(chargesOf(listNO(*f)), (QMap<qint64, Figures> { { r1, { 3, 3, 0 } } }));
    auto more = bill(windows().front(), day, 1, sizes(1, 0));
    prompter().expectMessage(QStringLiteral("38码库存不足，只剩余0M"));
    EXPECT_FALSE(saved(*more));
    EXPECT_EQ(prompter().pending(), 0);
    more->bbCancelClick();
    expectLedger({ received, counted, day });
}

// R1 03-01 M001 10 as 38:5 39:5 at 2.00, R2 03-02 the same at 2.50; a
// 托外出库 of 03-03 sends 5 out by quantity (R1's), its sizes staying on the
// book: 15, 38:10 39:10, worth 35.00. A count of 03-05 by sizes finding
// 38:7 39:7 (14) is 6 short by its sizes but 1 by quantity: no charge takes
// both, so its audit is refused in words and nothing is booked. Counted by
// quantity instead (its sizes cleared), the loss of 1 takes R1 at 2.00 as
// any loss does; the 14 left issued on 03-06, M001 shows 0 worth 0.
TEST_F(LineSizes, ACountShortInItsSizesBeyondItsLossIsRefusedAndTakenByQuantity)
{
    const QDate counted(2024, 3, 5), day(2024, 3, 6);
    const qint64 r1 = materials::batchId(materials::BatchSource::GoodsIn,
                                         l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), QDate(2024, 3, 1), { { 1, 10, sizes(5, 5), 2.0 } }).first());
    l.receipt(QStringLiteral("R2"), 1, QStringLiteral("A"), QDate(2024, 3, 2), { { 1, 10, sizes(5, 5), 2.5 } });
    auto out = bill(windows().back(), QDate(2024, 3, 3), 5, {}, 5);
    ASSERT_TRUE(saved(*out)) << prompter().messageTexts().join(u'\n').toStdString();
    audited(*out);
    EXPECT_EQ(shown(QStringLiteral("A"), counted).value(QStringLiteral("M001")), (Figures { 15, 10, 10 }));
    EXPECT_NEAR(worth(QStringLiteral("A"), counted), 35.0, 1e-9);

    auto sheet = countStock(counted, 14, sizes(7, 7), QStringLiteral("按尺码盘点短少 6，多于盘亏数量 1"));
    EXPECT_EQ(prompter().pending(), 0);
    ASSERT_EQ(sheet->AdoMaster.asInt(QStringLiteral("State")), 0);
    const QString sheetNO = sheet->AdoMaster.asString(QStringLiteral("ListNO"));
    EXPECT_TRUE(chargesOf(sheetNO).isEmpty());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsCheck_Detail")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsCheck_Item WHERE PLAmount IS NOT NULL")), 0);
    EXPECT_EQ(shown(QStringLiteral("A"), counted).value(QStringLiteral("M001")), (Figures { 15, 10, 10 }));

    sheet->bbEditClick();
    sheet->AdoItem.first();
    sheet->AdoItem.edit();
    sheet->AdoItem.setValue(QStringLiteral("S38"), QVariant());
    sheet->AdoItem.setValue(QStringLiteral("S39"), QVariant());
    sheet->AdoItem.setValue(QStringLiteral("FactQty"), 14.0);
    sheet->AdoItem.post();
    ASSERT_TRUE(saved(*sheet)) << prompter().messageTexts().join(u'\n').toStdString();
    prompter().expectMessage(QStringLiteral("真的要审核"), core::Ok);
    sheet->bbCheckupClick();
    ASSERT_EQ(sheet->AdoMaster.asInt(QStringLiteral("State")), 1) << prompter().messageTexts().join(u'\n').toStdString();
    EXPECT_EQ(chargesOf(sheetNO), (QMap<qint64, Figures> { { r1, { 1, 0, 0 } } }));
    EXPECT_NEAR(sheetMoney(*sheet), -2.0, 1e-9);
    EXPECT_NEAR(worth(QStringLiteral("A"), counted), 33.0, 1e-9);

    auto rest = bill(windows().front(), day, 14, {});
    ASSERT_TRUE(saved(*rest)) << prompter().messageTexts().join(u'\n').toStdString();
    EXPECT_EQ(prompter().pending(), 0);
    // The sizes the outside issue left stay on the book; the quantity and
    // its worth are gone.
    EXPECT_DOUBLE_EQ(shown(QStringLiteral("A"), day).value(QStringLiteral("M001")).qty, 0);
    EXPECT_NEAR(worth(QStringLiteral("A"), day), 0, 1e-9);
    expectLedger({ counted, day });
}

// R1 03-01 5, R2 03-03 10; an issue of 03-11 takes 5 (R1), a count of 03-12
// finds 6 (its loss of 4 takes R2). 选取库存明细 for a bill of 03-05 lists both
// batches, each with what it can give (R1 5, R2 6: the loss stays on R2),
// and what the two give together is the least stock from 03-05 on, 6. With
// the stock test off as on: the save makes room on R1 all the same.
TEST_F(LineSizes, TheBatchPickListsEveryBatchTheDayCanTake)
{
    l.dm().sys.isGetGInID = true;
    const struct Setting {
        const char* name;
        bool stockTest;
    } settings[] = { { "检查库存", true }, { "不检查库存", false } };
    for (const Setting& setting : settings) {
        SCOPED_TRACE(setting.name);
        clearBillsAndReceipts();
        clearCounts();
        l.dm().sys.isCheckGStockQty = setting.stockTest;
        const qint64 r1 = batchOfReceipt(QStringLiteral("R1"), QDate(2024, 3, 1), 5);
        const qint64 r2 = batchOfReceipt(QStringLiteral("R2"), QDate(2024, 3, 3), 10);
        auto later = bill(windows().front(), QDate(2024, 3, 11), 5, {});
        ASSERT_TRUE(saved(*later));
        audited(*later);
        auto sheet = countStock(QDate(2024, 3, 12), 6);
        ASSERT_EQ(sheet->AdoMaster.asInt(QStringLiteral("State")), 1) << prompter().messageTexts().join(u'\n').toStdString();
        EXPECT_EQ(chargesOf(sheet->AdoMaster.asString(QStringLiteral("ListNO"))), (QMap<qint64, Figures> { { r2, { 4, 0, 0 } } }));

        auto f = windows().front().make(*this, QDate(2024, 3, 5));
        QStringList offered;
        ASSERT_TRUE(pickEveryBatch(*f, offered));
        EXPECT_EQ(offered, (QStringList { "RKR1:5", "RKR2:6" }));
        double taken = 0;
        for (int r = 0; r < f->AdoItem.recordCount(); ++r)
            taken += f->AdoItem.valueAt(r, QStringLiteral("Qty")).toDouble();
        EXPECT_DOUBLE_EQ(taken, 6);
        f->bbCancelClick();

        // R1 by itself may be taken whole: the later issue moves on to R2.
        auto named = bill(windows().front(), QDate(2024, 3, 5), 5, {}, -1, r1);
        ASSERT_TRUE(saved(*named)) << prompter().messageTexts().join(u'\n').toStdString();
        EXPECT_EQ(chargesOf(listNO(*later)), (QMap<qint64, Figures> { { r2, { 5, 0, 0 } } }));
        EXPECT_EQ(chargesOf(listNO(*named)), (QMap<qint64, Figures> { { r1, { 5, 0, 0 } } }));
        expectLedger({ QDate(2024, 3, 5), QDate(2024, 3, 12) });
    }
}

// A bill of 03-05 needs what an audited count of 03-12 lost off the batches
// its day takes: it is refused in words that say what 03-05 holds, what is
// left to take, and that the count (by its number) holds the rest, in every
// outgoing window.
//   整体: R1 03-01 10; the count finds 5 (its loss of 5 takes R1): every
//     day from 03-05 on holds 5.
//   本日批次: R2 of 03-08 10 besides; the count finds 15 (the loss takes R1
//     first): later days hold 10, but the batches of 03-05 only R1's 5.
//   尺码: R1 38:5 39:5; the count finds 38:2 39:5; the bill takes 38:5 (an
//     outside issue's sizes are those of what comes back: it takes 5).
TEST_F(LineSizes, ARefusalSaysALaterCountsLossHoldsTheRest)
{
    const QDate received(2024, 3, 1), day(2024, 3, 5), counted(2024, 3, 12);
    const struct Case {
        const char* name;
        Sizes batch;
        double second;   // R2 of 03-08 (0: none)
        double count;
        Sizes countSizes;
        Sizes take;
        const char* words;   // %1 the verb, %2 the count's number
    } cases[] = {
        { "整体", {}, 0, 5, {}, {}, "库存不足，本仓库2024-3-5的库存为10M，只剩余5M可以%1（其余已被以后日期的盘点单%2盘亏），请核对后再%1！" },
        { "本日批次", {}, 10, 15, {}, {}, "库存不足，本仓库2024-3-5的库存为10M，只剩余5M可以%1（其余已被以后日期的盘点单%2盘亏），请核对后再%1！" },
        { "尺码", sizes(5, 5), 0, 0, sizes(2, 5), sizes(5, 0),
          "38码库存不足，本仓库2024-3-5的38码库存为5M，只剩余2M可以%1（其余已被以后日期的盘点单%2盘亏），请核对后再%1！" },
    };
    for (const Window& w : windows())
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(w.name) + " " + c.name);
            clearBillsAndReceipts();
            clearCounts();
            batchOfReceipt(QStringLiteral("R1"), received, 10, c.batch);
            if (c.second > 0)
                batchOfReceipt(QStringLiteral("R2"), QDate(2024, 3, 8), c.second);
            auto sheet = countStock(counted, c.count, c.countSizes);
            ASSERT_EQ(sheet->AdoMaster.asInt(QStringLiteral("State")), 1) << prompter().messageTexts().join(u'\n').toStdString();
            const QString number = sheet->AdoMaster.asString(QStringLiteral("BillNO"));
            const double qty = c.take.isEmpty() ? 10 : 5;
            auto f = bill(w, day, qty, c.take, qty);
            if (!c.take.isEmpty() && w.outside) {
                // 5 of M001 leave by their quantity: 03-05's R1 has 7 left for them.
                EXPECT_TRUE(saved(*f)) << prompter().messageTexts().join(u'\n').toStdString();
                EXPECT_EQ(prompter().pending(), 0);
                continue;
            }
            const QString words = QString::fromUtf8(c.words).arg(w.verb, number);
            prompter().expectMessage(words);
            EXPECT_FALSE(saved(*f));
            EXPECT_EQ(prompter().pending(), 0);
            EXPECT_EQ(prompter().messageTexts().value(prompter().messageTexts().size() - 1), words);
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ListNO = '%2'").arg(w.lineTable, listNO(*f))), 0);
            f->bbCancelClick();
        }
}

// R1 of 03-10: M001 6 into A. An issue of 03-05 saved without the stock test
// found no batch of its day and waits, taking 10: the depot stands at -4.
// With the stock test on, a bill of 03-20 taking 1 is refused in words that
// say the stock is short and by how much, never "只剩余-4".
TEST_F(LineSizes, ARefusalNamesAStockBelowZeroAsShortNotAsANegativeRemainder)
{
    for (const Window& w : windows()) {
        SCOPED_TRACE(w.name);
        clearBillsAndReceipts();
        batchOfReceipt(QStringLiteral("R1"), QDate(2024, 3, 10), 6);
        l.dm().sys.isCheckGStockQty = false;
        auto waiting = bill(windows().front(), QDate(2024, 3, 5), 10, {});
        ASSERT_TRUE(saved(*waiting));
        ASSERT_DOUBLE_EQ(stock(QStringLiteral("A")), -4);
        l.dm().sys.isCheckGStockQty = true;
        auto f = bill(w, QDate(2024, 3, 20), 1, {}, 1);
        prompter().expectMessage(QStringLiteral("库存不足，已无剩余（已短缺4M），请核对后再%1！").arg(w.verb));
        EXPECT_FALSE(saved(*f));
        EXPECT_EQ(prompter().pending(), 0);
        for (const QString& text : prompter().messageTexts())
            EXPECT_FALSE(text.contains(QStringLiteral("-4"))) << text.toStdString();
        f->bbCancelClick();
    }
}

// R1 of 03-01: M001 125 into A; issues took 70 of it in 400 charges of 0.1
// and 0.25 (one per line and batch), whose sum is not 70 to the last digit. The batch pick offers R1
// with 55 left, and fills the line with 55 as the clerk sees it, which the
// save then weighs against what R1 has left: it fits.
TEST_F(LineSizes, ABatchPickFillsTheRemainderAsQuantitiesAreKept)
{
    l.dm().sys.isGetGInID = true;
    for (const Window& w : windows()) {
        SCOPED_TRACE(w.name);
        clearBillsAndReceipts();
        const qint64 r1 = batchOfReceipt(QStringLiteral("R1"), QDate(2024, 3, 1), 125);
        auto issue = bill(windows().front(), QDate(2024, 3, 2), 70, {});
        ASSERT_TRUE(saved(*issue));
        const int detailNO2 = scalar(QStringLiteral("SELECT DetailNO2 FROM GoodsOut_Item WHERE ListNO = '%1'").arg(listNO(*issue)));
        {
            db::Transaction t(conn());
            conn().exec(QStringLiteral("DELETE FROM GoodsOutAll_Detail"));
            for (int n = 0; n < 400; ++n)
                conn().exec(QStringLiteral("INSERT INTO GoodsOutAll_Detail (ListNO, DetailNO2, GIN_ID, Qty) VALUES (:l, :n, :g, :q)"),
                            { { QStringLiteral("l"), listNO(*issue) }, { QStringLiteral("n"), detailNO2 + n }, { QStringLiteral("g"), r1 },
                              { QStringLiteral("q"), n % 2 == 0 ? 0.1 : 0.25 } });
            t.commit();
        }
        auto f = w.make(*this, QDate(2024, 3, 20));
        QStringList offered;
        if (!pickEveryBatch(*f, offered)) {
            f->bbCancelClick();
            continue;   // a window without the batch pick
        }
        EXPECT_EQ(offered.size(), 1);
        ASSERT_EQ(f->AdoItem.recordCount(), 1);
        EXPECT_EQ(f->AdoItem.asFloat(QStringLiteral("Qty")), 55.0);
        EXPECT_EQ(f->AdoItem.value(QStringLiteral("GIN_ID")).toLongLong(), r1);
        if (w.outside) {
            f->AdoItem.edit();
            f->AdoItem.setValue(QStringLiteral("GoodsNO1"), 3);
            f->AdoItem.setValue(QStringLiteral("Qty1"), 55.0);
            f->AdoItem.post();
        }
        ASSERT_TRUE(saved(*f));
        EXPECT_EQ(prompter().pending(), 0);
        EXPECT_EQ(scalar(QStringLiteral("SELECT Qty FROM %1 WHERE ListNO = '%2'").arg(w.lineTable, listNO(*f))), 55.0);
        EXPECT_NEAR(l.remainder(r1), 0, 1e-9);
    }
}

// R1 of 03-01: M001 5 into A, R2 of 03-10 10. Then either a stock-taking of
// 03-12 counts 10 (5 lost), or an issue of 03-11 takes 5, spread (on R1).
// 选取库存明细 offers what the bill's own day can take: for a bill of 03-05
// R1 with its 5 (R2 comes after it; the later issue's charge moves on to
// R2), and the bill naming R1 5 is saved; for a bill of 03-20 R2 with 10.
TEST_F(LineSizes, TheBatchPickOffersWhatTheBillsDayCanTake)
{
    l.dm().sys.isGetGInID = true;
    const QDate early(2024, 3, 5), late(2024, 3, 20);
    const struct Case {
        const char* what;
        bool counted;   // else the later issue
    } cases[] = { { "盘点盘亏", true }, { "以后的出库", false } };
    for (const Window& w : windows())
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(w.name) + " " + c.what);
            clearBillsAndReceipts();
            conn().exec(QStringLiteral("DELETE FROM GoodsCheck_Item"));
            conn().exec(QStringLiteral("DELETE FROM GoodsCheck_Detail"));
            conn().exec(QStringLiteral("DELETE FROM GoodsCheck_Master"));
            const qint64 r1 = batchOfReceipt(QStringLiteral("R1"), QDate(2024, 3, 1), 5);
            const qint64 r2 = batchOfReceipt(QStringLiteral("R2"), QDate(2024, 3, 10), 10);
            std::unique_ptr<materials::TfrmOutgoingBill> later;
            if (c.counted) {
                l.stockTaking(QStringLiteral("PD1"), QStringLiteral("A"), QDate(2024, 3, 12), { { 1, 10, {}, 15, {}, 2.0, 30.0 } });
            } else {
                later = bill(windows().front(), QDate(2024, 3, 11), 5, {});
                ASSERT_TRUE(saved(*later));
                ASSERT_EQ(chargesOf(listNO(*later)), (QMap<qint64, Figures> { { r1, { 5, 0, 0 } } }));
            }
            for (const QDate& day : { late, early }) {
                auto f = w.make(*this, day);
                QStringList offered;
                if (!pickEveryBatch(*f, offered)) {
                    f->bbCancelClick();
                    break;   // a window without the batch pick
                }
                // The count stored before lost 5 on no batch: for 03-20 each
                // batch may give what it holds, 10 in all.
                if (day == late && c.counted) {
                    EXPECT_EQ(offered, (QStringList { "RKR1:5", "RKR2:10" }));
                    ASSERT_EQ(f->AdoItem.recordCount(), 2);
                    EXPECT_DOUBLE_EQ(f->AdoItem.valueAt(0, QStringLiteral("Qty")).toDouble() + f->AdoItem.valueAt(1, QStringLiteral("Qty")).toDouble(), 10);
                    f->bbCancelClick();
                    continue;
                }
                EXPECT_EQ(offered, day == early ? QStringList { "RKR1:5" } : QStringList { "RKR2:10" }) << day.toString(Qt::ISODate).toStdString();
                ASSERT_EQ(f->AdoItem.recordCount(), 1);
                EXPECT_EQ(f->AdoItem.value(QStringLiteral("GIN_ID")).toLongLong(), day == early ? r1 : r2);
                if (w.outside) {
                    f->AdoItem.edit();
                    f->AdoItem.setValue(QStringLiteral("GoodsNO1"), 3);
                    f->AdoItem.setValue(QStringLiteral("Qty1"), f->AdoItem.asFloat(QStringLiteral("Qty")));
                    f->AdoItem.post();
                }
                if (day == late) {
                    f->bbCancelClick();
                    continue;
                }
                ASSERT_TRUE(saved(*f)) << prompter().messageTexts().join(u'\n').toStdString();
                EXPECT_EQ(prompter().pending(), 0);
                EXPECT_EQ(chargesOf(listNO(*f)), (QMap<qint64, Figures> { { r1, { 5, 0, 0 } } }));
                if (later)
                    EXPECT_EQ(chargesOf(listNO(*later)), (QMap<qint64, Figures> { { r2, { 5, 0, 0 } } }));
            }
        }
}

// R1 of 03-01: M001 20 into A, 38:10 39:10. An issue of 03-05 took 2 of it
// as 38:2; an outside issue of 03-10 sent 10 of M001 out for M003 to come
// back as 38:5 39:5, and the version before charged those sizes to R1 too:
// 物料库存查询 shows 38:8 of M001, R1 kept 38:3 of it. The upgrade rewrites
// the outside issue's charge as the material sent out leaves, by its
// quantity alone (the issue's sizes stay): R1 keeps 38:8, and a bill of
// 03-20 taking 38:8 is saved.
TEST_F(LineSizes, TheUpgradeChargesOutsideIssuesStoredBeforeByQuantityAlone)
{
    const Window& outside = windows().back();
    ASSERT_TRUE(outside.outside);
    const QDate received(2024, 3, 1), issued(2024, 3, 5), sent(2024, 3, 10), day(2024, 3, 20);
    const qint64 r1 = batchOfReceipt(QStringLiteral("R1"), received, 20, sizes(10, 10));
    auto issue = bill(windows().front(), issued, 2, sizes(2, 0));
    ASSERT_TRUE(saved(*issue));
    auto out = bill(outside, sent, 10, sizes(5, 5));
    ASSERT_TRUE(saved(*out));
    // As the version before left it.
    conn().exec(QStringLiteral("UPDATE GoodsOutAll_Detail SET S38 = 5, S39 = 5 WHERE ListNO = :l"), { { QStringLiteral("l"), listNO(*out) } });

    conn().exec(QStringLiteral("DELETE FROM DataUpgrade"));
    app::upgradeDatabaseData(conn());
    EXPECT_EQ(chargesOf(listNO(*out)), (QMap<qint64, Figures> { { r1, { 10, 0, 0 } } }));
    EXPECT_EQ(chargesOf(listNO(*issue)), (QMap<qint64, Figures> { { r1, { 2, 2, 0 } } }));
    EXPECT_EQ(shown(QStringLiteral("A"), day).value(QStringLiteral("M001")), (Figures { 8, 8, 10 }));
    auto fits = bill(windows().front(), day, 8, sizes(8, 0));
    EXPECT_TRUE(saved(*fits));
    EXPECT_EQ(prompter().pending(), 0);
    expectLedger({ received, issued, sent, day });
}
