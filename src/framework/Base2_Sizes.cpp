// The size columns of a bill's lines: fields, labels, footers, the columns
// shown, and the size list of a print.
#include "framework/Base2.h"
#include "framework/Base2Private.h"

#include "core/GridModel.h"
#include "core/Sizes.h"
#include "framework/SizeFit.h"

#include <functional>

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

namespace {

// A line's sizes as a fit walks them, in the order of the size list: one
// size at a time, but 左脚 and 右脚 (each half a pair) as one step at the
// place of the first of them, so that a pair takes one of each.
class SizeFit {
public:
    struct Size {
        int field = -1;
        int k = -1;          // place in the size list
        double weight = 1;
        double have = 0;     // as the clerk left it
        double now = 0;      // as fitted
    };

    SizeFit(core::TDM& dm, const db::Dataset& line)
    {
        const auto& sizes = core::SizeList(dm);
        for (int k = 0; k < sizes.size(); ++k) {
            Size s;
            s.field = line.fieldIndex(sizes.at(k).first);
            if (s.field < 0)
                continue;
            s.weight = core::SizePairWeight(dm, sizes.at(k).second);
            s.have = line.value(s.field).toDouble();
            s.now = s.have <= 0 ? s.have : 0;   // what sizes at or below 0 hold stays
            if (s.weight == 0.5 && sizes.at(k).second == QStringLiteral("左脚"))
                m_left = int(m_sizes.size());
            else if (s.weight == 0.5 && sizes.at(k).second == QStringLiteral("右脚"))
                m_right = int(m_sizes.size());
            s.k = k;
            m_sizes << s;
        }
        if (m_left < 0 || m_right < 0)
            m_left = m_right = -1;
    }

    // The pairs the sizes at or below 0 leave of qty.
    double restOf(double qty) const
    {
        for (const Size& s : m_sizes)
            if (s.have <= 0)
                qty -= s.have * s.weight;
        return qty;
    }

    // Takes up to what each size may still give (avail, by size-list place)
    // in size order until rest is reached; returns what is left of rest.
    double take(double rest, const std::function<double(const Size&)>& avail)
    {
        for (int i = 0; i < m_sizes.size() && rest > 1e-9; ++i) {
            if (i == m_right)
                continue;   // taken with the left foot
            if (i != m_left) {
                Size& s = m_sizes[i];
                const double t = qBound(0.0, rest / s.weight, avail(s));
                s.now += t;
                rest -= t * s.weight;
                continue;
            }
            Size& l = m_sizes[m_left];
            Size& r = m_sizes[m_right];
            const double al = qMax(0.0, avail(l)), ar = qMax(0.0, avail(r));
            // Whole pairs first, then what one foot has beyond the other.
            const double pairs = qMin(qMin(al, ar), rest);
            l.now += pairs;
            r.now += pairs;
            rest -= pairs;
            for (auto [s, more] : { std::pair<Size*, double>(&l, al - pairs), std::pair<Size*, double>(&r, ar - pairs) }) {
                const double t = qBound(0.0, rest / s->weight, more);
                s->now += t;
                rest -= t * s->weight;
            }
        }
        return rest;
    }

    // Pairs beyond every size on the last size holding pairs now (else the
    // last that held any); on a foot, a pair is one of each. False when no
    // size holds anything.
    bool putOnLast(double rest)
    {
        int on = -1;
        for (int i = 0; i < m_sizes.size(); ++i)
            if (m_sizes.at(i).now > 0)
                on = i;
        if (on < 0)
            for (int i = 0; i < m_sizes.size(); ++i)
                if (m_sizes.at(i).have != 0)
                    on = i;
        if (on < 0)
            return false;
        if (on == m_left || on == m_right) {
            m_sizes[m_left].now += rest;
            m_sizes[m_right].now += rest;
        } else {
            m_sizes[on].now += rest / m_sizes.at(on).weight;
        }
        return true;
    }

    // The fields whose value the fit changes.
    QList<QPair<int, QVariant>> changes() const
    {
        QList<QPair<int, QVariant>> values;
        for (const Size& s : m_sizes)
            if (qAbs(s.now - s.have) > 1e-12)
                values << qMakePair(s.field, QVariant(s.now));
        return values;
    }

private:
    QList<Size> m_sizes;
    int m_left = -1, m_right = -1;
};

} // namespace

void FitSizesToQty(core::TDM& dm, db::Dataset& line, const QString& qtyField, const QList<double>& open)
{
    SizeFit fit(dm, line);
    double rest = fit.restOf(line.asFloat(qtyField));
    // The sizes holding pairs keep them, in size order, until the quantity is reached.
    rest = fit.take(rest, [](const SizeFit::Size& s) { return qMax(0.0, s.have); });
    if (rest > 1e-9) {
        // A raise takes what the source lines still have open beside the line.
        if (!open.isEmpty())
            rest = fit.take(rest, [&open](const SizeFit::Size& s) {
                return s.k < open.size() ? qMax(0.0, open.at(s.k) - qMax(0.0, s.have)) : 0.0;
            });
        if (rest > 1e-9 && !fit.putOnLast(rest))
            return;
    }
    if (line.state() == db::DatasetState::Browse)
        line.edit();
    // Quietly: a size's own change would set the quantity to the sizes' sum
    // as they are being set.
    line.setValuesQuietly(fit.changes());
    line.recalculate();
    line.post();
}

void TfrmBase2::FitLineSizes(db::Dataset& line, const QString& qtyField)
{
    FitSizesToQty(m_dm, line, qtyField, {});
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
