// The size columns of a bill's lines: fields, labels, footers, the columns
// shown, and the size list of a print.
#include "framework/Base2.h"
#include "framework/Base2Private.h"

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

namespace {

bool isNull(const QVariant& v) { return !v.isValid() || v.isNull(); }

bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

} // namespace

// A value as read and as it stands now mean the same: numbers by value (a
// driver may read 1 where the field holds 1.0), texts by their text, a
// missing value as an empty text.
bool sameAsRead(const QVariant& now, const QVariant& read)
{
    if (isNumber(now) || isNumber(read)) {
        if (isNull(now) != isNull(read))
            return false;
        return qAbs(now.toDouble() - read.toDouble()) <= 1e-9;
    }
    const QString a = isNull(now) ? QString() : now.toString();
    const QString b = isNull(read) ? QString() : read.toString();
    return a == b;
}

bool TfrmBase2::lineChanged(const db::Dataset& line)
{
    if (line.updateStatus() == db::UpdateStatus::Inserted)
        return true;
    for (int i = 0; i < line.fieldCount(); ++i) {
        const db::FieldDef& f = line.fieldAt(i);
        if (f.kind == db::FieldKind::Data && !sameAsRead(line.value(f.name), line.oldValue(f.name)))
            return true;
    }
    return false;
}

bool TfrmBase2::lineSizesChanged(const db::Dataset& line, const QString& qtyField) const
{
    if (line.updateStatus() == db::UpdateStatus::Inserted)
        return true;
    auto moved = [&line](const QString& field) {
        return qAbs(line.asFloat(field) - line.oldValue(field).toDouble()) > 1e-9;
    };
    if (moved(qtyField))
        return true;
    for (const auto& s : core::SizeList(m_dm))
        if (line.hasField(s.first) && moved(s.first))
            return true;
    return false;
}

void TfrmBase2::FitLineSizes(db::Dataset& line, const QString& qtyField)
{
    const double qty = line.asFloat(qtyField);
    // What sizes at or below 0 hold stays; the sizes holding pairs share the rest.
    double rest = qty;
    QList<QPair<int, double>> positive;   // field index, weight
    int lastHeld = -1;
    double lastWeight = 1;
    for (const auto& s : core::SizeList(m_dm)) {
        const int i = line.fieldIndex(s.first);
        if (i < 0)
            continue;
        const double have = line.asFloat(s.first), w = core::SizePairWeight(m_dm, s.second);
        if (have > 0)
            positive << qMakePair(i, w);
        else
            rest -= have * w;
        if (have != 0) {
            lastHeld = i;
            lastWeight = w;
        }
    }
    QList<QPair<int, QVariant>> values;
    int lastTaken = -1;
    double lastTakenWeight = 1;
    for (const auto& [i, w] : positive) {
        const double have = line.value(i).toDouble();
        const double take = qBound(0.0, rest / w, have);
        rest -= take * w;
        values << qMakePair(i, QVariant(take));
        lastTaken = i;
        lastTakenWeight = w;
    }
    // Pairs above every size go on the last size holding pairs.
    if (rest > 1e-9) {
        const int on = lastTaken >= 0 ? lastTaken : lastHeld;
        const double w = lastTaken >= 0 ? lastTakenWeight : lastWeight;
        if (on < 0)
            return;
        bool found = false;
        for (auto& [i, v] : values)
            if (i == on) {
                v = v.toDouble() + rest / w;
                found = true;
            }
        if (!found)
            values << qMakePair(on, QVariant(line.value(on).toDouble() + rest / w));
    }
    if (line.state() == db::DatasetState::Browse)
        line.edit();
    // Quietly: a size's own change would set the quantity to the sizes' sum
    // as they are being set.
    line.setValuesQuietly(values);
    line.recalculate();
    line.post();
}

QString TfrmBase2::lineSizeRefusal(db::Dataset& line, const QString& qtyCaption, const QString& qtyField)
{
    const double total = core::SumSizeQty(m_dm, line);
    if (total == 0 || qAbs(total - line.asFloat(qtyField)) <= 1e-9)
        return {};
    // A line this save leaves as it was read is not the save's to mend: it
    // may be stored before the rule, or be in use so that no guard lets its
    // sizes change.
    if (!lineSizesChanged(line, qtyField))
        return {};
    if (m_dm.sys.isNoUseSize) {
        FitLineSizes(line, qtyField);
        return {};
    }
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
