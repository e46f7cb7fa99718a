// The stock query windows and pickers as a user runs them.

#include "fixtures/StockLedger.h"
#include "fixtures/TestBillForm.h"

#include "core/StockChecks.h"

#include "materials/GoodsReports.h"
#include "materials/GoodsStock.h"
#include "materials/StockModel.h"
#include "materials/StockPickers.h"

#include <gtest/gtest.h>

using namespace stocktest;
using materials::OutgoingKind;

namespace {

const QDate d(int day)
{
    return QDate(2024, 3, day);
}

// Rows of a result as "code:value" of one column, in order.
QStringList column(db::Dataset& ds, const char* key, const char* field)
{
    QStringList out;
    for (int r = 0; r < ds.recordCount(); ++r)
        out << ds.valueAt(r, QLatin1String(key)).toString() + QLatin1Char(':')
                   + QString::number(ds.valueAt(r, QLatin1String(field)).toDouble());
    return out;
}

} // namespace

TEST(GoodsStockQuery, OpensEmptyThenListsByMaterialAndPrice)
{
    Ledger l;
    l.depot(QStringLiteral("A"));
    l.goods(1, QStringLiteral("M001"), QStringLiteral("牛皮"), 2.0);
    l.goods(2, QStringLiteral("M002"), QStringLiteral("羊皮"));
    l.goods(3, QStringLiteral("M003"), QStringLiteral("猪皮"));
    l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), d(1), { { 1, 4, {}, 2.0 }, { 2, 1.0005 }, { 3, 1 } });
    l.receipt(QStringLiteral("R2"), 1, QStringLiteral("A"), d(2), { { 1, 6, {}, 2.5 } });
    l.receipt(QStringLiteral("R3"), 1, QStringLiteral("A"), d(25), { { 1, 100, {}, 2.5 } }, 0);   // not audited
    l.outgoing(OutgoingKind::Issue, QStringLiteral("A"), d(3), { { 2, 1 }, { 3, 1.002 } }, false, {}, 1);

    materials::TfrmGoodsStock w(l.dm());
    w.FormCreate();
    w.FormShow();
    EXPECT_TRUE(w.AdoItem.active());
    EXPECT_EQ(w.AdoItem.recordCount(), 0);
    w.bbFindClick();
    // 0.0005 hidden, -0.002 shown, prices 2.0 and 2.5 in rows of their own.
    EXPECT_EQ(column(w.AdoItem, "GoodsNO_BM", "StockQty"),
              (QStringList { "M001:4", "M001:6", "M003:-0.002" }));
    ASSERT_EQ(w.AdoItem.recordCount(), 3);
    EXPECT_DOUBLE_EQ(w.AdoItem.valueAt(0, QStringLiteral("StockMoney")).toDouble(), 8);
    EXPECT_DOUBLE_EQ(w.AdoItem.valueAt(1, QStringLiteral("StockMoney")).toDouble(), 15);

    framework::setFilterValue(w.filters, QStringLiteral("RzCheckBox2"), QStringLiteral("1"));
    w.bbFindClick();
    EXPECT_EQ(w.AdoItem.recordCount(), 3);   // the open receipt is dated after the as-of day
    framework::setFilterValue(w.filters, QStringLiteral("StartDate"), QStringLiteral("2024-03-25"));
    w.bbFindClick();
    EXPECT_EQ(column(w.AdoItem, "GoodsNO_BM", "StockQty"), (QStringList { "M001:4", "M001:106", "M003:-0.002" }));
}

