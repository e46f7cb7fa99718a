#pragma once
// The delivery queries over Sale_Master / Sale_Item (delivery notes and
// direct delivery notes):
//   TfrmSaleItem (发货明细查询, 712): delivery lines; a double-click opens the
//     note alone. Opened with a DrillDownKey (an order-line id) it lists the
//     lines allocated to that order line, whatever their date.
//   TfrmSaleItem_Acc: its twin for the file back end (joins in the WHERE,
//     the line's own remark, no drill-down).
//   TfrmSaleProfit (产品销售利润, 354): the lines with cost price and profit.
//   TfrmSaleGather (发货汇总查询, 714): sums per customer, delivery point and
//     product, with a one-row record of the date range for the report.
//   TfrmSalePrice (销售价格分析, 1121): per customer and product the latest
//     audited bulk delivery at each distinct price (or settled price).
// All but the price analysis open empty and run on 查询.

#include "framework/FBase1.h"

namespace sales {

class TfrmSaleQuery : public framework::TfrmFBase1 {
    Q_OBJECT
public:
    static constexpr const char* DateFrom = "dtFrom";
    static constexpr const char* DateTo = "dtTo";
    static constexpr const char* StateBox = "cbState";
    static constexpr const char* BillNOFilter = "edBillNO";
    static constexpr const char* OrderNOFilter = "edOrderNO";
    static constexpr const char* CustomerFilter = "edCustomer";
    static constexpr const char* PlaceFilter = "edPlace";
    static constexpr const char* ProductNOFilter = "edProductNO";
    static constexpr const char* MaterialsFilter = "edMaterials";
    static constexpr const char* MemoFilter = "edMemo";
    static constexpr const char* TypeFilter = "cbType";
    static constexpr const char* SaleTypeBox = "cbSaleType";

    void open();
    virtual QString BuildQuery() = 0;

    void FormShow() override;
    void bbFindClick() override;
    void bbPrintClick() override;
    void AdoItemAfterOpen() override;

protected:
    TfrmSaleQuery(core::TDM& dm, const QString& caption, int moduleNo, bool emptyFirst, QObject* parent);
    // The shared filter panel of the line, profit and summary queries.
    void lineFilters(bool withMemo);
    // ", a.Weight, a.Weight * a.Qty AS Weights" with pricing by weight.
    QString weightPart() const;
    // The line amount (by weight when the line has one, less the line
    // discount with iRebateType 2).
    QString moneyExpr() const;
    // "SELECT" of a line query up to its amount (customer: the name column).
    QString lineSelect(const QString& customer, bool costPrice) const;
    // " AND ..." of 单据类型 and the text filters after the date range.
    QString textFilters(bool accessTwin, bool withMemo);
    void setupLineColumns(bool fieldConfigCaptions);
    // The note of the current row alone.
    void openNoteOfRow();
    // The user fields shown: of the delivery lines, or of no table.
    virtual QString userFieldTable() const { return QStringLiteral("Sale_Item"); }
    QString m_userFields;
    bool m_emptyFirst;
    bool m_withSizes = true;   // the size columns are part of the result
};

class TfrmSaleItem : public TfrmSaleQuery {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 712;
    explicit TfrmSaleItem(core::TDM& dm, QObject* parent = nullptr);
    QString BuildQuery() override;
    void AdoItemAfterOpen() override;
    void DBGrid1DblClick() override { openNoteOfRow(); }
};

class TfrmSaleItem_Acc : public TfrmSaleQuery {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 712;
    explicit TfrmSaleItem_Acc(core::TDM& dm, QObject* parent = nullptr);
    QString BuildQuery() override;
    void AdoItemAfterOpen() override;
    void DBGrid1DblClick() override { openNoteOfRow(); }
};

class TfrmSaleProfit : public TfrmSaleQuery {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 354;
    explicit TfrmSaleProfit(core::TDM& dm, QObject* parent = nullptr);
    QString BuildQuery() override;
    void AdoItemAfterOpen() override;
    void DBGrid1DblClick() override { openNoteOfRow(); }
};

class TfrmSaleGather : public TfrmSaleQuery {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 714;
    explicit TfrmSaleGather(core::TDM& dm, QObject* parent = nullptr);
    ~TfrmSaleGather() override;
    QString BuildQuery() override;
    void FormActivate() override;
    void AdoItemAfterOpen() override;
    // StartDate and EndDate of the last build: the report's master record.
    db::Dataset DateRange;
};

class TfrmSalePrice : public TfrmSaleQuery {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 1121;
    static constexpr const char* ColourBox = "cbCaiJiao";
    static constexpr const char* SpecFilter = "edSpec";
    explicit TfrmSalePrice(core::TDM& dm, QObject* parent = nullptr);
    QString BuildQuery() override;
    void AdoItemAfterOpen() override;

protected:
    QString userFieldTable() const override { return {}; }
};

} // namespace sales
