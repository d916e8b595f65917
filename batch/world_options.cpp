// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
#include "batch/world_options.h"

#include <climits>

#include "batch/command_line.h"
#include "batch/trace.h"
#include "batch/value_list.h"

namespace quorvath {

namespace {

// One real value, read as the parameter options read theirs.
bool ParseOneReal(const std::string& text, double& v) {
    unsigned long long count = 0;
    std::vector<double> values;
    // Colons are rejected first so a range such as "1:1:1" cannot pass as one value, and a list
    // such as "1,2" fails the count; any error text from either call also fails.
    if (text.find(':') != std::string::npos || CountRealValues(text, count) || count != 1 ||
        ParseRealValues(text, values) || values.size() != 1)
        return false;
    v = values[0];
    return true;
}

}  // namespace

std::optional<std::string> ParseOkOption(const std::string& text, TOkOption& out) {
    const std::string bad = "option --ok: '" + text + "' ";
    const std::size_t colon = text.find(':');
    long long turn = 0;
    // An empty turn (colon at 0) fails ParseNumber, a leading '-' rules out negative turns, and
    // turns past INT_MAX are refused before the narrowing to int.
    if (colon == std::string::npos || !ParseNumber(text.substr(0, colon), turn) || text[0] == '-' || turn > INT_MAX)
        return bad + "does not start with a turn, 0.." + std::to_string(INT_MAX) + ", and a colon";
    // Reset before filling, so values from an earlier call cannot remain; on an error `out` is
    // left partly filled.
    out = TOkOption{};
    out.Turn = static_cast<int>(turn);
    std::size_t pos = colon + 1;
    // Using <= lets a trailing comma produce a final empty item: "120:a=1," reports an empty item.
    while (pos <= text.size()) {
        std::size_t comma = text.find(',', pos);
        if (comma == std::string::npos) comma = text.size();
        const std::string item = text.substr(pos, comma - pos);
        pos = comma + 1;
        if (item.empty()) {
            // Only an empty list right after the colon is accepted; "120:," still fails.
            if (comma == text.size() && pos - 1 == colon + 1) break;  // "120:" sets nothing but the seed
            return bad + "has an empty item";
        }
        const std::size_t eq = item.find('=');
        if (eq == std::string::npos) return bad + "has '" + item + "', which is not name=value";
        const std::string name = item.substr(0, eq), value = item.substr(eq + 1);
        if (name == "seed") {
            std::uint32_t seed;
            // A second seed item is refused because the first has already set out.Seed.
            if (out.Seed || !ParseNumber(value, seed)) return bad + "has a seed that is not one of 0..4294967295";
            out.Seed = seed;
            continue;
        }
        // Names are matched exactly against the CSV columns, in ParamOptions order.
        int k = 0;
        while (k < ParamOptionCount && name != ParamOptions[k].Column) ++k;
        if (k == ParamOptionCount) return bad + "names '" + name + "', which is not seed or a parameter's column";
        if (out.Values[k]) return bad + "gives " + name + " twice";
        double v;
        if (ParamOptions[k].Real) {
            if (!ParseOneReal(value, v)) return bad + "gives " + name + " '" + value + "', which is not a number";
        } else {
            long long whole;
            // Whole parameters must fit an int and are stored as doubles like the real ones.
            if (!ParseNumber(value, whole) || whole < INT_MIN || whole > INT_MAX)
                return bad + "gives " + name + " '" + value + "', which is not a whole number";
            v = static_cast<double>(whole);
        }
        out.Values[k] = v;
    }
    return std::nullopt;
}

std::uint32_t DerivedOkSeed(std::uint32_t runSeed, int turn) {
    // Unsigned addition wraps: run seed 4294967295 at turn 2 gives 1.
    return runSeed + static_cast<std::uint32_t>(turn);
}

void ApplyDueOks(TWorld& w, const std::vector<TOkOption>& oks, std::uint32_t runSeed, std::vector<TOkPress>* record) {
    // All options for the current turn are applied in vector order; each press copies w.Params as
    // it stands at that moment.
    for (const TOkOption& o : oks) {
        if (o.Turn != w.TurnCount) continue;
        TOkPress press;
        press.Turn = w.TurnCount;
        press.Seed = o.Seed ? *o.Seed : DerivedOkSeed(runSeed, o.Turn);
        press.Params = w.Params;
        for (int k = 0; k < ParamOptionCount; ++k)
            if (o.Values[k]) SetParam(press.Params, ParamOptions[k], *o.Values[k]);
        ApplyOk(w, press);
        if (record) record->push_back(press);
    }
}

std::string OkOptionText(const TOkPress& ok) {
    std::string s = "--ok " + std::to_string(ok.Turn) + ":seed=" + std::to_string(ok.Seed);
    // Every parameter is written, not just the changed ones, so the replay does not depend on the
    // values in force.
    for (const TParamOption& o : ParamOptions) s += std::string(",") + o.Column + "=" + ParamText(ok.Params, o);
    return s;
}

std::string OkOptionText(const TOkOption& ok, std::uint32_t runSeed) {
    const std::uint32_t seed = ok.Seed ? *ok.Seed : DerivedOkSeed(runSeed, ok.Turn);
    std::string s = "--ok " + std::to_string(ok.Turn) + ":seed=" + std::to_string(seed);
    for (int k = 0; k < ParamOptionCount; ++k)
        if (ok.Values[k]) {
            // The default TParams only carries the one value so ParamText can format it like a
            // column.
            TParams p;
            SetParam(p, ParamOptions[k], *ok.Values[k]);
            s += std::string(",") + ParamOptions[k].Column + "=" + ParamText(p, ParamOptions[k]);
        }
    return s;
}

}  // namespace quorvath
