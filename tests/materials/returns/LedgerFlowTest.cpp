// Small random ledgers of depot A and material M001, entered through the
// five outgoing windows with the stock test on: receipts, then slips of
// every window (by sizes, by quantity, or both) in random order, with
// deletes, re-dates and new quantities. A save is refused exactly when no
// arrangement of the depot's charges of the material puts every line (each
// size of a line by sizes) on batches of its own day or before, no batch
// beyond its quantity or a size, a line naming its batch kept on it. That is
// a maximum flow, worked out here from the stored receipts and lines:
//
//   source -> each size of a line by sizes -> (batch, size) of every batch
//   of the line's day or before -> the batch -> sink (the batch's quantity);
//   a line by quantity (every outside issue's line: its sizes are those of
//   what comes back) -> the batches of its day or before.
//
// After every step the ledger holds: each line's charges add up to it, by
// quantity and by each size it takes; one row per line and batch; no batch
// beyond what it holds, in all or of a size; no bill on a batch dated after
// it; no charge whose line is gone; a line naming its batch charged there
// alone; a refused step wrote nothing; and 物料库存查询 as of each day shows
// what the batches had left that day.

#include "ReturnsFixture.h"

#include "fixtures/Workstations.h"
#include "materials/GoodsOutTW.h"
#include "materials/GoodsStock.h"
#include "materials/StockModel.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <queue>
#include <random>
#include <string>
#include <vector>

using namespace returnstest;

namespace {

// ---- A maximum flow over integer capacities (Dinic's blocking flows).

class MaxFlow {
public:
    int addNode()
    {
        m_first.push_back(-1);
        return int(m_first.size()) - 1;
    }
    void addEdge(int from, int to, qint64 capacity)
    {
        m_edges.push_back({ to, m_first[from], capacity });
        m_first[from] = int(m_edges.size()) - 1;
        m_edges.push_back({ from, m_first[to], 0 });   // the residual edge, at index ^ 1
        m_first[to] = int(m_edges.size()) - 1;
    }
    qint64 run(int source, int sink)
    {
        qint64 total = 0;
        while (layer(source, sink)) {
            m_next = m_first;
            while (const qint64 pushed = push(source, sink, std::numeric_limits<qint64>::max()))
                total += pushed;
        }
        return total;
    }

private:
    struct Edge {
        int to;
        int next;
        qint64 capacity;
    };
    bool layer(int source, int sink)
    {
        m_level.assign(m_first.size(), -1);
        std::queue<int> queue;
        m_level[source] = 0;
        queue.push(source);
        while (!queue.empty()) {
            const int n = queue.front();
            queue.pop();
            for (int e = m_first[n]; e >= 0; e = m_edges[e].next)
                if (m_edges[e].capacity > 0 && m_level[m_edges[e].to] < 0) {
                    m_level[m_edges[e].to] = m_level[n] + 1;
                    queue.push(m_edges[e].to);
                }
        }
        return m_level[sink] >= 0;
    }
    qint64 push(int n, int sink, qint64 limit)
    {
        if (n == sink)
            return limit;
        for (int& e = m_next[n]; e >= 0; e = m_edges[e].next) {
            Edge& edge = m_edges[e];
            if (edge.capacity <= 0 || m_level[edge.to] != m_level[n] + 1)
                continue;
            if (const qint64 pushed = push(edge.to, sink, std::min(limit, edge.capacity))) {
                edge.capacity -= pushed;
                m_edges[e ^ 1].capacity += pushed;
                return pushed;
            }
        }
        return 0;
    }
    std::vector<Edge> m_edges;
    std::vector<int> m_first, m_next, m_level;
};

// ---- The ledger as stored.

const QStringList kSizes { QStringLiteral("S38"), QStringLiteral("S39") };

struct Figures {
    double qty = 0;
    double sizes[2] = { 0, 0 };   // S38, S39
    bool operator==(const Figures& o) const
    {
        return std::abs(qty - o.qty) < 1e-6 && std::abs(sizes[0] - o.sizes[0]) < 1e-6 && std::abs(sizes[1] - o.sizes[1]) < 1e-6;
    }
    bool operator!=(const Figures& o) const { return !(*this == o); }
    Figures& operator+=(const Figures& o)
    {
        qty += o.qty;
        sizes[0] += o.sizes[0];
        sizes[1] += o.sizes[1];
        return *this;
    }
    bool hasSizes() const { return sizes[0] != 0 || sizes[1] != 0; }
    QString text() const
    {
        return hasSizes() ? QStringLiteral("%1 (38:%2 39:%3)").arg(qty).arg(sizes[0]).arg(sizes[1]) : QString::number(qty);
    }
};

Figures figuresOf(const QSqlQuery& q, int from)
{
    Figures f;
    f.qty = q.value(from).toDouble();
    f.sizes[0] = q.value(from + 1).toDouble();
    f.sizes[1] = q.value(from + 2).toDouble();
    return f;
}

qint64 whole(double v)
{
    return std::llround(v);
}

struct Batch {
    QString name;   // R1, R2, ... in the order received
    qint64 gin;
    QDate day;
    Figures held;
};

struct StoredLine {
    QString table;
    QString listNO;
    int detailNO2 = 0;   // 0: none
    QDate day;
    Figures figures;     // an outside issue's sizes: of what comes back
    bool sized = false;  // spread and weighed by its sizes
    qint64 gin = 0;      // the batch it names
    // names: the batches' names (R1, ...) to tell the named batch by.
    QString text(const QHash<qint64, QString>& names = {}) const
    {
        return QStringLiteral("%1%2%3").arg(figures.text(), sized ? QStringLiteral(" 按尺码") : QString(),
                                            gin ? QStringLiteral(" 选取") + names.value(gin, QString::number(gin)) : QString());
    }
};

struct Charge {
    QString listNO;
    int detailNO2;
    qint64 gin;
    Figures figures;
};

struct Snapshot {
    QList<Batch> batches;
    QList<StoredLine> lines;
    QList<Charge> charges;

