// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// libFuzzer harness of the charts' readers: any bytes as a sweep or statistics file, and, when the
// file is read, every chart and table quorvath-plot and the window would make of it.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "charts/sweep_charts.h"
#include "plot/plot_plan.h"

using namespace quorvath;

namespace {

// The input as a file in memory, read by name like any other.
const std::string& InputPath(int& fd) {
    static int file = memfd_create("plot-input", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(file);
    fd = file;
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    int fd;
    const std::string& path = InputPath(fd);
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;

    TPlotInput input;
    if (ReadPlotInput(path, input)) return 0;
    TPlotOptions opt;
    opt.Input = path;
    std::vector<TPlotChart> charts;
    PlanCharts(opt, input, charts);  // against the turn
    if (!input.IsSweep) return 0;
    for (int k : input.Sweep.Varying) {  // against each varying parameter, at the last turn and the first
        opt.By = {ParamOptions[k].Column};
        PlanCharts(opt, input, charts);
        opt.Turn = 1;
        PlanCharts(opt, input, charts);
        opt.Turn = 0;
    }
    for (const TPlotChart& c : charts) ThinnedForScreen(c.Chart, 8);
    JoinedSweepCsv(SweepCharts(input.Sweep, -1, 0));
    return 0;
}
