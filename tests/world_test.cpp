// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The world model: board tables, generator, outcome table, construction and "Ок".
#include "world/world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "engine/engine.h"
#include "tests/fixtures.h"
#include "world/tables.h"

using namespace quorvath;
using namespace quorvath::test;

namespace {

// Shortest path lengths over the literal neighbour table.
std::vector<std::vector<int>> PathLengths() {
    // Breadth-first search from each cell 1..37 over directions 1..6; -1 marks a cell not reached
    // yet, and row and column 0 stay -1 because slot 0 is never a source and entries 0 are
    // skipped.
    std::vector<std::vector<int>> dist(CellSlots, std::vector<int>(CellSlots, -1));
    for (int a = 1; a < CellSlots; ++a) {
        std::vector<int> queue{a};
        dist[a][a] = 0;
        // The queue is read by index while it grows; a cell is pushed only when its distance is
        // first set, so each cell enters once and the first distance found is the shortest.
        for (std::size_t head = 0; head < queue.size(); ++head) {
            const int c = queue[head];
            for (int n = 1; n <= 6; ++n) {
                const int e = LiteralNeighbours[c][n];
                // An entry 0 is the board's edge and is skipped.
                if (e != 0 && dist[a][e] < 0) {
                    dist[a][e] = dist[a][c] + 1;
                    queue.push_back(e);
                }
            }
        }
    }
    return dist;
}

// A pair a < b whose table entry is not the path length, with the entry the table holds instead;
// the distance test leaves these pairs out of the path comparison and checks their entries
// directly.
struct TIrregular {
    int A, B, Entry;
};

constexpr TIrregular IrregularDistances[] = {
    {3, 13, 6},  {3, 17, 6},  {3, 18, 4},  {4, 22, 6},  {4, 27, 6},  {5, 17, 6},  {7, 16, 3},
    {10, 15, 2}, {18, 22, 2}, {22, 23, 2}, {22, 33, 6}, {22, 37, 6}, {24, 28, 1},
};

}  // namespace

// Direction 0 is compared too, so the cell's unused entry must match the table's as well.
TEST(Board, NeighboursMatchTheBoardTable) {
    auto w = MakeWorld(5);
    for (int id = 1; id < CellSlots; ++id) {
        for (int n = 0; n <= 6; ++n) {
            EXPECT_EQ(w->Cells[id].Neighbours[n], LiteralNeighbours[id][n]) << "cell " << id << " direction " << n;
        }
    }
}

// For each listed neighbour b of a: b is not a itself, appears once, lists a back, and lies at
// table distance 1; a missing direction (0) is skipped.
TEST(Board, NeighbourRelationIsSymmetricAndNeverRepeats) {
    auto w = MakeWorld(6);
    for (int a = 1; a < CellSlots; ++a) {
        std::set<int> seen;
        for (int n = 1; n <= 6; ++n) {
            const int b = w->Cells[a].Neighbours[n];
            if (b == 0) continue;
            EXPECT_NE(b, a);
            EXPECT_TRUE(seen.insert(b).second) << "cell " << a << " lists " << b << " twice";
            bool back = false;
            for (int m = 1; m <= 6; ++m) back = back || w->Cells[b].Neighbours[m] == a;
            EXPECT_TRUE(back) << b << " does not list " << a;
            EXPECT_EQ(Distance(a, b), 1) << a << "-" << b;
        }
    }
}

TEST(Board, EdgeCellsHaveNeighboursOnlyInTheirOpenDirections) {
    struct TCase {
        int Id;
        std::vector<int> Open;
    };
    // Tips of the board: 16 and 22 begin and end the middle row, 1 begins the top row, 37 ends the
    // bottom row; e.g. 16 loses 3 as a row's first cell, and 1 and 6 as the first cell of row 4.
    const TCase cases[] = {{16, {2, 4, 5}}, {22, {1, 3, 6}}, {1, {4, 5, 6}}, {37, {1, 2, 3}}};
    auto w = MakeWorld(5);
    for (const TCase& c : cases) {
        for (int n = 1; n <= 6; ++n) {
            const bool open = std::find(c.Open.begin(), c.Open.end(), n) != c.Open.end();
            EXPECT_EQ(w->Cells[c.Id].Neighbours[n] != 0, open) << "cell " << c.Id << " direction " << n;
        }
    }
}

