/*
 * Runs the production documents through one class, TfrmMakeBill, whose MakeBillKind settles
 * tables, captions, pickers and checks. A line picked singly keeps its order line in ProductID;
 * one picked as a total keeps a condition over several order lines in WhereSQL. Before a save the
 * lines are checked; takeOpenQuantities then locks the order lines, tests them and spreads the
 * quantities into ADODetail, which writeAllocation stores. Lines that later documents use are held
 * against change and deletion. m_quiet silences the typing handlers during writes by code, and
 * m_saving exempts the save's own posts from the use check.
 */
#include "production/Make.h"

#include "core/Captions.h"
#include "core/InputMethod.h"
#include "core/Keys.h"
#include "core/Routines.h"
#include "core/Settings.h"
#include "core/ServiceUtil.h"
#include "core/SizeSql.h"
#include "core/Sizes.h"
#include "db/NumberList.h"
#include "framework/BillPrint.h"
#include "framework/GetEmployee.h"
#include "framework/GetProduct.h"
#include "framework/LinesAsRead.h"
#include "framework/PickerRegistry.h"
#include "framework/QuietWalk.h"
#include "framework/SourceModels.h"
#include "framework/RangeCopy.h"
#include "framework/ToolForm.h"
#include "framework/printing/PrintService.h"
#include "framework/printing/ReportServices.h"
#include "production/GetOrderToProduce.h"
#include "production/BillAllocation.h"
#include "production/BillSetup.h"
#include "production/LineChecks.h"
#include "sales/ListColumnTyping.h"
#include "sales/OrderAllocation.h"
#include "sales/RaisedPart.h"
#include "sales/SalesCommon.h"

#include <algorithm>

