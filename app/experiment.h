// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// A sweep set up in the window ("Эксперимент…"): the quorvath-batch command it stands for, played
// on a thread of its own by the batch tool's own code, into the same files byte for byte, with the
// same provenance file beside them.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "batch/options.h"
#include "batch/parameters.h"

namespace quorvath {

struct TExperimentSetup {
    std::string Seeds = "1-10";            // as --seeds reads them
    std::string Turns = "300";             // as --turns
    std::string Values[ParamOptionCount];  // each parameter's values as its option reads them
    std::string OutPath;                   // --out
};

// The values of every parameter as the batch tool writes them, from `params`: "10", "0.9".
TExperimentSetup ExperimentFrom(const TParams& params);

// The batch tool's arguments for the setup, without the program's name: the seeds, the turns,
// every parameter whose values are not its default alone, and --out.
std::vector<std::string> ExperimentArgs(const TExperimentSetup& setup);

// Reads the arguments as quorvath-batch does: the error text (the batch tool's), or nothing.
// Only a sweep into a file is an experiment.
std::optional<std::string> CheckExperiment(const std::vector<std::string>& args, TBatchOptions& opt);

// A sweep playing on its own thread, on every core the process may use.
class TExperimentRun {
   public:
    ~TExperimentRun();  // cancels a sweep under way and waits for it

    // Starts the sweep of the arguments: the error text, or nothing once it has started.
    std::optional<std::string> Start(const std::vector<std::string>& args);
    unsigned long long Done() const { return Done_.load(); }
    unsigned long long Total() const { return Total_; }
    bool Running() const { return Thread_.joinable() && !Finished_.load(); }
    bool Finished() const { return Finished_.load(); }
    // Stops the runs under way after their current turn; the file keeps the whole runs.
    void Cancel() { Stop_.store(1); }

    // Once Finished: waits for the thread and returns its outcome.
    struct TOutcome {
        std::optional<std::string> Error;  // a file that could not be written
        bool Cancelled = false;
        unsigned long long Written = 0;  // runs whole in the file
        unsigned long long Failed = 0;   // runs stopped by a floating-point error
        std::string OutPath;
    };
    TOutcome Wait();

   private:
    std::thread Thread_;
    std::atomic<int> Stop_{0};
    std::atomic<bool> Finished_{false};
    std::atomic<unsigned long long> Done_{0};
    unsigned long long Total_ = 0;
    TOutcome Outcome_;
    void Play(TBatchOptions opt, std::vector<std::string> args);
};

}  // namespace quorvath
