// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
#include "plot/plot_plan.h"

#include <cmath>

#include "batch/trace.h"
#include "charts/combination_filter.h"
#include "charts/sweep_charts.h"

namespace quorvath {

namespace {

// Joins the parameter column names with ", " so the error for an unknown --by can list the valid
// choices.
std::string ParamNames() {
    std::string s;
    for (const TParamOption& o : ParamOptions) s += (s.empty() ? "" : ", ") + std::string(o.Column);
    return s;
}

// Maps each --by name to its parameter column, in the order given. It fails on the first name that
// is unknown or constant across the sweep, and `params` then holds only the names before it.
std::optional<std::string> CheckBy(const TPlotOptions& opt, const TSweepData& sweep, std::vector<int>& params) {
    for (const std::string& name : opt.By) {
        const int k = FindParamColumn(name);
        if (k < 0) return "--by " + name + ": no such parameter (one of " + ParamNames() + ")";
        // A parameter that never varies would give a chart with a single x value, so it is
        // refused. The message shows its one value.
        if (!Varies(sweep, k))
            return opt.Input + ": --by " + name + ": the parameter does not vary in this sweep (every run has " + name +
                   " = " + ShortestDouble(sweep.Combinations.front().Params[k]) + ")";
        params.push_back(k);
    }
    return std::nullopt;
}

// A value beyond the largest double can be neither drawn nor written as a number: the interval of
// values near it (a mean stays in range, its interval need not).
std::optional<std::string> CheckInRange(const TPlotOptions& opt, const std::string& name, const TChartData& chart) {
    for (const TChartLine& line : chart.Lines)
        for (std::size_t i = 0; i < line.X.size(); ++i) {
            // Low and High are indexed only where they are long enough, because a line may carry
            // no band or a shorter one. Y is read for every X.
            const bool beyond = std::isinf(line.Y[i]) || (i < line.Low.size() && std::isinf(line.Low[i])) ||
                                (i < line.High.size() && std::isinf(line.High[i]));
            if (beyond)
                return opt.Input + ": " + name + ": the 95% confidence interval at " + chart.XTitle + " = " +
                       ShortestDouble(line.X[i]) + (line.Name.empty() ? "" : " (" + line.Name + ")") +
                       " reaches beyond the largest double";
        }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> PlanCharts(const TPlotOptions& opt, const TPlotInput& input, std::vector<TPlotChart>& out) {
    out.clear();
    // A statistics file of one world has no combinations, so --by and --only are refused. Each
    // statistic gets its own chart and its own CSV.
    if (!input.IsSweep) {
        if (!opt.By.empty()) return opt.Input + ": --by needs a sweep file; this is the statistics file of one world";
        if (!opt.Only.empty())
            return opt.Input + ": --only needs a sweep file; this is the statistics file of one world";
        // The third argument false keeps a world chart's x axis, the turn, linear even with --log.
        for (int k = 0; k < StatColumnCount; ++k) {
            out.push_back({StatColumns[k].Name, WorldChart(input.World, k), WorldColumnCsv(input.World, k)});
            AskLogScale(out.back().Chart, opt.Log, false);
        }
        return std::nullopt;
    }
    const TSweepData& sweep = input.Sweep;
    std::vector<int> params;
    if (auto err = CheckBy(opt, sweep, params)) return err;
    // -1 stands for the turn on the x axis, so one pass of the loop below draws the charts against
    // the turn when no --by is given.
    if (params.empty()) params.push_back(-1);  // against the turn
    TCombinationFilter filter;
    // The error is ignored because ReadPlotOptions already rejected a bad --only. An empty string
    // leaves the filter without clauses.
    ParseCombinationFilter(opt.Only, filter);  // read when the options were
    const std::vector<int> chosen = ChosenCombinations(sweep, filter);
    if (chosen.empty())
        return opt.Input + ": --only " + opt.Only + ": none of the " + std::to_string(sweep.Combinations.size()) +
               " combinations has such values";
    // With no clauses, null asks SweepCharts for every combination, so the chosen list is used
    // only when a filter was actually given.
    const std::vector<int>* only = filter.Clauses.empty() ? nullptr : &chosen;
    // Turn 0 means the sweep's last turn. A turn that no run reached makes SweepCharts return
    // nothing, which gives the error below.
    const int turn = opt.Turn > 0 ? opt.Turn : sweep.LastTurn;
    for (int param : params) {
        // The tables are made from the charts as they are written: memory for one at a time.
        std::vector<TSweepChart> charts = SweepCharts(sweep, param, turn, false, only);
        if (charts.empty())
            return opt.Input + ": no run reached turn " + std::to_string(turn) + " (the last turn is " +
                   std::to_string(sweep.LastTurn) + ")";
        for (int k = 0; k < StatColumnCount; ++k) {
            TSweepChart& c = charts[static_cast<std::size_t>(k)];
            std::string name = StatColumns[k].Name;
            // Charts against a parameter get a suffix. For example, mean_gdp with --by g becomes
            // "mean_gdp-by-g", so two --by options give two sets of names that do not clash.
            if (param >= 0) name += std::string("-by-") + ParamOptions[param].Column;
            if (auto err = CheckInRange(opt, name, c.Chart)) return err;
            AskLogScale(c.Chart, opt.Log, param >= 0);
            // The CSV is left empty and the final flag is true, so the table is made from the
            // chart only when its files are written.
            out.push_back({name, std::move(c.Chart), {}, true});
        }
    }
    return std::nullopt;
}

// Lists a warning for each axis that asked for a log scale but holds values of 0 or below, so the
// caller can report the axes left linear.
std::vector<std::string> LogScaleWarnings(const std::vector<TPlotChart>& charts) {
    std::vector<std::string> warnings;
    for (const TPlotChart& c : charts) {
        if (c.Chart.LogX && !LogXFits(c.Chart))
            warnings.push_back(c.Name + ": the x axis stays linear: " + c.Chart.XTitle + " has values of 0 or below");
        if (c.Chart.LogY && !LogYFits(c.Chart))
            warnings.push_back(c.Name + ": the y axis stays linear: the chart has values of 0 or below");
    }
    return warnings;
}

}  // namespace quorvath
