// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
#include "plot/plot_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "charts/chart_builder.h"

namespace quorvath {

namespace {

std::string Bytes(const QByteArray& a) { return std::string(a.constData(), static_cast<std::size_t>(a.size())); }

const char* const Extensions[] = {".png", ".svg", ".csv"};

}  // namespace

std::vector<std::string> PlotFilePaths(const std::vector<TPlotChart>& charts, const std::string& dir) {
    std::vector<std::string> paths;
    for (const TPlotChart& c : charts)
        for (const char* extension : Extensions) paths.push_back(dir + "/" + c.Name + extension);
    return paths;
}

std::optional<std::string> CheckInputKept(const std::string& input, const std::vector<std::string>& paths) {
    struct stat in;
    if ((input == "-" ? fstat(STDIN_FILENO, &in) : stat(input.c_str(), &in)) != 0 || !S_ISREG(in.st_mode))
        return std::nullopt;
    for (const std::string& path : paths) {
        struct stat out;
        if (stat(path.c_str(), &out) == 0 && out.st_dev == in.st_dev && out.st_ino == in.st_ino)
            return "the output '" + path + "' is the input file" + (input == "-" ? "" : " '" + input + "'") +
                   "; choose another --out folder";
    }
    return std::nullopt;
}

std::vector<TPlotFile> RenderPlotFiles(const std::vector<TPlotChart>& charts, QSize size, const std::string& dir,
                                       const TProvenance& provenance) {
    const std::vector<std::string> paths = PlotFilePaths(charts, dir);
    std::vector<TPlotFile> files;
    // Two points per pixel column, the lowest and the highest, draw the same picture as all of them.
    const std::size_t points = 2 * static_cast<std::size_t>(size.width());
    for (std::size_t i = 0; i < charts.size(); ++i) {
        const TChartData thin = ThinnedForScreen(charts[i].Chart, points);
        files.push_back({paths[3 * i], Bytes(RenderChartPng(thin, size, provenance))});
        files.push_back({paths[3 * i + 1], Bytes(RenderChartSvg(thin, size, provenance))});
        files.push_back({paths[3 * i + 2], charts[i].Csv});
        if (!provenance.Empty())
            files.push_back({SidecarPath(paths[3 * i + 2]), ProvenanceJson(provenance, charts[i].Name + ".csv")});
    }
    return files;
}

std::optional<std::string> WritePlotFiles(const std::string& dir, const std::vector<TPlotFile>& files) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (!std::filesystem::is_directory(dir))
        return "cannot make the folder '" + dir + "'" + (ec ? ": " + ec.message() : std::string());
    return WriteFilesAtomically(files);
}

}  // namespace quorvath
