#include "materials/BatchAllocation.h"

#include "core/Allocation.h"
#include "core/Keys.h"
#include "core/ServiceUtil.h"
#include "core/Sizes.h"
#include "db/Dataset.h"
#include "materials/ChargeArrangement.h"
#include "materials/LaterCharges.h"
#include "materials/MaterialBill.h"
#include "framework/ToolForm.h"

#include <QSet>

#include <algorithm>
#include <cmath>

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

// The depot's batches of one material received from start to the end of
// end (null: no bound), as a derived table read in place: a scratch view of
// them, made and dropped for every line, would cost each line two schema
// changes and their round trips.
QString batchesOf(core::TDM& dm, const QString& depotNO, const QDate& start, const QDate& end, int goodsNO)
{
    const db::Dialect& d = dm.conn().dialect();
    QString sql = QStringLiteral("(SELECT a.* FROM V_GoodsInAll a WHERE a.DepotNO = ") + db::quoted(depotNO);
    if (start.isValid())
        sql += QStringLiteral(" AND a.Create_Date >= ") + d.dayStartLiteral(start);
    if (end.isValid())
        sql += QStringLiteral(" AND a.Create_Date < ") + d.dayStartLiteral(end.addDays(1));
    return sql + QStringLiteral(" AND a.GoodsNO IN (%1))").arg(goodsNO);
}

// Per connection, how many spreaders are alive on it.
QHash<const db::Connection*, int>& spreadDepth()
{
    static QHash<const db::Connection*, int> depths;
    return depths;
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
    // The scratch table stays with the session, one per depth of spreading
    // (a spread inside a spread has its own) and shape of columns (sizes
    // added since make a new one), and is emptied for each run: made and
    // dropped for every save, it cost two schema changes and their round
    // trips each time. A rollback that takes it away, or rows of a run
    // that failed, are met by the next run making it where it is missing
    // and emptying it.
    db::Connection& c = dm.conn();
    const QString columns = core::SizeTempTableColumns(dm, kGinId);
    const int depth = ++spreadDepth()[&c];
    m_usedName = QStringLiteral("Tmp_Spread%1_%2").arg(depth).arg(qHash(columns), 8, 16, QLatin1Char('0'));
    try {
        c.exec(QStringLiteral("CREATE TEMPORARY TABLE IF NOT EXISTS %1 (%2)").arg(m_usedName, columns));
        c.exec(QStringLiteral("DELETE FROM %1").arg(m_usedName));
    } catch (...) {
        if (--spreadDepth()[&c] <= 0)
            spreadDepth().remove(&c);
        throw;
    }
}

BatchSpreader::~BatchSpreader()
{
    auto& depths = spreadDepth();
    if (--depths[&m_dm.conn()] <= 0)
        depths.remove(&m_dm.conn());
}

void BatchSpreader::beginDocument(const QString& listNO, const QString& counterTable)
{
    core::detail::checkIdentifier(counterTable);
    m_listNO = listNO;
    m_dayStock.clear();
    m_taken.clear();
    m_namedTaken.clear();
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
    std::vector<std::pair<QString, double>> sizes;
    if (withSizes)
        for (const QString& s : sizeNames(m_dm))
            sizes.emplace_back(s, line.asFloat(s));
    countTake(line.asInt(QStringLiteral("GoodsNO")), line.asFloat(QStringLiteral("Qty")), sizes);
    if (withSizes) {
        core::AppendUsedRows(m_dm, m_usedName, line, m_charges, 0, false, kGinId, kDetailNO2);
        return;
    }
    // A line leaving by its quantity alone takes none of the batch's sizes.
    m_dm.conn().exec(QStringLiteral("INSERT INTO %1 (ListNO, GIN_ID, Qty) VALUES (:l, :g, :q)").arg(m_usedName),
                     { { QStringLiteral("l"), line.value(QStringLiteral("ListNO")) },
                       { QStringLiteral("g"), line.value(kGinId) },
                       { QStringLiteral("q"), line.value(QStringLiteral("Qty")) } });
}

void BatchSpreader::reserveBatch(qint64 gin, double qty)
{
    m_dm.conn().exec(QStringLiteral("INSERT INTO %1 (ListNO, GIN_ID, Qty) VALUES (:l, :g, :q)").arg(m_usedName),
                     { { QStringLiteral("l"), m_listNO }, { QStringLiteral("g"), gin }, { QStringLiteral("q"), qty } });
}

