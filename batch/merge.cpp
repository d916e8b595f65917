// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
#include "batch/merge.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <queue>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "batch/command_line.h"
#include "batch/run_player.h"
#include "batch/sweep_plan.h"
#include "batch/trace.h"
#include "batch/value_list.h"
#include "world/cell.h"

namespace quorvath {

namespace {

// Files held open at most; a file beyond them is reopened where it was left. The shards take
// turns run by run, so with more files than this each run costs one reopen, small beside its rows.
constexpr std::size_t MaxOpenFiles = 64;
// Descriptors left to the rest of the merge: the output, its folder and the standard ones.
constexpr long SpareDescriptors = 8;
// Problems printed in full; the others are only counted.
constexpr unsigned long long ShownProblems = 20;
// Missing runs listed by number before the list is cut short.
constexpr unsigned long long ShownRuns = 8;
// Columns after the key and the turn (or turns) that hold reals, then whole numbers of states.
constexpr std::size_t RealColumns = 5, StateColumns = 2;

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

// The fields of a line, without its line end, as views into it.
std::vector<std::string_view> Fields(std::string_view line) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    std::vector<std::string_view> fields;
    for (std::size_t from = 0;;) {
        const std::size_t comma = line.find(',', from);
        fields.push_back(line.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from));
        if (comma == std::string_view::npos) return fields;
        from = comma + 1;
    }
}

// The text with the characters that cannot be seen written out: a CR as \r, others as \xNN.
std::string Visible(std::string_view text) {
    std::string s;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '\r') {
            s += "\\r";
        } else if (b < 0x20 || b == 0x7f) {
            static const char hex[] = "0123456789ABCDEF";
            s += "\\x";
            s += hex[b >> 4];
            s += hex[b & 15];
        } else {
            s += c;
        }
    }
    return s;
}

// What sets a header apart from the tool's own: the line end, a byte order mark, or a column.
std::string HeaderDifference(const std::string& header, const std::string& expected) {
    if (header.compare(0, 3, "\xEF\xBB\xBF") == 0)
        return "it starts with a byte order mark (EF BB BF), which this tool never writes";
    if (header.size() >= 2 && header.compare(header.size() - 2, 2, "\r\n") == 0)
        return "its line ends with CR LF, where this tool writes LF alone";
    if (header.back() != '\n') return "it is cut off before its line end";
    const std::vector<std::string_view> got = Fields(header), want = Fields(expected);
    for (std::size_t k = 0; k < std::min(got.size(), want.size()); ++k)
        if (got[k] != want[k])
            return "column " + std::to_string(k + 1) + " is '" + Visible(got[k]) + "' where this tool writes '" +
                   std::string(want[k]) + "'";
    return "it has " + std::to_string(got.size()) + " columns, not " + std::to_string(want.size());
}

// A real as the sweep writes it: finite, in the shortest text that reads back to it.
bool IsToolReal(std::string_view text) {
    double v;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || res.ec != std::errc{} || res.ptr != text.data() + text.size() || !std::isfinite(v))
        return false;
    char shortest[32];
    return std::string_view(shortest, static_cast<std::size_t>(ShortestDoubleTo(shortest, v) - shortest)) == text;
}

// A whole number in 0..high as the sweep writes it: no sign, no leading zero.
bool IsToolWhole(std::string_view text, long long high) {
    long long v;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    // No sign and no leading zero: the digits of the number and nothing else.
    return !text.empty() && res.ec == std::errc{} && res.ptr == text.data() + text.size() && v >= 0 && v <= high &&
           (text[0] != '0' || text.size() == 1);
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

// A fault while merging that is no fault of the files (the output, the open-file limit, memory):
// exit code 1 like any failure while working.
struct EMergeFailure {
    std::string Text;
};

// Writes to the merge's output; a failed write (a full disk, a file-size limit) ends the merge
// with its cause, taken when it happens.
void PutOutput(std::FILE* out, std::string_view text) {
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size())
        throw EMergeFailure{std::string("cannot write the merged file: ") + std::strerror(errno)};
}