// Checks a zero diagonal, zeros below it, symmetry of Distance, equality with the path length for
// every pair but the thirteen listed, and those thirteen read back in both argument orders.
TEST(Board, DistanceTableIsThePathLengthExceptThirteenEntries) {
    const auto path = PathLengths();
    for (int a = 1; a < CellSlots; ++a) {
        EXPECT_EQ(Distance(a, a), 0);
        EXPECT_EQ(DistanceTable[a - 1][a - 1], 0.0);
        for (int b = a + 1; b < CellSlots; ++b) {
            // Only the upper half is filled; Distance swaps its arguments to read it.
            EXPECT_EQ(DistanceTable[b - 1][a - 1], 0.0) << "lower half " << a << "-" << b;
            EXPECT_EQ(Distance(a, b), Distance(b, a));
            bool irregular = false;
            for (const TIrregular& e : IrregularDistances) irregular = irregular || (e.A == a && e.B == b);
            if (!irregular) {
                EXPECT_EQ(Distance(a, b), path[a][b]) << a << "-" << b;
            }
        }
    }
    for (const TIrregular& e : IrregularDistances) {
        EXPECT_EQ(DistanceTable[e.A - 1][e.B - 1], e.Entry) << e.A << "-" << e.B;
        EXPECT_EQ(Distance(e.A, e.B), e.Entry);
        EXPECT_EQ(Distance(e.B, e.A), e.Entry);
    }
    EXPECT_EQ(Distance(3, 13), 6);
    EXPECT_EQ(Distance(13, 3), 6);
    EXPECT_EQ(Distance(24, 28), 1);
    EXPECT_EQ(Distance(22, 23), 2);
}

TEST(Board, StateColoursArePaletteRelativeBgr) {
    constexpr std::uint32_t rgb[CellSlots] = {
        0xFFAA00, 0x00AAFF, 0x00FFAA, 0xFFAA00, 0xAA00FF, 0xAAFF00, 0xFF00AA, 0xAAAAFF, 0xAAFFAA, 0xFFAAAA,
        0x0055FF, 0x075033, 0xAA8888, 0x5500FF, 0x337755, 0xDD5500, 0x5555AA, 0x55AA55, 0xAA5555, 0xC0CCFF,
        0x0CAFC0, 0xFFC0CC, 0xDDCC7F, 0x0CFACC, 0xFFCC0C, 0xDD00FF, 0xDDFF00, 0xDDDDDD, 0x999999, 0xF77FF7,
        0xFF0000, 0x34BBFF, 0x34FF12, 0x702055, 0x903973, 0xAAFF55, 0x972608, 0x426175,
    };
    for (int id = 0; id < CellSlots; ++id) {
        const std::uint32_t r = rgb[id] >> 16, g = (rgb[id] >> 8) & 0xFF, b = rgb[id] & 0xFF;
        // Top byte 0x02, then blue, green, red from high to low; e.g. rgb[1] = 0x00AAFF gives
        // 0x02FFAA00, as checked below.
        EXPECT_EQ(StateColours[id], 0x02000000u | (b << 16) | (g << 8) | r) << "colour " << id;
    }
    EXPECT_EQ(StateColours[1], 0x02FFAA00u);
    EXPECT_EQ(StateColours[30], 0x020000FFu);
    EXPECT_EQ(StateColours[11], 0x02335007u);
}

