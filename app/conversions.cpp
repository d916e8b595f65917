#include "app/conversions.h"

#include <QLocale>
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
    if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    if (p == end) return false;
    long long v = 0;
    for (; p != end; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + (*p - '0');
        if (v > static_cast<long long>(INT_MAX) + 1) return false;
    }
    if (negative) v = -v;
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
        if (ch == ',') ch = '.';
        if (ch == '.')
            ++separators;
        else if (!(std::isdigit(static_cast<unsigned char>(ch)) || ch == 'e' || ch == 'E' || ch == '+' || ch == '-'))
            return false;
    }
    if (separators > 1 || start == s.size()) return false;
    if (!std::isdigit(static_cast<unsigned char>(s[start])) && s[start] != '.') return false;
    double v = 0;
    const char* first = s.data() + start;
    const char* last = s.data() + s.size();
    const auto res = std::from_chars(first, last, v, std::chars_format::general);
    if (res.ec != std::errc() || res.ptr != last || !std::isfinite(v)) return false;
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
    for (; p != end && *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + (*p - '0');
        if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) v = -v;
    if (v > INT_MAX) v = INT_MAX;
    return static_cast<int>(v);
}

QString IntToStr(int value) { return QString::number(value); }

QString FloatToStr(long double value) {
    if (std::isnan(value)) return QStringLiteral("NAN");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (value == 0) return QStringLiteral("0");

    // 15 significant digits: mantissa digits and decimal exponent of the rounded value.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
    const std::string sci(buf, res.ptr);  // [-]d.dddddddddddddde[+-]xx
    const bool negative = sci[0] == '-';
    const std::size_t ePos = sci.find('e');
    std::string digits;
    for (std::size_t i = negative ? 1 : 0; i < ePos; ++i)
        if (sci[i] != '.') digits += sci[i];
    const int exponent = std::atoi(sci.c_str() + ePos + 1);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    const QString point = QLocale().decimalPoint();
    QString out = negative ? QStringLiteral("-") : QString();
    const int n = static_cast<int>(digits.size());
    if (exponent >= 15 || exponent < -5) {
        // Scientific: d[.ddd]E[-]x
        out += QChar(digits[0]);
        if (n > 1) out += point + QString::fromLatin1(digits.data() + 1, n - 1);
        out += QStringLiteral("E") + QString::number(exponent);
    } else if (exponent < 0) {
        out += QStringLiteral("0") + point + QString(-exponent - 1, QChar('0')) + QString::fromLatin1(digits);
    } else if (n <= exponent + 1) {
        out += QString::fromLatin1(digits) + QString(exponent + 1 - n, QChar('0'));
    } else {
        out += QString::fromLatin1(digits.data(), exponent + 1) + point +
               QString::fromLatin1(digits.data() + exponent + 1, n - exponent - 1);
    }
    return out;
}

}  // namespace quorvath
