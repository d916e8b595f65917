// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
#include "batch/parameters.h"

#include <limits>

#include "batch/trace.h"

namespace quorvath {

// Each row sets exactly one of Real and Whole, and GetParam, SetParam and ParamText pick the
// member by whichever pointer is non-null. The rows' order is the order of the options and CSV
// columns, and OutsideMeaning's Meanings table is indexed by the same positions, so the two tables
// must change together.
const TParamOption ParamOptions[ParamOptionCount] = {
    {"--tribute", "tribute", &TParams::TributePercent, nullptr},
    {"--depreciation", "depreciation", &TParams::Depreciation, nullptr},
    {"--catastrophe", "catastrophe", &TParams::CatastropheProbability, nullptr},
    {"--lambda1", "lambda1", &TParams::Lambda1, nullptr},
    {"--lambda2", "lambda2", &TParams::Lambda2, nullptr},
    {"--g", "g", &TParams::G, nullptr},
    {"--resource-mean", "resource_mean", nullptr, &TParams::ResourceMean},
    {"--resource-spread", "resource_spread", nullptr, &TParams::ResourceSpread},
    {"--altruism-mean", "altruism_mean", nullptr, &TParams::AltruismMean},
    {"--altruism-spread", "altruism_spread", nullptr, &TParams::AltruismSpread},
};

// Compares the whole option text against each of the ten rows in turn, so a prefix or a form such
// as "--g=2" does not match and gives -1.
int FindParamOption(const std::string& option) {
    for (int k = 0; k < ParamOptionCount; ++k)
        if (option == ParamOptions[k].Option) return k;
    return -1;
}

// A whole-number parameter is widened to double, so callers read every parameter through one type.
double GetParam(const TParams& p, const TParamOption& o) { return o.Real ? p.*o.Real : p.*o.Whole; }

// The pointer that is set decides the member; a whole parameter gets the value through an int
// conversion, which drops any fraction.
void SetParam(TParams& p, const TParamOption& o, double value) {
    if (o.Real)
        p.*o.Real = value;
    else
        p.*o.Whole = static_cast<int>(value);
}

std::string OutsideMeaning(const TParamOption& o, double value) {
    struct TMeaning {
        double Low, High;
        bool LowExcluded;
        const char* Text;
    };
    constexpr double Inf = std::numeric_limits<double>::infinity();
    // In the order of ParamOptions. Initial resources and altruism are held to 1..10 when drawn.
    static const TMeaning Meanings[ParamOptionCount] = {
        {0, 100, false, "0..100, a percentage"},
        {0, 1, false, "0..1, a share"},
        {0, 1, false, "0..1, a probability"},
        {0, Inf, false, "at least 0, an exponent"},
        {0, Inf, false, "at least 0, an exponent"},
        {0, Inf, true, "more than 0, a divisor"},
        {1, 10, false, "1..10, where the initial resources are held"},
        {0, Inf, false, "at least 0, a standard deviation"},
        {1, 10, false, "1..10, where the initial altruism is held"},
        {0, Inf, false, "at least 0, a standard deviation"},
    };
    // The row is found by pointer arithmetic, so `o` must be an element of ParamOptions itself,
    // not a copy of one.
    const TMeaning& m = Meanings[&o - ParamOptions];
    // For example, catastrophe 1.5 fails `value <= 1` and gives "0..1, a probability". For g,
    // LowExcluded makes 0 fail `0 > 0`, giving "more than 0, a divisor". A NaN fails every
    // comparison and is also told as outside.
    const bool inside = (m.LowExcluded ? value > m.Low : value >= m.Low) && value <= m.High;
    return inside ? "" : m.Text;
}

std::string ParamText(const TParams& p, const TParamOption& o) {
    // A whole value of 5 gives "5"; reals go through ShortestDouble.
    return o.Real ? ShortestDouble(p.*o.Real) : std::to_string(p.*o.Whole);
}

// Only the cell size and the four resource and altruism values are taken; the other parameters do
// not reach the world's setup.
TWorldSetup SetupOf(const TParams& p) {
    TWorldSetup s;
    s.CellSize = p.CellSize;
    s.ResourceSpread = p.ResourceSpread;
    s.ResourceMean = p.ResourceMean;
    s.AltruismSpread = p.AltruismSpread;
    s.AltruismMean = p.AltruismMean;
    return s;
}

}  // namespace quorvath
