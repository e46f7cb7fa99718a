// Two workstations deliver against the same order line at the same moment,
// each on its own connection and thread, released together and repeated:
// the limits the site switched on are tested inside the save's lock, so the
// second save sees the first, is refused with the limit's own message and
// keeps its edits; the order line is never delivered beyond its limit. On
// PostgreSQL the records a note names (its customer, products and depot) and
// the order lines are held until both saves wait or are done, so each save
// has taken every share of them it takes before either goes on: a save
// that locked one of them more strongly later would meet the other's share
// and the two would wait for each other.

#include "fixtures/SalesDb.h"
#include "fixtures/Workstations.h"
#include "framework/GetBase1.h"
#include "sales/Delivery.h"
#include "sales/GetOrder.h"

#include <memory>

namespace {

struct RaceCase {
    const char* name;
    bool stockOut;         // the stock-out note (its own book) instead of the delivery note
    bool byProduction;     // the production limit (MustMade) instead of the order limit
    const char* refusal;   // what the second hears
};

class DeliveryRace : public testsupport::SalesTest, public ::testing::WithParamInterface<RaceCase> {};

struct Outcome {
    bool saved = false;
    bool editing = false;
    QStringList messages;
    QList<core::Icon> icons;
    int lines = 0;
    double qty = 0;
};

TEST_P(DeliveryRace, TheSecondOfTwoSavesAtOnceIsRefusedWithTheLimitsMessageAndKeepsItsEdits)
{
    const RaceCase& c = GetParam();
    dm().sys.ControlSaleQty = !c.byProduction;
    dm().sys.MustMade = c.byProduction;
    const QString detailTable = c.stockOut ? QStringLiteral("SaleOut_Detail") : QStringLiteral("Sale_Detail");
    for (int round = 1; round <= 6; ++round) {
        // An order line of 10 (all of it in production for the production
        // limit); each workstation delivers 6 of it.
        const int line = insertOrder(QStringLiteral("L%1").arg(round), QStringLiteral("D240305-%1").arg(round, 3, 10, QLatin1Char('0')),
                                     1, { { "A100", 10, 5 } })
                             .first();
        if (c.byProduction)
            insertUse(QStringLiteral("Make_Detail"), line, 10, {}, QStringLiteral("M%1").arg(round));
        Outcome out[2];
        const QStringList named { QStringLiteral("SELECT CustomerNO FROM Customers"), QStringLiteral("SELECT ID FROM Product"),
                                  QStringLiteral("SELECT DepotNO FROM Depot"), QStringLiteral("SELECT ProductID FROM Order_Item") };
        const QStringList errors = testsupport::RunTogetherPastShares(db, named, 2, [&](testsupport::Workstation& w, int i, const std::function<void()>& release) {
            std::unique_ptr<sales::TfrmSale> note = c.stockOut ? std::make_unique<sales::TfrmSaleOut>(w.dm)
                                                                : std::make_unique<sales::TfrmSale>(w.dm);
            note->open();
            if (!note->runTool(QStringLiteral("bbAddList")))
                throw std::runtime_error("新建 did not run");
            note->AdoMaster.setValue(QStringLiteral("IsUseSize"), 0);
            note->AdoMaster.setValue(QStringLiteral("BillNO"), QStringLiteral("R%1-%2").arg(round).arg(i));
            w.prompter.dialog = [line](core::DialogForm& f) {
                auto& p = dynamic_cast<framework::TfrmGetBase1&>(f);
                p.setFilterText(QLatin1String(sales::TfrmGetOrder::DateBox), QStringLiteral("0"));
                p.find();
                for (p.AdoGetData.first(); !p.AdoGetData.eof(); p.AdoGetData.next())
                    if (p.AdoGetData.value(QStringLiteral("ProductID")).toInt() == line)
                        p.DBGridEh1DblClick();
                return true;
            };
            if (!note->runTool(QStringLiteral("bbGetMX")) || note->AdoItem.recordCount() != 1)
                throw std::runtime_error("the order line was not picked");
            note->AdoItem.edit();
            note->AdoItem.setValue(QStringLiteral("Qty"), 6);
            note->AdoItem.post();
            release();
            note->runTool(QStringLiteral("bbSave"));
            Outcome& o = out[i];
            o.editing = note->editing();
            o.saved = !o.editing;
            o.messages = w.prompter.texts;
            o.icons = w.prompter.icons;
            o.lines = note->AdoItem.recordCount();
            o.qty = note->AdoItem.asFloat(QStringLiteral("Qty"));
        });
        ASSERT_EQ(errors, QStringList({ QString(), QString() })) << c.name << " round " << round;

        const double delivered = conn().scalar(QStringLiteral("SELECT SUM(Qty) FROM %1 WHERE ProductID = :p").arg(detailTable),
                                               { { QStringLiteral("p"), line } })
                                     .toDouble();
        EXPECT_EQ(delivered, 6) << c.name << " round " << round;
        ASSERT_NE(out[0].saved, out[1].saved) << c.name << " round " << round;
        const Outcome& first = out[0].saved ? out[0] : out[1];
        const Outcome& second = out[0].saved ? out[1] : out[0];
        EXPECT_TRUE(first.messages.isEmpty()) << first.messages.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(second.messages, QStringList{ QString::fromUtf8(c.refusal) }) << c.name << " round " << round;
        EXPECT_EQ(second.icons, QList<core::Icon>{ core::Icon::Information });
        EXPECT_TRUE(second.editing);
        EXPECT_EQ(second.lines, 1);
        EXPECT_EQ(second.qty, 6);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Delivery, DeliveryRace,
    ::testing::Values(RaceCase{ "delivery_order_limit", false, false, "订单未发数只有4，不允许超出订单数量进行发货！" },
                      RaceCase{ "delivery_production_limit", false, true, "该型号投产未发数只有4，发货不允许超过此数量！" },
                      RaceCase{ "stock_out_order_limit", true, false, "订单未发数只有4，不允许超出订单数量进行发货！" }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
