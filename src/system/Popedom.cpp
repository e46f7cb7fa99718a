/*
 * Keeps table Popedom in step with users, roles, depots and workshops, and lets a user's links be
 * ticked on and off. Showing or refreshing a window runs reload: read the users, synchronise the
 * links, reopen each page's datasets, then filter them by currentUser. All pages hold the links of
 * all users at once, so edits for several users can wait together until bbSaveClick writes them in
 * one transaction. The subclasses add their pages in the constructor and choose the
 * synchronisation and the user order.
 */
#include "system/Popedom.h"

#include "core/DataModule.h"
#include "core/ServiceUtil.h"
#include "db/StaleRowError.h"
#include "framework/LockedSave.h"
#include "system/GoneRows.h"

namespace admin {

namespace {

// Links of every user to every row of table (by column) that the user lacks.
void addMissingLinks(db::Connection& c, const QString& table, const QString& column, bool granted)
{
    // For Depot the text becomes INSERT INTO Popedom (UserId, DepotNO, IsHave) SELECT u.UserId,
    // t.DepotNO, 1 and so on. For Role both optional parts are empty, so IsHave gets the column's
    // default. NOT EXISTS lets the statement run again without adding a link twice.
    c.exec(QStringLiteral("INSERT INTO Popedom (UserId, %2%3) SELECT u.UserId, t.%2%4 FROM UserInfo u CROSS JOIN %1 t "
                          "WHERE t.%2 IS NOT NULL AND NOT EXISTS "
                          "(SELECT 1 FROM Popedom p WHERE p.UserId = u.UserId AND p.%2 = t.%2)")
               .arg(table, column, granted ? QStringLiteral(", IsHave") : QString(), granted ? QStringLiteral(", 1") : QString()));
}

void removeVanished(db::Connection& c, const QString& table, const QString& column)
{
    // The inner IS NOT NULL matters: in SQL a single NULL in the list makes NOT IN unknown for
    // every value not found, and nothing would be deleted. The outer one spares links of the other
    // kinds, whose column here is NULL.
    c.exec(QStringLiteral("DELETE FROM Popedom WHERE %2 IS NOT NULL AND %2 NOT IN (SELECT %2 FROM %1 WHERE %2 IS NOT NULL)")
               .arg(table, column));
}

void removeVanishedUsers(db::Connection& c)
{
    // Takes all links of such a user, whichever column they fill.
    c.exec(QStringLiteral("DELETE FROM Popedom WHERE UserId NOT IN (SELECT UserId FROM UserInfo)"));
}

} // namespace

void SyncUserLinks(db::Connection& c)
{
    db::Transaction t(c);
    // The links' lock: two workstations opening the window at once would
    // each add the same missing link, and the user would hold the role twice.
    framework::LockForSave(c, QStringLiteral("Popedom"));
    removeVanishedUsers(c);
    removeVanished(c, QStringLiteral("Role"), QStringLiteral("RoleID"));
    removeVanished(c, QStringLiteral("Depot"), QStringLiteral("DepotNO"));
    removeVanished(c, QStringLiteral("Workshop"), QStringLiteral("WShopNO"));
    addMissingLinks(c, QStringLiteral("Role"), QStringLiteral("RoleID"), false);
    addMissingLinks(c, QStringLiteral("Depot"), QStringLiteral("DepotNO"), true);
    addMissingLinks(c, QStringLiteral("Workshop"), QStringLiteral("WShopNO"), true);
    t.commit();
}

void SyncUserRoleLinks(db::Connection& c)
{
    db::Transaction t(c);
    // The same lock name as in SyncUserLinks, so the two kinds of window also wait for each other.
    framework::LockForSave(c, QStringLiteral("Popedom"));
    removeVanishedUsers(c);
    removeVanished(c, QStringLiteral("Role"), QStringLiteral("RoleID"));
    addMissingLinks(c, QStringLiteral("Role"), QStringLiteral("RoleID"), false);
    t.commit();
}

PopedomForm::PopedomForm(core::TDM& dm, const QString& caption, QObject* parent) : ToolForm(dm, caption, 104, parent)
{
    // Nothing can be pending before the first load; DataSource1StateChange switches the buttons
    // from then on.
    setEnabled(QStringLiteral("bbSave"), false);
    setEnabled(QStringLiteral("bbCancel"), false);
}

QList<framework::ToolItem> PopedomForm::toolItems() const
{
    return {
        item("bbSave", QStringLiteral("保存")),
        item("bbCancel", QStringLiteral("取消")),
        item("bbRefresh", QStringLiteral("刷新")),
        item("bbExit", QStringLiteral("退出"), {}, "", true),
    };
}

std::function<void()> PopedomForm::handlerOf(const QString& n)
{
    if (n == QLatin1String("bbSave"))
        return [this] { bbSaveClick(); };
    if (n == QLatin1String("bbCancel"))
        return [this] { bbCancelClick(); };
    if (n == QLatin1String("bbRefresh"))
        return [this] { bbRefreshClick(); };
    if (n == QLatin1String("bbExit"))
        return [this] { bbExitClick(); };
    // An unknown item name gives an empty function, which has to be tested before it is called.
    return {};
}

void PopedomForm::addPage(const QString& caption, const QString& linkColumn, const QString& nameSql, const QString& nameKey,
                          const QString& nameField, const QString& nameLabel)
{
    // A page is two datasets: rows holds the links whose linkColumn is filled, and names supplies
    // the readable name through a lookup. Neither is opened here; reload does that.
    Page p;
    p.caption = caption;
    p.names = std::make_unique<db::Dataset>(dm().ADOConnection1);
    p.names->setSql(nameSql);
    p.rows = std::make_unique<db::Dataset>(dm().ADOConnection1);
    // Numbered from 1 in the order of the addPage calls, as the page is not in m_pages yet: the
    // first is AdoItem1.
    p.rows->setName(QStringLiteral("AdoItem%1").arg(m_pages.size() + 1));
    // With RoleID this selects the role links of all users, sorted by user and then role;
    // applyFilter narrows them to one user.
    p.rows->setSql(QStringLiteral("SELECT * FROM Popedom WHERE (%1 IS NOT NULL) ORDER BY UserId, %1").arg(linkColumn));
    // The keys are loaded for filtering, lookup and saving but stay hidden, so the grid shows just
    // the tick and the looked-up name.
    for (const QString& f : { QStringLiteral("ID"), QStringLiteral("UserId"), QStringLiteral("RoleID"), QStringLiteral("DepotNO"),
                              QStringLiteral("WShopNO") })
        p.rows->addField(f, f == QLatin1String("ID") || f == QLatin1String("RoleID") ? db::FieldType::Integer : db::FieldType::String)
            .visible = false;
    p.rows->addField(QStringLiteral("IsHave"), db::FieldType::Bool).displayLabel = QStringLiteral(" ");
    db::FieldDef look;
    look.name = nameField;
    look.kind = db::FieldKind::Lookup;
    look.displayLabel = nameLabel;
    // A plain pointer into the page. It stays valid when the Page is moved into m_pages, since the
    // move hands over the unique_ptr and leaves the dataset where it is.
    look.lookupDataset = p.names.get();
    look.keyFields = linkColumn;
    look.lookupKeyFields = nameKey;
    look.lookupResultField = nameField;
    look.readOnly = true;
    // The name comes from the names dataset and is no column of Popedom, so it must stay out of
    // the UPDATE.
    look.inUpdate = false;
    look.size = 50;
    p.rows->addField(look);
    p.nameField = nameField;
    db::Dataset* rows = p.rows.get();
    rows->onStateChange = [this](db::Dataset&) { DataSource1StateChange(); };
    // A row the grid appends past the last one is dropped at once.
    rows->beforeInsert = [](db::Dataset&) { throw db::Abort(); };
    m_pages.push_back(std::move(p));
}

// Covers both stages of an edit on every page: changes already posted to the cache, and a row
// still open for editing.
bool PopedomForm::editing() const
{
    // A tick is a change as soon as it is made, before its row is left.
    for (const Page& p : m_pages)
        if (p.rows->hasPendingUpdates() || (p.rows->active() && p.rows->state() != db::DatasetState::Browse))
            return true;
    return false;
}

// Save and cancel are enabled exactly when refresh is not, so a refresh from the toolbar can't
// throw waiting edits away. Needs at least one page, because of front().
void PopedomForm::DataSource1StateChange()
{
    const bool on = editing();
    setEnabled(QStringLiteral("bbSave"), on);
    setEnabled(QStringLiteral("bbCancel"), on);
    setEnabled(QStringLiteral("bbRefresh"), !on);
    setStatus(0, countText(*m_pages.front().rows));
}

// Fills userNodes and returns the bare ids; both lists have the same order and length, so an index
// in one fits the other.
QStringList PopedomForm::readUsers()
{
    userNodes.clear();
    QStringList ids;
    // userOrder() becomes part of the SQL text, so an override may return nothing but a fixed
    // column name.
    for (const QVariantMap& r : dm().conn().rows(QStringLiteral("SELECT UserId, UserName FROM UserInfo ORDER BY ") + userOrder())) {
        const QString userId = core::detail::column(r, QStringLiteral("UserId")).toString();
        userNodes << QLatin1Char('[') + userId + QStringLiteral("] ") + core::detail::column(r, QStringLiteral("UserName")).toString();
        ids << userId;
    }
    return ids;
}

void PopedomForm::reload()
{
    // The order counts: links are synchronised before the rows are read, so new ones show at once,
    // and names is opened before rows, so the lookups have data. Closing rows gives up its old
    // contents, so callers come here with nothing left to save.
    const QStringList ids = readUsers();
    synchronise();
    for (Page& p : m_pages) {
        p.names->close();
        p.names->open();
        p.rows->close();
        p.rows->open();
    }
    // Keeps the chosen user if still there, else takes the first. With no users value(0) is an
    // empty string.
    if (!ids.contains(currentUser))
        currentUser = ids.value(0);
    applyFilter();
    DataSource1StateChange();
    Q_EMIT treeChanged();
}

void PopedomForm::dropGoneLinks()
{
    // Goes by the ID of the link, on every page. DropGoneRows leaves the datasets without a
    // filter, so applyFilter has to follow or the links of all users would show.
    for (Page& p : m_pages)
        DropGoneRows(dm().conn(), *p.rows, QStringLiteral("SELECT ID FROM Popedom"), { QStringLiteral("ID") });
    const QStringList ids = readUsers();
    if (!ids.contains(currentUser))
        currentUser = ids.value(0);
    applyFilter();
    Q_EMIT treeChanged();
}

void PopedomForm::applyFilter()
{
    // The id is compared as a value, never spliced into a filter text.
    for (Page& p : m_pages)
        if (p.rows->active() && p.rows->state() != db::DatasetState::Browse)
            p.rows->post();
    // The predicate holds its own copy, so a later change of currentUser takes effect only through
    // another applyFilter. An open row is posted above first, because the new filter may hide it.
    const QString user = currentUser;
    for (Page& p : m_pages)
        p.rows->setFilterPredicate([user](const db::Dataset& ds, int) { return ds.asString(QStringLiteral("UserId")) == user; });
    setStatus(0, countText(*m_pages.front().rows));
}

void PopedomForm::FormShow()
{
    dm().form.ReportName = caption();
    reload();
}

// "[u01] Ann" has the brackets at 0 and 4, so mid(1, 3) gives "u01". The first closing bracket
// counts, which lets the name contain brackets of its own.
void PopedomForm::TreeView1Click(const QString& nodeText)
{
    const int open = nodeText.indexOf(QLatin1Char('['));
    const int close = nodeText.indexOf(QLatin1Char(']'));
    if (open != 0 || close < 1)
        return;
    currentUser = nodeText.mid(1, close - 1);
    applyFilter();
}

void PopedomForm::RzPageControl1Change(int page)
{
    // An index out of range keeps the current page, but the filter is still set again.
    if (page >= 0 && page < pageCount())
        currentPage = page;
    applyFilter();
}

// Posts open rows on all pages first, since applyUpdates works on the cached changes.
void PopedomForm::bbSaveClick()
{
    db::Connection& c = dm().conn();
    for (Page& p : m_pages)
        if (p.rows->active() && p.rows->state() != db::DatasetState::Browse)
            p.rows->post();
    // Remembers the page being written, so that the catch block knows which dataset the stale row
    // belongs to.
    Page* writing = nullptr;
    try {
        // One transaction for all pages: a refusal on the last page also undoes what the earlier
        // ones wrote.
        db::Transaction t(c);
        for (Page& p : m_pages) {
            writing = &p;
            p.rows->applyUpdates(QStringLiteral("Popedom"), { QStringLiteral("ID") });
        }
        t.commit();
    } catch (const db::StaleRowError& e) {
        // Rolled back, the edits are in the pages again. The link another
        // workstation changed can never be written as the page holds it:
        // its change goes (the row back as read), or every later 保存 would
        // be refused for it. A link it deleted - most often with its user or
        // role - leaves the list, as do the other links no longer stored,
        // and a user deleted leaves the tree. The other edits stay for the
        // next 保存; with none left the window reads the links again.
        QString text = e.deleted() ? QStringLiteral("要保存的记录已被其他工作站删除，您对它的修改没有保存。")
                                   : QStringLiteral("要保存的记录已被其他工作站修改，您对它的修改没有保存。");
        // True when the offending row could be taken out or restored. If not, its change is still
        // cached and the user is told to cancel and refresh.
        const bool out = writing && (e.deleted() ? writing->rows->dropRow(e.row()) : writing->rows->revertRow(e.row()));
        if (out && e.deleted())
            dropGoneLinks();
        if (!out)
            text += QStringLiteral("请取消后刷新，再重新修改！");
        else if (editing()) {
            text += e.deleted() ? QStringLiteral("该记录已从列表中去掉；其他的修改还没有保存，请再保存一次。")
                                : QStringLiteral("该记录已恢复为读取时的内容；其他的修改还没有保存，请再保存一次。");
        } else {
            reload();
            text += QStringLiteral("列表已重新读取，显示的是现在保存的内容。");
        }
        // The dropped or restored row may have been the last change, so the buttons are set again
        // before the error leaves.
        DataSource1StateChange();
        // Thrown on as a DbError with the full text, so FormCloseQuery can tell that the save
        // failed and keep the window open.
        throw db::DbError(text);
    }
    // What is stored now: a user or role another workstation deleted
    // meanwhile leaves the tree and the list.
    reload();
}

void PopedomForm::bbCancelClick()
{
    for (Page& p : m_pages) {
        // The open row is cancelled first; cancelUpdates then undoes the posted changes.
        if (p.rows->active() && p.rows->state() != db::DatasetState::Browse)
            p.rows->cancel();
        p.rows->cancelUpdates();
    }
    DataSource1StateChange();
}

void PopedomForm::bbRefreshClick()
{
    reload();
}

// Returns whether the window may close: Cancel or a failed save keeps it open, No closes it and
// gives up the edits.
bool PopedomForm::FormCloseQuery()
{
    if (!editing())
        return true;
    const int answer = dm().prompt().message(QStringLiteral("是否保存对窗口 [") + caption() + QStringLiteral("] 的更改？"),
                                             core::AppTitle, core::Icon::Question, core::Yes | core::No | core::Cancel, core::Yes);
    if (answer == core::Cancel)
        return false;
    if (answer == core::Yes) {
        try {
            bbSaveClick();
        } catch (const db::DbError& e) {
            showError(e.message());
            return false;
        }
    }
    return true;
}

TfrmPopedom::TfrmPopedom(core::TDM& dm, const QString& caption, QObject* parent) : PopedomForm(dm, caption, parent)
{
    // The order fixes the page numbers: roles 0, depots 1, workshops 2. The loop below counts on
    // it.
    addPage(QStringLiteral("职位权限"), QStringLiteral("RoleID"), QStringLiteral("SELECT RoleID, RoleName FROM Role"),
            QStringLiteral("RoleID"), QStringLiteral("RoleName"), QStringLiteral("角色"));
    addPage(QStringLiteral("仓库权限"), QStringLiteral("DepotNO"), QStringLiteral("SELECT DepotNO, Depot FROM Depot"),
            QStringLiteral("DepotNO"), QStringLiteral("Depot"), QStringLiteral("仓库"));
    addPage(QStringLiteral("车间权限"), QStringLiteral("WShopNO"), QStringLiteral("SELECT WShopNO, WShopName FROM Workshop"),
            QStringLiteral("WShopNO"), QStringLiteral("WShopName"), QStringLiteral("车间"));
    // Changing a depot or workshop link switches the whole window to editing.
    for (int i = 1; i < 3; ++i)
        page(i).rows->afterEdit = [this](db::Dataset&) { DataSource1StateChange(); };
}

void TfrmPopedom::synchronise()
{
    // Covers all three kinds of link, matching the three pages.
    SyncUserLinks(dm().conn());
}

TfrmPopedom_Acc::TfrmPopedom_Acc(core::TDM& dm, const QString& caption, QObject* parent) : PopedomForm(dm, caption, parent)
{
    addPage(QStringLiteral("职位权限"), QStringLiteral("RoleID"), QStringLiteral("SELECT RoleID, RoleName FROM Role"),
            QStringLiteral("RoleID"), QStringLiteral("RoleName"), QStringLiteral("角色"));
    // Page 0 is the only one here; its tick column gets a heading in place of the blank set by
    // addPage.
    page(0).rows->field(QStringLiteral("IsHave")).displayLabel = QStringLiteral("担当");
}

void TfrmPopedom_Acc::synchronise()
{
    // The roles-only version, so opening this window doesn't touch depot and workshop links.
    SyncUserRoleLinks(dm().conn());
}

} // namespace admin
