/*
 * Runs purchase orders and material issue plans as one kind of bill, together with the picker that
 * offers them requirement lines. The two share tables and methods; m_plan selects the columns,
 * checks and link table. TakePick turns ticked requirement lines into bill lines, merging
 * neighbours, and records in m_links which requirement went into which line. Saving writes those
 * links, then the bill, then purges links whose line is gone, and a linked requirement line is no
 * longer offered to that kind of bill. On purchase orders a deduction step takes stock, open
 * orders and awaited issues into account, and lines already received against cannot be deleted.
 */
#include "materials/StockPlanning.h"

#include "core/TranslateException.h"
#include "core/Routines.h"
#include "core/Settings.h"
#include "core/SizeSql.h"
#include "core/Sizes.h"
#include "db/NullMath.h"
#include "db/NumberList.h"
#include "framework/LockedSave.h"
#include "framework/SourceLines.h"
#include "framework/FindProviders.h"
#include "materials/GoodsStock.h"
#include "materials/MaterielRequirement.h"
#include "sales/OrderOpenQty.h"
#include "sales/SalesCommon.h"

#include <cmath>

namespace materials {

using framework::ColumnFooter;
using framework::EditorKind;
using framework::FooterKind;

namespace {

const QString kQty = QStringLiteral("Qty");
const QString kMRQty = QStringLiteral("MRQty");
const QString kDetailNO = QStringLiteral("DetailNO");
// Shown by the single-line delete, by the guard inside the transaction and by the whole-bill
// delete, so the clerk reads the same reason whichever of them refuses.
const QString kReceived = QStringLiteral("该物料已入库，不能删除此条订购记录！");

// Insert counts as editing too: a new header or a freshly appended line is in that state until it
// is posted.
bool isEditing(const db::Dataset& ds)
{
    return ds.state() == db::DatasetState::Edit || ds.state() == db::DatasetState::Insert;
}

// Appends part to a "/" list unless the list holds it already.
QString joinOnce(const QString& list, const QString& part, int width)
{
    // An empty part would otherwise add a stray "/" to the list.
    if (part.isEmpty())
        return list;
    QStringList parts = list.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Whole parts are compared, not text within the list: "A1" is still added to "A10/B2", giving
    // "A10/B2/A1", while "B2" leaves it unchanged.
    if (parts.contains(part))
        return list;
    parts << part;
    return parts.join(QLatin1Char('/')).left(width);
}

} // namespace

// ---- the pickers of requirement lines --------------------------------------------------------

TfrmGetRequirementLines::TfrmGetRequirementLines(core::TDM& dm, bool issuePlan, QObject* parent)
    : framework::TfrmGetBase1(dm, issuePlan ? QStringLiteral("GetData2") : QStringLiteral("GetData4"), parent), m_plan(issuePlan)
{
    // The kind fixed here decides the filter boxes, the visible columns and, in BuildQuery, the
    // link table that is tested. BuildQuery finds the boxes by these names, so a box renamed here
    // must be renamed there as well.
    setCaption(issuePlan ? QStringLiteral("选取订单物料需求") : QStringLiteral("选取物料需求明细"));
    filters << filterControl("cbDate", QStringLiteral("单据日期："), EditorKind::Check)
            << filterControl("edFrom", QString(), EditorKind::Date) << filterControl("edTo", QStringLiteral("至"), EditorKind::Date)
            << filterControl("edCode", QStringLiteral("物料编号：")) << filterControl("edName", QStringLiteral("物料名称："));
    if (issuePlan)
        filters << filterControl("edDept", QStringLiteral("用料部门："));
    else
        filters << filterControl("edProvider", QStringLiteral("供应商："));
    filters << filterControl("edOrder", QStringLiteral("指令单号：")) << filterControl("edProduct", QStringLiteral("产品货号："));
    if (issuePlan)
        filters << filterControl("edMemo", QStringLiteral("备注："));
    // The hidden columns are working data for TakePick: ID becomes the link, GoodsNO decides
    // whether rows merge, and ProviderNO goes to the order's header. Dropping one because it is
    // not shown would break the pick.
    DeclareColumn(AdoGetData, "ID", QStringLiteral("ID"), db::FieldType::Integer, false);
    DeclareColumn(AdoGetData, "BillNO", QStringLiteral("单据编号"));
    DeclareColumn(AdoGetData, "Create_Date", QStringLiteral("单据日期"), db::FieldType::DateTime);
    DeclareColumn(AdoGetData, "GoodsNO", QStringLiteral("物料号"), db::FieldType::Integer, false);
    DeclareColumn(AdoGetData, "GoodsNO_BM", QStringLiteral("物料编号"));
    DeclareColumn(AdoGetData, "GoodsName", QStringLiteral("物料名称"));
    DeclareColumn(AdoGetData, "ProviderNO", QStringLiteral("厂商编号"), db::FieldType::Integer, false);
    DeclareColumn(AdoGetData, "ProviderName", QStringLiteral("供应商"), db::FieldType::String, !issuePlan);
    DeclareColumn(AdoGetData, "Unit", QStringLiteral("单位"));
    DeclareColumn(AdoGetData, "Price", QStringLiteral("单价"), db::FieldType::Float);
    DeclareColumn(AdoGetData, "Qty", QStringLiteral("需求数量"), db::FieldType::Float);
    DeclareColumn(AdoGetData, "Part", QStringLiteral("部位名称"), db::FieldType::String, !issuePlan);
    DeclareColumn(AdoGetData, "UseDept", QStringLiteral("用料部门"), db::FieldType::String, false);
    DeclareColumn(AdoGetData, "SaleOrder", QStringLiteral("指令单号"));
    DeclareColumn(AdoGetData, "ProductNO", QStringLiteral("产品货号"));
    DeclareColumn(AdoGetData, "Color", QStringLiteral("颜色"), db::FieldType::String, false);
    // The query reads the product quantity for both kinds; it stays out of sight.
    DeclareColumn(AdoGetData, "P_Qty", QStringLiteral("产品数量"), db::FieldType::Float, false);
    DeclareColumn(AdoGetData, "Memo1", QStringLiteral("备注"), db::FieldType::String, !issuePlan);
    footers << ColumnFooter { QStringLiteral("GoodsNO_BM"), FooterKind::Static, QStringLiteral("合计") }
            << ColumnFooter { QStringLiteral("BillNO"), FooterKind::Count, {} } << ColumnFooter { kQty, FooterKind::Sum, {} };
    if (issuePlan)
        footers << ColumnFooter { QStringLiteral("P_Qty"), FooterKind::Sum, {} };
}

void TfrmGetRequirementLines::FormShow()
{
    framework::TfrmGetBase1::FormShow();
    SetPickerDates(*this);
    dm().form.PickerShowsSizes = true;
}

// Builds the whole SELECT from the filter boxes. Each box that holds text adds one AND condition,
// and an empty box adds none, so with the other boxes empty only the date condition narrows the
// open requirement lines.
QString TfrmGetRequirementLines::BuildQuery()
{
    core::TDM& d = dm();
    // A requirement line is offered while no bill of this kind links it. The other kind's link
    // table is not consulted, so one line can be both purchased and planned for issue. The inner
    // MRID IS NOT NULL matters: NOT IN against a list holding a NULL is never true, and a single
    // such link would empty the picker.
    QString where = QStringLiteral(" WHERE (b.State = 1) AND (a.ID NOT IN (SELECT MRID FROM %1 WHERE MRID IS NOT NULL))")
                        .arg(m_plan ? QStringLiteral("OutPlanning_Detail") : QStringLiteral("StockPlanning_Detail"))
                    + PickerDateCondition(*this, QStringLiteral("b.Create_Date"));
    const QString code = filterText(QStringLiteral("edCode"));
    if (!code.isEmpty())
        where += QStringLiteral(" AND a.GoodsNO IN (SELECT GoodsNO FROM Goods WHERE ") + containsCondition(QStringLiteral("GoodsNO_BM"), code)
                 + QLatin1Char(')');
    const QString name = filterText(QStringLiteral("edName"));
    // The closing parenthesis of the subquery keeps the OR between GoodsName and Recoll inside it,
    // so it cannot loosen the conditions already in the WHERE.
    if (!name.isEmpty())
        where += QStringLiteral(" AND a.GoodsNO IN (SELECT GoodsNO FROM Goods WHERE ") + containsCondition(QStringLiteral("GoodsName"), name)
                 + QStringLiteral(" OR ") + containsCondition(QStringLiteral("Recoll"), name) + QLatin1Char(')');
    const QString provider = filterText(QStringLiteral("edProvider"));
    // Matches through the supplier's number, not the name stored on the line, so a requirement
    // line without a ProviderNO drops out as soon as this box holds text.
    if (!m_plan && !provider.isEmpty())
        where += QStringLiteral(" AND a.ProviderNO IN (SELECT ProviderNO FROM Providers WHERE ")
                 + containsCondition(QStringLiteral("ProviderName"), provider) + QStringLiteral(" OR ")
                 + containsCondition(QStringLiteral("Recoll"), provider) + QLatin1Char(')');
    auto contains = [&](const char* box, const char* expr) {
        const QString t = filterText(QLatin1String(box));
        if (!t.isEmpty())
            where += QStringLiteral(" AND ") + containsCondition(QLatin1String(expr), t);
    };
    if (m_plan)
        contains("edDept", "a.UseDept");
    contains("edOrder", "a.SaleOrder");
    contains("edProduct", "a.ProductNO");
    const QString memo = filterText(QStringLiteral("edMemo"));
    // Searches the line's own remark and the remark of its bill. The parentheses are needed
    // because AND binds tighter than OR: without them a match on b.Memo would let in lines that
    // fail the other filters.
    if (m_plan && !memo.isEmpty())
        where += QStringLiteral(" AND (") + containsCondition(QStringLiteral("a.Memo1"), memo) + QStringLiteral(" OR ")
                 + containsCondition(QStringLiteral("b.Memo"), memo) + QLatin1Char(')');
    // The sort order is part of how picking works: TakePick compares a row only with the line it
    // filled last, so rows of one material must stand together. Sorting by GoodsNO_BM first brings
    // that about.
    return QStringLiteral("SELECT a.IsGet, a.ID, b.BillNO, b.Create_Date, a.GoodsNO, g.GoodsNO_BM, g.GoodsName, a.ProviderNO,"
                          " a.ProviderName, g.Unit, a.Price, a.Qty, a.Part, a.UseDept, a.SaleOrder, a.ProductNO, a.Color, a.P_Qty, ")
           + PlanningMemoColumn(d.conn().dialect()) + core::SizeFieldList(d, QStringLiteral("a"))
           + QStringLiteral(" FROM MaterielRequirement_Item a LEFT OUTER JOIN Goods g ON a.GoodsNO = g.GoodsNO"
                            " LEFT OUTER JOIN MaterielRequirement_Master b ON a.ListNO = b.ListNO")
           + where
           + (m_plan ? QStringLiteral(" ORDER BY g.GoodsNO_BM, a.SaleOrder, a.ProductNO, a.Color, a.ID")
                     : QStringLiteral(" ORDER BY g.GoodsNO_BM, a.Processing, a.SaleOrder, a.ProductNO, a.Color, a.ID"));
}

// The query text is handed over in dm().form.PickerSQL, so it has to be set before the base's find
// is called. The number format and the tick-only setting follow the find.
void TfrmGetRequirementLines::bbFindExecute()
{
    dm().form.PickerSQL = BuildQuery();
    framework::TfrmGetBase1::bbFindExecute();
    if (AdoGetData.hasField(kQty))
        AdoGetData.field(kQty).displayFormat = core::DecimalFormatMask(dm().sys.QtyPoint_G);
    // A requirement line is taken whole, as it stands: its cells are only
    // read, and a double click on one ticks or unticks the row, as the
    // picker's hint says, instead of opening the cell for typing.
    typeOnlyTickAnd();
}

// ---- the documents ------------------------------------------------------------------------

TfrmStockPlanning::TfrmStockPlanning(core::TDM& dm, QObject* parent)
    : TfrmStockPlanning(dm, false, QStringLiteral("采购订单管理"), ModuleNo, parent)
{
}

// Differs from the purchase order only in the arguments given here; every further difference hangs
// on m_plan in the shared class.
TfrmOutPlanning::TfrmOutPlanning(core::TDM& dm, QObject* parent)
    : TfrmStockPlanning(dm, true, QStringLiteral("领料计划单"), ModuleNo, parent)
{
}

// Sets up either kind. The order of the steps counts: the handlers are hooked first, and the size
// types are loaded before the header editor that lists them is built.
TfrmStockPlanning::TfrmStockPlanning(core::TDM& dm, bool issuePlan, const QString& caption, int moduleNo, QObject* parent)
    : TfrmMaterialBill(dm, caption, moduleNo, parent), m_plan(issuePlan)
{
    // Both kinds keep their header and lines in these two tables. BillType tells them apart:
    // bbAddListClick writes it and ListTail filters on it. Only the link tables are separate.
    MasterTable = QStringLiteral("StockPlanning_Master");
    ItemTable = QStringLiteral("StockPlanning_Item");
    FindView = QStringLiteral("V_StockPlanning");
    BillPrefix = issuePlan ? QStringLiteral("LJ") : QStringLiteral("CG");
    BillSuffix = QStringLiteral("-00");
    LineSizes = true;
    AdoMaster.setSql(QStringLiteral("SELECT *\nFROM StockPlanning_Master"));
    AdoItem.setSql(QStringLiteral("SELECT *\nFROM StockPlanning_Item"));
    {
        db::FieldDef f;
        f.name = QStringLiteral("Money");
        f.type = db::FieldType::Float;
        f.kind = db::FieldKind::Calculated;
        f.displayLabel = QStringLiteral("金额");
        // The amount is worked out in onCalcFields and kept out of the update, so it is not
        // written with the line. PerQty is added from the same definition and inherits this.
        f.inUpdate = false;
        AdoItem.addField(f);
        if (issuePlan) {
            f.name = QStringLiteral("PerQty");
            f.displayLabel = QStringLiteral("单位用量");
            f.visible = false;
            AdoItem.addField(f);
        }
        AdoItem.onCalcFields = [issuePlan](db::Dataset& ds) {
            const QVariant q = ds.value(kQty), p = ds.value(QStringLiteral("Price"));
            ds.setValue(QStringLiteral("Money"), db::TimesOrNull(q, p), true);
            if (issuePlan) {
                // Usage per unit of product: a quantity of 30 for a P_Qty of 12 shows 2.5. With a
                // P_Qty of zero or empty the cell stays empty, which also avoids a division by
                // zero.
                const double pairs = ds.asFloat(QStringLiteral("P_Qty"));
                ds.setValue(QStringLiteral("PerQty"), pairs != 0 ? QVariant(q.toDouble() / pairs) : QVariant(), true);
            }
        };
    }
    // The handler already set on AdoItem is kept and called for the other fields, so it must be
    // read before it is replaced in the next statement.
    const auto lookup = AdoItem.onFieldChange;
    AdoItem.onFieldChange = [this, lookup](db::Dataset& ds, const QString& field) {
        // On a purchase order a change to any of the three deduction figures recomputes the
        // quantity to buy and stops there. A change to MRQty is not among them; TakePick sets the
        // quantity itself after filling MRQty.
        if (!m_plan)
            for (const char* f : { "KCQty", "InPQty", "OutPQty" })
                if (field.compare(QLatin1String(f), Qt::CaseInsensitive) == 0) {
                    recomputeQty(ds);
                    return;
                }
        lookup(ds, field);
    };
    // Refuses to delete an order line that a receipt names in spID. A line not yet stored has ID
    // 0, so no receipt can name it and it goes without a query. The Abort thrown after the message
    // is what stops the deletion.
    AdoItem.beforeDelete = [this](db::Dataset& ds) {
        const qint64 id = ds.value(QStringLiteral("ID")).toLongLong();
        // Issue plans: no document names a plan line, nothing to test.
        if (m_plan || id == 0)
            return;
        if (this->dm().conn().scalar(QStringLiteral("SELECT COUNT(*) AS Num FROM GoodsIN_Item WHERE spID = :id"),
                                     { { QStringLiteral("id"), id } }).toInt() > 0) {
            this->dm().prompt().message(kReceived, QStringLiteral("提示"), core::Icon::Warning, core::Ok, core::Ok);
            throw db::Abort();
        }
    };
    // Again inside the save's and the delete's transaction, under the lock a
    // receipt takes on the purchase lines it receives against.
    UseGuard received;
    received.refusal = [this](const QList<qint64>& ids, bool) -> QString {
        if (m_plan)
            return {};
        // The lock comes before the count. Counted first, the lines could be received against
        // between the count and the write, and the receipt would be left naming a deleted line.
        lockSourceLines(QStringLiteral("StockPlanning_Item"), ids);
        const QVariant n =
            this->dm().conn().scalar(QStringLiteral("SELECT COUNT(*) FROM GoodsIN_Item WHERE spID IN (%1)").arg(db::NumberList(ids)));
        return n.toLongLong() > 0 ? kReceived : QString();
    };
    addUseGuard(received);
    // Only a supplier name typed on a purchase order is looked up; other header fields, issue
    // plans and changes made while lookups are off pass straight through.
    AdoMaster.onFieldChange = [this](db::Dataset& ds, const QString& field) {
        if (lookupOff() || m_plan || field.compare(QLatin1String("ProviderName"), Qt::CaseInsensitive) != 0)
            return;
        int number = 0;
        QString name;
        if (!typedHeaderProvider(field, number, name)) {
            // Text that names no supplier, or a finder closed, leaves the
            // order with the supplier it had.
            quietly([&] {
                ds.setValue(field, headerValueBefore(field));
            });
            return;
        }
        // Number and name are written together, and both become empty when the number is 0.
        // Writing one alone would leave the header naming one supplier and pointing at another.
        quietly([&] {
            ds.setValue(QStringLiteral("ProviderNO"), number == 0 ? QVariant() : QVariant(number));
            ds.setValue(QStringLiteral("ProviderName"), number == 0 ? QVariant() : QVariant(name));
        });
    };

    // Has to come before the size type box further down, which takes its choices from SizeTypes as
    // they stand at that moment.
    LoadDepotsAndSizeTypes();
    auto editor = [this](const char* field, const QString& caption, EditorKind kind, int row, int col) -> framework::HeaderEditor& {
        return sales::AddEditor(headerEditors, field, caption, kind, row, col);
    };
    const bool sizes = !dm.sys.isNoUseSize;
    MasterCaptions = CommonCaptions();
    if (issuePlan) {
        editor("BillNO", QStringLiteral("计划单号："), EditorKind::Text, 0, 0);
        editor("Creator", QStringLiteral("制单人："), EditorKind::Label, 0, 1);
        editor("Create_Date", QStringLiteral("制单日期："), EditorKind::Label, 0, 2);
        editor("Memo", QStringLiteral("备注说明："), EditorKind::Text, 1, 0).columnSpan = 2;
        listColumns = { QStringLiteral("State"), QStringLiteral("BillNO"), QStringLiteral("Creator"), QStringLiteral("Create_Date"),
                        QStringLiteral("Checker"), QStringLiteral("Check_Date"), QStringLiteral("Memo") };
        MasterCaptions << qMakePair(QStringLiteral("BillNO"), QStringLiteral("计划单号"));
    } else {
        editor("BillNO", QStringLiteral("采购单号："), EditorKind::Text, 0, 0);
        auto& provider = editor("ProviderName", QStringLiteral("供应商："), EditorKind::Button, 0, 1);
        provider.onButton = [this] { ProviderButtonClick(); };
        provider.listHome = framework::ProvidersHome();
        editor("Complete_Date", QStringLiteral("交货日期："), EditorKind::Date, 0, 2);
        editor("Creator", QStringLiteral("制单人："), EditorKind::Label, 1, 0);
        editor("Create_Date", QStringLiteral("订货日期："), EditorKind::Label, 1, 1);
        editor("Memo", QStringLiteral("备注说明："), EditorKind::Text, 2, 0).columnSpan = 2;
        listColumns = { QStringLiteral("State"),         QStringLiteral("BillNO"),        QStringLiteral("ProviderNO"),
                        QStringLiteral("ProviderName"),  QStringLiteral("Complete_Date"), QStringLiteral("Complete_Time"),
                        QStringLiteral("Creator"),       QStringLiteral("Create_Date"),   QStringLiteral("Checker"),
                        QStringLiteral("Check_Date"),    QStringLiteral("Memo") };
        MasterCaptions << qMakePair(QStringLiteral("BillNO"), QStringLiteral("采购单号"))
                       << qMakePair(QStringLiteral("ProviderNO"), QStringLiteral("供应商编号"))
                       << qMakePair(QStringLiteral("ProviderName"), QStringLiteral("供应商名称"))
                       << qMakePair(QStringLiteral("Complete_Date"), QStringLiteral("交货日期"))
                       << qMakePair(QStringLiteral("Complete_Time"), QStringLiteral("交货时点"))
                       << qMakePair(QStringLiteral("Create_Date"), QStringLiteral("订货日期"));
    }
    if (sizes) {
        editor("IsUseSize", QStringLiteral("尺码："), EditorKind::Check, issuePlan ? 1 : 1, 2);
        SetCodeNames(editor("SizeTypeNO", QStringLiteral("尺码类型："), EditorKind::ComboList, issuePlan ? 1 : 1, 3), SizeTypes);
    }
}

// The order is fixed: FormShow reads the size setting into PurchaseSizes, and FormActivate decides
// by it whether sizes make up the line's quantity.
void TfrmStockPlanning::open()
{
    FormCreate();
    FormShow();
    FormActivate();
}

// Names the table that ties a bill line (ListNO, DetailNO) to a requirement line (MRID). Links go
// by DetailNO and not by the line's ID because a picked line has its DetailNO before it is ever
// stored.
QString TfrmStockPlanning::linkTable() const
{
    return m_plan ? QStringLiteral("OutPlanning_Detail") : QStringLiteral("StockPlanning_Detail");
}

// Starts with AND, so it must follow an existing WHERE condition. The creator filter narrows
// purchase orders only; issue plans are listed whoever made them.
QString TfrmStockPlanning::ListTail() const
{
    return QStringLiteral(" AND BillType=") + db::quoted(billTypeText()) + (m_plan ? QString() : dm().CreatorFilter)
           + QStringLiteral(" ORDER BY State, BillNO DESC");
}

QList<framework::ToolItem> TfrmStockPlanning::toolItems() const
{
    QList<framework::ToolItem> items = TfrmMaterialBill::toolItems();
    items << framework::ToolForm::item("bbSelect", m_plan ? QStringLiteral("选取订单物料需求...") : QStringLiteral("选取物料需求明细..."),
                                       QStringLiteral("Ctrl+O"));
    items.back().shortcut = QStringLiteral("Ctrl+O");
    // This method is const, but the buttons change the bill when they run, so they capture the
    // non-const pointer that self() gives.
    TfrmStockPlanning* w = self<TfrmStockPlanning>();
    items.back().run = [w] { w->bbSelectExecute(); };
    items.back().state = whileEditing();
    items.back().pick = true;
    if (!m_plan) {
        items << framework::ToolForm::item("bbDeductStock", QStringLiteral("扣库存量"), QStringLiteral("Ctrl+K"));
        items.back().shortcut = QStringLiteral("Ctrl+K");
        items.back().run = [w] { w->bbDeductStockExecute(); };
        items.back().state = whileEditing();
    }
    return items;
}

void TfrmStockPlanning::AdoItemBeforePost()
{
    // The base puts the line under its bill first (a typed line has no other
    // way to its ListNO).
    TfrmMaterialBill::AdoItemBeforePost();
    // A line typed by hand is numbered like a picked one, so that its links
    // (a later pick merging into it) and the purge find it.
    if (AdoItem.asInt(kDetailNO) == 0)
        AdoItem.setValue(kDetailNO, nextDetailNO(), true);
}

// Each refresh of the buttons also refreshes the line filter, because both depend on whether the
// bill is being edited. Callers that change that state rely on this call to bring hidden lines
// back or hide them again.
void TfrmStockPlanning::UpdateBillButtons(bool editingNow)
{
    TfrmMaterialBill::UpdateBillButtons(editingNow);
    applyBrowseFilter();
}

void TfrmStockPlanning::applyBrowseFilter()
{
    // A browsed purchase order shows what is to be bought; lines that stock
    // covers stay in the bill.
    if (m_plan || !AdoItem.active())
        return;
    // Qty is left empty when stock covers the need, and an empty quantity does not pass Qty>0.
    // While the bill is edited there is no filter, so that checking, numbering and deducting reach
    // every line.
    const QString want = editing() ? QString() : QStringLiteral("Qty>0");
    // The filter is touched only when it has to change, since this runs at each button refresh.
    if (AdoItem.filter() != want) {
        AdoItem.setFilter(want);
        AdoItem.setFiltered(!want.isEmpty());
    }
}

// The size setting and the report suffix are settled before the base shows the form. An issue plan
// always has PurchaseSizes 1, so the packaging variant and its report suffix apply to purchase
// orders only.
void TfrmStockPlanning::FormShow()
{
    PurchaseSizes = m_plan ? 1 : core::ReadUserSettings(dm().AppPath).PurchaseSizeCheck;
    ReportSuffix = PurchaseSizes == 0 ? QStringLiteral("_包装") : QString();
    TfrmMaterialBill::FormShow();
}

void TfrmStockPlanning::FormActivate()
{
    TfrmMaterialBill::FormActivate();
    // Packaging sizes are not pairs: they do not make the line's quantity.
    if (PurchaseSizes == 0)
        dm().form.QtyField.clear();
}

// Builds the column list by kind in display order, then sets the formats and footers. The hasField
// tests let the same code run when the opened lines lack one of the fields. The browse filter
// comes last, once the base has finished its own part.
void TfrmStockPlanning::AdoItemAfterOpen()
{
    core::TDM& d = dm();
    QList<QPair<QString, QString>> shown { { QStringLiteral("GoodsNO_BM"), QStringLiteral("物料编号") },
                                           { QStringLiteral("GoodsName"), QStringLiteral("物料名称") },
                                           { QStringLiteral("Unit"), QStringLiteral("单位") } };
    if (m_plan)
        shown << qMakePair(kQty, QStringLiteral("数量"));
    else
        shown << qMakePair(kMRQty, QStringLiteral("需求量")) << qMakePair(QStringLiteral("KCQty"), QStringLiteral("在库数"))
              << qMakePair(QStringLiteral("InPQty"), QStringLiteral("在途数")) << qMakePair(QStringLiteral("OutPQty"), QStringLiteral("待领数"))
              << qMakePair(kQty, QStringLiteral("需采购量"));
    shown << qMakePair(QStringLiteral("Price"), QStringLiteral("单价")) << qMakePair(QStringLiteral("Money"), QStringLiteral("金额"));
    if (!m_plan)
        shown << qMakePair(QStringLiteral("ControlPrice"), QStringLiteral("控制单价")) << qMakePair(QStringLiteral("ControlQty"), QStringLiteral("控制数量"));
    shown << qMakePair(QStringLiteral("SaleOrder"), QStringLiteral("指令单号")) << qMakePair(QStringLiteral("ProductNO"), QStringLiteral("产品货号"));
    if (m_plan)
        shown << qMakePair(QStringLiteral("P_Qty"), QStringLiteral("产品数量"));
    shown << qMakePair(QStringLiteral("Memo1"), QStringLiteral("备注"));
    showLineColumns(shown);
    if (m_plan) {
        captionHiddenLineColumns({ { kMRQty, QStringLiteral("需求数量") },
                                   { QStringLiteral("ControlPrice"), QStringLiteral("控制单价") },
                                   { QStringLiteral("ControlQty"), QStringLiteral("控制数量") } });
        // An issue plan is no purchase: nothing reads its controls.
        for (const char* f : { "ControlPrice", "ControlQty" })
            if (AdoItem.hasField(QLatin1String(f)))
                AdoItem.field(QLatin1String(f)).readOnly = true;
    }
    if (!m_plan)
        // Kept for their footers; the deduction fills them.
        for (const char* f : { "KCQty", "InPQty", "OutPQty" })
            if (AdoItem.hasField(QLatin1String(f)))
                AdoItem.field(QLatin1String(f)).visible = false;
    // The requirement quantity is the sum TakePick builds from the linked requirement lines; typed
    // over, it would no longer agree with them.
    for (const QString& f : { kMRQty, QStringLiteral("Unit") })
        if (AdoItem.hasField(f))
            AdoItem.field(f).readOnly = true;
    for (const char* f : { "MRQty", "KCQty", "InPQty", "OutPQty", "Qty" })
        if (AdoItem.hasField(QLatin1String(f)))
            AdoItem.field(QLatin1String(f)).displayFormat = core::DecimalFormatMask(d.sys.QtyPoint_G);
    if (AdoItem.hasField(QStringLiteral("Price")))
        AdoItem.field(QStringLiteral("Price")).displayFormat = core::DecimalFormatMask(d.sys.PricePoint);
    if (AdoItem.hasField(QStringLiteral("Money")))
        AdoItem.field(QStringLiteral("Money")).displayFormat = core::DecimalFormatMask(d.sys.MoneyPoint);
    lineFooters = { ColumnFooter { QStringLiteral("GoodsName"), FooterKind::Static, QStringLiteral("合计") },
                    ColumnFooter { kQty, FooterKind::Sum, {} }, ColumnFooter { QStringLiteral("Money"), FooterKind::Sum, {} } };
    if (!m_plan)
        for (const char* f : { "MRQty", "KCQty", "InPQty", "OutPQty" })
            lineFooters << ColumnFooter { QLatin1String(f), FooterKind::Sum, {} };
    TfrmMaterialBill::AdoItemAfterOpen();
    applyBrowseFilter();
}

// Links still waiting from an earlier pick are dropped first, or saving the new bill would write
// them under its number. If the base did not start a new bill, the header is not in an editing
// state and no defaults are set.
void TfrmStockPlanning::bbAddListClick()
{
    m_links.clear();
    TfrmMaterialBill::bbAddListClick();
    if (!AdoMaster.active() || !isEditing(AdoMaster))
        return;
    quietly([this] {
        AdoMaster.setValue(QStringLiteral("BillType"), billTypeText());
        // A plan starts with the system's default for using sizes. An order starts with a delivery
        // date three days ahead at midnight: created on the 10th, it proposes the 13th at 00:00.
        if (m_plan)
            AdoMaster.setValue(SizeUseField, dm().sys.DefaultUseSize ? 1 : 0);
        else
            AdoMaster.setValue(QStringLiteral("Complete_Date"), QDateTime(dm().clk().today().addDays(3), QTime(0, 0)));
    });
}

// Links picked but not saved go with the cancelled edit; otherwise the next save would insert them
// for lines that no longer exist.
void TfrmStockPlanning::bbCancelClick()
{
    m_links.clear();
    TfrmMaterialBill::bbCancelClick();
}

// The browse filter is lifted before editing starts, so that the lines covered by stock are there
// to be edited and checked. The closing UpdateBillButtons puts it back if the bill did not go into
// editing after all.
void TfrmStockPlanning::bbEditClick()
{
    AdoItem.setFilter(QString());
    AdoItem.setFiltered(false);
    TfrmMaterialBill::bbEditClick();
    if (!editing() && AdoMaster.active() && !AdoMaster.isEmpty())
        AdoMaster.edit();
    UpdateBillButtons(editing());
}

// Takes the supplier from the row the finder stands on. A cancelled dialog or an empty list leaves
// the header as it was. The row is read through a reference into the finder, so it must be used
// while the finder still exists.
void TfrmStockPlanning::ProviderButtonClick()
{
    framework::TfrmFindProviders finder(dm());
    finder.openOwnQuery();
    if (!dm().prompt().runDialog(finder) || !finder.DataSource1 || finder.DataSource1->isEmpty())
        return;
    const db::Dataset& r = *finder.DataSource1;
    quietly([&] {
        if (AdoMaster.state() == db::DatasetState::Browse)
            AdoMaster.edit();
        AdoMaster.setValue(QStringLiteral("ProviderNO"), r.asInt(QStringLiteral("ProviderNO")));
        AdoMaster.setValue(QStringLiteral("ProviderName"), r.asString(QStringLiteral("ProviderName")));
    });
}

// Returns a number above every one in use in three places: stored links, lines in the grid and
// links waiting to be saved. With highest numbers 4, 6 and 7 it gives 8; with none anywhere it
// gives 1. Stored links count because a deleted line's link stays until the save purges it, and a
// new line reusing its number would inherit that link.
int TfrmStockPlanning::nextDetailNO() const
{
    int top = dm().conn()
                  .scalar(QStringLiteral("SELECT MAX(DetailNO) FROM %1 WHERE ListNO = :l").arg(linkTable()),
                          { { QStringLiteral("l"), currentListNO() } })
                  .toInt();
    for (int row = 0; row < AdoItem.recordCount(); ++row)
        top = std::max(top, AdoItem.valueAt(row, kDetailNO).toInt());
    for (const auto& link : m_links)
        top = std::max(top, link.first);
    // The line being posted is counted above with its old (empty) number.
    return top + 1;
}

// ---- 选取 -------------------------------------------------------------------------------------

void TfrmStockPlanning::bbSelectExecute()
{
    if (!editing())
        return;
    // The pick starts from the stored lines: the clerk says whether his
    // unsaved lines may go before he picks, not after.
    if (!dropUnsavedLinesAsked())
        return;
    TfrmGetRequirementLines picker(dm(), m_plan);
    picker.FormShow();
    if (!dm().prompt().runDialog(picker) || !picker.accepted())
        return;
    TakePick(picker.AdoGetData);
}

// Adds the ticked requirement lines to the bill in memory; nothing is stored until the save. Each
// picked row either joins the line filled last or opens a new one, and each leaves one entry in
// m_links for writePlanning.
void TfrmStockPlanning::TakePick(db::Dataset& picked)
{
    core::TDM& d = dm();
    if (!picked.active())
        return;
    // With the filter on, recordCount and the loop below see only the ticked rows, so a picker
    // accepted without a tick ends here and leaves the bill untouched.
    picked.setFilter(QStringLiteral("IsGet= 1"));
    if (!connectionAlive() || picked.recordCount() == 0)
        return;
    // The pick starts from the stored lines (the clerk agreed before the
    // picker opened that the unsaved ones go).
    AdoItem.setFilter(QString());
    AdoItem.setFiltered(false);
    try {
        discardLines();
        LoadBillDetail();
    } catch (const db::DbError& e) {
        core::ShowDbError(d.prompt(), e);
        return;
    }
    // Cleared only after the reload has succeeded: the old links belonged to the unsaved lines
    // that were just dropped.
    m_links.clear();
    picked.first();
    // The supplier comes from the first ticked row alone, so the clerk is asked at most once
    // however many suppliers the picked rows name.
    if (!m_plan && proposedSupplierTaken(picked))
        quietly([&] {
            AdoMaster.setValue(QStringLiteral("ProviderNO"), picked.value(QStringLiteral("ProviderNO")));
            AdoMaster.setValue(QStringLiteral("ProviderName"), picked.value(QStringLiteral("ProviderName")));
        });
    const auto& sizes = core::SizeList(d);
    const int count = picked.recordCount();
    const int decimals = d.sys.QtyPoint_G;
    const QString listNO = currentListNO();
    // One below the next free number, because it is raised before each use. It must be read after
    // the old links are cleared and the lines reloaded, or numbers of dropped lines would still
    // count.
    int running = nextDetailNO() - 1;
    // The pick carries on from the last stored line, so its first row can merge into a line that
    // was already in the bill.
    if (!AdoItem.isEmpty())
        AdoItem.last();
    bool current = !AdoItem.isEmpty();
    bool processed = false;
    QString lastOrder;   // the order number this pick last put into the current line (issue plans)
    AdoItem.disableControls();
    // Runs on an exception too, so the grid cannot stay frozen or the progress bar remain half
    // full.
    framework::ScopeExit restore([&] {
        AdoItem.enableControls();
        setProgress(0, 0);
    });
    setProgress(0, count);
    // Rounds the finished sum, not each share: at 0 decimals three rows of 0.4 make 1.2 and give
    // 1, where rounding them one by one would give 0. That is why it waits until no more rows can
    // join the line.
    auto roundCurrent = [&] {
        AdoItem.edit();
        AdoItem.setValue(kQty, RoundHalfEven(AdoItem.asFloat(kMRQty), decimals));
        AdoItem.post();
    };
    quietly([&] {
        int n = 0;
        for (picked.first(); !picked.eof(); picked.next()) {
            // An order merges by material alone; a plan also needs the same product. Only the
            // current line is compared: for one material, plan rows with products P1, P2, P1 in
            // that order make three lines, while on an order they make one with product list
            // "P1/P2".
            const bool merge = current && AdoItem.asInt(QStringLiteral("GoodsNO")) == picked.asInt(QStringLiteral("GoodsNO"))
                               && (!m_plan || AdoItem.asString(QStringLiteral("ProductNO")) == picked.asString(QStringLiteral("ProductNO")));
            const QString order = picked.asString(QStringLiteral("SaleOrder"));
            if (merge) {
                AdoItem.edit();
                AdoItem.setValue(kMRQty, AdoItem.asFloat(kMRQty) + picked.asFloat(kQty), true);
                if (m_plan) {
                    AdoItem.setValue(QStringLiteral("P_Qty"), AdoItem.asFloat(QStringLiteral("P_Qty")) + picked.asFloat(QStringLiteral("P_Qty")));
                    if (order != lastOrder)
                        AdoItem.setValue(QStringLiteral("SaleOrder"), joinOnce(AdoItem.asString(QStringLiteral("SaleOrder")), order, 300));
                } else {
                    AdoItem.setValue(QStringLiteral("SaleOrder"), joinOnce(AdoItem.asString(QStringLiteral("SaleOrder")), order, 300));
                    AdoItem.setValue(QStringLiteral("ProductNO"),
                                     joinOnce(AdoItem.asString(QStringLiteral("ProductNO")), picked.asString(QStringLiteral("ProductNO")), 300));
                }
                // Sizes are added one by one, and a zero is skipped so that a size nobody needs
                // stays empty instead of showing 0.
                for (const auto& s : sizes)
                    if (picked.hasField(s.first) && picked.asFloat(s.first) != 0)
                        AdoItem.setValue(s.first, AdoItem.asFloat(s.first) + picked.asFloat(s.first));
                // A stored line may have no number yet. It needs one before the link below is
                // recorded, since the link finds its line by nothing else.
                if (AdoItem.asInt(kDetailNO) == 0)
                    AdoItem.setValue(kDetailNO, ++running, true);
            } else {
                // Closes the previous line before the next begins. If this pick has not yet filled
                // a line, the current one is a stored line, and its quantity must stay as it is.
                if (processed)
                    roundCurrent();
                AdoItem.append();
                AdoItem.setValue(QStringLiteral("ListNO"), listNO);
                // Numbered here and not left to AdoItemBeforePost, which would run the query of
                // nextDetailNO for every new line.
                AdoItem.setValue(kDetailNO, ++running, true);
                for (const char* f : { "GoodsNO", "GoodsNO_BM", "GoodsName", "Unit", "Price", "SaleOrder", "ProductNO" })
                    AdoItem.setValue(QLatin1String(f), picked.value(QLatin1String(f)), true);
                // The picked quantity goes into the requirement column. The quantity to buy or
                // issue stays unset until roundCurrent derives it from the full sum.
                AdoItem.setValue(kMRQty, picked.value(kQty), true);
                if (m_plan)
                    AdoItem.setValue(QStringLiteral("P_Qty"), picked.value(QStringLiteral("P_Qty")));
                const QString memo = picked.asString(QStringLiteral("Memo1")).trimmed();
                if (!memo.isEmpty())
                    AdoItem.setValue(QStringLiteral("Memo1"), memo.left(50));
                for (const auto& s : sizes)
                    if (picked.hasField(s.first) && picked.asFloat(s.first) != 0)
                        AdoItem.setValue(s.first, picked.value(s.first));
                current = true;
            }
            lastOrder = order;
            m_links << qMakePair(AdoItem.asInt(kDetailNO), picked.value(QStringLiteral("ID")).toLongLong());
            AdoItem.post();
            processed = true;
            setProgress(++n, count);
            if (picked.recNo() == picked.recordCount())
                break;
        }
        // The last line has no successor to trigger its rounding, so it is closed here.
        if (processed)
            roundCurrent();
    });
    AdoItem.first();
}

// Answers whether the picked row's supplier should replace the one in the header. It asks the
// clerk only when both are given and differ.
bool TfrmStockPlanning::proposedSupplierTaken(const db::Dataset& picked)
{
    // A requirement line without a supplier proposes none.
    const QString proposed = picked.asString(QStringLiteral("ProviderName")).trimmed();
    if (proposed.isEmpty())
        return false;
    // The header's supplier empty: the pick fills it.
    const QString chosen = AdoMaster.asString(QStringLiteral("ProviderName")).trimmed();
    if (chosen.isEmpty())
        return true;
    const qint64 chosenNo = AdoMaster.value(QStringLiteral("ProviderNO")).toLongLong();
    const qint64 proposedNo = picked.value(QStringLiteral("ProviderNO")).toLongLong();
    // Numbers decide when both sides have one, so the same supplier under a changed name raises no
    // question. If either number is missing, the names are compared instead.
    if (chosenNo != 0 && proposedNo != 0 ? chosenNo == proposedNo : chosen == proposed)
        return false;
    // The clerk orders from the supplier he chose unless he says otherwise:
    // the bill of materials only proposes one.
    return dm().prompt().confirm(QStringLiteral("本单的供应商是“%1”，选取的物料需求明细的供应商是“%2”。\n是否改用“%2”？")
                                     .arg(chosen, proposed),
                                 QStringLiteral("提示"), false);
}

// ---- 扣库存量 -----------------------------------------------------------------------------

double TfrmStockPlanning::StockQtyOf(core::TDM& dm, int goodsNO)
{
    // Sums the signed movements of the material over all depots, as no depot is named in the
    // condition. A material without movements gives a NULL sum, which reads as 0.
    return dm.conn()
        .scalar(QStringLiteral("SELECT SUM(Sign * Qty) AS Qty FROM V_GoodsStockMX WHERE (GoodsNO = :g)"), { { QStringLiteral("g"), goodsNO } })
        .toDouble();
}

// Leaves out the bill given by listNO: counted in, the order's own lines would look like goods
// already on the way and cancel the need they were made for.
double TfrmStockPlanning::OnOrderQtyOf(core::TDM& dm, int goodsNO, const QString& listNO)
{
    return dm.conn()
        .scalar(QStringLiteral("SELECT SUM(Qty) AS Qty FROM V_InPlanning WHERE ListNO <> :l AND (GoodsNO = :g)"),
                { { QStringLiteral("l"), listNO }, { QStringLiteral("g"), goodsNO } })
        .toDouble();
}

double TfrmStockPlanning::AwaitingIssueQtyOf(core::TDM& dm, int goodsNO, const QString& listNO)
{
    return dm.conn()
        .scalar(QStringLiteral("SELECT SUM(Qty) AS Qty FROM V_OutPlanning WHERE ListNO <> :l AND (GoodsNO = :g)"),
                { { QStringLiteral("l"), listNO }, { QStringLiteral("g"), goodsNO } })
        .toDouble();
}

// Quantity to buy = need - (stock + on order - awaiting issue). A need of 100 with 60 in stock, 30
// on order and 20 awaiting issue gives 100 - (60 + 30 - 20) = 30. With 150 in stock the result is
// -60, and the quantity is left empty, which also hides the line when browsing.
void TfrmStockPlanning::recomputeQty(db::Dataset& ds)
{
    const double d = ds.asFloat(kMRQty) - (ds.asFloat(QStringLiteral("KCQty")) + ds.asFloat(QStringLiteral("InPQty"))
                                           - ds.asFloat(QStringLiteral("OutPQty")));
    ds.setValue(kQty, d > 0 ? QVariant(d) : QVariant(), true);
}

// Fills the three deduction figures on each line from current data. Running it again replaces the
// earlier figures and does not deduct twice, because the quantity is always derived afresh from
// MRQty.
void TfrmStockPlanning::bbDeductStockExecute()
{
    if (m_plan || !editing() || !AdoItem.active())
        return;
    core::TDM& d = dm();
    const QString listNO = currentListNO();
    const int keep = AdoItem.recNo();
    const int count = AdoItem.recordCount();
    AdoItem.disableControls();
    framework::ScopeExit restore([&] {
        // The row is restored before the controls are enabled again, so the grid does not show the
        // walk through the lines.
        if (keep > 0)
            AdoItem.setRecNo(keep);
        AdoItem.enableControls();
        setProgress(0, 0);
    });
    setProgress(0, count);
    for (int row = 1; row <= count; ++row) {
        AdoItem.setRecNo(row);
        // A line typed by hand has no requirement quantity. Recomputed from a need of 0 with 60 in
        // stock it would come to -60, and the typed quantity would be lost, so such lines are
        // skipped.
        if (AdoItem.asFloat(kMRQty) != 0) {
            const int goodsNO = AdoItem.asInt(QStringLiteral("GoodsNO"));
            AdoItem.edit();
            // Each of these three writes passes through onFieldChange into recomputeQty, so the
            // quantity is right only after the third. Setting them without that handler would
            // leave it unchanged.
            AdoItem.setValue(QStringLiteral("KCQty"), StockQtyOf(d, goodsNO));
            AdoItem.setValue(QStringLiteral("InPQty"), OnOrderQtyOf(d, goodsNO, listNO));
            AdoItem.setValue(QStringLiteral("OutPQty"), AwaitingIssueQtyOf(d, goodsNO, listNO));
            AdoItem.post();
        }
        setProgress(row, count);
    }
}

// ---- save and delete ------------------------------------------------------------------------

bool TfrmStockPlanning::checkLines()
{
    // Purchases counted without sizes (采购_尺码 0) keep no sizes to check.
    const bool sizes = PurchaseSizes != 0;
    const int keep = AdoItem.recNo();
    for (int row = 1; row <= AdoItem.recordCount(); ++row) {
        AdoItem.setRecNo(row);
        QString refusal;
        if (AdoItem.asInt(QStringLiteral("GoodsNO")) == 0)
            refusal = QStringLiteral("[物料名称]不能为空，请先输入！");
        else if (m_plan && AdoItem.asFloat(kQty) == 0)
            refusal = QStringLiteral("[订购数量]不能为零，请先输入！");
        else if (!m_plan && AdoItem.asFloat(kQty) == 0 && AdoItem.asFloat(kMRQty) == 0)
            refusal = QStringLiteral("[需采购量]不能为零，请先输入！");
        else if (sizes)
            refusal = lineSizeRefusal(AdoItem, QStringLiteral("订购数量"));
        if (!refusal.isEmpty())
            return refuseLine(row, refusal);
    }
    if (keep > 0)
        AdoItem.setRecNo(keep);
    return true;
}

// Returns the text of a refusal, or an empty string to go on. Only links picked since the last
// save are tested, so a bill saved without a new pick takes no locks here.
QString TfrmStockPlanning::takeOpenQuantities()
{
    QStringList ids;
    for (const auto& link : std::as_const(m_links))
        ids << QString::number(link.second);
    if (ids.isEmpty())
        return {};
    db::Connection& c = dm().conn();
    framework::LockForSave(c, QStringLiteral("MaterielRequirement_Item"), ids);
    // A requirement line deleted since it was picked: its link would name nothing.
    ids.removeDuplicates();
    // The ids must be unique for this comparison, since COUNT finds each row once: 7, 7, 9 would
    // count 2 against a list of 3 and be refused though both rows exist.
    if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM MaterielRequirement_Item WHERE ID IN (%1)").arg(ids.join(QLatin1Char(','))))
            .toInt()
        < ids.size())
        return framework::SourceGoneRefusal(QStringLiteral("物料需求"));
    return {};
}

