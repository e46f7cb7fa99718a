/*
 * Keeps the shared part of a delivery note: its pick lists, a new header's defaults, the sale type
 * the workstation is bound to, and a guard on sample lines that output entries have used. Depots
 * and the sale type are held as members and read again on each use, so loadLists and
 * readWorkstationSaleType have to run before a new note can take its defaults from them. The guard
 * runs during a save or delete and answers with a refusal text, or an empty string to let it go
 * on.
 */
#include "sales/DeliveryBill.h"

#include "core/Keys.h"
#include "core/Settings.h"
#include "core/Sizes.h"
#include "framework/QuietWalk.h"
#include "sales/OrderAllocation.h"
#include "sales/SalesCommon.h"

#include <QSqlQuery>

namespace sales {

TfrmDeliveryBill::TfrmDeliveryBill(core::TDM& dm, const QString& caption, int moduleNo, QObject* parent)
    : framework::TfrmBase2(dm, caption, moduleNo, parent)
{
    LinkTypedModels = true;
    nameRecords(AdoMaster, QStringLiteral("CustomerNO"), framework::NamedKind::Customer, QStringLiteral("Customer"));
    nameRecords(AdoItem, QStringLiteral("P_ID"), framework::NamedKind::Product, QStringLiteral("ProductNO"));
    // The lambda searches Depots when it is called, so it also sees the list that bbAddListClick
    // reloads. A key found in no pair gives an empty name.
    nameRecords(AdoMaster, QStringLiteral("DepotNO"), framework::NamedKind::Depot, {}, [this](const QVariant& key) {
        for (const auto& d : std::as_const(Depots))
            if (d.first == key.toString().trimmed())
                return d.second;
        return QString();
    });
}

void TfrmDeliveryBill::guardSampleOutput()
{
    UseGuard sampled;
    sampled.table = QStringLiteral("Sale_Item");
    sampled.changes = true;
    sampled.refusal = [this](const QList<qint64>& ids, bool deleted) { return sampleOutputRefusal(ids, deleted); };
    addUseGuard(sampled);
}

QString TfrmDeliveryBill::sampleOutputRefusal(const QList<qint64>& ids, bool deleted)
{
    // The lock comes before any reading of Output_Item; taken later, an output save could slip in
    // between the sums read here and the delivery lines being stored.
    lockSourceLines(QStringLiteral("Sale_Item"), ids);
    db::Connection& c = dm().conn();
    // Both statements append this directly to the table name, so IdListCondition has to bring its
    // own WHERE.
    const QString taken = IdListCondition(ids, QStringLiteral("ProductID")) + QStringLiteral(" AND Make_ListNO = '样品'");
    if (deleted)
        return c.scalar(QStringLiteral("SELECT COUNT(*) FROM Output_Item") + taken).toLongLong() > 0
            ? QStringLiteral("此记录在产量录入中已经使用，不能删除此条发货记录！")
            : QString();

    // Each changed line's columns it lowered, with their new figures; a
    // column not lowered is no fault of this save, whatever is stored.
    const QStringList outputColumns = c.columnsOf(QStringLiteral("Output_Item"));
    // The position in this list is the key used in lowered, and position + 1 is the column in the
    // query below, because ProductID comes first there. Sizes missing from either side are left
    // out, since a SUM over a column Output_Item lacks would fail the whole statement.
    QStringList columns = { QStringLiteral("Qty") };
    for (const auto& s : core::SizeList(dm()))
        if (AdoItem.hasField(s.first) && outputColumns.contains(s.first, Qt::CaseInsensitive))
            columns << s.first;
    QMap<qint64, QMap<int, double>> lowered;
    {
        const framework::QuietWalk walk(AdoItem);
        for (int r = 0; r < AdoItem.recordCount(); ++r) {
            const qint64 id = AdoItem.valueAt(r, QStringLiteral("ID")).toLongLong();
            if (!ids.contains(id))
                continue;
            // valueAt counts rows from 0 and setRecNo from 1. asFloat and oldValue take no row, so
            // the line must be made current before they are read.
            AdoItem.setRecNo(r + 1);
            for (int k = 0; k < columns.size(); ++k)
                if (AdoItem.asFloat(columns.at(k)) < AdoItem.oldValue(columns.at(k)).toDouble() - 1e-9)
                    lowered[id].insert(k, AdoItem.asFloat(columns.at(k)));
        }
    }
    if (lowered.isEmpty())
        return {};
    QString sums;
    for (const QString& col : std::as_const(columns))
        sums += QStringLiteral(", SUM(%1)").arg(col);
    // One row per delivery line that has output. A line without output gives no row and may be
    // lowered freely; a line with output that was not lowered gets an empty map and is passed
    // over.
    QSqlQuery q = c.query(QStringLiteral("SELECT ProductID%1 FROM Output_Item%2 GROUP BY ProductID").arg(sums, taken));
    while (q.next()) {
        const qint64 id = q.value(0).toLongLong();
        const QMap<int, double> now = lowered.value(id);
        for (auto it = now.cbegin(); it != now.cend(); ++it) {
            // A quantity cut from 10 to 8 is stored as 8: output of 9 refuses the save, output of
            // 8 lets it through. The small margin keeps rounding in the stored sums from causing a
            // refusal.
            if (q.value(it.key() + 1).toDouble() <= it.value() + 1e-9)
                continue;
            // Moves to the offending line before the signal, so the window focuses the lines with
            // that one current.
            AdoItem.locate(QStringLiteral("ID"), id);
            Q_EMIT focusLines();
            return QStringLiteral("此记录在产量录入中已经使用，不能再更改此条发货记录！\n"
                                  "数量只能改小到不少于产量录入已取的数量（各尺码也一样），请修改后再保存。");
        }
    }
    return {};
}

void TfrmDeliveryBill::loadLists()
{
    core::TDM& d = dm();
    LoadDeliveryLists(d, SaleTypes, PayTypes, Shippers, SizeTypes, Depots);
    for (int i = 0; i < 5; ++i)
        m_pickLists[i] = SystemList(d, QString::fromUtf8(ProductListTypes[i]));
}

QString TfrmDeliveryBill::readWorkstationSaleType()
{
    // Must be set before listTail, which builds its condition from this member.
    WorkstationSaleType = core::ReadUserSettings(dm().AppPath).SaleType.trimmed();
    return listTail();
}

// The condition ends in a blank so the order can follow it: "AND SaleType='A' ORDER BY State,
// BillNO DESC", or just the ORDER BY when no type is bound.
QString TfrmDeliveryBill::listTail() const
{
    return saleTypeCondition() + QStringLiteral("ORDER BY State, BillNO DESC");
}

QString TfrmDeliveryBill::saleTypeCondition() const
{
    return WorkstationSaleType.isEmpty() ? QString() : QStringLiteral("AND SaleType=%1 ").arg(db::quoted(WorkstationSaleType));
}

void TfrmDeliveryBill::bbAddListClick()
{
    framework::TfrmBase2::bbAddListClick();
    core::TDM& d = dm();
    Quietly(m_inFieldChange, [&] {
        if (!WorkstationSaleType.isEmpty()) {
            AdoMaster.setValue(QStringLiteral("SaleType"), WorkstationSaleType);
            BillFilter = QStringLiteral("AND SaleType=%1").arg(db::quoted(WorkstationSaleType));
        } else {
            AdoMaster.setValue(QStringLiteral("SaleType"), SaleTypes.isEmpty() ? QVariant() : QVariant(SaleTypes.first()));
        }
        // Numbering by date passes no sale-type condition; otherwise the bound type's condition
        // narrows the series being continued.
        QString number = d.sys.isAutoAddBillNoByDate
            ? core::NextBillNO(d, {}, QStringLiteral("yyyymmdd"), {}, {})
            : core::NextBillNO(d, {}, {}, saleTypeCondition().trimmed(), {});
        // The first note of a series has no number to continue: it opens one
        // on the day's date, which the later notes then count on from.
        if (number.isEmpty())
            number = core::NextBillNO(d, {}, QStringLiteral("yyyymmdd"), {}, {});
        AdoMaster.setValue(QStringLiteral("BillNO"), number);
        AdoMaster.setValue(QStringLiteral("PayType"), PayTypes.isEmpty() ? QVariant() : QVariant(PayTypes.first()));
        AdoMaster.setValue(QStringLiteral("IsUseSize"), d.sys.DefaultUseSize ? 1 : 0);
        AdoMaster.setValue(QStringLiteral("SizeTypeNO"), SizeTypes.isEmpty() ? QVariant() : QVariant(SizeTypes.first().first));
        // Without 发货仓库 on the window the note takes the first depot
        // unseen: from the depots as they are now, not as the window found
        // them (one deleted since would refuse every new note, and the clerk
        // could choose no other).
        bool depotShown = false;
        for (const framework::HeaderEditor& e : std::as_const(headerEditors))
            depotShown = depotShown || e.field.compare(QLatin1String("DepotNO"), Qt::CaseInsensitive) == 0;
        if (!depotShown)
            Depots = ProductDepots(d);
        AdoMaster.setValue(QStringLiteral("DepotNO"), Depots.isEmpty() ? QVariant() : QVariant(Depots.first().first));
        // Runs last among the defaults, so a kind of note can replace a shared value, and still
        // inside the quiet block.
        newBillDefaults();
    });
    // Needs IsUseSize and SizeTypeNO of the new header, so it follows the block that sets them.
    applySizeColumns();
    Q_EMIT linesReloaded();
}

void TfrmDeliveryBill::Add_2Click()
{
    bbAddListClick();
    framework::TfrmBase2::Add_2Click();
}

} // namespace sales
