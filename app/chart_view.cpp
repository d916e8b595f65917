// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/chart_view.h"

#include <QElapsedTimer>
#include <QGraphicsLineItem>
#include <QMouseEvent>
#include <QToolTip>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <cmath>

#include "charts/chart_builder.h"
#include "text/number_text.h"

namespace quorvath {

namespace {

// The most points a line gets on screen before the chart is laid out.
constexpr std::size_t ScreenPoints = 2000;

QString Text(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Index of the point of `x` (ascending) nearest to `value`.
std::size_t NearestIndex(const std::vector<double>& x, double value) {
    const auto it = std::lower_bound(x.begin(), x.end(), value);
    std::size_t i = static_cast<std::size_t>(it - x.begin());
    if (i == x.size() || (i > 0 && value - x[i - 1] < x[i] - value)) --i;
    return i;
}

}  // namespace

TChartView::TChartView(QWidget* parent) : QChartView(parent) {
    setChart(BuildChart(Data_));
    // Six of these share a window: a title a little above the text, not the exported size.
    QFont title = font();
    title.setPointSizeF(title.pointSizeF() * 1.1);
    title.setBold(true);
    chart()->setTitleFont(title);
    chart()->setMargins(QMargins(4, 4, 4, 4));
    // The numbers of the axes are short and the layout makes room for them: measuring each label
    // again to see whether it must be cut short costs more than the rest of the layout.
    for (QAbstractAxis* axis : chart()->axes()) axis->setTruncateLabels(false);
    setRenderHint(QPainter::Antialiasing);
    // What a refresh changes covers most of the plot: one rectangle around it paints faster than
    // the clip of the many small ones the view would otherwise work out.
    setViewportUpdateMode(QGraphicsView::BoundingRectViewportUpdate);
    setMouseTracking(true);
}

// A line's lowest and highest point in each pixel column of the plot: on screen the same line as
// all its points, at a fraction of the cost of outlining and drawing them.
std::size_t TChartView::PointsOnScreen() const {
    const qreal width = chart()->plotArea().width();
    return width >= 1 ? 2 * static_cast<std::size_t>(std::ceil(width)) : ScreenPoints;
}

void TChartView::SetData(TChartData data) {
    Data_ = std::move(data);
    Thinned_ = PointsOnScreen();
    UpdateChart(chart(), ThinnedForScreen(Data_, Thinned_));
    // Long lines are drawn one pixel wide: the painter draws those a segment at a time on its fast
    // path, where a wider line is outlined segment by segment, at ten times the cost. Lines with
    // markers (few points) keep their width, and the markers their size.
    if (!Data_.Markers)
        for (QLineSeries* line : ChartLines(chart()))
            if (line->pen().widthF() != 1) {
                QPen pen = line->pen();
                pen.setWidthF(1);
                line->setPen(pen);
            }
    // Grid lines and ticks keep a picture of themselves: a refresh that moves no axis draws them
    // from it instead of antialiasing every pixel again. The axes make new ones when ticks come.
    for (QGraphicsItem* item : scene()->items())
        if (item->type() == QGraphicsLineItem::Type && item->cacheMode() == QGraphicsItem::NoCache)
            item->setCacheMode(QGraphicsItem::DeviceCoordinateCache);
}

QString TChartView::HoverText(QPointF position) const {
    const QList<QLineSeries*> series = ChartLines(chart());
    const QPointF at = chart()->mapFromScene(mapToScene(position.toPoint()));
    if (series.isEmpty() || !chart()->plotArea().contains(at)) return {};
    const QPointF value = chart()->mapToValue(at, series.front());
    // The line whose value at the pointer's x lies nearest to the pointer.
    const TChartLine* best = nullptr;
    std::size_t bestIndex = 0;
    double bestDistance = INFINITY;
    for (const TChartLine& line : Data_.Lines) {
        if (line.X.empty() || line.Y.size() != line.X.size()) continue;
        const std::size_t i = NearestIndex(line.X, value.x());
        const double d = std::abs(line.Y[i] - value.y());
        if (d < bestDistance) best = &line, bestIndex = i, bestDistance = d;
    }
    if (!best) return {};
    const QString name = best->Name.empty() ? Text(Data_.YTitle) : Text(best->Name);
    return Text(Data_.XTitle) + ": " + FloatToStr(best->X[bestIndex]) + "\n" + name + ": " +
           FloatToStr(best->Y[bestIndex]);
}

void TChartView::resizeEvent(QResizeEvent* event) {
    QChartView::resizeEvent(event);
    // A wider plot gets the points of its new pixels.
    if (PointsOnScreen() > Thinned_) {
        std::size_t longest = 0;
        for (const TChartLine& line : Data_.Lines) longest = std::max(longest, line.X.size());
        if (longest > Thinned_) SetData(std::move(Data_));
    }
}

void TChartView::paintEvent(QPaintEvent* event) {
    QElapsedTimer time;
    time.start();
    QChartView::paintEvent(event);
    ++Paints_;
    PaintNs_ += time.nsecsElapsed();
}

void TChartView::mouseMoveEvent(QMouseEvent* event) {
    const QString text = HoverText(event->position());
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPosition().toPoint(), text, this);
    QChartView::mouseMoveEvent(event);
}

void TChartView::leaveEvent(QEvent* event) {
    QToolTip::hideText();
    QChartView::leaveEvent(event);
}

}  // namespace quorvath
