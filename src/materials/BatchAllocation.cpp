#include "materials/BatchAllocation.h"

#include "core/Allocation.h"
#include "core/Keys.h"
#include "core/ServiceUtil.h"
#include "core/Sizes.h"
#include "db/Dataset.h"
#include "db/NumberList.h"
#include "materials/MaterialBill.h"
#include "framework/ToolForm.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace materials {

namespace {

const QString kDetailNO2 = QStringLiteral("DetailNO2");
const QString kGinId = QStringLiteral("GIN_ID");
const QString kWhereSQL = QStringLiteral("WhereSQL");

bool isEditing(const db::Dataset& ds)
{
    return ds.state() != db::DatasetState::Browse;
}

void editRow(db::Dataset& ds)
{
    if (!isEditing(ds))
        ds.edit();
}

QStringList sizeNames(core::TDM& dm)
{
    QStringList out;
    for (const auto& s : core::SizeList(dm))
        out << s.first;
    return out;
}

} // namespace

const OutgoingMember& outgoingMember(OutgoingKind kind)
{
    static const OutgoingMember members[] = {
        { OutgoingKind::Issue, QStringLiteral("GoodsOut_Item"), QStringLiteral("GoodsOut_Master"), QStringLiteral("DepotNO"), true, false, {} },
        { OutgoingKind::ReturnToSupplier, QStringLiteral("GoodsOut_Item"), QStringLiteral("GoodsOut_Master"), QStringLiteral("DepotNO"), false, true, {} },
        { OutgoingKind::Sale, QStringLiteral("GoodsOut_Item"), QStringLiteral("GoodsOut_Master"), QStringLiteral("DepotNO"), false, true, {} },
        { OutgoingKind::Transfer, QStringLiteral("GoodsMove_Item"), QStringLiteral("GoodsMove_Master"), QStringLiteral("FromDepotNO"), false, true, {} },
        { OutgoingKind::OutsideIssue, QStringLiteral("GoodsOutTW_Item"), QStringLiteral("GoodsOutTW_Master"), QStringLiteral("DepotNO"), false, true, QStringLiteral("Qty1") },
    };
    for (const OutgoingMember& m : members) {
        if (m.kind == kind)
            return m;
    }
    return members[0];
}

bool LineSizesLeaveDepot(const QString& lineTable)
{
    return lineTable.compare(QLatin1String("GoodsOutTW_Item"), Qt::CaseInsensitive) != 0;
}

void NewChargeDataset(core::TDM& dm, db::Dataset& charges)
{
    charges.close();
    charges.setConnection(&dm.conn());
    charges.setSql(QStringLiteral("SELECT * FROM GoodsOutAll_Detail WHERE 1 = 0"));
    charges.open();
}

BatchSpreader::BatchSpreader(core::TDM& dm, db::Dataset& charges, bool leaveOutOwnCharges)
    : m_dm(dm), m_charges(charges), m_leaveOutOwn(leaveOutOwnCharges)
{
    const QString stamp = core::MakeTimeStampId(dm);
    m_viewName = QStringLiteral("Tmp_V_") + stamp;
    m_used = core::CreateSizeTempTable(dm, QStringLiteral("Tmp_Used") + stamp, kGinId);
}

BatchSpreader::~BatchSpreader() = default;

void BatchSpreader::beginDocument(const QString& listNO, const QString& counterTable)
{
    core::detail::checkIdentifier(counterTable);
    m_listNO = listNO;
    const QVariant max = m_dm.conn().scalar(QStringLiteral("SELECT MAX(DetailNO2) AS DetailNO2 FROM %1 WHERE ListNO = :l").arg(counterTable),
                                            { { QStringLiteral("l"), listNO } });
    m_counter = max.isNull() ? 0 : max.toInt();
}

void BatchSpreader::numberPast(const db::Dataset& lines)
{
    for (int row = 0; row < lines.recordCount(); ++row)
        m_counter = std::max(m_counter, lines.valueAt(row, kDetailNO2).toInt());
}

