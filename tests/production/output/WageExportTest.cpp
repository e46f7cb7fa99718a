// The export to the wage database: the piece-work rows of a range of bill
// dates rebuilt from the audited output bills and cards, in one transaction.

#include "OutputFixture.h"
#include "production/DataToHR.h"

namespace {

using production::TfrmDataToHR;

struct Worker {
    int id;
    double qty;
};

class WageExport : public outputtest::OutputTest {
public:
    // An output bill (makeID 0) or card written straight into the tables;
    // each line: worker A, and for cards worker B. Returns the line ids.
    QList<int> insertOutput(const QString& listNO, const QDate& date, bool audited, int makeID, const QList<QPair<Worker, Worker>>& lines)
    {
        conn().exec(QStringLiteral("INSERT INTO Output_Master (ListNO, BillNO, State, Creator, Create_Date, MakeID, MakeNO, ProductNO) "
                                   "VALUES (:l, :l, :s, '张三', :d, :m, :n, 'A100')"),
                    { { QStringLiteral("l"), listNO }, { QStringLiteral("s"), audited ? 1 : 0 },
                      { QStringLiteral("d"), QDateTime(date, QTime(9, 30)) },
                      { QStringLiteral("m"), makeID == 0 ? QVariant() : QVariant(makeID) },
                      { QStringLiteral("n"), makeID == 0 ? QVariant() : QVariant(QStringLiteral("LS%1").arg(makeID)) } });
        QList<int> ids;
        for (const auto& [a, b] : lines) {
            conn().exec(QStringLiteral("INSERT INTO Output_Item (ListNO, ProductNO, ProcessName, ProcessID, EmployeeID, Qty, JJQty, MPrice,"
                                       " EmployeeID1, Qty1) VALUES (:l, 'A100', '压机', 'P-01', :a, :q, :j, 0.5, :b, :q1)"),
                        { { QStringLiteral("l"), listNO }, { QStringLiteral("a"), a.id }, { QStringLiteral("q"), a.qty },
                          { QStringLiteral("j"), a.qty * 0.9 }, { QStringLiteral("b"), b.id }, { QStringLiteral("q1"), b.qty } });
            ids << conn().scalar(QStringLiteral("SELECT MAX(ID) FROM Output_Item")).toInt();
        }
        return ids;
    }

    void staleRow(int makeID, const QDate& date)
    {
        conn().exec(QStringLiteral("INSERT INTO %1 (MakeID, EmployeeID, QTY, CreateDate, SourceType) VALUES (:m, 3, 99, :d, 1)")
                        .arg(wage(QStringLiteral("PieceWorkData"))),
                    { { QStringLiteral("m"), makeID }, { QStringLiteral("d"), QDateTime(date, QTime(9, 30)) } });
    }

    bool exportRange(const QDate& from, const QDate& to, const QString& name = {})
    {
        TfrmDataToHR f(dm());
        EXPECT_EQ(f.Database, hr);   // read from Setting.INI
        if (!name.isNull())
            f.Database = name;
        f.StartDate = from;
        f.EndDate = to;
        return f.bbOKClick();
    }

    // (MakeID, worker, quantity, process key) of every output row.
    QStringList rows()
    {
        QStringList out;
        for (const auto& r : pieces())
            out << QStringLiteral("%1/%2/%3/%4").arg(r.makeID).arg(r.employeeID).arg(r.qty).arg(r.processID);
        out.sort();
        return out;
    }
};

TEST_F(WageExport, RebuildsTheRangeFromAuditedBillsAndCards)
{
    const QDate mar1(2024, 3, 1), mar5(2024, 3, 5);
    const int b1 = insertOutput(QStringLiteral("B1"), mar5, true, 0, { { { 1, 10 }, { 0, 0 } } }).first();
    const int b2 = insertOutput(QStringLiteral("B2"), mar1, true, 0, { { { 2, 20 }, { 0, 0 } } }).first();
    const int b3 = insertOutput(QStringLiteral("B3"), mar5, false, 0, { { { 3, 30 }, { 0, 0 } } }).first();
    const int b4 = insertOutput(QStringLiteral("B4"), QDate(2024, 2, 20), false, 0, { { { 3, 40 }, { 0, 0 } } }).first();
    // Card: A 30 and B 15 give two rows, B with 0 gives one.
    const QList<int> card = insertOutput(QStringLiteral("C1"), mar5, true, 77, { { { 1, 30 }, { 2, 15 } }, { { 1, 20 }, { 2, 0 } } });
    staleRow(b3, mar5);                  // un-audited since its rows were written: in range, goes
    staleRow(b4, QDate(2024, 2, 20));    // outside the range: stays
    staleRow(9999, QDate(2024, 1, 1));   // its output line was deleted: goes whatever the date

    prompter.expectMessage(QStringLiteral("数据成功地导入工资系统！"));
    ASSERT_TRUE(exportRange(QDate(2024, 3, 2), mar5));
    const QStringList expected = {
        QStringLiteral("%1/1/9/P-01").arg(b1),
        QStringLiteral("%1/3/99/").arg(b4),
        QStringLiteral("%1/1/30/LS77-%1").arg(card[0]),
        QStringLiteral("%1/2/15/LS77-%1").arg(card[0]),
        QStringLiteral("%1/1/20/LS77-%1").arg(card[1]),
    };
    QStringList sorted = expected;
    sorted.sort();
    EXPECT_EQ(rows(), sorted);
    const auto named = pieces();
    for (const auto& r : named)
        if (r.makeID == b1)
            EXPECT_EQ(r.employeeName, QStringLiteral("王一"));

    prompter.expectMessage(QStringLiteral("数据成功地导入工资系统！"));
    ASSERT_TRUE(exportRange(QDate(2024, 3, 2), mar5));
    EXPECT_EQ(rows(), sorted);   // twice is once

    // A one-day range takes that day's bills.
    prompter.expectMessage(QStringLiteral("数据成功地导入工资系统！"));
    ASSERT_TRUE(exportRange(mar1, mar1));
    EXPECT_TRUE(rows().contains(QStringLiteral("%1/2/18/P-01").arg(b2)));
    EXPECT_TRUE(ownRowUntouched());
}

TEST_F(WageExport, RefusesBadRangesAndNamesBeforeAnyStatement)
{
    staleRow(9999, QDate(2024, 1, 1));
    prompter.expectMessage(QStringLiteral("开始日期不得大于结束日期！"));
    EXPECT_FALSE(exportRange(QDate(2024, 3, 6), QDate(2024, 3, 5)));
    for (const QString& name : { QString(QLatin1String("")), QStringLiteral("x;drop"), QStringLiteral("a.b"), QStringLiteral("NoSuchHR") }) {
        SCOPED_TRACE(name.toStdString());
        prompter.expectMessage(QStringLiteral("\"工资数据库\"设置不正确,请先修正相关设置！"));
        EXPECT_FALSE(exportRange(QDate(2024, 1, 1), QDate(2024, 3, 5), name));
        EXPECT_EQ(pieces().size(), 1);   // the stale row was not purged: nothing ran
    }
    EXPECT_FALSE(QFileInfo::exists(dm().AppPath + QStringLiteral("NoSuchHR.db")));
}

} // namespace
