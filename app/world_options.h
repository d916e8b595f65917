// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The command line of the window: the seed and the parameters of its first world, taken with the
// batch tool's own options and texts, so that a run found in a sweep can be watched.
#pragma once

#include <string>
#include <vector>

#include "batch/options.h"

namespace quorvath {

class TMainWindow;

// Puts the options into the window before its first world is built: the parameter boxes show the
// values, the model takes the real ones (as "Ок" would, without its new altruism draw), the batch
// count shows --turns, and the first world is built from --seed.
void ApplyWorldOptions(TMainWindow& form, const TBatchOptions& opt);

// Parses the arguments (without the program name and Qt's own options). Returns 0 to open the
// window, or 2 for bad options, whose text is then on standard error.
int ReadWorldOptions(const std::vector<std::string>& args, TBatchOptions& opt);

}  // namespace quorvath
