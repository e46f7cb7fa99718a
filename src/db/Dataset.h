#pragma once
// Dataset: a query result held in memory with a cursor, editing states and
// cached updates written back in one batch (the counterpart of an ADO query
// with batch-optimistic updates). Without a connection it is an in-memory
// client dataset whose fields are defined by the caller.
//
// Field names are looked up without regard to case and reported in their
// canonical spelling (the declared field, else the spelling in the SQL text,
// else the schema registry), so "qty" from PostgreSQL is "Qty" everywhere.
//
// Values are held by field type: String/Memo QString, Integer int (qlonglong
// when it does not fit), Float double, Bool the integers 0/1 (flags are 0/1 in
// the database too), DateTime QDateTime (ISO text from SQLite is converted),
// Blob QByteArray; null is an invalid QVariant.
//
// Order of events (what the forms rely on). onStateChange fires on every
// change of state() at the point shown as "state".
//   open:     beforeOpen, (rows read), state Browse, afterOpen, onDataChange,
//             afterScroll (afterScroll only when there is a row)
//   close:    beforeClose, state Inactive, afterClose
//   append / insert: (a pending edit is posted first) beforeInsert,
//             beforeScroll, (row added), state Insert, onCalcFields,
//             onNewRecord, onDataChange, afterInsert, afterScroll
//   edit:     beforeEdit, state Edit, afterEdit (edit of an empty dataset appends)
//   setValue: (Browse: edit first) onFieldChange, the field's onChange,
//             onCalcFields, onDataChange
//   post:     beforePost, (required fields checked, row stored), state Browse,
//             onDataChange, afterPost
//   cancel:   beforeCancel, (row restored or dropped), state Browse,
//             onDataChange, afterCancel, afterScroll
//   remove:   beforeDelete, beforeScroll, (row marked deleted), onDataChange,
//             afterDelete, afterScroll (removing a row being inserted cancels it)
//   moves (first, next, locate, gotoBookmark, recNo ...): a pending edit is
//             posted first - an inserted row nobody typed into is cancelled
//             instead, as a grid expects - then beforeScroll, (moved),
//             onDataChange, afterScroll. No events when the cursor stays.
//   filter, sort, cancelUpdates: onDataChange, and afterScroll when another
//             row became current.
//   refresh:  (no open/close events) onDataChange, afterScroll when there is a row
// A "before" handler (and onNewRecord) aborts the operation by throwing
// db::Abort or any other exception: nothing is changed and the exception
// reaches the caller. Events fire while controls are disabled; only the
// observers are kept quiet.

#include "db/Connection.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <vector>

namespace db {

// "[caption]的内容太长，最多只能输入N个字符，请修正！"
QString TextTooLongMessage(const QString& caption, int width);

struct FieldDef;
// The refusal of text (empty: no value) in a field whose pick list holds
// every value it takes: "[仓库类型]只能是“材料仓库”或“成品仓库”，……".
QString PickListRefusal(const FieldDef& field, const QString& text);

enum class FieldType { String, Integer, Float, Bool, DateTime, Blob, Memo };
enum class FieldKind { Data, Calculated, Lookup };
enum class DatasetState { Inactive, Browse, Edit, Insert };
enum class UpdateStatus { Unmodified, Modified, Inserted, Deleted };

class Dataset;

struct FieldDef {
    QString name;
    FieldType type = FieldType::String;
    int size = 0;             // characters for strings
    int tag = 0;              // free use; size columns carry 8
    bool visible = true;
    bool readOnly = false;
    bool required = false;
    QString displayLabel;     // empty: the name
    int displayWidth = 0;     // characters; 0: default
    QString displayFormat;    // e.g. "0.00", "#,##0.00", "yyyy-MM-dd"
    // The column's tint as 0xRRGGBB, -1 for none: behind its cells and
    // behind its footer cell. Like the format it only shows the figure, and
    // it stays with the field wherever the grid puts, hides or shows the
    // column; a row's own colour is drawn over it.
    int background = -1;
    int footerBackground = -1;
    FieldKind kind = FieldKind::Data;
    QStringList pickList;     // offered values in the grid
    // The pick list is closed: a value that is not one of its entries is
    // refused where it is typed and at the save (PickListRefusal).
    bool pickListOnly = false;
    // A total of this field adds its figures as they are shown (an amount:
    // the total is what the lines above it read). Quantities are totalled
    // as stored, so 0.5 and 0.5 shown at no decimals still add up to 1.
    bool totalAsShown = false;
    // Lookup fields: value of lookupResultField in lookupDataset where
    // lookupKeyFields equal this dataset's keyFields (";"-separated lists).
    Dataset* lookupDataset = nullptr;
    QString keyFields;
    QString lookupKeyFields;
    QString lookupResultField;
    // Not written back by applyUpdates (computed or joined columns).
    bool inUpdate = true;
    // Called after a value of this field was set (e.g. a size column updates
    // the row total), after the dataset's onFieldChange.
    std::function<void(Dataset&, const QString& field)> onChange;

