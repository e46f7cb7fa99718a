// Dataset: the Impl's helpers, construction, fields and cursor. Opening and
// reading in pages are in DatasetOpen.cpp (the statement text in DatasetSql.cpp,
// rows from the drivers in DatasetRead.cpp), conversions in DatasetConvert.cpp,
// values, editing and observers in DatasetEdit.cpp, cached updates in
// DatasetUpdates.cpp, filter and sort in DatasetFilter.cpp, display texts and
// files in DatasetIO.cpp.
#include "db/DatasetPrivate.h"

#include <algorithm>

namespace db {

// Lookups rest on this key, so the fast path must give exactly what trimmed().toLower() gives:
// "ListNO", " listno " and "LISTNO" all become "listno".
QString ciKey(const QString& s)
{
    // Names are nearly always plain ASCII without spaces around them: those
    // are lowered in one pass, and an already lower-case name is shared.
    const qsizetype n = s.size();
    const QChar* p = s.constData();
    // The empty check has to come first, since p[0] and p[n - 1] are read right after it. Blanks
    // and control characters at either end need the trimming path.
    if (n == 0 || p[0].unicode() <= ' ' || p[n - 1].unicode() <= ' ')
        return s.trimmed().toLower();
    qsizetype upper = -1;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = p[i].unicode();
        // Letters outside ASCII need Qt's Unicode lowering, and a wide blank at an end needs its
        // trimming, so one such character gives up the fast path.
        if (u >= 0x80)
            return s.trimmed().toLower();
        if (upper < 0 && u >= 'A' && u <= 'Z')
            upper = i;
    }
    if (upper < 0)
        return s;
    // The copy shares its text with s until data() detaches it, so s stays as it was. Nothing
    // before upper is a capital, so lowering starts there.
    QString out = s;
    QChar* o = out.data();
    for (qsizetype i = upper; i < n; ++i)
        if (o[i].unicode() >= 'A' && o[i].unicode() <= 'Z')
            o[i] = QChar(char16_t(o[i].unicode() + ('a' - 'A')));
    return out;
}

// ---- Impl helpers --------------------------------------------------------------

void Dataset::Impl::requireActive() const
{
    if (!active)
        throw DbError(QStringLiteral("数据集%1没有打开").arg(name.isEmpty() ? QString() : QStringLiteral("“%1”").arg(name)));
}

// Positions shift when a field goes, so this must run after every change to fields.
// fieldIndexAsAsked is left alone, because fieldIndex checks each of its entries before use.
void Dataset::Impl::rebuildFieldIndex()
{
    fieldIndexByKey.clear();
    for (size_t i = 0; i < fields.size(); ++i)
        fieldIndexByKey.insert(ciKey(fields[i]->name), int(i));
}

// The row goes to the end of rows, which owns it, but not into view: the caller has to place it
// there and move the cursor. The values are sized to the present field count so that a field index
// is also a value index.
DsRow* Dataset::Impl::newRow()
{
    auto r = std::make_unique<DsRow>();
    r->id = nextId++;
    r->status = UpdateStatus::Inserted;
    r->values = RowValues(int(fields.size()));
    DsRow* p = r.get();
    touch(p);
    rows.push_back(std::move(r));
    return p;
}

// Counts every stored row, including deleted and filtered ones, so the result is not a cursor
// position; visibleIndex gives that.
int Dataset::Impl::storedIndex(const DsRow* r) const
{
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].get() == r)
            return int(i);
    return -1;
}

int Dataset::Impl::visibleIndex(const DsRow* r) const
{
    for (size_t i = 0; i < view.size(); ++i)
        if (view[i] == r)
            return int(i);
    return -1;
}

// -1 means the row is not shown, which covers a deleted or filtered row as well as an unknown id.
int Dataset::Impl::visibleIndexOf(qint64 id) const
{
    for (size_t i = 0; i < view.size(); ++i)
        if (view[i]->id == id)
            return int(i);
    return -1;
}

// The state is assigned before anyone is told, so a handler that reads state() sees the new one.
// The form's handler runs before the observers.
void Dataset::Impl::setState(DatasetState s)
{
    if (state == s)
        return;
    state = s;
    fire(q->onStateChange);
    notifyState();
}

void Dataset::Impl::fireDataChange(const QString& field)
{
    Restore<QString> keep(dataChangeField, field);
    fire(q->onDataChange);
}

