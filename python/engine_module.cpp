// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// quorvath._engine: the engine and the batch tool's sweep for Python. It takes the batch tool's
// own option words (the package quorvath builds them from keyword arguments), so values are
// checked and sweeps are numbered exactly as on the command line, and hands back plain columns
// (numpy arrays) that the package turns into DataFrames.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <cfloat>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "batch/design.h"
#include "batch/options.h"
#include "batch/parameters.h"
#include "batch/provenance_file.h"
#include "batch/sweep.h"
#include "batch/sweep_plan.h"
#include "batch/trace.h"
#include "engine/engine.h"
#include "version/version.h"
#include "world/world_file.h"

namespace py = pybind11;
using namespace quorvath;

namespace {

// How often a waiting call looks at Ctrl-C and redraws the progress bar.
constexpr std::chrono::milliseconds PollInterval{100};
// Turns a world plays between two looks at Ctrl-C.
constexpr long TurnsBetweenChecks = 256;

// The batch tool's warnings of values outside their parameters' ranges, as Python warnings.
void Warn(TBatchOptions& opt) {
    for (const std::string& warning : opt.Warnings)
        if (PyErr_WarnEx(PyExc_UserWarning, warning.c_str(), 2) != 0) throw py::error_already_set();
    opt.Warnings.clear();
}

// The options of the words, or a ValueError with the batch tool's message.
TBatchOptions OptionsOf(const std::vector<std::string>& args) {
    TBatchOptions opt;
    if (auto err = ParseBatchOptions(args, opt)) throw py::value_error(*err);
    Warn(opt);
    return opt;
}

// Raises KeyboardInterrupt (or whatever a signal handler raised) if a signal came.
void CheckSignals() {
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
}

// The names of a CSV header line.
std::vector<std::string> HeaderNames(const std::string& header) {
    std::vector<std::string> names;
    std::stringstream in(header.substr(0, header.find('\n')));
    for (std::string name; std::getline(in, name, ',');) names.push_back(name);
    return names;
}

// The statistics columns by name: the value of the line, the states after its actions aside.
bool StatValue(const std::string& name, const TStatsLine& s, double& out) {
    if (name == "mean_gdp")
        out = s.MeanGdp;
    else if (name == "gdp_per_head")
        out = s.GdpPerHead;
    else if (name == "mean_altruism")
        out = s.MeanAltruism;
    else if (name == "population")
        out = s.Population;
    else if (name == "dispersion")
        out = s.Dispersion;
    else
        return false;
    return true;
}

int ParamIndex(const std::string& column) {
    for (int k = 0; k < ParamOptionCount; ++k)
        if (column == ParamOptions[k].Column) return k;
    return -1;
}

// Columns of n rows, one per header name: int64 for whole numbers, float64 for reals. `rowOf(i)`
// gives what row i is made of; `whole` and `real` read a column's value from it.
template <typename TRowOf, typename TWhole, typename TReal>
py::list Columns(const std::vector<std::string>& names, std::size_t n, TRowOf rowOf, TWhole whole, TReal real) {
    py::list columns;
    for (const std::string& name : names) {
        const int k = ParamIndex(name);
        double probe;
        const bool isReal = (k >= 0 && ParamOptions[k].Real) || StatValue(name, TStatsLine{}, probe);
        if (isReal) {
            py::array_t<double> a(static_cast<py::ssize_t>(n));
            double* out = a.mutable_data();
            for (std::size_t i = 0; i < n; ++i) out[i] = real(name, k, rowOf(i));
            columns.append(py::make_tuple(name, a));
        } else {
            py::array_t<long long> a(static_cast<py::ssize_t>(n));
            long long* out = a.mutable_data();
            for (std::size_t i = 0; i < n; ++i) out[i] = whole(name, k, rowOf(i));
            columns.append(py::make_tuple(name, a));
        }
    }
    return columns;
}

// ---- One world

py::dict LineDict(const TStatsLine& s, int statesAfter) {
    py::dict d;
    d["turn"] = s.Turn;
    for (const char* name : {"mean_gdp", "gdp_per_head", "mean_altruism", "population", "dispersion"}) {
        double v = 0;
        StatValue(name, s, v);
        d[name] = v;
    }
    d["states"] = s.States;
    d["states_after"] = statesAfter;
    return d;
}

// The cells' columns of a run, one row per turn and cell, in the trace's columns (the yes/no
// columns as bool), written turn by turn straight into arrays made for all its turns: no copy of
// the cells in between, whose memory would cost as much as the turns themselves.
class TCellColumns {
   public:
    // Made with the interpreter's lock held; Add needs it not.
    explicit TCellColumns(std::size_t turns) {
        const auto rows = static_cast<py::ssize_t>(turns * CellCount);
        for (const TColumn& c : Columns) {
            if (c.Whole) Arrays_.push_back(py::array_t<long long>(rows));
            if (c.Real) Arrays_.push_back(py::array_t<double>(rows));
            if (c.Flag) Arrays_.push_back(py::array_t<bool>(rows));
            Data_.push_back(Arrays_.back().mutable_data());
        }
    }

