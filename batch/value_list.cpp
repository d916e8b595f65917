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

bool ParseFiniteReal(const std::string& text, double& out) { return ParseNumber(text, out) && std::isfinite(out); }

// Number of values of the range a:b:step over whole numbers.
TError RangeCount(long long a, long long b, long long step, long long& count) {
    if (step == 0) return std::string("the step is 0");
    long long span;
    if (__builtin_sub_overflow(b, a, &span)) return std::string("the range is too large");
    if ((span > 0 && step < 0) || (span < 0 && step > 0)) return std::string("the step goes away from the end");
    count = span / step + 1;
    if (count > MaxListValues) return "more than " + std::to_string(MaxListValues) + " values";
    return std::nullopt;
}

// A decimal number as Digits × 10^Exponent, with at most 18 significant digits.
struct TDecimal {
    long long Digits = 0;
    int Exponent = 0;
};

bool ParseDecimal(const std::string& text, TDecimal& out) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    long long digits = 0;
    int exponent = 0, significant = 0, seen = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') break;
        ++seen;
        if (digits != 0 || c != '0') {
            if (++significant > 18) return false;
            digits = digits * 10 + (c - '0');
        }
        if (point) --exponent;
    }
    if (seen == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        int e;
        const char* end = text.data() + text.size();
        const auto res = std::from_chars(text.data() + i + 1, end, e);
        if (res.ec != std::errc{} || res.ptr != end || e < -400 || e > 400) return false;
        exponent += e;
        i = text.size();
    }
    if (i != text.size()) return false;
    out.Digits = negative ? -digits : digits;
    out.Exponent = exponent;
    return true;
}

// Rescales d to the smaller exponent e.
bool ScaleTo(const TDecimal& d, int e, long long& out) {
    out = d.Digits;
    for (int k = d.Exponent; k > e; --k)
        if (__builtin_mul_overflow(out, 10LL, &out)) return false;
    return true;
}

TError ExpandRealRange(const std::string& item, const std::vector<std::string>& parts, std::vector<double>& out) {
    TDecimal a, b, step;
    double check;
    for (const std::string& part : parts)
        if (!ParseFiniteReal(part, check)) return "'" + part + "' in range '" + item + "' is not a number";
    if (!ParseDecimal(parts[0], a) || !ParseDecimal(parts[1], b) || !ParseDecimal(parts[2], step))
        return "range '" + item + "' has numbers with more than 18 significant digits";
    const int e = std::min({a.Exponent, b.Exponent, step.Exponent});
    long long ia, ib, is, count;
    if (!ScaleTo(a, e, ia) || !ScaleTo(b, e, ib) || !ScaleTo(step, e, is))
        return "range '" + item + "' mixes numbers of too different sizes";
    if (TError err = RangeCount(ia, ib, is, count)) return "range '" + item + "': " + *err;
    for (long long k = 0; k < count; ++k) {
        // Between a and b, so it cannot overflow.
        const std::string text = std::to_string(ia + k * is) + "e" + std::to_string(e);
        double v;
        if (!ParseFiniteReal(text, v)) return "range '" + item + "' leaves the range of doubles";
        out.push_back(v);
    }
    return std::nullopt;
}

TError CheckListSize(std::size_t size) {
    if (static_cast<long long>(size) > MaxListValues) return "more than " + std::to_string(MaxListValues) + " values";
    return std::nullopt;
}

}  // namespace

std::optional<std::string> ParseRealValues(const std::string& text, std::vector<double>& out) {
    out.clear();
    for (const std::string& item : SplitItems(text, ',')) {
        if (item.empty()) return "empty value in '" + text + "'";
        const std::vector<std::string> parts = SplitItems(item, ':');
        if (parts.size() == 1) {
            double v;
            if (!ParseFiniteReal(item, v)) return "'" + item + "' is not a number";
            out.push_back(v);
        } else if (parts.size() == 3) {
            if (TError err = ExpandRealRange(item, parts, out)) return err;
        } else {
            return "'" + item + "' is neither a number nor a range start:end:step";
        }
        if (TError err = CheckListSize(out.size())) return err;
    }
    return std::nullopt;
}

std::optional<std::string> ParseWholeValues(const std::string& text, long long low, long long high,
                                            std::vector<long long>& out) {
    out.clear();
    const std::string bounds = " in " + std::to_string(low) + ".." + std::to_string(high);
    auto whole = [&](const std::string& part, long long& v) -> TError {
        if (!ParseNumber(part, v) || v < low || v > high) return "'" + part + "' is not a whole number" + bounds;
        return std::nullopt;
    };
    for (const std::string& item : SplitItems(text, ',')) {
        if (item.empty()) return "empty value in '" + text + "'";
        const std::vector<std::string> parts = SplitItems(item, ':');
        if (parts.size() == 1) {
            long long v;
            if (TError err = whole(item, v)) return err;
            out.push_back(v);
        } else if (parts.size() == 3) {
            long long a, b, step, count;
            if (TError err = whole(parts[0], a)) return err;
            if (TError err = whole(parts[1], b)) return err;
            if (!ParseNumber(parts[2], step))
                return "step '" + parts[2] + "' in range '" + item + "' is not a whole number";
            if (TError err = RangeCount(a, b, step, count)) return "range '" + item + "': " + *err;
            for (long long k = 0; k < count; ++k) out.push_back(a + k * step);
        } else {
            return "'" + item + "' is neither a whole number nor a range start:end:step";
        }
        if (TError err = CheckListSize(out.size())) return err;
    }
    return std::nullopt;
}

std::optional<std::string> ParseSeedValues(const std::string& text, std::vector<std::uint32_t>& out) {
    out.clear();
    constexpr long long MaxSeed = 4294967295LL;
    // "a-b" is the range a:b:1; no seed is negative, so a dash inside an item is always a range.
    std::string ranges;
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
        if (!ParseNumber(first, a) || !ParseNumber(last, b) || a < 0 || b < 0 || a > MaxSeed || b > MaxSeed)
            return "'" + item + "' is not a range of seeds in 0..4294967295";
        if (b < a) return "empty range '" + item + "'";
        ranges += first + ":" + last + ":1";
    }
    std::vector<long long> seeds;
    if (auto err = ParseWholeValues(ranges, 0, MaxSeed, seeds)) return err;
    out.assign(seeds.begin(), seeds.end());
    return std::nullopt;
}

}  // namespace quorvath
