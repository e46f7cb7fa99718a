/*
 * Builds and runs the SQL for two query windows over material sent out for processing: one follows
 * each outgoing line and what receipts have used of it, the other costs the goods received back.
 * The shared base class sets the default dates, puts the statement into the data module's form
 * state and refreshes. Each window supplies its own filters, columns, BuildQuery and after-open
 * formatting. Filter values travel from the filter controls into AND fragments, which are appended
 * after a WHERE condition. An empty statement from BuildQuery means the input was refused, and the
 * search stops there.
 */
#include "materials/GoodsTW.h"

#include "core/Routines.h"
#include "core/SizeSql.h"
#include "core/Tints.h"
#include "materials/GoodsStock.h"
#include "materials/StockProcedures.h"

namespace materials {

using framework::ColumnFooter;
using framework::EditorKind;
using framework::FooterKind;

namespace {

// Sets the decimal mask of one result column. A field the dataset lacks is skipped, so a caller
// may name a column that a changed statement no longer returns.
void format(db::Dataset& ds, const char* field, int decimals)
{
    if (ds.hasField(QLatin1String(field)))
        ds.field(QLatin1String(field)).displayFormat = core::DecimalFormatMask(decimals);
}

} // namespace

TfrmGoodsTWQuery::TfrmGoodsTWQuery(core::TDM& dm, const QString& caption, int moduleNo, QObject* parent)
    : framework::TfrmFBase1(dm, caption, moduleNo, parent)
{
}

// Runs the opening steps in the order they depend on: FormShow fills the dates and builds the
// first statement, so it has to come before activation.
void TfrmGoodsTWQuery::open()
{
    FormCreate();
    FormShow();
    FormActivate();
}

// Puts in the default date range and prepares the opening statement. The dates must be set before
// BuildQuery runs, because it reads them back from the filter controls.
void TfrmGoodsTWQuery::FormShow()
{
    core::TDM& d = dm();
    const QDate today = d.clk().today();
    // A ReportDays of 0 falls back to 7. On the 15th the range then starts on the 8th, and since
    // both ends count it covers eight calendar days.
    const int days = d.sys.ReportDays == 0 ? 7 : d.sys.ReportDays;
    // The text form has to stay yyyy-MM-dd, the one dateCondition parses; any other shape would be
    // read as an invalid date and drop the limit.
    framework::setFilterValue(filters, QLatin1String(DateFrom), today.addDays(-days).toString(QStringLiteral("yyyy-MM-dd")));
    framework::setFilterValue(filters, QLatin1String(DateTo), today.toString(QStringLiteral("yyyy-MM-dd")));
    // The window opens with its columns but no rows.
    d.form.TopClause = QStringLiteral(" Top 0 ");
    // The base FormShow comes after this, so that the statement and the zero-row clause are
    // already in place when it runs.
    d.form.QuerySQL = BuildQuery();
    framework::TfrmFBase1::FormShow();
}

// Builds the statement from the filters as they stand and runs it.
void TfrmGoodsTWQuery::bbFindClick()
{
    // FormShow left the zero-row clause in the shared form state; without clearing it a search
    // would still be limited to no rows.
    dm().form.TopClause.clear();
    const QString sql = BuildQuery();
    // The window has already told the user what is wrong, so the previous statement stays and
    // nothing is refreshed.
    if (sql.isEmpty())
        return;
    dm().form.QuerySQL = sql;
    RefreshQuery();
}

// Returns the date limits as AND fragments on b.Create_Date, so the caller's statement must use
// the alias b for the outgoing bill and already have a WHERE condition. An empty or unreadable
// date leaves that side of the range open.
QString TfrmGoodsTWQuery::dateCondition() const
{
    const db::Dialect& dl = dm().conn().dialect();
    QString sql;
    const QDate from = QDate::fromString(filterText(QLatin1String(DateFrom)), QStringLiteral("yyyy-MM-dd"));
    const QDate to = QDate::fromString(filterText(QLatin1String(DateTo)), QStringLiteral("yyyy-MM-dd"));
    if (from.isValid())
        sql += QStringLiteral(" AND b.Create_Date >= ") + dl.dayStartLiteral(from);
    // The upper limit is the start of the following day, exclusive. An end date of the 31st
    // becomes "before the 1st", so bills stamped at any time during the 31st are included.
    if (to.isValid())
        sql += QStringLiteral(" AND b.Create_Date < ") + dl.dayStartLiteral(to.addDays(1));
    return sql;
}

// Returns the text filters both windows share, each as an AND fragment; an empty box adds nothing.
// The argument is the statement's alias for the GoodsOutTW_Item row, "a" in the tracking window
// and "a1" in the cost window, while b must be the outgoing bill in both.
QString TfrmGoodsTWQuery::commonFilters(const QString& line) const
{
    const db::Dialect& dl = dm().conn().dialect();
    QString sql;
    auto text = [&](const char* box) { return filterText(QLatin1String(box)); };
    if (!text(OrderFilter).isEmpty())
        sql += QStringLiteral(" AND ") + containsLike(dl, line + QStringLiteral(".SaleOrder"), text(OrderFilter));
    if (!text(BillNOFilter).isEmpty())
        sql += QStringLiteral(" AND ") + containsLike(dl, QStringLiteral("b.BillNO"), text(BillNOFilter));
    // The material is looked up in a subquery rather than joined, so a name or Recoll match cannot
    // multiply the result rows. The brackets keep the OR inside this one condition.
    if (!text(NameFilter).isEmpty())
        sql += QStringLiteral(" AND (") + line + QStringLiteral(".GoodsNO IN (SELECT GoodsNO FROM Goods WHERE ")
               + containsLike(dl, QStringLiteral("GoodsName"), text(NameFilter)) + QStringLiteral(" OR ")
               + containsLike(dl, QStringLiteral("Recoll"), text(NameFilter)) + QStringLiteral("))");
    if (!text(ProductFilter).isEmpty())
        sql += QStringLiteral(" AND ") + containsLike(dl, line + QStringLiteral(".ProductNO"), text(ProductFilter));
    if (!text(CodeFilter).isEmpty())
        sql += QStringLiteral(" AND (") + line + QStringLiteral(".GoodsNO IN (SELECT GoodsNO FROM Goods WHERE ")
               + containsLike(dl, QStringLiteral("GoodsNO_BM"), text(CodeFilter)) + QStringLiteral("))");
    if (!text(ProviderFilter).isEmpty())
        sql += QStringLiteral(" AND (b.ProviderNO IN (SELECT ProviderNO FROM Providers WHERE ")
               + containsLike(dl, QStringLiteral("ProviderName"), text(ProviderFilter)) + QStringLiteral(" OR ")
               + containsLike(dl, QStringLiteral("Recoll"), text(ProviderFilter)) + QStringLiteral("))");
    return sql;
}

// ---- 物料托外追踪 ---------------------------------------------------------------------------

TfrmGoodsTWTrack::TfrmGoodsTWTrack(core::TDM& dm, QObject* parent)
    : TfrmGoodsTWQuery(dm, QStringLiteral("物料托外追踪"), 1016, parent)
{
    // The control names are the keys that filterText looks up while the statement is built; the
    // captions are only labels.
    filters << filterControl(DateFrom, QStringLiteral("日期范围："), EditorKind::Date)
            << filterControl(DateTo, QStringLiteral("至"), EditorKind::Date)
            << filterControl(OrderFilter, QStringLiteral("指令单号：")) << filterControl(BillNOFilter, QStringLiteral("托外单号："))
            << filterControl(MemoFilter, QStringLiteral("备注：")) << filterControl(NameFilter, QStringLiteral("物料名称："))
            << filterControl(ProductFilter, QStringLiteral("产品货号：")) << filterControl(CodeFilter, QStringLiteral("物料编号："))
            << filterControl(ProviderNOFilter, QStringLiteral("厂商编号：")) << filterControl(ProviderFilter, QStringLiteral("厂商名称："));
    framework::setFilterHint(filters, QLatin1String(ProviderFilter), QStringLiteral("可输入供应商名称或助记码"));
    db::Dataset& ds = AdoItem;
    // Column names have to match the aliases selected in BuildQuery. ID, ListNO, GoodsNO and Money
    // are declared hidden but are still selected.
    DeclareColumn(ds, "ID", QStringLiteral("ID"), db::FieldType::Integer, false);
    DeclareColumn(ds, "ListNO", QStringLiteral("ListNO"), db::FieldType::String, false);
    DeclareColumn(ds, "BillNO", QStringLiteral("托外单号"));
    DeclareColumn(ds, "Create_Date", QStringLiteral("托外日期"), db::FieldType::DateTime);
    // The format can only be set once the column has been declared, hence the interleaved order.
    ds.field(QStringLiteral("Create_Date")).displayFormat = QStringLiteral("yyyy-M-d");
    DeclareColumn(ds, "ProviderNO", QStringLiteral("厂商编号"), db::FieldType::Integer);
    ds.field(QStringLiteral("ProviderNO")).displayFormat = QStringLiteral("0000");
    DeclareColumn(ds, "ProviderName", QStringLiteral("加工厂商"));
    DeclareColumn(ds, "GoodsNO", QStringLiteral("物料号"), db::FieldType::Integer, false);
    DeclareColumn(ds, "GoodsNO_BM", QStringLiteral("物料编号"));
    DeclareColumn(ds, "GoodsName", QStringLiteral("物料名称"));
    DeclareColumn(ds, "Unit", QStringLiteral("单位"));
    DeclareColumn(ds, "Price", QStringLiteral("单价"), db::FieldType::Float);
    DeclareColumn(ds, "Qty", QStringLiteral("托外数量"), db::FieldType::Float);
    DeclareColumn(ds, "Money", QStringLiteral("托外金额"), db::FieldType::Float, false);
    DeclareColumn(ds, "AQty", QStringLiteral("入库耗用"), db::FieldType::Float);
    DeclareColumn(ds, "SQty", QStringLiteral("剩余数量"), db::FieldType::Float);
    DeclareColumn(ds, "SaleOrder", QStringLiteral("指令单号"));
    DeclareColumn(ds, "ProductNO", QStringLiteral("产品货号"));
    DeclareColumn(ds, "Memo1", QStringLiteral("备注"));
}

// One row per outgoing line. Receipts are summed per outID before the join: joined directly, a
// line with two receipts would appear twice and its Qty would count double in the footer. With 100
// sent and receipts using 30 and 20, AQty is 50 and SQty is 50; with no receipt AQty is null and
// SQty stays 100. The State test also drops lines without a bill, despite the outer join. Bill
// memo "x" and line memo "y" give "x.y", and the dot appears only when both have text.
QString TfrmGoodsTWTrack::BuildQuery()
{
    const db::Dialect& dl = dm().conn().dialect();
    QString sql = QStringLiteral("SELECT a.ID, a.ListNO, b.BillNO, b.Create_Date, b.ProviderNO, p.ProviderName, a.GoodsNO, a.GoodsNO_BM,"
                                 " a.GoodsName, a.Unit, a.Price, a.Qty, a.Price * a.Qty AS Money, c.Qty AS AQty,"
                                 " COALESCE(a.Qty, 0) - COALESCE(c.Qty, 0) AS SQty, a.SaleOrder, a.ProductNO, ")
                  + dl.concat({ dl.isNull(QStringLiteral("b.Memo"), QStringLiteral("''")),
                                QStringLiteral("CASE WHEN b.Memo <> '' AND a.Memo1 <> '' THEN '.' ELSE '' END"),
                                dl.isNull(QStringLiteral("a.Memo1"), QStringLiteral("''")) })
                  + QStringLiteral(" AS Memo1 FROM GoodsOutTW_Item a"
                                   " LEFT OUTER JOIN GoodsOutTW_Master b ON a.ListNO = b.ListNO"
                                   " LEFT OUTER JOIN Providers p ON b.ProviderNO = p.ProviderNO"
                                   " LEFT OUTER JOIN (SELECT outID, SUM(Qty) AS Qty FROM GoodsINTW_Detail GROUP BY outID) c ON a.ID = c.outID"
                                   " WHERE (b.State = 1)")
                  + dateCondition() + commonFilters(QStringLiteral("a"));
    const QString memo = filterText(QLatin1String(MemoFilter));
    // Searches the line memo and the bill memo separately, not the joined text. The closing
    // bracket matters: an unbracketed OR would let rows past the date and other filters.
    if (!memo.isEmpty())
        sql += QStringLiteral(" AND (") + containsLike(dl, QStringLiteral("a.Memo1"), memo) + QStringLiteral(" OR ")
               + containsLike(dl, QStringLiteral("b.Memo"), memo) + QLatin1Char(')');
    const QString numbers = filterText(QLatin1String(ProviderNOFilter)).trimmed();
    if (!numbers.isEmpty()) {
        // Supplier numbers only: the list goes into the statement as integers.
        QList<int> list;
        // Text that does not parse, or that yields no number, is refused with a message; the empty
        // return makes bbFindClick stop.
        if (!parseGoodsNumbers(numbers, list) || list.isEmpty()) {
            dm().prompt().message(QStringLiteral("[厂商编号]只能输入以逗号分隔的数字，请修正！"), QStringLiteral("提示"),
                                  core::Icon::Information, core::Ok, core::Ok);
            return {};
        }
        // The list is written from the parsed integers, not from the typed text: 12 and 35 become
        // "IN (12,35)".
        QStringList text;
        for (int n : list)
            text << QString::number(n);
        sql += QStringLiteral(" AND (b.ProviderNO IN (") + text.join(QLatin1Char(',')) + QStringLiteral("))");
    }
    return sql + QStringLiteral(" ORDER BY b.BillNO, a.ID");
}

// Applies the decimal settings, tints and totals once the result is open. Price gets no total,
// since adding unit prices has no meaning.
void TfrmGoodsTWTrack::AdoItemAfterOpen()
{
    const core::SysParams& s = dm().sys;
    for (const char* f : { "Qty", "AQty", "SQty" })
        format(AdoItem, f, s.QtyPoint);
    format(AdoItem, "Price", s.PricePoint);
    format(AdoItem, "Money", s.MoneyPoint);
    core::Tint(AdoItem, QStringLiteral("AQty"), core::InfoColour, core::TintAt::Footer);
    for (const char* green : { "SQty", "Money" })
        core::Tint(AdoItem, QLatin1String(green), core::MoneyGreen, core::TintAt::Footer);
    gridFooters = { ColumnFooter { QStringLiteral("GoodsName"), FooterKind::Static, QStringLiteral("合计") },
                    ColumnFooter { QStringLiteral("Qty"), FooterKind::Sum, {} }, ColumnFooter { QStringLiteral("AQty"), FooterKind::Sum, {} },
                    ColumnFooter { QStringLiteral("SQty"), FooterKind::Sum, {} },
                    ColumnFooter { QStringLiteral("Money"), FooterKind::Sum, {} } };
    framework::TfrmFBase1::AdoItemAfterOpen();
    Q_EMIT focusGrid();
}

// ---- 托外成本分析 ---------------------------------------------------------------------------

TfrmGoodsTWCost::TfrmGoodsTWCost(core::TDM& dm, QObject* parent)
    : TfrmGoodsTWQuery(dm, QStringLiteral("托外成本分析"), 1017, parent)
{
    // There are no memo or supplier number boxes here, because this window's statement applies
    // only the shared filters.
    filters << filterControl(DateFrom, QStringLiteral("日期范围："), EditorKind::Date)
            << filterControl(DateTo, QStringLiteral("至"), EditorKind::Date)
            << filterControl(OrderFilter, QStringLiteral("指令单号：")) << filterControl(BillNOFilter, QStringLiteral("托外单号："))
            << filterControl(NameFilter, QStringLiteral("物料名称：")) << filterControl(ProductFilter, QStringLiteral("产品货号："))
            << filterControl(CodeFilter, QStringLiteral("物料编号：")) << filterControl(ProviderFilter, QStringLiteral("厂商名称："));
    framework::setFilterHint(filters, QLatin1String(ProviderFilter), QStringLiteral("可输入供应商名称或助记码"));
    db::Dataset& ds = AdoItem;
    // As in the tracking window, these names must match the aliases of the statement; outListNO
    // and GoodsNO are hidden.
    DeclareColumn(ds, "outListNO", QStringLiteral("outListNO"), db::FieldType::String, false);
    DeclareColumn(ds, "BillNO", QStringLiteral("托外单号"));
    DeclareColumn(ds, "Create_Date", QStringLiteral("托外日期"), db::FieldType::DateTime);
    ds.field(QStringLiteral("Create_Date")).displayFormat = QStringLiteral("yyyy-M-d");
    DeclareColumn(ds, "ProviderNO", QStringLiteral("厂商编号"), db::FieldType::Integer);
    ds.field(QStringLiteral("ProviderNO")).displayFormat = QStringLiteral("0000");
    DeclareColumn(ds, "ProviderName", QStringLiteral("加工厂商"));
    DeclareColumn(ds, "GoodsNO", QStringLiteral("物料号"), db::FieldType::Integer, false);
    DeclareColumn(ds, "GoodsNO_BM", QStringLiteral("物料编号"));
    DeclareColumn(ds, "GoodsName", QStringLiteral("物料名称"));
    DeclareColumn(ds, "Unit", QStringLiteral("单位"));
    DeclareColumn(ds, "Qty", QStringLiteral("数量"), db::FieldType::Float);
    DeclareColumn(ds, "JGMoney", QStringLiteral("加工费"), db::FieldType::Float);
    DeclareColumn(ds, "CLMoney", QStringLiteral("材料成本"), db::FieldType::Float);
    DeclareColumn(ds, "CostPrice", QStringLiteral("成本价"), db::FieldType::Float);
    DeclareColumn(ds, "SaleOrder", QStringLiteral("指令单号"));
    DeclareColumn(ds, "ProductNO", QStringLiteral("产品货号"));
}

// One row per outgoing bill and received material, merging receipts that agree in the grouped
// columns. The date range applies to the outgoing bill, not the receipt. No input is refused here,
// so the result is never empty.
QString TfrmGoodsTWCost::BuildQuery()
{
    // Both sums are reused inside the cost price, so the shown amounts and the price come from the
    // same expressions. Receiving 100 at a fee of 2, with 150 units of material used at 1.2, gives
    // 200 + 180 and a cost price of 3.8. A missing price counts as 0, and a total quantity of 0
    // gives a cost price of 0 instead of a division error.
    const QString fee = QStringLiteral("SUM(COALESCE(a.Price, 0) * a.Qty)");
    const QString material = QStringLiteral("SUM(COALESCE(d.CLMoney, 0))");
    // Two subqueries keep each receipt line single, or its quantity and fee would be summed
    // repeatedly. f picks the lowest outgoing line ID per bill and GoodsNO1, and that line
    // supplies the order and product numbers; d totals the material used per receipt line, valued
    // at the outgoing line's price. Receipts not tied to an outgoing bill are left out.
    const QString sql =
        QStringLiteral("SELECT a.outListNO, a.GoodsNO, a.GoodsNO_BM, a.GoodsName, a.Unit, b.Create_Date, b.BillNO, b.ProviderNO,"
                       " b.ProviderName, a1.SaleOrder, a1.ProductNO, SUM(a.Qty) AS Qty, ")
        + fee + QStringLiteral(" AS JGMoney, ") + material + QStringLiteral(" AS CLMoney, CASE WHEN SUM(a.Qty) = 0 THEN 0 ELSE (") + fee
        + QStringLiteral(" + ") + material
        + QStringLiteral(") / SUM(a.Qty) END AS CostPrice"
                         " FROM GoodsIN_Item a"
                         " LEFT OUTER JOIN (SELECT ListNO, GoodsNO1, MIN(ID) AS ID FROM GoodsOutTW_Item GROUP BY ListNO, GoodsNO1) f"
                         " ON f.ListNO = a.outListNO AND f.GoodsNO1 = a.GoodsNO"
                         " LEFT OUTER JOIN GoodsOutTW_Item a1 ON a1.ID = f.ID"
                         " LEFT OUTER JOIN GoodsOutTW_Master b ON a.outListNO = b.ListNO"
                         " LEFT OUTER JOIN (SELECT x.ListNO, x.DetailNO, SUM(x.Qty * COALESCE(y.Price, 0)) AS CLMoney"
                         " FROM GoodsINTW_Detail x INNER JOIN GoodsOutTW_Item y ON x.outID = y.ID GROUP BY x.ListNO, x.DetailNO) d"
                         " ON a.ListNO = d.ListNO AND a.DetailNO = d.DetailNO"
                         " WHERE (a.outListNO IS NOT NULL)")
        + dateCondition() + commonFilters(QStringLiteral("a1"))
        + QStringLiteral(" GROUP BY a.GoodsNO, a.GoodsNO_BM, a.GoodsName, a.Unit, a.outListNO, b.Create_Date, b.BillNO, b.ProviderNO,"
                         " b.ProviderName, a1.SaleOrder, a1.ProductNO ORDER BY b.BillNO, a.GoodsNO_BM");
    return sql;
}

// Quantities use QtyPoint_G here, not the QtyPoint of the tracking window. The cost price is
// tinted but not totalled, because it is a ratio that cannot be added across rows.
void TfrmGoodsTWCost::AdoItemAfterOpen()
{
    const core::SysParams& s = dm().sys;
    format(AdoItem, "Qty", s.QtyPoint_G);
    format(AdoItem, "CostPrice", s.PricePoint);
    format(AdoItem, "JGMoney", s.MoneyPoint);
    format(AdoItem, "CLMoney", s.MoneyPoint);
    for (const char* green : { "Qty", "CostPrice" })
        core::Tint(AdoItem, QLatin1String(green), core::MoneyGreen, core::TintAt::Column);
    gridFooters = { ColumnFooter { QStringLiteral("GoodsName"), FooterKind::Static, QStringLiteral("合计") },
                    ColumnFooter { QStringLiteral("Qty"), FooterKind::Sum, {} },
                    ColumnFooter { QStringLiteral("JGMoney"), FooterKind::Sum, {} },
                    ColumnFooter { QStringLiteral("CLMoney"), FooterKind::Sum, {} } };
    framework::TfrmFBase1::AdoItemAfterOpen();
    Q_EMIT focusGrid();
}

} // namespace materials
