#pragma once
// Production stock: what was put into production for a sales-order line and
// not yet delivered, and production lines made without an order line
// (备货库存). Three windows work on it:
//
//   TfrmMakeAllot  投产库存调整 (803): a Make_Master bill of type "B". Its
//     increase lines (tab 1, Make_Item) are production lines of the order
//     lines that receive stock, one Make_Detail row each; its decrease lines
//     (tab 2, MakeAllot_Item) take stock from a source - an order line's
//     production or one free production line - and are spread at save over
//     the source's production lines, oldest first, into MakeAllot_Detail
//     (MakeID), which every reader of production per order line subtracts.
//     A decrease line belongs to the increase line of the same DetailNO; an
//     increase line with decrease lines is rebuilt from them at save. A bill
//     of decrease lines alone writes stock down.
//   TfrmGetOrder5  选取投产库存明细: the sources, "订单库存" (order lines with
//     production stock) or "备货库存" (free production lines still holding
//     quantity).
//   TfrmMakeStock  投产库存查询 (818): production stock per order line.

#include "framework/Base3.h"
#include "framework/GetBase1.h"
#include "production/MakeQueries.h"
#include "sales/OrderAllocation.h"

#include <functional>
#include <vector>

namespace core {
struct AllocCandidate;
}

namespace production {

class TfrmGetOrder5;
class TfrmGetOrderToProduce;

class TfrmMakeAllot : public framework::TfrmBase3 {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 803;
    explicit TfrmMakeAllot(core::TDM& dm, QObject* parent = nullptr);
    ~TfrmMakeAllot() override;

    void open();
    bool mayOpen() { return true; }
    QString OnlyListNO;

    // The spread rows a save collects (MakeAllot_Detail).
    db::Dataset ADODetail1;

    QList<framework::ToolItem> toolItems() const override;

    void FormShow() override;
    void FormActivate() override;
    void AdoItemAfterOpen() override;
    void DataSource2DataChange() override;
    void bbAddListClick() override;
    void bbSaveClick() override;
    void bbAlldelClick() override;
    void DBGrid1DblClick() override;

    // Ctrl+O: order lines as increase lines.
    virtual void bbSelectExecute();
    // Ctrl+T: sources as decrease lines of the current increase line.
    virtual void bbGetMakedExecute();
    // The "∷" cell of increase line `row` (1-based): its sources, while the bill is edited.
    void GetStockForLine(int row);

    // Run on the pickers before they are shown (tests).
    std::function<void(TfrmGetOrderToProduce&)> beforeSelect;
    std::function<void(TfrmGetOrder5&)> beforeGetMaked;

protected:
    // The save lock of every production line a later step of the save locks
    // (the lines of every decrease source, those the spread before the
    // lock took, the bill's own stored increase lines), in one sorted
    // batch before any other step locks one of them.
    void lockBeforeChecks() override;
    QString takeOpenQuantities() override;
    void writeBill() override;
    // A write-down holds decrease lines alone: those are its lines.
    bool hasLinesToAudit() override;

private:
    void buildHeader();
    void applySubLineSizes();
    // Before a pick that reads these lines again: with unsaved changes in
    // them the clerk is asked whether they may go (false: he keeps them).
    bool keepUnsavedQuestion(const db::Dataset& lines);
    void dropOrphanDecreases();
    // The decrease lines' own checks before the save (a line without
    // source goes, a raised part is fitted): false after the refusal.
    bool checkDecreaseLines();
    // Spreads every decrease line over its source's open production lines
    // into ADODetail1; a stored line keeps taking from its source (raised or
    // not), what is beyond the open quantity on the source's last
    // production line. Where the site uses no sizes a line is weighed in
    // pairs, its sizes fitted to what is open under the save's lock.
    // Returns the refusal of the first line giving an increase line more
    // than its source's open production lines give, or taking a quantity
    // without sizes from production by sizes (m_shortRow its row), empty
    // when none does.
    QString spreadDecreases();
    // The refusal of the current decrease line when the candidates (its
    // source's open production lines) give less than it takes: names the
    // line, the size and both figures.
    QString decreaseShortRefusal(const std::vector<core::AllocCandidate>& candidates, bool byTotal);
    // The refusal of the current decrease line, a quantity without sizes
    // that takes from production made by sizes: asks for its sizes.
    QString decreaseSizesRefusal() const;
    // Every production line the save may lock: those of every decrease
    // source as stored now, those the spread took, and the bill's own
    // stored increase lines; ascending, each once.
    QList<qint64> productionLinesToLock();
    // Inside the save's lock: the production lines of every decrease
    // source locked, then the refusal of a decrease line brought in whose
    // source is gone (投产库存“…”的明细已被删除…); empty when all are there.
    QString decreaseSourceRefusal();
    // What the source of a decrease line (its WhereSQL) still has open.
    sales::OrderAllocation decreaseSourcesOpen(const QString& where, const QString& listNO);
    bool checkIncreaseLines();
    bool rebuildIncreaseLines();
    bool failLine(int page, const QString& text);

