// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The batch tool's library: value lists and ranges, option parsing, the order of a sweep's runs,
// the sweep's output against single runs, its independence of the number of threads, failed runs,
// the all-or-nothing opening of output files and the progress text.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "batch/merge.h"
#include "batch/options.h"
#include "batch/output_files.h"
#include "batch/progress.h"
#include "batch/single_run.h"
#include "batch/sweep.h"
#include "batch/trace.h"
#include "batch/value_list.h"
#include "stats/stats.h"
#include "world/cell.h"

using namespace quorvath;

namespace {

// Expected values are the doubles nearest their decimal text. A parsed range must give exactly
// these, not the results of adding steps.
double D(const char* text) { return std::stod(text); }

// getline drops a trailing empty field, so one is added back. For example, "a,b," gives {"a", "b",
// ""}, and empty text gives no parts.
std::vector<std::string> Split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, sep)) parts.push_back(part);
    if (!text.empty() && text.back() == sep) parts.push_back("");
    return parts;
}

// Splits only at '\n', so lines written with CRLF keep their '\r'. That is why the statistics
// lines are compared with a trailing '\r'.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A temporary FILE* whose whole content can be read back.
struct TTempFile {
    // tmpfile's file is removed when it is closed, so nothing is left on disk after the
    // destructor.
    std::FILE* File = std::tmpfile();
    ~TTempFile() { std::fclose(File); }
    // Flushes and rewinds first, so the text includes everything written so far through other code
    // holding the same FILE*.
    std::string Text() {
        std::fflush(File);
        std::rewind(File);
        std::string s;
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, File)) > 0;) s.append(buf, n);
        return s;
    }
};

TBatchOptions Parse(const std::vector<std::string>& args) {
    TBatchOptions opt;
    const auto err = ParseBatchOptions(args, opt);
    // gtest evaluates the streamed message only when the expectation fails, so *err is read only
    // when an error is set. On failure the partly filled options are still returned.
    EXPECT_FALSE(err) << *err;
    return opt;
}

struct TSweepFiles {
    std::string Out, Summary, Messages;
    TSweepResult Result;
};

// Runs the whole sweep into three temporary files and returns their text. By default it runs shard
// 0 of 1, which is every run, with a 64 KiB flush size and no interrupt.
TSweepFiles Sweep(const std::vector<std::string>& args, int jobs, std::size_t flushBytes = 1 << 16,
                  unsigned long long shardIndex = 0, unsigned long long shardCount = 1,
                  const std::atomic<int>* interrupt = nullptr) {
    const TBatchOptions opt = Parse(args);
    TTempFile out, summary, messages;
    TSweepSetup setup;
    setup.Plan = PlanOf(opt, 0);
    setup.Jobs = jobs;
    setup.ShardIndex = shardIndex;
    setup.ShardCount = shardCount;
    setup.Out = out.File;
    setup.Summary = summary.File;
    setup.Messages = messages.File;
    setup.FlushBytes = flushBytes;
    setup.FromRun = opt.FromRun;
    setup.Interrupt = interrupt;
    TSweepFiles files;
    files.Result = RunSweep(setup);
    files.Out = out.Text();
    files.Summary = summary.Text();
    files.Messages = messages.Text();
    return files;
}

}  // namespace

// ---- Value lists and ranges

TEST(ValueList, ListsAndRangesGiveTheDoublesOfTheirDecimals) {
    // Each case gives a text and the exact doubles it must produce, in order.
    const struct {
        const char* Text;
        std::vector<double> Expected;
    } cases[] = {
        {"0.2,0.4,0.6", {0.2, 0.4, 0.6}},
        {"1:3:0.5", {1, 1.5, 2, 2.5, 3}},
        // start + i × step in doubles would give 0.30000000000000004 and 0.7000000000000001.
        {"0.1:0.9:0.1", {D("0.1"), D("0.2"), D("0.3"), D("0.4"), D("0.5"), D("0.6"), D("0.7"), D("0.8"), D("0.9")}},
        {"0:1:0.3", {0, 0.3, 0.6, D("0.9")}},  // the end is not a whole number of steps away
        {"3:1:-1", {3, 2, 1}},
        {"1:1:5", {1}},
        {"-1:-0.5:0.25", {-1, -0.75, -0.5}},
        {"0.5,1e-3:3e-3:1e-3", {0.5, 0.001, 0.002, 0.003}},
        {"2.675:2.677:0.001", {D("2.675"), D("2.676"), D("2.677")}},
        // start:end steps by 1, as people expect after 1-20.
        {"1:3", {1, 2, 3}},
        {"0.5:2.9", {0.5, 1.5, D("2.5")}},
        {"-2:-2", {-2}},
    };
    // ASSERT stops at the first case whose error or count is wrong. EXPECT_EQ compares the doubles
    // bit for bit.
    for (const auto& c : cases) {
        std::vector<double> values;
        const auto err = ParseRealValues(c.Text, values);
        ASSERT_FALSE(err) << c.Text << ": " << *err;
        ASSERT_EQ(values.size(), c.Expected.size()) << c.Text;
        for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(values[i], c.Expected[i]) << c.Text << " #" << i;
    }
}

