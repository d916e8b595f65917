// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/merge.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <queue>
#include <string>
#include <utility>
#include <vector>

#include "batch/sweep_plan.h"
#include "batch/value_list.h"
#include "engine/engine.h"

namespace quorvath {

namespace {

// Files held open at once; a file beyond them is reopened where it was left. The shards take
// turns run by run, so with more files than this each run costs one reopen, small beside its rows.
constexpr std::size_t OpenSlots = 64;
// Problems printed in full; the others are only counted.
constexpr unsigned long long ShownProblems = 20;
// Missing runs listed by number before the list is cut short.
constexpr unsigned long long ShownRuns = 8;

std::size_t Commas(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), ','));
}

// Where the n-th comma of `row` is (n from 1), or npos.
std::size_t NthComma(const std::string& row, std::size_t n) {
    std::size_t at = std::string::npos;
    for (std::size_t k = 0; k < n; ++k)
        if ((at = row.find(',', at + 1)) == std::string::npos) break;
    return at;
}

// The field after the n-th comma, up to the next comma or the line end.
std::string FieldAfter(const std::string& row, std::size_t n) {
    const std::size_t from = NthComma(row, n);
    if (from == std::string::npos) return "";
    const std::size_t to = row.find_first_of(",\n", from + 1);
    return row.substr(from + 1, to == std::string::npos ? std::string::npos : to - from - 1);
}

// Problems found so far: the first ones printed, the others counted.
class TReport {
   public:
    explicit TReport(std::FILE* out) : Out_(out) {}
    void Problem(const std::string& text) {
        if (Count_++ < ShownProblems) std::fprintf(Out_, "quorvath-batch: %s\n", text.c_str());
    }
    unsigned long long Count() const { return Count_; }
    void Close(const std::string& outcome) {
        if (Count_ > ShownProblems)
            std::fprintf(Out_, "quorvath-batch: %llu more problems not shown\n", Count_ - ShownProblems);
        if (Count_ > 0) std::fprintf(Out_, "quorvath-batch: %s\n", outcome.c_str());
    }

   private:
    std::FILE* Out_;
    unsigned long long Count_ = 0;
};

// The runs found in no file, kept as their count, the first few, the last and whether they step
// evenly, which is how the runs of a lost shard look.
class TMissingRuns {
   public:
    void Add(unsigned long long run) {
        if (Count_ == 1) Step_ = run - Last_;
        if (Count_ > 1 && run - Last_ != Step_) Even_ = false;
        if (Count_ < ShownRuns) Shown_ += (Count_ ? ", " : "") + std::to_string(run);
        if (Count_ == 0) First_ = run;
        Last_ = run;
        ++Count_;
    }
    unsigned long long Count() const { return Count_; }

    std::string Text(unsigned long long runs) const {
        if (Count_ == 1) return "run " + Shown_ + " is in none of the files";
        std::string s = "runs in none of the files: " + Shown_;
        if (Count_ > ShownRuns) s += ", ... " + std::to_string(Last_);
        s += " (" + std::to_string(Count_) + " runs";
        if (Even_ && Step_ > 1 && Last_ + Step_ >= runs) {
            // Every N-th run up to the end: one shard of N, whole or from some run on.
            s += ", the runs of --shard " + std::to_string(First_ % Step_) + "/" + std::to_string(Step_);
            if (First_ >= Step_) s += " from run " + std::to_string(First_) + " on";
        }
        return s + ")";
    }

   private:
    unsigned long long Count_ = 0, First_ = 0, Last_ = 0, Step_ = 0;
    bool Even_ = true;
    std::string Shown_;
};

// The output, written to a temporary file next to the target and renamed over it on success.
char SignalTempPath[4096];