// Settles a pending edit before the cursor moves. Both calls run handlers that may throw, which
// stops the caller before it has moved, and both can change view and cur, so callers read those
// only afterwards.
void Dataset::Impl::checkBrowseMode()
{
    if (state == DatasetState::Insert && !modifiedFlag)
        q->cancel();
    else if (state == DatasetState::Edit || state == DatasetState::Insert)
        q->post();
}

// A target that is current or out of range is passed over without events. beforeScroll runs before
// cur is changed, so an exception from it leaves the cursor in place. Both end flags are cleared
// here; callers that want one set must do so after this call.
void Dataset::Impl::scrollTo(int target)
{
    if (target == cur || target < 0 || target >= int(view.size()))
        return;
    fire(q->beforeScroll);
    cur = target;
    bof = eof = false;
    notifyCursor();
    fireDataChange();
    fire(q->afterScroll);
}

bool Dataset::Impl::hasCalcWork() const
{
    if (q->onCalcFields)
        return true;
    for (const auto& f : fields)
        if (f->kind != FieldKind::Data)
            return true;
    return false;
}

// Lookups are filled in field order and onCalcFields runs last, so the handler can use looked-up
// values, and a lookup keyed on another lookup field must stand after it. Values are written
// straight into the row, so no change events arise from this part.
void Dataset::Impl::recalc(DsRow* r)
{
    if (!r)
        return;
    for (size_t i = 0; i < fields.size(); ++i) {
        const FieldDef& f = *fields[i];
        if (f.kind == FieldKind::Calculated) {
            // Emptied first so that a result from an earlier run does not linger when the handler
            // leaves the field unset.
            r->values.set(int(i), QVariant());
        } else if (f.kind == FieldKind::Lookup) {
            QVariant result;
            Dataset* lk = f.lookupDataset;
            if (lk && lk->active() && lk != q) {
                // The two lists pair up by position: "A;B" against "X;Y" compares A with X and B
                // with Y. Lists of different length, or an unknown name in either, leave the
                // result null.
                const QStringList mine = f.keyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
                const QStringList theirs = f.lookupKeyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
                const int resultIdx = lk->fieldIndex(f.lookupResultField);
                if (!mine.isEmpty() && mine.size() == theirs.size() && resultIdx >= 0) {
                    std::vector<int> mi, ti;
                    bool ok = true;
                    for (int k = 0; k < mine.size(); ++k) {
                        mi.push_back(q->fieldIndex(mine[k]));
                        ti.push_back(lk->fieldIndex(theirs[k]));
                        ok = ok && mi.back() >= 0 && ti.back() >= 0;
                    }
                    if (ok) {
                        // Only visible rows of the lookup dataset are searched, so one its filter
                        // hides, or a page not read yet, is not found. The first match wins.
                        for (const DsRow* lr : lk->d->view) {
                            bool match = true;
                            for (size_t k = 0; k < mi.size() && match; ++k) {
                                const QVariant& a = r->values[mi[k]];
                                // A null key matches nothing, not even a null on the other side.
                                match = !isNullValue(a) && sameValue(a, lr->values[ti[k]]);
                            }
                            if (match) {
                                result = lr->values[resultIdx];
                                break;
                            }
                        }
                    }
                }
            }
            // Stored even when nothing matched, so a changed key clears the value looked up for
            // the old one.
            r->values.set(int(i), result);
        }
    }
    if (q->onCalcFields) {
        // ctxRow points the getters at r instead of the cursor's row, which lets recalcAll run the
        // handler for each row without moving the cursor.
        Restore<DsRow*> row(ctxRow, r);
        Restore<bool> calc(inCalc, true);
        q->onCalcFields(*q);
    }
}

void Dataset::Impl::recalcAll()
{
    if (!hasCalcWork())
        return;
    for (auto& r : rows)
        if (r->status != UpdateStatus::Deleted)
            recalc(r.get());
}

