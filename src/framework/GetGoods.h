#pragma once
// TfrmGetGoods (物料资料) and PickGoods: every line that names a material
// resolves what the user typed - material number, code or name - through
// PickGoods. One usable material is taken without a dialog, several open
// the dialog with the typed text in its filters, none is "not found".

#include "framework/GetBase1.h"

#include <QByteArray>

namespace framework {

class TfrmGetGoods : public LookupDialog {
    Q_OBJECT
public:
    explicit TfrmGetGoods(core::TDM& dm, QObject* parent = nullptr);

    // Filter names: material code, name or search code, category, memo.
    static constexpr const char* CodeFilter = "RzEdit2";
    static constexpr const char* NameFilter = "RzEdit3";
    static constexpr const char* TypeFilter = "RzComboBox1";
    static constexpr const char* MemoFilter = "RzEdit4";

    db::Dataset AdoGetData;
    db::Dataset* gridDataset() override { return &AdoGetData; }

    int StartGoodsNO = 0;        // a material number the query must match; 0: none
    int ShownGoodsNO = 0;        // the material whose picture is loaded
    QString GoodsSQL;

    // "显示图片" and the picture of the current material (bytes as stored,
    // format marker 0 bitmap, 1 JPEG; empty bytes: "无图片").
    bool CheckBox1 = false;
    QByteArray picture;
    int pictureFormat = 0;

    QString BuildQuery() const;
    void FormShow() override;
    void find() override { bbFindExecute(); }
    virtual void bbFindExecute();
    virtual void AdoGetDataAfterOpen();
    virtual void DataSource1DataChange() { ShowPicture(); }
    virtual void CheckBox1Click(bool checked);
    virtual void ShowPicture();
    // Opens the picture preview for a picture at least 5 pixels high.
    virtual void Image1DblClick();
};

// Resolves a typed material. In: the number, code or name the caller has
// (the others 0 or empty); showAll when the user asked for the list. Out, when
// found: the chosen material's values; after a search without success they
// are emptied. Without input and without showAll nothing happens. Returns Found.
bool PickGoods(core::TDM& dm, int& GoodsNO, QString& GoodsNO_BM, QString& GoodsName, QString& Unit,
               double& CostPrice, bool ShowAll);

} // namespace framework