    QHash<qint64, QString> names() const
    {
        QHash<qint64, QString> out;
        for (const Batch& b : batches)
            out.insert(b.gin, b.name);
        return out;
    }
    QString text() const
    {
        QStringList out;
        const QHash<qint64, QString> names = this->names();
        for (const Batch& b : batches)
            out << QStringLiteral("  %1 %2 %3").arg(b.name, b.day.toString(QStringLiteral("MM-dd")), b.held.text());
        for (const StoredLine& l : lines) {
            QStringList on;
            for (const Charge& c : charges)
                if (c.listNO == l.listNO && c.detailNO2 == l.detailNO2)
                    on << names.value(c.gin, QString::number(c.gin)) + QLatin1Char(' ') + c.figures.text();
            out << QStringLiteral("  %1 %2 #%3 %4 %5 -> %6")
                       .arg(l.table, l.listNO)
                       .arg(l.detailNO2)
                       .arg(l.day.toString(QStringLiteral("MM-dd")), l.text(names), on.isEmpty() ? QStringLiteral("(none)") : on.join(QStringLiteral(", ")));
        }
        return out.join(QLatin1Char('\n'));
    }
    // What a refused step must leave as it was: the lines and their charges.
    QString stored() const
    {
        QStringList out;
        for (const StoredLine& l : lines)
            out << QStringLiteral("%1 %2 %3 %4 %5").arg(l.listNO).arg(l.detailNO2).arg(l.day.toString(Qt::ISODate), l.text());
        for (const Charge& c : charges)
            out << QStringLiteral("%1 %2 %3 %4").arg(c.listNO).arg(c.detailNO2).arg(c.gin).arg(c.figures.text());
        return out.join(QLatin1Char('\n'));
    }
};

// Whether some arrangement fits: the lines naming a batch on it (dated on or
// before them), every other line, each size of a line by sizes, on batches
// of its day or before, no batch beyond its quantity or any size. The
// maximum flow of the net above carries every line's quantity exactly then.
bool arrangementFits(const QList<Batch>& batches, const QList<StoredLine>& lines)
{
    struct Room {
        qint64 qty, sizes[2];
    };
    std::vector<Room> room;
    QHash<qint64, int> index;
    for (const Batch& b : batches) {
        index.insert(b.gin, int(room.size()));
        room.push_back({ whole(b.held.qty), { whole(b.held.sizes[0]), whole(b.held.sizes[1]) } });
    }
    for (const StoredLine& l : lines) {
        if (!l.gin)
            continue;
        const int b = index.value(l.gin, -1);
        if (b < 0 || batches[b].day > l.day)
            return false;
        room[b].qty -= whole(l.figures.qty);
        if (l.sized)
            for (int s = 0; s < 2; ++s)
                room[b].sizes[s] -= whole(l.figures.sizes[s]);
    }
    for (const Room& r : room)
        if (r.qty < 0 || r.sizes[0] < 0 || r.sizes[1] < 0)
            return false;

    MaxFlow flow;
    const int source = flow.addNode(), sink = flow.addNode();
    std::vector<int> batchNode, sizeNode;   // sizeNode[2 * b + s]
    for (const Room& r : room) {
        batchNode.push_back(flow.addNode());
        flow.addEdge(batchNode.back(), sink, r.qty);
        for (int s = 0; s < 2; ++s) {
            sizeNode.push_back(flow.addNode());
            flow.addEdge(sizeNode.back(), batchNode.back(), r.sizes[s]);
        }
    }
    qint64 demand = 0;
    for (const StoredLine& l : lines) {
        if (l.gin)
            continue;
        const auto reach = [&](int into, qint64 figure, const std::function<int(int)>& node) {
            flow.addEdge(source, into, figure);
            demand += figure;
            for (int b = 0; b < batches.size(); ++b)
                if (batches[b].day <= l.day)
                    flow.addEdge(into, node(b), figure);
        };
        if (l.sized) {
            for (int s = 0; s < 2; ++s)
                if (whole(l.figures.sizes[s]) > 0)
                    reach(flow.addNode(), whole(l.figures.sizes[s]), [&](int b) { return sizeNode[2 * b + s]; });
        } else if (whole(l.figures.qty) > 0) {
            reach(flow.addNode(), whole(l.figures.qty), [&](int b) { return batchNode[b]; });
        }
    }
    return flow.run(source, sink) == demand;
}

// ---- The five outgoing windows.

struct Window {
    const char* name;
    QString lineTable, masterTable, depotField;
    bool outside;   // 托外出库: a line's sizes are those of what comes back
    std::function<std::unique_ptr<materials::TfrmOutgoingBill>(core::TDM&)> open;
};

template <class Form>
std::unique_ptr<materials::TfrmOutgoingBill> openIn(core::TDM& dm)
{
    auto f = std::make_unique<Form>(dm);
    f->open();
    return f;
}

const QList<Window>& windows()
{
    const QString out = QStringLiteral("GoodsOut_Item"), outMaster = QStringLiteral("GoodsOut_Master"), depot = QStringLiteral("DepotNO");
    static const QList<Window> all = {
        { "领料出库", out, outMaster, depot, false, openIn<materials::TfrmGoodsOut> },
        { "物料销售", out, outMaster, depot, false, openIn<materials::TfrmGoodsSale> },
        { "厂商退货", out, outMaster, depot, false, openIn<materials::TfrmGoodsReIN> },
        { "物料调拨", QStringLiteral("GoodsMove_Item"), QStringLiteral("GoodsMove_Master"), QStringLiteral("FromDepotNO"), false,
          openIn<materials::TfrmGoodsMove> },
        { "托外出库", QStringLiteral("GoodsOutTW_Item"), QStringLiteral("GoodsOutTW_Master"), depot, true, openIn<materials::TfrmGoodsOutTW> },
    };
    return all;
}

// Fixed draws for a seed (mt19937's sequence is the same everywhere).
class Dice {
public:
    explicit Dice(unsigned seed) : m_gen(seed) {}
    int between(int lo, int hi) { return lo + int(m_gen() % unsigned(hi - lo + 1)); }
    bool chance(int percent) { return between(1, 100) <= percent; }

private:
    std::mt19937 m_gen;
};

QDate march(int day)
{
    return QDate(2024, 3, day);
}

// A line as a slip types it.
struct Typed {
    Figures figures;
    bool bySizes = false;   // carries sizes (an outside issue's: of M003 back)
    int names = 0;          // the receipt (1-based) whose batch it names
};

struct Slip {
    int window;
    QDate day;
    bool useSizes;
    QList<Typed> lines;
};

constexpr unsigned kSeeds = 40;

struct LedgerFlow : Returns {
    LedgerFlow()
    {
        testsupport::grantModuleRights(conn(), l.dm().CurrentUserId, materials::TfrmGoodsOutTW::ModuleNo, QStringLiteral("11111111111"));
        l.goods(3, QStringLiteral("M003"), QStringLiteral("成品鞋面"), 5.0);
        l.dm().sys.isCheckGStockQty = true;
    }

