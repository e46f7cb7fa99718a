// The money vouchers: receipts, payments and other receivables as a user
// types them into the list, and the filter panel's list statements.

#include "finance/MoneyVouchers.h"
#include "fixtures/FinanceDb.h"
#include "fixtures/PrintCapture.h"
#include "fixtures/Workstations.h"

#include <memory>

namespace {

using finance::TfrmMoneyVoucher;

// Drives the voucher forms without a view: a test runs toolbar actions by name, types into AdoItem
// as the list would, and then reads the stored rows back. The list is read when a form opens and
// again on bbFind, so rows a test wants listed at once are inserted before openForm.
class VouchersTest : public testsupport::FinanceTest {
protected:
    // Being static, each instance has the same plain function type whatever the form, so a table
    // of cases can hold pointers to it. The form comes back unopened; the caller opens it.
    template <class Form>
    static std::unique_ptr<TfrmMoneyVoucher> make(core::TDM& d)
    {
        return std::make_unique<Form>(d);
    }
    // Keeps the concrete form type and opens the form, so the list is already loaded on return.
    template <class Form>
    std::unique_ptr<Form> openForm()
    {
        auto f = std::make_unique<Form>(dm());
        f->open();
        return f;
    }
    // Changes the filter box alone; the tests run bbFind afterwards to apply it.
    void setFilter(TfrmMoneyVoucher& f, const char* name, const QString& text)
    {
        framework::setFilterValue(f.filters, QLatin1String(name), text);
    }
    // Stores a voucher directly, past the form's checks. It fills Money but not FactMoney or
    // Creator, and writes the party name as x, so a test that depends on those sets them itself.
    void insertVoucher(const QString& table, const QString& party, const QString& partyName, int no, const QString& when,
                       double money, const QString& billNO = {}, const QString& memoColumn = QStringLiteral("Summary"),
                       const QString& memo = {}, int state = 0)
    {
        // Table and column names cannot be bound, so they are put into the text, while the values
        // go as parameters.
        conn().exec(QStringLiteral("INSERT INTO %1 (Create_Date, %2, %3, Money, BillNO, %4, State) "
                                   "VALUES (:d, :n, :c, :m, :b, :memo, :s)")
                        .arg(table, party, partyName, memoColumn),
                    { { QStringLiteral("d"), when }, { QStringLiteral("n"), no }, { QStringLiteral("c"), QStringLiteral("x") },
                      { QStringLiteral("m"), money }, { QStringLiteral("b"), billNO }, { QStringLiteral("memo"), memo },
                      { QStringLiteral("s"), state } });
    }
    // Returns the amounts in list order, so a comparison checks the sorting as well as the
    // selection. It leaves the cursor past the last row; locate a row again before editing.
    QList<double> listedMoney(TfrmMoneyVoucher& f)
    {
        QList<double> out;
        for (f.AdoItem.first(); !f.AdoItem.eof(); f.AdoItem.next())
            out << f.AdoItem.value(QStringLiteral("Money")).toDouble();
        return out;
    }
};

// Follows one receipt from bbAdd to the stored row: the customer's number brings the name, and
// Money is worked out from what is typed.
TEST_F(VouchersTest, AReceiptTypedByCustomerNumberSumsItsMoneyAndSaves)
{
    auto f = openForm<finance::TfrmReceive>();
    ASSERT_TRUE(f->runTool(QStringLiteral("bbAdd")));
    db::Dataset& ds = f->AdoItem;
    ds.setValue(QStringLiteral("CustomerNO"), 2);
    EXPECT_EQ(ds.value(QStringLiteral("Customer")).toString(), QStringLiteral("北方贸易"));
    // Creator and date are already filled in on the new row, without being typed.
    EXPECT_EQ(ds.value(QStringLiteral("Creator")).toString(), dm().CurrentUserName);
    EXPECT_EQ(ds.value(QStringLiteral("Create_Date")).toDateTime(), db.clock.now());
    ds.setValue(QStringLiteral("FactMoney"), 100);
    ds.setValue(QStringLiteral("Rebate"), 5);
    EXPECT_DOUBLE_EQ(ds.value(QStringLiteral("Money")).toDouble(), 105);
    // A second rebate shows that Money is worked out afresh from its parts: 100 + 7 gives 107,
    // where adding to the earlier sum would give 112.
    ds.setValue(QStringLiteral("Rebate"), 7);
    EXPECT_DOUBLE_EQ(ds.value(QStringLiteral("Money")).toDouble(), 107);
    // Money follows from the other amounts, so the list does not let it be typed.
    EXPECT_TRUE(ds.field(QStringLiteral("Money")).readOnly);
    ds.setValue(QStringLiteral("BillNO"), QStringLiteral("SK-1"));
    // post() completes the row in the dataset; bbSave then brings it to the table, where the next
    // lines look for it.
    ds.post();
    ASSERT_TRUE(f->runTool(QStringLiteral("bbSave")));
    const QVariantMap row = storedRow(QStringLiteral("Receive"), QStringLiteral("BillNO"), QStringLiteral("SK-1"));
    EXPECT_EQ(row.value(QStringLiteral("CustomerNO")).toInt(), 2);
    EXPECT_DOUBLE_EQ(row.value(QStringLiteral("Money")).toDouble(), 107);
}

// A receipt dated with its time prints its day, as the list shows it.
TEST_F(VouchersTest, TheListPrintsItsDatesAsItShowsThem)
{
    // Dated today so that the list's opening span takes it in; the time 10:30 is there to be
    // recognised if it slips into the print.
    const QDateTime when(db.clock.today(), QTime(10, 30));
    insertVoucher(QStringLiteral("Receive"), QStringLiteral("CustomerNO"), QStringLiteral("Customer"), 2,
                  when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), 50, QStringLiteral("SK-9"));
    auto f = openForm<finance::TfrmReceive>();
    ASSERT_EQ(f->AdoItem.recordCount(), 1);
    const QString day = when.date().toString(QStringLiteral("yyyy-MM-dd"));
    EXPECT_EQ(f->AdoItem.displayText(0, f->AdoItem.fieldIndex(QStringLiteral("Create_Date"))), day);
    // Has to exist before bbPrint runs, as it collects the report that the action shows.
    testsupport::PrintCapture out;
    ASSERT_TRUE(f->runTool(QStringLiteral("bbPrint")));
    ASSERT_EQ(out.shown.size(), 1u);
    const QStringList row = out.shown.back().rowTexts(0, printing::BandType::MasterData, 0);
    // The list's contains() wants a cell equal to the day, while the next check searches the
    // joined text and so finds a time inside a longer cell too.
    EXPECT_TRUE(row.contains(day)) << row.join(u'|').toStdString();
    EXPECT_FALSE(row.join(u'|').contains(QStringLiteral("10:30"))) << row.join(u'|').toStdString();
}

