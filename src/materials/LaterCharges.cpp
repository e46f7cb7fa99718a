#include "materials/LaterCharges.h"

#include "core/Sizes.h"
#include "db/Connection.h"
#include "db/NumberList.h"
#include "db/Statement.h"
#include "materials/MaterialBill.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace materials {

namespace {

constexpr double kEps = 1e-9;

// Figures of a batch, a charge or a part of one: [0] the quantity, then one
// per size in the order of the size list.
using Figures = std::vector<double>;

bool isNothing(const Figures& f)
{
    return std::all_of(f.cbegin(), f.cend(), [](double v) { return std::abs(v) <= kEps; });
}

void add(Figures& to, const Figures& f, double sign = 1)
{
    for (size_t i = 0; i < to.size(); ++i)
        to[i] += sign * f[i];
}

// One charge row: a bill's line (ListNO, DetailNO2) on a batch.
struct RowKey {
    QString listNO;
    int detailNO2 = 0;
    qint64 gin = 0;
    bool operator==(const RowKey& o) const { return gin == o.gin && detailNO2 == o.detailNO2 && listNO == o.listNO; }
};

size_t qHash(const RowKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.listNO, k.detailNO2, k.gin);
}

// A spread charge of a later bill, as stored.
struct ChargeRow {
    RowKey key;
    QDate billDay;
    Figures f;
    bool sized = false;   // charged by sizes: its quantity follows them
};

// A part of a charge taken off its batch: in flight (at 0), or laid on a
// batch (its own again: not moved).
struct Piece {
    RowKey origin;
    QDate billDay;
    Figures f;
    bool sized = false;
    qint64 at = 0;
};

// The depot's bills dated from a day on, oldest first (same moment: ListNO),
// over the three outgoing line tables, and their spread charges of one
// material in line order. Each table's bills are read a page at a time
// through its depot and date, the charges a few bills at a time.
class LaterBills {
public:
    LaterBills(db::Connection& c, const LaterChargeMove::Scope& scope, const QStringList& sizes, const QDate& from)
        : m_c(c), m_scope(scope), m_sizes(sizes), m_from(from)
    {
        m_tables.push_back(Table { BillPages(QStringLiteral("GoodsOut_Master"), QStringLiteral("DepotNO")), QStringLiteral("GoodsOut_Item") });
        m_tables.push_back(Table { BillPages(QStringLiteral("GoodsMove_Master"), QStringLiteral("FromDepotNO")), QStringLiteral("GoodsMove_Item") });
        m_tables.push_back(Table { BillPages(QStringLiteral("GoodsOutTW_Master"), QStringLiteral("DepotNO")), QStringLiteral("GoodsOutTW_Item") });
    }

    // The next charge on a batch onBatch accepts; none at the end.
    std::optional<ChargeRow> next(const std::function<bool(qint64)>& onBatch)
    {
        for (;;) {
            while (m_ready.empty())
                if (!readMore())
                    return std::nullopt;
            ChargeRow r = std::move(m_ready.front());
            m_ready.pop_front();
            if (onBatch(r.key.gin))
                return r;
        }
    }

private:
    struct Bill {
        QString listNO;
        QDateTime at;
        QVariant stored;   // Create_Date as read: bound again to read on after it
    };
    struct Table {
        BillPages pages;
        QString item;
        std::deque<Bill> bills;
        int page = 8;
    };

    // The table's next bill at hand, reading its next page when none is.
    bool fill(Table& t)
    {
        if (!t.bills.empty() || t.pages.done())
            return !t.bills.empty();
        for (const BillPages::Bill& b : t.pages.next(m_c, m_scope.depotNO, QDateTime(m_from, QTime(0, 0)), m_scope.listNO, t.page))
            t.bills.push_back(Bill { b.listNO, b.stored.toDateTime(), b.stored });
        t.page = std::min(t.page * 2, 256);
        return !t.bills.empty();
    }

