/*
 * Runs tabbed lists of bills and lines, and writes the settlement marks of bills and the prices of
 * lines back to their tables. A run goes from RunReport through the derived window's runTab, which
 * fills the current tab's dataset, to the status text, the query log and the rights. Mouse down
 * and up leave a range of record numbers, which the settle and copy actions pass through
 * changeRange to be written in one transaction. A derived window must fill tabs before open,
 * because showing the window binds and runs tab 0, and must call byBillActions for the default
 * actions to have datasets to work on.
 */
#include "finance/Reconcile.h"

#include "core/OperationLog.h"
#include "core/Rights.h"
#include "core/Routines.h"
#include "core/Login.h"
#include "db/Connection.h"
#include "db/Dialect.h"
#include "db/ProcedureRegistry.h"
#include "framework/GetBase1.h"
#include "sales/OrderOpenQty.h"

#include <QSqlQuery>

namespace finance {

// The result is appended to a WHERE clause that already has a condition. With list set, "a, ,b"
// gives two tests joined by OR, and the parentheses keep that OR from swallowing the caller's
// other conditions. A text of commas alone adds no condition.
QString AndContains(core::TDM& dm, const QString& expr, const QString& text, bool list)
{
    if (text.trimmed().isEmpty())
        return {};
    if (!list)
        return QStringLiteral(" AND (%1)").arg(sales::ContainsText(dm, expr, text.trimmed()));
    QStringList any;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!part.trimmed().isEmpty())
            any << sales::ContainsText(dm, expr, part.trimmed());
    return any.isEmpty() ? QString() : QStringLiteral(" AND (%1)").arg(any.join(QStringLiteral(" OR ")));
}

// A switch that is off travels as an empty string, not as "0", and so does an invalid date. The
// settlement status is not among these values although SpansFromParams reads it from @IsCheck, so
// a caller that needs it adds that entry itself.
QVariantMap SpanParams(const ReconcileSpans& s)
{
    const QString fmt = QStringLiteral("yyyy-MM-dd");
    return {
        { QStringLiteral("@StartDate"), s.start.toString(fmt) },
        { QStringLiteral("@EndDate"), s.end.toString(fmt) },
        { QStringLiteral("@IsDate"), s.byDate ? QStringLiteral("1") : QString() },
        { QStringLiteral("@cStartDate"), s.cStart.toString(fmt) },
        { QStringLiteral("@cEndDate"), s.cEnd.toString(fmt) },
        { QStringLiteral("@IscDate"), s.bySettleDate ? QStringLiteral("1") : QString() },
    };
}

// A switch is on for exactly "1". A text that is not in the form yyyy-MM-dd leaves an invalid
// QDate and raises no error.
void SpansFromParams(const QVariantMap& p, ReconcileSpans& s)
{
    auto text = [&](const char* name) { return db::procParam(p, QLatin1String(name)).toString().trimmed(); };
    auto date = [&](const char* name) { return QDate::fromString(text(name), QStringLiteral("yyyy-MM-dd")); };
    s.byDate = text("@IsDate") == QStringLiteral("1");
    s.start = date("@StartDate");
    s.end = date("@EndDate");
    s.bySettleDate = text("@IscDate") == QStringLiteral("1");
    s.cStart = date("@cStartDate");
    s.cEnd = date("@cEndDate");
    s.isCheck = text("@IsCheck");
}

// Without PostgreSQL the date must be text beginning yyyy-MM-dd, where characters 9 and 10 are the
// day: 2024-03-07 gives "07", which the cast turns into 7.
QString DayOfMonth(const db::Dialect& d, const QString& expr)
{
    return d.isPostgres() ? QStringLiteral("CAST(EXTRACT(DAY FROM %1) AS integer)").arg(expr)
                          : QStringLiteral("CAST(substr(%1, 9, 2) AS integer)").arg(expr);
}

using framework::ToolItem;

TfrmReconcile::TfrmReconcile(core::TDM& dm, const QString& caption, int moduleNo, QObject* parent)
    : framework::ToolForm(dm, caption, moduleNo, parent)
{
}

void TfrmReconcile::open()
{
    FormShow();
    FormActivate();
}

// Rights are loaded before the run because RunReport ends in ApplyRights, which sets the buttons
// by them.
void TfrmReconcile::FormShow()
{
    ReportName = caption();
    Rights = core::GetModuleRights(dm(), QString::number(Tag()));
    readPreviewSwitch();
    m_tab = 0;
    bindTab();
    RunReport();
}

// Activation binds again because another window may have put its own report name and rows into dm
// meanwhile.
void TfrmReconcile::FormActivate()
{
    bindTab();
}

