// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
#include "charts/chart_builder.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QGraphicsLayout>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgGenerator>
#include <QTextDocument>
#include <QtCharts/QLogValueAxis>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <set>

#include "batch/atomic_file.h"

namespace quorvath {

namespace {

// Which TChartData line a series draws (every series of a chart is a line).
const char* const LineProperty = "quorvathLine";
// The chart's and the y axis's titles as given, before they are wrapped to the room they get.
const char* const TitleProperty = "quorvathTitle";
const char* const YTitleProperty = "quorvathYTitle";
const char* const NoLegendProperty = "quorvathNoLegend";
// The x data's extent and kind, for fitting the x ticks again to the plot's width.
const char* const XExtentProperty = "quorvathXExtent";
// The legend's container among the chart's child items.
constexpr int LegendKey = 0;
const char* const LegendTag = "quorvathLegend";
// The item that draws with the painter, among the same, and its place: above the grid and axes,
// under the series.
const char* const PainterTag = "quorvathPainter";
constexpr qreal PainterZ = 3.5;
// How far, relatively, a logarithmic axis's range reaches beyond its ends.
constexpr double LogRangeSlack = 1e-9;
// Set on charts made for pictures, which draw their lines with the painter too.
const char* const PaintedProperty = "quorvathPaintedLines";
// Set on charts made for pictures, which always draw their lines with the painter.
const char* const PicturesProperty = "quorvathPictures";
// More lines than this are drawn with the painter in the window too.
constexpr std::size_t MaxSeriesLines = 50;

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

// `x` moved by `by` along the x axis: by decades on a logarithmic axis.
double Shifted(double x, double by, bool log) { return log ? x * std::pow(10.0, by) : x + by; }

// The half width of an error bar's caps: a hundredth of the x range (of its decades on a
// logarithmic axis).
double CapHalfWidth(const TChartData& data) {
    const bool log = DrawsLogX(data);
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const TChartLine& line : data.Lines)
        for (double x : line.X) {
            const double at = log ? std::log10(x) : x;
            lo = std::min(lo, at), hi = std::max(hi, at);
        }
    return hi > lo ? (hi - lo) / 100 : 0.01;
}

// An error bar as one polyline shaped like "I": top cap, the bar, bottom cap.
QPolygonF ErrorBar(double x, double low, double high, double cap, bool log) {
    const double left = Shifted(x, -cap, log), right = Shifted(x, cap, log);
    return QPolygonF({{left, high}, {right, high}, {x, high}, {x, low}, {left, low}, {right, low}});
}

// How far line `index` of `data` is moved sideways: lines with error bars stand side by side
// around each x, a little more than a cap's width apart, so that no bar hides another.
double Dodge(const TChartData& data, int index) {
    if (data.Spread != TSpread::ErrorBars || data.Lines.size() < 2) return 0;
    return (index - (static_cast<double>(data.Lines.size()) - 1) / 2) * 2.5 * CapHalfWidth(data);
}

// The points of line `index` as drawn (moved sideways where it has error bars).
QList<QPointF> LinePoints(const TChartData& data, int index) {
    const TChartLine& line = data.Lines[static_cast<std::size_t>(index)];
    QList<QPointF> points = Points(line.X, line.Y);
    const double dodge = Dodge(data, index);
    if (dodge == 0) return points;
    const bool log = DrawsLogX(data);
    for (QPointF& p : points) p.rx() = Shifted(p.x(), dodge, log);
    return points;
}

// A chart's colour scale: the parameter and its range (logarithmic when its values are positive
// and span more than a hundredfold).
struct TShadeScale {
    QString Title;
    double Low = 0, High = 0;
    bool Log = false;
};

TShadeScale ShadeScale(const TChartData& data) {
    TShadeScale scale;
    if (data.ShadeTitle.empty()) return scale;
    scale.Title = Text(data.ShadeTitle);
    scale.Low = std::numeric_limits<double>::infinity(), scale.High = -scale.Low;
    for (const TChartLine& line : data.Lines)
        if (std::isfinite(line.Shade))
            scale.Low = std::min(scale.Low, line.Shade), scale.High = std::max(scale.High, line.Shade);
    if (!(scale.Low <= scale.High)) scale.Low = scale.High = 0;
    scale.Log = data.ShadeLog && scale.Low > 0;
    return scale;
}

// The place of `value` on a colour scale, from 0 to 1.
double ShadeAt(const TShadeScale& scale, double value) {
    if (!(scale.High > scale.Low) || !std::isfinite(value)) return 0.5;
    if (scale.Log) return std::log(value / scale.Low) / std::log(scale.High / scale.Low);
    return (value - scale.Low) / (scale.High - scale.Low);
}

// The pen of line `index`: its colour, and on a chart with line styles the line's style.
QPen LinePen(const TChartData& data, int index) {
    static const Qt::PenStyle styles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                          Qt::DashDotDotLine};
    QPen pen(ChartLineColor(data, index), 2);
    if (!data.DashNames.empty())
        pen.setStyle(styles[static_cast<std::size_t>(data.Lines[static_cast<std::size_t>(index)].Dash) % 5]);
    return pen;
}

// What a chart draws with the painter in one item: the bands and error bars of its lines and, in
// pictures made for files, the lines themselves. As series of their own (a band each, and a
// series per error bar) each would cost the chart's legend and axes work that grows with the
// number already there, so a chart of a thousand combinations took minutes; here each costs its
// points.
class TPainterLayer : public QGraphicsItem {
   public:
    // A band (closed: its upper edge, then its lower edge backwards), an error bar or a line, in
    // the chart's values.
    struct TShape {
        int Line = 0;
        QPolygonF Points;
        bool Closed = false;
    };
    // How line `i`'s shapes are drawn.
    struct TLook {
        QPen SpreadPen, LinePen;
        QBrush SpreadBrush;
        bool Markers = false;
        QString Name, Tip;  // the legend's entry (none when the name is empty) and its tooltip
    };

    explicit TPainterLayer(QChart* chart) : QGraphicsItem(chart), Chart_(chart) {
        setData(LegendKey, QLatin1String(PainterTag));
        // Above the grid and the axes, under the series, as the series it replaces stood.
        setZValue(PainterZ);
        setAcceptedMouseButtons(Qt::NoButton);
    }