// The generator, from its definition: Random31 multiplies the whole state by 346 * 2^32 + 20021,
// rand works on the low half with 22695477.
TEST(Generator, FollowsItsDefinition) {
    const std::uint64_t multiplier = 1486058704437ull;  // 346 * 2^32 + 20021
    TRandom g;
    Seed(g, 0);
    // Random31 then computes 1 * multiplier + 1, whose high half is 346 and whose low half is
    // 20022.
    EXPECT_EQ(g.State, 1u) << "seeding 0: low half 0, one rand step gives 1";
    EXPECT_EQ(Random31(g), 346u);

    Seed(g, 123456789u);
    // The seed becomes the low half, the high half is 0, and one rand step gives seed * 22695477 +
    // 1 mod 2^32.
    std::uint64_t state = static_cast<std::uint32_t>(123456789u * 22695477u + 1u);
    EXPECT_EQ(g.State, state);
    for (int i = 0; i < 1000; ++i) {
        // Unsigned 64-bit arithmetic wraps, which supplies the modulus 2^64.
        state = state * multiplier + 1;
        const std::uint32_t expected = static_cast<std::uint32_t>(state >> 32) & 0x7FFFFFFFu;
        ASSERT_EQ(Random31(g), expected) << "draw " << i;
    }

    // rand keeps the high half and returns bits 16..30 of the new low half.
    const std::uint64_t high = state & 0xFFFFFFFF00000000ull;
    // The low half advances alone with the 32-bit multiplier; the high half left by the last
    // Random31 draw must stay unchanged.
    std::uint32_t low = static_cast<std::uint32_t>(state);
    for (int i = 0; i < 1000; ++i) {
        low = low * 22695477u + 1u;
        ASSERT_EQ(Rand(g), static_cast<int>((low >> 16) & 0x7FFF)) << "rand " << i;
        ASSERT_EQ(g.State, high | low);
    }

    // A state whose next high half has its top bit set: the bit is cleared.
    TRandom top{0};
    while ((((top.State * multiplier + 1) >> 63) & 1) == 0) top.State += 0x123456789ull;
    EXPECT_LT(Random31(top), 0x80000000u);
}

TEST(OutcomeTable, SpecialProbabilitiesAndTheGeneralRule) {
    auto w = MakeWorld(1);
    for (double p : {0.0, 1.0}) {
        w->Params.CatastropheProbability = p;
        BuildOutcomeTable(*w);
        for (int k = 0; k < OutcomeCount; ++k) {
            // Entry k is the set of struck slots given by its bits; with probability 0 only entry
            // 0 (none struck) occurs, with probability 1 only entry 31 (all five).
            const bool one = p == 0 ? k == 0 : k == 31;
            EXPECT_EQ(w->OutcomeProbability[k], one ? 1.0 : 0.0) << "p " << p << " entry " << k;
        }
    }
    w->Params.CatastropheProbability = 0.4;
    BuildOutcomeTable(*w);
    EXPECT_DOUBLE_EQ(w->OutcomeProbability[0], 0.6 * 0.6 * 0.6 * 0.6 * 0.6);
    // Entry 10 is binary 01010: two slots struck at 0.4 each, three spared at 0.6 each.
    EXPECT_DOUBLE_EQ(w->OutcomeProbability[10], 0.6 * 0.6 * 0.6 * 0.4 * 0.4);
    EXPECT_DOUBLE_EQ(w->OutcomeProbability[31], 0.4 * 0.4 * 0.4 * 0.4 * 0.4);
    double sum = 0;
    for (int k = 0; k < OutcomeCount; ++k) {
        sum += w->OutcomeProbability[k];
        // Only the number of struck slots matters.
        const int m = __builtin_popcount(static_cast<unsigned>(k));
        // The entry with the same count in its lowest bits, e.g. k = 10 has m = 2 and is compared
        // with entry 3.
        const int first = (1 << m) - 1;
        EXPECT_EQ(w->OutcomeProbability[k], w->OutcomeProbability[first]) << "entry " << k;
    }
    // The entries are the terms of (0.6 + 0.4)^5 over all subsets, so they sum to 1 up to
    // rounding.
    EXPECT_NEAR(sum, 1.0, 1e-15);
}

