/*
 * Selects sale bills and their lines for settling accounts with customers, and shows them on five
 * pages: bills, lines, a detailed and a summed statement, and lines by day. The filter boxes
 * become a SaleFilter in BuildFilter, and SaleConditions turns that into the WHERE tail of each
 * query. The two statement pages take a detour: procParams packs the filter into parameters, and
 * the registered procedures rebuild it with SaleFilterFromParams. FormShow prepares the user
 * columns and the one-row AdoFind record before runTab reads a page. After each read AdoFind takes
 * the first row's customer and place for printing.
 */
#include "finance/ReceiveCheck.h"

#include "core/Captions.h"
#include "core/Login.h"
#include "core/Routines.h"
#include "core/SizeSql.h"
#include "core/Tints.h"
#include "db/Dialect.h"
#include "db/ProcedureRegistry.h"
#include "db/SessionProcedures.h"
#include "finance/ExcelStatement.h"
#include "finance/NumberFilter.h"
#include "framework/GetBase1.h"
#include "sales/OrderOpenQty.h"
#include "sales/SalesCommon.h"

namespace finance {

using framework::ColumnFooter;
using framework::EditorKind;
using framework::FooterKind;
using framework::ToolItem;
using sales::Label;

namespace {

// The SQL below spells these columns out literally, so a column renamed there has to be renamed
// here too, or its label and write access miss it.
const QString kIsCheck = QStringLiteral("IsCheck");
const QString kPayoutPer = QStringLiteral("PayoutPer");
const QString kPayoutDate = QStringLiteral("Payout_Date");
const QString kFactPrice = QStringLiteral("FactPrice");

// A condition on the bill's lines, for the bill list.
QString anyLine(core::TDM& dm, const QString& column, const QString& text, bool list)
{
    // An empty condition drops the whole subquery. Left in with only 1=1, it would still demand a
    // line and so hide bills that have none.
    const QString c = AndContains(dm, column, text, list);
    return c.isEmpty() ? QString()
                       : QStringLiteral(" AND (b.ListNO IN (SELECT ListNO FROM Sale_Item WHERE 1=1%1))").arg(c);
}

// Sets the number formats and then locks all columns, so a page that allows editing has to open
// its columns after this call.
void moneyColumns(core::TDM& dm, db::Dataset& ds)
{
    const std::pair<const char*, int> formats[] = {
        { "Qty", dm.sys.QtyPoint },        { "Price", dm.sys.PricePoint },  { "FactPrice", dm.sys.PricePoint },
        { "Money", dm.sys.MoneyPoint },    { "FactMoney", dm.sys.MoneyPoint }, { "Balance", dm.sys.MoneyPoint },
    };
    // The pages select different subsets of these columns, hence the test for each name.
    for (const auto& [name, points] : formats)
        if (ds.hasField(QLatin1String(name)))
            ds.field(QLatin1String(name)).displayFormat = core::DecimalFormatMask(points);
    // Four digits with leading zeros: customer 37 reads 0037.
    if (ds.hasField(QStringLiteral("CustomerNO")))
        ds.field(QStringLiteral("CustomerNO")).displayFormat = QStringLiteral("0000");
    for (int i = 0; i < ds.fieldCount(); ++i)
        ds.fieldAt(i).readOnly = true;
}

// The bill list comes through here without Unit or Qty, so Label has to cope with a name the
// dataset lacks.
void partyColumns(db::Dataset& ds)
{
    Label(ds, QStringLiteral("CustomerNO"), QStringLiteral("客户编号"));
    Label(ds, QStringLiteral("Customer"), QStringLiteral("客户名称"));
    Label(ds, QStringLiteral("Place"), QStringLiteral("交货点"));
    Label(ds, QStringLiteral("Unit"), QStringLiteral("单位"));
    Label(ds, QStringLiteral("Qty"), QStringLiteral("数量"));
}

} // namespace

// Locks the columns again through moneyColumns, which undoes any write access given before the
// call.
void FormatSaleColumns(core::TDM& dm, db::Dataset& ds)
{
    moneyColumns(dm, ds);
    partyColumns(ds);
    sales::SetupProductColumns(dm, ds);
    // Set once more after SetupProductColumns, so the money digits hold whatever that call did to
    // the column.
    if (ds.hasField(QStringLiteral("Money")))
        ds.field(QStringLiteral("Money")).displayFormat = core::DecimalFormatMask(dm.sys.MoneyPoint);
}

namespace {

// The statement's rows: the audited delivery lines of the filter at their settlement price.
QString statementLines(core::TDM& dm, const SaleFilter& f)
{
    // Ends inside the WHERE clause and carries no ORDER BY, so it can be sorted directly or
    // wrapped as a derived table. FactPrice is used bare: a line without a settlement price gives
    // a null FactMoney, where the bill and line pages count 0. The outer join keeps lines whose
    // customer has no record.
    return QStringLiteral("SELECT a.ID, b.Create_Date, b.CustomerNO, p.Customer, b.Place, a.ProductNO, a.Type, a.Spec, "
                          "a.Materials, a.CaiJiao, a.Unit, a.FactPrice, a.Qty, a.Qty * a.FactPrice AS FactMoney, "
                          "a.Memo1 AS Memo "
                          "FROM Sale_Item a INNER JOIN Sale_Master b ON a.ListNO = b.ListNO "
                          "LEFT OUTER JOIN Customers p ON b.CustomerNO = p.CustomerNO WHERE (b.State = 1)")
        + SaleConditions(dm, f, true);
}

} // namespace

// Each part starts with " AND ", so the caller must already have a WHERE, with b as Sale_Master
// and, for lines, a as Sale_Item. Filters left empty add nothing.
QString SaleConditions(core::TDM& dm, const SaleFilter& f, bool lines)
{
    QString sql;
    if (f.byDate)
        sql += QStringLiteral(" AND ") + sales::DateBetween(dm, QStringLiteral("b.Create_Date"), f.start, f.end);
    // A bill with a null Payout_Date cannot fall in the range, so this filter also leaves out
    // bills that were never given a settlement date.
    if (f.bySettleDate)
        sql += QStringLiteral(" AND ") + sales::DateBetween(dm, QStringLiteral("b.Payout_Date"), f.cStart, f.cEnd);
    if (lines) {
        sql += AndContains(dm, QStringLiteral("a.ProductNO"), f.productNO, f.productList);
        sql += AndContains(dm, QStringLiteral("a.Materials"), f.materials);
    } else {
        // Each condition gets a subquery of its own, so a bill is listed when one line has the
        // product number and a different line has the material. On the line pages both must hold
        // for the same line.
        sql += anyLine(dm, QStringLiteral("ProductNO"), f.productNO, f.productList);
        sql += anyLine(dm, QStringLiteral("Materials"), f.materials, false);
    }
    sql += AndContains(dm, QStringLiteral("b.Place"), f.place);
    // The list goes into the SQL unquoted, so it must already be parsed numbers joined by commas.
    if (!f.customerNOs.isEmpty())
        sql += QStringLiteral(" AND (b.CustomerNO IN (%1))").arg(f.customerNOs);
    // Both conditions go into a single arg call, which substitutes in one pass. With chained
    // calls, a "%2" inside the first search pattern would be taken for the second placeholder.
    if (!f.customer.trimmed().isEmpty())
        sql += QStringLiteral(" AND (b.CustomerNO IN (SELECT CustomerNO FROM Customers WHERE %1 OR %2))")
                   .arg(sales::ContainsText(dm, QStringLiteral("Customer"), f.customer.trimmed()),
                        sales::ContainsText(dm, QStringLiteral("Recoll"), f.customer.trimmed()));
    sql += AndContains(dm, QStringLiteral("b.BillNO"), f.billNO);
    sql += lines ? AndContains(dm, QStringLiteral("a.Type"), f.type) : anyLine(dm, QStringLiteral("Type"), f.type, false);
    sql += AndContains(dm, QStringLiteral("b.PayType"), f.payType);
    sql += AndContains(dm, QStringLiteral("b.SaleType"), f.saleType);
    // A null IsCheck counts as unsettled. Text other than "0" or "1", such as an empty string,
    // adds no condition and lists both states.
    if (f.isCheck == QStringLiteral("0"))
        sql += QStringLiteral(" AND (b.IsCheck = 0 OR b.IsCheck IS NULL)");
    else if (f.isCheck == QStringLiteral("1"))
        sql += QStringLiteral(" AND (b.IsCheck = 1)");
    return sql;
}

// The counterpart of procParams: the keys have to match by name, so a new condition must be added
// on both sides.
SaleFilter SaleFilterFromParams(const QVariantMap& p)
{
    auto text = [&](const char* name) { return db::procParam(p, QLatin1String(name)).toString().trimmed(); };
    SaleFilter f;
    SpansFromParams(p, f);
    // Numbers only: a list holding anything else matches no customer.
    if (!ParseNumberList(text("@CustomerNO"), f.customerNOs))
        f.customerNOs = QStringLiteral("-1");
    f.customer = text("@Customer");
    f.billNO = text("@BillNO");
    f.payType = text("@PayType");
    f.saleType = text("@SaleType");
    f.productNO = text("@ProductNO");
    // procParams sends the product numbers as a tidied comma list, so they are matched as a list
    // here.
    f.productList = true;
    f.materials = text("@Materials");
    f.type = text("@Type");
    f.place = text("@Place");
    return f;
}

void RegisterReceiveCheckProcedures()
{
    db::ProcedureRegistry& reg = db::ProcedureRegistry::instance();
    // Both only read: neither takes the database's write lock.
    for (const char* name : { "P_ReceiveCheck", "P_ReceiveCheck1" })
        db::declareSessionOnly(QLatin1String(name));
    // The lambda gets no data module, so it takes the shared instance. The query runs through
    // result itself, which leaves the connection argument unused.
    reg.add(QStringLiteral("P_ReceiveCheck"), [](db::Connection& c, const db::ProcParams& p, db::Dataset& result) {
        core::TDM& dm = core::TDM::instance();
        (void)c;
        result.setSql(statementLines(dm, SaleFilterFromParams(p))
                      + QStringLiteral(" ORDER BY b.CustomerNO, b.Create_Date, a.ID"));
        result.open();
    });
    reg.add(QStringLiteral("P_ReceiveCheck1"), [](db::Connection& c, const db::ProcParams& p, db::Dataset& result) {
        core::TDM& dm = core::TDM::instance();
        (void)c;
        // The settlement price is part of the group, so one product at two prices stays on two
        // rows: 10 pieces at 2.00 and 5 at 2.50 give 20.00 and 12.50, not one row of 15. Lines
        // without a price form a group of their own with a null FactMoney.
        result.setSql(QStringLiteral("SELECT CustomerNO, Customer, Place, ProductNO, Type, Spec, Materials, CaiJiao, Unit, "
                                     "SUM(Qty) AS Qty, FactPrice, SUM(FactMoney) AS FactMoney FROM (")
                      + statementLines(dm, SaleFilterFromParams(p))
                      + QStringLiteral(") s GROUP BY CustomerNO, Customer, Place, ProductNO, Type, Spec, Materials, "
                                       "CaiJiao, Unit, FactPrice "
                                       "ORDER BY CustomerNO, Place, ProductNO, Type, Spec, Materials, CaiJiao, FactPrice"));
        result.open();
    });
}

// ---- the window ------------------------------------------------------------------------------

TfrmCustomerReconcile::TfrmCustomerReconcile(core::TDM& dm, QObject* parent)
    : TfrmReconcile(dm, QStringLiteral("客户对账管理"), ModuleNo, parent)
{
    // These defaults pass through SetCaptionLabel before the filter list is built, because the
    // list copies the text and later changes to the strings would not reach it.
    QString productLabel = QStringLiteral("型号：");
    QString typeLabel = QStringLiteral("产品类型：");
    QString materialsLabel = QStringLiteral("材料：");
    core::SetCaptionLabel(dm, productLabel, QStringLiteral("ProductNO"));
    core::SetCaptionLabel(dm, typeLabel, QStringLiteral("Type"));
    core::SetCaptionLabel(dm, materialsLabel, QStringLiteral("Materials"));
    // The sales span starts ticked and the settlement span unticked, so a fresh window searches by
    // sales date. The combos without items here get them in FormShow.
    filters = {
        { QLatin1String(DateBox), QStringLiteral("销售日期："), EditorKind::Check, {}, QStringLiteral("1"), true },
        { QLatin1String(StartDate), QString(), EditorKind::Date, {}, {}, true },
        { QLatin1String(EndDate), QStringLiteral("至"), EditorKind::Date, {}, {}, true },
        { QLatin1String(SettleDateBox), QStringLiteral("结算日期："), EditorKind::Check, {}, QStringLiteral("0"), true },
        { QLatin1String(CStartDate), QString(), EditorKind::Date, {}, {}, true },
        { QLatin1String(CEndDate), QStringLiteral("至"), EditorKind::Date, {}, {}, true },
        { QLatin1String(ProductNOFilter), productLabel, EditorKind::Text, {}, {}, true },
        { QLatin1String(MaterialsFilter), materialsLabel, EditorKind::Text, {}, {}, true },
        { QLatin1String(TypeFilter), typeLabel, EditorKind::Combo, {}, {}, true },
        { QLatin1String(PlaceFilter), QStringLiteral("交货点："), EditorKind::Text, {}, {}, true },
        { QLatin1String(CustomerNOFilter), QStringLiteral("客户编号："), EditorKind::Text, {}, {}, true },
        { QLatin1String(CustomerFilter), QStringLiteral("客户名称："), EditorKind::Text, {}, {}, true },
        { QLatin1String(PayTypeFilter), QStringLiteral("结算方式："), EditorKind::Combo, {}, {}, true },
        { QLatin1String(StateBox), QStringLiteral("结算状态："), EditorKind::ComboList,
          { QStringLiteral("全部"), QStringLiteral("未结算"), QStringLiteral("已结算") }, QStringLiteral("全部"), true },
        { QLatin1String(BillNOFilter), QStringLiteral("单据编号："), EditorKind::Text, {}, {}, true },
        { QLatin1String(SaleTypeFilter), QStringLiteral("销售类型："), EditorKind::ComboList, {}, {}, true },
    };
    framework::setFilterHint(filters, QLatin1String(CustomerFilter), QStringLiteral("可输入客户名称或助记码"));
    // AdoFind has no query behind it: its columns are declared here, and FormShow creates it with
    // its single row.
    AdoFind.addField(QStringLiteral("StartDate"), db::FieldType::DateTime);
    AdoFind.addField(QStringLiteral("EndDate"), db::FieldType::DateTime);
    AdoFind.addField(QStringLiteral("cStartDate"), db::FieldType::DateTime);
    AdoFind.addField(QStringLiteral("cEndDate"), db::FieldType::DateTime);
    AdoFind.addField(QStringLiteral("Customer"), db::FieldType::String, 50);
    AdoFind.addField(QStringLiteral("Place"), db::FieldType::String, 10);

}

TfrmReceiveCheck::TfrmReceiveCheck(core::TDM& dm, QObject* parent)
    : TfrmCustomerReconcile(dm, parent), AdoMaster(&dm.conn()), AdoItem(&dm.conn()), AdoItem2(&dm.conn()),
      AdoItem3(&dm.conn()), AdoItem5(&dm.conn()), ADODay(&dm.conn())
{
    // The position in this list is the tab number that runTab and bbPrintClick test, so moving an
    // entry means changing both.
    tabs = {
        { QStringLiteral("发货单(单据)"), QStringLiteral("(发货单-单据)"), QStringLiteral("  单据数："), &AdoMaster },
        { QStringLiteral("发货单(明细)"), QStringLiteral("(发货单-明细)"), QStringLiteral("  记录数："), &AdoItem },
        { QStringLiteral("结算对账单(明细)"), QStringLiteral("(结算对账单-明细)"), QStringLiteral("  记录数："), &AdoItem2 },
        { QStringLiteral("结算对账单(汇总)"), QStringLiteral("(结算对账单-汇总)"), QStringLiteral("  记录数："), &AdoItem3 },
        { QStringLiteral("对账单(交叉表)"), QStringLiteral("(对账单-交叉表)"), QStringLiteral("  记录数："), &AdoItem5 },
    };
    // These are the two datasets whose SQL includes UserColumnList. FormShow looks up the column
    // types in the first one.
    userColumnSets = { &AdoItem, &AdoItem5 };
    AdoItem.onFieldChange = [this](db::Dataset& ds, const QString& field) {
        // Returning for other columns also keeps the two writes below from starting the
        // calculation again, should they raise this event.
        if (field.compare(kFactPrice, Qt::CaseInsensitive) != 0)
            return;
        // Repeats the arithmetic of the page's SQL, so an edited row agrees with a reread one.
        // With 10 pieces at 5.00, a settlement price of 4.50 gives FactMoney 45.00 and Balance
        // 50.00 - 45.00 = 5.00.
        const double qty = ds.value(QStringLiteral("Qty")).toDouble();
        const double fact = qty * ds.value(kFactPrice).toDouble();
        ds.setValue(QStringLiteral("FactMoney"), fact, true);
        ds.setValue(QStringLiteral("Balance"), ds.value(QStringLiteral("Money")).toDouble() - fact, true);
    };
    byBillActions(AdoMaster, QStringLiteral("Sale_Master"), AdoItem, QStringLiteral("Sale_Item"));
}

void TfrmCustomerReconcile::FormShow()
{
    core::TDM& d = dm();
    const QStringList types = sales::SystemList(d, QStringLiteral("产品类型"));
    framework::findFilter(filters, QLatin1String(TypeFilter))->items = types;
    framework::findFilter(filters, QLatin1String(PayTypeFilter))->items = sales::SystemList(d, QStringLiteral("收款方式"));
    // The sales type is picked from a list, so the blank first entry is the way back to no
    // condition.
    framework::findFilter(filters, QLatin1String(SaleTypeFilter))->items =
        QStringList{ QString() } + sales::SystemList(d, QStringLiteral("销售类型"));
    // The whole month that holds the day 30 days ago.
    const QDate back = d.clk().today().addDays(-30);
    // On 10 May the day 30 back is 10 April, which gives 1 to 30 April. On 31 May it is 1 May, so
    // the current month is chosen.
    const QString first = core::FirstDayOfMonth(back).toString(QStringLiteral("yyyy-MM-dd"));
    const QString last = core::LastDayOfMonth(back).toString(QStringLiteral("yyyy-MM-dd"));
    for (const char* n : { StartDate, CStartDate })
        framework::setFilterValue(filters, QLatin1String(n), first);
    for (const char* n : { EndDate, CEndDate })
        framework::setFilterValue(filters, QLatin1String(n), last);
    // The record is created once and kept. Each show then empties it and adds one blank row, which
    // later writes rely on.
    if (!AdoFind.active())
        AdoFind.createDataset();
    AdoFind.emptyDataset();
    AdoFind.append();
    AdoFind.post();
    UserColumnList.clear();
    // The datasets are closed before fields are added. Both passes name the same table and alias,
    // so the list kept from the last pass serves both queries.
    for (db::Dataset* ds : userColumnSets) {
        ds->close();
        UserColumnList = core::AddUserFields(d, *ds, -1, true, QStringLiteral("Sale_Item"), QStringLiteral("a"));
    }
    UserColumns.clear();
    TextUserColumns.clear();
    // The entries have the form "a." plus the column, and mid(2) cuts the alias off: ",a.X1,a.X2"
    // yields X1 and X2. Empty parts are skipped because the list begins with a comma, which is
    // also what lets it follow a.Materials in the SQL.
    for (const QString& column : UserColumnList.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        UserColumns << column.mid(2);
        // Only text columns are kept for ProductText; numeric user columns stay out of the
        // description.
        if (userColumnSets.constFirst()->field(UserColumns.last()).type == db::FieldType::String)
            TextUserColumns << UserColumns.last();
    }
    // The base runs last, so it finds the combo items, the dates and the user columns in place.
    TfrmReconcile::FormShow();
}

void TfrmCustomerReconcile::addProductText(db::Dataset& ds)
{
    // The by-day page calls this on each run and the field stays in the dataset, so a second call
    // must not add it again.
    if (ds.hasField(QStringLiteral("ProductText")))
        return;
    db::FieldDef text;
    text.name = QStringLiteral("ProductText");
    // The same limit at which ProductText cuts its result; change both together.
    text.size = 120;
    text.kind = db::FieldKind::Calculated;
    text.visible = false;
    ds.addField(text);
    ds.onCalcFields = [this](db::Dataset& row) { row.setValue(QStringLiteral("ProductText"), ProductText(row), true); };
}

void TfrmCustomerReconcile::userColumnsWritable(db::Dataset& ds, bool writable)
{
    for (const QString& name : UserColumns)
        if (ds.hasField(name)) {
            ds.field(name).readOnly = !writable;
            // Set whether or not the column is writable; readOnly alone follows the user's right.
            ds.field(name).inUpdate = true;
        }
}

void TfrmReceiveCheck::FormShow()
{
    // The present time stands until billsSettled replaces it with the date of a settlement.
    SettleDate = dm().clk().now();
    TfrmCustomerReconcile::FormShow();
}

void TfrmCustomerReconcile::FormActivate()
{
    // The print settings belong to the shared data module, so they are pointed at this window's
    // record on each activation.
    dm().print.dsMaster = &AdoFind;
    TfrmReconcile::FormActivate();
}

// On false the filter is only partly filled, with the spans already read, and must not be used.
bool TfrmCustomerReconcile::BuildFilter(SaleFilter& f)
{
    readSpans(f, AdoFind);
    if (!NumberListFilter(*this, CustomerNOFilter, f.customerNOs))
        return false;
    f.customer = filterText(QLatin1String(CustomerFilter));
    f.billNO = filterText(QLatin1String(BillNOFilter));
    f.payType = filterText(QLatin1String(PayTypeFilter));
    f.saleType = filterText(QLatin1String(SaleTypeFilter));
    f.productNO = filterText(QLatin1String(ProductNOFilter));
    f.materials = filterText(QLatin1String(MaterialsFilter));
    f.type = filterText(QLatin1String(TypeFilter));
    f.place = filterText(QLatin1String(PlaceFilter));
    return true;
}

db::ProcParams TfrmCustomerReconcile::procParams(const SaleFilter& f, const QString& isCheck)
{
    // The procedures take the product numbers as a tidied list.
    const QString products = core::TidyCommaList(filterText(QLatin1String(ProductNOFilter)));
    // The tidied list is also written back to the box, so the user sees what is searched.
    // f.productNO still holds the text from before, which is why the parameter below takes
    // products.
    framework::setFilterValue(filters, QLatin1String(ProductNOFilter), products);
    QVariantMap p = SpanParams(f);
    p.insert({
        { QStringLiteral("@CustomerNO"), f.customerNOs },
        { QStringLiteral("@Customer"), f.customer },
        { QStringLiteral("@BillNO"), f.billNO },
        { QStringLiteral("@PayType"), f.payType },
        { QStringLiteral("@SaleType"), f.saleType },
        { QStringLiteral("@ProductNO"), products },
        { QStringLiteral("@Materials"), f.materials },
        { QStringLiteral("@Type"), f.type },
        { QStringLiteral("@Place"), f.place },
        { QStringLiteral("@IsCheck"), isCheck },
    });
    return p;
}

void TfrmReceiveCheck::runTab(int tab)
{
    core::TDM& d = dm();
    SaleFilter f;
    // The check comes before the dataset is closed, so a refused filter leaves the page's present
    // rows standing. m_refused records that nothing was read.
    if (!BuildFilter(f)) {
        m_refused = true;
        return;
    }
    db::Dataset& ds = *tabs.at(tab).rows;
    ds.close();
    if (tab == 0) {
        // The amounts are summed per bill in a subquery joined from outside, so a bill without
        // lines is still listed, with null amounts. Unpriced lines count as 0 settled: 10 at 5.00
        // settled at 4.50 plus 2 at 20.00 without a settlement price give Money 90, FactMoney 45
        // and Balance 45.
        ds.setSql(QStringLiteral(
                      "SELECT b.ListNO, b.IsCheck, b.CustomerNO, p.Customer, b.Place, b.BillNO, b.Create_Date, b.Memo, "
                      "b.PayType, s.Money, s.FactMoney, s.Money - s.FactMoney AS Balance, b.Creator, b.Checker, "
                      "b.Check_Date, b.PayoutPer, b.Payout_Date FROM Sale_Master b "
                      "LEFT OUTER JOIN Customers p ON b.CustomerNO = p.CustomerNO "
                      "LEFT OUTER JOIN (SELECT ListNO, SUM(Qty * Price) AS Money, SUM(Qty * COALESCE(FactPrice, 0)) AS FactMoney "
                      "FROM Sale_Item GROUP BY ListNO) s ON b.ListNO = s.ListNO WHERE (b.State = 1)")
                  + SaleConditions(d, f, false) + QStringLiteral(" ORDER BY b.Create_Date, b.BillNO"));
        ds.open();
        moneyColumns(d, ds);
        core::Tint(ds, QStringLiteral("Money"), core::InfoColour);
        core::Tint(ds, QStringLiteral("FactMoney"), core::MoneyGreen);
        // Has to follow moneyColumns, which has just locked these columns.
        writableColumns(ds, { kIsCheck, kPayoutPer, kPayoutDate });
        Label(ds, QStringLiteral("ListNO"), {}, false);
        Label(ds, kIsCheck, QStringLiteral("结算"));
        Label(ds, QStringLiteral("BillNO"), QStringLiteral("单据编号"));
        partyColumns(ds);
        Label(ds, QStringLiteral("Create_Date"), QStringLiteral("销售日期"));
        Label(ds, QStringLiteral("PayType"), QStringLiteral("结算方式"));
        Label(ds, QStringLiteral("Money"), QStringLiteral("金额"));
        Label(ds, QStringLiteral("FactMoney"), QStringLiteral("结算金额"));
        Label(ds, QStringLiteral("Balance"), QStringLiteral("差额"));
        Label(ds, QStringLiteral("Creator"), QStringLiteral("制单人"));
        Label(ds, QStringLiteral("Memo"), QStringLiteral("备注"));
        Label(ds, QStringLiteral("Checker"), QStringLiteral("审核人"));
        Label(ds, QStringLiteral("Check_Date"), QStringLiteral("销售审核日期"));
        Label(ds, kPayoutPer, QStringLiteral("结算人"));
        Label(ds, kPayoutDate, QStringLiteral("结算日期"));
        gridFooters = { { QStringLiteral("Customer"), FooterKind::Static, QStringLiteral("合计") },
                        { QStringLiteral("Money"), FooterKind::Sum, {} },
                        { QStringLiteral("FactMoney"), FooterKind::Sum, {} },
                        { QStringLiteral("Balance"), FooterKind::Sum, {} } };
    } else if (tab == 1) {
        // The user columns are put in before the conditions are appended, so a percent sign in a
        // filter is never read as a placeholder. An empty list leaves the SELECT valid, since the
        // list brings its own comma.
        ds.setSql(QStringLiteral(
                      "SELECT a.ID, b.Create_Date, a.ListNO, b.BillNO, b.CustomerNO, p.Customer, b.Place, a.ProductID, "
                      "a.ProductNO, a.Type, a.Spec, a.Materials%1, a.CaiJiao, a.Unit, a.Qty, a.Price, a.FactPrice, "
                      "a.Qty * a.Price AS Money, a.cMemo, a.Qty * COALESCE(a.FactPrice, 0) AS FactMoney, "
                      "a.Qty * a.Price - a.Qty * COALESCE(a.FactPrice, 0) AS Balance, a.Memo1 "
                      "FROM Sale_Item a INNER JOIN Sale_Master b ON a.ListNO = b.ListNO "
                      "LEFT OUTER JOIN Customers p ON b.CustomerNO = p.CustomerNO WHERE (b.State = 1)")
                      .arg(UserColumnList)
                  + SaleConditions(d, f, true) + QStringLiteral(" ORDER BY b.Create_Date, b.BillNO, a.ID"));
        ds.open();
        moneyColumns(d, ds);
        core::Tint(ds, kFactPrice, core::InfoColour);
        core::Tint(ds, QStringLiteral("FactMoney"), core::MoneyGreen);
        writableColumns(ds, { kFactPrice, QStringLiteral("cMemo") });
        setupLines(ds);
        for (const char* n : { "ID", "ListNO", "ProductID" })
            Label(ds, QLatin1String(n), {}, false);
        Label(ds, QStringLiteral("CustomerNO"), QStringLiteral("客户编号"), false);
        Label(ds, QStringLiteral("Create_Date"), QStringLiteral("销售日期"));
        Label(ds, QStringLiteral("BillNO"), QStringLiteral("单据编号"));
        Label(ds, QStringLiteral("Price"), QStringLiteral("单价"));
        Label(ds, QStringLiteral("Money"), QStringLiteral("金额"));
        Label(ds, kFactPrice, QStringLiteral("结算单价"));
        Label(ds, QStringLiteral("cMemo"), QStringLiteral("结算说明"));
        Label(ds, QStringLiteral("FactMoney"), QStringLiteral("结算金额"));
        Label(ds, QStringLiteral("Balance"), QStringLiteral("差额"));
        Label(ds, QStringLiteral("Memo1"), QStringLiteral("备注"));
        // These settings must come after setupLines, which locked the columns again. Right 2
        // decides over the settlement price, the note and the user columns together.
        const bool mayEdit = right(2);
        ds.field(kFactPrice).readOnly = !mayEdit;
        ds.field(QStringLiteral("cMemo")).readOnly = !mayEdit;
        userColumnsWritable(ds, mayEdit);
        gridFooters = { { QStringLiteral("ProductNO"), FooterKind::Static, QStringLiteral("合计") },
                        { QStringLiteral("Qty"), FooterKind::Sum, {} },
                        { QStringLiteral("Money"), FooterKind::Sum, {} },
                        { QStringLiteral("FactMoney"), FooterKind::Sum, {} },
                        { QStringLiteral("Balance"), FooterKind::Sum, {} } };
        // Comes after the labels and the hidden columns, so the loaded layout is applied on top of
        // these defaults.
        loadGridLayout(ds, ReportName);
    } else if (tab == 2 || tab == 3) {
        const db::ProcParams p = procParams(f, f.isCheck);
        // Both statements share the code below, although the summed one has no ID, Create_Date or
        // Memo column.
        db::ProcedureRegistry::instance().run(d.conn(), tab == 2 ? QStringLiteral("P_ReceiveCheck")
                                                                : QStringLiteral("P_ReceiveCheck1"), p, ds);
        moneyColumns(d, ds);
        core::Tint(ds, kFactPrice, core::InfoColour);
        core::Tint(ds, QStringLiteral("FactMoney"), core::MoneyGreen);
        setupLines(ds);
        Label(ds, QStringLiteral("ID"), {}, false);
        Label(ds, QStringLiteral("Create_Date"), QStringLiteral("日期"));
        Label(ds, kFactPrice, QStringLiteral("结算单价"));
        Label(ds, QStringLiteral("FactMoney"), QStringLiteral("金额"));
        Label(ds, QStringLiteral("Memo"), QStringLiteral("备注"));
        // gridFooters is shared by all pages, so without this the totals of the page read before
        // would stay.
        gridFooters.clear();
    } else {
        const db::Dialect& dl = d.conn().dialect();
        // With the switch on, the page shows only whether a line has a Spec: 有 for a filled one,
        // null for an empty or missing one. The sort below still uses the stored value.
        const QString spec = d.sys.isUseSpecYW
            ? QStringLiteral("CASE WHEN COALESCE(a.Spec, '') = '' THEN NULL ELSE '有' END AS Spec")
            : QStringLiteral("a.Spec");
        // Kept in a variable because the rows and the list of days must be chosen by the same
        // conditions.
        const QString cond = SaleConditions(d, f, true);
        // The calculated field has to exist before the dataset is opened.
        addProductText(ds);
        // The day sorts last, so lines that agree in customer, place, product and price stand
        // together in day order. The conditions are joined on after arg, out of reach of the
        // placeholders.
        ds.setSql(QStringLiteral("SELECT a.ID, b.Create_Date, %1 AS Day, p.CustomerNO, p.Customer, b.Place, a.ProductNO, "
                                 "a.Type, a.Materials%3, a.CaiJiao, a.Unit, a.Memo1 AS Memo, %2, a.FactPrice AS Price, a.Qty, "
                                 "a.FactPrice * a.Qty AS Money "
                                 "FROM Sale_Item a INNER JOIN Sale_Master b ON a.ListNO = b.ListNO "
                                 "LEFT OUTER JOIN Customers p ON b.CustomerNO = p.CustomerNO WHERE (b.State = 1)")
                      .arg(DayOfMonth(dl, QStringLiteral("b.Create_Date")), spec, UserColumnList)
                  + cond
                  + QStringLiteral(" ORDER BY p.CustomerNO, p.Customer, b.Place, a.Type, a.ProductNO, a.Spec, a.Materials, "
                                   "a.CaiJiao, a.FactPrice, %1")
                        .arg(DayOfMonth(dl, QStringLiteral("b.Create_Date"))));
        ds.open();
        moneyColumns(d, ds);
        // The price settled reads on green, the price delivered in the info colour.
        core::Tint(ds, QStringLiteral("Price"), f.isCheck == QStringLiteral("1") ? core::MoneyGreen : core::InfoColour);
        core::Tint(ds, QStringLiteral("Money"), core::MoneyGreen);
        setupLines(ds);
        Label(ds, QStringLiteral("ID"), {}, false);
        Label(ds, QStringLiteral("Day"), {}, false);
        Label(ds, QStringLiteral("Create_Date"), QStringLiteral("销售日期"));
        Label(ds, QStringLiteral("Price"), f.isCheck == QStringLiteral("1") ? QStringLiteral("结算单价") : QStringLiteral("单价"));
        Label(ds, QStringLiteral("Money"), QStringLiteral("金额"));
        Label(ds, QStringLiteral("Memo"), QStringLiteral("备注"));
        gridFooters = { { QStringLiteral("ProductNO"), FooterKind::Static, QStringLiteral("合计") },
                        { QStringLiteral("Qty"), FooterKind::Sum, {} },
                        { QStringLiteral("Money"), FooterKind::Sum, {} } };
        ADODay.close();
        // Lists each day number that occurs once: lines on the 3rd, the 3rd and the 17th give 3
        // and 17. Only the day of the month counts, so 3 April and 3 May share an entry. The
        // dataset stays closed here.
        ADODay.setSql(QStringLiteral("SELECT DISTINCT %1 AS Day FROM Sale_Item a INNER JOIN Sale_Master b "
                                     "ON a.ListNO = b.ListNO WHERE (b.State = 1)%2 ORDER BY 1")
                          .arg(DayOfMonth(dl, QStringLiteral("b.Create_Date")), cond));
    }
    // The cursor goes to the first row because copyToFindRecord reads the current one.
    ds.first();
    copyToFindRecord(ds);
}

void TfrmReceiveCheck::setupLines(db::Dataset& ds)
{
    FormatSaleColumns(dm(), ds);
}

void TfrmCustomerReconcile::copyToFindRecord(const db::Dataset& ds)
{
    if (!AdoFind.active() || !ds.active())
        return;
    // An empty page writes nulls, so the customer of an earlier page does not remain in the print
    // record. With several customers listed, only the first row's name is taken.
    const bool any = ds.recordCount() > 0;
    AdoFind.setValue(QStringLiteral("Customer"),
                     any && ds.hasField(QStringLiteral("Customer")) ? ds.value(QStringLiteral("Customer")) : QVariant());
    AdoFind.setValue(QStringLiteral("Place"), any && ds.hasField(QStringLiteral("Place")) ? ds.value(QStringLiteral("Place")) : QVariant());
    AdoFind.post();
}

// Joins the filled parts with spaces and skips empty or absent ones: ProductNO "A1", no Spec,
// Materials "M2" and CaiJiao "C3" give "A1 M2 C3". Text beyond 120 characters is cut.
QString TfrmCustomerReconcile::ProductText(const db::Dataset& ds) const
{
    QString text = ds.value(QStringLiteral("ProductNO")).toString();
    QStringList parts{ QStringLiteral("Spec"), QStringLiteral("Materials") };
    parts << TextUserColumns << QStringLiteral("CaiJiao");
    for (const QString& p : parts) {
        if (!ds.hasField(p))
            continue;
        const QString v = ds.value(p).toString();
        if (!v.isEmpty())
            text += QLatin1Char(' ') + v;
    }
    return text.left(120);
}

void TfrmReceiveCheck::billsSettled(const QDate& date)
{
    // Stored as midnight of the given date, without the time of day that FormShow puts there.
    SettleDate = QDateTime(date, QTime(0, 0));
}

// The by-day page must have been read first, because runTab fills AdoItem5 and sets the SQL of
// ADODay for the same filter.
void TfrmReceiveCheck::bbPrintClick()
{
    // The lines by day fill the customer statement in a spreadsheet.
    if (currentTab() == 4)
        PrintExcelStatement(dm(), AdoItem5, ADODay, AdoFind, StatementWindow::ByBill);
    else
        TfrmReconcile::bbPrintClick();
}

} // namespace finance
