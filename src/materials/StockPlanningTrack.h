#pragma once
// The planning query windows (query base TfrmFBase1). Each opens with its
// columns and no rows; 查询 builds the statement from the filters and runs it.
// Filter texts are matched literally.
//
//   TfrmMaterielRequirementItem "物料需求明细" (906): requirement lines with
//     their bill, by date span, audit state and texts.
//   TfrmStockPlanningTrack "采购进度跟踪" (908): purchase lines with ordered
//     (Qty), received net of supplier returns (AQty) and in transit (SQty =
//     ordered + returned - received, also per size). 完成 when nothing is
//     left; "已完成" also lists lines closed in SPClose, "未完成" leaves them
//     out. Returns are outgoing documents of kind 3 only (an issue's spID
//     names a requirement line).
//   TfrmOutPlanningTrack "定额领用跟踪" (909): quota lines (requirement lines
//     a purchase order links) with issued (AQty) and still to issue (SQty);
//     "已完成" is exactly what "未完成" leaves out (0.00001 or less to issue,
//     or closed in MRClose).

#include "framework/FBase1.h"

namespace materials {

class TfrmPlanningQuery : public framework::TfrmFBase1 {
    Q_OBJECT
public:
    static constexpr const char* DateCheck = "cbDate";
    static constexpr const char* DateFrom = "dtFrom";
    static constexpr const char* DateTo = "dtTo";
    static constexpr const char* StateBox = "cbState";

    void open();
    virtual QString BuildQuery() = 0;
    void FormShow() override;
    void bbFindClick() override;
    void AdoItemAfterOpen() override;

protected:
    TfrmPlanningQuery(core::TDM& dm, const QString& caption, int moduleNo, QObject* parent);
    // " AND (<expr> contains the box's text)" when the box holds one.
    QString like(const char* box, const QString& expr) const;
    // " AND (the material's code, name or category ...)" of the shared boxes.
    QString materialConditions() const;
    QString dateCondition(const QString& expr, const char* check = DateCheck, const char* from = DateFrom,
                          const char* to = DateTo) const;
    int m_qtyDecimals = 0;
};

class TfrmMaterielRequirementItem : public TfrmPlanningQuery {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 906;
    explicit TfrmMaterielRequirementItem(core::TDM& dm, QObject* parent = nullptr);
    QString BuildQuery() override;
};

class TfrmStockPlanningTrack : public TfrmPlanningQuery {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 908;
    explicit TfrmStockPlanningTrack(core::TDM& dm, QObject* parent = nullptr);
    QString BuildQuery() override;
};

class TfrmOutPlanningTrack : public TfrmPlanningQuery {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 909;
    explicit TfrmOutPlanningTrack(core::TDM& dm, QObject* parent = nullptr);
    QString BuildQuery() override;
};

} // namespace materials
