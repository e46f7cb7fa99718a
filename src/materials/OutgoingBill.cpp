#include "materials/OutgoingBill.h"

#include "core/TranslateException.h"
#include "core/InputMethod.h"
#include "core/Keys.h"
#include "core/Routines.h"
#include "core/ServiceUtil.h"
#include "core/SizeSql.h"
#include "core/Sizes.h"
#include "core/StockChecks.h"
#include "core/Tints.h"
#include "db/NullMath.h"
#include "db/NumberList.h"
#include "db/StaleRowError.h"
#include "framework/LinesAsRead.h"
#include "framework/QuietWalk.h"
#include "framework/ToolForm.h"
#include "materials/Settle.h"
#include "materials/StockPickers.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace materials {

void LockDepot(db::Connection& c, const QString& depotNO)
{
    // PostgreSQL: the depot's row, so only saves against this depot queue.
    // SQLite has one writer at a time: a write makes this transaction the
    // writer until it ends, and a second one waits at its own write.
    if (c.dialect().isPostgres())
        c.query(QStringLiteral("SELECT DepotNO FROM Depot WHERE DepotNO = :d FOR UPDATE"), { { QStringLiteral("d"), depotNO } });
    else
        c.exec(QStringLiteral("UPDATE Depot SET DepotNO = DepotNO WHERE DepotNO = :d"), { { QStringLiteral("d"), depotNO } });
}

void LockDepots(db::Connection& c, QStringList depotNOs)
{
    depotNOs.erase(std::remove_if(depotNOs.begin(), depotNOs.end(), [](const QString& d) { return d.trimmed().isEmpty(); }),
                   depotNOs.end());
    depotNOs.sort();
    depotNOs.removeDuplicates();
    for (const QString& d : std::as_const(depotNOs))
        LockDepot(c, d);
}

TfrmOutgoingBill::TfrmOutgoingBill(core::TDM& dm, OutgoingKind kind, const QString& caption, int moduleNo, QObject* parent)
    : TfrmMaterialBill(dm, caption, moduleNo, parent), m_member(outgoingMember(kind))
{
    ADODetail2.setName(QStringLiteral("ADODetail2"));
    DepotField = m_member.depotField;
    // The bill's charges are what a bill dated back moves on (LaterCharges)
    // under the lock of its depot: the delete takes that lock before it
    // removes a charge, as the save does, so the two never interleave - the
    // delete waits for a move under way and then takes every charge of the
    // bill, moved ones too, or goes first and the move finds it gone. It
    // refuses nothing of its own; the window's further guards come after
    // it, their depots then already held.
    UseGuard charges;
    charges.inSave = false;
    charges.refusal = [this](const QList<qint64>&, bool) {
        lockBillDepots();
        return QString();
    };
    addUseGuard(charges);
}

QString TfrmOutgoingBill::depotNO() const
{
    return AdoMaster.asString(m_member.depotField);
}

bool TfrmOutgoingBill::useSizes() const
{
    return AdoMaster.asBool(QStringLiteral("IsUseSize"));
}

namespace {

QString figure(double v)
{
    return QString::number(core::KeptQuantity(v), 'g', 15);
}

// "本仓库2024-3-5的库存为10M，": the stock of the bill's day, where documents
// dated later hold part of it (of the size short: "的38码库存为").
QString dayStockWords(const QDate& day, const QString& size, double stock, const QString& unit)
{
    return QStringLiteral("本仓库%1的%2库存为%3%4，").arg(day.toString(QStringLiteral("yyyy-M-d")), size, figure(stock), unit);
}

// Where what the line lacks is held by documents dated later, the words
// say which: the stock-takings whose loss took the day's batches (by
// number), bills that picked the day's batches by name (选取库存明细), or
// else bills whose charges cannot move on.
QString laterWords(bool namedLater, const QStringList& counts, bool held)
{
    if (!counts.isEmpty())
        return QStringLiteral("（其余已被以后日期的盘点单%1盘亏）").arg(counts.join(QStringLiteral("、")));
    if (namedLater)
        return QStringLiteral("（其余已被以后日期的单据选取库存明细）");
    return held ? QStringLiteral("（其余已被以后日期的单据出库）") : QString();
}

// "物料“name(code)”38码的库存数量不足，当前可用库存为：6，请修改出库数量！"; a
// stock already below 0 has nothing available, and is named short by what
// it lacks. dayStock: the day shows more, documents dated later hold the
// rest (why says which).
QString shortStockWords(const QString& goodsName, const QString& goodsCode, const QString& size, double left, const QString& why = {},
                        const QString& dayStock = {})
{
    const double kept = core::KeptQuantity(left);
    const QString available = kept < 0 ? QStringLiteral("当前已无可用库存（已短缺%1）").arg(QString::number(-kept, 'g', 15))
                                       : QStringLiteral("当前可用库存为：%1").arg(QString::number(kept, 'g', 15));
    return QStringLiteral("物料“%1(%2)”%3的库存数量不足，%4%5%6，请修改出库数量！").arg(goodsName, goodsCode, size, dayStock, available, why);
}

} // namespace

QString TfrmOutgoingBill::StockRefusal() const
{
    const QString size = m_shortSize ? m_shortSize->caption + QStringLiteral("码") : QString();
    return shortStockWords(AdoItem.asString(QStringLiteral("GoodsName")), AdoItem.asString(QStringLiteral("GoodsNO_BM")), size,
                           m_shortSize ? m_shortSize->left : AdoItem.asFloat(QStringLiteral("StockQty")),
                           laterWords(m_shortNamedLater, m_heldLater ? m_heldLater->counts : QStringList(), m_heldLater.has_value()),
                           m_heldLater ? dayStockWords(billDate(), size, m_heldLater->dayStock, QString()) : QString());
}

void TfrmOutgoingBill::writeBill()
{
    TfrmMaterialBill::writeBill();
    WriteBatchCharges(dm(), m_member.lineTable, currentListNO(), ADODetail2);
}

QStringList TfrmOutgoingBill::lineBasis() const
{
    return { QStringLiteral("GoodsNO"), QStringLiteral("Qty"), QStringLiteral("GIN_ID"), QStringLiteral("WhereSQL"),
             QStringLiteral("DetailNO2") };
}

void TfrmOutgoingBill::lockBeforeChecks()
{
    // The issuing depot, so that the stock test after the writes sees every
    // other workstation's save against it, and the other depot a transfer
    // moves stock to: taken before the save checks that the depots still
    // exist, and all in one order (transfers both ways at once).
    lockBillDepots();
}

void TfrmOutgoingBill::lockBillDepots()
{
    // The depots the window names and, for a stored bill, those it is stored
    // in: a bill moved to another depot drops the charges it holds in the
    // old one, which a move there may be changing. Its stored header is
    // already held (the first step of the save and of the delete), so the
    // depots read here stay its own.
    const QStringList fields = stockDepotFields();
    QStringList depots { depotNO() };
    for (const QString& field : fields)
        if (AdoMaster.hasField(field))
            depots << AdoMaster.asString(field);
    db::Connection& c = dm().conn();
    if (!inserting()) {
        for (const QString& field : fields)
            core::detail::checkIdentifier(field);
        for (const QVariantMap& r : c.rows(QStringLiteral("SELECT %1 FROM %2 WHERE ListNO = :l").arg(fields.join(QStringLiteral(", ")), m_member.masterTable),
                                           { { QStringLiteral("l"), currentListNO() } }))
            for (const QString& field : fields)
                depots << ColumnValue(r, field).toString();
    }
    LockDepots(c, depots);
}