// The receipts' sheet signs with who made and who audited its receipts:
// each name once, a receipt not audited adding none to 审核.
TEST_F(VouchersTest, TheReceiptsPrintSignsWithWhoMadeAndWhoAuditedThem)
{
    // One hour before the clock's time, so this receipt sorts ahead of the one added through the
    // window and its maker is named first.
    insertVoucher(QStringLiteral("Receive"), QStringLiteral("CustomerNO"), QStringLiteral("Customer"), 2,
                  db.clock.now().addSecs(-3600).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), 30, QStringLiteral("SK-8"));
    // insertVoucher leaves Creator out. A maker other than the current user is needed to see two
    // names on the sheet.
    conn().exec(QStringLiteral("UPDATE Receive SET Creator = '王会计' WHERE BillNO = 'SK-8'"));
    auto f = openForm<finance::TfrmReceive>();
    ASSERT_TRUE(f->runTool(QStringLiteral("bbAdd")));
    db::Dataset& ds = f->AdoItem;
    ds.setValue(QStringLiteral("CustomerNO"), 2);
    ds.setValue(QStringLiteral("FactMoney"), 100);
    ds.setValue(QStringLiteral("BillNO"), QStringLiteral("SK-1"));
    ds.post();
    ASSERT_TRUE(f->runTool(QStringLiteral("bbSave")));
    // The audit acts on the current row, so the new receipt is made current after the save.
    ASSERT_TRUE(ds.locate(QStringLiteral("BillNO"), QStringLiteral("SK-1")));
    prompter.expectMessage(QStringLiteral("真的要审核"), core::Ok);
    ASSERT_TRUE(f->runTool(QStringLiteral("bbCheckup")));
    const QString clerk = dm().CurrentUserName;
    // With an empty user name the signature comparisons below would prove nothing.
    ASSERT_FALSE(clerk.isEmpty());
    ASSERT_EQ(storedRow(QStringLiteral("Receive"), QStringLiteral("BillNO"), QStringLiteral("SK-1")).value(QStringLiteral("Checker")).toString(), clerk);
    // The sheet signs for the receipts in the list, so both must be in it before printing.
    ASSERT_EQ(ds.recordCount(), 2);

    testsupport::PrintCapture out;
    ASSERT_TRUE(f->runTool(QStringLiteral("bbPrint")));
    ASSERT_EQ(out.shown.size(), 1u);
    QString signatures;
    for (const printing::PreparedItem* i : out.shown.back().texts(0, printing::BandType::ReportSummary))
        if (i->objectName == QLatin1String("Signatures"))
            signatures = i->text;
    // Splitting at the auditors' label gives two parts only if the label appears exactly once: the
    // makers before it, the auditors after it.
    const QStringList parts = signatures.split(QStringLiteral("审核："));
    ASSERT_EQ(parts.size(), 2) << signatures.toStdString();
    // In the list's order: SK-8 of an hour before first.
    EXPECT_EQ(parts.at(0).trimmed(), QStringLiteral("制表：王会计、") + clerk) << signatures.toStdString();
    // Only SK-1 is audited, so one name stands here, with no empty entry or separator for SK-8.
    EXPECT_EQ(parts.at(1).trimmed(), clerk) << signatures.toStdString();
}