    // Every spread is drawn before every line.
    void Set(std::vector<TShape> spreads, std::vector<TShape> lines, std::vector<TLook> looks, TShadeScale shade,
             QStringList dashes) {
        Spreads_ = std::move(spreads), Lines_ = std::move(lines), Looks_ = std::move(looks);
        Shade_ = shade, Dashes_ = std::move(dashes);
        update();
    }
    // The colour scale of a chart coloured by a parameter (no title: none), and its line styles.
    const TShadeScale& Shade() const { return Shade_; }
    const QStringList& Dashes() const { return Dashes_; }
    const std::vector<TShape>& Spreads() const { return Spreads_; }
    const std::vector<TLook>& Looks() const { return Looks_; }

    // The plot area moved: the item covers it.
    void Refit() {
        if (Rect_ == Chart_->plotArea()) return;
        prepareGeometryChange();
        Rect_ = Chart_->plotArea();
    }

    QRectF boundingRect() const override { return Rect_; }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        const QList<QAbstractAxis*> h = Chart_->axes(Qt::Horizontal), v = Chart_->axes(Qt::Vertical);
        if (h.isEmpty() || v.isEmpty()) return;
        const TAxisScale ax = AxisScale(h.front()), ay = AxisScale(v.front());
        const QRectF plot = Chart_->plotArea();
        if (!(ax.Max > ax.Min) || !(ay.Max > ay.Min) || plot.isEmpty()) return;
        // Points far outside the plot are held a little outside it, where the clip hides them.
        const QRectF room = plot.adjusted(-plot.width(), -plot.height(), plot.width(), plot.height());
        QPolygonF shown;
        const auto place = [&](const QPolygonF& points) {
            shown.resize(points.size());
            for (qsizetype i = 0; i < points.size(); ++i)
                shown[i] = QPointF(
                    std::clamp(plot.left() + ax.Fraction(points[i].x()) * plot.width(), room.left(), room.right()),
                    std::clamp(plot.bottom() - ay.Fraction(points[i].y()) * plot.height(), room.top(), room.bottom()));
        };
        painter->save();
        // Markers on the axis ends (an axis that ends at its data) are drawn whole.
        painter->setClipRect(plot.adjusted(-5, -5, 5, 5));
        for (const TShape& shape : Spreads_) {
            const TLook& look = Looks_[static_cast<std::size_t>(shape.Line)];
            place(shape.Points);
            painter->setPen(look.SpreadPen);
            painter->setBrush(shape.Closed ? look.SpreadBrush : QBrush(Qt::NoBrush));
            if (shape.Closed)
                painter->drawPolygon(shown);
            else
                painter->drawPolyline(shown);
        }
        // A line as a line series draws it: a segment at a time, then a dot of its colour on
        // every point inside the plot. A wide pen outlines a whole polyline as one shape, whose
        // edges every row of pixels crosses where a long line zigzags: thirty times the cost.
        // In an SVG a line is one polyline, its points to a tenth of a pixel: a file of many long
        // lines stays a few megabytes instead of an element per segment.
        const bool svg = painter->paintEngine() && painter->paintEngine()->type() == QPaintEngine::SVG;
        // Many lines in pixels are drawn thin and without antialiasing, each as one polyline (a
        // pen of one pixel takes the painter's fast path for it, at half the cost of a call per
        // segment): a thousand lines of hundreds of points then take some twenty milliseconds
        // instead of seconds, and lie too close together for smoothed edges to show.
        const bool thin = !svg && Lines_.size() > MaxSeriesLines;
        if (thin) painter->setRenderHint(QPainter::Antialiasing, false);
        for (const TShape& line : Lines_) {
            const TLook& look = Looks_[static_cast<std::size_t>(line.Line)];
            place(line.Points);
            QPen pen = look.LinePen;
            if (thin) pen.setWidthF(1);
            painter->setPen(pen);
            painter->setBrush(Qt::NoBrush);
            if (svg) {
                for (QPointF& p : shown) p = QPointF(std::round(p.x() * 10) / 10, std::round(p.y() * 10) / 10);
                painter->drawPolyline(shown);
            } else if (thin) {
                painter->drawPolyline(shown);
            } else {
                for (qsizetype i = 1; i < shown.size(); ++i) painter->drawLine(shown[i - 1], shown[i]);
            }
            if (!look.Markers) continue;
            const qreal radius = look.LinePen.widthF() * 1.5;
            painter->setPen(Qt::NoPen);
            painter->setBrush(look.LinePen.color());
            const QRectF ends = plot.adjusted(-0.5, -0.5, 0.5, 0.5);  // points on an axis's ends count
            for (const QPointF& p : shown)
                if (ends.contains(p)) painter->drawEllipse(p, radius, radius);
        }
        // The SVG generator writes the state it leaves as empty groups: not as one more line.
        painter->setPen(Qt::NoPen);
        painter->setBrush(Qt::NoBrush);
        painter->restore();
    }

   private:
    QChart* Chart_;
    QRectF Rect_;
    std::vector<TShape> Spreads_, Lines_;
    std::vector<TLook> Looks_;
    TShadeScale Shade_;
    QStringList Dashes_;
};

TPainterLayer* PainterLayer(QChart* chart) {
    for (QGraphicsItem* item : chart->childItems())
        if (item->data(LegendKey).toString() == QLatin1String(PainterTag)) return static_cast<TPainterLayer*>(item);
    return nullptr;
}

// Whether a chart draws its lines with the painter (pictures for files) or as line series.
bool PaintsLines(QChart* chart) { return chart->property(PaintedProperty).toBool(); }

