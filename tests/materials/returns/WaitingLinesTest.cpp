// With the stock test off, a line of any of the five outgoing windows saved
// when its depot holds nothing for it waits: the receipt that brings its
// material (物料入库 at its save, a transfer in, a count's gain at its audit)
// takes it up, read by day, and so does 数据结转. What is on hand is then
// worth what its batches hold in 物料库存查询 and 物料库存汇总表, whichever
// was saved first and whether the receipt is dated before the line or after.

#include "OutgoingWindows.h"
#include "ReturnsFixture.h"

#include "materials/GoodsCheck.h"
#include "materials/GoodsOutTW.h"
#include "materials/GoodsReports.h"
#include "materials/GoodsStock.h"
#include "materials/Settle.h"

#include <functional>
#include <random>
#include <string>

using namespace returnstest;

namespace {

QDate march(int day)
{
    return QDate(2024, 3, day);
}

struct Waiting : Returns {
    Waiting()
    {
        testsupport::grantModuleRights(conn(), l.dm().CurrentUserId, materials::TfrmGoodsOutTW::ModuleNo, QStringLiteral("11111111111"));
        testsupport::grantModuleRights(conn(), l.dm().CurrentUserId, materials::TfrmGoodsCheck::ModuleNo, QStringLiteral("11111111111"));
        l.dm().sys.isCheckGStockQty = false;   // a new site's default
        l.dm().sys.MoneyPoint = 2;
        l.dm().sys.BillDays = 60;
        // 进价 far from the receipts' prices: a line valued at it shows.
        conn().exec(QStringLiteral("UPDATE Goods SET CostPrice = 9.99 WHERE GoodsNO = 1"));
    }

    // A bill of the window on day, M001 × qty typed, saved (and audited);
    // its ListNO.
    QString slip(const Window& w, const QDate& day, double qty, bool audit = false, qint64 gin = 0)
    {
        auto f = newBillOf(w, l.dm(), at(day));
        db::Dataset& i = f->AdoItem;
        i.append();
        i.setValue(QStringLiteral("ListNO"), listNO(*f));
        i.setValue(QStringLiteral("GoodsNO"), 1);
        if (w.outside)
            i.setValue(QStringLiteral("GoodsNO1"), 1);
        if (gin)
            i.setValue(QStringLiteral("GIN_ID"), gin);
        i.post();
        i.edit();
        i.setValue(QStringLiteral("Qty"), qty);
        if (w.outside)
            i.setValue(QStringLiteral("Qty1"), qty);
        i.post();
        EXPECT_TRUE(saved(*f)) << w.name << " not saved: " << prompter().messageTexts().join(QStringLiteral(" | ")).toStdString();
        if (audit) {
            prompter().expectMessage(QStringLiteral("真的要审核"), core::Ok);
            f->bbCheckupClick();
            EXPECT_EQ(f->AdoMaster.asInt(QStringLiteral("State")), 1) << w.name;
        }
        return listNO(*f);
    }

    // 物料入库 of depot A on day, M001 qty at price, saved and audited at its window.
    QString receive(const QDate& day, double qty, double price)
    {
        auto f = newBill<materials::TfrmGoodsIN>(day);
        addLine(*f, 1, qty, price);
        EXPECT_TRUE(saved(*f)) << prompter().messageTexts().join(QStringLiteral(" | ")).toStdString();
        prompter().expectMessage(QStringLiteral("真的要审核"), core::Ok);
        f->bbCheckupClick();
        EXPECT_EQ(f->AdoMaster.asInt(QStringLiteral("State")), 1);
        return listNO(*f);
    }

    qint64 batchOf(const QString& listNO)
    {
        return conn().scalar(QStringLiteral("SELECT a.GIN_ID FROM V_GoodsInAll a WHERE a.BillNO = (SELECT BillNO FROM GoodsIN_Master WHERE ListNO = :l)"),
                             { { QStringLiteral("l"), listNO } })
            .toLongLong();
    }

