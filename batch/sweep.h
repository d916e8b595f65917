// A sweep: the runs of a plan (or of one shard of it) on several threads, each with its own
// world, written in run order as soon as every earlier run is done.
#pragma once

#include <cstddef>
#include <cstdio>

#include "batch/sweep_plan.h"

namespace quorvath {

struct TSweepSetup {
    TSweepPlan Plan;
    int Jobs = 1;
    unsigned long long ShardIndex = 0;
    unsigned long long ShardCount = 1;
    std::FILE* Out = nullptr;      // one row per run and turn; null for none
    std::FILE* Summary = nullptr;  // one row per run; null for none
    std::FILE* Messages = stderr;  // failed runs and the progress bar
    bool Progress = false;
    // The run next to be written writes its rows early once they reach this size.
    std::size_t FlushBytes = 1 << 16;
};

struct TSweepResult {
    unsigned long long Runs = 0;
    unsigned long long Failed = 0;
};

// Writes the headers, then every run's rows in run order. A run that raises a floating-point error
// keeps the rows of its completed turns, is reported on Messages with its turn, seed and
// parameters, and the sweep goes on. At most 4 × Jobs runs are held in memory at once.
TSweepResult RunSweep(const TSweepSetup& setup);

}  // namespace quorvath
