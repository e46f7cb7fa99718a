// The Dataset's values, editing and observers.
#include "db/DatasetPrivate.h"

#include <algorithm>

namespace db {

// ---- values ---------------------------------------------------------------------

QVariant Dataset::value(const QString& f) const
{
    const int i = fieldIndex(f);
    if (i < 0)
        field(f); // throws with the message
    return value(i);
}

// A bad field index throws, but having no row to read is normal and gives a null value.
QVariant Dataset::value(int fi) const
{
    if (fi < 0 || fi >= fieldCount())
        throw DbError(QStringLiteral("字段序号%1超出范围").arg(fi));
    const DsRow* r = d->readRow();
    return r ? r->values[fi] : QVariant();
}

QVariant Dataset::valueAt(int row, const QString& f) const
{
    const int i = fieldIndex(f);
    if (i < 0)
        field(f);
    return valueAt(row, i);
}

QVariant Dataset::valueAt(int row, int fi) const
{
    if (fi < 0 || fi >= fieldCount())
        throw DbError(QStringLiteral("字段序号%1超出范围").arg(fi));
    // ensureRow runs before the bounds test, so the test sees the view as ensureRow leaves it. A
    // row outside the view gives null, while a bad field index throws.
    d->ensureRow(row);
    if (row < 0 || row >= int(d->view.size()))
        return {};
    return d->view[size_t(row)]->values[fi];
}

bool Dataset::isNull(const QString& f) const { return isNullValue(value(f)); }

QString Dataset::asString(const QString& f) const
{
    const QVariant v = value(f);
    if (isNullValue(v))
        return {};
    switch (v.metaType().id()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        // A time of exactly midnight is taken as a plain date: 2024-05-01 00:00:00 reads
        // "2024-05-01".
        return dt.toString(dt.time() == QTime(0, 0) ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    case QMetaType::Double:
        return QString::number(v.toDouble(), 'g', 15);
    case QMetaType::QByteArray:
        return QString::fromUtf8(v.toByteArray());
    default:
        return v.toString();
    }
}

int Dataset::asInt(const QString& f) const
{
    const QVariant v = value(f);
    if (isNullValue(v))
        return 0;
    if (v.metaType().id() == QMetaType::Double)
        return int(std::llround(v.toDouble()));
    bool ok = false;
    const int n = v.toInt(&ok);
    // Text that is no integer is read as a double and rounded, so "2.6" gives 3. Text that is no
    // number at all gives 0.
    return ok ? n : int(std::llround(v.toString().trimmed().toDouble()));
}

double Dataset::asFloat(const QString& f) const
{
    const QVariant v = value(f);
    return isNullValue(v) ? 0.0 : v.toDouble();
}

bool Dataset::asBool(const QString& f) const
{
    const QVariant v = value(f);
    if (isNullValue(v))
        return false;
    // Of all texts only "1" and "true" count as true here; this is a shorter list than the one
    // coerceValue accepts when storing into a logical field.
    if (v.metaType().id() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        return s == QLatin1String("1") || s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    }
    return v.toDouble() != 0;
}

QDateTime Dataset::asDateTime(const QString& f) const
{
    return storedDateTime(value(f));
}

// Unreadable text gives an invalid QDateTime instead of the error coerceValue would throw.
QDateTime storedDateTime(const QVariant& v)
{
    if (isNullValue(v))
        return {};
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime();
    if (v.metaType().id() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0));
    return parseDateTime(v.toString());
}

void Dataset::setValue(const QString& f, const QVariant& v, bool force)
{
    const int i = fieldIndex(f);
    if (i < 0)
        field(f);
    setValue(i, v, force);
}

// Has three paths: a write from inside the calculation event, a write to a computed field, and a
// write to a data field. Only the last opens an edit, sets the modified flag and runs the change
// handlers.
void Dataset::setValue(int fi, const QVariant& v, bool force)
{
    d->requireActive();
    FieldDef& f = fieldAt(fi);
    if (d->inCalc) {
        // Inside onCalcFields only the computed fields of the row being
        // calculated may be written.
        if (f.kind == FieldKind::Data)
            throw DbError(QStringLiteral("计算字段的事件中不能修改数据字段“%1”").arg(f.label()));
        // The write goes to the row being calculated, which need not be the current one, and sends
        // no notifications.
        d->ctxRow->values.set(fi, coerceValue(f, v));
        return;
    }
    // force lifts the read-only check and nothing else.
    if (f.readOnly && !force)
        throw DbError(QStringLiteral("“%1”是只读字段，不能修改").arg(f.label()));
    // Conversion comes before edit(), so a bad value throws while the dataset is still in its old
    // state and the row is untouched.
    const QVariant converted = coerceValue(f, v);
    if (f.kind != FieldKind::Data) {
        DsRow* r = d->current();
        if (!r)
            return;
        r->values.set(fi, converted);
        d->notifyRowChanged(d->cur);
        return;
    }
    // On an empty view edit() appends a row, so the state may be Insert afterwards. The current
    // row is therefore fetched only after this call.
    if (d->state == DatasetState::Browse)
        edit();
    DsRow* r = d->current();
    if (!r)
        return;
    const QString name = f.name;
    // The old value has to be taken before the write; valueBeforeChange() offers it to the
    // handlers below.
    const QVariant before = r->values.value(fi);
    r->values.set(fi, converted);
    d->modifiedFlag = true;
    {
        Restore<QVariant> keep(d->valueBeforeChange, before);
        // The dataset's handler runs before the field's own. Both find the new value already in
        // the row and may set further fields, which comes back into setValue.
        if (onFieldChange)
            onFieldChange(*this, name);
        if (f.onChange)
            f.onChange(*this, name);
    }
    // Computed fields are refreshed after the handlers, to include what those changed, and before
    // the notifications, so listeners read matching values. The row is looked up again because a
    // handler may have moved the cursor.
    if (d->hasCalcWork())
        d->recalc(d->current());
    d->fireDataChange(name);
    d->notifyRowChanged(d->cur);
}

void Dataset::setValueQuietly(int fi, const QVariant& v) { setValuesQuietly({ { fi, v } }); }

// Writes several cells of the current row without change handlers, recalculation or a data-change
// event; only the row notification is sent. It does not open an edit but throws outside one, and
// it does not check the read-only mark. A caller that needs computed fields refreshed calls
// recalculate() afterwards.
void Dataset::setValuesQuietly(const QList<QPair<int, QVariant>>& values)
{
    d->requireActive();
    if (d->state != DatasetState::Insert && d->state != DatasetState::Edit)
        throw DbError(QStringLiteral("数据集不在编辑状态"));
    DsRow* r = d->current();
    if (!r || values.isEmpty())
        return;
    // A new row's cells change length as they are filled; setting them one
    // by one would splice the whole row each time.
    for (const auto& [fi, v] : values)
        if (fieldAt(fi).kind == FieldKind::Data)
            d->modifiedFlag = true;
    // Each value is still converted to its field's type as setMany takes it.
    r->values.setMany(values, [this](int fi, const QVariant& v) { return coerceValue(*d->fields[size_t(fi)], v); });
    d->notifyRowChanged(d->cur);
}

void Dataset::recalculate()
{
    d->requireActive();
    DsRow* r = d->current();
    if (!r || !d->hasCalcWork())
        return;
    d->recalc(r);
    d->notifyRowChanged(d->cur);
}

QVariant Dataset::oldValue(const QString& f) const
{
    const int i = fieldIndex(f);
    if (i < 0)
        field(f);
    const DsRow* r = d->readRow();
    if (!r)
        return {};
    // An inserted row has no earlier values, and a field beyond the end of the saved ones has none
    // either; both read as null.
    if (r->status == UpdateStatus::Inserted || r->old.size() <= i)
        return {};
    return r->old[i];
}

QVariant Dataset::valueBeforeChange() const { return d->valueBeforeChange; }

QString Dataset::dataChangeField() const { return d->dataChangeField; }

// ---- editing --------------------------------------------------------------------

DatasetState Dataset::state() const { return d->state; }

namespace {
// Adds a row at the end or before the current one, makes it current and enters Insert. The row
// exists in both lists from then on: post() keeps it and cancel() takes it out again. On an empty
// view both positions mean the end.
void insertRow(Dataset::Impl& d, Dataset& ds, bool atEnd)
{
    d.requireActive();
    d.checkBrowseMode();
    d.fire(ds.beforeInsert);
    d.fire(ds.beforeScroll);
    DsRow* before = d.current();
    // The row to return to is remembered by id, because its index shifts when the new row goes in.
    // -1 means there was none.
    d.insertReturnId = before ? before->id : -1;
    DsRow* r = d.newRow(); // at the end of the stored rows
    int vi;
    if (atEnd || !before) {
        d.view.push_back(r);
        vi = int(d.view.size()) - 1;
    } else {
        // Stored just before the current row, so the query order keeps it there.
        auto owned = std::move(d.rows.back());
        d.rows.pop_back();
        d.rows.insert(d.rows.begin() + d.storedIndex(before), std::move(owned));
        vi = d.cur;
        d.view.insert(d.view.begin() + vi, r);
    }
    d.cur = vi;
    d.bof = d.eof = false;
    d.notifyRowInserted(vi);
    d.notifyCursor();
    // An insert has no earlier state to restore, so the backup is left empty.
    d.editBackup = DsRow();
    // The state must be Insert before onNewRecord runs; otherwise a setValue in that handler would
    // see Browse and call edit().
    d.setState(DatasetState::Insert);
    try {
        d.recalc(r);
        d.fire(ds.onNewRecord);
    } catch (...) {
        // A failure in the calculation or in onNewRecord undoes the whole insert and passes the
        // exception on. The row leaves the view before rows lets go of it, so the view holds no
        // dangling pointer, and its position is looked up again because the handler may have
        // changed it.
        d.modifiedFlag = false;
        const int at = d.visibleIndex(r);
        if (at >= 0)
            d.view.erase(d.view.begin() + at);
        d.rows.erase(d.rows.begin() + d.storedIndex(r));
        const int back = d.visibleIndexOf(d.insertReturnId);
        // Back to the remembered row if it is visible, otherwise to the nearest remaining
        // position, or -1 for an empty view.
        d.cur = back >= 0 ? back : (d.view.empty() ? -1 : std::min(vi, int(d.view.size()) - 1));
        d.bof = d.eof = d.view.empty();
        d.notifyRowRemoved(vi);
        d.setState(DatasetState::Browse);
        throw;
    }
    // Values set by onNewRecord are defaults, not the user's typing.
    d.modifiedFlag = false;
    d.fireDataChange();
    d.fire(ds.afterInsert);
    d.fire(ds.afterScroll);
}
} // namespace

void Dataset::append() { insertRow(*d, *this, true); }
void Dataset::insert() { insertRow(*d, *this, false); }

// Does nothing when an edit or insert is already open, so callers need not check the state first.
void Dataset::edit()
{
    d->requireActive();
    if (d->state == DatasetState::Edit || d->state == DatasetState::Insert)
        return;
    if (d->view.empty()) {
        append();
        return;
    }
    d->fire(beforeEdit);
    // The copy is taken after beforeEdit, so whatever that handler changed belongs to the state
    // cancel() returns to. If the handler throws, no edit has begun.
    d->editBackup = *d->current();
    d->modifiedFlag = false;
    d->setState(DatasetState::Edit);
    d->fire(afterEdit);
}

// Accepts the current row into the dataset and records in its status what became of it. Outside an
// edit it does nothing.
void Dataset::post()
{
    d->requireActive();
    if (d->state != DatasetState::Edit && d->state != DatasetState::Insert)
        return;
    // beforePost runs ahead of the required check, so it can still fill in missing fields. If it
    // or the check throws, the edit stays open with its values and can be corrected or cancelled.
    d->fire(beforePost);
    DsRow* r = d->current();
    for (size_t i = 0; i < d->fields.size(); ++i) {
        const FieldDef& f = *d->fields[i];
        if (f.kind == FieldKind::Data && f.required && isNullValue(r->values[int(i)]))
            throw DbError(QStringLiteral("“%1”不能为空，请输入。").arg(f.label()));
    }
    // The comparison is with the row's old values, not with the state before this edit. With an
    // old value of 5, posting 7 makes the row Modified, and posting 5 again later makes it
    // Unmodified. An inserted row stays Inserted however often it is edited.
    if (d->state == DatasetState::Edit && r->status != UpdateStatus::Inserted) {
        bool changed = false;
        for (size_t i = 0; i < d->fields.size() && !changed; ++i)
            if (d->fields[i]->kind == FieldKind::Data && int(i) < r->old.size())
                changed = !sameValue(r->values[int(i)], r->old[int(i)]);
        r->status = changed ? UpdateStatus::Modified : UpdateStatus::Unmodified;
        if (changed)
            d->touch(r);
    }
    // The edit is closed before anyone is told, so observers and afterPost find the dataset in
    // Browse and may start a new edit.
    d->modifiedFlag = false;
    d->editBackup = DsRow();
    d->setState(DatasetState::Browse);
    d->notifyRowChanged(d->cur);
    d->fireDataChange();
    d->fire(afterPost);
}

// Undoes an open insert by removing its row and an open edit by restoring the backup. Unlike
// post() it accepts an inactive dataset and simply returns.
void Dataset::cancel()
{
    if (!d->active || (d->state != DatasetState::Edit && d->state != DatasetState::Insert))
        return;
    d->fire(beforeCancel);
    DsRow* r = d->current();
    if (d->state == DatasetState::Insert) {
        const int vi = d->cur;
        if (r) {
            // The view entry goes first, because erasing from rows ends the life of r.
            d->view.erase(d->view.begin() + vi);
            d->rows.erase(d->rows.begin() + d->storedIndex(r));
        }
        const int back = d->visibleIndexOf(d->insertReturnId);
        // If the remembered row is gone, the cursor stays at the same index or moves to the last
        // row: cancelling at index 3 with three rows left gives 2.
        d->cur = back >= 0 ? back : (d->view.empty() ? -1 : std::min(vi, int(d->view.size()) - 1));
        d->bof = d->eof = d->view.empty();
        d->notifyRowRemoved(vi);
        d->notifyCursor();
    } else if (r) {
        // Status and old values go back together with the values; otherwise the row could be
        // reported as changed while holding its former contents.
        r->values = d->editBackup.values;
        r->old = d->editBackup.old;
        r->status = d->editBackup.status;
        d->touch(r);
        d->notifyRowChanged(d->cur);
    }
    d->modifiedFlag = false;
    d->editBackup = DsRow();
    d->setState(DatasetState::Browse);
    d->fireDataChange();
    d->fire(afterCancel);
    // With no row left there is nothing to scroll to, so afterScroll is not fired.
    if (d->current())
        d->fire(afterScroll);
}

void Dataset::remove()
{
    d->requireActive();
    // A row still being inserted is dropped through cancel(), so the delete events do not fire for
    // it.
    if (d->state == DatasetState::Insert) {
        cancel();
        return;
    }
    if (d->view.empty())
        throw DbError(QStringLiteral("没有可删除的记录"));
    d->fire(beforeDelete);
    d->fire(beforeScroll);
    DsRow* r = d->current();
    if (d->state == DatasetState::Edit) {
        // The edits of a row being deleted are dropped; its stored values
        // identify it when the deletion is written.
        r->values = d->editBackup.values;
        r->status = d->editBackup.status;
        d->touch(r);
        d->editBackup = DsRow();
        d->modifiedFlag = false;
    }
    const int vi = d->cur;
    d->view.erase(d->view.begin() + vi);
    // An inserted row disappears altogether. Any other leaves the view but stays in rows, marked
    // Deleted, so that the deletion can still be written.
    if (r->status == UpdateStatus::Inserted)
        d->rows.erase(d->rows.begin() + d->storedIndex(r));
    else {
        r->status = UpdateStatus::Deleted;
        d->touch(r);
    }
    // The row that followed moves up to the same index and becomes current. Deleting the last of
    // three rows, index 2, leaves the cursor at 1.
    d->cur = d->view.empty() ? -1 : std::min(vi, int(d->view.size()) - 1);
    d->bof = d->view.empty();
    d->eof = d->view.empty();
    d->setState(DatasetState::Browse);
    d->notifyRowRemoved(vi);
    d->notifyCursor();
    d->fireDataChange();
    d->fire(afterDelete);
    if (d->current())
        d->fire(afterScroll);
}

UpdateStatus Dataset::updateStatus() const
{
    const DsRow* r = d->readRow();
    return r ? r->status : UpdateStatus::Unmodified;
}

UpdateStatus Dataset::updateStatusAt(int row) const
{
    d->ensureRow(row);
    // A row outside the view counts as Unmodified, not as an error.
    if (row < 0 || row >= int(d->view.size()))
        return UpdateStatus::Unmodified;
    return d->view[size_t(row)]->status;
}

bool Dataset::modified() const { return d->modifiedFlag; }

// ---- observers ------------------------------------------------------------------

void Dataset::addObserver(DatasetObserver* o)
{
    // Null and an observer already in the list are ignored, so each is held once and a single
    // removal is enough.
    if (o && std::find(d->observers.begin(), d->observers.end(), o) == d->observers.end())
        d->observers.push_back(o);
}

void Dataset::removeObserver(DatasetObserver* o)
{
    // Removing an observer that was not added changes nothing. The list holds plain pointers, and
    // the observer itself is not deleted here.
    d->observers.erase(std::remove(d->observers.begin(), d->observers.end(), o), d->observers.end());
}

} // namespace db
