/*
 * Finds requirement lines with something left to issue and offers them grouped by material, order
 * and product number. One shared FROM and WHERE text, quotaSource, feeds the grouped search, the
 * per-line statement of QuotaOpenSql and the lookup in GroupLineIds, so all three agree on what is
 * open. BuildQuery also keeps its filter conditions in m_condition, and GroupLineIds reuses them
 * to break a picked row down into its lines, so a search has to come first.
 */
#include "materials/QuotaPicker.h"

#include "core/SizeSql.h"
#include "core/Sizes.h"
#include "core/Tints.h"
#include "materials/GoodsStock.h"
#include "sales/SalesCommon.h"

namespace materials {

namespace {

// The requirement lines on a purchase order with what was issued against
// them (c), by documents other than listNO when one is given.
QString quotaSource(core::TDM& dm, const QString& listNO)
{
    QString issued = QStringLiteral("SELECT spID, SUM(Qty) AS Qty") + core::SizeSumList(dm, QString())
                     + QStringLiteral(" FROM GoodsOut_Detail");
    // Leaving one document out gives its own quantity back. With a quota of 100, 30 issued by
    // document A and 20 by B, 50 is open in general but 80 as seen from A.
    if (!listNO.isEmpty())
        issued += QStringLiteral(" WHERE ListNO <> ") + db::quoted(listNO);
    // Gives at most one row per requirement line, so the join below cannot repeat a line and count
    // its quota twice.
    issued += QStringLiteral(" GROUP BY spID");
    // DISTINCT keeps a line linked by several purchase orders from appearing several times. The IS
    // NOT NULL matters because NOT IN against a list holding a NULL is never true and would empty
    // the result. The small threshold treats a rounding remainder such as 0.000001 as fully
    // issued. The text ends inside the WHERE, so callers can append further AND conditions
    // directly.
    return QStringLiteral(" FROM MaterielRequirement_Item a"
                          " JOIN (SELECT DISTINCT MRID FROM StockPlanning_Detail) p ON a.ID = p.MRID"
                          " LEFT OUTER JOIN Goods g ON g.GoodsNO = a.GoodsNO"
                          " LEFT OUTER JOIN (")
           + issued
           + QStringLiteral(") c ON a.ID = c.spID"
                            " WHERE a.ID NOT IN (SELECT spID FROM MRClose WHERE (isClose = 1) AND spID IS NOT NULL)"
                            " AND COALESCE(a.Qty, 0) - COALESCE(c.Qty, 0) > 0.00001");
}

} // namespace

// Yields one row per requirement line, not per group, with the line's ID named spID.
QString QuotaOpenSql(core::TDM& dm, const QString& listNO, bool perSize)
{
    QString sql = QStringLiteral("SELECT a.ID AS spID, COALESCE(a.Qty, 0) - COALESCE(c.Qty, 0) AS Qty");
    // The aliases a and c passed here are those quotaSource gives to the requirement line and its
    // issued sums.
    if (perSize)
        sql += core::SizeDiffList(dm, QString(), QStringLiteral("a"), QStringLiteral("c"));
    return sql + quotaSource(dm, listNO);
}

TfrmGetData7::TfrmGetData7(core::TDM& dm, QObject* parent) : framework::TfrmGetBase1(dm, QStringLiteral("GetData7"), parent)
{
    setCaption(QStringLiteral("选取定额单"));
    filters << filterControl("edOrder", QStringLiteral("指令单号：")) << filterControl("edProduct", QStringLiteral("产品货号："))
            << filterControl("edCode", QStringLiteral("物料编号：")) << filterControl("edName", QStringLiteral("物料名称："));
    // No line ID is among the columns, because a row can stand for several requirement lines;
    // GroupLineIds recovers them.
    DeclareColumn(AdoGetData, "SaleOrder", QStringLiteral("指令单号"));
    DeclareColumn(AdoGetData, "ProductNO", QStringLiteral("产品货号"));
    DeclareColumn(AdoGetData, "GoodsNO", QStringLiteral("物料号"), db::FieldType::Integer, false);
    DeclareColumn(AdoGetData, "GoodsNO_BM", QStringLiteral("物料编号"));
    DeclareColumn(AdoGetData, "GoodsName", QStringLiteral("物料名称"));
    DeclareColumn(AdoGetData, "Unit", QStringLiteral("单位"));
    DeclareColumn(AdoGetData, "Price", QStringLiteral("单价"), db::FieldType::Float);
    DeclareColumn(AdoGetData, "SQty", QStringLiteral("待领数"), db::FieldType::Float);
    core::Tint(AdoGetData, QStringLiteral("SQty"), core::MoneyGreen, core::TintAt::Footer);
    footers << framework::ColumnFooter { QStringLiteral("GoodsNO_BM"), framework::FooterKind::Static, QStringLiteral("合计") }
            << framework::ColumnFooter { QStringLiteral("GoodsName"), framework::FooterKind::Count, {} }
            << framework::ColumnFooter { QStringLiteral("SQty"), framework::FooterKind::Sum, {} };
}

void TfrmGetData7::FormShow()
{
    framework::TfrmGetBase1::FormShow();
    dm().form.PickerShowsSizes = true;
}

// Returns the grouped statement and, as a side effect, replaces m_condition.
QString TfrmGetData7::BuildQuery()
{
    QString where;
    auto contains = [&](const char* box, const QString& expr) {
        const QString t = filterText(QLatin1String(box));
        if (!t.isEmpty())
            where += QStringLiteral(" AND ") + containsCondition(expr, t);
    };
    const QString code = filterText(QStringLiteral("edCode"));
    if (!code.isEmpty())
        where += QStringLiteral(" AND a.GoodsNO IN (SELECT GoodsNO FROM Goods WHERE ") + containsCondition(QStringLiteral("GoodsNO_BM"), code)
                 + QLatin1Char(')');
    const QString name = filterText(QStringLiteral("edName"));
    if (!name.isEmpty())
        where += QStringLiteral(" AND a.GoodsNO IN (SELECT GoodsNO FROM Goods WHERE ") + containsCondition(QStringLiteral("GoodsName"), name)
                 + QStringLiteral(" OR ") + containsCondition(QStringLiteral("Recoll"), name) + QLatin1Char(')');
    contains("edOrder", QStringLiteral("a.SaleOrder"));
    contains("edProduct", QStringLiteral("a.ProductNO"));
    const QString excluded = sales::IntegerList(ExcludeIDs);
    // Exclusion works on lines before grouping: if a group holds lines with 40 and 60 open and the
    // first is excluded, the row remains and shows 60.
    if (!excluded.isEmpty())
        where += QStringLiteral(" AND a.ID NOT IN (") + excluded + QLatin1Char(')');
    // Kept so that GroupLineIds applies the same filters and exclusions as the rows on show.
    // Without it, a row could resolve to lines that its SQty does not include.
    m_condition = where;
    core::TDM& d = dm();
    QString sizes;
    // Each size is summed like SQty because the rows are grouped; arg replaces every %1 with the
    // same size column.
    for (const auto& s : core::SizeList(d))
        sizes += QStringLiteral(", SUM(COALESCE(a.%1, 0) - COALESCE(c.%1, 0)) AS %1").arg(s.first);
    // An empty listNO makes every recorded issue count. NULL and empty order or product numbers
    // fall into one group, and the GROUP BY repeats the COALESCE expressions to match the SELECT
    // list.
    return QStringLiteral("SELECT a.IsGet, COALESCE(a.SaleOrder, '') AS SaleOrder, COALESCE(a.ProductNO, '') AS ProductNO, a.GoodsNO,"
                          " g.GoodsNO_BM, g.GoodsName, g.Unit, g.CostPrice AS Price,"
                          " SUM(COALESCE(a.Qty, 0) - COALESCE(c.Qty, 0)) AS SQty")
           + sizes + quotaSource(d, QString()) + where
           + QStringLiteral(" GROUP BY a.IsGet, COALESCE(a.SaleOrder, ''), COALESCE(a.ProductNO, ''), a.GoodsNO, g.GoodsNO_BM,"
                            " g.GoodsName, g.Unit, g.CostPrice"
                            " ORDER BY g.GoodsNO_BM, COALESCE(a.SaleOrder, ''), COALESCE(a.ProductNO, '')");
}

void TfrmGetData7::bbFindExecute()
{
    // BuildQuery runs before the base search, which also brings m_condition into step with the
    // rows about to be shown.
    dm().form.PickerSQL = BuildQuery();
    framework::TfrmGetBase1::bbFindExecute();
    if (AdoGetData.hasField(QStringLiteral("SQty")))
        AdoGetData.field(QStringLiteral("SQty")).displayFormat = core::DecimalFormatMask(dm().sys.QtyPoint_G);
    // The price as the bills show it.
    if (AdoGetData.hasField(QStringLiteral("Price")))
        AdoGetData.field(QStringLiteral("Price")).displayFormat = core::DecimalFormatMask(dm().sys.PricePoint);
    // A group is its material, order and product number as the requirement
    // lines hold them (GroupLineIds finds its lines by them), so only what
    // the issue takes - 待领数 and its sizes - is typed; a double click on
    // any other cell ticks the row.
    typeOnlyTickAnd(QStringLiteral("SQty"));
}

// Reads the group's key from the current row of AdoGetData, so the caller must be positioned on
// the wanted row. Given a listNO, it can also return lines that this document itself has issued in
// full.
QList<qint64> TfrmGetData7::GroupLineIds(const QString& listNO)
{
    QList<qint64> ids;
    // The COALESCE forms mirror the grouping, so a row with an empty order number finds lines
    // holding either NULL or an empty text. The key values are bound, while m_condition is already
    // finished text.
    const QString sql = QStringLiteral("SELECT a.ID") + quotaSource(dm(), listNO) + m_condition
                        + QStringLiteral(" AND COALESCE(a.GoodsNO, 0) = :g AND COALESCE(a.SaleOrder, '') = :o"
                                         " AND COALESCE(a.ProductNO, '') = :p ORDER BY a.ID");
    // Taking the first value works because ID is the sole column. A QVariantMap is ordered by key,
    // so an added GoodsNO column would come first and be returned as the id.
    for (const QVariantMap& r : dm().conn().rows(sql, { { QStringLiteral("g"), AdoGetData.asInt(QStringLiteral("GoodsNO")) },
                                                       { QStringLiteral("o"), AdoGetData.asString(QStringLiteral("SaleOrder")) },
                                                       { QStringLiteral("p"), AdoGetData.asString(QStringLiteral("ProductNO")) } }))
        ids << r.first().toLongLong();
    return ids;
}

} // namespace materials
