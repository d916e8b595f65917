// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// One world, its statistics file and its per-cell trace.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "batch/options.h"
#include "batch/output_files.h"

namespace quorvath {

// Builds the world of `seed`, plays opt.Turns turns and writes to the open files (either may be
// null). Returns the exit code: 0, or 1 when a turn raised a floating-point error (the lines of
// the completed turns are written all the same) or a write failed, which stops the run and is kept
// in `failure` when given. Once *interrupt is non-zero (a signal's number, set by its handler) the
// run stops after the turn under way, its files ending on that turn, and returns 0.
int RunSingle(const TBatchOptions& opt, std::uint32_t seed, std::FILE* stats, std::FILE* trace,
              TWriteFailure* failure = nullptr, const std::atomic<int>* interrupt = nullptr);

}  // namespace quorvath
