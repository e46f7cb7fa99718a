// 产品资料 with pictures: categories and products on four pages, one picture
// per product and per category, each kept as the chosen file's bytes.
#include "masterdata/Products.h"

#include "core/OperationLog.h"
#include "core/Rights.h"
#include "framework/PicturePreview.h"
#include "masterdata/CategoryForm.h"
#include "masterdata/ChooseType.h"
#include "masterdata/Declarations.h"

#include "db/IniFile.h"
#include "db/NumberList.h"
#include "db/StaleRowError.h"

#include <QFile>

namespace masterdata {

using framework::EditorKind;

namespace {

// The picture column has the same name in AdoItem and AdoMaster, so one constant serves both
// datasets.
const QString kPic = QStringLiteral("Pic");
const QString kTypeID = QStringLiteral("TypeID");
// Starts with a space because it is appended directly to a WHERE clause.
const QString kProductOrder =
    QStringLiteral(" ORDER BY Customer, ProductNO, TypeID, Spec, Materials, CaiJiao, Unit, Create_Date");

// Covers a row open in the editor or newly appended. Changes that are posted but not yet saved do
// not count here; productEditing adds that test for products.
bool editingState(const db::Dataset& ds)
{
    return ds.state() == db::DatasetState::Edit || ds.state() == db::DatasetState::Insert;
}

} // namespace

TfrmProduct_Pic::TfrmProduct_Pic(core::TDM& dm, QObject* parent) : TfrmProduct(dm, parent), AdoMaster(&dm.conn())
{
    AdoMaster.setName(QStringLiteral("AdoMaster"));
    for (const db::FieldDef& f : {
             ColumnDef(kTypeID, QStringLiteral("TypeID"), 6, false, db::FieldType::Integer),
             ColumnDef(QStringLiteral("TypeNO"), QStringLiteral("类别编号"), 10),
             ColumnDef(QStringLiteral("TypeName"), QStringLiteral("类别名称"), 20),
             ColumnDef(QStringLiteral("Memo"), QStringLiteral("类别说明"), 30),
             ColumnDef(kPic, QStringLiteral("图片"), 12, true, db::FieldType::Blob),
             ColumnDef(QStringLiteral("ParentID"), QStringLiteral("ParentID"), 6, false, db::FieldType::Integer),
         })
        AdoMaster.addField(f);
    AdoMaster.field(QStringLiteral("Memo")).size = 50;
    // The condition matches no row, so opening the dataset before a category is chosen gives an
    // empty list that still has its columns.
    AdoMaster.setSql(QStringLiteral("SELECT * FROM ProductType WHERE 1 = 0 ORDER BY TypeNO"));
    // Moving to another category row reloads the products through this handler. openTypes raises
    // m_reloading to silence it while the list itself is being opened.
    AdoMaster.onDataChange = [this](db::Dataset&) { DataSource2DataChange(); };
    AdoMaster.onStateChange = [this](db::Dataset&) { UpdateButtons(rowEditing()); };
    typeEditors = {
        EditorAt(QStringLiteral("TypeNO"), QStringLiteral("类别编号："), 0, 0, EditorKind::Text, 1, 10),
        EditorAt(QStringLiteral("TypeName"), QStringLiteral("类别名称："), 1, 0, EditorKind::Text, 1, 24),
        EditorAt(QStringLiteral("Memo"), QStringLiteral("类别说明："), 2, 0, EditorKind::Text, 1, 40),
    };
    // Here the product list takes typing as the window always let it, and a
    // double click enlarges the product's picture (DBGrid1DblClick).
    setGridReadOnly(false);
    gridHint.clear();
    // This window keeps one picture in the row and none of the other store.
    LabelFields(AdoItem, { { "Unit", "计量单位" }, { "Price", "单价" }, { "Pic", "图片" } });
    AdoItem.field(kPic).displayWidth = 12;
    // Pictures are no condition of the combined find.
    AdoItem.field(kPic).tag = 1;
    AdoMaster.field(kPic).tag = 1;
    // Each grid keeps its own layout sections.
    AdoItem.afterOpen = [this](db::Dataset&) {
        AdoItemAfterOpen();
        LoadProductGridLayout();
    };
    AdoMaster.afterOpen = [this](db::Dataset&) { LoadTypeGridLayout(); };
    gridPageCaption = QStringLiteral("产品资料表");
    recordPageCaption = QStringLiteral("修改产品资料");
    currentPage = TypeListPage;
    LayoutDetailPanel();
}

// Adds two commands right after bbAdd. Both are inserted at i + 1, so the later insert pushes the
// earlier one down: with bbAdd at index 3, type goes to 4, then product takes 4 and type moves to
// 5. Without a bbAdd item the list comes back unchanged.
QList<framework::ToolItem> TfrmProduct_Pic::toolItems() const
{
    QList<framework::ToolItem> items = TfrmProduct::toolItems();
    framework::ToolItem product = item("bbAddProduct", QStringLiteral("新增产品资料"), {}, "bbAdd");
    product.shortcut = QStringLiteral("Ctrl+A");
    framework::ToolItem type = item("bbAddType", QStringLiteral("增加下级分类"), {}, "bbAdd");
    type.shortcut = QStringLiteral("Ctrl+N");
    for (int i = 0; i < items.size(); ++i)
        if (items[i].name == QLatin1String("bbAdd")) {
            items.insert(i + 1, type);
            items.insert(i + 1, product);
            break;
        }
    return items;
}

// Names in the table go to this class and the rest fall through to TfrmProduct. The table is
// static and holds member pointers, not objects, so it is shared between windows; the returned
// function captures this and must not outlive the window.
std::function<void()> TfrmProduct_Pic::handlerOf(const QString& n)
{
    static const QHash<QString, void (TfrmProduct_Pic::*)()> own = {
        { QStringLiteral("bbAddProduct"), &TfrmProduct_Pic::bbAddClick },
        { QStringLiteral("bbAddType"), &TfrmProduct_Pic::bbAddTypeClick },
        { QStringLiteral("bbEditType"), &TfrmProduct_Pic::bbEditTypeClick },
        { QStringLiteral("bbDelType"), &TfrmProduct_Pic::bbDelTypeClick },
    };
    const auto h = own.constFind(n);
    if (h == own.constEnd())
        return TfrmProduct::handlerOf(n);
    auto member = h.value();
    return [this, member] { (this->*member)(); };
}

// Builds the record editors and sets column visibility from the system switches. FormShow calls it
// again, so changed switches take effect the next time the window is shown.
void TfrmProduct_Pic::LayoutDetailPanel()
{
    const core::SysParams& s = dm().sys;
    const bool customers = !s.isNOCustomerOfProduct;
    QList<framework::HeaderEditor> eds;
    int row = 0;
    // The row counter advances only for a field that is switched on, so hidden fields leave no
    // gap. With customers and Spec off and Materials on, ProductNO gets row 0, TypeID row 1 and
    // Materials row 2. Memo then takes the next free row after the last field.
    auto add = [&](const QString& field, const QString& caption, bool on, EditorKind kind = EditorKind::Text) {
        if (on)
            eds << EditorAt(field, caption + QStringLiteral("："), row++, 0, kind);
    };
    add(QStringLiteral("Customer"), QStringLiteral("客户"), customers);
    add(QStringLiteral("ProductNO"), productCaption(), true);
    add(kTypeID, QStringLiteral("类型"), true, EditorKind::ComboList);
    add(QStringLiteral("Spec"), QStringLiteral("规格"), s.isUsePSpec);
    add(QStringLiteral("Materials"), QStringLiteral("材料"), s.isUsePMaterials);
    add(QStringLiteral("CaiJiao"), QStringLiteral("颜色"), s.isUsePColor, EditorKind::Combo);
    add(QStringLiteral("Unit"), QStringLiteral("计量单位"), true, EditorKind::Combo);
    add(QStringLiteral("Price"), QStringLiteral("单价"), true);
    add(QStringLiteral("ProviderName"), QStringLiteral("供应商"), customers);
    eds << EditorAt(QStringLiteral("Memo"), QStringLiteral("备注："), row, 0, EditorKind::Memo, 1, 50);
    recordEditors = eds;
    // The list's columns.
    const QList<std::pair<const char*, bool>> shown = {
        { "Customer", customers },          { "Spec", s.isUsePSpec },
        { "Materials", s.isUsePMaterials }, { "CaiJiao", s.isUsePColor },
        { "ProviderName", s.isUseProviderOfP }, { "Pic", true },
        { "TypeID", false },                { "CostPrice", false },
        { "Check_Date", false },            { "Weight", false },
        { "ListNO", false },                { "Create_Date", false },
    };
    for (const auto& [field, on] : shown)
        AdoItem.field(QLatin1String(field)).visible = on;
}

bool TfrmProduct_Pic::typeEditing() const
{
    return editingState(AdoMaster);
}

// Pending updates count as editing, so a product that is posted but not yet saved keeps its editor
// page and blocks category commands that depend on this.
bool TfrmProduct_Pic::productEditing() const
{
    return editingState(AdoItem) || AdoItem.hasPendingUpdates();
}

// While a row is being edited its editor is the sole visible page, which keeps the user from
// moving to another row with changes open. A category edit is tested first and wins over a product
// edit. Otherwise the two list pages show.
bool TfrmProduct_Pic::pageVisible(int page) const
{
    if (typeEditing())
        return page == TypeEditorPage;
    if (productEditing())
        return page == ProductEditorPage;
    return page == TypeListPage || page == ProductListPage;
}

// The position selects the right to test: the callers here pass 1 for adding or editing a category
// and 2 for deleting one. An open edit in either dataset disables the command.
bool TfrmProduct_Pic::typeCommandEnabled(int position) const
{
    return right(position) && !rowEditing() && !typeEditing();
}

// ---- show, tree, lists ---------------------------------------------------------------

void TfrmProduct_Pic::FormShow()
{
    AdoItem.close();
    LayoutDetailPanel();
    BuildTypeTree();
    treePath.clear();
    framework::TfrmBase1::FormShow();
    setChecked(QStringLiteral("bbIsPrintPreview"), true);
    // Taken after BuildTypeTree, since the path points into the new tree. With no categories the
    // path is empty and nothing is selected.
    const QList<int> first = tree.firstPath(true);
    if (!first.isEmpty())
        selectNode(first);
}

void TfrmProduct_Pic::FormActivate()
{
    TfrmProduct::FormActivate();
    // The base activation runs first, so these values in the shared data module are the ones that
    // remain while this window is active.
    dm().form.ListTailSQL = QStringLiteral("ORDER BY TypeNO");
    dm().print.dsMaster = &AdoMaster;
}

// Central entry for showing categories: it takes either an empty string for all of them or a
// complete clause including the word WHERE. It ends on the category list page with the products of
// the current row loaded.
void TfrmProduct_Pic::openTypes(const QString& where)
{
    AdoMaster.close();
    // The condition holds whole numbers read from the category table, or a
    // clause the combined finder built with its values bound as literals.
    AdoMaster.setSql(QStringLiteral("SELECT * FROM ProductType ") + where + QStringLiteral(" ORDER BY TypeNO"));
    // Opening the dataset can fire onDataChange, and each event would query the products. The flag
    // holds DataSource2DataChange back so that the single RefreshList below does the work.
    m_reloading = true;
    try {
        AdoMaster.open();
    } catch (...) {
        // Without this reset a failed query would leave the flag set, and later row changes would
        // no longer refresh the products.
        m_reloading = false;
        throw;
    }
    m_reloading = false;
    showPage(TypeListPage);
    setStatus(0, QStringLiteral("  记录数：%1").arg(AdoMaster.recordCount()));
    RefreshList();
}

void TfrmProduct_Pic::TreeView1Change()
{
    // "0" stands for no selected category. The edit and delete commands test for it, and new rows
    // take it as their category or parent number. It is set first so that a path with no node
    // cannot leave the previous selection behind.
    CurrentTypeID = QStringLiteral("0");
    CurrentTypeIDs = QStringLiteral("0");
    const CategoryNode* node = tree.nodeAt(treePath, true);
    if (!node) {
        openTypes({});
        return;
    }
    CurrentTypeID = QString::number(node->typeId);
    CurrentTypeIDs = db::NumberList(tree.subtreeIds(node->typeId));
    openTypes(QStringLiteral("WHERE TypeID IN (%1)").arg(CurrentTypeIDs));
}

// Follows the current row of AdoMaster, not the node selected in the tree, so stepping through the
// category list changes the products shown. Reopening drops the current product rows, so callers
// reacting to row changes must first check that nothing is unsaved.
void TfrmProduct_Pic::RefreshList()
{
    AdoItem.close();
    AdoItem.clearParams();
    if (AdoMaster.active() && !AdoMaster.isEmpty()) {
        const int typeId = AdoMaster.asInt(kTypeID);
        QList<int> ids = tree.subtreeIds(typeId);
        // An empty IN () is not valid SQL. A category the tree does not know, say 12, is therefore
        // queried by its own number as IN (12).
        if (ids.isEmpty())
            ids << typeId;
        AdoItem.setSql(QStringLiteral("SELECT * FROM Product WHERE TypeID IN (%1)").arg(db::NumberList(ids)) + kProductOrder);
    } else {
        // With no category row the dataset is still opened, just without rows, so the columns
        // remain and adding a product stays possible.
        AdoItem.setSql(QStringLiteral("SELECT * FROM Product WHERE 1 = 0") + kProductOrder);
    }
    readChoiceLists();
    AdoItem.open();
    UpdateButtons(rowEditing());
    Q_EMIT picturesChanged();
}

void TfrmProduct_Pic::DataSource2DataChange()
{
    if (m_reloading || !AdoMaster.active())
        return;
    // RefreshList closes AdoItem, which would discard product changes in progress. It therefore
    // runs only when the category row is being browsed and the product has neither an open edit
    // nor pending updates.
    if (AdoMaster.state() == db::DatasetState::Browse && !AdoItem.hasPendingUpdates() && !editingState(AdoItem))
        RefreshList();
    UpdateButtons(rowEditing());
    Q_EMIT picturesChanged();
}

// Either kind of edit counts as editing for the base class. The order matters: bbAddProduct copies
// the state that the base call has just worked out for bbAdd.
void TfrmProduct_Pic::UpdateButtons(bool editing)
{
    const bool any = editing || typeEditing();
    TfrmProduct::UpdateButtons(any);
    setEnabled(QStringLiteral("bbAddProduct"), toolState(QStringLiteral("bbAdd")).enabled);
    setEnabled(QStringLiteral("bbAddType"), typeCommandEnabled(1));
    // Locks the product record while a category is being edited, overriding what the base call
    // decided.
    if (typeEditing())
        recordReadOnly = true;
    panelsChanged();
}

void TfrmProduct_Pic::PageControl1Change(int page)
{
    currentPage = page;
    // The editor pages match neither branch and leave the last count in the status bar. A closed
    // dataset counts as 0.
    if (page == ProductListPage)
        setStatus(0, QStringLiteral("  产品数：%1").arg(AdoItem.active() ? AdoItem.recordCount() : 0));
    else if (page == TypeListPage)
        setStatus(0, QStringLiteral("  记录数：%1").arg(AdoMaster.active() ? AdoMaster.recordCount() : 0));
}

// ---- products ----------------------------------------------------------------------------

void TfrmProduct_Pic::bbAddClick()
{
    if (!right(1) || typeEditing() || !AdoItem.active())
        return;
    editorCaption = QStringLiteral("新增产品资料");
    AdoItem.append();
    fillAddedProduct();
    UpdateButtons(true);
    showPage(ProductEditorPage);
    // Must name an editor that LayoutDetailPanel created: Customer exists only when customers are
    // in use, otherwise ProductNO is the first field.
    focusEditor(dm().sys.isNOCustomerOfProduct ? QStringLiteral("ProductNO") : QStringLiteral("Customer"));
}

// Defaults shared by the toolbar command and by typing a new row in the grid. The category comes
// from the tree selection, so with nothing selected TypeID is 0. An empty colour or unit list
// yields an empty default through value(0).
void TfrmProduct_Pic::fillAddedProduct()
{
    AdoItem.setValue(QStringLiteral("Create_Date"), dm().clk().now());
    AdoItem.setValue(QStringLiteral("CaiJiao"), colours.value(0));
    AdoItem.setValue(QStringLiteral("Unit"), units.value(0));
    AdoItem.setValue(kTypeID, CurrentTypeID.toInt());
}

// Adds the row in place, without switching to the editor page as bbAddClick does. False means that
// no row was appended.
bool TfrmProduct_Pic::appendGridRow()
{
    if (!right(1) || typeEditing() || !AdoItem.active())
        return false;
    AdoItem.append();
    fillAddedProduct();
    return true;
}

void TfrmProduct_Pic::bbEditClick()
{
    // The shared edit button acts on the visible page: anywhere but the product list it means the
    // category. bbDelClick splits the same way.
    if (currentPage != ProductListPage) {
        bbEditTypeClick();
        return;
    }
    if (!AdoItem.active() || AdoItem.isEmpty() || !right(1))
        return;
    editorCaption = QStringLiteral("修改产品资料");
    TfrmProduct::bbEditClick();
}

void TfrmProduct_Pic::bbDelClick()
{
    if (currentPage == ProductListPage)
        TfrmProduct::bbDelClick();
    else
        bbDelTypeClick();
}

void TfrmProduct_Pic::bbSaveClick()
{
    if (typeEditing()) {
        SaveType();
        return;
    }
    // The caption is cleared only after a successful save, so a refused product keeps its editor
    // title. SaveType handles its own caption.
    if (SaveProduct())
        editorCaption.clear();
}

void TfrmProduct_Pic::bbCancelClick()
{
    editorCaption.clear();
    if (typeEditing()) {
        // Two steps are needed: cancel drops the row being edited, cancelUpdates drops changes
        // already posted to the dataset but not saved.
        AdoMaster.cancel();
        AdoMaster.cancelUpdates();
        showPage(TypeListPage);
        UpdateButtons(false);
        Q_EMIT picturesChanged();
        return;
    }
    TfrmProduct::bbCancelClick();
    Q_EMIT picturesChanged();
}

void TfrmProduct_Pic::bbRefreshClick()
{
    BuildTypeTree();
    treePath = tree.firstPath(true);
    TreeView1Change();
    FillEmptyRecoll(dm(), QStringLiteral("Product"), QStringLiteral("ID"), QStringLiteral("ProductNO"), 30);
    // TreeView1Change has already loaded the products, but before FillEmptyRecoll ran on the
    // Product table. Reading again shows the table as it stands after that call.
    RefreshList();
}

void TfrmProduct_Pic::bbFindClick()
{
    const QString where = AskFindWhere(dm(), AdoItem);
    // An empty condition leaves the current lists untouched. A filled one must bring its own
    // WHERE, since it is placed directly after the view name. The tree selection is not changed by
    // a find.
    if (where.isEmpty())
        return;
    // The categories holding a product that matches; each then lists all its products.
    openTypes(QStringLiteral("WHERE TypeID IN (SELECT TypeID FROM V_Product ") + where + QStringLiteral(")"));
}

bool TfrmProduct_Pic::FormCloseQuery()
{
    if (!typeEditing())
        return TfrmProduct::FormCloseQuery();
    const int answer = dm().prompt().message(QStringLiteral("是否保存对窗口 [%1] 的更改？").arg(caption()), core::AppTitle,
                                             core::Icon::Warning, core::Yes | core::No | core::Cancel, core::Yes);
    // Yes closes the window only if the save succeeds, so a refused category keeps it open. No
    // closes without saving, and Cancel stays.
    if (answer == core::Yes)
        return SaveType();
    return answer == core::No;
}

bool TfrmProduct_Pic::DBGrid1DblClick()
{
    ImageDblClick();
    return false;
}

void TfrmProduct_Pic::DBGridEH1DblClick(const QString& field)
{
    if (field.compare(kPic, Qt::CaseInsensitive) == 0) {
        ImageType1DblClick();
        return;
    }
    // A double click outside the picture column opens the products of that category.
    // PageControl1Change is called as well so that the status bar shows the product count.
    showPage(ProductListPage);
    PageControl1Change(ProductListPage);
}

// ---- categories --------------------------------------------------------------------------

void TfrmProduct_Pic::bbAddTypeClick()
{
    if (!typeCommandEnabled(1))
        return;
    // append needs an open dataset; the condition matches no row, so the new category starts from
    // an empty list.
    if (!AdoMaster.active())
        openTypes(QStringLiteral("WHERE 1 = 0"));
    bool ok = false;
    const int parentId = CurrentTypeID.toInt(&ok);
    editorCaption = QStringLiteral("增加类别");
    AdoMaster.append();
    // The new category goes below the selected one: with CurrentTypeID "12" ParentID becomes 12,
    // and with "0" it becomes 0. Text that is not a number also gives 0.
    AdoMaster.setValue(QStringLiteral("ParentID"), ok ? parentId : 0);
    UpdateButtons(true);
    showPage(TypeEditorPage);
    typeFocusField = QStringLiteral("TypeNO");
    Q_EMIT picturesChanged();
}

void TfrmProduct_Pic::bbEditTypeClick()
{
    if (!typeCommandEnabled(1) || CurrentTypeID == QLatin1String("0") || !AdoMaster.active())
        return;
    // The command acts on the tree's category, while the list may stand on another row. After a
    // find that category may not be listed at all, and then nothing happens.
    if (!AdoMaster.locate(kTypeID, CurrentTypeID.toInt()))
        return;
    editorCaption = QStringLiteral("修改类别");
    AdoMaster.edit();
    UpdateButtons(true);
    showPage(TypeEditorPage);
    typeFocusField = QStringLiteral("TypeNO");
    Q_EMIT picturesChanged();
}

// Returns true when the category is stored. A refusal shows its message, keeps the editor open
// with the focus on the offending field and returns false. Database errors pass through to the
// caller.
bool TfrmProduct_Pic::SaveType()
{
    CategoryRefusal refusal;
    try {
        refusal = SaveCategoryRow(dm(), AdoMaster, QStringLiteral("ProductType"), tree);
    } catch (const db::StaleRowError&) {
        // The category is back as read: the tree and its lists show what is
        // stored, the window browsing.
        editorCaption.clear();
        BuildTypeTree();
        treePath = tree.firstPath(true);
        TreeView1Change();
        UpdateButtons(false);
        // Passed on after the window is back in a consistent browsing state, so the caller still
        // learns that the save did not happen.
        throw;
    }
    if (!refusal.message.isEmpty()) {
        dm().prompt().info(refusal.message);
        showPage(TypeEditorPage);
        typeFocusField = refusal.field;
        return false;
    }
    editorCaption.clear();
    // The tree is built again and its first category selected; the product
    // editor's category list is read again with it.
    BuildTypeTree();
    treePath = tree.firstPath(true);
    TreeView1Change();
    UpdateButtons(false);
    return true;
}

void TfrmProduct_Pic::bbDelTypeClick()
{
    if (!typeCommandEnabled(2) || CurrentTypeID == QLatin1String("0") || !AdoMaster.active())
        return;
    if (!AdoMaster.locate(kTypeID, CurrentTypeID.toInt()))
        return;
    TfrmChooseType dialog;
    dialog.CategoryTable = QStringLiteral("ProductType");
    dialog.deletedTypeId = CurrentTypeID.toInt();
    dialog.FormShow(dm().conn());
    // Declining the dialog leaves everything as it was. The heir is read after acceptance, when
    // the user's choice is final.
    if (!dm().prompt().runDialog(dialog))
        return;
    DeleteCategory(dm(), { QStringLiteral("ProductType"), QStringLiteral("Product") }, dialog.deletedTypeId,
                   dialog.heirTypeId(), caption());
    // The deleted category must leave the tree and CurrentTypeID must stop naming it;
    // TreeView1Change sets it from the first remaining category, or to "0" if none is left.
    BuildTypeTree();
    treePath = tree.firstPath(true);
    TreeView1Change();
}

// ---- pictures ------------------------------------------------------------------------------

QByteArray TfrmProduct_Pic::productPicture() const
{
    return AdoItem.active() && !AdoItem.isEmpty() ? AdoItem.value(kPic).toByteArray() : QByteArray();
}

QByteArray TfrmProduct_Pic::typePicture() const
{
    return AdoMaster.active() && !AdoMaster.isEmpty() ? AdoMaster.value(kPic).toByteArray() : QByteArray();
}

// A product picture may be changed during a product edit but not during a category edit.
// typePictureEnabled mirrors this, so the two rows are not edited at the same time through their
// pictures.
bool TfrmProduct_Pic::pictureAddEnabled() const
{
    return right(1) && !typeEditing() && AdoItem.active() && !AdoItem.isEmpty();
}

bool TfrmProduct_Pic::typePictureEnabled() const
{
    return right(1) && !productEditing() && AdoMaster.active() && !AdoMaster.isEmpty();
}

// Puts the bytes into the current row and opens its editor; storing them is left to the save
// command, and cancel takes them back. Empty bytes remove the picture. False means the change was
// refused and the row is untouched.
bool TfrmProduct_Pic::SetProductPicture(const QByteArray& bytes)
{
    if (!pictureAddEnabled() || (!bytes.isEmpty() && !IsPicture(bytes)))
        return false;
    // A row already being edited or inserted keeps its state and caption, so a picture can be
    // added to a new product before its first save.
    if (AdoItem.state() == db::DatasetState::Browse) {
        editorCaption = QStringLiteral("修改产品资料");
        AdoItem.edit();
    }
    // An invalid QVariant stands for NULL, so a removed picture leaves no zero-length blob in the
    // field.
    AdoItem.setValue(kPic, bytes.isEmpty() ? QVariant() : QVariant(bytes));
    showPage(ProductEditorPage);
    UpdateButtons(true);
    Q_EMIT picturesChanged();
    return true;
}

// Works like SetProductPicture, but on the category row and its editor page.
bool TfrmProduct_Pic::SetTypePicture(const QByteArray& bytes)
{
    if (!typePictureEnabled() || (!bytes.isEmpty() && !IsPicture(bytes)))
        return false;
    if (AdoMaster.state() == db::DatasetState::Browse) {
        editorCaption = QStringLiteral("修改类别");
        AdoMaster.edit();
    }
    AdoMaster.setValue(kPic, bytes.isEmpty() ? QVariant() : QVariant(bytes));
    showPage(TypeEditorPage);
    UpdateButtons(true);
    Q_EMIT picturesChanged();
    return true;
}

// Returns empty bytes both when the user cancels and when the content is not a displayable
// picture, the latter after a warning. A file that cannot be opened raises DbError instead. The
// content decides, not the file extension.
QByteArray TfrmProduct_Pic::chosenPicture()
{
    const QString path = dm().prompt().openFile(
        QStringLiteral("贴入图片"), QString(),
        QStringLiteral("JPEG图片 (*.jpg);;位图 (*.bmp);;所有图片 (*.jpg *.jpeg *.bmp)"));
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw db::DbError(QStringLiteral("不能读取文件 %1。").arg(path));
    const QByteArray bytes = file.readAll();
    if (!IsPicture(bytes)) {
        dm().prompt().warn(QStringLiteral("文件 %1 不是可以显示的图片。").arg(path));
        return {};
    }
    return bytes;
}

void TfrmProduct_Pic::SpeedButton1Click()
{
    if (!pictureAddEnabled())
        return;
    const QByteArray bytes = chosenPicture();
    // This test is essential: empty bytes passed to SetProductPicture would remove the existing
    // picture, so cancelling the file dialog would delete it. SpeedButtonType1Click needs it for
    // the same reason.
    if (!bytes.isEmpty())
        SetProductPicture(bytes);
}

void TfrmProduct_Pic::SpeedButton2Click()
{
    SetProductPicture({});
}

void TfrmProduct_Pic::SpeedButtonType1Click()
{
    if (!typePictureEnabled())
        return;
    const QByteArray bytes = chosenPicture();
    if (!bytes.isEmpty())
        SetTypePicture(bytes);
}

void TfrmProduct_Pic::SpeedButtonType2Click()
{
    SetTypePicture({});
}

void TfrmProduct_Pic::preview(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    framework::TfrmPicPreview dialog(bytes, framework::PictureFormatOf(bytes));
    // Images less than 5 pixels high open no window: a height of 4 is skipped, 5 is shown. Data
    // that yields an image of height 0 is skipped too.
    if (dialog.image().height() >= 5)
        dm().prompt().runDialog(dialog);
}

void TfrmProduct_Pic::ImageDblClick()
{
    preview(productPicture());
}

void TfrmProduct_Pic::ImageType1DblClick()
{
    preview(typePicture());
}

// ---- grid layouts ------------------------------------------------------------------

namespace {

const QString kLayoutName = QStringLiteral("产品资料");
const QString kWidthKey = QStringLiteral("Width");
const QString kFrozenKey = QStringLiteral("FrozenCols");

void eraseLayout(const QString& ini, const framework::GridLayoutSections& s)
{
    db::IniFile file(ini);
    file.beginUpdate();
    for (const QString& suffix : { s.order, s.size, s.visible, s.grid })
        file.eraseSection(kLayoutName + suffix);
    file.endUpdate();
}

// The stored layout of ds's columns. The fields keep their designed width
// and visibility, so a reset brings the designed layout back.
framework::GridLayout loadLayout(const QString& ini, const framework::GridLayoutSections& s, db::Dataset& ds,
                                 int& width)
{
    framework::GridLayout layout = framework::GridLayout::fromDataset(ds);
    layout.sections = s;
    if (!ini.isEmpty()) {
        // A layout that cannot be loaded is erased, so it does not fail again at the next open.
        // The width is read after that, finds no key, gets 0 and leaves the caller's width alone.
        if (!layout.load(ini, kLayoutName))
            eraseLayout(ini, s);
        const int stored = db::IniFile(ini).readInteger(kLayoutName + s.grid, kWidthKey, 0);
        if (stored != 0)
            width = stored;
    }
    // Frozen columns kept under these sections are not applied in this window; saveLayout writes
    // the stored number back.
    layout.frozenCols = 0;
    return layout;
}

void saveLayout(const QString& ini, const framework::GridLayoutSections& s, framework::GridLayout layout, int width)
{
    if (ini.isEmpty())
        return;
    // The plain product window shares the product sections and may keep
    // frozen columns there; this window leaves them as they are.
    const QString gridSection = kLayoutName + s.grid;
    // Must be read before layout.save, which can write the key itself. If 2 was stored, 2 is saved
    // again; if there was no key, the 0 is saved and the key deleted afterwards, so the file gains
    // no entry it did not have.
    const bool hadFrozen = db::IniFile(ini).valueExists(gridSection, kFrozenKey);
    layout.sections = s;
    layout.frozenCols = db::IniFile(ini).readInteger(gridSection, kFrozenKey, 0);
    layout.save(ini, kLayoutName);
    // Opened after layout.save so that it works on the file including the layout just saved.
    db::IniFile file(ini);
    file.beginUpdate();
    if (!hadFrozen)
        file.deleteKey(gridSection, kFrozenKey);
    file.writeInteger(gridSection, kWidthKey, width);
    file.endUpdate();
}

} // namespace

framework::GridLayoutSections TfrmProduct_Pic::productGridSections()
{
    return {};
}

// These suffixes differ from the default sections of the product grid, so both layouts can live
// under the same name in one file without overwriting each other.
framework::GridLayoutSections TfrmProduct_Pic::typeGridSections()
{
    return { QStringLiteral("_OrdineEh1"), QStringLiteral("_SizeEh1"), QStringLiteral("_VisibleEh1"),
             QStringLiteral("_DBGridEh") };
}

void TfrmProduct_Pic::LoadProductGridLayout()
{
    gridLayout = loadLayout(dm().UserConfigFile, productGridSections(), AdoItem, productGridWidth);
    Q_EMIT layoutChanged();
}

void TfrmProduct_Pic::SaveProductGridLayout(const framework::GridLayout& layout, int width)
{
    saveLayout(dm().UserConfigFile, productGridSections(), layout, width);
}

void TfrmProduct_Pic::ResetProductGridLayout()
{
    if (!dm().UserConfigFile.isEmpty())
        eraseLayout(dm().UserConfigFile, productGridSections());
    // loadLayout changes the width only when a stored one exists, so without this line the old
    // width would survive the reset. ResetTypeGridLayout depends on the same step.
    productGridWidth = 0;
    LoadProductGridLayout();
}

// Runs after each opening of AdoMaster, so a width or order changed on screen but not saved is
// replaced by the stored layout when the category list is read again.
void TfrmProduct_Pic::LoadTypeGridLayout()
{
    typeGridLayout = loadLayout(dm().UserConfigFile, typeGridSections(), AdoMaster, typeGridWidth);
    Q_EMIT typeLayoutChanged();
}

void TfrmProduct_Pic::SaveTypeGridLayout(const framework::GridLayout& layout, int width)
{
    saveLayout(dm().UserConfigFile, typeGridSections(), layout, width);
}

void TfrmProduct_Pic::ResetTypeGridLayout()
{
    if (!dm().UserConfigFile.isEmpty())
        eraseLayout(dm().UserConfigFile, typeGridSections());
    typeGridWidth = 0;
    LoadTypeGridLayout();
}

} // namespace masterdata