TEST(Construction, LayoutCentres) {
    struct TRow {
        int FirstId, Y, FirstX;
    };
    // Rows 75 apart from 85, neighbours 86 apart, and each first centre 43 (half the pitch) left
    // of the row above while rows lengthen, 43 right while they shorten.
    const TRow rows50[] = {{1, 85, 197},   {5, 160, 154},  {10, 235, 111}, {16, 310, 68},
                           {23, 385, 111}, {29, 460, 154}, {34, 535, 197}};
    auto w = MakeWorld(3);
    for (int q = 0; q < RowCount; ++q) {
        const int len = RowLength[q];
        for (int k = 0; k < len; ++k) {
            const TCell& c = w->Cells[rows50[q].FirstId + k];
            EXPECT_EQ(c.Y, rows50[q].Y) << "cell " << c.Id;
            EXPECT_EQ(c.X, rows50[q].FirstX + 86 * k) << "cell " << c.Id;
        }
    }
    EXPECT_EQ(w->Cells[1].X, 197);
    EXPECT_EQ(w->Cells[1].Y, 85);
    EXPECT_EQ(w->Cells[16].X, 68);
    // Cell 22 ends the middle row: 68 + 6 * 86 = 584.
    EXPECT_EQ(w->Cells[22].X, 584);
    EXPECT_EQ(w->Cells[22].Y, 310);
    // Cell 37 is the fourth cell of the last row: 197 + 3 * 86 = 455.
    EXPECT_EQ(w->Cells[37].X, 455);
    EXPECT_EQ(w->Cells[37].Y, 535);

    // 1.5 x 53 = 79.5 loses its fraction at every row; the pitch 91 is odd, and the half pitch
    // rounds toward zero in both directions, so the lower rows mirror the upper ones.
    TParams p = DefaultParams();
    p.CellSize = 53;
    auto odd = MakeWorld(3, p);
    const int y53[RowCount] = {89, 168, 247, 326, 405, 484, 563};
    const int x53[RowCount] = {195, 150, 105, 60, 105, 150, 195};
    for (int q = 0; q < RowCount; ++q) {
        const TCell& c = odd->Cells[RowStart[q]];
        EXPECT_EQ(c.Y, y53[q]) << "row " << q + 1;
        EXPECT_EQ(c.X, x53[q]) << "row " << q + 1;
        EXPECT_EQ(odd->Cells[RowStart[q] + 1].X - c.X, 91);
    }
    p.CellSize = 51;
    auto w51 = MakeWorld(3, p);
    // At size 51 rows are 76 apart (76.5 truncated): 86, 162, 238.
    EXPECT_EQ(w51->Cells[1].Y, 86);
    EXPECT_EQ(w51->Cells[5].Y, 162);
    EXPECT_EQ(w51->Cells[10].Y, 238);
}