void RemoveTempAndDie(int sig) {
    unlink(SignalTempPath);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

class TTempOutput {
   public:
    explicit TTempOutput(std::string target) : Target_(std::move(target)) {}
    ~TTempOutput() { Discard(); }

    std::optional<std::string> Create() {
        const std::size_t slash = Target_.rfind('/');
        const std::string dir = slash == std::string::npos ? "" : Target_.substr(0, slash + 1);
        const std::string base = slash == std::string::npos ? Target_ : Target_.substr(slash + 1);
        Temp_ = dir + "." + base + ".merging-XXXXXX";
        if (Temp_.size() >= sizeof SignalTempPath) return "the output path '" + Target_ + "' is too long";
        const int fd = mkstemp(Temp_.data());
        if (fd < 0) return "cannot create a file next to '" + Target_ + "': " + std::strerror(errno);
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
        File = fdopen(fd, "wb");
        std::strcpy(SignalTempPath, Temp_.c_str());
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, RemoveTempAndDie);
        return std::nullopt;
    }

    // Flushes the file to disk and renames it to the target. Returns an error text, or nothing.
    std::optional<std::string> Commit() {
        bool ok = std::fflush(File) == 0 && !std::ferror(File) && fsync(fileno(File)) == 0;
        const std::string reason = std::strerror(errno);
        ok = std::fclose(File) == 0 && ok;
        File = nullptr;
        if (!ok) return "writing '" + Temp_ + "' failed: " + reason;
        if (std::rename(Temp_.c_str(), Target_.c_str()) != 0)
            return "cannot rename '" + Temp_ + "' to '" + Target_ + "': " + std::strerror(errno);
        Forget();
        return std::nullopt;
    }

    void Discard() {
        if (File) std::fclose(File);
        File = nullptr;
        if (!Temp_.empty()) unlink(Temp_.c_str());
        Forget();
    }

    std::FILE* File = nullptr;

   private:
    std::string Target_, Temp_;

    void Forget() {
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, SIG_DFL);
        SignalTempPath[0] = '\0';
        Temp_.clear();
    }
};

// One file to merge: where it was left, and its next row, read ahead.
struct TShardFile {
    std::string Path;
    off_t Offset = 0;               // where reading goes on when the file is reopened
    unsigned long long LineNo = 0;  // of Row
    std::string Row;                // the row read ahead, with its line end
    unsigned long long RowRun = 0;  // the run of Row
    bool HasRow = false;
    bool Dropped = false;  // a problem was found: its remaining rows are not used
};

enum class ERead { Line, End, Failed };

class TMerger {
   public:
    TMerger(const TBatchOptions& opt, std::FILE* messages)
        : Plan_(PlanOf(opt, 0)),
          Runs_(RunCount(Plan_)),
          PerTurn_(!opt.OutPath.empty()),
          Header_(PerTurn_ ? TurnHeader(Plan_) : SummaryHeader(Plan_)),
          KeyColumns(KeyColumnCount(Plan_)),
          Report_(messages),
          World_(std::make_unique<TWorld>()) {
        for (const std::string& path : opt.MergePaths) Files_.emplace_back().Path = path;
    }

    ~TMerger() {
        for (std::FILE* f : Slot_)
            if (f) std::fclose(f);
        std::free(Buffer_);
    }