// The output, written to an unnamed file in the target's folder (O_TMPFILE) and given its name
// only when everything checked out, so that a merge killed at any point leaves nothing behind.
// Where the file system has no unnamed files (FUSE, NFS), a hidden named one is used, removed on
// the usual signals; its name holds the host and process that made it, so that a later merge
// into the same folder removes the file of a merge that was killed (SIGKILL, a lost node).
char SignalTempPath[4096];

void RemoveTempAndDie(int sig) {
    unlink(SignalTempPath);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

class TTempOutput {
   public:
    explicit TTempOutput(std::string target) : Target_(std::move(target)) {
        const std::size_t slash = Target_.rfind('/');
        Dir_ = slash == std::string::npos ? "." : Target_.substr(0, slash + 1);
        char host[256] = "";
        gethostname(host, sizeof host - 1);
        for (char* c = host; *c; ++c)
            if (*c == '/' || *c == '-') *c = '_';
        HiddenPrefix_ =
            "." + (slash == std::string::npos ? Target_ : Target_.substr(slash + 1)) + ".merging-" + host + "-";
        Hidden_ = (slash == std::string::npos ? "" : Dir_) + HiddenPrefix_ + std::to_string(getpid()) + "-XXXXXX";
    }
    ~TTempOutput() { Discard(); }

    // Returns an error text, with the errno that caused it in `error`.
    std::optional<std::string> Create(int& error) {
        if (Hidden_.size() >= sizeof SignalTempPath) {
            error = ENAMETOOLONG;
            return "the output path '" + Target_ + "' is too long";
        }
        RemoveStale();
        // Read and write: should the file have to be copied to be named, it is read back.
        int fd = open(Dir_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        // File systems without unnamed files answer with one of these.
        if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) fd = CreateHidden();
        if (fd < 0) {
            error = errno;
            return "cannot create a file next to '" + Target_ + "': " + std::strerror(errno);
        }
        File = fdopen(fd, "wb");
        return std::nullopt;
    }

    // Flushes the file to disk and puts it in the target's place. Returns an error text, or nothing.
    std::optional<std::string> Commit() {
        errno = EIO;  // the cause, should the stream have failed without one
        const bool ok = std::fflush(File) == 0 && !std::ferror(File) && fsync(fileno(File)) == 0;
        if (!ok)
            return "cannot write the merge next to '" + Target_ + "': " + std::strerror(errno) + "; nothing merged";
        // Between the name and the rename only SIGKILL can leave the hidden file behind.
        sigset_t stop, old;
        sigemptyset(&stop);
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&stop, sig);
        sigprocmask(SIG_BLOCK, &stop, &old);
        std::optional<std::string> err = Named_ ? std::nullopt : GiveName();
        if (!err && std::rename(Temp_.c_str(), Target_.c_str()) != 0)
            err = "cannot rename '" + Temp_ + "' to '" + Target_ + "': " + std::strerror(errno);
        if (!err) Temp_.clear();
        Discard();
        sigprocmask(SIG_SETMASK, &old, nullptr);
        return err;
    }

    void Discard() {
        if (File) std::fclose(File);
        File = nullptr;
        if (!Temp_.empty()) unlink(Temp_.c_str());
        Temp_.clear();
        if (Named_) {
            for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, SIG_DFL);
            SignalTempPath[0] = '\0';
            Named_ = false;
        }
    }

    std::FILE* File = nullptr;

   private:
    std::string Target_, Dir_, Hidden_;
    std::string HiddenPrefix_;  // ".NAME.merging-HOST-": the hidden files of merges on this host
    std::string Temp_;    // the hidden name of the file, while it has one
    bool Named_ = false;  // made with a name (no unnamed files here), removed on signals

    // Removes the hidden files of this target left by merges on this host whose process is gone.
    // A process on another host, or one that runs, keeps its file.
    void RemoveStale() const {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(Dir_, ec)) {
            const std::string name = entry.path().filename().string();
            if (name.compare(0, HiddenPrefix_.size(), HiddenPrefix_) != 0) continue;
            long long pid = 0;
            const char* digits = name.c_str() + HiddenPrefix_.size();
            const auto res = std::from_chars(digits, name.c_str() + name.size(), pid);
            if (res.ec != std::errc{} || *res.ptr != '-' || pid <= 0 || pid > INT_MAX) continue;
            if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) unlink(entry.path().c_str());
        }
    }

    // A new hidden file next to the target, with the permissions of any new file; -1 on failure.
    int MakeHidden() {
        Temp_ = Hidden_;
        const int fd = mkostemp(Temp_.data(), O_CLOEXEC);
        if (fd < 0) {
            Temp_.clear();
            return fd;
        }
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
        return fd;
    }

    int CreateHidden() {
        const int fd = MakeHidden();
        if (fd < 0) return fd;
        std::strcpy(SignalTempPath, Temp_.c_str());
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, RemoveTempAndDie);
        Named_ = true;
        return fd;
    }

    // Links the unnamed file under a hidden name: through /proc, else by its descriptor (which
    // needs a capability), else by copying it into a hidden file.
    std::optional<std::string> GiveName() {
        const int fd = fileno(File);
        const std::string proc = "/proc/self/fd/" + std::to_string(fd);
        for (int attempt = 0; attempt < 100; ++attempt) {
            const int probe = MakeHidden();  // a free name, taken over below
            if (probe < 0) return "cannot create a file next to '" + Target_ + "': " + std::strerror(errno);
            close(probe);
            unlink(Temp_.c_str());
            if (linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, Temp_.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
                linkat(fd, "", AT_FDCWD, Temp_.c_str(), AT_EMPTY_PATH) == 0)
                return std::nullopt;
            if (errno != EEXIST) break;
        }
        return CopyToHidden(fd);
    }

    std::optional<std::string> CopyToHidden(int from) {
        const int to = MakeHidden();
        if (to < 0) return "cannot create a file next to '" + Target_ + "': " + std::strerror(errno);
        char buf[1 << 16];
        off_t at = 0;
        for (ssize_t n; (n = pread(from, buf, sizeof buf, at)) != 0; at += n)
            if (n < 0 || write(to, buf, static_cast<std::size_t>(n)) != n) {
                close(to);
                return "writing '" + Temp_ + "' failed: " + std::strerror(errno);
            }
        const bool ok = fsync(to) == 0;
        close(to);
        if (!ok) return "writing '" + Temp_ + "' failed: " + std::strerror(errno);
        return std::nullopt;
    }
};

