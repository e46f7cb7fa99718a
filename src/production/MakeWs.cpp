/*
 * Runs two kinds of workshop bill from one form class: m_kind says whether a bill is a plan or a
 * completion receipt, and so picks its tables, header fields, picker and print templates. Lines
 * come from a picker that offers production lines still open for the workshop's section, and are
 * copied into AdoItem. A save checks the lines, then under its lock spreads their quantities over
 * order lines into ADODetail, and writes the bill and that spread. m_quiet holds back the product
 * lookup while code, not the user, fills fields.
 */
#include "production/MakeWs.h"

#include "core/Captions.h"
#include "core/InputMethod.h"
#include "core/Keys.h"
#include "core/Rights.h"
#include "core/Routines.h"
#include "core/Settings.h"
#include "core/ServiceUtil.h"
#include "core/SizeSql.h"
#include "core/Sizes.h"
#include "core/Tints.h"
#include "framework/BillPrint.h"
#include "framework/GetProduct.h"
#include "framework/LinesAsRead.h"
#include "framework/PickerRegistry.h"
#include "framework/RangeCopy.h"
#include "framework/SourceModels.h"
#include "framework/ToolForm.h"
#include "framework/printing/ReportServices.h"
#include "production/LineChecks.h"
#include "production/WorkshopChain.h"
#include "production/BillAllocation.h"
#include "production/BillSetup.h"
#include "sales/OrderAllocation.h"
#include "sales/OrderOpenQty.h"
#include "sales/RaisedPart.h"
#include "sales/SalesCommon.h"