    void clearLedger()
    {
        for (const char* t : { "GoodsOut_Master", "GoodsOut_Item", "GoodsOut_Detail", "GoodsOutAll_Detail", "GoodsMove_Master",
                               "GoodsMove_Item", "GoodsOutTW_Master", "GoodsOutTW_Item", "GoodsIN_Item", "GoodsIN_Master" })
            conn().exec(QStringLiteral("DELETE FROM ") + QLatin1String(t));
    }

    Snapshot snapshot()
    {
        Snapshot s;
        QSqlQuery b = conn().query(QStringLiteral("SELECT i.ID, m.Create_Date, i.Qty, COALESCE(i.S38, 0), COALESCE(i.S39, 0)"
                                                  " FROM GoodsIN_Item i INNER JOIN GoodsIN_Master m ON m.ListNO = i.ListNO"
                                                  " WHERE m.DepotNO = 'A' AND i.GoodsNO = 1 ORDER BY i.ID"));
        while (b.next())
            s.batches << Batch { QStringLiteral("R%1").arg(s.batches.size() + 1),
                                 materials::batchId(materials::BatchSource::GoodsIn, b.value(0).toLongLong()), b.value(1).toDateTime().date(),
                                 figuresOf(b, 2) };
        QSet<QString> read;   // three windows share GoodsOut_Item
        for (const Window& w : windows()) {
            if (read.contains(w.lineTable))
                continue;
            read.insert(w.lineTable);
            QSqlQuery q = conn().query(QStringLiteral("SELECT i.ListNO, i.DetailNO2, m.Create_Date, i.Qty, COALESCE(i.S38, 0), COALESCE(i.S39, 0),"
                                                      " m.IsUseSize, COALESCE(i.GIN_ID, 0) FROM %1 i INNER JOIN %2 m ON m.ListNO = i.ListNO"
                                                      " WHERE m.%3 = 'A' AND i.GoodsNO = 1 ORDER BY i.ListNO, i.DetailNO2")
                                           .arg(w.lineTable, w.masterTable, w.depotField));
            while (q.next()) {
                StoredLine l { w.lineTable, q.value(0).toString(), q.value(1).toInt(), q.value(2).toDateTime().date(), figuresOf(q, 3) };
                const double sizeTotal = l.figures.sizes[0] + l.figures.sizes[1];
                l.sized = !w.outside && q.value(6).toInt() != 0 && sizeTotal != 0 && std::abs(sizeTotal - l.figures.qty) < 1e-6;
                l.gin = q.value(7).toLongLong();
                s.lines << l;
            }
        }
        QSqlQuery c = conn().query(QStringLiteral("SELECT ListNO, DetailNO2, GIN_ID, Qty, COALESCE(S38, 0), COALESCE(S39, 0)"
                                                  " FROM GoodsOutAll_Detail ORDER BY ListNO, DetailNO2, GIN_ID, Qty"));
        while (c.next())
            s.charges << Charge { c.value(0).toString(), c.value(1).toInt(), c.value(2).toLongLong(), figuresOf(c, 3) };
        return s;
    }

