// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
#include "batch/parameters.h"

#include "batch/trace.h"

namespace quorvath {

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

int FindParamOption(const std::string& option) {
    for (int k = 0; k < ParamOptionCount; ++k)
        if (option == ParamOptions[k].Option) return k;
    return -1;
}

double GetParam(const TParams& p, const TParamOption& o) { return o.Real ? p.*o.Real : p.*o.Whole; }

void SetParam(TParams& p, const TParamOption& o, double value) {
    if (o.Real)
        p.*o.Real = value;
    else
        p.*o.Whole = static_cast<int>(value);
}

std::string ParamText(const TParams& p, const TParamOption& o) {
    return o.Real ? ShortestDouble(p.*o.Real) : std::to_string(p.*o.Whole);
}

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
