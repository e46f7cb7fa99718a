#pragma once
// The pickers of sales-order lines still open to produce or to plan:
// ordered, less cancelled, less what the production documents (Make_*) or
// the production plans (MakePlan_*) already booked against the line. Lines
// closed for production are never offered, nor lines at or below 0.
//
//   TfrmGetOrder1  (选取订单未投明细)  one row per order line, production
//   TfrmGetOrder8  (选取订单未投汇总)  groups of equal customer, place and product
//   TfrmGetOrder1A / TfrmGetOrder8A   the same over production plans
//   TfrmGetOrder13 (选取订单未投汇总)  groups of equal product and supplier
//   TfrmGetOrder14 / TfrmGetOrder15   lines and customer groups open to
//                                     re-produce: less re-produced as well,
//                                     purchase-plan totals lines not counted
//
// The caller sets ExcludedKeys (order lines on its unsaved lines), runs the
// picker through the prompter and takes the ticked rows (IsGet = 1). A
// grouping picker leaves the WHERE part of its last query in
// SummaryPickWhere, which the caller narrows to each picked group.
//
// The split of production by source (自产 外购 库存 调增 调减) is part of the
// query only while its system switch is on.

#include "framework/GetBase1.h"
#include "sales/OrderOpenQty.h"

namespace production {

class TfrmGetOrderToProduce : public framework::TfrmGetBase1 {
    Q_OBJECT
public:
    enum class Rows { Lines, CustomerGroups, ProductGroups };
    TfrmGetOrderToProduce(core::TDM& dm, sales::ProductionBook book, Rows rows, QObject* parent = nullptr,
                          bool reproduction = false);

    static constexpr const char* DateBox = "cbDate";
    static constexpr const char* DateFrom = "dtFrom";
    static constexpr const char* DateTo = "dtTo";
    static constexpr const char* BillNOFilter = "edBillNO";
    static constexpr const char* ProductNOFilter = "edProductNO";
    static constexpr const char* MaterialsFilter = "edMaterials";
    static constexpr const char* TypeFilter = "cbType";
    static constexpr const char* CustomerFilter = "edCustomer";

    // Order-line ids to leave out, comma-separated (only whole numbers count).
    QString ExcludedKeys;
    // The WHERE part of the last query (" WHERE ..."), for grouping pickers.
    QString SummaryPickWhere;

    sales::ProductionBook book() const { return m_book; }
    Rows rows() const { return m_rows; }
    bool reproduction() const { return m_reproduction; }

    // The statement of the current filters.
    QString BuildQuery();
    void bbFindExecute() override;
    virtual void AdoGetDataAfterOpen();
    // The terms of the open figures the rows show and SummaryPickWhere
    // compares: read under them, a group's order lines add up to its row.
    sales::OpenQtyTerms terms() const;

private:
    QString breakdownColumns(bool grouped) const;
    QString breakdownJoins() const;
    QString conditions();
    QString m_userFields;
    bool m_fieldsLoaded = false;
    sales::ProductionBook m_book;
    Rows m_rows;
    bool m_reproduction;
};

class TfrmGetOrder1 : public TfrmGetOrderToProduce {
    Q_OBJECT
public:
    explicit TfrmGetOrder1(core::TDM& dm, QObject* parent = nullptr)
        : TfrmGetOrderToProduce(dm, sales::ProductionBook::Make, Rows::Lines, parent) {}
};

class TfrmGetOrder8 : public TfrmGetOrderToProduce {
    Q_OBJECT
public:
    explicit TfrmGetOrder8(core::TDM& dm, QObject* parent = nullptr)
        : TfrmGetOrderToProduce(dm, sales::ProductionBook::Make, Rows::CustomerGroups, parent) {}
};

class TfrmGetOrder1A : public TfrmGetOrderToProduce {
    Q_OBJECT
public:
    explicit TfrmGetOrder1A(core::TDM& dm, QObject* parent = nullptr)
        : TfrmGetOrderToProduce(dm, sales::ProductionBook::MakePlan, Rows::Lines, parent) {}
};

class TfrmGetOrder8A : public TfrmGetOrderToProduce {
    Q_OBJECT
public:
    explicit TfrmGetOrder8A(core::TDM& dm, QObject* parent = nullptr)
        : TfrmGetOrderToProduce(dm, sales::ProductionBook::MakePlan, Rows::CustomerGroups, parent) {}
};

class TfrmGetOrder13 : public TfrmGetOrderToProduce {
    Q_OBJECT
public:
    explicit TfrmGetOrder13(core::TDM& dm, QObject* parent = nullptr)
        : TfrmGetOrderToProduce(dm, sales::ProductionBook::Make, Rows::ProductGroups, parent) {}
};

class TfrmGetOrder14 : public TfrmGetOrderToProduce {
    Q_OBJECT
public:
    explicit TfrmGetOrder14(core::TDM& dm, QObject* parent = nullptr)
        : TfrmGetOrderToProduce(dm, sales::ProductionBook::Make, Rows::Lines, parent, true) {}
};

class TfrmGetOrder15 : public TfrmGetOrderToProduce {
    Q_OBJECT
public:
    explicit TfrmGetOrder15(core::TDM& dm, QObject* parent = nullptr)
        : TfrmGetOrderToProduce(dm, sales::ProductionBook::Make, Rows::CustomerGroups, parent, true) {}
};

// Open to re-produce: ordered less cancelled, less re-produced (but by
// exceptListNO), less net production. The pickers leave out purchase-plan
// lines taken as totals (withoutPurchaseTotals); the save counts them.
sales::OpenQtyTerms ReproductionTerms(const QString& exceptListNO, bool withoutPurchaseTotals);

// The order lines of a group that are open now, fixed as
// " WHERE a.ProductID IN (<ids>)" (counted against production of every
// bill but exceptListNO, or against the other plans); the condition
// itself when none is open.
QString BuildOpenLineFilter(core::TDM& dm, sales::ProductionBook book, const QString& condition,
                            const QString& exceptListNO);
QString BuildOpenLineFilter(core::TDM& dm, const sales::OpenQtyTerms& terms, const QString& condition);

} // namespace production

namespace production {

// Makes the pickers of this file known by class name (framework::CreatePicker).
void RegisterPickers();

} // namespace production
