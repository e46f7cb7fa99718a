#pragma once
// Closing planning lines by hand (audited lists of closing rows):
//
//   TfrmMRClose "定额单关闭" (922, MRClose): quota lines - requirement lines
//     a purchase order links - picked with TfrmGetData9 "选取定额单" (lines
//     with more than 0.00001 still to issue);
//   TfrmSPClose "采购订单关闭" (921, SPClose): purchase lines, picked with
//     the receipt's purchase-line picker TfrmGetData5, its open quantity
//     only read there.
//
// 新增 picks lines: one closing row each, the line's figures copied (and
// locked), 停止领用 / 停止采购 (isClose) ticked, creator and date stamped;
// 保存 writes them. A line with a closing row whose isClose is 1 counts as
// closed wherever open lines are offered or counted, from the save on;
// clearing isClose on every row of a line reopens it. In the pickers only
// the tick is typed: the figures copied are the line's as they stand.

#include "framework/Base1_Check.h"
#include "framework/GetBase1.h"

#include <memory>

namespace materials {

class TfrmGetData9 : public framework::TfrmGetBase1 {
    Q_OBJECT
public:
    explicit TfrmGetData9(core::TDM& dm, QObject* parent = nullptr);
    void FormShow() override;
    void bbFindExecute() override;
    QString BuildQuery();
};

class TfrmPlanningClose : public framework::TfrmBase1_Check {
    Q_OBJECT
public:
    static constexpr const char* DateFrom = "dtFrom";
    static constexpr const char* DateTo = "dtTo";
    static constexpr const char* StateBox = "cbState";

    void open();
    QString BuildListSQL();
    void FormShow() override;
    void FormActivate() override;
    void AdoItemAfterOpen() override;
    void bbFindClick() override;
    void bbAddClick() override;
    // Appends one closing row per ticked row of the picker's dataset.
    void TakePick(db::Dataset& picked);
    // The picker 新增 opens.
    virtual std::unique_ptr<framework::TfrmGetBase1> createPicker() = 0;

protected:
    TfrmPlanningClose(core::TDM& dm, bool quota, const QString& caption, int moduleNo, QObject* parent);
    QStringList copiedColumns() const;
    void lockCopiedColumns(bool on);
    const bool m_quota;
    const QString m_table;
};

class TfrmMRClose : public TfrmPlanningClose {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 922;
    explicit TfrmMRClose(core::TDM& dm, QObject* parent = nullptr);
    std::unique_ptr<framework::TfrmGetBase1> createPicker() override;
};

class TfrmSPClose : public TfrmPlanningClose {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 921;
    explicit TfrmSPClose(core::TDM& dm, QObject* parent = nullptr);
    std::unique_ptr<framework::TfrmGetBase1> createPicker() override;
};

} // namespace materials
