#pragma once
// Bills of materials.
//
// TfrmBOM (产品BOM表, 606): per product model, the materials of one unit of
// the product - part, using department, processing, supplier, usage per
// unit and, when the bill uses sizes, per size. Material planning reads
// audited bills; once purchasing planned from one, its un-audit needs
// purchasing's consent (Requests.h). Rights beyond the bill's ten: 11 edits
// the usage columns (倒置, 用量, 区分尺码, sizes), 12 every other line
// column and the header; without either the lines are read-only.
//
// TfrmGoodsBOM (材料BOM表, 605): the recipe of a material made from other
// materials, per made material and unit. No customer, prices, pick lists,
// extra rights or requests.
//
// Both number their bills "B" + yymmdd + "-01" within their own table, keep
// the lines' usage figures sound on save (a line needs a material, 倒置 with
// usage 0 is cleared, 区分尺码 only while the bill uses sizes) and refuse a
// second bill for the same thing.
//
// TfrmGetBOM (选取产品BOM表): picks one product bill; opens empty, 查询 fills
// it from the filters (taken literally).

#include "framework/Base2.h"
#include "framework/GetBase1.h"

#include <QPair>
#include <QStringList>
#include <QVariant>

namespace masterdata {

// The calculated columns of a bill line: 计量单位 (material per product
// unit, or product per material unit when inverted) and 金额 (null: none).
struct BomLineFigures {
    QString unit;
    QVariant money;
};
// A product bill's line: nothing for a line without a unit; an empty
// product unit counts as "双".
BomLineFigures ProductBomLine(const QString& productUnit, const QString& lineUnit, bool inverted, const QVariant& qty,
                              const QVariant& price);
// A material bill's line: nothing when both units are empty.
QString MaterialBomLineUnit(const QString& madeUnit, const QString& lineUnit, bool inverted);
// A typed whole number n from 1 to the list's length stands for its n-th
// entry; any other text is kept as typed.
QString PickListEntry(const QStringList& list, const QString& typed);

// What the two bill windows share: size box and size type, the material
// columns of the lines, numbering and the line checks of 保存.
class TfrmBomBill : public framework::TfrmBase2 {
    Q_OBJECT
public:
    // Size types for the combo: code and name, the default type first.
    QList<QPair<QString, QString>> SizeTypes;

    void FormActivate() override;
    void AdoItemAfterOpen() override;
    void DataSource2DataChange() override;
    void LoadGridLayout() override;
    void bbRefreshClick() override;
    // The ellipsis of 物料编号: the material picker over every material.
    virtual void DBGrid1EditButtonClick();

protected:
    TfrmBomBill(core::TDM& dm, const QString& caption, int moduleNo, bool withPrice, QObject* parent);
    // New bill: number from NextBillNO(prefix, pattern, "-00"), no sizes, first size type.
    void newBill(const QString& prefix, const QString& pattern);
    // Line checks of 保存 after the header's: a pending edit posted, every
    // line with a material, 区分尺码 off without the size box, 倒置 off at
    // usage 0. false (after the message, the grid on that line) when refused.
    bool checkAndNormaliseLines();
    // Sets values without taking them for typing.
    template <typename F>
    void quietly(F&& step);
    bool typing() const { return !m_quiet; }
    bool sizeBoxTicked() const;
    // A line's material typed in one of its columns, or chosen by the picker.
    void lookupMaterial(const QString& field);
    void takeMaterial(bool found, int number, const QString& code, const QString& name, const QString& unit, double price);
    // The size-type combo: read-only unless the size box is ticked (and the
    // window's own condition allows editing sizes).
    virtual bool sizeTypeEditable() const { return sizeBoxTicked(); }
    void setEditorReadOnly(const QString& field, bool readOnly);
    void labelLine(const char* field, const QString& label, bool visible = true);

    // The size types' names, for the header's 尺码类型 (a lookup on SizeTypeNO).
    db::Dataset SizeTypeNames;

private:
    bool m_withPrice;
    bool m_quiet = false;
};

class TfrmBOM : public TfrmBomBill {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 606;
    explicit TfrmBOM(core::TDM& dm, QObject* parent = nullptr);

    QStringList Colours, Types, Parts, Processings, Depts, DieCutters;
    bool UsageRight = false;          // position 11
    bool OtherColumnsRight = false;   // position 12

    QList<framework::ToolItem> toolItems() const override;
    bool lineGridReadOnly() const override;

    void FormShow() override;
    void FormActivate() override;
    void AdoMasterAfterOpen() override;
    void AdoItemAfterOpen() override;
    void DataSource2DataChange() override;
    void bbAddListClick() override;
    // 新建并初始『部位名称』 (Ctrl+B): a new bill with one line per part name.
    virtual void Add2Click();
    // 通过复制已有BOM来新建: a new bill with the lines of a chosen bill, usage left empty.
    void Add_2Click() override;
    void bbSaveClick() override;
    // 反审 with the request exchange (Requests.h) while isUseRequest is on.
    void bbReCheckupClick() override;

    // The un-audit request exchange, asking side.
    bool HasGrantedRequest();
    bool IsUsedByPurchasing();
    void SendReCheckRequest();

    // The refusal of a second bill for the header's model, type and so on;
    // empty when there is none.
    QString OneBomRefusal();

protected:
    bool sizeTypeEditable() const override;
    // Purchasing's use, checked again inside the un-audit's transaction.
    QString auditRefusal(bool audit) override;
    void auditRefused(bool audit, const QString& refusal) override;

private:
    // The un-audit under way was let through because purchasing had not
    // used the bill (no grant spent): that must still hold as it is written.
    bool m_unusedAtPress = false;
    void buildHeader();
    void ApplyHeaderRights();
    void ApplyColumnRights();
    void typedProduct();
    void typedCustomer();
    // The products the header's model, 类型, 规格 and 材料 name (of the
    // bill's customer, where products are kept per customer).
    QList<int> productsNamedByHeader();
    // The bill links the one product its header's texts name (filling its
    // 类型 and 单位 where empty); none or several leave it unlinked. A
    // product it has stays while the texts still name it. typed: the
    // header field the clerk typed, not filled.
    void linkNamedProduct(const QString& typed = {});
};

class TfrmGoodsBOM : public TfrmBomBill {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 605;
    explicit TfrmGoodsBOM(core::TDM& dm, QObject* parent = nullptr);

    void FormShow() override;
    void FormActivate() override;
    void AdoItemAfterOpen() override;
    void bbAddListClick() override;
    void Add_2Click() override;
    void bbSaveClick() override;
    // The refusal of a second bill for the made material and unit; empty when none.
    QString OneBomRefusal();

private:
    void typedMaterialName();
};

class TfrmGetBOM : public framework::LookupDialog {
    Q_OBJECT
public:
    explicit TfrmGetBOM(core::TDM& dm, QObject* parent = nullptr);

    static constexpr const char* ProductFilter = "RzEdit1";
    static constexpr const char* TypeFilter = "RzEdit2";
    static constexpr const char* MemoFilter = "RzEdit3";
    static constexpr const char* MaterialsFilter = "RzEdit4";
    static constexpr const char* ColourFilter = "RzEdit5";

    db::Dataset AdoGetBOM;
    db::Dataset* gridDataset() override { return &AdoGetBOM; }

    // Opens the dataset with its columns and no rows (the dialog opens empty).
    void openEmpty();
    QString BuildQuery() const;
    void FormShow() override;
    void find() override { bbFindExecute(); }
    virtual void bbFindExecute();
    virtual void AdoGetBOMAfterOpen();
};

} // namespace masterdata
