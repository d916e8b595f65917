// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
#include "app/chart_view.h"

#include <QElapsedTimer>
#include <QGraphicsLineItem>
#include <QMouseEvent>
#include <QToolTip>
#include <QWheelEvent>
#include <QtCharts/QLineSeries>
#include <algorithm>
#include <cmath>

#include "charts/chart_builder.h"

namespace quorvath {

namespace {

// The most points a line gets on screen before the chart is laid out.
constexpr std::size_t ScreenPoints = 2000;

QString Text(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Index of the point of `x` (ascending) nearest to `value` on the axis `scale`.
std::size_t NearestIndex(const std::vector<double>& x, double value, const TAxisScale& scale) {
    const auto it = std::lower_bound(x.begin(), x.end(), value);
    std::size_t i = static_cast<std::size_t>(it - x.begin());
    const double at = scale.Fraction(value);
    if (i == x.size() || (i > 0 && at - scale.Fraction(x[i - 1]) < scale.Fraction(x[i]) - at)) --i;
    return i;
}

// A chart for a view: six share a window, so a title a little above the text, not the exported
// size, and the numbers in the window's own format.
QChart* ViewChart(const TChartData& data, const QFont& font, bool legend = true) {
    QChart* chart = BuildChart(data, legend);
    QFont title = font;
    title.setPointSizeF(title.pointSizeF() * 1.1);
    title.setBold(true);
    chart->setTitleFont(title);
    chart->setMargins(QMargins(4, 4, 4, 4));
    UseLocale(chart, QLocale());
    // The numbers of the axes are short and the layout makes room for them: measuring each label
    // again to see whether it must be cut short costs more than the rest of the layout.
    for (QAbstractAxis* axis : chart->axes()) axis->setTruncateLabels(false);
    return chart;
}

// The spread of a point as the hover tells it.
QString SpreadText(TSpread spread, double low, double high) {
    const QString range = ChartNumberText(low) + QStringLiteral(" … ") + ChartNumberText(high);
    if (spread == TSpread::Band) return QStringLiteral("10–90%: ") + range;
    if (spread == TSpread::ErrorBars) return QStringLiteral("95% интервал: ") + range;
    return {};
}

}  // namespace

TChartView::TChartView(QWidget* parent) : QChartView(parent) {
    setChart(ViewChart(Data_, font()));
    setRubberBand(QChartView::RectangleRubberBand);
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
    TChartData thin;
    UpdateChart(chart(), ScreenData(thin));
    if (Zoomed_) ApplyZoom();
    ShowLinesFast();
}

const TChartData& TChartView::ScreenData(TChartData& thin) const {
    // Lines that fit the plot's pixels are shown as they are, without a copy.
    if (!NeedsThinning(Data_, Thinned_)) return Data_;
    thin = ThinnedForScreen(Data_, Thinned_);
    return thin;
}

void TChartView::ShowLinesFast() {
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
    const QPointF at = chart()->mapFromScene(mapToScene(position.toPoint()));
    const QRectF plot = chart()->plotArea();
    if (Data_.Lines.empty() || !plot.contains(at) || plot.isEmpty()) return {};
    // The value under the pointer from the axes (lines drawn with the painter have no series),
    // linear or logarithmic.
    const TAxisScale ax = AxisScale(chart()->axes(Qt::Horizontal).front());
    const TAxisScale ay = AxisScale(chart()->axes(Qt::Vertical).front());
    const double x = ax.Value((at.x() - plot.left()) / plot.width());
    const double y = (plot.bottom() - at.y()) / plot.height();  // as a place on the y axis
    // The line whose value at the pointer's x lies nearest to the pointer on the screen.
    const TChartLine* best = nullptr;
    std::size_t bestIndex = 0;
    double bestDistance = INFINITY;
    for (const TChartLine& line : Data_.Lines) {
        if (line.X.empty() || line.Y.size() != line.X.size() || line.Hidden) continue;
        const std::size_t i = NearestIndex(line.X, x, ax);
        const double d = std::abs(ay.Fraction(line.Y[i]) - y);
        if (d < bestDistance) best = &line, bestIndex = i, bestDistance = d;
    }
    if (!best) return {};
    const QString name = best->Name.empty() ? Text(Data_.YTitle) : LocalizedNumbers(Text(best->Name));
    QString text = Text(Data_.XTitle) + ": " + ChartNumberText(best->X[bestIndex]) + "\n" + name + ": " +
                   ChartNumberText(best->Y[bestIndex]);
    if (bestIndex < best->Low.size() && bestIndex < best->High.size() && std::isfinite(best->Low[bestIndex]) &&
        std::isfinite(best->High[bestIndex]) && Data_.Spread != TSpread::None)
        text += "\n" + SpreadText(Data_.Spread, best->Low[bestIndex], best->High[bestIndex]);
    if (bestIndex < best->Runs.size()) text += QStringLiteral("\nпрогонов: %1").arg(best->Runs[bestIndex]);
    return text;
}

void TChartView::RememberZoom() {
    const TAxisScale ax = AxisScale(chart()->axes(Qt::Horizontal).front());
    const TAxisScale ay = AxisScale(chart()->axes(Qt::Vertical).front());
    Zoomed_ = true;
    ZoomX_ = QPointF(ax.Min, ax.Max);
    ZoomY_ = QPointF(ay.Min, ay.Max);
    ZoomLog_ = {ax.Log, ay.Log};
}

// The zoom kept is of the axes it was made on: an axis that became logarithmic or linear since
// is shown whole.
void TChartView::ApplyZoom() {
    QAbstractAxis* ax = chart()->axes(Qt::Horizontal).front();
    QAbstractAxis* ay = chart()->axes(Qt::Vertical).front();
    if (AxisScale(ax).Log == ZoomLog_.first) SetAxisRange(ax, ZoomX_.x(), ZoomX_.y());
    if (AxisScale(ay).Log == ZoomLog_.second) SetAxisRange(ay, ZoomY_.x(), ZoomY_.y());
}

void TChartView::ShowNew(TChartData data) {
    Data_ = std::move(data);
    ResetZoom();
}

// A fresh chart fits its axes to the data again, as they were before any zoom.
void TChartView::ResetZoom() {
    Zoomed_ = false;
    // The new chart is made with the data it shows (the old chart's plot has its width), so that
    // it is laid out once.
    Thinned_ = PointsOnScreen();
    QChart* old = chart();
    // A chart whose legend is shown elsewhere stays without one.
    TChartData thin;
    setChart(ViewChart(ScreenData(thin), font(), LegendShown(old)));
    delete old;
    ShowLinesFast();
}

void TChartView::wheelEvent(QWheelEvent* event) {
    const QPointF at = chart()->mapFromScene(mapToScene(event->position().toPoint()));
    const QRectF plot = chart()->plotArea();
    if (!plot.contains(at) || event->angleDelta().y() == 0) return QChartView::wheelEvent(event);
    // The point under the pointer stays where it is.
    const qreal factor = event->angleDelta().y() > 0 ? 0.8 : 1.25;
    chart()->zoomIn(QRectF(at.x() - (at.x() - plot.left()) * factor, at.y() - (at.y() - plot.top()) * factor,
                           plot.width() * factor, plot.height() * factor));
    RememberZoom();
    event->accept();
}

void TChartView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton) {
        PanFrom_ = event->position();
        event->accept();
        return;
    }
    QChartView::mousePressEvent(event);
}

void TChartView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton) {
        PanFrom_.reset();
        event->accept();
        return;
    }
    // A rubber band zooms as the left button comes up; a plain click leaves the axes alone.
    const auto range = [this] {
        const TAxisScale ax = AxisScale(chart()->axes(Qt::Horizontal).front());
        const TAxisScale ay = AxisScale(chart()->axes(Qt::Vertical).front());
        return QRectF(ax.Min, ay.Min, ax.Max, ay.Max);
    };
    const QRectF before = range();
    QChartView::mouseReleaseEvent(event);
    if (range() != before) RememberZoom();
}

void TChartView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        ResetZoom();
        event->accept();
        return;
    }
    QChartView::mouseDoubleClickEvent(event);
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
    if (PanFrom_) {
        const QPointF delta = event->position() - *PanFrom_;
        PanFrom_ = event->position();
        chart()->scroll(-delta.x(), delta.y());
        RememberZoom();
        event->accept();
        return;
    }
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
