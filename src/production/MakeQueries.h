#pragma once
// The production queries:
//   TfrmMakeItem (生产指令明细, 813) and TfrmMakePlanItem (生产计划明细, 834):
//     lines of production orders or plans with their sales order; a
//     double-click opens that bill alone. Opened with a DrillDownKey (an
//     order-line id) they list that order line's lines of every bill type.
//   TfrmMakeTrack (订单生产跟踪, 716) and TfrmMakePlanTrack (生产进度表, 838):
//     per sales-order line, what was put into production (or planned, or
//     pressed with isMakeTrackByOutput), from which source, what is still
//     open and whether the line is complete.
//   TfrmProductCost (产品成本分析, 361): budgeted against actual material cost
//     per pair of the production lines with a material requirement.
// All open empty and run on 查询.

#include "framework/FBase1.h"
#include "framework/FBase1_Page.h"

namespace production {

// What the line queries and the trackers share: the caption of their module,
// the user fields of the production or plan lines, the size columns, and a
// first run with columns only.
class TfrmProductionQuery : public framework::TfrmFBase1 {
    Q_OBJECT
public:
    void open();
    // The statement of the current filters.
    virtual QString BuildQuery() = 0;
    void bbFindClick() override;

protected:
    TfrmProductionQuery(core::TDM& dm, const QString& caption, int moduleNo, bool plan, QObject* parent);
    // The show: sizeWidth for the size columns; empty: the first run returns no rows.
    void showQuery(int sizeWidth, bool empty);
    bool m_plan;
    // The table whose user fields the query shows; empty: the production or plan lines.
    QString m_userFieldTable;
    QString m_userFields;
};

class TfrmMakeLineQuery : public TfrmProductionQuery {
    Q_OBJECT
public:
    static constexpr const char* DateFrom = "dtFrom";
    static constexpr const char* DateTo = "dtTo";
    static constexpr const char* BillNOFilter = "edBillNO";
    static constexpr const char* OrderNOFilter = "edOrderNO";
    static constexpr const char* ProductNOFilter = "edProductNO";
    static constexpr const char* TypeFilter = "cbType";
    static constexpr const char* PlaceFilter = "edPlace";
    static constexpr const char* CustomerFilter = "edCustomer";
    static constexpr const char* StateBox = "cbState";
    static constexpr const char* AreaFilter = "edArea";
    static constexpr const char* EmployeeFilter = "edEmployee";
    static constexpr const char* MachineFilter = "edMachine";

    QString BuildQuery() override;
    void FormShow() override;
    void AdoItemAfterOpen() override;
    void bbPrintClick() override;
    void DBGrid1DblClick() override;

protected:
    TfrmMakeLineQuery(core::TDM& dm, bool plan, QObject* parent);
};

class TfrmMakeItem : public TfrmMakeLineQuery {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 813;
    explicit TfrmMakeItem(core::TDM& dm, QObject* parent = nullptr) : TfrmMakeLineQuery(dm, false, parent) {}
};

class TfrmMakePlanItem : public TfrmMakeLineQuery {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 834;
    explicit TfrmMakePlanItem(core::TDM& dm, QObject* parent = nullptr) : TfrmMakeLineQuery(dm, true, parent) {}
};

class TfrmMakeTracker : public TfrmProductionQuery {
    Q_OBJECT
public:
    static constexpr const char* OrderDateBox = "cbOrderDate";
    static constexpr const char* OrderFrom = "dtOrderFrom";
    static constexpr const char* OrderTo = "dtOrderTo";
    static constexpr const char* MakeDateBox = "cbMakeDate";
    static constexpr const char* MakeFrom = "dtMakeFrom";
    static constexpr const char* MakeTo = "dtMakeTo";
    static constexpr const char* DoneBox = "cbDone";
    static constexpr const char* BillNOFilter = "edBillNO";
    static constexpr const char* CustomerFilter = "edCustomer";
    static constexpr const char* ProductNOFilter = "edProductNO";
    static constexpr const char* TypeFilter = "cbType";
    static constexpr const char* PlaceFilter = "edPlace";
    static constexpr const char* AreaFilter = "edArea";
    static constexpr const char* MemoFilter = "edMemo";
    static constexpr const char* SaleTypeBox = "cbSaleType";
    static constexpr const char* SpecFilter = "edSpec";
    static constexpr const char* MaterialsFilter = "edMaterials";

    QString BuildQuery() override;
    void FormShow() override;
    void AdoItemAfterOpen() override;
    void bbPrintClick() override;
    void DBGrid1DblClick() override;

protected:
    TfrmMakeTracker(core::TDM& dm, bool plan, QObject* parent);

private:
    bool byOutput() const;
    QString producedJoin();
};

class TfrmMakeTrack : public TfrmMakeTracker {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 716;
    explicit TfrmMakeTrack(core::TDM& dm, QObject* parent = nullptr) : TfrmMakeTracker(dm, false, parent) {}
};

class TfrmMakePlanTrack : public TfrmMakeTracker {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 838;
    explicit TfrmMakePlanTrack(core::TDM& dm, QObject* parent = nullptr) : TfrmMakeTracker(dm, true, parent) {}
};

class TfrmProductCost : public framework::TfrmFBase1_Page {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 361;
    static constexpr const char* BillNOFilter = "edBillNO";
    static constexpr const char* CustomerFilter = "edCustomer";
    static constexpr const char* ProductNOFilter = "edProductNO";
    static constexpr const char* TypeFilter = "cbType";
    static constexpr const char* DateFrom = "dtFrom";
    static constexpr const char* DateTo = "dtTo";

    explicit TfrmProductCost(core::TDM& dm, QObject* parent = nullptr);
    void open();
    // The statement of the page shown (0 the production lines, 1 the requirement of the current one).
    QString BuildQuery(int page);
    void FormShow() override;
    void bbFindClick() override;
    void RzPageControl1Change(int page) override;
    void AdoItemAfterOpen() override;
    void AdoItem1AfterOpen() override;
};

} // namespace production
