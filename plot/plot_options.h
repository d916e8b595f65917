// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The command line of quorvath-plot.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quorvath {

struct TPlotOptions {
    std::string Input;  // "-": standard input
    std::string OutDir;
    std::vector<std::string> By;  // parameter names, in order, without repeats
    int Turn = 0;                 // 0: the last turn
    std::string Only;             // the combinations to draw (ParseCombinationFilter); empty: all
    int Width = 800, Height = 500;
    bool Log = false;  // logarithmic axes where the values allow them
    bool Help = false;
    bool Version = false;
};

std::string PlotUsage();

// Reads the arguments; for bad ones an error text (without the program name) that ends by
// pointing to --help.
std::optional<std::string> ParsePlotOptions(const std::vector<std::string>& args, TPlotOptions& out);

}  // namespace quorvath
