// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// libFuzzer harness of the option parsers: the input split at NUL bytes into arguments, given to
// quorvath-batch's, the window's and quorvath-plot's parsers. Any arguments must give options or
// an error text, never a crash, an exception or undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "batch/options.h"
#include "plot/plot_options.h"

using namespace quorvath;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back() += static_cast<char>(data[i]);
    }
    TBatchOptions batch;
    ParseBatchOptions(args, batch);
    TBatchOptions world;
    ParseWorldOptions(args, world);
    TPlotOptions plot;
    ParsePlotOptions(args, plot);
    return 0;
}