// The charges are made again from this window's lines and header: a line
// another workstation changed, added or deleted meanwhile would keep the
// charges of this window's copy. A line naming its batch is held like any
// other, whatever its charge number.
QString TfrmOutgoingBill::takeOpenQuantities()
{
    if (const QString material = pickedMaterialRefusal(); !material.isEmpty())
        return material;
    framework::RequireLinesAsRead(*this, AdoItem, m_member.lineTable, lineBasis());
    requireHeaderAsRead();
    return {};
}

void TfrmOutgoingBill::requireHeaderAsRead()
{
    if (inserting())
        return;
    const bool sizeBox = AdoMaster.hasField(QStringLiteral("IsUseSize"));
    db::Dataset stored(&dm().conn());
    stored.setSql(QStringLiteral("SELECT %1, Create_Date%2 FROM %3 WHERE ListNO = :l")
                      .arg(m_member.depotField, sizeBox ? QStringLiteral(", IsUseSize") : QString(), m_member.masterTable));
    stored.setParam(QStringLiteral("l"), currentListNO());
    stored.open();
    if (stored.isEmpty())
        return;   // deleted meanwhile: the master's own write refuses
    // The charges depend on the depot, the day and whether sizes count.
    const QString date = QStringLiteral("Create_Date"), sizes = QStringLiteral("IsUseSize");
    const bool depotAsRead = stored.asString(m_member.depotField).trimmed() == AdoMaster.oldValue(m_member.depotField).toString().trimmed();
    const bool dayAsRead = stored.value(date).toDateTime().date() == AdoMaster.oldValue(date).toDateTime().date();
    const bool sizesAsRead = !sizeBox || stored.asBool(sizes) == AdoMaster.oldValue(sizes).toBool();
    if (!depotAsRead || !dayAsRead || !sizesAsRead)
        throw db::StaleRowError(QStringLiteral("单据已被其他工作站修改，您的修改没有保存。请刷新后重新修改！"), stored.sqlText(),
                                false);
}

namespace {

// The stock test of the stored lines refused one: its row in the window
// (-1: not shown), what is left for it, and how it reads when not shown.
struct StockShortage {
    int row = -1;
    double left = 0;
    QString goodsName, goodsCode;
    QString size;   // the caption of the size short, empty: the quantity
    bool namedLater = false;   // held by later bills naming the day's batches
    int goodsNO = 0;
    QString sizeField;   // the size column short, empty: the quantity
    bool namedBatch = false;   // what a batch the line names has left
    double takenBefore = 0;    // what the bill's lines weighed before it took of the material (or size)
    bool dayBatches = false;   // what the batches of the bill's day had left for a spread line
};

// The lines as they were before a save: the save numbers and marks them as
// it spreads them (DetailNO2, WhereSQL, an issue's DetailNO1 and MakeID),
// and a save that does not land puts every value back, so that nothing of
// it stays on the lines and the next save numbers them afresh.
class LinesBeforeSave {
public:
    explicit LinesBeforeSave(db::Dataset& lines) : m_lines(lines)
    {
        for (int i = 0; i < lines.fieldCount(); ++i)
            if (lines.fieldAt(i).kind == db::FieldKind::Data)
                m_fields << i;
        framework::QuietWalk walk(lines);
        for (int row = 1; row <= lines.recordCount(); ++row) {
            lines.setRecNo(row);
            QVariantList values;
            for (int f : std::as_const(m_fields))
                values << lines.value(f);
            m_rows.append({ lines.bookmark(), values });
        }
    }
    void restore()
    {
        if (!m_lines.active())
            return;
        if (m_lines.state() != db::DatasetState::Browse)
            m_lines.post();
        framework::QuietWalk walk(m_lines);
        for (const auto& [mark, values] : std::as_const(m_rows)) {
            if (!m_lines.bookmarkValid(mark))
                continue;
            m_lines.gotoBookmark(mark);
            QList<QPair<int, QVariant>> back;
            for (int i = 0; i < m_fields.size(); ++i)
                if (m_lines.value(m_fields[i]) != values[i])
                    back.append({ m_fields[i], values[i] });
            if (back.isEmpty())
                continue;
            m_lines.edit();
            m_lines.setValuesQuietly(back);
            m_lines.recalculate();
            m_lines.post();
        }
        m_rows.clear();   // once: what the refusal sets afterwards stays
    }

private:
    db::Dataset& m_lines;
    QList<int> m_fields;
    QList<QPair<db::Bookmark, QVariantList>> m_rows;
};

// A line names a batch no longer in the bill's depot (its incoming line
// deleted, or moved to another depot or material meanwhile).
struct BatchGone {
    int row;
    QString goodsName, goodsCode;
    // Still stored: moved to this depot (its name), or given another material.
    QString movedTo;
    bool otherMaterial = false;
};

// A changed stored line whose charges the spread would drop: no batch of
// its depot up to the bill's day has anything left.
struct ChargesLost {
    int row;
    QString goodsName, goodsCode;
};

bool sameNumber(const QVariant& a, const QVariant& b)
{
    return std::abs(a.toDouble() - b.toDouble()) <= 1e-9;
}

} // namespace

