// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// Speed of quorvath-plot on a sweep of 1,000 runs × 300 turns (about 38 MB): reading the file,
// the aggregates, drawing every chart and writing every file, on one thread. Then how the work
// grows: with the number of parameter combinations (it should grow as the rows do), with turns
// far apart, and with one world of two million turns, whose lines are thinned to the picture.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <filesystem>
#include <fstream>
#include <random>

#include "batch/sweep_plan.h"
#include "charts/sweep_charts.h"
#include "plot/plot_output.h"

using namespace quorvath;

namespace {

namespace fs = std::filesystem;

const fs::path Work = fs::temp_directory_path() / ("plot_bench_" + std::to_string(getpid()));
const std::string SweepPath = (Work / "sweep.csv").string();

// A sweep file as the batch tool writes it: 200 seeds × 5 values of g, 300 turns each, with
// values of the sizes and digits of real runs (full-precision reals, whole populations).
void WriteSweep() {
    fs::create_directories(Work);
    std::ofstream out(SweepPath, std::ios::binary);
    out << TurnHeader();
    std::mt19937_64 rng(1);
    std::uniform_real_distribution<double> noise(0.5, 1.5);
    std::string rows;
    for (int run = 0; run < 1000; ++run) {
        TSweepRun r;
        r.Index = static_cast<unsigned long long>(run);
        r.Seed = static_cast<std::uint32_t>(1 + run % 200);
        r.Params.G = 1 + run / 200;
        const std::string key = RunKey(r);
        rows.clear();
        for (int turn = 1; turn <= 300; ++turn) {
            TStatsLine line;
            line.Turn = turn;
            line.MeanGdp = 25 * noise(rng);
            line.GdpPerHead = 0.25 * noise(rng);
            line.MeanAltruism = 6 * noise(rng);
            line.Population = std::floor(3700 * noise(rng));
            line.Dispersion = 0.002 * noise(rng);
            line.States = static_cast<int>(12 * noise(rng));
            AppendTurnRow(rows, key, line, line.States);
        }
        out << rows;
    }
}

TPlotInput Read() {
    TPlotInput input;
    if (auto err = ReadPlotInput(SweepPath, input)) throw std::runtime_error(*err);
    return input;
}

std::vector<TPlotChart> Plan(const TPlotInput& input, std::vector<std::string> by) {
    TPlotOptions opt;
    opt.Input = SweepPath;
    opt.By = std::move(by);
    std::vector<TPlotChart> charts;
    if (auto err = PlanCharts(opt, input, charts)) throw std::runtime_error(*err);
    return charts;
}

// The whole tool: read, aggregate, draw and write the 18 files.
void BM_PlotSweep(benchmark::State& state) {
    const std::string dir = (Work / "charts").string();
    for (auto _ : state) {
        const std::vector<TPlotChart> charts = Plan(Read(), {});
        if (auto err = WritePlotFiles(dir, RenderPlotFiles(charts, {800, 500}, dir))) throw std::runtime_error(*err);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(fs::file_size(SweepPath)));
}
BENCHMARK(BM_PlotSweep)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The same with the values at the last turn against g.
void BM_PlotSweepByG(benchmark::State& state) {
    const std::string dir = (Work / "by").string();
    for (auto _ : state) {
        const std::vector<TPlotChart> charts = Plan(Read(), {"g"});
        if (auto err = WritePlotFiles(dir, RenderPlotFiles(charts, {800, 500}, dir))) throw std::runtime_error(*err);
    }
}
BENCHMARK(BM_PlotSweepByG)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The parts: reading the file, the aggregates of the six columns, drawing the 12 pictures.
void BM_ReadSweep(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Read());
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(fs::file_size(SweepPath)));
}
BENCHMARK(BM_ReadSweep)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_AggregateSweep(benchmark::State& state) {
    const TPlotInput input = Read();
    for (auto _ : state) benchmark::DoNotOptimize(Plan(input, {}));
}
BENCHMARK(BM_AggregateSweep)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_DrawSweep(benchmark::State& state) {
    const std::vector<TPlotChart> charts = Plan(Read(), {});
    for (auto _ : state) benchmark::DoNotOptimize(RenderPlotFiles(charts, {800, 500}, Work.string()));
}
BENCHMARK(BM_DrawSweep)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// A sweep of `combinations` values of tribute × 2 of g, two runs each of three turns, in memory.
TSweepData ManyCombinations(int combinations) {
    TSweepData sweep;
    std::mt19937_64 rng(2);
    std::uniform_real_distribution<double> noise(0.5, 1.5);
    for (int i = 0; i < combinations; ++i) {
        TCombination& c = sweep.Combinations.emplace_back();
        for (int k = 0; k < ParamOptionCount; ++k) c.Params[k] = 1;
        c.Params[FindParamColumn("tribute")] = i / 2;
        c.Params[FindParamColumn("g")] = 1 + i % 2;
        c.Runs = 2;
        for (int run = 0; run < 2; ++run)
            for (int turn = 1; turn <= 3; ++turn) {
                c.Turns.push_back(turn);
                for (std::vector<double>& v : c.Values) v.push_back(25 * noise(rng));
            }
        sweep.Runs += 2;
    }
    sweep.LastTurn = 3;
    sweep.Varying = {FindParamColumn("tribute"), FindParamColumn("g")};
    return sweep;
}

