// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The plain description of a chart, and the charts of one world's statistics: what the chart
// builder turns into a Qt chart. No Qt here, so the numbers are tested directly.
#pragma once

#include <limits>
#include <string>
#include <vector>

#include "stats/stats.h"

namespace quorvath {

// How the Low and High values of a line's points are drawn.
enum class TSpread {
    None,       // not drawn
    Band,       // a translucent band between the two curves (percentiles)
    ErrorBars,  // a bar with caps at every point (confidence intervals)
};

struct TChartLine {
    std::string Name;               // legend text (UTF-8); empty: no legend entry
    std::vector<double> X, Y;       // the points, X ascending
    std::vector<double> Low, High;  // empty, or one per point; NaN where a point has none
    std::string Tip;                // the legend entry's tooltip (the full name); empty: Name
    std::vector<int> Runs;          // empty, or one per point: the runs behind its values
    // On a chart coloured by a parameter (TChartData::ShadeTitle): the line's value of it, and
    // the index of its line style (the value of a second parameter among DashNames).
    double Shade = std::numeric_limits<double>::quiet_NaN();
    int Dash = 0;
    bool Hidden = false;  // hidden from the chart by the user (it keeps its colour and legend entry)
    std::string Cells;    // a sweep chart's table: the cells before each of the line's rows ("0.1,0.4,")
};

// At most this many lines get a legend entry each with a colour of their own and a band; more
// lines are told apart by a colour scale or a compact legend, and their bands would hide each other.
constexpr std::size_t MaxNamedLines = 10;

struct TChartData {
    std::string Title, XTitle, YTitle;  // UTF-8
    bool WholeX = false;                // x values are whole numbers (turns): no fractions on the axis
    double XAtLeast = -std::numeric_limits<double>::infinity();  // the x axis reaches at least this far
    bool Markers = false;                                        // a marker on every point (for few points)
    bool WholeY = false;  // y values are counts (population, states): ticks on whole numbers only
    TSpread Spread = TSpread::None;
    std::vector<TChartLine> Lines;
    // Non-empty: the lines are coloured on a continuous scale by their Shade (the parameter named
    // here), shown as a colour bar instead of an entry per line; logarithmic when ShadeLog.
    std::string ShadeTitle;
    bool ShadeLog = false;
    // Non-empty: line styles by TChartLine::Dash, one legend entry per style ("catastrophe = 0.2").
    std::vector<std::string> DashNames;
    std::string TableHeader;  // a sweep chart's table: its header line (see ChartTable)
    // Logarithmic (base 10) axes asked for: drawn so only where every value on the axis is above 0
    // (LogXFits, LogYFits), else the axis stays linear.
    bool LogX = false, LogY = false;
};

// Whether every value `data` draws on its x axis (the points' x) or on its y axis (the points of
// the shown lines, and the ends of their bands or error bars where drawn) is above 0, so that the
// axis can be logarithmic. A chart without points fits neither.
bool LogXFits(const TChartData& data);
bool LogYFits(const TChartData& data);

// Asks for logarithmic axes when `log`, else linear ones: the y axis, and the x axis too on a
// chart against a parameter (`byParameter`); an axis of turns stays linear.
inline void AskLogScale(TChartData& chart, bool log, bool byParameter) {
    chart.LogY = log;
    chart.LogX = log && byParameter;
}

// Whether `data` is drawn with a logarithmic x or y axis: asked for and fitting.
inline bool DrawsLogX(const TChartData& data) { return data.LogX && LogXFits(data); }
inline bool DrawsLogY(const TChartData& data) { return data.LogY && LogYFits(data); }

// `data` with at most about `maxPoints` points per line, for the screen: a longer line keeps its
// first and last point and, from each of maxPoints / 2 equal runs of points, the lowest and the
// highest in their order, so it looks the same and keeps its extremes. A band's kept points span
// the lowest Low and highest High of their run; lines with error bars stay whole.
TChartData ThinnedForScreen(const TChartData& data, std::size_t maxPoints);
// Whether ThinnedForScreen would leave out any point of `data`.
bool NeedsThinning(const TChartData& data, std::size_t maxPoints);

// A value axis fitted to the data: its range, tick count and whether its labels are whole numbers.
// An axis that ends at its data (AtData) has its ticks at every Step from Anchor, inside the range.
struct TAxisFit {
    double Min = 0, Max = 1;
    int Ticks = 5;
    bool WholeLabels = false;
    bool AtData = false;
    double Anchor = 0, Step = 0;
};

// The axis for data from `lo` to `hi`: with 4% of room on each side when `pad` (never an empty
// range), widened to round numbers from about `ticks` ticks (the loose labelling of Heckbert's
// "nice numbers": a step of 1, 2 or 5 times a power of ten, the ends on multiples of it). When
// `whole` (turns, counts) the step is a whole number, at least 1, and the labels are whole.
TAxisFit FitAxis(double lo, double hi, bool whole, bool pad, int ticks = 5);

// An axis that starts and ends at the data (a parameter's values), with round ticks inside it, at
// most `ticks` of them; whole steps when `whole`.
TAxisFit FitAxisToData(double lo, double hi, bool whole, int ticks = 5);

// A logarithmic axis for data from `lo` to `hi` (both above 0): from the power of ten at or below
// `lo` to the one at or above `hi`, a decade at least. When `atData` it ends at the data instead
// where two powers of ten lie inside it (labelled ticks). Only Min, Max and AtData are set.
TAxisFit FitLogAxis(double lo, double hi, bool atData);

// What an axis shown as `current` becomes for data whose own fit is `fit`: `current` stays (when
// it is a range at all) while there is no data, and, when `sticky`, while the data's fit lies
// inside it and spans at least half of it. A chart that follows a growing series then moves that
// axis now and then instead of at every refresh, and a new series starts on the old axes.
TAxisFit FollowAxis(const TAxisFit& current, const TAxisFit& fit, bool noData, bool sticky);

// The six statistics of the statistics line, in its order, with their column names in a sweep
// file and their Russian titles.
constexpr int StatColumnCount = 6;
struct TStatColumn {
    const char* Name;   // "mean_gdp"
    const char* Title;  // "Средний ВВП"
};
extern const TStatColumn StatColumns[StatColumnCount];

// Index in StatColumns of a column name, or -1.
int FindStatColumn(const std::string& name);

// The value of statistic `column` in a statistics line.
double StatValue(const TStatsLine& line, int column);

// The Russian title of the turn axis.
extern const char* const TurnAxisTitle;

// Statistic `column` of one world against the turn: one line, no legend.
TChartData WorldChart(const std::vector<TStatsLine>& lines, int column);

// The series of one world as CSV: `turn` and the six statistics columns (LF line ends, reals as
// the shortest text that reads back to the same double).
std::string WorldCsv(const std::vector<TStatsLine>& lines);

// The same for one statistic: `turn` and that column.
std::string WorldColumnCsv(const std::vector<TStatsLine>& lines, int column);

}  // namespace quorvath
