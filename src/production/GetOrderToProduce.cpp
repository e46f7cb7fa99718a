/*
 * Builds the picker of order lines still to be produced, and a filter that narrows other
 * statements to such lines. One sales::OpenQtyTerms value says what counts as open, and it feeds
 * the quantity expression, the joins and the size columns alike, so that they fit together. A
 * search composes its SQL from the filter boxes, leaves it in the shared form settings and hands
 * over to the base class; once the dataset opens, its columns get labels, formats and footers.
 * RegisterPickers makes the pickers available by name.
 */
#include "production/GetOrderToProduce.h"

#include "core/Captions.h"
#include "core/SizeSql.h"
#include "core/Tints.h"
#include "production/BillSetup.h"
#include "sales/SalesCommon.h"

#include <QSqlQuery>

namespace production {

using framework::ColumnFooter;
using framework::EditorKind;
using framework::FooterKind;
using sales::Label;

namespace {

// Puts a dot between the two memos only when both hold text: 'x' and 'y' give 'x.y', while 'x' and
// null give 'x'. A null makes the comparison unknown, so CASE takes the ELSE branch.
const char* const kMemoJoin = "COALESCE(b.Memo, '') || CASE WHEN b.Memo <> '' AND a.Memo1 <> '' THEN '.' ELSE '' END"
                              " || COALESCE(a.Memo1, '') AS Memo1";

// The breakdown of production by source: alias, column, bill type.
struct Breakdown {
    // Has to be unique within the statement, where a, b, d, m and r, among others, are already
    // taken.
    const char* alias;
    const char* column;
    const char* billType;
    const char* caption;
};
const Breakdown kKouKC[] = { { "kc", "KCQty", "D", "库存" } };
const Breakdown kMakeWG[] = { { "zc", "ZCQty", "A", "自产" }, { "wg", "WGQty", "C", "外购" } };
const Breakdown kAllot[] = { { "z", "ZQty", "B", "调增" } };

// Open is measured against production here, not delivery. The picker, ReproductionTerms and the
// first BuildOpenLineFilter overload all start from these terms.
sales::OpenQtyTerms openTerms(sales::ProductionBook book, const QString& exceptListNO)
{
    sales::OpenQtyTerms t;
    t.delivered = false;
    t.toProduce = true;
    t.production.book = book;
    t.production.exceptListNO = exceptListNO;
    return t;
}

} // namespace

// The excepted bill goes into the re-production part, while the production part gets none, because
// the bill to leave out is a re-production one.
sales::OpenQtyTerms ReproductionTerms(const QString& exceptListNO, bool withoutPurchaseTotals)
{
    sales::OpenQtyTerms t = openTerms(sales::ProductionBook::Make, {});
    t.production.withoutPurchaseTotals = withoutPurchaseTotals;
    t.reproducedTaken = true;
    t.reproducedExceptListNO = exceptListNO;
    return t;
}

TfrmGetOrderToProduce::TfrmGetOrderToProduce(core::TDM& dm, sales::ProductionBook book, Rows rows, QObject* parent,
                                             bool reproduction)
    : framework::TfrmGetBase1(dm, QStringLiteral("GetBase1"), parent), m_book(book), m_rows(rows), m_reproduction(reproduction)
{
    setCaption(rows == Rows::Lines ? QStringLiteral("选取订单未投明细") : QStringLiteral("选取订单未投汇总"));
    QString productLabel = QStringLiteral("型号：");
    QString typeLabel = QStringLiteral("类型：");
    QString materialsLabel = QStringLiteral("材料：");
    core::SetCaptionLabel(dm, productLabel, QStringLiteral("ProductNO"));
    core::SetCaptionLabel(dm, typeLabel, QStringLiteral("Type"));
    core::SetCaptionLabel(dm, materialsLabel, QStringLiteral("Materials"));
    // This box searches the supplier instead when products carry one, except for customer groups.
    // conditions() makes the same choice in bySupplier; change both together, or the label names
    // another column than the one searched.
    QString billLabel = QStringLiteral("订单号：");
    if (rows != Rows::CustomerGroups && dm.sys.isUseProviderOfP)
        billLabel = core::GetProductFieldCaption(dm, QStringLiteral("ProviderName"), QStringLiteral("供应商")) + QStringLiteral("：");
    const QDate today = dm.clk().today();
    // Dates are held as yyyy-MM-dd text, the format conditions() parses. With a different format
    // on one side they would fail to parse, and a search with the date box ticked would find
    // nothing.
    filters = {
        { QLatin1String(DateBox), QStringLiteral("订货日期："), EditorKind::Check, {}, QStringLiteral("1"), true },
        { QLatin1String(DateFrom), {}, EditorKind::Date, {},
          sales::SpanStart(dm, dm.sys.OrderDays, 10).toString(QStringLiteral("yyyy-MM-dd")), true },
        { QLatin1String(DateTo), QStringLiteral("至"), EditorKind::Date, {}, today.toString(QStringLiteral("yyyy-MM-dd")), true },
        { QLatin1String(BillNOFilter), billLabel, EditorKind::Text, {}, {}, true },
        { QLatin1String(ProductNOFilter), productLabel, EditorKind::Text, {}, {}, true },
        { QLatin1String(MaterialsFilter), materialsLabel, EditorKind::Text, {}, {}, true },
        { QLatin1String(TypeFilter), typeLabel, EditorKind::Combo, sales::SystemList(dm, QStringLiteral("产品类型")), {}, true },
        { QLatin1String(CustomerFilter), QStringLiteral("客户："), EditorKind::Text, {}, {}, true },
    };
    AdoGetData.afterOpen = [this](db::Dataset&) { AdoGetDataAfterOpen(); };
}

// BuildQuery and conditions() both take their terms from here, so the quantity tested in the WHERE
// clause is the one shown as SQty.
sales::OpenQtyTerms TfrmGetOrderToProduce::terms() const
{
    return m_reproduction ? ReproductionTerms({}, true) : openTerms(m_book, {});
}

// Returns text that starts with a comma, ready to follow a select list. For line rows with only
// isUseMakeWG on, it is ", zc.Qty AS ZCQty, wg.Qty AS WGQty"; grouped rows get SUM around each
// quantity.
QString TfrmGetOrderToProduce::breakdownColumns(bool grouped) const
{
    const core::SysParams& p = dm().sys;
    const bool plan = m_book == sales::ProductionBook::MakePlan;
    QString s;
    if (m_reproduction)
        return s;
    auto add = [&](const Breakdown& b) {
        s += grouped ? QStringLiteral(", SUM(%1.Qty) AS %2").arg(QLatin1String(b.alias), QLatin1String(b.column))
                     : QStringLiteral(", %1.Qty AS %2").arg(QLatin1String(b.alias), QLatin1String(b.column));
    };
    // The product-group picker shows the split by source always (hidden columns).
    const bool all = m_rows == Rows::ProductGroups;
    if (all || p.isUseMakeWG)
        for (const Breakdown& b : kMakeWG)
            add(b);
    if (all || p.isUseKouKC)
        for (const Breakdown& b : kKouKC)
            add(b);
    // Product groups get no allotment columns, even with the setting on. For a plan JQty is a
    // typed null, so the column exists although no join supplies it.
    if (!all && p.isUseMakeAllot) {
        for (const Breakdown& b : kAllot)
            add(b);
        // Plans have no stock decreases.
        if (plan)
            s += QStringLiteral(", CAST(NULL AS FLOAT) AS JQty");
        else
            s += grouped ? QStringLiteral(", SUM(j.Qty) AS JQty") : QStringLiteral(", j.Qty AS JQty");
    }
    return s;
}

// Supplies the aliases that breakdownColumns refers to. The two must branch on the same settings,
// or the statement would name an alias that isn't joined.
QString TfrmGetOrderToProduce::breakdownJoins() const
{
    const core::SysParams& p = dm().sys;
    core::TDM& d = dm();
    QString s;
    if (m_reproduction)
        return s;
    auto join = [&](const Breakdown& b) {
        sales::ProductionTerms t;
        t.book = m_book;
        // Keeps each source's figure gross; where allotment is in use, decreases appear apart as
        // JQty.
        t.netOfDecreases = false;
        t.billType = QLatin1String(b.billType);
        s += sales::ProductionJoin(d, t, QLatin1String(b.alias));
    };
    const bool all = m_rows == Rows::ProductGroups;
    if (all || p.isUseMakeWG)
        for (const Breakdown& b : kMakeWG)
            join(b);
    if (all || p.isUseKouKC)
        for (const Breakdown& b : kKouKC)
            join(b);
    if (!all && p.isUseMakeAllot) {
        for (const Breakdown& b : kAllot)
            join(b);
        if (m_book == sales::ProductionBook::Make)
            s += sales::DecreasesJoin(QStringLiteral("j"));
    }
    return s;
}

// Returns the whole WHERE clause with a leading blank, so it can be appended straight after the
// joins.
QString TfrmGetOrderToProduce::conditions()
{
    core::TDM& d = dm();
    const sales::OpenQtyTerms t = terms();
    // The test applies to single lines, before any grouping. A group with lines open by 5 and -2
    // therefore shows 5, not 3, because the second line never reaches the sum.
    QString sql = QStringLiteral(" WHERE ") + sales::NotClosedFor(sales::ClosedFor::Production)
        + QStringLiteral(" AND (%1 > 0)").arg(sales::OpenQtyExpr(t));
    if (d.sys.isMustCheck)
        sql += QStringLiteral(" AND (b.State = 1)");
    if (filterText(QLatin1String(DateBox)) == QLatin1String("1")) {
        const QDate from = QDate::fromString(filterText(QLatin1String(DateFrom)), QStringLiteral("yyyy-MM-dd"));
        const QDate to = QDate::fromString(filterText(QLatin1String(DateTo)), QStringLiteral("yyyy-MM-dd"));
        // A date box that holds no date matches no order, as an empty range does.
        if (from.isValid() && to.isValid())
            sql += QStringLiteral(" AND ") + sales::DateBetween(d, QStringLiteral("b.Create_Date"), from, to);
        else
            sql += QStringLiteral(" AND (1 = 0)");
    }
    const bool bySupplier = m_rows != Rows::CustomerGroups && d.sys.isUseProviderOfP;
    sql += sales::LikeFilter(d, filters, BillNOFilter, bySupplier ? QStringLiteral("a.ProviderName") : QStringLiteral("b.BillNO"));
    sql += sales::LikeFilter(d, filters, ProductNOFilter, QStringLiteral("a.ProductNO"));
    sql += sales::LikeFilter(d, filters, MaterialsFilter, QStringLiteral("a.Materials"));
    sql += sales::LikeFilter(d, filters, TypeFilter, QStringLiteral("a.Type"));
    sql += sales::CustomerFilterCondition(d, filters, CustomerFilter, QStringLiteral("b.CustomerNO"));
    // An empty list adds no condition, since NOT IN () isn't standard SQL. With keys present, a
    // row whose ProductID is null drops out as well, because the comparison is unknown.
    const QString excluded = sales::IntegerList(ExcludedKeys);
    if (!excluded.isEmpty())
        sql += QStringLiteral(" AND a.ProductID NOT IN (%1)").arg(excluded);
    return sql;
}

QString TfrmGetOrderToProduce::BuildQuery()
{
    core::TDM& d = dm();
    // The user fields are read once per picker, so a later change to them shows only in a new one.
    // Each name gets a leading comma and the a. prefix, which lets the same text extend both a
    // select list and a GROUP BY.
    if (!m_fieldsLoaded) {
        core::LoadUserFieldNames(d, {});
        m_userFields.clear();
        for (const QString& name : d.UserFieldNames)
            m_userFields += QStringLiteral(",a.") + name;
        m_fieldsLoaded = true;
    }
    const sales::OpenQtyTerms t = terms();
    const QString open = sales::OpenQtyExpr(t);
    const QString from = sales::OrderLinesFrom() + sales::OpenQtyJoins(d, t) + breakdownJoins();
    const QString where = conditions();
    // Re-production counts what was re-produced with what was produced.
    const QString taken = m_reproduction ? QStringLiteral("COALESCE(m1.Qty, 0) + COALESCE(m.Qty, 0)") : QStringLiteral("m.Qty");
    QString sql;
    // Grouped rows carry neither ListNO nor ProductID, so their branches keep the WHERE clause
    // they were built from in SummaryPickWhere. Line rows carry both, and clear it.
    switch (m_rows) {
    case Rows::Lines:
        sql = QStringLiteral("SELECT a.IsGet, a.P_ID, b.ListNO, b.BillNO, b.SaleType, b.Create_Date, b.Complete_Date,"
                             " b.CustomerNO, d.Customer, d.Area, b.Place, a.ProductID, a.ProductNO, a.Type, a.Spec,"
                             " a.Materials, a.CaiJiao, a.ProviderName, a.Unit, a.Price, a.Qty, r.Qty AS RQty")
            + breakdownColumns(false) + QStringLiteral(", %1 AS AQty, %2 AS SQty, ").arg(taken, open)
            + QLatin1String(kMemoJoin) + m_userFields + sales::OpenSizeList(d, t) + from + where
            + QStringLiteral(" ORDER BY b.BillNO, a.ProductID");
        SummaryPickWhere.clear();
        break;
    case Rows::CustomerGroups: {
        // Used for both SELECT and GROUP BY, so a column added here stays in step. Every key
        // splits the groups: one product ordered by a customer at two prices gives two rows.
        const QString keys = QStringLiteral("a.IsGet, a.P_ID, b.CustomerNO, d.Customer, d.Area, b.Place, a.ProductNO, a.Type,"
                                            " a.Spec, a.Materials, a.CaiJiao, a.Unit, a.Price");
        sql = QStringLiteral("SELECT ") + keys
            + QStringLiteral(", SUM(a.Qty) AS Qty, SUM(r.Qty) AS RQty") + breakdownColumns(true)
            + QStringLiteral(", SUM(%1) AS AQty, SUM(%2) AS SQty").arg(taken, open) + m_userFields
            + sales::OpenSizeSumList(d, t) + from + where + QStringLiteral(" GROUP BY ") + keys + m_userFields
            + QStringLiteral(" ORDER BY b.CustomerNO, b.Place, a.ProductNO, a.Type");
        SummaryPickWhere = where;
        break;
    }
    case Rows::ProductGroups: {
        // Without customer or delivery place among the keys, orders of different customers merge:
        // 10 and 20 of the same product, with all keys and user fields equal, show as one row of
        // 30.
        const QString keys = QStringLiteral("a.IsGet, a.P_ID, a.ProductNO, a.Type, a.Spec, a.Materials, a.CaiJiao, a.Unit,"
                                            " a.Price, a.ProviderName");
        sql = QStringLiteral("SELECT ") + keys
            + QStringLiteral(", SUM(a.Qty) AS Qty, SUM(r.Qty) AS RQty") + breakdownColumns(true)
            + QStringLiteral(", SUM(m.Qty) AS AQty, SUM(%1) AS SQty").arg(open) + m_userFields
            + sales::OpenSizeSumList(d, t) + from + where + QStringLiteral(" GROUP BY ") + keys + m_userFields
            + QStringLiteral(" ORDER BY a.ProductNO, a.Type");
        SummaryPickWhere = where;
        break;
    }
    }
    return sql;
}

void TfrmGetOrderToProduce::bbFindExecute()
{
    // Rebuilt on each search, so edited filters take effect. Both settings live in the shared data
    // module and must be in place before the base method runs.
    dm().form.PickerSQL = BuildQuery();
    dm().form.PickerShowsSizes = true;
    framework::TfrmGetBase1::bbFindExecute();
}

// The row kinds return different columns; product groups have no Create_Date, for instance. Direct
// field access is therefore guarded by hasField.
void TfrmGetOrderToProduce::AdoGetDataAfterOpen()
{
    core::TDM& d = dm();
    db::Dataset& ds = AdoGetData;
    sales::SetupProductColumns(d, ds);
    Label(ds, QStringLiteral("ListNO"), {}, false);
    Label(ds, QStringLiteral("BillNO"), QStringLiteral("订单号"), false);
    Label(ds, QStringLiteral("P_ID"), {}, false);
    Label(ds, QStringLiteral("Create_Date"), QStringLiteral("订单日期"));
    if (ds.hasField(QStringLiteral("Create_Date")))
        ds.field(QStringLiteral("Create_Date")).displayFormat = QStringLiteral("yyyy-mm-dd");
    Label(ds, QStringLiteral("Complete_Date"), QStringLiteral("交货日期"), false);
    Label(ds, QStringLiteral("SaleType"), QStringLiteral("销售类型"), false);
    Label(ds, QStringLiteral("CustomerNO"), {}, false);
    Label(ds, QStringLiteral("Customer"), QStringLiteral("客户"));
    Label(ds, QStringLiteral("Area"), {}, false);
    Label(ds, QStringLiteral("Place"), QStringLiteral("交货点"));
    Label(ds, QStringLiteral("ProductID"), {}, false);
    Label(ds, QStringLiteral("ProviderName"),
          core::GetProductFieldCaption(d, QStringLiteral("ProviderName"), QStringLiteral("供应商")), d.sys.isUseProviderOfP);
    Label(ds, QStringLiteral("Price"), QStringLiteral("单价"));
    Label(ds, QStringLiteral("Qty"), QStringLiteral("订单数"));
    Label(ds, QStringLiteral("RQty"), QStringLiteral("撤消数"));
    Label(ds, QStringLiteral("AQty"), QStringLiteral("投产数"));
    Label(ds, QStringLiteral("SQty"), QStringLiteral("未投数"));
    Label(ds, QStringLiteral("Memo1"), QStringLiteral("备注"));
    QStringList summed = { QStringLiteral("Qty"), QStringLiteral("RQty"), QStringLiteral("AQty"), QStringLiteral("SQty") };
    // Names the breakdown entries one by one, so an entry added to those tables must be added here
    // too. The columns start hidden, but still get a format and a sum where present.
    for (const auto* list : { &kMakeWG[0], &kMakeWG[1], &kKouKC[0], &kAllot[0] }) {
        Label(ds, QLatin1String(list->column), QString::fromUtf8(list->caption), false);
        summed << QLatin1String(list->column);
    }
    Label(ds, QStringLiteral("JQty"), QStringLiteral("调减"), false);
    summed << QStringLiteral("JQty");
    for (const QString& f : summed)
        if (ds.hasField(f))
            ds.field(f).displayFormat = core::DecimalFormatMask(d.sys.QtyPoint);
    // Must run before the sums are added below: it erases footers of fields not tagged 8, and
    // would take such sums with it.
    FinishPickerColumns(ds, footers);
    core::Tint(ds, QStringLiteral("SQty"), core::MoneyGreen);
    for (const QString& f : summed)
        if (ds.hasField(f))
            footers << ColumnFooter{ f, FooterKind::Sum, {} };
}

QString BuildOpenLineFilter(core::TDM& dm, sales::ProductionBook book, const QString& condition, const QString& exceptListNO)
{
    return BuildOpenLineFilter(dm, openTerms(book, exceptListNO), condition);
}

// Runs the condition at once and returns a fixed list of ids, so the caller's statement can do
// without the open-quantity joins. Ids 3 and 7 give " WHERE a.ProductID IN (3,7)". The condition
// is appended directly after the joins, so it must bring its own leading blank and WHERE.
QString BuildOpenLineFilter(core::TDM& dm, const sales::OpenQtyTerms& t, const QString& condition)
{
    const QString sql = QStringLiteral("SELECT a.ProductID, %1 AS Qty").arg(sales::OpenQtyExpr(t)) + sales::OrderLinesFrom()
        + sales::OpenQtyJoins(dm, t) + condition + QStringLiteral(" ORDER BY a.ProductID");
    QStringList ids;
    QSqlQuery q = dm.conn().query(sql);
    // Nulls are skipped because toLongLong would turn them into 0, an id no row supplied. Repeated
    // ids do no harm inside IN.
    while (q.next())
        if (!q.value(0).isNull())
            ids << QString::number(q.value(0).toLongLong());
    // An empty IN list isn't standard SQL, so the condition itself is returned. The caller's FROM
    // must then offer the aliases that the condition uses.
    if (ids.isEmpty())
        return condition;
    return QStringLiteral(" WHERE a.ProductID IN (%1)").arg(ids.join(QLatin1Char(',')));
}

} // namespace production

