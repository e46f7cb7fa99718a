#pragma once
// The queries over the finished-product receipts:
//   TfrmProductInItem (产品入库明细, 820) and TfrmProductInItemWG (产品采购入库明细,
//     914): receipt lines of production receipts ("A") or bought-in receipts
//     ("B"); a double-click opens that receipt alone. Opened with a
//     DrillDownKey (a source-line id) they list every receipt line of that
//     source line, of any date, kind and state.
//   TfrmProductInGatherWG (产品采购入库汇总, 915): bought-in receipt lines summed
//     per supplier, depot, product and price.
//   TfrmProductInTrack (产品入库进度跟踪, 821) and TfrmProductInTrackWG
//     (产品采购进度跟踪, 916): audited production-order (or purchase-plan)
//     lines against what receipts of any state took of them, line by line
//     and summed per customer and product; a double-click on a line with
//     receipts opens the line query on it.
// All open empty and run on 查询.

#include "framework/FBase1.h"
#include "framework/FBase1_Page.h"

namespace production {

class TfrmProductInLineQuery : public framework::TfrmFBase1 {
    Q_OBJECT
public:
    enum class Rows { Production, Bought, BoughtSummary };
    static constexpr const char* DateFrom = "dtFrom";
    static constexpr const char* DateTo = "dtTo";
    static constexpr const char* BillNOFilter = "edBillNO";
    static constexpr const char* SourceNOFilter = "edMakeBillNO";
    static constexpr const char* ProviderFilter = "edProvider";
    static constexpr const char* ProductNOFilter = "edProductNO";
    static constexpr const char* MaterialsFilter = "edMaterials";
    static constexpr const char* TypeFilter = "cbType";
    static constexpr const char* MemoFilter = "edMemo";
    static constexpr const char* StateBox = "cbState";

    TfrmProductInLineQuery(core::TDM& dm, Rows rows, QObject* parent = nullptr);
    void open();
    Rows rows() const { return m_rows; }
    QString BuildQuery();
    void FormShow() override;
    void bbFindClick() override;
    void AdoItemAfterOpen() override;
    void bbPrintClick() override;
    void DBGrid1DblClick() override;

private:
    Rows m_rows;
    QString m_userFields;
};

class TfrmProductInItem : public TfrmProductInLineQuery {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 820;
    explicit TfrmProductInItem(core::TDM& dm, QObject* parent = nullptr) : TfrmProductInLineQuery(dm, Rows::Production, parent) {}
};

class TfrmProductInItemWG : public TfrmProductInLineQuery {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 914;
    explicit TfrmProductInItemWG(core::TDM& dm, QObject* parent = nullptr) : TfrmProductInLineQuery(dm, Rows::Bought, parent) {}
};

class TfrmProductInGatherWG : public TfrmProductInLineQuery {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 915;
    explicit TfrmProductInGatherWG(core::TDM& dm, QObject* parent = nullptr)
        : TfrmProductInLineQuery(dm, Rows::BoughtSummary, parent) {}
};

class TfrmProductInTracker : public framework::TfrmFBase1_Page {
    Q_OBJECT
public:
    static constexpr const char* DateFrom = "dtFrom";
    static constexpr const char* DateTo = "dtTo";
    static constexpr const char* OrderNOFilter = "edOrderNO";
    static constexpr const char* BillNOFilter = "edBillNO";
    static constexpr const char* ProviderFilter = "edProvider";
    static constexpr const char* CustomerFilter = "edCustomer";
    static constexpr const char* ProductNOFilter = "edProductNO";
    static constexpr const char* MaterialsFilter = "edMaterials";
    static constexpr const char* ColorFilter = "edCaiJiao";
    static constexpr const char* TypeFilter = "cbType";
    static constexpr const char* MemoFilter = "edMemo";
    static constexpr const char* DoneBox = "cbDone";

    TfrmProductInTracker(core::TDM& dm, bool bought, QObject* parent = nullptr);
    void open();
    bool bought() const { return m_bought; }
    // The tabs show only with isUseTrackHZ; without it the detail page alone.
    bool tabsVisible() const;
    // The statement of a page (0 detail, 1 summary).
    QString BuildQuery(int page);
    void FormShow() override;
    void bbFindClick() override;
    void RzPageControl1Change(int page) override;
    void AdoItemAfterOpen() override;
    void AdoItem1AfterOpen() override;
    void bbPrintClick() override;
    void DBGrid1DblClick() override;

private:
    void setupColumns(db::Dataset& ds);
    bool m_bought;
    QString m_userFields;
};

class TfrmProductInTrack : public TfrmProductInTracker {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 821;
    explicit TfrmProductInTrack(core::TDM& dm, QObject* parent = nullptr) : TfrmProductInTracker(dm, false, parent) {}
};

class TfrmProductInTrackWG : public TfrmProductInTracker {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 916;
    explicit TfrmProductInTrackWG(core::TDM& dm, QObject* parent = nullptr) : TfrmProductInTracker(dm, true, parent) {}
};

} // namespace production
