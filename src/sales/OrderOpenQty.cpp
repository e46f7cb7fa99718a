/*
 * Builds SQL text for the open quantity of order lines, in total and per size, and turns the open
 * figures into quantities to pick. The open figure starts from what was ordered, received or
 * produced, and subtracts the terms switched on in OpenQtyTerms. Each term is a LEFT OUTER JOIN of
 * sums per ProductID under a fixed alias, and OpenQtyExpr, OpenSizeList and OpenSizeSumList write
 * differences over those aliases, so a query needs OrderLinesFrom, then OpenQtyJoins with the same
 * terms. ReadOpenLines runs such a query, and its result feeds PartsOfTotalsPick, which relies on
 * SizesToPick. The remaining functions word refusals, find uses of an order line and write filter
 * conditions.
 */
#include "sales/OrderOpenQty.h"

#include "core/SizeSql.h"
#include "core/Sizes.h"
#include "db/Dataset.h"
#include "db/Dialect.h"
#include "db/NumberList.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QStringList>
#include <algorithm>

namespace sales {

namespace {

// Gives an exclusive end, so it must be compared with <, not <=. A range up to 2026-12-15 ends at
// the start of 2026-12-16.
QString DayRangeEnd(core::TDM& dm, const QDate& to)
{
    // The range ends where the day after it begins. SQLite compares the
    // stored text: "2026-12-15 23:59:59" as the end would leave out a time of
    // that day stored in another text form ("2026-12-15T10:45:00", as Qt's
    // own driver and imports write it) or with a fraction of a second.
    return dm.conn().dialect().dayStartLiteral(to.addDays(1));
}

} // namespace


namespace {

// The aliases the open figure starts from, added up.
QStringList added(const OpenQtyTerms& t)
{
    // The order quantity is only the start for Ordered. With Received or Produced the figure
    // begins at i or m, and nothing of a's own quantity enters it.
    switch (t.from) {
    case OpenFrom::Received:
        return { QStringLiteral("i") };
    case OpenFrom::Produced:
        return t.reproduced ? QStringList { QStringLiteral("m"), QStringLiteral("m1") } : QStringList { QStringLiteral("m") };
    case OpenFrom::Ordered:
        break;
    }
    return { QStringLiteral("a") };
}

// The aliases of the subtracted terms, in the order they are subtracted.
QStringList subtracted(const OpenQtyTerms& t)
{
    QStringList out;
    // Repeals, production, reproduction and outside work reduce only an ordered figure; from
    // Received or Produced these switches are ignored here. Deliveries and the uses of the running
    // save count against all three starts.
    const bool ordered = t.from == OpenFrom::Ordered;
    if (ordered && t.repealed)
        out << QStringLiteral("r");
    if (t.delivered)
        out << QStringLiteral("c");
    if (ordered && t.toProduce)
        out << QStringLiteral("m");
    if (ordered && t.reproducedTaken)
        out << QStringLiteral("m1");
    if (ordered && t.outsideWork)
        out << QStringLiteral("fw");
    if (!t.usedTable.isEmpty())
        out << QStringLiteral("u");
    return out;
}

// Works for Qty and for any size column, since the joined sums use the same column names. A line
// without rows in a term gets NULL from the outer join, and NULL would void the whole sum, hence
// COALESCE around each alias. Ordered with repealed and delivered gives COALESCE(a.Qty, 0) -
// COALESCE(r.Qty, 0) - COALESCE(c.Qty, 0). The result may be negative; it is not cut at 0.
QString difference(const QString& column, const OpenQtyTerms& t)
{
    QStringList plus;
    for (const QString& alias : added(t))
        plus << QStringLiteral("COALESCE(%1.%2, 0)").arg(alias, column);
    QString s = plus.join(QStringLiteral(" + "));
    for (const QString& alias : subtracted(t))
        s += QStringLiteral(" - COALESCE(%1.%2, 0)").arg(alias, column);
    return s;
}

// The conditions of a term's rows as its WHERE part (none: empty), with
// `column` kept to the order lines read when they are known.
QString rowsWhere(QStringList conditions, const QString& column, const QList<qint64>& lines)
{
    // An empty list means that the order lines are not known, so the term is summed over all of
    // them; it does not mean that there are none.
    if (!lines.isEmpty())
        conditions << QStringLiteral("%1 IN (%2)").arg(column, db::NumberList(lines));
    return conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
}

// Sums before joining, so a term adds at most one row per order line and several terms can be
// joined without multiplying each other. The conditions stand inside the subquery: on the outer
// query they would drop order lines that have no rows in the term.
QString sumJoin(core::TDM& dm, const QString& table, const QStringList& conditions, const QString& alias,
                const QList<qint64>& lines)
{
    // The size list follows Qty directly, so it has to bring its own leading comma. The texts are
    // filled in by one arg call, which leaves a percent sign inside an inserted condition alone;
    // chained calls could take it for a placeholder.
    return QStringLiteral(" LEFT OUTER JOIN (SELECT ProductID, SUM(Qty) AS Qty%1 FROM %2%3 GROUP BY ProductID) %4"
                          " ON a.ProductID = %4.ProductID")
        .arg(core::SizeSumList(dm, {}), table, rowsWhere(conditions, QStringLiteral("ProductID"), lines), alias);
}

} // namespace

// Sets the aliases a, b and d that conditions can use; the terms join on a.ProductID. Outer joins
// keep an order line whose master or customer row is absent.
QString OrderLinesFrom()
{
    return QStringLiteral(" FROM Order_Item a"
                          " LEFT OUTER JOIN Order_Master b ON b.ListNO = a.ListNO"
                          " LEFT OUTER JOIN Customers d ON d.CustomerNO = b.CustomerNO");
}

// All repeals of the line count, whatever document is being saved, so there is no list number to
// leave out.
QString RepealJoin(core::TDM& dm, const QList<qint64>& lines)
{
    return sumJoin(dm, QStringLiteral("OrderRepeal"), {}, QStringLiteral("r"), lines);
}

// Only one book is summed, Sale or SaleOut, so a delivery entered in both is not subtracted twice.
// exceptListNO leaves out one document, so that the quantities it already has stored are not held
// against it when it is saved again.
QString DeliveredJoin(core::TDM& dm, const OpenQtyTerms& terms)
{
    const bool sale = terms.book == DeliveryBook::Sale;
    const QString detail = sale ? QStringLiteral("Sale_Detail") : QStringLiteral("SaleOut_Detail");
    const QString master = sale ? QStringLiteral("Sale_Master") : QStringLiteral("SaleOut_Master");
    QStringList where;
    if (!terms.exceptListNO.isEmpty())
        where << QStringLiteral("ListNO <> %1").arg(db::quoted(terms.exceptListNO));
    // Create_Date is looked up in the master table, through the ListNO of the detail rows. Either
    // end may be missing; then only the other one limits the deliveries.
    if (terms.deliveredFrom.isValid() || terms.deliveredTo.isValid()) {
        const db::Dialect& d = dm.conn().dialect();
        QStringList dated;
        if (terms.deliveredFrom.isValid())
            dated << QStringLiteral("Create_Date >= %1").arg(d.dateTimeLiteral(QDateTime(terms.deliveredFrom, QTime(0, 0))));
        if (terms.deliveredTo.isValid())
            dated << QStringLiteral("Create_Date < %1").arg(DayRangeEnd(dm, terms.deliveredTo));
        where << QStringLiteral("ListNO IN (SELECT ListNO FROM %1 WHERE %2)").arg(master, dated.join(QStringLiteral(" AND ")));
    }
    return sumJoin(dm, detail, where, QStringLiteral("c"), terms.lines);
}

// Any value other than Item reads the detail table, None included, so a caller with None has to
// choose first, as OpenQtyJoins does.
QString ReceivedJoin(core::TDM& dm, ReceivedFrom from, const QList<qint64>& lines)
{
    return sumJoin(dm, from == ReceivedFrom::Item ? QStringLiteral("ProductWGIn_Item") : QStringLiteral("ProductWGIn_Detail"),
                   {}, QStringLiteral("i"), lines);
}

QString ReproducedJoin(core::TDM& dm, const QString& exceptListNO, const QList<qint64>& lines)
{
    QStringList where;
    if (!exceptListNO.isEmpty())
        where << QStringLiteral("ListNO <> %1").arg(db::quoted(exceptListNO));
    return sumJoin(dm, QStringLiteral("MakeTransPlan_Detail"), where, QStringLiteral("m1"), lines);
}

// The rows are kept to one listNO, so takes booked in the same scratch table under another number
// do not reduce the open quantity.
QString UsedJoin(core::TDM& dm, const QString& usedTable, const QString& listNO, const QList<qint64>& lines)
{
    // Before anything is used there is no scratch table: an empty relation
    // with the columns of an order line stands in for it.
    if (usedTable.isEmpty())
        return sumJoin(dm, QStringLiteral("(SELECT * FROM Order_Item WHERE 1 = 0) n"), {}, QStringLiteral("u"), {});
    return sumJoin(dm, usedTable, { QStringLiteral("ListNO = %1").arg(db::quoted(listNO)) }, QStringLiteral("u"), lines);
}

QString ProducedJoin(core::TDM& dm, const OpenQtyTerms& terms)
{
    // This form sums Qty alone, without size columns, so expressions that read a size from m
    // cannot be combined with it. The test on oi.ProcessName also drops detail rows that found no
    // item row.
    if (terms.producedByOutput)
        return QStringLiteral(" LEFT OUTER JOIN (SELECT od.ProductID, SUM(od.Qty) AS Qty FROM Output_Detail od"
                              " LEFT OUTER JOIN Output_Item oi ON od.DetailNO1 = oi.DetailNO1 AND od.ListNO = oi.ListNO"
                              " WHERE oi.ProcessName = '压机' GROUP BY od.ProductID) m ON a.ProductID = m.ProductID");
    // Per production line first, so that each line's stock decreases are
    // taken from its own share only once.
    QString net, perLine;
    for (const auto& size : core::SizeList(dm)) {
        net += QStringLiteral(", SUM(COALESCE(x.%1, 0) - COALESCE(y.%1, 0)) AS %1").arg(size.first);
        perLine += QStringLiteral(", SUM(md.%1) AS %1").arg(size.first);
    }
    // Leaves out production lines of BillType C documents that carry a WhereSQL, that is, those
    // picked as a total. Detail rows without an item row have a NULL ID, for which NOT IN is not
    // true, so they are kept by the separate IS NULL test.
    const QString leaveOut = terms.producedWithoutPurchaseSummaries
        ? QStringLiteral(" WHERE mi.ID IS NULL OR mi.ID NOT IN (SELECT a1.ID FROM Make_Item a1"
                         " LEFT OUTER JOIN Make_Master b1 ON a1.ListNO = b1.ListNO"
                         " WHERE b1.BillType = 'C' AND a1.WhereSQL <> '' AND a1.ID IS NOT NULL)")
        : QString();
    return QStringLiteral(" LEFT OUTER JOIN (SELECT x.ProductID, SUM(COALESCE(x.Qty, 0) - COALESCE(y.Qty, 0)) AS Qty%1 FROM"
                          " (SELECT mi.ID, md.ProductID, SUM(md.Qty) AS Qty%2 FROM Make_Detail md"
                          " LEFT OUTER JOIN Make_Item mi ON md.DetailNO1 = mi.DetailNO1 AND md.ListNO = mi.ListNO%3"
                          " GROUP BY md.ProductID, mi.ID) x"
                          " LEFT OUTER JOIN (SELECT MakeID, SUM(Qty) AS Qty%4 FROM MakeAllot_Detail GROUP BY MakeID) y"
                          " ON x.ID = y.MakeID GROUP BY x.ProductID) m ON a.ProductID = m.ProductID")
        .arg(net, perLine, leaveOut, core::SizeSumList(dm, {}));
}

// Like ProducedJoin it sums per production line first, but it can read the plan's book as well and
// limit the documents by type and date. The alias is the caller's: OpenQtyJoins passes m, the name
// the difference expects.
QString ProductionJoin(core::TDM& dm, const ProductionTerms& t, const QString& alias)
{
    const bool plan = t.book == ProductionBook::MakePlan;
    const QString detail = plan ? QStringLiteral("MakePlan_Detail") : QStringLiteral("Make_Detail");
    const QString item = plan ? QStringLiteral("MakePlan_Item") : QStringLiteral("Make_Item");
    const QString master = plan ? QStringLiteral("MakePlan_Master") : QStringLiteral("Make_Master");
    QStringList where;
    if (!t.exceptListNO.isEmpty())
        where << QStringLiteral("md.ListNO <> %1").arg(db::quoted(t.exceptListNO));
    if (t.withoutPurchaseTotals)
        where << QStringLiteral("mi.ID NOT IN (SELECT a1.ID FROM %1 a1 INNER JOIN %2 b1 ON a1.ListNO = b1.ListNO"
                                " WHERE b1.BillType = 'C' AND COALESCE(a1.WhereSQL, '') <> '')")
                     .arg(item, master);
    // The conditions on the document are gathered apart because they name columns of the master
    // table, and they go into one subquery on ListNO. Without any of them no subquery is written.
    QStringList bill;
    if (!t.billType.isEmpty())
        bill << QStringLiteral("BillType = %1").arg(db::quoted(t.billType));
    const db::Dialect& d = dm.conn().dialect();
    if (t.from.isValid())
        bill << QStringLiteral("Create_Date >= %1").arg(d.dateTimeLiteral(QDateTime(t.from, QTime(0, 0))));
    if (t.to.isValid())
        bill << QStringLiteral("Create_Date < %1").arg(DayRangeEnd(dm, t.to));
    if (!bill.isEmpty())
        where << QStringLiteral("md.ListNO IN (SELECT ListNO FROM %1 WHERE %2)").arg(master, bill.join(QStringLiteral(" AND ")));
    const QString filter = where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    // Per production line first, so that each line's stock decreases are
    // taken from its own share only once.
    const QString x = QStringLiteral("(SELECT mi.ID, md.ProductID, SUM(md.Qty) AS Qty%1 FROM %2 md"
                                     " LEFT OUTER JOIN %3 mi ON md.DetailNO1 = mi.DetailNO1 AND md.ListNO = mi.ListNO%4"
                                     " GROUP BY md.ProductID, mi.ID) x")
                          .arg(core::SizeSumList(dm, QStringLiteral("md.")), detail, item, filter);
    QString body;
    // Decreases are held per production line in MakeAllot_Detail, so they are taken off the Make
    // book only; for the plan netOfDecreases has no effect.
    if (t.netOfDecreases && !plan)
        body = QStringLiteral("SELECT x.ProductID, SUM(COALESCE(x.Qty, 0) - COALESCE(y.Qty, 0)) AS Qty%1 FROM %2"
                              " LEFT OUTER JOIN (SELECT MakeID, SUM(Qty) AS Qty%3 FROM MakeAllot_Detail GROUP BY MakeID) y"
                              " ON x.ID = y.MakeID GROUP BY x.ProductID")
                   .arg(core::SizeDiffList(dm, QStringLiteral("SUM("), QStringLiteral("x"), QStringLiteral("y")), x,
                        core::SizeSumList(dm, {}));
    else
        body = QStringLiteral("SELECT x.ProductID, SUM(x.Qty) AS Qty%1 FROM %2 GROUP BY x.ProductID")
                   .arg(core::SizeSumList(dm, QStringLiteral("x.")), x);
    return QStringLiteral(" LEFT OUTER JOIN (%1) %2 ON a.ProductID = %2.ProductID").arg(body, alias);
}

// DISTINCT is what keeps the count right: a production line with two detail rows for the same
// order line and decreases of 10 gives 10, not 20. Only Qty is summed, no sizes, and an order line
// without decreases reads NULL.
QString DecreasesJoin(const QString& alias)
{
    // Once per production line that has rows for the order line.
    return QStringLiteral(" LEFT OUTER JOIN (SELECT x.ProductID, SUM(y.Qty) AS Qty FROM (SELECT DISTINCT md.ProductID, mi.ID"
                          " FROM Make_Detail md INNER JOIN Make_Item mi ON md.DetailNO1 = mi.DetailNO1 AND md.ListNO = mi.ListNO) x"
                          " INNER JOIN (SELECT MakeID, SUM(Qty) AS Qty FROM MakeAllot_Detail GROUP BY MakeID) y"
                          " ON x.ID = y.MakeID GROUP BY x.ProductID) %1 ON a.ProductID = %1.ProductID")
        .arg(alias);
}

// What is still outside is each outgoing line less what came back for it, summed per order line.
// HAVING drops a balance of 0 or less, so too much coming back never raises the open quantity: 100
// out and 60 back subtracts 40, while 100 out and 110 back subtracts nothing, for the sizes too.
QString OutsideWorkJoin(core::TDM& dm, const QList<qint64>& lines)
{
    return QStringLiteral(" LEFT OUTER JOIN (SELECT j.ProductID, SUM(COALESCE(j.Qty, 0) - COALESCE(k.Qty, 0)) AS Qty%1"
                          " FROM MakeTWOut_Item j LEFT OUTER JOIN (SELECT MakeID, SUM(Qty) AS Qty%2"
                          " FROM MakeTWIn_Item GROUP BY MakeID) k ON j.ID = k.MakeID%3 GROUP BY j.ProductID"
                          " HAVING SUM(COALESCE(j.Qty, 0) - COALESCE(k.Qty, 0)) > 0) fw ON a.ProductID = fw.ProductID")
        .arg(core::SizeDiffList(dm, QStringLiteral("SUM("), QStringLiteral("j"), QStringLiteral("k")),
             core::SizeSumList(dm, {}), rowsWhere({}, QStringLiteral("j.ProductID"), lines));
}

// Must join every alias that added and subtracted name for the same terms, or the query fails on
// an unknown alias; a new term has to be entered in both places. A join may also stand here
// without being part of the difference, for instance for received, which then serves only to be
// read by the caller's own columns or conditions.
QString OpenQtyJoins(core::TDM& dm, const OpenQtyTerms& terms)
{
    QString s;
    if (terms.repealed)
        s += RepealJoin(dm, terms.lines);
    if (terms.delivered)
        s += DeliveredJoin(dm, terms);
    // Both joins use the alias m, so only one may be written. toProduce wins over the produced
    // switches.
    if (terms.toProduce)
        s += ProductionJoin(dm, terms.production, QStringLiteral("m"));
    else if (terms.produced || terms.producedByOutput || terms.from == OpenFrom::Produced)
        s += ProducedJoin(dm, terms);
    if (terms.outsideWork && terms.from == OpenFrom::Ordered)
        s += OutsideWorkJoin(dm, terms.lines);
    // A figure that starts from Received needs i even when no source was chosen; the item table
    // then stands in.
    if (terms.received != ReceivedFrom::None || terms.from == OpenFrom::Received)
        s += ReceivedJoin(dm, terms.received == ReceivedFrom::None ? ReceivedFrom::Item : terms.received, terms.lines);
    // One join m1 serves both switches: reproduced adds it to a produced figure, reproducedTaken
    // subtracts it from an ordered one.
    if (terms.reproduced || terms.reproducedTaken)
        s += ReproducedJoin(dm, terms.reproducedExceptListNO, terms.lines);
    if (!terms.usedTable.isEmpty())
        s += UsedJoin(dm, terms.usedTable, terms.usedListNO, terms.lines);
    return s;
}

QString OpenQtyExpr(const OpenQtyTerms& terms)
{
    return difference(QStringLiteral("Qty"), terms);
}

// Starts with a comma, so it must follow another column. The columns come in the order of
// core::SizeList, which ReadOpenLines relies on when it reads them by position.
QString OpenSizeList(core::TDM& dm, const OpenQtyTerms& terms)
{
    QString s;
    for (const auto& size : core::SizeList(dm))
        s += QStringLiteral(", %1 AS %2").arg(difference(size.first, terms), size.first);
    return s;
}

// The same list for a query that groups several order lines; the differences are summed with their
// signs, so a size over-taken on one line lowers the total of the others.
QString OpenSizeSumList(core::TDM& dm, const OpenQtyTerms& terms)
{
    QString s;
    for (const auto& size : core::SizeList(dm))
        s += QStringLiteral(", SUM(%1) AS %2").arg(difference(size.first, terms), size.first);
    return s;
}

// The condition must bring its own leading space and WHERE, as it is put straight behind the
// joins; empty reads every order line. terms.lines narrows only the subtracted sums, not the lines
// returned: a line that the condition lets in but the list lacks would show too much open. Lines
// with nothing left, or less than nothing, are returned as well.
QList<OpenLine> ReadOpenLines(core::TDM& dm, const OpenQtyTerms& terms, const QString& condition)
{
    const auto& sizes = core::SizeList(dm);
    const QString sql = QStringLiteral("SELECT a.ProductID, ") + OpenQtyExpr(terms) + QStringLiteral(" AS Qty")
        + OpenSizeList(dm, terms) + OrderLinesFrom() + OpenQtyJoins(dm, terms) + condition
        + QStringLiteral(" ORDER BY a.ProductID");
    QList<OpenLine> out;
    QSqlQuery q = dm.conn().query(sql);
    while (q.next()) {
        OpenLine line;
        line.id = q.value(0).toLongLong();
        line.qty = q.value(1).toDouble();
        // Column 0 is the ProductID and column 1 the quantity, so size i stands in column 2 + i.
        for (int i = 0; i < sizes.size(); ++i)
            line.sizes << q.value(2 + i).toDouble();
        out << line;
    }
    return out;
}

// Spreads the open quantity over the open sizes from the first size on, so that the sizes never
// add up to more than the line has open. With 10 open and sizes 6, -2 and 8 at weight 1 it takes
// 6, 0 and 4, and books 2 as over-taken for the second size. overTaken is added to, not reset, so
// one map can gather several lines.
QList<double> SizesToPick(core::TDM& dm, double openQty, const QList<double>& openSizes, OverTaken* overTaken)
{
    const auto& sizes = core::SizeList(dm);
    QList<double> out;
    double left = openQty;
    for (int i = 0; i < openSizes.size(); ++i) {
        const double open = openSizes.at(i);
        if (open < 0 && overTaken)
            (*overTaken)[i] += -open;
        // left is counted in pairs and a size in its own unit, so the weight converts between
        // them: with 1 pair left and a weight of 0.5, up to 2 can be taken. The weight must not be
        // 0, as it divides.
        const double weight = i < sizes.size() ? core::SizePairWeight(dm, sizes.at(i).second) : 1;
        const double take = open > 0 && left > 0 ? std::min(open, left / weight) : 0;
        left -= take * weight;
        out << take;
    }
    return out;
}

QList<double> SizesToPick(core::TDM& dm, const db::Dataset& picked, OverTaken* overTaken)
{
    QList<double> open;
    // A size column absent from the dataset counts as 0 rather than being skipped, since the
    // result is matched to the sizes by position.
    for (const auto& s : core::SizeList(dm))
        open << (picked.hasField(s.first) ? picked.asFloat(s.first) : 0);
    return SizesToPick(dm, picked.asFloat(QStringLiteral("SQty")), open, overTaken);
}

// Makes at most two parts, the lines with sizes first, then those with a quantity only, so a plain
// quantity is never mixed into a total that its sizes should explain. A part without lines is left
// out, and no lines give an empty list.
QList<PickPart> PartsOfTotalsPick(core::TDM& dm, const QList<OpenLine>& lines, OverTaken* overTaken)
{
    PickPart sized, plain;
    for (const OpenLine& line : lines) {
        // A negative size counts as well, so a line whose sizes are all over-taken still goes to
        // the sized part.
        const bool hasSizes = std::any_of(line.sizes.cbegin(), line.sizes.cend(), [](double v) { return v != 0; });
        if (!hasSizes) {
            plain.ids << line.id;
            plain.qty += line.qty;
            continue;
        }
        // Sizes are picked line by line before they are added. Lines of 5 with sizes 8 and -3, and
        // of 4 with sizes 0 and 4, give 5 and 0 plus 0 and 4, together 5 and 4; adding first would
        // give 8 and 1 and hide the over-taken size.
        const QList<double> picked = SizesToPick(dm, line.qty, line.sizes, overTaken);
        if (sized.sizes.isEmpty())
            sized.sizes = QList<double>(picked.size(), 0);
        for (int i = 0; i < picked.size() && i < sized.sizes.size(); ++i)
            sized.sizes[i] += picked.at(i);
        sized.ids << line.id;
        sized.qty += line.qty;
    }
    QList<PickPart> parts;
    if (!sized.ids.isEmpty())
        parts << sized;
    if (!plain.ids.isEmpty())
        parts << plain;
    return parts;
}

// The keys of overTaken are positions in core::SizeList, as SizesToPick books them. Bill A1,
// product P7 and 3 too many of size 38 read "A1 P7：38码超出3双"; a blank bill number is left out with
// its space.
QString OverTakenRow(core::TDM& dm, const QString& billNO, const QString& productNO, const OverTaken& overTaken)
{
    const auto& sizes = core::SizeList(dm);
    QStringList parts;
    for (auto it = overTaken.cbegin(); it != overTaken.cend(); ++it) {
        if (it.key() >= sizes.size() || it.value() <= 0)
            continue;
        const QString& name = sizes.at(it.key()).second;
        // A single foot is named as its column is ("左脚超出4只"), and
        // counted in feet where a foot counts half a pair.
        if (name == QStringLiteral("左脚") || name == QStringLiteral("右脚"))
            parts << QStringLiteral("%1超出%2%3").arg(name).arg(it.value()).arg(core::SizeCountUnit(dm, name));
        else
            parts << QStringLiteral("%1码超出%2双").arg(name).arg(it.value());
    }
    const QString bill = billNO.trimmed();
    return (bill.isEmpty() ? QString() : bill + QLatin1Char(' ')) + productNO.trimmed() + QStringLiteral("：")
           + parts.join(QStringLiteral("、"));
}

QString OverTakenMessage(const QStringList& rows)
{
    return QStringLiteral("下列明细的尺码已超出订单数量，超出的尺码未带入，其余尺码按数量从小码取齐，请核对各尺码数量：\n")
        + rows.join(QLatin1Char('\n'));
}

// A bare condition without WHERE or AND, for a query in which a has a ProductID. The two flags are
// independent: a line closed for delivery can still be open for production.
QString NotClosedFor(ClosedFor what)
{
    // NOT IN over a list holding NULL keeps no row at all, hence the test.
    return QStringLiteral("a.ProductID NOT IN (SELECT ProductID FROM OrderClose WHERE %1 = 1 AND ProductID IS NOT NULL)")
        .arg(what == ClosedFor::Delivery ? QStringLiteral("isSale") : QStringLiteral("isMake"));
}

// The order matters: FindOrderLineUse reports the first table with a hit, so production uses are
// named before deliveries. The list is static because that function returns pointers into it.
const QList<OrderLineUse>& OrderLineUses()
{
    static const QList<OrderLineUse> uses = {
        { QStringLiteral("Make_Detail"), true },          { QStringLiteral("MakePlan_Detail"), true },
        { QStringLiteral("MakeWs_Detail"), true },        { QStringLiteral("MakeWsIn_Detail"), true },
        { QStringLiteral("MakeTransPlan_Detail"), true }, { QStringLiteral("Output_Detail"), true },
        { QStringLiteral("ProductWGIn_Detail"), true },   { QStringLiteral("Sale_Detail"), false },
        { QStringLiteral("SaleOut_Detail"), false },
    };
    return uses;
}

// The key is a ProductID, or with byOrder the ListNO of an order, which then covers all of its
// lines. The search stops at the first table in use; nullptr means that none of the listed tables
// holds a row.
const OrderLineUse* FindOrderLineUse(core::TDM& dm, const QVariant& key, bool byOrder)
{
    const QString cond = byOrder ? QStringLiteral("ProductID IN (SELECT ProductID FROM Order_Item WHERE ListNO = :k)")
                                 : QStringLiteral("ProductID = :k");
    for (const OrderLineUse& use : OrderLineUses()) {
        const int n = dm.conn()
                          .scalar(QStringLiteral("SELECT COUNT(*) AS Num FROM %1 WHERE %2").arg(use.table, cond),
                                  { { QStringLiteral("k"), key } })
                          .toInt();
        if (n > 0)
            return &use;
    }
    return nullptr;
}

// The condition is a whole WHERE part and is run on both tables, so it may name only columns that
// both have. An empty one makes any registered row refuse the deletion. An empty result means no
// refusal.
QString RegisteredLineRefusal(core::TDM& dm, const QString& condition)
{
    static const std::pair<const char*, const char*> registers[] = {
        { "OrderRepeal", "订单撤消登记" },
        { "OrderClose", "订单关闭登记" },
    };
    for (const auto& [table, caption] : registers)
        if (dm.conn().scalar(QStringLiteral("SELECT COUNT(*) FROM %1 %2").arg(QLatin1String(table), condition)).toLongLong() > 0)
            return QStringLiteral("订单明细记录在%1中已经使用，不能进行删除！").arg(QString::fromUtf8(caption));
    return {};
}

// The text is escaped before the outer percent signs are added; the other way round these two
// would lose their meaning as wildcards.
QString ContainsText(core::TDM& dm, const QString& expr, const QString& text)
{
    const QString pattern = db::quoted(QLatin1Char('%') + db::Dialect::escapeLike(text) + QLatin1Char('%'));
    return dm.conn().dialect().likeCI(expr, pattern, true);
}

// Both ends are whole days: from 2026-12-01 to 2026-12-15 keeps what is at or after the start of
// the 1st and before the start of the 16th. from is not tested, so it has to be a valid date. The
// brackets let the result be joined to other conditions.
QString DateBetween(core::TDM& dm, const QString& expr, const QDate& from, const QDate& to)
{
    const db::Dialect& d = dm.conn().dialect();
    // The open end of a filter without an end date stays open: a year past
    // 9999 would read as text smaller than any date.
    if (!to.isValid() || to >= QDate(9999, 12, 31))
        return QStringLiteral("(%1 >= %2)").arg(expr, d.dayStartLiteral(from));
    return QStringLiteral("(%1 >= %2 AND %1 < %3)").arg(expr, d.dayStartLiteral(from), DayRangeEnd(dm, to));
}

} // namespace sales
