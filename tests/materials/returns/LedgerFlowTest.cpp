// Small random ledgers of depot A and material M001, entered through the
// five outgoing windows with the stock test on: receipts at moving prices,
// then slips of every window (by sizes, by quantity, or both) in random
// order, with deletes, re-dates and new quantities, and among them
// stock-takings (物料盘点管理, by quantity or by sizes, short, over or a size
// each way) audited, un-audited and audited again, and 数据结转. A save is
// refused exactly when no arrangement of the depot's charges of the material
// puts every line (each size of a line by sizes) on batches of its own day
// or before, no batch beyond its quantity or a size, a line naming its
// batch kept on it, an audited bill dated before the step's day kept as it
// lies, an audited count's loss kept where it was placed (a
// count's audit places its loss as a line of its day by that same test).
// That is a maximum flow, worked out here from the stored receipts and lines:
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
// what the batches had left that day. Each count's loss is charged in full
// and never moves after its audit, its gain is a batch of its day, and its
// 盈亏金额 is what the loss took at the batches' prices and what the gain
// added at the book price; its window shows 库存金额 + 盈亏金额 = 实盘金额 on
// its line as the figures read, and at its audit that is what the batches
// of its day hold at their prices; 物料库存查询 is worth what the batches
// hold at their prices (never below 0 while it holds any, 0 when none).

#include "OutgoingWindows.h"
#include "ReturnsFixture.h"

#include "fixtures/Workstations.h"
#include "materials/GoodsCheck.h"
#include "materials/GoodsOutTW.h"
#include "materials/GoodsStock.h"
#include "materials/Settle.h"
#include "materials/StockModel.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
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
    QString name;   // R1, R2, ... in the order received; a count's gain: its sheet
    qint64 gin;
    QDate day;
    Figures held;
    double price = 0;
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

// A stock-taking's line as stored: the sheet's day, what it books, and its
// money (PLAmount; empty: none).
struct StoredCount {
    QString listNO;
    qint64 line = 0;
    QDate day;
    int state = 0;
    double plQty = 0;
    QVariant amount;
};

struct Snapshot {
    QList<Batch> batches;
    QList<StoredLine> lines;
    QList<Charge> charges;   // of the bills and of the counts' losses
    QList<StoredCount> counts;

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
        for (const StoredCount& k : counts) {
            QStringList on;
            for (const Charge& c : charges)
                if (c.listNO == k.listNO && c.detailNO2 == k.line)
                    on << names.value(c.gin, QString::number(c.gin)) + QLatin1Char(' ') + c.figures.text();
            out << QStringLiteral("  盘点 %1 %2%3 盈亏 %4 金额 %5 -> %6")
                       .arg(k.listNO, k.day.toString(QStringLiteral("MM-dd")), k.state == 1 ? QStringLiteral(" 已审核") : QString())
                       .arg(k.plQty)
                       .arg(k.amount.isNull() ? QStringLiteral("(none)") : QString::number(k.amount.toDouble(), 'f', 4),
                            on.isEmpty() ? QStringLiteral("(none)") : on.join(QStringLiteral(", ")));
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
        for (const StoredCount& k : counts)
            out << QStringLiteral("%1 %2 %3 %4 %5").arg(k.listNO).arg(k.line).arg(k.state).arg(k.plQty).arg(k.amount.toDouble());
        return out.join(QLatin1Char('\n'));
    }
};