    // 物料库存查询 of depot A as of the end of day, unaudited bills too: M001.
    Figures shownOn(const QDate& day)
    {
        materials::TfrmGoodsStock w(l.dm());
        w.FormCreate();
        w.FormShow();
        framework::setFilterValue(w.filters, QStringLiteral("DepotNO"), QStringLiteral("A"));
        framework::setFilterValue(w.filters, QStringLiteral("StartDate"), day.toString(QStringLiteral("yyyy-MM-dd")));
        framework::setFilterValue(w.filters, QStringLiteral("RzCheckBox2"), QStringLiteral("1"));
        w.bbFindClick();
        Figures f;
        for (int r = 0; r < w.AdoItem.recordCount(); ++r) {
            if (w.AdoItem.valueAt(r, QStringLiteral("GoodsNO_BM")).toString() != QLatin1String("M001"))
                continue;
            f.qty += w.AdoItem.valueAt(r, QStringLiteral("StockQty")).toDouble();
            for (int s = 0; s < 2; ++s)
                f.sizes[s] += w.AdoItem.valueAt(r, kSizes[s]).toDouble();
        }
        return f;
    }

    // The stock of M001 in depot A up to the end of each of days, from the
    // movement view 物料库存查询 sums.
    QMap<QDate, Figures> movementsBy(const QList<QDate>& days)
    {
        QMap<QDate, Figures> out;
        QSqlQuery q = conn().query(QStringLiteral("SELECT Create_Date, Sign * Qty, Sign * COALESCE(S38, 0), Sign * COALESCE(S39, 0)"
                                                  " FROM V_GoodsStockMX WHERE DepotNO = 'A' AND GoodsNO = 1"));
        while (q.next()) {
            const Figures f = figuresOf(q, 1);
            for (const QDate& day : days)
                if (q.value(0).toDateTime().date() <= day)
                    out[day] += f;
        }
        return out;
    }