// The new order is built in v and taken over only at the end, so an unknown sort field or a
// throwing predicate leaves the old view and cursor standing. No events are fired here; reshaped
// tells of the result.
void Dataset::Impl::rebuildView(qint64 keepId)
{
    // A filter or sort needs every row.
    const bool useGrid = gridPredicate && !gridLifted;
    if (pager && ((filtered && (filterTree || predicate)) || useGrid || !sortText.trimmed().isEmpty()))
        fetch(-1);
    std::vector<DsRow*> v;
    v.reserve(rows.size());
    const bool useFilter = filtered && (filterTree || predicate);
    if (useFilter && filterTree)
        checkFilterFields(*filterTree, *q);
    for (size_t i = 0; i < rows.size(); ++i) {
        DsRow* r = rows[i].get();
        if (r->status == UpdateStatus::Deleted)
            continue;
        if (useFilter) {
            if (filterTree && !evalFilter(*filterTree, *q, *r))
                continue;
            if (predicate) {
                // The predicate is handed the position in rows, not a visible one, as the view it
                // would count in is still being built; its getters read the row through ctxRow.
                Restore<DsRow*> row(ctxRow, r);
                if (!predicate(*q, int(i)))
                    continue;
            }
        }
        // keepShown is exempt from the grid's filter only; the form's own filter above may still
        // hide that row.
        if (useGrid && r != keepShown) {
            Restore<DsRow*> row(ctxRow, r);
            if (!gridPredicate(*q, int(i)))
                continue;
        }
        v.push_back(r);
    }
    const std::vector<SortKey> keys = parseSort(sortText);
    if (!keys.empty()) {
        std::vector<std::pair<int, bool>> idx;
        for (const SortKey& k : keys) {
            const int fi = q->fieldIndex(k.field);
            if (fi < 0)
                throw DbError(QStringLiteral("排序字段“%1”不存在").arg(k.field));
            idx.emplace_back(fi, k.desc);
        }
        // Rows equal in every key keep their stored order. With "A, B DESC", rows (1,2) and (1,5)
        // tie on A, then comparing 5 with 2 gives c > 0, so (1,5) comes first. Equal rows must
        // yield false in both directions, or the sort's ordering rule is broken.
        std::stable_sort(v.begin(), v.end(), [&](const DsRow* a, const DsRow* b) {
            for (const auto& [fi, desc] : idx) {
                const int c = compareValues(a->values[fi], b->values[fi]);
                if (c != 0)
                    return desc ? c > 0 : c < 0;
            }
            return false;
        });
    }
    view = std::move(v);
    // The row is found again by id because its position may have changed. If it is no longer
    // shown, or keepId is negative, the cursor falls back to the first row, with bof set and eof
    // set only for an empty view.
    const int keep = keepId >= 0 ? visibleIndexOf(keepId) : -1;
    if (keep >= 0) {
        cur = keep;
        bof = eof = false;
    } else {
        cur = view.empty() ? -1 : 0;
        bof = true;
        eof = view.empty();
    }
}

// To be called after rebuildView, with the id of the row that was current before it. onDataChange
// fires even when the same row stayed current or none is left; afterScroll needs a different row.
void Dataset::Impl::reshaped(qint64 oldId)
{
    notifyReset();
    fireDataChange();
    DsRow* r = current();
    if (r && r->id != oldId)
        fire(q->afterScroll);
}

// view holds plain pointers into rows, so it is emptied before the rows are destroyed.
void Dataset::Impl::clearRows()
{
    pager.reset();
    view.clear();
    rows.clear();
    touched.clear();
    touchedAll = false;
    arena.reset();
    cur = -1;
    bof = eof = true;
}

// Observers may remove themselves while being told: walk a copy.
template <typename F>
static void tellObservers(const Dataset::Impl& d, F f)
{
    // Notices are dropped here, not queued; the reset sent by enableControls makes up for them.
    if (d.quiet())
        return;
    for (auto* o : std::vector<DatasetObserver*>(d.observers))
        f(o);
}

void Dataset::Impl::notifyReset() { tellObservers(*this, [](DatasetObserver* o) { o->datasetReset(); }); }
void Dataset::Impl::notifyOpened() { tellObservers(*this, [](DatasetObserver* o) { o->datasetOpened(); }); }
void Dataset::Impl::notifyRowInserted(int row) { tellObservers(*this, [row](DatasetObserver* o) { o->datasetRowInserted(row); }); }
void Dataset::Impl::notifyRowsFetched(int first, int count)
{
    tellObservers(*this, [first, count](DatasetObserver* o) { o->datasetRowsFetched(first, count); });
}
void Dataset::Impl::notifyRowRemoved(int row) { tellObservers(*this, [row](DatasetObserver* o) { o->datasetRowRemoved(row); }); }
// cur is captured before the first call, so every observer hears the same row even if one of them
// moves the cursor.
void Dataset::Impl::notifyCursor() { tellObservers(*this, [row = cur](DatasetObserver* o) { o->datasetCursorMoved(row); }); }
void Dataset::Impl::notifyState() { tellObservers(*this, [](DatasetObserver* o) { o->datasetStateChanged(); }); }

