#include "materials/CountLoss.h"

#include "core/Sizes.h"
#include "db/Connection.h"
#include "db/Dataset.h"
#include "db/NumberList.h"
#include "db/Statement.h"
#include "materials/BatchAllocation.h"
#include "materials/MaterialBill.h"
#include "materials/StockModel.h"

#include <QHash>
#include <QMap>

#include <cmath>
#include <map>
#include <vector>

namespace materials {

namespace {

constexpr double kEps = 1e-9;

// One line of the sheet as the audit booked it, and what its count found
// short: in all (lost) and of each size (lostSizes, in the size list's
// order), as the stock views split the line's difference (StockViews.cpp).
struct CountLine {
    qint64 id = 0;
    int goodsNO = 0;
    QString code, name;
    double plQty = 0;
    double gainPrice = 0;
    double before = 0;
    double countedBefore = 0;   // 实盘金额 as the sheet showed it before its loss was placed
    double bookMoney = 0;
    double lost = 0;
    std::vector<double> lostSizes;
    double lostBySizes = 0;   // the lost sizes in the quantity (a foot half a pair)
    double bookQty = 0, bookBySizes = 0;
    // The sizes it found short come to more than the quantity it lost: a
    // book whose sizes hold more than its quantity (a sized material sent
    // out, or counted before, by quantity alone). No charge takes the loss
    // and those sizes at once.
    bool sizesBeyondLoss() const { return lost > kEps && lostBySizes > lost + kEps * std::max(1.0, lost); }
};

QString figure(double v)
{
    return QString::number(v, 'g', 12);
}

// The audit's refusal of a line whose short sizes the loss cannot carry.
QString sizesBeyondLossRefusal(const CountLine& l)
{
    return QStringLiteral("物料“%1(%2)”按尺码盘点短少 %3，多于盘亏数量 %4：账面各尺码数量之和 %5 多于账面数量 %6"
                          "（按数量发出或按数量盘点过的物料，尺码仍留在账上），盘亏无法按尺码从当日批次扣减，不能审核此盘点单！\n"
                          "请按数量盘点该物料（清空各尺码，只填实盘数量）后再审核。")
        .arg(l.name, l.code, figure(l.lostBySizes), figure(l.lost), figure(l.bookBySizes), figure(l.bookQty));
}

// Both: upgrade places the lines of the sheet whose PLAmount is empty,
// leaving those that find no room as they were; else every line, refused
// in words when a loss finds no room with byDay.
QString placeLosses(core::TDM& dm, const QString& listNO, const QDate& day, const QString& depotNO, bool byDay, bool upgrade,
                    QList<PlacedLoss>* placed)
{
    const bool onlyUnplaced = upgrade;
    db::Connection& c = dm.conn();
    const auto& sizes = core::SizeList(dm);
    QString sizeCols;
    for (const auto& z : sizes)
        sizeCols += QStringLiteral(", a.%1, d.%1 AS Book_%1").arg(z.first);
    const auto rows = c.rows(QStringLiteral("SELECT a.ID, a.GoodsNO, g.GoodsNO_BM, g.GoodsName, a.PLQty, a.FactQty, a.Price, a.PLPrice, a.PLAmount,"
                                            " a.OriginalQty, a.OriginalMoney%1 FROM GoodsCheck_Item a"
                                            " LEFT OUTER JOIN GoodsCheck_Detail d ON d.ListNO = a.ListNO AND d.DetailNO = a.DetailNO"
                                            " LEFT OUTER JOIN Goods g ON g.GoodsNO = a.GoodsNO"
                                            " WHERE a.ListNO = :l%2 ORDER BY a.ID")
                                 .arg(sizeCols, onlyUnplaced ? QStringLiteral(" AND a.PLAmount IS NULL") : QString()),
                             { { QStringLiteral("l"), listNO } });
    std::vector<double> weights;
    for (const auto& z : sizes)
        weights.push_back(core::SizePairWeight(dm, z.second));
    std::vector<CountLine> lines;
    for (const QVariantMap& r : rows) {
        CountLine l;
        l.id = ColumnValue(r, QStringLiteral("ID")).toLongLong();
        l.goodsNO = ColumnValue(r, QStringLiteral("GoodsNO")).toInt();
        l.code = ColumnValue(r, QStringLiteral("GoodsNO_BM")).toString();
        l.name = ColumnValue(r, QStringLiteral("GoodsName")).toString();
        l.plQty = ColumnValue(r, QStringLiteral("PLQty")).toDouble();
        const QVariant plPrice = ColumnValue(r, QStringLiteral("PLPrice"));
        l.gainPrice = plPrice.isNull() ? ColumnValue(r, QStringLiteral("Price")).toDouble() : plPrice.toDouble();
        const QVariant amount = ColumnValue(r, QStringLiteral("PLAmount"));
        const double factQty = ColumnValue(r, QStringLiteral("FactQty")).toDouble();
        l.bookMoney = ColumnValue(r, QStringLiteral("OriginalMoney")).toDouble();
        l.bookQty = ColumnValue(r, QStringLiteral("OriginalQty")).toDouble();
        l.countedBefore = factQty * ColumnValue(r, QStringLiteral("Price")).toDouble();
        l.before = !amount.isNull() ? amount.toDouble()
                   : plPrice.isNull() ? l.countedBefore - l.bookMoney
                                      : l.plQty * l.gainPrice;
        // The sizes move where the line books them (counted by size, or
        // counted 0): counted minus the book; a line counted in total only
        // says nothing of them.
        bool booksSizes = factQty == 0;
        for (const auto& z : sizes)
            booksSizes = booksSizes || ColumnValue(r, z.first).toDouble() != 0;
        std::vector<double> moved(sizes.size(), 0);
        double gain = 0;
        for (int k = 0; booksSizes && k < sizes.size(); ++k) {
            const double book = ColumnValue(r, QStringLiteral("Book_") + sizes[k].first).toDouble();
            moved[k] = ColumnValue(r, sizes[k].first).toDouble() - book;
            gain += std::max(0.0, moved[k]);
            l.bookBySizes += book * weights[k];
        }
        const bool split = gain > kEps && gain > l.plQty + kEps;
        l.lostSizes.assign(sizes.size(), 0);
        if (split || l.plQty < -kEps) {
            l.lost = split ? gain - l.plQty : -l.plQty;
            for (int k = 0; k < sizes.size(); ++k)
                if (moved[k] < 0) {
                    l.lostSizes[k] = -moved[k];
                    l.lostBySizes += -moved[k] * weights[k];
                }
        }
        lines.push_back(std::move(l));
    }
    // A new audit books no loss as a row of its own: a line whose short
    // sizes its loss cannot carry is refused before anything is placed.
    if (!upgrade)
        for (const CountLine& l : lines)
            if (l.sizesBeyondLoss())
                return sizesBeyondLossRefusal(l);
    if (upgrade && !lines.empty()) {
        // While they are placed, the lines' older loss batches (below 0,
        // carrying nothing) are no batch the spread may find.
        QList<qint64> ids;
        for (const CountLine& l : lines)
            ids << l.id;
        c.exec(QStringLiteral("UPDATE GoodsCheck_Item SET PLAmount = 0 WHERE ID IN (%1)").arg(db::NumberList(ids)));
    }

    // The losses as lines of an issue of the day: a part by sizes (the sizes
    // found short) and a part by quantity alone (what the quantity lost
    // beyond them), each numbered. A line whose short sizes come to more
    // than its loss is placed by neither (the upgrade leaves it as stored).
    db::Dataset spread(&c);
    spread.setSql(QStringLiteral("SELECT * FROM GoodsOut_Item WHERE 1 = 0"));
    spread.open();
    QHash<int, size_t> lineOfPart;
    QHash<size_t, int> parts;
    std::vector<bool> placeable(lines.size(), false);
    int number = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const CountLine& l = lines[i];
        if (l.lost <= kEps || l.sizesBeyondLoss())
            continue;
        placeable[i] = true;
        const auto part = [&](double qty, bool bySizes) {
            spread.append();
            spread.setValue(QStringLiteral("ListNO"), listNO);
            spread.setValue(QStringLiteral("DetailNO2"), ++number);
            spread.setValue(QStringLiteral("GoodsNO"), l.goodsNO);
            spread.setValue(QStringLiteral("GoodsNO_BM"), l.code);
            spread.setValue(QStringLiteral("GoodsName"), l.name);
            spread.setValue(QStringLiteral("Qty"), qty);
            if (bySizes)
                for (int k = 0; k < sizes.size(); ++k)
                    if (l.lostSizes[k] > 0)
                        spread.setValue(sizes[k].first, l.lostSizes[k]);
            spread.post();
            lineOfPart.insert(number, i);
            ++parts[i];
        };
        if (l.lostBySizes > kEps)
            part(l.lostBySizes, true);
        if (l.lost - l.lostBySizes > kEps * std::max(1.0, l.lost))
            part(l.lost - l.lostBySizes, false);
    }
    std::map<std::pair<qint64, qint64>, std::vector<double>> charges;   // (line, batch) -> Qty, sizes
    if (spread.recordCount() > 0) {
        db::Dataset taken;
        NewChargeDataset(dm, taken);
        QList<LineShortfall> shortfalls;
        // The ledger is read by day whatever the stock test: later bills'
        // spread charges move off the batches of the count's day where the
        // stock from that day on holds the loss; the test only decides
        // whether a loss no arrangement carries is refused.
        const DayReading reading = byDay ? DayReading::ByDay : DayReading::ByDayWhereStockHolds;
        const QList<LineWithoutBatch> without = AllocateStockBatches(dm, outgoingMember(OutgoingKind::Issue), spread, taken, listNO, depotNO, day,
                                                                     true, reading, &shortfalls, nullptr);
        if (upgrade)
            for (const LineShortfall& s : shortfalls)
                placeable[lineOfPart.value(spread.valueAt(s.row - 1, QStringLiteral("DetailNO2")).toInt())] = false;
        else if (byDay && !shortfalls.isEmpty()) {
            const LineShortfall& s = shortfalls.front();
            const CountLine& l = lines[lineOfPart.value(spread.valueAt(s.row - 1, QStringLiteral("DetailNO2")).toInt())];
            QString what = QStringLiteral("物料“%1(%2)”").arg(l.name, l.code);
            double need = l.lost;
            for (int k = 0; k < sizes.size(); ++k)
                if (sizes[k].first == s.field) {
                    what += QStringLiteral("的尺码[%1]").arg(sizes[k].second);
                    need = l.lostSizes[k];
                }
            return what + QStringLiteral("盘亏 %1，本仓库%2及以前入库的批次只剩余 %3 可以扣减（其余已被以后日期的单据出库），不能审核此盘点单！")
                              .arg(figure(need), day.toString(QStringLiteral("yyyy-M-d")), figure(std::max(0.0, s.left)));
        }
        for (const LineWithoutBatch& w : without)
            placeable[lineOfPart.value(spread.valueAt(w.row - 1, QStringLiteral("DetailNO2")).toInt())] = false;
        for (int r = 0; r < taken.recordCount(); ++r) {
            const size_t i = lineOfPart.value(taken.valueAt(r, QStringLiteral("DetailNO2")).toInt());
            if (!placeable[i])
                continue;
            std::vector<double>& f = charges[{ lines[i].id, taken.valueAt(r, QStringLiteral("GIN_ID")).toLongLong() }];
            f.resize(sizes.size() + 1, 0);
            f[0] += taken.valueAt(r, QStringLiteral("Qty")).toDouble();
            for (int k = 0; k < sizes.size(); ++k)
                f[k + 1] += taken.valueAt(r, sizes[k].first).toDouble();
        }
    }

