/*
 * Runs the entry window for receipts of finished products, in two kinds that share the same three
 * tables and are told apart by BillType: goods from production orders and goods bought in by
 * purchase plan. Source lines chosen in a picker are copied onto the bill by appendPicked; saving
 * checks the lines, locks their sources, spreads the quantities over order lines and writes bill
 * and allocation. ProductInKind carries what differs between the kinds. The flag m_quiet mutes the
 * field-change handlers while code, not the clerk, writes fields, and dm().form is shared context
 * that is set again at each activation.
 */
#include "production/ProductIn.h"

#include "core/Captions.h"
#include "core/InputMethod.h"
#include "core/Keys.h"
#include "core/Routines.h"
#include "core/SizeSql.h"
#include "core/Sizes.h"
#include "core/Tints.h"
#include "framework/GetProduct.h"
#include "framework/LinesAsRead.h"
#include "framework/LookupField.h"
#include "framework/PickerRegistry.h"
#include "framework/SourceModels.h"
#include "framework/ToolForm.h"
#include "production/BillAllocation.h"
#include "production/BillSetup.h"
#include "production/LineChecks.h"
#include "production/ProductInPick.h"
#include "sales/ListColumnTyping.h"
#include "sales/OrderAllocation.h"
#include "sales/OrderOpenQty.h"
#include "sales/RaisedPart.h"
#include "sales/SalesCommon.h"

