// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// A sweep: the runs of a plan (or of one shard of it) on several threads, each with its own
// world, written in run order as soon as every earlier run is done.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <string>

#include "batch/output_files.h"
#include "batch/sweep_plan.h"

namespace quorvath {

// Receives the values of a sweep's runs besides (or instead of) its files, for a caller that keeps
// them in memory. Both are called from the thread that plays run j (numbered within the shard, as
// the files are), so calls for different runs may come at once from several threads.
class TSweepSink {
   public:
    virtual ~TSweepSink() = default;
    // A completed turn of run j, in turn order.
    virtual void Turn(unsigned long long j, const TStatsLine& line, int statesAfter) = 0;
    // Run j is over: the values of its summary row.
    virtual void End(unsigned long long j, const TSweepRun& run, int turns, const TStatsLine* last, int statesAfter,
                     const std::string& error) = 0;
};

struct TSweepSetup {
    TSweepPlan Plan;
    int Jobs = 1;
    unsigned long long ShardIndex = 0;
    unsigned long long ShardCount = 1;
    unsigned long long FromRun = 0;  // only the shard's runs from this run number on
    std::FILE* Out = nullptr;        // one row per run and turn; null for none
    std::FILE* Summary = nullptr;    // one row per run; null for none
    std::FILE* Messages = stderr;    // failed runs and the progress bar
    bool Progress = false;
    // A run's rows leave memory once they reach this size: written if every earlier run is done,
    // otherwise set aside in a temporary file (in TMPDIR, else /tmp) until they are.
    std::size_t FlushBytes = 1 << 16;
    // Once this holds a non-zero value (a signal's number, set by its handler or by a caller that
    // gives the sweep up) the sweep stops: no run starts, the runs under way stop after their
    // current turn and are left out, and Out and Summary (when they are regular files) are cut
    // back to the end of the last run written in full, as they are after a failed write.
    const std::atomic<int>* Interrupt = nullptr;
    TSweepSink* Sink = nullptr;
};

struct TSweepResult {
    unsigned long long Runs = 0;
    unsigned long long Failed = 0;
    // A write to Out or Summary failed: the sweep stopped there, and no later row was written.
    TWriteFailure Write;
    // Stopped by *Interrupt, or by a failed write: the runs written in full (the shard's first
    // ones, from FromRun on) and the run number the rest starts at.
    bool Interrupted = false;
    unsigned long long Complete = 0;
    unsigned long long RestFrom = 0;
    // The regular files among Out and Summary were cut back to the last of those runs: they hold
    // whole runs only, and the rest can be played --from RestFrom.
    bool Trimmed = false;
    // Memory ran out (std::bad_alloc): the sweep stopped as after a failed write.
    bool OutOfMemory = false;
};

// Writes the headers, then every run's rows in run order. A run that raises a floating-point error
// keeps the rows of its completed turns, is reported on Messages with its turn, seed and
// parameters, and the sweep goes on. At most 4 × Jobs runs are under way at once, each holding at
// most about FlushBytes of rows in memory whatever the number of turns. The calling thread plays
// runs too; threads that cannot be started are reported on Messages and the sweep goes on without.
TSweepResult RunSweep(const TSweepSetup& setup);

// The runs of the setup's shard from FromRun on.
unsigned long long SweepRunCount(const TSweepSetup& setup);

// The CPUs this process may run on (its affinity mask: what taskset, a cgroup cpuset or Slurm
// allots), at least 1; all the machine's cores when the mask cannot be read.
int UsableCores();

// A rough time for the sweep in seconds: one world of the plan is timed over a few turns.
double EstimateSweepSeconds(const TSweepSetup& setup);

}  // namespace quorvath
