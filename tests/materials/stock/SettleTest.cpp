// Batch settlement: lines saved without any charge are spread once.

#include "../documents/DocumentFixture.h"
#include "core/Sizes.h"
#include "fixtures/StockLedger.h"
#include "fixtures/Workstations.h"

#include "materials/Settle.h"
#include "materials/StockModel.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace stocktest;

namespace {

const QDate d(int day)
{
    return QDate(2024, 2, day);
}

// An issue whose lines were saved without charges (as an older program left them).
void unchargedIssue(Ledger& l, const QString& listNO, int day, const QList<QPair<int, double>>& lines)
{
    l.conn().exec(QStringLiteral("INSERT INTO GoodsOut_Master (ListNO, BillNO, BillType, DepotNO, Create_Date, State)"
                                 " VALUES (:l, :b, 4, 'A', :d, 1)"),
                  { { QStringLiteral("l"), listNO }, { QStringLiteral("b"), QStringLiteral("CK") + listNO },
                    { QStringLiteral("d"), l.conn().bindValue(QDateTime(d(day), QTime(9, 0))) } });
    for (const auto& [goods, qty] : lines)
        l.conn().exec(QStringLiteral("INSERT INTO GoodsOut_Item (ListNO, GoodsNO, Qty) VALUES (:l, :g, :q)"),
                      { { QStringLiteral("l"), listNO }, { QStringLiteral("g"), goods }, { QStringLiteral("q"), qty } });
}

double charged(Ledger& l)
{
    return l.conn().scalar(QStringLiteral("SELECT COALESCE(SUM(Qty), 0) FROM GoodsOutAll_Detail")).toDouble();
}

struct SettleLedger {
    Ledger l;
    SettleLedger()
    {
        l.depot(QStringLiteral("A"));
        l.goods(1, QStringLiteral("M001"), QStringLiteral("牛皮"));
        l.goods(2, QStringLiteral("M002"), QStringLiteral("羊皮"));
        l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), d(1), { { 1, 100 }, { 2, 100 } });
        unchargedIssue(l, QStringLiteral("O1"), 3, { { 1, 5 }, { 2, 6 } });
        unchargedIssue(l, QStringLiteral("O2"), 4, { { 1, 7 } });
    }
};

} // namespace

TEST(Settle, OpensOnTheMonthBefore)
{
    Ledger l;
    materials::TfrmSettle s(l.dm());
    s.FormShow();   // today 2024-03-20: the month of 2024-02-19
    EXPECT_EQ(s.fromDate, QDate(2024, 2, 1));
    EXPECT_EQ(s.toDate, QDate(2024, 2, 29));
    EXPECT_EQ(s.exitCaption(), QStringLiteral("退出"));
}

TEST(Settle, ARerunChargesNothingTwice)
{
    SettleLedger s;
    materials::TfrmSettle form(s.l.dm());
    form.FormShow();
    s.l.prompter.expectMessage(QStringLiteral("数据结转完毕")).expectMessage(QStringLiteral("数据结转完毕"));
    form.bbRunClick();
    EXPECT_DOUBLE_EQ(charged(s.l), 18);
    EXPECT_EQ(s.l.conn().scalar(QStringLiteral("SELECT COUNT(*) FROM GoodsOut_Item WHERE WhereSQL = 'Settle'")).toInt(), 3);
    form.bbRunClick();
    EXPECT_DOUBLE_EQ(charged(s.l), 18);
    EXPECT_EQ(s.l.conn().scalar(QStringLiteral("SELECT COUNT(*) FROM V_GoodsOutSettle")).toInt(), 0);
}

// 停止 pressed while the first document runs reaches the run once that
// document is written (the events wait while its depot is locked): the run
// stops there and the next run takes the rest.
TEST(Settle, AStopTakesEffectAfterTheDocumentInHandAndLeavesTheRestForTheNextRun)
{
    SettleLedger s;
    materials::TfrmSettle form(s.l.dm());
    form.FormShow();
    int pumped = 0;
    form.processEvents = [&] {
        if (++pumped == 2) {
            EXPECT_FALSE(form.runEnabled());
            EXPECT_EQ(form.exitCaption(), QStringLiteral("停止"));
            EXPECT_EQ(form.lineLabel, QStringLiteral("进度：2/2"));
            form.bbExitClick();
        }
    };
    form.bbRunClick();
    EXPECT_DOUBLE_EQ(charged(s.l), 11);   // O1's lines, committed
    EXPECT_TRUE(form.runEnabled());
    form.processEvents = nullptr;
    s.l.prompter.expectMessage(QStringLiteral("数据结转完毕"));
    form.bbRunClick();
    EXPECT_DOUBLE_EQ(charged(s.l), 18);
}

TEST(Settle, TheMaterialEditTakesNumbersOnly)
{
    SettleLedger s;
    materials::TfrmSettle form(s.l.dm());
    form.FormShow();
    form.goodsKeys = QStringLiteral("1;DROP TABLE Goods");
    s.l.prompter.expectMessage(QStringLiteral("物料编号"));
    form.bbRunClick();
    EXPECT_DOUBLE_EQ(charged(s.l), 0);

    // Two materials listed: only their lines; here material 2 alone.
    form.goodsKeys = QStringLiteral("2, 9");
    s.l.prompter.expectMessage(QStringLiteral("数据结转完毕"));
    form.bbRunClick();
    EXPECT_DOUBLE_EQ(charged(s.l), 6);
}

