// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
#include "charts/aggregate.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace quorvath {

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();

// The regularised incomplete beta function I_x(a, b), by its continued fraction (modified Lentz).
double IncompleteBeta(double x, double a, double b) {
    if (x <= 0) return 0;
    if (x >= 1) return 1;
    if (x > (a + 1) / (a + b + 2)) return 1 - IncompleteBeta(1 - x, b, a);
    const double front =
        std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) + b * std::log1p(-x)) / a;
    const double tiny = 1e-300;
    double f = 1, c = 1, d = 0;
    for (int i = 0; i <= 400; ++i) {
        const int m = i / 2;
        double numerator;
        if (i == 0)
            numerator = 1;
        else if (i % 2 == 0)
            numerator = m * (b - m) * x / ((a + 2 * m - 1) * (a + 2 * m));
        else
            numerator = -((a + m) * (a + b + m) * x) / ((a + 2 * m) * (a + 2 * m + 1));
        d = 1 + numerator * d;
        d = std::abs(d) < tiny ? tiny : d;
        d = 1 / d;
        c = 1 + numerator / c;
        c = std::abs(c) < tiny ? tiny : c;
        const double cd = c * d;
        f *= cd;
        if (std::abs(1 - cd) < 1e-16) break;
    }
    return front * (f - 1);
}

// P(T <= t) for Student's t with df degrees of freedom.
double StudentCdf(double t, int df) {
    const double tail = 0.5 * IncompleteBeta(df / (df + t * t), 0.5 * df, 0.5);
    return t >= 0 ? 1 - tail : tail;
}

// `v` as a double: ±infinity beyond the largest double (where a plain conversion is undefined).
double ToDoubleOrInfinity(long double v) {
    const long double max = std::numeric_limits<double>::max();
    if (v > max) return std::numeric_limits<double>::infinity();
    if (v < -max) return -std::numeric_limits<double>::infinity();
    return static_cast<double>(v);
}

// Every combination's index.
std::vector<int> AllCombinations(const TSweepData& sweep) {
    std::vector<int> ids(sweep.Combinations.size());
    for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<int>(i);
    return ids;
}

}  // namespace

double Percentile(const std::vector<double>& sorted, double q) {
    if (sorted.empty()) return NaN;
    const double position = static_cast<double>(sorted.size() - 1) * q;
    const std::size_t below = static_cast<std::size_t>(std::floor(position));
    if (below + 1 >= sorted.size()) return sorted.back();
    const double fraction = position - static_cast<double>(below);
    // The gap between two doubles may exceed the largest double; in long double it cannot, and the
    // point between them is again a double.
    const long double low = sorted[below], high = sorted[below + 1];
    return static_cast<double>(low + fraction * (high - low));
}

double Mean(const std::vector<double>& values) {
    if (values.empty()) return NaN;
    // A long double's exponent holds the sum of any number of doubles, so the sum cannot overflow
    // and the mean, which lies between the smallest and the largest value, is again a double.
    long double sum = 0;
    for (double v : values) sum += v;
    return static_cast<double>(sum / static_cast<long double>(values.size()));
}

double StudentQuantile(double p, int df) {
    if (p == 0.5) return 0;
    if (p < 0.5) return -StudentQuantile(1 - p, df);
    // Bisection on the distribution function: monotone, and exact to the last bits in about
    // a hundred steps; the upper end doubles until it holds the quantile.
    double lo = 0, hi = 2;
    while (StudentCdf(hi, df) < p) lo = hi, hi *= 2;
    for (int i = 0; i < 200 && hi - lo > 1e-15 * hi; ++i) {
        const double mid = 0.5 * (lo + hi);
        (StudentCdf(mid, df) < p ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

TMeanInterval MeanInterval(const std::vector<double>& values) {
    TMeanInterval r;
    r.Runs = static_cast<int>(values.size());
    r.Mean = Mean(values);
    if (r.Runs < 2) {
        r.Low = r.High = NaN;
        return r;
    }
    // In long double the squares of the deviations of doubles stay finite (up to about 1e617).
    long double squares = 0;
    for (double v : values) squares += (v - static_cast<long double>(r.Mean)) * (v - static_cast<long double>(r.Mean));
    const long double s = std::sqrt(squares / (r.Runs - 1));
    const long double half = StudentQuantile(0.975, r.Runs - 1) * s / std::sqrt(static_cast<long double>(r.Runs));
    r.Low = ToDoubleOrInfinity(r.Mean - half);
    r.High = ToDoubleOrInfinity(r.Mean + half);
    return r;
}

std::vector<TTurnSeries> AggregateByTurn(const TSweepData& sweep, int column, const std::vector<int>* only) {
    const std::vector<int> ids = only ? *only : AllCombinations(sweep);
    std::vector<TTurnSeries> out;
    out.reserve(ids.size());
    // The rows of a combination sorted by turn and value: each turn's values lie together, in
    // order, so time and memory follow the rows, whatever the gaps between turns.
    std::vector<std::pair<int, double>> rows;
    std::vector<double> values;
    for (int ci : ids) {
        const TCombination& c = sweep.Combinations[static_cast<std::size_t>(ci)];
        TTurnSeries& series = out.emplace_back();
        series.Combination = ci;
        rows.clear();
        for (std::size_t r = 0; r < c.Turns.size(); ++r) rows.emplace_back(c.Turns[r], c.Values[column][r]);
        std::sort(rows.begin(), rows.end());
        for (std::size_t begin = 0, end = 0; begin < rows.size(); begin = end) {
            values.clear();
            for (end = begin; end < rows.size() && rows[end].first == rows[begin].first; ++end)
                values.push_back(rows[end].second);
            TTurnPoint p;
            p.Turn = rows[begin].first;
            p.Runs = static_cast<int>(values.size());
            p.Mean = Mean(values);
            p.P10 = Percentile(values, 0.1);
            p.P90 = Percentile(values, 0.9);
            series.Points.push_back(p);
        }
    }
    return out;
}

std::vector<TByLine> AggregateAtTurn(const TSweepData& sweep, int column, int param, int turn,
                                     const std::vector<int>* only) {
    const std::vector<int> ids = only ? *only : AllCombinations(sweep);
    std::vector<TByLine> lines;
    // A line is the values of the other varying parameters; found by them in a map, so that many
    // combinations cost no more than their rows.
    std::map<std::vector<double>, std::size_t> lineOf;
    std::vector<double> key, values;
    for (int ci : ids) {
        const TCombination& c = sweep.Combinations[static_cast<std::size_t>(ci)];
        values.clear();
        for (std::size_t r = 0; r < c.Turns.size(); ++r)
            if (c.Turns[r] == turn) values.push_back(c.Values[column][r]);
        if (values.empty()) continue;
        key.clear();
        for (int k : sweep.Varying)
            if (k != param) key.push_back(c.Params[k]);
        const auto [at, isNew] = lineOf.try_emplace(key, lines.size());
        if (isNew) lines.emplace_back().First = ci;
        lines[at->second].Points.push_back({c.Params[param], ci, MeanInterval(values)});
    }
    for (TByLine& l : lines)
        std::sort(l.Points.begin(), l.Points.end(), [](const TByPoint& a, const TByPoint& b) { return a.X < b.X; });
    return lines;
}

}  // namespace quorvath
