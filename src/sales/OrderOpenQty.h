#pragma once
// What is still open of a sales-order line, as SQL.
//
// Every later document takes its lines from order lines (Order_Item, its id
// ProductID) and may take only what the line still has open for it. This
// unit writes that computation once; the pickers, the save-time allocations,
// the trackers and the queries of deliveries and production put it together
// from the same terms.
//
// Aliases are fixed and every term is joined from the order lines:
//   a  Order_Item (the order lines)           b  Order_Master (their orders)
//   d  Customers (the order's customer)
//   r  cancelled: OrderRepeal, summed per order line
//   c  delivered: Sale_Detail (delivery and direct delivery notes) or
//      SaleOut_Detail (stock-out notes) - two separate books - optionally
//      without the rows of one note (the note being saved rewrites its own)
//      and optionally only for notes dated inside a window
//   m  put into production: Make_Detail of every bill type, each production
//      line's share net of the production-stock decreases booked against it
//      (MakeAllot_Detail.MakeID); or, counted by output, the output of the
//      pressing process "压机". Quantity only, no sizes.
//   m  subtracted instead (open to produce or to plan, OpenQtyTerms::toProduce):
//      the rows of one production family (ProductionTerms), with sizes
//   fw outside work: sent out (MakeTWOut_Item) less returned
//      (MakeTWIn_Item), only order lines with a positive balance
//   i  received: finished-product receipts (ProductWGIn_Detail, or the
//      receipt lines ProductWGIn_Item by their ProductID)
//   m1 re-produced: MakeTransPlan_Detail
//   u  used earlier in the same save: the rows one save books into its
//      scratch table under the document's ListNO
// The open figure starts from the order lines (a, less r, c, fw and u), from
// what was received (i less c and u) or from what was produced (m plus m1
// less c and u).
// Each term is a LEFT OUTER JOIN of a derived table with ProductID, Qty and
// (but m) one column per size; a line without rows of a term has NULLs
// there, which the expressions count as 0.
//
// A typical picker:
//   OpenQtyTerms t;                       // r and c over Sale_Detail
//   sql = "SELECT a.ProductID, " + OpenQtyExpr(t) + " AS SQty" + OpenSizeList(dm, t)
//       + OrderLinesFrom() + OpenQtyJoins(dm, t)
//       + " WHERE " + NotClosedFor(ClosedFor::Delivery)
//       + " AND (" + OpenQtyExpr(t) + " > 0)";
//
// Saved documents count whether audited or not; cancellations and closings
// count from their save. SQL is the same text on both back ends.

#include "core/DataModule.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace db {
class Dataset;
}