// dm holds a single report name and a single print dataset, so this must follow each change of
// m_tab; otherwise printing would still refer to the tab that was left.
void TfrmReconcile::bindTab()
{
    const ReconcileTab& t = tabs.at(m_tab);
    ReportName = t.ownReport.isEmpty() ? caption() + t.report : t.ownReport;
    dm().form.ReportName = ReportName;
    dm().print.dsPrintItem = t.rows;
}

void TfrmReconcile::RunReport()
{
    db::Dataset& ds = *tabs.at(m_tab).rows;
    // runTab sets this when a filter step declines to run. The row count and the query log entry
    // are then skipped, but the range is still dropped and the rights are still applied.
    m_refused = false;
    {
        // The grid takes the columns once the tab has labelled and hidden
        // them, with rows or without.
        ds.disableControls();
        framework::ScopeExit shown([&ds] { ds.enableControls(); });
        runTab(m_tab);
    }
    if (!m_refused) {
        setStatus(0, tabs.at(m_tab).countLabel + QString::number(ds.active() ? ds.recordCount() : 0));
        core::WriteQueryLog(dm(), caption(), QStringLiteral("查看 [%1]模块").arg(caption()));
    }
    // The remembered record numbers belong to the rows before the run; if kept, they could point a
    // settlement at other bills.
    RangeStart = RangeEnd = 0;
    ApplyRights();
}

// An index outside tabs is ignored. The range is dropped because its numbers count rows of the tab
// being left, and m_tab moves before bindTab and RunReport because both work on the current tab.
// The signal goes out last, once rows, status and rights are in place.
void TfrmReconcile::RzPageControl1Change(int tab)
{
    if (tab < 0 || tab >= tabs.size())
        return;
    RangeStart = RangeEnd = 0;
    m_tab = tab;
    bindTab();
    db::Dataset& ds = *tabs.at(m_tab).rows;
    if (!ds.active())
        RunReport();
    else
        setStatus(0, tabs.at(m_tab).countLabel + QString::number(ds.recordCount()));
    ApplyRights();
    Q_EMIT tabChanged(tab);
}

void TfrmReconcile::DBGridMouseDown(int recNo)
{
    RangeStart = recNo;
}

// Dragging upwards gives the larger number first, so the ends are swapped: down on 7 and up on 3
// leaves 3 to 7. The loops over the range rely on this order. A plain click leaves a range of one
// row.
void TfrmReconcile::DBGridMouseUp(int recNo)
{
    RangeEnd = recNo;
    if (RangeStart > RangeEnd)
        std::swap(RangeStart, RangeEnd);
}

QList<ToolItem> TfrmReconcile::toolItems() const
{
    QList<ToolItem> items{ item("bbRefresh", QStringLiteral("刷新")) };
    items += actionItems();
    return items + browsePrintItems();
}

// The window's own handlers are asked first, so a derived window can take over a browse or print
// name. An empty function from actionHandler means the name is not one of its own.
std::function<void()> TfrmReconcile::handlerOf(const QString& itemName)
{
    if (auto h = actionHandler(itemName))
        return h;
    return browsePrintHandler(itemName);
}

void TfrmReconcile::ApplyRights()
{
    setEnabled(QStringLiteral("bbFind"), right(1));
    setEnabled(QStringLiteral("bbSaveAs"), right(4));
    applyPrintRights(5, 6);
    updateActions();
}

void TfrmReconcile::bbPrintClick()
{
    db::Dataset& ds = *tabs.at(m_tab).rows;
    if (ds.active())
        printGrid(ds, false);
}

// The flag is set both ways on every field, so a call replaces an earlier choice instead of adding
// to it. The dataset must already have its fields, or there is nothing to mark.
void TfrmReconcile::writableColumns(db::Dataset& ds, const QStringList& columns)
{
    for (int i = 0; i < ds.fieldCount(); ++i) {
        db::FieldDef& f = ds.fieldAt(i);
        f.inUpdate = columns.contains(f.name, Qt::CaseInsensitive);
    }
}