// The stock of one material valued three ways: the stock query, the
// batches of a depot and the period summary. Receipts at 2.00 and 2.50, an
// issue over both batches, a return to the supplier, a transfer and a
// stock-taking loss; the material's own cost price (3.00) is none of the
// batches' prices. Worked by hand:
//   b1 10 @ 2.00: issue 10                    -> 0
//   b2 10 @ 2.50: issue 4, return 2, move 3   -> 1      2.50
//   stock-taking A: 1 counted 0.6             -> -0.4  -1.00
//   t1 (at B) 3 @ 2.50                        -> 3      7.50
// A: 0.6 worth 1.50 (out 16 worth 35.00, moved out 3 worth 7.50); B: 3 worth 7.50.
TEST(GoodsStockQuery, StockQueryBatchesAndPeriodSummaryAgree)
{
    Ledger l;
    l.depot(QStringLiteral("A"));
    l.depot(QStringLiteral("B"));
    l.goods(1, QStringLiteral("M001"), QStringLiteral("牛皮"), 3.0);
    l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), d(1), { { 1, 10, {}, 2.0 } });
    l.receipt(QStringLiteral("R2"), 1, QStringLiteral("A"), d(2), { { 1, 10, {}, 2.5 } });
    l.outgoing(OutgoingKind::Issue, QStringLiteral("A"), d(3), { { 1, 14, {}, 3.0 } }, false, {}, 1);
    l.outgoing(OutgoingKind::ReturnToSupplier, QStringLiteral("A"), d(4), { { 1, 2, {}, 3.0 } }, false, {}, 1);
    l.outgoing(OutgoingKind::Transfer, QStringLiteral("A"), d(5), { { 1, 3, {}, 2.5 } }, false, QStringLiteral("B"), 1);
    l.stockTaking(QStringLiteral("P1"), QStringLiteral("A"), d(6), { { 1, 0.6, {}, 1, {}, 2.5, 2.5 } });

    auto sum = [](db::Dataset& ds, const char* field) {
        double total = 0;
        for (int r = 0; r < ds.recordCount(); ++r)
            total += ds.valueAt(r, QLatin1String(field)).toDouble();
        return total;
    };
    materials::TfrmGoodsStock stock(l.dm());
    stock.FormCreate();
    stock.FormShow();
    materials::TfrmGoodsStockItem batches(l.dm());
    batches.FormCreate();
    batches.FormShow();
    framework::setFilterValue(batches.filters, QStringLiteral("cbDate"), QStringLiteral("0"));
    materials::TfrmGoodsJXC summary(l.dm());
    summary.FormCreate();
    summary.FormShow();
    framework::setFilterValue(summary.filters, QStringLiteral("StartDate"), QStringLiteral("2024-03-01"));
    framework::setFilterValue(summary.filters, QStringLiteral("EndDate"), QStringLiteral("2024-03-31"));

    const struct {
        const char* depot;
        double qty, money;
    } depots[] = { { "A", 0.6, 1.5 }, { "B", 3, 7.5 } };
    for (const auto& want : depots) {
        SCOPED_TRACE(want.depot);
        const QString item = QString::fromLatin1(want.depot);
        framework::setFilterValue(stock.filters, QStringLiteral("DepotNO"), item);
        stock.bbFindClick();
        framework::setFilterValue(batches.filters, QStringLiteral("DepotNO"), item);
        batches.bbFindClick();
        framework::setFilterValue(summary.filters, QStringLiteral("DepotNO"), item);
        summary.bbFilterClick();
        ASSERT_EQ(summary.AdoItem.recordCount(), 1);
        const struct {
            const char* window;
            double qty, money;
        } seen[] = {
            { "物料库存查询", sum(stock.AdoItem, "StockQty"), sum(stock.AdoItem, "StockMoney") },
            { "物料库存明细", sum(batches.AdoItem, "SQty"), sum(batches.AdoItem, "Money") },
            { "物料库存汇总表", summary.AdoItem.asFloat(QStringLiteral("EQty")), summary.AdoItem.asFloat(QStringLiteral("EMoney")) },
        };
        for (const auto& w : seen) {
            EXPECT_NEAR(w.qty, want.qty, 1e-9) << w.window;
            EXPECT_NEAR(w.money, want.money, 1e-9) << w.window;
        }
    }
    // The outgoing figures of A in the period, at the batches' prices.
    framework::setFilterValue(summary.filters, QStringLiteral("DepotNO"), QStringLiteral("A"));
    summary.bbFilterClick();
    const struct {
        const char* field;
        double want;
    } columns[] = { { "InQty", 20 }, { "InMoney", 45 }, { "OutQty", 16 }, { "OutMoney", 35 }, { "MoveOutQty", 3 },
                    { "MoveOutMoney", 7.5 }, { "SCQty", -0.4 }, { "SCMoney", -1 } };
    for (const auto& c : columns)
        EXPECT_NEAR(summary.AdoItem.asFloat(QLatin1String(c.field)), c.want, 1e-9) << c.field;
    // The stock of A shows at the price of the batch that holds it.
    framework::setFilterValue(stock.filters, QStringLiteral("DepotNO"), QStringLiteral("A"));
    stock.bbFindClick();
    EXPECT_EQ(column(stock.AdoItem, "Price", "StockQty"), QStringList { "2.5:0.6" });
}

