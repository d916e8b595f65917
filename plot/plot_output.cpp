// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
#include "plot/plot_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "charts/chart_builder.h"
#include "charts/sweep_charts.h"

namespace quorvath {

namespace {

std::string Bytes(const QByteArray& a) { return std::string(a.constData(), static_cast<std::size_t>(a.size())); }

const char* const Extensions[] = {".png", ".svg", ".csv"};

// The hidden files of a set being written carry the host and process that write them: a file
// ".NAME.plot-HOST-PID-XXXXXX" per chart file, and once all of them are written a list of the
// renames still to do, ".quorvath-plot-set-HOST-PID" (first written as "...PID.new").
std::string HostTag() {
    char host[256] = "";
    gethostname(host, sizeof host - 1);
    for (char* c = host; *c; ++c)
        if (*c == '/' || *c == '-') *c = '_';
    return host;
}

const std::string SetListPrefix = ".quorvath-plot-set-";

// The process of a hidden file of this host ("...-HOST-PID..." after `prefix`), or 0.
long long OwnerOf(const std::string& name, const std::string& prefix) {
    if (name.compare(0, prefix.size(), prefix) != 0) return 0;
    long long pid = 0;
    const auto res = std::from_chars(name.data() + prefix.size(), name.data() + name.size(), pid);
    return res.ec == std::errc{} && pid > 0 && pid <= INT_MAX ? pid : 0;
}

bool Gone(long long pid) { return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

// What a run of this host that was killed left in `dir`: a set whose files were all written is
// renamed into place as it would have been (so the folder holds one whole set), and hidden files
// of a set still being written are removed. Runs that go on, and other hosts' runs, are left be.
void FinishDeadRuns(const std::string& dir) {
    const std::string host = HostTag();
    const std::string listPrefix = SetListPrefix + host + "-";
    std::error_code ec;
    std::vector<std::filesystem::path> lists, temps;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (const long long pid = OwnerOf(name, listPrefix); pid > 0 && Gone(pid)) {
            lists.push_back(entry.path());
            continue;
        }
        const std::size_t tag = name.rfind(".plot-" + host + "-");
        if (name[0] == '.' && tag != std::string::npos) {
            const long long pid = OwnerOf(name.substr(tag), ".plot-" + host + "-");
            if (pid > 0 && Gone(pid)) temps.push_back(entry.path());
        }
    }
    for (const auto& list : lists) {
        if (list.extension() != ".new") {
            std::ifstream in(list);
            std::string temp, target;
            while (std::getline(in, temp, '\t') && std::getline(in, target))
                std::rename((dir + "/" + temp).c_str(), (dir + "/" + target).c_str());
        }
        unlink(list.c_str());
    }
    for (const auto& temp : temps) unlink(temp.c_str());
}

bool WriteAllTo(int fd, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

const int StopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The routing of RouteStopSignals: whether a set is being written, and the first stop signal
// that came meanwhile.
struct TStopRoute {
    std::mutex Lock;
    bool Routed = false;
    bool Writing = false;
    int Pending = 0;
};
TStopRoute StopRoute;

sigset_t StopSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : StopSignals) sigaddset(&set, sig);
    return set;
}

// Ends the program by `sig` with its default action, so the caller sees the usual status.
[[noreturn]] void EndBySignal(int sig) {
    std::signal(sig, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    raise(sig);
    _exit(128 + sig);
}

// Holds the signals that end a run from its construction to its end: one that comes meanwhile
// ends the program only once the set is whole again. Where the signals are routed, it marks the
// set as being written; elsewhere it blocks them in the calling thread.
class TSignalsHeld {
   public:
    TSignalsHeld() {
        const std::lock_guard lock(StopRoute.Lock);
        if (StopRoute.Routed) {
            StopRoute.Writing = true;
            return;
        }
        const sigset_t stop = StopSet();
        pthread_sigmask(SIG_BLOCK, &stop, &Old_);
        Blocked_ = true;
    }
    ~TSignalsHeld() {
        if (Blocked_) {
            pthread_sigmask(SIG_SETMASK, &Old_, nullptr);
            return;
        }
        const std::lock_guard lock(StopRoute.Lock);
        StopRoute.Writing = false;
        if (StopRoute.Pending != 0) EndBySignal(StopRoute.Pending);
    }
    TSignalsHeld(const TSignalsHeld&) = delete;
    TSignalsHeld& operator=(const TSignalsHeld&) = delete;

   private:
    sigset_t Old_;
    bool Blocked_ = false;
};

// The files as one set in `dir`, safe against a kill at any point: each to a hidden file, then
// the list of renames (itself written whole, then named), then the renames. A run killed before
// the list is named leaves the earlier set and hidden files the next run removes; one killed
// after has its renames done by the next run.
// The contents of file `i` of a set, made only when it is written, so that a set larger than the
// memory at hand is written a file at a time.
using TFileMaker = std::function<std::string(std::size_t)>;

std::optional<std::string> WriteSet(const std::string& dir, const std::vector<std::string>& paths,
                                    const TFileMaker& make) {
    FinishDeadRuns(dir);
    const TSignalsHeld held;
    const std::string tag = ".plot-" + HostTag() + "-" + std::to_string(getpid()) + "-XXXXXX";
    const std::string list = dir + "/" + SetListPrefix + HostTag() + "-" + std::to_string(getpid());
    std::vector<std::string> temps;
    auto fail = [&](const std::string& path, int error) {
        for (const std::string& t : temps) unlink(t.c_str());
        unlink((list + ".new").c_str());
        return "cannot write '" + path + "': " + std::strerror(error);
    };
    try {
        const mode_t mask = umask(0);
        umask(mask);
        std::string listText;
        for (std::size_t i = 0; i < paths.size(); ++i) {
            const std::filesystem::path target(paths[i]);
            std::string temp = (target.parent_path() / ("." + target.filename().string() + tag)).string();
            const int fd = mkstemp(temp.data());
            if (fd < 0) return fail(paths[i], errno);
            temps.push_back(temp);
            errno = 0;
            if (fchmod(fd, 0666 & ~mask) != 0 || !WriteAllTo(fd, make(i))) {
                const int error = errno ? errno : EIO;
                close(fd);
                return fail(paths[i], error);
            }
            if (close(fd) != 0) return fail(paths[i], errno);
            listText += std::filesystem::path(temp).filename().string() + "\t" + target.filename().string() + "\n";
        }
        // A folder in the way would stop the renames halfway: found before any.
        for (const std::string& path : paths) {
            struct stat st;
            if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return fail(path, EISDIR);
        }
        const int fd = open((list + ".new").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) return fail(list, errno);
        const bool listed = WriteAllTo(fd, listText);
        const int error = errno;
        if (close(fd) != 0 || !listed) return fail(list, listed ? errno : error);
        if (std::rename((list + ".new").c_str(), list.c_str()) != 0) return fail(list, errno);
    } catch (...) {  // memory that ran out: the earlier set stays, no hidden file either
        fail("", 0);
        throw;
    }
    // From here the set is as good as renamed: a run killed now has it finished by the next.
    for (std::size_t i = 0; i < paths.size(); ++i)
        if (std::rename(temps[i].c_str(), paths[i].c_str()) != 0) {
            const int error = errno;
            temps.erase(temps.begin(), temps.begin() + static_cast<std::ptrdiff_t>(i));
            unlink(list.c_str());
            return fail(paths[i], error);
        }
    unlink(list.c_str());
    return std::nullopt;
}

}  // namespace

std::vector<std::string> PlotFilePaths(const std::vector<TPlotChart>& charts, const std::string& dir) {
    std::vector<std::string> paths;
    for (const TPlotChart& c : charts)
        for (const char* extension : Extensions) paths.push_back(dir + "/" + c.Name + extension);
    return paths;
}

std::optional<std::string> CheckInputKept(const std::string& input, const std::vector<std::string>& paths) {
    struct stat in;
    if ((input == "-" ? fstat(STDIN_FILENO, &in) : stat(input.c_str(), &in)) != 0 || !S_ISREG(in.st_mode))
        return std::nullopt;
    for (const std::string& path : paths) {
        struct stat out;
        if (stat(path.c_str(), &out) == 0 && out.st_dev == in.st_dev && out.st_ino == in.st_ino)
            return "the output '" + path + "' is the input file" + (input == "-" ? "" : " '" + input + "'") +
                   "; choose another --out folder";
    }
    return std::nullopt;
}

std::vector<TPlotFile> RenderPlotFiles(const std::vector<TPlotChart>& charts, QSize size, const std::string& dir,
                                       const TProvenance& provenance) {
    const std::vector<std::string> paths = PlotFilePaths(charts, dir);
    std::vector<TPlotFile> files;
    // Two points per pixel column, the lowest and the highest, draw the same picture as all of them.
    const std::size_t points = 2 * static_cast<std::size_t>(size.width());
    for (std::size_t i = 0; i < charts.size(); ++i) {
        const TChartData thin = ThinnedForScreen(charts[i].Chart, points);
        files.push_back({paths[3 * i], Bytes(RenderChartPng(thin, size, provenance))});
        files.push_back({paths[3 * i + 1], Bytes(RenderChartSvg(thin, size, provenance))});
        files.push_back({paths[3 * i + 2], charts[i].TableFromChart ? ChartTable(charts[i].Chart) : charts[i].Csv});
        if (!provenance.Empty())
            files.push_back({SidecarPath(paths[3 * i + 2]), ProvenanceJson(provenance, charts[i].Name + ".csv")});
    }
    return files;
}

namespace {

std::optional<std::string> MakeFolder(const std::string& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (!std::filesystem::is_directory(dir))
        return "cannot make the folder '" + dir + "'" + (ec ? ": " + ec.message() : std::string());
    return std::nullopt;
}

}  // namespace

void RouteStopSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : StopSignals) {
        struct sigaction now {};
        if (sigaction(sig, nullptr, &now) == 0 && now.sa_handler != SIG_IGN) sigaddset(&set, sig);
    }
    if (sigisemptyset(&set)) return;
    // Blocked here, before any other thread exists, the signals stay blocked in every thread
    // started later (a thread inherits its creator's mask) and reach only the waiting one.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    {
        const std::lock_guard lock(StopRoute.Lock);
        StopRoute.Routed = true;
    }
    std::thread([set] {
        for (;;) {
            int sig = 0;
            if (sigwait(&set, &sig) != 0) continue;
            const std::lock_guard lock(StopRoute.Lock);
            if (!StopRoute.Writing) EndBySignal(sig);
            if (StopRoute.Pending == 0) StopRoute.Pending = sig;
        }
    }).detach();
}

