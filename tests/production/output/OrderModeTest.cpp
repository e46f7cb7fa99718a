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
    // Picks the order summary of A100 for the process and sets the new line's
    // quantity, its sizes cleared (keepSizes: as the pick brought them);
    // false when the picker offered no A100 row.
    bool pickSummary(double qty, const QString& process = QStringLiteral("压机"), bool keepSizes = false)
    {
        int offered = 0;
        prompter.expectDialog(QStringLiteral("GetBase1"), [process, &offered](core::DialogForm& dlg) {
            auto& p = dynamic_cast<TfrmGetOrder10&>(dlg);
            p.setFilterText(QLatin1String(TfrmOutputPicker::ProcessFilter), process);
            p.setFilterText(QLatin1String(TfrmOutputPicker::ProductNOFilter), QStringLiteral("A100"));
            p.find();
            offered = p.AdoGetData.recordCount();
            if (offered > 0)
                p.DBGridEh1DblClick();
            return true;
        });
        const int before = form->AdoItem.recordCount();
        EXPECT_TRUE(form->runTool(QStringLiteral("bbGetHZ")));
        if (offered == 0 || form->AdoItem.recordCount() == before)
            return false;
        form->AdoItem.last();
        form->AdoItem.edit();
        if (keepSizes)
            form->AdoItem.setValue(QStringLiteral("Qty"), qty);
        else
            setQtyWithoutSizes(qty);
        form->AdoItem.setValue(QStringLiteral("EmployeeName"), QStringLiteral("王一"));
        form->AdoItem.post();
        return true;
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
    // Order mode offers the order picks only: the instruction pick is not
    // on the toolbar and does not run.
    for (const framework::ToolItem& t : f.toolItems())
        EXPECT_NE(t.name, QStringLiteral("bbGet"));
    EXPECT_FALSE(f.runTool(QStringLiteral("bbGet")));
    ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
    ASSERT_TRUE(pickSummary(30));
    EXPECT_EQ(f.AdoItem.asString(QStringLiteral("ProcessID")), QStringLiteral("A100-01"));
    EXPECT_EQ(f.AdoItem.asString(QStringLiteral("WhereSQL")), QStringLiteral(" WHERE a.ProductID IN (%1,%2)").arg(L1).arg(L2));
    ASSERT_TRUE(save());
    EXPECT_EQ(detail(), (QMap<int, double>{ { L1, 30 } }));   // lowest order line first

    // The second summary line gets only what the first left: L1 10, then L2.
    ASSERT_TRUE(f.runTool(QStringLiteral("bbEdit")));
    ASSERT_TRUE(pickSummary(15));
    ASSERT_TRUE(save());
    EXPECT_EQ(detail(), (QMap<int, double>{ { L1, 40 }, { L2, 5 } }));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Output_Detail")), 3);

    // Pressing took L1 whole; sheet output still has all of it open.
    EXPECT_EQ(openLines(QStringLiteral("压机")), (QMap<int, double>{ { L2, 5 } }));
    EXPECT_EQ(openLines(QStringLiteral("出片")), (QMap<int, double>{ { L1, 40 }, { L2, 10 } }));
}

TEST_F(OrderMode, PressAndSheetSummariesOfOneBillTakeIndependently)
{
    dm().sys.isUseOrderForOutput = true;
    TfrmOutput& f = openForm<TfrmOutput>();
    ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
    ASSERT_TRUE(pickSummary(30));
    // The order lines of a summary not yet saved are held by it: a second
    // pick of the bill offers none of them, whatever it left open.
    EXPECT_FALSE(pickSummary(10));
    EXPECT_EQ(f.AdoItem.recordCount(), 1);
    ASSERT_TRUE(save());

    // Saved, the bill takes a sheet-output summary over the same lines; the
    // save spreads both lines again, each process on its own.
    ASSERT_TRUE(f.runTool(QStringLiteral("bbEdit")));
    ASSERT_TRUE(pickSummary(30, QStringLiteral("出片")));
    ASSERT_TRUE(save());
    QMap<QString, QMap<int, double>> taken;
    for (const QVariantMap& r : conn().rows(QStringLiteral("SELECT x.ProcessName AS n, y.ProductID AS p, SUM(y.Qty) AS q FROM Output_Detail y"
                                                           " INNER JOIN Output_Item x ON x.ListNO = y.ListNO AND x.DetailNO1 = y.DetailNO1"
                                                           " GROUP BY x.ProcessName, y.ProductID")))
        taken[r.value(QStringLiteral("n")).toString()][r.value(QStringLiteral("p")).toInt()] = r.value(QStringLiteral("q")).toDouble();
    EXPECT_EQ(taken.value(QStringLiteral("压机")), (QMap<int, double>{ { L1, 30 } }));
    EXPECT_EQ(taken.value(QStringLiteral("出片")), (QMap<int, double>{ { L1, 30 } }));
    EXPECT_EQ(openLines(QStringLiteral("压机")), (QMap<int, double>{ { L1, 10 }, { L2, 10 } }));
    EXPECT_EQ(openLines(QStringLiteral("出片")), openLines(QStringLiteral("压机")));
}

