// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// What must hold in every world after every turn: many random worlds with random sane parameters,
// played for hundreds of turns.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <string>

#include "engine/engine.h"
#include "tests/fixtures.h"

using namespace quorvath;
using namespace quorvath::test;

namespace {

// Describes the first broken invariant of the world, or returns an empty text.
std::string BrokenInvariant(const TWorld& w) {
    // Slot 0 is compared byte for byte with an all-zero cell image, so a write to any of its bytes
    // counts as a broken invariant.
    TCell zero;
    std::memset(static_cast<void*>(&zero), 0, sizeof zero);
    if (std::memcmp(&w.Cells[0], &zero, sizeof zero) != 0) return "slot 0 was written";
    // The checks run in order and the first failure is returned, prefixed with "cell i: ", so a
    // failing test names one cell and one field.
    for (int i = 1; i < CellSlots; ++i) {
        const TCell& c = w.Cells[i];
        std::ostringstream why;
        why << "cell " << i << ": ";
        if (c.Id != i) return why.str() + "Id";
        // Capital must be a real cell id from 1 to CellCount; a lone capital holds its own id.
        if (c.Capital < 1 || c.Capital > CellCount) return why.str() + "Capital " + std::to_string(c.Capital);
        if (c.AllyCount < 0) return why.str() + "AllyCount below 0";
        if (c.VassalCount < 0) return why.str() + "VassalCount below 0";
        // Written as !(x >= 10) rather than x < 10, so a NaN population fails too, since every
        // comparison with NaN is false; the same form guards the checks that follow.
        if (!(c.Population >= 10)) return why.str() + "Population below 10";
        if (!(c.Altruism >= 0.1 && c.Altruism <= 10)) return why.str() + "Altruism out of 0.1..10";
        if (!(c.Gdp >= 0)) return why.str() + "Gdp below 0";
        if (c.Action < ActionNone || c.Action > ActionWar) return why.str() + "Action";
        if (c.Resources < 1 || c.Resources > 10) return why.str() + "Resources";
        // Draws, idle utility and discontent are held to their ranges only once a turn has run;
        // the world just built is checked with TurnCount 0.
        if (w.TurnCount > 0) {
            if (!(c.Draw1 >= 0 && c.Draw1 <= 0.99 && c.Draw2 >= 0 && c.Draw2 <= 0.99)) return why.str() + "draws";
            if (!(c.IdleUtility >= 0)) return why.str() + "IdleUtility below 0";
            if (!(c.Discontent >= 0 && c.Discontent < 1)) return why.str() + "Discontent out of 0..1";
        }
        // Any infinity or NaN among these real fields fails, including the values of the top three
        // ranking entries.
        const double reals[] = {
            c.Reserve,    c.PrevReserve, c.Altruism,         c.Influence,        c.Population,      c.Gdp,
            c.Discontent, c.WarUtility,  c.AllianceUtility,  c.IdleUtility,      c.StayUtility,     c.Transfer,
            c.Draw1,      c.Draw2,       c.Ranking[1].Value, c.Ranking[2].Value, c.Ranking[3].Value};
        for (double v : reals)
            if (!std::isfinite(v)) return why.str() + "a real value is not finite";
        // The count's range is checked even before the first turn, while the entries are not.
        if (c.FrontierCount < 1 || c.FrontierCount > 36)
            return why.str() + "FrontierCount " + std::to_string(c.FrontierCount);
        if (w.TurnCount == 0) continue;  // construction leaves the frontier entries as they were
        // A frontier is either the six neighbours (a cell that was no capital when the frontiers
        // were rebuilt) or a rebuilt one: no entry twice, so at most one 0.
        bool neighbours = c.FrontierCount == 6;
        // neighbours stays true only if the count is 6 and each entry equals the neighbour in the
        // same direction. For example, cell 1 has no neighbour in directions 1 to 3, so its
        // unbuilt frontier holds 0 three times, which is why repeats are allowed in that case.
        for (int j = 1; j <= 6 && neighbours; ++j) neighbours = c.Frontier[j] == c.Neighbours[j];
        bool seen[CellSlots] = {};
        for (int j = 1; j <= c.FrontierCount; ++j) {
            const int e = c.Frontier[j];
            if (e < 0 || e > CellCount) return why.str() + "frontier entry out of range";
            if (seen[e] && !neighbours) return why.str() + "frontier entry " + std::to_string(e) + " twice";
            seen[e] = true;
            // The per-entry utilities are checked only for entries 1 to FrontierCount.
            if (!std::isfinite(c.WarUtilityOf[j]) || !std::isfinite(c.AllianceUtilityOf[j]))
                return why.str() + "a frontier utility is not finite";
        }
    }
    // An empty text means every check held; the test compares the result against "".
    return "";
}

// Each parameter is drawn uniformly from a fixed range; the whole ones take inclusive bounds, e.g.
// ResourceMean 1 to 10. The draws consume the shared generator, so changing their order changes
// every later world's seed.
TParams RandomParams(std::mt19937& rng) {
    auto real = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    auto whole = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    TParams p = DefaultParams();
    p.CatastropheProbability = real(0.05, 0.95);
    p.Depreciation = real(0.05, 0.99);
    p.TributePercent = real(0, 60);
    p.Lambda1 = real(0.1, 1);
    p.Lambda2 = real(0.1, 1);
    p.G = real(0.5, 5);
    p.ResourceMean = whole(1, 10);
    p.ResourceSpread = whole(0, 4);
    p.AltruismMean = whole(1, 10);
    p.AltruismSpread = whole(0, 4);
    return p;
}

}  // namespace