    // The next few bills in order, and their charges: read through the
    // bills' keys (the material is only compared, "+ 0", so that no planner
    // walks every line of the material instead).
    bool readMore()
    {
        QList<QPair<int, Bill>> taken;
        while (taken.size() < m_batch) {
            int first = -1;
            for (int i = 0; i < static_cast<int>(m_tables.size()); ++i) {
                if (!fill(m_tables[i]))
                    continue;
                const Bill& b = m_tables[i].bills.front();
                if (first < 0) {
                    first = i;
                    continue;
                }
                const Bill& f = m_tables[first].bills.front();
                if (b.at < f.at || (b.at == f.at && b.listNO < f.listNO))
                    first = i;
            }
            if (first < 0)
                break;
            taken.append({ first, m_tables[first].bills.front() });
            m_tables[first].bills.pop_front();
        }
        if (taken.isEmpty())
            return false;
        m_batch = std::min(m_batch * 2, 32);
        QString sizeColumns;
        for (const QString& s : m_sizes)
            sizeColumns += QStringLiteral(", c.") + s;
        QHash<QString, std::vector<ChargeRow>> byBill;
        for (int i = 0; i < static_cast<int>(m_tables.size()); ++i) {
            QStringList lists;
            for (const auto& [table, bill] : std::as_const(taken))
                if (table == i)
                    lists << db::quoted(bill.listNO);
            if (lists.isEmpty())
                continue;
            for (const QVariantMap& r : m_c.rows(QStringLiteral("SELECT c.ListNO, c.DetailNO2, c.GIN_ID, c.Qty%1 FROM %2 a"
                                                                 " INNER JOIN GoodsOutAll_Detail c ON c.ListNO = a.ListNO AND c.DetailNO2 = a.DetailNO2"
                                                                 " WHERE a.ListNO IN (%3) AND a.GoodsNO + 0 = :g AND COALESCE(a.GIN_ID, 0) = 0"
                                                                 " ORDER BY c.ListNO, c.DetailNO2, c.GIN_ID")
                                                      .arg(sizeColumns, m_tables[i].item, lists.join(QLatin1Char(','))),
                                                  { { QStringLiteral("g"), m_scope.goodsNO } })) {
                ChargeRow row;
                row.key = RowKey { ColumnValue(r, QStringLiteral("ListNO")).toString(), ColumnValue(r, QStringLiteral("DetailNO2")).toInt(),
                                   ColumnValue(r, QStringLiteral("GIN_ID")).toLongLong() };
                row.f.push_back(ColumnValue(r, QStringLiteral("Qty")).toDouble());
                for (const QString& s : m_sizes) {
                    row.f.push_back(ColumnValue(r, s).toDouble());
                    row.sized = row.sized || std::abs(row.f.back()) > kEps;
                }
                byBill[row.key.listNO].push_back(std::move(row));
            }
        }
        for (const auto& [table, bill] : std::as_const(taken)) {
            for (ChargeRow& r : byBill[bill.listNO]) {
                r.billDay = bill.at.date();
                m_ready.push_back(std::move(r));
            }
        }
        return true;
    }

    db::Connection& m_c;
    const LaterChargeMove::Scope& m_scope;
    QStringList m_sizes;
    QDate m_from;
    std::vector<Table> m_tables;
    std::deque<ChargeRow> m_ready;
    int m_batch = 1;
};

// One run of the move: the batches of the day and after it as the run
// sees them, the charges read and what was taken of them.
class Repost {
public:
    // batches: filled with every batch of the material in the depot as read.
    Repost(core::TDM& dm, const LaterChargeMove::Scope& scope, std::vector<LaterChargeMove::Batch>& batches)
        : m_dm(dm), m_c(dm.conn()), m_scope(scope), m_batches(batches)
    {
        ChargeFields cf = ChargeFieldsOf(dm);
        m_fields = std::move(cf.fields);
        m_sizes = std::move(cf.sizes);
        m_weight = std::move(cf.weight);
        m_n = m_fields.size();
    }