// Only a substring of each error is checked, so the message may carry more context around the
// reason.
TEST(ValueList, BadListsAreRefusedWithTheirReason) {
    const struct {
        const char* Text;
        const char* Reason;
    } cases[] = {
        {"1:3:0", "the step is 0"},
        {"3:1:0.5", "the step goes away from the end"},
        {"1:3:-1", "the step goes away from the end"},
        {"", "empty value"},
        {"0.2,,0.4", "empty value"},
        {"0.2,", "empty value"},
        {"abc", "'abc' is not a number"},
        {"nan", "'nan' is not a number"},
        {"1e999", "'1e999' is too large for a double"},
        {"1:x:1", "'x' in range '1:x:1' is not a number"},
        {"1:2:3:4", "neither a number nor a range"},
        {"3:1", "empty range '3:1'"},
        {"1:", "'' in range '1:' is not a number"},
        {"0:1:1e-9", "more than 10000000 values"},
    };
    for (const auto& c : cases) {
        std::vector<double> values;
        const auto err = ParseRealValues(c.Text, values);
        ASSERT_TRUE(err) << c.Text;
        EXPECT_NE(err->find(c.Reason), std::string::npos) << c.Text << ": " << *err;
    }
}

// Whole values must lie within 0..100 here. Fractional steps, fractional values and values past
// the bound are refused, and so is a descending range without a step.
TEST(ValueList, WholeValuesAndSeeds) {
    std::vector<long long> whole;
    ASSERT_FALSE(ParseWholeValues("3:9:2,20", 0, 100, whole));
    EXPECT_EQ(whole, (std::vector<long long>{3, 5, 7, 9, 20}));
    ASSERT_FALSE(ParseWholeValues("4:6", 0, 100, whole));
    EXPECT_EQ(whole, (std::vector<long long>{4, 5, 6}));
    EXPECT_TRUE(ParseWholeValues("6:4", 0, 100, whole));
    EXPECT_TRUE(ParseWholeValues("1:5:0.5", 0, 100, whole));
    EXPECT_TRUE(ParseWholeValues("2.5", 0, 100, whole));
    EXPECT_TRUE(ParseWholeValues("101", 0, 100, whole));

    // Seeds accept both "a-b" and colon ranges and keep the written order without sorting:
    // 0:100:50 lands after 7, and 8:10 after the largest seed. "0-4294967295" has 4294967296
    // values, far above the cap.
    std::vector<std::uint32_t> seeds;
    ASSERT_FALSE(ParseSeedValues("1-3,7,0:100:50,4294967295,8:10", seeds));
    EXPECT_EQ(seeds, (std::vector<std::uint32_t>{1, 2, 3, 7, 0, 50, 100, 4294967295u, 8, 9, 10}));
    const struct {
        const char* Text;
        const char* Reason;
    } bad[] = {
        {"5-1", "empty range '5-1'"},
        {"5:1", "empty range '5:1'"},
        {"4294967296", "not a whole number in 0..4294967295"},
        {"-1", "not a whole number in 0..4294967295"},
        {"1-", "not a range of seeds"},
        {"1-x", "not a range of seeds"},
        {"1,,2", "empty value"},
        {"0-4294967295", "more than 10000000 values"},
    };
    for (const auto& c : bad) {
        const auto err = ParseSeedValues(c.Text, seeds);
        ASSERT_TRUE(err) << c.Text;
        EXPECT_NE(err->find(c.Reason), std::string::npos) << c.Text << ": " << *err;
    }
}

// ---- Options

TEST(Options, ASingleRunKeepsItsOptionsAndDefaults) {
    // With only single-run options, the unset parameters keep their defaults. Giving --trace
    // leaves the statistics path empty, while no options at all give "-".
    const TBatchOptions opt = Parse({"--seed", "5", "--g", "3", "--resource-mean", "9", "--trace", "t.csv"});
    EXPECT_FALSE(opt.Sweep);
    EXPECT_EQ(opt.Seeds, std::vector<std::uint32_t>{5});
    EXPECT_EQ(opt.Params.G, 3.0);
    EXPECT_EQ(opt.Params.ResourceMean, 9);
    EXPECT_EQ(opt.Params.Depreciation, 0.9);
    EXPECT_EQ(opt.Params.CellSize, 50);
    EXPECT_EQ(opt.TracePath, "t.csv");
    EXPECT_EQ(opt.StatsPath, "");
    EXPECT_EQ(Parse({}).StatsPath, "-");
}