void BatchSpreader::reserveNamedBatch(db::Dataset& line, bool withSizes)
{
    if (withSizes) {
        core::AppendUsedRows(m_dm, m_used->name(), line, m_charges, 0, false, kGinId, kDetailNO2);
        return;
    }
    // A line leaving by its quantity alone takes none of the batch's sizes.
    m_dm.conn().exec(QStringLiteral("INSERT INTO %1 (ListNO, GIN_ID, Qty) VALUES (:l, :g, :q)").arg(m_used->name()),
                     { { QStringLiteral("l"), line.value(QStringLiteral("ListNO")) },
                       { QStringLiteral("g"), line.value(kGinId) },
                       { QStringLiteral("q"), line.value(QStringLiteral("Qty")) } });
}

void BatchSpreader::numberNamedLine(db::Dataset& line)
{
    editRow(line);
    line.setValue(kDetailNO2, nextDetailNO2());
    line.post();
}

bool BatchSpreader::spreadLine(db::Dataset& line, const QString& depotNO, const QDate& billDate, bool bySizes, bool mark)
{
    const int goodsNO = line.asInt(QStringLiteral("GoodsNO"));
    // One batch view at a time under one name: the old guard goes first, so
    // it cannot drop the view made for this line.
    core::StockViewGuard view;
    view = core::MakeGoodsInView(m_dm, depotNO, {}, billDate, m_viewName, core::MaterialSelection::of(goodsNO));

    const QStringList sizes = sizeNames(m_dm);
    const QString listNO = db::quoted(m_listNO);
    QString left = QStringLiteral("COALESCE(a.Qty, 0) - COALESCE(c.Qty, 0) - COALESCE(u.Qty, 0)");
    QString select = QStringLiteral("SELECT a.GIN_ID, ") + left + QStringLiteral(" AS Qty");
    QString sums = QStringLiteral("SUM(Qty) AS Qty");
    for (const QString& s : sizes) {
        select += QStringLiteral(", COALESCE(a.%1, 0) - COALESCE(c.%1, 0) - COALESCE(u.%1, 0) AS %1").arg(s);
        sums += QStringLiteral(", SUM(%1) AS %1").arg(s);
    }
    const QString others = m_leaveOutOwn ? QStringLiteral(" AND ListNO <> ") + listNO : QString();
    const QString sql = select + QStringLiteral(" FROM ") + m_viewName + QStringLiteral(" a")
                        + QStringLiteral(" LEFT OUTER JOIN (SELECT GIN_ID, ") + sums
                        + QStringLiteral(" FROM GoodsOutAll_Detail WHERE GIN_ID IN (SELECT GIN_ID FROM ") + m_viewName
                        + QStringLiteral(")") + others + QStringLiteral(" GROUP BY GIN_ID) c ON a.GIN_ID = c.GIN_ID")
                        + QStringLiteral(" LEFT OUTER JOIN (SELECT GIN_ID, ") + sums + QStringLiteral(" FROM ") + m_used->name()
                        + QStringLiteral(" WHERE ListNO = ") + listNO + QStringLiteral(" GROUP BY GIN_ID) u ON a.GIN_ID = u.GIN_ID")
                        + QStringLiteral(" WHERE ") + left + QStringLiteral(" > 0 ORDER BY a.Create_Date, a.GIN_ID");

    editRow(line);
    if (mark)
        line.setValue(kWhereSQL, QStringLiteral("Settle"));
    if (line.asInt(kDetailNO2) == 0)
        line.setValue(kDetailNO2, nextDetailNO2());
    line.post();
    const int detailNO2 = line.asInt(kDetailNO2);

    const QStringList fields = core::SpreadFields(m_dm, !bySizes);
    // By sizes a batch's quantity is read too: it gives its sizes only
    // within what its quantity has left (a take of quantity alone leaves
    // its sizes open).
    const QStringList readFields = bySizes ? fields + QStringList { QStringLiteral("Qty") } : fields;
    std::vector<core::AllocCandidate> candidates = core::ReadCandidates(m_dm, sql, kGinId, readFields);
    std::vector<std::pair<QString, double>> need;
    for (const QString& f : fields)
        need.emplace_back(f, line.asFloat(f));
    // What the batches of the day had left for the line, field by field,
    // as the spread walks them: only what is above 0 of a field is taken,
    // and by sizes only within each batch's quantity. Every field short,
    // with how much; the first one is told.
    const auto weigh = [&] {
        std::vector<double> held(need.size(), 0);
        if (bySizes) {
            held = core::GivenWithinOpenQty(candidates, need, core::PairWeights(m_dm, need));
        } else {
            for (size_t f = 0; f < need.size(); ++f)
                for (const core::AllocCandidate& c : candidates)
                    held[f] += std::max(0.0, c.open.value(need[f].first, 0));
        }
        QHash<QString, double> shortBy;
        m_shortfall.reset();
        for (size_t f = 0; f < need.size(); ++f) {
            if (need[f].second > held[f] + 1e-9 * std::max(1.0, std::abs(need[f].second))) {
                if (!m_shortfall)
                    m_shortfall = Shortfall { need[f].first, held[f] };
                shortBy.insert(need[f].first, need[f].second - held[f]);
            }
        }
        return shortBy;
    };
    const QHash<QString, double> shortBy = weigh();
    if (!shortBy.isEmpty() && m_movesLater && billDate.isValid() && moveLaterCharges(goodsNO, depotNO, billDate, shortBy)) {
        candidates = core::ReadCandidates(m_dm, sql, kGinId, readFields);
        weigh();
    }
    const bool found = core::RecordTakes(m_dm, line, m_charges, kDetailNO2, !bySizes, candidates, kGinId, nullptr, bySizes);
    if (found && bySizes) {
        // A row charged by sizes carries their total as its quantity.
        for (int row = 1; row <= m_charges.recordCount(); ++row) {
            m_charges.setRecNo(row);
            if (m_charges.asInt(kDetailNO2) != detailNO2)
                continue;
            m_charges.edit();
            m_charges.setValue(QStringLiteral("Qty"), core::SumSizeQty(m_dm, m_charges));
            m_charges.post();
        }
    }
    core::AppendUsedRows(m_dm, m_used->name(), line, m_charges, detailNO2, true, kGinId, kDetailNO2);
    if (!found) {
        line.edit();
        line.setValue(kDetailNO2, QVariant());
        line.post();
    }
    return found;
}

