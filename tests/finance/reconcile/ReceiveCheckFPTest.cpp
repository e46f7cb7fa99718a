// Customer reconciliation by quantity over delivery lines written straight
// into the tables: settling in parts, the open-quantity bound, statuses,
// the range sum, undo on both tabs and the delivery-price copy.

#include "finance/ReceiveCheckFP.h"
#include "fixtures/FinanceDb.h"
#include "fixtures/Workstations.h"

#include <memory>

namespace {

using finance::TfrmChooseDlg1;
using finance::TfrmReceiveCheck_FP;

class ReceiveCheckFPTest : public testsupport::FinanceTest {
protected:
    void SetUp() override
    {
        FinanceTest::SetUp();
        db.clock.set(QDateTime(QDate(2024, 3, 15), QTime(10, 0)));
        // Line 1: 10 at 6.00; line 2: 5 at 8.00; line 3: 3 at 6.00 (another bill); S9 is not audited.
        conn().exec(QStringLiteral("INSERT INTO Sale_Master (ListNO, BillNO, State, CustomerNO, Place, Create_Date) VALUES "
                                   "('S1', 'FH-1', 1, 1, '广州', '2024-02-03 09:00:00'), "
                                   "('S2', 'FH-2', 1, 1, '广州', '2024-02-05 09:00:00'), "
                                   "('S9', 'FH-9', 0, 1, '广州', '2024-02-06 09:00:00')"));
        conn().exec(QStringLiteral("INSERT INTO Sale_Item (ListNO, ProductNO, Unit, Qty, Price, FactPrice) VALUES "
                                   "('S1', 'A100', '双', 10, 6, 6), ('S1', 'B200', '双', 5, 8, 8), "
                                   "('S2', 'C300', '双', 3, 6, 6), ('S9', 'A100', '双', 50, 6, 6)"));
        const QStringList ids = column(QStringLiteral("SELECT ID FROM Sale_Item ORDER BY ID"));
        for (const QString& id : ids)
            line << id.toInt();
    }
    std::unique_ptr<TfrmReceiveCheck_FP> openWindow()
    {
        auto f = std::make_unique<TfrmReceiveCheck_FP>(dm());
        f->open();
        return f;
    }
    // Settles the current line through the price-adjusted dialog.
    // refusal: the message its 确定 shows (the dialog is then cancelled).
    void settleCurrent(TfrmReceiveCheck_FP& f, const QString& qty, const QString& price, const QString& refusal = {})
    {
        prompter.expectDialog(QStringLiteral("ChooseDlg1"), [=](core::DialogForm& d) {
            auto& dlg = static_cast<TfrmChooseDlg1&>(d);
            dlg.QtyText = qty;
            dlg.PriceText = price;
            return dlg.BitBtn1Click();
        });
        if (!refusal.isEmpty())
            prompter.expectMessage(refusal);
        ASSERT_TRUE(f.runTool(QStringLiteral("bbCheck2")));
    }
    bool goTo(db::Dataset& ds, int id) { return ds.locate(QStringLiteral("ID"), id); }
    QList<int> line;
};

TEST_F(ReceiveCheckFPTest, PartsAddUpToAWeightedPriceAndTheOpenQuantityBoundsASettle)
{
    auto f = openWindow();
    db::Dataset& lines = f->AdoItem;
    ASSERT_EQ(lines.recordCount(), 3);
    ASSERT_TRUE(goTo(lines, line[0]));
    EXPECT_DOUBLE_EQ(lines.asFloat(QStringLiteral("SQty")), 10);
    EXPECT_TRUE(lines.isNull(QStringLiteral("FactQty")));

    // 12 against 10 open: refused, the dialog stays; 4 at 5.00 goes through.
    prompter.expectDialog(QStringLiteral("ChooseDlg1"), [&](core::DialogForm& d) {
        auto& dlg = static_cast<TfrmChooseDlg1&>(d);
        prompter.expectMessage(QStringLiteral("不允许超出未结算数量，未结算数量只有10"));
        EXPECT_EQ(dlg.caption(), QStringLiteral("调价分批结算"));
        EXPECT_EQ(dlg.QtyText, QStringLiteral("10"));
        EXPECT_EQ(dlg.date, QDate(2024, 2, 29));
        dlg.QtyText = QStringLiteral("12");
        EXPECT_FALSE(dlg.BitBtn1Click());
        dlg.QtyText = QStringLiteral("4");
        dlg.PriceText = QStringLiteral("5");
        return dlg.BitBtn1Click();
    });
    ASSERT_TRUE(f->runTool(QStringLiteral("bbCheck2")));
    EXPECT_EQ(prompter.pending(), 0);
    ASSERT_EQ(lines.value(QStringLiteral("ID")).toInt(), line[0]);   // back on the line settled
    settleCurrent(*f, QStringLiteral("6"), QStringLiteral("6"));
    EXPECT_DOUBLE_EQ(lines.asFloat(QStringLiteral("FactQty")), 10);
    EXPECT_DOUBLE_EQ(lines.asFloat(QStringLiteral("FactPrice")), 5.6);
    EXPECT_DOUBLE_EQ(lines.asFloat(QStringLiteral("FactMoney")), 56);
    EXPECT_DOUBLE_EQ(lines.asFloat(QStringLiteral("SQty")), 0);
    EXPECT_DOUBLE_EQ(lines.asFloat(QStringLiteral("Balance")), 4);

    // Fully settled: the dialog offers 0 and appends nothing; a typed text
    // that is not a number is refused with a message, nothing written.
    settleCurrent(*f, QStringLiteral("0"), QStringLiteral("6"));
    ASSERT_TRUE(goTo(lines, line[1]));
    settleCurrent(*f, QString(), QStringLiteral("8"), QStringLiteral("请在“本次结算数量”中输入数字。"));
    settleCurrent(*f, QStringLiteral("1"), QStringLiteral("8元"), QStringLiteral("请在“结算单价”中输入数字。"));
    EXPECT_EQ(prompter.pending(), 0);
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM Sale_JS")), QStringList{ "2" });
}

// Another workstation un-audits a bill after the lines were read: a batch
// settle gives its lines no record, settles the others and names the bill.
TEST_F(ReceiveCheckFPTest, LinesOfABillUnauditedMeanwhileGetNoSettlement)
{
    auto f = openWindow();
    ASSERT_EQ(f->AdoItem.recordCount(), 3);
    {
        testsupport::Workstation w(db, 1);
        w.dm.conn().exec(QStringLiteral("UPDATE Sale_Master SET State = 0 WHERE ListNO = 'S1'"));
    }
    f->DBGridMouseDown(1);
    f->DBGridMouseUp(3);
    prompter.expectDialog(QStringLiteral("ChooseDlg1"), [](core::DialogForm& d) {
        return static_cast<TfrmChooseDlg1&>(d).BitBtn1Click();
    });
    prompter.expectMessage(QStringLiteral("以下单据已被其他工作站反审或删除，没有结算：FH-1。"));
    ASSERT_TRUE(f->runTool(QStringLiteral("bbCheck")));
    EXPECT_EQ(prompter.pending(), 0);
    EXPECT_EQ(column(QStringLiteral("SELECT SaleID FROM Sale_JS ORDER BY SaleID")), QStringList{ QString::number(line[2]) });
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Sale_JS j JOIN Sale_Item a ON j.SaleID = a.ID "
                                   "JOIN Sale_Master b ON a.ListNO = b.ListNO WHERE b.State <> 1")),
              0);
}

