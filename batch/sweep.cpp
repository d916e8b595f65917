#include "batch/sweep.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "batch/progress.h"
#include "engine/engine.h"
#include "version/version.h"

namespace quorvath {

namespace {

// What a finished run still has to write.
struct TRunOutput {
    std::string Rows;
    std::string Summary;
    std::string Failure;  // the message of a failed run, empty otherwise
};

class TSweepRunner {
   public:
    explicit TSweepRunner(const TSweepSetup& setup)
        : S_(setup),
          Count_(ShardRunCount(RunCount(setup.Plan), setup.ShardIndex, setup.ShardCount)),
          Window_(4ULL * static_cast<unsigned long long>(std::max(setup.Jobs, 1))),
          Progress_(setup.Messages, setup.Progress, Count_) {}

    TSweepResult Run() {
        Put(S_.Out, TurnHeader());
        Put(S_.Summary, SummaryHeader());
        const unsigned long long threads = std::min<unsigned long long>(std::max(S_.Jobs, 1), Count_);
        std::vector<std::thread> workers;
        for (unsigned long long t = 0; t < threads; ++t) workers.emplace_back([this] { Work(); });
        for (std::thread& w : workers) w.join();
        Progress_.Finish();
        return {Count_, Failed_};
    }

   private:
    const TSweepSetup& S_;
    const unsigned long long Count_;   // runs of this shard, numbered 0..Count_ - 1 here
    const unsigned long long Window_;  // how far a started run may be ahead of the next to write
    TProgress Progress_;

    std::mutex Mutex_;
    std::condition_variable Ready_;
    unsigned long long NextStart_ = 0;
    unsigned long long NextWrite_ = 0;
    std::map<unsigned long long, TRunOutput> Finished_;
    unsigned long long Failed_ = 0;

    static void Put(std::FILE* file, const std::string& text) {
        if (file && !text.empty()) std::fwrite(text.data(), 1, text.size(), file);
    }

    void Work() {
        auto world = std::make_unique<TWorld>();
        for (;;) {
            unsigned long long j;
            {
                std::unique_lock lock(Mutex_);
                Ready_.wait(lock, [this] { return NextStart_ >= Count_ || NextStart_ < NextWrite_ + Window_; });
                if (NextStart_ >= Count_) return;
                j = NextStart_++;
            }
            TRunOutput out = Play(*world, j);
            {
                std::lock_guard lock(Mutex_);
                Finished_.emplace(j, std::move(out));
                WriteReady();
            }
            Ready_.notify_all();
        }
    }

    // Writes every finished run that has no unfinished run before it. Called with the lock held.
    void WriteReady() {
        for (auto it = Finished_.find(NextWrite_); it != Finished_.end(); it = Finished_.find(NextWrite_)) {
            Put(S_.Out, it->second.Rows);
            Put(S_.Summary, it->second.Summary);
            if (!it->second.Failure.empty()) {
                ++Failed_;
                Progress_.Message(it->second.Failure);
            }
            Finished_.erase(it);
            ++NextWrite_;
            Progress_.Update(NextWrite_);
        }
    }

    // The run that is next to be written may write its rows as it goes.
    void FlushIfNext(unsigned long long j, std::string& rows) {
        std::lock_guard lock(Mutex_);
        if (j != NextWrite_) return;
        Put(S_.Out, rows);
        rows.clear();
    }

    TRunOutput Play(TWorld& w, unsigned long long j) {
        const TSweepRun run = RunAt(S_.Plan, S_.ShardIndex + j * S_.ShardCount);
        const std::string key = RunKey(run);
        BuildRunWorld(w, run);

        TRunOutput out;
        TStatsLine last;
        int turns = 0, statesAfter = 0;
        std::string error;
        for (long t = 0; t < S_.Plan.Turns; ++t) {
            try {
                last = PlayTurn(w);
            } catch (const EFloatingPointError& e) {
                error = "turn " + std::to_string(w.TurnCount + 1) + ": " + e.what();
                break;
            }
            ++turns;
            statesAfter = CountStates(w);
            if (S_.Out) {
                AppendTurnRow(out.Rows, key, last, statesAfter);
                if (out.Rows.size() >= S_.FlushBytes) FlushIfNext(j, out.Rows);
            }
        }
        if (S_.Summary) out.Summary = SummaryRow(key, turns, turns ? &last : nullptr, statesAfter, error);
        if (!error.empty())
            out.Failure = "quorvath-batch: run " + std::to_string(run.Index) + " failed at " + error +
                          " (replay with " + VersionLine("quorvath-batch") + ": quorvath-batch " +
                          ReplayOptions(run, S_.Plan.Turns) + ")";
        return out;
    }
};

}  // namespace

TSweepResult RunSweep(const TSweepSetup& setup) { return TSweepRunner(setup).Run(); }

}  // namespace quorvath
