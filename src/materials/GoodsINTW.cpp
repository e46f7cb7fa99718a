/*
 * Books goods an outside processor hands back against the issues that sent the material out, and
 * records which issue lines were used up. TfrmGetData6 lists issues with unconsumed material;
 * bbSelectExecute turns each ticked row into a receipt line plus consumption rows sharing its
 * DetailNO. OutLines holds what each issue line has left, feeds the calculated columns and caps
 * typed consumption, so it is loaded before the rows that read it. On save, checkBill tests the
 * entries, takeOpenQuantities refuses unaudited issues and writeBill tests the totals after
 * writing. m_quiet keeps the form's own writes from setting off the change handlers.
 */
#include "materials/GoodsINTW.h"

#include "core/TranslateException.h"
#include "core/Keys.h"
#include "core/Rights.h"
#include "core/Routines.h"
#include "core/Sizes.h"
#include "core/SizeSql.h"
#include "core/StockChecks.h"
#include "core/Tints.h"
#include "db/NullMath.h"
#include "db/NumberList.h"
#include "framework/Base2Refusal.h"
#include "framework/FindProviders.h"
#include "framework/ToolForm.h"
#include "materials/GoodsStock.h"
#include "materials/MaterialBill.h"
#include "materials/Settle.h"
#include "materials/StockModel.h"
#include "materials/StockPickers.h"
#include "sales/SalesCommon.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace materials {

using framework::ColumnFooter;
using framework::EditorKind;
using framework::FooterKind;

namespace {

const QString kQty = QStringLiteral("Qty");
const QString kPrice = QStringLiteral("Price");
// DetailNO pairs a receipt line with its consumption rows: bbSelectExecute gives both the same
// number within one ListNO.
const QString kDetailNO = QStringLiteral("DetailNO");
const QString kOutID = QStringLiteral("outID");

// True while the current row holds values not yet posted, whether the row is new or changed.
// Callers use it to decide if a post or a cancel is due.
bool isEditing(const db::Dataset& ds)
{
    return ds.state() == db::DatasetState::Edit || ds.state() == db::DatasetState::Insert;
}

// Calculated fields live only in memory: inUpdate is off so that no write statement names a column
// the table does not have. Their values come from the dataset's onCalcFields handler.
void addCalculated(db::Dataset& ds, const char* name, const QString& label, db::FieldType type = db::FieldType::Float)
{
    db::FieldDef f;
    f.name = QLatin1String(name);
    f.type = type;
    f.kind = db::FieldKind::Calculated;
    f.displayLabel = label;
    f.inUpdate = false;
    ds.addField(f);
}

} // namespace

// ---- 选取托外出库单 -------------------------------------------------------------------------

TfrmGetData6::TfrmGetData6(core::TDM& dm, QObject* parent) : framework::TfrmGetBase1(dm, QStringLiteral("GetData6"), parent)
{
    setCaption(QStringLiteral("选取托外出库单"));
    // BuildQuery and FormShow find these boxes by the same names, so a renamed box has to be
    // renamed there too.
    filters << filterControl("cbDate", QStringLiteral("单据日期："), EditorKind::Check)
            << filterControl("edFrom", QString(), EditorKind::Date) << filterControl("edTo", QStringLiteral("至"), EditorKind::Date)
            << filterControl("edCode", QStringLiteral("物料编号：")) << filterControl("edName", QStringLiteral("物料名称："))
            << filterControl("edBillNO", QStringLiteral("单据编号：")) << filterControl("edOrder", QStringLiteral("指令单号："))
            << filterControl("edProduct", QStringLiteral("产品货号：")) << filterControl("edMemo", QStringLiteral("备注："));
    db::Dataset& ds = AdoGetData;
    // ListNO and GoodsNO are declared hidden yet must stay in the result: the pick reads both to
    // find the issue lines behind a ticked row.
    DeclareColumn(ds, "ListNO", QStringLiteral("ListNO"), db::FieldType::String, false);
    DeclareColumn(ds, "BillNO", QStringLiteral("单据编号"));
    DeclareColumn(ds, "ProviderNO", QStringLiteral("编号"), db::FieldType::Integer);
    ds.field(QStringLiteral("ProviderNO")).displayFormat = QStringLiteral("0000");
    DeclareColumn(ds, "ProviderName", QStringLiteral("供应商名称"));
    DeclareColumn(ds, "GoodsNO", QStringLiteral("物料号"), db::FieldType::Integer, false);
    DeclareColumn(ds, "GoodsNO_BM", QStringLiteral("物料编号"));
    DeclareColumn(ds, "GoodsName", QStringLiteral("物料名称"));
    DeclareColumn(ds, "Unit", QStringLiteral("单位"));
    DeclareColumn(ds, "Qty", QStringLiteral("计划数量"), db::FieldType::Float);
    DeclareColumn(ds, "AQty", QStringLiteral("已加工数"), db::FieldType::Float);
    DeclareColumn(ds, "SQty", QStringLiteral("剩余数量"), db::FieldType::Float);
    DeclareColumn(ds, "SaleOrder", QStringLiteral("指令单号"));
    DeclareColumn(ds, "ProductNO", QStringLiteral("产品货号"));
    DeclareColumn(ds, "Memo1", QStringLiteral("备注"));
    footers << ColumnFooter { QStringLiteral("BillNO"), FooterKind::Count, {} }
            << ColumnFooter { QStringLiteral("Qty"), FooterKind::Sum, {} } << ColumnFooter { QStringLiteral("AQty"), FooterKind::Sum, {} }
            << ColumnFooter { QStringLiteral("SQty"), FooterKind::Sum, {} };
}

void TfrmGetData6::FormShow()
{
    framework::TfrmGetBase1::FormShow();
    const QDate today = dm().clk().today();
    // A setting of 0 counts as 10 days. With today 20 March the boxes then read 10 March to 20
    // March, and both end days are included by BuildQuery.
    const int days = dm().sys.OrderDays == 0 ? 10 : dm().sys.OrderDays;
    setFilterText(QStringLiteral("cbDate"), QStringLiteral("1"));
    setFilterText(QStringLiteral("edFrom"), today.addDays(-days).toString(QStringLiteral("yyyy-MM-dd")));
    setFilterText(QStringLiteral("edTo"), today.toString(QStringLiteral("yyyy-MM-dd")));
    dm().form.PickerShowsSizes = true;
}