TEST_F(ReceiveCheckFPTest, BatchSettleStatusesRangeSumAndUndo)
{
    auto f = openWindow();
    db::Dataset& lines = f->AdoItem;
    ASSERT_TRUE(goTo(lines, line[1]));
    settleCurrent(*f, QStringLiteral("2"), QStringLiteral("7"));   // B200: 2 of 5 settled

    // The range sum over the quantity column, then a batch settle of all
    // three lines at a uniform price: only the open parts are appended.
    f->DBGridMouseDown(3);
    f->DBGridMouseUp(1);
    f->rangeMarked(QStringLiteral("Qty"));
    EXPECT_EQ(f->statusText(1), QStringLiteral("记录:3条,∑数量:18"));
    f->rangeMarked(QStringLiteral("ProductNO"));
    EXPECT_TRUE(f->statusText(1).isEmpty());
    prompter.expectDialog(QStringLiteral("ChooseDlg1"), [](core::DialogForm& d) {
        auto& dlg = static_cast<TfrmChooseDlg1&>(d);
        EXPECT_EQ(dlg.caption(), QStringLiteral("批量结算"));
        EXPECT_FALSE(dlg.ShowQty);
        dlg.Uniform = true;
        dlg.PriceText = QStringLiteral("5.5");
        dlg.Memo = QStringLiteral("二月");
        return dlg.BitBtn1Click();
    });
    ASSERT_TRUE(f->runTool(QStringLiteral("bbCheck")));
    EXPECT_EQ(column(QStringLiteral("SELECT Qty FROM Sale_JS WHERE FactPrice = 5.5 ORDER BY SaleID")),
              (QStringList{ "10", "3", "3" }));
    EXPECT_EQ(column(QStringLiteral("SELECT DISTINCT Creator FROM Sale_JS")), QStringList{ dm().CurrentUserName });

    // Statuses: nothing open is left; the settled statement carries the records.
    framework::setFilterValue(f->filters, QLatin1String(TfrmReceiveCheck_FP::StateBox), QStringLiteral("未结算"));
    ASSERT_TRUE(f->runTool(QStringLiteral("bbFind")));
    EXPECT_EQ(lines.recordCount(), 0);
    framework::setFilterValue(f->filters, QLatin1String(TfrmReceiveCheck_FP::StateBox), QStringLiteral("已结算"));
    for (int tab : { 2, 3 }) {
        f->RzPageControl1Change(tab);
        ASSERT_TRUE(f->runTool(QStringLiteral("bbFind")));
        double money = 0;
        db::Dataset& ds = *f->tabs.at(tab).rows;
        for (ds.first(); !ds.eof(); ds.next())
            money += ds.asFloat(QStringLiteral("Money"));
        EXPECT_DOUBLE_EQ(money, 10 * 5.5 + 2 * 7 + 3 * 5.5 + 3 * 5.5) << tab;
        EXPECT_EQ(ds.field(QStringLiteral("Price")).displayLabel, QStringLiteral("结算单价"));
    }
    EXPECT_EQ(f->AdoFind.value(QStringLiteral("AllBills")).toInt(), 2);

    // Undo: one record on tab 2 leaves the grid at once; all of a line on tab 1.
    framework::setFilterValue(f->filters, QLatin1String(TfrmReceiveCheck_FP::StateBox), QStringLiteral("全部"));
    f->RzPageControl1Change(1);
    ASSERT_TRUE(f->runTool(QStringLiteral("bbFind")));
    ASSERT_EQ(f->AdoItem2.recordCount(), 4);
    f->AdoItem2.first();
    prompter.expectMessage(QStringLiteral("真的要撤消结算吗"), core::Yes);
    ASSERT_TRUE(f->runTool(QStringLiteral("bbUnCheck")));
    EXPECT_EQ(f->AdoItem2.recordCount(), 3);
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM Sale_JS")), QStringList{ "3" });
    f->RzPageControl1Change(0);
    ASSERT_TRUE(f->runTool(QStringLiteral("bbRefresh")));
    ASSERT_TRUE(goTo(lines, line[1]));
    prompter.expectMessage(QStringLiteral("真的要撤消结算吗"), core::Yes);
    ASSERT_TRUE(f->runTool(QStringLiteral("bbUnCheck")));
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM Sale_JS WHERE SaleID = :id"), { { QStringLiteral("id"), line[1] } }),
              QStringList{ "0" });
    EXPECT_EQ(lines.value(QStringLiteral("ID")).toInt(), line[1]);
    // A line without records asks nothing.
    ASSERT_TRUE(f->runTool(QStringLiteral("bbUnCheck")));
    EXPECT_EQ(prompter.pending(), 0);
}

