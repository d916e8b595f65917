// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The result signature: a hash of the statistics and of every cell's state over 300 turns of a
// few fixed worlds. Any change of results changes it, so such a change must be deliberate.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "engine/engine.h"
#include "stats/stats.h"

using namespace quorvath;

namespace {

// Folds bytes into a 64-bit FNV-1a hash: each byte is xored into H and the result is multiplied by
// the prime, so the same bytes in another order give another hash.
struct TFnv {
    std::uint64_t H = 1469598103934665603ull;
    void Add(const void* data, std::size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < n; ++i) H = (H ^ p[i]) * 1099511628211ull;
    }
    // Hashes the object's raw bytes, sizeof v of them, so a field whose type or size changes
    // alters the signature even when its value does not.
    template <typename T>
    void Add(const T& v) { Add(&v, sizeof v); }
};

// The fields the turns change, cell by cell.
void AddCells(TFnv& h, const TWorld& w) {
    // Slot 0 is not hashed, and the fields go in a fixed order, so reordering them changes the
    // signature as much as a change of value would.
    for (int i = 1; i < CellSlots; ++i) {
        const TCell& C = w.Cells[i];
        h.Add(C.Capital), h.Add(C.Reserve), h.Add(C.PrevReserve), h.Add(C.Altruism), h.Add(C.Population);
        h.Add(C.Gdp), h.Add(C.InAlliance), h.Add(C.IsVassal), h.Add(C.HasVassals), h.Add(C.VassalCount);
        h.Add(C.AllyCount), h.Add(C.Conquered), h.Add(C.AtWar), h.Add(C.Action), h.Add(C.WarUtility);
        h.Add(C.WarTarget), h.Add(C.AllianceUtility), h.Add(C.AllianceTarget), h.Add(C.IdleUtility);
        h.Add(C.Discontent), h.Add(C.Transfer);
    }
}

struct TSignature {
    std::uint64_t Stats;
    std::uint64_t Cells;
};

// Returns two hashes. Stats covers the formatted text of each turn's statistics line, so a
// formatting change shows there too. Cells covers 301 snapshots of the cells: the built world and
// one after each of the 300 turns.
TSignature PlayWorld(std::uint32_t seed, const TParams& params) {
    auto w = std::make_unique<TWorld>();
    ClearWorld(*w);
    w->Params = params;
    BuildWorld(*w, seed, TWorldSetup{});
    TFnv stats, cells;
    AddCells(cells, *w);
    for (int t = 0; t < 300; ++t) {
        const std::string line = FormatStatsLine(PlayTurn(*w));
        stats.Add(line.data(), line.size());
        AddCells(cells, *w);
    }
    return {stats.H, cells.H};
}

struct TCase {
    std::uint32_t Seed;
    double Catastrophe;
    std::uint64_t Stats;
    std::uint64_t Cells;
};

}  // namespace

TEST(Signature, FixedWorldsOver300Turns) {
    // Seed 4000000000 lies above the signed 32-bit range, and the last case plays with a different
    // catastrophe probability.
    const TCase cases[] = {
        {1, 0.4, 0x9448be5d3e681e64ull, 0x441d4538d1dfec84ull},
        {2, 0.4, 0x6e0853a3a60c6017ull, 0x55bc6bb1849a1757ull},
        {12345, 0.4, 0xbae9b917afee8db6ull, 0xe6ea49f2af7745bdull},
        {4000000000u, 0.4, 0xa32cab6b2c4470d8ull, 0x9bb6188f7786e375ull},
        {7, 0.2, 0x23403c1c8d2e92f5ull, 0x5057a9105520aeadull},
    };
    for (const TCase& c : cases) {
        TParams p = DefaultParams();
        p.CatastropheProbability = c.Catastrophe;
        const TSignature s = PlayWorld(c.Seed, p);
        EXPECT_EQ(s.Stats, c.Stats) << "seed " << c.Seed;
        EXPECT_EQ(s.Cells, c.Cells) << "seed " << c.Seed;
    }
}