TEST(Construction, StartingValuesAndRanges) {
    // The last seed lies above the int range; seeds are unsigned 32-bit values.
    for (std::uint32_t seed : {0u, 1u, 77u, 4000000000u}) {
        auto w = MakeWorld(seed);
        EXPECT_EQ(w->TurnCount, 0);
        for (int i = 1; i < CellSlots; ++i) {
            const TCell& c = w->Cells[i];
            SCOPED_TRACE(testing::Message() << "seed " << seed << " cell " << i);
            EXPECT_EQ(c.Id, i);
            EXPECT_EQ(c.Capital, i);
            EXPECT_EQ(c.FrontierCount, 6);
            EXPECT_EQ(c.WarUtility, -1);
            EXPECT_EQ(c.AllianceUtility, -1);
            EXPECT_EQ(c.IdleUtility, -1);
            EXPECT_EQ(c.WarTarget, 0);
            EXPECT_EQ(c.AllianceTarget, 0);
            EXPECT_EQ(c.Population, 100);
            EXPECT_EQ(c.Gdp, 0);
            EXPECT_EQ(c.Reserve, 0);
            EXPECT_EQ(c.PrevReserve, 0);
            EXPECT_FALSE(c.InAlliance || c.IsVassal || c.HasVassals || c.Conquered || c.AtWar);
            EXPECT_EQ(c.AllyCount, 0);
            EXPECT_EQ(c.VassalCount, 0);
            EXPECT_GE(c.Resources, 1);
            EXPECT_LE(c.Resources, 10);
            EXPECT_GE(c.Cruelty, 1);
            EXPECT_LE(c.Cruelty, 9);
            EXPECT_GE(c.Marker, 1);
            EXPECT_LE(c.Marker, 9);
            EXPECT_GE(c.Altruism, 1.0);
            EXPECT_LE(c.Altruism, 10.0);
            // floor(10 b + 0.5) / 10: a tenth formed by division, not by multiplying with 0.1.
            const long k = std::lround(c.Altruism * 10);
            // k is the integer nearest ten times the value; the equality demands the double
            // nearest k / 10 exactly, as 3 * 0.1 is 0.30000000000000004 and not 0.3.
            EXPECT_EQ(c.Altruism, static_cast<double>(k) / 10);
        }
        // Slot 0 stays a record of zeros.
        TCell zero;
        // memset rather than value-initialisation, so padding bytes are zero too and memcmp can
        // compare every byte of slot 0.
        std::memset(static_cast<void*>(&zero), 0, sizeof zero);
        EXPECT_EQ(std::memcmp(&w->Cells[0], &zero, sizeof zero), 0);
    }
}

// The reset pass draws the 37 influences first, each (R mod 100) / 100 rounded to two decimals.
TEST(Construction, InfluencesAreTheFirst37Draws) {
    for (std::uint32_t seed : {0u, 9u, 31337u}) {
        auto w = MakeWorld(seed);
        TRandom g;
        Seed(g, seed);
        for (int i = 1; i < CellSlots; ++i) {
            // Draw i, reduced mod 100, gives cell i's influence; Percent turns 37 into the double
            // nearest 0.37.
            const unsigned m = Random31(g) % 100;
            EXPECT_EQ(w->Cells[i].Influence, Percent(m)) << "seed " << seed << " cell " << i;
            EXPECT_NEAR(w->Cells[i].Influence, m / 100.0, 1e-15);
        }
    }
}

// The endowment pass in the order of its draws: per cell a normal pair whose first value gives
// Resources, a second pair whose second value gives Altruism, then Cruelty and Marker.
TEST(Construction, EndowmentDrawsInTheirOrder) {
    for (std::uint32_t seed : {3u, 1000u, 2718281828u}) {
        auto w = MakeWorld(seed);
        TRandom g;
        Seed(g, seed);
        // Skips the 37 influence draws so g stands where the endowment pass begins.
        for (int i = 1; i < CellSlots; ++i) Random31(g);  // the influences
        auto normal = [&g](int which) {
            double u1, u2, s;
            do {
                // Each coordinate is one of 30000 steps in [-1, 1); a pair outside the open unit
                // disc, or at the origin, is drawn again with two more draws.
                u1 = 2.0 * (Random31(g) % 30000) / 30000 - 1;
                u2 = 2.0 * (Random31(g) % 30000) / 30000 - 1;
                s = u1 * u1 + u2 * u2;
            } while (!(0 < s && s < 1));
            const double f = std::sqrt(-2 * std::log(s) / s);
            // Each call draws its own pair and keeps one value, discarding the other, so a cell
            // uses at least four draws for Resources and Altruism.
            return (which == 1 ? u1 : u2) * f;
        };
        auto clamp = [](double v) { return v < 1 ? 1.0 : v > 10 ? 10.0 : v; };
        for (int i = 1; i < CellSlots; ++i) {
            const TCell& c = w->Cells[i];
            SCOPED_TRACE(testing::Message() << "seed " << seed << " cell " << i);
            // Mean 7 and spread 2 are written out here, so MakeWorld's parameters must match them;
            // adding 0.5 before truncating rounds half up, e.g. a clamped 6.5 gives 7.
            EXPECT_EQ(c.Resources, static_cast<int>(clamp(normal(1) * 2 + 7) + 0.5));
            // One decimal, rounded half up: 10 * 6.34 + 0.5 = 63.9, floor 63, giving 6.3.
            EXPECT_NEAR(c.Altruism, std::floor(10 * clamp(normal(2) * 2 + 7) + 0.5) / 10, 1e-12);
            // Cruelty and Marker each take one more draw, mod 9 plus 1, giving 1..9.
            EXPECT_EQ(c.Cruelty, static_cast<int>(Random31(g) % 9) + 1);
            EXPECT_EQ(c.Marker, static_cast<int>(Random31(g) % 9) + 1);
        }
    }
}

