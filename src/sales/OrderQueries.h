#pragma once
// The order queries: TfrmOrderItem (订单明细查询, module 711) lists order
// lines with their order; TfrmOrderGather (订单汇总查询, module 713) sums
// them per sale type, area and product. Both open empty and run on 查询;
// a double-click on a line of the line query opens that order alone.

#include "framework/FBase1.h"

namespace sales {

class TfrmOrderQuery : public framework::TfrmFBase1 {
    Q_OBJECT
public:
    static constexpr const char* DateFrom = "dtFrom";
    static constexpr const char* DateTo = "dtTo";
    static constexpr const char* BillNOFilter = "edBillNO";
    static constexpr const char* CustomerFilter = "edCustomer";
    static constexpr const char* ProductNOFilter = "edProductNO";
    static constexpr const char* MaterialsFilter = "edMaterials";
    static constexpr const char* TypeFilter = "cbType";
    static constexpr const char* PlaceFilter = "edPlace";
    static constexpr const char* StateBox = "cbState";
    static constexpr const char* AreaFilter = "edArea";
    static constexpr const char* SaleTypeBox = "cbSaleType";
    static constexpr const char* SpecFilter = "edSpec";
    static constexpr const char* MemoFilter = "edMemo";

    void open();
    // The statement of the current filters.
    virtual QString BuildQuery() = 0;

    void FormShow() override;
    void FormActivate() override;
    void AdoItemAfterOpen() override;
    void bbFindClick() override;
    void bbPrintClick() override;

protected:
    TfrmOrderQuery(core::TDM& dm, const QString& caption, int moduleNo, bool lineQuery, QObject* parent);
    // The filter conditions shared by both queries (each beginning " AND").
    QString filterConditions(bool lineQuery);
    QString m_userFields;   // ",a.<field>" per user field of the order lines
};

class TfrmOrderItem : public TfrmOrderQuery {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 711;
    explicit TfrmOrderItem(core::TDM& dm, QObject* parent = nullptr);
    QString BuildQuery() override;
    void AdoItemAfterOpen() override;
    void DBGrid1DblClick() override;
};

class TfrmOrderGather : public TfrmOrderQuery {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 713;
    explicit TfrmOrderGather(core::TDM& dm, QObject* parent = nullptr);
    QString BuildQuery() override;
    void AdoItemAfterOpen() override;
};

} // namespace sales
