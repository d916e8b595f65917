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
#include <QPainter>
#include <QRegularExpression>
#include <QSvgGenerator>
#include <QTextDocument>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <cmath>
#include <limits>

#include "batch/atomic_file.h"

namespace quorvath {

namespace {

// Which TChartData line a series draws (every series of a chart is a line).
const char* const LineProperty = "quorvathLine";
// The chart's and the y axis's titles as given, before they are wrapped to the room they get.
const char* const TitleProperty = "quorvathTitle";
const char* const YTitleProperty = "quorvathYTitle";
const char* const NoLegendProperty = "quorvathNoLegend";
// The legend's container among the chart's child items.
constexpr int LegendKey = 0;
const char* const LegendTag = "quorvathLegend";
// The item that draws with the painter, among the same, and its place: above the grid and axes,
// under the series.
const char* const PainterTag = "quorvathPainter";
constexpr qreal PainterZ = 3.5;
// Set on charts made for pictures, which draw their lines with the painter too.
const char* const PaintedProperty = "quorvathPaintedLines";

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

// The half width of an error bar's caps: a hundredth of the x range.
double CapHalfWidth(const TChartData& data) {
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const TChartLine& line : data.Lines)
        for (double x : line.X) lo = std::min(lo, x), hi = std::max(hi, x);
    return hi > lo ? (hi - lo) / 100 : 0.01;
}

// An error bar as one polyline shaped like "I": top cap, the bar, bottom cap.
QPolygonF ErrorBar(double x, double low, double high, double cap) {
    return QPolygonF({{x - cap, high}, {x + cap, high}, {x, high}, {x, low}, {x - cap, low}, {x + cap, low}});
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
    for (QPointF& p : points) p.rx() += dodge;
    return points;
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
    void Set(std::vector<TShape> spreads, std::vector<TShape> lines, std::vector<TLook> looks) {
        Spreads_ = std::move(spreads), Lines_ = std::move(lines), Looks_ = std::move(looks);
        update();
    }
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
        const auto* ax = static_cast<const QValueAxis*>(h.front());
        const auto* ay = static_cast<const QValueAxis*>(v.front());
        const QRectF plot = Chart_->plotArea();
        if (!(ax->max() > ax->min()) || !(ay->max() > ay->min()) || plot.isEmpty()) return;
        const double sx = plot.width() / (ax->max() - ax->min()), sy = plot.height() / (ay->max() - ay->min());
        // Points far outside the plot are held a little outside it, where the clip hides them.
        const QRectF room = plot.adjusted(-plot.width(), -plot.height(), plot.width(), plot.height());
        QPolygonF shown;
        const auto place = [&](const QPolygonF& points) {
            shown.resize(points.size());
            for (qsizetype i = 0; i < points.size(); ++i)
                shown[i] =
                    QPointF(std::clamp(plot.left() + (points[i].x() - ax->min()) * sx, room.left(), room.right()),
                            std::clamp(plot.bottom() - (points[i].y() - ay->min()) * sy, room.top(), room.bottom()));
        };
        painter->save();
        painter->setClipRect(plot);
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
        for (const TShape& line : Lines_) {
            const TLook& look = Looks_[static_cast<std::size_t>(line.Line)];
            place(line.Points);
            painter->setPen(look.LinePen);
            painter->setBrush(Qt::NoBrush);
            for (qsizetype i = 1; i < shown.size(); ++i) painter->drawLine(shown[i - 1], shown[i]);
            if (!look.Markers) continue;
            const qreal radius = look.LinePen.widthF() * 1.5;
            painter->setPen(Qt::NoPen);
            painter->setBrush(look.LinePen.color());
            for (const QPointF& p : shown)
                if (plot.contains(p)) painter->drawEllipse(p, radius, radius);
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
    const bool paintsLines = PaintsLines(chart);
    for (int index = 0; index < static_cast<int>(data.Lines.size()); ++index) {
        const TChartLine& line = data.Lines[static_cast<std::size_t>(index)];
        const QColor color = LineColor(index);
        TPainterLayer::TLook& look = looks.emplace_back();
        look.LinePen = QPen(color, 2);
        look.Markers = data.Markers;
        look.Name = Text(line.Name);
        look.Tip = Text(line.Tip.empty() ? line.Name : line.Tip);
        if (paintsLines) lines.push_back({index, QPolygonF(LinePoints(data, index))});
        if (data.Spread == TSpread::Band && !line.Low.empty()) {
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
                    spreads.push_back({index, ErrorBar(line.X[i] + dodge, line.Low[i], line.High[i], cap)});
            look.SpreadPen = QPen(color, 1.5);
        }
    }
    PainterLayer(chart)->Set(std::move(spreads), std::move(lines), std::move(looks));
}

// Line `index` as a line series: its name, colour, markers and points.
void AddLine(QChart* chart, const TChartData& data, int index, QValueAxis* ax, QValueAxis* ay) {
    const TChartLine& line = data.Lines[static_cast<std::size_t>(index)];
    const QColor color = LineColor(index);
    auto* main = new QLineSeries;
    main->setName(Text(line.Name));
    main->setPen(QPen(color, 2));
    main->setColor(color);
    main->setPointsVisible(data.Markers);
    main->replace(LinePoints(data, index));
    main->setProperty(LineProperty, index);
    chart->addSeries(main);
    main->attachAxis(ax);
    main->attachAxis(ay);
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
    if (axis->property(YTitleProperty).toString() != text || axis->titleText().isEmpty() != text.isEmpty()) {
        axis->setProperty(YTitleProperty, text);
        axis->setTitleText(text.toHtmlEscaped());
    }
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
    ApplyAxis(ay, FollowAxis(Shown(ay), NotBelowZero(FitAxis(y0, y1, false, true), y0), noData, true), data.YTitle);
}

void SetSeries(QChart* chart, const TChartData& data) {
    auto* ax = static_cast<QValueAxis*>(chart->axes(Qt::Horizontal).front());
    auto* ay = static_cast<QValueAxis*>(chart->axes(Qt::Vertical).front());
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

// The legend below the plot: a stroke in the line's colour and the line's whole name for every
// named line, in as many rows as the chart's width needs; the full name is the entry's tooltip.
// The chart's bottom margin makes room for it.
void LayOutLegend(QChart* chart) {
    const int side = chart->margins().left();
    const qreal width = chart->size().width() - 2 * side;
    std::vector<const TPainterLayer::TLook*> named;
    QString key = QString::number(width) + '/' + QString::number(chart->size().height());
    const bool shown = !chart->property(NoLegendProperty).toBool();
    for (const TPainterLayer::TLook& line : PainterLayer(chart)->Looks()) {
        if (line.Name.isEmpty() || !shown) continue;
        named.push_back(&line);
        key += '\n' + line.Name + '\t' + line.Tip + line.LinePen.color().name();
    }
    QGraphicsRectItem* legend = LegendItem(chart);
    if (legend->data(LegendKey + 1).toString() == key) return;
    legend->setData(LegendKey + 1, key);
    qDeleteAll(legend->childItems());

    const QFont font = chart->legend()->font();
    const QFontMetricsF metrics(font);
    const qreal stroke = 18, gap = 5, spacing = 16, row = metrics.height() + 3;
    qreal x = 0, y = 0;
    for (const TPainterLayer::TLook* line : named) {
        const qreal entry = stroke + gap + metrics.horizontalAdvance(line->Name);
        if (x > 0 && x + entry > width) x = 0, y += row;
        const QString& tip = line->Tip;
        auto* mark = new QGraphicsLineItem(x, y + row / 2, x + stroke, y + row / 2, legend);
        mark->setPen(QPen(line->LinePen.color(), 3));
        mark->setToolTip(tip);
        auto* label = new QGraphicsSimpleTextItem(line->Name, legend);
        label->setFont(font);
        label->setPos(x + stroke + gap, y + (row - metrics.height()) / 2);
        label->setToolTip(tip);
        x += entry + spacing;
    }
    const qreal height = named.empty() ? 0 : y + row;
    legend->setRect(0, 0, std::max<qreal>(width, 0), height);
    legend->setPos(side, chart->size().height() - side - height);
    QMargins margins = chart->margins();
    const int bottom = side + static_cast<int>(std::ceil(height));
    if (margins.bottom() != bottom) {
        margins.setBottom(bottom);
        chart->setMargins(margins);
    }
}

QChart* NewChart(const TChartData& data, bool paintLines);

// Draws fresh charts of `charts`, `columns` to a row, on `device` (a QImage or a QSvgGenerator)
// of the grid's size for cells of `cell`, with the caption of `provenance` at the bottom: the
// picture keeps the size asked for and the charts give up the caption's height.
void RenderGrid(const std::vector<const TChartData*>& charts, int columns, QSize cell, const TProvenance& provenance,
                QPaintDevice* device) {
    const QSize grid = GridSize(static_cast<int>(charts.size()), columns, cell);
    const int caption = std::min(CaptionHeight(provenance, grid.width()), grid.height() / 3);
    const int rows = grid.height() / std::max(cell.height(), 1);
    const QSizeF shown(cell.width(), static_cast<qreal>(grid.height() - caption) / std::max(rows, 1));
    QGraphicsScene scene;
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
            }
    const QRectF all(QPointF(0, 0), QSizeF(grid.width(), grid.height() - caption));
    QPainter painter(device);
    painter.setRenderHint(QPainter::Antialiasing);
    scene.render(&painter, all, all);
    DrawCaption(painter, provenance, QRect(0, grid.height() - caption, grid.width(), caption));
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
    const std::string text =
        WithSvgMetadata(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())), provenance);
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
    return palette[((i % n) + n) % n];
}

