// SPDX-License-Identifier: GPL-3.0-or-later
#include "charts/aggregate.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

}  // namespace

double Percentile(const std::vector<double>& sorted, double q) {
    if (sorted.empty()) return NaN;
    const double position = static_cast<double>(sorted.size() - 1) * q;
    const std::size_t below = static_cast<std::size_t>(std::floor(position));
    if (below + 1 >= sorted.size()) return sorted.back();
    const double fraction = position - static_cast<double>(below);
    return sorted[below] + fraction * (sorted[below + 1] - sorted[below]);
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
    if (values.empty()) {
        r.Mean = r.Low = r.High = NaN;
        return r;
    }
    double sum = 0;
    for (double v : values) sum += v;
    r.Mean = sum / r.Runs;
    if (r.Runs < 2) {
        r.Low = r.High = NaN;
        return r;
    }
    double squares = 0;
    for (double v : values) squares += (v - r.Mean) * (v - r.Mean);
    const double s = std::sqrt(squares / (r.Runs - 1));
    const double half = StudentQuantile(0.975, r.Runs - 1) * s / std::sqrt(static_cast<double>(r.Runs));
    r.Low = r.Mean - half;
    r.High = r.Mean + half;
    return r;
}

std::vector<TTurnSeries> AggregateByTurn(const TSweepData& sweep, int column) {
    std::vector<TTurnSeries> out;
    std::vector<int> start;  // rows bucketed by turn: counting sort, then one bucket per turn
    std::vector<double> byTurn, values;
    for (int ci = 0; ci < static_cast<int>(sweep.Combinations.size()); ++ci) {
        const TCombination& c = sweep.Combinations[static_cast<std::size_t>(ci)];
        const std::vector<double>& column_values = c.Values[column];
        TTurnSeries& series = out.emplace_back();
        series.Combination = ci;
        if (c.Turns.empty()) continue;
        const int first = *std::min_element(c.Turns.begin(), c.Turns.end());
        const int last = *std::max_element(c.Turns.begin(), c.Turns.end());
        start.assign(static_cast<std::size_t>(last - first) + 2, 0);
        for (int t : c.Turns) ++start[static_cast<std::size_t>(t - first) + 1];
        for (std::size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
        byTurn.resize(c.Turns.size());
        std::vector<int> fill(start.begin(), start.end() - 1);
        for (std::size_t r = 0; r < c.Turns.size(); ++r)
            byTurn[static_cast<std::size_t>(fill[static_cast<std::size_t>(c.Turns[r] - first)]++)] = column_values[r];

        for (int t = first; t <= last; ++t) {
            const auto b = static_cast<std::size_t>(t - first);
            if (start[b] == start[b + 1]) continue;
            values.assign(byTurn.begin() + start[b], byTurn.begin() + start[b + 1]);
            std::sort(values.begin(), values.end());
            double sum = 0;
            for (double v : values) sum += v;
            TTurnPoint p;
            p.Turn = t;
            p.Runs = static_cast<int>(values.size());
            p.Mean = sum / p.Runs;
            p.P10 = Percentile(values, 0.1);
            p.P90 = Percentile(values, 0.9);
            series.Points.push_back(p);
        }
    }
    return out;
}

std::vector<TByLine> AggregateAtTurn(const TSweepData& sweep, int column, int param, int turn) {
    std::vector<TByLine> lines;
    auto sameLine = [&sweep, param](const TCombination& a, const TCombination& b) {
        for (int k : sweep.Varying)
            if (k != param && a.Params[k] != b.Params[k]) return false;
        return true;
    };
    std::vector<double> values;
    for (int ci = 0; ci < static_cast<int>(sweep.Combinations.size()); ++ci) {
        const TCombination& c = sweep.Combinations[static_cast<std::size_t>(ci)];
        values.clear();
        for (std::size_t r = 0; r < c.Turns.size(); ++r)
            if (c.Turns[r] == turn) values.push_back(c.Values[column][r]);
        if (values.empty()) continue;
        auto line = std::find_if(lines.begin(), lines.end(), [&](const TByLine& l) {
            return sameLine(sweep.Combinations[static_cast<std::size_t>(l.First)], c);
        });
        if (line == lines.end()) {
            line = lines.insert(lines.end(), TByLine());
            line->First = ci;
        }
        line->Points.push_back({c.Params[param], ci, MeanInterval(values)});
    }
    for (TByLine& l : lines)
        std::sort(l.Points.begin(), l.Points.end(), [](const TByPoint& a, const TByPoint& b) { return a.X < b.X; });
    return lines;
}

}  // namespace quorvath