bool BatchSpreader::moveLaterCharges(int goodsNO, const QString& depotNO, const QDate& day, QHash<QString, double> shortBy)
{
    db::Connection& c = m_dm.conn();
    const QStringList sizes = sizeNames(m_dm);
    const QString kQty = QStringLiteral("Qty");
    const double eps = 1e-9;
    const QString dayEnd = c.dialect().dayStartLiteral(day.addDays(1));
    const db::Params key { { QStringLiteral("d"), depotNO }, { QStringLiteral("g"), goodsNO } };

    // The batches received after the day, oldest first, with what they have
    // left as the spread reads it: after every other bill's charges and
    // what this run took.
    struct Target {
        qint64 gin;
        QDate date;
        QHash<QString, double> left;
    };
    QString sums = QStringLiteral("SUM(Qty) AS Qty"), lefts = QStringLiteral("COALESCE(a.Qty, 0) - COALESCE(c.Qty, 0) - COALESCE(u.Qty, 0) AS Qty");
    for (const QString& s : sizes) {
        sums += QStringLiteral(", SUM(%1) AS %1").arg(s);
        lefts += QStringLiteral(", COALESCE(a.%1, 0) - COALESCE(c.%1, 0) - COALESCE(u.%1, 0) AS %1").arg(s);
    }
    const QString own = db::quoted(m_listNO);
    const QString later = QStringLiteral("SELECT GIN_ID FROM V_GoodsInAll WHERE DepotNO = :d AND GoodsNO = :g AND Create_Date >= ") + dayEnd;
    QList<Target> targets;
    for (const QVariantMap& r : c.rows(QStringLiteral("SELECT a.GIN_ID, a.Create_Date, %1 FROM V_GoodsInAll a"
                                                      " LEFT OUTER JOIN (SELECT GIN_ID, %2 FROM GoodsOutAll_Detail WHERE GIN_ID IN (%3)%4"
                                                      " GROUP BY GIN_ID) c ON a.GIN_ID = c.GIN_ID"
                                                      " LEFT OUTER JOIN (SELECT GIN_ID, %2 FROM %5 WHERE ListNO = %6 GROUP BY GIN_ID) u"
                                                      " ON a.GIN_ID = u.GIN_ID"
                                                      " WHERE a.DepotNO = :d AND a.GoodsNO = :g AND a.Create_Date >= %7"
                                                      " ORDER BY a.Create_Date, a.GIN_ID")
                                           .arg(lefts, sums, later, m_leaveOutOwn ? QStringLiteral(" AND ListNO <> ") + own : QString(),
                                                m_used->name(), own, dayEnd),
                                       key)) {
        Target t { ColumnValue(r, kGinId).toLongLong(), ColumnValue(r, QStringLiteral("Create_Date")).toDateTime().date(), {} };
        t.left.insert(kQty, ColumnValue(r, kQty).toDouble());
        for (const QString& s : sizes)
            t.left.insert(s, ColumnValue(r, s).toDouble());
        if (t.left.value(kQty) > eps)
            targets << t;
    }
    if (targets.isEmpty())
        return false;

    // The spread charges of later bills on the batches of the day, the
    // latest bills first: a bill dated before the oldest batch left after
    // the day has nowhere to go and is not read.
    const QString firstTarget = c.dialect().dayStartLiteral(targets.front().date);
    // The batches of the day, named by number: the charges are read by the
    // batch's key.
    QList<qint64> dayBatches;
    for (const QVariantMap& r : c.rows(QStringLiteral("SELECT GIN_ID FROM V_GoodsInAll WHERE DepotNO = :d AND GoodsNO = :g AND Create_Date < %1")
                                           .arg(dayEnd),
                                       key))
        dayBatches << ColumnValue(r, kGinId).toLongLong();
    if (dayBatches.isEmpty())
        return false;
    QString columns;
    for (const QString& s : sizes)
        columns += QStringLiteral(", c.") + s;
    // One join per line table, each read from the charges of the day's
    // batches through the tables' own keys.
    QStringList branches;
    for (const auto& [item, master, depot] : { std::tuple { "GoodsOut_Item", "GoodsOut_Master", "DepotNO" },
                                               std::tuple { "GoodsMove_Item", "GoodsMove_Master", "FromDepotNO" },
                                               std::tuple { "GoodsOutTW_Item", "GoodsOutTW_Master", "DepotNO" } })
        branches << QStringLiteral("SELECT c.ListNO AS ListNO, c.DetailNO2 AS DetailNO2, c.GIN_ID AS GIN_ID, c.Qty%1, m.Create_Date AS BillDate"
                                   " FROM GoodsOutAll_Detail c"
                                   " INNER JOIN %2 a ON a.ListNO = c.ListNO AND a.DetailNO2 = c.DetailNO2 INNER JOIN %3 m ON m.ListNO = a.ListNO"
                                   " WHERE c.GIN_ID IN (%4)"
                                   " AND c.ListNO <> %5 AND c.Qty > 0 AND m.%6 = :d AND a.GoodsNO = :g AND COALESCE(a.GIN_ID, 0) = 0"
                                   " AND m.Create_Date >= %7")
                        .arg(columns, QLatin1String(item), QLatin1String(master), db::NumberList(dayBatches), own, QLatin1String(depot),
                             firstTarget);
    const QString chargesSql =
        branches.join(QStringLiteral(" UNION ALL ")) + QStringLiteral(" ORDER BY BillDate DESC, ListNO DESC, DetailNO2 DESC, GIN_ID DESC");

    const auto stillShort = [&] {
        for (auto it = shortBy.cbegin(); it != shortBy.cend(); ++it)
            if (it.value() > eps)
                return true;
        return false;
    };
    bool moved = false;
    constexpr int kPage = 64;
    int offset = 0;
    while (stillShort()) {
        const auto page = c.rows(chargesSql + QStringLiteral(" LIMIT %1 OFFSET %2").arg(kPage).arg(offset), key);
        int gone = 0;
        for (const QVariantMap& r : page) {
            if (!stillShort())
                break;
            const QString listNO = ColumnValue(r, QStringLiteral("ListNO")).toString();
            const int detailNO2 = ColumnValue(r, kDetailNO2).toInt();
            const qint64 from = ColumnValue(r, kGinId).toLongLong();
            const QDate billDay = ColumnValue(r, QStringLiteral("BillDate")).toDateTime().date();
            QHash<QString, double> charge;
            charge.insert(kQty, ColumnValue(r, kQty).toDouble());
            double sizeTotal = 0;
            for (const QString& s : sizes) {
                charge.insert(s, ColumnValue(r, s).toDouble());
                sizeTotal += charge.value(s);
            }
            // A charge by sizes moves size by size, its quantity with them;
            // any other by its quantity.
            const QStringList movable = std::abs(sizeTotal) > eps ? sizes : QStringList { kQty };
            QHash<qint64, QHash<QString, double>> to;
            for (auto t = targets.rbegin(); t != targets.rend(); ++t) {
                if (t->date > billDay)
                    continue;
                for (const QString& f : movable) {
                    const bool isSize = f != kQty;
                    // What the move frees: the field, and the quantity with a size.
                    double want = 0;
                    for (const QString& freed : isSize ? QStringList { f, kQty } : QStringList { kQty })
                        want = std::max(want, shortBy.value(freed));
                    double a = std::min({ want, charge.value(f), t->left.value(f) });
                    if (isSize)
                        a = std::min(a, t->left.value(kQty));
                    if (a <= eps)
                        continue;
                    charge[f] -= a;
                    t->left[f] -= a;
                    to[t->gin][f] += a;
                    shortBy[f] -= a;
                    if (isSize) {
                        charge[kQty] -= a;
                        t->left[kQty] -= a;
                        to[t->gin][kQty] += a;
                        if (shortBy.contains(kQty))
                            shortBy[kQty] -= a;
                    }
                }
            }
            if (to.isEmpty())
                continue;
            moved = true;
            const db::Params row { { QStringLiteral("l"), listNO }, { QStringLiteral("n"), detailNO2 }, { QStringLiteral("g"), from } };
            bool empty = charge.value(kQty) <= eps;
            for (const QString& s : sizes)
                empty = empty && std::abs(charge.value(s)) <= eps;
            if (empty) {
                c.exec(QStringLiteral("DELETE FROM GoodsOutAll_Detail WHERE ListNO = :l AND DetailNO2 = :n AND GIN_ID = :g"), row);
                ++gone;
            } else {
                QString set = QStringLiteral("Qty = :q");
                db::Params values = row;
                values.insert(QStringLiteral("q"), charge.value(kQty));
                if (movable != QStringList { kQty })
                    for (const QString& s : sizes) {
                        set += QStringLiteral(", %1 = :%1").arg(s);
                        values.insert(s, charge.value(s));
                    }
                c.exec(QStringLiteral("UPDATE GoodsOutAll_Detail SET %1 WHERE ListNO = :l AND DetailNO2 = :n AND GIN_ID = :g").arg(set), values);
            }
            for (auto t = to.cbegin(); t != to.cend(); ++t) {
                db::Params values { { QStringLiteral("l"), listNO }, { QStringLiteral("n"), detailNO2 }, { QStringLiteral("g"), t.key() },
                                    { QStringLiteral("q"), t.value().value(kQty) } };
                QString add = QStringLiteral("Qty = COALESCE(Qty, 0) + :q"), cols = QStringLiteral("ListNO, DetailNO2, GIN_ID, Qty"),
                        params = QStringLiteral(":l, :n, :g, :q");
                for (const QString& s : sizes) {
                    if (!t.value().contains(s))
                        continue;
                    add += QStringLiteral(", %1 = COALESCE(%1, 0) + :%1").arg(s);
                    cols += QStringLiteral(", ") + s;
                    params += QStringLiteral(", :") + s;
                    values.insert(s, t.value().value(s));
                }
                if (c.exec(QStringLiteral("UPDATE GoodsOutAll_Detail SET %1 WHERE ListNO = :l AND DetailNO2 = :n AND GIN_ID = :g").arg(add),
                           values)
                    == 0)
                    c.exec(QStringLiteral("INSERT INTO GoodsOutAll_Detail (%1) VALUES (%2)").arg(cols, params), values);
            }
        }
        if (static_cast<int>(page.size()) < kPage)
            break;
        offset += static_cast<int>(page.size()) - gone;
    }
    return moved;
}