// A negative row means it is not shown, so the result of visibleIndex can be passed in unchecked.
void Dataset::Impl::notifyRowChanged(int row)
{
    if (row >= 0)
        tellObservers(*this, [row](DatasetObserver* o) { o->datasetRowChanged(row); });
}

// ---- construction, SQL, parameters ---------------------------------------------

Dataset::Dataset(Connection* connection) : d(std::make_unique<Impl>(this, connection)) { pinLocalZone(); }
// Defined here because destroying the unique_ptr needs the complete Impl, which the public header
// only declares.
Dataset::~Dataset() = default;

Connection* Dataset::connection() const { return d->conn; }
// tableColumns was learnt through the old connection and may not hold for another one. Setting the
// same connection again keeps it.
void Dataset::setConnection(Connection* c)
{
    if (c != d->conn)
        d->tableColumns.clear();
    d->conn = c;
}
QString Dataset::name() const { return d->name; }
void Dataset::setName(const QString& n) { d->name = n; }

QStringList& Dataset::sql() { return d->sql; }
const QStringList& Dataset::sql() const { return d->sql; }
// Empty lines are kept, so sqlText() gives back the same text. An empty text becomes one empty
// line, not an empty list.
void Dataset::setSql(const QString& text) { d->sql = text.split(QLatin1Char('\n')); }
QString Dataset::sqlText() const { return d->sql.join(QLatin1Char('\n')); }

// ":ListNO" and "listno" name the same parameter. A second set replaces the value but keeps the
// first spelling as the key, hence the walk instead of a direct lookup.
void Dataset::setParam(const QString& name, const QVariant& value)
{
    QString key = name.startsWith(QLatin1Char(':')) ? name.mid(1) : name;
    for (auto it = d->params.begin(); it != d->params.end(); ++it) {
        if (it.key().compare(key, Qt::CaseInsensitive) == 0) {
            it.value() = value;
            return;
        }
    }
    d->params.insert(key, value);
}

// An unknown parameter and one set to null both come back as an invalid value.
QVariant Dataset::param(const QString& name) const
{
    const QString key = name.startsWith(QLatin1Char(':')) ? name.mid(1) : name;
    for (auto it = d->params.cbegin(); it != d->params.cend(); ++it)
        if (it.key().compare(key, Qt::CaseInsensitive) == 0)
            return it.value();
    return {};
}

void Dataset::clearParams() { d->params.clear(); }

// ---- fields ---------------------------------------------------------------------

FieldDef& Dataset::addField(const FieldDef& def)
{
    if (def.name.trimmed().isEmpty())
        throw DbError(QStringLiteral("字段名不能为空"));
    if (fieldIndex(def.name) >= 0)
        throw DbError(QStringLiteral("字段“%1”重复").arg(def.name));
    // fields and autoField run in parallel and must grow and shrink together. Each definition has
    // its own allocation, so the reference returned below survives later additions and ends when
    // the field is removed.
    d->fields.push_back(std::make_unique<FieldDef>(def));
    d->autoField.push_back(false);
    if (d->active) {
        // Hidden and deleted rows are widened too, to keep value positions equal to field
        // positions. An empty old means the row holds no stored copy, and it must stay empty.
        for (auto& r : d->rows) {
            r->values.append(QVariant());
            if (!r->old.isEmpty())
                r->old.append(QVariant());
        }
        // The backup of the row being edited is widened like the rows, so it still fits the fields
        // if it is put back.
        if (!d->editBackup.values.isEmpty())
            d->editBackup.values.append(QVariant());
        if (!d->editBackup.old.isEmpty())
            d->editBackup.old.append(QVariant());
    }
    // Must come before recalcAll, whose handler may look the new field up by name.
    d->rebuildFieldIndex();
    if (d->active) {
        d->recalcAll();
        d->notifyReset();
    }
    return *d->fields.back();
}

FieldDef& Dataset::addField(const QString& name, FieldType type, int size)
{
    FieldDef f;
    f.name = name;
    f.type = type;
    f.size = size;
    return addField(f);
}

