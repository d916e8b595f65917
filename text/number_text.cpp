// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
#include "text/number_text.h"

#include <QLocale>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace quorvath {

QString IntToStr(int value) { return QString::number(value); }

QString FloatToStr(long double value) {
    if (std::isnan(value)) return QStringLiteral("NAN");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (value == 0) return QStringLiteral("0");

    // 15 significant digits: mantissa digits and decimal exponent of the rounded value.
    char buf[64];
    // Precision 14 after the point gives 15 significant digits rounded once; the exponent is that
    // of the rounded value, so 999.9999999999999 becomes 1.00000000000000e+03.
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
    const std::string sci(buf, res.ptr);  // [-]d.dddddddddddddde[+-]xx
    const bool negative = sci[0] == '-';
    const std::size_t ePos = sci.find('e');
    std::string digits;
    for (std::size_t i = negative ? 1 : 0; i < ePos; ++i)
        if (sci[i] != '.') digits += sci[i];
    // The text after 'e' is a signed decimal such as +03 or -07.
    const int exponent = std::atoi(sci.c_str() + ePos + 1);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    const QString point = QLocale().decimalPoint();
    QString out = negative ? QStringLiteral("-") : QString();
    const int n = static_cast<int>(digits.size());
    // Exponents of 15 and up, or below -5, take the E form: 1.5e-6 gives 1.5E-6, 2e20 gives 2E20.
    if (exponent >= 15 || exponent < -5) {
        // Scientific: d[.ddd]E[-]x
        out += QChar(digits[0]);
        if (n > 1) out += point + QString::fromLatin1(digits.data() + 1, n - 1);
        out += QStringLiteral("E") + QString::number(exponent);
    } else if (exponent < 0) {
        // E.g. 0.00123: digits 123, exponent -3, so two zeros follow the point.
        out += QStringLiteral("0") + point + QString(-exponent - 1, QChar('0')) + QString::fromLatin1(digits);
    } else if (n <= exponent + 1) {
        // Whole numbers: 1200 has digits 12 and exponent 3, padded with two zeros.
        out += QString::fromLatin1(digits) + QString(exponent + 1 - n, QChar('0'));
    } else {
        // The point falls inside the digits: 12.5 has digits 125 and exponent 1, split after two
        // digits.
        out += QString::fromLatin1(digits.data(), exponent + 1) + point +
               QString::fromLatin1(digits.data() + exponent + 1, n - exponent - 1);
    }
    return out;
}

}  // namespace quorvath
