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
// TfrmProduct's tree has no root and lists exactly the selected category;
// TfrmProduct_Pic's tree has the root "所有类别" and lists the selected
// category with every category below it.
//
// Rights: 1 add and edit (pictures too), 2 delete, 3 query, 4 save as,
// 5 print setup, 6 print.

#include "framework/Base1.h"
#include "framework/SidePanels.h"
#include "masterdata/Categories.h"

#include <QByteArray>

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
    bool DBGrid1DblClick();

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
    void SpeedButton1Click();
    void SpeedButton2Click();
    bool pictureAddEnabled() const;
    bool pictureDeleteEnabled() const;
    // A double click on a picture box: the preview of the current picture
    // when it is at least 5 pixels high.
    void ImageDblClick();

Q_SIGNALS:
    void picturesChanged();

public:

    // ---- checks -----------------------------------------------------------------------
    // Whether a product like the current new row exists (model, customer
    // unless switched off, category, and spec, material, colour when used;
    // NULL counts as empty).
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
    void BuildTypeTree();
    // The editors of the record page by the switches in force.
    void LayoutDetailPanel();
    void setCategoryText();
    struct Problem {
        QString message;
        QString caption;
        QString field;
    };
    Problem productProblem();
    void showProblem(const Problem& p);
    bool rowEditing() const;
    QString productSixValues();

private:
    int loadedId = -1;
};

class TfrmProduct_Pic : public TfrmProduct {
    Q_OBJECT
public:
    explicit TfrmProduct_Pic(core::TDM& dm, QObject* parent = nullptr);

protected:
    QString rootCaption() const override { return QStringLiteral("所有类别"); }
    bool withDescendants() const override { return true; }
};

// Whether bytes decode as a picture (JPEG first, then bitmap, then any format Qt reads).
bool IsPicture(const QByteArray& bytes);

} // namespace masterdata
