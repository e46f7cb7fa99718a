#pragma once
// The arrangement of one depot's material decided by a maximum flow (the
// ledger read by day, with the stock test on).
//
// LaterChargeMove walks the later bills and moves their spread charges on
// down the later days. Where a line by sizes and charges by quantity meet
// on one batch (a batch whose quantity is held by an unsized charge while a
// size it has is wanted, or the reverse), the walk may find no arrangement
// though one exists. Then this decides: every spread charge on the batches
// of the material in the depot (of any day, the bill's earlier lines of this
// run among them) and the line being spread go into one network
// (materials/ChargeFlow.h), and the line is refused exactly when no
// arrangement puts every charge on batches of its bill's day or before with
// no batch beyond its quantity or any size. Lines naming their batch,
// charges below 0 and charges not as a spread leaves them (on a batch dated
// after their bill, or a quantity not that of their sizes) stay where they
// are and only take room. At settlement the bill's lines charged before
// stand in the run's charges (Settle.h), and move as its earlier lines do.
//
// Where one exists, the charges that must move move (as few as the flow's
// shortest paths make them: it starts from the charges as they lie) and are
// written at once, each line keeping one row per batch; the bill's own
// earlier lines are changed in the run's charges and scratch table. Runs
// inside the save's (or the settlement bill's) transaction after its depot
// is locked, as LaterChargeMove does.

#include "core/Allocation.h"
#include "core/DataModule.h"
#include "db/Dataset.h"
#include "materials/LaterCharges.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace materials {

// What the best arrangement of the depot's charges leaves a bill's lines
// naming one batch, where their takes do not all fit there: the batch's
// quantity, their sizes aside; each size they take; and their takes whole
// (each with its sizes).
struct NamedRoom {
    double qty = 0;
    QHash<QString, double> sizes;
    double whole = 0;
};
using NamedBatchRoom = QHash<qint64, NamedRoom>;

class ChargeArrangement {
public:
    // The depot and material, the bill's day, the bill being spread, and
    // the run's scratch table, as for the walk.
    using Scope = LaterChargeMove::Scope;
    ChargeArrangement(core::TDM& dm, Scope scope);

    // runCharges: the charge rows of this run so far (DetailNO2, GIN_ID,
    // Qty, sizes); need: the line's fields as spread (Qty, or each size).
    // True: arranged; takes holds what the line takes of each batch (Qty and
    // every size), the moves are written. False: nothing changed.
    // dayRoom: the day's batches with what each has free (less every other
    // charge on it and this run's takes), as read with nothing moved since;
    // none: the flow reads it. batches: every batch of the material in the
    // depot as the walk read them (none: the flow reads them).
    bool run(db::Dataset& runCharges, const std::vector<std::pair<QString, double>>& need, bool bySizes,
             std::vector<core::AllocCandidate>& takes, const std::vector<core::AllocCandidate>* dayRoom = nullptr,
             const std::vector<LaterChargeMove::Batch>* batches = nullptr);

    // After a refusal: the first field of the line no arrangement covers and
    // what the best one gives of it; namedLater when bills dated later
    // naming their batches (选取库存明细) hold what is missing.
    struct Short {
        QString field;
        double given = 0;
        bool namedLater = false;
    };
    const std::optional<Short>& shortfall() const { return m_short; }

    // After the bill's named takes found no arrangement (run with no need):
    // per batch they name, what the best arrangement leaves them of it.
    const NamedBatchRoom& namedRoom() const { return m_namedRoom; }

private:
    core::TDM& m_dm;
    Scope m_scope;
    std::optional<Short> m_short;
    NamedBatchRoom m_namedRoom;
};

} // namespace materials
