#pragma once
// The pickers of the output bill. Each lists source rows with what has been
// output for them in one process and what is still open:
//
//   TfrmGetOrder3   选取指令数据        production lines (bill type A), per press kind and process
//   TfrmGetOrder2   选取样品发货明细    lines of audited sample deliveries
//   TfrmGetOrder9   选取订单明细数据    single sales-order lines (order mode)
//   TfrmGetOrder10  选取订单汇总数据    sales-order lines summed per customer, place and
//                                       product (order mode)
//
// Output counts per process, audited or not; the order-mode pickers count the
// allocation rows (Output_Detail) of output lines of the process.

#include "framework/GetBase1.h"

namespace production {

class TfrmOutputPicker : public framework::TfrmGetBase1 {
    Q_OBJECT
public:
    static constexpr const char* DateBox = "cbDate";
    static constexpr const char* DateFrom = "dtFrom";
    static constexpr const char* DateTo = "dtTo";
    static constexpr const char* BillNOFilter = "edBillNO";
    static constexpr const char* CustomerFilter = "edCustomer";
    static constexpr const char* ProductNOFilter = "edProductNO";
    static constexpr const char* MaterialsFilter = "edMaterials";
    static constexpr const char* TypeFilter = "cbType";
    static constexpr const char* OrderBillNOFilter = "edOrderBillNO";
    static constexpr const char* PressFilter = "cbPress";
    static constexpr const char* ProcessFilter = "cbProcess";
    static constexpr const char* MachineFilter = "edMachine";

    // The chosen process, its code ("02" for 出片, else "01") and press kind,
    // as the last query was built.
    QString ProcessName;
    QString ProcessCode;
    QString PressKind;

    virtual QString BuildQuery() = 0;
    void bbFindExecute() override;

protected:
    TfrmOutputPicker(core::TDM& dm, const QString& caption, QObject* parent);
    // Labels, read-only columns and footers of the rows; qtyLabels: ordered,
    // already output, open.
    void setupRows(const QStringList& qtyLabels);
    // The date condition of the date box, when ticked.
    QString dateCondition(const QString& expr) const;
    QString like(const char* box, const QString& expr) const;
    void takeProcess();
};

class TfrmGetOrder3 : public TfrmOutputPicker {
    Q_OBJECT
public:
    explicit TfrmGetOrder3(core::TDM& dm, QObject* parent = nullptr);
    QString BuildQuery() override;
    // Choosing a press kind offers its processes: 大压机 出片 and 压机, any other 压机.
    void filterEdited(const QString& name) override;
};

class TfrmGetOrder2 : public TfrmOutputPicker {
    Q_OBJECT
public:
    explicit TfrmGetOrder2(core::TDM& dm, QObject* parent = nullptr);
    QString BuildQuery() override;
};

// Order-mode pickers: the bill hands in the process of its last order pick
// and the order lines its unsaved lines hold; with both, the process stays
// the remembered one and those lines are left out.
class TfrmGetOrder9 : public TfrmOutputPicker {
    Q_OBJECT
public:
    explicit TfrmGetOrder9(core::TDM& dm, QObject* parent = nullptr);
    QString RememberedProcess;
    QString ExcludedKeys;
    void FormShow() override;
    QString BuildQuery() override;

protected:
    TfrmGetOrder9(core::TDM& dm, const QString& caption, QObject* parent);
    // The WHERE part shared by both order pickers.
    QString orderWhere();
    QString outputJoin() const;
};

class TfrmGetOrder10 : public TfrmGetOrder9 {
    Q_OBJECT
public:
    explicit TfrmGetOrder10(core::TDM& dm, QObject* parent = nullptr);
    // The WHERE part of the last query: the bill narrows it to one row's group.
    QString SummaryPickWhere;
    QString BuildQuery() override;
};

void RegisterOutputPickers();

} // namespace production
