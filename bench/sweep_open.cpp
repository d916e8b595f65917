// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// How the charts window opens a large sweep file on its "Серия" page: the time from the request
// to the charts shown, and the longest time the window's event loop went without answering until
// then (the file is read on its own thread; the charts are built on the window's). Run under /usr/bin/time -v for the
// peak memory; bench/sweep_load.sh runs it beside quorvath-plot. Usage: sweep_open FILE
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>

#include "app/chart_view.h"
#include "app/charts_window.h"

using namespace quorvath;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: sweep_open FILE\n");
        return 2;
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QWidget owner;
    TChartsWindow charts(&owner);
    charts.resize(1200, 900);
    charts.Open();
    QApplication::processEvents();

    QElapsedTimer total, sinceTick;
    qint64 longestReading = 0;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longestReading = std::max(longestReading, sinceTick.elapsed());
        sinceTick.restart();
    });
    total.start();
    sinceTick.start();
    tick.start();
    charts.StartOpenSweep(QString::fromLocal8Bit(argv[1]));
    while (charts.Loading()) QApplication::processEvents(QEventLoop::AllEvents, 20);
    const qint64 read = total.elapsed();
    // The tick after the charts were built counts the time they took on the window's thread.
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    tick.stop();
    // The charts are painted once, as a window on screen would.
    for (int k = 0; k < 6; ++k) charts.SweepChart(k)->grab();
    const qint64 shown = total.elapsed();
    std::printf(
        "lines %zu, read and charts built %lld ms, painted %lld ms, longest the window did not answer %lld ms\n",
        charts.SweepChart(0)->Data().Lines.size(), static_cast<long long>(read), static_cast<long long>(shown),
        static_cast<long long>(longestReading));
    return charts.SweepChart(0)->Data().Lines.empty() ? 1 : 0;
}