    // Reads every file once, writing the rows to `out` until a problem is found. Returns whether
    // the files are the sweep's complete set.
    bool Run(std::FILE* out) {
        std::fwrite(Header_.data(), 1, Header_.size(), out);
        for (std::size_t i = 0; i < Files_.size(); ++i) ReadHeader(i);

        using TNext = std::pair<unsigned long long, std::size_t>;  // a file's next run, the file
        std::priority_queue<TNext, std::vector<TNext>, std::greater<>> next;
        for (std::size_t i = 0; i < Files_.size(); ++i)
            if (Files_[i].HasRow) next.push({Files_[i].RowRun, i});

        for (unsigned long long r = 0; r < Runs_; ++r) {
            const TSweepRun run = RunAt(Plan_, r);
            const std::string key = RunKey(run) + ',';
            const TShardFile* holder = nullptr;
            while (!next.empty() && next.top().first == r) {
                const std::size_t i = next.top().second;
                next.pop();
                if (holder)
                    Report_.Problem("run " + std::to_string(r) + " is in both " + holder->Path + " and " +
                                    Files_[i].Path);
                const bool clean = Report_.Count() == 0 && Missing_.Count() == 0;
                TakeRun(i, run, key, clean && !holder ? out : nullptr);
                if (!holder) holder = &Files_[i];
                if (Files_[i].HasRow) next.push({Files_[i].RowRun, i});
            }
            // A run that failed at its first turn has no rows per turn.
            if (!holder && !(PerTurn_ && EndsAfter(run, 0))) Missing_.Add(r);
        }
        if (Missing_.Count() > 0) Report_.Problem(Missing_.Text(Runs_));
        return Report_.Count() == 0;
    }

    TReport& Report() { return Report_; }

   private:
    const TSweepPlan Plan_;
    const unsigned long long Runs_;
    const bool PerTurn_;  // rows per turn, or one summary row per run
    const std::string Header_;
    const std::size_t KeyColumns;  // run, seed and every parameter; a design's point too
    TReport Report_;
    TMissingRuns Missing_;
    std::unique_ptr<TWorld> World_;
    std::vector<TShardFile> Files_;
    std::FILE* Slot_[OpenSlots] = {};
    std::size_t SlotOwner_[OpenSlots] = {};
    char* Buffer_ = nullptr;
    std::size_t BufferSize_ = 0;

    std::string At(const TShardFile& f) const { return f.Path + ":" + std::to_string(f.LineNo) + ": "; }

    void Drop(TShardFile& f, const std::string& problem) {
        Report_.Problem(problem);
        f.Dropped = true;
        f.HasRow = false;
    }

    std::FILE* FileOf(std::size_t i) {
        const std::size_t slot = i % OpenSlots;
        if (Slot_[slot] && SlotOwner_[slot] == i) return Slot_[slot];
        if (Slot_[slot]) {
            Files_[SlotOwner_[slot]].Offset = ftello(Slot_[slot]);
            std::fclose(Slot_[slot]);
            Slot_[slot] = nullptr;
        }
        std::FILE* f = std::fopen(Files_[i].Path.c_str(), "rb");
        if (f && fseeko(f, Files_[i].Offset, SEEK_SET) != 0) {
            std::fclose(f);
            f = nullptr;
        }
        Slot_[slot] = f;
        SlotOwner_[slot] = i;
        return f;
    }

    ERead ReadLine(std::size_t i, std::string& line) {
        TShardFile& f = Files_[i];
        std::FILE* file = FileOf(i);
        if (!file) {
            Drop(f, f.Path + ": cannot open: " + std::strerror(errno));
            return ERead::Failed;
        }
        errno = 0;
        const ssize_t n = getline(&Buffer_, &BufferSize_, file);
        if (n < 0) {
            if (!std::ferror(file)) return ERead::End;
            Drop(f, f.Path + ": cannot read: " + std::strerror(errno));
            return ERead::Failed;
        }
        line.assign(Buffer_, static_cast<std::size_t>(n));
        ++f.LineNo;
        return ERead::Line;
    }

    void ReadHeader(std::size_t i) {
        TShardFile& f = Files_[i];
        std::string header;
        const ERead read = ReadLine(i, header);
        if (read == ERead::End) Drop(f, f.Path + ": the file is empty: its shard wrote nothing");
        if (read != ERead::Line) return;
        if (header == Header_) return ReadRow(i, std::nullopt);
        if (header == SummaryHeader(Plan_))
            Drop(f, At(f) + "the file holds summaries: merge it with --summary, not --out");
        else if (header == TurnHeader(Plan_))
            Drop(f, At(f) + "the file holds rows per turn: merge it with --out, not --summary");
        else
            Drop(f, At(f) + "the header differs from this tool's header of " +
                        (PerTurn_ ? "rows per turn" : "summaries") + " (" + Header_.substr(0, Header_.size() - 1) +
                        ")");
    }

