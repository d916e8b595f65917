// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The runs of a sweep: every combination of the seeds and the parameter values, numbered in a
// fixed order. The parameters vary in the order of their options (the first slowest) and the
// seeds fastest, so run 0 is the first seed at every parameter's first value. A design sweep
// plays every point of its design with every seed instead, the seeds again fastest.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "batch/options.h"
#include "batch/parameters.h"
#include "stats/stats.h"

namespace quorvath {

struct TSweepPlan {
    std::vector<std::uint32_t> Seeds;              // at least one
    std::vector<double> Values[ParamOptionCount];  // at least one each
    std::vector<TParams> Points;                   // a design's points; empty for a grid of Values
    TParams Base;                                  // what no option sets (CellSize)
    long Turns = 0;
    std::shared_ptr<const TRunStart> Start;        // --ok and --load-world; null for neither
};

struct TSweepRun {
    unsigned long long Index = 0;
    long long Point = -1;  // the point of a design, from 0; -1 in a grid
    std::uint32_t Seed = 0;
    TParams Params;
    const TRunStart* Start = nullptr;  // the plan's, which outlives its runs
};

// The plan of the options; `seed` stands in when no seed was given.
TSweepPlan PlanOf(const TBatchOptions& opt, std::uint32_t seed);

unsigned long long RunCount(const TSweepPlan& plan);

TSweepRun RunAt(const TSweepPlan& plan, unsigned long long index);

// Builds the run's world, ready for its first turn.
void BuildRunWorld(TWorld& w, const TSweepRun& run);

// How many of `total` runs shard `index` of `count` holds: index, index + count, ...
unsigned long long ShardRunCount(unsigned long long total, unsigned long long index, unsigned long long count);

// The CSV of a sweep: comma-separated, LF line ends, reals as the shortest round-trip text.
// Both files start every row with the run's key: run,seed and every parameter; in a design sweep
// run,point,seed and every parameter.
// Key, turn, the statistics of the turn, the states after its actions.
std::string TurnHeader(const TSweepPlan& plan = TSweepPlan());
// Key, turns completed, the last of those, error.
std::string SummaryHeader(const TSweepPlan& plan = TSweepPlan());
// The columns of the key.
std::size_t KeyColumnCount(const TSweepPlan& plan);

std::string RunKey(const TSweepRun& run);

void AppendTurnRow(std::string& out, const std::string& key, const TStatsLine& line, int statesAfter);

// `last` is null when no turn was completed; `error` is empty when the run did not fail.
std::string SummaryRow(const std::string& key, int turns, const TStatsLine* last, int statesAfter,
                       const std::string& error);

// The options that replay the run on its own: "--seed 5 --turns 300 --tribute 10 ...".
// With --load-world: the file and no parameters; every --ok with its seed.
std::string ReplayOptions(const TSweepRun& run, long turns);

// The text as one word of a POSIX shell: as it is when nothing in it is special, else quoted.
std::string ShellWord(const std::string& text);

}  // namespace quorvath