// The bands or error bars of `data`, and its lines where the chart paints them, in the chart's
// painter layer, in the order of the lines.
void SetPainted(QChart* chart, const TChartData& data) {
    std::vector<TPainterLayer::TShape> spreads, lines;
    std::vector<TPainterLayer::TLook> looks;
    const double cap = CapHalfWidth(data);
    const bool logX = DrawsLogX(data);
    const bool paintsLines = PaintsLines(chart);
    for (int index = 0; index < static_cast<int>(data.Lines.size()); ++index) {
        const TChartLine& line = data.Lines[static_cast<std::size_t>(index)];
        const QColor color = ChartLineColor(data, index);
        TPainterLayer::TLook& look = looks.emplace_back();
        look.LinePen = LinePen(data, index);
        look.Markers = data.Markers;
        look.Name = Text(line.Name);
        look.Tip = Text(line.Tip.empty() ? line.Name : line.Tip);
        if (line.Hidden) continue;
        if (paintsLines) lines.push_back({index, QPolygonF(LinePoints(data, index))});
        if (data.Spread == TSpread::Band && !line.Low.empty() && data.Lines.size() <= MaxNamedLines) {
            QPolygonF upper, lower;
            for (std::size_t i = 0; i < line.X.size(); ++i) {
                if (!HasSpread(line, i)) continue;
                upper.append(QPointF(line.X[i], line.High[i]));
                lower.append(QPointF(line.X[i], line.Low[i]));
            }
            std::reverse(lower.begin(), lower.end());
            if (!upper.isEmpty()) spreads.push_back({index, upper + lower, true});
            // A light fill, so overlapping bands stay apart, and a thin edge in the line's colour
            // that shows where each band ends.
            QColor fill = color;
            fill.setAlpha(data.Lines.size() > 2 ? 22 : 40);
            QColor edge = color;
            edge.setAlpha(160);
            look.SpreadPen = QPen(edge, 1, Qt::DashLine);
            look.SpreadBrush = fill;
        } else if (data.Spread == TSpread::ErrorBars) {
            const double dodge = Dodge(data, index);
            for (std::size_t i = 0; i < line.X.size(); ++i)
                if (HasSpread(line, i))
                    spreads.push_back(
                        {index, ErrorBar(Shifted(line.X[i], dodge, logX), line.Low[i], line.High[i], cap, logX)});
            look.SpreadPen = QPen(color, 1.5);
        }
    }
    QStringList dashes;
    for (const std::string& name : data.DashNames) dashes.append(Text(name));
    PainterLayer(chart)->Set(std::move(spreads), std::move(lines), std::move(looks), ShadeScale(data), dashes);
}

// Line `index` as a line series: its name, colour, markers and points.
void AddLine(QChart* chart, const TChartData& data, int index, QAbstractAxis* ax, QAbstractAxis* ay) {
    const TChartLine& line = data.Lines[static_cast<std::size_t>(index)];
    const QColor color = ChartLineColor(data, index);
    auto* main = new QLineSeries;
    main->setName(Text(line.Name));
    main->setPen(LinePen(data, index));
    main->setColor(color);
    main->setPointsVisible(data.Markers);
    main->replace(LinePoints(data, index));
    main->setVisible(!line.Hidden);
    main->setProperty(LineProperty, index);
    chart->addSeries(main);
    main->attachAxis(ax);
    main->attachAxis(ay);
}

// The axis as it is shown.
TAxisFit Shown(QValueAxis* axis) {
    TAxisFit fit{axis->min(), axis->max(), axis->tickCount(), axis->labelFormat() == QStringLiteral("%.0f")};
    fit.AtData = axis->tickType() == QValueAxis::TicksDynamic;
    fit.Anchor = axis->tickAnchor(), fit.Step = axis->tickInterval();
    return fit;
}

// How many x ticks the plot's width holds with their labels apart: the widest label of the range
// and a gap as wide as two digits between labels, at least two ticks and at most five.
int XTickRoom(QChart* chart, double x0, double x1, bool whole) {
    const qreal width = chart->plotArea().width() > 0 ? chart->plotArea().width() : chart->size().width() - 80;
    if (!(width > 0) || !(x0 <= x1)) return 5;
    const QFontMetricsF metrics(chart->axes(Qt::Horizontal).front()->labelsFont());
    const QLocale locale = chart->localizeNumbers() ? chart->locale() : QLocale::c();
    qreal label = 0;
    for (double v : {x0, x1, (x0 + x1) / 2})
        label = std::max(label, metrics.horizontalAdvance(whole ? ChartNumberText(std::round(v), locale)
                                                                : ChartNumberText(v, locale)));
    const qreal each = label + metrics.horizontalAdvance(QStringLiteral("00"));
    return std::clamp(static_cast<int>(width / each), 2, 5);
}

// The axis's title as given (the y title is wrapped to the plot's height later).
void SetAxisTitle(QAbstractAxis* axis, const std::string& title) {
    const QString text = Text(title);
    if (axis->property(YTitleProperty).toString() != text || axis->titleText().isEmpty() != text.isEmpty()) {
        axis->setProperty(YTitleProperty, text);
        axis->setTitleText(text.toHtmlEscaped());
    }
}

// Sets what differs: each change of an axis's range lays its labels out again at once, which
// costs far more than the points of a line, so the range is set once, after the ticks and the
// label format it is laid out with.
void ApplyAxis(QValueAxis* axis, const TAxisFit& fit, const std::string& title) {
    const QString format = fit.WholeLabels ? QStringLiteral("%.0f") : QStringLiteral("%.6g");
    if (axis->labelFormat() != format) axis->setLabelFormat(format);
    const QValueAxis::TickType type = fit.AtData ? QValueAxis::TicksDynamic : QValueAxis::TicksFixed;
    if (axis->tickType() != type) axis->setTickType(type);
    if (fit.AtData) {
        if (axis->tickAnchor() != fit.Anchor) axis->setTickAnchor(fit.Anchor);
        if (axis->tickInterval() != fit.Step) axis->setTickInterval(fit.Step);
    }
    if (axis->tickCount() != fit.Ticks) axis->setTickCount(fit.Ticks);
    if (axis->min() != fit.Min || axis->max() != fit.Max) axis->setRange(fit.Min, fit.Max);
    SetAxisTitle(axis, title);
}

// The same for a logarithmic axis: its ticks are its powers of ten, labelled as whole numbers from
// 1 up, with minor ticks at 2 to 9 times each power where the decades are wide enough for them.
// The range reaches a hair beyond its ends, so that a power of ten on an end, which the axis
// finds from logarithms rounded either way, keeps its tick and label.
void ApplyLogAxis(QLogValueAxis* axis, const TAxisFit& fit, const std::string& title) {
    if (!(fit.Min > 0 && fit.Max > fit.Min)) return SetAxisTitle(axis, title);
    const QString format = fit.Min >= 1 ? QStringLiteral("%.0f") : QStringLiteral("%.6g");
    if (axis->labelFormat() != format) axis->setLabelFormat(format);
    const int minor = std::log10(fit.Max / fit.Min) <= 4 ? 8 : 0;
    if (axis->minorTickCount() != minor) axis->setMinorTickCount(minor);
    const double min = fit.Min * (1 - LogRangeSlack), max = fit.Max * (1 + LogRangeSlack);
    if (axis->min() != min || axis->max() != max) axis->setRange(min, max);
    SetAxisTitle(axis, title);
}

