#pragma once
// Whether the batches of one depot and material can carry every spread
// charge on them and a line more, decided as a maximum flow; and where each
// charge then lies. Plain figures in, plain figures out: the reading and
// writing of the charges is ChargeArrangement's (materials/ChargeArrangement.h).
//
// The network. The batches stand in date order. A bill's charges may lie on
// the batches dated on or before its day: a prefix of them, its reach. Each
// kind of charge (by quantity alone, or one size) runs down a chain of nodes,
// one per batch; a group of charges of one reach and kind enters its chain at
// the node of the last batch it reaches and flows down the chain to the
// batch it lies on. A batch takes the charges by quantity from its node of
// the quantity chain, and the charges of a size through an edge that holds
// what it has of the size; everything it takes leaves through an edge that
// holds its quantity. So a flow is an arrangement: no charge on a batch dated
// after its bill, no batch beyond its quantity or any size.
//
// The flow starts from the charges as they lie, and only what is added (the
// line being spread) is pushed in, along shortest augmenting paths: charges
// move only where a path runs through them. Figures are whole units (the
// caller scales them); a size is counted in the quantity it takes of a batch
// (a foot half a pair), so every edge of a size's chain carries one measure.

#include <utility>
#include <vector>

namespace materials::chargeflow {

using Amount = long long;

struct Problem {
    int batches = 0;
    // Kinds of charge: 0 by quantity alone, 1.. a size.
    int kinds = 1;
    // What each batch may carry in all, and of each size (kinds - 1 of them).
    std::vector<Amount> quantityRoom;
    std::vector<std::vector<Amount>> sizeRoom;
    // Charges of one kind whose bills reach batches [0, reach): where they
    // lie (batch, amount) and what more they need.
    struct Group {
        int reach = 0;
        int kind = 0;
        std::vector<std::pair<int, Amount>> lies;
        Amount more = 0;
    };
    std::vector<Group> groups;
    // Takes that must lie on one batch (a line naming it): [batch][kind],
    // empty when none.
    std::vector<std::vector<Amount>> pinned;
};

struct Arrangement {
    // Every group's charges could be laid, what more they needed too.
    bool whole = false;
    // Per group, where its charges lie afterwards (batch, amount), and what
    // of its more found no room.
    std::vector<std::vector<std::pair<int, Amount>>> lies;
    std::vector<Amount> unmet;
    // What the takes that must lie on one batch found room for: [batch][kind]
    // as Problem::pinned (empty when none).
    std::vector<std::vector<Amount>> pinnedIn;
};

// Groups must be one per (reach, kind), each lying only on batches it
// reaches, and the batches must hold what lies on them.
Arrangement Arrange(const Problem& p);

} // namespace materials::chargeflow
