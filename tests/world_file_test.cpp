// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The world file: a world saved and read back plays on to the same bits as one that never
// stopped, after "Ок" presses too; damaged and hostile files are refused with their line and leave
// the world in memory as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "batch/world_options.h"
#include "engine/engine.h"
#include "stats/stats.h"
#include "world/world_file.h"

using namespace quorvath;

namespace {

std::unique_ptr<TWorld> NewWorld(std::uint32_t seed, const TParams& params) {
    auto w = std::make_unique<TWorld>();
    ClearWorld(*w);
    w->Params = params;
    BuildWorld(*w, seed, SetupOf(params));
    return w;
}

// Parameters drawn over their meaningful ranges, with the built-in value now and then so that the
// engine's special cases are met too.
TParams RandomParams(std::mt19937_64& rng) {
    auto real = [&](double lo, double hi, double usual) {
        return rng() % 4 == 0 ? usual : std::uniform_real_distribution<double>(lo, hi)(rng);
    };
    auto whole = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    TParams p = DefaultParams();
    p.TributePercent = real(0, 100, 10);
    p.Depreciation = real(0, 1, 0.9);
    p.CatastropheProbability = real(0, 1, 0.4);
    p.Lambda1 = real(0.1, 1, 0.5);
    p.Lambda2 = real(0.1, 1, 0.5);
    p.G = real(0.5, 10, 2);
    p.ResourceMean = whole(1, 10);
    p.ResourceSpread = whole(0, 4);
    p.AltruismMean = whole(1, 10);
    p.AltruismSpread = whole(0, 4);
    return p;
}

// Plays up to `turns` turns, pressing "Ок" now and then with new values; false when a turn failed
// (a world whose parameters void a turn goes no further).
bool Play(TWorld& w, TWorldOrigin& origin, int turns, std::mt19937_64& rng, std::string& stats) {
    for (int t = 0; t < turns; ++t) {
        if (rng() % 16 == 0) {
            TOkPress ok;
            ok.Turn = w.TurnCount;
            ok.Seed = static_cast<std::uint32_t>(rng());
            ok.Params = RandomParams(rng);
            ApplyOk(w, ok);
            origin.Presses.push_back(ok);
        }
        try {
            stats += FormatStatsLine(PlayTurn(w));
        } catch (const EFloatingPointError&) {
            return false;
        }
    }
    return true;
}

std::string Saved(const TWorld& w, const TWorldOrigin& origin) { return WorldFileText(w, origin, "world_file_test"); }

// Replaces the first `from` with `to` and writes the checksum again, so that what is tested is the
// check of the value, not the checksum.
std::string Edited(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at == std::string::npos) return text;
    text.replace(at, from.size(), to);
    const std::string body = text.substr(0, text.rfind("checksum = "));
    return body + "checksum = " + WorldFileChecksum(body) + "\n";
}

std::string Joined(const int* v, int n) {
    std::string s;
    for (int k = 0; k < n; ++k) s += (k ? " " : "") + std::to_string(v[k]);
    return s;
}

}  // namespace

// A world saved at a random turn, read into another record and played on gives the statistics of
// the world that never stopped, and its file again when saved at the end.
TEST(WorldFile, ContinuesToTheSameBits) {
    std::mt19937_64 rng(20261217);
    int compared = 0;
    for (int k = 0; k < 300; ++k) {
        const std::uint32_t seed = static_cast<std::uint32_t>(rng());
        const TParams params = RandomParams(rng);
        const int before = static_cast<int>(rng() % 60), after = 1 + static_cast<int>(rng() % 60);
        auto w = NewWorld(seed, params);
        TWorldOrigin origin = OriginOf(seed, params);
        std::string stats;
        std::mt19937_64 presses(rng());
        if (!Play(*w, origin, before, presses, stats)) continue;
        const std::string text = Saved(*w, origin);

        auto read = std::make_unique<TWorld>();
        ClearWorld(*read);
        TWorldOrigin readOrigin;
        const auto err = ParseWorldFile(text, *read, readOrigin);
        ASSERT_FALSE(err) << "world " << k << ", line " << err->Line << ": " << err->Text;
        ASSERT_EQ(Saved(*read, readOrigin), text) << "world " << k << " does not read back to its own file";

        std::mt19937_64 more(rng());
        std::mt19937_64 same = more;
        std::string whole, continued;
        const bool a = Play(*w, origin, after, more, whole);
        const bool b = Play(*read, readOrigin, after, same, continued);
        ASSERT_EQ(a, b) << "world " << k;
        ASSERT_EQ(whole, continued) << "world " << k << " (seed " << seed << ", saved at turn " << before << ")";
        ASSERT_EQ(Saved(*w, origin), Saved(*read, readOrigin)) << "world " << k;
        ++compared;
    }
    EXPECT_GT(compared, 200);
}

