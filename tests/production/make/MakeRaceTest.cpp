// Two planners take the same open order group into production orders at
// the same moment, each on its own connection and thread, released together
// and repeated: the allocation runs inside the save's lock, so the second
// save sees what the first took and the group is never put into production
// beyond what it has open. On PostgreSQL the order's lines and the records
// a production order names (its products and supplier) are held until both
// saves wait or are done, so each save has taken every share of them it
// takes before either goes on: a save that locked one of them more strongly
// later would meet the other's share and the two would wait for each other.

#include "fixtures/ProductionDb.h"
#include "fixtures/Workstations.h"
#include "production/GetOrderToProduce.h"
#include "production/Make.h"

#include <memory>

namespace {

class MakeRace : public testsupport::ProductionTest {
protected:
    void SetUp() override
    {
        ProductionTest::SetUp();
        production::RegisterPickers();
    }
};

struct Outcome {
    bool editing = false;
    QStringList messages;
    int lines = 0;
    double qty = 0;
};

TEST_F(MakeRace, TwoOrdersOnOneGroupAtOnceNeverTakeMoreThanIsOpen)
{
    dm().sys.isGetHZ = true;
    for (int round = 1; round <= 6; ++round) {
        for (const char* table : { "Make_Master", "Make_Item", "Make_Detail", "Order_Item", "Order_Master" })
            conn().exec(QStringLiteral("DELETE FROM ") + QLatin1String(table));
        // The group A100 of one order: 30 and 20 open.
        const QList<int> lines = insertOrder(QStringLiteral("O%1").arg(round), QStringLiteral("D240305-%1").arg(round, 3, 10, QLatin1Char('0')),
                                             1, { { "A100", 30, 5 }, { "A100", 20, 5 } }, 1);
        Outcome out[2];
        const QStringList named { QStringLiteral("SELECT ProductID FROM Order_Item"), QStringLiteral("SELECT ID FROM Product"),
                                  QStringLiteral("SELECT ProviderNO FROM Providers") };
        const QStringList errors = testsupport::RunTogetherPastShares(db, named, 2, [&](testsupport::Workstation& w, int i, const std::function<void()>& release) {
            production::TfrmMake bill(w.dm);
            bill.open();
            if (!bill.runTool(QStringLiteral("bbAddList")))
                throw std::runtime_error("新建 did not run");
            bill.AdoMaster.setValue(QStringLiteral("IsUseSize"), 0);
            bill.AdoMaster.setValue(QStringLiteral("BillNO"), QStringLiteral("P%1-%2").arg(round).arg(i));
            w.prompter.dialog = [](core::DialogForm& f) {
                auto& p = dynamic_cast<production::TfrmGetOrderToProduce&>(f);
                p.setFilterText(QLatin1String(production::TfrmGetOrderToProduce::DateBox), QStringLiteral("0"));
                p.find();
                for (p.AdoGetData.first(); !p.AdoGetData.eof(); p.AdoGetData.next())
                    if (p.AdoGetData.asString(QStringLiteral("ProductNO")) == QLatin1String("A100"))
                        p.DBGridEh1DblClick();
                return true;
            };
            if (!bill.runTool(QStringLiteral("bbGetHZ")) || bill.AdoItem.recordCount() != 1)
                throw std::runtime_error("the group was not picked");
            if (bill.AdoItem.asFloat(QStringLiteral("Qty")) != 50)
                throw std::runtime_error("the group was not picked whole");
            release();
            bill.runTool(QStringLiteral("bbSave"));
            Outcome& o = out[i];
            o.editing = bill.editing();
            o.messages = w.prompter.texts;
            o.lines = bill.AdoItem.recordCount();
            o.qty = bill.AdoItem.asFloat(QStringLiteral("Qty"));
        });
        ASSERT_EQ(errors, QStringList({ QString(), QString() })) << "round " << round;

        // Both bills are saved; the group is in production once, 30 and 20.
        for (const Outcome& o : out) {
            EXPECT_FALSE(o.editing) << o.messages.join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(o.messages.isEmpty()) << o.messages.join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(o.lines, 1);
            EXPECT_EQ(o.qty, 50);
        }
        QMap<int, double> made;
        for (const auto& r : conn().rows(QStringLiteral("SELECT ProductID AS p, SUM(Qty) AS q FROM Make_Detail GROUP BY ProductID")))
            made[r.value(QStringLiteral("p")).toInt()] = r.value(QStringLiteral("q")).toDouble();
        EXPECT_EQ(made, (QMap<int, double>{ { lines[0], 30 }, { lines[1], 20 } })) << "round " << round;
        // The later bill's line found nothing open: it holds no number.
        EXPECT_EQ(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM Make_Item WHERE DetailNO1 IS NULL")).toInt(), 1) << "round " << round;
    }
}

} // namespace
