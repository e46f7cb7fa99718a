#pragma once
// Inside of the Dataset, shared by its source files (Dataset*.cpp; the
// reading internals are in DatasetPrivate.h). Not for other code.

#include "db/Dataset.h"
#include "db/DatasetRow.h"

#include <QRegularExpression>
#include <QSet>

namespace db {

struct DsRow {
    qint64 id = 0;                  // the bookmark
    UpdateStatus status = UpdateStatus::Unmodified;
    RowValues values;               // one per field
    RowValues old;                  // stored values; empty for inserted rows
};

// A parsed filter text (DatasetFilter.cpp).
struct FilterNode;
std::shared_ptr<FilterNode> parseFilter(const QString& text);
// Throws DbError when the filter names a field the dataset does not have.
void checkFilterFields(const FilterNode& n, const Dataset& ds);
bool evalFilter(const FilterNode& n, const Dataset& ds, const DsRow& row);

struct SortKey {
    QString field;
    bool desc = false;
};
std::vector<SortKey> parseSort(const QString& text);

// Conversions and comparisons (DatasetConvert.cpp). Ordering of two values
// of a field: nulls first, numbers by value, dates by time, text by code
// points.
int compareValues(const QVariant& a, const QVariant& b);
bool sameValue(const QVariant& a, const QVariant& b);
inline bool isNullValue(const QVariant& v) { return !v.isValid() || v.isNull(); }
// Converts a value to the field's type; throws DbError (with the field's
// label) when it cannot. Empty text becomes null for non-text fields.
QVariant coerceValue(const FieldDef& f, const QVariant& v);
QDateTime parseDateTime(const QString& text); // ISO date or date-time; invalid when not
QString fieldTypeName(FieldType t);
QString ciKey(const QString& s);             // key for case-insensitive lookups

// Opens the dataset with fill() supplying its fields and rows: the common
// tail of open, createDataset, copyFrom and loading a file (DatasetOpen.cpp).
void openWith(Dataset::Impl& d, Dataset& ds, const std::function<void()>& fill);

struct Dataset::Impl {
    explicit Impl(Dataset* owner, Connection* c) : q(owner), conn(c) {}

    Dataset* q;
    Connection* conn;
    QString name;
    QStringList sql;
    QVariantMap params;

    std::vector<std::unique_ptr<FieldDef>> fields; // stable references
    std::vector<bool> autoField;                   // made from a result column at open
    QHash<QString, int> fieldIndexByKey;
    // Names looked up as they were written, with the field found: code asks
    // for the same names once per row, and lowering each for the table above
    // costs more than the rest of the lookup. An entry counts only while its
    // field still bears the name.
    mutable QHash<QString, int> fieldIndexAsAsked;
    QHash<QString, FieldDef> rememberedAuto;       // display settings of result fields across reopen
    QSet<QString> valueTyped;                      // ciKeys of result fields whose values decided their type

    bool active = false;
    DatasetState state = DatasetState::Inactive;
    std::vector<std::unique_ptr<DsRow>> rows;      // stored order (query order, inserts in place)
    std::vector<DsRow*> view;                      // visible rows: not deleted, filtered, sorted
    RowArena arena;                                // blocks the values of rows read are packed into
    int cur = -1;
    bool bof = true;
    bool eof = true;
    qint64 nextId = 1;
    int generation = 0;                            // changes at open/close/load: stale restores are dropped
    // Rows that may hold changes not written: a row is put here whenever it
    // takes a status other than Unmodified. Rows since written, dropped or
    // freed may linger; changedRows() checks each against rows. A save of one
    // changed row in a list of thousands then looks at that row, not at the
    // list. Past a few rows it is cheaper to look at every row (touchedAll).
    static constexpr size_t kFollowed = 8;
    mutable std::vector<const DsRow*> touched;
    mutable bool touchedAll = false;
    void touch(const DsRow* r);
    struct Changed {
        size_t at;   // index in rows
        DsRow* row;
    };
    // The rows whose status is not Unmodified, in stored order.
    std::vector<Changed> changedRows() const;

