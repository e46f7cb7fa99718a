/*
 * Reads and edits the labour prices in table MPrice through a look-up, an audited list and an
 * editor by product type. LookupLabourPrice trims the key, runs the look-up unseen and opens it
 * for a choice when several rows match. In the audited list, values written by code go in under
 * m_quiet, so the change handler does not answer its own writes, and rowRefusal guards a post and
 * then the new rows again inside the save. The type editor keeps SelectedType, the query and the
 * type stamped on posted rows in step, so unsaved rows must be written before the type changes.
 */
#include "production/MPrice.h"

#include "core/Captions.h"
#include "core/SizeSql.h"
#include "core/Tints.h"
#include "framework/GetProduct.h"
#include "sales/OrderOpenQty.h"
#include "sales/SalesCommon.h"

namespace production {

using framework::ColumnFooter;
using framework::EditorKind;
using framework::FooterKind;
using sales::Label;

namespace {

const QString kProductNO = QStringLiteral("ProductNO");
// Serves as the grid's pick list, the list window's process filter and the list a typed process is
// looked up in. The look-up dialog names the same two itself, in the other order, so a new process
// has to be added in both places.
const QStringList kProcesses = { QStringLiteral("压机"), QStringLiteral("出片") };
// Index i ties a column to its system list, and m_lists and the shown flags in AdoItemAfterOpen
// use the same index. Index 3, for example, is the column CaiJiao filled from the list 颜色, so a
// reordering must be made in both arrays and in shown alike.
const char* const kListColumns[5] = { "Type", "Spec", "Materials", "CaiJiao", "Unit" };
const char* const kListTypes[5] = { "产品类型", "规格", "材料", "颜色", "计量单位" };

QString isoDate(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

// Common column set-up of the three windows. Their own Label calls come after it and so have the
// last word: the audited list hides ProcessNO, which is labelled here, and the type editor renames
// ProcessName.
void priceColumns(core::TDM& d, db::Dataset& ds)
{
    sales::SetupProductColumns(d, ds);
    Label(ds, QStringLiteral("ID"), {}, false);
    Label(ds, QStringLiteral("ProcessName"), QStringLiteral("工序"));
    Label(ds, QStringLiteral("ProcessNO"), QStringLiteral("工序编号"));
    Label(ds, QStringLiteral("Price"), QStringLiteral("工价"));
    if (ds.hasField(QStringLiteral("Price")))
        ds.field(QStringLiteral("Price")).displayFormat = core::DecimalFormatMask(d.sys.PricePoint);
    Label(ds, QStringLiteral("Memo1"), QStringLiteral("备注"));
}

// A key value compared as the duplicate test compares it: trimmed, NULL as empty.
QString keyText(const QVariant& v) { return v.toString().trimmed(); }

} // namespace

// ---- the look-up ---------------------------------------------------------------------------

TfrmGetMPrice::TfrmGetMPrice(core::TDM& dm, const LabourPriceKey& key, QObject* parent)
    : framework::LookupDialog(dm, QStringLiteral("GetMPrice"), QStringLiteral("工价表"), parent), AdoGetData(dm.ADOConnection1),
      m_unit(key.unit.trimmed())
{
    okCaption = QStringLiteral("选用(Enter)");
    AdoGetData.setName(QStringLiteral("AdoGetData"));
    QString productLabel = QStringLiteral("型号：");
    QString typeLabel = QStringLiteral("类型：");
    QString specLabel = QStringLiteral("规格：");
    QString materialsLabel = QStringLiteral("材料：");
    core::SetCaptionLabel(dm, productLabel, kProductNO);
    core::SetCaptionLabel(dm, typeLabel, QStringLiteral("Type"));
    core::SetCaptionLabel(dm, specLabel, QStringLiteral("Spec"));
    core::SetCaptionLabel(dm, materialsLabel, QStringLiteral("Materials"));
    // The filters start with the values of the caller's key, so a find() before anyone has typed
    // already searches for that line. The unit has no filter box: it stays in m_unit and goes into
    // the query from there.
    filters = {
        { QLatin1String(ProductNOFilter), productLabel, EditorKind::Text, {}, key.productNO, true },
        { QLatin1String(TypeFilter), typeLabel, EditorKind::Combo, sales::SystemList(dm, QStringLiteral("产品类型")), key.type, true },
        { QLatin1String(SpecFilter), specLabel, EditorKind::Text, {}, key.spec, true },
        { QLatin1String(MaterialsFilter), materialsLabel, EditorKind::Text, {}, key.materials, true },
        { QLatin1String(ProcessFilter), QStringLiteral("工序："), EditorKind::Combo, { QStringLiteral("出片"), QStringLiteral("压机") },
          key.processName, true },
    };
    // Runs at each opening, so a new search gets its columns set up again. this->dm() is needed
    // because the constructor's parameter dm hides the method and is not captured.
    AdoGetData.afterOpen = [this](db::Dataset& ds) {
        core::TDM& d = this->dm();
        priceColumns(d, ds);
        Label(ds, QStringLiteral("Create_Date"), {}, false);
        Label(ds, QStringLiteral("CaiJiao"), QStringLiteral("颜色"), false);
        core::Tint(ds, QStringLiteral("Price"), core::MoneyGreen, core::TintAt::Column);
        // The rows are there to be chosen from, so no column may be typed in.
        for (int i = 0; i < ds.fieldCount(); ++i)
            ds.fieldAt(i).readOnly = true;
        footers = { ColumnFooter{ QStringLiteral("Type"), FooterKind::Count, QStringLiteral("记录数:") } };
    };
}

// Starts from a condition that other conditions can be added to with AND, and an empty filter adds
// nothing. Model A100 with process 压机 and all else empty gives one condition on ProductNO and one
// on ProcessName.
QString TfrmGetMPrice::BuildQuery() const
{
    core::TDM& d = dm();
    QString sql = QStringLiteral("SELECT Create_Date, ProductNO, Type, Spec, Materials, CaiJiao, Unit, ProcessName, Price, Memo1"
                                 " FROM MPrice WHERE ID <> 0");
    auto value = [this](const char* box) { return filterText(QLatin1String(box)); };
    auto equal = [](const char* column, const QString& v) { return QStringLiteral(" AND (%1 = %2)").arg(QLatin1String(column), db::quoted(v)); };
    if (!value(SpecFilter).isEmpty())
        sql += equal("Spec", value(SpecFilter));
    const QString model = value(ProductNOFilter);
    // When specification or material is kept in a column of its own, the model must match exactly.
    // With both switches off it is searched through ContainsText, so one model may bring up rows
    // of longer models and LookupLabourPrice may have to ask.
    if (!model.isEmpty())
        sql += d.sys.isUsePSpec || d.sys.isUsePMaterials
            ? equal("ProductNO", model)
            : QStringLiteral(" AND (%1)").arg(sales::ContainsText(d, kProductNO, model));
    if (!value(MaterialsFilter).isEmpty())
        sql += equal("Materials", value(MaterialsFilter));
    // Type, unit and process were compared with LIKE and no wildcard: an
    // exact match, case aside.
    auto same = [&d](const char* column, const QString& v) {
        return QStringLiteral(" AND (lower(%1) = lower(%2))").arg(QLatin1String(column), db::quoted(v));
    };
    if (!value(TypeFilter).isEmpty())
        sql += same("Type", value(TypeFilter));
    if (!m_unit.isEmpty())
        sql += same("Unit", m_unit);
    if (!value(ProcessFilter).isEmpty())
        sql += same("ProcessName", value(ProcessFilter));
    // Among rows alike up to the price, the newest comes first. find() stops on the first row, so
    // this order also decides which row is current when the dialog opens.
    return sql + QStringLiteral(" ORDER BY ProductNO, Type, Spec, Materials, CaiJiao, ProcessName, Price, Create_Date DESC");
}

// Leaves the cursor on the first row, where LookupLabourPrice reads a single hit without showing
// the dialog.
void TfrmGetMPrice::find()
{
    AdoGetData.close();
    AdoGetData.setSql(BuildQuery());
    AdoGetData.open();
    AdoGetData.first();
    Q_EMIT changed();
}

// Writes price only when it returns true; a blank model, no match or a dialog left without a
// choice leaves the caller's value as it was. One row is taken without asking; with three rows the
// dialog runs and the row it ends on gives the price.
bool LookupLabourPrice(core::TDM& dm, const LabourPriceKey& key, double& price)
{
    if (key.productNO.trimmed().isEmpty())
        return false;
    // The key is copied because the caller's is const. Stray blanks are cut off since most of the
    // conditions compare for equality, where 'A100 ' would miss a stored 'A100'.
    LabourPriceKey k = key;
    for (QString* v : { &k.productNO, &k.type, &k.spec, &k.materials, &k.processName, &k.unit })
        *v = v->trimmed();
    TfrmGetMPrice dlg(dm, k);
    dlg.find();
    const int rows = dlg.AdoGetData.recordCount();
    if (rows == 0)
        return false;
    // The filters can be changed and searched again inside the dialog, so it may be accepted with
    // no row left; hence the second test for an empty result.
    if (rows > 1 && (!dm.prompt().runDialog(dlg) || dlg.AdoGetData.isEmpty()))
        return false;
    price = dlg.AdoGetData.asFloat(QStringLiteral("Price"));
    return true;
}

// ---- the price list ----------------------------------------------------------------------------

TfrmMPrice::TfrmMPrice(core::TDM& dm, QObject* parent) : framework::TfrmBase1_Check(dm, QStringLiteral("工价表"), ModuleNo, parent)
{
    AdoItem.setSql(QStringLiteral("SELECT * FROM MPrice"));
    UpdateTable = QStringLiteral("MPrice");
    UpdateKeys = { QStringLiteral("ID") };
    for (int i = 0; i < 5; ++i)
        m_lists[i] = sales::SystemList(dm, QString::fromUtf8(kListTypes[i]));
    // These fields are read-only in the grid, so a new row gets them here. State 0 makes it count
    // as 未审核 in the list's state filter.
    AdoItem.onNewRecord = [this](db::Dataset& ds) {
        ds.setValue(QStringLiteral("State"), 0, true);
        ds.setValue(QStringLiteral("Create_Date"), this->dm().clk().now(), true);
        ds.setValue(QStringLiteral("Creator"), this->dm().CurrentUserName, true);
    };
    // Abort stops the post after the message has been shown, and the row stays as typed. The icon
    // is chosen by finding 已存在 in the text, so rewording the duplicate refusal in rowRefusal also
    // changes the icon.
    AdoItem.beforePost = [this](db::Dataset&) {
        const QString refusal = rowRefusal();
        if (refusal.isEmpty())
            return;
        this->dm().prompt().message(refusal, QStringLiteral("提示"),
                                    refusal.contains(QStringLiteral("已存在")) ? core::Icon::Warning : core::Icon::Information,
                                    core::Ok, core::Ok);
        throw db::Abort();
    };
    // Answers a typed value by completing it. The writes made here would call this handler again,
    // so it returns at once while m_quiet is set.
    AdoItem.onFieldChange = [this](db::Dataset& ds, const QString& field) {
        if (m_quiet)
            return;
        core::TDM& d = this->dm();
        sales::Quietly(m_quiet, [&] {
            if (field.compare(kProductNO, Qt::CaseInsensitive) == 0) {
                // With isGetPrice off the typed model is left as it stands, and no product is
                // looked up.
                if (d.sys.isGetPrice)
                    framework::PickProduct(d, ds, ds.asString(kProductNO), QString(), 1, d.sys.iResourceType, false, false, false);
                return;
            }
            const QString typed = ds.asString(field);
            if (field.compare(QLatin1String("ProcessName"), Qt::CaseInsensitive) == 0) {
                // A typed entry is exchanged for the list's own text, and written back only when
                // that differs from what was typed.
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

    QString productLabel = QStringLiteral("型号：");
    QString typeLabel = QStringLiteral("类型：");
    QString specLabel = QStringLiteral("规格：");
    QString materialsLabel = QStringLiteral("材料：");
    core::SetCaptionLabel(dm, productLabel, kProductNO);
    core::SetCaptionLabel(dm, typeLabel, QStringLiteral("Type"));
    core::SetCaptionLabel(dm, specLabel, QStringLiteral("Spec"));
    core::SetCaptionLabel(dm, materialsLabel, QStringLiteral("Materials"));
    const QDate today = dm.clk().today();
    // The dates are filled in from the first of the month to today but narrow nothing at first:
    // the date box starts at 0, and BuildListSQL reads the range only when it is 1.
    filters = {
        { QLatin1String(DateBox), QStringLiteral("日期："), EditorKind::Check, {}, QStringLiteral("0"), true },
        { QLatin1String(DateFrom), {}, EditorKind::Date, {}, isoDate(QDate(today.year(), today.month(), 1)), true },
        { QLatin1String(DateTo), QStringLiteral("至"), EditorKind::Date, {}, isoDate(today), true },
        { QLatin1String(StateBox), QStringLiteral("审核状态："), EditorKind::ComboList,
          { QStringLiteral("全部"), QStringLiteral("未审核"), QStringLiteral("已审核") }, QStringLiteral("全部"), true },
        { QLatin1String(ProductNOFilter), productLabel, EditorKind::Text, {}, {}, true },
        { QLatin1String(SpecFilter), specLabel, EditorKind::Text, {}, {}, true },
        { QLatin1String(MaterialsFilter), materialsLabel, EditorKind::Text, {}, {}, true },
        { QLatin1String(TypeFilter), typeLabel, EditorKind::Combo, m_lists[0], {}, true },
        { QLatin1String(ProcessFilter), QStringLiteral("工序："), EditorKind::Combo, kProcesses, {}, true },
        { QLatin1String(MemoFilter), QStringLiteral("备注："), EditorKind::Text, {}, {}, true },
    };
}

// Takes the window through its start-up steps in this order; FormShow puts the list query in place
// before the base class shows the list.
void TfrmMPrice::open()
{
    FormCreate();
    FormShow();
    FormActivate();
}

QString TfrmMPrice::BuildListSQL()
{
    core::TDM& d = dm();
    QString sql = QStringLiteral("SELECT * FROM MPrice WHERE ID <> 0");
    if (filterText(QLatin1String(DateBox)) == QLatin1String("1")) {
        QDate from, to;
        sales::FilterDateRange(filters, DateFrom, DateTo, from, to);
        // An unreadable date at either end drops the whole date condition instead of searching a
        // half-open range.
        if (from.isValid() && to.isValid())
            sql += QStringLiteral(" AND ") + sales::DateBetween(d, QStringLiteral("Create_Date"), from, to);
    }
    const QString state = filterText(QLatin1String(StateBox));
    // Rows whose State was never filled count as unaudited, so NULL is asked for beside 0; a plain
    // State = 0 would leave them out of both choices.
    if (state == QStringLiteral("未审核"))
        sql += QStringLiteral(" AND (State = 0 OR State IS NULL)");
    else if (state == QStringLiteral("已审核"))
        sql += QStringLiteral(" AND State = 1");
    sql += sales::LikeFilter(d, filters, ProductNOFilter, kProductNO);
    sql += sales::LikeFilter(d, filters, MaterialsFilter, QStringLiteral("Materials"));
    sql += sales::LikeFilter(d, filters, SpecFilter, QStringLiteral("Spec"));
    sql += sales::LikeFilter(d, filters, TypeFilter, QStringLiteral("Type"));
    sql += sales::LikeFilter(d, filters, ProcessFilter, QStringLiteral("ProcessName"));
    sql += sales::LikeFilter(d, filters, MemoFilter, QStringLiteral("Memo1"));
    return sql + QStringLiteral(" ORDER BY Create_Date, ID");
}

QList<framework::ToolItem> TfrmMPrice::toolItems() const
{
    QList<framework::ToolItem> items = framework::TfrmBase1_Check::toolItems();
    framework::ToolItem look = framework::ToolForm::item("bbLookPrice", QStringLiteral("选取产品"), QStringLiteral("选取产品[Ctrl+Enter]"));
    look.shortcut = QStringLiteral("Ctrl+Return");
    items << look;
    return items;
}

// Finds the action for the tool added in toolItems by its name and leaves other names to the base
// class. The edit state is tested when the tool is used, not when the handler is handed out.
std::function<void()> TfrmMPrice::handlerOf(const QString& itemName)
{
    if (itemName == QLatin1String("bbLookPrice"))
        return [this] {
            // Only while a row is being edited.
            if (toolState(QStringLiteral("bbSave")).enabled)
                bbLookPriceExecute();
        };
    return framework::TfrmBase1_Check::handlerOf(itemName);
}

// The picker writes product fields into the current row. Without Quietly, the change of ProductNO
// would reach onFieldChange and could start a second product search.
void TfrmMPrice::bbLookPriceExecute()
{
    core::TDM& d = dm();
    if (!AdoItem.active())
        return;
    sales::Quietly(m_quiet, [&] {
        framework::PickProduct(d, AdoItem, AdoItem.asString(kProductNO), QString(), 0, d.sys.iResourceType, false, false, false);
    });
}

void TfrmMPrice::FormShow()
{
    // CheckListSQL lives in the form context of the data module, not in this window, so show,
    // activation and find each write it anew from the filters as they stand.
    dm().form.CheckListSQL = BuildListSQL();
    framework::TfrmBase1_Check::FormShow();
}

void TfrmMPrice::FormActivate()
{
    framework::TfrmBase1_Check::FormActivate();
    dm().form.CheckListSQL = BuildListSQL();
}

void TfrmMPrice::bbFindClick()
{
    dm().form.CheckListSQL = BuildListSQL();
    RefreshList();
}

// The base class and priceColumns go first; the labels, tints and locks below then settle what is
// particular to this list.
void TfrmMPrice::AdoItemAfterOpen()
{
    framework::TfrmBase1_Check::AdoItemAfterOpen();
    core::TDM& d = dm();
    db::Dataset& ds = AdoItem;
    priceColumns(d, ds);
    Label(ds, QStringLiteral("ProcessNO"), {}, false);
    core::Tint(ds, QStringLiteral("Price"), core::MoneyGreen);
    Label(ds, QStringLiteral("Creator"), QStringLiteral("制单人"));
    Label(ds, QStringLiteral("Create_Date"), QStringLiteral("制单日期"));
    if (ds.hasField(QStringLiteral("Create_Date")))
        ds.field(QStringLiteral("Create_Date")).displayFormat = QStringLiteral("yyyy-m-d");
    Label(ds, QStringLiteral("State"), QStringLiteral("审核"));
    Label(ds, QStringLiteral("Checker"), QStringLiteral("审核人"));
    Label(ds, QStringLiteral("Check_Date"), QStringLiteral("审核日期"));
    // The creator and audit columns are filled by code, so typing is barred. The hasField test is
    // needed because field() is asked by name.
    for (const char* f : { "Creator", "Create_Date", "State", "Checker", "Check_Date" })
        if (ds.hasField(QLatin1String(f)))
            ds.field(QLatin1String(f)).readOnly = true;
    // Same order as kListColumns. A column whose switch is off gets an empty pick list in place of
    // its system list.
    const bool shown[5] = { true, d.sys.isUsePSpec, d.sys.isUsePMaterials, d.sys.isUsePColor, true };
    for (int i = 0; i < 5; ++i)
        if (ds.hasField(QLatin1String(kListColumns[i])))
            ds.field(QLatin1String(kListColumns[i])).pickList = shown[i] ? m_lists[i] : QStringList();
    if (ds.hasField(QStringLiteral("ProcessName")))
        ds.field(QStringLiteral("ProcessName")).pickList = kProcesses;
    gridFooters.clear();
    gridFooters << ColumnFooter{ kProductNO, FooterKind::Static, QStringLiteral("合计") };
}

// Checks the row the cursor is on: first the required values, then whether a stored row has the
// same seven key values. It is called at posting and again from uniqueRowsRefusal, which moves the
// cursor first.
QString TfrmMPrice::rowRefusal()
{
    core::TDM& d = dm();
    db::Dataset& ds = AdoItem;
    if (ds.asString(kProductNO).trimmed().isEmpty())
        return QStringLiteral("[%1]不能为空，请先输入工序编号！").arg(core::GetProductFieldCaption(d, kProductNO, QStringLiteral("型号")));
    if (ds.asString(QStringLiteral("Type")).trimmed().isEmpty())
        return QStringLiteral("[类型]不能为空，请先输入工序编号！");
    if (ds.asString(QStringLiteral("ProcessName")).trimmed().isEmpty())
        return QStringLiteral("[工序]不能为空，请先输入工序名称！");
    // Every value is compared as trimmed text, an empty one matching NULL too.
    QString sql = QStringLiteral("SELECT count(*) FROM MPrice WHERE ProductNO = %1 AND ProcessName = %2 AND Type = %3")
                      .arg(db::quoted(keyText(ds.value(kProductNO))), db::quoted(keyText(ds.value(QStringLiteral("ProcessName")))),
                           db::quoted(keyText(ds.value(QStringLiteral("Type")))));
    // These four may be empty, and a stored NULL must match an empty value; a bare = would find no
    // NULL row and let the duplicate through.
    for (const char* f : { "Spec", "Materials", "CaiJiao", "Unit" })
        sql += QStringLiteral(" AND COALESCE(%1, '') = %2").arg(QLatin1String(f), db::quoted(keyText(ds.value(QLatin1String(f)))));
    // A stored row must not be taken for its own duplicate: a row with ID 17 is compared with all
    // rows but 17. A new row has no ID yet, which reads as 0.
    sql += QStringLiteral(" AND ID <> %1").arg(ds.value(QStringLiteral("ID")).toLongLong());
    if (d.conn().scalar(sql).toInt() == 0)
        return {};
    return ds.asString(kProductNO) + ds.asString(QStringLiteral("Type")) + QLatin1Char('/') + ds.asString(QStringLiteral("Unit"))
        + QLatin1Char('[') + ds.asString(QStringLiteral("ProcessName")) + QStringLiteral("]的工价数据已存在，不能重复输入！");
}

QString TfrmMPrice::uniqueRowsRefusal()
{
    // Inside the save's lock: rows another workstation saved meanwhile, and
    // two new rows of this list alike, are refused as at posting.
    db::Dataset& ds = AdoItem;
    QSet<QString> seen;
    const db::Bookmark at = ds.bookmark();
    QString refusal;
    // Record numbers start at 1, and the walk ends at the first refusal. setRecNo has to come
    // before rowRefusal, which reads the current row.
    for (int row = 1; row <= ds.recordCount() && refusal.isEmpty(); ++row) {
        ds.setRecNo(row);
        // The separator keeps neighbouring values apart: without it, AB followed by C and A
        // followed by BC would make the same key and two different rows would be refused.
        QString key;
        for (const char* f : { "ProductNO", "ProcessName", "Type", "Spec", "Materials", "CaiJiao", "Unit" })
            key += keyText(ds.value(QLatin1String(f))) + QChar(0x1f);
        if (seen.contains(key))
            refusal = ds.asString(kProductNO) + ds.asString(QStringLiteral("Type")) + QLatin1Char('/') + ds.asString(QStringLiteral("Unit"))
                + QLatin1Char('[') + ds.asString(QStringLiteral("ProcessName")) + QStringLiteral("]的工价数据已存在，不能重复输入！");
        seen.insert(key);
        // Only rows without an ID are put to the database again here; the comparison through seen
        // covers stored and new rows alike.
        if (refusal.isEmpty() && ds.asInt(QStringLiteral("ID")) == 0)
            refusal = rowRefusal();
    }
    // The cursor goes back to where the user had it, after a refusal as well.
    if (at >= 0 && ds.bookmarkValid(at))
        ds.gotoBookmark(at);
    return refusal;
}

// ---- per-type prices of the output cards ------------------------------------------------------

TfrmMPrice_LaL::TfrmMPrice_LaL(core::TDM& dm, QObject* parent) : framework::TfrmBase1(dm, QStringLiteral("工价表"), ModuleNo, parent)
{
    // The condition 1 = 0 lets the dataset have its columns but no rows until FormShow knows the
    // first type.
    AdoItem.setSql(QStringLiteral("SELECT ID, Type, ProcessNO, ProcessName, Price, Memo1 FROM MPrice WHERE 1 = 0 ORDER BY ProcessNO"));
    UpdateTable = QStringLiteral("MPrice");
    UpdateKeys = { QStringLiteral("ID") };
    // Type is a hidden column, so the row takes it from the tree. SelectedType must therefore
    // still be the old type while rows typed under it are posted.
    AdoItem.beforePost = [this](db::Dataset& ds) { ds.setValue(QStringLiteral("Type"), SelectedType, true); };
    hasTree = true;
}

void TfrmMPrice_LaL::open()
{
    FormCreate();
    FormShow();
    FormActivate();
}

void TfrmMPrice_LaL::FormShow()
{
    framework::SideNode root;
    root.text = QStringLiteral("产品类型");
    for (const QString& type : sales::SystemList(dm(), QStringLiteral("产品类型")))
        root.children << framework::SideNode{ type, {} };
    treeNodes = { root };
    // The path holds one index per level: {0, 0} selects the first type under the root, {0} the
    // root itself when the type list is empty. SelectedType and the query below follow the same
    // choice.
    treePath = root.children.isEmpty() ? QList<int>{ 0 } : QList<int>{ 0, 0 };
    SelectedType = root.children.isEmpty() ? QString() : root.children.first().text;
    AdoItem.setSql(QStringLiteral("SELECT ID, Type, ProcessNO, ProcessName, Price, Memo1 FROM MPrice WHERE Type = %1 ORDER BY ProcessNO")
                       .arg(db::quoted(SelectedType)));
    framework::TfrmBase1::FormShow();
    panelsChanged();
}

void TfrmMPrice_LaL::TreeView1Change()
{
    // Rows typed under the old type are written before the list changes.
    if (AdoItem.active() && (AdoItem.state() != db::DatasetState::Browse || AdoItem.hasPendingUpdates()))
        bbSaveClick();
    // A path shorter than two levels is the root, so {0} clears SelectedType while {0, 2} takes
    // the third type. This must follow the save above, since beforePost stamps SelectedType on the
    // rows.
    const bool root = treePath.size() < 2;
    SelectedType = root ? QString() : selectedText();
    AdoItem.setSql(QStringLiteral("SELECT ID, Type, ProcessNO, ProcessName, Price, Memo1 FROM MPrice WHERE Type = %1 ORDER BY ProcessNO")
                       .arg(db::quoted(SelectedType)));
    RefreshList();
}

void TfrmMPrice_LaL::UpdateButtons(bool editing)
{
    framework::TfrmBase1::UpdateButtons(editing);
    // The root lists no type: nothing may be added or typed there.
    if (SelectedType.isEmpty())
        setEnabled(QStringLiteral("bbAdd"), false);
    // Comes after the base class has set the buttons, so the limits of the root are not undone.
    // The grid is also locked when right(1) is missing.
    setGridReadOnly(SelectedType.isEmpty() || !right(1));
    setStatus(0, QStringLiteral("  记录数：%1").arg(AdoItem.active() ? AdoItem.recordCount() : 0));
}

void TfrmMPrice_LaL::AdoItemAfterOpen()
{
    framework::TfrmBase1::AdoItemAfterOpen();
    core::TDM& d = dm();
    priceColumns(d, AdoItem);
    Label(AdoItem, QStringLiteral("Type"), {}, false);
    Label(AdoItem, QStringLiteral("ProcessName"), QStringLiteral("工序名称"));
}

} // namespace production