QList<int> TfrmOutgoingBill::keepStoredCharges(const QList<LineWithoutBatch>& lines)
{
    QList<int> kept;
    if (lines.isEmpty() || inserting())
        return kept;
    db::Connection& c = dm().conn();
    const QString date = QStringLiteral("Create_Date");
    const bool headerAsRead = AdoMaster.asString(m_member.depotField).trimmed() == AdoMaster.oldValue(m_member.depotField).toString().trimmed()
                              && AdoMaster.value(date).toDateTime().date() == AdoMaster.oldValue(date).toDateTime().date();
    const auto& sizes = core::SizeList(dm());
    const int keptRow = AdoItem.recNo();
    framework::ScopeExit keep([&] {
        if (keptRow > 0 && keptRow <= AdoItem.recordCount())
            AdoItem.setRecNo(keptRow);
    });
    // The stored lines among them that had a charge number, and their
    // stored charges, read at once.
    const QString kDetailNO2 = QStringLiteral("DetailNO2");
    QList<QPair<int, int>> numbered;   // row (1-based), stored charge number
    QList<int> numbers;
    for (const LineWithoutBatch& l : lines) {
        if (AdoItem.updateStatusAt(l.row - 1) == db::UpdateStatus::Inserted)
            continue;
        AdoItem.setRecNo(l.row);
        const int stored = AdoItem.oldValue(kDetailNO2).toInt();
        if (stored == 0)
            continue;
        numbered << qMakePair(l.row, stored);
        numbers << stored;
    }
    if (numbers.isEmpty())
        return kept;
    // Oldest batch first, as the spread charged them.
    QHash<int, QList<QVariantMap>> storedCharges;
    for (const QVariantMap& r : c.rows(QStringLiteral("SELECT c.* FROM GoodsOutAll_Detail c LEFT OUTER JOIN V_GoodsInAll b ON b.GIN_ID = c.GIN_ID"
                                                      " WHERE c.ListNO = :l AND c.DetailNO2 IN (%1) ORDER BY b.Create_Date, c.GIN_ID")
                                           .arg(db::NumberList(numbers)),
                                       { { QStringLiteral("l"), currentListNO() } }))
        storedCharges[ColumnValue(r, kDetailNO2).toInt()] << r;
    for (const auto& [row, stored] : std::as_const(numbered)) {
        QList<QVariantMap> charges = storedCharges.value(stored);
        if (charges.isEmpty())
            continue;
        AdoItem.setRecNo(row);
        // The line takes what it took when it was stored: the same charges.
        bool asRead = headerAsRead, lowered = headerAsRead;
        for (const char* f : { "GoodsNO", "GIN_ID" })
            asRead = lowered = asRead && sameNumber(AdoItem.value(QLatin1String(f)), AdoItem.oldValue(QLatin1String(f)));
        const auto notAbove = [&](const QString& f) {
            return AdoItem.asFloat(f) <= AdoItem.oldValue(f).toDouble() + 1e-9 && AdoItem.asFloat(f) >= 0;
        };
        asRead = asRead && sameNumber(AdoItem.value(QStringLiteral("Qty")), AdoItem.oldValue(QStringLiteral("Qty")));
        lowered = lowered && AdoItem.asFloat(QStringLiteral("Qty")) > 0 && notAbove(QStringLiteral("Qty"));
        double sizeTotal = 0;
        for (const auto& s : sizes) {
            // Sizes that do not leave the depot take nothing of its batches.
            if (!AdoItem.hasField(s.first) || !LineSizesLeaveDepot(m_member.lineTable))
                continue;
            asRead = asRead && sameNumber(AdoItem.value(s.first), AdoItem.oldValue(s.first));
            lowered = lowered && notAbove(s.first);
            sizeTotal += AdoItem.asFloat(s.first);
        }
        if (!asRead && lowered) {
            // Lowering takes nothing: the line keeps the first part of its
            // stored charges, by sizes where they were charged by sizes (and
            // the line's sizes are of what leaves the depot).
            bool bySizes = false;
            if (LineSizesLeaveDepot(m_member.lineTable))
                for (const QVariantMap& r : std::as_const(charges))
                    for (const auto& s : sizes)
                        bySizes = bySizes || std::abs(ColumnValue(r, s.first).toDouble()) > 1e-9;
            const double qty = AdoItem.asFloat(QStringLiteral("Qty"));
            lowered = !bySizes || std::abs(sizeTotal - qty) <= 1e-9 * std::max(1.0, qty);
            if (lowered) {
                QList<QPair<QString, double>> rest;
                if (bySizes) {
                    for (const auto& s : sizes)
                        if (AdoItem.hasField(s.first))
                            rest.append({ s.first, AdoItem.asFloat(s.first) });
                } else {
                    rest.append({ QStringLiteral("Qty"), qty });
                }
                QList<QVariantMap> first;
                for (QVariantMap r : std::as_const(charges)) {
                    double total = 0;
                    for (auto& [field, left] : rest) {
                        const double take = std::max(0.0, std::min(left, ColumnValue(r, field).toDouble()));
                        left -= take;
                        total += take;
                        for (auto it = r.begin(); it != r.end(); ++it)
                            if (it.key().compare(field, Qt::CaseInsensitive) == 0)
                                it.value() = take;
                    }
                    if (total <= 1e-9)
                        continue;
                    for (auto it = r.begin(); it != r.end(); ++it)
                        if (it.key().compare(QLatin1String("Qty"), Qt::CaseInsensitive) == 0)
                            it.value() = total;
                    first << r;
                }
                charges = first;
            }
        }
        if (!asRead && !lowered)
            throw ChargesLost { row - 1, AdoItem.asString(QStringLiteral("GoodsName")), AdoItem.asString(QStringLiteral("GoodsNO_BM")) };
        AdoItem.edit();
        AdoItem.setValue(kDetailNO2, stored);
        AdoItem.post();
        kept << row;
        for (const QVariantMap& r : charges) {
            ADODetail2.append();
            for (int i = 0; i < ADODetail2.fieldCount(); ++i) {
                const QString f = ADODetail2.fieldAt(i).name;
                if (f.compare(QLatin1String("ID"), Qt::CaseInsensitive) != 0 && ADODetail2.fieldAt(i).kind == db::FieldKind::Data)
                    ADODetail2.setValue(f, ColumnValue(r, f));
            }
            ADODetail2.post();
        }
    }
    return kept;
}

std::optional<TfrmOutgoingBill::HeldLater> TfrmOutgoingBill::laterHolders(int row, int goodsNO, const QString& sizeField, double left,
                                                                           double takenBefore, bool dayBatches)
{
    const QDate day = billDate();
    if (!day.isValid() || goodsNO == 0 || core::KeptQuantity(left) < 0)
        return std::nullopt;   // a stock already below 0 is short, not held
    const QString field = sizeField.isEmpty() ? QStringLiteral("Qty") : sizeField;
    const auto sizeTotal = [&](int r) {
        double total = 0;
        for (const auto& z : core::SizeList(dm()))
            if (AdoItem.hasField(z.first))
                total += AdoItem.valueAt(r, z.first).toDouble() * core::SizePairWeight(dm(), z.second);
        return total;
    };
    if (dayBatches && row >= 0 && sizeField.isEmpty() && useSizes() && LineSizesLeaveDepot(m_member.lineTable)) {
        // A line by sizes its day's batches leave short of its quantity is
        // short of what the batches holding its sizes have left (their
        // quantity holds the sizes back), not of the day's stock.
        const double total = sizeTotal(row);
        if (total != 0 && std::abs(total - AdoItem.valueAt(row, QStringLiteral("Qty")).toDouble()) < 1e-9)
            return std::nullopt;
    }
    const QString depot = depotNO();
    const double dayStock = core::StockOnDay(dm(), depot, currentListNO(), goodsNO, day, field);
    // What the bill's lines weighed before it took of the day's stock is no
    // later document's.
    if (!(core::KeptQuantity(dayStock - takenBefore) > core::KeptQuantity(left)))
        return std::nullopt;
    HeldLater held { dayStock, {} };
    // The stock-takings dated later whose loss took batches the day reaches.
    db::Connection& c = dm().conn();
    core::detail::checkIdentifier(field);
    const QDateTime end(day.addDays(1), QTime(0, 0));
    for (const QVariantMap& r : c.rows(QStringLiteral("SELECT m.BillNO, MIN(m.Create_Date) AS Day FROM GoodsCheck_Master m"
                                                      " INNER JOIN GoodsOutAll_Detail c ON c.ListNO = m.ListNO"
                                                      " WHERE m.State = 1 AND m.DepotNO = :d AND m.Create_Date >= :e AND COALESCE(c.%1, 0) > 0"
                                                      " AND c.GIN_ID IN (SELECT GIN_ID FROM V_GoodsInAll WHERE DepotNO = :d AND GoodsNO = :g"
                                                      " AND Create_Date < :e)"
                                                      " GROUP BY m.BillNO ORDER BY 2, 1")
                                           .arg(field),
                                       { { QStringLiteral("d"), depot }, { QStringLiteral("g"), goodsNO }, { QStringLiteral("e"), c.bindValue(end) } }))
        held.counts << ColumnValue(r, QStringLiteral("BillNO")).toString();
    return held;
}

