/*
 * Runs the materials window: a category tree at the side, a list of materials on page 0 and the
 * editors of the current row on page 1, both over AdoItem. Choosing a node sets CurrentTypeID and
 * clears GoodsListSQL; a find fills GoodsListSQL instead, and RefreshList reads whichever applies.
 * Adding and editing change the row in AdoItem, with rowProblem testing it and beforeRowWrite
 * giving it its key when it is written. Deleting runs in its own transaction, so the test for uses
 * and the delete stand or fall together. UpdateButtons has to follow each change between browsing
 * and editing.
 */
#include "masterdata/Materials.h"

#include "core/GetPinYin.h"
#include "core/Keys.h"
#include "core/OperationLog.h"
#include "framework/FindList.h"
#include "framework/NamedRecords.h"
#include "masterdata/Declarations.h"
#include "masterdata/GivenNumbers.h"
#include "masterdata/Products.h"
#include "masterdata/RecordUses.h"

namespace masterdata {

using framework::EditorKind;

namespace {

// Matches the width of Goods.Recoll. Codes made from a name are cut to it here and in
// bbRefreshClick, so a long name cannot give a code too long for the column.
constexpr int RecollWidth = 50;
// Offered for both units until the first 新增, which replaces the list by the units already used in
// Goods.
const QStringList kDefaultUnits = { QStringLiteral("米"), QStringLiteral("码"), QStringLiteral("克"),
                                    QStringLiteral("千克"), QStringLiteral("平方米"), QStringLiteral("平方英尺") };

} // namespace

TfrmGoods::TfrmGoods(core::TDM& dm, QObject* parent) : TfrmRowList(dm, QStringLiteral("物料资料"), 508, parent)
{
    pendingRows = framework::PendingRows::Marked;
    hasTree = true;
    // A query without rows, as no category is chosen yet; RefreshList puts the real one in its
    // place.
    AdoItem.setSql(QStringLiteral("SELECT * FROM Goods WHERE 1 = 0"));
    UpdateTable = QStringLiteral("Goods");
    UpdateKeys = { QStringLiteral("GoodsNO") };
    for (const db::FieldDef& f : {
             ColumnDef(QStringLiteral("GoodsNO_BM"), QStringLiteral("物料编号"), 12),
             ColumnDef(QStringLiteral("GoodsName"), QStringLiteral("物料名称"), 30),
             ColumnDef(QStringLiteral("Recoll"), QStringLiteral("助记码"), 16),
             ColumnDef(QStringLiteral("Unit"), QStringLiteral("单位"), 8),
             ColumnDef(QStringLiteral("Rate1"), QStringLiteral("×换算率"), 8, true, db::FieldType::Float),
             ColumnDef(QStringLiteral("Unit1"), QStringLiteral("辅助单位"), 9),
             ColumnDef(QStringLiteral("CostPrice"), QStringLiteral("进价"), 8, true, db::FieldType::Float),
             ColumnDef(QStringLiteral("Memo"), QStringLiteral("备注"), 30),
             ColumnDef(QStringLiteral("GoodsNO"), QStringLiteral("GoodsNO"), 6, false, db::FieldType::Integer),
             ColumnDef(QStringLiteral("TypeID"), QStringLiteral("物料类别"), 10, false, db::FieldType::Integer),
             ColumnDef(QStringLiteral("State"), QStringLiteral("State"), 4, false, db::FieldType::Integer),
             ColumnDef(QStringLiteral("Pic"), QStringLiteral("Pic"), 4, false, db::FieldType::Blob),
         })
        AdoItem.addField(f);
    // Read by the material picker, written by no window: not a column here.
    db::FieldDef mustOrder = ColumnDef(QStringLiteral("MustOrder"), QStringLiteral("MustOrder"), 4, false, db::FieldType::Bool);
    // Keeps the column out of the written fields while SELECT * still reads it.
    mustOrder.inUpdate = false;
    AdoItem.addField(mustOrder);
    // Runs on each change of the name and overwrites the code, so a code typed by hand has to be
    // entered after the name. Changing the name later makes a new code again.
    AdoItem.field(QStringLiteral("GoodsName")).onChange = [](db::Dataset& ds, const QString& field) {
        ds.setValue(QStringLiteral("Recoll"), core::GetPinYinCode(ds.asString(field), 4, 255).left(RecollWidth));
    };
    recordDataset = &AdoItem;
    gridPageCaption = QStringLiteral("物料一览表");
    recordPageCaption = QStringLiteral("物料详细信息");
    gridDoubleClick = [this] { DBGrid1DblClick(); };
    // The two numbers place an editor by row and column. Unit, Rate1 and Unit1 share row 4, and
    // their captions read across as a formula: main unit × rate ＝ auxiliary unit.
    recordEditors = {
        EditorAt(QStringLiteral("GoodsNO_BM"), QStringLiteral("物料编号："), 0, 0),
        EditorAt(QStringLiteral("GoodsName"), QStringLiteral("物料名称："), 1, 0),
        EditorAt(QStringLiteral("Recoll"), QStringLiteral("助记码："), 2, 0),
        EditorAt(QStringLiteral("TypeID"), QStringLiteral("物料类别："), 3, 0, EditorKind::ComboList),
        EditorAt(QStringLiteral("Unit"), QStringLiteral("主单位："), 4, 0, EditorKind::Combo),
        EditorAt(QStringLiteral("Rate1"), QStringLiteral("×"), 4, 1),
        EditorAt(QStringLiteral("Unit1"), QStringLiteral("＝辅助单位："), 4, 2, EditorKind::Combo),
        EditorAt(QStringLiteral("CostPrice"), QStringLiteral("进价："), 5, 0),
        EditorAt(QStringLiteral("Memo"), QStringLiteral("备注："), 6, 0, EditorKind::Memo, 3, 50),
    };
    for (framework::HeaderEditor& e : recordEditors) {
        // The prefix matches both Unit and Unit1; a new field whose name starts with Unit would
        // get this pick list too.
        if (e.field.startsWith(QLatin1String("Unit")))
            e.pickList = kDefaultUnits;
        // The code follows the name, and a clerk who types one of his own keeps to the site's rule.
        if (e.field == QLatin1String("Recoll"))
            e.hint = QStringLiteral("编码规则：主名拼首码+规格码+颜色码");
    }
}

void TfrmGoods::FormCreate()
{
    TfrmRowList::FormCreate();
    tree = CategoryTree::load(dm().conn(), QStringLiteral("GoodsType"));
    treeNodes = tree.sideNodes();
    // Two lists filled in step: the text at a position belongs to the TypeID at the same position.
    // The combo shows the name while the row stores the number, so both have to keep the same
    // order and length.
    QStringList texts, ids;
    for (const QVariantMap& r : dm().conn().rows(QStringLiteral("SELECT TypeID, TypeNO, TypeName FROM GoodsType ORDER BY TypeNO"))) {
        texts << RowValue(r, QStringLiteral("TypeName")).toString();
        ids << RowValue(r, QStringLiteral("TypeID")).toString();
    }
    for (framework::HeaderEditor& e : recordEditors)
        if (e.field == QLatin1String("TypeID"))
            e.pickList = texts;
    pickValues.insert(QStringLiteral("TypeID"), ids);
    // The second node of the expanded tree when there are two, else the first.
    QList<int> second;
    // A path holds one index per level. {0, 0} is the first child of the first top node, {1} the
    // second top node when the first has no children, and {0} the only node. An empty tree selects
    // nothing.
    if (!treeNodes.isEmpty())
        second = !treeNodes[0].children.isEmpty() ? QList<int>{ 0, 0 } : (treeNodes.size() > 1 ? QList<int>{ 1 } : QList<int>{ 0 });
    panelsChanged();
    if (!second.isEmpty())
        selectNode(second);
}

bool TfrmGoods::topLevelSelected() const
{
    // A path of length 1 is a top node, and {0, 0} already a sub-category. Rows shown by a find do
    // not count as the list of a top-level category.
    return treePath.size() == 1 && GoodsListSQL.isEmpty();
}

void TfrmGoods::TreeView1Change()
{
    // Without a node the type is 0, which lists the materials that have no category. GoodsListSQL
    // has to be cleared before RefreshList, or the last find would be shown again in place of the
    // chosen category.
    const CategoryNode* n = tree.nodeAt(treePath, false);
    CurrentTypeID = QString::number(n ? n->typeId : 0);
    GoodsListSQL.clear();
    RefreshList();
}

// Reads the list again from the table and returns to the list page. A find stays in force through
// a refresh, because GoodsListSQL is emptied only when the tree selection changes.
void TfrmGoods::RefreshList()
{
    AdoItem.close();
    // The category query binds t but a find's SQL has no such parameter, so the old one is dropped
    // before either is set.
    AdoItem.clearParams();
    if (GoodsListSQL.isEmpty()) {
        AdoItem.setSql(QStringLiteral("SELECT * FROM Goods WHERE TypeID = :t ORDER BY GoodsNO_BM"));
        AdoItem.setParam(QStringLiteral("t"), CurrentTypeID.toInt());
    } else {
        AdoItem.setSql(GoodsListSQL);
    }
    AdoItem.open();
    setStatus(0, QStringLiteral("  记录数：%1").arg(AdoItem.recordCount()));
    // Comes after the open, since the buttons depend on whether any row was found.
    UpdateButtons(false);
    showPage(0);
}

void TfrmGoods::UpdateButtons(bool editing)
{
    for (const char* n : { "bbAdd", "bbEdit", "bbDel", "bbFind", "bbFirst", "bbPrior", "bbNext", "bbLast" })
        setEnabled(QLatin1String(n), !editing);
    // The base runs between the two steps: what it sets for these buttons stands, except that an
    // empty list still switches off 修改 and 删除 afterwards.
    TfrmBase1::UpdateButtons(editing);
    // Nothing listed: nothing to change or delete.
    if (!editing && (!AdoItem.active() || AdoItem.isEmpty())) {
        setEnabled(QStringLiteral("bbEdit"), false);
        setEnabled(QStringLiteral("bbDel"), false);
    }
    // Choosing another node would close AdoItem in RefreshList and lose the row being edited, so
    // the tree is locked until the edit ends.
    treeEnabled = !editing;
    recordReadOnly = !right(1);
    panelsChanged();
}

QString TfrmGoods::NextGoodsCode(int typeId)
{
    // Takes the first code in descending order within this one category. A category without
    // materials gives an empty text, and the clerk types the first code. The result is only a
    // proposal: nothing reserves it, and rowProblem tests it for duplicates when the row is
    // written.
    const QString highest = dm().conn()
                                .scalar(QStringLiteral("SELECT GoodsNO_BM FROM Goods WHERE TypeID = :t ORDER BY GoodsNO_BM DESC %1")
                                            .arg(dm().conn().dialect().limit(1)),
                                        { { QStringLiteral("t"), typeId } })
                                .toString();
    return highest.isEmpty() ? QString() : core::IncrementTrailingNumber(highest);
}

void TfrmGoods::bbAddClick()
{
    // UpdateButtons disables 新增 during an edit, so a call that arrives then does not append a
    // second row.
    if (!toolState(QStringLiteral("bbAdd")).enabled)
        return;
    // Materials belong to a sub-category, never to a top-level one: the
    // button stays in reach and says so, where a greyed one said nothing.
    if (topLevelSelected()) {
        dm().prompt().info(QStringLiteral("物料要建在子类别下，请先在左边选择一个子类别再新增；还没有子类别时，请先在[物料类别]中增加。"));
        return;
    }
    showPage(1);
    AdoItem.append();
    // Logged when the row is opened and not when it is stored, so an addition that is cancelled
    // later has been logged as well.
    core::WriteOperationLog(dm(), caption(), QStringLiteral("新增物料信息"));
    fillAddedRow();
    for (framework::HeaderEditor& e : recordEditors) {
        if (!e.field.startsWith(QLatin1String("Unit")))
            continue;
        QStringList used;
        // The column name is put in three times, for example SELECT DISTINCT Unit1 FROM Goods
        // WHERE Unit1 IS NOT NULL ORDER BY Unit1. It comes from recordEditors and not from typed
        // text. The single result column is why r.first() is enough.
        for (const QVariantMap& r : dm().conn().rows(
                 QStringLiteral("SELECT DISTINCT %1 FROM Goods WHERE %1 IS NOT NULL ORDER BY %1").arg(e.field)))
            used << r.first().toString();
        e.pickList = used;
    }
    UpdateButtons(true);
    // The category and a proposed code are filled in already, so typing starts at the name, which
    // also produces the 助记码.
    focusEditor(QStringLiteral("GoodsName"));
}

void TfrmGoods::fillAddedRow()
{
    // Shared by 新增 and by typing in the list, so both start a row alike. It needs the appended row
    // to be current. GoodsNO is left unset until beforeRowWrite.
    const int typeId = CurrentTypeID.toInt();
    AdoItem.setValue(QStringLiteral("TypeID"), typeId);
    AdoItem.setValue(QStringLiteral("GoodsNO_BM"), NextGoodsCode(typeId));
    AdoItem.setValue(QStringLiteral("CostPrice"), 0);
}

bool TfrmGoods::appendGridRow()
{
    // A row typed in the list belongs to the category selected, as one
    // added by 新增 does; at a top-level category none is added.
    if (topLevelSelected())
        return false;
    AdoItem.append();
    fillAddedRow();
    return true;
}

void TfrmGoods::bbEditClick()
{
    if (!AdoItem.active() || AdoItem.isEmpty() || !right(1))
        return;
    AdoItem.edit();
    UpdateButtons(true);
    showPage(1);
}

void TfrmGoods::bbCancelClick()
{
    TfrmRowList::bbCancelClick();
    showPage(0);
}

void TfrmGoods::bbSaveClick()
{
    if (!rowEditing())
        return;
    // The log entry and the return to the list follow the post, so an exception from it leaves the
    // buttons and the page as they were during the edit.
    AdoItem.post();
    core::WriteOperationLog(dm(), caption(), QStringLiteral("保存物料信息"));
    UpdateButtons(false);
    showPage(0);
}

bool TfrmGoods::valueExists(const QString& column, const QString& value)
{
    // Looks through all categories, not just the selected one. TRIM makes a stored "A01 " clash
    // with a typed "A01", provided the caller passes the value trimmed, as rowProblem does. The
    // row's own GoodsNO is left out so that it does not clash with itself; a new row still has 0
    // there, which excludes no numbered material.
    return !dm().conn()
                .rows(QStringLiteral("SELECT GoodsNO FROM Goods WHERE TRIM(%1) = :v AND GoodsNO <> :n").arg(column),
                      { { QStringLiteral("v"), value }, { QStringLiteral("n"), AdoItem.asInt(QStringLiteral("GoodsNO")) } })
                .empty();
}

// Returns the first problem found, with the field to go to, or an empty one when the row may be
// written. The cheap tests for empty fields come before those that query the table, and the one
// that holds the category comes last, so a row refused earlier takes no hold.
TfrmRowList::Problem TfrmGoods::rowProblem()
{
    auto text = [this](const char* f) { return AdoItem.asString(QLatin1String(f)).trimmed(); };
    if (text("GoodsNO_BM").isEmpty())
        return { QStringLiteral("物料编号不能为空！"), QStringLiteral("GoodsNO_BM") };
    if (text("GoodsName").isEmpty())
        return { QStringLiteral("物料名称不能为空！"), QStringLiteral("GoodsName") };
    if (text("Recoll").isEmpty())
        return { QStringLiteral("助记码不能为空！"), QStringLiteral("Recoll") };
    if (text("Unit").isEmpty())
        return { QStringLiteral("主单位不能为空！"), QStringLiteral("Unit") };
    // The rate and the auxiliary unit are given together or not at all. A rate of 1.2 without
    // Unit1 is refused at Unit1, a Unit1 without a rate at Rate1, and both empty is accepted.
    const bool noRate = text("Rate1").isEmpty(), noUnit1 = text("Unit1").isEmpty();
    if (noRate && !noUnit1)
        return { QStringLiteral("换算率不能为空！"), QStringLiteral("Rate1") };
    if (!noRate && noUnit1)
        return { QStringLiteral("辅助单位不能为空！"), QStringLiteral("Unit1") };
    if (valueExists(QStringLiteral("GoodsNO_BM"), text("GoodsNO_BM")))
        return { QStringLiteral("物料编号已存在，物料编号不能重复！"), {} };
    if (valueExists(QStringLiteral("GoodsName"), text("GoodsName")))
        return { QStringLiteral("物料名称已存在，物料名称不能重复！"), {} };
    // A category deleted since the window read the tree is not given to a
    // material: checked again under the write's lock and, on PostgreSQL,
    // held against the category's delete until the write ends (a delete
    // already under way is waited for). A category stored before is not
    // checked again.
    const int typeId = AdoItem.asInt(QStringLiteral("TypeID"));
    // A row can be new without being in the Insert state: once posted but not yet written it is
    // marked Inserted, and its category still has to be checked.
    const bool adding = AdoItem.state() == db::DatasetState::Insert || AdoItem.updateStatus() == db::UpdateStatus::Inserted;
    // HoldCategory runs only if the first half is true. Moving a material from type 5 to type 7
    // checks 7; correcting its price alone checks nothing.
    if ((adding || AdoItem.oldValue(QStringLiteral("TypeID")).toInt() != typeId)
        && !HoldCategory(dm().conn(), QStringLiteral("GoodsType"), typeId))
        return { GoneCategoryText(QStringLiteral("物料类别"), tree.nameOf(typeId), typeId), QStringLiteral("TypeID") };
    return {};
}

void TfrmGoods::showProblem(const Problem& p)
{
    dm().prompt().info(p.message);
    // The duplicate messages carry no field, so the clerk stays on the page he was on; the others
    // open the record page at the editor concerned.
    if (!p.field.isEmpty()) {
        showPage(1);
        focusEditor(p.field);
    }
}

void TfrmGoods::beforeRowWrite()
{
    // Under the table's write lock: the key cannot be taken meanwhile.
    if (AdoItem.asInt(QStringLiteral("GoodsNO")) == 0)
        AdoItem.setValue(QStringLiteral("GoodsNO"), nextNumber(QStringLiteral("Goods"), QStringLiteral("GoodsNO")), true);
}

QString TfrmGoods::CheckGoodsInUse()
{
    // Stops at the first kind of document that uses the material and names it. The text is
    // returned and not shown, so that bbDelClick can end its transaction before a message waits
    // for the user.
    const QString kind = FirstUseKind(dm().conn(), MaterialUses(), AdoItem.asInt(QStringLiteral("GoodsNO")));
    if (kind.isEmpty())
        return {};
    return QStringLiteral("物料 \"%1\" 在%2中已经使用，不能删除此物料！").arg(AdoItem.asString(QStringLiteral("GoodsName")), kind);
}

void TfrmGoods::bbDelClick()
{
    if (!AdoItem.active() || AdoItem.isEmpty() || !right(2))
        return;
    // Kept before the delete, since the row is no longer current when the log text and the
    // question need the same name.
    const QString name = AdoItem.asString(QStringLiteral("GoodsName"));
    const int answer = dm().prompt().message(QStringLiteral("真的要删除 \"%1\" 的物料资料吗？").arg(name), QStringLiteral("删除物料信息"),
                                             core::Icon::Question, core::Ok | core::Cancel, core::Ok);
    if (answer == core::Ok) {
        // Declared outside the try block so that the warning appears after the transaction has
        // ended, and no lock is held while the message is open.
        QString refusal;
        try {
            db::Transaction tx(dm().conn());
            // Inside the delete's transaction: a document saved since the
            // question was answered counts (one saving now is waited for).
            framework::LockRecordForDelete(dm().conn(), framework::NamedKind::Material, AdoItem.asInt(QStringLiteral("GoodsNO")));
            // Has to follow the lock: a test made before it could miss a document saved in
            // between.
            refusal = CheckGoodsInUse();
            if (!refusal.isEmpty()) {
                tx.rollback();
            } else {
                core::WriteOperationLog(dm(), caption(), QStringLiteral("物料 \"%1\" 被删除").arg(name));
                // A bill typed against it would otherwise save under the next material.
                RetireNumber(dm().conn(), QStringLiteral("Goods"), AdoItem.asInt(QStringLiteral("GoodsNO")));
                // The lock, the test and RetireNumber all read GoodsNO from the current row, so
                // the row is removed only after them. applyUpdates then sends the delete, still
                // inside the transaction.
                AdoItem.remove();
                AdoItem.applyUpdates(updateTable(), UpdateKeys);
                tx.commit();
            }
        } catch (const db::DbError& e) {
            // The transaction object is already destroyed when this handler runs. The row may be
            // gone from AdoItem though the table still has it, so the list is read again.
            showError(e.message());
            RefreshList();
        }
        if (!refusal.isEmpty())
            dm().prompt().warn(refusal);
    }
    UpdateButtons(false);
}

void TfrmGoods::bbRefreshClick()
{
    // Fills missing codes in the table first, so that the list read next already shows them.
    FillEmptyRecoll(dm(), QStringLiteral("Goods"), QStringLiteral("GoodsNO"), QStringLiteral("GoodsName"), RecollWidth);
    RefreshList();
}

void TfrmGoods::bbFindClick()
{
    // The result is appended directly to SELECT * FROM Goods, so it has to be a complete clause
    // with its own WHERE. An empty one leaves the present list as it is. The find covers all
    // categories.
    const QString where = AskFindWhere(dm(), AdoItem);
    if (where.isEmpty())
        return;
    GoodsListSQL = QStringLiteral("SELECT * FROM Goods ") + where;
    RefreshList();
}

bool TfrmGoods::PastePicture(const QByteArray& bytes)
{
    // False tells the caller that nothing was taken: the bytes are no picture, the user lacks
    // right 1, or there is no row to hold it.
    if (!IsPicture(bytes) || !right(1) || !AdoItem.active() || AdoItem.isEmpty())
        return false;
    // A row being added or edited already keeps its state; edit is called only for a row at rest.
    // The picture goes into the row and is not written to the table here.
    if (!rowEditing())
        AdoItem.edit();
    AdoItem.setValue(QStringLiteral("Pic"), bytes);
    return true;
}

void TfrmGoods::ClearPicture()
{
    if (!right(1) || !AdoItem.active() || AdoItem.isEmpty())
        return;
    if (!rowEditing())
        AdoItem.edit();
    // An invalid QVariant stands for null, so the field is emptied and not filled with a picture
    // of zero bytes.
    AdoItem.setValue(QStringLiteral("Pic"), QVariant());
}

} // namespace masterdata
