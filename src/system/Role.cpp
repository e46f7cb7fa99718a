/*
 * Manages roles and what each may do. RolePopedomSet has one row per role and module or report;
 * SyncRoleRights keeps that set complete, and the window loads it whole and filters it by
 * currentRoleID and currentMain, that is by tree node and tab. A row holds IsBrowse and Popedom, a
 * string of 0 and 1 matching the letters of the module's Operation. The free functions at the top
 * keep the two consistent, and every way of ticking goes through them. Edits wait in AdoListData
 * until bbSaveClick; adding, renaming and deleting roles write at once.
 */
#include "system/Role.h"

#include "core/DataModule.h"
#include "core/Rights.h"
#include "core/Routines.h"
#include "core/ServiceUtil.h"
#include "db/StaleRowError.h"
#include "framework/LockedSave.h"
#include "system/GoneRows.h"

namespace admin {

namespace {
const QString ReportTab = QStringLiteral("报表查询");
// The MainID that marks a row as a report's. SyncRoleRights has the same number written into its
// SQL, so both must change together.
constexpr int ReportMain = 88;
// The key of a rights row. The SELECT given to DropGoneRows in bbSaveClick lists the columns in
// this same order, which the comparison relies on.
const QString RightsKeys = QStringLiteral("RoleID;MainID;ModuleNO");
} // namespace

// ---- check list rules ---------------------------------------------------------------

OperationChecks BuildOperationChecks(const QString& operation, const QString& popedom, bool isBrowse,
                                     const QHash<QString, QString>& signs)
{
    // Turns a row into the check list. Operation "AB" with Popedom "1" and browse on gives three
    // boxes: browse ticked, A ticked, B not, because a Popedom shorter than Operation counts as 0
    // for the rest.
    OperationChecks c;
    // A module without operations has a single box, which stands for IsBrowse alone.
    if (operation.isEmpty()) {
        c.captions << QStringLiteral("启用此功能模块");
        c.checked << isBrowse;
        return c;
    }
    c.captions << QStringLiteral("浏览");
    c.checked << isBrowse;
    for (int i = 0; i < operation.size(); ++i) {
        // A letter missing from signs gets an empty caption rather than being skipped, so box i +
        // 1 still belongs to letter i.
        c.captions << signs.value(operation.mid(i, 1));
        c.checked << (i < popedom.size() && popedom.at(i) == QLatin1Char('1'));
    }
    return c;
}

CheckOutcome ClickOperationCheck(QList<bool> checked, int index)
{
    // Works on the state after the click, in its own copy of the list, which must not be empty.
    // Box 0 is browse. Unticking it clears the rest, so [0,1,1] gives "00"; ticking another box
    // switches it on, so [0,0,1] with index 2 gives browse and "01". Ticking browse by itself
    // grants no operation.
    CheckOutcome o;
    if (index == 0) {
        if (!checked[0])
            for (bool& b : checked)
                b = false;
    } else if (checked.value(index) && !checked[0]) {
        checked[0] = true;
    }
    o.isBrowse = checked[0];
    // Starts at 1, as browse is kept in its own column and has no place in the string.
    for (int i = 1; i < checked.size(); ++i)
        o.popedom += checked[i] ? QLatin1Char('1') : QLatin1Char('0');
    o.checked = checked;
    return o;
}

QString PopedomForBrowseChange(bool oldBrowse, bool newBrowse, const QString& popedom, int operationCount)
{
    // Without a real change the single rights stay. Otherwise all go the same way: with three
    // operations, switching on gives "111" and switching off "000".
    if (oldBrowse == newBrowse)
        return popedom;
    return QString(operationCount, newBrowse ? QLatin1Char('1') : QLatin1Char('0'));
}

void SyncRoleRights(db::Connection& c)
{
    db::Transaction t(c);
    // The roles' lock: two workstations opening the window at once would
    // each add the same missing rows, and a role being added gets its rows
    // from its own add.
    framework::LockForSave(c, QStringLiteral("Role"));
    // Removes rights whose module or report is gone. The two are checked apart because a report ID
    // may equal a module number; MainID tells which is meant.
    c.exec(QStringLiteral("DELETE FROM RolePopedomSet WHERE (MainID <> 88 AND ModuleNO NOT IN (SELECT ModuleNO FROM Module)) "
                          "OR (MainID = 88 AND ModuleNO NOT IN (SELECT ID FROM ReportInfo))"));
    // Adds the missing module rows, filed under the number divided by 100: module 1203 goes to
    // MainID 12. Numbers up to 99 get no row. Only the keys are written, so the rights themselves
    // start with the column defaults.
    c.exec(QStringLiteral("INSERT INTO RolePopedomSet (RoleID, ModuleNO, MainID) SELECT r.RoleID, m.ModuleNO, m.ModuleNO / 100 "
                          "FROM Role r CROSS JOIN Module m WHERE m.ModuleNO > 99 AND NOT EXISTS (SELECT 1 FROM RolePopedomSet s "
                          "WHERE s.RoleID = r.RoleID AND s.ModuleNO = m.ModuleNO AND s.MainID <> 88)"));
    // The same for reports, leaving out entries whose FatherId is 0.
    c.exec(QStringLiteral("INSERT INTO RolePopedomSet (RoleID, ModuleNO, MainID) SELECT r.RoleID, i.ID, 88 "
                          "FROM Role r CROSS JOIN ReportInfo i WHERE i.FatherId <> 0 AND NOT EXISTS (SELECT 1 FROM RolePopedomSet s "
                          "WHERE s.RoleID = r.RoleID AND s.ModuleNO = i.ID AND s.MainID = 88)"));
    t.commit();
}

bool TfrmEditRole::Btn_ApplyClick()
{
    // A name of blanks alone counts as empty. RoleName is left untrimmed; bbAddClick and
    // bbEditClick trim it when they write.
    if (!RoleName.trimmed().isEmpty())
        return true;
    m_dm.prompt().message(QStringLiteral("角色名称不能为空！"), QStringLiteral("系统提示信息"), core::Icon::Warning, core::Ok, core::Ok);
    return false;
}

// ---- the window --------------------------------------------------------------------------

TfrmRole::TfrmRole(core::TDM& dm, const QString& caption, QObject* parent)
    : ToolForm(dm, caption, 102, parent), AdoListData(dm.ADOConnection1), ADORole(dm.ADOConnection1),
      ADOModule(dm.ADOConnection1), ADOReport(dm.ADOConnection1)
{
    AdoListData.setName(QStringLiteral("AdoListData"));
    // Reads the rights of all roles, so switching role or tab only changes the filter and keeps
    // waiting edits.
    AdoListData.setSql(QStringLiteral("select * from RolePopedomSet\norder by RoleID, ModuleNO"));
    for (const char* f : { "RoleID", "MainID", "ModuleNO" })
        AdoListData.addField(QLatin1String(f), db::FieldType::Integer).visible = false;
    db::FieldDef& name = AdoListData.addField(QStringLiteral("ModuleName"), db::FieldType::String, 50);
    // Calculated from ADOModule or ADOReport in AdoListDataCalcFields, and kept out of the update
    // because RolePopedomSet doesn't store it.
    name.kind = db::FieldKind::Calculated;
    name.displayLabel = QStringLiteral("功能模块");
    name.displayWidth = 26;   // the longest module names read whole
    name.inUpdate = false;
    name.readOnly = true;
    db::FieldDef& op = AdoListData.addField(QStringLiteral("Operation"), db::FieldType::String, 20);
    op.kind = db::FieldKind::Calculated;
    // Hidden, but needed on each row: its length decides how many digits Popedom gets.
    op.visible = false;
    op.inUpdate = false;
    db::FieldDef& browse = AdoListData.addField(QStringLiteral("IsBrowse"), db::FieldType::Bool);
    browse.displayLabel = QStringLiteral("启用");
    // Runs for every change of the flag, also those made by code; m_settingBrowse tells the two
    // apart.
    browse.onChange = [this](db::Dataset&, const QString&) { AdoListDataIsBrowseChange(); };
    AdoListData.addField(QStringLiteral("Popedom"), db::FieldType::String, 20).visible = false;
    AdoListData.onCalcFields = [this](db::Dataset&) { AdoListDataCalcFields(); };
    AdoListData.onStateChange = [this](db::Dataset&) { UpdateButtons(); };
    AdoListData.onDataChange = [this](db::Dataset&) { Q_EMIT checksChanged(); };
    // Rows come from SyncRoleRights, so one appended in the grid is refused.
    AdoListData.beforeInsert = [](db::Dataset&) { throw db::Abort(); };
    ADORole.setSql(QStringLiteral("select * from Role order by RoleId"));
    ADOModule.setSql(QStringLiteral("select * from Module"));
    // The ID is renamed so that reports are located by the same field name as modules.
    ADOReport.setSql(QStringLiteral("SELECT ID AS ModuleNO, Name\nFROM ReportInfo"));
}

QList<framework::ToolItem> TfrmRole::toolItems() const
{
    return {
        item("bbAdd", QStringLiteral("新增角色")),
        item("bbEdit", QStringLiteral("修改角色")),
        item("bbDel", QStringLiteral("删除角色")),
        item("bbSave", QStringLiteral("保存"), {}, "", true),
        item("bbCancel", QStringLiteral("取消")),
        item("bbRefresh", QStringLiteral("刷新"), {}, "", true),
        item("bbExit", QStringLiteral("退出"), {}, "", true),
    };
}

std::function<void()> TfrmRole::handlerOf(const QString& n)
{
    // A table from item name to member function. It is static and shared by all windows, so it
    // holds no object; the lambda below adds this.
    static const QHash<QString, void (TfrmRole::*)()> handlers = {
        { QStringLiteral("bbAdd"), &TfrmRole::bbAddClick },       { QStringLiteral("bbEdit"), &TfrmRole::bbEditClick },
        { QStringLiteral("bbDel"), &TfrmRole::bbDelClick },       { QStringLiteral("bbSave"), &TfrmRole::bbSaveClick },
        { QStringLiteral("bbCancel"), &TfrmRole::bbCancelClick }, { QStringLiteral("bbRefresh"), &TfrmRole::bbRefreshClick },
        { QStringLiteral("bbExit"), &TfrmRole::bbExitClick },
    };
    const auto h = handlers.constFind(n);
    if (h == handlers.constEnd())
        return {};
    auto member = h.value();
    return [this, member] { (this->*member)(); };
}

QHash<QString, QString> TfrmRole::signs()
{
    // Table Sign is read on first use and kept for the life of the window, since checks() asks for
    // it on every redraw of the list.
    if (!m_signsRead) {
        for (const QVariantMap& r : dm().conn().rows(QStringLiteral("SELECT * FROM Sign")))
            m_signs.insert(core::detail::column(r, QStringLiteral("ID")).toString(),
                           core::detail::column(r, QStringLiteral("Name")).toString());
        m_signsRead = true;
    }
    return m_signs;
}

void TfrmRole::AdoListDataCalcFields()
{
    db::Dataset& ds = AdoListData;
    const int module = ds.asInt(QStringLiteral("ModuleNO"));
    // For a report ModuleNO is a report ID, so it must not be looked up among the modules. Every
    // report has the same three operations, and a name not found stays empty.
    if (ds.asInt(QStringLiteral("MainID")) == ReportMain) {
        QString name;
        if (ADOReport.active() && ADOReport.locate(QStringLiteral("ModuleNO"), module))
            name = ADOReport.asString(QStringLiteral("Name"));
        ds.setValue(QStringLiteral("ModuleName"), name, true);
        ds.setValue(QStringLiteral("Operation"), QStringLiteral("HIJ"), true);
        return;
    }
    // For a module not found, or while ADOModule is closed, neither calculated field is set.
    if (ADOModule.active() && ADOModule.locate(QStringLiteral("ModuleNO"), module)) {
        // The stored name keeps the menu's accelerator ("退出(&X)"); the grid reads it as text.
        ds.setValue(QStringLiteral("ModuleName"), core::WithoutAccelerator(ADOModule.asString(QStringLiteral("ModuleName"))), true);
        ds.setValue(QStringLiteral("Operation"), ADOModule.asString(QStringLiteral("Operation")), true);
    }
}

OperationChecks TfrmRole::checks() const
{
    // No current row means no boxes; CheckListBox1ClickCheck then rejects every index.
    if (!AdoListData.active() || AdoListData.isEmpty())
        return {};
    // The const_cast is there because signs() fills its cache on the first call.
    return BuildOperationChecks(AdoListData.asString(QStringLiteral("Operation")), AdoListData.asString(QStringLiteral("Popedom")),
                                AdoListData.asBool(QStringLiteral("IsBrowse")), const_cast<TfrmRole*>(this)->signs());
}

void TfrmRole::loadTabs()
{
    // Modules whose Operation is '0' become the tabs, with their number as the MainID to filter
    // by. The report tab is added last, and only if a module name starts with its caption.
    tabs.clear();
    for (const QVariantMap& r : dm().conn().rows(QStringLiteral("SELECT ModuleNO, ModuleName FROM Module WHERE Operation = '0' ORDER BY ModuleNO")))
        tabs.append({ core::detail::column(r, QStringLiteral("ModuleName")).toString(),
                      core::detail::column(r, QStringLiteral("ModuleNO")).toInt() });
    if (dm().conn().scalar(QStringLiteral("SELECT COUNT(*) FROM Module WHERE ModuleName LIKE '报表查询%'")).toInt() > 0)
        tabs.append({ ReportTab, ReportMain });
    // Reopened here so that the calculated fields see current names; loadRows should therefore
    // come after this.
    ADOModule.close();
    ADOModule.open();
    ADOReport.close();
    ADOReport.open();
}

void TfrmRole::buildTree()
{
    ADORole.close();
    ADORole.open();
    roleNodes.clear();
    for (ADORole.first(); !ADORole.eof(); ADORole.next())
        roleNodes << ADORole.asString(QStringLiteral("RoleName"));
    // Keeps the chosen role if it still exists, else takes the first, or 0 when there is none. It
    // only sets currentRoleID, so the caller has to filter the rows afterwards.
    if (!ADORole.locate(QStringLiteral("RoleID"), currentRoleID)) {
        ADORole.first();
        currentRoleID = ADORole.isEmpty() ? 0 : ADORole.asInt(QStringLiteral("RoleID"));
    }
    Q_EMIT treeChanged();
}

void TfrmRole::applyFilter()
{
    // A tick still being edited goes into the batch before its row leaves the view.
    if (AdoListData.active() && AdoListData.state() != db::DatasetState::Browse)
        AdoListData.post();
    // Copied into the predicate, so changing currentRoleID or currentMain shows nothing new until
    // this runs again.
    const int role = currentRoleID;
    const int main = currentMain;
    AdoListData.setFilterPredicate([role, main](const db::Dataset& ds, int) {
        return ds.asInt(QStringLiteral("RoleID")) == role && ds.asInt(QStringLiteral("MainID")) == main;
    });
    setStatus(0, countText(AdoListData));
    Q_EMIT checksChanged();
}

void TfrmRole::loadRows()
{
    AdoListData.close();
    AdoListData.open();
    // On the first load no tab is chosen yet. TabSet1Change sets currentMain and applies the
    // filter itself; later loads keep the tab.
    if (currentMain <= 0 && !tabs.isEmpty())
        TabSet1Change(0);
    else
        applyFilter();
}

void TfrmRole::UpdateButtons()
{
    // While edits wait, the role buttons and refresh are off, because their handlers reload the
    // rows. Right 1 covers adding, renaming and ticking, right 2 deleting.
    const bool on = editing();
    setEnabled(QStringLiteral("bbSave"), on);
    setEnabled(QStringLiteral("bbCancel"), on);
    setEnabled(QStringLiteral("bbRefresh"), !on);
    setEnabled(QStringLiteral("bbAdd"), !on && right(1));
    setEnabled(QStringLiteral("bbEdit"), !on && right(1));
    setEnabled(QStringLiteral("bbDel"), !on && right(2));
    setGridReadOnly(!right(1));
}

void TfrmRole::FormShow()
{
    dm().form.ReportName = caption();
    // Read before anything else, as UpdateButtons and the tick handlers depend on it through
    // right().
    Rights = core::GetModuleRights(dm(), QString::number(Tag()));
    // A report made in the designer since the last visit is on the 报表查询
    // tab at once, ready to be granted, without a 刷新 first.
    SyncRoleRights(dm().conn());
    loadTabs();
    // The tree comes before the rows, because it settles currentRoleID, which the filter in
    // loadRows uses.
    buildTree();
    loadRows();
    UpdateButtons();
}

void TfrmRole::TabSet1Change(int tab)
{
    // Also covers an empty tab list: nothing is chosen and the filter stays.
    if (tab < 0 || tab >= tabs.size())
        return;
    currentTab = tab;
    currentMain = tabs.at(tab).mainNO;
    applyFilter();
}

void TfrmRole::TreeView1Change(const QString& roleName)
{
    // The tree passes on just the name, so the id is looked up in ADORole; an unknown name changes
    // nothing.
    if (!ADORole.locate(QStringLiteral("RoleName"), roleName))
        return;
    currentRoleID = ADORole.asInt(QStringLiteral("RoleID"));
    applyFilter();
}

void TfrmRole::AdoListDataIsBrowseChange()
{
    // setBrowse and CheckListBox1ClickCheck write Popedom themselves; without this guard their
    // change of the flag would overwrite it with all ones or zeros.
    if (m_settingBrowse)
        return;
    // A grid tick flips the flag: what it was is the opposite of what it is.
    const bool on = AdoListData.asBool(QStringLiteral("IsBrowse"));
    const QString operation = AdoListData.asString(QStringLiteral("Operation"));
    m_settingBrowse = true;
    framework::ScopeExit done([this] { m_settingBrowse = false; });
    // Ticking a module with Operation "ABC" stores "111", unticking it "000". The row is not
    // posted here; the grid or the next applyFilter does that.
    AdoListData.setValue(QStringLiteral("Popedom"),
                         PopedomForBrowseChange(!on, on, AdoListData.asString(QStringLiteral("Popedom")), int(operation.size())));
}

void TfrmRole::setBrowse(bool on)
{
    if (!AdoListData.active() || AdoListData.isEmpty())
        return;
    // Held until the end of the function, also if setting a value throws, so that a later grid
    // tick is not ignored.
    m_settingBrowse = true;
    framework::ScopeExit done([this] { m_settingBrowse = false; });
    // The old flag has to be read before IsBrowse is written below. If it already equals on,
    // Popedom comes back unchanged and single rights survive.
    const bool old = AdoListData.asBool(QStringLiteral("IsBrowse"));
    const QString operation = AdoListData.asString(QStringLiteral("Operation"));
    AdoListData.setValue(QStringLiteral("Popedom"),
                         PopedomForBrowseChange(old, on, AdoListData.asString(QStringLiteral("Popedom")), operation.size()));
    AdoListData.setValue(QStringLiteral("IsBrowse"), on ? 1 : 0);
    AdoListData.post();
    Q_EMIT checksChanged();
}

void TfrmRole::CheckListBox1ClickCheck(int index, bool checked)
{
    // Rebuilt from the current row, so index refers to the boxes as they are for that row now.
    OperationChecks c = checks();
    if (index < 0 || index >= c.checked.size() || !right(1))
        return;
    // The click is entered first, since ClickOperationCheck expects the list as it looks
    // afterwards.
    c.checked[index] = checked;
    const CheckOutcome o = ClickOperationCheck(c.checked, index);
    m_settingBrowse = true;
    framework::ScopeExit done([this] { m_settingBrowse = false; });
    AdoListData.setValue(QStringLiteral("IsBrowse"), o.isBrowse ? 1 : 0);
    // A single box means the module has no operations, and its Popedom is left alone.
    if (c.captions.size() > 1)
        AdoListData.setValue(QStringLiteral("Popedom"), o.popedom);
    AdoListData.post();
    Q_EMIT checksChanged();
}

void TfrmRole::N1Click(int value)
{
    if (!right(1))
        return;
    // Spares the grid a redraw for each row; the scope guard turns the controls on again even if a
    // row fails.
    AdoListData.disableControls();
    framework::ScopeExit enable([this] { AdoListData.enableControls(); });
    // Runs over the filtered rows, one role on one tab. setBrowse posts each row, but the filter
    // looks at RoleID and MainID alone, so no row leaves the view during the walk.
    for (AdoListData.first(); !AdoListData.eof(); AdoListData.next())
        setBrowse(value != 0);
    AdoListData.first();
}

void TfrmRole::SelectAllClick(int value)
{
    if (currentRoleID <= 0 || !right(1))
        return;
    // Goes through the tabs one by one because N1Click reaches only the rows in view. The last tab
    // stays selected afterwards.
    for (int t = 0; t < tabs.size(); ++t) {
        TabSet1Change(t);
        N1Click(value);
    }
    // Saves at once, together with any other edits that were waiting.
    bbSaveClick();
}

void TfrmRole::bbSaveClick()
{
    if (AdoListData.active() && AdoListData.state() != db::DatasetState::Browse)
        AdoListData.post();
    // Noted before the rows are reloaded, to put the cursor back on the same module; 0 when the
    // list is empty.
    const int module = AdoListData.isEmpty() ? 0 : AdoListData.asInt(QStringLiteral("ModuleNO"));
    try {
        db::Transaction t(dm().conn());
        AdoListData.applyUpdates(QStringLiteral("RolePopedomSet"), RightsKeys.split(QLatin1Char(';')));
        t.commit();
    } catch (const db::StaleRowError& e) {
        // Rolled back, the edits are in the cache again. The right another
        // workstation changed can never be written as the cache holds it:
        // its change goes (the row back as read), or every later 保存 would
        // be refused for it. A right it deleted - most often with its role -
        // leaves the list, as do the other rights no longer stored, and a
        // role deleted leaves the tree. The other edits stay for the next
        // 保存; with none left the rights are read again.
        QString text = e.deleted() ? QStringLiteral("要保存的记录已被其他工作站删除，您对它的修改没有保存。")
                                   : QStringLiteral("要保存的记录已被其他工作站修改，您对它的修改没有保存。");
        // False when the row could be neither dropped nor restored; the text then asks the user to
        // cancel and refresh.
        const bool out = e.deleted() ? AdoListData.dropRow(e.row()) : AdoListData.revertRow(e.row());
        // One deleted right often means a deleted role, so its other rows go in the same pass
        // instead of failing one save each. This also lifts the filter, which applyFilter or
        // loadRows below sets again.
        if (out && e.deleted())
            DropGoneRows(dm().conn(), AdoListData, QStringLiteral("SELECT RoleID, MainID, ModuleNO FROM RolePopedomSet"),
                         RightsKeys.split(QLatin1Char(';')));
        if (!out)
            text += QStringLiteral("请取消后刷新，再重新修改！");
        else if (AdoListData.hasPendingUpdates()) {
            if (e.deleted()) {
                // Before applyFilter, since the current role may be the deleted one and buildTree
                // then moves to another.
                buildTree();   // a role deleted leaves the tree
                applyFilter();
            }
            text += e.deleted() ? QStringLiteral("该记录已从列表中去掉；其他的修改还没有保存，请再保存一次。")
                                : QStringLiteral("该记录已恢复为读取时的内容；其他的修改还没有保存，请再保存一次。");
        } else {
            // No edits are left, so reopening the dataset loses nothing.
            buildTree();
            loadRows();
            AdoListData.locate(QStringLiteral("ModuleNO"), module);
            text += QStringLiteral("列表已重新读取，显示的是现在保存的内容。");
        }
        UpdateButtons();
        Q_EMIT checksChanged();
        // The save still counts as failed for the caller, even though the list has been put in
        // order.
        throw db::DbError(text);
    }
    // What is stored now: a role another workstation deleted meanwhile
    // leaves the tree, its rights the list.
    buildTree();
    loadRows();
    AdoListData.locate(QStringLiteral("ModuleNO"), module);
    UpdateButtons();
}

void TfrmRole::bbCancelClick()
{
    // The row being edited first, then the posted changes of all roles and tabs, not just those in
    // view.
    if (AdoListData.active() && AdoListData.state() != db::DatasetState::Browse)
        AdoListData.cancel();
    AdoListData.cancelUpdates();
    applyFilter();
    UpdateButtons();
}

void TfrmRole::bbRefreshClick()
{
    // Before loadRows, so that rows added for new modules or reports are read with the rest.
    SyncRoleRights(dm().conn());
    loadTabs();
    loadRows();
    UpdateButtons();
}

void TfrmRole::bbAddClick()
{
    TfrmEditRole dialog(dm());
    // A dismissed dialog leaves everything as it was; an accepted one is written at once.
    if (!dm().prompt().runDialog(dialog))
        return;
    db::Connection& c = dm().conn();
    int id = 0;
    // The next id is read under the roles' lock, where a role another
    // workstation is adding at the same moment has landed: read before it,
    // both would take the same id.
    framework::SaveUnderLock(c, QStringLiteral("Role"), {}, {}, [&] {
        // With 7 as the highest id the new role gets 8. On an empty table MAX is NULL, which toInt
        // turns into 0, so the first role gets 1.
        id = c.scalar(QStringLiteral("SELECT MAX(RoleID) FROM Role")).toInt() + 1;
        c.exec(QStringLiteral("INSERT INTO Role (RoleID, RoleName) VALUES (:id, :n)"),
               { { QStringLiteral("id"), id }, { QStringLiteral("n"), dialog.RoleName.trimmed() } });
        // Gives the new role its rights rows; it has to follow the INSERT, as the rows are made
        // from table Role.
        SyncRoleRights(c);
    });
    // Set before buildTree, which then finds the new role and keeps it selected.
    currentRoleID = id;
    buildTree();
    loadRows();
    UpdateButtons();
}

void TfrmRole::bbEditClick()
{
    // The locate also puts ADORole on the current role, whose name the dialog starts with.
    if (currentRoleID <= 0 || !ADORole.locate(QStringLiteral("RoleID"), currentRoleID))
        return;
    TfrmEditRole dialog(dm());
    dialog.RoleName = ADORole.asString(QStringLiteral("RoleName"));
    if (!dm().prompt().runDialog(dialog))
        return;
    // Addressed by id, so links and rights, which hold the id, need no change.
    dm().conn().exec(QStringLiteral("UPDATE Role SET RoleName = :n WHERE RoleID = :id"),
                     { { QStringLiteral("n"), dialog.RoleName.trimmed() }, { QStringLiteral("id"), currentRoleID } });
    buildTree();
}

void TfrmRole::bbDelClick()
{
    if (currentRoleID <= 0 || !ADORole.locate(QStringLiteral("RoleID"), currentRoleID))
        return;
    const QString name = ADORole.asString(QStringLiteral("RoleName"));
    const QString question = QStringLiteral("用户将会失去与该角关联的权限，") + QString(7, QLatin1Char(' ')) + QLatin1Char('\r')
        + QStringLiteral("确定要删除\"") + name + QStringLiteral("\"角色吗？");
    // Anything but OK leaves the role alone.
    if (dm().prompt().message(question, QStringLiteral("系统提示"), core::Icon::Question, core::Ok | core::Cancel, core::Ok) != core::Ok)
        return;
    db::Connection& c = dm().conn();
    // Rights, user links and role go together or not at all. The role goes last, so no row refers
    // to a role already deleted.
    db::Transaction t(c);
    const db::Params id = { { QStringLiteral("id"), currentRoleID } };
    c.exec(QStringLiteral("DELETE FROM RolePopedomSet WHERE RoleID = :id"), id);
    c.exec(QStringLiteral("DELETE FROM Popedom WHERE RoleID = :id"), id);
    c.exec(QStringLiteral("DELETE FROM Role WHERE RoleID = :id"), id);
    t.commit();
    // 0 matches no role numbered by bbAddClick, so buildTree falls back to the first one left.
    currentRoleID = 0;
    buildTree();
    loadRows();
}

bool TfrmRole::FormCloseQuery()
{
    if (!editing())
        return true;
    const int answer = dm().prompt().message(QStringLiteral("是否保存对窗口 [") + caption() + QStringLiteral("] 的更改？"),
                                             core::AppTitle, core::Icon::Question, core::Yes | core::No | core::Cancel, core::Yes);
    if (answer == core::Cancel)
        return false;
    // An error from the save is not caught here: it passes to the caller, and the return true
    // below is not reached.
    if (answer == core::Yes)
        bbSaveClick();
    return true;
}

} // namespace admin
