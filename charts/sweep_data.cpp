// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
#include "charts/sweep_data.h"

#include <array>
#include <climits>
#include <cstring>
#include <map>
#include <unordered_map>

#include "batch/sweep_plan.h"
#include "batch/trace.h"
#include "charts/csv_input.h"

namespace quorvath {

namespace {

using TParamValues = std::array<double, ParamOptionCount>;

std::string At(const std::string& path, long line) { return path + ":" + std::to_string(line) + ": "; }

// The text between single quotes as it is, with no escaping of quotes inside it.
std::string Quoted(std::string_view s) {
    std::string q(1, '\'');
    q.append(s);
    q += '\'';
    return q;
}

// The names of a header line (the CSV headers of the writers, without their line end).
std::vector<std::string> HeaderNames(std::string header, char separator) {
    while (!header.empty() && (header.back() == '\n' || header.back() == '\r')) header.pop_back();
    // The views point into `header`, the local copy, so they are copied into strings before it
    // goes away.
    std::vector<std::string_view> fields;
    SplitFields(header, separator, fields);
    return std::vector<std::string>(fields.begin(), fields.end());
}

// A sweep --out file, row by row.
class TSweepReader {
   public:
    // Both references are kept, so `path` and `out` must outlive the reader.
    TSweepReader(const std::string& path, TSweepData& out) : Path_(path), Out_(out) {}

    std::optional<std::string> Header(std::string_view line) {
        SplitFields(line, ',', Fields_);
        const std::vector<std::string> expected = HeaderNames(TurnHeader(), ',');
        // A summary's columns mark the wrong kind of sweep file. This is checked before unknown
        // columns, so the message says which file to read instead.
        for (std::string_view f : Fields_)
            if (f == "turns" || f == "error")
                return At(Path_, 1) + "this is a sweep summary (--summary); the charts read the sweep's --out file";
        for (std::size_t i = 0; i < Fields_.size(); ++i) {
            const std::string name(Fields_[i]);
            // A design sweep's rows name their point too; its runs group by their parameters.
            bool known = name == "point";
            for (const std::string& e : expected) known = known || e == name;
            if (!known) return At(Path_, 1) + "unknown column " + Quoted(name);
            // Comparing with the earlier fields of this line catches a repeated column at its
            // second occurrence.
            for (std::size_t j = 0; j < i; ++j)
                if (Fields_[j] == Fields_[i]) return At(Path_, 1) + "column " + Quoted(name) + " appears twice";
            Names_.push_back(name);
        }
        // Every column of TurnHeader must be present. The columns may come in any order, because
        // positions are taken from the names below.
        for (const std::string& e : expected) {
            bool found = false;
            for (const std::string& n : Names_) found = found || n == e;
            if (!found) return At(Path_, 1) + "missing column " + Quoted(e);
        }
        for (int i = 0; i < static_cast<int>(Names_.size()); ++i) {
            const std::string& n = Names_[static_cast<std::size_t>(i)];
            if (n == "run") RunAt_ = i;
            if (n == "seed") SeedAt_ = i;
            if (n == "turn") TurnAt_ = i;
            if (const int k = FindParamColumn(n); k >= 0) ParamAt_[static_cast<std::size_t>(k)] = i;
            if (const int k = FindStatColumn(n); k >= 0) StatAt_[static_cast<std::size_t>(k)] = i;
            // The key columns are those that stay the same through a run's rows. Turn and
            // statistics are left out, so consecutive rows of a run compare equal in SameKey.
            if (n == "run" || n == "point" || n == "seed" || FindParamColumn(n) >= 0) KeyAt_.push_back(i);
        }
        // One saved text per key column, filled by NewKey.
        LastKey_.resize(KeyAt_.size());
        return std::nullopt;
    }

