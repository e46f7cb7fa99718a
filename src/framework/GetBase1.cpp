/*
 * Runs the query in PickerSQL and lets the user tick the rows a document is to take. The ticks sit
 * in the IsGet column of AdoGetData, and each way of ticking (double click, marked range, all
 * rows) writes them through setTick on the current row. After ticks set by double click or range,
 * followTicks brings CheckBoxAll into line with the rows. Range ticking needs the mouse-down and
 * mouse-up handlers first, as they supply RangeStart and RangeEnd.
 */
#include "framework/GetBase1.h"

#include "core/GridModel.h"
#include "core/InputMethod.h"
#include "core/Routines.h"
#include "core/Sizes.h"
#include "framework/QuietWalk.h"

#include <algorithm>

namespace framework {

namespace {
const QString kIsGet = QStringLiteral("IsGet");

// 全部勾取 says what the rows hold: a row unticked by hand clears it, the
// last row ticked by hand sets it.
void followTicks(TfrmGetBase1& picker)
{
    const db::Dataset& rows = picker.AdoGetData;
    bool all = rows.active() && rows.recordCount() > 0;
    for (int r = 0; all && r < rows.recordCount(); ++r)
        all = picker.isTicked(r);
    picker.CheckBoxAll = all;
}
}

// ---- LookupDialog ---------------------------------------------------------------

LookupDialog::LookupDialog(core::TDM& dm, const QString& kind, const QString& caption, QObject* parent)
    : QObject(parent), m_dm(dm), m_kind(kind), m_caption(caption)
{
}

// The const_cast is there because gridDataset() is a non-const virtual; the dataset is merely
// queried. A missing, closed or empty dataset keeps OK from being accepted.
bool LookupDialog::canAccept() const
{
    auto* self = const_cast<LookupDialog*>(this);
    const db::Dataset* ds = self->gridDataset();
    return ds && ds->active() && !ds->isEmpty();
}

QString LookupDialog::containsCondition(const QString& expr, const QString& text) const
{
    return m_dm.conn().dialect().likeCI(expr, db::Dialect::containsPattern(text), true);
}

// ---- TfrmGetBase1 ---------------------------------------------------------------

TfrmGetBase1::TfrmGetBase1(core::TDM& dm, const QString& kind, QObject* parent)
    : LookupDialog(dm, kind, QStringLiteral("选取数据基类"), parent), AdoGetData(dm.ADOConnection1)
{
    AdoGetData.setName(QStringLiteral("AdoGetData"));
    // The tick is a flag of the cache; the stored rows all carry 0.
    db::FieldDef& tick = AdoGetData.addField(kIsGet, db::FieldType::Bool);
    tick.displayLabel = QStringLiteral("选取");
    tick.inUpdate = false;
    gridHint = QStringLiteral("快捷功能：1、选中区域的多行自动勾取[Ctrl+G].\n2、双击可以[勾取]或[取消勾取]当前一行.");
    // A blank row past the end of the offered rows is never appended.
    AdoGetData.beforeInsert = [](db::Dataset&) { throw db::Abort(); };
}

void TfrmGetBase1::FormShow()
{
    TickGuard = false;
    core::ActivateIme(dm(), dm().ImeName);
}

// Reruns the query from scratch. The dataset is closed before its size fields are exchanged and
// opened again with the new SQL, and the remaining steps need the open rows.
void TfrmGetBase1::bbFindExecute()
{
    const bool sizes = dm().form.PickerShowsSizes;
    AdoGetData.close();
    if (sizes) {
        core::RemoveSizeFields(AdoGetData);
        core::AddSizeFields(dm(), AdoGetData, false);
    }
    AdoGetData.setSql(core::TakeTopClause(dm(), dm().form.PickerSQL));
    AdoGetData.open();
    hiddenSizeColumns.clear();
    // Size footers of an earlier run go first; otherwise each new search would add another set to
    // the list.
    footers.erase(std::remove_if(footers.begin(), footers.end(),
                                 [this](const ColumnFooter& f) {
                                     return AdoGetData.hasField(f.field)
                                         && AdoGetData.field(f.field).tag == core::SizeFieldTag;
                                 }),
                  footers.end());
    if (sizes) {
        // Sum footers on the size columns; only sizes that hold quantities stay visible.
        core::GridModel grid(&AdoGetData);
        grid.setColumnsFromFields();
        core::SetSizeFooters(dm(), grid);
        core::ShowUsedSizeColumns(dm(), false, grid, false);
        for (const core::GridColumn& c : grid.columns) {
            db::FieldDef& f = AdoGetData.field(c.fieldName);
            if (f.tag != core::SizeFieldTag)
                continue;
            if (c.sumFooter)
                footers << ColumnFooter{ f.name, FooterKind::Sum, {} };
            if (!c.visible) {
                f.visible = false;
                hiddenSizeColumns << f.name;
            }
        }
    }
    TickGuard = true;
    CheckBoxAll = false;
    TickGuard = false;
    Q_EMIT changed();
}

void TfrmGetBase1::bbOKExecute()
{
    m_accepted = true;
    Q_EMIT changed();
}

void TfrmGetBase1::bbSelectExecute()
{
    if (!SelectEnabled)
        return;
    CheckBoxAllClick(!CheckBoxAll);
}

// While TickGuard is set, the call changes the check box alone and leaves the rows untouched.
void TfrmGetBase1::CheckBoxAllClick(bool checked)
{
    CheckBoxAll = checked;
    if (TickGuard || !AdoGetData.active())
        return;
    // Told once the rows show again.
    const ScopeExit tell([this] { Q_EMIT changed(); });
    // Locals are destroyed in reverse order, so the walk ends before tell emits changed().
    // Swapping the two declarations would refresh the view during the walk.
    const QuietWalk walk(AdoGetData);
    for (AdoGetData.first(); !AdoGetData.eof(); AdoGetData.next()) {
        setTick(checked);
        if (AdoGetData.recNo() == AdoGetData.recordCount())
            break;
    }
}

// Works on the current row, so callers must place the dataset on the right one first.
void TfrmGetBase1::setTick(bool on)
{
    AdoGetData.edit();
    AdoGetData.setValue(kIsGet, on ? 1 : 0, true);
    AdoGetData.post();
}

// Ticks the marked rows and leaves ticked ones as they are. Row numbers count from 1 here, so 0 at
// either end means that nothing is marked.
void TfrmGetBase1::bbGetExecute()
{
    if (!AdoGetData.active() || AdoGetData.isEmpty() || RangeStart == 0 || RangeEnd == 0)
        return;
    AdoGetData.disableControls();
    // Runs on every way out of the function from here on; the controls are enabled again before
    // the view is told to refresh.
    ScopeExit restore([this] {
        AdoGetData.enableControls();
        followTicks(*this);
        Q_EMIT changed();
    });
    // The range is cut at the last row: 3 to 9 over 6 rows ticks rows 3 to 6.
    for (int r = RangeStart; r <= RangeEnd && r <= AdoGetData.recordCount(); ++r) {
        try {
            AdoGetData.setRecNo(r);
            if (!AdoGetData.asBool(kIsGet))
                setTick(true);
        } catch (const std::exception&) {
            // One row that cannot take the tick does not stop the others.
            if (AdoGetData.state() != db::DatasetState::Browse)
                AdoGetData.cancel();
        }
    }
}

// Choice 1 shows the ticked rows, 2 the unticked ones and any other value all rows. The marked
// range is reset because its row numbers would point to other rows under a new filter. Ticking all
// is offered only in the unfiltered view.
void TfrmGetBase1::RadioGroup1Click(int index)
{
    RadioGroup1 = index;
    RangeStart = 0;
    RangeEnd = 0;
    if (index == 1 || index == 2) {
        AdoGetData.setFilter(index == 1 ? QStringLiteral(" IsGet= 1") : QStringLiteral(" IsGet= 0"));
        SelectEnabled = false;
        CheckBoxAllVisible = false;
    } else {
        AdoGetData.setFilter(QString());
        SelectEnabled = true;
        CheckBoxAllVisible = true;
    }
    Q_EMIT changed();
}

void TfrmGetBase1::DBGridEh1DblClick()
{
    if (!AdoGetData.active() || AdoGetData.isEmpty())
        return;
    setTick(!AdoGetData.asBool(kIsGet));
    followTicks(*this);
    Q_EMIT changed();
}

void TfrmGetBase1::DBGridEh1MouseDown(int recNo)
{
    RangeStart = recNo;
}

void TfrmGetBase1::DBGridEh1MouseUp(int recNo)
{
    RangeEnd = recNo;
    // Dragging upwards gives the larger number first: down on row 7 and up on row 3 becomes 3 to
    // 7, the order bbGetExecute's loop needs.
    if (RangeEnd < RangeStart)
        std::swap(RangeStart, RangeEnd);
}

// Marks just the field definitions present at the time of the call. Without a figure, IsGet alone
// stays editable; with one, that field and the size fields do too.
void TfrmGetBase1::typeOnlyTickAnd(const QString& takenFigure)
{
    for (int i = 0; i < AdoGetData.fieldCount(); ++i) {
        db::FieldDef& f = AdoGetData.fieldAt(i);
        const bool taken = !takenFigure.isEmpty()
                           && (f.name.compare(takenFigure, Qt::CaseInsensitive) == 0 || f.tag == core::SizeFieldTag);
        f.readOnly = f.name.compare(QLatin1String("IsGet"), Qt::CaseInsensitive) != 0 && !taken;
    }
}

// Rows count from 0 here, unlike the record numbers of the mouse handlers. A row out of range or a
// closed dataset gives false.
bool TfrmGetBase1::isTicked(int row) const
{
    return AdoGetData.active() && row >= 0 && row < AdoGetData.recordCount()
        && AdoGetData.valueAt(row, kIsGet).toInt() != 0;
}

} // namespace framework
