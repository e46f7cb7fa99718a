#pragma once
// The small lists on the list base (changes cached until 保存):
// 基础资料设定 (TfrmBaseInfo, 521) with the tree of list types on the left,
// 供应商类型 (TfrmProvidersType, 502), 仓库信息设置 (TfrmDepot, 516, the type
// chosen from "材料仓库" / "成品仓库") and 生产车间设置 (TfrmWorkshop, 518).

#include "framework/Base1.h"
#include "framework/SidePanels.h"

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

class TfrmProvidersType : public framework::TfrmBase1 {
    Q_OBJECT
public:
    explicit TfrmProvidersType(core::TDM& dm, QObject* parent = nullptr);
};

class TfrmDepot : public framework::TfrmBase1 {
    Q_OBJECT
public:
    explicit TfrmDepot(core::TDM& dm, QObject* parent = nullptr);
    void AdoItemAfterOpen() override;
};

class TfrmWorkshop : public framework::TfrmBase1 {
    Q_OBJECT
public:
    explicit TfrmWorkshop(core::TDM& dm, QObject* parent = nullptr);
};

} // namespace masterdata
