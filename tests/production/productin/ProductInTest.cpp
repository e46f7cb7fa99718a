// The finished-product receipts driven as a user would: picking production
// and purchase-plan lines, the save's checks and allocation rows, numbering,
// copy and delete; and what the trackers, the stock query and the ledger
// then show.

#include "fixtures/ProductionDb.h"
#include "framework/ui/ListViews.h"
#include "production/Make.h"
#include "production/MakeQueries.h"
#include "production/ProductIn.h"
#include "production/ProductInPick.h"
#include "production/ProductInQueries.h"
#include "production/ProductStock.h"

#include <QCheckBox>
#include <QComboBox>

#include <memory>

using testsupport::MakeLineRow;

namespace {

using Sizes = QMap<QString, double>;
using production::TfrmGetReceiptSource;
using production::TfrmProductInBill;

// Fixture for the receipt tests, and base of the stock tests. One receipt window at a time lives
// in form, and the helpers act on that window or write rows straight into the tables. They are
// public because the lambdas in the save-check table reach them through a plain ProductInTest
// reference, which protected access would not allow.
class ProductInTest : public testsupport::ProductionTest {
protected:
    // Runs before each test. The base set-up comes first because everything after it needs the
    // connection. The pickers are registered here so that bbGet can open them in any test.
    void SetUp() override
    {
        ProductionTest::SetUp();
        production::RegisterReceiptPickers();
        db::Connection& c = conn();
        // 353 is the module whose rights the ledger test later cuts down, so it has to be granted
        // here for that test to have something to take away.
        grantModules(300, { 810, 911, 820, 914, 915, 821, 916, 351, 353 });
        // Depot 10 begins with the same digit as depot 1, so a depot filter that matched by prefix
        // would show up in the stock figures. Depot 9 holds materials and must not turn up among
        // the finished-product depots.
        c.exec(QStringLiteral("INSERT INTO Depot (DepotNO, Depot, DepotType) VALUES ('1', '成品一仓', '成品仓库'),"
                              " ('10', '成品十仓', '成品仓库'), ('9', '材料仓', '材料仓库')"));
        // Two suppliers are needed so that purchase plans can disagree about theirs. sourceLine
        // looks the name up here by number.
        c.exec(QStringLiteral("INSERT INTO Providers (ProviderNO, ProviderName, Recoll) VALUES (1, '甲鞋厂', 'JXC'), (2, '乙鞋厂', 'YXC')"));
        c.exec(QStringLiteral("INSERT INTO ProductType (TypeNO, TypeName) VALUES ('01', '男鞋')"));
        // The stock tests count on both values: a cost of 20 is what deliveries are valued at, and
        // the search code of A100 becomes NXA100, which the filter text nxa1 has to find.
        c.exec(QStringLiteral("UPDATE Product SET TypeID = (SELECT MAX(TypeID) FROM ProductType), CostPrice = 20,"
                              " Recoll = 'NX' || ProductNO"));
        // A new bought-in receipt is expected to start with the first of these two payment types,
        // 现金.
        c.exec(QStringLiteral("INSERT INTO T_System (SystemType, SystemNO, SystemName) VALUES ('付款方式', '01', '现金'), ('付款方式', '02', '月结')"));
        orders();
    }

public:
    // Gives the lambdas of the save-check cases, which hold only a reference to the fixture, a way
    // to the data module and its settings.
    core::TDM& tdm() { return dm(); }
    int productId(const char* no)
    {
        return conn().scalar(QStringLiteral("SELECT ID FROM Product WHERE ProductNO = :p"), { { QStringLiteral("p"), QLatin1String(no) } }).toInt();
    }

    // An audited production order (or purchase plan, type "C") of one line tied to an order line.
    int sourceLine(const QString& listNO, const QString& billType, int orderLine, double qty, const Sizes& sizes = {},
                   int provider = 0)
    {
        // The bill number is the list number plus -B, so M1 becomes M1-B. The message of the
        // size-disagreement test quotes that number, so changing the suffix changes the expected
        // text. The bill has one line, whose id is the first returned.
        const int id = insertMake(listNO, listNO + QStringLiteral("-B"), billType, { { orderLine, qty, sizes } }).first();
        // State 1 makes the bill audited. With provider 0, as for production orders, the subquery
        // finds no supplier and the name is left null.
        conn().exec(QStringLiteral("UPDATE Make_Master SET State = 1, ProviderNO = :p, ProviderName = (SELECT ProviderName FROM"
                                   " Providers WHERE ProviderNO = :p) WHERE ListNO = :l"),
                    { { QStringLiteral("p"), provider }, { QStringLiteral("l"), listNO } });
        // The line is tied to product A100 whichever order line it came from, so that receipts of
        // it add to the stock of A100.
        conn().exec(QStringLiteral("UPDATE Make_Item SET P_ID = :i WHERE ID = :id"),
                    { { QStringLiteral("i"), productId("A100") }, { QStringLiteral("id"), id } });
        return id;
    }

    // The audited production order of the chain: one total line over L1 and L2.
    int summaryLine()
    {
        // The total line is written by hand, in three parts that must agree: the line itself, the
        // condition naming its order lines, and the Make_Detail rows that spread it over them.
        db::Connection& c = conn();
        c.exec(QStringLiteral("INSERT INTO Make_Master (ListNO, BillNO, BillType, State, IsUseSize, SizeTypeNO, Create_Date)"
                              " VALUES ('MS', 'S240305-01', 'A', 1, 1, '01', '2024-03-05 09:00:00')"));
        // The figures are the sums of the two detail rows below: 40 + 5 = 45 pairs, with size 38
        // at 10 + 5 = 15, size 39 at 20 and size 40 at 10. Change one and the others must follow.
        c.exec(QStringLiteral("INSERT INTO Make_Item (ListNO, DetailNO1, P_ID, ProductNO, Type, Unit, Qty, Size38, Size39, Size40,"
                              " WhereSQL) VALUES ('MS', 1, :i, 'A100', '男鞋', '双', 45, 15, 20, 10, :w)"),
               { { QStringLiteral("i"), productId("A100") },
                 { QStringLiteral("w"), QStringLiteral(" WHERE a.ProductID IN (%1,%2)").arg(L1).arg(L2) } });
        // These rows record how the total is spread: L1 has 40 pairs and L2 has 5, all of size 38.
        // A receipt still has to find the two order lines when the stored condition is of no use,
        // as a later test shows.
        insertUse(QStringLiteral("Make_Detail"), L1, 40, { { "Size38", 10 }, { "Size39", 20 }, { "Size40", 10 } }, QStringLiteral("MS"));
        insertUse(QStringLiteral("Make_Detail"), L2, 5, { { "Size38", 5 } }, QStringLiteral("MS"));
        return c.scalar(QStringLiteral("SELECT ID FROM Make_Item WHERE ListNO = 'MS'")).toInt();
    }

    template <class Form>
    Form& openBill()
    {
        // The reference is taken before the pointer moves into form, where it stays good until the
        // next openBill. That call destroys the earlier window, and receive calls it too, so a
        // reference obtained before a receive must not be used afterwards.
        auto f = std::make_unique<Form>(dm());
        Form& ref = *f;
        form = std::move(f);
        form->open();
        return ref;
    }

    // What the picker offers: MakeWGID -> {SQty, Size38, Size39, Size40}.
    QMap<int, QList<double>> offered(bool bought, const QString& excluded = {})
    {
        // TfrmGetData1 offers purchase-plan lines and TfrmGetData11 production lines. The picker
        // is driven directly here, with no receipt behind it, so lines already on an unsaved
        // receipt are left out only when the caller passes their keys.
        std::unique_ptr<TfrmGetReceiptSource> p = bought ? std::unique_ptr<TfrmGetReceiptSource>(new production::TfrmGetData1(dm()))
                                                         : std::unique_ptr<TfrmGetReceiptSource>(new production::TfrmGetData11(dm()));
        p->ExcludedKeys = excluded;
        // With the date box off, lines are found whatever the date of their bill.
        p->setFilterText(QLatin1String(TfrmGetReceiptSource::DateBox), QStringLiteral("0"));
        p->find();
        QMap<int, QList<double>> out;
        for (p->AdoGetData.first(); !p->AdoGetData.eof(); p->AdoGetData.next()) {
            // Values are appended, not summed. A source line offered twice would give eight
            // figures instead of four and fail a comparison of the whole list.
            QList<double>& v = out[p->AdoGetData.asInt(QStringLiteral("MakeWGID"))];
            for (const char* f : { "SQty", "Size38", "Size39", "Size40" })
                v << p->AdoGetData.asFloat(QLatin1String(f));
        }
        return out;
    }

    // The next pick ticks the rows of these source lines.
    void tick(const QList<int>& ids)
    {
        // This only queues the answer, so tick must come before the bbGet that opens the dialog.
        // The ids are captured by value because the handler runs after tick has returned.
        // Returning true accepts the dialog.
        prompter.expectDialog(QStringLiteral("GetBase1"), [ids](core::DialogForm& dlg) {
            auto& p = dynamic_cast<TfrmGetReceiptSource&>(dlg);
            p.setFilterText(QLatin1String(TfrmGetReceiptSource::DateBox), QStringLiteral("0"));
            p.find();
            // An id the picker does not offer is passed over without an error, which is why
            // callers check the number of lines on the receipt afterwards.
            for (p.AdoGetData.first(); !p.AdoGetData.eof(); p.AdoGetData.next())
                if (ids.contains(p.AdoGetData.asInt(QStringLiteral("MakeWGID"))))
                    p.DBGridEh1DblClick();
            return true;
        });
    }

