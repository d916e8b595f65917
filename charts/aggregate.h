// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The numbers behind the sweep charts: per turn the mean and the 10th and 90th percentiles over
// the runs of each parameter combination, and at one turn the mean with its 95% confidence
// interval against one parameter. Plain C++ over plain vectors.
#pragma once

#include <vector>

#include "charts/sweep_data.h"

namespace quorvath {

// The q-quantile (0 <= q <= 1) of ascending values by linear interpolation between the closest
// ranks: position (n - 1) × q. NaN for no values.
double Percentile(const std::vector<double>& sorted, double q);

// The mean of the values, without overflow for any finite doubles. NaN for no values.
double Mean(const std::vector<double>& values);

// The p-quantile of Student's t distribution with `df` degrees of freedom (df >= 1, 0 < p < 1).
double StudentQuantile(double p, int df);

struct TMeanInterval {
    int Runs = 0;
    double Mean = 0;
    // The 95% confidence interval; NaN for fewer than two values, ±infinity where an end lies
    // beyond the largest double.
    double Low = 0, High = 0;
};

// The mean of the values and its 95% confidence interval, mean ± t(0.975, n − 1) × s / √n with
// the sample standard deviation s.
TMeanInterval MeanInterval(const std::vector<double>& values);

struct TTurnPoint {
    int Turn = 0;
    int Runs = 0;  // runs of the combination that reached the turn
    double Mean = 0, P10 = 0, P90 = 0;
};

// One combination's per-turn points, turns ascending.
struct TTurnSeries {
    int Combination = 0;  // index in TSweepData::Combinations
    std::vector<TTurnPoint> Points;
};

// Statistic `column` against the turn for every combination, in the order of the combinations;
// with `only`, for those combinations alone (indices, ascending).
std::vector<TTurnSeries> AggregateByTurn(const TSweepData& sweep, int column, const std::vector<int>* only = nullptr);

struct TByPoint {
    double X = 0;  // the parameter's value
    int Combination = 0;
    TMeanInterval Value;
};

// One line of a chart against a parameter: the combinations that share the values of the other
// varying parameters, by ascending parameter value.
struct TByLine {
    int First = 0;  // the first combination of the line, for its name
    std::vector<TByPoint> Points;
};

// Statistic `column` at `turn` against parameter `param` (a ParamOptions index): per combination
// the mean and interval over the runs that reached the turn; a combination none of whose runs
// reached it has no point. Lines in the order of their first combination. With `only`, of those
// combinations alone.
std::vector<TByLine> AggregateAtTurn(const TSweepData& sweep, int column, int param, int turn,
                                     const std::vector<int>* only = nullptr);

}  // namespace quorvath