namespace production {

using framework::ColumnFooter;
using framework::EditorKind;
using framework::FooterKind;
using framework::HeaderEditor;
using sales::Label;

namespace {

const QString kMaster = QStringLiteral("ProductWGIn_Master");
const QString kItem = QStringLiteral("ProductWGIn_Item");
const QString kDetail = QStringLiteral("ProductWGIn_Detail");

const QString kMixedSuppliers = QStringLiteral("所选采购计划的供应商不一致，请分开入库！");

// Both kinds live in one master table, so this keeps the list to one of them. The text starts with
// AND and has to follow an existing WHERE.
QString listTail(const QString& billType)
{
    return QStringLiteral(" AND (BillType=%1) ORDER BY State, BillNO DESC").arg(db::quoted(billType));
}

// What the source lines (production-order or purchase-plan lines, Make_Item
// a) of `where` still await per size: their quantity less what the receipts
// other than listNO took of them. The allocation's candidate form; nothing
// of a save is booked against a source line, so usedTable plays no part.
sales::OrderAllocation sourceLinesOpen(core::TDM& dm, const QString& listNO)
{
    sales::OrderAllocation a;
    a.listNO = listNO;
    a.keyColumn = QStringLiteral("MakeWGID");
    a.keyExpr = QStringLiteral("a.ID");
    // A line of 100 with 30 on other receipts comes out as 70; one without receipts keeps its 100
    // thanks to COALESCE. This receipt's own rows are left out of the sum, or a second save would
    // count its quantity against itself. The lambda holds dm by reference, so the allocation must
    // not outlive it.
    a.candidates = [&dm](const QString& where, const QString&, const QString& except) {
        return QStringLiteral("SELECT a.ID AS MakeWGID, COALESCE(a.Qty, 0) - COALESCE(c.Qty, 0) AS Qty")
            + core::SizeDiffList(dm, {}, QStringLiteral("a"), QStringLiteral("c"))
            + QStringLiteral(" FROM Make_Item a LEFT OUTER JOIN (SELECT MakeWGID, SUM(Qty) AS Qty%1 FROM ProductWGIn_Item"
                             " WHERE ListNO <> %2 GROUP BY MakeWGID) c ON a.ID = c.MakeWGID")
                  .arg(core::SizeSumList(dm, {}), db::quoted(except))
            + where;
    };
    return a;
}

} // namespace

QString ReceiptCandidateSql(core::TDM& dm, const QString& where, const QString& usedTable, const QString& listNO)
{
    // What other receipts of both kinds booked to the order line; this
    // receipt's own rows are being rewritten.
    QString sizes, received;
    // Two column lists grow side by side: what is open per size for the outer SELECT, and the sums
    // per size for the subquery on received goods. A size present in only one of them would break
    // the statement.
    for (const auto& s : core::SizeList(dm)) {
        sizes += QStringLiteral(", COALESCE(a.%1, 0) - COALESCE(i.%1, 0) - COALESCE(u.%1, 0) AS %1").arg(s.first);
        received += QStringLiteral(", SUM(%1) AS %1").arg(s.first);
    }
    // Ordered less received less what the join on usedTable reports: 100 - 30 - 20 leaves 50. The
    // same expression is selected and tested for being above 0, so fully received order lines drop
    // out. The test is appended with AND, so the given condition has to contain a WHERE already.
    const QString open = QStringLiteral("COALESCE(a.Qty, 0) - COALESCE(i.Qty, 0) - COALESCE(u.Qty, 0)");
    return QStringLiteral("SELECT a.ProductID, %1 AS Qty").arg(open) + sizes + sales::OrderLinesFrom()
        + QStringLiteral(" LEFT OUTER JOIN (SELECT ProductID, SUM(Qty) AS Qty%1 FROM ProductWGIn_Detail WHERE ListNO <> %2"
                         " GROUP BY ProductID) i ON a.ProductID = i.ProductID")
              .arg(received, db::quoted(listNO))
        + sales::UsedJoin(dm, usedTable, listNO) + where + QStringLiteral(" AND (%1 > 0) ORDER BY a.ProductID").arg(open);
}

// Gives the condition that names the order lines a receipt line may be booked to. A source
// condition that already lists line ids is reduced to those ids; another one is replaced by the
// order lines found through the source's allocation rows. The result is empty when the source has
// no condition or no such rows.
QString ReceiptLineCondition(core::TDM& dm, const QString& sourceWhere, qint64 sourceLineId)
{
    if (sourceWhere.trimmed().isEmpty())
        return {};
    const QList<qint64> ids = sales::PickedLineIds(sourceWhere);
    if (!ids.isEmpty())
        return sales::IdListCondition(ids);
    // The source kept its picking condition, whose aliases belong to its own
    // picker: the order lines its allocation rows name stand for it.
    QList<qint64> booked;
    // One source line can have several allocation rows for the same order line, hence DISTINCT.
    // The source line is joined through bill number and DetailNO1, since Make_Detail is not
    // matched on the line's ID.
    for (const auto& row : dm.conn().rows(QStringLiteral("SELECT DISTINCT md.ProductID AS id FROM Make_Detail md"
                                                         " INNER JOIN Make_Item mi ON md.ListNO = mi.ListNO AND md.DetailNO1 = mi.DetailNO1"
                                                         " WHERE mi.ID = :line AND md.ProductID IS NOT NULL ORDER BY md.ProductID"),
                                          { { QStringLiteral("line"), sourceLineId } }))
        booked << row.value(QStringLiteral("id")).toLongLong();
    return booked.isEmpty() ? QString() : sales::IdListCondition(booked);
}

// Sets up the datasets, source links and name lookups for either kind. buildHeader runs before
// wireFields and already needs m_kind; it also fills the pick lists that the typing handler
// consults later.
TfrmProductInBill::TfrmProductInBill(core::TDM& dm, const ProductInKind& kind, QObject* parent)
    : framework::TfrmBase2(dm, kind.caption, kind.moduleNo, parent), ADODetail(&dm.conn()), ADODepot(&dm.conn()),
      ADOSizeDefine(&dm.conn()), m_kind(kind)
{
    AdoMaster.setSql(QStringLiteral("SELECT *\nFROM %1").arg(kMaster));
    // Where the bill has them: its supplier, each line's product.
    nameRecords(AdoMaster, QStringLiteral("ProviderNO"), framework::NamedKind::Provider, QStringLiteral("ProviderName"));
    nameRecords(AdoItem, QStringLiteral("P_ID"), framework::NamedKind::Product, QStringLiteral("ProductNO"));
    // The production (or purchase-plan) line first, as the save locks them.
    linkSources(ProductionLineLink(QStringLiteral("MakeWGID"), kind.bought ? QStringLiteral("采购计划") : QStringLiteral("生产指令单")));
    linkSources(sales::OrderLineLink());
    // The list names the depot and the size type beside their codes.
    ADODepot.setSql(QStringLiteral("SELECT DepotNO, Depot FROM Depot"));
    nameRecords(AdoMaster, QStringLiteral("DepotNO"), framework::NamedKind::Depot, QStringLiteral("Depot"));
    ADOSizeDefine.setSql(QStringLiteral("SELECT TypeNO, TypeName FROM SizeDefine"));
    framework::AddNameLookup(AdoMaster, QStringLiteral("Depot"), ADODepot, QStringLiteral("DepotNO"), QStringLiteral("DepotNO"),
                             QStringLiteral("Depot"), QStringLiteral("收货仓库"));
    framework::AddNameLookup(AdoMaster, QStringLiteral("SizeTypeName"), ADOSizeDefine, QStringLiteral("SizeTypeNO"),
                             QStringLiteral("TypeNO"), QStringLiteral("TypeName"), QStringLiteral("尺码类型"));
    AdoItem.setSql(QStringLiteral("SELECT *\nFROM %1").arg(kItem));
    AdoItem.setName(QStringLiteral("AdoItem"));
    LineSizes = true;
    LinkTypedModels = true;
    TypedModelCostPrice = kind.bought;
    AddPriceMoneyField(AdoItem);
    buildHeader();
    wireFields();
}

TfrmProductInBill::~TfrmProductInBill() = default;

void TfrmProductInBill::open()
{
    FormCreate();
    FormShow();
    FormActivate();
}

// ---- tools ------------------------------------------------------------------------------

QList<framework::ToolItem> TfrmProductInBill::toolItems() const
{
    // Extends the base class's tools with the picking command. The settings that follow go through
    // items.back(), so they belong directly after the append; another item added in between would
    // receive them instead.
    QList<framework::ToolItem> items = framework::TfrmBase2::toolItems();
    items << framework::ToolForm::item("bbGet", m_kind.pickCaption, m_kind.pickCaption + QStringLiteral("[Ctrl+O]"));
    items.back().shortcut = QStringLiteral("Ctrl+O");
    items.back().run = [w = self<TfrmProductInBill>()] { w->bbGetExecute(); };
    items.back().state = whileEditing();
    items.back().pick = true;
    return items;
}

// ---- show and activation ---------------------------------------------------------------

void TfrmProductInBill::buildHeader()
{
    core::TDM& d = dm();
    // The lists are read once, while the window is being built. Only the depots are read again
    // later, and only for a new bill that does not show its depot.
    SizeTypes = sales::SizeTypeList(d);
    Depots = sales::ProductDepots(d);
    if (m_kind.bought)
        PayTypes = sales::SystemList(d, QStringLiteral("付款方式"));
    for (int i = 0; i < 5; ++i)
        m_pickLists[i] = sales::SystemList(d, QString::fromUtf8(kListTypes[i]));

    auto editor = [this](const char* field, const QString& caption, EditorKind kind, int row, int col) -> HeaderEditor& {
        return sales::AddEditor(headerEditors, field, caption, kind, row, col);
    };
    headerEditors.clear();
    editor("BillNO", QStringLiteral("单据编号："), EditorKind::Text, 0, 0);
    editor("Creator", QStringLiteral("制单人："), EditorKind::Label, 0, 1);
    editor("Create_Date", QStringLiteral("制单日期："), EditorKind::Date, 0, 2);
    // row is the next free header row. The bought-in kind uses row 1 for supplier and payment, so
    // its depot and size controls go to row 2 and the memo to row 3; the other kind has them in
    // rows 1 and 2.
    int row = 1;
    // The bought-in receipt shows the depot in the place of the size
    // controls, and only when deliveries choose depots too.
    const bool depot = !m_kind.bought || d.sys.isUseDepotOfSale;
    // For the bought-in kind the depot setting decides: when it is on, the depot is shown and the
    // size controls are not; when it is off, the size controls appear unless sizes are switched
    // off altogether. A production receipt shows its depot in either case.
    const bool sizes = !d.sys.isNoUseSize && !(m_kind.bought && d.sys.isUseDepotOfSale);
    if (m_kind.bought) {
        editor("ProviderName", QStringLiteral("供应商："), EditorKind::Button, 1, 0).onButton = [this] { ProviderButtonClick(); };
        editor("PayType", QStringLiteral("结算方式："), EditorKind::ComboList, 1, 1).pickList = PayTypes;
        row = 2;
    }
    if (depot)
        SetCodeNames(editor("DepotNO", m_kind.bought ? QStringLiteral("收货仓库：") : QStringLiteral("仓库名称："),
                            EditorKind::ComboList, m_kind.bought ? row : 1, 0),
                     Depots);
    if (sizes) {
        editor("IsUseSize", QStringLiteral("尺码："), EditorKind::Check, row, 1);
        HeaderEditor& e = SetCodeNames(editor("SizeTypeNO", QStringLiteral("尺码类型："), EditorKind::ComboList, row, 2), SizeTypes);
        e.readOnly = d.isCantChooseSizeType;
    }
    ++row;
    editor("Memo", QStringLiteral("备注说明："), EditorKind::Text, row, 0).columnSpan = 3;

    listColumns = { QStringLiteral("State"), QStringLiteral("BillNO") };
    if (m_kind.bought)
        listColumns << QStringLiteral("ProviderNO") << QStringLiteral("ProviderName") << QStringLiteral("PayType");
    if (depot)
        listColumns << QStringLiteral("DepotNO") << QStringLiteral("Depot");
    // This depends only on the general size setting. A bought-in bill that shows a depot in its
    // header instead of the size controls still lists its size type.
    if (!d.sys.isNoUseSize)
        listColumns << QStringLiteral("SizeTypeNO") << QStringLiteral("SizeTypeName");
    listColumns << QStringLiteral("Creator") << QStringLiteral("Create_Date") << QStringLiteral("Memo");
}

void TfrmProductInBill::FormShow()
{
    core::TDM& d = dm();
    if (!AdoItem.active())
        core::AddUserFields(d, AdoItem, -1, false, kItem, {});
    const QString name = core::GetModuleName(d, QString::number(m_kind.moduleNo));
    if (!name.isEmpty())
        setCaption(name);
    // Set before the base class shows the window, so that its list is already limited to this kind
    // of receipt.
    d.form.ListTailSQL = listTail(m_kind.billType);
    // Closing and opening again reads the names afresh, so a depot or size type added since the
    // last showing gets its name in the list.
    for (db::Dataset* names : { &ADODepot, &ADOSizeDefine }) {
        names->close();
        names->open();
    }
    framework::TfrmBase2::FormShow();
    // The allocation numbers belong to the source receipt: a copy numbers its
    // own lines, while its source and order links still count.
    NoCopyFields[3] = QStringLiteral("DetailNO1");
    if (!OnlyListNO.isEmpty())
        ShowOnlyBill(OnlyListNO);
    Label(AdoMaster, QStringLiteral("State"), QStringLiteral(" "));
    Label(AdoMaster, QStringLiteral("BillNO"), QStringLiteral("单据编号"));
    Label(AdoMaster, QStringLiteral("ProviderNO"), QStringLiteral("供应商编号"));
    Label(AdoMaster, QStringLiteral("ProviderName"), QStringLiteral("供应商名称"));
    Label(AdoMaster, QStringLiteral("PayType"), QStringLiteral("结算方式"));
    Label(AdoMaster, QStringLiteral("DepotNO"), QStringLiteral("仓库编号"));
    Label(AdoMaster, QStringLiteral("SizeTypeNO"), QStringLiteral("尺码编号"));
    Label(AdoMaster, QStringLiteral("Creator"), QStringLiteral("制单人"));
    Label(AdoMaster, QStringLiteral("Create_Date"), QStringLiteral("制单日期"));
    Label(AdoMaster, QStringLiteral("Memo"), QStringLiteral("备注说明"));
}

void TfrmProductInBill::FormActivate()
{
    framework::TfrmBase2::FormActivate();
    // The form context hangs on the data module and not on this window, so another window may have
    // put its own tables there. The names are therefore written again at each activation, after
    // the base class has run.
    core::FormContext& f = dm().form;
    f.QtyField = kQty;
    f.ItemTable = kItem;
    f.MasterTable = kMaster;
    f.FindView = QStringLiteral("V_ProductWGIn");
    f.ListTailSQL = listTail(m_kind.billType);
    f.BillKeyField = QStringLiteral("BillNO");
}

void TfrmProductInBill::AdoItemAfterOpen()
{
    framework::TfrmBase2::AdoItemAfterOpen();
    core::TDM& d = dm();
    db::Dataset& ds = AdoItem;
    SetProductLookupOnly(d);
    // Hidden, but still needed: MakeWGID and ProductID tie the line to its source and its order
    // line, and WhereSQL keeps the condition worked out when the line was picked.
    HideInternalColumns(ds, { "ID", "ListNO", "DetailNO1", "P_ID", "MakeWGID", "ProductID", "Make_ListNO", "WhereSQL",
                              "Customer", "Make_BillNO" });
    sales::SetupProductColumns(d, ds);
    Label(ds, QStringLiteral("Make_BillNO"), m_kind.bought ? QStringLiteral("采购单号") : QStringLiteral("指令单号"), false);
    Label(ds, QStringLiteral("Customer"), QStringLiteral("客户"), false);
    Label(ds, kQty, QStringLiteral("数量"));
    Label(ds, QStringLiteral("Price"), QStringLiteral("进价"));
    Label(ds, QStringLiteral("Money"), QStringLiteral("金额"));
    Label(ds, QStringLiteral("Memo1"), QStringLiteral("备注"));
    core::Tint(ds, kQty, core::InfoColour);
    core::Tint(ds, QStringLiteral("Money"), core::MoneyGreen, core::TintAt::Footer);
    sales::HidePricesIfBarred(d, ds);
    // With isMustUseProduct these columns come from the product alone.
    if (!(m_kind.bought && d.sys.isMustUseProduct))
        for (int i = 0; i < 5; ++i)
            if (ds.hasField(QLatin1String(kListColumns[i])))
                ds.field(QLatin1String(kListColumns[i])).pickList = m_pickLists[i];

    KeepUserSums(ds, lineFooters);
    lineFooters << ColumnFooter{ kQty, FooterKind::Sum, {} };
    // A user who may not see prices gets no money total either, since the sum would give away what
    // the hidden columns hold.
    if (!d.isCantViewPrice)
        lineFooters << ColumnFooter{ QStringLiteral("Money"), FooterKind::Sum, {} };
}

namespace {

// A line picked from a production (or purchase-plan) line keeps its model.
// The production line is the source the receipt takes from; the order line
// it names is that line's own source, held to it by its own bill.
QList<framework::SourceModel> pickedModels(bool bought)
{
    // Production orders and purchase plans both keep their lines in Make_Item, so the link is the
    // same for both kinds and only the wording shown differs.
    return { framework::SourceModel { QStringLiteral("MakeWGID"), QStringLiteral("Make_Item"), QStringLiteral("ID"),
                                      bought ? QStringLiteral("采购计划") : QStringLiteral("生产指令单") } };
}

} // namespace

// ---- typing ------------------------------------------------------------------------------

void TfrmProductInBill::wireFields()
{
    // The handler writes fields itself, and those writes would call it again; m_quiet stops that.
    // The scope guard lowers the flag on every way out, early returns and exceptions included.
    AdoItem.onFieldChange = [this](db::Dataset& ds, const QString& field) {
        if (m_quiet)
            return;
        core::TDM& d = dm();
        m_quiet = true;
        framework::ScopeExit back([this] { m_quiet = false; });
        // A line tied to a source line is dealt with here first. When this call reports the change
        // as handled, the product lookup below must not run, or it could replace the model the
        // source line prescribes.
        if (framework::KeepSourceModel(d, pickedModels(m_kind.bought), ds, field))
            return;
        // With price fetching on, a typed model goes through the product picker, which is also
        // told whether a product is compulsory; otherwise it is only linked to a product record.
        if (field.compare(kProductNO, Qt::CaseInsensitive) == 0) {
            if (d.sys.isGetPrice)
                framework::PickProduct(d, ds, ds.asString(kProductNO), {}, 1, d.sys.isMustUseProduct ? 1 : d.sys.iResourceType,
                                       d.sys.isMustUseProduct, m_kind.bought, false);
            else
                linkTypedModel();
            return;
        }
        // The entry is written back only when it differs from what was typed, which saves a
        // needless change to the line.
        if (const auto entry = sales::ListColumnEntry(ds, field, m_pickLists)) {
            if (*entry != ds.asString(field))
                ds.setValue(field, *entry);
            return;
        }
    };
    // Only the supplier name of a bought-in bill needs work here. Number and name are written
    // together, so that the bill never pairs the name of one supplier with the number of another.
    AdoMaster.onFieldChange = [this](db::Dataset& ds, const QString& field) {
        if (m_quiet || !m_kind.bought || field.compare(QLatin1String("ProviderName"), Qt::CaseInsensitive) != 0)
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
        ds.setValue(QStringLiteral("ProviderNO"), no);
        ds.setValue(QStringLiteral("ProviderName"), name);
    };
}

void TfrmProductInBill::ProviderButtonClick()
{
    ChooseSupplier(*this, m_quiet);
}

// ---- picking -----------------------------------------------------------------------------

void TfrmProductInBill::bbGetExecute()
{
    auto picker = framework::CreatePicker(dm(), m_kind.picker);
    // A picker of another class gives a null pointer here and the command ends without effect. The
    // pointer refers into picker, which therefore has to stay alive until appendPicked is done
    // with the data.
    auto* p = dynamic_cast<TfrmGetReceiptSource*>(picker.get());
    if (!p)
        return;
    // Source lines already on the bill are passed as excluded, so that the same line is not
    // offered a second time. The list is set before beforePick and the dialog run, both of which
    // work on the prepared picker.
    p->ExcludedKeys = core::CollectPickedKeys(AdoItem, QStringLiteral("MakeWGID"));
    if (beforePick)
        beforePick(*p);
    // A cancelled dialog or one without data leaves the bill as it was.
    if (!dm().prompt().runDialog(*p) || !p->AdoGetData.active())
        return;
    appendPicked(p->AdoGetData);
}

// Copies the ticked source lines onto the bill as new lines, each with the quantity still open.
// The supplier check comes before the first change, so a refused pick leaves header and lines
// untouched.
void TfrmProductInBill::appendPicked(db::Dataset& picked)
{
    core::TDM& d = dm();
    if (!TickedPicks(*this, picked))
        return;
    if (m_kind.bought) {
        // One receipt, one supplier: lines of another supplier's plans would
        // be booked and settled under the wrong supplier.
        picked.first();
        // The first line sets the supplier and the others are compared with it: 5, 5, 8 is
        // refused. A missing number reads as 0, so a line without a supplier cannot be mixed with
        // one that has a supplier.
        const qint64 first = picked.value(QStringLiteral("ProviderNO")).toLongLong();
        bool mixed = false;
        for (; !picked.eof(); picked.next())
            mixed = mixed || picked.value(QStringLiteral("ProviderNO")).toLongLong() != first;
        // A supplier already on the bill has to match too. Its number decides where there is one;
        // a bill with only a name is compared by that name, trimmed on both sides.
        const qint64 billNo = AdoMaster.value(QStringLiteral("ProviderNO")).toLongLong();
        const QString billName = AdoMaster.asString(QStringLiteral("ProviderName")).trimmed();
        picked.first();
        if (billNo != 0)
            mixed = mixed || billNo != first;
        else if (!billName.isEmpty())
            mixed = mixed || billName != picked.asString(QStringLiteral("ProviderName")).trimmed();
        if (mixed) {
            d.prompt().info(kMixedSuppliers);
            return;
        }
    }
    if (AdoMaster.state() == db::DatasetState::Browse)
        AdoMaster.edit();
    // With the handlers muted, writing ProductNO below starts no product lookup and writing
    // ProviderName no supplier search. The guard is kept in a named variable so that it lasts
    // until the method ends; an unnamed one would end at once.
    m_quiet = true;
    const framework::ScopeExit done = addingPickedLines([this] { m_quiet = false; });
    picked.first();
    // The plan's supplier, where it has one: none leaves the one the clerk chose.
    if (m_kind.bought && !picked.asString(QStringLiteral("ProviderName")).trimmed().isEmpty()) {
        AdoMaster.setValue(QStringLiteral("ProviderNO"), picked.value(QStringLiteral("ProviderNO")));
        AdoMaster.setValue(QStringLiteral("ProviderName"), picked.value(QStringLiteral("ProviderName")));
    }
    const auto& sizes = core::SizeList(d);
    QStringList overTakenRows;
    int n = 0;
    const int total = picked.recordCount();
    for (; !picked.eof(); picked.next()) {
        AdoItem.append();
        // Columns the bill lines do not have are skipped, so the copy also works where an optional
        // field is absent.
        auto set = [this](const QString& f, const QVariant& v) {
            if (AdoItem.hasField(f))
                AdoItem.setValue(f, v);
        };
        // These columns bear the same name on both sides. The source's ListNO and BillNO do not
        // belong here, because on a receipt line ListNO is the receipt's own; they go to
        // Make_ListNO and Make_BillNO.
        for (const char* f : { "P_ID", "ProductID", "MakeWGID", "Customer", "ProductNO", "Type", "Spec", "Materials", "CaiJiao",
                               "Unit" })
            set(QLatin1String(f), picked.value(QLatin1String(f)));
        set(QStringLiteral("Make_ListNO"), picked.value(QStringLiteral("ListNO")));
        set(QStringLiteral("Make_BillNO"), picked.value(QStringLiteral("BillNO")));
        set(kWhereSQL, ReceiptLineCondition(d, picked.asString(kWhereSQL), picked.value(QStringLiteral("MakeWGID")).toLongLong()));
        const QString memo = picked.asString(QStringLiteral("Memo1")).trimmed();
        // An empty source memo is not written, so whatever the new line starts with stays.
        if (!memo.isEmpty())
            set(QStringLiteral("Memo1"), memo);
        for (const QString& f : d.UserFieldNames)
            if (picked.hasField(f))
                set(f, picked.value(f));
        // Position i in this list belongs to size i of the size list, and the loops below rely on
        // it. A size the picker did not deliver counts as 0 so that positions do not shift.
        QList<double> open;
        for (const auto& s : sizes)
            open << (picked.hasField(s.first) ? picked.asFloat(s.first) : 0);
        const double openQty = picked.asFloat(QStringLiteral("SQty"));
        // Any quantity other than 0 makes the line sized, a negative one included. The branch
        // below also asks for a positive total; sized lines at or below 0 are copied by the other
        // branch.
        const bool sized = std::any_of(open.cbegin(), open.cend(), [](double q) { return q != 0; });
        if (sized && openQty > 0) {
            // What the line has open, in its sizes: a size received beyond
            // its line is no return, and sizes that hold more pairs than the
            // line (as older versions left some lines) are taken in size
            // order up to its quantity; the pick says which were left out.
            sales::OverTaken overTaken;
            const QList<double> taken = sales::SizesToPick(d, openQty, open, &overTaken);
            // If the call reported nothing itself, the difference is worked out here. With 10 open
            // on the line and sizes of 6 and 8, taking 6 and 4 leaves 4 of the second size to
            // report. A size below 0 is never reported, because it is not above what was taken.
            if (overTaken.isEmpty())
                for (int i = 0; i < taken.size(); ++i)
                    if (open.at(i) > taken.at(i))
                        overTaken[i] = open.at(i) - taken.at(i);
            for (int i = 0; i < sizes.size() && i < taken.size(); ++i)
                if (taken.at(i) > 0)
                    set(sizes.at(i).first, taken.at(i));
            set(kQty, openQty);
            // The rows are collected and shown in one message after the loop, so the clerk is not
            // stopped at each line.
            if (!overTaken.isEmpty())
                overTakenRows << sales::OverTakenRow(d, picked.asString(QStringLiteral("BillNO")), picked.asString(kProductNO), overTaken);
        } else {
            // Received beyond the line: its sizes as they stand, below 0.
            for (int i = 0; i < sizes.size(); ++i)
                if (open.at(i) != 0)
                    set(sizes.at(i).first, open.at(i));
            // Here the quantity follows from the sizes: -3 and 1 give -2. Taking it from the sizes
            // keeps the line and its sizes in agreement.
            if (sized)
                set(kQty, core::SumSizeQty(d, AdoItem));
            // Reached by lines without sizes, whose quantity has not been set so far, and by lines
            // whose sizes cancel out. Both take the open quantity as the picker gave it.
            if (AdoItem.asFloat(kQty) == 0)
                set(kQty, picked.value(QStringLiteral("SQty")));
        }
        AdoItem.post();
        setProgress(++n, total);
    }
    if (!overTakenRows.isEmpty())
        d.prompt().info(sales::OverTakenMessage(overTakenRows));
}

// ---- new, save, delete ------------------------------------------------------------------

void TfrmProductInBill::bbAddListClick()
{
    // The base class starts the new bill first; the defaults below are then written into that
    // record, with the handlers muted.
    framework::TfrmBase2::bbAddListClick();
    core::TDM& d = dm();
    m_quiet = true;
    framework::ScopeExit back([this] { m_quiet = false; });
    // One "R" series over both kinds: the number is drawn from the whole table.
    AdoMaster.setValue(QStringLiteral("BillNO"), core::NextBillNO(d, QStringLiteral("R"), QStringLiteral("yymmdd"), {}, {}));
    AdoMaster.setValue(QStringLiteral("BillType"), m_kind.billType);
    AdoMaster.setValue(QStringLiteral("IsUseSize"), d.sys.DefaultUseSize ? 1 : 0);
    // The first entry of the list is the default and its first part is the code that is stored.
    // With no size types defined the field stays NULL; depot and payment type below follow the
    // same rule.
    AdoMaster.setValue(QStringLiteral("SizeTypeNO"), SizeTypes.isEmpty() ? QVariant() : QVariant(SizeTypes.first().first));
    // A receipt that does not show its depot takes the first one unseen:
    // from the depots as they are now (one deleted since the window opened
    // would refuse every new receipt, and the clerk could choose no other).
    bool depotShown = false;
    // Looks at the header as it was really built rather than repeating the settings that decided
    // it, so this test stays right if those settings are read differently some day.
    for (const framework::HeaderEditor& e : std::as_const(headerEditors))
        depotShown = depotShown || e.field.compare(QLatin1String("DepotNO"), Qt::CaseInsensitive) == 0;
    if (!depotShown)
        Depots = sales::ProductDepots(d);
    AdoMaster.setValue(QStringLiteral("DepotNO"), Depots.isEmpty() ? QVariant() : QVariant(Depots.first().first));
    if (m_kind.bought)
        AdoMaster.setValue(QStringLiteral("PayType"), PayTypes.isEmpty() ? QVariant() : QVariant(PayTypes.first()));
    Q_EMIT linesReloaded();
}

void TfrmProductInBill::Add_2Click()
{
    // The new bill has its number, kind and defaults before the base class's own step runs.
    bbAddListClick();
    framework::TfrmBase2::Add_2Click();
}

QList<framework::SourceModel> TfrmProductInBill::keptSourceModels() const { return pickedModels(m_kind.bought); }

void TfrmProductInBill::lineCopied()
{
    // A copied line keeps its link to the source line, so its model is taken from that source as
    // well.
    framework::TakeSourceModel(dm(), pickedModels(m_kind.bought), AdoItem);
}

// Checks the lines from first to last and stops at the first fault. The dataset then still stands
// on the faulty line, so moving the focus to the lines brings the clerk to it.
bool TfrmProductInBill::checkLines()
{
    core::TDM& d = dm();
    const QString productCaption = core::GetProductFieldCaption(d, kProductNO, QStringLiteral("型号"));
    for (AdoItem.first(); !AdoItem.eof(); AdoItem.next()) {
        QString failure;
        // The tests form one chain, so a line yields a single message, the first that applies.
        // Quantity is only tested for 0, which lets negative lines through as returns. The size
        // check comes last and only for lines that passed the others.
        if (AdoItem.asString(kProductNO).trimmed().isEmpty())
            failure = QStringLiteral("[%1]不能为空，请先输入！").arg(productCaption);
        else if (d.sys.isMustUseProduct && AdoItem.asInt(QStringLiteral("P_ID")) == 0)
            failure = framework::MissingProductRefusal(d, AdoItem, productCaption);
        else if (AdoItem.asString(QStringLiteral("Type")).trimmed().isEmpty())
            failure = QStringLiteral("[类型]不能为空，请先输入！");
        else if (AdoItem.asString(QStringLiteral("Unit")).trimmed().isEmpty())
            failure = QStringLiteral("[单位]不能为空，请先输入！");
        else if (AdoItem.asFloat(kQty) == 0)
            failure = QStringLiteral("[数量]不能为零，请先输入！");
        else {
            // A part raised where sizes are not used takes what its source
            // line still awaits.
            sales::FitPartToOpenSizes(d, *this, AdoItem, sourceLinesOpen(d, currentListNO()));
            // Runs after the fitting step above, so it judges the sizes as they will be saved. An
            // empty text means the line is in order.
            failure = lineSizeRefusal(AdoItem);
        }
        if (!failure.isEmpty()) {
            d.prompt().info(failure);
            Q_EMIT focusLines();
            return false;
        }
    }
    return true;
}

// Spreads the bill's lines over the order lines still open for them and collects the result in
// ADODetail; bbSaveClick writes it to the detail table. The guard takes the progress display down
// again even when the work ends in an exception.
void TfrmProductInBill::allocate()
{
    framework::ScopeExit hide([this] { setProgress(0, 0); });
    core::TDM& d = dm();
    AllocateBillLines(d, AdoItem, ADODetail, kDetail, currentListNO(), kSpreadBySizes,
                      [&d](const QString& where, const QString& used, const QString& listNO) {
                          return ReceiptCandidateSql(d, where, used, listNO);
                      },
                      [this](int done, int total) { setProgress(done, total); });
}

// Inside the save's lock, so a second workstation sees what this one took.
QString TfrmProductInBill::takeOpenQuantities()
{
    // The lines are compared with what was read before anything is locked or booked. After that
    // the production line is locked before the order line, in the order the constructor links
    // them. Keep that order: two saves locking the same rows the other way round could block each
    // other.
    framework::RequireLinesAsRead(*this, AdoItem, kItem, sales::AllocatedLineColumns());
    lockUsedLines(QStringLiteral("Make_Item"), AdoItem, QStringLiteral("MakeWGID"));
    lockSourceLines(QStringLiteral("Order_Item"), sales::SourceLineIds(AdoItem));
    // The source lines are read for their models once no one can change them.
    if (const QString model = framework::SourceModelRefusal(dm(), pickedModels(m_kind.bought), AdoItem); !model.isEmpty())
        return model;
    allocate();
    return {};
}

// Checks header and lines first and then saves bill and allocation together. A failed check or a
// save that does not succeed returns early, and the window keeps what the clerk entered.
void TfrmProductInBill::bbSaveClick()
{
    core::TDM& d = dm();
    if (AdoMaster.asString(QStringLiteral("BillNO")).trimmed().isEmpty()) {
        d.prompt().info(QStringLiteral("[单据编号]不能为空，请先输入！"));
        return;
    }
    if (m_kind.bought && AdoMaster.asString(QStringLiteral("ProviderName")).trimmed().isEmpty()) {
        d.prompt().info(QStringLiteral("[供应商]不能为空，请先输入！"));
        return;
    }
    if (!PostAndCheckLines(AdoItem, [this] { return checkLines(); }))
        return;
    Q_EMIT focusLines();
    // The allocation is written in the same callback as the bill and after it, so the two are
    // saved in one step. The quantities were worked out earlier, in takeOpenQuantities.
    if (!saveUnique([this] {
            writeBill();
            WriteBillAllocation(dm(), ADODetail, kDetail, kItem, currentListNO());
        }))
        return;
    // ADODetail still holds the rows worked out during the save; it is closed and then loaded
    // again, so that the window goes on with what the database now holds.
    ADODetail.close();
    LoadBillDetail();
    UpdateBillButtons(editing());
}

void TfrmProductInBill::bbAlldelClick()
{
    const QString listNO = currentListNO();
    if (listNO.isEmpty())
        return;
    // The statement for the allocation rows is queued before the base class carries out the
    // deletion. Rows left behind would go on counting as received in ReceiptCandidateSql and keep
    // their order lines from being delivered in full.
    qryShare << QStringLiteral("DELETE FROM %1\nWHERE ListNO=%2").arg(kDetail, db::quoted(listNO));
    framework::TfrmBase2::bbAlldelClick();
}

void TfrmProductInBill::bbRefreshClick()
{
    const QString listNO = currentListNO();
    // Product fields are renewed only on a saved bill whose State is not set, and only where
    // products are compulsory, so an audited receipt keeps the values it was audited with. It
    // happens before the base class refreshes.
    if (dm().sys.isMustUseProduct && !listNO.isEmpty() && !AdoMaster.asBool(QStringLiteral("State")))
        core::RefreshProductFields(dm(), listNO, kItem);
    framework::TfrmBase2::bbRefreshClick();
}

// ---- the two receipts ------------------------------------------------------------------------

namespace {

// The letter in billType is stored on each receipt and is what the list filters by. Changing it
// would hide the receipts already saved under the old one.
ProductInKind receiptKind()
{
    ProductInKind k;
    k.moduleNo = TfrmProductIn::ModuleNo;
    k.caption = QStringLiteral("产品入库单");
    k.billType = QStringLiteral("A");
    k.picker = QStringLiteral("TfrmGetData11");
    k.pickCaption = QStringLiteral("选取生产指令...");
    return k;
}

ProductInKind boughtKind()
{
    ProductInKind k;
    k.moduleNo = TfrmProductInWG::ModuleNo;
    k.caption = QStringLiteral("产品采购入库单");
    k.billType = QStringLiteral("B");
    // This switch turns on the supplier and payment fields, the one-supplier rule and the purchase
    // wording throughout the shared class.
    k.bought = true;
    k.picker = QStringLiteral("TfrmGetData1");
    k.pickCaption = QStringLiteral("选取采购计划...");
    return k;
}

} // namespace

// The kind is a temporary that lives only until the base constructor returns, so whatever is
// needed later has to be taken from m_kind.
TfrmProductIn::TfrmProductIn(core::TDM& dm, QObject* parent) : TfrmProductInBill(dm, receiptKind(), parent) {}
TfrmProductInWG::TfrmProductInWG(core::TDM& dm, QObject* parent) : TfrmProductInBill(dm, boughtKind(), parent) {}

} // namespace production
