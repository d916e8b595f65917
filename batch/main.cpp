// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// quorvath-batch: the model without a window, for researchers and reproducible runs: one world
// with its statistics file and trace, or a sweep over seeds and parameter values.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "batch/command_line.h"
#include "batch/merge.h"
#include "batch/options.h"
#include "batch/output_files.h"
#include "batch/progress.h"
#include "batch/provenance_file.h"
#include "batch/single_run.h"
#include "batch/sweep.h"
#include "version/version.h"

using namespace quorvath;

namespace {

int BadInput(const std::string& text) {
    std::fprintf(stderr, "quorvath-batch: %s\n", text.c_str());
    return 2;
}

// Outputs that could not be opened: bad input, or a failure while working (exit 1, as the merge
// and quorvath-plot give for a read-only folder).
int OpenFailed(const std::vector<TOutputFile*>& files, const std::string& text) {
    for (const TOutputFile* f : files)
        if (IsWorkingFailure(f->OpenError)) {
            std::fprintf(stderr, "quorvath-batch: %s\n", text.c_str());
            return 1;
        }
    return BadInput(text);
}

// The signal that stops a sweep (SIGINT, SIGTERM), 0 until one comes.
std::atomic<int> StopSignal{0};

void KeepStopSignal(int sig) { StopSignal.store(sig); }

// Ctrl-C or a scheduler's SIGTERM stops a sweep between turns; a second one ends it at once. A
// signal ignored from the start stays ignored, as the shell wants for a job started with '&'.
void CatchStopSignals() {
    struct sigaction action = {}, old = {};
    action.sa_handler = KeepStopSignal;
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGINT, SIGTERM})
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) sigaction(sig, &action, nullptr);
}

const char* SignalName(int sig) { return sig == SIGINT ? "SIGINT" : "SIGTERM"; }

// What a stopped sweep left, and how to play the rest.
std::string RestText(const TBatchOptions& opt, const TSweepResult& result, unsigned long long runs) {
    std::string text = std::to_string(result.Complete) + " of " + std::to_string(runs) +
                       " runs are complete, and the files end on the last of them";
    if (result.Complete < runs)
        text += "; the same options with --from " + std::to_string(result.RestFrom) +
                (opt.ShardCount > 1 ? " (and the same --shard)" : "") +
                " and other output files play the rest, and --merge joins the files";
    return text;
}

// A sweep stopped by a signal. Returns 128 + the signal's number.
int Stopped(const TBatchOptions& opt, const TSweepResult& result, unsigned long long runs) {
    const int sig = StopSignal.load();
    std::fprintf(stderr, "quorvath-batch: stopped by %s: %s\n", SignalName(sig), RestText(opt, result, runs).c_str());
    return 128 + sig;
}

std::uint32_t SeedOf(const TBatchOptions& opt) {
    if (!opt.Seeds.empty()) return opt.Seeds.front();
    const auto seed = static_cast<std::uint32_t>(std::time(nullptr));
    std::fprintf(stderr, "quorvath-batch: seed %u\n", seed);
    return seed;
}

// A failure while working: an output could not be written.
int Failed(const std::string& text) {
    std::fprintf(stderr, "quorvath-batch: %s\n", text.c_str());
    return 1;
}

// --help and --version: a text that could not be written (a full disk, a closed pipe) fails, as
// it does in the core utilities.
int PrintText(const std::string& text) {
    errno = EIO;
    if (std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0) return 0;
    return Failed(std::string("cannot write to standard output: ") + std::strerror(errno));
}

// Closes the files; the first failed write, else the first failed close, is the error.
int CloseAll(const std::vector<TOutputFile*>& files, const TWriteFailure& failure, int code) {
    const std::string text = failure.File ? WriteFailureText(files, failure) : "";
    const auto closeError = CloseOutputFiles(files);
    if (!text.empty()) return Failed(text);
    if (closeError) return Failed(*closeError);
    return code;
}

// Ends a single run that could not go on, its files cut back to whole rows.
int StopSingle(const std::vector<TOutputFile*>& files, const std::string& text) {
    bool whole = true;
    for (TOutputFile* f : files) whole = (!f->File || CutToWholeLines(f->File)) && whole;
    CloseOutputFiles(files);
    return Failed(text + (whole ? "; the files end on whole rows" : ""));
}