    // Adds one data row to its run's combination; `number` is the file line used in messages.
    std::optional<std::string> Row(std::string_view line, long number) {
        SplitFields(line, ',', Fields_);
        if (Fields_.size() != Names_.size())
            return At(Path_, number) + std::to_string(Fields_.size()) + " fields, the header has " +
                   std::to_string(Names_.size());
        // HaveKey_ is false before the first row, so that row always goes through NewKey and Run_
        // is set before it is used below.
        if (!SameKey())
            if (auto err = NewKey(number)) return err;

        long long turn;
        if (!ParseWhole(Fields_[static_cast<std::size_t>(TurnAt_)], turn))
            return NotA(number, TurnAt_, "whole number of turns");
        if (turn < 0 || turn > INT_MAX) return OutOfRange(number, TurnAt_, "a turn");
        // A run's first row takes any turn, and after that each turn must be larger: turns 0, 10,
        // 10 fail at the second 10.
        if (turn <= Run_->LastTurn)
            return At(Path_, number) + "run " + std::to_string(Run_->Id) + ": turn " + std::to_string(turn) +
                   " after turn " + std::to_string(Run_->LastTurn) + " (turns of a run must increase)";
        Run_->LastTurn = static_cast<int>(turn);

        // All statistics are parsed before anything is stored. A row that fails adds nothing to
        // the combination, so Turns and every Values[k] keep the same length.
        double values[StatColumnCount];
        for (int k = 0; k < StatColumnCount; ++k)
            if (!ParseReal(Fields_[static_cast<std::size_t>(StatAt_[static_cast<std::size_t>(k)])], values[k]))
                return NotA(number, StatAt_[static_cast<std::size_t>(k)], "number");
        // states_after is only checked to be a number; its value is not kept.
        for (std::size_t i = 0; i < Names_.size(); ++i) {
            double v;
            if (Names_[i] == "states_after" && !ParseReal(Fields_[i], v))
                return NotA(number, static_cast<int>(i), "number");
        }

        TCombination& c = Out_.Combinations[static_cast<std::size_t>(Run_->Combination)];
        // Rows of all runs of one combination go into the same vectors, in file order, and the
        // runs are not kept apart.
        AddRow(c.Turns, static_cast<int>(turn));
        for (int k = 0; k < StatColumnCount; ++k) AddRow(c.Values[k], values[k]);
        Out_.LastTurn = std::max(Out_.LastTurn, static_cast<int>(turn));
        return std::nullopt;
    }

   private:
    // A vector that is full grows by a quarter rather than doubling: what it holds beyond its rows
    // stays within a quarter of them while a large file is read, at the cost of copying each row
    // a few more times.
    template <typename T>
    static void AddRow(std::vector<T>& v, T value) {
        // Example: a full vector with capacity 1000 grows to 1314 (1000 + 250 + 64), and an empty
        // one to 64. The added 64 keeps small vectors from growing in tiny steps.
        if (v.size() == v.capacity()) v.reserve(v.capacity() + v.capacity() / 4 + 64);
        v.push_back(value);
    }

    // What the first row of a run fixes, and what its later rows are checked against.
    struct TRun {
        long long Id = 0;
        long long Seed = 0;
        TParamValues Params{};
        int Combination = 0;
        // Lower than any turn a row can have, so the first turn always passes the increase check.
        int LastTurn = INT_MIN;
    };

    const std::string& Path_;
    TSweepData& Out_;
    std::vector<std::string> Names_;
    std::vector<std::string_view> Fields_;
    int RunAt_ = -1, SeedAt_ = -1, TurnAt_ = -1;
    // Filled from the header: the position of each parameter's column in Fields_.
    std::array<int, ParamOptionCount> ParamAt_{};
    std::array<int, StatColumnCount> StatAt_{};
    std::vector<int> KeyAt_;            // run, seed and the parameters
    std::vector<std::string> LastKey_;  // their texts in the previous row
    bool HaveKey_ = false;
    // Runs by id. std::unordered_map keeps the addresses of its elements across rehashing, so Run_
    // stays valid as runs are added.
    std::unordered_map<long long, TRun> Runs_;
    // Exact parameter values mapped to the index of their combination in Out_.Combinations. Two
    // runs share a combination only when every parameter parses to the same double.
    std::map<TParamValues, int> CombinationOf_;
    TRun* Run_ = nullptr;  // the run of the current row

    // The message for a field that does not parse as `what`, giving the column name and the
    // field's text.
    std::string NotA(long number, int column, const char* what) const {
        const std::size_t i = static_cast<std::size_t>(column);
        return At(Path_, number) + "column " + Quoted(Names_[i]) + ": " + Quoted(Fields_[i]) + " is not a " + what;
    }

