// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The files quorvath-plot writes: a PNG, an SVG and a CSV per chart, all drawn in memory first
// and then written as one set, whole or not at all.
#pragma once

#include <QSize>
#include <optional>
#include <string>
#include <vector>

#include "batch/atomic_file.h"
#include "charts/provenance.h"
#include "plot/plot_plan.h"

namespace quorvath {

using TPlotFile = TFileContents;

// DIR/<name>.png, .svg and .csv of every chart, in that order.
std::vector<std::string> PlotFilePaths(const std::vector<TPlotChart>& charts, const std::string& dir);

// An error text when one of those files is the input file itself (by device and inode, whatever
// the names): writing the charts would destroy their own data.
std::optional<std::string> CheckInputKept(const std::string& input, const std::vector<std::string>& paths);

// The files of every chart, in memory, each line thinned to what the picture's width can show,
// the pictures with the caption and metadata of `provenance` and each table with it in
// DIR/<name>.json. Needs a QApplication.
std::vector<TPlotFile> RenderPlotFiles(const std::vector<TPlotChart>& charts, QSize size, const std::string& dir,
                                       const TProvenance& provenance = {});

// Sends the signals that end a run (Ctrl-C, a scheduler's SIGTERM, SIGHUP, SIGQUIT) to one
// thread of their own, so that one coming while a set is written ends the program only once the
// set is whole, whichever thread the kernel would have chosen (Qt starts threads of its own).
// Called first in main, before any thread starts; signals the caller ignores stay ignored.
void RouteStopSignals();

// Makes the folder if missing and writes the files as one set (see WriteFilesAtomically); the
// text of the failure.
std::optional<std::string> WritePlotFiles(const std::string& dir, const std::vector<TPlotFile>& files);

// The same files drawn and written one at a time, each chart's data and table let go once its
// files are written: memory for one chart's pictures rather than for every file of the set.
std::optional<std::string> DrawAndWritePlotFiles(std::vector<TPlotChart> charts, QSize size, const std::string& dir,
                                                 const TProvenance& provenance = {});

}  // namespace quorvath
