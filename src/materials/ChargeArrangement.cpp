#include "materials/ChargeArrangement.h"

#include "core/Sizes.h"
#include "db/Connection.h"
#include "db/NumberList.h"
#include "db/Statement.h"
#include "materials/ChargeFlow.h"
#include "materials/MaterialBill.h"

#include <QHash>
#include <QMap>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace materials {

namespace {

using chargeflow::Amount;

// Quantities are kept to 9 decimals: the flow counts in those units.
constexpr double kScale = 1e9;

Amount toAmount(double v)
{
    return std::llround(v * kScale);
}

// A line of a bill with spread charges on the material's batches (or the
// line being spread): per batch, what lies there of each kind (0 the
// quantity of a charge by quantity alone, k the quantity size k takes).
struct LineCharges {
    QString listNO;
    int detailNO2 = 0;
    enum class From { Stored, Run, Spread } from = From::Stored;
    int reach = 0;
    std::map<int, std::vector<Amount>> was;   // batch -> per kind
    std::map<int, std::vector<Amount>> now;
    std::vector<Amount> more;                  // the line being spread: per kind
    bool fixed = false;
};

class Arranger {
public:
    Arranger(core::TDM& dm, const ChargeArrangement::Scope& scope) : m_c(dm.conn()), m_scope(scope)
    {
        m_fields << QStringLiteral("Qty");
        m_weight.push_back(1);
        for (const auto& s : core::SizeList(dm)) {
            m_sizes << s.first;
            m_fields << s.first;
            m_weight.push_back(core::SizePairWeight(dm, s.second));
        }
        m_kinds = m_fields.size();
    }

    bool run(db::Dataset& runCharges, const std::vector<std::pair<QString, double>>& need, bool bySizes,
             std::vector<core::AllocCandidate>& takes, std::optional<ChargeArrangement::Short>& shortOut)
    {
        readBatches();
        if (m_gins.isEmpty())
            return false;
        readRoom();
        readStored();
        readRun(runCharges);
        LineCharges spread;
        spread.listNO = m_scope.listNO;
        spread.detailNO2 = -1;
        spread.from = LineCharges::From::Spread;
        spread.reach = reachOf(m_scope.day);
        spread.more.assign(m_kinds, 0);
        for (const auto& [field, qty] : need) {
            const int k = bySizes ? static_cast<int>(m_fields.indexOf(field)) : 0;
            if (k >= 0 && qty > 0)
                spread.more[k] += toAmount(qty * m_weight[k]);
        }
        m_lines.push_back(std::move(spread));

        chargeflow::Arrangement a = arrange(false);
        if (!a.whole) {
            shortOut = shortOf(a, need, bySizes);
            // Would the flow be whole were the later bills naming a batch
            // of the day free to take another? Then that is what holds it.
            if (!m_namedLater.empty()) {
                m_lines.insert(m_lines.end() - 1, m_namedLater.begin(), m_namedLater.end());
                shortOut->namedLater = arrange(true).whole;
            }
            return false;
        }
        lay(a);
        write(runCharges);
        const LineCharges& line = m_lines.back();
        for (const auto& [b, amounts] : line.now) {
            core::AllocCandidate c;
            c.key = m_gins[b];
            c.open.reserve(m_kinds);
            const std::vector<double> f = figures(amounts);
            for (int i = 0; i < m_kinds; ++i)
                c.open.append(m_fields[i], f[i]);
            takes.push_back(std::move(c));
        }
        return true;
    }

private:
    QString sizeColumns(const QString& alias) const
    {
        QString out;
        for (const QString& s : m_sizes)
            out += QStringLiteral(", ") + alias + s;
        return out;
    }

    QString sizeSums() const
    {
        QString out = QStringLiteral("SUM(Qty) AS Qty");
        for (const QString& s : m_sizes)
            out += QStringLiteral(", SUM(%1) AS %1").arg(s);
        return out;
    }

