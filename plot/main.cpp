// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// quorvath-plot: charts from files, for servers and scripts: a sweep's per-turn means with their
// percentile bands, or values at one turn against a parameter, or one world's statistics, as PNG,
// SVG and CSV. Needs no display.
#include <unistd.h>

#include <QApplication>
#include <QtGlobal>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "plot/plot_output.h"
#include "version/version.h"

using namespace quorvath;

namespace {

std::terminate_handler DefaultTerminate = nullptr;

// Qt's painters allocate as they end, in their destructors: memory that runs out there ends the
// program through std::terminate instead of reaching main's handler. It is the same out of memory
// as any other: the earlier set stays whole, and the hidden files of the set being written, which
// carry this process's id, are removed by the next run into the folder.
[[noreturn]] void OnTerminate() {
    if (const std::exception_ptr e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::bad_alloc&) {
            static const char text[] = "quorvath-plot: out of memory\n";
            [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, text, sizeof text - 1);
            _exit(1);
        } catch (...) {
        }
    }
    DefaultTerminate();
    std::abort();
}

int Fail(int code, const std::string& text) {
    std::fprintf(stderr, "quorvath-plot: %s\n", text.c_str());
    return code;
}

QtMessageHandler QtDefaultHandler = nullptr;

// Qt's note about a missing runtime folder says nothing to a user of a command-line tool.
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtDebugMsg || type == QtInfoMsg || message.contains(QLatin1String("XDG_RUNTIME_DIR"))) return;
    QtDefaultHandler(type, context, message);
}

int Main(int argc, char** argv) {
    // A file-size limit (ulimit -f) fails a write with EFBIG, handled as a full disk (the earlier
    // set kept whole), instead of killing the tool between its files.
    std::signal(SIGXFSZ, SIG_IGN);
    RouteStopSignals();
    DefaultTerminate = std::set_terminate(OnTerminate);
    TPlotOptions opt;
    if (auto err = ParsePlotOptions(std::vector<std::string>(argv + 1, argv + argc), opt)) return Fail(2, *err);
    if (opt.Help || opt.Version) {
        // A text that could not be written (a full disk, a closed pipe) fails, as in coreutils.
        errno = EIO;
        const std::string text = opt.Help ? PlotUsage() : VersionText("quorvath-plot");
        if (std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0) return 0;
        return Fail(1, std::string("cannot write to standard output: ") + std::strerror(errno));
    }

    // Everything is read and checked before anything is drawn or written.
    TPlotInput input;
    if (auto err = ReadPlotInput(opt.Input, input)) return Fail(2, *err);
    std::vector<TPlotChart> charts;
    if (auto err = PlanCharts(opt, input, charts)) return Fail(2, *err);
    if (auto err = CheckInputKept(opt.Input, PlotFilePaths(charts, opt.OutDir))) return Fail(2, *err);
    for (const std::string& w : LogScaleWarnings(charts))
        std::fprintf(stderr, "quorvath-plot: warning: %s\n", w.c_str());

    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QtDefaultHandler = qInstallMessageHandler(QuietHandler);
    int qtArgc = 1;  // Qt must not take the tool's arguments for its own
    QApplication app(qtArgc, argv);

    const int turn = opt.By.empty() ? 0 : opt.Turn > 0 ? opt.Turn : input.Sweep.LastTurn;
    TProvenance provenance = InputProvenance(opt.Input, input, turn, "quorvath-plot");
    if (!opt.Only.empty()) provenance.Fields.push_back({"shown", "Показаны", opt.Only});
    input = TPlotInput();  // the charts hold what is drawn: the rows are no longer needed
    if (auto err = DrawAndWritePlotFiles(std::move(charts), QSize(opt.Width, opt.Height), opt.OutDir, provenance))
        return Fail(1, *err);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Main(argc, argv);
    } catch (const std::bad_alloc&) {
        // The files are written as a set, whole or not at all: nothing is left half written.
        return Fail(1, "out of memory");
    }
}
