#pragma once
// TfrmGetGoods (物料资料) and PickGoods: every line that names a material
// resolves what the user typed - material number, code or name - through
// PickGoods. A code typed whole takes its material; a part of a code opens
// the dialog with the materials it is part of. A typed name (or search code)
// that one usable material holds takes it without a dialog, several open the
// dialog with the typed text in its filters. None is "not found".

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
// are emptied. Without input and without showAll nothing happens. Returns Found;
// Shown (when given) says whether the dialog was shown to choose from.
bool PickGoods(core::TDM& dm, int& GoodsNO, QString& GoodsNO_BM, QString& GoodsName, QString& Unit,
               double& CostPrice, bool ShowAll, bool* Shown = nullptr);

// What the material code or name cell field of the lines' current row held
// before the clerk typed into it text that names no material: the text the line was
// read with while it keeps that material, else the material's own (nothing
// on a line without one). suffix: of the line's material columns
// (GoodsNO<suffix>, GoodsNO_BM<suffix>, GoodsName<suffix>).
QVariant MaterialTextBefore(core::TDM& dm, const db::Dataset& lines, const QString& field, const QString& suffix = {});
// What a line says of a typed material name that names none.
inline const QString NoSuchGoodsName = QStringLiteral("输入的物料名称不存在，请重新输入！");

} // namespace framework
