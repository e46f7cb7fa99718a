/*
 * Settles the lines of audited delivery bills by quantity: each settlement is a Sale_JS row with
 * its own quantity, price and date, so one line can be settled in parts at different prices. The
 * queries work out what is settled or open by joining the sum of those rows to each line. runTab
 * turns the filter panel into the SQL of the chosen tab, using the same builders as the two
 * registered procedures. The settling handlers run a dialog, gather Record entries from the line
 * grid and pass them to appendSettlements, which writes them and reruns the report. RememberedLine
 * brings the cursor back after such a rerun, m_lineFilter narrows one run of the record tab to a
 * single line, and InRange holds back single-line writes during a price copy.
 */
#include "finance/ReceiveCheckFP.h"

#include "core/Captions.h"
#include "core/Login.h"
#include "core/Routines.h"
#include "core/SizeSql.h"
#include "core/Tints.h"
#include "db/Dialect.h"
#include "db/SessionProcedures.h"
#include "db/NumberList.h"
#include "finance/ExcelStatement.h"
#include "sales/OrderOpenQty.h"
#include "sales/SalesCommon.h"

namespace finance {

using framework::FooterKind;
using framework::ToolItem;
using sales::Label;

namespace {

const QString kPrice = QStringLiteral("Price");
const QString kFactQty = QStringLiteral("FactQty");
const QString kSaleItem = QStringLiteral("Sale_Item");

// Which part of the lines a statement shows.
enum class Status { All, Open, Settled };

// Reads the filter's own code, where "0" is open and "1" is settled; anything else, the empty text
// included, means all. procStatus reads a different code for the same three states, so the two
// must not be interchanged.
Status statusOf(const QString& isCheck)
{
    return isCheck == QStringLiteral("0") ? Status::Open : isCheck == QStringLiteral("1") ? Status::Settled : Status::All;
}

// The filter without what the records decide: the bills' settled flag and
// settlement date do not apply to settlement by quantity.
SaleFilter lineFilter(SaleFilter f)
{
    f.isCheck.clear();
    f.bySettleDate = false;
    return f;
}

// The records of each line, those of the settlement span only when it is on:
// settled quantity, quantity-weighted price and settled amount.
QString records(core::TDM& dm, const SaleFilter& f)
{
    // GROUP BY leaves at most one row per SaleID, so joining j never multiplies the delivery
    // lines. Records of 10 at 2.00 and 30 at 3.00 give FactQty 40, FactPrice 110 / 40 = 2.75 and
    // FactMoney 110. NULLIF turns a quantity sum of zero into a null price instead of a division
    // by zero.
    const QString span = f.bySettleDate
        ? QStringLiteral(" WHERE ") + sales::DateBetween(dm, QStringLiteral("Create_Date"), f.cStart, f.cEnd)
        : QString();
    return QStringLiteral("(SELECT SaleID, SUM(Qty) AS FactQty, SUM(FactPrice * Qty) / NULLIF(SUM(Qty), 0) AS FactPrice, "
                          "SUM(FactPrice * Qty) AS FactMoney FROM Sale_JS%1 GROUP BY SaleID) j")
        .arg(span);
}

// A partly settled line meets both conditions: 100 delivered with 40 settled is open with 60 and
// settled with 40. COALESCE is needed for open lines because a line without records has a null
// j.FactQty, and the comparison would otherwise drop it.
QString statusCondition(Status s)
{
    switch (s) {
    case Status::Open:
        return QStringLiteral(" AND (a.Qty - COALESCE(j.FactQty, 0) > 0)");
    case Status::Settled:
        return QStringLiteral(" AND (j.FactQty > 0)");
    default:
        return {};
    }
}

// The lines by day with quantity, price and amount of the status: all of a
// line, its open part, or its settled part at the settled price.
QString statementLines(core::TDM& dm, const SaleFilter& f, Status s, bool withStatusCondition, const QString& userColumns = {})
{
    // With isUseSpecYW on, the spec is reduced to a mark saying that there is one. In the summary,
    // lines that differ only in their non-empty specs then fall into one group.
    const db::Dialect& dl = dm.conn().dialect();
    const QString spec = dm.sys.isUseSpecYW
        ? QStringLiteral("CASE WHEN COALESCE(a.Spec, '') = '' THEN NULL ELSE '有' END AS Spec")
        : QStringLiteral("a.Spec");
    // All three variants yield the columns Price, Qty and Money in this order, so summary() and
    // the cross-table's sort by position work for each status. For 100 at 5.00 with 40 settled at
    // 4.50, all gives 100 and 500, open gives 60 and 300, settled gives 40 and 180.
    QString amounts = QStringLiteral("a.Price, a.Qty, a.Price * a.Qty AS Money");
    if (s == Status::Open)
        amounts = QStringLiteral("a.Price, a.Qty - COALESCE(j.FactQty, 0) AS Qty, "
                                 "(a.Qty - COALESCE(j.FactQty, 0)) * a.Price AS Money");
    else if (s == Status::Settled)
        amounts = QStringLiteral("j.FactPrice AS Price, j.FactQty AS Qty, j.FactMoney AS Money");
    // The column order is relied on: Day is third and Price fourteenth when there are no user
    // columns, and runTab sorts the cross-table by these positions. The conditions are appended
    // after arg() has run, so a percent sign in a LIKE pattern is never taken for a placeholder.
    // The INNER join for settled lines drops those without records even when no status condition
    // is asked for.
    return QStringLiteral("SELECT a.ID, b.Create_Date, %1 AS Day, b.CustomerNO, p.Customer, b.Place, a.ProductNO, a.Type, "
                          "%2, a.Materials%6, a.CaiJiao, a.Unit, a.Memo1 AS Memo, %3 "
                          "FROM Sale_Item a INNER JOIN Sale_Master b ON a.ListNO = b.ListNO "
                          "LEFT OUTER JOIN Customers p ON b.CustomerNO = p.CustomerNO %4 JOIN %5 ON a.ID = j.SaleID "
                          "WHERE (b.State = 1)")
               .arg(DayOfMonth(dl, QStringLiteral("b.Create_Date")), spec, amounts,
                    s == Status::Settled ? QStringLiteral("INNER") : QStringLiteral("LEFT OUTER"), records(dm, f), userColumns)
        + SaleConditions(dm, lineFilter(f), true) + (withStatusCondition ? statusCondition(s) : QString());
}

// The lines of the filter for bill counts and the day list: no status, and
// with the settlement span only lines with records inside it.
QString billLines(core::TDM& dm, const SaleFilter& f)
{
    // The join to the lines repeats a bill once per line, so callers count with DISTINCT ListNO.
    // The status is left out on purpose of the conditions, which means the counts and days also
    // cover lines that the chosen status hides.
    QString sql = QStringLiteral("FROM Sale_Item a INNER JOIN Sale_Master b ON a.ListNO = b.ListNO WHERE (b.State = 1)")
        + SaleConditions(dm, lineFilter(f), true);
    // A subquery rather than a join: a line with several records inside the span still appears
    // once.
    if (f.bySettleDate)
        sql += QStringLiteral(" AND (a.ID IN (SELECT SaleID FROM Sale_JS WHERE %1))")
                   .arg(sales::DateBetween(dm, QStringLiteral("Create_Date"), f.cStart, f.cEnd));
    return sql;
}

const QString kSummaryColumns = QStringLiteral("CustomerNO, Customer, Place, ProductNO, Type, Spec, Materials, CaiJiao, Unit");

// The summary: one row per customer, place, product and price.
QString summary(const QString& lines, const QString& extraColumns = {}, const QString& join = {})
{
    // Price is part of the grouping, so one product delivered at 5.00 and at 5.20 gives two rows.
    // The extra columns go into both SELECT and GROUP BY through %1 and must therefore be constant
    // within a group, as a per-customer bill count is. The three-argument arg() replaces in a
    // single pass, so percent signs inside the inserted lines are left alone.
    return QStringLiteral("SELECT s.CustomerNO, s.Customer, s.Place, s.ProductNO, s.Type, s.Spec, s.Materials, s.CaiJiao, "
                          "s.Unit, SUM(s.Qty) AS Qty, s.Price, SUM(s.Money) AS Money%1 FROM (%2) s%3 "
                          "GROUP BY s.CustomerNO, s.Customer, s.Place, s.ProductNO, s.Type, s.Spec, s.Materials, "
                          "s.CaiJiao, s.Unit, s.Price%1 ORDER BY s.CustomerNO, s.Customer, s.Place, s.Type, s.ProductNO, s.Price")
        .arg(extraColumns, lines, join);
}

Status procStatus(const db::ProcParams& p)
{
    // The parameter carries the place of the state in its box: 1 is open, 2 is settled, and
    // anything else means all. runTab translates its Status into this code before it runs the
    // procedures.
    const QString v = db::procParam(p, QStringLiteral("@IsCheck")).toString().trimmed();
    return v == QStringLiteral("1") ? Status::Open : v == QStringLiteral("2") ? Status::Settled : Status::All;
}

} // namespace

void RegisterReceiveCheckFPProcedures()
{
    db::ProcedureRegistry& reg = db::ProcedureRegistry::instance();
    // Both only read: neither takes the database's write lock.
    for (const char* name : { "P_ReceiveCheck_FP", "P_ReceiveCheck_FP1" })
        db::declareSessionOnly(QLatin1String(name));
    // The SQL is built anew at each call, because the spec switch, the filter and the status all
    // shape the text.
    reg.add(QStringLiteral("P_ReceiveCheck_FP"), [](db::Connection&, const db::ProcParams& p, db::Dataset& result) {
        core::TDM& dm = core::TDM::instance();
        result.setSql(statementLines(dm, SaleFilterFromParams(p), procStatus(p), true)
                      + QStringLiteral(" ORDER BY b.CustomerNO, b.Create_Date, a.ID"));
        result.open();
    });
    reg.add(QStringLiteral("P_ReceiveCheck_FP1"), [](db::Connection&, const db::ProcParams& p, db::Dataset& result) {
        core::TDM& dm = core::TDM::instance();
        result.setSql(summary(statementLines(dm, SaleFilterFromParams(p), procStatus(p), true)));
        result.open();
    });
}

// ---- the settlement dialog ---------------------------------------------------------------------

bool TfrmChooseDlg1::BitBtn1Click()
{
    // Warns with the caption of the offending box and reports failure, so the checks below stop at
    // the first bad entry and the user sees one message.
    auto number = [&](const QString& text, const QString& label) {
        double v = 0;
        const bool ok = db::ParseNumber(text, &v);
        if (!ok)
            m_dm.prompt().warn(QStringLiteral("请在“%1”中输入数字。").arg(label));
        return ok;
    };
    if (ShowQty && !number(QtyText, QStringLiteral("本次结算数量")))
        return false;
    // The price box serves two purposes, a price for one line or a uniform price for a range, and
    // the warning uses the caption that fits. When the price is not enabled its text is not
    // checked at all.
    if (priceEnabled() && !number(PriceText, ShowPrice ? QStringLiteral("结算单价") : QStringLiteral("统一单价")))
        return false;
    // Runs after the quantity text has been parsed, so qty() compares a real number. With 60 open,
    // 60 passes and 75 is refused; without a Bound there is no upper limit.
    if (ShowQty && Bound && qty() > *Bound) {
        m_dm.prompt().message(QStringLiteral("不允许超出未结算数量，未结算数量只有") + QString::number(*Bound),
                              QStringLiteral("提示"), core::Icon::Warning);
        return false;
    }
    return true;
}

// ---- the window ------------------------------------------------------------------------------

TfrmReceiveCheck_FP::TfrmReceiveCheck_FP(core::TDM& dm, QObject* parent)
    : TfrmCustomerReconcile(dm, parent), AdoItem(&dm.conn()), AdoItem2(&dm.conn()), AdoItem3(&dm.conn()),
      AdoItem4(&dm.conn()), AdoItem5(&dm.conn()), ADODay(&dm.conn())
{
    const QString count = QStringLiteral("  记录数：");
    // The positions are fixed: runTab, updateActions, the undo, the double click and printing all
    // address the tabs by index 0 to 4. Inserting or moving an entry means changing each of those
    // places.
    tabs = {
        { QStringLiteral("发货单结算"), QStringLiteral("(发货单结算)"), count, &AdoItem },
        { QStringLiteral("结算明细记录"), QStringLiteral("(结算明细记录)"), count, &AdoItem2 },
        { QStringLiteral("对账单(明细)"), QStringLiteral("(对账单-明细)"), count, &AdoItem3 },
        { QStringLiteral("对账单(汇总)"), QStringLiteral("(对账单-汇总)"), count, &AdoItem4 },
        { QStringLiteral("对账单(交叉表)"), QStringLiteral("(对账单-交叉表)"), count, &AdoItem5 },
    };
    gridHint = QStringLiteral("双击可以查看相应结算明细记录\n[Ctrl+T] 复制发货单价");
    AdoFind.addField(QStringLiteral("AllBills"), db::FieldType::Integer);
    // A line without records takes a typed delivery price, written when the
    // line is left; the grid adds no rows.
    AdoItem.beforeInsert = [](db::Dataset&) { throw db::Abort(); };
    // Read-only is a property of the field, not of a row, so it has to be set again whenever the
    // cursor reaches another line.
    AdoItem.afterScroll = [this](db::Dataset& ds) { lineChanged(ds); };
    AdoItem.afterOpen = [this](db::Dataset& ds) { lineChanged(ds); };
    AdoItem.onFieldChange = [](db::Dataset& ds, const QString& field) {
        if (field.compare(kPrice, Qt::CaseInsensitive) != 0)
            return;
        // Keeps the amounts in step with a typed price before anything is read back from the
        // database: at 5.20 with 100 delivered and nothing settled, both amounts become 520. The
        // difference column needs no update, since the price can be typed only on a line without
        // records.
        const double price = ds.value(kPrice).toDouble();
        ds.setValue(QStringLiteral("Money"), ds.value(QStringLiteral("Qty")).toDouble() * price, true);
        ds.setValue(QStringLiteral("sMoney"), ds.value(QStringLiteral("SQty")).toDouble() * price, true);
    };
    // A typed price or user column is written to Sale_Item as soon as its line is posted. During a
    // price copy InRange suppresses this, because changeRange is given the table and key for the
    // whole range.
    AdoItem.afterPost = [this](db::Dataset& ds) {
        if (!InRange)
            ds.applyUpdates(kSaleItem, { QStringLiteral("ID") });
    };
    AdoItem2.beforeInsert = [](db::Dataset&) { throw db::Abort(); };
    // These are the two datasets whose SQL includes UserColumnList; the other tabs select no
    // user-defined columns.
    userColumnSets = { &AdoItem, &AdoItem5 };
}

void TfrmReceiveCheck_FP::FormShow()
{
    // Cleared before the base class shows the window, so a run started from there begins at the
    // first line and not at one remembered from an earlier showing.
    RememberedLine = 0;
    TfrmCustomerReconcile::FormShow();
}

void TfrmReceiveCheck_FP::RzComboBox3Change()
{
    // The settlement dates make sense only for settled lines. For other states the controls are
    // hidden and the box is also reset; otherwise an invisible date span would go on limiting the
    // records, and lines settled outside it would look open.
    const bool settled = filterText(QLatin1String(StateBox)) == QStringLiteral("已结算");
    for (const char* n : { SettleDateBox, CStartDate, CEndDate })
        if (framework::FilterControl* c = framework::findFilter(filters, QLatin1String(n)))
            c->visible = settled;
    if (!settled)
        framework::setFilterValue(filters, QLatin1String(SettleDateBox), QStringLiteral("0"));
}

void TfrmReceiveCheck_FP::FilterChanged(const QString& name)
{
    if (name == QLatin1String(StateBox))
        RzComboBox3Change();
}

bool TfrmReceiveCheck_FP::lineHasRecords(const db::Dataset& ds) const
{
    // Judges by the quantity read with the grid, where null (no records) converts to 0. It is
    // therefore as old as the last run, and with a settlement span it knows only the records
    // inside that span.
    return ds.active() && !ds.isEmpty() && ds.value(kFactQty).toDouble() != 0;
}

void TfrmReceiveCheck_FP::lineChanged(db::Dataset& ds)
{
    // Also called for a closed dataset, from updateActions, and from afterOpen before the grid is
    // formatted; the guard covers both a closed set and one without the price column.
    if (!ds.active() || !ds.hasField(kPrice))
        return;
    // A line with records keeps its delivery price and user columns.
    const bool writable = right(2) && !ds.isEmpty() && !lineHasRecords(ds);
    ds.field(kPrice).readOnly = !writable;
    userColumnsWritable(ds, writable);
}

double TfrmReceiveCheck_FP::UnsettledQty()
{
    // Asks the database instead of using the grid's FactQty, which may be out of date or limited
    // to a settlement span. The SUM over no rows is null and counts as 0, so a line of 100 without
    // records gives 100, and with records of 40 it gives 60. It works on the current row of
    // AdoItem, so the caller must position the dataset first.
    const int id = AdoItem.value(QStringLiteral("ID")).toInt();
    const QVariant settled = dm().conn().scalar(QStringLiteral("SELECT SUM(Qty) FROM Sale_JS WHERE SaleID = :id"),
                                                { { QStringLiteral("id"), id } });
    return AdoItem.value(QStringLiteral("Qty")).toDouble() - settled.toDouble();
}

void TfrmReceiveCheck_FP::runTab(int tab)
{
    core::TDM& d = dm();
    // Must come before BuildFilter, so that a settlement span hidden by the state is already
    // cleared when the panel is read.
    RzComboBox3Change();
    SaleFilter f;
    // A refused entry returns before the dataset is closed, so the rows of the previous run stay
    // on screen.
    if (!BuildFilter(f)) {
        m_refused = true;
        return;
    }
    const Status status = statusOf(f.isCheck);
    db::Dataset& ds = *tabs.at(tab).rows;
    ds.close();
    // Stays 0 except for the summary built here, and is written to the filter record in every case
    // so that no count from an earlier run remains.
    int allBills = 0;
    if (tab == 0) {
        setStatus(1, QString());
        // For 100 delivered at 5.00 with 40 settled at 4.50, SQty is 60, sMoney is 300 and Balance
        // is 40 * 0.50 = 20, the amount given up by settling below the delivery price. Without
        // records Balance is null, while the open columns show the whole line.
        ds.setSql(QStringLiteral(
                      "SELECT a.ID, b.Create_Date, a.ListNO, b.BillNO, b.CustomerNO, p.Customer, b.Place, a.ProductID, "
                      "a.ProductNO, a.Type, a.Spec, a.Materials%3, a.CaiJiao, a.Unit, a.Qty, a.Price, a.Qty * a.Price AS Money, "
                      "j.FactQty, j.FactPrice, j.FactMoney, a.Qty - COALESCE(j.FactQty, 0) AS SQty, "
                      "(a.Qty - COALESCE(j.FactQty, 0)) * a.Price AS sMoney, j.FactQty * (a.Price - j.FactPrice) AS Balance, "
                      "a.Memo1 FROM Sale_Item a INNER JOIN Sale_Master b ON a.ListNO = b.ListNO "
                      "LEFT OUTER JOIN Customers p ON b.CustomerNO = p.CustomerNO %1 JOIN %2 ON a.ID = j.SaleID "
                      "WHERE (b.State = 1)")
                      .arg(status == Status::Settled ? QStringLiteral("INNER") : QStringLiteral("LEFT OUTER"), records(d, f),
                           UserColumnList)
                  + SaleConditions(d, lineFilter(f), true) + statusCondition(status)
                  + QStringLiteral(" ORDER BY b.CustomerNO, b.Place, a.Type, a.ProductNO, a.Materials, a.CaiJiao, a.Unit, "
                                   "b.Create_Date, a.ID"));
        ds.open();
        FormatSaleColumns(d, ds);
        core::Tint(ds, QStringLiteral("Money"), core::InfoColour);
        core::Tint(ds, QStringLiteral("FactMoney"), core::MoneyGreen);
        // Has to follow FormatSaleColumns, which makes every field read-only. The price is opened
        // for the grid as a whole here, and lineChanged then narrows that to the current line.
        writableColumns(ds, { kPrice });
        for (const char* n : { "ID", "ListNO", "ProductID", "CustomerNO", "Create_Date", "BillNO", "Place", "Memo1" })
            Label(ds, QLatin1String(n), {}, false);
        Label(ds, QStringLiteral("Create_Date"), QStringLiteral("销售日期"), false);
        Label(ds, QStringLiteral("BillNO"), QStringLiteral("单据编号"), false);
        Label(ds, QStringLiteral("Memo1"), QStringLiteral("备注"), false);
        Label(ds, QStringLiteral("Qty"), QStringLiteral("发货|数量"));
        Label(ds, kPrice, QStringLiteral("发货|单价"));
        Label(ds, QStringLiteral("Money"), QStringLiteral("发货|金额"));
        Label(ds, kFactQty, QStringLiteral("已结算|数量"));
        Label(ds, QStringLiteral("FactPrice"), QStringLiteral("已结算|单价"));
        Label(ds, QStringLiteral("FactMoney"), QStringLiteral("已结算|金额"));
        Label(ds, QStringLiteral("SQty"), QStringLiteral("未结算|数量"));
        Label(ds, QStringLiteral("sMoney"), QStringLiteral("未结算|金额"));
        Label(ds, QStringLiteral("Balance"), QStringLiteral("差额"));
        for (const char* n : { "SQty", "sMoney", "Balance" })
            ds.field(QLatin1String(n)).displayFormat = QStringLiteral("#.#");
        ds.field(kFactQty).displayFormat = core::DecimalFormatMask(d.sys.QtyPoint);
        gridFooters = { { QStringLiteral("ProductNO"), FooterKind::Static, QStringLiteral("合计") } };
        for (const char* n : { "Qty", "Money", "FactQty", "FactMoney", "SQty", "sMoney", "Balance" })
            gridFooters.append({ QLatin1String(n), FooterKind::Sum, {} });
        loadGridLayout(ds, ReportName);
        // The remembered line may have left the result, for example when it was fully settled
        // while the open lines are shown; the cursor then goes to the first line.
        if (RememberedLine == 0 || !ds.locate(QStringLiteral("ID"), RememberedLine))
            ds.first();
        // The call made by afterOpen came before the formatting and writableColumns above, which
        // have since changed the price field, so the lock is set again for the line the cursor now
        // stands on.
        lineChanged(ds);
    } else if (tab == 1) {
        QString where;
        // After a double click the line's ID alone decides, and the conditions of the panel are
        // not applied. The ID is an integer, so it can go into the SQL directly.
        if (m_lineFilter != 0) {
            where = QStringLiteral(" WHERE j.SaleID = %1").arg(m_lineFilter);
            // Used up by one run, so the next run of this tab follows the panel again.
            m_lineFilter = 0;
        } else {
            where = QStringLiteral(" WHERE (b.State = 1)") + SaleConditions(d, lineFilter(f), true);
            // Each row here is a single record, so the span tests the record's own date directly
            // instead of going through records().
            if (f.bySettleDate)
                where += QStringLiteral(" AND ") + sales::DateBetween(d, QStringLiteral("j.Create_Date"), f.cStart, f.cEnd);
        }
        ds.setSql(QStringLiteral("SELECT j.ID, b.Create_Date, p.CustomerNO, p.Customer, b.Place, a.ProductNO, a.Type, a.Spec, "
                                 "a.Materials, a.CaiJiao, a.Unit, a.Memo1 AS Memo, j.FactPrice AS Price, j.Qty, "
                                 "j.FactPrice * j.Qty AS Money, j.Creator AS JS_Creator, j.Create_Date AS JS_Date, "
                                 "j.Memo AS cMemo FROM Sale_JS j LEFT OUTER JOIN Sale_Item a ON j.SaleID = a.ID "
                                 "LEFT OUTER JOIN Sale_Master b ON a.ListNO = b.ListNO "
                                 "LEFT OUTER JOIN Customers p ON b.CustomerNO = p.CustomerNO")
                  + where
                  + QStringLiteral(" ORDER BY p.CustomerNO, p.Customer, b.Place, a.Type, a.ProductNO, b.Create_Date, j.ID"));
        ds.open();
        FormatSaleColumns(d, ds);
        core::Tint(ds, kPrice, core::InfoColour);
        core::Tint(ds, QStringLiteral("Money"), core::MoneyGreen);
        Label(ds, QStringLiteral("ID"), {}, false);
        Label(ds, QStringLiteral("Create_Date"), QStringLiteral("销售日期"));
        Label(ds, kPrice, QStringLiteral("单价"));
        Label(ds, QStringLiteral("Money"), QStringLiteral("金额"));
        Label(ds, QStringLiteral("JS_Date"), QStringLiteral("结算日期"));
        Label(ds, QStringLiteral("JS_Creator"), QStringLiteral("结算人"));
        Label(ds, QStringLiteral("cMemo"), QStringLiteral("结算说明"));
        gridFooters = { { QStringLiteral("ProductNO"), FooterKind::Static, QStringLiteral("合计") },
                        { QStringLiteral("Qty"), FooterKind::Sum, {} },
                        { QStringLiteral("Money"), FooterKind::Sum, {} } };
        ds.first();
    } else if (tab == 2 || (tab == 3 && d.sys.isUseP_ReceiveCheck1)) {
        // The procedures take the status by its place in the box.
        const QString position = status == Status::Open ? QStringLiteral("1")
            : status == Status::Settled                  ? QStringLiteral("2")
                                                         : QStringLiteral("0");
        // The filter's code and the procedures' code differ: open is "0" in f.isCheck but "1"
        // here. Passing f.isCheck unchanged would show settled lines as open ones.
        db::ProcedureRegistry::instance().run(d.conn(), tab == 2 ? QStringLiteral("P_ReceiveCheck_FP")
                                                                : QStringLiteral("P_ReceiveCheck_FP1"),
                                              procParams(f, position), ds);
        FormatSaleColumns(d, ds);
        gridFooters.clear();
    } else if (tab == 3) {
        // Bills per customer, joined to the summary by customer number. The count repeats on each
        // of the customer's rows: 3 bills and 8 summary rows show 3 eight times.
        const QString bills = QStringLiteral("(SELECT b.CustomerNO, COUNT(DISTINCT b.ListNO) AS Bills ")
            + billLines(d, f) + QStringLiteral(" GROUP BY b.CustomerNO) l");
        ds.setSql(summary(statementLines(d, f, status, true), QStringLiteral(", l.Bills"),
                          QStringLiteral(" LEFT OUTER JOIN %1 ON s.CustomerNO = l.CustomerNO").arg(bills)));
        ds.open();
        FormatSaleColumns(d, ds);
        Label(ds, QStringLiteral("Bills"), {}, false);
        gridFooters = { { QStringLiteral("ProductNO"), FooterKind::Static, QStringLiteral("合计") },
                        { QStringLiteral("Qty"), FooterKind::Sum, {} },
                        { QStringLiteral("Money"), FooterKind::Sum, {} } };
        // Asked for separately, because adding up the Bills column would count a customer's bills
        // once per summary row.
        allBills = d.conn().scalar(QStringLiteral("SELECT COUNT(DISTINCT b.ListNO) ") + billLines(d, f)).toInt();
    } else {
        // In the ORDER BY below, 14 is the place of Price when there are no user columns; they
        // stand before it and push it back, so two of them make it 16. The final 3 is Day, which
        // keeps the lines of one product and price in day order. The status condition is off here,
        // so under the open state a fully settled line stays in with quantity 0.
        addProductText(ds);
        // The price (its expression follows the status) by its place, behind the user columns.
        ds.setSql(statementLines(d, f, status, false, UserColumnList)
                  + QStringLiteral(" ORDER BY b.CustomerNO, p.Customer, b.Place, a.Type, a.ProductNO, a.Spec, a.Materials, "
                                   "a.CaiJiao, %1, 3")
                        .arg(14 + UserColumns.size()));
        ds.open();
        FormatSaleColumns(d, ds);
        Label(ds, QStringLiteral("ID"), {}, false);
        Label(ds, QStringLiteral("Day"), {}, false);
        Label(ds, QStringLiteral("Create_Date"), QStringLiteral("销售日期"));
        Label(ds, QStringLiteral("Money"), QStringLiteral("金额"));
        Label(ds, QStringLiteral("Memo"), QStringLiteral("备注"));
        gridFooters = { { QStringLiteral("ProductNO"), FooterKind::Static, QStringLiteral("合计") },
                        { QStringLiteral("Qty"), FooterKind::Sum, {} },
                        { QStringLiteral("Money"), FooterKind::Sum, {} } };
        // Only the SQL is prepared here. It is renewed with each run so that the days match the
        // filter of the rows in AdoItem5.
        ADODay.close();
        ADODay.setSql(QStringLiteral("SELECT DISTINCT %1 AS Day ").arg(DayOfMonth(d.conn().dialect(), QStringLiteral("b.Create_Date")))
                      + billLines(d, f) + QStringLiteral(" ORDER BY 1"));
        ds.first();
    }
    if (tab >= 2) {
        Label(ds, QStringLiteral("ID"), {}, false);
        // The price settled reads on green, the price delivered in the info colour.
        core::Tint(ds, kPrice, status == Status::Settled ? core::MoneyGreen : core::InfoColour);
        core::Tint(ds, QStringLiteral("Money"), core::MoneyGreen);
        if (ds.hasField(kPrice))
            Label(ds, kPrice, status == Status::Settled ? QStringLiteral("结算单价") : QStringLiteral("单价"));
    }
    // Comes before the lines below, which overwrite part of what it fills in: a summary can span
    // several customers and places, so those of the current row are taken out again.
    copyToFindRecord(ds);
    if (tab == 3) {
        AdoFind.setValue(QStringLiteral("Customer"), QVariant());
        AdoFind.setValue(QStringLiteral("Place"), QVariant());
    }
    AdoFind.setValue(QStringLiteral("AllBills"), allBills);
    AdoFind.post();
}

QList<ToolItem> TfrmReceiveCheck_FP::actionItems() const
{
    // The names link three places: actionHandler finds the code by them and updateActions enables
    // and shows the items by them. bbCheck is the parent of the next two and shares its handler
    // with bbCheck1.
    return { actionItem("bbCheck", QStringLiteral("结算"), QStringLiteral("F9"), QStringLiteral("结算"), "", true),
             item("bbCheck1", QStringLiteral("批量结算            F9"), {}, "bbCheck"),
             actionItem("bbCheck2", QStringLiteral("调价分批结算"), QStringLiteral("Ctrl+G"), QStringLiteral("调价分批结算"), "bbCheck"),
             actionItem("bbUnCheck", QStringLiteral("撤消"), QStringLiteral("Ctrl+D"), QStringLiteral("撤消结算")),
             actionItem("bbTheSame", QStringLiteral("复制发货单价"), QStringLiteral("Ctrl+T"), QStringLiteral("[Ctrl+T] 复制发货单价")) };
}

std::function<void()> TfrmReceiveCheck_FP::actionHandler(const QString& n)
{
    if (n == QStringLiteral("bbCheck") || n == QStringLiteral("bbCheck1"))
        return [this] { bbCheck1Click(); };
    if (n == QStringLiteral("bbCheck2"))
        return [this] { bbCheck2Click(); };
    if (n == QStringLiteral("bbUnCheck"))
        return [this] { bbUnCheckClick(); };
    if (n == QStringLiteral("bbTheSame"))
        return [this] { bbTheSameExecute(); };
    return {};
}

void TfrmReceiveCheck_FP::updateActions()
{
    // The settling actions and the price copy need right 2 and the line tab; undoing needs right 3
    // and also works on the record tab. The call to lineChanged at the end applies the same right
    // to the price column.
    const bool lines = currentTab() == 0;
    for (const char* n : { "bbCheck", "bbCheck1", "bbCheck2", "bbTheSame" }) {
        setEnabled(QLatin1String(n), lines && right(2));
        setVisible(QLatin1String(n), lines);
    }
    setEnabled(QStringLiteral("bbUnCheck"), currentTab() <= 1 && right(3));
    setVisible(QStringLiteral("bbUnCheck"), currentTab() <= 1);
    lineChanged(AdoItem);
}

void TfrmReceiveCheck_FP::rerunLines()
{
    RunReport();
}

void TfrmReceiveCheck_FP::appendSettlements(const QList<Record>& list, const TfrmChooseDlg1& dlg)
{
    QStringList skipped;
    if (!list.isEmpty()) {
        db::Connection& c = dm().conn();
        // All inserts share one transaction and are committed together after the loop, so a range
        // is not left half settled by a failing insert.
        db::Transaction tx(c);
        // A line of a bill another workstation un-audited since the list
        // was read is open business: it gets no record.
        QStringList bills;
        for (const Record& r : list)
            bills << r.listNO;
        // Checked inside the transaction and with all bill numbers at once, before the first
        // insert.
        const QSet<QString> audited = StillAudited(c, QStringLiteral("Sale_Master"), bills);
        for (const Record& r : list) {
            if (!audited.contains(r.listNO)) {
                // A bill with three lines in the range is named once in the warning. Its lines are
                // passed over, and the other bills are still settled.
                if (!skipped.contains(r.billNO))
                    skipped << r.billNO;
                continue;
            }
            // The memo is cut to 50 characters, and the chosen day is stored at midnight. The
            // settlement span filters on this date, not on the moment of entry.
            c.exec(QStringLiteral("INSERT INTO Sale_JS (SaleID, Qty, FactPrice, Memo, Creator, Create_Date) "
                                  "VALUES (:s, :q, :p, :m, :c, :d)"),
                   { { QStringLiteral("s"), r.saleID },
                     { QStringLiteral("q"), r.qty },
                     { QStringLiteral("p"), r.price },
                     { QStringLiteral("m"), dlg.Memo.left(50) },
                     { QStringLiteral("c"), dm().CurrentUserName },
                     { QStringLiteral("d"), QDateTime(dlg.date, QTime(0, 0)) } });
        }
        tx.commit();
    }
    // Runs even for an empty list, and after the commit, so the grid shows the new sums before the
    // warning appears.
    rerunLines();
    if (!skipped.isEmpty())
        dm().prompt().warn(UnauditedBillsText(skipped));
}

void TfrmReceiveCheck_FP::bbCheck1Click()
{
    if (!AdoItem.active() || AdoItem.isEmpty())
        return;
    TfrmChooseDlg1 dlg(dm());
    dlg.setCaption(QStringLiteral("批量结算"));
    dlg.ShowUniform = true;
    // Proposes the last day of the month that lies thirty days back: on 15 May that is 15 April,
    // hence 30 April.
    dlg.date = core::LastDayOfMonth(dm().clk().today().addDays(-30));
    dlg.PriceText = AdoItem.value(kPrice).toString();
    // The entries are checked after the dialog has closed; a refused one ends the action here,
    // with nothing written.
    if (!dm().prompt().runDialog(dlg) || !dlg.BitBtn1Click())
        return;
    QList<Record> list;
    if (rangeKnown()) {
        // Record numbers start at 1 and the range includes both ends. RangeEnd is capped in case
        // the grid now has fewer rows than when the range was marked.
        const int last = std::min(RangeEnd, AdoItem.recordCount());
        for (int r = RangeStart; r <= last; ++r) {
            // UnsettledQty and the values read below all take the current row, so the cursor has
            // to move first.
            AdoItem.setRecNo(r);
            const double open = UnsettledQty();
            // Nothing open means nothing to record, so a fully settled line inside the range gets
            // no second settlement.
            if (open == 0)
                continue;
            const int id = AdoItem.value(QStringLiteral("ID")).toInt();
            // Each line is settled for its whole open quantity, at the uniform price if one was
            // chosen and otherwise at its own delivery price.
            list.append({ id, open, dlg.Uniform ? dlg.price() : AdoItem.value(kPrice).toDouble(),
                          AdoItem.asString(QStringLiteral("ListNO")), AdoItem.asString(QStringLiteral("BillNO")) });
            RememberedLine = id;
        }
    }
    appendSettlements(list, dlg);
}

void TfrmReceiveCheck_FP::bbCheck2Click()
{
    if (!AdoItem.active() || AdoItem.isEmpty() || AdoItem.value(QStringLiteral("ID")).toInt() == 0)
        return;
    TfrmChooseDlg1 dlg(dm());
    dlg.setCaption(QStringLiteral("调价分批结算"));
    dlg.ShowQty = true;
    dlg.ShowPrice = true;
    dlg.date = core::LastDayOfMonth(dm().clk().today().addDays(-30));
    const double open = UnsettledQty();
    // Limits the typed quantity to what is open, so a line can be settled in steps: 40 of 100 at
    // 4.50 first, then at most 60. If those go at 4.80, the line's settled price reads 468 / 100 =
    // 4.68.
    dlg.Bound = open;
    dlg.PriceText = AdoItem.value(kPrice).toString();
    dlg.QtyText = QString::number(open);
    if (!dm().prompt().runDialog(dlg) || !dlg.BitBtn1Click())
        return;
    const int id = AdoItem.value(QStringLiteral("ID")).toInt();
    RememberedLine = id;
    QList<Record> list;
    // A zero quantity writes no record; the call below then only reruns the report.
    if (open != 0 && dlg.qty() != 0)
        list.append({ id, dlg.qty(), dlg.price(), AdoItem.asString(QStringLiteral("ListNO")),
                      AdoItem.asString(QStringLiteral("BillNO")) });
    appendSettlements(list, dlg);
}

void TfrmReceiveCheck_FP::bbUnCheckClick()
{
    auto confirmed = [this] {
        return dm().prompt().message(QStringLiteral("真的要撤消结算吗"), QStringLiteral("撤消结算"), core::Icon::Warning,
                                     core::Yes | core::No, core::No)
            == core::Yes;
    };
    if (currentTab() == 0) {
        // The question comes last, so a line without records is passed over without asking.
        if (!lineHasRecords(AdoItem) || !confirmed())
            return;
        const int id = AdoItem.value(QStringLiteral("ID")).toInt();
        // Removes every record of the line, whatever its date, including those outside a
        // settlement span the grid may be limited to. The record tab below deletes a single record
        // by its own ID.
        dm().conn().exec(QStringLiteral("DELETE FROM Sale_JS WHERE SaleID = :id"), { { QStringLiteral("id"), id } });
        RememberedLine = id;
        rerunLines();
    } else if (currentTab() == 1) {
        if (!AdoItem2.active() || AdoItem2.isEmpty() || !confirmed())
            return;
        dm().conn().exec(QStringLiteral("DELETE FROM Sale_JS WHERE ID = :id"),
                         { { QStringLiteral("id"), AdoItem2.value(QStringLiteral("ID")).toInt() } });
        // The record leaves the grid at once; the lines show it at their next run.
        AdoItem2.remove();
        // The row is already gone from the database, so its removal must not stay behind in the
        // dataset as a pending change.
        AdoItem2.mergeChangeLog();
        setStatus(0, tabs.at(1).countLabel + QString::number(AdoItem2.recordCount()));
    }
}

void TfrmReceiveCheck_FP::DBGrid1DblClick()
{
    if (currentTab() != 0 || !lineHasRecords(AdoItem))
        return;
    // Set before the tab changes, because runTab reads it. Closing AdoItem2 discards the rows of
    // an earlier run, which belong to another filter.
    m_lineFilter = AdoItem.value(QStringLiteral("ID")).toInt();
    AdoItem2.close();
    RzPageControl1Change(1);
}

void TfrmReceiveCheck_FP::rangeMarked(const QString& focusedField)
{
    // Stored before the tab check, since bbTheSameExecute later uses it to decide whether the
    // price column was the one marked.
    m_focusedField = focusedField;
    if (currentTab() != 0)
        return;
    setStatus(1, QString());
    if (!rangeKnown() || !AdoItem.active() || !AdoItem.hasField(focusedField))
        return;
    const db::FieldDef& f = AdoItem.field(focusedField);
    // Only numeric columns have a useful sum; for others the status text stays empty, having been
    // cleared above.
    if (f.type != db::FieldType::Integer && f.type != db::FieldType::Float)
        return;
    const int last = std::min(RangeEnd, AdoItem.recordCount());
    double sum = 0;
    for (int r = RangeStart; r <= last; ++r) {
        AdoItem.setRecNo(r);
        sum += AdoItem.value(focusedField).toDouble();
    }
    // Grouped captions carry their group before a bar, and only the last part is shown: "发货|金额"
    // becomes "金额". A range from 3 to 7 reports 5 records.
    const QString title = f.displayLabel.isEmpty() ? f.name : f.displayLabel.section(QLatin1Char('|'), -1);
    setStatus(1, QStringLiteral("记录:%1条,∑%2:%3").arg(last - RangeStart + 1).arg(title, QString::number(sum)));
}

void TfrmReceiveCheck_FP::bbTheSameExecute()
{
    // The copy starts only when the price column was the one marked, so marking another column
    // cannot change prices.
    if (!AdoItem.active() || AdoItem.isEmpty() || m_focusedField.compare(kPrice, Qt::CaseInsensitive) != 0)
        return;
    if (dm().prompt().message(QStringLiteral("真的要将选中区域的发货单价自动复制吗？"), QStringLiteral("请确认"),
                              core::Icon::Question, core::Ok | core::Cancel, core::Cancel)
        != core::Ok)
        return;
    if (!rangeKnown())
        return;
    // The first line of the range supplies the price, and it must be read before changeRange
    // starts moving through the rows.
    AdoItem.setRecNo(RangeStart);
    const QVariant price = AdoItem.value(kPrice);
    const int start = RangeStart;
    InRange = true;
    // Resets the flag on every way out, an exception included; if it stayed set, prices typed
    // later would no longer be written by afterPost.
    framework::ScopeExit reset([this] { InRange = false; });
    // Lines with records keep the price they were settled against.
    changeRange(AdoItem, kSaleItem, { QStringLiteral("ID") }, [&](db::Dataset& ds) {
        // For five marked lines of which the third has records, the second, fourth and fifth take
        // the price of the first.
        if (ds.recNo() != start && !lineHasRecords(ds))
            ds.setValue(kPrice, price, true);
    });
}

void TfrmReceiveCheck_FP::bbPrintClick()
{
    // The cross-table is printed from AdoItem5 and the day query that its last run prepared; the
    // other tabs use the base class's printing.
    if (currentTab() == 4)
        PrintExcelStatement(dm(), AdoItem5, ADODay, AdoFind, StatementWindow::ByQuantity);
    else
        TfrmCustomerReconcile::bbPrintClick();
}

} // namespace finance
