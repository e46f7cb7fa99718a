#pragma once
// TfrmOutgoingBill: the bill base of the five outgoing material windows
// (issue, return to supplier, sale, transfer, outside-processing issue). It
// replaces the base save by the outgoing save, which does in one transaction:
//
//   1. the window's own checks (CheckBill, before anything is locked);
//   2. the base's save lock and the uniqueness of the bill number
//      (TfrmBase2::saveUnique);
//   3. the lock of the issuing depot and of every other depot the bill
//      moves stock in (a transfer's to-depot), all in one order, before the
//      base checks that the depots the bill names still exist
//      (lockBeforeChecks): a second workstation saving against the same
//      depot waits for it;
//   4. the bill's stored lines held to the lines this window read, in the
//      columns the charges and link rows are made from (lineBasis), and its
//      stored depot, date and size box to those read: else the save is
//      refused as changed by another workstation (takeOpenQuantities);
//   5. the batch allocation (AllocateStockBatches): the lines naming a
//      batch take it before the lines spread over the batches (spread
//      charges holding it making room where they can); a spread line takes
//      the batches of its own day, spread charges of bills dated later that
//      hold them moving on to batches of their own days, as far down the
//      later days as they must (LaterChargeMove) - with the stock test off
//      too, where the depot's stock from the bill's day on holds the line
//      (DayReading::ByDayWhereStockHolds), so that the pick's offer, which
//      counts on those moves, is what the save gives under either setting;
//      a stored
//      spread line that finds no batch keeps its stored charges while the
//      line and the bill's depot and day are unchanged (the first part of
//      them when only lowered), and is refused by
//      name when changed otherwise (keepStoredCharges): a charge is never dropped
//      without a word;
//   6. the lines, the master and the batch charges (writeBill);
//   7. every stored line naming a batch (GIN_ID) names one still in the
//      depot, of its material: else refused with BatchGoneMessage (or, for
//      a batch moved to another depot or material meanwhile, with
//      BatchMovedMessage or BatchOtherMaterialMessage), the line current
//      (the clerk picks again);
//      the stock test is no guard here, a charge must have its batch;
//   8. with isCheckGStockQty, the stock test (core::CheckGoodsStock) of the
//      bill's lines as now stored against the depot's stock of every other
//      bill, read under the lock; each line keeps the stock read. A line
//      weighed by sizes is tested against the depot's stock of each of its
//      sizes too (a stock-taking's loss of a size lowers it); an outside
//      issue's line never is (its sizes are those of what comes back,
//      LineSizesLeaveDepot). Before it
//      each line naming a batch is tested against what that batch has left
//      after every other bill's charges (the lines naming it taken in their
//      order, before the bill's spread lines, which the allocation gave only
//      what they left), so two bills cannot both take one batch's last
//      quantity (of each size too, where the line is weighed by sizes as a
//      spread line would be); a batch received after the bill's day has
//      nothing left for it. After it each spread line is tested against what the batches up
//      to the bill's day had left for it, in all and of each size it is
//      spread by (the depot's stock may hold enough in batches received
//      later, which the spread does not reach: it would charge the newest
//      batch of the day beyond what it holds); a line keeping its stored
//      charges (5.) is not spread again. A refusal
//      rolls the save back, makes the refused line current with what is left
//      in its StockQty (of a size: only told, after the size's caption), and
//      StockRefusal words the message, naming what the bill's day holds and
//      what holds the rest where documents dated later do (ShortStockMessage).
//
// A refusal or an error rolls everything back and the bill stays in editing.
// The derived window names its kind (constructor), its header fields
// (depotNO(), useSizes() read AdoMaster by default) and may override
// CheckBill and StockRefusal. Deleting a bill deletes its batch charges,
// under the lock of its depots as a save takes it (lockBillDepots).
//
// What the outgoing windows share besides: the amount column Money, the
// line columns' formats and footers, the line checks of the save, the lock
// of the columns a picked line keeps (isMustUseGIN), the depot fixed while
// the bill has lines, a typed material proposing the depot's stock, and the
// two stock pickers on the issuing depot.

#include "materials/BatchAllocation.h"
#include "materials/MaterialBill.h"

#include <optional>

namespace materials {

// Locks the depot's row for the rest of the running transaction: PostgreSQL
// row lock, SQLite the database's write lock. Must run inside a transaction.
void LockDepot(db::Connection& c, const QString& depotNO);
// The lock of several depots (blank ones skipped), always taken in one order, so
// that two steps locking more than one (a transfer) never wait for each other.
void LockDepots(db::Connection& c, QStringList depotNOs);

// The refusal of a line whose batch is gone: material name, then code.
inline const QString BatchGoneMessage =
    QStringLiteral("物料“%1(%2)”选取的库存明细已被删除，请重新选取库存明细！");
// The same for a batch that is still stored, but whose bill moved it to
// another depot (its name third), or gave it another material.
inline const QString BatchMovedMessage =
    QStringLiteral("物料“%1(%2)”选取的库存明细已移到仓库“%3”，不在本单的仓库中，请重新选取库存明细！");
inline const QString BatchOtherMaterialMessage =
    QStringLiteral("物料“%1(%2)”选取的库存明细已改为其他物料，请重新选取库存明细！");

class TfrmOutgoingBill : public TfrmMaterialBill {
    Q_OBJECT
public:
    TfrmOutgoingBill(core::TDM& dm, OutgoingKind kind, const QString& caption, int moduleNo, QObject* parent = nullptr);

