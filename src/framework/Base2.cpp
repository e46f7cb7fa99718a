#include "framework/Base2.h"

#include "core/Captions.h"
#include "core/GridModel.h"
#include "core/InputMethod.h"
#include "core/Keys.h"
#include "core/OperationLog.h"
#include "core/Rights.h"
#include "core/Sizes.h"
#include "db/Schema.h"
#include "framework/Find.h"
#include "framework/FindList.h"
#include "framework/LockedSave.h"
#include "framework/StepError.h"
#include "framework/printing/PrintHeader.h"
#include "framework/printing/PrintService.h"
#include "framework/printing/PrintSettings.h"
#include "framework/printing/ReportServices.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>
#include <functional>
#include <utility>

namespace framework {

namespace {

const QString kListNO = QStringLiteral("ListNO");
const QString kState = QStringLiteral("State");
constexpr qint64 kRepeatWindowMs = 5000;

// Runs its step when the scope ends, also by an exception.
class AtExit {
public:
    explicit AtExit(std::function<void()> f) : m_f(std::move(f)) {}
    ~AtExit() { m_f(); }
    AtExit(const AtExit&) = delete;
    AtExit& operator=(const AtExit&) = delete;

private:
    std::function<void()> m_f;
};

} // namespace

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

namespace {

// "SELECT *" or a plain list of columns over "FROM <table>" alone: rows of
// that query show nothing but the table's own columns.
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

} // namespace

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

void TfrmBase2::wireDatasets()
{
    AdoMaster.afterOpen = [this](db::Dataset&) { AdoMasterAfterOpen(); };
    AdoMaster.onDataChange = [this](db::Dataset&) { DataSource2DataChange(); };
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
    auto item = [](const char* name, const QString& caption, const QString& hint, const char* shortcut,
                   const char* menuOf = "", bool sep = false, bool checkable = false) {
        ToolItem t;
        t.name = QLatin1String(name);
        t.caption = caption;
        t.hint = hint;
        t.shortcut = QLatin1String(shortcut);
        t.menuOf = QLatin1String(menuOf);
        t.separatorBefore = sep;
        t.checkable = checkable;
        return t;
    };
    const QString add1 = QStringLiteral("新建单据                      F6");
    const QString add2 = QStringLiteral("复制单据来新建");
    return {
        item("bbAddList", QStringLiteral("新建"), QStringLiteral("新建单据"), "F6"),
        item("Add_1", add1, add1, "", "bbAddList"),
        item("Add_2", add2, add2, "Ctrl+N", "bbAddList"),
        item("bbEdit", QStringLiteral("修改"), QStringLiteral("修改单据"), "F7"),
        item("bbAlldel", QStringLiteral("删除"), QStringLiteral("删除单据"), "F10"),
        item("bbSave", QStringLiteral("保存"), QStringLiteral("保存"), "Ctrl+S", "", true),
        item("bbCancel", QStringLiteral("取消"), QStringLiteral("取消"), "Ctrl+Z"),
        item("bbRefresh", QStringLiteral("刷新"), QStringLiteral("刷新"), "F5"),
        item("bbCheckup", QStringLiteral("审核"), QStringLiteral("审核"), "F9", "", true),
        item("bbReCheckup", QStringLiteral("反审"), QStringLiteral("反审"), "F9"),
        item("bbQuery", QStringLiteral("查询"), QStringLiteral("查询"), "", "", true),
        item("bbFilter", QStringLiteral("查找单据"), QStringLiteral("查找单据"), "F3", "bbQuery"),
        item("bbFind", QStringLiteral("查找记录"), QStringLiteral("查找记录"), "Ctrl+F", "bbQuery"),
        item("bbAdd", QStringLiteral("增行"), QStringLiteral("增行"), "Ctrl+A", "", true),
        item("bbDel", QStringLiteral("删行"), QStringLiteral("删行"), "Ctrl+D"),
        item("bbFirst", QStringLiteral("最前"), QStringLiteral("最前"), "Alt+Home", "", true),
        item("bbPrior", QStringLiteral("向前"), QStringLiteral("向前"), "Ctrl+PgUp"),
        item("bbNext", QStringLiteral("向后"), QStringLiteral("向后"), "Ctrl+PgDown"),
        item("bbLast", QStringLiteral("最后"), QStringLiteral("最后"), "Alt+End"),
        item("bbSaveAs", QStringLiteral("另存为"), QStringLiteral("另存为"), "Ctrl+E", "", true),
        item("bbPrints", QStringLiteral("打印"), QStringLiteral("打印"), ""),
        item("bbIsPrintPreview", QStringLiteral("开启预览"), QStringLiteral("设定是否打印预览"), "", "bbPrints", false,
             true),
        item("bbPrintSetup", QStringLiteral("打印设置"), QStringLiteral("打印设置"), "F12", "bbPrints"),
        item("bbPrint", QStringLiteral("打印"), QStringLiteral("打印"), "Ctrl+P", "bbPrints"),
        item("bbExit", QStringLiteral("退出"), QStringLiteral("退出"), "Alt+X"),
    };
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

bool TfrmBase2::runTool(const QString& itemName)
{
    static const QHash<QString, void (TfrmBase2::*)()> handlers = {
        { QStringLiteral("bbAddList"), &TfrmBase2::bbAddListClick },
        { QStringLiteral("Add_1"), &TfrmBase2::bbAddListClick },
        { QStringLiteral("Add_2"), &TfrmBase2::Add_2Click },
        { QStringLiteral("bbEdit"), &TfrmBase2::bbEditClick },
        { QStringLiteral("bbAlldel"), &TfrmBase2::bbAlldelClick },
        { QStringLiteral("bbSave"), &TfrmBase2::bbSaveClick },
        { QStringLiteral("bbCancel"), &TfrmBase2::bbCancelClick },
        { QStringLiteral("bbRefresh"), &TfrmBase2::bbRefreshClick },
        { QStringLiteral("bbCheckup"), &TfrmBase2::bbCheckupClick },
        { QStringLiteral("bbReCheckup"), &TfrmBase2::bbReCheckupClick },
        { QStringLiteral("bbQuery"), &TfrmBase2::bbFilterClick },
        { QStringLiteral("bbFilter"), &TfrmBase2::bbFilterClick },
        { QStringLiteral("bbFind"), &TfrmBase2::bbFindClick },
        { QStringLiteral("bbAdd"), &TfrmBase2::bbAddClick },
        { QStringLiteral("bbDel"), &TfrmBase2::bbDelClick },
        { QStringLiteral("bbFirst"), &TfrmBase2::bbFirstClick },
        { QStringLiteral("bbPrior"), &TfrmBase2::bbPriorClick },
        { QStringLiteral("bbNext"), &TfrmBase2::bbNextClick },
        { QStringLiteral("bbLast"), &TfrmBase2::bbLastClick },
        { QStringLiteral("bbSaveAs"), &TfrmBase2::bbSaveAsClick },
        { QStringLiteral("bbIsPrintPreview"), &TfrmBase2::bbIsPrintPreviewClick },
        { QStringLiteral("bbPrintSetup"), &TfrmBase2::bbPrintSetupClick },
        { QStringLiteral("bbPrint"), &TfrmBase2::bbPrintClick },
        { QStringLiteral("bbPrints"), &TfrmBase2::bbPrintClick },
        { QStringLiteral("bbExit"), &TfrmBase2::bbExitClick },
    };
    const auto h = handlers.constFind(itemName);
    if (h == handlers.constEnd())
        return false;
    ToolState st = toolState(itemName);
    if (!st.enabled || !st.visible)
        return false;
    bool checkable = false;
    for (const ToolItem& t : toolItems())
        if (t.name == itemName)
            checkable = t.checkable;
    if (checkable) {
        st.checked = !st.checked;
        setToolState(itemName, st);
    }
    try {
        (this->*(h.value()))();
    } catch (const db::Abort&) {
    } catch (const std::exception& e) {
        ShowStepError(m_dm.prompt(), e);
    }
    return true;
}

bool TfrmBase2::runOwnTool(const QString& itemName, const std::function<void()>& handler, const QString& stateOf)
{
    const ToolState st = toolState(stateOf.isEmpty() ? itemName : stateOf);
    if (!st.enabled || !st.visible)
        return false;
    try {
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
}

void TfrmBase2::AdoMasterAfterOpen()
{
    // Title sorting of the bill list is the view's (every data column sorts).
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

void TfrmBase2::DataSource1DataChange()
{
    // Lines that may not be added are refused before they appear
    // (AdoItem.beforeInsert), so nothing is left to cancel here.
    setStatus(1, QStringLiteral("  记录数：%1").arg(AdoItem.active() ? AdoItem.recordCount() : 0));
}

void TfrmBase2::AdoItemAfterEdit()
{
    if (AdoMaster.active() && !AdoMaster.isEmpty() && AdoMaster.state() == db::DatasetState::Browse)
        AdoMaster.edit();
}

void TfrmBase2::AdoItemBeforePost()
{
    if (AdoItem.hasField(kListNO) && AdoMaster.active() && !AdoMaster.isEmpty())
        AdoItem.setValue(kListNO, AdoMaster.value(kListNO), true);
}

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

// ---- new, save, cancel, close --------------------------------------------------------

void TfrmBase2::bbAddListClick()
{
    m_listEnabled = false;
    AdoMaster.append();
    try {
        AdoMaster.setValue(kListNO, core::AllocateListNO(m_dm), true);
    } catch (...) {
        AdoMaster.cancel();
        throw;
    }
    AdoMaster.setValue(kState, 0, true);
    AdoMaster.setValue(QStringLiteral("Creator"), m_dm.CurrentUserName, true);
    AdoMaster.setValue(QStringLiteral("Create_Date"), m_dm.clk().now(), true);
    LoadBillDetail();
    core::WriteOperationLog(m_dm, m_caption, QStringLiteral("新增单据") + billKeyValue());
    m_headerEnabled = true;
    Q_EMIT buttonsChanged();
}

void TfrmBase2::writeBill()
{
    const QString lines = itemTableName();
    // Only lines this save inserted are sure to be what the table holds: a
    // line read earlier may have been changed since by another workstation
    // in a column this save did not write.
    bool allNew = AdoItem.active() && !AdoItem.canFetchMore() && !AdoItem.filtered() && !AdoItem.hasGridFilter();
    for (int r = 0; allNew && r < AdoItem.recordCount(); ++r)
        allNew = AdoItem.updateStatusAt(r) == db::UpdateStatus::Inserted;
    const bool asWritten = AdoItem.applyUpdates(lines);
    m_linesAsWritten = allNew && asWritten && readsOneTable(AdoItem, lines);
    AdoMaster.applyUpdates(masterTableName(), { kListNO });
}

bool TfrmBase2::saveUnique(const std::function<void()>& write, const QString& extraCondition,
                           const std::function<QString()>& furtherTest)
{
    const QString number = billKeyValue();
    const QString listNO = currentListNO();
    const QString table = m_dm.form.MasterTable.isEmpty() ? masterTableName() : checkedTable(m_dm.form.MasterTable);
    QString refusal;
    ++m_holdReload;
    try {
        refusal = SaveUnderLock(
            m_dm.conn(), table, { number },
            [&] {
                if (!core::CheckUniqueValue(m_dm, number, listNO, extraCondition))
                    return furtherTest ? furtherTest() : QString();
                return QStringLiteral("单据编号必须唯一，不能重复使用编号 \"%1\" 。\n请修改后再进行保存操作。").arg(number);
            },
            write);
    } catch (...) {
        --m_holdReload;
        // The rollback put the cached changes back; the bill stays in
        // editing so the user can correct it and save again.
        if (AdoMaster.active() && AdoMaster.state() == db::DatasetState::Browse && AdoMaster.hasPendingUpdates())
            AdoMaster.edit();
        UpdateBillButtons(editing());
        throw;
    }
    --m_holdReload;
    if (refusal.isEmpty())
        return true;
    // Shown only now: the lock is gone, the other workstation is not kept
    // waiting behind a message box.
    m_dm.prompt().message(refusal, QStringLiteral("提示"), core::Icon::Warning, core::Ok, core::Ok);
    return false;
}

void TfrmBase2::bbSaveClick()
{
    Q_EMIT focusLines();
    m_linesAsWritten = false;
    if (!saveUnique([this] { writeBill(); }))
        return;
    if (std::exchange(m_linesAsWritten, false) && ReloadLines && m_holdReload == 0) {
        // The lines hold what the table now holds: reading them again would
        // bring nothing new, so they are shown as a fresh read shows them.
        AdoItem.first();
        showLoadedLines();
    } else {
        LoadBillDetail();
    }
    UpdateBillButtons(editing());
}

void TfrmBase2::discardLines()
{
    if (isEditingState(AdoItem))
        AdoItem.cancel();
    AdoItem.cancelUpdates();
}

void TfrmBase2::bbCancelClick()
{
    giveKeyBack();
    ++m_holdReload;
    {
        AtExit release([this] { --m_holdReload; });
        discardLines();
        if (isEditingState(AdoMaster))
            AdoMaster.cancel();
        AdoMaster.cancelUpdates();
    }
    // The bill is back to its stored state whatever the reload says; a lost
    // connection is reported by the reload's error.
    AtExit buttons([this] { UpdateBillButtons(editing()); });
    LoadBillDetail();
}

void TfrmBase2::giveKeyBack()
{
    try {
        ReleaseListNO();
    } catch (const std::exception&) {
        // Best effort: a key not given back is only skipped. Cancelling and
        // closing must finish even when the database is gone.
    }
}

void TfrmBase2::ReleaseListNO()
{
    const QString key = inserting() ? currentListNO() : QString();
    if (key.isEmpty())
        return;
    m_dm.conn().exec(QStringLiteral("insert into UntappedListNO(ListNO) values(:ListNO)"),
                     { { kListNO, key } });
}

bool TfrmBase2::FormCloseQuery()
{
    if (!editing() || !AdoItem.active() || AdoItem.isEmpty()) {
        giveKeyBack();
        return true;
    }
    const int answer = m_dm.prompt().message(QStringLiteral("是否保存对单据 %1 的更改？").arg(billKeyValue()),
                                             core::AppTitle, core::Icon::Warning,
                                             core::Yes | core::No | core::Cancel, core::Yes);
    if (answer == core::Yes) {
        // The window's own save, with its checks, the uniqueness test and one
        // transaction; when it does not go through the window stays open
        // with the edits.
        try {
            bbSaveClick();
        } catch (const db::Abort&) {
            return false;
        } catch (const std::exception& e) {
            ShowStepError(m_dm.prompt(), e);
            return false;
        }
        return !editing() && !AdoMaster.hasPendingUpdates() && !AdoItem.hasPendingUpdates();
    }
    if (answer == core::No) {
        giveKeyBack();
        return true;
    }
    return false;
}

void TfrmBase2::FormClose()
{
    if (m_dm.print.dsPrintItem == &AdoItem) {
        m_dm.print.dsPrintItem = nullptr;
        printing::setSubDetail(m_dm, nullptr);   // this window's, bound after its activation
    }
    if (m_dm.print.dsMaster == &AdoMaster)
        m_dm.print.dsMaster = nullptr;
    ++m_holdReload;
    AdoItem.close();
    AdoMaster.close();
    --m_holdReload;
}

bool TfrmBase2::closeWindow()
{
    if (!FormCloseQuery())
        return false;
    FormClose();
    return true;
}

// ---- audit, un-audit, delete -------------------------------------------------------

void TfrmBase2::runSharedStatements(bool withPreAudit)
{
    db::Connection& c = m_dm.conn();
    const QStringList shared = qryShare;
    qryShare.clear();
    for (const QString& s : shared)
        if (!s.trimmed().isEmpty())
            c.execScript(s);
    if (!withPreAudit)
        return;
    for (QString& slot : m_dm.form.PreAuditSQL) {
        const QString s = slot;
        slot.clear();
        if (!s.trimmed().isEmpty())
            c.execScript(s);
    }
}

void TfrmBase2::runPostAudit()
{
    for (QString& slot : m_dm.form.PostAuditSQL) {
        const QString s = slot;
        slot.clear();
        if (!s.trimmed().isEmpty())
            m_dm.conn().execScript(s);
    }
}

bool TfrmBase2::checkStoredState(int refusedState, const QString& refusal)
{
    db::Connection& c = m_dm.conn();
    QString sql = QStringLiteral("SELECT State FROM %1 WHERE ListNO = :l").arg(masterTableName());
    if (c.dialect().isPostgres())
        sql += QStringLiteral(" FOR UPDATE");   // a second workstation waits here, then sees the new state
    QSqlQuery q = c.query(sql, { { QStringLiteral("l"), currentListNO() } });
    QString text;
    if (!q.next())
        text = QStringLiteral("该单据已被其他用户删除，请刷新后再操作！");
    else if ((q.value(0).toInt() == 1 ? 1 : 0) == refusedState)
        text = refusal;
    if (text.isEmpty())
        return true;
    m_dm.prompt().message(text, QStringLiteral("提示"), core::Icon::Information, core::Ok, core::Ok);
    return false;
}

void TfrmBase2::moveBackTo(bool wantAudited)
{
    LastListNO = currentListNO();
    AdoMaster.disableControls();
    {
        AtExit enable([this] { AdoMaster.enableControls(); });
        while (AdoMaster.recNo() > 1) {
            AdoMaster.prior();
            if (AdoMaster.asBool(kState) == wantAudited)
                break;
        }
    }
    if (AdoMaster.asBool(kState) != wantAudited)
        AdoMaster.locate(kListNO, LastListNO);
}

void TfrmBase2::auditOrUnaudit(bool audit)
{
    // Side effects of this step never outlive it, whatever happens.
    AtExit clearShared([this] {
        qryShare.clear();
        for (QString& s : m_dm.form.PreAuditSQL)
            s.clear();
        for (QString& s : m_dm.form.PostAuditSQL)
            s.clear();
    });
    if (!AdoMaster.active() || AdoMaster.isEmpty())
        return;
    const QString number = billKeyValue();
    const QString question = audit ? QStringLiteral("单据审核后不能再修改，真的要审核\n编号为 %1 的单据吗？")
                                   : QStringLiteral("单据反审后允许再次更改，真的要反审\n编号为 %1 的单据吗？");
    if (m_dm.prompt().message(question.arg(number), audit ? QStringLiteral("审核单据") : QStringLiteral("反审单据"),
                              core::Icon::Question, core::Ok | core::Cancel, core::Ok)
        != core::Ok)
        return;
    const QString button = audit ? QStringLiteral("bbCheckup") : QStringLiteral("bbReCheckup");
    ToolState st = toolState(button);
    st.enabled = false;
    setToolState(button, st);
    AtExit buttons([this] { UpdateBillButtons(editing()); });

    if (audit && (!AdoItem.active() || AdoItem.isEmpty())) {
        m_dm.prompt().message(QStringLiteral("本单据中没有明细数据，不能进行审核！"), QStringLiteral("提示"),
                              core::Icon::Information, core::Ok, core::Ok);
        return;
    }

    ReloadLines = false;
    try {
        db::Transaction t(m_dm.conn());
        // Re-read inside the transaction: a second press, or another
        // workstation, must not run the side effects twice.
        if (!checkStoredState(audit ? 1 : 0, audit ? QStringLiteral("该单据已经审核，不能重复审核！")
                                                   : QStringLiteral("该单据尚未审核，不能反审！"))) {
            t.rollback();
            ReloadLines = true;
            AdoMaster.refresh();
            return;
        }
        runSharedStatements(audit);
        AdoMaster.edit();
        if (audit) {
            AdoMaster.setValue(kState, 1, true);
            AdoMaster.setValue(QStringLiteral("Checker"), m_dm.CurrentUserName, true);
            AdoMaster.setValue(QStringLiteral("Check_Date"), m_dm.clk().now(), true);
        } else {
            AdoMaster.setValue(kState, 0, true);
            AdoMaster.setValue(QStringLiteral("Checker"), QVariant(), true);
            AdoMaster.setValue(QStringLiteral("Check_Date"), QVariant(), true);
        }
        AdoMaster.applyUpdates(masterTableName(), { kListNO });
        if (audit)
            runPostAudit();
        core::WriteOperationLog(m_dm, m_caption, (audit ? QStringLiteral("审核单据") : QStringLiteral("单据反审")) + number);
        t.commit();
    } catch (...) {
        ReloadLines = true;
        // The database kept the old state: so must the window, or a later
        // save would write the rolled-back state.
        if (isEditingState(AdoMaster))
            AdoMaster.cancel();
        AdoMaster.cancelUpdates();
        throw;
    }

    const qint64 now = m_dm.clk().msecsSinceStart();
    if (audit) {
        if (AuditRepeatWindow && m_auditAt >= 0 && now - m_auditAt < kRepeatWindowMs)
            moveBackTo(false);
        m_auditAt = now;
        AuditRepeatWindow = true;
    } else {
        if (UnauditRepeatWindow && m_unauditAt >= 0 && now - m_unauditAt < kRepeatWindowMs)
            moveBackTo(true);
        m_unauditAt = now;
        UnauditRepeatWindow = true;
    }
    ReloadLines = true;
    LoadBillDetail();
}

void TfrmBase2::bbCheckupClick() { auditOrUnaudit(true); }
void TfrmBase2::bbReCheckupClick() { auditOrUnaudit(false); }

void TfrmBase2::deleteBillRows(const QString& listNO)
{
    m_dm.conn().exec(QStringLiteral("DELETE FROM %1\nWHERE ListNO=%2").arg(contextItemTable(), db::quoted(listNO)));
}

void TfrmBase2::bbAlldelClick()
{
    AtExit clearShared([this] { qryShare.clear(); });
    if (!AdoMaster.active() || AdoMaster.isEmpty())
        return;
    const QString number = billKeyValue();
    if (m_dm.prompt().message(QStringLiteral("单据删除后不能再恢复，真的要删除\n编号为 %1 的单据吗？").arg(number),
                              QStringLiteral("删除单据"), core::Icon::Warning, core::Yes | core::No, core::No)
        != core::Yes)
        return;
    const QString listNO = currentListNO();
    ++m_holdReload;
    try {
        db::Transaction t(m_dm.conn());
        // An audited bill is never deleted, even when another workstation
        // audited it after this list was read.
        if (!checkStoredState(1, QStringLiteral("该单据已经审核，不能删除！"))) {
            t.rollback();
            --m_holdReload;
            AdoMaster.refresh();
            return;
        }
        runSharedStatements(false);
        deleteBillRows(listNO);
        core::WriteOperationLog(m_dm, m_caption, QStringLiteral("删除单据") + number);
        AdoMaster.remove();
        AdoMaster.applyUpdates(masterTableName(), { kListNO });
        t.commit();
    } catch (...) {
        // The database kept the bill: the cache must too, or the removal would
        // stay pending and the next save of any bill would write it, leaving
        // this bill's lines behind. The list held nothing else to write (a
        // bill is deleted only while none is being edited).
        if (isEditingState(AdoMaster))
            AdoMaster.cancel();
        AdoMaster.cancelUpdates();
        AdoMaster.locate(kListNO, listNO);
        --m_holdReload;
        LoadBillDetail();
        UpdateBillButtons(editing());
        throw;
    }
    --m_holdReload;
    LoadBillDetail();
    UpdateBillButtons(editing());
}

// ---- copy, find, print, export ------------------------------------------------------

void TfrmBase2::InitNoCopyFields()
{
    for (QString& s : NoCopyFields)
        s.clear();
    NoCopyFields[0] = QStringLiteral("ID");
    NoCopyFields[1] = kListNO;
    NoCopyFields[2] = QStringLiteral("DetailNO");
}

bool TfrmBase2::IsCopyableField(const QString& name) const
{
    for (const QString& s : NoCopyFields)
        if (s == name)
            return false;
    return true;
}

void TfrmBase2::Add_2Click()
{
    QString number;
    if (!m_dm.prompt().input(QStringLiteral("复制单据"), QStringLiteral("请输入被复制的单据号码"), number))
        return;
    std::unique_ptr<db::Dataset> source = core::OpenItemsOfBillNO(m_dm, number, BillFilter);
    if (!source)
        return;
    // Stored fields only, and only those the source lines carry (a column the
    // window adds for display has nothing to copy from).
    // The sizes go in first: each one totals the line anew, and the quantity
    // copied after them stands as the source stored it (a line without sizes
    // keeps its quantity).
    QStringList sizes, fields;
    for (int i = 0; i < AdoItem.fieldCount(); ++i) {
        const db::FieldDef& f = AdoItem.fieldAt(i);
        if (f.kind == db::FieldKind::Data && IsCopyableField(f.name) && source->hasField(f.name))
            (f.tag == core::SizeFieldTag ? sizes : fields) << f.name;
    }
    fields = sizes + fields;
    const int count = source->recordCount();
    AdoItem.disableControls();
    AtExit restore([this] {
        AdoItem.enableControls();
        setProgress(0, 0);
        core::ActivateIme(m_dm, m_dm.ImeName);
    });
    setProgress(0, count);
    QList<db::Bookmark> copied;
    try {
        for (int row = 0; row < count; ++row) {
            AdoItem.append();
            copied << AdoItem.bookmark();
            for (const QString& f : fields)
                AdoItem.setValue(f, source->valueAt(row, f), true);   // read-only fields are copied too
            setProgress(row + 1, count);
        }
    } catch (...) {
        // A copy that stops half-way takes back the lines it added, so the
        // bill holds what it held before rather than part of the source.
        if (isEditingState(AdoItem))
            AdoItem.cancel();
        for (db::Bookmark b : copied) {
            if (AdoItem.bookmarkValid(b)) {
                AdoItem.gotoBookmark(b);
                AdoItem.remove();
            }
        }
        throw;
    }
    AdoItem.first();
}

void TfrmBase2::bbFindClick()
{
    TfrmFind finder(m_dm, m_dm.print.dsPrintItem ? m_dm.print.dsPrintItem : &AdoItem);
    finder.FormActivate();
    m_dm.prompt().runDialog(finder);
}

void TfrmBase2::bbFilterClick()
{
    if (!toolState(QStringLiteral("bbFilter")).enabled)
        return;
    TfrmFindList finder(m_dm);
    finder.LoadFieldList(&AdoMaster, &AdoItem);
    finder.FormActivate();
    m_dm.form.FindWhere.clear();
    if (!m_dm.prompt().runDialog(finder))
        return;
    const QString view = checkedTable(m_dm.form.FindView);
    AdoMaster.close();
    keepFirstTwoLines(AdoMaster);
    AdoMaster.sql() << QStringLiteral("WHERE ListNO IN")
                    << QStringLiteral("(SELECT ListNO From %1%2)").arg(view, m_dm.form.FindWhere)
                    << m_dm.form.ListTailSQL;
    AdoMaster.open();
}

QString TfrmBase2::printReportName(bool forPrint) const
{
    if (forPrint && !PrintKey.isEmpty())
        return PrintKey;
    QString name = m_caption + ReportSuffix;
    const QString sizeField = QStringLiteral("IsUseSize");
    if (AdoMaster.active() && !AdoMaster.isEmpty() && AdoMaster.hasField(sizeField)
        && (!forPrint || AdoMaster.field(sizeField).tag == 0) && !AdoMaster.asBool(sizeField)) {
        const QString variant = name + QStringLiteral("_无尺码");
        if (printing::isSafeReportName(variant)
            && QFileInfo::exists(printing::reportFile(m_dm, variant, QStringLiteral(".dat"))))
            name = variant;
    }
    return name;
}

void TfrmBase2::bbPrintClick()
{
    m_dm.form.ReportName = printReportName(true);
    const db::Bookmark line = AdoItem.active() ? AdoItem.bookmark() : -1;
    AdoItem.disableControls();
    AtExit restore([this, line] {
        m_dm.form.ReportName = m_caption;
        ReportSuffix.clear();
        if (line >= 0 && AdoItem.active() && AdoItem.bookmarkValid(line))
            AdoItem.gotoBookmark(line);
        AdoItem.enableControls();
    });
    if (!toolState(QStringLiteral("bbPrint")).enabled)
        return;
    ToolState st = toolState(QStringLiteral("bbPrint"));
    st.enabled = false;
    setToolState(QStringLiteral("bbPrint"), st);
    AtExit buttons([this] { UpdateBillButtons(editing()); });

    core::GridModel grid;
    fillLineGrid(grid);
    listPrintedSizes(grid);
    printRows(&AdoItem, &grid);
}

bool TfrmBase2::billPrinted(int row) const
{
    const QString times = QStringLiteral("PrintTimes");
    return CountPrints && AdoMaster.active() && row >= 0 && row < AdoMaster.fetchedCount() && AdoMaster.hasField(times)
        && AdoMaster.valueAt(row, times).toInt() > 0;
}

namespace {

QList<printing::HeaderField> printedHeader(const db::Dataset& master, const QList<HeaderEditor>& editors)
{
    // What the header panel shows, as text: ticks and code lists (printed as
    // bare codes) are left to designed templates.
    QList<printing::HeaderField> header;
    if (!master.active())
        return header;
    for (const HeaderEditor& e : editors) {
        if (e.field.isEmpty() || !master.hasField(e.field) || e.kind == EditorKind::Check || e.kind == EditorKind::CodeName)
            continue;
        QString caption = e.caption.trimmed();
        caption.remove(QRegularExpression(QStringLiteral("\\(&.\\)")));
        while (caption.endsWith(QStringLiteral("：")) || caption.endsWith(QLatin1Char(':')))
            caption.chop(1);
        if (caption.isEmpty())
            continue;
        const db::FieldDef& f = master.field(e.field);
        header.append({ caption, f.name, e.kind == EditorKind::Date || f.type == db::FieldType::DateTime,
                        e.kind == EditorKind::Memo || e.columnSpan > 1 });
    }
    return header;
}

} // namespace

void TfrmBase2::printRows(db::Dataset* lines, const core::GridModel* grid)
{
    printing::PrintJob job;
    job.reportName = m_dm.form.ReportName;
    job.master = &AdoMaster;
    job.lines = lines;
    job.grid = grid;
    job.preview = toolState(QStringLiteral("bbIsPrintPreview")).checked;
    // Counting writes the header afterwards; a bill being edited is printed
    // as it stands but not written, or its unchecked edits would be saved.
    const bool canWrite = !editing() && AdoMaster.active() && !AdoMaster.isEmpty();
    if (CountPrints && canWrite)
        job.countOn = &AdoMaster;
    printing::setPrintHeader(m_dm, printedHeader(AdoMaster, headerEditors));
    printing::printReport(m_dm, job);
    if (canWrite && AdoMaster.hasPendingUpdates())
        AdoMaster.applyUpdates(masterTableName(), { kListNO });
}

void TfrmBase2::bbPrintSetupClick()
{
    m_dm.form.ReportName = printReportName(false);
    AtExit restore([this] {
        m_dm.form.ReportName = m_caption;
        ReportSuffix.clear();
    });
    printing::showPrintSetup(m_dm, m_dm.form.ReportName, &AdoMaster, &AdoItem);
}

void TfrmBase2::bbSaveAsClick()
{
    db::Dataset* rows = m_dm.print.dsPrintItem ? m_dm.print.dsPrintItem : &AdoItem;
    core::GridModel grid;
    if (rows == &AdoItem)
        fillLineGrid(grid);
    printing::exportToExcel(m_dm, m_dm.form.ReportName, rows, rows == &AdoItem ? &grid : nullptr);
}

void TfrmBase2::bbIsPrintPreviewClick()
{
    core::WritePrintPreview(m_dm, m_dm.UserConfigFile, toolState(QStringLiteral("bbIsPrintPreview")).checked);
}

} // namespace framework
