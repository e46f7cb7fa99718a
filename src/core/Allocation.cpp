#include "core/Allocation.h"

#include "core/ServiceUtil.h"
#include "core/Sizes.h"
#include "db/Dataset.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

namespace core {

using detail::checkIdentifier;

std::vector<AllocTake> SpreadLine(const std::vector<AllocCandidate>& candidates,
                                  const std::vector<std::pair<QString, double>>& need)
{
    std::vector<AllocTake> takes;
    if (candidates.empty())
        return takes;
    const qint64 lastKey = candidates.back().key;
    for (const auto& [field, quantity] : need) {
        if (quantity == 0)
            continue;
        if (quantity < 0) {
            // A return goes back whole to the newest source line.
            takes.push_back({ lastKey, field, quantity });
            continue;
        }
        double remaining = quantity;
        for (const AllocCandidate& c : candidates) {
            const double open = c.open.value(field, 0);
            if (open <= 0)
                continue;
            if (open >= remaining) {
                takes.push_back({ c.key, field, remaining });
                remaining = 0;
                break;
            }
            takes.push_back({ c.key, field, open });
            remaining -= open;
        }
        // What the open lines cannot absorb is over-delivery on the last one.
        if (remaining > 0)
            takes.push_back({ lastKey, field, remaining });
    }
    return takes;
}

namespace {

// Field by field, oldest first: what each candidate gives of a field within
// its open figure of it and, weighted, within what its open quantity still
// holds after the fields before (a candidate whose sizes were left open by
// takes of its quantity alone offers no more of them than that quantity).
// within[i][f]: candidate i's take of field f; qty[i]: its weighted total.
// Returns what all give of each field.
std::vector<double> takenWithinOpen(const std::vector<AllocCandidate>& candidates, const std::vector<std::pair<QString, double>>& need,
                                    const std::vector<double>& weights, std::vector<std::vector<double>>& within,
                                    std::vector<double>& qty)
{
    const size_t n = candidates.size(), m = need.size();
    const QString qtyField = QStringLiteral("Qty");
    within.assign(n, std::vector<double>(m, 0));
    qty.assign(n, 0);
    std::vector<double> given(m, 0);
    for (size_t f = 0; f < m; ++f) {
        const double w = f < weights.size() ? weights[f] : 1;
        double remaining = need[f].second;
        for (size_t i = 0; i < n && remaining > 0; ++i) {
            double t = std::min(std::max(0.0, candidates[i].open.value(need[f].first, 0)), remaining);
            const double room = std::max(0.0, candidates[i].open.value(qtyField, 0) - qty[i]);
            if (t * w > room + 1e-9)
                t = room / w;
            if (t <= 0)
                continue;
            within[i][f] = t;
            qty[i] += t * w;
            remaining -= t;
            given[f] += t;
        }
    }
    return given;
}

// The takes of got[candidate][field], field by field, oldest first.
std::vector<AllocTake> takesOf(const std::vector<AllocCandidate>& candidates, const std::vector<std::pair<QString, double>>& need,
                               const std::vector<std::vector<double>>& got)
{
    std::vector<AllocTake> takes;
    for (size_t f = 0; f < need.size(); ++f)
        for (size_t i = 0; i < candidates.size(); ++i)
            if (got[i][f] > 1e-12)
                takes.push_back({ candidates[i].key, need[f].first, got[i][f] });
    return takes;
}

} // namespace

std::vector<AllocTake> SpreadLineWithinOpenQty(const std::vector<AllocCandidate>& candidates,
                                               const std::vector<std::pair<QString, double>>& need,
                                               const std::vector<double>& weights)
{
    const size_t n = candidates.size(), m = need.size();
    if (n == 0 || weights.size() != m)
        return SpreadLine(candidates, need);
    for (const auto& f : need)
        if (f.second < 0)
            return SpreadLine(candidates, need);
    const QString qtyField = QStringLiteral("Qty");
    // SpreadLine's takes stand while no candidate is charged beyond its open
    // quantity with another still open below it.
    const std::vector<AllocTake> plain = SpreadLine(candidates, need);
    {
        std::vector<double> charged(n, 0);
        for (const AllocTake& t : plain)
            for (size_t i = 0; i < n; ++i)
                if (candidates[i].key == t.key)
                    for (size_t f = 0; f < m; ++f)
                        if (need[f].first == t.field)
                            charged[i] += t.qty * weights[f];
        bool over = false, under = false;
        for (size_t i = 0; i < n; ++i) {
            const double open = candidates[i].open.value(qtyField, 0);
            over = over || charged[i] > open + 1e-9;
            under = under || charged[i] < open - 1e-9;
        }
        if (!over || !under)
            return plain;
    }
    auto openOf = [&](size_t i, size_t f) { return std::max(0.0, candidates[i].open.value(need[f].first, 0)); };
    // Within the open sizes and open quantities, oldest first: each
    // candidate's quantity so far, and the pairs beyond them all.
    std::vector<std::vector<double>> within;
    std::vector<double> qty;
    double beyond = 0;
    const std::vector<double> given = takenWithinOpen(candidates, need, weights, within, qty);
    for (size_t f = 0; f < m; ++f)
        beyond += std::max(0.0, need[f].second - given[f]) * weights[f];
    if (beyond <= 1e-9)
        return takesOf(candidates, need, within);
    // As the rest has always gone to the newest: newest first, each up to
    // its open quantity, what none has room for on the newest.
    for (size_t i = n; i-- > 0 && beyond > 0;) {
        const double room = std::max(0.0, candidates[i].open.value(qtyField, 0) - qty[i]);
        const double t = std::min(room, beyond);
        qty[i] += t;
        beyond -= t;
    }
    qty[n - 1] += std::max(0.0, beyond);
    // The quantities dealt out newest first; the oldest takes the rest.
    std::vector<double> left(m);
    for (size_t f = 0; f < m; ++f)
        left[f] = need[f].second;
    std::vector<std::vector<double>> got(n, std::vector<double>(m, 0));
    for (size_t i = n; i-- > 1;) {
        double cap = qty[i];
        for (const bool withinOpen : { true, false }) {
            for (size_t f = 0; f < m && cap > 1e-9; ++f) {
                double t = std::min(left[f], cap / weights[f]);
                if (withinOpen)
                    t = std::min(t, openOf(i, f) - got[i][f]);
                if (t <= 0)
                    continue;
                got[i][f] += t;
                left[f] -= t;
                cap -= t * weights[f];
            }
        }
    }
    for (size_t f = 0; f < m; ++f)
        got[0][f] = left[f];
    return takesOf(candidates, need, got);
}

std::vector<double> GivenWithinOpenQty(const std::vector<AllocCandidate>& candidates, const std::vector<std::pair<QString, double>>& need,
                                       const std::vector<double>& weights, std::vector<std::vector<double>>* byCandidate)
{
    std::vector<std::vector<double>> within;
    std::vector<double> qty;
    std::vector<double> given = takenWithinOpen(candidates, need, weights, within, qty);
    if (byCandidate)
        *byCandidate = std::move(within);
    return given;
}

QString SizeTempTableColumns(TDM& dm, const QString& keyColumn)
{
    checkIdentifier(keyColumn);
    const db::Dialect& d = dm.conn().dialect();
    QString columns = QStringLiteral("ID %1,\n\tListNO %2,\n\t%3 %4,\n\tQty %5")
                          .arg(d.identityType(), d.textType(16), keyColumn, d.intType(), d.floatType());
    // Columns in SizeNO order, as the scratch table has always had them.
    QStringList sizes;
    for (const auto& s : SizeList(dm))
        sizes << s.first;
    sizes.sort(Qt::CaseInsensitive);
    for (const QString& s : sizes)
        columns += QStringLiteral(",\n\t%1 %2").arg(s, d.floatType());
    return columns;
}

std::unique_ptr<db::TempTable> CreateSizeTempTable(TDM& dm, const QString& tableName, const QString& keyColumn)
{
    checkIdentifier(tableName);
    return std::make_unique<db::TempTable>(dm.conn(), tableName, SizeTempTableColumns(dm, keyColumn));
}

void TakeIndex::add(qint64 key, const QString& link, int row)
{
    const QPair<qint64, QString> k { key, link };
    if (m_rows.contains(k))
        return;
    m_rows.insert(k, row);
    m_byLink[link].append(row);
}

namespace {

// The rows of `recording` already holding takes of link, as the index of
// one call: the first row of each source key counts, as a search from the
// top finds it.
TakeIndex indexOfLink(const db::Dataset& recording, const QString& keyColumn, const QString& linkColumn, const QString& link)
{
    TakeIndex index;
    const int k = recording.fieldIndex(keyColumn);
    const int l = recording.fieldIndex(linkColumn);
    for (int row = 0; row < recording.recordCount(); ++row) {
        if (recording.valueAt(row, l).toString() != link)
            continue;
        const QVariant rk = recording.valueAt(row, k);
        if (!rk.isNull())
            index.add(rk.toLongLong(), link, row);
    }
    return index;
}


} // namespace

QStringList SpreadFields(TDM& dm, bool byTotal)
{
    QStringList fields;
    if (byTotal) {
        fields << QStringLiteral("Qty");
    } else {
        for (const auto& s : SizeList(dm))
            fields << s.first;
    }
    return fields;
}

std::vector<AllocCandidate> ReadCandidates(TDM& dm, const QString& candidateSql, const QString& keyColumn, const QStringList& fields,
                                           QStringList* missing)
{
    QSqlQuery q = dm.conn().query(candidateSql);
    const QSqlRecord rec = q.record();
    auto column = [&rec](const QString& name) {
        for (int i = 0; i < rec.count(); ++i)
            if (rec.fieldName(i).compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    };
    const int key = column(keyColumn);
    std::vector<std::pair<QString, int>> cols;
    QStringList lacking;
    for (const QString& f : fields) {
        const int i = column(f);
        if (i >= 0)
            cols.emplace_back(f, i);
        else
            lacking << f;
    }
    if (missing)
        *missing = lacking;
    std::vector<AllocCandidate> out;
    while (q.next()) {
        if (key < 0 || (!missing && !lacking.isEmpty()))
            throw db::DbError(QStringLiteral("没有找到字段 %1。").arg(key < 0 ? keyColumn : lacking.first()));
        AllocCandidate c;
        c.key = q.value(key).toLongLong();
        c.open.reserve(cols.size());
        for (const auto& [f, i] : cols)
            c.open.append(f, detail::toDouble(q.value(i)));
        out.push_back(std::move(c));
    }
    return out;
}

std::vector<double> PairWeights(TDM& dm, const std::vector<std::pair<QString, double>>& need)
{
    std::vector<double> weights;
    for (const auto& f : need) {
        double w = 1;
        for (const auto& s : SizeList(dm))
            if (s.first == f.first)
                w = SizePairWeight(dm, s.second);
        weights.push_back(w);
    }
    return weights;
}

bool RecordTakes(TDM& dm, db::Dataset& line, db::Dataset& recording, const QString& linkColumn, bool byTotal,
                 const std::vector<AllocCandidate>& candidates, const QString& keyColumn, TakeIndex* index, bool withinOpenQty,
                 const std::function<void(db::Dataset&)>& finishRow)
{
    if (candidates.empty())
        return false;
    std::vector<std::pair<QString, double>> need;
    for (const QString& f : SpreadFields(dm, byTotal))
        need.emplace_back(f, detail::toDouble(line.value(f)));

    const QVariant listNO = line.value(QStringLiteral("ListNO"));
    const QVariant link = line.value(linkColumn);
    const QString linkText = link.toString();
    TakeIndex local;
    if (!index) {
        local = indexOfLink(recording, keyColumn, linkColumn, linkText);
        index = &local;
    }
    const int field = recording.fieldIndex(keyColumn);
    const std::vector<AllocTake> takes =
        withinOpenQty && !byTotal ? SpreadLineWithinOpenQty(candidates, need, PairWeights(dm, need)) : SpreadLine(candidates, need);
    // The takes of one source line go into its row together: one move,
    // edit and post per row rather than per size. Rows come in the order of
    // their first take, and each figure is summed in the takes' order, as
    // take by take.
    std::vector<qint64> keys;
    QHash<qint64, std::vector<const AllocTake*>> byKey;
    for (const AllocTake& take : takes) {
        std::vector<const AllocTake*>& of = byKey[take.key];
        if (of.empty())
            keys.push_back(take.key);
        of.push_back(&take);
    }
    // The recording's fields looked up once per call, not per row and take.
    std::vector<std::pair<QString, int>> known;
    auto fieldOf = [&](const QString& name) {
        for (const auto& [n, i] : known)
            if (n == name)
                return i;
        const int i = recording.fieldIndex(name);
        if (i < 0)
            recording.field(name);   // the unknown field's error
        known.emplace_back(name, i);
        return i;
    };
    for (const qint64 key : keys) {
        const int row = index->find(key, linkText);
        bool fresh = row < 0;   // the new row's first figure is set, not added
        if (fresh) {
            recording.append();
            recording.setValue(fieldOf(QStringLiteral("ListNO")), listNO);
            recording.setValue(fieldOf(linkColumn), link);
            recording.setValue(field, key);
        } else {
            recording.setRecNo(row + 1);
            recording.edit();
        }
        for (const AllocTake* take : byKey.value(key)) {
            const int f = fieldOf(take->field);
            recording.setValue(f, fresh ? take->qty : detail::toDouble(recording.value(f)) + take->qty);
            fresh = false;
        }
        if (finishRow)
            finishRow(recording);
        recording.post();
        if (row < 0)
            index->add(key, linkText, recording.currentRow());
    }
    return true;
}

bool AllocateSizeQty(TDM& dm, db::Dataset& line, db::Dataset& recording, const QString& linkColumn, bool byTotal,
                     const QString& candidateSql, const QString& keyColumn)
{
    return RecordTakes(dm, line, recording, linkColumn, byTotal, ReadCandidates(dm, candidateSql, keyColumn, SpreadFields(dm, byTotal)),
                       keyColumn);
}

namespace {

void insertUsedRow(TDM& dm, const QString& usedTable, const db::Dataset& ds, int row, const QString& keyColumn)
{
    QStringList cols { QStringLiteral("ListNO"), keyColumn };
    db::Params params { { QStringLiteral("p0"), ds.valueAt(row, QStringLiteral("ListNO")) },
                        { QStringLiteral("p1"), ds.valueAt(row, keyColumn) } };
    for (const auto& s : SizeList(dm)) {
        const double v = detail::toDouble(ds.valueAt(row, s.first));
        if (v == 0)
            continue;
        params.insert(QStringLiteral("p%1").arg(cols.size()), v);
        cols << s.first;
    }
    params.insert(QStringLiteral("p%1").arg(cols.size()), ds.valueAt(row, QStringLiteral("Qty")));
    cols << QStringLiteral("Qty");
    QStringList marks;
    for (int i = 0; i < cols.size(); ++i)
        marks << QStringLiteral(":p%1").arg(i);
    dm.conn().exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(usedTable, cols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                   params);
}

} // namespace

void AppendUsedRows(TDM& dm, const QString& usedTable, db::Dataset& line, db::Dataset& recording, int linkNumber,
                    bool fromRecording, const QString& keyColumn, const QString& linkColumn)
{
    checkIdentifier(usedTable);
    checkIdentifier(keyColumn);
    if (!fromRecording) {
        insertUsedRow(dm, usedTable, line, line.currentRow(), keyColumn);
        return;
    }
    // Every row of the document line, whatever filter the caller has set.
    struct FilterOff {
        db::Dataset& ds;
        bool was;
        explicit FilterOff(db::Dataset& d) : ds(d), was(d.filtered()) { ds.setFiltered(false); }
        ~FilterOff() { ds.setFiltered(was); }
    } filterOff(recording);
    const int link = recording.fieldIndex(linkColumn);
    if (link < 0)
        throw db::DbError(QStringLiteral("没有找到字段 %1。").arg(linkColumn));
    for (int row = 0; row < recording.recordCount(); ++row) {
        const QVariant v = recording.valueAt(row, link);
        if (!v.isNull() && v.toLongLong() == linkNumber)
            insertUsedRow(dm, usedTable, recording, row, keyColumn);
    }
}

} // namespace core
