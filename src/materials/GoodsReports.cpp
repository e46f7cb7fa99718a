/*
 * Runs the material stock reports: a stock summary for a depot and period, and a four-page ledger
 * of receipts, issues, stock-taking differences and transfers, in a detail or a summary form. In
 * both windows FormShow fills the filter controls, RunReport reads them back and fills a dataset,
 * and the AdoItemAfterOpen methods set titles, formats and footers. The summary gets its figures
 * from a stored procedure and applies the material filters to the rows in memory; the ledger puts
 * its filters into the SQL text. The ledger's current page, m_page, decides which dataset,
 * statement and report name are used, so it has to be set before RunReport is called.
 */
#include "materials/GoodsReports.h"

#include "materials/CountLoss.h"

#include "core/OperationLog.h"
#include "core/Rights.h"
#include "core/SizeSql.h"
#include "core/Sizes.h"
#include "core/Tints.h"
#include "db/ProcedureRegistry.h"
#include "materials/CountLoss.h"
#include "materials/GoodsStock.h"
#include "materials/StockPickers.h"
#include "materials/StockProcedures.h"

#include <QSet>
#include <QSqlQuery>

namespace materials {

using framework::ColumnFooter;
using framework::EditorKind;
using framework::FilterControl;
using framework::FooterKind;
using framework::ToolItem;

namespace {

FilterControl filter(const char* name, const QString& caption, EditorKind kind = EditorKind::Text, const QStringList& items = {})
{
    return filterControl(name, caption, kind, items);
}

// The date filters hold this text form, and the RunReport and pageStatement methods parse it with
// the same pattern, so the pattern must change in all these places together.
QString isoDate(const QDate& d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

// A position holding "0" refuses; a missing position refuses nothing.
bool refused(const QString& rights, int position)
{
    // Positions count from 1: with rights "101", position 2 is refused, while position 4 lies past
    // the end and is allowed.
    return rights.size() >= position && rights.at(position - 1) == QLatin1Char('0');
}

// Labels for fields the dataset lacks are skipped, so one list can serve pages with different
// columns.
void setLabels(db::Dataset& ds, const QList<QPair<const char*, QString>>& labels)
{
    for (const auto& [name, text] : labels)
        if (ds.hasField(QLatin1String(name)))
            ds.field(QLatin1String(name)).displayLabel = text;
}

// Fields the dataset lacks are skipped here too; callers pass the decimals from the system
// settings.
void setFormat(db::Dataset& ds, const QString& field, int decimals)
{
    if (ds.hasField(field))
        ds.field(field).displayFormat = core::DecimalFormatMask(decimals);
}

} // namespace

// ---- 物料库存汇总表 ------------------------------------------------------------

TfrmGoodsJXC::TfrmGoodsJXC(core::TDM& dm, QObject* parent) : framework::TfrmFBase1(dm, Caption, 343, parent)
{
    // The names are the keys by which FormShow and RunReport find the controls again. EQty has no
    // caption because it is the right-hand side of the comparison chosen in EOp, whose empty first
    // entry means no test on the closing quantity.
    filters << filter("DepotNO", QStringLiteral("仓库名称："), EditorKind::CodeName)
            << filter("StartDate", QStringLiteral("日期范围："), EditorKind::Date)
            << filter("EndDate", QStringLiteral("至"), EditorKind::Date)
            << filter("TypeName", QStringLiteral("物料类型："), EditorKind::Combo)
            << filter("GoodsNO_BM", QStringLiteral("物料编号："))
            << filter("GoodsName", QStringLiteral("物料名称："))
            << filter("EOp", QStringLiteral("期末库存："), EditorKind::ComboList,
                      { QString(), QStringLiteral("<>"), QStringLiteral("="), QStringLiteral(">"), QStringLiteral(">="),
                        QStringLiteral("<"), QStringLiteral("<=") })
            << filter("EQty", QString());
    framework::setFilterHint(filters, QStringLiteral("GoodsName"), QStringLiteral("可输入物料名称或顺序码"));
    // These fields carry the filter values as a one-row dataset; RunReport fills it anew on each
    // completed run.
    AdoMaster.addField(QStringLiteral("DepotNO"), db::FieldType::String, 20);
    AdoMaster.addField(QStringLiteral("StartDate"), db::FieldType::DateTime);
    AdoMaster.addField(QStringLiteral("EndDate"), db::FieldType::DateTime);
    AdoMaster.setName(QStringLiteral("AdoMaster"));
}

QList<ToolItem> TfrmGoodsJXC::toolItems() const
{
    // The shortcuts below are assigned by index, so the order of these four entries matters: 0 is
    // bbRefresh, 2 is bbFilter and 3 is bbFind.
    QList<ToolItem> items { item("bbRefresh", QStringLiteral("刷新")), item("bbQuery", QStringLiteral("查询")),
                            item("bbFilter", QStringLiteral("查询"), {}, "bbQuery"),
                            item("bbFind", QStringLiteral("过滤记录"), {}, "bbQuery", false, true) };
    items[0].shortcut = QStringLiteral("F5");
    items[2].shortcut = QStringLiteral("F3");
    items[3].shortcut = QStringLiteral("F4");
    const QList<ToolItem> rest = browsePrintItems();
    // Starts at 1 because the first entry of the common list is left out here; a list with fewer
    // than two entries adds nothing.
    for (int i = 1; i < rest.size(); ++i)
        items << rest[i];
    return items;
}

std::function<void()> TfrmGoodsJXC::handlerOf(const QString& n)
{
    // bbQuery and its entry bbFilter both run the report; other names are resolved by the base
    // class.
    if (n == QLatin1String("bbQuery") || n == QLatin1String("bbFilter"))
        return [this] { bbFilterClick(); };
    return framework::TfrmFBase1::handlerOf(n);
}

void TfrmGoodsJXC::UpdateButtons(bool editing)
{
    // Only the refresh button depends on editing; the others follow the rights string alone, where
    // position 1 is the row filter, 2 the query, 3 saving, 4 the print setup and 5 printing
    // together with its preview.
    setEnabled(QStringLiteral("bbRefresh"), !editing);
    setEnabled(QStringLiteral("bbFind"), !refused(Rights, 1));
    setEnabled(QStringLiteral("bbFilter"), !refused(Rights, 2));
    setEnabled(QStringLiteral("bbQuery"), !(refused(Rights, 1) && refused(Rights, 2)));
    setEnabled(QStringLiteral("bbSaveAs"), !refused(Rights, 3));
    setEnabled(QStringLiteral("bbPrintSetup"), !refused(Rights, 4));
    setEnabled(QStringLiteral("bbPrint"), !refused(Rights, 5));
    setEnabled(QStringLiteral("bbIsPrintPreview"), !refused(Rights, 5));
    // The group button goes grey only when both rights behind it are refused: "11100" disables it,
    // "11101" keeps it for printing alone.
    setEnabled(QStringLiteral("bbPrints"), !(refused(Rights, 4) && refused(Rights, 5)));
}

void TfrmGoodsJXC::FormShow()
{
    // The empty first entry stands for all types, since RunReport skips the type test when the
    // text is empty.
    QStringList types { QString() };
    types << MaterialTypeNames(dm());
    framework::findFilter(filters, QStringLiteral("TypeName"))->items = types;
    const QStringList depots = FillDepotBox(dm(), *framework::findFilter(filters, QStringLiteral("DepotNO")), true);
    const QDate today = dm().clk().today();
    // Preselects the second entry of the list. value() returns an empty text when there is no such
    // entry, and the report then runs without a single chosen depot.
    framework::setFilterValue(filters, QStringLiteral("DepotNO"), depots.value(1));
    // The period opens as the current month so far: on 17 May it reads 1 May to 17 May.
    framework::setFilterValue(filters, QStringLiteral("StartDate"), isoDate(QDate(today.year(), today.month(), 1)));
    framework::setFilterValue(filters, QStringLiteral("EndDate"), isoDate(today));
    // This zero filters nothing by itself; it takes effect once an operator is chosen in EOp.
    framework::setFilterValue(filters, QStringLiteral("EQty"), QStringLiteral("0"));
    showCommon();
    setChecked(QStringLiteral("bbFind"), false);
    UpdateButtons(false);
    // The report is not run on opening, so the count is set to zero by hand until the user queries
    // or refreshes.
    setStatus(0, QStringLiteral("  记录数：0"));
}

void TfrmGoodsJXC::FormActivate()
{
    framework::TfrmFBase1::FormActivate();
    // The print settings belong to the shared data module, so the window claims them each time it
    // is activated. Setting the master after the base call makes this assignment the one that
    // stands.
    dm().print.dsMaster = &AdoMaster;
}

void TfrmGoodsJXC::bbFindClick()
{
    // The filter row is the view's; its state is the check of 过滤记录.
    Q_EMIT layoutChanged();
}

void TfrmGoodsJXC::bbFilterClick()
{
    RunReport();
}

void TfrmGoodsJXC::bbRefreshClick()
{
    RunReport();
    // RunReport leaves before its own UpdateButtons call when the EQty text is rejected, so the
    // buttons are set here for that path as well.
    UpdateButtons(false);
}

// Works in two stages: the procedure computes the figures for depot and period, then a predicate
// hides rows by code, name, type and closing quantity. A changed material filter therefore also
// goes through a full run.
void TfrmGoodsJXC::RunReport()
{
    core::TDM& dm = this->dm();
    double eqty = 0;
    bool eqtyGiven = false;
    // Leaves before any dataset is touched, so a rejected quantity keeps the previous figures on
    // screen.
    if (!numberFilter(QStringLiteral("EQty"), eqty, eqtyGiven))
        return;
    const QString depot = filterText(QStringLiteral("DepotNO"));
    const QDate from = QDate::fromString(filterText(QStringLiteral("StartDate")), QStringLiteral("yyyy-MM-dd"));
    // The end date goes to the procedure as entered, without the extra day that pageStatement adds
    // for its own period test.
    const QDate to = QDate::fromString(filterText(QStringLiteral("EndDate")), QStringLiteral("yyyy-MM-dd"));
    // The filter record, printed as the report's master.
    AdoMaster.close();
    // The dataset is rebuilt on each run so that it holds just the one record of the current
    // filter.
    AdoMaster.createDataset();
    AdoMaster.append();
    AdoMaster.setValue(QStringLiteral("DepotNO"), depot);
    AdoMaster.setValue(QStringLiteral("StartDate"), QDateTime(from, QTime(0, 0)));
    AdoMaster.setValue(QStringLiteral("EndDate"), QDateTime(to, QTime(0, 0)));
    AdoMaster.post();

    db::ProcParams params { { QStringLiteral("@DepotNO"), depot },
                            { QStringLiteral("@StartDate"), from },
                            { QStringLiteral("@EndDate"), to } };
    // The empty entry covers the depots this user may see.
    if (dm.sys.isUseDepotPopedom)
        params.insert(QStringLiteral("@UserId"), dm.CurrentUserId);
    // AdoItem is kept between runs, so the name column is added only once. It is calculated from
    // DepotNO and excluded from updates, because the procedure's result is not its source.
    if (!AdoItem.hasField(QStringLiteral("Depot"))) {
        db::FieldDef& f = AdoItem.addField(QStringLiteral("Depot"), db::FieldType::String, 20);
        f.displayLabel = QStringLiteral("仓库");
        f.kind = db::FieldKind::Calculated;
        f.inUpdate = false;
    }
    QHash<QString, QString> depotNames;
    for (const auto& d : MaterialDepots(dm))
        depotNames.insert(d.first, d.second);
    // The map is captured by value because the handler outlives this method. It is replaced on
    // each run, so renamed depots show up; a number missing from the map gives an empty name.
    AdoItem.onCalcFields = [depotNames](db::Dataset& ds) {
        ds.setValue(QStringLiteral("Depot"), depotNames.value(ds.asString(QStringLiteral("DepotNO"))), true);
    };
    // The predicate of the previous run still holds the old filter texts, so filtering is switched
    // off while the new rows are loaded.
    AdoItem.setFiltered(false);
    db::ProcedureRegistry::instance().run(dm.conn(), QStringLiteral("JXC"), params, AdoItem);

    // The row filter on the workstation.
    const QString code = filterText(QStringLiteral("GoodsNO_BM"));
    const QString name = filterText(QStringLiteral("GoodsName"));
    const QString type = filterText(QStringLiteral("TypeName"));
    const QString op = filterText(QStringLiteral("EOp"));
    // The quantity test needs both an operator and a number; with either one missing, rows of any
    // quantity stay.
    const bool byQty = !op.isEmpty() && eqtyGiven;
    // The name box takes the search code (顺序码) as well: the figures carry
    // no code, so the materials whose code holds the text are read here.
    QSet<int> coded;
    if (!name.isEmpty()) {
        // The matching material numbers are collected once per run, so the predicate needs only a
        // set lookup per row and no query.
        QSqlQuery q = dm.conn().query(QStringLiteral("SELECT GoodsNO FROM Goods WHERE ")
                                      + containsLike(dm.conn().dialect(), QStringLiteral("Recoll"), name));
        while (q.next())
            coded.insert(q.value(0).toInt());
    }
    // The filter texts are captured by value, since the dataset evaluates the predicate after this
    // method's locals may be gone. The tests are combined with AND, and an empty text switches its
    // test off.
    AdoItem.setFilterPredicate([=](const db::Dataset& ds, int row) {
        auto text = [&](const char* f) { return ds.valueAt(row, QLatin1String(f)).toString(); };
        if (!code.isEmpty() && !text("GoodsNO_BM").contains(code, Qt::CaseInsensitive))
            return false;
        // A row is dropped only when both searches fail: it stays if its name contains the text in
        // either case, or if its GoodsNO is among the materials found by search code.
        if (!name.isEmpty() && !text("GoodsName").contains(name, Qt::CaseInsensitive)
            && !coded.contains(ds.valueAt(row, QStringLiteral("GoodsNO")).toInt()))
            return false;
        // The type must match exactly, unlike code and name, which match on a part of the text.
        if (!type.isEmpty() && text("TypeName") != type)
            return false;
        // With ">=" and 5, a closing quantity of 5 stays and 4 is hidden. An operator outside the
        // list falls through and keeps the row.
        if (byQty) {
            const double e = ds.valueAt(row, QStringLiteral("EQty")).toDouble();
            if (op == QLatin1String("<>")) return e != eqty;
            if (op == QLatin1String("=")) return e == eqty;
            if (op == QLatin1String(">")) return e > eqty;
            if (op == QLatin1String(">=")) return e >= eqty;
            if (op == QLatin1String("<")) return e < eqty;
            if (op == QLatin1String("<=")) return e <= eqty;
        }
        return true;
    });
    // Switched on only now that the new predicate is in place, and before afterRun is handed the
    // dataset.
    AdoItem.setFiltered(true);
    afterRun(AdoItem);
    UpdateButtons(false);
}

void TfrmGoodsJXC::AdoItemAfterOpen()
{
    const core::SysParams& s = dm().sys;
    setLabels(AdoItem, { { "DepotNO", QStringLiteral("仓库编号") }, { "GoodsNO", QStringLiteral("物料编号") },
                         { "GoodsNO_BM", QStringLiteral("物料编号") }, { "GoodsName", QStringLiteral("物料名称") },
                         { "TypeName", QStringLiteral("类型") } });
    // These fields are addressed without a hasField test, so the procedure has to return all
    // three. DepotNO can be hidden because the calculated Depot column shows the name.
    for (const char* h : { "DepotNO", "GoodsNO", "TypeName" })
        AdoItem.field(QLatin1String(h)).visible = false;
    // Assigned and not appended to, so that reopening the report does not pile up footers; the
    // sums are added in the loop below.
    gridFooters = { ColumnFooter { QStringLiteral("GoodsName"), FooterKind::Static, QStringLiteral("合计") } };
    // Column names are built from a group prefix and a part: "F" and "Qty" give FQty, "MoveIn" and
    // "Money" give MoveInMoney. The prefixes must match the names in the procedure's result, as a
    // name that is not found is skipped silently.
    const QList<QPair<const char*, QString>> groups { { "F", QStringLiteral("期初") }, { "In", QStringLiteral("入库") },
                                                      { "Out", QStringLiteral("出库") }, { "MoveIn", QStringLiteral("调入") },
                                                      { "MoveOut", QStringLiteral("调出") }, { "SC", QStringLiteral("盘点盈亏") },
                                                      { "E", QStringLiteral("期末") } };
    for (const auto& [g, title] : groups) {
        const QString p = QLatin1String(g);
        // Catches both transfer groups, MoveIn and MoveOut, by their common prefix.
        const bool hiddenGroup = p.startsWith(QLatin1String("Move"));
        const QList<std::tuple<QString, QString, int>> parts { { QStringLiteral("Qty"), QStringLiteral("数量"), s.QtyPoint_G },
                                                               { QStringLiteral("Price"), QStringLiteral("单价"), s.PricePoint },
                                                               { QStringLiteral("Money"), QStringLiteral("金额"), s.MoneyPoint } };
        for (const auto& [suffix, label, decimals] : parts) {
            const QString f = p + suffix;
            if (!AdoItem.hasField(f))
                continue;
            // Two-level title: group | part.
            AdoItem.field(f).displayLabel = title + QLatin1Char('|') + label;
            setFormat(AdoItem, f, decimals);
            // Shows quantity and amount of the five groups other than transfers; prices and
            // transfer figures are present in the dataset but start hidden.
            AdoItem.field(f).visible = !hiddenGroup && suffix != QLatin1String("Price");
            // Prices get no footer, because a sum of unit prices has no meaning. The transfer
            // columns do get their sums although they start hidden.
            if (suffix != QLatin1String("Price")) {
                gridFooters << ColumnFooter { f, FooterKind::Sum, {} };
                // Every sum on money green, and the amounts' cells as well.
                core::Tint(AdoItem, f, core::MoneyGreen, suffix == QLatin1String("Money") ? core::TintAt::ColumnAndFooter : core::TintAt::Footer);
            }
        }
    }
    framework::TfrmFBase1::AdoItemAfterOpen();
}

// ---- 物料出入库明细 / 汇总 -----------------------------------------------------

const QStringList TfrmGoodsStockMX::PageCaptions { QStringLiteral("入库明细账"), QStringLiteral("出库明细账"),
                                                   QStringLiteral("盘点盈亏账"), QStringLiteral("调拨明细账") };
// The caption and report name lists are parallel and indexed by page: 0 receipts, 1 issues, 2
// stock-taking differences, 3 transfers. page(), pageStatement() and the date labels in
// AdoItemAfterOpen rely on the same order.
const QStringList TfrmGoodsStockMX::PageReportNames { QStringLiteral("物料入库明细"), QStringLiteral("物料出库明细"),
                                                      QStringLiteral("物料盘点盈亏明细"), QStringLiteral("物料调拨明细") };
const QStringList TfrmGoodsStockMX::SummaryReportNames { QStringLiteral("物料入库汇总"), QStringLiteral("物料出库汇总"),
                                                         QStringLiteral("物料盘点盈亏汇总"), QStringLiteral("物料调拨汇总") };

QString TfrmGoodsStockMX::pageReportName(int index) const
{
    const QStringList& names = m_summary ? SummaryReportNames : PageReportNames;
    // An index outside the list falls back to the receipt page's name.
    return names.value(index, names.first());
}

// One class serves two windows: the summary flag selects caption and module number here, and later
// the statements and report names. The base receives the parameter because m_summary is not yet
// initialised when the base is constructed.
TfrmGoodsStockMX::TfrmGoodsStockMX(core::TDM& dm, bool summary, QObject* parent)
    : framework::TfrmFBase1(dm, summary ? SummaryCaption : Caption, summary ? 345 : 344, parent),
      AdoItem2(dm.ADOConnection1), AdoItem3(dm.ADOConnection1), AdoItem4(dm.ADOConnection1), m_summary(summary)
{
    // BuildFilter compares the cbState texts literally, so they must stay the same in both places;
    // "全部" matches neither comparison and adds no condition.
    filters << filter("DepotNO", QStringLiteral("仓库名称："), EditorKind::CodeName)
            << filter("StartDate", QStringLiteral("日期范围："), EditorKind::Date)
            << filter("EndDate", QStringLiteral("至"), EditorKind::Date)
            << filter("cbState", QStringLiteral("单据状态："), EditorKind::ComboList,
                      { QStringLiteral("全部"), QStringLiteral("未审核"), QStringLiteral("已审核") })
            << filter("GoodsNO_BM", QStringLiteral("物料编号："))
            << filter("GoodsName", QStringLiteral("物料名称："))
            << filter("TypeName", QStringLiteral("物料类别："), EditorKind::Combo)
            << filter("BillNO", QStringLiteral("单据编号："));
    framework::setFilterHint(filters, QStringLiteral("GoodsName"), QStringLiteral("可输入物料名称或顺序码"));
    // The extra pages call the same handler as the window's own AdoItem, so their columns get
    // titles and formats too.
    for (db::Dataset* ds : { &AdoItem2, &AdoItem3, &AdoItem4 })
        ds->afterOpen = [this](db::Dataset&) { AdoItemAfterOpen(); };
}

// Maps a page index to its dataset; 0 and any index outside 1 to 3 give AdoItem.
db::Dataset& TfrmGoodsStockMX::page(int index)
{
    switch (index) {
    case 1:
        return AdoItem2;
    case 2:
        return AdoItem3;
    case 3:
        return AdoItem4;
    default:
        return AdoItem;
    }
}

void TfrmGoodsStockMX::FormShow()
{
    framework::findFilter(filters, QStringLiteral("TypeName"))->items = MaterialTypeNames(dm());
    const QStringList depots = FillDepotBox(dm(), *framework::findFilter(filters, QStringLiteral("DepotNO")), true);
    framework::setFilterValue(filters, QStringLiteral("DepotNO"), depots.value(1));
    const QDate today = dm().clk().today();
    // A setting of 0 means seven days. Both ends count, hence the minus one below: seven days
    // ending on the 20th start on the 14th.
    const int days = dm().sys.ReportDays == 0 ? 7 : dm().sys.ReportDays;
    framework::setFilterValue(filters, QStringLiteral("StartDate"), isoDate(today.addDays(-(days - 1))));
    framework::setFilterValue(filters, QStringLiteral("EndDate"), isoDate(today));
    framework::setFilterValue(filters, QStringLiteral("cbState"), QStringLiteral("已审核"));
    // Both values must be set before RunReport, which reads the page to query and uses
    // m_firstBuild to open it without rows.
    m_page = 0;
    m_firstBuild = true;
    showCommon();
    RunReport();
}

void TfrmGoodsStockMX::FormActivate()
{
    // This report has no master record, so a master left by another window is cleared, and
    // printing is pointed at the page now in view.
    dm().print.dsMaster = nullptr;
    dm().print.dsPrintItem = &page(m_page);
    dm().form.ReportName = pageReportName(m_page);
}

void TfrmGoodsStockMX::bbPrintClick()
{
    // The report name lives in the shared data module, so it is matched to the current page again
    // right before printing.
    dm().form.ReportName = pageReportName(m_page);
    printGrid(page(m_page), true);
}

void TfrmGoodsStockMX::RzPageControl1Change(int index)
{
    // Keeps the index inside the four entries of m_ran, which is read below.
    if (index < 0 || index > 3)
        return;
    // Must precede RunReport, which takes the page from m_page and not from an argument.
    m_page = index;
    // BuildFilter admits only audited sheets on this page whatever the control says; setting the
    // control keeps the display in line with the rows. The value stays when the user moves on to
    // another page.
    if (index == 2)
        framework::setFilterValue(filters, QStringLiteral("cbState"), QStringLiteral("已审核"));
    dm().print.dsPrintItem = &page(index);
    // A page is queried on its first visit only. Later visits show the rows already loaded, even
    // if the filters have changed since, until the report is run again.
    if (!m_ran[index])
        RunReport();
    dm().form.ReportName = pageReportName(index);
    setStatus(0, countText(page(index)));
}

void TfrmGoodsStockMX::AdoItemAfterOpen()
{
    static const char* const dateLabels[] = { "入库日期", "出库日期", "日期", "调拨日期" };
    const core::SysParams& s = dm().sys;
    // The handler is not told which page was opened, so it goes over all four and skips those not
    // open. Setting the properties again on a page already open gives the same result.
    for (int i = 0; i < 4; ++i) {
        db::Dataset& ds = page(i);
        if (!ds.active())
            continue;
        setLabels(ds, { { "Depot", QStringLiteral("仓库名称") }, { "Create_Date", QString::fromUtf8(dateLabels[i]) },
                        { "BillNO", QStringLiteral("单据编号") }, { "ProviderNO", QStringLiteral("供应商编号") },
                        { "ProviderName", QStringLiteral("供应商名称") }, { "Consignee", QStringLiteral("收货人") },
                        { "DeptName", QStringLiteral("领料部门") }, { "Receiptor", QStringLiteral("领料人") },
                        { "FromDepot", QStringLiteral("调出仓库") }, { "ToDepot", QStringLiteral("调入仓库") },
                        { "GoodsNO_BM", QStringLiteral("物料编号") }, { "GoodsName", QStringLiteral("物料名称") },
                        { "TypeName", QStringLiteral("类型") }, { "Unit", QStringLiteral("单位") },
                        { "Qty", QStringLiteral("数量") }, { "Price", QStringLiteral("单价") },
                        { "Money", QStringLiteral("金额") }, { "SaleOrder", QStringLiteral("指令单号") },
                        { "ProductNO", QStringLiteral("货号") }, { "Memo1", QStringLiteral("备注") } });
        // The summary's receipt page shows the supplier's code; the detail keeps it hidden.
        for (const char* h : { "DepotNO", "GoodsNO", "FromDepotNO", "ToDepotNO" })
            if (ds.hasField(QLatin1String(h)))
                ds.field(QLatin1String(h)).visible = false;
        // In the detail form the supplier name alone is shown; the summary keeps the code visible
        // beside it.
        if (!m_summary && ds.hasField(QStringLiteral("ProviderNO")))
            ds.field(QStringLiteral("ProviderNO")).visible = false;
        // Supplier numbers read four digits wide, as everywhere else.
        if (ds.hasField(QStringLiteral("ProviderNO")))
            ds.field(QStringLiteral("ProviderNO")).displayFormat = QStringLiteral("0000");
        if (ds.hasField(QStringLiteral("Create_Date")))
            ds.field(QStringLiteral("Create_Date")).displayFormat = QStringLiteral("yyyy-MM-dd");
        setFormat(ds, QStringLiteral("Price"), s.PricePoint);
        setFormat(ds, QStringLiteral("Qty"), s.QtyPoint_G);
        core::Tint(ds, QStringLiteral("Money"), core::MoneyGreen);
        setFormat(ds, QStringLiteral("Money"), s.MoneyPoint);
    }
    // One footer list fits all pages because each statement names its columns GoodsName, Qty and
    // Money; the stock-taking page returns PLQty under the name Qty for this.
    gridFooters = { ColumnFooter { QStringLiteral("GoodsName"), FooterKind::Static, QStringLiteral("合计") },
                    ColumnFooter { QStringLiteral("Qty"), FooterKind::Sum, {} }, ColumnFooter { QStringLiteral("Money"), FooterKind::Sum, {} } };
    framework::TfrmFBase1::AdoItemAfterOpen();
}

// Each condition begins with AND, so the result can only follow an existing WHERE clause. It also
// relies on the aliases of pageStatement: a for the line, b for the bill and g for the material.
QString TfrmGoodsStockMX::BuildFilter() const
{
    core::TDM& dm = this->dm();
    const db::Dialect& d = dm.conn().dialect();
    QString f;
    const QString state = m_page == 2 ? QStringLiteral("已审核") : filterText(QStringLiteral("cbState"));
    if (state == QLatin1String("未审核"))
        f += QStringLiteral(" AND (b.State = 0) ");
    else if (state == QLatin1String("已审核"))
        f += QStringLiteral(" AND (b.State = 1) ");
    // Transfer bills have a source and a target depot in place of DepotNO; the filter applies to
    // the source.
    const QString depotField = m_page == 3 ? QStringLiteral("b.FromDepotNO") : QStringLiteral("b.DepotNO");
    const QString depot = filterText(QStringLiteral("DepotNO"));
    // A chosen depot is the only depot condition. Without one, the user's depot rights limit the
    // rows, and the column in that condition is rewritten for the transfer page; on the other
    // pages the replacement changes nothing.
    if (!depot.isEmpty())
        f += QStringLiteral(" AND (%1 = %2)").arg(depotField, db::quoted(depot));
    else
        f += core::DepotRightsFilter(dm, QStringLiteral("b")).replace(QStringLiteral("b.DepotNO"), depotField);
    const QString code = filterText(QStringLiteral("GoodsNO_BM"));
    if (!code.isEmpty())
        f += QStringLiteral(" AND (") + containsLike(d, QStringLiteral("g.GoodsNO_BM"), code) + QLatin1Char(')');
    const QString name = filterText(QStringLiteral("GoodsName"));
    // The text may match the name or the search code; the outer brackets keep the OR from
    // loosening the other conditions.
    if (!name.isEmpty())
        f += QStringLiteral(" AND (") + containsLike(d, QStringLiteral("g.GoodsName"), name) + QStringLiteral(" OR ")
             + containsLike(d, QStringLiteral("g.Recoll"), name) + QLatin1Char(')');
    const QString bill = filterText(QStringLiteral("BillNO"));
    if (!bill.isEmpty())
        f += QStringLiteral(" AND (") + containsLike(d, QStringLiteral("b.BillNO"), bill) + QLatin1Char(')');
    const QString type = filterText(QStringLiteral("TypeName"));
    // Goes through the type name, so if several TypeIDs share a name, the materials of all of them
    // are included.
    if (!type.isEmpty())
        f += QStringLiteral(" AND (a.GoodsNO IN (SELECT GoodsNO FROM Goods WHERE TypeID IN (SELECT TypeID FROM GoodsType WHERE TypeName = %1)))")
                 .arg(db::quoted(type));
    return f;
}

// Builds the complete statement of one page from shared fragments. BuildFilter takes its special
// cases from m_page and not from index, so both have to be the same page, as they are in
// RunReport.
QString TfrmGoodsStockMX::pageStatement(int index) const
{
    core::TDM& dm = this->dm();
    const db::Dialect& d = dm.conn().dialect();
    const QDate from = QDate::fromString(filterText(QStringLiteral("StartDate")), QStringLiteral("yyyy-MM-dd"));
    const QDate to = QDate::fromString(filterText(QStringLiteral("EndDate")), QStringLiteral("yyyy-MM-dd"));
    // The upper bound is the start of the following day and is excluded: for 1 to 31 March the
    // test runs to before 1 April, so a bill with a time of day on the 31st is still counted.
    const QString period = QStringLiteral(" AND (b.Create_Date >= %1 AND b.Create_Date < %2)")
                               .arg(d.dayStartLiteral(from), d.dayStartLiteral(to.addDays(1)));
    const QString f = BuildFilter() + period;
    // Joins the remarks of bill and line with a dot only when both have text: "A" and "B" give
    // "A.B", while "A" alone stays "A". A null remark counts as empty.
    const QString memoTail = QStringLiteral(", COALESCE(b.Memo, '') || CASE WHEN b.Memo <> '' AND a.Memo1 <> '' THEN '.' ELSE '' END"
                                            " || COALESCE(a.Memo1, '') AS Memo1");
    // Placeholder 1 is the line table and 2 the bill table. The right join keeps bill lines whose
    // material record is missing; lines without a bill drop out through the date condition on b.
    const QString goods = QStringLiteral(" FROM Goods g LEFT OUTER JOIN GoodsType gt ON g.TypeID = gt.TypeID RIGHT OUTER JOIN %1 a ON g.GoodsNO = a.GoodsNO"
                                         " LEFT OUTER JOIN %2 b ON a.ListNO = b.ListNO LEFT OUTER JOIN Depot d ON d.DepotNO = b.DepotNO");
    // Transfers need a join of their own because Depot is used twice: d is the source and d1 the
    // target.
    const QString moveFrom = QStringLiteral(" FROM GoodsMove_Item a LEFT OUTER JOIN GoodsMove_Master b ON a.ListNO = b.ListNO"
                                            " LEFT OUTER JOIN Goods g ON g.GoodsNO = a.GoodsNO LEFT OUTER JOIN GoodsType gt ON g.TypeID = gt.TypeID"
                                            " LEFT OUTER JOIN Depot d ON d.DepotNO = b.FromDepotNO LEFT OUTER JOIN Depot d1 ON d1.DepotNO = b.ToDepotNO");
    // A stock-taking's difference as the ledger values it now, as its sheet
    // shows it (materials/CountLoss.h).
    const QString diffMoney = CountDifferenceMoneySql();
    // Matched to the sheet line by ListNO and ID. It refers to alias a, so it has to be appended
    // after the joins that introduce it.
    const QString lossTaken = QStringLiteral(" LEFT OUTER JOIN ") + CountLossTakenTable(QStringLiteral("1 = 1"))
                              + QStringLiteral(" lt ON lt.ListNO = a.ListNO AND lt.DetailNO2 = a.ID");
    // The price of a group is weighted by quantity: 10 at 2 and 30 at 4 give 140 / 40 = 3.5. A
    // total quantity of zero gives price 0 and avoids the division, while the amount remains the
    // plain sum.
    const QString wavg = QStringLiteral("CASE WHEN SUM(a.Qty) = 0 THEN 0 ELSE SUM(a.Price * a.Qty) / SUM(a.Qty) END AS Price, SUM(a.Qty) AS Qty,"
                                        " SUM(a.Price * a.Qty) AS Money");
    const QString goodsCols = QStringLiteral("a.GoodsNO, g.GoodsNO_BM, g.GoodsName, gt.TypeName, g.Unit");
    // Has to list every column of goodsCols, since those are selected without an aggregate; a
    // column added to one must be added to the other.
    const QString goodsGroup = QStringLiteral("a.GoodsNO, g.GoodsNO_BM, g.GoodsName, gt.TypeName, g.Unit");
    if (!m_summary) {
        // The size list is appended directly after the last column, so it has to bring its own
        // leading comma.
        const QString sizes = core::SizeFieldList(dm, QStringLiteral("a"));
        switch (index) {
        case 0:
            // Only receipts with a BillType below 6 are listed, here and in the summary; the issue
            // page has no such limit.
            return QStringLiteral("SELECT b.DepotNO, d.Depot, b.Create_Date, b.BillNO, b.ProviderNO, b.ProviderName, b.Consignee, ") + goodsCols
                   + QStringLiteral(", a.Price, a.Qty, a.Price * a.Qty AS Money, a.ProductNO, a.SaleOrder") + memoTail + sizes
                   + goods.arg(QStringLiteral("GoodsIN_Item"), QStringLiteral("GoodsIN_Master"))
                   + QStringLiteral(" WHERE a.Qty <> 0 AND (b.BillType < 6)") + f
                   + QStringLiteral(" ORDER BY b.DepotNO, b.BillNO, gt.TypeName, g.GoodsNO_BM");
        case 1:
            return QStringLiteral("SELECT b.DepotNO, d.Depot, b.Create_Date, b.BillNO, b.DeptName, b.Receiptor, ") + goodsCols
                   + QStringLiteral(", a.Price, a.Qty, a.Price * a.Qty AS Money, a.ProductNO, a.SaleOrder") + memoTail + sizes
                   + goods.arg(QStringLiteral("GoodsOut_Item"), QStringLiteral("GoodsOut_Master")) + QStringLiteral(" WHERE a.Qty <> 0") + f
                   + QStringLiteral(" ORDER BY b.DepotNO, b.BillNO, gt.TypeName, g.GoodsNO_BM");
        case 2:
            // A line is kept when either its quantity or its value differs. With PLQty -2 and an
            // amount of -10 the price is 5; with PLQty 0 the price is 0 and the amount still
            // shows.
            return QStringLiteral("SELECT b.DepotNO, d.Depot, b.Create_Date, b.BillNO, ") + goodsCols
                   + QStringLiteral(", CASE WHEN a.PLQty = 0 THEN 0 ELSE %1 / a.PLQty END AS Price, a.PLQty AS Qty, %1 AS Money").arg(diffMoney)
                   + memoTail + sizes + goods.arg(QStringLiteral("GoodsCheck_Item"), QStringLiteral("GoodsCheck_Master")) + lossTaken
                   + QStringLiteral(" WHERE (a.PLQty <> 0 OR %1 <> 0)").arg(diffMoney) + f
                   + QStringLiteral(" ORDER BY b.DepotNO, b.BillNO, gt.TypeName, g.GoodsNO_BM");
        default:
            // The depot columns are named FromDepot and ToDepot here, so this page has no Depot
            // column.
            return QStringLiteral("SELECT b.FromDepotNO, d.Depot AS FromDepot, b.Create_Date, b.BillNO, b.ToDepotNO, d1.Depot AS ToDepot, ")
                   + goodsCols + QStringLiteral(", a.Price, a.Qty, a.Price * a.Qty AS Money") + memoTail + sizes + moveFrom
                   + QStringLiteral(" WHERE a.Qty <> 0") + f + QStringLiteral(" ORDER BY b.FromDepotNO, b.BillNO, gt.TypeName, g.GoodsNO_BM");
        }
    }
    // In the summary form the sizes are added up per group, as the quantities are.
    const QString sizes = core::SizeSumList(dm, QStringLiteral("a."));
    switch (index) {
    case 0:
        // One row per depot, supplier and material; bill number, date and remarks are left out,
        // since selecting them would split the groups.
        return QStringLiteral("SELECT b.DepotNO, d.Depot, b.ProviderNO, b.ProviderName, ") + goodsCols + QStringLiteral(", ") + wavg + sizes
               + goods.arg(QStringLiteral("GoodsIN_Item"), QStringLiteral("GoodsIN_Master"))
               + QStringLiteral(" WHERE (a.Qty <> 0) AND (b.BillType < 6)") + f
               + QStringLiteral(" GROUP BY b.DepotNO, d.Depot, b.ProviderNO, b.ProviderName, ") + goodsGroup
               + QStringLiteral(" ORDER BY b.DepotNO, gt.TypeName, g.GoodsNO_BM");
    case 1:
        // Grouped by receiving department where the receipt page groups by supplier.
        return QStringLiteral("SELECT b.DepotNO, d.Depot, b.DeptName, ") + goodsCols + QStringLiteral(", ") + wavg + sizes
               + goods.arg(QStringLiteral("GoodsOut_Item"), QStringLiteral("GoodsOut_Master")) + QStringLiteral(" WHERE (a.Qty <> 0)") + f
               + QStringLiteral(" GROUP BY b.DepotNO, d.Depot, b.DeptName, ") + goodsGroup
               + QStringLiteral(" ORDER BY b.DepotNO, gt.TypeName, g.GoodsNO_BM");
    case 2:
        // Price is the summed difference value over the summed difference quantity. Differences of
        // +3 and -3 in one group give quantity 0 and price 0, and the row is still listed because
        // the condition tests the single lines.
        return QStringLiteral("SELECT b.DepotNO, d.Depot, ") + goodsCols
               + QStringLiteral(", CASE WHEN SUM(a.PLQty) = 0 THEN 0 ELSE SUM(%1) / SUM(a.PLQty) END AS Price, SUM(a.PLQty) AS Qty,"
                                " SUM(%1) AS Money").arg(diffMoney)
               + core::SizeSumList(dm, QStringLiteral("a.")) + goods.arg(QStringLiteral("GoodsCheck_Item"), QStringLiteral("GoodsCheck_Master")) + lossTaken
               + QStringLiteral(" WHERE (a.PLQty <> 0 OR %1 <> 0)").arg(diffMoney) + f
               + QStringLiteral(" GROUP BY b.DepotNO, d.Depot, ") + goodsGroup + QStringLiteral(" ORDER BY b.DepotNO, gt.TypeName, g.GoodsNO_BM");
    default:
        // Each pair of source and target depot forms its own group, so transfers in opposite
        // directions are not netted.
        return QStringLiteral("SELECT b.FromDepotNO, d.Depot AS FromDepot, b.ToDepotNO, d1.Depot AS ToDepot, ") + goodsCols
               + QStringLiteral(", ") + wavg + sizes + moveFrom + QStringLiteral(" WHERE a.Qty <> 0") + f
               + QStringLiteral(" GROUP BY b.FromDepotNO, d.Depot, b.ToDepotNO, d1.Depot, ") + goodsGroup
               + QStringLiteral(" ORDER BY b.FromDepotNO, gt.TypeName, g.GoodsNO_BM");
    }
}

void TfrmGoodsStockMX::RunReport()
{
    core::TDM& dm = this->dm();
    db::Dataset& ds = page(m_page);
    QString sql = pageStatement(m_page);
    // The window opens with the receipt page's columns and no rows.
    if (m_firstBuild) {
        // The limit goes at the very end, after ORDER BY, so it has to be added once the statement
        // is complete.
        sql += dm.conn().dialect().limit(0);
        // Cleared at once, so that the next run, on whichever page, returns rows.
        m_firstBuild = false;
    }
    // The dataset is closed before its field list is changed. The size fields are then removed and
    // added anew, which keeps repeated runs from piling them up.
    ds.close();
    core::RemoveSizeFields(ds);
    core::AddSizeFields(dm, ds, false);
    // The values are written into the SQL text itself, so no parameters may be left over from
    // before.
    ds.clearParams();
    ds.setSql(sql);
    ds.open();
    // Marked only after the open call, so a page whose open throws is queried again on the next
    // visit. The empty first run of the receipt page counts as a run as well.
    m_ran[m_page] = true;
    Q_EMIT pageOpened(m_page);
    afterRun(ds);
}

} // namespace materials