    // ProductWGIn_Detail: ProductID -> {Qty, Size38, Size39, Size40}, of one receipt or all.
    QMap<int, QList<double>> detail(const QString& listNO = {})
    {
        QMap<int, QList<double>> out;
        db::Dataset ds(&conn());
        // Without a list number the rows of every receipt are read, and the parameter is set only
        // when the statement names it.
        ds.setSql(QStringLiteral("SELECT * FROM ProductWGIn_Detail") + (listNO.isEmpty() ? QString() : QStringLiteral(" WHERE ListNO = :l")));
        if (!listNO.isEmpty())
            ds.setParam(QStringLiteral("l"), listNO);
        ds.open();
        for (ds.first(); !ds.eof(); ds.next()) {
            // An order line can have several allocation rows, so they are summed. The entry starts
            // as an empty list and must be filled with four zeros before it is indexed.
            QList<double>& v = out[ds.asInt(QStringLiteral("ProductID"))];
            if (v.isEmpty())
                v = { 0, 0, 0, 0 };
            int i = 0;
            for (const char* f : { "Qty", "Size38", "Size39", "Size40" })
                v[i++] += ds.asFloat(QLatin1String(f));
        }
        return out;
    }

    void setLine(double qty, const Sizes& sizes = {})
    {
        // Works on the current row of the receipt, so a test with several lines has to locate the
        // right one first. Sizes missing from the map are written as 0, which wipes any the pick
        // brought in.
        form->AdoItem.edit();
        for (const char* s : { "Size38", "Size39", "Size40" })
            form->AdoItem.setValue(QLatin1String(s), sizes.value(QLatin1String(s)));
        form->AdoItem.setValue(QStringLiteral("Qty"), qty);
        form->AdoItem.post();
    }

    bool save()
    {
        // Both conditions are needed: the tool reports that it ran even when its work was refused,
        // as bbGet does for mismatched suppliers, while a refused save leaves the receipt in edit
        // mode.
        const bool ran = form->runTool(QStringLiteral("bbSave"));
        return ran && !form->editing();
    }

    // A receipt of the source lines, saved; returns its ListNO.
    QString receive(const QList<int>& ids, double qty = 0, bool bought = false)
    {
        // The casts give both branches of the conditional the same type, the common base through
        // which the rest of the method works. Whatever window was open before is replaced.
        TfrmProductInBill& f = bought ? static_cast<TfrmProductInBill&>(openBill<production::TfrmProductInWG>())
                                      : static_cast<TfrmProductInBill&>(openBill<production::TfrmProductIn>());
        EXPECT_TRUE(f.runTool(QStringLiteral("bbAddList")));
        tick(ids);
        EXPECT_TRUE(f.runTool(QStringLiteral("bbGet")));
        // A quantity of 0 means that the picked one is kept. Otherwise only the current line is
        // changed, so a quantity is meant for a receipt of a single line.
        if (qty != 0)
            setLine(qty);
        EXPECT_TRUE(save());
        return f.AdoMaster.asString(QStringLiteral("ListNO"));
    }

    void audit(const QString& listNO)
    {
        conn().exec(QStringLiteral("UPDATE ProductWGIn_Master SET State = 1 WHERE ListNO = :l"), { { QStringLiteral("l"), listNO } });
    }

    // A delivery note line of A100 written straight into the tables.
    void delivery(const QString& listNO, double qty, int state, const QString& depot, const Sizes& sizes = {})
    {
        // The list number serves as bill number too. State 1 is an audited delivery, and an empty
        // depot one that names none.
        conn().exec(QStringLiteral("INSERT INTO Sale_Master (ListNO, BillNO, State, CustomerNO, Customer, DepotNO, Create_Date)"
                                   " VALUES (:l, :l, :s, 1, '华南鞋业', :d, '2024-03-05 11:00:00')"),
                    { { QStringLiteral("l"), listNO }, { QStringLiteral("s"), state }, { QStringLiteral("d"), depot } });
        QString cols, vals;
        db::Params p = { { QStringLiteral("l"), listNO }, { QStringLiteral("q"), qty }, { QStringLiteral("i"), productId("A100") } };
        // Each size adds a column and a parameter of the same name: Size38 gives ,Size38 and
        // ,:Size38. The keys become part of the statement text, so they must be real column names.
        for (auto it = sizes.begin(); it != sizes.end(); ++it) {
            cols += QLatin1Char(',') + it.key();
            vals += QStringLiteral(",:") + it.key();
            p.insert(it.key(), it.value());
        }
        // The selling price of 30 differs from the cost of 20 on purpose of the price check: stock
        // that valued deliveries at the selling price would miss the expected average.
        conn().exec(QStringLiteral("INSERT INTO Sale_Item (ListNO, P_ID, ProductNO, Qty, Price%1) VALUES (:l, :i, 'A100', :q, 30%2)")
                        .arg(cols, vals),
                    p);
    }