std::optional<std::string> WritePlotFiles(const std::string& dir, const std::vector<TPlotFile>& files) {
    if (auto err = MakeFolder(dir)) return err;
    std::vector<std::string> paths;
    for (const TPlotFile& f : files) paths.push_back(f.Path);
    return WriteSet(dir, paths, [&files](std::size_t i) { return files[i].Bytes; });
}

std::optional<std::string> DrawAndWritePlotFiles(std::vector<TPlotChart> charts, QSize size, const std::string& dir,
                                                 const TProvenance& provenance) {
    if (auto err = MakeFolder(dir)) return err;
    const std::size_t each = provenance.Empty() ? 3 : 4;  // PNG, SVG, CSV and its JSON
    std::vector<std::string> paths;
    const std::vector<std::string> chartPaths = PlotFilePaths(charts, dir);
    for (std::size_t i = 0; i < charts.size(); ++i) {
        for (std::size_t k = 0; k < 3; ++k) paths.push_back(chartPaths[3 * i + k]);
        if (each == 4) paths.push_back(SidecarPath(chartPaths[3 * i + 2]));
    }
    const std::size_t points = 2 * static_cast<std::size_t>(size.width());
    TChartData thin;
    return WriteSet(dir, paths, [&](std::size_t i) -> std::string {
        TPlotChart& chart = charts[i / each];
        switch (i % each) {
            case 0:
                thin = ThinnedForScreen(chart.Chart, points);
                return Bytes(RenderChartPng(thin, size, provenance));
            case 1:
                return Bytes(RenderChartSvg(thin, size, provenance));
            case 2: {
                thin = TChartData();
                std::string table = chart.TableFromChart ? ChartTable(chart.Chart) : std::move(chart.Csv);
                chart.Chart = TChartData();
                return table;
            }
            default:
                return ProvenanceJson(provenance, chart.Name + ".csv");
        }
    });
}

}  // namespace quorvath
