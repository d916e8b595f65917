// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// Choice of every cell's action and the ranking of its options.
#include <utility>

#include "engine/engine.h"

namespace quorvath {

void ChooseActions(TWorld& w) {
    for (int i = 1; i < CellSlots; ++i) {
        TCell& C = w.Cells[i];
        const double W = C.WarUtility, A = C.AllianceUtility, I = C.IdleUtility;
        // Strict comparisons: a shared largest utility leaves the action at 0.
        if (W > A && W > I) C.Action = ActionWar;
        if (A > I && A > W) C.Action = ActionAlliance;
        if (I > A && I > W) C.Action = ActionIdle;
    }
}

namespace {

// Whether every frontier option of the cell is rated -1 (as for every cell that is no capital)
// while staying is rated above it, with at least three frontier positions.
bool RanksByDefault(const TCell& C) {
    if (C.FrontierCount < 3 || !(C.StayUtility > -1)) return false;
    bool all = true;
    for (int j = 1; j <= C.FrontierCount; ++j) all &= (C.AllianceUtilityOf[j] == -1) & (C.WarUtilityOf[j] == -1);
    return all;
}

}  // namespace

void RankOptions(TWorld& w) {
    TOption table[2 * (FrontierOptions - 1) + 2];
    for (int i = 1; i < CellSlots; ++i) {
        TCell& C = w.Cells[i];
        const int F = C.FrontierCount;
        if (RanksByDefault(C)) {
            // The selection takes the stay option first (moving the alliance option of position
            // 1 to its place) and then, all the rest being equal, positions 2 and 3 in order.
            C.Ranking[1] = {C.StayUtility, 5, OptionStay};
            C.Ranking[2] = {C.AllianceUtilityOf[2], 2, OptionAlliance};
            C.Ranking[3] = {C.AllianceUtilityOf[3], 3, OptionAlliance};
            continue;
        }
        for (int j = 1; j <= F; ++j) {
            table[j] = {C.AllianceUtilityOf[j], static_cast<double>(j), OptionAlliance};
            table[F + j] = {C.WarUtilityOf[j], static_cast<double>(j), OptionWar};
        }
        const int n = 2 * F + 1;
        table[n] = {C.StayUtility, 5, OptionStay};
        // Selection with exchange, largest first. Each step fixes one position for good, so the
        // three steps that settle positions 1..3 give the same three best as the full sort.
        const int steps = 2 * F - 1 < 3 ? 2 * F - 1 : 3;
        for (int p = 1; p <= steps; ++p) {
            int b = p;
            for (int q = p + 1; q <= n; ++q)
                if (table[q].Value > table[b].Value) b = q;
            std::swap(table[p], table[b]);
        }
        for (int r = 1; r <= 3; ++r) C.Ranking[r] = table[r];
    }
}

}  // namespace quorvath
