// A Dataset read in pages on both back ends: the first page at open, the
// rest as the cursor reaches it or as soon as every row counts, and never a
// row twice or a row missed when rows are written between pages.
#include "db/Dataset.h"
#include "db/Schema.h"
#include "fixtures/TestDb.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace db;

namespace {

constexpr int kRows = 237;
constexpr int kPage = 10;

QString listNO(int i) { return QStringLiteral("P%1").arg(i, 5, 10, QLatin1Char('0')); }

class DatasetPaging : public ::testing::Test {
protected:
    void SetUp() override
    {
        SchemaRegistry local;
        TableBuilder(local, "DsPaged", "test")
            .text("ListNO", 20).key()
            .text("Customer", 20)
            .integer("Qty");
        for (const TableDef* t : local.tables()) {
            SchemaRegistry::instance().addTable(*t);
            for (const QString& sql : SchemaInstaller(c(), local).createStatements(*t, {}))
                c().exec(sql);
        }
        Transaction tx(c());
        for (int i = 0; i < kRows; ++i)
            c().exec("INSERT INTO DsPaged (ListNO, Customer, Qty) VALUES (:l, :c, :q)",
                     { { "l", listNO(i) }, { "c", QStringLiteral("客户%1").arg(i % 7) }, { "q", i } });
        tx.commit();
    }
    void TearDown() override
    {
        SchemaRegistry& reg = SchemaRegistry::instance();
        QList<TableDef> keep;
        for (const TableDef* t : reg.tables())
            if (t->area != QLatin1String("test"))
                keep << *t;
        QList<ViewDef> views;
        for (const ViewDef* v : reg.views())
            views << *v;
        reg.clear();
        for (const TableDef& t : keep)
            reg.addTable(t);
        for (const ViewDef& v : views)
            reg.addView(v);
    }
    Connection& c() { return tdb.conn(); }
    void openPaged(Dataset& ds, const QString& sql = "SELECT *\nFROM DsPaged\nORDER BY ListNO")
    {
        ds.setPageSize(kPage);
        ds.setSql(sql);
        ds.open();
    }
    // Every row's key walking the cursor from the first row to the end.
    static QStringList walk(Dataset& ds)
    {
        QStringList keys;
        for (ds.first(); !ds.eof(); ds.next())
            keys << ds.asString("ListNO");
        return keys;
    }
    static QStringList allKeys()
    {
        QStringList keys;
        for (int i = 0; i < kRows; ++i)
            keys << listNO(i);
        return keys;
    }

    testsupport::TestDatabase tdb;
};

TEST_F(DatasetPaging, OpensOnTheFirstPageAndReadsOnAsTheCursorMoves)
{
    Dataset ds(&c());
    openPaged(ds);
    EXPECT_EQ(ds.fetchedCount(), kPage);
    EXPECT_TRUE(ds.canFetchMore());
    EXPECT_FALSE(ds.isEmpty());
    EXPECT_EQ(ds.asString("ListNO"), listNO(0));

    // The cursor walks past the page: every row once, in order.
    EXPECT_EQ(walk(ds), allKeys());
    EXPECT_FALSE(ds.canFetchMore());
    EXPECT_EQ(ds.recordCount(), kRows);

    // A grid asks for a page at a time; setRecNo and valueAt read up to their row.
    Dataset grid(&c());
    openPaged(grid);
    grid.fetchMore();
    EXPECT_GT(grid.fetchedCount(), kPage);
    EXPECT_EQ(grid.valueAt(150, "ListNO").toString(), listNO(150));
    grid.setRecNo(200);
    EXPECT_EQ(grid.asString("ListNO"), listNO(199));
}

TEST_F(DatasetPaging, WhatNeedsEveryRowReadsTheRestFirst)
{
    Dataset ds(&c());
    openPaged(ds);
    ds.last();
    EXPECT_EQ(ds.asString("ListNO"), listNO(kRows - 1));
    EXPECT_FALSE(ds.canFetchMore());

    Dataset located(&c());
    openPaged(located);
    EXPECT_TRUE(located.locate("ListNO", listNO(3)));
    EXPECT_TRUE(located.canFetchMore());   // found among the rows held
    EXPECT_TRUE(located.locate("ListNO", listNO(230)));
    EXPECT_EQ(located.asString("ListNO"), listNO(230));
    EXPECT_FALSE(located.locate("ListNO", "none"));

    Dataset filtered(&c());
    openPaged(filtered);
    filtered.setFilter("Customer = '客户3'");
    int expected = 0;
    for (int i = 0; i < kRows; ++i)
        expected += i % 7 == 3;
    EXPECT_EQ(filtered.recordCount(), expected);
    for (filtered.first(); !filtered.eof(); filtered.next())
        EXPECT_EQ(filtered.asString("Customer"), "客户3");

    Dataset sorted(&c());
    openPaged(sorted);
    sorted.setSort("Qty DESC");
    sorted.first();
    EXPECT_EQ(sorted.asString("ListNO"), listNO(kRows - 1));
    EXPECT_EQ(sorted.recordCount(), kRows);

    Dataset copy;
    copy.copyFrom(ds);
    EXPECT_EQ(copy.recordCount(), kRows);
}

TEST_F(DatasetPaging, StatementsThatCannotBePagedAreReadWhole)
{
    for (const char* sql : { "SELECT * FROM DsPaged",                                           // no order
                             "SELECT Customer, SUM(Qty) AS Qty FROM DsPaged GROUP BY Customer ORDER BY Customer",
                             "SELECT a.* FROM DsPaged a JOIN DsPaged b ON b.ListNO = a.ListNO ORDER BY a.ListNO",
                             "SELECT * FROM DsPaged ORDER BY ListNO LIMIT 100" }) {
        SCOPED_TRACE(sql);
        Dataset ds(&c());
        openPaged(ds, sql);
        EXPECT_FALSE(ds.canFetchMore());
        EXPECT_EQ(ds.fetchedCount(), ds.recordCount());
    }
    // Ordered by a column that repeats: the key keeps the pages apart.
    Dataset ds(&c());
    openPaged(ds, "SELECT *\nFROM DsPaged\nORDER BY Customer -- by customer");
    QStringList keys = walk(ds);
    EXPECT_EQ(keys.size(), kRows);
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), kRows);
}