void TfrmOutgoingBill::testDayBatches(const QList<LineShortfall>& shortfalls)
{
    if (shortfalls.isEmpty())
        return;
    const LineShortfall& s = shortfalls.front();
    QString size;
    if (s.field != QLatin1String("Qty"))
        for (const auto& z : core::SizeList(dm()))
            if (z.first == s.field)
                size = z.second;
    const int row = s.row - 1;
    throw StockShortage { .row = row,
                          .left = s.left,
                          .goodsName = AdoItem.valueAt(row, QStringLiteral("GoodsName")).toString(),
                          .goodsCode = AdoItem.valueAt(row, QStringLiteral("GoodsNO_BM")).toString(),
                          .size = size,
                          .namedLater = s.namedLater,
                          .goodsNO = AdoItem.valueAt(row, QStringLiteral("GoodsNO")).toInt(),
                          .sizeField = size.isEmpty() ? QString() : s.field,
                          .takenBefore = s.takenBefore,
                          .dayBatches = true };
}

int TfrmOutgoingBill::rowOfStoredLine(qint64 id) const
{
    // The window's lines hold their ids once they are written.
    for (int r = 0; r < AdoItem.recordCount(); ++r)
        if (AdoItem.valueAt(r, QStringLiteral("ID")).toLongLong() == id)
            return r;
    return -1;
}

void TfrmOutgoingBill::testNamedBatches(const QString& depot, bool remainders, const NamedBatchRoom& room)
{
    db::Connection& c = dm().conn();
    const db::Params key { { QStringLiteral("l"), currentListNO() } };
    const auto& sizes = core::SizeList(dm());
    QString sizeColumns, sizeSums;
    for (const auto& s : sizes) {
        sizeColumns += QStringLiteral(", ") + s.first;
        sizeSums += QStringLiteral(", SUM(%1) AS %1").arg(s.first);
    }
    const auto lines = c.rows(QStringLiteral("SELECT ID, GIN_ID, GoodsNO, GoodsNO_BM, GoodsName, Qty%1 FROM %2"
                                             " WHERE ListNO = :l AND COALESCE(GIN_ID, 0) <> 0 ORDER BY ID")
                                  .arg(sizeColumns, m_member.lineTable),
                              key);
    if (lines.empty())
        return;
    auto num = [](const QVariantMap& r, const QString& f) { return ColumnValue(r, f); };
    const QString kId = QStringLiteral("ID"), kGin = QStringLiteral("GIN_ID"), kGoods = QStringLiteral("GoodsNO"), kQty = QStringLiteral("Qty");
    QList<qint64> named;
    QList<int> materials;
    for (const QVariantMap& r : lines) {
        const qint64 gin = num(r, kGin).toLongLong();
        if (!named.contains(gin))
            named << gin;
        if (!materials.contains(num(r, kGoods).toInt()))
            materials << num(r, kGoods).toInt();
    }
    // By material first: the batches of a few materials, as a spread line's
    // batch view reads them.
    QHash<qint64, QVariantMap> batches;
    for (const QVariantMap& r : c.rows(QStringLiteral("SELECT GIN_ID, GoodsNO, Qty, Create_Date%1 FROM V_GoodsInAll WHERE DepotNO = :d"
                                                      " AND GoodsNO IN (%2) AND GIN_ID IN (%3)")
                                           .arg(sizeColumns, db::NumberList(materials), db::NumberList(named)),
                                       { { QStringLiteral("d"), depot } }))
        batches.insert(num(r, kGin).toLongLong(), r);
    for (const QVariantMap& r : lines) {
        const qint64 gin = num(r, kGin).toLongLong();
        const auto b = batches.constFind(gin);
        if (b != batches.cend() && num(*b, kGoods).toInt() == num(r, kGoods).toInt())
            continue;
        BatchGone gone { rowOfStoredLine(num(r, kId).toLongLong()), num(r, QStringLiteral("GoodsName")).toString(),
                         num(r, QStringLiteral("GoodsNO_BM")).toString() };
        // Not deleted, perhaps: its bill took it to another depot, or to another material.
        const auto elsewhere = c.rows(QStringLiteral("SELECT b.DepotNO, b.GoodsNO, d.Depot FROM V_GoodsInAll b LEFT JOIN Depot d ON d.DepotNO = b.DepotNO"
                                                     " WHERE b.GIN_ID = :g"),
                                      { { QStringLiteral("g"), gin } });
        if (!elsewhere.empty()) {
            const QVariantMap& e = elsewhere.front();
            if (num(e, kGoods).toInt() != num(r, kGoods).toInt())
                gone.otherMaterial = true;
            else if (num(e, QStringLiteral("DepotNO")).toString() != depot)
                gone.movedTo = num(e, QStringLiteral("Depot")).toString().trimmed().isEmpty() ? num(e, QStringLiteral("DepotNO")).toString()
                                                                                              : num(e, QStringLiteral("Depot")).toString();
        }
        throw gone;
    }
    if (!remainders)
        return;
    // The charges of every other bill, in all and of each size: this bill's
    // lines naming a batch take it before its spread lines, which got only
    // what those left (the stock test below weighs a spread beyond the
    // depot's stock).
    QHash<qint64, QHash<QString, double>> used;
    for (const QVariantMap& r : c.rows(QStringLiteral("SELECT GIN_ID, SUM(Qty) AS Qty%1 FROM GoodsOutAll_Detail WHERE GIN_ID IN (%2)"
                                                      " AND ListNO <> :l GROUP BY GIN_ID")
                                           .arg(sizeSums, db::NumberList(named)),
                                       key)) {
        QHash<QString, double>& u = used[num(r, kGin).toLongLong()];
        u[kQty] = num(r, kQty).toDouble();
        for (const auto& s : sizes)
            u[s.first] = num(r, s.first).toDouble();
    }
    // Where the named takes found no arrangement, nothing moved: what the
    // other bills keep of such a batch is what the best arrangement leaves
    // them, not what they hold as they lie (their spread charges could give
    // way in part).
    for (auto b = room.cbegin(); b != room.cend(); ++b) {
        const QVariantMap batch = batches.value(b.key());
        QHash<QString, double>& u = used[b.key()];
        u[kQty] = num(batch, kQty).toDouble() - b->qty;
        for (auto f = b->sizes.cbegin(); f != b->sizes.cend(); ++f)
            u[f.key()] = num(batch, f.key()).toDouble() - f.value();
    }
    QHash<qint64, double> takenWhole;   // of a batch in room: what the bill's lines took of it so far
    // The lines naming a batch take from it first line first; a batch
    // received after the bill's day holds nothing on it. Its sizes are
    // weighed as a spread weighs them: where the bill uses sizes and the
    // line's add up to its quantity.
    const QDate day = billDate();
    for (const QVariantMap& r : lines) {
        const qint64 gin = num(r, kGin).toLongLong();
        const QVariantMap batch = batches.value(gin);
        const bool later = day.isValid() && num(batch, QStringLiteral("Create_Date")).toDateTime().date() > day;
        const double qty = num(r, kQty).toDouble();
        double sizeTotal = 0;
        for (const auto& s : sizes)
            sizeTotal += num(r, s.first).toDouble();
        const bool bySizes = useSizes() && LineSizesLeaveDepot(m_member.lineTable) && sizeTotal != 0 && std::abs(sizeTotal - qty) < 1e-9;
        QList<QPair<QString, QString>> fields { { kQty, QString() } };
        if (bySizes)
            fields += sizes;
        QHash<QString, double>& u = used[gin];
        for (const auto& [field, caption] : std::as_const(fields)) {
            const double need = num(r, field).toDouble();
            const double left = later ? 0.0 : core::KeptQuantity(num(batch, field).toDouble() - u.value(field));
            if (need > 0 && !(left >= need))
                throw StockShortage { .row = rowOfStoredLine(num(r, kId).toLongLong()),
                                      .left = left,
                                      .goodsName = num(r, QStringLiteral("GoodsName")).toString(),
                                      .goodsCode = num(r, QStringLiteral("GoodsNO_BM")).toString(),
                                      .size = caption,
                                      .goodsNO = num(r, kGoods).toInt(),
                                      .sizeField = caption.isEmpty() ? QString() : field,
                                      .namedBatch = true };
        }
        // The quantity and each size may each be there while the takes
        // whole are not (a take of quantity alone and one by sizes on one
        // batch): what the best arrangement gives them whole bounds them too.
        const auto inRoom = room.constFind(gin);
        if (!later && inRoom != room.cend()) {
            const double left = core::KeptQuantity(inRoom->whole - takenWhole.value(gin));
            if (qty > 0 && !(left >= qty))
                throw StockShortage { .row = rowOfStoredLine(num(r, kId).toLongLong()),
                                      .left = left,
                                      .goodsName = num(r, QStringLiteral("GoodsName")).toString(),
                                      .goodsCode = num(r, QStringLiteral("GoodsNO_BM")).toString(),
                                      .goodsNO = num(r, kGoods).toInt(),
                                      .namedBatch = true };
            takenWhole[gin] += qty;
        }
        for (const auto& f : std::as_const(fields))
            u[f.first] += num(r, f.first).toDouble();
    }
}

