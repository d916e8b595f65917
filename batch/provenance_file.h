// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// Where a result came from, as a list of named fields, and the small JSON file that carries it
// beside a CSV table (sweep.csv → sweep.json). The batch tool writes one beside every sweep file,
// the plotter and the window beside every table they export, and they read a sweep file's back
// into the pictures they make of it. Plain C++: the batch tool and the Python module use it too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "batch/parameters.h"

namespace quorvath {

struct TProvenanceField {
    std::string Key;    // "seed": the metadata key, stable for scripts
    std::string Label;  // "Зерно": the caption's word for it
    std::string Value;
};

struct TProvenance {
    std::vector<TProvenanceField> Fields;  // in caption order; empty: nothing to tell
    bool Empty() const { return Fields.empty(); }
    // The value of the field `key`, or "" when there is none.
    std::string Value(const std::string& key) const;
};

// The JSON file beside a CSV table: an object with "table" (the table's file name) and every
// field by its key, all strings.
std::string ProvenanceJson(const TProvenance& p, const std::string& tableName);

// The fields of such a file, by key, in the file's order ("table" among them); their labels are
// those of ProvenanceLabel. Nothing for a text that is not a flat object of strings.
TProvenance ParseProvenanceJson(const std::string& json);

// The caption's word for a key of a provenance file ("command" → "Команда"); the key itself
// for one it does not know.
std::string ProvenanceLabel(const std::string& key);

// Where that file goes for the table at `csvPath`: the same name with ".json" for ".csv".
std::string SidecarPath(const std::string& csvPath);

// Every parameter with the values it takes, in the order of the options:
// "tribute=10 g=1,2 ...". `values` holds each parameter's values in any order, repeats allowed.
std::string ParameterValuesText(const std::vector<double> (&values)[ParamOptionCount]);

// Seeds as the batch tool reads them, runs of consecutive seeds as ranges: "1-100,205".
std::string SeedsText(std::vector<std::uint32_t> seeds);

// A command line as a POSIX shell would take it back: "quorvath-batch --seeds 1-2 --out 'a b.csv'".
std::string CommandLineText(const std::vector<std::string>& args);

// The time as ISO 8601 in UTC to the second: "2026-12-17T20:41:12Z".
std::string UtcTimeText(std::int64_t unixSeconds);

struct TSweepSetup;

// What a sweep's provenance file tells (`command` the equivalent quorvath-batch command line,
// `program` the one that played it): the command, the seeds, every parameter's values, the
// turns, the shard, the program's version and revision, the start and end, the host's CPU and
// the threads, the runs the file holds whole (and how many of them failed) and the runs planned.
struct TSweepRecord {
    std::string Command;
    std::string Program;
    std::int64_t Started = 0;  // Unix time in seconds
    std::int64_t Ended = 0;
    unsigned long long Written = 0;  // runs whole in the file
    unsigned long long Failed = 0;   // of those, runs stopped by a floating-point error
};
TProvenance SweepFileProvenance(const TSweepSetup& setup, const TSweepRecord& record);

struct TOutputFile;

// Beside every one of `files` that is a regular file: its provenance file (SidecarPath), with
// the file's name as "table", each written whole. A name that is already another of the files
// or the design file is left alone, with a line for `warnings`. The error text of a provenance
// file that could not be written.
std::optional<std::string> WriteProvenanceFiles(const std::vector<TOutputFile*>& files, const std::string& designPath,
                                                const TProvenance& provenance, std::vector<std::string>& warnings);

// The provenance file beside the table at `csvPath` (SidecarPath); nothing when there is none or
// it cannot be read.
TProvenance ReadProvenanceFile(const std::string& csvPath);

// What a merged file tells of the sweep its shards played, from the shards' own provenance files
// (`shards`, one per shard, empty for a shard that has none): the first start and the last end,
// the shards' distinct CPU models, and the sum of their threads, each shard counted with its own
// (they may have run on several hosts or one after another). A field that not every shard tells
// is left out rather than given the merge's own value; a shard's file that names other seeds,
// values or turns than `merged` counts as none. The runs that failed are added up when the
// shards' runs add up to `mergedRuns`, so that none is counted twice.
void TakeShardsProvenance(TProvenance& merged, const std::vector<TProvenance>& shards, unsigned long long mergedRuns);

// The model name of the host's CPU ("/proc/cpuinfo"), or "" when it cannot be read.
std::string HostCpuModel();

}  // namespace quorvath
