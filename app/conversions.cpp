// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
#include "app/conversions.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

namespace quorvath {

namespace {

// Parses [sign]digits filling the whole of `s`; false on anything else or on overflow.
bool ParseWhole(const QString& s, int& value) {
    const QByteArray bytes = s.toUtf8();
    const char* p = bytes.constData();
    const char* end = p + bytes.size();
    bool negative = false;
    // A sign is taken only as the first byte. Empty text and a lone sign both reach the end here
    // and are rejected.
    if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    if (p == end) return false;
    long long v = 0;
    for (; p != end; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + (*p - '0');
        // The bound is INT_MAX+1 so that the magnitude of INT_MIN gets through; it also stops the
        // sum long before long long could overflow. For example, "2147483648" passes here but
        // fails below unless it was negative.
        if (v > static_cast<long long>(INT_MAX) + 1) return false;
    }
    if (negative) v = -v;
    // Only the negated INT_MAX+1 fits at the low end, so "-2147483648" is accepted and
    // "2147483648" is not.
    if (v < INT_MIN || v > INT_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

}  // namespace

int StrToInt(const QString& text) {
    int value = 0;
    if (!ParseWhole(text, value)) throw EConvertError("'" + text.toStdString() + "' is not a valid integer value");
    return value;
}

bool TryStrToInt(const QString& text, int& value) { return ParseWhole(text, value); }

bool TryStrToFloat(const QString& text, double& value) {
    // The text is trimmed for the surrounding blanks and copied, so that its commas can be
    // rewritten in place.
    std::string s = text.trimmed().toStdString();
    bool negative = false;
    std::size_t start = 0;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        start = 1;
    }
    // Only digits, one separator and an exponent; from_chars alone would also take "inf" and "nan".
    int separators = 0;
    for (std::size_t i = start; i < s.size(); ++i) {
        char& ch = s[i];
        // from_chars knows only '.', so "3,5" is read as "3.5".
        if (ch == ',') ch = '.';
        if (ch == '.')
            ++separators;
        else if (!(std::isdigit(static_cast<unsigned char>(ch)) || ch == 'e' || ch == 'E' || ch == '+' || ch == '-'))
            return false;
    }
    // Two separators, an empty text or a lone sign are refused before parsing.
    if (separators > 1 || start == s.size()) return false;
    // The first character must be a digit or a separator, so "e5" and "+-1" are refused.
    if (!std::isdigit(static_cast<unsigned char>(s[start])) && s[start] != '.') return false;
    double v = 0;
    const char* first = s.data() + start;
    const char* last = s.data() + s.size();
    const auto res = std::from_chars(first, last, v, std::chars_format::general);
    // The pointer check refuses text that from_chars stops short of, such as "1e" or "1-2". A bad
    // code refuses values out of range, such as "1e999".
    if (res.ec != std::errc() || res.ptr != last || !std::isfinite(v)) return false;
    // The sign was stripped before parsing, so it is applied here. On every failure above, `value`
    // is left as it was.
    value = negative ? -v : v;
    return true;
}

int LeadingInt(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    const char* p = bytes.constData();
    const char* end = p + bytes.size();
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    long long v = 0;
    // Reading stops at the first non-digit: "12abc" gives 12, while "abc" and "-" give 0.
    for (; p != end && *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + (*p - '0');
        // The magnitude is held at INT_MAX+1 so that a long run of digits cannot overflow.
        // "-99999999999" gives INT_MIN.
        if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) v = -v;
    // On the positive side the same cap saturates at INT_MAX.
    if (v > INT_MAX) v = INT_MAX;
    return static_cast<int>(v);
}

}  // namespace quorvath