// Writes new links, bill and purge in that order. The purge compares the links with the stored
// lines, so it must follow writeBill: run earlier, it would delete the links of lines that are
// just being added.
void TfrmStockPlanning::writePlanning()
{
    db::Connection& c = dm().conn();
    const QString listNO = currentListNO();
    const QString links = linkTable();
    for (const auto& [detailNO, mrid] : m_links)
        c.exec(QStringLiteral("INSERT INTO %1 (ListNO, DetailNO, MRID) VALUES (:l, :d, :m)").arg(links),
               { { QStringLiteral("l"), listNO }, { QStringLiteral("d"), detailNO }, { QStringLiteral("m"), mrid } });
    writeBill();
    // Links of lines no longer in the bill go: their requirement lines are offered again.
    c.exec(QStringLiteral("DELETE FROM %1 WHERE ListNO = :l AND DetailNO NOT IN"
                          " (SELECT DetailNO FROM StockPlanning_Item WHERE ListNO = :l AND DetailNO IS NOT NULL)")
               .arg(links),
           { { QStringLiteral("l"), listNO } });
}

// Checks the header, posts a line still being typed so that the checks and the write include it,
// then checks the lines and saves. Any refusal returns with the bill still in editing and the
// picked links kept.
void TfrmStockPlanning::bbSaveClick()
{
    if (AdoMaster.asString(QStringLiteral("BillNO")).trimmed().isEmpty()) {
        dm().prompt().message(m_plan ? QStringLiteral("[计划单号]不能为空，请先输入！") : QStringLiteral("[采购单号]不能为空，请先输入！"),
                              QStringLiteral("提示"), core::Icon::Information, core::Ok, core::Ok);
        return;
    }
    if (!m_plan && !requireHeader(QStringLiteral("ProviderName"), QStringLiteral("供应商")))
        return;
    Q_EMIT focusLines();
    if (isEditing(AdoItem))
        AdoItem.post();
    if (!checkLines())
        return;
    // If the save fails, m_links stays filled, so the next attempt writes the same links again.
    if (!saveUnique([this] { writePlanning(); }))
        return;
    // Once stored, the links must go from memory, or a second save of the same bill would insert
    // them again.
    m_links.clear();
    LoadBillDetail();
    UpdateBillButtons(editing());
}