    void Add(const TTraceCells& t) {
        const std::size_t first = Rows_;
        for (std::size_t k = 0; k < std::size(Columns); ++k) {
            const TColumn& c = Columns[k];
            std::size_t row = first;
            for (int cell = 1; cell < CellSlots; ++cell, ++row) {
                if (c.Whole) static_cast<long long*>(Data_[k])[row] = c.Whole(t, cell);
                if (c.Real) static_cast<double*>(Data_[k])[row] = c.Real(t, cell);
                if (c.Flag) static_cast<bool*>(Data_[k])[row] = c.Flag(t, cell);
            }
        }
        Rows_ += CellCount;
    }

    // The columns of the turns added: (name, array) pairs, in the trace's order.
    py::list Take() {
        py::list columns;
        for (std::size_t k = 0; k < std::size(Columns); ++k)
            columns.append(py::make_tuple(Columns[k].Name,
                                          Arrays_[k][py::slice(0, static_cast<py::ssize_t>(Rows_), 1)]));
        return columns;
    }

   private:
    using C = const TTraceCells&;
    struct TColumn {
        const char* Name;
        long long (*Whole)(C, int);
        double (*Real)(C, int);
        bool (*Flag)(C, int);
    };
    static constexpr TColumn Columns[] = {
        {"turn", [](C t, int) -> long long { return t.Turn; }, nullptr, nullptr},
        {"cell", [](C, int c) -> long long { return c; }, nullptr, nullptr},
        {"capital", [](C t, int c) -> long long { return t.Cell[c].Capital; }, nullptr, nullptr},
        {"resources", [](C t, int c) -> long long { return t.Cell[c].Resources; }, nullptr, nullptr},
        {"reserve", nullptr, [](C t, int c) { return t.Cell[c].Reserve; }, nullptr},
        {"altruism", nullptr, [](C t, int c) { return t.Cell[c].Altruism; }, nullptr},
        {"cruelty", [](C t, int c) -> long long { return t.Cell[c].Cruelty; }, nullptr, nullptr},
        {"marker", [](C t, int c) -> long long { return t.Cell[c].Marker; }, nullptr, nullptr},
        {"influence", nullptr, [](C t, int c) { return t.Cell[c].Influence; }, nullptr},
        {"population", nullptr, [](C t, int c) { return t.Cell[c].Population; }, nullptr},
        {"gdp", nullptr, [](C t, int c) { return t.Cell[c].Gdp; }, nullptr},
        {"in_alliance", nullptr, nullptr, [](C t, int c) { return t.Cell[c].InAlliance; }},
        {"is_vassal", nullptr, nullptr, [](C t, int c) { return t.Cell[c].IsVassal; }},
        {"has_vassals", nullptr, nullptr, [](C t, int c) { return t.Cell[c].HasVassals; }},
        {"vassal_count", [](C t, int c) -> long long { return t.Cell[c].VassalCount; }, nullptr, nullptr},
        {"ally_count", [](C t, int c) -> long long { return t.Cell[c].AllyCount; }, nullptr, nullptr},
        {"conquered", nullptr, nullptr, [](C t, int c) { return t.Cell[c].Conquered; }},
        {"at_war", nullptr, nullptr, [](C t, int c) { return t.Cell[c].AtWar; }},
        {"action", [](C t, int c) -> long long { return t.Cell[c].Action; }, nullptr, nullptr},
        {"war_utility", nullptr, [](C t, int c) { return t.Cell[c].WarUtility; }, nullptr},
        {"war_target", [](C t, int c) -> long long { return t.Cell[c].WarTarget; }, nullptr, nullptr},
        {"alliance_utility", nullptr, [](C t, int c) { return t.Cell[c].AllianceUtility; }, nullptr},
        {"alliance_target", [](C t, int c) -> long long { return t.Cell[c].AllianceTarget; }, nullptr, nullptr},
        {"idle_utility", nullptr, [](C t, int c) { return t.Cell[c].IdleUtility; }, nullptr},
        {"discontent", nullptr, [](C t, int c) { return t.Cell[c].Discontent; }, nullptr},
    };
    std::vector<py::array> Arrays_;
    std::vector<void*> Data_;
    std::size_t Rows_ = 0;
};

class TPyWorld {
   public:
    explicit TPyWorld(const std::vector<std::string>& args)
        : Opt_(OptionsOf(args)), World_(std::make_unique<TWorld>()) {
        if (Opt_.Sweep) throw py::value_error("a world takes a single value of every parameter");
        Seed_ = Opt_.Seeds.empty() ? static_cast<std::uint32_t>(std::time(nullptr)) : Opt_.Seeds.front();
        ClearWorld(*World_);
        World_->Params = Opt_.Params;
        BuildWorld(*World_, Seed_, SetupOf(Opt_.Params));
        Origin_ = OriginOf(Seed_, Opt_.Params);
    }