TEST(Options, SeveralValuesOrASweepOptionMakeASweep) {
    // Each of these options alone turns the run into a sweep. The output path defaults to "-"
    // except when only --summary is given, where it stays empty.
    const struct {
        std::vector<std::string> Args;
        std::string Out;
    } cases[] = {
        {{"--seeds", "1-3"}, "-"}, {{"--g", "1,2"}, "-"},        {{"--jobs", "2"}, "-"},
        {{"--shard", "0/2"}, "-"}, {{"--summary", "s.csv"}, ""}, {{"--seed", "4", "--out", "o.csv"}, "o.csv"},
    };
    for (const auto& c : cases) {
        const TBatchOptions opt = Parse(c.Args);
        EXPECT_TRUE(opt.Sweep) << c.Args[0];
        EXPECT_EQ(opt.OutPath, c.Out) << c.Args[0];
    }
    // One value is still a single run, whatever its spelling.
    EXPECT_FALSE(Parse({"--g", "1:1:1"}).Sweep);
}

// Each refusal must contain its reason and fit on a single line with no '\n'.
TEST(Options, BadInputIsRefusedWithOneLine) {
    const struct {
        std::vector<std::string> Args;
        const char* Reason;
    } cases[] = {
        {{"--bogus", "1"}, "unknown option '--bogus'"},
        {{"run.csv"}, "unexpected argument 'run.csv'"},
        {{"--turns"}, "option --turns needs a value"},
        {{"--turns", "ten"}, "'ten' is not a whole number"},
        {{"--turns", "-1"}, "cannot be negative"},
        {{"--seed", "4294967296"}, "0..4294967295"},
        {{"--seed", "-1"}, "0..4294967295"},
        {{"--g", "x"}, "option --g: 'x' is not a number"},
        {{"--resource-mean", "7.5"}, "option --resource-mean: '7.5' is not a whole number"},
        {{"--seed", "1", "--seeds", "2-3"}, "either --seed or --seeds"},
        {{"--seeds", "9-2"}, "option --seeds: empty range '9-2'"},
        {{"--g", "1:3:0"}, "option --g: range '1:3:0': the step is 0"},
        {{"--catastrophe", "0.6:0.2:0.1"}, "the step goes away from the end"},
        {{"--shard", "3/3"}, "shard 3 is outside 0..2"},
        {{"--shard", "-1/3"}, "shard -1 is outside 0..2"},
        {{"--shard", "0/0"}, "must be at least 1"},
        {{"--shard", "1"}, "is not K/N"},
        {{"--jobs", "0"}, "a number of threads in 1..1024"},
        {{"--g", "1,2", "--stats", "s.csv"}, "--stats and --trace write one run"},
        {{"--out", "a.csv", "--summary", "a.csv"}, "name the same file"},
        {{"--stats", "a.csv", "--trace", "a.csv"}, "name the same file"},
    };
    for (const auto& c : cases) {
        TBatchOptions opt;
        const auto err = ParseBatchOptions(c.Args, opt);
        ASSERT_TRUE(err) << c.Args[0];
        EXPECT_NE(err->find(c.Reason), std::string::npos) << *err;
        EXPECT_EQ(err->find('\n'), std::string::npos) << *err;
    }
}

TEST(Options, CommandLinesAsPeopleTypeThem) {
    // "--name=value" reads as "--name value", whatever the value looks like after the '='.
    const struct {
        std::vector<std::string> Typed, Spaced;
    } same[] = {
        {{"--seeds=1-3", "--g=1,2", "--turns=7"}, {"--seeds", "1-3", "--g", "1,2", "--turns", "7"}},
        {{"--seed=5", "--stats=run.csv"}, {"--seed", "5", "--stats", "run.csv"}},
        {{"--seeds", "1:3", "--tribute", "5:7"}, {"--seeds", "1,2,3", "--tribute", "5,6,7"}},
        {{"--merge=a.csv", "b.csv", "--seeds=1-2", "--out=m.csv"},
         {"--merge", "a.csv", "b.csv", "--seeds", "1-2", "--out", "m.csv"}},
    };
    // The two spellings must agree on seeds, turns, paths, merge inputs and every parameter's
    // value list. "1:3" and "1,2,3" count as the same list.
    for (const auto& c : same) {
        const TBatchOptions typed = Parse(c.Typed), spaced = Parse(c.Spaced);
        EXPECT_EQ(typed.Seeds, spaced.Seeds) << c.Typed[0];
        EXPECT_EQ(typed.Turns, spaced.Turns) << c.Typed[0];
        EXPECT_EQ(typed.StatsPath, spaced.StatsPath) << c.Typed[0];
        EXPECT_EQ(typed.OutPath, spaced.OutPath) << c.Typed[0];
        EXPECT_EQ(typed.MergePaths, spaced.MergePaths) << c.Typed[0];
        for (int k = 0; k < ParamOptionCount; ++k) EXPECT_EQ(typed.Values[k], spaced.Values[k]) << c.Typed[0];
    }
    // After '=' even a name that looks like an option is a value.
    EXPECT_EQ(Parse({"--stats=--odd.csv"}).StatsPath, "--odd.csv");
    EXPECT_EQ(Parse({"--seeds", "1-9", "--from=4"}).FromRun, 4u);
    EXPECT_EQ(Parse({"--seeds", "1-9", "--merge", "a.csv", "--out", "m.csv", "--verify", "3"}).VerifyRuns, 3u);

    // --from counts runs from 0, so a sweep of 9 runs accepts 0..8 and refuses 9.
    const struct {
        std::vector<std::string> Args;
        const char* Reason;
    } bad[] = {
        // An option where a value is due is a value missing, not the option.
        {{"--seed", "--help"}, "option --seed needs a value"},
        {{"--out", "--seeds", "1-3"}, "option --out needs a value"},
        {{"--help=yes"}, "option --help takes no value"},
        {{"--merge", "a.csv", "--merge", "b.csv", "--seeds", "1-2", "--out", "m.csv"}, "option --merge is given twice"},
        {{"--g=1", "--g", "2"}, "option --g is given twice"},
        {{"--seed="}, "option --seed: '' is not a whole number"},
        {{"--bogus=1"}, "unknown option '--bogus'"},
        {{"--seeds", "1-9", "--from", "9"}, "option --from: run 9 is not in the sweep, which has 9 runs"},
        {{"--seeds", "1-9", "--from", "-1"}, "option --from: '-1' is not a run number"},
        {{"--seeds", "1-9", "--merge", "a.csv", "--out", "m.csv", "--verify", "0"}, "at least 1"},
        {{"--seeds", "1-9", "--verify", "2"}, "--verify checks a merge"},
    };
    for (const auto& c : bad) {
        TBatchOptions opt;
        const auto err = ParseBatchOptions(c.Args, opt);
        ASSERT_TRUE(err) << c.Args[0];
        EXPECT_NE(err->find(c.Reason), std::string::npos) << *err;
    }
}