// A bill absent from the result either has another State or no longer exists; the two cases are
// not told apart. The master name goes into the SQL text as it stands, so it must be a table name
// fixed in code, while the bill numbers are bound.
QSet<QString> StillAudited(db::Connection& c, const QString& master, const QStringList& listNOs)
{
    QSet<QString> audited;
    // Splitting limits the bound parameters of one statement: 1200 numbers make statements of 500,
    // 500 and 200. An empty list runs no query.
    constexpr int perStatement = 500;
    for (qsizetype first = 0; first < listNOs.size(); first += perStatement) {
        const QStringList part = listNOs.mid(first, perStatement);
        QStringList marks(part.size(), QStringLiteral("?"));
        QString sql = QStringLiteral("SELECT ListNO FROM %1 WHERE State = 1 AND ListNO IN (%2)")
                          .arg(master, marks.join(QStringLiteral(", ")));
        if (c.dialect().isPostgres())
            sql += QStringLiteral(" FOR UPDATE");
        QSqlQuery q = c.queryPositional(sql, db::PositionalParams(part.begin(), part.end()));
        while (q.next())
            audited.insert(q.value(0).toString());
    }
    return audited;
}

QString UnauditedBillsText(const QStringList& billNOs)
{
    return QStringLiteral("以下单据已被其他工作站反审或删除，没有结算：%1。请刷新后查看！")
        .arg(billNOs.join(QStringLiteral("、")));
}

// Rows are changed and posted in the dataset first, then applyUpdates sends them together before
// the commit. The callback may leave a row untouched; it then stays in Browse state and is not
// posted.
void TfrmReconcile::changeRange(db::Dataset& ds, const QString& table, const QStringList& keys,
                                const std::function<void(db::Dataset&)>& change, const std::function<void()>& first)
{
    if (!rangeKnown() || !ds.active() || ds.recordCount() == 0)
        return;
    const int back = ds.recNo();
    // The range may reach past the last row: 5 to 12 in a list of 9 handles rows 5 to 9.
    const int last = std::min(RangeEnd, ds.recordCount());
    try {
        db::Transaction tx(dm().conn());
        // This runs ahead of the loop so that what it reads and locks already holds for each
        // decision the callback makes.
        if (first)
            first();
        for (int r = RangeStart; r <= last; ++r) {
            ds.setRecNo(r);
            change(ds);
            if (ds.state() != db::DatasetState::Browse)
                ds.post();
        }
        ds.applyUpdates(table, keys);
        tx.commit();
    } catch (...) {
        // tx has already been destroyed without a commit when this handler runs, and the dataset
        // has to follow. cancel drops the row still being edited, and cancelUpdates drops the
        // posted rows, so that a later write does not send them along.
        if (ds.state() != db::DatasetState::Browse)
            ds.cancel();
        ds.cancelUpdates();
        ds.setRecNo(back);
        throw;
    }
    ds.setRecNo(back);
}

namespace {

const QString kIsCheck = QStringLiteral("IsCheck");
const QString kPayoutPer = QStringLiteral("PayoutPer");
const QString kPayoutDate = QStringLiteral("Payout_Date");
const QString kFactPrice = QStringLiteral("FactPrice");
const QString kListNO = QStringLiteral("ListNO");
const QString kBillNO = QStringLiteral("BillNO");

} // namespace

void TfrmReconcile::readSpans(ReconcileSpans& s, db::Dataset& findRecord) const
{
    auto date = [&](const char* n) { return QDate::fromString(filterText(QLatin1String(n)), QStringLiteral("yyyy-MM-dd")); };
    s.byDate = filterText(QLatin1String(DateBox)) == QStringLiteral("1");
    s.start = date(StartDate);
    s.end = date(EndDate);
    s.bySettleDate = filterText(QLatin1String(SettleDateBox)) == QStringLiteral("1");
    s.cStart = date(CStartDate);
    s.cEnd = date(CEndDate);
    const QString state = filterText(QLatin1String(StateBox));
    // Any other text in the status box leaves the status empty, which stands for no choice between
    // open and settled.
    s.isCheck = state == QStringLiteral("未结算") ? QStringLiteral("0")
        : state == QStringLiteral("已结算")      ? QStringLiteral("1")
                                                : QString();
    // The record receives the four dates, as midnight values; the two switches and the status are
    // kept in s alone.
    findRecord.setValue(QStringLiteral("StartDate"), s.start.startOfDay());
    findRecord.setValue(QStringLiteral("EndDate"), s.end.startOfDay());
    findRecord.setValue(QStringLiteral("cStartDate"), s.cStart.startOfDay());
    findRecord.setValue(QStringLiteral("cEndDate"), s.cEnd.startOfDay());
    findRecord.post();
}

