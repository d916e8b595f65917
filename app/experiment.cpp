// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
#include "app/experiment.h"

#include <cstdio>
#include <ctime>
#include <memory>

#include "batch/output_files.h"
#include "batch/provenance_file.h"
#include "batch/sweep.h"
#include "batch/sweep_plan.h"

namespace quorvath {

namespace {

// Counts the runs that are over, for the progress bar.
class TRunCounter : public TSweepSink {
   public:
    // Only a reference is held. The counter lives inside Play, and the atomic it counts into
    // belongs to the run object, which outlives it.
    explicit TRunCounter(std::atomic<unsigned long long>& done) : Done_(done) {}
    void Turn(unsigned long long, const TStatsLine&, int) override {}
    void End(unsigned long long, const TSweepRun&, int, const TStatsLine*, int, const std::string&) override {
        // Only the ends of runs are counted. The count is atomic because the sweep runs with
        // several jobs while the window reads it from its own thread.
        Done_.fetch_add(1);
    }

   private:
    std::atomic<unsigned long long>& Done_;
};

}  // namespace

TExperimentSetup ExperimentFrom(const TParams& params) {
    TExperimentSetup s;
    // Each parameter option gets its text from `params`, in the same form ExperimentArgs compares
    // against the defaults.
    for (int k = 0; k < ParamOptionCount; ++k) s.Values[k] = ParamText(params, ParamOptions[k]);
    return s;
}

std::vector<std::string> ExperimentArgs(const TExperimentSetup& setup) {
    std::vector<std::string> args{"--seeds", setup.Seeds, "--turns", setup.Turns};
    const TParams defaults = DefaultParams();
    // Only values whose text differs from the default's become options. With every value at its
    // default, the result is just "--seeds S --turns T --out P".
    for (int k = 0; k < ParamOptionCount; ++k)
        if (setup.Values[k] != ParamText(defaults, ParamOptions[k]))
            args.insert(args.end(), {ParamOptions[k].Option, setup.Values[k]});
    args.insert(args.end(), {"--out", setup.OutPath});
    return args;
}

std::optional<std::string> CheckExperiment(const std::vector<std::string>& args, TBatchOptions& opt) {
    // The options are reset first, so that nothing from an earlier check is left in `opt`.
    opt = TBatchOptions();
    if (auto err = ParseBatchOptions(args, opt)) return err;
    // A sweep started from the window must write a real file. An empty path and "-" are both
    // refused.
    if (opt.OutPath.empty() || opt.OutPath == "-") return std::string("the sweep needs an output file");
    return std::nullopt;
}

TExperimentRun::~TExperimentRun() {
    // Cancelling before the join stops a sweep under way instead of waiting for all its runs.
    Cancel();
    if (Thread_.joinable()) Thread_.join();
}

std::optional<std::string> TExperimentRun::Start(const std::vector<std::string>& args) {
    // A thread that has finished but has not yet been joined by Wait still counts as under way.
    if (Thread_.joinable()) return std::string("a sweep is under way");
    TBatchOptions opt;
    if (auto err = CheckExperiment(args, opt)) return err;
    TSweepSetup setup;
    setup.Plan = PlanOf(opt, opt.Seeds.front());
    // Total_ and the counters are set before the thread starts, so progress can be read as soon as
    // Start returns.
    Total_ = SweepRunCount(setup);
    Stop_.store(0);
    Done_.store(0);
    Finished_.store(false);
    Outcome_ = TOutcome();
    Outcome_.OutPath = opt.OutPath;
    // Play takes its options and arguments by value, so the thread owns its own copies.
    Thread_ = std::thread(&TExperimentRun::Play, this, std::move(opt), args);
    return std::nullopt;
}

void TExperimentRun::Play(TBatchOptions opt, std::vector<std::string> args) {
    // What quorvath-batch does with the same options: the same plan, files and provenance.
    TOutputFile out{opt.OutPath, "output file"};
    const std::vector<TOutputFile*> files{&out};
    // The sweep's messages are sent to /dev/null. The unique_ptr closes the file on every path out
    // of Play.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> quiet(std::fopen("/dev/null", "w"), std::fclose);
    if (auto err = OpenOutputFiles(files)) {
        Outcome_.Error = err;
    } else if (!quiet) {
        // The output file opened just above is closed again before the failure is reported.
        CloseOutputFiles(files);
        Outcome_.Error = "cannot open /dev/null";
    } else {
        TSweepSetup setup;
        setup.Plan = PlanOf(opt, opt.Seeds.front());
        setup.Jobs = UsableCores();
        setup.Out = out.File;
        setup.Messages = quiet.get();
        setup.Interrupt = &Stop_;
        TRunCounter counter(Done_);
        setup.Sink = &counter;
        TSweepRecord record;
        // The recorded command is named quorvath-batch with the same options, so the provenance
        // describes a headless replay of this sweep.
        args.insert(args.begin(), "quorvath-batch");
        record.Command = CommandLineText(args);
        record.Program = "quorvath";
        record.Started = std::time(nullptr);
        TSweepResult result;
        try {
            result = RunSweep(setup);
        } catch (const std::bad_alloc&) {
            // Running out of memory becomes part of the outcome instead of an exception leaving
            // the thread.
            result.OutOfMemory = true;
        }
        record.Ended = std::time(nullptr);
        // After an interruption or a trim, only the complete runs count as written.
        record.Written = result.Interrupted || result.Trimmed ? result.Complete : result.Runs;
        record.Failed = result.Failed;
        Outcome_.Cancelled = result.Interrupted;
        Outcome_.Written = record.Written;
        Outcome_.Failed = result.Failed;
        if (result.OutOfMemory) Outcome_.Error = "out of memory";
        // A write failure replaces an out-of-memory error. The errors from closing files and
        // writing provenance fill Error only when it is still empty.
        if (result.Write.File) Outcome_.Error = WriteFailureText(files, result.Write);
        if (auto err = CloseOutputFiles(files); err && !Outcome_.Error) Outcome_.Error = err;
        std::vector<std::string> warnings;
        if (auto err = WriteProvenanceFiles(files, "", SweepFileProvenance(setup, record), warnings);
            err && !Outcome_.Error)
            Outcome_.Error = err;
    }
    // This is stored only after Outcome_ has been filled in.
    Finished_.store(true);
}

TExperimentRun::TOutcome TExperimentRun::Wait() {
    // Joining first makes Outcome_ final. If no sweep was ever started, Wait returns the default
    // outcome.
    if (Thread_.joinable()) Thread_.join();
    return Outcome_;
}

}  // namespace quorvath
