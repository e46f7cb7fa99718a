/*
 * Fits the sizes of the current document line to its quantity where the site uses no sizes.
 * FitPartToOpenSizes decides whether the line needs fitting; OpenSizesBesideLine supplies the
 * limits by summing what the source rows have open per size and taking off the other lines that
 * share a source. Both read the dataset's current row, so the caller must already stand on the
 * line concerned.
 */
#include "sales/RaisedPart.h"

#include "core/ServiceUtil.h"
#include "core/Sizes.h"
#include "db/Dataset.h"
#include "framework/Base2.h"
#include "framework/SizeFit.h"

#include <algorithm>

namespace sales {

QList<double> OpenSizesBesideLine(core::TDM& dm, const db::Dataset& lines, const OrderAllocation& a)
{
    const int key = lines.fieldIndex(a.keyColumn);
    const int where = lines.fieldIndex(QStringLiteral("WhereSQL"));
    auto idsOf = [&](int row) {
        const qint64 id = key < 0 ? 0 : lines.valueAt(row, key).toLongLong();
        // The key column wins; the ids in WhereSQL are read only when the key column is missing or
        // holds 0.
        if (id != 0)
            return QList<qint64>{ id };
        return where < 0 ? QList<qint64>() : PickedLineIds(lines.valueAt(row, where).toString(), a.keyExpr);
    };
    const int current = lines.currentRow();
    if (!a.lineTakes(lines, current))
        return {};
    const QList<qint64> ids = idsOf(current);
    // Where each value of the group column books its takes apart (the
    // output's process), the lines of another value take nothing of this one.
    const int group = a.groupField.isEmpty() ? -1 : lines.fieldIndex(a.groupField);
    const QString ownGroup = group < 0 ? QString() : lines.valueAt(current, group).toString();
    if (ids.isEmpty() || !a.candidates)
        return {};
    const auto& sizes = core::SizeList(dm);
    QList<double> open(sizes.size(), 0.0);
    // Each source row counts from 0 up, so rows with 5 and -2 open give 5, not 3.
    for (const QVariantMap& r : dm.conn().rows(a.candidates(IdListCondition(ids, a.keyExpr), QString(), a.listNO)))
        for (int k = 0; k < sizes.size(); ++k)
            open[k] += qMax(0.0, core::detail::column(r, sizes.at(k).first).toDouble());
    for (int row = 0; row < lines.recordCount(); ++row) {
        if (row == current || (group >= 0 && lines.valueAt(row, group).toString() != ownGroup) || !a.lineTakes(lines, row))
            continue;
        const QList<qint64> other = idsOf(row);
        if (std::none_of(other.cbegin(), other.cend(), [&ids](qint64 id) { return ids.contains(id); }))
            continue;
        for (int k = 0; k < sizes.size(); ++k) {
            const int f = lines.fieldIndex(sizes.at(k).first);
            if (f >= 0)
                open[k] -= qMax(0.0, core::detail::toDouble(lines.valueAt(row, f)));
        }
    }
    // The other lines may take more than is open: 10 open less 12 taken becomes 0, never a
    // negative limit.
    for (double& v : open)
        v = qMax(0.0, v);
    return open;
}

void FitPartToOpenSizes(core::TDM& dm, const framework::TfrmBase2& bill, db::Dataset& line, const OrderAllocation& a,
                        const QString& qtyField)
{
    if (!dm.sys.isNoUseSize)
        return;
    const double total = core::SumSizeQty(dm, line);
    // The tolerance of 1e-9 absorbs floating-point noise in the summed sizes.
    if (total == 0 || qAbs(total - line.asFloat(qtyField)) <= 1e-9 || !bill.lineSizesChanged(line, qtyField))
        return;
    framework::FitSizesToQty(dm, line, qtyField, OpenSizesBesideLine(dm, line, a));
}

} // namespace sales
