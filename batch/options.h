// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// Command-line options of quorvath-batch: one run, or a sweep over seeds and parameter values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "batch/parameters.h"
#include "batch/world_options.h"
#include "world/world.h"

namespace quorvath {

struct TBatchOptions {
    // What is run. Seeds empty: one seed, the current time.
    std::vector<std::uint32_t> Seeds;
    long Turns = 300;                              // 0..INT_MAX, the range of a world's turn counter
    TParams Params = DefaultParams();              // every parameter's first value
    std::vector<double> Values[ParamOptionCount];  // every parameter's values, at least one each

    // A single run writes these; empty for none.
    std::string StatsPath;  // "-" for standard output
    std::string TracePath;

    // A sweep: several seeds or values, or any of --seeds, --out, --summary, --jobs, --shard.
    bool Sweep = false;
    std::string OutPath;  // "-" for standard output
    std::string SummaryPath;
    int Jobs = 0;  // 0: one per CPU the process may run on
    long long ShardIndex = 0;
    long long ShardCount = 1;
    unsigned long long FromRun = 0;  // --from: only the runs from this one on (a stopped sweep's rest)
    // --design: the file of the sweep's points, and the points, in place of lists of values.
    std::string DesignPath;
    std::vector<TParams> Design;
    // --merge: the files of the sweep's shards, joined into --out or --summary.
    std::vector<std::string> MergePaths;
    unsigned long long VerifyRuns = 0;  // --verify K: runs per file played again and compared
    std::optional<std::uint64_t> VerifySeed;  // --verify-seed S: the choice of those runs, repeatable
    // Values played as given that look like slips (outside where a parameter means something),
    // each a line for standard error.
    std::vector<std::string> Warnings;

    // Worlds kept and changed: --ok in turn order, --load-world's world (and the --ok options) in
    // Start, --save-world written at the end of a single run and every --save-every turns.
    std::vector<TOkOption> Oks;
    std::string LoadWorldPath;
    std::shared_ptr<const TRunStart> Start;  // null without --ok and --load-world
    std::string SaveWorldPath;
    long SaveEvery = 0;

    bool Help = false;
    bool Version = false;
};

// A sweep's runs are numbered in 64 bits; this leaves room for the shards' arithmetic.
constexpr unsigned long long MaxSweepRuns = 1ULL << 62;

// Parses the arguments (without the program name). Returns an error text, or nothing on success.
std::optional<std::string> ParseBatchOptions(const std::vector<std::string>& args, TBatchOptions& out);

std::string BatchUsage();

// Whether the option of quorvath-batch takes a value ("--seed", "--out", "--g", ...).
bool IsValueOption(const std::string& name);

// The options of the window's first world: --seed, --turns and the parameters with one value each,
// checked by ParseBatchOptions with its texts; options of files and sweeps are refused.
std::optional<std::string> ParseWorldOptions(const std::vector<std::string>& args, TBatchOptions& out);

// The lines of --help that tell these options.
std::string WorldOptionsUsage();

}  // namespace quorvath
