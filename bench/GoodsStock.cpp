// The material stock query (物料库存查询) and the stock summary of a month
// (物料库存汇总表) over 1,000,000 stock movements (20,000 receipt batches of
// 2,000 materials in 3 depots, the rest issues naming their batch, dated
// over three months) and over a tenth of that: each window's query against
// one set-based statement of the same figures, and the stock window opening
// empty. BENCH_PART picks "stock" or "jxc" (empty: both).
#include "BenchCommon.h"

#include "core/DataModule.h"
#include "core/Prompter.h"
#include "core/SizeSql.h"
#include "core/Sizes.h"
#include "db/Dataset.h"
#include "fixtures/ModuleDb.h"
#include "materials/GoodsReports.h"
#include "materials/GoodsStock.h"
#include "materials/StockModel.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <cmath>
#include <cstdio>
#include <map>

namespace {

constexpr int kMaterials = 2000;
constexpr int kDepots = 3;

// The month the stock summary is asked for; the documents are dated the
// evening before it, its last afternoon and the morning after it, so both
// ends of the period cut through them.
const QDate kMonthStart(2024, 1, 1);
const QDate kMonthEnd(2024, 1, 31);

// The date of document i: the three dates in turn per round of depots, so
// every depot has documents on each.
QString documentDate(const db::Dialect& d)
{
    QStringList dates;
    for (const QDateTime& dt : { QDateTime(kMonthStart.addDays(-1), QTime(18, 0)), QDateTime(kMonthEnd, QTime(17, 0)),
                                 QDateTime(kMonthEnd.addDays(1), QTime(8, 0)) })
        dates << QStringLiteral("CAST(%1 AS %2)").arg(d.dateTimeLiteral(dt), d.dateTimeType());
    return QStringLiteral("CASE (i / %1) % 3 WHEN 0 THEN %2 WHEN 1 THEN %3 ELSE %4 END").arg(kDepots).arg(dates[0], dates[1], dates[2]);
}

// batches receipt lines (20 a receipt), movements - batches issue lines
// (100 an issue) each naming a batch of its material; prices in quarters so
// that every sum is exact.
void fill(testsupport::ModuleDb& mdb, int movements, int batches)
{
    db::Connection& c = mdb.conn();
    const QString date = documentDate(c.dialect());
    db::Transaction tx(c);
    c.exec(QStringLiteral("INSERT INTO RolePopedomSet (RoleID, ModuleNO, MainID, IsBrowse, Popedom) VALUES (34, 341, 1, 1, '11111111111')"));
    c.exec(QStringLiteral("INSERT INTO Popedom (UserId, RoleID, IsHave) VALUES (:u, 34, 1)"), { { QStringLiteral("u"), mdb.dm.CurrentUserId } });
    c.exec(QStringLiteral("INSERT INTO Depot (DepotNO, Depot, DepotType) VALUES ('01', '主料仓', '材料仓库'), ('02', '辅料仓', '材料仓库'),"
                          " ('03', '五金仓', '材料仓库')"));
    c.exec(QStringLiteral("INSERT INTO GoodsType (TypeNO, TypeName, ParentID) VALUES ('01', '皮料', 0), ('02', '辅料', 0), ('03', '五金', 0)"));
    const QString firstType = c.scalar(QStringLiteral("SELECT MIN(TypeID) FROM GoodsType")).toString();
    c.exec(QStringLiteral("INSERT INTO Goods (GoodsNO, GoodsNO_BM, GoodsName, Recoll, TypeID, Unit, CostPrice) ") + bench::numbers(kMaterials)
           + QStringLiteral("SELECT i, 'M' || CAST(10000 + i AS varchar(12)), '材料' || CAST(i AS varchar(12)), 'CL' || CAST(i AS varchar(12)),"
                            " %1 + i % 3, '米', 2 + 0.25 * (i % 9) FROM n")
                 .arg(firstType));
    // count audited documents of a master table, numbered prefix + i, in
    // the depots in turn.
    auto documents = [&c, &date](const QString& table, const QString& prefix, const QString& billPrefix, int count) {
        c.exec(QStringLiteral("INSERT INTO %1 (ListNO, BillNO, State, Create_Date, BillType, DepotNO) ").arg(table) + bench::numbers(count)
               + QStringLiteral("SELECT '%1' || CAST(i AS varchar(12)), '%2' || CAST(i AS varchar(12)), 1, %3, 1,"
                                " '0' || CAST(1 + i % %4 AS varchar(2)) FROM n")
                     .arg(prefix, billPrefix, date)
                     .arg(kDepots));
    };
    documents(QStringLiteral("GoodsIN_Master"), QStringLiteral("I"), QStringLiteral("RK"), batches / 20 + 1);
    c.exec(QStringLiteral("INSERT INTO GoodsIN_Item (ListNO, GoodsNO, GoodsNO_BM, GoodsName, Unit, Qty, Price) ") + bench::numbers(batches)
           + QStringLiteral("SELECT 'I' || CAST(i / 20 + 1 AS varchar(12)), i % %1 + 1, 'M' || CAST(10000 + i % %1 + 1 AS varchar(12)),"
                            " '材料', '米', 1000, 1 + 0.25 * (i % 8) FROM n")
                 .arg(kMaterials));
    const qint64 first = c.scalar(QStringLiteral("SELECT MIN(ID) FROM GoodsIN_Item")).toLongLong();
    const int issues = movements - batches;
    documents(QStringLiteral("GoodsOut_Master"), QStringLiteral("U"), QStringLiteral("CK"), issues / 100 + 1);
    // Issue j takes from batch j % batches (the batch of ID first + that),
    // whose material is (that + 1) % materials + 1.
    c.exec(QStringLiteral("INSERT INTO GoodsOut_Item (ListNO, GIN_ID, GoodsNO, GoodsNO_BM, GoodsName, Unit, Qty, Price) ") + bench::numbers(issues)
           + QStringLiteral("SELECT 'U' || CAST(i / 100 + 1 AS varchar(12)), %1 + i % %2, (i % %2 + 1) % %3 + 1, 'M', '材料', '米',"
                            " 1 + i % 2, 1 FROM n")
                 .arg(first + materials::kGoodsInBatchOffset)
                 .arg(batches)
                 .arg(kMaterials));
    tx.commit();
    c.exec(QStringLiteral("ANALYZE"));
}

// The same figures summed per material and batch first, the names joined
// after; a row is kept while its quantity or a size is left.
QString setBasedStock(core::TDM& dm, const QDate& asOf)
{
    const QString until = dm.conn().dialect().dayStartLiteral(asOf.addDays(1));
    QString inner, outer, sizesLeft;
    for (const auto& s : core::SizeList(dm)) {
        inner += QStringLiteral(", SUM(a.Sign * a.%1) AS %1").arg(s.first);
        outer += QStringLiteral(", SUM(s.%1) AS %1").arg(s.first);
        sizesLeft += QStringLiteral(" OR ABS(SUM(s.%1)) > 0.001").arg(s.first);
    }
    return QStringLiteral("SELECT s.GoodsNO, b.GoodsNO_BM, b.GoodsName, b.TypeName, b.Unit, b.CostPrice AS Price, SUM(s.Qty) AS StockQty,"
                          " SUM(s.Qty * b.CostPrice) AS StockMoney%1"
                          " FROM (SELECT a.GoodsNO, COALESCE(a.GIN_ID, -a.GoodsNO) AS Batch, SUM(a.Sign * a.Qty) AS Qty%2"
                          " FROM V_GoodsStockMX a WHERE a.State = 1 AND a.Create_Date < %3 GROUP BY a.GoodsNO, COALESCE(a.GIN_ID, -a.GoodsNO)) s"
                          " LEFT OUTER JOIN V_GoodsStockMX_Slave b ON b.GIN_ID = s.Batch"
                          " GROUP BY s.GoodsNO, b.GoodsNO_BM, b.GoodsName, b.TypeNO, b.TypeName, b.Recoll, b.Unit, b.CostPrice"
                          " HAVING ABS(SUM(s.Qty)) > 0.001%4 ORDER BY b.TypeNO, b.Recoll, b.CostPrice")
        .arg(outer, inner, until, sizesLeft);
}

using Figures = std::map<std::pair<qint64, double>, std::pair<double, double>>;

Figures read(db::Connection& c, const QString& sql)
{
    Figures out;
    bench::readRows(c, sql, 1, [&out](const QSqlQuery& q) {
        out[{ q.value(0).toLongLong(), q.value(5).toDouble() }] = { q.value(6).toDouble(), q.value(7).toDouble() };
    });
    return out;
}

Figures windowFigures(const db::Dataset& ds)
{
    Figures out;
    for (int row = 0; row < ds.recordCount(); ++row)
        out[{ ds.valueAt(row, QStringLiteral("GoodsNO")).toLongLong(), ds.valueAt(row, QStringLiteral("Price")).toDouble() }] = {
            ds.valueAt(row, QStringLiteral("StockQty")).toDouble(), ds.valueAt(row, QStringLiteral("StockMoney")).toDouble()
        };
    return out;
}

// Times the window's query against the set-based statement once both have
// given the same figures (same: they did; what: the window's figures).
void timeWhenSame(const QString& name, const QString& what, bool same, int shownRows, size_t bareRows,
                  const std::function<void()>& setBased, const std::function<void()>& query)
{
    if (!same)
        throw db::DbError(QStringLiteral("%1: the window's %2 differs from the set-based statement's (%3 against %4 rows)")
                              .arg(name, what)
                              .arg(shownRows)
                              .arg(bareRows));
    double b = 0, s = 0;
    const double ratio = bench::medianRatio(3, setBased, query, &b, &s);
    bench::report(name, ratio, 1.5, b, s);
}

void stock(testsupport::ModuleDb& mdb, const QString& name)
{
    db::Connection& c = mdb.conn();

    // Opening the window: no rows yet, whatever the stock holds.
    std::vector<double> opens;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer t;
        t.start();
        materials::TfrmGoodsStock w(mdb.dm);
        w.FormCreate();
        w.FormShow();
        opens.push_back(double(t.nsecsElapsed()) / 1e6);
        if (!w.AdoItem.active() || w.AdoItem.recordCount() != 0)
            throw db::DbError(QStringLiteral("the stock window did not open empty"));
    }
    std::sort(opens.begin(), opens.end());
    std::printf("%s_open_empty/%s: %.1f ms (goal <= 50 ms)\n", qPrintable(name), qPrintable(bench::backend()), opens[2]);
    std::fflush(stdout);

