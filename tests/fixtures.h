// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// Small helpers shared by the model's tests: worlds on the heap, a neutral board to build cases
// on, and control over the generator's next draw.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/engine.h"
#include "world/numeric.h"
#include "world/random.h"
#include "world/world.h"

namespace quorvath::test {

// The board's neighbours as a literal table (0 = none), rows of ids 1..37, directions 1..6.
// clang-format off
inline constexpr int LiteralNeighbours[CellSlots][7] = {
    {0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 2, 5, 6}, {0, 0, 0, 1, 3, 6, 7}, {0, 0, 0, 2, 4, 7, 8}, {0, 0, 0, 3, 0, 8, 9},  // row 1
    {0, 0, 1, 0, 6, 10, 11}, {0, 1, 2, 5, 7, 11, 12}, {0, 2, 3, 6, 8, 12, 13}, {0, 3, 4, 7, 9, 13, 14}, {0, 4, 0, 8, 0, 14, 15},  // row 2
    {0, 0, 5, 0, 11, 16, 17}, {0, 5, 6, 10, 12, 17, 18}, {0, 6, 7, 11, 13, 18, 19}, {0, 7, 8, 12, 14, 19, 20}, {0, 8, 9, 13, 15, 20, 21}, {0, 9, 0, 14, 0, 21, 22},  // row 3
    {0, 0, 10, 0, 17, 23, 0}, {0, 10, 11, 16, 18, 24, 23}, {0, 11, 12, 17, 19, 25, 24}, {0, 12, 13, 18, 20, 26, 25}, {0, 13, 14, 19, 21, 27, 26}, {0, 14, 15, 20, 22, 28, 27}, {0, 15, 0, 21, 0, 0, 28},  // row 4
    {0, 17, 16, 0, 24, 29, 0}, {0, 18, 17, 23, 25, 30, 29}, {0, 19, 18, 24, 26, 31, 30}, {0, 20, 19, 25, 27, 32, 31}, {0, 21, 20, 26, 28, 33, 32}, {0, 22, 21, 27, 0, 0, 33},  // row 5
    {0, 24, 23, 0, 30, 34, 0}, {0, 25, 24, 29, 31, 35, 34}, {0, 26, 25, 30, 32, 36, 35}, {0, 27, 26, 31, 33, 37, 36}, {0, 28, 27, 32, 0, 0, 37},  // row 6
    {0, 30, 29, 0, 35, 0, 0}, {0, 31, 30, 34, 36, 0, 0}, {0, 32, 31, 35, 37, 0, 0}, {0, 33, 32, 36, 0, 0, 0},  // row 7
};
// clang-format on

// A world built as the window builds it at start-up, with the given seed and parameters.
inline std::unique_ptr<TWorld> MakeWorld(std::uint32_t seed = 1, const TParams& params = DefaultParams()) {
    auto w = std::make_unique<TWorld>();
    ClearWorld(*w);
    w->Params = params;
    TWorldSetup setup;
    setup.CellSize = params.CellSize;
    setup.ResourceSpread = params.ResourceSpread;
    setup.ResourceMean = params.ResourceMean;
    setup.AltruismSpread = params.AltruismSpread;
    setup.AltruismMean = params.AltruismMean;
    BuildWorld(*w, seed, setup);
    return w;
}

// The frontiers of every state, as the start of a turn leaves them.
inline void RebuildFrontiers(TWorld& w) {
    for (int i = 1; i < CellSlots; ++i) {
        TCell& c = w.Cells[i];
        c.FrontierCount = 6;
        for (int n = 1; n <= 6; ++n) c.Frontier[n] = c.Neighbours[n];
    }
    for (int i = 1; i < CellSlots; ++i) RebuildFrontier(w, i);
}

// A constructed world whose every cell is a lone capital with round, equal values: a quiet
// background on which a test sets only the fields its case is about.
inline std::unique_ptr<TWorld> MakeNeutralWorld() {
    auto w = MakeWorld(1);
    w->TurnCount = 1;
    for (int i = 1; i < CellSlots; ++i) {
        TCell& c = w->Cells[i];
        c.Capital = i;
        c.Resources = 5;
        c.Altruism = 5;
        c.Cruelty = 5;
        c.Marker = 5;
        c.Influence = 0;
        c.Reserve = 0;
        c.PrevReserve = 0;
        c.Population = 100;
        c.Gdp = 10;
        c.Draw1 = 0.5;  // a good year with the default probability
        c.Draw2 = 0.5;
        c.Discontent = 0;
        c.InAlliance = c.IsVassal = c.HasVassals = c.Conquered = c.AtWar = false;
        c.AllyCount = c.VassalCount = 0;
        c.WarTarget = c.AllianceTarget = 0;
        c.Action = ActionNone;
    }
    RebuildFrontiers(*w);
    return w;
}

// Puts the generator into a state whose next Random31 value is m modulo 100.
inline void SetNextDraw(TWorld& w, unsigned m) {
    for (std::uint64_t s = 1;; ++s) {
        TRandom probe{s * 0x9E3779B97F4A7C15ull};
        if (Random31(probe) % 100 == m) {
            w.Rng.State = s * 0x9E3779B97F4A7C15ull;
            return;
        }
    }
}

// The n-th value (from 1) that Random31 would give from the generator's present state.
inline std::uint32_t PeekRandom31(TRandom g, int n) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = Random31(g);
    return v;
}

}  // namespace quorvath::test