    const OutgoingMember& member() const { return m_member; }
    // The new batch rows of the last allocation (GoodsOutAll_Detail shape).
    db::Dataset ADODetail2;

    void bbSaveClick() override;
    void bbAlldelClick() override;
    void DataSource1DataChange() override;

    // Whether the depot may be changed: always, or with FixDepotWithLines
    // only while the bill has no lines.
    bool depotEditable() const;

    // The two stock pickers on the issuing depot: stock totals (bbGetHZ) and
    // single batches (bbGetMX, only with isGetGInID), both while editing.
    virtual void bbGetHZExecute();
    virtual void bbGetMXExecute();

protected:
    // Set by the constructor of a window that keeps its depot once the bill
    // has lines (the depot editor is made read-only).
    bool FixDepotWithLines = false;
    // Set by the constructor of a window whose typed material proposes the
    // depot's whole stock of it as Qty and StockQty.
    bool TypedLinesTakeStock = false;
    // A line picked from a batch (GIN_ID) is that batch's material: typed
    // over at the cell, the material goes back with "选取的库存明细行不能
    // 修改[物料]！" and the material picker does not open for it; the save
    // weighs the batch itself (BatchOtherMaterialMessage). A window with
    // source lines of its own adds them to these.
    QList<framework::SourceModel> pickedMaterials() const override;
    // The texts a line picked from a batch copies when not blank.
    QStringList PickedBatchTexts { QStringLiteral("SaleOrder"), QStringLiteral("ProductNO"), QStringLiteral("Memo1") };

