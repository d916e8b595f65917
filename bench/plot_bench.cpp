// SPDX-License-Identifier: GPL-3.0-or-later
// Speed of quorvath-plot on a sweep of 1,000 runs × 300 turns (about 38 MB): reading the file,
// the aggregates, drawing every chart and writing every file, on one thread.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <filesystem>
#include <fstream>
#include <random>

#include "batch/sweep_plan.h"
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
