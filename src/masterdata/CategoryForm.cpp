/*
 * Lets the user browse a category table as a tree and edit one of its rows at a time. Selecting a
 * node reopens AdoType on that node's row, and UpdateButtons then works out buttons, tree lock and
 * read-only state from the editing flag, the rights and CurrentTypeID. A save goes through
 * SaveCategoryRow, which returns refusals the user can correct and throws when a write fails. A
 * successful save, a deletion or a refresh ends in BuildTypeTree, so tree, selection and row are
 * read anew together. The two subclasses supply the tables and captions.
 */
#include "masterdata/CategoryForm.h"

#include "core/InputMethod.h"
#include "core/Rights.h"
#include "masterdata/ChooseType.h"
#include "masterdata/Declarations.h"
#include "masterdata/LockedWrite.h"

#include "db/StaleRowError.h"

namespace masterdata {

using framework::EditorKind;
using framework::HeaderEditor;

namespace {

const QString kTypeNO = QStringLiteral("TypeNO");
const QString kTypeName = QStringLiteral("TypeName");

framework::ToolItem tool(const char* name, const QString& caption, const char* shortcut, bool separator = false)
{
    framework::ToolItem t = framework::ToolForm::item(name, caption, {}, "", separator);
    t.shortcut = QLatin1String(shortcut);
    return t;
}

// Record editors are stacked in column 0, one to a row, so just the row number varies.
HeaderEditor editor(const QString& field, const QString& caption, EditorKind kind, int row, int width = 0)
{
    return EditorAt(field, caption, row, 0, kind, 1, width);
}

} // namespace

TfrmCategory::TfrmCategory(core::TDM& dm, const QString& caption, int moduleNo, const CategoryTables& t, QObject* parent)
    : ToolForm(dm, caption, moduleNo, parent), tables(t), AdoType(dm.ADOConnection1)
{
    AdoType.setName(QStringLiteral("AdoType"));
    hasTree = true;
    recordDataset = &AdoType;
    recordPageCaption = QStringLiteral("类别详细信息");
    recordEditors = {
        editor(kTypeNO, QStringLiteral("类别编号："), EditorKind::Text, 0, 10),
        editor(kTypeName, QStringLiteral("类别名称："), EditorKind::Text, 1, 24),
        editor(QStringLiteral("Memo"), QStringLiteral("备注："), EditorKind::Text, 2, 40),
    };
    // The filter concerns the number field alone, whatever the case of its name; other fields take
    // any character.
    acceptsKey = [](const QString& field, QChar c) {
        return field.compare(kTypeNO, Qt::CaseInsensitive) != 0 || CategoryNumberKeyAllowed(c);
    };
    // Follows the dataset itself, so an edit begun by typing on the record page switches the
    // buttons just as 修改 does.
    AdoType.onStateChange = [this](db::Dataset&) { UpdateButtons(editing()); };
}

QList<framework::ToolItem> TfrmCategory::toolItems() const
{
    return {
        tool("bbAdd", QStringLiteral("新增"), "Ctrl+A"),
        tool("bbEdit", QStringLiteral("修改"), "F7"),
        tool("bbDel", QStringLiteral("删除"), "Ctrl+D"),
        tool("bbSave", QStringLiteral("保存"), "Ctrl+S", true),
        tool("bbCancel", QStringLiteral("取消"), "Ctrl+Z"),
        tool("bbRefresh", QStringLiteral("刷新"), "F5", true),
        tool("bbExit", QStringLiteral("退出"), "Alt+X", true),
    };
}

// Binds the button's member function to this window; a name not in the table gives an empty
// function. The members are virtual, so a subclass's override is the one called.
std::function<void()> TfrmCategory::handlerOf(const QString& n)
{
    static const QHash<QString, void (TfrmCategory::*)()> handlers = {
        { QStringLiteral("bbAdd"), &TfrmCategory::bbAddClick },
        { QStringLiteral("bbEdit"), &TfrmCategory::bbEditClick },
        { QStringLiteral("bbDel"), &TfrmCategory::bbDelClick },
        { QStringLiteral("bbSave"), &TfrmCategory::bbSaveClick },
        { QStringLiteral("bbCancel"), &TfrmCategory::bbCancelClick },
        { QStringLiteral("bbRefresh"), &TfrmCategory::bbRefreshClick },
        { QStringLiteral("bbExit"), &TfrmCategory::bbExitClick },
    };
    const auto h = handlers.constFind(n);
    if (h == handlers.constEnd())
        return {};
    auto member = h.value();
    return [this, member] { (this->*member)(); };
}

bool TfrmCategory::editing() const
{
    return AdoType.state() == db::DatasetState::Edit || AdoType.state() == db::DatasetState::Insert;
}

// The first pass sets the buttons by editing state alone. The rights and root tests after it can
// just switch buttons off, so they must stay behind it. With all rights, browsing on the root
// leaves 新增, 刷新 and 退出 enabled.
void TfrmCategory::UpdateButtons(bool on)
{
    for (const char* n : { "bbAdd", "bbEdit", "bbDel", "bbRefresh", "bbExit" })
        setEnabled(QLatin1String(n), !on);
    setEnabled(QStringLiteral("bbSave"), on);
    setEnabled(QStringLiteral("bbCancel"), on);
    treeEnabled = !on;
    const bool onRoot = CurrentTypeID == QLatin1String("0");
    if (!right(1)) {
        setEnabled(QStringLiteral("bbAdd"), false);
        setEnabled(QStringLiteral("bbEdit"), false);
    }
    if (!right(2))
        setEnabled(QStringLiteral("bbDel"), false);
    // While a new top-level category is typed, CurrentTypeID is still "0". The root rule therefore
    // holds only outside editing; without that test the record page would turn read-only during
    // 新增.
    if (onRoot && !on) {
        setEnabled(QStringLiteral("bbEdit"), false);
        setEnabled(QStringLiteral("bbDel"), false);
    }
    // Typing starts an edit only where 修改 could.
    recordReadOnly = !right(1) || (onRoot && !on);
    panelsChanged();
}

// The table name is spliced in because SQL parameters cannot stand for identifiers; the id is
// bound.
void TfrmCategory::openCategory(int typeId)
{
    AdoType.close();
    AdoType.setSql(QStringLiteral("SELECT * FROM %1 WHERE TypeID = :id").arg(tables.categoryTable));
    AdoType.setParam(QStringLiteral("id"), typeId);
    AdoType.open();
}

void TfrmCategory::BuildTypeTree()
{
    tree = CategoryTree::load(dm().conn(), tables.categoryTable);
    treeNodes = tree.sideNodes(rootCaption());
    // Paths count the root as level one here, in TreeView1Change and in sideNodes; mixing the two
    // forms would select the wrong node. With no categories the path falls back to {0}, the root
    // itself.
    const QList<int> first = tree.firstPath(true);
    treePath = first.isEmpty() ? QList<int>{ 0 } : first;
    // Called by hand so that AdoType, CurrentTypeID and the buttons match the newly set path.
    TreeView1Change();
    panelsChanged();
}

void TfrmCategory::TreeView1Change()
{
    // Reset first and set again only if the row was really read. A category deleted elsewhere
    // since the tree was loaded thus counts as the root: 修改 and 删除 are off, and 新增 makes a
    // top-level category.
    CurrentTypeID = QStringLiteral("0");
    const CategoryNode* node = tree.nodeAt(treePath, true);
    // For the root, -1 is meant to match no row: the dataset is open but empty, and bbAddClick can
    // append to it.
    openCategory(node ? node->typeId : -1);
    if (node && !AdoType.isEmpty())
        CurrentTypeID = QString::number(AdoType.asInt(QStringLiteral("TypeID")));
    UpdateButtons(false);
}

void TfrmCategory::FormCreate()
{
    BuildTypeTree();
}

void TfrmCategory::FormShow()
{
    dm().form.ReportName = caption();
    Rights = core::GetModuleRights(dm(), QString::number(Tag()));
    // Comes after the rights are read, so that the buttons reflect them.
    UpdateButtons(false);
    core::ActivateIme(dm(), dm().ImeName);
}

void TfrmCategory::FormActivate()
{
    dm().print.dsPrintItem = &AdoType;
    dm().print.dsMaster = nullptr;
    dm().form.ReportName = caption();
}

// The selected category becomes the parent: CurrentTypeID "12" gives ParentID 12, and "0" makes a
// top-level category.
void TfrmCategory::bbAddClick()
{
    bool ok = false;
    const int parentId = CurrentTypeID.toInt(&ok);
    AdoType.append();
    AdoType.setValue(QStringLiteral("ParentID"), ok ? parentId : 0);
    UpdateButtons(true);
    focusEditor(kTypeNO);
}

void TfrmCategory::bbEditClick()
{
    if (AdoType.isEmpty())
        return;
    AdoType.edit();
    UpdateButtons(true);
    focusEditor(kTypeNO, true);
}

// Checks without the database come first, on trimmed copies, so a refusal there leaves ds
// untouched. The checks that depend on other rows run under the lock.
CategoryRefusal SaveCategoryRow(core::TDM& dm, db::Dataset& ds, const QString& categoryTable, const CategoryTree& read)
{
    const QString number = ds.asString(kTypeNO).trimmed();
    const QString name = ds.asString(kTypeName).trimmed();
    if (number.isEmpty())
        return { QStringLiteral("类别编号不能为空！"), kTypeNO };
    if (name.isEmpty())
        return { QStringLiteral("类别名称不能为空！"), kTypeName };
    // A pasted number passes the key filter; the tree's "[number]" text needs letters and digits.
    if (!IsCategoryNumber(number))
        return { QStringLiteral("“类别编号”只能由数字或字母构成"), kTypeNO };
    const bool isNew = ds.state() == db::DatasetState::Insert;
    const int ownId = isNew ? 0 : ds.asInt(QStringLiteral("TypeID"));
    // The parent a new row goes under, as the tree showed it when 新增 was
    // pressed: one deleted since would leave the row under no category the
    // tree reaches.
    const int parentId = ds.asInt(QStringLiteral("ParentID"));
    // The parent is tested for a new row or a changed ParentID. An edit that keeps its parent is
    // not refused on the parent's account.
    const bool parentGiven = isNew || ds.oldValue(QStringLiteral("ParentID")).toInt() != parentId;
    bool duplicate = false;
    bool parentGone = false;
    // The trimmed values go into the row, so what is posted is exactly what the duplicate test
    // compares.
    ds.setValue(kTypeNO, number);
    ds.setValue(kTypeName, name);
    try {
        // Test and write share one lock, so no other save going through it can store the same
        // number or name in between. Abort leaves the block before anything is written, and the
        // two flags carry the reason out.
        WriteLocked(dm.conn(), categoryTable, [&] {
            parentGone = parentGiven && !HoldCategory(dm.conn(), categoryTable, parentId);
            if (parentGone)
                throw db::Abort();
            // Either match is enough: for number "A1" and name "Shoes", a row with "A1" under
            // another name and a row named "Shoes" under another number both count.
            const auto rows = dm.conn().rows(QStringLiteral("SELECT TypeID FROM %1 WHERE TRIM(TypeNO) = :no OR TRIM(TypeName) = :name")
                                                 .arg(categoryTable),
                                             { { QStringLiteral("no"), number }, { QStringLiteral("name"), name } });
            // An edited row may match itself. Editing TypeID 7 with rows 7 and 9 found passes over
            // 7, and 9 makes it a duplicate; for a new row any match is one.
            for (const QVariantMap& r : rows)
                if (isNew || r.first().toInt() != ownId)
                    duplicate = true;
            if (duplicate)
                throw db::Abort();
            // Posting ends editing and leaves the change pending; applyUpdates then writes it by
            // TypeID. That is why the handler for a failed write has to call edit() again.
            ds.post();
            ds.applyUpdates(categoryTable, { QStringLiteral("TypeID") });
        });
    } catch (const db::Abort&) {
        // A duplicate: nothing written; the message comes once the lock is released.
    } catch (const db::StaleRowError& e) {
        // Another workstation deleted or changed the category since it was
        // read: what was typed can never be written over it. Kept in
        // editing, every 保存 would be refused for it until 取消; the row
        // goes back as read and the caller reads the tree again.
        ds.revertRow(e.row());
        throw;
    } catch (const db::DbError&) {
        // The write failed: the row stays in editing with what was typed.
        if (ds.state() == db::DatasetState::Browse && ds.hasPendingUpdates())
            ds.edit();
        throw;
    }
    if (parentGone) {
        // The table no longer holds the parent, so its name comes from the tree read earlier, or
        // else its number is shown.
        const QString parent = read.nameOf(parentId);
        return { QStringLiteral("上级类别“%1”已被删除，请取消后刷新，在其他类别下新增！")
                     .arg(parent.isEmpty() ? QString::number(parentId) : parent),
                 kTypeNO };
    }
    if (duplicate)
        return { QStringLiteral("输入的类别已存在，类别的编号及名称都不能重复！"), kTypeNO };
    return {};
}

void TfrmCategory::bbSaveClick()
{
    CategoryRefusal refusal;
    try {
        refusal = SaveCategoryRow(dm(), AdoType, tables.categoryTable, tree);
    } catch (const db::StaleRowError&) {
        // The row is back as read: the tree shows what is stored, browsing.
        BuildTypeTree();
        throw;
    }
    // The message appears after SaveCategoryRow has returned, so no lock is held while the user
    // reads it. The row is still in editing and the focus goes to the field to correct.
    if (!refusal.message.isEmpty()) {
        dm().prompt().info(refusal.message);
        focusEditor(refusal.field);
        return;
    }
    BuildTypeTree();
}

void TfrmCategory::bbCancelClick()
{
    // Both calls are needed: after a failed write the row is in editing again on top of a posted
    // change that is still pending. cancel() drops the typing, cancelUpdates() the pending change.
    AdoType.cancel();
    AdoType.cancelUpdates();
    UpdateButtons(false);
}

void TfrmCategory::bbRefreshClick()
{
    if (editing())
        AdoType.cancel();
    BuildTypeTree();
}

// The dialog gets its table and category before FormShow, which reads the offer from them. An
// exception from DeleteCategory skips the rebuild, so the tree stays as shown.
void TfrmCategory::bbDelClick()
{
    if (CurrentTypeID == QLatin1String("0") || AdoType.isEmpty())
        return;
    TfrmChooseType dialog;
    dialog.CategoryTable = tables.categoryTable;
    dialog.deletedTypeId = CurrentTypeID.toInt();
    dialog.FormShow(dm().conn());
    if (!dm().prompt().runDialog(dialog))
        return;
    DeleteCategory(dm(), tables, dialog.deletedTypeId, dialog.heirTypeId(), caption());
    BuildTypeTree();
}

TfrmProductType::TfrmProductType(core::TDM& dm, QObject* parent)
    : TfrmCategory(dm, QStringLiteral("产品类别"), 601, { QStringLiteral("ProductType"), QStringLiteral("Product") }, parent)
{
    setObjectName(QStringLiteral("TfrmProductType"));
}

TfrmGoodsType::TfrmGoodsType(core::TDM& dm, QObject* parent)
    : TfrmCategory(dm, QStringLiteral("物料类别"), 507, { QStringLiteral("GoodsType"), QStringLiteral("Goods") }, parent)
{
    setObjectName(QStringLiteral("TfrmGoodsType"));
    // The base constructor has already filled rows 0 to 2, so the flags take rows 3 and 4.
    HeaderEditor autoSizes = editor(QStringLiteral("AutoCaluSizeQty"), QStringLiteral("物料需求计算时自动区分尺码"),
                                    EditorKind::Check, 3);
    HeaderEditor mustOrder = editor(QStringLiteral("MustOrder"), QStringLiteral("必须根据采购订单进行入库"),
                                    EditorKind::Check, 4);
    recordEditors << autoSizes << mustOrder;
}

} // namespace masterdata