    // Owns the receipt window that setLine and save act on. It is held as the base type so that
    // they serve production and bought-in receipts alike, and it is null until openBill has run.
    std::unique_ptr<TfrmProductInBill> form;
};

// ---- the chain ---------------------------------------------------------------------------

TEST_F(ProductInTest, TotalLineReceivedBySizeBooksOrderLinesAndCountsEverywhere)
{
    // Follows one total line through the whole chain: what the picker offers, what the receipt
    // books to each order line, what is then left to receive, and what the two trackers report.
    const int line = summaryLine();
    EXPECT_EQ(offered(false).value(line), (QList<double>{ 45, 15, 20, 10 }));

    auto& f = openBill<production::TfrmProductIn>();
    ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
    f.AdoMaster.setValue(QStringLiteral("IsUseSize"), 1);
    tick({ line });
    ASSERT_TRUE(f.runTool(QStringLiteral("bbGet")));
    ASSERT_EQ(f.AdoItem.recordCount(), 1);
    EXPECT_DOUBLE_EQ(f.AdoItem.asFloat(QStringLiteral("Qty")), 45);
    EXPECT_EQ(f.AdoItem.asString(QStringLiteral("Make_BillNO")), QStringLiteral("S240305-01"));
    // 35 of the 45 pairs are received: 15 of size 38, 10 of the 20 of size 39, and all 10 of size
    // 40. The sizes add up to the quantity, which the save checks because IsUseSize is on.
    setLine(35, { { "Size38", 15 }, { "Size39", 10 }, { "Size40", 10 } });
    ASSERT_TRUE(save());
    const QString listNO = f.AdoMaster.asString(QStringLiteral("ListNO"));

    // The booking goes size by size. Of the 15 pairs of size 38, L1 takes its 10 and L2 the other
    // 5; the 10 of size 39 and the 10 of size 40 belong to L1. That makes 30 for L1 and 5 for L2.
    // The picker then still offers 45 - 35 = 10, all of size 39.
    const QMap<int, QList<double>> booked = detail(listNO);
    EXPECT_EQ(booked.value(L1), (QList<double>{ 30, 10, 10, 10 }));
    EXPECT_EQ(booked.value(L2), (QList<double>{ 5, 5, 0, 0 }));
    EXPECT_EQ(offered(false).value(line), (QList<double>{ 10, 0, 10, 0 }));

    production::TfrmProductInTrack tracker(dm());
    tracker.open();
    // The tracker opens empty and lists nothing until a search is run.
    EXPECT_EQ(tracker.AdoItem.recordCount(), 0);
    framework::setFilterValue(tracker.filters, QLatin1String(production::TfrmProductInTracker::DateFrom), QStringLiteral("2024-01-01"));
    tracker.bbFindClick();
    ASSERT_EQ(tracker.AdoItem.recordCount(), 1);
    // Ordered 45, received 35, outstanding 10. With pairs outstanding the line stays open, state
    // 0.
    EXPECT_DOUBLE_EQ(tracker.AdoItem.asFloat(QStringLiteral("Qty")), 45);
    EXPECT_DOUBLE_EQ(tracker.AdoItem.asFloat(QStringLiteral("AQty")), 35);
    EXPECT_DOUBLE_EQ(tracker.AdoItem.asFloat(QStringLiteral("SQty")), 10);
    EXPECT_EQ(tracker.AdoItem.asInt(QStringLiteral("State")), 0);

    // Received, not delivered: the order tracker counting receipts leaves both order lines open.
    dm().sys.isUsePIn = true;
    // Built after the setting above is switched on, so that it counts receipts from the start.
    production::TfrmMakeTrack orderTracker(dm());
    orderTracker.open();
    framework::setFilterValue(orderTracker.filters, QLatin1String(production::TfrmMakeTracker::OrderDateBox), QStringLiteral("0"));
    orderTracker.bbFindClick();
    orderTracker.AdoItem.fetchAll();
    // Counts the open lines among L1 and L2 only. The expected 2 also proves that both were
    // listed, since a line missing from the tracker would lower the count just as a closed one
    // would.
    int open = 0;
    for (orderTracker.AdoItem.first(); !orderTracker.AdoItem.eof(); orderTracker.AdoItem.next()) {
        const int id = orderTracker.AdoItem.asInt(QStringLiteral("ProductID"));
        if (id == L1 || id == L2)
            open += orderTracker.AdoItem.asInt(QStringLiteral("State")) == 0 ? 1 : 0;
    }
    EXPECT_EQ(open, 2);
}

// ---- picking and saving ---------------------------------------------------------------------

TEST_F(ProductInTest, PickerOffersWhatIsLeftOfEachSourceLine)
{
    struct Case {
        const char* name;
        double received;     // 0: nothing received yet
        bool offered;
        double remainder;
    };
    // The remainder is the ordered 30 less what was received, so 12 leaves 18. Only a remainder of
    // exactly 0 drops a line from the picker: one received beyond its quantity stays on offer at
    // 30 - 33 = -3.
    const Case cases[] = {
        { "nothing received", 0, true, 30 },
        { "part received", 12, true, 18 },
        { "fully received", 30, false, 0 },
        { "received beyond", 33, true, -3 },
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a production order of its own, M1 to M4, so what one case received does
        // not lower the remainder of the next, although all four hang on the same order line.
        const int line = sourceLine(QStringLiteral("M%1").arg(++n), QStringLiteral("A"), L3, 30);
        if (c.received != 0)
            receive({ line }, c.received);
        const auto rows = offered(false);
        EXPECT_EQ(rows.contains(line), c.offered);
        // The remainder is read only for an offered line. For a missing one value(line) is an
        // empty list, and its value(0) would yield 0 and prove nothing.
        if (c.offered) {
            EXPECT_DOUBLE_EQ(rows.value(line).value(0), c.remainder);
        }
    }
    // Lines of open bills and of purchase plans are not production to receive.
    const int plan = sourceLine(QStringLiteral("P1"), QStringLiteral("C"), L3, 30, {}, 1);
    EXPECT_FALSE(offered(false).contains(plan));
    EXPECT_TRUE(offered(true).contains(plan));
}

// A production line received by the pick takes its open 数量. One whose sizes
// hold more pairs than it (stored 30 with 10/20/10, as older versions left
// some lines) is taken in size order up to 30, and the pick names the size
// left out; a line whose sizes agree is taken whole, with no word.
TEST_F(ProductInTest, PickOfALineWhoseSizesDisagreeTakesItsQuantityAndSaysSo)
{
    // The second case stores 10 + 20 + 10 = 40 pairs on a line of 30. Sizes 38 and 39 fill the 30,
    // so size 40 is left out, and the message names its 10 pairs. The M2-B in that text comes from
    // the running number, so the order of the cases matters.
    const struct {
        const char* name;
        int orderLine;
        Sizes stored;
        QList<double> line;   // Qty, Size38, Size39, Size40
        const char* message;
    } cases[] = {
        { "sizes agree", L3, { { "Size38", 10 }, { "Size39", 10 }, { "Size40", 10 } }, { 30, 10, 10, 10 }, nullptr },
        { "sizes hold 40", L1, { { "Size38", 10 }, { "Size39", 20 }, { "Size40", 10 } }, { 30, 10, 20, 0 }, "M2-B A100：40码超出10双" },
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString listNO = QStringLiteral("M%1").arg(++n);
        const int line = sourceLine(listNO, QStringLiteral("A"), c.orderLine, 30, c.stored);
        // The picker shows 30 in both cases: it goes by the line's quantity, not by the sum of its
        // sizes.
        EXPECT_EQ(offered(false).value(line).value(0), 30);
        TfrmProductInBill& f = openBill<production::TfrmProductIn>();
        ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
        tick({ line });
        // The message has to be expected before bbGet runs, because it comes up during the pick.
        // The case with agreeing sizes expects none.
        if (c.message)
            prompter.expectMessage(QStringLiteral("下列明细的尺码已超出订单数量，超出的尺码未带入，其余尺码按数量从小码取齐，请核对各尺码数量：\n")
                                   + QString::fromUtf8(c.message));
        ASSERT_TRUE(f.runTool(QStringLiteral("bbGet")));
        ASSERT_EQ(f.AdoItem.recordCount(), 1);
        QList<double> taken;
        for (const char* col : { "Qty", "Size38", "Size39", "Size40" })
            taken << f.AdoItem.asFloat(QLatin1String(col));
        EXPECT_EQ(taken, c.line);
        // If the save is refused, the messages shown by then are printed with the failure and tell
        // which check stopped it.
        EXPECT_TRUE(save()) << prompter.messageTexts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(conn().scalar(QStringLiteral("SELECT SUM(Qty) FROM ProductWGIn_Item WHERE MakeWGID = :m"), { { QStringLiteral("m"), line } }).toDouble(), 30);
        // All 30 pairs count as received, so the line is gone from the picker even though its
        // stored sizes still hold 10 pairs more.
        EXPECT_FALSE(offered(false).contains(line));
        EXPECT_EQ(prompter.pending(), 0);
    }
}

// Where the site uses no sizes, a receipt line lowered and raised again takes
// the pairs its source line (a production line, or a purchase-plan line)
// still awaits, in size order, and only what goes beyond on the last size:
// of 40 = 10/20/10 on L1, 30 keeps 10/20/0, 35 takes 5 of 40 (10/20/5), 40
// the other 5, and 30 then 40 again the same. After each save the source
// line and the order line await sizes that add up to what they await, none
// below 0, and the receipt's allocation rows add up to its line.
TEST_F(ProductInTest, ARaisedPartWhereSizesAreNotUsedTakesWhatItsSourceLineAwaits)
{
    dm().sys.isNoUseSize = true;
    const Sizes sizes = { { "Size38", 10 }, { "Size39", 20 }, { "Size40", 10 } };
    const QStringList columns = { QStringLiteral("Qty"), QStringLiteral("Size38"), QStringLiteral("Size39"), QStringLiteral("Size40") };
    // Picks the four figures out of a stored row in the order of columns, since the map itself is
    // sorted by key. Names are compared without regard to case, so the spelling the database
    // returns does not matter.
    auto figures = [&columns](const QVariantMap& row) {
        QList<double> v;
        for (const QString& c : columns)
            for (auto it = row.cbegin(); it != row.cend(); ++it)
                if (it.key().compare(c, Qt::CaseInsensitive) == 0)
                    v << it.value().toDouble();
        return v;
    };
    // What is awaited is the source line less the stored line, size by size. At 35 that is 40 - 35
    // = 5 pairs, all of size 40, where 5 of 10 were taken. The last two steps repeat earlier
    // figures to show that lowering and raising again loses nothing.
    const struct {
        double qty;
        QList<double> line;     // Qty, Size38, Size39, Size40 as stored
        QList<double> awaits;   // of the source line and of L1 after the save
    } steps[] = {
        { 30, { 30, 10, 20, 0 }, { 10, 0, 0, 10 } }, { 35, { 35, 10, 20, 5 }, { 5, 0, 0, 5 } },
        { 40, { 40, 10, 20, 10 }, { 0, 0, 0, 0 } },  { 30, { 30, 10, 20, 0 }, { 10, 0, 0, 10 } },
        { 40, { 40, 10, 20, 10 }, { 0, 0, 0, 0 } },
    };
    for (const bool bought : { false, true }) {
        SCOPED_TRACE(bought ? "bought in" : "from production");
        // Both rounds book to L1. Without emptying the tables, the 40 pairs received from
        // production in the first round would leave L1 nothing to await in the second.
        for (const char* table : { "ProductWGIn_Master", "ProductWGIn_Item", "ProductWGIn_Detail" })
            conn().exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        // The purchase plan needs a supplier, because a bought-in receipt without one is refused
        // at saving.
        const int source = sourceLine(bought ? QStringLiteral("P1") : QStringLiteral("M1"), bought ? QStringLiteral("C") : QStringLiteral("A"),
                                      L1, 40, sizes, bought ? 1 : 0);
        TfrmProductInBill& f = bought ? static_cast<TfrmProductInBill&>(openBill<production::TfrmProductInWG>())
                                      : static_cast<TfrmProductInBill&>(openBill<production::TfrmProductIn>());
        ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
        tick({ source });
        ASSERT_TRUE(f.runTool(QStringLiteral("bbGet")));
        ASSERT_EQ(f.AdoItem.recordCount(), 1);
        bool first = true;
        for (const auto& step : steps) {
            SCOPED_TRACE(step.qty);
            // A new receipt is already in edit mode, but each save ends it, so every later step
            // has to enter it again.
            if (!first)
                ASSERT_TRUE(f.runTool(QStringLiteral("bbEdit")));
            first = false;
            f.AdoItem.first();
            f.AdoItem.edit();
            // Only the quantity is written, so that the receipt itself has to spread it over the
            // sizes. setLine would not do here, as it also writes the sizes.
            f.AdoItem.setValue(QStringLiteral("Qty"), step.qty);
            f.AdoItem.post();
            ASSERT_TRUE(save()) << prompter.messageTexts().join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(figures(storedRow(QStringLiteral("ProductWGIn_Item"), QStringLiteral("MakeWGID"), source)), step.line);
            // Starts from the figures of the source line and takes off the line just checked,
            // which leaves what that source line still awaits. There is one receipt line per
            // round, so nothing else has to be subtracted.
            QList<double> awaits = figures(storedRow(QStringLiteral("Make_Item"), QStringLiteral("ID"), source));
            for (int i = 0; i < awaits.size(); ++i)
                awaits[i] -= step.line.at(i);
            EXPECT_EQ(awaits, step.awaits);
            // L1 is ordered through this one source line with the same 10/20/10, so both must
            // await the same figures after every save.
            EXPECT_EQ(openOf(L1, QStringLiteral("ProductWGIn_Detail")), step.awaits);
            expectSizesAddUp(QStringLiteral("ProductWGIn_Item"));
            expectSizesAddUp(QStringLiteral("ProductWGIn_Detail"));
            expectSharesAddUp(QStringLiteral("ProductWGIn_Item"), QStringLiteral("ProductWGIn_Detail"));
        }
    }
    EXPECT_EQ(prompter.pending(), 0);
}

TEST_F(ProductInTest, LinesOnTheUnsavedReceiptAreNotOfferedAgain)
{
    // Two open source lines: a is put on the receipt, which is not saved, and b must then be the
    // only one the second pick offers.
    const int a = sourceLine(QStringLiteral("M1"), QStringLiteral("A"), L1, 40);
    const int b = sourceLine(QStringLiteral("M2"), QStringLiteral("A"), L3, 30);
    auto& f = openBill<production::TfrmProductIn>();
    ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
    tick({ a });
    ASSERT_TRUE(f.runTool(QStringLiteral("bbGet")));
    QStringList seen;
    // This handler only records what is offered and returns false, which closes the picker without
    // taking a line. Capturing seen by reference works because the dialog runs inside the bbGet
    // below, while seen is still alive.
    prompter.expectDialog(QStringLiteral("GetBase1"), [&seen](core::DialogForm& dlg) {
        auto& p = dynamic_cast<TfrmGetReceiptSource&>(dlg);
        p.setFilterText(QLatin1String(TfrmGetReceiptSource::DateBox), QStringLiteral("0"));
        p.find();
        for (p.AdoGetData.first(); !p.AdoGetData.eof(); p.AdoGetData.next())
            seen << p.AdoGetData.asString(QStringLiteral("MakeWGID"));
        return false;
    });
    ASSERT_TRUE(f.runTool(QStringLiteral("bbGet")));
    EXPECT_EQ(seen, QStringList{ QString::number(b) });
    // The cancelled pick left a as the only line of the receipt. 15 of its 40 pairs are received,
    // so 25 remain on offer.
    setLine(15);
    ASSERT_TRUE(save());
    EXPECT_DOUBLE_EQ(offered(false).value(a).value(0), 25);
    // A line picked one to one books its whole quantity to its own order line.
    EXPECT_EQ(detail().value(L1).value(0), 15);
}

TEST_F(ProductInTest, SaveChecksStopWithTheirMessage)
{
    // arrange spoils a receipt that would otherwise save, and message is the text the save is then
    // expected to stop with.
    struct Case {
        const char* name;
        std::function<void(ProductInTest&)> arrange;
        const char* message;   // empty: saved
    };
    // Zero is refused but a negative quantity is saved, so the check is for zero and not for a
    // minimum. The last case has to switch IsUseSize on first, because the sizes, 4 against a
    // total of 10, are compared with the quantity for receipts that use them.
    const Case cases[] = {
        { "zero quantity", [](ProductInTest& t) { t.setLine(0); }, "[数量]不能为零，请先输入！" },
        { "negative quantity", [](ProductInTest& t) { t.setLine(-4); }, "" },
        { "unknown product with isMustUseProduct",
          [](ProductInTest& t) {
              t.tdm().sys.isMustUseProduct = true;
              t.form->AdoItem.edit();
              // A model that names no product (one that names a product is
              // linked to it when the line is posted), on a line no longer
              // tied to a production line (a picked line keeps its model).
              t.form->AdoItem.setValue(QStringLiteral("MakeWGID"), QVariant());
              t.form->AdoItem.setValue(QStringLiteral("ProductNO"), QStringLiteral("X999"), true);
              t.form->AdoItem.setValue(QStringLiteral("P_ID"), 0);
              t.form->AdoItem.post();
          },
          "[型号]资料不存在，请核对后再输入！" },
        { "sizes that do not add up",
          [](ProductInTest& t) {
              t.form->AdoMaster.setValue(QStringLiteral("IsUseSize"), 1);
              t.setLine(10, { { "Size38", 4 } });
          },
          "[总数量]与各尺码的数量之和不相等，请修正！" },
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier case may have switched this on, so it is reset before each receipt is built.
        dm().sys.isMustUseProduct = false;
        const int line = sourceLine(QStringLiteral("M%1").arg(++n), QStringLiteral("A"), L3, 30);
        auto& f = openBill<production::TfrmProductIn>();
        ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
        tick({ line });
        ASSERT_TRUE(f.runTool(QStringLiteral("bbGet")));
        c.arrange(*this);
        // Receipts saved by earlier cases stay in the table, so the check compares with the count
        // just before the save and not with a fixed number.
        const int before = count(QStringLiteral("SELECT COUNT(*) FROM ProductWGIn_Item"));
        if (*c.message)
            prompter.expectMessage(QString::fromUtf8(c.message));
        const bool saved = save();
        EXPECT_EQ(saved, !*c.message);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ProductWGIn_Item")), before + (saved ? 1 : 0));
        // Drops the refused receipt, which is still in edit mode, before the next case replaces
        // the window.
        if (!saved)
            f.runTool(QStringLiteral("bbCancel"));
    }
}

TEST_F(ProductInTest, ResaveRebuildsDeleteClearsCopyNumbersItsOwnLines)
{
    // One total line and one line tied to a single order line, so that saving again, copying and
    // deleting are tried on both ways of booking.
    const int line = summaryLine();
    const int single = sourceLine(QStringLiteral("M2"), QStringLiteral("A"), L3, 30);
    auto& f = openBill<production::TfrmProductIn>();
    ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
    tick({ line, single });
    ASSERT_TRUE(f.runTool(QStringLiteral("bbGet")));
    // setLine changes the current row, so the total line has to be found first. The other line
    // keeps its picked 30.
    ASSERT_TRUE(f.AdoItem.locate(QStringLiteral("MakeWGID"), line));
    setLine(20);
    ASSERT_TRUE(save());
    const QString listNO = f.AdoMaster.asString(QStringLiteral("ListNO"));
    const QString billNO = f.AdoMaster.asString(QStringLiteral("BillNO"));
    // All 20 pairs go to L1, which has 40 open, so L2 gets none, while the single line books its
    // 30 to L3.
    const auto first = detail(listNO);
    EXPECT_EQ(first.value(L1).value(0), 20);
    EXPECT_EQ(first.value(L3).value(0), 30);

    // Saving without a change must replace the allocation rows. If they were added to the old
    // ones, the sums read back would double.
    ASSERT_TRUE(f.runTool(QStringLiteral("bbEdit")));
    ASSERT_TRUE(save());
    EXPECT_EQ(detail(listNO), first);

    // The copy keeps its lines' source and order links but numbers its own allocation rows.
    prompter.expectInput(billNO);
    // Copies the receipt whose bill number was queued as the answer to the prompt. Until the copy
    // is saved its DetailNO1 is null, so that it cannot share allocation rows with the original;
    // the source line in MakeWGID is kept.
    ASSERT_TRUE(f.runTool(QStringLiteral("Add_2")));
    ASSERT_EQ(f.AdoItem.recordCount(), 2);
    for (f.AdoItem.first(); !f.AdoItem.eof(); f.AdoItem.next()) {
        EXPECT_TRUE(f.AdoItem.value(QStringLiteral("DetailNO1")).isNull());
        EXPECT_NE(f.AdoItem.asInt(QStringLiteral("MakeWGID")), 0);
    }
    ASSERT_TRUE(save());
    const QString copy = f.AdoMaster.asString(QStringLiteral("ListNO"));
    EXPECT_NE(copy, listNO);
    // The original had already received all 30 of this line, and the copy books another 30, so
    // receiving beyond the source line does not stop a save.
    EXPECT_EQ(detail(copy).value(L3).value(0), 30);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ProductWGIn_Item WHERE ListNO = :l AND DetailNO1 IS NOT NULL"),
                    { { QStringLiteral("l"), copy } }),
              2);
    // The copy counts against its source lines: 20 + 20 of 45.
    EXPECT_DOUBLE_EQ(offered(false).value(line).value(0), 5);

    // The expected text is only part of the question asked; the answer Yes lets the deletion go
    // on. The window still shows the copy, so it is the copy that goes, lines and allocation rows
    // together.
    prompter.expectMessage(QStringLiteral("删除"), core::Yes);
    ASSERT_TRUE(f.runTool(QStringLiteral("bbAlldel")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ProductWGIn_Detail WHERE ListNO = :l"), { { QStringLiteral("l"), copy } }), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ProductWGIn_Item WHERE ListNO = :l"), { { QStringLiteral("l"), copy } }), 0);
}

