#include "batch/options.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace quorvath {

namespace {

template <typename T>
bool ParseWhole(const std::string& text, T& out) {
    const char* end = text.data() + text.size();
    const auto res = std::from_chars(text.data(), end, out);
    return !text.empty() && res.ec == std::errc{} && res.ptr == end;
}

bool ParseReal(const std::string& text, double& out) {
    const char* end = text.data() + text.size();
    const auto res = std::from_chars(text.data(), end, out);
    return !text.empty() && res.ec == std::errc{} && res.ptr == end && std::isfinite(out);
}

struct TRealOption {
    const char* Name;
    double TParams::*Field;
};
struct TWholeOption {
    const char* Name;
    int TParams::*Field;
};

constexpr TRealOption RealOptions[] = {
    {"--tribute", &TParams::TributePercent}, {"--depreciation", &TParams::Depreciation},
    {"--catastrophe", &TParams::CatastropheProbability}, {"--lambda1", &TParams::Lambda1},
    {"--lambda2", &TParams::Lambda2}, {"--g", &TParams::G},
};
constexpr TWholeOption WholeOptions[] = {
    {"--resource-mean", &TParams::ResourceMean}, {"--resource-spread", &TParams::ResourceSpread},
    {"--altruism-mean", &TParams::AltruismMean}, {"--altruism-spread", &TParams::AltruismSpread},
};

}  // namespace

TWorldSetup SetupOf(const TParams& p) {
    TWorldSetup s;
    s.CellSize = p.CellSize;
    s.ResourceSpread = p.ResourceSpread;
    s.ResourceMean = p.ResourceMean;
    s.AltruismSpread = p.AltruismSpread;
    s.AltruismMean = p.AltruismMean;
    return s;
}

std::string BatchUsage() {
    return "Usage: quorvath-batch [options]\n"
           "Builds one world and plays its turns without a window.\n"
           "\n"
           "  --seed N             seed of the world, 0..4294967295 (default: the current time)\n"
           "  --turns T            turns to play after construction (default 300)\n"
           "  --stats FILE         statistics file, '-' for standard output\n"
           "                       (default: standard output when no --trace is given)\n"
           "  --trace FILE         per-cell CSV of turn 0 and of every turn after its actions\n"
           "  --tribute X          tribute percent (default 10)\n"
           "  --depreciation X     depreciation of reserves (default 0.9)\n"
           "  --catastrophe X      catastrophe probability (default 0.4)\n"
           "  --lambda1 X          exponent of the reserve in GDP (default 0.5)\n"
           "  --lambda2 X          exponent of the population in GDP (default 0.5)\n"
           "  --g X                distance constant G (default 2)\n"
           "  --resource-mean N    mean of the initial resources (default 7)\n"
           "  --resource-spread N  standard deviation of the initial resources (default 2)\n"
           "  --altruism-mean N    mean of the initial altruism (default 7)\n"
           "  --altruism-spread N  standard deviation of the initial altruism (default 2)\n"
           "  --help               this text\n"
           "\n"
           "Exit codes: 0 done, 1 a turn raised a floating-point error, 2 bad input.\n";
}

std::optional<std::string> ParseBatchOptions(const std::vector<std::string>& args, TBatchOptions& out) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        if (name == "--help" || name == "-h") {
            out.Help = true;
            continue;
        }
        if (name.rfind("--", 0) != 0) return "unexpected argument '" + name + "'";
        bool known = name == "--seed" || name == "--turns" || name == "--stats" || name == "--trace";
        for (const auto& o : RealOptions) known = known || name == o.Name;
        for (const auto& o : WholeOptions) known = known || name == o.Name;
        if (!known) return "unknown option '" + name + "'";
        if (i + 1 >= args.size()) return "option " + name + " needs a value";
        const std::string& value = args[++i];
        const std::string bad = "option " + name + ": '" + value + "' is not ";

        if (name == "--stats") {
            out.StatsPath = value;
        } else if (name == "--trace") {
            out.TracePath = value;
        } else if (name == "--seed") {
            std::uint32_t seed;
            if (!ParseWhole(value, seed)) return bad + "a whole number in 0..4294967295";
            out.Seed = seed;
        } else if (name == "--turns") {
            if (!ParseWhole(value, out.Turns)) return bad + "a whole number";
            if (out.Turns < 0) return "option --turns: the number of turns cannot be negative";
        } else {
            for (const auto& o : RealOptions)
                if (name == o.Name && !ParseReal(value, out.Params.*o.Field)) return bad + "a number";
            for (const auto& o : WholeOptions)
                if (name == o.Name && !ParseWhole(value, out.Params.*o.Field)) return bad + "a whole number";
        }
    }
    if (out.StatsPath.empty() && out.TracePath.empty()) out.StatsPath = "-";
    return std::nullopt;
}

}  // namespace quorvath