    int reachOf(const QDate& day) const
    {
        return static_cast<int>(std::upper_bound(m_days.cbegin(), m_days.cend(), day) - m_days.cbegin());
    }

    // The material's batches in the depot, oldest first, with what each
    // holds.
    void readBatches()
    {
        for (const QVariantMap& r : m_c.rows(QStringLiteral("SELECT GIN_ID, Create_Date, Qty%1 FROM V_GoodsInAll WHERE DepotNO = :d AND GoodsNO = :g"
                                                            " ORDER BY Create_Date, GIN_ID")
                                                 .arg(sizeColumns({})),
                                             { { QStringLiteral("d"), m_scope.depotNO }, { QStringLiteral("g"), m_scope.goodsNO } })) {
            const qint64 gin = ColumnValue(r, QStringLiteral("GIN_ID")).toLongLong();
            m_index.insert(gin, static_cast<int>(m_gins.size()));
            m_gins << gin;
            m_days.push_back(ColumnValue(r, QStringLiteral("Create_Date")).toDateTime().date());
            std::vector<double> held(m_kinds, 0);
            for (int i = 0; i < m_kinds; ++i)
                held[i] = ColumnValue(r, m_fields[i]).toDouble();
            m_free.push_back(std::move(held));
        }
    }

    // What each batch has free: what it holds less every charge on it (the
    // bill's own stored ones only at settlement) and what this run took.
    void readRoom()
    {
        const auto subtract = [&](const QString& sql) {
            for (const QVariantMap& r : m_c.rows(sql)) {
                std::vector<double>& f = m_free[m_index.value(ColumnValue(r, QStringLiteral("GIN_ID")).toLongLong())];
                for (int i = 0; i < m_kinds; ++i)
                    f[i] -= ColumnValue(r, m_fields[i]).toDouble();
            }
        };
        const QString gins = db::NumberList(m_gins);
        const QString own = db::quoted(m_scope.listNO);
        subtract(QStringLiteral("SELECT GIN_ID, %1 FROM GoodsOutAll_Detail WHERE GIN_ID IN (%2)%3 GROUP BY GIN_ID")
                     .arg(sizeSums(), gins, m_scope.leaveOutOwn ? QStringLiteral(" AND ListNO <> ") + own : QString()));
        subtract(QStringLiteral("SELECT GIN_ID, %1 FROM %2 WHERE ListNO = %3 AND GIN_ID IN (%4) GROUP BY GIN_ID")
                     .arg(sizeSums(), m_scope.usedTable, own, gins));
    }

    // A charge row's figures per kind; false when it is not as a spread
    // leaves one (below 0, or a quantity other than its sizes'): it stays.
    bool kindsOf(const std::vector<double>& f, std::vector<Amount>& out) const
    {
        out.assign(m_kinds, 0);
        double sized = 0;
        bool anySize = false;
        for (int i = 0; i < m_kinds; ++i) {
            if (f[i] < -1e-9)
                return false;
            if (i > 0 && f[i] > 1e-9) {
                anySize = true;
                sized += f[i] * m_weight[i];
                out[i] = toAmount(f[i] * m_weight[i]);
            }
        }
        if (!anySize) {
            out[0] = toAmount(f[0]);
            return true;
        }
        return std::abs(sized - f[0]) <= 1e-9 * std::max(1.0, std::abs(f[0]));
    }

    LineCharges& lineOf(const QString& listNO, int detailNO2, LineCharges::From from, int reach)
    {
        const QPair<QString, int> key { listNO, detailNO2 };
        auto it = m_lineIndex.constFind(key);
        if (it != m_lineIndex.cend())
            return m_lines[*it];
        m_lineIndex.insert(key, static_cast<int>(m_lines.size()));
        LineCharges l;
        l.listNO = listNO;
        l.detailNO2 = detailNO2;
        l.from = from;
        l.reach = reach;
        m_lines.push_back(std::move(l));
        return m_lines.back();
    }