    QString label() const { return displayLabel.isEmpty() ? name : displayLabel; }
};

// Receives change notifications (grid models). Suppressed between
// disableControls() and enableControls(); enableControls() sends reset().
class DatasetObserver {
public:
    virtual ~DatasetObserver() = default;
    virtual void datasetReset() = 0;                      // opened, closed, refreshed, filtered, sorted, fields changed
    virtual void datasetRowChanged(int row) = 0;          // values of a visible row changed
    virtual void datasetRowInserted(int row) = 0;
    virtual void datasetRowRemoved(int row) = 0;
    virtual void datasetCursorMoved(int row) = 0;         // current visible row changed
    virtual void datasetStateChanged() {}
    // The dataset opened and its afterOpen handler ran: the window has
    // named, formatted and hidden its columns by now (datasetReset came
    // before the handler).
    virtual void datasetOpened() {}
    // Rows read by a later page were placed at first..first+count-1 (see
    // Dataset::setPageSize); an observer that does not follow it is reset.
    virtual void datasetRowsFetched(int first, int count)
    {
        (void)first;
        (void)count;
        datasetReset();
    }
};

using Bookmark = qint64; // stable id of a row, valid until close

struct LocateOptions {
    bool caseInsensitive = false;
    bool partialKey = false;  // strings match when they start with the value
};

class Dataset {
public:
    explicit Dataset(Connection* connection = nullptr);
    ~Dataset();
    Dataset(const Dataset&) = delete;
    Dataset& operator=(const Dataset&) = delete;

    Connection* connection() const;
    void setConnection(Connection* c);
    QString name() const;              // for messages and debugging
    void setName(const QString& n);

    // ---- SQL and parameters -------------------------------------------------
    // The statement as a list of lines: forms keep "SELECT *" / "FROM table"
    // and replace the rest.
    QStringList& sql();
    const QStringList& sql() const;
    void setSql(const QString& text);                 // replaces every line
    QString sqlText() const;                          // lines joined by '\n'
    // Named parameters (":Name" in the SQL), bound when the dataset opens.
    void setParam(const QString& name, const QVariant& value);
    QVariant param(const QString& name) const;
    void clearParams();

    // ---- fields --------------------------------------------------------------
    // Fields added before open() are kept: a data field with the name of a
    // result column takes its values; others (calculated, lookup, client-only)
    // are added to every row. Size columns and user fields are added this way.
    FieldDef& addField(const FieldDef& def);
    FieldDef& addField(const QString& name, FieldType type, int size = 0);
    bool removeField(const QString& name);            // only while closed, or a non-data field
    void clearFieldDefs();                            // forget declared fields (while closed)
    int fieldCount() const;
    int fieldIndex(const QString& name) const;        // -1 when unknown (case-insensitive)
    bool hasField(const QString& name) const { return fieldIndex(name) >= 0; }
    FieldDef& field(const QString& name);             // throws DbError when unknown
    const FieldDef& field(const QString& name) const;
    FieldDef& fieldAt(int index);
    const FieldDef& fieldAt(int index) const;
    QStringList fieldNames() const;                   // canonical spellings, in order