int Single(const TBatchOptions& opt) {
    TOutputFile stats{opt.StatsPath, "statistics file"}, trace{opt.TracePath, "trace file"};
    const std::vector<TOutputFile*> files{&stats, &trace};
    if (auto err = OpenOutputFiles(files)) return OpenFailed(files, *err);
    TWriteFailure failure;
    CatchStopSignals();
    // A loaded world goes on with its own generator unless a seed is given.
    const bool continued = opt.Start && opt.Start->World && opt.Seeds.empty();
    int played = 0;
    try {
        played = RunSingle(opt, continued ? 0 : SeedOf(opt), stats.File, trace.File, &failure, &StopSignal);
    } catch (const std::bad_alloc&) {
        return StopSingle(files, "out of memory");
    }
    // A failed write (a full disk, a file-size limit) leaves the files on whole rows.
    if (failure.File) return StopSingle(files, WriteFailureText(files, failure));
    const int code = CloseAll(files, failure, played);
    if (code != 0 || StopSignal.load() == 0) return code;
    std::fprintf(stderr, "quorvath-batch: stopped by %s: the files end on the last turn played\n",
                 SignalName(StopSignal.load()));
    return 128 + StopSignal.load();
}

// The provenance files beside the sweep's files; a warning for every one left out.
std::optional<std::string> WriteProvenance(const std::vector<TOutputFile*>& files, const TBatchOptions& opt,
                                           const TProvenance& provenance) {
    std::vector<std::string> warnings;
    auto err = WriteProvenanceFiles(files, opt.DesignPath, provenance, warnings);
    for (const std::string& w : warnings) std::fprintf(stderr, "quorvath-batch: warning: %s\n", w.c_str());
    return err;
}

