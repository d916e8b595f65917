// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// Speed of the engine: whole worlds and the phases of a turn.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/engine.h"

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
    RunPhase(state, [](TWorld&) {}, [](TWorld& w) { StartTurn(w); });
}
void BM_EvaluateWars(benchmark::State& state) {
    RunPhase(state, [](TWorld& w) { StartTurn(w); }, [](TWorld& w) { EvaluateWars(w); });
}
void BM_EvaluateAlliances(benchmark::State& state) {
    RunPhase(state, [](TWorld& w) { StartTurn(w), EvaluateWars(w); }, [](TWorld& w) { EvaluateAlliances(w); });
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