// The range is passed over three times: to look for bills dated after the settlement date, to
// collect the open bills, and to mark them inside changeRange. Both questions come before the
// transaction, so no row lock is held while a dialog waits. An invalid date means an empty list or
// a user who backed out; the chosen date is returned even when no row was marked.
QDate TfrmReconcile::settleBillRange(db::Dataset& bills, const QString& table)
{
    if (!bills.active() || bills.recordCount() == 0)
        return {};
    framework::TfrmChooseDlg dlg;
    // The proposal starts from the day 30 days back: on 15 May that is 15 April, so the end of
    // April is offered.
    dlg.date = core::LastDayOfMonth(dm().clk().today().addDays(-30));
    if (!dm().prompt().runDialog(dlg))
        return {};
    const QDateTime settleDate(dlg.date, QTime(0, 0));
    const QString user = dm().CurrentUserName;
    // A bill settled before it was made is most likely a slip of the date:
    // the first such bill of the range is named and the user decides.
    if (rangeKnown() && bills.hasField(QStringLiteral("Create_Date"))) {
        const int back = bills.recNo();
        QString early;
        QDate made;
        for (int r = RangeStart; r <= std::min(RangeEnd, bills.recordCount()) && early.isEmpty(); ++r) {
            bills.setRecNo(r);
            const QDate d = bills.asDateTime(QStringLiteral("Create_Date")).date();
            // Settled bills are passed over because they keep their date. The same day is
            // accepted: with 30 April chosen, a bill of 30 April passes and one of 1 May raises
            // the question.
            if (!bills.asBool(kIsCheck) && d.isValid() && d > dlg.date) {
                early = bills.hasField(QStringLiteral("BillNO")) ? bills.asString(QStringLiteral("BillNO")) : QString();
                made = d;
            }
        }
        bills.setRecNo(back);
        // The test is on the date because early stays empty when the list has no BillNO column.
        if (made.isValid()
            && dm().prompt().message(QStringLiteral("结算日期 %1 早于单据“%2”的日期 %3，真的要按这个日期结算吗？")
                                         .arg(dlg.date.toString(QStringLiteral("yyyy-MM-dd")), early,
                                              made.toString(QStringLiteral("yyyy-MM-dd"))),
                                     QStringLiteral("请确认"), core::Icon::Question, core::Yes | core::No, core::No)
                   != core::Yes)
            return {};
    }
    // The open bills of the range, read again under the settlement's
    // transaction: one another workstation un-audited meanwhile is open
    // business, not settled.
    QStringList open;
    if (rangeKnown()) {
        const int back = bills.recNo();
        for (int r = RangeStart; r <= std::min(RangeEnd, bills.recordCount()); ++r) {
            bills.setRecNo(r);
            if (!bills.asBool(kIsCheck))
                open << bills.asString(kListNO);
        }
        bills.setRecNo(back);
    }
    // Filled by the last argument of changeRange, after the transaction starts and before the
    // first row changes, so the row callback can look each bill up here.
    QSet<QString> audited;
    QStringList skipped;
    {
        // The flag covers the writing alone and is reset even when changeRange throws. Left on, it
        // would stop lines typed later from being written by the afterPost handler set in
        // byBillActions.
        InRange = true;
        framework::ScopeExit reset([this] { InRange = false; });
        changeRange(
            bills, table, { kListNO },
            [&](db::Dataset& ds) {
                if (ds.asBool(kIsCheck))
                    return;
                if (!audited.contains(ds.asString(kListNO))) {
                    skipped << (ds.hasField(kBillNO) ? ds.asString(kBillNO) : ds.asString(kListNO));
                    return;
                }
                ds.setValue(kIsCheck, 1, true);
                ds.setValue(kPayoutPer, user, true);
                ds.setValue(kPayoutDate, settleDate, true);
            },
            [&] { audited = StillAudited(dm().conn(), table, open); });
    }
    // The warning waits until after the commit, so the other bills are already settled and no lock
    // depends on the user closing the message.
    if (!skipped.isEmpty())
        dm().prompt().warn(UnauditedBillsText(skipped));
    return dlg.date;
}

// This works on the current row, not on the range, and does nothing for an open bill. Flag,
// settler and date are cleared together, the last two to null, so settleBillRange can take the
// bill up again.
void TfrmReconcile::undoBillSettlement(db::Dataset& bills, const QString& table)
{
    if (!bills.active() || bills.recordCount() == 0 || !bills.asBool(kIsCheck))
        return;
    if (dm().prompt().message(QStringLiteral("真的要撤消单据的结算吗？"), QStringLiteral("请确认"), core::Icon::Question,
                              core::Yes | core::No, core::No)
        != core::Yes)
        return;
    try {
        bills.setValue(kIsCheck, 0, true);
        bills.setValue(kPayoutPer, QVariant(), true);
        bills.setValue(kPayoutDate, QVariant(), true);
        bills.post();
        bills.applyUpdates(table, { QStringLiteral("ListNO") });
    } catch (...) {
        if (bills.state() != db::DatasetState::Browse)
            bills.cancel();
        bills.cancelUpdates();
        throw;
    }
}