// Builds one row per issue and result material. The joined totals c and c1 repeat on every issue
// line of the group, hence MAX for them and SUM for the lines: lines of 60 and 40 with 30 received
// give 100, 30 and 70 left, where SUM would count the 30 twice. Whether a row appears depends on
// the issued material (Qty less consumption above 0), not on the result quantity left, so a row
// can show 剩余数量 0 and still be listed.
QString TfrmGetData6::BuildQuery()
{
    core::TDM& d = dm();
    const db::Dialect& dl = d.conn().dialect();
    auto nz = [&](const QString& e) { return dl.isNull(e, QStringLiteral("0")); };
    QString where;
    // The range is half open: an end date of 20 March becomes "before the start of 21 March", so
    // bills made during the last day are kept. A date that cannot be read drops only its own
    // bound.
    if (filterText(QStringLiteral("cbDate")) == QLatin1String("1")) {
        const QDate from = QDate::fromString(filterText(QStringLiteral("edFrom")), QStringLiteral("yyyy-MM-dd"));
        const QDate to = QDate::fromString(filterText(QStringLiteral("edTo")), QStringLiteral("yyyy-MM-dd"));
        if (from.isValid())
            where += QStringLiteral(" AND b.Create_Date >= ") + dl.dayStartLiteral(from);
        if (to.isValid())
            where += QStringLiteral(" AND b.Create_Date < ") + dl.dayStartLiteral(to.addDays(1));
    }
    // The material filters search the result material (GoodsNO1), not the material sent out. They
    // go through a subselect on Goods, so the name box can also match the Recoll column.
    const QString code = filterText(QStringLiteral("edCode"));
    if (!code.isEmpty())
        where += QStringLiteral(" AND a.GoodsNO1 IN (SELECT GoodsNO FROM Goods WHERE ") + containsCondition(QStringLiteral("GoodsNO_BM"), code)
                 + QLatin1Char(')');
    const QString name = filterText(QStringLiteral("edName"));
    if (!name.isEmpty())
        where += QStringLiteral(" AND a.GoodsNO1 IN (SELECT GoodsNO FROM Goods WHERE ") + containsCondition(QStringLiteral("GoodsName"), name)
                 + QStringLiteral(" OR ") + containsCondition(QStringLiteral("Recoll"), name) + QLatin1Char(')');
    auto contains = [&](const QString& expr, const char* box) {
        const QString t = filterText(QLatin1String(box));
        if (!t.isEmpty())
            where += QStringLiteral(" AND ") + containsCondition(expr, t);
    };
    contains(QStringLiteral("b.BillNO"), "edBillNO");
    contains(QStringLiteral("a.SaleOrder"), "edOrder");
    contains(QStringLiteral("a.ProductNO"), "edProduct");
    // The memo box matches the line's memo or the bill's. The brackets keep this OR from escaping
    // the AND chain before it.
    const QString memo = filterText(QStringLiteral("edMemo"));
    if (!memo.isEmpty())
        where += QStringLiteral(" AND (") + containsCondition(QStringLiteral("a.Memo1"), memo) + QStringLiteral(" OR ")
                 + containsCondition(QStringLiteral("b.Memo"), memo) + QLatin1Char(')');
    // a: issue lines, c: received so far, a1: the first issue line (lowest
    // ID) of the issue for the result material, c1: issued material consumed.
    return QStringLiteral("SELECT a1.IsGet, a.ListNO, b.BillNO, b.ProviderNO, b.ProviderName, a.GoodsNO1 AS GoodsNO, g.GoodsNO_BM,"
                          " g.GoodsName, g.Unit, SUM(a.Qty1) AS Qty, MAX(c.Qty) AS AQty, ")
           + nz(QStringLiteral("SUM(a.Qty1)")) + QStringLiteral(" - ") + nz(QStringLiteral("MAX(c.Qty)"))
           + QStringLiteral(" AS SQty, a1.SaleOrder, a1.ProductNO, ")
           + dl.concat({ dl.isNull(QStringLiteral("b.Memo"), QStringLiteral("''")),
                         QStringLiteral("CASE WHEN b.Memo <> '' AND a1.Memo1 <> '' THEN '.' ELSE '' END"),
                         dl.isNull(QStringLiteral("a1.Memo1"), QStringLiteral("''")) })
           + QStringLiteral(" AS Memo1") + core::SizeSumMinusMaxList(d, QStringLiteral("a"), QStringLiteral("c"))
           + QStringLiteral(" FROM GoodsOutTW_Item a"
                            " LEFT OUTER JOIN GoodsOutTW_Master b ON a.ListNO = b.ListNO"
                            " LEFT OUTER JOIN Goods g ON a.GoodsNO1 = g.GoodsNO"
                            " LEFT OUTER JOIN (SELECT outListNO, GoodsNO, SUM(Qty) AS Qty")
           + core::SizeSumList(d, QString())
           + QStringLiteral(" FROM GoodsIN_Item WHERE outListNO IS NOT NULL GROUP BY outListNO, GoodsNO) c"
                            " ON a.GoodsNO1 = c.GoodsNO AND a.ListNO = c.outListNO"
                            " LEFT OUTER JOIN (SELECT IsGet, ListNO, GoodsNO1, SaleOrder, ProductNO, Memo1 FROM GoodsOutTW_Item"
                            " WHERE ID IN (SELECT MIN(ID) AS ID FROM GoodsOutTW_Item GROUP BY ListNO, GoodsNO1)) a1"
                            " ON a.ListNO = a1.ListNO AND a.GoodsNO1 = a1.GoodsNO1"
                            " LEFT OUTER JOIN (SELECT y.ListNO, y.GoodsNO1, SUM(x.Qty) AS Qty FROM GoodsINTW_Detail x"
                            " INNER JOIN GoodsOutTW_Item y ON x.outID = y.ID GROUP BY y.ListNO, y.GoodsNO1) c1"
                            " ON a.ListNO = c1.ListNO AND a.GoodsNO1 = c1.GoodsNO1"
                            " WHERE (b.State = 1)")
           + where
           + QStringLiteral(" GROUP BY a.ListNO, a.GoodsNO1, b.BillNO, b.ProviderNO, b.ProviderName, a1.SaleOrder, a1.IsGet, a1.ProductNO,"
                            " a1.Memo1, b.Memo, g.GoodsNO_BM, g.GoodsName, g.Unit HAVING (")
           + nz(QStringLiteral("SUM(a.Qty)")) + QStringLiteral(" - ") + nz(QStringLiteral("MAX(c1.Qty)"))
           + QStringLiteral(" > 0) ORDER BY b.BillNO, g.GoodsNO_BM");
}

void TfrmGetData6::bbFindExecute()
{
    // The statement is built anew for every find from the boxes as they stand, and it has to be in
    // the form context before the base find runs.
    dm().form.PickerSQL = BuildQuery();
    framework::TfrmGetBase1::bbFindExecute();
    // The formats are set after the find because they belong to the fields of the result just
    // opened; the number of decimals follows the system setting for material quantities.
    for (const char* f : { "Qty", "AQty", "SQty" })
        if (AdoGetData.hasField(QLatin1String(f)))
            AdoGetData.field(QLatin1String(f)).displayFormat = core::DecimalFormatMask(dm().sys.QtyPoint_G);
    // The processor, the result material, order and product a picked line
    // takes are the issue's, and the receipt keeps its material read-only:
    // only 剩余数量 and its sizes are typed here, a double click on any other
    // cell ticks the row.
    typeOnlyTickAnd(QStringLiteral("SQty"));
}

// ---- the receipt ------------------------------------------------------------------------

