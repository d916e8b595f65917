// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// Which combinations of a sweep the charts draw, chosen by their parameters' values:
// "g=0.5:2; catastrophe=0.2,0.4" draws the combinations whose g lies from 0.5 to 2 and whose
// catastrophe is 0.2 or 0.4. The window's "Показать:" box and quorvath-plot --only take it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "charts/sweep_data.h"

namespace quorvath {

// One choice of values: a value (Low == High), or a range from Low to High, ends included (an end
// left out is infinite).
struct TValueChoice {
    double Low = 0, High = 0;
};

// Every clause must hold; a clause holds when its parameter's value is one of its choices.
struct TFilterClause {
    int Param = -1;  // index in ParamOptions
    std::vector<TValueChoice> Choices;
};

struct TCombinationFilter {
    std::vector<TFilterClause> Clauses;  // none: every combination
};

// What is wrong with a filter's text, and the piece of it at fault.
struct TFilterError {
    enum TKind { NoEquals, UnknownName, NoValue, BadNumber, Backwards } Kind = NoEquals;
    std::string Piece;
};

// Reads "NAME=CHOICES; NAME=CHOICES…": NAME a sweep column (g, catastrophe…), CHOICES values and
// ranges separated by commas, a range "LOW:HIGH" with either end left out ("2:", ":0.5"); numbers
// with a decimal point, as the sweep files write them. Blank text: every combination.
std::optional<TFilterError> ParseCombinationFilter(const std::string& text, TCombinationFilter& out);

// The error as quorvath-plot words it, and as the window does.
std::string FilterErrorText(const TFilterError& error);
std::string FilterErrorTextInRussian(const TFilterError& error);

bool Matches(const TCombinationFilter& filter, const TCombination& c);

// The indices of the combinations of `sweep` that the filter draws, ascending.
std::vector<int> ChosenCombinations(const TSweepData& sweep, const TCombinationFilter& filter);

}  // namespace quorvath
