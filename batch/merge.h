// SPDX-License-Identifier: GPL-3.0-or-later
// The merge of a sharded sweep: the files of its `--shard K/N` runs joined into the file the whole
// sweep writes on one machine, checked run by run against the sweep's own options.
#pragma once

#include <cstdio>

#include "batch/options.h"

namespace quorvath {

// Merges opt.MergePaths into opt.OutPath (rows per turn) or opt.SummaryPath (one row per run),
// given in any order and any number. Every file must start with the header of its kind, and every
// run of the sweep must be in exactly one file, with its seed and parameters, its rows in turn
// order and, for a run with fewer turns than the sweep's, a floating-point error at the next turn
// when the run is played again. The output is written to a temporary file in the target's folder
// and renamed only when everything checked out, reading each file once with constant memory.
// Returns the exit code: 0 merged; 1 the files are not the sweep's complete set, each problem
// reported on `messages` with its file and runs, and no output written; 2 bad options.
int MergeShards(const TBatchOptions& opt, std::FILE* messages);

}  // namespace quorvath