TEST(Construction, ZeroSpreadGivesTheClampedMean) {
    struct TCase {
        int ResourceMean, AltruismMean, Resources;
        double Altruism;
    };
    // With spread 0 every cell gets the mean clamped to 1..10: 0 becomes 1, 15 becomes 10.
    const TCase cases[] = {{7, 7, 7, 7.0}, {0, 0, 1, 1.0}, {15, 15, 10, 10.0}, {1, 10, 1, 10.0}};
    for (const TCase& c : cases) {
        TParams p = DefaultParams();
        p.ResourceSpread = 0;
        p.AltruismSpread = 0;
        p.ResourceMean = c.ResourceMean;
        p.AltruismMean = c.AltruismMean;
        auto w = MakeWorld(11, p);
        for (int i = 1; i < CellSlots; ++i) {
            EXPECT_EQ(w->Cells[i].Resources, c.Resources) << "mean " << c.ResourceMean << " cell " << i;
            EXPECT_EQ(w->Cells[i].Altruism, c.Altruism) << "mean " << c.AltruismMean << " cell " << i;
        }
        // The clamp changes only the cells; the stored means keep the values given.
        EXPECT_EQ(w->Params.ResourceMean, c.ResourceMean);
        EXPECT_EQ(w->Params.AltruismMean, c.AltruismMean);
    }
}

TEST(Construction, SameSecondSameWorldAndANewWorldClearsThePoliticalMap) {
    auto a = MakeWorld(424242);
    auto b = MakeWorld(424242);
    // Byte comparison of all 38 records, padding included; a seed one apart must change some byte.
    EXPECT_EQ(std::memcmp(a->Cells, b->Cells, sizeof a->Cells), 0);
    auto c = MakeWorld(424243);
    EXPECT_NE(std::memcmp(a->Cells, c->Cells, sizeof a->Cells), 0);

    // A world with conquests, alliances and vassals, rebuilt.
    a->Cells[3].Capital = 4;
    a->Cells[3].IsVassal = a->Cells[4].HasVassals = a->Cells[3].Conquered = a->Cells[3].AtWar = true;
    a->Cells[4].VassalCount = 1;
    a->Cells[9].Capital = 8;
    a->Cells[9].InAlliance = a->Cells[8].InAlliance = true;
    a->Cells[8].AllyCount = 1;
    a->TurnCount = 57;
    // Rebuilding with the first seed must reproduce b byte for byte, so construction resets every
    // field changed above, and the turn counter returns to 0.
    BuildWorld(*a, 424242, TWorldSetup{});
    EXPECT_EQ(std::memcmp(a->Cells, b->Cells, sizeof a->Cells), 0);
    EXPECT_EQ(a->TurnCount, 0);
}

