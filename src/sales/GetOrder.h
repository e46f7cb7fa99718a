#pragma once
// TfrmGetOrder (选取订单未发明细): the order lines that still have something
// to deliver - ordered, less cancelled, less delivered on delivery notes
// (less the outside-work balance with isUseMakeTWOut) - with what was put
// into production shown beside. Lines closed for delivery are never listed.
//
// The caller sets ExcludeKeys (order-line ids its unsaved lines hold), runs
// the picker through the prompter and takes the ticked rows (IsGet = 1):
// ProductID, the order's BillNO, customer and place, the product columns,
// the open quantity SQty and the open quantity of each size.

#include "framework/GetBase1.h"
#include "sales/OrderOpenQty.h"

namespace sales {

class TfrmGetOrder : public framework::TfrmGetBase1 {
    Q_OBJECT
public:
    explicit TfrmGetOrder(core::TDM& dm, QObject* parent = nullptr);

    static constexpr const char* DateBox = "cbDate";
    static constexpr const char* DateFrom = "dtFrom";
    static constexpr const char* DateTo = "dtTo";
    static constexpr const char* BillNOFilter = "edBillNO";
    static constexpr const char* ProductNOFilter = "edProductNO";
    static constexpr const char* MaterialsFilter = "edMaterials";
    static constexpr const char* CustomerFilter = "edCustomer";
    static constexpr const char* PlaceFilter = "edPlace";
    static constexpr const char* TypeFilter = "cbType";

    // Order-line ids to leave out, comma-separated (only whole numbers count).
    QString ExcludeKeys;
    // Which delivery book counts as delivered (stock-out notes pick over their own).
    DeliveryBook Book = DeliveryBook::Sale;

    // The statement of the current filters.
    virtual QString BuildQuery();
    void FormShow() override;
    void bbFindExecute() override;
    virtual void AdoGetDataAfterOpen();

protected:
    // ",a.<field>" per common user field, loaded at the first query.
    QString userFieldList();
    // " AND ..." for isMustCheck, the order dates, the text filters and the
    // exclusion list; productFirst: the first edit filters the supplier
    // (isUseProviderOfP) instead of the order number.
    QString filterConditions(bool providerFirst = false);
    // The footers of the quantity columns: "合计", the row count, sums.
    void setFooters(const QStringList& summed);
    bool m_siteMode = false;

private:
    QString m_userFields;
    bool m_fieldsLoaded = false;
};

// TfrmGetOrder_A: the same over the stock-out notes' book.
class TfrmGetOrder_A : public TfrmGetOrder {
    Q_OBJECT
public:
    explicit TfrmGetOrder_A(core::TDM& dm, QObject* parent = nullptr);
};

// TfrmGetOrder4 (选取订单未发汇总): the open order lines summed per customer,
// delivery point and product. The WHERE part of its last query is kept in
// SummaryPickWhere: the calling note narrows it to one row's group and
// keeps the ids of the order lines it finds (TfrmSale::BuildOpenLineFilter).
class TfrmGetOrder4 : public TfrmGetOrder {
    Q_OBJECT
public:
    explicit TfrmGetOrder4(core::TDM& dm, QObject* parent = nullptr);
    QString BuildQuery() override;
    QString SummaryPickWhere;
    // The terms of the open figures of its last query, which SummaryPickWhere
    // compares: read under them, a group's order lines add up to its row.
    OpenQtyTerms SummaryPickTerms;
    void AdoGetDataAfterOpen() override;
};

class TfrmGetOrder4_A : public TfrmGetOrder4 {
    Q_OBJECT
public:
    explicit TfrmGetOrder4_A(core::TDM& dm, QObject* parent = nullptr);
};

// TfrmGetOrder11 (选取产品入库明细): order lines with finished products
// received and not yet delivered on delivery notes.
class TfrmGetOrder11 : public TfrmGetOrder {
    Q_OBJECT
public:
    explicit TfrmGetOrder11(core::TDM& dm, QObject* parent = nullptr);
    QString BuildQuery() override;
    void AdoGetDataAfterOpen() override;
};

// TfrmGetOrder12 (选取生产指令明细): order lines with production (and
// re-production) not yet delivered on delivery notes.
class TfrmGetOrder12 : public TfrmGetOrder {
    Q_OBJECT
public:
    explicit TfrmGetOrder12(core::TDM& dm, QObject* parent = nullptr);
    QString BuildQuery() override;
    void AdoGetDataAfterOpen() override;
};

} // namespace sales