// An unknown customer number is not reported while typing; the missing customer is refused at
// post, after which the same row can still be completed.
TEST_F(VouchersTest, ANameFindsTheCustomerAndAnUnknownOneIsRefusedAtPost)
{
    auto f = openForm<finance::TfrmReceive>();
    ASSERT_TRUE(f->runTool(QStringLiteral("bbAdd")));
    db::Dataset& ds = f->AdoItem;
    // A new row has no customer to keep: an unknown name leaves it without one.
    ds.setValue(QStringLiteral("CustomerNO"), 99);
    EXPECT_EQ(ds.value(QStringLiteral("CustomerNO")).toInt(), 0);
    EXPECT_EQ(ds.value(QStringLiteral("Customer")).toString(), QString());
    prompter.expectMessage(QStringLiteral("[客户名称]不能为空，请先输入！"));
    // The refusal both shows the message and throws, so the prompt has to be lined up first.
    EXPECT_THROW(ds.post(), db::Abort);
    // The row stays in insert state with its values, which is what lets the next line correct it.
    EXPECT_EQ(ds.state(), db::DatasetState::Insert);
    // A short code typed in place of the name finds customer 1, and the field then takes the full
    // name.
    ds.setValue(QStringLiteral("Customer"), QStringLiteral("HNXY"));
    EXPECT_EQ(ds.value(QStringLiteral("CustomerNO")).toInt(), 1);
    EXPECT_EQ(ds.value(QStringLiteral("Customer")).toString(), QStringLiteral("华南鞋业"));
}