#include "framework/PickerRegistry.h"

namespace production {

// Call this before a picker is requested by name; the texts are lookup keys and must match what
// callers ask for. The factories capture nothing and receive the data module when called, so none
// is needed at registration.
void RegisterPickers()
{
    framework::RegisterPicker(QStringLiteral("TfrmGetOrder1"), [](core::TDM& dm) { return std::make_unique<TfrmGetOrder1>(dm); });
    framework::RegisterPicker(QStringLiteral("TfrmGetOrder8"), [](core::TDM& dm) { return std::make_unique<TfrmGetOrder8>(dm); });
    framework::RegisterPicker(QStringLiteral("TfrmGetOrder1A"), [](core::TDM& dm) { return std::make_unique<TfrmGetOrder1A>(dm); });
    framework::RegisterPicker(QStringLiteral("TfrmGetOrder8A"), [](core::TDM& dm) { return std::make_unique<TfrmGetOrder8A>(dm); });
    framework::RegisterPicker(QStringLiteral("TfrmGetOrder13"), [](core::TDM& dm) { return std::make_unique<TfrmGetOrder13>(dm); });
    framework::RegisterPicker(QStringLiteral("TfrmGetOrder14"), [](core::TDM& dm) { return std::make_unique<TfrmGetOrder14>(dm); });
    framework::RegisterPicker(QStringLiteral("TfrmGetOrder15"), [](core::TDM& dm) { return std::make_unique<TfrmGetOrder15>(dm); });
}

} // namespace production
