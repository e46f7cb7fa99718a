/*
 * Works out how much of a material a depot has left by summing signed movement rows, and weighs a
 * document's lines against that sum. The undated stock goes through a scratch view that a stock
 * procedure makes, while the dated questions query V_GoodsStockMXb directly; both kinds of sum
 * pass through KeptQuantity before they are returned. The save test walks the lines and books each
 * accepted quantity in dm.cdsGoodsUsed, so several lines of one material share one stock. That map
 * must be emptied before each test, which checkLines does itself. The last two functions look for
 * conflicts between documents and stock-takings.
 */
#include "core/StockChecks.h"

#include "core/Keys.h"
#include "core/ServiceUtil.h"
#include "db/Dataset.h"
#include "db/NumberList.h"

#include <algorithm>
#include <cmath>

namespace core {

using detail::checkIdentifier;

namespace {

// An invalid date becomes a null string, which the procedures take as no bound on that side.
QString dateText(const QDate& d)
{
    return d.isValid() ? d.toString(QStringLiteral("yyyy-M-d")) : QString();
}

// The parameters both stock procedures have in common; the movement procedure needs one more,
// which MakeGoodsStockView adds.
db::ProcParams viewParams(const QString& depotNO, const QDate& startDate, const QDate& endDate, const QString& viewName,
                          const MaterialSelection& materials)
{
    return { { QStringLiteral("@DepotNO"), depotNO },
             { QStringLiteral("@sStartDate"), dateText(startDate) },
             { QStringLiteral("@sEndDate"), dateText(endDate) },
             { QStringLiteral("@sVieName"), viewName },
             { QStringLiteral("@strGoodsNO"), db::NumberList(materials.goodsNos) },
             { QStringLiteral("@GoodsCode"), materials.codeContains },
             { QStringLiteral("@TypeName"), materials.typeContains } };
}

// The guard is made only after the procedure has run, so a run that throws leaves no guard behind.
// viewName must be the name already given in params, since the guard drops the view by that name.
StockViewGuard runViewProcedure(TDM& dm, const QString& procedure, const db::ProcParams& params, const QString& viewName)
{
    db::ProcedureRegistry::instance().run(dm.conn(), procedure, params);
    return std::make_unique<db::TempView>(dm.conn(), viewName);
}

} // namespace

StockViewGuard MakeGoodsInView(TDM& dm, const QString& depotNO, const QDate& startDate, const QDate& endDate,
                               const QString& viewName, const MaterialSelection& materials)
{
    return runViewProcedure(dm, QStringLiteral("p_MakeGoodsInAll_ViewTemp"),
                            viewParams(depotNO, startDate, endDate, viewName, materials), viewName);
}

StockViewGuard MakeGoodsStockView(TDM& dm, const QString& depotNO, const QDate& startDate, const QDate& endDate,
                                  const QString& viewName, const MaterialSelection& materials, const QString& stockView)
{
    db::ProcParams p = viewParams(depotNO, startDate, endDate, viewName, materials);
    p.insert(QStringLiteral("@VGoodsStockMXName"), stockView);
    return runViewProcedure(dm, QStringLiteral("p_MakeGoodsStockMX_PD_ViewTemp"), p, viewName);
}

double KeptQuantity(double v)
{
    // Zero has no logarithm, and an infinity or NaN cannot be turned into a digit count, so these
    // go back unchanged.
    if (!std::isfinite(v) || v == 0)
        return v;
    const double magnitude = std::abs(v);
    // Digits before the decimal point, which use up part of the 15 a double holds reliably.
    // 54.9999999999999 has 2, so 13 would be left, clamped to 9 decimals, and the result is 55;
    // 1234567.123456789 has 7, so it keeps 8 decimals. From 15 whole digits on, the scale is 1 and
    // the value is rounded to a whole number.
    const int whole = magnitude < 1 ? 0 : int(std::floor(std::log10(magnitude))) + 1;
    const double scale = std::pow(10.0, std::clamp(15 - whole, 0, 9));
    const double kept = std::round(v * scale) / scale;
    return kept == 0 ? 0.0 : kept;   // never -0
}

QString StockLeftWords(double left, const QString& unit)
{
    // Rounded before the sign is tested, so that a summing error such as -0.0000000001 reads as 0
    // left and not as a shortage.
    const double kept = KeptQuantity(left);
    if (kept < 0)
        return QStringLiteral("已无剩余（已短缺") + QString::number(-kept, 'g', 15) + unit + QStringLiteral("）");
    return QStringLiteral("只剩余") + QString::number(kept, 'g', 15) + unit;
}

double GetGoodsStockQty(TDM& dm, const QString& depotNO, const QString& listNO, int goodsNO, const QDate& day)
{
    // A material absent from the result comes out as 0 through the default of both value() calls.
    if (day.isValid())
        return LeastStockFromDay(dm, depotNO, listNO, { goodsNO }, day).value(goodsNO).value(QStringLiteral("Qty"));
    const QString view = QStringLiteral("Tmp_V_") + MakeTimeStampId(dm);
    // The guard has to live until the sum below has been read, because its end drops the view.
    const StockViewGuard guard = MakeGoodsStockView(dm, depotNO, {}, {}, view, MaterialSelection::of(goodsNO));
    // A null listNO is bound as an empty string: compared with an SQL NULL, ListNO <> :l would
    // hold for no row and the stock would come out as 0.
    const QVariant q = dm.conn().scalar(QStringLiteral("SELECT SUM(sign * Qty) AS SQty FROM %1 WHERE ListNO <> :l").arg(view),
                                        { { QStringLiteral("l"), listNO.isNull() ? QStringLiteral("") : listNO } });
    return q.isNull() ? 0.0 : KeptQuantity(q.toDouble());
}

// Takes the stock at the end of day as the first minimum, then replays the later movements and
// lowers the minimum at each day's end. With 10 at the end of day, 8 taken out two days later and
// 20 received after that, the running stock goes 10, 2, 22 and the result is 2.
QHash<int, QHash<QString, double>> LeastStockFromDay(TDM& dm, const QString& depotNO, const QString& listNO,
                                                     const QList<int>& goodsNos, const QDate& day, const QStringList& sizeFields)
{
    QHash<int, QHash<QString, double>> least;
    if (goodsNos.isEmpty())
        return least;
    db::Connection& c = dm.conn();
    const QString qty = QStringLiteral("Qty");
    QString sums = QStringLiteral("SUM(Sign * COALESCE(Qty, 0)) AS Qty");
    for (const QString& f : sizeFields) {
        // A column name cannot be bound as a parameter and goes into the SQL text itself, so it is
        // checked first. Both %1 markers below take the same name, and the alias lets add find the
        // sum under the field's name.
        checkIdentifier(f);
        sums += QStringLiteral(", SUM(Sign * COALESCE(%1, 0)) AS %1").arg(f);
    }
    const QString base = QStringLiteral(" FROM V_GoodsStockMXb WHERE DepotNO = :d AND GoodsNO IN (%1) AND ListNO <> :l")
                             .arg(db::NumberList(goodsNos));
    db::Params params { { QStringLiteral("d"), depotNO }, { QStringLiteral("l"), listNO.isNull() ? QStringLiteral("") : listNO } };
    // Column names are compared without regard to case, because a database may return them folded:
    // PostgreSQL gives an unquoted GoodsNO back as goodsno.
    auto field = [](const QVariantMap& r, const QString& name) {
        for (auto it = r.cbegin(); it != r.cend(); ++it)
            if (it.key().compare(name, Qt::CaseInsensitive) == 0)
                return it.value();
        return QVariant();
    };
    QStringList fields { qty };
    fields += sizeFields;
    auto add = [&](QHash<QString, double>& to, const QVariantMap& r) {
        for (const QString& f : std::as_const(fields))
            to[f] += field(r, f).toDouble();
    };
    // The stock summed from many movements, as quantities are kept.
    const auto kept = [&] {
        for (auto& byField : least)
            for (double& v : byField)
                v = KeptQuantity(v);
        return least;
    };
    // Without a day there is one row per material and no running stock to follow; the :t parameter
    // is added only after this branch, as this statement does not use it.
    if (!day.isValid()) {
        for (const QVariantMap& r : c.rows(QStringLiteral("SELECT GoodsNO, ") + sums + base + QStringLiteral(" GROUP BY GoodsNO"), params))
            add(least[field(r, QStringLiteral("GoodsNO")).toInt()], r);
        return kept();
    }
    // One pass over the movements: those up to the end of the day summed in
    // one row (Later empty), each later moment in a row of its own. Movements
    // of a day count from the day's start, whatever time they carry.
    params.insert(QStringLiteral("t"), c.bindValue(QDateTime(day.addDays(1), QTime(0, 0))));
    // The order by material and moment is what lets the replay below see each material's days in
    // sequence.
    const auto rows = c.rows(QStringLiteral("SELECT GoodsNO, CASE WHEN Create_Date < :t THEN NULL ELSE Create_Date END AS Later, ") + sums
                                 + base + QStringLiteral(" GROUP BY 1, 2 ORDER BY 1, 2"),
                             params);
    const QString kGoods = QStringLiteral("GoodsNO"), kLater = QStringLiteral("Later");
    // The opening sums are gathered in a pass of their own, so it does not matter whether the
    // database sorts the NULL rows first or last.
    for (const QVariantMap& r : rows)
        if (field(r, kLater).isNull())
            add(least[field(r, kGoods).toInt()], r);
    // Then each later day's movements in turn, the running stock kept at its
    // lowest at the end of each day.
    QHash<int, QHash<QString, double>> running = least;
    // The day whose movements are being added up for each material, not yet weighed against the
    // minimum.
    QHash<int, QDate> lastDay;
    // A material with no movement up to the end of day has no entry in least yet; it starts from 0
    // here, so later receipts cannot raise its result above 0.
    auto settle = [&](int goodsNO) {
        QHash<QString, double>& low = least[goodsNO];
        const QHash<QString, double>& run = running[goodsNO];
        for (const QString& f : std::as_const(fields))
            low[f] = std::min(low.value(f), run.value(f));
    };
    for (const QVariantMap& r : rows) {
        const QVariant later = field(r, kLater);
        if (later.isNull())
            continue;
        const int goodsNO = field(r, kGoods).toInt();
        const QDate d = later.toDateTime().date();
        const auto seen = lastDay.constFind(goodsNO);
        // The date has changed, so the previous day is complete and can be weighed. Movements
        // within one day are not weighed singly: 5 out in the morning and 5 in at noon leave the
        // minimum untouched.
        if (seen != lastDay.cend() && *seen != d)
            settle(goodsNO);
        lastDay[goodsNO] = d;
        add(running[goodsNO], r);
    }
    // The last day of each material has no following row to settle it, so it is settled here.
    for (auto it = lastDay.cbegin(); it != lastDay.cend(); ++it)
        settle(it.key());
    return kept();
}

// Unlike LeastStockFromDay, this ignores what happens after day, so the result can be more than a
// bill of that day may take.
double StockOnDay(TDM& dm, const QString& depotNO, const QString& listNO, int goodsNO, const QDate& day, const QString& field)
{
    checkIdentifier(field);
    db::Connection& c = dm.conn();
    // The bound is the start of the next day, exclusive, so a movement at any time on day is
    // counted. The sum is NULL when no row matches, which becomes 0 below.
    const QVariant q = c.scalar(QStringLiteral("SELECT SUM(Sign * COALESCE(%1, 0)) FROM V_GoodsStockMXb WHERE DepotNO = :d AND GoodsNO = :g"
                                               " AND ListNO <> :l AND Create_Date < :t")
                                    .arg(field),
                                { { QStringLiteral("d"), depotNO },
                                  { QStringLiteral("g"), goodsNO },
                                  { QStringLiteral("l"), listNO.isNull() ? QStringLiteral("") : listNO },
                                  { QStringLiteral("t"), c.bindValue(QDateTime(day.addDays(1), QTime(0, 0))) } });
    return q.isNull() ? 0.0 : KeptQuantity(q.toDouble());
}

void ResetGoodsUsed(TDM& dm)
{
    dm.cdsGoodsUsed.clear();
}

// Takes StockQty as the material's whole stock and subtracts the earlier reservations itself. With
// a stock of 10 and lines of 6 and 5, the first fits and books 6; the second finds 4, gets
// StockQty 4 and is refused. Nothing is booked on refusal.
bool ReserveGoodsQty(TDM& dm, db::Dataset& line)
{
    const int goodsNO = line.asInt(QStringLiteral("GoodsNO"));
    const double used = dm.cdsGoodsUsed.value(goodsNO, 0.0);
    const double stock = line.asFloat(QStringLiteral("StockQty"));
    const double qty = line.asFloat(QStringLiteral("Qty"));
    if (stock - used >= qty) {
        dm.cdsGoodsUsed[goodsNO] = used + qty;
        if (line.state() != db::DatasetState::Browse)
            line.post();
        return true;
    }
    // A posted line must be put back in edit before its value can be set.
    if (line.state() == db::DatasetState::Browse)
        line.edit();
    line.setValue(QStringLiteral("StockQty"), stock - used);
    return false;
}

namespace {

// Gives each line two tries, the second with freshly read stock, and stops at the first line that
// fails both. stockOf must return the full stock, without subtracting earlier lines, because
// ReserveGoodsQty does that.
bool checkLines(TDM& dm, db::Dataset& lines, bool readStockFirst, const std::function<double(int, int)>& stockOf)
{
    ResetGoodsUsed(dm);
    for (int row = 1; row <= lines.recordCount(); ++row) {
        lines.setRecNo(row);
        if (readStockFirst) {
            lines.edit();
            lines.setValue(QStringLiteral("StockQty"), stockOf(row, lines.asInt(QStringLiteral("GoodsNO"))));
            lines.post();
        }
        if (ReserveGoodsQty(dm, lines))
            continue;
        // What the line showed may be old: read the depot's stock again.
        lines.setValue(QStringLiteral("StockQty"), stockOf(row, lines.asInt(QStringLiteral("GoodsNO"))));
        // The failed try left the line in edit with its StockQty already reduced by the
        // reservations. Writing the full stock over it keeps them from being subtracted twice in
        // the second try.
        lines.post();
        if (!ReserveGoodsQty(dm, lines)) {
            // Posts the remainder that the second refusal put in StockQty, so the caller can show
            // it from the line that is still current.
            lines.post();
            return false;
        }
    }
    return true;
}

} // namespace

bool CheckGoodsStock(TDM& dm, db::Dataset& lines, const QString& depotNO, const QString& listNO, bool readStockFirst)
{
    // No day is passed, so the lines are weighed against the sum of all movements, later-dated
    // ones included.
    return checkLines(dm, lines, readStockFirst, [&](int, int goodsNO) { return GetGoodsStockQty(dm, depotNO, listNO, goodsNO); });
}

bool CheckGoodsStock(TDM& dm, db::Dataset& lines, const std::function<double(int, int)>& stockOf)
{
    return checkLines(dm, lines, true, stockOf);
}

bool FindGoodsInOpenCheck(TDM& dm, const QString& depotNO, const QString& listNO, QString& text, const QDate& date)
{
    const QString table = dm.form.ItemTable;
    checkIdentifier(table);
    // Only the first matching line by ID is fetched, since one material is enough to refuse. The
    // bound is the start of date, so a stock-taking made on that very day counts.
    const auto rows = dm.conn().rows(
        QStringLiteral("SELECT GoodsNO, GoodsNO_BM, GoodsName FROM %1 a WHERE (ListNO = :l)"
                       " AND EXISTS (SELECT 1 FROM V_GoodsCheck b WHERE b.ListNO <> :l AND b.State = 1"
                       " AND b.DepotNO = :d AND b.Create_Date >= :t AND a.GoodsNO = b.GoodsNO)"
                       " ORDER BY ID")
                .arg(table)
            + dm.conn().dialect().limit(1),
        { { QStringLiteral("l"), listNO },
          { QStringLiteral("d"), depotNO },
          { QStringLiteral("t"), dm.conn().bindValue(QDateTime(date, QTime(0, 0))) } });
    // text is left as the caller passed it when nothing is found.
    if (rows.empty())
        return false;
    const QVariantMap& r = rows.front();
    auto col = [&](const char* name) {
        for (auto it = r.cbegin(); it != r.cend(); ++it)
            if (it.key().compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return it.value().toString();
        return QString();
    };
    text = col("GoodsName") + QLatin1Char('(') + col("GoodsNO_BM") + QLatin1Char(')');
    return true;
}

bool HasOpenBillsOfCheckGoods(TDM& dm, const QString& view, const QString& checkListNO, const QString& extraCondition,
                              const QDate& date)
{
    checkIdentifier(view);
    QString sql = QStringLiteral("SELECT COUNT(*) AS Num FROM %1 WHERE (State = 0) AND (Create_Date < :t)"
                                 " AND GoodsNO IN (SELECT GoodsNO FROM GoodsCheck_Item WHERE ListNO = :l)")
                      .arg(view);
    // The condition is appended to the WHERE clause as it stands, so it has to begin with its own
    // AND and contain its values; only :t and :l are bound.
    if (!extraCondition.trimmed().isEmpty())
        sql += QLatin1Char('\n') + extraCondition;
    // Adding a day makes the bound exclusive: for 3 May it is 4 May 00:00, so a line entered on 3
    // May at 16:30 is still found.
    const QVariant n = dm.conn().scalar(sql, { { QStringLiteral("t"), dm.conn().bindValue(QDateTime(date.addDays(1), QTime(0, 0))) },
                                               { QStringLiteral("l"), checkListNO } });
    return n.toLongLong() > 0;
}

} // namespace core