bool Dataset::removeField(const QString& name)
{
    const int i = fieldIndex(name);
    if (i < 0)
        return false;
    // Applies to every data field, also one the caller declared itself; calculated and lookup
    // fields may go at any time.
    if (d->active && d->fields[size_t(i)]->kind == FieldKind::Data)
        throw DbError(QStringLiteral("数据集打开时不能删除数据字段“%1”").arg(d->fields[size_t(i)]->name));
    d->rememberedAuto.remove(ciKey(name));
    // Ends references to this definition and moves later fields down by one: with A, B, C,
    // removing B turns C from 2 into 1. Indexes a caller holds from before are then out of date.
    d->fields.erase(d->fields.begin() + i);
    d->autoField.erase(d->autoField.begin() + i);
    if (d->active) {
        for (auto& r : d->rows) {
            r->values.removeAt(i);
            // The size test also passes over rows without a stored copy, whose old is empty.
            if (r->old.size() > i)
                r->old.removeAt(i);
        }
        if (d->editBackup.values.size() > i)
            d->editBackup.values.removeAt(i);
        if (d->editBackup.old.size() > i)
            d->editBackup.old.removeAt(i);
    }
    d->rebuildFieldIndex();
    if (d->active)
        d->notifyReset();
    return true;
}

void Dataset::clearFieldDefs()
{
    if (d->active)
        throw DbError(QStringLiteral("数据集打开时不能清除字段定义"));
    d->fields.clear();
    d->autoField.clear();
    d->rememberedAuto.clear();
    d->rebuildFieldIndex();
}

int Dataset::fieldCount() const { return int(d->fields.size()); }
int Dataset::fieldIndex(const QString& name) const
{
    // The spelling as asked is tried first, which saves building a key for names used again and
    // again.
    const auto known = d->fieldIndexAsAsked.constFind(name);
    // An entry may be older than a change of fields, so it counts only if its position exists and
    // still bears that name. After B goes from A, B, C, the entry C = 2 fails the range test and
    // the key lookup finds 1.
    if (known != d->fieldIndexAsAsked.cend() && size_t(*known) < d->fields.size()
        && d->fields[size_t(*known)]->name.compare(name, Qt::CaseInsensitive) == 0)
        return *known;
    const int i = d->fieldIndexByKey.value(ciKey(name), -1);
    // Unknown names are not remembered. This method is const yet writes to the cache, so
    // concurrent calls on one dataset need a lock.
    if (i >= 0) {
        // Names made up at run time could grow it without end.
        if (d->fieldIndexAsAsked.size() >= 512)
            d->fieldIndexAsAsked.clear();
        d->fieldIndexAsAsked.insert(name, i);
    }
    return i;
}

FieldDef& Dataset::field(const QString& name)
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw DbError(QStringLiteral("字段“%1”不存在%2").arg(name, d->name.isEmpty() ? QString() : QStringLiteral("（%1）").arg(d->name)));
    return *d->fields[size_t(i)];
}

const FieldDef& Dataset::field(const QString& name) const { return const_cast<Dataset*>(this)->field(name); }

FieldDef& Dataset::fieldAt(int index)
{
    if (index < 0 || index >= fieldCount())
        throw DbError(QStringLiteral("字段序号%1超出范围").arg(index));
    return *d->fields[size_t(index)];
}

const FieldDef& Dataset::fieldAt(int index) const { return const_cast<Dataset*>(this)->fieldAt(index); }

QStringList Dataset::fieldNames() const
{
    QStringList out;
    for (const auto& f : d->fields)
        out << f->name;
    return out;
}

// ---- cursor ---------------------------------------------------------------------

int Dataset::recordCount() const
{
    // Reading on comes before the count, since view grows with each page.
    d->fetchAll();
    return d->active ? int(d->view.size()) : 0;
}
// With no current row cur is -1, which gives 0.
int Dataset::recNo() const { return d->cur + 1; }
int Dataset::currentRow() const { return d->cur; }
bool Dataset::bof() const { return d->bof; }
bool Dataset::eof() const { return d->eof; }

void Dataset::setRecNo(int recNo)
{
    d->requireActive();
    d->checkBrowseMode();
    // Pages are read up to the wanted row first, so the clamp below works with the rows that
    // exist. Of 10 rows, 0 goes to the first and 99 to the tenth; unlike moveBy, overshooting sets
    // neither bof nor eof.
    d->ensureRow(recNo - 1);
    if (d->view.empty())
        return;
    d->scrollTo(std::clamp(recNo, 1, int(d->view.size())) - 1);
}

void Dataset::first()
{
    d->requireActive();
    d->checkBrowseMode();
    if (d->view.empty()) {
        d->bof = d->eof = true;
        return;
    }
    // The flags below are set after the move because scrollTo clears both. On the first row
    // already, only the flags change and no event fires.
    if (d->cur != 0)
        d->scrollTo(0);
    d->bof = true;
    d->eof = false;
}