// One file to merge: where it was left, and its next row, read ahead.
struct TShardFile {
    std::string Path;
    std::FILE* Handle = nullptr;
    bool Pinned = false;            // a pipe or FIFO: it cannot be reopened, so it stays open
    off_t Offset = 0;               // where reading goes on when the file is reopened
    unsigned long long LineNo = 0;  // of Row
    std::string Row;                // the row read ahead, with its line end
    unsigned long long RowRun = 0;  // the run of Row
    bool HasRow = false;
    bool Dropped = false;  // a problem was found: its remaining rows are not used
    // --verify: runs taken from the file, a random sample of them with the digests of their rows.
    unsigned long long RunsTaken = 0;
    std::vector<std::pair<unsigned long long, std::uint64_t>> Sample;
};

enum class ERead { Line, End, Failed };

// FNV-1a over the bytes of a run's rows.
constexpr std::uint64_t DigestStart = 14695981039346656037ULL;
std::uint64_t Digest(std::uint64_t h, const std::string& bytes) {
    for (const char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    return h;
}

// The files that may be open at once: what the open-file limit leaves, at most MaxOpenFiles.
std::size_t OpenFileBudget() {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return MaxOpenFiles;
    long used = 0;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++used;
    if (ec || used == 0) used = 3;
    const long left = static_cast<long>(limit.rlim_cur) - used - SpareDescriptors;
    return static_cast<std::size_t>(std::clamp<long>(left, 1, MaxOpenFiles));
}

class TMerger {
   public:
    TMerger(const TBatchOptions& opt, std::FILE* messages)
        : Plan_(PlanOf(opt, 0)),
          Runs_(RunCount(Plan_)),
          PerTurn_(!opt.OutPath.empty()),
          Header_(PerTurn_ ? TurnHeader(Plan_) : SummaryHeader(Plan_)),
          Columns_(Fields(Header_)),
          Verify_(opt.VerifyRuns),
          KeyColumns(KeyColumnCount(Plan_)),
          Report_(messages),
          World_(std::make_unique<TWorld>()),
          OpenBudget_(OpenFileBudget()) {
        for (const std::string& path : opt.MergePaths) Files_.emplace_back().Path = path;
        for (TShardFile& f : Files_) f.Row.reserve(MaxRowBytes + 1);
        if (Verify_ > 0) {
            VerifySeed_ = opt.VerifySeed ? *opt.VerifySeed
                                         : (std::uint64_t{std::random_device{}()} << 32) ^ std::random_device{}();
            Random_.seed(VerifySeed_);
        }
    }

    ~TMerger() {
        for (TShardFile& f : Files_)
            if (f.Handle) std::fclose(f.Handle);
    }

    // Reads every file once, writing the rows to `out` until a problem is found, then plays the
    // runs that --verify chose again. Returns whether the files are the sweep's complete set.
    bool Run(std::FILE* out) {
        PutOutput(out, Header_);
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
        if (Report_.Count() == 0) VerifySamples();
        return Report_.Count() == 0;
    }

    TReport& Report() { return Report_; }

   private:
    const TSweepPlan Plan_;
    const unsigned long long Runs_;
    const bool PerTurn_;  // rows per turn, or one summary row per run
    const std::string Header_;
    const std::vector<std::string_view> Columns_;  // the names in Header_
    const unsigned long long Verify_;
    const std::size_t KeyColumns;  // run, seed and every parameter; a design's point too
    TReport Report_;
    TMissingRuns Missing_;
    std::unique_ptr<TWorld> World_;
    std::vector<TShardFile> Files_;
    const std::size_t OpenBudget_;
    std::size_t OpenCount_ = 0;
    std::deque<std::size_t> Reopenable_;  // open files that can be closed and reopened, oldest first
    std::mt19937_64 Random_;
    std::uint64_t VerifySeed_ = 0;  // what Random_ started from

    std::string At(const TShardFile& f) const { return f.Path + ":" + std::to_string(f.LineNo) + ": "; }

    void Close(TShardFile& f) {
        if (!f.Handle) return;
        std::fclose(f.Handle);
        f.Handle = nullptr;
        --OpenCount_;
    }

    void Drop(TShardFile& f, const std::string& problem) {
        Report_.Problem(problem);
        f.Dropped = true;
        f.HasRow = false;
        Close(f);
    }

    // Closes the open file that has waited longest and can be reopened; false if none can.
    bool CloseOldest() {
        while (!Reopenable_.empty()) {
            TShardFile& f = Files_[Reopenable_.front()];
            Reopenable_.pop_front();
            if (!f.Handle) continue;
            f.Offset = ftello(f.Handle);
            Close(f);
            return true;
        }
        return false;
    }

    // The open file; nullptr with a problem reported when it cannot be opened.
    std::FILE* FileOf(std::size_t i) {
        TShardFile& f = Files_[i];
        if (f.Handle) return f.Handle;
        if (OpenCount_ >= OpenBudget_ && !CloseOldest())
            throw EMergeFailure{"the open-file limit (ulimit -n) leaves room for " + std::to_string(OpenBudget_) +
                                " files, and as many pipes are read at once: raise it"};
        std::FILE* file;
        // Another process may hold descriptors too: close more of ours while that helps.
        while (!(file = std::fopen(f.Path.c_str(), "rb")) && (errno == EMFILE || errno == ENFILE) && CloseOldest()) {
        }
        if (!file) {
            Drop(f, f.Path + ": cannot open: " + std::strerror(errno));
            return nullptr;
        }
        struct stat st;
        f.Pinned = fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode);
        if (f.Offset > 0 && fseeko(file, f.Offset, SEEK_SET) != 0) {
            std::fclose(file);
            Drop(f, f.Path + ": cannot read on where it was left: " + std::strerror(errno));
            return nullptr;
        }
        f.Handle = file;
        ++OpenCount_;
        if (!f.Pinned) Reopenable_.push_back(i);
        return file;
    }

    // Reads one line, refusing one longer than any row of this tool (a file such as /dev/zero
    // would otherwise fill the memory).
    ERead ReadLine(std::size_t i, std::string& line) {
        TShardFile& f = Files_[i];
        std::FILE* file = FileOf(i);
        if (!file) return ERead::Failed;
        line.clear();
        errno = 0;
        int c = 0;
        while ((c = getc_unlocked(file)) != EOF) {
            line += static_cast<char>(c);
            if (c == '\n') break;
            if (line.size() > MaxRowBytes) {
                ++f.LineNo;
                Drop(f, At(f) + "the line is longer than " + std::to_string(MaxRowBytes) +
                            " bytes, longer than any row of this tool: not a file of a sweep");
                return ERead::Failed;
            }
        }
        if (c == EOF && std::ferror(file)) {
            Drop(f, f.Path + ": cannot read: " + std::strerror(errno));
            return ERead::Failed;
        }
        if (c == EOF && line.empty()) {
            Close(f);
            return ERead::End;
        }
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
                        (PerTurn_ ? "rows per turn" : "summaries") + ": " + HeaderDifference(header, Header_));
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
                    Visible(f.Row.substr(0, end == std::string::npos ? f.Row.size() - 1 : end)) +
                    " where this sweep has " + key.substr(0, key.size() - 1) + " (a file of another sweep?)");
        return false;
    }

    // Whether the values after the key and the turn are as the sweep writes them: reals, then the
    // numbers of states (or, in a summary of a run without turns, all empty).
    bool ValuesFit(TShardFile& f, const std::vector<std::string_view>& fields, bool empty) {
        for (std::size_t k = KeyColumns + 1; k < KeyColumns + 1 + RealColumns + StateColumns; ++k) {
            const std::string_view v = fields[k];
            const bool real = k < KeyColumns + 1 + RealColumns;
            if (empty ? v.empty() : real ? IsToolReal(v) : IsToolWhole(v, CellCount)) continue;
            const std::string want = empty  ? "empty in a run without turns"
                                     : real ? "a finite number in the shortest text that reads back to it"
                                            : "a whole number in 0.." + std::to_string(CellCount);
            Drop(f, At(f) + "column " + std::string(Columns_[k]) + " holds '" + Visible(v) +
                        "', where this tool writes " + want);
            return false;
        }
        return true;
    }

    void Sample(TShardFile& f, unsigned long long r, std::uint64_t digest) {
        if (Verify_ == 0) return;
        // Reservoir sampling: every run of the file has the same chance to be among those kept.
        const unsigned long long seen = f.RunsTaken++;
        if (f.Sample.size() < Verify_)
            f.Sample.push_back({r, digest});
        else if (const unsigned long long k = Random_() % (seen + 1); k < Verify_)
            f.Sample[k] = {r, digest};
    }

    // Takes run r's rows from file i, checks them and writes them to `out` unless it is null.
    void TakeRun(std::size_t i, const TSweepRun& run, const std::string& key, std::FILE* out) {
        TShardFile& f = Files_[i];
        const unsigned long long r = run.Index;
        const std::size_t columns = Commas(Header_) + 1;
        if (!PerTurn_) {
            if (!KeyMatches(f, key, r) || !SummaryFits(f, run)) return;
            if (out) PutOutput(out, f.Row);
            Sample(f, r, Digest(DigestStart, f.Row));
            return ReadRow(i, r);
        }
        long turns = 0;
        std::uint64_t digest = DigestStart;
        while (f.HasRow && f.RowRun == r) {
            ++turns;
            if (!KeyMatches(f, key, r)) return;
            const std::string turn = FieldAfter(f.Row, KeyColumns);
            if (turns > Plan_.Turns)
                return Drop(f, At(f) + "run " + std::to_string(r) + " has more than the sweep's " +
                                   std::to_string(Plan_.Turns) + " turns (a file of a sweep with more turns?)");
            if (turn != std::to_string(turns))
                return Drop(f, At(f) + "run " + std::to_string(r) + " has its turn " + Visible(turn) + " where turn " +
                                   std::to_string(turns) + " is due");
            const std::vector<std::string_view> fields = Fields(f.Row);
            if (fields.size() != columns)
                return Drop(f, At(f) + "the row has " + std::to_string(fields.size()) + " columns, not " +
                                   std::to_string(columns));
            if (!ValuesFit(f, fields, false)) return;
            if (out) PutOutput(out, f.Row);
            digest = Digest(digest, f.Row);
            ReadRow(i, r);
        }
        // A run stops early only at a floating-point error; a file cut at a row's end or rows of a
        // sweep with fewer turns look the same until the run is played again.
        if (f.Dropped) return;
        if (!EndsAfter(run, turns))
            return Report_.Problem(f.Path + ": run " + std::to_string(r) + " stops after turn " +
                                   std::to_string(turns) + " of " + std::to_string(Plan_.Turns) +
                                   " but plays on when played again: the file was cut (its shard stopped?) or is "
                                   "of a sweep with fewer turns");
        Sample(f, r, digest);
    }

    // A summary row: all the sweep's turns and no error, or fewer turns and the error that ended
    // them, which is checked by playing the run again.
    bool SummaryFits(TShardFile& f, const TSweepRun& run) {
        const std::vector<std::string_view> fields = Fields(f.Row);
        const std::size_t columns = Commas(Header_) + 1;
        // The error text is the last column; it holds no comma.
        if (fields.size() != columns) {
            Drop(f,
                 At(f) + "the row has " + std::to_string(fields.size()) + " columns, not " + std::to_string(columns));
            return false;
        }
        const std::string turnsText(fields[KeyColumns]);
        const bool error = !fields.back().empty();
        long turns = -1;
        if (!IsToolWhole(turnsText, Plan_.Turns) || !ParseNumber(turnsText, turns) || (turns < Plan_.Turns) != error) {
            Drop(f, At(f) + "run " + std::to_string(run.Index) + " has " + Visible(turnsText) + " of the sweep's " +
                        std::to_string(Plan_.Turns) + " turns " + (error ? "and an error" : "and no error") +
                        " (a file of a sweep with other turns?)");
            return false;
        }
        if (!ValuesFit(f, fields, turns == 0)) return false;
        if (!error) return true;
        const std::string replayed = Replay(run, nullptr);
        if (replayed == f.Row) return true;
        Drop(f, At(f) + "run " + std::to_string(run.Index) + " claims an error after " + turnsText +
                    " turns, but played again it gives: " + Visible(replayed.substr(0, replayed.size() - 1)));
        return false;
    }

    // Plays the run as the sweep does; returns its summary row, and the digest of its rows per
    // turn in `digest` when it is not null.
    std::string Replay(const TSweepRun& run, std::uint64_t* digest) {
        TRunPlayer player(*World_, run);
        std::string row;
        if (digest) *digest = DigestStart;
        for (long t = 0; t < Plan_.Turns && player.Step(); ++t)
            if (digest) {
                row.clear();
                player.AppendRow(row);
                *digest = Digest(*digest, row);
            }
        return player.SummaryRow();
    }

    // --verify: the chosen runs of every file played again, their rows compared with the file's.
    void VerifySamples() {
        const unsigned long long before = Report_.Count();
        VerifyChosen();
        if (Report_.Count() > before)
            Report_.Problem("the runs played again were chosen with --verify-seed " + std::to_string(VerifySeed_) +
                            ", which chooses them again");
    }

    void VerifyChosen() {
        for (const TShardFile& f : Files_)
            for (const auto& [r, digest] : f.Sample) {
                std::uint64_t played = 0;
                const std::string summary = Replay(RunAt(Plan_, r), &played);
                if (!PerTurn_) played = Digest(DigestStart, summary);
                if (played != digest)
                    Report_.Problem(f.Path + ": run " + std::to_string(r) +
                                    " differs from the same run played again by this program (a file of "
                                    "another build or version?)");
            }
    }

    // Whether the run ends after `turns` turns: all the sweep's turns, or a floating-point error
    // at the next one when it is played again.
    bool EndsAfter(const TSweepRun& run, long turns) {
        if (turns >= Plan_.Turns) return turns == Plan_.Turns;
        TRunPlayer player(*World_, run);
        for (long t = 0; t < turns; ++t)
            if (!player.Step()) return false;
        return !player.Step();
    }
};

