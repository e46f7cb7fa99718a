/*
 * Builds and runs the SQL behind the windows that list finished-product receipts and those that
 * set order lines against what was received for them. Filters become a statement in BuildQuery,
 * which goes into the shared TDM form state (QuerySQL or PageSQL) for the base window to run; the
 * after-open handlers then label, tint and total the columns. FormShow must fill m_userFields
 * before it calls BuildQuery, since the statement is assembled with it. A double-click leads on
 * from order line to receipt lines to a single receipt, with the id handed over through the shared
 * data module.
 */
#include "production/ProductInQueries.h"

#include "core/Captions.h"
#include "core/Routines.h"
#include "core/SizeSql.h"
#include "core/Sizes.h"
#include "core/Tints.h"
#include "core/WindowHost.h"
#include "sales/OrderOpenQty.h"
#include "sales/SalesCommon.h"

#include <cmath>

namespace production {

using framework::ColumnFooter;
using framework::EditorKind;
using framework::FooterKind;
using sales::Label;

namespace {

// Joins the bill's memo and the line's memo, with a dot only when both have text: "x" and "y" give
// "x.y", "x" alone gives "x". A NULL memo makes the CASE test unknown, so it falls to the empty
// ELSE. The statement using it must alias the line table as a and the bill table as b.
const char* const kMemoJoin = "COALESCE(b.Memo, '') || CASE WHEN b.Memo <> '' AND a.Memo1 <> '' THEN '.' ELSE '' END"
                              " || COALESCE(a.Memo1, '') AS Memo1";

// The date filters hold their value as text in this form, so the defaults set in the constructors
// go through here.
QString dateText(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

// A drill-down key is a source-line id: whole numbers only reach SQL.
QString sourceLineKey(const QString& key)
{
    // " 42 " gives 42, while "4x" or "42,43" fails to convert and gives 0. The key is put into the
    // statement unquoted, so it is rebuilt from the parsed number and the incoming text is never
    // passed on.
    bool ok = false;
    const qint64 id = key.trimmed().toLongLong(&ok);
    return ok ? QString::number(id) : QStringLiteral("0");
}

// Looks for the text in the line's memo or the bill's memo, each tested on its own. A text that
// spans the dot of the joined Memo1 column is therefore not found. The parentheses keep the OR
// from loosening the conditions joined before it by AND.
QString memoCondition(core::TDM& d, const QString& text)
{
    if (text.isEmpty())
        return {};
    return QStringLiteral(" AND (%1 OR %2)")
        .arg(sales::ContainsText(d, QStringLiteral("a.Memo1"), text), sales::ContainsText(d, QStringLiteral("b.Memo"), text));
}

// Finds suppliers by name or by Recoll through a subquery on Providers, so a bill whose ProviderNO
// has no row there cannot match once a text is entered.
QString providerCondition(core::TDM& d, const QString& text)
{
    if (text.isEmpty())
        return {};
    return QStringLiteral(" AND (b.ProviderNO IN (SELECT ProviderNO FROM Providers WHERE %1 OR %2))")
        .arg(sales::ContainsText(d, QStringLiteral("ProviderName"), text), sales::ContainsText(d, QStringLiteral("Recoll"), text));
}

// Applies a decimal mask to a column, passing over one that the open result does not have.
void setFormat(db::Dataset& ds, const char* field, int decimals)
{
    if (ds.hasField(QLatin1String(field)))
        ds.field(QLatin1String(field)).displayFormat = core::DecimalFormatMask(decimals);
}

void addSizes(core::TDM& d, db::Dataset& ds)
{
    // SizeColumnWidth is a setting shared through the data module. It is narrowed to 4 only while
    // the size fields are created and then put back, otherwise size columns made later elsewhere
    // would take this width.
    const int width = d.SizeColumnWidth;
    d.SizeColumnWidth = 4;
    core::AddSizeFields(d, ds, false);
    d.SizeColumnWidth = width;
}

} // namespace

// ---- receipt lines --------------------------------------------------------------------------

TfrmProductInLineQuery::TfrmProductInLineQuery(core::TDM& dm, Rows rows, QObject* parent)
    : framework::TfrmFBase1(dm,
                            rows == Rows::Production ? QStringLiteral("产品入库明细")
                                : rows == Rows::Bought ? QStringLiteral("产品采购入库明细")
                                                       : QStringLiteral("产品采购入库汇总"),
                            rows == Rows::Production ? TfrmProductInItem::ModuleNo
                                : rows == Rows::Bought ? TfrmProductInItemWG::ModuleNo
                                                       : TfrmProductInGatherWG::ModuleNo,
                            parent),
      m_rows(rows)
{
    // These are default labels. SetCaptionLabel takes them by reference and may replace them, so
    // it has to run before the filter list copies them.
    QString productLabel = QStringLiteral("型号：");
    QString typeLabel = QStringLiteral("类型：");
    QString materialsLabel = QStringLiteral("材料：");
    core::SetCaptionLabel(dm, productLabel, QStringLiteral("ProductNO"));
    core::SetCaptionLabel(dm, typeLabel, QStringLiteral("Type"));
    core::SetCaptionLabel(dm, materialsLabel, QStringLiteral("Materials"));
    // Covers both the bought-in lines and their summary; only production receipts are left out.
    const bool bought = rows != Rows::Production;
    const QDate today = dm.clk().today();
    // The last flag of each entry follows the same rules as BuildQuery: source number and memo are
    // off for the summary, supplier is off for production, and materials depends on
    // isUsePMaterials. When a filter is switched on for another kind, its condition in BuildQuery
    // must be changed too. The state texts are compared literally there, so both places must keep
    // the same wording.
    filters = {
        { QLatin1String(DateFrom), QStringLiteral("日期范围："), EditorKind::Date, {}, dateText(sales::SpanStart(dm, dm.sys.ReportDays, 7)),
          true },
        { QLatin1String(DateTo), QStringLiteral("至"), EditorKind::Date, {}, dateText(today), true },
        { QLatin1String(BillNOFilter), QStringLiteral("入库单号："), EditorKind::Text, {}, {}, true },
        { QLatin1String(SourceNOFilter), bought ? QStringLiteral("采购单号：") : QStringLiteral("指令单号："), EditorKind::Text, {}, {},
          rows != Rows::BoughtSummary },
        { QLatin1String(ProviderFilter), QStringLiteral("厂商："), EditorKind::Text, {}, {}, bought },
        { QLatin1String(ProductNOFilter), productLabel, EditorKind::Text, {}, {}, true },
        { QLatin1String(MaterialsFilter), materialsLabel, EditorKind::Text, {}, {}, dm.sys.isUsePMaterials },
        { QLatin1String(TypeFilter), typeLabel, EditorKind::Combo, sales::SystemList(dm, QStringLiteral("产品类型")), {}, true },
        { QLatin1String(MemoFilter), QStringLiteral("备注："), EditorKind::Text, {}, {}, rows != Rows::BoughtSummary },
        { QLatin1String(StateBox), QStringLiteral("单据类型："), EditorKind::ComboList,
          { QStringLiteral("全部"), QStringLiteral("未审核"), QStringLiteral("已审核") }, QStringLiteral("全部"), true },
    };
}

// Runs the window's steps in their required order. FormShow builds the first statement, so a
// DrillDownKey has to be set before this is called.
void TfrmProductInLineQuery::open()
{
    FormCreate();
    FormShow();
    FormActivate();
}

// Assembles the SELECT list, the joins and then the conditions for the kind in m_rows. It is not a
// pure getter: with a drill-down key waiting, it uses up the key and clears TopClause, so a second
// call gives the ordinary filtered statement.
QString TfrmProductInLineQuery::BuildQuery()
{
    core::TDM& d = dm();
    const bool summary = m_rows == Rows::BoughtSummary;
    QString sql;
    // The summary has one row per supplier, depot, product and price. Ten pairs at 5 and twenty at
    // 6 of the same product stay two rows, with Money 50 and 120, because Price is a grouping
    // column.
    if (summary) {
        sql = QStringLiteral("SELECT b.ProviderNO, p.ProviderName, b.DepotNO, Depot.Depot, a.P_ID, a.ProductNO, a.Type, a.Spec,"
                             " a.Materials, a.CaiJiao, a.Unit, a.Price, SUM(a.Qty) AS Qty, SUM(a.Price * a.Qty) AS Money")
            + m_userFields + core::SizeSumList(d, QStringLiteral("a."));
    } else {
        sql = QStringLiteral("SELECT b.State, a.ListNO, b.BillNO, ");
        // The supplier columns are selected for bought-in receipts only; the joins below are the
        // same for each kind.
        if (m_rows == Rows::Bought)
            sql += QStringLiteral("b.ProviderNO, p.ProviderName, ");
        sql += QStringLiteral("b.DepotNO, Depot.Depot, b.Create_Date, a.P_ID, a.ProductNO, a.Make_BillNO, a.Type, a.Spec,"
                              " a.Materials, a.CaiJiao, a.Unit, a.Price, a.Qty, a.Price * a.Qty AS Money, ")
            + QLatin1String(kMemoJoin) + m_userFields + core::SizeFieldList(d, QStringLiteral("a"));
    }
    // Depot and supplier are outer joins, so a receipt whose code is missing from those tables is
    // still listed, with an empty name. The bill itself is an inner join, since the type, date and
    // state conditions rest on it.
    sql += QStringLiteral(" FROM ProductWGIn_Item a INNER JOIN ProductWGIn_Master b ON b.ListNO = a.ListNO"
                          " LEFT OUTER JOIN Depot ON Depot.DepotNO = b.DepotNO"
                          " LEFT OUTER JOIN Providers p ON b.ProviderNO = p.ProviderNO");
    // The summary takes no part in this, having no single receipt lines to show. For the other two
    // kinds this branch returns before any filter is read, which is why the dates, bill type and
    // state on screen do not narrow the list.
    if (!summary && !d.DrillDownKey.isEmpty()) {
        // Every receipt line of one source line, of any date, kind and state.
        sql += QStringLiteral(" WHERE a.MakeWGID = %1").arg(sourceLineKey(d.DrillDownKey));
        // The key serves one statement only. Left in place, it would make the next search ignore
        // the filters again.
        d.DrillDownKey.clear();
        // Drops any row limit left in the shared form state, so the lines of the source line are
        // listed at once.
        d.form.TopClause.clear();
        return sql + QStringLiteral(" ORDER BY b.Create_Date, b.BillNO, b.ProviderNO, a.ProductNO, a.Type");
    }
    QDate from, to;
    sales::FilterDateRange(filters, DateFrom, DateTo, from, to);
    // Receipts of type A come from production and those of type B are bought in; the bought-in
    // lines and their summary both read type B.
    sql += QStringLiteral(" WHERE (b.BillType = %1) AND ").arg(db::quoted(m_rows == Rows::Production ? QStringLiteral("A") : QStringLiteral("B")))
        + sales::DateBetween(d, QStringLiteral("b.Create_Date"), from, to);
    // A NULL state counts as not audited. With 全部 selected neither branch applies and bills of
    // both states are listed.
    const QString state = filterText(QLatin1String(StateBox));
    if (state == QStringLiteral("未审核"))
        sql += QStringLiteral(" AND (b.State = 0 OR b.State IS NULL)");
    else if (state == QStringLiteral("已审核"))
        sql += QStringLiteral(" AND (b.State = 1)");
    sql += sales::LikeFilter(d, filters, BillNOFilter, QStringLiteral("b.BillNO"));
    if (!summary)
        sql += sales::LikeFilter(d, filters, SourceNOFilter, QStringLiteral("a.Make_BillNO"));
    if (m_rows != Rows::Production)
        sql += providerCondition(d, filterText(QLatin1String(ProviderFilter)));
    sql += sales::LikeFilter(d, filters, ProductNOFilter, QStringLiteral("a.ProductNO"));
    // The materials filter is skipped while the setting is off, in step with its entry in the
    // filter list.
    if (d.sys.isUsePMaterials)
        sql += sales::LikeFilter(d, filters, MaterialsFilter, QStringLiteral("a.Materials"));
    sql += sales::LikeFilter(d, filters, TypeFilter, QStringLiteral("a.Type"));
    // Returns before the memo condition, which belongs to the line lists. Each unsummed column of
    // the SELECT must be repeated in this GROUP BY. m_userFields is placed in both, so it has to
    // stay a list of plain columns led by a comma, without aliases.
    if (summary)
        return sql
            + QStringLiteral(" GROUP BY b.ProviderNO, p.ProviderName, b.DepotNO, Depot.Depot, a.P_ID, a.ProductNO, a.Type, a.Spec,"
                             " a.Materials, a.CaiJiao, a.Unit, a.Price")
            + m_userFields + QStringLiteral(" ORDER BY b.ProviderNO, a.ProductNO, a.Type");
    sql += memoCondition(d, filterText(QLatin1String(MemoFilter)));
    return sql + QStringLiteral(" ORDER BY b.Create_Date, b.BillNO, b.ProviderNO, a.ProductNO, a.Type");
}

void TfrmProductInLineQuery::FormShow()
{
    core::TDM& d = dm();
    // The module table may give the window another title; when it has none, the caption from the
    // constructor stays.
    const QString name = core::GetModuleName(d, QString::number(Tag()));
    if (!name.isEmpty())
        setCaption(name);
    // Fields are added only while the dataset is closed, so showing the window again with open
    // data does not add them twice. The returned column list is kept for BuildQuery, which must
    // come later.
    if (!AdoItem.active()) {
        m_userFields = core::AddUserFields(d, AdoItem, -1, true, {}, QStringLiteral("a"));
        addSizes(d, AdoItem);
    }
    // Opened for a source line it lists at once; else columns only.
    if (d.DrillDownKey.isEmpty() || m_rows == Rows::BoughtSummary)
        d.form.TopClause = QStringLiteral(" Top 0 ");
    // Has to follow the test of DrillDownKey above, because BuildQuery empties the key. In the
    // other order, a window opened for a source line would be given Top 0 and show no rows.
    d.form.QuerySQL = BuildQuery();
    framework::TfrmFBase1::FormShow();
}

void TfrmProductInLineQuery::bbFindClick()
{
    // Lifts the Top 0 that FormShow set, without which the search would return columns and no
    // rows.
    dm().form.TopClause.clear();
    dm().form.QuerySQL = BuildQuery();
    RefreshQuery();
}

// Dresses the columns after each opening, for all three kinds. Their SELECT lists differ, so a
// field is checked with hasField before its format is touched.
void TfrmProductInLineQuery::AdoItemAfterOpen()
{
    framework::TfrmFBase1::AdoItemAfterOpen();
    core::TDM& d = dm();
    db::Dataset& ds = AdoItem;
    sales::SetupProductColumns(d, ds);
    // ListNO is hidden but must stay in the statement, because the double-click reads it to open
    // the receipt.
    for (const char* hidden : { "ListNO", "DepotNO", "P_ID", "State" })
        Label(ds, QLatin1String(hidden), {}, false);
    Label(ds, QStringLiteral("BillNO"), QStringLiteral("入库单号"));
    Label(ds, QStringLiteral("Create_Date"), QStringLiteral("入库日期"));
    if (ds.hasField(QStringLiteral("Create_Date")))
        ds.field(QStringLiteral("Create_Date")).displayFormat = QStringLiteral("yyyy-mm-dd");
    Label(ds, QStringLiteral("Make_BillNO"), m_rows == Rows::Production ? QStringLiteral("指令单号") : QStringLiteral("采购单号"));
    Label(ds, QStringLiteral("Depot"), QStringLiteral("仓库"));
    Label(ds, QStringLiteral("ProviderNO"), QStringLiteral("厂商编号"), m_rows == Rows::Bought);
    if (ds.hasField(QStringLiteral("ProviderNO")))
        ds.field(QStringLiteral("ProviderNO")).displayFormat = QStringLiteral("0000");
    Label(ds, QStringLiteral("ProviderName"), QStringLiteral("供应商名称"));
    Label(ds, QStringLiteral("Qty"), QStringLiteral("数量"));
    Label(ds, QStringLiteral("Price"), QStringLiteral("单价"));
    Label(ds, QStringLiteral("Money"), QStringLiteral("金额"));
    Label(ds, QStringLiteral("Memo1"), QStringLiteral("备注"));
    core::Tint(ds, QStringLiteral("Qty"), core::InfoColour, core::TintAt::Column);
    core::Tint(ds, QStringLiteral("Money"), core::MoneyGreen, core::TintAt::Column);
    sales::HidePricesIfBarred(d, ds);
    // The footers are rebuilt on each opening; without the clear, every search would append
    // another set.
    gridFooters.clear();
    gridFooters << ColumnFooter{ QStringLiteral("ProductNO"), FooterKind::Static, QStringLiteral("合计") }
                << ColumnFooter{ QStringLiteral("Qty"), FooterKind::Sum, {} };
    // A user barred from seeing prices gets no Money total either, since the sum would give away
    // what the hidden column holds.
    if (!d.isCantViewPrice)
        gridFooters << ColumnFooter{ QStringLiteral("Money"), FooterKind::Sum, {} };
    sales::UsedSizeFooters(d, ds, gridFooters);
}

void TfrmProductInLineQuery::bbPrintClick()
{
    // The base class's print is named explicitly in the callback; a plain call would come back to
    // this override and never end.
    sales::PrintWithUsedSizes(dm(), AdoItem, [this] { framework::TfrmFBase1::bbPrintClick(); });
}

void TfrmProductInLineQuery::DBGrid1DblClick()
{
    // A summary row adds up several receipts and carries no ListNO, so there is no single receipt
    // to open.
    if (m_rows == Rows::BoughtSummary || !AdoItem.active() || AdoItem.isEmpty())
        return;
    const QString listNO = AdoItem.asString(QStringLiteral("ListNO"));
    if (listNO.isEmpty())
        return;
    // Production and bought-in receipts have separate entry windows, chosen by class name; ListNO
    // tells the window which receipt to show.
    core::OpenDrillDown(dm(), m_rows == Rows::Production ? QStringLiteral("TfrmProductIn") : QStringLiteral("TfrmProductInWG"),
                        listNO);
}

// ---- progress trackers ----------------------------------------------------------------------

TfrmProductInTracker::TfrmProductInTracker(core::TDM& dm, bool bought, QObject* parent)
    : framework::TfrmFBase1_Page(dm, bought ? QStringLiteral("产品采购进度跟踪") : QStringLiteral("产品入库进度跟踪"),
                                 bought ? TfrmProductInTrackWG::ModuleNo : TfrmProductInTrack::ModuleNo, parent),
      m_bought(bought)
{
    TabSheet1Caption = QStringLiteral("明细查询");
    TabSheet2Caption = QStringLiteral("汇总查询");
    QString productLabel = QStringLiteral("型号：");
    QString typeLabel = QStringLiteral("类型：");
    QString materialsLabel = QStringLiteral("材料：");
    QString colorLabel = QStringLiteral("颜色：");
    core::SetCaptionLabel(dm, productLabel, QStringLiteral("ProductNO"));
    core::SetCaptionLabel(dm, typeLabel, QStringLiteral("Type"));
    core::SetCaptionLabel(dm, materialsLabel, QStringLiteral("Materials"));
    core::SetCaptionLabel(dm, colorLabel, QStringLiteral("CaiJiao"));
    // The supplier filter is on only for purchase plans, as in BuildQuery. The texts of the
    // completion box are compared literally there and must match.
    filters = {
        { QLatin1String(DateFrom), QStringLiteral("日期范围："), EditorKind::Date, {}, dateText(sales::SpanStart(dm, dm.sys.ReportDays, 7)),
          true },
        { QLatin1String(DateTo), QStringLiteral("至"), EditorKind::Date, {}, dateText(dm.clk().today()), true },
        { QLatin1String(DoneBox), QStringLiteral("完成状态："), EditorKind::ComboList,
          { QStringLiteral("全部"), QStringLiteral("未完成"), QStringLiteral("已完成") }, QStringLiteral("全部"), true },
        { QLatin1String(OrderNOFilter), QStringLiteral("订单号："), EditorKind::Text, {}, {}, true },
        { QLatin1String(BillNOFilter), bought ? QStringLiteral("采购单号：") : QStringLiteral("指令单号："), EditorKind::Text, {}, {}, true },
        { QLatin1String(ProviderFilter), QStringLiteral("供应商："), EditorKind::Text, {}, {}, bought },
        { QLatin1String(CustomerFilter), QStringLiteral("客户："), EditorKind::Text, {}, {}, true },
        { QLatin1String(ProductNOFilter), productLabel, EditorKind::Text, {}, {}, true },
        { QLatin1String(MaterialsFilter), materialsLabel, EditorKind::Text, {}, {}, dm.sys.isUsePMaterials },
        { QLatin1String(ColorFilter), colorLabel, EditorKind::Text, {}, {}, true },
        { QLatin1String(TypeFilter), typeLabel, EditorKind::Combo, sales::SystemList(dm, QStringLiteral("产品类型")), {}, true },
        { QLatin1String(MemoFilter), QStringLiteral("备注："), EditorKind::Text, {}, {}, true },
    };
    // AdoItem1 holds the summary page; this hook gives it the same column setup as the detail
    // page.
    AdoItem1.afterOpen = [this](db::Dataset&) { AdoItem1AfterOpen(); };
}

void TfrmProductInTracker::open()
{
    FormCreate();
    FormShow();
    FormActivate();
}

bool TfrmProductInTracker::tabsVisible() const { return dm().sys.isUseTrackHZ; }

// Page 1 gives the summary and any other number the detail. Both share the joins and conditions
// and differ in the SELECT list, grouping and order.
QString TfrmProductInTracker::BuildQuery(int page)
{
    core::TDM& d = dm();
    // What is still to come on a line. Without receipts c.Qty is NULL and counts as 0, so 100
    // ordered leaves 100; a bare subtraction would give NULL and the line would drop out of both
    // completion choices. Receipts of 130 against 100 leave -30, which counts as done.
    const QString remain = QStringLiteral("COALESCE(a.Qty, 0) - COALESCE(c.Qty, 0)");
    QString sql;
    if (page == 1) {
        // Completion here is judged on the summed remainder, so lines can offset each other:
        // remainders of -20 and 10 add up to -10 and the row shows as done, though one line still
        // lacks 10.
        sql = QStringLiteral("SELECT CASE WHEN SUM(%1) <= 0 THEN 1 ELSE 0 END AS State, ").arg(remain);
        if (m_bought)
            sql += QStringLiteral("b.ProviderNO, b.ProviderName, ");
        sql += QStringLiteral("a.Customer, a.P_ID, a.ProductNO, a.Type, a.Spec, a.Materials, a.CaiJiao, a.Unit, SUM(a.Qty) AS Qty,"
                              " SUM(c.Qty) AS AQty, SUM(%1) AS SQty")
                   .arg(remain)
            + m_userFields;
        // The size columns show the remainder per size, not the quantity ordered.
        for (const auto& s : core::SizeList(d))
            sql += QStringLiteral(", SUM(COALESCE(a.%1, 0) - COALESCE(c.%1, 0)) AS %1").arg(s.first);
    } else {
        sql = QStringLiteral("SELECT CASE WHEN %1 <= 0 THEN 1 ELSE 0 END AS State, a.ID AS MakeWGID, b.Create_Date, ").arg(remain);
        if (m_bought)
            sql += QStringLiteral("b.ProviderNO, b.ProviderName, ");
        sql += QStringLiteral("b.ListNO, b.BillNO, a.Customer, a.Order_BillNO, a.P_ID, a.ProductID, a.ProductNO, a.Type, a.Spec,"
                              " a.Materials, a.CaiJiao, a.Unit, a.Qty, c.Qty AS AQty, %1 AS SQty, ")
                   .arg(remain)
            + QLatin1String(kMemoJoin) + m_userFields;
        for (const auto& s : core::SizeList(d))
            sql += QStringLiteral(", COALESCE(a.%1, 0) - COALESCE(c.%1, 0) AS %1").arg(s.first);
    }
    QDate from, to;
    sales::FilterDateRange(filters, DateFrom, DateTo, from, to);
    // Receipts are summed per source line before the join. Joined directly, a line of 100 received
    // as 30 and 20 would appear twice and the summary would count 200 ordered; this way it stays
    // 100 against 50. The subquery has no date or state condition, so the date range picks the
    // orders, not the receipts. The conditions on b drop lines without a bill, despite the outer
    // join.
    sql += QStringLiteral(" FROM Make_Item a LEFT OUTER JOIN Make_Master b ON a.ListNO = b.ListNO"
                          " LEFT OUTER JOIN (SELECT MakeWGID, SUM(Qty) AS Qty%1 FROM ProductWGIn_Item GROUP BY MakeWGID) c"
                          " ON a.ID = c.MakeWGID")
               .arg(core::SizeSumList(d, {}))
        + QStringLiteral(" WHERE (b.State = 1) AND (b.BillType = %1) AND ").arg(db::quoted(m_bought ? QStringLiteral("C") : QStringLiteral("A")))
        + sales::DateBetween(d, QStringLiteral("b.Create_Date"), from, to);
    // Works on single lines, before any grouping. On the summary page 未完成 therefore adds up only
    // the lines still open, and a line received beyond its quantity no longer offsets them.
    const QString done = filterText(QLatin1String(DoneBox));
    if (done == QStringLiteral("未完成"))
        sql += QStringLiteral(" AND (%1 > 0)").arg(remain);
    else if (done == QStringLiteral("已完成"))
        sql += QStringLiteral(" AND (%1 <= 0)").arg(remain);
    sql += sales::LikeFilter(d, filters, OrderNOFilter, QStringLiteral("a.Order_BillNO"));
    sql += sales::LikeFilter(d, filters, BillNOFilter, QStringLiteral("b.BillNO"));
    // Compares the supplier name stored on the order itself, unlike the receipt queries, which
    // search the Providers table.
    if (m_bought)
        sql += sales::LikeFilter(d, filters, ProviderFilter, QStringLiteral("b.ProviderName"));
    sql += sales::LikeFilter(d, filters, CustomerFilter, QStringLiteral("a.Customer"));
    sql += sales::LikeFilter(d, filters, ProductNOFilter, QStringLiteral("a.ProductNO"));
    if (d.sys.isUsePMaterials)
        sql += sales::LikeFilter(d, filters, MaterialsFilter, QStringLiteral("a.Materials"));
    sql += sales::LikeFilter(d, filters, ColorFilter, QStringLiteral("a.CaiJiao"));
    sql += sales::LikeFilter(d, filters, TypeFilter, QStringLiteral("a.Type"));
    sql += memoCondition(d, filterText(QLatin1String(MemoFilter)));
    if (page == 1)
        return sql
            + QStringLiteral(" GROUP BY b.ProviderNO, b.ProviderName, a.Customer, a.P_ID, a.ProductNO, a.Type, a.Spec, a.Materials,"
                             " a.CaiJiao, a.Unit")
            + m_userFields + QStringLiteral(" ORDER BY a.Customer, a.ProductNO, a.Type");
    return sql + QStringLiteral(" ORDER BY b.Create_Date, b.BillNO, a.Customer, a.ProductNO, a.Type");
}

void TfrmProductInTracker::FormShow()
{
    core::TDM& d = dm();
    const QString name = core::GetModuleName(d, QString::number(Tag()));
    if (!name.isEmpty())
        setCaption(name);
    if (!AdoItem.active()) {
        // The user columns of the products and of the production lines.
        m_userFields = core::AddUserFields(d, AdoItem, -1, true, QStringLiteral("Make_Item"), QStringLiteral("a"));
        // The same arguments as for the detail dataset, so the column list already kept in
        // m_userFields serves both pages and this result is not needed.
        core::AddUserFields(d, AdoItem1, -1, true, QStringLiteral("Make_Item"), QStringLiteral("a"));
        addSizes(d, AdoItem);
        addSizes(d, AdoItem1);
    }
    d.form.TopClause = QStringLiteral(" Top 0 ");
    // The window starts on the detail page, so page 0 is built; Top 0 keeps it to the columns
    // until a search is made.
    d.form.PageSQL = BuildQuery(0);
    framework::TfrmFBase1_Page::FormShow();
}

void TfrmProductInTracker::bbFindClick()
{
    dm().form.TopClause.clear();
    dm().form.PageSQL = BuildQuery(pageIndex());
    RefreshPage();
}

void TfrmProductInTracker::RzPageControl1Change(int page)
{
    // TopClause is left alone here: before the first search a change of page still shows columns
    // only, afterwards it lists the rows for the current filters.
    dm().form.PageSQL = BuildQuery(page == 1 ? 1 : 0);
    framework::TfrmFBase1_Page::RzPageControl1Change(page);
}

// Shared by both pages, whose columns differ in part. The wording follows m_bought: ordered,
// arrived and owed for purchases; put into production, received and remaining for production
// orders.
void TfrmProductInTracker::setupColumns(db::Dataset& ds)
{
    core::TDM& d = dm();
    sales::SetupProductColumns(d, ds);
    // MakeWGID is hidden but must stay selected on the detail page, because the double-click
    // passes it on.
    for (const char* hidden : { "ListNO", "P_ID", "MakeWGID", "ProductID", "BillNO" })
        Label(ds, QLatin1String(hidden), {}, false);
    Label(ds, QStringLiteral("ProviderNO"), QStringLiteral("厂商编号"), false);
    if (ds.hasField(QStringLiteral("ProviderNO")))
        ds.field(QStringLiteral("ProviderNO")).displayFormat = QStringLiteral("0000");
    Label(ds, QStringLiteral("State"), QStringLiteral("完成"));
    Label(ds, QStringLiteral("Create_Date"), m_bought ? QStringLiteral("采购日期") : QStringLiteral("入库日期"));
    if (ds.hasField(QStringLiteral("Create_Date")))
        ds.field(QStringLiteral("Create_Date")).displayFormat = QStringLiteral("yyyy-m-d");
    Label(ds, QStringLiteral("BillNO"), m_bought ? QStringLiteral("采购单号") : QStringLiteral("指令单号"), false);
    Label(ds, QStringLiteral("ProviderName"), QStringLiteral("供应商"));
    Label(ds, QStringLiteral("Order_BillNO"), QStringLiteral("订单号"));
    Label(ds, QStringLiteral("Customer"), QStringLiteral("客户"));
    Label(ds, QStringLiteral("Qty"), m_bought ? QStringLiteral("订购数") : QStringLiteral("投产数"));
    Label(ds, QStringLiteral("AQty"), m_bought ? QStringLiteral("到货数") : QStringLiteral("入库数"));
    Label(ds, QStringLiteral("SQty"), m_bought ? QStringLiteral("欠数") : QStringLiteral("余数"));
    Label(ds, QStringLiteral("Memo1"), QStringLiteral("备注"));
    for (const char* green : { "Qty", "SQty" })
        core::Tint(ds, QLatin1String(green), core::MoneyGreen, core::TintAt::Column);
    core::Tint(ds, QStringLiteral("AQty"), core::InfoColour, core::TintAt::Column);
    for (const char* f : { "Qty", "AQty", "SQty" })
        setFormat(ds, f, d.sys.QtyPoint);
    // Both pages use this one list, so the dataset opened last decides which footers it holds.
    gridFooters.clear();
    gridFooters << ColumnFooter{ QStringLiteral("ProductNO"), FooterKind::Static, QStringLiteral("合计") };
    for (const char* f : { "Qty", "AQty", "SQty" })
        gridFooters << ColumnFooter{ QLatin1String(f), FooterKind::Sum, {} };
    sales::UsedSizeFooters(d, ds, gridFooters);
}

void TfrmProductInTracker::AdoItemAfterOpen()
{
    framework::TfrmFBase1_Page::AdoItemAfterOpen();
    setupColumns(AdoItem);
}

void TfrmProductInTracker::AdoItem1AfterOpen()
{
    setupColumns(AdoItem1);
}

void TfrmProductInTracker::bbPrintClick()
{
    // Sizes are worked out from the page in view, so the printout matches what is on screen.
    db::Dataset& ds = pageIndex() == 1 ? AdoItem1 : AdoItem;
    sales::PrintWithUsedSizes(dm(), ds, [this] { framework::TfrmFBase1_Page::bbPrintClick(); });
}

void TfrmProductInTracker::DBGrid1DblClick()
{
    // Only detail rows stand for one source line; the summary has no MakeWGID to pass on.
    if (pageIndex() != 0 || !AdoItem.active() || AdoItem.isEmpty())
        return;
    // Kept as a QVariant so that a NULL id can be told from 0. The received quantity is rounded in
    // the test below: 0.4 counts as nothing received, 0.5 as something.
    const QVariant id = AdoItem.value(QStringLiteral("MakeWGID"));
    // Nothing received: nothing to list.
    if (id.isNull() || std::lround(AdoItem.asFloat(QStringLiteral("AQty"))) == 0)
        return;
    // The id goes over as plain digits, the form sourceLineKey accepts, and opens the receipt-line
    // window of the same kind.
    core::OpenDrillDown(dm(), m_bought ? QStringLiteral("TfrmProductInItemWG") : QStringLiteral("TfrmProductInItem"),
                        QString::number(id.toLongLong()));
}

} // namespace production