// The world parser refuses options that only the batch tool takes, and value lists with more than
// one value. A plain single world with '=' options parses.
TEST(Options, TheWindowNamesTheOptionsOfTheBatchTool) {
    const struct {
        std::vector<std::string> Args;
        const char* Reason;
    } cases[] = {
        {{"--merge", "a.csv"}, "option --merge is taken only by quorvath-batch"},
        {{"--out=sweep.csv"}, "option --out is taken only by quorvath-batch"},
        {{"--seed", "--help"}, "option --seed needs a value"},
        {{"--g", "1:3"}, "the window shows one world"},
    };
    for (const auto& c : cases) {
        TBatchOptions opt;
        const auto err = ParseWorldOptions(c.Args, opt);
        ASSERT_TRUE(err) << c.Args[0];
        EXPECT_NE(err->find(c.Reason), std::string::npos) << *err;
    }
    TBatchOptions opt;
    EXPECT_FALSE(ParseWorldOptions({"--seed=5", "--g=1.5"}, opt));
    EXPECT_EQ(opt.Params.G, 1.5);
}

// ---- The runs of a sweep

TEST(SweepPlan, SeedsVaryFastestThenTheParametersInOptionOrder) {
    // 2 seeds × 2 tributes × 3 values of g give 12 runs.
    const TSweepPlan plan = PlanOf(Parse({"--seeds", "10,20", "--tribute", "1,2", "--g", "5:7:1"}), 0);
    ASSERT_EQ(RunCount(plan), 12u);
    const struct {
        std::uint32_t Seed;
        double Tribute, G;
    } expected[] = {{10, 1, 5}, {20, 1, 5}, {10, 1, 6}, {20, 1, 6}, {10, 1, 7}, {20, 1, 7},
                    {10, 2, 5}, {20, 2, 5}, {10, 2, 6}, {20, 2, 6}, {10, 2, 7}, {20, 2, 7}};
    // Index 7 decomposes as seed 7 mod 2 = 1 (seed 20), then g 3 mod 3 = 0 (g 5), then tribute 1
    // (tribute 2). g varies faster than tribute although --tribute is given first, so the order is
    // not the command line's.
    for (unsigned index = 0; index < 12; ++index) {
        const TSweepRun run = RunAt(plan, index);
        EXPECT_EQ(run.Index, index);
        EXPECT_EQ(run.Seed, expected[index].Seed) << index;
        EXPECT_EQ(run.Params.TributePercent, expected[index].Tribute) << index;
        EXPECT_EQ(run.Params.G, expected[index].G) << index;
        EXPECT_EQ(run.Params.Depreciation, 0.9) << index;
    }
    EXPECT_EQ(RunKey(RunAt(plan, 7)), "7,20,2,0.9,0.4,0.5,0.5,5,7,2,7,2");
    // Shards hold every N-th run from K: 12 runs over 5 shards.
    const unsigned long long perShard[] = {3, 3, 2, 2, 2};
    // Shard k holds runs k, k+5, k+10 below 12. Shards 0 and 1 get three runs each (0, 5, 10 and
    // 1, 6, 11); shards 2 to 4 get two each.
    for (unsigned k = 0; k < 5; ++k) EXPECT_EQ(ShardRunCount(12, k, 5), perShard[k]) << k;
    // With 2 runs, shard 3 would start at run 3, which does not exist.
    EXPECT_EQ(ShardRunCount(2, 3, 5), 0u);
}

