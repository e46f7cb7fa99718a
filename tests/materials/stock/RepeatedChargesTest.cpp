// A database written while a move could store a second charge row of one
// line and batch: the schema upgrade merges them and keeps it so, and a
// line whose charges no longer add up to it waits for 数据结转.

#include "app/Install.h"
#include "fixtures/StockLedger.h"
#include "materials/MaterialBill.h"
#include "materials/Settle.h"

#include <gtest/gtest.h>

using namespace stocktest;

namespace {

QDateTime at(int day)
{
    return QDateTime(QDate(2024, 2, day), QTime(9, 0));
}

void issue(Ledger& l, const QString& listNO, int day, double qty, const QString& whereSQL)
{
    l.conn().exec(QStringLiteral("INSERT INTO GoodsOut_Master (ListNO, BillNO, BillType, DepotNO, Create_Date, State)"
                                 " VALUES (:l, :l, 4, 'A', :d, 1)"),
                  { { QStringLiteral("l"), listNO }, { QStringLiteral("d"), l.conn().bindValue(at(day)) } });
    l.conn().exec(QStringLiteral("INSERT INTO GoodsOut_Item (ListNO, GoodsNO, Qty, DetailNO2, WhereSQL) VALUES (:l, 1, :q, 1, :w)"),
                  { { QStringLiteral("l"), listNO }, { QStringLiteral("q"), qty }, { QStringLiteral("w"), whereSQL } });
}

void charge(Ledger& l, const QString& listNO, qint64 gin, double qty)
{
    l.conn().exec(QStringLiteral("INSERT INTO GoodsOutAll_Detail (ListNO, DetailNO2, GIN_ID, Qty) VALUES (:l, 1, :g, :q)"),
                  { { QStringLiteral("l"), listNO }, { QStringLiteral("g"), gin }, { QStringLiteral("q"), qty } });
}

QString chargesOf(Ledger& l, const QString& listNO)
{
    QStringList out;
    for (const QVariantMap& r : l.conn().rows(QStringLiteral("SELECT a.BillNO, c.Qty FROM GoodsOutAll_Detail c INNER JOIN V_GoodsInAll a"
                                                             " ON a.GIN_ID = c.GIN_ID WHERE c.ListNO = :l ORDER BY a.Create_Date"),
                                              { { QStringLiteral("l"), listNO } }))
        out << QStringLiteral("%1 %2").arg(materials::ColumnValue(r, QStringLiteral("BillNO")).toString()).arg(materials::ColumnValue(r, QStringLiteral("Qty")).toDouble());
    return out.join(QStringLiteral(", "));
}

} // namespace

TEST(RepeatedCharges, TheUpgradeMergesThemKeepsOneRowPerLineAndBatchAndLetsAShortLineWaitForSettlement)
{
    Ledger l;
    l.dm().sys.isCheckGStockQty = true;
    l.depot(QStringLiteral("A"));
    l.goods(1, QStringLiteral("M001"), QStringLiteral("牛皮"));
    l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), QDate(2024, 2, 1), { { 1, 10 } });
    l.receipt(QStringLiteral("R2"), 1, QStringLiteral("A"), QDate(2024, 2, 8), { { 1, 20 } });
    QList<qint64> gins;
    for (const QVariantMap& r : l.conn().rows(QStringLiteral("SELECT GIN_ID FROM V_GoodsInAll ORDER BY Create_Date")))
        gins << materials::ColumnValue(r, QStringLiteral("GIN_ID")).toLongLong();
    ASSERT_EQ(gins.size(), 2);
    // As the older program left them: X of 15 with two rows on R2 (5 + 5),
    // Y of 8 marked spread but charged 5 (a row the next move lost).
    l.conn().exec(QStringLiteral("DROP INDEX IF EXISTS UX_GoodsOutAll_Detail_Charge"));
    issue(l, QStringLiteral("X"), 13, 15, {});
    charge(l, QStringLiteral("X"), gins[0], 5);
    charge(l, QStringLiteral("X"), gins[1], 5);
    charge(l, QStringLiteral("X"), gins[1], 5);
    issue(l, QStringLiteral("Y"), 13, 8, QStringLiteral("Settle"));
    charge(l, QStringLiteral("Y"), gins[0], 5);

    l.conn().exec(QStringLiteral("DELETE FROM DataUpgrade WHERE Step = 'MergeRepeatedCharges'"));
    app::upgradeDatabaseData(l.conn());

    EXPECT_EQ(chargesOf(l, QStringLiteral("X")), QStringLiteral("RKR1 5, RKR2 10"));
    EXPECT_EQ(chargesOf(l, QStringLiteral("Y")), QString());
    EXPECT_EQ(l.conn().scalar(QStringLiteral("SELECT COALESCE(WhereSQL, '') FROM GoodsOut_Item WHERE ListNO = 'Y'")).toString(), QString());
    EXPECT_THROW(charge(l, QStringLiteral("X"), gins[1], 1), db::DbError);

    // Y now waits for 数据结转 as a line with no charge does, and takes what
    // the batches of its day have left.
    materials::TfrmSettle form(l.dm());
    form.FormShow();
    l.prompter.expectMessage(QStringLiteral("数据结转完毕！"));
    form.bbRunClick();
    EXPECT_EQ(l.prompter.pending(), 0);
    EXPECT_EQ(chargesOf(l, QStringLiteral("Y")), QStringLiteral("RKR1 5, RKR2 3"));
    EXPECT_EQ(chargesOf(l, QStringLiteral("X")), QStringLiteral("RKR1 5, RKR2 10"));
}

// Rows missing a key (here a batch) cannot be told apart by it: two rows of
// X's line with no batch stay the two rows they were, not merged into a
// third beside them.
TEST(RepeatedCharges, RowsMissingAKeyStayAsTheyAre)
{
    Ledger l;
    l.depot(QStringLiteral("A"));
    l.goods(1, QStringLiteral("M001"), QStringLiteral("牛皮"));
    l.conn().exec(QStringLiteral("DROP INDEX IF EXISTS UX_GoodsOutAll_Detail_Charge"));
    issue(l, QStringLiteral("X"), 13, 10, {});
    for (int i = 0; i < 2; ++i)
        l.conn().exec(QStringLiteral("INSERT INTO GoodsOutAll_Detail (ListNO, DetailNO2, GIN_ID, Qty) VALUES ('X', 1, NULL, 5)"));

    l.conn().exec(QStringLiteral("DELETE FROM DataUpgrade WHERE Step = 'MergeRepeatedCharges'"));
    app::upgradeDatabaseData(l.conn());

    EXPECT_EQ(l.conn().scalar(QStringLiteral("SELECT COUNT(*) FROM GoodsOutAll_Detail WHERE ListNO = 'X'")).toInt(), 2);
    EXPECT_DOUBLE_EQ(l.conn().scalar(QStringLiteral("SELECT SUM(Qty) FROM GoodsOutAll_Detail WHERE ListNO = 'X'")).toDouble(), 10);
}
