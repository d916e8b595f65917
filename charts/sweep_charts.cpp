// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
#include "charts/sweep_charts.h"

#include <cmath>

#include "batch/trace.h"

namespace quorvath {

namespace {

// A real for a CSV cell; empty for NaN (no value).
std::string Cell(double v) { return std::isnan(v) ? std::string() : ShortestDouble(v); }

// The values of the varying parameters but `except`, each followed by a comma.
std::string ParamCells(const TSweepData& sweep, const TCombination& c, int except) {
    std::string s;
    for (int k : sweep.Varying)
        if (k != except) s += ShortestDouble(c.Params[k]) + ',';
    return s;
}

std::string ParamHeader(const TSweepData& sweep, int except) {
    std::string s;
    for (int k : sweep.Varying)
        if (k != except) s += std::string(ParamOptions[k].Column) + ',';
    return s;
}

}  // namespace

const char* ParamTitle(int param) {
    static const char* const titles[ParamOptionCount] = {
        "Процент дани",
        "Амортизация",
        "Вероятность катаклизма",
        "Лямбда1",
        "Лямбда2",
        "G",
        "Среднее ресурсов",
        "Станд. отклонение ресурсов",
        "Среднее альтруизма",
        "Станд. отклонение альтруизма",
    };
    return param >= 0 && param < ParamOptionCount ? titles[param] : "";
}

std::string CombinationTip(const TSweepData& sweep, const TCombination& c, int except) {
    std::string s;
    for (int k : sweep.Varying) {
        if (k == except) continue;
        if (!s.empty()) s += "; ";
        s += std::string(ParamTitle(k)) + " (" + ParamOptions[k].Column + ") = " + ShortestDouble(c.Params[k]);
    }
    return s;
}

TChartData SweepTurnChart(const TSweepData& sweep, const std::vector<TTurnSeries>& series, int column) {
    TChartData chart;
    chart.Title = std::string(StatColumns[column].Title) + ": среднее по прогонам, полоса от 10-го до 90-го процентиля";
    chart.XTitle = TurnAxisTitle;
    chart.YTitle = StatColumns[column].Title;
    chart.WholeX = true;
    chart.Spread = TSpread::Band;
    for (const TTurnSeries& s : series) {
        TChartLine& line = chart.Lines.emplace_back();
        const TCombination& c = sweep.Combinations[static_cast<std::size_t>(s.Combination)];
        line.Name = CombinationName(sweep, c);
        line.Tip = CombinationTip(sweep, c);
        for (const TTurnPoint& p : s.Points) {
            line.Runs.push_back(p.Runs);
            line.X.push_back(p.Turn);
            line.Y.push_back(p.Mean);
            line.Low.push_back(p.P10);
            line.High.push_back(p.P90);
        }
    }
    return chart;
}

std::string SweepTurnCsv(const TSweepData& sweep, const std::vector<TTurnSeries>& series) {
    std::string s = ParamHeader(sweep, -1) + "turn,runs,mean,p10,p90\n";
    for (const TTurnSeries& ts : series) {
        const std::string params = ParamCells(sweep, sweep.Combinations[static_cast<std::size_t>(ts.Combination)], -1);
        for (const TTurnPoint& p : ts.Points) {
            s += params;
            s += std::to_string(p.Turn) + ',' + std::to_string(p.Runs) + ',' + Cell(p.Mean) + ',' + Cell(p.P10) + ',' +
                 Cell(p.P90) + '\n';
        }
    }
    return s;
}

TChartData SweepByChart(const TSweepData& sweep, const std::vector<TByLine>& lines, int column, int param, int turn) {
    TChartData chart;
    chart.Title = std::string(StatColumns[column].Title) + " на ходу " + std::to_string(turn) +
                  ": среднее и 95-процентный доверительный интервал";
    chart.XTitle = ParamOptions[param].Column;
    chart.YTitle = StatColumns[column].Title;
    chart.Markers = true;
    chart.Spread = TSpread::ErrorBars;
    for (const TByLine& l : lines) {
        TChartLine& line = chart.Lines.emplace_back();
        const TCombination& c = sweep.Combinations[static_cast<std::size_t>(l.First)];
        line.Name = CombinationName(sweep, c, param);
        line.Tip = CombinationTip(sweep, c, param);
        for (const TByPoint& p : l.Points) {
            line.Runs.push_back(p.Value.Runs);
            line.X.push_back(p.X);
            line.Y.push_back(p.Value.Mean);
            line.Low.push_back(p.Value.Low);
            line.High.push_back(p.Value.High);
        }
    }
    return chart;
}

std::string SweepByCsv(const TSweepData& sweep, const std::vector<TByLine>& lines, int param) {
    std::string s = ParamHeader(sweep, param) + ParamOptions[param].Column + ",runs,mean,ci_low,ci_high\n";
    for (const TByLine& l : lines) {
        for (const TByPoint& p : l.Points) {
            s += ParamCells(sweep, sweep.Combinations[static_cast<std::size_t>(p.Combination)], param);
            s += ShortestDouble(p.X) + ',' + std::to_string(p.Value.Runs) + ',' + Cell(p.Value.Mean) + ',' +
                 Cell(p.Value.Low) + ',' + Cell(p.Value.High) + '\n';
        }
    }
    return s;
}

std::vector<TSweepChart> SweepCharts(const TSweepData& sweep, int param, int turn) {
    std::vector<TSweepChart> charts;
    for (int k = 0; k < StatColumnCount; ++k) {
        if (param < 0) {
            const std::vector<TTurnSeries> series = AggregateByTurn(sweep, k);
            charts.push_back({SweepTurnChart(sweep, series, k), SweepTurnCsv(sweep, series)});
            continue;
        }
        const std::vector<TByLine> lines = AggregateAtTurn(sweep, k, param, turn);
        if (lines.empty()) return {};
        charts.push_back({SweepByChart(sweep, lines, k, param, turn), SweepByCsv(sweep, lines, param)});
    }
    return charts;
}

std::string JoinedSweepCsv(const std::vector<TSweepChart>& charts) {
    std::string s;
    for (std::size_t k = 0; k < charts.size() && k < StatColumnCount; ++k) {
        const std::string& csv = charts[k].Csv;
        std::size_t at = csv.find('\n');
        if (at == std::string::npos) continue;
        if (s.empty()) s = "statistic," + csv.substr(0, at + 1);
        for (++at; at < csv.size();) {
            const std::size_t end = csv.find('\n', at);
            const std::size_t next = end == std::string::npos ? csv.size() : end + 1;
            s += std::string(StatColumns[k].Name) + ',' + csv.substr(at, next - at);
            at = next;
        }
    }
    return s;
}

}  // namespace quorvath