    QHash<qint64, double> took;
    if (!charges.empty()) {
        QString columns, marks;
        for (const auto& z : sizes) {
            columns += QStringLiteral(", ") + z.first;
            marks += QStringLiteral(", ?");
        }
        db::Statement add(c, QStringLiteral("INSERT INTO GoodsOutAll_Detail (ListNO, DetailNO2, GIN_ID, Qty%1) VALUES (?, ?, ?, ?%2)").arg(columns, marks));
        for (const auto& [key, f] : charges) {
            db::PositionalParams values { listNO, key.first, key.second, f[0] };
            for (int k = 0; k < sizes.size(); ++k)
                values << (std::abs(f[k + 1]) > kEps ? QVariant(f[k + 1]) : QVariant());
            add.exec(values);
        }
        // What each line took, valued as the sheet and the reports value it.
        QSqlQuery q = c.query(QStringLiteral("SELECT lt.DetailNO2, lt.Money FROM %1 lt")
                                  .arg(CountLossTakenTable(QStringLiteral("c.ListNO = ") + db::quoted(listNO))));
        while (q.next())
            took.insert(q.value(0).toLongLong(), q.value(1).toDouble());
    }
    db::Statement value(c, QStringLiteral("UPDATE GoodsCheck_Item SET PLAmount = ? WHERE ID = ?"));
    for (size_t i = 0; i < lines.size(); ++i) {
        const CountLine& l = lines[i];
        const bool lost = l.lost > kEps;
        // A loss no batch took keeps the older form; the upgrade changes
        // the lines with a loss only.
        if ((lost && !placeable[i]) || (upgrade && !lost)) {
            if (upgrade)
                value.exec({ QVariant(), l.id });
            if (placed && lost) {
                PlacedLoss kept { l.id, l.goodsNO, l.code, l.name, l.lost, l.before, l.before };
                kept.placed = false;
                kept.kept = l.sizesBeyondLoss()
                                ? QStringLiteral("按尺码短少%1，多于盘亏数量，账面各尺码数量之和%2多于账面数量%3")
                                      .arg(figure(l.lostBySizes), figure(l.bookBySizes), figure(l.bookQty))
                                : QStringLiteral("当日及以前的批次已不够扣减");
                placed->append(kept);
            }
            continue;
        }
        const double now = (l.plQty + l.lost) * l.gainPrice - took.value(l.id);
        value.exec({ now, l.id });
        if (placed && lost) {
            PlacedLoss p { l.id, l.goodsNO, l.code, l.name, l.lost, l.before, now };
            p.countedBefore = l.countedBefore;
            p.bookMoney = l.bookMoney;
            placed->append(p);
        }
    }
    return {};
}

} // namespace

