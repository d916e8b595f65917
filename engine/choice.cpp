// SPDX-License-Identifier: GPL-3.0-or-later
// Choice of every cell's action and the ranking of its options.
#include <cstring>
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

namespace {

// The option at position o of the cell's table of options: alliances at 1..F, wars at F+1..2F,
// staying at 2F+1.
TOption TableOption(const TCell& C, int o) {
    const int F = C.FrontierCount;
    if (o <= F) return {C.AllianceUtilityOf[o], static_cast<double>(o), OptionAlliance};
    if (o <= 2 * F) return {C.WarUtilityOf[o - F], static_cast<double>(o - F), OptionWar};
    return {C.StayUtility, 5, OptionStay};
}

}  // namespace

void RankOptions(TWorld& w) {
    // The selection runs over the values alone; the exchanges it makes are recorded, and undone
    // backwards to find where the options that end at positions 1..3 stood in the table.
    double value[2 * (FrontierOptions - 1) + 2];
    const TCell* lastSelected = nullptr;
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
        std::memcpy(value + 1, C.AllianceUtilityOf + 1, F * sizeof(double));
        std::memcpy(value + F + 1, C.WarUtilityOf + 1, F * sizeof(double));
        const int n = 2 * F + 1;
        value[n] = C.StayUtility;
        // Selection with exchange, largest first. Each step fixes one position for good, so the
        // three steps that settle positions 1..3 give the same three best as the full sort.
        const int steps = 2 * F - 1 < 3 ? 2 * F - 1 : 3;
        int swapped[4];
        for (int p = 1; p <= steps; ++p) {
            int b = p;
            for (int q = p + 1; q <= n; ++q)
                if (value[q] > value[b]) b = q;
            std::swap(value[p], value[b]);
            swapped[p] = b;
        }
        for (int r = 1; r <= 3; ++r) {
            int o = r;
            for (int p = steps; p >= 1; --p) o = o == p ? swapped[p] : o == swapped[p] ? p : o;
            // A capital without a frontier has a table of one entry: positions 2 and 3 keep what
            // the cell selected before left there.
            if (o > n) {
                if (lastSelected) C.Ranking[r] = lastSelected->Ranking[r];
                continue;
            }
            C.Ranking[r] = TableOption(C, o);
        }
        lastSelected = &C;
    }
}

}  // namespace quorvath