    // Reads the next row ahead. After run `prev` only a later run may follow, or more rows of
    // `prev` in a file of rows per turn.
    void ReadRow(std::size_t i, std::optional<unsigned long long> prev) {
        TShardFile& f = Files_[i];
        f.HasRow = false;
        const ERead read = ReadLine(i, f.Row);
        if (read != ERead::Line) return;
        const std::size_t comma = f.Row.find(',');
        unsigned long long run = 0;
        const bool numbered = comma != std::string::npos && ParseNumber(f.Row.substr(0, comma), run);
        if (f.Row.back() != '\n')
            return Drop(f, At(f) + "the last row is cut off" +
                               (numbered ? " in run " + std::to_string(run) : std::string()) +
                               ": its shard was stopped while writing it");
        if (!numbered) return Drop(f, At(f) + "the line is not a row of a sweep");
        if (run >= Runs_)
            return Drop(f, At(f) + "run " + std::to_string(run) + " is not in this sweep, which has " +
                               std::to_string(Runs_) + " runs (a file of another sweep?)");
        if (prev && (run < *prev || (run == *prev && !PerTurn_)))
            return Drop(f, At(f) + "run " + std::to_string(run) + " comes after run " + std::to_string(*prev) +
                               ": the rows are out of order");
        f.RowRun = run;
        f.HasRow = true;
    }

    // Whether the row starts with the run's key; a problem names both keys otherwise.
    bool KeyMatches(TShardFile& f, const std::string& key, unsigned long long r) {
        if (f.Row.compare(0, key.size(), key) == 0) return true;
        const std::size_t end = NthComma(f.Row, KeyColumns);
        Drop(f, At(f) + "run " + std::to_string(r) + " has the seed and parameters " +
                    f.Row.substr(0, end == std::string::npos ? f.Row.size() - 1 : end) + " where this sweep has " +
                    key.substr(0, key.size() - 1) + " (a file of another sweep?)");
        return false;
    }

    // Takes run r's rows from file i, checks them and writes them to `out` unless it is null.
    void TakeRun(std::size_t i, const TSweepRun& run, const std::string& key, std::FILE* out) {
        TShardFile& f = Files_[i];
        const unsigned long long r = run.Index;
        if (!PerTurn_) {
            if (!KeyMatches(f, key, r) || !SummaryFits(f, r)) return;
            if (out) std::fwrite(f.Row.data(), 1, f.Row.size(), out);
            return ReadRow(i, r);
        }
        const std::size_t commas = Commas(Header_);
        long turns = 0;
        while (f.HasRow && f.RowRun == r) {
            ++turns;
            if (!KeyMatches(f, key, r)) return;
            const std::string turn = FieldAfter(f.Row, KeyColumns);
            if (turns > Plan_.Turns)
                return Drop(f, At(f) + "run " + std::to_string(r) + " has more than the sweep's " +
                                   std::to_string(Plan_.Turns) + " turns (a file of a sweep with more turns?)");
            if (turn != std::to_string(turns))
                return Drop(f, At(f) + "run " + std::to_string(r) + " has its turn " + turn + " where turn " +
                                   std::to_string(turns) + " is due");
            if (Commas(f.Row) != commas)
                return Drop(f, At(f) + "the row has " + std::to_string(Commas(f.Row) + 1) + " columns, not " +
                                   std::to_string(commas + 1));
            if (out) std::fwrite(f.Row.data(), 1, f.Row.size(), out);
            ReadRow(i, r);
        }
        // A run stops early only at a floating-point error; a file cut at a row's end or rows of a
        // sweep with fewer turns look the same until the run is played again.
        if (!f.Dropped && !EndsAfter(run, turns))
            Report_.Problem(f.Path + ": run " + std::to_string(r) + " stops after turn " + std::to_string(turns) +
                            " of " + std::to_string(Plan_.Turns) +
                            " but plays on when played again: the file was cut (its shard stopped?) or is of a "
                            "sweep with fewer turns");
    }

