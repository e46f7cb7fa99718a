// Loading 100,000 rows of 30 columns into a Dataset against a bare
// forward-only QSqlQuery loop reading every value; also the heap a loaded
// Dataset holds.
#include "BenchCommon.h"

#include "db/Dataset.h"
#include "db/DatasetRow.h"
#include "db/Schema.h"
#include "fixtures/TestDb.h"

#include <QSqlQuery>
#include <cstdio>

namespace {

constexpr int kRows = 100000;

// The schema registry outlives one back end's run, while the body runs once for each, so the flag
// keeps the table from being registered twice. The columns add up to 30: the ID, 10 texts, 8
// integers, 6 floats and 5 dates.
void registerTable()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    db::TableBuilder t(db::SchemaRegistry::instance(), QStringLiteral("BenchLoad"), QStringLiteral("bench"));
    t.identity(QStringLiteral("ID")).key();
    for (int i = 1; i <= 10; ++i)
        t.text(QStringLiteral("Text%1").arg(i), 20);
    for (int i = 1; i <= 8; ++i)
        t.integer(QStringLiteral("Int%1").arg(i));
    for (int i = 1; i <= 6; ++i)
        t.flt(QStringLiteral("Num%1").arg(i));
    for (int i = 1; i <= 5; ++i)
        t.dateTime(QStringLiteral("Date%1").arg(i));
}

void fill(db::Connection& c)
{
    // Must come first: the table is looked up in the registry just below and the result is
    // dereferenced.
    registerTable();
    db::SchemaInstaller installer(c, db::SchemaRegistry::instance());
    for (const QString& sql : installer.createStatements(*db::SchemaRegistry::instance().table(QStringLiteral("BenchLoad")), {}))
        c.exec(sql);
    // Names the 29 columns besides ID, which the database numbers itself. Their order, texts,
    // integers, floats, dates, has to match the order of the binds in the row loop.
    QStringList cols, marks;
    for (int i = 1; i <= 10; ++i)
        cols << QStringLiteral("Text%1").arg(i);
    for (int i = 1; i <= 8; ++i)
        cols << QStringLiteral("Int%1").arg(i);
    for (int i = 1; i <= 6; ++i)
        cols << QStringLiteral("Num%1").arg(i);
    for (int i = 1; i <= 5; ++i)
        cols << QStringLiteral("Date%1").arg(i);
    for (int i = 0; i < cols.size(); ++i)
        marks << QStringLiteral("?");
    db::Transaction tx(c);
    QSqlQuery q(c.database());
    q.prepare(QStringLiteral("INSERT INTO BenchLoad (%1) VALUES (%2)").arg(cols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
    const QDateTime base(QDate(2026, 1, 1), QTime(8, 0));
    // Values differ from row to row: for r = 2 the first of each kind are 文本2-1, 17, 1.5 and the
    // base time plus 121 seconds.
    for (int r = 0; r < kRows; ++r) {
        for (int i = 1; i <= 10; ++i)
            q.addBindValue(QStringLiteral("文本%1-%2").arg(r).arg(i));
        for (int i = 1; i <= 8; ++i)
            q.addBindValue(r * 8 + i);
        for (int i = 1; i <= 6; ++i)
            q.addBindValue(r * 0.25 + i);
        for (int i = 1; i <= 5; ++i)
            q.addBindValue(c.bindValue(base.addSecs(qint64(r) * 60 + i)));
        if (!q.exec())
            throw db::DbError(q.lastError().text());
    }
    tx.commit();
}

} // namespace

int main(int argc, char** argv)
{
    return bench::forEachBackend(argc, argv, [] {
        testsupport::TestDatabase tdb;
        fill(tdb.conn());
        const QString sql = QStringLiteral("SELECT *\nFROM BenchLoad");
        qint64 sink = 0;
        // Reads all 30 values of each row, the least work that brings the same data into the
        // program.
        auto bare = [&] {
            QSqlQuery q(tdb.conn().database());
            q.setForwardOnly(true);
            q.exec(sql);
            const int n = q.record().count();
            while (q.next())
                for (int i = 0; i < n; ++i)
                    sink += q.value(i).isValid();
        };
        // Building the Dataset, loading it and freeing its rows all fall within the measured time.
        auto load = [&] {
            db::Dataset ds(&tdb.conn());
            ds.setSql(sql);
            ds.open();
            sink += ds.recordCount();
        };
        double b = 0, s = 0;
        const double ratio = bench::medianRatio(5, bare, load, &b, &s);
        bench::report(QStringLiteral("dataset_load"), ratio, 1.5, b, s);

        // The heap and the blocks a Dataset maps for large results.
        auto inUse = [] { return bench::heapInUse() + db::RowArena::mappedBytes(); };
        // Taken when the Datasets of the timed runs are gone, so what they held does not count.
        const qint64 before = inUse();
        {
            db::Dataset ds(&tdb.conn());
            ds.setSql(sql);
            ds.open();
            // Measured while ds is still open; the difference to before is what the loaded rows
            // and the Dataset itself hold. Dividing by 1048576 turns bytes into units of 1024 *
            // 1024.
            const qint64 after = inUse();
            std::printf("dataset_memory/%s: %.1f MB for %d x %d\n", qPrintable(bench::backend()),
                        double(after - before) / 1048576.0, ds.recordCount(), ds.fieldCount());
        }
        // The condition does not come true, as sink only adds up flags and row counts; it gives
        // the values read above a use.
        if (sink < 0)
            std::printf("%lld\n", sink);
    });
}