    bool run(std::vector<core::AllocCandidate>& dayBatches, const std::vector<std::pair<QString, double>>& need, bool bySizes)
    {
        for (const core::AllocCandidate& b : dayBatches) {
            Figures f(m_n, 0);
            for (int i = 0; i < m_n; ++i)
                f[i] = b.open.value(m_fields[i], 0);
            m_room.insert(b.key, f);
            m_day << b.key;
            m_dayOrder.push_back(b.key);
        }
        readTargets();
        if (m_targets.empty())
            return false;
        m_need.assign(m_n, 0);
        for (const auto& [field, qty] : need)
            m_need[m_fields.indexOf(field)] = std::max(0.0, qty);
        m_bySizes = bySizes;
        if (!freeDay())
            return false;
        for (size_t k = 0; anyInFlight(); ++k) {
            if (k >= m_targets.size())
                return false;
            roomOf(k);
            const QDate next = k + 1 < m_targets.size() ? m_targets[k + 1].day : QDate();
            land(m_targets[k].gin, next);
            if (overdrawn(m_targets[k].gin) && !relieve(k, next))
                return false;
        }
        write();
        for (core::AllocCandidate& b : dayBatches) {
            const Figures& f = m_room[b.key];
            b.open = core::OpenFigures();
            b.open.reserve(m_n);
            for (int i = 0; i < m_n; ++i)
                b.open.append(m_fields[i], f[i]);
        }
        return true;
    }

private:
    struct Target {
        qint64 gin;
        QDate day;
        Figures held;
    };
    // What the day's batches cannot give the line: per field, and where a
    // batch holds a size the line is short of but its quantity holds it
    // back, the quantity that, freed there, would give it.
    struct DayShort {
        bool any = false;
        Figures by;
        QHash<qint64, double> heldBack;
    };

    // The batches received after the day, oldest first, with what they
    // hold (their remainders are read as the sweep reaches them). Every
    // batch of the material is read with them, for the flow that may follow.
    void readTargets()
    {
        QString sizeColumns;
        for (const QString& s : std::as_const(m_sizes))
            sizeColumns += QStringLiteral(", ") + s;
        for (const QVariantMap& r : m_c.rows(QStringLiteral("SELECT GIN_ID, Create_Date, Qty%1, CASE WHEN Create_Date >= :e THEN 1 ELSE 0 END AS Later"
                                                            " FROM V_GoodsInAll WHERE DepotNO = :d AND GoodsNO = :g ORDER BY Create_Date, GIN_ID")
                                                 .arg(sizeColumns),
                                             { { QStringLiteral("d"), m_scope.depotNO },
                                               { QStringLiteral("g"), m_scope.goodsNO },
                                               { QStringLiteral("e"), QDateTime(m_scope.day.addDays(1), QTime(0, 0)) } })) {
            Target t { ColumnValue(r, QStringLiteral("GIN_ID")).toLongLong(), ColumnValue(r, QStringLiteral("Create_Date")).toDateTime().date(),
                       Figures(m_n, 0) };
            for (int i = 0; i < m_n; ++i)
                t.held[i] = ColumnValue(r, m_fields[i]).toDouble();
            m_batches.push_back(LaterChargeMove::Batch { t.gin, t.day, t.held });
            if (ColumnValue(r, QStringLiteral("Later")).toInt() == 1)
                m_targets.push_back(std::move(t));
        }
    }

    // What target k has left: its figures less every other bill's charges
    // and what this run took; read a few targets at a time.
    const Figures& roomOf(size_t k)
    {
        if (k < m_roomsRead)
            return m_room[m_targets[k].gin];
        const size_t end = std::min(m_targets.size(), k + 8);
        QList<qint64> gins;
        for (size_t i = k; i < end; ++i) {
            gins << m_targets[i].gin;
            m_room.insert(m_targets[i].gin, m_targets[i].held);
        }
        QString sums = QStringLiteral("SUM(Qty) AS Qty");
        for (const QString& s : std::as_const(m_sizes))
            sums += QStringLiteral(", SUM(%1) AS %1").arg(s);
        const QString own = db::quoted(m_scope.listNO);
        const auto subtract = [&](const QString& sql) {
            for (const QVariantMap& r : m_c.rows(sql)) {
                Figures& f = m_room[ColumnValue(r, QStringLiteral("GIN_ID")).toLongLong()];
                for (int i = 0; i < m_n; ++i)
                    f[i] -= ColumnValue(r, m_fields[i]).toDouble();
            }
        };
        subtract(QStringLiteral("SELECT GIN_ID, %1 FROM GoodsOutAll_Detail WHERE GIN_ID IN (%2)%3 GROUP BY GIN_ID")
                     .arg(sums, db::NumberList(gins), m_scope.leaveOutOwn ? QStringLiteral(" AND ListNO <> ") + own : QString()));
        subtract(QStringLiteral("SELECT GIN_ID, %1 FROM %2 WHERE ListNO = %3 AND GIN_ID IN (%4) GROUP BY GIN_ID")
                     .arg(sums, m_scope.usedTable, own, db::NumberList(gins)));
        // A batch already charged beyond it (the stock test was off) is
        // held to that, not to 0.
        for (qint64 g : std::as_const(gins)) {
            Figures floor = m_room[g];
            for (double& v : floor)
                v = std::min(0.0, v);
            m_floor.insert(g, floor);
        }
        m_roomsRead = end;
        return m_room[m_targets[k].gin];
    }