// Depot B: R1 of M003 at 2.00, 17 as 38:15 39:2, and R2 at 3.00, 6 without
// sizes. An issue without sizes took 17 of M003 by quantity from R1: R1's
// price row sums to 0 while its sizes are left there. 物料库存查询 shows that
// row with its sizes, the figures the batches hold and the save weighs:
// M003 6 in all, 38:15 39:2.
TEST(GoodsStockQuery, APriceRowWhoseQuantityIsTakenKeepsItsSizesShown)
{
    Ledger l(true);
    l.depot(QStringLiteral("B"));
    l.goods(3, QStringLiteral("M003"), QStringLiteral("鞋面"), 2.0);
    l.receipt(QStringLiteral("R1"), 1, QStringLiteral("B"), d(1), { { 3, 17, { { QStringLiteral("S38"), 15 }, { QStringLiteral("S39"), 2 } }, 2.0 } });
    l.receipt(QStringLiteral("R2"), 1, QStringLiteral("B"), d(2), { { 3, 6, {}, 3.0 } });
    l.outgoing(OutgoingKind::Issue, QStringLiteral("B"), d(3), { { 3, 17, {}, 2.0 } }, false, {}, 1);

    materials::TfrmGoodsStock w(l.dm());
    w.FormCreate();
    w.FormShow();
    framework::setFilterValue(w.filters, QStringLiteral("DepotNO"), QStringLiteral("B"));
    w.bbFindClick();
    EXPECT_EQ(column(w.AdoItem, "Price", "StockQty"), (QStringList { "2:0", "3:6" }));
    EXPECT_EQ(column(w.AdoItem, "Price", "S38"), (QStringList { "2:15", "3:0" }));
    EXPECT_EQ(column(w.AdoItem, "Price", "S39"), (QStringList { "2:2", "3:0" }));
    // What the save weighs a bill of the day against, by quantity and size.
    const auto weighed = core::LeastStockFromDay(l.dm(), QStringLiteral("B"), {}, { 3 }, d(20), { QStringLiteral("S38"), QStringLiteral("S39") })
                             .value(3);
    double qty = 0, s38 = 0, s39 = 0;
    for (int r = 0; r < w.AdoItem.recordCount(); ++r) {
        qty += w.AdoItem.valueAt(r, QStringLiteral("StockQty")).toDouble();
        s38 += w.AdoItem.valueAt(r, QStringLiteral("S38")).toDouble();
        s39 += w.AdoItem.valueAt(r, QStringLiteral("S39")).toDouble();
    }
    EXPECT_DOUBLE_EQ(qty, weighed.value(QStringLiteral("Qty")));
    EXPECT_DOUBLE_EQ(s38, weighed.value(QStringLiteral("S38")));
    EXPECT_DOUBLE_EQ(s39, weighed.value(QStringLiteral("S39")));
    EXPECT_DOUBLE_EQ(s38, 15);
    EXPECT_DOUBLE_EQ(s39, 2);
}

TEST(GoodsStockQuery, PerDepotColumns)
{
    Ledger l;
    l.depot(QStringLiteral("A"));
    l.depot(QStringLiteral("B"));
    l.depot(QStringLiteral("C"));
    l.goods(1, QStringLiteral("M001"), QStringLiteral("牛皮"), 2.0);
    l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), d(1), { { 1, 5, {}, 2.0 } });
    l.outgoing(OutgoingKind::Issue, QStringLiteral("B"), d(2), { { 1, 5 } }, false, {}, 1);

    materials::TfrmGoodsStock w(l.dm());
    w.FormCreate();
    w.FormShow();
    framework::setFilterValue(w.filters, QStringLiteral("RzCheckBox1"), QStringLiteral("1"));
    w.RzCheckBox1Click();
    EXPECT_TRUE(w.filterText(QStringLiteral("DepotNO")).isEmpty());
    w.bbFindClick();
    // +5 in A, -5 in B: listed though its total is 0; C has no movement, no column.
    ASSERT_EQ(w.depotColumns.size(), 2);
    EXPECT_EQ(w.depotColumns[0].second, QStringLiteral("A仓"));
    ASSERT_EQ(w.AdoItem.recordCount(), 1);
    EXPECT_DOUBLE_EQ(w.AdoItem.asFloat(QStringLiteral("Qty1")), 5);
    EXPECT_DOUBLE_EQ(w.AdoItem.asFloat(QStringLiteral("Qty2")), -5);
    EXPECT_EQ(w.AdoItem.field(QStringLiteral("StockQty")).displayLabel, QStringLiteral("总数"));

    framework::setFilterValue(w.filters, QStringLiteral("DepotNO"), QStringLiteral("A"));
    w.RzDBComboBox1Change();
    EXPECT_EQ(w.filterText(QStringLiteral("RzCheckBox1")), QStringLiteral("0"));
}

