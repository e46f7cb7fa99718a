#include "sales/Order.h"

#include "core/Captions.h"
#include "core/GridModel.h"
#include "core/InputMethod.h"
#include "core/Keys.h"
#include "core/Routines.h"
#include "core/Sizes.h"
#include "core/SizeSql.h"
#include "core/Tints.h"
#include "db/NullMath.h"
#include "framework/BillPrint.h"
#include "framework/FindCustomers.h"
#include "framework/GetProduct.h"
#include "framework/LookupField.h"
#include "framework/QuietWalk.h"
#include "framework/ToolForm.h"
#include "framework/printing/ReportServices.h"
#include "sales/DeliveryLineTyping.h"
#include "sales/ListColumnTyping.h"
#include "sales/OrderAllocation.h"
#include "sales/OrderOpenQty.h"
#include "sales/SalesCommon.h"

#include <QSqlQuery>

#include <algorithm>

namespace sales {

using framework::ColumnFooter;
using framework::EditorKind;
using framework::FooterKind;
using framework::HeaderEditor;

namespace {

const QString kProductNO = QStringLiteral("ProductNO");
const QString kQty = QStringLiteral("Qty");
const QString kPrice = QStringLiteral("Price");
const QString kSizeSpec = QStringLiteral("SizeSpec");
const QString kSizeTag = QStringLiteral("SizeTag");
const QString kPiece = QStringLiteral("Piece");

const char* const* const kListColumns = ProductListColumns;
const char* const* const kListTypes = ProductListTypes;

// A line that deliveries or production orders took from: the refusal of a
// change while it is typed (any change), and at the save (a quantity
// lowered below what was taken), each saying what may still be done.
QString UsedLineEditRefusal(bool production)
{
    return production ? QStringLiteral("在生产指令中已经使用，不能再更改此条销售记录！\n"
                                       "要多订可以新增一行；要改这一行，请先在生产指令单中去掉取自它的行。")
                      : QStringLiteral("在销售发货中已经使用，不能再更改此条销售记录！\n"
                                       "要多订可以新增一行；要改这一行，请先在销售发货单中去掉取自它的行。");
}

// A line the cancellation register (订单撤消登记) cancelled part of, lowered
// at the save below what was cancelled.
const QString kCancelledLineLoweredRefusal = QStringLiteral("在订单撤消登记中已经使用，不能再更改此条销售记录！\n"
                                                            "数量只能改小到不少于已撤消的数量（各尺码也一样），请修改后再保存。");

// A lowered line whose delivered (or produced) and cancelled quantities
// together, though each alone fits, are more than it would hold.
QString CancelledAndUsedLineLoweredRefusal(bool production)
{
    return QStringLiteral("在订单撤消登记中已经使用，不能再更改此条销售记录！\n"
                          "数量只能改小到不少于%1与已撤消的数量之和（各尺码也一样），请修改后再保存。")
        .arg(production ? QStringLiteral("已投产") : QStringLiteral("已发货"));
}

QString UsedLineLoweredRefusal(bool production)
{
    return production ? QStringLiteral("在生产指令中已经使用，不能再更改此条销售记录！\n"
                                       "数量只能改小到不少于生产指令已用的数量（各尺码也一样），请修改后再保存。")
                      : QStringLiteral("在销售发货中已经使用，不能再更改此条销售记录！\n"
                                       "数量只能改小到不少于已发货的数量（各尺码也一样），请修改后再保存。");
}



} // namespace

TfrmOrder::TfrmOrder(core::TDM& dm, QObject* parent)
    : framework::TfrmBase2(dm, QStringLiteral("销售订单管理"), ModuleNo, parent), ADOSizeDefine(dm.ADOConnection1)
{
    AdoMaster.setSql(QStringLiteral("SELECT *\nFROM Order_Master"));
    // The customer, the customer delivered to, each line's product.
    nameRecords(AdoMaster, QStringLiteral("CustomerNO"), framework::NamedKind::Customer, QStringLiteral("Customer"));
    nameRecords(AdoMaster, QStringLiteral("PlaceNO"), framework::NamedKind::Customer, QStringLiteral("Place"));
    nameRecords(AdoItem, QStringLiteral("P_ID"), framework::NamedKind::Product, QStringLiteral("ProductNO"));
    ADOSizeDefine.setSql(QStringLiteral("SELECT TypeNO, TypeName FROM SizeDefine"));
    ADOSizeDefine.open();
    framework::AddNameLookup(AdoMaster, QStringLiteral("SizeTypeName"), ADOSizeDefine, QStringLiteral("SizeTypeNO"),
                             QStringLiteral("TypeNO"), QStringLiteral("TypeName"), QStringLiteral("尺码类型"));
    AdoItem.setSql(QStringLiteral("SELECT *\nFROM Order_Item"));
    LinkTypedModels = true;
    AdoItem.setName(QStringLiteral("AdoItem"));
    lineButtons = { { kProductNO, {}, [this](int) { runOwnTool(QStringLiteral("bbSave"), [this] { ProductNOButtonClick(); }); } } };
    db::FieldDef money;
    money.name = QStringLiteral("Money");
    money.type = db::FieldType::Float;
    money.kind = db::FieldKind::Calculated;
    money.displayLabel = QStringLiteral("金额");
    money.inUpdate = false;
    AdoItem.addField(money);
    AdoItem.onCalcFields = [](db::Dataset& ds) {
        const QVariant q = ds.value(kQty);
        const QVariant p = ds.value(kPrice);
        ds.setValue(QStringLiteral("Money"), db::TimesOrNull(q, p),
                    true);
    };
    AdoItem.beforeDelete = [this](db::Dataset&) {
        if (!lineMayChange())
            throw db::Abort();
    };
    // The whole order's delete, and the lines a save deletes or changes:
    // under the lock every delivery and production document takes on the
    // order lines it uses, from what is stored then. The line guard ran when
    // the line was posted; another workstation may have taken the line since.
    UseGuard used;
    used.idField = QStringLiteral("ProductID");
    used.changes = true;
    used.refusal = [this](const QList<qint64>& ids, bool deleted) { return usedLineRefusal(ids, deleted); };
    addUseGuard(used);
    wireFields();
    buildHeader();
}

void TfrmOrder::open()
{
    FormCreate();
    FormShow();
    FormActivate();
}

QList<framework::ToolItem> TfrmOrder::toolItems() const
{
    TfrmOrder* w = self<TfrmOrder>();
    QList<framework::ToolItem> items = framework::TfrmBase2::toolItems();
    // The look-ups only while the bill can be saved; duplicating only while
    // lines may be added (edit right, open order).
    items << framework::ToolForm::item("bbLookPrice", QStringLiteral("查看产品资料"), QStringLiteral("查看产品资料[Ctrl+Enter]"));
    items.back().shortcut = QStringLiteral("Ctrl+Return");
    items.back().run = [w] { w->bbLookPriceExecute(); };
    items.back().state = enabledWith(QStringLiteral("bbSave"));
    items << framework::ToolForm::item("bbRedo", QStringLiteral("复制当前记录"), QStringLiteral("复制当前所选的记录[Ctrl+R]"));
    items.back().shortcut = QStringLiteral("Ctrl+R");
    items.back().run = [w] { w->bbRedoExecute(); };
    items.back().state = enabledWith(QStringLiteral("bbAdd"));
    return items;
}

void TfrmOrder::UpdateBillButtons(bool editingNow)
{
    framework::TfrmBase2::UpdateBillButtons(editingNow);
    // 修改 offers every size of the type, browsing only those holding quantities.
    if (editingNow != m_sizesEditing && AdoItem.active()) {
        m_sizesEditing = editingNow;
        applySizeColumns();
        Q_EMIT lineColumnsChanged();
    }
}

// ---- show and activation --------------------------------------------------------------

void TfrmOrder::buildHeader()
{
    core::TDM& d = dm();
    const bool sizes = !d.sys.isNoUseSize;
    QString billLabel = QStringLiteral("订单号：");
    QString dateLabel = QStringLiteral("订货日期：");
    const QString siteNO = core::ReadSiteText(d, QStringLiteral("OrderNO"));
    const QString siteDate = core::ReadSiteText(d, QStringLiteral("OrderDate"));
    if (!siteNO.isEmpty())
        billLabel = siteNO + QStringLiteral("：");
    if (!siteDate.isEmpty())
        dateLabel = siteDate + QStringLiteral("：");

    SaleTypes = SystemList(d, QStringLiteral("销售类型"));
    SizeTypes.clear();
    db::Dataset types(&d.conn());
    types.setSql(QStringLiteral("SELECT TypeNO, TypeName FROM SizeDefine ORDER BY TypeNO"));
    types.open();
    for (types.first(); !types.eof(); types.next())
        SizeTypes << qMakePair(types.asString(QStringLiteral("TypeNO")), types.asString(QStringLiteral("TypeName")));
    for (int i = 0; i < 5; ++i)
        m_pickLists[i] = SystemList(d, QString::fromUtf8(kListTypes[i]));

    auto editor = [this](const char* field, const QString& caption, EditorKind kind, int row, int col) -> HeaderEditor& {
        return AddEditor(headerEditors, field, caption, kind, row, col);
    };
    headerEditors.clear();
    editor("BillNO", billLabel, EditorKind::Text, 0, 0);
    editor("Create_Date", dateLabel, EditorKind::Date, 0, 1);
    auto& customer = editor("Customer", QStringLiteral("客户名称："), EditorKind::Button, 1, 0);
    customer.onButton = [this] { CustomerButtonClick(); };
    customer.listHome = framework::CustomersHome();
    if (d.sys.isShowArea) {
        editor("Area", QStringLiteral("区域："), EditorKind::Text, 1, 1);
    } else {
        auto& place = editor("Place", QStringLiteral("交货点："), EditorKind::Button, 1, 1);
        place.onButton = [this] { PlaceButtonClick(); };
        place.listHome = framework::CustomersHome();
    }
    HeaderEditor& saleType = editor("SaleType", QStringLiteral("销售类型："), EditorKind::ComboList, 2, 0);
    saleType.pickList = SaleTypes;
    saleType.listType = QStringLiteral("销售类型");
    if (sizes) {
        editor("IsUseSize", QStringLiteral("尺码："), EditorKind::Check, 2, 1);
        SetCodeNames(editor("SizeTypeNO", QStringLiteral("尺码类型："), EditorKind::CodeName, 2, 2), SizeTypes);
    } else {
        editor("Complete_Date", QStringLiteral("交货日期："), EditorKind::Date, 2, 1);
    }
    editor("Creator", QStringLiteral("制单人："), EditorKind::Label, 3, 0);
    editor("Memo", QStringLiteral("备注说明："), EditorKind::Text, 3, 1).columnSpan = 2;

    listColumns = { QStringLiteral("BillNO"),        QStringLiteral("Customer"), QStringLiteral("Create_Date"),
                    QStringLiteral("Complete_Date"), QStringLiteral("SaleType"), QStringLiteral("State") };
}

void TfrmOrder::FormShow()
{
    core::TDM& d = dm();
    const QString siteNO = core::ReadSiteText(d, QStringLiteral("OrderNO"));
    const QString siteDate = core::ReadSiteText(d, QStringLiteral("OrderDate"));
    // The lines: user fields of the order lines, then one field per size.
    if (!AdoItem.active()) {
        core::AddUserFields(d, AdoItem, -1, false, QStringLiteral("Order_Item"), {});
        core::AddSizeFields(d, AdoItem, true);
    }
    const QString name = core::GetModuleName(d, QString::number(ModuleNo));
    if (!name.isEmpty())
        setCaption(name);

    // The first show comes before the first activation: the list's order is
    // this window's, not that of the window active before.
    d.form.ListTailSQL = QStringLiteral("ORDER BY State, BillNO DESC");
    framework::TfrmBase2::FormShow();
    // One order only, as the line query's double-click asks.
    if (!OnlyListNO.isEmpty())
        ShowOnlyBill(OnlyListNO);
    NoCopyFields[2] = QStringLiteral("ProductID");
    for (const char* field : { "BillNO", "Create_Date" })
        if (AdoMaster.hasField(QLatin1String(field))) {
            const QString site = QLatin1String(field) == QLatin1String("BillNO") ? siteNO : siteDate;
            AdoMaster.field(QLatin1String(field)).displayLabel =
                site.isEmpty() ? (QLatin1String(field) == QLatin1String("BillNO") ? QStringLiteral("订单号")
                                                                                  : QStringLiteral("订货日期"))
                               : site;
        }
    // The audit tick is titled blank, as on the delivery notes; the size
    // columns are listed by the order with process flags: the type's code
    // and its name.
    const std::pair<const char*, const char*> labels[] = {
        { "Customer", "客户名称" }, { "Complete_Date", "交货日期" }, { "SaleType", "销售类型" }, { "State", " " },
        { "IsUseSize", "尺码" }, { "SizeTypeNO", "尺码编号" }, { "SizeTypeName", "尺码类型" } };
    for (const auto& [field, label] : labels)
        if (AdoMaster.hasField(QLatin1String(field)))
            AdoMaster.field(QLatin1String(field)).displayLabel = QString::fromUtf8(label);
}

void TfrmOrder::FormActivate()
{
    framework::TfrmBase2::FormActivate();
    core::FormContext& f = dm().form;
    f.QtyField = kQty;
    f.ItemTable = QStringLiteral("Order_Item");
    f.MasterTable = QStringLiteral("Order_Master");
    f.FindView = QStringLiteral("V_Order");
    f.ListTailSQL = QStringLiteral("ORDER BY State, BillNO DESC");
    f.BillKeyField = QStringLiteral("BillNO");
    // The lines' lists as 基础资料设定 holds them now: an entry added while
    // the window was open is offered at once.
    readLineLists();
}

void TfrmOrder::AdoMasterAfterOpen()
{
    framework::TfrmBase2::AdoMasterAfterOpen();
    // The delivery date is a day, as its header box takes it, also where
    // the box is left out while sizes are shown: a new order's holds the
    // moment it was begun plus the week.
    if (AdoMaster.hasField(QStringLiteral("Complete_Date"))) {
        db::FieldDef& f = AdoMaster.field(QStringLiteral("Complete_Date"));
        if (f.type == db::FieldType::DateTime && f.displayFormat.trimmed().isEmpty())
            f.displayFormat = QStringLiteral("yyyy-MM-dd");
    }
}

void TfrmOrder::readLineLists()
{
    core::TDM& d = dm();
    for (int i = 0; i < 5; ++i) {
        m_pickLists[i] = SystemList(d, QString::fromUtf8(kListTypes[i]));
        if (!d.sys.isMustUseProduct && AdoItem.hasField(QLatin1String(kListColumns[i])))
            AdoItem.field(QLatin1String(kListColumns[i])).pickList = m_pickLists[i];
    }
}

void TfrmOrder::AdoItemAfterOpen()
{
    framework::TfrmBase2::AdoItemAfterOpen();
    core::TDM& d = dm();
    db::Dataset& ds = AdoItem;
    core::ClearLookupOnlyFields(d);
    if (d.sys.isMustUseProduct) {
        int n = 0;
        d.form.LookupOnlyField[n++] = QStringLiteral("Type");
        d.form.LookupOnlyField[n++] = QStringLiteral("Unit");
        if (d.sys.isUsePSpec)
            d.form.LookupOnlyField[n++] = QStringLiteral("Spec");
        if (d.sys.isUsePMaterials)
            d.form.LookupOnlyField[n++] = QStringLiteral("Materials");
        if (d.sys.isUsePColor)
            d.form.LookupOnlyField[n++] = QStringLiteral("CaiJiao");
    }
    for (const char* hidden : { "ListNO", "DetailNO", "P_ID", "IsGet", "ProductID" })
        Label(ds, QLatin1String(hidden), {}, false);
    for (const char* internal : { "ListNO", "DetailNO", "P_ID", "IsGet" })
        if (ds.hasField(QLatin1String(internal)))
            ds.field(QLatin1String(internal)).tag = 1;
    SetupProductColumns(d, ds);
    Label(ds, kSizeSpec, QStringLiteral("配码"), false);
    Label(ds, kSizeTag, {}, false);
    Label(ds, kPiece, QStringLiteral("件数"), d.sys.isUsePiece);
    Label(ds, kQty, QStringLiteral("数量"));
    Label(ds, kPrice, QStringLiteral("单价"));
    Label(ds, QStringLiteral("Memo1"), QStringLiteral("备注"));
    Label(ds, QStringLiteral("Money"), QStringLiteral("金额"));
    HidePricesIfBarred(d, ds);
    core::Tint(ds, kQty, core::InfoColour, core::TintAt::Column);
    core::Tint(ds, QStringLiteral("Money"), core::MoneyGreen, core::TintAt::Column);
    if (!d.sys.isMustUseProduct)
        for (int i = 0; i < 5; ++i)
            if (ds.hasField(QLatin1String(kListColumns[i])))
                ds.field(QLatin1String(kListColumns[i])).pickList = m_pickLists[i];
    if (m_showOrderID)
        core::ShowOrderIDColumn(d, ds);
    // Prices are edited only with position 11 of the rights.
    if (ds.hasField(kPrice))
        ds.field(kPrice).readOnly = Rights.mid(10, 1) != QLatin1String("1");
    if (ds.hasField(QStringLiteral("ProductID")))
        ds.field(QStringLiteral("ProductID")).readOnly = true;

    lineFooters.clear();
    lineFooters << ColumnFooter{ kProductNO, FooterKind::Static, QStringLiteral("合计") }
                << ColumnFooter{ kQty, FooterKind::Sum, {} };
    if (!d.isCantViewPrice)
        lineFooters << ColumnFooter{ QStringLiteral("Money"), FooterKind::Sum, {} };
    if (d.sys.isUsePiece)
        lineFooters << ColumnFooter{ kPiece, FooterKind::Sum, {} };
    applySizeColumns();
}

void TfrmOrder::applySizeColumns()
{
    ApplyLineSizeColumns(dm(), AdoMaster, AdoItem, editing(), lineFooters);
}

// ---- typing into the header and the lines ---------------------------------------------

void TfrmOrder::wireFields()
{
    AdoMaster.onFieldChange = [this](db::Dataset& ds, const QString& field) {
        if (m_inFieldChange)
            return;
        if (field.compare(QLatin1String("Customer"), Qt::CaseInsensitive) == 0)
            findCustomer(false);
        else if (field.compare(QLatin1String("Place"), Qt::CaseInsensitive) == 0)
            findCustomer(true);
        else if (field.compare(QLatin1String("IsUseSize"), Qt::CaseInsensitive) == 0
                 || field.compare(QLatin1String("SizeTypeNO"), Qt::CaseInsensitive) == 0) {
            Q_UNUSED(ds);
            applySizeColumns();
            Q_EMIT linesReloaded();
        }
    };
    AdoItem.onFieldChange = [this](db::Dataset& ds, const QString& field) {
        if (m_inFieldChange)
            return;
        core::TDM& d = dm();
        if (field.compare(kProductNO, Qt::CaseInsensitive) == 0) {
            if (!d.sys.isGetPrice) {
                linkTypedModel();
                return;
            }
            const QString typed = ds.asString(kProductNO);
            Quietly(m_inFieldChange, [&] {
                framework::PickProduct(d, ds, typed, AdoMaster.asString(QStringLiteral("Customer")), 1,
                                       d.sys.isMustUseProduct ? 1 : d.sys.iResourceType, d.sys.isMustUseProduct, false,
                                       false);
            });
            return;
        }
        if (const auto entry = ListColumnEntry(ds, field, m_pickLists)) {
            if (*entry != ds.asString(field))
                Quietly(m_inFieldChange, [&] { ds.setValue(field, *entry); });
            return;
        }
        if (field.compare(QLatin1String("ProviderName"), Qt::CaseInsensitive) == 0) {
            TypeLineProvider(d, ds, field, m_inFieldChange);
            return;
        }
        m_assortment.fieldChanged(d, AdoMaster, ds, field, m_inFieldChange);
    };
}

void TfrmOrder::DataSource1DataChange()
{
    framework::TfrmBase2::DataSource1DataChange();
    m_assortment.lineChanged(AdoItem);
}

void TfrmOrder::takeCustomer(bool place, int number, const QString& name, const QString& area)
{
    Quietly(m_inFieldChange, [&] {
        if (AdoMaster.state() == db::DatasetState::Browse)
            AdoMaster.edit();
        const QVariant no = number == 0 ? QVariant(0) : QVariant(number);
        if (!place) {
            AdoMaster.setValue(QStringLiteral("CustomerNO"), no);
            AdoMaster.setValue(QStringLiteral("Customer"), name);
            AdoMaster.setValue(QStringLiteral("Area"), area);
        }
        AdoMaster.setValue(QStringLiteral("PlaceNO"), no);
        AdoMaster.setValue(QStringLiteral("Place"), name);
    });
}

void TfrmOrder::findCustomer(bool place)
{
    const QString nameField = place ? QStringLiteral("Place") : QStringLiteral("Customer");
    const QString typed = AdoMaster.asString(nameField).trimmed();
    QString name = typed;
    QString area;
    const int number = typed.isEmpty() ? 0 : framework::FindCustomer(dm(), 0, name, area);
    if (number == 0 && !typed.isEmpty()) {
        // Text that names no customer, or a finder closed, leaves the bill
        // with the customer it had.
        Quietly(m_inFieldChange, [&] {
            AdoMaster.setValue(nameField, headerValueBefore(nameField));
        });
        return;
    }
    takeCustomer(place, number, name, area);
}

void TfrmOrder::CustomerButtonClick()
{
    framework::TfrmFindCustomers finder(dm());
    finder.openOwnQuery();
    if (dm().prompt().runDialog(finder) && finder.DataSource1 && !finder.DataSource1->isEmpty()) {
        const db::Dataset& r = *finder.DataSource1;
        takeCustomer(false, r.asInt(QStringLiteral("CustomerNO")), r.asString(QStringLiteral("Customer")),
                     r.asString(QStringLiteral("Area")));
    }
    core::ActivateIme(dm(), dm().ImeName);
}

void TfrmOrder::PlaceButtonClick()
{
    framework::TfrmFindCustomers finder(dm());
    finder.openOwnQuery();
    if (dm().prompt().runDialog(finder) && finder.DataSource1 && !finder.DataSource1->isEmpty()) {
        const db::Dataset& r = *finder.DataSource1;
        takeCustomer(true, r.asInt(QStringLiteral("CustomerNO")), r.asString(QStringLiteral("Customer")), {});
    }
    core::ActivateIme(dm(), dm().ImeName);
}

void TfrmOrder::bbLookPriceExecute()
{
    if (!AdoItem.active() || AdoItem.isEmpty())
        return;
    core::TDM& d = dm();
    Quietly(m_inFieldChange, [&] {
        framework::PickProduct(d, AdoItem, AdoItem.asString(kProductNO), AdoMaster.asString(QStringLiteral("Customer")), 0,
                               d.sys.isMustUseProduct ? 1 : d.sys.iResourceType, d.sys.isMustUseProduct, false, false);
    });
}

void TfrmOrder::ProductNOButtonClick()
{
    if (!m_showProductButton || !toolState(QStringLiteral("bbSave")).enabled || !AdoItem.active())
        return;
    if (AdoItem.hasField(kProductNO) && AdoItem.field(kProductNO).readOnly)
        return;
    core::TDM& d = dm();
    Quietly(m_inFieldChange, [&] {
        framework::PickProduct(d, AdoItem, {}, AdoMaster.asString(QStringLiteral("Customer")), 0,
                               d.sys.isMustUseProduct ? 1 : d.sys.iResourceType, true, false, true);
    });
}

void TfrmOrder::bbRedoExecute()
{
    if (!AdoItem.active() || AdoItem.isEmpty())
        return;
    if (IsEditingState(AdoItem))
        AdoItem.post();
    QStringList fields = { QStringLiteral("P_ID"), kProductNO, QStringLiteral("Type"), QStringLiteral("Spec"),
                           QStringLiteral("Materials"), QStringLiteral("CaiJiao"), QStringLiteral("Unit"),
                           QStringLiteral("Memo1"), QStringLiteral("ProviderName"), kSizeSpec, kSizeTag };
    QList<QVariant> values;
    for (const QString& f : fields)
        values << AdoItem.value(f);
    QList<QPair<QString, double>> sizes;
    for (const auto& s : core::SizeList(dm()))
        if (AdoItem.hasField(s.first))
            sizes << qMakePair(s.first, AdoItem.asFloat(s.first));
    const QVariant qty = AdoItem.value(kQty);
    const QVariant price = AdoItem.value(kPrice);
    if (AdoMaster.state() == db::DatasetState::Browse)
        AdoMaster.edit();
    Quietly(m_inFieldChange, [&] {
        AdoItem.insert();
        for (int i = 0; i < fields.size(); ++i)
            AdoItem.setValue(fields.at(i), values.at(i));
        for (const auto& [name, q] : sizes)
            if (q != 0)
                AdoItem.setValue(name, q);
        AdoItem.setValue(kQty, qty);
        AdoItem.setValue(kPrice, price);
        AdoItem.post();
    });
}

// ---- new, save, audit, delete, refresh, print ----------------------------------------

void TfrmOrder::bbAddListClick()
{
    framework::TfrmBase2::bbAddListClick();
    core::TDM& d = dm();
    Quietly(m_inFieldChange, [&] {
        AdoMaster.setValue(QStringLiteral("BillNO"),
                           core::NextBillNO(d, QStringLiteral("D"), QStringLiteral("yymmdd"), {}, {}));
        AdoMaster.setValue(QStringLiteral("Complete_Date"), d.clk().now().addDays(7));
        AdoMaster.setValue(QStringLiteral("IsUseSize"), d.sys.DefaultUseSize ? 1 : 0);
        AdoMaster.setValue(QStringLiteral("SizeTypeNO"), d.DefaultSizeType.isEmpty() ? core::GetDefaultSizeType(d)
                                                                                      : d.DefaultSizeType);
        AdoMaster.setValue(QStringLiteral("SaleType"), SaleTypes.isEmpty() ? QString() : SaleTypes.first());
    });
    applySizeColumns();
    Q_EMIT linesReloaded();
}

void TfrmOrder::Add_2Click()
{
    bbAddListClick();
    framework::TfrmBase2::Add_2Click();
}

bool TfrmOrder::lineMayChange()
{
    const QVariant id = AdoItem.value(QStringLiteral("ProductID"));
    if (id.isNull() || id.toLongLong() == 0 || AdoItem.updateStatus() == db::UpdateStatus::Inserted)
        return true;
    const OrderLineUse* use = FindOrderLineUse(dm(), id.toLongLong(), false);
    if (!use)
        return true;
    dm().prompt().warn(UsedLineEditRefusal(use->production));
    return false;
}

void TfrmOrder::lockBeforeChecks()
{
    // Every stored line this save changes, lowers or deletes, in one batch
    // before the guard and the quantities below each look at a part of them:
    // a taker holding some of them while this save held others would leave
    // the two waiting for each other.
    lockStoredLinesTouched(QStringLiteral("Order_Item"), AdoItem, QStringLiteral("ProductID"));
}

QString TfrmOrder::usedLineRefusal(const QList<qint64>& ids, bool deleted)
{
    core::TDM& d = dm();
    // With 必须审核 a line is changed only on an order taken back from its
    // audit, and a used one may be; only a lowering below what uses it is
    // refused (takeOpenQuantities).
    if (!deleted && d.sys.isMustCheck)
        return {};
    lockSourceLines(QStringLiteral("Order_Item"), ids);
    const QString in = IdListCondition(ids, QStringLiteral("ProductID"));
    for (const OrderLineUse& use : OrderLineUses()) {
        const QVariant first = d.conn().scalar(QStringLiteral("SELECT MIN(ProductID) FROM %1%2").arg(use.table, in));
        if (first.isNull() || first.toLongLong() == 0)
            continue;
        if (deleted)
            return use.production ? QStringLiteral("订单明细记录在生产指令中已经使用，不能进行删除！")
                                  : QStringLiteral("订单明细记录在销售发货中已经使用，不能进行删除！");
        // The line as the clerk left it, to correct or cancel.
        AdoItem.locate(QStringLiteral("ProductID"), first);
        Q_EMIT focusLines();
        return UsedLineEditRefusal(use.production);
    }
    return deleted ? RegisteredLineRefusal(d, in) : QString();
}

QString TfrmOrder::takeOpenQuantities()
{
    // The line guard ran when the line was edited; another workstation may
    // have delivered or produced from it since. Under the lock those saves
    // take on order lines, no line this save lowers may end below what uses
    // it now. (Deleted lines, and with 必须审核 off every changed line, the
    // use guard checked before.)
    if (inserting() || !AdoItem.active())
        return {};
    QStringList columns = { kQty };
    for (const auto& s : core::SizeList(dm()))
        if (AdoItem.hasField(s.first))
            columns << s.first;
    // Line id -> its new quantities (of columns).
    QMap<qint64, QList<double>> lowered;
    {
        const framework::QuietWalk walk(AdoItem);
        for (int r = 0; r < AdoItem.recordCount(); ++r) {
            const qint64 id = AdoItem.valueAt(r, QStringLiteral("ProductID")).toLongLong();
            if (id == 0 || AdoItem.updateStatusAt(r) != db::UpdateStatus::Modified)
                continue;
            AdoItem.setRecNo(r + 1);
            QList<double> now;
            bool lower = false;
            for (const QString& col : columns) {
                now << AdoItem.asFloat(col);
                lower = lower || now.last() < AdoItem.oldValue(col).toDouble();
            }
            if (lower)
                lowered.insert(id, now);
        }
    }
    if (lowered.isEmpty())
        return {};
    // Held since lockBeforeChecks, with every other line the save touches.
    const QList<qint64> ids = lowered.keys();
    db::Connection& c = dm().conn();
    const QString in = IdListCondition(ids, QStringLiteral("ProductID"));
    // The lowered lines' rows of table, a row a line: ProductID, then the
    // sum of each of the columns (0 where the table has none).
    const auto takenOf = [&](const QString& table) {
        const QStringList has = c.columnsOf(table);
        QString sums;
        for (const QString& col : columns)
            sums += has.contains(col, Qt::CaseInsensitive) ? QStringLiteral(", SUM(%1)").arg(col) : QStringLiteral(", 0");
        return c.query(QStringLiteral("SELECT ProductID%1 FROM %2%3 GROUP BY ProductID").arg(sums, table, in));
    };
    // Whether q's row took more of a figure than its line now holds.
    const auto beyond = [](const QSqlQuery& q, const QList<double>& now) {
        for (int k = 0; k < now.size(); ++k)
            if (q.value(k + 1).toDouble() > now.at(k) + 1e-9)
                return true;
        return false;
    };
    for (const OrderLineUse& use : OrderLineUses()) {
        QSqlQuery q = takenOf(use.table);
        while (q.next()) {
            const qint64 id = q.value(0).toLongLong();
            const QList<double> now = lowered.value(id);
            if (!beyond(q, now))
                continue;
            AdoItem.locate(QStringLiteral("ProductID"), id);
            Q_EMIT focusLines();
            return UsedLineLoweredRefusal(use.production);
        }
    }
    // What the cancellation register took of a lowered line, quantity and
    // each size, stays within it: the line's open figures would go below 0.
    // (The closing register holds no quantity; its rows count at a delete.)
    QList<qint64> cancelled;   // lowered, with cancelled rows
    {
        QSqlQuery q = takenOf(QStringLiteral("OrderRepeal"));
        while (q.next()) {
            const qint64 id = q.value(0).toLongLong();
            cancelled << id;
            if (!beyond(q, lowered.value(id)))
                continue;
            AdoItem.locate(QStringLiteral("ProductID"), id);
            Q_EMIT focusLines();
            return kCancelledLineLoweredRefusal;
        }
    }
    // Nor what was cancelled together with what was delivered, or with what
    // was produced: the open figures to deliver and to produce both take the
    // cancelled rows off, whichever kind the register books (its rows do not
    // say, and the kind may change after), so either sum above the line
    // would leave one of them below 0.
    if (!cancelled.isEmpty()) {
        std::sort(cancelled.begin(), cancelled.end());
        const auto& sizes = core::SizeList(dm());
        QMap<qint64, QList<double>> stored;   // of columns
        {
            QSqlQuery q = c.query(QStringLiteral("SELECT ProductID, %1 FROM Order_Item%2")
                                      .arg(columns.join(QStringLiteral(", ")), IdListCondition(cancelled, QStringLiteral("ProductID"))));
            while (q.next()) {
                QList<double>& figures = stored[q.value(0).toLongLong()];
                for (int k = 0; k < columns.size(); ++k)
                    figures << q.value(k + 1).toDouble();
            }
        }
        const QString where = IdListCondition(cancelled);
        for (const bool production : { false, true }) {
            OpenQtyTerms terms;
            terms.lines = cancelled;
            terms.delivered = !production;
            terms.toProduce = production;
            for (const OpenLine& o : ReadOpenLines(dm(), terms, where)) {
                const QList<double>& now = lowered.value(o.id);
                const QList<double>& was = stored.value(o.id);
                if (now.isEmpty() || was.size() != now.size())
                    continue;
                // What the line would still have open: its new figure less
                // what was taken of the stored one. A figure the save does
                // not lower is left as it stands.
                const auto falls = [&](int k, double open) { return now.at(k) < was.at(k) && now.at(k) - (was.at(k) - open) < -1e-9; };
                bool below = falls(0, o.qty);
                for (int k = 1; !below && k < columns.size(); ++k) {
                    const auto size = std::find_if(sizes.cbegin(), sizes.cend(),
                                                   [&](const auto& s) { return s.first.compare(columns.at(k), Qt::CaseInsensitive) == 0; });
                    const double open = size == sizes.cend() ? 0.0 : o.sizes.value(int(size - sizes.cbegin()));
                    below = falls(k, open);
                }
                if (!below)
                    continue;
                AdoItem.locate(QStringLiteral("ProductID"), o.id);
                Q_EMIT focusLines();
                return CancelledAndUsedLineLoweredRefusal(production);
            }
        }
    }
    return {};
}

QString TfrmOrder::auditRefusal(bool audit)
{
    if (!audit) {
        QList<qint64> ids;
        QSqlQuery q = dm().conn().query(QStringLiteral("SELECT ProductID FROM Order_Item WHERE ListNO = :l ORDER BY ProductID"),
                                        { { QStringLiteral("l"), currentListNO() } });
        while (q.next())
            ids << q.value(0).toLongLong();
        lockSourceLines(QStringLiteral("Order_Item"), ids);
    }
    return framework::TfrmBase2::auditRefusal(audit);
}

void TfrmOrder::AdoItemBeforePost()
{
    // A post that changes nothing (修改 puts the line into editing, the size
    // columns' refresh posts it) is no change of a used line.
    if (AdoItem.state() == db::DatasetState::Edit && !dm().sys.isMustCheck && lineChanged(AdoItem) && !lineMayChange())
        throw db::Abort();
    framework::TfrmBase2::AdoItemBeforePost();
}

void TfrmOrder::bbSaveClick()
{
    core::TDM& d = dm();
    auto refuse = [&](const QString& text) { d.prompt().info(text); };
    if (AdoMaster.asString(QStringLiteral("BillNO")).trimmed().isEmpty())
        return refuse(QStringLiteral("[订单号]不能为空，请先输入！"));
    if (AdoMaster.asString(QStringLiteral("Customer")).trimmed().isEmpty())
        return refuse(withListHint(QStringLiteral("[客户名称]不能为空，请先输入！"), QStringLiteral("Customer")));
    if (AdoMaster.asString(QStringLiteral("Place")).trimmed().isEmpty())
        return refuse(withListHint(QStringLiteral("[交货点]不能为空，请先输入！"), QStringLiteral("Place")));
    if (IsEditingState(AdoItem))
        AdoItem.post();
    const db::Bookmark current = AdoItem.bookmark();
    const QString productCaption = core::GetProductFieldCaption(d, kProductNO, QStringLiteral("型号"));
    for (AdoItem.first(); !AdoItem.eof(); AdoItem.next()) {
        QString failure;
        const QVariant pid = AdoItem.value(QStringLiteral("P_ID"));
        if (AdoItem.asString(kProductNO).trimmed().isEmpty())
            failure = QStringLiteral("[%1]不能为空，请先输入！").arg(productCaption);
        else if (d.sys.isMustUseProduct && (pid.isNull() || pid.toInt() == 0))
            failure = framework::MissingProductRefusal(d, AdoItem, productCaption);
        else if (!d.sys.isNoUseType && AdoItem.asString(QStringLiteral("Type")).trimmed().isEmpty()) {
            failure = QStringLiteral("[类型]不能为空，请先输入！");
            readLineLists();
            if (m_pickLists[0].isEmpty())
                failure += QStringLiteral("\n“产品类型”的选项还是空的，请先在 基础信息 → 基础资料设定 中增加“产品类型”。");
        }
        else if (AdoItem.asString(QStringLiteral("Unit")).trimmed().isEmpty())
            failure = QStringLiteral("[单位]不能为空，请先输入！");
        else if (AdoItem.asFloat(kQty) == 0)
            failure = QStringLiteral("[数量]不能为零，请先输入！");
        else
            failure = lineSizeRefusal(AdoItem);
        if (!failure.isEmpty()) {
            refuse(failure);
            Q_EMIT focusLines();
            return;
        }
    }
    if (current >= 0 && AdoItem.bookmarkValid(current))
        AdoItem.gotoBookmark(current);
    framework::TfrmBase2::bbSaveClick();
}

void TfrmOrder::bbCheckupClick()
{
    const QString listNO = db::quoted(currentListNO());
    // Empty attribute texts become NULL, so that finders and groupings treat
    // them as missing; only when the audit goes ahead.
    for (const char* column : { "Spec", "Materials", "CaiJiao" })
        qryShare << QStringLiteral("UPDATE Order_Item SET %1 = NULL\nWHERE ListNO=%2 AND %1=''").arg(QLatin1String(column), listNO);
    framework::TfrmBase2::bbCheckupClick();
}

void TfrmOrder::bbAlldelClick()
{
    const QString listNO = currentListNO();
    if (!listNO.isEmpty()) {
        if (const OrderLineUse* use = FindOrderLineUse(dm(), listNO, true)) {
            dm().prompt().warn(use->production ? QStringLiteral("订单明细记录在生产指令中已经使用，不能进行删除！")
                                               : QStringLiteral("订单明细记录在销售发货中已经使用，不能进行删除！"));
            return;
        }
        const QString registered = RegisteredLineRefusal(
            dm(), QStringLiteral(" WHERE ProductID IN (SELECT ProductID FROM Order_Item WHERE ListNO = %1)").arg(db::quoted(listNO)));
        if (!registered.isEmpty()) {
            dm().prompt().warn(registered);
            return;
        }
    }
    framework::TfrmBase2::bbAlldelClick();
}

void TfrmOrder::bbRefreshClick()
{
    // The product columns of the order's lines follow the product records,
    // audited or not, for a user who may edit orders.
    const QString listNO = currentListNO();
    if (dm().sys.isMustUseProduct && !listNO.isEmpty() && Rights.mid(1, 1) == QLatin1String("1"))
        core::RefreshProductFields(dm(), listNO, QStringLiteral("Order_Item"));
    framework::TfrmBase2::bbRefreshClick();
}

void TfrmOrder::bbPrintClick()
{
    core::GridModel grid;
    fillLineGrid(grid);
    core::ShowUsedSizeColumns(dm(), false, grid, true);
    framework::TfrmBase2::bbPrintClick();
}

// ---- the order with process flags ---------------------------------------------------------

TfrmOrder_LaL::TfrmOrder_LaL(core::TDM& dm, QObject* parent) : TfrmOrder(dm, parent)
{
    m_showProductButton = false;
    lineButtons.clear();
    m_showOrderID = false;
    core::ListFilesByExt(dm.AppPath + dm.print.PrintSetFolder + QString::number(ModuleNo), Templates, QStringLiteral(".FR3"));
    for (HeaderEditor& e : headerEditors)
        if (e.field == QLatin1String("Create_Date") && core::ReadSiteText(dm, QStringLiteral("OrderDate")).isEmpty())
            e.caption = QStringLiteral("接单日期：");
    headerEditors.erase(std::remove_if(headerEditors.begin(), headerEditors.end(),
                                       [](const HeaderEditor& e) {
                                           return e.field == QLatin1String("Creator") || e.field == QLatin1String("SaleType");
                                       }),
                        headerEditors.end());
    const std::pair<const char*, const char*> flags[] = { { "isGJZ", "过检针" }, { "isGS", "固色" }, { "isFSY", "附色样" },
                                                          { "isHB", "环保" },    { "isPY", "喷油" }, { "isQY", "去油" } };
    int col = 0;
    for (const auto& [field, caption] : flags) {
        HeaderEditor e;
        e.field = QLatin1String(field);
        e.caption = QString::fromUtf8(caption);
        e.kind = EditorKind::Check;
        e.row = 4;
        e.column = col++;
        headerEditors << e;
    }
    listColumns << QStringLiteral("SizeTypeNO") << QStringLiteral("SizeTypeName");
}

QList<framework::ToolItem> TfrmOrder_LaL::toolItems() const
{
    TfrmOrder_LaL* w = self<TfrmOrder_LaL>();
    QList<framework::ToolItem> items = TfrmOrder::toolItems();
    for (const QString& name : Templates)
        items << printTemplate(QStringLiteral("Template:"), name, [w, name] { w->PrintTemplate(name); });
    return items;
}

void TfrmOrder_LaL::FormShow()
{
    TfrmOrder::FormShow();
}

void TfrmOrder_LaL::AdoItemAfterOpen()
{
    TfrmOrder::AdoItemAfterOpen();
    for (const char* priced : { "Price", "Money" })
        Label(AdoItem, QLatin1String(priced), {}, false);
    core::Tint(AdoItem, kQty, core::MoneyGreen, core::TintAt::Column);
    for (const char* wide : { "ProductNO", "Spec" })
        if (AdoItem.hasField(QLatin1String(wide)))
            AdoItem.field(QLatin1String(wide)).displayWidth = 16;
}

void TfrmOrder_LaL::LoadGridLayout()
{
    TfrmOrder::LoadGridLayout();
    if (!AdoItem.active())
        return;
    // The colour reads right after the model here, unless the user laid the
    // columns out otherwise (a stored layout differs from the fields' order).
    const framework::GridLayout designed = framework::GridLayout::fromDataset(AdoItem);
    if (designed.columns.size() != lineLayout.columns.size())
        return;
    for (int i = 0; i < designed.columns.size(); ++i)
        if (designed.columns[i].field != lineLayout.columns[i].field)
            return;
    const int colour = lineLayout.indexOf(QStringLiteral("CaiJiao"));
    if (colour < 0 || lineLayout.indexOf(kProductNO) < 0)
        return;
    const framework::GridLayoutColumn c = lineLayout.columns.takeAt(colour);
    lineLayout.columns.insert(lineLayout.indexOf(kProductNO) + 1, c);
    Q_EMIT linesReloaded();
}

void TfrmOrder_LaL::bbAddListClick()
{
    TfrmOrder::bbAddListClick();
    for (const char* flag : { "isGJZ", "isGS", "isFSY", "isHB", "isPY", "isQY" })
        AdoMaster.setValue(QLatin1String(flag), 0);
}

void TfrmOrder_LaL::PrintTemplate(const QString& name)
{
    framework::PrintWithLayout(*this, ModuleNo, name);
}

} // namespace sales