    // A world of its own with the same state: a copy plays on as the original would.
    TPyWorld(const TPyWorld& other)
        : Opt_(other.Opt_), World_(std::make_unique<TWorld>(*other.World_)), Seed_(other.Seed_), Origin_(other.Origin_) {}

    // The world of a world file's text; ValueError with the line of the first fault.
    static TPyWorld FromText(const std::string& text, const std::string& name) {
        TPyWorld w{std::vector<std::string>{"--seed", "0", "--turns", "0"}};
        if (const auto err = ParseWorldFile(text, *w.World_, w.Origin_))
            throw py::value_error(name + (err->Line ? ", line " + std::to_string(err->Line) : std::string()) + ": " +
                                  err->Text);
        w.Seed_ = w.Origin_.Seed;
        return w;
    }

    static TPyWorld Load(const std::string& path) {
        TPyWorld w{std::vector<std::string>{"--seed", "0", "--turns", "0"}};
        if (const auto err = LoadWorldFile(path, *w.World_, w.Origin_)) {
            // A file that cannot be opened or read is the system's fault; any other, the file's.
            if (err->rfind("cannot ", 0) == 0) {
                PyErr_SetString(PyExc_OSError, err->c_str());
                throw py::error_already_set();
            }
            throw py::value_error(*err);
        }
        w.Seed_ = w.Origin_.Seed;
        return w;
    }

    py::bytes Text() const {
        const auto guard = Lock();
        return py::bytes(WorldFileText(*World_, Origin_, VersionLine("quorvath (Python)")));
    }

    void Save(const std::string& path) const {
        const auto guard = Lock();
        if (const auto err = SaveWorldFile(path, *World_, Origin_, VersionLine("quorvath (Python)"))) {
            PyErr_SetString(PyExc_OSError, err->c_str());
            throw py::error_already_set();
        }
    }

    // "Ок" now: the seed given, or the world's seed plus the turn as quorvath-batch --ok derives it,
    // and the parameters named in `values` (the rest keep their values). Returns the seed used.
    std::uint32_t Ok(std::optional<std::uint32_t> seed, const py::dict& values) {
        const auto guard = Lock();
        TOkPress press;
        press.Turn = World_->TurnCount;
        press.Seed = seed ? *seed : DerivedOkSeed(Origin_.Seed, World_->TurnCount);
        press.Params = World_->Params;
        for (const auto& [key, value] : values) {
            const int k = ParamIndex(py::cast<std::string>(key));
            if (k < 0) throw py::type_error("unknown parameter '" + py::cast<std::string>(key) + "'");
            SetParam(press.Params, ParamOptions[k], py::cast<double>(value));
        }
        ApplyOk(*World_, press);
        Origin_.Presses.push_back(press);
        return press.Seed;
    }

    // Every press of "Ок" since the world was built: (turn, seed, parameters).
    py::list Presses() const {
        const auto guard = Lock();
        py::list out;
        for (const TOkPress& p : Origin_.Presses) out.append(py::make_tuple(p.Turn, p.Seed, ParamsDict(p.Params)));
        return out;
    }