    void addRow(LineCharges& line, int b, const std::vector<double>& f)
    {
        std::vector<Amount> k;
        if (b >= line.reach || !kindsOf(f, k)) {
            line.fixed = true;
            return;
        }
        std::vector<Amount>& was = line.was[b];
        if (was.empty())
            was.assign(m_kinds, 0);
        for (int i = 0; i < m_kinds; ++i)
            was[i] += k[i];
    }

    // The spread charges of the other bills of the depot on the batches;
    // those of later bills naming their batch are kept aside (only asked
    // about when the line is refused).
    void readStored()
    {
        struct Table {
            const char* master;
            const char* item;
            const char* depot;
        };
        const Table tables[] = { { "GoodsOut_Master", "GoodsOut_Item", "DepotNO" },
                                 { "GoodsMove_Master", "GoodsMove_Item", "FromDepotNO" },
                                 { "GoodsOutTW_Master", "GoodsOutTW_Item", "DepotNO" } };
        QStringList parts;
        for (const Table& t : tables)
            parts << QStringLiteral("SELECT c.ListNO, c.DetailNO2, c.GIN_ID, c.Qty%1, m.Create_Date AS BillDay, COALESCE(a.GIN_ID, 0) AS Named"
                                    " FROM GoodsOutAll_Detail c INNER JOIN %2 a ON a.ListNO = c.ListNO AND a.DetailNO2 = c.DetailNO2"
                                    " INNER JOIN %3 m ON m.ListNO = c.ListNO WHERE c.GIN_ID IN (%4) AND m.%5 = :d AND c.ListNO <> :o")
                         .arg(sizeColumns(QStringLiteral("c.")), QLatin1String(t.item), QLatin1String(t.master), db::NumberList(m_gins),
                              QLatin1String(t.depot));
        QHash<QPair<QString, int>, int> namedIndex;
        for (const QVariantMap& r : m_c.rows(parts.join(QStringLiteral(" UNION ALL ")),
                                             { { QStringLiteral("d"), m_scope.depotNO }, { QStringLiteral("o"), m_scope.listNO } })) {
            const QString listNO = ColumnValue(r, QStringLiteral("ListNO")).toString();
            const int detailNO2 = ColumnValue(r, QStringLiteral("DetailNO2")).toInt();
            const int b = m_index.value(ColumnValue(r, QStringLiteral("GIN_ID")).toLongLong());
            const QDate billDay = ColumnValue(r, QStringLiteral("BillDay")).toDateTime().date();
            std::vector<double> f(m_kinds, 0);
            for (int i = 0; i < m_kinds; ++i)
                f[i] = ColumnValue(r, m_fields[i]).toDouble();
            if (ColumnValue(r, QStringLiteral("Named")).toLongLong() != 0) {
                if (billDay > m_scope.day) {
                    const QPair<QString, int> key { listNO, detailNO2 };
                    if (!namedIndex.contains(key)) {
                        namedIndex.insert(key, static_cast<int>(m_namedLater.size()));
                        LineCharges l;
                        l.listNO = listNO;
                        l.detailNO2 = detailNO2;
                        l.reach = reachOf(billDay);
                        m_namedLater.push_back(std::move(l));
                    }
                    LineCharges& l = m_namedLater[namedIndex.value(key)];
                    addRow(l, b, f);
                }
                continue;
            }
            LineCharges& line = lineOf(listNO, detailNO2, LineCharges::From::Stored, reachOf(billDay));
            addRow(line, b, f);
        }
    }

    // This run's charges of the bill's earlier lines on the batches.
    void readRun(db::Dataset& runCharges)
    {
        const int reach = reachOf(m_scope.day);
        for (int row = 0; row < runCharges.recordCount(); ++row) {
            const qint64 gin = runCharges.valueAt(row, QStringLiteral("GIN_ID")).toLongLong();
            if (!m_index.contains(gin))
                continue;
            std::vector<double> f(m_kinds, 0);
            for (int i = 0; i < m_kinds; ++i)
                f[i] = runCharges.valueAt(row, m_fields[i]).toDouble();
            LineCharges& line = lineOf(m_scope.listNO, runCharges.valueAt(row, QStringLiteral("DetailNO2")).toInt(), LineCharges::From::Run, reach);
            addRow(line, m_index.value(gin), f);
        }
    }

