// The pick of the material requirement window: audited production lines,
// each with a 50-line bill of materials, expanded into requirement lines
// (1,000 lines: 50,000 requirement lines; and a tenth of that), against one
// set-based statement reading the same lines with the same figures.
#include "BenchCommon.h"

#include "core/DataModule.h"
#include "core/Prompter.h"
#include "db/Dataset.h"
#include "fixtures/ModuleDb.h"
#include "materials/MaterielRequirement.h"

#include <QSqlError>
#include <QSqlQuery>
#include <cstdio>
#include <map>

namespace {

// Loads generated bills and production orders, picks all the production lines into the window and
// insists that the window's lines equal those of one SQL statement, key by key, before anything is
// timed. fill() and setBasedLines() both take the size columns from sizes(), which keeps column
// lists and figures in one order. requirement() runs the steps: fill, read the rows to pick,
// compare once, then time three picks, each into a newly started document. main() does this for
// two sizes on each backend.
constexpr int kBoms = 20;
// requirement() counts on this too: n production lines must give exactly n * 50 requirement lines.
constexpr int kBomLines = 50;

const QStringList& sizes() { return bench::sizeColumns(); }

void fill(testsupport::ModuleDb& mdb, int lines)
{
    // Comes first because the inserts below name the size columns in their column lists.
    bench::useSizeColumns(mdb);
    db::Connection& c = mdb.conn();
    // Role 90 links the two inserts: the first gives it the window's module, the second gives the
    // role to the current user.
    c.exec(QStringLiteral("INSERT INTO RolePopedomSet (RoleID, ModuleNO, MainID, IsBrowse, Popedom) VALUES (90, %1, 1, 1, '11111111111')")
               .arg(materials::TfrmMaterielRequirement::ModuleNo));
    c.exec(QStringLiteral("INSERT INTO Popedom (UserId, RoleID, IsHave) VALUES (:u, 90, 1)"), { { QStringLiteral("u"), mdb.dm.CurrentUserId } });
    QString cols, bomSizes, makeSizes;
    for (int k = 0; k < sizes().size(); ++k) {
        cols += QLatin1Char(',') + sizes()[k];
        bomSizes += QStringLiteral(", CASE WHEN i % 3 = 0 THEN 0.5 + 0.25 * ((i + %1) % 4) END").arg(k);
        makeSizes += QStringLiteral(", 2 + (i + %1) % 5").arg(k);
    }
    const QString date = c.dialect().dateTimeLiteral(QDateTime(QDate(2024, 3, 1), QTime(9, 0)));
    db::Transaction tx(c);
    c.exec(QStringLiteral("INSERT INTO BOM_Master (ListNO, BillNO, State, ProductNO, Type) ") + bench::numbers(kBoms)
           + QStringLiteral("SELECT 'B' || CAST(i AS varchar(12)), 'BOM' || CAST(i AS varchar(12)), 1, 'P' || CAST(i AS varchar(12)), '男鞋' FROM n"));
    c.exec(QStringLiteral("INSERT INTO BOM_Item (ListNO, OrderNO, UseDept, Part, GoodsNO, GoodsNO_BM, GoodsName, Processing, ProviderNO,"
                          " ProviderName, Sign, Unit, Qty, Price, Memo1, IsSize%1) ")
               .arg(cols)
           + bench::numbers(kBoms * kBomLines)
           + QStringLiteral("SELECT 'B' || CAST((i - 1) / %1 + 1 AS varchar(12)), (i - 1) % %1 + 1, '针车', '鞋面', i % 400 + 1,"
                            " 'M' || CAST(i % 400 + 1 AS varchar(12)), '材料' || CAST(i % 400 + 1 AS varchar(12)), '裁断', i % 7 + 1,"
                            " '供应商' || CAST(i % 7 + 1 AS varchar(12)), CASE WHEN i % 11 = 0 THEN 1 ELSE 0 END, '米',"
                            " 0.25 * (i % 8 + 1), 1.5 + i % 5, CASE WHEN i % 13 = 0 THEN '备注' END, CASE WHEN i % 3 = 0 THEN 1 ELSE 0 END%2 FROM n")
                 .arg(kBomLines)
                 .arg(bomSizes));
    // One order more than lines / 10, because the last line, i = lines, belongs to order lines /
    // 10 + 1: for 100 lines that is K11.
    c.exec(QStringLiteral("INSERT INTO Make_Master (ListNO, BillNO, State, BillType, Create_Date) ") + bench::numbers(lines / 10 + 1)
           + QStringLiteral("SELECT 'K' || CAST(i AS varchar(12)), 'ZL' || CAST(i AS varchar(12)), 1, 'A', %1 FROM n").arg(date));
    // Adds up the same terms as makeSizes, so a line's Qty equals the sum of its sizes. Change
    // both together.
    QString qty;
    for (int k = 0; k < sizes().size(); ++k)
        qty += QStringLiteral("%1(2 + (i + %2) % 5)").arg(k ? QStringLiteral(" + ") : QString()).arg(k);
    // Each line already names the bill of its product, as a pick leaves it.
    c.exec(QStringLiteral("INSERT INTO Make_Item (ListNO, ProductNO, Type, CaiJiao, Unit, Qty, isMR, BOM_ListNO%1) ").arg(cols) + bench::numbers(lines)
           + QStringLiteral("SELECT 'K' || CAST(i / 10 + 1 AS varchar(12)), 'P' || CAST(i % %1 + 1 AS varchar(12)), '男鞋', '黑', '双', %2, 0,"
                            " 'B' || CAST(i % %1 + 1 AS varchar(12))%3 FROM n")
                 .arg(kBoms)
                 .arg(qty, makeSizes));
    tx.commit();
}

// The requirement lines in one statement: every BOM line of every picked
// production line, its usage per pair (inverted when marked) times the
// production quantity, per size for the lines counted by size.
QString setBasedLines(const QString& ids)
{
    // With Sign 1 the stored figure is a yield, so 0.5 gives a usage of 2; zero or NULL gives 0
    // and avoids dividing by zero.
    auto usage = [](const QString& q) {
        return QStringLiteral("(CASE WHEN i.Sign = 1 THEN (CASE WHEN COALESCE(%1, 0) = 0 THEN 0 ELSE 1.0 / %1 END) ELSE COALESCE(%1, 0) END)")
            .arg(q);
    };
    QString s;
    // Both feed the quantity: 2 and 3 pairs at usages 0.5 and 0.75 give 1 + 2.25 = 3.25. When
    // every size figure is 0, as on a line not counted by size, the quantity is a.Qty times the
    // usage of i.Qty instead.
    QStringList each, nonZero;
    for (const QString& z : sizes()) {
        const QString e = QStringLiteral("CASE WHEN i.IsSize = 1 THEN COALESCE(a.%1, 0) * %2 ELSE 0 END").arg(z, usage(QStringLiteral("i.") + z));
        s += QStringLiteral(", %1 AS %2").arg(e, z);
        each << e;
        nonZero << QStringLiteral("%1 <> 0").arg(e);
    }
    // A line with sizes shows their total as its quantity (the size columns
    // carry the row total).
    const QString qty = QStringLiteral("CASE WHEN %1 THEN %2 ELSE COALESCE(a.Qty, 0) * %3 END")
                            .arg(nonZero.join(QStringLiteral(" OR ")), each.join(QStringLiteral(" + ")), usage(QStringLiteral("i.Qty")));
    // arg() applies only to the last literal, not to the text joined before it, so qty goes in
    // already complete. The two keys come first, then Qty and the sizes, the order in which the
    // figures are compared.
    return QStringLiteral("SELECT a.ID AS MakeID, i.ID AS B_ID, ") + qty + QStringLiteral(" AS Qty%2, i.GoodsNO, i.GoodsNO_BM, i.GoodsName,"
                          " i.Processing, i.ProviderNO, i.ProviderName, i.Unit, i.Price, %1 AS B_Qty, a.Qty AS P_Qty, i.Part, i.UseDept,"
                          " b.BillNO AS SaleOrder, a.ProductNO, a.CaiJiao AS Color, i.Memo1"
                          " FROM Make_Item a INNER JOIN Make_Master b ON a.ListNO = b.ListNO INNER JOIN BOM_Item i ON i.ListNO = a.BOM_ListNO"
                          " WHERE a.ID IN (%3) ORDER BY b.ListNO, a.ProductNO, a.ID, i.OrderNO, i.ID")
        .arg(usage(QStringLiteral("i.Qty")), s, ids);
}

void requirement(int lines, const QString& name)
{
    testsupport::ModuleDb mdb;
    const bench::MeasuredModule measured(mdb.dm);
    fill(mdb, lines);
    db::Connection& c = mdb.conn();

    // What the picker hands over: every production line ticked with the
    // bill of materials of its product.
    db::Dataset picked(&c);
    // Each product has one bill here, so the join yields one row per production line and no ID
    // twice.
    picked.setSql(QStringLiteral("SELECT 1 AS IsGet, b.ListNO, b.BillNO, a.ID, a.ProductNO, a.CaiJiao, a.Qty, m.ListNO AS BOM_ListNO"
                                 " FROM Make_Item a INNER JOIN Make_Master b ON a.ListNO = b.ListNO"
                                 " INNER JOIN BOM_Master m ON m.ProductNO = a.ProductNO ORDER BY a.ID"));
    picked.open();
    QStringList ids;
    for (int row = 0; row < picked.recordCount(); ++row)
        ids << picked.valueAt(row, QStringLiteral("ID")).toString();
    const QString sql = setBasedLines(ids.join(QLatin1Char(',')));

    materials::TfrmMaterielRequirement form(mdb.dm);
    form.open();
    // A pick adds to the open document, so each timed run drops the old one and starts another.
    auto fresh = [&] {
        form.bbCancelClick();
        form.bbAddListClick();
    };
    bench::KeyedFigures bare;
    // One figure more than there are sizes: Qty stands ahead of them.
    auto setBased = [&] { bare = bench::readKeyedFigures(c, sql, int(sizes().size()) + 1); };
    auto pick = [&] { form.TakePick(picked); };

    form.bbAddListClick();
    pick();
    setBased();
    const bench::KeyedFigures shown = bench::keyedFigures(form.AdoItem, QStringLiteral("MakeID"), QStringLiteral("B_ID"), QStringList{ QStringLiteral("Qty") } + sizes());
    // Prints just the first differing line, with 17 digits so that doubles differing in the last
    // bit also look different. Lines found only in the window are left to the check below.
    for (const auto& [k, v] : bare) {
        const auto it = shown.find(k);
        if (it == shown.end() || it->second != v) {
            QStringList a, b;
            for (double x : v)
                a << QString::number(x, 'g', 17);
            if (it != shown.end())
                for (double x : it->second)
                    b << QString::number(x, 'g', 17);
            std::printf("line %lld/%lld: set-based %s, window %s\n", k.first, k.second, qPrintable(a.join(' ')), qPrintable(b.join(' ')));
            break;
        }
    }
    // The count keeps two equally short or empty results from passing as equal: 1,000 lines must
    // give 50,000.
    if (bare.size() != size_t(lines) * kBomLines || shown != bare)
        throw db::DbError(QStringLiteral("%1: the requirement lines differ from the set-based statement's (%2 against %3)")
                              .arg(name)
                              .arg(form.AdoItem.recordCount())
                              .arg(bare.size()));
    std::vector<double> ratios, b, s;
    for (int run = 0; run < 3; ++run) {
        fresh();
        double tb = 0, ts = 0;
        // One round per call, because fresh() has to run between picks and must stay outside the
        // measured time.
        bench::medianRatio(1, setBased, pick, &tb, &ts);
        b.push_back(tb);
        s.push_back(ts);
        ratios.push_back(ts / tb);
    }
    bench::reportMedians(name, 2, ratios, b, s);
    form.bbCancelClick();
}

} // namespace

int main(int argc, char** argv)
{
    return bench::forEachBackend(argc, argv, [] {
        requirement(100, QStringLiteral("requirement_100x50"));
        requirement(1000, QStringLiteral("requirement_1000x50"));
    });
}
