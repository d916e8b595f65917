// SPDX-License-Identifier: GPL-3.0-or-later
// The files quorvath-plot writes: a PNG, an SVG and a CSV per chart, all drawn in memory first
// and then written one by one, each whole or not at all.
#pragma once

#include <QSize>
#include <optional>
#include <string>
#include <vector>

#include "charts/provenance.h"
#include "plot/plot_plan.h"

namespace quorvath {

struct TPlotFile {
    std::string Path;
    std::string Bytes;
};

// DIR/<name>.png, .svg and .csv of every chart, in memory, the pictures with the caption and
// metadata of `provenance` and each table with it in DIR/<name>.json. Needs a QApplication.
std::vector<TPlotFile> RenderPlotFiles(const std::vector<TPlotChart>& charts, QSize size, const std::string& dir,
                                       const TProvenance& provenance = {});

// Makes the folder if missing and writes the files atomically; the text of the first failure.
std::optional<std::string> WritePlotFiles(const std::string& dir, const std::vector<TPlotFile>& files);

}  // namespace quorvath
