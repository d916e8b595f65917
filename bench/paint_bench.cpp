// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// Speed of the window: a full board paint on the image, batches played by the window (statistics
// file included) with the charts window closed and open, the charts refresh, the engine alone, and
// timer-driven play with the paint events it causes. Runs offscreen by default.
#include <benchmark/benchmark.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QtCharts/QValueAxis>
#include <functional>
#include <memory>

#include "app/application.h"
#include "app/chart_view.h"
#include "app/charts_window.h"
#include "app/image.h"
#include "app/main_window.h"
#include "display/board.h"
#include "display/qt_canvas.h"
#include "engine/engine.h"

using namespace quorvath;

namespace {

std::unique_ptr<TWorld> PlayedWorld(int turns) {
    auto w = std::make_unique<TWorld>();
    ClearWorld(*w);
    w->Params = DefaultParams();
    BuildWorld(*w, 7, TWorldSetup{});
    for (int t = 0; t < turns; ++t) PlayTurn(*w);
    return w;
}

// One paint of the board at the window's normal size; args: labels, histograms.
void BM_PaintBoard(benchmark::State& state) {
    auto w = PlayedWorld(50);
    QImage image(807, 683, QImage::Format_RGB32);
    const QFont font = WindowFont();
    TBoardView view;
    view.Width = image.width();
    view.Height = image.height();
    view.Background = 0xEFEFEF;
    view.ShowLabels = state.range(0) != 0;
    view.ShowHistograms = state.range(1) != 0;
    for (auto _ : state) {
        TQtCanvas canvas(image, font);
        PaintBoard(canvas, *w, view);
    }
    benchmark::DoNotOptimize(image.constBits());
}
BENCHMARK(BM_PaintBoard)->Args({0, 0})->Args({1, 1})->Unit(benchmark::kMillisecond);

// 300 turns of the engine alone, the baseline of the window's batch.
void BM_Engine300(benchmark::State& state) {
    std::uint32_t seed = 1;
    for (auto _ : state) {
        state.PauseTiming();
        auto w = std::make_unique<TWorld>();
        ClearWorld(*w);
        w->Params = DefaultParams();
        BuildWorld(*w, seed++, TWorldSetup{});
        state.ResumeTiming();
        for (int t = 0; t < 300; ++t) benchmark::DoNotOptimize(PlayTurn(*w));
    }
}
BENCHMARK(BM_Engine300)->Unit(benchmark::kMillisecond);

// Runs the event loop until the charts window shows the world of now, every chart painted.
void SettleCharts(TChartsWindow& charts) {
    while (charts.isVisible() && !charts.Painted()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Counts the moves of the axes of the world's charts: each lays the axis out again.
int* CountAxisMoves(TChartsWindow& charts) {
    static int moves = 0;
    for (int k = 0; k < StatColumnCount; ++k)
        for (QAbstractAxis* axis : charts.WorldChart(k)->chart()->axes())
            QObject::connect(static_cast<QValueAxis*>(axis), &QValueAxis::rangeChanged, [] { ++moves; });
    return &moves;
}

// A press of "Ход" with the batch armed at N: N turns, N statistics lines, and the events that
// follow until the board shows the end. A batch longer than the window's event interval also
// answers events while it runs, and with the charts window open refreshes its charts then. Args:
// N; whether the charts window is open; whether every press starts from another world (seeds 7,
// 8, 9, ...: the y axes move when the values leave their range or fill less than half of it) or
// from the same one. Timed: the press until the board is painted; "charts ms": how long after
// that the charts window shows the end too, every chart laid out and painted.
void BM_WindowBatch(benchmark::State& state) {
    const int turns = static_cast<int>(state.range(0));
    const bool charts = state.range(1) != 0;
    const bool newSeeds = state.range(2) != 0;
    QTemporaryDir dir;
    const QString old = QDir::currentPath();
    QDir::setCurrent(dir.path());
    double chartsNs = 0;
    {
        TMainWindow form;
        form.resize(1047, 768);
        form.show();
        form.cellLabelsCheckBox->setChecked(true);
        form.histogramsCheckBox->setChecked(true);
        form.batchCheckBox->setChecked(true);
        form.batchCountEdit->setText(QString::number(turns));
        if (charts) form.Charts->Open();
        const int* moves = CountAxisMoves(*form.Charts);
        const int movesBefore = *moves;
        QElapsedTimer clock;
        qint64 boardShown = -1;
        const std::function<void()> paint = form.boardImage->OnPaint;
        form.boardImage->OnPaint = [&] {
            paint();
            if (boardShown < 0 && form.World->TurnCount == turns) boardShown = clock.nsecsElapsed();
        };
        std::uint32_t seed = 7;
        for (auto _ : state) {
            form.NewWorld();
            BuildWorld(*form.World, newSeeds ? seed++ : seed, TWorldSetup{});
            if (charts) SettleCharts(*form.Charts);
            QCoreApplication::processEvents();
            boardShown = -1;
            clock.start();
            form.PlayTurn();
            while (boardShown < 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (charts) SettleCharts(*form.Charts);
            QCoreApplication::processEvents();
            chartsNs += static_cast<double>(clock.nsecsElapsed() - boardShown);
            state.SetIterationTime(static_cast<double>(boardShown) / 1e9);
        }
        if (form.World->TurnCount != turns) state.SkipWithError("the batch did not reach its count");
        state.counters["axis moves"] = benchmark::Counter(*moves - movesBefore, benchmark::Counter::kAvgIterations);
        form.boardImage->OnPaint = paint;
    }
    QDir::setCurrent(old);
    state.counters["turns/s"] = benchmark::Counter(turns, benchmark::Counter::kIsIterationInvariantRate);
    if (charts) state.counters["charts ms"] = benchmark::Counter(chartsNs / 1e6, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WindowBatch)
    ->UseManualTime()
    ->Args({300, 0, 0})
    ->Args({300, 1, 0})
    ->Args({300, 1, 1})
    ->Args({3000, 0, 0})
    ->Args({3000, 1, 0})
    ->Args({3000, 1, 1})
    ->Args({20000, 0, 0})
    ->Args({20000, 1, 1})
    ->Unit(benchmark::kMillisecond);

// The charts window's refresh at the end of a batch of N turns of a new world, until every chart
// is painted. The worlds alternate between N turns of seed 7 and N / 3 turns of seed 8, so that
// the turn axes move at every refresh, and the value axes when their range no longer suits.
void BM_ChartsRefresh(benchmark::State& state) {
    const int turns = static_cast<int>(state.range(0));
    std::vector<TStatsLine> worlds[2];
    TParams params = DefaultParams();
    for (int i = 0; i < 2; ++i) {
        auto w = std::make_unique<TWorld>();
        ClearWorld(*w);
        w->Params = params;
        BuildWorld(*w, 7 + i, TWorldSetup{});
        for (int t = 0; t < (i == 0 ? turns : turns / 3); ++t) worlds[i].push_back(PlayTurn(*w));
    }
    TChartsWindow charts(nullptr);
    charts.Open();
    const int* moves = CountAxisMoves(charts);
    const int movesBefore = *moves;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<TStatsLine>& lines = worlds[n++ % 2];
        charts.WorldBuilt(7, params);
        SettleCharts(charts);
        for (const TStatsLine& line : lines) charts.TurnPlayed(line);
        state.ResumeTiming();
        charts.RefreshNow();
        SettleCharts(charts);
    }
    state.counters["axis moves"] = benchmark::Counter(*moves - movesBefore, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ChartsRefresh)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);

// Timer-driven play: one tick (a turn, its statistics line, its paint) and the paint events that
// follow it, as the auto-run plays them; args: labels and histograms shown.
void BM_TimerTurn(benchmark::State& state) {
    QTemporaryDir dir;
    const QString old = QDir::currentPath();
    QDir::setCurrent(dir.path());
    {
        TMainWindow form;
        form.resize(1047, 768);
        form.show();
        QCoreApplication::processEvents();
        form.cellLabelsCheckBox->setChecked(state.range(0) != 0);
        form.histogramsCheckBox->setChecked(state.range(0) != 0);
        int turns = 0;
        for (auto _ : state) {
            if (turns++ % 200 == 0) {
                state.PauseTiming();
                form.NewWorld();
                BuildWorld(*form.World, 7, TWorldSetup{});
                QCoreApplication::processEvents();
                state.ResumeTiming();
            }
            form.AutoRunTick();
            QCoreApplication::processEvents();
        }
    }
    QDir::setCurrent(old);
}
BENCHMARK(BM_TimerTurn)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