TfrmOutgoingBill::MaterialStock TfrmOutgoingBill::readDayStock(const QString& depot)
{
    core::TDM& d = dm();
    if (!billDate().isValid())
        return {};
    QList<int> materials;
    for (const QVariantMap& r : d.conn().rows(QStringLiteral("SELECT DISTINCT GoodsNO FROM %1 WHERE ListNO = :l").arg(m_member.lineTable),
                                              { { QStringLiteral("l"), currentListNO() } }))
        materials << ColumnValue(r, QStringLiteral("GoodsNO")).toInt();
    QStringList sizeFields;
    if (useSizes() && LineSizesLeaveDepot(m_member.lineTable))
        for (const auto& s : core::SizeList(d))
            sizeFields << s.first;
    return core::LeastStockFromDay(d, depot, currentListNO(), materials, billDate(), sizeFields);
}

void TfrmOutgoingBill::testStoredStock(const QString& depot, const QList<qint64>& keptIds, const MaterialStock& dayStock)
{
    core::TDM& d = dm();
    const QString listNO = currentListNO();
    db::Dataset stored(&d.conn());
    stored.setSql(QStringLiteral("SELECT ID, ListNO, GoodsNO, GoodsNO_BM, GoodsName, Qty, StockQty FROM %1 WHERE ListNO = :l ORDER BY ID")
                      .arg(m_member.lineTable));
    stored.setParam(QStringLiteral("l"), listNO);
    stored.open();
    QList<int> asStored;
    for (int row = 0; row < stored.recordCount(); ++row)
        if (keptIds.contains(stored.valueAt(row, QStringLiteral("ID")).toLongLong()))
            asStored << row + 1;
    // Read by day, every line not taking what it took when stored weighs
    // against the stock read once for the bill; one taking what it took
    // then, against every movement, as it was then.
    const bool byDay = billDate().isValid();
    const bool fits = core::CheckGoodsStock(d, stored, [&](int row, int goodsNO) {
        return byDay && !asStored.contains(row) ? dayStock.value(goodsNO).value(QStringLiteral("Qty"))
                                                : core::GetGoodsStockQty(d, depot, listNO, goodsNO);
    });
    if (fits) {
        // Each line keeps the stock it was tested against.
        stored.applyUpdates(m_member.lineTable);
        return;
    }
    throw StockShortage { .row = rowOfStoredLine(stored.value(QStringLiteral("ID")).toLongLong()),
                          .left = stored.asFloat(QStringLiteral("StockQty")),
                          .goodsName = stored.asString(QStringLiteral("GoodsName")),
                          .goodsCode = stored.asString(QStringLiteral("GoodsNO_BM")),
                          .goodsNO = stored.asInt(QStringLiteral("GoodsNO")),
                          .takenBefore = d.cdsGoodsUsed.value(stored.asInt(QStringLiteral("GoodsNO")), 0.0) };
}