    // ---- opening -----------------------------------------------------------
    void open();           // runs the SQL (or creates an empty client dataset)
    void close();
    void refresh();        // re-reads the rows and keeps the cursor on the same key when possible;
                           // cached changes are dropped
    bool active() const;
    // Fields are the result columns in result order (a declared field of the
    // same name lends its type and display settings), then the declared fields
    // the result lacks (client-only, calculated, lookup). Display settings made
    // on a result column's field survive close and open.
    // Client dataset: open with the declared fields and no rows.
    void createDataset();
    // Fills a client dataset from another dataset's visible rows (fields by name).
    void copyFrom(const Dataset& other, bool withFieldDefs = true);
    // Empties a client dataset.
    void emptyDataset();

    // ---- reading in pages ----------------------------------------------------
    // With a page size, open() and refresh() read only the first rows of a
    // statement that can be read in pages: a plain SELECT from one table with
    // a key, ending in its ORDER BY (no LIMIT, GROUP BY, JOIN, UNION,
    // DISTINCT); the table's key is added to the order so that no row falls
    // between two pages. Other statements, and a dataset opened filtered or
    // sorted, are read whole. The rest comes a page at a time as the cursor
    // (next, setRecNo, valueAt) or a grid reaches it, and at once where every
    // row counts: recordCount(), last(), a filter or sort, locate() beyond
    // the rows read, copyFrom() and saving to a file. Rows held are never
    // read twice; after a write through this dataset the next page reads from
    // the start. A row another user deleted meanwhile may hide the one after
    // it until the next refresh.
    void setPageSize(int rows);      // 0 (the default): every row at open
    int pageSize() const;
    bool canFetchMore() const;       // rows of the statement not read yet
    void fetchMore(int rows = 0);    // 0: the next page
    void fetchAll();
    int fetchedCount() const;        // visible rows read so far (recordCount without reading on)

    // ---- cursor --------------------------------------------------------------
    // Rows are counted after the filter; recNo is 1-based (0 when empty).
    int recordCount() const;
    int recNo() const;
    void setRecNo(int recNo);
    int currentRow() const;                  // 0-based visible index, -1 when empty
    bool isEmpty() const { return fetchedCount() == 0 && !canFetchMore(); }
    bool bof() const;
    bool eof() const;
    void first();
    void last();
    void next();
    void prior();
    void moveBy(int distance);
    Bookmark bookmark() const;               // -1 when empty
    bool bookmarkValid(Bookmark b) const;
    void gotoBookmark(Bookmark b);           // throws DbError when not valid
    // Fields "A;B", values in the same order.
    bool locate(const QString& fields, const QVariantList& values, LocateOptions opt = {});
    bool locate(const QString& field, const QVariant& value, LocateOptions opt = {})
    {
        return locate(field, QVariantList{ value }, opt);
    }
    void disableControls();
    void enableControls();
    bool controlsDisabled() const;