// Every run of a sweep gives, turn by turn, the statistics of the same seed and parameters run on
// their own, and its states after the actions are the capitals of that run's trace.
TEST(Sweep, EveryRunMatchesTheSingleRunOfItsSeedAndParameters) {
    // 2 seeds × 2 probabilities × 2 means give 8 runs. At 25 turns each, the output is a header
    // plus 200 rows.
    const std::vector<std::string> args = {"--seeds",         "3,4", "--catastrophe", "0.2,0.6",
                                           "--altruism-mean", "5,8", "--turns",       "25"};
    const TSweepFiles sweep = Sweep(args, 2);
    ASSERT_EQ(sweep.Result.Runs, 8u);
    ASSERT_EQ(sweep.Result.Failed, 0u);
    const std::vector<std::string> rows = Lines(sweep.Out);
    ASSERT_EQ(rows.size(), 1 + 8 * 25u);
    const std::vector<std::string> header = Split(rows[0], ',');
    ASSERT_EQ(header.size(), 20u);
    EXPECT_EQ(header[12], "turn");

    const TSweepPlan plan = PlanOf(Parse(args), 0);
    for (unsigned index = 0; index < 8; ++index) {
        const TSweepRun run = RunAt(plan, index);
        TBatchOptions single;
        single.Params = run.Params;
        single.Turns = 25;
        TTempFile stats, trace;
        // The single run writes the statistics file and the trace. Its trace holds a header and 26
        // blocks of 37 cells: block 0, then one block per turn.
        ASSERT_EQ(RunSingle(single, run.Seed, stats.File, trace.File), 0);
        const std::vector<std::string> statsLines = Lines(stats.Text());
        const std::vector<std::string> traceLines = Lines(trace.Text());
        ASSERT_EQ(statsLines.size(), 26u);
        ASSERT_EQ(traceLines.size(), 1 + 26 * 37u);
        for (int turn = 1; turn <= 25; ++turn) {
            // Runs are written in index order with their turns consecutive, so run i's turn t is
            // row i × 25 + t.
            const std::vector<std::string> row = Split(rows[index * 25 + turn], ',');
            ASSERT_EQ(row.size(), 20u);
            EXPECT_EQ(row[0], std::to_string(index));
            EXPECT_EQ(row[1], std::to_string(run.Seed));
            EXPECT_EQ(std::stod(row[4]), run.Params.CatastropheProbability);
            EXPECT_EQ(std::stoi(row[10]), run.Params.AltruismMean);
            EXPECT_EQ(row[12], std::to_string(turn));
            // The statistics file holds the same values in "%5.5f".
            std::string expected = row[12] + ';';
            // Reading the row's shortest text back with stod gives the same double, so
            // FormatFixed5 reproduces the statistics file's text exactly.
            for (int k = 13; k < 18; ++k) expected += FormatFixed5(std::stod(row[k])) + ';';
            expected += row[18] + ";\r";
            EXPECT_EQ(statsLines[turn], expected) << "run " << index << " turn " << turn;
            int capitals = 0;
            for (int c = 0; c < 37; ++c) {
                // A cell counts as a capital when its columns 1 and 2 match. Column 19 holds the
                // states after the turn's actions, compared with that turn's trace block.
                const std::vector<std::string> cell = Split(traceLines[1 + turn * 37 + c], ',');
                if (cell[1] == cell[2]) ++capitals;
            }
            EXPECT_EQ(std::stoi(row[19]), capitals) << "run " << index << " turn " << turn;
        }
    }
}

