/*
 * Records production output bills: quantities per process with their worker and piece price, from
 * picking the source lines to saving and auditing. A shared base reads master and lines, fills the
 * form context and turns an audit into piece-work statements for the wage database; the output
 * bill adds picking, copying, checks and the spreading over order lines. A picked row goes from
 * runPick through takeRow into AdoItem, and a save checks it again in checkLines and
 * takeOpenQuantities. Code that writes lines under m_quiet mutes the field handlers and so has to
 * call setPieces itself.
 */
#include "production/Output.h"

#include "core/TranslateException.h"
#include "core/Captions.h"
#include "core/InputMethod.h"
#include "core/Keys.h"
#include "core/Routines.h"
#include "core/ServiceUtil.h"
#include "core/Settings.h"
#include "core/SizeSql.h"
#include "core/Sizes.h"
#include "core/Tints.h"
#include "framework/FindCustomers.h"
#include "framework/GetEmployee.h"
#include "framework/LinesAsRead.h"
#include "framework/SourceModels.h"
#include "production/BillAllocation.h"
#include "production/BillSetup.h"
#include "production/LineChecks.h"
#include "production/MPrice.h"
#include "production/OutputPickers.h"
#include "production/PieceWork.h"
#include "sales/OrderAllocation.h"
#include "sales/OrderOpenQty.h"
#include "sales/RaisedPart.h"
#include "sales/SalesCommon.h"

