// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// What quorvath-plot draws from its input: the charts and tables to write, all worked out before
// anything is drawn or written, so that bad input writes nothing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "charts/chart_data.h"
#include "charts/sweep_data.h"
#include "plot/plot_options.h"

namespace quorvath {

struct TPlotChart {
    std::string Name;  // file name without extension: "states", "states-by-g"
    TChartData Chart;
    std::string Csv;              // empty when TableFromChart
    bool TableFromChart = false;  // the table is made from Chart when it is written (ChartTable)
};

// The charts of the input as the options ask; an error text for bad input (a --by parameter that
// is unknown or does not vary, --by on one world's statistics, a turn no run reached).
std::optional<std::string> PlanCharts(const TPlotOptions& opt, const TPlotInput& input, std::vector<TPlotChart>& out);

// For every axis asked to be logarithmic (--log) that the values do not allow, a warning naming
// the chart and the axis, which stays linear.
std::vector<std::string> LogScaleWarnings(const std::vector<TPlotChart>& charts);

}  // namespace quorvath
