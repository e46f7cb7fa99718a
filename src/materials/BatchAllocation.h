#pragma once
// Charging outgoing material lines to stock batches (GoodsOutAll_Detail).
//
// Every outgoing line is charged when its document is saved: a line that
// names a batch (GIN_ID) wholly to that batch; any other line is spread over
// the batches of its material in the issuing depot dated up to the document
// date, oldest first (same date: lower GIN_ID first), each batch giving what
// is left of it after the charges of every other document, after the lines
// of this document that name it (wherever they stand) and after the spread
// lines that came before; what no batch can cover goes to the
// newest batch (its remainder turns negative). A line that finds no batch
// gets no charge and an empty DetailNO2. The spread itself refuses nothing:
// it tells what the batches could not cover (lastShortfall), and the save
// with the stock test refuses such a line.
//
// The outgoing save reads the ledger by day: a line dated before bills
// entered earlier takes the batches of its own day, and where spread charges
// of those later bills hold them, those charges move on to batches of their
// own days, a charge landing on a batch another later bill holds moving that
// one on in turn (a line naming its batch keeps it; materials/LaterCharges.h).
// So no bill is charged to a batch dated after it, and no batch beyond what
// it holds. With the stock test a line no arrangement covers is refused;
// without it the save refuses nothing, makes room the same way where the
// depot's stock from the line's day on holds the line, and otherwise takes
// what the batches have left, the newest of its day beyond what it holds.
//
// Use (the outgoing save does this inside its locked transaction, see
// OutgoingBill.h):
//   db::Dataset charges;                       // NewChargeDataset
//   AllocateStockBatches(dm, member, lines, charges, listNO, depotNO, billDate, useSizes);
//   ... write lines and master ...
//   WriteBatchCharges(dm, member.lineTable, listNO, charges);
// Batch settlement runs the same spreading (BatchSpreader) over lines saved
// without any charge.

#include "core/Allocation.h"
#include "core/DataModule.h"
#include "core/StockChecks.h"
#include "db/Dataset.h"
#include "materials/ChargeArrangement.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <memory>
#include <optional>

