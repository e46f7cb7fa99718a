#pragma once
// The category windows: 产品类别 (TfrmProductType, ProductType/Product, 601)
// and 物料类别 (TfrmGoodsType, GoodsType/Goods, 507, with two flags). The
// tree of categories under one root stands on the left, the selected
// category's fields on a record page beside it. The root stands for no
// category: 新增 there makes a top-level category, 修改 and 删除 are off.
//
// 保存 checks number and name (trimmed, the number of letters and digits
// only) and, in one locked transaction, that no other category has that
// number or name, then writes the row and rebuilds the tree (the first
// category selected). 删除 asks for an heir in TfrmChooseType and runs
// DeleteCategory. Rights: 1 add and edit, 2 delete.

#include "framework/SidePanels.h"
#include "framework/ToolForm.h"
#include "masterdata/Categories.h"

namespace masterdata {

// 保存 of a category row being edited in ds: number and name trimmed, both
// present, the number of letters and digits only, and - in one locked
// transaction - no other category of the table with that number or name,
// and the parent it goes under (a new row's) not deleted since the window
// read the tree (`read`, which names it); then the row is written. The
// refusal's message (caption "提示") and the field to focus; empty message
// when written. A failing write throws with the row still in editing - but
// for a row another workstation deleted or changed since it was read, which
// can never be written as typed: db::StaleRowError is thrown with the row
// back as read (browsing), for the caller to read the tree again.
struct CategoryRefusal {
    QString message;
    QString field;
};
CategoryRefusal SaveCategoryRow(core::TDM& dm, db::Dataset& ds, const QString& categoryTable, const CategoryTree& read);

class TfrmCategory : public framework::ToolForm, public framework::SidePanels {
    Q_OBJECT
public:
    TfrmCategory(core::TDM& dm, const QString& caption, int moduleNo, const CategoryTables& tables,
                 QObject* parent = nullptr);

    const CategoryTables tables;
    QString rootCaption() const { return caption(); }
    db::Dataset AdoType;          // at most the selected category
    QString CurrentTypeID = QStringLiteral("0");
    CategoryTree tree;

    QList<framework::ToolItem> toolItems() const override;
    void UpdateButtons(bool editing);
    void BuildTypeTree();
    bool editing() const;

    // ---- handlers ---------------------------------------------------------------------
    virtual void FormCreate();
    virtual void FormShow();
    virtual void FormActivate();
    void TreeView1Change() override;
    virtual void bbAddClick();
    virtual void bbEditClick();
    virtual void bbDelClick();
    virtual void bbSaveClick();
    virtual void bbCancelClick();
    void bbRefreshClick() override;
    void bbPrintClick() override {}

protected:
    std::function<void()> handlerOf(const QString& itemName) override;
    db::Dataset& browsedDataset() override { return AdoType; }
    void openCategory(int typeId);
};

class TfrmProductType : public TfrmCategory {
    Q_OBJECT
public:
    explicit TfrmProductType(core::TDM& dm, QObject* parent = nullptr);
};

class TfrmGoodsType : public TfrmCategory {
    Q_OBJECT
public:
    explicit TfrmGoodsType(core::TDM& dm, QObject* parent = nullptr);
};

} // namespace masterdata