TEST(GoodsStockQuery, AvailableStockAddsOpenOrdersLessOpenQuotas)
{
    Ledger l;
    l.depot(QStringLiteral("A"));
    l.goods(1, QStringLiteral("M001"), QStringLiteral("牛皮"));
    l.goods(2, QStringLiteral("M002"), QStringLiteral("羊皮"));
    db::Connection& c = l.conn();
    c.exec(QStringLiteral("INSERT INTO StockPlanning_Master (ListNO, BillType) VALUES ('P1', '采购订单'), ('P2', '领料计划')"));
    c.exec(QStringLiteral("INSERT INTO StockPlanning_Item (ListNO, GoodsNO, Qty) VALUES ('P1', 1, 100), ('P1', 1, 20), ('P1', 1, 30), ('P2', 1, 40)"));
    const auto ids = c.rows(QStringLiteral("SELECT ID FROM StockPlanning_Item ORDER BY ID"));
    auto id = [&](int i) { return ids[i].first().toInt(); };
    // Line 1: 100 ordered, 60 received, 10 returned -> 50. Line 2 fully received, line 3 closed.
    c.exec(QStringLiteral("INSERT INTO GoodsIN_Item (ListNO, GoodsNO, Qty, spID) VALUES ('X', 1, 60, %1), ('X', 1, 20, %2)").arg(id(0)).arg(id(1)));
    c.exec(QStringLiteral("INSERT INTO GoodsOut_Master (ListNO, BillNO, BillType, DepotNO) VALUES ('Y', 'TH1', 3, 'A')"));
    c.exec(QStringLiteral("INSERT INTO GoodsOut_Item (ListNO, GoodsNO, Qty, spID) VALUES ('Y', 1, 10, %1)").arg(id(0)));
    c.exec(QStringLiteral("INSERT INTO SPClose (spID, GoodsNO, isClose) VALUES (%1, 1, 1)").arg(id(2)));
    // Material 2: 10 in stock, a quota of 10 still to issue: available 0.
    l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), d(1), { { 2, 10 } });
    c.exec(QStringLiteral("INSERT INTO MaterielRequirement_Item (ListNO, GoodsNO, Qty) VALUES ('M1', 2, 10)"));
    c.exec(QStringLiteral("INSERT INTO StockPlanning_Detail (ListNO, MRID) SELECT 'P1', ID FROM MaterielRequirement_Item"));

    materials::TfrmGoodsStockKY w(l.dm());
    w.FormCreate();
    w.FormShow();
    EXPECT_EQ(w.AdoItem.recordCount(), 0);
    w.bbFindClick();
    EXPECT_EQ(column(w.AdoItem, "GoodsNO_BM", "IQty"), QStringList { "M001:50" });
    // The return took its 10 out of stock: -10 + 50 on order.
    EXPECT_EQ(column(w.AdoItem, "GoodsNO_BM", "SQty"), QStringList { "M001:40" });
}

// Depot B: R1 of M003, 10 as 38:10; an issue without the stock test took
// 10 of it as 39:10. Its quantity in hand comes to 0 while 38:+10 39:-10
// are left: 可用库存查询 lists it with them, as 物料库存查询 does, and 39
// shows short.
TEST(GoodsStockQuery, AvailableStockListsAMaterialWhoseSizesAreLeft)
{
    Ledger l(true);
    l.depot(QStringLiteral("B"));
    l.goods(3, QStringLiteral("M003"), QStringLiteral("鞋面"), 2.0);
    l.receipt(QStringLiteral("R1"), 1, QStringLiteral("B"), d(1), { { 3, 10, { { QStringLiteral("S38"), 10 } }, 2.0 } });
    l.outgoing(OutgoingKind::Issue, QStringLiteral("B"), d(3), { { 3, 10, { { QStringLiteral("S39"), 10 } }, 2.0 } }, true, {}, 1);

    materials::TfrmGoodsStockKY w(l.dm());
    w.FormCreate();
    w.FormShow();
    w.bbFindClick();
    EXPECT_EQ(column(w.AdoItem, "GoodsNO_BM", "SQty"), QStringList { "M003:0" });
    EXPECT_EQ(column(w.AdoItem, "GoodsNO_BM", "S38"), QStringList { "M003:10" });
    EXPECT_EQ(column(w.AdoItem, "GoodsNO_BM", "S39"), QStringList { "M003:-10" });
}

TEST(GoodsStockQuery, BatchesOfADepot)
{
    Ledger l;
    l.depot(QStringLiteral("A"));
    l.goods(1, QStringLiteral("31,23"), QStringLiteral("牛皮"));
    l.goods(2, QStringLiteral("M002"), QStringLiteral("羊皮"));
    l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), d(1), { { 1, 4, {}, 2.0 }, { 2, 1.0005 } });
    l.receipt(QStringLiteral("R2"), 1, QStringLiteral("A"), d(2), { { 1, 1, {}, 2.0 } });
    l.outgoing(OutgoingKind::Issue, QStringLiteral("A"), d(3), { { 1, 6 }, { 2, 1 } });

    materials::TfrmGoodsStockItem w(l.dm());
    w.FormCreate();
    w.FormShow();
    EXPECT_EQ(w.AdoItem.recordCount(), 0);
    framework::setFilterValue(w.filters, QStringLiteral("cbDate"), QStringLiteral("0"));
    w.bbFindClick();
    // Charged beyond its quantity: -1 listed; 0.0005 left: not listed.
    EXPECT_EQ(column(w.AdoItem, "BillNO", "SQty"), QStringList { "RKR2:-1" });
    framework::setFilterValue(w.filters, QStringLiteral("GoodsNO_BM"), QStringLiteral("31,23"));
    w.bbFindClick();
    EXPECT_EQ(w.AdoItem.recordCount(), 1);
}

