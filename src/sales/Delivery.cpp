/*
 * Runs the delivery note and its stock-out variant, two bills that share one class and differ in
 * the set of tables they are given. Lines come mostly from order pickers: runPick copies the
 * chosen rows, and each line is tied to one order line through ProductID or to several through the
 * ids kept in WhereSQL. Saving goes from bbSaveClick through the header and line checks to
 * writeBill, while takeOpenQuantities locks the order lines, tests the limits and spreads the
 * quantities over them. Two flags steer the field handlers: m_inFieldChange mutes the program's
 * own writes, and Picking marks lines that a picker is adding.
 */
#include "sales/Delivery.h"

#include "core/Captions.h"
#include "core/GridModel.h"
#include "core/InputMethod.h"
#include "core/Keys.h"
#include "core/Routines.h"
#include "core/Settings.h"
#include "core/Sizes.h"
#include "core/SizeSql.h"
#include "core/Tints.h"
#include "db/NullMath.h"
#include "db/NumberList.h"
#include "framework/BillPrint.h"
#include "framework/FindCustomers.h"
#include "framework/FindProviders.h"
#include "framework/GetProduct.h"
#include "framework/LinesAsRead.h"
#include "framework/SourceModels.h"
#include "framework/ToolForm.h"
#include "framework/printing/ReportServices.h"
#include "sales/DeliveryLineTyping.h"
#include "sales/GetOrder.h"
#include "sales/OrderAllocation.h"
#include "sales/RaisedPart.h"
#include "sales/OrderRegisters.h"
#include "sales/SalesCommon.h"

