// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The chart builder offscreen: the series a description makes, updates that keep them, the axes
// following the data, legends and titles that stay whole, numbers in the locale's format, and
// exports that write whole files or none, with their provenance.
#include "charts/chart_builder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsSimpleTextItem>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtCharts/QLogValueAxis>
#include <QtCharts/QValueAxis>
#include <filesystem>
#include <memory>
#include <set>
#include <tuple>

#include "batch/trace.h"
#include "batch/value_list.h"
#include "charts/provenance.h"
#include "charts/sweep_charts.h"

namespace quorvath {
namespace {

namespace fs = std::filesystem;

TChartLine Line(std::string name, std::vector<double> x, std::vector<double> y, std::vector<double> low = {},
                std::vector<double> high = {}) {
    TChartLine line;
    line.Name = std::move(name);
    line.X = std::move(x), line.Y = std::move(y), line.Low = std::move(low), line.High = std::move(high);
    return line;
}

TChartData TwoBands() {
    TChartData d;
    d.Title = "Средний ВВП";
    d.XTitle = "Ход";
    d.WholeX = true;
    d.Spread = TSpread::Band;
    d.Lines = {Line("g = 1", {1, 2, 3}, {10, 11, 12}, {9, 10, 11}, {11, 12, 13}),
               Line("g = 2", {1, 2, 3}, {20, 21, 22}, {19, 20, 21}, {21, 22, 23})};
    return d;
}

TEST(ChartBuilder, BuildsOneLineAndOneBandPerCombination) {
    std::unique_ptr<QChart> chart(BuildChart(TwoBands()));
    ASSERT_EQ(ChartLines(chart.get()).size(), 2);
    EXPECT_EQ(chart->series().size(), 2) << "the bands are no series of their own";
    // Each band is one outline: the upper edge, then the lower one backwards.
    const QList<QPolygonF> band = ChartSpread(chart.get(), 1);
    ASSERT_EQ(band.size(), 1);
    EXPECT_EQ(band[0], QPolygonF({{1, 21}, {2, 22}, {3, 23}, {3, 21}, {2, 20}, {1, 19}}));
    EXPECT_EQ(ChartLines(chart.get())[1]->name(), QString("g = 2"));
    EXPECT_EQ(ChartLines(chart.get())[1]->color(), LineColor(1));
    EXPECT_EQ(chart->title(), QString("Средний ВВП"));
    auto* ay = static_cast<QValueAxis*>(chart->axes(Qt::Vertical).front());
    EXPECT_LE(ay->min(), 9);  // the bands are inside the axis, not only the lines
    EXPECT_GE(ay->max(), 23);
}

TEST(ChartBuilder, UpdateKeepsTheSeriesAndFollowsTheData) {
    TChartData d = WorldChart({}, 0);
    std::unique_ptr<QChart> chart(BuildChart(d));
    QLineSeries* line = ChartLines(chart.get()).front();
    for (int turn = 1; turn <= 40; ++turn) {
        d.Lines[0].X.push_back(turn);
        d.Lines[0].Y.push_back(100.0 * turn);
        UpdateChart(chart.get(), d);
    }
    ASSERT_EQ(ChartLines(chart.get()).front(), line);
    EXPECT_EQ(line->count(), 40);
    auto* ax = static_cast<QValueAxis*>(chart->axes(Qt::Horizontal).front());
    auto* ay = static_cast<QValueAxis*>(chart->axes(Qt::Vertical).front());
    EXPECT_LE(ax->min(), 1);
    EXPECT_GE(ax->max(), 40);
    EXPECT_GE(ay->max(), 4000);
    EXPECT_LE(ay->max(), 5000);

    // The value axis stays while the data fills at least half of it, and shrinks below that; a
    // fresh chart of the same data gets the data's own axis, whatever another chart showed.
    const double top = ay->max();
    d.Lines[0].Y.back() = top * 0.6;
    for (double& y : d.Lines[0].Y) y = std::min(y, top * 0.6);
    UpdateChart(chart.get(), d);
    EXPECT_EQ(ay->max(), top);
    std::unique_ptr<QChart> fresh(BuildChart(d));
    EXPECT_LT(static_cast<QValueAxis*>(fresh->axes(Qt::Vertical).front())->max(), top);
    for (double& y : d.Lines[0].Y) y = std::min(y, top * 0.2);
    UpdateChart(chart.get(), d);
    EXPECT_LT(ay->max(), top * 0.5);
}

TEST(ChartBuilder, ErrorBarsSkipPointsWithoutAnInterval) {
    TChartData d;
    d.Spread = TSpread::ErrorBars;
    d.Markers = true;
    d.Lines = {Line("", {1, 2, 3}, {5, 6, 7}, {4, std::nan(""), 6}, {6, std::nan(""), 8})};
    std::unique_ptr<QChart> chart(BuildChart(d));
    EXPECT_EQ(ChartLines(chart.get()).size(), 1);
    EXPECT_EQ(chart->series().size(), 1);
    const QList<QPolygonF> bars = ChartSpread(chart.get(), 0);
    ASSERT_EQ(bars.size(), 2) << "a bar at x = 1 and x = 3, none at 2";
    EXPECT_EQ(bars[0][2], QPointF(1, 6));  // the bar's top
    EXPECT_EQ(bars[0][3], QPointF(1, 4));  // and bottom
    EXPECT_EQ(bars[1][3], QPointF(3, 6));
    EXPECT_FALSE(chart->legend()->isVisible());
}

// The x values a chart draws line `index`'s error bars at (the middle of each bar).
std::vector<double> BarXs(QChart* chart, int index) {
    std::vector<double> xs;
    for (const QPolygonF& bar : ChartSpread(chart, index)) xs.push_back(bar.at(2).x());
    return xs;
}

TEST(ChartBuilder, ErrorBarsOfSeveralLinesStandSideBySide) {
    TChartData d;
    d.Spread = TSpread::ErrorBars;
    d.Markers = true;
    d.Lines = {Line("a = 1", {1, 2}, {5, 6}, {4, 5}, {6, 7}), Line("a = 2", {1, 2}, {5, 6}, {4, 5}, {6, 7})};
    std::unique_ptr<QChart> chart(BuildChart(d));
    const QList<QLineSeries*> lines = ChartLines(chart.get());
    ASSERT_EQ(lines.size(), 2);
    const std::vector<double> a = BarXs(chart.get(), 0), b = BarXs(chart.get(), 1);
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(b.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_LT(a[i], i + 1.0) << "the first line left of its x";
        EXPECT_GT(b[i], i + 1.0) << "the second right of it";
        EXPECT_NEAR(a[i] + b[i], 2 * (i + 1.0), 1e-12) << "both the same way off";
        EXPECT_LT(b[i] - a[i], 0.2) << "close enough to read as one x";
        EXPECT_EQ(lines[0]->at(static_cast<qsizetype>(i)).x(), a[i]) << "each line stands at its bars";
        EXPECT_EQ(lines[1]->at(static_cast<qsizetype>(i)).x(), b[i]);
    }
}

TEST(ChartBuilder, AnAxisGoesBelowZeroOnlyForDataThatDoes) {
    struct {
        std::vector<double> y;
        bool belowZero;
    } cases[] = {
        {{0, 0.02, 0.3}, false},  // a dispersion near 0: no room below it
        {{0.5, 0.6, 0.55}, false},
        {{-0.1, 0.2, 0.3}, true},
    };
    for (const auto& c : cases) {
        TChartData d;
        d.Lines = {Line("", {1, 2, 3}, c.y)};
        std::unique_ptr<QChart> chart(BuildChart(d));
        auto* ay = static_cast<QValueAxis*>(chart->axes(Qt::Vertical).front());
        EXPECT_EQ(ay->min() < 0, c.belowZero) << c.y[0] << ": " << ay->min();
        EXPECT_LE(ay->min(), *std::min_element(c.y.begin(), c.y.end()));
        EXPECT_GE(ay->max(), *std::max_element(c.y.begin(), c.y.end()));
        // The ticks still fall on round steps from the axis's start.
        const double step = (ay->max() - ay->min()) / (ay->tickCount() - 1);
        EXPECT_NEAR(ay->min() / step, std::round(ay->min() / step), 1e-9);
    }
}

// The texts of the chart's legend entries and their tooltips, and the rows they take.
struct TLegendSeen {
    QStringList Texts, Tips;
    int Rows = 0;
};

TLegendSeen LegendOf(QChart* chart) {
    TLegendSeen seen;
    QList<qreal> rows;
    for (QGraphicsItem* item : chart->childItems())
        for (QGraphicsItem* child : item->childItems())
            if (auto* text = dynamic_cast<QGraphicsSimpleTextItem*>(child)) {
                seen.Texts.append(text->text());
                seen.Tips.append(text->toolTip());
                if (!rows.contains(text->pos().y())) rows.append(text->pos().y());
            }
    seen.Rows = static_cast<int>(rows.size());
    return seen;
}

TEST(ChartBuilder, LegendEntriesStayWholeAndWrapBelowThePlot) {
    TChartData d = TwoBands();
    d.Title = "Средний ВВП: среднее по прогонам, полоса от 10-го до 90-го процентиля";
    d.Lines.clear();
    for (int i = 0; i < 6; ++i) {
        TChartLine line = Line("catastrophe = 0." + std::to_string(i) + ", g = 1.5", {1, 2, 3}, {1.0 * i, 2, 3});
        line.Tip = "Вероятность катаклизма (catastrophe) = 0." + std::to_string(i);
        d.Lines.push_back(line);
    }
    std::unique_ptr<QChart> chart(BuildChart(d));
    chart->setGeometry(0, 0, 360, 420);
    const TLegendSeen legend = LegendOf(chart.get());
    ASSERT_EQ(legend.Texts.size(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(legend.Texts[i].toStdString(), d.Lines[static_cast<std::size_t>(i)].Name);
        EXPECT_EQ(legend.Tips[i].toStdString(), d.Lines[static_cast<std::size_t>(i)].Tip);
    }
    EXPECT_GT(legend.Rows, 1) << "six names do not fit one row of 360 pixels";
    EXPECT_FALSE(chart->legend()->isVisible()) << "the chart's own legend, which cuts names short, stays hidden";
    EXPECT_GT(chart->plotArea().height(), 100) << "the plot keeps room";
    EXPECT_TRUE(chart->title().contains("<br>")) << "the long title wraps: " << chart->title().toStdString();

    // Wide enough, the title takes one line again.
    chart->setGeometry(0, 0, 1600, 420);
    EXPECT_FALSE(chart->title().contains("<br>"));
    EXPECT_EQ(LegendOf(chart.get()).Rows, 1);
}

TEST(ChartBuilder, NumbersFollowTheLocale) {
    const QLocale ru(QLocale::Russian, QLocale::Russia), c(QLocale::C);
    struct {
        double value;
        QString russian, plain;
    } cases[] = {
        {0.5, "0,5", "0.5"},       {1.0 / 3, "0,333333", "0.333333"},         {12, "12", "12"},
        {-2.25, "-2,25", "-2.25"}, {1234567.8, "1,23457E+06", "1.23457e+06"},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(ChartNumberText(k.value, ru), k.russian) << k.value;
        EXPECT_EQ(ChartNumberText(k.value, c), k.plain) << k.value;
    }
    EXPECT_FALSE(ChartNumberText(100000, ru).contains(',')) << "a whole number has no decimal sign";
    // Names made in the files' format take the same decimal sign; names themselves stay.
    EXPECT_EQ(LocalizedNumbers("catastrophe = 0.25, g = 1.5, resource_mean = 7", ru),
              "catastrophe = 0,25, g = 1,5, resource_mean = 7");
    EXPECT_EQ(LocalizedNumbers("lambda1 = 0.5", c), "lambda1 = 0.5");
}

TEST(ChartBuilder, ExportsWriteWholeFilesOrNone) {
    const fs::path dir = fs::temp_directory_path() / ("chart_builder_test_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "in_the_way.svg");
    const TChartData d = TwoBands();

    EXPECT_EQ(SaveChartPng(d, {400, 300}, (dir / "a.png").string()), std::nullopt);
    const QByteArray svg = RenderChartSvg(d, {400, 300});
    EXPECT_TRUE(svg.contains("g = 1"));
    EXPECT_TRUE(svg.contains("g = 2"));
    const auto error = SaveChartSvg(d, {400, 300}, (dir / "in_the_way.svg").string());
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find("in_the_way.svg"), std::string::npos);

    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.png", "in_the_way.svg"}));
    EXPECT_GT(fs::file_size(dir / "a.png"), 1000u);
    fs::remove_all(dir);
}

// Pictures for files draw their lines with the painter, as they draw the bands and bars: every
// band, bar, line and dot once, the bands under the lines.
TEST(ChartBuilder, ExportsDrawEveryLineBandAndBarOnce) {
    const auto count = [](const QByteArray& svg, const char* what) { return svg.count(what); };
    const QByteArray bands = RenderChartSvg(TwoBands(), {400, 300});
    EXPECT_EQ(count(bands, "stroke-width=\"2\""), 2) << "a line each";
    EXPECT_EQ(count(bands, "fill-rule=\"evenodd\" d=\"M"), 2) << "a band each";
    EXPECT_LT(bands.lastIndexOf("fill-rule=\"evenodd\" d=\"M"), bands.indexOf("stroke-width=\"2\""))
        << "the bands under the lines";

    TChartData bars;
    bars.Spread = TSpread::ErrorBars;
    bars.Markers = true;
    bars.Lines = {Line("a = 1", {1, 2, 3}, {5, 6, 7}, {4, 5, 6}, {6, 7, 8}),
                  Line("a = 2", {1, 2, 3}, {5, 6, 7}, {4, std::nan(""), 6}, {6, std::nan(""), 8})};
    const QByteArray svg = RenderChartSvg(bars, {400, 300});
    EXPECT_EQ(count(svg, "stroke-width=\"2\""), 2);
    EXPECT_EQ(count(svg, "<circle"), 6) << "a dot on every point";
    EXPECT_EQ(count(svg, "stroke-width=\"1.5\""), 2) << "the bars of a line share its pen";
    // A bar is a polyline of six points.
    const QRegularExpression bar(QStringLiteral("<polyline[^>]*points=\"(\\S+ ){6}\""));
    EXPECT_EQ(QString::fromUtf8(svg).count(bar), 3 + 2) << "no bar where a point has no interval";
}

TEST(ChartBuilder, ExportsCarryTheirProvenance) {
    TParams params;
    params.G = 1.5;
    const TProvenance world = WorldProvenance(7, params, 30, "quorvath-batch --seed 7 --turns 30", "quorvath");
    const TChartData d = TwoBands();

    const QByteArray png = RenderChartPng(d, {400, 300}, world);
    QImage image;
    ASSERT_TRUE(image.loadFromData(png, "PNG"));
    EXPECT_EQ(image.size(), QSize(400, 300)) << "the caption takes room inside the size asked for";
    EXPECT_EQ(image.text("seed"), "7");
    EXPECT_EQ(image.text("turn"), "30");
    EXPECT_TRUE(image.text("parameters").contains("g=1.5")) << image.text("parameters").toStdString();
    EXPECT_TRUE(image.text("software").startsWith("quorvath ")) << image.text("software").toStdString();
    EXPECT_FALSE(image.text("revision").isEmpty());
    EXPECT_EQ(image.text("Title"), "Средний ВВП");
    QImage plain;
    ASSERT_TRUE(plain.loadFromData(RenderChartPng(d, {400, 300}), "PNG"));
    EXPECT_TRUE(plain.text("seed").isEmpty()) << "no provenance, no metadata";
    EXPECT_NE(plain.copy(0, 280, 400, 20), image.copy(0, 280, 400, 20)) << "and no caption";

    const QByteArray svg = RenderChartSvg(d, {400, 300}, world);
    const qsizetype meta = svg.indexOf("<metadata>");
    ASSERT_GE(meta, 0);
    EXPECT_LT(meta, svg.indexOf("<g")) << "metadata right after the opening tag";
    EXPECT_TRUE(svg.contains("<field key=\"seed\">7</field>"));
    EXPECT_TRUE(svg.contains("Зерно: 7")) << "and the caption as text";
    // Each caption line whole in one text element, in a named font at a size in pixels, so that
    // another renderer sets it as Qt does.
    const QStringList lines = CaptionLines(world, 400);
    ASSERT_FALSE(lines.isEmpty());
    for (const QString& line : lines)
        EXPECT_TRUE(svg.contains((">" + line.toHtmlEscaped() + "</text>").toUtf8())) << line.toStdString();
    EXPECT_TRUE(svg.contains("font-family=\"DejaVu Sans, sans-serif\" font-size=\"11px\""));

    // The table's sidecar is JSON that names the table and holds every field.
    const std::string json = ProvenanceJson(world, "world.csv");
    const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
    EXPECT_EQ(object.value("table").toString(), "world.csv");
    EXPECT_EQ(object.value("seed").toString(), "7");
    EXPECT_EQ(object.value("command").toString(), "quorvath-batch --seed 7 --turns 30");
    EXPECT_EQ(SidecarPath("out/states.csv"), "out/states.json");
    EXPECT_EQ(SidecarPath("table"), "table.json");
}

// The values of a list as the batch tool reads it, each by its shortest text, comma-separated.
std::string ListOf(const std::string& values) {
    std::vector<double> v;
    EXPECT_FALSE(ParseRealValues(values, v)) << values;
    std::string s;
    for (double x : v) s += (s.empty() ? "" : ",") + ShortestDouble(x);
    return s;
}

// The first n squares, a list that is no range.
std::string Squares(int n) {
    std::string s;
    for (int i = 1; i <= n; ++i) s += (i > 1 ? "," : "") + std::to_string(i * i);
    return s;
}

std::string Files(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += (i > 0 ? " " : "") + ("s" + std::to_string(i) + ".csv");
    return s;
}

// The caption writes a long list as the range that gives it, or as its ends and count; the
// metadata keep the list.
TEST(ChartBuilder, CaptionsWriteLongListsShortAndExact) {
    const struct {
        const char* What;
        std::string Key, Value, Shown;
    } cases[] = {
        {"six values stay", "parameters", "tribute=10 g=1,1.5,2,2.5,3,3.5", "tribute=10 g=1,1.5,2,2.5,3,3.5"},
        {"500 values of a range", "parameters", "tribute=10 g=" + ListOf("0.1:99.9:0.2") + " lambda1=0.5",
         "tribute=10 g=0.1:99.9:0.2 lambda1=0.5"},
        {"a range of whole numbers", "parameters", "resource_mean=1,2,3,4,5,6,7,8,9,10", "resource_mean=1:10:1"},
        {"steps of binary doubles are no decimal range", "parameters",
         "g=0.1,0.2,0.30000000000000004,0.4,0.5,0.6,0.7,0.7999999999999999",
         "g=0.1, 0.2, … 0.7999999999999999 (8 значений)"},
        {"11 values", "parameters", "g=" + Squares(11), "g=1, 4, … 121 (11 значений)"},
        {"21 values", "parameters", "g=" + Squares(21), "g=1, 4, … 441 (21 значение)"},
        {"22 values", "parameters", "g=" + Squares(22), "g=1, 4, … 484 (22 значения)"},
        {"112 values", "parameters", "g=" + Squares(112), "g=1, 4, … 12544 (112 значений)"},
        {"seeds by a step", "seeds", "1,3,5,7,9,11,13", "1:13:2"},
        {"seeds in runs count every seed", "seeds", "1-100,200,300,400,500,600,700",
         "1-100, 200, … 700 (106 значений)"},
        {"few seeds stay", "seeds", "1-3,7", "1-3,7"},
        {"a command's lists and files", "command",
         "quorvath-batch --seeds 1,3,5,7,9,11,13 --g 8,7,6,5,4,3,2,1 --turns 50 --merge " + Files(8) + " --out all.csv",
         "quorvath-batch --seeds 1:13:2 --g 8:1:-1 --turns 50 --merge s0.csv s1.csv … s7.csv (8 файлов) --out all.csv"},
        {"a command's range and few files stay", "command",
         "quorvath-batch --seeds 1-100 --g 0.1:100:0.2 --merge " + Files(3) + " --out 'a b.csv'",
         "quorvath-batch --seeds 1-100 --g 0.1:100:0.2 --merge s0.csv s1.csv s2.csv --out 'a b.csv'"},
        {"a list that is not numbers stays", "command",
         "quorvath-batch --ok 10:g=2,tribute=3,catastrophe=0.1,lambda1=1,"
         "lambda2=1,resource_mean=2,altruism_mean=3",
         "quorvath-batch --ok 10:g=2,tribute=3,catastrophe=0.1,lambda1=1,"
         "lambda2=1,resource_mean=2,altruism_mean=3"},
        {"many shards", "shards", Files(10), "s0.csv s1.csv … s9.csv (10 файлов)"},
        {"shards named with spaces and quotes", "shards",
         "'a 0.csv' 'a 1.csv' b.csv 'it'\\''s.csv' c.csv d.csv e.csv 'last one.csv'",
         "'a 0.csv' 'a 1.csv' … 'last one.csv' (8 файлов)"},
        {"six quoted shards stay", "shards", "'a 0.csv' 'a 1.csv' 'a 2.csv' 'a 3.csv' 'a 4.csv' 'a 5.csv'",
         "'a 0.csv' 'a 1.csv' 'a 2.csv' 'a 3.csv' 'a 4.csv' 'a 5.csv'"},
        {"other fields as they are", "cpu", "CPU A, CPU B, CPU C, CPU D, CPU E, CPU F, CPU G",
         "CPU A, CPU B, CPU C, CPU D, CPU E, CPU F, CPU G"},
    };
    for (const auto& c : cases) EXPECT_EQ(CaptionValue(c.Key, c.Value), c.Shown) << c.What;

    // A range written for a list gives back every double of it, in its order.
    for (const char* range :
         {"0.1:99.9:0.2", "0.05:0.95:0.05", "-3:3:0.25", "100:1:-0.5", "0.001:0.01:0.0001", "1e-7:1e-6:1e-7"}) {
        std::vector<double> values, back;
        ASSERT_FALSE(ParseRealValues(range, values));
        const std::string shown = CaptionValue("parameters", "g=" + ListOf(range));
        ASSERT_TRUE(shown.starts_with("g=")) << shown;
        EXPECT_FALSE(ParseRealValues(shown.substr(2), back)) << range << " shown as " << shown;
        EXPECT_EQ(back, values) << range << " shown as " << shown;
        EXPECT_LT(shown.size(), 40u) << shown;
    }

    // A command still long is cut at a word, and says so.
    std::string command = "quorvath-batch --seeds 1-100";
    for (int turn = 10; turn < 400; turn += 10)
        command += " --ok " + std::to_string(turn) + ":g=" + std::to_string(turn / 10);
    const std::string shown = CaptionValue("command", command);
    const std::string tail = " … (целиком — в метаданных)";
    ASSERT_TRUE(shown.ends_with(tail)) << shown;
    const std::string kept = shown.substr(0, shown.size() - tail.size());
    EXPECT_LE(kept.size(), 300u);
    EXPECT_GT(kept.size(), 250u);
    EXPECT_TRUE(command.starts_with(kept + " ")) << "cut between two words: " << kept;
}

// A sweep of 500 values of g: its picture's caption is a few lines and ends with the revision,
// while the PNG's text keeps every value.
TEST(ChartBuilder, ACaptionOfHundredsOfValuesStaysWhole) {
    const std::string values = ListOf("0.1:99.9:0.2");
    TProvenance p;
    p.Fields = {{"sweep", "Серия", "sweep.csv, прогонов 50000, комбинаций 500"},
                {"parameters", "Параметры",
                 "tribute=10 depreciation=0.9 catastrophe=0.4 lambda1=0.5 lambda2=0.5 g=" + values +
                     " resource_mean=7 resource_spread=2 altruism_mean=7 altruism_spread=2"},
                {"command", "Команда", "quorvath-batch --seeds 1-100 --g " + values + " --turns 300 --out sweep.csv"},
                {"seeds", "Зёрна", "1-100"},
                {"software", "Программа", "quorvath-batch 0.2"},
                {"revision", "Ревизия", "0123456789abcdef0123456789abcdef01234567"}};
    const QStringList lines = CaptionLines(p, 800);
    EXPECT_LE(lines.size(), 4) << CaptionText(p).toStdString();
    EXPECT_TRUE(CaptionText(p).contains("--g 0.1:99.9:0.2 --turns")) << CaptionText(p).toStdString();
    // At any width, no line ends with a field's label or a command's option apart from its value.
    for (int width = 400; width <= 1200; width += 7)
        for (const QString& line : CaptionLines(p, width)) {
            const QString last = line.section(' ', -1);
            EXPECT_FALSE(last.endsWith(':') || last.startsWith("--")) << width << ": " << line.toStdString();
        }
    const TPictureLayout layout = PictureLayout({TwoBands()}, 1, {800, 500}, p);
    EXPECT_TRUE(std::any_of(layout.Texts.begin(), layout.Texts.end(), [](const auto& text) {
        return text.first.contains("0123456789abcdef01234567");
    })) << "the caption's last field is drawn";
    QImage image;
    ASSERT_TRUE(image.loadFromData(RenderChartPng(TwoBands(), {800, 500}, p), "PNG"));
    EXPECT_EQ(image.text("parameters").count(','), 499) << "the metadata keep every value";
    EXPECT_TRUE(image.text("command").contains(QString::fromStdString(values)));
}

// A sweep in memory: every combination of the given values of tribute, g and catastrophe, two
// runs each of 40 turns, with values that differ by combination.
TSweepData Sweep(const std::vector<double>& tributes, const std::vector<double>& gs, const std::vector<double>& cats) {
    TSweepData sweep;
    const int tribute = FindParamColumn("tribute"), g = FindParamColumn("g"), cat = FindParamColumn("catastrophe");
    for (double t : tributes)
        for (double gv : gs)
            for (double c : cats) {
                TCombination& comb = sweep.Combinations.emplace_back();
                comb.Params[tribute] = t, comb.Params[g] = gv, comb.Params[cat] = c;
                comb.Runs = 2;
                for (int run = 0; run < 2; ++run)
                    for (int turn = 1; turn <= 40; ++turn) {
                        comb.Turns.push_back(turn);
                        for (int k = 0; k < StatColumnCount; ++k)
                            comb.Values[k].push_back(1000 + 37 * turn * (k + 1) + 10 * gv + 100 * t + 50 * c + run);
                    }
                sweep.Runs += 2;
            }
    sweep.LastTurn = 40;
    for (int k : {tribute, g, cat})
        if (Varies(sweep, k)) sweep.Varying.push_back(k);
    return sweep;
}

std::vector<double> Steps(int n, double first, double step) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i) v.push_back(first + i * step);
    return v;
}

// Exports of sweeps of 30, 200 and 1,000 combinations, one chart and the window's grid of six,
// with a caption: every text whole and apart from every other, the legend (or colour bar) within
// a third of its chart, and the lines drawn on a plot that keeps its room.
TEST(ChartBuilder, ExportsOfManyLinesKeepEveryTextApartAndThePlotDrawn) {
    const struct {
        const char* What;
        TSweepData Data;
        bool Shaded;  // coloured by a parameter (a colour bar) rather than a legend entry per line
    } cases[] = {
        {"30 values of g", Sweep({10}, Steps(30, 0.1, 3.3), {0.4}), true},
        {"30 of three parameters", Sweep({5, 10}, {1, 2, 3}, {0.1, 0.2, 0.3, 0.4, 0.5}), false},
        {"200: 40 of g, 5 of catastrophe", Sweep({10}, Steps(40, 0.1, 2.5), Steps(5, 0.1, 0.1)), true},
        {"200 of three parameters", Sweep(Steps(10, 1, 1), Steps(4, 1, 1), Steps(5, 0.1, 0.1)), false},
        {"1000 values of g", Sweep({10}, Steps(1000, 0.1, 0.1), {0.4}), true},
        {"1000 of three parameters", Sweep(Steps(10, 1, 1), Steps(10, 0.5, 0.5), Steps(10, 0.05, 0.05)), false},
    };
    TProvenance provenance;
    provenance.Fields = {{"program", "Программа", "quorvath-plot 1.0 (revision 0123456789abcdef)"},
                         {"file", "Файл", "sweep-with-a-rather-long-name.csv"},
                         {"values", "Значения", "tribute = 1..10; g = 0.5..5; catastrophe = 0.05..0.5"},
                         // a list too long for a line, with no space to break it at
                         {"g", "g", [] {
                              std::string list = "g=0.1";
                              for (int i = 1; i < 300; ++i) list += "," + std::to_string(i);
                              return list;
                          }()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        for (int by : {-1, FindParamColumn("g")}) {
            std::vector<TChartData> charts;
            for (const TSweepChart& chart : SweepCharts(c.Data, by, 40)) charts.push_back(chart.Chart);
            ASSERT_EQ(charts.size(), static_cast<std::size_t>(StatColumnCount));
            if (by < 0) {
                EXPECT_EQ(!charts.front().ShadeTitle.empty(), c.Shaded);
            }
            for (const auto& [pictures, columns, cell] :
                 {std::tuple{std::vector<TChartData>{charts.front()}, 1, QSize(800, 500)},
                  std::tuple{charts, 3, QSize(600, 375)}}) {
                const TPictureLayout layout = PictureLayout(pictures, columns, cell, provenance);
                ASSERT_EQ(layout.Plots.size(), static_cast<qsizetype>(pictures.size()));
                const QRectF picture(QPointF(0, 0), QSizeF(layout.Size));
                for (qsizetype i = 0; i < layout.Plots.size(); ++i) {
                    EXPECT_GT(layout.Plots[i].width(), cell.width() / 2.0) << layout.Plots[i].width();
                    EXPECT_GT(layout.Plots[i].height(), cell.height() / 4.0) << layout.Plots[i].height();
                }
                for (qsizetype i = 0; i < layout.Legends.size(); ++i)
                    EXPECT_LE(layout.Legends[i].height(), layout.Charts[i].height() / 3 + 1);
                for (qsizetype i = 0; i < layout.Texts.size(); ++i) {
                    const auto& [text, box] = layout.Texts[i];
                    EXPECT_TRUE(picture.adjusted(-1, -1, 1, 1).contains(box)) << text.toStdString() << " lies outside";
                    for (qsizetype j = i + 1; j < layout.Texts.size(); ++j) {
                        const QRectF overlap = box.intersected(layout.Texts[j].second);
                        EXPECT_FALSE(overlap.width() > 1 && overlap.height() > 1)
                            << "'" << text.toStdString() << "' overlaps '" << layout.Texts[j].first.toStdString()
                            << "'";
                    }
                }
                // The lines are drawn: coloured pixels fill the plot (the grid is grey).
                QImage image;
                if (pictures.size() == 1) image.loadFromData(RenderChartPng(pictures.front(), cell, provenance), "PNG");
                if (!image.isNull()) {
                    int coloured = 0;
                    const QRect plot = layout.Plots.front().toRect();
                    for (int y = plot.top(); y < plot.bottom(); ++y)
                        for (int x = plot.left(); x < plot.right(); ++x)
                            coloured += image.pixelColor(x, y).hsvSaturation() > 80;
                    EXPECT_GT(coloured, plot.width() * 2) << "the plot is empty";
                }
            }
        }
    }
}

// A palette that never repeats a colour in a chart, and a continuous scale from dark to light.
TEST(ChartBuilder, LineColoursNeverRepeatAndTheScaleRunsDarkToLight) {
    std::set<QRgb> seen;
    for (int i = 0; i < 3000; ++i) EXPECT_TRUE(seen.insert(LineColor(i).rgb()).second) << "colour " << i << " repeats";
    EXPECT_LT(ShadeColor(0).lightness(), ShadeColor(0.5).lightness());
    EXPECT_LT(ShadeColor(0.5).lightness(), ShadeColor(1).lightness());
}

// The points of the first line of a picture (a polyline of pen width 2) in pixels.
QPolygonF DrawnLine(const QByteArray& svg) {
    const QRegularExpression polyline(QStringLiteral("stroke-width=\"2\"[^<]*>\\s*<polyline[^>]*points=\"([^\"]*)\""));
    const QRegularExpressionMatch m = polyline.match(QString::fromUtf8(svg));
    QPolygonF points;
    if (!m.hasMatch()) return points;
    for (const QString& pair : m.captured(1).split(' ', Qt::SkipEmptyParts))
        points.append(QPointF(pair.section(',', 0, 0).toDouble(), pair.section(',', 1, 1).toDouble()));
    return points;
}

// On logarithmic axes equal ratios lie equal distances apart: 10 halfway between 1 and 100, and
// axes that end at powers of ten (y) or at the data (x) put the first and last points on the
// plot's corners. The same data on linear axes puts 10 near the bottom.
TEST(ChartBuilder, LogAxesPlaceEqualRatiosEqualDistancesApart) {
    TChartData d;
    d.LogX = d.LogY = true;
    d.Lines = {Line("", {0.1, 1, 10}, {1, 10, 100})};
    const QSize size(500, 400);
    const QRectF plot = PictureLayout({d}, 1, size).Plots.value(0);
    const QPolygonF log = DrawnLine(RenderChartSvg(d, size));
    ASSERT_EQ(log.size(), 3) << RenderChartSvg(d, size).toStdString();
    EXPECT_NEAR(log[0].x(), plot.left(), 0.6);
    EXPECT_NEAR(log[0].y(), plot.bottom(), 0.6);
    EXPECT_NEAR(log[2].x(), plot.right(), 0.6);
    EXPECT_NEAR(log[2].y(), plot.top(), 0.6);
    EXPECT_NEAR(log[1].x(), (log[0].x() + log[2].x()) / 2, 0.6);
    EXPECT_NEAR(log[1].y(), (log[0].y() + log[2].y()) / 2, 0.6);

    d.LogX = d.LogY = false;
    const QPolygonF linear = DrawnLine(RenderChartSvg(d, size));
    ASSERT_EQ(linear.size(), 3);
    EXPECT_GT(linear[1].y(), linear[0].y() - (linear[0].y() - linear[2].y()) / 5) << "10 of 100 lies low";

    // A band's ends are placed on the same scale: a band from 1 to 100 around 10 spans the plot.
    d.LogY = true;
    d.Spread = TSpread::Band;
    d.Lines = {Line("", {1, 2}, {10, 10}, {1, 1}, {100, 100})};
    std::unique_ptr<QChart> chart(BuildChart(d));
    auto* ay = qobject_cast<QLogValueAxis*>(chart->axes(Qt::Vertical).front());
    ASSERT_NE(ay, nullptr);
    EXPECT_NEAR(ay->min(), 1, 1e-6);
    EXPECT_NEAR(ay->max(), 100, 1e-6);
}

// Only data that is above 0 everywhere it is drawn gets a logarithmic axis; a refused axis stays
// linear, and a chart that changes its mind swaps the axis and keeps its lines attached.
TEST(ChartBuilder, LogAxesOnlyWhereEveryValueIsAboveZero) {
    const double nan = std::nan("");
    struct TCase {
        const char* Name;
        TChartLine Line;
        TSpread Spread;
        bool Hidden, X, Y;
    } cases[] = {
        {"all positive", Line("", {1, 2}, {3, 4}), TSpread::None, false, true, true},
        {"a zero", Line("", {1, 2}, {0, 4}), TSpread::None, false, true, false},
        {"a negative", Line("", {1, 2}, {-3, 4}), TSpread::None, false, true, false},
        {"x from 0", Line("", {0, 2}, {3, 4}), TSpread::None, false, false, true},
        {"a band to 0", Line("", {1, 2}, {3, 4}, {0, 3}, {4, 5}), TSpread::Band, false, true, false},
        {"a band not drawn", Line("", {1, 2}, {3, 4}, {0, 3}, {4, 5}), TSpread::None, false, true, true},
        {"a bar below 0", Line("", {1, 2}, {3, 4}, {-1, 3}, {5, 5}), TSpread::ErrorBars, false, true, false},
        {"no interval", Line("", {1, 2}, {3, 4}, {nan, 3}, {nan, 5}), TSpread::ErrorBars, false, true, true},
        {"a hidden zero", Line("", {1, 2}, {0, 4}), TSpread::None, true, true, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TChartData d;
        d.LogX = d.LogY = true;
        d.Spread = c.Spread;
        d.Lines = {Line("a", {1, 2}, {5, 6}), c.Line};
        d.Lines[1].Hidden = c.Hidden;
        EXPECT_EQ(LogXFits(d), c.X);
        EXPECT_EQ(LogYFits(d), c.Y);
        std::unique_ptr<QChart> chart(BuildChart(d));
        EXPECT_EQ(qobject_cast<QLogValueAxis*>(chart->axes(Qt::Horizontal).front()) != nullptr, c.X);
        EXPECT_EQ(qobject_cast<QLogValueAxis*>(chart->axes(Qt::Vertical).front()) != nullptr, c.Y);
        EXPECT_EQ(chart->axes().size(), 2);
    }
    EXPECT_FALSE(LogYFits(TChartData())) << "nothing to draw";

    TChartData d;
    d.Lines = {Line("a", {1, 2}, {0, 6}), Line("b", {1, 2}, {5, 60})};
    d.LogY = true;
    std::unique_ptr<QChart> chart(BuildChart(d));
    EXPECT_NE(qobject_cast<QValueAxis*>(chart->axes(Qt::Vertical).front()), nullptr);
    d.Lines[0].Y[0] = 0.5;
    UpdateChart(chart.get(), d);
    QAbstractAxis* ay = chart->axes(Qt::Vertical).front();
    ASSERT_NE(qobject_cast<QLogValueAxis*>(ay), nullptr);
    EXPECT_NEAR(AxisScale(ay).Min, 0.1, 1e-6);
    EXPECT_NEAR(AxisScale(ay).Max, 100, 1e-6);
    ASSERT_EQ(ChartLines(chart.get()).size(), 2);
    for (QLineSeries* line : ChartLines(chart.get())) {
        EXPECT_TRUE(line->attachedAxes().contains(ay));
        EXPECT_EQ(line->attachedAxes().size(), 2);
    }
    EXPECT_EQ(ChartLines(chart.get())[1]->at(1), QPointF(2, 60));
    d.LogY = false;
    UpdateChart(chart.get(), d);
    EXPECT_NE(qobject_cast<QValueAxis*>(chart->axes(Qt::Vertical).front()), nullptr);
    EXPECT_EQ(chart->axes().size(), 2);
    EXPECT_EQ(ChartLines(chart.get()).size(), 2);
}

// Axes: a parameter's axis ends at its data; turns and counts get whole ticks.
TEST(ChartBuilder, AParameterAxisEndsAtItsDataAndCountsStayWhole) {
    TChartData d;
    d.Markers = true;
    d.WholeY = true;
    d.Lines = {Line("", {0.1, 1, 10, 100}, {2, 3, 3, 4})};
    std::unique_ptr<QChart> chart(BuildChart(d));
    chart->setGeometry(0, 0, 600, 400);
    auto* ax = static_cast<QValueAxis*>(chart->axes(Qt::Horizontal).front());
    auto* ay = static_cast<QValueAxis*>(chart->axes(Qt::Vertical).front());
    EXPECT_EQ(ax->min(), 0.1);
    EXPECT_EQ(ax->max(), 100);
    EXPECT_EQ(ay->labelFormat(), QString("%.0f"));
    const double yStep = (ay->max() - ay->min()) / (ay->tickCount() - 1);
    EXPECT_GE(yStep, 1) << "no tick between two whole numbers";
}

}  // namespace
}  // namespace quorvath

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