namespace {

// A new chart of `data` (see BuildChart), whose lines are line series or, when `paintLines`,
// drawn with the painter: a picture for a file needs no series to point at, and each series
// costs the chart work that grows with their number.
QChart* NewChart(const TChartData& data, bool paintLines) {
    auto* chart = new QChart;
    chart->setProperty(PaintedProperty, paintLines);
    chart->setBackgroundRoundness(0);
    QFont titleFont = chart->titleFont();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    titleFont.setBold(true);
    chart->setTitleFont(titleFont);
    auto* ax = new QValueAxis;
    auto* ay = new QValueAxis;
    chart->addAxis(ax, Qt::AlignBottom);
    chart->addAxis(ay, Qt::AlignLeft);
    // The chart's own legend cuts names short: a legend that wraps (LayOutLegend) replaces it.
    // Hidden from the start, it does not lay itself out again for every series added.
    chart->legend()->setVisible(false);
    auto* painted = new TPainterLayer(chart);
    QObject::connect(chart, &QChart::plotAreaChanged, chart, [painted] { painted->Refit(); });
    for (QValueAxis* axis : {ax, ay})
        QObject::connect(axis, &QValueAxis::rangeChanged, chart, [painted] { painted->update(); });
    // The titles and the legend follow the room the chart gets.
    QObject::connect(chart, &QGraphicsWidget::geometryChanged, chart, [chart] {
        WrapTitles(chart);
        LayOutLegend(chart);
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

QChart* BuildChart(const TChartData& data) { return NewChart(data, false); }

void UpdateChart(QChart* chart, const TChartData& data) {
    chart->setProperty(TitleProperty, Text(data.Title));
    // A line works out its outline again whenever an axis moves and whenever its points change:
    // the axes move while the lines are empty, and the points come once, last.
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
