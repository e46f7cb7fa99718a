/*
 * Times a bare piece of work against the program's own way to the same result and prints the ratio
 * of the two. A benchmark's main hands its body to forEachBackend, which sets the environment for
 * one back end after another and turns an exception into a failed exit code. Inside the body,
 * medianRatio or the caller's own loop collects timings, and report prints them under the current
 * back end's name. The remaining helpers build test data, measure the heap, and read rows from a
 * query or a Dataset into maps of one shape, so that both sides can be compared.
 */
#include "BenchCommon.h"

#include "fixtures/ModuleDb.h"

#include "db/Connection.h"
#include "db/Dataset.h"
#include "fixtures/TestDb.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <vector>

namespace bench {

namespace {

// Takes its own copy, so sorting leaves the caller's order alone. Needs at least one value. An
// even count averages the two middle ones: 1, 2, 4, 9 gives (2 + 4) / 2 = 3.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double timeMs(const std::function<void()>& fn)
{
    QElapsedTimer t;
    t.start();
    fn();
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

double medianMs(int runs, const std::function<void()>& fn)
{
    std::vector<double> v;
    for (int i = 0; i < runs; ++i)
        v.push_back(timeMs(fn));
    return median(v);
}

// The median is taken over the ratios of the pairs, not as a quotient of the two medians: pairs
// 10/15, 20/30 and 10/12 ms give 1.5, 1.5 and 1.2, so 1.5, although the second pair ran under
// load.
double medianRatio(int runs, const std::function<void()>& bare, const std::function<void()>& subject,
                   double* bareMs, double* subjectMs)
{
    std::vector<double> ratios, b, s;
    for (int i = 0; i < runs; ++i) {
        const double tb = timeMs(bare);
        const double ts = timeMs(subject);
        b.push_back(tb);
        s.push_back(ts);
        // The floor of 1e-6 ms keeps a bare run too short to measure from dividing by zero.
        ratios.push_back(ts / std::max(tb, 1e-6));
    }
    if (bareMs)
        *bareMs = median(b);
    if (subjectMs)
        *subjectMs = median(s);
    return median(ratios);
}

QString backend() { return testsupport::backendName(); }

void reportMedians(const QString& name, double goal, std::vector<double> ratios, std::vector<double> bareMs,
                   std::vector<double> subjectMs)
{
    // Each list is sorted on its own, so the three printed values may come from different runs and
    // the ratio need not equal the quotient of the times. An even count takes the upper middle
    // value; an empty list makes at() throw.
    for (std::vector<double>* v : { &ratios, &bareMs, &subjectMs })
        std::sort(v->begin(), v->end());
    const size_t middle = ratios.size() / 2;
    report(name, ratios.at(middle), goal, bareMs.at(middle), subjectMs.at(middle));
}

void report(const QString& name, double ratio, double goal, double bareMs, double subjectMs)
{
    if (goal > 0)
        std::printf("%s/%s: %.2f (bare %.1f ms, program %.1f ms, goal <= %g)\n", qPrintable(name), qPrintable(backend()), ratio,
                    bareMs, subjectMs, goal);
    else   // a comparison shown for information, not one of the goals
        std::printf("%s/%s: %.2f (bare %.1f ms, program %.1f ms)\n", qPrintable(name), qPrintable(backend()), ratio, bareMs,
                    subjectMs);
    std::fflush(stdout);
}

int forEachBackend(int argc, char** argv, const std::function<void()>& body)
{
    // Has to precede QApplication, which picks its platform plugin when constructed. A value
    // already set by the user wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString only = qEnvironmentVariable("BENCH_DB");
    int rc = 0;
    for (const char* b : { "sqlite", "pgsql" }) {
        if (!only.isEmpty() && only != QLatin1String(b))
            continue;
        // Set before the probe and the body, since both open their databases by it.
        qputenv("ERP_TEST_DB", b);
        try {
            if (QLatin1String(b) == QLatin1String("pgsql")) {
                // Reachable at all? A bench is no place for a long wait.
                testsupport::TestDatabase probe;
            }
        } catch (const std::exception& e) {
            // A skipped back end leaves rc at 0; only a body that throws makes the exit code 1,
            // and the loop still goes on to the next back end.
            std::printf("pgsql: skipped (%s)\n", e.what());
            continue;
        }
        try {
            body();
        } catch (const std::exception& e) {
            std::printf("%s: failed: %s\n", b, e.what());
            rc = 1;
        }
    }
    return rc;
}

qint64 heapInUse()
{
    // uordblks counts the bytes in use within malloc's arenas, hblkhd those in blocks it mapped
    // separately; large allocations show up only in the latter.
    const struct mallinfo2 mi = mallinfo2();
    return qint64(mi.uordblks + mi.hblkhd);
}

QString numbers(const QString& upTo)
{
    // upTo goes into the text as it is, so it may be an SQL expression too. With 3 the recursion
    // yields 1, 2, 3 and stops, as 3 < 3 fails; the first row, 1, comes even for 0.
    return QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) ").arg(upTo);
}

const QStringList& sizeColumns()
{
    static const QStringList s = [] {
        QStringList out;
        for (int i = 36; i <= 44; ++i)
            out << QStringLiteral("Size%1").arg(i);
        return out;
    }();
    return s;
}

void useSizeColumns(testsupport::ModuleDb& mdb)
{
    QList<QPair<QString, QString>> sizes;
    for (const QString& s : sizeColumns())
        sizes << qMakePair(s, s.mid(4));
    // mid(4) drops the "Size" prefix: Size36 gets the label 36.
    mdb.setSizes(sizes);
}

void readRows(db::Connection& c, const QString& sql, int rest, const std::function<void(const QSqlQuery&)>& row)
{
    QSqlQuery q(c.database());
    // Must be set before exec. The driver then need not keep rows already passed, so the callback
    // may read only the current row.
    q.setForwardOnly(true);
    if (!q.exec(sql))
        throw db::DbError(q.lastError().text());
    const int n = q.record().count();
    while (q.next()) {
        row(q);
        for (int k = rest; k < n; ++k)
            (void)q.value(k);
    }
}

KeyedFigures readKeyedFigures(db::Connection& c, const QString& sql, int figures)
{
    KeyedFigures out;
    // The two keys are columns 0 and 1, the figures follow from 2. With 3 figures the callback
    // reads columns 0 to 4 and readRows reads the rest from 5 on.
    readRows(c, sql, 2 + figures, [&](const QSqlQuery& q) {
        std::vector<double> v;
        for (int k = 0; k < figures; ++k)
            v.push_back(q.value(2 + k).toDouble());
        // A later row with the same pair of keys replaces the earlier one, here and in
        // keyedFigures.
        out[{ q.value(0).toLongLong(), q.value(1).toLongLong() }] = v;
    });
    return out;
}

// Column positions are looked up once, before the loop over the rows. For a comparison with
// readKeyedFigures, the names must be given in the order of the statement's figure columns,
// because the vectors are compared by position.
KeyedFigures keyedFigures(const db::Dataset& ds, const QString& keyA, const QString& keyB, const QStringList& figures)
{
    KeyedFigures out;
    const int a = ds.fieldIndex(keyA);
    const int b = ds.fieldIndex(keyB);
    std::vector<int> cols;
    for (const QString& f : figures)
        cols.push_back(ds.fieldIndex(f));
    for (int row = 0; row < ds.recordCount(); ++row) {
        std::vector<double> v;
        for (int col : cols)
            v.push_back(ds.valueAt(row, col).toDouble());
        out[{ ds.valueAt(row, a).toLongLong(), ds.valueAt(row, b).toLongLong() }] = v;
    }
    return out;
}

} // namespace bench