void TfrmOutgoingBill::testStoredSizes(const QString& depot, const QList<qint64>& keptIds, const MaterialStock& dayStock)
{
    if (!useSizes() || !LineSizesLeaveDepot(m_member.lineTable))
        return;
    core::TDM& d = dm();
    db::Connection& c = d.conn();
    const auto& sizes = core::SizeList(d);
    if (sizes.isEmpty())
        return;
    QString sizeColumns;
    QStringList sizeFields;
    for (const auto& s : sizes) {
        sizeColumns += QStringLiteral(", ") + s.first;
        sizeFields << s.first;
    }
    const QString listNO = currentListNO();
    const auto lines = c.rows(QStringLiteral("SELECT ID, GoodsNO, GoodsNO_BM, GoodsName, Qty%1 FROM %2 WHERE ListNO = :l ORDER BY ID")
                                  .arg(sizeColumns, m_member.lineTable),
                              { { QStringLiteral("l"), listNO } });
    // The lines weighed by sizes, as the spread takes them: their sizes add
    // up to their quantity.
    QList<QVariantMap> sized;
    QList<int> materials;
    for (const QVariantMap& r : lines) {
        double total = 0;
        for (const auto& s : sizes)
            total += ColumnValue(r, s.first).toDouble() * core::SizePairWeight(d, s.second);
        if (total == 0 || std::abs(total - ColumnValue(r, QStringLiteral("Qty")).toDouble()) >= 1e-9)
            continue;
        sized << r;
        const int goodsNO = ColumnValue(r, QStringLiteral("GoodsNO")).toInt();
        if (!materials.contains(goodsNO))
            materials << goodsNO;
    }
    if (sized.isEmpty())
        return;
    // The stock of each size this bill's day may take without this bill: the
    // running stock of that day and every later day, as the stock query sums
    // it; the bill's lines take from it line by line. A line that takes what
    // it took when it was stored is weighed against every movement, as then.
    const MaterialStock byDay = billDate().isValid() ? dayStock : core::LeastStockFromDay(d, depot, listNO, materials, billDate(), sizeFields);
    const bool anyKept = std::any_of(sized.cbegin(), sized.cend(), [&](const QVariantMap& r) {
        return keptIds.contains(ColumnValue(r, QStringLiteral("ID")).toLongLong());
    });
    const auto whole = anyKept ? core::LeastStockFromDay(d, depot, listNO, materials, {}, sizeFields) : byDay;
    QHash<QPair<int, QString>, double> used;
    for (const QVariantMap& r : std::as_const(sized)) {
        const int goodsNO = ColumnValue(r, QStringLiteral("GoodsNO")).toInt();
        const auto& stock = keptIds.contains(ColumnValue(r, QStringLiteral("ID")).toLongLong()) ? whole : byDay;
        for (const auto& s : sizes) {
            const double need = ColumnValue(r, s.first).toDouble();
            double& u = used[{ goodsNO, s.first }];
            const double left = stock.value(goodsNO).value(s.first) - u;
            if (need > 0 && need > left + 1e-9 * std::max(1.0, need))
                throw StockShortage { .row = rowOfStoredLine(ColumnValue(r, QStringLiteral("ID")).toLongLong()),
                                      .left = left,
                                      .goodsName = ColumnValue(r, QStringLiteral("GoodsName")).toString(),
                                      .goodsCode = ColumnValue(r, QStringLiteral("GoodsNO_BM")).toString(),
                                      .size = s.second,
                                      .goodsNO = goodsNO,
                                      .sizeField = s.first,
                                      .takenBefore = u };
            u += need;
        }
    }
}

void TfrmOutgoingBill::bbSaveClick()
{
    Q_EMIT focusLines();
    if (AdoItem.state() != db::DatasetState::Browse)
        AdoItem.post();
    if (!CheckBill())
        return;
    core::TDM& dm = this->dm();
    const QString listNO = currentListNO();
    const QString depot = depotNO();
    const auto write = [&] {
        NewChargeDataset(dm, ADODetail2);
        QList<LineShortfall> shortfalls;
        NamedBatchRoom namedRoom;
        // Read by day whatever the setting: with the stock test off too a
        // bill dated back takes the batches of its day, spread charges of
        // later bills moving on where the depot holds what it takes, so no
        // batch is charged beyond what it holds for want of a move. Only
        // the stock test refuses what no arrangement covers.
        const DayReading reading = dm.sys.isCheckGStockQty ? DayReading::ByDay : DayReading::ByDayWhereStockHolds;
        const QList<int> kept = keepStoredCharges(
            AllocateStockBatches(dm, m_member, AdoItem, ADODetail2, listNO, depot, billDate(), useSizes(), reading, &shortfalls, &namedRoom));
        // A line keeping its stored charges takes what it took before.
        shortfalls.erase(std::remove_if(shortfalls.begin(), shortfalls.end(), [&](const LineShortfall& s) { return kept.contains(s.row); }),
                         shortfalls.end());
        AllocateLinkRows();
        writeBill();
        testNamedBatches(depot, dm.sys.isCheckGStockQty, namedRoom);
        if (dm.sys.isCheckGStockQty) {
            QList<qint64> keptIds;
            for (int row : kept)
                keptIds << AdoItem.valueAt(row - 1, QStringLiteral("ID")).toLongLong();
            const MaterialStock dayStock = readDayStock(depot);
            testStoredStock(depot, keptIds, dayStock);
            testStoredSizes(depot, keptIds, dayStock);
            testDayBatches(shortfalls);
        }
        // A transfer's lines are batches of the depot it sends to: without
        // the stock test the lines waiting there take them.
        if (m_member.kind == OutgoingKind::Transfer)
            TakeUpWaitingLinesOf(dm, QStringLiteral("GoodsMove_Master"), QStringLiteral("GoodsMove_Item"), QStringLiteral("ToDepotNO"), listNO);
    };
    LinesBeforeSave before(AdoItem);
    bool saved = false;
    framework::ScopeExit putBack([&] {
        try {
            if (!saved)
                before.restore();
        } catch (const std::exception&) {
            // Leaving after an error already on its way to the clerk.
        }
    });
    try {
        saved = saveUnique(write);
    } catch (const StockShortage& s) {
        before.restore();
        m_shortNamedLater = s.namedLater;
        // A batch a line names is weighed by itself: the day's stock says
        // nothing of it.
        m_heldLater = s.namedBatch ? std::nullopt : laterHolders(s.row, s.goodsNO, s.sizeField, s.left, s.takenBefore, s.dayBatches);
        framework::ScopeExit plain([this] {
            m_shortNamedLater = false;
            m_heldLater.reset();
        });
        // Rolled back, the window holds its edits again; told once the lock
        // is gone, with the refused line current.
        QString refusal;
        if (s.row >= 0 && !s.size.isEmpty()) {
            // What is left of one size is no line's stock: only told.
            AdoItem.setRecNo(s.row + 1);
            m_shortSize = ShortSize { s.size, s.left };
            framework::ScopeExit forget([this] { m_shortSize.reset(); });
            refusal = StockRefusal();
        } else if (s.row >= 0) {
            AdoItem.setRecNo(s.row + 1);
            AdoItem.edit();
            AdoItem.setValue(QStringLiteral("StockQty"), s.left);
            AdoItem.post();
            refusal = StockRefusal();
        } else {
            const QString size = s.size.isEmpty() ? QString() : s.size + QStringLiteral("码");
            refusal = shortStockWords(s.goodsName, s.goodsCode, size, s.left,
                                      laterWords(s.namedLater, m_heldLater ? m_heldLater->counts : QStringList(), m_heldLater.has_value()),
                                      m_heldLater ? dayStockWords(billDate(), size, m_heldLater->dayStock, QString()) : QString());
        }
        UpdateBillButtons(editing());
        dm.prompt().message(refusal, QStringLiteral("提示"), core::Icon::Warning, core::Ok, core::Ok);
        return;
    } catch (const ChargesLost& g) {
        before.restore();
        if (g.row >= 0)
            AdoItem.setRecNo(g.row + 1);
        UpdateBillButtons(editing());
        dm.prompt().message(QStringLiteral("物料“%1(%2)”在本仓库%3及以前入库的批次都已没有结存，此行已出库的批次记录不能取消，不可修改此条记录！"
                                           "请核对单据日期、仓库和数量。")
                                .arg(g.goodsName, g.goodsCode, billDate().toString(QStringLiteral("yyyy-M-d"))),
                            QStringLiteral("提示"), core::Icon::Warning, core::Ok, core::Ok);
        return;
    } catch (const BatchGone& g) {
        before.restore();
        if (g.row >= 0)
            AdoItem.setRecNo(g.row + 1);
        UpdateBillButtons(editing());
        const QString text = g.otherMaterial        ? BatchOtherMaterialMessage.arg(g.goodsName, g.goodsCode)
                             : !g.movedTo.isEmpty() ? BatchMovedMessage.arg(g.goodsName, g.goodsCode, g.movedTo)
                                                    : BatchGoneMessage.arg(g.goodsName, g.goodsCode);
        dm.prompt().message(text, QStringLiteral("提示"), core::Icon::Warning, core::Ok, core::Ok);
        return;
    }
    if (!saved) {
        UpdateBillButtons(editing());
        return;
    }
    ADODetail2.close();
    LoadBillDetail();
    UpdateBillButtons(editing());
}

