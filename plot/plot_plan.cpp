#include "plot/plot_plan.h"

#include "batch/trace.h"
#include "charts/aggregate.h"
#include "charts/sweep_charts.h"

namespace quorvath {

namespace {

std::string ParamNames() {
    std::string s;
    for (const TParamOption& o : ParamOptions) s += (s.empty() ? "" : ", ") + std::string(o.Column);
    return s;
}

std::optional<std::string> CheckBy(const TPlotOptions& opt, const TSweepData& sweep, std::vector<int>& params) {
    for (const std::string& name : opt.By) {
        const int k = FindParamColumn(name);
        if (k < 0) return "--by " + name + ": no such parameter (one of " + ParamNames() + ")";
        if (!Varies(sweep, k))
            return opt.Input + ": --by " + name + ": the parameter does not vary in this sweep (every run has " + name +
                   " = " + ShortestDouble(sweep.Combinations.front().Params[k]) + ")";
        params.push_back(k);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> PlanCharts(const TPlotOptions& opt, const TPlotInput& input, std::vector<TPlotChart>& out) {
    out.clear();
    if (!input.IsSweep) {
        if (!opt.By.empty()) return opt.Input + ": --by needs a sweep file; this is the statistics file of one world";
        for (int k = 0; k < StatColumnCount; ++k)
            out.push_back({StatColumns[k].Name, WorldChart(input.World, k), WorldColumnCsv(input.World, k)});
        return std::nullopt;
    }
    const TSweepData& sweep = input.Sweep;
    if (opt.By.empty()) {
        for (int k = 0; k < StatColumnCount; ++k) {
            const std::vector<TTurnSeries> series = AggregateByTurn(sweep, k);
            out.push_back({StatColumns[k].Name, SweepTurnChart(sweep, series, k), SweepTurnCsv(sweep, series)});
        }
        return std::nullopt;
    }
    std::vector<int> params;
    if (auto err = CheckBy(opt, sweep, params)) return err;
    const int turn = opt.Turn > 0 ? opt.Turn : sweep.LastTurn;
    for (int param : params) {
        for (int k = 0; k < StatColumnCount; ++k) {
            const std::vector<TByLine> lines = AggregateAtTurn(sweep, k, param, turn);
            if (lines.empty())
                return opt.Input + ": no run reached turn " + std::to_string(turn) + " (the last turn is " +
                       std::to_string(sweep.LastTurn) + ")";
            out.push_back({std::string(StatColumns[k].Name) + "-by-" + ParamOptions[param].Column,
                           SweepByChart(sweep, lines, k, param, turn), SweepByCsv(sweep, lines, param)});
        }
    }
    return std::nullopt;
}

}  // namespace quorvath