// A quantity that is never negative in the data gets no negative room: the axis starts at 0
// instead, on the same tick step (0 is a multiple of every step).
TAxisFit NotBelowZero(TAxisFit fit, double lowest) {
    if (!(lowest >= 0) || fit.Min >= 0 || fit.Ticks < 2) return fit;
    const double step = (fit.Max - fit.Min) / (fit.Ticks - 1);
    fit.Min = 0;
    fit.Ticks = static_cast<int>(std::lround(fit.Max / step)) + 1;
    return fit;
}

// The x axis follows the data's extent; the y axis keeps its range while the data fills at
// least half of it (a fresh chart has no range, so it always gets the data's own).
void FitAxes(QChart* chart, const TChartData& data) {
    const double inf = std::numeric_limits<double>::infinity();
    double x0 = inf, x1 = -inf, y0 = inf, y1 = -inf;
    double rawX0 = inf, rawX1 = -inf;  // without the room of error bars side by side
    // Lines with error bars stand a little apart around their x: the axis holds them and their caps.
    const double cap = data.Spread == TSpread::ErrorBars && data.Lines.size() > 1 ? CapHalfWidth(data) : 0;
    const bool logX = DrawsLogX(data);
    for (int index = 0; index < static_cast<int>(data.Lines.size()); ++index) {
        const TChartLine& line = data.Lines[static_cast<std::size_t>(index)];
        const double dodge = Dodge(data, index);
        for (std::size_t i = 0; i < line.X.size() && i < line.Y.size(); ++i) {
            x0 = std::min(x0, Shifted(line.X[i], dodge - cap, logX));
            x1 = std::max(x1, Shifted(line.X[i], dodge + cap, logX));
            rawX0 = std::min(rawX0, line.X[i]), rawX1 = std::max(rawX1, line.X[i]);
            if (line.Hidden) continue;
            y0 = std::min(y0, line.Y[i]), y1 = std::max(y1, line.Y[i]);
            if (data.Spread != TSpread::None && HasSpread(line, i))
                y0 = std::min(y0, line.Low[i]), y1 = std::max(y1, line.High[i]);
        }
    }
    const bool noData = !(x0 <= x1);
    if (!noData) x1 = std::max(x1, data.XAtLeast);
    QAbstractAxis* h = chart->axes(Qt::Horizontal).front();
    QAbstractAxis* v = chart->axes(Qt::Vertical).front();
    // A logarithmic x axis ends at the data as a linear one does, or at powers of ten where the
    // data holds fewer than two, with the room of error bars side by side beyond its ends; a
    // logarithmic y axis ends at powers of ten around the data.
    if (auto* log = qobject_cast<QLogValueAxis*>(h)) {
        chart->setProperty(XExtentProperty, QVariant());
        TAxisFit fit = FitLogAxis(rawX0, rawX1, true);
        if (x0 > 0 && x1 > 0) fit.Min *= x0 / rawX0, fit.Max *= x1 / rawX1;
        ApplyLogAxis(log, fit, data.XTitle);
    } else {
        auto* ax = static_cast<QValueAxis*>(h);
        chart->setProperty(XExtentProperty, QVariantList{x0, x1, data.WholeX, !noData && !data.Markers});
        const int xTicks = XTickRoom(chart, x0, x1, data.WholeX);
        // A parameter's axis (markers on its values) starts and ends at them; the turns' axis too.
        const TAxisFit xFit = noData ? FitAxis(x0, x1, data.WholeX, false, xTicks)
                                     : FitAxisToData(x0, x1, data.WholeX || !data.Markers, xTicks);
        ApplyAxis(ax, FollowAxis(Shown(ax), xFit, noData, false), data.XTitle);
    }
    if (auto* log = qobject_cast<QLogValueAxis*>(v)) {
        ApplyLogAxis(log, FitLogAxis(y0, y1, false), data.YTitle);
    } else {
        auto* ay = static_cast<QValueAxis*>(v);
        ApplyAxis(ay, FollowAxis(Shown(ay), NotBelowZero(FitAxis(y0, y1, data.WholeY, true), y0), noData, true),
                  data.YTitle);
    }
}

// The x ticks again for the plot's width, when it holds more or fewer labels than they have.
void RefitXTicks(QChart* chart) {
    const QVariantList extent = chart->property(XExtentProperty).toList();
    if (extent.size() != 4) return;
    const double x0 = extent[0].toDouble(), x1 = extent[1].toDouble();
    const bool whole = extent[2].toBool();
    auto* ax = qobject_cast<QValueAxis*>(chart->axes(Qt::Horizontal).front());
    if (!ax || !(x0 < x1) || ax->min() != x0 || ax->max() != x1 || ax->tickType() != QValueAxis::TicksDynamic) return;
    const TAxisFit fit = FitAxisToData(x0, x1, whole || extent[3].toBool(), XTickRoom(chart, x0, x1, whole));
    if (ax->tickInterval() != fit.Step) ApplyAxis(ax, fit, ax->property(YTitleProperty).toString().toStdString());
}

void SetSeries(QChart* chart, const TChartData& data) {
    QAbstractAxis* ax = chart->axes(Qt::Horizontal).front();
    QAbstractAxis* ay = chart->axes(Qt::Vertical).front();
    for (int i = 0; i < static_cast<int>(data.Lines.size()); ++i) AddLine(chart, data, i, ax, ay);
}

// True when the chart has a line series for every line of `data`, so only their points change.
bool SameShape(QChart* chart, const TChartData& data) {
    return chart->series().size() == static_cast<qsizetype>(data.Lines.size());
}

void ClearPoints(QChart* chart) {
    for (QAbstractSeries* s : chart->series())
        if (auto* main = qobject_cast<QLineSeries*>(s)) main->clear();
}

void ReplacePoints(QChart* chart, const TChartData& data) {
    for (QAbstractSeries* s : chart->series()) {
        const int index = s->property(LineProperty).toInt();
        const TChartLine& line = data.Lines[static_cast<std::size_t>(index)];
        if (auto* main = qobject_cast<QLineSeries*>(s)) {
            main->setName(Text(line.Name));
            main->replace(LinePoints(data, index));
            main->setVisible(!line.Hidden);
        }
    }
}