// Without the stock test a line no batch can take is marked and waits: the
// next run takes it once its day holds it.
TEST(Settle, ALineWithoutBatchKeepsItsMarkAndTheNextRunTakesIt)
{
    Ledger l;
    l.depot(QStringLiteral("A"));
    l.goods(1, QStringLiteral("M001"), QStringLiteral("牛皮"));
    unchargedIssue(l, QStringLiteral("O1"), 3, { { 1, 5 } });
    materials::TfrmSettle form(l.dm());
    form.FormShow();
    l.prompter.expectMessage(QStringLiteral("数据结转完毕")).expectMessage(QStringLiteral("数据结转完毕"));
    form.bbRunClick();
    EXPECT_EQ(l.conn().scalar(QStringLiteral("SELECT WhereSQL FROM GoodsOut_Item")).toString(), QStringLiteral("Settle"));
    EXPECT_TRUE(l.conn().scalar(QStringLiteral("SELECT DetailNO2 FROM GoodsOut_Item")).isNull());
    l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), d(1), { { 1, 100 } });
    form.bbRunClick();
    EXPECT_DOUBLE_EQ(charged(l), 5);
}

namespace {

using doctest::Docs;

// Settlement on a ledger that other workstations use while it runs, the
// stock test on. The run lets the window's events through as it goes; the
// other workstation acts at the first of them after the run began spreading
// a bill.
struct SettleElsewhere : ::testing::Test, Docs {
    explicit SettleElsewhere(bool sizes = false) : Docs(sizes) { l.dm().sys.isCheckGStockQty = true; }

    // An issue of depot A saved without charges (as an older program left
    // them): lines of material 1, each a quantity and its sizes.
    void unchargedIssue(const QString& listNO, const QDate& day, const QList<QPair<double, stocktest::Sizes>>& lines)
    {
        conn().exec(QStringLiteral("INSERT INTO GoodsOut_Master (ListNO, BillNO, BillType, DepotNO, Create_Date, State)"
                                   " VALUES (:l, :l, 4, 'A', :d, 0)"),
                    { { QStringLiteral("l"), listNO }, { QStringLiteral("d"), conn().bindValue(doctest::at(day)) } });
        for (const auto& [qty, sizes] : lines) {
            QString columns, values;
            db::Params p { { QStringLiteral("l"), listNO }, { QStringLiteral("q"), qty } };
            for (auto it = sizes.cbegin(); it != sizes.cend(); ++it) {
                columns += QStringLiteral(", ") + it.key();
                values += QStringLiteral(", :") + it.key();
                p.insert(it.key(), it.value());
            }
            conn().exec(QStringLiteral("INSERT INTO GoodsOut_Item (ListNO, GoodsNO, GoodsNO_BM, GoodsName, Unit, Qty%1)"
                                       " VALUES (:l, 1, 'M001', '牛皮', 'M', :q%2)")
                            .arg(columns, values),
                        p);
        }
    }

    // The run over February; elsewhere runs once, at the first event after
    // the run spread a line. What the run said.
    QStringList settle(const std::function<void()>& elsewhere = {})
    {
        testsupport::RecordingPrompter said;
        l.dm().prompter = &said;
        materials::TfrmSettle form(l.dm());
        form.FormShow();
        form.fromDate = QDate(2024, 2, 1);
        form.toDate = QDate(2024, 2, 29);
        bool done = false;
        form.processEvents = [&] {
            if (!done && form.lineProgress > 0 && elsewhere) {
                done = true;
                elsewhere();
            }
        };
        form.bbRunClick();
        l.dm().prompter = &l.prompter;
        EXPECT_TRUE(done || !elsewhere);
        return said.texts;
    }

    // On another workstation: receipt R's line of material 1 set to qty in
    // 修改 and saved; whether it was stored.
    bool changeReceiptElsewhere(const QString& listNO, double qty)
    {
        testsupport::Workstation w(l.mdb, 1);
        materials::TfrmGoodsIN f(w.dm);
        f.open();
        EXPECT_TRUE(f.AdoMaster.locate(QStringLiteral("ListNO"), listNO));
        f.bbEditClick();
        f.AdoMaster.setValue(QStringLiteral("PayType"), QStringLiteral("现金"));
        EXPECT_TRUE(f.AdoItem.locate(QStringLiteral("GoodsNO"), 1));
        f.AdoItem.edit();
        f.AdoItem.setValue(QStringLiteral("Qty"), qty);
        f.AdoItem.post();
        f.bbSaveClick();
        return !f.editing();
    }

    // On another workstation: an issue of material 1 from depot A on day,
    // spread over its batches, saved; whether it was stored.
    bool issueElsewhere(double qty, const QDate& day = QDate(2024, 3, 20), const QString& billNO = QStringLiteral("CK-W2"))
    {
        testsupport::Workstation w(l.mdb, 1);
        materials::TfrmGoodsOut f(w.dm);
        f.open();
        f.bbAddListClick();
        f.AdoMaster.setValue(QStringLiteral("BillNO"), billNO);
        f.AdoMaster.setValue(QStringLiteral("Create_Date"), doctest::at(day));
        f.AdoMaster.setValue(QStringLiteral("DepotNO"), QStringLiteral("A"));
        f.AdoMaster.setValue(QStringLiteral("DeptName"), QStringLiteral("裁断车间"));
        addLine(f, 1, qty, 2.0);
        f.bbSaveClick();
        return !f.editing();
    }

