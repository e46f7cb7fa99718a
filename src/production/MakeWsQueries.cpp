/*
 * Builds the SQL, filters and column layout of the workshop lists: plan lines, completion lines,
 * the progress table and the table of what remains. One class serves them all, and m_kind, fixed
 * at construction, selects the branch in nearly every method. The constructor lays out the filter
 * boxes, BuildQuery turns their contents into one SELECT, and AdoItemAfterOpen titles, hides and
 * totals the columns once the dataset is open. The SQL fragments share aliases: a for the line, b
 * for its bill, e for the order, w for the workshop. The progress query also leaves its workshop
 * list in m_shops, which the column setup reads afterwards, so the query has to be built first.
 */
#include "production/MakeWsQueries.h"

#include "core/Captions.h"
#include "core/Rights.h"
#include "core/ServiceUtil.h"
#include "core/SizeSql.h"
#include "core/Tints.h"
#include "core/WindowHost.h"
#include "framework/ToolForm.h"
#include "production/WorkshopChain.h"
#include "sales/OrderOpenQty.h"
#include "sales/SalesCommon.h"

#include <QRegularExpression>

namespace production {

using framework::ColumnFooter;
using framework::EditorKind;
using framework::FooterKind;
using sales::Label;

namespace {

// Needs the aliases a and b in whatever FROM it is used with. The dot appears only when both notes
// have text: "rush" and "red" give "rush.red". A NULL on either side makes the CASE test fail, so
// the other note stands alone without a dot.
const char* const kMemo = "COALESCE(b.Memo, '') || CASE WHEN b.Memo <> '' AND a.Memo1 <> '' THEN '.' ELSE '' END"
                          " || COALESCE(a.Memo1, '') AS Memo1";

// Remaining leaves the switch by break and gets the return at the end, so the function returns a
// caption on every path. moduleOf follows the same pattern.
const char* captionOf(TfrmWorkshopQuery::Kind k)
{
    switch (k) {
    case TfrmWorkshopQuery::Kind::PlanLines: return "车间计划明细";
    case TfrmWorkshopQuery::Kind::CompletionLines: return "车间完工明细";
    case TfrmWorkshopQuery::Kind::Progress: return "车间进度管控表";
    case TfrmWorkshopQuery::Kind::Remaining: break;
    }
    return "投产尾数追踪表";
}

int moduleOf(TfrmWorkshopQuery::Kind k)
{
    switch (k) {
    case TfrmWorkshopQuery::Kind::PlanLines: return TfrmMakeWsItem::ModuleNo;
    case TfrmWorkshopQuery::Kind::CompletionLines: return TfrmMakeWsInItem::ModuleNo;
    case TfrmWorkshopQuery::Kind::Progress: return TfrmMakeWsTrack::ModuleNo;
    case TfrmWorkshopQuery::Kind::Remaining: break;
    }
    return TfrmMakeWsYS::ModuleNo;
}

// Turns a key into text that can go into SQL unquoted. " 0042 " becomes "42", while an empty or
// non-numeric key becomes "0", so the statement stays valid instead of ending in a bare "ProductID
// =".
QString wholeNumber(const QString& key)
{
    bool ok = false;
    const qint64 id = key.trimmed().toLongLong(&ok);
    return ok ? QString::number(id) : QStringLiteral("0");
}

// The user's sections (number, name) as the data module lists them.
QList<QPair<int, QString>> userSections(core::TDM& dm)
{
    // Reloads the list on each call and then walks the data module's own dataset, so the cursor of
    // cdsWorkshop is left at the end. Code that relies on its current row must reposition it after
    // calling this.
    core::LoadUserWorkshops(dm);
    QList<QPair<int, QString>> out;
    db::Dataset& cds = *dm.cdsWorkshop;
    for (cds.first(); !cds.eof(); cds.next())
        out << qMakePair(cds.asInt(QStringLiteral("WShopID")), cds.asString(QStringLiteral("WSAllName")));
    return out;
}

} // namespace

// The kind is used before the body runs, to give the base class its caption and module number. The
// body then prepares the labels, default dates and section names, because the filter table at the
// end copies them.
TfrmWorkshopQuery::TfrmWorkshopQuery(core::TDM& dm, Kind kind, QObject* parent)
    : TfrmProductionQuery(dm, QString::fromUtf8(captionOf(kind)), moduleOf(kind), false, parent), m_kind(kind)
{
    QString productLabel = QStringLiteral("型号：");
    QString typeLabel = QStringLiteral("类型：");
    QString specLabel = QStringLiteral("规格：");
    QString materialsLabel = QStringLiteral("材料：");
    core::SetCaptionLabel(dm, productLabel, QStringLiteral("ProductNO"));
    core::SetCaptionLabel(dm, typeLabel, QStringLiteral("Type"));
    core::SetCaptionLabel(dm, specLabel, QStringLiteral("Spec"));
    core::SetCaptionLabel(dm, materialsLabel, QStringLiteral("Materials"));
    const bool lines = kind == Kind::PlanLines || kind == Kind::CompletionLines;
    const QString today = dm.clk().today().toString(QStringLiteral("yyyy-MM-dd"));
    // The remaining table lists as soon as it is shown, so its range starts as today to today; the
    // other windows start from the span that SpanStart works out from ReportDays.
    const QString from = kind == Kind::Remaining ? today
                                                 : sales::SpanStart(dm, dm.sys.ReportDays, 7).toString(QStringLiteral("yyyy-MM-dd"));
    QString dateLabel = QStringLiteral("日期范围：");
    QString billLabel = QStringLiteral("指令单号：");
    if (kind == Kind::PlanLines) {
        dateLabel = QStringLiteral("上线日期：");
        billLabel = QStringLiteral("计划单号：");
    } else if (kind == Kind::CompletionLines) {
        dateLabel = QStringLiteral("入库日期：");
        billLabel = QStringLiteral("入库单号：");
    }
    // The leading empty entry means no section chosen, which the queries read as all sections the
    // user holds. The names are later compared as text with userSections, so they must be offered
    // here exactly as that function returns them.
    QStringList sections = { QString() };
    for (const auto& s : userSections(dm))
        sections << s.second;
    const bool progress = kind == Kind::Progress;
    // False only for the progress table when serial numbers are not in use. The same box then asks
    // for the producer, and textFilters searches a.EmployeeName instead of a.MakeNO; both
    // conditions have to change together.
    const bool serial = !progress || dm.sys.isUseMakeNO;
    // The last value of each entry says whether this kind of window has the box, and entries with
    // false are erased below. The branches in textFilters, stateFilter and sectionFilter follow
    // the same split, so a box hidden here for one kind must not be read there for that kind.
    filters = {
        { QLatin1String(DateFrom), dateLabel, EditorKind::Date, {}, from, true },
        { QLatin1String(DateTo), QStringLiteral("至"), EditorKind::Date, {}, today, true },
        // The remaining-quantity table has no use for a state.
        { QLatin1String(StateBox), QStringLiteral("单据类型："), EditorKind::ComboList,
          { QStringLiteral("全部"), QStringLiteral("未审核"), QStringLiteral("已审核") }, QStringLiteral("全部"), kind != Kind::Remaining },
        { QLatin1String(BillNOFilter), billLabel, EditorKind::Text, {}, {}, true },
        { QLatin1String(MakeBillFilter), QStringLiteral("指令单号："), EditorKind::Text, {}, {}, lines },
        { QLatin1String(OrderNOFilter), QStringLiteral("订单号："), EditorKind::Text, {}, {}, !lines },
        { QLatin1String(CustomerFilter), QStringLiteral("客户："), EditorKind::Text, {}, {}, true },
        { QLatin1String(PlaceFilter), QStringLiteral("交货点："), EditorKind::Text, {}, {}, progress },
        { QLatin1String(AreaFilter), QStringLiteral("区域："), EditorKind::Text, {}, {}, progress },
        { QLatin1String(ProductNOFilter), productLabel, EditorKind::Text, {}, {}, true },
        { QLatin1String(SpecFilter), specLabel, EditorKind::Text, {}, {}, !progress },
        { QLatin1String(MaterialsFilter), materialsLabel, EditorKind::Text, {}, {}, !progress },
        { QLatin1String(TypeFilter), typeLabel, EditorKind::Combo, sales::SystemList(dm, QStringLiteral("产品类型")), {}, true },
        { QLatin1String(MakeNOFilter), serial ? QStringLiteral("流水号：") : QStringLiteral("生产人："), EditorKind::Text, {}, {}, true },
        { QLatin1String(SectionBox), QStringLiteral("车间名称："), EditorKind::ComboList, sections, {}, !progress },
    };
    // Only the filters of this window are laid out.
    filters.erase(std::remove_if(filters.begin(), filters.end(), [](const framework::FilterControl& f) { return !f.visible; }),
                  filters.end());
}

// A bill whose State is NULL counts as not audited, so it is listed under 未审核 together with State
// 0. Any other choice adds no condition. The alias must be that of the bill table, since the lines
// carry no state in these queries.
QString TfrmWorkshopQuery::stateFilter(const QString& alias)
{
    const QString state = filterText(QLatin1String(StateBox));
    if (state == QStringLiteral("未审核"))
        return QStringLiteral(" AND (%1.State = 0 OR %1.State IS NULL)").arg(alias);
    if (state == QStringLiteral("已审核"))
        return QStringLiteral(" AND (%1.State = 1)").arg(alias);
    return {};
}

// Returns conditions that continue an existing WHERE, so each caller must have written one before
// appending them. The alias e is used only for the progress table, the one query here that joins
// Order_Master.
QString TfrmWorkshopQuery::textFilters()
{
    core::TDM& d = dm();
    QString sql;
    // Collects the simple boxes into sql in the order of the calls; the boxes that need a subquery
    // append to the same string by hand.
    auto like = [&](const char* box, const QString& expr) { sql += sales::LikeFilter(d, filters, box, expr); };
    like(BillNOFilter, QStringLiteral("b.BillNO"));
    if (m_kind == Kind::PlanLines || m_kind == Kind::CompletionLines)
        like(MakeBillFilter, QStringLiteral("a.Make_BillNO"));
    else
        like(OrderNOFilter, QStringLiteral("a.Order_BillNO"));
    // The progress table matches customer and area through Customers and compares the numbers kept
    // on the order, so a customer is found by name or by Recoll. A production line without a
    // matching order has NULL in these columns and drops out once one of the filters is filled.
    // The other lists search the customer name written on the line itself.
    if (m_kind == Kind::Progress) {
        const QString customer = filterText(QLatin1String(CustomerFilter));
        if (!customer.isEmpty())
            sql += QStringLiteral(" AND (e.CustomerNO IN (SELECT CustomerNO FROM Customers WHERE %1 OR %2))")
                       .arg(sales::ContainsText(d, QStringLiteral("Customer"), customer),
                            sales::ContainsText(d, QStringLiteral("Recoll"), customer));
        like(PlaceFilter, QStringLiteral("e.Place"));
        const QString area = filterText(QLatin1String(AreaFilter));
        if (!area.isEmpty())
            sql += QStringLiteral(" AND (e.PlaceNO IN (SELECT CustomerNO FROM Customers WHERE %1))")
                       .arg(sales::ContainsText(d, QStringLiteral("Area"), area));
    } else {
        like(CustomerFilter, QStringLiteral("a.Customer"));
        like(SpecFilter, QStringLiteral("a.Spec"));
        like(MaterialsFilter, QStringLiteral("a.Materials"));
    }
    like(ProductNOFilter, QStringLiteral("a.ProductNO"));
    like(TypeFilter, QStringLiteral("a.Type"));
    like(MakeNOFilter, m_kind != Kind::Progress || d.sys.isUseMakeNO ? QStringLiteral("a.MakeNO") : QStringLiteral("a.EmployeeName"));
    return sql;
}

// Limits a line list to the sections the user holds. With sections 1, 2 and 3 held and none chosen
// it gives IN (1,2,3); choosing the second gives = 2 and returns from inside the loop. Because the
// condition is on w, a bill whose workshop is not found in Workshop is left out, although the join
// itself is an outer one.
QString TfrmWorkshopQuery::sectionFilter()
{
    const QString chosen = filterText(QLatin1String(SectionBox));
    QStringList held;
    for (const auto& s : userSections(dm())) {
        if (!chosen.isEmpty() && s.second == chosen)
            return QStringLiteral(" AND (w.WShopID = %1)").arg(s.first);
        held << QString::number(s.first);
    }
    // No section held (or the chosen one no longer held): nothing to list.
    if (held.isEmpty() || !chosen.isEmpty())
        return QStringLiteral(" AND (1 = 0)");
    return QStringLiteral(" AND (w.WShopID IN (%1))").arg(held.join(QLatin1Char(',')));
}

// Plan and completion lists share one statement because their tables differ only in the prefix,
// MakeWs or MakeWsIn; the order date and the begin and end dates are selected for the plan alone.
QString TfrmWorkshopQuery::lineQuery()
{
    core::TDM& d = dm();
    const bool plan = m_kind == Kind::PlanLines;
    QString sql = QStringLiteral("SELECT b.State, a.ListNO, b.BillNO, a.Customer, b.Create_Date, a.ProductNO, a.Type, a.Spec, a.MakeNO,"
                                 " a.Materials, a.CaiJiao, a.Unit, a.Qty, a.Make_BillNO, ");
    if (plan)
        sql += QStringLiteral("a.Order_Date, ");
    sql += QStringLiteral("a.Make_Date, a.OrderQty, ");
    if (plan)
        sql += QStringLiteral("a.BeginDate, a.EndDate, ");
    // The user fields and size fields follow the note with no separator written here, so both
    // strings must be empty or start with a comma.
    sql += QStringLiteral("b.WShopNO, w.WShopName, ") + QLatin1String(kMemo) + m_userFields + core::SizeFieldList(d, QStringLiteral("a"));
    sql += QStringLiteral(" FROM %1_Item a LEFT OUTER JOIN %1_Master b ON b.ListNO = a.ListNO LEFT OUTER JOIN Workshop w ON w.WShopNO = b.WShopNO")
               .arg(plan ? QStringLiteral("MakeWs") : QStringLiteral("MakeWsIn"));
    // A drill-down replaces the date range with one order line, whatever the bill's date. The key
    // is used once: it is cleared here, so the next search in the same window goes by dates again.
    // The state, text and section filters still apply in both cases.
    if (!d.DrillDownKey.isEmpty()) {
        sql += QStringLiteral(" WHERE a.ProductID = %1").arg(wholeNumber(d.DrillDownKey));
        d.DrillDownKey.clear();
        d.form.TopClause.clear();
    } else {
        QDate from, to;
        sales::FilterDateRange(filters, DateFrom, DateTo, from, to);
        // Plans are searched by the on-line date of the bill, receipts by the day they were
        // entered, matching the date labels set in the constructor.
        sql += QStringLiteral(" WHERE ") + sales::DateBetween(d, plan ? QStringLiteral("b.BeginDate") : QStringLiteral("b.Create_Date"), from, to);
    }
    sql += stateFilter(QStringLiteral("b")) + textFilters() + sectionFilter();
    return sql + QStringLiteral(" ORDER BY b.Create_Date, b.BillNO, a.ProductNO, a.Type");
}

// Lists one run per production line and adds columns that depend on the Workshop table: a pair of
// dates for each section and a finished quantity for each workshop. The joins are generated in
// step with the select list, so an alias used in one must be built in the other.
QString TfrmWorkshopQuery::progressQuery()
{
    core::TDM& d = dm();
    // Rebuilt with every query, so that AdoItemAfterOpen finds the same field names the statement
    // has just selected.
    m_shops.clear();
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    int row = 0;
    for (const QVariantMap& r : d.conn().rows(
             QStringLiteral("SELECT WShopID, WShopNO, WSAllName, WShopName FROM Workshop ORDER BY WShopID, WShopNO"))) {
        // Counts all workshops from 1, also those with a plain number, so a fallback name shows
        // the row's place: "3-A" in the fifth row becomes W5. The number itself stays in s.no for
        // comparing, and only s.field goes into the SQL as a column name.
        ++row;
        Shop s;
        s.section = core::detail::column(r, QStringLiteral("WShopID")).toInt();
        s.no = core::detail::column(r, QStringLiteral("WShopNO")).toString().trimmed();
        // A workshop number that is no plain name gets a field name of its own.
        s.field = plain.match(s.no).hasMatch() ? s.no : QStringLiteral("W%1").arg(row);
        s.sectionName = core::detail::column(r, QStringLiteral("WSAllName")).toString().trimmed();
        s.name = core::detail::column(r, QStringLiteral("WShopName")).toString().trimmed();
        m_shops << s;
    }
    QString select = QStringLiteral("SELECT a.Customer, b.ListNO, b.BillNO, a.MakeNO, a.Order_BillNO, a.Area, b.Create_Date, a.OrderQty,"
                                    " a.Order_Date, a.ProductID, a.ProductNO, a.Type, a.Spec, a.Materials, a.CaiJiao, a.Unit, a.Price,"
                                    " a.Qty, ")
        + QLatin1String(kMemo) + m_userFields;
    QString from = QStringLiteral(" FROM Make_Item a LEFT OUTER JOIN Make_Master b ON a.ListNO = b.ListNO"
                                  " LEFT OUTER JOIN Order_Master e ON e.ListNO = a.Order_ListNO");
    // Keeps the section dates from being joined again for a second workshop of the same section.
    // Workshops in sections 1, 2, 2 give B1, E1, c1, then B2, E2, c2, then c3. The ordering by
    // WShopID above keeps a section's columns side by side.
    QSet<int> seen;
    for (int i = 0; i < m_shops.size(); ++i) {
        const Shop& s = m_shops.at(i);
        if (!seen.contains(s.section)) {
            seen.insert(s.section);
            // The first section has no plan to look up here: the production order's own date
            // serves as both its start and its end.
            if (s.section == 1) {
                select += QStringLiteral(", b.Create_Date AS B1, b.Create_Date AS E1");
            } else {
                select += QStringLiteral(", j%1.B%1, j%1.E%1").arg(s.section);
                from += QStringLiteral(" LEFT OUTER JOIN (SELECT x.MakeID, x.BeginDate AS B%1, x.EndDate AS E%1 FROM MakeWs_Item x"
                                       " INNER JOIN MakeWs_Master y ON y.ListNO = x.ListNO INNER JOIN Workshop ws ON ws.WShopNO = y.WShopNO"
                                       " WHERE ws.WShopID = %1) j%1 ON a.ID = j%1.MakeID")
                            .arg(s.section);
            }
        }
        // The alias comes from the position in the list and the column name from the workshop, so
        // c2 may hold a field such as W2 or the workshop's number. The subquery sums all receipts
        // of that workshop per production line, so this join adds at most one row for a line, and
        // a line with nothing received shows NULL.
        select += QStringLiteral(", c%1.%2").arg(i + 1).arg(s.field);
        from += QStringLiteral(" LEFT OUTER JOIN (SELECT x.MakeID, SUM(x.Qty) AS %1 FROM MakeWsIn_Item x LEFT OUTER JOIN MakeWsIn_Master y"
                               " ON x.ListNO = y.ListNO WHERE (y.WShopNO = %2) GROUP BY x.MakeID) c%3 ON a.ID = c%3.MakeID")
                    .arg(s.field, db::quoted(s.no))
                    .arg(i + 1);
    }
    QDate dFrom, dTo;
    sales::FilterDateRange(filters, DateFrom, DateTo, dFrom, dTo);
    // The conditions on b also remove lines that have no Make_Master row, despite the outer join.
    // Only orders of type A are listed, the same ones the remaining table uses.
    return select + from + QStringLiteral(" WHERE (b.BillType = 'A') AND ") + sales::DateBetween(d, QStringLiteral("b.Create_Date"), dFrom, dTo)
        + stateFilter(QStringLiteral("b")) + textFilters() + QStringLiteral(" ORDER BY b.Create_Date, b.BillNO, a.ProductNO, a.Type");
}

// Gives one section's share of the remaining table. The first section owes what the production
// order put into work; a later section owes what was planned for it in the date range. Completions
// are counted without a date limit, so earlier and later receipts both reduce the rest.
QString TfrmWorkshopQuery::sectionRemaining(int section, const QString& name, const QDate& from, const QDate& to)
{
    core::TDM& d = dm();
    const bool first = section == 1;
    const QString c = SectionBookJoin(d, WorkshopBook::Completions, section, QStringLiteral("c"));
    QString t;
    if (!first) {
        // Plans of the section put on line in the range.
        t = SectionBookJoin(d, WorkshopBook::Plans, section, QStringLiteral("t"));
        // The date condition has to go inside the subquery, before its grouping, so that only
        // plans in the range are summed. This relies on SectionBookJoin writing exactly " GROUP BY
        // x.MakeID" and naming the bill y; with any other spelling nothing is replaced and plans
        // of all dates are counted.
        t.replace(QStringLiteral(" GROUP BY x.MakeID"),
                  QStringLiteral(" AND ") + sales::DateBetween(d, QStringLiteral("y.BeginDate"), from, to) + QStringLiteral(" GROUP BY x.MakeID"));
    }
    const QString source = first ? QStringLiteral("a") : QStringLiteral("t");
    // COALESCE lets a line without receipts count as 0 finished: 120 planned and no receipt leave
    // 120, and 120 with 45 finished leave 75. A later section with no plan in the range gives 0 or
    // less and is removed by the "> 0" test at the end.
    const QString open = QStringLiteral("COALESCE(%1.Qty, 0) - COALESCE(c.Qty, 0)").arg(source);
    // The section number and name are written in as constants, so that rows from different
    // sections can be told apart, sorted and titled after they are joined by UNION. Every section
    // must return the same columns in the same order.
    QString sql = QStringLiteral("SELECT a.P_ID, a.ID AS MakeID, b.ListNO, b.BillNO, a.Order_BillNO, b.Create_Date, a.Customer, a.Area,"
                                 " a.MakeNO, a.ProductID, a.ProductNO, a.Type, a.Spec, a.Materials, a.CaiJiao, %1 AS WShopID,"
                                 " %2 AS WSAllName, a.Unit, a.Price, a.OrderQty, a.Qty, c.Qty AS AQty, ")
                      .arg(section)
                      .arg(db::quoted(name))
        + QLatin1String(kMemo) + m_userFields + QStringLiteral(", %1 AS SQty").arg(open)
        + core::SizeDiffList(d, {}, source, QStringLiteral("c"))
        + QStringLiteral(" FROM Make_Item a LEFT OUTER JOIN Make_Master b ON a.ListNO = b.ListNO") + c + t
        + QStringLiteral(" WHERE (b.BillType = 'A')");
    // For later sections the range has already been applied to the plan's on-line date inside t.
    // Filtering them by the order date as well would hide older orders that were planned for these
    // days.
    if (first)
        sql += QStringLiteral(" AND ") + sales::DateBetween(d, QStringLiteral("b.Create_Date"), from, to);
    return sql + QStringLiteral(" AND (%1 > 0)").arg(open) + textFilters();
}

// Joins one SELECT per section. A user with sections 1 and 3 and no choice gets two parts;
// choosing one leaves a single part. The ORDER BY belongs to the whole union, so it uses the plain
// output column names and no table alias.
QString TfrmWorkshopQuery::remainingQuery()
{
    QDate from, to;
    sales::FilterDateRange(filters, DateFrom, DateTo, from, to);
    const QString chosen = filterText(QLatin1String(SectionBox));
    QStringList parts;
    for (const auto& s : userSections(dm()))
        if (chosen.isEmpty() || s.second == chosen)
            parts << sectionRemaining(s.first, s.second, from, to);
    // No section held: a statement of the right columns that lists nothing.
    if (parts.isEmpty())
        parts << sectionRemaining(0, QString(), from, to) + QStringLiteral(" AND (1 = 0)");
    return parts.join(QStringLiteral(" UNION ")) + QStringLiteral(" ORDER BY WShopID, BillNO, MakeNO");
}

QString TfrmWorkshopQuery::BuildQuery()
{
    switch (m_kind) {
    case Kind::PlanLines:
    case Kind::CompletionLines:
        return lineQuery();
    case Kind::Progress:
        return progressQuery();
    case Kind::Remaining:
        break;
    }
    return remainingQuery();
}

void TfrmWorkshopQuery::FormShow()
{
    // The remaining-quantity table lists at once; the others open with columns only
    // (a line query opened for an order line lists that line's rows).
    const bool empty = m_kind != Kind::Remaining && dm().DrillDownKey.isEmpty();
    // Whether to open empty has to be decided before the query is built, because lineQuery clears
    // the drill-down key as soon as it has used it.
    showQuery(4, empty);
}

// The base class and SetupProductColumns go first, because the captions and visibility set below
// adjust theirs. Label is called even for columns that only one of the windows selects, such as
// BeginDate, whereas direct use of ds.field is guarded by hasField.
void TfrmWorkshopQuery::AdoItemAfterOpen()
{
    framework::TfrmFBase1::AdoItemAfterOpen();
    core::TDM& d = dm();
    db::Dataset& ds = AdoItem;
    sales::SetupProductColumns(d, ds);
    const bool lines = m_kind == Kind::PlanLines || m_kind == Kind::CompletionLines;
    for (const char* hidden : { "ListNO", "MakeID", "P_ID", "WShopID", "ProductID", "WShopNO", "Order_Date" })
        if (ds.hasField(QLatin1String(hidden))) {
            Label(ds, QLatin1String(hidden), {}, false);
            ds.field(QLatin1String(hidden)).tag = 1;
        }
    Label(ds, QStringLiteral("State"), QStringLiteral("审核"));
    if (lines) {
        Label(ds, QStringLiteral("BillNO"), m_kind == Kind::PlanLines ? QStringLiteral("计划单号") : QStringLiteral("入库单号"), false);
        Label(ds, QStringLiteral("Create_Date"), m_kind == Kind::PlanLines ? QStringLiteral("制单日期") : QStringLiteral("入库日期"), false);
        Label(ds, QStringLiteral("Make_BillNO"), QStringLiteral("指令单号"));
        Label(ds, QStringLiteral("MakeNO"), QStringLiteral("流水号"));
        Label(ds, QStringLiteral("Make_Date"), QStringLiteral("投产日期"), false);
        Label(ds, QStringLiteral("BeginDate"), QStringLiteral("上线日期"));
        Label(ds, QStringLiteral("EndDate"), QStringLiteral("计划完成"));
        for (const char* f : { "BeginDate", "EndDate" })
            if (ds.hasField(QLatin1String(f)))
                ds.field(QLatin1String(f)).displayFormat = QStringLiteral("m-d");
        Label(ds, QStringLiteral("WShopName"), QStringLiteral("生产车间"));
        Label(ds, QStringLiteral("Qty"), QStringLiteral("数量"));
    } else {
        Label(ds, QStringLiteral("Order_BillNO"), QStringLiteral("订单号"), m_kind == Kind::Progress);
        Label(ds, QStringLiteral("BillNO"), QStringLiteral("指令单号"), m_kind == Kind::Remaining);
        Label(ds, QStringLiteral("Create_Date"), QStringLiteral("投产日期"));
        Label(ds, QStringLiteral("MakeNO"), QStringLiteral("流水号"), m_kind == Kind::Remaining || d.sys.isUseMakeNO);
        Label(ds, QStringLiteral("Area"), QStringLiteral("业务区域"), false);
        // Passes the column's present caption back, so that only its visibility changes and the
        // product caption set up earlier is kept. The same is done for Unit.
        Label(ds, QStringLiteral("Type"), ds.hasField(QStringLiteral("Type")) ? ds.field(QStringLiteral("Type")).label() : QString(), false);
        Label(ds, QStringLiteral("Unit"), ds.hasField(QStringLiteral("Unit")) ? ds.field(QStringLiteral("Unit")).label() : QString(), false);
        Label(ds, QStringLiteral("Price"), QStringLiteral("单价"), false);
        Label(ds, QStringLiteral("Qty"), QStringLiteral("投产数"));
        Label(ds, QStringLiteral("WSAllName"), QStringLiteral("车间"));
        Label(ds, QStringLiteral("AQty"), QStringLiteral("完成数"));
        Label(ds, QStringLiteral("SQty"), QStringLiteral("欠数"));
        sales::HidePricesIfBarred(d, ds);
    }
    Label(ds, QStringLiteral("Customer"), QStringLiteral("客户名称"));
    Label(ds, QStringLiteral("OrderQty"), QStringLiteral("订单数"), false);
    Label(ds, QStringLiteral("Memo1"), QStringLiteral("备注"));
    for (const char* f : { "Qty", "AQty", "SQty", "OrderQty" })
        if (ds.hasField(QLatin1String(f)))
            ds.field(QLatin1String(f)).displayFormat = core::DecimalFormatMask(d.sys.QtyPoint);
    // Cleared because this runs at each opening of the dataset; the totals would otherwise pile up
    // with every search.
    gridFooters.clear();
    // The open pairs where the list is of what remains, else the pairs put into work.
    core::Tint(ds, m_kind == Kind::Remaining ? QStringLiteral("SQty") : QStringLiteral("Qty"), core::MoneyGreen, core::TintAt::Column);
    gridFooters << ColumnFooter{ QStringLiteral("ProductNO"), FooterKind::Static, QStringLiteral("合计") }
                << ColumnFooter{ QStringLiteral("Qty"), FooterKind::Sum, {} };
    if (m_kind == Kind::Remaining)
        gridFooters << ColumnFooter{ QStringLiteral("AQty"), FooterKind::Sum, {} } << ColumnFooter{ QStringLiteral("SQty"), FooterKind::Sum, {} };
    if (m_kind == Kind::Progress) {
        // The run's section dates and workshop quantities, under two-level titles.
        QSet<int> seen;
        // Walks m_shops in the order progressQuery used and rebuilds its field names, B and E plus
        // the section number and s.field. A change to the naming there must be made here too, or
        // the hasField checks skip the columns and they stay without titles.
        for (const Shop& s : m_shops) {
            const QString section = s.sectionName.isEmpty() ? s.name : s.sectionName;
            if (!seen.contains(s.section)) {
                seen.insert(s.section);
                for (const auto& [prefix, caption] : { qMakePair(QStringLiteral("B"), QStringLiteral("|上线日")),
                                                       qMakePair(QStringLiteral("E"), QStringLiteral("|完成日")) }) {
                    const QString f = prefix + QString::number(s.section);
                    if (!ds.hasField(f))
                        continue;
                    Label(ds, f, section + caption);
                    ds.field(f).tag = 6;
                    ds.field(f).displayFormat = QStringLiteral("m-d");
                    ds.field(f).displayWidth = 7;
                }
            }
            if (!ds.hasField(s.field))
                continue;
            // The text before the bar is the upper title, shared by the columns of a section.
            // Where the section has no name, the workshop's own name takes that place and 完成数
            // stands below it.
            Label(ds, s.field, s.sectionName.isEmpty() ? s.name + QStringLiteral("|完成数") : s.sectionName + QLatin1Char('|') + s.name);
            ds.field(s.field).tag = 6;
            ds.field(s.field).displayWidth = 7;
            gridFooters << ColumnFooter{ s.field, FooterKind::Sum, {} };
        }
        // The table counts pairs, not sizes.
        for (int i = 0; i < ds.fieldCount(); ++i)
            if (ds.fieldAt(i).tag == 8)
                ds.fieldAt(i).visible = false;
        // Leaves before the size footers, since the size columns have just been hidden.
        return;
    }
    sales::UsedSizeFooters(d, ds, gridFooters);
}

// The line lists hand the ordinary print to PrintWithUsedSizes as a callback instead of calling it
// directly; the other tables print straight through the base class.
void TfrmWorkshopQuery::bbPrintClick()
{
    if (m_kind == Kind::PlanLines || m_kind == Kind::CompletionLines)
        sales::PrintWithUsedSizes(dm(), AdoItem, [this] { framework::TfrmFBase1::bbPrintClick(); });
    else
        framework::TfrmFBase1::bbPrintClick();
}

// Opens the bill behind a plan or completion line, in the window that matches the kind. ListNO is
// hidden in the grid but still selected by lineQuery for this purpose. An empty list or a row
// without a ListNO does nothing, and the progress and remaining tables do not react to a
// double-click.
void TfrmWorkshopQuery::DBGrid1DblClick()
{
    if (m_kind != Kind::PlanLines && m_kind != Kind::CompletionLines)
        return;
    if (!AdoItem.active() || AdoItem.isEmpty())
        return;
    const QString listNO = AdoItem.asString(QStringLiteral("ListNO"));
    if (!listNO.isEmpty())
        core::OpenDrillDown(dm(), m_kind == Kind::PlanLines ? QStringLiteral("TfrmMakeWs") : QStringLiteral("TfrmMakeWsIn"), listNO);
}

} // namespace production
