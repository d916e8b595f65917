// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
#include "charts/chart_data.h"

#include <algorithm>
#include <cmath>

#include "batch/trace.h"

namespace quorvath {

const TStatColumn StatColumns[StatColumnCount] = {
    {"mean_gdp", "Средний ВВП"},
    {"gdp_per_head", "ВВП на душу населения"},
    {"mean_altruism", "Средний альтруизм"},
    {"population", "Население"},
    {"dispersion", "Дисперсия ВВП на душу населения"},
    {"states", "Число государств"},
};

const char* const TurnAxisTitle = "Ход";

int FindStatColumn(const std::string& name) {
    for (int k = 0; k < StatColumnCount; ++k)
        if (name == StatColumns[k].Name) return k;
    return -1;
}

double StatValue(const TStatsLine& line, int column) {
    switch (column) {
        case 0:
            return line.MeanGdp;
        case 1:
            return line.GdpPerHead;
        case 2:
            return line.MeanAltruism;
        case 3:
            return line.Population;
        case 4:
            return line.Dispersion;
        default:
            return line.States;
    }
}

TChartData WorldChart(const std::vector<TStatsLine>& lines, int column) {
    TChartData chart;
    chart.Title = StatColumns[column].Title;
    chart.XTitle = TurnAxisTitle;
    chart.YTitle = StatColumns[column].Title;
    chart.WholeX = true;
    chart.WholeY = column == 3 || column == 5;  // people and states are counted whole
    TChartLine& line = chart.Lines.emplace_back();
    line.X.reserve(lines.size());
    line.Y.reserve(lines.size());
    for (const TStatsLine& s : lines) {
        line.X.push_back(s.Turn);
        line.Y.push_back(StatValue(s, column));
    }
    return chart;
}

std::string WorldCsv(const std::vector<TStatsLine>& lines) {
    std::string s = "turn";
    for (const TStatColumn& c : StatColumns) s += std::string(",") + c.Name;
    s += '\n';
    for (const TStatsLine& line : lines) {
        s += std::to_string(line.Turn);
        for (int k = 0; k < StatColumnCount; ++k) s += ',' + ShortestDouble(StatValue(line, k));
        s += '\n';
    }
    return s;
}

std::string WorldColumnCsv(const std::vector<TStatsLine>& lines, int column) {
    std::string s = std::string("turn,") + StatColumns[column].Name + '\n';
    for (const TStatsLine& line : lines)
        s += std::to_string(line.Turn) + ',' + ShortestDouble(StatValue(line, column)) + '\n';
    return s;
}

namespace {

// The round number near `x` (1, 2 or 5 times a power of ten): the next one up when `ceiling`,
// else the nearest.
double NiceNumber(double x, bool ceiling) {
    const double z = std::pow(10.0, std::floor(std::log10(x)));
    const double q = x / z;
    double nice = 10;
    if (ceiling)
        nice = q <= 1 ? 1 : q <= 2 ? 2 : q <= 5 ? 5 : 10;
    else
        nice = q < 1.5 ? 1 : q < 3 ? 2 : q < 7 ? 5 : 10;
    return nice * z;
}

const double NaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

TAxisFit FitAxis(double lo, double hi, bool whole, bool pad, int ticks) {
    if (!(lo <= hi)) lo = 0, hi = 1;
    // The room around the data is worked out in long double and kept within the doubles, so data
    // near the largest double still gets a finite axis.
    const long double largest = std::numeric_limits<double>::max();
    auto inRange = [largest](long double v) { return static_cast<double>(std::clamp(v, -largest, largest)); };
    if (hi == lo) {
        const long double d = lo == 0 ? 1 : std::abs(lo) * 0.05L;
        lo = inRange(lo - d), hi = inRange(hi + d);
    } else if (pad) {
        const long double d = (static_cast<long double>(hi) - lo) * 0.04L;
        lo = inRange(lo - d), hi = inRange(hi + d);
    }
    TAxisFit fit;
    double step = NiceNumber(NiceNumber(hi - lo, true) / (std::max(ticks, 2) - 1), false);
    if (whole && step < 1) step = 1;  // no tick between two turns or two states
    const double first = std::floor(lo / step), last = std::ceil(hi / step);
    if (!(std::isfinite(step) && step > 0 && std::isfinite(first * step) && std::isfinite(last * step))) {
        fit.Min = lo, fit.Max = hi;  // beyond round numbers (infinite or vanishing ranges)
        return fit;
    }
    fit.Ticks = static_cast<int>(last - first) + 1;
    fit.Min = first * step;
    fit.Max = last * step;
    fit.WholeLabels = whole;
    fit.Step = step;
    fit.Anchor = fit.Min;
    return fit;
}

TAxisFit FitAxisToData(double lo, double hi, bool whole, int ticks) {
    if (!(lo < hi)) return FitAxis(lo, hi, whole, true, ticks);
    TAxisFit fit;
    fit.Min = lo, fit.Max = hi;
    fit.AtData = true;
    // The largest round step that still gives at most `ticks` ticks inside the range.
    double step = NiceNumber((hi - lo) / (std::max(ticks, 2) - 1), true);
    if (whole && step < 1) step = 1;
    if (!(std::isfinite(step) && step > 0)) return FitAxis(lo, hi, whole, true, ticks);
    fit.Step = step;
    fit.Anchor = std::ceil(lo / step) * step;
    fit.Ticks = static_cast<int>(std::floor((hi - fit.Anchor) / step + 1e-9)) + 1;
    fit.WholeLabels = whole;
    return fit;
}

namespace {

// The power of ten at or below `v` (at or above it when `up`); 0 or infinity beyond the powers
// a double holds.
double PowerOfTen(double v, bool up) {
    double e = up ? std::ceil(std::log10(v)) : std::floor(std::log10(v));
    // log10 of a value next to a power of ten may round across it.
    if (!up && std::pow(10.0, e) > v) --e;
    if (!up && std::pow(10.0, e + 1) <= v) ++e;
    if (up && std::pow(10.0, e) < v) ++e;
    if (up && std::pow(10.0, e - 1) >= v) --e;
    return std::pow(10.0, e);
}

}  // namespace

TAxisFit FitLogAxis(double lo, double hi, bool atData) {
    TAxisFit fit;
    if (!(lo > 0 && lo <= hi && std::isfinite(hi))) return fit;
    double low = PowerOfTen(lo, false), high = PowerOfTen(hi, true);
    if (!(low > 0)) low = lo;  // below the smallest power of ten a double holds
    if (!std::isfinite(high)) high = hi;
    if (low == high) {
        // One value on a power of ten: a decade above it; nothing fits above the largest.
        if (std::isfinite(high * 10))
            high *= 10;
        else
            low /= 10;
    }
    fit.Min = low, fit.Max = high;
    // Two labelled ticks at least: an axis that holds one power of ten only tells no scale.
    const double second = std::pow(10.0, std::round(std::log10(PowerOfTen(lo, true))) + 1);
    if (atData && lo < hi && second <= hi) fit.Min = lo, fit.Max = hi, fit.AtData = true;
    return fit;
}

bool LogXFits(const TChartData& data) {
    bool any = false;
    for (const TChartLine& line : data.Lines)
        for (std::size_t i = 0; i < line.X.size() && i < line.Y.size(); ++i) {
            if (!(line.X[i] > 0)) return false;
            any = true;
        }
    return any;
}

bool LogYFits(const TChartData& data) {
    bool any = false;
    for (const TChartLine& line : data.Lines) {
        if (line.Hidden) continue;
        for (std::size_t i = 0; i < line.X.size() && i < line.Y.size(); ++i) {
            if (!(line.Y[i] > 0)) return false;
            any = true;
            if (data.Spread == TSpread::None || i >= line.Low.size() || i >= line.High.size()) continue;
            // A point without a spread (NaN ends) draws none.
            if (std::isfinite(line.Low[i]) && std::isfinite(line.High[i]) && !(line.Low[i] > 0)) return false;
        }
    }
    return any;
}

TAxisFit FollowAxis(const TAxisFit& current, const TAxisFit& fit, bool noData, bool sticky) {
    if (!(current.Max > current.Min)) return fit;
    if (noData) return current;
    const bool inside = current.Min <= fit.Min && fit.Max <= current.Max;
    return sticky && inside && 2 * (fit.Max - fit.Min) >= current.Max - current.Min ? current : fit;
}

namespace {

// Whether a line's band is thinned with it (a band's outline survives thinning; error bars do not).
bool ThinnedBand(const TChartData& data, const TChartLine& line, std::size_t n) {
    return data.Spread == TSpread::Band && line.Low.size() >= n && line.High.size() >= n;
}

// Whether ThinnedForScreen thins the line of `n` points.
bool Thins(const TChartData& data, const TChartLine& line, std::size_t n, std::size_t maxPoints) {
    return n > maxPoints && (line.Low.empty() || ThinnedBand(data, line, n));
}

}  // namespace

bool NeedsThinning(const TChartData& data, std::size_t maxPoints) {
    for (const TChartLine& line : data.Lines)
        if (Thins(data, line, std::min(line.X.size(), line.Y.size()), maxPoints)) return true;
    return false;
}

TChartData ThinnedForScreen(const TChartData& data, std::size_t maxPoints) {
    TChartData out;
    out.Title = data.Title, out.XTitle = data.XTitle, out.YTitle = data.YTitle;
    out.WholeX = data.WholeX, out.Markers = data.Markers, out.Spread = data.Spread, out.XAtLeast = data.XAtLeast;
    out.WholeY = data.WholeY, out.ShadeTitle = data.ShadeTitle, out.ShadeLog = data.ShadeLog;
    out.DashNames = data.DashNames;
    out.LogX = data.LogX, out.LogY = data.LogY;
    const std::size_t runs = std::max<std::size_t>(maxPoints / 2, 1);
    for (const TChartLine& line : data.Lines) {
        const std::size_t n = std::min(line.X.size(), line.Y.size());
        const bool band = ThinnedBand(data, line, n);
        if (!Thins(data, line, n, maxPoints)) {
            out.Lines.push_back(line);
            continue;
        }
        TChartLine& thin = out.Lines.emplace_back();
        thin.Name = line.Name, thin.Tip = line.Tip;
        thin.Shade = line.Shade, thin.Dash = line.Dash, thin.Hidden = line.Hidden;
        // A band keeps its outline: each kept point of a run spans the run's lowest Low and
        // highest High.
        auto keep = [&](std::size_t i, double low, double high) {
            thin.X.push_back(line.X[i]);
            thin.Y.push_back(line.Y[i]);
            if (!band) return;
            thin.Low.push_back(low);
            thin.High.push_back(high);
        };
        keep(0, band ? line.Low[0] : 0, band ? line.High[0] : 0);
        for (std::size_t r = 0; r < runs; ++r) {
            const std::size_t from = r * n / runs, to = (r + 1) * n / runs;
            std::size_t lo = from, hi = from;
            double low = NaN, high = NaN;
            for (std::size_t i = from; i < to; ++i) {
                if (line.Y[i] < line.Y[lo]) lo = i;
                if (line.Y[i] > line.Y[hi]) hi = i;
                if (band) low = std::fmin(low, line.Low[i]), high = std::fmax(high, line.High[i]);
            }
            for (const std::size_t i : {std::min(lo, hi), std::max(lo, hi)})
                if (i > 0 && i < n - 1 && (thin.X.back() != line.X[i] || thin.Y.back() != line.Y[i]))
                    keep(i, low, high);
        }
        keep(n - 1, band ? line.Low[n - 1] : 0, band ? line.High[n - 1] : 0);
    }
    return out;
}

}  // namespace quorvath
