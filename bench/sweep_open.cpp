// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// How the charts window opens a large sweep file on its "Серия" page: the time from the request
// to the charts shown, the longest time the window's event loop went without answering until
// they were painted (the file is read on its own thread; the charts are laid out on the window's),
// and what painting the six charts again takes. Run under /usr/bin/time -v for the peak memory;
// bench/sweep_load.sh runs it beside quorvath-plot. Usage: sweep_open FILE
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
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
    qint64 longest = 0, read = 0;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, sinceTick.elapsed());
        sinceTick.restart();
    });
    // The window's own event loop, sleeping between events as a window on screen does; it ends
    // half a second after the load, once the charts have been laid out and painted.
    QEventLoop loop;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (charts.Loading()) return;
        if (read == 0) read = total.elapsed();
        if (total.elapsed() > read + 500) loop.quit();
    });
    total.start();
    sinceTick.start();
    tick.start();
    watch.start();
    charts.StartOpenSweep(QString::fromLocal8Bit(argv[1]));
    loop.exec();
    tick.stop();
    // The charts are painted once more, whole, as a window brought to the front would be.
    QElapsedTimer paint;
    paint.start();
    for (int k = 0; k < 6; ++k) charts.SweepChart(k)->grab();
    const qint64 painted = paint.elapsed();
    std::printf(
        "lines %zu, read and charts built %lld ms, longest the window did not answer %lld ms, six charts painted "
        "again in %lld ms\n",
        charts.SweepChart(0)->Data().Lines.size(), static_cast<long long>(read), static_cast<long long>(longest),
        static_cast<long long>(painted));
    return charts.SweepChart(0)->Data().Lines.empty() ? 1 : 0;
}