    // 物料库存查询 of depot A as of the end of day: M001's quantity and money.
    QPair<double, double> stockOn(const QDate& day)
    {
        materials::TfrmGoodsStock w(l.dm());
        w.FormCreate();
        w.FormShow();
        framework::setFilterValue(w.filters, QStringLiteral("DepotNO"), QStringLiteral("A"));
        framework::setFilterValue(w.filters, QStringLiteral("StartDate"), day.toString(QStringLiteral("yyyy-MM-dd")));
        framework::setFilterValue(w.filters, QStringLiteral("RzCheckBox2"), QStringLiteral("1"));
        w.bbFindClick();
        QPair<double, double> out { 0, 0 };
        for (int r = 0; r < w.AdoItem.recordCount(); ++r)
            if (w.AdoItem.valueAt(r, QStringLiteral("GoodsNO_BM")).toString() == QLatin1String("M001")) {
                out.first += w.AdoItem.valueAt(r, QStringLiteral("StockQty")).toDouble();
                out.second += w.AdoItem.valueAt(r, QStringLiteral("StockMoney")).toDouble();
            }
        return out;
    }

    // 物料库存汇总表 of depot A for March to day: M001's closing quantity and money.
    QPair<double, double> summaryTo(const QDate& day)
    {
        materials::TfrmGoodsJXC w(l.dm());
        w.FormCreate();
        w.FormShow();
        framework::setFilterValue(w.filters, QStringLiteral("DepotNO"), QStringLiteral("A"));
        framework::setFilterValue(w.filters, QStringLiteral("StartDate"), QStringLiteral("2024-03-01"));
        framework::setFilterValue(w.filters, QStringLiteral("EndDate"), day.toString(QStringLiteral("yyyy-MM-dd")));
        w.bbFilterClick();
        QPair<double, double> out { 0, 0 };
        for (int r = 0; r < w.AdoItem.recordCount(); ++r)
            if (w.AdoItem.valueAt(r, QStringLiteral("GoodsNO_BM")).toString() == QLatin1String("M001")) {
                out.first += w.AdoItem.valueAt(r, QStringLiteral("EQty")).toDouble();
                out.second += w.AdoItem.valueAt(r, QStringLiteral("EMoney")).toDouble();
            }
        return out;
    }

    // What the bill's lines are charged in all.
    double chargedOf(const QString& listNO)
    {
        return conn().scalar(QStringLiteral("SELECT COALESCE(SUM(Qty), 0) FROM GoodsOutAll_Detail WHERE ListNO = :l"), { { QStringLiteral("l"), listNO } })
            .toDouble();
    }

    void settle()
    {
        materials::TfrmSettle form(l.dm());
        form.FormShow();
        form.fromDate = march(1);
        form.toDate = march(31);
        l.prompter.expectMessage(QStringLiteral("数据结转完毕"));
        form.bbRunClick();
    }
};

// The receipt dated before the line or after it, saved after it or before.
struct Shape {
    int receiptDay;
    bool receiptFirst;
};

struct WaitingShapes : Waiting, ::testing::WithParamInterface<std::tuple<int, Shape>> {};

} // namespace

// 领料出库 (or any of the five) of 03-05, M001 × 5 with nothing in stock,
// and 物料入库 of M001 10 @3.00: whichever comes first and whatever its
// day, the line ends on the receipt's batch, and from the later of the two
// days on the depot holds 5 worth 15.00 in both reports.
TEST_P(WaitingShapes, TheLineTakesTheReceiptsBatchAndTheStockIsWorthWhatItHolds)
{
    const Window& w = windows()[std::get<0>(GetParam())];
    const Shape shape = std::get<1>(GetParam());
    QString issue, receipt;
    if (shape.receiptFirst)
        receipt = receive(march(shape.receiptDay), 10, 3.0);
    // Audited: 物料库存汇总表 counts audited bills.
    issue = slip(w, march(5), 5, true);
    if (!shape.receiptFirst) {
        EXPECT_DOUBLE_EQ(chargedOf(issue), 0) << w.name << ": nothing in stock, nothing charged";
        receipt = receive(march(shape.receiptDay), 10, 3.0);
    }
    const qint64 gin = batchOf(receipt);
    EXPECT_DOUBLE_EQ(conn().scalar(QStringLiteral("SELECT SUM(Qty) FROM GoodsOutAll_Detail WHERE ListNO = :l AND GIN_ID = :g"),
                                   { { QStringLiteral("l"), issue }, { QStringLiteral("g"), gin } })
                         .toDouble(),
                     5)
        << w.name;
    const QPair<double, double> on = stockOn(march(31));
    EXPECT_DOUBLE_EQ(on.first, 5) << w.name;
    EXPECT_NEAR(on.second, 15.0, 1e-9) << w.name;
    const QPair<double, double> summary = summaryTo(march(31));
    EXPECT_DOUBLE_EQ(summary.first, 5) << w.name;
    EXPECT_NEAR(summary.second, 15.0, 1e-9) << w.name;
    // On the line's day, with the receipt dated before it, the same.
    if (shape.receiptDay <= 5) {
        const QPair<double, double> day = stockOn(march(5));
        EXPECT_DOUBLE_EQ(day.first, 5) << w.name;
        EXPECT_NEAR(day.second, 15.0, 1e-9) << w.name;
    }
    // 数据结转 finds nothing more to take.
    settle();
    EXPECT_DOUBLE_EQ(chargedOf(issue), 5) << w.name;
}