TfrmGoodsINTW::TfrmGoodsINTW(core::TDM& dm, QObject* parent)
    : framework::TfrmBase3(dm, QStringLiteral("托外入库管理"), ModuleNo, parent)
{
    LineSizes = true;
    page1Caption = QStringLiteral("耗用原料明细");
    AdoMaster.setSql(QStringLiteral("SELECT *\nFROM GoodsIN_Master"));
    AdoItem.setSql(QStringLiteral("SELECT *\nFROM GoodsIN_Item"));
    ADODetail.setSql(QStringLiteral("SELECT *\nFROM GoodsINTW_Detail"));
    AdoItem.setName(QStringLiteral("AdoItem"));
    nameRecords(AdoMaster, QStringLiteral("ProviderNO"), framework::NamedKind::Provider, QStringLiteral("ProviderName"));
    nameRecords(AdoItem, QStringLiteral("GoodsNO"), framework::NamedKind::Material, QStringLiteral("GoodsName"));
    // Each material used up names the outside-issue line it came from.
    framework::SourceLink issued;
    // The link is declared on the consumption rows, not on the receipt lines, because only they
    // carry the ID of a single issue line; a receipt line knows just the issue as a whole through
    // outListNO.
    issued.lines = &ADODetail;
    issued.column = kOutID;
    issued.table = QStringLiteral("GoodsOutTW_Item");
    issued.noun = QStringLiteral("托外出库单");
    linkSources(issued);
    addCalculated(AdoItem, "Money", QStringLiteral("加工费用"));
    // The fee is the received quantity times the processing price, for example 200 × 0.35 = 70. It
    // is worked out on display and is not a column of GoodsIN_Item.
    AdoItem.onCalcFields = [](db::Dataset& ds) { ds.setValue(QStringLiteral("Money"), db::TimesOrNull(ds.value(kQty), ds.value(kPrice)), true); };

    // The receiving depot's name in the bill list.
    m_depotLookup.setConnection(&dm.conn());
    // The bill list shows the depot by name while the master row stores only DepotNO. The lookup
    // pairs the two by that number, and FormShow reopens it so that depots added since are found.
    m_depotLookup.setSql(QStringLiteral("select DepotNO,Depot from Depot"));
    db::FieldDef depot;
    depot.name = QStringLiteral("Depot");
    depot.kind = db::FieldKind::Lookup;
    depot.displayLabel = QStringLiteral("收料仓库");
    depot.lookupDataset = &m_depotLookup;
    depot.keyFields = QStringLiteral("DepotNO");
    depot.lookupKeyFields = QStringLiteral("DepotNO");
    depot.lookupResultField = QStringLiteral("Depot");
    depot.inUpdate = false;
    AdoMaster.addField(depot);
    // Named like the supplier: the save refuses a depot deleted meanwhile.
    nameRecords(AdoMaster, QStringLiteral("DepotNO"), framework::NamedKind::Depot, QStringLiteral("Depot"));

    // A sub-line shows its issue line.
    addCalculated(ADODetail, "GoodsNO_BM", QStringLiteral("物料编号"), db::FieldType::String);
    addCalculated(ADODetail, "GoodsName", QStringLiteral("原料名称"), db::FieldType::String);
    addCalculated(ADODetail, "Unit", QStringLiteral("单位"), db::FieldType::String);
    addCalculated(ADODetail, "sQty", QStringLiteral("托外余数"));
    addCalculated(ADODetail, "Price", QStringLiteral("单价"));
    addCalculated(ADODetail, "Money", QStringLiteral("金额"));
    // Everything but the quantity comes from OutLines in memory, so no query runs per row. An
    // issue line missing there leaves the columns null, which is why loadOutLines has to run
    // before such rows are shown. Price is set before Money, because Money reads it back.
    ADODetail.onCalcFields = [this](db::Dataset& ds) {
        const auto it = OutLines.constFind(ds.value(kOutID).toLongLong());
        const bool known = it != OutLines.cend();
        ds.setValue(QStringLiteral("GoodsNO_BM"), known ? QVariant(it->code) : QVariant(), true);
        ds.setValue(QStringLiteral("GoodsName"), known ? QVariant(it->name) : QVariant(), true);
        ds.setValue(QStringLiteral("Unit"), known ? QVariant(it->unit) : QVariant(), true);
        ds.setValue(QStringLiteral("sQty"), known ? QVariant(it->left) : QVariant(), true);
        ds.setValue(QStringLiteral("Price"), known ? QVariant(it->price) : QVariant(), true);
        ds.setValue(QStringLiteral("Money"), known ? db::TimesOrNull(ds.value(kQty), ds.value(QStringLiteral("Price"))) : QVariant(), true);
    };
    // 本次耗用 never exceeds what the other receipts left of the issue line.
    ADODetail.onFieldChange = [this](db::Dataset& ds, const QString& field) {
        // Only a typed quantity is capped. The form's own writes run under m_quiet, and so does
        // the correction below, which would otherwise call this handler again.
        if (m_quiet || field.compare(kQty, Qt::CaseInsensitive) != 0)
            return;
        // Without a known remainder there is nothing to cap against, so the typed value stands
        // until writeBill compares it with the stored totals.
        const auto it = OutLines.constFind(ds.value(kOutID).toLongLong());
        if (it == OutLines.cend())
            return;
        // With 40 left, a typed 55 becomes 40, a typed 25 stays, and an emptied box becomes 0.
        const double typed = ds.value(kQty).isNull() ? 0 : ds.asFloat(kQty);
        if (typed > it->left || ds.value(kQty).isNull())
            quietly([&] { ds.setValue(kQty, std::min(typed, it->left)); });
    };
    // Formats, captions and footers are laid on again after each open, so that changed decimal
    // settings take effect with the next receipt shown. The key and link columns are hidden but
    // stay in the row, as the save and the calculated columns need them.
    ADODetail.afterOpen = [this](db::Dataset& ds) {
        const core::SysParams& s = this->dm().sys;
        for (const char* f : { "sQty", "Qty" })
            ds.field(QLatin1String(f)).displayFormat = core::DecimalFormatMask(s.QtyPoint_G);
        ds.field(QStringLiteral("Price")).displayFormat = core::DecimalFormatMask(s.PricePoint);
        ds.field(QStringLiteral("Money")).displayFormat = core::DecimalFormatMask(s.MoneyPoint);
        ds.field(kQty).displayLabel = QStringLiteral("本次耗用");
        for (const char* f : { "ID", "ListNO", "DetailNO", "outID" })
            if (ds.hasField(QLatin1String(f)))
                ds.field(QLatin1String(f)).visible = false;
        subLineFooters = { ColumnFooter { QStringLiteral("GoodsName"), FooterKind::Static, QStringLiteral("合计") },
                           ColumnFooter { kQty, FooterKind::Sum, {} }, ColumnFooter { QStringLiteral("Money"), FooterKind::Sum, {} } };
    };
    // A processor typed by name has to resolve to a record, since the bill stores number and name
    // side by side. Success writes both through takeProvider; otherwise the old name returns and
    // the number was never touched, so the two cannot drift apart.
    AdoMaster.onFieldChange = [this](db::Dataset&, const QString& field) {
        if (m_quiet || field.compare(QLatin1String("ProviderName"), Qt::CaseInsensitive) != 0)
            return;
        int number = 0;
        QString name;
        if (!typedHeaderProvider(field, number, name)) {
            // Text that names no processor, or a finder closed, leaves the
            // bill with the one it had.
            quietly([&] {
                AdoMaster.setValue(field, headerValueBefore(field));
            });
            return;
        }
        takeProvider(number, name);
    };
    // Throwing Abort from this handler is what stops the deletion. The line's own ID identifies
    // the stock batch it created, and a line whose batch has been charged has to stay.
    AdoItem.beforeDelete = [this](db::Dataset& ds) {
        if (!CheckBatchesFree(this->dm(), BatchSource::GoodsIn, { ds.value(QStringLiteral("ID")).toLongLong() }))
            throw db::Abort();
    };
    // The guard gets a function, not a value, so it asks for the depot when it runs. The depot can
    // be changed in the header long after this constructor has finished.
    addUseGuard(BatchUseGuard(dm, BatchSource::GoodsIn, [this] { return QStringList { AdoMaster.asString(QStringLiteral("DepotNO")) }; }));
    buildHeader();
}