    materials::TfrmGoodsStock w(mdb.dm);
    w.FormCreate();
    w.FormShow();
    // Every depot, as one asks for the whole stock.
    framework::setFilterValue(w.filters, QStringLiteral("DepotNO"), QString());
    const QString sql = setBasedStock(mdb.dm, mdb.dm.clk().today());
    Figures bare;
    auto setBased = [&] { bare = read(c, sql); };
    auto query = [&] { w.bbFindClick(); };
    query();
    setBased();
    timeWhenSame(name, QStringLiteral("stock"), !bare.empty() && windowFigures(w.AdoItem) == bare, w.AdoItem.recordCount(), bare.size(),
                 setBased, query);
}

// The summary's figures per depot and material, in the window's column
// order: quantity, price and amount of each group.
const QStringList kJxcGroups { QStringLiteral("F"),       QStringLiteral("In"), QStringLiteral("Out"), QStringLiteral("MoveIn"),
                               QStringLiteral("MoveOut"), QStringLiteral("SC"), QStringLiteral("E") };

QStringList jxcFigures()
{
    QStringList out;
    for (const QString& g : kJxcGroups)
        out << g + QStringLiteral("Qty") << g + QStringLiteral("Price") << g + QStringLiteral("Money");
    return out;
}

// The movements of the period summed per depot, material and batch first
// (the batch column as it stands, a movement without one keyed by its
// material after the sums), each batch's price joined to those sums, then
// summed per depot and material: one price look-up per batch instead of one
// per movement.
QString setBasedJxc(core::TDM& dm, const QDate& from, const QDate& to)
{
    const db::Dialect& d = dm.conn().dialect();
    const QString start = d.dayStartLiteral(from);
    const QString end = d.dayStartLiteral(to.addDays(1));
    QStringList perBatch, perMaterial, nonZero, cols;
    perBatch << QStringLiteral("SUM(CASE WHEN a.Create_Date < %1 THEN a.Sign * COALESCE(a.Qty, 0) ELSE 0 END) AS FQty").arg(start);
    for (int kind = 1; kind <= 5; ++kind)
        perBatch << QStringLiteral("SUM(CASE WHEN a.Create_Date >= %1 AND a.MoveKind = %2 THEN COALESCE(a.Qty, 0) ELSE 0 END) AS %3Qty")
                        .arg(start)
                        .arg(kind)
                        .arg(kJxcGroups[kind]);
    auto price = [](const QString& q, const QString& m) { return QStringLiteral("CASE WHEN %1 = 0 THEN 0 ELSE %2 / %1 END").arg(q, m); };
    for (int g = 0; g < 6; ++g) {
        const QString n = kJxcGroups[g];
        perMaterial << QStringLiteral("SUM(m.%1Qty) AS %1Qty, SUM(m.%1Qty * COALESCE(b.CostPrice, 0)) AS %1Money").arg(n);
        nonZero << QStringLiteral("s.%1Qty <> 0 OR s.%1Money <> 0").arg(n);
        cols << QStringLiteral("s.%1Qty, %2, s.%1Money").arg(n, price(QStringLiteral("s.") + n + QStringLiteral("Qty"),
                                                                        QStringLiteral("s.") + n + QStringLiteral("Money")));
    }
    const QString eq = QStringLiteral("(s.FQty + s.InQty - s.OutQty + s.MoveInQty - s.MoveOutQty + s.SCQty)");
    const QString em = QStringLiteral("(s.FMoney + s.InMoney - s.OutMoney + s.MoveInMoney - s.MoveOutMoney + s.SCMoney)");
    cols << eq + QStringLiteral(", ") + price(eq, em) + QStringLiteral(", ") + em;
    return QStringLiteral("SELECT s.DepotNO, s.GoodsNO, %1, g.GoodsNO_BM, g.GoodsName, t.TypeName FROM ("
                          "SELECT m.DepotNO, m.GoodsNO, %2 FROM ("
                          "SELECT a.DepotNO, a.GoodsNO, a.GIN_ID, %3 FROM V_GoodsStockMX a"
                          " WHERE a.State = 1 AND a.Create_Date < %4 GROUP BY a.DepotNO, a.GoodsNO, a.GIN_ID) m"
                          " LEFT OUTER JOIN V_GoodsStockMX_Slave b ON b.GIN_ID = COALESCE(m.GIN_ID, -m.GoodsNO) GROUP BY m.DepotNO, m.GoodsNO) s"
                          " LEFT OUTER JOIN Goods g ON g.GoodsNO = s.GoodsNO LEFT OUTER JOIN GoodsType t ON t.TypeID = g.TypeID"
                          " WHERE %5 ORDER BY s.DepotNO, t.TypeNO, g.GoodsNO_BM")
        .arg(cols.join(QStringLiteral(", ")), perMaterial.join(QStringLiteral(", ")), perBatch.join(QStringLiteral(", ")), end,
             nonZero.join(QStringLiteral(" OR ")));
}

