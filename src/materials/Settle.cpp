#include "materials/Settle.h"

#include "core/Login.h"
#include "core/Sizes.h"
#include "db/Dataset.h"
#include "db/NumberList.h"
#include "framework/ToolForm.h"
#include "materials/BatchAllocation.h"
#include "materials/MaterialBill.h"
#include "materials/OutgoingBill.h"
#include "materials/StockProcedures.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace materials {

namespace {
bool isOutgoingLineTable(const QString& t)
{
    return t == QLatin1String("GoodsOut_Item") || t == QLatin1String("GoodsMove_Item") || t == QLatin1String("GoodsOutTW_Item");
}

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
    // With the stock test a waiting bill takes the batches of its day as a
    // save does, spread charges of later bills moving on.
    spreader.setMovesLaterCharges(m_dm.sys.isCheckGStockQty);

    QString where = QStringLiteral(" WHERE Create_Date >= :a AND Create_Date < :b");
    if (!goodsList.isEmpty()) {
        QStringList any;
        for (const char* t : { "GoodsOut_Item", "GoodsMove_Item", "GoodsOutTW_Item" })
            any << QStringLiteral("ListNO IN (SELECT ListNO FROM %1 WHERE GoodsNO IN (%2))").arg(QLatin1String(t), goodsList);
        where += QStringLiteral(" AND (") + any.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    }
    db::Dataset docs(&c);
    docs.setSql(QStringLiteral("SELECT DepotNO, ListNO, Create_Date, ItemName FROM V_GoodsOutSettle") + where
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
    const QString master = table.left(table.size() - 5) + QStringLiteral("_Master");
    const QString depotField = table == QLatin1String("GoodsMove_Item") ? QStringLiteral("FromDepotNO") : QStringLiteral("DepotNO");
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
        lines.setSql(QStringLiteral("SELECT * FROM %1 a WHERE a.ListNO = :l AND COALESCE(a.GIN_ID, 0) = 0"
                                    " AND COALESCE(a.WhereSQL, '') = ''"
                                    " AND NOT EXISTS (SELECT 1 FROM GoodsOutAll_Detail c WHERE c.ListNO = a.ListNO AND c.DetailNO2 = a.DetailNO2)")
                         .arg(table)
                     + (goodsList.isEmpty() ? QString() : QStringLiteral(" AND a.GoodsNO IN (%1)").arg(goodsList))
                     + QStringLiteral(" ORDER BY a.GoodsNO, a.ID"));
        lines.setParam(QStringLiteral("l"), listNO);
        lines.open();
        if (m_dm.sys.isCheckGStockQty)
            readOwnSpreadCharges(m_dm, charges, table, listNO);
        else
            NewChargeDataset(m_dm, charges);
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
            const bool found = spreader.spreadLine(lines, depotNO, billDate, bySizes, true);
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

} // namespace materials
