// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The merge of a sharded sweep: the files of its `--shard K/N` runs joined into the file the whole
// sweep writes on one machine, checked run by run against the sweep's own options.
#pragma once

#include <cstddef>
#include <cstdio>

#include "batch/options.h"

namespace quorvath {

// The longest line the merge reads: twice the longest row the tool writes (a summary of a run
// numbered near 2^62 with every value at its longest text is under 500 bytes). Longer lines are
// refused, so that no input can fill the memory.
constexpr std::size_t MaxRowBytes = 1024;

// Text from a file as a message shows it: control bytes written out (a CR as \r, others as
// \xNN) and a text longer than `most` bytes cut, with its length.
std::string VisibleText(std::string_view text, std::size_t most = 60);

// Merges opt.MergePaths into opt.OutPath (rows per turn) or opt.SummaryPath (one row per run),
// given in any order and any number, regular files or pipes. Every file must start with the header
// of its kind, and every run of the sweep must be in exactly one file, with its seed and
// parameters, its rows in turn order, every value as the tool writes it (finite reals in their
// shortest text, whole numbers of states) and, for a run with fewer turns than the sweep's, a
// floating-point error at the next turn when the run is played again (a summary's row of such a
// run must be the one played again). With opt.VerifyRuns, that many runs of every file, chosen at
// random, are played again and must give the file's bytes. The output is written to an unnamed
// file in the target's folder and named only when everything checked out, reading each file once
// with constant memory, under the lock a sweep takes on its outputs.
// Returns the exit code: 0 merged; 1 the files are not the sweep's complete set, each problem
// reported on `messages` with its file and runs, or the merge failed while working, and no output
// written; 2 bad options.
int MergeShards(const TBatchOptions& opt, std::FILE* messages);

}  // namespace quorvath