    // Each receipt's batch: its quantity and what is charged to it.
    QString batches()
    {
        QStringList out;
        for (const QVariantMap& r : conn().rows(QStringLiteral(
                 "SELECT m.BillNO, a.Qty, (SELECT SUM(c.Qty) FROM GoodsOutAll_Detail c WHERE c.GIN_ID = a.GIN_ID) AS Charged"
                 " FROM V_GoodsInAll a INNER JOIN GoodsIN_Item i ON a.GIN_ID = i.ID + 1000000"
                 " INNER JOIN GoodsIN_Master m ON m.ListNO = i.ListNO ORDER BY m.BillNO")))
            out << QStringLiteral("%1 %2/%3")
                       .arg(materials::ColumnValue(r, QStringLiteral("BillNO")).toString())
                       .arg(materials::ColumnValue(r, QStringLiteral("Charged")).toDouble())
                       .arg(materials::ColumnValue(r, QStringLiteral("Qty")).toDouble());
        return out.join(QStringLiteral(", "));
    }

    // No batch is charged beyond it, in its quantity or a size.
    void expectNoBatchOvercharged()
    {
        QString over = QStringLiteral("c.Qty > a.Qty + 0.001");
        QString sums = QStringLiteral("SUM(Qty) AS Qty");
        for (const auto& s : core::SizeList(l.dm())) {
            over += QStringLiteral(" OR c.%1 > COALESCE(a.%1, 0) + 0.001").arg(s.first);
            sums += QStringLiteral(", SUM(%1) AS %1").arg(s.first);
        }
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM V_GoodsInAll a INNER JOIN (SELECT GIN_ID, %1 FROM GoodsOutAll_Detail"
                                       " GROUP BY GIN_ID) c ON c.GIN_ID = a.GIN_ID WHERE %2")
                            .arg(sums, over)),
                  0)
            << batches().toStdString();
    }

    // ... and no depot holds less than nothing of a material or a size.
    void expectCovered()
    {
        expectNoBatchOvercharged();
        QString below = QStringLiteral("SUM(Sign * Qty) < -0.001");
        for (const auto& s : core::SizeList(l.dm()))
            below += QStringLiteral(" OR SUM(Sign * COALESCE(%1, 0)) < -0.001").arg(s.first);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM (SELECT DepotNO, GoodsNO FROM V_GoodsStockMX GROUP BY DepotNO, GoodsNO"
                                       " HAVING %1) s")
                            .arg(below)),
                  0);
    }

    int waiting(const QString& listNO)
    {
        return count(QStringLiteral("SELECT COUNT(*) FROM V_GoodsOutSettle WHERE ListNO = '%1'").arg(listNO));
    }
};

} // namespace

// While the run goes, another workstation lowers the receipt the run is
// spreading a bill onto, or saves an issue spread over the batches the run
// takes. The run spreads and writes each bill in one go under its depot's
// lock, so what the other workstation does lands before or after a whole
// bill: a batch the run charged is not lowered below its charges, and an
// issue saved meanwhile takes only what the run left. The bills waiting for
// the run are part of the stock of their days, so an issue of a day they
// took whole is refused rather than leaving one of them short; a waiting
// bill no batch of its day covers is left for a later run, in words.
TEST_F(SettleElsewhere, WhatAnotherWorkstationSavesDuringTheRunNeverTakesABatchTwice)
{
    const QDate feb(2024, 2, 1);
    const struct Case {
        const char* name;
        QList<QPair<QString, QList<stocktest::Line>>> receipts;   // dated Feb 1, Feb 10
        QList<std::tuple<QString, int, double>> issues;           // uncharged: bill, day of February, quantity
        std::function<bool(SettleElsewhere&)> elsewhere;
        bool elsewhereSaved;
        QString batches;
        QStringList said;
        QStringList waiting;
    } cases[] = {
        { "入库改少", { { QStringLiteral("R1"), { { 1, 10 } } } }, { { QStringLiteral("CK1"), 15, 8 } },
          [](SettleElsewhere& t) { return t.changeReceiptElsewhere(QStringLiteral("R1"), 5); }, false, QStringLiteral("RKR1 8/10"),
          { QStringLiteral("数据结转完毕！") }, {} },
        { "领料", { { QStringLiteral("R9"), { { 1, 30 } } }, { QStringLiteral("R10"), { { 1, 100 } } } }, { { QStringLiteral("CK1"), 15, 20 } },
          [](SettleElsewhere& t) { return t.issueElsewhere(25); }, true, QStringLiteral("RKR10 15/100, RKR9 30/30"),
          { QStringLiteral("数据结转完毕！") }, {} },
        { "当天已被待结转单据领完", { { QStringLiteral("R9"), { { 1, 30 } } }, { QStringLiteral("R10"), { { 1, 100 } } } },
          { { QStringLiteral("CK1"), 3, 20 }, { QStringLiteral("CK2"), 4, 10 }, { QStringLiteral("CK3"), 5, 1 } },
          [](SettleElsewhere& t) { return t.issueElsewhere(5, QDate(2024, 2, 4)); }, false, QStringLiteral("RKR10 0/100, RKR9 30/30"),
          { QStringLiteral("单据“CK3”的物料“牛皮(M001)”库存不足，只剩余0M，不够结转1M，此单据未结转，数据结转已停止！") },
          { QStringLiteral("CK3") } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* t : { "GoodsOutAll_Detail", "GoodsOut_Item", "GoodsOut_Master", "GoodsIN_Item", "GoodsIN_Master" })
            conn().exec(QStringLiteral("DELETE FROM ") + QLatin1String(t));
        int day = 0;
        for (const auto& [listNO, lines] : c.receipts) {
            l.receipt(listNO, 1, QStringLiteral("A"), feb.addDays(day), lines, 0);
            day += 9;
        }
        for (const auto& [listNO, on, qty] : c.issues)
            unchargedIssue(listNO, feb.addDays(on - 1), { { qty, {} } });
        bool saved = !c.elsewhereSaved;
        const QStringList said = settle([&] { saved = c.elsewhere(*this); });
        EXPECT_EQ(saved, c.elsewhereSaved);
        EXPECT_EQ(said, c.said);
        EXPECT_EQ(batches(), c.batches);
        for (const auto& [listNO, on, qty] : c.issues)
            EXPECT_EQ(waiting(listNO), c.waiting.contains(listNO) ? 1 : 0) << listNO.toStdString();
        expectCovered();
    }
}

