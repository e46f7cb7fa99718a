// Customer reconciliation by bill over delivery bills written straight into
// the tables: spans, settle and undo, price copy, the statement tabs.

#include "finance/ReceiveCheck.h"
#include "fixtures/FinanceDb.h"
#include "fixtures/PrintCapture.h"
#include "fixtures/Workstations.h"
#include "framework/GetBase1.h"

#include <memory>

namespace {

using finance::TfrmReceiveCheck;

// One delivery line to insert. price is the booked price and factPrice the price settled with the
// customer. The window's Balance is the difference of the two amounts, so { "A100", 10, 25, 24 }
// gives 250 - 240 = 10.
struct SaleLine {
    const char* product;
    double qty;
    double price;
    double factPrice;
};

// Helpers shared by the tests below. The clock is not set here: a test sets db.clock before
// openWindow(), because the window takes its default date span from it, and bills outside that
// span are not listed. Windows are opened after the bills are inserted, or refreshed afterwards,
// since opening is what reads the list.
class ReceiveCheckTest : public testsupport::FinanceTest {
protected:
    // Writes one bill and its lines, bypassing the delivery window. state 1 is an audited bill, 0
    // an unaudited one. BillNO is derived as "FH-" plus listNO, which is the number the messages
    // quote. A settled bill gets the fixed payer 老王 and the date 2024-01-31, values no test
    // settles with, so an overwrite by a later settlement would show.
    void insertSale(const QString& listNO, int customerNO, const QString& date, const QList<SaleLine>& lines, int state = 1,
                    bool settled = false)
    {
        // An open bill gets NULL for PayoutPer and Payout_Date, the same state that undoing a
        // settlement has to restore.
        conn().exec(QStringLiteral("INSERT INTO Sale_Master (ListNO, BillNO, State, CustomerNO, Customer, Place, PayType, "
                                   "Create_Date, IsCheck, PayoutPer, Payout_Date) VALUES (:l, :b, :s, :c, 'x', :p, '现金', "
                                   ":d, :k, :per, :pd)"),
                    { { QStringLiteral("l"), listNO },
                      { QStringLiteral("b"), QStringLiteral("FH-") + listNO },
                      { QStringLiteral("s"), state },
                      { QStringLiteral("c"), customerNO },
                      { QStringLiteral("p"), QStringLiteral("交货点%1").arg(customerNO) },
                      { QStringLiteral("d"), date + QStringLiteral(" 09:00:00") },
                      { QStringLiteral("k"), settled ? 1 : 0 },
                      { QStringLiteral("per"), settled ? QVariant(QStringLiteral("老王")) : QVariant() },
                      { QStringLiteral("pd"), settled ? QVariant(QStringLiteral("2024-01-31 00:00:00")) : QVariant() } });
        // Lines go in one by one in list order. The price copy test reads them back by ID and
        // relies on that being the order of insertion.
        for (const SaleLine& l : lines)
            conn().exec(QStringLiteral("INSERT INTO Sale_Item (ListNO, ProductNO, Unit, Qty, Price, FactPrice) "
                                       "VALUES (:l, :p, '双', :q, :pr, :f)"),
                        { { QStringLiteral("l"), listNO },
                          { QStringLiteral("p"), QString::fromUtf8(l.product) },
                          { QStringLiteral("q"), l.qty },
                          { QStringLiteral("pr"), l.price },
                          { QStringLiteral("f"), l.factPrice } });
    }
    // The caller owns the window. Held in a local of the test body, it is destroyed before the
    // fixture and the database it works on.
    std::unique_ptr<TfrmReceiveCheck> openWindow()
    {
        auto f = std::make_unique<TfrmReceiveCheck>(dm());
        f->open();
        return f;
    }
    // Changes the filter text and nothing else; the rows stay as they are until bbFind runs.
    void setFilter(TfrmReceiveCheck& f, const char* name, const QString& text)
    {
        framework::setFilterValue(f.filters, QLatin1String(name), text);
    }
    // Walks the window's own dataset and leaves its cursor at the end. Call setRecNo() afterwards
    // before running a tool that works on the current row.
    QStringList columnOf(db::Dataset& ds, const QString& field)
    {
        QStringList out;
        for (ds.first(); !ds.eof(); ds.next())
            out << ds.value(field).toString();
        return out;
    }
    // Moves the cursor to the end like columnOf(). A NULL value counts as 0.
    double sumOf(db::Dataset& ds, const QString& field)
    {
        double s = 0;
        for (ds.first(); !ds.eof(); ds.next())
            s += ds.value(field).toDouble();
        return s;
    }
    // Five audited bills of customer 1 in February, one unaudited.
    void fiveBills()
    {
        // Booked 10 * 25 + 2 * 30 = 310, settled 10 * 24 + 2 * 30 = 300. S1 is the one bill with
        // two lines, so line rows run one ahead of bill rows from S2 on. S1 to S3 belong to
        // customer 1, S4 to S6 to customer 2.
        insertSale(QStringLiteral("S1"), 1, QStringLiteral("2024-02-01"), { { "A100", 10, 25, 24 }, { "B200", 2, 30, 30 } });
        // Already settled, so a range that includes it has to leave its payer and date alone.
        insertSale(QStringLiteral("S2"), 1, QStringLiteral("2024-02-02"), { { "A100", 4, 25, 25 } }, 1, true);
        insertSale(QStringLiteral("S3"), 1, QStringLiteral("2024-02-03"), { { "B200", 1, 30, 28 } });
        insertSale(QStringLiteral("S4"), 2, QStringLiteral("2024-02-04"), { { "A100", 2, 25, 25 } });
        insertSale(QStringLiteral("S5"), 2, QStringLiteral("2024-02-05"), { { "A100", 3, 20, 20 } });
        // Unaudited, with a quantity of 99 that would visibly upset any count or total it slipped
        // into.
        insertSale(QStringLiteral("S6"), 2, QStringLiteral("2024-02-06"), { { "A100", 99, 20, 20 } }, 0);
    }
};

// The span is the whole calendar month that holds the day thirty days before today. 2024-03-15
// goes back to 2024-02-14, hence February with its leap day; 2024-03-31 goes back to 2024-03-01,
// hence still March.
TEST_F(ReceiveCheckTest, SpansAndTheSettleDateCoverTheMonthThirtyDaysBack)
{
    const std::tuple<QDate, const char*, const char*> cases[] = {
        { QDate(2024, 3, 15), "2024-02-01", "2024-02-29" },
        { QDate(2024, 3, 31), "2024-03-01", "2024-03-31" },
    };
    for (const auto& [today, first, last] : cases) {
        SCOPED_TRACE(first);
        db.clock.set(QDateTime(today, QTime(10, 0)));
        auto f = openWindow();
        EXPECT_EQ(f->filterText(QLatin1String(TfrmReceiveCheck::StartDate)), QLatin1String(first));
        EXPECT_EQ(f->filterText(QLatin1String(TfrmReceiveCheck::EndDate)), QLatin1String(last));
        EXPECT_EQ(f->filterText(QLatin1String(TfrmReceiveCheck::CStartDate)), QLatin1String(first));
        EXPECT_EQ(f->filterText(QLatin1String(TfrmReceiveCheck::CEndDate)), QLatin1String(last));
        // The bill lies on the first day of the span, so it also checks that the lower bound is
        // included. The window was opened before the bill existed, which is why a refresh must
        // come before bbCheck.
        insertSale(QStringLiteral("T%1").arg(today.day()), 1, QLatin1String(first), { { "A100", 1, 25, 25 } });
        ASSERT_TRUE(f->runTool(QStringLiteral("bbRefresh")));
        // Starts as an invalid date, so the comparison below fails if the dialog never ran.
        QDate offered;
        prompter.expectDialog(QStringLiteral("ChooseDlg"), [&](core::DialogForm& d) {
            offered = static_cast<framework::TfrmChooseDlg&>(d).date;
            // Cancels the dialog: the offered date is all that is wanted, and the bill stays open.
            // runTool still returns true, so its result does not tell whether anything was
            // settled.
            return false;
        });
        ASSERT_TRUE(f->runTool(QStringLiteral("bbCheck")));
        EXPECT_EQ(offered, QDate::fromString(QLatin1String(last), QStringLiteral("yyyy-MM-dd")));
    }
}

TEST_F(ReceiveCheckTest, BillsShowAmountsAndARangeSettlesOnlyOpenBills)
{
    db.clock.set(QDateTime(QDate(2024, 3, 15), QTime(10, 0)));
    fiveBills();
    auto f = openWindow();
    db::Dataset& bills = f->AdoMaster;
    EXPECT_EQ(columnOf(bills, QStringLiteral("ListNO")),
              (QStringList{ "S1", "S2", "S3", "S4", "S5" }));
    EXPECT_EQ(f->statusText(0), QStringLiteral("  单据数：5"));
    bills.setRecNo(1);
    // The bill's amounts are sums over its two lines: 250 + 60 booked, 240 + 60 settled, and the
    // balance is booked less settled.
    EXPECT_DOUBLE_EQ(bills.asFloat(QStringLiteral("Money")), 310);
    EXPECT_DOUBLE_EQ(bills.asFloat(QStringLiteral("FactMoney")), 300);
    EXPECT_DOUBLE_EQ(bills.asFloat(QStringLiteral("Balance")), 10);

    // Mouse down on row 5, up on row 2.
    f->DBGridMouseDown(5);
    // Dragging upwards must give the same range as dragging down: rows 2 to 5, that is S2 to S5,
    // with S1 left outside.
    f->DBGridMouseUp(2);
    prompter.expectDialog(QStringLiteral("ChooseDlg"), [](core::DialogForm& d) {
        // Differs from the offered 2024-02-29, so the stored date shows that the dialog's value is
        // used. It is also later than the bills in the range, so no question about an early date
        // comes up.
        static_cast<framework::TfrmChooseDlg&>(d).date = QDate(2024, 2, 28);
        return true;
    });
    ASSERT_TRUE(f->runTool(QStringLiteral("bbCheck")));
    // Reads the bill's row from the table by ListNO, so the checks do not depend on what the grid
    // shows.
    auto bill = [&](const char* listNO) {
        return storedRow(QStringLiteral("Sale_Master"), QStringLiteral("ListNO"), QLatin1String(listNO));
    };
    EXPECT_EQ(bill("S1").value(QStringLiteral("IsCheck")).toInt(), 0);
    // S2 was in the range but already settled; its earlier payer and date must survive.
    EXPECT_EQ(bill("S2").value(QStringLiteral("PayoutPer")).toString(), QStringLiteral("老王"));
    EXPECT_EQ(bill("S2").value(QStringLiteral("Payout_Date")).toDateTime().date(), QDate(2024, 1, 31));
    for (const char* listNO : { "S3", "S4", "S5" }) {
        const QVariantMap row = bill(listNO);
        EXPECT_EQ(row.value(QStringLiteral("IsCheck")).toInt(), 1) << listNO;
        EXPECT_EQ(row.value(QStringLiteral("PayoutPer")).toString(), dm().CurrentUserName) << listNO;
        EXPECT_EQ(row.value(QStringLiteral("Payout_Date")).toDateTime().date(), QDate(2024, 2, 28)) << listNO;
    }
    EXPECT_EQ(bill("S6").value(QStringLiteral("IsCheck")).toInt(), 0);

    // Undo the current bill after the question; an open bill asks nothing.
    bills.setRecNo(3);
    prompter.expectMessage(QStringLiteral("真的要撤消单据的结算吗？"), core::Yes);
    ASSERT_TRUE(f->runTool(QStringLiteral("bbUnCheck")));
    bills.setRecNo(1);
    // S1 is open, so no answer is queued for this call. The one queued above belongs to S3.
    ASSERT_TRUE(f->runTool(QStringLiteral("bbUnCheck")));
    const QVariantMap s3 = storedRow(QStringLiteral("Sale_Master"), QStringLiteral("ListNO"), QStringLiteral("S3"));
    // Undo clears the payer and the date together with the flag, leaving the row as if it had not
    // been settled.
    EXPECT_EQ(s3.value(QStringLiteral("IsCheck")).toInt(), 0);
    EXPECT_TRUE(s3.value(QStringLiteral("PayoutPer")).isNull());
    EXPECT_TRUE(s3.value(QStringLiteral("Payout_Date")).isNull());
    EXPECT_EQ(prompter.pending(), 0);

    // The status filter.
    setFilter(*f, TfrmReceiveCheck::StateBox, QStringLiteral("已结算"));
    ASSERT_TRUE(f->runTool(QStringLiteral("bbFind")));
    EXPECT_EQ(columnOf(bills, QStringLiteral("ListNO")), (QStringList{ "S2", "S4", "S5" }));
    setFilter(*f, TfrmReceiveCheck::StateBox, QStringLiteral("未结算"));
    ASSERT_TRUE(f->runTool(QStringLiteral("bbFind")));
    EXPECT_EQ(columnOf(bills, QStringLiteral("ListNO")), (QStringList{ "S1", "S3" }));
}

// The bills printed as the window shows them: the customer's number with
// its leading zeros, and under the rows the window's total row, 合计 and
// the sums.
TEST_F(ReceiveCheckTest, ThePrintedBillsCarryTheWindowsTotalRowAndCodes)
{
    db.clock.set(QDateTime(QDate(2024, 3, 15), QTime(10, 0)));
    fiveBills();
    auto f = openWindow();
    // Has to exist before bbPrint runs, as it collects the reports shown from then on.
    testsupport::PrintCapture out;
    ASSERT_TRUE(f->runTool(QStringLiteral("bbPrint")));
    ASSERT_EQ(out.shown.size(), 1u);
    out.keepPdf(QStringLiteral("客户对账管理"));
    const printing::PreparedReport& r = out.shown.back();
    const QStringList header = r.rowTexts(0, printing::BandType::ColumnHeader);
    const QStringList first = r.rowTexts(0, printing::BandType::MasterData, 0);
    const QStringList total = r.rowTexts(0, printing::BandType::ReportSummary);
    // Cells are looked up by the position of their caption in the header, which works only if the
    // data row and the total row have a cell for each header column.
    ASSERT_EQ(first.size(), header.size());
    ASSERT_EQ(total.size(), header.size());
    // A caption missing from the header gives index -1, for which value() returns an empty string,
    // so the comparison fails instead of reading out of range.
    auto at = [&](const QStringList& row, const char* caption) { return row.value(header.indexOf(QString::fromUtf8(caption))); };
    EXPECT_EQ(at(first, "客户编号"), QStringLiteral("0001"));
    EXPECT_EQ(at(first, "单据编号"), QStringLiteral("FH-S1"));
    // 310 + 100 + 30 + 50 + 60; settled 300 + 100 + 28 + 50 + 60.
    EXPECT_EQ(at(total, "客户名称"), QStringLiteral("合计"));
    EXPECT_EQ(at(total, "金额"), QStringLiteral("550"));
    EXPECT_EQ(at(total, "结算金额"), QStringLiteral("538"));
    EXPECT_EQ(at(total, "差额"), QStringLiteral("12"));
}

// Another workstation un-audits a bill of the range after the list was
// read: the settlement leaves it open, settles the others and names it.
TEST_F(ReceiveCheckTest, ABillUnauditedMeanwhileIsLeftOutOfTheSettlementAndNamed)
{
    db.clock.set(QDateTime(QDate(2024, 3, 15), QTime(10, 0)));
    fiveBills();
    auto f = openWindow();
    {
        // The change comes from a second connection after the list was read, so the window still
        // shows S4 as audited. The settlement therefore has to check State in the database and not
        // in its own rows.
        testsupport::Workstation w(db, 1);
        w.dm.conn().exec(QStringLiteral("UPDATE Sale_Master SET State = 0 WHERE ListNO = 'S4'"));
    }
    f->DBGridMouseDown(3);
    f->DBGridMouseUp(5);
    // Accepts the offered date, 2024-02-29, which is later than the bills, so the message about S4
    // is the only one expected.
    prompter.expectDialog(QStringLiteral("ChooseDlg"), [](core::DialogForm&) { return true; });
    prompter.expectMessage(QStringLiteral("以下单据已被其他工作站反审或删除，没有结算：FH-S4。请刷新后查看！"));
    ASSERT_TRUE(f->runTool(QStringLiteral("bbCheck")));
    EXPECT_EQ(prompter.pending(), 0);
    // S2 is here because it was inserted as settled; the range itself adds S3 and S5.
    EXPECT_EQ(column(QStringLiteral("SELECT ListNO FROM Sale_Master WHERE IsCheck = 1 ORDER BY ListNO")),
              (QStringList{ "S2", "S3", "S5" }));
    // No open bill is marked settled.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Sale_Master WHERE IsCheck = 1 AND State <> 1")), 0);
}

TEST_F(ReceiveCheckTest, PriceCopyWritesTheRangeAndStatementTotalsAgree)
{
    db.clock.set(QDateTime(QDate(2024, 3, 15), QTime(10, 0)));
    fiveBills();
    auto f = openWindow();
    f->RzPageControl1Change(1);
    db::Dataset& lines = f->AdoItem;
    // Two lines of S1 and one each of S2 to S5; the line of the unaudited S6 is not listed.
    ASSERT_EQ(lines.recordCount(), 6);
    // The tools follow the tab: copying a price works on lines, settling works on bills and is off
    // here.
    EXPECT_EQ(f->toolState(QStringLiteral("bbTheSame")).enabled, true);
    EXPECT_EQ(f->toolState(QStringLiteral("bbCheck")).enabled, false);
    lines.setRecNo(1);
    EXPECT_DOUBLE_EQ(lines.asFloat(QStringLiteral("Balance")), 10);   // booked 250, settled 240

    // A typed price is written when the line is left.
    lines.setRecNo(3);
    // Row 3 is the line of S2. The amounts follow the typed price before anything is posted: 4 *
    // 26 = 104, and 100 - 104 = -4.
    lines.setValue(QStringLiteral("FactPrice"), 26);
    EXPECT_DOUBLE_EQ(lines.asFloat(QStringLiteral("FactMoney")), 104);
    EXPECT_DOUBLE_EQ(lines.asFloat(QStringLiteral("Balance")), -4);
    lines.post();
    EXPECT_EQ(column(QStringLiteral("SELECT FactPrice FROM Sale_Item WHERE ListNO = 'S2'")), QStringList{ "26" });

    // Copy the price of row 3 down to row 5.
    f->DBGridMouseDown(3);
    f->DBGridMouseUp(5);
    prompter.expectMessage(QStringLiteral("价格自动复制"), core::Ok);
    ASSERT_TRUE(f->runTool(QStringLiteral("bbTheSame")));
    EXPECT_EQ(column(QStringLiteral("SELECT FactPrice FROM Sale_Item ORDER BY ID")),
              (QStringList{ "24", "30", "26", "26", "26", "20", "20" }));

    // The statement in detail and in summary add up to the lines' settled amounts.
    const double settled = sumOf(lines, QStringLiteral("FactMoney"));
    f->RzPageControl1Change(2);
    EXPECT_DOUBLE_EQ(sumOf(f->AdoItem2, QStringLiteral("FactMoney")), settled);
    EXPECT_EQ(f->AdoItem2.recordCount(), 6);
    f->RzPageControl1Change(3);
    EXPECT_DOUBLE_EQ(sumOf(f->AdoItem3, QStringLiteral("FactMoney")), settled);
    // The report name changes with the tab, and FormActivate then hands it to dm().form, so the
    // shared name follows the window being activated.
    EXPECT_EQ(f->ReportName, QStringLiteral("客户对账管理(结算对账单-汇总)"));
    f->FormActivate();
    EXPECT_EQ(dm().form.ReportName, QStringLiteral("客户对账管理(结算对账单-汇总)"));
}

TEST_F(ReceiveCheckTest, CustomerNumbersAreTidiedAndOnlyNumbersReachTheQuery)
{
    db.clock.set(QDateTime(QDate(2024, 3, 15), QTime(10, 0)));
    conn().exec(QStringLiteral("INSERT INTO Customers (CustomerNO, Customer, State) VALUES (12, '十二', 0), (15, '十五', 0)"));
    fiveBills();
    insertSale(QStringLiteral("S12"), 12, QStringLiteral("2024-02-10"), { { "A100", 1, 25, 25 } });
    insertSale(QStringLiteral("S15"), 15, QStringLiteral("2024-02-11"), { { "A100", 1, 25, 25 } });
    auto f = openWindow();
    // Empty parts between and around the commas are dropped, leaving "12,15". The tabs share this
    // filter, so the first pass tidies it and the later ones check that each tab's query applies
    // it.
    setFilter(*f, TfrmReceiveCheck::CustomerNOFilter, QStringLiteral(",12,,15,"));
    for (int tab : { 0, 1, 2, 4 }) {
        SCOPED_TRACE(tab);
        f->RzPageControl1Change(tab);
        ASSERT_TRUE(f->runTool(QStringLiteral("bbFind")));
        EXPECT_EQ(f->filterText(QLatin1String(TfrmReceiveCheck::CustomerNOFilter)), QStringLiteral("12,15"));
        // Two bills with a single line each, so bill, line and statement tabs alike show two rows.
        EXPECT_EQ(f->tabs.at(tab).rows->recordCount(), 2);
    }
    // An entry that contains more than numbers and commas is refused as a whole, with a message
    // naming the field, though it begins with a valid number.
    setFilter(*f, TfrmReceiveCheck::CustomerNOFilter, QStringLiteral("12) OR (1=1"));
    prompter.expectMessage(QStringLiteral("请在“客户编号”中输入数字。"));
    ASSERT_TRUE(f->runTool(QStringLiteral("bbFind")));
    EXPECT_EQ(prompter.pending(), 0);

    // Typed text is taken literally and case-blind.
    setFilter(*f, TfrmReceiveCheck::CustomerNOFilter, QString());
    // Matches the B200 lines of S1 and S3 in spite of the small letter.
    setFilter(*f, TfrmReceiveCheck::ProductNOFilter, QStringLiteral("b2"));
    f->RzPageControl1Change(1);
    ASSERT_TRUE(f->runTool(QStringLiteral("bbFind")));
    EXPECT_EQ(f->AdoItem.recordCount(), 2);
    // Read as a wildcard this would list all the lines; taken literally it matches no product
    // number.
    setFilter(*f, TfrmReceiveCheck::ProductNOFilter, QStringLiteral("%"));
    ASSERT_TRUE(f->runTool(QStringLiteral("bbFind")));
    EXPECT_EQ(f->AdoItem.recordCount(), 0);
}

TEST_F(ReceiveCheckTest, CrossTableCarriesDayAndProductText)
{
    db.clock.set(QDateTime(QDate(2024, 3, 15), QTime(10, 0)));
    fiveBills();
    // Only S3 gets these texts, so one run covers a product with extra parts and products without.
    conn().exec(QStringLiteral("UPDATE Sale_Item SET Spec = '宽', CaiJiao = '黑' WHERE ListNO = 'S3'"));
    auto f = openWindow();
    f->RzPageControl1Change(4);
    db::Dataset& ds = f->AdoItem5;
    QStringList texts;
    for (ds.first(); !ds.eof(); ds.next())
        texts << QStringLiteral("%1|%2").arg(ds.asInt(QStringLiteral("Day"))).arg(ds.value(QStringLiteral("ProductText")).toString());
    // Each entry is the day of the month and the product text. The parts are joined by single
    // blanks and empty ones are skipped, so the line of S5 reads just "A100" with nothing
    // trailing.
    EXPECT_TRUE(texts.contains(QStringLiteral("3|B200 宽 黑"))) << texts.join(QLatin1Char(';')).toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("5|A100")));
    EXPECT_EQ(f->AdoItem5.field(QStringLiteral("Price")).displayLabel, QStringLiteral("单价"));
}

