// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
#include "batch/value_list.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace quorvath {

namespace {

using TError = std::optional<std::string>;

std::vector<std::string> SplitItems(const std::string& text, char sep) {
    std::vector<std::string> items;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(sep, start);
        items.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return items;
        start = end + 1;
    }
}

// A decimal number's text taken apart: its significant digits without leading or trailing zeros
// (empty for zero) and the power of ten of the last of them.
struct TDecimalText {
    bool Negative = false;
    std::string Digits;
    long long Exponent = 0;
};

bool SplitDecimal(const std::string& text, TDecimalText& out) {
    std::size_t i = 0;
    out = {};
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) out.Negative = text[i++] == '-';
    long long afterPoint = 0;
    bool point = false, seen = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') break;
        seen = true;
        if (point) ++afterPoint;
        if (!out.Digits.empty() || c != '0') out.Digits += c;
    }
    if (!seen) return false;
    long long e = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t k = i + 1;
        if (k < text.size() && text[k] == '+') ++k;  // from_chars takes '-' but not '+'
        const char* end = text.data() + text.size();
        const auto res = std::from_chars(text.data() + k, end, e);
        if (res.ptr != end || (res.ec != std::errc{} && res.ec != std::errc::result_out_of_range)) return false;
        // An exponent beyond any long long only matters by its sign.
        if (res.ec == std::errc::result_out_of_range) e = text[k] == '-' ? -(1LL << 40) : 1LL << 40;
        e = std::clamp(e, -(1LL << 40), 1LL << 40);
        i = text.size();
    }
    if (i != text.size()) return false;
    std::size_t zeros = 0;
    while (zeros < out.Digits.size() && out.Digits[out.Digits.size() - 1 - zeros] == '0') ++zeros;
    out.Digits.resize(out.Digits.size() - zeros);
    out.Exponent = out.Digits.empty() ? 0 : e - afterPoint + static_cast<long long>(zeros);
    return true;
}

// Reads a finite double; otherwise says what is wrong with the text ("is not a number", ...).
TError ParseReal(const std::string& text, double& out) {
    const char* end = text.data() + text.size();
    const auto res = std::from_chars(text.data(), end, out);
    TDecimalText d;
    if (!text.empty() && res.ptr == end && res.ec == std::errc::result_out_of_range && SplitDecimal(text, d)) {
        // Out of range: the power of ten of the leading digit tells an overflow from an underflow.
        const long long magnitude = d.Exponent + static_cast<long long>(d.Digits.size()) - 1;
        return std::string(magnitude > 0 ? "is too large for a double" : "is too close to zero for a double");
    }
    if (text.empty() || res.ec != std::errc{} || res.ptr != end || !std::isfinite(out))
        return std::string("is not a number");
    return std::nullopt;
}

// Number of values of the range a:b:step over whole numbers, counted in unsigned arithmetic so
// that neither |b - a| nor |step| can overflow.
TError RangeCount(long long a, long long b, long long step, unsigned long long& count) {
    if (step == 0) return std::string("the step is 0");
    if ((b > a && step < 0) || (b < a && step > 0)) return std::string("the step goes away from the end");
    using U = unsigned long long;
    const U span = b >= a ? static_cast<U>(b) - static_cast<U>(a) : static_cast<U>(a) - static_cast<U>(b);
    const U stride = step > 0 ? static_cast<U>(step) : U{0} - static_cast<U>(step);
    count = span / stride;
    if (count >= static_cast<U>(MaxListValues)) return "more than " + std::to_string(MaxListValues) + " values";
    ++count;
    return std::nullopt;
}

// A decimal number as Digits × 10^Exponent, with at most 18 significant digits.
struct TDecimal {
    long long Digits = 0;
    int Exponent = 0;
};

TError ParseDecimal(const std::string& text, TDecimal& out) {
    TDecimalText d;
    if (!SplitDecimal(text, d)) return std::string("is not a number");
    if (d.Digits.size() > 18) return std::string("has more than 18 significant digits");
    long long digits = 0;
    std::from_chars(d.Digits.data(), d.Digits.data() + d.Digits.size(), digits);
    out.Digits = d.Negative ? -digits : digits;
    // A finite, non-zero double keeps the exponent within a few hundred.
    out.Exponent = static_cast<int>(d.Exponent);
    return std::nullopt;
}