void TfrmOutgoingBill::AddMoneyField()
{
    db::FieldDef money;
    money.name = QStringLiteral("Money");
    money.type = db::FieldType::Float;
    money.kind = db::FieldKind::Calculated;
    money.displayLabel = QStringLiteral("金额");
    money.inUpdate = false;
    AdoItem.addField(money);
    AdoItem.onCalcFields = [](db::Dataset& ds) {
        const QVariant q = ds.value(QStringLiteral("Qty"));
        const QVariant p = ds.value(QStringLiteral("Price"));
        ds.setValue(QStringLiteral("Money"), db::TimesOrNull(q, p), true);
    };
}

void TfrmOutgoingBill::ShowOutgoingLines(const QList<QPair<QString, QString>>& columns)
{
    const core::SysParams& s = dm().sys;
    showLineColumns(columns);
    if (AdoItem.hasField(QStringLiteral("Unit")))
        AdoItem.field(QStringLiteral("Unit")).readOnly = true;
    AdoItem.field(QStringLiteral("Qty")).displayFormat = core::DecimalFormatMask(s.QtyPoint_G);
    AdoItem.field(QStringLiteral("Price")).displayFormat = core::DecimalFormatMask(s.PricePoint);
    AdoItem.field(QStringLiteral("Money")).displayFormat = core::DecimalFormatMask(s.MoneyPoint);
    core::Tint(AdoItem, QStringLiteral("Qty"), core::InfoColour, core::TintAt::Footer);
    core::Tint(AdoItem, QStringLiteral("Money"), core::MoneyGreen, core::TintAt::Footer);
    lineFooters = { framework::ColumnFooter { QStringLiteral("GoodsName"), framework::FooterKind::Static, QStringLiteral("合计") },
                    framework::ColumnFooter { QStringLiteral("Qty"), framework::FooterKind::Sum, {} },
                    framework::ColumnFooter { QStringLiteral("Money"), framework::FooterKind::Sum, {} } };
}

void TfrmOutgoingBill::SetLineColumnsReadOnly(bool flag)
{
    static const QStringList open { QStringLiteral("Price"), QStringLiteral("Qty"), QStringLiteral("SaleOrder"),
                                    QStringLiteral("ProductNO"), QStringLiteral("Memo1") };
    m_columnsLocked = flag;
    // Unlocking frees what the lock took, also columns hidden since (sizes).
    for (const QString& name : std::as_const(m_lockedColumns))
        if (AdoItem.hasField(name))
            AdoItem.field(name).readOnly = false;
    m_lockedColumns.clear();
    if (!flag)
        return;
    for (int i = 0; i < AdoItem.fieldCount(); ++i) {
        db::FieldDef& f = AdoItem.fieldAt(i);
        if (f.visible && f.kind == db::FieldKind::Data && !open.contains(f.name) && f.name != QLatin1String("Unit")) {
            f.readOnly = true;
            m_lockedColumns << f.name;
        }
    }
}

bool TfrmOutgoingBill::CheckLines(bool zeroOnly)
{
    const int keep = AdoItem.recNo();
    for (int row = 1; row <= AdoItem.recordCount(); ++row) {
        AdoItem.setRecNo(row);
        const double qty = AdoItem.asFloat(QStringLiteral("Qty"));
        if (AdoItem.asInt(QStringLiteral("GoodsNO")) == 0)
            return refuseLine(row, QStringLiteral("[物料名称]不能为空，请先输入！"));
        if (zeroOnly && qty == 0)
            return refuseLine(row, QStringLiteral("[数量]不能为零，请先输入！"));
        if (!zeroOnly && !(qty > 0))
            return refuseLine(row, QStringLiteral("[数量]必须要大于零，请先修正！"));
        const QString sizes = lineSizeRefusal(AdoItem);
        if (!sizes.isEmpty())
            return refuseLine(row, sizes);
    }
    if (keep > 0)
        AdoItem.setRecNo(keep);
    return true;
}

QString TfrmOutgoingBill::ShortStockMessage(const QString& verb) const
{
    const QString size = m_shortSize ? m_shortSize->caption + QStringLiteral("码") : QString();
    const double left = m_shortSize ? m_shortSize->left : AdoItem.asFloat(QStringLiteral("StockQty"));
    const QString unit = AdoItem.asString(QStringLiteral("Unit"));
    // The day shows more than is left: what it shows, what is left to
    // take, and what holds the rest.
    const QString what = m_heldLater ? dayStockWords(billDate(), size, m_heldLater->dayStock, unit) + core::StockLeftWords(left, unit)
                                           + QStringLiteral("可以") + verb
                                     : core::StockLeftWords(left, unit);
    return size + QStringLiteral("库存不足，") + what
           + laterWords(m_shortNamedLater, m_heldLater ? m_heldLater->counts : QStringList(), m_heldLater.has_value())
           + QStringLiteral("，请核对后再") + verb + QStringLiteral("！");
}

void TfrmOutgoingBill::takeMaterial(bool found, int goodsNO, const QString& code, const QString& name, const QString& unit,
                                    double costPrice)
{
    TfrmMaterialBill::takeMaterial(found, goodsNO, code, name, unit, costPrice);
    if (!found || !TypedLinesTakeStock)
        return;
    // A typed material proposes the depot's whole stock of it, as much as the
    // bill's day may take.
    const double stock = core::GetGoodsStockQty(dm(), depotNO(), currentListNO(), goodsNO, billDate());
    AdoItem.setValue(QStringLiteral("Qty"), stock);
    AdoItem.setValue(QStringLiteral("StockQty"), stock);
}

QList<framework::SourceModel> TfrmOutgoingBill::pickedMaterials() const
{
    framework::SourceModel batch { QStringLiteral("GIN_ID"), QStringLiteral("V_GoodsInAll"), QStringLiteral("GIN_ID"),
                                   QStringLiteral("库存") };
    batch.kept = framework::SourceModel::Kept::Material;
    batch.refusedAtSave = false;
    return { batch };
}

bool TfrmOutgoingBill::depotEditable() const
{
    return !FixDepotWithLines || !AdoItem.active() || AdoItem.recordCount() == 0;
}

