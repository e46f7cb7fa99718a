/*
 * Runs the product window: a category tree chooses the list, the record page edits one product,
 * and its pictures sit in a second dataset tied to it by ListNO. TreeView1Change sets the
 * category, and RefreshList turns it or a finder statement into SQL. Changes to product and
 * pictures stay cached until SaveProduct tests them, tests again under the write lock and writes
 * both; bbCancelClick drops both. loadedId tells whose pictures are loaded, so it is reset
 * wherever AdoPicture is closed. LayoutDetailPanel replaces the editors, so pick lists are filled
 * after it.
 */
#include "masterdata/Products.h"

#include "core/Captions.h"
#include "core/GetPinYin.h"
#include "core/Keys.h"
#include "core/OperationLog.h"
#include "core/SizeSql.h"
#include "core/Rights.h"
#include "core/WindowHost.h"
#include "db/NumberList.h"
#include "db/StaleRowError.h"
#include "framework/FindCustomers.h"
#include "framework/FindList.h"
#include "framework/FindProviders.h"
#include "framework/NamedRecords.h"
#include "framework/PicturePreview.h"
#include "masterdata/Declarations.h"
#include "masterdata/LockedWrite.h"
#include "masterdata/RecordUses.h"

#include <QFile>

namespace masterdata {

using framework::EditorKind;

namespace {

// Starts with a blank because it is appended straight to a statement; the finder's list uses it
// too, so both kinds of list are in the same order.
const QString kOrder = QStringLiteral(" ORDER BY Customer, ProductNO, TypeID, Spec, Materials, CaiJiao, Unit, Create_Date");
// Used for the code made while the model is typed and for the codes 刷新 fills in, so that both
// follow one limit.
constexpr int RecollWidth = 30;

// Every category of the tree, depth first: its text and its TypeID.
void flatten(const QList<CategoryNode>& nodes, QStringList& texts, QStringList& ids)
{
    // Adds to both lists in the same step, so text n and id n belong to one category. The type
    // editor relies on this when it turns a chosen text into an id.
    for (const CategoryNode& n : nodes) {
        texts << n.text();
        ids << QString::number(n.typeId);
        flatten(n.children, texts, ids);
    }
}

} // namespace

// Judged by decoding the bytes, not by a file name, so a text file renamed to .jpg is refused.
bool IsPicture(const QByteArray& bytes)
{
    return !bytes.isEmpty() && !framework::DecodePicture(bytes).isNull();
}

TfrmProduct::TfrmProduct(core::TDM& dm, QObject* parent) : TfrmBase1(dm, QStringLiteral("产品资料"), 602, parent)
{
    pendingRows = framework::PendingRows::ChangedAndAdded;
    hasTree = true;
    // Matches no row: the list stays empty until RefreshList sets a real statement.
    AdoItem.setSql(QStringLiteral("SELECT * FROM Product WHERE 1 = 0"));
    UpdateTable = QStringLiteral("Product");
    UpdateKeys = { QStringLiteral("ID") };
    for (const db::FieldDef& f : {
             ColumnDef(QStringLiteral("ID"), QStringLiteral("ID"), 6, false, db::FieldType::Integer),
             ColumnDef(QStringLiteral("ListNO"), QStringLiteral("ListNO"), 16, false),
             ColumnDef(QStringLiteral("Customer"), QStringLiteral("客户"), 16),
             ColumnDef(QStringLiteral("ProductNO"), QStringLiteral("型号"), 16),
             ColumnDef(QStringLiteral("TypeID"), QStringLiteral("类型"), 6, false, db::FieldType::Integer),
             ColumnDef(QStringLiteral("Spec"), QStringLiteral("规格"), 10),
             ColumnDef(QStringLiteral("Materials"), QStringLiteral("材料"), 10),
             ColumnDef(QStringLiteral("CaiJiao"), QStringLiteral("颜色"), 8),
             ColumnDef(QStringLiteral("Unit"), QStringLiteral("单位"), 6),
             ColumnDef(QStringLiteral("CostPrice"), QStringLiteral("进价"), 8, true, db::FieldType::Float),
             ColumnDef(QStringLiteral("Price"), QStringLiteral("售价"), 8, true, db::FieldType::Float),
             ColumnDef(QStringLiteral("Check_Date"), QStringLiteral("核价日期"), 10, true, db::FieldType::DateTime),
             ColumnDef(QStringLiteral("Weight"), QStringLiteral("重量"), 8, true, db::FieldType::Float),
             ColumnDef(QStringLiteral("ProviderName"), QStringLiteral("供应商"), 16),
             ColumnDef(QStringLiteral("Memo"), QStringLiteral("备注"), 30),
             ColumnDef(QStringLiteral("Create_Date"), QStringLiteral("创建日期"), 10, false, db::FieldType::DateTime),
             ColumnDef(QStringLiteral("Recoll"), QStringLiteral("助记码"), 10, false),
             // Read with the row, never shown in the list: the picture belongs to the
             // window with pictures, the state to the documents.
             ColumnDef(QStringLiteral("State"), QStringLiteral("State"), 4, false, db::FieldType::Integer),
             ColumnDef(QStringLiteral("Pic"), QStringLiteral("Pic"), 0, false, db::FieldType::Blob),
         })
        AdoItem.addField(f);
    AdoItem.field(QStringLiteral("Check_Date")).displayFormat = QStringLiteral("yyyy-M-d");
    AdoItem.field(QStringLiteral("Create_Date")).displayFormat = QStringLiteral("yyyy-M-d");
    // Prices with the decimals the parameters keep (价格小数点保留), in the list and the record.
    for (const char* price : { "CostPrice", "Price" })
        AdoItem.field(QLatin1String(price)).displayFormat = core::DecimalFormatMask(dm.sys.PricePoint);
    // Runs at each change of the model and replaces the search code, also one typed by hand, cut
    // to the width above.
    AdoItem.field(QStringLiteral("ProductNO")).onChange = [](db::Dataset& ds, const QString& field) {
        ds.setValue(QStringLiteral("Recoll"), core::GetPinYinCode(ds.asString(field), 4, 255).left(RecollWidth));
    };
    recordDataset = &AdoItem;
    gridPageCaption = QStringLiteral("产品一览表");
    recordPageCaption = QStringLiteral("产品详细信息");
    // The list only shows: a product is typed on the record page, and a
    // double click opens its bill of materials.
    setGridReadOnly(true);
    gridHint = QStringLiteral("双击可以显示产品配料表（BOM）");
    gridDoubleClick = [this] { DBGrid1DblClick(); };

    // The pictures have a dataset of their own, so that adding or removing one is cached like the
    // product's fields and written in the same save.
    AdoPicture.setConnection(&dm.conn());
    AdoPicture.addField(QStringLiteral("ID"), db::FieldType::Integer);
    AdoPicture.addField(QStringLiteral("ListNO"), db::FieldType::String, 16);
    AdoPicture.addField(QStringLiteral("Pic"), db::FieldType::Blob);
    // Comes last because it looks up the fields declared above. It runs here without user fields
    // and again in FormShow once they are known.
    LayoutDetailPanel();
}

QString TfrmProduct::productCaption()
{
    return core::GetProductFieldCaption(dm(), QStringLiteral("ProductNO"), QStringLiteral("型号"));
}

// ---- show, tree, list ------------------------------------------------------------------

void TfrmProduct::LayoutDetailPanel()
{
    const core::SysParams& s = dm().sys;
    QList<framework::HeaderEditor> eds;
    int row = 0;
    // Decides editor and list column together. A field switched off takes no row, so the next one
    // moves up: with customer and model on rows 0 and 1 and the type on 2, 材料 is on row 4, or on
    // row 3 when 规格 is off.
    auto add = [&](const QString& field, const QString& caption, bool on, EditorKind kind = EditorKind::Text) {
        if (on)
            eds << EditorAt(field, caption + QStringLiteral("："), row++, 0, kind);
        AdoItem.field(field).visible = on;
    };
    add(QStringLiteral("Customer"), QStringLiteral("客户"), !s.isNOCustomerOfProduct);
    add(QStringLiteral("ProductNO"), productCaption(), true);
    add(QStringLiteral("TypeID"), QStringLiteral("类型"), true, EditorKind::ComboList);
    // The call above made the column visible; it holds the category's id, which the record page
    // shows as a name but the list would show as a bare number.
    AdoItem.field(QStringLiteral("TypeID")).visible = false;
    add(QStringLiteral("Spec"), QStringLiteral("规格"), s.isUsePSpec);
    add(QStringLiteral("Materials"), QStringLiteral("材料"), s.isUsePMaterials);
    // The user fields follow 材料: a date, a check box or a text each.
    for (const QString& name : userFields) {
        const db::FieldDef& f = AdoItem.field(name);
        const EditorKind kind = f.type == db::FieldType::DateTime ? EditorKind::Date
                                : f.type == db::FieldType::Bool   ? EditorKind::Check
                                                                  : EditorKind::Text;
        eds << EditorAt(name, kind == EditorKind::Check ? f.label() : f.label() + QStringLiteral("："), row++, 0, kind);
    }
    add(QStringLiteral("CaiJiao"), QStringLiteral("颜色"), s.isUsePColor, EditorKind::Combo);
    add(QStringLiteral("Unit"), QStringLiteral("单位"), true, EditorKind::Combo);
    add(QStringLiteral("CostPrice"), QStringLiteral("进价"), s.isUsePCost);
    // With the cost price off there is one price on the page, so it is called 单价. Only the
    // editor's caption changes; the column of the list keeps its label.
    add(QStringLiteral("Price"), s.isUsePCost ? QStringLiteral("售价") : QStringLiteral("单价"), true);
    add(QStringLiteral("Check_Date"), QStringLiteral("核价日期"), true, EditorKind::Date);
    add(QStringLiteral("Weight"), QStringLiteral("重量"), s.isUsePWeight);
    add(QStringLiteral("ProviderName"), QStringLiteral("供应商"), s.isUseProviderOfP);
    eds << EditorAt(QStringLiteral("Memo"), QStringLiteral("备注："), row, 0, EditorKind::Memo, 1, 50);
    // The whole list is replaced, and the pick lists set in the old editors go with it.
    // BuildTypeTree and readChoiceLists must therefore run after each layout.
    recordEditors = eds;
}

void TfrmProduct::FormShow()
{
    // The user fields stand after 材料, in the list and on the record page.
    AdoItem.close();
    // Takes out the user fields of an earlier show, so that showing the window again does not add
    // them twice.
    for (const QString& name : userFields)
        AdoItem.removeField(name);
    // The names before the call below; what is there afterwards and not among them is a user
    // field.
    const QStringList before = [this] {
        QStringList names;
        for (int i = 0; i < AdoItem.fieldCount(); ++i)
            names << AdoItem.fieldAt(i).name;
        return names;
    }();
    core::AddUserFields(dm(), AdoItem, AdoItem.fieldIndex(QStringLiteral("Materials")), false, QStringLiteral("Product"), {});
    userFields.clear();
    for (int i = 0; i < AdoItem.fieldCount(); ++i)
        if (!before.contains(AdoItem.fieldAt(i).name))
            userFields << AdoItem.fieldAt(i).name;
    LayoutDetailPanel();
    BuildTypeTree();
    TfrmBase1::FormShow();
    setChecked(QStringLiteral("bbIsPrintPreview"), true);
    // The tree stands expanded: the node at position 1 when there are
    // several, else the one at position 0.
    QList<QList<int>> order;
    // Lists the nodes as an expanded tree shows them from top to bottom. With A holding A1 and A2,
    // followed by B, the order is A, A1, A2, B, so position 1 is A1. It is a std::function because
    // the lambda calls itself by name.
    std::function<void(const QList<framework::SideNode>&, QList<int>)> walk = [&](const QList<framework::SideNode>& nodes,
                                                                                   QList<int> path) {
        for (int i = 0; i < nodes.size(); ++i) {
            order << (path + QList<int>{ i });
            walk(nodes[i].children, path + QList<int>{ i });
        }
    };
    walk(treeNodes, {});
    // value(0) gives an empty path when there is no node, where an index would fail.
    const QList<int> first = order.size() > 1 ? order[1] : order.value(0);
    selectNode(first);
}

void TfrmProduct::FormActivate()
{
    TfrmBase1::FormActivate();
    // These names live in dm(), outside the window, so they are set again at each activation and
    // not just once.
    dm().form.ItemTable = QStringLiteral("Product");
    dm().form.MasterTable = QStringLiteral("ProductType");
    dm().form.FindView = QStringLiteral("V_Product");
}

void TfrmProduct::BuildTypeTree()
{
    tree = CategoryTree::load(dm().conn(), QStringLiteral("ProductType"));
    // Reset first: looseNodeSelected must not take the last real category for the loose node after
    // a rebuild that adds none.
    m_looseNode = false;
    // Without categories and without a root there would be nothing to select; this single node
    // stands for category 0.
    if (tree.isEmpty() && rootCaption().isEmpty()) {
        treeNodes = { framework::SideNode{ QStringLiteral("[00]未命名类别"), {} } };
    } else {
        treeNodes = tree.sideNodes(rootCaption());
        // Products typed before the first category was made keep category 0;
        // they stay reachable under a node of their own.
        if (rootCaption().isEmpty()
            && dm().conn()
                       .scalar(QStringLiteral("SELECT COUNT(*) FROM Product WHERE TypeID IS NULL OR TypeID NOT IN "
                                              "(SELECT TypeID FROM ProductType)"))
                       .toInt()
                   > 0) {
            // Must be the last top-level node, since looseNodeSelected knows it by its position
            // alone.
            treeNodes.append(framework::SideNode{ QStringLiteral("[00]未命名类别"), {} });
            m_looseNode = true;
        }
    }
    QStringList texts, ids;
    // The pick list is made from the real categories, not from the tree nodes, so neither the root
    // nor the loose node can be given to a product.
    flatten(tree.top, texts, ids);
    for (framework::HeaderEditor& e : recordEditors)
        if (e.field == QLatin1String("TypeID"))
            e.pickList = texts;
    pickValues.insert(QStringLiteral("TypeID"), ids);
    panelsChanged();
}

bool TfrmProduct::looseNodeSelected() const
{
    // With three categories and the loose node the test is for the path {3}. A longer path lies
    // inside a category and does not match.
    return m_looseNode && treePath.size() == 1 && treePath.first() == treeNodes.size() - 1;
}

void TfrmProduct::TreeView1Change()
{
    const bool rooted = !rootCaption().isEmpty();
    // Stays 0 when the path leads to no category, as for the root or the loose node; RefreshList
    // tells those cases apart.
    int typeId = 0;
    if (const CategoryNode* n = tree.nodeAt(treePath, rooted))
        typeId = n->typeId;
    CurrentTypeID = QString::number(typeId);
    // A click in the tree ends a search: while the finder's statement is set, RefreshList uses it
    // before any category.
    ProductListSQL.clear();
    RefreshList();
}

// Tries the sources in a fixed order: the finder's statement, the loose node, the root, then a
// category. Loose node and root both carry CurrentTypeID 0, so they have to be recognised before
// the category case.
void TfrmProduct::RefreshList()
{
    AdoItem.close();
    AdoItem.clearParams();
    if (!ProductListSQL.isEmpty()) {
        AdoItem.setSql(ProductListSQL);
    } else if (looseNodeSelected()) {
        // The same condition BuildTypeTree counts with. NULL is named separately, because in SQL a
        // NULL compared by NOT IN does not come out true and the row would be missed.
        AdoItem.setSql(QStringLiteral("SELECT * FROM Product WHERE TypeID IS NULL OR TypeID NOT IN (SELECT TypeID FROM ProductType)")
                       + kOrder);
    } else if (withDescendants() && treePath.size() <= 1 && CurrentTypeID == QLatin1String("0")
               && !rootCaption().isEmpty()) {
        // The root: every product.
        AdoItem.setSql(QStringLiteral("SELECT * FROM Product") + kOrder);
    } else {
        // With subcategories included, category 5 with the children 7 and 9 gives IN (5,7,9);
        // otherwise it is the category alone.
        QStringList ids;
        for (int id : withDescendants() ? tree.subtreeIds(CurrentTypeID.toInt()) : QList<int>{ CurrentTypeID.toInt() })
            ids << QString::number(id);
        // An id the tree does not know may give no list, and IN () is not valid SQL in general, so
        // the id itself is used.
        if (ids.isEmpty())
            ids << CurrentTypeID;
        // Whole numbers read from the category table, not typed text.
        AdoItem.setSql(QStringLiteral("SELECT * FROM Product WHERE TypeID IN (%1)").arg(ids.join(QLatin1Char(','))) + kOrder);
    }
    AdoPicture.close();
    // -1 is the id of no product, while 0 stands for an empty list or a new row. The mismatch
    // makes DataSource1DataChange load the pictures of the row that becomes current.
    loadedId = -1;
    readChoiceLists();
    AdoItem.open();
    setStatus(0, QStringLiteral("  记录数：%1").arg(AdoItem.recordCount()));
    UpdateButtons(false);
    showPage(listPage());
    // Does nothing when the data change has already opened the pictures; it covers the case where
    // none did.
    LoadPictures();
}

void TfrmProduct::readChoiceLists()
{
    // Read at each refresh, so entries added meanwhile are offered. bbAddClick takes the first of
    // each list as the default of a new product.
    colours = SystemList(dm(), QStringLiteral("颜色"));
    units = SystemList(dm(), QStringLiteral("计量单位"));
    for (framework::HeaderEditor& e : recordEditors) {
        if (e.field == QLatin1String("CaiJiao"))
            e.pickList = colours;
        if (e.field == QLatin1String("Unit"))
            e.pickList = units;
    }
}

// Settles a typed customer or supplier. Empty text clears the field, a record found is taken, and
// a failed lookup puts back the value held before.
void TfrmProduct::typedPartner(const QString& field, const QString& text)
{
    if (!AdoItem.active() || AdoItem.isEmpty())
        return;
    QString name = text.trimmed();
    QVariant taken = QString();
    if (!name.isEmpty()) {
        QString area;
        const int number = field == QLatin1String("Customer") ? framework::FindCustomer(dm(), 0, name, area)
                                                              : framework::FindProvider(dm(), 0, name);
        // Text that names no record, or a finder closed, leaves the product
        // with the customer (supplier) it had.
        taken = number == 0 ? m_partnerHeld.value(field) : QVariant(name);
    }
    AdoItem.setValue(field, taken);
    // The result becomes the new fallback: after A was replaced by a B that was found, text that
    // names nobody leads back to B, not to A.
    m_partnerHeld.insert(field, AdoItem.value(field));
}

void TfrmProduct::AdoItemCustomerSetText(const QString& text)
{
    typedPartner(QStringLiteral("Customer"), text);
}

void TfrmProduct::AdoItemProviderNameSetText(const QString& text)
{
    typedPartner(QStringLiteral("ProviderName"), text);
}

// A row posted but not yet written still counts as being edited, and so does a change to the
// pictures alone. Buttons, tree and the question on closing depend on it.
bool TfrmProduct::rowEditing() const
{
    return AdoItem.state() == db::DatasetState::Edit || AdoItem.state() == db::DatasetState::Insert
        || AdoItem.hasPendingUpdates() || (AdoPicture.active() && AdoPicture.hasPendingUpdates());
}

void TfrmProduct::UpdateButtons(bool editing)
{
    for (const char* n : { "bbAdd", "bbEdit", "bbDel", "bbFind", "bbFirst", "bbPrior", "bbNext", "bbLast" })
        setEnabled(QLatin1String(n), !editing);
    TfrmBase1::UpdateButtons(editing);
    // Choosing another node would run RefreshList, which closes the dataset and loses what was
    // typed, so the tree is off during an edit.
    treeEnabled = !editing;
    recordReadOnly = !right(1);
    panelsChanged();
}

void TfrmProduct::DataSource1StateChange()
{
    // Asks rowEditing rather than the dataset state: after a post the state is Browse, but the
    // changes are still waiting for 保存.
    UpdateButtons(rowEditing());
}

void TfrmProduct::DataSource1DataChange()
{
    // The record editors write each key into the row before 客户 and 供应商
    // are looked up: what the row held before is what it held when it became
    // current (read, added, cancelled) or a lookup left it.
    if (AdoItem.dataChangeField().isEmpty()) {
        m_partnerHeld.clear();
        if (AdoItem.active() && !AdoItem.isEmpty())
            for (const QString field : { QStringLiteral("Customer"), QStringLiteral("ProviderName") })
                m_partnerHeld.insert(field, AdoItem.value(field));
    }
    if (!AdoItem.active())
        return;
    setStatus(0, countText(AdoItem));
    const int id = AdoItem.isEmpty() ? 0 : AdoItem.asInt(QStringLiteral("ID"));
    // During an edit the pictures are left alone, because they may hold unsaved changes of their
    // own. The comparison of ids avoids reading them again when only a value of the same row
    // changed.
    if (AdoItem.state() == db::DatasetState::Browse && id != loadedId) {
        // LoadPictures returns at once while the dataset is open, so it has to be closed to change
        // product.
        AdoPicture.close();
        loadedId = id;
        LoadPictures();
    }
}

int TfrmProduct::currentPictureIndex() const
{
    // Record numbers start at 1 and tabs at 0, so the first picture is tab 0; -1 means there is
    // none. TabSetChange converts the other way.
    return pictureCount() > 0 ? AdoPicture.recNo() - 1 : -1;
}

void TfrmProduct::TabSetChange(int index)
{
    if (index < 0 || index >= pictureCount())
        return;
    AdoPicture.setRecNo(index + 1);
    Q_EMIT picturesChanged();
}

bool TfrmProduct::pictureAddEnabled() const
{
    return keepsPictureRows() && right(1) && AdoItem.active() && !AdoItem.isEmpty();
}

bool TfrmProduct::pictureDeleteEnabled() const
{
    return pictureAddEnabled() && pictureCount() > 0;
}

void TfrmProduct::SpeedButton1Click()
{
    if (!pictureAddEnabled())
        return;
    const QString path = dm().prompt().openFile(
        QStringLiteral("添加图片"), QString(),
        QStringLiteral("JPEG图片 (*.jpg);;位图 (*.bmp);;所有图片 (*.jpg *.jpeg *.bmp)"));
    if (path.isEmpty())
        return;
    QFile file(path);
    // A file that cannot be read raises an error; one that can be read but is no picture makes
    // AddPicture return false and ends in a warning.
    if (!file.open(QIODevice::ReadOnly))
        throw db::DbError(QStringLiteral("不能读取文件 %1。").arg(path));
    if (!AddPicture(file.readAll()))
        dm().prompt().warn(QStringLiteral("文件 %1 不是可以显示的图片。").arg(path));
}

void TfrmProduct::SpeedButton2Click()
{
    if (pictureDeleteEnabled())
        DeletePicture();
}

void TfrmProduct::ImageDblClick()
{
    const QByteArray bytes = currentPicture();
    framework::TfrmPicPreview preview(bytes, framework::PictureFormatOf(bytes));
    // A null image has height 0, so the dialog does not open for it.
    if (preview.image().height() >= 5)
        dm().prompt().runDialog(preview);
}

// ---- pictures ----------------------------------------------------------------------------

void TfrmProduct::LoadPictures()
{
    // Leaves an open set as it is, together with its unsaved changes. A caller that wants another
    // product's pictures closes the set first.
    if (AdoPicture.active() || !keepsPictureRows())
        return;
    const QString listNO = AdoItem.active() && !AdoItem.isEmpty() ? AdoItem.asString(QStringLiteral("ListNO")).trimmed() : QString();
    if (listNO.isEmpty()) {
        // No key, no stored pictures: an empty set that 添加 may fill.
        AdoPicture.setSql(QStringLiteral("SELECT * FROM Product_Pic WHERE 1 = 0"));
    } else {
        AdoPicture.setSql(QStringLiteral("SELECT * FROM Product_Pic WHERE ListNO = :l ORDER BY ID"));
        AdoPicture.setParam(QStringLiteral("l"), listNO);
    }
    AdoPicture.open();
    // The statement sorts by ID, so the first picture shown is the one with the lowest.
    AdoPicture.first();
    Q_EMIT picturesChanged();
}

int TfrmProduct::pictureCount() const
{
    return AdoPicture.active() ? AdoPicture.recordCount() : 0;
}

QByteArray TfrmProduct::currentPicture() const
{
    if (!AdoPicture.active() || AdoPicture.isEmpty())
        return {};
    return AdoPicture.value(QStringLiteral("Pic")).toByteArray();
}

bool TfrmProduct::AddPicture(const QByteArray& bytes)
{
    if (!IsPicture(bytes) || !pictureAddEnabled())
        return false;
    if (AdoItem.isEmpty())
        return false;
    // Makes sure there is an open set to append to; when one is open already, nothing is read.
    LoadPictures();
    // Puts the product into editing along with its picture, and lets a missing ListNO be set just
    // below.
    if (AdoItem.state() == db::DatasetState::Browse)
        AdoItem.edit();
    // A product stored without a key gets one now: it is the only link between product and
    // picture, and an empty one would find no pictures later.
    if (AdoItem.asString(QStringLiteral("ListNO")).trimmed().isEmpty())
        AdoItem.setValue(QStringLiteral("ListNO"), core::AllocateListNO(dm()));
    AdoPicture.append();
    AdoPicture.setValue(QStringLiteral("ListNO"), AdoItem.asString(QStringLiteral("ListNO")));
    AdoPicture.setValue(QStringLiteral("Pic"), bytes);
    // Goes to the cache only. The table is written by SaveProduct, and 取消 discards the picture.
    AdoPicture.post();
    UpdateButtons(true);
    Q_EMIT picturesChanged();
    return true;
}

void TfrmProduct::DeletePicture()
{
    if (!pictureDeleteEnabled())
        return;
    if (AdoItem.state() == db::DatasetState::Browse)
        AdoItem.edit();
    // Takes the picture out of the cache; its stored row stays until SaveProduct writes, so 取消
    // brings it back.
    AdoPicture.remove();
    UpdateButtons(true);
    Q_EMIT picturesChanged();
}

// ---- editing ------------------------------------------------------------------------------

void TfrmProduct::bbAddClick()
{
    if (!right(1))
        return;
    showPage(editorPage());
    AdoItem.append();
    // Given at once and not at the save, so that pictures can be added to a product not yet
    // stored.
    AdoItem.setValue(QStringLiteral("ListNO"), core::AllocateListNO(dm()));
    AdoItem.setValue(QStringLiteral("Create_Date"), dm().clk().now());
    // value(0) is empty when the list has no entries, so a missing choice list does not stop 新增.
    AdoItem.setValue(QStringLiteral("CaiJiao"), colours.value(0));
    AdoItem.setValue(QStringLiteral("Unit"), units.value(0));
    // Taken from the selected category. At the root or the loose node it is 0, and productProblem
    // then asks for a type unless the list has that id.
    AdoItem.setValue(QStringLiteral("TypeID"), CurrentTypeID.toInt());
    core::WriteOperationLog(dm(), caption(), QStringLiteral("新增产品信息"));
    // The pictures of the product shown before go first. The id 0 is that of a row not yet stored,
    // and the load below opens an empty set or what its new key finds.
    AdoPicture.close();
    loadedId = 0;
    LoadPictures();
    UpdateButtons(true);
    // The first editor on the page: the customer, or the model when products have no customer.
    focusEditor(dm().sys.isNOCustomerOfProduct ? QStringLiteral("ProductNO") : QStringLiteral("Customer"));
}

void TfrmProduct::bbEditClick()
{
    if (!AdoItem.active() || AdoItem.isEmpty() || !right(1))
        return;
    AdoItem.edit();
    UpdateButtons(true);
    showPage(editorPage());
}

// Keeps price and check date in step. Empty text clears both; text that is no number changes
// neither; a number sets the price and dates it only when there is no date yet. So 12.5 on an
// undated product gets today's date, and a later 13 keeps it.
void TfrmProduct::SetPriceText(const QString& text)
{
    if (text.trimmed().isEmpty()) {
        AdoItem.setValue(QStringLiteral("Price"), QVariant());
        AdoItem.setValue(QStringLiteral("Check_Date"), QVariant());
        return;
    }
    double price = 0;
    if (!db::ParseNumber(text, &price)) {
        dm().prompt().info(QStringLiteral("[%1]不是有效的数值！").arg(text.trimmed()));
        return;
    }
    AdoItem.setValue(QStringLiteral("Price"), price);
    if (AdoItem.isNull(QStringLiteral("Check_Date")))
        AdoItem.setValue(QStringLiteral("Check_Date"), dm().clk().now());
}

// Looks for a stored product equal in model and in the columns switched on. The product's own
// stored row would match as well, so productProblem asks it of new rows only, before they are
// inserted.
bool TfrmProduct::CheckDuplicateProduct()
{
    const core::SysParams& s = dm().sys;
    const db::Dialect& d = dm().conn().dialect();
    // A model is one product whatever category it was filed under: the
    // pickers and documents tell products apart by model, customer and the
    // variant columns, never by category.
    // Compared as shown: "X1 " is X1.
    QString sql = QStringLiteral("SELECT ProductNO FROM Product WHERE TRIM(ProductNO) = :no");
    QVariantMap p{ { QStringLiteral("no"), AdoItem.asString(QStringLiteral("ProductNO")).trimmed() } };
    if (!s.isNOCustomerOfProduct) {
        // A NULL and an empty customer count as the same, as do values that differ only in blanks
        // at the ends.
        sql += QStringLiteral(" AND TRIM(%1) = :c").arg(d.isNull(QStringLiteral("Customer"), QStringLiteral("''")));
        p.insert(QStringLiteral("c"), AdoItem.asString(QStringLiteral("Customer")).trimmed());
    }
    const QList<std::pair<bool, QString>> used = { { s.isUsePSpec, QStringLiteral("Spec") },
                                                    { s.isUsePMaterials, QStringLiteral("Materials") },
                                                    { s.isUsePColor, QStringLiteral("CaiJiao") } };
    // A column switched off does not tell products apart: X1 in red and X1 in blue are two
    // products while colours are used, and duplicates when they are not.
    for (const auto& [on, field] : used) {
        if (!on)
            continue;
        sql += QStringLiteral(" AND TRIM(%1) = :%2").arg(d.isNull(field, QStringLiteral("''")), field.toLower());
        p.insert(field.toLower(), AdoItem.asString(field).trimmed());
    }
    return !dm().conn().rows(sql, p).empty();
}

// Serves the delete and the change of unit, which differ in the last words only. An empty result
// means no listed use names the product's ID.
QString TfrmProduct::ProductUseMessage(bool forDelete)
{
    const QString kind = FirstUseKind(dm().conn(), ProductUses(), AdoItem.asInt(QStringLiteral("ID")));
    if (kind.isEmpty())
        return {};
    return QStringLiteral("%1 \"%2\" 在%3中已经使用，%4")
        .arg(productCaption(), AdoItem.asString(QStringLiteral("ProductNO")), kind,
             forDelete ? QStringLiteral("不能删除此产品！") : QStringLiteral("不允许修改其[计量单位]！"));
}

bool TfrmProduct::keepsStoredCategory(int typeId)
{
    const qint64 id = AdoItem.value(QStringLiteral("ID")).toLongLong();
    // A product not yet stored has ID 0 and so no stored category to keep.
    if (id == 0)
        return false;
    const auto rows = dm().conn().rows(QStringLiteral("SELECT TypeID FROM Product WHERE ID = :id"), { { QStringLiteral("id"), id } });
    // A row deleted meanwhile gives false. A stored NULL reads as 0, so a product without a
    // category may stay as it is.
    return !rows.empty() && rows.front().first().toInt() == typeId;
}

// Gives the first problem, or one with an empty message. SaveProduct calls it twice, before the
// post and inside the write lock, so the row may be in editing or already posted.
TfrmProduct::Problem TfrmProduct::productProblem()
{
    if (customerRequired() && AdoItem.asString(QStringLiteral("Customer")).trimmed().isEmpty())
        return { QStringLiteral("[客户]不能为空，请修正！"), core::AppTitle, QStringLiteral("Customer") };
    const QString no = AdoItem.asString(QStringLiteral("ProductNO")).trimmed();
    if (no.isEmpty())
        return { QStringLiteral("[%1]不能为空，请修正！").arg(productCaption()), core::AppTitle, QStringLiteral("ProductNO") };
    const int typeId = AdoItem.asInt(QStringLiteral("TypeID"));
    const bool known = pickValues.value(QStringLiteral("TypeID")).contains(QString::number(typeId));
    // Covers a new row still being typed and one posted but not written, which is how the second
    // call finds it.
    const bool isNew = AdoItem.state() == db::DatasetState::Insert
        || (AdoItem.state() == db::DatasetState::Browse && AdoItem.updateStatus() == db::UpdateStatus::Inserted);
    // A product is given a category of the list: the lines of every bill
    // take their 类型 from it. A stored product keeps the category it is
    // stored under (0 for one typed before the first category was made)
    // while it is left as it is.
    if (!known && (isNew || !keepsStoredCategory(typeId)))
        return { QStringLiteral("[类型]不能为空，请修正！"), core::AppTitle, QStringLiteral("TypeID") };
    // The category list is the one the window read: one deleted since is
    // not given to a product. Checked again under the write's lock and, on
    // PostgreSQL, held against the category's delete until the write ends
    // (a delete already under way is waited for). A category stored before
    // is not checked again.
    if ((isNew || AdoItem.oldValue(QStringLiteral("TypeID")).toInt() != typeId)
        && !HoldCategory(dm().conn(), QStringLiteral("ProductType"), typeId))
        return { GoneCategoryText(QStringLiteral("产品类别"), tree.nameOf(typeId), typeId), core::AppTitle, QStringLiteral("TypeID") };
    if (isNew && CheckDuplicateProduct())
        return { QStringLiteral("型号[%1]相同的资料已存在，不可以重复创建！").arg(no), QStringLiteral("提示"), QStringLiteral("ProductNO") };
    return {};
}

void TfrmProduct::showProblem(const Problem& p)
{
    dm().prompt().message(p.message, p.caption, core::Icon::Information, core::Ok, core::Ok);
    showPage(editorPage());
    focusEditor(p.field);
}

// Returns true when there is nothing left to save and false when the product stays unsaved;
// FormCloseQuery uses the answer to decide whether the window may close.
bool TfrmProduct::SaveProduct()
{
    if (!AdoItem.active() || AdoItem.isEmpty())
        return true;
    const int id = AdoItem.asInt(QStringLiteral("ID"));
    // A new product cannot be in use yet, so the unit is looked at for stored ones only.
    if (id != 0 && (dm().sys.isMustUseProduct || useTestedAlways())) {
        const QString stored = dm().conn()
                                   .scalar(QStringLiteral("SELECT Unit FROM Product WHERE ID = :id"), { { QStringLiteral("id"), id } })
                                   .toString()
                                   .trimmed();
        // Compared with the unit in the table now, not with the one the window read. An unchanged
        // unit passes without a search through the documents.
        if (stored != AdoItem.asString(QStringLiteral("Unit")).trimmed()) {
            const QString refusal = ProductUseMessage(false);
            if (!refusal.isEmpty()) {
                dm().prompt().warn(refusal, QStringLiteral("提示"));
                return false;
            }
        }
    }
    // Everything is tested before anything is written.
    Problem problem = productProblem();
    if (!problem.message.isEmpty()) {
        showProblem(problem);
        return false;
    }
    // Moves the typed values into the pending changes, which applyUpdates writes below.
    if (AdoItem.state() != db::DatasetState::Browse)
        AdoItem.post();
    try {
        WriteLocked(dm().conn(), QStringLiteral("Product"), [&] {
            // Another workstation may have stored the same product meanwhile.
            problem = productProblem();
            // Leaves the write through an exception, so nothing is applied. The problem is kept
            // outside the lambda and shown once the lock is gone.
            if (!problem.message.isEmpty())
                throw db::Abort();
            // Pictures and product are written inside one locked write, so they are stored
            // together.
            if (AdoPicture.active())
                AdoPicture.applyUpdates(QStringLiteral("Product_Pic"), { QStringLiteral("ID") });
            AdoItem.applyUpdates(QStringLiteral("Product"), UpdateKeys);
        });
    } catch (const db::Abort&) {
        // Opened again for editing, so the clerk can correct the field the message names and save
        // once more.
        AdoItem.edit();
        showProblem(problem);
        return false;
    } catch (const db::StaleRowError& e) {
        // Another workstation deleted or changed the product (or one of its
        // pictures) since it was read: what was typed can never be written
        // over it. Kept in editing, every 保存 would be refused for it until
        // 取消; the edit and its pictures go and the list shows what is stored.
        TfrmProduct::bbCancelClick();
        // Cancelling only brings back the values read earlier; this reads the rows as they are
        // stored now. The cancel above is called by class name, so a derived window's override
        // does not run.
        RefreshList();
        showError(e.message());
        return false;
    } catch (const db::DbError& e) {
        // The cache is as it was: product and pictures stay pending.
        AdoItem.edit();
        showError(e.message());
        return false;
    }
    // The pictures on the page already belong to this product; with its id noted they are not read
    // again.
    loadedId = AdoItem.asInt(QStringLiteral("ID"));
    UpdateButtons(false);
    showPage(listPage());
    return true;
}

void TfrmProduct::bbSaveClick()
{
    SaveProduct();
}

void TfrmProduct::bbCancelClick()
{
    // Closing throws away added and removed pictures that were not saved.
    AdoPicture.close();
    // Two layers are undone: cancel drops the values being typed, cancelUpdates the changes
    // already posted to the cache.
    if (AdoItem.state() != db::DatasetState::Browse)
        AdoItem.cancel();
    AdoItem.cancelUpdates();
    loadedId = -1;
    UpdateButtons(false);
    showPage(listPage());
    // With loadedId at -1, this loads the stored pictures of the row that is current after the
    // cancel.
    DataSource1DataChange();
}

bool TfrmProduct::FormCloseQuery()
{
    if (!rowEditing())
        return true;
    const int answer = dm().prompt().message(QStringLiteral("是否保存对窗口 [%1] 的更改？").arg(caption()), core::AppTitle,
                                             core::Icon::Warning, core::Yes | core::No | core::Cancel, core::Yes);
    // Yes closes the window only if the save succeeds; No closes it and gives up the changes;
    // Cancel keeps it open.
    if (answer == core::Yes)
        return SaveProduct();
    return answer == core::No;
}

// Names the product for the delete question and its log entry. The values follow one another
// without separators, and columns without a value add nothing.
QString TfrmProduct::productSixValues()
{
    const QString typeName = dm().conn()
                                 .scalar(QStringLiteral("SELECT TypeName FROM ProductType WHERE TypeID = :t"),
                                         { { QStringLiteral("t"), AdoItem.asInt(QStringLiteral("TypeID")) } })
                                 .toString();
    return QStringLiteral("%1 \"%2%3%4%5%6%7\"")
        .arg(productCaption(), AdoItem.asString(QStringLiteral("Customer")), AdoItem.asString(QStringLiteral("ProductNO")),
             typeName, AdoItem.asString(QStringLiteral("Spec")), AdoItem.asString(QStringLiteral("Materials")),
             AdoItem.asString(QStringLiteral("CaiJiao")));
}

void TfrmProduct::bbDelClick()
{
    if (!AdoItem.active() || AdoItem.isEmpty() || !right(2))
        return;
    // Text and key are taken while the row is still there; once it is removed, AdoItem stands on
    // another row or on none.
    const QString what = productSixValues();
    const QString title = keepsPictureRows() ? QStringLiteral("删除产品信息") : QStringLiteral("删除产品资料");
    if (dm().prompt().message(what + QStringLiteral(" 将被删除，要继续吗？"), title, core::Icon::Warning,
                              core::Ok | core::Cancel, core::Ok)
        != core::Ok)
        return;
    const QString listNO = AdoItem.asString(QStringLiteral("ListNO")).trimmed();
    QString refusal;
    try {
        db::Transaction tx(dm().conn());
        // Inside the delete's transaction: a document saved since the
        // question was answered counts (one saving now is waited for).
        framework::LockRecordForDelete(dm().conn(), framework::NamedKind::Product, AdoItem.asInt(QStringLiteral("ID")));
        // Whatever the switch: a line typed with the model is linked to the
        // product too, and no stored line may name a product that is gone.
        refusal = ProductUseMessage(true);
        if (!refusal.isEmpty()) {
            // Ends the transaction before the message, so the product's lock is not held while the
            // clerk reads it.
            tx.rollback();
            dm().prompt().warn(refusal, QStringLiteral("提示"));
            return;
        }
        // Pictures belong to a product only through a real key.
        if (!listNO.isEmpty() && keepsPictureRows())
            dm().conn().exec(QStringLiteral("DELETE FROM Product_Pic WHERE ListNO = :l"), { { QStringLiteral("l"), listNO } });
        // The log row goes with the delete, but a log that cannot be written never holds the delete back.
        core::WriteOperationLog(dm(), caption(), what + QStringLiteral(" 被删除"));
        // Removes the row from the cache, and the next line deletes it in the table. Both come
        // after the check for uses and before the commit.
        AdoItem.remove();
        AdoItem.applyUpdates(QStringLiteral("Product"), UpdateKeys);
        tx.commit();
    } catch (const db::DbError& e) {
        showError(e.message());
        // The row may already be gone from the cache though its delete failed, so the list is read
        // again from the table.
        RefreshList();
        return;
    }
    AdoPicture.close();
    loadedId = -1;
    // Loads the pictures of the product that is now current, since loadedId no longer matches.
    DataSource1DataChange();
    UpdateButtons(false);
}

void TfrmProduct::bbRefreshClick()
{
    // Runs before the list is read, so the new codes arrive with it. An active search stays,
    // because its statement is not cleared here.
    FillEmptyRecoll(dm(), QStringLiteral("Product"), QStringLiteral("ID"), QStringLiteral("ProductNO"), RecollWidth);
    RefreshList();
}

void TfrmProduct::bbFindClick()
{
    const QString where = AskFindWhere(dm(), AdoItem);
    if (where.isEmpty())
        return;
    // Searches products of every category, whatever node is selected; the next choice in the tree
    // drops the statement.
    ProductListSQL = QStringLiteral("SELECT * FROM Product ") + where + kOrder;
    RefreshList();
}

// Returns false when nothing was opened: with another iSoftType, on an empty list, or for a
// product without a row in BOM_Master.
bool TfrmProduct::DBGrid1DblClick()
{
    if (dm().sys.iSoftType != 0 || !AdoItem.active() || AdoItem.isEmpty())
        return false;
    const int id = AdoItem.asInt(QStringLiteral("ID"));
    if (dm().conn().rows(QStringLiteral("SELECT ListNO FROM BOM_Master WHERE P_ID = :id"), { { QStringLiteral("id"), id } }).empty())
        return false;
    return core::OpenDrillDown(dm(), QStringLiteral("TfrmBOM"), QString::number(id));
}

} // namespace masterdata
