/*
 * Runs the incoming material bills kept in GoodsIN_Master and GoodsIN_Item: one window class
 * serves receipts from suppliers, workshop returns and outside machining, and the kind given to
 * its constructor decides header, columns, checks and totals. A typed edit goes through the field
 * handlers, which resolve a supplier, open the piece conversion dialog or pass the change on to
 * the handler installed before. Saving posts the open line, checks header and lines, writes the
 * bill and then lets waiting lines take from its batches. Receipt lines may point through spID at
 * a purchase line, whose price and open quantity then limit them. Each line is itself a stock
 * batch, so deleting a line or a bill first asks whether its batches are still free.
 */
#include "materials/GoodsIN.h"

#include "core/Routines.h"
#include "core/Sizes.h"
#include "core/SizeSql.h"
#include "core/StockChecks.h"
#include "core/Tints.h"
#include "db/NullMath.h"
#include "framework/FindProviders.h"
#include "framework/LockedSave.h"
#include "framework/ToolForm.h"
#include "materials/PurchasePicker.h"
#include "materials/Settle.h"
#include "materials/StockPickers.h"
#include "materials/StockModel.h"
#include "sales/SalesCommon.h"

#include <QMap>
#include <cmath>

namespace materials {

using framework::ColumnFooter;
using framework::EditorKind;
using framework::FooterKind;
using framework::HeaderEditor;

namespace {

const QString kQty = QStringLiteral("Qty");
// Used by machining bills only: the quantity handed out, where Qty is the quantity that came back.
const QString kQty1 = QStringLiteral("Qty1");
const QString kPrice = QStringLiteral("Price");
const QString kPieceText = QStringLiteral("PieceText");
// Holds the ID of the StockPlanning_Item row a receipt line is received against; 0 or empty means
// the line has no purchase line and no purchase limits.
const QString kSpID = QStringLiteral("spID");

bool isEditing(const db::Dataset& ds)
{
    // A freshly appended row is in Insert, not Edit, so both states have to count as open for
    // changes.
    return ds.state() == db::DatasetState::Edit || ds.state() == db::DatasetState::Insert;
}

// A number as the general format writes it (no trailing zeros).
QString general(double v)
{
    // Fifteen significant digits hide binary rounding: 0.1 + 0.2 is written as 0.3, and 2.50 as
    // 2.5.
    return QString::number(v, 'g', 15);
}

// Adds a column that has no counterpart in the table. It is kept out of updates, and its value
// comes from the onCalcFields handler that declareLines installs.
void calculated(db::Dataset& ds, const char* name, const QString& label)
{
    db::FieldDef f;
    f.name = QLatin1String(name);
    f.type = db::FieldType::Float;
    f.kind = db::FieldKind::Calculated;
    f.displayLabel = label;
    f.inUpdate = false;
    ds.addField(f);
}

} // namespace

// ---- 计量单位转换 ------------------------------------------------------------------

TfrmChooseDlg2::TfrmChooseDlg2(core::TDM& dm, int goodsNO, const QString& typed) : m_dm(dm)
{
    // Read before any early return below, so the list of units is filled even when the typed text
    // or the material turns out to be unusable.
    for (const QVariantMap& r : dm.conn().rows(QStringLiteral("SELECT DISTINCT Unit1 FROM Goods WHERE Unit1 IS NOT NULL ORDER BY Unit1")))
        if (!r.first().toString().isEmpty())
            pieceUnits << r.first().toString();
    // The typed text is split into a count and the unit after it, for example "3箱" into 3 and "箱".
    // If that fails, the figures are not filled and valid is not set.
    double number = 0;
    QString rest;
    if (!core::SplitNumberAndUnit(typed.trimmed(), number, rest))
        return;
    const auto rowsVec = dm.conn().rows(
        QStringLiteral("SELECT Unit, CostPrice, Rate1, Unit1 FROM Goods WHERE (GoodsNO = :g)"), { { QStringLiteral("g"), goodsNO } });
    const QList<QVariantMap> rows(rowsVec.begin(), rowsVec.end());
    if (rows.isEmpty())
        return;
    const QVariantMap& g = rows.first();
    valid = true;
    Piece = number;
    Unit = ColumnValue(g, QStringLiteral("Unit")).toString();
    // The piece unit stored with the material wins over the typed one; the typed unit is used only
    // where the material has none.
    PieceUnit = ColumnValue(g, QStringLiteral("Unit1")).toString().trimmed();
    if (PieceUnit.isEmpty())
        PieceUnit = rest.trimmed();
    CostPrice = ColumnValue(g, QStringLiteral("CostPrice")).toDouble();
    Rate = ColumnValue(g, QStringLiteral("Rate1")).toDouble();
    // A missing, zero or negative rate counts as 1, so a piece equals one main unit and the
    // divisions by Rate in the setters stay defined.
    if (Rate <= 0)
        Rate = 1;
    // Rate is main units per piece. With 3 pieces, a rate of 20 and a cost price of 1.5 this gives
    // Qty 60 and PiecePrice 30, and both views are worth 90.
    Qty = Piece * Rate;
    PiecePrice = CostPrice * Rate;
}

// The quantity leads and the piece count follows, fractions included: 50 at a rate of 20 becomes
// 2.5 pieces. Rate and prices stay as they are.
void TfrmChooseDlg2::setQty(double v)
{
    Qty = v;
    if (Rate <= 0)
        Rate = 1;
    Piece = Qty / Rate;
}

// The counterpart of setQty: the count leads and the quantity follows, again without touching a
// price.
void TfrmChooseDlg2::setPiece(double v)
{
    Piece = v;
    Qty = Piece * Rate;
}

// Piece count and piece price are held fixed, so the line keeps its value. With 3 pieces at 30,
// raising the rate from 20 to 24 makes Qty 72 and CostPrice 1.25, which is still 90. A rate of 0
// or less is taken as 1.
void TfrmChooseDlg2::setRate(double v)
{
    Rate = v <= 0 ? 1 : v;
    Qty = Piece * Rate;
    CostPrice = PiecePrice / Rate;
}

// The price per main unit leads here and the piece price is derived; setPiecePrice goes the other
// way. Each assigns both fields, so the pair agrees whichever was typed last.
void TfrmChooseDlg2::setCostPrice(double v)
{
    CostPrice = v;
    PiecePrice = CostPrice * Rate;
}

void TfrmChooseDlg2::setPiecePrice(double v)
{
    PiecePrice = v;
    if (Rate <= 0)
        Rate = 1;
    CostPrice = PiecePrice / Rate;
}

// Builds the text the line stores as its piece count, from the current figures and not from what
// was first typed, so changes made in the dialog show up in it.
QString TfrmChooseDlg2::pieceText() const
{
    return general(Piece).trimmed() + PieceUnit.trimmed();
}

// ---- the incoming window ---------------------------------------------------------------

TfrmGoodsIN::TfrmGoodsIN(core::TDM& dm, QObject* parent)
    : TfrmGoodsIN(dm, Kind::Receipt, QStringLiteral("物料入库管理"), ModuleNo, QStringLiteral("RK"), parent)
{
}

// All kinds end up here. The number of the kind becomes BillType, so renumbering the Kind values
// would change which type of bill a window works with.
TfrmGoodsIN::TfrmGoodsIN(core::TDM& dm, Kind kind, const QString& caption, int moduleNo, const QString& prefix, QObject* parent)
    : TfrmMaterialBill(dm, caption, moduleNo, parent), m_kind(kind)
{
    MasterTable = QStringLiteral("GoodsIN_Master");
    ItemTable = QStringLiteral("GoodsIN_Item");
    FindView = QStringLiteral("V_GoodsIN");
    BillType = int(kind);
    BillPrefix = prefix;
    LineSizes = true;
    nameRecords(AdoMaster, QStringLiteral("ProviderNO1"), framework::NamedKind::Provider, QStringLiteral("ProviderName1"));
    AdoMaster.setSql(QStringLiteral("SELECT *\nFROM GoodsIN_Master"));
    AdoItem.setSql(QStringLiteral("SELECT *\nFROM GoodsIN_Item"));
    declareLines();
    AddDepotLookup(kind == Kind::WorkshopReturn ? QStringLiteral("仓库名称") : QStringLiteral("收料仓库"));
    // Only receipts can come from a purchase order, so the link on spID is declared for them
    // alone; PurchaseControl and pickedMaterials make the same distinction.
    if (kind == Kind::Receipt) {
        // A line received against a purchase line.
        framework::SourceLink purchase;
        purchase.column = QStringLiteral("spID");
        purchase.table = QStringLiteral("StockPlanning_Item");
        purchase.noun = QStringLiteral("采购订单");
        linkSources(purchase);
    }

    // The handler installed so far is kept and called at the end of the new one. Assigning without
    // keeping it would lose the lookups it does, so this has to stay after the setup that installs
    // it.
    const auto lookup = AdoItem.onFieldChange;
    AdoItem.onFieldChange = [this, lookup](db::Dataset& ds, const QString& field) {
        if (!lookupOff()) {
            // Piece counts do not apply to machining bills, so there the field falls through to
            // the earlier handler like any other.
            if (m_kind != Kind::Machining && field.compare(kPieceText, Qt::CaseInsensitive) == 0) {
                pieceTextTyped();
                return;
            }
            // Only a quantity typed by the user gets here with lookups on. The conversion dialog
            // and the purchase picker write Qty inside quietly, so the piece text they leave is
            // not wiped by their own assignment.
            if (m_kind != Kind::Machining && field.compare(kQty, Qt::CaseInsensitive) == 0) {
                // A quantity typed in the main unit: the piece count no longer says it.
                quietly([&] { ds.setValue(kPieceText, QVariant()); });
                return;
            }
            // The typed text may stand for an entry of Processings. The field is written back only
            // when the entry differs from the text, and quietly, so that the handler does not
            // start again on its own change.
            if (m_kind == Kind::Machining && field.compare(QLatin1String("Processing"), Qt::CaseInsensitive) == 0) {
                const QString typed = ds.asString(field);
                const QString entry = sales::ListEntryByNumber(Processings, typed);
                if (entry != typed)
                    quietly([&] { ds.setValue(field, entry); });
                return;
            }
        }
        lookup(ds, field);
    };
    AdoMaster.onFieldChange = [this](db::Dataset&, const QString& field) {
        if (lookupOff())
            return;
        if (field.compare(QLatin1String("ProviderName"), Qt::CaseInsensitive) == 0)
            findProvider(false);
        else if (field.compare(QLatin1String("ProviderName1"), Qt::CaseInsensitive) == 0)
            findProvider(true);
    };
    // Throwing Abort is what cancels the delete; merely returning would let the line go although
    // its batch is in use.
    AdoItem.beforeDelete = [this](db::Dataset& ds) {
        if (!CheckBatchesFree(this->dm(), BatchSource::GoodsIn, { ds.value(QStringLiteral("ID")).toLongLong() }))
            throw db::Abort();
    };
    // A line is a batch of the receiving depot: once charged it keeps what was taken of it.
    addUseGuard(BatchUseGuard(dm, BatchSource::GoodsIn, [this] { return QStringList { AdoMaster.asString(QStringLiteral("DepotNO")) }; }));
    // Also fills Processings and the other pick lists, which the change handler and
    // AdoItemAfterOpen read, so it belongs in construction, ahead of the lines being opened.
    buildHeader();
}

void TfrmGoodsIN::open()
{
    FormCreate();
    FormShow();
    FormActivate();
}

// A machining line carries two amounts: Qty1 times Price is the material handed out, Qty times
// JGPrice the fee. 100 out at 2 and 95 back at 0.5 give a CostMoney of 200 and a Money of 47.5.
// For the other kinds Money is simply Qty times Price.
void TfrmGoodsIN::declareLines()
{
    if (m_kind == Kind::Machining) {
        calculated(AdoItem, "CostMoney", QStringLiteral("成本金额"));
        calculated(AdoItem, "Money", QStringLiteral("加工费"));
        AdoItem.onCalcFields = [](db::Dataset& ds) {
            ds.setValue(QStringLiteral("CostMoney"), db::TimesOrNull(ds.value(kQty1), ds.value(kPrice)), true);
            ds.setValue(QStringLiteral("Money"), db::TimesOrNull(ds.value(kQty), ds.value(QStringLiteral("JGPrice"))), true);
        };
    } else {
        calculated(AdoItem, "Money", QStringLiteral("金额"));
        AdoItem.onCalcFields = [](db::Dataset& ds) { ds.setValue(QStringLiteral("Money"), db::TimesOrNull(ds.value(kQty), ds.value(kPrice)), true); };
    }
}

// The pick lists are loaded first because the editors are given their contents while they are
// built. Row and column numbers place each editor in the header grid, and each kind lays out its
// own set.
void TfrmGoodsIN::buildHeader()
{
    core::TDM& d = dm();
    PayTypes = LookupList(d, QStringLiteral("付款方式"));
    Consignees = LookupList(d, QStringLiteral("收货人"));
    Departments = LookupList(d, QStringLiteral("部门信息"));
    Receivers = LookupList(d, QStringLiteral("领料人"));
    Processings = LookupList(d, QStringLiteral("加工方式"));
    LoadDepotsAndSizeTypes();

    // Returns the editor just added so the caller can finish it. Finish with the reference before
    // adding another editor, since a growing list may move its elements.
    auto editor = [this](const char* field, const QString& caption, EditorKind kind, int row, int col) -> HeaderEditor& {
        return sales::AddEditor(headerEditors, field, caption, kind, row, col);
    };
    headerEditors.clear();
    MasterCaptions = CommonCaptions();
    editor("BillNO", QStringLiteral("单据编号："), EditorKind::Text, 0, 0);
    // Where sizes are switched off for the whole system, both size editors are left out; otherwise
    // each kind gives them its own place.
    const bool sizes = !d.sys.isNoUseSize;
    auto sizeEditors = [&](int row, int col) {
        if (!sizes)
            return;
        editor("IsUseSize", QStringLiteral("尺码："), EditorKind::Check, row, col);
        SetCodeNames(editor("SizeTypeNO", QStringLiteral("尺码类型："), EditorKind::ComboList, row, col + 1), SizeTypes);
    };
    // A workshop return names a department and a person in place of a supplier and has no payment
    // type, so it is laid out in full here and leaves before the supplier part.
    if (m_kind == Kind::WorkshopReturn) {
        SetCodeNames(editor("DepotNO", QStringLiteral("仓库名称："), EditorKind::ComboList, 0, 1), Depots);
        editor("Create_Date", QStringLiteral("制单日期："), EditorKind::Date, 0, 2);
        HeaderEditor& dept = editor("DeptName", QStringLiteral("退料部门："), EditorKind::Combo, 1, 0);
        dept.pickList = Departments;
        dept.listType = QStringLiteral("部门信息");
        HeaderEditor& receiver = editor("Consignee", QStringLiteral("退料人："), EditorKind::Combo, 1, 1);
        receiver.pickList = Receivers;
        receiver.listType = QStringLiteral("领料人");
        editor("Creator", QStringLiteral("制单人："), EditorKind::Label, 1, 2);
        editor("Memo", QStringLiteral("备注说明："), EditorKind::Text, 2, 0).columnSpan = 2;
        sizeEditors(2, 2);
        listColumns = { QStringLiteral("BillNO"), QStringLiteral("Depot"), QStringLiteral("DeptName"),
                        QStringLiteral("Create_Date"), QStringLiteral("State") };
        MasterCaptions << qMakePair(QStringLiteral("DeptName"), QStringLiteral("退料车间"))
                       << qMakePair(QStringLiteral("Consignee"), QStringLiteral("退料人"));
        return;
    }
    const QString firm = m_kind == Kind::Machining ? QStringLiteral("加工厂商：") : QStringLiteral("供应商：");
    HeaderEditor& provider = editor("ProviderName", firm, EditorKind::Button, 0, 1);
    provider.onButton = [this] { ProviderButtonClick(false); };
    provider.listHome = framework::ProvidersHome();
    SetCodeNames(editor("DepotNO", QStringLiteral("收料仓库："), EditorKind::ComboList, 0, 2), Depots);
    HeaderEditor& payType = editor("PayType", QStringLiteral("付款方式："), EditorKind::ComboList, 1, 0);
    payType.pickList = PayTypes;
    payType.listType = QStringLiteral("付款方式");
    if (m_kind == Kind::Receipt) {
        // Paint shop and tax status share one place in the grid, so a receipt shows one or the
        // other depending on the system setting. The first tax entry is empty, matching what
        // bbAddListClick puts on a new bill.
        if (d.sys.isUsePenQi) {
            HeaderEditor& paintShop = editor("ProviderName1", QStringLiteral("喷漆厂："), EditorKind::Button, 1, 1);
            paintShop.onButton = [this] { ProviderButtonClick(true); };
            paintShop.listHome = framework::ProvidersHome();
        } else {
            editor("HaveTax", QStringLiteral("税金状态："), EditorKind::ComboList, 1, 1).pickList =
                QStringList { QString(), QStringLiteral("不含税"), QStringLiteral("含税") };
        }
    }
    sizeEditors(1, 2);
    editor("Creator", QStringLiteral("制单人："), EditorKind::Label, 2, 0);
    editor("Create_Date", QStringLiteral("制单日期："), EditorKind::Date, 2, 1);
    editor("Memo", QStringLiteral("备注说明："), EditorKind::Text, 3, 0).columnSpan = 3;
    listColumns = { QStringLiteral("BillNO"), QStringLiteral("ProviderName"), QStringLiteral("Depot"),
                    QStringLiteral("Create_Date"), QStringLiteral("State") };
    // chopped(1) removes the full-width colon, so the editor caption "供应商：" becomes the plain
    // caption "供应商".
    MasterCaptions << qMakePair(QStringLiteral("ProviderName"), firm.chopped(1))
                   << qMakePair(QStringLiteral("PayType"), QStringLiteral("付款方式"));
}

QList<framework::ToolItem> TfrmGoodsIN::toolItems() const
{
    QList<framework::ToolItem> items = TfrmMaterialBill::toolItems();
    // The picker command exists on receipts only and is tied to the editing state; bbSelectExecute
    // tests both again before it acts.
    if (m_kind == Kind::Receipt) {
        items << framework::ToolForm::item("bbSelect", QStringLiteral("选取采购订单..."), QStringLiteral("Ctrl+O"));
        items.back().shortcut = QStringLiteral("Ctrl+O");
        items.back().run = [w = self<TfrmGoodsIN>()] { w->bbSelectExecute(); };
        items.back().state = whileEditing();
        items.back().pick = true;
    }
    return items;
}

void TfrmGoodsIN::FormShow()
{
    TfrmMaterialBill::FormShow();
}

void TfrmGoodsIN::AdoItemAfterOpen()
{
    core::TDM& d = dm();
    // The columns of this kind, in grid order; every other stored column is hidden.
    QList<QPair<QString, QString>> shown { { QStringLiteral("GoodsNO_BM"), QStringLiteral("物料编号") },
                                           { QStringLiteral("GoodsName"), QStringLiteral("物料名称") } };
    if (m_kind == Kind::Machining) {
        shown << qMakePair(QStringLiteral("Processing"), QStringLiteral("加工方式"))
              << qMakePair(QStringLiteral("Unit"), QStringLiteral("单位")) << qMakePair(kQty1, QStringLiteral("领取数量"))
              << qMakePair(kPrice, QStringLiteral("成本价")) << qMakePair(QStringLiteral("CostMoney"), QStringLiteral("成本金额"))
              << qMakePair(kQty, QStringLiteral("交回数量")) << qMakePair(QStringLiteral("JGPrice"), QStringLiteral("加工单价"))
              << qMakePair(QStringLiteral("Money"), QStringLiteral("加工费"));
    } else {
        shown << qMakePair(QStringLiteral("Unit"), QStringLiteral("单位")) << qMakePair(kPieceText, QStringLiteral("件数"))
              << qMakePair(kQty, QStringLiteral("数量")) << qMakePair(kPrice, QStringLiteral("单价"));
        if (m_kind == Kind::Receipt && d.sys.isUsePenQi)
            shown << qMakePair(QStringLiteral("Price1"), QStringLiteral("喷漆单价"));
        shown << qMakePair(QStringLiteral("Money"), QStringLiteral("金额"));
    }
    shown << qMakePair(QStringLiteral("SaleOrder"), QStringLiteral("指令单号"))
          << qMakePair(QStringLiteral("ProductNO"), QStringLiteral("产品货号")) << qMakePair(QStringLiteral("Memo1"), QStringLiteral("备注"));
    showLineColumns(shown);
    // The unit is filled in along with the material, and quantity and rate are expressed in it, so
    // it is not to be typed on the line.
    if (AdoItem.hasField(QStringLiteral("Unit")))
        AdoItem.field(QStringLiteral("Unit")).readOnly = true;
    if (m_kind == Kind::Machining && AdoItem.hasField(QStringLiteral("Processing")))
        AdoItem.field(QStringLiteral("Processing")).pickList = Processings;
    // The hasField tests matter in these loops because the kinds do not share one set of columns:
    // CostMoney, for instance, is declared for machining only.
    for (const QString& f : { kQty, kQty1 })
        if (AdoItem.hasField(f))
            AdoItem.field(f).displayFormat = core::DecimalFormatMask(d.sys.QtyPoint_G);
    for (const QString& f : { kPrice, QStringLiteral("Price1"), QStringLiteral("JGPrice") })
        if (AdoItem.hasField(f))
            AdoItem.field(f).displayFormat = core::DecimalFormatMask(d.sys.PricePoint);
    for (const QString& f : { QStringLiteral("Money"), QStringLiteral("CostMoney") })
        if (AdoItem.hasField(f))
            AdoItem.field(f).displayFormat = core::DecimalFormatMask(d.sys.MoneyPoint);
    core::Tint(AdoItem, kQty, core::InfoColour);
    for (const QString& f : { kQty1, QStringLiteral("CostMoney"), QStringLiteral("Money") })
        core::Tint(AdoItem, f, core::MoneyGreen);
    // Quantity and amount are summed for every kind; machining adds the totals of what was handed
    // out and of its cost.
    lineFooters = { ColumnFooter { QStringLiteral("GoodsName"), FooterKind::Static, QStringLiteral("合计") },
                    ColumnFooter { kQty, FooterKind::Sum, {} }, ColumnFooter { QStringLiteral("Money"), FooterKind::Sum, {} } };
    if (m_kind == Kind::Machining)
        lineFooters << ColumnFooter { kQty1, FooterKind::Sum, {} } << ColumnFooter { QStringLiteral("CostMoney"), FooterKind::Sum, {} };
    TfrmMaterialBill::AdoItemAfterOpen();
}

void TfrmGoodsIN::bbAddListClick()
{
    TfrmMaterialBill::bbAddListClick();
    // The base may come back without having opened a new bill, in which case there is no header to
    // put defaults on.
    if (!AdoMaster.active() || !isEditing(AdoMaster))
        return;
    quietly([this] {
        // PayTypes.value(0) yields an empty string when the list has no entries, where indexing
        // would go out of bounds. CheckBill then asks for the payment type on saving.
        if (m_kind != Kind::WorkshopReturn)
            AdoMaster.setValue(QStringLiteral("PayType"), PayTypes.value(0));
        if (m_kind == Kind::Receipt)
            AdoMaster.setValue(QStringLiteral("HaveTax"), QString());
    });
}

void TfrmGoodsIN::takeMaterial(bool found, int goodsNO, const QString& code, const QString& name, const QString& unit,
                               double costPrice)
{
    TfrmMaterialBill::takeMaterial(found, goodsNO, code, name, unit, costPrice);
}

// ---- supplier -----------------------------------------------------------------------------

void TfrmGoodsIN::takeProvider(bool paintShop, int number, const QString& name)
{
    // Number and name are written together so the header cannot show one supplier and store
    // another. Doing it quietly keeps the name from being looked up again by the master's change
    // handler.
    quietly([&] {
        if (AdoMaster.state() == db::DatasetState::Browse)
            AdoMaster.edit();
        AdoMaster.setValue(paintShop ? QStringLiteral("ProviderNO1") : QStringLiteral("ProviderNO"), number);
        AdoMaster.setValue(paintShop ? QStringLiteral("ProviderName1") : QStringLiteral("ProviderName"), name);
    });
}

// Turns a typed name into the supplier's number and name. On failure only the name is put back;
// the number was never changed, so the two still agree.
void TfrmGoodsIN::findProvider(bool paintShop)
{
    const QString nameField = paintShop ? QStringLiteral("ProviderName1") : QStringLiteral("ProviderName");
    int number = 0;
    QString name;
    if (!typedHeaderProvider(nameField, number, name)) {
        // Text that names no supplier, or a finder closed, leaves the bill
        // with the supplier it had.
        quietly([&] {
            AdoMaster.setValue(nameField, headerValueBefore(nameField));
        });
        return;
    }
    takeProvider(paintShop, number, name);
}

void TfrmGoodsIN::ProviderButtonClick(bool paintShop)
{
    framework::TfrmFindProviders finder(dm());
    finder.openOwnQuery();
    // The chosen supplier is the finder's current row, read while the finder still exists. A
    // cancelled dialog or an empty result leaves the header alone.
    if (dm().prompt().runDialog(finder) && finder.DataSource1 && !finder.DataSource1->isEmpty()) {
        const db::Dataset& r = *finder.DataSource1;
        takeProvider(paintShop, r.asInt(QStringLiteral("ProviderNO")), r.asString(QStringLiteral("ProviderName")));
    }
}

// ---- 件数 --------------------------------------------------------------------------------

void TfrmGoodsIN::pieceTextTyped()
{
    const QString typed = AdoItem.asString(kPieceText);
    const int goodsNO = AdoItem.asInt(QStringLiteral("GoodsNO"));
    // Without a material there is no rate to convert by, and clearing the piece text leaves
    // quantity and price as they are.
    if (goodsNO == 0 || typed.isEmpty())
        return;
    TfrmChooseDlg2 dlg(dm(), goodsNO, typed);
    if (!dm().prompt().runDialog(dlg))
        return;   // 取消: the text stays as typed, quantity and price as they were
    // The dialog's figures as it holds them: its boxes show them with the
    // decimals of quantities and prices, which do not cut what is stored.
    quietly([&] {
        // All three go in quietly, since an ordinary change of Qty would clear the piece text just
        // written. For a material with rate 20 and cost price 1.5, accepting "3箱" unchanged stores
        // Qty 60 and Price 1.5; the line's previous price is replaced.
        AdoItem.setValue(kPieceText, dlg.pieceText());
        AdoItem.setValue(kQty, dlg.Qty);
        AdoItem.setValue(kPrice, dlg.CostPrice);
    });
}

// ---- save -----------------------------------------------------------------------------

bool TfrmGoodsIN::CheckBill()
{
    if (!requireBillNO())
        return false;
    // The header is checked before the lines, and the first missing field ends the check. What is
    // required depends on the kind: a return needs depot and department, the others a supplier, a
    // payment type and a depot.
    switch (m_kind) {
    case Kind::Receipt:
        if (!requireHeader(QStringLiteral("ProviderName"), QStringLiteral("供应商"))
            || !requireHeader(QStringLiteral("PayType"), QStringLiteral("付款方式"))
            || !requireHeader(QStringLiteral("DepotNO"), QStringLiteral("收料仓库")))
            return false;
        break;
    case Kind::WorkshopReturn:
        if (!requireHeader(QStringLiteral("DepotNO"), QStringLiteral("仓库名称"))
            || !requireHeader(QStringLiteral("DeptName"), QStringLiteral("退料部门")))
            return false;
        break;
    case Kind::Machining:
        if (!requireHeader(QStringLiteral("ProviderName"), QStringLiteral("加工厂商"))
            || !requireHeader(QStringLiteral("PayType"), QStringLiteral("付款方式"))
            || !requireHeader(QStringLiteral("DepotNO"), QStringLiteral("收料仓库")))
            return false;
        break;
    }
    const int keep = AdoItem.recNo();
    AdoItem.disableControls();
    // Runs on every way out, including a refusal in the middle of the loop, so the grid is never
    // left with its controls disabled.
    framework::ScopeExit restore([this] { AdoItem.enableControls(); });
    for (int row = 1; row <= AdoItem.recordCount(); ++row) {
        AdoItem.setRecNo(row);
        QString refusal;
        // The tests form one chain, so a line reports its first problem only, and its sizes are
        // looked at once material and quantities are in order. The quantity tests refuse exactly
        // zero; a negative quantity goes on.
        if (AdoItem.asInt(QStringLiteral("GoodsNO")) == 0)
            refusal = QStringLiteral("[物料名称]不能为空，请先输入！");
        else if (m_kind == Kind::Machining && AdoItem.asFloat(kQty1) == 0)
            refusal = QStringLiteral("[领取数量]不能为零，请先输入！");
        else if (m_kind == Kind::Machining && AdoItem.asString(QStringLiteral("Processing")).trimmed().isEmpty())
            refusal = QStringLiteral("[加工方式]不能为空，请先输入！");
        else if (AdoItem.asFloat(kQty) == 0)
            refusal = m_kind == Kind::Machining ? QStringLiteral("[交回数量]不能为零，请先输入！")
                                                : QStringLiteral("[数量]不能为零，请先输入！");
        else
            refusal = lineSizeRefusal(AdoItem);
        if (!refusal.isEmpty())
            return refuseLine(row, refusal);
    }
    // Only a passed check returns to the line the user was on; a refusal leaves through refuseLine
    // with the number of the offending row.
    if (keep > 0)
        AdoItem.setRecNo(keep);
    return true;
}

// Returns the refusal for the first line that breaks its purchase line's limits, or an empty
// string. All purchase lines concerned are locked before any figure is read, so it has to run in
// the same transaction as the write that follows.
QString TfrmGoodsIN::PurchaseControl()
{
    if (m_kind != Kind::Receipt)
        return {};
    core::TDM& d = dm();
    QStringList ids;
    for (int row = 0; row < AdoItem.recordCount(); ++row) {
        const qint64 sp = AdoItem.valueAt(row, kSpID).toLongLong();
        if (sp != 0)
            ids << QString::number(sp);
    }
    if (ids.isEmpty())
        return {};
    // Every receipt against these purchase lines waits here for the others,
    // so two workstations cannot each pass on the same open quantity.
    framework::LockForSave(d.conn(), QStringLiteral("StockPlanning_Item"), ids);
    const QString listNO = currentListNO();
    // Several lines of one bill may draw on the same purchase line. With 100 ordered, 5 sent back
    // and 60 received on other bills, 45 are open; of two lines of 30 the first passes, while the
    // second finds only 15 left and is refused if the quantity is controlled.
    QMap<qint64, double> takenByEarlierLines;
    for (int row = 0; row < AdoItem.recordCount(); ++row) {
        const qint64 sp = AdoItem.valueAt(row, kSpID).toLongLong();
        if (sp == 0)
            continue;
        // Ordered + returned to the supplier - received by other bills; this
        // bill's lines count as they stand in the form, not as stored.
        const auto rowsVec = d.conn().rows(
            QStringLiteral("SELECT a.ID, a.ControlPrice, a.ControlQty, a.Price,"
                           " COALESCE(a.Qty, 0) + COALESCE(r.Qty, 0) - COALESCE(c.Qty, 0) AS Qty"
                           " FROM StockPlanning_Item a"
                           " LEFT OUTER JOIN (SELECT spID, SUM(Qty) AS Qty FROM GoodsIN_Item"
                           " WHERE spID = :sp AND (ListNO <> :l OR ListNO IS NULL) GROUP BY spID) c ON a.ID = c.spID"
                           " LEFT OUTER JOIN (SELECT i.spID, SUM(i.Qty) AS Qty FROM GoodsOut_Item i"
                           " JOIN GoodsOut_Master m ON m.ListNO = i.ListNO AND m.BillType = 3"
                           " WHERE i.spID = :sp GROUP BY i.spID) r ON a.ID = r.spID"
                           " WHERE (a.ID = :sp)"),
            { { QStringLiteral("sp"), sp }, { QStringLiteral("l"), listNO } });
        const QList<QVariantMap> rows(rowsVec.begin(), rowsVec.end());
        const double qty = AdoItem.valueAt(row, kQty).toDouble();
        // With no purchase line found there is no limit to compare with, so the line passes here.
        if (rows.isEmpty()) {
            takenByEarlierLines[sp] += qty;
            continue;
        }
        const QVariantMap& p = rows.first();
        // The open quantity is worked out before this line's own quantity joins the running sum;
        // the other order would count the line twice.
        const double open = ColumnValue(p, kQty).toDouble() - takenByEarlierLines.value(sp);
        takenByEarlierLines[sp] += qty;
        // The price limit applies only where the purchase line asks for it, and a price equal to
        // the ordered one passes.
        if (ColumnValue(p, QStringLiteral("ControlPrice")).toInt() == 1 && AdoItem.valueAt(row, kPrice).toDouble() > ColumnValue(p, kPrice).toDouble()) {
            // valueAt counts rows from 0 and setRecNo from 1, hence the + 1. The cursor is left on
            // the refused line so the user sees which one is meant.
            AdoItem.setRecNo(row + 1);
            return QStringLiteral("订购单价为") + general(ColumnValue(p, kPrice).toDouble()).trimmed()
                   + QStringLiteral("元，不允许超过订购价格进行入库！");
        }
        // The small tolerance absorbs binary rounding: with 0.3 open, lines of 0.1 and 0.2 leave
        // about -3e-17 instead of 0 and must still pass.
        if (ColumnValue(p, QStringLiteral("ControlQty")).toInt() == 1 && open - qty < -1e-9) {
            AdoItem.setRecNo(row + 1);
            return QStringLiteral("采购订单只剩") + general(open) + AdoItem.valueAt(row, QStringLiteral("Unit")).toString()
                   + QStringLiteral("未入库，不允许超出订购数量进行入库！");
        }
    }
    return {};
}

QList<framework::SourceModel> TfrmGoodsIN::pickedMaterials() const
{
    if (m_kind != Kind::Receipt)
        return {};
    framework::SourceModel purchase { kSpID, QStringLiteral("StockPlanning_Item"), QStringLiteral("ID"), QStringLiteral("采购订单") };
    purchase.kept = framework::SourceModel::Kept::Material;
    return { purchase };
}

QString TfrmGoodsIN::takeOpenQuantities()
{
    // The material is checked first because PurchaseControl matches by spID alone and never
    // compares materials.
    if (const QString material = pickedMaterialRefusal(); !material.isEmpty())
        return material;
    return PurchaseControl();
}

void TfrmGoodsIN::bbSaveClick()
{
    // Focus change and post come before the check, so that the line still being edited is part of
    // what CheckBill tests and writeBill stores.
    Q_EMIT focusLines();
    if (isEditing(AdoItem))
        AdoItem.post();
    if (!CheckBill())
        return;
    // The order inside matters: the bill's lines have to be written before waiting lines can take
    // from them as batches. If the save does not go through, the reload below is skipped and the
    // window keeps what was entered.
    if (!saveUnique([this] {
            writeBill();
            // Without the stock test the lines waiting for its batches take them.
            TakeUpWaitingLinesOf(dm(), QStringLiteral("GoodsIN_Master"), QStringLiteral("GoodsIN_Item"), QStringLiteral("DepotNO"),
                                 currentListNO());
        }))
        return;
    LoadBillDetail();
    UpdateBillButtons(editing());
}

QStringList TfrmGoodsIN::AuditStatements() const
{
    // Quoted because the number becomes part of the statement text; the single arg call below
    // fills both places marked %1.
    const QString l = db::quoted(currentListNO());
    // A bill settled with the supplier keeps the settlement prices agreed
    // there; the cost price of each material becomes its last line priced
    // above 0 on this bill, and no other material is touched.
    return { SettlementPriceStatement(currentListNO()),
             QStringLiteral("UPDATE Goods SET CostPrice = (SELECT b.Price FROM GoodsIN_Item b WHERE b.ID ="
                            " (SELECT MAX(c.ID) FROM GoodsIN_Item c WHERE c.ListNO = %1 AND c.GoodsNO = Goods.GoodsNO AND c.Price > 0))"
                            " WHERE GoodsNO IN (SELECT GoodsNO FROM GoodsIN_Item WHERE ListNO = %1 AND Price > 0)")
                 .arg(l) };
}

void TfrmGoodsIN::bbAlldelClick()
{
    // A bill whose batches are charged would leave charges on vanished batches.
    if (AdoMaster.active() && !AdoMaster.isEmpty()
        && !CheckBillBatchesFree(dm(), BatchSource::GoodsIn, currentListNO()))
        return;
    TfrmMaterialBill::bbAlldelClick();
}

void TfrmGoodsIN::bbPrintClick()
{
    TfrmMaterialBill::bbPrintClick();
}

// ---- 选取采购订单 -------------------------------------------------------------------------

void TfrmGoodsIN::bbSelectExecute()
{
    if (m_kind != Kind::Receipt || !editing())
        return;
    core::TDM& d = dm();
    TfrmGetData5 picker(d);
    // Purchase lines already on this bill are handed to the picker as exclusions, so they are not
    // picked a second time.
    picker.ExcludeIDs = core::CollectPickedKeys(AdoItem, kSpID);
    picker.FormShow();
    if (!d.prompt().runDialog(picker) || !picker.accepted())
        return;
    // The dialog may have stood open for a long time, so the connection is tested again before the
    // bill is touched.
    if (!connectionAlive())
        return;
    db::Dataset& rows = picker.AdoGetData;
    // From here on the dataset shows the ticked rows only; both the count for the progress display
    // and the loop rely on this filter.
    rows.setFilter(QStringLiteral("IsGet= 1"));
    const int count = rows.recordCount();
    if (count == 0)
        return;
    // A bill has one supplier, and it is taken from the first ticked row.
    rows.first();
    takeProvider(false, rows.asInt(QStringLiteral("ProviderNO")), rows.asString(QStringLiteral("ProviderName")));
    const QString listNO = currentListNO();
    const auto& sizes = core::SizeList(d);
    AdoItem.disableControls();
    // Controls and progress display are reset here even if a row fails halfway through the loop.
    framework::ScopeExit restore([&] {
        AdoItem.enableControls();
        setProgress(0, 0);
    });
    setProgress(0, count);
    // Quiet for the whole loop: otherwise each assigned material code or quantity would set off
    // the handlers meant for typed input, row after row.
    quietly([&] {
        int n = 0;
        for (rows.first(); !rows.eof(); rows.next()) {
            AdoItem.append();
            AdoItem.setValue(QStringLiteral("ListNO"), listNO);
            // This link is what later makes PurchaseControl hold the line to its order and keeps
            // the row out of the next pick.
            AdoItem.setValue(kSpID, rows.value(QStringLiteral("ID")));
            for (const char* f : { "GoodsNO", "GoodsNO_BM", "GoodsName", "Unit", "Price", "SaleOrder", "ProductNO" })
                AdoItem.setValue(QLatin1String(f), rows.value(QLatin1String(f)), true);
            const QString memo = rows.asString(QStringLiteral("Memo1")).trimmed();
            if (!memo.isEmpty())
                AdoItem.setValue(QStringLiteral("Memo1"), memo);
            // Only sizes with a quantity are copied, so the others stay unset on the new line; the
            // field test covers size columns the picker does not carry.
            for (const auto& s : sizes)
                if (rows.hasField(s.first) && rows.asFloat(s.first) != 0)
                    AdoItem.setValue(s.first, rows.value(s.first));
            // The line's total comes from the picker's SQty and is not added up from the sizes
            // copied above.
            AdoItem.setValue(kQty, rows.value(QStringLiteral("SQty")));
            AdoItem.post();
            setProgress(++n, count);
        }
    });
    AdoItem.first();
}

// ---- the variants ------------------------------------------------------------------------

TfrmGoodsReOut::TfrmGoodsReOut(core::TDM& dm, QObject* parent)
    : TfrmGoodsIN(dm, Kind::WorkshopReturn, QStringLiteral("车间退料管理"), ModuleNo, QStringLiteral("TL"), parent)
{
}

// Like the workshop return, this variant adds no logic of its own here. The kind it passes on
// selects its columns, header and checks, so a change to its behaviour belongs in the branches on
// m_kind.
TfrmGoodsMachining::TfrmGoodsMachining(core::TDM& dm, QObject* parent)
    : TfrmGoodsIN(dm, Kind::Machining, QStringLiteral("材料外加工"), ModuleNo, QStringLiteral("JG"), parent)
{
}

} // namespace materials