namespace {
struct SettleBySizes : SettleElsewhere {
    SettleBySizes() : SettleElsewhere(true) {}
};
} // namespace

// A bill whose lines the batches up to its day cannot cover (a batch or a
// size of it would be charged beyond what it holds) is, with the stock test
// on, not settled: the run stops at it and names it, the bills before it
// stay settled and it and those after it wait for a later run. With the
// stock test off the rest goes to the newest batch, as at save.
TEST_F(SettleBySizes, ABillTheBatchesOfItsDayCannotCoverIsLeftWithTheStockTestOn)
{
    const QDate feb(2024, 2, 1);
    const stocktest::Sizes none;
    const struct Case {
        const char* name;
        bool stockTest;
        stocktest::Sizes r9Sizes;
        QList<QPair<double, stocktest::Sizes>> ck1;
        QStringList said;
        QString batches;
        QStringList waiting;
    } cases[] = {
        { "按数量", true, none, { { 40, none } },
          { QStringLiteral("单据“CK1”的物料“牛皮(M001)”库存不足，只剩余25M，不够结转40M，此单据未结转，数据结转已停止！") },
          QStringLiteral("RKR10 0/100, RKR9 5/30"), { QStringLiteral("CK1"), QStringLiteral("CK2") } },
        { "按数量，不检查库存", false, none, { { 40, none } }, { QStringLiteral("数据结转完毕！") },
          QStringLiteral("RKR10 10/100, RKR9 45/30"), {} },
        { "按尺码", true, { { QStringLiteral("S38"), 5 }, { QStringLiteral("S39"), 25 } },
          { { 2, { { QStringLiteral("S39"), 2 } } }, { 10, { { QStringLiteral("S38"), 10 } } } },
          { QStringLiteral("单据“CK1”的物料“牛皮(M001)”38码库存不足，只剩余0M，不够结转10M，此单据未结转，数据结转已停止！") },
          QStringLiteral("RKR10 0/100, RKR9 5/30"), { QStringLiteral("CK1"), QStringLiteral("CK2") } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* t : { "GoodsOutAll_Detail", "GoodsOut_Item", "GoodsOut_Master", "GoodsIN_Item", "GoodsIN_Master" })
            conn().exec(QStringLiteral("DELETE FROM ") + QLatin1String(t));
        l.dm().sys.isCheckGStockQty = c.stockTest;
        l.receipt(QStringLiteral("R9"), 1, QStringLiteral("A"), feb, { { 1, 30, c.r9Sizes } }, 0);
        l.receipt(QStringLiteral("R10"), 1, QStringLiteral("A"), feb.addDays(9), { { 1, 100 } }, 0);
        unchargedIssue(QStringLiteral("CK0"), feb.addDays(1), { { 5, c.r9Sizes.isEmpty() ? none : stocktest::Sizes { { QStringLiteral("S38"), 5 } } } });
        unchargedIssue(QStringLiteral("CK1"), feb.addDays(2), c.ck1);
        unchargedIssue(QStringLiteral("CK2"), feb.addDays(11), { { 10, none } });
        EXPECT_EQ(settle(), c.said);
        EXPECT_EQ(batches(), c.batches);
        for (const char* listNO : { "CK0", "CK1", "CK2" })
            EXPECT_EQ(waiting(QLatin1String(listNO)), c.waiting.contains(QLatin1String(listNO)) ? 1 : 0) << listNO;
        if (c.stockTest)
            expectNoBatchOvercharged();
    }
}