// Deletes the whole bill with its links. For an order, receipts are tested across all its stored
// lines first, so the clerk learns of the refusal before the base starts deleting.
void TfrmStockPlanning::bbAlldelClick()
{
    if (!AdoMaster.active() || AdoMaster.isEmpty())
        return;
    const QString listNO = currentListNO();
    if (!m_plan
        && dm().conn().scalar(QStringLiteral("SELECT COUNT(*) FROM GoodsIN_Item WHERE spID IN (SELECT ID FROM StockPlanning_Item WHERE ListNO = :l)"),
                              { { QStringLiteral("l"), listNO } }).toInt() > 0) {
        dm().prompt().message(kReceived, QStringLiteral("提示"), core::Icon::Warning, core::Ok, core::Ok);
        return;
    }
    // Handed to the base's delete through qryShare, so that the links go along with the bill and
    // its requirement lines can be picked again. It is plain text without parameters, hence the
    // quoted ListNO.
    qryShare << QStringLiteral("DELETE FROM %1\nWHERE ListNO=%2").arg(linkTable(), db::quoted(listNO));
    TfrmMaterialBill::bbAlldelClick();
}

// Calls TfrmBase2 directly, so anything TfrmMaterialBill does in its own version of this step is
// passed over; the reversal below does the same.
void TfrmStockPlanning::bbCheckupClick()
{
    framework::TfrmBase2::bbCheckupClick();
}

void TfrmStockPlanning::bbReCheckupClick()
{
    framework::TfrmBase2::bbReCheckupClick();
}

} // namespace materials