namespace materials {

// The five outgoing windows and how each allocates.
enum class OutgoingKind { Issue, ReturnToSupplier, Sale, Transfer, OutsideIssue };

// How a spread line meets spread charges of bills dated later that hold
// the batches of its day.
enum class DayReading {
    // It takes what the batches have left as stored.
    AsStored,
    // With the stock test: those charges move on as far down the later days
    // as they must (LaterChargeMove, then ChargeArrangement); what no
    // arrangement covers is told (lastShortfall) for the save to refuse.
    ByDay,
    // Without the stock test (the save, settlement, a receipt taking up
    // waiting lines): the same moves, tried only
    // where the depot's stock from the line's day on holds it with the
    // bill's earlier lines of the material (else no arrangement can, and it
    // takes what the batches have left, as stored). A save that refuses
    // nothing still never charges a batch beyond what it holds where the
    // depot holds what the bill takes. A line the batches of its day leave
    // nothing takes the receipts after its day (what they have left, oldest
    // first, the rest beyond the newest); with none it gets no charge and
    // waits for the next receipt (Settle.h, TakeUpWaitingLines).
    ByDayWhereStockHolds,
};

struct OutgoingMember {
    OutgoingKind kind;
    QString lineTable;      // GoodsOut_Item, GoodsMove_Item, GoodsOutTW_Item
    QString masterTable;
    QString depotField;     // master column of the issuing depot
    // false: only lines whose WhereSQL is empty or "Settle" (any case) are
    // allocated, the others (summary picks) are skipped and keep DetailNO2.
    bool allLines = false;
    // A spread line's WhereSQL becomes "Settle".
    bool marksSpread = false;
    // The quantity field of the line dataset after the run ("Qty1" for the
    // outside issue; empty: unchanged). During the run it is "Qty".
    QString qtyFieldAfter;
};
const OutgoingMember& outgoingMember(OutgoingKind kind);
// Whether the sizes of a line of lineTable describe the material the line
// takes from the depot. Those of an outside issue (GoodsOutTW_Item) describe
// what comes back (加工成物料, 加工成数量): the material sent out leaves by
// its quantity alone, is charged and weighed by it, and none of its sizes
// moves through the issue.
bool LineSizesLeaveDepot(const QString& lineTable);

// An empty client dataset shaped as GoodsOutAll_Detail rows (ListNO,
// DetailNO2, GIN_ID, Qty, sizes).
void NewChargeDataset(core::TDM& dm, db::Dataset& charges);

// The spreading shared by the save and the settlement: one scratch table of
// what this run took (kept with the session, emptied for each run).
class BatchSpreader {
public:
    // chargesOfOtherDocuments: at save the document's own stored charges
    // are left out (they are written again); the settlement counts all.
    BatchSpreader(core::TDM& dm, db::Dataset& charges, bool leaveOutOwnCharges);
    ~BatchSpreader();
    // Starts a document: the counter continues from its highest DetailNO2
    // (in counterTable, GoodsOutAll_Detail at save, the line table at settlement).
    // What the document's lines took so far starts again from nothing.
    void beginDocument(const QString& listNO, const QString& counterTable);
    // The counter also continues past every DetailNO2 the lines hold: a save
    // that did not land leaves its numbers on the lines though nothing of it
    // is stored, and a line numbered again would share a number with one of
    // them (and their charges would add up together).
    void numberPast(const db::Dataset& lines);
    int nextDetailNO2() { return ++m_counter; }
    // A line naming a batch: what it takes of the batch recorded as taken,
    // before any line is spread (its quantity, and its sizes unless
    // withSizes is false), and (in the lines' order with the others) the
    // next DetailNO2, posting the line.
    void reserveNamedBatch(db::Dataset& line, bool withSizes = true);
    // The same for a take of qty of batch gin by its quantity alone.
    void reserveBatch(qint64 gin, double qty);
    void numberNamedLine(db::Dataset& line);
    // The ledger read by day: where the lines naming batches of the material
    // find them held by spread charges (this bill's, of other bills, of any
    // day) that may lie elsewhere, those move (ChargeArrangement) so that
    // the named takes fit. Nothing moves when none fits; the named batch's
    // check then refuses the bill, naming what the best arrangement leaves
    // them (namedRoom).
    void makeRoomForNamed(const QString& depotNO, int goodsNO, const QDate& billDate);
    const NamedBatchRoom& namedRoom() const { return m_namedRoom; }
    // Without the stock test, after the room is made: what the batch the
    // current line names gives it on the bill's day (nothing when received
    // after that day), after every other bill's charges on it and the
    // document's lines naming it before; the line keeps what is beyond
    // that off the batch (reserved as its part, returned: the rest).
    double limitNamedTake(db::Dataset& line, const QString& depotNO, const QDate& billDate);
    // The rest of a line naming its batch taken from the other batches of
    // its material up to the bill's day, oldest first, each within what it
    // has left (charge rows under the line's number); what they cannot give
    // stays on the named batch (WriteBatchCharges).
    void spreadNamedRest(db::Dataset& line, double rest, const QString& depotNO, const QDate& billDate);
    // Spreads the current line (Qty, or each size when bySizes: a batch
    // gives its sizes within what its quantity has left, while another batch
    // has quantity open); numbers it when it has no DetailNO2; mark:
    // WhereSQL := "Settle" first. Posts it. False when no batch had a
    // remainder (DetailNO2 cleared).
    bool spreadLine(db::Dataset& line, const QString& depotNO, const QDate& billDate, bool bySizes, bool mark);
    // What the batches of the last spread line's day could not give it: the
    // first field it spread (Qty, or a size in size order) whose need is
    // above what those batches had left, with that remainder; the rest went
    // beyond a batch (or nowhere, when none had any). A size the batches
    // hold but their quantity holds back (takes of quantity alone left it
    // open) is told as the quantity short: Qty, with what the batches
    // holding the size have left. Empty when they covered the line.
    struct Shortfall {
        QString field;
        double left = 0;
        bool namedLater = false;   // what is missing is held by later bills naming the day's batches
        double takenBefore = 0;    // what the document's lines before it took of the material's field
    };
    const std::optional<Shortfall>& lastShortfall() const { return m_shortfall; }
    // The ledger read by day (DayReading; the save, and settlement with the
    // stock test): where the batches up to a spread line's day cannot cover
    // it, spread charges of bills of the depot dated later that hold them
    // move on to batches of their own days, as far down the later days as
    // they must (LaterChargeMove, materials/LaterCharges.h), so the line
    // takes its day's batches. AsStored: the spread takes what the batches
    // have left, as stored.
    void setDayReading(DayReading reading) { m_reading = reading; }
    void setMovesLaterCharges(bool on) { m_reading = on ? DayReading::ByDay : DayReading::AsStored; }

private:
    // The shortfall of a field of the line as the clerk can see it, from
    // every batch of the day with what it has left (Qty and each size).
    Shortfall shortfallOf(const std::vector<core::AllocCandidate>& dayBatches, const QString& field, double need, double held,
                          bool bySizes) const;
    // ByDayWhereStockHolds: whether the depot's stock of the material from
    // day on (read once per document, without it) holds qty and each size
    // of need beyond what the document's earlier lines of it took (a stored
    // document spread again is in that stock: it must stay at or above 0).
    bool dayStockHolds(int goodsNO, const QString& depotNO, const QDate& day, double qty,
                       const std::vector<std::pair<QString, double>>& need);
    // What a line of the document takes of its material: Qty and the sizes given.
    void countTake(int goodsNO, double qty, const std::vector<std::pair<QString, double>>& sizes);