TEST_F(ReceiveCheckFPTest, DoubleClickShowsALinesRecordsAndThePriceCopySkipsSettledLines)
{
    auto f = openWindow();
    db::Dataset& lines = f->AdoItem;
    ASSERT_TRUE(goTo(lines, line[1]));
    settleCurrent(*f, QStringLiteral("1"), QStringLiteral("8"));
    ASSERT_TRUE(goTo(lines, line[0]));
    f->DBGrid1DblClick();   // no records: nothing
    EXPECT_EQ(f->currentTab(), 0);
    ASSERT_TRUE(goTo(lines, line[1]));
    f->DBGrid1DblClick();
    EXPECT_EQ(f->currentTab(), 1);
    EXPECT_EQ(f->AdoItem2.recordCount(), 1);

    // Copy the first line's price down the range: the settled line keeps its own.
    f->RzPageControl1Change(0);
    lines.first();
    EXPECT_FALSE(lines.field(QStringLiteral("Price")).readOnly);
    lines.setValue(QStringLiteral("Price"), 6.5);
    lines.post();
    f->DBGridMouseDown(1);
    f->DBGridMouseUp(3);
    f->rangeMarked(QStringLiteral("ProductNO"));
    ASSERT_TRUE(f->runTool(QStringLiteral("bbTheSame")));   // the focus is not on the price: nothing
    f->rangeMarked(QStringLiteral("Price"));
    prompter.expectMessage(QStringLiteral("发货单价自动复制"), core::Ok);
    ASSERT_TRUE(f->runTool(QStringLiteral("bbTheSame")));
    EXPECT_EQ(column(QStringLiteral("SELECT Price FROM Sale_Item ORDER BY ID")), (QStringList{ "6.5", "8", "6.5", "6" }));
    ASSERT_TRUE(goTo(lines, line[1]));
    EXPECT_TRUE(lines.field(QStringLiteral("Price")).readOnly);
}

