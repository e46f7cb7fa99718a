#pragma once
// 尺码设置 (TfrmSize, 509): the size list [Size], one row per size column,
// written when a row is posted; a new size gets the next code (Size01,
// Size02 ...) and, in the transaction that writes it, its column in every
// size-carrying table and in SizeDefine; the data module's size list is read
// again afterwards. No delete; typing into the grid starts no edit (only
// 新增 and 修改 do). Rights: 1 add and edit, 2 query, 3 save as, 4 print
// setup, 5 print.
//
// 尺码对照表 (TfrmSizeDefine, 510): the size types on the list base, one
// text column per size (labelled by the size) added when the window is shown.
// A cell names that size in the type; a type is refused when it names none.
// The bills keep their size type by its code (KeptCodes.h).

#include "masterdata/Lists.h"
#include "masterdata/RowList.h"

namespace masterdata {

// The code after last ("Size00" for none): its trailing number plus one at
// the same width; empty when the result no longer fits a SizeNO (6 characters).
QString NextSizeCode(const QString& last);

class TfrmSize : public TfrmRowList {
    Q_OBJECT
public:
    explicit TfrmSize(core::TDM& dm, QObject* parent = nullptr);

    QList<framework::ToolItem> toolItems() const override;
    void RefreshList() override;
    void bbAddClick() override;
    void bbEditClick() override;
    void bbSaveClick() override;
    void bbCancelClick() override;
    void DataSource1DataChange() override;
    void AdoItemAfterInsert();
    QString NextSizeNO();

protected:
    Problem rowProblem() override;
    void beforeRowWrite() override;
    void afterRowWrite() override;
    void applyRights() override;
    int findPosition() const override { return 2; }
    int saveAsPosition() const override { return 3; }
    int setupPosition() const override { return 4; }
    int printPosition() const override { return 5; }

private:
    bool m_editOpened = false;   // 新增 or 修改 opened the row
};

class TfrmSizeDefine : public TfrmKeptCodeList {
    Q_OBJECT
public:
    explicit TfrmSizeDefine(core::TDM& dm, QObject* parent = nullptr);
    void FormShow() override;

private:
    // Why the row may not be posted for its size cells: a type must name at
    // least one size (its cell under that size); empty when it does.
    QString sizeCellsProblem(const db::Dataset& ds) const;
    bool m_sizeFieldsAdded = false;
    QStringList m_sizeFields;   // the size columns, SizeNO
};

} // namespace masterdata
