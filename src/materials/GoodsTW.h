#pragma once
// The two queries of outside processing, both opening with columns and no
// rows (查询 fetches):
//
//   TfrmGoodsTWTrack "物料托外追踪" (1016): one row per line of an audited
//     outside issue of the date span: issued (Qty), consumed by receipts in
//     any state (AQty), still at the processor (SQty). 厂商编号 takes a comma
//     list of supplier numbers; anything else is refused.
//   TfrmGoodsTWCost "托外成本分析" (1017): per received material and issue
//     (by issue date), the quantity received, the processing fee (JGMoney),
//     the consumed issued material at its issue price (CLMoney) and the unit
//     cost (0 where the quantity sums to 0). Order, product and the material
//     filters come from the first line for the received material, so
//     each receipt line counts once.

#include "framework/FBase1.h"

namespace materials {

class TfrmGoodsTWQuery : public framework::TfrmFBase1 {
    Q_OBJECT
public:
    static constexpr const char* DateFrom = "dtFrom";
    static constexpr const char* DateTo = "dtTo";
    static constexpr const char* OrderFilter = "edOrder";
    static constexpr const char* BillNOFilter = "edBillNO";
    static constexpr const char* MemoFilter = "edMemo";
    static constexpr const char* NameFilter = "edName";
    static constexpr const char* ProductFilter = "edProduct";
    static constexpr const char* CodeFilter = "edCode";
    static constexpr const char* ProviderNOFilter = "edProviderNO";
    static constexpr const char* ProviderFilter = "edProvider";

    void open();
    // The statement of the filters; empty (after a message) when a filter is refused.
    virtual QString BuildQuery() = 0;
    void FormShow() override;
    void bbFindClick() override;

protected:
    TfrmGoodsTWQuery(core::TDM& dm, const QString& caption, int moduleNo, QObject* parent);
    // " AND <the filters shared by both windows>", with the issue-line alias.
    QString commonFilters(const QString& line) const;
    QString dateCondition() const;
};

class TfrmGoodsTWTrack : public TfrmGoodsTWQuery {
    Q_OBJECT
public:
    explicit TfrmGoodsTWTrack(core::TDM& dm, QObject* parent = nullptr);
    QString BuildQuery() override;
    void AdoItemAfterOpen() override;
};

class TfrmGoodsTWCost : public TfrmGoodsTWQuery {
    Q_OBJECT
public:
    explicit TfrmGoodsTWCost(core::TDM& dm, QObject* parent = nullptr);
    QString BuildQuery() override;
    void AdoItemAfterOpen() override;
};

} // namespace materials
