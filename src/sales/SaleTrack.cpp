/*
 * Shows how far customer orders have been delivered, as a grid of order lines and, where the
 * settings allow it, a second grid of sums. BuildQuery turns the filter boxes and system settings
 * into one SQL text; showing the window, pressing find and changing the page each store that text
 * in the shared form record before the base page takes over. Once a dataset is open, its handler
 * sets captions, formats and footers for the columns the query returned. The user field list must
 * be filled on first show before any query is built, because the SQL text includes it.
 */
#include "sales/SaleTrack.h"

#include "core/Captions.h"
#include "core/Routines.h"
#include "core/Settings.h"
#include "core/SizeSql.h"
#include "core/Sizes.h"
#include "core/Tints.h"
#include "core/WindowHost.h"
#include "db/IniFile.h"
#include "sales/SalesCommon.h"

#include <cmath>

namespace sales {

using framework::ColumnFooter;
using framework::EditorKind;
using framework::FooterKind;

namespace {
// Setting.INI [gs] isUse: the site's own texts are switched on.
bool siteMode(core::TDM& dm)
{
    // The setting is read from the file at each call, and the default of 0 leaves the site texts
    // off when the key is absent.
    const db::IniFile ini(core::SettingFile(dm.AppPath));
    return ini.readInteger(QStringLiteral("gs"), QStringLiteral("isUse"), 0) != 0;
}

// Gives the text form the date boxes start with; an invalid date yields an empty string.
QString dateText(const QDate& d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}
} // namespace

// Picks the row tint from the order's age in whole days. With thresholds 3 and 7, an open order
// aged 2 days stays plain, one aged 3 to 6 days turns yellow and one aged 7 or more turns red. The
// invalid colour returned otherwise means no tint.
QColor TrackRowColour(bool complete, const QDateTime& orderDate, const QDateTime& now, int days1, int days2)
{
    // Both thresholds must be positive and in rising order, otherwise colouring is off altogether;
    // a finished order or one without a date is never tinted.
    if (complete || !orderDate.isValid() || days1 <= 0 || days2 <= 0 || days1 >= days2)
        return {};
    // Integer division drops the started day: 71 hours are 255,600,000 ms, which gives 2. An order
    // dated in the future gives zero or less and so stays below both thresholds.
    const qint64 days = orderDate.msecsTo(now) / (24LL * 3600 * 1000);
    // The higher threshold has to be tested first, since an age beyond it also passes the lower
    // one.
    if (days >= days2)
        return QColor(255, 51, 102);
    if (days >= days1)
        return QColor(255, 205, 49);
    return {};
}

// Sets up captions, filter boxes and row colours; no query runs here. The book chosen now decides
// later which quantity columns and joins BuildQuery uses.
TfrmSaleTracker::TfrmSaleTracker(core::TDM& dm, int moduleNo, DeliveryBook book, QObject* parent)
    : framework::TfrmFBase1_Page(dm, QStringLiteral("订单发货跟踪"), moduleNo, parent), m_book(book)
{
    TabSheet1Caption = QStringLiteral("明细查询");
    // Without summaries the window is one grid.
    TabSheet2Caption = dm.sys.isUseTrackHZ ? QStringLiteral("汇总查询") : QString();
    // These are the default labels. They go through SetCaptionLabel before the filter list copies
    // them, so a later change to these variables would not reach the boxes.
    QString productLabel = QStringLiteral("型号：");
    QString typeLabel = QStringLiteral("类型：");
    QString specLabel = QStringLiteral("规格：");
    QString materialsLabel = QStringLiteral("材料：");
    QString colourLabel = QStringLiteral("颜色：");
    core::SetCaptionLabel(dm, productLabel, QStringLiteral("ProductNO"));
    core::SetCaptionLabel(dm, typeLabel, QStringLiteral("Type"));
    core::SetCaptionLabel(dm, specLabel, QStringLiteral("Spec"));
    core::SetCaptionLabel(dm, materialsLabel, QStringLiteral("Materials"));
    core::SetCaptionLabel(dm, colourLabel, QStringLiteral("CaiJiao"));
    QString placeLabel = QStringLiteral("交货点：");
    // With this setting the place box searches the supplier name instead. BuildQuery switches the
    // column on the same setting, so label and condition must change together.
    if (dm.sys.isUseProviderOfP)
        placeLabel = core::GetProductFieldCaption(dm, QStringLiteral("ProviderName"), QStringLiteral("供应商")) + QStringLiteral("：");
    const QString siteNO = core::ReadSiteText(dm, QStringLiteral("OrderNO"));
    const QString siteDate = core::ReadSiteText(dm, QStringLiteral("OrderDate"));
    const QString from = dateText(SpanStart(dm, dm.sys.ReportDays, 7));
    const QString today = dateText(dm.clk().today());
    // The order matters because DefaultTrackState is an index into this list: 1 starts with 未完成,
    // and a value out of range falls back to 全部. BuildQuery compares these very texts, so a
    // rewording has to be made there too.
    const QStringList states = { QStringLiteral("全部"), QStringLiteral("未完成"), QStringLiteral("已完成") };
    // Check boxes hold "1" or "0" as text. The order date range starts switched on and the
    // delivery date range switched off, both with the same default dates.
    filters = {
        { QLatin1String(OrderDateBox), siteDate.isEmpty() ? QStringLiteral("订货日期：") : siteDate + QStringLiteral("："),
          EditorKind::Check, {}, QStringLiteral("1"), true },
        { QLatin1String(OrderFrom), {}, EditorKind::Date, {}, from, true },
        { QLatin1String(OrderTo), QStringLiteral("至"), EditorKind::Date, {}, today, true },
        { QLatin1String(SaleDateBox), QStringLiteral("发货日期："), EditorKind::Check, {}, QStringLiteral("0"), true },
        { QLatin1String(SaleFrom), {}, EditorKind::Date, {}, from, true },
        { QLatin1String(SaleTo), QStringLiteral("至"), EditorKind::Date, {}, today, true },
        { QLatin1String(DoneBox), QStringLiteral("完成状态："), EditorKind::ComboList, states,
          states.value(dm.sys.DefaultTrackState, states.first()), true },
        { QLatin1String(BillNOFilter), siteNO.isEmpty() ? QStringLiteral("订单号：") : siteNO + QStringLiteral("："),
          EditorKind::Text, {}, {}, true },
        { QLatin1String(CustomerFilter), QStringLiteral("客户："), EditorKind::Text, {}, dm.ViewCustomers, true },
        { QLatin1String(PlaceFilter), placeLabel, EditorKind::Text, {}, {}, true },
        { QLatin1String(AreaFilter), QStringLiteral("业务区域："), EditorKind::Text, {}, {}, true },
        { QLatin1String(ProductNOFilter), productLabel, EditorKind::Text, {}, {}, true },
        { QLatin1String(SpecFilter), specLabel, EditorKind::Text, {}, {}, true },
        { QLatin1String(MaterialsFilter), materialsLabel, EditorKind::Text, {}, {}, true },
        { QLatin1String(ColourFilter), colourLabel, EditorKind::Text, {}, {}, true },
        { QLatin1String(MemoFilter), QStringLiteral("备注："), EditorKind::Text, {}, {}, true },
        { QLatin1String(TypeFilter), typeLabel, EditorKind::Combo, SystemList(dm, QStringLiteral("产品类型")), {}, true },
        { QLatin1String(SaleTypeBox), QStringLiteral("销售类型："), EditorKind::ComboList,
          QStringList{ QString() } + SystemList(dm, QStringLiteral("销售类型")), {}, true },
    };
    // A user limited to some customers sees only theirs, in both books.
    if (!dm.ViewCustomers.isEmpty())
        framework::findFilter(filters, QLatin1String(CustomerFilter))->kind = EditorKind::Label;
    // Reads the line dataset, whose query supplies both State and Create_Date. The clock is asked
    // at each call, so an order's age is current even if the data was loaded earlier.
    RowColour = [this](int row) {
        if (!AdoItem.active() || !AdoItem.hasField(QStringLiteral("State")))
            return QColor();
        // The constructor's dm parameter hides the member function of that name and is not
        // captured, hence the explicit this.
        core::TDM& d = this->dm();
        return TrackRowColour(AdoItem.valueAt(row, QStringLiteral("State")).toInt() != 0,
                              AdoItem.valueAt(row, QStringLiteral("Create_Date")).toDateTime(), d.clk().now(), d.sys.TrackDays1,
                              d.sys.TrackDays2);
    };
}

// Runs the window's start in its fixed order: create, show, activate.
void TfrmSaleTracker::open()
{
    FormCreate();
    FormShow();
    FormActivate();
}

// This test and the two below guard both a selected column and the join that supplies it.
// BuildQuery must ask the same one in both places, or the SQL would name an alias that was never
// joined.
bool TfrmSaleTracker::hasProduced() const
{
    return m_book == DeliveryBook::SaleOut || dm().HasModule801;
}

// For a book other than SaleOut, receipts are left out when production is tracked by output.
bool TfrmSaleTracker::hasReceived() const
{
    return dm().sys.isUsePIn && (m_book == DeliveryBook::SaleOut || !dm().sys.isMakeTrackByOutput);
}

// Follows the same rule as receipts, under its own setting.
bool TfrmSaleTracker::hasReproduced() const
{
    return dm().sys.isUseZaiC && (m_book == DeliveryBook::SaleOut || !dm().sys.isMakeTrackByOutput);
}

// Builds the whole SELECT for a page: page 1 gives sums per customer, place and product, any other
// value gives single order lines. Alias a is the order line, b the order, c the deliveries, r the
// cancellations, i the receipts, m and m1 the production quantities.
QString TfrmSaleTracker::BuildQuery(int page)
{
    core::TDM& d = dm();
    const core::SysParams& p = d.sys;
    const bool lines = page != 1;
    OpenQtyTerms t;
    t.book = m_book;
    t.produced = true;
    t.producedByOutput = p.isMakeTrackByOutput;
    t.producedWithoutPurchaseSummaries = p.isUseZaiC;
    // The delivery range goes into the terms t, which also feed the delivered join and the size
    // columns, so these work from the same dates.
    const bool saleDated = filterText(QLatin1String(SaleDateBox)) == QLatin1String("1");
    if (saleDated) {
        QDate from, to;
        FilterDateRange(filters, SaleFrom, SaleTo, from, to);
        // An empty box leaves that end open, as the order date does.
        t.deliveredFrom = from;
        t.deliveredTo = to;
    }
    // One expression serves the State column, the SQty column and the completion filter, which
    // keeps all three on the same notion of open quantity.
    const QString open = OpenQtyExpr(t);
    // Adds a quantity column in the form the page needs: r.Qty as RQty becomes ", r.Qty AS RQty"
    // for lines and ", SUM(r.Qty) AS RQty" for sums.
    auto sum = [lines](const QString& expr, const char* as) {
        return lines ? QStringLiteral(", %1 AS %2").arg(expr, QLatin1String(as))
                     : QStringLiteral(", SUM(%1) AS %2").arg(expr, QLatin1String(as));
    };

    // State is 1 once nothing is open: an open quantity of 0 or below gives 1, and 5 gives 0. On
    // the summary page the total of the group decides, not the single lines.
    QString sql = lines ? QStringLiteral("SELECT CASE WHEN %1 <= 0 THEN 1 ELSE 0 END AS State, b.SaleType, b.CustomerNO, d.Customer,"
                                         " d1.Area, b.ListNO, b.BillNO, b.Create_Date, b.Place, a.ProductID, a.ProductNO")
                              .arg(open)
                        : QStringLiteral("SELECT CASE WHEN SUM(%1) <= 0 THEN 1 ELSE 0 END AS State, b.SaleType, b.CustomerNO,"
                                         " d.Customer, b.Place, a.ProductNO")
                              .arg(open);
    if (hasReceived())
        sql += sum(QStringLiteral("i.Qty"), "IQty");
    if (hasReproduced())
        sql += sum(QStringLiteral("m1.Qty"), "M1Qty");
    if (hasProduced())
        sql += sum(QStringLiteral("m.Qty"), "MQty");
    sql += QStringLiteral(", a.Type, a.Spec, a.Materials, a.CaiJiao, a.ProviderName, a.Unit");
    // The summary shows a price for the SaleOut book alone. The price then also joins the GROUP BY
    // below, so a product sold at 10 and at 12 takes two rows.
    const bool summaryPrice = !lines && m_book == DeliveryBook::SaleOut;
    if (lines || summaryPrice)
        sql += QStringLiteral(", a.Price");
    sql += sum(QStringLiteral("a.Qty"), "Qty") + sum(QStringLiteral("r.Qty"), "RQty") + sum(QStringLiteral("c.Qty"), "AQty")
        + sum(open, "SQty");
    // Joins the order's remark and the line's with a dot if both have text: 'A' and 'B' give
    // 'A.B', while NULL and 'B' give 'B'. COALESCE is needed because concatenating NULL would lose
    // the other remark.
    if (lines)
        sql += QStringLiteral(", COALESCE(b.Memo, '') || CASE WHEN b.Memo <> '' AND a.Memo1 <> '' THEN '.' ELSE '' END"
                              " || COALESCE(a.Memo1, '') AS Memo1");
    sql += m_userFields + (lines ? OpenSizeList(d, t) : OpenSizeSumList(d, t));

    // d1 is the customer record of the delivery place, not of the ordering customer; the Area
    // column comes from it.
    sql += OrderLinesFrom() + QStringLiteral(" LEFT OUTER JOIN Customers d1 ON d1.CustomerNO = b.PlaceNO") + RepealJoin(d);
    if (hasReceived())
        sql += ReceivedJoin(d, m_book == DeliveryBook::SaleOut ? ReceivedFrom::Item : ReceivedFrom::Detail);
    if (hasReproduced())
        sql += ReproducedJoin(d);
    sql += DeliveredJoin(d, t);
    if (hasProduced())
        sql += ProducedJoin(d, t);

    // The condition that holds for all rows gives the later filters a WHERE to append their " AND"
    // to when unaudited orders are allowed.
    sql += p.isMustCheck ? QStringLiteral(" WHERE (b.State = 1)") : QStringLiteral(" WHERE (1=1)");
    if (filterText(QLatin1String(OrderDateBox)) == QLatin1String("1")) {
        QDate from, to;
        FilterDateRange(filters, OrderFrom, OrderTo, from, to);
        sql += QStringLiteral(" AND ") + DateBetween(d, QStringLiteral("b.Create_Date"), from, to);
    }
    // Drops lines without a delivery in the chosen range; a NULL quantity fails the comparison as
    // well.
    if (saleDated)
        sql += QStringLiteral(" AND c.Qty > 0");
    // A line closed for delivery counts as finished here even with a quantity still open, so 未完成
    // excludes it and 已完成 includes it. 全部 adds no condition.
    const QString state = filterText(QLatin1String(DoneBox));
    if (state == QStringLiteral("未完成"))
        sql += QStringLiteral(" AND ((%1 > 0) AND %2)").arg(open, NotClosedFor(ClosedFor::Delivery));
    else if (state == QStringLiteral("已完成"))
        sql += QStringLiteral(" AND ((%1 <= 0) OR a.ProductID IN (SELECT ProductID FROM OrderClose WHERE isSale = 1))").arg(open);
    auto like = [&](const char* box, const QString& expr) { sql += LikeFilter(d, filters, box, expr); };
    like(BillNOFilter, QStringLiteral("b.BillNO"));
    like(ProductNOFilter, QStringLiteral("a.ProductNO"));
    sql += CustomerFilterCondition(d, filters, CustomerFilter, QStringLiteral("b.CustomerNO"));
    like(PlaceFilter, p.isUseProviderOfP ? QStringLiteral("a.ProviderName") : QStringLiteral("b.Place"));
    const QString area = filterText(QLatin1String(AreaFilter));
    if (!area.isEmpty())
        sql += QStringLiteral(" AND (b.PlaceNO IN (SELECT CustomerNO FROM Customers WHERE %1))")
                   .arg(ContainsText(d, QStringLiteral("Area"), area));
    // The text may stand in either remark. Both conditions go in through a single arg call,
    // because with chained calls a "%2" typed by the user could be taken for a placeholder.
    const QString memo = filterText(QLatin1String(MemoFilter));
    if (!memo.isEmpty())
        sql += QStringLiteral(" AND (%1 OR %2)")
                   .arg(ContainsText(d, QStringLiteral("a.Memo1"), memo), ContainsText(d, QStringLiteral("b.Memo"), memo));
    const QString type = filterText(QLatin1String(TypeFilter));
    if (!type.isEmpty())
        sql += QStringLiteral(" AND (a.Type = %1)").arg(db::quoted(type));
    like(SaleTypeBox, QStringLiteral("b.SaleType"));
    like(SpecFilter, QStringLiteral("a.Spec"));
    like(MaterialsFilter, QStringLiteral("a.Materials"));
    like(ColourFilter, QStringLiteral("a.CaiJiao"));
    if (lines)
        return sql + QStringLiteral(" ORDER BY b.Create_Date, b.BillNO, b.CustomerNO, a.ProductNO, a.Type");
    // Each plain column of the summary SELECT has to be listed here. a.IsGet is grouped but not
    // selected, so two rows may look alike and differ in that flag alone.
    sql += QStringLiteral(" GROUP BY a.IsGet, b.SaleType, b.CustomerNO, d.Customer, b.Place, a.ProductNO, a.Type, a.Spec,"
                          " a.Materials, a.CaiJiao, a.ProviderName, a.Unit");
    if (summaryPrice)
        sql += QStringLiteral(", a.Price");
    // The same text was used in the SELECT list, so it must begin with a comma when not empty and
    // hold bare columns, without aliases or aggregates.
    sql += m_userFields;
    return sql + QStringLiteral(" ORDER BY b.CustomerNO, b.Place, a.ProductNO, a.Type");
}

// Prepares the fields on first show, then hands the base class a query that asks for no rows, so
// the window appears without loading the orders.
void TfrmSaleTracker::FormShow()
{
    core::TDM& d = dm();
    const QString name = core::GetModuleName(d, QString::number(Tag()));
    if (!name.isEmpty())
        setCaption(name);
    // Fields are added while the dataset is still closed; showing the window again with open data
    // skips this and keeps the earlier user field list.
    if (!AdoItem.active()) {
        m_userFields = core::AddUserFields(d, AdoItem, -1, true, QStringLiteral("Sale_Item"), QStringLiteral("a"));
        core::AddUserFields(d, AdoItem1, -1, true, QStringLiteral("Sale_Item"), QStringLiteral("a"));
        // The column width is shared through the data module, so it is narrowed to 6 for these two
        // grids and then put back for other windows.
        const int width = d.SizeColumnWidth;
        d.SizeColumnWidth = 6;
        core::AddSizeFields(d, AdoItem, false);
        core::AddSizeFields(d, AdoItem1, false);
        d.SizeColumnWidth = width;
    }
    d.form.TopClause = QStringLiteral(" Top 0 ");
    d.form.PageSQL = BuildQuery(pageIndex());
    framework::TfrmFBase1_Page::FormShow();
}

// Clears the zero-row clause set on show and rebuilds the SQL, so the current filter texts take
// effect.
void TfrmSaleTracker::bbFindClick()
{
    dm().form.TopClause.clear();
    dm().form.PageSQL = BuildQuery(pageIndex());
    RefreshPage();
}

void TfrmSaleTracker::RzPageControl1Change(int page)
{
    // An empty caption means the summaries are switched off, so there is no second page to load.
    if (page == 1 && TabSheet2Caption.isEmpty())
        return;
    dm().form.TopClause.clear();
    // Built from the page being entered, and before the base handler runs, so that the handler
    // finds the matching SQL.
    dm().form.PageSQL = BuildQuery(page);
    framework::TfrmFBase1_Page::RzPageControl1Change(page);
}

// Serves both grids. Columns vary with page, book and settings, so a field is looked up by
// hasField before its properties are touched.
void TfrmSaleTracker::setupColumns(db::Dataset& ds, bool lines)
{
    core::TDM& d = dm();
    const core::SysParams& p = d.sys;
    SetupProductColumns(d, ds);
    const QString siteNO = core::ReadSiteText(d, QStringLiteral("OrderNO"));
    const QString siteDate = core::ReadSiteText(d, QStringLiteral("OrderDate"));
    Label(ds, QStringLiteral("State"), QStringLiteral("完成"));
    Label(ds, QStringLiteral("BillNO"), siteNO.isEmpty() ? QStringLiteral("订单号") : siteNO, !lines);
    Label(ds, QStringLiteral("Create_Date"), siteDate.isEmpty() ? QStringLiteral("订货日期") : siteDate);
    if (ds.hasField(QStringLiteral("Create_Date")))
        ds.field(QStringLiteral("Create_Date")).displayFormat = QStringLiteral("yyyy-mm-dd");
    Label(ds, QStringLiteral("SaleType"), QStringLiteral("订单类型"), !lines);
    Label(ds, QStringLiteral("CustomerNO"), QStringLiteral("客户编号"), !lines);
    if (ds.hasField(QStringLiteral("CustomerNO")))
        ds.field(QStringLiteral("CustomerNO")).displayFormat = QStringLiteral("0000");
    Label(ds, QStringLiteral("Customer"), QStringLiteral("客户名称"));
    Label(ds, QStringLiteral("Place"), QStringLiteral("交货点"));
    Label(ds, QStringLiteral("Area"), QStringLiteral("区域"));
    // These keys stay in the result although they are internal: the double-click reads ProductID
    // from the current row.
    for (const char* internal : { "ListNO", "ProductID" }) {
        Label(ds, QLatin1String(internal), {}, false);
        if (ds.hasField(QLatin1String(internal)))
            ds.field(QLatin1String(internal)).tag = 1;
    }
    Label(ds, QStringLiteral("Type"), QStringLiteral("类型"), !lines);
    Label(ds, QStringLiteral("Unit"), QStringLiteral("单位"), !lines);
    Label(ds, QStringLiteral("Price"), QStringLiteral("单价"), false);
    // Users who may not see prices get the price column marked in the same way as the internal
    // keys.
    if (d.isCantViewPrice && ds.hasField(QStringLiteral("Price")))
        ds.field(QStringLiteral("Price")).tag = 1;
    // A site that switched on its own texts counts receipts, not orders, and
    // keeps cancellations and production out of sight.
    const bool site = siteMode(d);
    Label(ds, QStringLiteral("Qty"), site ? QStringLiteral("入库数") : QStringLiteral("订货数"));
    Label(ds, QStringLiteral("RQty"), QStringLiteral("撤消数"), !p.isUsePIn && !site);
    Label(ds, QStringLiteral("MQty"), QStringLiteral("投产数"), !site);
    for (const char* hidden : { "RQty", "MQty" })
        if (site && ds.hasField(QLatin1String(hidden)))
            ds.field(QLatin1String(hidden)).tag = 1;
    if (site && ds.hasField(QStringLiteral("ProductNO")))
        ds.field(QStringLiteral("ProductNO")).displayWidth = 12;
    Label(ds, QStringLiteral("M1Qty"), QStringLiteral("再产"));
    Label(ds, QStringLiteral("IQty"), QStringLiteral("入库数"));
    Label(ds, QStringLiteral("AQty"), QStringLiteral("已发数"));
    Label(ds, QStringLiteral("SQty"), QStringLiteral("未发数"));
    Label(ds, QStringLiteral("Memo1"), QStringLiteral("备注"));
    // All quantities share the configured number of decimals, while the price below has its own
    // setting.
    for (const char* q : { "Qty", "RQty", "MQty", "M1Qty", "IQty", "AQty", "SQty" })
        if (ds.hasField(QLatin1String(q)))
            ds.field(QLatin1String(q)).displayFormat = core::DecimalFormatMask(p.QtyPoint);
    if (ds.hasField(QStringLiteral("Price")))
        ds.field(QStringLiteral("Price")).displayFormat = core::DecimalFormatMask(p.PricePoint);
}

// The base handler runs first, so the captions and footers set here have the last word.
void TfrmSaleTracker::AdoItemAfterOpen()
{
    framework::TfrmFBase1_Page::AdoItemAfterOpen();
    setupColumns(AdoItem, true);
    setFooters(AdoItem, gridFooters);
}

void TfrmSaleTracker::AdoItem1AfterOpen()
{
    setupColumns(AdoItem1, false);
    setFooters(AdoItem1, grid2Footers);
}

// Rebuilds the footer list from scratch, since this runs after each opening and would otherwise
// add the same sums again.
void TfrmSaleTracker::setFooters(db::Dataset& ds, QList<framework::ColumnFooter>& footers)
{
    core::TDM& d = dm();
    footers.clear();
    footers << ColumnFooter{ QStringLiteral("ProductNO"), FooterKind::Static, QStringLiteral("合计") };
    // The sums in tints of their own: cancelled in light red, received in light green.
    const std::pair<const char*, int> tints[] = { { "Qty", core::MoneyGreen }, { "RQty", 0xFFACAC }, { "IQty", 0xDAF8DB },
                                                  { "AQty", core::InfoColour }, { "SQty", core::MoneyGreen } };
    for (const auto& [field, rgb] : tints)
        core::Tint(ds, QLatin1String(field), rgb, core::TintAt::Footer);
    // The site texts leave cancellations and production without sums.
    const QStringList unsummed = siteMode(d) ? QStringList{ QStringLiteral("RQty"), QStringLiteral("MQty"), QStringLiteral("M1Qty") }
                                             : QStringList{};
    // A sum is added if the query returned the column and the site texts do not suppress it; the
    // production columns are summed without a tint.
    for (const char* q : { "Qty", "RQty", "MQty", "M1Qty", "IQty", "AQty", "SQty" })
        if (ds.hasField(QLatin1String(q)) && !unsummed.contains(QLatin1String(q)))
            footers << ColumnFooter{ QLatin1String(q), FooterKind::Sum, {} };
    // Only the size columns that hold quantities stay shown.
    UsedSizeFooters(d, ds, footers);
}

// Opens the delivery lines behind the current order line, passing its ProductID as the key.
void TfrmSaleTracker::DBGrid1DblClick()
{
    if (!AdoItem.active() || AdoItem.isEmpty())
        return;
    const QVariant id = AdoItem.value(QStringLiteral("ProductID"));
    // A line that delivered less than one whole pair has nothing to list.
    if (id.isNull() || std::trunc(AdoItem.asFloat(QStringLiteral("AQty"))) == 0)
        return;
    core::OpenDrillDown(dm(), QStringLiteral("TfrmSaleItem"), QString::number(id.toLongLong()));
}

// Hands the base class's print step over as a callback, together with the dataset to be printed;
// the qualified name avoids calling this override again.
void TfrmSaleTracker::bbPrintClick()
{
    PrintWithUsedSizes(dm(), printedDataset(), [this] { framework::TfrmFBase1_Page::bbPrintClick(); });
}

} // namespace sales