namespace production {

using framework::ColumnFooter;
using framework::EditorKind;
using framework::FooterKind;
using framework::HeaderEditor;
using sales::Label;

namespace {

// The tables that store a production line's id, with the refusal shown when
// a line they use is to be deleted or changed.
struct LineUse {
    const char* table;
    const char* column;
    const char* refusal;
};
// Asked in this order, and lineUseRefusal stops at the first table with a hit: a line used by both
// Output_Item and MakeWs_Item is refused in the words of the first. The column name MakeWGID also
// marks the product receipt there, so renaming it changes which wording is chosen.
const LineUse kLineUses[] = {
    { "Output_Item", "MakeID", "此条指令已经核算计件工资，不能再更改此条记录！" },
    // A card (产量录入(卡)) names its production line in its header only.
    { "Output_Master", "MakeID", "此条指令已经核算计件工资，不能再更改此条记录！" },
    { "MakeAllot_Detail", "MakeID", "此条记录在投产库存调减中已使用，不能再更改此条记录！" },
    { "ProductWGIn_Item", "MakeWGID", "本条采购计划已有产品入库，不能再更改此条记录！" },
    { "MakeWs_Item", "MakeID", "此条指令在车间生产计划中已经使用，不能再更改此条记录！" },
    { "MakeWsIn_Item", "MakeID", "此条指令在车间完工入库中已经使用，不能再更改此条记录！" },
    { "MaterielRequirement_Item", "MakeID", "此条指令在物料需求中已经使用，不能再更改此条记录！" },
};

} // namespace

// Lists the order lines with something left to produce, with the open quantity and the open sizes.
// The condition in where must already begin with WHERE, as more is added with AND. The bill named
// by listNO is left out of what counts as produced: with 100 ordered and 60 stored by this very
// bill, saving it again must see 100 open, not 40.
QString ProductionCandidateSql(core::TDM& dm, sales::ProductionBook book, const QString& where, const QString& usedTable,
                               const QString& listNO)
{
    sales::OpenQtyTerms t;
    t.delivered = false;
    t.toProduce = true;
    t.production.book = book;
    t.production.exceptListNO = listNO;
    t.usedTable = usedTable;
    t.usedListNO = listNO;
    // The same expression is the Qty column and the test above 0, so a row's figure and its
    // presence cannot disagree. Ordering by ProductID gives the order lines in a fixed sequence.
    const QString open = sales::OpenQtyExpr(t);
    return QStringLiteral("SELECT a.ProductID, %1 AS Qty").arg(open) + sales::OpenSizeList(dm, t) + sales::OrderLinesFrom()
        + sales::OpenQtyJoins(dm, t) + where + QStringLiteral(" AND (%1 > 0) ORDER BY a.ProductID").arg(open);
}

// The counterpart of ProductionCandidateSql for re-production, with the same columns and the same
// demand on where. The false passed to ReproductionTerms makes purchase-plan lines taken as totals
// count here, although the pickers leave them out, so the open figure can be lower than the one
// picked from.
QString ReproductionCandidateSql(core::TDM& dm, const QString& where, const QString& usedTable, const QString& listNO)
{
    sales::OpenQtyTerms t = ReproductionTerms(listNO, false);
    t.usedTable = usedTable;
    t.usedListNO = listNO;
    const QString open = sales::OpenQtyExpr(t);
    return QStringLiteral("SELECT a.ProductID, %1 AS Qty").arg(open) + sales::OpenSizeList(dm, t) + sales::OrderLinesFrom()
        + sales::OpenQtyJoins(dm, t) + where + QStringLiteral(" AND (%1 > 0) ORDER BY a.ProductID").arg(open);
}

namespace {

// The open quantities a bill of this kind takes from, as its allocation reads them.
decltype(sales::OrderAllocation::candidates) candidatesOf(core::TDM& d, const MakeBillKind& kind)
{
    // Book and flag are copied because the returned function is kept and called later; holding a
    // reference to kind would tie it to the lifetime of the caller's argument. checkLines and
    // allocate both get their candidates here and so work from the same figures.
    const sales::ProductionBook book = kind.book;
    const bool reproduction = kind.reproduction;
    return [&d, book, reproduction](const QString& where, const QString& used, const QString& listNO) {
        return reproduction ? ReproductionCandidateSql(d, where, used, listNO) : ProductionCandidateSql(d, book, where, used, listNO);
    };
}

} // namespace

// Sets up the datasets, guards and handlers from the kind. The workshops are read before
// buildHeader runs, because the header editor for WShopNO offers their codes; without that order
// its list would be empty.
TfrmMakeBill::TfrmMakeBill(core::TDM& dm, const MakeBillKind& kind, QObject* parent)
    : framework::TfrmBase2(dm, kind.caption, kind.moduleNo, parent), ADODetail(&dm.conn()), ADOProcessName(&dm.conn()),
      m_kind(kind)
{
    AdoMaster.setSql(QStringLiteral("SELECT *\nFROM %1").arg(masterTable()));
    AdoItem.setSql(QStringLiteral("SELECT *\nFROM %1").arg(itemTable()));
    AdoItem.setName(QStringLiteral("AdoItem"));
    LineSizes = true;
    // Where the bill has them: its supplier, each line's product.
    nameRecords(AdoMaster, QStringLiteral("ProviderNO"), framework::NamedKind::Provider, QStringLiteral("ProviderName"));
    nameRecords(AdoItem, QStringLiteral("P_ID"), framework::NamedKind::Product, QStringLiteral("ProductNO"));
    linkSources(sales::OrderLineLink());
    LinkTypedModels = true;
    if (m_kind.priced)
        AddPriceMoneyField(AdoItem);
    // Abort keeps the line when a later document uses it; lineMayChange has already shown the
    // reason.
    AdoItem.beforeDelete = [this](db::Dataset&) {
        if (!lineMayChange())
            throw db::Abort();
    };
    // Again inside the save's and the delete's transaction, under the lock
    // every document that takes production lines takes on them.
    UseGuard used;
    used.changes = true;
    used.refusal = [this](const QList<qint64>& ids, bool deleted) -> QString {
        // Plan and re-production lines are exempt. For the others deleted lines are tested in
        // every case, changed ones only while isMustCheck is off; lockBeforeChecks and
        // AdoItemBeforePost follow the same split, so a change to it belongs in all three places.
        if (m_kind.book == sales::ProductionBook::MakePlan || m_kind.reproduction || (!deleted && this->dm().sys.isMustCheck))
            return {};
        // The lock comes before the count: otherwise another document could take a line between
        // the look-up and the end of this save.
        lockSourceLines(QStringLiteral("Make_Item"), ids);
        return lineUseRefusal(QStringLiteral("IN (%1)").arg(db::NumberList(ids)));
    };
    addUseGuard(used);
    // The processes belong to the type of the current line, so they follow the cursor.
    // LoadProcesses returns early while the type stays the same, which spares a query on most
    // moves within one type.
    AdoItem.afterScroll = [this](db::Dataset&) {
        if (m_kind.press && this->dm().sys.isLaL)
            LoadProcesses();
    };
    if (m_kind.reproduction) {
        // Any workshop re-produces; the bill list names it as well as its code.
        for (const QVariantMap& r : dm.conn().rows(QStringLiteral("SELECT WShopNO, WShopName FROM Workshop ORDER BY WShopID, WShopNO")))
            m_workshops << qMakePair(core::detail::column(r, QStringLiteral("WShopNO")).toString(),
                                     core::detail::column(r, QStringLiteral("WShopName")).toString());
        // A calculated field exists in the dataset alone; inUpdate = false keeps WShopName out of
        // the statements that write the master table.
        db::FieldDef name;
        name.name = QStringLiteral("WShopName");
        name.type = db::FieldType::String;
        name.size = 20;
        name.kind = db::FieldKind::Calculated;
        name.displayLabel = QStringLiteral("生产车间");
        name.inUpdate = false;
        AdoMaster.addField(name);
        const auto shops = m_workshops;
        // A workshop deleted since the window read the list is not saved into a bill.
        nameRecords(AdoMaster, QStringLiteral("WShopNO"), framework::NamedKind::Workshop, {}, [shops](const QVariant& no) {
            for (const auto& w : shops)
                if (w.first == no.toString())
                    return w.second;
            return QString();
        });
        // Looks the name up in the list read at construction, so no query runs per row. A code
        // that is not in the list leaves v invalid and the name empty.
        AdoMaster.onCalcFields = [shops](db::Dataset& ds) {
            const QString no = ds.asString(QStringLiteral("WShopNO"));
            QVariant v;
            for (const auto& w : shops)
                if (w.first == no)
                    v = w.second;
            ds.setValue(QStringLiteral("WShopName"), v, true);
        };
    }
    const QString folder = dm.AppPath + dm.print.PrintSetFolder + QString::number(m_kind.moduleNo);
    // Print templates are looked for in a folder named by the module number, and toolItems makes
    // one tool of each file found. The other kinds get no templates from disk here.
    if (m_kind.moduleNo == 801 || m_kind.moduleNo == 831)
        core::ListFilesByExt(folder, Templates, QStringLiteral(".FR3"));
    buildHeader();
    wireFields();
}

TfrmMakeBill::~TfrmMakeBill() = default;

QString TfrmMakeBill::masterTable() const
{
    // The flag is tested before the book because reproductionKind does not set a book; the other
    // way round its bills could end up in another document's table. itemTable, detailTable and the
    // view in FormActivate test in the same order and must stay in step.
    if (m_kind.reproduction)
        return QStringLiteral("MakeTransPlan_Master");
    return m_kind.book == sales::ProductionBook::MakePlan ? QStringLiteral("MakePlan_Master") : QStringLiteral("Make_Master");
}

QString TfrmMakeBill::itemTable() const
{
    if (m_kind.reproduction)
        return QStringLiteral("MakeTransPlan_Item");
    return m_kind.book == sales::ProductionBook::MakePlan ? QStringLiteral("MakePlan_Item") : QStringLiteral("Make_Item");
}

QString TfrmMakeBill::detailTable() const
{
    if (m_kind.reproduction)
        return QStringLiteral("MakeTransPlan_Detail");
    return m_kind.book == sales::ProductionBook::MakePlan ? QStringLiteral("MakePlan_Detail") : QStringLiteral("Make_Detail");
}

void TfrmMakeBill::open()
{
    FormCreate();
    FormShow();
    FormActivate();
}

bool TfrmMakeBill::mayOpen()
{
    // A kind without a message has no need of the personnel database and opens at once. For the
    // others only the result Failed keeps the window shut; whatever else the connection attempt
    // returns lets it open.
    if (m_kind.wageDbMessage.isEmpty())
        return true;
    if (core::ConnectHRDatabase(dm()) != core::HRConnectResult::Failed)
        return true;
    dm().prompt().message(m_kind.wageDbMessage, QStringLiteral("信息提示"), core::Icon::Error, core::Ok, core::Ok);
    return false;
}

// ---- tools ------------------------------------------------------------------------------

QList<framework::ToolItem> TfrmMakeBill::toolItems() const
{
    using framework::ToolForm;
    // This method is const but the tools call methods that change the window, so they need the
    // writable pointer self gives.
    TfrmMakeBill* w = self<TfrmMakeBill>();
    QList<framework::ToolItem> items = framework::TfrmBase2::toolItems();
    // Adds one tool with its key shown in the hint, as in 选取订单明细...[Ctrl+M]. Lines that set
    // items.back() after a call refer to the tool just added, so they must directly follow their
    // own add.
    auto add = [&](const char* name, const QString& caption, const char* key, void (TfrmMakeBill::*handler)(),
                   std::function<framework::ToolState(bool)> state) {
        items << ToolForm::item(name, caption, caption + QStringLiteral("[%1]").arg(QLatin1String(key)));
        items.back().shortcut = QLatin1String(key);
        items.back().run = [w, handler] { (w->*handler)(); };
        items.back().state = std::move(state);
    };
    add("bbGetMX", QStringLiteral("选取订单明细..."), "Ctrl+M", &TfrmMakeBill::bbGetMXExecute, whileEditing());
    items.back().pick = true;
    items.back().takesSizes = true;
    // With isLaL the totals pick is offered only with isGetHZ; the other
    // documents offer it by isGetHZ alone, the purchase plan always.
    add("bbGetHZ", QStringLiteral("选取订单汇总..."), "Ctrl+H", &TfrmMakeBill::bbGetHZExecute, [w](bool) {
        const core::SysParams& sys = w->dm().sys;
        const bool hz = w->m_kind.supplier ? (!sys.isLaL || sys.isGetHZ) : sys.isGetHZ;
        return framework::ToolState{ w->editing() && hz, hz, false };
    });
    items.back().pick = true;
    // bbMakeNo and bbMakeNO differ by one letter's case and run different methods: the purchase
    // plan's writes numbers into Memo1, the press bills' fills MakeNO. They sit in opposite
    // branches, so one window does not hold both.
    if (m_kind.supplier) {
        add("bbMakeNo", QStringLiteral("在备注中自动生成序号"), "Ctrl+G", &TfrmMakeBill::bbMemoNoExecute, whileEditing());
    } else {
        add("bbRedo", QStringLiteral("复制当前行"), "Ctrl+R", &TfrmMakeBill::bbRedoExecute, whileEditing());
        if (m_kind.press) {
            add("bbTheSame", QStringLiteral("复制选中区域的值"), "Ctrl+G", &TfrmMakeBill::bbTheSameExecute, whileLinesTyped());
            add("bbMakeNO", QStringLiteral("生成流水号"), "Ctrl+W", &TfrmMakeBill::bbMakeNOExecute, whileEditing());
        }
    }
    // The name is captured by value since the loop variable is gone by the time the tool is used.
    for (const QString& name : Templates)
        items << printTemplate(QStringLiteral("Template:"), name, [w, name] { w->PrintTemplate(name); });
    if (m_kind.moduleNo == 705) {
        const QString card = QStringLiteral("领料卡");
        items << printTemplate(QStringLiteral("Template:"), card, [w, card] { w->PrintTemplate(card); });
    }
    return items;
}

// ---- show and activation ---------------------------------------------------------------

void TfrmMakeBill::buildHeader()
{
    // Reads the size types and the system lists once and lays out the header. The entries of
    // m_pickLists follow kListTypes index by index, and AdoItemAfterOpen pairs them with
    // kListColumns in the same way.
    core::TDM& d = dm();
    db::Dataset types(&d.conn());
    // Sorted by TypeNO because the order has a use beyond display: bbAddListClick gives a new bill
    // the first type of this list.
    types.setSql(QStringLiteral("SELECT TypeNO, TypeName FROM SizeDefine ORDER BY TypeNO"));
    types.open();
    for (types.first(); !types.eof(); types.next())
        m_sizeTypes << qMakePair(types.asString(QStringLiteral("TypeNO")), types.asString(QStringLiteral("TypeName")));
    for (int i = 0; i < 5; ++i)
        m_pickLists[i] = sales::SystemList(d, QString::fromUtf8(kListTypes[i]));

    auto editor = [this](const char* field, const QString& caption, EditorKind kind, int row, int col) -> HeaderEditor& {
        return sales::AddEditor(headerEditors, field, caption, kind, row, col);
    };
    headerEditors.clear();
    editor("BillNO", m_kind.billNOCaption + QStringLiteral("："), EditorKind::Text, 0, 0);
    editor("Create_Date", m_kind.dateCaption + QStringLiteral("："), EditorKind::Date, 0, 1);
    if (m_kind.reproduction) {
        QStringList shops;
        for (const auto& w : m_workshops)
            shops << w.first;
        editor("WShopNO", QStringLiteral("生产车间："), EditorKind::ComboList, 0, 2).pickList = shops;
    }
    // Counts the header rows as groups are added. A purchase plan has its supplier in row 1, sizes
    // in row 2 and the creator in row 3; a stock bill has sizes in row 1 and the creator in row 2.
    // The step before the creator is taken even when sizes are not used.
    int row = 1;
    if (m_kind.supplier) {
        // The reference is finished with before the next editor is added, since adding to the list
        // may move its entries.
        auto& provider = editor("ProviderName", QStringLiteral("供应商："), EditorKind::Button, 1, 0);
        provider.onButton = [this] { ProviderButtonClick(); };
        provider.listHome = framework::ProvidersHome();
        editor("Complete_Date", QStringLiteral("交货日期："), EditorKind::Date, 1, 1);
        ++row;
    }
    // The press type is offered only while isUseMakeNO is off, the same switch under which
    // AdoItemAfterOpen shows machine and worker instead of the serial number.
    if (m_kind.press && !d.sys.isUseMakeNO)
        editor("MakeType", QStringLiteral("压机类型："), EditorKind::ComboList, row, 0).pickList =
            QStringList{ QStringLiteral("大压机"), QStringLiteral("小压机") };
    if (!d.sys.isNoUseSize) {
        editor("IsUseSize", QStringLiteral("尺码："), EditorKind::Check, row, 1);
        SetCodeNames(editor("SizeTypeNO", QStringLiteral("尺码类型："), EditorKind::CodeName, row, 2), m_sizeTypes);
    }
    ++row;
    editor("Creator", QStringLiteral("制单人："), EditorKind::Label, row, 0);
    editor("Memo", QStringLiteral("备注说明："), EditorKind::Text, row, 1).columnSpan = 2;

    // The bill list shows a column under the same conditions as the header shows its editor, so a
    // new header field usually needs an entry in both.
    listColumns = { QStringLiteral("BillNO"), QStringLiteral("Create_Date") };
    if (m_kind.reproduction)
        listColumns << QStringLiteral("WShopNO") << QStringLiteral("WShopName");
    if (m_kind.supplier)
        listColumns << QStringLiteral("ProviderName") << QStringLiteral("Complete_Date");
    if (m_kind.press && !d.sys.isUseMakeNO)
        listColumns << QStringLiteral("MakeType");
    if (!d.sys.isNoUseSize)
        listColumns << QStringLiteral("SizeTypeNO");
    listColumns << QStringLiteral("Creator") << QStringLiteral("Memo") << QStringLiteral("State");
}

void TfrmMakeBill::FormShow()
{
    core::TDM& d = dm();
    // The user-defined columns are added only while the dataset is closed, ahead of the base
    // class's FormShow; if it is already open they are left alone.
    if (!AdoItem.active())
        core::AddUserFields(d, AdoItem, -1, false, itemTable(), {});
    const QString name = core::GetModuleName(d, QString::number(m_kind.moduleNo));
    if (!name.isEmpty())
        setCaption(name);
    d.form.ListTailSQL = billListTail();
    framework::TfrmBase2::FormShow();
    // A caller that set OnlyListNO gets that single bill; this comes after the base class has
    // shown the window.
    if (!OnlyListNO.isEmpty())
        ShowOnlyBill(OnlyListNO);
    // The allocation numbers, the material requirement's marks and the
    // pickers' tick belong to the source bill, not to a copy.
    int slot = 3;
    // The names go into slots 3 to 7 and leave 0 to 2 as they are. A further name takes slot 8, so
    // NoCopyFields must have room for it.
    for (const char* f : { "DetailNO1", "isMR", "BOM_ListNO", "BOM_BillNO", "IsGet" })
        NoCopyFields[slot++] = QLatin1String(f);
    Label(AdoMaster, QStringLiteral("BillNO"), m_kind.billNOCaption);
    // The date caption of the bill list is not taken from the header in each case: the purchase
    // plan shows 采购日期 above and 订购日期 in the list, re-production 制单日期 above and 入库日期 in the list.
    Label(AdoMaster, QStringLiteral("Create_Date"), m_kind.supplier ? QStringLiteral("订购日期")
                                                    : m_kind.reproduction ? QStringLiteral("入库日期") : m_kind.dateCaption);
    Label(AdoMaster, QStringLiteral("MakeType"), QStringLiteral("压机类型"));
    Label(AdoMaster, QStringLiteral("SizeTypeNO"), QStringLiteral("尺码编号"));
    Label(AdoMaster, QStringLiteral("ProviderName"), QStringLiteral("供应商"));
    Label(AdoMaster, QStringLiteral("WShopNO"), QStringLiteral("编号"));
    Label(AdoMaster, QStringLiteral("Complete_Date"), QStringLiteral("交货日期"));
    Label(AdoMaster, QStringLiteral("Creator"), QStringLiteral("制单人"));
    Label(AdoMaster, QStringLiteral("Memo"), QStringLiteral("备注说明"));
    Label(AdoMaster, QStringLiteral("State"), QStringLiteral(" "));
}

void TfrmMakeBill::FormActivate()
{
    framework::TfrmBase2::FormActivate();
    // This context belongs to the data module and is not the window's own, so activation writes
    // this bill's tables, view and key into it again. A kind with different tables must be
    // reflected here as well as in the table methods.
    core::FormContext& f = dm().form;
    f.QtyField = kQty;
    f.ItemTable = itemTable();
    f.MasterTable = masterTable();
    f.FindView = m_kind.reproduction ? QStringLiteral("V_MakeTransPlan")
        : m_kind.book == sales::ProductionBook::MakePlan ? QStringLiteral("V_MakePlan") : QStringLiteral("V_Make");
    f.ListTailSQL = billListTail();
    f.BillKeyField = QStringLiteral("BillNO");
    if (m_kind.press && dm().sys.isLaL)
        printing::setSubDetail(dm(), &ADOProcessName);
}

QString TfrmMakeBill::billListTail() const
{
    // Re-production orders have one series and no bill type.
    if (m_kind.reproduction)
        return QStringLiteral(" ORDER BY State, BillNO DESC");
    // Instructions, stock deductions and purchase plans share Make_Master and are told apart by
    // BillType A, D and C; without the condition each list would show the others' bills. The text
    // begins with AND, so it can only be added to a query that already has a WHERE.
    return QStringLiteral(" AND (BillType=%1) ORDER BY State, BillNO DESC").arg(db::quoted(m_kind.billType));
}

// Loads up to six processes of the current line's type. No line at all reads as an empty type.
void TfrmMakeBill::LoadProcesses()
{
    const QString type = AdoItem.active() && !AdoItem.isEmpty() ? AdoItem.asString(QStringLiteral("Type")) : QString();
    // Both tests matter: the same type on an open dataset needs no new query, while a closed one
    // is loaded again even if the type has not changed, as after bbPrintClick.
    if (ADOProcessName.active() && type == m_processType)
        return;
    m_processType = type;
    ADOProcessName.close();
    ADOProcessName.setSql(QStringLiteral("SELECT ID, ProcessName, Type FROM MPrice WHERE (Type = :t) ORDER BY ProcessNO LIMIT 6"));
    ADOProcessName.setParam(QStringLiteral("t"), type);
    ADOProcessName.open();
    // One empty process, so that the template prints one empty row.
    if (ADOProcessName.isEmpty()) {
        ADOProcessName.append();
        ADOProcessName.setValue(QStringLiteral("ProcessName"), QString());
        ADOProcessName.post();
    }
}

// Sets captions, visibility, tints and pick lists after each opening. SetLineColumnsReadOnly comes
// last because it decides by the visible and read-only marks set by the calls before it.
void TfrmMakeBill::AdoItemAfterOpen()
{
    framework::TfrmBase2::AdoItemAfterOpen();
    core::TDM& d = dm();
    db::Dataset& ds = AdoItem;
    SetProductLookupOnly(d);
    HideInternalColumns(ds, { "ID", "ListNO", "DetailNO", "DetailNO1", "ProductID", "WhereSQL", "IsGet", "SpecID",
                              "Order_ListNO", "P_ID", "EmployeeID", "isMR", "BOM_ListNO", "BOM_BillNO" });
    sales::SetupProductColumns(d, ds);
    Label(ds, QStringLiteral("Order_BillNO"), QStringLiteral("订单号"));
    Label(ds, QStringLiteral("Order_Date"), QStringLiteral("订单日期"), false);
    Label(ds, QStringLiteral("Complete_Date"), QStringLiteral("交货日期"), false);
    for (const char* date : { "Order_Date", "Complete_Date" })
        if (ds.hasField(QLatin1String(date)))
            ds.field(QLatin1String(date)).displayFormat = QStringLiteral("yyyy-m-d");
    Label(ds, QStringLiteral("Customer"), QStringLiteral("客户名称"));
    Label(ds, QStringLiteral("Place"), QStringLiteral("交货点"), false);
    Label(ds, QStringLiteral("Area"), QStringLiteral("业务区域"), false);
    Label(ds, QStringLiteral("OrderQty"), QStringLiteral("订单数"), false);
    Label(ds, QStringLiteral("ColorNO"), QStringLiteral("颜色编号"), d.sys.isLaL && !m_kind.supplier);
    Label(ds, QStringLiteral("MakeNO"), QStringLiteral("流水号"), m_kind.press && d.sys.isUseMakeNO);
    Label(ds, QStringLiteral("MachineNO"), core::GetProductFieldCaption(d, QStringLiteral("MachineNO"), QStringLiteral("机台")),
          m_kind.press && !d.sys.isUseMakeNO);
    Label(ds, QStringLiteral("EmployeeName"), QStringLiteral("生产人"), m_kind.press && !d.sys.isUseMakeNO);
    Label(ds, kQty, QStringLiteral("数量"));
    Label(ds, QStringLiteral("Price"), QStringLiteral("单价"), m_kind.priced);
    Label(ds, QStringLiteral("Money"), QStringLiteral("金额"), m_kind.priced);
    Label(ds, QStringLiteral("Memo1"), QStringLiteral("备注"));
    core::Tint(ds, kQty, m_kind.qtyTint, m_kind.qtyTintAt);
    core::Tint(ds, QStringLiteral("Money"), core::MoneyGreen, core::TintAt::Column);
    if (m_kind.priced)
        sales::HidePricesIfBarred(d, ds);
    // With isMustUseProduct on, the product attributes get no pick list from here.
    if (!d.sys.isMustUseProduct)
        for (int i = 0; i < 5; ++i)
            if (ds.hasField(QLatin1String(kListColumns[i])))
                ds.field(QLatin1String(kListColumns[i])).pickList = m_pickLists[i];
    // The marked range is held as row positions, which mean nothing once other rows have been
    // loaded; bbTheSameExecute would otherwise copy over the wrong lines.
    MarkFirst = MarkLast = 0;

    KeepUserSums(ds, lineFooters);
    lineFooters << ColumnFooter{ kQty, FooterKind::Sum, {} };
    if (m_kind.priced && !d.isCantViewPrice)
        lineFooters << ColumnFooter{ QStringLiteral("Money"), FooterKind::Sum, {} };
    SetLineColumnsReadOnly(true);
}

// Locks the line columns the clerk may not type in, or frees them. The lock takes hold only on
// press bills with isLaL; elsewhere a call just frees what was locked. Code that fills lines calls
// it with false first and with true when done. A repeated lock does no harm, as it frees its own
// columns and takes them anew.
void TfrmMakeBill::SetLineColumnsReadOnly(bool flag)
{
    // Unlocking frees only what the lock took, whatever was shown since.
    for (const QString& name : std::as_const(m_lockedColumns))
        if (AdoItem.hasField(name))
            AdoItem.field(name).readOnly = false;
    m_lockedColumns.clear();
    if (!flag || !m_kind.press || !dm().sys.isLaL || !AdoItem.active())
        return;
    static const QStringList open{ QStringLiteral("ColorNO"), QStringLiteral("MakeNO"), kQty, QStringLiteral("Memo1") };
    for (int i = 0; i < AdoItem.fieldCount(); ++i) {
        db::FieldDef& f = AdoItem.fieldAt(i);
        // The sizes stay open with 数量: a clerk who puts part of an order
        // line into production says which sizes the part is, and 数量
        // follows them (sizes that do not add up are refused at save).
        if (f.kind != db::FieldKind::Data || f.readOnly || f.tag == 1 || f.tag == core::SizeFieldTag || !f.visible
            || open.contains(f.name, Qt::CaseInsensitive))
            continue;
        f.readOnly = true;
        m_lockedColumns << f.name;
    }
}

namespace {

// A line picked from an order line keeps its model, unless the bill lets
// the clerk change what a picked line names.
QList<framework::SourceModel> PickedModels(const MakeBillKind& kind)
{
    // An empty list means no model is held to its order line. Only the purchase plan sets
    // productTyped, so there the clerk may name another product than the one ordered.
    if (kind.productTyped)
        return {};
    return { framework::SourceModel { QStringLiteral("ProductID"), QStringLiteral("Order_Item"), QStringLiteral("ProductID"), QStringLiteral("订单") } };
}

} // namespace

// ---- typing ------------------------------------------------------------------------------

void TfrmMakeBill::wireFields()
{
    // Reacts to a typed line value: the tie to the order line is tested first, then the field
    // decides between product, worker and list entry. Each branch returns, so one change is
    // handled once.
    AdoItem.onFieldChange = [this](db::Dataset& ds, const QString& field) {
        if (m_quiet)
            return;
        core::TDM& d = dm();
        // The former value is put back on every way out, an early return or an exception included;
        // a flag left set would make the grid stop reacting to typing.
        const bool was = m_quiet;
        m_quiet = true;
        framework::ScopeExit back([this, was] { m_quiet = was; });
        // True means the change has been dealt with here, so no product search follows for a model
        // that a picked line must keep.
        if (framework::KeepSourceModel(d, PickedModels(m_kind), ds, field))
            return;
        if (field.compare(kProductNO, Qt::CaseInsensitive) == 0) {
            // With isGetPrice off no product picker runs; the typed model is only linked to its
            // product.
            if (!d.sys.isGetPrice) {
                linkTypedModel();
                return;
            }
            // The line's customer goes along with the search unless isNOCustomerOfProduct is on,
            // in which case an empty customer is passed.
            framework::PickProduct(d, ds, ds.asString(kProductNO),
                                   d.sys.isNOCustomerOfProduct ? QString() : ds.asString(QStringLiteral("Customer")), 1,
                                   d.sys.isMustUseProduct ? 1 : d.sys.iResourceType, d.sys.isMustUseProduct, false, false);
            return;
        }
        if (field.compare(QLatin1String("EmployeeName"), Qt::CaseInsensitive) == 0) {
            if (!d.sys.UseQZHR)
                return;
            const QString typed = ds.asString(QStringLiteral("EmployeeName")).trimmed();
            // The typed text may be a number or a name, so it is offered as both. If no one is
            // found the id is 0 and the text stays as typed; with UseQZHR on, checkPress later
            // refuses such a worker on a small-press line.
            QString no = typed, name = typed, post;
            const int id = framework::PickEmployee(d, no, name, post, 60);
            ds.setValue(QStringLiteral("EmployeeID"), id);
            ds.setValue(QStringLiteral("EmployeeName"), id == 0 ? typed : name);
            core::ActivateIme(d, d.ImeName);
            return;
        }
        // Replaces a typed entry by its text from the pick list and writes only on a difference.
        // Columns without a list give no entry and pass through unchanged.
        if (const auto entry = sales::ListColumnEntry(ds, field, m_pickLists)) {
            if (*entry != ds.asString(field))
                ds.setValue(field, *entry);
            return;
        }
    };
    AdoMaster.onFieldChange = [this](db::Dataset& ds, const QString& field) {
        // Only the purchase plan has a supplier to resolve. The flag can be set to false
        // afterwards without remembering its old value, because a quiet call has already returned
        // here.
        if (m_quiet || !m_kind.supplier || field.compare(QLatin1String("ProviderName"), Qt::CaseInsensitive) != 0)
            return;
        m_quiet = true;
        framework::ScopeExit back([this] { m_quiet = false; });
        int no = 0;
        QString name;
        if (!typedHeaderProvider(QStringLiteral("ProviderName"), no, name)) {
            // Text that names no supplier, or a finder closed, leaves the
            // bill with the supplier it had.
            ds.setValue(QStringLiteral("ProviderName"), headerValueBefore(QStringLiteral("ProviderName")));
            return;
        }
        // Number and name are written together so that they name the same supplier. Number 0
        // stands for none and empties the name too, which bbSaveClick then refuses.
        ds.setValue(QStringLiteral("ProviderNO"), no);
        ds.setValue(QStringLiteral("ProviderName"), no == 0 ? QVariant() : QVariant(name));
    };
}

void TfrmMakeBill::ProviderButtonClick()
{
    ChooseSupplier(*this, m_quiet);
}

// Skips a column the line table does not have, which lets appendPicked use one list of fields for
// bills with different tables.
void TfrmMakeBill::setLineValue(const QString& field, const QVariant& v)
{
    if (AdoItem.hasField(field))
        AdoItem.setValue(field, v);
}

// ---- picking -----------------------------------------------------------------------------

void TfrmMakeBill::bbGetMXExecute()
{
    auto picker = framework::CreatePicker(dm(), m_kind.detailPicker);
    auto* p = dynamic_cast<TfrmGetOrderToProduce*>(picker.get());
    if (!p)
        return;
    // Order lines already on this bill, saved or not, are kept out of the picker so that they are
    // not offered twice. The keys must be set before the dialog runs its query.
    p->ExcludedKeys = core::CollectPickedKeys(AdoItem, kProductID);
    if (beforePick)
        beforePick(*p);
    if (!dm().prompt().runDialog(*p) || !p->AdoGetData.active())
        return;
    appendPicked(p->AdoGetData, false, {}, p->terms());
}

void TfrmMakeBill::bbGetHZExecute()
{
    auto picker = framework::CreatePicker(dm(), m_kind.totalsPicker);
    auto* p = dynamic_cast<TfrmGetOrderToProduce*>(picker.get());
    if (!p)
        return;
    p->ExcludedKeys = core::CollectPickedKeys(AdoItem, kProductID);
    if (beforePick)
        beforePick(*p);
    if (!dm().prompt().runDialog(*p) || !p->AdoGetData.active())
        return;
    // SummaryPickWhere is read after the dialog has closed because it holds the condition of the
    // last search made in it. The terms go along so that the group's order lines are counted as
    // the picker counted them.
    appendPicked(p->AdoGetData, true, p->SummaryPickWhere, p->terms());
}

// Narrows the picker's condition to the order lines behind one group row. A row with P_ID 12 and
// CustomerNO 7 adds, among others, COALESCE(a.P_ID, 0) = 12 and COALESCE(b.CustomerNO, 0) = 7. It
// has to test the same columns the picker grouped by: one too few would draw in order lines of a
// neighbouring group.
QString TfrmMakeBill::GroupCondition(const db::Dataset& row, const QString& summaryWhere) const
{
    // Each column compares null-safely, as the picker grouped NULL and empty alike.
    QString c = summaryWhere;
    c += SameText(QStringLiteral("a.ProductNO"), row.value(kProductNO));
    c += QStringLiteral(" AND COALESCE(a.P_ID, 0) = %1").arg(row.value(QStringLiteral("P_ID")).toLongLong());
    // The presence of CustomerNO tells the two groupings apart: with it customer, area and place
    // are compared, without it the supplier name.
    const bool byCustomer = row.hasField(QStringLiteral("CustomerNO"));
    if (byCustomer) {
        c += SameText(QStringLiteral("d.Customer"), row.value(QStringLiteral("Customer")));
        c += SameText(QStringLiteral("d.Area"), row.value(QStringLiteral("Area")));
    }
    for (const char* f : { "Type", "Spec", "Materials", "CaiJiao", "Unit" })
        c += SameText(QStringLiteral("a.") + QLatin1String(f), row.value(QLatin1String(f)));
    // The price as the C locale writes it, whatever the workstation's; no
    // finite number, no condition (the pick is refused).
    c += QStringLiteral(" AND COALESCE(a.Price, 0) = %1").arg(db::NumberLiteral(row.value(QStringLiteral("Price")).toDouble()));
    if (byCustomer) {
        c += QStringLiteral(" AND COALESCE(b.CustomerNO, 0) = %1").arg(row.value(QStringLiteral("CustomerNO")).toLongLong());
        c += SameText(QStringLiteral("b.Place"), row.value(QStringLiteral("Place")));
    } else {
        c += SameText(QStringLiteral("a.ProviderName"), row.value(QStringLiteral("ProviderName")));
    }
    return c;
}

// Turns the ticked rows into bill lines. A detail row gives one line tied to its order line; a
// group gives one line, or several when its order lines are mixed, tied through WhereSQL. Nothing
// is changed when TickedPicks returns false.
void TfrmMakeBill::appendPicked(db::Dataset& picked, bool groups, const QString& summaryWhere, const sales::OpenQtyTerms& terms)
{
    core::TDM& d = dm();
    if (!TickedPicks(*this, picked))
        return;
    if (AdoMaster.state() == db::DatasetState::Browse)
        AdoMaster.edit();
    const QString listNO = currentListNO();
    const auto& sizes = core::SizeList(d);
    // Set for the whole run because each value written would otherwise be answered like typing and
    // could open a product search per line. addingPickedLines holds the closing step, which locks
    // the columns and clears the flag even if a row fails.
    m_quiet = true;
    const framework::ScopeExit done = addingPickedLines([this] {
        SetLineColumnsReadOnly(true);
        m_quiet = false;
    });
    SetLineColumnsReadOnly(false);
    int n = 0;
    const int total = picked.recordCount();
    QStringList overTakenRows;
    for (picked.first(); !picked.eof(); picked.next()) {
        // A group over order lines of which only some carry sizes becomes a
        // line with those lines' sizes and a line of the others' quantity:
        // each stored line's sizes then add up to its quantity, and each is
        // spread over its own order lines, by size or by quantity.
        QList<sales::PickPart> parts;
        sales::OverTaken overTaken;
        if (groups)
            parts = sales::PartsOfTotalsPick(d, sales::ReadOpenLines(d, terms, GroupCondition(picked, summaryWhere)), &overTaken);
        // If two order lines carry sizes for 30 together and a third has 20 without sizes, the
        // group becomes a line of 30 with sizes and a line of 20 without.
        const bool split = parts.size() > 1;
        // Detail rows have no parts, and a group may yield none either; the lower bound of 1 still
        // gives such a row its line.
        for (int part = 0; part < std::max(1, int(parts.size())); ++part) {
            AdoItem.append();
            // A row that cannot be taken (a price that is no number) adds no line.
            bool taken = false;
            framework::ScopeExit untaken([&] {
                if (!taken)
                    AdoItem.cancel();
            });
            const bool byCustomer = picked.hasField(QStringLiteral("CustomerNO"));
            QStringList copied = { QStringLiteral("P_ID"), kProductNO, QStringLiteral("Type"), QStringLiteral("Spec"),
                                   QStringLiteral("Materials"), QStringLiteral("CaiJiao"), QStringLiteral("Unit") };
            if (!groups || byCustomer)
                copied << QStringLiteral("Customer") << QStringLiteral("Area");
            if (!groups)
                copied << kProductID << QStringLiteral("Place") << QStringLiteral("Complete_Date");
            if (m_kind.priced && (!groups || byCustomer))
                copied << QStringLiteral("Price");
            // The delivery place goes onto a customer-group line only on bills without a supplier
            // and outside module 705; detail rows have had it copied above.
            if (groups && byCustomer && !m_kind.supplier && m_kind.moduleNo != 705)
                copied << QStringLiteral("Place");
            for (const QString& f : copied)
                if (picked.hasField(f))
                    setLineValue(f, picked.value(f));
            if (!groups) {
                // The picker's columns are named from the order's side, the line's from the
                // bill's: ListNO becomes Order_ListNO and Qty becomes OrderQty. The line's own
                // quantity comes from SQty further down, so a row with Qty 100 and SQty 40 gives
                // OrderQty 100 and a quantity of 40.
                setLineValue(QStringLiteral("Order_ListNO"), picked.value(QStringLiteral("ListNO")));
                setLineValue(QStringLiteral("Order_BillNO"), picked.value(QStringLiteral("BillNO")));
                setLineValue(QStringLiteral("Order_Date"), picked.value(QStringLiteral("Create_Date")));
                setLineValue(QStringLiteral("OrderQty"), picked.value(kQty));
                const QString memo = picked.asString(QStringLiteral("Memo1")).trimmed();
                if (!memo.isEmpty())
                    setLineValue(QStringLiteral("Memo1"), memo);
            } else if (split) {
                // The part is tied to its own order lines by their ids; the group's condition
                // would cover the other part's lines as well.
                setLineValue(kWhereSQL, sales::IdListCondition(parts.at(part).ids));
            } else {
                // The condition is turned into the order lines open at this moment, so orders
                // entered later that match the same group do not slip into this line. This bill's
                // own stored takes are not held against them.
                const QString condition = GroupCondition(picked, summaryWhere);
                setLineValue(kWhereSQL, m_kind.reproduction
                                            ? BuildOpenLineFilter(d, ReproductionTerms(listNO, false), condition)
                                            : BuildOpenLineFilter(d, m_kind.book, condition, listNO));
            }
            for (const QString& f : d.UserFieldNames)
                if (picked.hasField(f))
                    setLineValue(f, picked.value(f));
            // Only what is still open: a size produced beyond its order shows
            // below 0 and is taken as none, and the other sizes only up to the
            // open quantity.
            QList<double> pickedSizes;
            if (!parts.isEmpty()) {
                pickedSizes = parts.at(part).sizes;
            } else {
                pickedSizes = sales::SizesToPick(d, picked, &overTaken);
            }
            // A size with nothing to take is left unset instead of being written as 0. The
            // quantity is written after the sizes, so the picked figure is the last one the line
            // receives.
            for (int i = 0; i < sizes.size() && i < pickedSizes.size(); ++i)
                if (pickedSizes.at(i) > 0)
                    setLineValue(sizes.at(i).first, pickedSizes.at(i));
            setLineValue(kQty, split ? QVariant(parts.at(part).qty) : picked.value(QStringLiteral("SQty")));
            AdoItem.post();
            // Reached only once the post has gone through; an exception before this point makes
            // the scope exit cancel the half-filled line.
            taken = true;
        }
        // Over-taken sizes are collected here and reported in one message after the last row, so a
        // long pick is not interrupted row by row.
        if (!overTaken.isEmpty())
            overTakenRows << sales::OverTakenRow(d, groups ? QString() : picked.asString(QStringLiteral("BillNO")),
                                                 picked.asString(kProductNO), overTaken);
        setProgress(++n, total);
    }
    if (!overTakenRows.isEmpty())
        d.prompt().info(sales::OverTakenMessage(overTakenRows));
}

// ---- line tools -------------------------------------------------------------------------

void TfrmMakeBill::bbRedoExecute()
{
    if (!AdoItem.active() || AdoItem.isEmpty())
        return;
    // A line still being typed is posted first, so the copy starts from accepted values and passes
    // the same checks.
    if (sales::IsEditingState(AdoItem))
        AdoItem.post();
    // The copy is the line's product as well as its model: a model such as
    // 'A100-窄' names its product A100 only through the line that carries it.
    QStringList fields = { kProductID, QStringLiteral("Order_ListNO"), QStringLiteral("Order_BillNO"),
                           QStringLiteral("Customer"), QStringLiteral("P_ID"), kProductNO, QStringLiteral("Type"), QStringLiteral("Spec"),
                           QStringLiteral("Materials"), QStringLiteral("CaiJiao"), QStringLiteral("Unit"),
                           QStringLiteral("Memo1"), kQty };
    if (m_kind.press)
        fields << QStringLiteral("EmployeeID") << QStringLiteral("EmployeeName");
    if (dm().sys.isLaL)
        fields << QStringLiteral("Col1");
    // The values are read before insert, which moves the cursor to the new, empty line. Sizes at 0
    // are left out.
    QList<QPair<QString, QVariant>> values;
    for (const QString& f : fields)
        if (AdoItem.hasField(f))
            values << qMakePair(f, AdoItem.value(f));
    for (const auto& s : core::SizeList(dm()))
        if (AdoItem.hasField(s.first) && AdoItem.asFloat(s.first) != 0)
            values << qMakePair(s.first, AdoItem.value(s.first));
    if (AdoMaster.state() == db::DatasetState::Browse)
        AdoMaster.edit();
    m_quiet = true;
    SetLineColumnsReadOnly(false);
    framework::ScopeExit back([this] {
        SetLineColumnsReadOnly(true);
        m_quiet = false;
    });
    AdoItem.insert();
    for (const auto& [f, v] : values)
        AdoItem.setValue(f, v);
    // Comes after the values are in place, because it works from the ProductID just copied.
    framework::TakeSourceModel(dm(), PickedModels(m_kind), AdoItem);
    AdoItem.post();
}

void TfrmMakeBill::bbTheSameExecute()
{
    framework::RangeCopy how;
    how.columns = { QStringLiteral("MachineNO"), QStringLiteral("EmployeeName") };
    how.editMaster = true;
    // A worker goes with the number the personnel module knows him by.
    how.with = [this](const db::Dataset& first, const QString& column) -> QList<QPair<QString, QVariant>> {
        // The number must follow the name, or the filled lines would show one worker and keep
        // another's id. With UseQZHR off there is no such number and 0 is written.
        if (column != QLatin1String("EmployeeName"))
            return {};
        return { { QStringLiteral("EmployeeID"),
                   dm().sys.UseQZHR ? first.value(QStringLiteral("EmployeeID")) : QVariant(0) } };
    };
    m_quiet = true;
    framework::ScopeExit back([this] { m_quiet = false; });
    framework::CopyRangeValue(*this, CurrentColumn, MarkFirst, MarkLast, how);
}

// Numbers the lines in their present order and overwrites numbers already there.
void TfrmMakeBill::bbMakeNOExecute()
{
    if (!AdoItem.active() || AdoItem.isEmpty())
        return;
    const QString bill = AdoMaster.asString(QStringLiteral("BillNO"));
    // The last seven characters of the bill number without the hyphen start each serial number:
    // S240105-01 gives 0105-01, then 010501, and the first line gets 010501001.
    const QString stem = bill.right(7).remove(QLatin1Char('-'));
    const db::Bookmark current = AdoItem.bookmark();
    m_quiet = true;
    framework::ScopeExit back([this] { m_quiet = false; });
    int row = 0;
    for (AdoItem.first(); !AdoItem.eof(); AdoItem.next()) {
        ++row;
        AdoItem.edit();
        AdoItem.setValue(QStringLiteral("MakeNO"), stem + core::ZeroPadNumber(3, row));
        AdoItem.post();
    }
    if (current >= 0 && AdoItem.bookmarkValid(current))
        AdoItem.gotoBookmark(current);
}

void TfrmMakeBill::bbMemoNoExecute()
{
    if (!AdoItem.active() || AdoItem.isEmpty())
        return;
    const QString stem = AdoMaster.asString(QStringLiteral("BillNO")).right(7);
    const db::Bookmark current = AdoItem.bookmark();
    m_quiet = true;
    framework::ScopeExit back([this] { m_quiet = false; });
    int row = 0;
    for (AdoItem.first(); !AdoItem.eof(); AdoItem.next()) {
        ++row;
        const QString memo = AdoItem.asString(QStringLiteral("Memo1")).trimmed();
        if (memo.contains(stem))
            continue;
        QString text = stem + QLatin1Char('-') + core::ZeroPadNumber(3, row);
        if (!memo.isEmpty())
            text += QLatin1Char(' ') + memo;
        AdoItem.edit();
        AdoItem.setValue(QStringLiteral("Memo1"), text);
        AdoItem.post();
    }
    if (current >= 0 && AdoItem.bookmarkValid(current))
        AdoItem.gotoBookmark(current);
}

// ---- new, save, guards, delete ---------------------------------------------------------------

void TfrmMakeBill::bbAddListClick()
{
    // The base class creates the empty bill first; the defaults below are written into it. The
    // flag keeps them from being handled as typing.
    framework::TfrmBase2::bbAddListClick();
    core::TDM& d = dm();
    m_quiet = true;
    framework::ScopeExit back([this] { m_quiet = false; });
    AdoMaster.setValue(QStringLiteral("BillNO"), core::NextBillNO(d, m_kind.prefix, QStringLiteral("yymmdd"), {}, QStringLiteral("-00")));
    if (!m_kind.reproduction)
        AdoMaster.setValue(QStringLiteral("BillType"), m_kind.billType);
    AdoMaster.setValue(QStringLiteral("IsUseSize"), d.sys.DefaultUseSize ? 1 : 0);
    AdoMaster.setValue(QStringLiteral("SizeTypeNO"), m_sizeTypes.isEmpty() ? QVariant() : QVariant(m_sizeTypes.first().first));
    // A new press bill starts as 小压机, so checkPress asks for a worker rather than a machine until
    // the clerk changes it.
    if (m_kind.press)
        AdoMaster.setValue(QStringLiteral("MakeType"), QStringLiteral("小压机"));
    if (m_kind.supplier)
        AdoMaster.setValue(QStringLiteral("Complete_Date"), QDateTime(d.clk().today().addDays(2), QTime(0, 0)));
    Q_EMIT linesReloaded();
}

void TfrmMakeBill::Add_2Click()
{
    bbAddListClick();
    framework::TfrmBase2::Add_2Click();
}

QList<framework::SourceModel> TfrmMakeBill::keptSourceModels() const { return PickedModels(m_kind); }

// A copied line takes its model from the order line again, by the same rule bbRedoExecute applies
// to its copy.
void TfrmMakeBill::lineCopied()
{
    framework::TakeSourceModel(dm(), PickedModels(m_kind), AdoItem);
}

// Returns the refusal for the first document found using the lines, or an empty string. The
// argument is the part of the condition after the column name, so one method serves one line with
// = 17, several with IN (17,18), and a whole bill with a subquery.
QString TfrmMakeBill::lineUseRefusal(const QString& lineIdCondition)
{
    // No document refers to plan or re-production lines.
    if (m_kind.book == sales::ProductionBook::MakePlan || m_kind.reproduction)
        return {};
    for (const LineUse& use : kLineUses) {
        const bool receipt = QLatin1String(use.column) == QLatin1String("MakeWGID");
        const int n = dm().conn()
                          .scalar(QStringLiteral("SELECT COUNT(*) AS Num FROM %1 WHERE %2 %3")
                                      .arg(QLatin1String(use.table), QLatin1String(use.column), lineIdCondition))
                          .toInt();
        if (n == 0)
            continue;
        // The receipt's words name a purchase plan; another bill names itself.
        if (receipt && !m_kind.supplier)
            return QStringLiteral("本条%1明细已有产品入库，不能再更改此条记录！").arg(m_kind.caption);
        // The wording depends on both sides. A purchase plan received into stock gets the
        // receipt's text, and one used elsewhere a general sentence; other bills get the table's
        // own text, except for a receipt, where the lines above name the bill by its caption.
        return receipt || !m_kind.supplier ? QString::fromUtf8(use.refusal)
                                           : QStringLiteral("本条采购计划已在其它单据中使用，不能再更改此条记录！");
    }
    return {};
}

void TfrmMakeBill::lockBeforeChecks()
{
    // The guard looks at the deleted lines and then at the changed ones; a
    // document using one of each locks both at once, and a save holding the
    // one while asking for the other would leave the two waiting for each
    // other.
    if (m_kind.book == sales::ProductionBook::MakePlan || m_kind.reproduction)
        return;
    // The last argument takes changed lines in beside deleted ones while isMustCheck is off, which
    // is exactly when the guard looks at them.
    lockStoredLinesTouched(QStringLiteral("Make_Item"), AdoItem, QStringLiteral("ID"), !dm().sys.isMustCheck);
}

// Decides for the current line and shows the warning itself, so callers only have to abort. A line
// not yet stored has no ID another document could hold and may be changed without a query.
bool TfrmMakeBill::lineMayChange()
{
    const qint64 id = AdoItem.value(QStringLiteral("ID")).toLongLong();
    if (id == 0 || AdoItem.updateStatus() == db::UpdateStatus::Inserted)
        return true;
    const QString refusal = lineUseRefusal(QStringLiteral("= %1").arg(id));
    if (refusal.isEmpty())
        return true;
    dm().prompt().warn(refusal);
    return false;
}

// The conditions run from cheap to costly: lineMayChange, which may query each table in kLineUses,
// comes last and is reached only for a real change to a stored line.
void TfrmMakeBill::AdoItemBeforePost()
{
    // The save's own numbering is not the user's edit, nor is a post that
    // leaves the line as it was read.
    if (!m_saving && AdoItem.state() == db::DatasetState::Edit && AdoItem.modified() && !dm().sys.isMustCheck
        && lineChanged(AdoItem) && !lineMayChange())
        throw db::Abort();
    framework::TfrmBase2::AdoItemBeforePost();
}

// Tests the press data of the current line and shows its own message. A big press needs a machine
// and its worker is not looked at; otherwise a worker is needed. Bills without a press, and
// systems with MustJiTai off, pass at once.
bool TfrmMakeBill::checkPress(bool forAudit)
{
    core::TDM& d = dm();
    if (!m_kind.press || !d.sys.MustJiTai)
        return true;
    const bool big = AdoMaster.asString(QStringLiteral("MakeType")) == QStringLiteral("大压机");
    QString failure;
    if (big) {
        if (AdoItem.asString(QStringLiteral("MachineNO")).trimmed().isEmpty())
            failure = QStringLiteral("[机台]不能为空，请先输入！");
    } else if (!forAudit && AdoItem.asString(QStringLiteral("EmployeeName")).trimmed().isEmpty()) {
        failure = QStringLiteral("[生产人]不能为空，请先输入！");
    } else if (d.sys.UseQZHR && AdoItem.asInt(QStringLiteral("EmployeeID")) == 0) {
        failure = QStringLiteral("[生产人]输入有误，与工资系统中的资料没有对应，请先修正！");
    }
    if (failure.isEmpty())
        return true;
    d.prompt().info(failure);
    Q_EMIT focusLines();
    return false;
}

// Stops at the first faulty line and leaves the cursor there, so focusLines brings the user to it.
bool TfrmMakeBill::checkLines()
{
    core::TDM& d = dm();
    for (AdoItem.first(); !AdoItem.eof(); AdoItem.next()) {
        QString failure = LineHeadProblem(d, AdoItem);
        // checkPress has already told the user, so nothing more is shown here; the other failures
        // are collected in failure and shown at the end of the step.
        if (failure.isEmpty() && !checkPress(false))
            return false;
        if (failure.isEmpty()) {
            // A part raised where sizes are not used takes what its order
            // lines still have open for this bill.
            sales::OrderAllocation open;
            // This bill's own takes are left out of what is open. The fitting has to come before
            // LineQtyProblem, since it may change the very sizes that test compares with the
            // quantity.
            open.listNO = currentListNO();
            open.candidates = candidatesOf(d, m_kind);
            sales::FitPartToOpenSizes(d, *this, AdoItem, open);
            failure = LineQtyProblem(*this, AdoItem);
        }
        if (!failure.isEmpty()) {
            d.prompt().info(failure);
            Q_EMIT focusLines();
            return false;
        }
    }
    return true;
}

void TfrmMakeBill::allocate()
{
    // The progress display is cleared on every way out, so a failed allocation does not leave it
    // standing.
    framework::ScopeExit hide([this] { setProgress(0, 0); });
    AllocateBillLines(dm(), AdoItem, ADODetail, detailTable(), currentListNO(), kSpreadBySizes, candidatesOf(dm(), m_kind),
                      [this](int done, int total) { setProgress(done, total); });
}

// Returns a refusal, or an empty string once the allocation stands in ADODetail. The order
// matters: the lines must still be as they were read, the order lines are locked, and only then
// are their audit state, models and open sizes tested; figures read before the lock could be out
// of date when they are used.
QString TfrmMakeBill::takeOpenQuantities()
{
    framework::RequireLinesAsRead(*this, AdoItem, itemTable(), sales::AllocatedLineColumns());
    lockSourceLines(QStringLiteral("Order_Item"), sales::SourceLineIds(AdoItem));
    if (const QString open = sales::UnauditedOrderRefusal(dm(), AdoItem, QStringLiteral("投产")); !open.isEmpty())
        return open;
    // The source lines are read for their models once no one can change them.
    if (const QString model = framework::SourceModelRefusal(dm(), PickedModels(m_kind), AdoItem); !model.isEmpty())
        return model;
    const QString beyond = sizesBeyondOpen();
    if (!beyond.isEmpty())
        return beyond;
    allocate();
    return {};
}

// Refuses a size for which this bill takes more than its order lines have open. Lines resting on
// the same order lines are added up first: with 10 open in a size, two lines of 6 are each within
// it but make 12 together and are refused, naming the 10 still open.
QString TfrmMakeBill::sizesBeyondOpen()
{
    core::TDM& d = dm();
    // Only there the sizes of a picked line are open to the clerk; a line
    // moving pairs from one size to another would leave its order line open
    // below 0 in one size and above its order in the other. A line picked
    // as a total is held to what its order lines have open of each size
    // together, as the allocation spreads it over them.
    if (!m_kind.press || !d.sys.isLaL || m_kind.reproduction || !AdoItem.active())
        return {};
    const auto& sizes = core::SizeList(d);
    struct Taker {
        QList<qint64> ids;     // the order line, or those of a total
        QList<double> pairs;   // of each size, by the lines of this bill on them
        int row = 0;           // the first such line
        bool changed = false;  // one of them is new or its sizes changed
    };
    QMap<QString, Taker> takers;   // by the order lines' ids
    QStringList order;             // in line order
    {
        // The walk reads through the lines without the usual reactions to cursor moves and ends
        // with this block, before the cursor is placed on a faulty line below.
        const framework::QuietWalk walk(AdoItem);
        for (int row = 1; row <= AdoItem.recordCount(); ++row) {
            AdoItem.setRecNo(row);
            const qint64 id = AdoItem.value(kProductID).toLongLong();
            // A line picked singly names its order line in ProductID; a total has its ids read
            // back out of WhereSQL. A line with neither was typed freely and is not held to an
            // order.
            QList<qint64> ids = id > 0 ? QList<qint64>{ id } : sales::PickedLineIds(AdoItem.asString(kWhereSQL));
            if (ids.isEmpty())
                continue;
            // Sorted and without repeats, the same set of order lines gives the same key whatever
            // order the ids were written in: 7,3 and 3,7 meet in one Taker.
            std::sort(ids.begin(), ids.end());
            ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
            const QString key = db::NumberList(ids);
            Taker& t = takers[key];
            if (t.pairs.isEmpty()) {
                t.ids = ids;
                t.pairs.fill(0, sizes.size());
                t.row = row;
                order << key;
            }
            for (int k = 0; k < sizes.size(); ++k)
                if (AdoItem.hasField(sizes.at(k).first))
                    t.pairs[k] += AdoItem.asFloat(sizes.at(k).first);
            // One new or altered line is enough to have the whole group tested. Groups with no
            // such line are left out, so an old bill can be saved again even where its orders have
            // changed since.
            if (!t.changed && lineSizesChanged(AdoItem))
                t.changed = true;
        }
    }
    QList<qint64> changed;
    for (const Taker& t : std::as_const(takers))
        if (t.changed)
            changed << t.ids;
    if (changed.isEmpty())
        return {};
    // What the order lines have open for production now, this bill's own
    // takes left out; a line with nothing open is not among the rows.
    QMap<qint64, QList<double>> open;
    for (const QVariantMap& r : d.conn().rows(
             ProductionCandidateSql(d, m_kind.book, sales::IdListCondition(changed), {}, currentListNO()))) {
        QList<double> pairs;
        for (const auto& size : sizes)
            pairs << core::detail::column(r, size.first).toDouble();
        open.insert(core::detail::column(r, kProductID).toLongLong(), pairs);
    }
    for (const QString& key : std::as_const(order)) {
        const Taker& t = takers[key];
        if (!t.changed)
            continue;
        // One order line as it stands; a total's lines each with what they
        // have open of the size, a size over-taken on one of them counting none.
        QList<double> left(sizes.size(), 0.0);
        for (qint64 id : t.ids) {
            // An order line missing from the result has nothing open and counts as zeros.
            const QList<double> of = open.value(id, QList<double>(sizes.size(), 0.0));
            // In a total, a line at -2 and one at 5 leave 5, not 3, because the excess on one
            // cannot be taken from the other. A single order line keeps its negative figure; the
            // message then shows it as 0.
            for (int k = 0; k < sizes.size(); ++k)
                left[k] += t.ids.size() == 1 ? of.at(k) : qMax(0.0, of.at(k));
        }
        for (int k = 0; k < sizes.size(); ++k) {
            // The small margin absorbs rounding in summed fractions, so a line taking exactly what
            // is open is not refused. Sizes at 0 or below take nothing and pass.
            if (t.pairs.at(k) <= 0 || t.pairs.at(k) <= left.at(k) + 1e-9)
                continue;
            AdoItem.setRecNo(t.row);
            Q_EMIT focusLines();
            // A single foot is counted in feet, as its column holds them.
            return QStringLiteral("尺码[%1]超出了订单未投产的数量：该尺码还有%2%3未投产，请修正！")
                .arg(sizes.at(k).second, QString::number(qMax(0.0, left.at(k)), 'g', 12),
                     core::SizeCountUnit(d, sizes.at(k).second));
        }
    }
    return {};
}

void TfrmMakeBill::writeAllocation()
{
    WriteBillAllocation(dm(), ADODetail, detailTable(), itemTable(), currentListNO());
}

// Checks the header, then the lines, then writes; each failed check ends the save before anything
// is stored. Which header fields are required follows from the kind: a supplier for purchases, a
// workshop for re-production.
void TfrmMakeBill::bbSaveClick()
{
    core::TDM& d = dm();
    if (AdoMaster.asString(QStringLiteral("BillNO")).trimmed().isEmpty()) {
        d.prompt().info(QStringLiteral("[%1]不能为空，请先输入！").arg(m_kind.billNOCaption));
        return;
    }
    if (m_kind.supplier && AdoMaster.asString(QStringLiteral("ProviderName")).trimmed().isEmpty()) {
        d.prompt().info(withListHint(QStringLiteral("\"供应商\"不能为空，请输入后再保存！"), QStringLiteral("ProviderName")));
        return;
    }
    if (m_kind.reproduction && AdoMaster.asString(QStringLiteral("WShopNO")).trimmed().isEmpty()) {
        d.prompt().info(QStringLiteral("[生产车间]不能为空，请输入后再进行！"));
        return;
    }
    if (!PostAndCheckLines(AdoItem, [this] { return checkLines(); }))
        return;
    // From here on posts come from the save itself, and AdoItemBeforePost skips the use check for
    // them. The flag is cleared on every way out, or later edits by the user would escape that
    // check.
    m_saving = true;
    framework::ScopeExit done([this] { m_saving = false; });
    Q_EMIT focusLines();
    // Bill and allocation are written within the same call, so they are stored or refused
    // together. On false the window stays as it is, with the user's entries.
    if (!saveUnique([this] {
            writeBill();
            writeAllocation();
        }))
        return;
    // The allocation rows are dropped from memory and the bill read again, so the next save starts
    // from what is now stored.
    ADODetail.close();
    LoadBillDetail();
    UpdateBillButtons(editing());
}

void TfrmMakeBill::bbCheckupClick()
{
    // An audit repeats the press check on all lines, with the milder rule for an empty name, and
    // ends at the first that fails with the cursor on it.
    if (m_kind.press && dm().sys.MustJiTai && AdoItem.active()) {
        for (AdoItem.first(); !AdoItem.eof(); AdoItem.next())
            if (!checkPress(true))
                return;
    }
    framework::TfrmBase2::bbCheckupClick();
}

void TfrmMakeBill::bbAlldelClick()
{
    const QString listNO = currentListNO();
    if (listNO.isEmpty())
        return;
    // A bill whose lines later documents rest on stays, as each such line would.
    const QString refusal = lineUseRefusal(QStringLiteral("IN (SELECT ID FROM %1 WHERE ListNO = %2)").arg(itemTable(), db::quoted(listNO)));
    if (!refusal.isEmpty()) {
        dm().prompt().warn(refusal);
        return;
    }
    // The allocation rows are handed over as an extra statement before the base class deletes the
    // bill; left behind, they would refer to a bill that no longer exists.
    qryShare << QStringLiteral("DELETE FROM %1\nWHERE ListNO=%2").arg(detailTable(), db::quoted(listNO));
    framework::TfrmBase2::bbAlldelClick();
}

void TfrmMakeBill::bbRefreshClick()
{
    const QString listNO = currentListNO();
    // Product fields are renewed in the stored lines only if the second character of Rights is 1
    // and the bill is not audited. It must happen before the base class reads the lines again, or
    // the window would show the old values.
    if (dm().sys.isMustUseProduct && !listNO.isEmpty() && Rights.mid(1, 1) == QLatin1String("1")
        && !AdoMaster.asBool(QStringLiteral("State")))
        core::RefreshProductFields(dm(), listNO, itemTable());
    framework::TfrmBase2::bbRefreshClick();
}

void TfrmMakeBill::bbPrintClick()
{
    // The processes reload line by line while the report runs.
    m_processType.clear();
    ADOProcessName.close();
    framework::TfrmBase2::bbPrintClick();
}

void TfrmMakeBill::PrintTemplate(const QString& name)
{
    // Module 705 passes 0 in place of its number; the other kinds pass their own.
    framework::PrintWithLayout(*this, m_kind.moduleNo != 705 ? m_kind.moduleNo : 0, name);
}

// ---- the four documents -------------------------------------------------------------------

namespace {

// Also the starting point of planKind, so what is set here reaches the production plan unless it
// is overridden there.
MakeBillKind makeKind()
{
    MakeBillKind k;
    k.moduleNo = TfrmMake::ModuleNo;
    k.caption = QStringLiteral("生产指令单");
    k.billType = QStringLiteral("A");
    k.prefix = QStringLiteral("S");
    k.billNOCaption = QStringLiteral("指令单号");
    k.dateCaption = QStringLiteral("投产日期");
    k.priced = true;
    k.press = true;
    k.qtyTint = core::InfoColour;
    k.qtyTintAt = core::TintAt::ColumnAndFooter;
    k.wageDbMessage = QStringLiteral("\"人事数据库\"连接失败,请先修正相关设置！");
    k.detailPicker = QStringLiteral("TfrmGetOrder1");
    k.totalsPicker = QStringLiteral("TfrmGetOrder8");
    return k;
}

MakeBillKind planKind()
{
    // Copies the production instruction and changes what differs. Bill type A, prefix S, the press
    // columns and the captions stay the same; the separate book sends the plan to the MakePlan
    // tables, so the shared type does not mix the two lists.
    MakeBillKind k = makeKind();
    k.moduleNo = TfrmMakePlan::ModuleNo;
    k.caption = QStringLiteral("生产计划单");
    k.book = sales::ProductionBook::MakePlan;
    k.priced = false;
    k.qtyTint = core::MoneyGreen;
    k.wageDbMessage = QStringLiteral("\"人事工资数据库\"连接失败,请先修正相关设置！");
    k.detailPicker = QStringLiteral("TfrmGetOrder1A");
    k.totalsPicker = QStringLiteral("TfrmGetOrder8A");
    return k;
}

MakeBillKind stockKind()
{
    // Has neither press nor prices set here, but uses the instruction's pickers and tables; bill
    // type D keeps its bills apart from the others.
    MakeBillKind k;
    k.moduleNo = TfrmOrderDeductStock::ModuleNo;
    k.caption = QStringLiteral("订单扣库存");
    k.billType = QStringLiteral("D");
    k.prefix = QStringLiteral("K");
    k.qtyTint = core::InfoColour;
    k.billNOCaption = QStringLiteral("单据编号");
    k.dateCaption = QStringLiteral("制单日期");
    k.detailPicker = QStringLiteral("TfrmGetOrder1");
    k.totalsPicker = QStringLiteral("TfrmGetOrder8");
    return k;
}

MakeBillKind purchaseKind()
{
    MakeBillKind k;
    k.moduleNo = TfrmMakeWG::ModuleNo;
    k.caption = QStringLiteral("产品采购计划单");
    k.billType = QStringLiteral("C");
    k.prefix = QStringLiteral("PW");
    k.billNOCaption = QStringLiteral("采购单号");
    k.dateCaption = QStringLiteral("采购日期");
    // Switches on the supplier row, its check at saving and the delivery date. Its totals picker
    // groups by product and supplier instead of customer, so GroupCondition takes its other branch
    // for these rows.
    k.supplier = true;
    k.detailPicker = QStringLiteral("TfrmGetOrder1");
    k.totalsPicker = QStringLiteral("TfrmGetOrder13");
    k.productTyped = true;
    return k;
}

MakeBillKind reproductionKind()
{
    MakeBillKind k;
    k.moduleNo = TfrmMakeTransPlan::ModuleNo;
    k.caption = QStringLiteral("半成品再产指令");
    k.prefix = QStringLiteral("MR");
    k.billNOCaption = QStringLiteral("单据编号");
    k.dateCaption = QStringLiteral("制单日期");
    k.detailPicker = QStringLiteral("TfrmGetOrder14");
    k.totalsPicker = QStringLiteral("TfrmGetOrder15");
    // Leads to the MakeTransPlan tables, the workshop field and the re-production figures. No bill
    // type is set, as neither the list nor a new bill of this kind uses one.
    k.reproduction = true;
    return k;
}

} // namespace

TfrmMake::TfrmMake(core::TDM& dm, QObject* parent) : TfrmMakeBill(dm, makeKind(), parent) {}
TfrmMakePlan::TfrmMakePlan(core::TDM& dm, QObject* parent) : TfrmMakeBill(dm, planKind(), parent) {}
TfrmOrderDeductStock::TfrmOrderDeductStock(core::TDM& dm, QObject* parent) : TfrmMakeBill(dm, stockKind(), parent) {}
TfrmMakeWG::TfrmMakeWG(core::TDM& dm, QObject* parent) : TfrmMakeBill(dm, purchaseKind(), parent) {}
TfrmMakeTransPlan::TfrmMakeTransPlan(core::TDM& dm, QObject* parent) : TfrmMakeBill(dm, reproductionKind(), parent) {}

} // namespace production
