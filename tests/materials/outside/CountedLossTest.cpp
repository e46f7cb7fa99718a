// A counted loss worked by hand, 2 decimals: the count takes its loss off the
// batches its day holds as an issue of that day would take them (oldest
// first), valued at those batches' prices; from then on the depot is worth
// what its batches hold. After every step the sheet, 物料库存查询 as of the
// step's day, 物料库存汇总表 up to that day and 物料库存明细 (every step is
// entered in date order, so what it lists is the stock of the day) show the
// figures of the table.

#include "OutsideFixture.h"

#include "materials/GoodsReports.h"
#include "materials/GoodsStock.h"

#include <cmath>
#include <string>

using namespace outsidetest;

namespace {

QDate march(int day)
{
    return QDate(2024, 3, day);
}

std::string money(double v)
{
    // Halves away from zero, as the windows show them; never "-0.00".
    const double r = std::round(v * 100) / 100;
    return QString::number(r == 0 ? 0.0 : r, 'f', 2).toStdString();
}

struct CountedLoss : ::testing::Test, Outside {
    CountedLoss()
    {
        l.dm().sys.MoneyPoint = 2;
        l.dm().sys.BillDays = 60;
    }

    struct Shown {
        double qty = 0;
        double value = 0;
    };
    static Shown sum(db::Dataset& ds, const char* code, const char* qty, const char* value)
    {
        Shown s;
        for (int r = 0; r < ds.recordCount(); ++r) {
            if (code && ds.valueAt(r, QStringLiteral("GoodsNO_BM")).toString() != QLatin1String(code))
                continue;
            s.qty += ds.valueAt(r, QLatin1String(qty)).toDouble();
            s.value += ds.valueAt(r, QLatin1String(value)).toDouble();
        }
        return s;
    }
    // M001 in depot A as of the end of day, in the three windows.
    QList<QPair<QString, Shown>> windowsOn(const QDate& day)
    {
        materials::TfrmGoodsStock stock(l.dm());
        stock.FormCreate();
        stock.FormShow();
        framework::setFilterValue(stock.filters, QStringLiteral("DepotNO"), QStringLiteral("A"));
        framework::setFilterValue(stock.filters, QStringLiteral("StartDate"), day.toString(QStringLiteral("yyyy-MM-dd")));
        stock.bbFindClick();
        materials::TfrmGoodsJXC summary(l.dm());
        summary.FormCreate();
        summary.FormShow();
        framework::setFilterValue(summary.filters, QStringLiteral("DepotNO"), QStringLiteral("A"));
        framework::setFilterValue(summary.filters, QStringLiteral("StartDate"), QStringLiteral("2024-03-01"));
        framework::setFilterValue(summary.filters, QStringLiteral("EndDate"), day.toString(QStringLiteral("yyyy-MM-dd")));
        summary.bbFilterClick();
        materials::TfrmGoodsStockItem batches(l.dm());
        batches.FormCreate();
        batches.FormShow();
        framework::setFilterValue(batches.filters, QStringLiteral("cbDate"), QStringLiteral("0"));
        framework::setFilterValue(batches.filters, QStringLiteral("DepotNO"), QStringLiteral("A"));
        batches.bbFindClick();
        return { { QStringLiteral("物料库存查询"), sum(stock.AdoItem, "M001", "StockQty", "StockMoney") },
                 { QStringLiteral("物料库存汇总表"), sum(summary.AdoItem, "M001", "EQty", "EMoney") },
                 { QStringLiteral("物料库存明细"), sum(batches.AdoItem, nullptr, "SQty", "Money") } };
    }
};

// One step of a shape: a receipt (qty at price), an issue (qty) or a count
// (counted), on its day; then what the sheet books (counts) and what the
// depot holds of M001 at the end of the day.
struct Step {
    enum Kind { Receipt, Issue, Count } kind;
    int day;
    double qty;          // received, issued, or counted
    double price;        // a receipt's
    const char* plQty;   // a count's 盈亏数量 and 盈亏金额
    const char* plMoney;
    double stockQty;
    const char* stockMoney;
};

} // namespace