// 查询 only reads: while another workstation is inside its save (on SQLite
// holding the database's write lock, with a change not yet committed) the
// batches come at once with the stored figures, where waiting for the lock
// would end in "database is locked". This workstation waits no time for a
// lock, so any lock it asked for would fail the run.
TEST(GoodsStockQuery, BatchesAreListedWhileAnotherWorkstationSaves)
{
    Ledger l;
    l.depot(QStringLiteral("A"));
    l.goods(1, QStringLiteral("M001"), QStringLiteral("牛皮"), 2.0);
    l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), d(1), { { 1, 4, {}, 2.0 } });
    l.receipt(QStringLiteral("R2"), 1, QStringLiteral("A"), d(2), { { 1, 6, {}, 2.5 } });
    l.outgoing(OutgoingKind::Issue, QStringLiteral("A"), d(3), { { 1, 5 } });

    materials::TfrmGoodsStockItem w(l.dm());
    w.FormCreate();
    w.FormShow();
    framework::setFilterValue(w.filters, QStringLiteral("cbDate"), QStringLiteral("0"));
    w.bbFindClick();
    const QStringList quantities = column(w.AdoItem, "BillNO", "SQty");
    const QStringList values = column(w.AdoItem, "BillNO", "Money");
    ASSERT_FALSE(quantities.isEmpty());

    db::Connection& c = l.conn();
    const bool pg = c.dialect().isPostgres();
    auto other = l.mdb.tdb.openAnother();
    {
        db::Transaction saving(*other);
        other->exec(QStringLiteral("UPDATE Goods SET GoodsName = '马皮' WHERE GoodsNO = 1"));
        c.exec(pg ? QStringLiteral("SET lock_timeout = '1ms'") : QStringLiteral("PRAGMA busy_timeout = 0"));
        w.bbFindClick();
        EXPECT_EQ(column(w.AdoItem, "BillNO", "SQty"), quantities);
        EXPECT_EQ(column(w.AdoItem, "BillNO", "Money"), values);
        for (int r = 0; r < w.AdoItem.recordCount(); ++r)
            EXPECT_EQ(w.AdoItem.valueAt(r, QStringLiteral("GoodsName")).toString(), QStringLiteral("牛皮"));
        // 刷新 makes the scratch view again, as freely.
        w.bbRefreshClick();
        EXPECT_EQ(column(w.AdoItem, "BillNO", "SQty"), quantities);
    }
    c.exec(pg ? QStringLiteral("RESET lock_timeout") : QStringLiteral("PRAGMA busy_timeout = 10000"));
}

TEST(StockPickers, TotalsAndBatches)
{
    Ledger l;
    l.depot(QStringLiteral("A"));
    l.goods(1, QStringLiteral("M001"), QStringLiteral("牛皮"), 2.0);
    l.goods(2, QStringLiteral("M002"), QStringLiteral("羊皮"));
    l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), d(1), { { 1, 6, {}, 2.0 }, { 2, 1.0005 } });
    l.receipt(QStringLiteral("R2"), 1, QStringLiteral("A"), QDate(2023, 10, 1), { { 1, 3, {}, 2.0 } });
    // An open issue empties the old batch.
    l.outgoing(OutgoingKind::Issue, QStringLiteral("A"), d(3), { { 2, 1 } });
    l.outgoing(OutgoingKind::Issue, QStringLiteral("A"), d(3), { { 1, 3 } });

    materials::TfrmGetDataStockPD totals(l.dm());
    totals.DepotNO = QStringLiteral("A");
    totals.FormShow();
    totals.bbFindExecute();
    EXPECT_EQ(column(totals.AdoGetData, "GoodsNO_BM", "SQty"), QStringList { "M001:6" });

    materials::TfrmGetDataGInID batches(l.dm());
    batches.DepotNO = QStringLiteral("A");
    batches.FormShow();
    batches.setFilterText(QStringLiteral("edFrom"), QStringLiteral("2023-12-20"));
    l.prompter.expectMessage(QStringLiteral("查询日期跨度不能太长"));
    batches.bbFindExecute();
    EXPECT_FALSE(batches.AdoGetData.active());
    batches.setFilterText(QStringLiteral("edCode"), QStringLiteral("M001"));
    batches.bbFindExecute();
    EXPECT_EQ(column(batches.AdoGetData, "BillNO", "SQty"), QStringList { "RKR1:6" });
    batches.setFilterText(QStringLiteral("cbDate"), QStringLiteral("0"));
    batches.bbFindExecute();
    EXPECT_EQ(batches.AdoGetData.recordCount(), 1);   // the emptied old batch is not offered
    batches.setFilterText(QStringLiteral("edCode"), QString());
    l.prompter.expectMessage(QStringLiteral("请输入“物料编号”或“日期范围”"));
    batches.bbFindExecute();
}

