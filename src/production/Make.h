#pragma once
// The documents that put sales-order lines into production, one bill
// implementation behind four windows:
//
//   TfrmMake             生产指令单   module 801, Make_*     type A, "S" numbers
//   TfrmMakePlan         生产计划单   module 831, MakePlan_* type A, "S" numbers (own series)
//   TfrmOrderDeductStock 订单扣库存   module 705, Make_*     type D, "K" numbers
//   TfrmMakeWG           产品采购计划单 module 907, Make_*   type C, "PW" numbers, supplier
//   TfrmMakeTransPlan    半成品再产指令 module 809, MakeTransPlan_*, "MR" numbers, workshop
//
// The re-production order takes order lines not yet put into production
// (ordered less cancelled, less re-produced, less net production) and
// re-produces them from semi-finished stock in a workshop; its allocation
// rows (MakeTransPlan_Detail) count against the order line from then on.
//
// A line is picked from one order line (it keeps the order line's ProductID),
// picked as a group of open order lines (its WhereSQL keeps their ids), or
// typed freely. Every save rebuilds the bill's allocation rows (Make_Detail
// or MakePlan_Detail): one per line of one order line, and the shares of the
// group lines spread over their order lines (sales::AllocateOrderLines).
// Summed per order line these rows are what is put into production (or
// planned), which the pickers and trackers subtract.
//
// The production line (Make_Item.ID) is what workshops, output, stock
// adjustments, receipts and material requirements refer to: a line some
// document refers to cannot be deleted, nor changed while isMustCheck is
// off, and neither can its bill be deleted.

#include "core/Tints.h"
#include "framework/Base2.h"
#include "sales/OrderOpenQty.h"

#include <memory>

namespace production {

class TfrmGetOrderToProduce;

struct MakeBillKind {
    int moduleNo = 0;
    QString caption;
    QString billType;               // Make_Master.BillType
    QString prefix;                 // bill numbers: prefix + yymmdd + "-01"
    sales::ProductionBook book = sales::ProductionBook::Make;
    QString billNOCaption;          // the number's caption in the save's message
    QString dateCaption;
    bool priced = false;            // Price and Money on the lines
    bool press = false;             // press type, machine and worker
    bool supplier = false;          // supplier and delivery date on the header
    QString wageDbMessage;          // shown when the wage database cannot be reached
    QString detailPicker;           // class names of the pickers
    QString totalsPicker;
    bool reproduction = false;      // MakeTransPlan_*: no bill type, a workshop on the header
    // A line picked from an order line takes the order line's product
    // columns and the clerk may change them (the purchase plan buys what it
    // names); otherwise the line keeps the order line's model.
    bool productTyped = false;
    // The tint of the quantity column, and where it goes.
    int qtyTint = core::MoneyGreen;
    core::TintAt qtyTintAt = core::TintAt::Column;
};

class TfrmMakeBill : public framework::TfrmBase2 {
    Q_OBJECT
public:
    TfrmMakeBill(core::TDM& dm, const MakeBillKind& kind, QObject* parent = nullptr);
    ~TfrmMakeBill() override;

    const MakeBillKind& kind() const { return m_kind; }
    QString masterTable() const;
    QString itemTable() const;
    QString detailTable() const;

    // Creation, first show and activation, as the main window runs them.
    void open();
    // The window may open: false (after the message) when the wage database
    // named in the settings cannot be reached.
    bool mayOpen();
    // Shows only the bill of this ListNO (a line query's double-click); set before open().
    QString OnlyListNO;
    // The report templates of the module's folder, one print menu item each.
    QStringList Templates;

    // The allocation rows a save collects for the group lines.
    db::Dataset ADODetail;
    // With isLaL: up to six processes of the current line's product type,
    // which the production order's templates print under each line.
    db::Dataset ADOProcessName;
    // Loads the processes of the current line's type unless they are loaded.
    void LoadProcesses();

    QList<framework::ToolItem> toolItems() const override;

    void FormShow() override;
    void FormActivate() override;
    void AdoItemAfterOpen() override;
    void AdoItemBeforePost() override;
    void bbAddListClick() override;
    void Add_2Click() override;
    void lineCopied() override;
    QList<framework::SourceModel> keptSourceModels() const override;
    void bbSaveClick() override;
    void bbCheckupClick() override;
    void bbAlldelClick() override;
    void bbRefreshClick() override;
    void bbPrintClick() override;

