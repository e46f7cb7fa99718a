#include "materials/Settle.h"

#include "core/Login.h"
#include "core/ServiceUtil.h"
#include "core/Sizes.h"
#include "db/Dataset.h"
#include "db/Dialect.h"
#include "db/NumberList.h"
#include "framework/ToolForm.h"
#include "materials/BatchAllocation.h"
#include "materials/MaterialBill.h"
#include "materials/OutgoingBill.h"
#include "materials/StockProcedures.h"

#include <QMap>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace materials {

namespace {
bool isOutgoingLineTable(const QString& t)
{
    return t == QLatin1String("GoodsOut_Item") || t == QLatin1String("GoodsMove_Item") || t == QLatin1String("GoodsOutTW_Item");
}

// A spread line that waits for its batches with the stock test off (alias
// a): no batch named, no charge row, and no picking condition but the mark
// of a spread (an issue spreads its quota picks too).
QString waitingLine(const QString& table)
{
    // Written as IS NULL tests, which a planner weighs by the column's
    // statistics, rather than through COALESCE, which it guesses rare (and
    // then walks the charges once per line).
    return QStringLiteral("(a.GIN_ID IS NULL OR a.GIN_ID = 0) AND (a.WhereSQL IS NULL OR a.WhereSQL = '' OR UPPER(a.WhereSQL) = 'SETTLE'%1)"
                          " AND NOT EXISTS (SELECT 1 FROM GoodsOutAll_Detail c WHERE c.ListNO = a.ListNO AND c.DetailNO2 = a.DetailNO2)")
        .arg(table == QLatin1String("GoodsOut_Item")
                 ? QStringLiteral(" OR EXISTS (SELECT 1 FROM GoodsOut_Master q WHERE q.ListNO = a.ListNO AND q.BillType = 4)")
                 : QString());
}

QString masterOf(const QString& table)
{
    return table.left(table.size() - 5) + QStringLiteral("_Master");
}

QString issuingDepotOf(const QString& table)
{
    return table == QLatin1String("GoodsMove_Item") ? QStringLiteral("FromDepotNO") : QStringLiteral("DepotNO");
}

const char* const kOutgoingLineTables[] = { "GoodsOut_Item", "GoodsMove_Item", "GoodsOutTW_Item" };

// A charge row the run spread: the line's number, the batch and what it
// took of the quantity and of each size.
struct SpreadCharge {
    int detailNO2 = 0;
    qint64 gin = 0;
    QHash<QString, double> took;
};

QStringList chargeFields(core::TDM& dm)
{
    QStringList fields { QStringLiteral("Qty") };
    for (const auto& s : core::SizeList(dm))
        fields << s.first;
    return fields;
}

// The charge rows of the lines the run spread (numbers in spreadLines).
QList<SpreadCharge> spreadCharges(core::TDM& dm, db::Dataset& charges, const QSet<int>& spreadLines)
{
    const QStringList fields = chargeFields(dm);
    QList<SpreadCharge> out;
    for (int row = 0; row < charges.recordCount(); ++row) {
        if (!spreadLines.contains(charges.valueAt(row, QStringLiteral("DetailNO2")).toInt()))
            continue;
        SpreadCharge c { charges.valueAt(row, QStringLiteral("DetailNO2")).toInt(), charges.valueAt(row, QStringLiteral("GIN_ID")).toLongLong(),
                         {} };
        for (const QString& f : fields)
            c.took.insert(f, charges.valueAt(row, f).toDouble());
        out << c;
    }
    return out;
}

// The stored charges of the bill's lines spread before (charged, naming no
// batch), as the run's charges to start from: at its save they are part of
// the arrangement of its depot as they lie, and may give way to a waiting
// line where they can lie on other batches of the bill's day. What moves of
// them is written with the run's charges (one row per line and batch, held
// to what was read).
void readOwnSpreadCharges(core::TDM& dm, db::Dataset& charges, const QString& table, const QString& listNO)
{
    charges.close();
    charges.setConnection(&dm.conn());
    charges.setSql(QStringLiteral("SELECT c.* FROM GoodsOutAll_Detail c WHERE c.ListNO = :l AND EXISTS (SELECT 1 FROM %1 a"
                                  " WHERE a.ListNO = c.ListNO AND a.DetailNO2 = c.DetailNO2 AND COALESCE(a.GIN_ID, 0) = 0)")
                       .arg(table));
    charges.setParam(QStringLiteral("l"), listNO);
    charges.open();
}

// The words that stop the run at a bill the batches of its day cannot
// cover: the bill, the line's material (and size), what the batches had
// left for it and what it needed.
QString shortBillWords(const db::Dataset& line, const QString& billNO, const QString& size, double left, double need)
{
    const QString unit = line.asString(QStringLiteral("Unit"));
    return QStringLiteral("单据“%1”的物料“%2(%3)”%4库存不足，%5，不够结转%6%7，此单据未结转，数据结转已停止！")
        .arg(billNO, line.asString(QStringLiteral("GoodsName")), line.asString(QStringLiteral("GoodsNO_BM")), size,
             core::StockLeftWords(left, unit), QString::number(need, 'g', 15), unit);
}

// With the stock test on, inside the bill's transaction after its writes:
// a batch the run charged beyond what it holds (in its quantity or a size)
// means the batches of the bill's day could not cover a line, and the rest
// went to the newest of them. The words name the bill, the first such line's
// material (and size), what the batches had left for its lines and what
// they needed; empty when every batch holds its charges.
QString overchargeRefusal(core::TDM& dm, db::Dataset& lines, const QList<SpreadCharge>& spread, const QString& billNO)
{
    QList<qint64> gins;
    for (const SpreadCharge& c : spread)
        if (!gins.contains(c.gin))
            gins << c.gin;
    if (gins.isEmpty())
        return {};
    const QStringList fields = chargeFields(dm);
    QString sums;
    for (const QString& f : fields)
        sums += QStringLiteral(", SUM(%1) AS %1").arg(f);
    db::Connection& conn = dm.conn();
    QHash<qint64, QVariantMap> held, charged;
    for (const QVariantMap& r : conn.rows(QStringLiteral("SELECT * FROM V_GoodsInAll WHERE GIN_ID IN (%1)").arg(db::NumberList(gins))))
        held.insert(ColumnValue(r, QStringLiteral("GIN_ID")).toLongLong(), r);
    for (const QVariantMap& r : conn.rows(QStringLiteral("SELECT GIN_ID%1 FROM GoodsOutAll_Detail WHERE GIN_ID IN (%2) GROUP BY GIN_ID")
                                              .arg(sums, db::NumberList(gins))))
        charged.insert(ColumnValue(r, QStringLiteral("GIN_ID")).toLongLong(), r);
    // Beyond the batch, per batch and field the run took from.
    QHash<QPair<qint64, QString>, double> over;
    for (const SpreadCharge& c : spread) {
        for (const QString& f : fields) {
            if (!(c.took.value(f) > 0) || over.contains({ c.gin, f }))
                continue;
            const double has = ColumnValue(held.value(c.gin), f).toDouble();
            const double took = ColumnValue(charged.value(c.gin), f).toDouble();
            if (took > has + 1e-9 * std::max(1.0, std::abs(took)))
                over.insert({ c.gin, f }, took - has);
        }
    }
    if (over.isEmpty())
        return {};
    // The lines (by number) and fields with a charge on a batch beyond it.
    QSet<QPair<int, QString>> beyondAt;
    for (const SpreadCharge& c : spread)
        for (const QString& f : fields)
            if (over.contains({ c.gin, f }))
                beyondAt.insert({ c.detailNO2, f });
    for (int row = 1; row <= lines.recordCount(); ++row) {
        lines.setRecNo(row);
        const int detailNO2 = lines.asInt(QStringLiteral("DetailNO2"));
        for (const QString& f : fields) {
            if (!beyondAt.contains({ detailNO2, f }))
                continue;
            // The material's batches: what its lines took, less what went
            // beyond a batch, is what the batches of the day had left.
            const int goodsNO = lines.asInt(QStringLiteral("GoodsNO"));
            double need = 0, beyond = 0;
            QList<qint64> counted;
            for (const SpreadCharge& c : spread) {
                if (ColumnValue(held.value(c.gin), QStringLiteral("GoodsNO")).toInt() != goodsNO)
                    continue;
                need += c.took.value(f);
                if (!counted.contains(c.gin)) {
                    counted << c.gin;
                    beyond += over.value({ c.gin, f });
                }
            }
            QString size;
            for (const auto& s : core::SizeList(dm))
                if (s.first == f)
                    size = s.second + QStringLiteral("码");
            return shortBillWords(lines, billNO, size, std::max(0.0, need - beyond), need);
        }
    }
    return {};
}
} // namespace

