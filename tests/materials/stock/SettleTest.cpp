// Batch settlement: lines saved without any charge are spread once.

#include "fixtures/StockLedger.h"

#include "materials/Settle.h"
#include "materials/StockModel.h"

#include <gtest/gtest.h>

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

TEST(Settle, AStopKeepsTheLinesDoneAndLeavesTheRestForTheNextRun)
{
    SettleLedger s;
    materials::TfrmSettle form(s.l.dm());
    form.FormShow();
    int pumped = 0;
    form.processEvents = [&] {
        // The user presses 停止 while the first line of the first document runs.
        if (++pumped == 2) {
            EXPECT_FALSE(form.runEnabled());
            EXPECT_EQ(form.exitCaption(), QStringLiteral("停止"));
            form.bbExitClick();
        }
    };
    form.bbRunClick();
    EXPECT_DOUBLE_EQ(charged(s.l), 5);   // O1's first line, committed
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

TEST(Settle, ALineWithoutBatchKeepsItsMarkAndIsNotTakenAgain)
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
    EXPECT_DOUBLE_EQ(charged(l), 0);
}
