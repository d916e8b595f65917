// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
#include "batch/sweep.h"

#include <fcntl.h>
#include <sched.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "batch/progress.h"
#include "batch/run_player.h"
#include "engine/engine.h"
#include "version/version.h"

namespace quorvath {

namespace {

// A run's rows set aside in an unnamed temporary file until every earlier run is written.
class TSpill {
   public:
    TSpill() = default;
    TSpill(TSpill&& o) noexcept : Fd_(std::exchange(o.Fd_, -1)), Bytes_(o.Bytes_), Failed_(o.Failed_) {}
    TSpill& operator=(TSpill&&) = delete;
    ~TSpill() {
        if (Fd_ >= 0) close(Fd_);
    }

    // Appends the text; false, for good, once the file cannot be made or written (a full disk, no
    // descriptor left): the run then waits for its turn to write instead.
    bool Put(const std::string& dir, const std::string& text) {
        if (Failed_) return false;
        if (Fd_ < 0) {
            std::string path = dir + "/quorvath-batch-XXXXXX";
            Fd_ = mkostemp(path.data(), O_CLOEXEC);
            if (Fd_ < 0) return Failed_ = true, false;
            unlink(path.c_str());
        }
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t n = pwrite(Fd_, text.data() + done, text.size() - done, static_cast<off_t>(Bytes_ + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return Failed_ = true, false;  // what was written past Bytes_ is never read
            done += static_cast<std::size_t>(n);
        }
        Bytes_ += text.size();
        return true;
    }

    // Writes what was set aside to `out`, in order, and empties the file.
    bool CopyTo(std::FILE* out, TWriteFailure& failure) {
        std::string buf;
        for (unsigned long long at = 0; at < Bytes_;) {
            buf.resize(std::min<unsigned long long>(Bytes_ - at, 1 << 16));
            const ssize_t n = pread(Fd_, buf.data(), buf.size(), static_cast<off_t>(at));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                if (!failure.File) failure = {out, n < 0 ? errno : EIO};
                return false;
            }
            buf.resize(static_cast<std::size_t>(n));
            if (!WriteText(out, buf, failure)) return false;
            at += static_cast<unsigned long long>(n);
        }
        Bytes_ = 0;
        return true;
    }

