// The size columns of a bill's lines: fields, labels, footers, the columns
// shown, and the size list of a print.
#include "framework/Base2.h"

#include "core/GridModel.h"
#include "core/Sizes.h"

namespace framework {

bool TfrmBase2::billUsesSizes() const
{
    if (!LineSizes)
        return false;
    if (!AdoMaster.active() || !AdoMaster.hasField(SizeUseField))
        return true;
    return !AdoMaster.isEmpty() && AdoMaster.asBool(SizeUseField);
}

QString TfrmBase2::billSizeType() const
{
    if (!AdoMaster.active() || AdoMaster.isEmpty() || !AdoMaster.hasField(SizeTypeField))
        return {};
    return AdoMaster.asString(SizeTypeField).trimmed();
}

QString TfrmBase2::lineSizeRefusal(const db::Dataset& line, const QString& qtyCaption, const QString& qtyField)
{
    const double total = core::SumSizeQty(m_dm, line);
    if (total == 0 || qAbs(total - line.asFloat(qtyField)) <= 1e-9)
        return {};
    // The sizes that disagree are shown, whether the bill's 尺码 was off by
    // default or unticked by the clerk.
    if (AdoMaster.active() && !AdoMaster.isEmpty() && AdoMaster.hasField(SizeUseField)
        && !AdoMaster.field(SizeUseField).readOnly && !AdoMaster.asBool(SizeUseField)) {
        if (AdoMaster.state() == db::DatasetState::Browse)
            AdoMaster.edit();
        AdoMaster.setValue(SizeUseField, 1);
    }
    return QStringLiteral("[%1]与各尺码的数量之和不相等，请修正！").arg(qtyCaption);
}

void TfrmBase2::addLineSizeFields()
{
    if (!LineSizes)
        return;
    AdoItem.close();
    core::RemoveSizeFields(AdoItem);
    core::AddSizeFields(m_dm, AdoItem, true);
}

void TfrmBase2::applyLineSizeType()
{
    if (!LineSizes || !AdoItem.active())
        return;
    m_sizesUsed = billUsesSizes();
    m_sizeType = billSizeType();
    m_sizesAllShown = editing();
    core::ApplySizeType(m_dm, m_sizesUsed, AdoItem, m_sizeType);
}

bool TfrmBase2::sizeTypeChanged() const
{
    return LineSizes && AdoItem.active() && (billUsesSizes() != m_sizesUsed || billSizeType() != m_sizeType);
}

void TfrmBase2::fillLineGrid(core::GridModel& grid) const
{
    FillGridModel(grid, const_cast<db::Dataset*>(&AdoItem), lineLayout, lineFooters);
    if (!LineSizes && AdoItem.active()) {
        // A window that shows its size columns itself (ticking 尺码, another
        // size type, 新建) sets them on the fields after the layout was read:
        // the fields say which are shown now, not the layout of the load.
        for (core::GridColumn& c : grid.columns) {
            const db::FieldDef& f = AdoItem.field(c.fieldName);
            if (f.tag == core::SizeFieldTag)
                c.visible = f.visible;
        }
    }
    if (!LineSizes || !AdoItem.active())
        return;
    if (billUsesSizes()) {
        core::SetSizeFooters(m_dm, grid);
        // While a bill is edited every size of its type takes quantities.
        core::ShowUsedSizeColumns(m_dm, editing(), grid, false);
        return;
    }
    for (core::GridColumn& c : grid.columns) {
        if (AdoItem.field(c.fieldName).tag == core::SizeFieldTag) {
            c.visible = false;
            c.sumFooter = false;
        }
    }
}

void TfrmBase2::listPrintedSizes(const core::GridModel& shown)
{
    if (!LineSizes)
        return;
    m_dm.print.PrintSizeList.clear();
    if (!billUsesSizes())
        return;
    core::GridModel grid = shown;
    core::ShowUsedSizeColumns(m_dm, false, grid, true);
}

} // namespace framework