// (a) The issue's shape: R1 03-01 10 @2.00, R2 03-02 10 @2.50, R3 03-03 10
// @0.35 (48.50); 领料出库 03-04 5 takes R1 (R1 5 left: 25 worth 38.50).
// Counted 22 on 03-05: the loss of 3 takes R1 as an issue of that day
// would, 3 × 2.00 = 6.00 (R1 2, R2 10, R3 10: 22 worth 32.50). 领料出库
// 03-06 of 20 takes R1 2 + R2 10 + R3 8: R3's 2 stay, worth 0.70.
// (b) Counted 27 of 30: the loss takes R1 3 (6.00: 27 worth 42.50); an
// issue of 20 takes R1 7 + R2 10 + R3 3 (R3 7 worth 2.45 stay), the last 7
// leave nothing, worth 0.00.
// (c) Purchases only, 10 @2.00 and 10 @2.20: counted 18 of 20, the loss
// takes R1 2 (4.00: 18 worth 38.00); an issue of 10 takes R1 8 + R2 2 (R2 8
// worth 17.60 stay), one of 8 leaves 0 worth 0.00.
// (d) A loss over two batches: as (a), counted 19 of 25, the loss of 6 takes
// R1 5 (10.00) and R2 1 (2.50): 12.50, 2.0833 each, not 6 × 2.08; R2 9 and
// R3 10 stay, worth 26.00, and an issue of 19 leaves 0 worth 0.00.
TEST_F(CountedLoss, TheLossTakesTheBatchesOfItsDayAndTheStockIsWorthWhatItsBatchesHold)
{
    const Step r1 { Step::Receipt, 1, 10, 2.00, nullptr, nullptr, 10, "20.00" };
    const Step r2 { Step::Receipt, 2, 10, 2.50, nullptr, nullptr, 20, "45.00" };
    const Step r3 { Step::Receipt, 3, 10, 0.35, nullptr, nullptr, 30, "48.50" };
    const Step out5 { Step::Issue, 4, 5, 0, nullptr, nullptr, 25, "38.50" };
    const struct Shape {
        const char* name;
        QList<Step> steps;
    } shapes[] = {
        { "(a)", { r1, r2, r3, out5,
                   { Step::Count, 5, 22, 0, "-3.00", "-6.00", 22, "32.50" },
                   { Step::Issue, 6, 20, 0, nullptr, nullptr, 2, "0.70" } } },
        { "(b)", { r1, r2, r3,
                   { Step::Count, 5, 27, 0, "-3.00", "-6.00", 27, "42.50" },
                   { Step::Issue, 6, 20, 0, nullptr, nullptr, 7, "2.45" },
                   { Step::Issue, 7, 7, 0, nullptr, nullptr, 0, "0.00" } } },
        { "(c)", { r1,
                   { Step::Receipt, 2, 10, 2.20, nullptr, nullptr, 20, "42.00" },
                   { Step::Count, 5, 18, 0, "-2.00", "-4.00", 18, "38.00" },
                   { Step::Issue, 6, 10, 0, nullptr, nullptr, 8, "17.60" },
                   { Step::Issue, 7, 8, 0, nullptr, nullptr, 0, "0.00" } } },
        { "(d)", { r1, r2, r3, out5,
                   { Step::Count, 5, 19, 0, "-6.00", "-12.50", 19, "26.00" },
                   { Step::Issue, 6, 19, 0, nullptr, nullptr, 0, "0.00" } } },
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        for (const char* t : { "GoodsIN_Master", "GoodsIN_Item", "GoodsOut_Master", "GoodsOut_Item", "GoodsOutAll_Detail", "GoodsCheck_Master",
                               "GoodsCheck_Item", "GoodsCheck_Detail", "GoodsCheck_Book" })
            conn().exec(QStringLiteral("DELETE FROM ") + QLatin1String(t));
        int n = 0;
        for (const Step& s : shape.steps) {
            const QString step = QStringLiteral("%1 step %2 (03-%3)").arg(QLatin1String(shape.name)).arg(++n).arg(s.day, 2, 10, QLatin1Char('0'));
            SCOPED_TRACE(step.toStdString());
            switch (s.kind) {
            case Step::Receipt:
                l.receipt(QStringLiteral("R%1").arg(n), 1, QStringLiteral("A"), march(s.day), { { 1, s.qty, {}, s.price } });
                break;
            case Step::Issue: {
                auto f = newBill<materials::TfrmGoodsOut>(march(s.day));
                f->AdoMaster.setValue(QStringLiteral("BillType"), 4);
                addLine(*f, 1, s.qty, 2.0);
                ASSERT_TRUE(saved(*f)) << prompter().messageTexts().join(QLatin1Char('|')).toStdString();
                audit(*f);
                ASSERT_EQ(f->AdoMaster.asInt(QStringLiteral("State")), 1);
                break;
            }
            case Step::Count: {
                auto f = stockTaking(march(s.day), { { 1, s.qty } });
                audit(*f);
                ASSERT_EQ(prompter().pending(), 0) << prompter().messageTexts().join(QLatin1Char('|')).toStdString();
                ASSERT_EQ(f->AdoMaster.asInt(QStringLiteral("State")), 1);
                const QString listNO = f->AdoMaster.asString(QStringLiteral("ListNO"));
                f->AdoItem.first();
                EXPECT_EQ(money(f->AdoItem.asFloat(QStringLiteral("PLQty"))), std::string(s.plQty));
                EXPECT_EQ(money(f->AdoItem.asFloat(QStringLiteral("PLMoney"))), std::string(s.plMoney)) << "the sheet";
                EXPECT_EQ(money(conn().scalar(QStringLiteral("SELECT PLAmount FROM GoodsCheck_Item WHERE ListNO = :l"),
                                              { { QStringLiteral("l"), listNO } })
                                    .toDouble()),
                          std::string(s.plMoney))
                    << "stored";
                // Read again by another window.
                materials::TfrmGoodsCheck again(l.dm());
                again.open();
                ASSERT_TRUE(again.AdoMaster.locate(QStringLiteral("ListNO"), listNO));
                again.AdoItem.first();
                EXPECT_EQ(money(again.AdoItem.asFloat(QStringLiteral("PLMoney"))), std::string(s.plMoney)) << "the sheet read again";
                break;
            }
            }
            for (const auto& [window, shown] : windowsOn(march(s.day))) {
                EXPECT_EQ(money(shown.qty), money(s.stockQty)) << window.toStdString();
                EXPECT_EQ(money(shown.value), std::string(s.stockMoney)) << window.toStdString();
            }
        }
    }
}