void BatchSpreader::makeRoomForNamed(const QString& depotNO, int goodsNO, const QDate& billDate)
{
    if (!billDate.isValid())
        return;
    ChargeArrangement arrange(m_dm, ChargeArrangement::Scope { depotNO, goodsNO, billDate, m_listNO, m_leaveOutOwn, m_usedName });
    std::vector<core::AllocCandidate> none;
    if (!arrange.run(m_charges, {}, false, none))
        for (auto it = arrange.namedRoom().cbegin(); it != arrange.namedRoom().cend(); ++it)
            m_namedRoom.insert(it.key(), it.value());
}

double BatchSpreader::limitNamedTake(db::Dataset& line, const QString& depotNO, const QDate& billDate)
{
    const qint64 gin = line.value(kGinId).toLongLong();
    const double qty = line.asFloat(QStringLiteral("Qty"));
    const QString others = m_leaveOutOwn ? QStringLiteral(" AND ListNO <> ") + db::quoted(m_listNO) : QString();
    const auto rows = m_dm.conn().rows(QStringLiteral("SELECT b.Qty, b.Create_Date, (SELECT SUM(c.Qty) FROM GoodsOutAll_Detail c WHERE c.GIN_ID = b.GIN_ID%1) AS Used"
                                                      " FROM V_GoodsInAll b WHERE b.GIN_ID = :g AND b.DepotNO = :d AND b.GoodsNO = :m")
                                           .arg(others),
                                       { { QStringLiteral("g"), gin }, { QStringLiteral("d"), depotNO }, { QStringLiteral("m"), line.value(QStringLiteral("GoodsNO")) } });
    if (rows.empty() || !(qty > 0))
        return 0;   // a batch gone or moved is refused by the save's own check
    const QVariantMap& b = rows.front();
    const QVariant stored = ColumnValue(b, QStringLiteral("Create_Date"));
    const QDate day = db::storedDateTime(stored).date();
    const double held = billDate.isValid() && day > billDate
        ? 0.0
        : core::KeptQuantity(ColumnValue(b, QStringLiteral("Qty")).toDouble() - ColumnValue(b, QStringLiteral("Used")).toDouble()
                             - m_namedTaken.value(gin));
    const double part = std::clamp(held, 0.0, qty);
    m_namedTaken[gin] += part;
    const double rest = qty - part;
    if (rest > 1e-9) {
        // The scratch table holds the whole line since it was reserved: the
        // rest is not taken of the named batch.
        m_dm.conn().exec(QStringLiteral("INSERT INTO %1 (ListNO, GIN_ID, Qty) VALUES (:l, :g, :q)").arg(m_usedName),
                         { { QStringLiteral("l"), m_listNO }, { QStringLiteral("g"), gin }, { QStringLiteral("q"), -rest } });
        return rest;
    }
    return 0;
}

void BatchSpreader::spreadNamedRest(db::Dataset& line, double rest, const QString& depotNO, const QDate& billDate)
{
    const int goodsNO = line.asInt(QStringLiteral("GoodsNO"));
    const qint64 named = line.value(kGinId).toLongLong();
    const QString dayBatches = batchesOf(m_dm, depotNO, {}, billDate, goodsNO);
    const QString listNO = db::quoted(m_listNO);
    const QString others = m_leaveOutOwn ? QStringLiteral(" AND ListNO <> ") + listNO : QString();
    const QString left = QStringLiteral("COALESCE(a.Qty, 0) - COALESCE(c.Qty, 0) - COALESCE(u.Qty, 0)");
    const auto batches = core::ReadCandidates(
        m_dm,
        QStringLiteral("SELECT a.GIN_ID, %1 AS Qty FROM %2 a LEFT OUTER JOIN (SELECT GIN_ID, SUM(Qty) AS Qty FROM GoodsOutAll_Detail"
                       " WHERE GIN_ID IN (SELECT GIN_ID FROM %2 v)%3 GROUP BY GIN_ID) c ON a.GIN_ID = c.GIN_ID"
                       " LEFT OUTER JOIN (SELECT GIN_ID, SUM(Qty) AS Qty FROM %4 WHERE ListNO = %5 GROUP BY GIN_ID) u ON a.GIN_ID = u.GIN_ID"
                       " WHERE %1 > 0 AND a.GIN_ID <> %6 ORDER BY a.Create_Date, a.GIN_ID")
            .arg(left, dayBatches, others, m_usedName, listNO)
            .arg(named),
        kGinId, { QStringLiteral("Qty") });
    const int detailNO2 = line.asInt(kDetailNO2);
    double wanted = rest;
    for (const core::AllocCandidate& b : batches) {
        if (wanted <= 1e-9)
            break;
        const double take = std::min(wanted, b.open.value(QStringLiteral("Qty")));
        if (take <= 0)
            continue;
        wanted -= take;
        m_charges.append();
        m_charges.setValue(QStringLiteral("ListNO"), m_listNO);
        m_charges.setValue(kDetailNO2, detailNO2);
        m_charges.setValue(kGinId, b.key);
        m_charges.setValue(QStringLiteral("Qty"), take);
        m_charges.post();
        m_dm.conn().exec(QStringLiteral("INSERT INTO %1 (ListNO, GIN_ID, Qty) VALUES (:l, :g, :q)").arg(m_usedName),
                         { { QStringLiteral("l"), m_listNO }, { QStringLiteral("g"), b.key }, { QStringLiteral("q"), take } });
    }
    // What no other batch gives stays on the named one, beyond what it holds.
    if (wanted > 1e-9)
        m_dm.conn().exec(QStringLiteral("INSERT INTO %1 (ListNO, GIN_ID, Qty) VALUES (:l, :g, :q)").arg(m_usedName),
                         { { QStringLiteral("l"), m_listNO }, { QStringLiteral("g"), named }, { QStringLiteral("q"), wanted } });
}