// The stock test on. Depot A, M001: R1 of 02-01 (10: 38 5, 39 5). CK-W of
// 02-05 was saved in its window with the stock test off, sizes ticked: its
// line 1, 10 by quantity, took R1 whole; its line 2, 39: 5, found nothing
// left and waits. Then R2 (10) is received, dated 02-02, and CK2 of 02-06
// (3) waits too. By hand CK-W fits: line 1 on R1 5 and R2 5, line 2 on R1's
// 39. The run weighs CK-W's charged line as its save would: line 1 gives
// way on R1, and the run goes on to CK2. With R2 dated after CK-W (02-07)
// no arrangement fits: the run stops at CK-W in the words of a short bill,
// nothing moved.
TEST_F(SettleBySizes, ABillsChargedLineGivesWayToItsWaitingLineAsAtItsSave)
{
    const struct Case {
        const char* name;
        QDate r2;
        QStringList said;
        QString batches;
        QStringList charges;   // CK-W's: line (its quantity) on batch, quantity and 39
        QStringList waiting;
    } cases[] = {
        { "本单已出库的行让出批次", d(2), { QStringLiteral("数据结转完毕！") }, QStringLiteral("RKR1 10/10, RKR2 8/10"),
          { QStringLiteral("10 RKR1 5 0"), QStringLiteral("10 RKR2 5 0"), QStringLiteral("5 RKR1 5 5") }, {} },
        { "没有可让的批次", d(7),
          { QStringLiteral("单据“CK-W”的物料“牛皮(M001)”库存不足，只剩余0M，不够结转5M，此单据未结转，数据结转已停止！") },
          QStringLiteral("RKR1 10/10, RKR2 0/10"), { QStringLiteral("10 RKR1 10 0") }, { QStringLiteral("CK-W"), QStringLiteral("CK2") } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* t : { "GoodsOutAll_Detail", "GoodsOut_Item", "GoodsOut_Master", "GoodsIN_Item", "GoodsIN_Master" })
            conn().exec(QStringLiteral("DELETE FROM ") + QLatin1String(t));
        l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), d(1), { { 1, 10, { { QStringLiteral("S38"), 5 }, { QStringLiteral("S39"), 5 } } } }, 0);
        l.dm().sys.isCheckGStockQty = false;
        auto w = newBill<materials::TfrmGoodsOut>(d(5));
        w->AdoMaster.setValue(QStringLiteral("BillNO"), QStringLiteral("CK-W"));
        w->AdoMaster.setValue(QStringLiteral("IsUseSize"), 1);
        addLine(*w, 1, 10, 2.0);
        addLine(*w, 1, 5, 2.0, { { QStringLiteral("S39"), 5 } });
        w->bbSaveClick();
        ASSERT_FALSE(w->editing());
        const QString listNO = w->AdoMaster.asString(QStringLiteral("ListNO"));
        ASSERT_EQ(waiting(listNO), 1);
        l.receipt(QStringLiteral("R2"), 1, QStringLiteral("A"), c.r2, { { 1, 10 } }, 0);
        unchargedIssue(QStringLiteral("CK2"), d(6), { { 3, {} } });
        l.dm().sys.isCheckGStockQty = true;

        EXPECT_EQ(settle(), c.said);
        EXPECT_EQ(batches(), c.batches);
        QStringList charges;
        for (const QVariantMap& r : conn().rows(QStringLiteral("SELECT i.Qty AS LineQty, a.BillNO, c.Qty, COALESCE(c.S39, 0) AS S39"
                                                               " FROM GoodsOutAll_Detail c INNER JOIN GoodsOut_Item i ON i.ListNO = c.ListNO"
                                                               " AND i.DetailNO2 = c.DetailNO2 INNER JOIN V_GoodsInAll a ON a.GIN_ID = c.GIN_ID"
                                                               " WHERE c.ListNO = :l"),
                                                {{ QStringLiteral("l"), listNO }}))
            charges << QStringLiteral("%1 %2 %3 %4")
                           .arg(materials::ColumnValue(r, QStringLiteral("LineQty")).toDouble())
                           .arg(materials::ColumnValue(r, QStringLiteral("BillNO")).toString())
                           .arg(materials::ColumnValue(r, QStringLiteral("Qty")).toDouble())
                           .arg(materials::ColumnValue(r, QStringLiteral("S39")).toDouble());
        charges.sort();
        QStringList want = c.charges;
        want.sort();
        EXPECT_EQ(charges, want);
        EXPECT_EQ(waiting(listNO), c.waiting.contains(QStringLiteral("CK-W")) ? 1 : 0);
        EXPECT_EQ(waiting(QStringLiteral("CK2")), c.waiting.contains(QStringLiteral("CK2")) ? 1 : 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM (SELECT ListNO, DetailNO2, GIN_ID FROM GoodsOutAll_Detail"
                                       " GROUP BY ListNO, DetailNO2, GIN_ID HAVING COUNT(*) > 1) s")),
                  0)
            << "a line with two rows on one batch";
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsOut_Item i WHERE ABS(i.Qty - (SELECT SUM(c.Qty) FROM GoodsOutAll_Detail c"
                                       " WHERE c.ListNO = i.ListNO AND c.DetailNO2 = i.DetailNO2)) > 0.001")),
                  0)
            << "a charged line whose charges are not it";
        expectNoBatchOvercharged();
    }
}

// An issue of 3 of M001 from depot A dated 02-13, saved in its window with
// the stock test off while A held nothing, waits for settlement; a receipt
// of 10 into A is dated 02-14. No batch of A is there by 02-13: with the
// stock test on the run stops at the issue in the words of a short bill,
// nothing charged, and the issue waits for a later run; with the test off
// it takes up the receipt after its day, so what is on hand is worth what
// that batch holds.
TEST_F(SettleElsewhere, ABillNoBatchOfItsDayCoversIsNeverMarkedSettledWithTheStockTestOn)
{
    for (const bool stockTest : { true, false }) {
        SCOPED_TRACE(stockTest ? "检查库存" : "不检查库存");
        for (const char* t : { "GoodsOutAll_Detail", "GoodsOut_Item", "GoodsOut_Master", "GoodsIN_Item", "GoodsIN_Master" })
            conn().exec(QStringLiteral("DELETE FROM ") + QLatin1String(t));
        l.dm().sys.isCheckGStockQty = false;
        materials::TfrmGoodsOut f(l.dm());
        f.open();
        f.bbAddListClick();
        f.AdoMaster.setValue(QStringLiteral("BillNO"), QStringLiteral("CK-13"));
        f.AdoMaster.setValue(QStringLiteral("Create_Date"), doctest::at(QDate(2024, 2, 13)));
        f.AdoMaster.setValue(QStringLiteral("DepotNO"), QStringLiteral("A"));
        f.AdoMaster.setValue(QStringLiteral("DeptName"), QStringLiteral("裁断车间"));
        addLine(f, 1, 3, 2.0);
        f.bbSaveClick();
        ASSERT_FALSE(f.editing());
        const QString listNO = f.AdoMaster.asString(QStringLiteral("ListNO"));
        ASSERT_EQ(waiting(listNO), 1);
        l.receipt(QStringLiteral("R14"), 1, QStringLiteral("A"), QDate(2024, 2, 14), { { 1, 10 } }, 0);
        l.dm().sys.isCheckGStockQty = stockTest;

        EXPECT_EQ(settle(), QStringList { stockTest ? QStringLiteral("单据“CK-13”的物料“牛皮(M001)”库存不足，只剩余0M，不够结转3M，"
                                                                     "此单据未结转，数据结转已停止！")
                                                    : QStringLiteral("数据结转完毕！") });
        EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT COALESCE(SUM(Qty), 0) FROM GoodsOutAll_Detail")), stockTest ? 0 : 3);
        EXPECT_EQ(conn().scalar(QStringLiteral("SELECT COALESCE(WhereSQL, '') FROM GoodsOut_Item")).toString(),
                  stockTest ? QString() : QStringLiteral("Settle"));
        EXPECT_EQ(waiting(listNO), stockTest ? 1 : 0);
    }
}