// The files do not depend on the number of threads nor on when a run's rows are flushed or set
// aside, and a failed run keeps the rows of its completed turns while the sweep goes on.
TEST(Sweep, OutputIsTheSameForAnyJobsAndFailedRunsKeepTheirRows) {
    // A depreciation of 10 makes reserves overflow after some tens of turns.
    const std::vector<std::string> args = {"--seeds", "1-5", "--depreciation", "0.9,10", "--turns", "60"};
    // 5 seeds × 2 depreciations give 10 runs. Depreciation varies slower than the seed, so runs 5
    // to 9 have depreciation 10.
    const TSweepFiles one = Sweep(args, 1);
    for (const auto& [jobs, flush] :
         {std::pair{2, std::size_t{1}}, {3, std::size_t{1000}}, {8, std::size_t{1} << 16}}) {
        const TSweepFiles many = Sweep(args, jobs, flush);
        EXPECT_EQ(many.Out, one.Out) << jobs << " jobs";
        EXPECT_EQ(many.Summary, one.Summary) << jobs << " jobs";
        EXPECT_EQ(many.Messages, one.Messages) << jobs << " jobs";
    }
    // Where no rows can be set aside (no temporary folder), a run waits for the earlier ones instead.
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string saved = tmpdir ? tmpdir : "";
    // TMPDIR is restored afterwards, or unset if it was unset, so later tests see the process's
    // original environment.
    setenv("TMPDIR", "/nonexistent/quorvath-batch", 1);
    const TSweepFiles waiting = Sweep(args, 3, 1);
    tmpdir ? setenv("TMPDIR", saved.c_str(), 1) : unsetenv("TMPDIR");
    EXPECT_EQ(waiting.Out, one.Out);
    EXPECT_EQ(waiting.Summary, one.Summary);
    EXPECT_EQ(one.Result.Runs, 10u);
    EXPECT_EQ(one.Result.Failed, 5u);

    std::map<std::string, int> rowsOfRun;
    const std::vector<std::string> out = Lines(one.Out);
    // Counts the output rows of each run by the run index in column 0.
    for (std::size_t i = 1; i < out.size(); ++i) ++rowsOfRun[Split(out[i], ',')[0]];
    const std::vector<std::string> summary = Lines(one.Summary);
    // The summary has a header plus one row per run. The messages file has one line per failed
    // run.
    ASSERT_EQ(summary.size(), 11u);
    EXPECT_EQ(Split(summary[0], ',').back(), "error");
    const std::vector<std::string> messages = Lines(one.Messages);
    ASSERT_EQ(messages.size(), 5u);
    for (unsigned run = 0; run < 10; ++run) {
        const std::vector<std::string> row = Split(summary[1 + run], ',');
        // In each 21-column summary row, column 3 is the depreciation, column 12 the turns
        // completed, and column 20 the error, which is empty for a run that finished.
        ASSERT_EQ(row.size(), 21u);
        EXPECT_EQ(row[0], std::to_string(run));
        const int turns = std::stoi(row[12]);
        EXPECT_EQ(rowsOfRun[row[0]], turns) << run;
        const bool fails = run >= 5;
        EXPECT_EQ(row[3], fails ? "10" : "0.9");
        if (!fails) {
            EXPECT_EQ(turns, 60);
            EXPECT_EQ(row[20], "");
            continue;
        }
        // The error names the turn after the last completed one, and the message gives the run's
        // seed and parameters so it can be replayed.
        EXPECT_GT(turns, 0);
        EXPECT_LT(turns, 60);
        EXPECT_EQ(row[20], "turn " + std::to_string(turns + 1) + ": Floating point overflow");
        // Failed runs are 5 to 9 and their messages come in run order, so run r's message is line
        // r − 5.
        const std::string& m = messages[run - 5];
        EXPECT_NE(m.find("run " + std::to_string(run) + " failed at turn " + std::to_string(turns + 1)),
                  std::string::npos)
            << m;
        EXPECT_NE(m.find("--seed " + row[1] + " --turns 60 --tribute 10 --depreciation 10 "), std::string::npos) << m;
    }
}

TEST(Sweep, ShardsTogetherHoldEveryRowOnce) {
    const std::vector<std::string> args = {"--seeds", "1-7", "--turns", "5"};
    const std::vector<std::string> whole = Lines(Sweep(args, 2).Out);
    std::map<int, std::vector<std::string>> byRun;
    for (unsigned k = 0; k < 3; ++k) {
        // Each shard's rows must come from runs congruent to k mod 3, and each shard must repeat
        // the full header.
        const std::vector<std::string> shard = Lines(Sweep(args, 2, 1 << 16, k, 3).Out);
        ASSERT_FALSE(shard.empty());
        EXPECT_EQ(shard[0], whole[0]);
        for (std::size_t i = 1; i < shard.size(); ++i) {
            // stoi reads the run number at the start of the row and stops at the first comma.
            const int run = std::stoi(shard[i]);
            EXPECT_EQ(run % 3, static_cast<int>(k));
            byRun[run].push_back(shard[i]);
        }
    }
    std::vector<std::string> merged = {whole[0]};
    // The map orders runs by index. Joining each run's rows in that order must rebuild the whole
    // sweep, so no row is lost, repeated or reordered.
    for (const auto& [run, rows] : byRun) merged.insert(merged.end(), rows.begin(), rows.end());
    EXPECT_EQ(merged, whole);
}

TEST(Sweep, FromRunPlaysTheRestOfTheSweep) {
    // 7 seeds × 2 values of g give 14 runs of 5 turns. Starting from 1, 6 or 13 leaves 13, 8 or 1
    // runs.
    const std::vector<std::string> args = {"--seeds", "1-7", "--g", "1,2", "--turns", "5"};
    const TSweepFiles whole = Sweep(args, 2);
    const std::vector<std::string> wholeRows = Lines(whole.Out), wholeSummary = Lines(whole.Summary);
    for (const unsigned long long from : {1ULL, 6ULL, 13ULL}) {
        std::vector<std::string> withFrom = args;
        withFrom.insert(withFrom.end(), {"--from", std::to_string(from)});
        const TSweepFiles rest = Sweep(withFrom, 2);
        EXPECT_EQ(rest.Result.Runs, 14 - from);
        // The header, then exactly the rows of the runs from `from` on.
        const std::vector<std::string> rows = Lines(rest.Out), summary = Lines(rest.Summary);
        std::vector<std::string> expected = {wholeRows[0]};
        // Skipping the header and from × 5 rows leaves exactly the rows of runs from `from` on.
        // The summary skips one row per run.
        expected.insert(expected.end(), wholeRows.begin() + 1 + static_cast<long>(from) * 5, wholeRows.end());
        EXPECT_EQ(rows, expected) << from;
        expected = {wholeSummary[0]};
        expected.insert(expected.end(), wholeSummary.begin() + 1 + static_cast<long>(from), wholeSummary.end());
        EXPECT_EQ(summary, expected) << from;
        // With a shard, the shard's runs from `from` on.
        const std::vector<std::string> shard = Lines(Sweep(withFrom, 1, 1 << 16, 1, 3).Out);
        for (std::size_t i = 1; i < shard.size(); ++i) {
            const unsigned long long run = std::stoull(shard[i]);
            EXPECT_TRUE(run % 3 == 1 && run >= from) << shard[i];
        }
    }
}