void TfrmOutgoingBill::DataSource1DataChange()
{
    TfrmMaterialBill::DataSource1DataChange();
    if (!FixDepotWithLines)
        return;
    for (auto& e : headerEditors)
        if (e.field == m_member.depotField)
            e.readOnly = !depotEditable() || headerReadOnly();
    Q_EMIT buttonsChanged();
}

void TfrmOutgoingBill::PickStock(bool batches, bool reloadLines)
{
    core::TDM& d = dm();
    std::unique_ptr<framework::TfrmGetBase1> picker;
    TfrmGetDataGInID* batchPicker = nullptr;
    if (batches) {
        auto p = std::make_unique<TfrmGetDataGInID>(d);
        p->DepotNO = depotNO();
        p->BillDate = billDate();
        batchPicker = p.get();
        picker = std::move(p);
    } else {
        auto p = std::make_unique<TfrmGetDataStockPD>(d);
        p->DepotNO = depotNO();
        picker = std::move(p);
    }
    // The picked rows go in after the lines are read again: the clerk says
    // whether his unsaved lines may go before he picks, not after.
    if (reloadLines && !dropUnsavedLinesAsked())
        return;
    picker->FormShow();
    if (!d.prompt().runDialog(*picker) || !picker->accepted() || !connectionAlive())
        return;
    if (reloadLines && !ReloadLinesForPick())
        return;
    const auto& sizes = core::SizeList(d);
    AppendPickedLines(
        picker->AdoGetData,
        [&](const db::Dataset& row) {
            for (const char* f : { "GoodsNO", "GoodsNO_BM", "GoodsName", "Unit", "Price" })
                AdoItem.setValue(QLatin1String(f), row.value(QLatin1String(f)), true);
            if (batches) {
                AdoItem.setValue(QStringLiteral("GIN_ID"), row.value(QStringLiteral("GIN_ID")));
                for (const QString& f : PickedBatchTexts) {
                    const QString v = row.asString(f).trimmed();
                    if (!v.isEmpty())
                        AdoItem.setValue(f, v);
                }
            }
            // The remainder as the clerk sees it: worked from many charges,
            // it is taken as quantities are kept (core::KeptQuantity).
            for (const auto& s : sizes)
                if (row.hasField(s.first) && core::KeptQuantity(row.asFloat(s.first)) > 0)
                    AdoItem.setValue(s.first, core::KeptQuantity(row.asFloat(s.first)));
            double left = core::KeptQuantity(row.asFloat(QStringLiteral("SQty")));
            // The batches ticked give together no more than the material's
            // stock from the bill's day on: the rows after it give what is left.
            if (batchPicker) {
                const auto cap = batchPicker->OfferedInAll.find(row.asInt(QStringLiteral("GoodsNO")));
                if (cap != batchPicker->OfferedInAll.end()) {
                    left = std::min(left, core::KeptQuantity(*cap));
                    *cap -= left;
                }
            }
            AdoItem.setValue(QStringLiteral("Qty"), left);
            AdoItem.setValue(QStringLiteral("StockQty"), left);
        },
        [batchPicker](const db::Dataset& row) {
            if (batchPicker) {
                const auto cap = batchPicker->OfferedInAll.constFind(row.asInt(QStringLiteral("GoodsNO")));
                if (cap != batchPicker->OfferedInAll.cend() && !(core::KeptQuantity(*cap) > 0))
                    return false;
            }
            return core::KeptQuantity(row.asFloat(QStringLiteral("SQty"))) > 0;
        });
}

void TfrmOutgoingBill::AddStockPickItems(QList<framework::ToolItem>& items, std::function<framework::ToolState(bool)> totals,
                                         std::function<framework::ToolState(bool)> batches, bool onlyWhileEditing) const
{
    TfrmOutgoingBill* w = self<TfrmOutgoingBill>();
    items << framework::ToolForm::item("bbGetHZ", QStringLiteral("选取库存..."), QStringLiteral("Ctrl+H"));
    items.back().shortcut = QStringLiteral("Ctrl+H");
    items.back().run = [w] { w->bbGetHZExecute(); };
    items.back().pick = onlyWhileEditing;
    items.back().state = std::move(totals);
    items << framework::ToolForm::item("bbGetMX", QStringLiteral("选取库存明细..."), QStringLiteral("Ctrl+M"));
    items.back().shortcut = QStringLiteral("Ctrl+M");
    items.back().run = [w] { w->bbGetMXExecute(); };
    items.back().pick = onlyWhileEditing;
    items.back().state = std::move(batches);
}

std::function<framework::ToolState(bool)> TfrmOutgoingBill::batchPickWhile(std::function<bool()> mayPick) const
{
    const TfrmOutgoingBill* w = this;
    return [w, mayPick = std::move(mayPick)](bool) {
        const bool batches = w->dm().sys.isGetGInID;
        return framework::ToolState{ mayPick() && batches, batches, false };
    };
}

void TfrmOutgoingBill::bbGetHZExecute()
{
    if (editing())
        PickStock(false, false);
}

void TfrmOutgoingBill::bbGetMXExecute()
{
    // The lines are read again before the picked batches go in (the batches
    // offered were read without the unsaved lines): the clerk is asked
    // before the picker opens.
    if (editing() && dm().sys.isGetGInID)
        PickStock(true, true);
}

bool TfrmOutgoingBill::ReloadLinesForPick()
{
    try {
        if (AdoItem.state() != db::DatasetState::Browse)
            AdoItem.cancel();
        AdoItem.cancelUpdates();
        LoadBillDetail();
    } catch (const db::DbError& e) {
        core::ShowDbError(dm().prompt(), e);
        return false;
    }
    return true;
}

void TfrmOutgoingBill::AppendPickedLines(db::Dataset& rows, const std::function<void(const db::Dataset&)>& fill,
                                         const std::function<bool(const db::Dataset&)>& wanted)
{
    core::TDM& d = dm();
    rows.setFilter(QStringLiteral("IsGet= 1"));
    const int count = rows.recordCount();
    const QString listNO = currentListNO();
    const bool locked = m_columnsLocked;
    AdoItem.disableControls();
    framework::ScopeExit restore([&] {
        AdoItem.enableControls();
        setProgress(0, 0);
        SetLineColumnsReadOnly(locked);
        core::ActivateIme(d, d.ImeName);
    });
    // The pickers fill the columns a locked grid keeps from typing.
    SetLineColumnsReadOnly(false);
    setProgress(0, count);
    int n = 0;
    quietly([&] {
        for (rows.first(); !rows.eof(); rows.next()) {
            setProgress(++n, count);
            if (wanted && !wanted(rows))
                continue;
            AdoItem.append();
            AdoItem.setValue(QStringLiteral("ListNO"), listNO);
            fill(rows);
            AdoItem.post();
        }
    });
}

void TfrmOutgoingBill::bbAlldelClick()
{
    if (AdoMaster.active() && !AdoMaster.isEmpty())
        qryShare << QStringLiteral("DELETE FROM GoodsOutAll_Detail WHERE ListNO=") + db::quoted(currentListNO());
    TfrmMaterialBill::bbAlldelClick();
}

} // namespace materials
