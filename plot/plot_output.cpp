// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/plot_output.h"

#include <filesystem>

#include "charts/atomic_file.h"
#include "charts/chart_builder.h"

namespace quorvath {

namespace {

std::string Bytes(const QByteArray& a) { return std::string(a.constData(), static_cast<std::size_t>(a.size())); }

}  // namespace

std::vector<TPlotFile> RenderPlotFiles(const std::vector<TPlotChart>& charts, QSize size, const std::string& dir,
                                       const TProvenance& provenance) {
    std::vector<TPlotFile> files;
    for (const TPlotChart& c : charts) {
        const std::string stem = dir + "/" + c.Name;
        files.push_back({stem + ".png", Bytes(RenderChartPng(c.Chart, size, provenance))});
        files.push_back({stem + ".svg", Bytes(RenderChartSvg(c.Chart, size, provenance))});
        files.push_back({stem + ".csv", c.Csv});
        if (!provenance.Empty())
            files.push_back({SidecarPath(stem + ".csv"), ProvenanceJson(provenance, c.Name + ".csv")});
    }
    return files;
}

std::optional<std::string> WritePlotFiles(const std::string& dir, const std::vector<TPlotFile>& files) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (!std::filesystem::is_directory(dir))
        return "cannot make the folder '" + dir + "'" + (ec ? ": " + ec.message() : std::string());
    for (const TPlotFile& f : files)
        if (auto err = WriteFileAtomically(f.Path, f.Bytes)) return err;
    return std::nullopt;
}

}  // namespace quorvath
