// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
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
// phase that computes reserves. With it go the vassals of every state, which the tribute reads.
struct TAlliancePools {
    double Share[CellSlots] = {};
    std::uint64_t Vassals[CellSlots] = {};  // bit j: cell j is a vassal of the state, by capital id
};

void BuildAlliancePools(const TWorld& w, TAlliancePools& pools);

// ComputeReserve with the alliance pools of the phase.
double ComputeReserveWith(TWorld& w, int cell, const TAlliancePools& pools);

// TransferBalance with the alliance index and pools of the phase.
double TransferBalanceWith(const TWorld& w, int cell, const TAllianceIndex& index, const TAlliancePools& pools);

}  // namespace quorvath
