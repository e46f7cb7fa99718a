// One material through the windows: received, issued, returned to the
// supplier, transferred and counted; stock per depot, batch and size, and
// the period summary, against figures worked out by hand.

#include "ReturnsFixture.h"

#include "db/ProcedureRegistry.h"
#include "materials/StockModel.h"

using namespace returnstest;

namespace {

// Queues the answer to the audit question before the click that raises it. The state is read back
// from the master row, and a failure names the window by its caption, since four different windows
// pass through here.
void audit(Returns& t, framework::TfrmBase2& f)
{
    f.FormActivate();
    t.prompter().expectMessage(QStringLiteral("真的要审核"), core::Ok);
    f.bbCheckupClick();
    EXPECT_EQ(f.AdoMaster.asInt(QStringLiteral("State")), 1) << f.caption().toStdString();
}

// Saves a one-line bill of material 1 at price 2.0. Callers keep s38 + s39 equal to qty (10 = 4 +
// 6, 4 = 1 + 3), so the size figures and the quantity tell the same story.
template <class Form>
void sized(Form& f, double qty, double s38, double s39)
{
    // Set on the header before the line is added, so the bill is already by sizes when its S38 and
    // S39 figures go in.
    f.AdoMaster.setValue(QStringLiteral("IsUseSize"), 1);
    Docs::addLine(f, 1, qty, 2.0, { { QStringLiteral("S38"), s38 }, { QStringLiteral("S39"), s39 } });
    EXPECT_TRUE(Returns::saved(f)) << f.caption().toStdString();
}

} // namespace

TEST_F(Returns, ReceiptIssueReturnTransferAndCountLeaveTheHandComputedStock)
{
    auto in = newBill<materials::TfrmGoodsIN>(QDate(2024, 3, 1));
    sized(*in, 10, 4, 6);
    auto out = newBill<materials::TfrmGoodsOut>(QDate(2024, 3, 2));
    sized(*out, 3, 3, 0);
    auto back = newBill<materials::TfrmGoodsReIN>(QDate(2024, 3, 3));
    sized(*back, 2, 0, 2);
    auto move = newTransfer(QStringLiteral("A"), QStringLiteral("B"), QDate(2024, 3, 4));
    sized(*move, 4, 1, 3);
    // Audited in date order, and before the count of 5 March is entered. The casts give the list
    // one element type.
    for (framework::TfrmBase2* f : { static_cast<framework::TfrmBase2*>(in.get()), static_cast<framework::TfrmBase2*>(out.get()),
                                     static_cast<framework::TfrmBase2*>(back.get()), static_cast<framework::TfrmBase2*>(move.get()) })
        audit(*this, *f);
    // Counted in B: 3 (S38 1, S39 2) of a book of 4 (S38 1, S39 3), at 2.
    l.stockTaking(QStringLiteral("PD1"), QStringLiteral("B"), QDate(2024, 3, 5),
                  { { 1, 3, { { QStringLiteral("S38"), 1 }, { QStringLiteral("S39"), 2 } }, 4,
                      { { QStringLiteral("S38"), 1 }, { QStringLiteral("S39"), 3 } }, 2, 8 } });

    struct Stock { const char* depot; const char* field; double want; };
    // By size in A: S38 is 4-3-0-1 = 0 and S39 is 6-0-2-3 = 1. In B the count takes one S39, 3-1 =
    // 2.
    for (const Stock& s : { Stock { "A", "Qty", 1 }, Stock { "A", "S38", 0 }, Stock { "A", "S39", 1 },    // 10-3-2-4
                            Stock { "B", "Qty", 3 }, Stock { "B", "S38", 1 }, Stock { "B", "S39", 2 } })  // 4-1
        EXPECT_DOUBLE_EQ(stock(QLatin1String(s.depot), 1, QLatin1String(s.field)), s.want) << s.depot << s.field;

    // Batches: the receipt's charged by issue, return and transfer per size;
    // the transfer line is B's batch, untouched.
    in->AdoItem.first();
    const qint64 received = materials::batchId(materials::BatchSource::GoodsIn, in->AdoItem.value(QStringLiteral("ID")).toLongLong());
    move->AdoItem.first();
    const qint64 moved = materials::batchId(materials::BatchSource::GoodsMove, move->AdoItem.value(QStringLiteral("ID")).toLongLong());
    EXPECT_DOUBLE_EQ(l.remainder(received), 1);
    // Issue 3 + return 0 + transfer 1; the S39 charges below are 0 + 2 + 3 = 5, which leaves one
    // S39 of the 6 received.
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT SUM(S38) FROM GoodsOutAll_Detail WHERE GIN_ID = %1").arg(received)), 4);
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT SUM(S39) FROM GoodsOutAll_Detail WHERE GIN_ID = %1").arg(received)), 5);
    // Still 4 although B's stock is 3: the count entered above lowers the depot's stock without
    // charging this batch.
    EXPECT_DOUBLE_EQ(l.remainder(moved), 4);

    // The period summary of each depot.
    auto rows = db::ProcedureRegistry::instance().run(
        conn(), QStringLiteral("JXC"),
        { { QStringLiteral("@DepotNO"), QString() }, { QStringLiteral("@StartDate"), QDate(2024, 3, 1) },
          { QStringLiteral("@EndDate"), QDate(2024, 3, 10) } });
    // The empty depot gives one row each for A and B. The checks below rely on A coming first and
    // B last.
    ASSERT_EQ(rows->recordCount(), 2);
    struct Col { const char* name; double a; double b; };
    // OutQty joins issue and supplier return, 3 + 2 = 5, with the transfer kept apart. Closing
    // stock is 10-5-4 = 1 in A and 4-1 = 3 in B; the missing piece at price 2 makes SCMoney -2.
    for (const Col& c : { Col { "InQty", 10, 0 }, Col { "OutQty", 5, 0 }, Col { "MoveOutQty", 4, 0 }, Col { "MoveInQty", 0, 4 },
                          Col { "SCQty", 0, -1 }, Col { "SCMoney", 0, -2 }, Col { "EQty", 1, 3 } }) {
        rows->first();
        EXPECT_NEAR(rows->asFloat(QLatin1String(c.name)), c.a, 1e-9) << "A " << c.name;
        rows->last();
        EXPECT_NEAR(rows->asFloat(QLatin1String(c.name)), c.b, 1e-9) << "B " << c.name;
    }
}
