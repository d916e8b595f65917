// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
#include "batch/single_run.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "batch/trace.h"
#include "engine/engine.h"
#include "stats/stats.h"
#include "version/version.h"
#include "world/world_file.h"

namespace quorvath {

namespace {

// Writes the trace on a thread of its own, so that formatting and writing its rows overlap the
// turns: the turns' cells are handed over a batch at a time, at most two batches ahead of the
// writing. After a failed write nothing more is written.
class TTraceWriter {
   public:
    explicit TTraceWriter(std::FILE* file) : File_(file), Thread_([this] { RunGuarded(); }) {}
    ~TTraceWriter() { Finish(); }

    // Queues the rows of the world as it stands; false once a write has failed.
    bool Add(const TWorld& w) {
        Filling_.emplace_back();
        TakeTraceCells(w, Filling_.back());
        if (Filling_.size() == Batch) Hand();
        return !Failed_.load(std::memory_order_relaxed);
    }

    // Writes what is queued and waits for it; returns the first failed write, if any.
    TWriteFailure Finish() {
        if (Thread_.joinable()) {
            Hand();
            {
                std::lock_guard<std::mutex> lock(Mutex_);
                Done_ = true;
            }
            Changed_.notify_all();
            Thread_.join();
        }
        return Failure_;
    }

   private:
    static constexpr std::size_t Batch = 32;

    void Hand() {
        if (Filling_.empty()) return;
        std::unique_lock<std::mutex> lock(Mutex_);
        Changed_.wait(lock, [this] { return Pending_.empty() || Gone_; });
        if (Gone_) return Filling_.clear();
        Pending_.swap(Filling_);
        lock.unlock();
        Changed_.notify_all();
        Filling_.clear();
    }

    // Memory that runs out while writing is a failed write of the trace (ENOMEM).
    void RunGuarded() {
        try {
            Run();
        } catch (const std::bad_alloc&) {
            std::lock_guard<std::mutex> lock(Mutex_);
            if (!Failure_.File) Failure_ = {File_, ENOMEM};
            Failed_.store(true, std::memory_order_relaxed);
            File_ = nullptr;
            Pending_.clear();
            Gone_ = true;
        }
        Changed_.notify_all();
    }

    void Run() {
        std::vector<TTraceCells> writing;
        std::string text;  // kept from batch to batch, with its room
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(Mutex_);
                Changed_.wait(lock, [this] { return !Pending_.empty() || Done_; });
                if (Pending_.empty()) return;
                writing.swap(Pending_);
            }
            Changed_.notify_all();
            text.clear();
            for (const TTraceCells& cells : writing) AppendTraceRows(cells, text);
            writing.clear();
            TWriteFailure failure;
            if (!WriteText(File_, text, failure)) {
                std::lock_guard<std::mutex> lock(Mutex_);
                if (!Failure_.File) Failure_ = failure;
                Failed_.store(true, std::memory_order_relaxed);
                // Nothing more is written: the rest is dropped as it arrives.
                File_ = nullptr;
            }
        }
    }

    std::FILE* File_;
    std::vector<TTraceCells> Filling_, Pending_;
    std::mutex Mutex_;
    std::condition_variable Changed_;
    bool Done_ = false;
    bool Gone_ = false;  // the writing thread ended on memory that ran out
    TWriteFailure Failure_;
    std::atomic<bool> Failed_{false};  // Failure_ is set: the turns need not take the lock to see it
    std::thread Thread_;
};

}  // namespace

int RunSingle(const TBatchOptions& opt, std::uint32_t seed, std::FILE* stats, std::FILE* trace, TWriteFailure* failure,
              const std::atomic<int>* interrupt) {
    TWriteFailure ignored;
    TWriteFailure& f = failure ? *failure : ignored;
    auto world = std::make_unique<TWorld>();
    TWorldOrigin origin;
    const TRunStart* start = opt.Start.get();
    std::uint32_t runSeed = seed;
    if (start && start->World) {
        // A saved world goes on as it stood, or with its generator reseeded when a seed is given.
        *world = *start->World;
        origin = start->Origin;
        if (opt.Seeds.empty()) {
            runSeed = origin.Seed;
        } else {
            Seed(world->Rng, seed);
            origin.Replayable = false;
        }
    } else {
        ClearWorld(*world);
        world->Params = opt.Params;
        BuildWorld(*world, seed, SetupOf(opt.Params));
        origin = OriginOf(seed, opt.Params);
    }
    const bool loaded = start && start->World;
    const int firstTurn = world->TurnCount;

    // A continued run's files hold the turns after the loaded one: joined after the files of the
    // run that saved it, they are the files of the run that never stopped.
    if (!WriteText(stats, StatsHeader(), f) ||
        (trace && (!WriteText(trace, TraceHeader(), f) || (!loaded && !WriteText(trace, TraceRows(*world), f)))))
        return 1;
    std::unique_ptr<TTraceWriter> writer;
    if (trace) writer = std::make_unique<TTraceWriter>(trace);
    const std::string program = VersionLine("quorvath-batch");
    const auto save = [&] {
        if (opt.SaveWorldPath.empty()) return true;
        if (auto err = SaveWorldFile(opt.SaveWorldPath, *world, origin, program)) {
            std::fprintf(stderr, "quorvath-batch: %s\n", err->c_str());
            return false;
        }
        return true;
    };
    // The trace's rows are all written, or its failure kept, before the run returns.
    auto finish = [&](int code) {
        if (writer) {
            const TWriteFailure traced = writer->Finish();
            if (traced.File) {
                if (!f.File) f = traced;
                return 1;
            }
        }
        return code;
    };
    const std::vector<TOkOption> none;
    const std::vector<TOkOption>& oks = start ? start->Oks : none;
    long t = 0;
    for (; t < opt.Turns && !(interrupt && interrupt->load(std::memory_order_relaxed)); ++t) {
        ApplyDueOks(*world, oks, runSeed, &origin.Presses);
        TStatsLine line;
        try {
            line = PlayTurn(*world);
        } catch (const EFloatingPointError& e) {
            std::fprintf(stderr, "quorvath-batch: turn %d (seed %u): %s\n", world->TurnCount + 1, seed, e.what());
            return finish(1);
        }
        if (!WriteText(stats, FormatStatsLine(line), f) || (writer && !writer->Add(*world))) return finish(1);
        if (opt.SaveEvery > 0 && (world->TurnCount - firstTurn) % opt.SaveEvery == 0 && t + 1 < opt.Turns &&
            !save())
            return finish(1);
    }
    // The presses at the last turn belong to the world that is kept.
    if (t == opt.Turns) ApplyDueOks(*world, oks, runSeed, &origin.Presses);
    return finish(save() ? 0 : 1);
}

}  // namespace quorvath
