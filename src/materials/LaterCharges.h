#pragma once
// The later charges a line dated back moves (the ledger read by day, with the
// stock test on).
//
// A spread line takes the batches of its depot dated up to its bill's day.
// Where spread charges of bills dated later hold them, those charges move on
// to batches received after that day which their own bills may take (dated
// on or before the bill), as a re-post from the day on does:
//
//   - what the line is short of is freed from the batches of its day first:
//     charges of the bills dated on or after the first batch received after
//     the day, the earliest such bill first (same day: ListNO, then the
//     line's charge number and the batch); a line by sizes takes of a charge
//     what frees a size it is short of, or the quantity of a batch whose
//     quantity holds back a size the batch still has (an unsized charge too);
//   - the batches received after the day are then taken in date order: each
//     takes what was moved on as far as its quantity (and sizes) hold, the
//     charges whose bills may take no later batch first; where it is
//     overdrawn, charges of bills that may take the next batch move on from
//     it (or from a batch before it, one of the charges it took going there
//     instead), the earliest bill first; and so on, as far down the later
//     days as they must, never further;
//   - a line that names its batch, the bill being saved and bills of other
//     depots or materials keep their charges.
//
// So, moved or not, every bill's spread charges stay on batches of its own
// day or before and no batch is charged beyond what it holds, in all or of a
// size. When the batches cannot give what the line is short of, nothing is
// moved. The reads walk the later bills from the first day that may take a
// batch on, through the depot's bills by date, and stop once enough is
// found: the work grows with the charges moved and the bills they are found
// in, not with every later line of the material.
//
// Runs inside the save's (or the settlement bill's) transaction, after its
// depot is locked; the moves are written at once.

#include "core/Allocation.h"
#include "core/DataModule.h"
#include "db/Connection.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace materials {

// The figures of a charge as the moves count them: Qty, then each size in
// the order of the size list, with what one of each counts for in the
// quantity (a foot half a pair).
struct ChargeFields {
    QStringList fields;
    QStringList sizes;
    std::vector<double> weight;
};
ChargeFields ChargeFieldsOf(core::TDM& dm);

// A charge row read under the depot's lock is gone when written (rows: the
// rows the write touched). Every write that removes an outgoing bill's lines
// or charges takes the depot's lock, so this is a safeguard: it throws, and
// nothing of the save lands.
void RequireChargeWritten(int rows);

// The bills of one outgoing table (its master, with the column of its
// issuing depot) of a depot dated from a moment on, oldest first (same
// moment: ListNO), one bill left out: a page at a time, each page read
// through the depot and date on from the last bill read.
class BillPages {
public:
    BillPages(QString master, QString depotField) : m_master(std::move(master)), m_depot(std::move(depotField)) {}
    struct Bill {
        QString listNO;
        QVariant stored;   // Create_Date as read: bound again to read on after it
    };
    // The next page of at most page bills; fewer at the end (done()).
    std::vector<Bill> next(db::Connection& c, const QString& depotNO, const QDateTime& from, const QString& except, int page);
    bool done() const { return m_done; }

private:
    QString m_master, m_depot;
    bool m_done = false;
    QString m_lastList;
    QVariant m_lastStored;
};

class LaterChargeMove {
public:
    struct Scope {
        QString depotNO;
        int goodsNO = 0;
        QDate day;            // the bill's day
        QString listNO;       // the bill being spread: its charges stay
        bool leaveOutOwn = false;   // its stored charges are not counted (the save writes them again)
        QString usedTable;    // what this run took already, per batch (ListNO = listNO)
    };
    LaterChargeMove(core::TDM& dm, Scope scope);

    // dayBatches: every batch of the material in the depot dated up to the
    // day, in the spread's order, with what it has left for the line (Qty
    // and every size); need: the line's fields as it is spread (Qty, or each
    // size), bySizes as the spread takes them. True when the day's batches
    // now cover the line: the moves are written and dayBatches holds what
    // the batches have left after them. False: nothing moved.
    bool run(std::vector<core::AllocCandidate>& dayBatches, const std::vector<std::pair<QString, double>>& need, bool bySizes);

    // Every batch of the material in the depot, oldest first, with what it
    // holds (Qty, then each size), as the run read them; none when it read
    // none. Its moves change no batch: the list holds after them.
    struct Batch {
        qint64 gin = 0;
        QDate day;
        std::vector<double> held;
    };
    const std::vector<Batch>* batches() const { return m_batchesRead ? &m_batches : nullptr; }

private:
    core::TDM& m_dm;
    Scope m_scope;
    std::vector<Batch> m_batches;
    bool m_batchesRead = false;
};

} // namespace materials