// A receipt's price settled after the count (供应商对账 writes its 结算价)
// revalues what the loss took as it revalues the batch: the sheet, the
// movement report and the stock windows move together. Shape (c): the loss
// of 2 took R1 at 2.00 (-4.00); R1 settled at 2.10 makes it -4.20, and the
// 18 left (R1 8, R2 10) are worth 8 × 2.10 + 10 × 2.20 = 38.80.
TEST_F(CountedLoss, AReceiptPriceSettledAfterTheCountMovesTheSheetWithTheStock)
{
    l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), march(1), { { 1, 10, {}, 2.00 } });
    l.receipt(QStringLiteral("R2"), 1, QStringLiteral("A"), march(2), { { 1, 10, {}, 2.20 } });
    auto f = stockTaking(march(5), { { 1, 18 } });
    audit(*f);
    ASSERT_EQ(f->AdoMaster.asInt(QStringLiteral("State")), 1) << prompter().messageTexts().join(QLatin1Char('|')).toStdString();
    const QString listNO = f->AdoMaster.asString(QStringLiteral("ListNO"));
    conn().exec(QStringLiteral("UPDATE GoodsIN_Item SET FactPrice = 2.10 WHERE Price = 2.00"));

    materials::TfrmGoodsCheck again(l.dm());
    again.open();
    ASSERT_TRUE(again.AdoMaster.locate(QStringLiteral("ListNO"), listNO));
    again.AdoItem.first();
    EXPECT_EQ(money(again.AdoItem.asFloat(QStringLiteral("PLMoney"))), "-4.20") << "the sheet";
    materials::TfrmGoodsStockMX mx(l.dm());
    mx.FormCreate();
    mx.FormShow();
    framework::setFilterValue(mx.filters, QStringLiteral("DepotNO"), QStringLiteral("A"));
    framework::setFilterValue(mx.filters, QStringLiteral("StartDate"), QStringLiteral("2024-03-01"));
    framework::setFilterValue(mx.filters, QStringLiteral("EndDate"), QStringLiteral("2024-03-31"));
    mx.RzPageControl1Change(2);
    ASSERT_EQ(mx.AdoItem3.recordCount(), 1);
    EXPECT_EQ(money(mx.AdoItem3.asFloat(QStringLiteral("Money"))), "-4.20") << "the movement report";
    // 物料库存明细 lists each batch at its receipt's 单价, settled or not.
    for (const auto& [window, shown] : windowsOn(march(5))) {
        EXPECT_EQ(money(shown.qty), "18.00") << window.toStdString();
        EXPECT_EQ(money(shown.value), window == QStringLiteral("物料库存明细") ? "38.00" : "38.80") << window.toStdString();
    }
}
