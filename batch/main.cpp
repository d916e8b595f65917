// quorvath-batch: the model without a window, for researchers and reproducible runs.
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "batch/options.h"
#include "batch/trace.h"
#include "engine/engine.h"
#include "stats/stats.h"

using namespace quorvath;

namespace {

int BadInput(const std::string& text) {
    std::fprintf(stderr, "quorvath-batch: %s\n", text.c_str());
    return 2;
}

struct TOutput {
    std::FILE* File = nullptr;
    bool Owned = false;
    ~TOutput() {
        if (Owned) std::fclose(File);
    }
    bool Open(const std::string& path) {
        if (path.empty()) return true;
        if (path == "-") {
            File = stdout;
            return true;
        }
        File = std::fopen(path.c_str(), "wb");
        Owned = File != nullptr;
        return Owned;
    }
    void Put(const std::string& text) {
        if (File) std::fwrite(text.data(), 1, text.size(), File);
    }
};

}  // namespace

int main(int argc, char** argv) {
    TBatchOptions opt;
    if (auto err = ParseBatchOptions(std::vector<std::string>(argv + 1, argv + argc), opt)) return BadInput(*err);
    if (opt.Help) {
        std::fputs(BatchUsage().c_str(), stdout);
        return 0;
    }
    TOutput stats, trace;
    if (!stats.Open(opt.StatsPath)) return BadInput("cannot create the statistics file '" + opt.StatsPath + "'");
    if (!trace.Open(opt.TracePath)) return BadInput("cannot create the trace file '" + opt.TracePath + "'");

    const std::uint32_t seed = opt.Seed ? *opt.Seed : static_cast<std::uint32_t>(std::time(nullptr));
    if (!opt.Seed) std::fprintf(stderr, "quorvath-batch: seed %u\n", seed);

    auto world = std::make_unique<TWorld>();
    ClearWorld(*world);
    world->Params = opt.Params;
    BuildWorld(*world, seed, SetupOf(opt.Params));

    stats.Put(StatsHeader());
    if (trace.File) {
        trace.Put(TraceHeader());
        trace.Put(TraceRows(*world));
    }
    for (long t = 0; t < opt.Turns; ++t) {
        TStatsLine line;
        try {
            line = PlayTurn(*world);
        } catch (const EFloatingPointError& e) {
            std::fprintf(stderr, "quorvath-batch: turn %d (seed %u): %s\n", world->TurnCount + 1, seed, e.what());
            return 1;
        }
        stats.Put(FormatStatsLine(line));
        if (trace.File) trace.Put(TraceRows(*world));
    }
    return 0;
}