QString figureText(const std::vector<double>& v)
{
    QStringList out;
    for (double x : v)
        out << QString::number(x, 'g', 17);
    return out.join(QLatin1Char(' '));
}

// The stock summary of one month over every depot, asked through the
// window's 查询 as a user does.
void jxc(testsupport::ModuleDb& mdb, const QString& name)
{
    db::Connection& c = mdb.conn();
    c.exec(QStringLiteral("INSERT INTO RolePopedomSet (RoleID, ModuleNO, MainID, IsBrowse, Popedom) VALUES (34, 343, 1, 1, '11111')"));
    materials::TfrmGoodsJXC w(mdb.dm);
    w.FormCreate();
    w.FormShow();
    framework::setFilterValue(w.filters, QStringLiteral("DepotNO"), QString());
    framework::setFilterValue(w.filters, QStringLiteral("StartDate"), kMonthStart.toString(QStringLiteral("yyyy-MM-dd")));
    framework::setFilterValue(w.filters, QStringLiteral("EndDate"), kMonthEnd.toString(QStringLiteral("yyyy-MM-dd")));
    const QString sql = setBasedJxc(mdb.dm, kMonthStart, kMonthEnd);
    const QStringList figures = jxcFigures();
    bench::KeyedFigures bare;
    // The depot codes here are numbers, so they serve as the first key.
    auto setBased = [&] { bare = bench::readKeyedFigures(c, sql, int(figures.size())); };
    auto query = [&] { w.bbFilterClick(); };
    query();
    setBased();
    const bench::KeyedFigures shown = bench::keyedFigures(w.AdoItem, QStringLiteral("DepotNO"), QStringLiteral("GoodsNO"), figures);
    // The month must cut through the movements: an opening balance, receipts
    // and issues in it (FQty, InQty, OutQty).
    double opening = 0, received = 0, issued = 0;
    for (const auto& [k, v] : bare) {
        opening += std::abs(v[0]);
        received += v[3];
        issued += v[6];
    }
    if (opening == 0 || received == 0 || issued == 0)
        throw db::DbError(QStringLiteral("%1: the month has no opening balance, receipts or issues").arg(name));
    for (const auto& [k, v] : bare) {
        const auto it = shown.find(k);
        if (it == shown.end() || it->second != v) {
            throw db::DbError(QStringLiteral("%1: the summary of depot %2, material %3 differs from the set-based statement's"
                                             " (window %4, set-based %5; columns %6)")
                                  .arg(name)
                                  .arg(k.first)
                                  .arg(k.second)
                                  .arg(it == shown.end() ? QStringLiteral("no row") : figureText(it->second), figureText(v),
                                       figures.join(QLatin1Char(' '))));
        }
    }
    timeWhenSame(name, QStringLiteral("summary"), shown == bare, w.AdoItem.recordCount(), bare.size(), setBased, query);
}

// One data set of the size given, measured by the parts asked for.
void measure(int movements, int batches, const QString& scale, const QByteArray& part)
{
    testsupport::ModuleDb mdb;
    const bench::MeasuredModule measured(mdb.dm);
    mdb.clock.set(QDateTime(QDate(2024, 3, 5), QTime(10, 0)));
    fill(mdb, movements, batches);
    if (part.isEmpty() || part == "stock")
        stock(mdb, QStringLiteral("stock_query_") + scale);
    if (part.isEmpty() || part == "jxc")
        jxc(mdb, QStringLiteral("jxc_") + scale);
}

} // namespace

int main(int argc, char** argv)
{
    return bench::forEachBackend(argc, argv, [] {
        const QByteArray part = qgetenv("BENCH_PART");
        measure(100000, 2000, QStringLiteral("100k"), part);
        measure(1000000, 20000, QStringLiteral("1m"), part);
    });
}