TEST(Sweep, AnInterruptedSweepLeavesItsHeadersAndSaysWhereTheRestStarts) {
    std::atomic<int> signal{2};  // as if Ctrl-C came before the first run
    // The interrupt is already set when the sweep starts, so no run completes.
    const TSweepFiles files = Sweep({"--seeds", "1-7", "--turns", "5", "--from", "3"}, 2, 1 << 16, 0, 1, &signal);
    EXPECT_TRUE(files.Result.Interrupted);
    EXPECT_EQ(files.Result.Complete, 0u);
    // RestFrom is the run where a resumed sweep must start, here the --from value 3, because
    // nothing after it finished.
    EXPECT_EQ(files.Result.RestFrom, 3u);
    EXPECT_EQ(files.Out, TurnHeader());
    EXPECT_EQ(files.Summary, SummaryHeader());
}

TEST(Sweep, DefaultJobsAreTheCoresTheProcessMayUse) {
    cpu_set_t all;
    // The expected count is the number of CPUs in the process's affinity mask, which may be fewer
    // than the machine has.
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    const int allowed = CPU_COUNT(&all);
    EXPECT_EQ(UsableCores(), allowed);
    // Confined to one CPU, as taskset or a Slurm task of one CPU confines it.
    int first = 0;
    while (!CPU_ISSET(first, &all)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const int confined = UsableCores();
    // The full mask is restored before the check, so a failed expectation does not leave later
    // tests confined to one CPU.
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(confined, 1);
}

// ---- Output files and progress

TEST(OutputFiles, OneFileThatCannotBeCreatedLeavesEveryOtherAsItWas) {
    namespace fs = std::filesystem;
    // The directory name includes the process id, so concurrent test processes do not share files.
    const fs::path dir = fs::temp_directory_path() / ("quorvath-batch-test-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path kept = dir / "kept.csv", fresh = dir / "fresh.csv";
    std::ofstream(kept) << "earlier results\n";

    TOutputFile a{kept.string(), "statistics file"}, b{fresh.string(), "trace file"},
        c{(dir / "missing" / "x.csv").string(), "summary file"};
    // c's parent directory does not exist, so it cannot be created. The whole opening must then
    // fail, naming that file and its description.
    const auto err = OpenOutputFiles({&a, &b, &c});
    ASSERT_TRUE(err);
    EXPECT_NE(err->find("cannot create the summary file '" + c.Path + "'"), std::string::npos) << *err;
    // Nothing is opened when any file fails: fresh.csv is never created and kept.csv keeps its
    // earlier content.
    EXPECT_FALSE(fs::exists(fresh));
    std::ifstream in(kept);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "earlier results\n");

    // When all can be opened, an existing file starts empty.
    ASSERT_FALSE(OpenOutputFiles({&a, &b}));
    std::fputs("new\n", a.File);
    EXPECT_FALSE(CloseOutputFiles({&a, &b}));
    // kept.csv was truncated on opening, so it holds only "new\n", 4 bytes. fresh.csv was created
    // empty.
    EXPECT_EQ(fs::file_size(kept), 4u);
    EXPECT_EQ(fs::file_size(fresh), 0u);
    fs::remove_all(dir);
}

TEST(Progress, TextShowsRunsRateAndTimeLeft) {
    // The bar has 30 cells. With no time elapsed, neither a rate nor a time left is shown.
    EXPECT_EQ(TProgress::Text(0, 200, 0), "[..............................] 0/200 runs");
    // 50 of 200 runs is 7.5 of 30 cells, shown as 7. 50 runs in 10 s is 5.0 runs/s, and the
    // remaining 150 runs take 30 s at that rate.
    EXPECT_EQ(TProgress::Text(50, 200, 10), "[#######.......................] 50/200 runs  5.0 runs/s  30 s left");
    EXPECT_EQ(TProgress::Text(200, 200, 8), "[##############################] 200/200 runs  25.0 runs/s  0 s left");

    // Disabled, it draws nothing and lets messages through.
    TTempFile file;
    // With drawing disabled, only the message and its newline reach the file.
    TProgress quiet(file.File, false, 10);
    quiet.Update(5);
    quiet.Message("a run failed");
    quiet.Update(10);
    quiet.Finish();
    EXPECT_EQ(file.Text(), "a run failed\n");
}

TEST(Merge, TheLongestRowOfTheToolFitsHalfTheLineBound) {
    // Every value at its longest text: the largest run number, the largest seed, parameters and
    // statistics with 17 significant digits and three-digit exponents, the longest error text.
    TSweepRun run;
    // Each field takes its longest text: the last run index, the largest seed, and every parameter
    // at the negative smallest normal double or INT_MIN.
    run.Index = MaxSweepRuns - 1;
    run.Seed = 4294967295u;
    for (const TParamOption& o : ParamOptions)
        SetParam(run.Params, o, o.Real ? -2.2250738585072014e-308 : -2147483647 - 1);
    TStatsLine line;
    line.Turn = 2147483647;
    line.MeanGdp = line.GdpPerHead = line.MeanAltruism = line.Population = line.Dispersion = -2.2250738585072014e-308;
    line.States = CellCount;
    std::string rows;
    AppendTurnRow(rows, RunKey(run), line, CellCount);
    const std::string summary =
        SummaryRow(RunKey(run), 2147483647, &line, CellCount, "turn 2147483647: Floating point division by zero");
    // Both a turn row and a summary row must stay within half of MaxRowBytes.
    EXPECT_LE(rows.size(), MaxRowBytes / 2) << rows;
    EXPECT_LE(summary.size(), MaxRowBytes / 2) << summary;
}

// The trace's numbers are exactly what std::to_chars writes: whole numbers of every length, with
// and without trailing zeros (1e+06 is shorter than 1000000), both zeros, hundredths up to and
// beyond the bound of their shortcut, numbers that are not whole, near 2^53 and beyond, values far
// beyond the range of long long, infinities and not-a-number. From 2^63 on, where no 64-bit
// integer holds them, always in the exponent form, so that no reader takes them for integers.
TEST(Trace, ShortestDoubleIsTheLibrarysText) {
    // The reference text is plain to_chars shortest output, except for finite values of magnitude
    // 2^63 or more, which use the scientific form.
    auto library = [](double v) {
        char buf[64];
        if (std::isfinite(v) && std::fabs(v) >= 0x1p63)
            return std::string(buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific).ptr);
        return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
    };
    // The sum a summary wrote as 205457465454478852096, which pandas kept as text.
    EXPECT_EQ(ShortestDouble(205457465454478852096.0), "2.0545746545447885e+20");
    EXPECT_EQ(ShortestDouble(0x1p63), "9.223372036854776e+18");
    // 2^63 − 1024 is the largest double below 2^63, since doubles in [2^62, 2^63) are 1024 apart,
    // so it keeps the integer form.
    EXPECT_EQ(ShortestDouble(0x1p63 - 1024), "9223372036854774784");
    constexpr double Huge = std::numeric_limits<double>::max();
    std::vector<double> values = {0.0,       -0.0,         0.5,        -1.5,          1e-300,        0x1p53,
                                  -0x1p53,   0x1p53 - 1,   0x1p53 + 2, 1e300,         -1e300,        0x1p63,
                                  -0x1p63,   0x1p64,       1e19,       Huge,          -Huge,         HUGE_VAL,
                                  -HUGE_VAL, std::nan(""), 5e-324,     0x1p40 - 0.01, 0x1p40 + 0.01, 1099511627775.99,
                                  0.07,      -0.05,        2.675};
    // Every integer and every hundredth from −2000 to 2000, both signs.
    for (int n = -200000; n <= 200000; ++n) values.push_back(n), values.push_back(n / 100.0);
    // 109951162777599 and 109951162777601 hundredths lie one hundredth on either side of 2^40 =
    // 1099511627776. 4503599627370495 is 2^52 − 1.
    for (long long n : {999999999999ll, 109951162777599ll, 109951162777601ll, 4503599627370495ll})
        values.push_back(n / 100.0), values.push_back(-n / 100.0);
    // Powers of ten up to 1e16 times mantissas with and without trailing zeros, so forms like
    // 1e+06 are checked against their digit strings.
    for (double scale = 1; scale < 1e17; scale *= 10)
        for (int m : {1, 2, 7, 10, 12, 99, 100, 101, 123, 1000, 12345})
            values.push_back(m * scale), values.push_back(-m * scale);
    // A fixed seed makes the random values the same on every run of the test. Shifting a 64-bit
    // draw right by 11 to 60 bits leaves 4 to 53 bits, which a double holds exactly.
    std::mt19937_64 g(16);
    for (int i = 0; i < 200000; ++i) {
        values.push_back(static_cast<double>(static_cast<long long>(g() >> (11 + g() % 50))));
        // A 53-bit mantissa scaled down by up to 59 binary places gives fractions with many
        // digits.
        values.push_back(std::ldexp(static_cast<double>(g() >> 11), -static_cast<int>(g() % 60)));
        values.push_back(static_cast<double>(static_cast<long long>(g() >> (11 + g() % 50))) / 100);
    }
    // ASSERT stops at the first mismatch rather than reporting every one of the 1.2 million
    // values.
    for (double v : values) ASSERT_EQ(ShortestDouble(v), library(v)) << v;
}