// `text` broken at spaces into lines no wider than `width` in `font`, as the HTML a chart shows
// its titles in.
QString Wrapped(const QString& text, const QFont& font, qreal width) {
    const QFontMetricsF metrics(font);
    QStringList lines;
    QString line;
    for (const QString& word : text.split(' ', Qt::SkipEmptyParts)) {
        const QString wider = line.isEmpty() ? word : line + ' ' + word;
        if (!line.isEmpty() && metrics.horizontalAdvance(wider) > width) {
            lines.append(line.toHtmlEscaped());
            line = word;
        } else {
            line = wider;
        }
    }
    if (!line.isEmpty()) lines.append(line.toHtmlEscaped());
    return lines.join(QStringLiteral("<br>"));
}

// The chart's title wrapped to its width, and the y axis's title to the plot's height, so that
// neither is cut short. Only a change of text or room sets them again.
void WrapTitles(QChart* chart) {
    const QString title = chart->property(TitleProperty).toString();
    // The title's own room is a little narrower than the chart inside its margins.
    const qreal width = 0.95 * (chart->size().width() - chart->margins().left() - chart->margins().right()) - 24;
    const QString wrapped = width > 40 ? Wrapped(title, chart->titleFont(), width) : title.toHtmlEscaped();
    if (chart->title() != wrapped) chart->setTitle(wrapped);
    const QList<QAbstractAxis*> vertical = chart->axes(Qt::Vertical);
    const qreal height = chart->plotArea().height();
    if (vertical.isEmpty() || height < 30) return;
    QAbstractAxis* ay = vertical.front();
    const QString yWrapped = Wrapped(ay->property(YTitleProperty).toString(), ay->titleFont(), height - 4);
    if (ay->titleText() != yWrapped) ay->setTitleText(yWrapped);
}

QGraphicsRectItem* LegendItem(QChart* chart) {
    for (QGraphicsItem* item : chart->childItems())
        if (item->data(LegendKey).toString() == QLatin1String(LegendTag)) return static_cast<QGraphicsRectItem*>(item);
    auto* item = new QGraphicsRectItem(chart);
    item->setData(LegendKey, QLatin1String(LegendTag));
    item->setPen(Qt::NoPen);
    item->setZValue(10);
    return item;
}

// The legend below the plot, never more than a third of the chart's height so that the plot keeps
// two thirds: on a chart coloured by a parameter, a colour bar from its lowest to its highest value
// and an entry per line style; otherwise a stroke in the line's colour and the line's whole name
// for every named line, in as many rows as the width needs, in a smaller font and as many as fit
// when they are many, the rest counted in a last entry. Each entry's tooltip is the line's full
// name. The chart's bottom margin makes room for it.
void LayOutLegend(QChart* chart) {
    const int side = chart->margins().left();
    const qreal width = chart->size().width() - 2 * side;
    const qreal room = chart->size().height() / 3 - side;
    const TPainterLayer* layer = PainterLayer(chart);
    std::vector<const TPainterLayer::TLook*> named;
    QString key = QString::number(width) + '/' + QString::number(chart->size().height());
    const bool shown = !chart->property(NoLegendProperty).toBool();
    const bool shaded = shown && !layer->Shade().Title.isEmpty();
    for (const TPainterLayer::TLook& line : layer->Looks()) {
        if (line.Name.isEmpty() || !shown || shaded) continue;
        named.push_back(&line);
        key += '\n' + line.Name + '\t' + line.Tip + line.LinePen.color().name();
    }
    if (shaded)
        key += '\n' + layer->Shade().Title + QString::number(layer->Shade().Low) + '/' +
               QString::number(layer->Shade().High) + layer->Dashes().join('\t');
    QGraphicsRectItem* legend = LegendItem(chart);
    if (legend->data(LegendKey + 1).toString() == key) return;
    legend->setData(LegendKey + 1, key);
    qDeleteAll(legend->childItems());

    QFont font = chart->legend()->font();
    if (named.size() > MaxNamedLines) font.setPointSizeF(font.pointSizeF() * 0.85);
    const QFontMetricsF metrics(font);
    const qreal stroke = 18, gap = 5, spacing = 16, row = metrics.height() + 3;
    const int rows = std::max(1, static_cast<int>(room / row));
    qreal x = 0, y = 0;
    const auto text = [&](const QString& s, qreal at, qreal top, const QString& tip) {
        auto* label = new QGraphicsSimpleTextItem(s, legend);
        label->setFont(font);
        label->setPos(at, top + (row - metrics.height()) / 2);
        label->setToolTip(tip);
        return metrics.horizontalAdvance(s);
    };
    const auto mark = [&](const QPen& pen, qreal at, qreal top, const QString& tip) {
        auto* item = new QGraphicsLineItem(at, top + row / 2, at + stroke, top + row / 2, legend);
        QPen wide = pen;
        wide.setWidthF(3);
        item->setPen(wide);
        item->setToolTip(tip);
    };
    if (shaded) {
        const TShadeScale& shade = layer->Shade();
        x += text(shade.Title + ':', x, y, shade.Title) + gap;
        x += text(ChartNumberText(shade.Low, chart->locale()), x, y, shade.Title) + gap;
        const qreal bar = std::clamp(width / 3, 40.0, 240.0);
        auto* gradient = new QGraphicsRectItem(x, y + 2, bar, row - 4, legend);
        QLinearGradient fill(x, 0, x + bar, 0);
        for (int i = 0; i <= 8; ++i) fill.setColorAt(i / 8.0, ShadeColor(i / 8.0));
        gradient->setBrush(fill);
        gradient->setPen(Qt::NoPen);
        gradient->setToolTip(shade.Log ? shade.Title + QStringLiteral(" (логарифмическая шкала)") : shade.Title);
        x += bar + gap;
        x += text(ChartNumberText(shade.High, chart->locale()), x, y, shade.Title) + spacing;
        if (shade.Log) x += text(QStringLiteral("(лог.)"), x, y, shade.Title) + spacing;
        static const Qt::PenStyle styles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                              Qt::DashDotDotLine};
        for (int i = 0; i < layer->Dashes().size(); ++i) {
            const QString& name = layer->Dashes()[i];
            const qreal entry = stroke + gap + metrics.horizontalAdvance(name);
            if (x > 0 && x + entry > width) x = 0, y += row;
            mark(QPen(QColor(60, 60, 60), 2, styles[i % 5]), x, y, name);
            x += stroke + gap;
            x += text(name, x, y, name) + spacing;
        }
    }
    int at = 0;  // the row of y
    for (std::size_t i = 0; i < named.size(); ++i) {
        const TPainterLayer::TLook* line = named[i];
        const qreal entry = stroke + gap + metrics.horizontalAdvance(line->Name);
        // The last row that fits ends with the number of the lines left out.
        const QString more = QStringLiteral("… и ещё %1").arg(named.size() - i);
        const bool full = x > 0 && x + entry > width;
        if (full && at + 1 >= rows) {
            text(more, x, y, QStringLiteral("Все линии — в таблице CSV"));
            break;
        }
        if (full) x = 0, y += row, ++at;
        if (at + 1 >= rows && i + 1 < named.size() && x + entry + spacing + metrics.horizontalAdvance(more) > width) {
            text(more, x, y, QStringLiteral("Все линии — в таблице CSV"));
            break;
        }
        mark(line->LinePen, x, y, line->Tip);
        text(line->Name, x + stroke + gap, y, line->Tip);
        x += entry + spacing;
    }
    const qreal height = named.empty() && !shaded ? 0 : y + row;
    legend->setRect(0, 0, std::max<qreal>(width, 0), height);
    legend->setPos(side, chart->size().height() - side - height);
    QMargins margins = chart->margins();
    const int bottom = side + static_cast<int>(std::ceil(height));
    if (margins.bottom() != bottom) {
        margins.setBottom(bottom);
        chart->setMargins(margins);
    }
}

