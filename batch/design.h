// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// A sweep's design: a CSV whose header names some parameters and whose rows are points, each
// played with every seed, while the parameters it does not name keep one value for all points.
// It reads what R, a spreadsheet or pandas write: a byte-order mark, CRLF line ends, quoted
// fields, an unnamed first column of row names (skipped), and for a whole-number parameter a
// whole value written as a real ("7.0").
#pragma once

#include <optional>
#include <string>

#include "batch/options.h"

namespace quorvath {

// Reads the design `text`, called `name` in messages ("points.csv:3: ..."), into opt.Design over
// opt.Params. `given` tells the parameters set on the command line: these may not be in the
// design, and no parameter may take more than one value there. Returns an error text, or nothing.
std::optional<std::string> ApplyDesign(TBatchOptions& opt, const bool (&given)[ParamOptionCount],
                                       const std::string& name, const std::string& text);

// The same for the file opt.DesignPath.
std::optional<std::string> LoadDesign(TBatchOptions& opt, const bool (&given)[ParamOptionCount]);

}  // namespace quorvath