TEST_F(DatasetPaging, RowsWrittenBetweenPagesAreNeitherLostNorRepeated)
{
    Dataset ds(&c());
    openPaged(ds);
    // Deleted and added here, saved: the later pages still hold every other row once.
    ds.locate("ListNO", listNO(2));
    ds.remove();
    ds.append();
    ds.setValue("ListNO", "P00100a");
    ds.setValue("Qty", 1000);
    ds.post();
    ds.applyUpdates("DsPaged");
    // Another user adds a bill that sorts among the rows held.
    c().exec("INSERT INTO DsPaged (ListNO, Qty) VALUES ('P00003a', 1)");
    EXPECT_TRUE(ds.canFetchMore());

    QStringList keys = walk(ds);
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), keys.size()) << "a row read twice";
    QStringList expected = allKeys();
    expected.removeOne(listNO(2));
    expected << "P00100a" << "P00003a";
    std::sort(keys.begin(), keys.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(keys, expected);
}

TEST_F(DatasetPaging, AListOpenedAgainReadsTheTableAsItIsNow)
{
    // Every window opens its list with the same text again: what changed in
    // between must show - another workstation's row, a column another
    // workstation added to the table (read without a crash: this
    // connection's copy of the schema is older), and the type the registry
    // declares for that column later.
    const QString sql = QStringLiteral("SELECT *\nFROM DsPaged\nORDER BY ListNO");
    {
        Dataset first(&c());
        openPaged(first, sql);
        EXPECT_EQ(first.asString("ListNO"), listNO(0));
        EXPECT_LT(first.fieldIndex("Extra"), 0);
    }
    std::unique_ptr<Connection> other = tdb.openAnother();
    other->exec("INSERT INTO DsPaged (ListNO, Qty) VALUES ('P', 5)");
    other->exec("ALTER TABLE DsPaged ADD Extra varchar(20)");
    other->exec("UPDATE DsPaged SET Extra = '1.5' WHERE ListNO = 'P'");
    {
        Dataset again(&c());
        openPaged(again, sql);
        EXPECT_EQ(again.asString("ListNO"), "P");
        ASSERT_GE(again.fieldIndex("Extra"), 0);
        EXPECT_EQ(again.field("Extra").type, FieldType::String);
        EXPECT_EQ(again.asString("Extra"), "1.5");
        EXPECT_EQ(walk(again).size(), kRows + 1);
    }
    TableDef declared = *SchemaRegistry::instance().table("DsPaged");
    ColumnDef extra;
    extra.name = "Extra";
    extra.type = ColType::Float;
    declared.columns << extra;
    SchemaRegistry::instance().addTable(declared);
    Dataset typed(&c());
    openPaged(typed, sql);
    EXPECT_EQ(typed.field("Extra").type, FieldType::Float);
    EXPECT_DOUBLE_EQ(typed.asFloat("Extra"), 1.5);
}

TEST_F(DatasetPaging, RefreshKeepsTheRowsReadAndTheCursor)
{
    Dataset ds(&c());
    openPaged(ds);
    ds.setRecNo(25);
    const int held = ds.fetchedCount();
    ds.refresh();
    EXPECT_EQ(ds.asString("ListNO"), listNO(24));
    EXPECT_GE(ds.fetchedCount(), held);
    EXPECT_TRUE(ds.canFetchMore());
    EXPECT_EQ(walk(ds), allKeys());

    // An appended row not yet saved stays last while pages come in before it.
    Dataset typed(&c());
    openPaged(typed);
    typed.append();
    typed.setValue("ListNO", "ZZnew");
    typed.fetchMore();
    EXPECT_EQ(typed.asString("ListNO"), "ZZnew");
    EXPECT_EQ(typed.state(), DatasetState::Insert);
    typed.cancel();
    EXPECT_EQ(typed.recordCount(), kRows);
}

} // namespace