TfrmSettle::TfrmSettle(core::TDM& dm, QObject* parent) : QObject(parent), m_dm(dm) {}

void TfrmSettle::FormShow()
{
    const QDate monthBefore = m_dm.clk().today().addDays(-30);
    fromDate = core::FirstDayOfMonth(monthBefore);
    toDate = core::LastDayOfMonth(monthBefore);
    m_running = false;
    m_stop = false;
    Q_EMIT changed();
}

void TfrmSettle::FormActivate()
{
    m_dm.form.QtyField = QStringLiteral("Qty");
}

void TfrmSettle::bbExitClick()
{
    if (m_running) {
        m_stop = true;
        Q_EMIT changed();
        return;
    }
    Q_EMIT closeRequested();
}

void TfrmSettle::pump()
{
    Q_EMIT changed();
    if (processEvents)
        processEvents();
}

void TfrmSettle::bbRunClick()
{
    if (m_running)
        return;   // 运行 is disabled during a run
    // The material edit takes material numbers only; they reach SQL as numbers.
    QList<int> goods;
    if (!parseGoodsNumbers(QString(goodsKeys).replace(QChar(0xFF0C), QLatin1Char(',')), goods)) {
        m_dm.prompt().warn(QStringLiteral("“指定物料编号”只能输入用逗号分隔的物料编号（数字），例如：31,23,45"));
        return;
    }
    QStringList numbers;
    for (int n : goods)
        numbers << QString::number(n);
    const QString goodsList = numbers.join(QLatin1Char(','));

    m_running = true;
    m_stop = false;
    lineProgress = lineCount = docProgress = docCount = 0;
    framework::ScopeExit idle([this] {
        m_running = false;
        Q_EMIT changed();
    });
    Q_EMIT changed();

    db::Connection& c = m_dm.conn();
    db::Dataset charges;
    NewChargeDataset(m_dm, charges);
    BatchSpreader spreader(m_dm, charges, false);
    // A waiting bill takes the batches of its day as a save does, spread
    // charges of later bills moving on; without the stock test where the
    // stock from its day on holds it, and where its day leaves nothing, the
    // receipts after it.
    spreader.setDayReading(m_dm.sys.isCheckGStockQty ? DayReading::ByDay : DayReading::ByDayWhereStockHolds);

    QString where = QStringLiteral(" WHERE Create_Date >= :a AND Create_Date < :b");
    if (!goodsList.isEmpty()) {
        QStringList any;
        for (const char* t : { "GoodsOut_Item", "GoodsMove_Item", "GoodsOutTW_Item" })
            any << QStringLiteral("ListNO IN (SELECT ListNO FROM %1 WHERE GoodsNO IN (%2))").arg(QLatin1String(t), goodsList);
        where += QStringLiteral(" AND (") + any.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    }
    // Without the stock test a line a run or its save left without a charge
    // (marked or not) waits for the next run, as for the next receipt.
    QString waiting = QStringLiteral("V_GoodsOutSettle");
    if (!m_dm.sys.isCheckGStockQty) {
        QStringList branches;
        for (const char* t : kOutgoingLineTables) {
            const QString table = QLatin1String(t);
            branches << QStringLiteral("SELECT m.%1 AS DepotNO, m.ListNO, m.Create_Date, '%2' AS ItemName FROM %3 m"
                                       " WHERE EXISTS (SELECT 1 FROM %2 a WHERE a.ListNO = m.ListNO AND %4)")
                            .arg(issuingDepotOf(table), table, masterOf(table), waitingLine(table));
        }
        waiting = QStringLiteral("(") + branches.join(QStringLiteral(" UNION ALL ")) + QStringLiteral(") w");
    }
    db::Dataset docs(&c);
    docs.setSql(QStringLiteral("SELECT DepotNO, ListNO, Create_Date, ItemName FROM ") + waiting + where
                + QStringLiteral(" ORDER BY DepotNO, Create_Date, ListNO"));
    docs.setParam(QStringLiteral("a"), c.bindValue(QDateTime(fromDate, QTime(0, 0))));
    docs.setParam(QStringLiteral("b"), c.bindValue(QDateTime(toDate.addDays(1), QTime(0, 0))));
    docs.open();
    docCount = docs.recordCount();
    docLabel = QStringLiteral("总进度：0/%1").arg(docCount);
    pump();

    for (int d = 1; d <= docCount && !m_stop; ++d) {
        docs.setRecNo(d);
        const QString table = docs.asString(QStringLiteral("ItemName"));
        if (!isOutgoingLineTable(table))
            throw db::DbError(QStringLiteral("单据明细表“%1”无效！").arg(table));
        const QString shortage =
            settleBill(spreader, charges, table, docs.asString(QStringLiteral("ListNO")), docs.asString(QStringLiteral("DepotNO")), goodsList);
        if (!shortage.isEmpty()) {
            // Told once the bill is rolled back and its depot free again.
            m_dm.prompt().warn(shortage);
            return;
        }
        docProgress = d;
        docLabel = QStringLiteral("总进度：%1/%2").arg(d).arg(docCount);
        pump();
    }
    if (!m_stop)
        m_dm.prompt().info(QStringLiteral("数据结转完毕！"));
}