   private:
    int Fd_ = -1;
    unsigned long long Bytes_ = 0;  // written in full, from the start of the file
    bool Failed_ = false;
};

// What a run still has to write: first what it set aside, then its rows, then its summary.
struct TRunOutput {
    TSpill Spill;
    std::string Rows;
    std::string Summary;
    std::string Failure;  // the message of a failed run, empty otherwise
};

std::string TempDir() {
    const char* dir = std::getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

// Out and Summary are written by one thread at a time: the player of the run NextWrite_ while it
// plays, or the one thread that writes finished runs (Writing_); NextWrite_ moves on only after a
// run's last byte, so the two never overlap.
class TSweepRunner {
   public:
    explicit TSweepRunner(const TSweepSetup& setup)
        : S_(setup),
          Skipped_(ShardRunCount(setup.FromRun, setup.ShardIndex, setup.ShardCount)),
          Count_(SweepRunCount(setup)),
          Window_(4ULL * static_cast<unsigned long long>(std::max(setup.Jobs, 1))),
          Progress_(setup.Messages, setup.Progress, Count_),
          SpillDir_(TempDir()) {}

    TSweepResult Run() {
        if (!WriteText(S_.Out, TurnHeader(S_.Plan), Write_) || !WriteText(S_.Summary, SummaryHeader(S_.Plan), Write_))
            return {Count_, 0, Write_};
        Whole_[0].Start(S_.Out);
        Whole_[1].Start(S_.Summary);
        const unsigned long long threads = std::min<unsigned long long>(std::max(S_.Jobs, 1), Count_);
        std::vector<std::thread> workers;
        workers.reserve(threads);
        {
            // The workers wait here until every thread that could be started is.
            std::lock_guard lock(Mutex_);
            try {
                while (workers.size() + 1 < threads) workers.emplace_back([this] { Work(); });
            } catch (const std::system_error& e) {
                Progress_.Message("quorvath-batch: only " + std::to_string(workers.size() + 1) + " of " +
                                  std::to_string(threads) + " threads could be started (" + e.code().message() +
                                  "); the sweep goes on with them");
            }
        }
        Work();
        for (std::thread& w : workers) w.join();
        Progress_.Finish();
        TSweepResult result{Count_, Failed_, Write_};
        result.Interrupted = Interrupted();
        result.OutOfMemory = OutOfMemory_;
        if (result.Interrupted || Write_.File || OutOfMemory_) {
            result.Complete = NextWrite_;
            result.RestFrom = RunIndex(NextWrite_);
            const bool outCut = Whole_[0].Cut(), summaryCut = Whole_[1].Cut();  // both, whatever the first gives
            result.Trimmed = outCut && summaryCut;
        }
        return result;
    }

   private:
    const TSweepSetup& S_;
    const unsigned long long Skipped_;  // runs of this shard before FromRun
    const unsigned long long Count_;    // runs of this shard to play, numbered 0..Count_ - 1 here
    const unsigned long long Window_;   // how far a started run may be ahead of the next to write
    TProgress Progress_;
    const std::string SpillDir_;

    std::mutex Mutex_;
    std::condition_variable Ready_;
    unsigned long long NextStart_ = 0;
    unsigned long long NextWrite_ = 0;
    bool Writing_ = false;
    std::map<unsigned long long, TRunOutput> Finished_;
    unsigned long long Failed_ = 0;
    TWriteFailure Write_;
    std::atomic<bool> Stop_{false};  // a write failed or a signal came: no run goes on
    std::atomic<bool> OutOfMemory_{false};

    // Where a regular output file ends after the last run written in full, there on the disk:
    // after a signal or a failed write (a full disk, a file-size limit) the file is cut back to
    // it, so that it holds whole runs and the rest can be played from the next one.
    struct TWholeEnd {
        std::FILE* File = nullptr;  // null: not a regular file, never cut
        bool Given = false;         // a file at all
        off_t End = -1;

        void Start(std::FILE* file) {
            struct stat st;
            Given = file != nullptr;
            if (file && fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode)) File = file;
            Keep();
        }
        // The run just written is whole on the disk; false when it could not be written.
        bool Keep() {
            if (!File) return true;
            if (std::fflush(File) != 0) return false;
            End = ftello(File);
            return true;
        }
        // Cuts the file back to its last whole run; false when it cannot be (not a regular
        // file, or the cut failed). What stdio still holds of a failed write is dropped first.
        bool Cut() {
            if (!File) return !Given;
            if (std::fflush(File) != 0) __fpurge(File);
            struct stat st;
            if (End < 0 || fstat(fileno(File), &st) != 0) return false;
            return st.st_size <= End || ftruncate(fileno(File), End) == 0;
        }
    };
    TWholeEnd Whole_[2];  // Out, Summary

    bool Interrupted() const { return S_.Interrupt && S_.Interrupt->load(std::memory_order_relaxed) != 0; }

    // The sweep's number of the j-th run played here.
    unsigned long long RunIndex(unsigned long long j) const { return S_.ShardIndex + (Skipped_ + j) * S_.ShardCount; }

    // Plays runs until there are none left; memory running out stops the sweep as a failed
    // write does.
    void Work() {
        try {
            PlayRuns();
        } catch (const std::bad_alloc&) {
            OutOfMemory_ = true;
            StopOn({});
        }
    }

    void PlayRuns() {
        auto world = std::make_unique<TWorld>();
        for (;;) {
            unsigned long long j;
            {
                std::unique_lock lock(Mutex_);
                Ready_.wait(lock,
                            [this] { return Stop_ || NextStart_ >= Count_ || NextStart_ < NextWrite_ + Window_; });
                if (Stop_ || Interrupted() || NextStart_ >= Count_) return;
                j = NextStart_++;
            }
            TRunOutput out = Play(*world, j);
            if (Interrupted()) StopOn({});
            if (Stop_) return;
            Finish(j, std::move(out));
        }
    }

    void StopOn(const TWriteFailure& failure) {
        std::lock_guard lock(Mutex_);
        if (!Write_.File) Write_ = failure;
        Stop_ = true;
        Ready_.notify_all();
    }

    // Keeps the finished run, then writes every finished run that has no unfinished run before it,
    // unless another thread is doing so already.
    void Finish(unsigned long long j, TRunOutput out) {
        out.Rows.shrink_to_fit();
        std::unique_lock lock(Mutex_);
        Finished_.emplace(j, std::move(out));
        if (Writing_) return;
        Writing_ = true;
        for (auto it = Finished_.find(NextWrite_); it != Finished_.end() && !Stop_; it = Finished_.find(NextWrite_)) {
            TRunOutput run = std::move(it->second);
            Finished_.erase(it);
            const unsigned long long index = NextWrite_;
            lock.unlock();
            const bool written = WriteRun(run, index);
            lock.lock();
            if (!written) break;
            ++NextWrite_;
            Ready_.notify_all();
        }
        Writing_ = false;
    }

    bool WriteRun(TRunOutput& run, unsigned long long index) {
        TWriteFailure failure;
        if (!run.Spill.CopyTo(S_.Out, failure) || !WriteText(S_.Out, run.Rows, failure) ||
            !WriteText(S_.Summary, run.Summary, failure) || !KeepWhole(failure)) {
            StopOn(failure);
            return false;
        }
        if (!run.Failure.empty()) {
            ++Failed_;
            Progress_.Message(run.Failure);
        }
        Progress_.Update(index + 1);
        return true;
    }

    bool KeepWhole(TWriteFailure& failure) {
        for (int i = 0; i < 2; ++i)
            if (!Whole_[i].Keep()) {
                if (!failure.File) failure = {Whole_[i].File, errno};
                return false;
            }
        return true;
    }

    // Takes the rows of run j out of memory: written if every earlier run is, otherwise set aside,
    // otherwise (nothing can be set aside) written once the earlier runs are.
    void Flush(unsigned long long j, TRunOutput& out) {
        bool next;
        {
            std::lock_guard lock(Mutex_);
            next = NextWrite_ == j;
        }
        if (!next && out.Spill.Put(SpillDir_, out.Rows)) {
            out.Rows.clear();
            return;
        }
        if (!next) {
            std::unique_lock lock(Mutex_);
            Ready_.wait(lock, [&] { return Stop_ || NextWrite_ == j; });
        }
        TWriteFailure failure;
        if (!Stop_ && (!out.Spill.CopyTo(S_.Out, failure) || !WriteText(S_.Out, out.Rows, failure))) StopOn(failure);
        out.Rows.clear();
    }

    TRunOutput Play(TWorld& w, unsigned long long j) {
        const TSweepRun run = RunAt(S_.Plan, RunIndex(j));
        TRunPlayer player(w, run);
        TRunOutput out;
        for (long t = 0; t < S_.Plan.Turns && !Stop_.load(std::memory_order_relaxed) && !Interrupted(); ++t) {
            if (!player.Step()) break;
            if (S_.Sink) S_.Sink->Turn(j, player.Last(), player.StatesAfter());
            if (S_.Out) {
                player.AppendRow(out.Rows);
                if (out.Rows.size() >= S_.FlushBytes) Flush(j, out);
            }
        }
        if (S_.Sink)
            S_.Sink->End(j, run, player.Turns(), player.Turns() ? &player.Last() : nullptr, player.StatesAfter(),
                         player.Error());
        if (S_.Summary) out.Summary = player.SummaryRow();
        if (!player.Error().empty())
            out.Failure = "quorvath-batch: run " + std::to_string(run.Index) + " failed at " + player.Error() +
                          " (replay with " + VersionLine("quorvath-batch") + ": quorvath-batch " +
                          ReplayOptions(run, S_.Plan.Turns) + ")";
        return out;
    }
};

}  // namespace

TSweepResult RunSweep(const TSweepSetup& setup) { return TSweepRunner(setup).Run(); }

unsigned long long SweepRunCount(const TSweepSetup& setup) {
    const unsigned long long total = RunCount(setup.Plan);
    return ShardRunCount(total, setup.ShardIndex, setup.ShardCount) -
           ShardRunCount(std::min(setup.FromRun, total), setup.ShardIndex, setup.ShardCount);
}

int UsableCores() {
    // Sized for the kernel's largest CPU numbers, not glibc's default set of 1024.
    constexpr int MaxCpus = 8192;
    cpu_set_t* set = CPU_ALLOC(MaxCpus);
    const std::size_t size = CPU_ALLOC_SIZE(MaxCpus);
    int cores = 0;
    if (set && sched_getaffinity(0, size, set) == 0) cores = CPU_COUNT_S(size, set);
    CPU_FREE(set);
    if (cores <= 0) cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::max(1, cores);
}

double EstimateSweepSeconds(const TSweepSetup& setup) {
    using TClock = std::chrono::steady_clock;
    const unsigned long long runs = SweepRunCount(setup);
    if (runs == 0) return 0;
    auto world = std::make_unique<TWorld>();
    const TClock::time_point start = TClock::now();
    const unsigned long long skipped = ShardRunCount(setup.FromRun, setup.ShardIndex, setup.ShardCount);
    BuildRunWorld(*world, RunAt(setup.Plan, setup.ShardIndex + skipped * setup.ShardCount));
    const TClock::time_point built = TClock::now();
    long played = 0;
    try {
        for (; played < std::min(setup.Plan.Turns, 100L); ++played) PlayTurn(*world);
    } catch (const EFloatingPointError&) {
    }
    const TClock::time_point end = TClock::now();
    const double build = std::chrono::duration<double>(built - start).count();
    const double turn = played ? std::chrono::duration<double>(end - built).count() / static_cast<double>(played) : 0;
    const int threads = std::clamp(setup.Jobs, 1, UsableCores());
    return static_cast<double>(runs) * (build + static_cast<double>(setup.Plan.Turns) * turn) / threads;
}

}  // namespace quorvath
