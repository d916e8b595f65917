// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
#include "world/world.h"

#include <cmath>
#include <cstring>

#include "world/numeric.h"
#include "world/tables.h"

namespace quorvath {

// Only the means, spreads and cell size depart from TParams' member defaults; the real-valued
// parameters keep the values declared in TParams.
TParams DefaultParams() {
    TParams p;
    p.ResourceMean = 7;
    p.ResourceSpread = 2;
    p.AltruismMean = 7;
    p.AltruismSpread = 2;
    p.CellSize = 50;
    return p;
}

// Zeroes every byte, generator state and turn counter included, then restores TParams' member
// defaults (cell size 20, means 5), not those of DefaultParams.
void ClearWorld(TWorld& w) {
    std::memset(static_cast<void*>(&w), 0, sizeof w);
    w.Params = TParams{};
}

void BuildOutcomeTable(TWorld& w) {
    const double p = w.Params.CatastropheProbability;
    // At p = 0 or 1 the whole weight goes exactly to pattern 0, with no strike, or to pattern 31,
    // with all five struck.
    if (p == 0 || p == 1) {
        for (double& e : w.OutcomeProbability) e = 0;
        w.OutcomeProbability[p == 0 ? 0 : OutcomeCount - 1] = 1;
        return;
    }
    for (int k = 0; k < OutcomeCount; ++k) {
        const int m = __builtin_popcount(static_cast<unsigned>(k));
        w.OutcomeProbability[k] =
            static_cast<double>(std::pow(1 - static_cast<ld>(p), static_cast<ld>(5 - m)) *
                                std::pow(static_cast<ld>(p), static_cast<ld>(m)));
    }
}

namespace {

// One draw of the polar method; returns the pair (u1 * f, u2 * f).
void NormalPair(TRandom& g, double& z1, double& z2) {
    double u1, u2, s;
    // Redrawn until 0 < s < 1, as the polar method needs; s = 0 would make log(s) infinite, and r
    // % 30000 maps onto -1 .. 1 - 1/15000 in steps of 1/15000.
    do {
        const unsigned r1 = Random31(g);
        const unsigned r2 = Random31(g);
        u1 = static_cast<double>(2 * static_cast<ld>(r1 % 30000) / 30000 - 1);
        u2 = static_cast<double>(2 * static_cast<ld>(r2 % 30000) / 30000 - 1);
        s = static_cast<double>(static_cast<ld>(u1) * u1 + static_cast<ld>(u2) * u2);
    } while (!(0 < s && s < 1));
    const double f = static_cast<double>(std::sqrt(-2 * std::log(static_cast<ld>(s)) / s));
    z1 = static_cast<double>(static_cast<ld>(u1) * f);
    z2 = static_cast<double>(static_cast<ld>(u2) * f);
}

// z * spread + mean, limited to 1..10.
double Endowment(double z, int spread, int mean) {
    double a = static_cast<double>(static_cast<ld>(z) * spread + mean);
    // The negated test also sends a NaN to 1. Spread 2, mean 7 and z = 2.5 give 12, which is cut
    // to 10.
    if (!(a >= 1)) a = 1;
    if (a > 10) a = 10;
    return a;
}

void ResetCell(TWorld& w, TCell& c) {
    c.FrontierCount = 6;
    c.WarUtility = -1;
    c.WarTarget = 0;
    c.AllianceUtility = -1;
    c.AllianceTarget = 0;
    c.Conquered = false;
    const unsigned r = Random31(w.Rng);
    c.Influence = Round2(static_cast<double>(static_cast<ld>(r % 100) / 100));
    c.Population = 100;
    c.Gdp = 0;
    c.AtWar = false;
    c.Reserve = 0;
    c.PrevReserve = 0;
    c.Discontent = 0;
    c.IsVassal = false;
    c.HasVassals = false;
    c.InAlliance = false;
    c.IdleUtility = -1;
    c.AllyCount = 0;
    c.VassalCount = 0;
}

}  // namespace

void BuildWorld(TWorld& w, std::uint32_t seed, const TWorldSetup& setup) {
    Seed(w.Rng, seed);
    w.TurnCount = 0;
    TParams& P = w.Params;
    P.CellSize = setup.CellSize;
    int x = 240;
    int y = 10;
    // A cell size of 50 gives a pitch of 86 between centres in a row and rows 75 apart.
    const int pitch = static_cast<int>(std::sqrt(static_cast<ld>(3)) * P.CellSize);
    int d = 1;
    BuildOutcomeTable(w);

    for (int i = 1; i < CellSlots; ++i) ResetCell(w, w.Cells[i]);

    int r = 4;
    int p = 1;
    for (int q = 0; q < RowCount; ++q) {
        y = static_cast<int>(y + 1.5 * static_cast<ld>(P.CellSize));
        // The shift uses the previous row's d: rows of 4, 5, 6 and 7 cells each start half a pitch
        // further left than the one before, and the following rows, one cell shorter each, start
        // half a pitch further right.
        x = x - d * pitch / 2;
        d = q < 3 ? 1 : -1;
        for (int k = 0; k < r; ++k, ++p) {
            TCell& c = w.Cells[p];
            c.Id = p;
            c.X = x + k * pitch;
            c.Y = y;
            c.Capital = p;
            ComputeNeighbours(p, q, k, r, c.Neighbours);

            P.ResourceSpread = setup.ResourceSpread;
            P.ResourceMean = setup.ResourceMean;
            double z1, z2;
            // Resources use the first normal of this pair and altruism the second of a new pair;
            // every draw of a cell shifts the generator stream for all later cells.
            NormalPair(w.Rng, z1, z2);
            const double a = Endowment(z1, P.ResourceSpread, P.ResourceMean);
            c.Resources = static_cast<int>(static_cast<ld>(a) + 0.5);

            P.AltruismSpread = setup.AltruismSpread;
            P.AltruismMean = setup.AltruismMean;
            NormalPair(w.Rng, z1, z2);
            const double b = Endowment(z2, P.AltruismSpread, P.AltruismMean);
            // Rounds to one decimal: 6.37 becomes 6.4.
            c.Altruism = static_cast<double>(std::floor(10 * static_cast<ld>(b) + 0.5) / 10);

            c.Cruelty = static_cast<int>(Random31(w.Rng) % 9) + 1;
            c.Marker = static_cast<int>(Random31(w.Rng) % 9) + 1;
        }
        r += d;
    }
}

void ApplyParametersReseed(TWorld& w, std::uint32_t seed) {
    BuildOutcomeTable(w);
    Seed(w.Rng, seed);
    for (int i = 0; i < 5; ++i) {
        // Draws may repeat, so fewer than five distinct cells can change.
        const int id = Rand(w.Rng) % 35 + 1;
        w.Cells[id].Altruism = 9.0;
    }
}

void ApplyOk(TWorld& w, const TOkPress& ok) {
    // Runs before the press's values are stored, so the outcome table follows the catastrophe
    // probability held before this press.
    ApplyParametersReseed(w, ok.Seed);
    const int cellSize = w.Params.CellSize;
    w.Params = ok.Params;
    w.Params.CellSize = cellSize;
}

}  // namespace quorvath
