/*
 * Runs the direct delivery note: a header in Sale_Master with its lines in Sale_Item. Typing goes
 * through the two onFieldChange handlers, which complete customers and products and keep the line
 * and header amounts in step; a change of line reaches the header through DataSource1DataChange
 * and settleAmounts. Saving posts and checks the lines, settles the amount once more and only then
 * writes the bill. Auditing and deleting first queue extra statements in qryShare and then call
 * the base form. Lines already settled in Sale_JS block deletion.
 */
#include "sales/SaleCK.h"

#include "core/Captions.h"
#include "core/Keys.h"
#include "core/GridModel.h"
#include "core/InputMethod.h"
#include "core/Routines.h"
#include "core/Settings.h"
#include "core/SizeSql.h"
#include "core/Sizes.h"
#include "db/NullMath.h"
#include "framework/BillPrint.h"
#include "framework/FindProviders.h"
#include "framework/GetCustomer.h"
#include "framework/GetProduct.h"
#include "framework/LookupField.h"
#include "framework/printing/ReportServices.h"
#include "sales/DeliveryLineTyping.h"
#include "sales/OrderAllocation.h"
#include "sales/SalesCommon.h"

#include <cmath>

namespace sales {

using framework::ColumnFooter;
using framework::EditorKind;
using framework::FooterKind;
using framework::HeaderEditor;

namespace {
const QString kProductNO = QStringLiteral("ProductNO");
const QString kQty = QStringLiteral("Qty");
const QString kPrice = QStringLiteral("Price");
const QString kWeight = QStringLiteral("Weight");
const QString kMoney = QStringLiteral("Money");
const QString kRebate = QStringLiteral("Rebate");
const QString kFactMoney = QStringLiteral("FactMoney");

// Calculated columns have no place in Sale_Item, so inUpdate keeps them out of what is written
// back.
db::FieldDef calculated(const char* name, const char* label)
{
    db::FieldDef f;
    f.name = QLatin1String(name);
    f.type = db::FieldType::Float;
    f.kind = db::FieldKind::Calculated;
    f.displayLabel = QString::fromUtf8(label);
    f.inUpdate = false;
    return f;
}

// Rounds half away from zero: with 0 decimals 2.5 becomes 3 and -2.5 becomes -3; with 2 decimals
// 12.346 becomes 12.35.
double roundTo(double v, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(v * scale) / scale;
}
} // namespace

// Quantity 10, weight 2 and price 3 give 60 by weight and 30 otherwise. A line without a weight
// falls back to quantity times price even on a site that sells by weight, and a missing quantity
// or price leaves the amount blank.
QVariant DirectLineMoney(const QVariant& qty, const QVariant& weight, const QVariant& price, bool byWeight)
{
    if (qty.isNull() || price.isNull())
        return {};
    const double weights = qty.toDouble() * weight.toDouble();
    if (byWeight && weights != 0)
        return weights * price.toDouble();
    return qty.toDouble() * price.toDouble();
}

// Gives a number in every case, since empty values count 0. Quantity 10, weight 2, price 3 and
// rebate 5 give 55; without a weight the same line gives 25. Here the weight counts whenever it is
// filled in, with no switch consulted.
double DirectLineFactMoney(const QVariant& qty, const QVariant& weight, const QVariant& price, const QVariant& rebate)
{
    const double qw = qty.toDouble() * weight.toDouble();
    const double amount = qw != 0 ? qw * price.toDouble() : qty.toDouble() * price.toDouble();
    return amount - rebate.toDouble();
}

TfrmSaleCK::TfrmSaleCK(core::TDM& dm, QObject* parent)
    : TfrmDeliveryBill(dm, QStringLiteral("销售发货管理"), ModuleNo, parent), ADOSizeDefine(dm.ADOConnection1)
{
    AdoMaster.setSql(QStringLiteral("SELECT *\nFROM Sale_Master"));
    AdoItem.setSql(QStringLiteral("SELECT *\nFROM Sale_Item"));
    AdoItem.setName(QStringLiteral("AdoItem"));
    ADOSizeDefine.setSql(QStringLiteral("SELECT TypeNO, TypeName FROM SizeDefine"));
    // Opened before it is attached as the lookup source that turns SizeTypeNO into the type's
    // name.
    ADOSizeDefine.open();
    framework::AddNameLookup(AdoMaster, QStringLiteral("SizeTypeName"), ADOSizeDefine, QStringLiteral("SizeTypeNO"),
                             QStringLiteral("TypeNO"), QStringLiteral("TypeName"), QStringLiteral("尺码类型"));

    AdoItem.addField(calculated("Weights", "总重量"));
    AdoItem.addField(calculated("Money", "金额"));
    // Weights and Money are recomputed from the line's own columns. BillTotal adds up this Money,
    // so a change to the formula moves the header's amounts too.
    AdoItem.onCalcFields = [this](db::Dataset& ds) {
        const QVariant q = ds.value(kQty);
        const QVariant w = ds.value(kWeight);
        ds.setValue(QStringLiteral("Weights"), db::TimesOrNull(q, w), true);
        ds.setValue(kMoney, DirectLineMoney(q, w, ds.value(kPrice), this->dm().sys.isUseWeight), true);
    };
    // Settlement rows pin a line: its delete would leave them pointing nowhere.
    AdoItem.beforeDelete = [this](db::Dataset& ds) {
        // A line that was never stored has no ID, so no settlement can refer to it and the query
        // is spared.
        const QVariant id = ds.value(QStringLiteral("ID"));
        if (id.isNull())
            return;
        if (this->dm().conn().scalar(QStringLiteral("SELECT COUNT(*) AS Num FROM Sale_JS WHERE SaleID = :id"),
                                     { { QStringLiteral("id"), id } }).toInt() > 0) {
            this->dm().prompt().warn(QStringLiteral("此记录已经结算，不能删除此条发货记录！"));
            throw db::Abort();
        }
    };
    // Again inside the save's and the delete's transaction: a settlement
    // holds the bill's row, which the stored-state check of both holds too.
    UseGuard settled;
    settled.refusal = [this](const QList<qint64>& ids, bool) -> QString {
        // The condition is appended directly to the table name, so IdListCondition has to supply
        // the WHERE as well.
        const QVariant n = this->dm().conn().scalar(QStringLiteral("SELECT COUNT(*) FROM Sale_JS%1").arg(IdListCondition(ids, QStringLiteral("SaleID"))));
        return n.toLongLong() > 0 ? QStringLiteral("此记录已经结算，不能删除此条发货记录！") : QString();
    };
    addUseGuard(settled);
    guardSampleOutput();
    // The product column's ellipsis opens the product picker on the line.
    lineButtons = { { kProductNO, {}, [this](int) { runOwnTool(QStringLiteral("bbSave"), [this] { ProductNOButtonClick(); }); } } };
    wireFields();
    buildHeader();
}

void TfrmSaleCK::open()
{
    FormCreate();
    FormShow();
    FormActivate();
}

// The actions capture w and not this, because toolItems is const while the methods they call
// change the form. The report entries come from ReportMenu, which FormShow fills.
QList<framework::ToolItem> TfrmSaleCK::toolItems() const
{
    TfrmSaleCK* w = self<TfrmSaleCK>();
    QList<framework::ToolItem> items = framework::TfrmBase2::toolItems();
    items << framework::ToolForm::item("bbLookPrice", QStringLiteral("查看产品资料"), QStringLiteral("快捷键:查看产品资料[Ctrl+Enter]"));
    items.back().shortcut = QStringLiteral("Ctrl+Return");
    items.back().run = [w] { w->bbLookPriceExecute(); };
    items.back().state = enabledWith(QStringLiteral("bbSave"));
    for (const QString& name : ReportMenu)
        items << printTemplate(QStringLiteral("Report:"), name, [w, name] { w->ReportMenuItemClick(name); });
    return items;
}

// ---- header ----------------------------------------------------------------------------------

void TfrmSaleCK::buildHeader()
{
    core::TDM& d = dm();
    // Loaded first, because the depot and size type editors below take their choices from these
    // lists.
    loadLists();

    // Hands back a reference into headerEditors. Finish setting up one editor before adding the
    // next, since a growing list may move its elements.
    auto editor = [this](const char* field, const QString& caption, EditorKind kind, int row, int col) -> HeaderEditor& {
        return AddEditor(headerEditors, field, caption, kind, row, col);
    };
    headerEditors.clear();
    editor("BillNO", QStringLiteral("销售单号："), EditorKind::Text, 0, 0);
    editor("Customer", QStringLiteral("客户名称："), EditorKind::Button, 0, 1).onButton = [this] { CustomerButtonClick(); };
    editor("Create_Date", QStringLiteral("销售日期："), EditorKind::Date, 0, 2);
    // Optional blocks push the later ones down. With the contact panel shown it takes rows 1 and
    // 2, the memo row 3 and the amounts row 4; without it the memo stands in row 1 and the amounts
    // in row 2.
    int row = 1;
    if (d.sys.isUseDepotOfSale)
        SetCodeNames(editor("DepotNO", QStringLiteral("发货仓库："), EditorKind::ComboList, 0, 3), Depots);
    // The contact panel; the address stays editable on an audited bill.
    if (!d.sys.isUseJJ) {
        HeaderEditor& addr = editor("Addr", QStringLiteral("地址："), EditorKind::Text, row, 0);
        addr.tag = 8;
        addr.columnSpan = 2;
        editor("Linkman", QStringLiteral("联系人："), EditorKind::Text, row, 2);
        ++row;
        editor("MovePhone", QStringLiteral("手机："), EditorKind::Text, row, 0);
        editor("Phone1", QStringLiteral("电话1："), EditorKind::Text, row, 1);
        editor("Phone2", QStringLiteral("电话2："), EditorKind::Text, row, 2);
        ++row;
    }
    editor("Memo", QStringLiteral("备注说明："), EditorKind::Text, row, 0).columnSpan = 2;
    if (!d.sys.isNoUseSize) {
        editor("IsUseSize", QStringLiteral("尺码："), EditorKind::Check, row, 2);
        HeaderEditor& e = SetCodeNames(editor("SizeTypeNO", QStringLiteral("尺码类型："), EditorKind::ComboList, row, 3), SizeTypes);
        e.readOnly = d.isCantChooseSizeType;
    }
    ++row;
    // The amount received and the discount are offered for typing only with this rebate type, but
    // FactMoney is computed and saved with the others too.
    if (d.sys.iRebateType == 1) {
        editor("FactMoney", QStringLiteral("实收金额："), EditorKind::Text, row, 0);
        editor("Rebate", QStringLiteral("折扣额："), EditorKind::Text, row, 1);
    }

    listColumns = { QStringLiteral("State"),   QStringLiteral("BillNO"),      QStringLiteral("CustomerNO"),
                    QStringLiteral("Customer"), QStringLiteral("Creator"),    QStringLiteral("Create_Date"),
                    QStringLiteral("Memo") };
    if (!d.sys.isNoUseSize)
        listColumns << QStringLiteral("SizeTypeNO") << QStringLiteral("SizeTypeName");
}

void TfrmSaleCK::FormShow()
{
    core::TDM& d = dm();
    // The extra fields can only be declared while the dataset is closed, so showing the window
    // again with its lines open skips this step.
    if (!AdoItem.active()) {
        core::AddUserFields(d, AdoItem, -1, false, QStringLiteral("Sale_Item"), {});
        core::AddSizeFields(d, AdoItem, true);
    }
    d.form.ListTailSQL = readWorkstationSaleType();
    // Emptied first, so that showing the window again does not list the print layouts twice. It is
    // filled before the base FormShow, so the names are there for the tools built from it.
    ReportMenu.clear();
    core::ListFilesByExt(d.AppPath + d.print.PrintSetFolder + QString::number(ModuleNo), ReportMenu, QStringLiteral(".FR3"));
    framework::TfrmBase2::FormShow();
    // A copy is a new delivery of its own: no line number, order line or
    // picking condition of the note it came from.
    NoCopyFields[2] = QStringLiteral("DetailNO1");
    // Entries 2 to 4 are set after the base FormShow; 0 and 1 are left as they are.
    NoCopyFields[3] = QStringLiteral("ProductID");
    NoCopyFields[4] = QStringLiteral("WhereSQL");
    const std::pair<const char*, const char*> labels[] = {
        { "BillNO", "销售单号" }, { "CustomerNO", "客户编号" }, { "Customer", "客户名称" }, { "Creator", "业务员" },
        { "Create_Date", "销售日期" }, { "Memo", "备注" }, { "SizeTypeNO", "尺码编号" }, { "State", " " },
    };
    for (const auto& [field, label] : labels)
        if (AdoMaster.hasField(QLatin1String(field)))
            AdoMaster.field(QLatin1String(field)).displayLabel = QString::fromUtf8(label);
    if (AdoMaster.hasField(QStringLiteral("CustomerNO")))
        AdoMaster.field(QStringLiteral("CustomerNO")).displayFormat = QStringLiteral("0000");
    if (AdoMaster.hasField(QStringLiteral("Create_Date")))
        AdoMaster.field(QStringLiteral("Create_Date")).displayFormat = QStringLiteral("yyyy-mm-dd");
    for (const char* money : { "Rebate", "FactMoney" })
        if (AdoMaster.hasField(QLatin1String(money)))
            AdoMaster.field(QLatin1String(money)).displayFormat = core::DecimalFormatMask(d.sys.MoneyPoint);
    UpdateBillButtons(editing());
}

// The form context hangs on the data module and is used by other windows as well. Coming back to
// this one therefore has to name its tables, view and key again, or the shared routines would work
// with another window's names.
void TfrmSaleCK::FormActivate()
{
    framework::TfrmBase2::FormActivate();
    core::FormContext& f = dm().form;
    const QString tail = readWorkstationSaleType();
    f.QtyField = kQty;
    f.ItemTable = QStringLiteral("Sale_Item");
    f.MasterTable = QStringLiteral("Sale_Master");
    f.FindView = QStringLiteral("V_Sale");
    f.BillKeyField = QStringLiteral("BillNO");
    f.ListTailSQL = tail;
}

void TfrmSaleCK::AdoItemAfterOpen()
{
    framework::TfrmBase2::AdoItemAfterOpen();
    core::TDM& d = dm();
    const core::SysParams& s = d.sys;
    db::Dataset& ds = AdoItem;
    // The names are shared and stored by position, so leftovers of a longer list would still be
    // treated as lookup-only if they were not cleared.
    core::ClearLookupOnlyFields(d);
    // Where products must come from the product file, the columns describing them are not free
    // text. The counter leaves no gaps: with only the Materials switch on, the entries are Type,
    // Unit, Materials.
    if (s.isMustUseProduct) {
        int n = 0;
        d.form.LookupOnlyField[n++] = QStringLiteral("Type");
        d.form.LookupOnlyField[n++] = QStringLiteral("Unit");
        if (s.isUsePSpec)
            d.form.LookupOnlyField[n++] = QStringLiteral("Spec");
        if (s.isUsePMaterials)
            d.form.LookupOnlyField[n++] = QStringLiteral("Materials");
        if (s.isUsePColor)
            d.form.LookupOnlyField[n++] = QStringLiteral("CaiJiao");
    }
    // These columns are hidden and marked with tag 1. Some, such as WhereSQL and ProductID, still
    // carry the line's link to its source, so they have to stay in the dataset.
    for (const char* hidden : { "ListNO", "DetailNO1", "ID", "P_ID", "ProductID", "Rebate", "FactMoney", "WhereSQL", "Customer",
                                "Place", "SpecID", "OrderQty", "SizeSpec", "Piece", "SizeTag", "FactPrice", "cMemo" }) {
        Label(ds, QLatin1String(hidden), {}, false);
        if (ds.hasField(QLatin1String(hidden)))
            ds.field(QLatin1String(hidden)).tag = 1;
    }
    SetupProductColumns(d, ds);
    // Columns of the delivery's lines this note leaves as they are: hidden
    // under their captions, never typed into.
    for (const auto& [field, caption] : { std::pair{ "OrderQty", "订单数" }, std::pair{ "SizeSpec", "配码" }, std::pair{ "Piece", "件数" } }) {
        Label(ds, QLatin1String(field), QString::fromUtf8(caption), false);
        if (ds.hasField(QLatin1String(field)))
            ds.field(QLatin1String(field)).readOnly = true;
    }
    // The simple edition neither shows nor requires the type.
    Label(ds, QStringLiteral("Type"), {}, false);
    // A site may have its own name for the order number; the standard caption serves only when
    // none is stored.
    const QString siteNO = core::ReadSiteText(d, QStringLiteral("OrderNO"));
    Label(ds, QStringLiteral("Order_BillNO"), siteNO.isEmpty() ? QStringLiteral("订单号") : siteNO, !s.isGetHZ);
    auto caption = [&](const char* field, const char* dflt) {
        return core::ReadFieldConfigLabel(d, QStringLiteral("Sale_Item"), QLatin1String(field), false, QString::fromUtf8(dflt));
    };
    // The quantity's configured caption is read only where weights are in use; elsewhere it keeps
    // the fixed one.
    Label(ds, kQty, s.isUseWeight ? caption("Qty", "数量") : QStringLiteral("数量"));
    Label(ds, kWeight, caption("Weight", "单重"), s.isUseWeight);
    Label(ds, QStringLiteral("Weights"), caption("Weights", "总重量"), s.isUseWeight);
    Label(ds, kPrice, caption("Price", "单价"));
    Label(ds, kMoney, caption("Money", "金额"));
    Label(ds, QStringLiteral("Memo1"), QStringLiteral("备注"));
    if (ds.hasField(kWeight))
        ds.field(kWeight).tag = s.isUseWeight ? 0 : 1;
    if (ds.hasField(kMoney))
        ds.field(kMoney).displayFormat = core::DecimalFormatMask(s.MoneyPoint);
    // Comes after the labelling of Price and Money, so that labelling cannot undo the hiding for a
    // user barred from prices.
    HidePricesIfBarred(d, ds);
    // load, ProductListColumns and m_pickLists are matched by position. A column that is switched
    // off gets an empty list. None of this runs where products must come from the product file,
    // since those columns are not typed freely there.
    if (!s.isMustUseProduct) {
        const bool load[5] = { false, s.isUsePSpec, s.isUsePMaterials, s.isUsePColor, true };
        for (int i = 0; i < 5; ++i)
            if (ds.hasField(QLatin1String(ProductListColumns[i])))
                ds.field(QLatin1String(ProductListColumns[i])).pickList = load[i] ? m_pickLists[i] : QStringList();
    }
    // Position 10 counts from 0, so this is the eleventh right. A shorter rights text yields an
    // empty string there, which leaves the price read-only.
    if (ds.hasField(kPrice))
        ds.field(kPrice).readOnly = Rights.mid(10, 1) != QLatin1String("1");

    // Rebuilt at each open, otherwise the totals would pile up. The amount's total is left out for
    // users who may not see prices, as it would reveal them.
    lineFooters.clear();
    lineFooters << ColumnFooter{ kProductNO, FooterKind::Static, QStringLiteral("合计") } << ColumnFooter{ kQty, FooterKind::Sum, {} };
    if (s.isUseWeight)
        lineFooters << ColumnFooter{ QStringLiteral("Weights"), FooterKind::Sum, {} };
    if (!d.isCantViewPrice)
        lineFooters << ColumnFooter{ kMoney, FooterKind::Sum, {} };
    // Last, because it works on the finished lineFooters along with the columns.
    applySizeColumns();
}

// Also called when the header's IsUseSize or SizeTypeNO changes, so the line columns follow the
// header without the lines being opened again.
void TfrmSaleCK::applySizeColumns()
{
    ApplyLineSizeColumns(dm(), AdoMaster, AdoItem, editing(), lineFooters);
}

// ---- typing ----------------------------------------------------------------------------------

void TfrmSaleCK::wireFields()
{
    AdoMaster.onFieldChange = [this](db::Dataset& ds, const QString& field) {
        if (m_inFieldChange)
            return;
        if (field.compare(QLatin1String("Customer"), Qt::CaseInsensitive) == 0) {
            // Read before the picker runs, since the picker writes the chosen customer into the
            // same field.
            const QString typed = ds.asString(field);
            Quietly(m_inFieldChange, [&] {
                framework::PickCustomer(dm(), AdoMaster, typed, QString(), 1, false);
            });
        } else if (field.compare(QLatin1String("IsUseSize"), Qt::CaseInsensitive) == 0
                   || field.compare(QLatin1String("SizeTypeNO"), Qt::CaseInsensitive) == 0) {
            applySizeColumns();
            Q_EMIT linesReloaded();
        } else if (field.compare(kRebate, Qt::CaseInsensitive) == 0 || field.compare(kFactMoney, Qt::CaseInsensitive) == 0) {
            // The discount and the amount received answer each other.
            const bool rebateTyped = field.compare(kRebate, Qt::CaseInsensitive) == 0;
            // Kept aside because the lines are posted and totalled before the two amounts are
            // written. On a bill of 100, typing a rebate of 5 sets FactMoney to 95, and typing 90
            // as FactMoney sets the rebate to 10.
            const double typed = ds.asFloat(field);
            Quietly(m_inFieldChange, [&] {
                if (AdoItem.active() && !AdoItem.isEmpty()) {
                    // A line still being edited is posted first, so that the total covers it.
                    if (IsEditingState(AdoItem))
                        AdoItem.post();
                    AdoItem.first();
                }
                const double total = BillTotal();
                ds.setValue(field, typed);
                ds.setValue(rebateTyped ? kFactMoney : kRebate, total - typed);
            });
        }
    };
    AdoItem.onFieldChange = [this](db::Dataset& ds, const QString& field) {
        if (m_inFieldChange)
            return;
        // Any of the four amounts changes the line's FactMoney. It is written quietly and the
        // handler ends there, as none of them concerns the product.
        for (const QString& amountField : { kQty, kWeight, kPrice, kRebate })
            if (field.compare(amountField, Qt::CaseInsensitive) == 0) {
                Quietly(m_inFieldChange, [&] {
                    ds.setValue(kFactMoney,
                                DirectLineFactMoney(ds.value(kQty), ds.value(kWeight), ds.value(kPrice), ds.value(kRebate)));
                });
                return;
            }
        // The remaining fields share the typing rules of delivery lines. The flag is handed over
        // so that the helper can mute this handler while it fills other columns.
        TypeDeliveryLineField(dm(), AdoMaster, ds, field, 1, m_inFieldChange, [this] { linkTypedModel(); });
    };
}

// Loads the remaining rows first, otherwise a partly fetched bill would give too small a sum.
// Lines without an amount count 0, and rounding happens once, on the sum, to the site's money
// decimals.
double TfrmSaleCK::BillTotal()
{
    if (!AdoItem.active())
        return 0;
    AdoItem.fetchAll();
    double total = 0;
    for (int r = 0; r < AdoItem.recordCount(); ++r)
        total += AdoItem.valueAt(r, kMoney).toDouble();
    return roundTo(total, dm().sys.MoneyPoint);
}

// When lines change, the rebate stays and the amount received follows: a total of 120 with a
// rebate of 5 gives 115. A bill that is only being viewed is not touched, and the flag keeps this
// out while a field handler is still halfway through its own writes.
void TfrmSaleCK::settleAmounts()
{
    if (!editing() || m_inFieldChange)
        return;
    const double total = BillTotal();
    Quietly(m_inFieldChange, [&] { AdoMaster.setValue(kFactMoney, total - AdoMaster.asFloat(kRebate)); });
}

void TfrmSaleCK::DataSource1DataChange()
{
    framework::TfrmBase2::DataSource1DataChange();
    // Every change of a line and every move to another one.
    settleAmounts();
}

void TfrmSaleCK::CustomerButtonClick()
{
    Quietly(m_inFieldChange, [&] { framework::PickCustomer(dm(), AdoMaster, QString(), QString(), 0, true); });
    core::ActivateIme(dm(), dm().ImeName);
}

// Opens the picker on the line's own product number, so a line without one has nothing to look up.
// The customer's name is passed along unless the site keeps products without customers.
void TfrmSaleCK::bbLookPriceExecute()
{
    if (!AdoItem.active() || AdoItem.isEmpty())
        return;
    core::TDM& d = dm();
    const QString number = AdoItem.asString(kProductNO);
    if (number.isEmpty())
        return;
    Quietly(m_inFieldChange, [&] {
        framework::PickProduct(d, AdoItem, number, d.sys.isNOCustomerOfProduct ? QString() : AdoMaster.asString(QStringLiteral("Customer")),
                               0, d.sys.isMustUseProduct ? 1 : d.sys.iResourceType, d.sys.isMustUseProduct, false, false);
    });
}

// Choosing a product changes the line, so this asks for the save tool to be enabled and the column
// to be writable. Unlike bbLookPriceExecute it starts with an empty search and also works on a
// line that has no product yet.
void TfrmSaleCK::ProductNOButtonClick()
{
    if (!toolState(QStringLiteral("bbSave")).enabled || !AdoItem.active())
        return;
    if (AdoItem.hasField(kProductNO) && AdoItem.field(kProductNO).readOnly)
        return;
    core::TDM& d = dm();
    Quietly(m_inFieldChange, [&] {
        framework::PickProduct(d, AdoItem, QString(), QString(), 0, d.sys.isMustUseProduct ? 1 : d.sys.iResourceType, true, false,
                               true);
    });
}

// ---- new, save, audit, delete, refresh, print ---------------------------------------------

void TfrmSaleCK::newBillDefaults()
{
    AdoMaster.setValue(QStringLiteral("RebateTax"), 1);
}

// Checks the current line only; the caller moves the cursor. The tests stop at the first failure:
// product number, its link to the product file where that is required, unit, quantity, then sizes.
// A negative quantity passes, as only zero is refused.
bool TfrmSaleCK::checkLine()
{
    core::TDM& d = dm();
    db::Dataset& ds = AdoItem;
    const QString productCaption = core::GetProductFieldCaption(d, kProductNO, QStringLiteral("型号"));
    const QVariant pid = ds.value(QStringLiteral("P_ID"));
    QString failure;
    if (ds.asString(kProductNO).trimmed().isEmpty())
        failure = QStringLiteral("[%1]不能为空，请先输入！").arg(productCaption);
    else if (d.sys.isMustUseProduct && (pid.isNull() || pid.toInt() == 0))
        failure = framework::MissingProductRefusal(d, ds, productCaption);
    else if (ds.asString(QStringLiteral("Unit")).trimmed().isEmpty())
        failure = QStringLiteral("[单位]不能为空，请先输入！");
    else if (ds.asFloat(kQty) == 0)
        failure = QStringLiteral("[数量]不能为零，请先输入！");
    else
        failure = lineSizeRefusal(ds);
    if (failure.isEmpty())
        return true;
    d.prompt().info(failure);
    Q_EMIT focusLines();
    return false;
}

// The header is checked before the lines, and each refusal returns before anything is written.
// Posting the open line comes before the loop, so that its latest typing is checked and saved too.
void TfrmSaleCK::bbSaveClick()
{
    core::TDM& d = dm();
    Q_EMIT focusLines();
    if (AdoMaster.asString(QStringLiteral("BillNO")).trimmed().isEmpty()) {
        d.prompt().info(QStringLiteral("[销售单号]不能为空，请先输入！"));
        return;
    }
    if (AdoMaster.asString(QStringLiteral("Customer")).trimmed().isEmpty()) {
        d.prompt().info(QStringLiteral("[客户名称]不能为空，请先输入！"));
        return;
    }
    if (IsEditingState(AdoItem))
        AdoItem.post();
    {
        // Rows not yet fetched would escape the check, so they are loaded before the loop takes
        // its count.
        AdoItem.fetchAll();
        AdoItem.disableControls();
        const int recNo = AdoItem.recNo();
        bool failed = false;
        // Runs on each way out of this block, so the controls come back on even after a refusal,
        // and they are on again before the save starts. The user's former line is restored only
        // when the checks passed; record numbers count from 1.
        framework::ScopeExit back([this, recNo, &failed] {
            if (!failed && recNo > 0 && recNo <= AdoItem.recordCount())
                AdoItem.setRecNo(recNo);
            AdoItem.enableControls();
        });
        for (int row = 1; row <= AdoItem.recordCount(); ++row) {
            AdoItem.setRecNo(row);
            if (!checkLine()) {
                failed = true;   // the failing line stays current
                return;
            }
        }
    }
    // Settled once more right before writing, so the stored FactMoney matches the lines as they
    // were just checked.
    Quietly(m_inFieldChange, [&] { AdoMaster.setValue(kFactMoney, BillTotal() - AdoMaster.asFloat(kRebate)); });
    // The number's uniqueness is judged within the sale type's condition. When the save does not
    // go through, the display is left as it was and the user can carry on editing.
    if (!saveUnique([this] { writeBill(); }, saleTypeCondition().trimmed()))
        return;
    showSavedLines();
    UpdateBillButtons(editing());
}

// The extra statements have to be in qryShare before the base method is called, as it carries out
// the audit they belong to.
void TfrmSaleCK::bbCheckupClick()
{
    const QString listNO = db::quoted(currentListNO());
    // The bill counts as settled, each line at its delivery price.
    qryShare << QStringLiteral("UPDATE Sale_Master SET IsCheck = 1 WHERE ListNO=%1").arg(listNO)
             << DeliveryAuditStatements(QStringLiteral("Sale_Item"), listNO);
    framework::TfrmBase2::bbCheckupClick();
}

// Without a list number there are no stored lines to look up, so the base form handles that case
// alone. The settlement check comes before the queueing, so a refused deletion leaves no statement
// behind in qryShare.
void TfrmSaleCK::bbAlldelClick()
{
    const QString listNO = currentListNO();
    if (listNO.isEmpty())
        return framework::TfrmBase2::bbAlldelClick();
    // A settled line pins the whole bill.
    const int settled = SettledLineCount(dm(), QStringLiteral("Sale_JS"), QStringLiteral("Sale_Item"), listNO);
    if (settled > 0) {
        dm().prompt().warn(QStringLiteral("此记录已经结算，不能删除此条发货记录！"));
        return;
    }
    // Queued here so that the bill's Sale_Detail rows go along with it.
    qryShare << QStringLiteral("DELETE FROM Sale_Detail WHERE ListNO=%1").arg(db::quoted(listNO));
    framework::TfrmBase2::bbAlldelClick();
}

// The stored lines get their product fields renewed first, so that the base refresh afterwards
// shows the new values. Sites that allow free product text are left out, since their lines need
// not match a product record.
void TfrmSaleCK::bbRefreshClick()
{
    const QString listNO = currentListNO();
    if (dm().sys.isMustUseProduct && !listNO.isEmpty())
        core::RefreshProductFields(dm(), listNO, QStringLiteral("Sale_Item"));
    framework::TfrmBase2::bbRefreshClick();
}

// Only a bill with sizes needs its size columns worked out before printing. The grid is a
// temporary one filled from the lines, so the one on screen is not used for it.
void TfrmSaleCK::bbPrintClick()
{
    if (AdoMaster.asBool(QStringLiteral("IsUseSize"))) {
        core::GridModel grid;
        fillLineGrid(grid);
        core::ShowUsedSizeColumns(dm(), false, grid, true);
    }
    framework::TfrmBase2::bbPrintClick();
}

void TfrmSaleCK::ReportMenuItemClick(const QString& name)
{
    framework::PrintWithLayout(*this, ModuleNo, name);
}

} // namespace sales