// The order matters: FormShow puts the list's filter into the form context before the base shows
// the list, and FormActivate then fills in the table names for the form that is now in front.
void TfrmGoodsINTW::open()
{
    FormCreate();
    FormShow();
    FormActivate();
}

// Runs a step with m_quiet raised, so that the field handlers on the header and the consumption
// rows treat its writes as the form's own and not as typing.
void TfrmGoodsINTW::quietly(const std::function<void()>& step)
{
    sales::Quietly(m_quiet, step);
}

void TfrmGoodsINTW::buildHeader()
{
    core::TDM& d = dm();
    // The lists are loaded first because the editors below are given their choices from them.
    // bbAddListClick later takes its defaults from the same lists.
    Depots = MaterialDepots(d);
    SizeTypes = sales::SizeTypeList(d);
    PayTypes = TfrmMaterialBill::LookupList(d, QStringLiteral("付款方式"));
    auto editor = [this](const char* field, const QString& caption, EditorKind kind, int row, int col) -> framework::HeaderEditor& {
        return sales::AddEditor(headerEditors, field, caption, kind, row, col);
    };
    // Clearing first lets the header be built again without doubling its editors.
    headerEditors.clear();
    editor("BillNO", QStringLiteral("单据编号："), EditorKind::Text, 0, 0);
    // The reference points into headerEditors, so it is finished with before the next editor is
    // added, which may move the elements.
    auto& provider = editor("ProviderName", QStringLiteral("加工厂商："), EditorKind::Button, 0, 1);
    provider.onButton = [this] { ProviderButtonClick(); };
    provider.listHome = framework::ProvidersHome();
    editor("Create_Date", QStringLiteral("制单日期："), EditorKind::Date, 0, 2);
    SetCodeNames(editor("DepotNO", QStringLiteral("收料仓库："), EditorKind::ComboList, 1, 0), Depots);
    editor("PayType", QStringLiteral("结算方式："), EditorKind::ComboList, 1, 1).pickList = PayTypes;
    editor("Creator", QStringLiteral("制单人："), EditorKind::Label, 1, 2);
    editor("Memo", QStringLiteral("备注说明："), EditorKind::Text, 2, 0).columnSpan = 2;
    // With sizes switched off for the whole system, neither size box is offered.
    if (!d.sys.isNoUseSize) {
        editor("IsUseSize", QStringLiteral("尺码："), EditorKind::Check, 2, 2);
        SetCodeNames(editor("SizeTypeNO", QStringLiteral("尺码类型："), EditorKind::ComboList, 2, 3), SizeTypes);
    }
    listColumns = { QStringLiteral("BillNO"), QStringLiteral("ProviderName"), QStringLiteral("Depot"), QStringLiteral("Create_Date"),
                    QStringLiteral("State") };
}

// GoodsIN_Master also holds other kinds of receipt, so BillType 2 is what limits the list to this
// form's bills. The text begins with AND because it is appended to an existing condition. The
// depot filter limits it further by the user's depot rights, and within a State the highest bill
// number comes first.
QString TfrmGoodsINTW::listTail() const
{
    return QStringLiteral("AND (BillType = 2)") + core::DepotRightsFilter(dm(), QStringLiteral("GoodsIN_Master"))
           + QStringLiteral(" ORDER BY State, BillNO DESC");
}

QList<framework::ToolItem> TfrmGoodsINTW::toolItems() const
{
    QList<framework::ToolItem> items = TfrmBase3::toolItems();
    items << framework::ToolForm::item("bbSelect", QStringLiteral("选取托外出库单..."), QStringLiteral("Ctrl+O"));
    items.back().shortcut = QStringLiteral("Ctrl+O");
    // The back() calls all refer to the item just appended, so nothing may be added to the list
    // between them. The button follows the editing state, matching the check at the start of
    // bbSelectExecute.
    items.back().run = [w = self<TfrmGoodsINTW>()] { w->bbSelectExecute(); };
    items.back().state = whileEditing();
    items.back().pick = true;
    // What comes back by size is shown by size.
    items.back().takesSizes = true;
    return items;
}

void TfrmGoodsINTW::FormShow()
{
    // Closing and opening again makes the lookup read the depots afresh. It comes before the base
    // call, so the bill list finds the depot names ready.
    m_depotLookup.close();
    m_depotLookup.open();
    dm().form.ListTailSQL = listTail();
    TfrmBase3::FormShow();
    // When OnlyListNO names a bill, the form narrows itself to that one after the normal list is
    // up.
    if (!OnlyListNO.isEmpty())
        ShowOnlyBill(OnlyListNO);
}

void TfrmGoodsINTW::FormActivate()
{
    TfrmBase3::FormActivate();
    // The form context hangs on the data module and is shared, so each activation writes this
    // form's tables and filter again over whatever another form left there.
    core::FormContext& f = dm().form;
    f.QtyField = kQty;
    f.SubItemTable = QStringLiteral("GoodsINTW_Detail");
    f.ItemTable = QStringLiteral("GoodsIN_Item");
    f.MasterTable = QStringLiteral("GoodsIN_Master");
    f.FindView = QStringLiteral("V_GoodsIN");
    f.ListTailSQL = listTail();
    f.BillKeyField = QStringLiteral("BillNO");
}

void TfrmGoodsINTW::AdoMasterAfterOpen()
{
    // The processor's caption is appended last and the loop runs in order, so it wins if the
    // common list has a caption for the same field.
    QList<QPair<QString, QString>> captions = TfrmMaterialBill::CommonCaptions();
    captions << qMakePair(QStringLiteral("ProviderName"), QStringLiteral("加工厂商"));
    for (const auto& c : captions)
        if (AdoMaster.hasField(c.first))
            AdoMaster.field(c.first).displayLabel = c.second;
    TfrmBase3::AdoMasterAfterOpen();
}

