// SPDX-License-Identifier: GPL-3.0-or-later
// Building Qt charts from their plain descriptions: the one place for titles, axes, legends,
// colours and the line, band and error-bar shapes, shared by the window and quorvath-plot, and
// the export of a chart to PNG and SVG. Needs a QApplication (the offscreen platform will do).
#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QSize>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <optional>
#include <string>
#include <vector>

#include "charts/chart_data.h"

namespace quorvath {

// The colour of line `i` of a chart (the same in the window and in the files).
QColor LineColor(int i);

// A new chart showing `data`: Russian title and axis titles as given, value axes that follow the
// data, a legend at the bottom when some line has a name. The caller owns the chart (or hands it
// to a QChartView).
QChart* BuildChart(const TChartData& data);

// Shows new data in a chart made by BuildChart: the points of the existing series are replaced
// when the lines keep their number and shape (cheap enough for every turn), otherwise the series
// are built anew; the axes follow the data, the title and axis titles are taken from `data`.
void UpdateChart(QChart* chart, const TChartData& data);

// The main line series of a chart made by BuildChart, one per TChartData line in order (not the
// bands or error bars): for hover texts and the like.
QList<QLineSeries*> ChartLines(QChart* chart);

// `data` drawn as a fresh chart of the given size, as PNG or SVG file contents. Independent of
// any chart shown in a window.
QByteArray RenderChartPng(const TChartData& data, QSize size);
QByteArray RenderChartSvg(const TChartData& data, QSize size);

// The same written to `path` atomically (see WriteFileAtomically): nullopt when written, else
// "cannot write 'PATH': reason" and no file, partial or temporary, left behind.
std::optional<std::string> SaveChartPng(const TChartData& data, QSize size, const std::string& path);
std::optional<std::string> SaveChartSvg(const TChartData& data, QSize size, const std::string& path);

// Several charts in one picture, `columns` to a row, each `cell` large, written to `path`
// atomically as above.
std::optional<std::string> SaveChartGridPng(const std::vector<TChartData>& charts, int columns, QSize cell,
                                            const std::string& path);
std::optional<std::string> SaveChartGridSvg(const std::vector<TChartData>& charts, int columns, QSize cell,
                                            const std::string& path);

// The size of such a picture of `charts` charts.
QSize GridSize(int charts, int columns, QSize cell);

// The default size of an exported chart.
constexpr int DefaultChartWidth = 800;
constexpr int DefaultChartHeight = 500;

}  // namespace quorvath
