/*
 * Keeps a grid's column settings next to its dataset and computes the sum footers. Columns are
 * copied from the field definitions once and then looked up by field name; sums are read from the
 * dataset at each call, so no total is stored that could go stale.
 */
#include "core/GridModel.h"

#include "core/ServiceUtil.h"
#include "db/Dataset.h"

namespace core {

void GridModel::setColumnsFromFields()
{
    // Cleared before the dataset check, so a grid without a dataset ends up with no columns.
    // Earlier settings and pointers from column() are lost here.
    columns.clear();
    if (!dataset)
        return;
    for (int i = 0; i < dataset->fieldCount(); ++i) {
        const db::FieldDef& f = dataset->fieldAt(i);
        GridColumn c;
        c.fieldName = f.name;
        c.visible = f.visible;
        c.readOnly = f.readOnly;
        columns.append(c);
    }
}

// The pointer leads into the list and holds only until columns changes.
GridColumn* GridModel::column(const QString& fieldName)
{
    for (GridColumn& c : columns) {
        if (c.fieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return &c;
    }
    return nullptr;
}

const GridColumn* GridModel::column(const QString& fieldName) const
{
    return const_cast<GridModel*>(this)->column(fieldName);
}

double GridModel::footerSum(const QString& fieldName) const
{
    double sum = 0;
    if (!dataset || !dataset->active())
        return 0;
    const int idx = dataset->fieldIndex(fieldName);
    if (idx < 0)
        return 0;
    for (int row = 0; row < dataset->recordCount(); ++row)
        sum += detail::toDouble(dataset->valueAt(row, idx));
    return sum;
}

QString GridModel::footerText(const QString& fieldName) const
{
    const GridColumn* c = column(fieldName);
    if (!c || !c->sumFooter || !dataset)
        return {};
    const double sum = footerSum(fieldName);
    const int idx = dataset->fieldIndex(fieldName);
    // A column whose field the dataset lacks has the sum 0 and no format, so it shows "0".
    const QString format = idx >= 0 ? dataset->fieldAt(idx).displayFormat : QString();
    return format.isEmpty() ? QString::number(sum) : db::formatFloat(format, sum);
}

} // namespace core