void BatchSpreader::countTake(int goodsNO, double qty, const std::vector<std::pair<QString, double>>& sizes)
{
    QHash<QString, double>& taken = m_taken[goodsNO];
    taken[QStringLiteral("Qty")] += qty;
    for (const auto& [field, v] : sizes)
        if (field != QLatin1String("Qty"))
            taken[field] += v;
}

bool BatchSpreader::dayStockHolds(int goodsNO, const QString& depotNO, const QDate& day, double qty,
                                  const std::vector<std::pair<QString, double>>& need)
{
    auto stock = m_dayStock.find(goodsNO);
    if (stock == m_dayStock.end())
        stock = m_dayStock.insert(goodsNO, core::LeastStockFromDay(m_dm, depotNO, m_leaveOutOwn ? m_listNO : QString(), { goodsNO }, day,
                                                                   sizeNames(m_dm))
                                               .value(goodsNO));
    const QHash<QString, double> taken = m_taken.value(goodsNO);
    // A stored bill spread again (settlement, a receipt taking up its waiting
    // lines) is in the stock read: the stock from its day on holds the line
    // where it stays at or above 0 with all of the bill's lines in it.
    const auto holds = [&](const QString& field, double wanted) {
        if (!m_leaveOutOwn)
            return wanted <= 0 || stock->value(field) >= -1e-9 * std::max(1.0, wanted);
        return wanted <= 0 || stock->value(field) - taken.value(field) >= wanted - 1e-9 * std::max(1.0, wanted);
    };
    if (!holds(QStringLiteral("Qty"), qty))
        return false;
    for (const auto& [field, wanted] : need)
        if (field != QLatin1String("Qty") && !holds(field, wanted))
            return false;
    return true;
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
    QString batches = batchesOf(m_dm, depotNO, {}, billDate, goodsNO);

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
    // Read by day, every batch of the day comes back, those with nothing
    // left too (later charges on them may move on; the stock test reads
    // every movement of the material anyway); else only those the spread
    // takes. Without the stock test the others are read only where the
    // line is short and later charges may move.
    const bool byDay = m_reading != DayReading::AsStored && billDate.isValid();
    const bool everyBatch = byDay && m_reading == DayReading::ByDay;
    const auto sqlOf = [&](bool every) {
        return select + QStringLiteral(" FROM ") + batches + QStringLiteral(" a") + QStringLiteral(" LEFT OUTER JOIN (SELECT GIN_ID, ") + sums
               + QStringLiteral(" FROM GoodsOutAll_Detail WHERE GIN_ID IN (SELECT GIN_ID FROM ") + batches + QStringLiteral(" v)") + others
               + QStringLiteral(" GROUP BY GIN_ID) c ON a.GIN_ID = c.GIN_ID") + QStringLiteral(" LEFT OUTER JOIN (SELECT GIN_ID, ") + sums
               + QStringLiteral(" FROM ") + m_usedName + QStringLiteral(" WHERE ListNO = ") + listNO
               + QStringLiteral(" GROUP BY GIN_ID) u ON a.GIN_ID = u.GIN_ID")
               + (every ? QString() : QStringLiteral(" WHERE ") + left + QStringLiteral(" > 0")) + QStringLiteral(" ORDER BY a.Create_Date, a.GIN_ID");
    };

    editRow(line);
    if (mark)
        line.setValue(kWhereSQL, QStringLiteral("Settle"));
    if (line.asInt(kDetailNO2) == 0)
        line.setValue(kDetailNO2, nextDetailNO2());
    line.post();
    const int detailNO2 = line.asInt(kDetailNO2);

    const QStringList fields = core::SpreadFields(m_dm, !bySizes);
    // The batches with what they have left of the quantity and (by sizes,
    // or read by day) of each size: by sizes a batch gives its sizes only
    // within what its quantity has left (a take of quantity alone leaves its
    // sizes open).
    const QStringList readFields = bySizes || byDay ? QStringList { QStringLiteral("Qty") } + sizes : fields;
    std::vector<core::AllocCandidate> dayBatches = core::ReadCandidates(m_dm, sqlOf(everyBatch), kGinId, readFields);
    // The spread takes the batches with a remainder above 0.
    const auto withRemainder = [&] {
        std::vector<core::AllocCandidate> out;
        for (const core::AllocCandidate& c : dayBatches)
            if (c.open.value(QStringLiteral("Qty")) > 0)
                out.push_back(c);
        return out;
    };
    std::vector<core::AllocCandidate> candidates = withRemainder();
    std::vector<std::pair<QString, double>> need;
    for (const QString& f : fields)
        need.emplace_back(f, line.asFloat(f));
    // What the batches of the day had left for the line, field by field,
    // as the spread walks them: only what is above 0 of a field is taken,
    // and by sizes only within each batch's quantity. Whether a field is
    // short, and the first one is told as the clerk sees it (shortfallOf).
    const auto weigh = [&] {
        std::vector<double> held(need.size(), 0);
        if (bySizes) {
            held = core::GivenWithinOpenQty(candidates, need, core::PairWeights(m_dm, need));
        } else {
            for (size_t f = 0; f < need.size(); ++f)
                for (const core::AllocCandidate& c : candidates)
                    held[f] += std::max(0.0, c.open.value(need[f].first, 0));
        }
        m_shortfall.reset();
        for (size_t f = 0; f < need.size(); ++f) {
            if (need[f].second > held[f] + 1e-9 * std::max(1.0, std::abs(need[f].second))) {
                m_shortfall = shortfallOf(dayBatches, need[f].first, need[f].second, held[f], bySizes);
                return true;
            }
        }
        return false;
    };
    // Without the stock test the moves are tried only where the depot's
    // stock from the line's day on holds it: where it does not, no
    // arrangement does, and the walk and the flow would read the material's
    // whole ledger for nothing on every line a site short of stock enters.
    const auto mayMove = [&] {
        if (everyBatch)
            return true;
        if (!byDay || !dayStockHolds(goodsNO, depotNO, billDate, line.asFloat(QStringLiteral("Qty")), need))
            return false;
        dayBatches = core::ReadCandidates(m_dm, sqlOf(true), kGinId, readFields);
        candidates = withRemainder();
        return true;
    };
    if (weigh() && mayMove()) {
        LaterChargeMove move(m_dm, LaterChargeMove::Scope { depotNO, goodsNO, billDate, m_listNO, m_leaveOutOwn, m_usedName });
        const bool moved = move.run(dayBatches, need, bySizes);
        if (moved) {
            candidates = withRemainder();
            weigh();
        }
        if (m_shortfall) {
            // The walk found no arrangement; whether one exists is a
            // maximum flow over every charge of the material in the depot.
            ChargeArrangement arrange(m_dm, ChargeArrangement::Scope { depotNO, goodsNO, billDate, m_listNO, m_leaveOutOwn, m_usedName });
            std::vector<core::AllocCandidate> takes;
            // Nothing moved: the day's batches are as read above.
            if (arrange.run(m_charges, need, bySizes, takes, moved ? nullptr : &dayBatches, move.batches())) {
                candidates = std::move(takes);
                m_shortfall.reset();
            } else if (const auto& s = arrange.shortfall()) {
                // The words never name more left than the line needs of a
                // field: what the best arrangement gives of it then.
                double needed = 0;
                for (const auto& [field, qty] : need)
                    if (field == m_shortfall->field)
                        needed = qty;
                if (m_shortfall->field == QLatin1String("Qty") && bySizes)
                    needed = line.asFloat(QStringLiteral("Qty"));
                if (m_shortfall->left >= needed - 1e-9 || s->namedLater)
                    m_shortfall = Shortfall { s->field, s->given };
                m_shortfall->namedLater = s->namedLater;
            }
        }
    }
    if (candidates.empty() && m_reading == DayReading::ByDayWhereStockHolds && billDate.isValid()
        && line.asFloat(QStringLiteral("Qty")) > 0) {
        // Without the stock test a line the batches of its day leave nothing
        // to take up the first receipts after its day (what they have left,
        // oldest first, the rest beyond the newest): the stock it issued
        // then comes back at the price of those batches, so what is on hand
        // afterwards is worth what its batches hold, not the material's
        // cost price. Without any such receipt it waits for the next one
        // (TakeUpWaitingLines, materials/Settle.h).
        batches = batchesOf(m_dm, depotNO, billDate.addDays(1), {}, goodsNO);
        candidates = core::ReadCandidates(m_dm, sqlOf(false), kGinId, readFields);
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
    if (m_shortfall)
        m_shortfall->takenBefore = m_taken.value(goodsNO).value(m_shortfall->field);
    countTake(goodsNO, line.asFloat(QStringLiteral("Qty")), need);
    core::AppendUsedRows(m_dm, m_usedName, line, m_charges, detailNO2, true, kGinId, kDetailNO2);
    if (!found) {
        line.edit();
        line.setValue(kDetailNO2, QVariant());
        line.post();
    }
    return found;
}

BatchSpreader::Shortfall BatchSpreader::shortfallOf(const std::vector<core::AllocCandidate>& dayBatches, const QString& field,
                                                    double need, double held, bool bySizes) const
{
    if (!bySizes || field == QLatin1String("Qty"))
        return Shortfall { field, held };
    // A size short: where the batches of the day hold it but their quantity
    // holds it back (a take of quantity alone left their sizes open), what
    // is short is the quantity those batches have left, not the size the
    // stock shows.
    double sizeLeft = 0, qtyLeft = 0;
    for (const core::AllocCandidate& c : dayBatches) {
        const double size = c.open.value(field, 0);
        if (size <= 1e-9)
            continue;
        sizeLeft += size;
        qtyLeft += std::max(0.0, c.open.value(QStringLiteral("Qty"), 0));
    }
    if (sizeLeft + 1e-9 * std::max(1.0, need) >= need)
        return Shortfall { QStringLiteral("Qty"), qtyLeft };
    return Shortfall { field, sizeLeft };
}

QList<LineWithoutBatch> AllocateStockBatches(core::TDM& dm, const OutgoingMember& member, db::Dataset& lines, db::Dataset& charges,
                                             const QString& listNO, const QString& depotNO, const QDate& billDate, bool useSizes,
                                             QList<LineShortfall>* shortfalls, bool byDay, NamedBatchRoom* namedRoom)
{
    return AllocateStockBatches(dm, member, lines, charges, listNO, depotNO, billDate, useSizes,
                                byDay ? DayReading::ByDay : DayReading::AsStored, shortfalls, namedRoom);
}

QList<LineWithoutBatch> AllocateStockBatches(core::TDM& dm, const OutgoingMember& member, db::Dataset& lines, db::Dataset& charges,
                                             const QString& listNO, const QString& depotNO, const QDate& billDate, bool useSizes,
                                             DayReading reading, QList<LineShortfall>* shortfalls, NamedBatchRoom* namedRoom)
{
    const bool byDay = reading != DayReading::AsStored;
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
    spreader.setDayReading(reading);
    spreader.beginDocument(listNO, QStringLiteral("GoodsOutAll_Detail"));
    spreader.numberPast(lines);
    // The lines naming a batch take it first, wherever they stand: a line
    // spread over the batches gets only what they leave of each.
    const bool sizesLeave = LineSizesLeaveDepot(member.lineTable);
    QList<int> namedMaterials;
    for (int row = 1; row <= lines.recordCount(); ++row) {
        lines.setRecNo(row);
        if (lines.asInt(kGinId) == 0)
            continue;
        spreader.reserveNamedBatch(lines, sizesLeave);
        if (!namedMaterials.contains(lines.asInt(QStringLiteral("GoodsNO"))))
            namedMaterials << lines.asInt(QStringLiteral("GoodsNO"));
    }
    // Read by day, a batch a line names may be held by spread charges that
    // can lie elsewhere: they make room before any line is spread.
    if (byDay)
        for (int goodsNO : std::as_const(namedMaterials))
            spreader.makeRoomForNamed(depotNO, goodsNO, billDate);
    if (namedRoom)
        *namedRoom = spreader.namedRoom();
    // Read by day, the lines stored before and left as they were take their
    // batches first: a line raised in the same bill then finds what they
    // hold taken, rather than leaving them nothing (they would keep their
    // stored charges beyond what the batches hold).
    QSet<int> spreadFirst;
    if (byDay)
        for (int row = 1; row <= lines.recordCount(); ++row)
            if (lines.updateStatusAt(row - 1) == db::UpdateStatus::Unmodified && lines.valueAt(row - 1, kGinId).toLongLong() == 0
                && lines.valueAt(row - 1, kDetailNO2).toInt() != 0)
                spreadFirst << row;
    QList<int> order;
    for (int row = 1; row <= lines.recordCount(); ++row)
        if (spreadFirst.contains(row))
            order << row;
    for (int row = 1; row <= lines.recordCount(); ++row)
        if (!spreadFirst.contains(row))
            order << row;
    // Without the stock test a line naming its batch takes no more of it than
    // it gives on the bill's day; the rest is taken of the other batches of
    // that day where they have it (by its quantity: a line whose sizes leave
    // the depot keeps its batch whole, as before).
    QHash<int, double> namedRest;
    if (reading == DayReading::ByDayWhereStockHolds)
        for (int row = 1; row <= lines.recordCount(); ++row) {
            lines.setRecNo(row);
            if (lines.asInt(kGinId) == 0 || (sizesLeave && core::SumSizeQty(dm, lines) != 0))
                continue;
            if (const double rest = spreader.limitNamedTake(lines, depotNO, billDate); rest > 0)
                namedRest.insert(row, rest);
        }
    for (int row : std::as_const(order)) {
        lines.setRecNo(row);
        if (lines.asInt(kGinId) != 0) {
            spreader.numberNamedLine(lines);
            if (namedRest.contains(row))
                spreader.spreadNamedRest(lines, namedRest.value(row), depotNO, billDate);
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
            *shortfalls << LineShortfall { row, spreader.lastShortfall()->field, spreader.lastShortfall()->left,
                                           spreader.lastShortfall()->namedLater, spreader.lastShortfall()->takenBefore };
    }
    // Told in the order the clerk sees the lines.
    std::stable_sort(without.begin(), without.end(), [](const LineWithoutBatch& a, const LineWithoutBatch& b) { return a.row < b.row; });
    if (shortfalls)
        std::stable_sort(shortfalls->begin(), shortfalls->end(), [](const LineShortfall& a, const LineShortfall& b) { return a.row < b.row; });
    return without;
}

double NamedBatchGives(core::TDM& dm, const QString& depotNO, const QDate& day, int goodsNO, qint64 gin, double offer)
{
    if (!day.isValid() || !(offer > 0))
        return offer;
    // Never committed: whatever the arrangement moves goes back.
    db::Transaction probe(dm.conn());
    double gives = offer;
    {
        db::Dataset charges;
        NewChargeDataset(dm, charges);
        BatchSpreader spreader(dm, charges, false);
        // A bill number no bill has: every charge of the depot takes part.
        spreader.beginDocument(QStringLiteral("~"), QStringLiteral("GoodsOutAll_Detail"));
        spreader.reserveBatch(gin, offer);
        spreader.makeRoomForNamed(depotNO, goodsNO, day);
        const auto room = spreader.namedRoom().constFind(gin);
        if (room != spreader.namedRoom().cend())
            gives = std::max(0.0, std::min({ offer, room->qty, room->whole }));
    }
    probe.rollback();
    return gives;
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
    if (charges.active())
        charges.applyUpdates(QStringLiteral("GoodsOutAll_Detail"));
    // A line naming its batch: what it took of other batches is not taken
    // of it (where they took it all, it has no row there).
    const QString elsewhere = QStringLiteral("COALESCE((SELECT SUM(x.Qty) FROM GoodsOutAll_Detail x WHERE x.ListNO = a.ListNO AND x.DetailNO2 = a.DetailNO2), 0)");
    c.exec(QStringLiteral("INSERT INTO GoodsOutAll_Detail (ListNO, DetailNO2, GIN_ID, Qty%1)"
                          " SELECT a.ListNO, a.DetailNO2, a.GIN_ID, a.Qty - %3%1 FROM %2 a WHERE a.ListNO = :l AND COALESCE(a.GIN_ID, 0) <> 0"
                          " AND (%3 = 0 OR ABS(a.Qty - %3) > 0.000000001)")
               .arg(sizes, lineTable, elsewhere),
           key);
}

} // namespace materials
