// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/single_run.h"

#include <memory>
#include <string>

#include "batch/trace.h"
#include "engine/engine.h"
#include "stats/stats.h"

namespace quorvath {

int RunSingle(const TBatchOptions& opt, std::uint32_t seed, std::FILE* stats, std::FILE* trace, TWriteFailure* failure,
              const std::atomic<int>* interrupt) {
    TWriteFailure ignored;
    TWriteFailure& f = failure ? *failure : ignored;
    auto world = std::make_unique<TWorld>();
    ClearWorld(*world);
    world->Params = opt.Params;
    BuildWorld(*world, seed, SetupOf(opt.Params));

    if (!WriteText(stats, StatsHeader(), f) ||
        (trace && (!WriteText(trace, TraceHeader(), f) || !WriteText(trace, TraceRows(*world), f))))
        return 1;
    for (long t = 0; t < opt.Turns && !(interrupt && interrupt->load(std::memory_order_relaxed)); ++t) {
        TStatsLine line;
        try {
            line = PlayTurn(*world);
        } catch (const EFloatingPointError& e) {
            std::fprintf(stderr, "quorvath-batch: turn %d (seed %u): %s\n", world->TurnCount + 1, seed, e.what());
            return 1;
        }
        if (!WriteText(stats, FormatStatsLine(line), f) || (trace && !WriteText(trace, TraceRows(*world), f))) return 1;
    }
    return 0;
}

}  // namespace quorvath