    py::dict Step() {
        const auto guard = Lock();
        int statesAfter = 0;
        TStatsLine line;
        std::string error;
        {
            py::gil_scoped_release release;
            error = Play(line, statesAfter);
        }
        if (!error.empty()) RaiseFloatingPointError(error);
        return LineDict(line, statesAfter);
    }

    // The cells as they stand, in the trace's columns.
    py::list Cells() const {
        const auto guard = Lock();
        TTraceCells taken;
        TakeTraceCells(*World_, taken);
        TCellColumns columns(1);
        columns.Add(taken);
        return columns.Take();
    }

    // Plays up to n turns; the columns of the turns played, and with `cells` the cells' columns
    // after every turn. Ctrl-C stops it between two turns.
    py::object Run(long n, bool cells) {
        if (n < 0) throw py::value_error("the number of turns cannot be negative");
        const auto guard = Lock();  // the n turns in a row, whatever other threads ask of the world
        // The turn counter is an int: more turns than it can count are refused before any is played.
        if (n > INT_MAX - World_->TurnCount)
            throw py::value_error("a world plays at most " + std::to_string(INT_MAX) + " turns; this one has played " +
                                  std::to_string(World_->TurnCount));
        std::vector<TStatsLine> lines;
        std::vector<int> after;
        std::optional<TCellColumns> cellColumns;
        if (cells) cellColumns.emplace(static_cast<std::size_t>(n));
        // Room for the rows as they come: a long run's memory follows the turns played.
        lines.reserve(static_cast<std::size_t>(std::min(n, 1L << 16)));
        after.reserve(lines.capacity());
        std::string error;
        std::optional<py::error_already_set> interrupted;
        for (long done = 0; done < n && error.empty() && !interrupted;) {
            {
                py::gil_scoped_release release;
                for (const long end = std::min(n, done + TurnsBetweenChecks); done < end; ++done) {
                    TStatsLine line;
                    int statesAfter = 0;
                    error = Play(line, statesAfter);
                    if (!error.empty()) break;
                    lines.push_back(line);
                    after.push_back(statesAfter);
                    if (cells) {
                        TTraceCells taken;
                        TakeTraceCells(*World_, taken);
                        cellColumns->Add(taken);
                    }
                }
            }
            try {
                CheckSignals();
            } catch (py::error_already_set& e) {
                interrupted.emplace(std::move(e));
            }
        }
        std::vector<std::string> names = HeaderNames(TurnHeader());
        names.erase(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(KeyColumnCount(TSweepPlan())));
        py::list stats = Columns(
            names, lines.size(), [&](std::size_t i) { return i; },
            [&](const std::string& name, int, std::size_t i) -> long long {
                if (name == "turn") return lines[i].Turn;
                if (name == "states") return lines[i].States;
                return after[i];
            },
            [&](const std::string& name, int, std::size_t i) {
                double v = 0;
                StatValue(name, lines[i], v);
                return v;
            });
        py::object result = cells ? py::object(py::make_tuple(stats, cellColumns->Take())) : py::object(stats);
        // A run that stops keeps what it played: the columns of the turns before the stop ride on
        // the exception (the Python side makes them its rows).
        if (interrupted) {
            interrupted->value().attr("_played") = result;
            throw *interrupted;
        }
        if (!error.empty()) {
            py::object exc = py::reinterpret_borrow<py::object>(PyExc_FloatingPointError)(error);
            exc.attr("_played") = result;
            PyErr_SetObject(PyExc_FloatingPointError, exc.ptr());
            throw py::error_already_set();
        }
        return result;
    }

    // The trace's header and rows of the world as it stands.
    std::string Trace() {
        const auto guard = Lock();
        return TraceHeader() + TraceRows(*World_);
    }

    int Turn() {
        const auto guard = Lock();
        return World_->TurnCount;
    }
    std::uint32_t Seed() const { return Seed_; }

    // The parameters in force (after any "Ок").
    py::dict Params() const {
        const auto guard = Lock();
        return ParamsDict(World_->Params);
    }

   private:
    TBatchOptions Opt_;
    std::unique_ptr<TWorld> World_;
    std::uint32_t Seed_ = 0;
    TWorldOrigin Origin_;

    static py::dict ParamsDict(const TParams& p) {
        py::dict d;
        for (const TParamOption& o : ParamOptions) {
            if (o.Real)
                d[o.Column] = GetParam(p, o);
            else
                d[o.Column] = static_cast<int>(GetParam(p, o));
        }
        return d;
    }