// The file of a world saved right after "Ок" carries the press, and the world read from it does not
// press it again.
TEST(WorldFile, KeepsTheOkPressesAndTheirEffects) {
    auto w = NewWorld(5, DefaultParams());
    TWorldOrigin origin = OriginOf(5, DefaultParams());
    for (int t = 0; t < 7; ++t) PlayTurn(*w);
    TOkPress ok;
    ok.Turn = 7;
    ok.Seed = 1734450000;
    ok.Params = DefaultParams();
    ok.Params.G = 1.5;
    ok.Params.CatastropheProbability = 0.1;
    ApplyOk(*w, ok);
    origin.Presses.push_back(ok);
    const std::string text = Saved(*w, origin);
    EXPECT_NE(text.find("ok.1 = turn=7 seed=1734450000 tribute=10 depreciation=0.9 catastrophe=0.1 lambda1=0.5 "
                        "lambda2=0.5 g=1.5 "),
              std::string::npos);
    TWorld read;
    ClearWorld(read);
    TWorldOrigin readOrigin;
    ASSERT_FALSE(ParseWorldFile(text, read, readOrigin));
    ASSERT_EQ(readOrigin.Presses.size(), 1u);
    EXPECT_EQ(read.Params.G, 1.5);
    // The outcome table is rebuilt before the new values are taken: it is still the one of 0.4.
    EXPECT_EQ(std::memcmp(read.OutcomeProbability, w->OutcomeProbability, sizeof read.OutcomeProbability), 0);
    EXPECT_EQ(FormatStatsLine(PlayTurn(read)), FormatStatsLine(PlayTurn(*w)));
}

// Every value reads back to its bits, the extremes of a double among them.
TEST(WorldFile, WritesValuesThatReadBackToTheirBits) {
    auto w = NewWorld(9, DefaultParams());
    const double values[] = {0.1, -0.0, 5e-324, 1.7976931348623157e308, -1.0 / 3, std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(), std::bit_cast<double>(0x7ff8000000000123ull)};
    for (std::size_t k = 0; k < std::size(values); ++k) w->Cells[1 + k].WarUtilityOf[3] = values[k];
    TWorldOrigin origin = OriginOf(9, DefaultParams());
    TWorld read;
    ClearWorld(read);
    TWorldOrigin readOrigin;
    ASSERT_FALSE(ParseWorldFile(Saved(*w, origin), read, readOrigin));
    for (std::size_t k = 0; k < std::size(values); ++k)
        EXPECT_EQ(std::bit_cast<std::uint64_t>(read.Cells[1 + k].WarUtilityOf[3]), std::bit_cast<std::uint64_t>(values[k]))
            << values[k];
}

