#pragma once
// Products (产品资料, 602): TfrmProduct and, when products carry pictures,
// TfrmProduct_Pic. The category tree on the left, the products of the
// selected category on the list page, the current product's editors on the
// record page. A product is edited alone and written by 保存 together with
// its pending pictures (Product_Pic, joined by ListNO).
//
// 保存 tests everything first (a unit change of a product documents use,
// model number, category, a new product's duplicate), so a refused save
// writes nothing and keeps the product and its pictures pending; the
// duplicate test runs again under the table's write lock, then pictures and
// product go in one transaction. Pictures are never read or deleted under an
// empty ListNO: a product without one is given one with its first picture.
//
// TfrmProduct's tree has no root and lists exactly the selected category.
// TfrmProduct_Pic keeps one picture per product (Product.Pic) and per
// category (ProductType.Pic), edits categories on pages of its own, and
// lists the products of the current category row with every category below
// it; see the class.
//
// Rights: 1 add and edit (pictures too), 2 delete, 3 query, 4 save as,
// 5 print setup, 6 print.

#include "framework/Base1.h"
#include "framework/SidePanels.h"
#include "masterdata/Categories.h"

#include <QByteArray>
#include <QHash>
#include <QVariant>

namespace masterdata {

class TfrmProduct : public framework::TfrmBase1, public framework::SidePanels {
    Q_OBJECT
public:
    explicit TfrmProduct(core::TDM& dm, QObject* parent = nullptr);

    db::Dataset AdoPicture;              // the current product's pictures, pending until 保存
    QString CurrentTypeID = QStringLiteral("0");
    QString ProductListSQL;              // set by 查询; empty: the selected category
    CategoryTree tree;
    QStringList colours, units;

    // ---- handlers ---------------------------------------------------------------------
    void FormShow() override;
    void FormActivate() override;
    void TreeView1Change() override;
    void RefreshList() override;
    void UpdateButtons(bool editing) override;
    void DataSource1StateChange() override;
    void DataSource1DataChange() override;
    void bbAddClick() override;
    void bbEditClick() override;
    void bbDelClick() override;
    void bbSaveClick() override;
    void bbCancelClick() override;
    void bbRefreshClick() override;
    void bbFindClick() override;
    bool FormCloseQuery() override;
    // Opens the product's bill of materials when it has one; whether it did.
    virtual bool DBGrid1DblClick();
    // 客户 and 供应商 typed: a unique customer (supplier) by name or search
    // code is taken, several open the finder; none or a cancelled finder
    // leaves the field as it was; empty text empties it.
    void AdoItemCustomerSetText(const QString& text);
    void AdoItemProviderNameSetText(const QString& text);
    // The user fields of products, in the order of the record page.
    QStringList userFields;

    // 售价 typed: a number sets the price (and the price date when it has
    // none); empty text clears both.
    void SetPriceText(const QString& text);

    // ---- pictures -----------------------------------------------------------------------
    void LoadPictures();
    int pictureCount() const;
    // Adds a picture (the file's bytes as they are); false when they are not a picture.
    bool AddPicture(const QByteArray& bytes);
    void DeletePicture();
    // The current picture's bytes (empty when none).
    QByteArray currentPicture() const;
    int currentPictureIndex() const;     // -1 when none
    // A tab of either strip: moves to that picture.
    void TabSetChange(int index);
    // 添加: a picture file chosen by the user (a file that is no picture adds
    // nothing and says so); 删除: the current picture, pending until 保存.
    virtual void SpeedButton1Click();
    virtual void SpeedButton2Click();
    virtual bool pictureAddEnabled() const;
    bool pictureDeleteEnabled() const;
    // A double click on a picture box: the preview of the current picture
    // when it is at least 5 pixels high.
    virtual void ImageDblClick();

Q_SIGNALS:
    void picturesChanged();

public:

    // ---- checks -----------------------------------------------------------------------
    // Whether a product like the current new row exists (model, customer
    // unless switched off, and spec, material, colour when used; NULL counts
    // as empty), in whatever category.
    bool CheckDuplicateProduct();
    // The message refusing a unit change or a delete of a product documents
    // use ("不允许修改其[计量单位]" / "不能删除此产品"); empty when allowed.
    QString ProductUseMessage(bool forDelete);
    // Saves the product and its pictures; false when refused or failed (shown).
    bool SaveProduct();

    QString productCaption();

protected:
    // The root node of the tree ("" : no root) and whether a category lists its sub-categories' products too.
    virtual QString rootCaption() const { return {}; }
    virtual bool withDescendants() const { return false; }
    // Whether the window keeps the Product_Pic rows (else Product.Pic).
    virtual bool keepsPictureRows() const { return true; }
    // Whether a unit change is tested whatever isMustUseProduct says (a delete
    // is tested always).
    virtual bool useTestedAlways() const { return false; }
    // Whether an empty customer refuses the save (customers in use).
    virtual bool customerRequired() const { return false; }
    // The pages of the product list and of its editors.
    virtual int listPage() const { return 0; }
    virtual int editorPage() const { return 1; }
    void BuildTypeTree();
    // The node "[00]未命名类别" stands after the categories: products without a
    // category (or of one deleted) exist beside categories.
    bool m_looseNode = false;
    bool looseNodeSelected() const;
    // The editors of the record page by the switches in force.
    virtual void LayoutDetailPanel();
    // The colour and unit lists, read each time the list opens.
    void readChoiceLists();
    // Customer or ProviderName typed: the customer (supplier) found, else as it was.
    void typedPartner(const QString& field, const QString& text);
    // Customer and ProviderName of the current row as read or as a lookup left them.
    QHash<QString, QVariant> m_partnerHeld;
    void setCategoryText();
    struct Problem {
        QString message;
        QString caption;
        QString field;
    };
    Problem productProblem();
    // The current row is a stored product stored under typeId.
    bool keepsStoredCategory(int typeId);
    void showProblem(const Problem& p);
    bool rowEditing() const;
    QString productSixValues();

private:
    int loadedId = -1;
};

// 产品资料 with pictures. Pages: 类别资料 (the categories of the selected
// tree node), 修改类别 (category editor), 产品资料表 (the products of the
// current category row and of every category below it), 修改产品资料
// (product editor); an editor's tab shows alone while it is open. Both
// grids show the pictures as thumbnails. Categories are added, changed and
// deleted here too (rights 1 and 2 as for products); a product's or a
// category's picture waits with its row until 保存. New products get no
// ListNO and no log row; deleting a product writes its log row and the
// delete in one transaction, after the use test (whatever isMustUseProduct
// says), and leaves Product_Pic alone.
class TfrmProduct_Pic : public TfrmProduct {
    Q_OBJECT
public:
    explicit TfrmProduct_Pic(core::TDM& dm, QObject* parent = nullptr);