namespace sales {

using framework::ColumnFooter;
using framework::EditorKind;
using framework::FooterKind;
using framework::HeaderEditor;

namespace {

const QString kProductNO = QStringLiteral("ProductNO");
const QString kProductID = QStringLiteral("ProductID");
const QString kWhereSQL = QStringLiteral("WhereSQL");
const QString kQty = QStringLiteral("Qty");
const QString kPrice = QStringLiteral("Price");

const char* const* const kListColumns = ProductListColumns;

// The order must match DeliveryPick: headerButtons indexes this table with the enum's values, and
// toolItems turns the index back into a DeliveryPick.
const char* const kPickItems[4] = { "bbGetMX", "bbGetHZ", "bbGetWGIn", "bbGetMake" };



// "x = 'text'" that also holds for a NULL column and an empty text.
QString sameText(const QString& column, const QVariant& value)
{
    // The fragment starts with AND, so it can only follow a condition that already exists. A NULL
    // value turns into an empty text here and then matches both NULL and empty columns.
    return QStringLiteral(" AND COALESCE(%1, '') = %2").arg(column, db::quoted(value.toString()));
}

// A number as SQL sees it, whatever the workstation's locale; a value that
// is no finite number is refused.
QString sqlNumber(double v)
{
    return db::NumberLiteral(v);
}

// For quantities shown in messages. Fifteen significant digits hide the noise of binary fractions:
// 0.1 + 0.2 reads 0.3 and not 0.30000000000000004.
QString shortest(double v)
{
    return QString::number(v, 'g', 15);
}

// Built at the first call and kept until the program ends, so the reference stays valid for as
// long as a form needs it.
const DeliveryTables& saleTables()
{
    static const DeliveryTables t { QStringLiteral("销售发货管理"), TfrmSale::ModuleNo, QStringLiteral("Sale_Master"),
                                    QStringLiteral("Sale_Item"), QStringLiteral("Sale_Detail"), QStringLiteral("Sale_JS"),
                                    QStringLiteral("V_Sale"), DeliveryBook::Sale };
    return t;
}

const DeliveryTables& saleOutTables()
{
    static const DeliveryTables t { QStringLiteral("销售出库单"), TfrmSaleOut::ModuleNo, QStringLiteral("SaleOut_Master"),
                                    QStringLiteral("SaleOut_Item"), QStringLiteral("SaleOut_Detail"),
                                    QStringLiteral("SaleOut_JS"), QStringLiteral("V_SaleOut"), DeliveryBook::SaleOut };
    return t;
}

} // namespace

namespace {

// A line picked from an order line keeps its model.
QList<framework::SourceModel> PickedModels()
{
    return { framework::SourceModel { QStringLiteral("ProductID"), QStringLiteral("Order_Item"), QStringLiteral("ProductID"), QStringLiteral("订单") } };
}

} // namespace

TfrmSale::TfrmSale(core::TDM& dm, QObject* parent) : TfrmSale(dm, saleTables(), parent) {}

// The base class is built before m_tables, so caption and module number are taken from the
// parameter and not from the member.
TfrmSale::TfrmSale(core::TDM& dm, const DeliveryTables& tables, QObject* parent)
    : TfrmDeliveryBill(dm, tables.caption, tables.module, parent), m_tables(tables)
{
    // Set before anything else in the body, because the sample guard and the line button below
    // depend on it.
    m_stockOut = tables.book == DeliveryBook::SaleOut;
    linkSources(OrderLineLink());
    if (!m_stockOut)
        guardSampleOutput();
    // Only the delivery note gets a button in the ProductNO column. ProductNOButtonClick tests the
    // note kind and the state of bbSave once more itself, so it also holds when called another
    // way.
    if (!m_stockOut)
        lineButtons = { { kProductNO, {}, [this](int) { runOwnTool(QStringLiteral("bbSave"), [this] { ProductNOButtonClick(); }); } } };
    init();
}

// Sets up what both notes share: the two queries, the calculated amount, the guards on settled and
// hand-typed lines, and the field handlers. The SQL takes its table names from m_tables, which is
// why one routine serves both.
void TfrmSale::init()
{
    AdoMaster.setSql(QStringLiteral("SELECT *\nFROM ") + m_tables.master);
    AdoItem.setSql(QStringLiteral("SELECT *\nFROM ") + m_tables.item);
    AdoItem.setName(QStringLiteral("AdoItem"));
    db::FieldDef money;
    money.name = QStringLiteral("Money");
    money.type = db::FieldType::Float;
    money.kind = db::FieldKind::Calculated;
    money.displayLabel = QStringLiteral("金额");
    // Money is worked out from quantity and price each time, so it is kept out of the update.
    money.inUpdate = false;
    AdoItem.addField(money);
    // Works only on the record it is handed, so the amount follows its own line: a Qty of 10 at a
    // Price of 2.5 gives 25.
    AdoItem.onCalcFields = [](db::Dataset& ds) {
        const QVariant q = ds.value(kQty);
        const QVariant p = ds.value(kPrice);
        ds.setValue(QStringLiteral("Money"), db::TimesOrNull(q, p),
                    true);
    };
    AdoItem.beforeDelete = [this](db::Dataset& ds) {
        const QVariant id = ds.value(QStringLiteral("ID"));
        // A line that was never saved has no ID, so no settlement can refer to it and it may go
        // without a query.
        if (id.isNull())
            return;
        const int settled = dm().conn()
                                .scalar(QStringLiteral("SELECT COUNT(*) AS Num FROM %1 WHERE SaleID = :id").arg(m_tables.settled),
                                        { { QStringLiteral("id"), id } })
                                .toInt();
        if (settled > 0) {
            dm().prompt().warn(QStringLiteral("此记录已经结算，不能删除此条发货记录！"));
            // The exception is what stops the delete; the warning alone would let it go on.
            throw db::Abort();
        }
    };
    // Again inside the save's and the delete's transaction: a settlement
    // holds the note's row, which the stored-state check of both holds too.
    UseGuard settled;
    // An empty text lets the action pass, and any other text is the refusal. The second argument
    // is ignored, so the same test applies whichever action asks. The table name and the id
    // condition are joined with nothing between them, so IdListCondition has to bring its own
    // WHERE.
    settled.refusal = [this](const QList<qint64>& ids, bool) -> QString {
        const QVariant n = dm().conn().scalar(QStringLiteral("SELECT COUNT(*) FROM %1%2").arg(m_tables.settled, IdListCondition(ids, QStringLiteral("SaleID"))));
        return n.toLongLong() > 0 ? QStringLiteral("此记录已经结算，不能删除此条发货记录！") : QString();
    };
    addUseGuard(settled);
    // Lines enter only through the pickers with isMustOrder: a line
    // appended by hand goes again at once.
    AdoItem.afterInsert = [this](db::Dataset& ds) {
        // runPick sets Picking before it appends, which is how picked lines get past this test
        // while isMustOrder is on.
        if (dm().sys.isMustOrder && !Picking)
            ds.cancel();
    };
    wireFields();
    buildHeader();
}

// The three steps depend on this order: FormShow adds the user and size fields while the lines are
// still closed, and FormActivate then points the form context at this note's tables.
void TfrmSale::open()
{
    FormCreate();
    FormShow();
    FormActivate();
}

QList<framework::ToolItem> TfrmSale::toolItems() const
{
    // This method is const, but the handlers it builds change the note, so they capture the
    // pointer that self supplies.
    TfrmSale* w = self<TfrmSale>();
    QList<framework::ToolItem> items = framework::TfrmBase2::toolItems();
    // Two picks share Ctrl+M, the order lines and the production lines. They do not clash, because
    // pickEnabled lets the first through only without isGetPIn and the second only with it.
    const std::pair<const char*, const char*> picks[4] = {
        { "选取订单明细...", "Ctrl+M" }, { "选取订单汇总...", "Ctrl+H" }, { "选取成品入库...", "Ctrl+O" }, { "选取指令明细...", "Ctrl+M" }
    };
    // Runs parallel to the captions above and to kPickItems; a pick added or moved in one table
    // must be changed in all three.
    void (TfrmSale::*const pickHandlers[4])() = { &TfrmSale::bbGetMXExecute, &TfrmSale::bbGetHZExecute,
                                                 &TfrmSale::bbGetWGInExecute, &TfrmSale::bbGetMakeExecute };
    for (int i = 0; i < 4; ++i) {
        items << framework::ToolForm::item(kPickItems[i], QString::fromUtf8(picks[i].first), QString::fromUtf8(picks[i].first));
        items.back().shortcut = QLatin1String(picks[i].second);
        items.back().run = [w, handler = pickHandlers[i]] { (w->*handler)(); };
        items.back().pick = true;
        // The state is worked out anew at each call and through the virtual pickEnabled, so the
        // stock-out note's own rules apply here as well.
        items.back().state = [w, i](bool editingNow) {
            return framework::ToolState{ w->pickEnabled(DeliveryPick(i), editingNow), true, false };
        };
    }
    items << framework::ToolForm::item("bbLookPrice", QStringLiteral("查看产品资料"), QStringLiteral("快捷键:查看产品资料[Ctrl+Enter]"));
    items.back().shortcut = QStringLiteral("Ctrl+Return");
    items.back().run = [w] { w->bbLookPriceExecute(); };
    items.back().state = enabledWith(QStringLiteral("bbSave"));
    // One print entry for each layout name. FormShow refills ReportMenu for the delivery note, so
    // these entries follow the files found at the last show.
    for (const QString& name : ReportMenu)
        items << printTemplate(QStringLiteral("Report:"), name, [w, name] { w->ReportMenuItemClick(name); });
    return items;
}

QList<framework::HeaderButtons::Button> TfrmSale::headerButtons() const
{
    // BitBtn1 and BitBtn2 carry the picks isGetPIn chooses, the second of the
    // order picks only with isGetHZ; the site text getButton names the first.
    const core::SysParams& s = dm().sys;
    // Captions are read from the tool items themselves, so a button and its tool share one text; a
    // name that is not found gives an empty caption.
    const QList<framework::ToolItem> items = toolItems();
    auto captionOf = [&items](const char* name) {
        for (const framework::ToolItem& it : items)
            if (it.name == QLatin1String(name))
                return it.caption;
        return QString();
    };
    // With isGetPIn the pair is receipts and production, without it order lines and order totals.
    const char* first = kPickItems[s.isGetPIn ? int(DeliveryPick::Received) : int(DeliveryPick::Lines)];
    const char* second = kPickItems[s.isGetPIn ? int(DeliveryPick::Produced) : int(DeliveryPick::Totals)];
    QList<Button> out;
    // The stock-out note in depot mode hides the first.
    if (!(m_stockOut && s.isUseDepotOfSale)) {
        const QString site = core::ReadSiteText(dm(), QStringLiteral("getButton"));
        out << Button{ QStringLiteral("BitBtn1"), QLatin1String(first), site.isEmpty() ? captionOf(first) : site };
    }
    // With both switches off only the first button is left, for the order lines. With isGetPIn the
    // second appears whatever isGetHZ says.
    if (s.isGetPIn || s.isGetHZ)
        out << Button{ QStringLiteral("BitBtn2"), QLatin1String(second), captionOf(second) };
    return out;
}

QStringList TfrmSale::offToolbarItems() const
{
    QStringList out;
    for (const char* name : kPickItems)
        out << QLatin1String(name);
    return out;
}

// Outside editing no pick is open. While editing, the totals pick is always open, and of the other
// three those on the side isGetPIn chooses: with it on, Received and Produced are enabled and
// Lines is not; with it off, the reverse. TfrmSaleOut narrows this further in depot mode.
bool TfrmSale::pickEnabled(DeliveryPick kind, bool editingNow) const
{
    const core::SysParams& s = dm().sys;
    if (!editingNow)
        return false;
    // The summary pick follows the header's editing whatever the switches say.
    if (kind == DeliveryPick::Totals)
        return true;
    const bool byReceipt = kind == DeliveryPick::Received || kind == DeliveryPick::Produced;
    return byReceipt == s.isGetPIn;
}

// ---- show and activation ------------------------------------------------------------------

void TfrmSale::buildHeader()
{
    core::TDM& d = dm();
    // Comes before the editors, since they are handed lists such as PayTypes, SaleTypes and
    // Shippers as these stand at that moment.
    loadLists();

    // Hands back a reference to the editor just added. Finish with it before adding the next one,
    // because a growing list may move its elements.
    auto editor = [this](const char* field, const QString& caption, EditorKind kind, int row, int col) -> HeaderEditor& {
        return AddEditor(headerEditors, field, caption, kind, row, col);
    };
    headerEditors.clear();
    editor("BillNO", QStringLiteral("发货单号："), EditorKind::Text, 0, 0);
    editor("Create_Date", QStringLiteral("发货日期："), EditorKind::Date, 0, 1);
    auto& customer = editor("Customer", QStringLiteral("客户名称："), EditorKind::Button, 1, 0);
    customer.onButton = [this] { CustomerButtonClick(); };
    customer.listHome = framework::CustomersHome();
    // Depot and delivery point share the cell at row 1, column 1, so a note has one or the other.
    // checkNote and checkLine follow the same switch and ask for Place only when it is off.
    if (d.sys.isUseDepotOfSale) {
        SetCodeNames(editor("DepotNO", QStringLiteral("发货仓库："), EditorKind::CodeName, 1, 1), Depots);
    } else {
        auto& place = editor("Place", QStringLiteral("交货点："), EditorKind::Button, 1, 1);
        place.onButton = [this] { PlaceButtonClick(); };
        place.listHome = framework::CustomersHome();
    }
    editor("PayType", QStringLiteral("结算方式："), EditorKind::ComboList, 1, 2).pickList = PayTypes;
    HeaderEditor& saleType = editor("SaleType", QStringLiteral("销售类型："), EditorKind::ComboList, 2, 0);
    saleType.pickList = SaleTypes;
    editor("Shipper", QStringLiteral("发货人："), EditorKind::Combo, 2, 1).pickList = Shippers;
    if (!d.sys.isNoUseSize) {
        editor("IsUseSize", QStringLiteral("尺码："), EditorKind::Check, 3, 0);
        HeaderEditor& e = SetCodeNames(editor("SizeTypeNO", QStringLiteral("尺码类型："), EditorKind::CodeName, 3, 1), SizeTypes);
        e.readOnly = d.isCantChooseSizeType;
    }
    editor("Creator", QStringLiteral("业务员："), EditorKind::Text, 4, 0);
    editor("Memo", QStringLiteral("备注说明："), EditorKind::Text, 4, 1).columnSpan = 2;

    listColumns = { QStringLiteral("BillNO"), QStringLiteral("Customer"), QStringLiteral("Create_Date"),
                    QStringLiteral("SaleType"), QStringLiteral("State") };
}

void TfrmSale::FormShow()
{
    core::TDM& d = dm();
    // Fields can only be added while the lines are closed; a second show with the lines open skips
    // this and keeps the fields it has.
    if (!AdoItem.active()) {
        core::AddUserFields(d, AdoItem, -1, false, m_tables.item, {});
        core::AddSizeFields(d, AdoItem, true);
    }
    const QString name = core::GetModuleName(d, QString::number(m_tables.module));
    // A module without a stored name keeps the caption given at construction.
    if (!name.isEmpty())
        setCaption(name);
    Picking = false;
    // Runs before the loop below, which looks at WorkstationSaleType, and before the base class
    // shows the form.
    d.form.ListTailSQL = readWorkstationSaleType();
    // A workstation bound to one sale type may not choose another, so the editor is locked;
    // without a binding it is opened again.
    for (HeaderEditor& e : headerEditors)
        if (e.field == QLatin1String("SaleType"))
            e.readOnly = !WorkstationSaleType.isEmpty();
    if (!m_stockOut) {
        // Cleared first, or a second show would list each layout twice. The layouts are the .DAT
        // files under the print folder followed by the module number.
        ReportMenu.clear();
        core::ListFilesByExt(d.AppPath + d.print.PrintSetFolder + QString::number(m_tables.module), ReportMenu,
                                  QStringLiteral(".DAT"));
    }
    framework::TfrmBase2::FormShow();
    // Opened for one bill, as from a line query's double-click: the narrowing comes after the base
    // class has shown the form.
    if (!OnlyListNO.isEmpty())
        ShowOnlyBill(OnlyListNO);
    // A copy takes a new line number: two lines of one note never share one.
    NoCopyFields[2] = QStringLiteral("DetailNO1");
    const std::pair<const char*, const char*> labels[] = { { "BillNO", "发货单号" },   { "Customer", "客户名称" },
                                                           { "Create_Date", "发货日期" }, { "SaleType", "销售类型" },
                                                           { "Place", "交货点" },       { "Shipper", "发货人" },
                                                           { "State", " " } };
    // Columns this note's header table does not have are skipped, so one list of labels serves
    // both notes.
    for (const auto& [field, label] : labels)
        if (AdoMaster.hasField(QLatin1String(field)))
            AdoMaster.field(QLatin1String(field)).displayLabel = QString::fromUtf8(label);
    UpdateBillButtons(editing());
}

void TfrmSale::FormActivate()
{
    framework::TfrmBase2::FormActivate();
    // This context belongs to the data module and not to the form, so the note sets its own tables
    // and key again at each activation, after the base class has done its part.
    core::FormContext& f = dm().form;
    f.QtyField = kQty;
    f.ItemTable = m_tables.item;
    f.MasterTable = m_tables.master;
    f.FindView = m_tables.findView;
    f.BillKeyField = QStringLiteral("BillNO");
    f.ListTailSQL = listTail();
}

void TfrmSale::AdoItemAfterOpen()
{
    framework::TfrmBase2::AdoItemAfterOpen();
    core::TDM& d = dm();
    db::Dataset& ds = AdoItem;
    // Cleared before the list is filled again; otherwise names from an earlier setting would stay
    // in the slots not written now.
    core::ClearLookupOnlyFields(d);
    if (d.sys.isMustUseProduct) {
        // The counter packs the names without gaps. With Spec and Materials off and the colour
        // switch on, slots 0 to 2 hold Type, Unit and CaiJiao.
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
    // Keys and bookkeeping columns are the program's own.
    for (const char* hidden : { "ID", "ListNO", "DetailNO1", "P_ID", "ProductID", "SpecID", "OrderQty", "SizeTag", "WhereSQL",
                                "Customer", "Place", "FactPrice", "Weight", "Rebate", "FactMoney", "cMemo" }) {
        Label(ds, QLatin1String(hidden), {}, false);
        if (ds.hasField(QLatin1String(hidden)))
            ds.field(QLatin1String(hidden)).tag = 1;
    }
    SetupProductColumns(d, ds);
    // Comes after SetupProductColumns so that its choice for Type is overruled: the stock-out note
    // always shows this column.
    if (m_stockOut && ds.hasField(QStringLiteral("Type")))
        ds.field(QStringLiteral("Type")).visible = true;
    // Shown only without isGetHZ. A line picked from a total can cover several orders, and
    // takePickedRow gives it no order number.
    Label(ds, QStringLiteral("Order_BillNO"), core::ReadSiteText(d, QStringLiteral("OrderNO")).isEmpty()
                                                   ? QStringLiteral("订单号")
                                                   : core::ReadSiteText(d, QStringLiteral("OrderNO")),
          !d.sys.isGetHZ);
    // The order line's quantity at the pick: hidden until the clerk shows
    // it, and only the pick writes it.
    Label(ds, QStringLiteral("OrderQty"), QStringLiteral("订单数"), false);
    if (ds.hasField(QStringLiteral("OrderQty")))
        ds.field(QStringLiteral("OrderQty")).readOnly = true;
    Label(ds, QStringLiteral("SizeSpec"), QStringLiteral("配码"), false);
    Label(ds, QStringLiteral("Piece"), QStringLiteral("件数"), d.sys.isUsePiece);
    Label(ds, kQty, QStringLiteral("数量"));
    Label(ds, kPrice, QStringLiteral("单价"));
    Label(ds, QStringLiteral("Memo1"), QStringLiteral("备注"));
    Label(ds, QStringLiteral("Money"), QStringLiteral("金额"));
    HidePricesIfBarred(d, ds);
    // Lists are offered only where products may be typed freely. A column whose switch is off gets
    // an empty list, which also clears an older one; the fifth has no switch and is loaded
    // whenever the field exists.
    if (!d.sys.isMustUseProduct) {
        for (int i = 0; i < 5; ++i) {
            if (!ds.hasField(QLatin1String(kListColumns[i])))
                continue;
            bool load = true;
            if (i == 0)
                load = d.sys.iSoftType == 0 && (m_stockOut || !d.sys.isNoUseType);
            else if (i == 1)
                load = d.sys.isUsePSpec;
            else if (i == 2)
                load = d.sys.isUsePMaterials;
            else if (i == 3)
                load = d.sys.isUsePColor;
            ds.field(QLatin1String(kListColumns[i])).pickList = load ? m_pickLists[i] : QStringList();
        }
    }
    if (!m_stockOut)
        core::ShowOrderIDColumn(d, ds);
    // The character at index 10 of Rights must be 1 before a price may be typed. A shorter text
    // gives an empty piece there and so locks the price; runPick lifts the lock while it copies
    // prices.
    if (ds.hasField(kPrice))
        ds.field(kPrice).readOnly = Rights.mid(10, 1) != QLatin1String("1");
    // Normally closed to typing, since it ties the line to its order line. runPick and
    // bbLookPriceExecute open it for the length of their own writes.
    if (ds.hasField(kProductID))
        ds.field(kProductID).readOnly = true;

    lineFooters.clear();
    lineFooters << ColumnFooter{ kProductNO, FooterKind::Static, QStringLiteral("合计") } << ColumnFooter{ kQty, FooterKind::Sum, {} };
    core::Tint(ds, kQty, core::InfoColour, core::TintAt::Footer);
    core::Tint(ds, QStringLiteral("Money"), core::MoneyGreen, core::TintAt::Footer);
    // Left out for a user who may not see prices, as the sum would give the amounts away.
    if (!d.isCantViewPrice)
        lineFooters << ColumnFooter{ QStringLiteral("Money"), FooterKind::Sum, {} };
    if (d.sys.isUsePiece)
        lineFooters << ColumnFooter{ QStringLiteral("Piece"), FooterKind::Sum, {} };
    // Has to come last, because it is handed the footers built above.
    applySizeColumns();
}

void TfrmSale::applySizeColumns()
{
    ApplyLineSizeColumns(dm(), AdoMaster, AdoItem, editing(), lineFooters);
}

// ---- typing into the header and the lines -------------------------------------------------

void TfrmSale::wireFields()
{
    // The flag stops the handler from answering its own writes: findCustomer ends in takeCustomer,
    // which sets Customer and Place and would otherwise start the search again.
    AdoMaster.onFieldChange = [this](db::Dataset&, const QString& field) {
        if (m_inFieldChange)
            return;
        if (field.compare(QLatin1String("Customer"), Qt::CaseInsensitive) == 0)
            findCustomer(false);
        else if (field.compare(QLatin1String("Place"), Qt::CaseInsensitive) == 0)
            findCustomer(true);
        else if (field.compare(QLatin1String("IsUseSize"), Qt::CaseInsensitive) == 0
                 || field.compare(QLatin1String("SizeTypeNO"), Qt::CaseInsensitive) == 0) {
            // The size columns depend on both fields, so they are rebuilt and the signal tells the
            // listeners that the lines look different.
            applySizeColumns();
            Q_EMIT linesReloaded();
        }
    };
    // The order of the steps matters: the source model is looked at first, then the typed product
    // fields, and the assortment only when neither has dealt with the change. Lines being filled
    // by a picker skip all of it.
    AdoItem.onFieldChange = [this](db::Dataset& ds, const QString& field) {
        if (m_inFieldChange || Picking)
            return;
        bool kept = false;
        Quietly(m_inFieldChange, [&] { kept = framework::KeepSourceModel(dm(), PickedModels(), ds, field); });
        if (kept)
            return;
        // The deliveries are the source of a product that must exist.
        if (TypeDeliveryLineField(dm(), AdoMaster, ds, field, 2, m_inFieldChange, [this] { linkTypedModel(); }))
            return;
        // The stock-out note has no assortment columns.
        if (!m_stockOut)
            m_assortment.fieldChanged(dm(), AdoMaster, ds, field, m_inFieldChange);
    };
}

void TfrmSale::DataSource1DataChange()
{
    framework::TfrmBase2::DataSource1DataChange();
    m_assortment.lineChanged(AdoItem);
}

// Choosing a customer also resets the delivery point to the same name; with placeOnly just the
// delivery point changes. Customer 12 writes CustomerNO 12 and the name into both Customer and
// Place, while number 0 stores NULL and no zero key.
void TfrmSale::takeCustomer(bool placeOnly, int number, const QString& name)
{
    Quietly(m_inFieldChange, [&] {
        if (AdoMaster.state() == db::DatasetState::Browse)
            AdoMaster.edit();
        if (!placeOnly) {
            AdoMaster.setValue(QStringLiteral("CustomerNO"), number == 0 ? QVariant() : QVariant(number));
            AdoMaster.setValue(QStringLiteral("Customer"), name);
        }
        AdoMaster.setValue(QStringLiteral("Place"), name);
    });
}

// Handles both typed names. An emptied field skips the search and goes on to takeCustomer with
// number 0, which clears the customer or just the delivery point.
void TfrmSale::findCustomer(bool place)
{
    const QString nameField = place ? QStringLiteral("Place") : QStringLiteral("Customer");
    const QString typed = AdoMaster.asString(nameField).trimmed();
    // Goes into the search as the typed text; whatever it holds afterwards is the name that gets
    // stored.
    QString name = typed;
    QString area;
    const int number = typed.isEmpty() ? 0 : framework::FindCustomer(dm(), 0, name, area);
    if (number == 0 && !typed.isEmpty()) {
        // Text that names no customer, or a finder closed, leaves the bill
        // with the customer (the delivery point) it had.
        Quietly(m_inFieldChange, [&] {
            AdoMaster.setValue(nameField, headerValueBefore(nameField));
        });
        return;
    }
    takeCustomer(place, number, name);
}

void TfrmSale::CustomerButtonClick()
{
    framework::TfrmFindCustomers finder(dm());
    finder.openOwnQuery();
    // Takes the row only from an accepted dialog whose query is open and holds something; in the
    // other cases the note stays as it was.
    if (dm().prompt().runDialog(finder) && finder.DataSource1 && !finder.DataSource1->isEmpty()) {
        const db::Dataset& r = *finder.DataSource1;
        takeCustomer(false, r.asInt(QStringLiteral("CustomerNO")), r.asString(QStringLiteral("Customer")));
    }
    core::ActivateIme(dm(), dm().ImeName);
}

void TfrmSale::PlaceButtonClick()
{
    framework::TfrmFindCustomers finder(dm());
    finder.openOwnQuery();
    // The number is passed as 0 because with placeOnly it is not used.
    if (dm().prompt().runDialog(finder) && finder.DataSource1 && !finder.DataSource1->isEmpty())
        takeCustomer(true, 0, finder.DataSource1->asString(QStringLiteral("Customer")));
    core::ActivateIme(dm(), dm().ImeName);
}

void TfrmSale::bbLookPriceExecute()
{
    if (!AdoItem.active() || AdoItem.isEmpty())
        return;
    core::TDM& d = dm();
    const bool wasReadOnly = AdoItem.field(kProductID).readOnly;
    AdoItem.field(kProductID).readOnly = false;
    // Restored on every way out, also after an exception. The delivery note goes back to locked in
    // any case, the stock-out note to the state it had.
    framework::ScopeExit back([this, wasReadOnly] { AdoItem.field(kProductID).readOnly = m_stockOut ? wasReadOnly : true; });
    // The product's columns are written with the field handler muted, or each write would be
    // treated as something the user typed.
    Quietly(m_inFieldChange, [&] {
        framework::PickProduct(d, AdoItem, AdoItem.asString(kProductNO),
                               d.sys.isNOCustomerOfProduct ? QString() : AdoMaster.asString(QStringLiteral("Customer")), 0,
                               d.sys.isMustUseProduct ? 2 : d.sys.iResourceType, d.sys.isMustUseProduct, false, false);
    });
}

void TfrmSale::ProductNOButtonClick()
{
    // Repeats the button's own conditions, so that a call from elsewhere cannot change a stock-out
    // note or a note that may not be saved.
    if (m_stockOut || !toolState(QStringLiteral("bbSave")).enabled || !AdoItem.active())
        return;
    if (AdoItem.hasField(kProductNO) && AdoItem.field(kProductNO).readOnly)
        return;
    core::TDM& d = dm();
    Quietly(m_inFieldChange, [&] {
        framework::PickProduct(d, AdoItem, AdoItem.asString(kProductNO),
                               d.sys.isNOCustomerOfProduct ? QString() : AdoMaster.asString(QStringLiteral("Customer")), 0,
                               d.sys.isMustUseProduct ? 2 : d.sys.iResourceType, true, false, true);
    });
}

// ---- picks -------------------------------------------------------------------------------

std::unique_ptr<framework::TfrmGetBase1> TfrmSale::createPicker(DeliveryPick kind)
{
    // The virtual step of runPick: TfrmSaleOut swaps two of the pickers and leaves the rest to
    // this one. The null at the end is reached only by a value outside the four, and runPick then
    // stops.
    switch (kind) {
    case DeliveryPick::Lines:
        return std::make_unique<TfrmGetOrder>(dm());
    case DeliveryPick::Totals:
        return std::make_unique<TfrmGetOrder4>(dm());
    case DeliveryPick::Received:
        return std::make_unique<TfrmGetOrder11>(dm());
    case DeliveryPick::Produced:
        return std::make_unique<TfrmGetOrder12>(dm());
    }
    return nullptr;
}

void TfrmSale::bbGetMXExecute() { runPick(DeliveryPick::Lines); }
void TfrmSale::bbGetHZExecute() { runPick(DeliveryPick::Totals); }
void TfrmSale::bbGetWGInExecute() { runPick(DeliveryPick::Received); }
void TfrmSale::bbGetMakeExecute() { runPick(DeliveryPick::Produced); }

// Carries a pick from dialog to finished lines: it posts the open line, tells the picker what is
// already taken, fills the header from the first row and appends one or more lines per picked row.
// Guards undo flags, locks and disabled controls on each way out, in reverse order, so Picking is
// the last to fall.
void TfrmSale::runPick(DeliveryPick kind)
{
    core::TDM& d = dm();
    Picking = true;
    framework::ScopeExit pickingDone([this] { Picking = false; });
    // A line still being typed is posted first, so it counts among the lines whose order ids are
    // left out below.
    if (IsEditingState(AdoItem))
        AdoItem.post();
    std::unique_ptr<framework::TfrmGetBase1> picker = createPicker(kind);
    if (!picker)
        return;
    auto* orders = dynamic_cast<TfrmGetOrder*>(picker.get());
    if (orders) {
        // Unsaved lines are left out; saved ones count as delivered.
        QStringList keys;
        const int idField = AdoItem.fieldIndex(QStringLiteral("ID"));
        for (int row = 0; row < AdoItem.recordCount(); ++row) {
            // A nonzero ID means the line is stored already and so is counted by the query; only
            // new lines have to be named.
            if (AdoItem.valueAt(row, idField).toLongLong() != 0)
                continue;
            const qint64 id = AdoItem.valueAt(row, kProductID).toLongLong();
            // A line tied to one order line adds its ProductID, a totals line adds the ids held in
            // its WhereSQL. Lines tied to 101 and to 205 and 206 give the text 101,205,206.
            if (id != 0)
                keys << QString::number(id);
            for (qint64 picked : PickedLineIds(AdoItem.valueAt(row, kWhereSQL).toString()))
                keys << QString::number(picked);
        }
        orders->ExcludeKeys = keys.join(QLatin1Char(','));
        if (kind == DeliveryPick::Lines || kind == DeliveryPick::Totals) {
            const QString site = core::ReadSiteText(d, QStringLiteral("getForm"));
            if (!site.isEmpty())
                picker->setCaption(site);
            if (!d.sys.isUseMakeTWOut)
                HidePickerColumns(*picker, { QStringLiteral("外加工") });
        }
    }
    // A cancelled dialog leaves the note as it was, apart from the line posted above.
    if (!d.prompt().runDialog(*picker))
        return;
    db::Dataset& picked = picker->AdoGetData;
    // Null for all but the totals pick; the group condition and the split into parts below hang on
    // it.
    const auto* totals = dynamic_cast<TfrmGetOrder4*>(picker.get());
    const QString summaryWhere = totals ? totals->SummaryPickWhere : QString();
    if (!AdoMaster.active() || !picked.active()) {
        d.prompt().message(QStringLiteral("网络连接断开，请检查网络是否正常。   \r\n如果要继续操作，请重新打开软件。"),
                           QStringLiteral("网络断开"), core::Icon::Warning, core::Ok, core::Ok);
        return;
    }
    // From here on the dataset shows only the rows the user ticked, so the loop and the progress
    // count see no others.
    picked.setFilter(QStringLiteral("IsGet= 1"));
    picked.setFiltered(true);
    if (picked.isEmpty())
        return;
    if (AdoMaster.state() == db::DatasetState::Browse)
        AdoMaster.edit();
    // The header takes its customer from the first ticked row. Rows of another customer are still
    // added, and checkLine asks about them when the note is saved.
    picked.first();
    // What the order brings; a delivery point it has none of leaves the one chosen.
    Quietly(m_inFieldChange, [&] {
        if (!picked.asString(QStringLiteral("Customer")).trimmed().isEmpty()) {
            AdoMaster.setValue(QStringLiteral("CustomerNO"), picked.value(QStringLiteral("CustomerNO")));
            AdoMaster.setValue(QStringLiteral("Customer"), picked.value(QStringLiteral("Customer")));
        }
        if (!picked.asString(QStringLiteral("Place")).trimmed().isEmpty())
            AdoMaster.setValue(QStringLiteral("Place"), picked.value(QStringLiteral("Place")));
    });
    const bool priceReadOnly = AdoItem.field(kPrice).readOnly;
    // Both fields are opened for the copy. Price returns to the state it had, ProductID always to
    // locked.
    AdoItem.field(kPrice).readOnly = false;
    AdoItem.field(kProductID).readOnly = false;
    framework::ScopeExit fields([this, priceReadOnly] {
        AdoItem.field(kPrice).readOnly = priceReadOnly;
        AdoItem.field(kProductID).readOnly = true;
        setProgress(0, 0);
    });
    AdoItem.disableControls();
    // Declared after the field guard and therefore run before it: the controls are on again when
    // the locks come back.
    framework::ScopeExit controls([this] { AdoItem.enableControls(); });
    QStringList overTakenRows;
    int done = 0;
    for (picked.first(); !picked.eof(); picked.next()) {
        // A total over order lines of which only some carry sizes becomes a
        // line with those lines' sizes and a line of the others' quantity:
        // each stored line's sizes then add up to its quantity, and each is
        // spread over its own order lines, by size or by quantity.
        QList<PickPart> parts;
        OverTaken overTaken;
        if (totals)
            parts = PartsOfTotalsPick(d, ReadOpenLines(d, totals->SummaryPickTerms, summaryWhere + groupCondition(picked)),
                                      &overTaken);
        // A row without parts still makes one line from the whole row; a row with two parts makes
        // two.
        const int lines = std::max(1, int(parts.size()));
        for (int i = 0; i < lines; ++i) {
            AdoItem.append();
            try {
                takePickedRow(kind, picked, summaryWhere, parts.isEmpty() ? nullptr : &parts.at(i), parts.size() > 1,
                              overTaken);
            } catch (...) {
                AdoItem.cancel();   // a row that could not be taken adds no line
                throw;
            }
            AdoItem.post();
        }
        // Gathered here and told once after the loop, so a long pick is not stopped by a message
        // per row. A totals row passes no order number, since it may stand for several orders.
        if (!overTaken.isEmpty())
            overTakenRows << OverTakenRow(d, totals ? QString() : picked.asString(QStringLiteral("BillNO")), picked.asString(kProductNO),
                                          overTaken);
        setProgress(++done, picked.recordCount());
    }
    core::ActivateIme(d, d.ImeName);
    applySizeColumns();
    Q_EMIT linesReloaded();
    if (!overTakenRows.isEmpty())
        d.prompt().info(OverTakenMessage(overTakenRows));
}

// Fills the line that runPick has just appended and leaves posting or cancelling to it. The part
// may be null, and split is true only when the row makes more than one line, so a single part
// supplies its sizes but not its quantity.
void TfrmSale::takePickedRow(DeliveryPick kind, const db::Dataset& picked, const QString& summaryWhere, const PickPart* part,
                             bool split, OverTaken& overTaken)
{
    core::TDM& d = dm();
    Quietly(m_inFieldChange, [&] {
        // A column is copied only if picker and line both have it, so one list serves the
        // different pickers.
        for (const char* name : { "P_ID", "ProductNO", "Type", "Spec", "Materials", "CaiJiao", "Unit", "Price", "Customer", "Place" })
            if (picked.hasField(QLatin1String(name)) && AdoItem.hasField(QLatin1String(name)))
                AdoItem.setValue(QLatin1String(name), picked.value(QLatin1String(name)));
        if (picked.hasField(QStringLiteral("ProviderName")))
            AdoItem.setValue(QStringLiteral("ProviderName"), picked.value(QStringLiteral("ProviderName")));
        for (const QString& f : d.UserFieldNames)
            if (picked.hasField(f) && AdoItem.hasField(f))
                AdoItem.setValue(f, picked.value(f));
        if (kind != DeliveryPick::Totals) {
            AdoItem.setValue(kProductID, picked.value(kProductID));
            AdoItem.setValue(QStringLiteral("Order_BillNO"), picked.value(QStringLiteral("BillNO")));
            if (kind == DeliveryPick::Lines && !m_stockOut)
                AdoItem.setValue(QStringLiteral("OrderQty"), picked.value(kQty), true);
            // The remark follows the order's date if that switch is on: an order of 5 March with
            // the remark urgent gives 3-5 urgent. The text is cut to 50 characters, and an empty
            // one is stored as NULL.
            QString memo = d.sys.isAddDateForSale ? picked.asDateTime(QStringLiteral("Create_Date")).toString(QStringLiteral("M-d"))
                                                  : QString();
            const QString remark = picked.asString(QStringLiteral("Memo1")).trimmed();
            if (!remark.isEmpty())
                memo = memo.isEmpty() ? remark : memo + QLatin1Char(' ') + remark;
            AdoItem.setValue(QStringLiteral("Memo1"), memo.isEmpty() ? QVariant() : QVariant(memo.left(50)));
        } else if (split) {
            // Each part keeps just its own order lines, so that the save spreads its quantity over
            // these and not over the whole group.
            AdoItem.setValue(kWhereSQL, IdListCondition(part->ids));
        } else {
            AdoItem.setValue(kWhereSQL, BuildOpenLineFilter(summaryWhere + groupCondition(picked)));
        }
        // Only what is still open: a size delivered beyond its order shows
        // below 0 in the picker and is no return the user asked for, and the
        // other sizes are taken only up to the open quantity.
        const auto& sizes = core::SizeList(d);
        QList<double> taken;
        if (part) {
            taken = part->sizes;
        } else {
            taken = SizesToPick(d, picked, &overTaken);
        }
        // Stops at the shorter of the two lists and leaves out sizes with nothing to take, so
        // those stay unset and do not become 0.
        for (int i = 0; i < sizes.size() && i < taken.size(); ++i)
            if (AdoItem.hasField(sizes.at(i).first) && taken.at(i) > 0)
                AdoItem.setValue(sizes.at(i).first, taken.at(i));
        // A split line takes its part's quantity; otherwise the picker's open quantity for the
        // whole row holds.
        AdoItem.setValue(kQty, split ? QVariant(part->qty) : picked.value(QStringLiteral("SQty")));
    });
}

QString TfrmSale::groupCondition(const db::Dataset& picked) const
{
    // Every column of the group compares NULL and empty alike, so that a
    // group with an empty attribute finds its own lines again.
    QString s = sameText(QStringLiteral("a.ProductNO"), picked.value(kProductNO))
        + sameText(QStringLiteral("a.Type"), picked.value(QStringLiteral("Type")))
        + QStringLiteral(" AND COALESCE(a.P_ID, 0) = %1").arg(picked.value(QStringLiteral("P_ID")).toLongLong())
        + sameText(QStringLiteral("a.Spec"), picked.value(QStringLiteral("Spec")))
        + sameText(QStringLiteral("a.Materials"), picked.value(QStringLiteral("Materials")))
        + sameText(QStringLiteral("a.CaiJiao"), picked.value(QStringLiteral("CaiJiao")))
        + sameText(QStringLiteral("a.Unit"), picked.value(QStringLiteral("Unit")))
        + QStringLiteral(" AND COALESCE(a.Price, 0) = %1").arg(sqlNumber(picked.value(kPrice).toDouble()));
    // NULL needs a test of its own, because in SQL an equals sign never matches it and the group
    // of orders without a customer would find no lines.
    const QVariant customer = picked.value(QStringLiteral("CustomerNO"));
    s += customer.isNull() ? QStringLiteral(" AND b.CustomerNO IS NULL")
                           : QStringLiteral(" AND b.CustomerNO = %1").arg(customer.toLongLong());
    s += sameText(QStringLiteral("b.Place"), picked.value(QStringLiteral("Place")));
    return s;
}

// Turns a group condition into a fixed list of order line ids, read once at the pick. Later steps
// can then take the ids straight from WhereSQL, and lines added to the order afterwards do not
// slip in. With no line found the condition itself is returned.
QString TfrmSale::BuildOpenLineFilter(const QString& condition)
{
    core::TDM& d = dm();
    OpenQtyTerms t;
    t.book = m_tables.book;
    t.exceptListNO = currentListNO();
    t.outsideWork = true;
    const QString sql = QStringLiteral("SELECT a.ProductID AS id") + OrderLinesFrom() + OpenQtyJoins(d, t) + condition
        + QStringLiteral(" ORDER BY a.ProductID");
    QList<qint64> ids;
    for (const QVariantMap& row : d.conn().rows(sql))
        ids << row.value(QStringLiteral("id")).toLongLong();
    return ids.isEmpty() ? condition : IdListCondition(ids);
}

// ---- new, save, audit, delete, refresh, print -----------------------------------------------

bool TfrmSale::checkNote()
{
    core::TDM& d = dm();
    // Shows the reason and gives back false, so that each check below can tell and refuse in one
    // statement; the first one that fails ends the checking.
    auto refuse = [&](const QString& text) {
        d.prompt().info(text);
        return false;
    };
    if (AdoMaster.asString(QStringLiteral("BillNO")).trimmed().isEmpty())
        return refuse(QStringLiteral("[发货单号]不能为空，请先输入！"));
    if (AdoMaster.asString(QStringLiteral("Customer")).trimmed().isEmpty())
        return refuse(withListHint(QStringLiteral("[客户名称]不能为空，请先输入！"), QStringLiteral("Customer")));
    // In depot mode the header has no delivery point to fill in, so none is asked for.
    if (!d.sys.isUseDepotOfSale && AdoMaster.asString(QStringLiteral("Place")).trimmed().isEmpty())
        return refuse(withListHint(QStringLiteral("[交货点]不能为空，请先输入！"), QStringLiteral("Place")));
    return true;
}

// Works on the current line of AdoItem, so the caller must move there first; row is used only in
// the messages. A false result means the user has been told or has declined, and the save has to
// stop.
bool TfrmSale::checkLine(int row)
{
    core::TDM& d = dm();
    db::Dataset& ds = AdoItem;
    QString failure;
    // Read from the field settings only for a refusal: a long note's save
    // would read them once per line.
    auto productCaption = [&d] { return core::GetProductFieldCaption(d, kProductNO, QStringLiteral("型号")); };
    const QVariant pid = ds.value(QStringLiteral("P_ID"));
    // The same condition decides in AdoItemAfterOpen whether Type gets its pick list, so both
    // places have to change together.
    const bool typeNeeded = d.sys.iSoftType == 0 && (m_stockOut || !d.sys.isNoUseType);
    if (ds.asString(kProductNO).trimmed().isEmpty())
        failure = QStringLiteral("[%1]不能为空，请先输入！").arg(productCaption());
    else if (d.sys.isMustUseProduct && (pid.isNull() || pid.toInt() == 0))
        failure = framework::MissingProductRefusal(d, ds, productCaption());
    else if (typeNeeded && ds.asString(QStringLiteral("Type")).trimmed().isEmpty())
        failure = QStringLiteral("[类型]不能为空，请先输入！");
    else if (ds.asString(QStringLiteral("Unit")).trimmed().isEmpty())
        failure = QStringLiteral("[单位]不能为空，请先输入！");
    else if (ds.asFloat(kQty) == 0)
        failure = QStringLiteral("[数量]不能为零，请先输入！");
    else {
        // A part raised where sizes are not used takes what its order lines
        // still have open for this book.
        OrderAllocation open;
        open.listNO = currentListNO();
        const DeliveryBook book = m_tables.book;
        // The book is captured by value and the data module by reference; both last for the call
        // below, the only place that uses them.
        open.candidates = [&d, book](const QString& where, const QString& used, const QString& listNO) {
            return DeliveryCandidateSql(d, book, where, used, listNO);
        };
        FitPartToOpenSizes(d, *this, ds, open);
        // Runs after the fitting, which may still change the sizes that are tested here.
        failure = lineSizeRefusal(ds);
    }
    if (!failure.isEmpty()) {
        d.prompt().info(failure);
        Q_EMIT focusLines();
        return false;
    }
    const bool tied = ds.asInt(kProductID) != 0;
    const bool summary = !ds.asString(kWhereSQL).trimmed().isEmpty();
    // A picker copies Customer and Place together with the link to the order. A line that has both
    // names but neither ProductID nor WhereSQL has therefore lost its link and must be picked
    // again.
    if (!ds.isNull(QStringLiteral("Customer")) && !ds.isNull(QStringLiteral("Place")) && ds.isNull(kProductID)
        && ds.isNull(kWhereSQL)) {
        d.prompt().warn(QStringLiteral("第%1行数据未能正确调用订单，请重新选取！").arg(row));
        return false;
    }
    // Returns true when the save must stop, that is, when the user declines. A line without a
    // value of its own has nothing to compare and passes, and spaces at the ends do not count as a
    // difference.
    auto differs = [&](const char* field, const char* what) {
        if (ds.isNull(QLatin1String(field)))
            return false;
        const QString line = ds.asString(QLatin1String(field)).trimmed();
        if (line == AdoMaster.asString(QLatin1String(field)).trimmed())
            return false;
        const int answer = d.prompt().message(
            QStringLiteral("第%1行订单中的%2是“%3”，与发货单中的不一致，是否继续发货？").arg(row).arg(QString::fromUtf8(what), line),
            QStringLiteral("询问"), core::Icon::Question, core::Yes | core::No, core::Yes);
        return answer != core::Yes;
    };
    if (differs("Customer", "客户名称"))
        return false;
    if (!d.sys.isUseDepotOfSale && differs("Place", "交货点"))
        return false;
    Q_UNUSED(tied);
    Q_UNUSED(summary);
    // The limits are tested inside the save's lock (takeOpenQuantities).
    return true;
}

// Tests the current line against the limits that are switched on and returns the refusal text, or
// an empty one if it may pass. It needs the locks taken in takeOpenQuantities, or another save
// could change the sums between test and write.
QString TfrmSale::withinLimits(int row)
{
    Q_UNUSED(row);
    core::TDM& d = dm();
    if (!d.sys.MustMade && !d.sys.ControlSaleQty)
        return {};
    db::Dataset& ds = AdoItem;
    const qint64 id = ds.value(kProductID).toLongLong();
    // A line tied to one order line is tested against that line, a totals line against all of its
    // ids together.
    const QList<qint64> ids = id != 0 ? QList<qint64>{ id } : PickedLineIds(ds.asString(kWhereSQL));
    // A line typed without an order has nothing to be limited by.
    if (ids.isEmpty())
        return {};
    const QString listNO = currentListNO();
    const QString in = IdListCondition(ids);
    // What other notes delivered of these order lines (summary shares
    // included), and what this note's other tied lines take of them.
    const QString otherNotes = QStringLiteral("SELECT SUM(Qty) AS q FROM %1 WHERE ListNO <> :l AND ProductID IN (%2)")
                                   .arg(m_tables.detail, in.mid(in.indexOf(QLatin1Char('(')) + 1).chopped(1));
    // A sum over no rows is NULL and reads as 0 here, so the first delivery starts from nothing.
    double delivered = d.conn().scalar(otherNotes, { { QStringLiteral("l"), listNO } }).toDouble();
    const int current = ds.currentRow();
    for (int r = 0; r < ds.recordCount(); ++r) {
        // The current line is left out because its own quantity is compared separately below.
        if (r == current)
            continue;
        if (ids.contains(ds.valueAt(r, kProductID).toLongLong()))
            delivered += ds.valueAt(r, kQty).toDouble();
    }
    // Cuts the condition down to its bracketed list: a condition ending in (5,7) leaves (5,7),
    // ready to stand after IN.
    const QString list = in.mid(in.indexOf(QLatin1Char('(')));
    const double qty = ds.asFloat(kQty);
    if (d.sys.MustMade) {
        const double made =
            d.conn().scalar(QStringLiteral("SELECT SUM(Qty) AS q FROM Make_Detail WHERE ProductID IN %1").arg(list)).toDouble();
        // With 100 made and 30 delivered elsewhere, 70 are available: a line of 70 passes, a line
        // of 80 is refused and the message names 70.
        const double available = made - delivered;
        if (available - qty < 0)
            return QStringLiteral("该型号投产未发数只有%1，发货不允许超过此数量！").arg(shortest(available));
    }
    if (d.sys.ControlSaleQty) {
        const double ordered =
            d.conn().scalar(QStringLiteral("SELECT SUM(Qty) AS q FROM Order_Item WHERE ProductID IN %1").arg(list)).toDouble();
        const double repealed =
            d.conn().scalar(QStringLiteral("SELECT SUM(Qty) AS q FROM OrderRepeal WHERE ProductID IN %1").arg(list)).toDouble();
        // Cancelled quantities no longer count as ordered. With 100 ordered, 10 repealed and 30
        // delivered, 60 stay open.
        const double open = ordered - repealed - delivered;
        if (open - qty < 0)
            return QStringLiteral("订单未发数只有%1，不允许超出订单数量进行发货！").arg(shortest(open));
    }
    return {};
}

// Returns the reason to refuse the save, or an empty text. The steps build on each other: the
// lines are confirmed unchanged, the order lines are locked, then audit state, models and limits
// are tested, and only a note that passes has its quantities shared out.
QString TfrmSale::takeOpenQuantities()
{
    // The shares are rebuilt from this window's lines: none may have been
    // changed by another workstation meanwhile.
    framework::RequireLinesAsRead(*this, AdoItem, m_tables.item, AllocatedLineColumns());
    // Every save against these order lines waits here for the others, so the
    // limits and the shares see what another workstation has just saved.
    lockSourceLines(QStringLiteral("Order_Item"), SourceLineIds(AdoItem));
    if (const QString open = UnauditedOrderRefusal(dm(), AdoItem, QStringLiteral("发货")); !open.isEmpty())
        return open;
    // The order lines are read for their models once no one can change them.
    if (const QString model = framework::SourceModelRefusal(dm(), PickedModels(), AdoItem); !model.isEmpty())
        return model;
    // Without a limit there is nothing to test line by line.
    if (dm().sys.MustMade || dm().sys.ControlSaleQty) {
        AdoItem.disableControls();
        const int recNo = AdoItem.recNo();
        bool refused = false;
        framework::ScopeExit back([this, recNo, &refused] {
            // A refused line stays current, as the line checks leave it.
            if (!refused && recNo > 0 && recNo <= AdoItem.recordCount())
                AdoItem.setRecNo(recNo);
            AdoItem.enableControls();
        });
        for (int row = 1; row <= AdoItem.recordCount(); ++row) {
            AdoItem.setRecNo(row);
            const QString refusal = withinLimits(row);
            if (!refusal.isEmpty()) {
                refused = true;
                Q_EMIT focusLines();
                return refusal;
            }
        }
    }
    // Comes after the last refusal, since it prepares the shares in ADODetail that writeBill
    // stores.
    AllocateOrderLines();
    return {};
}

void TfrmSale::AllocateOrderLines()
{
    core::TDM& d = dm();
    // Describes the job for the free function: where the shares go, which note they belong to and
    // how to find candidate order lines in this note's book.
    OrderAllocation a;
    a.detailTable = m_tables.detail;
    a.listNO = currentListNO();
    // A line with sizes is spread size by size, 尺码 shown or not: the save
    // refuses sizes that do not add up, so they are the line's own.
    a.sizes = true;
    const DeliveryBook book = m_tables.book;
    a.candidates = [&d, book](const QString& where, const QString& used, const QString& listNO) {
        return DeliveryCandidateSql(d, book, where, used, listNO);
    };
    a.progress = [this](int done, int total) { setProgress(done, total); };
    a.refuseUnallocated = true;
    // Takes the progress display down even if the allocation ends in an exception.
    framework::ScopeExit bar([this] { setProgress(0, 0); });
    // Needs the namespace, because inside the class the plain name finds this member and not the
    // free function.
    sales::AllocateOrderLines(d, AdoItem, ADODetail, a);
}

void TfrmSale::bbSaveClick()
{
    Q_EMIT focusLines();
    if (!checkNote())
        return;
    // The checks below read stored rows, so a line still in the editor is posted first.
    if (IsEditingState(AdoItem))
        AdoItem.post();
    {
        // The walk over the lines has a block of its own, so that cursor and controls are restored
        // before the save starts.
        AdoItem.disableControls();
        const int recNo = AdoItem.recNo();
        bool refused = false;
        framework::ScopeExit back([this, recNo, &refused] {
            // A refused line stays current, for the clerk to mend.
            if (!refused && recNo > 0 && recNo <= AdoItem.recordCount())
                AdoItem.setRecNo(recNo);
            AdoItem.enableControls();
        });
        for (int row = 1; row <= AdoItem.recordCount(); ++row) {
            AdoItem.setRecNo(row);
            // Stops at the first refused line, so the user sees one reason at a time.
            if (!checkLine(row)) {
                refused = true;
                return;
            }
        }
    }
    // The write is handed over as a callback. If the save does not come through, the lines and
    // buttons are not refreshed and the user can go on editing.
    if (!saveUnique([this] { writeBill(); }, saleTypeCondition().trimmed()))
        return;
    showSavedLines();
    UpdateBillButtons(editing());
}

// The base class writes first, because the statement below copies the note's lines from their
// stored table. The detail table then gets one row per tied line, plus the shares worked out for
// the rest.
void TfrmSale::writeBill()
{
    framework::TfrmBase2::writeBill();
    db::Connection& c = dm().conn();
    const QString listNO = currentListNO();
    // Gives a text such as ,S1,S2 with a leading comma. It is put after Qty in both column lists,
    // so target and source columns cannot get out of step.
    QString sizes;
    for (const auto& s : core::SizeList(dm()))
        sizes += QLatin1Char(',') + s.first;
    // The old shares go first; otherwise saving a note again would count its deliveries twice.
    c.exec(QStringLiteral("DELETE FROM %1 WHERE ListNO = :l").arg(m_tables.detail), { { QStringLiteral("l"), listNO } });
    c.exec(QStringLiteral("INSERT INTO %1 (ListNO, DetailNO1, ProductID, Qty%2) SELECT ListNO, DetailNO1, ProductID, Qty%2"
                          " FROM %3 WHERE ListNO = :l AND COALESCE(ProductID, 0) <> 0")
               .arg(m_tables.detail, sizes, m_tables.item),
           { { QStringLiteral("l"), listNO } });
    // Open only if shares were prepared. It is closed after the write, so that they are not
    // applied a second time.
    if (ADODetail.active()) {
        ADODetail.applyUpdates(m_tables.detail);
        ADODetail.close();
    }
}

void TfrmSale::Add_2Click()
{
    // The copied lines would be cancelled one by one as typed lines are,
    // leaving an empty note without a word; a copy is no pick, so it is
    // refused with the reason before anything changes.
    if (dm().sys.isMustOrder) {
        dm().prompt().info(QStringLiteral("已启用“必须调用订单进行发货”：发货明细必须从订单选取，不能复制单据来新建！"));
        return;
    }
    TfrmDeliveryBill::Add_2Click();
}

QList<framework::SourceModel> TfrmSale::keptSourceModels() const { return PickedModels(); }

// A copied line takes its model through the same links that guard typed changes, so copying and
// typing follow one rule.
void TfrmSale::lineCopied()
{
    framework::TakeSourceModel(dm(), PickedModels(), AdoItem);
}

void TfrmSale::bbCheckupClick()
{
    const QString listNO = db::quoted(currentListNO());
    // Queued before the base handler is called, so that the statements are in place when the audit
    // runs.
    qryShare << DeliveryAuditStatements(m_tables.item, listNO);
    framework::TfrmBase2::bbCheckupClick();
}

void TfrmSale::bbAlldelClick()
{
    const QString listNO = currentListNO();
    // Without a note number there are no settlements or shares to look for, and the base class
    // handles the click alone.
    if (listNO.isEmpty())
        return framework::TfrmBase2::bbAlldelClick();
    // A settled line pins the whole note, not only its own delete.
    const int settled = SettledLineCount(dm(), m_tables.settled, m_tables.item, listNO);
    if (settled > 0) {
        dm().prompt().warn(QStringLiteral("此记录已经结算，不能删除此条发货记录！"));
        return;
    }
    // Queues the removal of the note's shares with the delete, or they would go on counting as
    // delivered.
    qryShare << QStringLiteral("DELETE FROM %1 WHERE ListNO=%2").arg(m_tables.detail, db::quoted(listNO));
    framework::TfrmBase2::bbAlldelClick();
}

void TfrmSale::bbRefreshClick()
{
    // The product columns of the note's lines follow the product records,
    // audited or not, for a user who may edit notes (as on the order).
    const QString listNO = currentListNO();
    // Needs a 1 at index 1 of Rights. The line table is updated before the base refresh, so that
    // the reload can bring the new values.
    if (dm().sys.isMustUseProduct && !listNO.isEmpty() && Rights.mid(1, 1) == QLatin1String("1"))
        core::RefreshProductFields(dm(), listNO, m_tables.item);
    framework::TfrmBase2::bbRefreshClick();
}

void TfrmSale::bbPrintClick()
{
    core::GridModel grid;
    fillLineGrid(grid);
    core::ShowUsedSizeColumns(dm(), false, grid, true);
    framework::TfrmBase2::bbPrintClick();
}

void TfrmSale::ReportMenuItemClick(const QString& name)
{
    framework::PrintWithLayout(*this, m_tables.module, name);
}

// ---- the stock-out note ------------------------------------------------------------------

TfrmSaleOut::TfrmSaleOut(core::TDM& dm, QObject* parent) : TfrmSale(dm, saleOutTables(), parent) {}

// Only the two order picks have pickers of their own here; receipts and production use those of
// the delivery note.
std::unique_ptr<framework::TfrmGetBase1> TfrmSaleOut::createPicker(DeliveryPick kind)
{
    switch (kind) {
    case DeliveryPick::Lines:
        return std::make_unique<TfrmGetOrder_A>(dm());
    case DeliveryPick::Totals:
        return std::make_unique<TfrmGetOrder4_A>(dm());
    default:
        return TfrmSale::createPicker(kind);
    }
}

bool TfrmSaleOut::pickEnabled(DeliveryPick kind, bool editingNow) const
{
    // In depot mode no order pick is offered; the receipt and production
    // picks chosen at show follow the header's editing as everywhere.
    if (dm().sys.isUseDepotOfSale) {
        if (kind == DeliveryPick::Lines || kind == DeliveryPick::Totals)
            return false;
        // With isGetPIn off nothing can be picked in depot mode, as the order picks were already
        // turned down above.
        return editingNow && dm().sys.isGetPIn;
    }
    return TfrmSale::pickEnabled(kind, editingNow);
}

} // namespace sales
