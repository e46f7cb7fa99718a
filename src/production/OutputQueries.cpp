/*
 * Turns the filter boxes of a query window into one SELECT over output lines joined to their bill
 * header, then gives the result grid its captions, number formats and footer sums. One base class
 * serves both a detail list and a grouped list, told apart by m_summary. FormShow stores the text
 * from BuildQuery in the shared dm().form.QuerySQL before the base class shows the window; the
 * find button rebuilds that text and refreshes. DrillDownKey and TopClause are shared state as
 * well: BuildQuery uses up the key, so code that depends on the key has to look at it first.
 */
#include "production/OutputQueries.h"

#include "core/Captions.h"
#include "core/Routines.h"
#include "core/SizeSql.h"
#include "core/Sizes.h"
#include "core/Tints.h"
#include "core/WindowHost.h"
#include "sales/OrderOpenQty.h"
#include "sales/SalesCommon.h"

namespace production {

using framework::ColumnFooter;
using framework::EditorKind;
using framework::FooterKind;
using sales::Label;

namespace {

QString isoDate(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

// A drill-down key is an order-line id: whole numbers only reach SQL.
QString orderLineKey(const QString& key)
{
    bool ok = false;
    const qint64 id = key.trimmed().toLongLong(&ok);
    // Text that is no whole number, such as "12a" or an empty key, becomes 0, so the condition
    // built from it is still valid SQL. A key with blanks around it, " 12 ", is trimmed and gives
    // 12.
    return ok ? QString::number(id) : QStringLiteral("0");
}

} // namespace

TfrmOutputQuery::TfrmOutputQuery(core::TDM& dm, const QString& caption, int moduleNo, bool summary, QObject* parent)
    : framework::TfrmFBase1(dm, caption, moduleNo, parent), m_summary(summary)
{
    // The filter list below copies both labels, so the caption calls have to come before it is
    // built.
    QString productLabel = QStringLiteral("型号：");
    QString typeLabel = QStringLiteral("类型：");
    core::SetCaptionLabel(dm, productLabel, QStringLiteral("ProductNO"));
    core::SetCaptionLabel(dm, typeLabel, QStringLiteral("Type"));
    // The choices of the state and kind boxes are compared as literal text in filterConditions. A
    // choice reworded here but not there would match no branch and silently add no condition.
    // Dates are held as yyyy-MM-dd text.
    filters = {
        { QLatin1String(DateFrom), QStringLiteral("日期范围："), EditorKind::Date, {}, isoDate(sales::SpanStart(dm, dm.sys.ReportDays, 7)), true },
        { QLatin1String(DateTo), QStringLiteral("至"), EditorKind::Date, {}, isoDate(dm.clk().today()), true },
        { QLatin1String(StateBox), QStringLiteral("单据类型："), EditorKind::ComboList,
          { QStringLiteral("全部"), QStringLiteral("未审核"), QStringLiteral("已审核") }, QStringLiteral("全部"), true },
        { QLatin1String(KindBox), QStringLiteral("销售类型："), EditorKind::ComboList,
          { QString(), QStringLiteral("大货"), QStringLiteral("样品") }, {}, true },
        { QLatin1String(BillNOFilter), QStringLiteral("产量单号："), EditorKind::Text, {}, {}, true },
        { QLatin1String(MakeBillFilter), QStringLiteral("指令单："), EditorKind::Text, {}, {}, true },
        { QLatin1String(ProductNOFilter), productLabel, EditorKind::Text, {}, {}, true },
        { QLatin1String(TypeFilter), typeLabel, EditorKind::Combo, sales::SystemList(dm, QStringLiteral("产品类型")), {}, true },
        { QLatin1String(CustomerFilter), QStringLiteral("客户："), EditorKind::Text, {}, {}, true },
        { QLatin1String(EmployeeFilter), QStringLiteral("生产人："), EditorKind::Text, {}, {}, true },
        { QLatin1String(ProcessFilter), QStringLiteral("工序："), EditorKind::Text, {}, {}, true },
        { QLatin1String(ExactBox), QStringLiteral("型号、类型完全匹配查询"), EditorKind::Check, {}, QStringLiteral("0"), true },
    };
}

void TfrmOutputQuery::open()
{
    FormCreate();
    FormShow();
    FormActivate();
}

// Returns a run of conditions that each start with " AND", or an empty string when no filter is
// set. It can therefore only be appended after a WHERE clause; both forms of the query in
// BuildQuery supply one first.
QString TfrmOutputQuery::filterConditions()
{
    core::TDM& d = dm();
    QString sql;
    const QString state = filterText(QLatin1String(StateBox));
    // A bill whose State was never written counts as not audited, hence the NULL test. The choice
    // 全部 matches neither branch and leaves the state open.
    if (state == QStringLiteral("未审核"))
        sql += QStringLiteral(" AND (b.State = 0 OR b.State IS NULL)");
    else if (state == QStringLiteral("已审核"))
        sql += QStringLiteral(" AND (b.State = 1)");
    const QString kind = filterText(QLatin1String(KindBox));
    // Without COALESCE a line with a NULL Make_ListNO would compare as unknown and vanish from the
    // bulk list; this way it counts as bulk goods.
    if (kind == QStringLiteral("大货"))
        sql += QStringLiteral(" AND COALESCE(a.Make_ListNO, '') <> '样品'");
    else if (kind == QStringLiteral("样品"))
        sql += QStringLiteral(" AND a.Make_ListNO = '样品'");
    auto like = [&](const char* box, const QString& expr) { sql += sales::LikeFilter(d, filters, box, expr); };
    const bool exact = filterText(QLatin1String(ExactBox)) == QLatin1String("1");
    // Only product number and type obey the exact-match box. An empty box returns before the
    // comparison, because with the box ticked it would otherwise demand lines whose column is
    // blank.
    auto exactOrLike = [&](const char* box, const QString& expr) {
        const QString v = filterText(QLatin1String(box));
        if (v.isEmpty())
            return;
        if (exact)
            sql += QStringLiteral(" AND (%1 = %2)").arg(expr, db::quoted(v));
        else
            like(box, expr);
    };
    like(BillNOFilter, QStringLiteral("b.BillNO"));
    exactOrLike(ProductNOFilter, QStringLiteral("a.ProductNO"));
    like(MakeBillFilter, QStringLiteral("a.Make_BillNO"));
    like(CustomerFilter, QStringLiteral("a.Customer"));
    like(EmployeeFilter, QStringLiteral("a.EmployeeName"));
    like(ProcessFilter, QStringLiteral("a.ProcessName"));
    exactOrLike(TypeFilter, QStringLiteral("a.Type"));
    return sql;
}

// Builds the statement from the current filters. In the detail form it also changes shared state:
// a waiting drill-down key is used once and then cleared, so two calls in a row can give different
// queries.
QString TfrmOutputQuery::BuildQuery()
{
    core::TDM& d = dm();
    const QString from = QStringLiteral(" FROM Output_Item a LEFT OUTER JOIN Output_Master b ON a.ListNO = b.ListNO");
    QDate start, end;
    sales::FilterDateRange(filters, DateFrom, DateTo, start, end);
    const QString dates = QStringLiteral(" WHERE ") + sales::DateBetween(d, QStringLiteral("b.Create_Date"), start, end);
    if (m_summary) {
        // These are the plain columns of the SELECT below, and the two lists have to change
        // together: a column selected without SUM but missing here is refused by PostgreSQL. The
        // price is part of the group, so a worker with 100 pieces at 0.5 and 40 at 0.6 for the
        // same process gets two rows, with wages of 50 and 24.
        const QString group = QStringLiteral("a.EmployeeID, a.EmployeeName, a.ProductNO, a.Type, a.Spec, a.Materials, a.CaiJiao, a.Unit,"
                                             " a.ProcessName, a.MPrice");
        return QStringLiteral("SELECT a.EmployeeID, a.EmployeeName, a.ProductNO, a.Type, a.Spec, a.Materials, a.CaiJiao, a.Unit,"
                              " a.ProcessName, SUM(a.JJQty) AS JJQty, a.MPrice, SUM(a.JJQty * a.MPrice) AS MMoney")
            + core::SizeSumList(d, QStringLiteral("a.")) + from + dates + filterConditions() + QStringLiteral(" GROUP BY ") + group
            + QStringLiteral(" ORDER BY a.EmployeeName, a.ProductNO, a.Type");
    }
    // The memo of the bill and that of the line are shown as one column. The dot appears only when
    // both hold text: "A" and "B" give "A.B", while "A" and a NULL give just "A".
    QString sql = QStringLiteral("SELECT b.State, b.BillNO, b.ListNO, b.Create_Date, a.Make_BillNO, a.Customer, a.ProductID, a.MakeID,"
                                 " a.ProductNO, a.Type, a.Spec, a.Materials, a.CaiJiao, a.Unit, a.ProcessID, a.Process, a.ProcessName,"
                                 " a.MachineNO, a.EmployeeID, a.EmployeeName, a.Qty, a.SpoilRate, a.JJQty, a.MPrice,"
                                 " a.JJQty * a.MPrice AS MMoney, COALESCE(b.Memo, '') || CASE WHEN b.Memo <> '' AND a.Memo1 <> ''"
                                 " THEN '.' ELSE '' END || COALESCE(a.Memo1, '') AS Memo1")
        + core::SizeFieldList(d, QStringLiteral("a")) + from;
    // The key takes the place of the date range, while the other filters still apply. The summary
    // form has already returned above, so it never reads or clears the key.
    if (!d.DrillDownKey.isEmpty()) {
        // Every output line of one order line, whatever its date.
        sql += QStringLiteral(" WHERE a.ProductID = %1").arg(orderLineKey(d.DrillDownKey));
        // Cleared once used, so that the next search in this window goes by its dates again.
        d.DrillDownKey.clear();
        d.form.TopClause.clear();
    } else {
        sql += dates;
    }
    return sql + filterConditions() + QStringLiteral(" ORDER BY b.Create_Date, b.BillNO, a.ProcessID, a.ProductNO, a.Type");
}

void TfrmOutputQuery::FormShow()
{
    core::TDM& d = dm();
    const QString name = core::GetModuleName(d, QString::number(Tag()));
    if (!name.isEmpty())
        setCaption(name);
    // Size columns are added only while the dataset is closed, so showing the window again over
    // open data adds none.
    if (!AdoItem.active())
        core::AddSizeFields(d, AdoItem, false);
    // Opened for an order line it lists at once; else columns only.
    if (d.DrillDownKey.isEmpty() || m_summary)
        d.form.TopClause = QStringLiteral(" Top 0 ");
    // BuildQuery clears the drill-down key, so the test above has to come before this call. The
    // text must also be in place before the base class shows the window.
    d.form.QuerySQL = BuildQuery();
    framework::TfrmFBase1::FormShow();
}

void TfrmOutputQuery::bbFindClick()
{
    // FormShow may have left the clause that limits the first showing to columns only; a real
    // search has to drop it or it would find no rows.
    dm().form.TopClause.clear();
    dm().form.QuerySQL = BuildQuery();
    RefreshQuery();
}

void TfrmOutputQuery::AdoItemAfterOpen()
{
    framework::TfrmFBase1::AdoItemAfterOpen();
    core::TDM& d = dm();
    db::Dataset& ds = AdoItem;
    sales::SetupProductColumns(d, ds);
    // The grouped query selects only EmployeeID of these, hence the field test. ListNO has to stay
    // in the detail query although it is hidden, because the double-click reads it to find the
    // bill.
    for (const char* hidden : { "State", "ListNO", "ProductID", "MakeID", "ProcessID", "EmployeeID" })
        if (ds.hasField(QLatin1String(hidden))) {
            Label(ds, QLatin1String(hidden), {}, false);
            ds.field(QLatin1String(hidden)).tag = 1;
        }
    Label(ds, QStringLiteral("BillNO"), QStringLiteral("产量单号"));
    Label(ds, QStringLiteral("Create_Date"), QStringLiteral("生产日期"));
    Label(ds, QStringLiteral("Make_BillNO"), QStringLiteral("指令单号"), false);
    Label(ds, QStringLiteral("Customer"), QStringLiteral("客户名称"), false);
    Label(ds, QStringLiteral("Process"), QStringLiteral("压机类型"), false);
    Label(ds, QStringLiteral("ProcessName"), QStringLiteral("工序"));
    Label(ds, QStringLiteral("MachineNO"), QStringLiteral("机台号"), false);
    Label(ds, QStringLiteral("EmployeeName"), QStringLiteral("生产人"));
    Label(ds, QStringLiteral("Qty"), QStringLiteral("产量"));
    Label(ds, QStringLiteral("SpoilRate"), QStringLiteral("次品率%"));
    Label(ds, QStringLiteral("JJQty"), QStringLiteral("计件数量"));
    Label(ds, QStringLiteral("MPrice"), QStringLiteral("工价"));
    Label(ds, QStringLiteral("MMoney"), QStringLiteral("工资"));
    Label(ds, QStringLiteral("Memo1"), QStringLiteral("备注"));
    // Qty exists only in the detail query, so the format is set just where the column is present.
    for (const char* f : { "Qty", "JJQty" })
        if (ds.hasField(QLatin1String(f)))
            ds.field(QLatin1String(f)).displayFormat = core::DecimalFormatMask(d.sys.QtyPoint);
    if (ds.hasField(QStringLiteral("MPrice")))
        ds.field(QStringLiteral("MPrice")).displayFormat = core::DecimalFormatMask(d.sys.PricePoint);
    if (ds.hasField(QStringLiteral("MMoney")))
        ds.field(QStringLiteral("MMoney")).displayFormat = core::DecimalFormatMask(d.sys.MoneyPoint);
    core::Tint(ds, QStringLiteral("JJQty"), core::InfoColour, core::TintAt::Footer);
    core::Tint(ds, QStringLiteral("MMoney"), core::MoneyGreen, core::TintAt::Footer);
    // This runs after each opening of the dataset, so the list is emptied first; otherwise every
    // search would add the same footers again.
    gridFooters.clear();
    gridFooters << ColumnFooter{ QStringLiteral("ProductNO"), FooterKind::Static, QStringLiteral("合计") };
    // The grouped query has no Qty column that could be summed.
    if (!m_summary)
        gridFooters << ColumnFooter{ QStringLiteral("Qty"), FooterKind::Sum, {} };
    gridFooters << ColumnFooter{ QStringLiteral("JJQty"), FooterKind::Sum, {} } << ColumnFooter{ QStringLiteral("MMoney"), FooterKind::Sum, {} };
    sales::UsedSizeFooters(d, ds, gridFooters);
}

void TfrmOutputQuery::bbPrintClick()
{
    // The base class's print is passed in as a callback. The qualified name matters: a plain
    // bbPrintClick() would call this override again without end.
    sales::PrintWithUsedSizes(dm(), AdoItem, [this] { framework::TfrmFBase1::bbPrintClick(); });
}

TfrmOutputItem::TfrmOutputItem(core::TDM& dm, QObject* parent)
    : TfrmOutputQuery(dm, QStringLiteral("产量明细查询"), ModuleNo, false, parent)
{
}

void TfrmOutputItem::DBGrid1DblClick()
{
    if (!AdoItem.active() || AdoItem.isEmpty())
        return;
    const QString listNO = AdoItem.asString(QStringLiteral("ListNO"));
    // The header is joined with a LEFT OUTER JOIN, so a line without a header has a NULL ListNO
    // and there is no bill to open.
    if (listNO.isEmpty())
        return;
    // The output bill window, also where output cards are in use.
    core::OpenDrillDown(dm(), QStringLiteral("TfrmOutput"), listNO);
}

// Passes true for the summary, which selects the grouped query. Its rows add up lines of several
// bills and carry no ListNO, so this class defines no double-click of its own.
TfrmOutputGather::TfrmOutputGather(core::TDM& dm, QObject* parent)
    : TfrmOutputQuery(dm, QStringLiteral("产量汇总查询"), ModuleNo, true, parent)
{
}

} // namespace production