INSTANTIATE_TEST_SUITE_P(FiveWindows, WaitingShapes,
                         ::testing::Combine(::testing::Range(0, 5),
                                            ::testing::Values(Shape { 1, false }, Shape { 10, false }, Shape { 1, true }, Shape { 10, true })),
                         [](const auto& info) {
                             const Shape s = std::get<1>(info.param);
                             return QStringLiteral("window%1_day%2_%3")
                                 .arg(std::get<0>(info.param))
                                 .arg(s.receiptDay)
                                 .arg(s.receiptFirst ? QStringLiteral("receiptFirst") : QStringLiteral("lineFirst"))
                                 .toStdString();
                         });

namespace {
struct WaitingWindows : Waiting, ::testing::WithParamInterface<int> {};
} // namespace

// I1 of 03-02 × 5 waits where a later bill holds its day's batch: R1 03-01
// 10 @2.00 is all I2's (03-05 × 10). The receipt R2 of 03-04 10 @3.00 lets
// I1 take R1 after all, I2 moving 5 on to R2: on 03-02 the depot holds 5
// worth 10.00, as R1's batch does.
TEST_P(WaitingWindows, AReceiptAfterTheLineMovesALaterBillOnSoTheLineTakesItsDaysBatch)
{
    const Window& w = windows()[GetParam()];
    const QString r1 = receive(march(1), 10, 2.0);
    const QString i2 = slip(w, march(5), 10);
    const QString i1 = slip(w, march(2), 5);
    EXPECT_DOUBLE_EQ(chargedOf(i1), 0) << w.name;
    const QString r2 = receive(march(4), 10, 3.0);
    EXPECT_DOUBLE_EQ(charges(i1).value(batchOf(r1)), 5) << w.name;
    EXPECT_DOUBLE_EQ(charges(i2).value(batchOf(r1)), 5) << w.name;
    EXPECT_DOUBLE_EQ(charges(i2).value(batchOf(r2)), 5) << w.name;
    const QPair<double, double> day = stockOn(march(2));
    EXPECT_DOUBLE_EQ(day.first, 5) << w.name;
    EXPECT_NEAR(day.second, 10.0, 1e-9) << w.name;
    EXPECT_NEAR(stockOn(march(31)).second, 15.0, 1e-9) << w.name;
}

// The same ledger where R2 came in without taking anything up (booked while
// the stock test was on): 数据结转 with the test off takes I1 as its save
// would, I2 moving on, and never marks it settled without a charge.
TEST_P(WaitingWindows, SettlementTakesAWaitingLineOfEveryWindowByDay)
{
    const Window& w = windows()[GetParam()];
    const QString r1 = receive(march(1), 10, 2.0);
    const QString i2 = slip(w, march(5), 10);
    const QString i1 = slip(w, march(2), 5);
    l.dm().sys.isCheckGStockQty = true;
    const QString r2 = receive(march(4), 10, 3.0);
    l.dm().sys.isCheckGStockQty = false;
    EXPECT_DOUBLE_EQ(chargedOf(i1), 0) << w.name;
    settle();
    EXPECT_DOUBLE_EQ(charges(i1).value(batchOf(r1)), 5) << w.name;
    EXPECT_DOUBLE_EQ(charges(i2).value(batchOf(r2)), 5) << w.name;
    const QPair<double, double> day = stockOn(march(2));
    EXPECT_DOUBLE_EQ(day.first, 5) << w.name;
    EXPECT_NEAR(day.second, 10.0, 1e-9) << w.name;
}