QChart* NewChart(const TChartData& data, bool paintLines, bool legend = true);

// Gives the chart a linear or a logarithmic axis on each side, as asked; an axis of the other kind
// is replaced by a new one with its fonts, and the series go with it (they are made again).
void UseAxes(QChart* chart, bool logX, bool logY) {
    const auto kept = [chart](Qt::Orientation orientation, bool log) {
        const QList<QAbstractAxis*> axes = chart->axes(orientation);
        return !axes.isEmpty() && (qobject_cast<QLogValueAxis*>(axes.front()) != nullptr) == log;
    };
    if (kept(Qt::Horizontal, logX) && kept(Qt::Vertical, logY)) return;
    chart->removeAllSeries();
    for (const auto& [orientation, log] : {std::pair{Qt::Horizontal, logX}, std::pair{Qt::Vertical, logY}}) {
        if (kept(orientation, log)) continue;
        const QList<QAbstractAxis*> axes = chart->axes(orientation);
        QAbstractAxis* old = axes.isEmpty() ? nullptr : axes.front();
        QAbstractAxis* axis = nullptr;
        if (log) {
            auto* a = new QLogValueAxis;
            a->setBase(10);
            // Minor grid lines a shade lighter than the major ones: a decade has eight.
            QPen minor = a->minorGridLinePen();
            minor.setColor(QColor(0, 0, 0, 14));
            minor.setStyle(Qt::SolidLine);
            a->setMinorGridLinePen(minor);
            QObject::connect(a, &QLogValueAxis::rangeChanged, chart, [chart] { PainterLayer(chart)->update(); });
            axis = a;
        } else {
            auto* a = new QValueAxis;
            QObject::connect(a, &QValueAxis::rangeChanged, chart, [chart] { PainterLayer(chart)->update(); });
            axis = a;
        }
        if (old) {
            axis->setLabelsFont(old->labelsFont());
            axis->setTitleFont(old->titleFont());
            axis->setTruncateLabels(old->truncateLabels());
            chart->removeAxis(old);
            delete old;
        }
        chart->addAxis(axis, orientation == Qt::Horizontal ? Qt::AlignBottom : Qt::AlignLeft);
    }
}

// Lays out fresh charts of `charts`, `columns` to a row, in `scene` for a grid of cells of
// `cell` with the caption of `provenance` at the bottom: the picture keeps the size asked for and
// the charts give up the caption's height. Returns the caption's strip.
QRect LayOutGrid(QGraphicsScene& scene, const std::vector<const TChartData*>& charts, int columns, QSize cell,
                 const TProvenance& provenance) {
    const QSize grid = GridSize(static_cast<int>(charts.size()), columns, cell);
    const int caption = std::min(CaptionHeight(provenance, grid.width()), grid.height() / 3);
    const int rows = grid.height() / std::max(cell.height(), 1);
    const QSizeF shown(cell.width(), static_cast<qreal>(grid.height() - caption) / std::max(rows, 1));
    for (std::size_t i = 0; i < charts.size(); ++i) {
        QChart* chart = NewChart(*charts[i], true);
        scene.addItem(chart);  // the scene owns and deletes the chart
        const QPointF at((static_cast<int>(i) % columns) * shown.width(),
                         (static_cast<int>(i) / columns) * shown.height());
        chart->setGeometry(QRectF(at, shown));
    }
    // Each chart lays itself out, fits its titles and legend to the room it got and lays itself out
    // again: left to an event loop, which a picture does not wait for, the titles would be
    // measured against a layout that is not there yet.
    for (int pass = 0; pass < 3; ++pass)
        for (QGraphicsItem* item : scene.items())
            if (auto* chart = dynamic_cast<QChart*>(item)) {
                QCoreApplication::sendPostedEvents(chart);
                chart->layout()->activate();
                WrapTitles(chart);
                LayOutLegend(chart);
                RefitXTicks(chart);
            }
    return QRect(0, grid.height() - caption, grid.width(), caption);
}

// Draws such a grid on `device` (a QImage or a QSvgGenerator).
void RenderGrid(const std::vector<const TChartData*>& charts, int columns, QSize cell, const TProvenance& provenance,
                QPaintDevice* device) {
    QGraphicsScene scene;
    const QRect caption = LayOutGrid(scene, charts, columns, cell, provenance);
    const QRectF all(QPointF(0, 0), QSizeF(caption.width(), caption.top()));
    QPainter painter(device);
    painter.setRenderHint(QPainter::Antialiasing);
    scene.render(&painter, all, all);
    // An SVG gets its caption as text elements of its own (SvgCaption): Qt's generator would cut
    // each line into a text per run of script.
    if (device->paintEngine() && device->paintEngine()->type() != QPaintEngine::SVG)
        DrawCaption(painter, provenance, caption);
}