    DayShort weighDay() const
    {
        DayShort out;
        out.by.assign(m_n, 0);
        const auto tolerance = [](double need) { return 1e-9 * std::max(1.0, std::abs(need)); };
        if (!m_bySizes) {
            double held = 0;
            for (qint64 g : m_dayOrder)
                held += std::max(0.0, m_room[g][0]);
            if (m_need[0] > held + tolerance(m_need[0])) {
                out.any = true;
                out.by[0] = m_need[0] - held;
            }
            return out;
        }
        std::vector<core::AllocCandidate> batches;
        std::vector<std::pair<QString, double>> need;
        std::vector<double> weights;
        for (int i = 1; i < m_n; ++i) {
            need.emplace_back(m_fields[i], m_need[i]);
            weights.push_back(m_weight[i]);
        }
        for (qint64 g : m_dayOrder) {
            core::AllocCandidate c;
            c.key = g;
            for (int i = 0; i < m_n; ++i)
                c.open.append(m_fields[i], m_room[g][i]);
            batches.push_back(std::move(c));
        }
        std::vector<std::vector<double>> within;
        const std::vector<double> given = core::GivenWithinOpenQty(batches, need, weights, &within);
        for (int i = 1; i < m_n; ++i) {
            if (m_need[i] > given[i - 1] + tolerance(m_need[i])) {
                out.any = true;
                out.by[i] = m_need[i] - given[i - 1];
            }
        }
        if (!out.any)
            return out;
        // A batch whose quantity the line took to the last while it holds
        // more of a size short: freeing its quantity gives that size.
        Figures left = out.by;
        for (size_t b = 0; b < batches.size(); ++b) {
            const Figures& room = m_room[batches[b].key];
            double took = 0;
            for (int i = 1; i < m_n; ++i)
                took += within[b][i - 1] * m_weight[i];
            if (std::max(0.0, room[0]) - took > kEps)
                continue;
            double back = 0;
            for (int i = 1; i < m_n; ++i) {
                const double more = std::min(left[i], std::max(0.0, room[i] - within[b][i - 1]));
                if (more <= kEps)
                    continue;
                left[i] -= more;
                back += more * m_weight[i];
            }
            if (back > kEps)
                out.heldBack.insert(batches[b].key, back + std::max(0.0, -room[0]));
        }
        return out;
    }

    // What of row r is not taken yet.
    Figures available(const ChargeRow& r) const
    {
        Figures f = r.f;
        const auto it = m_taken.constFind(r.key);
        if (it != m_taken.cend())
            add(f, *it, -1);
        return f;
    }

    // The part of a charge worth quantity q: of a charge by sizes, its
    // sizes in order up to q.
    Figures partByQty(bool sized, const Figures& avail, double q) const
    {
        Figures part(m_n, 0);
        if (q <= kEps)
            return part;
        if (!sized) {
            part[0] = std::min(avail[0], q);
            return part;
        }
        for (int i = 1; i < m_n && q > kEps; ++i) {
            const double a = std::min(std::max(0.0, avail[i]), q / m_weight[i]);
            if (a <= kEps)
                continue;
            part[i] = a;
            part[0] += a * m_weight[i];
            q -= a * m_weight[i];
        }
        return part;
    }

    // Size i of a charge by sizes, a of it, with its quantity.
    Figures partOfSize(int i, double a) const
    {
        Figures part(m_n, 0);
        part[i] = a;
        part[0] = a * m_weight[i];
        return part;
    }

    // Takes part off row r: its batch gets it back, the part flies on.
    void takeOff(const ChargeRow& r, const Figures& part)
    {
        if (!m_seen.contains(r.key))
            m_seen.insert(r.key, r.f);
        Figures& taken = m_taken[r.key];
        if (taken.empty())
            taken.assign(m_n, 0);
        add(taken, part);
        add(m_room[r.key.gin], part);
        m_pieces.push_back(Piece { r.key, r.billDay, part, r.sized, 0 });
    }

    void remember(const ChargeRow& r)
    {
        if (!m_seen.contains(r.key))
            m_seen.insert(r.key, r.f);
    }