    // A whole number too large or negative for what it counts.
    std::string OutOfRange(long number, int column, const char* what) const {
        const std::size_t i = static_cast<std::size_t>(column);
        return At(Path_, number) + "column " + Quoted(Names_[i]) + ": " + Quoted(Fields_[i]) + " is outside 0.." +
               std::to_string(INT_MAX) + ", the range of " + what;
    }

    // Rows of one run repeat its key texts: only a changed key is parsed again.
    bool SameKey() const {
        // Compares texts, not values. A key written "0.1" in one row and "0.10" in the next is
        // parsed again, and NewKey finds the same run.
        if (!HaveKey_) return false;
        for (std::size_t i = 0; i < KeyAt_.size(); ++i)
            if (Fields_[static_cast<std::size_t>(KeyAt_[i])] != LastKey_[i]) return false;
        return true;
    }

    // Parses run, seed and parameters of a row whose key text changed, and points Run_ at that
    // run, whether new or seen before.
    std::optional<std::string> NewKey(long number) {
        long long id, seed;
        TParamValues params;
        // Run ids and seeds must be whole and not negative.
        if (!ParseWhole(Fields_[static_cast<std::size_t>(RunAt_)], id) || id < 0)
            return NotA(number, RunAt_, "run number");
        if (!ParseWhole(Fields_[static_cast<std::size_t>(SeedAt_)], seed) || seed < 0)
            return NotA(number, SeedAt_, "seed");
        for (int k = 0; k < ParamOptionCount; ++k)
            if (!ParseReal(Fields_[static_cast<std::size_t>(ParamAt_[static_cast<std::size_t>(k)])],
                           params[static_cast<std::size_t>(k)]))
                return NotA(number, ParamAt_[static_cast<std::size_t>(k)], "number");

        // A run seen before is looked up again, so its rows need not be next to each other in the
        // file. They must still agree on seed and parameters.
        auto [it, isNew] = Runs_.try_emplace(id);
        Run_ = &it->second;
        if (!isNew) {
            if (Run_->Seed != seed || Run_->Params != params)
                return At(Path_, number) + "run " + std::to_string(id) +
                       ": the seed or a parameter differs from the run's earlier rows";
        } else {
            Run_->Id = id;
            Run_->Seed = seed;
            Run_->Params = params;
            // The next free index is offered. It is taken only when these parameters are new, and
            // then the combination is appended at that index.
            auto [c, isNewCombination] = CombinationOf_.try_emplace(params, static_cast<int>(Out_.Combinations.size()));
            if (isNewCombination) {
                TCombination& added = Out_.Combinations.emplace_back();
                std::copy(params.begin(), params.end(), added.Params);
            }
            Run_->Combination = c->second;
            // Runs are counted once, when their id first appears.
            ++Out_.Combinations[static_cast<std::size_t>(c->second)].Runs;
            ++Out_.Runs;
        }
        // Fields_ holds views into the current line, which the next line replaces, so the key is
        // copied into strings.
        for (std::size_t i = 0; i < KeyAt_.size(); ++i) LastKey_[i] = Fields_[static_cast<std::size_t>(KeyAt_[i])];
        HaveKey_ = true;
        return std::nullopt;
    }
};

// The window's name of the turn column, in UTF-8 (the file has it in Windows-1251).
const char* const TurnColumnUtf8 = "№ hoda";

// A statistics file: the header the statistics writer puts, then one line per turn.
class TStatsReader {
   public:
    // Both references are kept, so `path` and `out` must outlive the reader.
    TStatsReader(const std::string& path, std::vector<TStatsLine>& out) : Path_(path), Out_(out) {}

