// The material stock query (物料库存查询) over 1,000,000 stock movements
// (20,000 receipt batches of 2,000 materials in 3 depots, the rest issues
// naming their batch) and over a tenth of that: the window's query against
// one set-based statement of the same figures, and the window opening empty.
#include "BenchCommon.h"

#include "core/DataModule.h"
#include "core/Prompter.h"
#include "core/SizeSql.h"
#include "core/Sizes.h"
#include "db/Dataset.h"
#include "fixtures/ModuleDb.h"
#include "materials/GoodsStock.h"
#include "materials/StockModel.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <cstdio>
#include <map>

namespace {

constexpr int kMaterials = 2000;
constexpr int kDepots = 3;

// batches receipt lines (20 a receipt), movements - batches issue lines
// (100 an issue) each naming a batch of its material; prices in quarters so
// that every sum is exact.
void fill(testsupport::ModuleDb& mdb, int movements, int batches)
{
    db::Connection& c = mdb.conn();
    const QString date = c.dialect().dateTimeLiteral(QDateTime(QDate(2024, 1, 10), QTime(9, 0)));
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
    c.exec(QStringLiteral("INSERT INTO GoodsIN_Master (ListNO, BillNO, State, Create_Date, BillType, DepotNO) ") + bench::numbers(batches / 20 + 1)
           + QStringLiteral("SELECT 'I' || CAST(i AS varchar(12)), 'RK' || CAST(i AS varchar(12)), 1, %1, 1, '0' || CAST(1 + i % %2 AS varchar(2))"
                            " FROM n")
                 .arg(date)
                 .arg(kDepots));
    c.exec(QStringLiteral("INSERT INTO GoodsIN_Item (ListNO, GoodsNO, GoodsNO_BM, GoodsName, Unit, Qty, Price) ") + bench::numbers(batches)
           + QStringLiteral("SELECT 'I' || CAST(i / 20 + 1 AS varchar(12)), i % %1 + 1, 'M' || CAST(10000 + i % %1 + 1 AS varchar(12)),"
                            " '材料', '米', 1000, 1 + 0.25 * (i % 8) FROM n")
                 .arg(kMaterials));
    const qint64 first = c.scalar(QStringLiteral("SELECT MIN(ID) FROM GoodsIN_Item")).toLongLong();
    const int issues = movements - batches;
    c.exec(QStringLiteral("INSERT INTO GoodsOut_Master (ListNO, BillNO, State, Create_Date, BillType, DepotNO) ") + bench::numbers(issues / 100 + 1)
           + QStringLiteral("SELECT 'U' || CAST(i AS varchar(12)), 'CK' || CAST(i AS varchar(12)), 1, %1, 1, '0' || CAST(1 + i % %2 AS varchar(2))"
                            " FROM n")
                 .arg(date)
                 .arg(kDepots));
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
// after.
QString setBasedStock(core::TDM& dm, const QDate& asOf)
{
    const QString until = dm.conn().dialect().dayStartLiteral(asOf.addDays(1));
    QString inner, outer;
    for (const auto& s : core::SizeList(dm)) {
        inner += QStringLiteral(", SUM(a.Sign * a.%1) AS %1").arg(s.first);
        outer += QStringLiteral(", SUM(s.%1) AS %1").arg(s.first);
    }
    return QStringLiteral("SELECT s.GoodsNO, b.GoodsNO_BM, b.GoodsName, b.TypeName, b.Unit, b.CostPrice AS Price, SUM(s.Qty) AS StockQty,"
                          " SUM(s.Qty * b.CostPrice) AS StockMoney%1"
                          " FROM (SELECT a.GoodsNO, COALESCE(a.GIN_ID, -a.GoodsNO) AS Batch, SUM(a.Sign * a.Qty) AS Qty%2"
                          " FROM V_GoodsStockMX a WHERE a.State = 1 AND a.Create_Date < %3 GROUP BY a.GoodsNO, COALESCE(a.GIN_ID, -a.GoodsNO)) s"
                          " LEFT OUTER JOIN V_GoodsStockMX_Slave b ON b.GIN_ID = s.Batch"
                          " GROUP BY s.GoodsNO, b.GoodsNO_BM, b.GoodsName, b.TypeNO, b.TypeName, b.Recoll, b.Unit, b.CostPrice"
                          " HAVING ABS(SUM(s.Qty)) > 0.001 ORDER BY b.TypeNO, b.Recoll, b.CostPrice")
        .arg(outer, inner, until);
}

using Figures = std::map<std::pair<qint64, double>, std::pair<double, double>>;

Figures read(db::Connection& c, const QString& sql)
{
    Figures out;
    QSqlQuery q(c.database());
    q.setForwardOnly(true);
    if (!q.exec(sql))
        throw db::DbError(q.lastError().text());
    const int n = q.record().count();
    while (q.next()) {
        for (int k = 1; k < n; ++k)
            (void)q.value(k);
        out[{ q.value(0).toLongLong(), q.value(5).toDouble() }] = { q.value(6).toDouble(), q.value(7).toDouble() };
    }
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

void stock(int movements, int batches, const QString& name)
{
    testsupport::ModuleDb mdb;
    bench::NoQuestions prompter;
    mdb.dm.prompter = &prompter;
    core::TDM::setInstance(&mdb.dm);
    struct Unset {
        ~Unset() { core::TDM::setInstance(nullptr); }
    } unset;
    mdb.clock.set(QDateTime(QDate(2024, 3, 5), QTime(10, 0)));
    fill(mdb, movements, batches);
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
    if (bare.empty() || windowFigures(w.AdoItem) != bare)
        throw db::DbError(QStringLiteral("%1: the window's stock differs from the set-based statement's (%2 against %3 rows)")
                              .arg(name)
                              .arg(w.AdoItem.recordCount())
                              .arg(bare.size()));
    double b = 0, s = 0;
    const double ratio = bench::medianRatio(3, setBased, query, &b, &s);
    bench::report(name, ratio, 1.5, b, s);
}

} // namespace

int main(int argc, char** argv)
{
    return bench::forEachBackend(argc, argv, [] {
        stock(100000, 2000, QStringLiteral("stock_query_100k"));
        stock(1000000, 20000, QStringLiteral("stock_query_1m"));
    });
}