// The caption of a grid of `size` as SVG: one <text> per line, in a named font at a size in pixels
// at its own place, so that every renderer sets it as Qt does.
std::string SvgCaption(const TProvenance& provenance, QSize size) {
    const int height = std::min(CaptionHeight(provenance, size.width()), size.height() / 3);
    const QRect area(0, size.height() - height, size.width(), height);
    const QStringList lines = CaptionLines(provenance, area.width());
    const QList<QRectF> boxes = CaptionBoxes(provenance, area);
    const QFont font = CaptionFont();
    const qreal ascent = QFontMetricsF(font).ascent();
    std::string svg = "<g fill=\"#3c3c3c\" font-family=\"" + font.family().toHtmlEscaped().toStdString() +
                      ", sans-serif\" font-size=\"" + std::to_string(font.pixelSize()) + "px\">\n";
    for (int i = 0; i < lines.size(); ++i) {
        if (boxes[i].bottom() > area.bottom() + 1) break;
        svg += "<text x=\"" + QString::number(boxes[i].left()).toStdString() + "\" y=\"" +
               QString::number(boxes[i].top() + ascent, 'f', 2).toStdString() + "\" xml:space=\"preserve\">" +
               lines[i].toHtmlEscaped().toStdString() + "</text>\n";
    }
    return svg + "</g>\n";
}

QByteArray GridPng(const std::vector<const TChartData*>& charts, int columns, QSize cell,
                   const TProvenance& provenance) {
    QImage image(GridSize(static_cast<int>(charts.size()), columns, cell), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    RenderGrid(charts, columns, cell, provenance, &image);
    if (charts.size() == 1) image.setText(QStringLiteral("Title"), Text(charts.front()->Title));
    SetImageText(image, provenance);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray GridSvg(const std::vector<const TChartData*>& charts, int columns, QSize cell,
                   const TProvenance& provenance) {
    const QSize size = GridSize(static_cast<int>(charts.size()), columns, cell);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(0, 0), size));
        if (charts.size() == 1) svg.setTitle(Text(charts.front()->Title));
        if (!provenance.Empty()) svg.setDescription(CaptionText(provenance));
        RenderGrid(charts, columns, cell, provenance, &svg);
    }
    std::string text =
        WithSvgMetadata(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())), provenance);
    if (const std::size_t end = text.rfind("</svg>"); end != std::string::npos && !provenance.Empty())
        text.insert(end, SvgCaption(provenance, size));
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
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
    i = std::max(i, 0);
    if (i < n) return palette[i];
    // Beyond the ten: hues a golden angle apart on rings of saturation and value, each colour
    // kept only when no earlier one has its red, green and blue, so that none comes twice.
    static std::mutex lock;
    static std::vector<QColor> more;
    static std::set<QRgb> used;
    static int candidate = 0;
    const std::lock_guard<std::mutex> hold(lock);
    if (used.empty())
        for (const QColor& c : palette) used.insert(c.rgb());
    while (static_cast<int>(more.size()) <= i - n) {
        const int k = candidate++;
        const int ring = (k / 359) % 18;
        const double hue = std::fmod(k * 137.50776405, 360.0);
        const double saturation = 0.45 + 0.1 * (ring % 6), value = 0.6 + 0.15 * (ring / 6);
        const QColor c =
            QColor::fromHsvF(static_cast<float>(hue / 360), static_cast<float>(saturation), static_cast<float>(value));
        if (used.insert(c.rgb()).second) more.push_back(c);
    }
    return more[static_cast<std::size_t>(i - n)];
}

QColor ShadeColor(double t) {
    // viridis, at nine evenly spaced points
    static const QColor stops[] = {{68, 1, 84},    {71, 45, 123}, {59, 82, 139},  {44, 114, 142}, {33, 145, 140},
                                   {40, 174, 128}, {94, 201, 98}, {173, 220, 48}, {253, 231, 37}};
    t = std::isfinite(t) ? std::clamp(t, 0.0, 1.0) : 0.5;
    const double at = t * 8;
    const int i = std::min(static_cast<int>(at), 7);
    const double f = at - i;
    const QColor &a = stops[i], &b = stops[i + 1];
    return QColor::fromRgbF(static_cast<float>(a.redF() + f * (b.redF() - a.redF())),
                            static_cast<float>(a.greenF() + f * (b.greenF() - a.greenF())),
                            static_cast<float>(a.blueF() + f * (b.blueF() - a.blueF())));
}

QColor ChartLineColor(const TChartData& data, int index) {
    if (data.ShadeTitle.empty()) return LineColor(index);
    return ShadeColor(ShadeAt(ShadeScale(data), data.Lines[static_cast<std::size_t>(index)].Shade));
}

namespace {

// A new chart of `data` (see BuildChart), whose lines are line series or, when `paintLines`,
// drawn with the painter: a picture for a file needs no series to point at, and each series
// costs the chart work that grows with their number.
QChart* NewChart(const TChartData& data, bool paintLines, bool legend) {
    auto* chart = new QChart;
    chart->setProperty(NoLegendProperty, !legend);
    chart->setProperty(PicturesProperty, paintLines);
    chart->setProperty(PaintedProperty, paintLines);
    chart->setBackgroundRoundness(0);
    QFont titleFont = chart->titleFont();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    titleFont.setBold(true);
    chart->setTitleFont(titleFont);
    // The chart's own legend cuts names short: a legend that wraps (LayOutLegend) replaces it.
    // Hidden from the start, it does not lay itself out again for every series added.
    chart->legend()->setVisible(false);
    auto* painted = new TPainterLayer(chart);
    QObject::connect(chart, &QChart::plotAreaChanged, chart, [painted] { painted->Refit(); });
    UseAxes(chart, DrawsLogX(data), DrawsLogY(data));
    // The titles and the legend follow the room the chart gets.
    QObject::connect(chart, &QGraphicsWidget::geometryChanged, chart, [chart] {
        WrapTitles(chart);
        LayOutLegend(chart);
        RefitXTicks(chart);
    });
    QObject::connect(chart, &QChart::plotAreaChanged, chart, [chart] { WrapTitles(chart); });
    // A title set while the chart lays itself out may be measured against the old room: once the
    // layout is done, the titles are fitted again.
    QObject::connect(
        chart, &QChart::plotAreaChanged, chart, [chart] { WrapTitles(chart); }, Qt::QueuedConnection);
    UpdateChart(chart, data);
    return chart;
}

}  // namespace

QChart* BuildChart(const TChartData& data, bool legend) { return NewChart(data, false, legend); }

bool LegendShown(const QChart* chart) { return !chart->property(NoLegendProperty).toBool(); }

