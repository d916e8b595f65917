// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The files the charts read, held as plain records: a sweep's --out file (the rows of every run,
// grouped by parameter combination) and a statistics file of one world (the window's TMPn.csv or
// a batch --stats file).
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "batch/parameters.h"
#include "charts/chart_data.h"
#include "stats/stats.h"

namespace quorvath {

// The runs of one combination of parameter values: one entry per row read, in file order.
struct TCombination {
    double Params[ParamOptionCount] = {};  // in the order of ParamOptions
    long Runs = 0;                         // distinct runs
    std::vector<int> Turns;
    std::vector<double> Values[StatColumnCount];
};

struct TSweepData {
    std::vector<TCombination> Combinations;  // in the order of their first row
    std::vector<int> Varying;                // ParamOptions indices with more than one value, in order
    long Runs = 0;
    int LastTurn = 0;  // the largest turn of any row
};

// What a charts input file holds.
struct TPlotInput {
    bool IsSweep = false;
    TSweepData Sweep;               // a sweep file
    std::vector<TStatsLine> World;  // a statistics file
};

// How far a read has come, for another thread to show, and its request to stop.
struct TReadWatch {
    std::atomic<long long> Bytes{0};  // read so far
    std::atomic<long> Rows{0};
    std::atomic<bool> Cancel{false};  // set by the watcher: the read stops with ReadCancelled
};

// The error text of a read stopped through its watch.
extern const char* const ReadCancelled;

// Reads a sweep --out file, a batch --stats file or a window TMPn.csv ("-": standard input),
// telling them apart by the header. On bad input returns "PATH:LINE: what is wrong" (or
// "PATH: what is wrong" for the file as a whole). A sweep keeps every row's values, as a band's
// exact percentiles need: 52 bytes a row (a turn and six doubles), whatever the other columns.
// `watch`, when given, is kept up to date every few thousand rows and can stop the read.
std::optional<std::string> ReadPlotInput(const std::string& path, TPlotInput& out, TReadWatch* watch = nullptr);

// Index in ParamOptions of a sweep column name ("g"), or -1.
int FindParamColumn(const std::string& name);

// True when parameter `param` (a ParamOptions index) takes more than one value.
bool Varies(const TSweepData& sweep, int param);

// "g = 1.5, catastrophe = 0.2": the varying parameters of a combination, leaving out `except`
// (a ParamOptions index, or -1). Empty when nothing is left.
std::string CombinationName(const TSweepData& sweep, const TCombination& c, int except = -1);

}  // namespace quorvath
