// The arrangement of a material's charges over its batches as a maximum
// flow: plain figures (units), no database.

#include "materials/ChargeFlow.h"

#include <gtest/gtest.h>

#include <map>

using materials::chargeflow::Amount;
using materials::chargeflow::Arrange;
using materials::chargeflow::Problem;

namespace {

// Batches in date order: quantity, then what they have of sizes 1 and 2.
struct B {
    Amount qty, s1, s2;
};
// A group: reach, kind (0 quantity, 1 and 2 the sizes), where it lies
// (batch -> amount), what more it needs.
struct G {
    int reach, kind;
    std::map<int, Amount> lies;
    Amount more;
};

Problem problem(const std::vector<B>& batches, const std::vector<G>& groups)
{
    Problem p;
    p.batches = static_cast<int>(batches.size());
    p.kinds = 3;
    for (const B& b : batches) {
        p.quantityRoom.push_back(b.qty);
        p.sizeRoom.push_back({ b.s1, b.s2 });
    }
    for (const G& g : groups) {
        Problem::Group pg;
        pg.reach = g.reach;
        pg.kind = g.kind;
        pg.lies.assign(g.lies.begin(), g.lies.end());
        pg.more = g.more;
        p.groups.push_back(pg);
    }
    return p;
}

} // namespace

// Each case: batches, groups (the last one the line added), whether the
// flow is whole, and where each group lies afterwards (batch -> amount).
TEST(ChargeFlow, ALineIsLaidExactlyWhereSomeArrangementHoldsEveryCharge)
{
    const struct Case {
        const char* name;
        std::vector<B> batches;
        std::vector<G> groups;
        bool whole;
        std::vector<std::map<int, Amount>> after;
    } cases[] = {
        // R1 10 (s2 10), R2 20 (s1 19, s2 1); an unsized charge of 10 on R1;
        // a line of size 2 of 5 reaching both: it takes R2's one of the
        // size and 4 of R1, whose unsized charge gives way by those 4.
        { "an unsized charge gives way to a size",
          { { 10, 0, 10 }, { 20, 19, 1 } },
          { { 2, 0, { { 0, 10 } }, 0 }, { 2, 2, {}, 5 } },
          true,
          { { { 0, 6 }, { 1, 4 } }, { { 0, 4 }, { 1, 1 } } } },
        // R1 20 (s1 10 s2 10), R2 10 (s1 10): size 2 of 10 on R1 (its bill
        // reaches R2), unsized 10 on R1 (reaches R2); a line of 10 unsized
        // reaching R1 only: the unsized charge moves to R2.
        { "a later unsized charge moves on to the batch its day reaches",
          { { 20, 10, 10 }, { 10, 10, 0 } },
          { { 2, 2, { { 0, 10 } }, 0 }, { 2, 0, { { 0, 10 } }, 0 }, { 1, 0, {}, 10 } },
          true,
          { { { 0, 10 } }, { { 1, 10 } }, { { 0, 10 } } } },
        // Nothing can give way: the line (with a charge of its day) finds
        // 5 of its 10.
        { "no arrangement holds it",
          { { 10, 0, 0 }, { 10, 0, 0 } },
          { { 1, 0, { { 0, 5 } }, 0 }, { 2, 0, { { 1, 10 } }, 10 } },
          false,
          { { { 0, 5 } }, { { 0, 5 }, { 1, 10 } } } },
        // A size beyond what any batch reached has of it.
        { "a size no batch of the day has",
          { { 10, 5, 5 }, { 10, 10, 0 } },
          { { 1, 2, {}, 6 } },
          false,
          { { { 0, 5 } } } },
        // Charges that need not move stay where they lie; the line goes
        // where there is room.
        { "room left: nothing moves",
          { { 10, 0, 0 }, { 10, 0, 0 } },
          { { 1, 0, { { 0, 4 } }, 0 }, { 2, 0, { { 1, 3 } }, 6 } },
          true,
          { { { 0, 4 } }, { { 1, 9 } } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto a = Arrange(problem(c.batches, c.groups));
        EXPECT_EQ(a.whole, c.whole);
        ASSERT_EQ(a.lies.size(), c.after.size());
        for (size_t g = 0; g < c.after.size(); ++g) {
            std::map<int, Amount> got;
            for (const auto& [b, amount] : a.lies[g])
                got[b] += amount;
            std::map<int, Amount> want;
            for (const auto& [b, amount] : c.after[g])
                if (amount != 0)
                    want[b] = amount;
            EXPECT_EQ(got, want) << "group " << g;
        }
    }
}