// The six charts and tables against the turn, and against g, of ever more combinations.
void BM_AggregateCombinations(benchmark::State& state) {
    const TSweepData sweep = ManyCombinations(static_cast<int>(state.range(0)));
    const int g = FindParamColumn("g");
    for (auto _ : state) {
        benchmark::DoNotOptimize(SweepCharts(sweep, -1, 3));
        benchmark::DoNotOptimize(SweepCharts(sweep, g, 3));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_AggregateCombinations)
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(16000)
    ->Arg(32000)
    ->Complexity(benchmark::oN)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

// The twelve pictures of ever more combinations (six charts against the turn, with a band per
// line, and six against g, with error bars), as PNG and SVG: the time per combination, the
// counter "per_combination", should stay the same from a hundred to two thousand (a line and a
// band, or a line and its error bars, cost their points, not the number of lines already there).
void BM_DrawCombinations(benchmark::State& state) {
    const TSweepData sweep = ManyCombinations(static_cast<int>(state.range(0)));
    std::vector<TPlotChart> charts;
    for (int by : {-1, FindParamColumn("g")})
        for (TSweepChart& c : SweepCharts(sweep, by, 3)) charts.push_back({"", std::move(c.Chart), std::move(c.Csv)});
    // Loading the fonts the first time costs a second, which is not the drawing's.
    static const bool warm = !RenderPlotFiles({charts.front()}, {800, 500}, Work.string()).empty();
    benchmark::DoNotOptimize(warm);
    for (auto _ : state) benchmark::DoNotOptimize(RenderPlotFiles(charts, {800, 500}, Work.string()));
    state.counters["per_combination"] =
        benchmark::Counter(static_cast<double>(state.range(0)),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_DrawCombinations)
    ->Arg(100)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Complexity(benchmark::oN)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

// Two runs whose turns are 1 and 2,000,000,000 apart: the work of four rows.
void BM_AggregateFarTurns(benchmark::State& state) {
    TSweepData sweep = ManyCombinations(1);
    sweep.Combinations[0].Turns = {1, 2000000000, 1, 2000000000, 5, 6};
    for (auto _ : state) benchmark::DoNotOptimize(SweepCharts(sweep, -1, 0));
}
BENCHMARK(BM_AggregateFarTurns)->Unit(benchmark::kMicrosecond);

// One world of two million turns: the charts drawn from the lines thinned to 800 pixels.
void BM_DrawLongWorld(benchmark::State& state) {
    TPlotInput input;
    for (int turn = 1; turn <= 2000000; ++turn) {
        TStatsLine& line = input.World.emplace_back();
        line.Turn = turn;
        line.MeanGdp = turn % 977;
        line.GdpPerHead = turn % 89 * 0.01;
        line.MeanAltruism = turn % 7;
        line.Population = 3700 + turn % 1000;
        line.Dispersion = 0.001 * (turn % 13);
        line.States = 1 + turn % 37;
    }
    TPlotOptions opt;
    opt.Input = "long.csv";
    std::vector<TPlotChart> charts;
    if (auto err = PlanCharts(opt, input, charts)) throw std::runtime_error(*err);
    for (auto _ : state) benchmark::DoNotOptimize(RenderPlotFiles(charts, {800, 500}, Work.string()));
}
BENCHMARK(BM_DrawLongWorld)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    benchmark::Initialize(&argc, argv);
    WriteSweep();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(Work);
    return 0;
}