    enum Page { TypeListPage = 0, TypeEditorPage = 1, ProductListPage = 2, ProductEditorPage = 3 };

    db::Dataset AdoMaster;               // categories; edits held until 保存
    QString CurrentTypeIDs = QStringLiteral("0");
    QString editorCaption;               // the open editor's tab: 新增产品资料, 修改产品资料, 增加类别, 修改类别
    QList<framework::HeaderEditor> typeEditors;
    QString typeFocusField;              // the category editor to focus once (the view clears it)

    QList<framework::ToolItem> toolItems() const override;
    bool typeEditing() const;
    bool productEditing() const;
    // Which tabs show: an open editor alone, else the two lists.
    bool pageVisible(int page) const;

    // ---- handlers ---------------------------------------------------------------------
    void FormShow() override;
    void FormActivate() override;
    void TreeView1Change() override;
    void RefreshList() override;         // ReloadProducts: the current category row's subtree
    void DataSource2DataChange();
    void UpdateButtons(bool editing) override;
    void PageControl1Change(int page);
    void bbAddClick() override;
    bool appendGridRow() override;
    // What 新增 fills into the product row it adds: the day, the first
    // colour and unit, the category.
    void fillAddedProduct();
    void bbAddTypeClick();
    void bbEditClick() override;
    void bbEditTypeClick();
    void bbDelClick() override;
    void bbDelTypeClick();
    void bbSaveClick() override;
    void bbCancelClick() override;
    void bbRefreshClick() override;
    void bbFindClick() override;
    bool FormCloseQuery() override;
    bool DBGrid1DblClick() override;     // the product's picture enlarged
    // A double click in the category grid: on the picture column the
    // category's picture enlarged, elsewhere the product list.
    void DBGridEH1DblClick(const QString& field);
    bool typeCommandEnabled(int position) const;   // the tree menu's commands by rights 1 and 2

    // ---- pictures -----------------------------------------------------------------------
    QByteArray productPicture() const;
    QByteArray typePicture() const;
    // Puts bytes (a picture, kept unchanged) or nothing into the row's Pic;
    // false when the bytes are no picture or the row may not change.
    bool SetProductPicture(const QByteArray& bytes);
    bool SetTypePicture(const QByteArray& bytes);
    void SpeedButton1Click() override;   // 贴入 (product)
    void SpeedButton2Click() override;   // 清除 (product)
    void SpeedButtonType1Click();
    void SpeedButtonType2Click();
    bool pictureAddEnabled() const override;
    bool typePictureEnabled() const;
    void ImageDblClick() override;
    void ImageType1DblClick();

    // ---- grid layouts -----------------------------------------------------------------
    // Both grids keep their columns under 产品资料 in the user's settings, the
    // category grid in sections of its own; each keeps the grid's width
    // ("Width" in its grid section) and no frozen columns. A stored layout
    // that no longer fits the grid is erased whole.
    static framework::GridLayoutSections productGridSections();
    static framework::GridLayoutSections typeGridSections();
    framework::GridLayout typeGridLayout;
    int productGridWidth = 0;            // 0: as laid out
    int typeGridWidth = 0;
    void LoadProductGridLayout();
    void SaveProductGridLayout(const framework::GridLayout& layout, int width);
    void ResetProductGridLayout();
    void LoadTypeGridLayout();
    void SaveTypeGridLayout(const framework::GridLayout& layout, int width);
    void ResetTypeGridLayout();

Q_SIGNALS:
    void typeLayoutChanged();            // typeGridLayout was (re)loaded

protected:
    QString rootCaption() const override { return QStringLiteral("产品类别"); }
    bool withDescendants() const override { return true; }
    bool keepsPictureRows() const override { return false; }
    bool useTestedAlways() const override { return true; }
    bool customerRequired() const override { return !dm().sys.isNOCustomerOfProduct; }
    int listPage() const override { return ProductListPage; }
    int editorPage() const override { return ProductEditorPage; }
    void LayoutDetailPanel() override;
    std::function<void()> handlerOf(const QString& itemName) override;

private:
    void openTypes(const QString& where);
    bool SaveType();
    QByteArray chosenPicture();
    void preview(const QByteArray& bytes);
    bool m_reloading = false;
};

// Whether bytes decode as a picture (JPEG first, then bitmap, then any format Qt reads).
bool IsPicture(const QByteArray& bytes);

} // namespace masterdata
