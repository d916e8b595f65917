// The alliance members of every state as bit sets, indexed by capital id. Capital and InAlliance
// change only in the actions, so one index serves a whole evaluation phase instead of a scan of
// all cells per lottery.
#pragma once

#include <cstdint>

#include "world/world.h"

namespace quorvath {

struct TAllianceIndex {
    std::uint64_t Members[CellSlots] = {};  // bit j: cell j is an alliance member of the state
};

inline void BuildAllianceIndex(const TWorld& w, TAllianceIndex& index) {
    for (std::uint64_t& m : index.Members) m = 0;
    for (int j = 1; j < CellSlots; ++j)
        if (w.Cells[j].InAlliance) index.Members[w.Cells[j].Capital] |= std::uint64_t{1} << j;
}

// The pooled alliance yield that every member of a state receives, the rounded mean of its
// members' yields, indexed by capital id (0 where a state has no members). It reads the draws,
// altruism, resources and influence besides the alliance index, so it is built again in each
// phase that computes reserves.
struct TAlliancePools {
    double Share[CellSlots] = {};
};

void BuildAlliancePools(const TWorld& w, TAlliancePools& pools);

// ComputeReserve with the alliance pools of the phase.
double ComputeReserveWith(TWorld& w, int cell, const TAlliancePools& pools);

// EvaluateLottery with the alliance members of cell's state given as a bit set. The rows of
// OutcomeIncome and OutcomeWealth are written only with fillTables: a turn reads only the
// utilities.
void EvaluateLotteryOf(TWorld& w, int cell, int partner, std::uint64_t allianceMembers, bool fillTables = false);

// The classes of a lottery's outcomes by the number of used slots: outcomes of one pattern of
// the used slots with the same number of the other slots struck, which share a probability
// wherever every outcome's probability is the one of its number of strikes (ByCount, as
// BuildOutcomeTable makes them). Each list is padded to a multiple of 4 with classes of weight 0.
struct TOutcomeClasses {
    bool ByCount;
    int Count[SlotMax + 1];
    int Pattern[SlotMax + 1][OutcomeCount];
    double Probability[SlotMax + 1][OutcomeCount];
    double Weight[SlotMax + 1][OutcomeCount];  // outcomes in the class
    int Of[SlotMax + 1][OutcomeCount];         // the class of each outcome
};

// The classes of the world's outcome table (kept per thread until the table changes).
const TOutcomeClasses& OutcomeClassesOf(const TWorld& w);

// The expected utility of cell's lottery with partner (0 for none): ClearLotterySlots,
// EvaluateLotteryOf and ExpectedUtility in one, exact to the bit, but the rows of the outcomes
// are not written (a turn reads only the expected utility; EvaluateLottery fills them).
double LotteryUtility(TWorld& w, int cell, int partner, std::uint64_t allianceMembers, const TOutcomeClasses& classes);

}  // namespace quorvath
