#include "materials/ChargeArrangement.h"

#include "core/StockChecks.h"
#include "db/Connection.h"
#include "db/Dialect.h"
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
#include <set>
#include <tuple>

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
// The depot's outgoing bills: each table's master, lines and issuing depot.
struct BillTable {
    const char* master;
    const char* item;
    const char* depot;
};
constexpr BillTable kBillTables[] = { { "GoodsOut_Master", "GoodsOut_Item", "DepotNO" },
                                      { "GoodsMove_Master", "GoodsMove_Item", "FromDepotNO" },
                                      { "GoodsOutTW_Master", "GoodsOutTW_Item", "DepotNO" } };

struct LineCharges {
    QString listNO;
    int detailNO2 = 0;
    // Stored: the charges of the other bills of one day, summed; Run: a line
    // of this run; Spread: the line being spread; Named: the charges of
    // later bills of one day naming their batch.
    enum class From { Stored, Run, Spread, Named } from = From::Stored;
    QDate day;
    int reach = 0;
    std::map<int, std::vector<Amount>> was;   // batch -> per kind
    std::map<int, std::vector<Amount>> now;
    std::vector<Amount> more;                  // the line being spread: per kind
    bool fixed = false;
};

class Arranger {
public:
    // firstBills: only the spread charges of the depot's first bills dated
    // after the bill's day may move, every other charge stays as it lies.
    // dayRoom: what the day's batches have free, read with nothing moved
    // since; batches: every batch of the material as read (none: each read
    // here).
    Arranger(core::TDM& dm, const ChargeArrangement::Scope& scope, bool firstBills = false,
             const std::vector<core::AllocCandidate>* dayRoom = nullptr, const std::vector<LaterChargeMove::Batch>* batches = nullptr)
        : m_c(dm.conn()), m_scope(scope), m_firstBills(firstBills), m_dayRoom(dayRoom), m_batches(batches)
    {
        ChargeFields cf = ChargeFieldsOf(dm);
        m_fields = std::move(cf.fields);
        m_sizes = std::move(cf.sizes);
        m_weight = std::move(cf.weight);
        m_kinds = m_fields.size();
    }

    // Whether the bill's named takes have room on their batches as the
    // charges lie: read for the batches this run took from alone, so the
    // ordinary save of a line naming its batch reads no more than those.
    bool namedTakesFit(db::Dataset& runCharges)
    {
        readBatches(true);
        if (m_gins.isEmpty())
            return true;
        readRoom();
        readRun(runCharges);
        return pinsFit();
    }