QString TfrmSettle::settleBill(BatchSpreader& spreader, db::Dataset& charges, const QString& table, const QString& listNO,
                               QString depotNO, const QString& goodsList)
{
    db::Connection& c = m_dm.conn();
    const QString master = masterOf(table);
    const QString depotField = issuingDepotOf(table);
    for (;;) {
        // The lock an outgoing save takes on its issuing depot: no save
        // against the depot charges its batches, and no change of a batch
        // in it is weighed against their charges, until the bill is written.
        db::Transaction t(c);
        LockDepots(c, { depotNO });
        // The bill as stored now: it may have been deleted, or moved to
        // another depot or day, since the list was read.
        const auto header = c.rows(QStringLiteral("SELECT BillNO, %1 AS DepotNO, Create_Date FROM %2 WHERE ListNO = :l").arg(depotField, master),
                                   { { QStringLiteral("l"), listNO } });
        if (header.empty())
            return {};
        const QString storedDepot = ColumnValue(header.front(), QStringLiteral("DepotNO")).toString();
        if (storedDepot.trimmed() != depotNO.trimmed()) {
            depotNO = storedDepot;
            continue;   // rolled back: the lock of the depot it is in now
        }
        const QDate billDate = ColumnValue(header.front(), QStringLiteral("Create_Date")).toDateTime().date();

        db::Dataset lines(&c);
        const QString waiting = m_dm.sys.isCheckGStockQty
            ? QStringLiteral("COALESCE(a.GIN_ID, 0) = 0 AND COALESCE(a.WhereSQL, '') = ''"
                             " AND NOT EXISTS (SELECT 1 FROM GoodsOutAll_Detail c WHERE c.ListNO = a.ListNO AND c.DetailNO2 = a.DetailNO2)")
            : waitingLine(table);
        lines.setSql(QStringLiteral("SELECT a.* FROM %1 a INNER JOIN %2 m ON m.ListNO = a.ListNO WHERE a.ListNO = :l AND ").arg(table, master)
                     + waiting + (goodsList.isEmpty() ? QString() : QStringLiteral(" AND a.GoodsNO IN (%1)").arg(goodsList))
                     + QStringLiteral(" ORDER BY a.GoodsNO, a.ID"));
        lines.setParam(QStringLiteral("l"), listNO);
        lines.open();
        // The bill's lines charged before take part as they lie: read by
        // day they may give way to a waiting line (moved with the run's).
        readOwnSpreadCharges(m_dm, charges, table, listNO);
        spreader.beginDocument(listNO, table);
        lineCount = lines.recordCount();
        lineProgress = 0;
        lineLabel = QStringLiteral("进度：0/%1").arg(lineCount);
        Q_EMIT changed();
        const QString billNO = ColumnValue(header.front(), QStringLiteral("BillNO")).toString();
        for (int i = 1; i <= lineCount; ++i) {
            lines.setRecNo(i);
            // By its sizes where they describe what leaves the depot.
            const bool bySizes = LineSizesLeaveDepot(table) && core::SumSizeQty(m_dm, lines) != 0;
            // An issue's quota pick keeps its picking condition.
            const bool mark = lines.asString(QStringLiteral("WhereSQL")).trimmed().isEmpty();
            const bool found = spreader.spreadLine(lines, depotNO, billDate, bySizes, mark);
            // With the stock test a line is never marked settled without a
            // charge: no batch of its depot up to its day stops the run as
            // a short bill does, and the bill waits for a later run.
            if (!found && m_dm.sys.isCheckGStockQty)
                return shortBillWords(lines, billNO, {}, 0, lines.asFloat(QStringLiteral("Qty")));   // rolled back
            // The bar moves; the window's events wait until the bill is
            // written and its depot free again.
            lineProgress = i;
            lineLabel = QStringLiteral("进度：%1/%2").arg(i).arg(lineCount);
            Q_EMIT changed();
        }
        QSet<int> spreadLines;
        for (int row = 0; row < lines.recordCount(); ++row)
            spreadLines << lines.valueAt(row, QStringLiteral("DetailNO2")).toInt();
        const QList<SpreadCharge> spread = spreadCharges(m_dm, charges, spreadLines);
        lines.applyUpdates(table, { QStringLiteral("ID") });
        charges.applyUpdates(QStringLiteral("GoodsOutAll_Detail"),
                             { QStringLiteral("ListNO"), QStringLiteral("DetailNO2"), QStringLiteral("GIN_ID") });
        if (m_dm.sys.isCheckGStockQty) {
            const QString shortage = overchargeRefusal(m_dm, lines, spread, billNO);
            if (!shortage.isEmpty())
                return shortage;   // rolled back: its lines wait for a later run
        }
        t.commit();
        return {};
    }
}