// A row's party typed by number or name on each voucher: what names none,
// or a finder closed, leaves the party the row had - as read or taken since -
// an emptied name empties it, a party found is taken; 保存 stores it.
TEST_F(VouchersTest, PartyTextThatNamesNoneLeavesTheRowsParty)
{
    // What differs between the three vouchers: form, table, party columns, the finder that opens
    // when a text fits several parties, and two parties to type.
    struct Window {
        std::unique_ptr<TfrmMoneyVoucher> (*make)(core::TDM&);
        const char* table;
        const char* no;
        const char* name;
        const char* finder;
        const char* several;   // text finding both parties
        QStringList first, second;
    };
    // Each entry is the number as text at index 0 and the name at index 1, the order in which the
    // expectations below use them.
    const QStringList customers[] = { { "1", QStringLiteral("华南鞋业") }, { "2", QStringLiteral("北方贸易") } };
    const QStringList providers[] = { { "7", QStringLiteral("恒通皮革") }, { "8", QStringLiteral("东方化工") } };
    // The text for several parties must fit both entries of its list: Y is in HNXY as well as in
    // BFMY, so it cannot settle on one customer and the finder opens.
    const Window windows[] = {
        { &make<finance::TfrmReceive>, "Receive", "CustomerNO", "Customer", "FindCustomers", "Y", customers[0], customers[1] },
        { &make<finance::TfrmPayment>, "Payment", "ProviderNO", "ProviderName", "FindProviders", "G", providers[0], providers[1] },
        { &make<finance::TfrmReceive_Else>, "Receive_Else", "CustomerNO", "Customer", "FindCustomers", "Y", customers[0],
          customers[1] },
    };
    // How a row without a party reads: number 0 and an empty name.
    const QStringList none{ "0", QString() };
    for (const Window& w : windows) {
        SCOPED_TRACE(w.table);
        const QString table = QLatin1String(w.table);
        insertVoucher(table, QLatin1String(w.no), QLatin1String(w.name), w.first[0].toInt(), QStringLiteral("2024-03-05 09:00:00"), 10);
        // Replaces the x that insertVoucher stored, since the first steps expect the row to keep
        // its real party name.
        conn().exec(QStringLiteral("UPDATE %1 SET %2 = :n").arg(table, QLatin1String(w.name)), { { QStringLiteral("n"), w.first[1] } });
        auto f = w.make(dm());
        f->open();
        ASSERT_EQ(f->AdoItem.recordCount(), 1);
        ASSERT_TRUE(f->runTool(QStringLiteral("bbEdit")));
        // The steps run in order on one row, each starting from what the last one left. After the
        // name is emptied, zz leaves it empty and does not bring back the party read from the
        // table; after the second party is taken, 99 and zz leave that one.
        expectPartyTyping(f->AdoItem, { QLatin1String(w.no), QLatin1String(w.name) },
                          { { w.name, "zz", w.first },
                            { w.name, w.several, w.first, w.finder },
                            { w.no, 99, w.first },
                            { w.name, "", none },
                            { w.name, "zz", none },
                            { w.no, w.second[0].toInt(), w.second },
                            { w.no, 99, w.second },
                            { w.name, "zz", w.second } });
        // The row was stored without an amount paid, and a payment is refused at post without one,
        // so it is typed wherever the voucher has the field.
        if (f->AdoItem.hasField(QStringLiteral("FactMoney")))
            f->AdoItem.setValue(QStringLiteral("FactMoney"), 10);
        f->AdoItem.post();
        ASSERT_TRUE(f->runTool(QStringLiteral("bbSave")));
        // Number and name are matched together, so a row that saved the new number with the old
        // name would count 0.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = :n AND %3 = :c").arg(table, QLatin1String(w.no), QLatin1String(w.name)),
                        { { QStringLiteral("n"), w.second[0].toInt() }, { QStringLiteral("c"), w.second[1] } }),
                  1);
    }
}

// Posts the same new row three times: without a supplier, without an amount paid, and complete.
// Each refusal leaves it open for the next correction.
TEST_F(VouchersTest, APaymentNeedsASupplierAndAnAmountPaid)
{
    auto f = openForm<finance::TfrmPayment>();
    ASSERT_TRUE(f->runTool(QStringLiteral("bbAdd")));
    db::Dataset& ds = f->AdoItem;
    // The supplier and the amount are both missing here, yet the supplier's message alone comes,
    // so that check runs first.
    prompter.expectMessage(QStringLiteral("[供应商]不能为空，请先输入！"));
    EXPECT_THROW(ds.post(), db::Abort);
    ds.setValue(QStringLiteral("ProviderNO"), 7);
    EXPECT_EQ(ds.value(QStringLiteral("ProviderName")).toString(), QStringLiteral("恒通皮革"));
    // A rebate by itself does not satisfy the amount check, which looks at FactMoney.
    ds.setValue(QStringLiteral("Rebate"), 3);
    prompter.expectMessage(QStringLiteral("[实付金额]不能为零，请先输入！"));
    EXPECT_THROW(ds.post(), db::Abort);
    ds.setValue(QStringLiteral("FactMoney"), 40);
    ds.setValue(QStringLiteral("Tax"), 2);
    // 40 paid and 3 rebate make 43; the tax of 2 is left out of the sum.
    EXPECT_DOUBLE_EQ(ds.value(QStringLiteral("Money")).toDouble(), 43);
    // A supplier name as long as the supplier table allows is saved whole.
    const QString longName = QString(50, QChar(0x76AE));
    conn().exec(QStringLiteral("INSERT INTO Providers (ProviderNO, ProviderName, State) VALUES (9, :n, 0)"),
                { { QStringLiteral("n"), longName } });
    // This supplier was stored after the window opened, so the number has to be looked up at the
    // time it is typed.
    ds.setValue(QStringLiteral("ProviderNO"), 9);
    ds.post();
    ASSERT_TRUE(f->runTool(QStringLiteral("bbSave")));
    // Comparing the whole column also shows that one payment was stored and the two refused posts
    // left nothing behind.
    EXPECT_EQ(column(QStringLiteral("SELECT ProviderName FROM Payment")), QStringList{ longName });
    EXPECT_EQ(prompter.pending(), 0);
}

