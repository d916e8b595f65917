// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
#include "charts/sweep_charts.h"

#include <algorithm>
#include <cmath>

#include "batch/trace.h"

namespace quorvath {

namespace {

// A real for a CSV cell; empty for NaN (no value).
std::string Cell(double v) { return std::isnan(v) ? std::string() : ShortestDouble(v); }

// The values of the varying parameters but `except`, each followed by a comma.
std::string ParamCells(const TSweepData& sweep, const TCombination& c, int except) {
    // Built once per line and kept as TChartLine::Cells, so ChartTable puts the same text before
    // each of the line's rows; following sweep.Varying keeps these cells under the names
    // ParamHeader gives.
    std::string s;
    for (int k : sweep.Varying)
        if (k != except) s += ShortestDouble(c.Params[k]) + ',';
    return s;
}

// The header cells that match ParamCells: the column names of the varying parameters but `except`,
// each followed by a comma. With `except` = -1 every varying parameter appears, and the statistic
// columns follow directly.
std::string ParamHeader(const TSweepData& sweep, int except) {
    std::string s;
    for (int k : sweep.Varying)
        if (k != except) s += std::string(ParamOptions[k].Column) + ',';
    return s;
}

// Whether statistic `column` counts whole things (people, states): its axis ticks stay whole.
bool CountsWhole(int column) { return column == 3 || column == 5; }

// The distinct values of parameter `param` among the combinations of `ids`, ascending.
std::vector<double> ValuesOf(const TSweepData& sweep, const std::vector<int>& ids, int param) {
    std::vector<double> v;
    for (int ci : ids) v.push_back(sweep.Combinations[static_cast<std::size_t>(ci)].Params[param]);
    // Sorting then std::unique leaves each value once: 0.5, 0.1, 0.5 give {0.1, 0.5}. The
    // comparison is exact, so values that differ in the last bit count as two.
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

// How the lines of a chart are told apart, one per combination of `ids` (ignoring `except`): up to
// MaxNamedLines each by a colour and a legend entry; more lines of one parameter by a colour
// scale of its values; of two, by a colour scale of the one with more values and line styles of
// the other (when it has at most five); otherwise each by a colour of its own and a compact legend.
void ChooseLooks(const TSweepData& sweep, const std::vector<int>& ids, int except, TChartData& chart) {
    // Up to MaxNamedLines the default looks are kept (a colour and a legend entry per line), so
    // nothing is set here.
    if (chart.Lines.size() <= MaxNamedLines) return;
    std::vector<int> others;
    for (int k : sweep.Varying)
        if (k != except) others.push_back(k);
    // With no other varying parameter, or more than two, the lines keep a colour each and the
    // compact legend.
    if (others.empty() || others.size() > 2) return;
    int shade = others.front(), dash = -1;
    if (others.size() == 2) {
        // Example: 8 values of the first and 3 of the second give the colour scale to the first
        // and three line styles to the second. With 8 and 7 the next check returns, because
        // neither has at most five.
        const std::size_t a = ValuesOf(sweep, ids, others[0]).size(), b = ValuesOf(sweep, ids, others[1]).size();
        shade = a >= b ? others[0] : others[1];
        dash = a >= b ? others[1] : others[0];
        if (std::min(a, b) > 5) return;
    }
    const std::vector<double> shades = ValuesOf(sweep, ids, shade);
    chart.ShadeTitle = ParamOptions[shade].Column;
    // A log scale needs all values positive (the sorted front is the least) and a span above a
    // factor of 100. Values 0.01 to 5 give a log scale (5 > 1); values 1 to 50 give a linear one.
    chart.ShadeLog = shades.front() > 0 && shades.back() > 100 * shades.front();
    std::vector<double> dashes;
    if (dash >= 0) {
        dashes = ValuesOf(sweep, ids, dash);
        for (double v : dashes)
            chart.DashNames.push_back(std::string(ParamOptions[dash].Column) + " = " + ShortestDouble(v));
    }
    // The callers push one id per line in the order the lines were added, so ids[i] is the
    // combination of chart.Lines[i].
    for (std::size_t i = 0; i < chart.Lines.size(); ++i) {
        const TCombination& c = sweep.Combinations[static_cast<std::size_t>(ids[i])];
        chart.Lines[i].Shade = c.Params[shade];
        // The style is the value's index among the sorted distinct values, the same order as
        // DashNames. With dashes {0.1, 0.5, 1}, a line at 0.5 gets style 1 and the legend name at
        // index 1.
        if (dash >= 0)
            chart.Lines[i].Dash =
                static_cast<int>(std::lower_bound(dashes.begin(), dashes.end(), c.Params[dash]) - dashes.begin());
    }
}

// Appended to a turn chart's title; DropBands looks for it to take it off again.
const char* const BandTitle = ", полоса от 10-го до 90-го процентиля";

}  // namespace

// Only a chart that still has bands is changed, so a second call changes nothing more.
void DropBands(TChartData& chart) {
    if (chart.Spread != TSpread::Band) return;
    chart.Spread = TSpread::None;
    const std::size_t at = chart.Title.find(BandTitle);
    // Everything from the suffix to the end of the title is removed. A title without it keeps its
    // text, and the chart only loses its bands.
    if (at != std::string::npos) chart.Title.erase(at);
}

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
    // An index out of range gives an empty name instead of reading outside the table.
    return param >= 0 && param < ParamOptionCount ? titles[param] : "";
}

std::string CombinationTip(const TSweepData& sweep, const TCombination& c, int except) {
    std::string s;
    // Same order and the same exclusion as CombinationName, but with full names and joined by ";
    // ".
    for (int k : sweep.Varying) {
        if (k == except) continue;
        if (!s.empty()) s += "; ";
        s += std::string(ParamTitle(k)) + " (" + ParamOptions[k].Column + ") = " + ShortestDouble(c.Params[k]);
    }
    return s;
}

std::string ChartTable(const TChartData& chart) {
    std::string s = chart.TableHeader;
    // Room for every row at once (about 80 bytes each): a table of millions of rows is not copied
    // as it grows.
    std::size_t rows = 0;
    // One table row per point of each line, below the header.
    for (const TChartLine& line : chart.Lines) rows += line.X.size();
    s.reserve(s.size() + rows * 80);
    for (const TChartLine& line : chart.Lines)
        for (std::size_t i = 0; i < line.X.size(); ++i) {
            // Cells already ends with a comma. Runs, Low and High may be shorter than X: a missing
            // run count is written as 0 and a missing bound as an empty cell.
            s += line.Cells;
            // Turns as whole numbers, as the sweep file writes them (100000000, not 1e+08).
            s += (chart.WholeX ? std::to_string(static_cast<long long>(line.X[i])) : ShortestDouble(line.X[i])) + ',' +
                 std::to_string(i < line.Runs.size() ? line.Runs[i] : 0) + ',' + Cell(line.Y[i]) + ',' +
                 Cell(i < line.Low.size() ? line.Low[i] : NAN) + ',' + Cell(i < line.High.size() ? line.High[i] : NAN) +
                 '\n';
        }
    return s;
}

TChartData SweepTurnChart(const TSweepData& sweep, const std::vector<TTurnSeries>& series, int column) {
    TChartData chart;
    // The same header as SweepTurnCsv, so ChartTable gives that table back from the chart.
    chart.TableHeader = ParamHeader(sweep, -1) + "turn,runs,mean,p10,p90\n";
    chart.Title = std::string(StatColumns[column].Title) + ": среднее по прогонам" + BandTitle;
    chart.XTitle = TurnAxisTitle;
    chart.YTitle = StatColumns[column].Title;
    chart.WholeX = true;
    chart.WholeY = CountsWhole(column);
    chart.Spread = TSpread::Band;
    std::vector<int> ids;
    // Each series becomes one line, and ids collects its combination in the same order for
    // ChooseLooks.
    for (const TTurnSeries& s : series) {
        ids.push_back(s.Combination);
        TChartLine& line = chart.Lines.emplace_back();
        const TCombination& c = sweep.Combinations[static_cast<std::size_t>(s.Combination)];
        line.Name = CombinationName(sweep, c);
        line.Tip = CombinationTip(sweep, c);
        line.Cells = ParamCells(sweep, c, -1);
        for (const TTurnPoint& p : s.Points) {
            line.Runs.push_back(p.Runs);
            line.X.push_back(p.Turn);
            line.Y.push_back(p.Mean);
            line.Low.push_back(p.P10);
            line.High.push_back(p.P90);
        }
    }
    // Called before DropBands, so the looks are chosen on the full line count; ChooseLooks itself
    // does nothing at MaxNamedLines lines or fewer.
    ChooseLooks(sweep, ids, -1, chart);
    // Bands of many lines would hide each other: the lines alone, and the title says so.
    if (chart.Lines.size() > MaxNamedLines) DropBands(chart);
    return chart;
}

std::string SweepTurnCsv(const TSweepData& sweep, const std::vector<TTurnSeries>& series) {
    // Rows follow the series and, within each, its points in order; the parameter cells are made
    // once per series.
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
    // The title names `turn`, the turn at which the caller aggregated `lines`.
    chart.Title = std::string(StatColumns[column].Title) + " на ходу " + std::to_string(turn) +
                  ": среднее и 95-процентный доверительный интервал";
    chart.XTitle = ParamOptions[param].Column;
    chart.YTitle = StatColumns[column].Title;
    chart.Markers = true;
    chart.WholeY = CountsWhole(column);
    chart.Spread = TSpread::ErrorBars;
    chart.TableHeader = ParamHeader(sweep, param) + ParamOptions[param].Column + ",runs,mean,ci_low,ci_high\n";
    std::vector<int> ids;
    for (const TByLine& l : lines) {
        // l.First stands for the whole line: its combination gives the name, the tooltip and the
        // cells, all of which leave out `param`.
        ids.push_back(l.First);
        TChartLine& line = chart.Lines.emplace_back();
        const TCombination& c = sweep.Combinations[static_cast<std::size_t>(l.First)];
        line.Name = CombinationName(sweep, c, param);
        line.Tip = CombinationTip(sweep, c, param);
        line.Cells = ParamCells(sweep, c, param);
        for (const TByPoint& p : l.Points) {
            line.Runs.push_back(p.Value.Runs);
            line.X.push_back(p.X);
            line.Y.push_back(p.Value.Mean);
            line.Low.push_back(p.Value.Low);
            line.High.push_back(p.Value.High);
        }
    }
    ChooseLooks(sweep, ids, param, chart);
    return chart;
}

std::string SweepByCsv(const TSweepData& sweep, const std::vector<TByLine>& lines, int param) {
    std::string s = ParamHeader(sweep, param) + ParamOptions[param].Column + ",runs,mean,ci_low,ci_high\n";
    for (const TByLine& l : lines) {
        for (const TByPoint& p : l.Points) {
            // Here each point's own combination gives the cells. `param` is left out of them and
            // written as the X column instead.
            s += ParamCells(sweep, sweep.Combinations[static_cast<std::size_t>(p.Combination)], param);
            s += ShortestDouble(p.X) + ',' + std::to_string(p.Value.Runs) + ',' + Cell(p.Value.Mean) + ',' +
                 Cell(p.Value.Low) + ',' + Cell(p.Value.High) + '\n';
        }
    }
    return s;
}

std::vector<TSweepChart> SweepCharts(const TSweepData& sweep, int param, int turn, bool tables,
                                     const std::vector<int>* only) {
    std::vector<TSweepChart> charts;
    for (int k = 0; k < StatColumnCount; ++k) {
        // A negative `param` asks for charts against the turn. Each statistic column k gives one
        // chart, in column order.
        if (param < 0) {
            charts.push_back({SweepTurnChart(sweep, AggregateByTurn(sweep, k, only), k), {}});
        } else {
            const std::vector<TByLine> lines = AggregateAtTurn(sweep, k, param, turn, only);
            // If any statistic has no line at `turn`, no charts at all are returned rather than a
            // partial set.
            if (lines.empty()) return {};
            charts.push_back({SweepByChart(sweep, lines, k, param, turn), {}});
        }
        // The table is made from the finished chart, so it has exactly the chart's lines and
        // points.
        if (tables) charts.back().Csv = ChartTable(charts.back().Chart);
    }
    return charts;
}

std::string JoinedSweepCsv(const std::vector<TSweepChart>& charts) {
    std::string s;
    // k also indexes StatColumns for the row prefix, hence the bound on StatColumnCount.
    for (std::size_t k = 0; k < charts.size() && k < StatColumnCount; ++k) {
        const std::string& csv = charts[k].Csv;
        std::size_t at = csv.find('\n');
        // A table with no line end has no header line and is skipped.
        if (at == std::string::npos) continue;
        // The header comes from the first table that has one. The other tables' headers are
        // skipped because they are the same.
        if (s.empty()) s = "statistic," + csv.substr(0, at + 1);
        for (++at; at < csv.size();) {
            const std::size_t end = csv.find('\n', at);
            // A last row without a line end still runs to the end of the table.
            const std::size_t next = end == std::string::npos ? csv.size() : end + 1;
            // Example: the row "0.2,100,5,42,40,44" of the chart for statistic k becomes
            // StatColumns[k].Name, a comma, then that same row.
            s += std::string(StatColumns[k].Name) + ',' + csv.substr(at, next - at);
            at = next;
        }
    }
    return s;
}

}  // namespace quorvath