namespace {

// One bill with lines to spread again: its line table, stored day and the lines.
struct WaitingBill {
    QString table;
    QDateTime stored;
    QList<qint64> lines;
    QList<int> anchored;   // charge numbers of lines on receipts after the bill's day
};

} // namespace

void TakeUpWaitingLines(core::TDM& dm, const QString& depotNO, const QList<int>& goodsNos, const QDate& day)
{
    if (dm.sys.isCheckGStockQty || goodsNos.isEmpty() || depotNO.trimmed().isEmpty() || !day.isValid())
        return;
    db::Connection& c = dm.conn();
    // The lock an outgoing save takes: a line saved meanwhile without a
    // charge is seen here once its save is in, and no save charges the
    // depot's batches until the lines taken up are written.
    LockDepots(c, { depotNO });
    const QString goods = db::NumberList(goodsNos);
    const db::Params depot { { QStringLiteral("d"), depotNO } };
    // The bills by day, then ListNO: a bill's waiting lines take what the
    // bills before it left, as if saved in that order.
    QMap<QPair<QDateTime, QString>, WaitingBill> bills;
    const auto add = [&](const QString& table, const QVariantMap& r) -> WaitingBill& {
        const QDateTime stored = db::storedDateTime(ColumnValue(r, QStringLiteral("Create_Date")));
        WaitingBill& b = bills[{ stored, ColumnValue(r, QStringLiteral("ListNO")).toString() }];
        b.table = table;
        b.stored = stored;
        const qint64 id = ColumnValue(r, QStringLiteral("ID")).toLongLong();
        if (!b.lines.contains(id))
            b.lines << id;
        return b;
    };
    // The depot's bills are a semi-join on their key: a planner that takes
    // the waiting lines for few never walks the bills once per line.
    for (const char* t : kOutgoingLineTables) {
        const QString table = QLatin1String(t);
        const auto waiting = c.rows(QStringLiteral("SELECT a.ID, a.ListNO FROM %1 a WHERE a.GoodsNO IN (%2) AND a.Qty > 0 AND ").arg(table, goods)
                                        + waitingLine(table)
                                        + QStringLiteral(" AND a.ListNO IN (SELECT m.ListNO FROM %1 m WHERE m.%2 = :d)").arg(masterOf(table), issuingDepotOf(table)),
                                    depot);
        if (waiting.empty())
            continue;
        QStringList lists;
        for (const QVariantMap& r : waiting)
            lists << db::quoted(ColumnValue(r, QStringLiteral("ListNO")).toString());
        lists.removeDuplicates();
        QHash<QString, QVariant> days;
        for (const QVariantMap& r :
             c.rows(QStringLiteral("SELECT ListNO, Create_Date FROM %1 WHERE ListNO IN (%2)").arg(masterOf(table), lists.join(QLatin1Char(',')))))
            days.insert(ColumnValue(r, QStringLiteral("ListNO")).toString(), ColumnValue(r, QStringLiteral("Create_Date")));
        for (QVariantMap r : waiting) {
            r.insert(QStringLiteral("Create_Date"), days.value(ColumnValue(r, QStringLiteral("ListNO")).toString()));
            add(table, r);
        }
    }
    // Lines of the receipt's day or after that took up receipts after their
    // own day: the receipt is of their day now.
    QHash<qint64, QDate> laterBatches;
    for (const QVariantMap& r : c.rows(QStringLiteral("SELECT GIN_ID, Create_Date FROM V_GoodsInAll WHERE DepotNO = :d AND GoodsNO IN (%1)"
                                                      " AND Create_Date >= %2")
                                           .arg(goods, c.dialect().dayStartLiteral(day.addDays(1))),
                                       depot))
        laterBatches.insert(ColumnValue(r, QStringLiteral("GIN_ID")).toLongLong(), db::storedDateTime(ColumnValue(r, QStringLiteral("Create_Date"))).date());
    if (!laterBatches.isEmpty()) {
        QList<qint64> gins = laterBatches.keys();
        std::sort(gins.begin(), gins.end());
        for (const char* t : kOutgoingLineTables) {
            const QString table = QLatin1String(t);
            for (const QVariantMap& r :
                 c.rows(QStringLiteral("SELECT a.ID, a.ListNO, a.DetailNO2, m.Create_Date, x.GIN_ID FROM %1 a INNER JOIN %2 m ON m.ListNO = a.ListNO"
                                       " INNER JOIN GoodsOutAll_Detail x ON x.ListNO = a.ListNO AND x.DetailNO2 = a.DetailNO2"
                                       " WHERE m.%3 = :d AND m.Create_Date >= %4 AND a.GoodsNO IN (%5) AND x.GIN_ID IN (%6)"
                                       " AND COALESCE(a.GIN_ID, 0) = 0 AND a.Qty > 0"
                                       " AND (COALESCE(a.WhereSQL, '') = '' OR UPPER(a.WhereSQL) = 'SETTLE'%7)")
                            .arg(table, masterOf(table), issuingDepotOf(table), c.dialect().dayStartLiteral(day), goods, db::NumberList(gins),
                                 table == QLatin1String("GoodsOut_Item") ? QStringLiteral(" OR m.BillType = 4") : QString()),
                        depot)) {
                const QDate billDay = db::storedDateTime(ColumnValue(r, QStringLiteral("Create_Date"))).date();
                if (laterBatches.value(ColumnValue(r, QStringLiteral("GIN_ID")).toLongLong()) <= billDay)
                    continue;
                WaitingBill& b = add(table, r);
                const int number = ColumnValue(r, QStringLiteral("DetailNO2")).toInt();
                if (!b.anchored.contains(number))
                    b.anchored << number;
            }
        }
    }
    if (bills.isEmpty())
        return;
    db::Dataset charges;
    BatchSpreader spreader(dm, charges, false);
    spreader.setDayReading(DayReading::ByDayWhereStockHolds);
    const QString qtyBefore = dm.form.QtyField;
    framework::ScopeExit restore([&] { dm.form.QtyField = qtyBefore; });
    dm.form.QtyField = QStringLiteral("Qty");
    for (auto it = bills.cbegin(); it != bills.cend(); ++it) {
        const QString& listNO = it.key().second;
        const WaitingBill& b = it.value();
        const db::Params key { { QStringLiteral("l"), listNO } };
        // Spread again whole: what it took of receipts after its day goes back.
        if (!b.anchored.isEmpty())
            c.exec(QStringLiteral("DELETE FROM GoodsOutAll_Detail WHERE ListNO = :l AND DetailNO2 IN (%1)").arg(db::NumberList(b.anchored)), key);
        const auto header = c.rows(QStringLiteral("SELECT IsUseSize FROM %1 WHERE ListNO = :l").arg(masterOf(b.table)), key);
        const bool useSizes = !header.empty() && ColumnValue(header.front(), QStringLiteral("IsUseSize")).toInt() != 0;
        db::Dataset lines(&c);
        lines.setSql(QStringLiteral("SELECT * FROM %1 WHERE ID IN (%2) ORDER BY ID").arg(b.table, db::NumberList(b.lines)));
        lines.open();
        readOwnSpreadCharges(dm, charges, b.table, listNO);
        spreader.beginDocument(listNO, b.table);
        for (int i = 1; i <= lines.recordCount(); ++i) {
            lines.setRecNo(i);
            // By its sizes as the save spreads it: where the bill uses sizes
            // that leave the depot and they add up to the line.
            const double sizeTotal = useSizes && LineSizesLeaveDepot(b.table) ? core::SumSizeQty(dm, lines) : 0;
            const bool bySizes = sizeTotal != 0 && std::abs(sizeTotal - lines.asFloat(QStringLiteral("Qty"))) < 1e-9;
            spreader.spreadLine(lines, depotNO, b.stored.date(), bySizes, false);
        }
        lines.applyUpdates(b.table, { QStringLiteral("ID") });
        charges.applyUpdates(QStringLiteral("GoodsOutAll_Detail"),
                             { QStringLiteral("ListNO"), QStringLiteral("DetailNO2"), QStringLiteral("GIN_ID") });
    }
}

void TakeUpWaitingLinesOf(core::TDM& dm, const QString& masterTable, const QString& itemTable, const QString& depotField,
                          const QString& listNO)
{
    if (dm.sys.isCheckGStockQty)
        return;
    core::detail::checkIdentifier(masterTable);
    core::detail::checkIdentifier(itemTable);
    core::detail::checkIdentifier(depotField);
    db::Connection& c = dm.conn();
    const db::Params key { { QStringLiteral("l"), listNO } };
    const auto header = c.rows(QStringLiteral("SELECT %1 AS DepotNO, Create_Date FROM %2 WHERE ListNO = :l").arg(depotField, masterTable), key);
    if (header.empty())
        return;
    QList<int> goods;
    for (const QVariantMap& r : c.rows(QStringLiteral("SELECT DISTINCT GoodsNO FROM %1 WHERE ListNO = :l").arg(itemTable), key))
        goods << ColumnValue(r, QStringLiteral("GoodsNO")).toInt();
    TakeUpWaitingLines(dm, ColumnValue(header.front(), QStringLiteral("DepotNO")).toString(), goods,
                       db::storedDateTime(ColumnValue(header.front(), QStringLiteral("Create_Date"))).date());
}

} // namespace materials
