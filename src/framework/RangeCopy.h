#pragma once
// 自动复制 on a bill's lines: the value under the focused column on the first
// row of the marked range is written to the range's other rows. Each bill
// says which columns may be copied and what goes along with them.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

namespace db {
class Dataset;
}

namespace framework {

class TfrmBase2;

struct RangeCopy {
    // The columns the copy runs on; on any other it does nothing.
    QStringList columns;
    // A blank value on the first row copies nothing.
    bool skipBlank = false;
    // The bill goes into editing first (the lines' change is the bill's).
    bool editMaster = false;
    // Further fields written with the column, read on the first row.
    std::function<QList<QPair<QString, QVariant>>(const db::Dataset& first, const QString& column)> with;
};

// After the question, copies column's value on the range's first row (the
// marks are 1-based, in either order, cut to the lines) to the range's other
// rows. Nothing without lines, on another column, on read-only lines or
// without a marked range.
void CopyRangeValue(TfrmBase2& bill, const QString& column, int markA, int markB, const RangeCopy& how);

} // namespace framework