// Whether some arrangement fits: the lines naming a batch on it (dated on or
// before them), the charges of the counts' losses where they were placed
// (fixed: nothing moves them), every other line, each size of a line by
// sizes, on batches of its day or before, no batch beyond its quantity or
// any size. The maximum flow of the net above carries every line's quantity
// exactly then.
bool arrangementFits(const QList<Batch>& batches, const QList<StoredLine>& lines, const QList<Charge>& fixed = {})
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
    for (const Charge& c : fixed) {
        const int b = index.value(c.gin, -1);
        if (b < 0)
            return false;
        room[b].qty -= whole(c.figures.qty);
        for (int s = 0; s < 2; ++s)
            room[b].sizes[s] -= whole(c.figures.sizes[s]);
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

// What receipts are bought at.
const double kPrices[] = { 2.00, 2.50, 0.35, 1.80, 3.20 };

// A stock-taking as the test keeps it: what was counted, and from its audit
// what it found short and over (worked out from the book the batches held
// on its day), the book price the gain is valued at and the charges the
// loss was placed on (fixed from then on).
struct Sheet {
    QString listNO;
    qint64 line = 0;   // its one line's ID
    QDate day;
    bool bySizes = false;
    Figures counted;
    bool audited = false;
    Figures loss, gain;
    double gainPrice = 0;
    QList<Charge> placed;
    QString text() const
    {
        return QStringLiteral("%1 %2 实盘 %3%4").arg(listNO, day.toString(QStringLiteral("MM-dd")), counted.text(),
                                                 bySizes ? QStringLiteral(" 按尺码") : QString());
    }
};

// The charges of one document and line, in a stable order, as text.
QString chargesText(const QList<Charge>& charges, const QString& listNO, qint64 line)
{
    QStringList out;
    for (const Charge& c : charges)
        if (c.listNO == listNO && c.detailNO2 == line)
            out << QStringLiteral("%1 %2").arg(c.gin).arg(c.figures.text());
    out.sort();
    return out.join(QStringLiteral(", "));
}

// What the batches dated by day held at its end, in all and by size, and
// at their prices: each batch less the charges of the documents (bills and
// counts, day: ListNO -> day) dated by then.
struct Book {
    Figures qty;
    double money = 0;
};
Book bookOn(const QDate& day, const QList<Batch>& batches, const QList<Charge>& charges, const QHash<QString, QDate>& dayOf,
            qint64 leaveOut = 0)
{
    Book book;
    QHash<qint64, const Batch*> batchOf;
    for (const Batch& b : batches)
        if (b.day <= day && b.gin != leaveOut) {
            batchOf.insert(b.gin, &b);
            book.qty += b.held;
            book.money += b.held.qty * b.price;
        }
    for (const Charge& c : charges) {
        const Batch* b = batchOf.value(c.gin);
        if (!b || dayOf.value(c.listNO, day.addDays(1)) > day)
            continue;
        book.qty.qty -= c.figures.qty;
        book.qty.sizes[0] -= c.figures.sizes[0];
        book.qty.sizes[1] -= c.figures.sizes[1];
        book.money -= c.figures.qty * b->price;
    }
    return book;
}

struct LedgerFlow : Returns {
    LedgerFlow()
    {
        for (const int module : { materials::TfrmGoodsOutTW::ModuleNo, materials::TfrmGoodsCheck::ModuleNo })
            testsupport::grantModuleRights(conn(), l.dm().CurrentUserId, module, QStringLiteral("11111111111"));
        l.goods(3, QStringLiteral("M003"), QStringLiteral("成品鞋面"), 5.0);
        l.dm().sys.isCheckGStockQty = true;
        l.dm().sys.BillDays = 60;   // every sheet of the month in the window's list
        l.dm().sys.MoneyPoint = 2;
    }

    // The audited count as its window shows it: its line's 库存金额 and
    // 盈亏金额 make its 实盘金额 as the three read, and, given the book of its
    // day after its audit, they are what the batches hold then.
    static QStringList sheetFaults(materials::TfrmGoodsCheck& f, const Sheet& k, const Book* day = nullptr)
    {
        QStringList out;
        if (!f.AdoMaster.locate(QStringLiteral("ListNO"), k.listNO))
            return { QStringLiteral("盘点 %1 is not in its window").arg(k.text()) };
        db::Dataset& i = f.AdoItem;
        const auto shown = [&](int r, const char* field) { return i.displayText(r, i.fieldIndex(QLatin1String(field))); };
        for (int r = 0; r < i.recordCount(); ++r) {
            const QString book = shown(r, "OriginalMoney"), difference = shown(r, "PLMoney"), counted = shown(r, "Money");
            if (std::abs(book.toDouble() + difference.toDouble() - counted.toDouble()) > 1e-9)
                out << QStringLiteral("盘点 %1 shows 库存金额 %2, 盈亏金额 %3, 实盘金额 %4").arg(k.text(), book, difference, counted);
            // 库存金额 is kept to four places, as money is.
            const double worth = i.valueAt(r, QStringLiteral("OriginalMoney")).toDouble() + i.valueAt(r, QStringLiteral("PLMoney")).toDouble();
            if (day && std::abs(worth - day->money) > 1e-4)
                out << QStringLiteral("盘点 %1: 库存金额 and 盈亏金额 make %2, the batches of its day hold %3 worth %4")
                           .arg(k.text())
                           .arg(worth, 0, 'f', 4)
                           .arg(day->qty.text())
                           .arg(day->money, 0, 'f', 4);
        }
        return out;
    }

    void clearLedger()
    {
        for (const char* t : { "GoodsOut_Master", "GoodsOut_Item", "GoodsOut_Detail", "GoodsOutAll_Detail", "GoodsMove_Master",
                               "GoodsMove_Item", "GoodsOutTW_Master", "GoodsOutTW_Item", "GoodsIN_Item", "GoodsIN_Master",
                               "GoodsCheck_Master", "GoodsCheck_Item", "GoodsCheck_Detail", "GoodsCheck_Book" })
            conn().exec(QStringLiteral("DELETE FROM ") + QLatin1String(t));
    }

    // The ledger as stored; the gains' prices are the book prices the test
    // worked out at their audits.
    Snapshot snapshot(const QList<Sheet>& sheets = {})
    {
        Snapshot s;
        QSqlQuery b = conn().query(QStringLiteral("SELECT i.ID, m.Create_Date, i.Qty, COALESCE(i.S38, 0), COALESCE(i.S39, 0), i.Price"
                                                  " FROM GoodsIN_Item i INNER JOIN GoodsIN_Master m ON m.ListNO = i.ListNO"
                                                  " WHERE m.DepotNO = 'A' AND i.GoodsNO = 1 ORDER BY i.ID"));
        while (b.next())
            s.batches << Batch { QStringLiteral("R%1").arg(s.batches.size() + 1),
                                 materials::batchId(materials::BatchSource::GoodsIn, b.value(0).toLongLong()), b.value(1).toDateTime().date(),
                                 figuresOf(b, 2), b.value(5).toDouble() };
        // The counts' lines, and the batches of their gains.
        QSqlQuery k = conn().query(QStringLiteral("SELECT m.ListNO, i.ID, m.Create_Date, m.State, COALESCE(i.PLQty, 0), i.PLAmount"
                                                  " FROM GoodsCheck_Item i INNER JOIN GoodsCheck_Master m ON m.ListNO = i.ListNO"
                                                  " WHERE m.DepotNO = 'A' AND i.GoodsNO = 1 ORDER BY m.ListNO, i.ID"));
        while (k.next())
            s.counts << StoredCount { k.value(0).toString(), k.value(1).toLongLong(), k.value(2).toDateTime().date(), k.value(3).toInt(),
                                      k.value(4).toDouble(), k.value(5) };
        for (const StoredCount& c : std::as_const(s.counts)) {
            const qint64 gin = materials::batchId(materials::BatchSource::GoodsCheck, c.line);
            QSqlQuery g = conn().query(QStringLiteral("SELECT Create_Date, Qty, COALESCE(S38, 0), COALESCE(S39, 0) FROM V_GoodsInAll WHERE GIN_ID = :g"),
                                       { { QStringLiteral("g"), gin } });
            if (!g.next())
                continue;
            double price = 0;
            for (const Sheet& sheet : sheets)
                if (sheet.line == c.line)
                    price = sheet.gainPrice;
            s.batches << Batch { QStringLiteral("盘盈") + c.listNO, gin, g.value(0).toDateTime().date(), figuresOf(g, 1), price };
        }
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

    // 物料库存查询 of depot A as of the end of day, unaudited bills too: M001,
    // and what it is worth.
    Figures shownOn(const QDate& day, double* worth = nullptr)
    {
        materials::TfrmGoodsStock w(l.dm());
        w.FormCreate();
        w.FormShow();
        framework::setFilterValue(w.filters, QStringLiteral("DepotNO"), QStringLiteral("A"));
        framework::setFilterValue(w.filters, QStringLiteral("StartDate"), day.toString(QStringLiteral("yyyy-MM-dd")));
        framework::setFilterValue(w.filters, QStringLiteral("RzCheckBox2"), QStringLiteral("1"));
        w.bbFindClick();
        Figures f;
        double money = 0;
        for (int r = 0; r < w.AdoItem.recordCount(); ++r) {
            if (w.AdoItem.valueAt(r, QStringLiteral("GoodsNO_BM")).toString() != QLatin1String("M001"))
                continue;
            f.qty += w.AdoItem.valueAt(r, QStringLiteral("StockQty")).toDouble();
            money += w.AdoItem.valueAt(r, QStringLiteral("StockMoney")).toDouble();
            for (int s = 0; s < 2; ++s)
                f.sizes[s] += w.AdoItem.valueAt(r, kSizes[s]).toDouble();
        }
        if (worth)
            *worth = money;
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

    // The days of documents: each bill's and each audited count's.
    static QHash<QString, QDate> daysOf(const Snapshot& s, const QList<Sheet>& sheets)
    {
        QHash<QString, QDate> out;
        for (const StoredLine& l : s.lines)
            out.insert(l.listNO, l.day);
        for (const Sheet& k : sheets)
            if (k.audited)
                out.insert(k.listNO, k.day);
        return out;
    }
    // The charges of the audited counts' losses: fixed where they lie.
    static QList<Charge> lossCharges(const Snapshot& s, const QList<Sheet>& sheets, const QString& but = {})
    {
        QSet<QString> counts;
        for (const Sheet& k : sheets)
            if (k.audited && k.listNO != but)
                counts.insert(k.listNO);
        QList<Charge> out;
        for (const Charge& c : s.charges)
            if (counts.contains(c.listNO))
                out << c;
        return out;
    }

    // What the ledger must hold after every step; each fault found, in words.
    // withWindow: 物料库存查询 itself is read for every day (else the view it
    // sums, and the window for the last day's value).
    QStringList faults(const Snapshot& s, const QList<Sheet>& sheets, bool withWindow = false)
    {
        QStringList out;
        const QHash<QString, QDate> billDay = daysOf(s, sheets);
        QHash<QPair<QString, int>, const StoredLine*> lineOf;
        for (const StoredLine& l : s.lines)
            lineOf.insert({ l.listNO, l.detailNO2 }, &l);
        QHash<QPair<QString, int>, const Sheet*> lossOf;
        for (const Sheet& k : sheets)
            if (k.audited)
                lossOf.insert({ k.listNO, int(k.line) }, &k);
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
            const Sheet* k = l ? nullptr : lossOf.value({ c.listNO, c.detailNO2 });
            if (!l && !k) {
                out << QStringLiteral("a charge whose line is gone: ") + where;
                continue;
            }
            const Batch* b = batchOf.value(c.gin);
            if (!b)
                out << QStringLiteral("a charge on no batch of the depot: ") + where;
            else if (b->day > (l ? l->day : k->day))
                out << QStringLiteral("a %1 on a batch dated after it: ").arg(l ? QStringLiteral("bill") : QStringLiteral("count's loss")) + where;
            if (l && l->gin && c.gin != l->gin)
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
        // Each count: its loss charged in full and never moved since, its
        // gain a batch of its day, its money what the loss took at the
        // batches' prices and what the gain added at the book price; an
        // unaudited count books nothing.
        QHash<QString, const StoredCount*> storedOf;
        for (const StoredCount& c : s.counts)
            storedOf.insert(c.listNO, &c);
        for (const Sheet& k : sheets) {
            const StoredCount* stored = storedOf.value(k.listNO);
            const qint64 gainGin = materials::batchId(materials::BatchSource::GoodsCheck, k.line);
            if (!stored) {
                out << QStringLiteral("盘点 %1 is gone").arg(k.text());
                continue;
            }
            if (stored->state != (k.audited ? 1 : 0))
                out << QStringLiteral("盘点 %1 stored in state %2").arg(k.text()).arg(stored->state);
            if (!k.audited) {
                if (batchOf.contains(gainGin))
                    out << QStringLiteral("盘点 %1, not audited, shows its gain").arg(k.text());
                continue;
            }
            Figures want = k.loss;
            if (!k.bySizes)
                want.sizes[0] = want.sizes[1] = 0;
            const Figures got = perLine.value({ k.listNO, int(k.line) });
            if (got != want)
                out << QStringLiteral("盘点 %1: the loss %2 charged %3").arg(k.text(), want.text(), got.text());
            const QString now = chargesText(s.charges, k.listNO, k.line), then = chargesText(k.placed, k.listNO, k.line);
            if (now != then)
                out << QStringLiteral("盘点 %1: the loss placed on %2 now lies on %3").arg(k.text(), then, now);
            Figures gained = k.gain;
            if (!k.bySizes)
                gained.sizes[0] = gained.sizes[1] = 0;
            const Batch* g = batchOf.value(gainGin);
            if (k.gain.qty > 0 && (!g || g->held != gained || g->day != k.day))
                out << QStringLiteral("盘点 %1: the gain %2 shows as %3").arg(k.text(), gained.text(), g ? g->held.text() : QStringLiteral("(none)"));
            else if (k.gain.qty == 0 && g && g->held != Figures {})
                out << QStringLiteral("盘点 %1: a gain batch %2 of nothing gained").arg(k.text(), g->held.text());
            double took = 0;
            for (const Charge& c : k.placed)
                if (const Batch* b = batchOf.value(c.gin))
                    took += c.figures.qty * b->price;
            const double worth = k.gain.qty * k.gainPrice - took;
            if (std::abs(stored->plQty - (k.gain.qty - k.loss.qty)) > 1e-6 || stored->amount.isNull()
                || std::abs(stored->amount.toDouble() - worth) > 1e-4)
                out << QStringLiteral("盘点 %1: 盈亏 %2 worth %3, what it took and added: %4 worth %5")
                           .arg(k.text())
                           .arg(stored->plQty)
                           .arg(stored->amount.isNull() ? QStringLiteral("(none)") : QString::number(stored->amount.toDouble(), 'f', 4))
                           .arg(k.gain.qty - k.loss.qty)
                           .arg(worth, 0, 'f', 4);
        }
        for (const Batch& b : s.batches) {
            const Figures taken = perBatch.value(b.gin);
            if (taken.qty > b.held.qty + 1e-6 || taken.sizes[0] > b.held.sizes[0] + 1e-6 || taken.sizes[1] > b.held.sizes[1] + 1e-6)
                out << QStringLiteral("%1 (%2) charged %3").arg(b.name, b.held.text(), taken.text());
        }
        // 物料库存查询 as of each day: what the batches received by then had
        // left after the charges of the bills and counts dated by then, and
        // worth what each of them has left at its price.
        QList<QDate> days { march(20) };
        for (const Batch& b : s.batches)
            days << b.day;
        for (const StoredLine& l : s.lines)
            days << l.day;
        for (const Sheet& k : sheets)
            days << k.day;
        std::sort(days.begin(), days.end());
        days.erase(std::unique(days.begin(), days.end()), days.end());
        const QMap<QDate, Figures> moved = movementsBy(days);
        for (const QDate& day : days) {
            const Book left = bookOn(day, s.batches, s.charges, billDay);
            double worth = 0;
            const bool window = withWindow || day == days.back();
            const Figures shown = withWindow ? shownOn(day, &worth) : moved.value(day);
            if (window && !withWindow)
                shownOn(day, &worth);
            if (shown != left.qty)
                out << QStringLiteral("物料库存查询 of %1 shows %2, the batches hold %3")
                           .arg(day.toString(QStringLiteral("MM-dd")), shown.text(), left.qty.text());
            if (window && std::abs(worth - left.money) > 0.005)
                out << QStringLiteral("物料库存查询 of %1 shows %2 worth %3, the batches hold %4 worth %5")
                           .arg(day.toString(QStringLiteral("MM-dd")), shown.text())
                           .arg(worth, 0, 'f', 2)
                           .arg(left.qty.text())
                           .arg(left.money, 0, 'f', 2);
            if (window && ((left.qty.qty > 1e-6 && worth < -0.005) || (std::abs(left.qty.qty) < 1e-6 && std::abs(worth) > 0.005)))
                out << QStringLiteral("物料库存查询 of %1: %2 worth %3").arg(day.toString(QStringLiteral("MM-dd")), shown.text()).arg(worth, 0, 'f', 2);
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
        auto f = newBillOf(w, l.dm(), at(day));
        f->AdoMaster.setValue(QStringLiteral("IsUseSize"), useSizes ? 1 : 0);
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
        int counted = 0, countRefused = 0, lossesPlaced = 0, lossesBySizes = 0, gains = 0, unaudited = 0, settled = 0;
        int moved = 0;     // saves that moved another bill's charges
        int skipped = 0;   // the stock test off: steps no arrangement fits, not taken
    };

    struct Bill {
        int window;
        QString listNO;
        bool audited = false;
    };

    // The lines of the audited bills dated before day as they lie: a save or
    // a count of that day never changes what such a bill was charged. They
    // leave lines and their charges join fixed.
    static void keepAuditedBefore(const QDate& day, const QList<Bill>& bills, const Snapshot& s, QList<StoredLine>& lines,
                                  QList<Charge>& fixed)
    {
        QSet<QString> audited;
        for (const Bill& b : bills)
            if (b.audited)
                audited.insert(b.listNO);
        QList<StoredLine> moving;
        for (const StoredLine& l : lines) {
            if (l.gin || l.day >= day || !audited.contains(l.listNO)) {
                moving << l;
                continue;
            }
            for (const Charge& c : s.charges)
                if (c.listNO == l.listNO && c.detailNO2 == l.detailNO2)
                    fixed << c;
        }
        lines = moving;
    }

    // A step's fault in words: what it did, what was said, the ledger before
    // and after.
    static QString told(unsigned seed, int step, const QString& what, const QStringList& wrong, const QStringList& said,
                        const Snapshot& before, const Snapshot& after)
    {
        return QStringLiteral("seed %1 step %2: %3\n[%4]\n").arg(seed).arg(step).arg(what, said.join(QStringLiteral(" | ")))
               + wrong.join(QLatin1Char('\n')) + QStringLiteral("\nledger before:\n") + before.text() + QStringLiteral("\nledger after:\n")
               + after.text();
    }

    // The stock-taking's own steps, through its window (and the outgoing
    // windows' 审核 of the bills it needs audited): a new count of a random
    // day by quantity or by sizes, counted off the book by a few (short,
    // over, or a size short and another over); or the count un-audited
    // last, audited again; or an audited count un-audited. A count is
    // audited exactly when every bill up to its day is audited, no count of
    // its day or later is, and an arrangement of the depot's charges takes
    // its loss off the batches of its day with every other loss where it
    // lies; refused, it is deleted. Un-audit is refused exactly when a
    // count of its day or later is audited or its gain is charged.
    QString countStep(unsigned seed, int step, Dice& dice, QList<Sheet>& sheets, QList<Bill>& bills, bool unaudit, Tally& tally)
    {
        testsupport::RecordingPrompter said;
        said.answerYes = true;
        l.dm().prompter = &said;
        struct Back {
            Ledger& l;
            ~Back() { l.dm().prompter = &l.prompter; }
        } back { l };
        const auto auditedFrom = [&](const QDate& day, const QString& but) {
            return std::any_of(sheets.cbegin(), sheets.cend(), [&](const Sheet& k) { return k.audited && k.listNO != but && k.day >= day; });
        };
        const auto stateOf = [&](const QString& table, const QString& listNO) {
            return conn().scalar(QStringLiteral("SELECT State FROM %1 WHERE ListNO = :l").arg(table), { { QStringLiteral("l"), listNO } });
        };
        if (unaudit) {
            QList<int> audited;
            for (int i = 0; i < sheets.size(); ++i)
                if (sheets[i].audited)
                    audited << i;
            Sheet& k = sheets[audited[dice.between(0, int(audited.size()) - 1)]];
            const Snapshot before = snapshot(sheets);
            const qint64 gain = materials::batchId(materials::BatchSource::GoodsCheck, k.line);
            const bool charged = std::any_of(before.charges.cbegin(), before.charges.cend(), [&](const Charge& c) { return c.gin == gain; });
            const bool expected = !auditedFrom(k.day, k.listNO) && !charged;
            materials::TfrmGoodsCheck f(l.dm());
            f.open();
            if (!f.AdoMaster.locate(QStringLiteral("ListNO"), k.listNO))
                return QStringLiteral("seed %1 step %2: 盘点 %3 not found").arg(seed).arg(step).arg(k.listNO);
            f.bbReCheckupClick();
            const bool actual = stateOf(QStringLiteral("GoodsCheck_Master"), k.listNO).toInt() == 0;
            const QString what = QStringLiteral("反审 盘点 %1").arg(k.text());
            if (actual) {
                k.audited = false;
                k.placed.clear();
                ++tally.unaudited;
            }
            const Snapshot after = snapshot(sheets);
            QStringList wrong = faults(after, sheets);
            if (actual != expected)
                wrong.prepend(QStringLiteral("verdict: %1, expected %2").arg(actual ? QStringLiteral("un-audited") : QStringLiteral("refused"),
                                                                           expected ? QStringLiteral("un-audited") : QStringLiteral("refused")));
            if (!actual && after.stored() != before.stored())
                wrong.prepend(QStringLiteral("the refused un-audit wrote"));
            return wrong.isEmpty() ? QString() : told(seed, step, what, wrong, said.texts, before, after);
        }

        // The count: the one un-audited last, else a new one.
        Sheet* k = nullptr;
        for (Sheet& sheet : sheets)
            if (!sheet.audited)
                k = &sheet;
        const QDate day = k ? k->day : march(dice.between(1, 20));
        const Snapshot first = snapshot(sheets);
        QString what = k ? QStringLiteral("审核 盘点 %1 again").arg(k->text()) : QStringLiteral("new 盘点 of %1").arg(day.toString(QStringLiteral("MM-dd")));
        // Every bill up to its day audited, where no audited count holds it.
        for (Bill& b : bills) {
            const QDate billDay = [&] {
                for (const StoredLine& sl : first.lines)
                    if (sl.listNO == b.listNO)
                        return sl.day;
                return QDate();
            }();
            if (b.audited || !billDay.isValid() || billDay > day)
                continue;
            const Window& w = windows()[b.window];
            auto f = w.open(l.dm());
            if (!f->AdoMaster.locate(QStringLiteral("ListNO"), b.listNO))
                return QStringLiteral("seed %1 step %2: bill %3 not found").arg(seed).arg(step).arg(b.listNO);
            f->bbCheckupClick();
            b.audited = stateOf(w.masterTable, b.listNO).toInt() == 1;
            if (b.audited == auditedFrom(billDay, {}))
                return told(seed, step, what,
                            { QStringLiteral("审核 %1 %2 of %3: %4").arg(QString::fromUtf8(w.name), b.listNO, billDay.toString(QStringLiteral("MM-dd")),
                                                                       b.audited ? QStringLiteral("audited past an audited count") : QStringLiteral("refused")) },
                            said.texts, first, snapshot(sheets));
        }
        const Snapshot before = snapshot(sheets);
        const QHash<QString, QDate> dayOf = daysOf(before, sheets);
        const Book book = bookOn(day, before.batches, lossCharges(before, sheets) + [&] {
            QList<Charge> bills;
            for (const Charge& c : before.charges)
                if (!std::any_of(sheets.cbegin(), sheets.cend(), [&](const Sheet& s) { return s.listNO == c.listNO; }))
                    bills << c;
            return bills;
        }(), dayOf, k ? materials::batchId(materials::BatchSource::GoodsCheck, k->line) : 0);
        std::unique_ptr<materials::TfrmGoodsCheck> f = std::make_unique<materials::TfrmGoodsCheck>(l.dm());
        f->open();
        if (!k) {
            Sheet sheet;
            sheet.day = day;
            // By sizes where the book's sizes make its quantity.
            const bool sizesHold = book.qty.qty > 0 && std::abs(book.qty.sizes[0] + book.qty.sizes[1] - book.qty.qty) < 1e-6;
            sheet.bySizes = sizesHold && dice.chance(50);
            if (sheet.bySizes) {
                for (int z = 0; z < 2; ++z)
                    sheet.counted.sizes[z] = std::max(0.0, book.qty.sizes[z] + dice.between(-3, 2));
                sheet.counted.qty = sheet.counted.sizes[0] + sheet.counted.sizes[1];
            } else {
                // Counted 0, a line books its sizes (counted 0 of each): a
                // count by quantity finds at least 1.
                sheet.counted.qty = std::max(1.0, book.qty.qty + dice.between(-4, 3));
            }
            f->bbAddListClick();
            db::Dataset& m = f->AdoMaster;
            m.setValue(QStringLiteral("Create_Date"), at(day));
            m.setValue(QStringLiteral("DepotNO"), QStringLiteral("A"));
            m.setValue(QStringLiteral("IsUseSize"), sheet.bySizes ? 1 : 0);
            sheet.listNO = m.asString(QStringLiteral("ListNO"));
            db::Dataset& i = f->AdoItem;
            i.append();
            i.setValue(QStringLiteral("GoodsNO"), 1);
            if (sheet.bySizes)
                for (int z = 0; z < 2; ++z)
                    i.setValue(kSizes[z], sheet.counted.sizes[z]);
            i.setValue(QStringLiteral("FactQty"), sheet.counted.qty);
            i.post();
            if (!saved(*f))
                return told(seed, step, what + QStringLiteral(": not saved"), {}, said.texts, before, snapshot(sheets));
            sheet.line = conn().scalar(QStringLiteral("SELECT ID FROM GoodsCheck_Item WHERE ListNO = :l"), { { QStringLiteral("l"), sheet.listNO } }).toLongLong();
            sheets << sheet;
            k = &sheets.last();
            what += QStringLiteral(" %1: 实盘 %2%3 of %4").arg(k->listNO, k->counted.text(), k->bySizes ? QStringLiteral(" 按尺码") : QString(), book.qty.text());
        } else if (!f->AdoMaster.locate(QStringLiteral("ListNO"), k->listNO)) {
            return QStringLiteral("seed %1 step %2: 盘点 %3 not found").arg(seed).arg(step).arg(k->listNO);
        }
        // What it finds short and over, against the book of its day now.
        Figures loss, gain;
        if (k->bySizes) {
            for (int z = 0; z < 2; ++z) {
                const double d = k->counted.sizes[z] - book.qty.sizes[z];
                (d < 0 ? loss : gain).sizes[z] = std::abs(d);
            }
            loss.qty = loss.sizes[0] + loss.sizes[1];
            gain.qty = gain.sizes[0] + gain.sizes[1];
        } else {
            const double d = k->counted.qty - book.qty.qty;
            (d < 0 ? loss : gain).qty = std::abs(d);
        }
        const double bookPrice = book.qty.qty > 1e-6 && book.money >= 0 ? book.money / book.qty.qty : -1;
        bool expected = !auditedFrom(day, k->listNO);
        for (const Bill& b : bills)
            for (const StoredLine& sl : before.lines)
                if (sl.listNO == b.listNO && !b.audited && sl.day <= day)
                    expected = false;
        if (expected) {
            QList<Batch> batches = before.batches;
            if (gain.qty > 0)
                batches << Batch { QStringLiteral("盘盈"), materials::batchId(materials::BatchSource::GoodsCheck, k->line), day, gain };
            QList<StoredLine> lines = before.lines;
            QList<Charge> fixed = lossCharges(before, sheets);
            keepAuditedBefore(day, bills, before, lines, fixed);
            StoredLine taken { QStringLiteral("GoodsCheck_Item"), k->listNO, int(k->line), day, loss };
            taken.sized = k->bySizes;
            lines << taken;
            expected = arrangementFits(batches, lines, fixed);
        }
        const Snapshot typed = snapshot(sheets);
        f->bbCheckupClick();
        const bool actual = stateOf(QStringLiteral("GoodsCheck_Master"), k->listNO).toInt() == 1;
        what += QStringLiteral(" (short %1, over %2)").arg(loss.text(), gain.text());
        QStringList wrong;
        if (actual != expected)
            wrong << QStringLiteral("verdict: %1, expected %2").arg(actual ? QStringLiteral("audited") : QStringLiteral("refused"),
                                                                   expected ? QStringLiteral("audited") : QStringLiteral("refused"));
        Snapshot after = snapshot(sheets);
        if (actual) {
            ++tally.counted;
            tally.lossesPlaced += loss.qty > 0 ? 1 : 0;
            tally.lossesBySizes += loss.qty > 0 && k->bySizes ? 1 : 0;
            tally.gains += gain.qty > 0 ? 1 : 0;
            k->audited = true;
            k->loss = loss;
            k->gain = gain;
            k->gainPrice = bookPrice >= 0 ? bookPrice
                                          : conn().scalar(QStringLiteral("SELECT PLPrice FROM GoodsCheck_Item WHERE ID = :i"), { { QStringLiteral("i"), k->line } })
                                                .toDouble();
            for (const Charge& c : after.charges)
                if (c.listNO == k->listNO)
                    k->placed << c;
            after = snapshot(sheets);
            const Book counted = bookOn(day, after.batches, after.charges, daysOf(after, sheets));
            wrong += sheetFaults(*f, *k, &counted);
        } else {
            ++tally.countRefused;
            if (after.stored() != typed.stored() || std::any_of(after.charges.cbegin(), after.charges.cend(), [&](const Charge& c) { return c.listNO == k->listNO; }))
                wrong << QStringLiteral("the refused audit wrote");
        }
        wrong += faults(after, sheets);
        if (!wrong.isEmpty())
            return told(seed, step, what, wrong, said.texts, before, after);
        if (!actual) {
            // Refused: the sheet goes.
            f->bbAlldelClick();
            if (conn().scalar(QStringLiteral("SELECT COUNT(*) FROM GoodsCheck_Master WHERE ListNO = :l"), { { QStringLiteral("l"), k->listNO } }).toInt() != 0)
                return told(seed, step, what + QStringLiteral(", then deleted"), { QStringLiteral("the sheet stays") }, said.texts, before, snapshot(sheets));
            const QString gone = k->listNO;
            sheets.erase(std::remove_if(sheets.begin(), sheets.end(), [&](const Sheet& s) { return s.listNO == gone; }), sheets.end());
        }
        return {};
    }

    // 数据结转 after a bill lost its charges as a line saved without any
    // does (an unaudited bill none of whose lines names a batch): the run
    // charges it again, every count's loss where it lies.
    QString settleStep(unsigned seed, int step, Dice& dice, const QList<Sheet>& sheets, const QList<Bill>& bills, Tally& tally)
    {
        const Snapshot before = snapshot(sheets);
        QList<const Bill*> open;
        for (const Bill& b : bills)
            if (!b.audited && std::none_of(before.lines.cbegin(), before.lines.cend(), [&](const StoredLine& sl) { return sl.listNO == b.listNO && sl.gin; }))
                open << &b;
        if (open.isEmpty())
            return {};
        const Bill& b = *open[dice.between(0, int(open.size()) - 1)];
        const Window& w = windows()[b.window];
        conn().exec(QStringLiteral("DELETE FROM GoodsOutAll_Detail WHERE ListNO = :l"), { { QStringLiteral("l"), b.listNO } });
        conn().exec(QStringLiteral("UPDATE %1 SET WhereSQL = '' WHERE ListNO = :l AND UPPER(WhereSQL) = 'SETTLE'").arg(w.lineTable),
                    { { QStringLiteral("l"), b.listNO } });
        testsupport::RecordingPrompter said;
        l.dm().prompter = &said;
        materials::TfrmSettle settle(l.dm());
        settle.FormShow();
        settle.fromDate = march(1);
        settle.toDate = march(31);
        settle.bbRunClick();
        l.dm().prompter = &l.prompter;
        ++tally.settled;
        const Snapshot after = snapshot(sheets);
        QStringList wrong = faults(after, sheets);
        if (!said.texts.contains(QStringLiteral("数据结转完毕！")))
            wrong.prepend(QStringLiteral("数据结转 did not finish"));
        return wrong.isEmpty() ? QString()
                               : told(seed, step, QStringLiteral("数据结转 with %1 %2 uncharged").arg(QString::fromUtf8(w.name), b.listNO), wrong,
                                      said.texts, before, after);
    }

    // One seed's ledger, step by step; the first thing wrong, in words with
    // the ledger (empty: none). With the stock test off (stockTest false)
    // the bills alone: a step no arrangement fits would be saved beyond what
    // the batches hold, as the setting allows, and is not taken; every
    // other one must be saved, the ledger sound after it.
    QString runSeed(unsigned seed, Tally& tally, bool stockTest = true)
    {
        clearLedger();
        l.dm().sys.isCheckGStockQty = stockTest;
        Dice dice(seed);
        const int receiptCount = dice.between(3, 5);
        for (int r = 1; r <= receiptCount; ++r) {
            Sizes sizes;
            const int qty = dice.between(6, 20);
            if (dice.chance(70)) {
                const int s38 = dice.between(0, qty);
                sizes = { { QStringLiteral("S38"), s38 }, { QStringLiteral("S39"), qty - s38 } };
            }
            const double price = kPrices[dice.between(0, int(std::size(kPrices)) - 1)];
            l.receipt(QStringLiteral("R%1").arg(r), 1, QStringLiteral("A"), march(dice.between(1, 14)), { { 1, double(qty), sizes, price } });
        }
        QList<Slip> slips;
        for (int n = dice.between(5, 9); n > 0; --n)
            slips << draw(dice, receiptCount);
        QList<Bill> bills;
        QList<Sheet> sheets;
        int next = 0, edits = dice.between(4, 8), counts = dice.between(3, 5), unaudits = dice.between(1, 2), settles = 1;
        if (!stockTest)
            counts = settles = 0;
        const auto openBills = [&] {
            QList<int> out;
            for (int i = 0; i < bills.size(); ++i)
                if (!bills[i].audited)
                    out << i;
            return out;
        };
        for (int step = 1; next < slips.size() || (edits > 0 && !openBills().isEmpty()) || counts > 0; ++step) {
            // The stock-taking's steps and 数据结转, among the bills.
            const bool billsLeft = next < slips.size() || (edits > 0 && !openBills().isEmpty());
            if (counts > 0 && (!billsLeft || dice.chance(25))) {
                const bool anyAudited = std::any_of(sheets.cbegin(), sheets.cend(), [](const Sheet& k) { return k.audited; });
                const bool anyOpen = std::any_of(sheets.cbegin(), sheets.cend(), [](const Sheet& k) { return !k.audited; });
                QString fault;
                if (settles > 0 && !anyOpen && dice.chance(25)) {
                    --settles;
                    fault = settleStep(seed, step, dice, sheets, bills, tally);
                } else {
                    const bool unaudit = !anyOpen && anyAudited && unaudits > 0 && dice.chance(40);
                    unaudits -= unaudit ? 1 : 0;
                    counts -= unaudit ? 0 : 1;
                    fault = countStep(seed, step, dice, sheets, bills, unaudit, tally);
                }
                if (!fault.isEmpty())
                    return fault;
                continue;
            }
            const Snapshot before = snapshot(sheets);
            // What the windows say while the bill is typed (a courtesy the
            // save does not rely on).
            testsupport::RecordingPrompter typing;
            l.dm().prompter = &typing;
            std::unique_ptr<materials::TfrmOutgoingBill> f;
            QList<StoredLine> pending;   // the bill as the step would store it
            QString what, listNO;
            int window = 0;
            bool deleteBill = false;
            if (next < slips.size() && (openBills().isEmpty() || edits == 0 || dice.chance(55))) {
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
                const QList<int> open = openBills();
                const Bill& b = bills[open[dice.between(0, int(open.size()) - 1)]];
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

            QList<StoredLine> others;
            for (const StoredLine& sl : before.lines)
                if (sl.listNO != listNO)
                    others << sl;
            QList<Charge> fixed = lossCharges(before, sheets);
            if (!pending.isEmpty())
                keepAuditedBefore(pending.first().day, bills, before, others, fixed);
            const QList<StoredLine> ledger = pending + others;
            const bool expected = arrangementFits(before.batches, ledger, fixed);
            if (!stockTest && !expected) {
                f->bbCancelClick();
                l.dm().prompter = &l.prompter;
                ++tally.skipped;
                continue;
            }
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
            const Snapshot after = snapshot(sheets);
            // Whether the save moved another bill's charges.
            const auto othersOf = [&](const Snapshot& ledger) {
                QStringList out;
                for (const Charge& c : ledger.charges)
                    if (c.listNO != listNO)
                        out << QStringLiteral("%1 #%2 %3 %4").arg(c.listNO).arg(c.detailNO2).arg(c.gin).arg(c.figures.text());
                out.sort();
                return out;
            };
            if (actual && !deleteBill && othersOf(before) != othersOf(after))
                ++tally.moved;
            const QString head = QStringLiteral("seed %1 step %2: %3\n").arg(seed).arg(step).arg(what);
            const QString ledgerBefore = QStringLiteral("ledger before:\n") + before.text();
            if (actual != expected)
                return head
                       + QStringLiteral("verdict: %1, the flow says %2 [%3]\n")
                             .arg(actual ? QStringLiteral("saved") : QStringLiteral("refused"),
                                  expected ? QStringLiteral("an arrangement fits") : QStringLiteral("none fits"), said.join(QStringLiteral(" | ")))
                       + ledgerBefore + QStringLiteral("\nledger after:\n") + after.text();
            QStringList wrong = faults(after, sheets);
            if (!actual && after.stored() != before.stored())
                wrong.prepend(QStringLiteral("the refused step wrote"));
            // What an audited bill dated before the step's day was charged stands.
            for (const Charge& c : fixed) {
                const bool kept = std::any_of(after.charges.cbegin(), after.charges.cend(), [&](const Charge& a) {
                    return a.listNO == c.listNO && a.detailNO2 == c.detailNO2 && a.gin == c.gin && a.figures == c.figures;
                });
                if (!kept)
                    wrong.prepend(QStringLiteral("%1 #%2 no longer charged %3 to %4").arg(c.listNO).arg(c.detailNO2).arg(c.figures.text()).arg(c.gin));
            }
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
        // 物料库存查询 itself, as of every day of the ledger, and every
        // audited count as its window shows it.
        const Snapshot last = snapshot(sheets);
        QStringList wrong = faults(last, sheets, true);
        materials::TfrmGoodsCheck window(l.dm());
        window.open();
        for (const Sheet& k : sheets)
            if (k.audited)
                wrong += sheetFaults(window, k);
        if (!wrong.isEmpty())
            return QStringLiteral("seed %1 at the end:\n").arg(seed) + wrong.join(QLatin1Char('\n')) + QStringLiteral("\nledger:\n") + last.text();
        return {};
    }
};

} // namespace

// Every save and count of 40 small ledgers: refused exactly when the flow
// finds no arrangement; the ledger sound and valued right after every step. Each seed stops at its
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
    // And every kind of count: losses by quantity and by sizes placed, gains,
    // counts refused, un-audited and audited again, and 数据结转 among them.
    EXPECT_GT(tally.lossesPlaced, tally.lossesBySizes);
    EXPECT_GT(tally.lossesBySizes, 0);
    EXPECT_GT(tally.gains, 0);
    EXPECT_GT(tally.countRefused, 0);
    EXPECT_GT(tally.unaudited, 0);
    EXPECT_GT(tally.settled, 0);
}

// The same draws with the stock test off, the bills alone (a new site's
// setting; the counts and 数据结转 keep their own tests): every save an
// arrangement fits is saved as with the test on, later bills' charges
// moving where they must, and the ledger is sound and valued right after
// it: no batch beyond what it holds, 物料库存查询 worth what the batches
// hold, 0 when none is left.
TEST_F(LedgerFlow, WithTheStockTestOffASaveAnArrangementFitsIsArrangedAsWithItOn)
{
    QStringList failed;
    Tally tally;
    for (unsigned seed = 1; seed <= kSeeds; ++seed) {
        const QString fault = runSeed(seed, tally, false);
        if (!fault.isEmpty()) {
            ADD_FAILURE() << fault.toStdString();
            failed << QString::number(seed);
        }
    }
    EXPECT_TRUE(failed.isEmpty()) << "seeds with a fault: " << failed.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(tally.refused, 0);
    EXPECT_GT(tally.saved, 0);
    // The draws reach bills dated back that move later charges, and steps
    // no arrangement fits (left out).
    EXPECT_GT(tally.moved, 0);
    EXPECT_GT(tally.skipped, 0);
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
