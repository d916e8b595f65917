// SPDX-License-Identifier: GPL-3.0-or-later
#include "charts/chart_builder.h"

#include <QBuffer>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <cmath>
#include <limits>

#include "charts/atomic_file.h"

namespace quorvath {

namespace {

// Which TChartData line a series draws, and in what role.
const char* const LineProperty = "quorvathLine";
const char* const RoleProperty = "quorvathRole";
enum TRole { MainRole, BandRole, BarRole };

QString Text(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

bool HasSpread(const TChartLine& line, std::size_t i) {
    return i < line.Low.size() && i < line.High.size() && std::isfinite(line.Low[i]) && std::isfinite(line.High[i]);
}

QList<QPointF> Points(const std::vector<double>& x, const std::vector<double>& y) {
    QList<QPointF> points;
    const std::size_t n = std::min(x.size(), y.size());
    points.reserve(static_cast<qsizetype>(n));
    for (std::size_t i = 0; i < n; ++i) points.append(QPointF(x[i], y[i]));
    return points;
}

void Tag(QAbstractSeries* series, int line, TRole role) {
    series->setProperty(LineProperty, line);
    series->setProperty(RoleProperty, static_cast<int>(role));
}

void HideFromLegend(QChart* chart, QAbstractSeries* series) {
    for (QLegendMarker* m : chart->legend()->markers(series)) m->setVisible(false);
}

// The half width of an error bar's caps: a hundredth of the x range.
double CapHalfWidth(const TChartData& data) {
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const TChartLine& line : data.Lines)
        for (double x : line.X) lo = std::min(lo, x), hi = std::max(hi, x);
    return hi > lo ? (hi - lo) / 100 : 0.01;
}

// An error bar as one polyline shaped like "I": top cap, the bar, bottom cap.
QList<QPointF> ErrorBar(double x, double low, double high, double cap) {
    return {{x - cap, high}, {x + cap, high}, {x, high}, {x, low}, {x - cap, low}, {x + cap, low}};
}

void AddSeries(QChart* chart, QAbstractSeries* series, QValueAxis* ax, QValueAxis* ay) {
    chart->addSeries(series);
    series->attachAxis(ax);
    series->attachAxis(ay);
}

// The band of line `index`, if the chart has bands and the line has one.
void AddBand(QChart* chart, const TChartData& data, int index, QValueAxis* ax, QValueAxis* ay) {
    const TChartLine& line = data.Lines[static_cast<std::size_t>(index)];
    const QColor color = LineColor(index);

    if (data.Spread == TSpread::Band && !line.Low.empty()) {
        auto* upper = new QLineSeries;
        auto* lower = new QLineSeries;
        for (std::size_t i = 0; i < line.X.size(); ++i) {
            if (!HasSpread(line, i)) continue;
            upper->append(line.X[i], line.High[i]);
            lower->append(line.X[i], line.Low[i]);
        }
        auto* band = new QAreaSeries(upper, lower);
        upper->setParent(band);
        lower->setParent(band);
        QColor fill = color;
        fill.setAlpha(data.Lines.size() > 2 ? 30 : 55);  // many bands overlap
        band->setBrush(fill);
        band->setPen(Qt::NoPen);
        Tag(band, index, BandRole);
        AddSeries(chart, band, ax, ay);
        HideFromLegend(chart, band);
    }
}

// Line `index` itself with its error bars, if the chart has them.
void AddLine(QChart* chart, const TChartData& data, int index, QValueAxis* ax, QValueAxis* ay) {
    const TChartLine& line = data.Lines[static_cast<std::size_t>(index)];
    const QColor color = LineColor(index);

    auto* main = new QLineSeries;
    main->setName(Text(line.Name));
    main->setPen(QPen(color, 2));
    main->setColor(color);
    main->setPointsVisible(data.Markers);
    main->replace(Points(line.X, line.Y));
    Tag(main, index, MainRole);
    AddSeries(chart, main, ax, ay);
    if (line.Name.empty()) HideFromLegend(chart, main);

    if (data.Spread == TSpread::ErrorBars) {
        const double cap = CapHalfWidth(data);
        for (std::size_t i = 0; i < line.X.size(); ++i) {
            if (!HasSpread(line, i)) continue;
            auto* bar = new QLineSeries;
            bar->setPen(QPen(color, 1.5));
            bar->replace(ErrorBar(line.X[i], line.Low[i], line.High[i], cap));
            Tag(bar, index, BarRole);
            AddSeries(chart, bar, ax, ay);
            HideFromLegend(chart, bar);
        }
    }
}

// The axis as it is shown.
TAxisFit Shown(QValueAxis* axis) {
    return {axis->min(), axis->max(), axis->tickCount(), axis->labelFormat() == QStringLiteral("%.0f")};
}

// Sets what differs: each change of an axis's range lays its labels out again at once, which
// costs far more than the points of a line, so the range is set once, after the ticks and the
// label format it is laid out with.
void ApplyAxis(QValueAxis* axis, const TAxisFit& fit, const std::string& title) {
    const QString format = fit.WholeLabels ? QStringLiteral("%.0f") : QStringLiteral("%.6g");
    if (axis->labelFormat() != format) axis->setLabelFormat(format);
    if (axis->tickCount() != fit.Ticks) axis->setTickCount(fit.Ticks);
    if (axis->min() != fit.Min || axis->max() != fit.Max) axis->setRange(fit.Min, fit.Max);
    const QString text = Text(title);
    if (axis->titleText() != text) axis->setTitleText(text);
}

// The x axis follows the data's extent; the y axis keeps its range while the data fills at
// least half of it (a fresh chart has no range, so it always gets the data's own).
void FitAxes(QChart* chart, const TChartData& data) {
    const double inf = std::numeric_limits<double>::infinity();
    double x0 = inf, x1 = -inf, y0 = inf, y1 = -inf;
    for (const TChartLine& line : data.Lines) {
        for (std::size_t i = 0; i < line.X.size() && i < line.Y.size(); ++i) {
            x0 = std::min(x0, line.X[i]), x1 = std::max(x1, line.X[i]);
            y0 = std::min(y0, line.Y[i]), y1 = std::max(y1, line.Y[i]);
            if (data.Spread != TSpread::None && HasSpread(line, i))
                y0 = std::min(y0, line.Low[i]), y1 = std::max(y1, line.High[i]);
        }
    }
    const bool noData = !(x0 <= x1);
    if (!noData) x1 = std::max(x1, data.XAtLeast);
    auto* ax = static_cast<QValueAxis*>(chart->axes(Qt::Horizontal).front());
    auto* ay = static_cast<QValueAxis*>(chart->axes(Qt::Vertical).front());
    ApplyAxis(ax, FollowAxis(Shown(ax), FitAxis(x0, x1, data.WholeX, data.Markers), noData, false), data.XTitle);
    ApplyAxis(ay, FollowAxis(Shown(ay), FitAxis(y0, y1, false, true), noData, true), data.YTitle);
}

void SetSeries(QChart* chart, const TChartData& data) {
    auto* ax = static_cast<QValueAxis*>(chart->axes(Qt::Horizontal).front());
    auto* ay = static_cast<QValueAxis*>(chart->axes(Qt::Vertical).front());
    // Every band below every line, so that no band hides a line.
    for (int i = 0; i < static_cast<int>(data.Lines.size()); ++i) AddBand(chart, data, i, ax, ay);
    for (int i = 0; i < static_cast<int>(data.Lines.size()); ++i) AddLine(chart, data, i, ax, ay);
    bool named = false;
    for (const TChartLine& line : data.Lines) named = named || !line.Name.empty();
    chart->legend()->setVisible(named);
    // A row of more than three names would cut them short; a column on the right keeps them whole.
    chart->legend()->setAlignment(data.Lines.size() > 3 ? Qt::AlignRight : Qt::AlignBottom);
}

// True when the chart's series have the shape `data` needs, so only their points change.
bool SameShape(QChart* chart, const TChartData& data) {
    if (data.Spread == TSpread::ErrorBars) return false;  // the bars' number follows the points
    int mains = 0, bands = 0;
    for (QAbstractSeries* s : chart->series()) {
        const int role = s->property(RoleProperty).toInt();
        mains += role == MainRole;
        bands += role == BandRole;
    }
    int wantBands = 0;
    for (const TChartLine& line : data.Lines) wantBands += data.Spread == TSpread::Band && !line.Low.empty();
    return mains == static_cast<int>(data.Lines.size()) && bands == wantBands;
}

void ClearPoints(QChart* chart) {
    for (QAbstractSeries* s : chart->series()) {
        if (auto* main = qobject_cast<QLineSeries*>(s)) {
            main->clear();
        } else if (auto* band = qobject_cast<QAreaSeries*>(s)) {
            band->upperSeries()->clear();
            band->lowerSeries()->clear();
        }
    }
}

void ReplacePoints(QChart* chart, const TChartData& data) {
    for (QAbstractSeries* s : chart->series()) {
        const TChartLine& line = data.Lines[static_cast<std::size_t>(s->property(LineProperty).toInt())];
        if (auto* main = qobject_cast<QLineSeries*>(s)) {
            main->setName(Text(line.Name));
            main->replace(Points(line.X, line.Y));
        } else if (auto* band = qobject_cast<QAreaSeries*>(s)) {
            QList<QPointF> upper, lower;
            for (std::size_t i = 0; i < line.X.size(); ++i) {
                if (!HasSpread(line, i)) continue;
                upper.append(QPointF(line.X[i], line.High[i]));
                lower.append(QPointF(line.X[i], line.Low[i]));
            }
            band->upperSeries()->replace(upper);
            band->lowerSeries()->replace(lower);
        }
    }
}

// Draws fresh charts of `charts`, `columns` to a row, each `cell` large, on `device` (a QImage or
// a QSvgGenerator).
void RenderGrid(const std::vector<const TChartData*>& charts, int columns, QSize cell, QPaintDevice* device) {
    QGraphicsScene scene;
    for (std::size_t i = 0; i < charts.size(); ++i) {
        QChart* chart = BuildChart(*charts[i]);
        scene.addItem(chart);  // the scene owns and deletes the chart
        const QPointF at((static_cast<int>(i) % columns) * cell.width(),
                         (static_cast<int>(i) / columns) * cell.height());
        chart->setGeometry(QRectF(at, cell));
    }
    const QRectF all(QPointF(0, 0), GridSize(static_cast<int>(charts.size()), columns, cell));
    QPainter painter(device);
    painter.setRenderHint(QPainter::Antialiasing);
    scene.render(&painter, all, all);
}

QByteArray GridPng(const std::vector<const TChartData*>& charts, int columns, QSize cell) {
    QImage image(GridSize(static_cast<int>(charts.size()), columns, cell), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    RenderGrid(charts, columns, cell, &image);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray GridSvg(const std::vector<const TChartData*>& charts, int columns, QSize cell) {
    const QSize size = GridSize(static_cast<int>(charts.size()), columns, cell);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    if (charts.size() == 1) svg.setTitle(Text(charts.front()->Title));
    RenderGrid(charts, columns, cell, &svg);
    return bytes;
}

std::vector<const TChartData*> Pointers(const std::vector<TChartData>& charts) {
    std::vector<const TChartData*> p;
    for (const TChartData& c : charts) p.push_back(&c);
    return p;
}

std::optional<std::string> Save(const QByteArray& bytes, const std::string& path) {
    return WriteFileAtomically(path, std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

}  // namespace

QColor LineColor(int i) {
    static const QColor palette[] = {{31, 119, 180}, {214, 39, 40},   {44, 160, 44},   {255, 127, 14}, {148, 103, 189},
                                     {140, 86, 75},  {227, 119, 194}, {127, 127, 127}, {188, 189, 34}, {23, 190, 207}};
    constexpr int n = sizeof palette / sizeof palette[0];
    return palette[((i % n) + n) % n];
}

QChart* BuildChart(const TChartData& data) {
    auto* chart = new QChart;
    chart->setBackgroundRoundness(0);
    QFont titleFont = chart->titleFont();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    titleFont.setBold(true);
    chart->setTitleFont(titleFont);
    auto* ax = new QValueAxis;
    auto* ay = new QValueAxis;
    chart->addAxis(ax, Qt::AlignBottom);
    chart->addAxis(ay, Qt::AlignLeft);
    UpdateChart(chart, data);
    return chart;
}

void UpdateChart(QChart* chart, const TChartData& data) {
    const QString title = Text(data.Title);
    if (chart->title() != title) chart->setTitle(title);
    // A line works out its outline again whenever an axis moves and whenever its points change:
    // the axes move while the lines are empty, and the points come once, last.
    const bool same = SameShape(chart, data);
    if (same)
        ClearPoints(chart);
    else
        chart->removeAllSeries();
    FitAxes(chart, data);
    if (same)
        ReplacePoints(chart, data);
    else
        SetSeries(chart, data);
}

QList<QLineSeries*> ChartLines(QChart* chart) {
    QList<QLineSeries*> lines;
    for (QAbstractSeries* s : chart->series())
        if (s->property(RoleProperty).toInt() == MainRole)
            if (auto* line = qobject_cast<QLineSeries*>(s)) lines.append(line);
    return lines;
}

QByteArray RenderChartPng(const TChartData& data, QSize size) { return GridPng({&data}, 1, size); }

QByteArray RenderChartSvg(const TChartData& data, QSize size) { return GridSvg({&data}, 1, size); }

QSize GridSize(int charts, int columns, QSize cell) {
    columns = std::max(columns, 1);
    return QSize(std::min(std::max(charts, 1), columns) * cell.width(),
                 (std::max(charts, 1) + columns - 1) / columns * cell.height());
}

std::optional<std::string> SaveChartGridPng(const std::vector<TChartData>& charts, int columns, QSize cell,
                                            const std::string& path) {
    return Save(GridPng(Pointers(charts), std::max(columns, 1), cell), path);
}

std::optional<std::string> SaveChartGridSvg(const std::vector<TChartData>& charts, int columns, QSize cell,
                                            const std::string& path) {
    return Save(GridSvg(Pointers(charts), std::max(columns, 1), cell), path);
}

std::optional<std::string> SaveChartPng(const TChartData& data, QSize size, const std::string& path) {
    return Save(RenderChartPng(data, size), path);
}

std::optional<std::string> SaveChartSvg(const TChartData& data, QSize size, const std::string& path) {
    return Save(RenderChartSvg(data, size), path);
}

}  // namespace quorvath
