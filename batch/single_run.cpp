#include "batch/single_run.h"

#include <memory>
#include <string>

#include "batch/trace.h"
#include "engine/engine.h"
#include "stats/stats.h"

namespace quorvath {

namespace {

void Put(std::FILE* file, const std::string& text) {
    if (file) std::fwrite(text.data(), 1, text.size(), file);
}

}  // namespace

int RunSingle(const TBatchOptions& opt, std::uint32_t seed, std::FILE* stats, std::FILE* trace) {
    auto world = std::make_unique<TWorld>();
    ClearWorld(*world);
    world->Params = opt.Params;
    BuildWorld(*world, seed, SetupOf(opt.Params));

    Put(stats, StatsHeader());
    if (trace) {
        Put(trace, TraceHeader());
        Put(trace, TraceRows(*world));
    }
    for (long t = 0; t < opt.Turns; ++t) {
        TStatsLine line;
        try {
            line = PlayTurn(*world);
        } catch (const EFloatingPointError& e) {
            std::fprintf(stderr, "quorvath-batch: turn %d (seed %u): %s\n", world->TurnCount + 1, seed, e.what());
            return 1;
        }
        Put(stats, FormatStatsLine(line));
        if (trace) Put(trace, TraceRows(*world));
    }
    return 0;
}

}  // namespace quorvath