    core::TDM& m_dm;
    db::Dataset& m_charges;
    bool m_leaveOutOwn;
    QString m_listNO;
    int m_counter = 0;
    QString m_usedName;
    std::optional<Shortfall> m_shortfall;
    DayReading m_reading = DayReading::AsStored;
    NamedBatchRoom m_namedRoom;
    // Per material, what the document's lines took of it so far (Qty,
    // sizes) and (ByDayWhereStockHolds) its stock from the document's day on.
    QHash<int, QHash<QString, double>> m_dayStock;
    QHash<int, QHash<QString, double>> m_taken;
    // Per batch, what the document's lines naming it took of it so far (limitNamedTake).
    QHash<qint64, double> m_namedTaken;
};

// What a line of day naming batch gin (of material goodsNO in depotNO) takes
// of it at the save, at most offer: the offer where the spread charges on it
// can give way that far (to batches of their own days, as the save moves
// them), else what the best arrangement of the depot's charges leaves it.
// Weighed in a transaction rolled back at once: nothing moves. A batch pick
// offers no more (materials/StockPickers.h).
double NamedBatchGives(core::TDM& dm, const QString& depotNO, const QDate& day, int goodsNO, qint64 gin, double offer);

// A spread line that found no batch: its row (1-based) and the charge
// number it had before the run (0: none).
struct LineWithoutBatch {
    int row;
    int detailNO2;
};

// A spread line the batches of the bill's day could not cover: its row
// (1-based), the field short (Qty or a size column), what they had left
// for it and what the bill's lines before it took of that field
// (BatchSpreader::lastShortfall).
struct LineShortfall {
    int row;
    QString field;
    double left;
    bool namedLater = false;
    double takenBefore = 0;
};

// Allocates every line of the document (cached edits only; nothing is
// written). useSizes: the document's size box; a line whose size total is 0
// or differs from its Qty is spread by Qty alone. Returns the spread lines
// that found no batch (they keep no charge, DetailNO2 empty); shortfalls,
// when given, receives every spread line the batches up to billDate could
// not cover (those without a batch among them). reading: how the spread
// lines take the batches of their day where spread charges of later bills
// hold them (DayReading; read by day, the lines naming a batch make room on
// it first, and the lines stored before and left as they were are spread
// first); namedRoom, when given, receives what the best arrangement leaves
// the lines naming a batch where their takes do not all fit
// (BatchSpreader::namedRoom).
QList<LineWithoutBatch> AllocateStockBatches(core::TDM& dm, const OutgoingMember& member, db::Dataset& lines, db::Dataset& charges,
                                             const QString& listNO, const QString& depotNO, const QDate& billDate, bool useSizes,
                                             DayReading reading, QList<LineShortfall>* shortfalls = nullptr,
                                             NamedBatchRoom* namedRoom = nullptr);
// The same; byDay: DayReading::ByDay, else AsStored.
QList<LineWithoutBatch> AllocateStockBatches(core::TDM& dm, const OutgoingMember& member, db::Dataset& lines, db::Dataset& charges,
                                             const QString& listNO, const QString& depotNO, const QDate& billDate, bool useSizes,
                                             QList<LineShortfall>* shortfalls = nullptr, bool byDay = false,
                                             NamedBatchRoom* namedRoom = nullptr);

// Inside the save's transaction, after lines and master: replaces the
// document's charges by the rows of charges (then emptied) and one row per
// line naming a batch (its quantity less what charges took of it on other
// batches, and its sizes where they leave the depot, LineSizesLeaveDepot).
void WriteBatchCharges(core::TDM& dm, const QString& lineTable, const QString& listNO, db::Dataset& charges);

} // namespace materials