void TfrmGoodsINTW::AdoItemAfterOpen()
{
    core::TDM& d = dm();
    const QList<QPair<QString, QString>> shown { { QStringLiteral("GoodsNO_BM"), QStringLiteral("物料编号") },
                                                 { QStringLiteral("GoodsName"), QStringLiteral("物料名称") },
                                                 { QStringLiteral("Unit"), QStringLiteral("单位") },
                                                 { kQty, QStringLiteral("数量") },
                                                 { kPrice, QStringLiteral("加工单价") },
                                                 { QStringLiteral("Money"), QStringLiteral("加工费用") },
                                                 { QStringLiteral("SaleOrder"), QStringLiteral("指令单号") },
                                                 { QStringLiteral("ProductNO"), QStringLiteral("产品货号") },
                                                 { QStringLiteral("Memo1"), QStringLiteral("备注") } };
    // All fields are hidden first and the listed ones shown again, so a column added to the table
    // later stays out of sight until it is named here. Fields with tag 8 keep the visibility they
    // had.
    for (int i = 0; i < AdoItem.fieldCount(); ++i) {
        db::FieldDef& f = AdoItem.fieldAt(i);
        if (f.tag != 8)
            f.visible = false;
    }
    for (const auto& c : shown) {
        db::FieldDef& f = AdoItem.field(c.first);
        f.displayLabel = c.second;
        f.visible = true;
    }
    // The received material is the issue's result material: taken by the pick only.
    for (const char* f : { "GoodsNO_BM", "GoodsName", "Unit" })
        AdoItem.field(QLatin1String(f)).readOnly = true;
    AdoItem.field(kQty).displayFormat = core::DecimalFormatMask(d.sys.QtyPoint_G);
    AdoItem.field(kPrice).displayFormat = core::DecimalFormatMask(d.sys.PricePoint);
    AdoItem.field(QStringLiteral("Money")).displayFormat = core::DecimalFormatMask(d.sys.MoneyPoint);
    core::Tint(AdoItem, kQty, core::InfoColour, core::TintAt::Footer);
    core::Tint(AdoItem, QStringLiteral("Money"), core::MoneyGreen, core::TintAt::Footer);
    lineFooters = { ColumnFooter { QStringLiteral("GoodsName"), FooterKind::Static, QStringLiteral("合计") },
                    ColumnFooter { kQty, FooterKind::Sum, {} }, ColumnFooter { QStringLiteral("Money"), FooterKind::Sum, {} } };
    TfrmBase3::AdoItemAfterOpen();
}

// Fills OutLines with the issue lines this receipt uses, plus those in extraIds. "Left" ignores
// this receipt's own stored use, since that is what the user is editing: 100 issued, 30 used by
// other receipts and 20 stored here give 70, so the 20 may be raised to 70. The old contents are
// dropped, so a caller has to pass every unsaved line it still needs.
void TfrmGoodsINTW::loadOutLines(const QList<qint64>& extraIds)
{
    OutLines.clear();
    QString sql = QStringLiteral(
        "SELECT a.ID, a.GoodsNO_BM, a.GoodsName, a.Unit, a.Price, COALESCE(a.Qty, 0) - COALESCE(c.Qty, 0) AS sQty"
        " FROM GoodsOutTW_Item a"
        " LEFT OUTER JOIN (SELECT outID, SUM(Qty) AS Qty FROM GoodsINTW_Detail WHERE ListNO <> :l GROUP BY outID) c ON a.ID = c.outID"
        " WHERE (a.ID IN (SELECT outID FROM GoodsINTW_Detail WHERE ListNO = :l))");
    // Picked lines have no stored consumption row yet, so the first condition would miss them;
    // without this part their columns would be empty and their quantity uncapped.
    if (!extraIds.isEmpty())
        sql += QStringLiteral(" OR (a.ID IN (") + db::NumberList(extraIds) + QStringLiteral("))");
    for (const QVariantMap& r : dm().conn().rows(sql, { { QStringLiteral("l"), currentListNO() } })) {
        OutLine o;
        o.code = ColumnValue(r, QStringLiteral("GoodsNO_BM")).toString();
        o.name = ColumnValue(r, QStringLiteral("GoodsName")).toString();
        o.unit = ColumnValue(r, QStringLiteral("Unit")).toString();
        o.price = ColumnValue(r, kPrice).toDouble();
        o.left = ColumnValue(r, QStringLiteral("sQty")).toDouble();
        OutLines.insert(ColumnValue(r, QStringLiteral("ID")).toLongLong(), o);
    }
}

void TfrmGoodsINTW::LoadBillDetail()
{
    // A reload that is switched off or held back leaves lines, OutLines and size cache as they
    // are, so the three stay in step.
    if (!ReloadLines || m_holdReload > 0)
        return;
    // Another receipt became current: its own issue lines only.
    if (!editing())
        m_pickedIds.clear();
    // This has to come before the base loads the rows, whose calculated columns read OutLines.
    // Emptying m_sizesOf makes billUsesSizes count again for the lines now stored.
    loadOutLines(m_pickedIds);
    m_sizesOf.clear();
    TfrmBase3::LoadBillDetail();
}

// A receipt also counts as sized when any stored line has a size quantity other than 0, even if
// the base says no, so such quantities are not hidden. The answer is kept per ListNO to spare a
// query on each call; LoadBillDetail clears it.
bool TfrmGoodsINTW::billUsesSizes() const
{
    if (TfrmBase3::billUsesSizes())
        return true;
    core::TDM& d = dm();
    if (!LineSizes || d.sys.isNoUseSize || !AdoMaster.active() || AdoMaster.isEmpty())
        return false;
    const QString listNO = AdoMaster.asString(QStringLiteral("ListNO"));
    if (listNO != m_sizesOf) {
        QStringList sized;
        for (const auto& s : core::SizeList(d))
            sized << QStringLiteral("COALESCE(%1, 0) <> 0").arg(s.first);
        // The test for an empty size list comes first, because without size columns the condition
        // in the statement would be an empty pair of brackets.
        m_storedSizes = !sized.isEmpty()
                        && d.conn()
                               .scalar(QStringLiteral("SELECT COUNT(*) FROM GoodsIN_Item WHERE ListNO = :l AND (%1)").arg(sized.join(QStringLiteral(" OR "))),
                                       { { QStringLiteral("l"), listNO } })
                                   .toInt()
                               > 0;
        m_sizesOf = listNO;
    }
    return m_storedSizes;
}

