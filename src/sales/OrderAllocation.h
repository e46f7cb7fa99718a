#pragma once
// Spreading a document's summary lines over the order lines (or production
// lines) that are still open for that kind of document, at save.
//
// A document line is either tied to one source line (it keeps the source
// line's id in the key column, ProductID) or picked as a total (it keeps in
// WhereSQL the ids of the source lines open when it was picked, as
// " WHERE a.ProductID IN (...)"). AllocateOrderLines numbers the lines
// (DetailNO1), spreads every summary line over what its source lines still
// have open - oldest first, what remains to the newest - and collects the
// shares in a detail dataset on the document's detail table (Sale_Detail,
// Make_Detail ...), which the caller writes inside its save transaction
// together with one row per tied line. Every line's use is booked into a
// scratch table for the rest of the save, so two lines of one document never
// take the same open quantity twice.
//
// Each document kind hands its own candidate query: the open quantity of its
// source lines under the condition given, less what its own book holds for
// other documents, less the uses of this save (OpenQtyTerms::usedTable).

#include "core/DataModule.h"

#include <QList>
#include <QString>
#include <functional>

namespace db {
class Dataset;
}

namespace sales {

struct OrderAllocation {
    QString detailTable;                          // Sale_Detail, SaleOut_Detail, Make_Detail ...
    QString listNO;                               // the document being saved
    QString keyColumn = QStringLiteral("ProductID"); // source key of lines and detail rows
    QString keyExpr = QStringLiteral("a.ProductID"); // the same in the candidate query's WhereSQL
    bool sizes = false;                           // the document's size box is ticked
    // A line column (e.g. the output's process) whose values take from the
    // source lines independently: each value books its takes apart, so one
    // value's lines never subtract another's. Empty: one book for all lines.
    QString groupField;
    // The candidate query of one summary line: key column, open Qty and open
    // quantity per size, ordered oldest first, restricted by `where` (the
    // id-list condition) and less the rows of `usedTable` under `listNO`
    // (usedTable empty: nothing used yet, see UsedJoin).
    std::function<QString(const QString& where, const QString& usedTable, const QString& listNO)> candidates;
    // Told after every line (done, total), e.g. for a progress bar.
    std::function<void(int done, int total)> progress;
    // A summary line the save cannot spread (its id list unreadable, or none
    // of its source lines open any more) stops the save with a message
    // naming its row, instead of being kept without detail rows.
    bool refuseUnallocated = false;
    // Lines that take nothing of these source lines are left alone - neither
    // numbered, spread nor booked, nor counted beside another line: those
    // whose value of onlyField `takes` refuses (the output's lines picked
    // from a sample delivery keep a delivery line's id in the key column).
    // No onlyField: every line takes.
    QString onlyField;
    std::function<bool(const QVariant&)> takes;
    // Whether line `row` (0-based) of lines takes from these source lines.
    bool lineTakes(const db::Dataset& lines, int row) const;
};

// Numbers the lines and fills `detail` (re-opened empty on the detail table)
// with the shares of the summary lines; see the top of this file. A summary
// line without any open source line keeps no number (DetailNO1 NULL) and gets
// no rows. Numbers start above the highest in the detail table and in the
// lines, and stay unique in the document. The lines' cursor and controls come
// back as they were; the scratch table is dropped also when a query fails,
// and the error goes on to the caller.
void AllocateOrderLines(core::TDM& dm, db::Dataset& lines, db::Dataset& detail, const OrderAllocation& a);

// The source-line ids of a WhereSQL in its id-list form
// " WHERE <keyExpr> IN (1,2,3)" or its one-id form " WHERE <keyExpr>=1";
// empty for any other text. Only whole
// numbers are taken, so nothing of the stored text reaches SQL again.
QList<qint64> PickedLineIds(const QString& whereSql, const QString& keyExpr = QStringLiteral("a.ProductID"));
// The source lines the lines take from: the key column of every tied line
// and the ids of every summary line's WhereSQL (in any order, repeats kept);
// what a save locks before it tests and allocates.
QList<qint64> SourceLineIds(const db::Dataset& lines, const QString& keyColumn = QStringLiteral("ProductID"),
                            const QString& keyExpr = QStringLiteral("a.ProductID"));
// The same for the lines that take under allocation a (its key column and
// expression, lines it leaves alone left out).
QList<qint64> SourceLineIds(const db::Dataset& lines, const OrderAllocation& a);
// With 订单必须审核 (isMustCheck), only an audited order gives lines to
// produce or deliver: inside a taker's save, under the order lines' lock,
// the refusal of the first order (by number) not audited now among the order
// lines its lines bring in - a new line, one tied to another order line or
// summary, one raised - saying what to do (doing: "投产", "发货"); empty when
// every one is audited, or without isMustCheck. A line stored before and not
// raised keeps saving.
QString UnauditedOrderRefusal(core::TDM& dm, const db::Dataset& lines, const QString& doing);
// The same where another switch (required) keeps the picker to audited
// orders, and only the lines a's key column and onlyField say take from
// order lines (a nullptr: every line, by ProductID).
QString UnauditedOrderRefusal(core::TDM& dm, const db::Dataset& lines, const QString& doing, bool required,
                              const OrderAllocation* a);
// " WHERE <keyExpr> IN (1,2,3)"
QString IdListCondition(const QList<qint64>& ids, const QString& keyExpr = QStringLiteral("a.ProductID"));
// The line columns AllocateOrderLines makes the shares from, the sizes
// besides: the source line, the summary's id list, the line's number and
// quantity, and the group column when the allocation has one. What a save
// that rebuilds the shares holds its stored lines to (framework::RequireLinesAsRead).
QStringList AllocatedLineColumns(const QString& groupField = {});

} // namespace sales

namespace sales {

enum class DeliveryBook;

// The candidates of the delivery note (book Sale) and the stock-out note
// (SaleOut): the order lines of the condition, ordered less cancelled, less
// delivered on other notes of the same book, less the outside-work balance,
// less this save's uses, where that is above 0, lowest order line first.
QString DeliveryCandidateSql(core::TDM& dm, DeliveryBook book, const QString& where, const QString& usedTable,
                             const QString& listNO);

} // namespace sales