    // A summary row: all the sweep's turns and no error, or fewer turns and the error that ended them.
    bool SummaryFits(TShardFile& f, unsigned long long r) {
        const std::size_t commas = Commas(Header_);
        if (Commas(f.Row) < commas) {
            Drop(f, At(f) + "the row has " + std::to_string(Commas(f.Row) + 1) + " columns, not " +
                        std::to_string(commas + 1));
            return false;
        }
        long turns = -1;
        ParseNumber(FieldAfter(f.Row, KeyColumns), turns);
        const bool error = f.Row.size() > NthComma(f.Row, commas) + 2;  // more than the line end
        if (turns >= 0 && turns <= Plan_.Turns && (turns < Plan_.Turns) == error) return true;
        Drop(f, At(f) + "run " + std::to_string(r) + " has " + FieldAfter(f.Row, KeyColumns) + " of the sweep's " +
                    std::to_string(Plan_.Turns) + " turns " + (error ? "and an error" : "and no error") +
                    " (a file of a sweep with other turns?)");
        return false;
    }

    // Whether the run ends after `turns` turns: all the sweep's turns, or a floating-point error
    // at the next one when it is played again.
    bool EndsAfter(const TSweepRun& run, long turns) {
        if (turns >= Plan_.Turns) return turns == Plan_.Turns;
        BuildRunWorld(*World_, run);
        for (long t = 0; t <= turns; ++t) {
            try {
                PlayTurn(*World_);
            } catch (const EFloatingPointError&) {
                return t == turns;
            }
        }
        return false;
    }
};

int BadMerge(std::FILE* messages, const std::string& text) {
    std::fprintf(messages, "quorvath-batch: %s\n", text.c_str());
    return 2;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

int MergeShards(const TBatchOptions& opt, std::FILE* messages) {
    if (!opt.OutPath.empty() && !opt.SummaryPath.empty())
        return BadMerge(messages, "--merge writes one file: --out for rows per turn or --summary for summaries");
    const std::string& target = opt.OutPath.empty() ? opt.SummaryPath : opt.OutPath;
    if (target == "-")
        return BadMerge(messages, "--merge writes a file (--out FILE or --summary FILE), not standard output");
    if (opt.ShardCount != 1) return BadMerge(messages, "--merge takes the options of the whole sweep, without --shard");
    if (opt.Seeds.empty()) return BadMerge(messages, "--merge needs the sweep's seeds (--seeds or --seed)");
    // The merge renames a new file over the target: through a symbolic link to the file it names,
    // and never over a device such as /dev/null.
    std::string written = target;
    struct stat targetStat, fileStat;
    if (stat(target.c_str(), &targetStat) == 0) {
        if (!S_ISREG(targetStat.st_mode))
            return BadMerge(messages, "--merge writes a regular file, and '" + target + "' is not one");
        for (const std::string& path : opt.MergePaths)
            if (stat(path.c_str(), &fileStat) == 0 && SameFile(targetStat, fileStat))
                return BadMerge(messages, "the output file '" + target + "' is also one of the files to merge");
        if (char* real = realpath(target.c_str(), nullptr)) {
            written = real;
            std::free(real);
        }
    }

    TTempOutput output(written);
    if (auto err = output.Create()) return BadMerge(messages, *err);
    TMerger merger(opt, messages);
    if (!merger.Run(output.File)) {
        output.Discard();
        merger.Report().Close("nothing merged, '" + target + "' not written");
        return 1;
    }
    if (auto err = output.Commit()) {
        std::fprintf(messages, "quorvath-batch: %s\n", err->c_str());
        return 1;
    }
    return 0;
}

}  // namespace quorvath