namespace production {

using framework::ColumnFooter;
using framework::EditorKind;
using framework::FooterKind;
using sales::Label;

namespace {

const QString kWShopNO = QStringLiteral("WShopNO");


// The statement must select WShopNO and WShopName. The order of its rows is kept, and the header
// relies on that: the first workshop becomes the default of a new bill.
QList<QPair<QString, QString>> workshopRows(core::TDM& dm, const QString& sql)
{
    QList<QPair<QString, QString>> out;
    for (const QVariantMap& r : dm.conn().rows(sql))
        out << qMakePair(core::detail::column(r, QStringLiteral("WShopNO")).toString(),
                         core::detail::column(r, QStringLiteral("WShopName")).toString());
    return out;
}

// The order lines a summary line covers, open for this document: ordered
// less what the other bills of the same table hold, less this save's takes.
QString WorkshopCandidateSql(core::TDM& dm, const QString& detailTable, const QString& where, const QString& usedTable,
                             const QString& listNO)
{
    // With 100 ordered, 60 held by other bills and 10 already taken in this save, 30 are open.
    // Leaving out this bill's own ListNO keeps a second save of the same bill from counting its
    // earlier spread against itself. The expression is written out again in the filter, where the
    // alias Qty cannot be used; the caller's where must begin with WHERE, since a further AND is
    // appended.
    const QString open = QStringLiteral("COALESCE(a.Qty, 0) - COALESCE(c.Qty, 0) - COALESCE(u.Qty, 0)");
    return QStringLiteral("SELECT a.ProductID, %1 AS Qty").arg(open)
        + core::SizeDiff3List(dm, {}, QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("u"))
        + QStringLiteral(" FROM Order_Item a LEFT OUTER JOIN (SELECT ProductID, SUM(Qty) AS Qty%1 FROM %2 WHERE ListNO <> %3"
                         " GROUP BY ProductID) c ON a.ProductID = c.ProductID")
              .arg(core::SizeSumList(dm, {}), detailTable, db::quoted(listNO))
        + sales::UsedJoin(dm, usedTable, listNO) + where + QStringLiteral(" AND (%1 > 0) ORDER BY a.ProductID").arg(open);
}

} // namespace

// ---- the bill ---------------------------------------------------------------------------

namespace {

// A line picked from a production line keeps that line's model, though the
// order line it also names may read another (the nearest source comes first).
QList<framework::SourceModel> PickedModels()
{
    // The same list is used when a model is typed, when a line is copied and when the save tests
    // the models, so all three agree on which source decides.
    return { framework::SourceModel { QStringLiteral("MakeID"), QStringLiteral("Make_Item"), QStringLiteral("ID"), QStringLiteral("生产指令单") },
             framework::SourceModel { QStringLiteral("ProductID"), QStringLiteral("Order_Item"), QStringLiteral("ProductID"), QStringLiteral("订单") } };
}

} // namespace

TfrmMakeWsBill::TfrmMakeWsBill(core::TDM& dm, const WorkshopBillKind& kind, QObject* parent)
    : framework::TfrmBase2(dm, kind.caption, kind.moduleNo, parent), ADODetail(&dm.conn()), m_kind(kind)
{
    // The table names follow from m_kind, which therefore has to be initialised before this body
    // runs.
    AdoMaster.setSql(QStringLiteral("SELECT *\nFROM %1").arg(masterTable()));
    AdoItem.setSql(QStringLiteral("SELECT *\nFROM %1").arg(itemTable()));
    AdoItem.setName(QStringLiteral("AdoItem"));
    LineSizes = true;
    nameRecords(AdoItem, QStringLiteral("P_ID"), framework::NamedKind::Product, QStringLiteral("ProductNO"));
    // The production line first, as the save locks them.
    linkSources(ProductionLineLink(QStringLiteral("MakeID"), QStringLiteral("生产指令单")));
    linkSources(sales::OrderLineLink());
    // The bill list names the workshop as well as its code.
    db::FieldDef name;
    name.name = QStringLiteral("WShopName");
    name.type = db::FieldType::String;
    name.size = 20;
    // The name comes from the Workshop table and is filled in by onCalcFields below; it is kept
    // out of the update so that it is not written with the bill.
    name.kind = db::FieldKind::Calculated;
    name.displayLabel = QStringLiteral("生产车间");
    name.inUpdate = false;
    AdoMaster.addField(name);
    // Read without the rights filter that the header's choice uses, so a bill can show the name of
    // a workshop the user may not choose. Both lambdas below hold a copy: a workshop renamed later
    // keeps its old name here until the form is built anew.
    const auto all = workshopRows(dm, QStringLiteral("SELECT WShopNO, WShopName FROM Workshop ORDER BY WShopID, WShopNO"));
    const auto nameOf = [all](const QVariant& no) {
        for (const auto& w : all)
            if (w.first == no.toString())
                return w.second;
        return QString();
    };
    // A workshop deleted since the window read the list is not saved into a bill.
    nameRecords(AdoMaster, kWShopNO, framework::NamedKind::Workshop, {}, nameOf);
    // A code that is not in the list leaves the name blank instead of keeping the one of the bill
    // before.
    AdoMaster.onCalcFields = [all](db::Dataset& ds) {
        const QString no = ds.asString(kWShopNO);
        QVariant v;
        for (const auto& w : all)
            if (w.first == no)
                v = w.second;
        ds.setValue(QStringLiteral("WShopName"), v, true);
    };
    // Reacts only to a typed product number. A line whose model is settled by its source ends at
    // KeepSourceModel; otherwise the product is looked up, provided isGetPrice is on. The lookup
    // writes into the same line, so m_quiet stops the handler from calling itself.
    AdoItem.onFieldChange = [this](db::Dataset& ds, const QString& field) {
        core::TDM& d = this->dm();
        if (m_quiet || field.compare(kProductNO, Qt::CaseInsensitive) != 0)
            return;
        m_quiet = true;
        // Resets the flag on every way out, the early return below included; left set, no later
        // product number would be looked up.
        framework::ScopeExit back([this] { m_quiet = false; });
        if (framework::KeepSourceModel(d, PickedModels(), ds, field) || !d.sys.isGetPrice)
            return;
        framework::PickProduct(d, ds, ds.asString(kProductNO), QString(), 1, d.sys.iResourceType, true, false, false);
    };
    // Only completions have templates to choose from; for a plan the list stays empty and
    // toolItems adds no print entries.
    if (!m_kind.plan)
        core::ListFilesByExt(dm.AppPath + dm.print.PrintSetFolder + QString::number(m_kind.moduleNo), Templates,
                             QStringLiteral(".FR3"));
    buildHeader();
}

TfrmMakeWsBill::~TfrmMakeWsBill() = default;

QString TfrmMakeWsBill::masterTable() const { return m_kind.plan ? QStringLiteral("MakeWs_Master") : QStringLiteral("MakeWsIn_Master"); }
QString TfrmMakeWsBill::itemTable() const { return m_kind.plan ? QStringLiteral("MakeWs_Item") : QStringLiteral("MakeWsIn_Item"); }
// Holds what each bill takes from the single order lines, by ListNO and ProductID.
// WorkshopCandidateSql sums it to find what is left, so rows here reduce what other bills of the
// same kind can take.
QString TfrmMakeWsBill::detailTable() const { return m_kind.plan ? QStringLiteral("MakeWs_Detail") : QStringLiteral("MakeWsIn_Detail"); }

void TfrmMakeWsBill::open()
{
    FormCreate();
    FormShow();
    FormActivate();
}

QList<framework::ToolItem> TfrmMakeWsBill::toolItems() const
{
    using framework::ToolForm;
    // The method is const but the actions change the form, hence the non-const pointer. The
    // actions keep it, so they must not be run after the form is gone.
    TfrmMakeWsBill* w = self<TfrmMakeWsBill>();
    QList<framework::ToolItem> items = framework::TfrmBase2::toolItems();
    // The key text serves twice, as the shortcut and in brackets in the hint, so the two cannot
    // drift apart. The handler is a member pointer called on the form when the tool is used.
    auto add = [&](const char* name, const QString& caption, const char* key, void (TfrmMakeWsBill::*handler)(),
                   std::function<framework::ToolState(bool)> state) {
        items << ToolForm::item(name, caption, caption + QStringLiteral("[%1]").arg(QLatin1String(key)));
        items.back().shortcut = QLatin1String(key);
        items.back().run = [w, handler] { (w->*handler)(); };
        items.back().state = std::move(state);
    };
    add("bbGet", QStringLiteral("选取生产指令..."), "Ctrl+O", &TfrmMakeWsBill::bbGetExecute, whileEditing());
    // Applies to the tool added last, so it has to stay directly behind the add of bbGet.
    items.back().pick = true;
    if (m_kind.plan)
        add("bbTheSame", QStringLiteral("复制选中区域的值"), "Ctrl+G", &TfrmMakeWsBill::bbTheSameExecute, whileLinesTyped());
    for (const QString& name : Templates)
        items << printTemplate(QStringLiteral("Template:"), name, [w, name] { w->PrintTemplate(name); });
    return items;
}

void TfrmMakeWsBill::buildHeader()
{
    core::TDM& d = dm();
    // bbAddListClick takes the first entry of this list and of Workshops as defaults, so the ORDER
    // BY on WShopID also decides which workshop a new bill starts with. The (1=1) for completions
    // gives the rights filter a condition to follow when there is no other.
    m_sizeTypes = sales::SizeTypeList(d);
    // The plan is never given to the first section; any held workshop may report completions.
    Workshops = workshopRows(d, QStringLiteral("SELECT WShopNO, WShopName FROM Workshop WHERE %1 ")
                                        .arg(m_kind.plan ? QStringLiteral("(WShopID > 1)") : QStringLiteral("(1=1)"))
                                    + core::WorkshopRightsFilter(d, QStringLiteral("Workshop"))
                                    + QStringLiteral(" ORDER BY WShopID, WShopNO"));
    // The returned reference is meant for use at once: the next editor added may move the elements
    // of headerEditors.
    auto editor = [this](const char* field, const QString& caption, EditorKind kind, int row, int col) -> framework::HeaderEditor& {
        return sales::AddEditor(headerEditors, field, caption, kind, row, col);
    };
    headerEditors.clear();
    editor("BillNO", QStringLiteral("单据编号："), EditorKind::Text, 0, 0);
    // Code and name, as the other bills show their depots and workshops.
    SetCodeNames(editor("WShopNO", QStringLiteral("生产车间："), EditorKind::ComboList, 0, 1), Workshops);
    if (m_kind.plan)
        editor("BeginDate", QStringLiteral("上线日期："), EditorKind::Date, 0, 2);
    else
        editor("Create_Date", QStringLiteral("制单日期："), EditorKind::Date, 0, 2);
    // Where the system does without sizes, neither the switch nor the size type is offered, and
    // the bill list below leaves the size type out as well.
    if (!d.sys.isNoUseSize) {
        editor("IsUseSize", QStringLiteral("尺码："), EditorKind::Check, 1, 0);
        SetCodeNames(editor("SizeTypeNO", QStringLiteral("尺码类型："), EditorKind::CodeName, 1, 1), m_sizeTypes);
    }
    editor("Creator", QStringLiteral("制单人："), EditorKind::Label, 2, 0);
    editor("Memo", QStringLiteral("备注说明："), EditorKind::Text, 2, 1).columnSpan = 2;

    listColumns = { QStringLiteral("BillNO"), kWShopNO, QStringLiteral("WShopName") };
    listColumns << (m_kind.plan ? QStringLiteral("BeginDate") : QStringLiteral("Create_Date"));
    if (!d.sys.isNoUseSize)
        listColumns << QStringLiteral("SizeTypeNO");
    listColumns << QStringLiteral("Creator") << QStringLiteral("Memo") << QStringLiteral("State");
}

void TfrmMakeWsBill::FormShow()
{
    core::TDM& d = dm();
    if (!AdoItem.active())
        core::AddUserFields(d, AdoItem, -1, false, itemTable(), {});
    // The module name kept in the system takes the place of the built-in caption; an empty one
    // leaves the caption of the kind.
    const QString name = core::GetModuleName(d, QString::number(m_kind.moduleNo));
    if (!name.isEmpty())
        setCaption(name);
    // Set ahead of the inherited FormShow because open() runs FormActivate, which sets it too,
    // only afterwards. It limits the bill list to the user's workshops and puts State 0 before
    // State 1, the highest number first within each.
    d.form.ListTailSQL = core::WorkshopRightsFilter(d, masterTable()) + QStringLiteral(" ORDER BY State, BillNO DESC");
    framework::TfrmBase2::FormShow();
    if (!OnlyListNO.isEmpty())
        ShowOnlyBill(OnlyListNO);
    // Entries 0 to 2 are left as they are, and DetailNO1 goes into entry 3. A further name in the
    // loop would take entry 4, so the array must have room for it.
    int slot = 3;
    for (const char* f : { "DetailNO1" })
        NoCopyFields[slot++] = QLatin1String(f);
    Label(AdoMaster, QStringLiteral("BillNO"), QStringLiteral("单据编号"));
    Label(AdoMaster, kWShopNO, QStringLiteral("编号"));
    Label(AdoMaster, QStringLiteral("BeginDate"), QStringLiteral("上线日期"));
    Label(AdoMaster, QStringLiteral("Create_Date"), QStringLiteral("入库日期"));
    Label(AdoMaster, QStringLiteral("SizeTypeNO"), QStringLiteral("尺码编号"));
    Label(AdoMaster, QStringLiteral("Creator"), QStringLiteral("制单人"));
    Label(AdoMaster, QStringLiteral("Memo"), QStringLiteral("备注说明"));
    Label(AdoMaster, QStringLiteral("State"), QStringLiteral(" "));
}

void TfrmMakeWsBill::FormActivate()
{
    framework::TfrmBase2::FormActivate();
    // This context belongs to the data module and is shared with other windows, the picker among
    // them. It is therefore filled on each activation, ListTailSQL included although FormShow has
    // set it, so that the base class works with this bill's tables and not with those of the
    // window active before.
    core::FormContext& f = dm().form;
    f.QtyField = kQty;
    f.ItemTable = itemTable();
    f.MasterTable = masterTable();
    f.FindView = m_kind.plan ? QStringLiteral("V_MakeWs") : QStringLiteral("V_MakeWsIn");
    f.ListTailSQL = core::WorkshopRightsFilter(dm(), masterTable()) + QStringLiteral(" ORDER BY State, BillNO DESC");
    f.BillKeyField = QStringLiteral("BillNO");
}

void TfrmMakeWsBill::AdoItemAfterOpen()
{
    framework::TfrmBase2::AdoItemAfterOpen();
    core::TDM& d = dm();
    db::Dataset& ds = AdoItem;
    // Hidden, yet needed: MakeID and ProductID tie a line to its production line and order line.
    // The picker's exclusion and the save's lock read MakeID, and the model rules read both.
    HideInternalColumns(ds, { "ID", "ListNO", "DetailNO1", "ProductID", "WhereSQL", "P_ID", "MakeID", "Make_ListNO" });
    // A plan line's order date and its copy of the plan's on-line date are
    // kept out of sight; the clerk may show them.
    Label(ds, QStringLiteral("Order_Date"), QStringLiteral("接单单"), false);
    Label(ds, QStringLiteral("BeginDate"), QStringLiteral("上线日"), false);
    sales::SetupProductColumns(d, ds);
    Label(ds, QStringLiteral("Make_BillNO"), QStringLiteral("指令单号"), false);
    Label(ds, QStringLiteral("MakeNO"), QStringLiteral("流水号"));
    Label(ds, QStringLiteral("Make_Date"), m_kind.plan ? QStringLiteral("投产日") : QStringLiteral("投产日期"));
    if (ds.hasField(QStringLiteral("Make_Date")))
        ds.field(QStringLiteral("Make_Date")).displayFormat = m_kind.plan ? QStringLiteral("m-d") : QStringLiteral("yyyy-m-d");
    Label(ds, QStringLiteral("Customer"), QStringLiteral("客户名称"));
    Label(ds, QStringLiteral("OrderQty"), QStringLiteral("订单数"), false);
    Label(ds, kQty, QStringLiteral("数量"));
    Label(ds, QStringLiteral("EndDate"), QStringLiteral("完成日"));
    if (m_kind.plan)
        core::Tint(ds, kQty, core::MoneyGreen, core::TintAt::Column);
    Label(ds, QStringLiteral("Memo1"), QStringLiteral("备注"));
    // The marked range belongs to the lines shown before; kept, bbTheSameExecute would copy over
    // rows the user has not marked in this bill.
    MarkFirst = MarkLast = 0;
    KeepUserSums(ds, lineFooters);
    lineFooters << ColumnFooter{ QStringLiteral("OrderQty"), FooterKind::Sum, {} } << ColumnFooter{ kQty, FooterKind::Sum, {} };
}

void TfrmMakeWsBill::DataSource1DataChange()
{
    framework::TfrmBase2::DataSource1DataChange();
    // A plan's or a receipt's lines were offered for its workshop's section:
    // the workshop stays while it has lines, or they would count for another.
    const bool locked = AdoItem.active() && !AdoItem.isEmpty();
    // The signal is sent only when the lock really changes. This method runs with the data
    // changes, and the buttons would otherwise be refreshed each time for nothing.
    for (framework::HeaderEditor& e : headerEditors)
        if (e.field == kWShopNO && e.readOnly != locked) {
            e.readOnly = locked;
            Q_EMIT buttonsChanged();
        }
}

// ---- new, pick ---------------------------------------------------------------------------

void TfrmMakeWsBill::bbAddListClick()
{
    framework::TfrmBase2::bbAddListClick();
    core::TDM& d = dm();
    m_quiet = true;
    framework::ScopeExit back([this] { m_quiet = false; });
    // Plans and completions share the prefix and pattern. renumberIfTaken passes the same
    // arguments, so a change of the pattern has to be made in both places.
    AdoMaster.setValue(QStringLiteral("BillNO"), core::NextBillNO(d, QStringLiteral("MR"), QStringLiteral("yymmdd"), {}, QStringLiteral("-00")));
    AdoMaster.setValue(QStringLiteral("IsUseSize"), d.sys.DefaultUseSize ? 1 : 0);
    AdoMaster.setValue(QStringLiteral("SizeTypeNO"), m_sizeTypes.isEmpty() ? QVariant() : QVariant(m_sizeTypes.first().first));
    // No workshop held: left empty, the save asks for it.
    AdoMaster.setValue(kWShopNO, Workshops.isEmpty() ? QVariant() : QVariant(Workshops.first().first));
    // A plan is proposed to start the day after it is entered. checkLines later copies the
    // header's date into the lines.
    if (m_kind.plan)
        AdoMaster.setValue(QStringLiteral("BeginDate"), d.clk().now().addDays(1));
    Q_EMIT linesReloaded();
}

void TfrmMakeWsBill::Add_2Click()
{
    bbAddListClick();
    framework::TfrmBase2::Add_2Click();
}

void TfrmMakeWsBill::lineCopied()
{
    framework::TakeSourceModel(dm(), PickedModels(), AdoItem);
}

void TfrmMakeWsBill::bbGetExecute()
{
    auto picker = framework::CreatePicker(dm(), m_kind.picker);
    // A picker that was not created, or one of another class, gives null here and the command ends
    // without a message.
    auto* p = dynamic_cast<TfrmGetWorkshopLines*>(picker.get());
    if (!p)
        return;
    const QString shop = AdoMaster.asString(kWShopNO);
    // Production lines already in the bill are not offered again, so a second pick cannot add the
    // same one twice.
    p->ExcludedKeys = core::CollectPickedKeys(AdoItem, kMakeID);
    // A workshop without a section counts as section 0. checkLines uses the same fallback and the
    // same order rule, so picker and save measure the open quantity alike.
    p->SectionNumber = SectionOf(dm(), shop).value_or(0);
    // The receipt's own workshop says whether it receives against the order.
    p->UseTop = !m_kind.plan && ReceivesFromOrder(dm(), shop);
    // Called once the picker has its parameters, so the hook sees them and may still change them
    // before the dialog runs.
    if (beforePick)
        beforePick(*p);
    // The dialog may be confirmed without a search having been run; then there is no open data set
    // to take lines from.
    if (!dm().prompt().runDialog(*p) || !p->AdoGetData.active())
        return;
    appendPicked(p->AdoGetData);
}

void TfrmMakeWsBill::appendPicked(db::Dataset& picked)
{
    core::TDM& d = dm();
    // Comes before the bill is put into edit, so a pick that yields nothing leaves the bill
    // untouched.
    if (!TickedPicks(*this, picked))
        return;
    if (AdoMaster.state() == db::DatasetState::Browse)
        AdoMaster.edit();
    // Writing ProductNO below would otherwise start the product lookup for each line and could
    // replace the values just picked. The closing callback on the next line releases the flag when
    // the method ends.
    m_quiet = true;
    const framework::ScopeExit done = addingPickedLines([this] { m_quiet = false; });
    // Skips a field the lines do not have, so one list of names can serve both kinds of bill and
    // their different tables.
    auto set = [this](const QString& field, const QVariant& v) {
        if (AdoItem.hasField(field))
            AdoItem.setValue(field, v);
    };
    const auto& sizes = core::SizeList(d);
    QStringList overTakenRows;
    int n = 0;
    const int total = picked.recordCount();
    for (picked.first(); !picked.eof(); picked.next()) {
        AdoItem.append();
        // These fields have the same name on both sides. The picker's ListNO, BillNO and
        // Create_Date are those of the production order and go into the Make_ fields instead,
        // since the line's own ListNO names this bill.
        for (const char* f : { "P_ID", "ProductID", "MakeID", "MakeNO", "Customer", "ProductNO", "Type", "Spec", "Materials",
                               "CaiJiao", "Unit", "OrderQty", "WhereSQL" })
            set(QLatin1String(f), picked.value(QLatin1String(f)));
        set(QStringLiteral("Make_ListNO"), picked.value(QStringLiteral("ListNO")));
        set(QStringLiteral("Make_BillNO"), picked.value(QStringLiteral("BillNO")));
        set(QStringLiteral("Make_Date"), picked.value(QStringLiteral("Create_Date")));
        // A blank remark is not written, so the field stays as the new line has it.
        const QString memo = picked.asString(QStringLiteral("Memo1")).trimmed();
        if (!memo.isEmpty())
            set(QStringLiteral("Memo1"), memo);
        for (const QString& f : d.UserFieldNames)
            if (picked.hasField(f))
                set(f, picked.value(f));
        // Only what is still open: a size the section took beyond its source
        // shows below 0 and is taken as none, the other sizes only up to the
        // open quantity.
        sales::OverTaken overTaken;
        const QList<double> taken = sales::SizesToPick(d, picked, &overTaken);
        // taken runs parallel to the size list, and the shorter of the two ends the loop. A size
        // with nothing to take is left unset, not written as 0.
        for (int i = 0; i < sizes.size() && i < taken.size(); ++i)
            if (taken.at(i) > 0)
                set(sizes.at(i).first, taken.at(i));
        set(kQty, picked.value(QStringLiteral("SQty")));
        AdoItem.post();
        // Collected during the loop and shown once after it, so that a pick of many lines does not
        // stop at a message for each.
        if (!overTaken.isEmpty())
            overTakenRows << sales::OverTakenRow(d, picked.asString(QStringLiteral("BillNO")), picked.asString(kProductNO), overTaken);
        setProgress(++n, total);
    }
    if (!overTakenRows.isEmpty())
        d.prompt().info(sales::OverTakenMessage(overTakenRows));
}

void TfrmMakeWsBill::bbTheSameExecute()
{
    // Copying is confined to the two date columns, whatever column the cursor is in, and covers
    // the rows between MarkFirst and MarkLast.
    framework::RangeCopy how;
    how.columns = { QStringLiteral("BeginDate"), QStringLiteral("EndDate") };
    how.skipBlank = true;
    how.editMaster = true;
    framework::CopyRangeValue(*this, CurrentColumn, MarkFirst, MarkLast, how);
}

// ---- save, delete, refresh, print -----------------------------------------------------------

bool TfrmMakeWsBill::checkLines()
{
    core::TDM& d = dm();
    // A part raised where sizes are not used takes what its production line
    // still has open for the workshop's section, as the picker offers it.
    sales::OrderAllocation open;
    open.listNO = currentListNO();
    // The statement below must return the production line's id under this column name and must
    // read Make_Item as a, which keyExpr refers to.
    open.keyColumn = kMakeID;
    open.keyExpr = QStringLiteral("a.ID");
    open.candidates = [&d, shop = AdoMaster.asString(kWShopNO), plan = m_kind.plan](const QString& where, const QString&,
                                                                                   const QString& listNO) {
        // Follows the same section and order rules as the picker. The bill's own listNO goes in as
        // well, which the picker does not pass, so that a bill saved before can be told apart from
        // the others.
        const SectionOpen terms = SectionOpenTerms(d, plan ? WorkshopDocument::Plan : WorkshopDocument::Completion,
                                                   SectionOf(d, shop).value_or(0), !plan && ReceivesFromOrder(d, shop), listNO);
        return QStringLiteral("SELECT a.ID AS MakeID, %1 AS Qty").arg(terms.openQty) + terms.openSizes
            + QStringLiteral(" FROM Make_Item a") + terms.joins + where;
    };
    // Stops at the first line with a problem and leaves the cursor on it, so focusLines brings the
    // user to the line the message is about.
    for (AdoItem.first(); !AdoItem.eof(); AdoItem.next()) {
        QString failure = LineHeadProblem(d, AdoItem);
        // The order matters: the head has to be in order before open quantities are looked up for
        // the line, and fitting a part may change its sizes, so the quantity is tested only
        // afterwards.
        if (failure.isEmpty()) {
            sales::FitPartToOpenSizes(d, *this, AdoItem, open);
            failure = LineQtyProblem(*this, AdoItem);
        }
        if (!failure.isEmpty()) {
            d.prompt().info(failure);
            Q_EMIT focusLines();
            return false;
        }
        // At the save each plan line takes the header's on-line date, so a date typed into a
        // single line gives way to it.
        if (m_kind.plan && AdoItem.hasField(QStringLiteral("BeginDate"))) {
            AdoItem.edit();
            AdoItem.setValue(QStringLiteral("BeginDate"), AdoMaster.value(QStringLiteral("BeginDate")));
            AdoItem.post();
        }
    }
    return true;
}

void TfrmMakeWsBill::allocate()
{
    // Takes the progress display away on every way out, also when the allocation fails halfway.
    framework::ScopeExit hide([this] { setProgress(0, 0); });
    core::TDM& d = dm();
    const QString table = detailTable();
    // The spread is put together in ADODetail and reaches the database only through
    // writeAllocation. The table name is captured by value, so plan and completion each measure
    // against their own earlier bills.
    AllocateBillLines(d, AdoItem, ADODetail, table, currentListNO(), kSpreadBySizes,
                      [&d, table](const QString& where, const QString& used, const QString& listNO) {
                          return WorkshopCandidateSql(d, table, where, used, listNO);
                      },
                      [this](int done, int total) { setProgress(done, total); });
}

// Inside the save's lock, so a second workstation sees what this one took.
QString TfrmMakeWsBill::takeOpenQuantities()
{
    framework::RequireLinesAsRead(*this, AdoItem, itemTable(), sales::AllocatedLineColumns());
    // Production lines are locked before order lines, the order in which the constructor links
    // them. Saves taking the two in opposite orders could each end up waiting for the other.
    lockUsedLines(QStringLiteral("Make_Item"), AdoItem, QStringLiteral("MakeID"));
    lockSourceLines(QStringLiteral("Order_Item"), sales::SourceLineIds(AdoItem));
    // The source lines are read for their models once no one can change them.
    if (const QString model = framework::SourceModelRefusal(dm(), PickedModels(), AdoItem); !model.isEmpty())
        return model;
    // Runs only with the locks held, so the open quantities it reads cannot be taken by another
    // save in between. The empty text returned afterwards means there is no objection; the model
    // test above returns its reason instead.
    allocate();
    return {};
}

void TfrmMakeWsBill::writeAllocation()
{
    WriteBillAllocation(dm(), ADODetail, detailTable(), itemTable(), currentListNO());
}

bool TfrmMakeWsBill::renumberIfTaken()
{
    core::TDM& d = dm();
    const QString number = AdoMaster.asString(QStringLiteral("BillNO"));
    // True tells the save to go on, either because the number is free or because a new one has
    // been set; false means the user cancelled. The bill's own ListNO is passed along so that it
    // does not clash with itself.
    if (!core::CheckUniqueValue(d, number, currentListNO(), {}))
        return true;
    const QString question = QStringLiteral("编号 \"%1\" 已被其他用户使用，\r\n系统将为此单据生成新编号！").arg(number);
    if (d.prompt().message(question, QStringLiteral("提示"), core::Icon::Warning, core::Ok | core::Cancel, core::Ok) != core::Ok)
        return false;
    // The fresh number goes through the save's own test, which stops on a number taken meanwhile.
    AdoMaster.setValue(QStringLiteral("BillNO"), core::NextBillNO(d, QStringLiteral("MR"), QStringLiteral("yymmdd"), {}, QStringLiteral("-00")));
    return true;
}

void TfrmMakeWsBill::bbSaveClick()
{
    core::TDM& d = dm();
    // The cheap tests of the header come first, then the lines, then the number; each failure
    // returns before anything is written.
    if (AdoMaster.asString(QStringLiteral("BillNO")).trimmed().isEmpty()) {
        d.prompt().info(QStringLiteral("[单据编号]不能为空，请先输入！"));
        return;
    }
    if (AdoMaster.asString(kWShopNO).trimmed().isEmpty()) {
        d.prompt().info(QStringLiteral("[生产车间]不能为空，请输入后再进行！"));
        return;
    }
    if (!PostAndCheckLines(AdoItem, [this] { return checkLines(); }))
        return;
    Q_EMIT focusLines();
    // Only completions offer a new number at this point; a plan goes straight on to the uniqueness
    // test of saveUnique.
    if (!m_kind.plan && !renumberIfTaken())
        return;
    // The bill is written before its spread, whose rows carry the bill's ListNO. If the save does
    // not go through, the method ends here and the typed lines are not reloaded.
    if (!saveUnique([this] {
            writeBill();
            writeAllocation();
        }))
        return;
    // What ADODetail holds belongs to the spread of this save. It is closed before the lines are
    // read back so that nothing goes on working with it.
    ADODetail.close();
    LoadBillDetail();
    UpdateBillButtons(editing());
}

void TfrmMakeWsBill::bbAlldelClick()
{
    const QString listNO = currentListNO();
    if (listNO.isEmpty())
        return;
    // The form context names only the master and item tables, so the detail rows need a statement
    // of their own, queued before the inherited delete runs. Rows left behind would go on counting
    // as taken and keep the order lines from being planned or received again.
    qryShare << QStringLiteral("DELETE FROM %1\nWHERE ListNO=%2").arg(detailTable(), db::quoted(listNO));
    framework::TfrmBase2::bbAlldelClick();
}

void TfrmMakeWsBill::bbRefreshClick()
{
    const QString listNO = currentListNO();
    // The product fields are refreshed only if the system demands known products, a bill is
    // current, its State is not set and the second character of Rights is 1: rights beginning with
    // 01 pass, those beginning with 10 do not. This happens before the inherited refresh, which
    // can then show the new values.
    if (dm().sys.isMustUseProduct && !listNO.isEmpty() && Rights.mid(1, 1) == QLatin1String("1")
        && !AdoMaster.asBool(QStringLiteral("State")))
        core::RefreshProductFields(dm(), listNO, itemTable());
    framework::TfrmBase2::bbRefreshClick();
}

void TfrmMakeWsBill::PrintTemplate(const QString& name)
{
    framework::PrintWithLayout(*this, m_kind.moduleNo, name);
}

namespace {

WorkshopBillKind planKind()
{
    // The last entry is the name under which RegisterWorkshopPickers enters the picker; the two
    // must be changed together, and likewise for the completion below.
    return { TfrmMakeWs::ModuleNo, QStringLiteral("车间生产计划"), true, QStringLiteral("TfrmGetData8") };
}

WorkshopBillKind completionKind()
{
    return { TfrmMakeWsIn::ModuleNo, QStringLiteral("车间完工入库"), false, QStringLiteral("TfrmGetData12") };
}

} // namespace

TfrmMakeWs::TfrmMakeWs(core::TDM& dm, QObject* parent) : TfrmMakeWsBill(dm, planKind(), parent) {}
TfrmMakeWsIn::TfrmMakeWsIn(core::TDM& dm, QObject* parent) : TfrmMakeWsBill(dm, completionKind(), parent) {}

// ---- the pickers ------------------------------------------------------------------------------

TfrmGetWorkshopLines::TfrmGetWorkshopLines(core::TDM& dm, bool plan, QObject* parent)
    : framework::TfrmGetBase1(dm, QStringLiteral("GetBase1"), parent), m_plan(plan)
{
    setCaption(QStringLiteral("选取生产指令"));
    QString productLabel = QStringLiteral("型号：");
    QString typeLabel = QStringLiteral("类型：");
    QString materialsLabel = QStringLiteral("材料：");
    core::SetCaptionLabel(dm, productLabel, QStringLiteral("ProductNO"));
    core::SetCaptionLabel(dm, typeLabel, QStringLiteral("Type"));
    core::SetCaptionLabel(dm, materialsLabel, QStringLiteral("Materials"));
    // The date filter starts switched on and reaches from the system's usual order span up to
    // today, so the first search does not go through all production orders.
    filters = {
        { QLatin1String(DateBox), QStringLiteral("投产日期："), EditorKind::Check, {}, QStringLiteral("1"), true },
        { QLatin1String(DateFrom), {}, EditorKind::Date, {},
          sales::SpanStart(dm, dm.sys.OrderDays, 10).toString(QStringLiteral("yyyy-MM-dd")), true },
        { QLatin1String(DateTo), QStringLiteral("至"), EditorKind::Date, {},
          dm.clk().today().toString(QStringLiteral("yyyy-MM-dd")), true },
        { QLatin1String(BillNOFilter), QStringLiteral("指令单号："), EditorKind::Text, {}, {}, true },
        { QLatin1String(ProductNOFilter), productLabel, EditorKind::Text, {}, {}, true },
        { QLatin1String(MaterialsFilter), materialsLabel, EditorKind::Text, {}, {}, true },
        { QLatin1String(CustomerFilter), QStringLiteral("客户："), EditorKind::Text, {}, {}, true },
    };
    // The two kinds differ in their last filter, type for a plan and MakeNO for a completion.
    // BuildQuery makes the same distinction and must stay in step with it.
    if (plan)
        filters.append({ QLatin1String(TypeFilter), typeLabel, EditorKind::Combo, sales::SystemList(dm, QStringLiteral("产品类型")), {}, true });
    else
        filters.append({ QLatin1String(MakeNOFilter), QStringLiteral("流水号："), EditorKind::Text, {}, {}, true });
    AdoGetData.afterOpen = [this](db::Dataset&) { AdoGetDataAfterOpen(); };
}

QString TfrmGetWorkshopLines::BuildQuery()
{
    core::TDM& d = dm();
    // Loaded once for each picker. Every name gets its own leading comma and the alias a, so the
    // text can be appended to the select list even when there are no user fields.
    if (!m_fieldsLoaded) {
        core::LoadUserFieldNames(d, {});
        m_userFields.clear();
        for (const QString& name : d.UserFieldNames)
            m_userFields += QStringLiteral(",a.") + name;
        m_fieldsLoaded = true;
    }
    // Supplies the open quantity, the sizes and the joins together. They must come from one call,
    // since the expressions refer to aliases of those joins, as does the c.Qty selected below.
    const SectionOpen o = SectionOpenTerms(d, m_plan ? WorkshopDocument::Plan : WorkshopDocument::Completion, SectionNumber, UseTop);
    QString where = QStringLiteral(" WHERE (b.BillType = 'A') AND %1 > 0").arg(o.openQty);
    if (d.sys.isMustCheck)
        where += QStringLiteral(" AND (b.State = 1)");
    // With the box ticked, a date that cannot be read makes the condition 1 = 0 and the search
    // finds nothing; ignoring it would list every period as if the filter had been applied.
    if (filterText(QLatin1String(DateBox)) == QLatin1String("1")) {
        const QDate from = QDate::fromString(filterText(QLatin1String(DateFrom)), QStringLiteral("yyyy-MM-dd"));
        const QDate to = QDate::fromString(filterText(QLatin1String(DateTo)), QStringLiteral("yyyy-MM-dd"));
        if (from.isValid() && to.isValid())
            where += QStringLiteral(" AND ") + sales::DateBetween(d, QStringLiteral("b.Create_Date"), from, to);
        else
            where += QStringLiteral(" AND (1 = 0)");
    }
    where += sales::LikeFilter(d, filters, BillNOFilter, QStringLiteral("b.BillNO"));
    where += sales::LikeFilter(d, filters, ProductNOFilter, QStringLiteral("a.ProductNO"));
    where += sales::LikeFilter(d, filters, MaterialsFilter, QStringLiteral("a.Materials"));
    where += sales::LikeFilter(d, filters, CustomerFilter, QStringLiteral("a.Customer"));
    if (m_plan)
        where += sales::LikeFilter(d, filters, TypeFilter, QStringLiteral("a.Type"));
    else
        where += sales::LikeFilter(d, filters, MakeNOFilter, QStringLiteral("a.MakeNO"));
    // Without excluded keys the condition is left out altogether, because an empty NOT IN () is
    // not valid SQL.
    const QString excluded = sales::IntegerList(ExcludedKeys);
    if (!excluded.isEmpty())
        where += QStringLiteral(" AND a.ID NOT IN (%1)").arg(excluded);
    // The aliases are the names appendPicked reads. Memo1 joins the order's remark and the line's:
    // X and Y give X.Y, and X alone stays X without a dot. A NULL remark makes the CASE test fail,
    // which also leaves the dot out.
    return QStringLiteral("SELECT a.IsGet, a.P_ID, a.ID AS MakeID, b.ListNO, b.BillNO, b.Create_Date, a.Customer, a.MakeNO,"
                          " a.ProductID, a.ProductNO, a.Type, a.Spec, a.Materials, a.CaiJiao, a.WhereSQL, a.Unit, a.Price,"
                          " a.OrderQty, a.Qty, c.Qty AS AQty,"
                          " COALESCE(b.Memo, '') || CASE WHEN b.Memo <> '' AND a.Memo1 <> '' THEN '.' ELSE '' END"
                          " || COALESCE(a.Memo1, '') AS Memo1")
        + m_userFields + QStringLiteral(", %1 AS SQty").arg(o.openQty) + o.openSizes
        + QStringLiteral(" FROM Make_Item a LEFT OUTER JOIN Make_Master b ON a.ListNO = b.ListNO") + o.joins + where
        + QStringLiteral(" ORDER BY b.BillNO, a.MakeNO, a.ID");
}

void TfrmGetWorkshopLines::bbFindExecute()
{
    // Has to be set before the inherited search, which takes its statement from this shared
    // context; building it here lets each search follow the filters as they stand.
    dm().form.PickerSQL = BuildQuery();
    dm().form.PickerShowsSizes = true;
    framework::TfrmGetBase1::bbFindExecute();
}

void TfrmGetWorkshopLines::AdoGetDataAfterOpen()
{
    core::TDM& d = dm();
    db::Dataset& ds = AdoGetData;
    sales::SetupProductColumns(d, ds);
    // Hidden from the user but still part of the result: except for Price, appendPicked copies
    // them into the bill's lines.
    for (const char* hidden : { "ListNO", "P_ID", "MakeID", "ProductID", "WhereSQL", "Price" })
        Label(ds, QLatin1String(hidden), {}, false);
    Label(ds, QStringLiteral("BillNO"), QStringLiteral("指令单号"));
    Label(ds, QStringLiteral("Create_Date"), QStringLiteral("投产日期"), false);
    Label(ds, QStringLiteral("MakeNO"), QStringLiteral("流水号"));
    Label(ds, QStringLiteral("OrderQty"), QStringLiteral("订单数"), false);
    Label(ds, QStringLiteral("Qty"), QStringLiteral("投产数"));
    Label(ds, QStringLiteral("AQty"), m_plan ? QStringLiteral("已上线") : QStringLiteral("入库数"));
    Label(ds, QStringLiteral("SQty"), QStringLiteral("余数"));
    Label(ds, QStringLiteral("Customer"), QStringLiteral("客户"));
    Label(ds, QStringLiteral("Memo1"), QStringLiteral("备注"));
    for (const char* f : { "Qty", "AQty", "SQty" })
        if (ds.hasField(QLatin1String(f)))
            ds.field(QLatin1String(f)).displayFormat = core::DecimalFormatMask(d.sys.QtyPoint);
    FinishPickerColumns(ds, footers);
    core::Tint(ds, QStringLiteral("SQty"), core::MoneyGreen);
    for (const char* f : { "OrderQty", "Qty", "AQty", "SQty" })
        if (ds.hasField(QLatin1String(f)))
            footers << ColumnFooter{ QLatin1String(f), FooterKind::Sum, {} };
}

void RegisterWorkshopPickers()
{
    // Must have run before a bill opens its picker, because bbGetExecute asks for it by this name.
    framework::RegisterPicker(QStringLiteral("TfrmGetData8"), [](core::TDM& dm) { return std::make_unique<TfrmGetData8>(dm); });
    framework::RegisterPicker(QStringLiteral("TfrmGetData12"), [](core::TDM& dm) { return std::make_unique<TfrmGetData12>(dm); });
}

} // namespace production