TEST_F(ProductInTest, TotalLineKeepingItsPickingConditionIsBookedByItsSourceRows)
{
    // The production order kept a condition over its picker's aliases: the
    // receipt takes the order lines the production line was spread over.
    const int line = summaryLine();
    // The doubled quotes are one quote each inside the SQL literal. The stored condition speaks of
    // d and r, which exist only in the picker's own query, so it cannot be used to find the order
    // lines again.
    conn().exec(QStringLiteral("UPDATE Make_Item SET WhereSQL = ' WHERE d.Customer = ''华南鞋业'' AND r.Qty IS NULL' WHERE ID = :i"),
                { { QStringLiteral("i"), line } });
    // L1 has 40 pairs open and is served first, so all 12 are booked to it.
    receive({ line }, 12);
    EXPECT_EQ(detail().value(L1).value(0), 12);
}

// ---- bought in --------------------------------------------------------------------------------

TEST_F(ProductInTest, BoughtInReceiptTakesTheSupplierOfItsPlansAndSharesTheNumbers)
{
    // Plans x and y share supplier 1 and z has supplier 2, which gives one pair that may be
    // received together and one that may not.
    const int x = sourceLine(QStringLiteral("P1"), QStringLiteral("C"), L1, 40, {}, 1);
    const int y = sourceLine(QStringLiteral("P2"), QStringLiteral("C"), L3, 30, {}, 1);
    const int z = sourceLine(QStringLiteral("P3"), QStringLiteral("C"), L2, 10, {}, 2);
    // A production receipt is saved first and takes a number of the day, so the bought-in receipt
    // below is expected to get 002. Both kinds draw on one series.
    receive({ sourceLine(QStringLiteral("M1"), QStringLiteral("A"), L2, 10) });

    auto& f = openBill<production::TfrmProductInWG>();
    ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
    EXPECT_EQ(f.AdoMaster.asString(QStringLiteral("BillNO")), QStringLiteral("R240305-002"));
    EXPECT_EQ(f.AdoMaster.asString(QStringLiteral("BillType")), QStringLiteral("B"));
    EXPECT_EQ(f.AdoMaster.asString(QStringLiteral("PayType")), QStringLiteral("现金"));

    // No supplier: refused before any line is looked at.
    prompter.expectMessage(QStringLiteral("[供应商]不能为空，请先输入！"));
    EXPECT_FALSE(save());

    // A pick of mixed suppliers is refused as a whole: neither line is added. The tool still
    // reports that it ran, so the line count is what shows the refusal.
    tick({ x, z });
    prompter.expectMessage(QStringLiteral("所选采购计划的供应商不一致，请分开入库！"));
    ASSERT_TRUE(f.runTool(QStringLiteral("bbGet")));
    EXPECT_EQ(f.AdoItem.recordCount(), 0);

    // The first accepted pick also sets the receipt's supplier. Later picks are held to it, as z
    // shows next.
    tick({ x, y });
    ASSERT_TRUE(f.runTool(QStringLiteral("bbGet")));
    EXPECT_EQ(f.AdoItem.recordCount(), 2);
    EXPECT_EQ(f.AdoMaster.asInt(QStringLiteral("ProviderNO")), 1);
    EXPECT_EQ(f.AdoMaster.asString(QStringLiteral("ProviderName")), QStringLiteral("甲鞋厂"));

    // A later pick of another supplier's plan is refused as well.
    tick({ z });
    prompter.expectMessage(QStringLiteral("所选采购计划的供应商不一致"));
    ASSERT_TRUE(f.runTool(QStringLiteral("bbGet")));
    EXPECT_EQ(f.AdoItem.recordCount(), 2);

    // A number typed into a list column takes that entry of the list.
    f.AdoItem.edit();
    f.AdoItem.setValue(QStringLiteral("Unit"), QStringLiteral("2"));
    f.AdoItem.post();
    // 2 is the second entry of the unit list, 箱. The 0 tried next names no entry and stays as
    // typed.
    EXPECT_EQ(f.AdoItem.asString(QStringLiteral("Unit")), QStringLiteral("箱"));
    f.AdoItem.edit();
    f.AdoItem.setValue(QStringLiteral("Unit"), QStringLiteral("0"));
    f.AdoItem.post();
    EXPECT_EQ(f.AdoItem.asString(QStringLiteral("Unit")), QStringLiteral("0"));
    ASSERT_TRUE(save());
    EXPECT_EQ(detail().value(L1).value(0), 40);
    EXPECT_FALSE(offered(true).contains(x));
}