TEST(StockReports, PeriodSummaryWindowFiltersOnTheWorkstation)
{
    Ledger l;
    l.depot(QStringLiteral("A"));
    l.depot(QStringLiteral("B"));
    l.goods(1, QStringLiteral("M001"), QStringLiteral("牛皮"));
    l.goods(2, QStringLiteral("M002"), QStringLiteral("羊皮"));
    l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), d(1), { { 1, 5, {}, 2.0 }, { 2, 3, {}, 1.0 } });
    l.receipt(QStringLiteral("R2"), 1, QStringLiteral("B"), d(1), { { 1, 7, {}, 2.0 } });
    l.outgoing(OutgoingKind::Issue, QStringLiteral("A"), d(2), { { 2, 4, {}, 1.0 } }, false, {}, 1);
    // The user may see depot A only.
    l.dm().sys.isUseDepotPopedom = true;
    l.conn().exec(QStringLiteral("INSERT INTO Popedom (UserId, DepotNO, IsHave) VALUES ('u1', 'A', 1)"));

    materials::TfrmGoodsJXC w(l.dm());
    w.FormCreate();
    w.FormShow();
    EXPECT_EQ(w.statusText(0), QStringLiteral("  记录数：0"));
    framework::setFilterValue(w.filters, QStringLiteral("DepotNO"), QString());
    w.bbFilterClick();
    EXPECT_EQ(column(w.AdoItem, "GoodsNO_BM", "EQty"), (QStringList { "M001:5", "M002:-1" }));
    framework::setFilterValue(w.filters, QStringLiteral("EOp"), QStringLiteral("<"));
    w.bbFilterClick();
    EXPECT_EQ(column(w.AdoItem, "GoodsNO_BM", "EQty"), QStringList { "M002:-1" });
    framework::setFilterValue(w.filters, QStringLiteral("EOp"), QString());
    framework::setFilterValue(w.filters, QStringLiteral("TypeName"), QStringLiteral("皮"));
    w.bbFilterClick();
    EXPECT_EQ(w.AdoItem.recordCount(), 0);   // a partial type name matches nothing

    // Rights "00...": no usable 查询 drop-down, 刷新 still works.
    w.Rights = QStringLiteral("00111");
    w.UpdateButtons(false);
    EXPECT_FALSE(w.toolState(QStringLiteral("bbQuery")).enabled);
    EXPECT_TRUE(w.toolState(QStringLiteral("bbRefresh")).enabled);
}

// The first row's figures are whole (nothing moved in), the next row's are
// fractions: every row keeps its own, on either back end.
TEST(StockReports, PeriodSummaryKeepsFractionsAfterAWholeFirstRow)
{
    Ledger l;
    l.depot(QStringLiteral("A"));
    l.depot(QStringLiteral("B"));
    l.goods(1, QStringLiteral("M001"), QStringLiteral("牛皮"));
    l.goods(2, QStringLiteral("M002"), QStringLiteral("羊皮"));
    l.receipt(QStringLiteral("R1"), 1, QStringLiteral("B"), d(1), { { 1, 10, {}, 2.0 } });
    l.receipt(QStringLiteral("R2"), 1, QStringLiteral("A"), d(1), { { 2, 4.5, {}, 2.5 } });
    l.outgoing(OutgoingKind::Transfer, QStringLiteral("A"), d(2), { { 2, 4.5, {}, 2.5 } }, false, QStringLiteral("B"), 1);

    materials::TfrmGoodsJXC w(l.dm());
    w.FormCreate();
    w.FormShow();
    framework::setFilterValue(w.filters, QStringLiteral("DepotNO"), QStringLiteral("B"));
    framework::setFilterValue(w.filters, QStringLiteral("StartDate"), QStringLiteral("2024-03-01"));
    framework::setFilterValue(w.filters, QStringLiteral("EndDate"), QStringLiteral("2024-03-31"));
    w.bbFilterClick();
    EXPECT_EQ(column(w.AdoItem, "GoodsNO_BM", "MoveInQty"), (QStringList { "M001:0", "M002:4.5" }));
    EXPECT_EQ(column(w.AdoItem, "GoodsNO_BM", "MoveInMoney"), (QStringList { "M001:0", "M002:11.25" }));
    EXPECT_EQ(column(w.AdoItem, "GoodsNO_BM", "EMoney"), (QStringList { "M001:20", "M002:11.25" }));
}