void TfrmReconcile::copyRangePrice(db::Dataset& lines, const QString& table)
{
    if (!lines.active() || lines.recordCount() == 0)
        return;
    if (dm().prompt().message(QStringLiteral("真的要执行\"价格自动复制\"操作吗？"), QStringLiteral("请确认"),
                              core::Icon::Question, core::Ok | core::Cancel, core::Cancel)
        != core::Ok)
        return;
    if (!rangeKnown())
        return;
    // The cursor moves before changeRange notes its position, so it ends on the first row of the
    // range.
    lines.setRecNo(RangeStart);
    const QVariant price = lines.value(kFactPrice);
    const int start = RangeStart;
    InRange = true;
    framework::ScopeExit reset([this] { InRange = false; });
    // Every other row takes the first row's price, whatever it held: prices 2.5, 3 and 0 become
    // 2.5 three times. An empty first price is copied as well.
    changeRange(lines, table, { QStringLiteral("ID") }, [&](db::Dataset& ds) {
        if (ds.recNo() != start)
            ds.setValue(kFactPrice, price, true);
    });
}

void TfrmReconcile::byBillActions(db::Dataset& bills, const QString& billTable, db::Dataset& lines,
                                  const QString& lineTable)
{
    // The addresses are kept, so both datasets must live as long as the window's actions can be
    // used.
    m_bills = &bills;
    m_billTable = billTable;
    m_lines = &lines;
    m_lineTable = lineTable;
    bills.beforeInsert = [](db::Dataset&) { throw db::Abort(); };
    lines.beforeInsert = [](db::Dataset&) { throw db::Abort(); };
    // A line typed into is written when it is left; a range writes its own.
    lines.afterPost = [this, lineTable](db::Dataset& ds) {
        // A range posts its rows one by one; writing each of them here would bypass the joint
        // write in changeRange.
        if (!InRange)
            ds.applyUpdates(lineTable, { QStringLiteral("ID") });
    };
}

ToolItem TfrmReconcile::actionItem(const char* name, const QString& caption, const QString& key, const QString& hint,
                                   const char* menuOf, bool separatorBefore)
{
    ToolItem t = item(name, caption, hint.isEmpty() ? key : hint, menuOf, separatorBefore);
    t.shortcut = key;
    return t;
}

QList<ToolItem> TfrmReconcile::actionItems() const
{
    return { actionItem("bbCheck", QStringLiteral("核对所选单据"), QStringLiteral("Ctrl+G"), {}, "", true),
             actionItem("bbUnCheck", QStringLiteral("撤消核对"), QStringLiteral("Ctrl+D")),
             actionItem("bbTheSame", QStringLiteral("价格自动复制"), QStringLiteral("Ctrl+T")) };
}

std::function<void()> TfrmReconcile::actionHandler(const QString& n)
{
    if (n == QStringLiteral("bbCheck"))
        return [this] { bbCheckExecute(); };
    if (n == QStringLiteral("bbUnCheck"))
        return [this] { bbUnCheckExecute(); };
    if (n == QStringLiteral("bbTheSame"))
        return [this] { bbTheSameExecute(); };
    return {};
}

void TfrmReconcile::updateActions()
{
    setEnabled(QStringLiteral("bbCheck"), currentTab() == 0 && right(2));
    setEnabled(QStringLiteral("bbUnCheck"), currentTab() == 0 && right(3));
    setEnabled(QStringLiteral("bbTheSame"), currentTab() == 1 && right(2));
    // The price field exists once the line tab has run, hence the checks. RunReport ends by coming
    // here through ApplyRights, so newly opened fields get their read-only state too.
    if (m_lines && m_lines->active() && m_lines->hasField(kFactPrice))
        m_lines->field(kFactPrice).readOnly = !right(2);
}

void TfrmReconcile::bbCheckExecute()
{
    if (!m_bills)
        return;
    const QDate chosen = settleBillRange(*m_bills, m_billTable);
    // An invalid date means that nothing was attempted, so derived windows are not told of a
    // settlement.
    if (chosen.isValid())
        billsSettled(chosen);
}

void TfrmReconcile::bbUnCheckExecute()
{
    if (m_bills)
        undoBillSettlement(*m_bills, m_billTable);
}

void TfrmReconcile::bbTheSameExecute()
{
    if (m_lines)
        copyRangePrice(*m_lines, m_lineTable);
}

} // namespace finance
