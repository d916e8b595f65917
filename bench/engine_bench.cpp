// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// Speed of the engine: whole worlds and the phases of a turn.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/design_worlds.h"
#include "engine/engine.h"
#include "tests/fixtures.h"

using namespace quorvath;

namespace {

std::unique_ptr<TWorld> NewWorld(std::uint32_t seed) {
    auto w = std::make_unique<TWorld>();
    ClearWorld(*w);
    w->Params = DefaultParams();
    BuildWorld(*w, seed, TWorldSetup{});
    return w;
}

// A 300-turn world at the default parameters; items are turns.
void BM_World300(benchmark::State& state) {
    std::uint32_t seed = 1;
    for (auto _ : state) {
        auto w = NewWorld(seed++);
        for (int t = 0; t < 300; ++t) benchmark::DoNotOptimize(PlayTurn(*w));
    }
    state.SetItemsProcessed(state.iterations() * 300);
}
BENCHMARK(BM_World300)->Unit(benchmark::kMillisecond);

// 64 worlds of 300 turns over the parameter space (the design of bench/design_worlds.h, seeds 1
// to 64); items are turns, so the time per item compares with BM_World300's.
void BM_DesignWorlds(benchmark::State& state) {
    static const std::vector<TParams> points = design::DesignParams(64);
    for (auto _ : state)
        for (std::size_t i = 0; i < points.size(); ++i) {
            auto w = test::MakeWorld(static_cast<std::uint32_t>(i + 1), points[i]);
            for (int t = 0; t < 300; ++t) benchmark::DoNotOptimize(PlayTurn(*w));
        }
    state.SetItemsProcessed(state.iterations() * 64 * 300);
}
BENCHMARK(BM_DesignWorlds)->Unit(benchmark::kMillisecond);

// 16 worlds of 300 turns (seeds 1 to 16) at the defaults but for one parameter, for the settings
// whose turns cost most; "defaults" is the same worlds at the defaults themselves.
template <typename Set>
void SettingWorlds(benchmark::State& state, Set set) {
    TParams params = DefaultParams();
    set(params);
    for (auto _ : state)
        for (std::uint32_t seed = 1; seed <= 16; ++seed) {
            auto w = test::MakeWorld(seed, params);
            for (int t = 0; t < 300; ++t) benchmark::DoNotOptimize(PlayTurn(*w));
        }
    state.SetItemsProcessed(state.iterations() * 16 * 300);
}
BENCHMARK_CAPTURE(SettingWorlds, defaults, [](TParams&) {})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SettingWorlds, lambda1_0_3, [](TParams& p) { p.Lambda1 = 0.3; })->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SettingWorlds, lambda1_0_7, [](TParams& p) { p.Lambda1 = 0.7; })->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SettingWorlds, catastrophe_0_01, [](TParams& p) {
    p.CatastropheProbability = 0.01;
})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SettingWorlds, catastrophe_0_001, [](TParams& p) {
    p.CatastropheProbability = 0.001;
})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SettingWorlds, altruism_mean_1, [](TParams& p) {
    p.AltruismMean = 1;
})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SettingWorlds, lambda2_0_7, [](TParams& p) { p.Lambda2 = 0.7; })->Unit(benchmark::kMillisecond);

// Worlds in the middle of their history (turn 100 of a few seeds), so the phases see states,
// alliances and vassals.
struct TMidWorlds {
    std::unique_ptr<TWorld> Worlds[8];
    TMidWorlds() {
        for (int i = 0; i < 8; ++i) {
            Worlds[i] = NewWorld(100 + i);
            for (int t = 0; t < 100; ++t) PlayTurn(*Worlds[i]);
        }
    }
};

const TMidWorlds& Mid() {
    static const TMidWorlds m;
    return m;
}

// Runs `phase` on a copy of a mid-history world prepared by `prepare`; only `phase` is timed.
template <typename Prepare, typename Phase>
void RunPhase(benchmark::State& state, Prepare prepare, Phase phase) {
    auto w = std::make_unique<TWorld>();
    auto start = std::make_unique<TWorld>();
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        *start = *Mid().Worlds[n++ % 8];
        ++start->TurnCount;
        prepare(*start);
        *w = *start;
        state.ResumeTiming();
        phase(*w);
        benchmark::ClobberMemory();
    }
}

void BM_StartTurn(benchmark::State& state) {
    RunPhase(
        state, [](TWorld&) {}, [](TWorld& w) { StartTurn(w); });
}
void BM_EvaluateWars(benchmark::State& state) {
    RunPhase(
        state, [](TWorld& w) { StartTurn(w); }, [](TWorld& w) { EvaluateWars(w); });
}
void BM_EvaluateAlliances(benchmark::State& state) {
    RunPhase(
        state, [](TWorld& w) { StartTurn(w), EvaluateWars(w); }, [](TWorld& w) { EvaluateAlliances(w); });
}
void BM_RankOptions(benchmark::State& state) {
    RunPhase(
        state, [](TWorld& w) { StartTurn(w), EvaluateWars(w), EvaluateAlliances(w), ChooseActions(w); },
        [](TWorld& w) { RankOptions(w); });
}
BENCHMARK(BM_StartTurn)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EvaluateWars)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EvaluateAlliances)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RankOptions)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
