// Stock-takings audited by the version before, whose loss was a batch of its
// own below 0 at the book price, carrying nothing: the first start of this
// version places each such loss on the batches of its day where the day
// still holds it (later bills' spread charges moving on where they must),
// its money then what it took; a loss its day no longer holds, or whose
// short sizes come to more than it, stays as stored. One line of the
// upgrade's log per sheet with a loss, placed or kept, with the figures or
// why. Two workstations starting at once do it once.

#include "app/Install.h"
#include "fixtures/StockLedger.h"
#include "fixtures/Workstations.h"
#include "materials/GoodsStock.h"
#include "materials/MaterialBill.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace stocktest;

namespace {

QDate march(int day)
{
    return QDate(2024, 3, day);
}

struct CountLossUpgrade : ::testing::Test {
    Ledger l { true };
    db::Connection& conn() { return l.conn(); }

    CountLossUpgrade()
    {
        l.dm().sys.MoneyPoint = 2;
        l.depot(QStringLiteral("A"));
        l.depot(QStringLiteral("B"));
        l.goods(1, QStringLiteral("M001"), QStringLiteral("牛皮"), 2.0);
        l.goods(2, QStringLiteral("M002"), QStringLiteral("布料"), 3.0);
        // A: M001 R1 03-01 10 @2.00, R2 03-02 10 @2.50; M002 R3 03-01 10 @3.00.
        // B: M001 R4 03-01 10 @2.00, R5 03-08 10 @4.00; M002 R6 03-01 5 @3.00.
        l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), march(1), { { 1, 10, {}, 2.00 }, { 2, 10, {}, 3.00 } });
        l.receipt(QStringLiteral("R2"), 1, QStringLiteral("A"), march(2), { { 1, 10, {}, 2.50 } });
        l.receipt(QStringLiteral("R4"), 1, QStringLiteral("B"), march(1), { { 1, 10, {}, 2.00 }, { 2, 5, {}, 3.00 } });
        l.receipt(QStringLiteral("R5"), 1, QStringLiteral("B"), march(8), { { 1, 10, {}, 4.00 } });
        // As the version before left them: X of 03-06 took all of A's M002
        // (the count's loss notwithstanding, the stock test off); Y of 03-10
        // took B's R4 whole, spread.
        issue(QStringLiteral("X"), QStringLiteral("A"), 6, 2, 10, gin(QStringLiteral("RKR1"), 2));
        issue(QStringLiteral("Y"), QStringLiteral("B"), 10, 1, 10, gin(QStringLiteral("RKR4"), 1));
        // Four sheets of 03-05 audited then, the loss at the book price:
        // S1 A M001 counted 17 of 20 (2.25 each), S2 A M002 counted 7 of 10,
        // S3 B M001 counted 7 of 10, S4 B M002 counted 6 of 5 (a gain).
        oldSheet(QStringLiteral("S1"), QStringLiteral("A"), 1, 17, 20, 45.00);
        oldSheet(QStringLiteral("S2"), QStringLiteral("A"), 2, 7, 10, 30.00);
        oldSheet(QStringLiteral("S3"), QStringLiteral("B"), 1, 7, 10, 20.00);
        oldSheet(QStringLiteral("S4"), QStringLiteral("B"), 2, 6, 5, 15.00);
        // B's M003 by sizes: R7 03-01 10 as 38:5 39:5 @4.00, 2 sent out by
        // 托外出库 on 03-02 by quantity (its sizes stay on the book). S5
        // counted 38:3 39:4: 7 of 8, 3 of its sizes short.
        l.goods(3, QStringLiteral("M003"), QStringLiteral("鞋面"), 4.0);
        l.receipt(QStringLiteral("R7"), 1, QStringLiteral("B"), march(1), { { 3, 10, { { QStringLiteral("S38"), 5 }, { QStringLiteral("S39"), 5 } }, 4.00 } });
        conn().exec(QStringLiteral("INSERT INTO GoodsOutTW_Master (ListNO, BillNO, DepotNO, Create_Date, State) VALUES ('T', 'T', 'B', :t, 1)"),
                    { { QStringLiteral("t"), conn().bindValue(QDateTime(march(2), QTime(9, 0))) } });
        conn().exec(QStringLiteral("INSERT INTO GoodsOutTW_Item (ListNO, GoodsNO, Qty, Price, GoodsNO1, Qty1, DetailNO2) VALUES ('T', 3, 2, 1, 3, 2, 1)"));
        conn().exec(QStringLiteral("INSERT INTO GoodsOutAll_Detail (ListNO, DetailNO2, GIN_ID, Qty) VALUES ('T', 1, :b, 2)"),
                    { { QStringLiteral("b"), gin(QStringLiteral("RKR7"), 3) } });
        oldSheet(QStringLiteral("S5"), QStringLiteral("B"), 3, 7, 8, 32.00, { { QStringLiteral("S38"), 3 }, { QStringLiteral("S39"), 4 } },
                 { { QStringLiteral("S38"), 5 }, { QStringLiteral("S39"), 5 } });
        conn().exec(QStringLiteral("DELETE FROM DataUpgrade"));
    }

    qint64 gin(const QString& billNO, int goodsNO)
    {
        return conn()
            .scalar(QStringLiteral("SELECT GIN_ID FROM V_GoodsInAll WHERE BillNO = :b AND GoodsNO = :g"),
                    { { QStringLiteral("b"), billNO }, { QStringLiteral("g"), goodsNO } })
            .toLongLong();
    }

    // An audited issue of one spread line, charged to one batch.
    void issue(const QString& listNO, const QString& depot, int day, int goodsNO, double qty, qint64 batch)
    {
        conn().exec(QStringLiteral("INSERT INTO GoodsOut_Master (ListNO, BillNO, BillType, DepotNO, Create_Date, State)"
                                   " VALUES (:l, :l, 4, :d, :t, 1)"),
                    { { QStringLiteral("l"), listNO }, { QStringLiteral("d"), depot }, { QStringLiteral("t"), conn().bindValue(QDateTime(march(day), QTime(9, 0))) } });
        conn().exec(QStringLiteral("INSERT INTO GoodsOut_Item (ListNO, GoodsNO, Qty, Price, DetailNO2) VALUES (:l, :g, :q, 2, 1)"),
                    { { QStringLiteral("l"), listNO }, { QStringLiteral("g"), goodsNO }, { QStringLiteral("q"), qty } });
        conn().exec(QStringLiteral("INSERT INTO GoodsOutAll_Detail (ListNO, DetailNO2, GIN_ID, Qty) VALUES (:l, 1, :b, :q)"),
                    { { QStringLiteral("l"), listNO }, { QStringLiteral("b"), batch }, { QStringLiteral("q"), qty } });
    }

    // A sheet of 03-05 as the version before audited it: its difference at
    // the book price, no money of its own, no charge.
    void oldSheet(const QString& listNO, const QString& depot, int goodsNO, double counted, double book, double bookMoney,
                  const Sizes& countedSizes = {}, const Sizes& bookSizes = {})
    {
        const double price = bookMoney / book;
        l.stockTaking(listNO, depot, march(5), { { goodsNO, counted, countedSizes, book, bookSizes, price, bookMoney } });
        conn().exec(QStringLiteral("UPDATE GoodsCheck_Master SET Create_Date = :t WHERE ListNO = :l"),
                    { { QStringLiteral("l"), listNO }, { QStringLiteral("t"), conn().bindValue(QDateTime(march(5), QTime(23, 59, 59))) } });
        conn().exec(QStringLiteral("UPDATE GoodsCheck_Item SET OriginalPrice = :p, PLPrice = :p, DetailNO = 1 WHERE ListNO = :l"),
                    { { QStringLiteral("l"), listNO }, { QStringLiteral("p"), price } });
    }

    // A sheet's money as stored (PLAmount; empty: none of its own) and its
    // charges, "bill qty" by batch.
    QVariant amount(const QString& listNO)
    {
        return conn().scalar(QStringLiteral("SELECT PLAmount FROM GoodsCheck_Item WHERE ListNO = :l"), { { QStringLiteral("l"), listNO } });
    }
    QString chargesOf(const QString& listNO)
    {
        QStringList out;
        for (const QVariantMap& r : conn().rows(QStringLiteral("SELECT a.BillNO, c.Qty FROM GoodsOutAll_Detail c INNER JOIN V_GoodsInAll a"
                                                               " ON a.GIN_ID = c.GIN_ID WHERE c.ListNO = :l ORDER BY a.Create_Date, a.BillNO"),
                                                { { QStringLiteral("l"), listNO } }))
            out << QStringLiteral("%1 %2").arg(materials::ColumnValue(r, QStringLiteral("BillNO")).toString())
                       .arg(materials::ColumnValue(r, QStringLiteral("Qty")).toDouble());
        return out.join(QStringLiteral(", "));
    }
    int logLines() { return conn().scalar(QStringLiteral("SELECT COUNT(*) FROM DataUpgradeLog")).toInt(); }
    // 物料库存查询 of a depot as of a day: material code -> "qty worth value".
    QMap<QString, QString> shown(const QString& depot, const QDate& day)
    {
        materials::TfrmGoodsStock w(l.dm());
        w.FormCreate();
        w.FormShow();
        framework::setFilterValue(w.filters, QStringLiteral("DepotNO"), depot);
        framework::setFilterValue(w.filters, QStringLiteral("StartDate"), day.toString(QStringLiteral("yyyy-MM-dd")));
        w.bbFindClick();
        QMap<QString, QPair<double, double>> sums;
        for (int r = 0; r < w.AdoItem.recordCount(); ++r) {
            auto& s = sums[w.AdoItem.valueAt(r, QStringLiteral("GoodsNO_BM")).toString()];
            s.first += w.AdoItem.valueAt(r, QStringLiteral("StockQty")).toDouble();
            s.second += w.AdoItem.valueAt(r, QStringLiteral("StockMoney")).toDouble();
        }
        QMap<QString, QString> out;
        for (auto it = sums.cbegin(); it != sums.cend(); ++it)
            out.insert(it.key(), QStringLiteral("%1 worth %2").arg(it->first).arg(std::round(it->second * 100) / 100, 0, 'f', 2));
        return out;
    }

    // What the upgrade leaves, however many workstations ran it.
    void expectUpgraded()
    {
        // S1: the loss of 3 takes R1 as an issue of 03-05 would, 3 × 2.00.
        EXPECT_EQ(chargesOf(QStringLiteral("S1")).toStdString(), "RKR1 3");
        EXPECT_NEAR(amount(QStringLiteral("S1")).toDouble(), -6.00, 1e-6);
        // S3: R4 is held by Y, dated later: Y moves 3 on to R5 (its day
        // reaches it) and the loss takes R4 3 × 2.00.
        EXPECT_EQ(chargesOf(QStringLiteral("S3")).toStdString(), "RKR4 3");
        EXPECT_NEAR(amount(QStringLiteral("S3")).toDouble(), -6.00, 1e-6);
        EXPECT_EQ(chargesOf(QStringLiteral("Y")).toStdString(), "RKR4 7, RKR5 3");
        // S2: X took all of R3 and has no other batch of its day: the loss
        // stays as stored, and so does X.
        EXPECT_EQ(chargesOf(QStringLiteral("S2")).toStdString(), "");
        EXPECT_TRUE(amount(QStringLiteral("S2")).isNull());
        EXPECT_EQ(chargesOf(QStringLiteral("X")).toStdString(), "RKR1 10");
        // S4 found more than its book: nothing to place.
        EXPECT_EQ(chargesOf(QStringLiteral("S4")).toStdString(), "");
        // S5's short sizes (3) come to more than its loss (1): it stays as
        // stored too.
        EXPECT_EQ(chargesOf(QStringLiteral("S5")).toStdString(), "");
        EXPECT_TRUE(amount(QStringLiteral("S5")).isNull());
        // One line per sheet with a loss, naming it: those placed, and those
        // left as stored with why.
        const auto log = conn().rows(QStringLiteral("SELECT Note FROM DataUpgradeLog ORDER BY ID"));
        ASSERT_EQ(log.size(), 4u);
        QStringList notes;
        for (const QVariantMap& r : log)
            notes << materials::ColumnValue(r, QStringLiteral("Note")).toString();
        const QString all = notes.join(QLatin1Char('|'));
        EXPECT_EQ(notes.filter(QStringLiteral("PDS1")).size(), 1) << all.toStdString();
        // What its money was (3 at the book's 2.25) and is; its counted 17
        // were worth 17 × 2.25 and are the book's 45.00 less the loss.
        EXPECT_TRUE(notes.filter(QStringLiteral("PDS1")).value(0).contains(QStringLiteral("盈亏金额由-6.75改为-6.00"))) << all.toStdString();
        EXPECT_TRUE(notes.filter(QStringLiteral("PDS1")).value(0).contains(QStringLiteral("实盘金额由38.25改为39.00"))) << all.toStdString();
        EXPECT_EQ(notes.filter(QStringLiteral("PDS3")).size(), 1) << all.toStdString();
        EXPECT_TRUE(notes.filter(QStringLiteral("PDS2")).value(0).contains(QStringLiteral("保持原样"))) << all.toStdString();
        EXPECT_TRUE(notes.filter(QStringLiteral("PDS2")).value(0).contains(QStringLiteral("批次已不够扣减"))) << all.toStdString();
        EXPECT_TRUE(notes.filter(QStringLiteral("PDS5")).value(0).contains(QStringLiteral("保持原样"))) << all.toStdString();
        EXPECT_TRUE(notes.filter(QStringLiteral("PDS5")).value(0).contains(QStringLiteral("按尺码短少3，多于盘亏数量"))) << all.toStdString();
        EXPECT_TRUE(notes.filter(QStringLiteral("PDS4")).isEmpty()) << all.toStdString();
        // 物料库存查询 then values what the batches hold: A's M001 R1 7 and
        // R2 10 (39.00, where the loss's own row made it 38.25); B's M001 R4
        // 7 on 03-05 (14.00), and at the end R5's 7 (28.00), Y's 10 and
        // the loss's 3 gone.
        EXPECT_EQ(shown(QStringLiteral("A"), march(5)).value(QStringLiteral("M001")).toStdString(), "17 worth 39.00");
        EXPECT_EQ(shown(QStringLiteral("B"), march(5)).value(QStringLiteral("M001")).toStdString(), "7 worth 14.00");
        EXPECT_EQ(shown(QStringLiteral("B"), march(20)).value(QStringLiteral("M001")).toStdString(), "7 worth 28.00");
        // S2 stays the row of its own it was: A's M002 -3 worth -9.00.
        EXPECT_EQ(shown(QStringLiteral("A"), march(20)).value(QStringLiteral("M002")).toStdString(), "-3 worth -9.00");
    }
};

} // namespace

