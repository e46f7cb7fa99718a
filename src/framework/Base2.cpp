#include "framework/Base2.h"
#include "framework/Base2Private.h"

#include "core/Captions.h"
#include "core/GridModel.h"
#include "core/InputMethod.h"
#include "core/Keys.h"
#include "core/OperationLog.h"
#include "core/Rights.h"
#include "core/Sizes.h"
#include "db/EveryRow.h"
#include "db/Schema.h"
#include "framework/Find.h"
#include "framework/FindList.h"
#include "framework/FindProviders.h"
#include "framework/GetProduct.h"
#include "framework/LockedSave.h"
#include "framework/StepError.h"
#include "framework/printing/PrintHeader.h"
#include "framework/printing/PrintService.h"
#include "framework/printing/PrintSettings.h"
#include "framework/printing/ReportServices.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>
#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

namespace framework {

QString TfrmBase2::checkedTable(const QString& name)
{
    if (name.isEmpty() || !db::SchemaInstaller::isSafeIdentifier(name))
        throw db::DbError(QStringLiteral("窗口的数据表名称无效：%1").arg(name));
    return name;
}

QString TfrmBase2::tableOfSql(const db::Dataset& ds)
{
    const QStringList& sql = ds.sql();
    if (sql.size() < 2)
        return {};
    QString line = sql.at(1).trimmed();
    if (!line.startsWith(QLatin1String("FROM "), Qt::CaseInsensitive))
        return {};
    return line.mid(5).trimmed().section(QLatin1Char(' '), 0, 0);
}

bool readsOneTable(const db::Dataset& ds, const QString& table)
{
    const QStringList& sql = ds.sql();
    static const QRegularExpression select(QStringLiteral("^SELECT\\s+(\\*|\\w+(\\s*,\\s*\\w+)*)$"),
                                           QRegularExpression::CaseInsensitiveOption);
    return sql.size() >= 2 && select.match(sql.at(0).trimmed()).hasMatch()
        && sql.at(1).simplified().compare(QStringLiteral("FROM ") + table, Qt::CaseInsensitive) == 0;
}

void keepFirstTwoLines(db::Dataset& ds)
{
    QStringList& sql = ds.sql();
    while (sql.size() > 2)
        sql.removeLast();
}

bool isEditingState(const db::Dataset& ds)
{
    return ds.state() == db::DatasetState::Edit || ds.state() == db::DatasetState::Insert;
}

TfrmBase2::TfrmBase2(core::TDM& dm, const QString& caption, int moduleNo, QObject* parent)
    : QObject(parent), AdoMaster(dm.ADOConnection1), AdoItem(dm.ADOConnection1), ADOQuery1(dm.ADOConnection1),
      m_dm(dm), m_caption(caption), m_tag(moduleNo)
{
    AdoMaster.setName(QStringLiteral("AdoMaster"));
    // Years of bills: the window opens on the first screen of them.
    AdoMaster.setPageSize(kListPageRows);
    AdoItem.setName(QStringLiteral("AdoItem"));
    ADOQuery1.setName(QStringLiteral("ADOQuery1"));
    m_toolStates.insert(QStringLiteral("bbIsPrintPreview"), ToolState{ true, true, true });
    m_status[3] = QStringLiteral(
        "[F6：新建]  [F7：修改]  [Ctrl+S：保存]   [F5：刷新]   [F3：单据查找]   [Ctrl+F：查找记录]...");
    wireDatasets();
    // Until FormShow has read the rights, nothing may be pressed.
    UpdateBillButtons(false);
}

TfrmBase2::~TfrmBase2()
{
    if (m_dm.print.dsPrintItem == &AdoItem) {
        m_dm.print.dsPrintItem = nullptr;
        printing::setSubDetail(m_dm, nullptr);
    }
    if (m_dm.print.dsMaster == &AdoMaster)
        m_dm.print.dsMaster = nullptr;
}

QString editorCaption(const HeaderEditor& e)
{
    QString caption = e.caption.trimmed();
    caption.remove(QRegularExpression(QStringLiteral("\\(&.\\)")));
    while (caption.endsWith(QStringLiteral("：")) || caption.endsWith(QLatin1Char(':')))
        caption.chop(1);
    return caption.trimmed();
}

void TfrmBase2::wireDatasets()
{
    // A header field without a label of its own is named in messages as its
    // editor is captioned.
    AdoMaster.captionOf = [this](const QString& field) {
        for (const HeaderEditor& e : std::as_const(headerEditors))
            if (e.field.compare(field, Qt::CaseInsensitive) == 0)
                return editorCaption(e);
        return QString();
    };
    AdoMaster.afterOpen = [this](db::Dataset&) { AdoMasterAfterOpen(); };
    AdoMaster.onDataChange = [this](db::Dataset& ds) {
        // Fires after every change of the header's row: a value written
        // (after its field handlers), another row, a row read or added.
        m_headerShown.clear();
        if (ds.active() && !ds.isEmpty())
            for (int i = 0; i < ds.fieldCount(); ++i)
                m_headerShown << ds.value(i);
        DataSource2DataChange();
    };
    AdoMaster.onStateChange = [this](db::Dataset&) {
        UpdateBillButtons(editing());
        if (LineSizes && editing() != m_sizesAllShown) {
            m_sizesAllShown = editing();
            Q_EMIT lineColumnsChanged();
        }
    };
    AdoItem.onDataChange = [this](db::Dataset&) { DataSource1DataChange(); };
    AdoItem.afterInsert = [this](db::Dataset&) { AdoItemAfterEdit(); };
    AdoItem.afterEdit = [this](db::Dataset&) { AdoItemAfterEdit(); };
    AdoItem.beforePost = [this](db::Dataset&) { AdoItemBeforePost(); };
    // A line cannot be added while 增行 is off (for instance by moving below
    // the last line of a bill the user may not change).
    AdoItem.beforeInsert = [this](db::Dataset&) {
        if (!toolState(QStringLiteral("bbAdd")).enabled)
            throw db::Abort();
    };
    AdoItem.afterOpen = [this](db::Dataset&) {
        m_typedModels.clear();
        AdoItemAfterOpen();
        // Remember this window's lookup-only columns so that an activation,
        // which empties the shared list, can put them back at once.
        for (int i = 0; i < 8; ++i)
            m_lookupOnly[i] = m_dm.form.LookupOnlyField[i];
    };
}

void TfrmBase2::setCaption(const QString& c)
{
    m_caption = c;
}

// ---- toolbar -------------------------------------------------------------------

QList<ToolItem> TfrmBase2::toolItems() const
{
    TfrmBase2* w = self<TfrmBase2>();
    auto item = [w](const char* name, const QString& caption, const QString& hint, const char* shortcut,
                    void (TfrmBase2::*handler)(), const char* menuOf = "", bool sep = false, bool checkable = false) {
        ToolItem t;
        t.name = QLatin1String(name);
        t.caption = caption;
        t.hint = hint;
        t.shortcut = QLatin1String(shortcut);
        t.menuOf = QLatin1String(menuOf);
        t.separatorBefore = sep;
        t.checkable = checkable;
        t.run = [w, handler] { (w->*handler)(); };
        return t;
    };
    const QString add1 = QStringLiteral("新建单据                      F6");
    const QString add2 = QStringLiteral("复制单据来新建");
    return {
        item("bbAddList", QStringLiteral("新建"), QStringLiteral("新建单据"), "F6", &TfrmBase2::bbAddListClick),
        item("Add_1", add1, add1, "", &TfrmBase2::bbAddListClick, "bbAddList"),
        item("Add_2", add2, add2, "Ctrl+N", &TfrmBase2::Add_2Click, "bbAddList"),
        item("bbEdit", QStringLiteral("修改"), QStringLiteral("修改单据"), "F7", &TfrmBase2::bbEditClick),
        item("bbAlldel", QStringLiteral("删除"), QStringLiteral("删除单据"), "F10", &TfrmBase2::bbAlldelClick),
        item("bbSave", QStringLiteral("保存"), QStringLiteral("保存"), "Ctrl+S", &TfrmBase2::runSave, "", true),
        item("bbCancel", QStringLiteral("取消"), QStringLiteral("取消"), "Ctrl+Z", &TfrmBase2::bbCancelClick),
        item("bbRefresh", QStringLiteral("刷新"), QStringLiteral("刷新"), "F5", &TfrmBase2::bbRefreshClick),
        item("bbCheckup", QStringLiteral("审核"), QStringLiteral("审核"), "F9", &TfrmBase2::bbCheckupClick, "", true),
        item("bbReCheckup", QStringLiteral("反审"), QStringLiteral("反审"), "F9", &TfrmBase2::bbReCheckupClick),
        item("bbQuery", QStringLiteral("查询"), QStringLiteral("查询"), "", &TfrmBase2::bbFilterClick, "", true),
        item("bbFilter", QStringLiteral("查找单据"), QStringLiteral("查找单据"), "F3", &TfrmBase2::bbFilterClick, "bbQuery"),
        item("bbFind", QStringLiteral("查找记录"), QStringLiteral("查找记录"), "Ctrl+F", &TfrmBase2::bbFindClick, "bbQuery"),
        item("bbAdd", QStringLiteral("增行"), QStringLiteral("增行"), "Ctrl+A", &TfrmBase2::bbAddClick, "", true),
        item("bbDel", QStringLiteral("删行"), QStringLiteral("删行"), "Ctrl+D", &TfrmBase2::bbDelClick),
        item("bbFirst", QStringLiteral("最前"), QStringLiteral("最前"), "Alt+Home", &TfrmBase2::bbFirstClick, "", true),
        item("bbPrior", QStringLiteral("向前"), QStringLiteral("向前"), "Ctrl+PgUp", &TfrmBase2::bbPriorClick),
        item("bbNext", QStringLiteral("向后"), QStringLiteral("向后"), "Ctrl+PgDown", &TfrmBase2::bbNextClick),
        item("bbLast", QStringLiteral("最后"), QStringLiteral("最后"), "Alt+End", &TfrmBase2::bbLastClick),
        item("bbSaveAs", QStringLiteral("另存为"), QStringLiteral("另存为"), "Ctrl+E", &TfrmBase2::bbSaveAsClick, "", true),
        item("bbPrints", QStringLiteral("打印"), QStringLiteral("打印"), "", &TfrmBase2::bbPrintClick),
        item("bbIsPrintPreview", QStringLiteral("开启预览"), QStringLiteral("设定是否打印预览"), "",
             &TfrmBase2::bbIsPrintPreviewClick, "bbPrints", false, true),
        item("bbPrintSetup", QStringLiteral("打印设置"), QStringLiteral("打印设置"), "F12", &TfrmBase2::bbPrintSetupClick,
             "bbPrints"),
        item("bbPrint", QStringLiteral("打印"), QStringLiteral("打印"), "Ctrl+P", &TfrmBase2::bbPrintClick, "bbPrints"),
        item("bbExit", QStringLiteral("退出"), QStringLiteral("退出"), "Alt+X", &TfrmBase2::bbExitClick),
    };
}

ToolItem TfrmBase2::printTemplate(const QString& prefix, const QString& name, std::function<void()> run)
{
    ToolItem t;
    t.name = prefix + name;
    t.caption = name;
    t.hint = name;
    t.menuOf = QStringLiteral("bbPrints");
    t.run = std::move(run);
    t.stateOf = QStringLiteral("bbPrint");
    return t;
}

std::function<ToolState(bool)> TfrmBase2::whileEditing() const
{
    const TfrmBase2* w = this;
    return [w](bool) { return ToolState{ w->editing(), true, false }; };
}

std::function<ToolState(bool)> TfrmBase2::whileLinesTyped() const
{
    const TfrmBase2* w = this;
    return [w](bool) { return ToolState{ !w->lineGridReadOnly(), true, false }; };
}

std::function<ToolState(bool)> TfrmBase2::enabledWith(const QString& other) const
{
    const TfrmBase2* w = this;
    return [w, other](bool) { return ToolState{ w->toolState(other).enabled, true, false }; };
}

std::function<ToolState(bool)> TfrmBase2::stateOfTool(const QString& other) const
{
    const TfrmBase2* w = this;
    return [w, other](bool) { return w->toolState(other); };
}

ToolState TfrmBase2::toolState(const QString& itemName) const
{
    return m_toolStates.value(itemName);
}

void TfrmBase2::setToolState(const QString& itemName, const ToolState& s)
{
    m_toolStates.insert(itemName, s);
    Q_EMIT buttonsChanged();
}

namespace {

// The bill is being edited with its sizes off, and may have them switched on.
bool sizesOff(core::TDM& dm, const db::Dataset& master, const QString& sizeUse, bool editing)
{
    return !dm.sys.isNoUseSize && editing && master.hasField(sizeUse) && !master.field(sizeUse).readOnly
        && !master.asBool(sizeUse);
}

// The lines holding a quantity in a size column (the size fields the lines
// were given, one per size of the size list, whatever its name), when every
// one of them is a line of its own whose sizes add up to its quantity ("左脚"
// and "右脚" counting half); -1 when one is not (a totals line spread at
// save, or sizes that were only a breakdown): such lines do not ask for 尺码.
int linesWithSizes(core::TDM& dm, const db::Dataset& lines, const QString& qtyField)
{
    if (!lines.active())
        return 0;
    QList<QPair<int, double>> sizes;   // field, weight
    for (const auto& s : core::SizeList(dm))
        if (const int i = lines.fieldIndex(s.first); i >= 0 && lines.fieldAt(i).tag == core::SizeFieldTag)
            sizes << qMakePair(i, core::SizePairWeight(dm, s.second));
    const int qty = lines.fieldIndex(qtyField.isEmpty() ? QStringLiteral("Qty") : qtyField);
    const int where = lines.fieldIndex(QStringLiteral("WhereSQL"));
    int n = 0;
    for (int row = 0; row < lines.recordCount() && !sizes.isEmpty(); ++row) {
        double sum = 0;
        bool any = false;
        for (const auto& [i, weight] : std::as_const(sizes)) {
            const double v = lines.valueAt(row, i).toDouble();
            sum += v * weight;
            any = any || v != 0;
        }
        if (!any)
            continue;
        if (qty < 0 || std::abs(sum - lines.valueAt(row, qty).toDouble()) > 1e-6
            || (where >= 0 && !lines.valueAt(row, where).toString().trimmed().isEmpty()))
            return -1;
        ++n;
    }
    return n;
}

} // namespace

bool TfrmBase2::runTool(const QString& itemName)
{
    const QList<ToolItem> items = toolItems();
    const auto it = std::find_if(items.cbegin(), items.cend(), [&itemName](const ToolItem& t) { return t.name == itemName; });
    if (it == items.cend() || !it->run)
        return false;
    // Checked again at the run: the item's state may be older than the bill's.
    if (it->pick && !picksAllowed())
        return false;
    return runOwnTool(it->stateOf.isEmpty() ? itemName : it->stateOf, [this, &itemName, it] {
        if (it->checkable) {
            ToolState own = toolState(itemName);
            own.checked = !own.checked;
            setToolState(itemName, own);
        }
        const bool off = it->takesSizes && sizesOff(m_dm, AdoMaster, SizeUseField, editing());
        // Every line counts, those the grid's filter row hides too.
        auto sizedLines = [this] {
            const db::EveryRow all(AdoItem);
            return linesWithSizes(m_dm, AdoItem, m_dm.form.QtyField);
        };
        const int sized = off ? sizedLines() : 0;
        it->run();
        // Lines picked one by one from a source with size quantities (an
        // order's sized lines) would keep their sizes out of sight, and out
        // of the save's split by size, in a bill whose 尺码 is off (the
        // default of a new database): picking them ticks it. Totals lines,
        // and lines whose sizes do not add up, leave it as it is.
        if (off && sized >= 0 && sizesOff(m_dm, AdoMaster, SizeUseField, editing()) && sizedLines() > sized)
            AdoMaster.setValue(SizeUseField, 1);
    });
}

bool TfrmBase2::runOwnTool(const QString& stateOf, const std::function<void()>& handler)
{
    const ToolState st = toolState(stateOf);
    if (!st.enabled || !st.visible)
        return false;
    try {
        takeFormContext();
        handler();
    } catch (const db::Abort&) {
    } catch (const std::exception& e) {
        ShowStepError(m_dm.prompt(), e);
    }
    return true;
}

// ---- state ----------------------------------------------------------------------

bool TfrmBase2::headerEnabled() const { return m_headerEnabled; }
bool TfrmBase2::headerReadOnly() const { return m_headerReadOnly; }
bool TfrmBase2::listEnabled() const { return m_listEnabled; }
bool TfrmBase2::lineGridReadOnly() const { return m_lineGridReadOnly; }

QString TfrmBase2::statusText(int panel) const
{
    return panel >= 0 && panel < 4 ? m_status[panel] : QString();
}

void TfrmBase2::setStatus(int panel, const QString& text)
{
    if (m_status[panel] == text)
        return;
    m_status[panel] = text;
    Q_EMIT statusChanged();
}

ScopeExit TfrmBase2::addingPickedLines(std::function<void()> first)
{
    AdoItem.disableControls();
    return ScopeExit([this, first = std::move(first)] {
        if (first)
            first();
        AdoItem.enableControls();
        setProgress(0, 0);
        core::ActivateIme(m_dm, m_dm.ImeName);
        Q_EMIT linesReloaded();
    });
}

void TfrmBase2::setProgress(int value, int maximum)
{
    m_progress = value;
    m_progressMax = maximum;
    Q_EMIT statusChanged();
}

bool TfrmBase2::editing() const
{
    return isEditingState(AdoMaster);
}

bool TfrmBase2::picksAllowed() const
{
    return editing() && !lineGridReadOnly();
}

bool TfrmBase2::inserting() const
{
    if (AdoMaster.state() == db::DatasetState::Insert)
        return true;
    // A new bill whose save failed has been posted into the cache but was
    // never written: it is still new.
    return AdoMaster.active() && !AdoMaster.isEmpty() && AdoMaster.updateStatus() == db::UpdateStatus::Inserted;
}

bool TfrmBase2::IsLookupOnlyColumn(const QString& field) const
{
    for (const QString& f : m_dm.form.LookupOnlyField)
        if (!f.isEmpty() && f == field)
            return true;
    return false;
}

QString TfrmBase2::currentListNO() const
{
    if (!AdoMaster.active() || AdoMaster.isEmpty() || !AdoMaster.hasField(kListNO))
        return {};
    return AdoMaster.asString(kListNO);
}

QString TfrmBase2::billKeyValue() const
{
    if (!AdoMaster.active() || AdoMaster.isEmpty())
        return {};
    const QString key = m_dm.form.BillKeyField;
    if (!key.isEmpty() && AdoMaster.hasField(key))
        return AdoMaster.asString(key);
    return currentListNO();
}

bool TfrmBase2::billIsAudited() const
{
    return AdoMaster.active() && !AdoMaster.isEmpty() && AdoMaster.hasField(kState) && AdoMaster.asBool(kState);
}

QString TfrmBase2::masterTableName() const { return checkedTable(tableOfSql(AdoMaster)); }
QString TfrmBase2::itemTableName() const { return checkedTable(tableOfSql(AdoItem)); }

QString TfrmBase2::contextItemTable() const
{
    const QString t = m_dm.form.ItemTable;
    return t.isEmpty() ? itemTableName() : checkedTable(t);
}

// ---- show, activation, lines -------------------------------------------------------

void TfrmBase2::FormCreate()
{
    m_dm.form.ReportName.clear();
}

void TfrmBase2::FormShow()
{
    ReloadLines = true;
    m_formShown = true;
    m_dm.form.ReportName = m_caption;
    Rights = core::GetModuleRights(m_dm, QString::number(m_tag));
    ToolState preview = toolState(QStringLiteral("bbIsPrintPreview"));
    preview.checked = core::ReadPrintPreview(m_dm, m_dm.UserConfigFile);
    m_toolStates.insert(QStringLiteral("bbIsPrintPreview"), preview);

    // Every open bill, and the audited ones of the last BillDays days. The
    // date goes in as an ISO literal so that it compares as a date on both
    // back ends.
    const QDate from = m_dm.clk().today().addDays(-m_dm.sys.BillDays);
    const QString since = m_dm.conn().dialect().dateTimeLiteral(QDateTime(from, QTime(0, 0, 1)));
    AdoMaster.close();
    addLineSizeFields();
    keepFirstTwoLines(AdoMaster);
    AdoMaster.sql() << QStringLiteral("WHERE ((State = 0) OR (State is Null) OR (State = 1 And Create_Date >=%1))")
                           .arg(since)
                    << m_dm.form.ListTailSQL;
    AdoMaster.open();

    core::ActivateIme(m_dm, m_dm.ImeName);
    BillFilter.clear();
    InitNoCopyFields();
    UpdateBillButtons(editing());
}

void TfrmBase2::ShowOnlyBill(const QString& listNO)
{
    AdoMaster.close();
    keepFirstTwoLines(AdoMaster);
    AdoMaster.sql() << QStringLiteral("WHERE ListNO = %1").arg(db::quoted(listNO)) << QStringLiteral("ORDER BY ListNO");
    AdoMaster.open();
    UpdateBillButtons(editing());
}

void TfrmBase2::FormActivate()
{
    core::FormContext& f = m_dm.form;
    f.ItemTable.clear();
    f.MasterTable.clear();
    f.FindView.clear();
    f.ListTailSQL.clear();
    for (QString& s : f.PreAuditSQL)
        s.clear();
    for (QString& s : f.PostAuditSQL)
        s.clear();
    f.BillKeyField = kListNO;
    core::ClearLookupOnlyFields(m_dm);
    // The shared list now describes this window again: its lines are shown
    // right away, so their lookup-only columns must be blocked right away
    // too, not only from the next reopening of the lines.
    for (int i = 0; i < 8; ++i)
        f.LookupOnlyField[i] = m_lookupOnly[i];
    m_dm.print.dsPrintItem = &AdoItem;
    m_dm.print.dsMaster = &AdoMaster;
    printing::setSubDetail(m_dm, nullptr);
    f.ReportName = m_caption;
    f.Owner = this;
}

bool TfrmBase2::ReadHeaderLists()
{
    bool changed = false;
    for (HeaderEditor& e : headerEditors) {
        if (e.listType.isEmpty())
            continue;
        QStringList items;
        for (const QVariantMap& r :
             m_dm.conn().rows(QStringLiteral("SELECT SystemName FROM T_System WHERE SystemType = :t ORDER BY SystemNO"),
                              { { QStringLiteral("t"), e.listType } }))
            items << r.first().toString();
        if (items != e.pickList) {
            e.pickList = items;
            changed = true;
        }
    }
    return changed;
}

QString TfrmBase2::emptyListHint(const QString& field) const
{
    for (const HeaderEditor& e : headerEditors) {
        if (e.field.compare(field, Qt::CaseInsensitive) != 0)
            continue;
        if (!e.listHome.isEmpty())
            return QStringLiteral("“%1”只接受已建立的资料，输入的名称找不到时不会保留：请先在 %2，再按“…”选取。")
                .arg(editorCaption(e), e.listHome);
        if (e.listType.isEmpty() || !e.pickList.isEmpty())
            continue;
        // A box that takes typed text need not wait for the list.
        if (e.kind == EditorKind::Combo)
            return QStringLiteral("“%1”的选项还是空的：可以直接在框中输入，或先在 基础信息 → 基础资料设定 中增加“%1”。").arg(e.listType);
        return QStringLiteral("“%1”的选项还是空的，请先在 基础信息 → 基础资料设定 中增加“%1”。").arg(e.listType);
    }
    return {};
}

QString TfrmBase2::withListHint(const QString& refusal, const QString& field)
{
    ReadHeaderLists();
    const QString hint = emptyListHint(field);
    return hint.isEmpty() ? refusal : refusal + QLatin1Char('\n') + hint;
}

void TfrmBase2::takeFormContext()
{
    if (m_formShown && m_dm.form.Owner != this)
        FormActivate();
}

void TfrmBase2::AdoMasterAfterOpen()
{
    // Title sorting of the bill list is the view's (every data column sorts).
    // A date the header takes as a day (a date box) reads as a day in the
    // bill list too, a bill just begun included, whose date holds the
    // moment it was begun.
    for (const HeaderEditor& e : headerEditors) {
        if (e.kind != EditorKind::Date || !AdoMaster.hasField(e.field))
            continue;
        db::FieldDef& f = AdoMaster.field(e.field);
        if (f.type == db::FieldType::DateTime && f.displayFormat.trimmed().isEmpty())
            f.displayFormat = QStringLiteral("yyyy-MM-dd");
    }
}

void TfrmBase2::AdoItemAfterOpen() {}

void TfrmBase2::DataSource2DataChange()
{
    if (!editing())
        LoadBillDetail();
    // Ticking the bill's sizes or choosing another size type relabels the
    // lines at once.
    if (ReloadLines && m_holdReload == 0 && sizeTypeChanged())
        LoadGridLayout();
    UpdateBillButtons(editing());
}

QVariant TfrmBase2::headerValueBefore(const QString& field) const
{
    const int i = AdoMaster.fieldIndex(field);
    return i >= 0 && i < m_headerShown.size() ? m_headerShown.at(i) : QVariant();
}

bool TfrmBase2::typedHeaderProvider(const QString& field, int& number, QString& name)
{
    const QString typed = AdoMaster.asString(field).trimmed();
    name = typed;
    number = typed.isEmpty() ? 0 : framework::FindProvider(dm(), 0, name);
    return number != 0 || typed.isEmpty();
}

void TfrmBase2::DataSource1DataChange()
{
    // Lines that may not be added are refused before they appear
    // (AdoItem.beforeInsert), so nothing is left to cancel here.
    // Runs for every line a bulk copy adds: no format string to read.
    setStatus(1, QStringLiteral("  记录数：") + QString::number(AdoItem.active() ? AdoItem.recordCount() : 0));
}

void TfrmBase2::AdoItemAfterEdit()
{
    if (AdoMaster.active() && !AdoMaster.isEmpty() && AdoMaster.state() == db::DatasetState::Browse)
        AdoMaster.edit();
}

void TfrmBase2::AdoItemBeforePost()
{
    const int field = AdoItem.fieldIndex(kListNO);
    if (field < 0 || !AdoMaster.active() || AdoMaster.isEmpty())
        return;
    // A line that carries the bill's number already (every line after the
    // first post, each line of a bulk copy) is left alone: setting it again
    // would only run the field's events once more per line.
    const QVariant listNO = AdoMaster.value(kListNO);
    const QVariant held = AdoItem.value(field);
    if (held.toString() != listNO.toString() || held.isNull() != listNO.isNull())
        AdoItem.setValue(field, listNO, true);
    linkTypedModel();
}

void TfrmBase2::linkTypedModel()
{
    if (!LinkTypedModels || !AdoItem.active() || !isEditingState(AdoItem))
        return;
    const QList<SourceModel> kept = keptSourceModels();
    HeldProduct held;
    if (!kept.isEmpty())
        held = [this, &kept](const db::Dataset& lines) { return HeldSourceProduct(m_dm, kept, lines); };
    LinkTypedModel(m_dm, AdoItem, m_typedModels, TypedModelCostPrice, held);
}

QList<SourceModel> TfrmBase2::keptSourceModels() const { return {}; }

void TfrmBase2::reopenForBill(db::Dataset& ds)
{
    ds.close();
    keepFirstTwoLines(ds);
    ds.sql() << QStringLiteral("WHERE ListNO=") + db::quoted(currentListNO());
    ds.open();
}

void TfrmBase2::LoadBillDetail()
{
    if (!ReloadLines || m_holdReload > 0)
        return;
    reopenForBill(AdoItem);
    showLoadedLines();
}

ScopeExit TfrmBase2::holdReload()
{
    ++m_holdReload;
    return ScopeExit([this] { --m_holdReload; });
}

void TfrmBase2::showLoadedLines()
{
    setStatus(0, QStringLiteral("  单据数：%1").arg(rowsShownText(AdoMaster)));
    LoadGridLayout();
}

void TfrmBase2::LoadGridLayout()
{
    if (!AdoItem.active())
        return;
    applyLineSizeType();
    if (m_dm.UserConfigFile.isEmpty())
        lineLayout = GridLayout::fromDataset(AdoItem);
    else
        lineLayout = GridLayout::loadForDataset(m_dm.UserConfigFile, m_dm.form.ReportName, AdoItem);
    Q_EMIT linesReloaded();
}

void TfrmBase2::UpdateBillButtons(bool editing)
{
    BillButtonInput in;
    in.rights = Rights;
    in.editing = editing;
    in.inserting = inserting();
    in.empty = !AdoMaster.active() || AdoMaster.isEmpty();
    in.audited = billIsAudited();
    const BillButtonStates s = ComputeBillButtons(in);
    for (auto it = s.tools.cbegin(); it != s.tools.cend(); ++it) {
        ToolState& t = m_toolStates[it.key()];   // its check state stays
        t.enabled = it.value().enabled;
        t.visible = it.value().visible;
    }
    m_headerEnabled = s.headerEnabled;
    m_listEnabled = s.listEnabled;
    m_lineGridReadOnly = s.lineGridReadOnly;
    SetHeaderReadOnly(s.headerReadOnly);
    // The window's own tools, each by the rule its tool table gives it; a
    // pick besides only while the bill is edited.
    for (const ToolItem& t : toolItems()) {
        if (!t.state && !t.pick)
            continue;
        ToolState own = t.state ? t.state(editing) : ToolState{};
        if (t.pick && !(editing && picksAllowed()))
            own.enabled = false;
        setToolState(t.name, own);
    }
}

void TfrmBase2::SetHeaderReadOnly(bool flag)
{
    // Applies to every header editor whose Tag is not 8; the view combines it
    // with the editor's own readOnly declaration.
    m_headerReadOnly = flag;
    Q_EMIT buttonsChanged();
}

// ---- line editing and navigation ---------------------------------------------------

void TfrmBase2::bbAddClick()
{
    if (!AdoMaster.active() || AdoMaster.isEmpty())
        return;
    Q_EMIT focusLines();
    if (AdoMaster.state() == db::DatasetState::Browse)
        AdoMaster.edit();
    AdoItem.append();
}

void TfrmBase2::bbEditClick()
{
    Q_EMIT focusLines();
    if (AdoItem.active() && !AdoItem.isEmpty())
        AdoItem.edit();
}

void TfrmBase2::bbDelClick()
{
    if (!AdoItem.active() || AdoItem.isEmpty())
        return;
    if (AdoMaster.state() == db::DatasetState::Browse)
        AdoMaster.edit();
    AdoItem.remove();
}

void TfrmBase2::bbFirstClick() { AdoMaster.first(); }
void TfrmBase2::bbPriorClick() { AdoMaster.prior(); }
void TfrmBase2::bbNextClick() { AdoMaster.next(); }
void TfrmBase2::bbLastClick() { AdoMaster.last(); }

void TfrmBase2::bbRefreshClick()
{
    setProgress(0, 0);
    AdoMaster.close();
    AdoMaster.open();
}

void TfrmBase2::bbExitClick()
{
    Q_EMIT closeRequested();
}

void TfrmBase2::Timer1Timer() { AuditRepeatWindow = false; }
void TfrmBase2::Timer2Timer() { UnauditRepeatWindow = false; }

} // namespace framework
