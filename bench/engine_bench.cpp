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

}  // namespace

BENCHMARK_MAIN();