TEST(Invariants, HoldInRandomWorldsOverHundredsOfTurns) {
    // The first worlds take the start-up values and the ends of the parameters' ranges.
    using TEdge = void (*)(TParams&);
    // The first EdgeCount worlds apply one of these to the defaults; the first entry leaves them
    // unchanged.
    const TEdge Edges[] = {
        [](TParams&) {},
        [](TParams& p) { p.CatastropheProbability = 0; },
        [](TParams& p) { p.CatastropheProbability = 1; },
        [](TParams& p) { p.Depreciation = 1; },
        [](TParams& p) { p.Depreciation = 0; },
        [](TParams& p) { p.TributePercent = 100; },
        [](TParams& p) { p.Lambda1 = p.Lambda2 = 1; },
        [](TParams& p) { p.ResourceSpread = p.AltruismSpread = 0, p.ResourceMean = p.AltruismMean = 10; },
        [](TParams& p) { p.ResourceSpread = p.AltruismSpread = 0, p.ResourceMean = p.AltruismMean = 1; },
    };
    constexpr int EdgeCount = sizeof Edges / sizeof Edges[0];
    constexpr int Worlds = 48;
    constexpr int Turns = 300;
    // A fixed seed makes the whole run repeatable, and the trace below reports each world's own
    // seed so that a failure can be replayed alone.
    std::mt19937 rng(20261216);
    int statesFormed = 0;
    for (int n = 0; n < Worlds; ++n) {
        TParams params = n < EdgeCount ? DefaultParams() : RandomParams(rng);
        if (n < EdgeCount) Edges[n](params);
        // The world's seed is drawn after its parameters, from the same generator.
        const std::uint32_t seed = static_cast<std::uint32_t>(rng());
        SCOPED_TRACE(testing::Message() << "world " << n << " seed " << seed << " p " << params.CatastropheProbability
                                        << " depreciation " << params.Depreciation << " tribute "
                                        << params.TributePercent << " G " << params.G);
        auto w = MakeWorld(seed, params);
        ASSERT_EQ(BrokenInvariant(*w), "") << "after construction";
        for (int t = 1; t <= Turns; ++t) {
            TStatsLine line;
            // A floating-point error thrown by PlayTurn becomes a test failure that names the
            // turn, instead of an uncaught exception.
            try {
                line = PlayTurn(*w);
            } catch (const EFloatingPointError& e) {
                FAIL() << "turn " << t << ": " << e.what();
            }
            ASSERT_EQ(BrokenInvariant(*w), "") << "after turn " << t;
            ASSERT_TRUE(std::isfinite(line.MeanGdp) && std::isfinite(line.GdpPerHead) &&
                        std::isfinite(line.Dispersion));
            ASSERT_GE(line.States, 1);
            ASSERT_LE(line.States, CellCount);
            // This counts turns, over all worlds, in which at least two cells belonged to one
            // state.
            if (line.States < CellCount) ++statesFormed;
        }
    }
    // The worlds do form states, so the checks above did see alliances, vassals and conquests.
    EXPECT_GT(statesFormed, 0);
}