void Dataset::last()
{
    d->requireActive();
    d->checkBrowseMode();
    // The last row is known only once every page is in.
    d->fetchAll();
    if (d->view.empty()) {
        d->bof = d->eof = true;
        return;
    }
    const int target = int(d->view.size()) - 1;
    if (d->cur != target)
        d->scrollTo(target);
    d->eof = true;
    d->bof = false;
}

void Dataset::next() { moveBy(1); }
void Dataset::prior() { moveBy(-1); }

void Dataset::moveBy(int distance)
{
    d->requireActive();
    d->checkBrowseMode();
    if (d->view.empty()) {
        d->bof = d->eof = true;
        return;
    }
    if (distance == 0)
        return;
    // Taken after checkBrowseMode, which may have moved the cursor by cancelling an insert.
    const int want = d->cur + distance;
    d->ensureRow(want);
    const int size = int(d->view.size());
    const int target = std::clamp(want, 0, size - 1);
    if (target != d->cur)
        d->scrollTo(target);
    // The flag tells that the move went past the end, not that the cursor is on the last row. Of 5
    // rows with cur 3, moveBy(4) wants 7, lands on 4 and sets eof. next() on the last row fires
    // nothing but sets eof, which ends a loop over the rows.
    if (want >= size)
        d->eof = true;
    if (want < 0)
        d->bof = true;
}

// The id stays with the row when a sort or filter changes its position.
Bookmark Dataset::bookmark() const
{
    const DsRow* r = d->current();
    return r ? r->id : -1;
}

bool Dataset::bookmarkValid(Bookmark b) const { return d->active && d->visibleIndexOf(b) >= 0; }

void Dataset::gotoBookmark(Bookmark b)
{
    d->requireActive();
    d->checkBrowseMode();
    // Searched after the pending edit is settled, as that can take a row out of the view. A row
    // hidden by a filter is refused like a missing one.
    const int i = d->visibleIndexOf(b);
    if (i < 0)
        throw DbError(QStringLiteral("要定位的记录已不存在"));
    d->scrollTo(i);
}

bool Dataset::locate(const QString& fields, const QVariantList& values, LocateOptions opt)
{
    d->requireActive();
    const QStringList names = fields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (names.isEmpty() || names.size() != values.size())
        throw DbError(QStringLiteral("定位的字段与值的个数不一致"));
    std::vector<int> idx;
    // field() throws for an unknown name, where fieldIndex alone would put -1 into idx.
    for (const QString& n : names)
        idx.push_back(fieldIndex(field(n.trimmed()).name));
    // Runs after the arguments are checked, so a faulty call leaves a pending edit alone. A search
    // that finds nothing has still posted or cancelled it.
    d->checkBrowseMode();
    // The rows held first: a bill near the top is found without reading on.
    for (size_t row = 0; row < d->view.size() || (d->pager && (d->fetchAll(), row < d->view.size())); ++row) {
        // Once the held rows are used up, the loop's condition reads the rest and carries on at
        // the same index: with 50 rows held, row 50 is the next one tested.
        const DsRow* r = d->view[row];
        bool match = true;
        for (size_t k = 0; k < idx.size() && match; ++k) {
            const QVariant& have = r->values[idx[k]];
            const QVariant& want = values[int(k)];
            // Null matches only null. The continue still goes through the loop's test of match, so
            // a mismatch ends the row.
            if (isNullValue(have) || isNullValue(want)) {
                match = isNullValue(have) && isNullValue(want);
                continue;
            }
            const FieldType t = d->fields[size_t(idx[k])]->type;
            if (t == FieldType::String || t == FieldType::Memo) {
                // The options count for text only: with partialKey "AB" finds "ABC", while numbers
                // and dates must be the same value.
                const QString a = have.toString(), b = want.toString();
                const Qt::CaseSensitivity cs = opt.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
                match = opt.partialKey ? a.startsWith(b, cs) : a.compare(b, cs) == 0;
            } else {
                match = sameValue(have, want);
            }
        }
        if (match) {
            d->scrollTo(int(row));
            return true;
        }
    }
    return false;
}

void Dataset::disableControls() { ++d->disableCount; }

// Calls nest: after two disableControls() only the second enable sends the reset. A surplus call
// is ignored, so the count cannot drop below zero.
void Dataset::enableControls()
{
    if (d->disableCount == 0)
        return;
    if (--d->disableCount == 0)
        d->notifyReset();
}

bool Dataset::controlsDisabled() const { return d->disableCount > 0; }

} // namespace db
