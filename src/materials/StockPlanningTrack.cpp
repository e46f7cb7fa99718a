/*
 * Builds and runs three read-only lists over planning data: requirement lines, purchase order
 * lines with their receipts, and quota lines with their issues. The base class runs the window and
 * turns filter boxes into SQL conditions, while each subclass declares its filters and columns and
 * writes its SELECT in BuildQuery. Showing the window stores a query limited to no rows, and Find
 * clears that limit and rebuilds the query from the current filter texts. Both steps pass the
 * query through TopClause and QuerySQL in the data module's shared form state, so these must be
 * set before the query is run. Once the data is open, formats, tints and footers are applied to
 * the columns present.
 */
#include "materials/StockPlanningTrack.h"

#include "core/Routines.h"
#include "core/SizeSql.h"
#include "core/Sizes.h"
#include "core/Tints.h"
#include "materials/GoodsStock.h"
#include "materials/MaterielRequirement.h"
#include "materials/StockPickers.h"
#include "sales/OrderOpenQty.h"
#include "sales/SalesCommon.h"

namespace materials {

using framework::ColumnFooter;
using framework::EditorKind;
using framework::FooterKind;

namespace {

// BuildQuery of both tracking lists compares the chosen text with these same literals. A text
// changed here alone would match neither branch, and the state filter would then silently let all
// lines through.
const QStringList kStates { QStringLiteral("全部"), QStringLiteral("未完成"), QStringLiteral("已完成") };

// Gives hyphenated text with month and day padded to two digits, which is what FormShow writes
// into the date filters.
QString yyyymmdd(const QDate& d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

TfrmPlanningQuery::TfrmPlanningQuery(core::TDM& dm, const QString& caption, int moduleNo, QObject* parent)
    : framework::TfrmFBase1(dm, caption, moduleNo, parent)
{
}

// Runs the form steps in their fixed order: the filters and columns come from the constructor,
// FormShow fills in the dates and prepares the query, and activation follows.
void TfrmPlanningQuery::open()
{
    FormCreate();
    FormShow();
    FormActivate();
}

// Prepares filters, size columns and an empty query before the base class shows the form. The
// dates have to be filled in first because BuildQuery reads them.
void TfrmPlanningQuery::FormShow()
{
    core::TDM& d = dm();
    const QString from = yyyymmdd(sales::SpanStart(d, d.sys.ReportDays, 7));
    const QString to = yyyymmdd(d.clk().today());
    // Filters are recognised by name alone: one starting with "dt" is a date, and it gets the
    // start of the span if it ends in "From", otherwise today. A new date filter has to follow
    // this naming, as dtInFrom and dtInTo do, or it starts without a date.
    for (framework::FilterControl& f : filters) {
        if (f.name.startsWith(QLatin1String("dt")))
            f.text = f.name.endsWith(QLatin1String("From")) ? from : to;
        // The blank first entry lets the clerk go back to no type at all, which materialConditions
        // reads as no condition.
        if (f.name == QLatin1String("cbType"))
            f.items = QStringList { QString() } + MaterialTypeNames(d);
    }
    // The size columns are rebuilt on each show while the dataset is closed. Removing the old ones
    // first keeps a second show from adding them twice.
    if (!AdoItem.active()) {
        core::RemoveSizeFields(AdoItem);
        core::AddSizeFields(d, AdoItem, false);
    }
    // The window opens with its columns but no rows, so a wide date range costs nothing until the
    // clerk presses Find.
    d.form.TopClause = QStringLiteral(" Top 0 ");
    d.form.QuerySQL = BuildQuery();
    framework::TfrmFBase1::FormShow();
}

// Clears the row limit left by FormShow, without which the list would stay empty, and rebuilds the
// SQL so that it carries the filter texts as they are now.
void TfrmPlanningQuery::bbFindClick()
{
    dm().form.TopClause.clear();
    dm().form.QuerySQL = BuildQuery();
    RefreshQuery();
}

// Dresses the columns after each opening. The subclasses declare different columns, so most steps
// ask for the field first: the requirement list has Money but no AQty or SQty, and the tracking
// lists are the other way round.
void TfrmPlanningQuery::AdoItemAfterOpen()
{
    const core::SysParams& s = dm().sys;
    // m_qtyDecimals is set by each subclass in its constructor, so the quota list can show a
    // different number of decimals from the other two.
    for (const char* f : { "Qty", "AQty", "SQty" })
        if (AdoItem.hasField(QLatin1String(f)))
            AdoItem.field(QLatin1String(f)).displayFormat = core::DecimalFormatMask(m_qtyDecimals);
    if (AdoItem.hasField(QStringLiteral("Price")))
        AdoItem.field(QStringLiteral("Price")).displayFormat = core::DecimalFormatMask(s.PricePoint);
    if (AdoItem.hasField(QStringLiteral("Money")))
        AdoItem.field(QStringLiteral("Money")).displayFormat = core::DecimalFormatMask(s.MoneyPoint);
    // Supplier numbers are padded to four digits: 12 is shown as 0012.
    if (AdoItem.hasField(QStringLiteral("ProviderNO")))
        AdoItem.field(QStringLiteral("ProviderNO")).displayFormat = QStringLiteral("0000");
    // The progress of a purchase or a quota: ordered and open on green, done in the info colour.
    if (Tag() != TfrmMaterielRequirementItem::ModuleNo) {
        // The requirement list is left out because it declares neither AQty nor SQty.
        for (const char* green : { "Qty", "SQty" })
            core::Tint(AdoItem, QLatin1String(green), core::MoneyGreen, core::TintAt::Footer);
        core::Tint(AdoItem, QStringLiteral("AQty"), core::InfoColour, core::TintAt::Footer);
    }
    // The footer list is assigned afresh here and only extended below, so that repeated searches
    // do not pile up footers. It has to be complete before the base class handler runs.
    gridFooters = { ColumnFooter { QStringLiteral("GoodsName"), FooterKind::Static, QStringLiteral("合计") } };
    for (const char* f : { "Qty", "AQty", "SQty", "Money" })
        if (AdoItem.hasField(QLatin1String(f)))
            gridFooters << ColumnFooter { QLatin1String(f), FooterKind::Sum, {} };
    sales::UsedSizeFooters(dm(), AdoItem, gridFooters);
    framework::TfrmFBase1::AdoItemAfterOpen();
    Q_EMIT focusGrid();
}

// Turns the text of one filter box into a condition on expr. Callers append the result straight to
// a WHERE text, so it must bring its own leading AND or be empty.
QString TfrmPlanningQuery::like(const char* box, const QString& expr) const
{
    return sales::LikeFilter(dm(), filters, box, expr);
}

// Builds the conditions on type, code and name that the three lists share. The caller's query must
// join Goods under the alias g and must already have an open WHERE, since each part starts with
// AND.
QString TfrmPlanningQuery::materialConditions() const
{
    core::TDM& d = dm();
    QString out;
    const QString type = filterText(QStringLiteral("cbType"));
    // The box holds a type name while Goods stores a TypeID, so the name is looked up in
    // GoodsType. Several types may match, hence IN instead of an equals sign.
    if (!type.isEmpty())
        out += QStringLiteral(" AND g.TypeID IN (SELECT TypeID FROM GoodsType WHERE %1)").arg(sales::ContainsText(d, QStringLiteral("TypeName"), type));
    out += like("edCode", QStringLiteral("g.GoodsNO_BM"));
    const QString name = filterText(QStringLiteral("edName"));
    // The name is searched in GoodsName and in Recoll. The brackets keep the OR inside this one
    // condition; without them it would let in rows that fail the conditions before it.
    if (!name.isEmpty())
        out += QStringLiteral(" AND (%1 OR %2)")
                   .arg(sales::ContainsText(d, QStringLiteral("g.GoodsName"), name), sales::ContainsText(d, QStringLiteral("g.Recoll"), name));
    return out;
}

// Returns a date range condition on expr, or nothing. With a check box named, the range counts
// only while that box is ticked ("1"); with a null check it counts whenever both dates are valid.
QString TfrmPlanningQuery::dateCondition(const QString& expr, const char* check, const char* from, const char* to) const
{
    if (check && filterText(QLatin1String(check)) != QLatin1String("1"))
        return {};
    QDate a, b;
    sales::FilterDateRange(filters, from, to, a, b);
    // One missing or unreadable date drops the whole condition, so a half-filled range does not
    // narrow the list.
    if (!a.isValid() || !b.isValid())
        return {};
    return QStringLiteral(" AND ") + sales::DateBetween(dm(), expr, a, b);
}

// ---- 物料需求明细 ------------------------------------------------------------------------

TfrmMaterielRequirementItem::TfrmMaterielRequirementItem(core::TDM& dm, QObject* parent)
    : TfrmPlanningQuery(dm, QStringLiteral("物料需求明细"), ModuleNo, parent)
{
    // Sets the decimals for display only; the figures in the query are not rounded.
    m_qtyDecimals = dm.sys.QtyPoint;
    filters << filterControl(DateFrom, QStringLiteral("日期范围："), EditorKind::Date)
            << filterControl(DateTo, QStringLiteral("至"), EditorKind::Date)
            << filterControl("cbPart", QStringLiteral("部位名称："), EditorKind::Combo, sales::SystemList(dm, QStringLiteral("部位名称")))
            << filterControl(StateBox, QStringLiteral("单据类型："), EditorKind::ComboList,
                             { QStringLiteral("全部"), QStringLiteral("未审核"), QStringLiteral("已审核") })
            << filterControl("edColor", QStringLiteral("产品颜色：")) << filterControl("edBill", QStringLiteral("单据编号："))
            << filterControl("edProvider", QStringLiteral("供应商：")) << filterControl("edName", QStringLiteral("物料名称："))
            << filterControl("edProduct", QStringLiteral("货号：")) << filterControl("edCode", QStringLiteral("物料编号："))
            << filterControl("edMemo", QStringLiteral("备注：")) << filterControl("edOrder", QStringLiteral("指令单号："));
    // The starting value matches neither state test in BuildQuery, so audited and unaudited bills
    // are both listed until the clerk chooses one.
    framework::setFilterValue(filters, QLatin1String(StateBox), QStringLiteral("全部"));
    db::Dataset& ds = AdoItem;
    // The field names here must match the column names and aliases in BuildQuery's SELECT, so a
    // column is renamed or added in both places together.
    DeclareColumn(ds, "State", QStringLiteral("审核"), db::FieldType::Bool);
    DeclareColumn(ds, "ListNO", QStringLiteral("ListNO"), db::FieldType::String, false);
    DeclareColumn(ds, "BillNO", QStringLiteral("单据编号"));
    DeclareColumn(ds, "Creator", QStringLiteral("制单人"));
    DeclareColumn(ds, "Create_Date", QStringLiteral("制单日期"), db::FieldType::DateTime);
    ds.field(QStringLiteral("Create_Date")).displayFormat = QStringLiteral("yyyy-M-d");
    DeclareColumn(ds, "Checker", QStringLiteral("审核人"));
    DeclareColumn(ds, "Check_Date", QStringLiteral("审核日期"), db::FieldType::DateTime);
    ds.field(QStringLiteral("Check_Date")).displayFormat = QStringLiteral("yyyy-M-d");
    DeclareColumn(ds, "Part", QStringLiteral("部位名称"));
    DeclareColumn(ds, "GoodsNO", QStringLiteral("物料号"), db::FieldType::Integer, false);
    DeclareColumn(ds, "GoodsNO_BM", QStringLiteral("物料编号"));
    DeclareColumn(ds, "GoodsName", QStringLiteral("物料名称"));
    DeclareColumn(ds, "Processing", QStringLiteral("加工方式"));
    DeclareColumn(ds, "ProviderNO", QStringLiteral("厂商编号"), db::FieldType::Integer, false);
    DeclareColumn(ds, "ProviderName", QStringLiteral("供应商"));
    DeclareColumn(ds, "Unit", QStringLiteral("单位"));
    DeclareColumn(ds, "Qty", QStringLiteral("数量"), db::FieldType::Float);
    DeclareColumn(ds, "Price", QStringLiteral("单价"), db::FieldType::Float);
    DeclareColumn(ds, "Money", QStringLiteral("金额"), db::FieldType::Float);
    DeclareColumn(ds, "Memo1", QStringLiteral("备注"));
    DeclareColumn(ds, "SaleOrder", QStringLiteral("指令单号"));
    DeclareColumn(ds, "ProductNO", QStringLiteral("产品货号"));
    DeclareColumn(ds, "Color", QStringLiteral("产品颜色"));
    DeclareColumn(ds, "UseDept", QStringLiteral("用料部门"));
}

// Lists the lines of requirement bills, one row per line, with the bill's header figures beside
// each. The BillType test also drops lines whose bill is not found, although the bill is joined
// with an outer join.
QString TfrmMaterielRequirementItem::BuildQuery()
{
    core::TDM& d = dm();
    // The null check makes the date range apply without a tick box, as this window has none.
    QString where = QStringLiteral(" WHERE (b.BillType = ") + db::quoted(QStringLiteral("订单物料需求")) + QLatin1Char(')')
                    + dateCondition(QStringLiteral("b.Create_Date"), nullptr);
    const QString state = filterText(QLatin1String(StateBox));
    // A bill that was never audited may have no State at all. NULL fails a comparison with 0, so
    // it needs its own test.
    if (state == QStringLiteral("未审核"))
        where += QStringLiteral(" AND (b.State = 0 OR b.State IS NULL)");
    else if (state == QStringLiteral("已审核"))
        where += QStringLiteral(" AND (b.State = 1)");
    where += like("edBill", QStringLiteral("b.BillNO"));
    // Finds suppliers by ProviderName or Recoll and compares their numbers with the supplier of
    // the line, since here each line carries its own. The purchase tracking list compares the
    // supplier of the bill instead.
    const QString provider = filterText(QStringLiteral("edProvider"));
    if (!provider.isEmpty())
        where += QStringLiteral(" AND (a.ProviderNO IN (SELECT ProviderNO FROM Providers WHERE %1 OR %2))")
                     .arg(sales::ContainsText(d, QStringLiteral("ProviderName"), provider), sales::ContainsText(d, QStringLiteral("Recoll"), provider));
    where += materialConditions() + like("edOrder", QStringLiteral("a.SaleOrder")) + like("edProduct", QStringLiteral("a.ProductNO"));
    // The text may stand in the remark of the line or in that of the bill, so a match on the
    // bill's remark brings in all its lines that pass the other filters.
    const QString memo = filterText(QStringLiteral("edMemo"));
    if (!memo.isEmpty())
        where += QStringLiteral(" AND (%1 OR %2)").arg(sales::ContainsText(d, QStringLiteral("a.Memo1"), memo), sales::ContainsText(d, QStringLiteral("b.Memo"), memo));
    where += like("edColor", QStringLiteral("a.Color")) + like("cbPart", QStringLiteral("a.Part"));
    // Money is worked out in the query and is empty when price or quantity is NULL. The size list
    // follows the remark column directly, so it has to bring its own leading comma. Ordering ends
    // with a.ID so that lines equal in date, bill and material keep a steady order.
    return QStringLiteral("SELECT b.State, a.ListNO, b.BillNO, b.Creator, b.Create_Date, b.Checker, b.Check_Date, a.SaleOrder, a.ProductNO,"
                          " a.Color, a.GoodsNO, g.GoodsNO_BM, g.GoodsName, a.ProviderNO, a.ProviderName, g.Unit, a.Price, a.Qty,"
                          " a.Price * a.Qty AS Money, a.Part, a.UseDept, a.Processing, ")
           + PlanningMemoColumn(d.conn().dialect()) + core::SizeFieldList(d, QStringLiteral("a"))
           + QStringLiteral(" FROM MaterielRequirement_Item a LEFT OUTER JOIN Goods g ON a.GoodsNO = g.GoodsNO"
                            " LEFT OUTER JOIN MaterielRequirement_Master b ON a.ListNO = b.ListNO")
           + where + QStringLiteral(" ORDER BY b.Create_Date, b.BillNO, g.GoodsNO_BM, a.ID");
}

// ---- 采购进度跟踪 ------------------------------------------------------------------------

TfrmStockPlanningTrack::TfrmStockPlanningTrack(core::TDM& dm, QObject* parent)
    : TfrmPlanningQuery(dm, QStringLiteral("采购进度跟踪"), ModuleNo, parent)
{
    // Quantities here are shown with QtyPoint decimals, as in the requirement list, and not with
    // QtyPoint_G as in the quota list.
    m_qtyDecimals = dm.sys.QtyPoint;
    filters << filterControl(DateCheck, QStringLiteral("采购日期："), EditorKind::Check)
            << filterControl(DateFrom, QString(), EditorKind::Date) << filterControl(DateTo, QStringLiteral("至"), EditorKind::Date)
            << filterControl("cbInDate", QStringLiteral("入库日期："), EditorKind::Check)
            << filterControl("dtInFrom", QString(), EditorKind::Date) << filterControl("dtInTo", QStringLiteral("至"), EditorKind::Date)
            << filterControl("cbUnaudited", QStringLiteral("显示未审核的订购单"), EditorKind::Check)
            << filterControl(StateBox, QStringLiteral("完成状态："), EditorKind::ComboList, kStates)
            << filterControl("cbType", QStringLiteral("物料类别："), EditorKind::ComboList)
            << filterControl("edBill", QStringLiteral("采购单号：")) << filterControl("edProvider", QStringLiteral("供应商："))
            << filterControl("edCode", QStringLiteral("物料编号：")) << filterControl("edName", QStringLiteral("物料名称："))
            << filterControl("edOrder", QStringLiteral("指令单号：")) << filterControl("edProduct", QStringLiteral("货号："))
            << filterControl("edMemo", QStringLiteral("备注："));
    // The purchase date range is on from the start, while the receipt date range stays off until
    // ticked. Its dates are filled in by FormShow all the same.
    framework::setFilterValue(filters, QLatin1String(DateCheck), QStringLiteral("1"));
    framework::setFilterValue(filters, QLatin1String(StateBox), QStringLiteral("全部"));
    db::Dataset& ds = AdoItem;
    // State, AQty and SQty are not stored on the order line; BuildQuery works them out under these
    // names.
    DeclareColumn(ds, "State", QStringLiteral("完成"), db::FieldType::Bool);
    DeclareColumn(ds, "ID", QStringLiteral("ID"), db::FieldType::Integer, false);
    DeclareColumn(ds, "ListNO", QStringLiteral("ListNO"), db::FieldType::String, false);
    DeclareColumn(ds, "BillNO", QStringLiteral("采购单号"));
    DeclareColumn(ds, "Create_Date", QStringLiteral("订购日期"), db::FieldType::DateTime);
    ds.field(QStringLiteral("Create_Date")).displayFormat = QStringLiteral("yyyy-M-d");
    DeclareColumn(ds, "GoodsNO", QStringLiteral("物料号"), db::FieldType::Integer, false);
    DeclareColumn(ds, "GoodsNO_BM", QStringLiteral("物料编号"));
    DeclareColumn(ds, "GoodsName", QStringLiteral("物料名称"));
    DeclareColumn(ds, "Unit", QStringLiteral("单位"));
    DeclareColumn(ds, "Price", QStringLiteral("单价"), db::FieldType::Float);
    DeclareColumn(ds, "Qty", QStringLiteral("订购数"), db::FieldType::Float);
    DeclareColumn(ds, "AQty", QStringLiteral("到货数"), db::FieldType::Float);
    DeclareColumn(ds, "SQty", QStringLiteral("在途数"), db::FieldType::Float);
    DeclareColumn(ds, "SaleOrder", QStringLiteral("指令单号"));
    DeclareColumn(ds, "ProductNO", QStringLiteral("产品货号"));
    DeclareColumn(ds, "ProviderNO", QStringLiteral("编号"), db::FieldType::Integer);
    DeclareColumn(ds, "ProviderName", QStringLiteral("供应商名称"));
    DeclareColumn(ds, "Memo1", QStringLiteral("备注"));
    DeclareColumn(ds, "ControlPrice", QStringLiteral("控制单价"), db::FieldType::Integer, false);
    DeclareColumn(ds, "ControlQty", QStringLiteral("控制数量"), db::FieldType::Integer, false);
}

// Sets each purchase order line against the quantities booked on it through spID: c sums the
// receipts and r sums the GoodsOut lines that count against them. Filter conditions on the order
// go into the outer WHERE, but the receipt date goes inside the receipt sum.
QString TfrmStockPlanningTrack::BuildQuery()
{
    core::TDM& d = dm();
    // Net receipts less the ordered quantity: below 0 the line is still open, from 0 up it is
    // complete. With 100 ordered, 80 received and 5 in r this gives 80 - 100 - 5 = -25. COALESCE
    // is needed because a line without receipts or returns has NULL there, and NULL would fail
    // both state tests.
    const QString left = QStringLiteral("(COALESCE(c.Qty, 0) - COALESCE(a.Qty, 0) - COALESCE(r.Qty, 0))");
    // Lines closed by hand in SPClose count as finished whatever is open. The NULL test matters
    // because the condition is also used negated: a single NULL spID in the list would make NOT IN
    // unknown and empty the 未完成 list.
    const QString closed = QStringLiteral("a.ID IN (SELECT spID FROM SPClose WHERE isClose = 1 AND spID IS NOT NULL)");
    // Lines with an empty or zero quantity are left out, such as those the stock deduction found
    // fully covered.
    QString where = QStringLiteral(" WHERE a.Qty > 0 AND b.BillType = ") + db::quoted(QStringLiteral("采购订单"));
    // The filter names Creator without a table, so it is tied to the bill's alias for this join.
    // It is copied first because replace changes its string in place, and the shared filter must
    // stay as it is for other windows.
    if (!d.CreatorFilter.isEmpty())
        where += QString(d.CreatorFilter).replace(QStringLiteral(" AND Creator"), QStringLiteral(" AND b.Creator"));
    // Without the tick only bills with State 1 are listed, so a bill with a NULL State appears
    // only when the box is ticked.
    if (filterText(QStringLiteral("cbUnaudited")) != QLatin1String("1"))
        where += QStringLiteral(" AND (b.State = 1)");
    where += dateCondition(QStringLiteral("b.Create_Date"));
    // The two choices are exact opposites: short and not closed against complete or closed. A
    // change to one has to be mirrored in the other, or lines will be missing from both or appear
    // in both.
    const QString state = filterText(QLatin1String(StateBox));
    if (state == QStringLiteral("未完成"))
        where += QStringLiteral(" AND (%1 < 0) AND NOT (%2)").arg(left, closed);
    else if (state == QStringLiteral("已完成"))
        where += QStringLiteral(" AND ((%1 >= 0) OR %2)").arg(left, closed);
    where += materialConditions();
    where += like("edBill", QStringLiteral("b.BillNO"));
    // The supplier is taken from the order's header, so a match keeps all lines of that order that
    // pass the other filters.
    const QString provider = filterText(QStringLiteral("edProvider"));
    if (!provider.isEmpty())
        where += QStringLiteral(" AND (b.ProviderNO IN (SELECT ProviderNO FROM Providers WHERE %1 OR %2))")
                     .arg(sales::ContainsText(d, QStringLiteral("ProviderName"), provider), sales::ContainsText(d, QStringLiteral("Recoll"), provider));
    where += like("edOrder", QStringLiteral("a.SaleOrder")) + like("edProduct", QStringLiteral("a.ProductNO"));
    const QString memo = filterText(QStringLiteral("edMemo"));
    if (!memo.isEmpty())
        where += QStringLiteral(" AND (%1 OR %2)").arg(sales::ContainsText(d, QStringLiteral("a.Memo1"), memo), sales::ContainsText(d, QStringLiteral("b.Memo"), memo));
    // Receipts and GoodsOut lines are summed per spID before they are joined, so a line received
    // in three deliveries still gives one row and its ordered quantity is footed once. With 100
    // ordered, 80 received and 5 in r, AQty is 75, SQty is 25 and State is 0. A receipt date range
    // does not hide order lines: it limits which receipts are summed, so AQty, SQty, State and the
    // state filter all follow that range.
    return QStringLiteral("SELECT CASE WHEN %1 >= 0 THEN 1 ELSE 0 END AS State, a.ID, a.ListNO, b.BillNO, b.Create_Date, a.GoodsNO,"
                          " g.GoodsNO_BM, g.GoodsName, g.Unit, a.Price, a.Qty, COALESCE(c.Qty, 0) - COALESCE(r.Qty, 0) AS AQty,"
                          " COALESCE(a.Qty, 0) + COALESCE(r.Qty, 0) - COALESCE(c.Qty, 0) AS SQty, a.SaleOrder, a.ProductNO,"
                          " b.ProviderNO, b.ProviderName, a.ControlPrice, a.ControlQty, ")
               .arg(left)
           + PlanningMemoColumn(d.conn().dialect()) + core::SizeSumDiffList(d, QString(), QStringLiteral("a"), QStringLiteral("r"), QStringLiteral("c"))
           + QStringLiteral(" FROM StockPlanning_Item a LEFT OUTER JOIN Goods g ON a.GoodsNO = g.GoodsNO"
                            " LEFT OUTER JOIN StockPlanning_Master b ON a.ListNO = b.ListNO"
                            " LEFT OUTER JOIN (SELECT i.spID, SUM(i.Qty) AS Qty")
           + core::SizeSumList(d, QStringLiteral("i."))
           + QStringLiteral(" FROM GoodsOut_Item i INNER JOIN GoodsOut_Master m ON m.ListNO = i.ListNO AND m.BillType = 3"
                            " WHERE i.spID > 0 GROUP BY i.spID) r ON a.ID = r.spID"
                            " LEFT OUTER JOIN (SELECT x.spID, SUM(x.Qty) AS Qty")
           + core::SizeSumList(d, QStringLiteral("x."))
           + QStringLiteral(" FROM GoodsIN_Item x LEFT OUTER JOIN GoodsIN_Master y ON x.ListNO = y.ListNO WHERE (x.spID > 0)")
           + dateCondition(QStringLiteral("y.Create_Date"), "cbInDate", "dtInFrom", "dtInTo")
           + QStringLiteral(" GROUP BY x.spID) c ON a.ID = c.spID") + where
           + QStringLiteral(" ORDER BY g.GoodsNO_BM, b.ProviderNO, a.SaleOrder, a.ProductNO, a.ID");
}

// ---- 定额领用跟踪 ------------------------------------------------------------------------

TfrmOutPlanningTrack::TfrmOutPlanningTrack(core::TDM& dm, QObject* parent)
    : TfrmPlanningQuery(dm, QStringLiteral("定额领用跟踪"), ModuleNo, parent)
{
    // Quotas are shown with QtyPoint_G decimals, unlike the other two lists.
    m_qtyDecimals = dm.sys.QtyPoint_G;
    filters << filterControl(DateCheck, QStringLiteral("日期范围："), EditorKind::Check)
            << filterControl(DateFrom, QString(), EditorKind::Date) << filterControl(DateTo, QStringLiteral("至"), EditorKind::Date)
            << filterControl(StateBox, QStringLiteral("完成状态："), EditorKind::ComboList, kStates)
            << filterControl("cbType", QStringLiteral("物料类别："), EditorKind::ComboList)
            << filterControl("edDept", QStringLiteral("用料部门：")) << filterControl("edPart", QStringLiteral("部位名称："))
            << filterControl("edCode", QStringLiteral("物料编号：")) << filterControl("edName", QStringLiteral("物料名称："))
            << filterControl("edOrder", QStringLiteral("指令单号：")) << filterControl("edProduct", QStringLiteral("产品货号："))
            << filterControl("edColor", QStringLiteral("颜色：")) << filterControl("edProcessing", QStringLiteral("加工方式："));
    // The date range is on from the start; clearing the tick lists quotas of all dates.
    framework::setFilterValue(filters, QLatin1String(DateCheck), QStringLiteral("1"));
    framework::setFilterValue(filters, QLatin1String(StateBox), QStringLiteral("全部"));
    db::Dataset& ds = AdoItem;
    // State, AQty and SQty are worked out in BuildQuery, while Qty is the quantity of the
    // requirement line itself.
    DeclareColumn(ds, "State", QStringLiteral("完成"), db::FieldType::Bool);
    DeclareColumn(ds, "ID", QStringLiteral("ID"), db::FieldType::Integer, false);
    DeclareColumn(ds, "ListNO", QStringLiteral("ListNO"), db::FieldType::String, false);
    DeclareColumn(ds, "BillNO", QStringLiteral("定额单号"));
    DeclareColumn(ds, "Create_Date", QStringLiteral("核算日期"), db::FieldType::DateTime);
    ds.field(QStringLiteral("Create_Date")).displayFormat = QStringLiteral("yyyy-M-d");
    DeclareColumn(ds, "SaleOrder", QStringLiteral("指令单号"));
    DeclareColumn(ds, "ProductNO", QStringLiteral("产品货号"));
    DeclareColumn(ds, "Color", QStringLiteral("颜色"));
    DeclareColumn(ds, "Part", QStringLiteral("部位"));
    DeclareColumn(ds, "GoodsNO", QStringLiteral("物料号"), db::FieldType::Integer, false);
    DeclareColumn(ds, "GoodsNO_BM", QStringLiteral("物料编号"));
    DeclareColumn(ds, "GoodsName", QStringLiteral("物料名称"));
    DeclareColumn(ds, "Processing", QStringLiteral("加工方式"));
    DeclareColumn(ds, "Unit", QStringLiteral("单位"));
    DeclareColumn(ds, "UseDept", QStringLiteral("用料部门"));
    DeclareColumn(ds, "Qty", QStringLiteral("定额数"), db::FieldType::Float);
    DeclareColumn(ds, "AQty", QStringLiteral("已领数"), db::FieldType::Float);
    DeclareColumn(ds, "SQty", QStringLiteral("待领数"), db::FieldType::Float);
    DeclareColumn(ds, "Memo1", QStringLiteral("备注"));
    DeclareColumn(ds, "Price", QStringLiteral("单价"), db::FieldType::Float, false);
}

// Sets each requirement line against what GoodsOut_Detail has issued on it. Here spID holds the ID
// of the requirement line, not that of an order line as in the purchase query.
QString TfrmOutPlanningTrack::BuildQuery()
{
    core::TDM& d = dm();
    // The quantity still to be issued, so above 0 means open, the reverse of the sign in the
    // purchase query. NULL counts as 0, and a line without issues is open by its whole quota.
    const QString left = QStringLiteral("(COALESCE(a.Qty, 0) - COALESCE(c.Qty, 0))");
    // Lines closed in MRClose count as finished. NULL numbers are kept out because the condition
    // is also used under NOT, where one NULL would make the test unknown for the open lines.
    const QString closed = QStringLiteral("a.ID IN (SELECT spID FROM MRClose WHERE isClose = 1 AND spID IS NOT NULL)");
    // The always-true first condition gives the optional parts something to follow, as each starts
    // with AND. The date is that of the requirement bill.
    QString where = QStringLiteral(" WHERE 1=1") + dateCondition(QStringLiteral("b.Create_Date"));
    // Sums of fractions can leave a tiny rest, so anything up to 0.00001 counts as issued in full:
    // a rest of 0.000004 falls under 已完成, a rest of 0.01 under 未完成.
    const QString state = filterText(QLatin1String(StateBox));
    // 已完成 is what 未完成 leaves out, so every line is in exactly one of them.
    if (state == QStringLiteral("未完成"))
        where += QStringLiteral(" AND (%1 > 0.00001) AND NOT (%2)").arg(left, closed);
    else if (state == QStringLiteral("已完成"))
        where += QStringLiteral(" AND ((%1 <= 0.00001) OR %2)").arg(left, closed);
    where += materialConditions();
    where += like("edDept", QStringLiteral("a.UseDept")) + like("edPart", QStringLiteral("a.Part"));
    where += like("edOrder", QStringLiteral("a.SaleOrder")) + like("edProduct", QStringLiteral("a.ProductNO"))
             + like("edColor", QStringLiteral("a.Color")) + like("edProcessing", QStringLiteral("a.Processing"));
    // The inner join on StockPlanning_Detail keeps only requirement lines that a link row names,
    // and a line with two link rows would appear twice. Issues are summed per line first, so
    // several issues do not multiply rows. With a quota of 50 and 20 issued, AQty is 20 and SQty
    // 30; with nothing issued, AQty stays empty, SQty is 50 and State is 0, since State asks for
    // an issued sum.
    return QStringLiteral("SELECT CASE WHEN c.Qty IS NOT NULL AND a.Qty - c.Qty < 0.00001 THEN 1 ELSE 0 END AS State, a.ID, a.ListNO,"
                          " b.BillNO, b.Create_Date, a.GoodsNO, g.GoodsNO_BM, g.GoodsName, g.Unit, a.Price, a.Part, a.UseDept, a.Qty,"
                          " c.Qty AS AQty, COALESCE(a.Qty, 0) - COALESCE(c.Qty, 0) AS SQty, a.SaleOrder, a.ProductNO, a.Color,"
                          " a.Processing, ")
           + PlanningMemoColumn(d.conn().dialect()) + core::SizeDiffList(d, QString(), QStringLiteral("a"), QStringLiteral("c"))
           + QStringLiteral(" FROM MaterielRequirement_Item a INNER JOIN StockPlanning_Detail p ON a.ID = p.MRID"
                            " LEFT OUTER JOIN Goods g ON g.GoodsNO = a.GoodsNO"
                            " LEFT OUTER JOIN MaterielRequirement_Master b ON a.ListNO = b.ListNO"
                            " LEFT OUTER JOIN (SELECT spID, SUM(Qty) AS Qty")
           + core::SizeSumList(d, QString())
           + QStringLiteral(" FROM GoodsOut_Detail GROUP BY spID) c ON a.ID = c.spID") + where
           + QStringLiteral(" ORDER BY g.GoodsNO_BM, a.ProductNO, a.Part, a.ID");
}

} // namespace materials
