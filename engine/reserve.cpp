// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The economy of a turn: a cell's reserve with tribute, alliance pooling and plunder, and the
// expected transfer balance used by the war evaluation.
#include <algorithm>

#include "engine/alliance_index.h"
#include "engine/economy.h"
#include "engine/engine.h"
#include "world/tables.h"

namespace quorvath {

void BuildAlliancePools(const TWorld& w, TAlliancePools& pools) {
    const TEconomy e(w);
    double sum[CellSlots] = {};
    int count[CellSlots] = {};
    for (std::uint64_t& v : pools.Vassals) v = 0;
    // Each state's members in increasing id order, as the pool adds them.
    for (int j = 1; j < CellSlots; ++j) {
        const TCell& J = w.Cells[j];
        if (J.IsVassal) pools.Vassals[J.Capital] |= std::uint64_t{1} << j;
        if (!J.InAlliance) continue;
        sum[J.Capital] = static_cast<double>(static_cast<ld>(sum[J.Capital]) + e.AllianceYield(J));
        ++count[J.Capital];
    }
    for (int k = 1; k < CellSlots; ++k)
        pools.Share[k] = count[k] == 0 ? 0 : Round2(static_cast<double>(sum[k] / static_cast<ld>(count[k])));
}

double ComputeReserve(TWorld& w, int cell) {
    TAlliancePools pools;
    BuildAlliancePools(w, pools);
    return ComputeReserveWith(w, cell, pools);
}

double ComputeReserveWith(TWorld& w, int cell, const TAlliancePools& pools) {
    TCell& C = w.Cells[cell];
    const TEconomy e(w);
    const bool bad = e.BadYear(C);
    C.Transfer = 0;

    // Tribute paid: never more than the vassal's income.
    if (C.IsVassal) {
        const double own = C.AtWar ? e.WarIncome(C) : e.PeaceIncome(C);
        C.Transfer = static_cast<double>(static_cast<ld>(C.Transfer) - std::min(e.TributeDue(C), own));
    }

    // Tribute received from every vassal of the state, divided by its distance. A cell never
    // receives tribute from itself (a vassal that holds vassals would divide by 0).
    if (C.HasVassals) {
        for (std::uint64_t m = pools.Vassals[C.Capital] & ~(std::uint64_t{1} << cell); m != 0; m &= m - 1) {
            const int j = __builtin_ctzll(m);
            const TCell& J = w.Cells[j];
            const double d = Distance(cell, j);
            const double ownJ = C.AtWar ? e.WarIncome(J) : e.PeaceIncome(J);
            C.Transfer = static_cast<double>(C.Transfer + std::min(e.TributeDue(J), ownJ) / static_cast<ld>(d));
        }
    }

    // Alliance pool: each member receives the rounded mean yield and gives up its own.
    // A member counts itself, so its state's pool is never empty.
    if (C.InAlliance) {
        C.Transfer = static_cast<double>(static_cast<ld>(C.Transfer) + pools.Share[C.Capital]);
        const ld rawYield = bad ? e.Survival(C) * static_cast<ld>(C.Resources) : static_cast<ld>(C.Resources);
        C.Transfer = static_cast<double>(C.Transfer - rawYield);
    }

    if (C.AtWar && C.Conquered) {
        // A conquered cell carries nothing of its previous reserve.
        const ld yield = bad ? static_cast<ld>(C.Resources) * e.Survival(C) : static_cast<ld>(C.Resources);
        return static_cast<double>(yield + C.Transfer);
    }
    if (C.AtWar) {
        // Plunder from the war target, won or lost. A cell attacked without ever having chosen a
        // target has WarTarget 0: distance 1, and record 0 yields no plunder.
        const int T = C.WarTarget;
        const TCell& Tc = w.Cells[T];
        const ld dG = static_cast<ld>(T == 0 ? 1 : Distance(cell, T)) * e.G;
        const ld plunder = bad ? e.C * Tc.PrevReserve * e.Survival(Tc) / dG : e.C * Tc.PrevReserve / dG;
        C.Transfer = static_cast<double>(C.Transfer + plunder);
        const double s = e.Survival(C);
        const ld result = bad ? e.C * C.PrevReserve * s / dG + s * static_cast<ld>(C.Resources) + C.Transfer
                              : e.C * C.PrevReserve / dG + C.Resources + C.Transfer;
        return static_cast<double>(result);
    }
    return static_cast<double>(static_cast<ld>(e.PeaceIncome(C)) + C.Transfer);
}

double TransferBalance(const TWorld& w, int cell) {
    TAllianceIndex index;
    BuildAllianceIndex(w, index);
    TAlliancePools pools;
    BuildAlliancePools(w, pools);
    return TransferBalanceWith(w, cell, index, pools);
}

double TransferBalanceWith(const TWorld& w, int cell, const TAllianceIndex& index, const TAlliancePools& pools) {
    const TCell& C = w.Cells[cell];
    const ld p = w.Params.CatastropheProbability;
    double b = 0;
    if (C.InAlliance) {
        int n = 0;
        // The state's members in increasing id order.
        for (std::uint64_t m = index.Members[C.Capital]; m != 0; m &= m - 1) {
            const TCell& J = w.Cells[__builtin_ctzll(m)];
            ++n;
            b = static_cast<double>(b + (J.Altruism + static_cast<ld>(5)) * 0.1 * J.Resources * (1 - p * J.Influence));
        }
        if (n != 0) b = Round2(static_cast<double>(b / static_cast<ld>(n)));
        b = static_cast<double>(b - (1 - p * C.Influence) * static_cast<ld>(C.Resources));
    }
    if (C.HasVassals) {
        const ld tribute = w.Params.TributePercent;
        for (std::uint64_t m = pools.Vassals[C.Capital] & ~(std::uint64_t{1} << cell); m != 0; m &= m - 1) {
            const int j = __builtin_ctzll(m);
            const TCell& J = w.Cells[j];
            b = static_cast<double>(b + (1 - static_cast<ld>(J.Discontent)) * J.Resources * 0.01 * tribute /
                                            static_cast<ld>(Distance(j, cell)));
        }
    }
    return b;
}

}  // namespace quorvath
