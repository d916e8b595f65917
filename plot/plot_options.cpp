// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
#include "plot/plot_options.h"

#include <algorithm>

#include "batch/command_line.h"
#include "charts/combination_filter.h"
#include "charts/csv_input.h"

namespace quorvath {

namespace {

// Bounds for --width and --height; ParseSide's error text names them, so changing them also
// changes that message.
constexpr int MinSide = 100, MaxSide = 10000;

// Returns an error text, or nothing after storing the pixel count in `out`. For example, "--width
// 50" fails with "option --width: '50' is not a number of pixels in 100..10000", and `out` keeps
// its old value.
std::optional<std::string> ParseSide(const std::string& name, const std::string& value, int& out) {
    long long v;
    if (!ParseWhole(value, v) || v < MinSide || v > MaxSide)
        return "option " + name + ": '" + value + "' is not a number of pixels in " + std::to_string(MinSide) + ".." +
               std::to_string(MaxSide);
    // The range check above keeps v within int, so the cast cannot overflow.
    out = static_cast<int>(v);
    return std::nullopt;
}

}  // namespace

std::string PlotUsage() {
    return "Usage: quorvath-plot FILE --out DIR [options]\n"
           "Draws charts from a sweep's --out file, a batch --stats file or the window's TMPn.csv\n"
           "(FILE '-': standard input).\n"
           "\n"
           "For each statistic (mean_gdp, gdp_per_head, mean_altruism, population, dispersion,\n"
           "states) writes DIR/<column>.png, DIR/<column>.svg and DIR/<column>.csv:\n"
           "  from a sweep, the mean over the runs of each parameter combination against the\n"
           "  turn, with a band from the 10th to the 90th percentile, one line per combination;\n"
           "  CSV: the varying parameters, turn, runs (that reached the turn), mean, p10, p90;\n"
           "  from a statistics file, the world's values against the turn; CSV: turn, <column>.\n"
           "\n"
           "Options take their value as --name VALUE or --name=VALUE; only --by may be repeated.\n"
           "\n"
           "  --out DIR     folder of the charts, made if missing (required)\n"
           "  --by PARAM    instead, DIR/<column>-by-PARAM.{png,svg,csv}: the value at the last\n"
           "                turn against the varying parameter PARAM (tribute, depreciation,\n"
           "                catastrophe, lambda1, lambda2, g, resource_mean, resource_spread,\n"
           "                altruism_mean, altruism_spread), the mean over the runs with its 95%\n"
           "                confidence interval (Student's t), one line per combination of the\n"
           "                other varying parameters; CSV: the other varying parameters, PARAM,\n"
           "                runs, mean, ci_low, ci_high. May be repeated.\n"
           "  --turn T      with --by: the value at turn T instead of the last turn of the file;\n"
           "                runs that ended before it are left out (runs counts the others)\n"
           "  --only FILTER draw only the combinations whose parameters take the values\n"
           "                given: NAME=VALUES; NAME=VALUES..., VALUES numbers and ranges LOW:HIGH\n"
           "                (ends included; either may be left out) separated by commas, e.g.\n"
           "                --only 'g=0.5:2; catastrophe=0.2,0.4'\n"
           "  --width N     image width in pixels (default 800)\n"
           "  --height N    image height in pixels (default 500)\n"
           "  --log         logarithmic (base 10) y axes, and with --by x axes too; an axis with\n"
           "                a value of 0 or below on it (a mean, a band's or an interval's end, a\n"
           "                parameter's value) stays linear, with a warning naming the chart\n"
           "  --help        this text\n"
           "  --version     the version and the source revision it was built from\n"
           "\n"
           "Percentiles interpolate linearly between the closest ranks, at position (n - 1) q.\n"
           "Every file is written whole or not at all. Needs no display.\n"
           "\n"
           "Exit codes: 0 done; 1 an output could not be written; 2 bad input, nothing was written.\n";
}

namespace {

// Walks the arguments once and fills `out` as it goes. A value is checked when its option is read.
// Checks that involve several options run after the loop, so the order of options on the line does
// not matter.
std::optional<std::string> ReadPlotOptions(const std::vector<std::string>& args, TPlotOptions& out) {
    // These record what was seen, because defaults such as an empty OutDir or Turn 0 cannot show
    // whether an option was given.
    bool inputGiven = false, turnGiven = false;
    TCommandLine line(args);
    while (line.More()) {
        const std::string name = line.Next();
        // -h is an alias of --help. These flags skip Once, so repeating them is not an error.
        if (name == "--help" || name == "-h" || name == "--version") {
            if (auto err = line.NoValue()) return err;
            (name == "--version" ? out.Version : out.Help) = true;
            continue;
        }
        if (name == "--log") {
            if (auto err = line.NoValue()) return err;
            // --log is a plain flag like --help, but unlike it, giving it twice is rejected.
            if (auto err = line.Once()) return err;
            out.Log = true;
            continue;
        }
        // A lone "-" (standard input) or any word not starting with '-' is the input file. A
        // second such word is an error, whichever of the two came first.
        if (name == "-" || name.rfind("-", 0) != 0) {
            if (inputGiven) return "unexpected argument '" + name + "' (one input file only)";
            out.Input = name;
            inputGiven = true;
            continue;
        }
        // Every option that takes a value must be in this list, or it is rejected as unknown
        // before its value is read.
        if (name != "--out" && name != "--by" && name != "--turn" && name != "--only" && name != "--width" &&
            name != "--height")
            return "unknown option '" + name + "'";
        // Only --by may be repeated, so it alone skips the Once check.
        if (name != "--by")  // the one option that may be repeated
            if (auto err = line.Once()) return err;
        std::string value;
        if (auto err = line.Value(value)) return err;
        if (name == "--out") {
            if (value.empty()) return std::string("option --out: the folder name is empty");
            out.OutDir = value;
        } else if (name == "--by") {
            // Repeated --by values are dropped while first-seen order is kept. For example, "--by
            // g --by tribute --by g" gives By = [g, tribute].
            if (std::find(out.By.begin(), out.By.end(), value) == out.By.end()) out.By.push_back(value);
        } else if (name == "--only") {
            TCombinationFilter filter;
            // The filter is parsed only to reject bad text early. The raw string is stored, and
            // PlanCharts parses it again, relying on this check.
            if (auto err = ParseCombinationFilter(value, filter)) return "option --only: " + FilterErrorText(*err);
            out.Only = value;
        } else if (name == "--turn") {
            long long t;
            // The upper bound is the largest int, so the cast below keeps the number exactly. Turn
            // 0 stays reserved for "the last turn".
            if (!ParseWhole(value, t) || t < 1 || t > 2147483647)
                return "option --turn: '" + value + "' is not a turn number";
            out.Turn = static_cast<int>(t);
            turnGiven = true;
        } else if (auto err = ParseSide(name, value, name == "--width" ? out.Width : out.Height)) {
            return err;
        }
    }
    // With --help or --version, the required input and --out are not demanded.
    if (out.Help || out.Version) return std::nullopt;
    if (!inputGiven) return std::string("no input file");
    if (out.OutDir.empty()) return std::string("no output folder: give --out DIR");
    // --turn is meaningful only for the --by charts. It is checked after the loop, so "--turn 5
    // --by g" is accepted too.
    if (turnGiven && out.By.empty()) return std::string("--turn chooses the turn of the --by charts; give --by PARAM");
    return std::nullopt;
}

}  // namespace

std::optional<std::string> ParsePlotOptions(const std::vector<std::string>& args, TPlotOptions& out) {
    // The --help hint is added in this one place, so every error from ReadPlotOptions ends the
    // same way.
    if (auto err = ReadPlotOptions(args, out)) return WithHelpHint(*err, "quorvath-plot");
    return std::nullopt;
}

}  // namespace quorvath