    bool run(db::Dataset& runCharges, const std::vector<std::pair<QString, double>>& need, bool bySizes,
             std::vector<core::AllocCandidate>& takes, std::optional<ChargeArrangement::Short>& shortOut,
             NamedBatchRoom& namedRoom)
    {
        readBatches();
        if (m_gins.isEmpty())
            return false;
        readRoom();
        readRun(runCharges);
        if (need.empty() && pinsFit())
            return true;   // the bill's named takes have room: nothing to arrange
        // The first try: the charges of the bills after the day, a few more
        // bills each round, the rest staying as they lie.
        int page = 2;
        if (m_firstBills && !readNextBills(page))
            return false;
        readStored();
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

        chargeflow::Arrangement a = arrange();
        while (m_firstBills && !a.whole) {
            page *= 2;
            if (page > kLastPage || !readNextBills(page))
                return false;
            spread = std::move(m_lines.back());
            m_lines.pop_back();
            readStored();
            m_lines.push_back(std::move(spread));
            a = arrange();
        }
        if (!a.whole) {
            if (need.empty()) {
                // The named batch is refused in its own words (testNamedBatches),
                // with what the best arrangement leaves the bill of it.
                namedRoom = namedRoomOf(a);
                return false;
            }
            shortOut = shortOf(a, need, bySizes);
            // Would the flow be whole were the later bills naming a batch
            // of the day free to take another? Then that is what holds it.
            if (!m_namedLater.empty()) {
                m_lines.insert(m_lines.end() - 1, m_namedLater.begin(), m_namedLater.end());
                shortOut->namedLater = arrange().whole;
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
    // The material's batches in the depot; onlyTaken: those this run took from.
    void readBatches(bool onlyTaken = false)
    {
        if (m_batches && !onlyTaken) {
            for (const LaterChargeMove::Batch& b : *m_batches) {
                m_index.insert(b.gin, static_cast<int>(m_gins.size()));
                m_gins << b.gin;
                m_days.push_back(b.day);
                m_free.push_back(b.held);
            }
            return;
        }
        const QString taken = onlyTaken ? QStringLiteral(" AND GIN_ID IN (SELECT GIN_ID FROM %1 WHERE ListNO = %2)")
                                              .arg(m_scope.usedTable, db::quoted(m_scope.listNO))
                                        : QString();
        for (const QVariantMap& r : m_c.rows(QStringLiteral("SELECT GIN_ID, Create_Date, Qty%1 FROM V_GoodsInAll WHERE DepotNO = :d AND GoodsNO = :g%2"
                                                            " ORDER BY Create_Date, GIN_ID")
                                                 .arg(sizeColumns({}), taken),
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
    // The day's batches the spread has just summed so are not summed again.
    void readRoom()
    {
        QSet<int> known;
        if (m_dayRoom)
            for (const core::AllocCandidate& d : *m_dayRoom) {
                const auto it = m_index.constFind(d.key);
                if (it == m_index.cend())
                    continue;
                for (int i = 0; i < m_kinds; ++i)
                    m_free[*it][i] = d.open.value(m_fields[i], 0);
                known << *it;
            }
        QList<qint64> unknown;
        for (int b = 0; b < m_gins.size(); ++b)
            if (!known.contains(b))
                unknown << m_gins[b];
        const auto subtract = [&](const QString& sql) {
            for (const QVariantMap& r : m_c.rows(sql)) {
                std::vector<double>& f = m_free[m_index.value(ColumnValue(r, QStringLiteral("GIN_ID")).toLongLong())];
                for (int i = 0; i < m_kinds; ++i)
                    f[i] -= ColumnValue(r, m_fields[i]).toDouble();
            }
        };
        const QString gins = db::NumberList(m_gins);
        const QString own = db::quoted(m_scope.listNO);
        if (!unknown.isEmpty())
            subtract(QStringLiteral("SELECT GIN_ID, %1 FROM GoodsOutAll_Detail WHERE GIN_ID IN (%2)%3 GROUP BY GIN_ID")
                         .arg(sizeSums(), db::NumberList(unknown), m_scope.leaveOutOwn ? QStringLiteral(" AND ListNO <> ") + own : QString()));
        m_used.assign(m_gins.size(), std::vector<double>(m_kinds, 0));
        for (const QVariantMap& r : m_c.rows(QStringLiteral("SELECT GIN_ID, %1 FROM %2 WHERE ListNO = %3 AND GIN_ID IN (%4) GROUP BY GIN_ID")
                                                 .arg(sizeSums(), m_scope.usedTable, own, gins))) {
            const int b = m_index.value(ColumnValue(r, QStringLiteral("GIN_ID")).toLongLong());
            for (int i = 0; i < m_kinds; ++i) {
                m_used[b][i] = ColumnValue(r, m_fields[i]).toDouble();
                if (!known.contains(b))
                    m_free[b][i] -= m_used[b][i];
            }
        }
    }

    // What this run took of each batch for the bill's lines naming it (what
    // it took less what its spread lines took): those takes stay on their
    // batch, and the flow must find them room there.
    void pinNamed(const std::vector<std::vector<double>>& spreadTook)
    {
        m_pinned.assign(m_gins.size(), std::vector<Amount>(m_kinds, 0));
        for (size_t b = 0; b < static_cast<size_t>(m_gins.size()); ++b) {
            std::vector<double> named(m_kinds, 0);
            bool any = false;
            for (int i = 0; i < m_kinds; ++i) {
                named[i] = m_used[b][i] - spreadTook[b][i];
                any = any || named[i] > 1e-9;
            }
            if (!any)
                continue;
            double sized = 0;
            for (int k = 1; k < m_kinds; ++k) {
                if (named[k] <= 1e-9)
                    continue;
                m_pinned[b][k] = toAmount(named[k] * m_weight[k]);
                sized += named[k] * m_weight[k];
            }
            m_pinned[b][0] = std::max<Amount>(0, toAmount(named[0] - sized));
            for (int i = 0; i < m_kinds; ++i)
                m_free[b][i] += std::max(0.0, named[i]);
            m_anyPinned = true;
        }
    }

    // Whether the named takes find room on their batches as the charges lie.
    bool pinsFit() const
    {
        for (size_t b = 0; b < m_pinned.size(); ++b) {
            Amount sized = 0;
            for (int k = 1; k < m_kinds; ++k) {
                sized += m_pinned[b][k];
                if (m_pinned[b][k] > 0 && toAmount(m_free[b][k] * m_weight[k]) < m_pinned[b][k])
                    return false;
            }
            if (sized + m_pinned[b][0] > 0 && toAmount(m_free[b][0]) < sized + m_pinned[b][0])
                return false;
        }
        return true;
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

    // The three outgoing line tables of the depot's bills, each joined to
    // its charges: "%1" the select list, "%2" more conditions.
    // only: per table, the bills read (quoted, joined), a table without
    // any left out; null: every bill.
    QString billCharges(const QString& select, const QString& where, const QStringList* only = nullptr) const
    {
        QStringList parts;
        for (int i = 0; i < 3; ++i) {
            const BillTable& t = kBillTables[i];
            QString bills;
            if (only) {
                if (only->at(i).isEmpty() && !(parts.isEmpty() && i == 2))
                    continue;
                // Named on the bills: their lines and charges are read
                // through the keys of each line.
                bills = only->at(i).isEmpty() ? QStringLiteral(" AND 1 = 0") : QStringLiteral(" AND m.ListNO IN (%1)").arg(only->at(i));
            }
            parts << QStringLiteral("SELECT %1 FROM GoodsOutAll_Detail c INNER JOIN %2 a ON a.ListNO = c.ListNO AND a.DetailNO2 = c.DetailNO2"
                                    " INNER JOIN %3 m ON m.ListNO = c.ListNO WHERE m.%4 = :d AND c.ListNO <> :o%5%6")
                         .arg(select, QLatin1String(t.item), QLatin1String(t.master), QLatin1String(t.depot), bills, where);
        }
        return parts.join(QStringLiteral(" UNION ALL "));
    }

    // What a charge row is to the flow: 0 a spread charge by quantity alone,
    // 1 one by sizes (its quantity that of its sizes), 2 one that stays as
    // it is (below 0, a quantity not that of its sizes, or of an audited bill
    // dated before the bill's day: a save never changes what such a bill
    // was charged, so the stock-takings and reports of its day stand), 3 the
    // charge of a line naming its batch.
    QString rowClass() const
    {
        const QString audited = QStringLiteral(" WHEN m.State = 1 AND m.Create_Date < %1 THEN 2").arg(m_c.dialect().dayStartLiteral(m_scope.day));
        QString below = QStringLiteral("c.Qty < 0"), anySize, weighed = QStringLiteral("0");
        for (int k = 1; k < m_kinds; ++k) {
            const QString col = QStringLiteral("COALESCE(c.%1, 0)").arg(m_sizes[k - 1]);
            below += QStringLiteral(" OR %1 < 0").arg(col);
            anySize += (anySize.isEmpty() ? QString() : QStringLiteral(" OR ")) + col + QStringLiteral(" <> 0");
            weighed += QStringLiteral(" + %1 * %2").arg(col, QString::number(m_weight[k], 'g', 17));
        }
        QString out = QStringLiteral("CASE WHEN COALESCE(a.GIN_ID, 0) <> 0 THEN 3") + audited + QStringLiteral(" WHEN ") + below
                      + QStringLiteral(" THEN 2");
        if (!anySize.isEmpty())
            out += QStringLiteral(" WHEN ") + anySize + QStringLiteral(" THEN CASE WHEN ABS(c.Qty - (") + weighed
                   + QStringLiteral(")) <= 0.000001 THEN 1 ELSE 2 END");
        return out + QStringLiteral(" ELSE 0 END");
    }

    // A charge's (or a sum of charges') figures per kind, by its class.
    std::vector<Amount> amountsOf(const std::vector<double>& f, int cls) const
    {
        std::vector<Amount> out(m_kinds, 0);
        if (cls == 0)
            out[0] = toAmount(f[0]);
        else
            for (int k = 1; k < m_kinds; ++k)
                out[k] = toAmount(f[k] * m_weight[k]);
        return out;
    }

    // The depot's next bills dated after the bill's day (the earliest
    // first, a page of each outgoing table, read through the depot and date
    // on from the last one read): their charges may move too, and are read
    // next (readStored). False when there are none.
    bool readNextBills(int page)
    {
        bool any = false;
        for (int i = 0; i < 3; ++i) {
            QStringList lists;
            for (const BillPages::Bill& b : m_pagedTables[i].next(m_c, m_scope.depotNO, QDateTime(m_scope.day.addDays(1), QTime(0, 0)), m_scope.listNO, page))
                lists << db::quoted(b.listNO);
            any = any || !lists.isEmpty();
            m_pageBills[i] = lists.join(QLatin1Char(','));
            if (!lists.isEmpty())
                m_readBills[i] += (m_readBills[i].isEmpty() ? QString() : QStringLiteral(",")) + m_pageBills[i];
        }
        return any;
    }

    // The spread charges of the other bills of the depot on the batches,
    // summed per bill day: the flow moves charges of one day as one; which
    // rows move is read only where something moves (realize). Those of
    // later bills naming their batch are kept aside: they are asked about
    // only when the line is refused.
    void readStored()
    {
        QString sums;
        for (int i = 0; i < m_kinds; ++i)
            sums += QStringLiteral(", SUM(c.%1) AS %1").arg(m_fields[i]);
        const QString sql = billCharges(QStringLiteral("m.Create_Date AS BillDay, c.GIN_ID, %1 AS Class").arg(rowClass()) + sums,
                                        QStringLiteral(" AND c.GIN_ID IN (%1) GROUP BY m.Create_Date, c.GIN_ID, %2").arg(db::NumberList(m_gins), rowClass()),
                                        m_firstBills ? &m_pageBills : nullptr);
        QHash<QDate, int> named;
        for (const QVariantMap& r : m_c.rows(sql, { { QStringLiteral("d"), m_scope.depotNO }, { QStringLiteral("o"), m_scope.listNO } })) {
            const int cls = ColumnValue(r, QStringLiteral("Class")).toInt();
            if (cls == 2)
                continue;
            const int b = m_index.value(ColumnValue(r, QStringLiteral("GIN_ID")).toLongLong());
            const QDate billDay = ColumnValue(r, QStringLiteral("BillDay")).toDateTime().date();
            const int reach = reachOf(billDay);
            std::vector<double> f(m_kinds, 0);
            for (int i = 0; i < m_kinds; ++i)
                f[i] = ColumnValue(r, m_fields[i]).toDouble();
            if (b >= reach)
                continue;   // on a batch dated after its bill: it stays
            if (cls == 3) {
                if (billDay <= m_scope.day)
                    continue;
                if (!named.contains(billDay)) {
                    named.insert(billDay, static_cast<int>(m_namedLater.size()));
                    LineCharges l;
                    l.reach = reach;
                    l.from = LineCharges::From::Named;
                    m_namedLater.push_back(std::move(l));
                }
                addAmounts(m_namedLater[named.value(billDay)], b, amountsOf(f, isUnsized(f) ? 0 : 1));
                continue;
            }
            // A day's charges stand under no bill number: no bill has an empty one.
            LineCharges& day = lineOf(QString(), static_cast<int>(billDay.toJulianDay()), LineCharges::From::Stored, reach);
            day.day = billDay;
            addAmounts(day, b, amountsOf(f, cls));
        }
    }

    bool isUnsized(const std::vector<double>& f) const
    {
        for (int k = 1; k < m_kinds; ++k)
            if (std::abs(f[k]) > 1e-9)
                return false;
        return true;
    }

    void addAmounts(LineCharges& line, int b, const std::vector<Amount>& k)
    {
        std::vector<Amount>& was = line.was[b];
        if (was.empty())
            was.assign(m_kinds, 0);
        for (int i = 0; i < m_kinds; ++i)
            was[i] += k[i];
    }

    // This run's charges of the bill's earlier lines on the batches.
    void readRun(db::Dataset& runCharges)
    {
        const int reach = reachOf(m_scope.day);
        std::vector<std::vector<double>> took(m_gins.size(), std::vector<double>(m_kinds, 0));
        for (int row = 0; row < runCharges.recordCount(); ++row) {
            const qint64 gin = runCharges.valueAt(row, QStringLiteral("GIN_ID")).toLongLong();
            if (!m_index.contains(gin))
                continue;
            std::vector<double> f(m_kinds, 0);
            for (int i = 0; i < m_kinds; ++i) {
                f[i] = runCharges.valueAt(row, m_fields[i]).toDouble();
                took[m_index.value(gin)][i] += f[i];
            }
            LineCharges& line = lineOf(m_scope.listNO, runCharges.valueAt(row, QStringLiteral("DetailNO2")).toInt(), LineCharges::From::Run, reach);
            addRow(line, m_index.value(gin), f);
        }
        pinNamed(took);
    }

    // The network of every line that may move (when asked why a line is
    // refused, the later bills naming their batch among them) and the flow
    // through it.
    chargeflow::Arrangement arrange()
    {
        const int nb = static_cast<int>(m_gins.size());
        chargeflow::Problem p;
        p.batches = nb;
        p.kinds = m_kinds;
        if (m_anyPinned)
            p.pinned = m_pinned;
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

    // Per batch the bill names, what its named takes found room for in the
    // flow: each size they take and their takes whole; and the quantity the
    // batch can give them, their sizes aside (the same flow with every take
    // of theirs by quantity alone), so a size short is named as such.
    NamedBatchRoom namedRoomOf(const chargeflow::Arrangement& a)
    {
        std::vector<std::vector<Amount>> asTaken = m_pinned;
        for (std::vector<Amount>& at : m_pinned) {
            Amount all = 0;
            for (Amount x : at)
                all += x;
            at.assign(m_kinds, 0);
            at[0] = all;
        }
        const chargeflow::Arrangement byQty = arrange();
        m_pinned.swap(asTaken);
        NamedBatchRoom out;
        for (size_t b = 0; b < a.pinnedIn.size() && b < m_pinned.size(); ++b) {
            Amount pinned = 0, in = 0;
            for (int k = 0; k < m_kinds; ++k) {
                pinned += m_pinned[b][k];
                in += a.pinnedIn[b][k];
            }
            if (pinned <= 0)
                continue;
            NamedRoom& room = out[m_gins[b]];
            room.whole = static_cast<double>(in) / kScale;
            room.qty = b < byQty.pinnedIn.size() ? static_cast<double>(byQty.pinnedIn[b][0]) / kScale : room.whole;
            for (int k = 1; k < m_kinds; ++k)
                if (m_pinned[b][k] > 0)
                    room.sizes.insert(m_fields[k], static_cast<double>(a.pinnedIn[b][k]) / kScale / m_weight[k]);
        }
        return out;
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

    // The charges that moved. A stored day gives up what it lost on a batch
    // from its rows there, and lays it on the batches it gained, each part
    // on the row of its own line (added to it where the line has one): one
    // row per line and batch. This run's rows of the bill's earlier lines
    // change in the run's charges, and the scratch table is told the change.
    void write(db::Dataset& runCharges)
    {
        QString sizeMarks;
        for (int k = 1; k < m_kinds; ++k)
            sizeMarks += QStringLiteral(", ?");
        std::unique_ptr<db::Statement> used;
        for (LineCharges& line : m_lines) {
            if (line.from == LineCharges::From::Spread || line.fixed)
                continue;
            std::map<int, bool> batches;
            for (const auto& [b, f] : line.was)
                batches[b] = true;
            for (const auto& [b, f] : line.now)
                batches[b] = true;
            std::map<int, std::vector<Amount>> change;   // batch -> per kind, now - was
            for (const auto& [b, unused] : batches) {
                const std::vector<Amount> none(m_kinds, 0);
                const auto w = line.was.find(b);
                const auto n = line.now.find(b);
                const std::vector<Amount>& before = w != line.was.end() ? w->second : none;
                const std::vector<Amount>& after = n != line.now.end() ? n->second : none;
                if (before == after)
                    continue;
                if (line.from == LineCharges::From::Stored) {
                    std::vector<Amount>& d = change[b];
                    d.assign(m_kinds, 0);
                    for (int k = 0; k < m_kinds; ++k)
                        d[k] = after[k] - before[k];
                    continue;
                }
                const std::vector<double> fa = figures(after), fb = figures(before);
                changeRun(runCharges, line.detailNO2, m_gins[b], fa, std::all_of(after.cbegin(), after.cend(), [](Amount a) { return a == 0; }));
                db::PositionalParams delta { m_scope.listNO, m_gins[b] };
                for (int i = 0; i < m_kinds; ++i)
                    delta << fa[i] - fb[i];
                if (!used)
                    used = std::make_unique<db::Statement>(
                        m_c, QStringLiteral("INSERT INTO %1 (ListNO, GIN_ID, Qty%2) VALUES (?, ?, ?%3)").arg(m_scope.usedTable, sizeColumns({}), sizeMarks));
                used->exec(delta);
            }
            if (!change.empty())
                realize(line.day, change);
        }
    }

    // A charge row read to be moved, with what is left of it per kind.
    struct Row {
        QString listNO;
        int detailNO2 = 0;
        qint64 gin = 0;
        int cls = 0;
        std::vector<double> f;
        bool changed = false;
    };

    void realize(const QDate& day, const std::map<int, std::vector<Amount>>& change)
    {
        QList<qint64> losing;
        for (const auto& [b, d] : change)
            if (std::any_of(d.cbegin(), d.cend(), [](Amount a) { return a < 0; }))
                losing << m_gins[b];
        const QString sql = billCharges(QStringLiteral("c.ListNO, c.DetailNO2, c.GIN_ID, c.Qty%1, %2 AS Class").arg(sizeColumns(QStringLiteral("c.")), rowClass()),
                                        QStringLiteral(" AND c.GIN_ID IN (%1) AND m.Create_Date >= :a AND m.Create_Date < :b").arg(db::NumberList(losing)),
                                        m_firstBills ? &m_readBills : nullptr)
                            + QStringLiteral(" ORDER BY 1, 2");
        std::vector<Row> rows;
        for (const QVariantMap& r : m_c.rows(sql, { { QStringLiteral("d"), m_scope.depotNO },
                                                    { QStringLiteral("o"), m_scope.listNO },
                                                    { QStringLiteral("a"), QDateTime(day, QTime(0, 0)) },
                                                    { QStringLiteral("b"), QDateTime(day.addDays(1), QTime(0, 0)) } })) {
            Row row { ColumnValue(r, QStringLiteral("ListNO")).toString(), ColumnValue(r, QStringLiteral("DetailNO2")).toInt(),
                      ColumnValue(r, QStringLiteral("GIN_ID")).toLongLong(), ColumnValue(r, QStringLiteral("Class")).toInt(), {}, false };
            row.f.assign(m_kinds, 0);
            for (int i = 0; i < m_kinds; ++i)
                row.f[i] = ColumnValue(r, m_fields[i]).toDouble();
            if (row.cls <= 1)
                rows.push_back(std::move(row));
        }
        // The parts taken off, per kind: (row, amount).
        std::vector<std::vector<std::pair<size_t, Amount>>> parts(m_kinds);
        for (const auto& [b, d] : change) {
            for (int k = 0; k < m_kinds; ++k) {
                Amount lose = -d[k];
                for (size_t i = 0; i < rows.size() && lose > 0; ++i) {
                    Row& row = rows[i];
                    if (row.gin != m_gins[b] || (k == 0) != (row.cls == 0))
                        continue;
                    const Amount has = k == 0 ? toAmount(row.f[0]) : toAmount(row.f[k] * m_weight[k]);
                    const Amount take = std::min(has, lose);
                    if (take <= 0)
                        continue;
                    const double q = static_cast<double>(take) / kScale;
                    row.f[0] -= q;
                    if (k > 0)
                        row.f[k] -= q / m_weight[k];
                    row.changed = true;
                    lose -= take;
                    parts[k].emplace_back(i, take);
                }
                if (lose > 0)
                    RequireChargeWritten(0);   // the rows summed under the lock are not there to move
            }
        }
        // What each line gains per batch, and from which rows.
        using Key = std::tuple<QString, int, qint64>;
        std::map<Key, std::vector<double>> gains;
        std::map<Key, std::set<size_t>> sources;
        std::map<size_t, std::set<Key>> targets;
        for (const auto& [b, d] : change) {
            for (int k = 0; k < m_kinds; ++k) {
                Amount gain = d[k];
                auto& from = parts[k];
                while (gain > 0 && !from.empty()) {
                    auto& [i, amount] = from.back();
                    const Amount give = std::min(amount, gain);
                    const Key key { rows[i].listNO, rows[i].detailNO2, m_gins[b] };
                    std::vector<double>& f = gains[key];
                    if (f.empty())
                        f.assign(m_kinds, 0);
                    const double q = static_cast<double>(give) / kScale;
                    f[0] += q;
                    if (k > 0)
                        f[k] += q / m_weight[k];
                    sources[key].insert(i);
                    targets[i].insert(key);
                    amount -= give;
                    gain -= give;
                    if (amount <= 0)
                        from.pop_back();
                }
            }
        }
        const auto emptied = [](const Row& row) { return std::all_of(row.f.cbegin(), row.f.cend(), [](double v) { return std::abs(v) <= 1e-9; }); };
        // A row that goes whole to one batch where its line has no row, the
        // only one going there, moves there itself: one write, not a delete
        // and an insert.
        std::map<size_t, Key> movesWhole;
        for (const auto& [i, to] : targets)
            if (to.size() == 1 && sources[*to.begin()].size() == 1 && emptied(rows[i]))
                movesWhole.emplace(i, *to.begin());
        if (!movesWhole.empty()) {
            QStringList lists;
            QList<qint64> gins;
            for (const auto& [i, key] : movesWhole) {
                lists << db::quoted(std::get<0>(key));
                gins << std::get<2>(key);
            }
            // Read through the bills' keys ("+ 0": not every charge on the batches).
            std::set<Key> held;
            for (const QVariantMap& r : m_c.rows(QStringLiteral("SELECT ListNO, DetailNO2, GIN_ID FROM GoodsOutAll_Detail WHERE ListNO IN (%1) AND GIN_ID + 0 IN (%2)")
                                                     .arg(lists.join(QLatin1Char(',')), db::NumberList(gins))))
                held.insert(Key { ColumnValue(r, QStringLiteral("ListNO")).toString(), ColumnValue(r, QStringLiteral("DetailNO2")).toInt(),
                                  ColumnValue(r, QStringLiteral("GIN_ID")).toLongLong() });
            for (auto it = movesWhole.begin(); it != movesWhole.end();)
                it = held.count(it->second) ? movesWhole.erase(it) : std::next(it);
        }
        QString sizeSet, sizeAdd, sizeMarks;
        for (const QString& z : std::as_const(m_sizes)) {
            sizeSet += QStringLiteral(", %1 = ?").arg(z);
            sizeAdd += QStringLiteral(", %1 = COALESCE(%1, 0) + ?").arg(z);
            sizeMarks += QStringLiteral(", ?");
        }
        const QString where = QStringLiteral(" WHERE ListNO = ? AND DetailNO2 = ? AND GIN_ID = ?");
        std::unique_ptr<db::Statement> drop, set, move;
        for (size_t i = 0; i < rows.size(); ++i) {
            const Row& row = rows[i];
            if (!row.changed)
                continue;
            const db::PositionalParams key { row.listNO, row.detailNO2, row.gin };
            if (const auto whole = movesWhole.find(i); whole != movesWhole.end()) {
                db::PositionalParams values { std::get<2>(whole->second) };
                for (double v : gains[whole->second])
                    values << v;
                if (!move)
                    move = std::make_unique<db::Statement>(m_c, QStringLiteral("UPDATE GoodsOutAll_Detail SET GIN_ID = ?, Qty = ?") + sizeSet + where);
                RequireChargeWritten(move->exec(values + key));
                continue;
            }
            if (emptied(row)) {
                if (!drop)
                    drop = std::make_unique<db::Statement>(m_c, QStringLiteral("DELETE FROM GoodsOutAll_Detail") + where);
                RequireChargeWritten(drop->exec(key));
                continue;
            }
            db::PositionalParams values;
            for (double v : row.f)
                values << core::KeptQuantity(v);
            if (!set)
                set = std::make_unique<db::Statement>(m_c, QStringLiteral("UPDATE GoodsOutAll_Detail SET Qty = ?") + sizeSet + where);
            RequireChargeWritten(set->exec(values + key));
        }
        // Then each other gain added to the line's row there.
        std::set<Key> moved;
        for (const auto& [i, key] : movesWhole)
            moved.insert(key);
        db::Statement add(m_c, QStringLiteral("UPDATE GoodsOutAll_Detail SET Qty = Qty + ?") + sizeAdd + where);
        std::unique_ptr<db::Statement> insert;
        for (const auto& [key, f] : gains) {
            if (moved.count(key))
                continue;
            const db::PositionalParams k { std::get<0>(key), std::get<1>(key), std::get<2>(key) };
            db::PositionalParams values;
            for (double v : f)
                values << v;
            if (add.exec(values + k) > 0)
                continue;
            if (!insert)
                insert = std::make_unique<db::Statement>(
                    m_c, QStringLiteral("INSERT INTO GoodsOutAll_Detail (ListNO, DetailNO2, GIN_ID, Qty%1) VALUES (?, ?, ?, ?%2)").arg(sizeColumns({}), sizeMarks));
            insert->exec(k + values);
        }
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

    // The first try's last page of bills (of each table): beyond it every
    // charge is read.
    static constexpr int kLastPage = 32;

    db::Connection& m_c;
    const ChargeArrangement::Scope& m_scope;
    bool m_firstBills = false;
    const std::vector<core::AllocCandidate>* m_dayRoom = nullptr;
    const std::vector<LaterChargeMove::Batch>* m_batches = nullptr;
    // The first try: the bills read, page by page, of each outgoing table.
    BillPages m_pagedTables[3] = { { QLatin1String(kBillTables[0].master), QLatin1String(kBillTables[0].depot) },
                                   { QLatin1String(kBillTables[1].master), QLatin1String(kBillTables[1].depot) },
                                   { QLatin1String(kBillTables[2].master), QLatin1String(kBillTables[2].depot) } };
    // Per table, the bills of the last page read, and of every page read:
    // those whose charges may move.
    QStringList m_pageBills { QString(), QString(), QString() };
    QStringList m_readBills { QString(), QString(), QString() };
    QStringList m_fields;   // Qty, then the sizes
    QStringList m_sizes;
    std::vector<double> m_weight;
    int m_kinds = 1;
    QList<qint64> m_gins;
    QHash<qint64, int> m_index;
    std::vector<QDate> m_days;
    std::vector<std::vector<double>> m_free;
    std::vector<std::vector<double>> m_used;      // this run's takes per batch (named and spread)
    std::vector<std::vector<Amount>> m_pinned;    // the bill's named takes per batch and kind
    bool m_anyPinned = false;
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
                            std::vector<core::AllocCandidate>& takes, const std::vector<core::AllocCandidate>* dayRoom,
                            const std::vector<LaterChargeMove::Batch>* batches)
{
    m_short.reset();
    m_namedRoom.clear();
    if (!m_scope.day.isValid())
        return false;
    if (need.empty()) {
        Arranger probe(m_dm, m_scope);
        if (probe.namedTakesFit(runCharges))
            return true;
    }
    // Most lines are laid moving the charges of the first bills after
    // their day: tried with those alone (a few more bills each round),
    // every other charge staying where it lies, the flow reads a few bills
    // rather than every charge of the material. An arrangement found so
    // holds; where none is, whether one exists is asked of every charge.
    {
        Arranger first(m_dm, m_scope, true, dayRoom, batches);
        std::optional<Short> ignored;
        NamedBatchRoom notAsked;   // the whole run below names what is left
        if (first.run(runCharges, need, bySizes, takes, ignored, notAsked))
            return true;
        takes.clear();
    }
    Arranger a(m_dm, m_scope, false, dayRoom, batches);
    return a.run(runCharges, need, bySizes, takes, m_short, m_namedRoom);
}

} // namespace materials
