// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The model parameters that quorvath-batch takes as options: one table shared by the option
// parser, the sweep plan and the CSV headers, in the order of the options and the columns.
#pragma once

#include <string>

#include "world/world.h"

namespace quorvath {

struct TParamOption {
    const char* Option;     // "--tribute"
    const char* Column;     // "tribute"
    double TParams::*Real;  // set for a real parameter
    int TParams::*Whole;    // set for a whole-number parameter
};

constexpr int ParamOptionCount = 10;
extern const TParamOption ParamOptions[ParamOptionCount];

// Index of the option in ParamOptions, or -1.
int FindParamOption(const std::string& option);

double GetParam(const TParams& p, const TParamOption& o);
// A whole-number parameter takes the value as an int; the parser only hands it whole values.
void SetParam(TParams& p, const TParamOption& o, double value);

// Where a parameter means something ("0..1, a probability"), or "" when the value is inside that
// range. The model plays any value; one outside is told as a warning, since it is more often a
// slip (a decimal comma, a percentage as a share) than meant.
std::string OutsideMeaning(const TParamOption& o, double value);

// The value as CSV text: whole numbers in decimal, reals as the shortest round-trip text.
std::string ParamText(const TParams& p, const TParamOption& o);

// The world's construction values taken from the parameters.
TWorldSetup SetupOf(const TParams& p);

}  // namespace quorvath