// A line that took up a receipt after its day takes the batch of its day
// once one comes: on its day the depot is worth what that batch holds.
TEST_P(WaitingWindows, ALineOnALaterReceiptMovesToTheBatchOfItsDayWhenOneComes)
{
    const Window& w = windows()[GetParam()];
    const QString issue = slip(w, march(5), 5);
    const QString later = receive(march(10), 10, 3.0);
    EXPECT_DOUBLE_EQ(charges(issue).value(batchOf(later)), 5) << w.name;
    const QString first = receive(march(1), 10, 2.0);
    EXPECT_DOUBLE_EQ(charges(issue).value(batchOf(first)), 5) << w.name;
    EXPECT_DOUBLE_EQ(charges(issue).value(batchOf(later)), 0) << w.name;
    const QPair<double, double> day = stockOn(march(5));
    EXPECT_DOUBLE_EQ(day.first, 5) << w.name;
    EXPECT_NEAR(day.second, 10.0, 1e-9) << w.name;
    EXPECT_NEAR(stockOn(march(31)).second, 40.0, 1e-9) << w.name;
}

// R1 of 03-01 holds 6 @2.00, R2 of 03-02 10 @3.00. A line of 03-05 naming
// R1 × 9 takes R1's 6 and 3 of R2, with the stock test off as well: no
// batch is charged beyond what it holds while the depot holds the rest.
TEST_P(WaitingWindows, ALineNamingItsBatchTakesNoMoreOfItThanItHolds)
{
    const Window& w = windows()[GetParam()];
    const qint64 r1 = batchOf(receive(march(1), 6, 2.0));
    const qint64 r2 = batchOf(receive(march(2), 10, 3.0));
    const QString issue = slip(w, march(5), 9, false, r1);
    EXPECT_EQ(charges(issue), (QMap<qint64, double> { { r1, 6 }, { r2, 3 } })) << w.name;
    EXPECT_EQ(conn().scalar(QStringLiteral("SELECT GIN_ID FROM %1 WHERE ListNO = :l").arg(w.lineTable), { { QStringLiteral("l"), issue } }).toLongLong(), r1)
        << w.name << ": the line still names its batch";
    const QPair<double, double> on = stockOn(march(31));
    EXPECT_DOUBLE_EQ(on.first, 7) << w.name;
    EXPECT_NEAR(on.second, 21.0, 1e-9) << w.name;
}

INSTANTIATE_TEST_SUITE_P(FiveWindows, WaitingWindows, ::testing::Range(0, 5));

// R1 and R2 of 03-01, 10 each at 2.00 and 2.45; the issue of 03-06 × 10 took
// R1 and is audited (its cost 20.00). A 领料出库 of 03-27 naming R1 never
// moves it onto R2: with the stock test on it is refused, without it it
// takes R2, R1 having nothing for it.
TEST_F(Waiting, ASaveNeverChangesWhatAnAuditedEarlierBillWasCharged)
{
    for (const bool stockTest : { true, false }) {
        SCOPED_TRACE(stockTest ? "检查库存" : "不检查库存");
        for (const char* t : { "GoodsOutAll_Detail", "GoodsOut_Item", "GoodsOut_Master", "GoodsIN_Item", "GoodsIN_Master" })
            conn().exec(QStringLiteral("DELETE FROM ") + QLatin1String(t));
        l.dm().sys.isCheckGStockQty = stockTest;
        const qint64 r1 = batchOf(receive(march(1), 10, 2.0));
        const qint64 r2 = batchOf(receive(march(1), 10, 2.45));
        const QString audited = slip(windows()[0], march(6), 10, true);
        ASSERT_EQ(charges(audited), (QMap<qint64, double> { { r1, 10 } }));
        if (stockTest)
            prompter().expectMessage(QStringLiteral("库存不足"));
        auto f = windows()[0].open(l.dm());
        f->bbAddListClick();
        f->AdoMaster.setValue(QStringLiteral("Create_Date"), at(march(27)));
        f->AdoMaster.setValue(QStringLiteral("DepotNO"), QStringLiteral("A"));
        f->AdoMaster.setValue(QStringLiteral("DeptName"), QStringLiteral("裁断车间"));
        db::Dataset& i = f->AdoItem;
        i.append();
        i.setValue(QStringLiteral("ListNO"), listNO(*f));
        i.setValue(QStringLiteral("GoodsNO"), 1);
        i.setValue(QStringLiteral("GIN_ID"), r1);
        i.post();
        i.edit();
        i.setValue(QStringLiteral("Qty"), 10);
        i.post();
        EXPECT_EQ(saved(*f), !stockTest);
        if (stockTest)
            f->bbCancelClick();
        else
            EXPECT_EQ(charges(listNO(*f)), (QMap<qint64, double> { { r2, 10 } }));
        EXPECT_EQ(charges(audited), (QMap<qint64, double> { { r1, 10 } }));
        EXPECT_EQ(prompter().pending(), 0);
    }
}