// While the run goes, the clerk of another workstation moves a bill still
// waiting to depot B: its line deleted, the depot changed, the line typed
// again and saved (no batch of B takes it). When its turn comes the run
// spreads it where it is now, not over depot A's batches it was listed in.
TEST_F(SettleElsewhere, ABillMovedToAnotherDepotDuringTheRunIsSpreadWhereItIsNow)
{
    l.dm().sys.isCheckGStockQty = false;
    l.receipt(QStringLiteral("R9"), 1, QStringLiteral("A"), QDate(2024, 2, 1), { { 1, 30 } }, 0);
    unchargedIssue(QStringLiteral("CK1"), QDate(2024, 2, 3), { { 5, {} } });
    unchargedIssue(QStringLiteral("CK2"), QDate(2024, 2, 4), { { 10, {} } });
    bool moved = false;
    EXPECT_EQ(settle([&] {
                  testsupport::Workstation w(l.mdb, 1);
                  materials::TfrmGoodsOut f(w.dm);
                  f.open();
                  ASSERT_TRUE(f.AdoMaster.locate(QStringLiteral("ListNO"), QStringLiteral("CK2")));
                  f.bbEditClick();
                  f.bbDelClick();
                  f.AdoMaster.setValue(QStringLiteral("DepotNO"), QStringLiteral("B"));
                  f.AdoMaster.setValue(QStringLiteral("DeptName"), QStringLiteral("裁断车间"));
                  addLine(f, 1, 10, 2.0);
                  f.bbSaveClick();
                  moved = !f.editing();
              }),
              QStringList { QStringLiteral("数据结转完毕！") });
    ASSERT_TRUE(moved);
    EXPECT_EQ(batches(), QStringLiteral("RKR9 5/30"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsOutAll_Detail WHERE ListNO = 'CK2'")), 0);
    EXPECT_EQ(conn().scalar(QStringLiteral("SELECT WhereSQL FROM GoodsOut_Item WHERE ListNO = 'CK2'")).toString(), QStringLiteral("Settle"));
}

// The stock test on. R9 of 02-01 (30) and R10 of 02-10 (100); an issue of
// 03-20 saved at another workstation took R9 whole. A bill of 02-05 waiting
// for settlement takes the batch of its day as a save would: the spread
// charge of the later issue moves on to R10, which its day reaches, and the
// run settles it.
TEST_F(SettleElsewhere, AWaitingBillTakesTheBatchOfItsDayAndALaterSpreadChargeMovesOn)
{
    l.receipt(QStringLiteral("R9"), 1, QStringLiteral("A"), QDate(2024, 2, 1), { { 1, 30 } }, 0);
    l.receipt(QStringLiteral("R10"), 1, QStringLiteral("A"), QDate(2024, 2, 10), { { 1, 100 } }, 0);
    ASSERT_TRUE(issueElsewhere(30));
    ASSERT_EQ(batches(), QStringLiteral("RKR10 0/100, RKR9 30/30"));
    unchargedIssue(QStringLiteral("CK1"), QDate(2024, 2, 5), { { 10, {} } });
    EXPECT_EQ(settle(), QStringList { QStringLiteral("数据结转完毕！") });
    EXPECT_EQ(batches(), QStringLiteral("RKR10 10/100, RKR9 30/30"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsOutAll_Detail c INNER JOIN V_GoodsInAll a ON a.GIN_ID = c.GIN_ID"
                                   " WHERE c.ListNO = 'CK1' AND a.BillNO = 'RKR9' AND c.Qty = 10")),
              1);
    EXPECT_EQ(waiting(QStringLiteral("CK1")), 0);
    expectCovered();
}

// The stock test on. R9 of 02-01 and R10 of 02-08 (10 each) and R11 of 02-12
// (20); issues saved at another workstation took R9 on 02-09 and R10 on
// 02-13. A bill of 02-05 for 10 waiting for settlement takes R9, as every
// day's stock holds it: the 02-09 issue's charge moves on to R10, and the
// 02-13 issue's, which held R10, on to R11 in turn. The run settles it and
// goes on to the bill of 02-20 after it, which takes what R11 has left.
TEST_F(SettleElsewhere, AWaitingBillMovesLaterChargesDownTheChainAndTheRunGoesOn)
{
    l.receipt(QStringLiteral("R9"), 1, QStringLiteral("A"), QDate(2024, 2, 1), { { 1, 10 } }, 0);
    l.receipt(QStringLiteral("R10"), 1, QStringLiteral("A"), QDate(2024, 2, 8), { { 1, 10 } }, 0);
    l.receipt(QStringLiteral("R11"), 1, QStringLiteral("A"), QDate(2024, 2, 12), { { 1, 20 } }, 0);
    ASSERT_TRUE(issueElsewhere(10, QDate(2024, 2, 9), QStringLiteral("CK-W1")));
    ASSERT_TRUE(issueElsewhere(10, QDate(2024, 2, 13), QStringLiteral("CK-W2")));
    ASSERT_EQ(batches(), QStringLiteral("RKR10 10/10, RKR11 0/20, RKR9 10/10"));
    unchargedIssue(QStringLiteral("CK1"), QDate(2024, 2, 5), { { 10, {} } });
    unchargedIssue(QStringLiteral("CK2"), QDate(2024, 2, 20), { { 5, {} } });
    EXPECT_EQ(settle(), QStringList { QStringLiteral("数据结转完毕！") });
    EXPECT_EQ(batches(), QStringLiteral("RKR10 10/10, RKR11 15/20, RKR9 10/10"));
    // Each bill on batches of its own day or before.
    QStringList on;
    for (const QVariantMap& r : conn().rows(QStringLiteral("SELECT m.BillNO, a.BillNO AS Batch, c.Qty FROM GoodsOutAll_Detail c"
                                                           " INNER JOIN GoodsOut_Master m ON m.ListNO = c.ListNO"
                                                           " INNER JOIN V_GoodsInAll a ON a.GIN_ID = c.GIN_ID")))
        on << QStringLiteral("%1 %2 %3")
                  .arg(materials::ColumnValue(r, QStringLiteral("BillNO")).toString(), materials::ColumnValue(r, QStringLiteral("Batch")).toString())
                  .arg(materials::ColumnValue(r, QStringLiteral("Qty")).toDouble());
    on.sort();
    EXPECT_EQ(on.join(QStringLiteral(", ")), QStringLiteral("CK-W1 RKR10 10, CK-W2 RKR11 10, CK1 RKR9 10, CK2 RKR11 5"));
    EXPECT_EQ(waiting(QStringLiteral("CK1")), 0);
    EXPECT_EQ(waiting(QStringLiteral("CK2")), 0);
    expectCovered();
}

// The stock test on. R9 of 02-01, R10 of 02-08 and R11 of 02-12, 10 each;
// an issue of 02-13 saved at another workstation took 15, R9 10 and R10 5.
// A bill of 02-05 for 5 (or of 02-08 for 10, or both) waiting for
// settlement takes R9 (and R10) as a save would: the later issue's charges
// move on, onto R10 where it already has a row (or on to R11), and it keeps
// all of its 15, in one row per batch. The run settles the bills.
TEST_F(SettleElsewhere, ALaterChargeMovedOntoABatchItsLineHoldsAddsToThatRowAndTheLineStaysWhole)
{
    const struct Case {
        const char* name;
        QList<QPair<QDate, double>> waiting;
    } cases[] = {
        { "移到已有的批次", { { d(5), 5 } } },
        { "移到下一个批次", { { d(8), 10 } } },
        { "先后两张", { { d(5), 5 }, { d(8), 10 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* t : { "GoodsOut_Master", "GoodsOut_Item", "GoodsOutAll_Detail", "GoodsIN_Item", "GoodsIN_Master" })
            conn().exec(QStringLiteral("DELETE FROM ") + QLatin1String(t));
        for (const auto& [listNO, day] : { std::pair { "R9", 1 }, std::pair { "R10", 8 }, std::pair { "R11", 12 } })
            l.receipt(QLatin1String(listNO), 1, QStringLiteral("A"), d(day), { { 1, 10 } }, 0);
        ASSERT_TRUE(issueElsewhere(15, d(13), QStringLiteral("CK-W1")));
        for (int n = 0; n < c.waiting.size(); ++n)
            unchargedIssue(QStringLiteral("CK%1").arg(n + 1), c.waiting[n].first, { { c.waiting[n].second, {} } });
        EXPECT_EQ(settle(), QStringList { QStringLiteral("数据结转完毕！") });
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM V_GoodsOutSettle")), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM (SELECT ListNO, DetailNO2, GIN_ID FROM GoodsOutAll_Detail"
                                       " GROUP BY ListNO, DetailNO2, GIN_ID HAVING COUNT(*) > 1) s")),
                  0)
            << "a line with two rows on one batch";
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsOut_Item i WHERE ABS(i.Qty - COALESCE((SELECT SUM(c.Qty)"
                                       " FROM GoodsOutAll_Detail c WHERE c.ListNO = i.ListNO AND c.DetailNO2 = i.DetailNO2), 0)) > 0.001")),
                  0)
            << "a line whose charges are not it: " << batches().toStdString();
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsOutAll_Detail c INNER JOIN GoodsOut_Master m ON m.ListNO = c.ListNO"
                                       " INNER JOIN V_GoodsInAll b ON b.GIN_ID = c.GIN_ID WHERE %1 > %2")
                            .arg(conn().dialect().dateOnly(QStringLiteral("b.Create_Date")), conn().dialect().dateOnly(QStringLiteral("m.Create_Date")))),
                  0)
            << "a bill on a batch dated after it";
        expectCovered();
    }
}