    // ---- values ------------------------------------------------------------
    QVariant value(const QString& field) const;        // current row; throws on unknown field
    QVariant value(int fieldIndex) const;
    QVariant valueAt(int row, const QString& field) const; // visible row
    QVariant valueAt(int row, int fieldIndex) const;
    bool isNull(const QString& field) const;
    QString asString(const QString& field) const;
    int asInt(const QString& field) const;
    double asFloat(const QString& field) const;
    bool asBool(const QString& field) const;           // 1, true, "1", "True"
    QDateTime asDateTime(const QString& field) const;
    // Sets a value of the current row; in Browse state the dataset enters Edit
    // first (as a data-aware control would). Read-only fields refuse (DbError)
    // unless force is true.
    void setValue(const QString& field, const QVariant& v, bool force = false);
    void setValue(int fieldIndex, const QVariant& v, bool force = false);
    // A bulk fill of the row being inserted or edited: stores the value as
    // setValue(.., true) does but runs no event - no onFieldChange, no field
    // onChange, no calculated or lookup fields, no onDataChange. The caller
    // does once per row what those would have done (recalculate() for the
    // calculated fields). DbError when no row is being inserted or edited.
    void setValueQuietly(int fieldIndex, const QVariant& v);
    // Several such values at once (field index, value): the row is put
    // together once, not once per value.
    void setValuesQuietly(const QList<QPair<int, QVariant>>& values);
    // Computes the calculated and lookup fields of the current row again.
    void recalculate();
    // The value as stored before the cached changes (for modified rows).
    QVariant oldValue(const QString& field) const;
    // While onFieldChange or a field's onChange runs: the value the field
    // being set held just before this setValue (a line's previous entry,
    // typed or filled since the read). Invalid outside those handlers.
    QVariant valueBeforeChange() const;
    // Text for display using the field's display format.
    QString displayText(int row, int fieldIndex) const;

    // ---- editing -----------------------------------------------------------
    DatasetState state() const;
    void append();         // new row at the end, state Insert
    void insert();         // new row before the current one, state Insert
    void edit();
    void post();           // runs the before/after post events; throws when a handler aborts
    void cancel();
    void remove();         // deletes the current row (cached until applyUpdates)
    UpdateStatus updateStatus() const;                 // of the current row
    UpdateStatus updateStatusAt(int row) const;
    bool modified() const;                             // the row being edited has changes