void UpdateChart(QChart* chart, const TChartData& data) {
    chart->setProperty(TitleProperty, Text(data.Title));
    // A line works out its outline again whenever an axis moves and whenever its points change:
    // the axes move while the lines are empty, and the points come once, last.
    // Many lines are drawn with the painter on screen too: a line series each would cost the chart
    // work that grows with their number (seconds for a thousand).
    const bool paint = chart->property(PicturesProperty).toBool() || data.Lines.size() > MaxSeriesLines;
    if (PaintsLines(chart) != paint) {
        chart->removeAllSeries();
        chart->setProperty(PaintedProperty, paint);
    }
    UseAxes(chart, DrawsLogX(data), DrawsLogY(data));
    const bool series = !PaintsLines(chart), same = SameShape(chart, data);
    if (same)
        ClearPoints(chart);
    else
        chart->removeAllSeries();
    FitAxes(chart, data);
    if (same)
        ReplacePoints(chart, data);
    else if (series)
        SetSeries(chart, data);
    SetPainted(chart, data);
    WrapTitles(chart);
    LayOutLegend(chart);
}

QList<QLineSeries*> ChartLines(QChart* chart) {
    QList<QLineSeries*> lines;
    for (QAbstractSeries* s : chart->series())
        if (auto* line = qobject_cast<QLineSeries*>(s)) lines.append(line);
    return lines;
}

QList<QPolygonF> ChartSpread(QChart* chart, int index) {
    QList<QPolygonF> shapes;
    if (const TPainterLayer* layer = PainterLayer(chart))
        for (const TPainterLayer::TShape& shape : layer->Spreads())
            if (shape.Line == index) shapes.append(shape.Points);
    return shapes;
}

TPictureLayout PictureLayout(const std::vector<TChartData>& charts, int columns, QSize cell,
                             const TProvenance& provenance) {
    TPictureLayout layout;
    layout.Size = GridSize(static_cast<int>(charts.size()), std::max(columns, 1), cell);
    QGraphicsScene scene;
    const QRect caption = LayOutGrid(scene, Pointers(charts), std::max(columns, 1), cell, provenance);
    for (QGraphicsItem* item : scene.items()) {
        if (!item->isVisible()) continue;
        if (auto* chart = dynamic_cast<QChart*>(item)) {
            layout.Plots.append(chart->mapRectToScene(chart->plotArea()));
            layout.Charts.append(chart->sceneBoundingRect());
            layout.Legends.append(LegendItem(chart)->sceneBoundingRect());
        } else if (auto* text = dynamic_cast<QGraphicsTextItem*>(item)) {
            if (text->toPlainText().isEmpty()) continue;
            // The document's margin around the text is room, not ink.
            const qreal m = text->document()->documentMargin();
            layout.Texts.append(
                {text->toPlainText(), text->mapRectToScene(text->boundingRect().adjusted(m, m, -m, -m))});
        } else if (auto* simple = dynamic_cast<QGraphicsSimpleTextItem*>(item)) {
            if (!simple->text().isEmpty()) layout.Texts.append({simple->text(), simple->sceneBoundingRect()});
        }
    }
    const QStringList lines = CaptionLines(provenance, caption.width());
    const QList<QRectF> boxes = CaptionBoxes(provenance, caption);
    for (int i = 0; i < lines.size(); ++i)
        if (boxes[i].bottom() <= caption.bottom() + 1) layout.Texts.append({lines[i], boxes[i]});  // those drawn
    return layout;
}

QByteArray RenderChartPng(const TChartData& data, QSize size, const TProvenance& provenance) {
    return GridPng({&data}, 1, size, provenance);
}

QByteArray RenderChartSvg(const TChartData& data, QSize size, const TProvenance& provenance) {
    return GridSvg({&data}, 1, size, provenance);
}

QString ChartNumberText(double value, const QLocale& locale) {
    if (std::isfinite(value) && value == std::trunc(value) && std::abs(value) < 1e15)
        return locale.toString(static_cast<qlonglong>(value));
    return locale.toString(value, 'g', 6);
}

QString LocalizedNumbers(const QString& text, const QLocale& locale) {
    static const QRegularExpression point(QStringLiteral("(?<=\\d)\\.(?=\\d)"));
    QString out = text;
    return out.replace(point, locale.decimalPoint());
}

void ShowLegend(QChart* chart, bool shown) {
    chart->setProperty(NoLegendProperty, !shown);
    LayOutLegend(chart);
}

double TAxisScale::Fraction(double value) const {
    if (Log) return std::log(value / Min) / std::log(Max / Min);
    return (value - Min) / (Max - Min);
}

double TAxisScale::Value(double fraction) const {
    if (Log) return Min * std::pow(Max / Min, fraction);
    return Min + fraction * (Max - Min);
}

TAxisScale AxisScale(const QAbstractAxis* axis) {
    if (const auto* log = qobject_cast<const QLogValueAxis*>(axis)) return {log->min(), log->max(), true};
    if (const auto* linear = qobject_cast<const QValueAxis*>(axis)) return {linear->min(), linear->max(), false};
    return {};
}

void SetAxisRange(QAbstractAxis* axis, double min, double max) {
    if (auto* log = qobject_cast<QLogValueAxis*>(axis))
        log->setRange(min, max);
    else if (auto* linear = qobject_cast<QValueAxis*>(axis))
        linear->setRange(min, max);
}

void UseLocale(QChart* chart, const QLocale& locale) {
    chart->setLocale(locale);
    chart->setLocalizeNumbers(true);
}

QSize GridSize(int charts, int columns, QSize cell) {
    columns = std::max(columns, 1);
    return QSize(std::min(std::max(charts, 1), columns) * cell.width(),
                 (std::max(charts, 1) + columns - 1) / columns * cell.height());
}

std::optional<std::string> SaveChartGridPng(const std::vector<TChartData>& charts, int columns, QSize cell,
                                            const std::string& path, const TProvenance& provenance) {
    return Save(GridPng(Pointers(charts), std::max(columns, 1), cell, provenance), path);
}

std::optional<std::string> SaveChartGridSvg(const std::vector<TChartData>& charts, int columns, QSize cell,
                                            const std::string& path, const TProvenance& provenance) {
    return Save(GridSvg(Pointers(charts), std::max(columns, 1), cell, provenance), path);
}

std::optional<std::string> SaveChartPng(const TChartData& data, QSize size, const std::string& path,
                                        const TProvenance& provenance) {
    return Save(RenderChartPng(data, size, provenance), path);
}

std::optional<std::string> SaveChartSvg(const TChartData& data, QSize size, const std::string& path,
                                        const TProvenance& provenance) {
    return Save(RenderChartSvg(data, size, provenance), path);
}

}  // namespace quorvath