// Summary takes either a position in its pick list or free text, and a number outside the list
// counts as text.
TEST_F(VouchersTest, AKindTypedByNumberTakesThatEntryOfTheList)
{
    auto f = openForm<finance::TfrmReceive_Else>();
    ASSERT_TRUE(f->runTool(QStringLiteral("bbAdd")));
    db::Dataset& ds = f->AdoItem;
    // The list has three entries counted from 1: 2 becomes the second, while 0 and 4 lie outside
    // and stay as typed, as does a kind the list does not hold.
    const std::pair<const char*, const char*> cases[] = { { "2", "模具费" }, { "0", "0" }, { "4", "4" }, { "包装费", "包装费" } };
    for (const auto& [typed, stored] : cases) {
        ds.setValue(QStringLiteral("Summary"), QString::fromUtf8(typed));
        EXPECT_EQ(ds.value(QStringLiteral("Summary")).toString(), QString::fromUtf8(stored)) << typed;
    }
    EXPECT_EQ(ds.field(QStringLiteral("Summary")).pickList,
              (QStringList{ QStringLiteral("运费"), QStringLiteral("模具费"), QStringLiteral("样品费") }));
    // Unlike on a receipt, the amount here is typed and not worked out, so it must stay open.
    EXPECT_FALSE(ds.field(QStringLiteral("Money")).readOnly);
}