    // Held by the call that plays or reads the world: the engine plays without the interpreter
    // lock, so threads sharing a world take turns at it. Never waited for while holding the
    // interpreter lock, which the holder may need to take again (for Ctrl-C): no deadlock.
    mutable std::mutex Mutex_;

   public:
    std::unique_lock<std::mutex> Lock() const {
        std::unique_lock lock(Mutex_, std::try_to_lock);
        if (!lock.owns_lock()) {
            py::gil_scoped_release release;
            lock.lock();
        }
        return lock;
    }

   private:

    [[noreturn]] static void RaiseFloatingPointError(const std::string& text) {
        PyErr_SetString(PyExc_FloatingPointError, text.c_str());
        throw py::error_already_set();
    }

    // One turn; the error text of a floating-point error (the world rolled back), else empty.
    std::string Play(TStatsLine& line, int& statesAfter) {
        try {
            line = PlayTurn(*World_);
        } catch (const EFloatingPointError& e) {
            return "turn " + std::to_string(World_->TurnCount + 1) + " (seed " + std::to_string(Seed_) +
                   "): " + e.what();
        }
        statesAfter = CountStates(*World_);
        return "";
    }
};

void RegisterWorld(py::module_& m) {
    py::class_<TPyWorld>(m, "World")
        .def(py::init<const std::vector<std::string>&>(), py::arg("args"))
        .def("step", &TPyWorld::Step)
        .def("run", &TPyWorld::Run, py::arg("turns"), py::arg("cells") = false)
        .def("cells", &TPyWorld::Cells)
        .def("trace", &TPyWorld::Trace)
        .def("copy",
             [](const TPyWorld& w) {
                 const auto guard = w.Lock();
                 return TPyWorld(w);
             })
        .def("text", &TPyWorld::Text)
        .def_static("from_text", &TPyWorld::FromText, py::arg("text"), py::arg("name"))
        .def("save", &TPyWorld::Save, py::arg("path"))
        .def_static("load", &TPyWorld::Load, py::arg("path"))
        .def("ok", &TPyWorld::Ok, py::arg("seed"), py::arg("values"))
        .def_property_readonly("presses", &TPyWorld::Presses)
        .def_property_readonly("turn", &TPyWorld::Turn)
        .def_property_readonly("seed", &TPyWorld::Seed)
        .def_property_readonly("params", &TPyWorld::Params);
}

// ---- Sweeps

// A run's values as the sweep tells them: every turn's, or only its end's.
struct TRunValues {
    std::vector<TStatsLine> Lines;
    std::vector<int> StatesAfter;
    int Turns = 0;
    TStatsLine Last;
    int LastStatesAfter = 0;
    std::string Error;
};

class TMemorySink : public TSweepSink {
   public:
    TMemorySink(unsigned long long runs, bool keepTurns) : Runs(runs), KeepTurns_(keepTurns) {}

    void Turn(unsigned long long j, const TStatsLine& line, int statesAfter) override {
        if (!KeepTurns_) return;
        Runs[j].Lines.push_back(line);
        Runs[j].StatesAfter.push_back(statesAfter);
    }

    void End(unsigned long long j, const TSweepRun&, int turns, const TStatsLine* last, int statesAfter,
             const std::string& error) override {
        TRunValues& r = Runs[j];
        r.Turns = turns;
        if (last) r.Last = *last;
        r.LastStatesAfter = statesAfter;
        r.Error = error;
        r.Lines.shrink_to_fit();
        r.StatesAfter.shrink_to_fit();
        Done.fetch_add(1, std::memory_order_relaxed);
    }

    std::vector<TRunValues> Runs;  // by run within the shard
    std::atomic<unsigned long long> Done{0};