namespace production {

using framework::ColumnFooter;
using framework::EditorKind;
using framework::FooterKind;
using sales::IsEditingState;
using sales::Label;
using sales::Quietly;

namespace {

const QString kJJQty = QStringLiteral("JJQty");
const QString kSpoilRate = QStringLiteral("SpoilRate");
const QString kMPrice = QStringLiteral("MPrice");
const QString kProcessName = QStringLiteral("ProcessName");
const QString kEmployeeID = QStringLiteral("EmployeeID");
const QString kEmployeeName = QStringLiteral("EmployeeName");
// This text is stored data: takeRow writes it into Make_ListNO and Make_BillNO, and the source
// links, the allocation and the save tell sample lines by it. With another text here, lines
// already saved would be taken for order lines.
const QString kSample = QStringLiteral("样品");

// A line picked from a production line keeps its model, and so does one
// picked from an order line or a sample delivery's line (ProductID names
// the one or the other by Make_ListNO). A line of a production line names
// its order line too and keeps the production line's model: the nearest
// source comes first.
QList<framework::SourceModel> PickedModels()
{
    const auto sample = [](const QVariant& source) { return source.toString() == kSample; };
    return { framework::SourceModel { QStringLiteral("MakeID"), QStringLiteral("Make_Item"), QStringLiteral("ID"), QStringLiteral("生产指令单") },
             framework::SourceModel { QStringLiteral("ProductID"), QStringLiteral("Sale_Item"), QStringLiteral("ID"), QStringLiteral("发货单"),
                                      QStringLiteral("Make_ListNO"), sample },
             framework::SourceModel { QStringLiteral("ProductID"), QStringLiteral("Order_Item"), QStringLiteral("ProductID"), QStringLiteral("订单"),
                                      QStringLiteral("Make_ListNO"), [sample](const QVariant& source) { return !sample(source); } } };
}
// The first entry matters: it is the default for a new line and the process given to a sample
// delivery's line. The list also serves as the process column's pick list.
const QStringList kProcesses = { QStringLiteral("压机"), QStringLiteral("出片") };
const QString kWorkerRefusal = QStringLiteral("[生产人]输入有误，与工资系统中的资料没有对应，请先修正！");
const QString kMakeListNO = QStringLiteral("Make_ListNO");

// A line picked from a sample delivery keeps the delivery line's id in
// ProductID, where the other lines keep their order line's: it is output of
// no order line, whatever mode the bill is saved in.
bool PickedFromSample(const QVariant& makeListNO) { return makeListNO.toString() == kSample; }

// The order-mode allocation leaves such a line alone, as the source check does.
void LeaveSamplesAlone(sales::OrderAllocation& a)
{
    // The two work as a pair: onlyField names the column whose value is handed to takes, and a
    // line is left out when takes answers false.
    a.onlyField = kMakeListNO;
    a.takes = [](const QVariant& source) { return !PickedFromSample(source); };
}

// Open for output of a process on the order lines of `where`: ordered less
// what other output bills of that process took, less this save's takes in
// that process (each process books its takes apart), above 0.
QString orderLinesOpen(core::TDM& d, const QString& process, const QString& where, const QString& used, const QString& listNO)
{
    // The left joins give NULL where nothing was taken, so each quantity falls back to 0. With 100
    // ordered, 60 on other bills and 15 taken earlier in this save, 25 are open; with 100 ordered
    // and 100 on other bills the result is 0 and the line drops out of the list.
    const QString open = QStringLiteral("COALESCE(a.Qty, 0) - COALESCE(c.Qty, 0) - COALESCE(u.Qty, 0)");
    // The bill being saved is left out by x.ListNO <> its own number, or its earlier saved output
    // would count against itself when it is changed. The last part is joined on with AND, so
    // `where` must already hold a WHERE clause.
    return QStringLiteral("SELECT a.ProductID, %1 AS Qty").arg(open)
        + core::SizeDiff3List(d, {}, QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("u"))
        + QStringLiteral(" FROM Order_Item a LEFT OUTER JOIN (SELECT y.ProductID, SUM(y.Qty) AS Qty%1 FROM Output_Item x"
                         " LEFT OUTER JOIN Output_Detail y ON x.DetailNO1 = y.DetailNO1 AND x.ListNO = y.ListNO"
                         " WHERE x.ProcessName = %2 AND x.ListNO <> %3 GROUP BY y.ProductID) c ON a.ProductID = c.ProductID")
              .arg(core::SizeSumList(d, QStringLiteral("y.")), db::quoted(process), db::quoted(listNO))
        + sales::UsedJoin(d, used, listNO) + where + QStringLiteral(" AND (%1 > 0) ORDER BY a.ProductID").arg(open);
}

// Open for output of a process on the production lines (Make_Item a) of
// `where`: their quantity less what the other output bills of that process
// took of them.
QString productionLinesOpen(core::TDM& d, const QString& process, const QString& where, const QString& listNO)
{
    // Here the output is summed straight from Output_Item by MakeID, since such a line belongs to
    // one production line and needs no detail rows. Lines with nothing open are returned too, with
    // 0 or a negative quantity; the caller's `where` is the only limit.
    return QStringLiteral("SELECT a.ID AS MakeID, COALESCE(a.Qty, 0) - COALESCE(c.Qty, 0) AS Qty")
        + core::SizeDiffList(d, {}, QStringLiteral("a"), QStringLiteral("c"))
        + QStringLiteral(" FROM Make_Item a LEFT OUTER JOIN (SELECT MakeID, SUM(Qty) AS Qty%1 FROM Output_Item"
                         " WHERE ProcessName = %2 AND ListNO <> %3 GROUP BY MakeID) c ON a.ID = c.MakeID")
              .arg(core::SizeSumList(d, {}), db::quoted(process), db::quoted(listNO))
        + where;
}

// The piece count of the current line from its quantity and reject rate.
void setPieces(db::Dataset& ds)
{
    // The reject rate is a percentage: 200 made at a rate of 3 gives (100 - 3) * 200 / 100 = 194
    // pieces. An empty rate reads as 0 and pays the full quantity.
    const double pieces = (100.0 - ds.asFloat(kSpoilRate)) * ds.asFloat(kQty) / 100.0;
    // An equal count is not written again, so a line whose quantity did not change is not altered
    // by merely passing through here. A NULL count is filled in even when the result is 0.
    if (!ds.isNull(kJJQty) && sales::SameQty(ds.asFloat(kJJQty), pieces))
        return;
    ds.setValue(kJJQty, pieces, true);
}

} // namespace

// ---- the shared base of bill and card -------------------------------------------------------

TfrmOutputBase::TfrmOutputBase(core::TDM& dm, const QString& connectionName, QObject* parent)
    : framework::TfrmBase2(dm, QStringLiteral("产量录入"), ModuleNo, parent), m_connectionName(connectionName)
{
    AdoMaster.setSql(QStringLiteral("SELECT *\nFROM Output_Master"));
    AdoItem.setSql(QStringLiteral("SELECT *\nFROM Output_Item"));
    AdoItem.setName(QStringLiteral("AdoItem"));
}

TfrmOutputBase::~TfrmOutputBase() = default;

// The three steps stand in for a form being created, shown and activated. The order counts:
// FormShow loads with the first sort order, and FormActivate then replaces that order in the form
// context.
void TfrmOutputBase::open()
{
    FormCreate();
    FormShow();
    FormActivate();
}

// Asks for the wage system's database before the form opens. Anything but an outright failure lets
// the form open, so a result other than success is not refused here.
bool TfrmOutputBase::mayOpen()
{
    if (core::ConnectHRDatabase(dm()) != core::HRConnectResult::Failed)
        return true;
    dm().prompt().error(QStringLiteral("\"%1\"连接失败,请先修正相关设置！").arg(m_connectionName), QStringLiteral("信息提示"));
    return false;
}

void TfrmOutputBase::FormShow()
{
    const QString name = core::GetModuleName(dm(), QString::number(ModuleNo));
    if (!name.isEmpty())
        setCaption(name);
    // Set before the base's FormShow so that it is in place when the base shows the form;
    // FormActivate puts the lasting order there afterwards.
    dm().form.ListTailSQL = m_firstOrder;
    framework::TfrmBase2::FormShow();
    // Comes after the base's FormShow, so that a form opened for one bill ends up on that bill and
    // not on the ordinary list.
    if (!OnlyListNO.isEmpty())
        ShowOnlyBill(OnlyListNO);
    // Names the line fields a copy must leave out: the keys of the old line and what belongs to
    // one worker's piece of work, such as price, machine and process. The slots are filled from 0
    // without gaps.
    int slot = 0;
    for (const char* f : { "ID", "ListNO", "JJQty", "EmployeeID", "EmployeeName", "MachineNO", "MPrice", "ProcessName" })
        NoCopyFields[slot++] = QLatin1String(f);
}

void TfrmOutputBase::FormActivate()
{
    // The form context hangs on the data module and not on this form, so the table, view and key
    // names are written anew on activation, after the base has done its own part.
    framework::TfrmBase2::FormActivate();
    core::FormContext& f = dm().form;
    f.QtyField = kQty;
    f.ItemTable = QStringLiteral("Output_Item");
    f.MasterTable = QStringLiteral("Output_Master");
    f.FindView = QStringLiteral("V_Output");
    f.ListTailSQL = QStringLiteral("ORDER BY State, BillNO DESC");
    f.BillKeyField = QStringLiteral("BillNO");
}

void TfrmOutputBase::bbAddListClick()
{
    framework::TfrmBase2::bbAddListClick();
    // The number is drawn after the base has added the bill, since there must be a new master row
    // to hold it. Quietly keeps the master's field handler from answering this write.
    Quietly(m_quiet, [&] { AdoMaster.setValue(QStringLiteral("BillNO"), core::NextBillNO(dm(), {}, QStringLiteral("yymmdd"), {}, {})); });
}

void TfrmOutputBase::Add_2Click()
{
    bbAddListClick();
    framework::TfrmBase2::Add_2Click();
}

// Returns the prepared wage database's name, or an empty string after the user has been told why
// not. Callers need only stop on an empty result and must not report a second time.
QString TfrmOutputBase::wageDatabase()
{
    const QString hr = dm().HRDatabase.trimmed();
    if (!hr.isEmpty() && PrepareWageDatabase(dm(), hr))
        return hr;
    dm().prompt().error(WageDatabaseRefusal(), QStringLiteral("信息提示"));
    return {};
}

void TfrmOutputBase::bbCheckupClick()
{
    if (!AdoMaster.active() || AdoMaster.isEmpty())
        return;
    // Settled before anything is put into the form context, so a missing wage database ends the
    // audit with the bill as it was.
    const QString hr = wageDatabase();
    if (hr.isEmpty())
        return;
    const PieceWorkSteps steps = AuditPieceWork(dm(), hr, currentListNO());
    core::FormContext& f = dm().form;
    // All four slots are written on each audit. Where there are fewer statements, value(i) yields
    // an empty one, which clears what an earlier audit of another bill left in that slot.
    for (int i = 0; i < 4; ++i) {
        f.PreAuditSQL[i] = steps.before.value(i);
        f.PostAuditSQL[i] = steps.after.value(i);
    }
    // Must come last: the statements for before and after the audit have to be in the form context
    // when the base's audit starts.
    framework::TfrmBase2::bbCheckupClick();
}

void TfrmOutputBase::bbReCheckupClick()
{
    // The bill's piece-work rows stay until it is audited again, which
    // replaces them (or until an export covering its date rebuilds them): a
    // bill opened to be corrected takes no wages away from work done, needs
    // no wage database, and the next audit never adds a second set.
    framework::TfrmBase2::bbReCheckupClick();
}

void TfrmOutputBase::bbAlldelClick()
{
    const QString listNO = currentListNO();
    if (listNO.isEmpty())
        return;
    // The detail rows hang on the bill by ListNO and are this form's own table, so their deletion
    // is added to qryShare ahead of the base's delete handler. A bill without a number returns
    // earlier, as there would be nothing to name in the condition.
    qryShare << QStringLiteral("DELETE FROM Output_Detail\nWHERE ListNO=%1").arg(db::quoted(listNO));
    framework::TfrmBase2::bbAlldelClick();
}

// ---- the output bill ----------------------------------------------------------------------------

TfrmOutput::TfrmOutput(core::TDM& dm, QObject* parent)
    : TfrmOutputBase(dm, QStringLiteral("人事数据库"), parent), OrderMode(dm.sys.isUseOrderForOutput), OneWorker(dm.sys.isUseOM_EName),
      ADODetail(&dm.conn())
{
    LineSizes = true;
    // The production line first, as the save locks them. A line picked
    // from a sample delivery keeps the delivery line's id in ProductID,
    // where the other lines keep their order line's: it is looked up among
    // the delivery lines, the others among the order lines.
    linkSources(ProductionLineLink(QStringLiteral("MakeID"), QStringLiteral("生产指令单")));
    // This link and the next share the ProductID column and split the lines between them by
    // opposite tests on Make_ListNO. Both tests must stay exact opposites, or a line would be
    // looked up in both tables or in neither.
    framework::SourceLink delivered;
    delivered.column = kProductID;
    delivered.table = QStringLiteral("Sale_Item");
    delivered.noun = QStringLiteral("发货单");
    delivered.onlyField = kMakeListNO;
    delivered.takes = PickedFromSample;
    linkSources(delivered);
    framework::SourceLink ordered = sales::OrderLineLink();
    ordered.onlyField = kMakeListNO;
    ordered.takes = [](const QVariant& source) { return !PickedFromSample(source); };
    linkSources(ordered);
    // The index ties m_lists to kListTypes here and to kListColumns in the field handler and the
    // grid setup, so the three must keep the same order and length.
    for (int i = 0; i < 5; ++i)
        m_lists[i] = sales::SystemList(dm, QString::fromUtf8(kListTypes[i]));
    // The wage is worked out from the piece count and not from the quantity: 194 pieces at a price
    // of 0.05 give 9.70, though 200 were made. Being computed from the line, it follows a change
    // of either field.
    AddMoneyField(AdoItem, QStringLiteral("工资"),
                  [](const db::Dataset& ds) { return QVariant(ds.asFloat(kJJQty) * ds.asFloat(kMPrice)); });
    wireFields();
    buildHeader();
}

TfrmOutput::~TfrmOutput() = default;

// Lays the header out in three columns. The list is cleared first so that a second call does not
// double the editors, and editors switched off by the settings are left out altogether instead of
// being hidden.
void TfrmOutput::buildHeader()
{
    core::TDM& d = dm();
    auto editor = [this](const char* field, const QString& caption, EditorKind kind, int row, int col) -> framework::HeaderEditor& {
        return sales::AddEditor(headerEditors, field, caption, kind, row, col);
    };
    headerEditors.clear();
    editor("BillNO", QStringLiteral("产量单号："), EditorKind::Text, 0, 0);
    editor("Create_Date", QStringLiteral("制单日期："), EditorKind::Date, 0, 1);
    editor("Creator", QStringLiteral("制单人："), EditorKind::Text, 0, 2);
    if (!d.sys.isNoUseSize) {
        editor("IsUseSize", QStringLiteral("尺码："), EditorKind::Check, 1, 0);
        SetCodeNames(editor("SizeTypeNO", QStringLiteral("尺码类型："), EditorKind::ComboList, 1, 1), sales::SizeTypeList(d));
    }
    if (OneWorker)
        editor("EmployeeName", QStringLiteral("生产人："), EditorKind::Text, 1, 2);
    editor("Memo", QStringLiteral("备注说明："), EditorKind::Text, 2, 0).columnSpan = 3;

    listColumns = { QStringLiteral("BillNO"), QStringLiteral("Create_Date") };
    if (!d.sys.isNoUseSize)
        listColumns << QStringLiteral("SizeTypeNO");
    if (OneWorker)
        listColumns << kEmployeeName;
    listColumns << QStringLiteral("Creator") << QStringLiteral("Memo") << QStringLiteral("State");
}

void TfrmOutput::wireFields()
{
    // Answers a change made in the line grid. The whole body runs under m_quiet, so the values it
    // sets do not call it again; the branches end with return, so a field is handled by one of
    // them.
    AdoItem.onFieldChange = [this](db::Dataset& ds, const QString& field) {
        if (m_quiet)
            return;
        core::TDM& d = dm();
        Quietly(m_quiet, [&] {
            // Comes first: when the source model rule has dealt with the change, none of the entry
            // helps below may run on it, the defaults that follow a product number among them.
            if (framework::KeepSourceModel(d, PickedModels(), ds, field))
                return;
            if (field.compare(kQty, Qt::CaseInsensitive) == 0 || field.compare(kSpoilRate, Qt::CaseInsensitive) == 0) {
                setPieces(ds);
                return;
            }
            if (field.compare(kEmployeeName, Qt::CaseInsensitive) == 0) {
                // Without the linked personnel system the typed name stands as it is, and
                // EmployeeID is not touched.
                if (!d.sys.UseQZHR)
                    return;
                const QString typed = ds.asString(kEmployeeName).trimmed();
                QString no = typed, name = typed, post;
                // The typed text is handed over as number and as name alike. An id of 0 means that
                // no employee was settled on.
                const int id = framework::PickEmployee(d, no, name, post, -1);
                if (id == 0 && !typed.isEmpty()) {
                    // Text that names no employee, or a choice closed, leaves
                    // the line with the worker it had.
                    ds.setValue(kEmployeeName, framework::EmployeeTextBefore(d, ds, kEmployeeName));
                } else {
                    // Reached with a found employee or with the text cleared. A cleared text
                    // stores id 0 and a NULL name together, so that the two fields do not tell of
                    // different people.
                    ds.setValue(kEmployeeID, id);
                    ds.setValue(kEmployeeName, id == 0 ? QVariant() : QVariant(name));
                }
                core::ActivateIme(d, d.ImeName);
                return;
            }
            if (field.compare(QLatin1String("Customer"), Qt::CaseInsensitive) == 0) {
                QString name = ds.asString(QStringLiteral("Customer")).trimmed(), area;
                // Only a found customer replaces the text. A name that is not on file stays as
                // typed, and no message is given.
                if (!name.isEmpty() && framework::FindCustomer(d, 0, name, area) != 0)
                    ds.setValue(QStringLiteral("Customer"), name);
                return;
            }
            // A product number brings the first list entry for type, unit and process, but only
            // into columns still empty. Changing the number later therefore keeps what was already
            // chosen, and an empty list leaves its column empty.
            if (field.compare(kProductNO, Qt::CaseInsensitive) == 0) {
                // A new line's process is 压机.
                for (const auto& [column, list] : { std::pair{ QStringLiteral("Type"), m_lists[0] }, std::pair{ QStringLiteral("Unit"), m_lists[4] },
                                                    std::pair{ kProcessName, kProcesses } })
                    if (ds.asString(column).isEmpty() && !list.isEmpty())
                        ds.setValue(column, list.first());
                return;
            }
            const QString typed = ds.asString(field);
            if (field.compare(kProcessName, Qt::CaseInsensitive) == 0) {
                // The entry for a typed number replaces the number. The comparison spares a write
                // when the text is already what belongs there.
                const QString entry = sales::ListEntryByNumber(kProcesses, typed);
                if (entry != typed)
                    ds.setValue(field, entry);
                return;
            }
            for (int i = 0; i < 5; ++i)
                if (field.compare(QLatin1String(kListColumns[i]), Qt::CaseInsensitive) == 0) {
                    const QString entry = sales::ListEntryByNumber(m_lists[i], typed);
                    if (entry != typed)
                        ds.setValue(field, entry);
                }
        });
    };
    // The bill's worker follows the same rule as a line's, and matters only where one worker
    // stands for the whole bill. The lines do not get the new worker here but in checkLines, at
    // the save.
    AdoMaster.onFieldChange = [this](db::Dataset& ds, const QString& field) {
        if (m_quiet || !OneWorker || field.compare(kEmployeeName, Qt::CaseInsensitive) != 0 || !dm().sys.UseQZHR)
            return;
        Quietly(m_quiet, [&] {
            const QString typed = ds.asString(kEmployeeName).trimmed();
            QString no = typed, name = typed, post;
            const int id = framework::PickEmployee(dm(), no, name, post, -1);
            if (id == 0 && !typed.isEmpty()) {
                // Text that names no employee, or a choice closed, leaves the
                // bill with the worker it had.
                ds.setValue(kEmployeeName, headerValueBefore(kEmployeeName));
                return;
            }
            ds.setValue(kEmployeeID, id);
            ds.setValue(kEmployeeName, id == 0 ? QVariant() : QVariant(name));
        });
    };
}

void TfrmOutput::AdoItemBeforePost()
{
    framework::TfrmBase2::AdoItemBeforePost();
    // Changes made under m_quiet pass by the field handler, so the piece count is worked out once
    // more here; no line is then stored with a count that belongs to an older quantity or rate.
    setPieces(AdoItem);
}

QList<framework::ToolItem> TfrmOutput::toolItems() const
{
    using framework::ToolForm;
    // The method is const, but the handlers change the form, so the actions keep this non-const
    // pointer. It must outlive the tool items.
    TfrmOutput* w = self<TfrmOutput>();
    QList<framework::ToolItem> items = framework::TfrmBase2::toolItems();
    // The picks while the bill is edited, the copies while lines can be typed.
    const auto picking = whileEditing();
    const auto typing = whileLinesTyped();
    // Adds one action and leaves it as the last item, which the pick flags below rely on:
    // items.back() must be set straight after the add it belongs to. The shortcut is written into
    // the hint as well, so the two cannot differ.
    auto add = [&](const char* name, const QString& caption, const QString& hint, const char* key,
                   void (TfrmOutput::*handler)(), std::function<framework::ToolState(bool)> state) {
        items << ToolForm::item(name, caption, hint + QStringLiteral("[%1]").arg(QLatin1String(key)));
        items.back().shortcut = QLatin1String(key);
        items.back().run = [w, handler] { (w->*handler)(); };
        items.back().state = std::move(state);
    };
    // The mode decides the source: order lines or order totals in order mode, production lines or
    // sample deliveries otherwise. The two pairs are not offered side by side.
    if (OrderMode) {
        add("bbGetMX", QStringLiteral("选取订单明细..."), QStringLiteral("选取订单明细"), "Ctrl+M", &TfrmOutput::bbGetMXExecute, picking);
        items.back().pick = true;
        add("bbGetHZ", QStringLiteral("选取订单汇总..."), QStringLiteral("选取订单汇总"), "Ctrl+H", &TfrmOutput::bbGetHZExecute, picking);
        items.back().pick = true;
    } else {
        add("bbGet", QStringLiteral("选取指令..."), QStringLiteral("选取指令"), "Ctrl+O", &TfrmOutput::bbGetExecute, picking);
        items.back().pick = true;
        add("bbGetSale", QStringLiteral("选取发货单..."), QStringLiteral("选取发货单"), "Alt+O", &TfrmOutput::bbGetSaleExecute, picking);
        items.back().pick = true;
    }
    add("bbTheSame", QStringLiteral("复制生产人"), QStringLiteral("选中区域的生产人自动复制"), "Ctrl+G", &TfrmOutput::bbTheSameExecute, typing);
    add("bbRedo", QStringLiteral("复制记录"), QStringLiteral("复制当前所选的记录"), "Ctrl+R", &TfrmOutput::bbRedoExecute, typing);
    add("bbgetMPrice", QStringLiteral("填写工价"), QStringLiteral("自动填写工价"), "Ctrl+T", &TfrmOutput::bbgetMPriceExecute, typing);
    return items;
}

QStringList TfrmOutput::headerPicks() const
{
    // With one worker for the whole bill no pick is offered from the header. The names below must
    // match those given in toolItems.
    if (OneWorker)
        return {};
    return OrderMode ? QStringList{ QStringLiteral("bbGetMX"), QStringLiteral("bbGetHZ") }
                     : QStringList{ QStringLiteral("bbGet"), QStringLiteral("bbGetSale") };
}

void TfrmOutput::FormShow()
{
    TfrmOutputBase::FormShow();
    Label(AdoMaster, QStringLiteral("BillNO"), QStringLiteral("产量单号"));
    Label(AdoMaster, QStringLiteral("Create_Date"), QStringLiteral("制单日期"));
    Label(AdoMaster, QStringLiteral("SizeTypeNO"), QStringLiteral("尺码编号"), !dm().sys.isNoUseSize);
    Label(AdoMaster, kEmployeeName, QStringLiteral("生产人"), OneWorker);
    Label(AdoMaster, QStringLiteral("Creator"), QStringLiteral("制单人"));
    Label(AdoMaster, QStringLiteral("Memo"), QStringLiteral("备注说明"));
    Label(AdoMaster, QStringLiteral("State"), QStringLiteral(" "));
}

void TfrmOutput::AdoItemAfterOpen()
{
    framework::TfrmBase2::AdoItemAfterOpen();
    core::TDM& d = dm();
    db::Dataset& ds = AdoItem;
    // Keys and internal columns are tested one by one, since setting up a column that the table
    // does not have must be avoided. They are hidden and tagged, not removed: saving and copying
    // still use several of them.
    for (const char* internal : { "ID", "ListNO", "DetailNO1", "Make_ListNO", "MakeID", "ProductID", "ProcessID", "ProcessNo",
                                  "WhereSQL", "EmployeeID", "EmployeeNO", "EmployeeID1", "EmployeeNO1", "EmployeeName1", "Qty1",
                                  "FLQty", "FLQty1" })
        if (ds.hasField(QLatin1String(internal))) {
            Label(ds, QLatin1String(internal), {}, false);
            ds.field(QLatin1String(internal)).tag = 1;
        }
    sales::SetupProductColumns(d, ds);
    Label(ds, QStringLiteral("Make_BillNO"), OrderMode ? QStringLiteral("订单号") : QStringLiteral("指令号"));
    Label(ds, QStringLiteral("Customer"), QStringLiteral("客户名称"), false);
    Label(ds, kProcessName, QStringLiteral("工序"));
    Label(ds, QStringLiteral("Process"), QStringLiteral("压机类型"));
    Label(ds, QStringLiteral("MachineNO"), QStringLiteral("机台"), false);
    Label(ds, kEmployeeName, QStringLiteral("生产人"), !OneWorker);
    Label(ds, kQty, QStringLiteral("产量"));
    Label(ds, kSpoilRate, QStringLiteral("次品率%"));
    Label(ds, kJJQty, QStringLiteral("计件数量"));
    Label(ds, kMPrice, QStringLiteral("工价"));
    Label(ds, QStringLiteral("Money"), QStringLiteral("工资"));
    for (const QString& green : { kJJQty, QStringLiteral("Money") })
        core::Tint(ds, green, core::MoneyGreen, core::TintAt::Column);
    Label(ds, QStringLiteral("Memo1"), QStringLiteral("备注"));
    for (const QString& f : { kQty, kJJQty })
        if (ds.hasField(f))
            ds.field(f).displayFormat = core::DecimalFormatMask(d.sys.QtyPoint);
    // The count is derived in setPieces, and anything typed into it would be overwritten before
    // the line is stored.
    if (ds.hasField(kJJQty))
        ds.field(kJJQty).readOnly = true;
    // Follows the order of kListColumns: type and unit always have a list, while spec, materials
    // and colour have one only where the settings use them. A column not in use gets an empty
    // list.
    const bool shown[5] = { true, d.sys.isUsePSpec, d.sys.isUsePMaterials, d.sys.isUsePColor, true };
    for (int i = 0; i < 5; ++i)
        if (ds.hasField(QLatin1String(kListColumns[i])))
            ds.field(QLatin1String(kListColumns[i])).pickList = shown[i] ? m_lists[i] : QStringList();
    if (ds.hasField(kProcessName))
        ds.field(kProcessName).pickList = kProcesses;
    // The marks are record numbers of the line set that was open before. Kept over a reload, they
    // would point at other lines.
    MarkFirst = MarkLast = 0;
    KeepUserSums(ds, lineFooters);
    lineFooters << ColumnFooter{ kQty, FooterKind::Sum, {} }
                << ColumnFooter{ kJJQty, FooterKind::Sum, {} } << ColumnFooter{ QStringLiteral("Money"), FooterKind::Sum, {} };
}

void TfrmOutput::bbAddListClick()
{
    TfrmOutputBase::bbAddListClick();
    core::TDM& d = dm();
    Quietly(m_quiet, [&] {
        AdoMaster.setValue(QStringLiteral("IsUseSize"), d.sys.DefaultUseSize ? 1 : 0);
        // The lowest size type is the default. With no size types defined the field is set to NULL
        // instead of failing on an empty result.
        const auto rows = d.conn().rows(QStringLiteral("SELECT TypeNO FROM SizeDefine ORDER BY TypeNO"));
        AdoMaster.setValue(QStringLiteral("SizeTypeNO"),
                           rows.empty() ? QVariant() : core::detail::column(rows.front(), QStringLiteral("TypeNO")));
    });
    // Sent after the quiet block: the size settings were written without the handlers, so the
    // signal tells listeners that the lines have to be shown anew.
    Q_EMIT linesReloaded();
}

// ---- picking ------------------------------------------------------------------------------------

void TfrmOutput::bbGetExecute() { runPick(Pick::Lines); }
void TfrmOutput::bbGetSaleExecute() { runPick(Pick::Samples); }
void TfrmOutput::bbGetMXExecute() { runPick(Pick::OrderLines); }
void TfrmOutput::bbGetHZExecute() { runPick(Pick::OrderTotals); }

// Runs the four picks along one path: choose the picker, let the user mark rows, then append one
// bill line per marked row. Until the dialog is accepted with at least one row marked, the bill
// keeps its lines, apart from a line being typed, which is posted first.
void TfrmOutput::runPick(Pick kind)
{
    core::TDM& d = dm();
    // Posted first so that the line being typed counts among the lines whose order keys are
    // collected below.
    if (IsEditingState(AdoItem))
        AdoItem.post();
    const bool fromProduction = kind == Pick::Lines || kind == Pick::Samples;
    // The lines are read again from the database before the picked ones go
    // in: the clerk says whether unsaved ones may go before he picks.
    if (fromProduction && !dropUnsavedLinesAsked())
        return;
    std::unique_ptr<TfrmOutputPicker> picker;
    switch (kind) {
    case Pick::Lines: picker = std::make_unique<TfrmGetOrder3>(d); break;
    case Pick::Samples: picker = std::make_unique<TfrmGetOrder2>(d); break;
    case Pick::OrderLines: picker = std::make_unique<TfrmGetOrder9>(d); break;
    case Pick::OrderTotals: picker = std::make_unique<TfrmGetOrder10>(d); break;
    }
    // The remembered process and the keys already on the bill are handed over before FormShow, so
    // that the picker has them when it is shown. The keys are ProductID values, that is, order
    // lines.
    if (auto* orders = dynamic_cast<TfrmGetOrder9*>(picker.get())) {
        orders->RememberedProcess = RememberedProcess;
        orders->ExcludedKeys = core::CollectPickedKeys(AdoItem, kProductID);
    }
    picker->FormShow();
    // A hook for whoever needs to set up the picker after it is shown and before the dialog runs.
    if (beforePick)
        beforePick(*picker);
    if (!d.prompt().runDialog(*picker))
        return;
    if (!AdoMaster.active()) {
        d.prompt().message(kNetLost, QStringLiteral("网络断开"), core::Icon::Warning, core::Ok, core::Ok);
        return;
    }
    db::Dataset& picked = picker->AdoGetData;
    if (!picked.active())
        return;
    // From here on the picker's data shows only the marked rows. The count, the loop and the
    // progress below all rest on this filter.
    picked.setFilter(QStringLiteral("IsGet= 1"));
    picked.setFiltered(true);
    if (picked.isEmpty())
        return;
    if (fromProduction) {
        try {
            // Drops the pending changes and reads the lines anew, which is why the question about
            // unsaved lines had to come before the pick. If the reading fails, the error is shown
            // and nothing is appended.
            AdoItem.cancelUpdates();
            AdoItem.close();
            reopenForBill(AdoItem);
            LoadGridLayout();
        } catch (const db::DbError& e) {
            core::ShowDbError(d.prompt(), e);
            return;
        }
    } else {
        // Must be set before the rows are taken: summaryLines reads RememberedProcess, not the
        // picker, to tell which process's output it joins.
        RememberedProcess = picker->ProcessName;
    }
    // Only the totals picker has this condition, so the kind decides whether the cast may be made.
    // The other kinds pass an empty string, which takeRow does not use for them.
    const QString summaryWhere = kind == Pick::OrderTotals ? static_cast<TfrmGetOrder10*>(picker.get())->SummaryPickWhere : QString();
    if (AdoMaster.state() == db::DatasetState::Browse)
        AdoMaster.edit();
    QStringList overTakenRows;
    {
        // The guard marks the stretch in which lines come from a pick and ends it on leaving the
        // block, also when a row throws.
        const framework::ScopeExit done = addingPickedLines();
        int n = 0;
        const int total = picked.recordCount();
        for (picked.first(); !picked.eof(); picked.next()) {
            AdoItem.append();
            sales::OverTaken overTaken;
            takeRow(kind, *picker, picked, summaryWhere, overTaken);
            AdoItem.post();
            // Collected over the loop and told in one message at the end, so the user is not
            // stopped at each row. A totals row names no bill number, since it can stand for lines
            // of several orders.
            if (!overTaken.isEmpty())
                overTakenRows << sales::OverTakenRow(d, kind == Pick::OrderTotals ? QString() : picked.asString(QStringLiteral("BillNO")),
                                                     picked.asString(kProductNO), overTaken);
            setProgress(++n, total);
        }
    }
    if (!overTakenRows.isEmpty())
        d.prompt().info(sales::OverTakenMessage(overTakenRows));
}

void TfrmOutput::takeRow(Pick kind, const framework::TfrmGetBase1& base, const db::Dataset& row, const QString& summaryWhere,
                         sales::OverTaken& overTaken)
{
    core::TDM& d = dm();
    const auto& picker = static_cast<const TfrmOutputPicker&>(base);
    const bool wasPairs = d.CountFeetAsPairs;
    // Changes how feet are counted for the sizes of this row only. The setting is shared through
    // the data module, so the guard puts the old value back on any way out.
    d.CountFeetAsPairs = d.sys.isAllRate;
    framework::ScopeExit pairs([&d, wasPairs] { d.CountFeetAsPairs = wasPairs; });
    Quietly(m_quiet, [&] {
        // Skips columns the line table does not have, so one list of assignments serves the
        // different databases.
        auto set = [this](const QString& field, const QVariant& v) {
            if (AdoItem.hasField(field))
                AdoItem.setValue(field, v);
        };
        for (const char* f : { "Customer", "ProductNO", "Type", "Spec", "Materials", "CaiJiao", "Unit" })
            set(QLatin1String(f), row.value(QLatin1String(f)));
        // The process code is put behind the source's key: ProductID 12 with a code A gives 12-A.
        // The same product line thus has a separate id in each process.
        const QString code = QLatin1Char('-') + picker.ProcessCode;
        switch (kind) {
        case Pick::Lines:
            set(kProductID, row.value(kProductID));
            set(QStringLiteral("Make_ListNO"), row.value(QStringLiteral("ListNO")));
            set(QStringLiteral("Make_BillNO"), row.value(QStringLiteral("BillNO")));
            set(QStringLiteral("MakeID"), row.value(QStringLiteral("MakeID")));
            set(QStringLiteral("ProcessID"), row.asString(kProductID) + code);
            set(QStringLiteral("ProcessNo"), row.asString(kProductID) + code);
            set(kProcessName, picker.ProcessName);
            set(QStringLiteral("Process"), picker.PressKind);
            set(QStringLiteral("MachineNO"), row.value(QStringLiteral("MachineNO")));
            set(kEmployeeID, row.value(kEmployeeID));
            set(kEmployeeName, row.value(kEmployeeName));
            break;
        // No MakeID and no process ids are set, as the line comes from no production line and no
        // order line. The mark in Make_ListNO is what later keeps it out of the order allocation.
        case Pick::Samples:
            set(kProductID, row.value(kProductID));
            set(QStringLiteral("Make_ListNO"), kSample);
            set(QStringLiteral("Make_BillNO"), kSample);
            set(kProcessName, kProcesses.first());
            break;
        case Pick::OrderLines:
            set(kProductID, row.value(kProductID));
            set(QStringLiteral("Make_ListNO"), row.value(QStringLiteral("ListNO")));
            set(QStringLiteral("Make_BillNO"), row.value(QStringLiteral("BillNO")));
            set(QStringLiteral("ProcessID"), row.asString(kProductID) + code);
            set(QStringLiteral("ProcessNo"), row.asString(kProductID) + code);
            set(kProcessName, picker.ProcessName);
            break;
        // A total stands for several order lines, so no single ProductID can be stored. The line
        // carries a condition in WhereSQL instead, and its ids are built on the product number,
        // cut to 60 characters.
        case Pick::OrderTotals:
            set(QStringLiteral("ProcessID"), (row.asString(kProductNO) + code).left(60));
            set(QStringLiteral("ProcessNo"), (row.asString(kProductNO) + code).left(60));
            set(kProcessName, picker.ProcessName);
            set(kWhereSQL, summaryLines(row, summaryWhere));
            break;
        }
        // Only what is still open: a size output beyond its source shows
        // below 0 and is taken as none, the other sizes only up to the open
        // quantity.
        const auto& sizes = core::SizeList(d);
        // The list runs parallel to the size list by position. Sizes with nothing to take are not
        // written at all and stay as the appended line had them; what goes past the open quantity
        // is noted in overTaken.
        const QList<double> taken = sales::SizesToPick(d, row, &overTaken);
        for (int i = 0; i < sizes.size() && i < taken.size(); ++i)
            if (taken.at(i) > 0)
                set(sizes.at(i).first, taken.at(i));
        set(kQty, row.value(QStringLiteral("SQty")));
        // Needed because the quantity was just set under m_quiet, so the field handler did not
        // work out the pieces.
        setPieces(AdoItem);
    });
}

QString TfrmOutput::summaryLines(const db::Dataset& row, const QString& summaryWhere) const
{
    core::TDM& d = dm();
    QString condition = summaryWhere;
    // Builds on the picker's own condition with each column the total was grouped by, so that
    // exactly the order lines behind this row are found.
    for (const char* f : { "ProductNO", "Type", "Spec", "Materials", "CaiJiao", "Unit" })
        condition += SameText(QStringLiteral("a.") + QLatin1String(f), row.value(QLatin1String(f)));
    const QVariant customer = row.value(QStringLiteral("CustomerNO"));
    // A comparison with = NULL is never true in SQL, so orders without a customer need IS NULL or
    // they would drop out.
    condition += customer.isNull() ? QStringLiteral(" AND b.CustomerNO IS NULL")
                                   : QStringLiteral(" AND b.CustomerNO = %1").arg(customer.toLongLong());
    condition += SameText(QStringLiteral("b.Place"), row.value(QStringLiteral("Place")));
    // The aliases a, b and c are those the picker's condition can refer to; c holds what other
    // bills have put out in the process, with this bill's own output left out.
    const QString sql = QStringLiteral("SELECT a.ProductID FROM Order_Item a LEFT OUTER JOIN Order_Master b ON a.ListNO = b.ListNO"
                                       " LEFT OUTER JOIN (SELECT y.ProductID, SUM(y.Qty) AS Qty FROM Output_Item x LEFT OUTER JOIN"
                                       " Output_Detail y ON x.DetailNO1 = y.DetailNO1 AND x.ListNO = y.ListNO WHERE x.ProcessName = %1"
                                       " AND x.ListNO <> %2 GROUP BY y.ProductID) c ON a.ProductID = c.ProductID")
                            .arg(db::quoted(RememberedProcess), db::quoted(currentListNO()))
        + condition + QStringLiteral(" ORDER BY a.ProductID");
    QList<qint64> ids;
    for (const QVariantMap& r : d.conn().rows(sql))
        ids << core::detail::column(r, kProductID).toLongLong();
    // The condition is turned into a fixed list of ids where any are found, so order lines added
    // later do not slip into this bill line. With none found, the condition itself is kept.
    return ids.isEmpty() ? condition : sales::IdListCondition(ids);
}

// ---- grid shortcuts -------------------------------------------------------------------------------

void TfrmOutput::DBGrid1MouseDown(int recNo) { MarkFirst = recNo; }

// Puts the marks in ascending order whichever way the mouse was drawn: pressed on 7 and let go on
// 3 gives 3 to 7. The methods on marked lines rely on this, and take 0 as no mark.
void TfrmOutput::DBGrid1MouseUp(int recNo)
{
    MarkLast = recNo;
    if (MarkLast < MarkFirst)
        std::swap(MarkFirst, MarkLast);
}

void TfrmOutput::lineCopied()
{
    // A copied line names the same source as the one it came from, so its model is taken from that
    // source again and not from the copy.
    framework::TakeSourceModel(dm(), PickedModels(), AdoItem);
}

void TfrmOutput::bbRedoExecute()
{
    if (!AdoItem.active() || AdoItem.isEmpty() || lineGridReadOnly())
        return;
    if (IsEditingState(AdoItem))
        AdoItem.post();
    // The values are gathered before the insert, because the insert makes the new, empty line the
    // current one and the old values could no longer be read.
    QList<QPair<QString, QVariant>> copied;
    for (const char* f : { "MakeID", "ProductID", "Make_ListNO", "Make_BillNO", "Customer", "ProductNO", "Type", "Spec", "Materials",
                           "CaiJiao", "Unit", "Memo1", "ProcessID", "ProcessName", "MachineNO", "EmployeeID", "EmployeeName" })
        copied << qMakePair(QString::fromLatin1(f), AdoItem.value(QLatin1String(f)));
    // Sizes that are 0 or empty are left out, so the copy does not fill size columns the original
    // did not use.
    for (const auto& s : core::SizeList(dm()))
        if (AdoItem.hasField(s.first) && AdoItem.asFloat(s.first) != 0)
            copied << qMakePair(s.first, AdoItem.value(s.first));
    for (const QString& f : { kQty, kSpoilRate, kMPrice })
        copied << qMakePair(f, AdoItem.value(f));
    if (AdoMaster.state() == db::DatasetState::Browse)
        AdoMaster.edit();
    Quietly(m_quiet, [&] {
        AdoItem.insert();
        for (const auto& [field, value] : copied)
            AdoItem.setValue(field, value);
        // Must follow the copying loop: the source is found through MakeID, ProductID and
        // Make_ListNO, which the new line has only by then. The pieces are then worked out, since
        // the handlers are muted.
        framework::TakeSourceModel(dm(), PickedModels(), AdoItem);
        setPieces(AdoItem);
        AdoItem.post();
    });
}

void TfrmOutput::bbTheSameExecute()
{
    if (lineGridReadOnly() || MarkFirst == 0 || MarkLast == 0 || !AdoItem.active())
        return;
    if (IsEditingState(AdoItem))
        AdoItem.post();
    // Lines may have been deleted since they were marked, so the end is held to the present count:
    // a mark up to 9 with 6 lines left ends at 6.
    const int last = qMin(MarkLast, AdoItem.recordCount());
    AdoItem.setRecNo(MarkFirst);
    const QVariant id = AdoItem.value(kEmployeeID);
    const QVariant name = AdoItem.value(kEmployeeName);
    // With a single line marked there is nothing to copy to, and the bill is not put into edit
    // mode for it.
    if (MarkFirst >= last)
        return;
    if (AdoMaster.state() == db::DatasetState::Browse)
        AdoMaster.edit();
    Quietly(m_quiet, [&] {
        for (int row = MarkFirst + 1; row <= last; ++row) {
            AdoItem.setRecNo(row);
            AdoItem.edit();
            // Id and name are written together. The handler is muted, so the name is not searched
            // again for every line.
            AdoItem.setValue(kEmployeeID, id);
            AdoItem.setValue(kEmployeeName, name);
            AdoItem.post();
        }
    });
}

void TfrmOutput::bbgetMPriceExecute()
{
    if (lineGridReadOnly() || MarkFirst == 0 || MarkLast == 0 || !AdoItem.active())
        return;
    if (IsEditingState(AdoItem))
        AdoItem.post();
    const int last = qMin(MarkLast, AdoItem.recordCount());
    // Unlike the copying of the worker, this starts with the first marked line itself, so marking
    // one line prices that line.
    for (int row = MarkFirst; row <= last; ++row) {
        AdoItem.setRecNo(row);
        if (AdoItem.asString(kProductNO).trimmed().isEmpty())
            continue;
        LabourPriceKey key;
        key.productNO = AdoItem.asString(kProductNO);
        key.type = AdoItem.asString(QStringLiteral("Type"));
        key.spec = AdoItem.asString(QStringLiteral("Spec"));
        key.materials = AdoItem.asString(QStringLiteral("Materials"));
        key.unit = AdoItem.asString(QStringLiteral("Unit"));
        key.processName = AdoItem.asString(kProcessName);
        double price = 0;
        // Without a matching price the line keeps the price it had, and the bill goes into edit
        // mode only once a price has been found.
        if (!LookupLabourPrice(dm(), key, price))
            continue;
        if (AdoMaster.state() == db::DatasetState::Browse)
            AdoMaster.edit();
        // The cursor is set again because the bill may just have gone into edit mode, and the
        // price must land on the line its key was read from.
        AdoItem.setRecNo(row);
        AdoItem.edit();
        AdoItem.setValue(kMPrice, price);
        AdoItem.post();
    }
}

// ---- save -------------------------------------------------------------------------------------------

bool TfrmOutput::checkLines()
{
    core::TDM& d = dm();
    const QString productCaption = core::GetProductFieldCaption(d, kProductNO, QStringLiteral("型号"));
    const bool wasPairs = d.CountFeetAsPairs;
    // The size checks below must count feet in the same way as takeRow did when the sizes were
    // picked; the guard restores the shared setting on every return.
    d.CountFeetAsPairs = d.sys.isAllRate;
    framework::ScopeExit pairs([&d, wasPairs] { d.CountFeetAsPairs = wasPairs; });
    // Stops at the first line that fails and leaves the cursor on it, so focusLines leads the user
    // to the right place. Within a line the missing texts are told first, then a quantity of 0,
    // then the sizes.
    for (AdoItem.first(); !AdoItem.eof(); AdoItem.next()) {
        QString failure;
        if (AdoItem.asString(kProductNO).trimmed().isEmpty())
            failure = QStringLiteral("[%1]不能为空，请先输入！").arg(productCaption);
        else if (AdoItem.asString(QStringLiteral("Type")).trimmed().isEmpty())
            failure = QStringLiteral("[类型]不能为空，请先输入！");
        else if (AdoItem.asString(QStringLiteral("Unit")).trimmed().isEmpty())
            failure = QStringLiteral("[单位]不能为空，请先输入！");
        else if (AdoItem.asString(kProcessName).trimmed().isEmpty())
            failure = QStringLiteral("[工序]不能为空，请先输入！");
        else if (AdoItem.asFloat(kQty) == 0)
            failure = QStringLiteral("[产量]不能为零，请先输入！");
        else {
            // A part raised where sizes are not used takes what its source
            // lines still have open for the line's process.
            sales::FitPartToOpenSizes(d, *this, AdoItem, sourceLinesOpen());
            // Comes after the fitting, as the sizes are to be judged in the form in which they
            // will be saved.
            failure = lineSizeRefusal(AdoItem, QStringLiteral("产量"));
        }
        // Asked per line only where each line has its own worker; with one worker for the bill,
        // bbSaveClick has asked already.
        if (failure.isEmpty() && !OneWorker && AdoItem.asInt(kEmployeeID) == 0)
            failure = kWorkerRefusal;
        if (!failure.isEmpty()) {
            d.prompt().info(failure);
            Q_EMIT focusLines();
            return false;
        }
        // Stores the bill's worker in each line that passed, replacing what stood there, so that
        // lines picked before the worker was changed do not keep the old one.
        if (OneWorker)
            Quietly(m_quiet, [&] {
                AdoItem.edit();
                AdoItem.setValue(kEmployeeID, AdoMaster.value(kEmployeeID));
                AdoItem.setValue(kEmployeeName, AdoMaster.value(kEmployeeName));
                AdoItem.post();
            });
    }
    return true;
}

sales::OrderAllocation TfrmOutput::sourceLinesOpen()
{
    core::TDM& d = dm();
    sales::OrderAllocation a;
    a.listNO = currentListNO();
    a.groupField = kProcessName;
    // Read here and captured by value, since this description is built anew for each line checked.
    // The answer then holds for that line's process, wherever the cursor goes.
    const QString process = AdoItem.asString(kProcessName);
    if (OrderMode) {
        LeaveSamplesAlone(a);
        a.candidates = [&d, process](const QString& where, const QString& used, const QString& listNO) {
            return orderLinesOpen(d, process, where, used, listNO);
        };
    } else {
        // A line of a sample delivery has no production line: its raise
        // goes on the last size.
        a.keyColumn = QStringLiteral("MakeID");
        a.keyExpr = QStringLiteral("a.ID");
        a.candidates = [&d, process](const QString& where, const QString&, const QString& listNO) {
            return productionLinesOpen(d, process, where, listNO);
        };
    }
    return a;
}

void TfrmOutput::allocate()
{
    // Takes the progress display back to nothing when the allocation ends, also when it ends with
    // an exception.
    framework::ScopeExit hide([this] { setProgress(0, 0); });
    core::TDM& d = dm();
    sales::OrderAllocation a;
    a.detailTable = QStringLiteral("Output_Detail");
    a.listNO = currentListNO();
    a.sizes = kSpreadBySizes;
    // The process is read from the current line at the moment of the call, not once at the start:
    // the bill can hold lines of different processes, and each has its own open quantities.
    a.candidates = [this, &d](const QString& where, const QString& used, const QString& listNO) {
        return orderLinesOpen(d, AdoItem.asString(kProcessName), where, used, listNO);
    };
    a.progress = [this](int done, int total) { setProgress(done, total); };
    // Takes are kept apart by process, so 100 pressed and 100 finished on the same order line do
    // not use up one another's open quantity.
    a.groupField = kProcessName;
    // A quantity that finds no open order line is refused instead of being saved without a detail
    // row.
    a.refuseUnallocated = true;
    LeaveSamplesAlone(a);
    sales::AllocateOrderLines(d, AdoItem, ADODetail, a);
}

// In order mode, inside the save's lock, so a second workstation sees what
// this one took.
QString TfrmOutput::takeOpenQuantities()
{
    // Production lines are locked in both modes and before the order lines. Keeping one order of
    // locking lets two saves wait for each other in turn instead of blocking one another.
    lockUsedLines(QStringLiteral("Make_Item"), AdoItem, QStringLiteral("MakeID"));
    // The production lines are read for their models once no one can change them.
    if (const QString model = framework::SourceModelRefusal(dm(), PickedModels(), AdoItem); !model.isEmpty())
        return model;
    // A returned text refuses the save and an empty one accepts it. Without order mode there are
    // no detail rows to make, so locking and the model check are all that is needed.
    if (!OrderMode)
        return {};
    framework::RequireLinesAsRead(*this, AdoItem, QStringLiteral("Output_Item"), sales::AllocatedLineColumns(kProcessName));
    sales::OrderAllocation orderLines;
    LeaveSamplesAlone(orderLines);
    // The same filter chooses the lines to lock and the lines to check for their audit. A sample's
    // ProductID is a delivery line's id and would otherwise lock an unrelated order line.
    lockSourceLines(QStringLiteral("Order_Item"), sales::SourceLineIds(AdoItem, orderLines));
    // The pickers offer only audited orders' lines under IsMakeMustCheck; an
    // order taken back from its audit since is seen here.
    if (const QString open = sales::UnauditedOrderRefusal(dm(), AdoItem, QStringLiteral("录入产量"), dm().sys.IsMakeMustCheck, &orderLines);
        !open.isEmpty())
        return open;
    // Comes after the locks, so the open quantities it reads cannot be taken by another save in
    // between.
    allocate();
    return {};
}

void TfrmOutput::bbSaveClick()
{
    core::TDM& d = dm();
    if (AdoMaster.asString(QStringLiteral("BillNO")).trimmed().isEmpty()) {
        d.prompt().info(QStringLiteral("[产量单号]不能为空，请先输入！"));
        return;
    }
    if (OneWorker && AdoMaster.asInt(kEmployeeID) == 0) {
        d.prompt().info(kWorkerRefusal);
        return;
    }
    // The line being typed has to be posted before the lines are walked, or the check would pass
    // over its latest values. A refusal has been shown by then, so the save simply ends.
    if (!PostAndCheckLines(AdoItem, [this] { return checkLines(); }))
        return;
    // Outside order mode the lines carry their source themselves and the base's save is enough.
    if (!OrderMode) {
        framework::TfrmBase2::bbSaveClick();
        return;
    }
    const QString listNO = currentListNO();
    // Bill and allocation are written in one step, the bill's lines first. When the step fails the
    // form is not reloaded, so the user still has what was entered.
    if (!saveUnique([this, &d, listNO] {
            writeBill();
            // The condition keeps sample lines out, as they have no detail rows. COALESCE is
            // needed because a NULL Make_ListNO compared with <> is not true, and such lines,
            // order totals among them, would be left out too.
            WriteBillAllocation(d, ADODetail, QStringLiteral("Output_Detail"), QStringLiteral("Output_Item"), listNO,
                                QStringLiteral("COALESCE(Make_ListNO, '') <> %1").arg(db::quoted(kSample)));
        }))
        return;
    // The detail rows held in memory belong to the save just done. They are closed and the bill is
    // read again, so the form shows what the database now holds.
    ADODetail.close();
    LoadBillDetail();
    UpdateBillButtons(editing());
}

} // namespace production