QString CountDifferenceMoneySql()
{
    return QStringLiteral("(CASE WHEN a.PLAmount IS NOT NULL"
                          " THEN (COALESCE(a.PLQty, 0) + COALESCE(lt.Qty, 0)) * COALESCE(a.PLPrice, a.Price, 0) - COALESCE(lt.Money, 0)"
                          " WHEN a.PLPrice IS NULL THEN COALESCE(a.FactQty, 0) * COALESCE(a.Price, 0) - COALESCE(a.OriginalMoney, 0)"
                          " ELSE COALESCE(a.PLQty, 0) * a.PLPrice END)");
}

QString CountedPriceSql()
{
    return QStringLiteral("(CASE WHEN COALESCE(a.FactQty, 0) <> 0 THEN (COALESCE(a.OriginalMoney, 0) + %1) / a.FactQty ELSE a.Price END)")
        .arg(CountDifferenceMoneySql());
}

QString CountLossTakenTable(const QString& listCondition)
{
    // Each charge's batch price as V_GoodsStockMX_Slave gives it, read from
    // its incoming table by key: the union view would be read whole for it.
    const QString price = QStringLiteral(
        "CASE WHEN c.GIN_ID >= %3 THEN (SELECT COALESCE(k.PLPrice, k.Price) FROM GoodsCheck_Item k WHERE k.ID = c.GIN_ID - %3)"
        " WHEN c.GIN_ID >= %2 THEN (SELECT m.Price FROM GoodsMove_Item m WHERE m.ID = c.GIN_ID - %2)"
        " WHEN c.GIN_ID >= %1 THEN (SELECT CASE WHEN COALESCE(i.FactPrice, 0) <> 0 THEN i.FactPrice ELSE i.Price END"
        " FROM GoodsIN_Item i WHERE i.ID = c.GIN_ID - %1)"
        " ELSE (SELECT g.CostPrice FROM Goods g WHERE g.GoodsNO = -c.GIN_ID) END")
                              .arg(kGoodsInBatchOffset)
                              .arg(kGoodsMoveBatchOffset)
                              .arg(kGoodsCheckBatchOffset);
    return QStringLiteral("(SELECT p.ListNO, p.DetailNO2, SUM(p.Qty) AS Qty, SUM(p.Qty * COALESCE(p.Price, 0)) AS Money FROM"
                          " (SELECT c.ListNO, c.DetailNO2, c.Qty, %1 AS Price FROM GoodsOutAll_Detail c"
                          " WHERE EXISTS (SELECT 1 FROM GoodsCheck_Master b WHERE b.ListNO = c.ListNO) AND %2) p"
                          " GROUP BY p.ListNO, p.DetailNO2)")
        .arg(price, listCondition);
}

QString PlaceCountLosses(core::TDM& dm, const QString& listNO, const QDate& day, const QString& depotNO, bool byDay)
{
    return placeLosses(dm, listNO, day, depotNO, byDay, false, nullptr);
}

QList<PlacedLoss> PlaceStoredCountLoss(core::TDM& dm, const QString& listNO, const QDate& day, const QString& depotNO)
{
    QList<PlacedLoss> placed;
    placeLosses(dm, listNO, day, depotNO, true, true, &placed);
    return placed;
}

} // namespace materials