    // What the ledger must hold after every step; each fault found, in words.
    // withWindow: 物料库存查询 itself is read for every day (else the view it
    // sums).
    QStringList faults(const Snapshot& s, bool withWindow = false)
    {
        QStringList out;
        QHash<QString, QDate> billDay;
        QHash<QPair<QString, int>, const StoredLine*> lineOf;
        for (const StoredLine& l : s.lines) {
            billDay.insert(l.listNO, l.day);
            lineOf.insert({ l.listNO, l.detailNO2 }, &l);
        }
        QHash<qint64, const Batch*> batchOf;
        for (const Batch& b : s.batches)
            batchOf.insert(b.gin, &b);
        QHash<QPair<QString, int>, Figures> perLine;
        QHash<qint64, Figures> perBatch;
        QSet<QString> rows;
        for (const Charge& c : s.charges) {
            const QString where = QStringLiteral("%1 #%2 on %3").arg(c.listNO).arg(c.detailNO2).arg(c.gin);
            if (rows.contains(where))
                out << QStringLiteral("two rows of one line on one batch: ") + where;
            rows.insert(where);
            const StoredLine* l = lineOf.value({ c.listNO, c.detailNO2 });
            if (!l) {
                out << QStringLiteral("a charge whose line is gone: ") + where;
                continue;
            }
            const Batch* b = batchOf.value(c.gin);
            if (!b)
                out << QStringLiteral("a charge on no batch of the depot: ") + where;
            else if (b->day > l->day)
                out << QStringLiteral("a bill on a batch dated after it: ") + where;
            if (l->gin && c.gin != l->gin)
                out << QStringLiteral("a line naming %1 charged elsewhere: ").arg(l->gin) + where;
            perLine[{ c.listNO, c.detailNO2 }] += c.figures;
            perBatch[c.gin] += c.figures;
        }
        for (const StoredLine& l : s.lines) {
            Figures want = l.figures;
            if (!l.sized)
                want.sizes[0] = want.sizes[1] = 0;
            const Figures got = perLine.value({ l.listNO, l.detailNO2 });
            if (got != want)
                out << QStringLiteral("%1 #%2 (%3) charged %4").arg(l.listNO).arg(l.detailNO2).arg(l.text(), got.text());
        }
        for (const Batch& b : s.batches) {
            const Figures taken = perBatch.value(b.gin);
            if (taken.qty > b.held.qty + 1e-6 || taken.sizes[0] > b.held.sizes[0] + 1e-6 || taken.sizes[1] > b.held.sizes[1] + 1e-6)
                out << QStringLiteral("%1 (%2) charged %3").arg(b.name, b.held.text(), taken.text());
        }
        // 物料库存查询 as of each day: what the batches received by then had
        // left after the charges of the bills dated by then.
        QList<QDate> days { march(20) };
        for (const Batch& b : s.batches)
            days << b.day;
        for (const StoredLine& l : s.lines)
            days << l.day;
        std::sort(days.begin(), days.end());
        days.erase(std::unique(days.begin(), days.end()), days.end());
        const QMap<QDate, Figures> moved = movementsBy(days);
        for (const QDate& day : days) {
            Figures left;
            for (const Batch& b : s.batches)
                if (b.day <= day)
                    left += b.held;
            for (const Charge& c : s.charges) {
                const Batch* b = batchOf.value(c.gin);
                if (b && b->day <= day && billDay.value(c.listNO, day.addDays(1)) <= day) {
                    left.qty -= c.figures.qty;
                    left.sizes[0] -= c.figures.sizes[0];
                    left.sizes[1] -= c.figures.sizes[1];
                }
            }
            const Figures shown = withWindow ? shownOn(day) : moved.value(day);
            if (shown != left)
                out << QStringLiteral("物料库存查询 of %1 shows %2, the batches hold %3")
                           .arg(day.toString(QStringLiteral("MM-dd")), shown.text(), left.text());
        }
        return out;
    }

    // Types a line into the bill.
    static void type(materials::TfrmOutgoingBill& f, const Window& w, const Typed& t, qint64 gin)
    {
        db::Dataset& i = f.AdoItem;
        i.append();
        i.setValue(QStringLiteral("ListNO"), listNO(f));
        i.setValue(QStringLiteral("GoodsNO"), 1);
        if (w.outside)
            i.setValue(QStringLiteral("GoodsNO1"), t.bySizes ? 3 : 1);
        if (gin)
            i.setValue(QStringLiteral("GIN_ID"), gin);
        i.post();
        setFigures(f, w, t);
    }

    // The current line takes the figures typed.
    static void setFigures(materials::TfrmOutgoingBill& f, const Window& w, const Typed& t)
    {
        db::Dataset& i = f.AdoItem;
        i.edit();
        if (t.bySizes)
            for (int s = 0; s < 2; ++s)
                i.setValue(kSizes[s], t.figures.sizes[s]);
        i.setValue(QStringLiteral("Qty"), t.figures.qty);
        if (w.outside)
            i.setValue(QStringLiteral("Qty1"), t.bySizes ? t.figures.sizes[0] + t.figures.sizes[1] : t.figures.qty);
        i.post();
    }

    // A new bill of the window on day, its header typed (a transfer to B).
    std::unique_ptr<materials::TfrmOutgoingBill> newSlip(const Window& w, const QDate& day, bool useSizes)
    {
        auto f = w.open(l.dm());
        f->bbAddListClick();
        db::Dataset& m = f->AdoMaster;
        m.setValue(QStringLiteral("Create_Date"), at(day));
        m.setValue(QStringLiteral("IsUseSize"), useSizes ? 1 : 0);
        const bool sale = dynamic_cast<materials::TfrmGoodsSale*>(f.get()) != nullptr;
        const QList<QPair<QString, QString>> header {
            { w.depotField, QStringLiteral("A") },           { QStringLiteral("ToDepotNO"), QStringLiteral("B") },
            { QStringLiteral("DeptName"), QStringLiteral("裁断车间") }, { QStringLiteral("PayType"), QStringLiteral("现金") },
            { QStringLiteral("ProviderName"), sale ? QStringLiteral("客户乙") : QStringLiteral("供应商甲") },
        };
        for (const auto& [field, value] : header)
            if (m.hasField(field))
                m.setValue(field, value);
        return f;
    }

