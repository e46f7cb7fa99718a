#pragma once
// The material stock model. The warehouse keeps no balance: stock is summed
// from signed movement lines (the views of StockViews.h), every incoming line
// is a batch and every outgoing line is charged to batches in
// GoodsOutAll_Detail when its document is saved (BatchAllocation.h).
//
// A batch id (GIN_ID) is the incoming line's ID plus the offset of its line
// table, so the three incoming tables never share an id:
//   GoodsIN_Item    + 1000000  (receipts, outside-processing receipts,
//                                returns from workshops, outside machining)
//   GoodsMove_Item  + 4000000  (a transfer line, at the receiving depot)
//   GoodsCheck_Item + 5000000  (an audited stock-taking line, of its signed
//                                difference)
// The remainder of a batch is its quantity minus every charge made to it,
// whatever the state of the charging document.

#include "core/DataModule.h"
#include "framework/Base2.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>

namespace materials {

inline constexpr int kGoodsInBatchOffset = 1000000;
inline constexpr int kGoodsMoveBatchOffset = 4000000;
inline constexpr int kGoodsCheckBatchOffset = 5000000;

// The incoming line tables and their batch offsets.
enum class BatchSource { GoodsIn, GoodsMove, GoodsCheck };
int batchOffset(BatchSource source);
qint64 batchId(BatchSource source, qint64 lineId);

inline const QString kBatchChargedMessage = QStringLiteral("物料已被领料出库，不可删除此条记录！");

// Whether any outgoing line (of any document, audited or not) is charged to
// the batch of this incoming line.
bool IsBatchCharged(core::TDM& dm, BatchSource source, qint64 lineId);

// The guard an incoming window runs before deleting a line (lineIds holds
// one id) or a whole bill (every id of its lines): when a batch is charged
// it shows "物料已被领料出库，不可删除此条记录！" (warning, caption "提示")
// and returns false; lines not yet stored (id 0) are skipped.
bool CheckBatchesFree(core::TDM& dm, BatchSource source, const QList<qint64>& lineIds);
// The same for every stored line of a document.
bool CheckBillBatchesFree(core::TDM& dm, BatchSource source, const QString& listNO);

// The guard again, inside the transaction that deletes the lines (a save
// or the whole bill's delete): takes the lock an outgoing save takes on its
// issuing depot before it charges batches - of the depots the stored lines'
// batches are in, and of alsoLock, in one order - then returns
// "物料已被领料出库，不可删除此条记录！" when one of the batches is charged
// (empty when all are free). A window registers it with UseGuard().
QString ChargedBatchRefusal(core::TDM& dm, BatchSource source, const QList<qint64>& lineIds,
                            const QStringList& alsoLock = {});
// A batch as the batch view holds it: material, depot, quantity, its day
// (its bill's) and its sizes (in the order of core::SizeList).
struct StoredBatch {
    int goodsNO = 0;
    QString depotNO;
    double qty = 0;
    QDate day;
    QList<double> sizes;
};
using StoredBatches = QHash<qint64, StoredBatch>;
// The batches (by GIN_ID) of the incoming lines lineIds, as stored now; a
// line that is no batch now (a stock-taking not audited) is left out.
StoredBatches ReadStoredBatches(core::TDM& dm, BatchSource source, const QList<qint64>& lineIds);

// The step that may take from the batches `before` (read under the lock of
// their depots before it wrote) against what is stored now, after it
// wrote: a batch some outgoing line is charged to that is gone, or holds
// another material or sits in another depot now, or holds less than it did
// and less than its charges (in all, or of one size), or was moved past the
// day of a bill charging it, refuses the step in words naming the material,
// the bill charging it and what that bill did with it (empty: every charge
// still covered). unaudit: every batch goes with the step (a stock-taking's
// 反审).
QString TakenBatchRefusal(core::TDM& dm, const StoredBatches& before, bool unaudit = false);

// That guard as a window registers it (framework::TfrmBase2::addUseGuard):
// a deleted line's batch must be free; and at every save of a stored bill
// the batches of its lines are read under the lock of their depots and of
// those headerDepots gives (the depots the window's header names now, and
// any other its save locks), and what the save took from them is weighed
// against their charges after its writes (TakenBatchRefusal).
framework::TfrmBase2::UseGuard BatchUseGuard(core::TDM& dm, BatchSource source,
                                             std::function<QStringList()> headerDepots = {});

} // namespace materials
