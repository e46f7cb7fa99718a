// The balance reports over hand-computed movements on both sides of the span.

#include "finance/BalanceReports.h"
#include "fixtures/FinanceDb.h"
#include "framework/printing/FastReportPrint.h"

#include <QDir>
#include <QFile>
#include <memory>

namespace {

using finance::TfrmBalanceReport;

// What the print engine was handed when the pages came out.
class PrintContextSeen : public printing::ReportOutput {
public:
    // Has to be set before the object is installed as output, since note() dereferences it without
    // a check.
    core::TDM* dm = nullptr;
    // One record per output call. The strings are copies, so they keep what was in force at that
    // moment, while master is a bare pointer meant for comparing identity with a form's dataset.
    struct Seen {
        QString report, folder;
        db::Dataset* master;
        QString customer;
    };
    QList<Seen> seen;
    // The callback is ignored. Preview and print record alike, so a test sees the output whichever
    // way the engine takes.
    void preview(const printing::PreparedReport&, const std::function<void()>&) override { note(); }
    bool print(const printing::PreparedReport&) override
    {
        note();
        return true;
    }

private:
    // Reads the shared print settings at the very moment of output. A form may put the folder back
    // once the run is over, so looking at dm afterwards would not show what the run used.
    void note()
    {
        db::Dataset* m = dm->print.dsMaster;
        // A missing or closed master gives an empty customer name instead of a failed read.
        seen << Seen{ dm->form.ReportName, dm->print.PrintSetFolder, m,
                      m && m->active() ? m->value(QStringLiteral("Customer")).toString() : QString() };
    }
};

class BalanceReportsTest : public testsupport::FinanceTest {
protected:
    void SetUp() override
    {
        FinanceTest::SetUp();
        // Fixed before a form is opened, because the span depends on this day: the statement test
        // reads back 2024-03-01 to 2024-03-20. February movements therefore fall before the span
        // and April ones after it.
        db.clock.set(QDateTime(QDate(2024, 3, 20), QTime(10, 0)));
    }
    // Writes one bill with a single line of product A100, delivered at 08:00 on the date. ListNO
    // doubles as BillNO. Price and fact are separate so that a test can tell which of them a
    // report multiplies by. An empty settledOn stores a null Payout_Date, even when settled is
    // true.
    void sale(const QString& listNO, int customer, const QString& date, double qty, double price, double fact,
              bool settled, const QString& settledOn = {}, int state = 1)
    {
        conn().exec(QStringLiteral("INSERT INTO Sale_Master (ListNO, BillNO, State, CustomerNO, Create_Date, IsCheck, "
                                   "Payout_Date) VALUES (:l, :l, :s, :c, :d, :k, :pd)"),
                    { { QStringLiteral("l"), listNO }, { QStringLiteral("s"), state }, { QStringLiteral("c"), customer },
                      { QStringLiteral("d"), date + QStringLiteral(" 08:00:00") }, { QStringLiteral("k"), settled ? 1 : 0 },
                      { QStringLiteral("pd"), settledOn.isEmpty() ? QVariant() : QVariant(settledOn + QStringLiteral(" 00:00:00")) } });
        conn().exec(QStringLiteral("INSERT INTO Sale_Item (ListNO, ProductNO, Qty, Price, FactPrice, Memo1) "
                                   "VALUES (:l, 'A100', :q, :p, :f, 'M')"),
                    { { QStringLiteral("l"), listNO }, { QStringLiteral("q"), qty }, { QStringLiteral("p"), price },
                      { QStringLiteral("f"), fact } });
    }
    // The table name goes in through arg() because SQL parameters can stand for values but not for
    // identifiers. It suits tables that have CustomerNO and Customer; the Payment rows, which
    // carry a ProviderNO, are inserted by hand in the tests.
    void money(const QString& table, int customer, const QString& date, double amount, int state = 1)
    {
        conn().exec(QStringLiteral("INSERT INTO %1 (CustomerNO, Customer, Create_Date, Money, State) VALUES (:c, 'x', :d, :m, :s)")
                        .arg(table),
                    { { QStringLiteral("c"), customer }, { QStringLiteral("d"), date + QStringLiteral(" 10:00:00") },
                      { QStringLiteral("m"), amount }, { QStringLiteral("s"), state } });
    }
    // Opens the report without a view. The caller owns the form, and must keep it while using its
    // datasets or comparing pointers into it.
    template <class Form>
    std::unique_ptr<Form> openReport()
    {
        auto f = std::make_unique<Form>(dm());
        f->open();
        return f;
    }
    // Copies the matching record into a map and leaves the dataset at its end. No match gives an
    // empty map, whose missing values would read as 0, so callers check isEmpty() first. Should
    // several records match, the values of the last one win.
    QVariantMap rowOf(db::Dataset& ds, const QString& key, const QVariant& value)
    {
        QVariantMap out;
        for (ds.first(); !ds.eof(); ds.next())
            if (ds.value(key) == value || ds.value(key).toString() == value.toString())
                for (const QString& f : ds.fieldNames())
                    out.insert(f, ds.value(f));
        return out;
    }
};

// Each amount is chosen so that a wrong price, a wrong side of the span or a wrong state changes a
// total. S1 has price 12 and fact 10, so it brings forward 100 and not 120.
TEST_F(BalanceReportsTest, ReceivablesBringForwardAndCloseTheBalance)
{
    // Before March: settled 100, other receivable 20, receipt 50, return 2 x (5 + 1) = 12.
    sale(QStringLiteral("S1"), 1, QStringLiteral("2024-02-10"), 10, 12, 10, true, QStringLiteral("2024-02-28"));
    money(QStringLiteral("Receive_Else"), 1, QStringLiteral("2024-02-11"), 20);
    money(QStringLiteral("Receive"), 1, QStringLiteral("2024-02-12"), 50);
    // Returns are valued at Qty x (Price + AddPrice). The February one lowers the opening balance
    // by 12, the March one gives 1 x (5 + 0) = 5 in the ReSale column.
    conn().exec(QStringLiteral("INSERT INTO ReSale (CustomerNO, Create_Date, Qty, Price, AddPrice, State) "
                               "VALUES (1, '2024-02-13 09:00:00', 2, 5, 1, 1), (1, '2024-03-13 09:00:00', 1, 5, 0, 1)"));
    // In March: settled 5 x 8 = 40 (settled without a date: counts on its delivery day), other 7, receipt 30;
    // an unsettled bill 3 x 9 = 27; an unaudited receipt not counted.
    sale(QStringLiteral("S2"), 1, QStringLiteral("2024-03-02"), 5, 9, 8, true);
    money(QStringLiteral("Receive_Else"), 1, QStringLiteral("2024-03-03"), 7);
    money(QStringLiteral("Receive"), 1, QStringLiteral("2024-03-04"), 30);
    // State 0 marks it as unaudited. It stays out of Credit until the search further down asks for
    // such documents too.
    money(QStringLiteral("Receive"), 1, QStringLiteral("2024-03-05"), 1000, 0);
    sale(QStringLiteral("S3"), 1, QStringLiteral("2024-03-06"), 3, 9, 9, false);
    // After the span: nothing of it shows.
    money(QStringLiteral("Receive"), 1, QStringLiteral("2024-04-01"), 999);

    auto f = openReport<finance::TfrmReceivable>();
    EXPECT_EQ(f->ProcedureName, QStringLiteral("GetReceivable"));
    const QVariantMap r = rowOf(f->AdoItem, QStringLiteral("CustomerNO"), 1);
    ASSERT_FALSE(r.isEmpty());
    // The opening balance comes to 58: settled sales and other receivables add, receipts and
    // returns take away.
    EXPECT_DOUBLE_EQ(r.value(QStringLiteral("FirstM")).toDouble(), 100 + 20 - 50 - 12);
    // 5 x 8 from S2 plus the other receivable of 7. With the list price of 9 it would be 52.
    EXPECT_DOUBLE_EQ(r.value(QStringLiteral("Debit")).toDouble(), 47);
    EXPECT_DOUBLE_EQ(r.value(QStringLiteral("Credit")).toDouble(), 30);
    EXPECT_DOUBLE_EQ(r.value(QStringLiteral("ReSale")).toDouble(), 5);
    // The unsettled bill has a column of its own and does not enter the closing balance.
    EXPECT_DOUBLE_EQ(r.value(QStringLiteral("WJMoney")).toDouble(), 27);
    // Closes at 70. Had the unsettled 27 been added, it would be 97.
    EXPECT_DOUBLE_EQ(r.value(QStringLiteral("LastM")).toDouble(), 58 + 47 - 5 - 30);
    EXPECT_EQ(f->AdoItem.field(QStringLiteral("Debit")).displayLabel, QStringLiteral("本期销售已结算"));

    // Unaudited documents on request; customer numbers only as numbers.
    framework::setFilterValue(f->filters, QLatin1String(TfrmBalanceReport::AllBox), QStringLiteral("1"));
    // The changed filter takes effect when the search runs again. Credit then becomes 30 + 1000,
    // while the April receipt of 999 stays outside the span.
    ASSERT_TRUE(f->runTool(QStringLiteral("bbFind")));
    EXPECT_DOUBLE_EQ(rowOf(f->AdoItem, QStringLiteral("CustomerNO"), 1).value(QStringLiteral("Credit")).toDouble(), 1030);
    // Empty entries between the commas are dropped and the cleaned list is written back to the
    // filter. Customer 2 has no movement in this test, so the result is empty.
    framework::setFilterValue(f->filters, QLatin1String(TfrmBalanceReport::NumberFilter), QStringLiteral(",2,,"));
    ASSERT_TRUE(f->runTool(QStringLiteral("bbFind")));
    EXPECT_EQ(f->filterText(QLatin1String(TfrmBalanceReport::NumberFilter)), QStringLiteral("2"));
    EXPECT_EQ(f->AdoItem.recordCount(), 0);
    framework::setFilterValue(f->filters, QLatin1String(TfrmBalanceReport::NumberFilter), QStringLiteral("1 OR 1=1"));
    // Queued before the search that triggers it. The tool still returns true for the rejected
    // text, so it is the pending count of 0 that shows the message came up.
    prompter.expectMessage(QStringLiteral("请在“客户编号”中输入数字。"));
    ASSERT_TRUE(f->runTool(QStringLiteral("bbFind")));
    EXPECT_EQ(prompter.pending(), 0);
}

// Supplier 7 gets receipts, returns and payments on both sides of 1 March, plus documents that
// must not count: an unaudited receipt and an outgoing bill of another type.
TEST_F(BalanceReportsTest, PayablesCountReceiptsReturnsAndPayments)
{
    // R1 and R2 differ in BillType and both count. R3 has State 0 and would add 100 if it were let
    // in.
    conn().exec(QStringLiteral("INSERT INTO GoodsIN_Master (ListNO, BillNO, BillType, State, ProviderNO, Create_Date) VALUES "
                               "('R1', 'R1', 1, 1, 7, '2024-02-01 08:00:00'), ('R2', 'R2', 2, 1, 7, '2024-03-02 08:00:00'), "
                               "('R3', 'R3', 1, 0, 7, '2024-03-03 08:00:00')"));
    // R1 is worth 10 x 4 = 40 by its FactPrice, not 50 by its Price; R2 is worth 30 either way.
    conn().exec(QStringLiteral("INSERT INTO GoodsIN_Item (ListNO, Qty, Price, FactPrice) VALUES "
                               "('R1', 10, 5, 4), ('R2', 3, 10, 10), ('R3', 100, 1, 1)"));
    // Both bills are audited and of the same day, so BillType alone separates them: T1 (type 3) is
    // a return worth 4, O1 (type 4) is left out although it would be worth 50.
    conn().exec(QStringLiteral("INSERT INTO GoodsOut_Master (ListNO, BillNO, BillType, State, ProviderNO, Create_Date) VALUES "
                               "('T1', 'T1', 3, 1, 7, '2024-03-04 08:00:00'), ('O1', 'O1', 4, 1, 7, '2024-03-04 08:00:00')"));
    conn().exec(QStringLiteral("INSERT INTO GoodsOut_Item (ListNO, Qty, Price) VALUES ('T1', 1, 4), ('O1', 50, 1)"));
    conn().exec(QStringLiteral("INSERT INTO Payment (ProviderNO, ProviderName, Create_Date, Money, Tax, State) VALUES "
                               "(7, 'x', '2024-02-20 10:00:00', 15, 0, 1), (7, 'x', '2024-03-05 10:00:00', 12, 2, 1)"));
    auto f = openReport<finance::TfrmPayable>();
    const QVariantMap r = rowOf(f->AdoItem, QStringLiteral("ProviderNO"), 7);
    ASSERT_FALSE(r.isEmpty());
    EXPECT_DOUBLE_EQ(r.value(QStringLiteral("FirstM")).toDouble(), 40 - 15);
    EXPECT_DOUBLE_EQ(r.value(QStringLiteral("Debit")).toDouble(), 30);
    EXPECT_DOUBLE_EQ(r.value(QStringLiteral("ReMoney")).toDouble(), 4);
    EXPECT_DOUBLE_EQ(r.value(QStringLiteral("Credit")).toDouble(), 12);
    EXPECT_DOUBLE_EQ(r.value(QStringLiteral("Tax")).toDouble(), 2);
    // Closes at 39. The tax of 2 is shown in its own column and is not deducted, which would give
    // 37.
    EXPECT_DOUBLE_EQ(r.value(QStringLiteral("LastM")).toDouble(), 25 + 30 - 4 - 12);
}

// The report has to take its parties from the documents as well. A report built on the customer
// table alone would drop the row, and its money with it.
TEST_F(BalanceReportsTest, APartyDeletedSinceKeepsItsBalanceInTheTotals)
{
    money(QStringLiteral("Receive_Else"), 1, QStringLiteral("2024-03-03"), 70);
    // Replaces the 'x' written by money(), so that the name expected in the report can come from
    // the document itself.
    conn().exec(QStringLiteral("UPDATE Receive_Else SET Customer = '旧客户'"));
    conn().exec(QStringLiteral("INSERT INTO Payment (ProviderNO, ProviderName, Create_Date, Money, Tax, State) VALUES "
                               "(9, '旧供应商', '2024-03-05 10:00:00', 12, 0, 1)"));
    conn().exec(QStringLiteral("DELETE FROM Customers WHERE CustomerNO = 1"));
    // The same checks run for both reports; the columns differ in name, and the amount shows as
    // Debit for a receivable and as Credit for a payment.
    struct {
        bool receivable;
        const char* numberColumn;
        const char* nameColumn;
        int number;
        const char* name;
        const char* amountColumn;
        double amount;
    } cases[] = { { true, "CustomerNO", "Customer", 1, "旧客户", "Debit", 70 },
                  { false, "ProviderNO", "ProviderName", 9, "旧供应商", "Credit", 12 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Held through the common base, which offers the filters, the dataset and the tools that
        // the checks below use.
        std::unique_ptr<TfrmBalanceReport> f;
        if (c.receivable)
            f = openReport<finance::TfrmReceivable>();
        else
            f = openReport<finance::TfrmPayable>();
        const QVariantMap r = rowOf(f->AdoItem, QLatin1String(c.numberColumn), c.number);
        ASSERT_FALSE(r.isEmpty()) << "the money of a party deleted since still counts";
        EXPECT_EQ(r.value(QLatin1String(c.nameColumn)).toString(), QString::fromUtf8(c.name));
        EXPECT_DOUBLE_EQ(r.value(QLatin1String(c.amountColumn)).toDouble(), c.amount);
        // Its number and the name its documents carry still find it.
        framework::setFilterValue(f->filters, QLatin1String(TfrmBalanceReport::NumberFilter), QString::number(c.number));
        framework::setFilterValue(f->filters, QLatin1String(TfrmBalanceReport::NameFilter), QString::fromUtf8(c.name));
        // Number and name are set together, so the one record found has to satisfy both.
        ASSERT_TRUE(f->runTool(QStringLiteral("bbFind")));
        EXPECT_EQ(f->AdoItem.recordCount(), 1);
    }
}

// Two customers have a bill and the first also has an other receivable, so the unfiltered
// statement has three rows and the filtered one two.
TEST_F(BalanceReportsTest, StatementListsLinesAndOtherReceivablesOfTheCustomerFound)
{
    sale(QStringLiteral("S1"), 1, QStringLiteral("2024-03-02"), 2, 25, 25, false);
    sale(QStringLiteral("S2"), 2, QStringLiteral("2024-03-03"), 1, 30, 30, false);
    conn().exec(QStringLiteral("INSERT INTO Receive_Else (CustomerNO, Customer, Create_Date, Summary, Money, BillNO, State) "
                               "VALUES (1, '华南鞋业', '2024-03-04 10:00:00', '运费', 8, 'T-9', 1)"));
    auto f = openReport<finance::TfrmReceivable_QV>();
    EXPECT_EQ(f->AdoItem.recordCount(), 3);
    framework::setFilterValue(f->filters, QLatin1String(TfrmBalanceReport::NameFilter), QStringLiteral("hnxy"));
    ASSERT_TRUE(f->runTool(QStringLiteral("bbFind")));
    // The search replaces the typed initials with the full customer name, and the filter shows
    // that name afterwards.
    EXPECT_EQ(f->filterText(QLatin1String(TfrmBalanceReport::NameFilter)), QStringLiteral("华南鞋业"));
    ASSERT_EQ(f->AdoItem.recordCount(), 2);
    f->AdoItem.first();
    // Rows come by date: the bill of 2 March, 2 x 25 = 50, stands before the freight of 4 March.
    EXPECT_DOUBLE_EQ(f->AdoItem.asFloat(QStringLiteral("xsMoney")), 50);
    f->AdoItem.next();
    // An other receivable has no product, so its Summary text takes the product column.
    EXPECT_EQ(f->AdoItem.asString(QStringLiteral("ProductNO")), QStringLiteral("运费"));
    // A name matching no customer lists nothing.
    framework::setFilterValue(f->filters, QLatin1String(TfrmBalanceReport::NameFilter), QStringLiteral("无此客户"));
    ASSERT_TRUE(f->runTool(QStringLiteral("bbFind")));
    // A name that cannot be resolved must not be treated as an empty filter, which would list the
    // other customers' rows as well.
    EXPECT_EQ(f->AdoItem.recordCount(), 0);
}

TEST_F(BalanceReportsTest, StatementLayoutsOfItsFolderPrintWithTheFilterRecordAsMaster)
{
    sale(QStringLiteral("S1"), 1, QStringLiteral("2024-03-02"), 2, 25, 25, false);
    // The parts are joined without separators, so AppPath and PrintSetFolder have to bring their
    // own.
    const QString folder = dm().AppPath + dm().print.PrintSetFolder + QStringLiteral("1116");
    ASSERT_TRUE(QDir().mkpath(folder));
    // The ending counts in either case, and the .txt file must not become a layout. Empty files
    // are enough here.
    for (const char* name : { "竖版.dat", "横版.DAT", "说明.txt" }) {
        QFile f(folder + QLatin1Char('/') + QString::fromUtf8(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Collects the captions of the layout entries in the bbPrints menu. The part after "Report:"
    // is the file name without its ending.
    const auto layouts = [](const finance::TfrmReceivable_QV& f) {
        QStringList out;
        for (const framework::ToolItem& t : f.toolItems())
            if (t.name.startsWith(QLatin1String("Report:")) && t.menuOf == QLatin1String("bbPrints"))
                out << t.caption;
        return out;
    };
    auto f = openReport<finance::TfrmReceivable_QV>();
    // The files were created in the opposite order, so the menu does not simply follow creation.
    EXPECT_EQ(layouts(*f), (QStringList{ QStringLiteral("横版"), QStringLiteral("竖版") }));
    // The data module holds a pointer into the form, set as soon as the form is open and before a
    // search has run.
    EXPECT_EQ(dm().print.dsMaster, &f->FindRecord);
    framework::setFilterValue(f->filters, QLatin1String(TfrmBalanceReport::NameFilter), QStringLiteral("hnxy"));
    ASSERT_TRUE(f->runTool(QStringLiteral("bbFind")));
    // The search fills the record that the layouts print from: the span up to the fixed day, and
    // the number of the customer that the initials led to.
    EXPECT_EQ(f->FindRecord.value(QStringLiteral("StartDate")).toDate(), QDate(2024, 3, 1));
    EXPECT_EQ(f->FindRecord.value(QStringLiteral("EndDate")).toDate(), QDate(2024, 3, 20));
    EXPECT_EQ(f->FindRecord.value(QStringLiteral("CustomerNO")).toInt(), 1);

    PrintContextSeen output;
    output.dm = &dm();
    printing::setReportOutput(&output);
    // Kept for comparison, because a layout run switches the shared folder while it prints.
    const QString printSet = dm().print.PrintSetFolder;
    ASSERT_TRUE(f->runTool(QStringLiteral("Report:竖版")));
    // Run straight after the layout on purpose. It must print under the form's caption from the
    // ordinary folder, which shows that the layout's name and folder did not stick.
    ASSERT_TRUE(f->runTool(QStringLiteral("bbPrint")));
    // Takes the local output away from the engine before it goes out of scope.
    printing::setReportOutput(nullptr);
    ASSERT_EQ(output.seen.size(), 2);
    EXPECT_EQ(output.seen[0].report, QStringLiteral("竖版"));
    EXPECT_EQ(output.seen[0].folder, printSet + QStringLiteral("1116/"));
    EXPECT_EQ(output.seen[1].report, f->caption());
    EXPECT_EQ(output.seen[1].folder, printSet);
    for (const auto& s : output.seen) {
        EXPECT_EQ(s.master, &f->FindRecord);
        EXPECT_EQ(s.customer, QStringLiteral("华南鞋业"));
    }
    EXPECT_EQ(dm().print.PrintSetFolder, printSet);
    // Both temporary settings, the folder and the key, are back to normal after the runs.
    EXPECT_TRUE(f->PrintKey.isEmpty());
    EXPECT_EQ(prompter.pending(), 0);

    // A folder without print settings offers nothing more.
    QDir(folder).removeRecursively();
    auto g = openReport<finance::TfrmReceivable_QV>();
    EXPECT_TRUE(layouts(*g).isEmpty());
}

// A layout prints as 打印 does: without the print right it is disabled and
// runs nothing, with it (whatever the print setup right) it prints.
TEST_F(BalanceReportsTest, StatementLayoutsFollowThePrintRight)
{
    // Gives the statement a row to print, so that an empty report cannot be the reason for a
    // missing output.
    sale(QStringLiteral("S1"), 1, QStringLiteral("2024-03-02"), 2, 25, 25, false);
    const QString folder = dm().AppPath + dm().print.PrintSetFolder + QStringLiteral("1116");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile layout(folder + QStringLiteral("/竖版.DAT"));
    ASSERT_TRUE(layout.open(QIODevice::WriteOnly));
    layout.close();
    struct Case {
        const char* rights;   // query, save as, print setup, print
        bool prints;
    };
    // The last digit decides. "1110" has print setup but not print and stays disabled; "1101"
    // lacks setup and still prints.
    const Case cases[] = { { "1111", true }, { "1110", false }, { "1101", true }, { "1100", false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rights);
        // Changed before the form is opened, so that each form starts under the rights of its
        // case.
        conn().exec(QStringLiteral("UPDATE RolePopedomSet SET Popedom = :p WHERE ModuleNO = 1116"),
                    { { QStringLiteral("p"), QString::fromLatin1(c.rights) } });
        auto f = openReport<finance::TfrmReceivable_QV>();
        // The layout is listed whatever the rights are; they affect whether it is enabled.
        ASSERT_EQ(f->ReportMenu, QStringList{ QStringLiteral("竖版") });
        EXPECT_EQ(f->toolState(QStringLiteral("bbPrint")).enabled, c.prints);
        EXPECT_EQ(f->toolState(QStringLiteral("Report:竖版")).enabled, c.prints);
        PrintContextSeen output;
        output.dm = &dm();
        printing::setReportOutput(&output);
        // A disabled tool returns false and does nothing. The count of recorded outputs below
        // confirms it from the engine's side, and no message may be left over either.
        EXPECT_EQ(f->runTool(QStringLiteral("Report:竖版")), c.prints);
        printing::setReportOutput(nullptr);
        EXPECT_EQ(output.seen.size(), c.prints ? 1 : 0);
        EXPECT_EQ(prompter.pending(), 0);
    }
    // The folder lies under the application path and not in the database, so it has to be removed
    // for later tests to find no layouts there.
    QDir(folder).removeRecursively();
}

} // namespace
