// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// Building Qt charts from their plain descriptions: the one place for titles, axes, legends,
// colours and the line, band and error-bar shapes, shared by the window and quorvath-plot, and
// the export of a chart to PNG and SVG. Needs a QApplication (the offscreen platform will do).
#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QLocale>
#include <QPair>
#include <QPolygonF>
#include <QRectF>
#include <QSize>
#include <QtCharts/QAbstractAxis>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <optional>
#include <string>
#include <vector>

#include "charts/chart_data.h"
#include "charts/provenance.h"

namespace quorvath {

// The colour of line `i` of a chart (the same in the window and in the files): ten well-known
// colours, then as many more as needed, never one twice.
QColor LineColor(int i);

// The colour at `t` (0 to 1) of the continuous, colour-blind-safe scale (viridis) of charts
// coloured by a parameter.
QColor ShadeColor(double t);

// The colour of line `index` of `data`: by its Shade on a chart coloured by a parameter, else
// LineColor(index).
QColor ChartLineColor(const TChartData& data, int index);

// A new chart showing `data`: Russian title and axis titles as given (wrapped to the room they
// get), value axes that follow the data (never below 0 for data that is not), bands with a light
// fill and an edge, error bars of several lines side by side, and a legend below the plot, in
// rows, when some line has a name (each entry whole, its line's Tip as its tooltip), unless
// `legend` is false (see ShowLegend). The caller owns the chart (or hands it to a QChartView).
QChart* BuildChart(const TChartData& data, bool legend = true);

// Shows new data in a chart made by BuildChart: the points of the existing series are replaced
// when the lines keep their number and shape (cheap enough for every turn), otherwise the series
// are built anew; the axes follow the data, the title and axis titles are taken from `data`.
void UpdateChart(QChart* chart, const TChartData& data);

// The main line series of a chart made by BuildChart, one per TChartData line in order (not the
// bands or error bars): for hover texts and the like.
QList<QLineSeries*> ChartLines(QChart* chart);

// What a chart made by BuildChart draws under line `index`, in the chart's values: its band as
// one closed outline (the upper edge, then the lower edge backwards), or its error bars, each an
// "I" of six points (top cap, bar, bottom cap). Empty for a line without either.
QList<QPolygonF> ChartSpread(QChart* chart, int index);

// A number of a chart as the window shows it, on the axes, in tooltips and legends alike: whole
// numbers whole, others to six significant digits, with the locale's decimal sign.
QString ChartNumberText(double value, const QLocale& locale = QLocale());

// Shows or hides a chart's legend (charts that share one legend elsewhere go without).
void ShowLegend(QChart* chart, bool shown);
bool LegendShown(const QChart* chart);

// `text` with the decimal point of every number in it ("g = 1.5") written as `locale` does, for
// names made in the files' format and shown beside the window's numbers.
QString LocalizedNumbers(const QString& text, const QLocale& locale = QLocale());

// How a value axis of a chart made by BuildChart maps values onto the plot: its range and whether
// it is logarithmic (base 10). Fraction is where a value lies from Min (0) to Max (1), Value the
// value at such a place.
struct TAxisScale {
    double Min = 0, Max = 1;
    bool Log = false;
    double Fraction(double value) const;
    double Value(double fraction) const;
};
TAxisScale AxisScale(const QAbstractAxis* axis);
void SetAxisRange(QAbstractAxis* axis, double min, double max);

// Makes the chart's axes write their numbers as `locale` does (the window's decimal sign).
void UseLocale(QChart* chart, const QLocale& locale);

// `data` drawn as a fresh chart, as PNG or SVG file contents of the given size, with the caption
// of `provenance` at the bottom and its metadata (none when empty). Independent of any chart shown in a window.
QByteArray RenderChartPng(const TChartData& data, QSize size, const TProvenance& provenance = {});
QByteArray RenderChartSvg(const TChartData& data, QSize size, const TProvenance& provenance = {});

// The same written to `path` atomically (see WriteFileAtomically): nullopt when written, else
// "cannot write 'PATH': reason" and no file, partial or temporary, left behind.
std::optional<std::string> SaveChartPng(const TChartData& data, QSize size, const std::string& path,
                                        const TProvenance& provenance = {});
std::optional<std::string> SaveChartSvg(const TChartData& data, QSize size, const std::string& path,
                                        const TProvenance& provenance = {});

// Several charts in one picture, `columns` to a row, each `cell` large (less its share of the
// caption at the bottom), written to `path` atomically as above.
std::optional<std::string> SaveChartGridPng(const std::vector<TChartData>& charts, int columns, QSize cell,
                                            const std::string& path, const TProvenance& provenance = {});
std::optional<std::string> SaveChartGridSvg(const std::vector<TChartData>& charts, int columns, QSize cell,
                                            const std::string& path, const TProvenance& provenance = {});

// Where the parts of such a picture lie, as it is drawn: each chart, its plot area and its legend,
// and every text that is shown (titles, tick labels, legend entries, the caption's lines).
struct TPictureLayout {
    QSize Size;
    QList<QRectF> Charts, Plots, Legends;
    QList<QPair<QString, QRectF>> Texts;
};
TPictureLayout PictureLayout(const std::vector<TChartData>& charts, int columns, QSize cell,
                             const TProvenance& provenance = {});

// The size of such a picture of `charts` charts.
QSize GridSize(int charts, int columns, QSize cell);

// The default size of an exported chart.
constexpr int DefaultChartWidth = 800;
constexpr int DefaultChartHeight = 500;

}  // namespace quorvath