    // Frees what the line is short of on the batches of its day: charges of
    // bills that may take the first batch after the day, the earliest bill
    // first.
    bool freeDay()
    {
        LaterBills later(m_c, m_scope, m_sizes, m_targets.front().day);
        DayShort s = weighDay();
        for (;;) {
            if (!s.any)
                return true;
            const auto r = later.next([this](qint64 g) { return m_day.contains(g); });
            if (!r)
                return false;
            remember(*r);
            const Figures avail = available(*r);
            if (avail[0] <= kEps)
                continue;   // nothing left of it (or a charge below 0: a return, it stays)
            const Figures& room = m_room[r->key.gin];
            Figures part(m_n, 0);
            if (!m_bySizes) {
                part = partByQty(r->sized, avail, s.by[0] + std::max(0.0, -room[0]));
            } else if (r->sized) {
                double back = s.heldBack.value(r->key.gin);
                for (int i = 1; i < m_n; ++i) {
                    if (avail[i] <= kEps)
                        continue;
                    double a = 0;
                    if (s.by[i] > kEps) {
                        a = std::min(avail[i], s.by[i] + std::max(0.0, -room[i]));
                    } else if (back > kEps) {
                        a = std::min(avail[i], back / m_weight[i]);
                        back -= a * m_weight[i];
                    }
                    if (a > kEps)
                        add(part, partOfSize(i, a));
                }
            } else {
                part = partByQty(false, avail, s.heldBack.value(r->key.gin));
            }
            if (isNothing(part))
                continue;
            takeOff(*r, part);
            s = weighDay();
        }
    }

    bool anyInFlight() const
    {
        return std::any_of(m_pieces.cbegin(), m_pieces.cend(), [](const Piece& p) { return p.at == 0; });
    }

    // What the pieces laid on target gin take beyond what it holds, per
    // field.
    Figures overdraw(qint64 gin) const
    {
        Figures od(m_n, 0);
        const Figures& room = m_room[gin];
        const Figures& floor = m_floor[gin];
        for (int i = 0; i < m_n; ++i)
            od[i] = std::max(0.0, floor[i] - room[i]);
        return od;
    }

    bool overdrawn(qint64 gin) const
    {
        const Figures od = overdraw(gin);
        return std::any_of(od.cbegin(), od.cend(), [](double v) { return v > kEps; });
    }

    // Lays part of piece i on batch gin (the rest stays where it was).
    void lay(size_t i, const Figures& part, qint64 gin)
    {
        Piece& p = m_pieces[i];
        if (p.at != 0)
            add(m_room[p.at], part);
        add(m_room[gin], part, -1);
        Figures rest = p.f;
        add(rest, part, -1);
        if (isNothing(rest)) {
            p.at = gin;
            return;
        }
        p.f = rest;
        Piece laid = m_pieces[i];
        laid.f = part;
        laid.at = gin;
        m_pieces.push_back(std::move(laid));
    }

    // What of piece p fits into room.
    Figures fitting(const Piece& p, const Figures& room) const
    {
        Figures part(m_n, 0);
        double q = std::max(0.0, room[0]);
        if (!p.sized) {
            part[0] = std::min(p.f[0], q);
            return part;
        }
        bool whole = true;
        for (int i = 1; i < m_n; ++i) {
            if (p.f[i] <= kEps)
                continue;
            const double a = std::min({ p.f[i], std::max(0.0, room[i]), q / m_weight[i] });
            if (a > kEps) {
                part[i] = a;
                part[0] += a * m_weight[i];
                q -= a * m_weight[i];
            }
            whole = whole && a >= p.f[i] - kEps;
        }
        if (whole)
            part = p.f;
        return part;
    }

    // The pieces in flight reach batch gin: those whose bills may take no
    // later batch (dated before next) are laid on it first, whole; then the
    // others as far as it holds them, the earliest bill first. The rest
    // flies on.
    void land(qint64 gin, const QDate& next)
    {
        std::vector<size_t> flying;
        for (size_t i = 0; i < m_pieces.size(); ++i)
            if (m_pieces[i].at == 0)
                flying.push_back(i);
        std::stable_sort(flying.begin(), flying.end(), [this](size_t a, size_t b) { return m_pieces[a].billDay < m_pieces[b].billDay; });
        for (size_t i : flying) {
            const bool onward = next.isValid() && m_pieces[i].billDay >= next;
            const Figures part = onward ? fitting(m_pieces[i], m_room[gin]) : m_pieces[i].f;
            if (!isNothing(part))
                lay(i, part, gin);
        }
    }