// The bought-in receipt does not show its depot while deliveries choose
// none: a new one takes the first finished-product depot unseen. Another
// workstation deletes that depot after the window opened: 新建 takes the
// depots as they are then, and the receipt saves into the one left.
TEST_F(ProductInTest, AHiddenDepotDeletedSinceTheWindowOpenedIsNotHeldAgainstANewReceipt)
{
    dm().sys.isUseDepotOfSale = false;
    const int x = sourceLine(QStringLiteral("P1"), QStringLiteral("C"), L1, 40, {}, 1);
    auto& f = openBill<production::TfrmProductInWG>();
    // A second connection stands for the other workstation. The delete falls between opening the
    // window and bbAddList, so a depot list remembered from the opening would still put the
    // deleted depot 1 on the receipt.
    std::unique_ptr<db::Connection> other = db.tdb.openAnother();
    other->exec(QStringLiteral("DELETE FROM Depot WHERE DepotNO = '1'"));
    ASSERT_TRUE(f.runTool(QStringLiteral("bbAddList")));
    tick({ x });
    ASSERT_TRUE(f.runTool(QStringLiteral("bbGet")));
    EXPECT_TRUE(save());
    EXPECT_EQ(prompter.pending(), 0);
    EXPECT_EQ(conn().scalar(QStringLiteral("SELECT DepotNO FROM ProductWGIn_Master WHERE ListNO = :l"),
                            { { QStringLiteral("l"), f.AdoMaster.asString(QStringLiteral("ListNO")) } }).toString(),
              QStringLiteral("10"));
}

// ---- stock and ledger ---------------------------------------------------------------------------

struct StockRow {
    // One product as the stock query lists it. depots holds the per-depot quantities in the order
    // of depotColumns and stays empty when no such columns were asked for. The zero defaults are
    // what a product missing from the result reads as.
    double qty = 0, price = 0, money = 0;
    QList<double> depots;
};

// Adds what the stock and ledger tests need: receipts written directly, with a chosen date, state
// and price, and a helper that runs the stock query.
class ProductStockTest : public ProductInTest {
public:
    // Receipt lines written straight: product, depot, date, state, qty, price.
    void receipt(const QString& listNO, const char* type, const char* depot, const char* date, int state, double qty, double price,
                 const char* product = "A100")
    {
        // The list number doubles as bill number. Supplier 1 is written for production receipts
        // too; type A or B is what tells the kinds apart.
        conn().exec(QStringLiteral("INSERT INTO ProductWGIn_Master (ListNO, BillNO, BillType, State, DepotNO, ProviderNO, ProviderName,"
                                   " Create_Date) VALUES (:l, :l, :t, :s, :d, 1, '甲鞋厂', :c)"),
                    { { QStringLiteral("l"), listNO }, { QStringLiteral("t"), QLatin1String(type) }, { QStringLiteral("s"), state },
                      { QStringLiteral("d"), QLatin1String(depot) }, { QStringLiteral("c"), QLatin1String(date) } });
        // The whole quantity is put on size 38, so the line's sizes add up to it, for fractions
        // and negative quantities too.
        conn().exec(QStringLiteral("INSERT INTO ProductWGIn_Item (ListNO, P_ID, ProductNO, Type, Unit, Qty, Price, Size38)"
                                   " VALUES (:l, :i, :p, '男鞋', '双', :q, :pr, :q)"),
                    { { QStringLiteral("l"), listNO }, { QStringLiteral("i"), productId(product) },
                      { QStringLiteral("p"), QLatin1String(product) }, { QStringLiteral("q"), qty }, { QStringLiteral("pr"), price } });
    }

    QMap<QString, StockRow> stock(const QMap<const char*, QString>& set)
    {
        // Each call opens a new window, so no filter carries over from the last one and the
        // settings in force at that moment apply.
        production::TfrmProductStock s(dm());
        s.open();
        // The map is sorted by the address of its keys, not by their text, so the filters are set
        // in no fixed order. A test must not depend on one being set before another.
        for (auto it = set.begin(); it != set.end(); ++it)
            framework::setFilterValue(s.filters, QLatin1String(it.key()), it.value());
        s.bbFindClick();
        s.AdoItem.fetchAll();
        QMap<QString, StockRow> out;
        for (s.AdoItem.first(); !s.AdoItem.eof(); s.AdoItem.next()) {
            StockRow& r = out[s.AdoItem.asString(QStringLiteral("ProductNO"))];
            r.qty = s.AdoItem.asFloat(QStringLiteral("StockQty"));
            r.price = s.AdoItem.asFloat(QStringLiteral("Price"));
            r.money = s.AdoItem.asFloat(QStringLiteral("StockMoney"));
            for (int n = 1; n <= s.DepotColumns.size(); ++n)
                r.depots << s.AdoItem.asFloat(QStringLiteral("QTY%1").arg(n));
        }
        // Kept in the fixture because the window, and its column list with it, is gone when the
        // method returns.
        depotColumns = s.DepotColumns;
        return out;
    }
    // The depot columns of the latest stock call, overwritten by each one. The second half of a
    // pair is the column's title.
    QList<QPair<QString, QString>> depotColumns;
};