    // ---- cached updates ------------------------------------------------------
    // A row being inserted, or edited with changes, counts as pending too.
    bool hasPendingUpdates() const;
    int pendingUpdateCount() const;
    // Writes the cached inserts, changes and deletes to table (keys identify a
    // row; empty keys: the table's primary key from the registry) inside the
    // connection's current transaction, or a transaction of its own when none
    // is open. Generated identities are read back into the rows. When the
    // statement fails or the surrounding transaction rolls back, the cache is
    // as before; when it commits, the cache is merged (rows unmodified,
    // deleted rows gone). Throws DbError.
    // Details: a pending edit is posted first. DELETEs, then UPDATEs (changed
    // columns only, WHERE the keys equal their stored values), then INSERTs
    // (non-null columns of the table; identity columns are left to the database
    // and read back with RETURNING). Only data fields that are columns of the
    // table and have inUpdate are written. A statement touching no row (or
    // more than one) means another user changed the row: DbError. The
    // statements run under a savepoint, so a failure leaves the database and
    // the cache as they were even when the caller goes on. The cache is merged
    // as soon as the statements succeed; a later rollback of the surrounding
    // transaction restores it exactly. Tables without a key use all stored
    // values of the row as its key.
    // Returns true when the rows now hold exactly what reading them again
    // would show (every field a column of the table, written as it stands,
    // identities and constant defaults filled in); false when the database
    // may have made a value of its own (a computed default, rounding by the
    // column's type, a field that is not a written column) or when nothing
    // was written, so a caller that shows the rows reads them again.
    bool applyUpdates(const QString& table, const QStringList& keyFields = {});
    // The first text the user changed or added that is longer than its column
    // of table allows (as the schema registry declares it): the refusal in
    // the program's words (TextTooLongMessage), the row (0-based, in the
    // visible order) in *row; empty when every text fits. applyUpdates refuses
    // such a text with this message before it writes anything: PostgreSQL
    // would refuse it in the driver's words, SQLite store it whole.
    QString textTooLong(const QString& table, int* row = nullptr) const;
    // Throws StaleRowError unless the rows of table whose column holds value
    // (a bill's lines: "ListNO", its number) are still exactly the rows this
    // dataset read: none added, none deleted, none with another value in any
    // column the dataset read, by the tolerant comparison applyUpdates holds
    // an update to (rows it inserted are not looked for). Run inside the
    // save's transaction, before its writes, by a save that writes rows
    // made from these rows: a change of another workstation it merges with
    // would be undone by them. One SELECT of the rows, compared in memory.
    // With only, just those columns are compared besides the keys (any case).
    void requireRowsAsRead(const QString& table, const QString& column, const QVariant& value, const QStringList& only = {});
    // The stored values of field of the rows deleted in the cache and not
    // written yet (such rows are no longer visible).
    QVariantList deletedValues(const QString& field) const;
    // The bookmarks of those rows, in the same order.
    QList<Bookmark> deletedBookmarks() const;
    // The stored values of fields (an unknown one: an invalid value), one
    // list per row the cache changes or deletes, in the stored order: rows a
    // filter hides and deleted rows count. Only those rows are read, so a
    // save's check of a long list costs what its changed rows cost. A row
    // being edited counts as it stood at its last post.
    QList<QVariantList> valuesAsReadOfChangedRows(const QStringList& fields) const;
    // The bookmarks of the rows valuesAsReadOfChangedRows lists, in its order.
    QList<Bookmark> changedRowBookmarks() const;
    // The values of fields (an unknown one: an invalid value), one list per
    // row to which the cache gives a value of the first field that the row
    // did not hold as stored: every inserted row, and a changed row where
    // that value differs from the stored one. A row being inserted or edited
    // counts as it stands, rows a filter hides count, deleted rows do not.
    // Only those rows are read, so a save's check costs what its changed
    // rows cost.
    QList<QVariantList> valuesGiven(const QStringList& fields) const;
    // Restores every row to its stored values and drops inserted rows.
    void cancelUpdates();
    // Takes the cached change of one row (by its bookmark, visible or
    // deleted) out of the cache, leaving every other row's change: a deleted
    // row is shown again and becomes current, a changed row gets its stored
    // values back, an inserted row goes. For a change that could not be
    // written (another workstation deleted or changed the row, the delete
    // did not land): nothing of it stays for a later applyUpdates to take
    // along. A row being edited is cancelled first. False when the row has
    // no cached change (or is unknown). stored (field: value) names values
    // another workstation stored in the row since it was read, which the
    // row then holds as read (an unknown field is passed over).
    bool revertRow(Bookmark row, const QVariantMap& stored = {});
    // Takes a row the database no longer holds (another workstation deleted
    // it) out of the rows, with its cached change, leaving every other
    // row's change: the list shows what reading it again would show of it.
    // A row being edited is cancelled first. False when the row is unknown.
    bool dropRow(Bookmark row);
    // Marks the cache as written without writing it (rows become unmodified).
    void mergeChangeLog();

    // ---- filter and sort ------------------------------------------------------
    // Simple filter texts as the forms write them: "IsGet= 1", "State=0 and
    // Qty>0", "Name like '张%'", "not (A = 'x')", "F is null"; empty: none.
    // Comparisons: = <> < > <= >= between fields, numbers, 'text' and
    // #yyyy-MM-dd# dates; like with % and _ (case-insensitive); is [not] null;
    // and, or, not, parentheses. A comparison with a null value is false.
    // A bad text or an unknown field throws DbError. Setting a text or a
    // predicate switches filtered() on. Inside the predicate, value() and the
    // as*() getters read the row being tested. Rows keep their place after
    // post; the filter and sort are applied again by setFilter/setSort/refresh.
    void setFilter(const QString& text);
    QString filter() const;
    using RowPredicate = std::function<bool(const Dataset&, int storedRow)>;
    void setFilterPredicate(RowPredicate p);          // combined with the text filter (AND)
    void setFiltered(bool on);
    bool filtered() const;
    // The grid's filter row: a predicate of the user's own, applied on top of
    // the form's filter whether filtered() is on or not; empty: none.
    void setGridFilter(RowPredicate p);
    bool hasGridFilter() const;
    // While lifted, the grid's filter row hides no row (the form's own filter
    // still applies): code that must see every line of a bill - a save's
    // checks, spreads and totals - walks them all. Lifting tells only the
    // observers (the current row stays current and is not posted); putting
    // it back is as setGridFilter, except that a row being edited stays
    // shown. Taken through db::EveryRow, which puts it back.
    void setGridFilterLifted(bool lifted);
    bool gridFilterLifted() const;
    // "F1 DESC, F2"; empty: the query's order. Stable, nulls first; an
    // unknown field throws DbError.
    void setSort(const QString& sort);
    QString sort() const;