// Rescales d to the smaller exponent e.
bool ScaleTo(const TDecimal& d, int e, long long& out) {
    out = d.Digits;
    for (int k = d.Exponent; k > e; --k)
        if (__builtin_mul_overflow(out, 10LL, &out)) return false;
    return true;
}

TError CheckListSize(unsigned long long count) {
    if (count > static_cast<unsigned long long>(MaxListValues))
        return "more than " + std::to_string(MaxListValues) + " values";
    return std::nullopt;
}

// A range start:end:step of reals, as whole numbers at the common exponent e.
struct TRealRange {
    long long Start = 0, Step = 0;
    int Exponent = 0;
    unsigned long long Count = 0;
};

TError ReadRealRange(const std::string& item, const std::vector<std::string>& parts, bool stepGiven, TRealRange& r) {
    TDecimal d[3];
    for (int k = 0; k < 3; ++k) {
        double check;
        TError err = ParseReal(parts[k], check);
        if (!err) err = ParseDecimal(parts[k], d[k]);
        if (err) return "'" + parts[k] + "' in range '" + item + "' " + *err;
    }
    r.Exponent = std::min({d[0].Exponent, d[1].Exponent, d[2].Exponent});
    long long end;
    if (!ScaleTo(d[0], r.Exponent, r.Start) || !ScaleTo(d[1], r.Exponent, end) || !ScaleTo(d[2], r.Exponent, r.Step))
        return "range '" + item + "' mixes numbers of too different sizes";
    if (!stepGiven && end < r.Start) return "empty range '" + item + "'";
    if (TError err = RangeCount(r.Start, end, r.Step, r.Count)) return "range '" + item + "': " + *err;
    return std::nullopt;
}

TError ExpandRealRange(const std::string& item, const TRealRange& r, std::vector<double>& out) {
    for (unsigned long long k = 0; k < r.Count; ++k) {
        // Between the start and the end, so it cannot overflow.
        const long long digits = r.Start + static_cast<long long>(k) * r.Step;
        const std::string text = std::to_string(digits) + "e" + std::to_string(r.Exponent);
        double v;
        if (ParseReal(text, v)) return "range '" + item + "' leaves the range of doubles";
        out.push_back(v);
    }
    return std::nullopt;
}

// Counts the values of a real list and, when `out` is given, appends them.
TError WalkRealValues(const std::string& text, unsigned long long& count, std::vector<double>* out) {
    count = 0;
    for (const std::string& item : SplitItems(text, ',')) {
        if (item.empty()) return "empty value in '" + text + "'";
        std::vector<std::string> parts = SplitItems(item, ':');
        const bool stepGiven = parts.size() == 3;
        if (parts.size() == 2) parts.push_back("1");  // start:end steps by 1
        if (parts.size() == 1) {
            double v;
            if (TError err = ParseReal(item, v)) return "'" + item + "' " + *err;
            ++count;
            if (out) out->push_back(v);
        } else if (parts.size() == 3) {
            TRealRange r;
            if (TError err = ReadRealRange(item, parts, stepGiven, r)) return err;
            count += r.Count;
            if (out)
                if (TError err = ExpandRealRange(item, r, *out)) return err;
        } else {
            return "'" + item + "' is neither a number nor a range start:end or start:end:step";
        }
        if (TError err = CheckListSize(count)) return err;
    }
    return std::nullopt;
}