    // A slip of the seed: window, day, sizes ticked or not, one or two lines
    // (by sizes, by quantity, or one of each), now and then naming a batch.
    static Slip draw(Dice& dice, int receipts)
    {
        Slip s { dice.between(0, int(windows().size()) - 1), march(dice.between(1, 20)), false, {} };
        const int mode = dice.between(0, 2);   // by quantity, by sizes, mixed
        s.useSizes = mode != 0;
        const int lines = mode == 2 ? 2 : dice.between(1, 2);
        for (int n = 0; n < lines; ++n) {
            Typed t;
            t.figures.qty = dice.between(1, 9);
            t.bySizes = mode == 1 || (mode == 2 && n == 0);
            if (t.bySizes) {
                // Of an outside issue: M003 expected back, any figures.
                const int total = windows()[s.window].outside ? dice.between(1, 12) : int(t.figures.qty);
                t.figures.sizes[0] = dice.between(0, total);
                t.figures.sizes[1] = total - t.figures.sizes[0];
            }
            if (dice.chance(12))
                t.names = dice.between(1, receipts);
            s.lines << t;
        }
        return s;
    }

    // The bill of the window as a line table stores it, for the flow.
    static StoredLine stored(const Window& w, const QString& listNO, const QDate& day, bool useSizes, const Typed& t, qint64 gin)
    {
        StoredLine l { w.lineTable, listNO, 0, day, t.figures };
        l.sized = !w.outside && useSizes && t.bySizes;
        l.gin = gin;
        return l;
    }

    struct Tally {
        int saved = 0, refused = 0;
    };