    // ---- events (one handler each; set by the form) --------------------------
    using Handler = std::function<void(Dataset&)>;
    Handler beforeOpen, afterOpen, beforeClose, afterClose;
    Handler onNewRecord;
    Handler beforeInsert, afterInsert;
    Handler beforeEdit, afterEdit;
    Handler beforePost, afterPost;
    Handler beforeCancel, afterCancel;
    Handler beforeDelete, afterDelete;
    Handler beforeScroll, afterScroll;
    Handler onCalcFields;        // set calculated fields with setValue(..., true)
    Handler onStateChange;
    // The data of the current row changed: another row became current, or a
    // value of it changed (like a data source's OnDataChange).
    // dataChangeField() names the field while a setValue fires it.
    Handler onDataChange;
    std::function<void(Dataset&, const QString& field)> onFieldChange;
    // A "before" handler aborts the operation by throwing db::Abort.
    // The words a window shows for a field that has no label of its own (its
    // editor's caption), for the messages that name the field; empty: none.
    std::function<QString(const QString& field)> captionOf;

    QString dataChangeField() const;

    void addObserver(DatasetObserver* o);
    void removeObserver(DatasetObserver* o);

    // ---- persistence ---------------------------------------------------------
    // Saves fields and rows (with their update status) to a file and loads it
    // back as a client dataset (the connection is kept, so loaded changes can
    // be applied). The format is this program's own JSON recordset:
    //   {"format": "erp-dataset", "version": 1,
    //    "fields": [{"name", "type" (String|Integer|Float|Bool|DateTime|Blob|Memo),
    //                "size", "tag", "kind" (Data|Calculated|Lookup), "visible",
    //                "readOnly", "required", "displayLabel", "displayWidth",
    //                "displayFormat", "inUpdate", "keyFields", "lookupKeyFields",
    //                "lookupResultField"}, ...],
    //    "rows": [{"status": "Unmodified"|"Modified"|"Inserted"|"Deleted",
    //              "values": [...], "old": [...] (Modified and Deleted rows)}]}
    // Values: null, numbers, text; dates as ISO "yyyy-MM-ddThh:mm:ss[.zzz]";
    // blobs as base64 text. The rows are every stored row, filtered or not.
    // A file that is not this format throws DbError.
    void saveToFile(const QString& path) const;
    void loadFromFile(const QString& path);
    QByteArray saveToBytes() const;
    void loadFromBytes(const QByteArray& data);

    struct Impl;
private:
    std::unique_ptr<Impl> d;
};

// Display formats as the forms write them (Delphi style):
// numbers "0.00", "#,##0.00", "#.##", sections "pos;neg;zero", quoted literals;
// dates "yyyy-mm-dd hh:nn:ss", "yyyy-m-d" (m after h is minutes).
QString formatFloat(const QString& format, double value);
QString formatDateTime(const QString& format, const QDateTime& value);

// Thrown by an event handler to cancel the operation quietly (like Abort).
class Abort : public std::exception {
public:
    const char* what() const noexcept override { return "aborted"; }
};

// A stored date or time as read back: a QDateTime from PostgreSQL, the ISO
// text SQLite keeps; invalid for NULL or text that is no date.
QDateTime storedDateTime(const QVariant& v);

} // namespace db
