// Supplier reconciliation over material-in bills written straight into the
// tables: the first run without rows, amounts and their signs, settling a
// range, the filters, and the three statements.

#include "finance/PayoutCheck.h"
#include "fixtures/FinanceDb.h"
#include "framework/GetBase1.h"

#include <memory>

namespace {

using finance::TfrmPayoutCheck;

// One bill line: price is the booked price, factPrice the settled one, and paintPrice goes into
// Price1, the price the paint shop is paid.
struct InLine {
    int goodsNO;
    double qty, price, factPrice, paintPrice;
};

// Each test starts from the same four bills, R1 to R4, dated 2 to 5 March 2024. The expected row
// counts and sums all follow from them, so a change to one bill shifts the numbers in several
// tests.
class PayoutCheckTest : public testsupport::FinanceTest {
protected:
    void SetUp() override
    {
        FinanceTest::SetUp();
        db.clock.set(QDateTime(QDate(2024, 3, 15), QTime(10, 0)));
        conn().exec(QStringLiteral("INSERT INTO GoodsType (TypeNO, TypeName) VALUES ('01', '皮料'), ('02', '辅料')"));
        // The database numbers the types itself, so their IDs are looked up by code before the
        // goods refer to them.
        const QString leather = column(QStringLiteral("SELECT TypeID FROM GoodsType WHERE TypeNO = '01'")).value(0);
        const QString other = column(QStringLiteral("SELECT TypeID FROM GoodsType WHERE TypeNO = '02'")).value(0);
        conn().exec(QStringLiteral("INSERT INTO Goods (GoodsNO, GoodsNO_BM, GoodsName, Recoll, TypeID, Unit) VALUES "
                                   "(1, 'M-001', '牛皮', 'NP', :a, '张'), (2, 'M-002', '羊皮', 'YP', :a, '张'), "
                                   "(3, 'F-100', '鞋带', 'XD', :b, '条')"),
                    { { QStringLiteral("a"), leather.toInt() }, { QStringLiteral("b"), other.toInt() } });
        // R1: a receipt of supplier 7 painted by 8; R2: a workshop return; R3:
        // a receipt of 8, settled; R4: not audited.
        insertBill(QStringLiteral("R1"), 1, 7, QStringLiteral("2024-03-02"), { { 1, 10, 5, 5, 1.5 }, { 2, 4, 10, 11, 2 } });
        insertBill(QStringLiteral("R2"), 5, 7, QStringLiteral("2024-03-03"), { { 1, 2, 5, 5, 0 } });
        insertBill(QStringLiteral("R3"), 1, 8, QStringLiteral("2024-03-04"), { { 3, 1, 10, 10, 0 } }, 1, true);
        // The quantity of 99 makes this unaudited bill stand out in a sum if it were let in by
        // mistake.
        insertBill(QStringLiteral("R4"), 1, 7, QStringLiteral("2024-03-05"), { { 1, 99, 5, 5, 0 } }, 0);
    }
    // Suppliers 7 and 8 are each other's paint shop: whichever one is the provider, the other goes
    // into ProviderNO1. A settled bill also gets a settler and a date; otherwise both are NULL,
    // which the undo check later relies on.
    void insertBill(const QString& listNO, int kind, int provider, const QString& date, const QList<InLine>& lines,
                    int state = 1, bool settled = false)
    {
        conn().exec(QStringLiteral("INSERT INTO GoodsIN_Master (ListNO, BillNO, BillType, State, ProviderNO, ProviderName, "
                                   "ProviderNO1, ProviderName1, PayType, Create_Date, IsCheck, PayoutPer, Payout_Date) "
                                   "VALUES (:l, :b, :k, :s, :p, :pn, :p1, :pn1, '月结', :d, :c, :per, :pd)"),
                    { { QStringLiteral("l"), listNO },
                      { QStringLiteral("b"), QStringLiteral("RK-") + listNO },
                      { QStringLiteral("k"), kind },
                      { QStringLiteral("s"), state },
                      { QStringLiteral("p"), provider },
                      { QStringLiteral("pn"), provider == 7 ? QStringLiteral("恒通皮革") : QStringLiteral("东方化工") },
                      { QStringLiteral("p1"), provider == 7 ? 8 : 7 },
                      { QStringLiteral("pn1"), provider == 7 ? QStringLiteral("东方化工") : QStringLiteral("恒通皮革") },
                      { QStringLiteral("d"), date + QStringLiteral(" 09:00:00") },
                      { QStringLiteral("c"), settled ? 1 : 0 },
                      { QStringLiteral("per"), settled ? QVariant(QStringLiteral("老王")) : QVariant() },
                      { QStringLiteral("pd"), settled ? QVariant(QStringLiteral("2024-02-29 00:00:00")) : QVariant() } });
        for (const InLine& l : lines)
            conn().exec(QStringLiteral("INSERT INTO GoodsIN_Item (ListNO, GoodsNO, Qty, Price, FactPrice, Price1) "
                                       "VALUES (:l, :g, :q, :p, :f, :p1)"),
                        { { QStringLiteral("l"), listNO }, { QStringLiteral("g"), l.goodsNO }, { QStringLiteral("q"), l.qty },
                          { QStringLiteral("p"), l.price }, { QStringLiteral("f"), l.factPrice },
                          { QStringLiteral("p1"), l.paintPrice } });
    }
    std::unique_ptr<TfrmPayoutCheck> openWindow()
    {
        auto f = std::make_unique<TfrmPayoutCheck>(dm());
        f->open();
        return f;
    }
    void setFilter(TfrmPayoutCheck& f, const char* name, const QString& text)
    {
        framework::setFilterValue(f.filters, QLatin1String(name), text);
    }
    // Reads the column over all rows and leaves the dataset behind the last one, so a caller that
    // needs a current row must set it again afterwards.
    QStringList columnOf(db::Dataset& ds, const QString& field)
    {
        QStringList out;
        for (ds.first(); !ds.eof(); ds.next())
            out << ds.value(field).toString();
        return out;
    }
    // Moves the dataset to its end, just as columnOf does.
    double sumOf(db::Dataset& ds, const QString& field)
    {
        double s = 0;
        for (ds.first(); !ds.eof(); ds.next())
            s += ds.value(field).toDouble();
        return s;
    }
};

TEST_F(PayoutCheckTest, OpensWithoutRowsThenSettlesARangeOfEveryAuditedKind)
{
    auto f = openWindow();
    db::Dataset& bills = f->AdoMaster;
    ASSERT_TRUE(bills.active());
    // The query has run and its fields exist, but rows come only with bbRefresh.
    EXPECT_EQ(bills.recordCount(), 0);
    EXPECT_TRUE(bills.hasField(QStringLiteral("Balance")));
    EXPECT_EQ(f->tabs.size(), 3);   // no paint-shop pages without the switch
    // The clock stands at 15 March 2024, so the range offered runs from the first of that month to
    // today.
    EXPECT_EQ(f->filterText(QLatin1String(TfrmPayoutCheck::StartDate)), QStringLiteral("2024-03-01"));
    EXPECT_EQ(f->filterText(QLatin1String(TfrmPayoutCheck::EndDate)), QStringLiteral("2024-03-15"));

    ASSERT_TRUE(f->runTool(QStringLiteral("bbRefresh")));
    // R4 is missing because it is not audited; the workshop return R2 counts as a bill like the
    // receipts.
    EXPECT_EQ(columnOf(bills, QStringLiteral("ListNO")), (QStringList{ "R1", "R2", "R3" }));
    EXPECT_EQ(f->statusText(0), QStringLiteral("  单据数：3"));
    bills.setRecNo(1);
    // R1 booked: 10*5 + 4*10 = 90. Settled, its second line costs 11, so 10*5 + 4*11 = 94.
    EXPECT_DOUBLE_EQ(bills.asFloat(QStringLiteral("Money")), 90);
    EXPECT_DOUBLE_EQ(bills.asFloat(QStringLiteral("FactMoney")), 94);
    EXPECT_DOUBLE_EQ(bills.asFloat(QStringLiteral("Balance")), -4);   // booked minus settled

    // From row 3 up to row 1; R3 is settled already and keeps its settler.
    f->DBGridMouseDown(3);
    f->DBGridMouseUp(1);
    QDate offered;
    // The handler runs while bbCheck is waiting for the dialog. It keeps the proposed date for the
    // check below, puts in another, and returns true to accept.
    prompter.expectDialog(QStringLiteral("ChooseDlg"), [&](core::DialogForm& d) {
        auto& dlg = static_cast<framework::TfrmChooseDlg&>(d);
        offered = dlg.date;
        dlg.date = QDate(2024, 3, 10);
        return true;
    });
    ASSERT_TRUE(f->runTool(QStringLiteral("bbCheck")));
    // The proposal is the last day of the month before the clock's, here 29 February in a leap
    // year.
    EXPECT_EQ(offered, QDate(2024, 2, 29));
    EXPECT_EQ(column(QStringLiteral("SELECT PayoutPer FROM GoodsIN_Master WHERE IsCheck = 1 ORDER BY ListNO")),
              (QStringList{ dm().CurrentUserName, dm().CurrentUserName, "老王" }));
    EXPECT_EQ(column(QStringLiteral("SELECT ListNO FROM GoodsIN_Master WHERE IsCheck = 0 OR IsCheck IS NULL")),
              QStringList{ "R4" });

    // Undo the current bill; then the line page: settled minus booked.
    bills.setRecNo(2);
    prompter.expectMessage(QStringLiteral("真的要撤消单据的结算吗？"), core::Yes);
    ASSERT_TRUE(f->runTool(QStringLiteral("bbUnCheck")));
    EXPECT_EQ(column(QStringLiteral("SELECT ListNO FROM GoodsIN_Master WHERE PayoutPer IS NULL ORDER BY ListNO")),
              (QStringList{ "R2", "R4" }));
    f->RzPageControl1Change(1);
    db::Dataset& lines = f->AdoItem;
    // Two lines from R1 and one each from R2 and R3; the line of R4 stays out.
    ASSERT_EQ(lines.recordCount(), 4);
    lines.setRecNo(2);
    EXPECT_EQ(lines.value(QStringLiteral("GoodsName")).toString(), QStringLiteral("羊皮"));
    // Here the sign is the other way round from the bill page: 4 * (11 - 10) = 4.
    EXPECT_DOUBLE_EQ(lines.asFloat(QStringLiteral("Balance")), 4);
    lines.setValue(QStringLiteral("FactPrice"), 9);
    // The balance follows the new price at once, before the post: 4 * (9 - 10) = -4. The table
    // itself is read only after posting.
    EXPECT_DOUBLE_EQ(lines.asFloat(QStringLiteral("Balance")), -4);
    lines.post();
    EXPECT_EQ(column(QStringLiteral("SELECT FactPrice FROM GoodsIN_Item WHERE GoodsNO = 2")), QStringList{ "9" });

    // The price of row 2 copied to rows 3 and 4, in one go.
    f->DBGridMouseDown(2);
    f->DBGridMouseUp(4);
    prompter.expectMessage(QStringLiteral("价格自动复制"), core::Ok);
    ASSERT_TRUE(f->runTool(QStringLiteral("bbTheSame")));
    // In insertion order: R1's first line was not selected and R4's is not on the page, so both
    // keep 5.
    EXPECT_EQ(column(QStringLiteral("SELECT FactPrice FROM GoodsIN_Item ORDER BY ID")),
              (QStringList{ "5", "9", "9", "9", "5" }));
    const double settled = sumOf(lines, QStringLiteral("FactMoney"));
    f->RzPageControl1Change(2);
    // The statement page must come to the same settled total as the line page, although it fills a
    // dataset of its own.
    EXPECT_DOUBLE_EQ(sumOf(f->AdoItem2, QStringLiteral("FactMoney")), settled);
    EXPECT_EQ(f->ReportName, QStringLiteral("供应商对账管理(结算对账单)"));
}

TEST_F(PayoutCheckTest, FiltersTakeNumbersOnlyAndTextLiterally)
{
    auto f = openWindow();
    struct Case {
        const char* box;
        const char* text;
        QStringList bills;
    };
    // Stray commas in the number list are ignored, "htpg" finds a supplier by the initials of its
    // name, and codes match in either case. A "%" or a quote is plain text, and as no code
    // contains it, no bill is found.
    const Case cases[] = {
        { TfrmPayoutCheck::ProviderNOFilter, ",7,,8,", { "R1", "R2", "R3" } },
        { TfrmPayoutCheck::ProviderNOFilter, "8", { "R3" } },
        { TfrmPayoutCheck::ProviderFilter, "htpg", { "R1", "R2" } },
        { TfrmPayoutCheck::GoodsNOFilter, "m-002", { "R1" } },
        { TfrmPayoutCheck::GoodsNOFilter, "%", {} },
        { TfrmPayoutCheck::GoodsNOFilter, "M' OR '1'='1", {} },
        { TfrmPayoutCheck::GoodsNameFilter, "鞋", { "R3" } },
        { TfrmPayoutCheck::GoodsTypeFilter, "皮料", { "R1", "R2" } },
        { TfrmPayoutCheck::BillNOFilter, "rk-r2", { "R2" } },
        { TfrmPayoutCheck::StateBox, "已结算", { "R3" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        setFilter(*f, c.box, QString::fromUtf8(c.text));
        // The bill page and the line page must give the same bills for the same filter.
        for (int tab : { 0, 1 }) {
            f->RzPageControl1Change(tab);
            ASSERT_TRUE(f->runTool(QStringLiteral("bbFind")));
            QStringList bills = columnOf(*f->tabs.at(tab).rows, QStringLiteral("ListNO"));
            // The line page repeats a bill number for each of its lines, so R1 would otherwise
            // appear twice.
            bills.removeDuplicates();
            EXPECT_EQ(bills, c.bills) << tab;
        }
        // Clears the filter so that the cases don't add up. The state box goes back to its entry
        // for all bills instead of to empty text.
        setFilter(*f, c.box, c.box == TfrmPayoutCheck::StateBox ? QStringLiteral("全部") : QString());
    }
    setFilter(*f, TfrmPayoutCheck::ProviderNOFilter, QStringLiteral(",7,,8,"));
    ASSERT_TRUE(f->runTool(QStringLiteral("bbFind")));
    // Searching also rewrites the box with the cleaned list.
    EXPECT_EQ(f->filterText(QLatin1String(TfrmPayoutCheck::ProviderNOFilter)), QStringLiteral("7,8"));
    setFilter(*f, TfrmPayoutCheck::ProviderNOFilter, QStringLiteral("7) OR (1=1"));
    prompter.expectMessage(QStringLiteral("请在“厂商编号”中输入数字。"));
    ASSERT_TRUE(f->runTool(QStringLiteral("bbFind")));
    EXPECT_EQ(prompter.pending(), 0);
}

TEST_F(PayoutCheckTest, PaintShopStatementsTakeTheirOwnSideOfTheReceipts)
{
    // Set before the window opens, because the two paint shop pages depend on it: five pages
    // instead of three.
    dm().sys.isUsePenQi = true;
    auto f = openWindow();
    ASSERT_EQ(f->tabs.size(), 5);
    // The supplier's receipts (not its workshop return), with the paint shop.
    setFilter(*f, TfrmPayoutCheck::ProviderNOFilter, QStringLiteral("7"));
    // Changing the page is enough to load it with the current filter; no bbFind is needed.
    f->RzPageControl1Change(3);
    EXPECT_EQ(f->ReportName, QStringLiteral("供应商对账单"));
    db::Dataset& jhd = f->AdoItem3;
    EXPECT_EQ(jhd.recordCount(), 2);
    // The filter names supplier 7, but the column shows the other party of R1, paint shop 8, and
    // its heading changes to match.
    EXPECT_EQ(columnOf(jhd, QStringLiteral("ProviderName")), (QStringList{ "东方化工", "东方化工" }));
    EXPECT_DOUBLE_EQ(sumOf(jhd, QStringLiteral("FactMoney")), 94);
    EXPECT_EQ(jhd.field(QStringLiteral("ProviderName")).displayLabel, QStringLiteral("喷漆厂"));

    // The paint shop 8 painted R1: its statement is at the painting price.
    setFilter(*f, TfrmPayoutCheck::ProviderNOFilter, QStringLiteral("8"));
    f->RzPageControl1Change(4);
    EXPECT_EQ(framework::findFilter(f->filters, QLatin1String(TfrmPayoutCheck::ProviderFilter))->caption,
              QStringLiteral("喷漆厂："));
    db::Dataset& gys = f->AdoItem4;
    // The two lines of R1. R2 also names 8 as paint shop but is a return, and R3 has 8 as its
    // supplier, so neither belongs here.
    EXPECT_EQ(gys.recordCount(), 2);
    // Quantity times Price1: 15 + 8 = 23, where the supplier's own statement of the same lines
    // gave 94.
    EXPECT_DOUBLE_EQ(sumOf(gys, QStringLiteral("FactMoney")), 10 * 1.5 + 4 * 2);
    EXPECT_EQ(columnOf(gys, QStringLiteral("ProviderName")), (QStringList{ "恒通皮革", "恒通皮革" }));
    // The caption is shared by the pages, so leaving the paint shop page has to put the supplier
    // wording back.
    f->RzPageControl1Change(0);
    EXPECT_EQ(framework::findFilter(f->filters, QLatin1String(TfrmPayoutCheck::ProviderFilter))->caption,
              QStringLiteral("供应商："));

    // A material code reaches the procedures as a code, whatever it holds.
    setFilter(*f, TfrmPayoutCheck::ProviderNOFilter, QString());
    // If the quote ended the text early, the OR part would match every line; no rows at all shows
    // that it was compared as a code.
    setFilter(*f, TfrmPayoutCheck::GoodsNOFilter, QStringLiteral("x') OR ('1'='1"));
    f->RzPageControl1Change(2);
    ASSERT_TRUE(f->runTool(QStringLiteral("bbFind")));
    EXPECT_EQ(f->AdoItem2.recordCount(), 0);
    setFilter(*f, TfrmPayoutCheck::GoodsNOFilter, QStringLiteral("m-001"));
    ASSERT_TRUE(f->runTool(QStringLiteral("bbFind")));
    // M-001 is on R1's first line and on R2's; R4 has it too but is not audited.
    EXPECT_EQ(f->AdoItem2.recordCount(), 2);
}

} // namespace
