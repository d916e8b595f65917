// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// libFuzzer harness of the design reader: any bytes as a design file, read over the defaults and,
// with its first byte's low bit set, with --g given on the command line too. Every input must give
// points or an error text, never a crash, undefined behaviour or a point with a value the options
// would refuse.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "batch/design.h"

using namespace quorvath;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    TBatchOptions opt;
    opt.Seeds = {1, 2};
    bool given[ParamOptionCount] = {};
    given[5] = size > 0 && (data[0] & 1) != 0;  // --g
    for (int k = 0; k < ParamOptionCount; ++k) opt.Values[k] = {GetParam(opt.Params, ParamOptions[k])};
    if (ApplyDesign(opt, given, "fuzz.csv", text)) return 0;
    // Points that were accepted hold finite values, whole where the parameter is whole.
    if (opt.Design.empty()) std::abort();
    for (const TParams& point : opt.Design)
        for (const TParamOption& o : ParamOptions) {
            const double v = GetParam(point, o);
            if (!std::isfinite(v) || (o.Whole && std::trunc(v) != v)) std::abort();
        }
    return 0;
}
