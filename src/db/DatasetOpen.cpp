// Opening the Dataset: running its statement, making its fields of the
// result, reading its rows all at once or a page at a time.
#include "db/DatasetPrivate.h"
#include "db/Schema.h"

#include <algorithm>

namespace db {

namespace {

QString rowKey(const RowValues& values, const std::vector<int>& keyFields)
{
    QString k;
    for (int fi : keyFields) {
        k += values[fi].toString();
        k += QChar(0x1f);
    }
    return k;
}
// Reads the statement's rows. With keepFields the fields stay as they are and
// result columns are matched to them by name (refresh); otherwise the fields
// are made from the result (open).
void runQuery(Dataset::Impl& d, Dataset& ds, bool keepFields)
{
    const QString text = ds.sqlText();
    const std::shared_ptr<const SqlScan> scanned = keptScan(text);
    const SqlScan& scan = *scanned;
    Params bound;
    for (const QString& p : scan.params)
        bound.insert(p, ds.param(p));
    // A page at a time when asked for and the statement allows it. A refresh
    // reads at least as many rows as were held.
    std::optional<PagedStatement> paged;
    int firstPage = 0;
    const bool viewShaped = (d.filtered && (d.filterTree || d.predicate)) || d.gridPredicate || !d.sortText.trimmed().isEmpty();
    if (d.pageSize > 0 && !viewShaped) {
        paged = pagedStatement(text, scan, d.conn->dialect().isSQLite());
        firstPage = keepFields ? std::max(d.pageSize, int(d.rows.size())) : d.pageSize;
    }
    // One row beyond the page tells whether there is more.
    RowSource qry(*d.conn, paged ? paged->text + pageClause(d.conn->dialect(), firstPage + 1, 0) : text, bound);
    const QSqlRecord rec = qry.record();
    const int ncol = rec.count();
    std::vector<int> colField(size_t(ncol), -1);
    std::vector<bool> inferType(size_t(ncol), false);

    if (!keepFields) {
        const bool sqlite = d.conn->dialect().isSQLite();
        const std::vector<ResultColumn>& columns = resultColumns(text, scan, rec, sqlite);
        std::vector<std::unique_ptr<FieldDef>> declared = std::move(d.fields);
        std::vector<QString> declaredKey(declared.size());   // data fields only; empty for the others
        for (size_t k = 0; k < declared.size(); ++k)
            if (declared[k]->kind == FieldKind::Data)
                declaredKey[k] = ciKey(declared[k]->name);
        std::vector<bool> used(declared.size(), false);
        std::vector<std::unique_ptr<FieldDef>> out;
        std::vector<bool> outAuto;
        out.reserve(size_t(ncol) + declared.size());
        outAuto.reserve(size_t(ncol) + declared.size());
        // The names taken: the fields placed so far (the field index is
        // built as they are placed) and the declared fields that are not
        // data fields.
        QHash<QString, int>& index = d.fieldIndexByKey;
        index.clear();
        index.reserve(qsizetype(ncol + declared.size()));
        QSet<QString> notData;
        for (const auto& f : declared)
            if (f->kind != FieldKind::Data)
                notData.insert(ciKey(f->name));
        auto taken = [&](const QString& key) { return index.contains(key) || (!notData.isEmpty() && notData.contains(key)); };
        for (int i = 0; i < ncol; ++i) {
            const ResultColumn& col = columns[size_t(i)];
            const QString& key = col.reportedKey;
            int decl = -1;
            for (size_t k = 0; k < declared.size(); ++k) {
                if (!used[k] && !declaredKey[k].isNull() && declaredKey[k] == key) {
                    decl = int(k);
                    break;
                }
            }
            if (decl >= 0) {
                used[size_t(decl)] = true;
                colField[size_t(i)] = int(out.size());
                index.insert(key, int(out.size()));
                out.push_back(std::move(declared[size_t(decl)]));
                outAuto.push_back(false);
                continue;
            }
            auto f = std::make_unique<FieldDef>();
            const ResultColumn* described = &col;
            ResultColumn renamed;
            if (taken(col.nameKey) || std::any_of(declaredKey.begin(), declaredKey.end(), [&](const QString& k) {
                    return !k.isNull() && k == col.nameKey;
                })) {
                // A declared field or an earlier column has the name: this
                // one takes the first free "_n" after it.
                int n = 1;
                while (taken(ciKey(col.name + QStringLiteral("_%1").arg(n))))
                    ++n;
                renamed.name = col.name + QStringLiteral("_%1").arg(n);
                renamed.nameKey = ciKey(renamed.name);
                describeColumn(renamed, scan.fromTable, rec.field(i), sqlite);
                described = &renamed;
            }
            f->name = described->name;
            f->type = described->type;
            f->size = described->size;
            f->readOnly = described->readOnly;
            f->required = described->required;
            inferType[size_t(i)] = described->inferType;
            if (!d.rememberedAuto.isEmpty()) {
                auto mem = d.rememberedAuto.constFind(described->nameKey);
                if (mem != d.rememberedAuto.cend()) {
                    f->displayLabel = mem->displayLabel;
                    f->displayWidth = mem->displayWidth;
                    f->displayFormat = mem->displayFormat;
                    f->background = mem->background;
                    f->footerBackground = mem->footerBackground;
                    f->visible = mem->visible;
                    f->readOnly = mem->readOnly;
                    f->required = mem->required;
                    f->tag = mem->tag;
                    f->pickList = mem->pickList;
                    f->pickListOnly = mem->pickListOnly;
                    f->inUpdate = mem->inUpdate;
                    f->onChange = mem->onChange;
                }
            }
            colField[size_t(i)] = int(out.size());
            index.insert(described->nameKey, int(out.size()));
            out.push_back(std::move(f));
            outAuto.push_back(true);
        }
        for (size_t k = 0; k < declared.size(); ++k) {
            if (!used[k] && declared[k]) {
                index.insert(declaredKey[k].isNull() ? ciKey(declared[k]->name) : declaredKey[k], int(out.size()));
                out.push_back(std::move(declared[k]));
                outAuto.push_back(false);
            }
        }
        d.fields = std::move(out);
        d.autoField = std::move(outAuto);
        d.valueTyped.clear();
        for (int i = 0; i < ncol; ++i)
            if (colField[size_t(i)] >= 0 && inferType[size_t(i)])
                d.valueTyped.insert(ciKey(d.fields[size_t(colField[size_t(i)])]->name));
    } else {
        for (int i = 0; i < ncol; ++i) {
            int fi = ds.fieldIndex(rec.fieldName(i));
            if (fi < 0)
                fi = ds.fieldIndex(scan.spelling.value(ciKey(rec.fieldName(i))));
            colField[size_t(i)] = (fi >= 0 && d.fields[size_t(fi)]->kind == FieldKind::Data) ? fi : -1;
            // A field the values typed at open is typed by the values read
            // now as well: a fraction that came since is not cut to a whole.
            inferType[size_t(i)] = colField[size_t(i)] >= 0 && size_t(fi) < d.autoField.size() && d.autoField[size_t(fi)]
                                   && d.valueTyped.contains(ciKey(d.fields[size_t(fi)]->name));
        }
    }

    d.clearRows();
    const int nf = int(d.fields.size());
    // Each value is read once and converted to its field's type as it is
    // stored; only columns whose type the values decide (SQLite
    // expressions) are converted after every row has been seen.
    std::vector<int> colOfField(size_t(nf), -1);
    for (int i = 0; i < ncol; ++i)
        if (colField[size_t(i)] >= 0)
            colOfField[size_t(colField[size_t(i)])] = i;
    bool anyInferred = false;
    for (int i = 0; i < ncol; ++i)
        anyInferred = anyInferred || (colField[size_t(i)] >= 0 && inferType[size_t(i)]);
    RowValues::Builder builder(nf, &d.arena);
    bool more = false;
    auto readRows = [&](auto& from, int limit) {
        int read = 0;
        while (from.next()) {
            if (limit >= 0 && read == limit) {
                more = true;
                break;
            }
            for (int k = 0; k < nf; ++k) {
                const int i = colOfField[size_t(k)];
                if (i < 0)
                    builder.addNull();
                else if (inferType[size_t(i)])
                    from.addAsIs(builder, i);
                else
                    from.add(builder, *d.fields[size_t(k)], i);
            }
            auto r = std::make_unique<DsRow>();
            r->id = d.nextId++;
            r->values = builder.take();
            r->old = r->values;
            d.rows.push_back(std::move(r));
            ++read;
        }
        return read;
    };
    const int read = readRows(qry, paged ? firstPage : -1);
    if (more) {
        std::vector<int> keyFields;
        for (const QString& k : paged->key) {
            const int fi = ds.fieldIndex(k);
            if (fi >= 0 && colOfField[size_t(fi)] >= 0)
                keyFields.push_back(fi);
        }
        if (anyInferred || keyFields.size() != size_t(paged->key.size())) {
            // Types decided by the values, or rows that cannot tell
            // themselves apart: every row is read now after all.
            RowSource rest(*d.conn, paged->text + pageClause(d.conn->dialect(), -1, read), bound);
            readRows(rest, -1);
        } else {
            auto p = std::make_unique<Dataset::Impl::Pager>();
            p->text = paged->text;
            p->bound = bound;
            p->keyFields = std::move(keyFields);
            p->offset = read;
            p->unkeyed.reserve(d.rows.size());
            for (const auto& r : d.rows)
                p->unkeyed.push_back(r->values);
            d.pager = std::move(p);
        }
    }
    if (!anyInferred)
        return;

    static const QRegularExpression isoStamp(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}[ T]\\d{2}:\\d{2}:\\d{2}(\\.\\d+)?$"));
    std::vector<int> inferred;
    for (int i = 0; i < ncol; ++i) {
        const int fi = colField[size_t(i)];
        if (fi < 0 || !inferType[size_t(i)])
            continue;
        inferred.push_back(fi);
        bool any = false, allInt = true, allNum = true, allStamp = true;
        for (const auto& r : d.rows) {
            // The type of each value from its cell; a value is made only
            // where the cell does not tell, and a text only while the
            // column may still be date-times.
            const char* data = nullptr;
            int id = 0;
            switch (r->values.cellAt(fi, &data)) {
            case RowValues::Null:
                continue;
            case RowValues::Int:
                id = QMetaType::Int;
                break;
            case RowValues::LongLong:
                id = QMetaType::LongLong;
                break;
            case RowValues::Double:
                id = QMetaType::Double;
                break;
            case RowValues::Latin1:
            case RowValues::Utf16:
            case RowValues::EmptyText:
                id = QMetaType::QString;
                break;
            default: {
                const QVariant v = r->values[fi];
                if (isNullValue(v))
                    continue;
                id = v.metaType().id();
            }
            }
            any = true;
            const bool isInt = id == QMetaType::LongLong || id == QMetaType::Int;
            allInt = allInt && isInt;
            allNum = allNum && (isInt || id == QMetaType::Double);
            allStamp = allStamp && id == QMetaType::QString && isoStamp.match(r->values[fi].toString()).hasMatch();
        }
        if (!any)
            continue;
        FieldDef& f = *d.fields[size_t(fi)];
        if (keepFields) {
            // A refresh keeps the field's type unless whole numbers no
            // longer hold the values.
            if (f.type == FieldType::Integer && allNum && !allInt)
                f.type = FieldType::Float;
        } else if (allInt) {
            f.type = FieldType::Integer;
        } else if (allNum) {
            f.type = FieldType::Float;
        } else if (allStamp) {
            f.type = FieldType::DateTime;
        } else {
            f.type = FieldType::String;   // numbers and texts mixed
        }
    }
    // A value its field's type reads back unchanged keeps its cell: nulls,
    // texts of a text column, doubles of a number column (most often every
    // value). The others are converted and the row's stored copy follows.
    for (auto& r : d.rows) {
        bool changed = false;
        for (int fi : inferred) {
            const char* data = nullptr;
            const RowValues::Tag tag = r->values.cellAt(fi, &data);
            const FieldType type = d.fields[size_t(fi)]->type;
            const bool text = tag == RowValues::Latin1 || tag == RowValues::Utf16 || tag == RowValues::EmptyText;
            if (tag == RowValues::Null || (text && (type == FieldType::String || type == FieldType::Memo))
                || (tag == RowValues::Double && type == FieldType::Float)
                || (tag == RowValues::Int && type == FieldType::Integer))
                continue;
            r->values.set(fi, readValue(*d.fields[size_t(fi)], r->values[fi]));
            changed = true;
        }
        if (changed)
            r->old = r->values;
    }
}

} // namespace

// ---- reading in pages ---------------------------------------------------------

int Dataset::Impl::nextPage() const
{
    // Pages grow with what was read, so that reading to the end takes few
    // statements, but stay small enough to keep a scroll quick.
    return std::clamp(pager ? pager->offset : 0, std::max(pageSize, 1), 5000);
}

void Dataset::Impl::fetch(int n)
{
    if (!pager || !active || !conn)
        return;
    Pager& p = *pager;
    int offset = p.offset;
    int limit = n;
    if (!p.unkeyed.empty()) {
        if (!p.rescan)
            for (const RowValues& values : p.unkeyed)
                p.keys.insert(rowKey(values, p.keyFields));
        std::vector<RowValues>().swap(p.unkeyed);
    }
    if (p.rescan) {
        // Rows this dataset wrote may have moved within the order: read from
        // the start again and keep only the rows not held.
        p.keys.clear();
        for (const auto& r : rows)
            if (r->status != UpdateStatus::Inserted)
                p.keys.insert(rowKey(r->values, p.keyFields));
        limit = n < 0 ? -1 : p.offset + n;
        offset = 0;
    }
    // One row beyond the page tells whether there is more.
    RowSource qry(*conn, p.text + pageClause(conn->dialect(), limit < 0 ? -1 : limit + 1, offset), p.bound);
    const QSqlRecord rec = qry.record();
    const std::shared_ptr<const SqlScan> scanned = keptScan(p.text);
    const SqlScan& scan = *scanned;
    const int nf = int(fields.size());
    std::vector<int> colOfField(size_t(nf), -1);
    for (int i = 0; i < rec.count(); ++i) {
        int fi = q->fieldIndex(rec.fieldName(i));
        if (fi < 0)
            fi = q->fieldIndex(scan.spelling.value(ciKey(rec.fieldName(i))));
        if (fi >= 0 && fields[size_t(fi)]->kind == FieldKind::Data && colOfField[size_t(fi)] < 0)
            colOfField[size_t(fi)] = i;
    }
    RowValues::Builder builder(nf, &arena);
    std::vector<std::unique_ptr<DsRow>> fresh;
    int read = 0;
    bool more = false;
    while (qry.next()) {
        if (limit >= 0 && read == limit) {
            more = true;
            break;
        }
        ++read;
        for (int k = 0; k < nf; ++k) {
            const int i = colOfField[size_t(k)];
            if (i < 0)
                builder.addNull();
            else
                qry.add(builder, *fields[size_t(k)], i);
        }
        RowValues values = builder.take();
        const QString key = rowKey(values, p.keyFields);
        if (p.keys.contains(key))
            continue;
        p.keys.insert(key);
        auto r = std::make_unique<DsRow>();
        r->id = nextId++;
        r->values = std::move(values);
        r->old = r->values;
        fresh.push_back(std::move(r));
    }
    p.offset = offset + read;
    p.rescan = false;
    if (!more)
        pager.reset();   // the statement is read to its end
    if (fresh.empty())
        return;
    // The rows read go after the rows held, before rows appended here and
    // not yet saved (those stay last, as they were).
    size_t at = rows.size();
    while (at > 0 && rows[at - 1]->status == UpdateStatus::Inserted)
        --at;
    size_t vat = view.size();
    while (vat > 0 && view[vat - 1]->status == UpdateStatus::Inserted)
        --vat;
    std::vector<DsRow*> added;
    added.reserve(fresh.size());
    for (auto& r : fresh)
        added.push_back(r.get());
    rows.insert(rows.begin() + long(at), std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
    view.insert(view.begin() + long(vat), added.begin(), added.end());
    if (hasCalcWork())
        for (DsRow* r : added)
            recalc(r);
    const int count = int(added.size());
    const bool cursorMoved = cur >= int(vat);
    if (cursorMoved)
        cur += count;
    if (cur >= 0)
        eof = false;
    notifyRowsFetched(int(vat), count);
    if (cursorMoved)
        notifyCursor();
}

void Dataset::Impl::ensureRow(int row)
{
    while (pager && row >= int(view.size()))
        fetch(std::max(nextPage(), row + 1 - int(view.size())));
}

// Opens with fill() supplying fields and rows; the common tail of open,
// createDataset, copyFrom and loading a file.
void openWith(Dataset::Impl& d, Dataset& ds, const std::function<void()>& fill)
{
    d.fire(ds.beforeOpen);
    try {
        fill();
        d.active = true;
        ++d.generation;
        d.modifiedFlag = false;
        d.recalcAll();
        d.rebuildView(-1);
    } catch (...) {
        d.clearRows();
        d.active = false;
        // Result fields made for this attempt go; declared ones stay.
        for (size_t i = d.fields.size(); i-- > 0;) {
            if (i < d.autoField.size() && d.autoField[i]) {
                d.fields.erase(d.fields.begin() + long(i));
                d.autoField.erase(d.autoField.begin() + long(i));
            }
        }
        d.rebuildFieldIndex();
        throw;
    }
    d.setState(DatasetState::Browse);
    d.notifyReset();
    d.fire(ds.afterOpen);
    d.notifyOpened();
    d.fireDataChange();
    if (!d.view.empty())
        d.fire(ds.afterScroll);
}

void Dataset::open()
{
    if (d->active)
        return;
    const bool client = !d->conn || sqlText().trimmed().isEmpty();
    openWith(*d, *this, [&] {
        if (client)
            d->clearRows();
        else
            runQuery(*d, *this, false);
    });
}

void Dataset::close()
{
    if (!d->active)
        return;
    d->fire(beforeClose);
    d->clearRows();
    d->active = false;
    ++d->generation;
    d->modifiedFlag = false;
    d->editBackup = DsRow();
    for (size_t i = d->fields.size(); i-- > 0;) {
        if (d->autoField[i]) {
            d->rememberedAuto.insert(ciKey(d->fields[i]->name), *d->fields[i]);
            d->fields.erase(d->fields.begin() + long(i));
            d->autoField.erase(d->autoField.begin() + long(i));
        }
    }
    d->rebuildFieldIndex();
    d->setState(DatasetState::Inactive);
    d->notifyReset();
    d->fire(afterClose);
}

void Dataset::refresh()
{
    d->requireActive();
    if (d->state != DatasetState::Browse)
        cancel();
    // The row to come back to: the first key column of the FROM table, else
    // the row number.
    QString keyField;
    QVariant keyValue;
    const int oldRecNo = recNo();
    if (d->conn && !sqlText().trimmed().isEmpty()) {
        if (const TableDef* t = SchemaRegistry::instance().table(keptScan(sqlText())->fromTable)) {
            if (!t->primaryKey.isEmpty() && hasField(t->primaryKey.first()) && d->current()) {
                keyField = t->primaryKey.first();
                keyValue = value(keyField);
            }
        }
        runQuery(*d, *this, true);
        d->recalcAll();
    }
    d->rebuildView(-1);
    int target = -1;
    if (!keyField.isEmpty()) {
        const int fi = fieldIndex(keyField);
        for (size_t i = 0; i < d->view.size() && target < 0; ++i)
            if (sameValue(d->view[i]->values[fi], keyValue))
                target = int(i);
    }
    if (target < 0 && oldRecNo > 0 && !d->view.empty())
        target = std::min(oldRecNo, int(d->view.size())) - 1;
    if (target >= 0) {
        d->cur = target;
        d->bof = d->eof = false;
    }
    d->notifyReset();
    d->fireDataChange();
    if (d->current())
        d->fire(afterScroll);
}

bool Dataset::active() const { return d->active; }

void Dataset::createDataset()
{
    close();
    openWith(*d, *this, [&] { d->clearRows(); });
}

void Dataset::copyFrom(const Dataset& other, bool withFieldDefs)
{
    if (&other == this)
        return;
    other.d->fetchAll();
    std::vector<QVariantList> src;
    for (const DsRow* r : other.d->view)
        src.push_back(r->values.toList());
    if (withFieldDefs) {
        close();
        d->fields.clear();
        d->autoField.clear();
        d->rememberedAuto.clear();
        for (const auto& f : other.d->fields) {
            d->fields.push_back(std::make_unique<FieldDef>(*f));
            d->autoField.push_back(false);
        }
        d->rebuildFieldIndex();
    } else if (d->active) {
        if (d->state != DatasetState::Browse)
            cancel();
        close();
    }
    std::vector<int> map;
    for (const auto& f : d->fields)
        map.push_back(other.fieldIndex(f->name));
    openWith(*d, *this, [&] {
        d->clearRows();
        const int nf = int(d->fields.size());
        RowValues::Builder b(nf, &d->arena);
        for (const auto& values : src) {
            DsRow* r = d->newRow();
            for (int i = 0; i < nf; ++i) {
                const int oi = map[size_t(i)];
                const bool data = oi >= 0 && d->fields[size_t(i)]->kind == FieldKind::Data;
                b.add(data ? coerceLenient(*d->fields[size_t(i)], values[oi]) : QVariant());
            }
            r->values = b.take();
            r->status = UpdateStatus::Unmodified;
            r->old = r->values;
        }
    });
}

void Dataset::emptyDataset()
{
    if (!d->active)
        return;
    if (d->state != DatasetState::Browse)
        cancel();
    d->clearRows();
    d->notifyReset();
    d->fireDataChange();
}

// ---- reading in pages -------------------------------------------------------------

void Dataset::setPageSize(int rows) { d->pageSize = std::max(rows, 0); }
int Dataset::pageSize() const { return d->pageSize; }
bool Dataset::canFetchMore() const { return d->active && d->pager != nullptr; }
void Dataset::fetchMore(int rows) { d->fetch(rows > 0 ? rows : d->nextPage()); }
void Dataset::fetchAll() { d->fetchAll(); }
int Dataset::fetchedCount() const { return d->active ? int(d->view.size()) : 0; }

} // namespace db
