/*
 * Builds the search for purchase lines still open and shows the result for picking. FormShow seeds
 * the date filters and bbFindExecute turns the filter texts into one SQL statement through
 * BuildQuery, leaves it in the shared form state and lets the base search run. What is open is
 * worked out inside the statement from the line's own quantity, the receipts and the supplier
 * returns, so nothing is stored or cached here. Number formats and the cells open to typing are
 * set after each search.
 */
#include "materials/PurchasePicker.h"

#include "core/Routines.h"
#include "core/SizeSql.h"
#include "core/Sizes.h"
#include "core/Tints.h"
#include "materials/GoodsStock.h"
#include "sales/SalesCommon.h"

namespace materials {

TfrmGetData5::TfrmGetData5(core::TDM& dm, QObject* parent) : framework::TfrmGetBase1(dm, QStringLiteral("GetData5"), parent)
{
    setCaption(QStringLiteral("选取采购订单"));
    // The control names are the keys that FormShow and BuildQuery pass to setFilterText and
    // filterText as plain strings, so a rename here must be repeated there.
    filters << filterControl("cbDate", QStringLiteral("订购日期："), framework::EditorKind::Check)
            << filterControl("edFrom", QString(), framework::EditorKind::Date)
            << filterControl("edTo", QStringLiteral("至"), framework::EditorKind::Date)
            << filterControl("edCode", QStringLiteral("物料编号："))
            << filterControl("edName", QStringLiteral("物料名称："))
            << filterControl("edProvider", QStringLiteral("供应商："))
            << filterControl("edOrder", QStringLiteral("指令单号："))
            << filterControl("edProduct", QStringLiteral("产品货号："))
            << filterControl("edMemo", QStringLiteral("备注："));
    // The column names have to match the aliases in the SELECT list of BuildQuery; AQty and SQty
    // exist only as such aliases, not as table columns.
    DeclareColumn(AdoGetData, "ID", QStringLiteral("ID"), db::FieldType::Integer, false);
    DeclareColumn(AdoGetData, "BillNO", QStringLiteral("单据编号"));
    DeclareColumn(AdoGetData, "Create_Date", QStringLiteral("订购日期"), db::FieldType::DateTime);
    AdoGetData.field(QStringLiteral("Create_Date")).displayFormat = QStringLiteral("yyyy-M-d");
    DeclareColumn(AdoGetData, "ProviderNO", QStringLiteral("厂商编号"), db::FieldType::Integer, false);
    DeclareColumn(AdoGetData, "ProviderName", QStringLiteral("供应商名称"));
    DeclareColumn(AdoGetData, "GoodsNO", QStringLiteral("物料号"), db::FieldType::Integer, false);
    DeclareColumn(AdoGetData, "GoodsNO_BM", QStringLiteral("物料编号"));
    DeclareColumn(AdoGetData, "GoodsName", QStringLiteral("物料名称"));
    DeclareColumn(AdoGetData, "Unit", QStringLiteral("单位"));
    DeclareColumn(AdoGetData, "Price", QStringLiteral("单价"), db::FieldType::Float);
    DeclareColumn(AdoGetData, "Qty", QStringLiteral("订购数"), db::FieldType::Float);
    DeclareColumn(AdoGetData, "AQty", QStringLiteral("到货数"), db::FieldType::Float);
    DeclareColumn(AdoGetData, "SQty", QStringLiteral("在途数"), db::FieldType::Float);
    DeclareColumn(AdoGetData, "SaleOrder", QStringLiteral("指令单号"));
    DeclareColumn(AdoGetData, "ProductNO", QStringLiteral("产品货号"));
    DeclareColumn(AdoGetData, "Memo1", QStringLiteral("备注"));
    for (const char* green : { "Qty", "SQty" })
        core::Tint(AdoGetData, QLatin1String(green), core::MoneyGreen, core::TintAt::Footer);
    footers << framework::ColumnFooter { QStringLiteral("GoodsName"), framework::FooterKind::Static, QStringLiteral("合计") }
            << framework::ColumnFooter { QStringLiteral("BillNO"), framework::FooterKind::Count, {} }
            << framework::ColumnFooter { QStringLiteral("Qty"), framework::FooterKind::Sum, {} }
            << framework::ColumnFooter { QStringLiteral("AQty"), framework::FooterKind::Sum, {} }
            << framework::ColumnFooter { QStringLiteral("SQty"), framework::FooterKind::Sum, {} };
}

void TfrmGetData5::FormShow()
{
    framework::TfrmGetBase1::FormShow();
    const QDate today = dm().clk().today();
    // An OrderDays of 0 counts as not set and gives 10 days. The span includes today, hence days -
    // 1 below: with 10 days on the 20th the search starts on the 11th, and with 1 day it covers
    // today alone.
    const int days = dm().sys.OrderDays == 0 ? 10 : dm().sys.OrderDays;
    setFilterText(QStringLiteral("cbDate"), QStringLiteral("1"));
    // Dates are written in the format BuildQuery parses. In another format they would parse as
    // invalid and the date limit would silently drop out.
    setFilterText(QStringLiteral("edFrom"), today.addDays(-(days - 1)).toString(QStringLiteral("yyyy-MM-dd")));
    setFilterText(QStringLiteral("edTo"), today.toString(QStringLiteral("yyyy-MM-dd")));
    dm().form.PickerShowsSizes = true;
}

// Collects the filter conditions in where, each piece starting with AND, then appends them to a
// WHERE that already holds the fixed conditions. An empty filter adds nothing, so with no filters
// every open line is returned.
QString TfrmGetData5::BuildQuery()
{
    core::TDM& dm = this->dm();
    const db::Dialect& dl = dm.conn().dialect();
    QString where;
    // Serves filters on a single column only. Filters that look in two columns are written out
    // below because their OR needs enclosing.
    auto contains = [&](const QString& expr, const char* box) {
        const QString t = filterText(QLatin1String(box));
        if (!t.isEmpty())
            where += QStringLiteral(" AND ") + containsCondition(expr, t);
    };
    // The two limits are independent: if one text is no valid date, only that side is left open.
    if (filterText(QStringLiteral("cbDate")) == QLatin1String("1")) {
        const QDate from = QDate::fromString(filterText(QStringLiteral("edFrom")), QStringLiteral("yyyy-MM-dd"));
        const QDate to = QDate::fromString(filterText(QStringLiteral("edTo")), QStringLiteral("yyyy-MM-dd"));
        if (from.isValid())
            where += QStringLiteral(" AND b.Create_Date >= ") + dl.dayStartLiteral(from);
        // The upper limit is the start of the following day, exclusive. With the 20th typed, an
        // order stamped 15:00 on the 20th is still found, which a comparison with the 20th itself
        // would lose.
        if (to.isValid())
            where += QStringLiteral(" AND b.Create_Date < ") + dl.dayStartLiteral(to.addDays(1));
    }
    const QString code = filterText(QStringLiteral("edCode"));
    if (!code.isEmpty())
        where += QStringLiteral(" AND a.GoodsNO IN (SELECT GoodsNO FROM Goods WHERE ") + containsCondition(QStringLiteral("GoodsNO_BM"), code)
                 + QLatin1Char(')');
    const QString name = filterText(QStringLiteral("edName"));
    // The name may match GoodsName or Recoll. The OR stays inside the subselect, so it cannot
    // loosen the conditions around it.
    if (!name.isEmpty())
        where += QStringLiteral(" AND a.GoodsNO IN (SELECT GoodsNO FROM Goods WHERE ") + containsCondition(QStringLiteral("GoodsName"), name)
                 + QStringLiteral(" OR ") + containsCondition(QStringLiteral("Recoll"), name) + QLatin1Char(')');
    const QString provider = filterText(QStringLiteral("edProvider"));
    if (!provider.isEmpty())
        where += QStringLiteral(" AND b.ProviderNO IN (SELECT ProviderNO FROM Providers WHERE ")
                 + containsCondition(QStringLiteral("ProviderName"), provider) + QStringLiteral(" OR ")
                 + containsCondition(QStringLiteral("Recoll"), provider) + QLatin1Char(')');
    contains(QStringLiteral("a.SaleOrder"), "edOrder");
    contains(QStringLiteral("a.ProductNO"), "edProduct");
    const QString memo = filterText(QStringLiteral("edMemo"));
    // The brackets are essential: AND binds tighter than OR, so without them a match in b.Memo
    // would let through closed, unaudited or fully received lines.
    if (!memo.isEmpty())
        where += QStringLiteral(" AND (") + containsCondition(QStringLiteral("a.Memo1"), memo) + QStringLiteral(" OR ")
                 + containsCondition(QStringLiteral("b.Memo"), memo) + QLatin1Char(')');
    const QString excluded = sales::IntegerList(ExcludeIDs);
    // Skipped for an empty list, since NOT IN () is not valid SQL.
    if (!excluded.isEmpty())
        where += QStringLiteral(" AND a.ID NOT IN (") + excluded + QLatin1Char(')');
    // Ordered plus returned less received: 100 ordered, 60 received and 10 sent back leave 50
    // open, and AQty shows 50. COALESCE is needed because a line without receipts or returns finds
    // no row in c or r, and a NULL would drop it from the result. Receipts and returns are each
    // summed per line before the join; joined row by row, two receipts and two returns would
    // multiply each other. The text is used twice, as SQty and in the WHERE, because a WHERE
    // cannot refer to a select alias.
    const QString open = QStringLiteral("COALESCE(a.Qty, 0) + COALESCE(r.Qty, 0) - COALESCE(c.Qty, 0)");
    // Returns to the supplier (kind 3) name the purchase line in spID; the
    // issue's spID is a requirement line and must not count here.
    return QStringLiteral("SELECT a.IsGet, a.ID, b.BillNO, b.Create_Date, a.GoodsNO, g.GoodsNO_BM, g.GoodsName, g.Unit, a.Price, a.Qty,"
                          " COALESCE(c.Qty, 0) - COALESCE(r.Qty, 0) AS AQty, ")
           + open + QStringLiteral(" AS SQty, a.SaleOrder, a.ProductNO, b.ProviderNO, b.ProviderName, ")
           + dl.concat({ dl.isNull(QStringLiteral("b.Memo"), QStringLiteral("''")),
                         QStringLiteral("CASE WHEN b.Memo <> '' AND a.Memo1 <> '' THEN '.' ELSE '' END"),
                         dl.isNull(QStringLiteral("a.Memo1"), QStringLiteral("''")) })
           + QStringLiteral(" AS Memo1") + core::SizeSumDiffList(dm, QString(), QStringLiteral("a"), QStringLiteral("r"), QStringLiteral("c"))
           + QStringLiteral(" FROM StockPlanning_Item a"
                            " LEFT OUTER JOIN (SELECT spID, SUM(Qty) AS Qty")
           + core::SizeSumList(dm, QString())
           + QStringLiteral(" FROM GoodsIN_Item WHERE spID > 0 GROUP BY spID) c ON a.ID = c.spID"
                            " LEFT OUTER JOIN (SELECT i.spID, SUM(i.Qty) AS Qty")
           + core::SizeSumList(dm, QStringLiteral("i."))
           + QStringLiteral(" FROM GoodsOut_Item i JOIN GoodsOut_Master m ON m.ListNO = i.ListNO AND m.BillType = 3"
                            " WHERE i.spID > 0 GROUP BY i.spID) r ON a.ID = r.spID"
                            " LEFT OUTER JOIN Goods g ON a.GoodsNO = g.GoodsNO"
                            " LEFT OUTER JOIN StockPlanning_Master b ON a.ListNO = b.ListNO"
                            " WHERE a.ID NOT IN (SELECT spID FROM SPClose WHERE (isClose = 1) AND spID IS NOT NULL)"
                            " AND (b.State = 1) AND b.BillType = ")
           + db::quoted(QStringLiteral("采购订单")) + QStringLiteral(" AND ") + open + QStringLiteral(" > 0") + where
           + QStringLiteral(" ORDER BY g.GoodsNO_BM, b.ProviderNO, a.SaleOrder, a.ProductNO");
}

// Runs the search and then sets up the grid. With QtyTyped off, typeOnlyTickAnd gets an empty
// name, which leaves just the tick to type.
void TfrmGetData5::bbFindExecute()
{
    // Must come before the base call, so that the search works with the filters as they stand now
    // and not with an earlier statement.
    dm().form.PickerSQL = BuildQuery();
    framework::TfrmGetBase1::bbFindExecute();
    const core::SysParams& s = dm().sys;
    // Quantities and price follow separate decimal settings, QtyPoint_G here and PricePoint below.
    // The hasField checks guard against a dataset without the column.
    for (const char* f : { "Qty", "AQty", "SQty" })
        if (AdoGetData.hasField(QLatin1String(f)))
            AdoGetData.field(QLatin1String(f)).displayFormat = core::DecimalFormatMask(s.QtyPoint_G);
    if (AdoGetData.hasField(QStringLiteral("Price")))
        AdoGetData.field(QStringLiteral("Price")).displayFormat = core::DecimalFormatMask(s.PricePoint);
    // The material, order, product, supplier and price a picked line takes
    // are the purchase line's: only read here, a double click on them ticks
    // the row. What the receipt takes of the line may be typed over.
    typeOnlyTickAnd(QtyTyped ? QStringLiteral("SQty") : QString());
}

} // namespace materials