    // The network of every line that may move (freeNamed: the later bills
    // naming a batch of the day among them) and the flow through it.
    chargeflow::Arrangement arrange(bool freeNamed)
    {
        const int nb = static_cast<int>(m_gins.size());
        chargeflow::Problem p;
        p.batches = nb;
        p.kinds = m_kinds;
        Q_UNUSED(freeNamed);   // the later bills naming a batch are among m_lines then
        const std::vector<std::vector<double>>& free = m_free;
        // A line that stays takes room as it lies; one that may move gives
        // its room back to the network.
        std::vector<std::vector<Amount>> lying(nb, std::vector<Amount>(m_kinds, 0));
        m_groupOf.clear();
        m_groupKind.clear();
        std::map<std::pair<int, int>, int> groups;
        for (size_t l = 0; l < m_lines.size(); ++l) {
            LineCharges& line = m_lines[l];
            if (line.fixed)
                continue;
            for (int k = 0; k < m_kinds; ++k) {
                bool member = !line.more.empty() && line.more[k] > 0;
                for (const auto& [b, a] : line.was)
                    member = member || a[k] > 0;
                if (!member)
                    continue;
                auto [it, added] = groups.try_emplace({ line.reach, k }, static_cast<int>(p.groups.size()));
                if (added) {
                    chargeflow::Problem::Group g;
                    g.reach = line.reach;
                    g.kind = k;
                    p.groups.push_back(g);
                    m_groupKind.push_back(k);
                }
                chargeflow::Problem::Group& g = p.groups[it->second];
                for (const auto& [b, a] : line.was) {
                    if (a[k] <= 0)
                        continue;
                    g.lies.emplace_back(b, a[k]);
                    lying[b][k] += a[k];
                }
                if (!line.more.empty())
                    g.more += line.more[k];
                m_groupOf[{ l, k }] = it->second;
            }
        }
        m_groupCount = p.groups.size();
        p.quantityRoom.assign(nb, 0);
        p.sizeRoom.assign(nb, std::vector<Amount>(m_kinds - 1, 0));
        for (int b = 0; b < nb; ++b) {
            Amount all = 0;
            for (int k = 0; k < m_kinds; ++k)
                all += lying[b][k];
            p.quantityRoom[b] = toAmount(free[b][0]) + all;
            for (int k = 1; k < m_kinds; ++k)
                p.sizeRoom[b][k - 1] = toAmount(free[b][k] * m_weight[k]) + lying[b][k];
        }
        return chargeflow::Arrange(p);
    }

    std::optional<ChargeArrangement::Short> shortOf(const chargeflow::Arrangement& a, const std::vector<std::pair<QString, double>>& need,
                                                    bool bySizes) const
    {
        const size_t spread = m_lines.size() - 1;
        for (const auto& [field, qty] : need) {
            const int k = bySizes ? static_cast<int>(m_fields.indexOf(field)) : 0;
            const auto g = m_groupOf.find({ spread, k });
            if (k < 0 || g == m_groupOf.end() || a.unmet[g->second] <= 0)
                continue;
            const double unmet = static_cast<double>(a.unmet[g->second]) / kScale / m_weight[k];
            return ChargeArrangement::Short { field, std::max(0.0, qty - unmet), false };
        }
        return ChargeArrangement::Short { need.empty() ? QStringLiteral("Qty") : need.front().first, 0, false };
    }

