// SPDX-License-Identifier: GPL-3.0-or-later
// Choice of every cell's action and the ranking of its options.
#include <cstring>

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

// The selection with exchange, largest first, over the options in the order alliance 1..F, war
// 1..F, stay: each step scans the positions from its own on and exchanges its entry with the
// first one rated above every entry before it. Each step fixes one position for good, so the
// three steps that settle positions 1..3 give the same three best as the full sort. The ratings
// are scanned as plain doubles, and an entry's kind and position follow from where it started,
// found by undoing the exchanges.
void SelectBest(TCell& C) {
    const int F = C.FrontierCount;
    const int n = 2 * F + 1;
    double value[2 * (FrontierOptions - 1) + 2];
    std::memcpy(value + 1, C.AllianceUtilityOf + 1, F * sizeof(double));
    std::memcpy(value + 1 + F, C.WarUtilityOf + 1, F * sizeof(double));
    value[n] = C.StayUtility;
    // With no frontier only the stay option is there; the places after it stay empty.
    for (int p = n + 1; p <= 3; ++p) value[p] = 0;
    const int steps = 2 * F - 1 < 3 ? 2 * F - 1 : 3;
    int from[3], to[3];
    for (int p = 1; p <= steps; ++p) {
        int b = p;
        double best = value[p];
        // Without branches: which entry leads is hard to foretell.
        for (int q = p + 1; q <= n; ++q) {
            const double v = value[q];
            const bool above = v > best;
            b = above ? q : b;
            best = above ? v : best;
        }
        value[b] = value[p];
        value[p] = best;
        from[p - 1] = p, to[p - 1] = b;
    }
    for (int r = 1; r <= 3; ++r) {
        int start = r;
        for (int s = steps - 1; s >= 0; --s) {
            if (start == from[s])
                start = to[s];
            else if (start == to[s])
                start = from[s];
        }
        TOption& o = C.Ranking[r];
        o.Value = value[r];
        if (start > n)
            o.Index = o.Kind = 0;
        else if (start == n)
            o.Index = 5, o.Kind = OptionStay;
        else if (start > F)
            o.Index = start - F, o.Kind = OptionWar;
        else
            o.Index = start, o.Kind = OptionAlliance;
    }
}

}  // namespace

void RankOptions(TWorld& w) {
    for (int i = 1; i < CellSlots; ++i) {
        TCell& C = w.Cells[i];
        if (RanksByDefault(C)) {
            // The selection takes the stay option first (moving the alliance option of position
            // 1 to its place) and then, all the rest being equal, positions 2 and 3 in order.
            C.Ranking[1] = {C.StayUtility, 5, OptionStay};
            C.Ranking[2] = {C.AllianceUtilityOf[2], 2, OptionAlliance};
            C.Ranking[3] = {C.AllianceUtilityOf[3], 3, OptionAlliance};
            continue;
        }
        SelectBest(C);
    }
}

}  // namespace quorvath
