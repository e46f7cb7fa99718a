#include "framework/Base1.h"

#include "core/InputMethod.h"
#include "core/OperationLog.h"
#include "core/Rights.h"
#include "db/Schema.h"
#include "db/StaleRowError.h"
#include "framework/Find.h"
#include "framework/LockedSave.h"
#include "framework/QuietWalk.h"
#include "framework/StepError.h"
#include "framework/printing/PrintService.h"
#include "framework/printing/ReportServices.h"

namespace framework {

namespace {

// A row the save adds or changes holds in every column with a closed pick
// list one of its entries: the refusal naming the column, and in row the
// row it is about; empty when every such row does. Rows stored before and
// left alone are not read again.
QString ClosedListRefusal(db::Dataset& ds, db::Bookmark& row)
{
    QList<int> closed;
    for (int i = 0; i < ds.fieldCount(); ++i)
        if (ds.fieldAt(i).pickListOnly && !ds.fieldAt(i).pickList.isEmpty())
            closed << i;
    if (closed.isEmpty() || !ds.active())
        return {};
    QuietWalk walk(ds);
    for (ds.first(); !ds.eof(); ds.next()) {
        const db::UpdateStatus status = ds.updateStatus();
        if (status != db::UpdateStatus::Inserted && status != db::UpdateStatus::Modified)
            continue;
        for (const int i : std::as_const(closed)) {
            const QString value = ds.value(i).toString();
            if (!ds.fieldAt(i).pickList.contains(value)) {
                row = ds.bookmark();
                return db::PickListRefusal(ds.fieldAt(i), value);
            }
        }
    }
    return {};
}

} // namespace

TfrmBase1::TfrmBase1(core::TDM& dm, const QString& caption, int moduleNo, QObject* parent)
    : ToolForm(dm, caption, moduleNo, parent), AdoItem(dm.ADOConnection1), ADOQuery1(dm.ADOConnection1)
{
    AdoItem.setName(QStringLiteral("AdoItem"));
    ADOQuery1.setName(QStringLiteral("ADOQuery1"));
    setEnabled(QStringLiteral("bbSave"), false);
    setEnabled(QStringLiteral("bbCancel"), false);
    wireDataset();
}

TfrmBase1::~TfrmBase1()
{
    if (dm().print.dsPrintItem == &AdoItem)
        dm().print.dsPrintItem = nullptr;
}

void TfrmBase1::wireDataset()
{
    // The window's own after-open step sets captions and hidden columns first;
    // the grid's columns are taken from the fields after it.
    AdoItem.afterOpen = [this](db::Dataset&) {
        AdoItemAfterOpen();
        loadGridLayout(AdoItem, caption());
    };
    AdoItem.onStateChange = [this](db::Dataset&) { DataSource1StateChange(); };
    AdoItem.onDataChange = [this](db::Dataset&) { DataSource1DataChange(); };
    // A user who may not add rows cannot add one from the grid either (by
    // moving below the last row): the new row is refused before it appears.
    AdoItem.beforeInsert = [this](db::Dataset&) {
        if (!toolState(QStringLiteral("bbAdd")).enabled)
            throw db::Abort();
    };
}

QList<ToolItem> TfrmBase1::toolItems() const
{
    QList<ToolItem> items = {
        item("bbAdd", QStringLiteral("新增")),
        item("bbEdit", QStringLiteral("修改")),
        item("bbDel", QStringLiteral("删除")),
        item("bbSave", QStringLiteral("保存"), {}, "", true),
        item("bbCancel", QStringLiteral("取消")),
        item("bbRefresh", QStringLiteral("刷新"), {}, "", true),
    };
    return items + browsePrintItems();
}

std::function<void()> TfrmBase1::handlerOf(const QString& n)
{
    static const QHash<QString, void (TfrmBase1::*)()> handlers = {
        { QStringLiteral("bbAdd"), &TfrmBase1::bbAddClick },
        { QStringLiteral("bbEdit"), &TfrmBase1::bbEditClick },
        { QStringLiteral("bbDel"), &TfrmBase1::bbDelClick },
        { QStringLiteral("bbSave"), &TfrmBase1::bbSaveClick },
        { QStringLiteral("bbCancel"), &TfrmBase1::bbCancelClick },
    };
    const auto h = handlers.constFind(n);
    if (h == handlers.constEnd())
        return browsePrintHandler(n);
    auto member = h.value();
    return [this, member] { (this->*member)(); };
}

// ---- buttons -------------------------------------------------------------------

void TfrmBase1::UpdateButtons(bool editing)
{
    setEnabled(QStringLiteral("bbSave"), editing);
    setEnabled(QStringLiteral("bbCancel"), editing);
    setEnabled(QStringLiteral("bbRefresh"), !editing);
    setEnabled(QStringLiteral("bbFind"), !editing);
    setEnabled(QStringLiteral("bbPrints"), !editing);
    applyRights();
}

void TfrmBase1::applyRights()
{
    // A refused position is applied again every time: nothing here ever
    // enables 新增, 修改 or 删除, so a refused button stays refused.
    if (!right(1)) {
        setEnabled(QStringLiteral("bbAdd"), false);
        setEnabled(QStringLiteral("bbEdit"), false);
        setGridReadOnly(true);
    }
    if (!right(2))
        setEnabled(QStringLiteral("bbDel"), false);
    if (!right(findPosition()))
        setEnabled(QStringLiteral("bbFind"), false);
    if (!right(saveAsPosition()))
        setEnabled(QStringLiteral("bbSaveAs"), false);
    applyPrintRights(setupPosition(), printPosition());
}

void TfrmBase1::RefreshList()
{
    AdoItem.close();
    AdoItem.open();
    UpdateButtons(false);
}

// ---- show, activation, close -------------------------------------------------------

void TfrmBase1::FormCreate()
{
    dm().form.ReportName.clear();
    // A window that lists its rows while it is created (a tree window
    // selects its first category) sets its buttons by the user's rights
    // already then; a right refused is never given back later, so they must
    // not be judged by rights not read yet. FormShow reads them again.
    Rights = core::GetModuleRights(dm(), QString::number(Tag()));
}

void TfrmBase1::FormShow()
{
    m_formShown = true;
    dm().form.ReportName = caption();
    Rights = core::GetModuleRights(dm(), QString::number(Tag()));
    readPreviewSwitch();
    RefreshList();
    core::ActivateIme(dm(), dm().ImeName);
}

void TfrmBase1::FormActivate()
{
    dm().print.dsMaster = nullptr;
    printing::setSubDetail(dm(), nullptr);
    dm().print.dsPrintItem = &AdoItem;
    dm().form.ReportName = caption();
    dm().form.Owner = this;
}

void TfrmBase1::takeFormContext()
{
    if (m_formShown && dm().form.Owner != this)
        FormActivate();
}

bool TfrmBase1::FormCloseQuery()
{
    if (!editingToolbar())
        return true;
    const int answer = dm().prompt().message(QStringLiteral("是否保存对窗口 [%1] 的更改？").arg(caption()),
                                             core::AppTitle, core::Icon::Warning,
                                             core::Yes | core::No | core::Cancel, core::Yes);
    if (answer == core::Yes) {
        // When the write fails the window stays open with its changes.
        try {
            writeCache();
        } catch (const db::Abort&) {
            return false;
        } catch (const std::exception& e) {
            ShowStepError(dm().prompt(), e);
            return false;
        }
        return true;
    }
    // No: the changes are dropped with the window; Cancel keeps both.
    return answer == core::No;
}

bool TfrmBase1::unsavedRowsSettled()
{
    if (!editingToolbar() && !AdoItem.hasPendingUpdates())
        return true;
    const int answer = dm().prompt().message(QStringLiteral("是否保存对窗口 [%1] 的更改？").arg(caption()), core::AppTitle,
                                             core::Icon::Warning, core::Yes | core::No | core::Cancel, core::Yes);
    if (answer == core::Cancel)
        return false;
    if (answer == core::No) {
        bbCancelClick();
        return true;
    }
    bbSaveClick();
    return !editingToolbar() && !AdoItem.hasPendingUpdates();
}

void TfrmBase1::FormClose()
{
    if (dm().print.dsPrintItem == &AdoItem)
        dm().print.dsPrintItem = nullptr;
    AdoItem.close();
}

void TfrmBase1::AdoItemAfterOpen() {}

void TfrmBase1::DataSource1StateChange()
{
    // Every change of state (edit, insert, post ...) keeps the editing toolbar:
    // posted rows are only cached, 保存 or 取消 ends the editing.
    UpdateButtons(true);
}

void TfrmBase1::DataSource1DataChange()
{
    setStatus(0, countText(AdoItem));
}

// ---- editing ------------------------------------------------------------------------

void TfrmBase1::bbAddClick()
{
    AdoItem.append();
    core::WriteOperationLog(dm(), caption(), QStringLiteral("新增数据"));
    UpdateButtons(true);
}

bool TfrmBase1::appendGridRow()
{
    AdoItem.append();
    return true;
}

void TfrmBase1::bbEditClick()
{
    AdoItem.edit();
    UpdateButtons(true);
}

void TfrmBase1::bbDelClick()
{
    if (AdoItem.active() && AdoItem.recordCount() > 0) {
        try {
            AdoItem.remove();
        } catch (const std::exception&) {
            // A row that cannot be deleted stays; nothing to tell.
        }
    }
    UpdateButtons(true);
}

QString TfrmBase1::updateTable() const
{
    QString table = UpdateTable;
    if (table.isEmpty()) {
        for (const QString& line : AdoItem.sql()) {
            const QString l = line.trimmed();
            const int at = l.indexOf(QLatin1String("FROM "), 0, Qt::CaseInsensitive);
            if (at >= 0) {
                table = l.mid(at + 5).trimmed().section(QLatin1Char(' '), 0, 0);
                break;
            }
        }
    }
    if (table.isEmpty() || !db::SchemaInstaller::isSafeIdentifier(table))
        throw db::DbError(QStringLiteral("窗口的数据表名称无效：%1").arg(table));
    return table;
}

void TfrmBase1::writeCache()
{
    const QString table = updateTable();
    // The row being typed joins the cache first, so that the tests below see it.
    if (AdoItem.state() == db::DatasetState::Insert && !AdoItem.modified())
        AdoItem.cancel();
    else if (AdoItem.state() == db::DatasetState::Edit || AdoItem.state() == db::DatasetState::Insert)
        AdoItem.post();
    // The row's own values first: they need nothing stored.
    db::Bookmark offending = -1;
    if (const QString closed = ClosedListRefusal(AdoItem, offending); !closed.isEmpty()) {
        if (offending >= 0 && AdoItem.bookmarkValid(offending))
            AdoItem.gotoBookmark(offending);
        dm().prompt().warn(closed);
        throw db::Abort();
    }
    QString refusal;
    RefusedRow refused;
    QList<db::Bookmark> kept;
    try {
        refusal = SaveUnderLock(
            dm().conn(), table, {},
            [&] {
                refused = {};
                kept.clear();
                QString text = storedStateRefusal(table, refused);
                if (text.isEmpty())
                    text = deletesRefusal(kept);
                if (text.isEmpty())
                    text = uniqueRowsRefusal();
                if (text.isEmpty())
                    text = m_namedFields.refusal(dm().conn());
                if (text.isEmpty())
                    text = m_sourceLinks.refusal(dm().conn());
                return text.isEmpty() ? takenBeyondOpenRefusal() : text;
            },
            [&] { AdoItem.applyUpdates(table, UpdateKeys); });
    } catch (const db::StaleRowError& e) {
        // Rolled back, the edits are in the cache again. The row another
        // workstation deleted or changed can never be written as the cache
        // holds it: its change goes (a changed row back as read, a deleted
        // one out of the list, as reading it again would show), or every
        // later 保存 would be refused for it, or take its delete along.
        const bool deleting = e.sql().trimmed().startsWith(QLatin1String("DELETE"), Qt::CaseInsensitive);
        if (deleting)
            refusal = e.deleted() ? QStringLiteral("要删除的记录已被其他工作站删除。")
                                  : QStringLiteral("要删除的记录已被其他工作站修改，没有删除。");
        else
            refusal = e.deleted() ? QStringLiteral("要保存的记录已被其他工作站删除，您对它的修改没有保存。")
                                  : QStringLiteral("要保存的记录已被其他工作站修改，您对它的修改没有保存。");
        const bool out = e.deleted() ? AdoItem.dropRow(e.row()) : AdoItem.revertRow(e.row());
        refusal += afterTakingOut(out, e.deleted() ? QStringLiteral("该记录已从列表中去掉；") : QStringLiteral("该记录已恢复为读取时的内容；"),
                                  deleting ? QStringLiteral("请取消后刷新，再重新操作！") : QStringLiteral("请取消后刷新，再重新修改！"));
    }
    // A row audited or un-audited meanwhile can never be written as the
    // cache holds it either: it goes back as read, showing its stored state.
    if (!refusal.isEmpty() && refused.row >= 0)
        refusal += afterTakingOut(AdoItem.revertRow(refused.row, refused.stored),
                                  QStringLiteral("该记录已恢复为读取时的内容和现在的审核状态；"), QStringLiteral("请取消后刷新查看。"));
    // A delete refused by what is stored: the row is listed again as stored.
    if (!refusal.isEmpty() && !kept.isEmpty()) {
        bool out = false;
        for (const db::Bookmark row : std::as_const(kept))
            out = AdoItem.revertRow(row) || out;
        refusal += afterTakingOut(out, QStringLiteral("该记录没有删除，已重新列出；"), QStringLiteral("请取消后刷新查看。"));
    }
    if (refusal.isEmpty())
        return;
    dm().prompt().warn(refusal);
    throw db::Abort();
}

QString TfrmBase1::afterTakingOut(bool out, const QString& row, const QString& otherwise)
{
    if (!out)
        return otherwise;
    if (AdoItem.hasPendingUpdates())
        return row + QStringLiteral("其他的修改还没有保存，请再保存一次。");
    RefreshList();
    return QStringLiteral("列表已重新读取，显示的是现在保存的内容。");
}

void TfrmBase1::bbSaveClick()
{
    writeCache();
    RefreshList();
    core::WriteOperationLog(dm(), caption(), QStringLiteral("保存数据"));
    UpdateButtons(false);
}

void TfrmBase1::bbCancelClick()
{
    if (AdoItem.state() == db::DatasetState::Edit || AdoItem.state() == db::DatasetState::Insert)
        AdoItem.cancel();
    AdoItem.cancelUpdates();
    UpdateButtons(false);
}

void TfrmBase1::bbRefreshClick() { RefreshList(); }

void TfrmBase1::bbPrintClick()
{
    dm().form.ReportName = caption();
    ScopeExit name([this] { dm().form.ReportName = caption(); });
    printGrid(AdoItem, true);
}

void TfrmBase1::DBGrid1TitleClick(const QList<SortMark>& marks)
{
    if (AdoItem.state() == db::DatasetState::Edit || AdoItem.state() == db::DatasetState::Insert)
        AdoItem.post();
    if (AdoItem.active())
        AdoItem.setSort(GridLayout::sortText(AdoItem, marks));
}

} // namespace framework
