// The delivery queries over notes written straight into the tables: the
// amounts a site's switches give, the drill-down from an order line, the
// summary's weighted price, and the latest bulk price per customer.

#include "SaleWindowsFixture.h"
#include "fixtures/PrintCapture.h"
#include "sales/OrderQueries.h"
#include "sales/SaleQueries.h"
#include "sales/SalesCommon.h"

#include <memory>

namespace {

class DeliveryQueriesTest : public testsupport::SaleWindowsTest {
protected:
    template <class Form>
    std::unique_ptr<Form> openQuery()
    {
        auto f = std::make_unique<Form>(dm());
        f->open();
        return f;
    }
    // The amounts of a line query after 查询; it opened empty.
    template <class Form>
    QVariantList moneyOf()
    {
        auto f = openQuery<Form>();
        EXPECT_EQ(f->AdoItem.recordCount(), 0);
        EXPECT_TRUE(f->runTool("bbFind"));
        EXPECT_TRUE(f->AdoItem.field("Weights").visible);
        EXPECT_TRUE(f->AdoItem.hasField("RebateTax"));
        return column(f->AdoItem, "Money");
    }
    // The type of the 审核 field of a line query after 查询 (a Bool shows as
    // a tick box in the grid) and its printed cells, row by row.
    template <class Form>
    std::pair<db::FieldType, QStringList> auditColumn(const testsupport::PrintCapture& out, const char* name)
    {
        auto f = openQuery<Form>();
        EXPECT_TRUE(f->runTool("bbFind"));
        EXPECT_TRUE(f->runTool("bbPrint"));
        if (out.shown.empty())
            return {};
        out.keepPdf(QString::fromUtf8(name));
        const printing::PreparedReport& r = out.shown.back();
        const qsizetype at = r.rowTexts(0, printing::BandType::ColumnHeader).indexOf(QStringLiteral("审核"));
        QStringList cells;
        for (int row = 0; row < f->AdoItem.recordCount(); ++row)
            cells << r.rowTexts(0, printing::BandType::MasterData, row).value(at);
        return { f->AdoItem.field("State").type, cells };
    }
    // Row values of a column, in query order.
    static QVariantList column(db::Dataset& ds, const char* field)
    {
        ds.fetchAll();
        QVariantList out;
        for (int r = 0; r < ds.recordCount(); ++r)
            out << ds.valueAt(r, QLatin1String(field));
        return out;
    }
};

TEST_F(DeliveryQueriesTest, LineQueriesOpenEmptyAndPriceLinesAsTheNoteDoes)
{
    insertNote("S1", "F1", 1, { { "A100", 10, 3, 2, 5 }, { "B200", 4, 5, {}, {} } });
    dm().sys.iRebateType = 2;
    dm().sys.isUseWeight = true;
    // 10 × 3 × 2 kg − 5; the line without weight and discount: 4 × 5.
    const QVariantList expected{ 55.0, 20.0 };
    EXPECT_EQ(moneyOf<sales::TfrmSaleItem>(), expected);
    EXPECT_EQ(moneyOf<sales::TfrmSaleItem_Acc>(), expected);
    EXPECT_EQ(moneyOf<sales::TfrmSaleProfit>(), expected);
}

TEST_F(DeliveryQueriesTest, DiscountWithoutWeightGivesTwentyFive)
{
    dm().sys.iRebateType = 2;
    insertNote("S1", "F1", 1, { { "A100", 10, 3, {}, 5 } });
    auto q = openQuery<sales::TfrmSaleItem>();
    ASSERT_TRUE(q->runTool("bbFind"));
    EXPECT_EQ(column(q->AdoItem, "Money"), (QVariantList{ 25.0 }));
    EXPECT_EQ(column(q->AdoItem, "RebateTax"), (QVariantList{ 0.9 }));
    // Without the switch neither discount nor rate.
    dm().sys.iRebateType = 0;
    auto plain = openQuery<sales::TfrmSaleItem>();
    ASSERT_TRUE(plain->runTool("bbFind"));
    EXPECT_EQ(column(plain->AdoItem, "Money"), (QVariantList{ 30.0 }));
    EXPECT_FALSE(plain->AdoItem.hasField("RebateTax"));
}

TEST_F(DeliveryQueriesTest, DrillDownListsTheLinesOfOneOrderLineWhateverTheirDate)
{
    const QList<int> o = insertOrder("L1", "D1", 1, { { "A100", 100, 5 }, { "A100", 40, 5 } });
    insertNote("S1", "F1", 1, { { "A100", 30, 5 } }, 1, QDateTime(QDate(2023, 1, 10), QTime(9, 0)));
    insertNote("S2", "F2", 1, { { "A100", 20, 5 } });
    insertUse("Sale_Detail", o[0], 30, {}, "S1");
    insertUse("Sale_Detail", o[1], 20, {}, "S2");
    dm().DrillDownKey = QString::number(o[0]);
    auto q = openQuery<sales::TfrmSaleItem>();
    EXPECT_EQ(column(q->AdoItem, "BillNO"), (QVariantList{ "F1" }));
    EXPECT_TRUE(dm().DrillDownKey.isEmpty());
    // The next 查询 uses the date range again.
    ASSERT_TRUE(q->runTool("bbFind"));
    EXPECT_EQ(column(q->AdoItem, "BillNO"), (QVariantList{ "F2" }));
    // A key that is no number finds nothing rather than changing the statement.
    dm().DrillDownKey = QStringLiteral("1 OR 1=1");
    auto bad = openQuery<sales::TfrmSaleItem>();
    EXPECT_EQ(bad->AdoItem.recordCount(), 0);
}

TEST_F(DeliveryQueriesTest, ProfitShowsCostAndTheSummaryAveragesThePrice)
{
    conn().exec("UPDATE Product SET CostPrice = 3 WHERE ProductNO = 'A100'");
    insertNote("S1", "F1", 1, { { "A100", 10, 5 }, { "A100", 30, 7 }, { "B200", 2, 4 }, { "B200", -2, 6 } });
    dm().isCantViewPrice = true;
    auto p = openQuery<sales::TfrmSaleProfit>();
    ASSERT_TRUE(p->runTool("bbFind"));
    EXPECT_EQ(column(p->AdoItem, "Profit").mid(0, 2), (QVariantList{ 20.0, 120.0 }));
    EXPECT_FALSE(p->AdoItem.field("Price").visible);
    EXPECT_TRUE(p->AdoItem.field("CostPrice").visible);
    EXPECT_TRUE(p->AdoItem.field("Profit").visible);

    auto g = openQuery<sales::TfrmSaleGather>();
    ASSERT_TRUE(g->runTool("bbFind"));
    ASSERT_EQ(g->AdoItem.recordCount(), 2);
    EXPECT_NEAR(g->AdoItem.valueAt(0, "Price").toDouble(), 6.5, 1e-6);   // (50 + 210) / 40
    EXPECT_DOUBLE_EQ(g->AdoItem.valueAt(0, "Qty").toDouble(), 40);
    // Quantities adding up to 0 give a large or small number, never a failure.
    EXPECT_DOUBLE_EQ(g->AdoItem.valueAt(1, "Qty").toDouble(), 0);
    EXPECT_FALSE(g->AdoItem.field("Price").visible);
    EXPECT_EQ(g->DateRange.asDateTime("StartDate").date(), sales::SpanStart(dm(), dm().sys.ReportDays, 7));
    EXPECT_EQ(g->DateRange.asDateTime("EndDate").date(), QDate(2024, 3, 5));
    EXPECT_EQ(dm().print.dsMaster, &g->DateRange);
}

// The summary's total row names itself in the window and in print; the
// lines print their customer's number as the window shows it, with its
// leading zeros.
TEST_F(DeliveryQueriesTest, TheSummaryTotalSays合计AndTheLinesPrintAsShown)
{
    insertNote("S1", "F1", 1, { { "A100", 10, 3 }, { "B200", 4, 5 } });
    testsupport::PrintCapture out;
    auto g = openQuery<sales::TfrmSaleGather>();
    ASSERT_TRUE(g->runTool("bbFind"));
    ASSERT_TRUE(g->runTool("bbPrint"));
    ASSERT_EQ(out.shown.size(), 1u);
    const printing::PreparedReport& r = out.shown.back();
    const QStringList header = r.rowTexts(0, printing::BandType::ColumnHeader);
    const QStringList total = r.rowTexts(0, printing::BandType::ReportSummary);
    ASSERT_EQ(total.size(), header.size());
    EXPECT_EQ(total.value(header.indexOf(QStringLiteral("客户"))), QStringLiteral("合计"));
    EXPECT_EQ(total.value(header.indexOf(QStringLiteral("数量"))).toDouble(), 14);

    auto q = openQuery<sales::TfrmSaleItem>();
    ASSERT_TRUE(q->runTool("bbFind"));
    ASSERT_TRUE(q->runTool("bbPrint"));
    ASSERT_EQ(out.shown.size(), 2u);
    const printing::PreparedReport& lines = out.shown.back();
    const QStringList columns = lines.rowTexts(0, printing::BandType::ColumnHeader);
    const QStringList first = lines.rowTexts(0, printing::BandType::MasterData, 0);
    EXPECT_EQ(first.value(columns.indexOf(QStringLiteral("客户编号"))), QStringLiteral("0001"));
}

TEST_F(DeliveryQueriesTest, PriceAnalysisListsTheLatestAuditedBulkDeliveryPerPrice)
{
    const QDateTime d1(QDate(2024, 3, 1), QTime(9, 0));
    const QDateTime d2(QDate(2024, 3, 2), QTime(9, 0));
    const QDateTime d3(QDate(2024, 3, 3), QTime(9, 0));
    insertNote("S1", "F1", 1, { { "A100", 10, 5 } }, 1, d1, "大货");
    insertNote("S2", "F2", 1, { { "A100", 10, 6 } }, 1, d2, "大货");
    insertNote("S3", "F3", 1, { { "A100", 10, 5 } }, 1, d3, "大货");
    insertNote("S4", "F4", 1, { { "A100", 10, 9 } }, 0, d3, "大货");   // not audited
    insertNote("S5", "F5", 1, { { "A100", 10, 8 } }, 1, d3, "样品");   // not bulk
    conn().exec("UPDATE Sale_Item SET FactPrice = Price");
    auto q = openQuery<sales::TfrmSalePrice>();   // opens filled
    EXPECT_EQ(column(q->AdoItem, "Price"), (QVariantList{ 5.0, 6.0 }));
    EXPECT_EQ(column(q->AdoItem, "Create_Date"), (QVariantList{ d3, d2 }));

    // Settled prices, when shown, come from the settlement rows.
    dm().sys.isUseFPJS = true;
    dm().sys.isShowFactPrice = true;
    conn().exec("INSERT INTO Sale_JS (SaleID, Qty, FactPrice) SELECT ID, 10, 4.5 FROM Sale_Item WHERE ListNO = 'S1'");
    ASSERT_TRUE(q->runTool("bbFind"));
    EXPECT_EQ(column(q->AdoItem, "Price"), (QVariantList{ 4.5 }));
}

// The line queries read the bill's 审核 flag through a join: they show it
// as the bill's own list does, a tick box, and print it as a tick: √ for
// an audited bill, × for one that is not (never 1 and 0).
TEST_F(DeliveryQueriesTest, JoinedLineQueriesShowAndPrintTheAuditFlagAsATick)
{
    insertOrder("D1", "D240305-001", 1, { { "A100", 5, 2 } }, 1);
    insertOrder("D2", "D240305-002", 1, { { "B200", 6, 2 } }, 0);
    insertNote("S1", "F1", 1, { { "A100", 10, 3 } }, 1);
    insertNote("S2", "F2", 1, { { "B200", 4, 5 } }, 0);
    testsupport::PrintCapture out;
    const std::pair<const char*, std::pair<db::FieldType, QStringList>> lists[] = {
        { "订单明细查询", auditColumn<sales::TfrmOrderItem>(out, "订单明细查询") },
        { "发货明细查询", auditColumn<sales::TfrmSaleItem>(out, "发货明细查询") },
    };
    for (const auto& [list, audit] : lists) {
        SCOPED_TRACE(list);
        EXPECT_EQ(audit.first, db::FieldType::Bool);
        EXPECT_EQ(audit.second, (QStringList{ "√", "×" }));
    }
}

} // namespace
