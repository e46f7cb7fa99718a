#pragma once
// The small lists on the list base (changes cached until 保存):
// 基础资料设定 (TfrmBaseInfo, 521) with the tree of list types on the left,
// 供应商类型 (TfrmProvidersType, 502), 仓库信息设置 (TfrmDepot, 516, the type
// chosen from "材料仓库" / "成品仓库") and 生产车间设置 (TfrmWorkshop, 518).

#include "framework/Base1.h"
#include "framework/SidePanels.h"
#include "masterdata/KeptCodes.h"

namespace masterdata {

// The pick lists of T_System: a list is the rows whose SystemType is its
// name; the list names are the rows of "基础类型", and each item Y of a list
// X marked "扩展" is a list of its own named "X-Y". The root of the tree
// stands for no list: 新增 off and the grid read-only there. A list node
// offers 新增 and typing only to a user with right 1.
class TfrmBaseInfo : public framework::TfrmBase1, public framework::SidePanels {
    Q_OBJECT
public:
    explicit TfrmBaseInfo(core::TDM& dm, QObject* parent = nullptr);

    void BuildTypeTree();
    // The list shown: the selected list node's name; empty on the root.
    QString selectedList() const;

    void FormShow() override;
    void AdoItemAfterOpen() override;
    void TreeView1Change() override;

private:
    void applyListFilter();
    QString m_shownList;   // the list the grid shows (stays while the root is selected)
};

// A list of kept codes (KeptCodes.h) on the list base: the current row's
// code read-only once stored, 删除 of a row in use refused at once (the
// refusal told, caption "提示", the row left in place), and the save's
// deletes and codes counted again under its lock (a delete refused there
// is taken out of the window's changes, the row listed again as stored).
class TfrmKeptCodeList : public framework::TfrmBase1 {
    Q_OBJECT
public:
    TfrmKeptCodeList(core::TDM& dm, const QString& caption, int moduleNo, const KeptCodeKind& kind,
                     QObject* parent = nullptr);
    void DataSource1DataChange() override;
    void bbDelClick() override;

protected:
    QString deletesRefusal(QList<db::Bookmark>& kept) override;
    QString uniqueRowsRefusal() override;

private:
    KeptCodes m_codes;
};

// The suppliers keep their type by its code (KeptCodes.h).
class TfrmProvidersType : public TfrmKeptCodeList {
    Q_OBJECT
public:
    explicit TfrmProvidersType(core::TDM& dm, QObject* parent = nullptr);
};

// A depot is kept like a customer: bills and stock name it by its code
// (KeptCodes.h), and its rights rows go with it. Its type is one of the two
// the bills choose their depots by, "材料仓库" or "成品仓库": other text is
// refused in the cell and at the save.
class TfrmDepot : public TfrmKeptCodeList {
    Q_OBJECT
public:
    explicit TfrmDepot(core::TDM& dm, QObject* parent = nullptr);
    void AdoItemAfterOpen() override;
};

// The same for a workshop: its documents keep it by its code, and its
// rights rows go with it.
class TfrmWorkshop : public TfrmKeptCodeList {
    Q_OBJECT
public:
    explicit TfrmWorkshop(core::TDM& dm, QObject* parent = nullptr);
};

} // namespace masterdata
