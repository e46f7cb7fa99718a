/*
 * Runs the copy in a fixed order: the checks and the question, then the reading of the first row,
 * then the writes. The early returns all come before the first edit. The copy moves the dataset's
 * current row and does not put it back.
 */
#include "framework/RangeCopy.h"

#include "core/Prompter.h"
#include "framework/Base2.h"

#include <algorithm>

namespace framework {

void CopyRangeValue(TfrmBase2& bill, const QString& column, int markA, int markB, const RangeCopy& how)
{
    db::Dataset& lines = bill.AdoItem;
    if (!lines.active() || lines.isEmpty() || !how.columns.contains(column))
        return;
    if (bill.dm().prompt().message(QStringLiteral("真的要执行选中区域的值自动复制的操作吗？"), QStringLiteral("请确认"),
                                   core::Icon::Question, core::Ok | core::Cancel, core::Cancel)
        != core::Ok)
        return;
    if (bill.lineGridReadOnly() || markA <= 0 || markB <= 0)
        return;
    const int first = std::min(markA, markB);
    // Marks 7 and 3 on a bill of 5 lines give first 3 and last 5: row 3 is read, rows 4 and 5 are
    // written.
    const int last = std::min(std::max(markA, markB), lines.recordCount());
    lines.setRecNo(first);
    const QVariant value = lines.value(column);
    if (how.skipBlank && (value.isNull() || value.toString().isEmpty()))
        return;
    // Read before the loop, while the first row is still the current one.
    const QList<QPair<QString, QVariant>> along = how.with ? how.with(lines, column) : QList<QPair<QString, QVariant>>{};
    if (how.editMaster && bill.AdoMaster.state() == db::DatasetState::Browse)
        bill.AdoMaster.edit();
    for (int row = first + 1; row <= last; ++row) {
        lines.setRecNo(row);
        lines.edit();
        lines.setValue(column, value);
        for (const auto& [field, v] : along)
            lines.setValue(field, v);
        lines.post();
    }
}

} // namespace framework