    std::optional<std::string> Header(std::string_view line) {
        // The expected columns come from the statistics writer's own header.
        Names_ = HeaderNames(StatsHeader(), ';');
        if (!Names_.empty() && Names_.back().empty()) Names_.pop_back();  // the line ends with ';'
        SplitFields(line, ';', Fields_);
        DropTrailingEmpty();
        for (std::size_t i = 0; i < Names_.size(); ++i) {
            // The first column is accepted under either name: the writer's own bytes or
            // TurnColumnUtf8.
            const std::string_view wanted = i == 0 ? std::string_view(TurnColumnUtf8) : Names_[i];
            if (i >= Fields_.size()) return At(Path_, 1) + "missing column " + Quoted(wanted);
            if (Fields_[i] != Names_[i] && !(i == 0 && Fields_[i] == TurnColumnUtf8))
                return At(Path_, 1) + "column " + std::to_string(i + 1) + " is " + Quoted(Fields_[i]) + ", expected " +
                       Quoted(wanted);
        }
        // Once the expected columns match in order, any further column is rejected.
        if (Fields_.size() > Names_.size()) return At(Path_, 1) + "unknown column " + Quoted(Fields_[Names_.size()]);
        // Later messages name the first column by its UTF-8 name.
        Names_[0] = TurnColumnUtf8;
        return std::nullopt;
    }

    // Turns must be whole, within 0..INT_MAX, and increase over the whole file. A row's values
    // reach Out_ only when all of them parse.
    std::optional<std::string> Row(std::string_view line, long number) {
        SplitFields(line, ';', Fields_);
        DropTrailingEmpty();
        if (Fields_.size() != Names_.size())
            return At(Path_, number) + std::to_string(Fields_.size()) + " fields, the header has " +
                   std::to_string(Names_.size());
        TStatsLine s;
        long long turn, states;
        double v[StatColumnCount - 1];
        if (!ParseWhole(Fields_[0], turn) || turn < 0 || turn > INT_MAX) return NotA(number, 0, "whole number");
        // The reals lie in the columns between the turn and the number of states.
        for (int k = 0; k < StatColumnCount - 1; ++k)
            if (!ParseReal(Fields_[static_cast<std::size_t>(k + 1)], v[k])) return NotA(number, k + 1, "number");
        // The number of states is the last column, at index StatColumnCount.
        if (!ParseWhole(Fields_[StatColumnCount], states) || states < 0 || states > INT_MAX)
            return NotA(number, StatColumnCount, "whole number");
        // Any increase passes: 0, 5, 6 is accepted, but 5, 5 is not.
        if (!Out_.empty() && turn <= Out_.back().Turn)
            return At(Path_, number) + "turn " + std::to_string(turn) + " after turn " +
                   std::to_string(Out_.back().Turn) + " (turns must increase)";
        s.Turn = static_cast<int>(turn);
        s.MeanGdp = v[0];
        s.GdpPerHead = v[1];
        s.MeanAltruism = v[2];
        s.Population = v[3];
        s.Dispersion = v[4];
        s.States = static_cast<int>(states);
        Out_.push_back(s);
        return std::nullopt;
    }

   private:
    const std::string& Path_;
    std::vector<TStatsLine>& Out_;
    std::vector<std::string> Names_;
    std::vector<std::string_view> Fields_;

    // Every line of the file ends with ';'.
    void DropTrailingEmpty() {
        // Only done when there is more than one field, so a line that splits into a single blank
        // field keeps it.
        if (Fields_.size() > 1 && Trim(Fields_.back()).empty()) Fields_.pop_back();
    }

