// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
#include "batch/options.h"

#include <algorithm>
#include <charconv>
#include <climits>

#include "batch/command_line.h"
#include "batch/design.h"
#include "batch/trace.h"
#include "batch/value_list.h"

namespace quorvath {

namespace {

// The options that take one value, besides the parameter options that FindParamOption finds.
// IsValueOption checks names against this list, and ParseWorldOptions uses it to skip values.
// --merge is left out because it takes a run of operands, and --help, -h and --version take no
// value.
const char* const ValueOptions[] = {"--seed",  "--seeds", "--turns", "--stats",  "--trace", "--out",
                                    "--summary", "--jobs", "--shard", "--from", "--verify", "--design",
                                    "--verify-seed", "--ok", "--load-world", "--save-world", "--save-every"};

// "-0": a zero written with a sign, refused wherever no value can be negative.
bool IsMinusZero(const std::string& text) {
    long long v;
    // Parses the text as a number, so it is true only for a leading '-' whose value is zero: "-0"
    // gives true, while "0" gives false because it has no sign.
    return !text.empty() && text[0] == '-' && ParseNumber(text, v) && v == 0;
}

// Writes K and N straight into out.ShardIndex and out.ShardCount, and only then checks them, so on
// an error those fields hold the refused values; the caller returns the message at once. For
// example, "3/4" is accepted, "4/4" reports "outside 0..3", and "1/0" reports that N must be at
// least 1.
std::optional<std::string> ParseShard(const std::string& value, TBatchOptions& out) {
    const std::size_t slash = value.find('/');
    if (slash == std::string::npos || !ParseNumber(value.substr(0, slash), out.ShardIndex) ||
        !ParseNumber(value.substr(slash + 1), out.ShardCount))
        return "option --shard: '" + value + "' is not K/N with whole numbers K and N";
    // "-0" parses as the number 0, so it is refused here, after the parse: "-0/2" parses K=0 and
    // fails this check.
    for (const std::string& part : {value.substr(0, slash), value.substr(slash + 1)})
        if (IsMinusZero(part)) return "option --shard: '" + part + "' is not a whole number without a sign";
    if (out.ShardCount < 1) return "option --shard: the number of shards N must be at least 1";
    if (out.ShardIndex < 0 || out.ShardIndex >= out.ShardCount)
        return "option --shard: shard " + std::to_string(out.ShardIndex) + " is outside 0.." +
               std::to_string(out.ShardCount - 1);
    return std::nullopt;
}

// The turn counter of a world is an int, so a run has at most INT_MAX turns.
std::optional<std::string> ParseTurns(const std::string& value, long& out) {
    long long v = 0;
    const char* end = value.data() + value.size();
    // An out-of-range result is remembered rather than refused at once, so that a too-long number
    // gets the message for its sign or its size. "-99999999999999999999" is out of range, but it
    // is reported as negative.
    const auto res = std::from_chars(value.data(), end, v);
    const bool outOfRange = res.ec == std::errc::result_out_of_range;
    // value.empty() is tested first, so value[0] below always exists. from_chars takes no '+', so
    // "+5" is not a whole number.
    if (value.empty() || res.ptr != end || (res.ec != std::errc{} && !outOfRange))
        return "'" + value + "' is not a whole number";
    if (IsMinusZero(value)) return "'" + value + "' is not a whole number without a sign";
    if (value[0] == '-') return std::string("the number of turns cannot be negative");
    // Whole numbers past INT_MAX are refused: "3000000000" and any out-of-range text without a
    // sign end here. out is written only when every check has passed.
    if (outOfRange || v > INT_MAX) return "'" + value + "' is more than " + std::to_string(INT_MAX) + " turns";
    out = static_cast<long>(v);
    return std::nullopt;
}

// Checks a parameter's list and counts its values; nothing is expanded yet.
std::optional<std::string> CountParamValues(int k, const std::string& value, unsigned long long& count) {
    // Only counts the values, as a real list or as whole numbers in INT_MIN..INT_MAX, so that the
    // size of the sweep can be checked before any list is built. A failing list's message is
    // prefixed with its option.
    const TParamOption& o = ParamOptions[k];
    const auto err = o.Real ? CountRealValues(value, count) : CountWholeValues(value, INT_MIN, INT_MAX, count);
    if (err) return "option " + std::string(o.Option) + ": " + *err;
    return std::nullopt;
}

// Whole parameters are parsed as long long within the bounds of int, then stored as the doubles of
// out.Values[k]. Every int is exact in a double, so no value changes on the way.
void ExpandParamValues(int k, const std::string& value, TBatchOptions& out) {
    if (ParamOptions[k].Real) {
        ParseRealValues(value, out.Values[k]);
    } else {
        std::vector<long long> whole;
        ParseWholeValues(value, INT_MIN, INT_MAX, whole);
        out.Values[k].assign(whole.begin(), whole.end());
    }
}

// The lines of the ten parameter options, shared by both usage texts.
const char* const ParamUsage =
    "  --tribute X          tribute percent (default 10)\n"
    "  --depreciation X     depreciation of reserves (default 0.9)\n"
    "  --catastrophe X      catastrophe probability (default 0.4)\n"
    "  --lambda1 X          exponent of the reserve in GDP (default 0.5)\n"
    "  --lambda2 X          exponent of the population in GDP (default 0.5)\n"
    "  --g X                distance constant G (default 2)\n"
    "  --resource-mean N    mean of the initial resources (default 7)\n"
    "  --resource-spread N  standard deviation of the initial resources (default 2)\n"
    "  --altruism-mean N    mean of the initial altruism (default 7)\n"
    "  --altruism-spread N  standard deviation of the initial altruism (default 2)\n";

// The options of one world: whatever the window does not take is refused.
bool IsWorldOption(const std::string& name) {
    // --seed, --turns and every parameter option; IsWorldOption is false for all other names.
    return name == "--seed" || name == "--turns" || FindParamOption(name) >= 0;
}

// --load-world, --ok and --save-every checked against each other and the turns, the saved world
// read, and what every run starts from kept in out.Start.
std::optional<std::string> TakeWorldOptions(TBatchOptions& out, const std::string (&paramText)[ParamOptionCount]) {
    // Checks run in order: --save-every needs --save-world, then a loaded world refuses parameter
    // options and --design, then every press must fall within the loaded turns, then the turn
    // total must fit in an int.
    if (out.SaveEvery > 0 && out.SaveWorldPath.empty())
        return std::string("--save-every saves checkpoints of --save-world: give that too");
    int start = 0;
    auto runStart = std::make_shared<TRunStart>();
    if (!out.LoadWorldPath.empty()) {
        for (int k = 0; k < ParamOptionCount; ++k)
            if (!paramText[k].empty())
                return std::string("option ") + ParamOptions[k].Option +
                       ": a loaded world keeps its parameters; change them with --ok";
        if (!out.DesignPath.empty()) return std::string("--design and --load-world: a loaded world keeps its parameters");
        auto world = std::make_shared<TWorld>();
        // The world is cleared before loading, so nothing the file does not set is left unset. Its
        // TurnCount becomes the start of every run, and its parameters replace out.Params, so the
        // defaults filled in after this call come from the loaded world.
        ClearWorld(*world);
        if (auto err = LoadWorldFile(out.LoadWorldPath, *world, runStart->Origin)) return "option --load-world: " + *err;
        start = world->TurnCount;
        out.Params = world->Params;
        runStart->World = world;
        runStart->WorldPath = out.LoadWorldPath;
    }
    for (const TOkOption& ok : out.Oks) {
        // Each press must lie in start..start+Turns. A world loaded at turn 100 with --turns 50
        // takes --ok 120 and --ok 150, but refuses --ok 90 and --ok 160.
        if (ok.Turn < start)
            return "option --ok: turn " + std::to_string(ok.Turn) + " comes before the loaded world's turn " +
                   std::to_string(start);
        if (ok.Turn - static_cast<long>(start) > out.Turns)
            return "option --ok: turn " + std::to_string(ok.Turn) + " comes after the run's last turn, " +
                   std::to_string(start + out.Turns);
    }
    // For example, a world saved at turn 2000000000 cannot play --turns 200000000, because the
    // world's turn counter is an int.
    if (start + out.Turns > INT_MAX)
        return "option --turns: the loaded world is at turn " + std::to_string(start) + ", and a world has at most " +
               std::to_string(INT_MAX) + " turns";
    runStart->Oks = out.Oks;
    // out.Start is set only when there is a loaded world or at least one press; otherwise it is
    // left as it was.
    if (runStart->World || !runStart->Oks.empty()) out.Start = runStart;
    return std::nullopt;
}

}  // namespace

bool IsValueOption(const std::string& name) {
    for (const char* o : ValueOptions)
        if (name == o) return true;
    return FindParamOption(name) >= 0;
}

// The first literal is made a std::string so that ParamUsage and the later literals can be joined
// to it with +.
std::string BatchUsage() {
    return std::string(
               "Usage: quorvath-batch [options]\n"
               "Builds worlds and plays their turns without a window: one run, or a sweep of many.\n"
               "Options take their value as --name VALUE or --name=VALUE.\n"
               "\n"
               "One run:\n"
               "  --seed N             seed of the world, 0..4294967295 (default: the current time)\n"
               "  --turns T            turns to play after construction (default 300)\n"
               "  --stats FILE         statistics file, '-' for standard output\n"
               "                       (default: standard output when no --trace is given)\n"
               "  --trace FILE         per-cell CSV of turn 0 and of every turn after its actions\n"
               "\n"
               "Parameters (a single value, or for a sweep a list such as 0.2,0.4,0.6 and ranges\n"
               "start:end:step such as 1:3:0.5, end included when a whole number of steps reaches it;\n"
               "start:end steps by 1):\n") +
           ParamUsage +
           "\n"
           "Sweep (every combination of the seeds and the parameter values is one run):\n"
           "  --seeds LIST         seeds: 1-1000, 1:1000, 1,5,9, 0:100:10 or a mix\n"
           "                       (default: the current time)\n"
           "  --out FILE           one CSV row per run and turn, '-' for standard output\n"
           "                       (default: standard output when no --summary is given)\n"
           "  --summary FILE       one CSV row per run with its final values\n"
           "  --jobs N             parallel threads (default: the cores it may use)\n"
           "  --design FILE        a CSV of points instead of lists: its header names parameters,\n"
           "                       every row is a point played with every seed (column 'point')\n"
           "  --shard K/N          only every N-th run, starting at run K (0 <= K < N)\n"
           "  --from RUN           only the runs from run RUN on: the rest of a stopped sweep\n"
           "  --merge FILE...      join the --out (or --summary) files of all the shards of this\n"
           "                       sweep into --out FILE (or --summary FILE), checking that every\n"
           "                       run is there once; nothing is written if one is not\n"
           "  --verify K           with --merge: play K runs of every file again, chosen at random,\n"
           "                       and compare them with the file byte for byte\n"
           "  --verify-seed S      with --verify: choose the runs from seed S (a failed check\n"
           "                       names its seed, so that it can be repeated)\n"
           "\n"
           "Worlds kept and changed:\n"
           "  --save-world FILE    one run: save the world at its end, to be continued later\n"
           "  --save-every K       with --save-world: save it every K turns too (a checkpoint)\n"
           "  --load-world FILE    start from a saved world instead of building one: --turns\n"
           "                       more turns; with --seed or --seeds the generator is reseeded\n"
           "                       with the seed at the loaded turn (no parameter options)\n"
           "  --ok T:NAME=V,...    press \"Ок\" after T turns: new altruism 9.0 for five cells\n"
           "                       drawn with the seed given as seed=N (default: the run's seed\n"
           "                       plus T, modulo 2^32) and the parameters named by their CSV\n"
           "                       columns (tribute=20,g=1.5); repeatable, in turn order\n"
           "\n"
           "  --help               this text\n"
           "  --version            the version and the source revision it was built from\n"
           "\n"
           "Exit codes: 0 done; 1 a turn raised a floating-point error (in a sweep: some runs failed)\n"
           "or an output could not be written; 2 bad input, nothing was run; 130 or 143 stopped by\n"
           "SIGINT or SIGTERM, every file ending on a whole row.\n";
}

// One pass reads every option and checks its value, only counting the lists. After the pass come
// the checks between options, then the seeds are expanded, the world options are taken, the
// parameter lists are filled with defaults, the design is loaded, --from is checked against the
// number of runs, and finally the outputs are chosen by mode. The first problem found is returned,
// and out may be partly filled by then.
std::optional<std::string> ParseBatchOptions(const std::vector<std::string>& args, TBatchOptions& out) {
    bool seedGiven = false;
    TCommandLine line(args);
    // The lists are checked and counted first and expanded only once the whole sweep can be numbered.
    std::string paramText[ParamOptionCount], seedsText;
    // The product of the counts of every list, starting at 1 so that single values leave it
    // unchanged.
    unsigned long long runs = 1;
    while (line.More()) {
        const std::string name = line.Next();
        // These take no value. Parsing goes on after them, so a later bad option is still
        // reported.
        if (name == "--help" || name == "-h" || name == "--version") {
            if (auto err = line.NoValue()) return err;
            (name == "--version" ? out.Version : out.Help) = true;
            continue;
        }
        if (!TCommandLine::IsOption(name)) return "unexpected argument '" + name + "'";
        // Takes every operand up to the next option, so the files of a merge may follow one
        // another without repeating --merge.
        if (name == "--merge") {  // every file up to the next option
            if (auto err = line.Once()) return err;
            out.MergePaths = line.Operands();
            if (out.MergePaths.empty()) return std::string("option --merge needs the files to merge");
            out.Sweep = true;
            continue;
        }
        if (!IsValueOption(name)) return "unknown option '" + name + "'";
        // --ok is repeatable and is not limited to one use. Its turns may repeat but must not go
        // down: --ok 5:... followed by --ok 3:... is refused.
        if (name == "--ok") {  // one for every press, in turn order
            std::string value;
            if (auto err = line.Value(value)) return err;
            TOkOption ok;
            if (auto err = ParseOkOption(value, ok)) return err;
            if (!out.Oks.empty() && ok.Turn < out.Oks.back().Turn)
                return "option --ok: turn " + std::to_string(ok.Turn) + " comes after turn " +
                       std::to_string(out.Oks.back().Turn) + ": give the presses in turn order";
            out.Oks.push_back(ok);
            continue;
        }
        if (auto err = line.Once()) return err;
        std::string value;
        if (auto err = line.Value(value)) return err;
        const std::string bad = "option " + name + ": '" + value + "' is not ";
        const bool isPath = name == "--stats" || name == "--trace" || name == "--out" || name == "--summary" ||
                            name == "--load-world" || name == "--save-world";
        // An empty name is refused for every file option; --design is checked on its own below.
        if (isPath && value.empty()) return "option " + name + ": the file name is empty";

        // count stays 1 for every option except a parameter list or --seeds, so only those two
        // multiply runs.
        unsigned long long count = 1;
        if (const int k = FindParamOption(name); k >= 0) {
            if (auto err = CountParamValues(k, value, count)) return err;
            paramText[k] = value;
        } else if (name == "--stats") {
            out.StatsPath = value;
        } else if (name == "--trace") {
            out.TracePath = value;
        } else if (name == "--out") {
            out.OutPath = value;
            out.Sweep = true;
        } else if (name == "--summary") {
            out.SummaryPath = value;
            out.Sweep = true;
        } else if (name == "--seed") {
            std::uint32_t seed;
            if (!ParseNumber(value, seed)) return bad + "a whole number in 0..4294967295";
            out.Seeds = {seed};
            // Remembered so that --seed with --seeds can be refused after the pass.
            seedGiven = true;
        } else if (name == "--seeds") {
            if (auto err = CountSeedValues(value, count)) return "option --seeds: " + *err;
            seedsText = value;
            out.Sweep = true;
        } else if (name == "--turns") {
            if (auto err = ParseTurns(value, out.Turns)) return "option --turns: " + *err;
        } else if (name == "--jobs") {
            if (!ParseNumber(value, out.Jobs) || out.Jobs < 1 || out.Jobs > 1024)
                return bad + "a number of threads in 1..1024";
            out.Sweep = true;
        } else if (name == "--shard") {
            if (auto err = ParseShard(value, out)) return err;
            out.Sweep = true;
        } else if (name == "--from") {
            // A sign is refused before parsing, so "-0" and "-5" fail alike. For an empty value,
            // value[0] is the string's null character, so this test is defined.
            if (value[0] == '-' || !ParseNumber(value, out.FromRun)) return bad + "a run number";
            out.Sweep = true;
        } else if (name == "--verify") {
            if (value[0] == '-' || !ParseNumber(value, out.VerifyRuns) || out.VerifyRuns < 1)
                return bad + "a number of runs of at least 1";
        } else if (name == "--verify-seed") {
            std::uint64_t seed;
            if (value[0] == '-' || !ParseNumber(value, seed)) return bad + "a whole number in 0..18446744073709551615";
            out.VerifySeed = seed;
        } else if (name == "--load-world") {
            out.LoadWorldPath = value;
        } else if (name == "--save-world") {
            out.SaveWorldPath = value;
        } else if (name == "--save-every") {
            if (value[0] == '-' || !ParseNumber(value, out.SaveEvery) || out.SaveEvery < 1)
                return bad + "a number of turns of at least 1";
        } else if (name == "--design") {
            if (value.empty()) return "option --design: the file name is empty";
            out.DesignPath = value;
            out.Sweep = true;
        }
        // Multiplies with an overflow check. For example, 1000 seeds and a --tribute list of 10
        // values make 10000 runs, while counts whose product wraps around are refused with this
        // message.
        if (__builtin_mul_overflow(runs, count, &runs) || runs > MaxSweepRuns)
            return std::string("the sweep has more than 2^62 runs");
    }
    if (seedGiven && !seedsText.empty()) return "give either --seed or --seeds, not both";
    if (out.VerifyRuns > 0 && out.MergePaths.empty())
        return std::string("--verify checks a merge: give it with --merge");
    if (out.VerifySeed && out.VerifyRuns == 0)
        return std::string("--verify-seed chooses the runs of --verify: give both");

    // Seeds are expanded only now, after the sweep size has passed the limit.
    if (!seedsText.empty()) ParseSeedValues(seedsText, out.Seeds);
    if (auto err = TakeWorldOptions(out, paramText)) return err;
    for (int k = 0; k < ParamOptionCount; ++k) {
        std::vector<double>& values = out.Values[k];
        if (!paramText[k].empty()) ExpandParamValues(k, paramText[k], out);
        // A parameter with no list gets one value: the one already in out.Params, either the
        // default or the loaded world's. out.Params then takes the first value of the list.
        if (values.empty()) values.push_back(GetParam(out.Params, ParamOptions[k]));
        SetParam(out.Params, ParamOptions[k], values.front());
        if (values.size() > 1) out.Sweep = true;
        // Only values given on the command line are checked against their range, and at most one
        // warning is given per option, because of the break.
        for (double v : values) {
            const std::string range = paramText[k].empty() ? "" : OutsideMeaning(ParamOptions[k], v);
            if (range.empty()) continue;
            out.Warnings.push_back("option " + std::string(ParamOptions[k].Option) + ": " + ShortestDouble(v) +
                                   " is outside its range (" + range + "); it is played as given");
            break;
        }
    }
    if (out.Seeds.size() > 1) out.Sweep = true;
    if (!out.DesignPath.empty()) {
        bool given[ParamOptionCount];
        for (int k = 0; k < ParamOptionCount; ++k) given[k] = !paramText[k].empty();
        if (auto err = LoadDesign(out, given)) return err;
        // A design's points take the place of the lists' combinations.
        runs = std::max<unsigned long long>(out.Seeds.size(), 1) * out.Design.size();
    }
    // --from 0 always passes. In a sweep of 100 runs, --from 99 is accepted and --from 100 is
    // refused.
    if (out.FromRun > 0 && out.FromRun >= runs)
        return "option --from: run " + std::to_string(out.FromRun) + " is not in the sweep, which has " +
               std::to_string(runs) + " runs";

    if (out.Sweep) {
        if (!out.StatsPath.empty() || !out.TracePath.empty())
            return "--stats and --trace write one run; a sweep writes --out and --summary";
        // assign(1, '-'), not = "-": GCC 12 warns falsely (-Wrestrict) on the literal here.
        if (out.OutPath.empty() && out.SummaryPath.empty()) out.OutPath.assign(1, '-');
        if (out.OutPath == out.SummaryPath && out.OutPath != "/dev/null")
            return "--out and --summary name the same file";
        if (!out.SaveWorldPath.empty())
            return std::string("--save-world keeps the world of one run; a sweep plays many");
    } else {
        // A single run defaults to statistics on standard output. The world file must differ from
        // both text outputs.
        if (out.StatsPath.empty() && out.TracePath.empty()) out.StatsPath.assign(1, '-');
        if (out.StatsPath == out.TracePath && out.StatsPath != "/dev/null")
            return "--stats and --trace name the same file";
        if (!out.SaveWorldPath.empty() && (out.SaveWorldPath == out.StatsPath || out.SaveWorldPath == out.TracePath))
            return "--save-world names the file of " + std::string(out.SaveWorldPath == out.StatsPath ? "--stats" : "--trace");
    }
    return std::nullopt;
}

std::string WorldOptionsUsage() {
    return std::string(
               "  --seed N             seed of the first world, 0..4294967295 (default: the current time)\n"
               "  --turns T            the count of \"Просчитать ходов:\" (default 300)\n") +
           ParamUsage;
}

// A first pass refuses every option of the batch tool alone by its name. Their values are skipped
// so that a value is not read as an option, and a missing value is left for ParseBatchOptions to
// report. Then the whole line is parsed once more, and anything that would make a sweep is
// refused.
std::optional<std::string> ParseWorldOptions(const std::vector<std::string>& args, TBatchOptions& out) {
    // The options of files, sweeps and merges first, so that they are named as the batch tool's.
    TCommandLine line(args);
    while (line.More()) {
        const std::string name = line.Next();
        // --merge, and any value option that is not a world option, such as --out or --seeds.
        // --help and --version are not value options, so they pass through.
        const bool batchOnly = name == "--merge" || (IsValueOption(name) && !IsWorldOption(name));
        if (batchOnly) return "option " + name + " is taken only by quorvath-batch";
        std::string value;
        if (IsValueOption(name)) line.Value(value);  // skipped; a missing one is reported below
    }
    if (auto err = ParseBatchOptions(args, out)) return err;
    // A list such as --tribute 10,20, or more than one seed, sets out.Sweep and is refused here.
    if (out.Sweep) return "the window shows one world: give every parameter a single value";
    return std::nullopt;
}

}  // namespace quorvath
