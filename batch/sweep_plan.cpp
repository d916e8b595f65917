// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
#include "batch/sweep_plan.h"

#include "batch/trace.h"

namespace quorvath {

namespace {

// The six values that follow the turn number in the statistics line, then the states.
const char* const StatsColumns = "mean_gdp,gdp_per_head,mean_altruism,population,dispersion,states,states_after";

// Gives the key columns in the order RunKey writes them, with the point column only for a design
// sweep.
std::string KeyHeader(bool design) {
    std::string s = design ? "run,point,seed" : "run,seed";
    for (const TParamOption& o : ParamOptions) s += std::string(",") + o.Column;
    return s;
}

// Writes the seven statistics values in the order of StatsColumns, with no trailing comma, so the
// caller adds what follows.
void AppendStats(std::string& out, const TStatsLine& line, int statesAfter) {
    for (double v : {line.MeanGdp, line.GdpPerHead, line.MeanAltruism, line.Population, line.Dispersion}) {
        out += ShortestDouble(v);
        out += ',';
    }
    out += std::to_string(line.States);
    out += ',';
    out += std::to_string(statesAfter);
}

}  // namespace

TSweepPlan PlanOf(const TBatchOptions& opt, std::uint32_t seed) {
    TSweepPlan plan;
    // An empty seed list falls back to the given seed, so every plan has at least one seed for
    // RunCount and RunAt to divide by.
    plan.Seeds = opt.Seeds.empty() ? std::vector<std::uint32_t>{seed} : opt.Seeds;
    for (int k = 0; k < ParamOptionCount; ++k) plan.Values[k] = opt.Values[k];
    plan.Points = opt.Design;
    plan.Base = opt.Params;
    plan.Turns = opt.Turns;
    plan.Start = opt.Start;
    return plan;
}

// A design holds seeds × points runs; a grid holds seeds × the size of every value list. For
// example, 3 seeds and lists of 2 and 4 values (the others 1 each) give 24 runs.
unsigned long long RunCount(const TSweepPlan& plan) {
    unsigned long long n = plan.Seeds.size();
    if (!plan.Points.empty()) return n * plan.Points.size();
    for (const auto& values : plan.Values) n *= values.size();
    return n;
}

// Decodes the index in mixed radix: seeds fastest, then options from the last to the first. For
// example, with 3 seeds and lists of 2 and 4 values, run 7 takes seed 1 (7 % 3), leaving 2, which
// picks value 2 of the second list and value 0 of the first.
TSweepRun RunAt(const TSweepPlan& plan, unsigned long long index) {
    TSweepRun run;
    run.Index = index;
    run.Params = plan.Base;
    run.Start = plan.Start.get();
    run.Seed = plan.Seeds[index % plan.Seeds.size()];
    index /= plan.Seeds.size();
    if (!plan.Points.empty()) {
        run.Point = static_cast<long long>(index);
        run.Params = plan.Points[index];
        return run;
    }
    for (int k = ParamOptionCount - 1; k >= 0; --k) {
        const auto& values = plan.Values[k];
        SetParam(run.Params, ParamOptions[k], values[index % values.size()]);
        index /= values.size();
    }
    return run;
}

void BuildRunWorld(TWorld& w, const TSweepRun& run) {
    // A loaded world is copied as it is, with only its generator reseeded, so run.Params play no
    // part in it.
    if (run.Start && run.Start->World) {
        w = *run.Start->World;
        Seed(w.Rng, run.Seed);
        return;
    }
    // Clearing first keeps no state from a run that used this world before.
    ClearWorld(w);
    w.Params = run.Params;
    BuildWorld(w, run.Seed, SetupOf(run.Params));
}

// Counts index, index + count, ... below total; for example, total 10, index 3 and count 4 hold
// runs 3 and 7: (10 − 3 − 1) / 4 + 1 = 2. The count must not be 0.
unsigned long long ShardRunCount(unsigned long long total, unsigned long long index, unsigned long long count) {
    return total > index ? (total - index - 1) / count + 1 : 0;
}

std::string TurnHeader(const TSweepPlan& plan) {
    return KeyHeader(!plan.Points.empty()) + ",turn," + StatsColumns + "\n";
}

std::string SummaryHeader(const TSweepPlan& plan) {
    return KeyHeader(!plan.Points.empty()) + ",turns," + StatsColumns + ",error\n";
}

std::size_t KeyColumnCount(const TSweepPlan& plan) { return (plan.Points.empty() ? 2 : 3) + ParamOptionCount; }

std::string RunKey(const TSweepRun& run) {
    std::string s = std::to_string(run.Index) + ',';
    // Point is −1 in a grid, so this column appears exactly when KeyHeader adds it.
    if (run.Point >= 0) s += std::to_string(run.Point) + ',';
    s += std::to_string(run.Seed);
    for (const TParamOption& o : ParamOptions) s += ',' + ParamText(run.Params, o);
    return s;
}

void AppendTurnRow(std::string& out, const std::string& key, const TStatsLine& line, int statesAfter) {
    out += key;
    out += ',';
    out += std::to_string(line.Turn);
    out += ',';
    AppendStats(out, line, statesAfter);
    out += '\n';
}

std::string SummaryRow(const std::string& key, int turns, const TStatsLine* last, int statesAfter,
                       const std::string& error) {
    std::string s = key + ',' + std::to_string(turns) + ',';
    if (last)
        AppendStats(s, *last, statesAfter);
    else
        s += ",,,,,,";
    return s + ',' + error + '\n';
}

std::string ReplayOptions(const TSweepRun& run, long turns) {
    std::string s = "--seed " + std::to_string(run.Seed) + " --turns " + std::to_string(turns);
    if (run.Start && run.Start->World)
        s += " --load-world " + ShellWord(run.Start->WorldPath);
    else
        for (const TParamOption& o : ParamOptions) s += std::string(" ") + o.Option + ' ' + ParamText(run.Params, o);
    if (run.Start)
        for (const TOkOption& ok : run.Start->Oks) s += ' ' + OkOptionText(ok, run.Seed);
    return s;
}

// Empty text counts as not plain, so it becomes ''. Each single quote is written as '\'' (close,
// escaped quote, reopen); for example, it's becomes 'it'\''s'.
std::string ShellWord(const std::string& text) {
    const bool plain = !text.empty() && text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                              "0123456789@%+=:,./-_") == std::string::npos;
    if (plain) return text;
    std::string s = "'";
    for (const char c : text) s += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return s + "'";
}

}  // namespace quorvath
