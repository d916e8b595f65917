// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The sweep charts and their CSV tables, from the aggregates: what quorvath-plot writes and the
// window shows for a sweep file.
#pragma once

#include <string>
#include <vector>

#include "charts/aggregate.h"
#include "charts/chart_data.h"

namespace quorvath {

// The Russian name of parameter `param` (a ParamOptions index), as the window's form writes it.
const char* ParamTitle(int param);

// The full names of a combination's varying parameters but `except`, for a legend's tooltip:
// "Вероятность катаклизма (catastrophe) = 0.2; G (g) = 1.5".
std::string CombinationTip(const TSweepData& sweep, const TCombination& c, int except = -1);

// Statistic `column` against the turn: one line per combination (the mean) with a band from the
// 10th to the 90th percentile and the runs behind every point; the legend names the varying
// parameters by their sweep names, the tooltip by their full names. Beyond MaxNamedLines lines
// there are no bands, and lines of one or two parameters are coloured by a colour scale.
TChartData SweepTurnChart(const TSweepData& sweep, const std::vector<TTurnSeries>& series, int column);

// Its table: the varying parameters (by their sweep names), turn, runs, mean, p10, p90.
std::string SweepTurnCsv(const TSweepData& sweep, const std::vector<TTurnSeries>& series);

// Statistic `column` at `turn` against parameter `param`: the mean with 95% confidence intervals
// as error bars, one line per combination of the other varying parameters.
TChartData SweepByChart(const TSweepData& sweep, const std::vector<TByLine>& lines, int column, int param, int turn);

// Its table: the other varying parameters, the parameter, runs, mean, ci_low, ci_high (empty
// where fewer than two runs give no interval).
std::string SweepByCsv(const TSweepData& sweep, const std::vector<TByLine>& lines, int param);

// The chart without its 10–90% bands: the lines alone, and a title that no longer names them.
void DropBands(TChartData& chart);

// A sweep chart with its table.
struct TSweepChart {
    TChartData Chart;
    std::string Csv;
};

// The six charts of a sweep, in the order of the statistics: against the turn when `param` < 0,
// else at `turn` against parameter `param`. Empty when no run reached `turn`.
// Without `tables` the tables are left empty, for ChartTable to make when they are written. With
// `only`, of those combinations alone (indices, ascending; see ChosenCombinations).
std::vector<TSweepChart> SweepCharts(const TSweepData& sweep, int param, int turn, bool tables = true,
                                     const std::vector<int>* only = nullptr);

// The table of a sweep chart, from the chart itself (the same as SweepTurnCsv or SweepByCsv).
std::string ChartTable(const TChartData& chart);

// The tables of such charts as one: a first column `statistic` (the column name of each chart's
// statistic) before the columns of the tables, which have the same header.
std::string JoinedSweepCsv(const std::vector<TSweepChart>& charts);

}  // namespace quorvath