QList<LineWithoutBatch> AllocateStockBatches(core::TDM& dm, const OutgoingMember& member, db::Dataset& lines, db::Dataset& charges,
                                             const QString& listNO, const QString& depotNO, const QDate& billDate, bool useSizes,
                                             QList<LineShortfall>* shortfalls, bool byDay)
{
    QList<LineWithoutBatch> without;
    if (isEditing(lines))
        lines.post();
    const QString qtyBefore = dm.form.QtyField;
    const int keptRow = lines.recNo();
    lines.disableControls();
    framework::ScopeExit restore([&] {
        if (keptRow > 0 && keptRow <= lines.recordCount())
            lines.setRecNo(keptRow);
        lines.enableControls();
        dm.form.QtyField = member.qtyFieldAfter.isEmpty() ? qtyBefore : member.qtyFieldAfter;
    });
    dm.form.QtyField = QStringLiteral("Qty");

    BatchSpreader spreader(dm, charges, true);
    spreader.setMovesLaterCharges(byDay);
    spreader.beginDocument(listNO, QStringLiteral("GoodsOutAll_Detail"));
    spreader.numberPast(lines);
    // The lines naming a batch take it first, wherever they stand: a line
    // spread over the batches gets only what they leave of each.
    const bool sizesLeave = LineSizesLeaveDepot(member.lineTable);
    for (int row = 1; row <= lines.recordCount(); ++row) {
        lines.setRecNo(row);
        if (lines.asInt(kGinId) != 0)
            spreader.reserveNamedBatch(lines, sizesLeave);
    }
    for (int row = 1; row <= lines.recordCount(); ++row) {
        lines.setRecNo(row);
        if (lines.asInt(kGinId) != 0) {
            spreader.numberNamedLine(lines);
            continue;
        }
        if (!member.allLines) {
            const QString where = lines.asString(kWhereSQL).trimmed();
            if (!where.isEmpty() && where.compare(QLatin1String("Settle"), Qt::CaseInsensitive) != 0)
                continue;   // a summary pick keeps its number and gets no charge
        }
        // Sizes are charged only when they describe what leaves the depot
        // and add up to it; otherwise the line is spread by its quantity (an
        // outside issue's sizes are those of what comes back).
        const double sizeTotal = useSizes && sizesLeave ? core::SumSizeQty(dm, lines) : 0;
        const bool bySizes = sizeTotal != 0 && std::abs(sizeTotal - lines.asFloat(QStringLiteral("Qty"))) < 1e-9;
        const int numbered = lines.asInt(kDetailNO2);
        if (!spreader.spreadLine(lines, depotNO, billDate, bySizes, member.marksSpread))
            without << LineWithoutBatch { row, numbered };
        if (shortfalls && spreader.lastShortfall())
            *shortfalls << LineShortfall { row, spreader.lastShortfall()->field, spreader.lastShortfall()->left };
    }
    return without;
}

void WriteBatchCharges(core::TDM& dm, const QString& lineTable, const QString& listNO, db::Dataset& charges)
{
    core::detail::checkIdentifier(lineTable);
    QString sizes;
    if (LineSizesLeaveDepot(lineTable))
        for (const QString& s : sizeNames(dm))
            sizes += QLatin1Char(',') + s;
    db::Connection& c = dm.conn();
    const db::Params key { { QStringLiteral("l"), listNO } };
    c.exec(QStringLiteral("DELETE FROM GoodsOutAll_Detail WHERE ListNO = :l"), key);
    c.exec(QStringLiteral("INSERT INTO GoodsOutAll_Detail (ListNO, DetailNO2, GIN_ID, Qty%1)"
                          " SELECT ListNO, DetailNO2, GIN_ID, Qty%1 FROM %2 WHERE ListNO = :l AND COALESCE(GIN_ID, 0) <> 0")
               .arg(sizes, lineTable),
           key);
    if (charges.active())
        charges.applyUpdates(QStringLiteral("GoodsOutAll_Detail"));
}

} // namespace materials