TEST(StockReports, MovementPages)
{
    Ledger l;
    l.depot(QStringLiteral("A"));
    l.depot(QStringLiteral("B"));
    l.goods(1, QStringLiteral("M001"), QStringLiteral("牛皮"));
    l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), d(18), { { 1, 10, {}, 2.0 }, { 1, 30, {}, 3.0 } });
    l.receipt(QStringLiteral("R2"), 6, QStringLiteral("A"), d(18), { { 1, 5, {}, 9.0 } });   // outside machining: not listed
    l.stockTaking(QStringLiteral("P1"), QStringLiteral("A"), d(19), { { 1, 8, {}, 10, {}, 3, 30 } });
    l.outgoing(OutgoingKind::Transfer, QStringLiteral("B"), d(19), { { 1, 1 } }, false, QStringLiteral("A"), 1);

    materials::TfrmGoodsStockMX hz(l.dm(), true);
    hz.FormCreate();
    hz.FormShow();
    EXPECT_EQ(hz.AdoItem.recordCount(), 0);
    framework::setFilterValue(hz.filters, QStringLiteral("DepotNO"), QString());
    hz.bbFindClick();
    ASSERT_EQ(hz.AdoItem.recordCount(), 1);
    EXPECT_DOUBLE_EQ(hz.AdoItem.asFloat(QStringLiteral("Qty")), 40);
    EXPECT_DOUBLE_EQ(hz.AdoItem.asFloat(QStringLiteral("Money")), 110);
    EXPECT_DOUBLE_EQ(hz.AdoItem.asFloat(QStringLiteral("Price")), 2.75);

    materials::TfrmGoodsStockMX mx(l.dm());
    mx.FormCreate();
    mx.FormShow();
    framework::setFilterValue(mx.filters, QStringLiteral("DepotNO"), QString());
    framework::setFilterValue(mx.filters, QStringLiteral("cbState"), QStringLiteral("全部"));
    mx.RzPageControl1Change(2);
    EXPECT_EQ(mx.filterText(QStringLiteral("cbState")), QStringLiteral("已审核"));
    ASSERT_EQ(mx.AdoItem3.recordCount(), 1);
    EXPECT_DOUBLE_EQ(mx.AdoItem3.asFloat(QStringLiteral("Qty")), -2);
    EXPECT_DOUBLE_EQ(mx.AdoItem3.asFloat(QStringLiteral("Money")), -6);
    EXPECT_DOUBLE_EQ(mx.AdoItem3.asFloat(QStringLiteral("Price")), 3);

    // Transfer page: only transfers out of the chosen depot.
    framework::setFilterValue(mx.filters, QStringLiteral("DepotNO"), QStringLiteral("A"));
    mx.RzPageControl1Change(3);
    EXPECT_EQ(mx.AdoItem4.recordCount(), 0);
    framework::setFilterValue(mx.filters, QStringLiteral("DepotNO"), QStringLiteral("B"));
    mx.bbFindClick();
    EXPECT_EQ(mx.AdoItem4.recordCount(), 1);
}

namespace {

// The window opened as the view opens it; 刷新 before any 查询, then 查询
// on a material code no row has and 刷新 again.
template <class Window>
QList<int> refreshedCounts(Ledger& l, int module)
{
    testsupport::grantModuleRights(l.conn(), l.dm().CurrentUserId, module, QStringLiteral("1111"));
    Window w(l.dm());
    w.FormCreate();
    w.FormShow();
    w.FormActivate();
    QList<int> counts { w.AdoItem.recordCount() };
    w.bbRefreshClick();
    counts << w.AdoItem.recordCount();
    framework::setFilterValue(w.filters, QStringLiteral("GoodsNO_BM"), QStringLiteral("ZZZ"));
    w.bbFindClick();
    framework::setFilterValue(w.filters, QStringLiteral("GoodsNO_BM"), QString());
    w.FormActivate();
    w.bbRefreshClick();
    counts << w.AdoItem.recordCount();
    return counts;
}

} // namespace

// The stock windows open on their columns alone: 刷新 then lists the stock
// as 查询 does; once 查询 has run, 刷新 runs its statement again.
TEST(GoodsStockQuery, RefreshOfAWindowOpenedEmptyListsAsQueryDoes)
{
    Ledger l;
    l.depot(QStringLiteral("A"));
    l.goods(1, QStringLiteral("M001"), QStringLiteral("牛皮"), 2.0);
    l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), d(1), { { 1, 4, {}, 2.0 } });
    EXPECT_EQ(refreshedCounts<materials::TfrmGoodsStock>(l, 341), (QList<int> { 0, 1, 0 })) << "物料库存查询";
    EXPECT_EQ(refreshedCounts<materials::TfrmGoodsStockKY>(l, 924), (QList<int> { 0, 1, 0 })) << "可用库存查询";
}