// Where the site uses no sizes, a summary of L1 (40 = 10/20/10) and L2 (10 =
// 5/5/0) picked as 50 = 15/25/10 and lowered to 30 keeps 15/15/0; raised to
// 45 it takes what the order lines have open for 压机 in size order (15/25/5,
// not 15/30/0), and 50 the rest. After each save the order lines have open
// sizes that add up to their open quantity, none below 0, and the output's
// allocation rows add up to its line.
TEST_F(OrderMode, ARaisedSummaryWhereSizesAreNotUsedTakesWhatItsOrderLinesHaveOpen)
{
    dm().sys.isUseOrderForOutput = true;
    dm().sys.isNoUseSize = true;
    TfrmOutput& f = openForm<TfrmOutput>();
    ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
    ASSERT_TRUE(pickSummary(30, QStringLiteral("压机"), true));
    const struct {
        double qty;
        QList<double> line, l1, l2;   // the line as stored, what L1 and L2 have open after the save
    } steps[] = {
        { 30, { 30, 15, 15, 0 }, { 15, 0, 5, 10 }, { 5, 0, 5, 0 } },
        { 45, { 45, 15, 25, 5 }, { 5, 0, 0, 5 }, { 0, 0, 0, 0 } },
        { 50, { 50, 15, 25, 10 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 } },
    };
    bool first = true;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.qty);
        if (!first) {
            ASSERT_TRUE(f.runTool(QStringLiteral("bbEdit")));
            f.AdoItem.first();
            f.AdoItem.edit();
            f.AdoItem.setValue(QStringLiteral("Qty"), step.qty);
            f.AdoItem.post();
        }
        first = false;
        ASSERT_TRUE(save()) << prompter.messageTexts().join(QLatin1Char('|')).toStdString();
        f.AdoItem.first();
        QList<double> line;
        for (const char* col : { "Qty", "Size38", "Size39", "Size40" })
            line << f.AdoItem.asFloat(QLatin1String(col));
        EXPECT_EQ(line, step.line);
        EXPECT_EQ(openOf(L1, QStringLiteral("Output_Detail")), step.l1);
        EXPECT_EQ(openOf(L2, QStringLiteral("Output_Detail")), step.l2);
        expectSizesAddUp(QStringLiteral("Output_Item"));
        expectSizesAddUp(QStringLiteral("Output_Detail"));
        expectSharesAddUp(QStringLiteral("Output_Item"), QStringLiteral("Output_Detail"));
    }
    EXPECT_EQ(prompter.pending(), 0);
}

// A summary the save cannot spread - its list of order lines unreadable, or
// none of them open for the process any more - is refused with its row
// named, so that no output counts for no order line.
TEST_F(OrderMode, ASummaryTheSaveCannotSpreadIsRefused)
{
    dm().sys.isUseOrderForOutput = true;
    struct Case {
        const char* what;
        std::function<void()> spoil;
    };
    const Case cases[] = {
        { "unreadable list",
          [this] {
              form->AdoItem.edit();
              form->AdoItem.setValue(QStringLiteral("WhereSQL"), QStringLiteral(" WHERE a.ProductID IN (%1,").arg(L1), true);
              form->AdoItem.post();
          } },
        { "nothing open",
          [this] {
              conn().exec(QStringLiteral("INSERT INTO Output_Item (ListNO, DetailNO1, ProcessName, Qty) VALUES ('X9', 1, '压机', 50)"));
              conn().exec(QStringLiteral("INSERT INTO Output_Detail (ListNO, DetailNO1, ProductID, Qty) VALUES ('X9', 1, :a, 40), ('X9', 1, :b, 10)"),
                          { { QStringLiteral("a"), L1 }, { QStringLiteral("b"), L2 } });
          } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TfrmOutput& f = openForm<TfrmOutput>();
        ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
        ASSERT_TRUE(pickSummary(30));
        c.spoil();
        prompter.expectMessage(QStringLiteral("第1行汇总数据未能分配到订单明细，请重新选取！"));
        EXPECT_FALSE(save());
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Output_Item WHERE ListNO <> 'X9'")), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Output_Detail WHERE ListNO <> 'X9'")), 0);
        f.runTool(QStringLiteral("bbCancel"));
    }
}

} // namespace