TEST_F(ReceiveCheckFPTest, UserColumnsStandAfterMaterialsEditableOnOpenLinesAndNameTheStatementProduct)
{
    // Two text columns of the delivery lines and a number; one definition not
    // in use and one of the product table, neither a Sale_Item column.
    conn().exec(QStringLiteral("INSERT INTO FieldDefine (ID, NO, FieldName, DisplayLabel, FieldType, TableName, isUsed) VALUES "
                               "(1, 1, 'Heel', '跟高', 3, '', 1), (2, 2, '', '季节', 3, 'Sale_Item', 1), "
                               "(3, 3, 'Layers', '层数', 1, '', 1), (4, 4, 'Gone', '停用', 3, '', 0), "
                               "(5, 5, 'Toe', '鞋头', 3, 'Product', 1)"));
    for (const char* column : { "Heel varchar(50)", "Col2 varchar(50)", "Layers integer" })
        conn().exec(QStringLiteral("ALTER TABLE Sale_Item ADD %1").arg(QLatin1String(column)));
    conn().exec(QStringLiteral("UPDATE Sale_Item SET Materials = '牛皮', CaiJiao = '黑', Heel = '5cm', Col2 = '春', Layers = 2"));
    auto f = openWindow();
    db::Dataset& lines = f->AdoItem;
    QStringList order;
    for (int i = 0; i < lines.fieldCount(); ++i)
        order << lines.fieldAt(i).name;
    const qsizetype materials = order.indexOf(QStringLiteral("Materials"));
    EXPECT_EQ(order.mid(materials, 5), (QStringList{ "Materials", "Heel", "Col2", "Layers", "CaiJiao" }));
    const std::pair<const char*, const char*> captions[] = { { "Heel", "跟高" }, { "Col2", "季节" }, { "Layers", "层数" } };
    for (const auto& [name, caption] : captions) {
        EXPECT_EQ(lines.field(QLatin1String(name)).displayLabel, QString::fromUtf8(caption));
        EXPECT_TRUE(lines.field(QLatin1String(name)).visible);
    }

    // A line with records keeps its user columns; one without takes a typed value.
    ASSERT_TRUE(goTo(lines, line[1]));
    settleCurrent(*f, QStringLiteral("1"), QStringLiteral("8"));
    ASSERT_TRUE(goTo(lines, line[1]));
    EXPECT_TRUE(lines.field(QStringLiteral("Heel")).readOnly);
    ASSERT_TRUE(goTo(lines, line[0]));
    ASSERT_FALSE(lines.field(QStringLiteral("Heel")).readOnly);
    lines.edit();
    lines.setValue(QStringLiteral("Heel"), QStringLiteral("6cm"));
    lines.post();
    EXPECT_EQ(column(QStringLiteral("SELECT Heel FROM Sale_Item ORDER BY ID")), (QStringList{ "6cm", "5cm", "5cm", "5cm" }));

    // The statement's product: number, materials, the text columns, colour.
    f->RzPageControl1Change(4);
    db::Dataset& days = f->AdoItem5;
    ASSERT_TRUE(days.hasField(QStringLiteral("Col2")));
    QStringList texts;
    for (days.first(); !days.eof(); days.next())
        texts << days.value(QStringLiteral("ProductText")).toString();
    texts.sort();
    EXPECT_EQ(texts, (QStringList{ "A100 牛皮 6cm 春 黑", "B200 牛皮 5cm 春 黑", "C300 牛皮 5cm 春 黑" }));
}

} // namespace