// Four receipts stand on the edges of the opening span, then each filter is tried by itself, and
// last the span is widened to bring the outer two in.
TEST_F(VouchersTest, FiltersNarrowTheListOverWholeDays)
{
    // The first instant of the span's first day, which must be included.
    insertVoucher(QStringLiteral("Receive"), QStringLiteral("CustomerNO"), QStringLiteral("Customer"), 1,
                  QStringLiteral("2024-03-01 00:00:00"), 1, QStringLiteral("A-1"), QStringLiteral("Summary"), QStringLiteral("定金"));
    // The last second of the span's last day, which a comparison with that day's midnight would
    // lose. The bill number and memo hold _ and %, wildcards in SQL LIKE, for the filter cases
    // below.
    insertVoucher(QStringLiteral("Receive"), QStringLiteral("CustomerNO"), QStringLiteral("Customer"), 2,
                  QStringLiteral("2024-03-05 23:59:59"), 2, QStringLiteral("B_2"), QStringLiteral("Summary"), QStringLiteral("50%尾款"), 1);
    // Midnight of the following day is already outside the span.
    insertVoucher(QStringLiteral("Receive"), QStringLiteral("CustomerNO"), QStringLiteral("Customer"), 12,
                  QStringLiteral("2024-03-06 00:00:00"), 3);
    // One second before the span begins, so it is outside too.
    insertVoucher(QStringLiteral("Receive"), QStringLiteral("CustomerNO"), QStringLiteral("Customer"), 15,
                  QStringLiteral("2024-02-29 23:59:59"), 4);
    auto f = openForm<finance::TfrmReceive>();
    // With no filter typed, the list runs from 2024-03-01 through the whole of 2024-03-05.
    EXPECT_EQ(listedMoney(*f), (QList<double>{ 1, 2 }));

    struct Case {
        const char* box;
        const char* text;
        QList<double> money;
    };
    // The texts _ and % must match as plain characters: taken as wildcards they would list the
    // first receipt as well. Empty entries between commas are dropped, and bfmy finds its customer
    // in lower case.
    const Case cases[] = {
        { TfrmMoneyVoucher::PartyNOFilter, ",1,,2,", { 1, 2 } },
        { TfrmMoneyVoucher::PartyNOFilter, "2", { 2 } },
        { TfrmMoneyVoucher::PartyFilter, "bfmy", { 2 } },
        { TfrmMoneyVoucher::PartyFilter, "华南", { 1 } },
        { TfrmMoneyVoucher::BillNOFilter, "_", { 2 } },
        { TfrmMoneyVoucher::MemoFilter, "%", { 2 } },
        { TfrmMoneyVoucher::StateBox, "未审核", { 1 } },
        { TfrmMoneyVoucher::StateBox, "已审核", { 2 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh form for each case, so that one filter does not narrow the next.
        auto g = openForm<finance::TfrmReceive>();
        setFilter(*g, c.box, QString::fromUtf8(c.text));
        ASSERT_TRUE(g->runTool(QStringLiteral("bbFind")));
        EXPECT_EQ(listedMoney(*g), c.money);
    }

    // The customer numbers are tidied in the box; anything else is refused.
    setFilter(*f, TfrmMoneyVoucher::DateFrom, QStringLiteral("2024-02-01"));
    // Together with the earlier start this takes in the receipts of 29 February and 6 March.
    setFilter(*f, TfrmMoneyVoucher::DateTo, QStringLiteral("2024-03-31"));
    setFilter(*f, TfrmMoneyVoucher::PartyNOFilter, QStringLiteral(",12,,15,"));
    ASSERT_TRUE(f->runTool(QStringLiteral("bbFind")));
    EXPECT_EQ(f->filterText(QLatin1String(TfrmMoneyVoucher::PartyNOFilter)), QStringLiteral("12,15"));
    // In date order the receipt of 4 from 29 February comes before the receipt of 3 from 6 March.
    EXPECT_EQ(listedMoney(*f), (QList<double>{ 4, 3 }));
    setFilter(*f, TfrmMoneyVoucher::PartyNOFilter, QStringLiteral("12) OR (1=1"));
    prompter.expectMessage(QStringLiteral("请在“客户编号”中输入数字。"));
    // The action returns true even when the input is refused; the message and the unchanged list
    // below are what show that no new search was made.
    ASSERT_TRUE(f->runTool(QStringLiteral("bbFind")));
    EXPECT_EQ(listedMoney(*f), (QList<double>{ 4, 3 }));
    EXPECT_EQ(prompter.pending(), 0);
}

// A receipt this window read open is audited by another workstation: a
// change of it and its delete are refused, and the stored voucher stays as
// it was audited. The refused edit leaves the window, which reads the list
// again and shows the receipt audited.
TEST_F(VouchersTest, AReceiptAuditedByAnotherWorkstationIsNeitherChangedNorDeleted)
{
    // The one receipt that both steps use; it is returned to open at the start of each round.
    insertVoucher(QStringLiteral("Receive"), QStringLiteral("CustomerNO"), QStringLiteral("Customer"), 2,
                  QStringLiteral("2024-03-05 09:00:00"), 100, QStringLiteral("SK-1"));
    // Each step changes only what this window holds. The refusal comes with the bbSave that
    // follows, not with the edit or the delete.
    const std::pair<const char*, std::function<void(finance::TfrmReceive&)>> steps[] = {
        { "修改",
          [](finance::TfrmReceive& a) {
              ASSERT_TRUE(a.runTool(QStringLiteral("bbEdit")));
              a.AdoItem.setValue(QStringLiteral("FactMoney"), 90);
              a.AdoItem.post();
          } },
        { "删除", [](finance::TfrmReceive& a) { ASSERT_TRUE(a.runTool(QStringLiteral("bbDel"))); } },
    };
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        // The round before left the receipt audited, so its audit is undone before the window
        // reads it.
        conn().exec(QStringLiteral("UPDATE Receive SET State = 0, Checker = NULL, Check_Date = NULL WHERE BillNO = 'SK-1'"));
        // Opened before the other workstation audits, so that this window goes on holding the
        // receipt as open.
        auto a = openForm<finance::TfrmReceive>();
        ASSERT_TRUE(a->AdoItem.locate(QStringLiteral("BillNO"), QStringLiteral("SK-1")));
        {
            // The second workstation has its own data module and prompter, so its audit question
            // does not mix with this window's prompts. The block ends its session before the first
            // window saves.
            testsupport::Workstation w(db, 1);
            finance::TfrmReceive b(w.dm);
            b.open();
            ASSERT_TRUE(b.AdoItem.locate(QStringLiteral("BillNO"), QStringLiteral("SK-1")));
            ASSERT_TRUE(b.runTool(QStringLiteral("bbCheckup")));
            ASSERT_EQ(w.prompter.texts, QStringList{ QStringLiteral("数据审核后不能再修改，真的要审核吗？") });
        }
        // Taken after the audit and before this window acts; the whole row is compared with it
        // later, so a change in any column would show.
        const QVariantMap audited = storedRow(QStringLiteral("Receive"), QStringLiteral("BillNO"), QStringLiteral("SK-1"));
        ASSERT_EQ(audited.value(QStringLiteral("State")).toInt(), 1);

        ASSERT_TRUE(a->AdoItem.locate(QStringLiteral("BillNO"), QStringLiteral("SK-1")));
        step(*a);
        // Lined up only after the step, as the message belongs to the save.
        prompter.expectMessage(QStringLiteral("编号为 SK-1 的记录已被其他工作站审核，不能再修改或删除！"));
        // Returns true although the change is refused, so the checks below look at the window and
        // the stored row instead.
        ASSERT_TRUE(a->runTool(QStringLiteral("bbSave")));
        EXPECT_EQ(prompter.pending(), 0);
        // The refused change must not linger, or the next save would send it again.
        EXPECT_FALSE(a->AdoItem.hasPendingUpdates());
        EXPECT_FALSE(a->editingToolbar());
        EXPECT_EQ(storedRow(QStringLiteral("Receive"), QStringLiteral("BillNO"), QStringLiteral("SK-1")), audited);
        // In the delete round this also shows that the receipt is back in the list after the
        // refusal.
        ASSERT_TRUE(a->AdoItem.locate(QStringLiteral("BillNO"), QStringLiteral("SK-1")));
        EXPECT_TRUE(a->AdoItem.asBool(QStringLiteral("State")));
        // The list has been read again, so the button follows the audited state and not the one
        // first loaded.
        EXPECT_FALSE(a->toolState(QStringLiteral("bbEdit")).enabled);
    }
}

// Kind and memo are separate columns on this voucher, Summary and Memo, each with its own filter
// box.
TEST_F(VouchersTest, OtherReceivablesFilterByKindAndMemo)
{
    // Written out here because insertVoucher fills just one memo column and cannot set a kind and
    // a memo together.
    conn().exec(QStringLiteral("INSERT INTO Receive_Else (Create_Date, CustomerNO, Customer, Summary, Money, Memo) VALUES "
                               "('2024-03-02 10:00:00', 1, '华南鞋业', '运费', 10, 'T-1'), "
                               "('2024-03-02 10:00:00', 2, '北方贸易', '模具费', 20, 'T-2')"));
    auto f = openForm<finance::TfrmReceive_Else>();
    EXPECT_EQ(listedMoney(*f), (QList<double>{ 10, 20 }));
    // Part of a kind is enough: 模具 finds 模具费.
    setFilter(*f, TfrmMoneyVoucher::KindFilter, QStringLiteral("模具"));
    ASSERT_TRUE(f->runTool(QStringLiteral("bbFind")));
    EXPECT_EQ(listedMoney(*f), (QList<double>{ 20 }));
    // The kind is emptied first; kept together with the memo t-1 it would match neither row.
    setFilter(*f, TfrmMoneyVoucher::KindFilter, QString());
    // Typed in lower case, it still finds T-1.
    setFilter(*f, TfrmMoneyVoucher::MemoFilter, QStringLiteral("t-1"));
    ASSERT_TRUE(f->runTool(QStringLiteral("bbFind")));
    EXPECT_EQ(listedMoney(*f), (QList<double>{ 10 }));
}

} // namespace