int Sweep(const TBatchOptions& opt, const std::vector<std::string>& args) {
    // The plan first: memory that runs out here leaves no file.
    TSweepSetup setup;
    setup.Plan = PlanOf(opt, SeedOf(opt));
    TOutputFile out{opt.OutPath, "output file"}, summary{opt.SummaryPath, "summary file"};
    const std::vector<TOutputFile*> files{&out, &summary};
    // The rest of a stopped sweep goes into other files: the stopped one's runs are kept.
    for (const TOutputFile* f : files) {
        struct stat st;
        if (opt.FromRun > 0 && f->Path != "-" && stat(f->Path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            st.st_size > 0)
            return BadInput("the " + f->What + " '" + f->Path +
                            "' is not empty: --from plays the rest of a sweep into other files, which --merge "
                            "joins with the stopped sweep's");
    }
    if (auto err = OpenOutputFiles(files, {{opt.DesignPath, "design file"}})) return OpenFailed(files, *err);

    setup.Jobs = opt.Jobs > 0 ? opt.Jobs : UsableCores();
    setup.ShardIndex = static_cast<unsigned long long>(opt.ShardIndex);
    setup.ShardCount = static_cast<unsigned long long>(opt.ShardCount);
    setup.FromRun = opt.FromRun;
    setup.Interrupt = &StopSignal;
    setup.Out = out.File;
    setup.Summary = summary.File;
    setup.Messages = stderr;
    setup.Progress = isatty(STDERR_FILENO) != 0;
    // A very large sweep says what it is about to take before it starts.
    if (const unsigned long long runs = SweepRunCount(setup); runs > 1'000'000)
        std::fprintf(stderr, "quorvath-batch: %llu runs of %ld turns, about %s on %d threads\n", runs, setup.Plan.Turns,
                     DurationText(EstimateSweepSeconds(setup)).c_str(), setup.Jobs);
    CatchStopSignals();
    TSweepRecord record;
    record.Command = CommandLineText(args);
    record.Program = "quorvath-batch";
    record.Started = std::time(nullptr);
    const TSweepResult result = RunSweep(setup);
    record.Ended = std::time(nullptr);
    record.Written = result.Interrupted || result.Trimmed ? result.Complete : result.Runs;
    record.Failed = result.Failed;
    // The provenance of what the files hold, once they are closed.
    auto provenance = [&](int code) {
        if (auto err = WriteProvenance(files, opt, SweepFileProvenance(setup, record)))
            return code == 0 ? Failed(*err) : (std::fprintf(stderr, "quorvath-batch: %s\n", err->c_str()), code);
        return code;
    };

    // A failed write (a full disk, a file-size limit) or memory that ran out leaves whole runs,
    // as a signal does.
    if ((result.Write.File || result.OutOfMemory) && result.Trimmed) {
        const std::string text = result.OutOfMemory ? "out of memory" : WriteFailureText(files, result.Write);
        CloseOutputFiles(files);
        return provenance(Failed(text + "; " + RestText(opt, result, SweepRunCount(setup))));
    }
    if (result.OutOfMemory) {
        CloseOutputFiles(files);
        return Failed("out of memory");
    }
    const int code = CloseAll(files, result.Write, 0);
    if (code != 0) return code;
    if (result.Interrupted) return provenance(Stopped(opt, result, SweepRunCount(setup)));
    if (result.Failed > 0)
        return provenance(
            Failed(std::to_string(result.Failed) + " of " + std::to_string(result.Runs) + " runs failed"));
    return provenance(0);
}

// The merge, and beside its file the provenance of the merged sweep: the merge's command, the
// shards it joined, and what their own provenance files tell of where and when they were played.
int Merge(const TBatchOptions& opt, const std::vector<std::string>& args) {
    TSweepSetup setup;
    setup.Plan = PlanOf(opt, opt.Seeds.empty() ? 0 : opt.Seeds.front());
    TSweepRecord record;
    record.Command = CommandLineText(args);
    record.Program = "quorvath-batch";
    record.Started = std::time(nullptr);
    const int code = MergeShards(opt, stderr);
    if (code != 0) return code;
    record.Ended = std::time(nullptr);
    record.Written = SweepRunCount(setup);
    TProvenance provenance = SweepFileProvenance(setup, record);
    std::string shards;
    std::vector<TProvenance> played;
    for (const std::string& path : opt.MergePaths) {
        shards += (shards.empty() ? "" : " ") + ShellWord(path);
        played.push_back(ReadProvenanceFile(path));
    }
    provenance.Fields.insert(provenance.Fields.begin() + 1, {"shards", ProvenanceLabel("shards"), shards});
    // The times, CPUs and threads are the shards', not those of the merge itself.
    TakeShardsProvenance(provenance, played, record.Written);
    TOutputFile target{opt.OutPath.empty() ? opt.SummaryPath : opt.OutPath, "output file"};
    if (auto err = WriteProvenance({&target}, opt, provenance)) return Failed(*err);
    return 0;
}

int Main(int argc, char** argv) {
    ReserveStandardDescriptors();
    // A reader that has gone (| head) makes a write fail like a full disk, with its message and
    // exit code, whether or not the shell left SIGPIPE ignored.
    std::signal(SIGPIPE, SIG_IGN);
    // A file-size limit (ulimit -f, as a batch scheduler may set it) fails a write with EFBIG,
    // handled as a full disk, instead of killing the program mid-row.
    std::signal(SIGXFSZ, SIG_IGN);
    TBatchOptions opt;
    if (auto err = ParseBatchOptions(std::vector<std::string>(argv + 1, argv + argc), opt))
        return BadInput(WithHelpHint(*err, "quorvath-batch"));
    for (const std::string& warning : opt.Warnings)
        std::fprintf(stderr, "quorvath-batch: warning: %s\n", warning.c_str());
    if (opt.Help || opt.Version) return PrintText(opt.Help ? BatchUsage() : VersionText("quorvath-batch"));
    std::vector<std::string> command(argv, argv + argc);
    command[0] = "quorvath-batch";
    if (!opt.MergePaths.empty()) return Merge(opt, command);
    return opt.Sweep ? Sweep(opt, command) : Single(opt);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Main(argc, argv);
    } catch (const std::bad_alloc&) {
        // Before any output was opened, or where a part of the tool does not stop on it itself.
        std::fputs("quorvath-batch: out of memory\n", stderr);
        return 1;
    }
}