// The batch pick offers what a line may take of each batch. R1 of 03-01
// holds M001 1, taken by ten charges of 0.1 (1.1e-16 left in the last
// digits): not offered. R2 of 03-02 holds 4 (38:2 39:2) and R3 of 03-10 4;
// a stock-taking stored before a loss took its batches (its loss of 1, of
// 38, on no batch) counted 3 (38:1 39:2) of R2: the depot holds 7, 38:1 39:2.
// Each batch offers what it can give within that (R2 4 as 38:1 39:2, R3 4),
// and the two together no more than the depot holds (OfferedInAll); the
// same with the stock test on and off, as the save gives it either way.
TEST(StockPickers, TheBatchPickOffersNoMoreThanTheDepotHolds)
{
    Ledger l(true);
    l.depot(QStringLiteral("A"));
    l.goods(1, QStringLiteral("M001"), QStringLiteral("牛皮"), 2.0);
    const qint64 r1 = materials::batchId(materials::BatchSource::GoodsIn,
                                         l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), d(1), { { 1, 1, {}, 2.0 } }).first());
    const Sizes pair { { QStringLiteral("S38"), 2 }, { QStringLiteral("S39"), 2 } };
    l.receipt(QStringLiteral("R2"), 1, QStringLiteral("A"), d(2), { { 1, 4, pair, 2.0 } });
    auto issue = l.outgoing(OutgoingKind::Issue, QStringLiteral("A"), d(2), { { 1, 1 } });
    const QString issued = issue->AdoMaster.asString(QStringLiteral("ListNO"));
    const int detailNO2 = l.conn().scalar(QStringLiteral("SELECT DetailNO2 FROM GoodsOut_Item WHERE ListNO = :l"), { { QStringLiteral("l"), issued } }).toInt();
    l.conn().exec(QStringLiteral("DELETE FROM GoodsOutAll_Detail"));
    for (int n = 0; n < 10; ++n)
        l.conn().exec(QStringLiteral("INSERT INTO GoodsOutAll_Detail (ListNO, DetailNO2, GIN_ID, Qty) VALUES (:l, :n, :g, 0.1)"),
                      { { QStringLiteral("l"), issued }, { QStringLiteral("n"), detailNO2 + n }, { QStringLiteral("g"), r1 } });   // one row per line and batch
    l.stockTaking(QStringLiteral("C1"), QStringLiteral("A"), d(5),
                  { { 1, 3, { { QStringLiteral("S38"), 1 }, { QStringLiteral("S39"), 2 } }, 4, pair, 2.0, 8.0 } });
    l.receipt(QStringLiteral("R3"), 1, QStringLiteral("A"), d(10), { { 1, 4, {}, 2.0 } });

    const struct Setting {
        const char* name;
        bool stockTest;
    } settings[] = { { "检查库存", true }, { "不检查库存", false } };
    for (const Setting& setting : settings) {
        SCOPED_TRACE(setting.name);
        l.dm().sys.isCheckGStockQty = setting.stockTest;
        materials::TfrmGetDataGInID batches(l.dm());
        batches.DepotNO = QStringLiteral("A");
        batches.FormShow();
        batches.setFilterText(QStringLiteral("cbDate"), QStringLiteral("0"));
        batches.setFilterText(QStringLiteral("edCode"), QStringLiteral("M001"));
        batches.bbFindExecute();
        EXPECT_EQ(column(batches.AdoGetData, "BillNO", "SQty"), (QStringList { "RKR2:4", "RKR3:4" }));
        EXPECT_DOUBLE_EQ(batches.OfferedInAll.value(1), 7);
        EXPECT_EQ(column(batches.AdoGetData, "BillNO", "S38"), (QStringList { "RKR2:1", "RKR3:0" }));
        EXPECT_EQ(column(batches.AdoGetData, "BillNO", "S39"), (QStringList { "RKR2:2", "RKR3:0" }));
        // Listed by dates that leave R2 out, R3 still offers what it holds.
        batches.setFilterText(QStringLiteral("cbDate"), QStringLiteral("1"));
        batches.setFilterText(QStringLiteral("edFrom"), QStringLiteral("2024-03-06"));
        batches.setFilterText(QStringLiteral("edTo"), QStringLiteral("2024-03-20"));
        batches.bbFindExecute();
        EXPECT_EQ(column(batches.AdoGetData, "BillNO", "SQty"), QStringList { "RKR3:4" });
    }
}

// R1 of 03-01 holds 10 of size 38, R2 of 03-03 10 of size 39; an issue of
// 03-05 by sizes took R1's 38:10, which no other batch of its day holds: it
// cannot move off R1. A batch pick for a bill of 03-04 offers R2 alone, as
// the save would give (R1 nothing), with the stock test on and off.
TEST(StockPickers, TheBatchPickOffersNothingALaterBillHoldsAndCannotMoveOff)
{
    Ledger l(true);
    l.depot(QStringLiteral("A"));
    l.goods(1, QStringLiteral("M001"), QStringLiteral("牛皮"), 2.0);
    l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), d(1), { { 1, 10, { { QStringLiteral("S38"), 10 } }, 2.0 } });
    l.receipt(QStringLiteral("R2"), 1, QStringLiteral("A"), d(3), { { 1, 10, { { QStringLiteral("S39"), 10 } }, 2.0 } });
    l.dm().sys.isCheckGStockQty = true;
    l.outgoing(OutgoingKind::Issue, QStringLiteral("A"), d(5), { { 1, 10, { { QStringLiteral("S38"), 10 } } } }, true);
    for (const bool stockTest : { true, false }) {
        SCOPED_TRACE(stockTest ? "检查库存" : "不检查库存");
        l.dm().sys.isCheckGStockQty = stockTest;
        materials::TfrmGetDataGInID batches(l.dm());
        batches.DepotNO = QStringLiteral("A");
        batches.BillDate = d(4);
        batches.FormShow();
        batches.setFilterText(QStringLiteral("cbDate"), QStringLiteral("0"));
        batches.setFilterText(QStringLiteral("edCode"), QStringLiteral("M001"));
        batches.bbFindExecute();
        EXPECT_EQ(column(batches.AdoGetData, "BillNO", "SQty"), QStringList { "RKR2:10" });
        // Nothing moved while the pick weighed R1.
        EXPECT_DOUBLE_EQ(l.remainder(materials::batchId(materials::BatchSource::GoodsIn,
                                                         l.conn().scalar(QStringLiteral("SELECT MIN(ID) FROM GoodsIN_Item")).toLongLong())),
                         0);
    }
}