void TfrmGoodsINTW::bbAddListClick()
{
    TfrmBase3::bbAddListClick();
    // The base may not have started a new bill, and then there is no open row to take the
    // defaults.
    if (!AdoMaster.active() || !isEditing(AdoMaster))
        return;
    core::TDM& d = dm();
    quietly([&] {
        AdoMaster.setValue(QStringLiteral("BillNO"),
                           core::NextBillNO(d, QStringLiteral("TW"), QStringLiteral("yymmdd"), QStringLiteral("AND (BillType = 2)"), {}));
        // Bill type 2 ties the new bill to this form: the list shows only that type, and the
        // numbering above counts only within it.
        AdoMaster.setValue(QStringLiteral("BillType"), 2);
        AdoMaster.setValue(QStringLiteral("IsUseSize"), d.sys.DefaultUseSize_G ? 1 : 0);
        if (!SizeTypes.isEmpty())
            AdoMaster.setValue(QStringLiteral("SizeTypeNO"), SizeTypes.first().first);
        if (!Depots.isEmpty())
            AdoMaster.setValue(QStringLiteral("DepotNO"), Depots.first().first);
        // value(0) yields an empty text when no payment terms exist, where first() would need at
        // least one entry. checkBill then refuses the save until one is entered.
        AdoMaster.setValue(QStringLiteral("PayType"), PayTypes.value(0));
    });
}

// ---- processor ---------------------------------------------------------------------------

void TfrmGoodsINTW::takeProvider(int number, const QString& name)
{
    // Number and name are written in one quiet step, because a change of ProviderName would
    // otherwise start the lookup for typed names. A bill that is only being viewed is put into
    // edit first.
    quietly([&] {
        if (AdoMaster.state() == db::DatasetState::Browse)
            AdoMaster.edit();
        AdoMaster.setValue(QStringLiteral("ProviderNO"), number);
        AdoMaster.setValue(QStringLiteral("ProviderName"), name);
    });
}

void TfrmGoodsINTW::ProviderButtonClick()
{
    framework::TfrmFindProviders finder(dm());
    finder.openOwnQuery();
    // A closed finder or an empty result leaves the bill's processor as it was.
    if (dm().prompt().runDialog(finder) && finder.DataSource1 && !finder.DataSource1->isEmpty())
        takeProvider(finder.DataSource1->asInt(QStringLiteral("ProviderNO")),
                     finder.DataSource1->asString(QStringLiteral("ProviderName")));
}

// ---- the pick -----------------------------------------------------------------------------

void TfrmGoodsINTW::AppendConsumedLines(int detailNO, const QList<QPair<qint64, double>>& issueLines)
{
    // loadOutLines starts from nothing, so the lines of earlier ticked rows are passed again
    // together with the new ones. Loading comes before the appends so that each new row finds its
    // issue line at once.
    QList<qint64> ids = m_pickedIds;
    for (const auto& l : issueLines)
        ids << l.first;
    loadOutLines(ids);
    // The quantities come from the database as what is still open, so they are written quietly,
    // without the cap for typed values. Each ID is remembered in m_pickedIds, which keeps its
    // issue line known across later reloads during this edit.
    quietly([&] {
        for (const auto& l : issueLines) {
            ADODetail.append();
            ADODetail.setValue(QStringLiteral("ListNO"), currentListNO());
            ADODetail.setValue(kDetailNO, detailNO);
            ADODetail.setValue(kOutID, l.first);
            ADODetail.setValue(kQty, l.second);
            ADODetail.post();
            m_pickedIds << l.first;
        }
    });
}

// Adds receipt lines from ticked issue rows to the stored receipt. The steps are: settle unsaved
// lines, run the picker, take the processor, reopen the stored lines, then append one line per
// ticked row with its consumption rows. Leaving the picker without accepting ends the method
// before the receipt's lines are dropped.
void TfrmGoodsINTW::bbSelectExecute()
{
    if (!editing())
        return;
    core::TDM& d = dm();
    // The pick starts from the stored receipt: asked before the picker opens.
    if (!dropUnsavedLinesAsked())
        return;
    TfrmGetData6 picker(d);
    picker.FormShow();
    if (!d.prompt().runDialog(picker) || !picker.accepted())
        return;
    const QString listNO = currentListNO();
    db::Connection& c = d.conn();
    // Numbers continue after every line and sub-line the receipt has stored.
    int n = std::max(c.scalar(QStringLiteral("SELECT MAX(DetailNO) FROM GoodsINTW_Detail WHERE ListNO = :l"),
                              { { QStringLiteral("l"), listNO } })
                         .toInt(),
                     c.scalar(QStringLiteral("SELECT MAX(DetailNO) FROM GoodsIN_Item WHERE ListNO = :l"), { { QStringLiteral("l"), listNO } })
                         .toInt());
    db::Dataset& rows = picker.AdoGetData;
    // The filter leaves only the ticked rows, so the count and the loop below both see just those.
    rows.setFilter(QStringLiteral("IsGet= 1"));
    if (!AdoMaster.active()) {
        d.prompt().message(TfrmMaterialBill::LostConnection, QStringLiteral("网络断开"), core::Icon::Warning, core::Ok, core::Ok);
        return;
    }
    const int count = rows.recordCount();
    if (count == 0)
        return;
    rows.first();
    // The receipt has one processor in its header, and the first ticked row supplies it.
    takeProvider(rows.asInt(QStringLiteral("ProviderNO")), rows.asString(QStringLiteral("ProviderName")));
    // A new pick starts from the stored receipt: unsaved lines and
    // consumption rows of an earlier pick go.
    try {
        // Open rows are cancelled before the lines are discarded and both sets reopened, so no
        // half-typed row survives. The remembered picks are emptied with them, as their
        // consumption rows are gone. A database error here is shown and ends the pick before
        // anything is appended.
        if (isEditing(AdoItem))
            AdoItem.cancel();
        if (isEditing(ADODetail))
            ADODetail.cancel();
        discardLines();
        m_pickedIds.clear();
        reopenForBill(AdoItem);
        reopenForBill(ADODetail);
        LoadGridLayout();
    } catch (const db::DbError& e) {
        core::ShowDbError(d.prompt(), e);
        return;
    }
    const auto& sizes = core::SizeList(d);
    // The grid stays still while the lines are appended. The exit guard switches it back on and
    // clears the progress bar however the method ends, by an exception too.
    AdoItem.disableControls();
    framework::ScopeExit restore([&] {
        AdoItem.enableControls();
        setProgress(0, 0);
    });
    setProgress(0, count);
    int done = 0;
    for (rows.first(); !rows.eof(); rows.next()) {
        setProgress(++done, count);
        // If the highest stored number is 3 among the lines and 5 among the consumption rows, the
        // first new line gets 6. Counting only the lines would give 4 and could join the new line
        // to consumption rows that already carry that number.
        ++n;
        const QString issue = rows.asString(QStringLiteral("ListNO"));
        const int material = rows.asInt(QStringLiteral("GoodsNO"));
        quietly([&] {
            AdoItem.append();
            AdoItem.setValue(QStringLiteral("ListNO"), listNO);
            AdoItem.setValue(kDetailNO, n);
            AdoItem.setValue(QStringLiteral("outListNO"), issue);
            for (const char* f : { "GoodsNO", "GoodsNO_BM", "GoodsName", "Unit", "SaleOrder", "ProductNO" })
                AdoItem.setValue(QLatin1String(f), rows.value(QLatin1String(f)), true);
            // A blank memo is not written, so the field stays unset.
            const QString memo = rows.asString(QStringLiteral("Memo1")).trimmed();
            if (!memo.isEmpty())
                AdoItem.setValue(QStringLiteral("Memo1"), memo);
            // Only sizes with a quantity are copied; the picker's size columns already hold what
            // is left per size, so a size fully received stays empty on the line.
            for (const auto& s : sizes)
                if (rows.hasField(s.first) && rows.asFloat(s.first) != 0)
                    AdoItem.setValue(s.first, rows.value(s.first));
            // The quantity is the picker's 剩余数量, which the user may have typed lower for a part
            // delivery. No price is copied: the processing price is left for the user to enter.
            AdoItem.setValue(kQty, rows.value(QStringLiteral("SQty")));
            AdoItem.post();
        });
        // Here this receipt's own stored use does count, unlike in loadOutLines, because those
        // rows stay on the receipt beside the new ones. With 100 issued, 30 used elsewhere and 20
        // stored here, 50 is proposed, while the column 托外余数 shows 70.
        QList<QPair<qint64, double>> open;
        for (const QVariantMap& r :
             c.rows(QStringLiteral("SELECT a.ID, COALESCE(a.Qty, 0) - COALESCE(c.Qty, 0) AS Qty FROM GoodsOutTW_Item a"
                                   " LEFT OUTER JOIN (SELECT outID, SUM(Qty) AS Qty FROM GoodsINTW_Detail GROUP BY outID) c ON a.ID = c.outID"
                                   " WHERE (COALESCE(a.Qty, 0) - COALESCE(c.Qty, 0) > 0) AND a.ListNO = :l AND a.GoodsNO1 = :g ORDER BY a.ID"),
                    { { QStringLiteral("l"), issue }, { QStringLiteral("g"), material } }))
            open << qMakePair(ColumnValue(r, QStringLiteral("ID")).toLongLong(), ColumnValue(r, kQty).toDouble());
        // The whole open quantity of each issue line is proposed, even when the received quantity
        // was typed lower; the user then reduces 本次耗用 to what was really used.
        AppendConsumedLines(n, open);
    }
    AdoItem.first();
}