    std::string NotA(long number, int column, const char* what) const {
        const std::size_t i = static_cast<std::size_t>(column);
        return At(Path_, number) + "column " + Quoted(Names_[i]) + ": " + Quoted(Fields_[i]) + " is not a " + what;
    }
};

// Runs the reader's Header on `header`, then Row on each following non-empty line, and stops at
// the first error; it works with either reader.
template <class TReader>
std::optional<std::string> ReadRows(TLineReader& in, std::string_view header, TReader& reader, TReadWatch* watch) {
    if (auto err = reader.Header(header)) return err;
    std::string_view line;
    long rows = 0;
    while (in.Next(line)) {
        // Blank lines are skipped and not counted as rows; the line numbers in messages still come
        // from the line reader.
        if (line.empty()) continue;
        if (auto err = reader.Row(line, in.LineNumber())) return err;
        // Progress is posted and cancellation checked every 4096 rows, so a cancel takes effect at
        // the next 4096th, 8192nd, … row.
        if (watch && ++rows % 4096 == 0) {
            watch->Rows = rows;
            watch->Bytes = in.BytesRead();
            if (watch->Cancel) return std::string(ReadCancelled);
        }
    }
    // The final counts, so Rows and Bytes cover the whole file when reading ends without error.
    if (watch) watch->Rows = rows, watch->Bytes = in.BytesRead();
    return std::nullopt;
}

}  // namespace

// The index in ParamOptions of the parameter whose Column is `name`, or -1 when there is none.
int FindParamColumn(const std::string& name) {
    for (int k = 0; k < ParamOptionCount; ++k)
        if (name == ParamOptions[k].Column) return k;
    return -1;
}

// With no combinations the loop does not run and front() is never called, so nothing varies.
bool Varies(const TSweepData& sweep, int param) {
    for (const TCombination& c : sweep.Combinations)
        if (c.Params[param] != sweep.Combinations.front().Params[param]) return true;
    return false;
}

// Column names and values of the varying parameters but `except`, joined by ", ", e.g.
// "catastrophe = 0.2, g = 1.5".
std::string CombinationName(const TSweepData& sweep, const TCombination& c, int except) {
    std::string s;
    for (int k : sweep.Varying) {
        if (k == except) continue;
        if (!s.empty()) s += ", ";
        s += std::string(ParamOptions[k].Column) + " = " + ShortestDouble(c.Params[k]);
    }
    return s;
}

// The error text ReadRows returns when the watch asks to cancel.
const char* const ReadCancelled = "cancelled";

// Reads `path` into `out`, which is reset first, as a statistics or a sweep file chosen by its
// header. Returns the first error's message, or nothing.
std::optional<std::string> ReadPlotInput(const std::string& path, TPlotInput& out, TReadWatch* watch) {
    out = TPlotInput();
    TLineReader in(path);
    if (!in.IsOpen()) return path + ": cannot open: " + std::strerror(in.OpenError());
    std::string_view first;
    auto readError = [&]() -> std::optional<std::string> {
        if (in.ReadFailed()) return path + ": cannot read: " + std::strerror(in.ReadError());
        // The line number is one past the last line returned, which is the line that was too long.
        if (in.LineTooLong())
            return At(path, in.LineNumber() + 1) + "the line is longer than " + std::to_string(MaxLineBytes) +
                   " bytes (twice the longest row of a sweep or statistics file)";
        return std::nullopt;
    };
    // If Next fails on the first line, the cause is either a read error or an empty file.
    if (!in.Next(first)) return readError().value_or(path + ": the file is empty");
    if (first.substr(0, 3) == "\xEF\xBB\xBF") first.remove_prefix(3);  // a byte-order mark
    // Copied, because `first` views into the reader's buffer, which later reads reuse.
    const std::string header(first);

    std::optional<std::string> err;
    // A ';' anywhere in the header makes it a statistics file, even if it has commas too. Only
    // without one is a ',' taken to mean a sweep.
    if (header.find(';') != std::string::npos) {
        TStatsReader reader(path, out.World);
        err = ReadRows(in, header, reader, watch);
        if (!err && out.World.empty()) err = path + ": no turns after the header";
    } else if (header.find(',') != std::string::npos) {
        out.IsSweep = true;
        TSweepReader reader(path, out.Sweep);
        err = ReadRows(in, header, reader, watch);
        if (!err && out.Sweep.Runs == 0) err = path + ": no rows after the header";
    } else {
        err = At(path, 1) + "neither a sweep file (run,seed,...) nor a statistics file (columns separated by ';')";
    }
    // The reading loops stop when Next fails, which may be a read error. That is checked once no
    // other error was found.
    if (!err) err = readError();
    if (err) return err;
    // Varying is filled only after all rows, because it depends on every combination; parameters
    // keep their ParamOptions order.
    for (int k = 0; k < ParamOptionCount; ++k)
        if (out.IsSweep && Varies(out.Sweep, k)) out.Sweep.Varying.push_back(k);
    // What the vectors hold is all that is kept.
    for (TCombination& c : out.Sweep.Combinations) {
        // Releases the spare room AddRow left in each vector.
        c.Turns.shrink_to_fit();
        for (std::vector<double>& v : c.Values) v.shrink_to_fit();
    }
    return std::nullopt;
}

}  // namespace quorvath
