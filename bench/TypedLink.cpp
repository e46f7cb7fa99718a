// The upgrade's link of typed models (the first start of this version on an
// older database) over 200,000 lines typed with a model and no product:
// 1,000 models, 600 of one product, 200 of two (标准 and 加宽) and 200 of
// none, the lines spread over orders, production orders, receipts and
// delivery notes with 规格 empty, missing or 标准. The program's step (as
// the start runs it, in its transaction) against one UPDATE per table that
// links the same lines by a correlated look-up of this data's products; both
// must link the same lines to the same products.
#include "BenchCommon.h"

#include "app/Install.h"
#include "db/Connection.h"
#include "fixtures/ModuleDb.h"

#include <QElapsedTimer>
#include <algorithm>
#include <vector>

namespace {

constexpr int kLines = 200000;
constexpr int kModels = 1000;

const struct {
    const char* table;
    int share;   // of every 10 lines
} kTables[] = { { "Order_Item", 4 }, { "Make_Item", 1 }, { "ProductWGIn_Item", 2 }, { "Sale_Item", 3 } };

void fill(db::Connection& c)
{
    db::Transaction tx(c);
    // M1001..M1600 one product, M1601..M1800 two, M1801..M2000 none.
    c.exec(QStringLiteral("INSERT INTO Product (ProductNO, Spec, Unit) ") + bench::numbers(800)
           + QStringLiteral("SELECT 'M' || CAST(1000 + i AS varchar(12)), CASE WHEN i > 600 THEN '标准' ELSE NULL END, '双' FROM n"));
    c.exec(QStringLiteral("INSERT INTO Product (ProductNO, Spec, Unit) ") + bench::numbers(200)
           + QStringLiteral("SELECT 'M' || CAST(1600 + i AS varchar(12)), '加宽', '双' FROM n"));
    int first = 0;
    for (const auto& t : kTables) {
        const int count = kLines / 10 * t.share;
        // Model by line, 规格 NULL, '' or 标准 by thousands; now and then a
        // model stored with a blank after it.
        c.exec(QStringLiteral("INSERT INTO %1 (ListNO, ProductNO, Type, Spec, Unit, Qty) ").arg(QLatin1String(t.table))
               + bench::numbers(count)
               + QStringLiteral("SELECT 'L' || CAST((i + %1) / 50 AS varchar(12)),"
                                " 'M' || CAST(1001 + (i + %1) % %2 AS varchar(12)) || CASE WHEN (i + %1) % 997 = 0 THEN ' ' ELSE '' END,"
                                " '男鞋', CASE ((i + %1) / %2) % 3 WHEN 0 THEN NULL WHEN 1 THEN '' ELSE '标准' END, '双', 1 FROM n")
                     .arg(first)
                     .arg(kModels));
        first += count;
    }
    tx.commit();
}

// Every line unlinked again, and the step not done.
void reset(db::Connection& c)
{
    db::Transaction tx(c);
    for (const auto& t : kTables)
        c.exec(QStringLiteral("UPDATE %1 SET P_ID = NULL").arg(QLatin1String(t.table)));
    c.exec(QStringLiteral("DELETE FROM DataUpgrade"));
    tx.commit();
}

// Per table, the lines linked and the sum of their products.
std::vector<qint64> links(db::Connection& c)
{
    std::vector<qint64> out;
    for (const auto& t : kTables) {
        const auto r = c.rows(QStringLiteral("SELECT COUNT(P_ID) AS n, SUM(P_ID) AS s FROM %1").arg(QLatin1String(t.table))).front();
        out.push_back(r.value(QStringLiteral("n")).toLongLong());
        out.push_back(r.value(QStringLiteral("s")).toLongLong());
    }
    return out;
}

void bare(db::Connection& c)
{
    db::Transaction tx(c);
    for (const auto& t : kTables)
        c.exec(QStringLiteral("UPDATE %1 SET P_ID = (SELECT MIN(p.ID) FROM Product p WHERE p.ProductNO = TRIM(%1.ProductNO)"
                              " AND (COALESCE(%1.Spec, '') = '' OR COALESCE(p.Spec, '') = '' OR p.Spec = %1.Spec) HAVING COUNT(*) = 1)"
                              " WHERE P_ID IS NULL")
                   .arg(QLatin1String(t.table)));
    tx.commit();
}

double timed(const std::function<void()>& fn)
{
    QElapsedTimer t;
    t.start();
    fn();
    return double(t.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    return bench::forEachBackend(argc, argv, [] {
        testsupport::ModuleDb mdb;
        db::Connection& c = mdb.conn();
        fill(c);
        const int runs = qEnvironmentVariableIntValue("BENCH_RUNS") > 0 ? qEnvironmentVariableIntValue("BENCH_RUNS") : 3;
        std::vector<double> b, s;
        for (int i = 0; i < runs; ++i) {
            reset(c);
            b.push_back(timed([&c] { bare(c); }));
            const std::vector<qint64> expected = links(c);
            reset(c);
            s.push_back(timed([&c] { app::upgradeDatabaseData(c); }));
            if (links(c) != expected)
                throw db::DbError(QStringLiteral("the link and the bare statement linked different lines"));
        }
        const double bareMs = median(b), programMs = median(s);
        bench::report(QStringLiteral("typed_link_200k"), programMs / std::max(bareMs, 1e-6), 3, bareMs, programMs);
    });
}