// A file that fails a check is refused with the line and what is wrong, and the world it was to
// replace is left as it was.
TEST(WorldFile, RefusesDamagedFilesAndChangesNothing) {
    auto w = NewWorld(3, DefaultParams());
    TWorldOrigin origin = OriginOf(3, DefaultParams());
    for (int t = 0; t < 12; ++t) PlayTurn(*w);
    const std::string good = Saved(*w, origin);
    const auto lineOf = [&](const std::string& key) {
        const std::size_t at = good.find("\n" + key + " = ");
        return 2 + static_cast<int>(std::count(good.begin(), good.begin() + static_cast<long>(at), '\n'));
    };
    struct TCase {
        const char* What;
        std::string Text;
        int Line;              // -1: any
        const char* Message;  // a part of the message
    };
    const std::string cut = good.substr(0, good.size() / 2);
    const std::string neighbours = Joined(w->Cells[8].Neighbours, 7);
    int swappedNeighbours[7];
    std::memcpy(swappedNeighbours, w->Cells[8].Neighbours, sizeof swappedNeighbours);
    std::swap(swappedNeighbours[1], swappedNeighbours[2]);
    const std::string swapped = Joined(swappedNeighbours, 7);
    std::string flipped = good;
    flipped[good.find("cell.5.reserve = ") + 17] ^= 1;
    const TCase cases[] = {
        {"empty", "", 0, "empty"},
        {"cut in a line", cut, -1, "cut"},
        {"cut before the checksum", good.substr(0, good.rfind("checksum")), 0, "checksum is missing"},
        {"one byte changed", flipped, lineOf("checksum"), "checksum does not match"},
        {"later format", Edited(good, "format = 1", "format = 2"), lineOf("format"), "format '2'"},
        {"not a world file", "hello = 1\n", 0, "no format"},
        {"frontier outside the board", Edited(good, "cell.2.frontier = 0 ", "cell.2.frontier = 38 "),
         lineOf("cell.2.frontier"), "38 is outside 0..37"},
        {"capital outside the board", Edited(good, "cell.7.capital = ", "cell.7.capital = 4"),
         lineOf("cell.7.capital"), "is outside 1..37"},
        {"a word for a number", Edited(good, "param.g = 2", "param.g = two"), lineOf("param.g"), "'two' is not a number"},
        {"a flag that is neither", Edited(good, "cell.3.at_war = false", "cell.3.at_war = 0"), lineOf("cell.3.at_war"),
         "neither true nor false"},
        {"too few values", Edited(good, "cell.4.neighbours = 0 ", "cell.4.neighbours = "), lineOf("cell.4.neighbours"),
         "expected 7"},
        {"a key twice", Edited(good, "turn = 12\n", "turn = 12\nturn = 12\n"), lineOf("turn") + 1, "comes twice"},
        {"an unknown key", Edited(good, "turn = 12\n", "turn = 12\ncolour = red\n"), lineOf("turn") + 1,
         "unknown key 'colour'"},
        {"a missing key", Edited(good, "cell.9.gdp = ", "cell.9.gross = "), 0, "the key 'cell.9.gdp' is missing"},
        {"a negative turn", Edited(good, "turn = 12", "turn = -1"), lineOf("turn"), "outside 0.."},
        {"a marker outside 1..9", Edited(good, "cell.1.marker = ", "cell.1.marker = 10"), lineOf("cell.1.marker"),
         "is outside 1..9"},
        {"a neighbour table not the board's", Edited(good, "cell.8.neighbours = " + neighbours, "cell.8.neighbours = " + swapped),
         0, "neighbours are not those of the board"},
        {"a moved cell", Edited(good, "cell.1.x = ", "cell.1.x = 1"), 0, "is not where"},
        {"the generator in decimal", Edited(good, "generator = 0x", "generator = 1"), lineOf("generator"),
         "hexadecimal"},
        {"a press after the world's turn",
         Edited(good, "ok.count = 0",
                "ok.count = 1\nok.1 = turn=13 seed=1 tribute=10 depreciation=0.9 catastrophe=0.4 lambda1=0.5 "
                "lambda2=0.5 g=2 resource_mean=7 resource_spread=2 altruism_mean=7 altruism_spread=2"),
         0, "after the world's turn"},
        {"a press without its values", Edited(good, "ok.count = 0", "ok.count = 1\nok.1 = turn=3 seed=1"),
         lineOf("ok.count") + 1, "expected turn=, seed= and the 10 parameters"},
        {"text after the checksum", good + "x = 1\n", -1, "after the checksum"},
    };
    for (const TCase& c : cases) {
        auto target = NewWorld(77, DefaultParams());
        const std::string before = Saved(*target, OriginOf(77, DefaultParams()));
        TWorldOrigin targetOrigin = OriginOf(77, DefaultParams());
        const auto err = ParseWorldFile(c.Text, *target, targetOrigin);
        ASSERT_TRUE(err) << c.What << ": accepted";
        if (c.Line >= 0) {
            EXPECT_EQ(err->Line, c.Line) << c.What << ": " << err->Text;
        }
        EXPECT_NE(err->Text.find(c.Message), std::string::npos) << c.What << ": " << err->Text;
        EXPECT_EQ(Saved(*target, targetOrigin), before) << c.What << ": the world changed";
    }
}