// A transfer into the depot is a receipt there: 10 @2.00 received in B,
// 6 of them sent to A on 03-03, where an issue of 03-05 waits for 5.
TEST_F(Waiting, ATransferInTakesUpAWaitingLine)
{
    const QString issue = slip(windows()[0], march(5), 5);
    auto in = newBill<materials::TfrmGoodsIN>(march(1), QStringLiteral("B"));
    addLine(*in, 1, 10, 2.0);
    ASSERT_TRUE(saved(*in));
    auto move = newTransfer(QStringLiteral("B"), QStringLiteral("A"), march(3));
    addLine(*move, 1, 6);
    ASSERT_TRUE(saved(*move)) << prompter().messageTexts().join(QStringLiteral(" | ")).toStdString();
    const qint64 moved = conn().scalar(QStringLiteral("SELECT GIN_ID FROM V_GoodsInAll WHERE DepotNO = 'A'")).toLongLong();
    EXPECT_DOUBLE_EQ(charges(issue).value(moved), 5);
    const double price = conn().scalar(QStringLiteral("SELECT Price FROM V_GoodsInAll WHERE GIN_ID = :g"), { { QStringLiteral("g"), moved } }).toDouble();
    const QPair<double, double> on = stockOn(march(31));
    EXPECT_DOUBLE_EQ(on.first, 1);
    EXPECT_NEAR(on.second, price, 1e-9);
}

// A count's gain is a batch from its audit: R1 of 03-01 is all I2's (03-02
// × 10), I1 of 03-05 × 5 waits; a count of 03-03 that finds 8 where the
// book has none takes I1 up at its audit.
TEST_F(Waiting, ACountsGainTakesUpAWaitingLineAtItsAudit)
{
    receive(march(1), 10, 2.0);
    // Audited: the count's period needs every bill up to its day audited.
    slip(windows()[0], march(2), 10, true);
    const QString i1 = slip(windows()[0], march(5), 5);
    EXPECT_DOUBLE_EQ(chargedOf(i1), 0);
    auto sheet = newBill<materials::TfrmGoodsCheck>(march(3));
    db::Dataset& line = sheet->AdoItem;
    line.append();
    line.setValue(QStringLiteral("GoodsNO"), 1);
    line.setValue(QStringLiteral("FactQty"), 8);
    line.post();
    ASSERT_TRUE(saved(*sheet));
    EXPECT_DOUBLE_EQ(chargedOf(i1), 0) << "a sheet saved books nothing yet";
    // A typed line's book is the depot's stock now; the audit books that of its day.
    prompter().expectMessage(QStringLiteral("真的要审核"), core::Ok).expectMessage(QStringLiteral("要按现在的账面数量审核吗"), core::Yes);
    sheet->bbCheckupClick();
    const qint64 gain = conn().scalar(QStringLiteral("SELECT GIN_ID FROM V_GoodsInAll WHERE BillNO = :b"),
                                      { { QStringLiteral("b"), sheet->AdoMaster.asString(QStringLiteral("BillNO")) } })
                            .toLongLong();
    ASSERT_NE(gain, 0);
    EXPECT_DOUBLE_EQ(charges(i1).value(gain), 5);
    const double price = conn().scalar(QStringLiteral("SELECT Price FROM V_GoodsInAll WHERE GIN_ID = :g"), { { QStringLiteral("g"), gain } }).toDouble();
    const QPair<double, double> on = stockOn(march(31));
    EXPECT_DOUBLE_EQ(on.first, 3);
    EXPECT_NEAR(on.second, 3 * price, 1e-9);
}

// With the stock test on nothing waits: the line is refused.
TEST_F(Waiting, WithTheStockTestOnTheLineIsRefused)
{
    l.dm().sys.isCheckGStockQty = true;
    auto f = windows()[0].open(l.dm());
    f->bbAddListClick();
    f->AdoMaster.setValue(QStringLiteral("Create_Date"), at(march(5)));
    f->AdoMaster.setValue(QStringLiteral("DepotNO"), QStringLiteral("A"));
    f->AdoMaster.setValue(QStringLiteral("DeptName"), QStringLiteral("裁断车间"));
    addLine(*f, 1, 5);
    l.prompter.expectMessage(QStringLiteral("库存不足"));
    EXPECT_FALSE(saved(*f));
}

