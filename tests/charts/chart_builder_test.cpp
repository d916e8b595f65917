// SPDX-License-Identifier: GPL-3.0-or-later
// The chart builder offscreen: the series a description makes, updates that keep them, the axes
// following the data, and exports that write whole files or none.
#include "charts/chart_builder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QValueAxis>
#include <filesystem>
#include <memory>

namespace quorvath {
namespace {

namespace fs = std::filesystem;

TChartData TwoBands() {
    TChartData d;
    d.Title = "Средний ВВП";
    d.XTitle = "Ход";
    d.WholeX = true;
    d.Spread = TSpread::Band;
    d.Lines = {{"g = 1", {1, 2, 3}, {10, 11, 12}, {9, 10, 11}, {11, 12, 13}},
               {"g = 2", {1, 2, 3}, {20, 21, 22}, {19, 20, 21}, {21, 22, 23}}};
    return d;
}

int CountRole(QChart* chart, bool area) {
    int n = 0;
    for (QAbstractSeries* s : chart->series()) n += (qobject_cast<QAreaSeries*>(s) != nullptr) == area;
    return n;
}

TEST(ChartBuilder, BuildsOneLineAndOneBandPerCombination) {
    std::unique_ptr<QChart> chart(BuildChart(TwoBands()));
    ASSERT_EQ(ChartLines(chart.get()).size(), 2);
    EXPECT_EQ(CountRole(chart.get(), true), 2);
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
    d.Lines = {{"", {1, 2, 3}, {5, 6, 7}, {4, std::nan(""), 6}, {6, std::nan(""), 8}}};
    std::unique_ptr<QChart> chart(BuildChart(d));
    EXPECT_EQ(ChartLines(chart.get()).size(), 1);
    EXPECT_EQ(chart->series().size(), 1 + 2);  // the line and two bars
    EXPECT_FALSE(chart->legend()->isVisible());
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

}  // namespace
}  // namespace quorvath

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