// The stock test on. Depot A, M001: R9 of 02-01, R10 of 02-05 and R11 of
// 02-10, 10 each; issues saved at another workstation: CK-W1 of 02-05 took
// R9, CK-W2 of 02-10 took R10. CK1 of 02-02 (5) waits for settlement: the
// run takes R9 for it, moving 5 of CK-W1 on to R10 and so 5 of CK-W2 on to
// R11. At the same moment another workstation deletes CK-W2, or CK1 itself:
//   - the run is under way (CK1 written, not committed): the delete waits
//     for it, then takes every charge of its bill, those the run moved or
//     spread too;
//   - the delete is under way: the run waits for it, then settles CK1 on
//     what is left (only CK-W1's 5 moving on), or passes over CK1, gone.
// The run ends with "数据结转完毕！" and no charge is left without its line.
TEST_F(SettleElsewhere, ABillDeletedWhileTheRunMovesChargesLeavesNoChargeBehind)
{
    const struct Case {
        const char* name;
        QString deleted;
        bool runFirst;   // else the delete is under way first
        QString batches;
    } cases[] = {
        { "结转在先，删除以后单据", QStringLiteral("CK-W2"), true, QStringLiteral("RKR10 5/10, RKR11 0/10, RKR9 10/10") },
        { "删除以后单据在先，结转", QStringLiteral("CK-W2"), false, QStringLiteral("RKR10 5/10, RKR11 0/10, RKR9 10/10") },
        { "结转在先，删除待结转单据", QStringLiteral("CK1"), true, QStringLiteral("RKR10 10/10, RKR11 5/10, RKR9 5/10") },
        { "删除待结转单据在先，结转", QStringLiteral("CK1"), false, QStringLiteral("RKR10 10/10, RKR11 0/10, RKR9 10/10") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* t : { "GoodsOutAll_Detail", "GoodsOut_Item", "GoodsOut_Master", "GoodsIN_Item", "GoodsIN_Master" })
            conn().exec(QStringLiteral("DELETE FROM ") + QLatin1String(t));
        l.receipt(QStringLiteral("R9"), 1, QStringLiteral("A"), QDate(2024, 2, 1), { { 1, 10 } }, 0);
        l.receipt(QStringLiteral("R10"), 1, QStringLiteral("A"), QDate(2024, 2, 5), { { 1, 10 } }, 0);
        l.receipt(QStringLiteral("R11"), 1, QStringLiteral("A"), QDate(2024, 2, 10), { { 1, 10 } }, 0);
        ASSERT_TRUE(issueElsewhere(10, QDate(2024, 2, 5), QStringLiteral("CK-W1")));
        ASSERT_TRUE(issueElsewhere(10, QDate(2024, 2, 10), QStringLiteral("CK-W2")));
        unchargedIssue(QStringLiteral("CK1"), QDate(2024, 2, 2), { { 5, {} } });
        ASSERT_EQ(batches(), QStringLiteral("RKR10 10/10, RKR11 0/10, RKR9 10/10"));
        const QString deleted =
            conn().scalar(QStringLiteral("SELECT ListNO FROM GoodsOut_Master WHERE BillNO = :b"), { { QStringLiteral("b"), c.deleted } }).toString();

        QStringList said, deleteTold;
        bool gone = false;
        std::unique_ptr<materials::TfrmSettle> run;
        const auto prepareRun = [&](core::TDM& dm) {
            run = std::make_unique<materials::TfrmSettle>(dm);
            run->FormShow();
            run->fromDate = QDate(2024, 2, 1);
            run->toDate = QDate(2024, 2, 29);
        };
        std::unique_ptr<materials::TfrmGoodsOut> bill;
        const auto openBill = [&](testsupport::Workstation& w) {
            w.prompter.answerYes = true;
            bill = std::make_unique<materials::TfrmGoodsOut>(w.dm);
            bill->open();
            if (!bill->AdoMaster.locate(QStringLiteral("ListNO"), deleted))
                throw std::runtime_error("the bill to delete is not listed");
        };
        const auto runDone = [&](testsupport::Workstation& w) {
            said = w.prompter.texts;
            run.reset();
        };
        const auto deleteDone = [&](testsupport::Workstation& w) {
            gone = bill->AdoMaster.isEmpty() || bill->AdoMaster.asString(QStringLiteral("ListNO")) != deleted;
            deleteTold = w.prompter.texts;
            bill.reset();
        };
        QStringList errors;
        if (c.runFirst) {
            errors = testsupport::RunWhileHeld(
                l.mdb,
                [&](testsupport::Workstation& w, const testsupport::HeldStep& hold) {
                    prepareRun(w.dm);
                    hold([&] { run->bbRunClick(); });
                    runDone(w);
                },
                [&](testsupport::Workstation& w) {
                    openBill(w);
                    bill->bbAlldelClick();
                    deleteDone(w);
                });
        } else {
            errors = testsupport::RunWhileHeld(
                l.mdb,
                [&](testsupport::Workstation& w, const testsupport::HeldStep& hold) {
                    openBill(w);
                    hold([&] { bill->bbAlldelClick(); });
                    deleteDone(w);
                },
                [&](testsupport::Workstation& w) {
                    prepareRun(w.dm);
                    run->bbRunClick();
                    runDone(w);
                });
        }
        ASSERT_EQ(errors, QStringList({ QString(), QString() })) << errors.join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(said, QStringList { QStringLiteral("数据结转完毕！") });
        EXPECT_TRUE(gone) << deleteTold.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(deleteTold.size(), 1) << deleteTold.join(QLatin1Char('|')).toStdString();   // the question only
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsOut_Master WHERE ListNO = '%1'").arg(deleted)), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GoodsOutAll_Detail c WHERE NOT EXISTS (SELECT 1 FROM GoodsOut_Item i"
                                       " WHERE i.ListNO = c.ListNO AND i.DetailNO2 = c.DetailNO2)")),
                  0)
            << "a charge without its line";
        EXPECT_EQ(batches(), c.batches);
        if (c.deleted != QLatin1String("CK1"))
            EXPECT_EQ(waiting(QStringLiteral("CK1")), 0);
        expectCovered();
    }
}
