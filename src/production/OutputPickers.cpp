/*
 * Builds the SQL for four pick lists of source rows that still have an open quantity, and sets up
 * their filter boxes and grid columns. A find calls the picker's BuildQuery, which settles the
 * process, joins a subquery of summed output to the source rows and adds the filter conditions;
 * the text goes into the shared form state before the base class find runs. Once the rows are
 * open, the afterOpen hook titles and formats the columns. ProcessName is shared state: it must be
 * settled before SQL text that contains it is built.
 */
#include "production/OutputPickers.h"

#include "core/Captions.h"
#include "core/SizeSql.h"
#include "core/Tints.h"
#include "framework/PickerRegistry.h"
#include "production/BillSetup.h"
#include "sales/OrderOpenQty.h"
#include "sales/SalesCommon.h"

namespace production {

using framework::ColumnFooter;
using framework::EditorKind;
using framework::FooterKind;
using sales::Label;

namespace {

// Both names are offered in the process box, compared in code and written into the SQL as
// ProcessName, so they must match the text stored in Output_Item exactly.
const QString kPress = QStringLiteral("压机");
const QString kSheet = QStringLiteral("出片");
// Open quantity of a source row, for queries where a is the source line and c the summed output.
// The outer join gives NULL for a line with no output, so COALESCE is needed: 100 ordered and no
// output gives 100 - 0 = 100, where plain subtraction would give NULL and the line would fail the
// WHERE test.
const QString kOpen = QStringLiteral("(COALESCE(a.Qty, 0) - COALESCE(c.Qty, 0))");

// Writes the same format that dateCondition parses; changing one without the other would make the
// default dates unreadable there.
QString isoDate(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

} // namespace

// ---- shared ---------------------------------------------------------------------------------

TfrmOutputPicker::TfrmOutputPicker(core::TDM& dm, const QString& caption, QObject* parent)
    : framework::TfrmGetBase1(dm, QStringLiteral("GetBase1"), parent)
{
    setCaption(caption);
    // Default hook, with the column titles for production lines. The sample and order pickers
    // replace it in their own constructors, so a change here does not reach them.
    AdoGetData.afterOpen = [this](db::Dataset&) { setupRows({}); };
}

// Copies the process and press boxes into the public fields. An empty process falls back to 压机,
// while an empty press kind stays empty and later adds no condition. The code follows from the
// name: 出片 gives 02, anything else 01.
void TfrmOutputPicker::takeProcess()
{
    ProcessName = filterText(QLatin1String(ProcessFilter));
    if (ProcessName.isEmpty())
        ProcessName = kPress;
    ProcessCode = ProcessName == kSheet ? QStringLiteral("02") : QStringLiteral("01");
    PressKind = filterText(QLatin1String(PressFilter));
}

// BuildQuery runs first because it also sets the process fields, and the base find comes last so
// that the new SQL and the size flag are already in place.
void TfrmOutputPicker::bbFindExecute()
{
    dm().form.PickerSQL = BuildQuery();
    dm().form.PickerShowsSizes = true;
    framework::TfrmGetBase1::bbFindExecute();
}

QString TfrmOutputPicker::dateCondition(const QString& expr) const
{
    // The box holds its state as text; anything but "1" counts as unticked and adds no condition.
    if (filterText(QLatin1String(DateBox)) != QLatin1String("1"))
        return {};
    const QDate from = QDate::fromString(filterText(QLatin1String(DateFrom)), QStringLiteral("yyyy-MM-dd"));
    const QDate to = QDate::fromString(filterText(QLatin1String(DateTo)), QStringLiteral("yyyy-MM-dd"));
    // A ticked box with an unreadable date gives an empty list, not a list that silently ignores
    // the date filter.
    if (!from.isValid() || !to.isValid())
        return QStringLiteral(" AND (1 = 0)");
    return QStringLiteral(" AND ") + sales::DateBetween(dm(), expr, from, to);
}

QString TfrmOutputPicker::like(const char* box, const QString& expr) const
{
    return sales::LikeFilter(dm(), filters, box, expr);
}

// Runs each time the dataset opens. The titles set here are defaults, so a picker that wants
// another title for a column must call Label again after this method.
void TfrmOutputPicker::setupRows(const QStringList& qtyLabels)
{
    core::TDM& d = dm();
    db::Dataset& ds = AdoGetData;
    sales::SetupProductColumns(d, ds);
    for (const char* hidden : { "ListNO", "BillNO", "MakeID", "ProductID", "EmployeeID", "CustomerNO", "P_ID" })
        Label(ds, QLatin1String(hidden), {}, false);
    Label(ds, QStringLiteral("Customer"), QStringLiteral("客户"));
    // The production order's date; pickers over other bills title it again.
    Label(ds, QStringLiteral("Create_Date"), QStringLiteral("指令日期"));
    Label(ds, QStringLiteral("MachineNO"), QStringLiteral("机台号"));
    Label(ds, QStringLiteral("EmployeeName"), QStringLiteral("生产人"));
    Label(ds, QStringLiteral("Place"), QStringLiteral("交货点"));
    Label(ds, QStringLiteral("Memo1"), QStringLiteral("备注"));
    // An empty list selects the default titles. Any other list needs at least three entries,
    // because the loop below reads labels 0 to 2 in the order of the qty fields.
    const QStringList labels = qtyLabels.isEmpty() ? QStringList{ QStringLiteral("投产数"), QStringLiteral("已产数"), QStringLiteral("余数") }
                                                   : qtyLabels;
    const char* const qty[] = { "Qty", "AQty", "SQty" };
    // Fields that the query did not return are skipped, here and again for the footers.
    for (int i = 0; i < 3; ++i)
        if (ds.hasField(QLatin1String(qty[i]))) {
            Label(ds, QLatin1String(qty[i]), labels[i]);
            ds.field(QLatin1String(qty[i])).displayFormat = core::DecimalFormatMask(d.sys.QtyPoint);
        }
    core::Tint(ds, QStringLiteral("SQty"), core::MoneyGreen);
    // The sums are appended after this call, so they follow whatever footers it has set up.
    FinishPickerColumns(ds, footers);
    for (const char* f : qty)
        if (ds.hasField(QLatin1String(f)))
            footers << ColumnFooter{ QLatin1String(f), FooterKind::Sum, {} };
}

// ---- production lines -------------------------------------------------------------------------

TfrmGetOrder3::TfrmGetOrder3(core::TDM& dm, QObject* parent) : TfrmOutputPicker(dm, QStringLiteral("选取指令数据"), parent)
{
    // The texts are passed to SetCaptionLabel before the filter list is built, because the list
    // takes its own copy of them.
    QString productLabel = QStringLiteral("型号：");
    QString typeLabel = QStringLiteral("类型：");
    core::SetCaptionLabel(dm, productLabel, QStringLiteral("ProductNO"));
    core::SetCaptionLabel(dm, typeLabel, QStringLiteral("Type"));
    const QDate today = dm.clk().today();
    // The date box starts unticked, so the dates beside it take effect once it is ticked. The
    // starting pair 小压机 and 压机 agrees with what filterEdited would offer for that press kind.
    filters = {
        { QLatin1String(BillNOFilter), QStringLiteral("指令号："), EditorKind::Text, {}, {}, true },
        { QLatin1String(CustomerFilter), QStringLiteral("客户："), EditorKind::Text, {}, {}, true },
        { QLatin1String(DateBox), QStringLiteral("投产日期："), EditorKind::Check, {}, QStringLiteral("0"), true },
        { QLatin1String(DateFrom), {}, EditorKind::Date, {}, isoDate(sales::SpanStart(dm, dm.sys.OrderDays, 10)), true },
        { QLatin1String(DateTo), QStringLiteral("至"), EditorKind::Date, {}, isoDate(today), true },
        { QLatin1String(ProductNOFilter), productLabel, EditorKind::Text, {}, {}, true },
        { QLatin1String(TypeFilter), typeLabel, EditorKind::Combo, sales::SystemList(dm, QStringLiteral("产品类型")), {}, true },
        { QLatin1String(OrderBillNOFilter), QStringLiteral("订单号："), EditorKind::Text, {}, {}, true },
        { QLatin1String(PressFilter), QStringLiteral("压机："), EditorKind::ComboList,
          { QStringLiteral("大压机"), QStringLiteral("小压机") }, QStringLiteral("小压机"), true },
        { QLatin1String(ProcessFilter), QStringLiteral("工序："), EditorKind::ComboList, { kPress }, kPress, true },
        { QLatin1String(MachineFilter), QStringLiteral("机台/生产人："), EditorKind::Text, {}, {}, true },
    };
}

void TfrmGetOrder3::filterEdited(const QString& name)
{
    // Other boxes have no dependent choices, so editing them changes nothing here.
    if (name != QLatin1String(PressFilter))
        return;
    framework::FilterControl* process = framework::findFilter(filters, QLatin1String(ProcessFilter));
    if (!process)
        return;
    process->items = filterText(QLatin1String(PressFilter)) == QStringLiteral("大压机") ? QStringList{ kSheet, kPress } : QStringList{ kPress };
    // The old choice may be absent from the new list, so the first entry replaces it. Going from
    // 大压机 with 出片 to 小压机 leaves 压机; going back selects 出片 again.
    process->text = process->items.first();
    Q_EMIT changed();
}

QString TfrmGetOrder3::BuildQuery()
{
    core::TDM& d = dm();
    // Must come before the SQL is put together, since the output subquery filters on ProcessName.
    takeProcess();
    // The subquery c groups by MakeID, so it has at most one row per production line and the join
    // cannot multiply lines. The test is <> 0, not > 0: a line of 100 with 120 output stays listed
    // with -20 open, and one with exactly 100 output drops out.
    QString sql = QStringLiteral("SELECT a.IsGet, a.ID AS MakeID, a.Customer, b.Create_Date, b.ListNO, b.BillNO, a.ProductID, a.ProductNO,"
                                 " a.Type, a.Spec, a.Materials, a.CaiJiao, a.Unit, a.MachineNO, a.EmployeeID, a.EmployeeName, a.Qty,"
                                 " c.Qty AS AQty, %1 AS SQty")
                      .arg(kOpen)
        + core::SizeDiffList(d, {}, QStringLiteral("a"), QStringLiteral("c"))
        + QStringLiteral(" FROM Make_Item a LEFT OUTER JOIN Make_Master b ON a.ListNO = b.ListNO LEFT OUTER JOIN"
                         " (SELECT MakeID, SUM(Qty) AS Qty%1 FROM Output_Item WHERE ProcessName = %2 GROUP BY MakeID) c"
                         " ON a.ID = c.MakeID")
              .arg(core::SizeSumList(d, {}), db::quoted(ProcessName))
        + QStringLiteral(" WHERE (b.BillType = 'A') AND %1 <> 0").arg(kOpen);
    // With the setting off, lines of unaudited production orders are listed too.
    if (d.sys.IsMakeMustCheck)
        sql += QStringLiteral(" AND (b.State = 1)");
    sql += dateCondition(QStringLiteral("b.Create_Date"));
    sql += like(BillNOFilter, QStringLiteral("b.BillNO"));
    sql += like(ProductNOFilter, QStringLiteral("a.ProductNO"));
    sql += like(OrderBillNOFilter, QStringLiteral("a.Order_BillNO"));
    sql += like(CustomerFilter, QStringLiteral("a.Customer"));
    const QString machine = filterText(QLatin1String(MachineFilter));
    // One box searches machine number and worker name, and the brackets keep the OR from escaping
    // the other conditions. Both texts go into a single arg call, which fills the places in one
    // pass, so a typed "%2" is not taken for a placeholder.
    if (!machine.isEmpty())
        sql += QStringLiteral(" AND (%1 OR %2)")
                   .arg(sales::ContainsText(d, QStringLiteral("a.MachineNO"), machine),
                        sales::ContainsText(d, QStringLiteral("a.EmployeeName"), machine));
    sql += like(TypeFilter, QStringLiteral("a.Type"));
    if (!PressKind.isEmpty())
        sql += QStringLiteral(" AND (b.MakeType = %1)").arg(db::quoted(PressKind));
    return sql + QStringLiteral(" ORDER BY b.BillNO, a.ID");
}

// ---- sample deliveries -----------------------------------------------------------------------------

TfrmGetOrder2::TfrmGetOrder2(core::TDM& dm, QObject* parent) : TfrmOutputPicker(dm, QStringLiteral("选取样品发货明细"), parent)
{
    QString productLabel = QStringLiteral("型号：");
    QString typeLabel = QStringLiteral("类型：");
    QString materialsLabel = QStringLiteral("材料：");
    core::SetCaptionLabel(dm, productLabel, QStringLiteral("ProductNO"));
    core::SetCaptionLabel(dm, typeLabel, QStringLiteral("Type"));
    core::SetCaptionLabel(dm, materialsLabel, QStringLiteral("Materials"));
    filters = {
        { QLatin1String(DateBox), QStringLiteral("发货日期："), EditorKind::Check, {}, QStringLiteral("0"), true },
        { QLatin1String(DateFrom), {}, EditorKind::Date, {}, isoDate(sales::SpanStart(dm, dm.sys.OrderDays, 10)), true },
        { QLatin1String(DateTo), QStringLiteral("至"), EditorKind::Date, {}, isoDate(dm.clk().today()), true },
        { QLatin1String(BillNOFilter), QStringLiteral("发货单号："), EditorKind::Text, {}, {}, true },
        { QLatin1String(ProductNOFilter), productLabel, EditorKind::Text, {}, {}, true },
        { QLatin1String(MaterialsFilter), materialsLabel, EditorKind::Text, {}, {}, true },
        { QLatin1String(TypeFilter), typeLabel, EditorKind::Combo, sales::SystemList(dm, QStringLiteral("产品类型")), {}, true },
        { QLatin1String(CustomerFilter), QStringLiteral("客户："), EditorKind::Text, {}, {}, true },
    };
    // Replaces the base hook. setupRows titles Create_Date as the production order's date, so the
    // delivery date title has to be set after it.
    AdoGetData.afterOpen = [this](db::Dataset&) {
        setupRows({ QStringLiteral("发货数"), QStringLiteral("已选数"), QStringLiteral("未选数") });
        Label(AdoGetData, QStringLiteral("Create_Date"), QStringLiteral("发货日期"));
    };
}

QString TfrmGetOrder2::BuildQuery()
{
    core::TDM& d = dm();
    // There is no process box here, so takeProcess is not used and the process is fixed.
    ProcessName = kPress;
    ProcessCode = QStringLiteral("01");
    // Joins the bill's memo and the line's memo with a dot only when both have text: "A" and "B"
    // give "A.B". With a NULL line memo the CASE test is not true, so the result is "A" with no
    // trailing dot.
    const QString memo = QStringLiteral("COALESCE(b.Memo, '') || CASE WHEN b.Memo <> '' AND a.Memo1 <> '' THEN '.' ELSE '' END"
                                        " || COALESCE(a.Memo1, '')");
    // ProductID here carries the delivery line's own ID, and the subquery matches it only against
    // output rows marked 样品; without that mark, equal numbers from other sources would be counted.
    // Output is summed per delivery line, not by process name. The test is > 0, so a line with
    // more output than delivered is not listed, unlike in the other pickers.
    QString sql = QStringLiteral("SELECT 0 AS IsGet, a.ID AS ProductID, b.ListNO, b.BillNO, b.Create_Date, b.CustomerNO, d.Customer,"
                                 " b.Place, a.ProductNO, a.Type, a.Spec, a.Materials, a.CaiJiao, a.Unit, %1 AS Memo1, a.Qty,"
                                 " c.Qty AS AQty, %2 AS SQty")
                      .arg(memo, kOpen)
        + core::SizeDiffList(d, {}, QStringLiteral("a"), QStringLiteral("c"))
        + QStringLiteral(" FROM Sale_Item a LEFT OUTER JOIN Sale_Master b ON b.ListNO = a.ListNO"
                         " LEFT OUTER JOIN Customers d ON d.CustomerNO = b.CustomerNO LEFT OUTER JOIN"
                         " (SELECT ProductID, SUM(Qty) AS Qty%1 FROM Output_Item WHERE Make_ListNO = '样品' GROUP BY ProductID) c"
                         " ON a.ID = c.ProductID")
              .arg(core::SizeSumList(d, {}))
        + QStringLiteral(" WHERE (b.State = 1) AND (b.SaleType = '样品') AND %1 > 0").arg(kOpen);
    sql += dateCondition(QStringLiteral("b.Create_Date"));
    sql += like(BillNOFilter, QStringLiteral("b.BillNO"));
    sql += like(ProductNOFilter, QStringLiteral("a.ProductNO"));
    sql += like(MaterialsFilter, QStringLiteral("a.Materials"));
    sql += like(TypeFilter, QStringLiteral("a.Type"));
    sql += sales::CustomerFilterCondition(d, filters, CustomerFilter, QStringLiteral("b.CustomerNO"));
    return sql + QStringLiteral(" ORDER BY b.BillNO, a.ID");
}

// ---- sales-order lines ------------------------------------------------------------------------------

TfrmGetOrder9::TfrmGetOrder9(core::TDM& dm, QObject* parent) : TfrmGetOrder9(dm, QStringLiteral("选取订单明细数据"), parent) {}

// Shared by both order pickers, which differ in caption and query but use the same filters and
// column titles.
TfrmGetOrder9::TfrmGetOrder9(core::TDM& dm, const QString& caption, QObject* parent) : TfrmOutputPicker(dm, caption, parent)
{
    QString productLabel = QStringLiteral("型号：");
    QString typeLabel = QStringLiteral("类型：");
    QString materialsLabel = QStringLiteral("材料：");
    core::SetCaptionLabel(dm, productLabel, QStringLiteral("ProductNO"));
    core::SetCaptionLabel(dm, typeLabel, QStringLiteral("Type"));
    core::SetCaptionLabel(dm, materialsLabel, QStringLiteral("Materials"));
    filters = {
        { QLatin1String(DateBox), QStringLiteral("订货日期："), EditorKind::Check, {}, QStringLiteral("0"), true },
        { QLatin1String(DateFrom), {}, EditorKind::Date, {}, isoDate(sales::SpanStart(dm, dm.sys.OrderDays, 10)), true },
        { QLatin1String(DateTo), QStringLiteral("至"), EditorKind::Date, {}, isoDate(dm.clk().today()), true },
        { QLatin1String(BillNOFilter), QStringLiteral("订单号："), EditorKind::Text, {}, {}, true },
        { QLatin1String(ProductNOFilter), productLabel, EditorKind::Text, {}, {}, true },
        { QLatin1String(MaterialsFilter), materialsLabel, EditorKind::Text, {}, {}, true },
        { QLatin1String(TypeFilter), typeLabel, EditorKind::Combo, sales::SystemList(dm, QStringLiteral("产品类型")), {}, true },
        { QLatin1String(CustomerFilter), QStringLiteral("客户："), EditorKind::Text, {}, {}, true },
        { QLatin1String(ProcessFilter), QStringLiteral("工序："), EditorKind::ComboList, { kSheet, kPress }, kSheet, true },
    };
    AdoGetData.afterOpen = [this](db::Dataset&) {
        setupRows({ QStringLiteral("订单数"), QStringLiteral("已产数"), QStringLiteral("余数") });
        Label(AdoGetData, QStringLiteral("Create_Date"), QStringLiteral("订货日期"));
        Label(AdoGetData, QStringLiteral("Customer"), QStringLiteral("客户名称"));
    };
}

// RememberedProcess and ExcludedKeys must be set before the form is shown, as the process choices
// are decided here.
void TfrmGetOrder9::FormShow()
{
    framework::TfrmGetBase1::FormShow();
    framework::FilterControl* process = framework::findFilter(filters, QLatin1String(ProcessFilter));
    if (!process)
        return;
    // A bill holding unsaved picked lines keeps picking in their process.
    if (!RememberedProcess.isEmpty() && !sales::IntegerList(ExcludedKeys).isEmpty()) {
        // Leaves a single choice, so the box cannot show a process other than the one orderWhere
        // will use.
        process->items = QStringList{ RememberedProcess };
        process->text = RememberedProcess;
    } else {
        process->items = QStringList{ kSheet, kPress };
        process->text = kSheet;
    }
}

// Reads ProcessName, so orderWhere must have run before. The process stands on the output line x
// and the quantity on its allocation rows y. An output line without allocations falls into a group
// with a NULL ProductID, which matches no order line.
QString TfrmGetOrder9::outputJoin() const
{
    core::TDM& d = dm();
    return QStringLiteral(" LEFT OUTER JOIN (SELECT y.ProductID, SUM(y.Qty) AS Qty%1 FROM Output_Item x LEFT OUTER JOIN Output_Detail y"
                          " ON x.DetailNO1 = y.DetailNO1 AND x.ListNO = y.ListNO WHERE x.ProcessName = %2 GROUP BY y.ProductID) c"
                          " ON a.ProductID = c.ProductID")
        .arg(core::SizeSumList(d, QStringLiteral("y.")), db::quoted(ProcessName));
}

// Besides returning the condition it settles ProcessName and ProcessCode, so it must be called
// before outputJoin. The text uses the aliases a, b and c and fits only queries with those joins.
QString TfrmGetOrder9::orderWhere()
{
    core::TDM& d = dm();
    takeProcess();
    // Overrides what takeProcess read from the box, so the remembered process holds whatever the
    // box contains.
    if (!RememberedProcess.isEmpty() && !sales::IntegerList(ExcludedKeys).isEmpty()) {
        ProcessName = RememberedProcess;
        ProcessCode = ProcessName == kSheet ? QStringLiteral("02") : QStringLiteral("01");
    }
    QString where = QStringLiteral(" WHERE %1 <> 0").arg(kOpen);
    if (d.sys.IsMakeMustCheck)
        where += QStringLiteral(" AND (b.State = 1)");
    where += dateCondition(QStringLiteral("b.Create_Date"));
    where += like(BillNOFilter, QStringLiteral("b.BillNO"));
    where += like(ProductNOFilter, QStringLiteral("a.ProductNO"));
    where += like(MaterialsFilter, QStringLiteral("a.Materials"));
    where += like(TypeFilter, QStringLiteral("a.Type"));
    where += sales::CustomerFilterCondition(d, filters, CustomerFilter, QStringLiteral("b.CustomerNO"));
    const QString excluded = sales::IntegerList(ExcludedKeys);
    // An empty list adds no condition, since NOT IN with empty brackets is not standard SQL.
    if (!excluded.isEmpty())
        where += QStringLiteral(" AND a.ProductID NOT IN (%1)").arg(excluded);
    return where;
}

QString TfrmGetOrder9::BuildQuery()
{
    core::TDM& d = dm();
    // Kept as a separate statement: inside the long concatenation below, the order in which
    // orderWhere and outputJoin run would not be guaranteed, and the join could use the process of
    // the previous find.
    const QString where = orderWhere();
    return QStringLiteral("SELECT a.IsGet, b.CustomerNO, b.Customer, b.Place, b.Create_Date, b.ListNO, b.BillNO, a.ProductID,"
                          " a.ProductNO, a.Type, a.Spec, a.Materials, a.CaiJiao, a.Unit, a.Qty, c.Qty AS AQty, %1 AS SQty")
               .arg(kOpen)
        + core::SizeDiffList(d, {}, QStringLiteral("a"), QStringLiteral("c"))
        + QStringLiteral(" FROM Order_Item a LEFT OUTER JOIN Order_Master b ON a.ListNO = b.ListNO") + outputJoin() + where
        + QStringLiteral(" ORDER BY b.BillNO, a.ProductID");
}

TfrmGetOrder10::TfrmGetOrder10(core::TDM& dm, QObject* parent) : TfrmGetOrder9(dm, QStringLiteral("选取订单汇总数据"), parent) {}

QString TfrmGetOrder10::BuildQuery()
{
    core::TDM& d = dm();
    // Summed rows carry no order line ID, so this text is what leads back to the lines behind a
    // row. It is replaced by each new query and belongs to the rows of that query.
    SummaryPickWhere = orderWhere();
    // Used for both the selected columns and the GROUP BY, so the two cannot drift apart.
    const QString group = QStringLiteral("b.CustomerNO, b.Customer, b.Place, a.ProductNO, a.Type, a.Spec, a.Materials, a.CaiJiao, a.Unit");
    // Lines are filtered before they are summed. With one line of 100 with 60 output and another
    // of 50 with 50 output, the second is dropped first, and the row shows 100, 60 and 40, not
    // 150, 110 and 40.
    return QStringLiteral("SELECT 0 AS IsGet, %1, SUM(a.Qty) AS Qty, SUM(c.Qty) AS AQty, SUM(%2) AS SQty").arg(group, kOpen)
        + core::SizeDiffList(d, QStringLiteral("SUM("), QStringLiteral("a"), QStringLiteral("c"))
        + QStringLiteral(" FROM Order_Item a LEFT OUTER JOIN Order_Master b ON a.ListNO = b.ListNO") + outputJoin() + SummaryPickWhere
        + QStringLiteral(" GROUP BY ") + group + QStringLiteral(" ORDER BY b.CustomerNO, b.Place, a.ProductNO, a.Type");
}

// Makes the pickers available by class name. Each factory call returns a new picker owned by the
// unique_ptr, which is why no QObject parent is passed.
void RegisterOutputPickers()
{
    framework::RegisterPicker(QStringLiteral("TfrmGetOrder3"), [](core::TDM& dm) { return std::make_unique<TfrmGetOrder3>(dm); });
    framework::RegisterPicker(QStringLiteral("TfrmGetOrder2"), [](core::TDM& dm) { return std::make_unique<TfrmGetOrder2>(dm); });
    framework::RegisterPicker(QStringLiteral("TfrmGetOrder9"), [](core::TDM& dm) { return std::make_unique<TfrmGetOrder9>(dm); });
    framework::RegisterPicker(QStringLiteral("TfrmGetOrder10"), [](core::TDM& dm) { return std::make_unique<TfrmGetOrder10>(dm); });
}

} // namespace production