// After many turns a new world has every cell its own capital again; the fields of a turn that
// construction does not set keep what the last turn left in them.
TEST(Construction, NewWorldAfterManyTurns) {
    auto w = MakeWorld(515);
    for (int t = 0; t < 120; ++t) PlayTurn(*w);
    auto played = std::make_unique<TWorld>(*w);
    // A different seed; the comparisons below are with the played copy, not with a fresh world.
    BuildWorld(*w, 616, TWorldSetup{});
    EXPECT_EQ(w->TurnCount, 0);
    for (int i = 1; i < CellSlots; ++i) {
        const TCell& c = w->Cells[i];
        const TCell& old = played->Cells[i];
        SCOPED_TRACE(testing::Message() << "cell " << i);
        EXPECT_EQ(c.Capital, i);
        EXPECT_FALSE(c.InAlliance || c.IsVassal || c.HasVassals || c.Conquered || c.AtWar);
        EXPECT_EQ(c.AllyCount + c.VassalCount, 0);
        EXPECT_EQ(c.Population, 100);
        EXPECT_EQ(c.FrontierCount, 6);
        // Action, the two draws, the transfer, the stay utility, the ranking and the frontier list
        // stay as the last turn wrote them, although FrontierCount is reset to 6.
        EXPECT_EQ(c.Action, old.Action);
        EXPECT_EQ(c.Draw1, old.Draw1);
        EXPECT_EQ(c.Draw2, old.Draw2);
        EXPECT_EQ(c.Transfer, old.Transfer);
        EXPECT_EQ(c.StayUtility, old.StayUtility);
        EXPECT_EQ(std::memcmp(c.Ranking, old.Ranking, sizeof c.Ranking), 0);
        EXPECT_EQ(std::memcmp(c.Frontier, old.Frontier, sizeof c.Frontier), 0);
    }
}

// "Ок": the outcome table from the probability in force, a reseed, and five rand picks among
// cells 1..35 that get the altruism 9.0.
TEST(ApplyParameters, ReseedsAndGivesFivePicksTheAltruismNine) {
    auto w = MakeWorld(8);
    for (int i = 1; i < CellSlots; ++i) w->Cells[i].Altruism = 2.5;
    w->Params.CatastropheProbability = 0.7;  // reaches the table only through a rebuild
    for (std::uint32_t seed : {0u, 5u, 99999u, 4294967295u}) {
        ApplyParametersReseed(*w, seed);
        TRandom g;
        Seed(g, seed);
        std::set<int> picked;
        // Five Rand draws right after seeding, each mod 35 plus 1, so picks fall in 1..35; a
        // repeated pick counts once in the set.
        for (int n = 0; n < 5; ++n) picked.insert(Rand(g) % 35 + 1);
        // The world's generator must stand exactly after those five draws.
        EXPECT_EQ(w->Rng.State, g.State);
        for (int i = 1; i < CellSlots; ++i) {
            EXPECT_EQ(w->Cells[i].Altruism, picked.count(i) ? 9.0 : 2.5) << "seed " << seed << " cell " << i;
            // Restores the picked cells so the next seed starts from all 2.5.
            if (picked.count(i)) w->Cells[i].Altruism = 2.5;
        }
        // The table follows the 0.7 set above, though ApplyParametersReseed receives only a seed.
        EXPECT_DOUBLE_EQ(w->OutcomeProbability[31], 0.7 * 0.7 * 0.7 * 0.7 * 0.7);
    }
    // Cells 36 and 37 are never picked, whatever the seed.
    for (std::uint32_t seed = 0; seed < 2000; ++seed) {
        ApplyParametersReseed(*w, seed);
        ASSERT_EQ(w->Cells[36].Altruism, 2.5);
        ASSERT_EQ(w->Cells[37].Altruism, 2.5);
    }
}
