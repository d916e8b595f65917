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

// EvaluateLottery with the alliance members of cell's state given as a bit set. The rows of
// OutcomeIncome and OutcomeWealth are written only with fillTables: a turn reads only the
// utilities.
void EvaluateLotteryOf(TWorld& w, int cell, int partner, std::uint64_t allianceMembers, bool fillTables = false);

}  // namespace quorvath