    // Target k is overdrawn by the pieces laid on it: charges of bills that
    // may take the next batch move on, from it or from a batch before it (a
    // piece laid on k going there instead), the earliest bill first.
    bool relieve(size_t k, const QDate& next)
    {
        if (!next.isValid())
            return false;
        const qint64 t = m_targets[k].gin;
        QSet<qint64> passed = m_day;
        for (size_t i = 0; i <= k; ++i)
            passed << m_targets[i].gin;
        LaterBills later(m_c, m_scope, m_sizes, next);
        while (overdrawn(t)) {
            const auto r = later.next([&](qint64 g) { return passed.contains(g); });
            if (!r)
                return false;
            remember(*r);
            Figures avail = available(*r);
            if (avail[0] <= kEps)
                continue;
            const auto over = [&] { return overdraw(t); };
            if (r->key.gin == t) {
                Figures od = over();
                Figures part(m_n, 0);
                if (!r->sized) {
                    part = partByQty(false, avail, od[0]);
                } else {
                    for (int i = 1; i < m_n; ++i) {
                        const double a = std::min(std::max(0.0, avail[i]), std::max(od[i], od[0] / m_weight[i]));
                        if (a <= kEps)
                            continue;
                        add(part, partOfSize(i, a));
                        od[i] -= a;
                        od[0] -= a * m_weight[i];
                    }
                }
                if (!isNothing(part))
                    takeOff(*r, part);
                continue;
            }
            // The charge moves on from an earlier batch; a piece laid on t
            // takes its place there (its own batch first: it stays).
            const qint64 s = r->key.gin;
            std::vector<size_t> onT;
            for (size_t i = 0; i < m_pieces.size(); ++i)
                if (m_pieces[i].at == t)
                    onT.push_back(i);
            std::stable_partition(onT.begin(), onT.end(), [&](size_t i) { return m_pieces[i].origin.gin == s; });
            for (size_t i : onT) {
                if (!overdrawn(t))
                    break;
                const Figures od = over();
                avail = available(*r);
                if (!m_pieces[i].sized) {
                    const double a = std::min(m_pieces[i].f[0], od[0]);
                    const Figures part = partByQty(r->sized, avail, a);
                    if (part[0] <= kEps)
                        continue;
                    takeOff(*r, part);
                    Figures instead(m_n, 0);
                    instead[0] = part[0];
                    lay(i, instead, s);
                    continue;
                }
                if (!r->sized)
                    continue;
                for (int f = 1; f < m_n; ++f) {
                    const Figures od2 = over();
                    const double a = std::min({ m_pieces[i].f[f], std::max(0.0, avail[f]), std::max(od2[f], od2[0] / m_weight[f]) });
                    if (a <= kEps)
                        continue;
                    const Figures part = partOfSize(f, a);
                    takeOff(*r, part);
                    avail = available(*r);
                    lay(i, part, s);
                }
            }
        }
        return true;
    }

    // Every stored row of the lines the moves touch: a part landing on a
    // batch its line has a row on adds to that row (a line has one charge
    // per batch), whether or not the walk read it.
    void readLinesOf(const QList<RowKey>& keys)
    {
        QSet<QPair<QString, int>> lines;
        QStringList lists;
        QSet<qint64> details;   // with the bills, only rows of these line numbers are read
        for (const RowKey& k : keys) {
            if (!lines.contains({ k.listNO, k.detailNO2 }) && !lists.contains(db::quoted(k.listNO)))
                lists << db::quoted(k.listNO);
            details.insert(k.detailNO2);
            lines.insert({ k.listNO, k.detailNO2 });
        }
        if (lists.isEmpty())
            return;
        QString sizeColumns;
        for (const QString& s : std::as_const(m_sizes))
            sizeColumns += QStringLiteral(", ") + s;
        for (const QVariantMap& r : m_c.rows(QStringLiteral("SELECT ListNO, DetailNO2, GIN_ID, Qty%1 FROM GoodsOutAll_Detail WHERE ListNO IN (%2)"
                                                            " AND DetailNO2 IN (%3)")
                                                 .arg(sizeColumns, lists.join(QLatin1Char(',')), db::NumberList(details.values())))) {
            const RowKey key { ColumnValue(r, QStringLiteral("ListNO")).toString(), ColumnValue(r, QStringLiteral("DetailNO2")).toInt(),
                               ColumnValue(r, QStringLiteral("GIN_ID")).toLongLong() };
            if (!lines.contains({ key.listNO, key.detailNO2 }) || m_seen.contains(key))
                continue;
            Figures f(m_n, 0);
            for (int i = 0; i < m_n; ++i)
                f[i] = ColumnValue(r, m_fields[i]).toDouble();
            m_seen.insert(key, f);
        }
    }