TEST_F(CountLossUpgrade, TheFirstStartPlacesEachStoredLossWhereItsDayStillHoldsIt)
{
    // Before: each loss is a row of its own at the book price.
    EXPECT_EQ(shown(QStringLiteral("A"), march(5)).value(QStringLiteral("M001")).toStdString(), "17 worth 38.25");
    EXPECT_EQ(shown(QStringLiteral("A"), march(20)).value(QStringLiteral("M002")).toStdString(), "-3 worth -9.00");
    app::upgradeDatabaseData(conn());
    expectUpgraded();
    // Done once: a start after it changes nothing.
    conn().exec(QStringLiteral("DELETE FROM GoodsOutAll_Detail WHERE ListNO = 'S1'"));
    app::upgradeDatabaseData(conn());
    EXPECT_EQ(chargesOf(QStringLiteral("S1")).toStdString(), "");
    EXPECT_EQ(logLines(), 4);
}

TEST_F(CountLossUpgrade, TwoWorkstationsStartingAtOncePlaceTheLossesOnce)
{
    const QStringList errors = testsupport::RunTogether(l.mdb, 2, [&](testsupport::Workstation& w, int, const std::function<void()>& release) {
        release();
        // As a start upgrades: on PostgreSQL under the schema's upgrade
        // lock (on SQLite the write lock is the upgrade's lock).
        db::Connection& c = w.dm.conn();
        const bool postgres = c.dialect().isPostgres();
        const QString upgradeLock = QStringLiteral("1364870226, hashtext(coalesce(current_schema(), ''))");
        if (postgres)
            c.scalar(QStringLiteral("SELECT pg_advisory_lock(%1)").arg(upgradeLock));
        app::upgradeDatabaseData(c);
        if (postgres)
            c.scalar(QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(upgradeLock));
    });
    EXPECT_EQ(errors.join(QString()), QString()) << errors.join(QLatin1Char('|')).toStdString();
    expectUpgraded();
}