    // Where each line's charges lie in the flow: a group's take of a batch
    // goes first to the lines that lay there, then, oldest batch first, to
    // the lines still short.
    void lay(const chargeflow::Arrangement& a)
    {
        std::vector<std::vector<size_t>> members(m_groupCount);
        for (const auto& [lk, g] : m_groupOf)
            members[g].push_back(lk.first);
        for (auto& m : members)
            std::sort(m.begin(), m.end());
        for (size_t g = 0; g < m_groupCount; ++g) {
            std::map<int, Amount> avail;
            for (const auto& [b, amount] : a.lies[g])
                avail[b] += amount;
            const int k = m_groupKind[g];
            std::vector<Amount> short_(members[g].size(), 0);
            for (size_t i = 0; i < members[g].size(); ++i) {
                LineCharges& line = m_lines[members[g][i]];
                short_[i] = line.more.empty() ? 0 : line.more[k];
                for (const auto& [b, f] : line.was)
                    short_[i] += f[k];
            }
            const auto give = [&](size_t i, int b, Amount amount) {
                if (amount <= 0)
                    return;
                std::vector<Amount>& now = m_lines[members[g][i]].now[b];
                if (now.empty())
                    now.assign(m_kinds, 0);
                now[k] += amount;
                avail[b] -= amount;
                short_[i] -= amount;
            };
            for (size_t i = 0; i < members[g].size(); ++i)
                for (const auto& [b, f] : m_lines[members[g][i]].was)
                    give(i, b, std::min({ f[k], avail[b], short_[i] }));
            for (size_t i = 0; i < members[g].size(); ++i)
                for (auto& [b, left] : avail)
                    give(i, b, std::min(left, short_[i]));
        }
    }

    std::vector<double> figures(const std::vector<Amount>& amounts) const
    {
        std::vector<double> f(m_kinds, 0);
        for (int k = 0; k < m_kinds; ++k) {
            const double q = static_cast<double>(amounts[k]) / kScale;
            f[0] += q;
            if (k > 0)
                f[k] = q / m_weight[k];
        }
        return f;
    }

    // A charge row read under the depot's lock is gone when written: a
    // delete of its bill came first. Nothing of the save lands.
    static void requireWritten(int rows)
    {
        if (rows < 1)
            throw db::DbError(QStringLiteral("以后日期的单据已被其他工作站删除或修改，本单没有保存，请重新保存！"));
    }

    // The charges that moved: the stored rows changed, emptied or added, one
    // per line and batch; this run's rows of the bill's earlier lines
    // changed in the run's charges, and the scratch table told the change.
    void write(db::Dataset& runCharges)
    {
        QString sizeSet, sizeMarks;
        for (const QString& s : std::as_const(m_sizes)) {
            sizeSet += QStringLiteral(", %1 = ?").arg(s);
            sizeMarks += QStringLiteral(", ?");
        }
        const QString where = QStringLiteral(" WHERE ListNO = ? AND DetailNO2 = ? AND GIN_ID = ?");
        std::unique_ptr<db::Statement> drop, set, ins, used;
        const auto statement = [&](std::unique_ptr<db::Statement>& st, const QString& sql) -> db::Statement& {
            if (!st)
                st = std::make_unique<db::Statement>(m_c, sql);
            return *st;
        };
        QList<db::PositionalParams> inserts;
        for (LineCharges& line : m_lines) {
            if (line.fixed || line.from == LineCharges::From::Spread)
                continue;
            std::map<int, bool> batches;
            for (const auto& [b, f] : line.was)
                batches[b] = true;
            for (const auto& [b, f] : line.now)
                batches[b] = true;
            for (const auto& [b, unused] : batches) {
                const std::vector<Amount> none(m_kinds, 0);
                const auto w = line.was.find(b);
                const auto n = line.now.find(b);
                const std::vector<Amount>& before = w != line.was.end() ? w->second : none;
                const std::vector<Amount>& after = n != line.now.end() ? n->second : none;
                if (before == after)
                    continue;
                const std::vector<double> fa = figures(after);
                const bool empty = std::all_of(after.cbegin(), after.cend(), [](Amount a) { return a == 0; });
                if (line.from == LineCharges::From::Run) {
                    changeRun(runCharges, line.detailNO2, m_gins[b], fa, empty);
                    db::PositionalParams delta { m_scope.listNO, m_gins[b] };
                    const std::vector<double> fb = figures(before);
                    for (int i = 0; i < m_kinds; ++i)
                        delta << fa[i] - fb[i];
                    statement(used, QStringLiteral("INSERT INTO %1 (ListNO, GIN_ID, Qty%2) VALUES (?, ?, ?%3)")
                                        .arg(m_scope.usedTable, sizeColumns({}), sizeMarks))
                        .exec(delta);
                    continue;
                }
                const db::PositionalParams key { line.listNO, line.detailNO2, m_gins[b] };
                db::PositionalParams values;
                for (int i = 0; i < m_kinds; ++i)
                    values << fa[i];
                if (w == line.was.end()) {
                    inserts << key + values;
                } else if (empty) {
                    requireWritten(statement(drop, QStringLiteral("DELETE FROM GoodsOutAll_Detail") + where).exec(key));
                } else {
                    requireWritten(statement(set, QStringLiteral("UPDATE GoodsOutAll_Detail SET Qty = ?") + sizeSet + where).exec(values + key));
                }
            }
        }
        // New rows last: a row of a line on a batch it had none on.
        for (const db::PositionalParams& p : std::as_const(inserts))
            statement(ins, QStringLiteral("INSERT INTO GoodsOutAll_Detail (ListNO, DetailNO2, GIN_ID, Qty%1) VALUES (?, ?, ?, ?%2)")
                               .arg(sizeColumns({}), sizeMarks))
                .exec(p);
    }

