/*
 * Runs the outgoing bill to a business partner in two kinds, a return to a supplier and a sale to
 * a customer, together with the picker that feeds returns from purchase receipts. Both kinds share
 * the same tables and most of the code; isReturn() decides captions, partner search, columns and
 * sources. For a return, bbSelectExecute gives the picker the bill's depot, the picker builds its
 * query from the filter boxes, and the ticked rows are appended as lines. Typed and picked
 * partners both end in takePartner. CheckBill then tests header and lines before the save.
 */
#include "materials/GoodsReIN.h"

#include "core/Routines.h"
#include "core/Sizes.h"
#include "core/SizeSql.h"
#include "core/Tints.h"
#include "framework/FindCustomers.h"
#include "framework/FindProviders.h"
#include "materials/GoodsStock.h"
#include "sales/SalesCommon.h"

namespace materials {

using framework::EditorKind;
using framework::HeaderEditor;

// ---- 选取采购入库明细 ----------------------------------------------------------------

TfrmGetDataGIn::TfrmGetDataGIn(core::TDM& dm, QObject* parent) : framework::TfrmGetBase1(dm, QStringLiteral("GetDataGIn"), parent)
{
    setCaption(QStringLiteral("选取采购入库明细"));
    // FormShow and BuildQuery address these boxes by name, so a renamed box has to be renamed
    // there as well.
    filters << filterControl("cbDate", QStringLiteral("入库日期："), EditorKind::Check)
            << filterControl("edFrom", QString(), EditorKind::Date) << filterControl("edTo", QStringLiteral("至"), EditorKind::Date)
            << filterControl("edCode", QStringLiteral("物料编号：")) << filterControl("edName", QStringLiteral("物料名称："))
            << filterControl("edProvider", QStringLiteral("供应商：")) << filterControl("edOrder", QStringLiteral("指令单号："))
            << filterControl("edProduct", QStringLiteral("产品货号：")) << filterControl("edMemo", QStringLiteral("备注："));
    // bbSelectExecute copies values out of this dataset by column name. A column dropped here or
    // from the SELECT in BuildQuery would be missing from the lines of the return.
    db::Dataset& ds = AdoGetData;
    DeclareColumn(ds, "ID", QStringLiteral("ID"), db::FieldType::Integer, false);
    DeclareColumn(ds, "spID", QStringLiteral("spID"), db::FieldType::Integer, false);
    DeclareColumn(ds, "BillNO", QStringLiteral("入库单号"));
    DeclareColumn(ds, "Create_Date", QStringLiteral("入库日期"), db::FieldType::DateTime);
    ds.field(QStringLiteral("Create_Date")).displayFormat = QStringLiteral("yyyy-M-d");
    DeclareColumn(ds, "ProviderNO", QStringLiteral("厂商编号"), db::FieldType::Integer);
    DeclareColumn(ds, "ProviderName", QStringLiteral("供应商"));
    DeclareColumn(ds, "GoodsNO", QStringLiteral("物料号"), db::FieldType::Integer, false);
    DeclareColumn(ds, "GoodsNO_BM", QStringLiteral("物料编号"));
    DeclareColumn(ds, "GoodsName", QStringLiteral("物料名称"));
    DeclareColumn(ds, "Unit", QStringLiteral("计量单位"));
    DeclareColumn(ds, "Price", QStringLiteral("进价"), db::FieldType::Float);
    DeclareColumn(ds, "Qty", QStringLiteral("入库数"), db::FieldType::Float);
    DeclareColumn(ds, "SaleOrder", QStringLiteral("指令单号"));
    DeclareColumn(ds, "ProductNO", QStringLiteral("产品货号"));
    DeclareColumn(ds, "Memo1", QStringLiteral("备注"));
    core::Tint(ds, QStringLiteral("Qty"), core::MoneyGreen, core::TintAt::Column);
    footers << framework::ColumnFooter { QStringLiteral("GoodsName"), framework::FooterKind::Static, QStringLiteral("合计") }
            << framework::ColumnFooter { QStringLiteral("Unit"), framework::FooterKind::Count, {} }
            << framework::ColumnFooter { QStringLiteral("Qty"), framework::FooterKind::Sum, {} };
}

// Sets the starting date range after the base has prepared the window. OrderDays gives its length,
// with 0 meaning 10: opened on the 20th, it runs from the 10th to the 20th, both included.
void TfrmGetDataGIn::FormShow()
{
    framework::TfrmGetBase1::FormShow();
    const QDate today = dm().clk().today();
    const int days = dm().sys.OrderDays == 0 ? 10 : dm().sys.OrderDays;
    setFilterText(QStringLiteral("cbDate"), QStringLiteral("1"));
    // The text must keep the form yyyy-MM-dd. BuildQuery parses it with the same pattern and drops
    // a bound it cannot read.
    setFilterText(QStringLiteral("edFrom"), today.addDays(-days).toString(QStringLiteral("yyyy-MM-dd")));
    setFilterText(QStringLiteral("edTo"), today.toString(QStringLiteral("yyyy-MM-dd")));
    dm().form.PickerShowsSizes = true;
}

// Starts from a fixed condition and adds one AND part for each box that is filled. Receipt lines
// without a spID are left out, since the return line carries that number on. The conditions on b
// also drop lines whose receipt header is not found, despite the outer join.
QString TfrmGetDataGIn::BuildQuery()
{
    core::TDM& dm = this->dm();
    const db::Dialect& dl = dm.conn().dialect();
    // Receipt lines of the return's depot only: a return can send back only
    // what that depot received.
    QString sql = QStringLiteral("SELECT a.IsGet, a.ID, a.spID, b.BillNO, b.Create_Date, b.ProviderNO, b.ProviderName,"
                                 " a.GoodsNO, a.GoodsNO_BM, a.GoodsName, a.Unit, a.Price, a.Qty, a.SaleOrder, a.ProductNO, a.Memo1")
                  + core::SizeFieldList(dm, QStringLiteral("a"))
                  + QStringLiteral(" FROM GoodsIN_Item a LEFT OUTER JOIN GoodsIN_Master b ON a.ListNO = b.ListNO"
                                   " WHERE (b.BillType = 1) AND (a.spID IS NOT NULL) AND (b.DepotNO = ")
                  + db::quoted(DepotNO) + QLatin1Char(')');
    // Without the tick, both dates are ignored and receipts of any age are listed.
    if (filterText(QStringLiteral("cbDate")) == QLatin1String("1")) {
        const QDate from = QDate::fromString(filterText(QStringLiteral("edFrom")), QStringLiteral("yyyy-MM-dd"));
        const QDate to = QDate::fromString(filterText(QStringLiteral("edTo")), QStringLiteral("yyyy-MM-dd"));
        // Each bound stands alone: an unreadable or empty date drops only its own side of the
        // range.
        if (from.isValid())
            sql += QStringLiteral(" AND b.Create_Date >= ") + dl.dayStartLiteral(from);
        // The upper bound is the start of the following day, exclusive. With the 20th entered, a
        // receipt made at 15:00 on the 20th is still found; comparing with the 20th itself would
        // lose it.
        if (to.isValid())
            sql += QStringLiteral(" AND b.Create_Date < ") + dl.dayStartLiteral(to.addDays(1));
    }
    // Matches against the material records and not the text kept on the receipt line, so a
    // material is found by its present code or name. The condition sits inside the subquery's
    // brackets, which keeps an OR in it from loosening the other filters.
    auto material = [&](const char* box, const QString& condition) {
        if (!filterText(QLatin1String(box)).isEmpty())
            sql += QStringLiteral(" AND (a.GoodsNO IN (SELECT GoodsNO FROM Goods WHERE ") + condition + QStringLiteral("))");
    };
    const QString name = filterText(QStringLiteral("edName"));
    material("edCode", containsCondition(QStringLiteral("GoodsNO_BM"), filterText(QStringLiteral("edCode"))));
    // The typed text may match either the name or the Recoll column; one of them is enough.
    material("edName", containsCondition(QStringLiteral("GoodsName"), name) + QStringLiteral(" OR ")
                           + containsCondition(QStringLiteral("Recoll"), name));
    const QString provider = filterText(QStringLiteral("edProvider"));
    // The supplier too is searched in its own table and joined by number, so a receipt is found
    // even if the name stored on it differs from the present one.
    if (!provider.isEmpty())
        sql += QStringLiteral(" AND (b.ProviderNO IN (SELECT ProviderNO FROM Providers WHERE ")
               + containsCondition(QStringLiteral("ProviderName"), provider) + QStringLiteral(" OR ")
               + containsCondition(QStringLiteral("Recoll"), provider) + QStringLiteral("))");
    // These three are tested on the receipt line itself, as there is no separate record to look
    // them up in. An empty box adds no condition.
    for (const auto& [box, expr] : { std::pair { "edOrder", "a.SaleOrder" }, std::pair { "edProduct", "a.ProductNO" },
                                     std::pair { "edMemo", "a.Memo1" } }) {
        const QString t = filterText(QLatin1String(box));
        if (!t.isEmpty())
            sql += QStringLiteral(" AND ") + containsCondition(QLatin1String(expr), t);
    }
    // Lines of one receipt stay together, in the order of their IDs.
    return sql + QStringLiteral(" ORDER BY b.BillNO, a.ID");
}

void TfrmGetDataGIn::bbFindExecute()
{
    // The query must be in place before the base's find runs. It is rebuilt on each find, so
    // changes in the boxes take effect.
    dm().form.PickerSQL = BuildQuery();
    framework::TfrmGetBase1::bbFindExecute();
    const core::SysParams& s = dm().sys;
    // Prices and quantities have separate decimal settings; the formats are set again after each
    // find.
    AdoGetData.field(QStringLiteral("Price")).displayFormat = core::DecimalFormatMask(s.PricePoint);
    AdoGetData.field(QStringLiteral("Qty")).displayFormat = core::DecimalFormatMask(s.QtyPoint_G);
    // A picked line is the receipt line's material, price, order and
    // product (with isMustUseGIN the return cannot change its material at
    // all): only what goes back - 入库数 and its sizes - is typed here, a
    // double click on any other cell ticks the row.
    typeOnlyTickAnd(QStringLiteral("Qty"));
}

// ---- the return window ----------------------------------------------------------------

TfrmGoodsReIN::TfrmGoodsReIN(core::TDM& dm, QObject* parent)
    : TfrmGoodsReIN(dm, OutgoingKind::ReturnToSupplier, QStringLiteral("厂商退货管理"), ModuleNo, QStringLiteral("TH"), parent)
{
}

// The shared constructor for both kinds. The public one passes ReturnToSupplier with its own
// caption, module number and prefix. The kind fixes the bill type, whose number ProviderNO holds,
// and the wording of the header.
TfrmGoodsReIN::TfrmGoodsReIN(core::TDM& dm, OutgoingKind kind, const QString& caption, int moduleNo, const QString& prefix,
                             QObject* parent)
    : TfrmOutgoingBill(dm, kind, caption, moduleNo, parent)
{
    MasterTable = QStringLiteral("GoodsOut_Master");
    ItemTable = QStringLiteral("GoodsOut_Item");
    FindView = QStringLiteral("V_GoodsOut");
    // Both kinds live in GoodsOut_Master, so the bill type is what tells them apart: 3 for a
    // return, 7 for any other kind passed in.
    BillType = kind == OutgoingKind::ReturnToSupplier ? 3 : 7;
    BillPrefix = prefix;
    // A sale keeps its customer's number where a return keeps the supplier's.
    nameRecords(AdoMaster, QStringLiteral("ProviderNO"),
                kind == OutgoingKind::ReturnToSupplier ? framework::NamedKind::Provider : framework::NamedKind::Customer,
                QStringLiteral("ProviderName"));
    LineSizes = true;
    FixDepotWithLines = true;
    TypedLinesTakeStock = true;
    AdoMaster.setSql(QStringLiteral("SELECT *\nFROM GoodsOut_Master"));
    AdoItem.setSql(QStringLiteral("SELECT *\nFROM GoodsOut_Item"));
    AddMoneyField();
    AddDepotLookup(isReturn() ? QStringLiteral("退货仓库") : QStringLiteral("仓库名称"));
    // Only a changed partner name starts a search, and only while lookups are on. takePartner and
    // the restoring of an old name write quietly and so do not come back here.
    AdoMaster.onFieldChange = [this](db::Dataset&, const QString& field) {
        if (!lookupOff() && field.compare(QLatin1String("ProviderName"), Qt::CaseInsensitive) == 0)
            findPartner();
    };
    // Comes last because the header is built from the kind and settings established above.
    buildHeader();
}

void TfrmGoodsReIN::open()
{
    FormCreate();
    FormShow();
    FormActivate();
}

void TfrmGoodsReIN::buildHeader()
{
    core::TDM& d = dm();
    // Read before the editors are made, and kept: the payment box lists these values and
    // bbAddListClick takes the first of them for a new bill.
    PayTypes = LookupList(d, QStringLiteral("收款方式"));
    LoadDepotsAndSizeTypes();
    const QString partner = isReturn() ? QStringLiteral("供应商") : QStringLiteral("客户名称");
    const QString depotCaption = isReturn() ? QStringLiteral("退货仓库") : QStringLiteral("仓库名称");
    auto editor = [this](const char* field, const QString& caption, EditorKind kind, int row, int col) -> HeaderEditor& {
        return sales::AddEditor(headerEditors, field, caption, kind, row, col);
    };
    // Emptied first, so that building the header again does not double the editors.
    headerEditors.clear();
    editor("BillNO", QStringLiteral("单据编号："), EditorKind::Text, 0, 0);
    auto& partnerBox = editor("ProviderName", partner + QStringLiteral("："), EditorKind::Button, 0, 1);
    partnerBox.onButton = [this] { PartnerButtonClick(); };
    // The list home must match the finder opened by PartnerButtonClick: suppliers for a return,
    // customers for a sale.
    partnerBox.listHome = isReturn() ? framework::ProvidersHome() : framework::CustomersHome();
    // The form keeps the depot read-only while the bill has lines.
    auto& depot = SetCodeNames(editor("DepotNO", depotCaption + QStringLiteral("："), EditorKind::ComboList, 0, 2), Depots);
    depot.tag = 8;
    editor("PayType", QStringLiteral("收款方式："), EditorKind::ComboList, 1, 0).pickList = PayTypes;
    // The empty first entry leaves the tax status open. New bills start with it, and CheckBill
    // does not ask for a choice.
    editor("HaveTax", QStringLiteral("税金状态："), EditorKind::ComboList, 1, 1).pickList =
        QStringList { QString(), QStringLiteral("不含税"), QStringLiteral("含税") };
    if (!d.sys.isNoUseSize) {
        editor("IsUseSize", QStringLiteral("尺码："), EditorKind::Check, 1, 2);
        SetCodeNames(editor("SizeTypeNO", QStringLiteral("尺码类型："), EditorKind::ComboList, 1, 3), SizeTypes);
    }
    editor("Creator", QStringLiteral("制单人："), EditorKind::Label, 2, 0);
    editor("Create_Date", QStringLiteral("制单日期："), EditorKind::Date, 2, 1);
    editor("Memo", QStringLiteral("备注说明："), EditorKind::Text, 3, 0).columnSpan = 3;

    MasterCaptions = CommonCaptions();
    // The columns are called Provider in both kinds, so the caption is what tells the user whether
    // a supplier or a customer is meant.
    MasterCaptions << qMakePair(QStringLiteral("ProviderNO"), isReturn() ? QStringLiteral("厂商编号") : QStringLiteral("客户编号"))
                   << qMakePair(QStringLiteral("ProviderName"), partner)
                   << qMakePair(QStringLiteral("PayType"), QStringLiteral("付款方式"))
                   << qMakePair(QStringLiteral("HaveTax"), QStringLiteral("税金状态"));
    listColumns = { QStringLiteral("State"),    QStringLiteral("BillNO"),  QStringLiteral("ProviderNO"), QStringLiteral("ProviderName"),
                    QStringLiteral("DepotNO"),  QStringLiteral("Depot"),   QStringLiteral("PayType"),    QStringLiteral("HaveTax"),
                    QStringLiteral("Creator"),  QStringLiteral("Create_Date"), QStringLiteral("Checker"), QStringLiteral("Check_Date"),
                    QStringLiteral("Memo") };
}

QList<framework::ToolItem> TfrmGoodsReIN::toolItems() const
{
    QList<framework::ToolItem> items = TfrmOutgoingBill::toolItems();
    // Only a return can draw on purchase receipts; a sale keeps the base's tools unchanged.
    if (isReturn()) {
        items << framework::ToolForm::item("bbSelect", QStringLiteral("选取采购入库单..."), QStringLiteral("Ctrl+O"));
        items.back().shortcut = QStringLiteral("Ctrl+O");
        items.back().run = [w = self<TfrmGoodsReIN>()] { w->bbSelectExecute(); };
        items.back().state = whileEditing();
        items.back().pick = true;
    }
    return items;
}

void TfrmGoodsReIN::FormShow()
{
    TfrmOutgoingBill::FormShow();
    // Replaces the entry at index 3 by position, so it has to follow the base's FormShow, and that
    // entry must already exist. A change in the order of the base's list would make this overwrite
    // a different field.
    NoCopyFields[3] = QStringLiteral("StockQty");
}

void TfrmGoodsReIN::AdoItemAfterOpen()
{
    QList<QPair<QString, QString>> columns { { QStringLiteral("GoodsNO_BM"), QStringLiteral("物料编号") },
                                             { QStringLiteral("GoodsName"), QStringLiteral("物料名称") },
                                             { QStringLiteral("Unit"), QStringLiteral("单位") },
                                             { QStringLiteral("Qty"), QStringLiteral("数量") },
                                             { QStringLiteral("Price"), QStringLiteral("单价") },
                                             { QStringLiteral("Money"), QStringLiteral("金额") } };
    // Order and product number are shown on returns, where bbSelectExecute fills them from the
    // receipt line. A sale goes straight from the money to the memo.
    if (isReturn())
        columns << qMakePair(QStringLiteral("SaleOrder"), QStringLiteral("指令单号"))
                << qMakePair(QStringLiteral("ProductNO"), QStringLiteral("产品货号"));
    columns << qMakePair(QStringLiteral("Memo1"), QStringLiteral("备注"));
    ShowOutgoingLines(columns);
    // Lines come only from receipt lines when isMustUseGIN is on.
    SetLineColumnsReadOnly(isReturn() && dm().sys.isMustUseGIN);
    TfrmOutgoingBill::AdoItemAfterOpen();
}

void TfrmGoodsReIN::bbAddListClick()
{
    TfrmOutgoingBill::bbAddListClick();
    // The base may end without a new bill open for editing; the defaults must then not be written
    // to whatever bill is shown.
    if (!editing())
        return;
    quietly([this] {
        // With an empty list, value(0) yields an empty text and no error. The payment type is then
        // left for the clerk, as CheckBill requires it.
        AdoMaster.setValue(QStringLiteral("PayType"), PayTypes.value(0));
        AdoMaster.setValue(QStringLiteral("HaveTax"), QString());
    });
}

// ---- save -------------------------------------------------------------------------------

bool TfrmGoodsReIN::CheckBill()
{
    // Bill number, partner, payment type and depot are tested in this order, and the first one
    // missing ends the check. The lines are looked at only once the header is complete.
    if (!requireBillNO())
        return false;
    if (!requireHeader(QStringLiteral("ProviderName"), isReturn() ? QStringLiteral("供应商") : QStringLiteral("客户名称"))
        || !requireHeader(QStringLiteral("PayType"), QStringLiteral("收款方式"))
        || !requireHeader(QStringLiteral("DepotNO"), isReturn() ? QStringLiteral("退货仓库") : QStringLiteral("仓库名称")))
        return false;
    return CheckLines(false);
}

QString TfrmGoodsReIN::StockRefusal() const
{
    return ShortStockMessage(isReturn() ? QStringLiteral("退货") : QStringLiteral("销售"));
}

// Names the sources whose material a line must keep. A return adds one to the base's: a line with
// a spID is held to the material of that StockPlanning_Item row. The spID comes from the receipt
// line but is not the receipt line's own ID.
QList<framework::SourceModel> TfrmGoodsReIN::pickedMaterials() const
{
    if (!isReturn())
        return TfrmOutgoingBill::pickedMaterials();
    framework::SourceModel receipt { QStringLiteral("spID"), QStringLiteral("StockPlanning_Item"), QStringLiteral("ID"),
                                     QStringLiteral("采购入库") };
    receipt.kept = framework::SourceModel::Kept::Material;
    return TfrmOutgoingBill::pickedMaterials() << receipt;
}

// ---- supplier or customer ----------------------------------------------------------------

void TfrmGoodsReIN::takePartner(int number, const QString& name)
{
    // Writes number and name as a pair, opening the bill for editing if it is only being viewed.
    // For a sale the number is the customer's, although the field is ProviderNO. Number 0 with an
    // empty name clears the partner.
    quietly([&] {
        if (AdoMaster.state() == db::DatasetState::Browse)
            AdoMaster.edit();
        AdoMaster.setValue(QStringLiteral("ProviderNO"), number);
        AdoMaster.setValue(QStringLiteral("ProviderName"), name);
    });
}

// Has three outcomes. A match writes the number and the name as the search returned it; text
// without a match puts the old name back; an emptied box skips the search and clears number and
// name together.
void TfrmGoodsReIN::findPartner()
{
    const QString typed = AdoMaster.asString(QStringLiteral("ProviderName")).trimmed();
    QString name = typed;
    QString area;
    int number = 0;
    if (!typed.isEmpty())
        number = isReturn() ? framework::FindProvider(dm(), 0, name) : framework::FindCustomer(dm(), 0, name, area);
    // Number 0 alone is not a failure, since an emptied box gives it as well. Only text that was
    // typed and not matched is undone.
    if (number == 0 && !typed.isEmpty()) {
        // Text that names no supplier (customer), or a finder closed, leaves
        // the bill with the one it had.
        quietly([&] {
            AdoMaster.setValue(QStringLiteral("ProviderName"), headerValueBefore(QStringLiteral("ProviderName")));
        });
        return;
    }
    takePartner(number, name);
}

void TfrmGoodsReIN::PartnerButtonClick()
{
    // Held through the common base, so the rest of the method serves both kinds. Key and name
    // columns are asked of the finder, because suppliers and customers keep them under different
    // names.
    std::unique_ptr<framework::TfrmFindPartners> finder;
    if (isReturn())
        finder = std::make_unique<framework::TfrmFindProviders>(dm());
    else
        finder = std::make_unique<framework::TfrmFindCustomers>(dm());
    finder->openOwnQuery();
    // A dialog closed without a choice, or a finder without rows, changes nothing on the bill.
    if (dm().prompt().runDialog(*finder) && finder->DataSource1 && !finder->DataSource1->isEmpty()) {
        const db::Dataset& r = *finder->DataSource1;
        const framework::PartnerTable& t = finder->partnerTable();
        takePartner(r.asInt(t.keyField), r.asString(t.nameField));
    }
}

// ---- 选取采购入库单 ------------------------------------------------------------------------

void TfrmGoodsReIN::bbSelectExecute()
{
    // Tested here too and not left to the tool's state alone, as the method is callable by other
    // ways than the button.
    if (!isReturn() || !editing())
        return;
    core::TDM& d = dm();
    // The picked lines go in after the lines are read again: asked before the pick.
    if (!dropUnsavedLinesAsked())
        return;
    TfrmGetDataGIn picker(d);
    // The depot must be set before the picker searches, because BuildQuery puts it into the fixed
    // condition. FormShow is then called here to fill the date range.
    picker.DepotNO = depotNO();
    picker.FormShow();
    // The dialog may stay open for a long time, so the connection is tested again before the lines
    // are touched.
    if (!d.prompt().runDialog(picker) || !picker.accepted() || !connectionAlive())
        return;
    // From here the dataset shows ticked rows only, so the count below is the number picked. With
    // none ticked the method ends before the lines are reloaded.
    picker.AdoGetData.setFilter(QStringLiteral("IsGet= 1"));
    if (picker.AdoGetData.recordCount() == 0 || !ReloadLinesForPick())
        return;
    const auto& sizes = core::SizeList(d);
    AppendPickedLines(picker.AdoGetData, [&](const db::Dataset& row) {
        // The line takes over the receipt line's identity and price as they stand. spID is the
        // link that pickedMaterials later checks the material against.
        for (const char* f : { "spID", "GoodsNO", "GoodsNO_BM", "GoodsName", "Unit", "Price", "SaleOrder", "ProductNO" })
            AdoItem.setValue(QLatin1String(f), row.value(QLatin1String(f)), true);
        const QString memo = row.asString(QStringLiteral("Memo1")).trimmed();
        // A blank memo is not written, so it cannot overwrite what the new line already holds.
        if (!memo.isEmpty())
            AdoItem.setValue(QStringLiteral("Memo1"), memo);
        // Size columns depend on the settings and may be missing from the picker, hence hasField.
        // Sizes of zero or less are not carried over.
        for (const auto& s : sizes)
            if (row.hasField(s.first) && row.asFloat(s.first) > 0)
                AdoItem.setValue(s.first, row.value(s.first));
        // Written after the sizes, so the picked total is the one that stands, whatever the size
        // writes did to the quantity.
        AdoItem.setValue(QStringLiteral("Qty"), row.value(QStringLiteral("Qty")));
        // The same figure is kept as the line's stock quantity. If the clerk cuts a receipt line
        // of 100 to 30 in the picker, both Qty and StockQty become 30, not 100.
        AdoItem.setValue(QStringLiteral("StockQty"), row.value(QStringLiteral("Qty")));
    });
}

} // namespace materials