    QList<QPair<QString, QString>> m_sizeTypes;
    QStringList m_pickLists[5];
    bool m_quiet = false;
    int m_shortRow = 0;   // 1-based row of the decrease line the last spread refused
    bool m_sizesAsked = false;   // that refusal asks for the line's sizes
};

class TfrmGetOrder5 : public framework::TfrmGetBase1 {
    Q_OBJECT
public:
    explicit TfrmGetOrder5(core::TDM& dm, QObject* parent = nullptr);

    static constexpr const char* KindBox = "cbKind";
    static constexpr const char* DateBox = "cbDate";
    static constexpr const char* DateFrom = "dtFrom";
    static constexpr const char* DateTo = "dtTo";
    static constexpr const char* ProductNOFilter = "edProductNO";
    static constexpr const char* MaterialsFilter = "edMaterials";
    static constexpr const char* TypeFilter = "cbType";
    static constexpr const char* CustomerFilter = "edCustomer";
    static constexpr const char* PlaceFilter = "edPlace";

    // "备货库存" is chosen: the rows are free production lines, ProductID their ID.
    bool freeStock() const;
    QString BuildQuery();
    void bbFindExecute() override;
    void AdoGetDataAfterOpen();

private:
    bool m_lastFree = false;
};

class TfrmMakeStock : public TfrmProductionQuery {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 818;
    static constexpr const char* DateBox = "cbDate";
    static constexpr const char* DateFrom = "dtFrom";
    static constexpr const char* DateTo = "dtTo";
    static constexpr const char* BillNOFilter = "edBillNO";
    static constexpr const char* CustomerFilter = "edCustomer";
    static constexpr const char* ProductNOFilter = "edProductNO";
    static constexpr const char* TypeFilter = "cbType";
    static constexpr const char* PlaceFilter = "edPlace";
    static constexpr const char* MemoFilter = "edMemo";
    static constexpr const char* MaterialsFilter = "edMaterials";
    static constexpr const char* SpecFilter = "edSpec";

    explicit TfrmMakeStock(core::TDM& dm, QObject* parent = nullptr);
    QString BuildQuery() override;
    void FormShow() override;
    void AdoItemAfterOpen() override;
    void bbPrintClick() override;
    void DBGrid1DblClick() override;
};

// Production stock per order line: " FROM Order_Item a ..." with the joins
// r (cancelled), c (delivered on delivery notes), m (net production), z
// (increases) and j (decreases), and the stock m - c as SQty with one
// column per size; `where` narrows it (after the stock-above-0 test).
QString OrderStockSql(core::TDM& dm, const QString& leadColumns, const QString& userFields, const QString& where);

// Makes TfrmGetOrder5 known by class name (framework::CreatePicker).
void RegisterMakeAllotPickers();

} // namespace production
