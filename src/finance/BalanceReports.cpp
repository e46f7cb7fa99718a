/*
 * Builds the customer receivable, supplier payable and customer statement reports as single SELECT
 * texts, and runs the three windows that show them. A window turns its filter boxes into named
 * parameters, sets ProcedureName and refreshes; the procedure registered under that name builds
 * its SQL from those parameters and opens the result dataset. The two balance reports first gather
 * documents into one list of movements marked with a kind letter, then sum it per party. After
 * each opening the window labels, formats and totals the columns by name, so a column alias in the
 * SQL and the name used in labelColumns must change together. RegisterBalanceProcedures has to run
 * before a window refreshes.
 */
#include "finance/BalanceReports.h"

#include "core/Captions.h"
#include "core/Login.h"
#include "core/Routines.h"
#include "core/SizeSql.h"
#include "core/Tints.h"
#include "db/Dialect.h"
#include "db/SessionProcedures.h"
#include "finance/NumberFilter.h"
#include "framework/FindCustomers.h"
#include "framework/printing/ReportServices.h"
#include "sales/OrderOpenQty.h"
#include "sales/SalesCommon.h"

namespace finance {

using framework::ColumnFooter;
using framework::EditorKind;
using framework::FooterKind;
using sales::Label;

namespace {

// The dates are kept as literals in the connection's SQL dialect, ready to be placed in a
// statement without further quoting.
struct Span {
    QString start, end;   // literals of the first and the last instant
    bool all = false;     // unaudited documents too
};

// Both ends are inclusive: 2024-03-01 to 2024-03-31 becomes 2024-03-01 00:00:00 to 2024-03-31
// 23:59:59, so documents entered during the last day still count. The dates must come as
// yyyy-MM-dd, the form the filter boxes use.
Span spanOf(const db::Dialect& d, const db::ProcParams& p)
{
    const QDate from = QDate::fromString(db::procParam(p, QStringLiteral("@StartDate")).toString(), QStringLiteral("yyyy-MM-dd"));
    const QDate to = QDate::fromString(db::procParam(p, QStringLiteral("@EndDate")).toString(), QStringLiteral("yyyy-MM-dd"));
    Span s;
    // A missing or unreadable date leaves that side open in practice: 1900-01-01 for the start,
    // 2999-12-31 for the end. With no start, the opening balance is therefore zero unless a
    // document is older than 1900.
    s.start = d.dateTimeLiteral(QDateTime(from.isValid() ? from : QDate(1900, 1, 1), QTime(0, 0)));
    s.end = d.dateTimeLiteral(QDateTime(to.isValid() ? to : QDate(2999, 12, 31), QTime(23, 59, 59)));
    s.all = db::procParam(p, QStringLiteral("@isAll")).toString().trimmed().compare(QStringLiteral("ALL"), Qt::CaseInsensitive) == 0;
    return s;
}

// The result is always a complete condition, so callers can put it after WHERE or AND without
// checking. A document whose State is NULL fails State = 1 and is left out like an unaudited one.
QString counted(const Span& s, const QString& alias)
{
    return s.all ? QStringLiteral("1=1") : QStringLiteral("%1.State = 1").arg(alias);
}

// The party conditions on the movements m and their party c: a number list (0 or nothing: all)
// and a name or search code. A party deleted since keeps its rows under the name its documents carry.
QString partyConditions(core::TDM& dm, const db::ProcParams& p, const QString& noColumn, const QString& nameColumn,
                        const QString& noParam, const QString& nameParam)
{
    // The text starts with AND and is appended to an existing WHERE; it is empty when neither box
    // restricts the report.
    QString sql;
    QString list;
    // A list that cannot be read must not widen the report to every party, so it becomes -1, the
    // number used here for "no party".
    if (!ParseNumberList(db::procParam(p, noParam).toString(), list))
        list = QStringLiteral("-1");
    // With noColumn CustomerNO and the list 3,5 this adds AND m.CustomerNO IN (3,5).
    if (!list.isEmpty() && list != QStringLiteral("0"))
        sql += QStringLiteral(" AND m.%1 IN (%2)").arg(noColumn, list);
    const QString name = db::procParam(p, nameParam).toString().trimmed();
    // Both search conditions go in with one arg call, which replaces the markers in a single pass.
    // With chained calls, a %2 typed into the name box would be taken for a marker.
    if (!name.isEmpty())
        sql += QStringLiteral(" AND (%1 OR %2)")
                   .arg(sales::ContainsText(dm, QStringLiteral("COALESCE(c.%1, m.N)").arg(nameColumn), name),
                        sales::ContainsText(dm, QStringLiteral("c.Recoll"), name));
    return sql;
}

// Sums of the movements (party, D date, K kind, M amount) by kind, before and in the span.
QString inSpan(const Span& s, const QString& kind)
{
    // Movements of other kinds or dates add 0 instead of being filtered out, so one pass over the
    // list can fill several columns. A NULL amount counts as 0 as well.
    return QStringLiteral("SUM(CASE WHEN m.K = '%1' AND m.D BETWEEN %2 AND %3 THEN COALESCE(m.M, 0) ELSE 0 END)")
        .arg(kind, s.start, s.end);
}

// Gives one row per customer with opening balance, the span's movements and closing balance.
// byQuantity chooses how a sale becomes a debt: by the quantities settled in Sale_JS, or by the
// IsCheck mark of the whole bill. Everything after the two sales queries is the same for both.
QString receivableSql(core::TDM& dm, const db::ProcParams& p, bool byQuantity)
{
    const Span s = spanOf(dm.conn().dialect(), p);
    // Kind D, the settled sales, is what the balance is made of. By quantity, each settlement row
    // counts at its own date and FactPrice, but whether it is audited is decided by the State of
    // its bill.
    const QString settled = byQuantity
        ? QStringLiteral("SELECT b.CustomerNO, b.Customer AS N, j.Create_Date AS D, 'D' AS K, j.Qty * j.FactPrice AS M FROM Sale_JS j "
                         "INNER JOIN Sale_Item a ON a.ID = j.SaleID INNER JOIN Sale_Master b ON a.ListNO = b.ListNO WHERE %1")
              .arg(counted(s, QStringLiteral("b")))
        // A bill settled without a date counts on its delivery date.
        : QStringLiteral("SELECT b.CustomerNO, b.Customer AS N, COALESCE(b.Payout_Date, b.Create_Date) AS D, 'D' AS K, "
                         "a.Qty * COALESCE(a.FactPrice, 0) AS M FROM Sale_Item a INNER JOIN Sale_Master b "
                         "ON a.ListNO = b.ListNO WHERE b.IsCheck = 1 AND %1")
              .arg(counted(s, QStringLiteral("b")));
    // Kind W, the sales not settled yet, is valued at Price, not FactPrice. By quantity it is the
    // rest of the line: 10 pieces at 5 with 4 settled leave 6 * 5 = 30. The inner sum has no date
    // limit, so a settlement made after the span also lowers this figure. By bill, IsCheck 0 and
    // NULL both mean open, so a bill is not counted under D too.
    const QString open = byQuantity
        ? QStringLiteral("SELECT b.CustomerNO, b.Customer AS N, b.Create_Date AS D, 'W' AS K, (a.Qty - COALESCE((SELECT SUM(j.Qty) FROM Sale_JS j "
                         "WHERE j.SaleID = a.ID), 0)) * a.Price AS M FROM Sale_Item a INNER JOIN Sale_Master b "
                         "ON a.ListNO = b.ListNO WHERE %1")
              .arg(counted(s, QStringLiteral("b")))
        : QStringLiteral("SELECT b.CustomerNO, b.Customer AS N, b.Create_Date AS D, 'W' AS K, a.Qty * a.Price AS M FROM Sale_Item a "
                         "INNER JOIN Sale_Master b ON a.ListNO = b.ListNO WHERE (b.IsCheck = 0 OR b.IsCheck IS NULL) AND %1")
              .arg(counted(s, QStringLiteral("b")));
    // The first SELECT names the columns for the whole union, so every branch must keep the order
    // party, name, date, kind, amount. One receipt gives three movements, C, J and T, so that its
    // money, MJCost and Tax reach separate columns. The arg call belongs to the last literal
    // alone; settled and open are already filled in.
    const QString moves =
        settled + QStringLiteral(" UNION ALL ") + open
        + QStringLiteral(" UNION ALL SELECT r.CustomerNO, r.Customer, r.Create_Date, 'D', r.Money FROM Receive_Else r WHERE %1"
                         " UNION ALL SELECT r.CustomerNO, r.Customer, r.Create_Date, 'R', r.Qty * (COALESCE(r.Price, 0) + "
                         "COALESCE(r.AddPrice, 0)) FROM ReSale r WHERE %2"
                         " UNION ALL SELECT r.CustomerNO, r.Customer, r.Create_Date, 'C', r.Money FROM Receive r WHERE %3"
                         " UNION ALL SELECT r.CustomerNO, r.Customer, r.Create_Date, 'J', r.MJCost FROM Receive r WHERE %3"
                         " UNION ALL SELECT r.CustomerNO, r.Customer, r.Create_Date, 'T', r.Tax FROM Receive r WHERE %3")
              .arg(counted(s, QStringLiteral("r")), counted(s, QStringLiteral("r")), counted(s, QStringLiteral("r")));
    // The opening balance is the D movements before the span less the R and C ones. W, J and T
    // stay out, and LastM has to treat the kinds the same way, or one span's closing balance would
    // not be the next one's opening.
    const QString before = QStringLiteral("SUM(CASE WHEN m.D < %1 AND m.K = 'D' THEN COALESCE(m.M, 0) "
                                          "WHEN m.D < %1 AND m.K IN ('R', 'C') THEN -COALESCE(m.M, 0) ELSE 0 END)")
                               .arg(s.start);
    // The dates limit the sums, not the rows: a customer with counted movements only outside the
    // span is still listed. WJMoney has no lower date, so it holds everything open up to the end.
    // The customer file's name goes first; MAX reduces the differing names on old documents to
    // one, which keeps a single row per number.
    const QString inner =
        QStringLiteral("SELECT m.CustomerNO, COALESCE(MAX(c.Customer), MAX(m.N)) AS Customer, %1 AS FirstM, %2 AS Debit, "
                       "SUM(CASE WHEN m.K = 'W' AND m.D <= %3 THEN COALESCE(m.M, 0) ELSE 0 END) AS WJMoney, "
                       "%4 AS ReSale, %5 AS MJCost, %6 AS Tax, %7 AS Credit "
                       "FROM (%8) m LEFT JOIN Customers c ON c.CustomerNO = m.CustomerNO WHERE m.CustomerNO IS NOT NULL%9 "
                       "GROUP BY m.CustomerNO")
            .arg(before, inSpan(s, QStringLiteral("D")), s.end, inSpan(s, QStringLiteral("R")), inSpan(s, QStringLiteral("J")),
                 inSpan(s, QStringLiteral("T")), inSpan(s, QStringLiteral("C")), moves,
                 partyConditions(dm, p, QStringLiteral("CustomerNO"), QStringLiteral("Customer"),
                                 QStringLiteral("@CustomerNO"), QStringLiteral("@Customer")));
    // With 600 brought forward, 500 settled, 50 returned and 200 received, LastM is 600 + 500 - 50
    // - 200 = 850. WJMoney, MJCost and Tax are shown beside the balance but do not change it.
    return QStringLiteral("SELECT t.*, t.FirstM + t.Debit - t.ReSale - t.Credit AS LastM FROM (%1) t ORDER BY t.CustomerNO")
        .arg(inner);
}

// The same scheme as receivableSql for suppliers, but goods count as owed on the date of their
// bill, with no settled and open parts.
QString payableSql(core::TDM& dm, const db::ProcParams& p)
{
    const Span s = spanOf(dm.conn().dialect(), p);
    // A receipt line is valued at FactPrice, or at Price while FactPrice is NULL; a FactPrice of 0
    // is kept as 0. Returns are valued at Price alone. Both marker numbers are used twice, so the
    // aliases b and r must keep their meaning in each branch.
    const QString moves =
        QStringLiteral("SELECT b.ProviderNO, b.ProviderName AS N, b.Create_Date AS D, 'D' AS K, a.Qty * COALESCE(a.FactPrice, a.Price, 0) AS M "
                       "FROM GoodsIN_Item a INNER JOIN GoodsIN_Master b ON a.ListNO = b.ListNO WHERE %1"
                       " UNION ALL SELECT b.ProviderNO, b.ProviderName, b.Create_Date, 'R', a.Qty * COALESCE(a.Price, 0) FROM GoodsOut_Item a "
                       "INNER JOIN GoodsOut_Master b ON a.ListNO = b.ListNO WHERE b.BillType = 3 AND %1"
                       " UNION ALL SELECT r.ProviderNO, r.ProviderName, r.Create_Date, 'C', r.Money FROM Payment r WHERE %2"
                       " UNION ALL SELECT r.ProviderNO, r.ProviderName, r.Create_Date, 'T', r.Tax FROM Payment r WHERE %2")
            .arg(counted(s, QStringLiteral("b")), counted(s, QStringLiteral("r")));
    // Kind T is left out here and in LastM: the tax of a payment is shown without lowering the
    // debt.
    const QString before = QStringLiteral("SUM(CASE WHEN m.D < %1 AND m.K = 'D' THEN COALESCE(m.M, 0) "
                                          "WHEN m.D < %1 AND m.K IN ('R', 'C') THEN -COALESCE(m.M, 0) ELSE 0 END)")
                               .arg(s.start);
    const QString inner =
        QStringLiteral("SELECT m.ProviderNO, COALESCE(MAX(c.ProviderName), MAX(m.N)) AS ProviderName, %1 AS FirstM, %2 AS Debit, %3 AS ReMoney, %4 AS Tax, "
                       "%5 AS Credit FROM (%6) m LEFT JOIN Providers c ON c.ProviderNO = m.ProviderNO "
                       "WHERE m.ProviderNO IS NOT NULL%7 GROUP BY m.ProviderNO")
            .arg(before, inSpan(s, QStringLiteral("D")), inSpan(s, QStringLiteral("R")), inSpan(s, QStringLiteral("T")),
                 inSpan(s, QStringLiteral("C")), moves,
                 partyConditions(dm, p, QStringLiteral("ProviderNO"), QStringLiteral("ProviderName"),
                                 QStringLiteral("@ProviderNO"), QStringLiteral("@ProviderName")));
    return QStringLiteral("SELECT t.*, t.FirstM + t.Debit - t.ReMoney - t.Credit AS LastM FROM (%1) t ORDER BY t.ProviderNO")
        .arg(inner);
}

// Lists documents line by line instead of summing them: sale lines, Receive_Else entries and
// returns. Sales stand at Price whether settled or not, so the amounts need not match the Debit
// column of the receivable report.
QString statementSql(core::TDM& dm, const db::ProcParams& p)
{
    const Span s = spanOf(dm.conn().dialect(), p);
    QString list;
    if (!ParseNumberList(db::procParam(p, QStringLiteral("@CustomerNO")).toString(), list))
        list = QStringLiteral("-1");
    // An empty list or 0 means every customer. The statement window leaves the parameter out for
    // that case and sends -1 when its name search finds nobody.
    const QString who = list.isEmpty() || list == QStringLiteral("0") ? QString()
                                                                       : QStringLiteral(" AND x.CustomerNO IN (%1)").arg(list);
    // Money is the total of the whole bill and is repeated on each of its lines, while xsMoney is
    // the line's own amount. A return of 3 pieces at 10 plus 2 gives quantity -3 and amount -36.
    // Receive_Else has no product, so its Summary takes the ProductNO column. Seq is the row's ID
    // in its own table and settles the order of lines with the same date.
    return QStringLiteral(
               "SELECT x.* FROM (SELECT b.CustomerNO, b.Create_Date, a.ProductNO, a.Type, a.Spec, a.Materials, a.CaiJiao, "
               "a.Unit, a.Qty, a.Price, a.Qty * a.Price AS xsMoney, "
               "(SELECT SUM(i.Qty * i.Price) FROM Sale_Item i WHERE i.ListNO = b.ListNO) AS Money, b.BillNO, a.Memo1, "
               "a.ID AS Seq FROM Sale_Item a INNER JOIN Sale_Master b ON a.ListNO = b.ListNO WHERE %1 "
               "UNION ALL SELECT r.CustomerNO, r.Create_Date, r.Summary, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
               "r.Money, r.Money, r.BillNO, r.Memo, r.ID FROM Receive_Else r WHERE %2 "
               // A return takes back what was charged: a negative line at the price credited.
               "UNION ALL SELECT r.CustomerNO, r.Create_Date, r.ProductNO, r.Type, r.Spec, r.Materials, r.CaiJiao, "
               "r.Unit, -r.Qty, COALESCE(r.Price, 0) + COALESCE(r.AddPrice, 0), "
               "-r.Qty * (COALESCE(r.Price, 0) + COALESCE(r.AddPrice, 0)), "
               "-r.Qty * (COALESCE(r.Price, 0) + COALESCE(r.AddPrice, 0)), NULL, r.Memo1, r.ID FROM ReSale r WHERE %2) x "
               "WHERE x.Create_Date BETWEEN %3 AND %4%5 ORDER BY x.CustomerNO, x.Create_Date, x.Seq")
        .arg(counted(s, QStringLiteral("b")), counted(s, QStringLiteral("r")), s.start, s.end, who);
}

// Columns the result does not have are skipped, so a caller may name more than a report delivers.
// Only the display changes; the values keep their full precision.
void money(core::TDM& dm, db::Dataset& ds, const QStringList& columns)
{
    for (const QString& c : columns)
        if (ds.hasField(c))
            ds.field(c).displayFormat = core::DecimalFormatMask(dm.sys.MoneyPoint);
}

} // namespace

// Call it once the registry can be used and before any of these windows opens. The names must be
// the ones the windows' procedure() returns.
void RegisterBalanceProcedures()
{
    db::ProcedureRegistry& reg = db::ProcedureRegistry::instance();
    // Each only reads: none takes the database's write lock.
    auto add = [&](const QString& name, std::function<QString(core::TDM&, const db::ProcParams&)> build) {
        db::declareSessionOnly(name);
        // build is captured by value because the registry calls this long after the function has
        // returned. The SQL is built anew on every run, with the dialect and settings of that
        // moment.
        reg.add(name, [build](db::Connection&, const db::ProcParams& p, db::Dataset& result) {
            result.setSql(build(core::TDM::instance(), p));
            result.open();
        });
    };
    add(QStringLiteral("GetReceivable"), [](core::TDM& dm, const db::ProcParams& p) { return receivableSql(dm, p, false); });
    add(QStringLiteral("GetReceivable_FPJS"), [](core::TDM& dm, const db::ProcParams& p) { return receivableSql(dm, p, true); });
    add(QStringLiteral("GetPayable"), payableSql);
    add(QStringLiteral("GetReceivable_QV"), statementSql);
}

// ---- the windows -------------------------------------------------------------------------

TfrmBalanceReport::TfrmBalanceReport(core::TDM& dm, const QString& caption, int moduleNo, const QString& numberLabel,
                                     const QString& nameLabel, QObject* parent)
    : framework::TfrmFBase1_Proc(dm, caption, moduleNo, parent)
{
    // The span starts as the current month so far: opened on 2024-05-17 it runs from 2024-05-01 to
    // 2024-05-17.
    const QDate today = dm.clk().today();
    filters = {
        { QLatin1String(DateFrom), QStringLiteral("日期范围："), EditorKind::Date, {},
          core::FirstDayOfMonth(today).toString(QStringLiteral("yyyy-MM-dd")), true },
        { QLatin1String(DateTo), QStringLiteral("至"), EditorKind::Date, {}, today.toString(QStringLiteral("yyyy-MM-dd")), true },
    };
    // A window without a number label gets no number box; fillParameters looks for the box before
    // it reads it.
    if (!numberLabel.isEmpty())
        filters.append({ QLatin1String(NumberFilter), numberLabel, EditorKind::Text, {}, {}, true });
    filters.append({ QLatin1String(NameFilter), nameLabel, EditorKind::Text, {}, {}, true });
    filters.append({ QLatin1String(AllBox), QStringLiteral("包含未审核的数据"), EditorKind::Check, {}, QStringLiteral("0"), true });
}

// The form events are called in the order they build on each other: the window is created, then
// shown, which runs the first query, then activated.
void TfrmBalanceReport::open()
{
    FormCreate();
    FormShow();
    FormActivate();
}

// Translates the boxes into the parameters the SQL builders read. False means the number box could
// not be used; the callers then skip the refresh, and Parameters holds only the dates.
bool TfrmBalanceReport::fillParameters(bool firstRun)
{
    Parameters.clear();
    Parameters.insert(QStringLiteral("@StartDate"), filterText(QLatin1String(DateFrom)));
    Parameters.insert(QStringLiteral("@EndDate"), filterText(QLatin1String(DateTo)));
    if (framework::findFilter(filters, QLatin1String(NumberFilter))) {
        QString list;
        if (!NumberListFilter(*this, NumberFilter, list))
            return false;
        // On the first run the customer number is sent as 0, so the report opens with every
        // customer. The parameter name is part of the test, so a window that uses another name
        // keeps the list from its box.
        Parameters.insert(m_numberParam, firstRun && m_numberParam == QStringLiteral("@CustomerNO") ? QStringLiteral("0") : list);
    }
    Parameters.insert(m_nameParam, filterText(QLatin1String(NameFilter)));
    Parameters.insert(QStringLiteral("@isAll"),
                      filterText(QLatin1String(AllBox)) == QStringLiteral("1") ? QStringLiteral("ALL") : QString());
    return true;
}

void TfrmBalanceReport::FormShow()
{
    showCommon();
    // The name is asked for again before each run, since for receivables it depends on a system
    // setting.
    ProcedureName = procedure();
    if (fillParameters(true))
        RefreshProc();
}

void TfrmBalanceReport::bbFindClick()
{
    ProcedureName = procedure();
    if (fillParameters(false))
        RefreshProc();
}

// Columns are set up before the base class does its own work on the opened dataset, so it already
// finds the labels, formats and footers in place.
void TfrmBalanceReport::AdoItemAfterOpen()
{
    labelColumns();
    framework::TfrmFBase1_Proc::AdoItemAfterOpen();
}

TfrmReceivable::TfrmReceivable(core::TDM& dm, QObject* parent)
    : TfrmBalanceReport(dm, QStringLiteral("客户应收账款"), ModuleNo, QStringLiteral("客户编号："), QStringLiteral("客户名称："),
                        parent),
      AdoCustomers(&dm.conn())
{
    framework::setFilterHint(filters, QLatin1String(NameFilter), QStringLiteral("可输入客户名称或助记码"));
    AdoCustomers.setSql(QStringLiteral("SELECT CustomerNO,Manager,Linkman,MovePhone,Phone1,Phone2,Fax\nFROM Customers"));
    const std::pair<const char*, const char*> contacts[] = { { "Manager", "法人代表" }, { "Linkman", "联系人" },
                                                             { "MovePhone", "手机" },   { "Phone1", "电话1" },
                                                             { "Phone2", "电话2" },     { "Fax", "传真" } };
    // The contact columns are not in the report's SQL. They are lookup fields that find the row of
    // AdoCustomers with the same CustomerNO, and inUpdate is false because they belong to no
    // column of the result.
    for (const auto& [name, title] : contacts) {
        db::FieldDef f;
        f.name = QLatin1String(name);
        f.size = 50;
        f.kind = db::FieldKind::Lookup;
        f.displayLabel = QString::fromUtf8(title);
        f.lookupDataset = &AdoCustomers;
        f.keyFields = QStringLiteral("CustomerNO");
        f.lookupKeyFields = QStringLiteral("CustomerNO");
        f.lookupResultField = QLatin1String(name);
        f.inUpdate = false;
        AdoItem.addField(f);
    }
}

// Both procedures return the same columns, so labelColumns needs no distinction between them.
QString TfrmReceivable::procedure() const
{
    return dm().sys.isUseFPJS ? QStringLiteral("GetReceivable_FPJS") : QStringLiteral("GetReceivable");
}

void TfrmReceivable::labelColumns()
{
    // The lookup fields take their values from this dataset, so it has to be open. The check
    // matters because this method runs after every refresh.
    if (!AdoCustomers.active())
        AdoCustomers.open();
    db::Dataset& ds = AdoItem;
    Label(ds, QStringLiteral("CustomerNO"), QStringLiteral("客户编号"));
    if (ds.hasField(QStringLiteral("CustomerNO")))
        ds.field(QStringLiteral("CustomerNO")).displayFormat = QStringLiteral("0000");
    Label(ds, QStringLiteral("Customer"), QStringLiteral("客户名称"));
    Label(ds, QStringLiteral("FirstM"), QStringLiteral("期初余额"));
    Label(ds, QStringLiteral("Debit"),
          core::ReadFieldConfigLabel(dm(), QStringLiteral("Receivable"), QStringLiteral("Debit"), true, QStringLiteral("本期销售已结算")));
    Label(ds, QStringLiteral("WJMoney"), QStringLiteral("迄今未结算"));
    Label(ds, QStringLiteral("ReSale"), QStringLiteral("本期退货"), false);
    Label(ds, QStringLiteral("MJCost"), QStringLiteral("模具"), false);
    Label(ds, QStringLiteral("Tax"), QStringLiteral("税金"), false);
    Label(ds, QStringLiteral("Credit"),
          core::ReadFieldConfigLabel(dm(), QStringLiteral("Receivable"), QStringLiteral("Credit"), true, QStringLiteral("本期已收")));
    Label(ds, QStringLiteral("LastM"), QStringLiteral("期末应收"));
    for (const char* hidden : { "Manager", "Linkman", "Phone1", "Phone2" })
        Label(ds, QLatin1String(hidden), {}, false);
    // These columns get a footer sum. MJCost and Tax are formatted as money too but stay without
    // one.
    const QStringList sums{ QStringLiteral("FirstM"), QStringLiteral("Debit"), QStringLiteral("WJMoney"),
                            QStringLiteral("ReSale"), QStringLiteral("Credit"), QStringLiteral("LastM") };
    money(dm(), ds, sums + QStringList{ QStringLiteral("MJCost"), QStringLiteral("Tax") });
    for (const char* green : { "FirstM", "LastM" })
        core::Tint(ds, QLatin1String(green), core::MoneyGreen);
    // Assigning a new list, rather than adding to the old one, keeps the footers from doubling
    // with each refresh.
    gridFooters = { { QStringLiteral("Customer"), FooterKind::Static, QStringLiteral("合计") } };
    for (const QString& s : sums)
        gridFooters << ColumnFooter{ s, FooterKind::Sum, {} };
}

TfrmPayable::TfrmPayable(core::TDM& dm, QObject* parent)
    : TfrmBalanceReport(dm, QStringLiteral("供应商应付账款"), ModuleNo, QStringLiteral("供应商编号："),
                        QStringLiteral("供应商名称："), parent)
{
    // These names must match the ones payableSql reads; the inherited fillParameters uses them for
    // the two boxes. The first-run rule for @CustomerNO does not apply here.
    m_numberParam = QStringLiteral("@ProviderNO");
    m_nameParam = QStringLiteral("@ProviderName");
}

void TfrmPayable::labelColumns()
{
    db::Dataset& ds = AdoItem;
    Label(ds, QStringLiteral("ProviderNO"), QStringLiteral("供应商编号"));
    if (ds.hasField(QStringLiteral("ProviderNO")))
        ds.field(QStringLiteral("ProviderNO")).displayFormat = QStringLiteral("0000");
    Label(ds, QStringLiteral("ProviderName"), QStringLiteral("供应商名称"));
    Label(ds, QStringLiteral("FirstM"), QStringLiteral("期初余额"));
    Label(ds, QStringLiteral("Debit"), QStringLiteral("本期进货"));
    Label(ds, QStringLiteral("ReMoney"), QStringLiteral("本期退货"));
    Label(ds, QStringLiteral("Tax"), QStringLiteral("税金"));
    Label(ds, QStringLiteral("Credit"), QStringLiteral("本期已付"));
    Label(ds, QStringLiteral("LastM"), QStringLiteral("期末应付"));
    const QStringList sums{ QStringLiteral("FirstM"), QStringLiteral("Debit"), QStringLiteral("ReMoney"),
                            QStringLiteral("Tax"),    QStringLiteral("Credit"), QStringLiteral("LastM") };
    money(dm(), ds, sums);
    for (const char* green : { "FirstM", "LastM" })
        core::Tint(ds, QLatin1String(green), core::MoneyGreen, core::TintAt::Column);
    gridFooters = { { QStringLiteral("ProviderName"), FooterKind::Static, QStringLiteral("合计") } };
    for (const QString& s : sums)
        gridFooters << ColumnFooter{ s, FooterKind::Sum, {} };
}

// The empty number label leaves out the number box: here the customer is found through the name
// box.
TfrmReceivable_QV::TfrmReceivable_QV(core::TDM& dm, QObject* parent)
    : TfrmBalanceReport(dm, QStringLiteral("客户对账单"), ModuleNo, {}, QStringLiteral("客户名称："), parent)
{
    FindRecord.setName(QStringLiteral("AdoFind"));
    FindRecord.addField(QStringLiteral("StartDate"), db::FieldType::DateTime);
    FindRecord.addField(QStringLiteral("EndDate"), db::FieldType::DateTime);
    FindRecord.addField(QStringLiteral("CustomerNO"), db::FieldType::Integer);
    FindRecord.addField(QStringLiteral("Customer"), db::FieldType::String, 50);
    // The record set is made in memory and given its single row here, because fillParameters edits
    // that row and adds none. PrintMaster offers the same row to the print layouts.
    FindRecord.createDataset();
    FindRecord.append();
    FindRecord.post();
    PrintMaster = &FindRecord;
    // The tool bar is laid out from the items before the window is shown.
    listLayouts();
}

// The print context belongs to the data module and can outlive this window, so a pointer to
// FindRecord must not stay in it. A pointer set by another window is left alone.
TfrmReceivable_QV::~TfrmReceivable_QV()
{
    if (dm().print.dsMaster == &FindRecord)
        dm().print.dsMaster = nullptr;
}

// The layouts are the .DAT files in the print folder's subfolder named after the module number.
// Sorting gives the menu an order that does not depend on the file system.
void TfrmReceivable_QV::listLayouts()
{
    core::TDM& d = dm();
    ReportMenu.clear();
    core::ListFilesByExt(d.AppPath + d.print.PrintSetFolder + QString::number(ModuleNo), ReportMenu, QStringLiteral(".DAT"));
    ReportMenu.sort();
}

void TfrmReceivable_QV::FormShow()
{
    // Read again on each showing, so layouts added since the window was built are found.
    listLayouts();
    TfrmBalanceReport::FormShow();
}

QList<framework::ToolItem> TfrmReceivable_QV::toolItems() const
{
    QList<framework::ToolItem> items = TfrmBalanceReport::toolItems();
    for (const QString& name : ReportMenu) {
        framework::ToolItem t;
        // The prefix marks the item as a layout: handlerOf recognises it, and UpdateButtons builds
        // the same name to switch the item. All three must agree.
        t.name = QStringLiteral("Report:") + name;
        t.caption = name;
        t.hint = name;
        t.menuOf = QStringLiteral("bbPrints");
        items << t;
    }
    return items;
}

void TfrmReceivable_QV::UpdateButtons(bool editing)
{
    // The base class goes first, because the state of bbPrint read below is the one it has just
    // set.
    TfrmBalanceReport::UpdateButtons(editing);
    // A layout is a way of printing: without the print right it is offered
    // disabled, never enabled to print nothing.
    const bool printing = toolState(QStringLiteral("bbPrint")).enabled;
    for (const QString& name : ReportMenu)
        setEnabled(QStringLiteral("Report:") + name, printing);
}

std::function<void()> TfrmReceivable_QV::handlerOf(const QString& itemName)
{
    // The 7 is the length of "Report:", so "Report:A5" prints the layout "A5". The name is
    // captured by value, as the handler runs after this call has ended.
    if (itemName.startsWith(QLatin1String("Report:")))
        return [this, itemName] { ReportMenuItemClick(itemName.mid(7)); };
    return TfrmBalanceReport::handlerOf(itemName);
}

void TfrmReceivable_QV::ReportMenuItemClick(const QString& name)
{
    core::PrintContext& p = dm().print;
    const QString folder = p.PrintSetFolder;
    // The print folder is shared by the whole program. Restoring it on leaving the scope also
    // covers an exception from printing; otherwise other windows would look for their layouts in
    // this module's folder.
    framework::ScopeExit restore([&] {
        p.PrintSetFolder = folder;
        PrintKey.clear();
    });
    // bbPrintClick takes no arguments, so the folder and the key have to be set before it is
    // called.
    p.PrintSetFolder = folder + QString::number(ModuleNo) + QLatin1Char('/');
    PrintKey = name;
    bbPrintClick();
}

// Replaces the inherited version: a customer name is resolved to one number, and the same choices
// are written to FindRecord for printing. It always returns true, so the report runs even when the
// name finds nobody.
bool TfrmReceivable_QV::fillParameters(bool firstRun)
{
    Parameters.clear();
    Parameters.insert(QStringLiteral("@StartDate"), filterText(QLatin1String(DateFrom)));
    Parameters.insert(QStringLiteral("@EndDate"), filterText(QLatin1String(DateTo)));
    Parameters.insert(QStringLiteral("@isAll"),
                      filterText(QLatin1String(AllBox)) == QStringLiteral("1") ? QStringLiteral("ALL") : QString());
    // The filter record prints the span and the customer on the layouts.
    auto day = [this](const char* box) {
        const QDate d = QDate::fromString(filterText(QLatin1String(box)), QStringLiteral("yyyy-MM-dd"));
        // An empty or invalid date is stored as null, so the layout prints no date, while spanOf
        // puts its own limit in the query.
        return d.isValid() ? QVariant(QDateTime(d, QTime(0, 0))) : QVariant();
    };
    FindRecord.first();
    FindRecord.edit();
    FindRecord.setValue(QStringLiteral("StartDate"), day(DateFrom));
    FindRecord.setValue(QStringLiteral("EndDate"), day(DateTo));
    // The customer is blanked first, so that a search for all customers does not print the one
    // chosen before.
    FindRecord.setValue(QStringLiteral("CustomerNO"), 0);
    FindRecord.setValue(QStringLiteral("Customer"), QString());
    FindRecord.post();
    QString name = filterText(QLatin1String(NameFilter));
    // Without @CustomerNO the statement covers every customer. On the first run this holds even if
    // the name box has text.
    if (firstRun || name.isEmpty())
        return true;
    // A name matching no customer lists nothing, not every customer.
    QString area;
    const int found = framework::FindCustomer(dm(), 0, name, area);
    // The name goes back into the box as FindCustomer left it, so the window shows the customer
    // the rows belong to.
    framework::setFilterValue(filters, QLatin1String(NameFilter), name);
    FindRecord.edit();
    FindRecord.setValue(QStringLiteral("CustomerNO"), found);
    FindRecord.setValue(QStringLiteral("Customer"), found == 0 ? QString() : name);
    FindRecord.post();
    // Not found is 0 here, but 0 means every customer to statementSql, so it has to be turned into
    // -1.
    Parameters.insert(QStringLiteral("@CustomerNO"), found == 0 ? QStringLiteral("-1") : QString::number(found));
    Parameters.insert(QStringLiteral("@Customer"), QString());
    return true;
}

void TfrmReceivable_QV::labelColumns()
{
    db::Dataset& ds = AdoItem;
    Label(ds, QStringLiteral("CustomerNO"), {}, false);
    Label(ds, QStringLiteral("Seq"), {}, false);
    Label(ds, QStringLiteral("Create_Date"), QStringLiteral("日期"));
    if (ds.hasField(QStringLiteral("Create_Date")))
        ds.field(QStringLiteral("Create_Date")).displayFormat = QStringLiteral("yyyy-M-d");
    // The general product column setup comes first, so that the captions set below are the ones
    // that remain.
    sales::SetupProductColumns(dm(), ds);
    Label(ds, QStringLiteral("ProductNO"), QStringLiteral("品名"));
    Label(ds, QStringLiteral("Type"), {}, false);
    Label(ds, QStringLiteral("Spec"), QStringLiteral("规格"), false);
    Label(ds, QStringLiteral("Materials"), QStringLiteral("材料"), false);
    Label(ds, QStringLiteral("Unit"), QStringLiteral("单位"));
    Label(ds, QStringLiteral("Qty"), QStringLiteral("数量"));
    Label(ds, QStringLiteral("Price"), QStringLiteral("单价"));
    Label(ds, QStringLiteral("xsMoney"), QStringLiteral("金额"));
    Label(ds, QStringLiteral("Money"), QStringLiteral("合计金额"));
    Label(ds, QStringLiteral("BillNO"), QStringLiteral("托号"));
    Label(ds, QStringLiteral("Memo1"), QStringLiteral("单号"));
    money(dm(), ds, { QStringLiteral("xsMoney"), QStringLiteral("Money") });
    core::Tint(ds, QStringLiteral("Money"), core::MoneyGreen, core::TintAt::Column);
    // No column is totalled. Money repeats the bill's total on each line, so a bill of three lines
    // worth 90 would add up to 270.
    gridFooters.clear();
}

} // namespace finance