TEST_F(ReceiveCheckTest, UserColumnsOfTheLinesAreTypedAndNameTheStatementProduct)
{
    db.clock.set(QDateTime(QDate(2024, 3, 15), QTime(10, 0)));
    fiveBills();
    // Heel is in use and gets its column below; Gone is switched off and must not appear among the
    // fields. Both the definitions and the column are in place before the window opens.
    conn().exec(QStringLiteral("INSERT INTO FieldDefine (ID, NO, FieldName, DisplayLabel, FieldType, TableName, isUsed) VALUES "
                               "(1, 1, 'Heel', '跟高', 3, '', 1), (2, 2, 'Gone', '停用', 3, '', 0)"));
    conn().exec(QStringLiteral("ALTER TABLE Sale_Item ADD Heel varchar(50)"));
    auto f = openWindow();
    f->RzPageControl1Change(1);
    db::Dataset& lines = f->AdoItem;
    EXPECT_EQ(lines.field(QStringLiteral("Heel")).displayLabel, QStringLiteral("跟高"));
    EXPECT_FALSE(lines.hasField(QStringLiteral("Gone")));
    lines.setRecNo(1);
    ASSERT_FALSE(lines.field(QStringLiteral("Heel")).readOnly);
    lines.setValue(QStringLiteral("Heel"), QStringLiteral("5cm"));
    lines.post();
    // One value in the result means that the post wrote the current line and left the others NULL.
    EXPECT_EQ(column(QStringLiteral("SELECT Heel FROM Sale_Item WHERE Heel IS NOT NULL")), QStringList{ "5cm" });

    f->RzPageControl1Change(4);
    QStringList texts;
    for (f->AdoItem5.first(); !f->AdoItem5.eof(); f->AdoItem5.next())
        texts << f->AdoItem5.value(QStringLiteral("ProductText")).toString();
    // The typed value reaches the statement through the table: the tab is opened after the post
    // and joins it to the product number.
    EXPECT_TRUE(texts.contains(QStringLiteral("A100 5cm"))) << texts.join(QLatin1Char(';')).toStdString();
}

} // namespace