    // Editing.
    DsRow editBackup;
    bool modifiedFlag = false;
    qint64 insertReturnId = -1;                    // current row before an insert
    DsRow* ctxRow = nullptr;                       // row read by value() in calc/filter handlers
    bool inCalc = false;

    // Filter and sort.
    QString filterText;
    std::shared_ptr<FilterNode> filterTree;
    RowPredicate predicate;
    RowPredicate gridPredicate;   // the grid's filter row, whatever `filtered` says
    bool gridLifted = false;      // gridPredicate stands aside (setGridFilterLifted)
    const DsRow* keepShown = nullptr; // a row being edited the grid filter may not hide
    bool filtered = false;
    QString sortText;

    // Reading in pages: the statement whose rows are not all read yet (null
    // once every row is read, or when the dataset reads everything at open).
    struct Pager {
        QString text;              // the statement in a total order, without its page clause
        Params bound;
        std::vector<int> keyFields; // the table's key, which tells a row read twice
        QSet<QString> keys;         // keys of the rows held
        // Rows held whose keys are not in keys yet: most lists are never
        // scrolled past their first page, so those keys are made when the
        // next page is read.
        std::vector<RowValues> unkeyed;
        int offset = 0;             // rows of the statement read so far
        bool rescan = false;        // the table was written through this dataset: read from the start
    };
    int pageSize = 0;
    std::unique_ptr<Pager> pager;
    // Reads up to n more rows of the statement (n < 0: all the rest).
    void fetch(int n);
    void fetchAll() { if (pager) fetch(-1); }
    // Reads on until the visible row exists or the statement ends.
    void ensureRow(int row);
    // How many rows the next page holds: it grows with the rows read.
    int nextPage() const;

    // Observers.
    std::vector<DatasetObserver*> observers;
    int disableCount = 0;
    QString dataChangeField;
    QVariant valueBeforeChange; // of the field a setValue is announcing

    std::shared_ptr<int> alive = std::make_shared<int>(0); // rollback hooks check it

    // Columns of the tables this dataset has written to (lower case), asked
    // of the database once: a bill saved again and again writes the same
    // table, and on PostgreSQL each question is a catalogue query.
    QHash<QString, QSet<QString>> tableColumns;

    // ---- helpers (Dataset.cpp) -----------------------------------------------
    void requireActive() const;
    void rebuildFieldIndex();
    DsRow* current() const { return (cur >= 0 && cur < int(view.size())) ? view[size_t(cur)] : nullptr; }
    DsRow* readRow() const { return ctxRow ? ctxRow : current(); }
    DsRow* newRow();
    int storedIndex(const DsRow* r) const;
    int visibleIndex(const DsRow* r) const;
    int visibleIndexOf(qint64 id) const;
    void setState(DatasetState s);
    void fire(const Handler& h) { if (h) h(*q); }
    void fireDataChange(const QString& field = {});
    void checkBrowseMode();
    void scrollTo(int target);                       // with scroll events when it moves
    void recalc(DsRow* r);
    void recalcAll();
    bool hasCalcWork() const;
    // Recomputes the visible rows (filter, sort) and keeps the cursor on the row
    // with keepId when it stays visible; throws DbError on a bad filter or sort.
    void rebuildView(qint64 keepId);
    // After a change of the visible rows: cursor kept, observers reset,
    // onDataChange, afterScroll when another row became current.
    void reshaped(qint64 oldId);
    void clearRows();

    // Observers, quiet while controls are disabled.
    bool quiet() const { return disableCount > 0; }
    void notifyReset();
    void notifyOpened();
    void notifyRowChanged(int row);
    void notifyRowInserted(int row);
    void notifyRowsFetched(int first, int count);
    void notifyRowRemoved(int row);
    void notifyCursor();
    void notifyState();
};

} // namespace db