// Options that do not make a merge, with the pointer to --help.
int BadMergeOptions(std::FILE* messages, const std::string& text) {
    std::fprintf(messages, "quorvath-batch: %s\n", WithHelpHint(text, "quorvath-batch").c_str());
    return 2;
}

int BadMerge(std::FILE* messages, const std::string& text) {
    std::fprintf(messages, "quorvath-batch: %s\n", text.c_str());
    return 2;
}

int FailedMerge(std::FILE* messages, const std::string& text) {
    std::fprintf(messages, "quorvath-batch: %s\n", text.c_str());
    return 1;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The target's lock, as a sweep writing it holds it: a sweep and a merge never write one file
// together. Held from before the merge starts until its output has the target's name.
class TTargetLock {
   public:
    ~TTargetLock() {
        if (Fd_ >= 0) close(Fd_);
    }
    // Returns false when another process holds the lock; a missing file is not locked.
    bool Take(const std::string& path) {
        if (Fd_ >= 0) return true;
        Fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (Fd_ < 0) return true;
        if (flock(Fd_, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) return true;
        close(Fd_);
        Fd_ = -1;
        return false;
    }

   private:
    int Fd_ = -1;
};

}  // namespace

std::string VisibleText(std::string_view text, std::size_t most) {
    if (text.size() <= most) return Visible(text);
    return Visible(text.substr(0, most)) + "... (" + std::to_string(text.size()) + " bytes)";
}

int MergeShards(const TBatchOptions& opt, std::FILE* messages) {
    if (!opt.OutPath.empty() && !opt.SummaryPath.empty())
        return BadMergeOptions(messages, "--merge writes one file: --out for rows per turn or --summary for summaries");
    const std::string& target = opt.OutPath.empty() ? opt.SummaryPath : opt.OutPath;
    if (target == "-")
        return BadMergeOptions(messages, "--merge writes a file (--out FILE or --summary FILE), not standard output");
    if (opt.ShardCount != 1)
        return BadMergeOptions(messages, "--merge takes the options of the whole sweep, without --shard");
    if (opt.FromRun != 0)
        return BadMergeOptions(messages, "--merge takes the options of the whole sweep, without --from");
    if (opt.Seeds.empty()) return BadMergeOptions(messages, "--merge needs the sweep's seeds (--seeds or --seed)");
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
        if (!opt.DesignPath.empty() && stat(opt.DesignPath.c_str(), &fileStat) == 0 && SameFile(targetStat, fileStat))
            return BadMerge(messages, "the output file '" + target + "' is the design file '" + opt.DesignPath + "'");
        if (char* real = realpath(target.c_str(), nullptr)) {
            written = real;
            std::free(real);
        }
    }
    const std::string busy = "the output file '" + target + "' is being written by another process";
    TTargetLock lock;
    if (!lock.Take(written)) return BadMerge(messages, busy);

    TTempOutput output(written);
    int error = 0;
    if (auto err = output.Create(error)) {
        // A name that cannot be is bad input; a folder that cannot be written is a failure.
        const bool badName = error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG;
        return badName ? BadMerge(messages, *err) : FailedMerge(messages, *err);
    }
    try {
        TMerger merger(opt, messages);
        if (!merger.Run(output.File)) {
            output.Discard();
            merger.Report().Close("nothing merged, '" + target + "' not written");
            return 1;
        }
    } catch (const EMergeFailure& e) {
        return FailedMerge(messages, e.Text + "; nothing merged, '" + target + "' not written");
    } catch (const std::bad_alloc&) {
        return FailedMerge(messages, "out of memory while merging; nothing merged, '" + target + "' not written");
    }
    // A sweep may have begun writing a target that did not exist when the merge began.
    if (!lock.Take(written)) return FailedMerge(messages, busy + "; nothing merged");
    if (auto err = output.Commit()) return FailedMerge(messages, *err);
    return 0;
}

}  // namespace quorvath
