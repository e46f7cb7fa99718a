#pragma once
// The output queries, over output bills and output cards alike:
//   TfrmOutputItem   (产量明细查询, 814): one row per output line with its bill;
//                    opened by the order tracker for one order line it lists
//                    that line's output at once; a double-click opens the bill.
//   TfrmOutputGather (产量汇总查询, 815): piece counts and wages per worker,
//                    product, process and labour price.

#include "framework/FBase1.h"

namespace production {

class TfrmOutputQuery : public framework::TfrmFBase1 {
    Q_OBJECT
public:
    static constexpr const char* DateFrom = "dtFrom";
    static constexpr const char* DateTo = "dtTo";
    static constexpr const char* StateBox = "cbState";
    static constexpr const char* KindBox = "cbKind";
    static constexpr const char* BillNOFilter = "edBillNO";
    static constexpr const char* MakeBillFilter = "edMakeBillNO";
    static constexpr const char* ProductNOFilter = "edProductNO";
    static constexpr const char* TypeFilter = "cbType";
    static constexpr const char* CustomerFilter = "edCustomer";
    static constexpr const char* EmployeeFilter = "edEmployee";
    static constexpr const char* ProcessFilter = "edProcess";
    static constexpr const char* ExactBox = "cbExact";

    void open();
    QString BuildQuery();
    void FormShow() override;
    void AdoItemAfterOpen() override;
    void bbFindClick() override;
    void bbPrintClick() override;

protected:
    TfrmOutputQuery(core::TDM& dm, const QString& caption, int moduleNo, bool summary, QObject* parent);
    QString filterConditions();
    bool m_summary;
};

class TfrmOutputItem : public TfrmOutputQuery {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 814;
    explicit TfrmOutputItem(core::TDM& dm, QObject* parent = nullptr);
    void DBGrid1DblClick() override;
};

class TfrmOutputGather : public TfrmOutputQuery {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 815;
    explicit TfrmOutputGather(core::TDM& dm, QObject* parent = nullptr);
};

} // namespace production
