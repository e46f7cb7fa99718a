// Document keys and bill numbers on both back ends, including two
// workstations allocating keys at the same moment.

#include "core/Keys.h"
#include "db/Dataset.h"
#include "fixtures/ModuleDb.h"

#include <QSet>
#include <gtest/gtest.h>
#include <thread>

using testsupport::ModuleDb;

namespace {

QDateTime at(int y, int m, int d, int h = 9, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

void setCounter(db::Connection& c, int no, const QDate& day)
{
    c.exec(QStringLiteral("DELETE FROM SysSeting"));
    c.exec(QStringLiteral("INSERT INTO SysSeting (Type, NO, SysDate) VALUES ('ListNO', :n, :d)"),
           { { QStringLiteral("n"), no }, { QStringLiteral("d"), QDateTime(day, QTime(0, 0)) } });
}

void giveBack(db::Connection& c, const QString& key)
{
    c.exec(QStringLiteral("INSERT INTO UntappedListNO (ListNO) VALUES (:k)"), { { QStringLiteral("k"), key } });
}

int counterNO(db::Connection& c)
{
    return c.scalar(QStringLiteral("SELECT NO FROM SysSeting WHERE Type = 'ListNO'")).toInt();
}

int count(db::Connection& c, const QString& table)
{
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
}

// The day the counters follow: on PostgreSQL the server's, whatever the
// workstation clocks say; on SQLite the clock's, which the test sets to day.
QDate counterDay(ModuleDb& m, const QDate& day)
{
    if (m.conn().dialect().isPostgres())
        return m.conn().scalar(QStringLiteral("SELECT CURRENT_DATE")).toDate();
    m.clock.set(QDateTime(day, QTime(10, 0)));
    return day;
}

QString yymmdd(const QDate& d) { return d.toString(QStringLiteral("yyMMdd")); }

} // namespace

struct AllocCase {
    const char* name;
    int counter;          // -1: no counter row
    QDate counterDay;
    const char* givenBack;
    QDate today;
    const char* key;
    int counterAfter;
};

class AllocateListNOCases : public ::testing::TestWithParam<AllocCase> {};

TEST_P(AllocateListNOCases, HandsOutTheNextKey)
{
    const AllocCase& k = GetParam();
    ModuleDb m;
    m.clock.set(QDateTime(k.today, QTime(10, 0)));
    if (k.counter >= 0)
        setCounter(m.conn(), k.counter, k.counterDay);
    if (*k.givenBack)
        giveBack(m.conn(), QString::fromLatin1(k.givenBack));

    // "{today}": the day a counter row re-created now carries.
    EXPECT_EQ(core::AllocateListNO(m.dm), QString::fromLatin1(k.key).replace(QStringLiteral("{today}"), yymmdd(counterDay(m, k.today))));
    EXPECT_EQ(counterNO(m.conn()), k.counterAfter);
    EXPECT_EQ(count(m.conn(), QStringLiteral("UntappedListNO")), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, AllocateListNOCases,
    ::testing::Values(
        AllocCase { "counter_continues", 41, QDate(2024, 1, 15), "", QDate(2024, 1, 15), "240115042", 42 },
        // The key carries the counter's day, not the clock's, until a login resets it.
        AllocCase { "day_of_counter_row", 5, QDate(2024, 1, 15), "", QDate(2024, 1, 16), "240115006", 6 },
        AllocCase { "row_created", -1, QDate(), "", QDate(2024, 1, 16), "{today}001", 1 },
        AllocCase { "thousandth_key", 999, QDate(2024, 1, 15), "", QDate(2024, 1, 15), "2401151000", 1000 },
        AllocCase { "given_back_first", 41, QDate(2024, 1, 15), "240114007", QDate(2024, 1, 15), "240114007", 41 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Keys, DailyResetAtLoginDropsOldCountersAndGivenBackKeys)
{
    ModuleDb m;
    const QDate today = counterDay(m, QDate(2024, 1, 16));
    setCounter(m.conn(), 41, today);
    m.conn().exec(QStringLiteral("INSERT INTO SysSeting (Type, NO, SysDate) VALUES ('Other', 3, NULL)"));
    giveBack(m.conn(), QStringLiteral("240115007"));

    // Today's counter stays.
    core::ResetCountersBeforeToday(m.dm);
    EXPECT_EQ(count(m.conn(), QStringLiteral("SysSeting")), 1);   // only the undated row went
    EXPECT_EQ(count(m.conn(), QStringLiteral("UntappedListNO")), 1);

    setCounter(m.conn(), 41, today.addDays(-1));
    core::ResetCountersBeforeToday(m.dm);
    // The key counter row stays, moved on to today at 0.
    EXPECT_EQ(count(m.conn(), QStringLiteral("SysSeting")), 1);
    EXPECT_EQ(counterNO(m.conn()), 0);
    EXPECT_EQ(count(m.conn(), QStringLiteral("UntappedListNO")), 0);
    EXPECT_EQ(core::AllocateListNO(m.dm), yymmdd(today) + QStringLiteral("001"));
    EXPECT_EQ(core::AllocateListNO(m.dm), yymmdd(today) + QStringLiteral("002"));
}

TEST(Keys, ResetListNOCounterStartsTodayAtZero)
{
    ModuleDb m;
    const QDate today = counterDay(m, QDate(2024, 3, 2));
    setCounter(m.conn(), 77, today.addDays(-1));
    core::ResetListNOCounter(m.dm);
    EXPECT_EQ(counterNO(m.conn()), 0);
    EXPECT_EQ(core::AllocateListNO(m.dm), yymmdd(today) + QStringLiteral("001"));
}

// Around midnight one workstation's clock is a few seconds behind, another's
// already past midnight; the second logs in (the daily reset) between the
// first one's keys, then the first logs in too. The counter never goes back
// to the day before, so no key is handed out twice: on PostgreSQL it follows
// the server's day, on SQLite (one clock per workstation) it only moves on.
TEST(Keys, ClocksSecondsApartAtMidnightNeverRepeatAKey)
{
    ModuleDb m;
    const QDate today = counterDay(m, QDate(2024, 6, 1));
    core::FixedClock behind(QDateTime(today.addDays(-1), QTime(23, 59, 58)));
    m.clock.set(QDateTime(today, QTime(0, 0, 3)));
    core::TDM late;
    late.ADOConnection1 = &m.conn();
    late.clock = &behind;

    QStringList keys;
    QStringList afterReset;
    for (int i = 0; i < 5; ++i)
        keys << core::AllocateListNO(late);
    core::ResetCountersBeforeToday(m.dm);
    for (int i = 0; i < 3; ++i)
        afterReset << core::AllocateListNO(late) << core::AllocateListNO(m.dm);
    core::ResetCountersBeforeToday(late);
    core::ResetListNOCounter(late);
    for (int i = 0; i < 3; ++i)
        afterReset << core::AllocateListNO(late) << core::AllocateListNO(m.dm);
    late.ADOConnection1 = nullptr;
    late.clock = nullptr;
    keys << afterReset;

    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), keys.size()) << keys.join(QLatin1Char(' ')).toStdString();
    for (const QString& k : afterReset)
        EXPECT_TRUE(k.startsWith(yymmdd(today))) << k.toStdString();
    EXPECT_EQ(m.conn().scalar(QStringLiteral("SELECT COUNT(*) FROM SysSeting WHERE Type = 'ListNO' AND SysDate < :d"),
                              { { QStringLiteral("d"), QDateTime(today, QTime(0, 0)) } }).toInt(),
              0);
}

// Two workstations (own connections, own threads) draw keys at the same
// moment, starting on a day without a counter row and with keys given back.
TEST(Keys, ConcurrentAllocationNeverRepeatsAKey)
{
    ModuleDb m;
    const QDate today = counterDay(m, QDate(2024, 5, 20));
    const int givenBack = 200;
    for (int i = 0; i < givenBack; ++i)
        giveBack(m.conn(), QStringLiteral("240519%1").arg(i, 3, 10, QLatin1Char('0')));

    const int perWorkstation = 1000;
    std::vector<QStringList> drawn(2);
    std::vector<std::string> errors(2);
    auto workstation = [&](int w) {
        try {
            auto conn = db::Connection::open(m.tdb.params());
            core::FixedClock clock(at(2024, 5, 20));
            core::TDM dm;
            dm.ADOConnection1 = conn.get();
            dm.clock = &clock;
            for (int i = 0; i < perWorkstation; ++i)
                drawn[w] << core::AllocateListNO(dm);
            dm.ADOConnection1 = nullptr;
            dm.clock = nullptr;
        } catch (const std::exception& e) {
            errors[w] = e.what();
        }
    };
    std::thread a(workstation, 0);
    std::thread b(workstation, 1);
    a.join();
    b.join();
    ASSERT_EQ(errors[0], "");
    ASSERT_EQ(errors[1], "");

    QSet<QString> all;
    for (const QStringList& keys : drawn) {
        for (const QString& k : keys)
            all.insert(k);
    }
    EXPECT_EQ(all.size(), 2 * perWorkstation);
    EXPECT_EQ(count(m.conn(), QStringLiteral("UntappedListNO")), 0);
    EXPECT_EQ(counterNO(m.conn()), 2 * perWorkstation - givenBack);
    EXPECT_TRUE(all.contains(yymmdd(today) + QStringLiteral("001")));
    EXPECT_TRUE(all.contains(QStringLiteral("240519000")));
}

namespace {

void addBill(db::Connection& c, const QString& table, const QString& listNO, const QString& billNO,
             const QString& saleType = {})
{
    if (saleType.isEmpty())
        c.exec(QStringLiteral("INSERT INTO %1 (ListNO, BillNO) VALUES (:l, :b)").arg(table),
               { { QStringLiteral("l"), listNO }, { QStringLiteral("b"), billNO } });
    else
        c.exec(QStringLiteral("INSERT INTO %1 (ListNO, BillNO, SaleType) VALUES (:l, :b, :s)").arg(table),
               { { QStringLiteral("l"), listNO }, { QStringLiteral("b"), billNO }, { QStringLiteral("s"), saleType } });
}

} // namespace

TEST(BillNumbers, DatedSeriesContinueTheDaysHighestNumber)
{
    ModuleDb m;
    m.clock.set(at(2024, 1, 15));
    m.dm.form.MasterTable = QStringLiteral("Order_Master");
    const QString none;

    EXPECT_EQ(core::NextBillNO(m.dm, "D", "yymmdd", none, none), QStringLiteral("D240115-001"));
    EXPECT_EQ(core::NextBillNO(m.dm, "S", "yymmdd", none, "-00"), QStringLiteral("S240115-01"));
    EXPECT_EQ(core::NextBillNO(m.dm, "", "Byymmdd", none, "-00"), QStringLiteral("B240115-01"));
    EXPECT_EQ(core::NextBillNO(m.dm, "", "yyyymmdd", none, none), QStringLiteral("20240115-001"));

    addBill(m.conn(), "Order_Master", "240115001", "D240115-007");
    addBill(m.conn(), "Order_Master", "240115002", "D240114-050");   // another day
    addBill(m.conn(), "Order_Master", "240115003", "S240115-99");
    EXPECT_EQ(core::NextBillNO(m.dm, "D", "yymmdd", "AND 1=0", none), QStringLiteral("D240115-008"));
    EXPECT_EQ(core::NextBillNO(m.dm, "S", "yymmdd", none, "-00"), QStringLiteral("S240115-100"));
    // Past -99 the trailing figure counts as a number: -100 comes after -99,
    // though it sorts before it as text.
    addBill(m.conn(), "Order_Master", "240115004", "S240115-100");
    EXPECT_EQ(core::NextBillNO(m.dm, "S", "yymmdd", none, "-00"), QStringLiteral("S240115-101"));
    m.dm.form.BillKeyField = QStringLiteral("BillNO");
    EXPECT_TRUE(core::CheckUniqueValue(m.dm, "S240115-100", "240115005"));
}

// The day's transfers numbered DB240320-01 to -99 and -100 to -120: the next
// is -121, whatever the order the numbers were stored in; a series of three
// digits goes on past -999 the same way.
TEST(BillNumbers, ADaysSeriesGoesOnPastItsWidth)
{
    ModuleDb m;
    m.clock.set(at(2024, 3, 20));
    m.dm.form.MasterTable = QStringLiteral("GoodsMove_Master");
    int key = 0;
    const auto store = [&](const QString& number) {
        addBill(m.conn(), "GoodsMove_Master", QStringLiteral("240320%1").arg(++key, 4, 10, QLatin1Char('0')), number);
    };
    {
        db::Transaction t(m.conn());
        for (int n = 120; n >= 1; --n)
            store(QStringLiteral("DB240320-%1").arg(n, 2, 10, QLatin1Char('0')));
        t.commit();
    }
    EXPECT_EQ(core::NextBillNO(m.dm, "DB", "yymmdd", {}, "-00"), QStringLiteral("DB240320-121"));
    // A number of the day that does not end in a figure, or a figure with
    // leading zeros, is no higher than its value.
    store(QStringLiteral("DB240320-0099"));
    store(QStringLiteral("DB240320-X"));
    EXPECT_EQ(core::NextBillNO(m.dm, "DB", "yymmdd", {}, "-00"), QStringLiteral("DB240320-121"));

    m.dm.form.MasterTable = QStringLiteral("Order_Master");
    for (const char* number : { "D240320-998", "D240320-1000", "D240320-999" })
        addBill(m.conn(), "Order_Master", QStringLiteral("240320%1").arg(++key, 4, 10, QLatin1Char('0')), QLatin1String(number));
    EXPECT_EQ(core::NextBillNO(m.dm, "D", "yymmdd", {}, {}), QStringLiteral("D240320-1001"));
}

TEST(BillNumbers, WithoutPatternTheNewestDocumentOfTheConditionIsContinued)
{
    ModuleDb m;
    m.dm.form.MasterTable = QStringLiteral("Sale_Master");
    const QString cond = QStringLiteral("AND SaleType=") + db::quoted("A");
    EXPECT_EQ(core::NextBillNO(m.dm, "X", "", cond, ""), QString());

    addBill(m.conn(), "Sale_Master", "240101001", "XS-0099", "A");
    addBill(m.conn(), "Sale_Master", "240101002", "ZZ-0500", "B");
    addBill(m.conn(), "Sale_Master", "240101003", "", "A");          // empty numbers do not count
    EXPECT_EQ(core::NextBillNO(m.dm, "", "", cond, ""), QStringLiteral("XS-0100"));
    EXPECT_EQ(core::NextBillNO(m.dm, "", "", "", ""), QStringLiteral("ZZ-0501"));
    addBill(m.conn(), "Sale_Master", "240101004", "no digits", "A");
    EXPECT_EQ(core::NextBillNO(m.dm, "", "", cond, ""), QString());
}

TEST(BillNumbers, CheckUniqueValueAndCopyLookup)
{
    ModuleDb m;
    m.dm.form.MasterTable = QStringLiteral("Sale_Master");
    m.dm.form.ItemTable = QStringLiteral("Sale_Item");
    addBill(m.conn(), "Sale_Master", "240101001", "XS-1", "A");
    addBill(m.conn(), "Sale_Master", "240101002", "O'Brien", "B");
    m.conn().exec(QStringLiteral("INSERT INTO Sale_Item (ListNO, ProductNO) VALUES ('240101002', 'P1'), ('240101002', 'P2')"));

    // No key field: never a clash, no query.
    EXPECT_FALSE(core::CheckUniqueValue(m.dm, "XS-1", "240101009"));
    EXPECT_EQ(core::OpenItemsOfBillNO(m.dm, "O'Brien"), nullptr);

    m.dm.form.BillKeyField = QStringLiteral("BillNO");
    EXPECT_FALSE(core::CheckUniqueValue(m.dm, "XS-1", "240101001"));    // the document itself
    EXPECT_TRUE(core::CheckUniqueValue(m.dm, "XS-1", "240101009"));
    EXPECT_FALSE(core::CheckUniqueValue(m.dm, "XS-1", "240101009", "AND SaleType='B'"));
    EXPECT_TRUE(core::CheckUniqueValue(m.dm, "O'Brien", ""));

    auto lines = core::OpenItemsOfBillNO(m.dm, "O'Brien");
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(lines->recordCount(), 2);
    EXPECT_EQ(core::OpenItemsOfBillNO(m.dm, "XS-1"), nullptr);          // a bill without lines
}

TEST(KeyTexts, IncrementTrailingNumber)
{
    const std::pair<const char*, const char*> cases[] = {
        { "A-09", "A-10" }, { " B7 ", "B8" }, { "12", "13" }, { "999", "1000" }, { "X", "" }, { "", "" },
        { "D240115-007", "D240115-008" }, { "A0", "A1" },
        // Longer than any integer: counted on digit by digit.
        { "N99999999999999999999", "N100000000000000000000" },
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(core::IncrementTrailingNumber(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
}

TEST(KeyTexts, ZeroPaddingAndTimeStamp)
{
    EXPECT_EQ(core::ZeroPadNumber(3, 7), QStringLiteral("007"));
    EXPECT_EQ(core::ZeroPadNumber(3, 1234), QStringLiteral("234"));
    EXPECT_EQ(core::ZeroPadNumber(12, 5), QStringLiteral("00000005"));
    EXPECT_EQ(core::ZeroPadNumber(0, 5), QString());
    EXPECT_EQ(core::ZeroString(3), QStringLiteral("000"));
    EXPECT_EQ(core::ZeroString(0), QString());
    EXPECT_EQ(core::ZeroString(-2), QString());

    const QDateTime t(QDate(2024, 1, 15), QTime(8, 30, 5, 250));
    EXPECT_EQ(core::MakeTimeStampId(t, 7), QStringLiteral("2401153060525007"));
    core::FixedClock clock(t);
    core::TDM dm;
    dm.clock = &clock;
    const QString id = core::MakeTimeStampId(dm);
    EXPECT_EQ(id.size(), 16);
    EXPECT_TRUE(id.startsWith(QStringLiteral("24011530605250")));
    EXPECT_LT(id.right(2).toInt(), 99);
    dm.clock = nullptr;
}
