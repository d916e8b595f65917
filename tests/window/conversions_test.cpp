// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The platform's text conversions as the window uses them.
#include "app/conversions.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <cmath>
#include <limits>

using namespace quorvath;

namespace {

// Each row gives the input text, whether conversion must succeed and, only when it does, the
// expected integer.
struct TIntCase {
    const char* Text;
    bool Valid;
    int Value;
};

TEST(StrToIntTest, AcceptsSignedDecimalsAndRejectsTheRest) {
    // Only an optional sign followed by decimal digits within int range passes, so "2147483648",
    // one past the int maximum, fails. The minimum is written as -2147483647 - 1 because the
    // literal 2147483648 does not fit in int.
    const TIntCase cases[] = {
        {"50", true, 50},
        {"-3", true, -3},
        {"+4", true, 4},
        {"0", true, 0},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"2147483648", false, 0},
        {"abc", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"1.5", false, 0},
        {"12abc", false, 0},
        {" 7", false, 0},
        {"7 ", false, 0},
    };
    for (const TIntCase& c : cases) {
        SCOPED_TRACE(c.Text);
        // The sentinel 777 shows whether a failed TryStrToInt writes to its output.
        int v = 777;
        EXPECT_EQ(TryStrToInt(QString::fromUtf8(c.Text), v), c.Valid);
        EXPECT_EQ(v, c.Valid ? c.Value : 777) << "a failed conversion leaves the value alone";
        // StrToInt shares the table: valid text returns the same value, and invalid text throws
        // EConvertError instead.
        if (c.Valid)
            EXPECT_EQ(StrToInt(QString::fromUtf8(c.Text)), c.Value);
        else
            EXPECT_THROW(StrToInt(QString::fromUtf8(c.Text)), EConvertError);
    }
}

TEST(StrToIntTest, ErrorMessageNamesTheText) {
    try {
        StrToInt("abc");
        FAIL() << "no error raised";
    } catch (const EConvertError& e) {
        // The message quotes the rejected text in single quotes.
        EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
    }
}

struct TFloatCase {
    const char* Text;
    bool Valid;
    double Value;
};

TEST(TryStrToFloatTest, AcceptsCommaOrPointAndOnlyFiniteNumbers) {
    // Comma and point both work as the decimal separator and outer spaces are allowed. A second
    // separator, hex, a bare exponent, infinity, NaN and overflow such as "1e999" all fail.
    const TFloatCase cases[] = {
        {"0,9", true, 0.9},   {"0.9", true, 0.9},   {"10", true, 10},       {"-2,5", true, -2.5}, {"+1", true, 1},
        {" 0,4 ", true, 0.4}, {"1e3", true, 1000},  {"2,5E-1", true, 0.25}, {",5", true, 0.5},    {"abc", false, 0},
        {"", false, 0},       {"1,2,3", false, 0},  {"1.2,3", false, 0},    {"inf", false, 0},    {"nan", false, 0},
        {"1e999", false, 0},  {"-1e999", false, 0}, {"0x10", false, 0},     {"1e", false, 0},     {"e5", false, 0},
    };
    for (const TFloatCase& c : cases) {
        SCOPED_TRACE(c.Text);
        double v = 7.5;
        EXPECT_EQ(TryStrToFloat(QString::fromUtf8(c.Text), v), c.Valid);
        // The doubles are compared exactly, so parsed text must give the same value as the
        // literal.
        EXPECT_EQ(v, c.Valid ? c.Value : 7.5);
    }
}

TEST(LeadingIntTest, TakesTheLeadingDigitsOrZero) {
    // Leading digits are taken and the rest ignored, text without digits gives 0, and
    // "99999999999" is clamped to 2147483647.
    const std::pair<const char*, int> cases[] = {
        {"300", 300}, {"12abc", 12}, {"abc", 0}, {"", 0}, {"-5", -5}, {"0", 0}, {"99999999999", 2147483647},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(LeadingInt(QString::fromUtf8(text)), value) << text;
}

struct TFormatCase {
    long double Value;
    const char* Comma;  // under a Russian locale
};

TEST(FloatToStrTest, GeneralFormWithTheLocalesSeparator) {
    const TFormatCase cases[] = {
        {0.9, "0,9"},
        {10, "10"},
        {3700, "3700"},
        {-2.5, "-2,5"},
        {5.0600000000000005, "5,06"},
        {1.0 / 3, "0,333333333333333"},
        {2.0 / 3, "0,666666666666667"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E15"},
        {1.5e20, "1,5E20"},
        {0.0001, "0,0001"},
        {0.00001, "0,00001"},
        {0.000001, "1E-6"},
        {-0.0, "0"},
        {static_cast<long double>(0.6) * 50, "30"},
        {std::numeric_limits<double>::infinity(), "INF"},
    };
    // This captures the current default locale so it can be restored for later tests.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    for (const TFormatCase& c : cases) EXPECT_EQ(FloatToStr(c.Value).toStdString(), c.Comma);
    // Under the C locale the separator is a point.
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(FloatToStr(0.9).toStdString(), "0.9");
    QLocale::setDefault(saved);
}

}  // namespace
