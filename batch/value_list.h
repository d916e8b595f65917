// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The values an option takes in a sweep: comma-separated items, each a single value or a range.
//
// A range "a:b:step" stands for a, a + step, a + 2 step, ... up to b (b included when a whole
// number of steps reaches it). Value i is computed as the decimal a + i × step and then read as a
// double, exactly as if it had been typed: "0.1:0.9:0.1" gives the doubles of 0.1, 0.2, ... 0.9
// (0.7, not the 0.7000000000000001 of a + i × step in doubles), and whether b is reached is
// decided exactly. Seeds also take "a-b", every seed from a to b.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvath {

// The whole text as one number of type T: no spaces, no '+', nothing after it.
template <typename T>
bool ParseNumber(const std::string& text, T& out) {
    const char* end = text.data() + text.size();
    const auto res = std::from_chars(text.data(), end, out);
    return !text.empty() && res.ec == std::errc{} && res.ptr == end;
}

// The largest number of values one option may expand to.
constexpr long long MaxListValues = 10'000'000;

// Real values: "0.2,0.4,0.6", "1:3:0.5", "0.1,1:3:0.5". Returns an error text, or nothing.
std::optional<std::string> ParseRealValues(const std::string& text, std::vector<double>& out);

// Whole values within [low, high]: "5,7", "3:9:2".
std::optional<std::string> ParseWholeValues(const std::string& text, long long low, long long high,
                                            std::vector<long long>& out);

// Seeds 0..4294967295: "1-1000", "1,5,9", "1-10,20", "0:100:10".
std::optional<std::string> ParseSeedValues(const std::string& text, std::vector<std::uint32_t>& out);

// The same checks without expanding anything: how many values the text stands for.
std::optional<std::string> CountRealValues(const std::string& text, unsigned long long& count);
std::optional<std::string> CountWholeValues(const std::string& text, long long low, long long high,
                                            unsigned long long& count);
std::optional<std::string> CountSeedValues(const std::string& text, unsigned long long& count);

}  // namespace quorvath