    // The moves, one statement per charge row they change: a charge moved
    // whole to a batch its line has no charge on changes its batch.
    void write()
    {
        QHash<RowKey, Figures> delta;
        QList<RowKey> order;
        const auto change = [&](const RowKey& k, const Figures& f, double sign) {
            auto it = delta.find(k);
            if (it == delta.end()) {
                it = delta.insert(k, Figures(m_n, 0));
                order << k;
            }
            add(*it, f, sign);
        };
        for (const Piece& p : m_pieces) {
            if (p.at == p.origin.gin)
                continue;
            change(p.origin, p.f, -1);
            change(RowKey { p.origin.listNO, p.origin.detailNO2, p.at }, p.f, 1);
        }
        readLinesOf(order);
        struct Row {
            RowKey key;
            Figures after;
            bool stored;
            bool sized;
        };
        QList<Row> rows;
        for (const RowKey& k : std::as_const(order)) {
            const Figures& d = delta[k];
            if (isNothing(d))
                continue;
            const auto seen = m_seen.constFind(k);
            Figures after = seen != m_seen.cend() ? *seen : Figures(m_n, 0);
            add(after, d);
            bool sized = false;
            for (int i = 1; i < m_n; ++i)
                sized = sized || std::abs(after[i]) > kEps || std::abs(d[i]) > kEps;
            rows << Row { k, after, seen != m_seen.cend(), sized };
        }
        const auto sameFigures = [](const Figures& a, const Figures& b) {
            for (size_t i = 0; i < a.size(); ++i)
                if (std::abs(a[i] - b[i]) > kEps)
                    return false;
            return true;
        };
        QString sizeSet, sizeColumns, sizeMarks;
        for (const QString& s : std::as_const(m_sizes)) {
            sizeSet += QStringLiteral(", %1 = ?").arg(s);
            sizeColumns += QStringLiteral(", ") + s;
            sizeMarks += QStringLiteral(", ?");
        }
        std::unique_ptr<db::Statement> rekey, drop, setQty, setAll, insQty, insAll;
        const auto statement = [&](std::unique_ptr<db::Statement>& st, const QString& sql) -> db::Statement& {
            if (!st)
                st = std::make_unique<db::Statement>(m_c, sql);
            return *st;
        };
        const QString where = QStringLiteral(" WHERE ListNO = ? AND DetailNO2 = ? AND GIN_ID = ?");
        QSet<int> done;
        QHash<QPair<QString, int>, QList<int>> newRows;   // per line, the rows it gets on batches it had none on
        for (int i = 0; i < rows.size(); ++i)
            if (!rows[i].stored)
                newRows[{ rows[i].key.listNO, rows[i].key.detailNO2 }] << i;
        // First the rows a move empties: moved whole where its line has no
        // charge on the batch it goes to, a row changes its batch.
        for (int i = 0; i < rows.size(); ++i) {
            const Row& r = rows[i];
            if (!r.stored || !isNothing(r.after))
                continue;
            done << i;
            int to = -1;
            for (int j : newRows.value({ r.key.listNO, r.key.detailNO2 }))
                if (to < 0 && !done.contains(j) && sameFigures(rows[j].after, m_seen[r.key]))
                    to = j;
            int written = 0;
            if (to >= 0) {
                done << to;
                written = statement(rekey, QStringLiteral("UPDATE GoodsOutAll_Detail SET GIN_ID = ?") + where)
                              .exec({ rows[to].key.gin, r.key.listNO, r.key.detailNO2, r.key.gin });
            } else {
                written = statement(drop, QStringLiteral("DELETE FROM GoodsOutAll_Detail") + where).exec({ r.key.listNO, r.key.detailNO2, r.key.gin });
            }
            RequireChargeWritten(written);
        }
        for (int i = 0; i < rows.size(); ++i) {
            if (done.contains(i))
                continue;
            const Row& r = rows[i];
            const db::PositionalParams key { r.key.listNO, r.key.detailNO2, r.key.gin };
            db::PositionalParams values { r.after[0] };
            if (r.sized)
                for (int f = 1; f < m_n; ++f)
                    values << r.after[f];
            if (r.stored) {
                RequireChargeWritten(
                    statement(r.sized ? setAll : setQty, QStringLiteral("UPDATE GoodsOutAll_Detail SET Qty = ?") + (r.sized ? sizeSet : QString()) + where)
                        .exec(values + key));
            } else {
                statement(r.sized ? insAll : insQty,
                          QStringLiteral("INSERT INTO GoodsOutAll_Detail (ListNO, DetailNO2, GIN_ID, Qty%1) VALUES (?, ?, ?, ?%2)")
                              .arg(r.sized ? sizeColumns : QString(), r.sized ? sizeMarks : QString()))
                    .exec(key + values);
            }
        }
    }