TEST_F(ProductStockTest, StockSumsAuditedMovementsUpToTheCutOff)
{
    using production::TfrmProductStock;
    // R1 and R2 are audited and lie in depots 1 and 10; R3 is not audited. The dates of the three
    // and of the delivery on 5 March are spread so that a cut-off can separate them.
    receipt(QStringLiteral("R1"), "A", "1", "2024-03-01 08:00:00", 1, 35, 20);
    receipt(QStringLiteral("R2"), "B", "10", "2024-03-04 08:00:00", 1, 5, 26);
    receipt(QStringLiteral("R3"), "A", "1", "2024-03-05 08:00:00", 0, 7, 20);
    delivery(QStringLiteral("S1"), 12, 1, QStringLiteral("1"));
    const QString all;
    struct Case {
        const char* name;
        QMap<const char*, QString> filters;
        double qty;
    };
    // Audited bills give 35 + 5 - 12 = 28, and the open R3 adds 7 to make 35. A cut-off at 3 March
    // leaves R1 alone, also 35. Depot 1 shows 35 because the delivery is not charged to a depot
    // yet. The search code is found in lower case and by a part of it, whereas A10 as an exact
    // model matches nothing.
    const Case cases[] = {
        { "all depots, audited", { { TfrmProductStock::DepotBox, all } }, 35 + 5 - 12 },
        { "with unaudited", { { TfrmProductStock::DepotBox, all }, { TfrmProductStock::UnauditedBox, QStringLiteral("1") } }, 35 },
        { "a past cut-off", { { TfrmProductStock::DepotBox, all }, { TfrmProductStock::CutOff, QStringLiteral("2024-03-03") } }, 35 },
        // Deliveries carry no depot while deliveries do not choose one.
        { "depot 1 exactly, not 10", { { TfrmProductStock::DepotBox, QStringLiteral("1") } }, 35 },
        { "depot 10", { { TfrmProductStock::DepotBox, QStringLiteral("10") } }, 5 },
        { "search code", { { TfrmProductStock::DepotBox, all }, { TfrmProductStock::ProductNOFilter, QStringLiteral("nxa1") } }, 28 },
        { "blank model is no filter", { { TfrmProductStock::DepotBox, all }, { TfrmProductStock::ProductNOFilter, QStringLiteral("  ") } }, 28 },
        { "exact model", { { TfrmProductStock::DepotBox, all }, { TfrmProductStock::ProductNOFilter, QStringLiteral("A10") },
                           { TfrmProductStock::FuzzyBox, QStringLiteral("0") } }, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rows = stock(c.filters);
        EXPECT_DOUBLE_EQ(rows.value(QStringLiteral("A100")).qty, c.qty);
        // A product without stock is left out of the result altogether, so an expected 0 means a
        // missing row and not a row showing 0.
        EXPECT_EQ(rows.contains(QStringLiteral("A100")), c.qty != 0);
    }
    // Average price over the audited receipts and deliveries at cost: (35*20 + 5*26 - 12*20) / 28.
    const auto rows = stock({ { TfrmProductStock::DepotBox, all } });
    // The 12 delivered pairs are taken off at the cost of 20, not at their selling price of 30:
    // 590 / 28, about 21.07.
    EXPECT_NEAR(rows.value(QStringLiteral("A100")).price, (700.0 + 130 - 240) / 28, 1e-9);

    dm().sys.isUseDepotOfSale = true;
    // The setting exists in memory and in SysParam, and both are switched so that they agree. The
    // delivery now counts against its depot, leaving 35 - 12 = 23 in depot 1.
    conn().exec(QStringLiteral("UPDATE SysParam SET isUseDepotOfSale = 1"));
    EXPECT_DOUBLE_EQ(stock({ { TfrmProductStock::DepotBox, QStringLiteral("1") } }).value(QStringLiteral("A100")).qty, 23);
}

TEST_F(ProductStockTest, DepotColumnsFollowTheAuditChoiceAndTinyRemaindersAreLeftOut)
{
    using production::TfrmProductStock;
    receipt(QStringLiteral("R1"), "A", "1", "2024-03-01 08:00:00", 1, 35, 20);
    receipt(QStringLiteral("R2"), "B", "10", "2024-03-04 08:00:00", 0, 5, 26);
    delivery(QStringLiteral("S1"), 12, 1, {});
    // B200: nets to 0.0005 pairs worth 0.005.
    receipt(QStringLiteral("R4"), "A", "1", "2024-03-01 08:00:00", 1, 0.0015, 10, "B200");
    // Together with R4 this leaves 0.0015 - 0.001 = 0.0005 pairs, worth 0.005 at a price of 10:
    // not zero, but too small for the plain list.
    receipt(QStringLiteral("R5"), "A", "1", "2024-03-01 08:00:00", 1, -0.001, 10, "B200");

    // The delivery names no depot: its pairs leave 未指定仓库, so that the
    // depots add up to the total.
    const auto audited = stock({ { TfrmProductStock::DepotBox, {} }, { TfrmProductStock::PerDepotBox, QStringLiteral("1") } });
    // Depot 10 has only an unaudited receipt and so gets no column. The two are depot 1 and the
    // one for movements without a depot, which comes last.
    ASSERT_EQ(depotColumns.size(), 2);
    EXPECT_EQ(depotColumns.first().second, QStringLiteral("成品一仓"));
    EXPECT_EQ(depotColumns.last().second, QStringLiteral("未指定仓库"));
    EXPECT_DOUBLE_EQ(audited.value(QStringLiteral("A100")).qty, 23);
    // 35 in depot 1 and -12 without a depot add up to the total of 23.
    EXPECT_EQ(audited.value(QStringLiteral("A100")).depots, (QList<double>{ 35, -12 }));
    // A depot column that is not 0 lists the product however small the total.
    EXPECT_TRUE(audited.contains(QStringLiteral("B200")));
    // The same remainder without the per-depot columns: now only the total counts, and the product
    // is not listed.
    EXPECT_FALSE(stock({ { TfrmProductStock::DepotBox, {} } }).contains(QStringLiteral("B200")));

    const auto withOpen = stock({ { TfrmProductStock::DepotBox, {} }, { TfrmProductStock::PerDepotBox, QStringLiteral("1") },
                                  { TfrmProductStock::UnauditedBox, QStringLiteral("1") } });
    // With unaudited bills R2 brings a column for depot 10, placed before the one without a depot:
    // 35 + 5 - 12 = 28.
    ASSERT_EQ(depotColumns.size(), 3);
    EXPECT_DOUBLE_EQ(withOpen.value(QStringLiteral("A100")).qty, 28);
    EXPECT_EQ(withOpen.value(QStringLiteral("A100")).depots, (QList<double>{ 35, 5, -12 }));

    // Value without quantity: listed at price 0.
    receipt(QStringLiteral("R6"), "A", "1", "2024-03-01 08:00:00", 1, 1, 10.02, "B200");
    // R6 and R7 cancel the remaining quantity but not the value: 0.0005 + 1 - 1.0005 = 0 pairs,
    // and 0.005 + 10.02 - 10.005 = 0.02 in money. An average price would divide by that zero, so 0
    // is expected instead.
    receipt(QStringLiteral("R7"), "A", "1", "2024-03-01 08:00:00", 1, -1.0005, 10, "B200");
    const auto valued = stock({ { TfrmProductStock::DepotBox, {} } });
    ASSERT_TRUE(valued.contains(QStringLiteral("B200")));
    EXPECT_NEAR(valued.value(QStringLiteral("B200")).qty, 0, 1e-9);
    EXPECT_NEAR(valued.value(QStringLiteral("B200")).money, 0.02, 1e-9);
    EXPECT_DOUBLE_EQ(valued.value(QStringLiteral("B200")).price, 0);
}

TEST_F(ProductStockTest, PerDepotBoxAndDepotChoiceUndoEachOtherInTheWindow)
{
    using production::TfrmProductStock;
    dm().sys.isUseDepotOfSale = true;   // opens on the first depot
    auto* form = new TfrmProductStock(dm());
    framework::FBase1View view(form);
    view.show();
    // The casts give null when an editor is missing or of another type, which the assertion below
    // turns into a failure before either is used.
    auto* depot = qobject_cast<QComboBox*>(view.filterEditor(QLatin1String(TfrmProductStock::DepotBox)));
    auto* perDepot = qobject_cast<QCheckBox*>(view.filterEditor(QLatin1String(TfrmProductStock::PerDepotBox)));
    ASSERT_TRUE(depot && perDepot);
    EXPECT_EQ(depot->currentText(), QStringLiteral("1"));

    // Ticking the per-depot columns means every depot.
    perDepot->click();
    EXPECT_TRUE(perDepot->isChecked());
    EXPECT_EQ(depot->currentText(), QString());
    EXPECT_EQ(form->filterText(QLatin1String(TfrmProductStock::DepotBox)), QString());

    // Choosing one depot takes the per-depot columns away again.
    depot->setCurrentIndex(depot->findText(QStringLiteral("10")));
    // setCurrentIndex does not send activated, which Qt keeps for a choice made by the user, so
    // the test sends it to stand for one.
    emit depot->activated(depot->currentIndex());
    EXPECT_FALSE(perDepot->isChecked());
    EXPECT_EQ(form->filterText(QLatin1String(TfrmProductStock::PerDepotBox)), QStringLiteral("0"));

    // Back to all depots leaves the box as the user set it.
    perDepot->click();
    // Index 0 is the empty entry, meaning every depot. Nothing contradicts the per-depot columns
    // then, so the tick made just before must remain.
    depot->setCurrentIndex(0);
    emit depot->activated(0);
    EXPECT_TRUE(perDepot->isChecked());
    EXPECT_EQ(form->filterText(QLatin1String(TfrmProductStock::PerDepotBox)), QStringLiteral("1"));
}

TEST_F(ProductStockTest, LedgerListsReceiptsThenDeliveriesUnderTheirOwnReportNames)
{
    using production::TfrmProductStockMX;
    dm().sys.isUseDepotOfSale = true;   // deliveries choose their depot
    conn().exec(QStringLiteral("UPDATE SysParam SET isUseDepotOfSale = 1"));
    // Each bill differs from R1 in what should hide it at opening: R2 is not audited, R3 is not
    // audited and has no quantity, R4 lies in another depot. S2 is a delivery of 0 pairs.
    receipt(QStringLiteral("R1"), "A", "1", "2024-03-04 08:00:00", 1, 35, 20);
    receipt(QStringLiteral("R2"), "B", "1", "2024-03-05 08:00:00", 0, 5, 26);
    receipt(QStringLiteral("R3"), "A", "1", "2024-03-05 08:00:00", 0, 0, 26);
    receipt(QStringLiteral("R4"), "A", "10", "2024-03-05 08:00:00", 0, 3, 26);
    delivery(QStringLiteral("S1"), 12, 1, QStringLiteral("1"));
    delivery(QStringLiteral("S2"), 0, 1, QStringLiteral("1"));

    TfrmProductStockMX mx(dm());
    mx.open();
    EXPECT_EQ(framework::filterValue(mx.filters, QLatin1String(TfrmProductStockMX::DepotBox)), QStringLiteral("1"));
    EXPECT_EQ(mx.AdoItem.recordCount(), 1);   // audited bills at opening: R1
    EXPECT_EQ(dm().form.ReportName, QStringLiteral("产品出入库明细(入库明细账)"));
    // The deliveries page has not been searched yet. Its query runs when the page is first turned
    // to, and the report name changes with it.
    EXPECT_FALSE(mx.pageRun(1));
    mx.RzPageControl1Change(1);
    EXPECT_TRUE(mx.pageRun(1));
    // Only S1 is listed: a delivery of 0 pairs is left out, as a receipt of 0 pairs is.
    EXPECT_EQ(mx.AdoItem2.recordCount(), 1);
    EXPECT_DOUBLE_EQ(mx.AdoItem2.asFloat(QStringLiteral("Qty")), 12);
    EXPECT_EQ(mx.AdoItem2.asString(QStringLiteral("Customer")), QStringLiteral("华南鞋业"));
    EXPECT_EQ(dm().form.ReportName, QStringLiteral("产品出入库明细(出库明细账)"));

    // Returning to the receipts page makes the search below run there and not on the deliveries.
    mx.RzPageControl1Change(0);
    framework::setFilterValue(mx.filters, QLatin1String(TfrmProductStockMX::StateBox), QStringLiteral("未审核"));
    framework::setFilterValue(mx.filters, QLatin1String(TfrmProductStockMX::DepotBox), {});
    mx.bbFindClick();
    EXPECT_EQ(mx.AdoItem.recordCount(), 2);   // R2 and R4, both kinds, never the zero line

    // Rights: a user without 另存为 and 打印 sees them disabled.
    conn().exec(QStringLiteral("UPDATE RolePopedomSet SET Popedom = '1000' WHERE ModuleNO = 353"));
    // A new window is opened because the one above was opened with the old rights.
    TfrmProductStockMX limited(dm());
    limited.open();
    EXPECT_TRUE(limited.toolState(QStringLiteral("bbFind")).enabled);
    EXPECT_FALSE(limited.toolState(QStringLiteral("bbSaveAs")).enabled);
    EXPECT_FALSE(limited.toolState(QStringLiteral("bbPrint")).enabled);
}

TEST_F(ProductStockTest, EveryDocumentThatMovesGoodsCountsInStockAndLedger)
{
    using production::TfrmProductStock;
    using production::TfrmProductStockMX;
    // Adds up every kind of movement for A100. The net figure is checked in the stock query and
    // the single kinds in the ledger, so a document that one of them overlooks shows up as a
    // difference.
    receipt(QStringLiteral("R1"), "A", "1", "2024-03-01 08:00:00", 1, 35, 20);
    receipt(QStringLiteral("R2"), "B", "1", "2024-03-04 08:00:00", 1, 5, 26);
    delivery(QStringLiteral("S1"), 12, 1, QStringLiteral("1"));
    // The second kind of delivery has tables of its own. Its 7 pairs differ from the 12 of the
    // delivery note, so a wrong total shows which one is missing.
    conn().exec(QStringLiteral("INSERT INTO SaleOut_Master (ListNO, BillNO, State, CustomerNO, Customer, DepotNO, Create_Date)"
                               " VALUES ('O1', 'O1', 1, 1, '华南鞋业', '1', '2024-03-05 11:00:00')"));
    conn().exec(QStringLiteral("INSERT INTO SaleOut_Item (ListNO, P_ID, ProductNO, Qty, Price) VALUES ('O1', :i, 'A100', 7, 30)"),
                { { QStringLiteral("i"), productId("A100") } });
    // Returns: 4 pairs of which 1 scrapped come back as 3; an open return of 2 only with the unaudited.
    for (const auto& [state, qty, scrapped] : { std::tuple{ 1, 4.0, 1.0 }, std::tuple{ 0, 2.0, 0.0 } })
        conn().exec(QStringLiteral("INSERT INTO ReSale (State, Create_Date, CustomerNO, Customer, ProductNO, Type, Qty, bfQty, Price)"
                                   " VALUES (:s, '2024-03-05 10:00:00', 1, '华南鞋业', 'A100', '男鞋', :q, :b, 30)"),
                    { { QStringLiteral("s"), state }, { QStringLiteral("q"), qty }, { QStringLiteral("b"), scrapped } });
    // A production-stock increase books production to an order line; no pair enters the store.
    insertMake(QStringLiteral("B1"), QStringLiteral("240305-01"), QStringLiteral("B"), { { L1, 10 } });
    // Tied to A100 so that it would be noticed: if these 10 pairs were counted, the audited stock
    // would be 34 and not 24.
    conn().exec(QStringLiteral("UPDATE Make_Item SET P_ID = :i WHERE ListNO = 'B1'"), { { QStringLiteral("i"), productId("A100") } });

    // Audited: 35 + 5 - 12 - 7 + 3 = 24. The open return of 2 makes 26. Depot 1 alone gives 21,
    // because the return belongs to no depot and falls away.
    const struct {
        const char* name;
        bool depotOfSale;
        QMap<const char*, QString> filters;
        double qty;
    } cases[] = {
        { "audited", false, { { TfrmProductStock::DepotBox, {} } }, 35 + 5 - 12 - 7 + 3 },
        { "with unaudited", false, { { TfrmProductStock::DepotBox, {} }, { TfrmProductStock::UnauditedBox, QStringLiteral("1") } }, 26 },
        // Deliveries of either kind leave their depot; a return names none.
        { "depot 1", true, { { TfrmProductStock::DepotBox, QStringLiteral("1") } }, 35 + 5 - 12 - 7 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dm().sys.isUseDepotOfSale = c.depotOfSale;
        conn().exec(QStringLiteral("UPDATE SysParam SET isUseDepotOfSale = :d"), { { QStringLiteral("d"), c.depotOfSale ? 1 : 0 } });
        EXPECT_DOUBLE_EQ(stock(c.filters).value(QStringLiteral("A100")).qty, c.qty);
    }

    // The ledger as it opens lists the same movements as the stock query
    // without unaudited bills, each with its kind of document.
    dm().sys.isUseDepotOfSale = false;
    // The last case left the setting on, in memory and in the table. Both are put back before the
    // ledger opens, so that it starts on every depot.
    conn().exec(QStringLiteral("UPDATE SysParam SET isUseDepotOfSale = 0"));
    TfrmProductStockMX mx(dm());
    mx.open();
    // Moves the start back to the earliest receipt, R1 of 1 March.
    framework::setFilterValue(mx.filters, QLatin1String(TfrmProductStockMX::DateFrom), QStringLiteral("2024-03-01"));
    // Searches one page and sums its quantities by kind of document. The page has to be turned to
    // first, because the search fills the page that is current.
    auto moved = [&mx](int page) {
        mx.RzPageControl1Change(page);
        mx.bbFindClick();
        QMap<QString, double> out;
        db::Dataset& ds = mx.page(page);
        for (ds.first(); !ds.eof(); ds.next())
            out[ds.asString(QStringLiteral("Kind"))] += ds.asFloat(QStringLiteral("Qty"));
        return out;
    };
    const QMap<QString, double> in = moved(0);
    const QMap<QString, double> out = moved(1);
    // The kinds net to (35 + 5 + 3) - (12 + 7) = 24, the audited figure of the stock query.
    // Comparing whole maps also fails on a kind that should not be there, such as the
    // production-stock increase.
    EXPECT_EQ(in, (QMap<QString, double>{ { QStringLiteral("生产入库"), 35 }, { QStringLiteral("外购入库"), 5 }, { QStringLiteral("销售退货"), 3 } }));
    EXPECT_EQ(out, (QMap<QString, double>{ { QStringLiteral("发货单"), 12 }, { QStringLiteral("销售出库单"), 7 } }));
    mx.AdoItem.first();
    mx.AdoItem.locate(QStringLiteral("Kind"), QStringLiteral("销售退货"));
    EXPECT_EQ(mx.AdoItem.asString(QStringLiteral("Customer")), QStringLiteral("华南鞋业"));
    EXPECT_EQ(mx.AdoItem.asString(QStringLiteral("ProductNO")), QStringLiteral("A100"));
    // 全部 adds the open return, as 包括未审核的单据 does to the stock.
    framework::setFilterValue(mx.filters, QLatin1String(TfrmProductStockMX::StateBox), QStringLiteral("全部"));
    EXPECT_DOUBLE_EQ(moved(0).value(QStringLiteral("销售退货")), 3 + 2);
}

TEST_F(ProductStockTest, BothWindowsOpenOnEveryDepotWhileDeliveriesChooseNone)
{
    using production::TfrmProductStock;
    using production::TfrmProductStockMX;
    // The delivery names no depot, so it lowers the stock of all depots together but not that of
    // depot 1.
    receipt(QStringLiteral("R1"), "A", "1", "2024-03-01 08:00:00", 1, 35, 20);
    delivery(QStringLiteral("S1"), 12, 1, QString());
    const struct {
        bool depotOfSale;
        const char* depot;   // the depot box at opening
        // With no depot chosen the window shows 35 - 12 = 23. Opened on depot 1 it shows 35, as
        // the delivery does not belong there.
        double stock;        // 数量 shown at once
    } cases[] = { { false, "", 35 - 12 }, { true, "1", 35 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depotOfSale);
        dm().sys.isUseDepotOfSale = c.depotOfSale;
        TfrmProductStock s(dm());
        s.open();
        EXPECT_EQ(framework::filterValue(s.filters, QLatin1String(TfrmProductStock::DepotBox)), QLatin1String(c.depot));
        s.bbFindClick();
        // Only A100 has moved, so the first row can be read without looking for it.
        EXPECT_DOUBLE_EQ(s.AdoItem.asFloat(QStringLiteral("StockQty")), c.stock);

        TfrmProductStockMX mx(dm());
        mx.open();
        EXPECT_EQ(framework::filterValue(mx.filters, QLatin1String(TfrmProductStockMX::DepotBox)), QLatin1String(c.depot));
    }
    // The ledger opened on every depot lists the delivery that chose none.
    dm().sys.isUseDepotOfSale = false;
    TfrmProductStockMX mx(dm());
    mx.open();
    framework::setFilterValue(mx.filters, QLatin1String(TfrmProductStockMX::DateFrom), QStringLiteral("2024-03-01"));
    mx.RzPageControl1Change(1);
    mx.bbFindClick();
    EXPECT_EQ(mx.AdoItem2.recordCount(), 1);
}

TEST_F(ProductInTest, LineQueryDrillsDownFromTheTracker)
{
    const int line = sourceLine(QStringLiteral("M1"), QStringLiteral("A"), L3, 30);
    // Two receipts of the same source line, 10 and 5 pairs, so the drill-down has more than one
    // line to find.
    receive({ line }, 10);
    receive({ line }, 5);
    // The key is handed over through the data module and used once: the query window takes it and
    // clears it while opening, so the next window does not start with it.
    dm().DrillDownKey = QString::number(line);
    production::TfrmProductInItem q(dm());
    q.open();
    EXPECT_EQ(q.AdoItem.recordCount(), 2);
    EXPECT_TRUE(dm().DrillDownKey.isEmpty());
    // Opened after the key was used up, the bought-in query starts empty. It stays empty after a
    // search as well, since both receipts came from production.
    production::TfrmProductInItemWG wg(dm());
    wg.open();
    EXPECT_EQ(wg.AdoItem.recordCount(), 0);
    wg.bbFindClick();
    EXPECT_EQ(wg.AdoItem.recordCount(), 0);
    // Searching again in the first window still lists the two receipts.
    q.bbFindClick();
    EXPECT_EQ(q.AdoItem.recordCount(), 2);
}

} // namespace

// ---- the windows, offscreen -----------------------------------------------------------------

#include "framework/ui/Base2View.h"
#include "framework/ui/DBGrid.h"
#include "framework/ui/ListViews.h"
#include "production/ui/ProductStockView.h"

#include <QAction>
#include <QApplication>
#include <QTabWidget>

namespace {

// With ERP_SHOT_DIR set, a picture of the window for a look by eye.
void shoot(QWidget& w, const QString& name)
{
    // An unset variable reads as an empty string, so ordinary runs write nothing. The directory is
    // used as given, and the picture is named after the window.
    const QString dir = qEnvironmentVariable("ERP_SHOT_DIR");
    if (!dir.isEmpty())
        w.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

TEST_F(ProductStockTest, WindowsShowReceiptsStockAndLedger)
{
    // Goes through the real views and their tool buttons, where the other tests call the forms
    // directly, to show that the windows pass the user's actions on.
    const int line = sourceLine(QStringLiteral("M1"), QStringLiteral("A"), L3, 30);
    auto* form = new production::TfrmProductIn(dm());
    auto* billView = new framework::Base2View(form);
    // The view deletes itself when closed, so it has to be created with new, and neither view nor
    // its actions may be used after the close below.
    billView->setAttribute(Qt::WA_DeleteOnClose);
    auto& view = *billView;
    view.resize(1200, 700);
    view.show();
    QApplication::processEvents();
    form->FormActivate();
    view.toolAction(QStringLiteral("bbAddList"))->trigger();
    // The answer must be queued before bbGet is triggered, because the picker runs inside that
    // call.
    tick({ line });
    view.toolAction(QStringLiteral("bbGet"))->trigger();
    QApplication::processEvents();
    ASSERT_EQ(form->AdoItem.recordCount(), 1);
    view.toolAction(QStringLiteral("bbSave"))->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(form->editing());
    // Looks in the table itself, so a window that merely left edit mode without storing the line
    // would fail here.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ProductWGIn_Item WHERE MakeWGID = :m AND Qty = 30"),
                    { { QStringLiteral("m"), line } }),
              1);
    EXPECT_EQ(detail().value(L3).value(0), 30);
    shoot(view, QStringLiteral("productin"));
    view.close();

    receipt(QStringLiteral("R2"), "B", "10", "2024-03-05 08:00:00", 1, 5, 26);
    // Audits the receipt saved through the window above, which would otherwise be missing from the
    // stock. R2 is audited already.
    conn().exec(QStringLiteral("UPDATE ProductWGIn_Master SET State = 1"));
    // From here deliveries choose their depot, and the windows open on the first.
    dm().sys.isUseDepotOfSale = true;
    conn().exec(QStringLiteral("UPDATE SysParam SET isUseDepotOfSale = 1"));
    delivery(QStringLiteral("S1"), 12, 1, QStringLiteral("1"));

    auto* stockForm = new production::TfrmProductStock(dm());
    auto& stockView = *new framework::FBase1View(stockForm);
    stockView.resize(1200, 500);
    stockView.show();
    QApplication::processEvents();
    // The window opened on the first depot. Emptying the choice brings in all of them, and the
    // per-depot box then gives each a column.
    framework::setFilterValue(stockForm->filters, QLatin1String(production::TfrmProductStock::DepotBox), {});
    framework::setFilterValue(stockForm->filters, QLatin1String(production::TfrmProductStock::PerDepotBox), QStringLiteral("1"));
    stockForm->bbFindClick();
    QApplication::processEvents();
    // The delivery names depot 1, so unlike in the earlier test there is no column for movements
    // without a depot. The total is 30 + 5 - 12 = 23.
    ASSERT_EQ(stockForm->DepotColumns.size(), 2);
    ASSERT_EQ(stockForm->AdoItem.recordCount(), 1);
    EXPECT_DOUBLE_EQ(stockForm->AdoItem.asFloat(QStringLiteral("StockQty")), 23);
    EXPECT_EQ(stockForm->AdoItem.field(QStringLiteral("StockQty")).displayLabel, QStringLiteral("总数"));
    EXPECT_EQ(stockForm->AdoItem.field(QStringLiteral("QTY2")).displayLabel, QStringLiteral("成品十仓"));
    shoot(stockView, QStringLiteral("productstock"));
    stockView.close();

    auto* mx = new production::TfrmProductStockMX(dm());
    auto& mxView = *new production::ui::ProductStockMXView(mx);
    mxView.resize(1200, 500);
    mxView.show();
    QApplication::processEvents();
    // The ledger opens on depot 1 and so shows the receipt made in the window, but not R2, which
    // lies in depot 10.
    EXPECT_EQ(mx->AdoItem.recordCount(), 1);
    ASSERT_NE(mxView.pages(), nullptr);
    // Changing the tab must do what RzPageControl1Change does in the tests without a view: search
    // the deliveries and switch the report name.
    mxView.pages()->setCurrentIndex(1);
    QApplication::processEvents();
    EXPECT_EQ(mx->AdoItem2.recordCount(), 1);
    EXPECT_EQ(dm().form.ReportName, QStringLiteral("产品出入库明细(出库明细账)"));
    shoot(mxView, QStringLiteral("productstockmx"));
    mxView.close();
    QApplication::processEvents();
}

} // namespace