    void changeRun(db::Dataset& runCharges, int detailNO2, qint64 gin, const std::vector<double>& f, bool empty)
    {
        for (int row = 1; row <= runCharges.recordCount(); ++row) {
            runCharges.setRecNo(row);
            if (runCharges.asInt(QStringLiteral("DetailNO2")) != detailNO2 || runCharges.value(QStringLiteral("GIN_ID")).toLongLong() != gin)
                continue;
            if (empty) {
                runCharges.remove();
                return;
            }
            runCharges.edit();
            for (int i = 0; i < m_kinds; ++i)
                runCharges.setValue(m_fields[i], f[i]);
            runCharges.post();
            return;
        }
        if (empty)
            return;
        runCharges.append();
        runCharges.setValue(QStringLiteral("ListNO"), m_scope.listNO);
        runCharges.setValue(QStringLiteral("DetailNO2"), detailNO2);
        runCharges.setValue(QStringLiteral("GIN_ID"), gin);
        for (int i = 0; i < m_kinds; ++i)
            runCharges.setValue(m_fields[i], f[i]);
        runCharges.post();
    }

    db::Connection& m_c;
    const ChargeArrangement::Scope& m_scope;
    QStringList m_fields;   // Qty, then the sizes
    QStringList m_sizes;
    std::vector<double> m_weight;
    int m_kinds = 1;
    QList<qint64> m_gins;
    QHash<qint64, int> m_index;
    std::vector<QDate> m_days;
    std::vector<std::vector<double>> m_free;
    std::vector<LineCharges> m_lines;
    QHash<QPair<QString, int>, int> m_lineIndex;
    std::vector<LineCharges> m_namedLater;
    std::map<std::pair<size_t, int>, int> m_groupOf;   // (line, kind) -> group
    std::vector<int> m_groupKind;
    size_t m_groupCount = 0;
};

} // namespace

ChargeArrangement::ChargeArrangement(core::TDM& dm, Scope scope) : m_dm(dm), m_scope(std::move(scope)) {}

bool ChargeArrangement::run(db::Dataset& runCharges, const std::vector<std::pair<QString, double>>& need, bool bySizes,
                            std::vector<core::AllocCandidate>& takes)
{
    m_short.reset();
    if (!m_scope.day.isValid())
        return false;
    Arranger a(m_dm, m_scope);
    return a.run(runCharges, need, bySizes, takes, m_short);
}

} // namespace materials