namespace sales {

enum class OpenFrom {
    Ordered,    // a - r - c - fw - u
    Received,   // i - c - u
    Produced,   // m + m1 - c - u
};

enum class ReceivedFrom {
    None,
    Detail,     // ProductWGIn_Detail: what each receipt took of the order line
    Item,       // ProductWGIn_Item: the receipt lines carrying the order line
};

enum class DeliveryBook {
    Sale,      // Sale_Detail
    SaleOut,   // SaleOut_Detail
};

// The two books of production per order line: production documents
// (Make_*: production orders, stock adjustments, purchase plans, stock
// cover) and production plans (MakePlan_*).
enum class ProductionBook { Make, MakePlan };

// Which production rows count for an order line.
struct ProductionTerms {
    ProductionBook book = ProductionBook::Make;
    // Each production line's share less the stock decreases booked against
    // it (MakeAllot_Detail.MakeID); plans have none.
    bool netOfDecreases = true;
    QString exceptListNO;                // leaves out this bill's rows (the bill being saved)
    QString billType;                    // only bills of this type; empty: every type
    QDate from;                          // only bills dated inside [from 00:00:00,
    QDate to;                            //   to 23:59:59]; null: open end
    bool withoutPurchaseTotals = false;  // totals lines of purchase plans (type C) left out
};

// " LEFT OUTER JOIN (<production per order line: ProductID, Qty, one column
// per size>) alias ON a.ProductID = alias.ProductID".
QString ProductionJoin(core::TDM& dm, const ProductionTerms& terms, const QString& alias);
// The stock decreases booked against an order line's production lines, as a
// join of ProductID and Qty.
QString DecreasesJoin(const QString& alias);

struct OpenQtyTerms {
    bool repealed = true;                   // r is joined and subtracted
    bool delivered = true;                  // c is joined and subtracted
    DeliveryBook book = DeliveryBook::Sale;
    QString exceptListNO;                   // c leaves out this note's rows
    QDate deliveredFrom;                    // c only from notes dated inside
    QDate deliveredTo;                      //   [from 00:00:00, to 23:59:59]; null: open end
    bool produced = false;                  // m is joined (shown, never subtracted)
    bool producedByOutput = false;          // m from the pressing output instead
    bool outsideWork = false;               // fw is joined and subtracted
    // m leaves out the lines of product purchase plans taken as summaries
    // (bill type "C" with a picking condition): they never were production.
    bool producedWithoutPurchaseSummaries = false;
    ReceivedFrom received = ReceivedFrom::None; // i is joined
    bool reproduced = false;                // m1 is joined
    // m1 is joined and subtracted from the ordered figure (open to
    // re-produce), optionally without the rows of one re-production order.
    bool reproducedTaken = false;
    QString reproducedExceptListNO;
    QString usedTable;                      // u: the save's scratch table, when set,
    QString usedListNO;                     //   its rows of this document subtracted
    OpenFrom from = OpenFrom::Ordered;
    bool toProduce = false;                 // m of `production` joined and subtracted
    ProductionTerms production;
    // The order lines the statement is about, when the caller knows them (a
    // summary line's id list): the terms r, c, fw, i, m1 and u then sum only
    // the rows of these lines, the same figures for them without reading the
    // rest of the book. The condition must still keep to these lines. Empty:
    // every term sums its whole table.
    QList<qint64> lines;
};

// " FROM Order_Item a LEFT OUTER JOIN Order_Master b ... LEFT OUTER JOIN Customers d ..."
QString OrderLinesFrom();

// The joins of the terms asked for, in the order r, c, m, fw, i, m1, u.
QString OpenQtyJoins(core::TDM& dm, const OpenQtyTerms& terms);
// `lines`: the order lines read, see OpenQtyTerms::lines.
QString RepealJoin(core::TDM& dm, const QList<qint64>& lines = {});
QString DeliveredJoin(core::TDM& dm, const OpenQtyTerms& terms);
// m; per size only when counted from production orders (output has no sizes).
QString ProducedJoin(core::TDM& dm, const OpenQtyTerms& terms);
QString OutsideWorkJoin(core::TDM& dm, const QList<qint64>& lines = {});
QString ReceivedJoin(core::TDM& dm, ReceivedFrom from, const QList<qint64>& lines = {});
QString ReproducedJoin(core::TDM& dm, const QString& exceptListNO = {}, const QList<qint64>& lines = {});
// usedTable empty: nothing used yet (an empty relation, no table needed).
QString UsedJoin(core::TDM& dm, const QString& usedTable, const QString& listNO, const QList<qint64>& lines = {});

// "COALESCE(a.Qty, 0) - COALESCE(r.Qty, 0) - COALESCE(c.Qty, 0) [- COALESCE(fw.Qty, 0)]"
// (or the received or produced form, see OpenFrom)
QString OpenQtyExpr(const OpenQtyTerms& terms);
// The same difference per size: ", <difference on s> AS s" for every size.
QString OpenSizeList(core::TDM& dm, const OpenQtyTerms& terms);
// Summed over a group: ", SUM(<difference on s>) AS s" for every size.
QString OpenSizeSumList(core::TDM& dm, const OpenQtyTerms& terms);

// ---- what a pick takes of open order lines ---------------------------------------

// One open order line: its id, its open quantity and its open pairs per size
// (in core::SizeList order).
struct OpenLine {
    qint64 id = 0;
    double qty = 0;
    QList<double> sizes;
};

// The order lines `condition` (" WHERE ..." over the aliases of the terms'
// joins) selects, with their open figures under `terms`, lowest id first.
QList<OpenLine> ReadOpenLines(core::TDM& dm, const OpenQtyTerms& terms, const QString& condition);

// The sizes over-taken in what a pick takes: pairs per size (index into
// core::SizeList), above 0.
using OverTaken = QMap<int, double>;

// The sizes a picked line carries for an open figure: none below 0, and never
// more pairs than the open quantity. A size taken beyond its order is open
// below 0, so the other sizes hold more pairs than the line has open: they are
// taken in size order until the open quantity is reached, the last sizes
// lowered. A size open below 0 is added to overTaken (when given).
QList<double> SizesToPick(core::TDM& dm, double openQty, const QList<double>& openSizes, OverTaken* overTaken = nullptr);
// The same for a picker's row: its size columns (none: 0) and its open
// quantity SQty.
QList<double> SizesToPick(core::TDM& dm, const db::Dataset& picked, OverTaken* overTaken = nullptr);

// A totals pick parted into what one stored line each can hold: the order
// lines with open sizes (their sizes as SizesToPick gives them, summed) and
// the order lines without any (by quantity alone). A group of one kind gives
// one part; its sizes are empty for the lines without sizes.
struct PickPart {
    QList<qint64> ids;
    double qty = 0;
    QList<double> sizes;
};
QList<PickPart> PartsOfTotalsPick(core::TDM& dm, const QList<OpenLine>& lines, OverTaken* overTaken = nullptr);

// A picked row's line of the message below: bill number (none for a total),
// model, then the over-taken sizes by their [Size] names, e.g.
// "D240305-001 A100：38码超出5双、40码超出2双".
QString OverTakenRow(core::TDM& dm, const QString& billNO, const QString& productNO, const OverTaken& overTaken);
// The message a pick shows when it met sizes taken beyond their order: one
// line per picked row.
QString OverTakenMessage(const QStringList& rows);

// The order lines closed for delivery (isSale) or production (isMake) in
// OrderClose, as a condition that keeps the others: "a.ProductID NOT IN (...)".
// Rows of OrderClose without an order line never hide every line.
enum class ClosedFor { Delivery, Production };
QString NotClosedFor(ClosedFor what);

// The tables that store which order line a later document took (column
// ProductID), with the refusal shown when a line or order they use is to be
// removed or changed: production documents first, then deliveries.
struct OrderLineUse {
    QString table;
    bool production;   // production message, else the delivery one
};
const QList<OrderLineUse>& OrderLineUses();
// The first use of an order line (or of any line of an order, byOrder with
// the order's ListNO) found; nullptr when none.
const OrderLineUse* FindOrderLineUse(core::TDM& dm, const QVariant& key, bool byOrder);

// The registers whose rows name an order line (订单撤消登记, 订单关闭登记):
// a line they name is not deleted, nor the order holding it - the rows
// would name nothing - until those rows are deleted in the register. The
// refusal of the first register that names a line of condition (a WHERE
// on ProductID), in the words of the order's delete; empty when none does.
QString RegisteredLineRefusal(core::TDM& dm, const QString& condition);

// "expr contains text" with the text taken literally ('%' and '_' match
// themselves), case ignored on both back ends.
QString ContainsText(core::TDM& dm, const QString& expr, const QString& text);
// "(expr >= 'from 00:00:00' AND expr < 'the day after to 00:00:00')": every
// moment of both days, in whatever text form SQLite holds it.
QString DateBetween(core::TDM& dm, const QString& expr, const QDate& from, const QDate& to);

} // namespace sales