// Random ledgers of depot A with the stock test off: receipts (物料入库 at
// its window, random days and prices) and bills of the five windows (random
// days and quantities), in random order. After every step, reckoned from the
// stored receipts and charges: each line is charged in full or not at all;
// a line waits only while no batch of the depot has anything left (else the
// save or the receipt would have given it that); and at the end 物料库存查询
// values what is on hand at what its batches hold.
TEST_F(Waiting, RandomLedgersLeaveNoLineWaitingWhileABatchHasSomethingLeft)
{
    // The seeds meet lines that wait and receipts that take them up.
    int waitedSteps = 0, takenUp = 0;
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        for (const char* t : { "GoodsOutAll_Detail", "GoodsOut_Item", "GoodsOut_Master", "GoodsMove_Item", "GoodsMove_Master", "GoodsOutTW_Item",
                               "GoodsOutTW_Master", "GoodsIN_Item", "GoodsIN_Master" })
            conn().exec(QStringLiteral("DELETE FROM ") + QLatin1String(t));
        std::mt19937 dice(seed);
        const auto between = [&](int lo, int hi) { return lo + int(dice() % unsigned(hi - lo + 1)); };
        QStringList steps;
        double waitedBefore = 0;
        for (int step = 0; step < 8; ++step) {
            const bool receipt = between(0, 2) == 0;
            if (receipt) {
                const int day = between(1, 20), qty = between(1, 10), price = between(1, 5);
                receive(march(day), qty, price);
                steps << QStringLiteral("物料入库 %1 × %2 @%3").arg(day).arg(qty).arg(price);
            } else {
                const Window& w = windows()[between(0, 4)];
                const int day = between(1, 20), qty = between(1, 8);
                slip(w, march(day), qty);
                steps << QStringLiteral("%1 %2 × %3").arg(QString::fromUtf8(w.name)).arg(day).arg(qty);
            }
            const QString said = steps.join(QStringLiteral("; ")) + QStringLiteral(" | ") + prompter().messageTexts().join(QStringLiteral(" | "));
            // Each line of depot A: its quantity and what it is charged.
            double waiting = 0;
            for (const char* table : { "GoodsOut_Item", "GoodsMove_Item", "GoodsOutTW_Item" }) {
                for (const QVariantMap& r :
                     conn().rows(QStringLiteral("SELECT a.Qty, (SELECT SUM(c.Qty) FROM GoodsOutAll_Detail c WHERE c.ListNO = a.ListNO AND c.DetailNO2 = a.DetailNO2)"
                                                " AS Charged FROM %1 a")
                                     .arg(QLatin1String(table)))) {
                    const double qty = materials::ColumnValue(r, QStringLiteral("Qty")).toDouble();
                    const QVariant charged = materials::ColumnValue(r, QStringLiteral("Charged"));
                    if (charged.isNull())
                        waiting += qty;
                    else
                        EXPECT_NEAR(charged.toDouble(), qty, 1e-9) << said.toStdString();
                }
            }
            // What the batches of depot A have left, and their worth.
            double left = 0, worth = 0, onHand = 0;
            for (const QVariantMap& r :
                 conn().rows(QStringLiteral("SELECT b.Qty, b.Price, (SELECT SUM(c.Qty) FROM GoodsOutAll_Detail c WHERE c.GIN_ID = b.GIN_ID) AS Charged"
                                            " FROM V_GoodsInAll b WHERE b.DepotNO = 'A'"))) {
                const double rest = materials::ColumnValue(r, QStringLiteral("Qty")).toDouble() - materials::ColumnValue(r, QStringLiteral("Charged")).toDouble();
                left += std::max(0.0, rest);
                worth += rest * materials::ColumnValue(r, QStringLiteral("Price")).toDouble();
                onHand += rest;
            }
            waitedSteps += waiting > 0 ? 1 : 0;
            takenUp += receipt && waiting < waitedBefore ? 1 : 0;
            waitedBefore = waiting;
            if (waiting > 0)
                EXPECT_NEAR(left, 0, 1e-9) << "lines wait for " << waiting << " while the batches have " << left << " left: " << said.toStdString();
            if (step == 7 && waiting == 0) {
                const QPair<double, double> shown = stockOn(march(31));
                EXPECT_NEAR(shown.first, onHand, 1e-9) << said.toStdString();
                EXPECT_NEAR(shown.second, worth, 1e-6) << said.toStdString();
            }
        }
    }
    EXPECT_GT(waitedSteps, 0);
    EXPECT_GT(takenUp, 0);
}
