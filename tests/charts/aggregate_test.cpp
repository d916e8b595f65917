// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The numbers behind the charts, on a small sweep file written by the batch tool's own row
// functions, with means, percentiles and confidence intervals worked out by hand; and the readers
// on good and bad files.
#include "charts/aggregate.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "batch/sweep_plan.h"
#include "charts/combination_filter.h"
#include "charts/sweep_charts.h"

namespace quorvath {
namespace {

namespace fs = std::filesystem;

const int Catastrophe = FindParamColumn("catastrophe");
const int G = FindParamColumn("g");
const int MeanGdp = FindStatColumn("mean_gdp");
const int States = FindStatColumn("states");

// One row of the hand-made sweep: its run, parameters and turn, and its mean GDP.
struct TRow {
    int Run;
    double Catastrophe, G;
    int Turn;
    double MeanGdp;
};

// Four combinations of catastrophe × g. Runs 3 and 5 end early (after turns 1 and 2), as a run
// that meets a floating-point error does.
const TRow HandSweep[] = {
    // catastrophe 0.2, g 1: four runs, the last one ends after turn 1
    {0, 0.2, 1, 1, 10},
    {0, 0.2, 1, 2, 5},
    {0, 0.2, 1, 3, 2},  //
    {1, 0.2, 1, 1, 20},
    {1, 0.2, 1, 2, 1},
    {1, 0.2, 1, 3, 4},  //
    {2, 0.2, 1, 1, 30},
    {2, 0.2, 1, 2, 3},
    {2, 0.2, 1, 3, 9},   //
    {3, 0.2, 1, 1, 40},  //
    // catastrophe 0.2, g 2: two runs, the second ends after turn 2
    {4, 0.2, 2, 1, 7},
    {4, 0.2, 2, 2, 6},
    {4, 0.2, 2, 3, 8},  //
    {5, 0.2, 2, 1, 7},
    {5, 0.2, 2, 2, 8},  //
    // catastrophe 0.4, g 1: one run
    {6, 0.4, 1, 1, 1},
    {6, 0.4, 1, 2, 2},
    {6, 0.4, 1, 3, 3},  //
    // catastrophe 0.4, g 2: three runs
    {7, 0.4, 2, 1, 1},
    {7, 0.4, 2, 2, 2},
    {7, 0.4, 2, 3, 2},  //
    {8, 0.4, 2, 1, 1},
    {8, 0.4, 2, 2, 2},
    {8, 0.4, 2, 3, 4},  //
    {9, 0.4, 2, 1, 1},
    {9, 0.4, 2, 2, 2},
    {9, 0.4, 2, 3, 6},  //
};

std::string HandSweepText() {
    std::string text = TurnHeader();
    for (const TRow& r : HandSweep) {
        TSweepRun run;
        run.Index = static_cast<unsigned long long>(r.Run);
        run.Seed = static_cast<std::uint32_t>(100 + r.Run);
        run.Params.CatastropheProbability = r.Catastrophe;
        run.Params.G = r.G;
        TStatsLine line;
        line.Turn = r.Turn;
        line.MeanGdp = r.MeanGdp;
        line.GdpPerHead = r.MeanGdp / 100;
        line.MeanAltruism = 5;
        line.Population = 3700;
        line.Dispersion = 0.001;
        line.States = 40 - static_cast<int>(r.MeanGdp);  // to tell the columns apart
        AppendTurnRow(text, RunKey(run), line, line.States);
    }
    return text;
}

// A file in a folder of the test's own.
class TFiles : public testing::Test {
   protected:
    fs::path Dir = fs::temp_directory_path() / ("aggregate_test_" + std::to_string(getpid()));
    void SetUp() override { fs::create_directories(Dir); }
    void TearDown() override { fs::remove_all(Dir); }

    std::string Write(const std::string& name, const std::string& text) {
        const fs::path p = Dir / name;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }

    TSweepData ReadSweep(const std::string& text) {
        TPlotInput in;
        const auto err = ReadPlotInput(Write("sweep.csv", text), in);
        EXPECT_EQ(err, std::nullopt);
        EXPECT_TRUE(in.IsSweep);
        return in.Sweep;
    }
};

const TCombination* Find(const TSweepData& s, double catastrophe, double g) {
    for (const TCombination& c : s.Combinations)
        if (c.Params[Catastrophe] == catastrophe && c.Params[G] == g) return &c;
    return nullptr;
}

TEST(Percentile, InterpolatesBetweenTheClosestRanks) {
    const struct {
        std::vector<double> Sorted;
        double Q, Expected;
    } cases[] = {
        {{5}, 0.1, 5},                // one value is every percentile
        {{1, 2}, 0.1, 1.1},           // position 0.1
        {{1, 2}, 0.9, 1.9},           // position 0.9
        {{10, 20, 30, 40}, 0.1, 13},  // position 0.3
        {{10, 20, 30, 40}, 0.9, 37},  // position 2.7
        {{10, 20, 30, 40}, 0, 10},
        {{10, 20, 30, 40}, 1, 40},
        {{1, 3, 5}, 0.5, 3},  // the median falls on a rank
    };
    for (const auto& c : cases) EXPECT_NEAR(Percentile(c.Sorted, c.Q), c.Expected, 1e-12) << c.Q;
    EXPECT_TRUE(std::isnan(Percentile({}, 0.5)));
}

TEST(StudentQuantile, MatchesTheTables) {
    const struct {
        double P;
        int Df;
        double Expected;
    } cases[] = {
        {0.975, 1, 12.706204736174707}, {0.975, 2, 4.302652729749464},  {0.975, 3, 3.182446305284263},
        {0.975, 10, 2.228138851986274}, {0.975, 30, 2.042272456301238}, {0.975, 1000, 1.962339080826408},
        {0.025, 5, -2.570581835636314}, {0.95, 4, 2.131846786326649},   {0.5, 7, 0},
    };
    for (const auto& c : cases) EXPECT_NEAR(StudentQuantile(c.P, c.Df), c.Expected, 1e-9) << c.P << " " << c.Df;
}

TEST(FitAxis, RoundsToNiceTicksFromFiveAndNeverGivesAnEmptyRange) {
    const double inf = std::numeric_limits<double>::infinity(), max = std::numeric_limits<double>::max();
    const struct {
        double Lo, Hi;
        bool Whole, Pad;
        TAxisFit Expected;
    } cases[] = {
        {1, 300, true, false, {0, 300, 4, true}},       // turns 1 to 300: steps of 100
        {1, 3, true, false, {1, 3, 3, true}},           // turns: steps of 1, never of half a turn
        {0.3, 0.7, false, true, {0.2, 0.8, 7, false}},  // 4% of room each side, steps of 0.1
        {5, 5, false, true, {4.7, 5.3, 7, false}},      // one value: 5% of it each side
        {0, 0, false, true, {-1, 1, 5, false}},         // zero: one each side
        {inf, -inf, true, false, {0, 1, 2, true}},      // no data: one whole step
        {-2500, 12000, false, false, {-5000, 15000, 5, false}},
        // near the largest double the room around the data stops at it
        {max, max, false, true, {0.95 * max, max, 5, false}},
        {-max, max, false, true, {-max, max, 5, false}},
    };
    for (const auto& c : cases) {
        const TAxisFit fit = FitAxis(c.Lo, c.Hi, c.Whole, c.Pad);
        EXPECT_DOUBLE_EQ(fit.Min, c.Expected.Min) << c.Lo << " " << c.Hi;
        EXPECT_DOUBLE_EQ(fit.Max, c.Expected.Max) << c.Lo << " " << c.Hi;
        EXPECT_EQ(fit.Ticks, c.Expected.Ticks) << c.Lo << " " << c.Hi;
        EXPECT_EQ(fit.WholeLabels, c.Expected.WholeLabels) << c.Lo << " " << c.Hi;
    }
}

// A logarithmic axis ends at powers of ten around the data, exactly on a power where the data
// ends on one (log10 rounds either way next to it), or at the data where two powers lie inside.
TEST(FitLogAxis, EndsAtPowersOfTenOrAtTheData) {
    const double max = std::numeric_limits<double>::max(), tiny = std::numeric_limits<double>::denorm_min();
    const struct {
        double Lo, Hi;
        bool AtData;
        double Min, Max;
    } cases[] = {
        {1.5, 8, false, 1, 10},
        {0.1, 100, false, 0.1, 100},     // ends on powers stay
        {0.3, 0.3, false, 0.1, 1},       // one value
        {1000, 1000, false, 1000, 1e4},  // one value on a power: a decade above it
        {1e-3, 0.5e-2, false, 1e-3, 1e-2},
        {0.5, 20, true, 0.5, 20},     // 1 and 10 inside: at the data
        {2, 8, true, 1, 10},          // no power inside: a decade
        {0.98, 3.07, true, 0.1, 10},  // one power inside tells no scale
        {0.1, 100, true, 0.1, 100},
        {tiny, 1, false, tiny, 1},        // below the smallest power a double holds
        {1e308, max, false, 1e308, max},  // above the largest
    };
    for (const auto& c : cases) {
        const TAxisFit fit = FitLogAxis(c.Lo, c.Hi, c.AtData);
        EXPECT_EQ(fit.Min, c.Min) << c.Lo << " " << c.Hi;
        EXPECT_EQ(fit.Max, c.Max) << c.Lo << " " << c.Hi;
        EXPECT_EQ(fit.AtData, c.AtData && c.Min == c.Lo && c.Max == c.Hi) << c.Lo << " " << c.Hi;
    }
}

TEST(FollowAxis, KeepsARangeThatStillSuitsTheData) {
    const TAxisFit shown{0, 100, 6, false};
    const struct {
        TAxisFit Current, Fit;
        bool NoData, Sticky, Kept;
    } cases[] = {
        {shown, {20, 80, 7, false}, false, true, true},              // inside and more than half of it
        {shown, {0, 50, 6, false}, false, true, true},               // exactly half
        {shown, {10, 40, 4, false}, false, true, false},             // less than half: shrinks
        {shown, {50, 150, 3, false}, false, true, false},            // outside: grows
        {shown, {20, 80, 7, false}, false, false, false},            // not sticky: follows the data
        {shown, {0, 1, 6, false}, true, false, true},                // no data: stays
        {{0, 0, 5, false}, {20, 80, 7, false}, false, true, false},  // a fresh axis has no range
        {{0, 0, 5, false}, {0, 1, 6, false}, true, true, false},
    };
    for (const auto& c : cases) {
        const TAxisFit got = FollowAxis(c.Current, c.Fit, c.NoData, c.Sticky);
        const TAxisFit& want = c.Kept ? c.Current : c.Fit;
        EXPECT_EQ(got.Min, want.Min) << c.Fit.Min << " " << c.Fit.Max;
        EXPECT_EQ(got.Max, want.Max) << c.Fit.Min << " " << c.Fit.Max;
        EXPECT_EQ(got.Ticks, want.Ticks) << c.Fit.Min << " " << c.Fit.Max;
    }
}

TEST_F(TFiles, GroupsRowsByCombination) {
    const TSweepData s = ReadSweep(HandSweepText());
    ASSERT_EQ(s.Combinations.size(), 4u);
    EXPECT_EQ(s.Runs, 10);
    EXPECT_EQ(s.LastTurn, 3);
    EXPECT_EQ(s.Varying, (std::vector<int>{Catastrophe, G}));
    EXPECT_EQ(Find(s, 0.2, 1)->Runs, 4);
    EXPECT_EQ(Find(s, 0.2, 1)->Turns.size(), 10u);
    EXPECT_EQ(CombinationName(s, s.Combinations[1]), "catastrophe = 0.2, g = 2");
    EXPECT_EQ(CombinationName(s, s.Combinations[1], G), "catastrophe = 0.2");
}

TEST_F(TFiles, MeansAndPercentilesPerTurnCountTheRunsThatReachedIt) {
    const TSweepData s = ReadSweep(HandSweepText());
    const std::vector<TTurnSeries> series = AggregateByTurn(s, MeanGdp);
    const struct {
        double Catastrophe, G;
        int Turn, Runs;
        double Mean, P10, P90;
    } cases[] = {
        {0.2, 1, 1, 4, 25, 13, 37},   // 10 20 30 40
        {0.2, 1, 2, 3, 3, 1.4, 4.6},  // 1 3 5: run 3 ended
        {0.2, 1, 3, 3, 5, 2.4, 8},    // 2 4 9
        {0.2, 2, 2, 2, 7, 6.2, 7.8},  // 6 8
        {0.2, 2, 3, 1, 8, 8, 8},      // run 5 ended: one run left
        {0.4, 1, 2, 1, 2, 2, 2},      // one run
        {0.4, 2, 3, 3, 4, 2.4, 5.6},  // 2 4 6
    };
    for (const auto& c : cases) {
        const TCombination* comb = Find(s, c.Catastrophe, c.G);
        ASSERT_NE(comb, nullptr);
        const TTurnSeries& ts = series[static_cast<std::size_t>(comb - s.Combinations.data())];
        ASSERT_EQ(ts.Points.size(), 3u);
        const TTurnPoint& p = ts.Points[static_cast<std::size_t>(c.Turn - 1)];
        SCOPED_TRACE(CombinationName(s, *comb) + ", turn " + std::to_string(c.Turn));
        EXPECT_EQ(p.Turn, c.Turn);
        EXPECT_EQ(p.Runs, c.Runs);
        EXPECT_NEAR(p.Mean, c.Mean, 1e-12);
        EXPECT_NEAR(p.P10, c.P10, 1e-12);
        EXPECT_NEAR(p.P90, c.P90, 1e-12);
    }
    // Another column takes its own values: states = 40 - mean GDP here.
    EXPECT_NEAR(AggregateByTurn(s, States)[0].Points[0].Mean, 15, 1e-12);
}

TEST_F(TFiles, IntervalsAtATurnAgainstAParameter) {
    const TSweepData s = ReadSweep(HandSweepText());
    const double nan = std::nan("");
    const struct {
        int Param, Turn;
        double Catastrophe, G;  // the point's combination
        int Runs;
        double Mean, HalfWidth;  // t(0.975, n - 1) × s / √n; NaN for one run
    } cases[] = {
        {G, 3, 0.2, 1, 3, 5, 8.956685895029603},             // 2 4 9: s = √13, t = 4.302652729749464
        {G, 3, 0.2, 2, 1, 8, nan},                           // run 5 ended: one run, no interval
        {G, 3, 0.4, 1, 1, 3, nan},                           // one run
        {G, 3, 0.4, 2, 3, 4, 4.968275423500662},             // 2 4 6: s = 2
        {Catastrophe, 1, 0.2, 1, 4, 25, 20.54260256760879},  // 10 20 30 40: s = √(500/3), t = 3.182446305284263
        {Catastrophe, 1, 0.2, 2, 2, 7, 0},                   // 7 7: no spread
        {Catastrophe, 1, 0.4, 2, 3, 1, 0},
    };
    for (const auto& c : cases) {
        const std::vector<TByLine> lines = AggregateAtTurn(s, MeanGdp, c.Param, c.Turn);
        ASSERT_EQ(lines.size(), 2u);  // one per value of the other varying parameter
        const TCombination* comb = Find(s, c.Catastrophe, c.G);
        const int ci = static_cast<int>(comb - s.Combinations.data());
        SCOPED_TRACE(CombinationName(s, *comb) + ", turn " + std::to_string(c.Turn));
        const TByPoint* point = nullptr;
        for (const TByLine& l : lines)
            for (const TByPoint& p : l.Points)
                if (p.Combination == ci) point = &p;
        ASSERT_NE(point, nullptr);
        EXPECT_EQ(point->X, comb->Params[c.Param]);
        EXPECT_EQ(point->Value.Runs, c.Runs);
        EXPECT_NEAR(point->Value.Mean, c.Mean, 1e-12);
        if (std::isnan(c.HalfWidth)) {
            EXPECT_TRUE(std::isnan(point->Value.Low) && std::isnan(point->Value.High));
        } else {
            EXPECT_NEAR(point->Value.Low, c.Mean - c.HalfWidth, 1e-9);
            EXPECT_NEAR(point->Value.High, c.Mean + c.HalfWidth, 1e-9);
        }
    }
}

TEST_F(TFiles, TablesNameTheVaryingParametersAndLeaveMissingIntervalsEmpty) {
    const TSweepData s = ReadSweep(HandSweepText());
    const std::string turns = SweepTurnCsv(s, AggregateByTurn(s, MeanGdp));
    EXPECT_EQ(turns.substr(0, turns.find('\n', turns.find('\n') + 1) + 1),
              "catastrophe,g,turn,runs,mean,p10,p90\n0.2,1,1,4,25,13,37\n");
    EXPECT_NE(turns.find("\n0.2,2,3,1,8,8,8\n"), std::string::npos);

    const std::string by = SweepByCsv(s, AggregateAtTurn(s, MeanGdp, G, 3), G);
    EXPECT_EQ(by.substr(0, by.find('\n') + 1), "catastrophe,g,runs,mean,ci_low,ci_high\n");
    EXPECT_NE(by.find("\n0.2,2,1,8,,\n"), std::string::npos);  // one run: no interval
    EXPECT_EQ(std::count(by.begin(), by.end(), '\n'), 5);

    const TChartData chart = SweepByChart(s, AggregateAtTurn(s, MeanGdp, G, 3), MeanGdp, G, 3);
    ASSERT_EQ(chart.Lines.size(), 2u);
    EXPECT_EQ(chart.Lines[1].Name, "catastrophe = 0.4");
    EXPECT_EQ(chart.Lines[1].X, (std::vector<double>{1, 2}));
}

TEST_F(TFiles, AFilterChoosesCombinationsByTheirValues) {
    const TSweepData s = ReadSweep(HandSweepText());
    // The combinations in file order: (0.2, 1), (0.2, 2), (0.4, 1), (0.4, 2) as catastrophe, g.
    const struct {
        const char* Text;
        std::vector<int> Chosen;
    } cases[] = {
        {"", {0, 1, 2, 3}},
        {"  ;  ", {0, 1, 2, 3}},
        {"g=2", {1, 3}},
        {"catastrophe=0.4", {2, 3}},
        {"catastrophe = 0.2 ; g = 2", {1}},  // every clause must hold
        {"g=1,2", {0, 1, 2, 3}},
        {"catastrophe=0.3:", {2, 3}},  // a range open above
        {"catastrophe=:0.2", {0, 1}},  // open below, its end included
        {"catastrophe=0.2:0.4;g=1.5:", {1, 3}},
        {"g=3", {}},
        {"tribute=0.3", {}},  // a parameter that does not vary: its one value (10) is in every row
        {"tribute=10", {0, 1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        TCombinationFilter filter;
        ASSERT_EQ(ParseCombinationFilter(c.Text, filter), std::nullopt);
        EXPECT_EQ(ChosenCombinations(s, filter), c.Chosen);
    }

    // The charts of the chosen combinations alone: their lines, means and bands as in the whole sweep.
    TCombinationFilter filter;
    ASSERT_EQ(ParseCombinationFilter("g=2", filter), std::nullopt);
    const std::vector<int> chosen = ChosenCombinations(s, filter);
    const std::vector<TSweepChart> all = SweepCharts(s, -1, 3, true), some = SweepCharts(s, -1, 3, true, &chosen);
    ASSERT_EQ(some.size(), all.size());
    ASSERT_EQ(some[0].Chart.Lines.size(), 2u);
    EXPECT_EQ(some[0].Chart.Lines[0].Name, all[0].Chart.Lines[1].Name);
    EXPECT_EQ(some[0].Chart.Lines[1].Y, all[0].Chart.Lines[3].Y);
    EXPECT_EQ(some[0].Chart.Lines[1].High, all[0].Chart.Lines[3].High);
    const std::vector<TSweepChart> by = SweepCharts(s, Catastrophe, 3, true, &chosen);
    ASSERT_EQ(by[0].Chart.Lines.size(), 1u);  // g = 1 is left out
    EXPECT_EQ(by[0].Chart.Lines[0].Name, "g = 2");
    // Its table is the whole sweep's rows of g = 2.
    std::string rows;
    const std::string whole = SweepCharts(s, Catastrophe, 3, true)[0].Csv;
    for (std::size_t at = whole.find('\n') + 1; at < whole.size(); at = whole.find('\n', at) + 1)
        if (whole.compare(at, 2, "2,") == 0) rows += whole.substr(at, whole.find('\n', at) + 1 - at);
    EXPECT_EQ(by[0].Csv, "g,catastrophe,runs,mean,ci_low,ci_high\n" + rows);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 2);
}

TEST(CombinationFilter, BadTextSaysWhatIsWrong) {
    const struct {
        const char* Text;
        TFilterError::TKind Kind;
        const char* Piece;
    } cases[] = {
        {"g", TFilterError::NoEquals, "g"},
        {"g=1; catastrophe", TFilterError::NoEquals, "catastrophe"},
        {"gamma=1", TFilterError::UnknownName, "gamma"},
        {"=1", TFilterError::UnknownName, ""},
        {"g=", TFilterError::NoValue, "g="},
        {"g=1,,2", TFilterError::NoValue, "g=1,,2"},
        {"g=0,5x", TFilterError::BadNumber, "5x"},
        {"g=1:2:3", TFilterError::BadNumber, "1:2:3"},
        {"g=nan", TFilterError::BadNumber, "nan"},
        {"g=2:1", TFilterError::Backwards, "2:1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        TCombinationFilter filter;
        const std::optional<TFilterError> err = ParseCombinationFilter(c.Text, filter);
        ASSERT_TRUE(err.has_value());
        EXPECT_EQ(err->Kind, c.Kind);
        EXPECT_EQ(err->Piece, c.Piece);
        EXPECT_TRUE(filter.Clauses.empty());  // nothing half read is kept
        EXPECT_NE(FilterErrorTextInRussian(*err).find("«" + std::string(c.Piece) + "»"), std::string::npos);
    }
}

TEST_F(TFiles, TurnsFarApartCostTheirRowsNotTheGapBetweenThem) {
    // Two runs of one combination whose turns leave gaps of up to the largest turn number.
    std::string text = TurnHeader();
    const struct {
        int Run, Turn;
        double MeanGdp;
    } rows[] = {{0, 1, 10}, {0, 100000000, 20}, {0, 2147483647, 30}, {1, 1, 12}, {1, 2147483647, 34}};
    for (const auto& r : rows) {
        TSweepRun run;
        run.Index = static_cast<unsigned long long>(r.Run);
        run.Seed = static_cast<std::uint32_t>(1 + r.Run);
        TStatsLine line;
        line.Turn = r.Turn;
        line.MeanGdp = r.MeanGdp;
        AppendTurnRow(text, RunKey(run), line, 1);
    }
    const TSweepData s = ReadSweep(text);
    EXPECT_EQ(s.LastTurn, 2147483647);
    const std::vector<TTurnSeries> series = AggregateByTurn(s, MeanGdp);
    ASSERT_EQ(series.size(), 1u);
    const struct {
        int Turn, Runs;
        double Mean;
    } expected[] = {{1, 2, 11}, {100000000, 1, 20}, {2147483647, 2, 32}};
    ASSERT_EQ(series[0].Points.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(series[0].Points[i].Turn, expected[i].Turn);
        EXPECT_EQ(series[0].Points[i].Runs, expected[i].Runs);
        EXPECT_EQ(series[0].Points[i].Mean, expected[i].Mean);
    }
}

TEST(MeanInterval, ValuesNearTheLargestDoubleDoNotOverflow) {
    const double max = std::numeric_limits<double>::max(), inf = std::numeric_limits<double>::infinity();
    const struct {
        std::vector<double> Values;
        double Mean, Low, High;
    } cases[] = {
        {{max, max, max}, max, max, max},  // no spread: the interval is the mean itself
        {{-max, -max}, -max, -max, -max},
        {{max, max / 2}, 0.75 * max, -inf, inf},  // the interval is wider than the doubles: told as infinity
        {{max, -max, max, -max}, 0, -inf, inf},
    };
    for (const auto& c : cases) {
        const TMeanInterval r = MeanInterval(c.Values);
        EXPECT_EQ(r.Mean, c.Mean) << c.Values[1];
        EXPECT_EQ(r.Low, c.Low) << c.Values[1];
        EXPECT_EQ(r.High, c.High) << c.Values[1];
    }
    EXPECT_EQ(Mean({max, max, max}), max);
    EXPECT_EQ(Percentile({-max, max}, 0.1), -0.8 * max);
    EXPECT_EQ(Percentile({-max, max}, 0.9), 0.8 * max);
}

TEST(ThinnedForScreen, ABandKeepsItsOutline) {
    TChartData data;
    data.Spread = TSpread::Band;
    TChartLine& line = data.Lines.emplace_back();
    line.X = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    line.Y = {5, 4, 6, 5, 5, 5, 1, 5, 9, 5};
    line.Low = {4, 0, 5, 4, 4, 4, 0, 3, 8, 4};
    line.High = {6, 5, 7, 9, 6, 6, 2, 6, 10, 6};
    const TChartData thin = ThinnedForScreen(data, 4);  // two runs: points 0-4 and 5-9
    ASSERT_EQ(thin.Lines.size(), 1u);
    const TChartLine& t = thin.Lines[0];
    EXPECT_EQ(t.X, (std::vector<double>{0, 1, 2, 6, 8, 9}));
    EXPECT_EQ(t.Y, (std::vector<double>{5, 4, 6, 1, 9, 5}));
    // Each kept point inside a run spans the run's lowest Low and highest High.
    EXPECT_EQ(t.Low, (std::vector<double>{4, 0, 0, 0, 0, 4}));
    EXPECT_EQ(t.High, (std::vector<double>{6, 9, 9, 10, 10, 6}));

    // NeedsThinning tells when the thinned chart differs, so that the screen can take the chart
    // itself otherwise.
    EXPECT_TRUE(NeedsThinning(data, 4));
    EXPECT_FALSE(NeedsThinning(data, 10));
    EXPECT_EQ(ThinnedForScreen(data, 10).Lines[0].X, line.X);

    data.Spread = TSpread::ErrorBars;  // error bars belong to their points: the line stays whole
    EXPECT_EQ(ThinnedForScreen(data, 4).Lines[0].X, line.X);
    EXPECT_FALSE(NeedsThinning(data, 4));
    TChartLine bare;  // a long line without spread
    bare.X = line.X, bare.Y = line.Y;
    data.Lines.push_back(bare);
    EXPECT_TRUE(NeedsThinning(data, 4));
    EXPECT_LT(ThinnedForScreen(data, 4).Lines[1].X.size(), bare.X.size());
}

TEST_F(TFiles, ReadsTheWindowStatisticsFile) {
    TPlotInput in;
    const std::string text = StatsHeader() + "1;25.42432;0.25424;6.70541;3700.00000;0.00207;37;\r\n" +
                             "2;29.57378;0.25236;6.65946;4336.00000;0.00117;17;\r\n";
    ASSERT_EQ(ReadPlotInput(Write("TMP1.csv", text), in), std::nullopt);
    ASSERT_FALSE(in.IsSweep);
    ASSERT_EQ(in.World.size(), 2u);
    EXPECT_EQ(in.World[1].Turn, 2);
    EXPECT_EQ(in.World[1].Population, 4336);
    EXPECT_EQ(in.World[1].States, 17);
    EXPECT_EQ(WorldColumnCsv(in.World, States), "turn,states\n1,37\n2,17\n");
}

TEST_F(TFiles, BadInputNamesTheFileLineAndFault) {
    const std::string sweep = HandSweepText();
    auto replaceLine = [&sweep](int number, const std::string& with) {
        std::size_t begin = 0;
        for (int i = 1; i < number; ++i) begin = sweep.find('\n', begin) + 1;
        return sweep.substr(0, begin) + with + sweep.substr(sweep.find('\n', begin));
    };
    auto lineOf = [&sweep](int number) {
        std::size_t begin = 0;
        for (int i = 1; i < number; ++i) begin = sweep.find('\n', begin) + 1;
        return sweep.substr(begin, sweep.find('\n', begin) - begin);
    };
    std::string notNumber = lineOf(3);  // mean_gdp is the 14th field
    std::size_t at = 0;
    for (int i = 0; i < 13; ++i) at = notNumber.find(',', at) + 1;
    notNumber.replace(at, 1, "x" + notNumber.substr(at, 1));
    const std::string stats = StatsHeader() + "1;25.4;0.25;6.7;3700.0;0.002;37;\r\n";

    const struct {
        std::string Text, Expected;
    } cases[] = {
        {"", "sweep.csv: the file is empty"},
        {TurnHeader(), "sweep.csv: no rows after the header"},
        {replaceLine(3, notNumber), "sweep.csv:3: column 'mean_gdp': 'x5' is not a number"},
        {replaceLine(4, lineOf(4) + ",7"), "sweep.csv:4: 21 fields, the header has 20"},
        {replaceLine(1, "run,seed,colour"), "sweep.csv:1: unknown column 'colour'"},
        {replaceLine(1, TurnHeader().substr(0, TurnHeader().rfind(",states_after"))),
         "sweep.csv:1: missing column 'states_after'"},
        {replaceLine(4, lineOf(3)), "sweep.csv:4: run 0: turn 2 after turn 2 (turns of a run must increase)"},
        {sweep + lineOf(2), "sweep.csv:29: run 0: turn 1 after turn 3 (turns of a run must increase)"},
        {SummaryHeader(), "sweep.csv:1: this is a sweep summary (--summary); the charts read the sweep's --out file"},
        {"hello\n",
         "sweep.csv:1: neither a sweep file (run,seed,...) nor a statistics file (columns separated by ';')"},
        {stats + "2;25.4;0.25;6.7;3700.0;;37;\r\n", "sweep.csv:3: column 'Dispercia': '' is not a number"},
        {stats + "2;25.4;0.25;6.7;3700.0;37;\r\n", "sweep.csv:3: 6 fields, the header has 7"},
        {stats + "1;25.4;0.25;6.7;3700.0;0.002;37;\r\n", "sweep.csv:3: turn 1 after turn 1 (turns must increase)"},
        {"\xB9 hoda;Srednyaya VVP;VVP;\r\n", "sweep.csv:1: column 3 is 'VVP', expected 'VVP/Naselen'"},
    };
    for (const auto& c : cases) {
        TPlotInput in;
        const std::string path = Write("sweep.csv", c.Text);
        const auto err = ReadPlotInput(path, in);
        ASSERT_TRUE(err.has_value()) << c.Expected;
        EXPECT_EQ(*err, (Dir / "").string() + c.Expected);
    }
}

}  // namespace
}  // namespace quorvath