    // Ctrl+M and Ctrl+H: lines from open order lines, one by one or as groups.
    virtual void bbGetMXExecute();
    virtual void bbGetHZExecute();
    // Ctrl+R: a copy of the current line inserted before it.
    virtual void bbRedoExecute();
    // Ctrl+G: the machine or worker of the first marked row down to the last.
    virtual void bbTheSameExecute();
    // Ctrl+W: line serial numbers from the bill number.
    virtual void bbMakeNOExecute();
    // Ctrl+G of the purchase plan: numbers in the line remarks.
    virtual void bbMemoNoExecute();
    virtual void ProviderButtonClick();
    virtual void PrintTemplate(const QString& name);

    // The line column the grid's cursor is in (field name), for Ctrl+G.
    QString CurrentColumn;
    // The rows marked in the line grid for Ctrl+G (1-based, 0: none).
    int MarkFirst = 0;
    int MarkLast = 0;

    // The picker a pick action uses; the caller may preset it (tests).
    std::function<void(TfrmGetOrderToProduce&)> beforePick;

    // The group condition of a picked group row, before the open lines are fixed.
    QString GroupCondition(const db::Dataset& row, const QString& summaryWhere) const;

    // With isLaL (production orders and plans) lines come from order lines
    // only: every shown line column is read-only but the colour number,
    // serial number, quantity, remark and the sizes. Picks and the
    // line copy lift the lock while they fill lines; false lifts it.
    void SetLineColumnsReadOnly(bool flag);

protected:
    // The first production-line use of the current line found, with its refusal; empty when none.
    QString lineUseRefusal(const QString& lineIdCondition);
    bool lineMayChange();
    // The stored production lines the use guard below re-checks (deleted
    // ones, and changed ones while isMustCheck is off) are locked as the
    // documents using them lock them, in one batch, before any check.
    void lockBeforeChecks() override;
    void allocate();
    void writeAllocation();
    // Inside the save's lock: the order lines taken from are locked, then
    // the lines are allocated.
    QString takeOpenQuantities() override;
    // With the sizes of picked lines open (isLaL): the first size a line
    // takes beyond what its order line has open of it, the lines of this
    // bill on one order line counted together; empty when none. Only where
    // a line of them is new or its sizes changed.
    QString sizesBeyondOpen();

private:
    void buildHeader();
    void wireFields();
    void appendPicked(db::Dataset& picked, bool groups, const QString& summaryWhere, const sales::OpenQtyTerms& terms);
    bool checkLines();
    bool checkPress(bool forAudit);
    void setLineValue(const QString& field, const QVariant& v);

    QString billListTail() const;

    MakeBillKind m_kind;
    QStringList m_pickLists[5];
    QList<QPair<QString, QString>> m_sizeTypes;
    QList<QPair<QString, QString>> m_workshops;   // re-production: every workshop (WShopNO, WShopName)
    bool m_quiet = false;
    bool m_saving = false;
    QString m_processType;   // the type whose processes ADOProcessName holds
    QStringList m_lockedColumns;   // what SetLineColumnsReadOnly made read-only
};

class TfrmMake : public TfrmMakeBill {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 801;
    explicit TfrmMake(core::TDM& dm, QObject* parent = nullptr);
};

class TfrmMakePlan : public TfrmMakeBill {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 831;
    explicit TfrmMakePlan(core::TDM& dm, QObject* parent = nullptr);
};

class TfrmOrderDeductStock : public TfrmMakeBill {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 705;
    explicit TfrmOrderDeductStock(core::TDM& dm, QObject* parent = nullptr);
};

class TfrmMakeWG : public TfrmMakeBill {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 907;
    explicit TfrmMakeWG(core::TDM& dm, QObject* parent = nullptr);
};

class TfrmMakeTransPlan : public TfrmMakeBill {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 809;
    explicit TfrmMakeTransPlan(core::TDM& dm, QObject* parent = nullptr);
};

// The candidate order lines of one re-production totals line at save: open
// to re-produce (purchase-plan totals lines counted as production), less the
// other re-production orders, less this save's takes.
QString ReproductionCandidateSql(core::TDM& dm, const QString& where, const QString& usedTable, const QString& listNO);

// The candidate order lines of one group line at save: ordered, less
// cancelled, less the production (or plans) of the other bills, less what
// this save already took (usedTable under listNO), above 0, lowest first.
QString ProductionCandidateSql(core::TDM& dm, sales::ProductionBook book, const QString& where, const QString& usedTable,
                               const QString& listNO);

} // namespace production