   private:
    const bool KeepTurns_;
};

// Runs the sweep on its own thread (and those it starts) while this one, holding the interpreter
// lock only briefly, reports progress and watches for Ctrl-C, which gives the sweep up.
void RunWatched(TSweepSetup& setup, TMemorySink& sink, const py::object& progress) {
    std::atomic<int> interrupt{0};
    setup.Interrupt = &interrupt;
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::exception_ptr failure;
    std::thread sweep([&] {
        try {
            RunSweep(setup);
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard lock(mutex);
        finished = true;
        done.notify_all();
    });
    auto stop = [&] {
        interrupt = SIGINT;
        py::gil_scoped_release release;
        sweep.join();
    };
    try {
        for (bool over = false; !over;) {
            {
                py::gil_scoped_release release;
                std::unique_lock lock(mutex);
                over = done.wait_for(lock, PollInterval, [&] { return finished; });
            }
            if (!progress.is_none()) progress(sink.Done.load(std::memory_order_relaxed), sink.Runs.size());
            CheckSignals();
        }
    } catch (...) {
        stop();
        throw;
    }
    sweep.join();
    if (failure) std::rethrow_exception(failure);
}

// The sweep of the option words (and the design text, if any): its columns as (name, array)
// pairs, the failed runs' errors by column "error" in a summary, and the messages of failed runs.
py::tuple Sweep(const std::vector<std::string>& args, const py::object& designName, const py::object& designText,
                bool summary, const py::object& progress) {
    TBatchOptions opt = OptionsOf(args);
    if (opt.Seeds.empty()) throw py::value_error("a sweep needs its seeds");
    if (!designText.is_none()) {
        bool given[ParamOptionCount];
        for (int k = 0; k < ParamOptionCount; ++k) {
            given[k] = false;
            for (const std::string& a : args) given[k] = given[k] || a == ParamOptions[k].Option;
        }
        if (auto err = ApplyDesign(opt, given, designName.cast<std::string>(), designText.cast<std::string>()))
            throw py::value_error(*err);
        Warn(opt);
    }
    TSweepSetup setup;
    setup.Plan = PlanOf(opt, 0);
    setup.Jobs = opt.Jobs > 0 ? opt.Jobs : UsableCores();
    setup.ShardIndex = static_cast<unsigned long long>(opt.ShardIndex);
    setup.ShardCount = static_cast<unsigned long long>(opt.ShardCount);
    // Failed runs are told to the caller in Python's way, not printed.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> quiet(std::fopen("/dev/null", "w"), std::fclose);
    if (!quiet) throw std::runtime_error("cannot open /dev/null");
    setup.Messages = quiet.get();
    const unsigned long long count = SweepRunCount(setup);
    TMemorySink sink(count, !summary);
    setup.Sink = &sink;
    TSweepRecord record;
    std::vector<std::string> command{"quorvath-batch"};
    command.insert(command.end(), args.begin(), args.end());
    if (!designText.is_none()) command.insert(command.end(), {"--design", designName.cast<std::string>()});
    record.Command = CommandLineText(command);
    record.Program = "quorvath Python module";
    record.Started = std::time(nullptr);
    RunWatched(setup, sink, progress);
    record.Ended = std::time(nullptr);

    // The runs' keys and the failures, then the columns.
    std::vector<TSweepRun> runs(count);
    py::list failures;
    for (unsigned long long j = 0; j < count; ++j) {
        runs[j] = RunAt(setup.Plan, setup.ShardIndex + j * setup.ShardCount);
        const std::string& error = sink.Runs[j].Error;
        record.Failed += error.empty() ? 0 : 1;
        if (!error.empty())
            failures.append("run " + std::to_string(runs[j].Index) + " failed at " + error + " (replay with " +
                            VersionLine("quorvath-batch") + ": quorvath-batch " +
                            ReplayOptions(runs[j], setup.Plan.Turns) + ")");
    }
    auto key = [&](const std::string& name, int k, const TSweepRun& run, long long& out) {
        if (name == "run")
            out = static_cast<long long>(run.Index);
        else if (name == "point")
            out = run.Point;
        else if (name == "seed")
            out = run.Seed;
        else if (k >= 0)
            out = static_cast<long long>(GetParam(run.Params, ParamOptions[k]));
        else
            return false;
        return true;
    };
    auto keyReal = [&](int k, const TSweepRun& run) { return GetParam(run.Params, ParamOptions[k]); };
    // What quorvath-batch writes beside its file, for the DataFrame's attrs.
    record.Written = count;
    py::dict provenance;
    for (const TProvenanceField& f : SweepFileProvenance(setup, record).Fields) provenance[py::str(f.Key)] = f.Value;

    if (summary) {
        std::vector<std::string> names = HeaderNames(SummaryHeader(setup.Plan));
        names.pop_back();  // the errors, as texts
        py::list errors;
        for (const TRunValues& r : sink.Runs) errors.append(r.Error);
        const double nan = std::numeric_limits<double>::quiet_NaN();
        py::list columns = Columns(
            names, count, [&](std::size_t j) { return j; },
            [&](const std::string& name, int k, std::size_t j) -> long long {
                long long v;
                if (key(name, k, runs[j], v)) return v;
                const TRunValues& r = sink.Runs[j];
                if (name == "turns") return r.Turns;
                return name == "states" ? r.Last.States : r.LastStatesAfter;
            },
            [&](const std::string& name, int k, std::size_t j) {
                if (k >= 0) return keyReal(k, runs[j]);
                const TRunValues& r = sink.Runs[j];
                double v = nan;
                if (r.Turns > 0) StatValue(name, r.Last, v);
                return v;
            });
        return py::make_tuple(columns, errors, failures, provenance);
    }

    // One row per turn: (run, turn within it) of every row.
    std::vector<std::pair<unsigned, unsigned>> rows;
    std::size_t total = 0;
    for (const TRunValues& r : sink.Runs) total += r.Lines.size();
    rows.reserve(total);
    for (unsigned long long j = 0; j < count; ++j)
        for (std::size_t t = 0; t < sink.Runs[j].Lines.size(); ++t)
            rows.emplace_back(static_cast<unsigned>(j), static_cast<unsigned>(t));
    py::list columns = Columns(
        HeaderNames(TurnHeader(setup.Plan)), total, [&](std::size_t i) { return rows[i]; },
        [&](const std::string& name, int k, std::pair<unsigned, unsigned> row) -> long long {
            long long v;
            if (key(name, k, runs[row.first], v)) return v;
            const TRunValues& r = sink.Runs[row.first];
            if (name == "turn") return r.Lines[row.second].Turn;
            if (name == "states") return r.Lines[row.second].States;
            return r.StatesAfter[row.second];
        },
        [&](const std::string& name, int k, std::pair<unsigned, unsigned> row) {
            if (k >= 0) return keyReal(k, runs[row.first]);
            double v = 0;
            StatValue(name, sink.Runs[row.first].Lines[row.second], v);
            return v;
        });
    return py::make_tuple(columns, py::none(), failures, provenance);
}

// For the benchmark: the processor seconds of a world of the seed at the default parameters,
// built and played for `turns` turns with its states counted after each, in C++ alone.
double BenchWorld(std::uint32_t seed, long turns) {
    py::gil_scoped_release release;
    const std::clock_t start = std::clock();
    auto w = std::make_unique<TWorld>();
    ClearWorld(*w);
    w->Params = DefaultParams();
    BuildWorld(*w, seed, SetupOf(w->Params));
    int states = 0;
    for (long t = 0; t < turns; ++t) {
        PlayTurn(*w);
        states += CountStates(*w);
    }
    const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    return states >= 0 ? seconds : -1;  // the count is used, so the loop stays whole
}

// Every parameter: its column name, option, default, whether it is whole, and the range the
// batch tool accepts (any finite double; a whole number in the range of an int).
py::list Parameters() {
    py::list out;
    const TParams defaults = TBatchOptions().Params;
    for (const TParamOption& o : ParamOptions) {
        const bool whole = o.Real == nullptr;
        py::object value = whole ? py::object(py::int_(static_cast<int>(GetParam(defaults, o))))
                                 : py::object(py::float_(GetParam(defaults, o)));
        py::object low = whole ? py::object(py::int_(INT_MIN)) : py::object(py::float_(-DBL_MAX));
        py::object high = whole ? py::object(py::int_(INT_MAX)) : py::object(py::float_(DBL_MAX));
        out.append(py::make_tuple(o.Column, o.Option, value, whole, low, high));
    }
    return out;
}

}  // namespace

PYBIND11_MODULE(_engine, m) {
    m.doc() = "The Quorvath engine and the batch tool's sweep; use the package quorvath.";
    m.def("parameters", &Parameters);
    m.def("sweep", &Sweep, py::arg("args"), py::arg("design_name"), py::arg("design_text"), py::arg("summary"),
          py::arg("progress"));
    m.def("usable_cores", &UsableCores);
    m.def("_bench_world", &BenchWorld, py::arg("seed"), py::arg("turns"));
    m.attr("version") = ProjectVersion;
    m.attr("revision") = SourceRevision;
    RegisterWorld(m);
}
