#pragma once
// Materials (物料资料, 508): the material categories on the left, the
// materials of the selected category on the list page, the current
// material's editors and picture on the record page. A material is written
// when it is saved; a new one takes MAX(GoodsNO) + 1 inside the write's
// transaction, so two workstations never give out the same key. 新增
// proposes the next code of the category and stays off while a top-level
// category is selected. Rights: 1 add and edit, 2 delete, 3 query, 4 save
// as, 5 print setup, 6 print.

#include "framework/SidePanels.h"
#include "masterdata/Categories.h"
#include "masterdata/RowList.h"

#include <QByteArray>

namespace masterdata {

class TfrmGoods : public TfrmRowList, public framework::SidePanels {
    Q_OBJECT
public:
    explicit TfrmGoods(core::TDM& dm, QObject* parent = nullptr);

    QString CurrentTypeID = QStringLiteral("0");
    QString GoodsListSQL;        // set by 查询; empty: the selected category
    CategoryTree tree;

    void FormCreate() override;
    void TreeView1Change() override;
    void RefreshList() override;
    void UpdateButtons(bool editing) override;
    void bbAddClick() override;
    bool appendGridRow() override;
    void bbEditClick() override;
    void bbCancelClick() override;
    void bbSaveClick() override;
    void bbDelClick() override;
    void bbRefreshClick() override;
    void bbFindClick() override;
    // Double click on the list: the row opened on the record page, as 修改 does.
    void DBGrid1DblClick() { runTool(QStringLiteral("bbEdit")); }

    // The next code of a category: its highest code (text order) with the
    // trailing number raised; empty when there is none.
    QString NextGoodsCode(int typeId);
    // The first table that uses the current material, as its refusal; empty when none does.
    QString CheckGoodsInUse();
    // 贴入 / 清除: the picture's bytes as they are; false when they are not a picture.
    bool PastePicture(const QByteArray& bytes);
    void ClearPicture();

protected:
    Problem rowProblem() override;
    void showProblem(const Problem& p) override;
    void beforeRowWrite() override;

private:
    // What 新增 fills into the row it adds: the category and its next code.
    void fillAddedRow();
    bool topLevelSelected() const;
    bool valueExists(const QString& column, const QString& value);
};

} // namespace masterdata