    // Money = Qty x Price ("金额"), calculated, not stored (constructor).
    void AddMoneyField();
    // After the lines open: the columns shown in this order (showLineColumns),
    // the unit read-only, the decimals of Qty, Price and Money, and the
    // footers 合计 / sums of Qty and Money.
    void ShowOutgoingLines(const QList<QPair<QString, QString>>& columns);
    // Every visible stored line column but Price, Qty, SaleOrder, ProductNO
    // and Memo1 read-only (flag) or writable again; the unit stays read-only.
    void SetLineColumnsReadOnly(bool flag);
    bool lineColumnsLocked() const { return m_columnsLocked; }
    // The line checks of the save, first line first: a material, a quantity
    // above 0 (zeroOnly: not 0), sizes summing to the quantity. False after
    // the refusal (its line current).
    bool CheckLines(bool zeroOnly);
    // "库存不足，只剩余" + what is left + unit + "，请核对后再" + verb + "！"
    // (a size short: its caption + "码" first, what is left of it). Where
    // documents dated later hold the rest of what the bill's day shows, the
    // words say what the day shows, what is left to take and what holds
    // the rest: "库存不足，本仓库2024-3-5的库存为10M，只剩余5M可以出库（其余
    // 已被以后日期的盘点单PD240312-001盘亏），请核对后再出库！" (or "（其余已被以后
    // 日期的单据选取库存明细）", "（其余已被以后日期的单据出库）").
    QString ShortStockMessage(const QString& verb) const;
    void takeMaterial(bool found, int goodsNO, const QString& code, const QString& name, const QString& unit,
                      double costPrice) override;
    // A stock picker on depotNO() (batches: one row per batch, else stock
    // totals); on OK one line per ticked row with stock above 0. reloadLines:
    // the lines are first read again from the database (unsaved line edits
    // are dropped, as the stock offered was read without them).
    void PickStock(bool batches, bool reloadLines);
    // The pickers' toolbar items, 选取库存... (Ctrl+H) and 选取库存明细...
    // (Ctrl+M), for a window that offers them, running the matching Execute
    // in the states the window's rules give them. As picks they run only
    // while the bill is edited, unless onlyWhileEditing is false.
    void AddStockPickItems(QList<framework::ToolItem>& items, std::function<framework::ToolState(bool)> totals,
                           std::function<framework::ToolState(bool)> batches, bool onlyWhileEditing = true) const;
    // The batch pick's rule: offered with isGetGInID, enabled while mayPick.
    std::function<framework::ToolState(bool)> batchPickWhile(std::function<bool()> mayPick) const;
    // The lines read again from the database before picked lines are added;
    // the clerk agreed to drop his unsaved ones before the picker opened
    // (dropUnsavedLinesAsked). False after the network message.
    bool ReloadLinesForPick();
    // One line per ticked row of a picker (rows filtered "IsGet= 1") that
    // wanted accepts (all when not given): the line is appended with the
    // bill's ListNO, fill copies the row's values into AdoItem, the line is
    // posted. Column locks are lifted meanwhile, progress is shown in status
    // panel 2, the input method is activated again afterwards.
    void AppendPickedLines(db::Dataset& rows, const std::function<void(const db::Dataset&)>& fill,
                           const std::function<bool(const db::Dataset&)>& wanted = {});
    virtual QString depotNO() const;     // AdoMaster's member.depotField
    virtual bool useSizes() const;       // AdoMaster's IsUseSize
    // The window's checks before the save; false: refused (message shown).
    virtual bool CheckBill() { return true; }
    // The message for a line (current in AdoItem) the stock cannot cover.
    virtual QString StockRefusal() const;
    // Inside the save's transaction, after the batch allocation and before
    // the bill is written: further link rows of the lines (the quotas).
    virtual void AllocateLinkRows() {}
    // The line columns the batch charges (and AllocateLinkRows' rows) are
    // made from: material, quantity, named batch, spreading condition and
    // charge number; the sizes count besides.
    virtual QStringList lineBasis() const;
    QString takeOpenQuantities() override;
    void lockBeforeChecks() override;
    // The lock of every depot the bill moves stock in, as the window names
    // them and as the bill is stored, in one order (LockDepots): taken by
    // the save and by the delete, before they touch a line or a charge.
    void lockBillDepots();
    void writeBill() override;

private:
    // The stock a bill of this one's day may take of each material of its
    // lines as stored, without it (core::LeastStockFromDay: Qty, and each
    // size where the bill's sizes leave the depot): read once under the
    // lock, for both tests below.
    using MaterialStock = QHash<int, QHash<QString, double>>;
    MaterialStock readDayStock(const QString& depot);
    // Inside the save, after its writes: the stock test over the lines as
    // stored. Throws StockShortage (see the .cpp) when a line does not fit.
    void testStoredStock(const QString& depot, const QList<qint64>& keptIds, const MaterialStock& dayStock);
    // The same for each size of the lines weighed by sizes (the bill uses
    // sizes and the line's add up to its quantity): the depot's stock of
    // the size without this bill, less what the bill's earlier lines of the
    // material took of it. Throws StockShortage naming the size.
    void testStoredSizes(const QString& depot, const QList<qint64>& keptIds, const MaterialStock& dayStock);
    // Inside the save, after its writes: the stored lines naming a batch
    // against the batches of the depot; remainders: also against what each
    // batch has left by the bill's day, in all and (where the bill uses
    // sizes and the line's add up to its quantity) of each size; room: what
    // the best arrangement of the depot's charges leaves the bill of the
    // batches where its named takes found none (the allocation's
    // NamedBatchRoom), weighed instead of what the charges leave as they
    // lie. Throws BatchGone or StockShortage (see the .cpp).
    void testNamedBatches(const QString& depot, bool remainders, const NamedBatchRoom& room = {});
    // Inside the save, after the allocation: a stored line the spread found
    // no batch for keeps the charges it has stored while it and the bill's
    // depot and day are as read (a memo changed elsewhere on the bill takes
    // nothing from it); one only lowered (quantity, sizes) takes nothing
    // either and keeps the first part of them, oldest batch first; any other
    // change is refused (throws, see the .cpp) rather than dropping its
    // charges without a word.
    // Returns the rows (1-based) that kept their charges.
    QList<int> keepStoredCharges(const QList<LineWithoutBatch>& lines);
    // With the stock test, inside the save after its writes: the first spread
    // line the batches of the bill's day could not cover is refused (throws
    // StockShortage with what they had left for it, and the size's caption
    // when a size was short).
    void testDayBatches(const QList<LineShortfall>& shortfalls);
    // The window's row (0-based, -1: not shown) of a line just written.
    int rowOfStoredLine(qint64 id) const;
    // The stored header columns the charges depend on are still those read.
    void requireHeaderAsRead();
    OutgoingMember m_member;
    // While a size's shortage is worded: its caption and what is left of it
    // (ShortStockMessage, StockRefusal).
    struct ShortSize {
        QString caption;
        double left;
    };
    std::optional<ShortSize> m_shortSize;
    bool m_shortNamedLater = false;   // what the line lacks is held by later bills naming the day's batches
    // While a shortage is worded whose rest documents dated later hold (the
    // bill's day shows more than is left for the line, beyond what the
    // bill's lines before it take): that day's stock as 物料库存查询 sums it
    // (of the size short, where one is), and the numbers of the
    // stock-takings dated later whose loss took batches of that day; none:
    // later bills' charges that cannot move hold it.
    struct HeldLater {
        double dayStock = 0;
        QStringList counts;
    };
    std::optional<HeldLater> m_heldLater;
    // The HeldLater of a refused line (row, -1: not shown) short of its
    // material's quantity or of sizeField by left, the bill's lines weighed
    // before it having taken takenBefore of it; dayBatches: what its day's
    // batches had left, not the stock. None: no document dated later holds
    // anything of it.
    std::optional<HeldLater> laterHolders(int row, int goodsNO, const QString& sizeField, double left, double takenBefore,
                                          bool dayBatches);
    bool m_columnsLocked = false;
    QStringList m_lockedColumns;
};

} // namespace materials
