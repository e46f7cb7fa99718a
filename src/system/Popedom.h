#pragma once
// The user-rights windows ("用户权限"): TfrmPopedom gives users roles,
// depots and workshops on three pages; TfrmPopedom_Acc, the delivery-note
// edition's variant, only roles. Links of every user to every role, depot and
// workshop are kept in table Popedom (granted by IsHave) and synchronised each
// time the window is shown or refreshed; the edits wait in the pages'
// datasets until 保存 writes them all in one transaction. A link another
// workstation changed since it was read is refused and goes back as read; one
// it deleted (with its user or role) leaves the list; the other edits wait for
// the next 保存.

#include "db/Dataset.h"
#include "framework/ToolForm.h"

#include <QPair>
#include <memory>
#include <vector>

namespace admin {

// Removes the links of vanished users, roles, depots and workshops and adds
// the missing ones for every user: roles not granted, depots and workshops
// granted. One transaction.
void SyncUserLinks(db::Connection& c);
// The roles-only synchronisation: only role links are removed or added, so
// the depot and workshop links the other window keeps survive.
void SyncUserRoleLinks(db::Connection& c);

class PopedomForm : public framework::ToolForm {
    Q_OBJECT
public:
    struct Page {
        QString caption;                    // "职位权限"
        std::unique_ptr<db::Dataset> rows;  // its links
        std::unique_ptr<db::Dataset> names; // the looked-up names
        QString nameField;                  // the lookup column shown
    };

    PopedomForm(core::TDM& dm, const QString& caption, QObject* parent);

    QList<framework::ToolItem> toolItems() const override;
    // The user tree: "[" + UserId + "] " + UserName, in the window's order.
    QStringList userNodes;
    QString currentUser;
    int pageCount() const { return int(m_pages.size()); }
    Page& page(int i) { return m_pages[size_t(i)]; }
    int currentPage = 0;
    bool editing() const;

    // ---- handlers ---------------------------------------------------------------
    virtual void FormShow();
    bool FormCloseQuery() override;
    void bbSaveClick();
    void bbCancelClick();
    void bbRefreshClick() override;
    void bbPrintClick() override {}
    // A node of the tree chosen: the user id is between "[" and "]"; the root
    // (no brackets) changes nothing.
    void TreeView1Click(const QString& nodeText);
    void RzPageControl1Change(int page);
    void DataSource1StateChange();

Q_SIGNALS:
    void treeChanged();

protected:
    std::function<void()> handlerOf(const QString& itemName) override;
    db::Dataset& browsedDataset() override { return *m_pages[size_t(currentPage)].rows; }
    void addPage(const QString& caption, const QString& linkColumn, const QString& nameSql, const QString& nameKey,
                 const QString& nameField, const QString& nameLabel);
    virtual void synchronise() = 0;
    virtual QString userOrder() const = 0;
    void reload();
    // The tree's users, read again; their ids in the tree's order.
    QStringList readUsers();
    // After a link found deleted: every link no longer stored leaves the
    // pages with its edit, a user deleted the tree; the other edits stay.
    void dropGoneLinks();
    void applyFilter();

    std::vector<Page> m_pages;
};

class TfrmPopedom : public PopedomForm {
    Q_OBJECT
public:
    explicit TfrmPopedom(core::TDM& dm, const QString& caption = QStringLiteral("用户权限"), QObject* parent = nullptr);

protected:
    void synchronise() override;
    QString userOrder() const override { return QStringLiteral("UserName"); }
};

class TfrmPopedom_Acc : public PopedomForm {
    Q_OBJECT
public:
    explicit TfrmPopedom_Acc(core::TDM& dm, const QString& caption = QStringLiteral("用户权限"), QObject* parent = nullptr);

protected:
    void synchronise() override;
    QString userOrder() const override { return QStringLiteral("UserId"); }
};

} // namespace admin