// Counts the values of a whole-number list within [low, high] and, when `out` is given, appends them.
TError WalkWholeValues(const std::string& text, long long low, long long high, unsigned long long& count,
                       std::vector<long long>* out) {
    count = 0;
    const std::string bounds = " in " + std::to_string(low) + ".." + std::to_string(high);
    auto whole = [&](const std::string& part, long long& v) -> TError {
        // Where no value is negative, no sign is taken either: "-0" is refused like "-1".
        const bool signOk = low < 0 || (!part.empty() && part[0] != '-');
        if (!signOk || !ParseNumber(part, v) || v < low || v > high)
            return "'" + part + "' is not a whole number" + bounds;
        return std::nullopt;
    };
    for (const std::string& item : SplitItems(text, ',')) {
        if (item.empty()) return "empty value in '" + text + "'";
        std::vector<std::string> parts = SplitItems(item, ':');
        const bool stepGiven = parts.size() == 3;
        if (parts.size() == 2) parts.push_back("1");  // start:end steps by 1
        if (parts.size() == 1) {
            long long v;
            if (TError err = whole(item, v)) return err;
            ++count;
            if (out) out->push_back(v);
        } else if (parts.size() == 3) {
            long long a, b, step;
            unsigned long long n;
            if (TError err = whole(parts[0], a)) return err;
            if (TError err = whole(parts[1], b)) return err;
            if (!stepGiven && b < a) return "empty range '" + item + "'";
            if (!ParseNumber(parts[2], step))
                return "step '" + parts[2] + "' in range '" + item + "' is not a whole number";
            if (TError err = RangeCount(a, b, step, n)) return "range '" + item + "': " + *err;
            count += n;
            if (out)
                for (unsigned long long k = 0; k < n; ++k) out->push_back(a + static_cast<long long>(k) * step);
        } else {
            return "'" + item + "' is neither a whole number nor a range start:end or start:end:step";
        }
        if (TError err = CheckListSize(count)) return err;
    }
    return std::nullopt;
}

constexpr long long MaxSeed = 4294967295LL;

// The seed list with every "a-b" written as the range a:b:1; no seed is negative, so a dash inside
// an item is always a range.
TError SeedRanges(const std::string& text, std::string& ranges) {
    ranges.clear();
    auto seed = [](const std::string& part, long long& v) {
        return !part.empty() && part[0] != '-' && ParseNumber(part, v) && v <= MaxSeed;
    };
    for (const std::string& item : SplitItems(text, ',')) {
        if (item.empty()) return "empty value in '" + text + "'";
        if (!ranges.empty()) ranges += ',';
        const std::size_t dash = item.find('-', 1);
        if (dash == std::string::npos || item.find(':') != std::string::npos) {
            ranges += item;
            continue;
        }
        long long a, b;
        const std::string first = item.substr(0, dash), last = item.substr(dash + 1);
        if (!seed(first, a) || !seed(last, b)) return "'" + item + "' is not a range of seeds in 0..4294967295";
        if (b < a) return "empty range '" + item + "'";
        ranges += first + ":" + last + ":1";
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> ParseRealValues(const std::string& text, std::vector<double>& out) {
    unsigned long long count;
    out.clear();
    if (TError err = WalkRealValues(text, count, nullptr)) return err;
    out.reserve(count);
    return WalkRealValues(text, count, &out);
}

std::optional<std::string> CountRealValues(const std::string& text, unsigned long long& count) {
    return WalkRealValues(text, count, nullptr);
}

std::optional<std::string> ParseWholeValues(const std::string& text, long long low, long long high,
                                            std::vector<long long>& out) {
    unsigned long long count;
    out.clear();
    if (TError err = WalkWholeValues(text, low, high, count, nullptr)) return err;
    out.reserve(count);
    return WalkWholeValues(text, low, high, count, &out);
}

std::optional<std::string> CountWholeValues(const std::string& text, long long low, long long high,
                                            unsigned long long& count) {
    return WalkWholeValues(text, low, high, count, nullptr);
}

std::optional<std::string> ParseSeedValues(const std::string& text, std::vector<std::uint32_t>& out) {
    out.clear();
    std::string ranges;
    if (TError err = SeedRanges(text, ranges)) return err;
    std::vector<long long> seeds;
    if (auto err = ParseWholeValues(ranges, 0, MaxSeed, seeds)) return err;
    out.assign(seeds.begin(), seeds.end());
    return std::nullopt;
}

std::optional<std::string> CountSeedValues(const std::string& text, unsigned long long& count) {
    std::string ranges;
    if (TError err = SeedRanges(text, ranges)) return err;
    return CountWholeValues(ranges, 0, MaxSeed, count);
}

}  // namespace quorvath