    // One seed's ledger, step by step; the first thing wrong, in words with
    // the ledger (empty: none).
    QString runSeed(unsigned seed, Tally& tally)
    {
        clearLedger();
        Dice dice(seed);
        const int receiptCount = dice.between(3, 5);
        for (int r = 1; r <= receiptCount; ++r) {
            Sizes sizes;
            const int qty = dice.between(6, 20);
            if (dice.chance(70)) {
                const int s38 = dice.between(0, qty);
                sizes = { { QStringLiteral("S38"), s38 }, { QStringLiteral("S39"), qty - s38 } };
            }
            l.receipt(QStringLiteral("R%1").arg(r), 1, QStringLiteral("A"), march(dice.between(1, 14)), { { 1, double(qty), sizes, 2.0 } });
        }
        QList<Slip> slips;
        for (int n = dice.between(5, 9); n > 0; --n)
            slips << draw(dice, receiptCount);
        struct Bill {
            int window;
            QString listNO;
        };
        QList<Bill> bills;
        int next = 0, edits = dice.between(4, 8);
        for (int step = 1; next < slips.size() || (edits > 0 && !bills.isEmpty()); ++step) {
            const Snapshot before = snapshot();
            // What the windows say while the bill is typed (a courtesy the
            // save does not rely on).
            testsupport::RecordingPrompter typing;
            l.dm().prompter = &typing;
            std::unique_ptr<materials::TfrmOutgoingBill> f;
            QList<StoredLine> pending;   // the bill as the step would store it
            QString what, listNO;
            int window = 0;
            bool deleteBill = false;
            if (next < slips.size() && (bills.isEmpty() || edits == 0 || dice.chance(55))) {
                const Slip& s = slips[next++];
                window = s.window;
                const Window& w = windows()[window];
                f = newSlip(w, s.day, s.useSizes);
                listNO = Returns::listNO(*f);
                for (const Typed& t : s.lines) {
                    const qint64 gin = t.names ? before.batches[t.names - 1].gin : 0;
                    type(*f, w, t, gin);
                    pending << stored(w, listNO, s.day, s.useSizes, t, gin);
                }
                QStringList lines;
                for (const StoredLine& p : pending)
                    lines << p.text(before.names());
                what = QStringLiteral("new %1 %2 of %3%4: %5")
                           .arg(QString::fromUtf8(w.name), listNO, s.day.toString(QStringLiteral("MM-dd")),
                                s.useSizes ? QStringLiteral(" (尺码)") : QString(), lines.join(QStringLiteral("; ")));
            } else {
                --edits;
                const Bill& b = bills[dice.between(0, int(bills.size()) - 1)];
                window = b.window;
                listNO = b.listNO;
                const Window& w = windows()[window];
                for (const StoredLine& sl : before.lines)
                    if (sl.listNO == listNO)
                        pending << sl;
                f = w.open(l.dm());
                if (!f->AdoMaster.locate(QStringLiteral("ListNO"), listNO))
                    return QStringLiteral("seed %1 step %2: bill %3 not found").arg(seed).arg(step).arg(listNO);
                const int op = dice.between(1, 100);
                const int line = dice.between(0, int(pending.size()) - 1);
                if (op <= 20) {
                    deleteBill = true;
                    what = QStringLiteral("delete %1 %2").arg(QString::fromUtf8(w.name), listNO);
                    pending.clear();
                } else {
                    f->bbEditClick();
                    if (op <= 50) {
                        const QDate day = march(dice.between(1, 20));
                        f->AdoMaster.setValue(QStringLiteral("Create_Date"), at(day));
                        for (StoredLine& p : pending)
                            p.day = day;
                        what = QStringLiteral("re-date %1 %2 to %3").arg(QString::fromUtf8(w.name), listNO, day.toString(QStringLiteral("MM-dd")));
                    } else if (op <= 62 && pending.size() > 1) {
                        if (!f->AdoItem.locate(QStringLiteral("DetailNO2"), pending[line].detailNO2))
                            return QStringLiteral("seed %1 step %2: line #%3 not found").arg(seed).arg(step).arg(pending[line].detailNO2);
                        f->runTool(QStringLiteral("bbDel"));
                        what = QStringLiteral("delete line #%1 of %2 %3").arg(pending[line].detailNO2).arg(QString::fromUtf8(w.name), listNO);
                        pending.removeAt(line);
                    } else {
                        StoredLine& p = pending[line];
                        if (!f->AdoItem.locate(QStringLiteral("DetailNO2"), p.detailNO2))
                            return QStringLiteral("seed %1 step %2: line #%3 not found").arg(seed).arg(step).arg(p.detailNO2);
                        Typed t { p.figures, p.figures.hasSizes() };
                        t.figures.qty = dice.between(1, 9);
                        if (t.bySizes && !w.outside) {
                            t.figures.sizes[0] = dice.between(0, int(t.figures.qty));
                            t.figures.sizes[1] = t.figures.qty - t.figures.sizes[0];
                        }
                        setFigures(*f, w, t);
                        p.figures = t.figures;
                        what = QStringLiteral("%1 %2 line #%3 now %4").arg(QString::fromUtf8(w.name), listNO).arg(p.detailNO2).arg(t.figures.text());
                    }
                }
            }

            QList<StoredLine> ledger = pending;
            for (const StoredLine& sl : before.lines)
                if (sl.listNO != listNO)
                    ledger << sl;
            const bool expected = arrangementFits(before.batches, ledger);
            bool actual = false;
            QStringList said;
            {
                testsupport::ScriptedPrompter prompter;
                l.dm().prompter = &prompter;
                if (deleteBill) {
                    prompter.expectMessage(QStringLiteral("真的要删除"), core::Yes);
                    f->bbAlldelClick();
                    actual = count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ListNO = '%2'").arg(windows()[window].masterTable, listNO)) == 0;
                } else {
                    // In the words of what is short, or of a stored line
                    // its day's batches no longer hold.
                    if (!expected)
                        prompter.expectMessage(QStringLiteral("请核对"));
                    actual = saved(*f);
                    if (!actual)
                        f->bbCancelClick();
                }
                said = typing.texts + prompter.messageTexts();
                l.dm().prompter = &typing;
            }
            l.dm().prompter = &l.prompter;
            (actual ? tally.saved : tally.refused)++;
            const Snapshot after = snapshot();
            const QString head = QStringLiteral("seed %1 step %2: %3\n").arg(seed).arg(step).arg(what);
            const QString ledgerBefore = QStringLiteral("ledger before:\n") + before.text();
            if (actual != expected)
                return head
                       + QStringLiteral("verdict: %1, the flow says %2 [%3]\n")
                             .arg(actual ? QStringLiteral("saved") : QStringLiteral("refused"),
                                  expected ? QStringLiteral("an arrangement fits") : QStringLiteral("none fits"), said.join(QStringLiteral(" | ")))
                       + ledgerBefore + QStringLiteral("\nledger after:\n") + after.text();
            QStringList wrong = faults(after);
            if (!actual && after.stored() != before.stored())
                wrong.prepend(QStringLiteral("the refused step wrote"));
            if (actual) {
                // The bill as stored is the bill the flow weighed.
                QStringList want, got;
                for (const StoredLine& p : pending)
                    want << p.day.toString(Qt::ISODate) + p.text();
                for (const StoredLine& sl : after.lines)
                    if (sl.listNO == listNO)
                        got << sl.day.toString(Qt::ISODate) + sl.text();
                want.sort();
                got.sort();
                if (want != got)
                    wrong.prepend(QStringLiteral("stored %1, typed %2").arg(got.join(QStringLiteral("; ")), want.join(QStringLiteral("; "))));
                if (deleteBill)
                    bills.erase(std::remove_if(bills.begin(), bills.end(), [&](const Bill& b) { return b.listNO == listNO; }), bills.end());
                else if (std::none_of(bills.cbegin(), bills.cend(), [&](const Bill& b) { return b.listNO == listNO; }))
                    bills << Bill { window, listNO };
            }
            if (!wrong.isEmpty())
                return head + QStringLiteral("%1, [%2]\n").arg(actual ? QStringLiteral("saved") : QStringLiteral("refused"), said.join(QStringLiteral(" | ")))
                       + wrong.join(QLatin1Char('\n')) + QLatin1Char('\n') + ledgerBefore + QStringLiteral("\nledger after:\n") + after.text();
        }
        // 物料库存查询 itself, as of every day of the ledger.
        const Snapshot last = snapshot();
        const QStringList wrong = faults(last, true);
        if (!wrong.isEmpty())
            return QStringLiteral("seed %1 at the end:\n").arg(seed) + wrong.join(QLatin1Char('\n')) + QStringLiteral("\nledger:\n") + last.text();
        return {};
    }
};

} // namespace