namespace {

// Adds nothing of its own; it reuses the helpers above under a separate suite name.
class SettleDateTest : public ReceiveCheckTest {};

} // namespace

// A settlement date before a bill of the range was made is asked about; "否"
// settles nothing, "是" settles the range with that date. A date on or after
// every bill asks nothing.
TEST_F(SettleDateTest, ADateBeforeABillOfTheRangeIsAskedAbout)
{
    struct Case {
        QDate date;
        int answer;   // core::NoButton: no question expected
        QStringList settled;
    };
    // 2024-02-02 is earlier than both bills, 2024-02-29 later than both. The question names the
    // first bill concerned, S3, and is asked once for the range.
    const Case cases[] = {
        { QDate(2024, 2, 2), core::No, {} },
        { QDate(2024, 2, 2), core::Yes, { "S3", "S4" } },
        { QDate(2024, 2, 29), core::NoButton, { "S3", "S4" } },
    };
    db.clock.set(QDateTime(QDate(2024, 3, 15), QTime(10, 0)));
    insertSale(QStringLiteral("S3"), 1, QStringLiteral("2024-02-03"), { { "B200", 1, 30, 28 } });
    insertSale(QStringLiteral("S4"), 2, QStringLiteral("2024-02-04"), { { "A100", 2, 25, 25 } });
    for (const Case& c : cases) {
        // Two cases share a date, so the answer is part of the trace.
        SCOPED_TRACE(c.date.toString(Qt::ISODate).toStdString() + " " + std::to_string(c.answer));
        // The cases run on the same two bills, and the second leaves them settled. Without this
        // reset the third would find nothing open to settle.
        conn().exec(QStringLiteral("UPDATE Sale_Master SET IsCheck = 0, PayoutPer = NULL, Payout_Date = NULL"));
        auto f = openWindow();
        ASSERT_EQ(f->AdoMaster.recordCount(), 2);
        f->DBGridMouseDown(1);
        f->DBGridMouseUp(2);
        prompter.expectDialog(QStringLiteral("ChooseDlg"), [&](core::DialogForm& d) {
            static_cast<framework::TfrmChooseDlg&>(d).date = c.date;
            return true;
        });
        if (c.answer != core::NoButton)
            prompter.expectMessage(QStringLiteral("结算日期 2024-02-02 早于单据“FH-S3”的日期 2024-02-03"), c.answer);
        ASSERT_TRUE(f->runTool(QStringLiteral("bbCheck")));
        EXPECT_EQ(prompter.pending(), 0);
        // After the answer 否 the list is empty: declining leaves the whole range open, including
        // bills the question did not name.
        EXPECT_EQ(column(QStringLiteral("SELECT ListNO FROM Sale_Master WHERE IsCheck = 1 ORDER BY ListNO")), c.settled);
    }
}
