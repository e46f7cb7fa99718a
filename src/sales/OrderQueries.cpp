/*
 * Runs two order searches, one listing order lines and one summing them by product, on a shared
 * base that owns the filters, the WHERE text and the common grid set-up. open() drives creation,
 * showing and activation; showing registers the user and size fields, then stores a statement
 * limited to no rows. The find button lifts that limit and rebuilds the statement from the current
 * filters. Both steps pass the statement through the form state of the data module, and each
 * derived class supplies only its SELECT. After each opening, column set-up runs from the base
 * class down to the derived one.
 */
#include "sales/OrderQueries.h"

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

namespace sales {

using framework::ColumnFooter;
using framework::EditorKind;
using framework::FooterKind;

namespace {
// The order's remark and the line's, joined by "." when both are there.
const char* const kMemoJoin = "COALESCE(b.Memo, '') || CASE WHEN b.Memo <> '' AND a.Memo1 <> '' THEN '.' ELSE '' END"
                              " || COALESCE(a.Memo1, '') AS Memo1";
// The aliases a, b and d are the ones filterConditions and both SELECT lists rely on. An order
// whose customer has no Customers row still appears, with an empty customer. CustomerNO must be
// unique in Customers, or a line would be repeated and its sums doubled.
const char* const kOrderFrom = " FROM Order_Item a LEFT OUTER JOIN Order_Master b ON b.ListNO = a.ListNO"
                               " LEFT OUTER JOIN Customers d ON d.CustomerNO = b.CustomerNO";
} // namespace

// lineQuery decides whether the specification and remark filters exist. It must agree with the
// argument the derived BuildQuery passes to filterConditions, which reads those two boxes only for
// the line query.
TfrmOrderQuery::TfrmOrderQuery(core::TDM& dm, const QString& caption, int moduleNo, bool lineQuery, QObject* parent)
    : framework::TfrmFBase1(dm, caption, moduleNo, parent)
{
    // These texts are the defaults; SetCaptionLabel gets each one before the filter list below
    // copies it, so the calls have to stay ahead of that list.
    QString productLabel = QStringLiteral("型号：");
    QString typeLabel = QStringLiteral("类型：");
    QString materialsLabel = QStringLiteral("材料：");
    QString specLabel = QStringLiteral("规格：");
    core::SetCaptionLabel(dm, productLabel, QStringLiteral("ProductNO"));
    core::SetCaptionLabel(dm, typeLabel, QStringLiteral("Type"));
    core::SetCaptionLabel(dm, materialsLabel, QStringLiteral("Materials"));
    core::SetCaptionLabel(dm, specLabel, QStringLiteral("Spec"));
    QString placeLabel = QStringLiteral("交货点：");
    // The same flag makes filterConditions search a.ProviderName instead of b.Place, so the label
    // and the searched column have to switch together.
    if (dm.sys.isUseProviderOfP)
        placeLabel = core::GetProductFieldCaption(dm, QStringLiteral("ProviderName"), QStringLiteral("供应商")) + QStringLiteral("：");
    const QString siteNO = core::ReadSiteText(dm, QStringLiteral("OrderNO"));
    const QDate today = dm.clk().today();
    // Filters are found again by their name constants, and the state texts are compared literally
    // in filterConditions. Changing a state text here without changing it there would silently
    // drop that condition.
    filters = {
        { QLatin1String(DateFrom), QStringLiteral("日期范围："), EditorKind::Date, {},
          SpanStart(dm, dm.sys.ReportDays, 7).toString(QStringLiteral("yyyy-MM-dd")), true },
        { QLatin1String(DateTo), QStringLiteral("至"), EditorKind::Date, {}, today.toString(QStringLiteral("yyyy-MM-dd")), true },
        { QLatin1String(BillNOFilter), siteNO.isEmpty() ? QStringLiteral("订单号：") : siteNO + QStringLiteral("："),
          EditorKind::Text, {}, {}, true },
        { QLatin1String(CustomerFilter), QStringLiteral("客户："), EditorKind::Text, {}, dm.ViewCustomers, true },
        { QLatin1String(ProductNOFilter), productLabel, EditorKind::Text, {}, {}, true },
        { QLatin1String(MaterialsFilter), materialsLabel, EditorKind::Text, {}, {}, true },
        { QLatin1String(TypeFilter), typeLabel, EditorKind::Combo, SystemList(dm, QStringLiteral("产品类型")), {}, true },
        { QLatin1String(PlaceFilter), placeLabel, EditorKind::Text, {}, {}, true },
        { QLatin1String(StateBox), QStringLiteral("单据类型："), EditorKind::ComboList,
          { QStringLiteral("全部"), QStringLiteral("未审核"), QStringLiteral("已审核") }, QStringLiteral("全部"), true },
        { QLatin1String(AreaFilter), QStringLiteral("区域："), EditorKind::Text, {}, {}, true },
        { QLatin1String(SaleTypeBox), QStringLiteral("销售类型："), EditorKind::ComboList,
          QStringList{ QString() } + SystemList(dm, QStringLiteral("销售类型")), {}, true },
    };
    // A user limited to some customers cannot change the customer filter.
    if (!dm.ViewCustomers.isEmpty())
        framework::findFilter(filters, QLatin1String(CustomerFilter))->kind = EditorKind::Label;
    if (lineQuery)
        filters << framework::FilterControl{ QLatin1String(SpecFilter), specLabel, EditorKind::Text, {}, {}, true }
                << framework::FilterControl{ QLatin1String(MemoFilter), QStringLiteral("备注："), EditorKind::Text, {}, {}, true };
}

// This sequence cannot move into the base constructor: FormShow calls BuildQuery, which is pure
// virtual until the derived object exists.
void TfrmOrderQuery::open()
{
    FormCreate();
    FormShow();
    FormActivate();
}

// Returns the whole WHERE clause. The date range opens it, so every later condition can be
// appended with a leading AND, and callers place the result straight after the FROM text.
QString TfrmOrderQuery::filterConditions(bool lineQuery)
{
    core::TDM& d = dm();
    QDate from, to;
    FilterDateRange(filters, DateFrom, DateTo, from, to);
    // Both end days count in full: from 1 March to 5 March takes moments from 1 March 00:00:00 up
    // to, but not including, 6 March 00:00:00.
    QString sql = QStringLiteral(" WHERE ") + DateBetween(d, QStringLiteral("b.Create_Date"), from, to);
    // An order with a NULL state counts as not audited; the explicit IS NULL is needed because
    // NULL = 0 is not true in SQL. The choice for all orders adds no condition.
    const QString state = filterText(QLatin1String(StateBox));
    if (state == QStringLiteral("未审核"))
        sql += QStringLiteral(" AND (b.State = 0 OR b.State IS NULL)");
    else if (state == QStringLiteral("已审核"))
        sql += QStringLiteral(" AND (b.State = 1)");
    auto like = [&](const char* box, const QString& expr) { sql += LikeFilter(d, filters, box, expr); };
    like(BillNOFilter, QStringLiteral("b.BillNO"));
    like(ProductNOFilter, QStringLiteral("a.ProductNO"));
    like(MaterialsFilter, QStringLiteral("a.Materials"));
    sql += CustomerFilterCondition(d, filters, CustomerFilter, QStringLiteral("b.CustomerNO"));
    like(PlaceFilter, d.sys.isUseProviderOfP ? QStringLiteral("a.ProviderName") : QStringLiteral("b.Place"));
    // The area belongs to the customer row named by b.PlaceNO, not the one joined as d. Looking it
    // up in a subquery avoids another join that could multiply order lines.
    const QString area = filterText(QLatin1String(AreaFilter));
    if (!area.isEmpty())
        sql += QStringLiteral(" AND (b.PlaceNO IN (SELECT CustomerNO FROM Customers WHERE %1))")
                   .arg(ContainsText(d, QStringLiteral("Area"), area));
    if (lineQuery) {
        like(SpecFilter, QStringLiteral("a.Spec"));
        // A match in either the line's or the order's remark is enough, even when the other is
        // NULL. The parentheses keep the OR from cancelling the conditions before it, and filling
        // both places in one arg call keeps a typed "%2" from being taken for a placeholder.
        const QString memo = filterText(QLatin1String(MemoFilter));
        if (!memo.isEmpty())
            sql += QStringLiteral(" AND (%1 OR %2)")
                       .arg(ContainsText(d, QStringLiteral("a.Memo1"), memo), ContainsText(d, QStringLiteral("b.Memo"), memo));
        // The line query wants the exact type, while the summary below hands the same box to
        // LikeFilter.
        const QString type = filterText(QLatin1String(TypeFilter));
        if (!type.isEmpty())
            sql += QStringLiteral(" AND (a.Type = %1)").arg(db::quoted(type));
    } else {
        like(TypeFilter, QStringLiteral("a.Type"));
    }
    like(SaleTypeBox, QStringLiteral("b.SaleType"));
    return sql;
}

void TfrmOrderQuery::FormShow()
{
    core::TDM& d = dm();
    const QString name = core::GetModuleName(d, QString::number(Tag()));
    if (!name.isEmpty())
        setCaption(name);
    // Fields are added only while the dataset is closed, so showing the form again over an open
    // one does not add them twice. This must precede BuildQuery, which inserts m_userFields into
    // the SELECT.
    if (!AdoItem.active()) {
        m_userFields = core::AddUserFields(d, AdoItem, -1, true, QStringLiteral("Order_Item"), QStringLiteral("a"));
        // The width is shared state on the data module, read while size fields are added; it goes
        // back to 4 so that the 6 applies to this grid only.
        d.SizeColumnWidth = 6;
        core::AddSizeFields(d, AdoItem, false);
        d.SizeColumnWidth = 4;
    }
    // The window opens with its columns but no rows.
    d.form.TopClause = QStringLiteral(" Top 0 ");
    d.form.QuerySQL = BuildQuery();
    framework::TfrmFBase1::FormShow();
}

void TfrmOrderQuery::FormActivate()
{
    framework::TfrmFBase1::FormActivate();
}

void TfrmOrderQuery::bbFindClick()
{
    // The zero-row limit set by FormShow stays in the form state until cleared here; without this
    // the search would keep returning nothing. The statement is rebuilt each time because the
    // filter values are written into its text.
    dm().form.TopClause.clear();
    dm().form.QuerySQL = BuildQuery();
    RefreshQuery();
}

void TfrmOrderQuery::AdoItemAfterOpen()
{
    framework::TfrmFBase1::AdoItemAfterOpen();
    core::TDM& d = dm();
    db::Dataset& ds = AdoItem;
    SetupProductColumns(d, ds);
    Label(ds, QStringLiteral("Qty"), QStringLiteral("数量"));
    Label(ds, QStringLiteral("Price"), QStringLiteral("单价"));
    Label(ds, QStringLiteral("Money"), QStringLiteral("金额"));
    HidePricesIfBarred(d, ds);
    // This method runs after every opening, so the list is emptied first; otherwise each search
    // would add another set of totals.
    gridFooters.clear();
    core::Tint(ds, QStringLiteral("Qty"), core::InfoColour, core::TintAt::Footer);
    core::Tint(ds, QStringLiteral("Money"), core::MoneyGreen, core::TintAt::Footer);
    gridFooters << ColumnFooter{ QStringLiteral("ProductNO"), FooterKind::Static, QStringLiteral("合计") }
                << ColumnFooter{ QStringLiteral("Qty"), FooterKind::Sum, {} };
    // The money total is left out for users barred from prices, since the footer would otherwise
    // show what the hidden columns withhold.
    if (!d.isCantViewPrice)
        gridFooters << ColumnFooter{ QStringLiteral("Money"), FooterKind::Sum, {} };
    UsedSizeFooters(d, ds, gridFooters);
}

void TfrmOrderQuery::bbPrintClick()
{
    // The base class is named explicitly in the callback: a plain bbPrintClick() would dispatch
    // back to this override and recurse without end.
    PrintWithUsedSizes(dm(), AdoItem, [this] { framework::TfrmFBase1::bbPrintClick(); });
}

// ---- order lines ----------------------------------------------------------------------------

TfrmOrderItem::TfrmOrderItem(core::TDM& dm, QObject* parent)
    : TfrmOrderQuery(dm, QStringLiteral("订单明细查询"), ModuleNo, true, parent)
{
}

QString TfrmOrderItem::BuildQuery()
{
    // m_userFields brings its own leading comma, so it follows the joined remark directly and may
    // be empty. Money is worked out per line and is NULL when the price or quantity is NULL.
    QString sql = QStringLiteral("SELECT b.State, a.ListNO, b.BillNO, b.SaleType, b.CustomerNO, d.Customer, b.Place, b.Create_Date,"
                                 " b.Complete_Date, a.ProductNO, a.Type, a.Spec, a.Materials, a.CaiJiao, a.ProviderName, a.Unit,"
                                 " a.Price, a.Qty, a.Price * a.Qty AS Money, ")
        + QLatin1String(kMemoJoin) + m_userFields + core::SizeFieldList(dm(), QStringLiteral("a"));
    sql += QLatin1String(kOrderFrom) + filterConditions(true);
    sql += QStringLiteral(" ORDER BY b.Create_Date, b.BillNO, b.CustomerNO, a.ProductNO, a.Type");
    return sql;
}

void TfrmOrderItem::AdoItemAfterOpen()
{
    TfrmOrderQuery::AdoItemAfterOpen();
    db::Dataset& ds = AdoItem;
    const QString siteNO = core::ReadSiteText(dm(), QStringLiteral("OrderNO"));
    const QString siteDate = core::ReadSiteText(dm(), QStringLiteral("OrderDate"));
    Label(ds, QStringLiteral("State"), QStringLiteral("审核"));
    // ListNO gets no caption but must stay in the SELECT, because the double-click reads it to
    // know which order to open.
    Label(ds, QStringLiteral("ListNO"), {}, false);
    Label(ds, QStringLiteral("BillNO"), siteNO.isEmpty() ? QStringLiteral("订单号") : siteNO);
    // The whole order number ("D261215-001") reads without widening the column.
    if (ds.hasField(QStringLiteral("BillNO")) && ds.field(QStringLiteral("BillNO")).displayWidth < 12)
        ds.field(QStringLiteral("BillNO")).displayWidth = 12;
    Label(ds, QStringLiteral("SaleType"), QStringLiteral("销售类型"));
    Label(ds, QStringLiteral("Create_Date"), siteDate.isEmpty() ? QStringLiteral("订货日期") : siteDate);
    Label(ds, QStringLiteral("Complete_Date"), QStringLiteral("交货日期"), false);
    for (const char* date : { "Create_Date", "Complete_Date" })
        if (ds.hasField(QLatin1String(date)))
            ds.field(QLatin1String(date)).displayFormat = QStringLiteral("yyyy-mm-dd");
    Label(ds, QStringLiteral("CustomerNO"), QStringLiteral("客户编号"));
    if (ds.hasField(QStringLiteral("CustomerNO")))
        ds.field(QStringLiteral("CustomerNO")).displayFormat = QStringLiteral("0000");
    Label(ds, QStringLiteral("Customer"), QStringLiteral("客户名称"));
    Label(ds, QStringLiteral("Place"), QStringLiteral("交货点"));
    Label(ds, QStringLiteral("Memo1"), QStringLiteral("备注"));
}

void TfrmOrderItem::DBGrid1DblClick()
{
    // The window opens without rows, so a double-click can arrive before there is a current line
    // to read.
    if (!AdoItem.active() || AdoItem.isEmpty())
        return;
    const QString listNO = AdoItem.asString(QStringLiteral("ListNO"));
    if (listNO.isEmpty())
        return;
    core::OpenDrillDown(dm(), QStringLiteral("TfrmOrder"), listNO);
}

// ---- order summary --------------------------------------------------------------------------

TfrmOrderGather::TfrmOrderGather(core::TDM& dm, QObject* parent)
    : TfrmOrderQuery(dm, QStringLiteral("订单汇总查询"), ModuleNo, false, parent)
{
}

QString TfrmOrderGather::BuildQuery()
{
    // Price is the average weighted by quantity: 10 at 50 and 30 at 70 give 2600 / 40 = 65, not
    // 60. The tiny addend avoids a division by zero when a group's quantities sum to 0, and is too
    // small to matter otherwise.
    QString sql = QStringLiteral("SELECT b.SaleType, d.Area, a.ProductNO, a.Type, a.Spec, a.Materials, a.CaiJiao, a.ProviderName,"
                                 " a.Unit, SUM(a.Qty) AS Qty, SUM(a.Price * a.Qty) / (SUM(a.Qty) + 0.000000001) AS Price,"
                                 " SUM(a.Price * a.Qty) AS Money")
        + m_userFields + core::SizeSumList(dm(), QStringLiteral("a."));
    sql += QLatin1String(kOrderFrom) + filterConditions(false);
    // Every column selected without SUM has to be repeated here, the user fields included. Lines
    // that differ in a user field therefore form separate summary rows.
    sql += QStringLiteral(" GROUP BY b.SaleType, d.Area, a.ProductNO, a.Type, a.Spec, a.Materials, a.CaiJiao, a.ProviderName, a.Unit")
        + m_userFields;
    sql += QStringLiteral(" ORDER BY a.ProductNO, a.Type");
    return sql;
}

void TfrmOrderGather::AdoItemAfterOpen()
{
    // The parent goes first, since it labels the quantity and money columns and rebuilds the
    // footers; only the grouping columns particular to the summary are left to label.
    TfrmOrderQuery::AdoItemAfterOpen();
    Label(AdoItem, QStringLiteral("SaleType"), QStringLiteral("销售类型"), false);
    Label(AdoItem, QStringLiteral("Area"), QStringLiteral("区域"));
}

} // namespace sales