    core::TDM& m_dm;
    db::Connection& m_c;
    const LaterChargeMove::Scope& m_scope;
    QStringList m_fields;   // Qty, then the sizes
    QStringList m_sizes;
    std::vector<double> m_weight;
    int m_n = 0;
    bool m_bySizes = false;
    Figures m_need;
    QSet<qint64> m_day;
    std::vector<qint64> m_dayOrder;
    std::vector<Target> m_targets;
    std::vector<LaterChargeMove::Batch>& m_batches;
    size_t m_roomsRead = 0;
    mutable QHash<qint64, Figures> m_room;
    mutable QHash<qint64, Figures> m_floor;   // of each target read: its room below 0 as read, else 0
    QHash<RowKey, Figures> m_seen;    // the charges read, as stored
    QHash<RowKey, Figures> m_taken;   // what was taken off them
    std::vector<Piece> m_pieces;
};

} // namespace

void RequireChargeWritten(int rows)
{
    if (rows < 1)
        throw db::DbError(QStringLiteral("以后日期的单据已被其他工作站删除或修改，本单没有保存，请重新保存！"));
}

ChargeFields ChargeFieldsOf(core::TDM& dm)
{
    ChargeFields out;
    out.fields << QStringLiteral("Qty");
    out.weight.push_back(1);
    for (const auto& s : core::SizeList(dm)) {
        out.sizes << s.first;
        out.fields << s.first;
        out.weight.push_back(core::SizePairWeight(dm, s.second));
    }
    return out;
}

LaterChargeMove::LaterChargeMove(core::TDM& dm, Scope scope) : m_dm(dm), m_scope(std::move(scope)) {}

std::vector<BillPages::Bill> BillPages::next(db::Connection& c, const QString& depotNO, const QDateTime& from, const QString& except, int page)
{
    std::vector<Bill> out;
    if (m_done)
        return out;
    db::Params p { { QStringLiteral("d"), depotNO }, { QStringLiteral("f"), from }, { QStringLiteral("o"), except } };
    QString after;
    if (!m_lastList.isEmpty()) {
        after = QStringLiteral(" AND Create_Date >= :ld AND (Create_Date > :ld OR ListNO > :ll)");
        p.insert(QStringLiteral("ld"), m_lastStored);
        p.insert(QStringLiteral("ll"), m_lastList);
    }
    for (const QVariantMap& r : c.rows(QStringLiteral("SELECT ListNO, Create_Date FROM %1 WHERE %2 = :d AND Create_Date >= :f AND ListNO <> :o%3"
                                                      " ORDER BY Create_Date, ListNO")
                                               .arg(m_master, m_depot, after)
                                           + c.dialect().limit(page),
                                       p))
        out.push_back(Bill { ColumnValue(r, QStringLiteral("ListNO")).toString(), ColumnValue(r, QStringLiteral("Create_Date")) });
    m_done = static_cast<int>(out.size()) < page;
    if (!out.empty()) {
        m_lastList = out.back().listNO;
        m_lastStored = out.back().stored;
    }
    return out;
}

bool LaterChargeMove::run(std::vector<core::AllocCandidate>& dayBatches, const std::vector<std::pair<QString, double>>& need, bool bySizes)
{
    if (!m_scope.day.isValid())
        return false;
    m_batches.clear();
    m_batchesRead = true;
    Repost repost(m_dm, m_scope, m_batches);
    return repost.run(dayBatches, need, bySizes);
}

} // namespace materials
