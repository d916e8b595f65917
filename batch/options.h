// Command-line options of quorvath-batch.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "world/world.h"

namespace quorvath {

struct TBatchOptions {
    std::optional<std::uint32_t> Seed;  // default: the current time
    long Turns = 300;
    TParams Params = DefaultParams();
    std::string StatsPath;  // "-" for standard output; empty for none
    std::string TracePath;
    bool Help = false;
};

// Parses the arguments (without the program name). Returns an error text, or nothing on success.
std::optional<std::string> ParseBatchOptions(const std::vector<std::string>& args, TBatchOptions& out);

std::string BatchUsage();

// The world's construction values taken from the parameters.
TWorldSetup SetupOf(const TParams& p);

}  // namespace quorvath
