/*
 * Lists audited material-in bills for settling with suppliers and paint shops. BuildFilter reads
 * the panel into a PayoutFilter, and runTab queries by tab: bills on tab 0, their lines on tab 1,
 * statements from tab 2 on. The first two tabs run their own SELECT; a statement sends the filter
 * as parameters to a registered procedure, where filterFromParams rebuilds it. PayoutConditions
 * writes the WHERE conditions for both ways, so a filter means the same in each.
 * RegisterPayoutCheckProcedures has to run before a statement tab is opened.
 */
#include "finance/PayoutCheck.h"

#include "core/Captions.h"
#include "core/Login.h"
#include "core/Routines.h"
#include "core/SizeSql.h"
#include "core/Tints.h"
#include "db/ProcedureRegistry.h"
#include "db/SessionProcedures.h"
#include "finance/NumberFilter.h"
#include "framework/GetBase1.h"
#include "sales/OrderOpenQty.h"
#include "sales/SalesCommon.h"

namespace finance {

using framework::EditorKind;
using framework::FooterKind;
using framework::ToolItem;
using sales::Label;

namespace {

const QString kIsCheck = QStringLiteral("IsCheck");
const QString kPayoutPer = QStringLiteral("PayoutPer");
const QString kPayoutDate = QStringLiteral("Payout_Date");
const QString kFactPrice = QStringLiteral("FactPrice");

// Formats whichever of these columns the dataset has, then locks every field. It therefore has to
// run before the calls that open single columns for editing.
void formatColumns(core::TDM& dm, db::Dataset& ds)
{
    const std::pair<const char*, QString> formats[] = {
        { "Qty", core::DecimalFormatMask(dm.sys.QtyPoint_G) },     { "Price", core::DecimalFormatMask(dm.sys.PricePoint) },
        { "FactPrice", core::DecimalFormatMask(dm.sys.PricePoint) }, { "Money", core::DecimalFormatMask(dm.sys.MoneyPoint) },
        { "FactMoney", core::DecimalFormatMask(dm.sys.MoneyPoint) }, { "Balance", QStringLiteral("#.#") },
        { "ProviderNO", QStringLiteral("0000") },
    };
    for (const auto& [name, format] : formats)
        if (ds.hasField(QLatin1String(name)))
            ds.field(QLatin1String(name)).displayFormat = format;
    // The settled figures: the price as an information cell, the amount on green.
    core::Tint(ds, QStringLiteral("FactPrice"), core::InfoColour, core::TintAt::Column);
    core::Tint(ds, QStringLiteral("FactMoney"), core::MoneyGreen, core::TintAt::Column);
    // Locking is the starting point: runTab opens the settlement columns again afterwards on tabs
    // 0 and 1, while the statements stay read-only.
    for (int i = 0; i < ds.fieldCount(); ++i)
        ds.fieldAt(i).readOnly = true;
}

// Titles shared by the line tab and the statements. The key GoodsNO is hidden, and GoodsNO_BM is
// what the user sees as the material number.
void materialColumns(db::Dataset& ds)
{
    Label(ds, QStringLiteral("BillNO"), QStringLiteral("单据编号"));
    Label(ds, QStringLiteral("GoodsNO"), {}, false);
    Label(ds, QStringLiteral("GoodsNO_BM"), QStringLiteral("物料编号"));
    Label(ds, QStringLiteral("GoodsName"), QStringLiteral("物料名称"));
    Label(ds, QStringLiteral("Unit"), QStringLiteral("单位"));
    Label(ds, QStringLiteral("Qty"), QStringLiteral("数量"));
    Label(ds, kFactPrice, QStringLiteral("结算单价"));
    Label(ds, QStringLiteral("Memo1"), QStringLiteral("备注"));
}

// The conditions on a line's material: any of the codes, name or search
// code, category.
QString goodsConditions(core::TDM& dm, const PayoutFilter& f)
{
    // The column names carry no table alias because the text is meant for a subquery on Goods
    // alone. It stays empty when no material filter is set, and PayoutConditions tests for that.
    QString sql;
    QStringList codes;
    for (const QString& code : framework::filterParts(f.goodsNO))
        codes << sales::ContainsText(dm, QStringLiteral("GoodsNO_BM"), code);
    // The codes are joined by OR inside one pair of brackets: 31,23 finds materials whose number
    // contains 31 or 23, and the other conditions still apply to both.
    if (!codes.isEmpty())
        sql += QStringLiteral(" AND (%1)").arg(codes.join(QStringLiteral(" OR ")));
    if (!f.goodsName.trimmed().isEmpty())
        sql += QStringLiteral(" AND (%1 OR %2)")
                   .arg(sales::ContainsText(dm, QStringLiteral("GoodsName"), f.goodsName.trimmed()),
                        sales::ContainsText(dm, QStringLiteral("Recoll"), f.goodsName.trimmed()));
    // The category must match the whole name, unlike the number and the name above, which match
    // any part.
    if (!f.goodsType.trimmed().isEmpty())
        sql += QStringLiteral(" AND TypeID IN (SELECT TypeID FROM GoodsType WHERE TypeName = %1)")
                   .arg(db::quoted(f.goodsType.trimmed()));
    return sql;
}

// The reverse of what runTab does for a statement: the parameter names here must match the ones it
// inserts. An empty supplier number list stays empty and sets no limit.
PayoutFilter filterFromParams(const db::ProcParams& p)
{
    auto text = [&](const char* name) { return db::procParam(p, QLatin1String(name)).toString().trimmed(); };
    PayoutFilter f;
    SpansFromParams(p, f);
    // Numbers only: a list holding anything else matches no supplier.
    if (!ParseNumberList(text("@ProviderNO"), f.providerNOs))
        f.providerNOs = QStringLiteral("-1");
    f.provider = text("@ProviderName");
    f.billNO = text("@BillNO");
    f.payType = text("@PayType");
    f.goodsNO = text("@GoodsNO");
    f.goodsName = text("@GoodsName");
    f.goodsType = text("@GoodsType");
    return f;
}

// The statement lines of audited material-in bills: price is the settled
// price of the line, party the master's column the supplier filters apply
// to, partyName the name shown as ProviderName (none: not shown).
QString statementSql(core::TDM& dm, const db::ProcParams& p, const QString& price, const QString& party,
                     const QString& partyName, bool receiptsOnly)
{
    // The filter is rebuilt on each run, so a procedure keeps nothing from an earlier call.
    const PayoutFilter f = filterFromParams(p);
    // The price expression goes in twice, as the price shown and as the factor of the amount:
    // a.Price1 gives "a.Price1 AS FactPrice, a.Qty * a.Price1 AS FactMoney". Price and partyName
    // are put in as SQL text and must come from the program, as the registrations below do. The
    // outer join keeps a line whose material is not in Goods.
    return QStringLiteral("SELECT a.ID, b.Create_Date, b.BillNO, a.GoodsNO, g.GoodsNO_BM, g.GoodsName, g.Unit, a.Qty, "
                          "%1 AS FactPrice, a.Qty * %1 AS FactMoney, a.SaleOrder, a.ProductNO, a.Memo1%2 "
                          "FROM GoodsIN_Item a INNER JOIN GoodsIN_Master b ON a.ListNO = b.ListNO "
                          "LEFT OUTER JOIN Goods g ON a.GoodsNO = g.GoodsNO WHERE (b.State = 1)")
               .arg(price, partyName.isEmpty() ? QString() : QStringLiteral(", b.%1 AS ProviderName").arg(partyName))
        + (receiptsOnly ? QStringLiteral(" AND (b.BillType = 1)") : QString()) + PayoutConditions(dm, f, true, party)
        + QStringLiteral(" ORDER BY b.Create_Date, b.BillNO, a.ID");
}

} // namespace

// Each part begins with " AND ", so the result can only follow a WHERE that already has a
// condition; the callers here start with b.State = 1. The query must call GoodsIN_Master b and,
// when lines is true, GoodsIN_Item a.
QString PayoutConditions(core::TDM& dm, const PayoutFilter& f, bool lines, const QString& party)
{
    QString sql;
    // The two date spans are independent. With both switched on, a bill has to fall into both.
    if (f.byDate)
        sql += QStringLiteral(" AND ") + sales::DateBetween(dm, QStringLiteral("b.Create_Date"), f.start, f.end);
    if (f.bySettleDate)
        sql += QStringLiteral(" AND ") + sales::DateBetween(dm, QStringLiteral("b.Payout_Date"), f.cStart, f.cEnd);
    const QString goods = goodsConditions(dm, f);
    if (!goods.isEmpty()) {
        const QString material = QStringLiteral("SELECT GoodsNO FROM Goods WHERE 1=1") + goods;
        // With lines, only the matching lines are kept. Without, a bill is kept whole as soon as
        // one line matches: a bill of three lines with one match gives one row on the line tab,
        // but on the bill tab it appears with the total of all three.
        sql += lines ? QStringLiteral(" AND (a.GoodsNO IN (%1))").arg(material)
                     : QStringLiteral(" AND (b.ListNO IN (SELECT ListNO FROM GoodsIN_Item WHERE GoodsNO IN (%1)))").arg(material);
    }
    sql += AndContains(dm, QStringLiteral("b.BillNO"), f.billNO);
    // The column is ProviderNO for the supplier or ProviderNO1 for the paint shop. Both are looked
    // up in Providers below, so the same number and name boxes serve either.
    const QString who = QStringLiteral("b.") + party;
    // Goes in without quotes, so providerNOs must hold whole numbers only. Both places that fill
    // it, BuildFilter and filterFromParams, pass the text through the number list check first.
    if (!f.providerNOs.isEmpty())
        sql += QStringLiteral(" AND (%1 IN (%2))").arg(who, f.providerNOs);
    if (!f.provider.trimmed().isEmpty())
        sql += QStringLiteral(" AND (%1 IN (SELECT ProviderNO FROM Providers WHERE %2 OR %3))")
                   .arg(who, sales::ContainsText(dm, QStringLiteral("ProviderName"), f.provider.trimmed()),
                        sales::ContainsText(dm, QStringLiteral("Recoll"), f.provider.trimmed()));
    sql += AndContains(dm, QStringLiteral("b.PayType"), f.payType);
    // A bill whose IsCheck is NULL counts as not settled. Any value other than 0 or 1 sets no
    // condition.
    if (f.isCheck == QStringLiteral("0"))
        sql += QStringLiteral(" AND (b.IsCheck = 0 OR b.IsCheck IS NULL)");
    else if (f.isCheck == QStringLiteral("1"))
        sql += QStringLiteral(" AND (b.IsCheck = 1)");
    return sql;
}

void RegisterPayoutCheckProcedures()
{
    db::ProcedureRegistry& reg = db::ProcedureRegistry::instance();
    // Each only reads: none takes the database's write lock.
    auto add = [&](const char* name, const char* price, const char* party, const char* partyName, bool receiptsOnly) {
        db::declareSessionOnly(QLatin1String(name));
        // The lambda outlives this function and copies bare pointers, so the arguments of add must
        // be string literals, which last as long as the program.
        reg.add(QLatin1String(name), [=](db::Connection&, const db::ProcParams& p, db::Dataset& result) {
            // A procedure is handed only a connection and its parameters, so the data module with
            // its settings is taken from the shared instance.
            result.setSql(statementSql(core::TDM::instance(), p, QLatin1String(price), QLatin1String(party),
                                       QLatin1String(partyName), receiptsOnly));
            result.open();
        });
    };
    // The general statement takes bills of any type and has no name column, as the empty partyName
    // leaves ProviderName out of the SELECT. The two below are limited to BillType 1.
    add("P_PayoutCheck", "a.FactPrice", "ProviderNO", "", false);
    // The supplier's receipts with the paint shop that painted them.
    add("P_PayoutCheck_JHD", "a.FactPrice", "ProviderNO", "ProviderName1", true);
    // The paint shop's receipts at the painting price, with their supplier.
    add("P_PayoutCheck_GYS", "a.Price1", "ProviderNO1", "ProviderName", true);
}

// ---- the window ------------------------------------------------------------------------------

TfrmPayoutCheck::TfrmPayoutCheck(core::TDM& dm, QObject* parent)
    : TfrmReconcile(dm, QStringLiteral("供应商对账管理"), ModuleNo, parent),
      AdoMaster(&dm.conn()), AdoItem(&dm.conn()), AdoItem2(&dm.conn()), AdoItem3(&dm.conn()), AdoItem4(&dm.conn())
{
    const QString count = QStringLiteral("  记录数：");
    // The order is fixed: runTab picks its query by position, and RzPageControl1Change knows the
    // paint shop's statement as tab 4. Each entry points to a dataset that is a member of this
    // window.
    tabs = {
        { QStringLiteral("入库单(单据)"), QStringLiteral("(入库单-单据)"), QStringLiteral("  单据数："), &AdoMaster },
        { QStringLiteral("入库单(明细)"), QStringLiteral("(入库单-明细)"), count, &AdoItem },
        { QStringLiteral("结算对账单"), QStringLiteral("(结算对账单)"), count, &AdoItem2 },
    };
    // The paint-shop statements go by their own report names.
    if (dm.sys.isUsePenQi) {
        // These become tabs 3 and 4. Without the setting there are three tabs, and the last two
        // procedures are not reached from here.
        tabs.append({ QStringLiteral("供应商对账单"), QString(), count, &AdoItem3, QStringLiteral("供应商对账单") });
        tabs.append({ QStringLiteral("喷漆厂对账单"), QString(), count, &AdoItem4, QStringLiteral("喷漆厂对账单") });
    }
    const QDate today = dm.clk().today();
    const QString first = core::FirstDayOfMonth(today).toString(QStringLiteral("yyyy-MM-dd"));
    const QString last = today.toString(QStringLiteral("yyyy-MM-dd"));
    // The receipt date box starts ticked and the settlement date box unticked, so the first list
    // covers receipts from the first of the month to today, whatever their settlement date. Both
    // spans start with the same dates.
    filters = {
        { QLatin1String(DateBox), QStringLiteral("入库日期："), EditorKind::Check, {}, QStringLiteral("1"), true },
        { QLatin1String(StartDate), QString(), EditorKind::Date, {}, first, true },
        { QLatin1String(EndDate), QStringLiteral("至"), EditorKind::Date, {}, last, true },
        { QLatin1String(SettleDateBox), QStringLiteral("结算日期："), EditorKind::Check, {}, QStringLiteral("0"), true },
        { QLatin1String(CStartDate), QString(), EditorKind::Date, {}, first, true },
        { QLatin1String(CEndDate), QStringLiteral("至"), EditorKind::Date, {}, last, true },
        { QLatin1String(StateBox), QStringLiteral("结算状态："), EditorKind::ComboList,
          { QStringLiteral("全部"), QStringLiteral("未结算"), QStringLiteral("已结算") }, QStringLiteral("全部"), true },
        { QLatin1String(PayTypeFilter), QStringLiteral("结算方式："), EditorKind::Combo, {}, {}, true },
        { QLatin1String(ProviderNOFilter), QStringLiteral("厂商编号："), EditorKind::Text, {}, {}, true },
        { QLatin1String(ProviderFilter), QStringLiteral("供应商："), EditorKind::Text, {}, {}, true },
        { QLatin1String(BillNOFilter), QStringLiteral("单据编号："), EditorKind::Text, {}, {}, true },
        { QLatin1String(GoodsTypeFilter), QStringLiteral("物料类别："), EditorKind::Combo, {}, {}, true },
        { QLatin1String(GoodsNOFilter), QStringLiteral("物料编号："), EditorKind::Text, {}, {}, true },
        { QLatin1String(GoodsNameFilter), QStringLiteral("物料名称："), EditorKind::Text, {}, {}, true },
    };
    framework::setFilterHint(filters, QLatin1String(ProviderFilter), QStringLiteral("可输入供应商名称或助记码"));
    framework::setFilterHint(filters, QLatin1String(GoodsNOFilter), QStringLiteral("可用逗号分隔进行连续输入，例如：31,23,45,9"));
    framework::setFilterHint(filters, QLatin1String(GoodsNameFilter), QStringLiteral("可输入物料名称或顺序码"));
    // A dataset in memory for the dates of the two spans. FormShow gives it its one row and
    // FormActivate hands it to printing as the master.
    AdoFind.addField(QStringLiteral("StartDate"), db::FieldType::DateTime);
    AdoFind.addField(QStringLiteral("EndDate"), db::FieldType::DateTime);
    AdoFind.addField(QStringLiteral("cStartDate"), db::FieldType::DateTime);
    AdoFind.addField(QStringLiteral("cEndDate"), db::FieldType::DateTime);

    // Keeps an edited line right without a new query. With Qty 10 and Price 5, Money is 50; a
    // settled price of 4.8 makes FactMoney 48 and Balance -2, where the bill tab shows 2. Changes
    // to other columns leave at the first test, so the two values written here do not set off
    // another round.
    AdoItem.onFieldChange = [](db::Dataset& ds, const QString& field) {
        if (field.compare(kFactPrice, Qt::CaseInsensitive) != 0)
            return;
        const double fact = ds.value(QStringLiteral("Qty")).toDouble() * ds.value(kFactPrice).toDouble();
        ds.setValue(QStringLiteral("FactMoney"), fact, true);
        // Settled minus booked on a line (the bills show booked minus settled).
        ds.setValue(QStringLiteral("Balance"), fact - ds.value(QStringLiteral("Money")).toDouble(), true);
    };
    byBillActions(AdoMaster, QStringLiteral("GoodsIN_Master"), AdoItem, QStringLiteral("GoodsIN_Item"));
    AdoItem.onStateChange = [this](db::Dataset&) { ApplyRights(); };
}

void TfrmPayoutCheck::FormShow()
{
    core::TDM& d = dm();
    QStringList types;
    // Each row has a single column, so its first value is the category name.
    for (const QVariantMap& r : d.conn().rows(QStringLiteral("SELECT TypeName FROM GoodsType ORDER BY TypeNO")))
        types << r.first().toString();
    framework::findFilter(filters, QLatin1String(GoodsTypeFilter))->items = types;
    framework::findFilter(filters, QLatin1String(PayTypeFilter))->items = sales::SystemList(d, QStringLiteral("付款方式"));
    // The fields are created once, but the rows are thrown away on each show, so the dataset holds
    // exactly one empty row when the base goes on.
    if (!AdoFind.active())
        AdoFind.createDataset();
    AdoFind.emptyDataset();
    AdoFind.append();
    AdoFind.post();
    TfrmReconcile::FormShow();
}

void TfrmPayoutCheck::FormActivate()
{
    // The print settings belong to the data module and not to this window, so the master is set
    // again on each activation.
    dm().print.dsMaster = &AdoFind;
    TfrmReconcile::FormActivate();
}

void TfrmPayoutCheck::RzPageControl1Change(int tab)
{
    // The number and name boxes name the paint shop on its own statement.
    if (framework::FilterControl* f = framework::findFilter(filters, QLatin1String(ProviderFilter)))
        f->caption = tab == 4 ? QStringLiteral("喷漆厂：") : QStringLiteral("供应商：");
    // The caption is chosen for every tab and not only for tab 4, so leaving the paint shop's
    // statement brings the supplier caption back.
    TfrmReconcile::RzPageControl1Change(tab);
}

// On false the user has already been told, and f holds no more than the spans, so the caller must
// not query with it.
bool TfrmPayoutCheck::BuildFilter(PayoutFilter& f)
{
    readSpans(f, AdoFind);
    // An accepted list is also written back into the box in its tidied form, so the user sees what
    // was searched for.
    if (!NumberListFilter(*this, ProviderNOFilter, f.providerNOs))
        return false;
    f.provider = filterText(QLatin1String(ProviderFilter));
    f.billNO = filterText(QLatin1String(BillNOFilter));
    f.payType = filterText(QLatin1String(PayTypeFilter));
    f.goodsNO = filterText(QLatin1String(GoodsNOFilter));
    f.goodsName = filterText(QLatin1String(GoodsNameFilter));
    f.goodsType = filterText(QLatin1String(GoodsTypeFilter));
    return true;
}

void TfrmPayoutCheck::runTab(int tab)
{
    core::TDM& d = dm();
    PayoutFilter f;
    // Leaves before the dataset is closed, so the rows of the last accepted search stay on screen.
    // m_refused records that no query was run.
    if (!BuildFilter(f)) {
        m_refused = true;
        return;
    }
    db::Dataset& ds = *tabs.at(tab).rows;
    ds.close();
    if (tab == 0) {
        // For a run that needs the columns but no rows: 1 = 0 is never true, so the query returns
        // an empty result with its fields. The flag is cleared at once, and the next run of this
        // tab fetches rows again.
        const QString columnsOnly = m_columnsOnly ? QStringLiteral(" AND (1 = 0)") : QString();
        m_columnsOnly = false;
        // The amounts are summed per bill in a subquery, so a bill stays one row however many
        // lines it has. Lines of 10 at 5 and 2 at 20 give Money 90; if only the first is settled,
        // at 5, FactMoney is 50 and Balance 40. COALESCE makes a bill with no settled price show
        // 0, and so its full amount as Balance, where a plain sum would be NULL.
        ds.setSql(QStringLiteral(
                      "SELECT b.ListNO, b.IsCheck, b.ProviderNO, p.ProviderName, b.BillNO, b.Create_Date, b.PayType, "
                      "s.Money, s.FactMoney, s.Money - s.FactMoney AS Balance, b.Creator, b.Memo, b.Checker, "
                      "b.Check_Date, b.PayoutPer, b.Payout_Date FROM GoodsIN_Master b "
                      "LEFT OUTER JOIN Providers p ON b.ProviderNO = p.ProviderNO "
                      "LEFT OUTER JOIN (SELECT ListNO, SUM(Qty * Price) AS Money, SUM(Qty * COALESCE(FactPrice, 0)) AS FactMoney "
                      "FROM GoodsIN_Item GROUP BY ListNO) s ON b.ListNO = s.ListNO WHERE (b.State = 1)")
                  + columnsOnly + PayoutConditions(d, f, false) + QStringLiteral(" ORDER BY b.Create_Date, b.BillNO"));
        ds.open();
        formatColumns(d, ds);
        // Comes after formatColumns, which locks all fields. These three are the settlement mark,
        // the person and the date; the rest of the bill is for reading.
        writableColumns(ds, { kIsCheck, kPayoutPer, kPayoutDate });
        core::Tint(ds, QStringLiteral("Money"), core::InfoColour, core::TintAt::Column);
        Label(ds, QStringLiteral("ListNO"), {}, false);
        Label(ds, kIsCheck, QStringLiteral("结算"));
        Label(ds, QStringLiteral("ProviderNO"), QStringLiteral("厂商编号"));
        Label(ds, QStringLiteral("ProviderName"), QStringLiteral("供应商"));
        Label(ds, QStringLiteral("BillNO"), QStringLiteral("单据编号"));
        Label(ds, QStringLiteral("Create_Date"), QStringLiteral("入库日期"));
        ds.field(QStringLiteral("Create_Date")).displayFormat = QStringLiteral("yyyy-M-d");
        Label(ds, QStringLiteral("PayType"), QStringLiteral("结算方式"));
        Label(ds, QStringLiteral("Money"), QStringLiteral("金额"));
        Label(ds, QStringLiteral("FactMoney"), QStringLiteral("结算金额"));
        Label(ds, QStringLiteral("Balance"), QStringLiteral("差额"));
        Label(ds, QStringLiteral("Creator"), QStringLiteral("制单人"));
        Label(ds, QStringLiteral("Memo"), QStringLiteral("备注"));
        Label(ds, QStringLiteral("Checker"), QStringLiteral("审核人"));
        Label(ds, QStringLiteral("Check_Date"), QStringLiteral("入库审核日期"));
        Label(ds, kPayoutPer, QStringLiteral("结算人"));
        Label(ds, kPayoutDate, QStringLiteral("结算日期"));
        gridFooters = { { QStringLiteral("ProviderName"), FooterKind::Static, QStringLiteral("合计") },
                        { QStringLiteral("Money"), FooterKind::Sum, {} },
                        { QStringLiteral("FactMoney"), FooterKind::Sum, {} },
                        { QStringLiteral("Balance"), FooterKind::Sum, {} } };
    } else if (tab == 1) {
        // The supplier's name comes from the bill itself here, while the bill tab takes it from
        // Providers. Balance is settled minus booked, the same sign as the handler in the
        // constructor, so an edited line agrees with a freshly read one.
        ds.setSql(QStringLiteral(
                      "SELECT a.ID, b.Create_Date, a.ListNO, b.BillNO, b.ProviderNO, b.ProviderName, a.GoodsNO, "
                      "g.GoodsNO_BM, g.GoodsName, g.Unit, a.Qty, a.Price, a.Qty * a.Price AS Money, a.FactPrice, "
                      "a.Qty * COALESCE(a.FactPrice, 0) AS FactMoney, "
                      "a.Qty * COALESCE(a.FactPrice, 0) - a.Qty * a.Price AS Balance, a.Memo1 "
                      "FROM GoodsIN_Item a INNER JOIN GoodsIN_Master b ON a.ListNO = b.ListNO "
                      "LEFT OUTER JOIN Goods g ON a.GoodsNO = g.GoodsNO WHERE (b.State = 1)")
                  + PayoutConditions(d, f, true) + QStringLiteral(" ORDER BY b.Create_Date, b.BillNO, a.ID"));
        ds.open();
        formatColumns(d, ds);
        writableColumns(ds, { kFactPrice });
        materialColumns(ds);
        for (const char* n : { "ID", "ListNO" })
            Label(ds, QLatin1String(n), {}, false);
        Label(ds, QStringLiteral("ProviderNO"), QStringLiteral("厂商编号"), false);
        Label(ds, QStringLiteral("Create_Date"), QStringLiteral("入库日期"));
        Label(ds, QStringLiteral("ProviderName"), QStringLiteral("供应商名称"));
        Label(ds, QStringLiteral("Price"), QStringLiteral("单价"));
        Label(ds, QStringLiteral("Money"), QStringLiteral("金额"));
        Label(ds, QStringLiteral("FactMoney"), QStringLiteral("结算金额"));
        Label(ds, QStringLiteral("Balance"), QStringLiteral("差额"));
        // Has the last word on the settled price: without right 2 the column is locked again,
        // although writableColumns named it above.
        ds.field(kFactPrice).readOnly = !right(2);
        gridFooters = { { QStringLiteral("GoodsName"), FooterKind::Static, QStringLiteral("合计") },
                        { QStringLiteral("Qty"), FooterKind::Sum, {} },
                        { QStringLiteral("Money"), FooterKind::Sum, {} },
                        { QStringLiteral("FactMoney"), FooterKind::Sum, {} },
                        { QStringLiteral("Balance"), FooterKind::Sum, {} } };
        loadGridLayout(ds, ReportName);
    } else {
        // The number list was checked in BuildFilter, and the procedure checks it once more when
        // it reads the parameters.
        db::ProcParams p = SpanParams(f);
        p.insert({
            { QStringLiteral("@ProviderNO"), f.providerNOs },
            { QStringLiteral("@ProviderName"), f.provider },
            { QStringLiteral("@BillNO"), f.billNO },
            { QStringLiteral("@PayType"), f.payType },
            { QStringLiteral("@GoodsNO"), f.goodsNO },
            { QStringLiteral("@GoodsName"), f.goodsName },
            { QStringLiteral("@GoodsType"), f.goodsType },
            { QStringLiteral("@IsCheck"), f.isCheck },
        });
        // The order follows the tabs from the third on: tab 2 runs P_PayoutCheck, 3 the _JHD and 4
        // the _GYS procedure. A tab put in between has to be added here at the same place.
        static const char* const procedures[] = { "P_PayoutCheck", "P_PayoutCheck_JHD", "P_PayoutCheck_GYS" };
        db::ProcedureRegistry::instance().run(d.conn(), QLatin1String(procedures[tab - 2]), p, ds);
        formatColumns(d, ds);
        materialColumns(ds);
        Label(ds, QStringLiteral("ID"), {}, false);
        Label(ds, QStringLiteral("Create_Date"), QStringLiteral("日期"));
        Label(ds, QStringLiteral("FactMoney"), QStringLiteral("金额"));
        Label(ds, QStringLiteral("SaleOrder"), QStringLiteral("销售订单"));
        Label(ds, QStringLiteral("ProductNO"), QStringLiteral("货号"));
        // Tab 2 has no such column. On tab 3 it holds the paint shop of a supplier's receipt, on
        // tab 4 the supplier of a painted one, so the title changes with the tab.
        if (ds.hasField(QStringLiteral("ProviderName")))
            Label(ds, QStringLiteral("ProviderName"), tab == 3 ? QStringLiteral("喷漆厂") : QStringLiteral("供应商"));
        // The footers are shared by the tabs, so those of the bill or line tab would otherwise
        // stay under a statement.
        gridFooters.clear();
    }
    ds.first();
}

} // namespace finance
