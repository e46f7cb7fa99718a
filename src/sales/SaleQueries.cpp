/*
 * Builds the SQL and the column layout for windows that list delivered goods: the delivery lines
 * in two SQL dialects, the profit, a summary and a price analysis. A shared base holds the filter
 * boxes, the common select list, the amount formula and the column setup; a derived window adds
 * its own query text and finishes its columns after the dataset opens. Showing the window creates
 * the fields, then builds the SQL into the data module's form settings, and Find builds it again
 * from the current filter values. Those settings, the drill-down key and the report's master
 * dataset live in the shared data module, so the order in which they are set matters.
 */
#include "sales/SaleQueries.h"

#include "core/Captions.h"
#include "core/Login.h"
#include "core/Routines.h"
#include "core/SizeSql.h"
#include "core/Sizes.h"
#include "core/Tints.h"
#include "core/WindowHost.h"
#include "sales/OrderOpenQty.h"
#include "sales/SalesCommon.h"

namespace sales {

using framework::ColumnFooter;
using framework::EditorKind;
using framework::FooterKind;

namespace {
// The note's remark and the line's, joined by "." when both are there.
const char* const kMemoJoin = "COALESCE(b.Memo, '') || CASE WHEN b.Memo <> '' AND a.Memo1 <> '' THEN '.' ELSE '' END"
                              " || COALESCE(a.Memo1, '') AS Memo1";
// The aliases are fixed for the text added later: a is the note line, b the note, d the customer.
// The outer joins keep a line whose customer record is missing, with an empty name from d.
const char* const kSaleFrom = " FROM Sale_Item a LEFT OUTER JOIN Sale_Master b ON b.ListNO = a.ListNO"
                              " LEFT OUTER JOIN Customers d ON d.CustomerNO = b.CustomerNO";
// Needs the columns of single lines from a and b, so it does not fit the grouped summary, which
// brings its own order.
const char* const kLineOrder = " ORDER BY b.Create_Date, b.BillNO, b.CustomerNO, a.ProductNO, a.Type";

// The filter boxes hold dates as text in this form; an invalid date gives an empty text.
QString dateText(const QDate& d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}
} // namespace

// The filters are not filled here. The derived constructor has to do it, through lineFilters or
// with its own list, before open() is called.
TfrmSaleQuery::TfrmSaleQuery(core::TDM& dm, const QString& caption, int moduleNo, bool emptyFirst, QObject* parent)
    : framework::TfrmFBase1(dm, caption, moduleNo, parent), m_emptyFirst(emptyFirst)
{
}

// Fills the boxes that textFilters and the date range read back by name. withMemo only decides the
// last flag of the remark box, so a window must pass the same value here and to textFilters.
void TfrmSaleQuery::lineFilters(bool withMemo)
{
    core::TDM& d = dm();
    QString productLabel = QStringLiteral("型号：");
    QString typeLabel = QStringLiteral("类型：");
    QString materialsLabel = QStringLiteral("材料：");
    // The labels are handed over as variables because the call may replace them with the captions
    // configured for the fields; they must be complete before the list below copies them.
    core::SetCaptionLabel(d, productLabel, QStringLiteral("ProductNO"));
    core::SetCaptionLabel(d, typeLabel, QStringLiteral("Type"));
    core::SetCaptionLabel(d, materialsLabel, QStringLiteral("Materials"));
    const QString siteNO = core::ReadSiteText(d, QStringLiteral("OrderNO"));
    filters = {
        { QLatin1String(DateFrom), QStringLiteral("日期范围："), EditorKind::Date, {}, dateText(SpanStart(d, d.sys.ReportDays, 7)), true },
        { QLatin1String(DateTo), QStringLiteral("至"), EditorKind::Date, {}, dateText(d.clk().today()), true },
        { QLatin1String(StateBox), QStringLiteral("单据类型："), EditorKind::ComboList,
          { QStringLiteral("全部"), QStringLiteral("未审核"), QStringLiteral("已审核") }, QStringLiteral("全部"), true },
        { QLatin1String(BillNOFilter), QStringLiteral("发货单号："), EditorKind::Text, {}, {}, true },
        { QLatin1String(OrderNOFilter), siteNO.isEmpty() ? QStringLiteral("订单号：") : siteNO + QStringLiteral("："),
          EditorKind::Text, {}, {}, true },
        { QLatin1String(CustomerFilter), QStringLiteral("客户："), EditorKind::Text, {}, d.ViewCustomers, true },
        { QLatin1String(PlaceFilter), QStringLiteral("交货点："), EditorKind::Text, {}, {}, true },
        { QLatin1String(ProductNOFilter), productLabel, EditorKind::Text, {}, {}, true },
        { QLatin1String(MaterialsFilter), materialsLabel, EditorKind::Text, {}, {}, true },
        { QLatin1String(MemoFilter), QStringLiteral("备注："), EditorKind::Text, {}, {}, withMemo },
        { QLatin1String(TypeFilter), typeLabel, EditorKind::Combo, SystemList(d, QStringLiteral("产品类型")), {}, true },
        { QLatin1String(SaleTypeBox), QStringLiteral("销售类型："), EditorKind::ComboList,
          QStringList{ QString() } + SystemList(d, QStringLiteral("销售类型")), {}, true },
    };
    // A user limited to some customers cannot change the customer filter.
    if (!d.ViewCustomers.isEmpty())
        framework::findFilter(filters, QLatin1String(CustomerFilter))->kind = EditorKind::Label;
}

// The order counts: FormShow creates the fields and the SQL, and FormActivate follows once the
// query is in place.
void TfrmSaleQuery::open()
{
    FormCreate();
    FormShow();
    FormActivate();
}

// Prepares fields and SQL before the base class shows the window. m_userFields has to be filled
// before BuildQuery runs, because the queries paste it into their select lists.
void TfrmSaleQuery::FormShow()
{
    core::TDM& d = dm();
    const QString name = core::GetModuleName(d, QString::number(Tag()));
    if (!name.isEmpty())
        setCaption(name);
    // Fields are added only while the dataset is closed. When the window is shown again with an
    // open dataset, the fields and m_userFields of the first time stay in use.
    if (!AdoItem.active()) {
        m_userFields = core::AddUserFields(d, AdoItem, -1, true, userFieldTable(), QStringLiteral("a"));
        if (m_withSizes) {
            // The column width is a setting of the shared data module, so it is narrowed to 6 only
            // for this call and put back afterwards; otherwise other windows would get the narrow
            // size columns too.
            const int width = d.SizeColumnWidth;
            d.SizeColumnWidth = 6;
            core::AddSizeFields(d, AdoItem, false);
            d.SizeColumnWidth = width;
        }
    }
    // Asks for no rows, so the window opens with its columns but without reading the deliveries.
    // This must come before BuildQuery, because a drill-down clears the clause again from inside
    // it.
    if (m_emptyFirst)
        d.form.TopClause = QStringLiteral(" Top 0 ");
    d.form.QuerySQL = BuildQuery();
    framework::TfrmFBase1::FormShow();
}

// The row limit of the first opening is removed before the query is rebuilt; with it still set,
// Find would keep returning an empty list.
void TfrmSaleQuery::bbFindClick()
{
    dm().form.TopClause.clear();
    dm().form.QuerySQL = BuildQuery();
    RefreshQuery();
}

// The base class's print is passed as a callback, so that PrintWithUsedSizes can run it as a part
// of its own work on the dataset.
void TfrmSaleQuery::bbPrintClick()
{
    PrintWithUsedSizes(dm(), AdoItem, [this] { framework::TfrmFBase1::bbPrintClick(); });
}

// Starts with its own comma and is empty when weights are off, so it can be pasted after a column
// in either case. Without it the result has no Weights column, which setupLineColumns checks
// before adding a footer.
QString TfrmSaleQuery::weightPart() const
{
    return dm().sys.isUseWeight ? QStringLiteral(", a.Weight, a.Weight * a.Qty AS Weights") : QString();
}

// Returns an SQL expression, not a number. With price 2, quantity 10, weight 3 and discount 5, it
// gives 2 × 10 × 3 - 5 = 55 when both settings apply; with no weight on the line, 2 × 10 × 1 - 5 =
// 15. It has no outer brackets, so a caller that multiplies it must add them.
QString TfrmSaleQuery::moneyExpr() const
{
    // A line without weight is priced by quantity, as the note prices it; a
    // line without discount keeps its amount.
    QString money = QStringLiteral("a.Price * a.Qty");
    if (dm().sys.isUseWeight)
        money += QStringLiteral(" * CASE WHEN COALESCE(a.Weight, 0) <> 0 THEN a.Weight ELSE 1 END");
    // The discount is an amount taken off once per line, after quantity and weight are multiplied
    // in. It is subtracted only in discount mode 2.
    if (dm().sys.iRebateType == 2)
        money += QStringLiteral(" - COALESCE(a.Rebate, 0)");
    return money;
}

// Gives the select list up to the amount, without FROM, so that callers can append more columns.
// The customer argument is a column expression, since the name comes from the note or from the
// customer record. With costPrice set, the caller must join the product table under the alias p.
QString TfrmSaleQuery::lineSelect(const QString& customer, bool costPrice) const
{
    QString sql = QStringLiteral("SELECT b.State, a.ListNO, b.BillNO, a.Order_BillNO, b.SaleType, b.CustomerNO, %1, b.Place,"
                                 " b.Create_Date, a.ProductNO, a.Type, a.Spec, a.Materials, a.CaiJiao, a.Unit, a.Qty")
                      .arg(customer)
        + weightPart();
    if (costPrice)
        sql += QStringLiteral(", p.CostPrice");
    sql += QStringLiteral(", a.Price");
    if (dm().sys.iRebateType == 2)
        sql += QStringLiteral(", b.RebateTax");
    return sql + QStringLiteral(", ") + moneyExpr() + QStringLiteral(" AS Money");
}

// Returns conditions that start with AND, so the caller must already have written a WHERE with a
// first condition; here that is the date range. With accessTwin the customer is matched by the
// name on the note, otherwise by the customer number.
QString TfrmSaleQuery::textFilters(bool accessTwin, bool withMemo)
{
    core::TDM& d = dm();
    QString sql;
    const QString state = filterText(QLatin1String(StateBox));
    // A note whose State was never filled counts as not audited. The choice for the whole list
    // matches neither test and adds no condition.
    if (state == QStringLiteral("未审核"))
        sql += QStringLiteral(" AND (b.State = 0 OR b.State IS NULL)");
    else if (state == QStringLiteral("已审核"))
        sql += QStringLiteral(" AND (b.State = 1)");
    auto like = [&](const char* box, const char* expr) { sql += LikeFilter(d, filters, box, QLatin1String(expr)); };
    like(BillNOFilter, "b.BillNO");
    like(ProductNOFilter, "a.ProductNO");
    like(OrderNOFilter, "a.Order_BillNO");
    if (accessTwin)
        like(CustomerFilter, "b.Customer");
    else
        sql += CustomerFilterCondition(d, filters, CustomerFilter, QStringLiteral("b.CustomerNO"));
    like(PlaceFilter, "b.Place");
    like(MaterialsFilter, "a.Materials");
    const QString memo = filterText(QLatin1String(MemoFilter));
    // The search covers the remarks that the list displays: the normal query joins the note's
    // remark with the line's, the twin selects only the line's.
    if (withMemo && !memo.isEmpty()) {
        sql += accessTwin ? QStringLiteral(" AND (%1)").arg(ContainsText(d, QStringLiteral("a.Memo1"), memo))
                          : QStringLiteral(" AND (%1 OR %2)")
                                .arg(ContainsText(d, QStringLiteral("a.Memo1"), memo), ContainsText(d, QStringLiteral("b.Memo"), memo));
    }
    // The type has to match exactly, unlike the boxes that go through LikeFilter, and is quoted as
    // an SQL text.
    const QString type = filterText(QLatin1String(TypeFilter));
    if (!type.isEmpty())
        sql += QStringLiteral(" AND (a.Type = %1)").arg(db::quoted(type));
    like(SaleTypeBox, "b.SaleType");
    return sql;
}

void TfrmSaleQuery::AdoItemAfterOpen()
{
    framework::TfrmFBase1::AdoItemAfterOpen();
}

// Serves the windows built on lineSelect. Optional columns are tested with hasField before their
// properties are touched, because weight and discount columns exist only under certain settings.
// With fieldConfigCaptions the captions come from the configuration of Sale_Item, with the text
// given here as default.
void TfrmSaleQuery::setupLineColumns(bool fieldConfigCaptions)
{
    core::TDM& d = dm();
    db::Dataset& ds = AdoItem;
    SetupProductColumns(d, ds);
    auto caption = [&](const char* field, const char* dflt) {
        return fieldConfigCaptions
            ? core::ReadFieldConfigLabel(d, QStringLiteral("Sale_Item"), QLatin1String(field), false, QString::fromUtf8(dflt))
            : QString::fromUtf8(dflt);
    };
    const QString siteNO = core::ReadSiteText(d, QStringLiteral("OrderNO"));
    Label(ds, QStringLiteral("State"), QStringLiteral("审核"));
    // The note's key is kept in the result but hidden, because openNoteOfRow reads it from the
    // current row.
    Label(ds, QStringLiteral("ListNO"), {}, false);
    if (ds.hasField(QStringLiteral("ListNO")))
        ds.field(QStringLiteral("ListNO")).tag = 1;
    Label(ds, QStringLiteral("BillNO"), QStringLiteral("发货单号"));
    Label(ds, QStringLiteral("Create_Date"), QStringLiteral("发货日期"));
    if (ds.hasField(QStringLiteral("Create_Date")))
        ds.field(QStringLiteral("Create_Date")).displayFormat = QStringLiteral("yyyy-m-d");
    Label(ds, QStringLiteral("Order_BillNO"), siteNO.isEmpty() ? QStringLiteral("订单号") : siteNO, !d.sys.isGetHZ);
    Label(ds, QStringLiteral("SaleType"), QStringLiteral("销售类型"), false);
    Label(ds, QStringLiteral("CustomerNO"), QStringLiteral("客户编号"));
    if (ds.hasField(QStringLiteral("CustomerNO")))
        ds.field(QStringLiteral("CustomerNO")).displayFormat = QStringLiteral("0000");
    Label(ds, QStringLiteral("Customer"), QStringLiteral("客户名称"));
    Label(ds, QStringLiteral("Place"), QStringLiteral("交货点"), false);
    Label(ds, QStringLiteral("Type"), QStringLiteral("类型"), false);
    // The configured caption for the quantity is used only when weights are on; otherwise the
    // fixed word stands, even with fieldConfigCaptions.
    Label(ds, QStringLiteral("Qty"), d.sys.isUseWeight ? caption("Qty", "数量") : QStringLiteral("数量"));
    Label(ds, QStringLiteral("Weight"), caption("Weight", "单重"));
    Label(ds, QStringLiteral("Weights"), caption("Weights", "总重量"));
    Label(ds, QStringLiteral("Price"), caption("Price", "单价"));
    Label(ds, QStringLiteral("RebateTax"), QStringLiteral("折扣率"));
    Label(ds, QStringLiteral("Money"), caption("Money", "金额"));
    Label(ds, QStringLiteral("Memo1"), QStringLiteral("备注"));
    // This runs after each opening of the dataset, so the list is emptied first; otherwise every
    // Find would add the same footers again.
    gridFooters.clear();
    core::Tint(ds, QStringLiteral("Qty"), core::InfoColour, core::TintAt::Footer);
    core::Tint(ds, QStringLiteral("Money"), core::MoneyGreen, core::TintAt::Footer);
    gridFooters << ColumnFooter{ QStringLiteral("ProductNO"), FooterKind::Static, QStringLiteral("合计") }
                << ColumnFooter{ QStringLiteral("Qty"), FooterKind::Sum, {} };
    if (ds.hasField(QStringLiteral("Weights")))
        gridFooters << ColumnFooter{ QStringLiteral("Weights"), FooterKind::Sum, {} };
    HidePricesIfBarred(d, ds);
    // The column total would reveal the amounts as well, so it is left out for users who may not
    // see prices.
    if (!d.isCantViewPrice)
        gridFooters << ColumnFooter{ QStringLiteral("Money"), FooterKind::Sum, {} };
    UsedSizeFooters(d, ds, gridFooters);
}

// Needs an open, non-empty list with the note's key. The summary and the price analysis do not
// select ListNO, so there is no note to open from their rows.
void TfrmSaleQuery::openNoteOfRow()
{
    if (!AdoItem.active() || AdoItem.isEmpty() || !AdoItem.hasField(QStringLiteral("ListNO")))
        return;
    const QString listNO = AdoItem.asString(QStringLiteral("ListNO"));
    if (!listNO.isEmpty())
        core::OpenDrillDown(dm(), QStringLiteral("TfrmSale"), listNO);
}

// ---- delivery lines ---------------------------------------------------------------------

TfrmSaleItem::TfrmSaleItem(core::TDM& dm, QObject* parent) : TfrmSaleQuery(dm, QStringLiteral("发货明细查询"), ModuleNo, true, parent)
{
    lineFilters(true);
}

// Has two modes. With a drill-down key it lists the lines tied to one order line; otherwise it
// uses the filter boxes.
QString TfrmSaleItem::BuildQuery()
{
    core::TDM& d = dm();
    // The user fields and the size list are added without a comma, so both texts must bring their
    // own leading one.
    QString sql = lineSelect(QStringLiteral("b.Customer"), false) + QStringLiteral(", ") + QLatin1String(kMemoJoin) + m_userFields
        + core::SizeFieldList(d, QStringLiteral("a"));
    sql += QLatin1String(kSaleFrom);
    // The alias d1 is needed because d is already the customer. The condition on d1 in WHERE drops
    // lines without a matching detail row, so the outer join works like an inner one here. The key
    // is turned into a number, and text that is not a number becomes 0.
    if (!d.DrillDownKey.isEmpty()) {
        // The lines allocated to one order line, in any period.
        sql += QStringLiteral(" LEFT OUTER JOIN Sale_Detail d1 ON a.ListNO = d1.ListNO AND a.DetailNO1 = d1.DetailNO1"
                              " WHERE d1.ProductID = %1")
                   .arg(d.DrillDownKey.trimmed().toLongLong());
        // The key is used once: the next Find goes back to the filter boxes. The row limit goes
        // too, since FormShow set it just before this call and the drill-down would open empty.
        d.DrillDownKey.clear();
        d.form.TopClause.clear();
    } else {
        QDate from, to;
        FilterDateRange(filters, DateFrom, DateTo, from, to);
        sql += QStringLiteral(" WHERE ") + DateBetween(d, QStringLiteral("b.Create_Date"), from, to) + textFilters(false, true);
    }
    return sql + QLatin1String(kLineOrder);
}

void TfrmSaleItem::AdoItemAfterOpen()
{
    TfrmSaleQuery::AdoItemAfterOpen();
    setupLineColumns(true);
}

// ---- the file back end's twin --------------------------------------------------------------

TfrmSaleItem_Acc::TfrmSaleItem_Acc(core::TDM& dm, QObject* parent)
    : TfrmSaleQuery(dm, QStringLiteral("发货明细查询"), ModuleNo, true, parent)
{
    lineFilters(true);
}

// Same list as TfrmSaleItem, but with plain comma joins and without the joined remark. It does not
// read the drill-down key.
QString TfrmSaleItem_Acc::BuildQuery()
{
    core::TDM& d = dm();
    QString sql = lineSelect(QStringLiteral("b.Customer"), false) + QStringLiteral(", a.Memo1") + m_userFields
        + core::SizeFieldList(d, QStringLiteral("a"));
    // The joins are written as conditions, so WHERE is already there and the date range follows
    // with AND. Unlike the outer joins, this form drops lines whose note or customer record is
    // missing.
    sql += QStringLiteral(" FROM Sale_Item a, Sale_Master b, Customers d WHERE b.ListNO = a.ListNO AND d.CustomerNO = b.CustomerNO");
    QDate from, to;
    FilterDateRange(filters, DateFrom, DateTo, from, to);
    sql += QStringLiteral(" AND ") + DateBetween(d, QStringLiteral("b.Create_Date"), from, to) + textFilters(true, true);
    return sql + QLatin1String(kLineOrder);
}

void TfrmSaleItem_Acc::AdoItemAfterOpen()
{
    TfrmSaleQuery::AdoItemAfterOpen();
    setupLineColumns(true);
}

// ---- profit -----------------------------------------------------------------------------

TfrmSaleProfit::TfrmSaleProfit(core::TDM& dm, QObject* parent)
    : TfrmSaleQuery(dm, QStringLiteral("产品销售利润"), ModuleNo, true, parent)
{
    lineFilters(true);
}

// The profit is price less cost, times quantity: sold at 12, bought at 9, 100 pieces give 300. A
// line with no product record or no cost counts its cost as 0, so its whole price appears as
// profit.
QString TfrmSaleProfit::BuildQuery()
{
    core::TDM& d = dm();
    QString sql = lineSelect(QStringLiteral("d.Customer"), true)
        + QStringLiteral(", (COALESCE(a.Price, 0) - COALESCE(p.CostPrice, 0)) * a.Qty AS Profit, ")
        + QLatin1String(kMemoJoin) + m_userFields + core::SizeFieldList(d, QStringLiteral("a"));
    // This join supplies the alias p for both the cost column requested from lineSelect and the
    // profit formula.
    sql += QLatin1String(kSaleFrom) + QStringLiteral(" LEFT OUTER JOIN Product p ON p.ID = a.P_ID");
    QDate from, to;
    FilterDateRange(filters, DateFrom, DateTo, from, to);
    sql += QStringLiteral(" WHERE ") + DateBetween(d, QStringLiteral("b.Create_Date"), from, to) + textFilters(false, true);
    return sql + QLatin1String(kLineOrder);
}

// Runs the common line setup first and then overrides captions, visibility and footers, so the
// changes below must stay after setupLineColumns.
void TfrmSaleProfit::AdoItemAfterOpen()
{
    TfrmSaleQuery::AdoItemAfterOpen();
    core::TDM& d = dm();
    db::Dataset& ds = AdoItem;
    setupLineColumns(false);
    Label(ds, QStringLiteral("Create_Date"), QStringLiteral("销售日期"));
    // Visibility is passed again with the new captions, so that relabelling does not bring back
    // columns barred to this user.
    Label(ds, QStringLiteral("Price"), QStringLiteral("售价"), !d.isCantViewPrice);
    Label(ds, QStringLiteral("Money"), QStringLiteral("销售额"), !d.isCantViewPrice);
    Label(ds, QStringLiteral("CostPrice"), QStringLiteral("进价"));
    Label(ds, QStringLiteral("Profit"), QStringLiteral("利润"));
    // Hides columns that the profit list does not show, handing back the present caption so that
    // only the visibility changes.
    for (const char* hidden : { "Order_BillNO", "SaleType", "Place", "BillNO", "CustomerNO" })
        Label(ds, QLatin1String(hidden), ds.hasField(QLatin1String(hidden)) ? ds.field(QLatin1String(hidden)).displayLabel : QString(),
              false);
    Label(ds, QStringLiteral("Type"), QStringLiteral("类型"));
    for (const char* price : { "CostPrice", "Price" })
        if (ds.hasField(QLatin1String(price)))
            ds.field(QLatin1String(price)).displayFormat = core::DecimalFormatMask(d.sys.PricePoint);
    for (const char* money : { "Money", "Profit" })
        if (ds.hasField(QLatin1String(money)))
            ds.field(QLatin1String(money)).displayFormat = core::DecimalFormatMask(d.sys.MoneyPoint);
    // The profit takes the quantity's tint here; the quantity goes without.
    core::Tint(ds, QStringLiteral("Qty"), core::NoTint, core::TintAt::Footer);
    core::Tint(ds, QStringLiteral("Profit"), core::InfoColour, core::TintAt::Footer);
    // Replaces the footers that setupLineColumns has just built; without this the quantity and
    // amount totals would be listed twice.
    gridFooters.clear();
    gridFooters << ColumnFooter{ QStringLiteral("ProductNO"), FooterKind::Static, QStringLiteral("合计") }
                << ColumnFooter{ QStringLiteral("Qty"), FooterKind::Sum, {} };
    if (!d.isCantViewPrice)
        gridFooters << ColumnFooter{ QStringLiteral("Profit"), FooterKind::Sum, {} }
                    << ColumnFooter{ QStringLiteral("Money"), FooterKind::Sum, {} };
    UsedSizeFooters(d, ds, gridFooters);
}

// ---- summary ----------------------------------------------------------------------------

TfrmSaleGather::TfrmSaleGather(core::TDM& dm, QObject* parent)
    : TfrmSaleQuery(dm, QStringLiteral("发货汇总查询"), ModuleNo, true, parent)
{
    // A summary row stands for many lines, so there is no remark column and the remark box is
    // switched off, as in the textFilters call of BuildQuery.
    lineFilters(false);
    // An in-memory dataset for a single record, the chosen period, which reports can print. Its
    // fields must be defined before createDataset.
    DateRange.setName(QStringLiteral("DateRange"));
    DateRange.addField(QStringLiteral("StartDate"), db::FieldType::DateTime);
    DateRange.addField(QStringLiteral("EndDate"), db::FieldType::DateTime);
    DateRange.createDataset();
}

TfrmSaleGather::~TfrmSaleGather()
{
    // The print settings outlive this window, so a pointer to its dataset must not stay behind. It
    // is cleared only if it still points here, because another window may have set its own since.
    if (dm().print.dsMaster == &DateRange)
        dm().print.dsMaster = nullptr;
}

// Besides returning the SQL, this rewrites the period record, so the printed dates always belong
// to the query last built.
QString TfrmSaleGather::BuildQuery()
{
    core::TDM& d = dm();
    QDate from, to;
    FilterDateRange(filters, DateFrom, DateTo, from, to);
    DateRange.emptyDataset();
    DateRange.append();
    // An invalid date is stored as an empty value, so an open end of the period prints as blank.
    DateRange.setValue(QStringLiteral("StartDate"), from.isValid() ? QVariant(QDateTime(from, QTime(0, 0))) : QVariant());
    DateRange.setValue(QStringLiteral("EndDate"), to.isValid() ? QVariant(QDateTime(to, QTime(0, 0))) : QVariant());
    DateRange.post();

    // The price is the average weighted by quantity: 10 pieces at 2 and 30 at 4 give 140 / 40 =
    // 3.5. The tiny addend avoids a division by zero when the quantities add up to 0, and is too
    // small to show in ordinary totals.
    QString sql = QStringLiteral("SELECT d.Customer, b.Place, a.ProductNO, a.Type, a.Spec, a.Materials, a.CaiJiao, a.Unit,"
                                 " SUM(a.Price * a.Qty) / (SUM(a.Qty) + 0.000000001) AS Price, SUM(a.Qty) AS Qty,"
                                 " SUM(a.Price * a.Qty) AS Money")
        + m_userFields + core::SizeSumList(d, QStringLiteral("a."));
    sql += QLatin1String(kSaleFrom);
    sql += QStringLiteral(" WHERE ") + DateBetween(d, QStringLiteral("b.Create_Date"), from, to) + textFilters(false, false);
    // Must repeat every plain column of the select list, user fields included, so a column added
    // there has to be added here too. This also means m_userFields may hold only plain column
    // names, without AS.
    sql += QStringLiteral(" GROUP BY d.Customer, b.Place, a.ProductNO, a.Type, a.Spec, a.Materials, a.CaiJiao, a.Unit") + m_userFields;
    return sql + QStringLiteral(" ORDER BY d.Customer, b.Place, a.ProductNO, a.Type");
}

// Windows share the print settings, so the pointer is set again at each activation; the destructor
// takes it back.
void TfrmSaleGather::FormActivate()
{
    TfrmSaleQuery::FormActivate();
    // The date range prints as the report's master record.
    dm().print.dsMaster = &DateRange;
}

// Does its own labelling instead of calling setupLineColumns, because the grouped result has no
// note number, date or state.
void TfrmSaleGather::AdoItemAfterOpen()
{
    TfrmSaleQuery::AdoItemAfterOpen();
    core::TDM& d = dm();
    db::Dataset& ds = AdoItem;
    SetupProductColumns(d, ds);
    Label(ds, QStringLiteral("Customer"), QStringLiteral("客户"));
    Label(ds, QStringLiteral("Place"), QStringLiteral("交货点"));
    Label(ds, QStringLiteral("Qty"), QStringLiteral("数量"));
    Label(ds, QStringLiteral("Price"), QStringLiteral("单价"));
    Label(ds, QStringLiteral("Money"), QStringLiteral("金额"));
    HidePricesIfBarred(d, ds);
    gridFooters.clear();
    gridFooters << ColumnFooter{ QStringLiteral("Customer"), FooterKind::Static, QStringLiteral("合计") }
                << ColumnFooter{ QStringLiteral("Qty"), FooterKind::Sum, {} };
    if (!d.isCantViewPrice)
        gridFooters << ColumnFooter{ QStringLiteral("Money"), FooterKind::Sum, {} };
    UsedSizeFooters(d, ds, gridFooters);
}

// ---- price analysis ---------------------------------------------------------------------

TfrmSalePrice::TfrmSalePrice(core::TDM& dm, QObject* parent)
    : TfrmSaleQuery(dm, QStringLiteral("销售价格分析"), ModuleNo, false, parent)
{
    // The query selects no size columns, so FormShow must not create fields for them. The flag has
    // to be set before open().
    m_withSizes = false;
    QString productLabel = QStringLiteral("型号：");
    QString typeLabel = QStringLiteral("类型：");
    QString specLabel = QStringLiteral("规格：");
    QString materialsLabel = QStringLiteral("材料：");
    QString colourLabel = QStringLiteral("彩胶：");
    core::SetCaptionLabel(dm, productLabel, QStringLiteral("ProductNO"));
    core::SetCaptionLabel(dm, typeLabel, QStringLiteral("Type"));
    core::SetCaptionLabel(dm, specLabel, QStringLiteral("Spec"));
    core::SetCaptionLabel(dm, materialsLabel, QStringLiteral("Materials"));
    core::SetCaptionLabel(dm, colourLabel, QStringLiteral("CaiJiao"));
    // The period starts on the first day of the current month. Since this window does not open
    // empty, these defaults already decide the first list.
    filters = {
        { QLatin1String(DateFrom), QStringLiteral("日期范围："), EditorKind::Date, {},
          dateText(core::FirstDayOfMonth(dm.clk().today())), true },
        { QLatin1String(DateTo), QStringLiteral("至"), EditorKind::Date, {}, dateText(dm.clk().today()), true },
        { QLatin1String(ColourBox), colourLabel, EditorKind::Combo, SystemList(dm, QStringLiteral("颜色")), {}, true },
        { QLatin1String(SpecFilter), specLabel, EditorKind::Text, {}, {}, true },
        { QLatin1String(ProductNOFilter), productLabel, EditorKind::Text, {}, {}, true },
        { QLatin1String(MaterialsFilter), materialsLabel, EditorKind::Text, {}, {}, true },
        { QLatin1String(CustomerFilter), QStringLiteral("客户："), EditorKind::Text, {}, {}, true },
        { QLatin1String(TypeFilter), typeLabel, EditorKind::Combo, SystemList(dm, QStringLiteral("产品类型")), {}, true },
    };
}

QString TfrmSalePrice::BuildQuery()
{
    core::TDM& d = dm();
    const bool settledPrices = d.sys.isUseFPJS && d.sys.isShowFactPrice;
    QString price, latest, grouping;
    // The price source depends on two settings: without isUseFPJS it is the line's own FactPrice;
    // with it, the FactPrice from Sale_JS if isShowFactPrice is on, else the line's Price. The
    // column shown and the column grouped by must be the same one in each branch.
    if (!d.sys.isUseFPJS) {
        price = QStringLiteral("a.FactPrice AS Price");
        latest = QStringLiteral("SELECT MAX(x.ID) AS ID FROM Sale_Master y RIGHT OUTER JOIN Sale_Item x ON y.ListNO = x.ListNO");
        grouping = QStringLiteral(" GROUP BY y.CustomerNO, x.ProductNO, x.Type, x.Spec, x.Materials, x.CaiJiao, x.FactPrice");
    } else if (settledPrices) {
        price = QStringLiteral("c.FactPrice AS Price");
        // Sale_JS may hold several rows for one line, so they are first reduced to distinct pairs
        // of line and price. The HAVING below then drops lines that have no settled price yet.
        latest = QStringLiteral("SELECT MAX(x.ID) AS ID FROM (SELECT SaleID, FactPrice FROM Sale_JS GROUP BY SaleID, FactPrice) z"
                                " RIGHT OUTER JOIN Sale_Item x ON z.SaleID = x.ID LEFT OUTER JOIN Sale_Master y ON x.ListNO = y.ListNO");
        grouping = QStringLiteral(" GROUP BY y.CustomerNO, x.ProductNO, x.Type, x.Spec, x.Materials, x.CaiJiao, z.FactPrice"
                                  " HAVING (z.FactPrice IS NOT NULL)");
    } else {
        price = QStringLiteral("a.Price");
        latest = QStringLiteral("SELECT MAX(x.ID) AS ID FROM Sale_Item x LEFT OUTER JOIN Sale_Master y ON x.ListNO = y.ListNO");
        grouping = QStringLiteral(" GROUP BY y.CustomerNO, x.ProductNO, x.Type, x.Spec, x.Materials, x.CaiJiao, x.Price");
    }
    // Only audited bulk deliveries count.
    latest += QStringLiteral(" WHERE (y.State = 1) AND y.SaleType = %1").arg(db::quoted(QStringLiteral("大货")));
    // The filters belong inside the inner query. If the outer one filtered the period, a price
    // whose latest line falls after it would vanish, although it was also paid within it.
    QDate from, to;
    FilterDateRange(filters, DateFrom, DateTo, from, to);
    latest += QStringLiteral(" AND ") + DateBetween(d, QStringLiteral("y.Create_Date"), from, to);
    auto like = [&](const char* box, const char* expr) { latest += LikeFilter(d, filters, box, QLatin1String(expr)); };
    like(ColourBox, "x.CaiJiao");
    like(SpecFilter, "x.Spec");
    like(ProductNOFilter, "x.ProductNO");
    like(MaterialsFilter, "x.Materials");
    latest += CustomerFilterCondition(d, filters, CustomerFilter, QStringLiteral("y.CustomerNO"));
    like(TypeFilter, "x.Type");
    // The grouping was prepared with the price source but can be added only now, after the last
    // WHERE condition.
    latest += grouping;

    QString sql = QStringLiteral("SELECT d.Customer, b.Create_Date, a.ProductID, a.ProductNO, a.Type, a.Spec, a.Materials, a.CaiJiao,"
                                 " a.Unit, ")
        + price + m_userFields;
    sql += QStringLiteral(" FROM Sale_Item a LEFT OUTER JOIN Sale_Master b ON b.ListNO = a.ListNO"
                          " LEFT OUTER JOIN Customers d ON d.CustomerNO = b.CustomerNO");
    // Joins the same distinct pairs again to show the price. A line settled at both 5 and 6
    // therefore gives two rows, although its ID is matched only once by IN.
    if (settledPrices)
        sql += QStringLiteral(" LEFT OUTER JOIN (SELECT SaleID, FactPrice FROM Sale_JS GROUP BY SaleID, FactPrice) c ON a.ID = c.SaleID");
    sql += QStringLiteral(" WHERE a.ID IN (") + latest + QLatin1Char(')');
    // Within a customer's product the newest delivery comes first, so price changes read from the
    // top down.
    return sql + QStringLiteral(" ORDER BY d.Customer, a.Type, a.ProductNO, b.Create_Date DESC");
}

void TfrmSalePrice::AdoItemAfterOpen()
{
    TfrmSaleQuery::AdoItemAfterOpen();
    core::TDM& d = dm();
    db::Dataset& ds = AdoItem;
    SetupProductColumns(d, ds);
    Label(ds, QStringLiteral("Create_Date"), QStringLiteral("销售日期"));
    if (ds.hasField(QStringLiteral("Create_Date")))
        ds.field(QStringLiteral("Create_Date")).displayFormat = QStringLiteral("yyyy-m-d");
    Label(ds, QStringLiteral("Customer"), QStringLiteral("客户名称"));
    Label(ds, QStringLiteral("ProductID"), {}, false);
    if (ds.hasField(QStringLiteral("ProductID")))
        ds.field(QStringLiteral("ProductID")).tag = 1;
    Label(ds, QStringLiteral("Price"), QStringLiteral("单价"));
    // The footers stay empty, because this list holds unit prices and no quantities or amounts to
    // add up.
    gridFooters.clear();
    core::Tint(ds, QStringLiteral("Price"), core::MoneyGreen, core::TintAt::Column);
}

} // namespace sales
