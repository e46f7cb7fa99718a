/*
 * Builds the SQL and sets up the grids for lists of production-order and plan lines, for the
 * progress of order lines through production, and for planned against actual material cost. A
 * constructor fills the filter boxes, BuildQuery turns their current texts into one SELECT, and
 * that text is put on the form state of the shared data module before the base class opens the
 * data set. After opening, the handlers caption, tint and total the columns, testing for those
 * that depend on settings. The plan flag switches tables and captions so that one class serves
 * both orders and plans. A drill-down key travels through the same data module, so it has to be
 * set before the target window is shown.
 */
#include "production/MakeQueries.h"

#include "core/Captions.h"
#include "core/GridModel.h"
#include "core/Routines.h"
#include "core/SizeSql.h"
#include "core/Sizes.h"
#include "core/Tints.h"
#include "core/WindowHost.h"
#include "framework/ToolForm.h"
#include "sales/OrderOpenQty.h"
#include "sales/SalesCommon.h"

#include <cmath>

namespace production {

using framework::ColumnFooter;
using framework::EditorKind;
using framework::FilterControl;
using framework::FooterKind;
using sales::Label;

namespace {

// The bill's memo comes first, then the line's, with a full stop between them only when both hold
// text: 'rush' and 'red' give 'rush.red', while 'rush' and NULL give 'rush', because NULL <> '' is
// not true and the CASE falls to ELSE. The line table has to carry the alias a in any query that
// uses this.
const char* const kMemoJoin = "COALESCE(%1.Memo, '') || CASE WHEN %1.Memo <> '' AND a.Memo1 <> '' THEN '.' ELSE '' END"
                              " || COALESCE(a.Memo1, '') AS Memo1";

// One arg call replaces every %1 in the pattern, so the alias is passed once.
QString memoJoin(const char* master) { return QString::fromUtf8(kMemoJoin).arg(QLatin1String(master)); }

// Upper-case MM is the month in Qt's date patterns. dateOf reads the boxes back with the same
// pattern, so the two must change together.
QString dateText(int daysBack, core::TDM& dm)
{
    return sales::SpanStart(dm, daysBack, 7).toString(QStringLiteral("yyyy-MM-dd"));
}

// Takes today from the data module's clock rather than the system's, so the default period follows
// that clock.
QString todayText(core::TDM& dm) { return dm.clk().today().toString(QStringLiteral("yyyy-MM-dd")); }

// Empty or malformed text gives an invalid QDate and no error. producedJoin relies on this to
// recognise an empty box through isValid.
QDate dateOf(const QList<FilterControl>& filters, const char* box)
{
    return QDate::fromString(framework::filterValue(filters, QLatin1String(box)), QStringLiteral("yyyy-MM-dd"));
}

// A drill-down key is an order-line id: whole numbers only reach SQL.
QString orderLineKey(const QString& key)
{
    // The SQL gets the number printed afresh, not the text that came in: " 42 " becomes 42, while
    // "4x", an empty key or a number too large for 64 bits becomes 0, which keeps the condition
    // valid SQL.
    bool ok = false;
    const qint64 id = key.trimmed().toLongLong(&ok);
    return ok ? QString::number(id) : QStringLiteral("0");
}

} // namespace

// ---- shared ----------------------------------------------------------------------------------

TfrmProductionQuery::TfrmProductionQuery(core::TDM& dm, const QString& caption, int moduleNo, bool plan, QObject* parent)
    : framework::TfrmFBase1(dm, caption, moduleNo, parent), m_plan(plan)
{
}

// Runs the form events in sequence. The FormShow of the line and tracker windows goes through
// showQuery, which is where the SQL is built and the list opened.
void TfrmProductionQuery::open()
{
    FormCreate();
    FormShow();
    FormActivate();
}

// Prepares the extra columns, builds the SQL and lets the base class open the list. With empty
// set, the list opens with its columns but no rows, and bbFindClick later lifts that limit.
void TfrmProductionQuery::showQuery(int sizeWidth, bool empty)
{
    core::TDM& d = dm();
    const QString name = core::GetModuleName(d, QString::number(Tag()));
    if (!name.isEmpty())
        setCaption(name);
    // The user and size fields are added while the data set is still closed, so showing an open
    // window again does not add them twice. This has to come before BuildQuery, which puts the
    // m_userFields text into its SELECT.
    if (!AdoItem.active()) {
        // A table named in m_userFieldTable wins over the choice between plan and order. The alias
        // a passed below is the one the SELECTs give their line table.
        const QString table = !m_userFieldTable.isEmpty() ? m_userFieldTable
            : m_plan                                      ? QStringLiteral("MakePlan_Item")
                                                          : QStringLiteral("Make_Item");
        m_userFields = core::AddUserFields(d, AdoItem, -1, true, table, QStringLiteral("a"));
        const int width = d.SizeColumnWidth;
        // The width is a setting shared through the data module, so it is changed just for this
        // call and put back for the other windows.
        d.SizeColumnWidth = sizeWidth;
        core::AddSizeFields(d, AdoItem, false);
        d.SizeColumnWidth = width;
    }
    // Set before BuildQuery on purpose: a drill-down in the line query clears TopClause again
    // while it builds its SQL.
    if (empty)
        d.form.TopClause = QStringLiteral(" Top 0 ");
    d.form.QuerySQL = BuildQuery();
    // The qualified call goes straight to the base. A plain FormShow() would land in the derived
    // window's version, which calls showQuery again without end.
    framework::TfrmFBase1::FormShow();
}

// Reads the filter boxes afresh. TopClause has to be cleared first, or the " Top 0 " left by an
// empty opening would keep the list without rows.
void TfrmProductionQuery::bbFindClick()
{
    dm().form.TopClause.clear();
    dm().form.QuerySQL = BuildQuery();
    RefreshQuery();
}

// ---- production-order and plan lines ------------------------------------------------------

TfrmMakeLineQuery::TfrmMakeLineQuery(core::TDM& dm, bool plan, QObject* parent)
    : TfrmProductionQuery(dm, plan ? QStringLiteral("生产计划明细") : QStringLiteral("生产指令明细"),
                          plan ? TfrmMakePlanItem::ModuleNo : TfrmMakeItem::ModuleNo, plan, parent)
{
    // These texts are defaults that SetCaptionLabel can replace in place with configured captions.
    // It has to run before the filter list is built, because the list takes the texts as they are
    // at that moment.
    QString productLabel = QStringLiteral("型号：");
    QString typeLabel = QStringLiteral("类型：");
    core::SetCaptionLabel(dm, productLabel, QStringLiteral("ProductNO"));
    core::SetCaptionLabel(dm, typeLabel, QStringLiteral("Type"));
    // With serial numbers in use, the employee box turns into a serial-number box and the machine
    // box is switched off. BuildQuery makes the same choice from the same setting, so the label
    // and the searched column stay in step.
    const bool serial = dm.sys.isUseMakeNO;
    // BuildQuery compares the state choices as literal text. 全部 matches neither comparison and so
    // adds no condition. A choice reworded here has to be reworded there as well.
    filters = {
        { QLatin1String(DateFrom), QStringLiteral("日期范围："), EditorKind::Date, {}, dateText(dm.sys.ReportDays, dm), true },
        { QLatin1String(DateTo), QStringLiteral("至"), EditorKind::Date, {}, todayText(dm), true },
        { QLatin1String(BillNOFilter), QStringLiteral("指令单号："), EditorKind::Text, {}, {}, true },
        { QLatin1String(OrderNOFilter), QStringLiteral("订单号："), EditorKind::Text, {}, {}, true },
        { QLatin1String(ProductNOFilter), productLabel, EditorKind::Text, {}, {}, true },
        { QLatin1String(TypeFilter), typeLabel, EditorKind::Combo, sales::SystemList(dm, QStringLiteral("产品类型")), {}, true },
        { QLatin1String(PlaceFilter), QStringLiteral("交货点："), EditorKind::Text, {}, {}, true },
        { QLatin1String(CustomerFilter), QStringLiteral("客户："), EditorKind::Text, {}, plan ? QString() : dm.ViewCustomers, true },
        { QLatin1String(StateBox), QStringLiteral("单据类型："), EditorKind::ComboList,
          { QStringLiteral("全部"), QStringLiteral("未审核"), QStringLiteral("已审核") }, QStringLiteral("全部"), true },
        { QLatin1String(AreaFilter), QStringLiteral("区域："), EditorKind::Text, {}, {}, true },
        { QLatin1String(EmployeeFilter), serial ? QStringLiteral("流水号：") : QStringLiteral("生产人："), EditorKind::Text, {}, {}, true },
        { QLatin1String(MachineFilter),
          core::GetProductFieldCaption(dm, QStringLiteral("MachineNO"), QStringLiteral("机台")) + QStringLiteral("："),
          EditorKind::Text, {}, {}, !serial },
    };
    // A user limited to some customers cannot change the customer filter
    // (of the plan lines as well: they show the same customers' orders).
    if (!dm.ViewCustomers.isEmpty()) {
        // The box was put into the list just above, so the lookup finds it. The text set here is
        // still read by BuildQuery, although the user can no longer edit it.
        FilterControl* f = framework::findFilter(filters, QLatin1String(CustomerFilter));
        f->text = dm.ViewCustomers;
        f->kind = EditorKind::Label;
    }
}

// Works in two modes. With a drill-down key it lists the lines of that order line and returns
// early, ignoring the filter boxes; otherwise it builds the conditions from the boxes.
QString TfrmMakeLineQuery::BuildQuery()
{
    core::TDM& d = dm();
    const QString item = m_plan ? QStringLiteral("MakePlan_Item") : QStringLiteral("Make_Item");
    const QString master = m_plan ? QStringLiteral("MakePlan_Master") : QStringLiteral("Make_Master");
    // Customer and delivery place come from the sales order the line points to, not from the
    // production bill. The joins are outer, so a line without an order still appears with those
    // columns empty, unless a filter on them drops it.
    QString sql = QStringLiteral("SELECT b.State, a.ListNO, b.BillNO, a.Order_BillNO, e.CustomerNO, d.Customer, e.Place, b.Create_Date,"
                                 " a.ProductNO, a.Type, a.Spec, a.MakeNO, a.Materials, a.CaiJiao, a.Unit, ");
    // The plan has no price or amount columns, which is why AdoItemAfterOpen hides prices and
    // totals Money for orders alone.
    if (!m_plan)
        sql += QStringLiteral("a.Price, a.Price * a.Qty AS Money, ");
    // The user fields and size fields are appended with no comma between them, so each fragment
    // must be empty or bring its own leading comma.
    sql += QStringLiteral("a.MachineNO, a.EmployeeName, a.Qty, ") + memoJoin("b") + m_userFields + core::SizeFieldList(d, QStringLiteral("a"));
    sql += QStringLiteral(" FROM %1 a LEFT OUTER JOIN %2 b ON a.ListNO = b.ListNO"
                          " LEFT OUTER JOIN Order_Master e ON e.ListNO = a.Order_ListNO"
                          " LEFT OUTER JOIN Customers d ON e.CustomerNO = d.CustomerNO")
               .arg(item, master);
    if (!d.DrillDownKey.isEmpty()) {
        // The lines of one order line, of every bill type, in any period.
        sql += QStringLiteral(" WHERE a.ProductID = %1").arg(orderLineKey(d.DrillDownKey));
        // The key works once. Left in the shared data module, it would make the next Find list the
        // same order line again instead of using the filters. Clearing TopClause lets the rows
        // through if an earlier empty opening had limited them.
        d.DrillDownKey.clear();
        d.form.TopClause.clear();
        return sql + QStringLiteral(" ORDER BY b.Create_Date, b.BillNO, e.CustomerNO, a.ProductNO, a.Type");
    }
    QDate from, to;
    sales::FilterDateRange(filters, DateFrom, DateTo, from, to);
    // The filtered list takes bills of type A only, while the drill-down above lists the lines
    // whatever the type. The two can therefore show different lines for the same order.
    sql += QStringLiteral(" WHERE (b.BillType = 'A') AND ") + sales::DateBetween(d, QStringLiteral("b.Create_Date"), from, to);
    const QString state = filterText(QLatin1String(StateBox));
    // In SQL a NULL state is not equal to 0, so without the second test a bill whose state was
    // never set would appear under neither choice, only under 全部.
    if (state == QStringLiteral("未审核"))
        sql += QStringLiteral(" AND (b.State = 0 OR b.State IS NULL)");
    else if (state == QStringLiteral("已审核"))
        sql += QStringLiteral(" AND (b.State = 1)");
    // Captures sql by reference and appends to it directly, so the order of the calls below is the
    // order of the conditions.
    auto like = [&](const char* box, const QString& expr) { sql += sales::LikeFilter(d, filters, box, expr); };
    like(BillNOFilter, QStringLiteral("b.BillNO"));
    like(ProductNOFilter, QStringLiteral("a.ProductNO"));
    like(OrderNOFilter, QStringLiteral("a.Order_BillNO"));
    // For a user limited to some customers, the constructor has put ViewCustomers into this box,
    // so this condition is also what applies that limit to the filtered list.
    sql += sales::CustomerFilterCondition(d, filters, CustomerFilter, QStringLiteral("e.CustomerNO"));
    like(PlaceFilter, QStringLiteral("e.Place"));
    like(EmployeeFilter, d.sys.isUseMakeNO ? QStringLiteral("a.MakeNO") : QStringLiteral("a.EmployeeName"));
    // The area is that of the delivery place, looked up in Customers through PlaceNO. It can
    // differ from the area of the customer who ordered.
    const QString area = filterText(QLatin1String(AreaFilter));
    if (!area.isEmpty())
        sql += QStringLiteral(" AND (e.PlaceNO IN (SELECT CustomerNO FROM Customers WHERE %1))")
                   .arg(sales::ContainsText(d, QStringLiteral("Area"), area));
    if (!d.sys.isUseMakeNO)
        like(MachineFilter, QStringLiteral("a.MachineNO"));
    like(TypeFilter, QStringLiteral("a.Type"));
    return sql + QStringLiteral(" ORDER BY b.Create_Date, b.BillNO, e.CustomerNO, a.ProductNO, a.Type");
}

void TfrmMakeLineQuery::FormShow()
{
    // Opened for an order line it lists at once; else columns only.
    showQuery(4, dm().DrillDownKey.isEmpty());
}

// Runs after the data set opens, since captions and formats hang on its fields. The base handler
// goes first, so the settings here are applied on top of its own.
void TfrmMakeLineQuery::AdoItemAfterOpen()
{
    framework::TfrmFBase1::AdoItemAfterOpen();
    core::TDM& d = dm();
    db::Dataset& ds = AdoItem;
    sales::SetupProductColumns(d, ds);
    Label(ds, QStringLiteral("State"), QStringLiteral("审核"));
    Label(ds, QStringLiteral("ListNO"), {}, false);
    if (ds.hasField(QStringLiteral("ListNO")))
        ds.field(QStringLiteral("ListNO")).tag = 1;
    Label(ds, QStringLiteral("BillNO"), QStringLiteral("指令单号"));
    Label(ds, QStringLiteral("Order_BillNO"), QStringLiteral("订单号"));
    Label(ds, QStringLiteral("CustomerNO"), QStringLiteral("客户编号"));
    // The customer's number as the customer file and the finders show it.
    if (ds.hasField(QStringLiteral("CustomerNO")))
        ds.field(QStringLiteral("CustomerNO")).displayFormat = QStringLiteral("0000");
    Label(ds, QStringLiteral("Customer"), QStringLiteral("客户名称"));
    Label(ds, QStringLiteral("Place"), QStringLiteral("交货点"));
    Label(ds, QStringLiteral("Create_Date"), QStringLiteral("投产日期"));
    if (ds.hasField(QStringLiteral("Create_Date")))
        ds.field(QStringLiteral("Create_Date")).displayFormat = QStringLiteral("yyyy-mm-dd");
    // One setting drives these columns in opposite directions: either the serial number shows, or
    // the machine and the employee do. The filter boxes follow the same split.
    Label(ds, QStringLiteral("MakeNO"), QStringLiteral("流水号"), d.sys.isUseMakeNO);
    Label(ds, QStringLiteral("MachineNO"), core::GetProductFieldCaption(d, QStringLiteral("MachineNO"), QStringLiteral("机台")),
          !d.sys.isUseMakeNO);
    Label(ds, QStringLiteral("EmployeeName"), QStringLiteral("生产人"), !d.sys.isUseMakeNO);
    Label(ds, QStringLiteral("Qty"), QStringLiteral("数量"));
    Label(ds, QStringLiteral("Price"), QStringLiteral("单价"));
    Label(ds, QStringLiteral("Money"), QStringLiteral("金额"));
    Label(ds, QStringLiteral("Memo1"), QStringLiteral("备注"));
    // Comes after the labelling, because Label makes a column visible unless told otherwise and
    // would undo the hiding of Price and Money.
    if (!m_plan)
        sales::HidePricesIfBarred(d, ds);
    // The plan counts its pairs in money green; the order in the info colour beside its amounts.
    core::Tint(ds, QStringLiteral("Qty"), m_plan ? core::MoneyGreen : core::InfoColour);
    core::Tint(ds, QStringLiteral("Money"), core::MoneyGreen, core::TintAt::Column);
    // Footers are rebuilt on each opening. Without the clear, every Find would add another set of
    // totals.
    gridFooters.clear();
    gridFooters << ColumnFooter{ QStringLiteral("ProductNO"), FooterKind::Static, QStringLiteral("合计") }
                << ColumnFooter{ QStringLiteral("Qty"), FooterKind::Sum, {} };
    // A total would give away the amounts to a user who may not see prices, so it is left out
    // along with the columns.
    if (!m_plan && !d.isCantViewPrice)
        gridFooters << ColumnFooter{ QStringLiteral("Money"), FooterKind::Sum, {} };
    sales::UsedSizeFooters(d, ds, gridFooters);
}

// The base print is handed over as a callback, so PrintWithUsedSizes decides when it runs. The
// qualified name keeps the callback from coming back into this method.
void TfrmMakeLineQuery::bbPrintClick()
{
    sales::PrintWithUsedSizes(dm(), AdoItem, [this] { framework::TfrmFBase1::bbPrintClick(); });
}

// Opens the whole bill the line belongs to, by its ListNO. The tracker's double-click goes the
// other way, from an order line to its production lines by ProductID.
void TfrmMakeLineQuery::DBGrid1DblClick()
{
    if (!AdoItem.active() || AdoItem.isEmpty())
        return;
    const QString listNO = AdoItem.asString(QStringLiteral("ListNO"));
    if (listNO.isEmpty())
        return;
    core::OpenDrillDown(dm(), m_plan ? QStringLiteral("TfrmMakePlan") : QStringLiteral("TfrmMake"), listNO);
}

// ---- order production tracking ------------------------------------------------------------

TfrmMakeTracker::TfrmMakeTracker(core::TDM& dm, bool plan, QObject* parent)
    : TfrmProductionQuery(dm, plan ? QStringLiteral("生产进度表") : QStringLiteral("订单生产跟踪"),
                          plan ? TfrmMakePlanTrack::ModuleNo : TfrmMakeTrack::ModuleNo, plan, parent)
{
    QString productLabel = QStringLiteral("型号：");
    QString typeLabel = QStringLiteral("类型：");
    QString specLabel = QStringLiteral("规格：");
    QString materialsLabel = QStringLiteral("材料：");
    core::SetCaptionLabel(dm, productLabel, QStringLiteral("ProductNO"));
    core::SetCaptionLabel(dm, typeLabel, QStringLiteral("Type"));
    core::SetCaptionLabel(dm, specLabel, QStringLiteral("Spec"));
    core::SetCaptionLabel(dm, materialsLabel, QStringLiteral("Materials"));
    // With providers kept on products, this box filters on the provider instead of the delivery
    // place. BuildQuery switches the searched column on the same setting.
    QString placeLabel = QStringLiteral("交货点：");
    if (dm.sys.isUseProviderOfP)
        placeLabel = core::GetProductFieldCaption(dm, QStringLiteral("ProviderName"), QStringLiteral("供应商")) + QStringLiteral("：");
    const QString from = dateText(dm.sys.ReportDays, dm);
    // The check boxes hold "1" or "0" as text, and the queries test for "1". The list therefore
    // starts limited by order date and not by production date. The empty first entry under sales
    // type lets the user go back to no choice.
    filters = {
        { QLatin1String(OrderDateBox), QStringLiteral("订货日期："), EditorKind::Check, {}, QStringLiteral("1"), true },
        { QLatin1String(OrderFrom), {}, EditorKind::Date, {}, from, true },
        { QLatin1String(OrderTo), QStringLiteral("至"), EditorKind::Date, {}, todayText(dm), true },
        { QLatin1String(MakeDateBox), QStringLiteral("投产日期："), EditorKind::Check, {}, QStringLiteral("0"), true },
        { QLatin1String(MakeFrom), {}, EditorKind::Date, {}, from, true },
        { QLatin1String(MakeTo), QStringLiteral("至"), EditorKind::Date, {}, todayText(dm), true },
        { QLatin1String(DoneBox), QStringLiteral("完成状态："), EditorKind::ComboList,
          { QStringLiteral("全部"), QStringLiteral("未完成"), QStringLiteral("已完成") }, QStringLiteral("全部"), true },
        { QLatin1String(BillNOFilter), QStringLiteral("订单号："), EditorKind::Text, {}, {}, true },
        { QLatin1String(CustomerFilter), QStringLiteral("客户："), EditorKind::Text, {}, {}, true },
        { QLatin1String(ProductNOFilter), productLabel, EditorKind::Text, {}, {}, true },
        { QLatin1String(TypeFilter), typeLabel, EditorKind::Combo, sales::SystemList(dm, QStringLiteral("产品类型")), {}, true },
        { QLatin1String(PlaceFilter), placeLabel, EditorKind::Text, {}, {}, true },
        { QLatin1String(AreaFilter), QStringLiteral("业务区域："), EditorKind::Text, {}, {}, true },
        { QLatin1String(MemoFilter), QStringLiteral("备注："), EditorKind::Text, {}, {}, true },
        { QLatin1String(SaleTypeBox), QStringLiteral("销售类型："), EditorKind::ComboList,
          QStringList{ QString() } + sales::SystemList(dm, QStringLiteral("销售类型")), {}, true },
        { QLatin1String(SpecFilter), specLabel, EditorKind::Text, {}, {}, true },
        { QLatin1String(MaterialsFilter), materialsLabel, EditorKind::Text, {}, {}, true },
    };
    // As in the line query, a user limited to some customers gets a fixed customer text, and
    // BuildQuery still reads it as the filter.
    if (!dm.ViewCustomers.isEmpty()) {
        FilterControl* f = framework::findFilter(filters, QLatin1String(CustomerFilter));
        f->text = dm.ViewCustomers;
        f->kind = EditorKind::Label;
    }
}

// Decides whether production is counted from output records or from production bills. The setting
// is read on each call, and the join, the optional columns, a caption and the drill-down target
// all depend on it, so they must ask the same question.
bool TfrmMakeTracker::byOutput() const { return dm().sys.isMakeTrackByOutput; }

// Returns the join that BuildQuery reads under the alias c, with the produced quantity in total
// and per size for each ProductID. Both branches must keep that alias and those column names.
QString TfrmMakeTracker::producedJoin()
{
    core::TDM& d = dm();
    // The production dates limit what is counted as produced, not just which lines are listed.
    // With 100 ordered, 60 produced in May and 30 in June, a June period gives 30 produced and 70
    // still open, although only 10 are open over the whole time.
    const bool dated = filterText(QLatin1String(MakeDateBox)) == QLatin1String("1");
    const QDate from = dateOf(filters, MakeFrom);
    const QDate to = dateOf(filters, MakeTo);
    if (byOutput()) {
        // Counts the 压机 process alone. Without the condition, quantities booked for other
        // processes would be added to the same ProductID. It also drops details with no matching
        // Output_Item, despite the outer join.
        QString where = QStringLiteral(" WHERE oi.ProcessName = '压机'");
        if (dated)
            where += QStringLiteral(" AND od.ListNO IN (SELECT ListNO FROM Output_Master WHERE %1)")
                         .arg(sales::DateBetween(d, QStringLiteral("Create_Date"), from, to));
        // Grouping leaves one row per ProductID, so the join cannot multiply order lines and their
        // quantities. The size sums follow Qty directly and bring their own comma.
        return QStringLiteral(" LEFT OUTER JOIN (SELECT od.ProductID, SUM(od.Qty) AS Qty%1 FROM Output_Detail od"
                              " LEFT OUTER JOIN Output_Item oi ON od.DetailNO1 = oi.DetailNO1 AND od.ListNO = oi.ListNO%2"
                              " GROUP BY od.ProductID) c ON a.ProductID = c.ProductID")
            .arg(core::SizeSumList(d, QStringLiteral("od.")), where);
    }
    sales::ProductionTerms t;
    t.book = m_plan ? sales::ProductionBook::MakePlan : sales::ProductionBook::Make;
    t.withoutPurchaseTotals = d.sys.isUseZaiC;
    if (dated) {
        // An empty date box leaves that end open, as the order date does.
        t.from = from.isValid() ? from : QDate(1900, 1, 1);
        t.to = to.isValid() ? to : QDate(1900, 1, 1);
    }
    return sales::ProductionJoin(d, t, QStringLiteral("c"));
}

// Lists order lines and works out what is still open by subtracting grouped sums joined by
// ProductID. Optional columns go into sql and their matching joins into joins, which is held back
// until the FROM clause has been written. A column added without its join makes the query fail.
QString TfrmMakeTracker::BuildQuery()
{
    core::TDM& d = dm();
    const core::SysParams& p = d.sys;
    const bool output = byOutput();
    // Both are switched off when production is counted from output, because the joins m1 and i are
    // not added in that mode and remaining would refer to aliases that do not exist.
    const bool zaiC = p.isUseZaiC && !output;
    const bool pIn = p.isUsePIn && !output;
    const sales::ProductionBook book = m_plan ? sales::ProductionBook::MakePlan : sales::ProductionBook::Make;

    // Ordered less cancelled, less produced, less the m1 quantity: 100 - 10 - 60 - 5 leaves 25.
    // The outer joins give NULL where nothing was booked, and without COALESCE one NULL would
    // blank the whole result. For the state, receipts (i) can replace production (c); the size
    // columns must not ask for that, because i sums Qty alone.
    auto remaining = [&](const QString& col, bool forState) {
        QString s = QStringLiteral("COALESCE(a.%1, 0) - COALESCE(r.%1, 0)").arg(col);
        s += forState && pIn ? QStringLiteral(" - COALESCE(i.%1, 0)").arg(col) : QStringLiteral(" - COALESCE(c.%1, 0)").arg(col);
        if (zaiC)
            s += QStringLiteral(" - COALESCE(m1.%1, 0)").arg(col);
        return s;
    };
    // This is the SQL for the quantity still open; a line is finished once it is 0 or less, so 104
    // produced against 100 ordered gives -4 and State 1.
    const QString done = remaining(QStringLiteral("Qty"), true);
    // With receipts in use, State and SQty measure different things: 100 ordered, 100 produced and
    // 80 received give SQty 0, yet State stays 0 because 20 have not been received.
    QString sql = QStringLiteral("SELECT CASE WHEN %1 <= 0 THEN 1 ELSE 0 END AS State, b.SaleType, b.CustomerNO, d.Customer,"
                                 " d1.Area, b.ListNO, b.BillNO, b.Create_Date, b.Place, a.ProductID, a.ProductNO, a.Type, a.Spec,"
                                 " a.Materials, a.CaiJiao, a.ProviderName, a.Unit, a.Price, a.Qty, r.Qty AS RQty, %2 AS SQty,"
                                 " c.Qty AS AQty")
                      .arg(done, remaining(QStringLiteral("Qty"), false));
    QString joins;
    if (!output) {
        // Adds one quantity column and the join behind it for a single bill type. Each call needs
        // its own alias. Decreases are not netted off here; with allotments in use they get the
        // separate JQty column.
        auto byType = [&](const char* alias, const char* column, const char* type) {
            sales::ProductionTerms t;
            t.book = book;
            t.netOfDecreases = false;
            t.billType = QLatin1String(type);
            t.withoutPurchaseTotals = p.isUseZaiC && QLatin1String(type) != QLatin1String("B");
            sql += QStringLiteral(", %1.Qty AS %2").arg(QLatin1String(alias), QLatin1String(column));
            joins += sales::ProductionJoin(d, t, QLatin1String(alias));
        };
        if (p.isUseMakeWG) {
            byType("zc", "ZCQty", "A");
            byType("wg", "WGQty", "C");
        }
        if (p.isUseKouKC)
            byType("kc", "KCQty", "D");
        // Must be added under exactly the condition that makes remaining subtract m1. The size
        // sums are needed too, since the open quantity of each size subtracts m1 as well.
        if (zaiC) {
            sql += QStringLiteral(", m1.Qty AS M1Qty");
            joins += QStringLiteral(" LEFT OUTER JOIN (SELECT ProductID, SUM(Qty) AS Qty%1 FROM MakeTransPlan_Detail"
                                    " GROUP BY ProductID) m1 ON a.ProductID = m1.ProductID")
                         .arg(core::SizeSumList(d, {}));
        }
        if (p.isUseMakeAllot && !m_plan) {
            byType("z", "ZQty", "B");
            sql += QStringLiteral(", j.Qty AS JQty");
            joins += sales::DecreasesJoin(QStringLiteral("j"));
        }
        // Sums the total quantity only, which is enough because receipts enter just the finished
        // state and the IQty column.
        if (pIn) {
            sql += QStringLiteral(", i.Qty AS IQty");
            joins += QStringLiteral(" LEFT OUTER JOIN (SELECT ProductID, SUM(Qty) AS Qty FROM ProductWGIn_Detail"
                                    " GROUP BY ProductID) i ON a.ProductID = i.ProductID");
        }
    }
    sql += QStringLiteral(", ") + memoJoin("b") + m_userFields;
    // Each size column shows the open quantity under the name of the ordered one: 20 ordered and
    // 15 produced in a size show as 5.
    for (const auto& s : core::SizeList(d))
        sql += QStringLiteral(", %1 AS %2").arg(remaining(s.first, false), s.first);
    // Customers is joined twice: d is the customer who ordered, d1 the delivery place, whose area
    // is shown and filtered.
    sql += QStringLiteral(" FROM Order_Item a LEFT OUTER JOIN Order_Master b ON b.ListNO = a.ListNO"
                          " LEFT OUTER JOIN Customers d ON d.CustomerNO = b.CustomerNO"
                          " LEFT OUTER JOIN Customers d1 ON d1.CustomerNO = b.PlaceNO");
    // RepealJoin supplies the alias r and producedJoin the alias c. remaining uses both in every
    // mode, so neither may be made optional.
    sql += sales::RepealJoin(d) + producedJoin() + joins;

    // The always-true condition gives the fragments below a WHERE to follow, since each begins
    // with AND. When checking is required, orders with any other state, NULL included, are left
    // out.
    sql += p.isMustCheck ? QStringLiteral(" WHERE (b.State = 1)") : QStringLiteral(" WHERE (1=1)");
    if (filterText(QLatin1String(OrderDateBox)) == QLatin1String("1")) {
        QDate from, to;
        sales::FilterDateRange(filters, OrderFrom, OrderTo, from, to);
        sql += QStringLiteral(" AND ") + sales::DateBetween(d, QStringLiteral("b.Create_Date"), from, to);
    }
    // Leaves the lines with something produced in the chosen period. Where c has no row, its
    // quantity is NULL and the comparison drops the line.
    if (filterText(QLatin1String(MakeDateBox)) == QLatin1String("1"))
        sql += QStringLiteral(" AND c.Qty > 0");
    // Lines closed for production count as finished in this filter whatever is still open, though
    // their State column still follows the quantities. The NOT NULL test matters: a single NULL in
    // the list would make NOT IN true for no line, and 未完成 would come back empty.
    const QString closed = QStringLiteral("SELECT ProductID FROM OrderClose WHERE isMake = 1 AND ProductID IS NOT NULL");
    const QString state = filterText(QLatin1String(DoneBox));
    // The conditions are each other's negation. Change both together, or lines will show up under
    // both choices or under neither.
    if (state == QStringLiteral("未完成"))
        sql += QStringLiteral(" AND (%1 > 0 AND a.ProductID NOT IN (%2))").arg(done, closed);
    else if (state == QStringLiteral("已完成"))
        sql += QStringLiteral(" AND (%1 <= 0 OR a.ProductID IN (%2))").arg(done, closed);
    auto like = [&](const char* box, const QString& expr) { sql += sales::LikeFilter(d, filters, box, expr); };
    like(BillNOFilter, QStringLiteral("b.BillNO"));
    like(ProductNOFilter, QStringLiteral("a.ProductNO"));
    sql += sales::CustomerFilterCondition(d, filters, CustomerFilter, QStringLiteral("b.CustomerNO"));
    like(PlaceFilter, p.isUseProviderOfP ? QStringLiteral("a.ProviderName") : QStringLiteral("b.Place"));
    const QString area = filterText(QLatin1String(AreaFilter));
    if (!area.isEmpty())
        sql += QStringLiteral(" AND (b.PlaceNO IN (SELECT CustomerNO FROM Customers WHERE %1))")
                   .arg(sales::ContainsText(d, QStringLiteral("Area"), area));
    // Searches the line's memo and the order's memo, the two texts that are joined in the Memo1
    // column. The brackets keep the OR from breaking up the chain of ANDs. Both conditions go into
    // one arg call, so a "%2" typed into the box is not taken for a place marker.
    const QString memo = filterText(QLatin1String(MemoFilter));
    if (!memo.isEmpty())
        sql += QStringLiteral(" AND (%1 OR %2)")
                   .arg(sales::ContainsText(d, QStringLiteral("a.Memo1"), memo), sales::ContainsText(d, QStringLiteral("b.Memo"), memo));
    like(TypeFilter, QStringLiteral("a.Type"));
    like(SaleTypeBox, QStringLiteral("b.SaleType"));
    like(SpecFilter, QStringLiteral("a.Spec"));
    like(MaterialsFilter, QStringLiteral("a.Materials"));
    return sql + QStringLiteral(" ORDER BY b.Create_Date, b.BillNO, b.CustomerNO, a.ProductNO, a.Type");
}

// Opens with columns only; the rows come with Find, once the filters have been set.
void TfrmMakeTracker::FormShow()
{
    showQuery(6, true);
}

void TfrmMakeTracker::AdoItemAfterOpen()
{
    framework::TfrmFBase1::AdoItemAfterOpen();
    core::TDM& d = dm();
    db::Dataset& ds = AdoItem;
    sales::SetupProductColumns(d, ds);
    Label(ds, QStringLiteral("State"), QStringLiteral("完成"));
    Label(ds, QStringLiteral("SaleType"), QStringLiteral("销售类型"), false);
    Label(ds, QStringLiteral("CustomerNO"), QStringLiteral("客户编号"), false);
    Label(ds, QStringLiteral("Customer"), QStringLiteral("客户名称"));
    Label(ds, QStringLiteral("Area"), QStringLiteral("区域"));
    Label(ds, QStringLiteral("ListNO"), {}, false);
    Label(ds, QStringLiteral("BillNO"), QStringLiteral("订单号"), false);
    Label(ds, QStringLiteral("Create_Date"), QStringLiteral("订货日期"));
    if (ds.hasField(QStringLiteral("Create_Date")))
        ds.field(QStringLiteral("Create_Date")).displayFormat = QStringLiteral("yyyy-mm-dd");
    Label(ds, QStringLiteral("Place"), QStringLiteral("交货点"));
    Label(ds, QStringLiteral("ProductID"), {}, false);
    Label(ds, QStringLiteral("Type"), QStringLiteral("类型"), false);
    Label(ds, QStringLiteral("Unit"), QStringLiteral("单位"), false);
    Label(ds, QStringLiteral("Price"), QStringLiteral("单价"), false);
    if (d.isCantViewPrice && ds.hasField(QStringLiteral("Price")))
        ds.field(QStringLiteral("Price")).tag = 1;
    Label(ds, QStringLiteral("Qty"), QStringLiteral("订货数"));
    Label(ds, QStringLiteral("RQty"), QStringLiteral("撤消数"), !d.sys.isUsePIn);
    Label(ds, QStringLiteral("ZCQty"), QStringLiteral("自产"));
    Label(ds, QStringLiteral("WGQty"), QStringLiteral("外购"));
    Label(ds, QStringLiteral("M1Qty"), QStringLiteral("再产"));
    Label(ds, QStringLiteral("KCQty"), QStringLiteral("库存"));
    Label(ds, QStringLiteral("ZQty"), QStringLiteral("调增"), false);
    Label(ds, QStringLiteral("JQty"), QStringLiteral("调减"), false);
    Label(ds, QStringLiteral("AQty"), QStringLiteral("已投数"));
    Label(ds, QStringLiteral("IQty"), QStringLiteral("入库数"));
    // The same condition as pIn in BuildQuery, so the caption changes exactly when receipts are
    // taken into account.
    Label(ds, QStringLiteral("SQty"), d.sys.isUsePIn && !byOutput() ? QStringLiteral("欠数") : QStringLiteral("未投数"));
    // Cancelled in light red, produced in the info colour, ordered and open in money green.
    const std::pair<const char*, int> tints[] = { { "Qty", core::MoneyGreen }, { "RQty", 0xFFACAC },
                                                  { "AQty", core::InfoColour }, { "SQty", core::MoneyGreen } };
    for (const auto& [field, rgb] : tints)
        core::Tint(ds, QLatin1String(field), rgb, core::TintAt::Column);
    Label(ds, QStringLiteral("Memo1"), QStringLiteral("备注"));
    gridFooters.clear();
    gridFooters << ColumnFooter{ QStringLiteral("ProductNO"), FooterKind::Static, QStringLiteral("合计") };
    // Which of these columns exist depends on the settings BuildQuery tested, so each is looked up
    // before it gets a format and a total.
    for (const char* f : { "Qty", "RQty", "ZCQty", "WGQty", "M1Qty", "KCQty", "ZQty", "JQty", "AQty", "IQty", "SQty" })
        if (ds.hasField(QLatin1String(f))) {
            ds.field(QLatin1String(f)).displayFormat = core::DecimalFormatMask(d.sys.QtyPoint);
            gridFooters << ColumnFooter{ QLatin1String(f), FooterKind::Sum, {} };
        }
    sales::UsedSizeFooters(d, ds, gridFooters);
}

void TfrmMakeTracker::bbPrintClick()
{
    sales::PrintWithUsedSizes(dm(), AdoItem, [this] { framework::TfrmFBase1::bbPrintClick(); });
}

// Shows the production lines behind the selected order line, or its output records when production
// is counted from output; that choice overrides the one between plan and order.
void TfrmMakeTracker::DBGrid1DblClick()
{
    if (!AdoItem.active() || AdoItem.isEmpty())
        return;
    const QVariant id = AdoItem.value(QStringLiteral("ProductID"));
    // With nothing produced there is nothing to list. Rounding makes a quantity such as 0.4 count
    // as none.
    if (id.isNull() || std::lround(AdoItem.asFloat(QStringLiteral("AQty"))) == 0)
        return;
    QString window = m_plan ? QStringLiteral("TfrmMakePlanItem") : QStringLiteral("TfrmMakeItem");
    if (byOutput())
        window = QStringLiteral("TfrmOutputItem");
    // Sends the id as plain digits, the form orderLineKey accepts; other text would be turned into
    // 0 there.
    core::OpenDrillDown(dm(), window, QString::number(id.toLongLong()));
}

// ---- production cost ----------------------------------------------------------------------

TfrmProductCost::TfrmProductCost(core::TDM& dm, QObject* parent)
    : framework::TfrmFBase1_Page(dm, QStringLiteral("产品成本分析"), ModuleNo, parent)
{
    TabSheet1Caption = QStringLiteral("订单成本分析");
    TabSheet2Caption = QStringLiteral("成本明细表");
    QString productLabel = QStringLiteral("型号：");
    QString typeLabel = QStringLiteral("类型：");
    core::SetCaptionLabel(dm, productLabel, QStringLiteral("ProductNO"));
    core::SetCaptionLabel(dm, typeLabel, QStringLiteral("Type"));
    filters = {
        { QLatin1String(DateFrom), QStringLiteral("投产日期："), EditorKind::Date, {}, dateText(dm.sys.ReportDays, dm), true },
        { QLatin1String(DateTo), QStringLiteral("至"), EditorKind::Date, {}, todayText(dm), true },
        { QLatin1String(BillNOFilter), QStringLiteral("指令单号："), EditorKind::Text, {}, {}, true },
        { QLatin1String(CustomerFilter), QStringLiteral("客户："), EditorKind::Text, {}, {}, true },
        { QLatin1String(ProductNOFilter), productLabel, EditorKind::Text, {}, {}, true },
        { QLatin1String(TypeFilter), typeLabel, EditorKind::Combo, sales::SystemList(dm, QStringLiteral("产品类型")), {}, true },
    };
    // Hooks up the second page's data set. Without this its grid would open with the table's own
    // columns and names.
    AdoItem1.afterOpen = [this](db::Dataset&) { AdoItem1AfterOpen(); };
}

void TfrmProductCost::open()
{
    FormCreate();
    FormShow();
    FormActivate();
}

// Page 1 gives the material lines of the production line selected on page 0; any other page gives
// the production lines with cost per unit. Materials of 2 at 30 and 4 at 10 cost 100, so a line of
// 50 gets a planned cost of 2. For the actual cost, the halves of the UNION ALL split on whether
// the issue line has a MakeID, so no issue line enters through both.
QString TfrmProductCost::BuildQuery(int page)
{
    core::TDM& d = dm();
    if (page == 1) {
        // A closed or empty first list gives id 0, which keeps the query valid so that the second
        // page can still open.
        const qint64 id = AdoItem.active() && !AdoItem.isEmpty() ? AdoItem.value(QStringLiteral("ID")).toLongLong() : 0;
        return QStringLiteral("SELECT *, 0 AS FQty, Qty * Price AS Money FROM MaterielRequirement_Item WHERE (MakeID = %1) ORDER BY B_ID").arg(id);
    }
    // A line of quantity 0 shows no unit cost rather than failing the query.
    // The actual cost is what the issues cost to the line: issue lines of its
    // requirement alone, and the shares of quota lines spread over the
    // requirement lines of several production lines. Every production line a
    // requirement bill took is listed, however many the bill took.
    QString sql = QStringLiteral(
        "SELECT a.ID, a.ProductID, a.Order_Date, a.Customer, b.BillNO, b.Create_Date, a.ProductNO, a.Type, a.Spec, a.Materials,"
        " a.CaiJiao, a.Unit, a.Qty, p.AllCost_P, p.AllCost_P / NULLIF(a.Qty, 0) AS Cost_P, f.AllCost_F,"
        " f.AllCost_F / NULLIF(a.Qty, 0) AS Cost_F"
        " FROM Make_Item a LEFT OUTER JOIN Make_Master b ON a.ListNO = b.ListNO"
        " LEFT OUTER JOIN (SELECT MakeID, SUM(Qty * Price) AS AllCost_P FROM MaterielRequirement_Item GROUP BY MakeID) p"
        " ON a.ID = p.MakeID"
        " LEFT OUTER JOIN (SELECT x.MakeID, SUM(x.Qty * x.Price) AS AllCost_F FROM"
        " (SELECT MakeID, Qty, Price FROM GoodsOut_Item WHERE MakeID IS NOT NULL"
        " UNION ALL SELECT r.MakeID, d.Qty, i.Price FROM GoodsOut_Detail d"
        " INNER JOIN GoodsOut_Item i ON i.ListNO = d.ListNO AND i.DetailNO1 = d.DetailNO1"
        " INNER JOIN MaterielRequirement_Item r ON r.ID = d.spID WHERE i.MakeID IS NULL) x"
        " GROUP BY x.MakeID) f ON a.ID = f.MakeID"
        " WHERE (a.ID IN (SELECT MakeID FROM MaterielRequirement_Master WHERE MakeID IS NOT NULL)"
        " OR a.ID IN (SELECT d.MakeID FROM MaterielRequirement_Detail d"
        " INNER JOIN MaterielRequirement_Master m ON m.ListNO = d.ListNO))");
    // The conditions so far end in a bracketed OR, so each AND added from here applies to both
    // ways a line can qualify.
    QDate from, to;
    sales::FilterDateRange(filters, DateFrom, DateTo, from, to);
    sql += QStringLiteral(" AND ") + sales::DateBetween(d, QStringLiteral("b.Create_Date"), from, to);
    sql += sales::LikeFilter(d, filters, BillNOFilter, QStringLiteral("b.BillNO"));
    sql += sales::LikeFilter(d, filters, ProductNOFilter, QStringLiteral("a.ProductNO"));
    // Searches the customer text held on the production line itself, not a customer number as the
    // line query does.
    sql += sales::LikeFilter(d, filters, CustomerFilter, QStringLiteral("a.Customer"));
    sql += sales::LikeFilter(d, filters, TypeFilter, QStringLiteral("a.Type"));
    return sql + QStringLiteral(" ORDER BY b.Create_Date, b.BillNO");
}

// Unlike the tracker, this window lists its rows at once for the default period. PageSQL has to be
// in place before the base FormShow runs.
void TfrmProductCost::FormShow()
{
    core::TDM& d = dm();
    const QString name = core::GetModuleName(d, QString::number(ModuleNo));
    if (!name.isEmpty())
        setCaption(name);
    d.form.PageSQL = BuildQuery(0);
    framework::TfrmFBase1_Page::FormShow();
}

// Rebuilds the page on view. On the detail page the filter boxes have no effect, since that query
// depends only on the selected production line.
void TfrmProductCost::bbFindClick()
{
    dm().form.PageSQL = BuildQuery(pageIndex());
    RefreshPage();
}

// Builds the SQL before the base handler takes over the change. The detail query is made anew on
// each switch, so it follows the row selected at that moment.
void TfrmProductCost::RzPageControl1Change(int page)
{
    dm().form.PageSQL = BuildQuery(page == 1 ? 1 : 0);
    framework::TfrmFBase1_Page::RzPageControl1Change(page);
}

void TfrmProductCost::AdoItemAfterOpen()
{
    framework::TfrmFBase1_Page::AdoItemAfterOpen();
    core::TDM& d = dm();
    db::Dataset& ds = AdoItem;
    sales::SetupProductColumns(d, ds);
    // Hidden but still needed in the SELECT: BuildQuery reads ID from the current row to find the
    // detail lines. The total costs stay out of sight because the grid shows cost per unit.
    for (const char* hidden : { "ID", "ProductID", "Order_Date", "AllCost_P", "AllCost_F" })
        Label(ds, QLatin1String(hidden), {}, false);
    Label(ds, QStringLiteral("BillNO"), QStringLiteral("指令单号"));
    Label(ds, QStringLiteral("Create_Date"), QStringLiteral("投产日期"));
    Label(ds, QStringLiteral("Customer"), QStringLiteral("客户"));
    Label(ds, QStringLiteral("Qty"), QStringLiteral("数量"));
    Label(ds, QStringLiteral("Cost_P"), QStringLiteral("预算成本"));
    Label(ds, QStringLiteral("Cost_F"), QStringLiteral("实际成本"));
    core::Tint(ds, QStringLiteral("Qty"), core::MoneyGreen, core::TintAt::Column);
    for (const char* f : { "Cost_P", "Cost_F" })
        if (ds.hasField(QLatin1String(f)))
            ds.field(QLatin1String(f)).displayFormat = core::DecimalFormatMask(d.sys.PricePoint);
    gridFooters.clear();
    // Only the quantity is totalled; a sum of unit costs over different products would mean
    // nothing.
    gridFooters << ColumnFooter{ QStringLiteral("ProductNO"), FooterKind::Static, QStringLiteral("合计") }
                << ColumnFooter{ QStringLiteral("Qty"), FooterKind::Sum, {} };
}

void TfrmProductCost::AdoItem1AfterOpen()
{
    core::TDM& d = dm();
    db::Dataset& ds = AdoItem1;
    const std::pair<const char*, const char*> labels[] = {
        { "Part", "部位名称" },   { "ProviderName", "供应商" }, { "GoodsNO_BM", "物料编号" }, { "GoodsName", "物料名称" },
        { "Processing", "加式方式" }, { "UseDept", "用料部门" }, { "Unit", "单位" },     { "B_Qty", "单位用量" },
        { "P_Qty", "双数" },     { "Qty", "总用量" },         { "FQty", "出库数" },       { "Price", "单价" },
        { "Money", "金额" },      { "Memo1", "备注" },
    };
    // The query selects every column of the table, so all are hidden first and the labelled ones
    // then brought back. In the opposite order the loop would hide them again.
    for (int i = 0; i < ds.fieldCount(); ++i)
        ds.fieldAt(i).visible = false;
    for (const auto& [f, caption] : labels)
        Label(ds, QLatin1String(f), QString::fromUtf8(caption));
    Label(ds, QStringLiteral("ProviderNO"), QStringLiteral("厂商编号"), false);
    for (const char* green : { "Qty", "Money" })
        core::Tint(ds, QLatin1String(green), core::MoneyGreen, core::TintAt::Column);
    // Quantity, price and amount each follow their own decimal setting, so a product of quantity
    // and price may be shown rounded differently from its factors.
    if (ds.hasField(QStringLiteral("Qty")))
        ds.field(QStringLiteral("Qty")).displayFormat = core::DecimalFormatMask(d.sys.QtyPoint);
    if (ds.hasField(QStringLiteral("Price")))
        ds.field(QStringLiteral("Price")).displayFormat = core::DecimalFormatMask(d.sys.PricePoint);
    if (ds.hasField(QStringLiteral("Money")))
        ds.field(QStringLiteral("Money")).displayFormat = core::DecimalFormatMask(d.sys.MoneyPoint);
}

} // namespace production