// ---- save, audit, delete ------------------------------------------------------------------

bool TfrmGoodsINTW::checkBill()
{
    // Shows the text and returns false, so a failed check can report and refuse in a single
    // return.
    auto info = [this](const QString& text) {
        dm().prompt().message(text, QStringLiteral("提示"), core::Icon::Information, core::Ok, core::Ok);
        return false;
    };
    if (AdoMaster.asString(QStringLiteral("BillNO")).trimmed().isEmpty())
        return info(QStringLiteral("[单据编号]不能为空，请先输入！"));
    // The fields are tested in this order and only the first empty one is reported.
    const std::pair<const char*, const char*> header[] = { { "ProviderName", "供应商" }, { "PayType", "结算方式" }, { "DepotNO", "收料仓库" } };
    for (const auto& [field, caption] : header)
        if (AdoMaster.asString(QLatin1String(field)).trimmed().isEmpty())
            return info(withListHint(QLatin1Char('"') + QString::fromUtf8(caption) + QStringLiteral("\"不能为空，请输入后再保存！"),
                                     QLatin1String(field)));
    // The check has to walk through the rows, as it reads the current one. A refusal returns
    // without going back to this position, so the user is left on the offending line; only a full
    // pass restores it.
    const int keep = AdoItem.recNo();
    AdoItem.disableControls();
    framework::ScopeExit restore([this] { AdoItem.enableControls(); });
    for (int row = 1; row <= AdoItem.recordCount(); ++row) {
        AdoItem.setRecNo(row);
        QString refusal;
        if (AdoItem.asInt(QStringLiteral("GoodsNO")) == 0)
            refusal = QStringLiteral("[物料名称]不能为空，请先输入！");
        else if (AdoItem.asFloat(kQty) == 0)
            refusal = QStringLiteral("[数量]不能为零，请先输入！");
        else {
            // The size check comes last, since it compares sizes with a quantity already known not
            // to be 0. Its refusal also switches to page 0 before the message.
            refusal = lineSizeRefusal(AdoItem, QStringLiteral("数量"));
            if (!refusal.isEmpty())
                RzPageControl1Change(0);
        }
        if (!refusal.isEmpty()) {
            Q_EMIT focusLines();
            return info(refusal);
        }
    }
    // recNo is not above 0 when there are no lines, and then there is no row to return to.
    if (keep > 0)
        AdoItem.setRecNo(keep);
    return true;
}

void TfrmGoodsINTW::bbSaveClick()
{
    Q_EMIT focusLines();
    // Rows still being typed are posted first, so that checkBill and the write see the values on
    // screen. checkBill also moves between the lines, which needs the current one settled.
    if (isEditing(AdoItem))
        AdoItem.post();
    if (isEditing(ADODetail))
        ADODetail.post();
    if (!checkBill())
        return;
    TfrmBase3::bbSaveClick();
}

namespace {

// What the stored used-up rows of the receipt listNO take of each issue line.
QHash<qint64, double> usedBy(db::Connection& c, const QString& listNO)
{
    // Sums per issue line, because one receipt may use the same line in several consumption rows.
    // An issue line the receipt does not use is absent, and callers read that as 0.
    QHash<qint64, double> out;
    for (const QVariantMap& r : c.rows(QStringLiteral("SELECT outID, SUM(Qty) AS Qty FROM GoodsINTW_Detail WHERE ListNO = :l GROUP BY outID"),
                                       { { QStringLiteral("l"), listNO } }))
        out.insert(ColumnValue(r, kOutID).toLongLong(), ColumnValue(r, kQty).toDouble());
    return out;
}

} // namespace