// Every save of 40 small ledgers: refused exactly when the flow finds no
// arrangement; the ledger sound after every step. Each seed stops at its
// first fault, told with the step and the ledger before and after it.
TEST_F(LedgerFlow, ASaveIsRefusedExactlyWhenNoArrangementOfTheDepotsChargesFits)
{
    QStringList failed;
    Tally tally;
    for (unsigned seed = 1; seed <= kSeeds; ++seed) {
        const QString fault = runSeed(seed, tally);
        if (!fault.isEmpty()) {
            ADD_FAILURE() << fault.toStdString();
            failed << QString::number(seed);
        }
    }
    EXPECT_TRUE(failed.isEmpty()) << "seeds with a fault: " << failed.join(QStringLiteral(", ")).toStdString();
    // The draws reach both verdicts.
    EXPECT_GT(tally.saved, 0);
    EXPECT_GT(tally.refused, 0);
}

// The flow itself on shapes worked by hand (quantities; 38/39 sizes).
TEST(LedgerFlowOracle, TheFlowFitsExactlyTheArrangementsWorkedByHand)
{
    const auto batch = [](int n, int day, double qty, double s38 = 0, double s39 = 0) {
        return Batch { QStringLiteral("R%1").arg(n), 1000000 + n, march(day), Figures { qty, { s38, s39 } } };
    };
    const auto line = [](int day, double qty, double s38 = 0, double s39 = 0, qint64 gin = 0) {
        StoredLine l { QStringLiteral("GoodsOut_Item"), QStringLiteral("L"), 0, march(day), Figures { qty, { s38, s39 } } };
        l.sized = s38 + s39 != 0;
        l.gin = gin;
        return l;
    };
    const struct Case {
        const char* name;
        QList<Batch> batches;
        QList<StoredLine> lines;
        bool fits;
    } cases[] = {
        { "(a)", { batch(1, 1, 20, 10, 10), batch(2, 8, 10, 10) }, { line(8, 10, 0, 10), line(20, 10), line(5, 10) }, true },
        { "(a) 多1", { batch(1, 1, 20, 10, 10), batch(2, 8, 10, 10) }, { line(8, 10, 0, 10), line(20, 10), line(5, 11) }, false },
        { "(b)", { batch(1, 1, 10, 5, 5), batch(2, 2, 10, 10), batch(3, 15, 20, 10, 10) }, { line(20, 14), line(5, 6, 5, 1) }, true },
        { "(c)", { batch(1, 1, 10, 0, 10), batch(2, 2, 20, 19, 1) }, { line(3, 10), line(4, 5, 0, 5) }, true },
        { "(c) 39码超出", { batch(1, 1, 10, 0, 10), batch(2, 2, 20, 19, 1) }, { line(3, 10), line(4, 12, 0, 12) }, false },
        { "数量挡住尺码", { batch(1, 1, 10, 10, 0), batch(2, 2, 10) }, { line(1, 5), line(2, 8, 8) }, false },
        { "以后的批次", { batch(1, 1, 10), batch(2, 9, 10) }, { line(5, 10), line(8, 1) }, false },
        { "选取以后的批次", { batch(1, 1, 10), batch(2, 9, 10) }, { line(5, 1, 0, 0, 1000002) }, false },
        { "选取的批次留给它", { batch(1, 1, 10), batch(2, 2, 10) }, { line(3, 10), line(3, 10, 0, 0, 1000001) }, true },
        { "选取的批次超出", { batch(1, 1, 10), batch(2, 2, 10) }, { line(3, 11, 0, 0, 1000001) }, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(arrangementFits(c.batches, c.lines), c.fits) << c.name;
}
