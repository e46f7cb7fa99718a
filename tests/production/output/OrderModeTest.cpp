// Order mode: output picked from sales-order lines, summaries spread over the
// order lines still open for the process at save (Output_Detail), and each
// process counting only its own output.

#include "OutputFixture.h"
#include "production/OutputPickers.h"

namespace {

using production::TfrmGetOrder10;
using production::TfrmGetOrder9;
using production::TfrmOutput;
using production::TfrmOutputPicker;

class OrderMode : public outputtest::OutputTest {
public:
    // Picks the order summary of A100 for 压机 and sets the new line's quantity.
    void pickSummary(double qty)
    {
        prompter.expectDialog(QStringLiteral("GetBase1"), [](core::DialogForm& dlg) {
            auto& p = dynamic_cast<TfrmGetOrder10&>(dlg);
            p.setFilterText(QLatin1String(TfrmOutputPicker::ProcessFilter), QStringLiteral("压机"));
            p.setFilterText(QLatin1String(TfrmOutputPicker::ProductNOFilter), QStringLiteral("A100"));
            p.find();
            EXPECT_EQ(p.AdoGetData.recordCount(), 1);
            p.DBGridEh1DblClick();
            return true;
        });
        ASSERT_TRUE(form->runTool(QStringLiteral("bbGetHZ")));
        form->AdoItem.last();
        form->AdoItem.edit();
        form->AdoItem.setValue(QStringLiteral("Qty"), qty);
        form->AdoItem.setValue(QStringLiteral("EmployeeName"), QStringLiteral("王一"));
        form->AdoItem.post();
    }

    QMap<int, double> detail()
    {
        QMap<int, double> out;
        for (const QVariantMap& r : conn().rows(QStringLiteral("SELECT ProductID AS p, SUM(Qty) AS q FROM Output_Detail GROUP BY ProductID")))
            out[r.value(QStringLiteral("p")).toInt()] = r.value(QStringLiteral("q")).toDouble();
        return out;
    }

    QMap<int, double> openLines(const QString& process)
    {
        TfrmGetOrder9 p(dm());
        p.FormShow();
        p.setFilterText(QLatin1String(TfrmOutputPicker::ProcessFilter), process);
        p.setFilterText(QLatin1String(TfrmOutputPicker::ProductNOFilter), QStringLiteral("A100"));
        p.find();
        QMap<int, double> out;
        for (p.AdoGetData.first(); !p.AdoGetData.eof(); p.AdoGetData.next())
            out[p.AdoGetData.asInt(QStringLiteral("ProductID"))] = p.AdoGetData.asFloat(QStringLiteral("SQty"));
        return out;
    }
};

TEST_F(OrderMode, SummaryLinesShareTheOpenQuantityOfTheirProcess)
{
    dm().sys.isUseOrderForOutput = true;
    TfrmOutput& f = openForm<TfrmOutput>();
    EXPECT_FALSE(f.toolState(QStringLiteral("bbGet")).visible);
    ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
    pickSummary(30);
    EXPECT_EQ(f.AdoItem.asString(QStringLiteral("ProcessID")), QStringLiteral("A100-01"));
    EXPECT_EQ(f.AdoItem.asString(QStringLiteral("WhereSQL")), QStringLiteral(" WHERE a.ProductID IN (%1,%2)").arg(L1).arg(L2));
    ASSERT_TRUE(save());
    EXPECT_EQ(detail(), (QMap<int, double>{ { L1, 30 } }));   // lowest order line first

    // The second summary line gets only what the first left: L1 10, then L2.
    ASSERT_TRUE(f.runTool(QStringLiteral("bbEdit")));
    pickSummary(15);
    ASSERT_TRUE(save());
    EXPECT_EQ(detail(), (QMap<int, double>{ { L1, 40 }, { L2, 5 } }));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Output_Detail")), 3);

    // Pressing took L1 whole; sheet output still has all of it open.
    EXPECT_EQ(openLines(QStringLiteral("压机")), (QMap<int, double>{ { L2, 5 } }));
    EXPECT_EQ(openLines(QStringLiteral("出片")), (QMap<int, double>{ { L1, 40 }, { L2, 10 } }));
}

} // namespace