void TfrmGoodsINTW::writeBill()
{
    // Under the lock of the issue lines the sub-lines name (taken with the
    // source lines' check): what this receipt used before its writes, then
    // what every receipt uses after them.
    db::Connection& c = dm().conn();
    const QString listNO = currentListNO();
    // This has to be read before the base writes; afterwards the old amounts can no longer be told
    // from the new.
    const QHash<qint64, double> before = usedBy(c, listNO);
    TfrmBase3::writeBill();
    // Without the stock test the lines waiting for its batches take them.
    TakeUpWaitingLinesOf(dm(), QStringLiteral("GoodsIN_Master"), QStringLiteral("GoodsIN_Item"), QStringLiteral("DepotNO"), listNO);
    // Only issue lines whose use grew in this save are tested. If the receipt used 20 before and
    // 20 now, the line is skipped, so editing a memo is not refused over a line that was already
    // overdrawn. The small margin absorbs rounding in the sums.
    QList<qint64> raised;
    const QHash<qint64, double> now = usedBy(c, listNO);
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        if (it.value() > before.value(it.key()) + 1e-9)
            raised << it.key();
    if (raised.isEmpty())
        return;
    std::sort(raised.begin(), raised.end());
    // A line used beyond what it issues only by what this save raises.
    for (const QVariantMap& r : c.rows(QStringLiteral("SELECT a.ID, a.Qty, a.GoodsNO_BM, a.GoodsName, a.Unit, b.BillNO,"
                                                      " (SELECT SUM(x.Qty) FROM GoodsINTW_Detail x WHERE x.outID = a.ID) AS Used"
                                                      " FROM GoodsOutTW_Item a LEFT OUTER JOIN GoodsOutTW_Master b ON b.ListNO = a.ListNO"
                                                      " WHERE a.ID IN (%1) ORDER BY a.ID")
                                           .arg(db::NumberList(raised)))) {
        const double issued = ColumnValue(r, kQty).toDouble();
        const double used = ColumnValue(r, QStringLiteral("Used")).toDouble();
        // The margin grows with the amount: for 1,000,000 used it is 0.001, for small amounts
        // 0.000000001. A total that differs from the issued quantity only by floating-point
        // rounding therefore passes.
        if (!(used > issued + 1e-9 * std::max(1.0, std::abs(used))))
            continue;
        // What this receipt may use is the issued quantity less what the others took. With 100
        // issued, 70 used elsewhere and 40 here, used is 110 and left is 100 − (110 − 40) = 30.
        const double left = issued - (used - now.value(ColumnValue(r, QStringLiteral("ID")).toLongLong()));
        // The text never shows a negative remainder, and the 'g' format prints 30 without trailing
        // zeros.
        const QString leftText = QString::number(std::max(0.0, left), 'g', 15);
        // The rows are already written at this point, so the refusal depends on the surrounding
        // save transaction being rolled back.
        throw framework::SaveRefusal(QStringLiteral("托外出库单“%1”的物料“%2(%3)”只剩%4%5未耗用，本次耗用不能超过%4，请修改本次耗用！")
                                         .arg(ColumnValue(r, QStringLiteral("BillNO")).toString(), ColumnValue(r, QStringLiteral("GoodsName")).toString(),
                                              ColumnValue(r, QStringLiteral("GoodsNO_BM")).toString(), leftText,
                                              ColumnValue(r, QStringLiteral("Unit")).toString()));
    }
}

// Returns a refusal when an issue this save draws on is not audited, or an empty text to let it go
// on. Quantities are not compared here; writeBill does that once the rows are stored.
QString TfrmGoodsINTW::takeOpenQuantities()
{
    QStringList issues;
    for (const QVariantList& row : AdoItem.valuesGiven({ QStringLiteral("outListNO") }))
        if (!row.value(0).toString().trimmed().isEmpty())
            issues << row.value(0).toString().trimmed();
    QList<qint64> lines;
    for (const QVariantList& row : ADODetail.valuesGiven({ kOutID }))
        lines << row.value(0).toLongLong();
    // Consumption rows count when they are new or their quantity goes up. A row read as 20 and now
    // 25 has its issue checked; one lowered to 15 does not for that reason, so consumption can
    // still be reduced on an issue whose audit was taken back.
    QHash<qint64, double> before;
    for (const QVariantList& row : ADODetail.valuesAsReadOfChangedRows({ QStringLiteral("ID"), kQty }))
        before.insert(row.value(0).toLongLong(), row.value(1).toDouble());
    for (const QVariantList& row : ADODetail.valuesGiven({ kQty, QStringLiteral("ID"), kOutID })) {
        const qint64 id = row.value(1).toLongLong();
        if (id == 0 || !before.contains(id) || row.value(0).toDouble() > before.value(id) + 1e-9)
            lines << row.value(2).toLongLong();
    }
    // A missing issue line reads as 0 and names nothing. If no issue is left to check, the method
    // ends here, as the statement below needs at least one condition.
    lines.removeAll(0);
    if (issues.isEmpty() && lines.isEmpty())
        return {};
    std::sort(lines.begin(), lines.end());
    // unique removes only neighbouring duplicates, hence the sort before it.
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    QStringList quotedIssues;
    for (const QString& issue : std::as_const(issues))
        quotedIssues << db::quoted(issue);
    QStringList where;
    if (!quotedIssues.isEmpty())
        where << QStringLiteral("ListNO IN (%1)").arg(quotedIssues.join(QLatin1Char(',')));
    if (!lines.isEmpty())
        where << QStringLiteral("ListNO IN (SELECT ListNO FROM GoodsOutTW_Item WHERE ID IN (%1))").arg(db::NumberList(lines));
    // A State of null counts as not audited, like any value other than 1. The loop returns on its
    // first row, so only the lowest bill number is named, even if several issues fail.
    for (const QVariantMap& r : dm().conn().rows(QStringLiteral("SELECT BillNO FROM GoodsOutTW_Master WHERE (%1)"
                                                                " AND (State IS NULL OR State <> 1) ORDER BY BillNO")
                                                     .arg(where.join(QStringLiteral(" OR ")))))
        return QStringLiteral("托外出库单“%1”没有审核，不能托外入库！\n请先在托外出库管理中审核该单，再保存。")
            .arg(ColumnValue(r, QStringLiteral("BillNO")).toString());
    return {};
}

// Asks whether stock-taking in the receiving depot permits the change; audit tells auditing from
// taking it back. Without a current bill there is nothing to protect, and the base handles the
// click.
bool TfrmGoodsINTW::lockAllows(bool audit)
{
    if (!AdoMaster.active() || AdoMaster.isEmpty())
        return true;
    return TfrmMaterialBill::StockTakingAllows(dm(), AdoMaster, currentListNO(), audit,
                                               AdoMaster.asString(QStringLiteral("DepotNO")));
}

void TfrmGoodsINTW::bbCheckupClick()
{
    if (!lockAllows(true))
        return;
    // The processing price is what is settled with the processor, as long as no settlement says otherwise.
    qryShare << TfrmMaterialBill::SettlementPriceStatement(currentListNO());
    TfrmBase3::bbCheckupClick();
}

void TfrmGoodsINTW::bbReCheckupClick()
{
    // Taking the audit back also changes stock and meets the same test. No statement is queued
    // here to undo the settlement price that the audit set.
    if (!lockAllows(false))
        return;
    TfrmBase3::bbReCheckupClick();
}

void TfrmGoodsINTW::bbAlldelClick()
{
    // A receipt whose batches are charged would leave charges on vanished batches.
    if (AdoMaster.active() && !AdoMaster.isEmpty() && !CheckBillBatchesFree(dm(), BatchSource::GoodsIn, currentListNO()))
        return;
    TfrmBase3::bbAlldelClick();
}

void TfrmGoodsINTW::bbRefreshClick()
{
    const QString listNO = currentListNO();
    // The stored lines are brought up to date first, so that the base refresh that follows reads
    // the new values. Without a current bill there is no ListNO to work on, and only the base part
    // runs.
    if (!listNO.isEmpty())
        core::RefreshGoodsFields(dm(), listNO, QStringLiteral("GoodsIN_Item"));
    setProgress(0, 0);
    TfrmBase3::bbRefreshClick();
}

} // namespace materials
